/*
 * Exercises creation, framing, description and copying of page items and image objects. Apart from
 * the description test, each test fills an object's fields, copies it through copyOf and compares
 * which values the copy took, which objects it shares and which fields went back to their
 * defaults. Objects are reference counted and start at 1, so each test releases what it created,
 * and the retain counts read along the way are exact.
 */
#include <gtest/gtest.h>

#include <string>

#include "foundation/QVArray.h"
#include "foundation/QVColor.h"
#include "foundation/QVNumber.h"
#include "foundation/QVPath.h"
#include "foundation/QVString.h"
#include "pdf/XPDFItem.h"
#include "pdf/XPDFXObject.h"

using namespace qv;

namespace {

// The cast is unchecked, so it holds only if copy() returns an object of the same class; the
// className checks on the copies cover that. The caller owns the result and releases it.
template <typename T>
T* copyOf(const T* object)
{
    return static_cast<T*>(object->copy());
}

} // namespace

TEST(XPDFItem, NewItemsAndFrames)
{
    auto* item = new XPDFItem();
    EXPECT_EQ(item->retainCount(), 1);
    EXPECT_EQ(item->opacity, 1.0f);
    EXPECT_EQ(item->transform.a, 1.0f);
    // Four different values, so that a frame built from the wrong field shows up.
    item->displayX = 1;
    item->displayY = 2;
    item->displayWidth = 3;
    item->displayHeight = 4;
    item->opacity = 0.5f;
    const QVRect frame = item->displayFrame();
    EXPECT_EQ(frame.origin.x, 1);
    EXPECT_EQ(frame.origin.y, 2);
    EXPECT_EQ(frame.size.width, 3);
    EXPECT_EQ(frame.size.height, 4);
    auto* copy = copyOf(item);
    EXPECT_EQ(copy->displayFrame().size.height, 4);
    EXPECT_EQ(copy->opacity, 0.5f);
    EXPECT_STREQ(copy->className(), "XPDFItem");
    copy->release();
    item->release();
}

TEST(XPDFItem, DescriptionFollowsTheLogSwitch)
{
    auto* item = new XPDFItem();
    auto* shape = new XPDFShapePath();
    item->displayX = 1.5f;
    EXPECT_STREQ(item->description(0), "XPDFItem");
    EXPECT_STREQ(shape->description(0), "XPDFShapePath");
    // The switch is global. Both texts are taken into std::string while it is on, and it is off
    // again before they are checked.
    qv_setLogEnabled(true);
    const std::string text = item->description(1);
    const std::string shapeText = shape->description(0);
    qv_setLogEnabled(false);
    // A search from the end limited to position 0 can match only at the start, which makes this a
    // prefix test; the address after 0x varies from run to run.
    EXPECT_EQ(text.rfind("    <XPDFItem 0x", 0), 0u) << text;
    EXPECT_NE(text.find("displayX: 1.500000, displayY: 0.000000"), std::string::npos) << text;
    EXPECT_NE(shapeText.find("stroked:0, filled:0, strokeweight:0.100000"), std::string::npos)
        << shapeText;
    shape->release();
    item->release();
}

TEST(XPDFItem, ImageFileCopy)
{
    auto* path = new QVString("/tmp/media/IMG_Im1.png");
    auto* image = new XPDFImageFile(path);
    EXPECT_NE(image->imagePath, path);  // its own copy
    path->release();
    image->userObject1 = new QVString("tag");
    image->userValue2 = 7;
    image->drawThroughTransform = 1;
    image->flipVertically = true;
    image->horizontalResolution = 300;
    image->opacity = 0.25f;
    // Transform and width are moved off their defaults, so that the copy's 1 and 0 below prove a
    // reset.
    image->transform = QVAffineTransform{2, 0, 0, 2, 3, 4};
    image->displayWidth = 50;

    auto* copy = copyOf(image);
    ASSERT_NE(copy->imagePath, nullptr);
    EXPECT_STREQ(copy->imagePath->bytes, "/tmp/media/IMG_Im1.png");
    EXPECT_NE(copy->imagePath, image->imagePath);
    ASSERT_NE(copy->userObject1, nullptr);
    EXPECT_NE(copy->userObject1, image->userObject1);
    EXPECT_EQ(copy->userObject2, nullptr);
    EXPECT_EQ(copy->userValue2, 7);
    EXPECT_EQ(copy->drawThroughTransform, 1);
    EXPECT_TRUE(copy->flipVertically);
    EXPECT_EQ(copy->horizontalResolution, 300);
    // Not set above: 72 is the default, while the horizontal 300 had to be carried over.
    EXPECT_EQ(copy->verticalResolution, 72);
    EXPECT_EQ(copy->opacity, 0.25f);
    // Transform and frame are those of a new item.
    EXPECT_EQ(copy->transform.a, 1);
    EXPECT_EQ(copy->displayWidth, 0);
    EXPECT_STREQ(copy->className(), "XPDFImageFile");
    copy->release();
    image->release();
}

TEST(XPDFItem, ShapePathColoursAndCopy)
{
    auto* path = new QVPath();
    path->addRect(0, 0, 10, 10);
    auto* shape = new XPDFShapePath(path);
    // One reference from new and one taken by the shape.
    EXPECT_EQ(path->retainCount(), 2);
    EXPECT_EQ(shape->fillColor, nullptr);
    // A null colour is stored as opaque black, not as null.
    shape->setFillColor(nullptr);
    ASSERT_NE(shape->fillColor, nullptr);
    EXPECT_EQ(shape->fillColor->red, 0);
    EXPECT_EQ(shape->fillColor->alpha, 1);
    QVColor red(1.0, 0.0, 0.0, 1.0);
    shape->setStrokeColor(&red);
    // The colour passed in lives on the stack, so the shape has to keep an object of its own.
    EXPECT_NE(shape->strokeColor, &red);
    EXPECT_EQ(shape->strokeColor->red, 1);

    auto* dashes = new QVArray();
    dashes->addObject(3.0);
    shape->setDashPattern(dashes);
    // The test gives up its reference here, yet the pattern is still used by the copy below, so
    // the shape must hold one.
    dashes->release();
    shape->dashPhase = 1.5;
    // These two flags, the opacity and the transform are set only to show that a copy starts
    // without them.
    shape->filled = true;
    shape->stroked = true;
    shape->opacity = 0.3f;
    shape->strokeweight = 2;
    shape->fillOpacity = 0.4f;
    shape->transform = QVAffineTransform{3, 0, 0, 3, 0, 0};

    auto* copy = copyOf(shape);
    EXPECT_EQ(copy->shapePath, path);  // shared
    EXPECT_EQ(copy->dashPattern, shape->dashPattern);
    EXPECT_EQ(copy->dashPhase, 1.5);
    EXPECT_NE(copy->strokeColor, shape->strokeColor);
    EXPECT_EQ(copy->strokeColor->red, 1);
    EXPECT_EQ(copy->fillColor->alpha, 1);
    EXPECT_EQ(copy->strokeweight, 2);
    EXPECT_EQ(copy->fillOpacity, 0.4f);
    EXPECT_FALSE(copy->filled);
    EXPECT_FALSE(copy->stroked);
    EXPECT_EQ(copy->opacity, 1.0f);
    EXPECT_EQ(copy->transform.a, 1.0f);
    // The test, the shape and the copy hold one reference each; releasing the last two must bring
    // the count back to 1.
    EXPECT_EQ(path->retainCount(), 3);
    copy->release();
    shape->release();
    EXPECT_EQ(path->retainCount(), 1);
    path->release();

    // Without a dash pattern its phase is not copied; missing colours become
    // opaque black.
    auto* plain = new XPDFShapePath();
    plain->dashPhase = 4;
    auto* plainCopy = copyOf(plain);
    EXPECT_EQ(plainCopy->dashPhase, 0);
    ASSERT_NE(plainCopy->fillColor, nullptr);
    ASSERT_NE(plainCopy->strokeColor, nullptr);
    EXPECT_EQ(plainCopy->strokeColor->alpha, 1);
    plainCopy->release();
    plain->release();
}

TEST(XPDFXObject, ImageHoldsItsPath)
{
    auto* image = new XPDFXObjectImage();
    EXPECT_STREQ(image->name, "");
    EXPECT_EQ(image->transform.d, 1);
    EXPECT_EQ(image->imagePath, nullptr);
    auto* path = new QVString("/tmp/media/IMG_Im0.png");
    image->setImagePath(path);
    EXPECT_EQ(path->retainCount(), 2);
    image->setName(std::string(300, 'n').c_str());
    // Of 300 characters the first 255 are kept, and the longer name raises no error.
    EXPECT_EQ(std::string(image->name).size(), 255u);
    EXPECT_STREQ(image->className(), "XPDFXObjectImage");
    EXPECT_STREQ(image->staticClassName(), "XPDFXObjectImage");
    auto* copy = copyOf(image);
    EXPECT_STREQ(copy->className(), "XPDFXObjectImage");
    EXPECT_EQ(copy->imagePath, nullptr);  // the base copy: a new, empty image
    copy->release();
    image->release();
    // The image gave back its reference when it was released; the copy never had one, as its path
    // is null.
    EXPECT_EQ(path->retainCount(), 1);
    path->release();
}
