#include "foundation/QVGeometry.h"
#include "foundation/QVTextBoxGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

using namespace qv;

namespace {

void expectRect(QVRect actual, float x, float y, float w, float h)
{
    EXPECT_FLOAT_EQ(actual.origin.x, x);
    EXPECT_FLOAT_EQ(actual.origin.y, y);
    EXPECT_FLOAT_EQ(actual.size.width, w);
    EXPECT_FLOAT_EQ(actual.size.height, h);
}

bool allFinite(QVAffineTransform t)
{
    return std::isfinite(t.a) && std::isfinite(t.b) && std::isfinite(t.c) && std::isfinite(t.d)
        && std::isfinite(t.tx) && std::isfinite(t.ty);
}

} // namespace

TEST(QVRectTest, UnionCountsEmptyRectanglesAndNormalises)
{
    expectRect(QVRectUnion({0, 0, 10, 10}, {20, 20, 0, 0}), 0, 0, 20, 20);
    expectRect(QVRectUnion({10, 10, -5, -5}, {0, 0, 1, 1}), 0, 0, 10, 10);
}

TEST(QVRectTest, IntersectionNeedsAnArea)
{
    expectRect(QVRectIntersection({0, 0, 10, 10}, {5, 5, 10, 10}), 5, 5, 5, 5);
    // Touching along an edge: no area.
    expectRect(QVRectIntersection({0, 0, 10, 10}, {10, 0, 5, 10}), 0, 0, 0, 0);
    // ...yet they intersect, because the second's origin lies on the first's edge.
    EXPECT_TRUE(QVRectIntersectsRect({0, 0, 10, 10}, {10, 0, 5, 10}));
    EXPECT_FALSE(QVRectIntersectsRect({0, 0, 10, 10}, {11, 0, 5, 10}));
    // Crossing without holding each other's origin.
    EXPECT_TRUE(QVRectIntersectsRect({0, 5, 20, 2}, {5, 0, 2, 20}));
}

TEST(QVRectTest, Containment)
{
    EXPECT_TRUE(QVRectContainsPoint({0, 0, 10, 10}, 10, 0));
    EXPECT_TRUE(QVRectContainsPoint({10, 10, -10, -10}, 0, 5));
    EXPECT_FALSE(QVRectContainsPoint({0, 0, 10, 10}, 10.01f, 5));
    EXPECT_TRUE(QVRectContainsRect({0, 0, 10, 10}, {6, 6, 1, 1}));
    // The union comes back normalised, unlike the first rectangle.
    EXPECT_FALSE(QVRectContainsRect({10, 10, -5, -5}, {6, 6, 1, 1}));
    EXPECT_FALSE(QVRectContainsRect({0, 0, 10, 10}, {6, 6, 5, 1}));
}

TEST(QVRectTest, ContainmentSurvivesFloatRounding)
{
    // The union's width is worked out as (x + width) - x, which in float
    // comes back a few millionths off for most positions: a rectangle
    // strictly inside must still count as contained.
    const QVRect outer[] = {{72.1f, 100.7f, 451.3f, 200.3f}, {306.45f, 33.3f, 2.7f, 13.9f},
                            {0.3f, 12.34f, 0.2f, 0.7f}};
    for (const QVRect& r : outer) {
        const QVRect inner = QVRectInset(r, r.size.width * 0.25f, r.size.height * 0.25f);
        EXPECT_TRUE(QVRectContainsRect(r, inner)) << r.origin.x << "," << r.origin.y;
        EXPECT_TRUE(QVRectContainsRect(r, r));
    }
    // A hundredth of a point is the slack; more than that sticks out.
    EXPECT_TRUE(QVRectContainsRect({0, 0, 10, 10}, {5, 5, 5.005f, 1}));
    EXPECT_FALSE(QVRectContainsRect({0, 0, 10, 10}, {5, 5, 5.05f, 1}));
    EXPECT_FALSE(QVRectContainsRect({0, 0, 10, 10}, {-0.05f, 5, 1, 1}));
}

// Containment answers as the union rule (the union equal to the outer
// rectangle within a hundredth of a point), also where a quick answer skips
// the union: rectangles reaching out by a little or a lot, turned
// (negative sizes), degenerate, far from the origin, infinite or NaN.
TEST(QVRectTest, ContainmentAgreesWithTheUnionRuleEverywhere)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float coordinates[] = {0.0f, 0.004f, -0.6f, 1.2f, 9.995f, 10.0f, 11.5f, -3e6f, 4e7f, inf, nan};
    const float sizes[] = {10.0f, 0.0f, -10.0f, 1.5f, 0.006f, 2e7f, -inf, nan};
    const auto unionRule = [](QVRect outer, QVRect inner) {
        return QVRectEqualToRectWithTolerance(QVRectUnion(outer, inner), outer, 0.01f);
    };
    int compared = 0;
    for (float x : coordinates)
        for (float w : sizes)
            for (float y : {0.0f, 5.0f, nan})
                for (float h : {10.0f, -2.0f, nan}) {
                    const QVRect outer{x, y, w, h};
                    for (float ix : coordinates)
                        for (float iw : sizes) {
                            const QVRect inner{ix, 2.0f, iw, 1.0f};
                            ASSERT_EQ(QVRectContainsRect(outer, inner), unionRule(outer, inner))
                                << x << "," << y << "," << w << "," << h << " / " << ix << "," << iw;
                            ++compared;
                        }
                }
    EXPECT_GT(compared, 7000);
}

TEST(QVRectTest, SmallPredicatesAndAdjustments)
{
    expectRect(QVRectInset({0, 0, 4, 4}, 3, 3), 3, 3, 0, 0);
    expectRect(QVRectInset({0, 0, 10, 8}, 1, 2), 1, 2, 8, 4);
    expectRect(QVRectRound({0.5f, -0.5f, 1.49f, 2.5f}), 1, -1, 1, 3);

    EXPECT_TRUE(QVRectEqualToRectWithTolerance({0, 0, 10, 10}, {0.5f, 0, 10, 10}, 0.5f));
    EXPECT_FALSE(QVRectEqualToRectWithTolerance({0, 0, 10, 10}, {0, 0, 10, 10.75f}, 0.5f));

    EXPECT_TRUE(QVRectIsEmpty({5, 5, 0, 3}));
    EXPECT_FALSE(QVRectIsEmpty({5, 5, -1, 3}));
    EXPECT_TRUE(QVRectIsNonPositive({5, 5, 0, -1}));
    EXPECT_FALSE(QVRectIsNonPositive({5, 5, 0, 1}));
    EXPECT_TRUE(QVRectIsInfinite({0, 0, std::numeric_limits<float>::max(), 1}));
    EXPECT_TRUE(QVRectIsInfinite({0, std::numeric_limits<float>::infinity(), 1, 1}));
    EXPECT_FALSE(QVRectIsInfinite({0, 0, 1e38f, 1}));

    EXPECT_FLOAT_EQ(QVRectGetMinX({10, 0, -4, 1}), 6);
    EXPECT_FLOAT_EQ(QVRectGetMaxX({10, 0, -4, 1}), 10);
    EXPECT_FLOAT_EQ(QVRectGetMaxY({0, 3, 1, 4}), 7);
}

TEST(QVRectTest, ApplyTransformBoundsTheMappedCorners)
{
    // 90-degree rotation about the origin: (x, y) -> (-y, x).
    expectRect(QVRectApplyAffineTransform({1, 2, 3, 4}, {0, 1, -1, 0, 0, 0}), -6, 1, 4, 3);
    expectRect(QVRectApplyAffineTransform({4, 6, -3, -4}, QVAffineTransformMakeScale(2, -1)), 2, -6, 6, 4);
}

TEST(QVAffineTransformTest, BuildAndCombine)
{
    const double pdf[6] = {2, 0, 0, 3, 10, 20};
    const QVAffineTransform m = QVAffineTransformMakeWithDoubles(pdf);
    const QVPoint p = QVPointApplyAffineTransform({1, 1}, m);
    EXPECT_FLOAT_EQ(p.x, 12);
    EXPECT_FLOAT_EQ(p.y, 23);

    // Translate and scale act before the transform they modify.
    const QVAffineTransform t = QVAffineTransformTranslate(m, 1, 1);
    EXPECT_FLOAT_EQ(t.tx, 12);
    EXPECT_FLOAT_EQ(t.ty, 23);
    const QVAffineTransform s = QVAffineTransformScale(m, 2, 2);
    const QVPoint q = QVPointApplyAffineTransform({1, 1}, s);
    EXPECT_FLOAT_EQ(q.x, 14);
    EXPECT_FLOAT_EQ(q.y, 26);

    // Concat applies the first transform first.
    const QVAffineTransform c = QVAffineTransformConcat(QVAffineTransformMakeTranslation(1, 0),
                                                        QVAffineTransformMakeScale(10, 10));
    const QVPoint r = QVPointApplyAffineTransform({0, 0}, c);
    EXPECT_FLOAT_EQ(r.x, 10);
    EXPECT_FLOAT_EQ(r.y, 0);
}

TEST(QVAffineTransformTest, InvertRoundTrips)
{
    const QVAffineTransform t{2, 1, -1, 3, 5, -7};
    const QVAffineTransform inv = QVAffineTransformInvert(t);
    const QVPoint p = QVPointApplyAffineTransform(QVPointApplyAffineTransform({3, 4}, t), inv);
    EXPECT_NEAR(p.x, 3, 1e-5);
    EXPECT_NEAR(p.y, 4, 1e-5);
}

TEST(QVAffineTransformTest, SingularTransformNeverInvertsToInfinity)
{
    const QVAffineTransform singular[] = {
        {0, 0, 0, 0, 5, 5},             // zero scale (text drawn with size 0)
        {1, 2, 2, 4, 0, 0},             // collinear rows
        {1e-30f, 0, 0, 1e-30f, 1, 1},   // determinant underflows to 0
        {1e-20f, 0, 0, 1e-19f, 0, 0},   // inverse would overflow
    };
    for (const QVAffineTransform& t : singular) {
        const QVAffineTransform inv = QVAffineTransformInvert(t);
        EXPECT_TRUE(allFinite(inv));
        EXPECT_EQ(inv.a, t.a);
        EXPECT_EQ(inv.d, t.d);
        EXPECT_EQ(inv.tx, t.tx);
    }
}

TEST(QVPageTransformTest, RotationsAndNormalisation)
{
    const float w = 600, h = 800;
    struct Row {
        int degrees;
        QVAffineTransform expected;
    } rows[] = {
        {0, {1, 0, 0, -1, 0, h}},      {45, {1, 0, 0, -1, 0, h}},     {360, {1, 0, 0, -1, 0, h}},
        {-360, {1, 0, 0, -1, 0, h}},   {90, {0, 1, 1, 0, 0, 0}},      {-270, {0, 1, 1, 0, 0, 0}},
        {450, {0, 1, 1, 0, 0, 0}},     {180, {-1, 0, 0, 1, w, 0}},    {270, {0, -1, -1, 0, w, h}},
        {-90, {0, -1, -1, 0, w, h}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.degrees);
        const QVAffineTransform t = qv_pageTransformForRotation(w, h, row.degrees);
        EXPECT_NEAR(t.a, row.expected.a, 1e-6);
        EXPECT_NEAR(t.b, row.expected.b, 1e-6);
        EXPECT_NEAR(t.c, row.expected.c, 1e-6);
        EXPECT_NEAR(t.d, row.expected.d, 1e-6);
        EXPECT_FLOAT_EQ(t.tx, row.expected.tx);
        EXPECT_FLOAT_EQ(t.ty, row.expected.ty);
    }
    // The near-zero terms are the float cosine of the rounded angle, not 0.
    const QVAffineTransform r90 = qv_pageTransformForRotation(w, h, 90);
    EXPECT_NE(r90.a, 0.0f);
    EXPECT_LT(std::fabs(r90.a), 1e-7f);
    // -361 normalises to 359: not a multiple of 90, so the plain flip.
    const QVAffineTransform r = qv_pageTransformForRotation(w, h, -361);
    EXPECT_EQ(r.a, 1.0f);
    EXPECT_EQ(r.d, -1.0f);
    EXPECT_EQ(r.ty, h);
}

TEST(QVPageTransformTest, MapsTheTopLeftCornerToTheOrigin)
{
    const QVPoint p = QVPointApplyAffineTransform({0, 800}, qv_pageTransformForRotation(600, 800, 0));
    EXPECT_FLOAT_EQ(p.x, 0);
    EXPECT_FLOAT_EQ(p.y, 0);
    EXPECT_DOUBLE_EQ(qv_pointsToRem(12), 1.2);
}

TEST(QVTextBoxGeometryTest, UprightText)
{
    QVTextBoxGeometry g;
    // Ascent 0.75 and descent -0.25 already span 1 and are used unchanged.
    qv_textBoxCorners(&g, {1, 0, 0, 1, 100, 200}, 12, 0.75f, -0.25f);
    // In page space (y down) this transform stands the glyphs on their heads
    // without turning the baseline: a mirror image.
    EXPECT_TRUE(g.mirrored);
    EXPECT_FLOAT_EQ(g.angle, 0);
    EXPECT_FLOAT_EQ(g.ascentPoint.x, 100);
    EXPECT_FLOAT_EQ(g.ascentPoint.y, 209);
    EXPECT_FLOAT_EQ(g.descentPoint.y, 197);
    const float ys[5] = {209, 209, 200, 197, 197};
    const float xs[5] = {100, 100, 100, 100, 100};
    for (int i = 0; i < 5; ++i) {
        EXPECT_FLOAT_EQ(g.yValues[i], ys[i]);
        EXPECT_FLOAT_EQ(g.xValues[i], xs[i]);
    }
    EXPECT_FLOAT_EQ(g.baseline[0], 100);
    EXPECT_FLOAT_EQ(g.baseline[1], 101);
    EXPECT_FLOAT_EQ(g.baseline[2], 200);
    EXPECT_FLOAT_EQ(g.baseline[3], 200);
    expectRect(g.frame, 100, 209, 1, 12);
    // Width 12 (s along the baseline), height 12·(0.75 + 0.25).
    EXPECT_FLOAT_EQ(g.sideLengths.width, 12);
    EXPECT_FLOAT_EQ(g.sideLengths.height, 12);
}

TEST(QVTextBoxGeometryTest, FontUnitMetricsAreNormalised)
{
    QVTextBoxGeometry a, b;
    qv_textBoxCorners(&a, {1, 0, 0, 1, 0, 0}, 10, 900, -100);
    qv_textBoxCorners(&b, {1, 0, 0, 1, 0, 0}, 10, 0.9f, -0.1f);
    EXPECT_FLOAT_EQ(a.ascentPoint.y, 9);
    EXPECT_FLOAT_EQ(a.descentPoint.y, -1);
    EXPECT_FLOAT_EQ(a.ascentPoint.y, b.ascentPoint.y);
    // Side lengths are at least 3 points.
    QVTextBoxGeometry tiny;
    qv_textBoxCorners(&tiny, {1, 0, 0, 1, 0, 0}, 1, 0.75f, -0.25f);
    EXPECT_FLOAT_EQ(tiny.sideLengths.width, 3);
    EXPECT_FLOAT_EQ(tiny.sideLengths.height, 3);
}

TEST(QVTextBoxGeometryTest, RotatedTextTakesTheSecondFrame)
{
    QVTextBoxGeometry g;
    // a = 0: the baseline runs up the page.
    qv_textBoxCorners(&g, {0, 1, -1, 0, 50, 60}, 10, 0.8f, -0.2f);
    EXPECT_FLOAT_EQ(g.angle, 90);
    // O = (50, 60), E = (50, 61), P = (42, 60), Q = (52, 60).
    expectRect(g.frame, 50, 60, 1, 10);
}

TEST(QVTextBoxGeometryTest, BaselineAngles)
{
    struct Row {
        QVAffineTransform t;
        float angle;
    } rows[] = {
        {{-1, 0, 0, -1, 0, 0}, 180}, // along negative x
        {{0, 0, 0, 1, 5, 5}, 0},     // zero-length baseline
        {{0, -1, 1, 0, 0, 0}, 270},
        {{1, 1, 0, 1, 0, 0}, 45},
    };
    for (const Row& row : rows) {
        QVTextBoxGeometry g;
        qv_textBoxCorners(&g, row.t, 10, 0.8f, -0.2f);
        EXPECT_NEAR(g.angle, row.angle, 1e-4);
        EXPECT_GE(g.angle, 0);
        EXPECT_LT(g.angle, 360);
    }
}

TEST(QVTextBoxGeometryTest, MirroredWhenTheBoxIsAMirrorImage)
{
    // Page space, y down: upright text maps text-space up to page-space up
    // (negative y).
    struct Row {
        QVAffineTransform t;
        float size;
        bool mirrored;
    } rows[] = {
        {{1, 0, 0, -1, 0, 0}, 10, false},  // upright
        {{0, -1, -1, 0, 0, 0}, 10, false}, // turned by 270 (reads upwards)
        {{0, 1, 1, 0, 0, 0}, 10, false},   // turned by 90 (reads downwards)
        {{-1, 0, 0, 1, 0, 0}, 10, false},  // turned by 180
        {{1, 0, 0.3f, -1, 0, 0}, 10, false}, // slanted
        {{1, 0, 0, -1, 0, 0}, -10, false}, // a negative size turns, it does not mirror
        {{-1, 0, 0, -1, 0, 0}, 10, true},  // flipped left to right
        {{1, 0, 0, 1, 0, 0}, 10, true},    // flipped top to bottom
        {{0, 1, -1, 0, 0, 0}, 10, true},   // turned and flipped
        {{0, -1, 1, 0, 0, 0}, 10, true},
    };
    for (const Row& row : rows) {
        QVTextBoxGeometry g;
        qv_textBoxCorners(&g, row.t, row.size, 0.8f, -0.2f);
        EXPECT_EQ(g.mirrored, row.mirrored) << row.t.a << " " << row.t.b << " " << row.t.c << " " << row.t.d;
    }
}

TEST(QVTextBoxGeometryTest, EqualAscentAndDescentStayFinite)
{
    const float metrics[][2] = {{0, 0}, {0.5f, 0.5f}, {1000, 1000}, {-0.0f, 0.0f}};
    for (const auto& m : metrics) {
        QVTextBoxGeometry g;
        qv_textBoxCorners(&g, {1, 0, 0, 1, 10, 10}, 12, m[0], m[1]);
        const float values[] = {g.frame.origin.x, g.frame.origin.y, g.frame.size.width, g.frame.size.height,
                                g.ascentPoint.y,  g.descentPoint.y, g.sideLengths.width, g.sideLengths.height,
                                g.angle};
        for (float v : values)
            EXPECT_TRUE(std::isfinite(v));
        const QVRect r = qv_textBoxRect({1, 0, 0, 1, 0, 0}, {1, 0, 0, 1, 30, 0}, 12, m[0], m[1]);
        EXPECT_TRUE(std::isfinite(r.origin.y) && std::isfinite(r.size.height));
    }
}

TEST(QVTextBoxGeometryTest, RunRectangle)
{
    const QVAffineTransform start{1, 0, 0, 1, 10, 100};
    const QVAffineTransform end{1, 0, 0, 1, 70, 100};
    expectRect(qv_textBoxRect(start, end, 10, 800, -200), 10, 108, 60, 10);
    // A negative size swaps the roles of the two transforms.
    expectRect(qv_textBoxRect(end, start, -10, 0.8f, -0.2f), 10, 92, 60, 10);
}

TEST(QVTextBoxGeometryTest, SideLengthsAndTextAngle)
{
    const QVSize s = qv_textBoxSideLengths({2, 0, 0, 2, 0, 0}, 10, 0.8f, -0.2f);
    EXPECT_FLOAT_EQ(s.width, 20);
    EXPECT_FLOAT_EQ(s.height, 20);

    // Upright text points its downward vector at -90, i.e. 270.
    EXPECT_FLOAT_EQ(qv_textAngleDegrees({1, 0, 0, 1, 0, 0}, 0), 270);
    EXPECT_FLOAT_EQ(qv_textAngleDegrees({1, 0, 0, 1, 0, 0}, 270), 0);
    EXPECT_FLOAT_EQ(qv_textAngleDegrees({1, 0, 0, 1, 0, 0}, -90), 0);
    // Just below 360 rounds up to 360.
    const float a = 359.7f * 3.1415927f / 180.0f;
    const QVAffineTransform t{1, 0, -std::cos(a), -std::sin(a), 0, 0};
    EXPECT_FLOAT_EQ(qv_textAngleDegrees(t, 0), 360);
}

// The glyphs of a page turned by about one angle turn together about the
// first one's origin, so a turned line keeps one baseline; a glyph turned
// otherwise (a letter on a stamp's arc) turns about its own origin and stays
// in place; level text is left alone.
TEST(QVTextLevellingTest, GlyphsOfOneTurnShareAPivotOthersStayInPlace)
{
    // A glyph transform at `degrees` (clockwise in page space, y down) with
    // its origin at (x, y); the glyphs stand upright on the baseline.
    auto glyph = [](float degrees, float x, float y) {
        const float r = degrees * 3.14159265f / 180.0f;
        QVTextBoxGeometry g;
        qv_textBoxCorners(&g, {std::cos(r), std::sin(r), std::sin(r), -std::cos(r), x, y}, 10, 0.8f, -0.2f);
        return g;
    };
    auto origin = [](const QVTextBoxGeometry& g, QVAffineTransform turn) {
        return QVPointApplyAffineTransform({g.baseline[0], g.baseline[2]}, turn);
    };
    QVTextLevelling levelling;
    QVAffineTransform turn;
    EXPECT_FALSE(levelling.levellingTurn(glyph(0.0f, 100, 100), &turn));

    // Two glyphs 300 points apart on a line turned 358 degrees, a third on a
    // parallel line 20 points lower (turned 0.2 degrees more).
    const float r = -2.0f * 3.14159265f / 180.0f;
    const QVTextBoxGeometry first = glyph(-2.0f, 100, 300);
    const QVTextBoxGeometry far = glyph(-2.0f, 100 + 300 * std::cos(r), 300 + 300 * std::sin(r));
    const QVTextBoxGeometry below = glyph(-2.2f, 100 - 20 * std::sin(r), 300 + 20 * std::cos(r));
    ASSERT_TRUE(levelling.levellingTurn(first, &turn));
    const QVPoint a = origin(first, turn);
    EXPECT_NEAR(a.x, 100, 1e-3);
    EXPECT_NEAR(a.y, 300, 1e-3);
    ASSERT_TRUE(levelling.levellingTurn(far, &turn));
    const QVPoint b = origin(far, turn);
    EXPECT_NEAR(b.x, 400, 1e-2);
    EXPECT_NEAR(b.y, 300, 1e-2);
    ASSERT_TRUE(levelling.levellingTurn(below, &turn));
    const QVPoint c = origin(below, turn);
    EXPECT_NEAR(c.x, 100, 0.1);
    EXPECT_NEAR(c.y, 320, 0.1);
    // Its baseline is level.
    QVTextBoxGeometry levelled;
    const float s = -2.2f * 3.14159265f / 180.0f;
    qv_textBoxCorners(&levelled,
                      QVAffineTransformConcat({std::cos(s), std::sin(s), std::sin(s), -std::cos(s), below.baseline[0],
                                               below.baseline[2]},
                                              turn),
                      10, 0.8f, -0.2f);
    EXPECT_NEAR(levelled.baseline[3], levelled.baseline[2], 1e-4);

    // A letter turned 3 degrees far from the line stays where it is.
    const QVTextBoxGeometry letter = glyph(3.0f, 500, 700);
    ASSERT_TRUE(levelling.levellingTurn(letter, &turn));
    const QVPoint d = origin(letter, turn);
    EXPECT_NEAR(d.x, 500, 1e-3);
    EXPECT_NEAR(d.y, 700, 1e-3);

    // A new page forgets the turns: the far glyph is its own pivot.
    levelling.reset();
    ASSERT_TRUE(levelling.levellingTurn(far, &turn));
    EXPECT_NEAR(origin(far, turn).x, far.baseline[0], 1e-3);
}

// The copies lying over a run are those a chain of runs, each starting
// within the reach of one taken before it, leads to from the first: the
// search by start must take exactly those, whatever order the candidates
// come in, and a reach that is no number or endless too.
TEST(QVTextBoxGeometryTest, CopiesLyingOverAreTheChainsFromTheFirst)
{
    struct Run {
        float start;
        float reach;
    };
    // The plain definition: every member against every candidate.
    auto chains = [](const std::vector<Run>& runs, const std::vector<int>& candidates) {
        std::vector<int> members{0};
        std::vector<bool> taken(candidates.size(), false);
        for (size_t m = 0; m < members.size(); ++m)
            for (size_t c = 0; c < candidates.size(); ++c)
                if (!taken[c] &&
                    std::fabs(runs[candidates[c]].start - runs[members[m]].start) <= runs[members[m]].reach) {
                    taken[c] = true;
                    members.push_back(candidates[c]);
                }
        return taken;
    };
    auto search = [](const std::vector<Run>& runs, const std::vector<int>& candidates) {
        return qv_copiesLyingOver(
            0, candidates, [&runs](int run) { return runs[run].start; }, [&runs](int run) { return runs[run].reach; });
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float endless = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        std::vector<Run> runs; // the first, then the candidates
        std::vector<bool> taken;
    };
    const std::vector<Case> cases = {
        {"a word printed four times half a point apart", {{0, 10}, {0.5f, 10}, {1.0f, 10}, {1.5f, 10}}, {1, 1, 1}},
        {"a chain of narrow letters, each over the one before",
         {{0, 0.3f}, {0.6f, 0.3f}, {0.3f, 0.3f}, {0.9f, 0.3f}, {1.5f, 0.3f}},
         {1, 1, 1, 0}},
        {"the next of two equal narrow letters", {{0, 0.5f}, {1.2f, 0.5f}}, {0}},
        {"a start exactly at the reach", {{0, 0.5f}, {0.5f, 0}, {-0.5f, 0}}, {1, 1}},
        {"a reach that is no number", {{0, nan}, {0, 1}}, {0}},
        {"a start that is no number", {{0, 1}, {nan, 1}, {0.5f, 1}}, {0, 1}},
        {"an endless reach", {{0, endless}, {-1e30f, 1}, {1e30f, 0}}, {1, 1}},
    };
    for (const Case& c : cases) {
        std::vector<int> candidates;
        for (int i = 1; i < static_cast<int>(c.runs.size()); ++i)
            candidates.push_back(i);
        EXPECT_EQ(search(c.runs, candidates), c.taken) << c.name;
        EXPECT_EQ(chains(c.runs, candidates), c.taken) << c.name;
    }

    // Piles and scatters of many runs, candidates in a shuffled order.
    uint32_t seed = 12345;
    auto next = [&seed]() {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / static_cast<float>(1u << 24);
    };
    for (int round = 0; round < 200; ++round) {
        const int count = 1 + round % 40;
        const float spread = round % 3 == 0 ? 0.0f : round % 3 == 1 ? 1.5f : 20.0f;
        std::vector<Run> runs;
        for (int i = 0; i <= count; ++i)
            runs.push_back({(next() - 0.5f) * spread, next() * (round % 2 ? 0.6f : 3.0f)});
        std::vector<int> candidates;
        for (int i = 1; i <= count; ++i)
            candidates.push_back(i);
        for (int i = count - 1; i > 0; --i) {
            const auto j = static_cast<size_t>(next() * static_cast<float>(i + 1)) % static_cast<size_t>(i + 1);
            std::swap(candidates[static_cast<size_t>(i)], candidates[j]);
        }
        EXPECT_EQ(search(runs, candidates), chains(runs, candidates)) << "round " << round;
    }
}
