// Groups of text lines: drop capitals, raised and lowered lines, text
// continuity, over-printed runs and the empty-input answers.
#include "LayoutTestSupport.h"

#include "layout/QVDocxRunTextLine.h"

using namespace qv;
using namespace layouttest;

namespace {

// The line comes back autoreleased: callers must not release it, and it lives only as long as the
// surrounding autorelease pool.
QVDocxRunTextLine* lineOf(std::initializer_list<QVObject*> runs)
{
    auto* line = new QVDocxRunTextLine(arrayOf(runs));
    line->autorelease();
    return line;
}

using TextLineTest = LayoutTest;

TEST_F(TextLineTest, DropCapitalBesideMuchSmallerText)
{
    QVDocxRunText* capital = makeRun("T", 10, 25, 130, 36, 0);
    QVDocxRunTextLine* big = lineOf({capital});
    QVDocxRunTextLine* body = lineOf({makeRun("he first", 40, 20, 100, 10, 2), makeRun("words", 70, 15, 100, 10, 4)});
    // Body text at 10 points is about 0.28 of the capital's 36, well under the 0.6 limit. The
    // returned array belongs to the caller, hence the release below; with no capital found the
    // answer is null, not an empty array.
    QVArray* caps = QVDocxRunTextLine::dropCapRuns(arrayOf({big, body}));
    ASSERT_NE(caps, nullptr);
    ASSERT_EQ(caps->count(), 1);
    EXPECT_EQ(caps->objectAtIndex(0), capital);
    caps->release();

    // 24-point text is more than 0.6 of 36: no drop capital.
    QVDocxRunTextLine* large =
        lineOf({makeRun("he first", 40, 20, 100, 24, 2), makeRun("words", 70, 15, 100, 24, 4)});
    EXPECT_EQ(QVDocxRunTextLine::dropCapRuns(arrayOf({big, large})), nullptr);
}

TEST_F(TextLineTest, RaisedSmallLineBecomesSuperscript)
{
    QVDocxRunText* base = makeRun("x", 10, 8, 100, 12, 0);
    QVDocxRunText* power = makeRun("2", 18.5f, 5, 96, 8, 2);
    QVDocxRunTextLine* large = lineOf({base});
    QVDocxRunTextLine* small = lineOf({power});
    QVArray* lines = arrayOf({large, small});
    EXPECT_TRUE(QVDocxRunTextLine::hasSuperscriptSubscript(lines));
    // Works in place on the runs. The 8-point run is above 12 / 1.9, about 6.3, so it takes the
    // large line's size outright, and its baseline moves from 96 to the large line's 100.
    QVDocxRunTextLine::applySuperscriptSubscript(lines);
    EXPECT_EQ(power->runProperties.vertAlign, 1);
    EXPECT_FLOAT_EQ(power->runProperties.size, 12.0f);
    EXPECT_FLOAT_EQ(power->baselineY(), 100.0f);

    // A 5-point index below: smaller than the large line / 1.9, so the size
    // is scaled and rounded up; lowered, so subscript.
    QVDocxRunText* index = makeRun("i", 18.5f, 3, 103, 5, 4);
    QVDocxRunTextLine::applySuperscriptSubscript(arrayOf({large, lineOf({index})}));
    EXPECT_EQ(index->runProperties.vertAlign, 2);
    EXPECT_FLOAT_EQ(index->runProperties.size, 5.0f);
}

TEST_F(TextLineTest, ContinuityAndEmptyInputs)
{
    QVDocxRunText* a = makeRun("a", 10, 5, 100, 10, 0);
    QVDocxRunText* b = makeRun("b", 30, 5, 100, 10, 2);
    a->textIndex = 0;
    b->textIndex = 1;
    // Listed in reverse on purpose: the check also sorts the array itself by textIndex, so a comes
    // first afterwards.
    QVArray* pair = arrayOf({b, a});
    EXPECT_TRUE(QVDocxRunTextLine::runsAreContinuous(pair));
    EXPECT_EQ(pair->objectAtIndex(0), a);
    // Only the index changes, so the jump from 0 to 5 alone breaks the continuity, not the runs'
    // positions.
    b->textIndex = 5;
    EXPECT_FALSE(QVDocxRunTextLine::runsAreContinuous(pair));

    auto* empty = new QVArray();
    // An empty array is not continuous, yet counts as all blank.
    EXPECT_FALSE(QVDocxRunTextLine::runsAreContinuous(empty));
    EXPECT_TRUE(QVDocxRunTextLine::allRunsBlank(empty));
    empty->release();

    // Over-printed copies 0.3 apart are duplicates; 2 points apart not.
    QVDocxRunText* word = makeRun("word", 10, 20, 100, 10, 0);
    QVDocxRunText* copy = makeRun("word", 10.3f, 20, 100, 10, 3);
    QVDocxRunText* moved = makeRun("word", 12, 20, 100, 10, 5);
    QVArray* dupes = QVDocxRunTextLine::duplicatesOfFirstRun(arrayOf({word, copy, moved}));
    // The count takes in the first run itself along with its copy.
    EXPECT_EQ(dupes->count(), 2);
    dupes->release();
}

} // namespace
