/*
 * Checks how colours are built from bytes, ints and doubles, written as hex and darkened, then how
 * boxed rectangles and points are copied and described, and how plain geometry is turned into
 * debug text. Objects made with new or copy() start at a retain count of 1 and are handed back
 * with release(), while colours on the stack need no release. Tests that ask for hex or geometry
 * strings open an autorelease scope first and use the text before that scope ends.
 */
#include "foundation/QVColor.h"
#include "foundation/QVGeometry.h"
#include "foundation/QVRectClass.h"
#include "foundation/QVString.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

using namespace qv;

TEST(QVColorTest, Constructors)
{
    QVAutoreleaseScope pool;
    QVColor* black = new QVColor();
    EXPECT_EQ(black->red, 0);
    EXPECT_EQ(black->alpha, 1);
    EXPECT_EQ(black->kind, 0);
    EXPECT_EQ(black->retainCount(), 1);

    // The braces pick the uint8_t constructor; bare literals would pick int. Both divide by 255,
    // so 51 becomes 0.2.
    QVColor* bytes = new QVColor(uint8_t{255}, uint8_t{0}, uint8_t{51}, uint8_t{255});
    EXPECT_FLOAT_EQ(bytes->red, 1);
    EXPECT_FLOAT_EQ(bytes->blue, 0.2f);

    QVColor* ints = new QVColor(510, -255, 0, 255); // not clamped
    EXPECT_FLOAT_EQ(ints->red, 2);
    EXPECT_FLOAT_EQ(ints->green, -1);

    // These values are exact in binary, so the copy's fields can be compared with EXPECT_EQ
    // although they pass from double to float.
    QVColor* doubles = new QVColor(0.25, 0.5, 0.75, 0.5);
    doubles->kind = 3;
    doubles->extra[2] = 0.125f;
    QVColor* copy = new QVColor(*doubles);
    EXPECT_EQ(copy->kind, 3);
    EXPECT_EQ(copy->green, 0.5f);
    EXPECT_EQ(copy->alpha, 0.5f);
    EXPECT_EQ(copy->extra[2], 0.125f);
    EXPECT_EQ(copy->retainCount(), 1);
    EXPECT_STREQ(copy->staticClassName(), "QVColor");

    for (QVColor* c : {black, bytes, ints, doubles, copy})
        c->release();
}

TEST(QVColorTest, HexForms)
{
    QVAutoreleaseScope pool;
    struct Row {
        double r, g, b;
        // Digits come from truncation, not rounding: 0.5 × 255 is 127.5 and gives 7F, not 80.
        const char* hex;
    } rows[] = {
        {1, 0.5, 0, "FF7F00"},
        {1, 1, 1, "FFFFFF"},
        {0.5, 0.5, 0.5, "7F7F7F"},
        {0, 0, 0, "000000"},
        // Out of range components are clamped before they become bytes, so
        // the value always has six digits.
        {1.5, -0.25, 20, "FF00FF"},
        {std::nan(""), 0.2, 1e30, "0033FF"},
    };
    for (const Row& row : rows) {
        // In the last row NaN becomes 00, 0.2 becomes 51 or 33, and 1e30 stops at FF.
        QVColor color(row.r, row.g, row.b, 1.0);
        EXPECT_STREQ(color.hexString(), row.hex);
        EXPECT_EQ(std::string(color.htmlHexString()), std::string("#") + row.hex);
        // Six digits and the terminating NUL.
        char written[7];
        color.writeHex(written);
        EXPECT_STREQ(written, row.hex);
    }
    QVColor fromInts(300, 51, -1, 255);
    EXPECT_STREQ(fromInts.hexString(), "FF3300");
}

TEST(QVColorTest, DarkenLightColor)
{
    QVColor grey(0.78, 0.78, 0.78, 0.5); // luma 198: left alone
    qv_darkenLightColor(&grey, 0.3f);
    EXPECT_FLOAT_EQ(grey.red, 0.78f);

    QVColor white(1.0, 1.0, 1.0, 0.5);
    white.extra[0] = 0.25f;
    qv_darkenLightColor(&white, 0.3f);
    // A factor of 0.3 keeps 70 percent: 255 × 0.7 is 178.5, and the half survives because the
    // result isn't cut to a whole byte. Alpha and extra stay as they were.
    EXPECT_FLOAT_EQ(white.red, 178.5f / 255.0f);
    EXPECT_FLOAT_EQ(white.green, 0.7f);
    EXPECT_FLOAT_EQ(white.blue, 0.7f);
    EXPECT_EQ(white.alpha, 0.5f);
    EXPECT_EQ(white.extra[0], 0.25f);

    // A component above 1 counts as 255, not as a larger byte.
    QVColor bright(4.0, 1.0, 1.0, 1.0);
    // Without the limit, red would end at 4.0 × 0.7 = 2.8.
    qv_darkenLightColor(&bright, 0.3f);
    EXPECT_FLOAT_EQ(bright.red, 0.7f);

    qv_darkenLightColor(nullptr, 0.3f);
}

TEST(QVBoxedGeometryTest, CopyAndDescription)
{
    QVRectClass* rect = new QVRectClass(1, 2, 3, 4);
    QVRectClass* rectCopy = static_cast<QVRectClass*>(rect->copy());
    EXPECT_NE(rectCopy, rect);
    EXPECT_EQ(rectCopy->retainCount(), 1);
    EXPECT_EQ(rectCopy->height, 4);
    EXPECT_FALSE(rect->isEqual(rectCopy)); // identity only
    EXPECT_STREQ(rect->staticClassName(), "QVRectClass");
    const std::string d = rect->description(1);
    // rfind from position 0 can match only at the start, so this is a prefix test: indent level 1
    // means four spaces.
    EXPECT_EQ(d.rfind("    <", 0), 0u);
    EXPECT_NE(d.find(">{{1.000000, 2.000000}, {3.000000, 4.000000}}"), std::string::npos);

    QVPointClass* point = new QVPointClass(5, -6);
    QVPointClass* pointCopy = static_cast<QVPointClass*>(point->copy());
    EXPECT_EQ(pointCopy->x, 5);
    EXPECT_EQ(pointCopy->y, -6);
    EXPECT_STREQ(point->staticClassName(), "QVPointClass");
    const std::string pd = point->description(0);
    EXPECT_EQ(pd.rfind("<", 0), 0u);
    EXPECT_NE(pd.find(">{5.000000, -6.000000}"), std::string::npos);

    // The casts give the list one element type, which a braced list in a range-for needs.
    for (QVObject* o : {static_cast<QVObject*>(rect), static_cast<QVObject*>(rectCopy),
                        static_cast<QVObject*>(point), static_cast<QVObject*>(pointCopy)})
        o->release();
}

TEST(QVGeometryTextTest, DebugTexts)
{
    QVAutoreleaseScope pool;
    EXPECT_STREQ(QVStringFromPoint(1.5f, -2)->bytes, "{1.500000, -2.000000}");
    EXPECT_STREQ(QVStringFromRect(0, 1, 2, 3)->bytes, "{{0.000000, 1.000000}, {2.000000, 3.000000}}");
    EXPECT_STREQ(QVStringFromAffineTransform(1, 0, 0, 1, 5, 6)->bytes,
                 "[1.000000, 0.000000, 0.000000, 1.000000, 5.000000, 6.000000]");
}
