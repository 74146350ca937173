// Groups of text lines: drop capitals, raised and lowered lines, text
// continuity, over-printed runs and the empty-input answers.
#include "../LayoutTestSupport.h"

#include "layout/runs/QVDocxRunPath.h"
#include "layout/runs/QVDocxRunTextLine.h"

#include <cmath>
#include <string>
#include <vector>

using namespace qv;
using namespace layouttest;

namespace {

QVDocxRunTextLine* lineOf(std::initializer_list<QVObject*> runs)
{
    auto* line = new QVDocxRunTextLine(arrayOf(runs));
    line->autorelease();
    return line;
}

float bottom(QVRect r)
{
    return r.origin.y + r.size.height;
}

using TextLineTest = LayoutTest;

TEST_F(TextLineTest, DropCapitalBesideMuchSmallerText)
{
    QVDocxRunText* capital = makeRun("T", 10, 25, 130, 36, 0);
    QVDocxRunTextLine* big = lineOf({capital});
    QVDocxRunTextLine* body = lineOf({makeRun("he first", 40, 20, 100, 10, 2), makeRun("words", 70, 15, 100, 10, 4)});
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

TEST_F(TextLineTest, StackedLinesAreNotGatheredIntoTheirRow)
{
    // "d = (numerator over denominator) * e": the fraction's lines stand over
    // each other inside the line; an exponent stands beside its letter.
    QVDocxRunTextLine* main = lineOf({makeRun("d =", 10, 20, 100, 10, 0), makeRun("*", 100, 4, 100, 10, 5),
                                      makeRun("e", 300, 6, 100, 10, 6)});
    QVDocxRunTextLine* numerator = lineOf({makeRun("(ax", 35, 20, 95, 10, 1), makeRun("+ b)", 58, 30, 95, 10, 2)});
    QVDocxRunTextLine* denominator = lineOf({makeRun("(cx", 36, 20, 105, 10, 3), makeRun("+ d)", 58, 30, 105, 10, 4)});
    QVDocxRunTextLine* power = lineOf({makeRun("2", 307, 4, 96, 7, 7)});
    QVArray* row = QVDocxRunTextLine::gatherRow(arrayOf({main, numerator, denominator, power}), false);
    EXPECT_GE(row->indexOfObject(numerator), 0);
    EXPECT_GE(row->indexOfObject(main), 0);
    EXPECT_GE(row->indexOfObject(power), 0);
    EXPECT_LT(row->indexOfObject(denominator), 0) << "joined, its letters would go between the numerator's";
    row->release();
}

// "f(x) = { 0 if x = 0 / sin(x)/x otherwise" as pdfLaTeX sets delarray's
// cases: the brace glyph's box stands at the first row's height, the formula
// between the rows; each row overlaps the line before it. Each row stays a
// line of its own (joined, the rows' words went between each other:
// "0sin(x)/x otherwiseifx=0").
TEST_F(TextLineTest, RowsBesideABigDelimiterStayApart)
{
    QVDocxRunTextLine* brace = lineOf({makeRun("{", 269, 3.3f, 155.6f, 10, 0)});
    QVDocxRunTextLine* first = lineOf({makeRun("0", 281.4f, 5, 156.2f, 10, 1), makeRun("if", 327.7f, 6.1f, 156.2f, 10, 2),
                                       makeRun("x", 336.9f, 5, 156.2f, 10, 3), makeRun("=", 345.3f, 5.6f, 156.2f, 10, 4),
                                       makeRun("0", 355.9f, 5, 156.2f, 10, 5)});
    QVDocxRunTextLine* formula = lineOf({makeRun("f (x) =", 236.3f, 28, 162.3f, 10, 6)});
    QVDocxRunTextLine* second =
        lineOf({makeRun("sin(x)/x", 281.4f, 33, 168.2f, 10, 7), makeRun("otherwise", 325, 43, 168.2f, 10, 8)});
    ASSERT_LT(bottom(first->frame), second->frame.origin.y);
    QVArray* row = QVDocxRunTextLine::gatherRow(arrayOf({brace, first, formula, second}), true);
    EXPECT_GE(row->indexOfObject(brace), 0);
    EXPECT_GE(row->indexOfObject(first), 0);
    EXPECT_GE(row->indexOfObject(formula), 0);
    EXPECT_LT(row->indexOfObject(second), 0) << "the rows stand one over the other";
    row->release();
}

// "(e^{iπ/2n})^k" as pdfLaTeX sets it in \bigl( \bigr) (witharrows'
// manual): the exponent's small fraction, its bar a drawn rule, stands
// beside the parentheses, whose boxes stand at the numerator's height
// (their glyphs hang below them). The fraction is set within its row,
// which keeps both its lines (the parentheses were taken for big ones
// beside two rows: the denominator left the row, "(ei2πn )" left its "k").
TEST_F(TextLineTest, ASmallFractionBesideBracketsOfTheTextsSizeStaysInItsRow)
{
    QVDocxRunTextLine* open = lineOf({makeRun("(", 174.3f, 4.6f, 350.7f, 10, 0)});
    QVDocxRunTextLine* base = lineOf({makeRun("e", 178.9f, 4.6f, 358.8f, 10, 1)});
    QVDocxRunTextLine* i = lineOf({makeRun("i", 183.5f, 2.8f, 354.7f, 7, 2)});
    QVDocxRunTextLine* numerator = lineOf({makeRun("\xcf\x80", 189.3f, 4.1f, 352.0f, 5, 3)});
    QVDocxRunTextLine* denominator = lineOf({makeRun("2n", 187.5f, 7.8f, 357.1f, 5, 4)});
    QVDocxRunTextLine* close = lineOf({makeRun(")", 197, 4.6f, 350.7f, 10, 5)});
    QVDocxRunTextLine* power = lineOf({makeRun("k", 201.6f, 4.2f, 352.8f, 7, 6)});
    auto* bar = new QVDocxRunPath();
    bar->info = new QVDocxPathInfo();
    bar->info->filled = true;
    bar->kind = QVDocxRunPath::kHorizontalLine;
    bar->pathFrame = QVRect{{187.5f, 353.0f}, {7.8f, 0.3f}};
    bar->autorelease();
    ASSERT_TRUE(bar->isVisible());
    ASSERT_LT(bottom(numerator->frame), denominator->frame.origin.y);
    QVArray* row =
        QVDocxRunTextLine::gatherRow(arrayOf({open, base, i, numerator, denominator, close, power}), true, arrayOf({bar}));
    EXPECT_EQ(row->count(), 7);
    EXPECT_GE(row->indexOfObject(denominator), 0);
    row->release();
}

// A small fraction's numerator and denominator joined into one line read
// one after the other, the numerator first, never their letters mixed by
// where they stand (a numerator narrower than its denominator and one wider,
// its exponent beside it); scripts set one over the other on a letter, the
// index starting first, keep their order, and so do the rows of a small
// matrix and lines of text one over the other, which are not centred on
// each other.
TEST_F(TextLineTest, StackedRunsReadTierAfterTier)
{
    // makeRun(text, left, width, baseline, size, order): its box from 0.8
    // of its size above the baseline to 0.2 below.
    struct Case {
        const char* name;
        std::vector<QVDocxRunText*> runs;
        std::string read;
    };
    const std::vector<Case> cases = {
        {"h over 2π",
         {makeRun("(", 0, 4, 100, 10, 0), makeRun("h", 6.1f, 4.6f, 96, 7, 1), makeRun("2", 4, 4, 103.6f, 7, 3),
          makeRun("\xcf\x80", 8, 4.6f, 103.6f, 7, 5), makeRun(")", 13, 4, 100, 10, 7)},
         "(h2\xcf\x80)"},
        {"1 over 4πϵ0",
         {makeRun("4", 0, 4, 103.6f, 7, 2), makeRun("\xcf\x80", 4, 4.6f, 103.6f, 7, 4), makeRun("1", 6, 4, 96, 7, 0),
          makeRun("\xcf\xb5", 8.6f, 3.6f, 103.6f, 7, 6), makeRun("0", 12.2f, 3.4f, 104.6f, 5, 8)},
         "14\xcf\x80\xcf\xb5" "0"},
        {"2π⁵ over 15h",
         {makeRun("15", 0, 8, 103.6f, 7, 4), makeRun("2", 1, 4, 96, 7, 0), makeRun("\xcf\x80", 5, 4.6f, 96, 7, 1),
          makeRun("h", 8, 4.6f, 103.6f, 7, 6), makeRun("5", 9.8f, 3.4f, 93, 5, 2)},
         "2\xcf\x80" "515h"},
        {"index under an exponent", {makeRun("x", 0, 5, 100, 10, 0), makeRun("i", 5, 2.8f, 103, 7, 1),
                                     makeRun("2", 5.6f, 3.4f, 95, 7, 3)},
         "xi2"},
        {"rows of a small matrix",
         {makeRun("1", 0, 3, 96, 7, 0), makeRun("0", 5, 3, 96, 7, 2), makeRun("0", 10, 3, 96, 7, 4),
          makeRun("0", 0, 3, 103, 7, 6), makeRun("1", 5, 3, 103, 7, 8), makeRun("0", 10, 3, 103, 7, 10),
          makeRun("0", 0, 3, 110, 7, 12), makeRun("0", 5, 3, 110, 7, 14), makeRun("1", 10, 3, 110, 7, 16)},
         "100010001"},
        {"lines of text one over the other",
         {makeRun("first", 0, 30, 100, 10, 0), makeRun("then", 40, 20, 100, 10, 2), makeRun("a", 2, 5, 110.5f, 10, 4),
          makeRun("b", 50, 5, 110.5f, 10, 6), makeRun("c", 70, 5, 110.5f, 10, 8)},
         "firstathenbc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* runs = new QVArray();
        for (QVDocxRunText* run : c.runs)
            runs->addObject(run);
        QVDocxRunTextLine* line = lineOf({});
        line->runs->addObjectsFromArray(runs);
        line->mergeAndOrderRuns();
        runs->release();
        std::string read;
        for (int32_t i = 0; i < line->runs->count(); ++i) {
            const QVString* text = static_cast<QVDocxRunText*>(line->runs->objectAtIndex(i))->text;
            read.append(text->bytes, static_cast<size_t>(text->length));
        }
        EXPECT_EQ(read, c.read);
    }
}

// A row grows from its highest line: an exponent first, then the taller line
// it belongs to, then a word beside them; a line far below stays out.
TEST_F(TextLineTest, RowGrowsFromItsHighestLine)
{
    QVDocxRunTextLine* power = lineOf({makeRun("2", 18.5f, 5, 96, 8, 1)});
    QVDocxRunTextLine* base = lineOf({makeRun("x", 10, 8, 100, 12, 0)});
    QVDocxRunTextLine* word = lineOf({makeRun("is", 30, 12, 100.5f, 10, 2)});
    QVDocxRunTextLine* below = lineOf({makeRun("next", 10, 30, 130, 12, 3)});
    QVArray* row = QVDocxRunTextLine::gatherRow(arrayOf({below, word, base, power}), false);
    ASSERT_EQ(row->count(), 3);
    EXPECT_EQ(row->objectAtIndex(0), power);
    EXPECT_EQ(row->objectAtIndex(1), base);
    EXPECT_EQ(row->objectAtIndex(2), word);
    row->release();
    EXPECT_TRUE(QVDocxRunTextLine::linesShareRow(arrayOf({power, base, word})));
    EXPECT_FALSE(QVDocxRunTextLine::linesShareRow(arrayOf({base, below})));
}

TEST_F(TextLineTest, ContinuityAndEmptyInputs)
{
    QVDocxRunText* a = makeRun("a", 10, 5, 100, 10, 0);
    QVDocxRunText* b = makeRun("b", 30, 5, 100, 10, 2);
    a->textIndex = 0;
    b->textIndex = 1;
    QVArray* pair = arrayOf({b, a});
    EXPECT_TRUE(QVDocxRunTextLine::runsAreContinuous(pair));
    EXPECT_EQ(pair->objectAtIndex(0), a);
    b->textIndex = 5;
    EXPECT_FALSE(QVDocxRunTextLine::runsAreContinuous(pair));

    auto* empty = new QVArray();
    EXPECT_FALSE(QVDocxRunTextLine::runsAreContinuous(empty));
    EXPECT_TRUE(QVDocxRunTextLine::allRunsBlank(empty));
    empty->release();

    // Over-printed copies 0.3 apart are duplicates; 2 points apart not.
    QVDocxRunText* word = makeRun("word", 10, 20, 100, 10, 0);
    QVDocxRunText* copy = makeRun("word", 10.3f, 20, 100, 10, 3);
    QVDocxRunText* moved = makeRun("word", 12, 20, 100, 10, 5);
    QVArray* dupes = QVDocxRunTextLine::duplicatesOfFirstRun(arrayOf({word, copy, moved}));
    EXPECT_EQ(dupes->count(), 2);
    dupes->release();
}

// A line whose text runs in two threads (a word painted between the words
// of another sentence) splits into one line per thread, each run joining
// the first thread it continues.
TEST_F(TextLineTest, SplitByTextContinuityFollowsEachThread)
{
    const std::vector<std::pair<const char*, int32_t>> runs = {{"a", 0}, {"b", 1}, {"x", 5}, {"c", 2}, {"y", 6}};
    auto* lineRuns = new QVArray();
    for (size_t i = 0; i < runs.size(); ++i) {
        QVDocxRunText* run = makeRun(runs[i].first, 10.0f + 20.0f * static_cast<float>(i), 5, 100, 10,
                                     static_cast<int32_t>(i));
        run->textIndex = runs[i].second;
        lineRuns->addObject(run);
    }
    QVDocxRunTextLine* line = lineOf({});
    line->runs->addObjectsFromArray(lineRuns);
    lineRuns->release();
    QVArray* pieces = line->splitByTextContinuity();
    std::vector<std::string> texts;
    for (int32_t i = 0; i < pieces->count(); ++i)
        texts.emplace_back(static_cast<QVDocxRunTextLine*>(pieces->objectAtIndex(i))->text->bytes);
    pieces->release();
    EXPECT_EQ(texts, (std::vector<std::string>{"a b c", "x y"}));
}

// Lines are taken by their first painting order while the text of all the
// lines taken runs on; a run shared by two lines counts once.
TEST_F(TextLineTest, LinesContinuingFirstTakeLinesWhoseTextRunsOn)
{
    auto run = [](const char* text, float left, int32_t order, int32_t textIndex) {
        QVDocxRunText* r = makeRun(text, left, 10, 100, 10, order);
        r->textIndex = textIndex;
        return r;
    };
    QVDocxRunText* shared = run("c", 200, 2, 2);
    QVDocxRunTextLine* a = lineOf({run("a", 10, 0, 0), shared});
    QVDocxRunTextLine* b = lineOf({run("b", 100, 1, 1)});
    QVDocxRunTextLine* d = lineOf({shared, run("d", 400, 4, 3)});
    QVDocxRunTextLine* far = lineOf({run("z", 300, 3, 5)});
    QVArray* taken = QVDocxRunTextLine::linesContinuingFirst(arrayOf({far, d, b, a}));
    ASSERT_EQ(taken->count(), 3);
    EXPECT_EQ(taken->objectAtIndex(0), a);
    EXPECT_EQ(taken->objectAtIndex(1), b);
    EXPECT_EQ(taken->objectAtIndex(2), d);
    taken->release();
    EXPECT_TRUE(QVDocxRunTextLine::linesAreContinuous(arrayOf({d, b, a})));
    EXPECT_FALSE(QVDocxRunTextLine::linesAreContinuous(arrayOf({a, far})));
}

// Rows are taken from the first run left; a run listed twice leaves the runs
// with its row, and a run whose baseline is not a number makes a row alone.
// Runs sorted by baseline, either way, give the same rows.
TEST_F(TextLineTest, LinesFromRunsListedTwiceOrWithoutBaseline)
{
    QVDocxRunText* first = makeRun("one", 10, 20, 100, 10, 0);
    QVDocxRunText* near = makeRun("two", 40, 20, 100.5f, 10, 1);
    QVDocxRunText* lost = makeRun("lost", 10, 20, std::nanf(""), 10, 2);
    QVDocxRunText* below = makeRun("three", 10, 20, 200, 10, 3);
    QVDocxRunText* close = makeRun("four", 70, 20, 200.9f, 10, 4);
    struct Case {
        std::vector<QVObject*> runs;
        std::vector<int32_t> runsPerLine;
    };
    const std::vector<Case> cases = {
        {{first, lost, near, lost, below, first}, {2, 1, 1}},
        {{first, first, near, below, below, close}, {2, 2}},
        {{close, below, near, near, first}, {2, 2}},
    };
    for (size_t c = 0; c < cases.size(); ++c) {
        auto* runs = new QVArray();
        for (QVObject* run : cases[c].runs)
            runs->addObject(run);
        auto* dropped = new QVArray();
        QVArray* lines = QVDocxRunTextLine::linesFromRuns(runs, false, dropped);
        EXPECT_EQ(runs->count(), 0);
        std::vector<int32_t> runsPerLine;
        for (int32_t i = 0; i < lines->count(); ++i)
            runsPerLine.push_back(static_cast<QVDocxRunTextLine*>(lines->objectAtIndex(i))->runs->count());
        EXPECT_EQ(runsPerLine, cases[c].runsPerLine) << "case " << c;
        EXPECT_EQ(dropped->count(), 0);
        if (c == 0) {
            EXPECT_EQ(static_cast<QVDocxRunTextLine*>(lines->objectAtIndex(1))->runs->objectAtIndex(0), lost);
        }
        lines->release();
        dropped->release();
        runs->release();
    }
}

// The grouping looks copies up by their text; it must cut the runs exactly as
// taking the duplicates of the first run left over, again and again, does.
// Closeness is not transitive: of three copies 1.4 points apart the first
// takes the second, and the third is left to make its own group.
TEST_F(TextLineTest, DuplicateGroupsAreThoseOfRepeatedScans)
{
    QVDocxRunText* first = makeRun("Title", 10, 20, 100, 10, 0);
    QVDocxRunText* near = makeRun("Title", 11.4f, 20, 100, 10, 1);
    QVDocxRunText* far = makeRun("Title", 12.8f, 20, 100, 10, 2);
    QVDocxRunText* larger = makeRun("Title", 10, 20, 100.5f, 12, 3);
    QVDocxRunText* other = makeRun("x", 10, 20, 100, 10, 4);
    QVDocxRunText* late = makeRun("Title", 10.2f, 20, 100.4f, 10, 5);
    QVDocxRunText* farCopy = makeRun("Title", 13.5f, 20, 99.5f, 10, 6);
    QVDocxRunText* empty = makeRun("", 10, 0, 100, 10, 7);
    QVDocxRunText* emptyCopy = makeRun("", 10, 0, 100, 10, 8);
    QVDocxRunText* untexted = makeRun("Title", 10, 20, 100, 10, 9);
    untexted->setText(nullptr);
    QVDocxRunText* lost = makeRun("Title", 10, 20, std::nanf(""), 10, 10);
    std::vector<std::vector<QVObject*>> arrangements = {
        {first, near, far, larger, other, late, farCopy},
        {far, near, first, late, farCopy, larger},
        {first, far, near, farCopy},
        {other, first, other, near, untexted, empty, emptyCopy, first, far},
        {untexted, first, untexted, lost, near, lost},
        {},
    };
    // A page of letters: lines printed from the top down, a few letters
    // printed twice or three times a little aside, one run held at two
    // places, and a running head printed last at the top; then the same
    // runs in a scrambled order.
    std::vector<QVObject*> page;
    const char* const letters[] = {"e", "t", "a", "Title"};
    for (int32_t line = 0; line < 30; ++line)
        for (int32_t k = 0; k < 12; ++k) {
            const float left = 72.0f + 3.1f * static_cast<float>(k) + static_cast<float>((line * 7 + k) % 5) * 0.9f;
            const float baseline = 100.0f + 11.0f * static_cast<float>(line) + (k % 6 == 5 ? 1.3f : 0.0f);
            const char* text = letters[(line + k * k) % 4];
            page.push_back(makeRun(text, left, 3.0f, baseline, 10, static_cast<int32_t>(page.size())));
            for (int32_t copy = 1; copy <= (line + k) % 7 / 5; ++copy)
                page.push_back(makeRun(text, left + 0.3f * static_cast<float>(copy), 3.0f, baseline + 0.2f, 10,
                                       static_cast<int32_t>(page.size())));
            if (line == 4 && k == 3)
                page.push_back(page[page.size() - 2]);
        }
    for (int32_t k = 0; k < 12; ++k)
        page.push_back(makeRun(letters[k % 4], 72.0f + 3.1f * static_cast<float>(k), 3.0f, 90.0f, 10,
                               static_cast<int32_t>(page.size())));
    std::vector<QVObject*> scrambled;
    for (size_t k = 0; k < page.size(); ++k)
        scrambled.push_back(page[k * 37 % page.size()]);
    ASSERT_NE(page.size() % 37, 0u);
    arrangements.push_back(page);
    arrangements.push_back(scrambled);
    for (size_t a = 0; a < arrangements.size(); ++a) {
        auto* runs = new QVArray();
        for (QVObject* run : arrangements[a])
            runs->addObject(run);

        auto* expected = new QVArray();
        auto* work = new QVArray(runs);
        while (work->count() > 0) {
            QVArray* group = QVDocxRunTextLine::duplicatesOfFirstRun(work);
            work->removeObjectsInArray(group);
            expected->addObject(group);
            group->release();
        }
        work->release();

        const QVDocxRunTextLine::DuplicateGroups groups = QVDocxRunTextLine::duplicateGroups(runs);
        ASSERT_EQ(static_cast<int32_t>(groups.ends.size()), expected->count()) << "arrangement " << a;
        int32_t start = 0;
        for (int32_t g = 0; g < expected->count(); ++g) {
            const auto* want = static_cast<const QVArray*>(expected->objectAtIndex(g));
            const int32_t end = groups.ends[static_cast<size_t>(g)];
            ASSERT_EQ(end - start, want->count()) << "arrangement " << a << ", group " << g;
            for (int32_t i = 0; i < want->count(); ++i)
                EXPECT_EQ(runs->objectAtIndex(groups.positions[static_cast<size_t>(start + i)]), want->objectAtIndex(i))
                    << "arrangement " << a << ", group " << g;
            start = end;
        }
        expected->release();
        runs->release();
    }

    // The first arrangement by hand: the chain is cut after its second run.
    const QVDocxRunTextLine::DuplicateGroups byHand =
        QVDocxRunTextLine::duplicateGroups(arrayOf({first, near, far, larger, other, late, farCopy}));
    EXPECT_EQ(byHand.positions, (std::vector<int32_t>{0, 1, 5, 2, 6, 3, 4}));
    EXPECT_EQ(byHand.ends, (std::vector<int32_t>{3, 5, 6, 7}));
}

// A copy lies over the run it copies. In small print the next of two equal
// narrow letters starts within 1.5 points of the first, but a whole advance
// on: it stays a letter of its own (the second "l" of "all" was dropped).
// A word printed two to four times a little to the right each time, to look
// bold, is one word; each copy need only lie over the one before.
TEST_F(TextLineTest, CopiesLieOverTheRunTheyCopy)
{
    const struct {
        const char* what;
        const char* text;
        float advance;
        std::vector<float> lefts;
        std::vector<int32_t> groupSizes;
    } cases[] = {
        {"3-point l l l", "l", 0.67f, {0.0f, 0.67f, 1.33f}, {1, 1, 1}},
        {"6.5-point l l", "l", 1.44f, {0.0f, 1.44f}, {1, 1}},
        {"kerned w w", "w", 1.3f, {0.0f, 1.1f}, {1, 1}},
        {"word printed twice", "Bold", 10.0f, {0.0f, 0.3f}, {2}},
        {"5-point I printed four times", "I", 1.39f, {0.0f, 0.5f, 1.0f, 1.5f}, {4}},
        {"5-point l l, each printed twice", "l", 1.11f, {0.0f, 0.3f, 1.11f, 1.41f}, {2, 2}},
        {"copies further than 1.5 points", "Title", 20.0f, {0.0f, 1.0f, 2.0f}, {2, 1}},
    };
    for (const auto& c : cases) {
        auto* runs = new QVArray();
        for (size_t i = 0; i < c.lefts.size(); ++i)
            runs->addObject(makeRun(c.text, 100.0f + c.lefts[i], c.advance, 50, 5, static_cast<int32_t>(i)));
        const QVDocxRunTextLine::DuplicateGroups groups = QVDocxRunTextLine::duplicateGroups(runs);
        std::vector<int32_t> sizes;
        for (size_t g = 0; g < groups.ends.size(); ++g)
            sizes.push_back(groups.ends[g] - (g > 0 ? groups.ends[g - 1] : 0));
        EXPECT_EQ(sizes, c.groupSizes) << c.what;
        // Taking the first run's copies again and again cuts the same groups.
        std::vector<int32_t> scanned;
        auto* work = new QVArray(runs);
        while (work->count() > 0) {
            QVArray* group = QVDocxRunTextLine::duplicatesOfFirstRun(work);
            scanned.push_back(group->count());
            work->removeObjectsInArray(group);
            group->release();
        }
        work->release();
        EXPECT_EQ(scanned, c.groupSizes) << c.what;
        runs->release();
    }
}

// Runs of one text-showing operator are grouped through an index of their
// showTextIndex; the groups must be those of taking runsOfSameShowText of the
// runs left over again and again (a run listed twice stays in its group).
TEST_F(TextLineTest, ShowTextGroupsAreThoseOfRepeatedScans)
{
    std::vector<QVDocxRunText*> runs;
    for (int32_t i = 0; i < 8; ++i)
        runs.push_back(makeRun("w", 10.0f * static_cast<float>(i), 8, 100, 10, i));
    const std::vector<std::vector<int32_t>> showTextIndexes = {
        {0, 0, 0, 1, 1, 2, 3, 3}, {3, 1, 3, 0, 1, 3, 2, 0}, {5, 5, 5, 5, 5, 5, 5, 5},
        {0, 1, 2, 3, 4, 5, 6, 7}, {-1, 7, -1, 7, 0, 0, -1, 2},
    };
    const std::vector<std::vector<int32_t>> arrangements = {
        {0, 1, 2, 3, 4, 5, 6, 7}, {7, 2, 5, 0, 3, 6, 1, 4}, {0, 3, 0, 5, 3}, {4}, {},
    };
    for (size_t t = 0; t < showTextIndexes.size(); ++t) {
        for (size_t r = 0; r < runs.size(); ++r)
            runs[r]->showTextIndex = showTextIndexes[t][r];
        for (size_t a = 0; a < arrangements.size(); ++a) {
            auto* array = new QVArray();
            for (const int32_t r : arrangements[a])
                array->addObject(runs[static_cast<size_t>(r)]);
            std::vector<std::vector<QVObject*>> expected;
            auto* work = new QVArray(array);
            while (work->count() > 0) {
                QVArray* group = QVDocxRunTextLine::runsOfSameShowText(work);
                expected.emplace_back();
                for (int32_t i = 0; i < group->count(); ++i)
                    expected.back().push_back(group->objectAtIndex(i));
                work->removeObjectsInArray(group);
                group->release();
            }
            work->release();

            const QVDocxRunTextLine::DuplicateGroups groups = QVDocxRunTextLine::showTextGroups(array);
            std::vector<std::vector<QVObject*>> got;
            int32_t start = 0;
            for (const int32_t end : groups.ends) {
                got.emplace_back();
                for (int32_t k = start; k < end; ++k)
                    got.back().push_back(array->objectAtIndex(groups.positions[static_cast<size_t>(k)]));
                start = end;
            }
            EXPECT_EQ(got, expected) << "indexes " << t << ", arrangement " << a;
            array->release();
        }
    }
}

// Runs and lines are sorted by a stable sort; it must give what repeatedly
// taking out the first element of smallest key (and its repeats) gives: ties
// in their given order, an element listed twice once, and keys that are not
// numbers (which compare neither way) where the selection puts them.
TEST_F(TextLineTest, SortsGiveTheOrderOfRepeatedSelection)
{
    const auto bySelection = [](const QVArray* items, float (*key)(QVObject*)) {
        std::vector<QVObject*> sorted;
        auto* work = new QVArray(items);
        while (work->count() > 0) {
            int32_t best = 0;
            for (int32_t i = 1; i < work->count(); ++i)
                if (key(work->objectAtIndex(i)) < key(work->objectAtIndex(best)))
                    best = i;
            QVObject* chosen = work->objectAtIndex(best);
            sorted.push_back(chosen);
            work->removeObject(chosen);
        }
        work->release();
        return sorted;
    };
    const auto elements = [](QVArray* array) {
        std::vector<QVObject*> items;
        for (int32_t i = 0; i < array->count(); ++i)
            items.push_back(array->objectAtIndex(i));
        array->release();
        return items;
    };
    const float nan = std::nanf("");
    // Painting orders (16777217 is no float: it ties with 16777216) and
    // baselines of the same runs, each run in a line of its own.
    const std::vector<std::pair<int32_t, float>> keys = {
        {5, 100}, {3, 90}, {5, 100}, {-2, 120}, {16777217, 90}, {16777216, -0.0f}, {0, 0.0f}, {3, 130},
    };
    std::vector<QVDocxRunText*> runs;
    std::vector<QVDocxRunTextLine*> lines;
    for (const auto& [order, baseline] : keys) {
        runs.push_back(makeRun("w", 10, 8, 100, 10, order));
        lines.push_back(lineOf({runs.back()}));
        lines.back()->baseline = baseline;
    }
    const std::vector<std::vector<int32_t>> arrangements = {
        {0, 1, 2, 3, 4, 5, 6, 7}, {7, 6, 5, 4, 3, 2, 1, 0}, {2, 0, 2, 1, 0, 4, 5}, {1}, {},
    };
    float (*const byOrder)(QVObject*) = [](QVObject* o) {
        return static_cast<float>(static_cast<QVDocxRunText*>(o)->order);
    };
    float (*const byBaseline)(QVObject*) = [](QVObject* o) { return static_cast<QVDocxRunTextLine*>(o)->baseline; };
    for (const bool withNaN : {false, true}) {
        if (withNaN) {
            lines[2]->baseline = nan;
            lines[6]->baseline = nan;
        }
        for (size_t a = 0; a < arrangements.size(); ++a) {
            auto* runArray = new QVArray();
            auto* lineArray = new QVArray();
            for (const int32_t i : arrangements[a]) {
                runArray->addObject(runs[static_cast<size_t>(i)]);
                lineArray->addObject(lines[static_cast<size_t>(i)]);
            }
            EXPECT_EQ(elements(QVDocxRunTextLine::runsSortedByOrder(runArray)), bySelection(runArray, byOrder))
                << "arrangement " << a;
            EXPECT_EQ(elements(QVDocxRunTextLine::linesSortedByBaseline(lineArray)),
                      bySelection(lineArray, byBaseline))
                << "arrangement " << a << (withNaN ? " with NaN" : "");
            runArray->release();
            lineArray->release();
        }
    }

    // Many runs of one order, some listed two or three times.
    auto* many = new QVArray();
    std::vector<QVDocxRunText*> same;
    for (int32_t i = 0; i < 20; ++i)
        same.push_back(makeRun("w", 10, 8, 100, 10, i % 3 == 0 ? 4 : 7));
    for (int32_t pass = 0; pass < 3; ++pass)
        for (size_t i = 0; i < same.size(); i += static_cast<size_t>(pass + 1))
            many->addObject(same[(i * 7 + static_cast<size_t>(pass)) % same.size()]);
    EXPECT_EQ(elements(QVDocxRunTextLine::runsSortedByOrder(many)), bySelection(many, byOrder));
    many->release();
}

} // namespace
