// Merged item pictures: image items and shape items drawn into one PNG.
#include "image/XPDFImageKitDrawing.h"

#include "foundation/QVColor.h"
#include "image/DrawingTestSupport.h"
#include "image/XPDFDrawingContext.h"
#include "pdf/XPDFItem.h"

#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <set>
#include <thread>

using namespace qv;
using namespace drawingtest;

namespace {

std::string describeRect(QVRect r)
{
    return std::to_string(r.origin.x) + "," + std::to_string(r.origin.y) + "," + std::to_string(r.size.width) + "," +
           std::to_string(r.size.height);
}

// An autoreleased array that takes over the given owned items.
QVArray* items(std::initializer_list<QVObject*> objects)
{
    auto* array = new QVArray();
    for (QVObject* object : objects) {
        array->addObject(object);
        object->release();
    }
    array->autorelease();
    return array;
}

XPDFImageFile* imageItem(QVString* path, QVRect frame, float opacity = 1.0f)
{
    auto* item = new XPDFImageFile(path);
    item->displayX = frame.origin.x;
    item->displayY = frame.origin.y;
    item->displayWidth = frame.size.width;
    item->displayHeight = frame.size.height;
    item->opacity = opacity;
    return item;
}

// A shape filled (or stroked) in the colour, its display frame its path's box.
XPDFShapePath* shapeItem(QVPath* path, const QVColor& color, bool fill)
{
    auto* item = new XPDFShapePath(path);
    path->release();
    if (fill) {
        item->filled = true;
        item->setFillColor(&color);
    } else {
        item->stroked = true;
        item->setStrokeColor(&color);
    }
    const QVRect box = path->boundingBox();
    item->displayX = box.origin.x;
    item->displayY = box.origin.y;
    item->displayWidth = box.size.width;
    item->displayHeight = box.size.height;
    return item;
}

class MergeTest : public DrawingTest {
protected:
    QVString* mergeImages(QVArray* list, QVRect* frame, float width = 100, float height = 100)
    {
        return XPDFMergeImagesToImage(list, width, height, QVAffineTransformIdentity, frame, "M", folder);
    }
    QVString* mergePaths(QVArray* list, bool applyClips, QVRect* frame, float width = 100,
                         const QVString* target = nullptr)
    {
        return XPDFMergePathsToImage(list, width, 100, QVAffineTransformIdentity, QVAffineTransformIdentity,
                                     applyClips, frame, "S", target ? target : folder);
    }
    QVString* red() { return writeImage("red.png", 10, 10, kRed); }
    QVString* blue() { return writeImage("blue.png", 10, 10, kBlue); }
};

} // namespace

TEST_F(MergeTest, MergedImagesHoldEachItemAtItsPlace)
{
    QVRect frame{};
    QVString* result = mergeImages(items({imageItem(red(), rect(10, 10, 20, 20)), imageItem(blue(), rect(40, 20, 20, 20))}),
                                   &frame);
    ASSERT_NE(result, nullptr);
    EXPECT_TRUE(std::regex_match(text(result), std::regex(scratch.path() + "/IMG_M_2ImagesMerged_[0-9A-Z]{16}\\.PNG")))
        << text(result);
    EXPECT_EQ(describeRect(frame), describeRect(rect(10, 10, 50, 30)));
    Picture picture;
    ASSERT_TRUE(load(result, &picture));
    ASSERT_EQ(picture.width(), 50);
    ASSERT_EQ(picture.height(), 30);
    EXPECT_TRUE(near(picture.at(5, 5), kRed)) << describe(picture.at(5, 5));
    EXPECT_TRUE(near(picture.at(35, 15), kBlue)) << describe(picture.at(35, 15));
    EXPECT_EQ(picture.at(25, 25), kClear);
    EXPECT_EQ(picture.at(45, 5), kClear);

    // Frames partly outside the context: their union cut to it.
    QVString* spread = mergeImages(
        items({imageItem(red(), rect(-10, -10, 30, 30)), imageItem(blue(), rect(80, 80, 40, 40))}), &frame);
    ASSERT_NE(spread, nullptr);
    EXPECT_EQ(describeRect(frame), describeRect(rect(0, 0, 100, 100)));
    Picture whole;
    ASSERT_TRUE(load(spread, &whole));
    EXPECT_EQ(whole.width(), 100);
    EXPECT_TRUE(near(whole.at(5, 5), kRed));
    EXPECT_TRUE(near(whole.at(95, 95), kBlue));

    // One image is not merged.
    EXPECT_EQ(mergeImages(items({imageItem(red(), rect(10, 10, 20, 20))}), &frame), nullptr);
    EXPECT_EQ(mergeImages(nullptr, &frame), nullptr);
    EXPECT_TRUE(messages.empty());
}

TEST_F(MergeTest, ImageOpacityTransformAndFlip)
{
    struct Case {
        float opacity;
        int alpha;
    };
    for (const Case& c : {Case{0.5f, 128}, Case{1.0f, 255}, Case{1.5f, 255}, Case{-0.5f, 255}, Case{0.0f, 0}}) {
        QVRect frame{};
        QVString* result = mergeImages(
            items({imageItem(red(), rect(0, 0, 20, 20), c.opacity), imageItem(blue(), rect(20, 0, 20, 20))}), &frame);
        ASSERT_NE(result, nullptr) << c.opacity;
        Picture picture;
        ASSERT_TRUE(load(result, &picture));
        EXPECT_NEAR(picture.at(10, 10)[3], c.alpha, 1) << c.opacity;
        if (c.alpha > 0) {
            EXPECT_NEAR(picture.at(10, 10)[0], 255, 2) << c.opacity;
        }
    }

    // Drawn through the transform into the unit square, upside down when
    // the flag says so.
    auto* turned = imageItem(writeImage("halves.png", 10, 10, kRed, kBlue), rect(0, 0, 0, 0), 0.5f);
    turned->drawThroughTransform = 1;
    turned->transform = QVAffineTransform{20, 0, 0, 20, 60, 60};
    turned->flipVertically = true;
    QVRect frame{};
    QVString* result = mergeImages(items({imageItem(red(), rect(10, 10, 20, 20)), turned}), &frame);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(describeRect(frame), describeRect(rect(10, 10, 70, 70)));
    Picture picture;
    ASSERT_TRUE(load(result, &picture));
    EXPECT_TRUE(near(picture.at(60, 53), Pixel{0, 0, 255, 128}, 3)) << describe(picture.at(60, 53));
    EXPECT_TRUE(near(picture.at(60, 67), Pixel{255, 0, 0, 128}, 3)) << describe(picture.at(60, 67));
}

TEST_F(MergeTest, ShapesWithOpacitiesAndClips)
{
    const QVColor green(0.0, 1.0, 0.0, 1.0);
    XPDFShapePath* half = shapeItem(newRectPath(10, 10, 20, 20), green, true);
    half->fillOpacity = 0.5f;
    half->opacity = 0.5f;
    XPDFShapePath* hidden = shapeItem(newRectPath(50, 50, 20, 20), green, true);
    hidden->opacity = 0;
    XPDFShapePath* cut = shapeItem(newRectPath(10, 40, 80, 20), green, true);
    cut->setClipPaths(pathArray({newRectPath(0, 0, 50, 100)}));
    QVArray* shapes = items({half, hidden, cut});

    QVRect frame{};
    QVString* clipped = mergePaths(shapes, true, &frame);
    ASSERT_NE(clipped, nullptr);
    EXPECT_TRUE(std::regex_match(text(clipped), std::regex(scratch.path() + "/IMG_S_PathsMerged_[0-9A-Z]{16}\\.PNG")))
        << text(clipped);
    EXPECT_EQ(describeRect(frame), describeRect(rect(10, 10, 80, 60)));
    Picture picture;
    ASSERT_TRUE(load(clipped, &picture));
    ASSERT_EQ(picture.width(), 80);
    ASSERT_EQ(picture.height(), 60);
    EXPECT_EQ(picture.at(10, 10), (Pixel{0, 255, 0, 63})); // trunc(0.25 × 255)
    EXPECT_EQ(picture.at(50, 50), kClear);                   // opacity 0: not drawn
    EXPECT_EQ(picture.at(20, 40), kGreen);                   // inside its clip
    EXPECT_EQ(picture.at(60, 40), kClear);                   // outside its clip

    // Without clips: the whole context, every shape unclipped.
    QVString* whole = mergePaths(shapes, false, &frame);
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(describeRect(frame), describeRect(rect(0, 0, 100, 100)));
    Picture all;
    ASSERT_TRUE(load(whole, &all));
    ASSERT_EQ(all.width(), 100);
    EXPECT_EQ(all.at(70, 50), kGreen);

    // One shape is enough; none, or a context too wide, is not.
    EXPECT_NE(mergePaths(items({shapeItem(newRectPath(10, 10, 20, 20), green, true)}), true, &frame), nullptr);
    EXPECT_EQ(mergePaths(items({}), true, &frame), nullptr);
    EXPECT_EQ(mergePaths(shapes, true, &frame, 70000), nullptr);
    EXPECT_TRUE(messages.empty());
}

// A clip of many figures: only its figures near each shape are laid on
// cairo, which must leave the picture as the whole clip would. Between the
// figures nothing shows; inside them the shape does; and a figure around
// the shape (a frame with a hole, its box holding the shape) still clips it.
TEST_F(MergeTest, ClipOfManyFiguresCutsEachShapeAsAWhole)
{
    const QVColor green(0.0, 1.0, 0.0, 1.0);
    auto* dots = new QVPath();
    for (int row = 0; row < 20; ++row)
        for (int column = 0; column < 20; ++column) {
            dots->addRect(2.0f + 5.0f * column, 2.0f + 5.0f * row, 2.0f, 2.0f);
            dots->close();
        }
    auto* frame = new QVPath();
    frame->fillMode = 1; // even-odd: the inner square is a hole
    frame->addRect(120, 20, 60, 60);
    frame->close();
    frame->addRect(130, 30, 40, 40);
    frame->close();

    XPDFShapePath* dotted = shapeItem(newRectPath(0, 0, 100, 100), green, true);
    dotted->setClipPaths(pathArray({dots}));
    XPDFShapePath* framed = shapeItem(newRectPath(125, 25, 50, 50), green, true);
    framed->setClipPaths(pathArray({frame}));
    QVRect place{};
    QVString* merged = mergePaths(items({dotted, framed}), true, &place, 200);
    ASSERT_NE(merged, nullptr);
    Picture picture;
    ASSERT_TRUE(load(merged, &picture));
    const float left = place.origin.x, top = place.origin.y;
    auto at = [&](float x, float y) { return picture.at(static_cast<int>(x - left), static_cast<int>(y - top)); };
    EXPECT_EQ(at(3, 3), kGreen);    // in a dot
    EXPECT_EQ(at(5.5f, 5.5f), kClear); // between dots
    EXPECT_EQ(at(98, 98), kGreen);  // a dot at the far corner
    EXPECT_EQ(at(127, 50), kGreen);  // on the frame
    EXPECT_EQ(at(150, 50), kClear);  // in its hole
}

// The shapes of one picture that share a clip of many figures take its
// figures near them from figures made once for the picture: the picture is
// the one the shapes give drawn one by one, each laying its own part of the
// clip. The figures mix curves, unclosed ones and one left open at a point
// off its start, under a transform that is not the identity.
TEST_F(MergeTest, ShapesSharingAManyFigureClipDrawAsEachAlone)
{
    const QVAffineTransform clipPlace{1.5f, 0, 0, -1.5f, 3, 150};
    auto* clip = new QVPath();
    for (int row = 0; row < 12; ++row)
        for (int column = 0; column < 12; ++column) {
            const float x = 1.0f + 5.5f * column, y = 1.0f + 5.5f * row;
            if ((row + column) % 3 == 0) {
                clip->moveTo(x, y);
                clip->curveTo(x + 4, y, x + 4, y + 4, x + 2, y + 4.5f);
                clip->lineTo(x, y + 3);
                clip->close();
            } else if ((row + column) % 3 == 1) {
                clip->addRect(x, y, 4.2f, 3.7f); // left open: closed when laid
            } else {
                clip->moveTo(x, y);
                clip->lineTo(x + 4, y + 1);
                clip->lineTo(x + 1, y + 4);
            }
        }
    clip->transform = clipPlace;
    QVArray* clips = pathArray({clip});
    const QVColor colours[3] = {QVColor(0.0, 0.6, 0.0, 1.0), QVColor(0.8, 0.1, 0.0, 0.5),
                                QVColor(0.0, 0.0, 0.9, 1.0)};
    auto* list = new QVArray();
    list->autorelease();
    // A shape over the whole picture first, so both pictures are the whole bitmap.
    XPDFShapePath* under = shapeItem(newRectPath(0, 0, 100, 100), colours[2], true);
    list->addObject(under);
    under->release();
    for (int i = 0; i < 30; ++i) {
        const float x = static_cast<float>((i * 37) % 90), y = static_cast<float>((i * 53) % 90);
        XPDFShapePath* shape = shapeItem(newRectPath(x, y, 8.0f + i % 5, 6.0f + i % 7), colours[i % 3], i % 4 != 3);
        if (i % 4 == 3)
            shape->strokeweight = 1.5f;
        shape->setClipPaths(clips);
        list->addObject(shape);
        shape->release();
    }
    QVRect place{};
    QVString* merged = mergePaths(list, true, &place);
    ASSERT_NE(merged, nullptr);
    ASSERT_TRUE(QVRectEqualToRect(place, rect(0, 0, 100, 100))) << describeRect(place);

    XPDFDrawingContext alone;
    ASSERT_TRUE(alone.begin(100, 100, QVAffineTransformIdentity, XPDFSmoothing::Default,
                            XPDFInterpolation::Default, false, 65535));
    int drawn = 0; // a shape between the figures is left out
    for (int i = 0; i < list->count(); ++i)
        drawn += _XShapePathDrawInContext(static_cast<XPDFShapePath*>(list->objectAtIndex(i)), alone.cr(),
                                          QVAffineTransformIdentity, true);
    EXPECT_GT(drawn, 10);
    alone.resetClip();
    const std::string alonePath = scratch.file("alone.png");
    QVString* aloneFile = QVString::stringWithCString(alonePath.c_str());
    cairo_surface_t* picture = alone.newPicture(alone.pixelRect(place));
    ASSERT_NE(picture, nullptr);
    const bool saved = XPDFImageKit_SavePicture(picture, aloneFile, "failed");
    cairo_surface_destroy(picture);
    ASSERT_TRUE(saved);
    Picture one, each;
    ASSERT_TRUE(load(merged, &one));
    ASSERT_TRUE(load(aloneFile, &each));
    ASSERT_EQ(one.width(), each.width());
    ASSERT_EQ(one.height(), each.height());
    EXPECT_EQ(differingPixels(one, each), 0);
}

namespace {

// A closed ellipse of four curves added to the path.
void addEllipse(QVPath* path, float cx, float cy, float rx, float ry)
{
    constexpr float k = 0.5523f;
    path->moveTo(cx + rx, cy);
    path->curveTo(cx + rx, cy + k * ry, cx + k * rx, cy + ry, cx, cy + ry);
    path->curveTo(cx - k * rx, cy + ry, cx - rx, cy + k * ry, cx - rx, cy);
    path->curveTo(cx - rx, cy - k * ry, cx - k * rx, cy - ry, cx, cy - ry);
    path->curveTo(cx + k * rx, cy - ry, cx + rx, cy - k * ry, cx + rx, cy);
    path->close();
}

QVPath* newEllipsePath(float cx, float cy, float rx, float ry)
{
    auto* path = new QVPath();
    addEllipse(path, cx, cy, rx, ry);
    return path;
}

// Each shape filled under the whole of each of its clips, no figure left
// out: what the picture must show.
void fillUnderWholeClips(cairo_t* cr, const QVArray* shapes, QVAffineTransform clipPageTransform)
{
    for (int i = 0; i < shapes->count(); ++i) {
        const auto* item = static_cast<const XPDFShapePath*>(shapes->objectAtIndex(i));
        cairo_save(cr);
        const cairo_antialias_t antialias = cairo_get_antialias(cr);
        cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
        for (int c = 0; c < item->clipPaths->count(); ++c) {
            const QVPath* clip = XPDFImageKit_PathAtIndex(item->clipPaths, c);
            QVPath* mapped = clip->copyByApplyingTransform(QVAffineTransformConcat(clip->transform, clipPageTransform));
            _XGraphicsPathCreateFromPath(mapped, true)->setOn(cr);
            mapped->release();
            cairo_clip(cr);
        }
        cairo_set_antialias(cr, antialias);
        const cairo_matrix_t matrix = XPDFCairoMatrix(item->transform);
        cairo_transform(cr, &matrix);
        _XGraphicsPathCreateFromPath(item->shapePath, true)->setOn(cr);
        const QVColor* color = item->fillColor;
        cairo_set_source_rgba(cr, color->red, color->green, color->blue, 1.0);
        cairo_fill(cr);
        cairo_restore(cr);
    }
}

} // namespace

// Shapes under a clip of many figures packed closer than a pixel apart (a
// chart's dots clipped to the dots) take only the figures near them, alone
// or in a merged picture, at the scale pictures are made at and under a
// clip transform that turns the page upside down: sharp (as merged
// pictures are drawn) and smoothed, the picture is the one the whole clip
// gives to the last pixel.
TEST_F(MergeTest, ShapesTakingTheClipFiguresNearThemDrawAsUnderTheWholeClip)
{
    constexpr float kWidth = 40, kHeight = 30;
    const QVAffineTransform upsideDown{1, 0, 0, -1, 0, kHeight};
    auto* dots = new QVPath();
    for (int row = 0; row < 16; ++row)
        for (int column = 0; column < 20; ++column) {
            addEllipse(dots, 1.0f + 1.93f * column + 0.4f * (row % 2), 1.0f + 1.71f * row, 0.95f, 0.84f);
        }
    QVArray* clips = pathArray({newRectPath(0.6f, 0.7f, 37.3f, 27.9f), dots});
    const QVColor colours[3] = {QVColor(1.0, 0.0, 0.0, 1.0), QVColor(0.0, 1.0, 0.0, 1.0), QVColor(0.0, 0.0, 1.0, 1.0)};
    auto* shapes = new QVArray();
    shapes->autorelease();
    for (int i = 0; i < 60; ++i) {
        const float x = 1.0f + std::fmod(i * 2.377f, 37.0f), y = 1.0f + std::fmod(i * 1.613f, 27.0f);
        XPDFShapePath* shape = shapeItem(newEllipsePath(x, y, 0.9f + 0.1f * (i % 4), 0.8f), colours[i % 3], true);
        shape->setClipPaths(clips);
        shapes->addObject(shape);
        shape->release();
    }
    struct Case {
        const char* name;
        float scale;
        XPDFSmoothing smoothing;
        bool merged;
    };
    for (const Case& c : {Case{"merged, sharp", 200.0f / 72.0f, XPDFSmoothing::Default, true},
                          Case{"alone, smoothed", 3.0f, XPDFSmoothing::HighQuality, false}}) {
        SCOPED_TRACE(c.name);
        const QVAffineTransform scale{c.scale, 0, 0, c.scale, 0, 0};
        QVRect place{{0, 0}, {kWidth, kHeight}};
        Picture drawn;
        if (c.merged) {
            QVString* merged = XPDFMergePathsToImage(shapes, kWidth, kHeight, scale, upsideDown, true, &place, "S",
                                                     folder);
            ASSERT_NE(merged, nullptr);
            ASSERT_TRUE(load(merged, &drawn));
        } else {
            XPDFDrawingContext alone;
            ASSERT_TRUE(alone.begin(kWidth, kHeight, scale, c.smoothing, XPDFInterpolation::Default, false, 65535));
            for (int i = 0; i < shapes->count(); ++i)
                _XShapePathDrawInContext(static_cast<XPDFShapePath*>(shapes->objectAtIndex(i)), alone.cr(),
                                         upsideDown, true);
            alone.resetClip();
            cairo_surface_t* picture = alone.newPicture(alone.pixelRect(place), true);
            QVString* file = QVString::stringWithCString(scratch.file("alone.png").c_str());
            ASSERT_TRUE(XPDFImageKit_SavePicture(picture, file, "failed"));
            cairo_surface_destroy(picture);
            ASSERT_TRUE(load(file, &drawn));
        }
        XPDFDrawingContext whole;
        ASSERT_TRUE(whole.begin(kWidth, kHeight, scale, c.smoothing, XPDFInterpolation::Default, false, 65535));
        fillUnderWholeClips(whole.cr(), shapes, upsideDown);
        whole.resetClip();
        cairo_surface_t* picture = whole.newPicture(whole.pixelRect(place), true);
        QVString* file = QVString::stringWithCString(scratch.file("whole.png").c_str());
        ASSERT_TRUE(XPDFImageKit_SavePicture(picture, file, "failed"));
        cairo_surface_destroy(picture);
        Picture expected;
        ASSERT_TRUE(load(file, &expected));
        ASSERT_EQ(drawn.width(), expected.width());
        ASSERT_EQ(drawn.height(), expected.height());
        EXPECT_EQ(differingPixels(drawn, expected), 0);
        int painted = 0;
        for (int y = 0; y < expected.height(); ++y)
            for (int x = 0; x < expected.width(); ++x)
                painted += expected.at(x, y)[3] != 0;
        EXPECT_GT(painted, expected.width() * expected.height() / 12);
    }
}

TEST_F(MergeTest, DashLengthsKeepTheirFractions)
{
    // Dash lengths count in line widths: 0.5 and 1.5 on a 10-unit line are
    // 5 units on, 15 off (they are not cut to whole numbers).
    auto* line = new QVPath();
    line->moveTo(10, 50);
    line->lineTo(90, 50);
    XPDFShapePath* dashed = shapeItem(line, QVColor(0.0, 0.0, 1.0, 1.0), false);
    dashed->strokeweight = 10;
    auto* dashes = new QVArray();
    dashes->addObject(0.5);
    dashes->addObject(1.5);
    dashed->setDashPattern(dashes);
    dashes->release();
    QVRect frame{};
    QVString* result = mergePaths(items({dashed}), false, &frame);
    ASSERT_NE(result, nullptr);
    Picture picture;
    ASSERT_TRUE(load(result, &picture));
    for (int x : {12, 32, 52})
        EXPECT_EQ(picture.at(x, 50), kBlue) << x;
    for (int x : {20, 40, 60})
        EXPECT_EQ(picture.at(x, 50), kClear) << x;

    // A pattern of zeros cannot be drawn as dashes: the line stays solid.
    auto* zeros = new QVArray();
    zeros->addObject(0.0);
    zeros->addObject(0.0);
    dashed->setDashPattern(zeros);
    zeros->release();
    QVString* solid = mergePaths(items({qv_retain(dashed)}), false, &frame);
    ASSERT_NE(solid, nullptr);
    Picture line2;
    ASSERT_TRUE(load(solid, &line2));
    for (int x : {12, 20, 40, 60})
        EXPECT_EQ(line2.at(x, 50), kBlue) << x;
}

TEST_F(MergeTest, FailedSaveIsReportedAndGivesNoPath)
{
    QVString* missing = QVString::stringWithCString((scratch.path() + "/no/such/folder").c_str());
    QVRect frame{};
    const QVColor green(0.0, 1.0, 0.0, 1.0);
    EXPECT_EQ(mergePaths(items({shapeItem(newRectPath(10, 10, 20, 20), green, true)}), true, &frame, 100, missing),
              nullptr);
    ASSERT_EQ(messages.size(), 1u);
    // One line, with the system's reason.
    EXPECT_EQ(messages[0].rfind("Failed to save image! " + text(missing) + "/IMG_S_PathsMerged_", 0), 0u)
        << messages[0];
    EXPECT_NE(messages[0].find(".PNG: No such file or directory"), std::string::npos) << messages[0];
}

TEST_F(MergeTest, WorkersMergeAtTheSameTime)
{
    QVString* redPath = red();
    QVString* bluePath = blue();
    const std::string redText = text(redPath);
    const std::string blueText = text(bluePath);
    const std::string folderText = text(folder);
    constexpr int kWorkers = 4;
    constexpr int kRounds = 5;
    std::vector<std::string> paths(kWorkers * kRounds);
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w) {
        workers.emplace_back([&, w]() {
            QVAutoreleaseScope threadPool;
            QVString* target = QVString::stringWithCString(folderText.c_str());
            for (int r = 0; r < kRounds; ++r) {
                QVArray* list = items({imageItem(QVString::stringWithCString(redText.c_str()), rect(0, 0, 20, 20)),
                                       imageItem(QVString::stringWithCString(blueText.c_str()), rect(20, 0, 20, 20))});
                QVRect frame{};
                QVString* result = XPDFMergeImagesToImage(list, 100, 100, QVAffineTransformIdentity, &frame, "W",
                                                          target);
                paths[w * kRounds + r] = text(result);
            }
        });
    }
    for (auto& worker : workers)
        worker.join();
    const std::set<std::string> distinct(paths.begin(), paths.end());
    EXPECT_EQ(distinct.size(), paths.size());
    for (const std::string& path : paths) {
        Picture picture;
        QVString* name = QVString::stringWithCString(path.c_str());
        ASSERT_TRUE(load(name, &picture)) << path;
        EXPECT_TRUE(near(picture.at(5, 5), kRed));
        EXPECT_TRUE(near(picture.at(35, 5), kBlue));
    }
    EXPECT_TRUE(messages.empty());
}

TEST_F(MergeTest, AHeldPictureMergesAsTheFileItWouldBeWrittenTo)
{
    // A picture of see-through colours and smoothed edges (its file holds
    // straight colours), its top unlike its bottom.
    XPDFSurfaceHandle drawn(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 24, 16));
    {
        XPDFCairoHandle cr(cairo_create(drawn.get()));
        cairo_pattern_t* ramp = cairo_pattern_create_linear(0, 0, 24, 0);
        cairo_pattern_add_color_stop_rgba(ramp, 0, 0.9, 0.2, 0.1, 0.15);
        cairo_pattern_add_color_stop_rgba(ramp, 1, 0.1, 0.3, 0.8, 0.85);
        cairo_set_source(cr.get(), ramp);
        cairo_arc(cr.get(), 12, 6, 7.3, 0, 6.2832);
        cairo_fill(cr.get());
        cairo_pattern_destroy(ramp);
    }
    QVString* file = QVString::stringWithCString(scratch.file("drawn.png").c_str());
    ASSERT_TRUE(XPDFImageKit_SavePicture(drawn.get(), file, "failed"));
    // Held, nothing is written until it is saved.
    const size_t files = fileCount();
    auto* held = XPDFImageKit_NewHeldPicture(drawn.get());
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(fileCount(), files);

    // Drawn as the Word pages merge a page's pictures: upside down through
    // the transform, at the merge's scale (1:1, shrunk 2:1, and an odd one
    // the best filter keeps).
    for (const float size : {24.0f, 12.0f, 17.3f}) {
        const auto merged = [&](bool fromMemory) {
            auto* picture = imageItem(file, rect(0, 0, 0, 0));
            picture->drawThroughTransform = 1;
            picture->flipVertically = true;
            picture->transform = QVAffineTransform{size, 0, 0, size * 16 / 24, 3.4f, 5.6f};
            if (fromMemory)
                picture->heldPicture = qv_retain(static_cast<QVObject*>(held));
            QVRect frame{};
            return mergeImages(items({imageItem(red(), rect(40, 40, 5, 5)), picture}), &frame);
        };
        Picture fromFile, fromMemory;
        ASSERT_TRUE(load(merged(false), &fromFile)) << size;
        ASSERT_TRUE(load(merged(true), &fromMemory)) << size;
        ASSERT_EQ(fromFile.width(), fromMemory.width());
        ASSERT_EQ(fromFile.height(), fromMemory.height());
        EXPECT_EQ(differingPixels(fromFile, fromMemory), 0) << size;
    }

    QVString* kept = QVString::stringWithCString(scratch.file("kept.png").c_str());
    ASSERT_TRUE(held->save(kept, "failed"));
    Picture written;
    ASSERT_TRUE(load(kept, &written));
    EXPECT_EQ(written.width(), 24);
    held->release();
    EXPECT_TRUE(messages.empty());
}
