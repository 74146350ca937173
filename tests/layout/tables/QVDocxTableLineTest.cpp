// Ruling lines: merging the parallel strokes of one rule, the outer page
// frame, the table model's line queries and the border style an edge's
// strokes give.
#include "TableRuleSupport.h"

#include "foundation/QVArray.h"
#include "layout/tables/QVDocxTableLine.h"
#include "layout/tables/QVDocxTableParser.h"
#include "layout/tables/QVDocxTablePoint.h"

#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <string>
#include <vector>

using namespace qv;
using tabletest::Keeper;
using tabletest::Style;

namespace {

// The lines of the runs, each with its run, as table detection makes them.
QVArray* linesOf(Keeper& keeper, std::initializer_list<QVDocxRunPath*> runs)
{
    // tableLinesFromPath hands its caller an array to release. The lines are copied into `all`
    // first and only then is `lines` released, so swapping those two steps would read a released
    // array.
    auto* all = keeper.keep(new QVArray());
    for (QVDocxRunPath* run : runs) {
        keeper.keep(run);
        QVArray* lines = QVDocxTableParser::tableLinesFromPath(run->path);
        for (int32_t k = 0; k < lines->count(); ++k) {
            auto* line = static_cast<QVDocxTableLine*>(lines->objectAtIndex(k));
            line->setSourceRun(run);
            line->updateGeometry();
        }
        all->addObjectsFromArray(lines);
        lines->release();
    }
    return all;
}

// The cast is unchecked and the index must be in range, which is why the tests assert an array's
// count before reading lines from it.
QVDocxTableLine* lineAt(const QVArray* lines, int32_t k)
{
    return static_cast<QVDocxTableLine*>(lines->objectAtIndex(k));
}

// The background the border queries compare a stroke with: a white stroke on it counts as no
// visible border.
constexpr int32_t kWhite[4] = {255, 255, 255, 255};
// Runs along y 10 from x 0 to 100, the place where the strokes of the border tests are drawn.
constexpr QVDocxEdge kEdge{0, 10, 100, 10};

} // namespace

TEST(TableLineTest, ThinFilledBarMergesItsLongEdgesAtItsTop)
{
    Keeper keeper;
    Style filled;
    filled.stroked = false;
    filled.filled = true;
    // A filled path yields lines from its outline just as a stroked one does, so a bar 100 by 2
    // gives four: two long edges and two short sides.
    QVArray* lines = linesOf(keeper, {tabletest::rectRun(20, 40, 100, 2, filled)});
    ASSERT_EQ(lines->count(), 4);
    // The long edges at y 40 and 42 lie within the tolerance of 12 and become one rule. The short
    // sides at x 20 and 120 are 100 apart and stay separate, so four lines become three.
    QVArray* merged = keeper.keep(QVDocxTableLine::mergeLines(lines, 12.0f));
    ASSERT_EQ(merged->count(), 3);
    const QVDocxTableLine* rule = lineAt(merged, 0);
    EXPECT_TRUE(rule->horizontal);
    EXPECT_EQ(qv_countOf(rule->childLines), 2);
    // The merged rule takes the position of the upper edge, not the middle of the bar at 41.
    EXPECT_FLOAT_EQ(rule->y1, 40.0f);
    EXPECT_FLOAT_EQ(rule->length, 100.0f);
    for (int32_t k = 1; k < 3; ++k) {
        EXPECT_FALSE(lineAt(merged, k)->horizontal);
        EXPECT_EQ(qv_countOf(lineAt(merged, k)->childLines), 0);
    }
}

TEST(TableLineTest, ParallelStrokesMergeIntoBandsNoWiderThanTheTolerance)
{
    struct Case {
        const char* name;
        // Each segment is x1, y1, x2, y2 and becomes a run of its own.
        std::vector<std::array<float, 4>> segments;
        std::vector<int32_t> childCounts; // of the merged lines, in order
    };
    // A band is measured from its first rule: those at 0, 6 and 12 fill the tolerance of 12, and
    // the one at 18 starts a new band. Lying within the tolerance is not enough by itself, since
    // two rules 10 apart stay separate. A gap along the line does not matter: the collinear pieces
    // join across 50 points.
    const Case cases[] = {
        {"collinear pieces 50 apart", {{0, 50, 100, 50}, {150, 50, 250, 50}}, {2}},
        {"four rules 6 apart", {{0, 0, 100, 0}, {0, 6, 100, 6}, {0, 12, 100, 12}, {0, 18, 100, 18}}, {3, 0}},
        {"two rules 10 apart", {{0, 0, 100, 0}, {0, 10, 100, 10}}, {0, 0}},
    };
    for (const Case& c : cases) {
        Keeper keeper;
        auto* lines = keeper.keep(new QVArray());
        for (const auto& s : c.segments)
            lines->addObjectsFromArray(linesOf(keeper, {tabletest::segmentRun(s[0], s[1], s[2], s[3])}));
        QVArray* merged = keeper.keep(QVDocxTableLine::mergeLines(lines, 12.0f));
        ASSERT_EQ(merged->count(), static_cast<int32_t>(c.childCounts.size())) << c.name;
        // A line merged from n strokes holds n children, while one that merged with nothing holds
        // 0, not 1.
        for (size_t k = 0; k < c.childCounts.size(); ++k)
            EXPECT_EQ(qv_countOf(lineAt(merged, static_cast<int32_t>(k))->childLines), c.childCounts[k]) << c.name;
    }
    // The merged collinear pieces span both.
    Keeper keeper;
    QVArray* pieces = linesOf(keeper, {tabletest::segmentRun(0, 50, 100, 50), tabletest::segmentRun(150, 50, 250, 50)});
    QVArray* merged = keeper.keep(QVDocxTableLine::mergeLines(pieces, 12.0f));
    // The merged line reaches from the smallest to the largest x, bridging the gap from 100 to
    // 150, and keeps the runs of both pieces.
    EXPECT_FLOAT_EQ(lineAt(merged, 0)->x1, 0.0f);
    EXPECT_FLOAT_EQ(lineAt(merged, 0)->x2, 250.0f);
    EXPECT_EQ(qv_countOf(lineAt(merged, 0)->runs), 2);
}

// Lines within 6.2 points of each other on both axes (3.1 around each) are
// one grid, also through a chain of lines; a line as wide as the world
// meets the lines along it; a line of no finite place meets nothing; a line
// the pool holds twice stays with its first place's group.
TEST(TableLineTest, TouchingLinesGroupThroughChainsInPoolOrder)
{
    Keeper keeper;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // These lines are built without a run, so updateGeometry is called here by hand, as linesOf
    // does for lines taken from a path.
    auto line = [&](float x1, float y1, float x2, float y2) {
        auto* made = keeper.keep(new QVDocxTableLine(x1, y1, x2, y2));
        made->updateGeometry();
        return made;
    };
    QVDocxTableLine* top = line(0, 0, 100, 0);
    QVDocxTableLine* lines[] = {
        top,
        line(500, 0, 600, 0),         // 1: far right of the top line
        line(106, 0, 106, 100),       // 2: 6 points right of the top line's end
        line(0, 300, 100, 300),       // 3
        line(106, 104, 200, 104),     // 4: 4 points below line 2
        line(nan, 0, 10, 0),          // 5
        top,                          // 6: the top line again
        line(-1e30f, 300, 1e30f, 300), // 7: along line 3
        line(500, 6.3f, 600, 6.3f),   // 8: 6.3 points below line 1
        line(606, 0, 700, 0),         // 9: 6 points right of line 1
    };
    auto* pool = keeper.keep(new QVArray());
    for (QVDocxTableLine* each : lines)
        pool->addObject(each);
    // Numbers are places in `lines`. Groups are ordered by their first member and members by their
    // place in the pool. The top line is listed as both 0 and 6, because a repeated line is kept
    // twice, not dropped.
    const std::vector<std::vector<int>> expected = {{0, 2, 4, 6}, {1, 9}, {3, 7}, {5}, {8}};

    QVArray* groups = keeper.keep(QVDocxTableLine::touchingGroups(pool, nullptr));
    ASSERT_EQ(groups->count(), static_cast<int32_t>(expected.size()));
    for (size_t g = 0; g < expected.size(); ++g) {
        const auto* group = static_cast<const QVArray*>(groups->objectAtIndex(static_cast<int32_t>(g)));
        ASSERT_EQ(group->count(), static_cast<int32_t>(expected[g].size())) << "group " << g;
        // Compares pointers: a group must hold the pool's own line objects, not equal copies.
        for (size_t k = 0; k < expected[g].size(); ++k)
            EXPECT_EQ(group->objectAtIndex(static_cast<int32_t>(k)), lines[expected[g][k]])
                << "group " << g << " place " << k;
    }
}

TEST(TableLineTest, PageFrameIsASingleOuterBoxNotADoubleRuledOne)
{
    Keeper keeper;
    // The rule inside the box touches none of its sides and must not end up among the four frame
    // lines.
    QVArray* single = linesOf(keeper, {tabletest::rectRun(30, 30, 500, 700), tabletest::segmentRun(100, 200, 400, 200)});
    QVArray* frame = keeper.keep(QVDocxTableLine::findPageFrame(single));
    ASSERT_TRUE(frame);
    ASSERT_EQ(frame->count(), 4);
    // The frame's lines come in a fixed order, with the top at place 0 and the bottom at place 3.
    // The bottom lies at 30 + 700 = 730.
    EXPECT_FLOAT_EQ(lineAt(frame, 0)->y1, 30.0f);                               // top
    EXPECT_FLOAT_EQ(std::min(lineAt(frame, 3)->y1, lineAt(frame, 3)->y2), 730.0f); // bottom

    Keeper keeper2;
    // The second box lies 3 points inside the first on each side: 33 + 494 = 527 against 530, and
    // 33 + 694 = 727 against 730. The answer is then a null pointer, not an empty array.
    QVArray* twice = linesOf(keeper2, {tabletest::rectRun(30, 30, 500, 700), tabletest::rectRun(33, 33, 494, 694)});
    EXPECT_EQ(QVDocxTableLine::findPageFrame(twice), nullptr);
}

TEST(TableLineTest, DedupeKeepsTheThickestStrokeAtOnePosition)
{
    Keeper keeper;
    Style thick;
    thick.lineWidth = 3.0f;
    // The thick stroke is the shorter one, from 20 to 80 within 0 to 100, so this shows that width
    // decides before length or place in the array.
    QVArray* lines = linesOf(keeper, {tabletest::segmentRun(0, 10, 100, 10), tabletest::segmentRun(20, 10, 80, 10, thick)});
    QVArray* kept = keeper.keep(QVDocxTableLine::dedupeParallelLines(lines));
    ASSERT_EQ(kept->count(), 1);
    EXPECT_FLOAT_EQ(lineAt(kept, 0)->lineWidth(), 3.0f);

    // With equal widths the line that comes first in the array is kept, as the same object.
    QVArray* equal = linesOf(keeper, {tabletest::segmentRun(0, 10, 100, 10), tabletest::segmentRun(20, 10, 80, 10)});
    QVArray* first = keeper.keep(QVDocxTableLine::dedupeParallelLines(equal));
    ASSERT_EQ(first->count(), 1);
    EXPECT_EQ(first->objectAtIndex(0), equal->objectAtIndex(0));
}

TEST(TableLineTest, LinesAlongASegmentAreCloseParallelOnesLeastOverlapFirst)
{
    Keeper keeper;
    QVArray* lines = linesOf(keeper, {
                                         tabletest::segmentRun(0, 10, 100, 10),  // overlap 100
                                         tabletest::segmentRun(50, 12, 200, 12), // overlap 50
                                         tabletest::segmentRun(50, 0, 50, 100),  // across
                                         tabletest::segmentRun(0, 30, 100, 30),  // 20 away
                                     });
    // The segment runs from (0, 10) to (100, 10); the first argument of a point is not a
    // coordinate.
    auto* p = keeper.keep(new QVDocxTablePoint(0, 0, 10));
    auto* q = keeper.keep(new QVDocxTablePoint(0, 100, 10));
    QVArray* along = keeper.keep(QVDocxTableLine::linesAlongSegment(lines, p, 0.0f, q));
    // The line at y 12 is 2 points off and shares x 50 to 100 with the segment, an overlap of 50,
    // so it comes before the one sharing all 100. The upright line and the one 20 points away are
    // left out.
    ASSERT_EQ(along->count(), 2);
    EXPECT_EQ(along->objectAtIndex(0), lines->objectAtIndex(1));
    EXPECT_EQ(along->objectAtIndex(1), lines->objectAtIndex(0));
}

TEST(TableLineTest, BorderStyleOfTheStrokesAlongAnEdge)
{
    // Each stroke spans the whole length of kEdge, so a case varies only distance, width, colour,
    // dashes and paint order.
    auto stroke = [](float y, float width, float grey = 0.0f, std::vector<double> dashes = {}, int32_t order = 0) {
        Style s;
        s.lineWidth = width;
        s.red = s.green = s.blue = grey;
        s.dashes = std::move(dashes);
        s.order = order;
        return tabletest::segmentRun(0, y, 100, y, s);
    };
    // A bar is filled and not stroked, so its colour has to come from the fill and its rule from
    // the outline.
    auto bar = [](float grey) {
        Style s;
        s.stroked = false;
        s.filled = true;
        s.red = s.green = s.blue = grey;
        return tabletest::rectRun(0, 10, 100, 1, s);
    };
    struct Case {
        const char* name;
        std::vector<QVDocxRunPath*> runs; // one line each
        int32_t style;
        float gap; // expected gap out; -1: untouched
    };
    // The gap is the clear space between strokes, not the distance of their middles. In the thick
    // and thin case the first stroke ends at 10 + 1.5 = 11.5 and the second begins at 16 - 0.5 =
    // 15.5, which gives 4. The double and triple styles leave the gap alone.
    const Case cases[] = {
        {"black stroke", {stroke(10, 1)}, 2, -1},
        {"white stroke", {stroke(10, 1, 1.0f)}, 1, -1},
        {"dashed", {stroke(10, 1, 0, {3, 3})}, 4, -1},
        {"dotted", {stroke(10, 1, 0, {1, 2, 1})}, 8, -1},
        {"double", {stroke(10, 1), stroke(13, 1)}, 15, -1},
        {"thick thin large gap", {stroke(10, 3), stroke(16, 1)}, 17, 4},
        {"triple", {stroke(10, 1), stroke(13, 1), stroke(16, 1)}, 23, -1},
        {"thin thick thin small gap", {stroke(10, 1), stroke(12.5f, 3), stroke(15, 1)}, 26, -1},
        {"black bar", {bar(0)}, 2, -1},
        {"white bar", {bar(1.0f)}, 1, -1},
    };
    for (const Case& c : cases) {
        // The cases hold plain run pointers, and linesOf hands them to this Keeper, so a case's
        // runs belong to its own iteration.
        Keeper keeper;
        auto* lines = keeper.keep(new QVArray());
        for (QVDocxRunPath* run : c.runs) {
            QVArray* runLines = linesOf(keeper, {run});
            // A stroke has just one line, but a bar has four, of which only the first is passed
            // on. The style must therefore follow from that line's run.
            lines->addObject(runLines->objectAtIndex(0));
        }
        // Preset to -1, a value no real gap has, so that a query which leaves it untouched can be
        // told apart.
        float gap = -1.0f;
        EXPECT_EQ(QVDocxTableLine::borderStyleOfLines(lines, &gap, kEdge, kWhite), c.style) << c.name;
        EXPECT_FLOAT_EQ(gap, c.gap) << c.name;
    }
}

TEST(TableLineTest, AStrokeDrawnOverAnotherGivesTheLaterStyle)
{
    for (bool solidLater : {true, false}) {
        Keeper keeper;
        Style dashed;
        dashed.dashes = {3, 3};
        // The later stroke is also the wider one, 3 against 1, so it covers the earlier one
        // completely.
        dashed.order = solidLater ? 1 : 2;
        dashed.lineWidth = solidLater ? 1 : 3;
        Style solid;
        solid.order = solidLater ? 2 : 1;
        solid.lineWidth = solidLater ? 3 : 1;
        // The dashed run stands first in the array both times, so the differing results come from
        // the paint order and width, not from the place in the array.
        QVArray* runs = tabletest::arrayOf(keeper, {keeper.keep(tabletest::segmentRun(0, 10, 100, 10, dashed)),
                                                    keeper.keep(tabletest::segmentRun(0, 10, 100, 10, solid))});
        float gap = -1;
        EXPECT_EQ(QVDocxRunPath::borderStyleOfGroup(runs, &gap, kEdge, kWhite), solidLater ? 2 : 4);
    }
}

TEST(TableLineTest, ALineOfInvisibleRunsHasNoBorder)
{
    Keeper keeper;
    Style white;
    white.red = white.green = white.blue = 1.0f;
    QVArray* lines = linesOf(keeper, {tabletest::segmentRun(0, 10, 100, 10, white)});
    // Gives the line a second white run one point lower, so that the answer has to hold for
    // several runs on one line, not just for its source run.
    lineAt(lines, 0)->addRuns(tabletest::arrayOf(keeper, {keeper.keep(tabletest::segmentRun(0, 11, 100, 11, white))}));
    EXPECT_EQ(lineAt(lines, 0)->borderStyle(kEdge, kWhite), 1);
}
