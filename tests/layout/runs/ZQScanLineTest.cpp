// The scan-line sweep over synthetic ruling lines: crossings found once,
// end points folded into crossings within the tolerance, grid completion,
// merging distances, and the two rectangle measures.
#include "layout/runs/ZQScanLine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <tuple>
#include <vector>

using namespace qv;

namespace {

// The kind and flag members keep the type's own defaults here, and the expected end points with
// mark 1 depend on that, because end marks are taken from those two members.
QVDocxLineSegment line(float x1, float y1, float x2, float y2)
{
    QVDocxLineSegment segment;
    segment.x1 = x1;
    segment.y1 = y1;
    segment.x2 = x2;
    segment.y2 = y2;
    return segment;
}

using Point = std::tuple<int, float, float>; // mark, x, y

// The sweep has to run before points() is read. Its result is checked with EXPECT because gtest's
// ASSERT macros need a function returning void. An empty list of lines must succeed as well, with
// no points as the outcome.
std::vector<Point> sweepPoints(const std::vector<QVDocxLineSegment>& lines, int tolerance = 15)
{
    ZQScanLine scan(lines, tolerance);
    EXPECT_TRUE(scan.sweep());
    std::vector<Point> points;
    for (const ZQScanPoint& point : scan.points())
        points.emplace_back(point.mark, point.x, point.y);
    // Sorting makes the comparison independent of the order in which the sweep finds points. The
    // mark is left out of the key, so expected lists are written by x, then y: (50, 100) comes
    // before (54, 0).
    std::sort(points.begin(), points.end(),
              [](const Point& a, const Point& b) {
                  return std::tie(std::get<1>(a), std::get<2>(a)) < std::tie(std::get<1>(b), std::get<2>(b));
              });
    return points;
}

std::string describe(const std::vector<Point>& points)
{
    std::string text;
    for (const auto& [mark, x, y] : points) {
        char entry[96];
        std::snprintf(entry, sizeof entry, "{%d, %g, %g} ", mark, static_cast<double>(x), static_cast<double>(y));
        text += entry;
    }
    return text;
}

// Tests one bit instead of the whole mark, so a point that combines several bits is still counted.
int countWithMark(const std::vector<Point>& points, int bit)
{
    return static_cast<int>(std::count_if(points.begin(), points.end(),
                                          [bit](const Point& p) { return (std::get<0>(p) & bit) != 0; }));
}

struct SweepCase {
    const char* name;
    std::vector<QVDocxLineSegment> lines;
    std::vector<Point> expected; // sorted by x, then y
};

TEST(ZQScanLineTest, PointsOfSmallFigures)
{
    // Mark 1 is an end point, 3 a crossing and 4 a point added to complete the grid. In the cross,
    // x values 0, 50, 100 and the same y values make 9 places; the lines supply five and the other
    // four get mark 4. In the collinear case the later start 50 is lengthened by the tolerance 15,
    // which puts the crossing at 35. The start at 50 is then 15 away and is kept, whereas an end
    // 10 away from its crossing, as in the second case, is folded in.
    const std::vector<SweepCase> cases = {
        {"a cross: crossing, four end points, four grid corners",
         {line(0, 50, 100, 50), line(50, 0, 50, 100)},
         {{4, 0, 0}, {1, 0, 50}, {4, 0, 100}, {1, 50, 0}, {3, 50, 50}, {1, 50, 100}, {4, 100, 0}, {1, 100, 50},
          {4, 100, 100}}},
        {"lines that stop short meet within the tolerance; the near end folds into the crossing",
         {line(0, 50, 100, 50), line(110, 0, 110, 100)},
         {{4, 0, 0}, {1, 0, 50}, {4, 0, 100}, {1, 110, 0}, {3, 110, 50}, {1, 110, 100}}},
        {"segments that never meet give no points",
         {line(0, 10, 100, 10), line(0, 80, 100, 80), line(200, 0, 200, 100)},
         {}},
        {"collinear overlap: one crossing at the later start, lengthened; its own start stays apart",
         {line(0, 50, 100, 50), line(50, 50, 150, 50)},
         {{1, 0, 50}, {3, 35, 50}, {1, 50, 50}, {1, 100, 50}, {1, 150, 50}}},
        {"crossings 3 apart merge into one point, and so do the end points",
         {line(0, 50, 100, 50), line(50, 0, 50, 100), line(53, 0, 53, 100)},
         {{4, 0, 0}, {1, 0, 50}, {4, 0, 100}, {1, 50, 0}, {3, 50, 50}, {1, 50, 100}, {4, 100, 0}, {1, 100, 50}, {4, 100, 100}}},
        {"crossings exactly 4 apart stay two",
         {line(0, 50, 100, 50), line(50, 0, 50, 100), line(54, 0, 54, 100)},
         {{4, 0, 0}, {1, 0, 50}, {4, 0, 100}, {1, 50, 0}, {3, 50, 50}, {1, 50, 100}, {1, 54, 0}, {3, 54, 50},
          {1, 54, 100}, {4, 100, 0}, {1, 100, 50}, {4, 100, 100}}},
        {"no segments", {}, {}},
    };
    for (const SweepCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Point> points = sweepPoints(c.lines);
        // Floats are compared exactly, so a merged point must keep the coordinates of one of its
        // sources: crossings at 50 and 53 have to give 50, not an average.
        EXPECT_EQ(points, c.expected) << describe(points);
    }
}

TEST(ZQScanLineTest, EveryCrossingOfATableGridIsFoundOnce)
{
    // A ruled table of 5 rows and 4 columns drawn in random order, lines
    // stopping short of the frame by a few points as PDF producers do.
    for (int order = 0; order < 3; ++order) {
        SCOPED_TRACE(order);
        std::vector<QVDocxLineSegment> lines;
        // Odd rows end at x = 397, 3 short of the last column, and odd columns start at y = 102, 2
        // below the first row. Both gaps are well inside the tolerance of 15, so the frame
        // crossings must still be found.
        for (int row = 0; row <= 5; ++row)
            lines.push_back(line(100, 100.0f + row * 30, 400 - (row % 2) * 3, 100.0f + row * 30));
        for (int column = 0; column <= 4; ++column)
            lines.push_back(line(100.0f + column * 75, 100 + (column % 2) * 2, 100.0f + column * 75, 250));
        if (order == 1)
            std::reverse(lines.begin(), lines.end());
        // Rotating by 4 puts rows 4 and 5 first, then the columns, then rows 0 to 3, so horizontal
        // lines come both before and after the vertical ones.
        if (order == 2)
            std::rotate(lines.begin(), lines.begin() + 4, lines.end());
        ZQScanLine scan(lines, 15);
        scan.sweep();
        std::vector<Point> points;
        for (const ZQScanPoint& point : scan.points())
            points.emplace_back(point.mark, point.x, point.y);
        // The exact count rules out duplicates, and the loop below rules out misplaced crossings;
        // neither check is enough alone.
        EXPECT_EQ(countWithMark(points, ZQScanPointCrossing), 6 * 5) << describe(points);
        for (int row = 0; row <= 5; ++row) {
            for (int column = 0; column <= 4; ++column) {
                const float x = 100.0f + column * 75;
                const float y = 100.0f + row * 30;
                const bool found = std::any_of(points.begin(), points.end(), [&](const Point& p) {
                    const float dx = std::get<1>(p) - x;
                    const float dy = std::get<2>(p) - y;
                    // Accepts a distance below 4, the spacing at which crossings stop merging.
                    // Intersections are at least 30 apart, so one point cannot satisfy two of
                    // them.
                    return std::get<0>(p) == 3 && dx * dx + dy * dy < 16.0f;
                });
                EXPECT_TRUE(found) << x << ", " << y;
            }
        }
    }
}

TEST(ZQScanLineTest, DegenerateAndRepeatedSegmentsFinishWithFinitePoints)
{
    // Ruling lines as a careless producer draws them: repeated strokes,
    // zero-length ones, lines on a coarse grid that touch end to end, and a
    // few slanted ones, all in one candidate.
    std::mt19937 random(7);
    // Coordinates are multiples of 10 from 0 to 200, so neighbouring grid positions lie closer
    // than the tolerance of 15. The seed is fixed, but the standard leaves the distribution's
    // mapping to the library, so the checks below test general properties, not particular points.
    std::uniform_int_distribution<int> coordinate(0, 20);
    std::vector<QVDocxLineSegment> lines;
    for (int n = 0; n < 150; ++n) {
        const float a = coordinate(random) * 10.0f;
        const float b = coordinate(random) * 10.0f;
        const float c = coordinate(random) * 10.0f;
        switch (n % 5) {
        case 0: lines.push_back(line(a, b, c, b)); break;
        case 1: lines.push_back(line(a, b, a, c)); break;
        case 2: lines.push_back(line(a, b, a, b)); break;
        case 3: lines.push_back(lines[static_cast<size_t>(n - 3)]); break;
        default: lines.push_back(line(a, b, c, a)); break;
        }
    }
    ZQScanLine scan(lines, 15);
    EXPECT_TRUE(scan.sweep());
    EXPECT_FALSE(scan.points().empty());
    for (const ZQScanPoint& point : scan.points()) {
        EXPECT_TRUE(std::isfinite(point.x) && std::isfinite(point.y)) << point.x << ", " << point.y;
        EXPECT_NE(point.mark, 0);
    }
}

TEST(ZQScanLineTest, SlantedSegmentsCrossWhereTheirLinesMeet)
{
    const std::vector<Point> points = sweepPoints({line(0, 0, 100, 100), line(0, 100, 100, 0)});
    // The lines are x = y and x = 100 - y, which meet at y = 50. ASSERT ends the test on a wrong
    // count, before the iterator below is dereferenced.
    ASSERT_EQ(countWithMark(points, ZQScanPointCrossing), 1) << describe(points);
    const auto crossing = std::find_if(points.begin(), points.end(), [](const Point& p) { return std::get<0>(p) == 3; });
    EXPECT_NEAR(std::get<1>(*crossing), 50.0f, 1e-3);
    EXPECT_NEAR(std::get<2>(*crossing), 50.0f, 1e-3);
}

TEST(ZQScanLineTest, MarksComeFromTheLowByteOfKindAndFlag)
{
    // Bits are set above the low byte on purpose: using the whole of kind would give mark 264
    // instead of 8. The start point takes its mark from kind and the end point from flag.
    QVDocxLineSegment horizontal = line(0, 50, 100, 50);
    horizontal.kind = 0x108; // low byte 8
    horizontal.flag = 0x210; // low byte 16
    const std::vector<Point> points = sweepPoints({horizontal, line(50, 0, 50, 100)});
    EXPECT_NE(std::find(points.begin(), points.end(), Point {8, 0, 50}), points.end()) << describe(points);
    EXPECT_NE(std::find(points.begin(), points.end(), Point {16, 100, 50}), points.end()) << describe(points);
}

TEST(ZQScanLineTest, InitWritesTheLineAsXOfY)
{
    // With x = slope * y + intercept, slope is (30 - 10) / (20 - 0) = 1 and intercept is 10 - 1 *
    // 0 = 10.
    QVDocxLineSegment slanted = line(10, 0, 30, 20);
    slanted.init();
    EXPECT_FLOAT_EQ(slanted.slope, 1.0f);
    EXPECT_FLOAT_EQ(slanted.intercept, 10.0f);
    // A horizontal line has no x for a given y, since y2 - y1 is 0. It is stored by convention as
    // slope -1 and intercept -y, here -7.
    QVDocxLineSegment horizontal = line(0, 7, 50, 7);
    horizontal.init();
    EXPECT_FLOAT_EQ(horizontal.slope, -1.0f);
    EXPECT_FLOAT_EQ(horizontal.intercept, -7.0f);
}

TEST(ZQScanLineDeathTest, NegativeToleranceStops)
{
    // The constructor alone must stop the process; no sweep is needed. gtest runs the statement in
    // a child process and matches the text against its error output.
    EXPECT_DEATH(ZQScanLine({line(0, 0, 10, 0)}, -1), "m_wucha >= 0");
}

TEST(ZQScanLineTest, RectangleMeasures)
{
    struct Case {
        QVRect a;
        QVRect b;
        float ratio;
        float uncovered;
    };
    // Each rectangle is an origin followed by a size. In the third case the overlap is 5 by 5, so
    // the ratio is 25 / 100 of a's area, and 10 - 5 = 5 of the width stays uncovered. Rectangles
    // that only touch or lie apart give an uncovered width of 0, not the full width, so a 0 there
    // means full cover only when the ratio is above 0.
    const Case cases[] = {
        {{{0, 0}, {10, 20}}, {{0, 0}, {10, 20}}, 1.0f, 0.0f},  // itself
        {{{0, 0}, {10, 10}}, {{10, 0}, {10, 10}}, 0.0f, 0.0f}, // touching along an edge
        {{{0, 0}, {10, 10}}, {{5, 0}, {10, 5}}, 0.25f, 5.0f},  // a quarter of a covered
        {{{0, 0}, {10, 10}}, {{50, 50}, {5, 5}}, 0.0f, 0.0f},  // apart
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(qv_rectOverlapRatio(c.a, c.b), c.ratio);
        EXPECT_FLOAT_EQ(qv_rectUncoveredWidth(c.a, c.b), c.uncovered);
    }
}

} // namespace
