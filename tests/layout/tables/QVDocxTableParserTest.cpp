// Table detection: ruling lines from path runs, the page border, the areas
// where lines form a grid and the tests an area must pass to be a table.
#include "TableRuleSupport.h"

#include "foundation/QVArray.h"
#include "foundation/QVPath.h"
#include "layout/tables/QVDocxTableArea.h"
#include "layout/tables/QVDocxTableLine.h"
#include "layout/tables/QVDocxTableParser.h"
#include "layout/tables/QVDocxTablePoint.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace qv;
using tabletest::Keeper;
using tabletest::Style;

namespace {

// Drives one detection: add() filters runs into the parser, detect() sets the page size and finds
// the areas, and the accessors read the result. Call detect() before area() or rowLengths(), since
// `areas` is null until then.
struct Detection {
    Keeper keeper;
    // Initialised through `keeper`, which must therefore stay declared above it.
    QVDocxTableParser* parser = keeper.keep(new QVDocxTableParser());
    QVArray* areas = nullptr;

    void add(QVDocxRunPath* run)
    {
        keeper.keep(run);
        // The check can only confirm or withdraw the flag, so it is set first. A run that fails is
        // left out of the parser without any notice, though the keeper still holds it.
        run->isRulingLineCandidate = true;
        run->checkRulingLineCandidate();
        if (run->isRulingLineCandidate)
            parser->candidateRuns->addObject(run);
    }
    QVArray* detect(float width = 612, float height = 792)
    {
        // The page size has to be in place before detection, which judges page borders by it.
        parser->pageWidth = width;
        parser->pageHeight = height;
        areas = keeper.keep(parser->detectTableAreas(nullptr));
        return areas;
    }
    QVDocxTableArea* area(int32_t k) const { return static_cast<QVDocxTableArea*>(areas->objectAtIndex(k)); }
    // The number of crossing points in each row of an area. A regular grid has equal numbers, one
    // for each upright rule.
    std::vector<int32_t> rowLengths(int32_t k) const
    {
        std::vector<int32_t> lengths;
        for (int32_t r = 0; r < qv_countOf(area(k)->crossingRows); ++r)
            lengths.push_back(static_cast<QVArray*>(area(k)->crossingRows->objectAtIndex(r))->count());
        return lengths;
    }
};

// Horizontal rules at ys from x0 to x1 and vertical rules at xs from y0 to
// y1, one run each.
void addGrid(Detection& d, std::vector<float> xs, std::vector<float> ys)
{
    // The first and last values set the ends of the rules, so both lists must be non-empty and in
    // ascending order.
    for (float y : ys)
        d.add(tabletest::segmentRun(xs.front(), y, xs.back(), y));
    for (float x : xs)
        d.add(tabletest::segmentRun(x, ys.front(), x, ys.back()));
}

} // namespace

TEST(TableParserTest, AThreeByThreeGridIsATable)
{
    Detection d;
    // Three rules each way, so nine crossings in three rows of three, enclosing two by two cells.
    addGrid(d, {100, 200, 300}, {100, 150, 200});
    QVArray* areas = d.detect();
    ASSERT_EQ(areas->count(), 1);
    EXPECT_TRUE(d.area(0)->isTableArea(nullptr));
    EXPECT_EQ(d.rowLengths(0), (std::vector<int32_t>{3, 3, 3}));
    EXPECT_EQ(d.parser->pageBorderKind, kQVDocxPageBorderNone);
}

TEST(TableParserTest, RowsOfUnequalLengthAreNoTable)
{
    // Rules a few points off the grid: the crossings fall into rows of 4, 4,
    // 4 and 5 points.
    Detection d;
    // Ends miss the rules they should meet by up to 5 points: those at y 152 and 204 stop at x
    // 200, short of the upright rule at 205, and the one at y 253 lies 3 below the upright rules'
    // ends at 250.
    for (const std::array<float, 4>& s : std::vector<std::array<float, 4>>{{103, 200, 103, 250},
                                                                         {205, 100, 205, 250},
                                                                         {100, 152, 200, 152},
                                                                         {150, 253, 250, 253},
                                                                         {100, 204, 200, 204},
                                                                         {100, 100, 250, 100}})
        d.add(tabletest::segmentRun(s[0], s[1], s[2], s[3]));
    QVArray* areas = d.detect();
    // The lines still form an area. Finding an area and accepting it as a table are separate
    // steps, and only the second turns this one down.
    ASSERT_EQ(areas->count(), 1);
    EXPECT_FALSE(d.area(0)->isTableArea(nullptr));
    EXPECT_EQ(d.rowLengths(0), (std::vector<int32_t>{4, 4, 4, 5}));
}

TEST(TableParserTest, TwoLinesNeverMakeAnAreaAndStayDrawings)
{
    Detection d;
    // The two rules share the corner (100, 100), so they do touch; a single crossing is still too
    // little for an area.
    d.add(tabletest::segmentRun(100, 100, 300, 100));
    d.add(tabletest::segmentRun(100, 100, 100, 300));
    EXPECT_EQ(d.detect()->count(), 0);
    // Works on the outcome of detect(), so it has to come after it. Clearing the flag is what
    // turns a run back into a drawing.
    d.parser->releaseUnusedLineRuns();
    for (int32_t k = 0; k < d.parser->candidateRuns->count(); ++k)
        EXPECT_FALSE(static_cast<QVDocxRunPath*>(d.parser->candidateRuns->objectAtIndex(k))->isRulingLineCandidate);
}

TEST(TableParserTest, AFrameAroundHalfThePageIsAPageBorder)
{
    Detection d;
    Style red;
    red.red = 1.0f;
    red.lineWidth = 2.0f;
    // 50 points from the top, 60 from the left, 70 from the bottom and 40
    // from the right edge of the 612 x 792 page.
    QVDocxRunPath* frame = tabletest::rectRun(60, 50, 512, 672, red);
    d.add(frame);
    d.add(tabletest::segmentRun(150, 300, 400, 300));
    d.add(tabletest::segmentRun(150, 400, 400, 400));
    d.detect();
    ASSERT_EQ(d.parser->pageBorderKind, kQVDocxPageBorderSingle);
    // Indexed by the side constants, so the values stand in the order top, left, bottom, right.
    // The bottom, for example, is 792 - (50 + 672) = 70.
    const float fromEdge[] = {50, 60, 70, 40};
    for (int32_t side : {QVDocxBorders::Top, QVDocxBorders::Left, QVDocxBorders::Bottom, QVDocxBorders::Right}) {
        const QVDocxBorder& b = d.parser->pageBorders.borders[side];
        // The same style number that a plain solid stroke gets from the line queries. Width and
        // colour are those of the frame's stroke, with red 1.0 scaled to 255.
        EXPECT_EQ(b.style, 2);
        EXPECT_FLOAT_EQ(b.width, 2.0f);
        EXPECT_EQ(b.color.red, 255);
        EXPECT_EQ(b.color.green, 0);
        EXPECT_FLOAT_EQ(b.space, fromEdge[side]) << side;
    }
    d.parser->releaseUnusedLineRuns();
    EXPECT_FALSE(frame->isRulingLineCandidate); // the frame stays drawn
}

TEST(TableParserTest, AFrameAroundThePageGoesWithATableAndStaysWithout)
{
    for (bool withTable : {true, false}) {
        Detection d;
        // Only 3 points from each page edge: 612 - (3 + 606) = 3 and 792 - (3 + 786) = 3. Unlike
        // the frame further in, it is not reported as a page border.
        QVDocxRunPath* frame = tabletest::rectRun(3, 3, 606, 786);
        d.add(frame);
        d.add(tabletest::segmentRun(150, 300, 400, 300));
        d.add(tabletest::segmentRun(150, 500, 400, 500));
        if (withTable)
            addGrid(d, {100, 200, 300}, {600, 650, 700});
        QVArray* areas = d.detect();
        EXPECT_EQ(d.parser->pageBorderKind, kQVDocxPageBorderNone);
        int32_t tables = 0;
        // Areas that are no table give back their lines first, and then the parser releases the
        // runs that are left unused.
        for (int32_t k = 0; k < areas->count(); ++k) {
            if (d.area(k)->isTableArea(nullptr)) {
                ++tables;
                // The grid is 200 wide and the frame 606, so this makes sure that the table found
                // is the grid and not the frame.
                EXPECT_LT(d.area(k)->frame.size.width, 300.0f);
            } else {
                d.area(k)->releaseLines();
            }
        }
        EXPECT_EQ(tables, withTable ? 1 : 0);
        d.parser->releaseUnusedLineRuns();
        // Never released: it leaves the drawings with a table's rules, and
        // without a table the page analysis keeps every run.
        EXPECT_TRUE(frame->isRulingLineCandidate);
    }
}

TEST(TableParserTest, LinesComeFromStraightSegmentsOnly)
{
    Keeper keeper;
    QVDocxRunPath* box = keeper.keep(tabletest::rectRun(10, 10, 100, 50));
    QVArray* lines = keeper.keep(QVDocxTableParser::tableLinesFromPath(box->path));
    EXPECT_EQ(lines->count(), 4);

    auto* curve = keeper.keep(new QVPath());
    curve->moveTo(10, 10);
    curve->curveTo(20, 0, 40, 0, 50, 10);
    // A path of curves alone gives an empty array, not a null pointer, and the caller has to
    // release it all the same.
    QVArray* none = keeper.keep(QVDocxTableParser::tableLinesFromPath(curve));
    EXPECT_EQ(none->count(), 0);

    // Zero-length, tiny and non-finite segments give no line either.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Each lineTo starts where the last one ended, so one bad point spoils two segments: the line
    // to (50, 10) is long enough but starts at the NaN point and is dropped too. The step to 10.5
    // is the tiny one, half a point long.
    auto* broken = keeper.keep(new QVPath());
    broken->moveTo(10, 10);
    broken->lineTo(10, 10);
    broken->lineTo(10.5f, 10);
    broken->lineTo(nan, 10);
    broken->lineTo(50, 10);
    broken->lineTo(inf, 10);
    QVArray* few = keeper.keep(QVDocxTableParser::tableLinesFromPath(broken));
    EXPECT_EQ(few->count(), 0);
}

TEST(TableParserTest, NestedFilledBoxesAreNoTable)
{
    Detection d;
    Style filled;
    filled.stroked = false;
    filled.filled = true;
    d.add(tabletest::rectRun(100, 100, 200, 100, filled));
    // Lies 10 points inside the first box on each side, like a filled box with a border painted as
    // a larger box behind it.
    d.add(tabletest::rectRun(110, 110, 180, 80, filled));
    QVArray* areas = d.detect();
    // Whether the boxes form an area at all is left open; what counts is that none passes as a
    // table.
    for (int32_t k = 0; k < areas->count(); ++k)
        EXPECT_FALSE(d.area(k)->isTableArea(nullptr));
}

TEST(TableParserTest, ALoneBoxIsNoCandidate)
{
    Keeper keeper;
    QVDocxRunPath* box = keeper.keep(tabletest::rectRun(100, 100, 200, 100));
    QVDocxRunPath* apart = keeper.keep(tabletest::segmentRun(100, 400, 300, 400));
    QVDocxRunPath* crossing = keeper.keep(tabletest::segmentRun(150, 50, 150, 250));
    // The rule at y 400 is 200 points below the box, so the box stands alone. The rule itself is
    // not counted, as it is no box.
    QVArray* alone = keeper.keep(QVDocxRunPath::isolatedBoxes(tabletest::arrayOf(keeper, {box, apart})));
    EXPECT_EQ(alone->count(), 1);
    // The upright rule at x 150 runs from y 50 to 250, right through the box, which is then no
    // longer isolated.
    QVArray* crossed = keeper.keep(QVDocxRunPath::isolatedBoxes(tabletest::arrayOf(keeper, {box, crossing})));
    EXPECT_EQ(crossed->count(), 0);
}

TEST(TableParserTest, ThousandsOfOverlappingStrokesAreNoTable)
{
    // Below the line limit they merge into two rules; above it the page is
    // given up at once.
    for (int strokes : {1000, 3000}) {
        Detection d;
        for (int k = 0; k < strokes; ++k) {
            // The offsets spread the strokes over only 0.6 points in y and 0.4 in x. Each pass
            // adds two runs, so the page holds 2000 or 6000 of them.
            d.add(tabletest::segmentRun(100, 100 + (k % 7) * 0.1f, 400, 100 + (k % 7) * 0.1f));
            d.add(tabletest::segmentRun(100 + (k % 5) * 0.1f, 100, 100 + (k % 5) * 0.1f, 400));
        }
        // Both ways end without an area: two merged rules are too few for one, and a page given up
        // yields an empty array, so callers need no null check.
        EXPECT_EQ(d.detect()->count(), 0) << strokes;
        d.parser->releaseUnusedLineRuns();
        EXPECT_FALSE(static_cast<QVDocxRunPath*>(d.parser->candidateRuns->objectAtIndex(0))->isRulingLineCandidate);
    }
}
