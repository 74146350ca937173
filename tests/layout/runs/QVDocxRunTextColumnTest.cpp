// Text columns: gutters through every line, sub-columns between them, the
// refinements that drop false gutters, stacking and the gap above the last
// line.
#include "../LayoutTestSupport.h"

#include "foundation/QVRectClass.h"
#include "layout/runs/QVDocxRunTextColumn.h"
#include "layout/runs/QVDocxRunTextLine.h"

using namespace qv;
using namespace layouttest;

namespace {

QVDocxRunTextLine* lineOf(std::initializer_list<QVObject*> runs)
{
    auto* line = new QVDocxRunTextLine(arrayOf(runs));
    line->autorelease();
    return line;
}

QVDocxRunTextColumn* columnOf(QVArray* lines, bool detect = true)
{
    auto* column = new QVDocxRunTextColumn();
    column->detectGutters = detect;
    column->setLines(lines);
    column->autorelease();
    return column;
}

// Two blocks side by side: left text from x 10 to 100, right text from 120
// to 210, `rows` lines 12 points apart from baseline `top`; orders run down
// the left block, then down the right one.
QVArray* twoBlockLines(int rows, float top = 100.0f, int32_t firstOrder = 0)
{
    auto* lines = new QVArray();
    for (int r = 0; r < rows; ++r) {
        const float baseline = top + 12.0f * static_cast<float>(r);
        lines->addObject(lineOf({makeRun("left words", 10, 90, baseline, 10, firstOrder + r),
                                 makeRun("right words", 120, 90, baseline, 10, firstOrder + rows + r)}));
    }
    lines->autorelease();
    return lines;
}

QVArray* singleBlockLines(int rows, float left, float width, float top, int32_t firstOrder = 0, float size = 10.0f)
{
    auto* lines = new QVArray();
    for (int r = 0; r < rows; ++r)
        lines->addObject(
            lineOf({makeRun("text", left, width, top + 1.2f * size * static_cast<float>(r), size, firstOrder + r)}));
    lines->autorelease();
    return lines;
}

int32_t groupCount(const QVDocxRunTextColumn* column, int32_t index)
{
    return static_cast<QVArray*>(column->subColumns->objectAtIndex(index))->count();
}

using TextColumnTest = LayoutTest;

TEST_F(TextColumnTest, SideBySideBlocksGiveThreeGuttersAndTwoSubColumns)
{
    QVDocxRunTextColumn* column = columnOf(twoBlockLines(3));
    ASSERT_EQ(column->gutters->count(), 3);
    auto* middle = static_cast<QVRectClass*>(column->gutters->objectAtIndex(1));
    EXPECT_FLOAT_EQ(middle->x, 100.0f);
    EXPECT_FLOAT_EQ(middle->width, 20.0f);
    EXPECT_FLOAT_EQ(middle->y, column->frame.origin.y);
    EXPECT_FLOAT_EQ(middle->height, column->frame.size.height);
    EXPECT_EQ(column->firstOrder, 0);
    EXPECT_EQ(column->endOrder, 6); // one past the last run

    column->buildSubColumns();
    ASSERT_EQ(column->subColumns->count(), 2);
    EXPECT_EQ(groupCount(column, 0), 3);
    EXPECT_EQ(groupCount(column, 1), 3);
    auto* leftPart = static_cast<QVDocxRunTextLine*>(
        static_cast<QVArray*>(column->subColumns->objectAtIndex(0))->objectAtIndex(0));
    EXPECT_EQ(leftPart->runs->count(), 1);
    EXPECT_FLOAT_EQ(leftPart->frame.size.width, 90.0f);

    // Without gutter detection: no gutters, the lines are one sub-column.
    QVDocxRunTextColumn* plain = columnOf(twoBlockLines(3), false);
    EXPECT_EQ(plain->gutters->count(), 0);
    plain->buildSubColumns();
    ASSERT_EQ(plain->subColumns->count(), 1);
    EXPECT_EQ(plain->subColumns->objectAtIndex(0), plain->lines);
}

TEST_F(TextColumnTest, TextAcrossTheGapKeepsOnlyMarginGutters)
{
    QVArray* lines = twoBlockLines(3);
    QVDocxRunTextColumn* full = columnOf(singleBlockLines(3, 10, 200, 100));
    EXPECT_EQ(full->gutters->count(), 2);
    full->buildSubColumns();
    EXPECT_EQ(full->subColumns->count(), 1);

    // One line that crosses the middle strip closes the gap.
    auto* crossing = new QVArray(lines);
    crossing->addObject(lineOf({makeRun("a heading across", 10, 200, 136, 10, 20)}));
    QVDocxRunTextColumn* column = columnOf(crossing);
    crossing->release();
    EXPECT_EQ(column->gutters->count(), 2);
}

TEST_F(TextColumnTest, RefiningDropsFalseGutters)
{
    // Two blocks one above the other, offset sideways: they never share a
    // row, so the gutter between them goes.
    auto* stacked = new QVArray();
    stacked->addObject(lineOf({makeRun("upper", 10, 90, 100, 10, 0)}));
    stacked->addObject(lineOf({makeRun("lower", 120, 90, 112, 10, 1)}));
    QVDocxRunTextColumn* offset = columnOf(stacked);
    stacked->release();
    ASSERT_EQ(offset->gutters->count(), 3);
    offset->buildSubColumns();
    offset->refineGutters();
    EXPECT_EQ(offset->gutters->count(), 2);
    EXPECT_EQ(offset->subColumns->count(), 0); // dropped, to be built again
    offset->buildSubColumns();
    ASSERT_EQ(offset->subColumns->count(), 1);
    EXPECT_EQ(groupCount(offset, 0), 2);

    // A narrow inner column of bullets merges with its left neighbour; the
    // real gap on its right stays.
    auto* bullets = new QVArray();
    for (int r = 0; r < 3; ++r) {
        const float baseline = 100.0f + 12.0f * static_cast<float>(r);
        bullets->addObject(lineOf({makeRun("left", 10, 90, baseline, 10, r * 3),
                                   makeRun("*", 120, 6, baseline, 10, r * 3 + 1),
                                   makeRun("item text", 150, 90, baseline, 10, r * 3 + 2)}));
    }
    QVDocxRunTextColumn* listed = columnOf(bullets);
    bullets->release();
    ASSERT_EQ(listed->gutters->count(), 4);
    listed->buildSubColumns();
    ASSERT_EQ(listed->subColumns->count(), 3);
    listed->refineGutters();
    ASSERT_EQ(listed->gutters->count(), 3);
    EXPECT_FLOAT_EQ(static_cast<QVRectClass*>(listed->gutters->objectAtIndex(1))->x, 126.0f);
    EXPECT_FLOAT_EQ(static_cast<QVRectClass*>(listed->gutters->objectAtIndex(0))->x, 0.0f);

    // A one-line block beside a one-line block of the same size is one line
    // of text, not two columns.
    QVDocxRunTextColumn* single = columnOf(twoBlockLines(1));
    single->buildSubColumns();
    single->refineGutters();
    EXPECT_EQ(single->gutters->count(), 0);

    // An indented line above a paragraph's short last line, the lower one's
    // box reaching a tenth of a point into the upper's: the two points
    // between the short line's end and the indent are no column gap.
    auto* indented = new QVArray();
    indented->addObject(lineOf({makeRun("Similarly it could be defined", 160, 300, 100, 10, 0)}));
    indented->addObject(lineOf({makeRun("by:", 145, 13, 109.9f, 10, 1)}));
    QVDocxRunTextColumn* paragraph = columnOf(indented);
    indented->release();
    ASSERT_EQ(paragraph->gutters->count(), 3);
    paragraph->buildSubColumns();
    paragraph->refineGutters();
    EXPECT_EQ(paragraph->gutters->count(), 2);
    paragraph->buildSubColumns();
    ASSERT_EQ(paragraph->subColumns->count(), 1);
    EXPECT_EQ(groupCount(paragraph, 0), 2);
    // Signs alone grazing so (a big delimiter's box hangs off its row) keep
    // that gutter.
    auto* signs = new QVArray();
    signs->addObject(lineOf({makeRun("\u230B", 160, 6, 100, 10, 0)}));
    signs->addObject(lineOf({makeRun(".", 145, 13, 109.9f, 10, 1)}));
    QVDocxRunTextColumn* display = columnOf(signs);
    signs->release();
    display->buildSubColumns();
    display->refineGutters();
    EXPECT_EQ(display->gutters->count(), 3);

    // Real two-column text keeps its gutter.
    QVDocxRunTextColumn* real = columnOf(twoBlockLines(4));
    real->buildSubColumns();
    real->refineGutters();
    EXPECT_EQ(real->gutters->count(), 3);
    EXPECT_EQ(real->subColumns->count(), 2);
}

TEST_F(TextColumnTest, SubColumnsKeepEveryRunAtUnroundPositions)
{
    // Bands built from gutter centres and runs at positions that float
    // cannot hold exactly: every run must land in a sub-column, before and
    // after the regrouping of refinement.
    const float lefts[] = {72.1f, 100.7f, 33.3f, 306.45f, 12.34f};
    for (float left : lefts) {
        auto* lines = new QVArray();
        for (int r = 0; r < 4; ++r) {
            const float baseline = 100.7f + 12.3f * static_cast<float>(r);
            lines->addObject(lineOf({makeRun("left words", left, 90.3f, baseline, 10, r),
                                     makeRun("right words", left + 110.7f, 90.3f, baseline, 10, 4 + r)}));
        }
        QVDocxRunTextColumn* column = columnOf(lines);
        lines->release();
        ASSERT_EQ(column->gutters->count(), 3) << left;
        column->buildSubColumns();
        ASSERT_EQ(column->subColumns->count(), 2) << left;
        EXPECT_EQ(groupCount(column, 0) + groupCount(column, 1), 8) << left;
        column->refineGutters();
        ASSERT_EQ(column->subColumns->count(), 2) << left;
        EXPECT_EQ(groupCount(column, 0) + groupCount(column, 1), 8) << left;
    }
}

TEST_F(TextColumnTest, ARunLaidOverTheTailOfALineCutsNoGutterThroughIt)
{
    // A blank of invisible text painted before the line, over the end of its
    // last run (us-022.pdf): the thin space the two leave goes where the line
    // ends, so no gutter cuts through that run and its words stay in a
    // sub-column.
    auto* lines = new QVArray();
    for (int r = 0; r < 2; ++r) {
        const float baseline = 180.0f + 15.0f * static_cast<float>(r);
        QVDocxRunText* start = makeRun("arrests, 355 indictments and 291 convictions", 117.0f, 204.6f, baseline, 11,
                                       2 + 2 * r);
        start->textIndex = 2 + 2 * r;
        QVDocxRunText* words =
            makeRun(" In FY 2010, ICE HSI opened 1,033 intellectual ", 323.8f, 209.8f, baseline, 11, 3 + 2 * r);
        words->textIndex = 3 + 2 * r;
        QVDocxRunText* blank = makeRun(" ", 531.0f, 2.6f, baseline, 11, r);
        blank->textIndex = r;
        blank->runProperties.hidden = true;
        lines->addObject(lineOf({start, words, blank}));
    }
    QVDocxRunTextColumn* column = columnOf(lines);
    lines->release();
    column->buildSubColumns();
    column->refineGutters();
    column->buildSubColumns();
    int32_t runs = 0;
    for (int32_t g = 0; g < column->subColumns->count(); ++g) {
        auto* group = static_cast<QVArray*>(column->subColumns->objectAtIndex(g));
        for (int32_t l = 0; l < group->count(); ++l)
            runs += static_cast<QVDocxRunTextLine*>(group->objectAtIndex(l))->runs->count();
    }
    EXPECT_EQ(runs, 6);
}

TEST_F(TextColumnTest, SubColumnBandsKeepRunsAtUnroundPositions)
{
    // Gutters and runs where a two-column paper put them: the band between
    // the first two gutter centres starts at 26.5655 and is 273.5134 wide,
    // a width that float does not give back from the band's two edges.
    // Every run inside it must stay in its sub-column.
    auto* lines = new QVArray();
    const float lefts[] = {55.44f, 89.2878571f, 100.022514f};
    const float widths[] = {31.3523445f, 8.24905396f, 22.0040665f};
    for (int r = 0; r < 3; ++r)
        lines->addObject(lineOf({makeRun("left", lefts[r], widths[r], 192.64f + 12.0f * r, 9.9626f, r),
                                 makeRun("right", 320.0f, 200.0f, 192.64f + 12.0f * r, 9.9626f, 3 + r)}));
    QVDocxRunTextColumn* column = columnOf(lines, false);
    lines->release();
    column->frame = QVRect{{0.0f, 178.196533f}, {612.0f, 333.562531f}};
    const QVRect gutters[] = {{{0.0f, 178.196533f}, {55.131f, 333.562531f}},
                              {{290.078897f, 178.196533f}, {18.0f, 333.562531f}},
                              {{560.0f, 178.196533f}, {52.0f, 333.562531f}}};
    for (const QVRect& g : gutters) {
        auto* gutter = new QVRectClass(g.origin.x, g.origin.y, g.size.width, g.size.height);
        column->gutters->addObject(gutter);
        gutter->release();
    }
    column->buildSubColumns();
    ASSERT_EQ(column->subColumns->count(), 2);
    EXPECT_EQ(groupCount(column, 0), 3);
    EXPECT_EQ(groupCount(column, 1), 3);
}

TEST_F(TextColumnTest, RegroupingWithoutSubColumnsKeepsTheLines)
{
    // One line, no gutter detection: refining regroups before anything was
    // grouped, and the line must not vanish from the sub-columns.
    QVDocxRunTextColumn* column = columnOf(singleBlockLines(1, 10, 100, 100), false);
    column->refineGutters();
    EXPECT_EQ(column->gutters->count(), 0);
    column->buildSubColumns();
    ASSERT_EQ(column->subColumns->count(), 1);
    EXPECT_EQ(groupCount(column, 0), 1);
}

TEST_F(TextColumnTest, PaintingOrderAndBlankSubColumns)
{
    QVDocxRunTextColumn* column = columnOf(twoBlockLines(3));
    EXPECT_TRUE(column->subColumnsPaintedInOrder());

    // Rows painted across both blocks: each block skips orders.
    auto* across = new QVArray();
    for (int r = 0; r < 3; ++r) {
        const float baseline = 100.0f + 12.0f * static_cast<float>(r);
        across->addObject(lineOf({makeRun("left", 10, 90, baseline, 10, 2 * r),
                                  makeRun("right", 120, 90, baseline, 10, 2 * r + 1)}));
    }
    QVDocxRunTextColumn* rows = columnOf(across);
    across->release();
    EXPECT_FALSE(rows->subColumnsPaintedInOrder());

    auto* blankRight = new QVArray();
    for (int r = 0; r < 2; ++r) {
        const float baseline = 100.0f + 12.0f * static_cast<float>(r);
        blankRight->addObject(lineOf({makeRun("left", 10, 90, baseline, 10, r), makeRun(" ", 120, 3, baseline, 10, 10 + r)}));
    }
    QVDocxRunTextColumn* withBlank = columnOf(blankRight);
    blankRight->release();
    withBlank->buildSubColumns();
    ASSERT_EQ(withBlank->subColumns->count(), 2);
    withBlank->removeBlankSubColumns();
    ASSERT_EQ(withBlank->subColumns->count(), 1);
}

TEST_F(TextColumnTest, GapAboveLowestLine)
{
    EXPECT_FLOAT_EQ(columnOf(singleBlockLines(1, 10, 100, 100))->gapAboveLowestLine(), 0.0f);
    // Lines 12 apart, 10 tall: 2 points between the last two.
    EXPECT_FLOAT_EQ(columnOf(singleBlockLines(3, 10, 100, 100))->gapAboveLowestLine(), 2.0f);
    // A last line of another size: no gap measured.
    auto* mixed = new QVArray(singleBlockLines(2, 10, 100, 100));
    mixed->addObject(lineOf({makeRun("big", 10, 100, 140, 20, 5)}));
    EXPECT_FLOAT_EQ(columnOf(mixed)->gapAboveLowestLine(), 0.0f);
    mixed->release();
}

TEST_F(TextColumnTest, StackingStopsAtALargeGapOrAChangeOfColumns)
{
    QVDocxRunTextColumn* first = columnOf(singleBlockLines(3, 10, 200, 100, 0));
    // Next block starts 12 below the last line's top: gap 2 < 2 × 10.
    QVDocxRunTextColumn* near = columnOf(singleBlockLines(2, 10, 180, 136, 3));
    // Then one 40 points further down: more than twice the line height.
    QVDocxRunTextColumn* far = columnOf(singleBlockLines(2, 10, 180, 200, 5));
    QVArray* stack = QVDocxRunTextColumn::stackableColumns(arrayOf({first, near, far}));
    ASSERT_EQ(stack->count(), 2);
    EXPECT_EQ(stack->objectAtIndex(0), first);
    EXPECT_EQ(stack->objectAtIndex(1), near);
    stack->release();

    // A two-column block right under a full-width one changes the gutters
    // and is painted after it: not stacked.
    QVDocxRunTextColumn* split = columnOf(twoBlockLines(3, 136, 3));
    stack = QVDocxRunTextColumn::stackableColumns(arrayOf({first, split}));
    EXPECT_EQ(stack->count(), 1);
    stack->release();

    stack = QVDocxRunTextColumn::stackableColumns(arrayOf({}));
    EXPECT_EQ(stack->count(), 0);
    stack->release();
}

TEST_F(TextColumnTest, CopySharesLinesAndGutters)
{
    QVDocxRunTextColumn* column = columnOf(twoBlockLines(2));
    auto* twin = static_cast<QVDocxRunTextColumn*>(column->copy());
    EXPECT_NE(twin->lines, column->lines);
    EXPECT_EQ(twin->lines->objectAtIndex(0), column->lines->objectAtIndex(0));
    EXPECT_EQ(twin->gutters->objectAtIndex(1), column->gutters->objectAtIndex(1));
    EXPECT_STREQ(twin->staticClassName(), "QVDocxRunTextColumn");
    twin->release();
}

} // namespace
