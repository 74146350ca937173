// Spacing and merging of a section's column paragraphs: twip rounding spread
// over a column, the gap between paragraphs joined into the lower one, blank
// paragraphs absorbed, and wrapped lines merged into paragraphs only where
// geometry, fonts and text say they are one.
#include "../LayoutTestSupport.h"

#include "convert/QVPDFOptions.h"
#include "foundation/QVPath.h"
#include "layout/paragraphs/QVDocxParagraph.h"
#include "layout/runs/QVDocxRunPath.h"
#include "layout/runs/QVDocxRunTextLine.h"
#include "layout/runs/QVDocxSharedContext.h"
#include "layout/sections/QVDocxPage.h"
#include "layout/sections/QVDocxPageSection.h"

#include <functional>
#include <string>
#include <tuple>
#include <vector>

using namespace qv;
using namespace layouttest;

namespace {

QVDocxSectionProperties pageRecord()
{
    QVDocxSectionProperties p{};
    p.setDefaults();
    return p;
}

// One text line as a paragraph: a 14-point slot, left edge `left`, the run
// `width` wide; the first word is 30 points wide.
QVDocxParagraph* lineParagraph(const char* text, float left, float width, float baseline, float size = 12.0f,
                               int32_t order = 0)
{
    auto* line = new QVDocxRunTextLine(arrayOf({makeRun(text, left, width, baseline, size, order)}));
    line->autorelease();
    auto* paragraph =
        new QVDocxParagraph(arrayOf({line}), 0, 14, 0, 0, pageRecord(), QVRect{{72, baseline - 12}, {468, 14}});
    paragraph->firstWordWidth = 30.0f;
    paragraph->autorelease();
    return paragraph;
}

QVDocxParagraph* blankParagraph(float lineSpacing)
{
    auto* paragraph = new QVDocxParagraph();
    paragraph->paragraphProperties.lineSpacing = lineSpacing;
    paragraph->autorelease();
    return paragraph;
}

// Lines 14 points apart from baseline 100.
QVArray* paragraphsOf(const std::vector<std::pair<const char*, std::pair<float, float>>>& lines)
{
    auto* result = new QVArray();
    float baseline = 100.0f;
    int32_t order = 0;
    for (const auto& [text, edges] : lines) {
        result->addObject(lineParagraph(text, edges.first, edges.second, baseline, 12.0f, order++));
        baseline += 14.0f;
    }
    result->autorelease();
    return result;
}

int32_t groupSize(QVArray* paragraphs)
{
    int32_t justification = -1;
    QVArray* group = QVDocxPageSection::selectMergeGroup(paragraphs, &justification);
    const int32_t n = group->count();
    group->release();
    return n;
}

std::string runText(const QVDocxParagraph* paragraph, int32_t line)
{
    auto* textLine = static_cast<QVDocxRunTextLine*>(paragraph->textLines->objectAtIndex(line));
    auto* run = static_cast<QVDocxRunText*>(textLine->runs->lastObject());
    return std::string(run->text->bytes, static_cast<size_t>(run->text->length));
}

using ParagraphSpacingTest = LayoutTest;

TEST_F(ParagraphSpacingTest, BalancingKeepsTheColumnHeightOnTheTwipGrid)
{
    QVArray* column = arrayOf({blankParagraph(12.37f), blankParagraph(12.37f), blankParagraph(12.37f)});
    QVDocxPageSection::balanceLineSpacing(column);
    EXPECT_FLOAT_EQ(static_cast<QVDocxParagraph*>(column->objectAtIndex(0))->paragraphProperties.lineSpacing, 12.37f);
    EXPECT_NEAR(static_cast<QVDocxParagraph*>(column->objectAtIndex(2))->paragraphProperties.lineSpacing, 12.43f,
                1e-4);
}

TEST_F(ParagraphSpacingTest, GapBetweenTextParagraphsMovesBelow)
{
    QVDocxParagraph* upper = lineParagraph("upper text", 72, 200, 100);
    QVDocxParagraph* lower = lineParagraph("lower text", 72, 200, 130);
    upper->paragraphProperties.spaceAfter = 6;
    lower->paragraphProperties.spaceBefore = 4;
    auto* section = new QVDocxPageSection(pageRecord());
    section->columns->addObject(arrayOf({upper, lower}));
    QVArray* joined = section->joinParagraphSpacing();
    EXPECT_EQ(static_cast<QVArray*>(joined->objectAtIndex(0))->count(), 2);
    EXPECT_FLOAT_EQ(upper->paragraphProperties.spaceAfter, 0.0f);
    EXPECT_FLOAT_EQ(upper->spaceAfter, 0.0f);
    EXPECT_FLOAT_EQ(lower->paragraphProperties.spaceBefore, 10.0f);
    EXPECT_FLOAT_EQ(lower->spaceBefore, 10.0f);
    joined->release();
    section->release();
}

TEST_F(ParagraphSpacingTest, BlankParagraphsShrinkOrFoldIntoTheTextAbove)
{
    struct Case {
        float blankSpacing;
        bool kept;
        float textAfter;
        float blankSpacingAfter;
    };
    // The text line is 12 high and has 2 after; the blank one has 1 before
    // and 3 after.
    for (const Case& c : {Case{30, true, 12, 20}, Case{18, false, 2 + 1 + 18 + 3, 18}}) {
        SCOPED_TRACE(c.blankSpacing);
        QVDocxParagraph* text = lineParagraph("text", 72, 200, 100);
        text->paragraphProperties.spaceAfter = 2;
        QVDocxParagraph* blank = blankParagraph(c.blankSpacing);
        blank->paragraphProperties.spaceBefore = 1;
        blank->paragraphProperties.spaceAfter = 3;
        blank->runProperties.size = 28;
        auto* section = new QVDocxPageSection(pageRecord());
        QVDocxParagraph* more = lineParagraph("more", 72, 200, 160);
        const float moreBefore = more->paragraphProperties.spaceBefore;
        section->columns->addObject(arrayOf({text, blank, more}));
        QVArray* joined = section->joinParagraphSpacing();
        auto* column = static_cast<QVArray*>(joined->objectAtIndex(0));
        EXPECT_EQ(column->indexOfObject(blank) >= 0, c.kept);
        EXPECT_EQ(column->count(), c.kept ? 3 : 2);
        // A folded blank's room moves on into the space before the next text.
        EXPECT_FLOAT_EQ(text->paragraphProperties.spaceAfter + more->paragraphProperties.spaceBefore - moreBefore,
                        c.textAfter);
        EXPECT_FLOAT_EQ(blank->paragraphProperties.lineSpacing, c.blankSpacingAfter);
        if (c.kept) {
            EXPECT_FLOAT_EQ(blank->runProperties.size, 20.0f);
            EXPECT_FLOAT_EQ(blank->contentFrame.size.height, 20.0f);
        }
        joined->release();
        section->release();
    }
}

TEST_F(ParagraphSpacingTest, WrappedLinesMergeIntoOneParagraph)
{
    // Same left edge, ragged right: left-aligned.
    QVArray* ragged = paragraphsOf({{"Running text goes on and", {72, 460}}, {"continues here", {72, 200}}});
    int32_t justification = -1;
    QVArray* group = QVDocxPageSection::selectMergeGroup(ragged, &justification);
    ASSERT_EQ(group->count(), 2);
    EXPECT_EQ(justification, 0);
    QVDocxParagraph* merged = QVDocxPageSection::mergeParagraphs(group, justification);
    group->release();
    ASSERT_EQ(merged->textLines->count(), 2);
    EXPECT_EQ(runText(merged, 0), "Running text goes on and ");
    // Two 14-point slots: written as two lines of 14 with nothing before.
    EXPECT_FLOAT_EQ(merged->spaceBefore + merged->height, 28.0f);
    EXPECT_FLOAT_EQ(merged->paragraphProperties.spaceBefore, 0.0f);
    EXPECT_FLOAT_EQ(merged->paragraphProperties.lineSpacing, 14.0f);
    merged->release();

    // Both edges match over three lines: justified.
    QVArray* justified = paragraphsOf(
        {{"Justified text line one", {72, 460}}, {"justified line two", {72, 460}}, {"and the last", {72, 120}}});
    group = QVDocxPageSection::selectMergeGroup(justified, &justification);
    EXPECT_EQ(group->count(), 3);
    EXPECT_EQ(justification, 3);
    group->release();

    // The first word would have fitted on the line above: a real break.
    QVArray* shortLine = paragraphsOf({{"Short line", {72, 200}}, {"next line", {72, 460}}});
    EXPECT_EQ(groupSize(shortLine), 1);
}

TEST_F(ParagraphSpacingTest, LeadersListsAndLeadInsStayApart)
{
    struct Case {
        const char* name;
        std::vector<const char*> texts;
        int32_t expected;
    };
    const std::vector<Case> cases = {
        {"contents line first", {"Chapter one ........ 5", "Running text"}, 1},
        {"contents line second", {"Running text line", "Chapter one ........ 5"}, 1},
        {"lead-in alone", {"As follows:", "running text"}, 1},
        {"colon ends the group", {"Running text line", "running more that ends:", "and more"}, 2},
        {"bullet", {"Running text line", "\xE2\x80\xA2 an item"}, 1},
        {"circled digit", {"Running text line", "\xE2\x91\xA0 an item"}, 1},
        {"letter o bullet", {"Running text line", "o an item"}, 1},
        {"symbol-font bullet", {"Running text line", "\xEF\x81\xAC item"}, 1},
        {"ellipsis", {"Running text line", "wait\xE2\x80\xA6 and"}, 1},
        {"spaced leaders first", {"1.2 Related software . . . . . . 2", "1.3 R and statistics . . . . 2"}, 1},
        {"spaced leaders second", {"Running text line", "1.3 R and statistics . . . . 2"}, 1},
        {"plain", {"Running text line", "more running text"}, 2},
        // A dash or bullet in the line marks an item, unless the line goes
        // on with the word the line above broke.
        {"dash item", {"Running text line", "\xE2\x80\x93 an item"}, 1},
        {"dash in the line", {"you would not want to", "change them \xE2\x80\x93 an exception"}, 1},
        {"dash after a broken word", {"A version is pre-", "ferred: gtar before tar \xE2\x80\x93"}, 2},
        {"bullet after a broken word", {"the first argu-", "ment \xE2\x80\xA2 of it"}, 2},
        // Four spaced dots with words after them are an ellipsis and its
        // full stop; after a broken word any dots are the sentence's.
        {"spaced ellipsis", {"Running text line", "units, . . . . and more"}, 2},
        {"ellipsis after a broken word", {"the first argu-", "ment, labels, . . .. HDF5"}, 2},
        {"ellipsis without a broken word", {"the first argument", "labels, . . .. HDF5"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* paragraphs = new QVArray();
        float baseline = 100.0f;
        for (const char* text : c.texts) {
            paragraphs->addObject(lineParagraph(text, 72, 460, baseline));
            baseline += 14.0f;
        }
        EXPECT_EQ(groupSize(paragraphs), c.expected);
        paragraphs->release();
    }

    // A symbol font on the next line.
    QVArray* symbols = paragraphsOf({{"Running text line", {72, 460}}, {"item", {72, 460}}});
    auto* line = static_cast<QVDocxRunTextLine*>(
        static_cast<QVDocxParagraph*>(symbols->objectAtIndex(1))->textLines->objectAtIndex(0));
    static_cast<QVDocxRun*>(line->runs->objectAtIndex(0))->runProperties.setFontName(0, "Wingdings");
    EXPECT_EQ(groupSize(symbols), 1);

    // A run gap wider than 3.7 line heights in a line of three runs.
    auto* wide = new QVDocxRunTextLine(arrayOf({makeRun("Title", 72, 60, 100, 12, 0), makeRun("x", 140, 5, 100, 12, 1),
                                                 makeRun("12", 500, 12, 100, 12, 2)}));
    auto* gapped = new QVDocxParagraph(arrayOf({wide}), 0, 14, 0, 0, pageRecord(), QVRect{{72, 88}, {468, 14}});
    wide->release();
    QVArray* withGap = arrayOf({gapped, lineParagraph("running text", 72, 460, 114)});
    gapped->release();
    EXPECT_EQ(groupSize(withGap), 1);
}

// A line of a listing: runs of a fixed-pitch face, each starting `cell`
// character cells of 6 points right of the left edge 90.
QVDocxParagraph* codeParagraph(const std::vector<std::pair<const char*, int>>& words, float baseline, int32_t order)
{
    auto* runs = new QVArray();
    for (const auto& [text, cell] : words) {
        QVDocxRunText* run = makeRun(text, 90.0f + 6.0f * static_cast<float>(cell),
                                     6.0f * static_cast<float>(std::string(text).size()), baseline, 12.0f, order++, 6.0f);
        run->runProperties.fixedPitch = true;
        runs->addObject(run);
    }
    auto* line = new QVDocxRunTextLine(runs);
    runs->release();
    line->autorelease();
    auto* paragraph =
        new QVDocxParagraph(arrayOf({line}), 0, 14, 0, 0, pageRecord(), QVRect{{72, baseline - 12}, {468, 14}});
    paragraph->firstWordWidth = 12.0f;
    paragraph->autorelease();
    return paragraph;
}

TEST_F(ParagraphSpacingTest, ListingLinesStayLines)
{
    // A printed matrix: rows of equal length whose columns stand several
    // cells apart. Every row reaches as far right as the others, but the
    // numbers are laid out by hand.
    QVArray* matrix = arrayOf({codeParagraph({{"[1,]", 0}, {"1", 7}, {"5", 12}, {"9", 17}}, 100, 0),
                               codeParagraph({{"[2,]", 0}, {"2", 7}, {"6", 12}, {"10", 16}}, 114, 10),
                               codeParagraph({{"[3,]", 0}, {"3", 7}, {"7", 12}, {"11", 16}}, 128, 20)});
    EXPECT_EQ(groupSize(matrix), 1);

    // A short line of code under running text that reaches the column's
    // right edge at 532: the next word would have fitted after it.
    QVArray* column = arrayOf({lineParagraph("Running text that fills the column", 72, 460, 100),
                               codeParagraph({{"> z <- 0:9", 0}}, 114, 10),
                               lineParagraph("we could put", 72, 80, 128)});
    auto* code = static_cast<QVDocxParagraph*>(column->objectAtIndex(1));
    QVArray* rest = column->subarrayWithRange(1, 2);
    int32_t justification = -1;
    QVArray* group = QVDocxPageSection::selectMergeGroup(rest, &justification, nullptr, 532.0f);
    EXPECT_EQ(group->count(), 1);
    EXPECT_EQ(group->objectAtIndex(0), code);
    group->release();
    // Without the column's edge too: the running text under a line of
    // code does not go on from it.
    group = QVDocxPageSection::selectMergeGroup(rest, &justification);
    EXPECT_EQ(group->count(), 1);
    group->release();

    // The code line starts 18 points right of the text above: a new
    // indentation, not a hanging first line.
    group = QVDocxPageSection::selectMergeGroup(column, &justification, nullptr, 532.0f);
    EXPECT_EQ(group->count(), 1);
    group->release();

    // A listing's line under the text, its number in the text's roman face
    // at the margin: a line of code all the same ("... übernommen. 568
    // \newenvironment{Bericht}[1]{%" was one paragraph).
    QVDocxRunText* codeRun = makeRun("\\newenvironment{Bericht}", 90, 144, 114, 12, 10, 6.0f);
    codeRun->runProperties.fixedPitch = true;
    auto* numberedLine = new QVDocxRunTextLine(arrayOf({makeRun("568", 72, 15, 114, 12, 9), codeRun}));
    numberedLine->autorelease();
    auto* numbered =
        new QVDocxParagraph(arrayOf({numberedLine}), 0, 14, 0, 0, pageRecord(), QVRect{{72, 102}, {468, 14}});
    numbered->firstWordWidth = 15.0f;
    numbered->autorelease();
    group = QVDocxPageSection::selectMergeGroup(
        arrayOf({lineParagraph("Running text that fills the column", 72, 460, 100), numbered}), &justification,
        nullptr, 532.0f);
    EXPECT_EQ(group->count(), 1);
    group->release();
}

TEST_F(ParagraphSpacingTest, ListingsDoNotTakeTheirEdgeFromTheirOwnLines)
{
    // A listing standing as a column of its own, its first line its
    // longest: the column's edge is its second line's end, which the first
    // reaches. The lines have room to the frame's edge at 540.
    QVArray* listing = arrayOf({codeParagraph({{"// If dir, root and base are given,", 0}}, 100, 0),
                                codeParagraph({{"// dir + sep + base", 0}}, 114, 10),
                                codeParagraph({{"// is returned.", 0}}, 128, 20)});
    int32_t justification = -1;
    QVArray* group = QVDocxPageSection::selectMergeGroup(listing, &justification, nullptr, 90.0f + 6.0f * 18);
    EXPECT_EQ(group->count(), 1);
    group->release();

    // A line of code filling its frame to the edge was wrapped there.
    auto* wrapped = codeParagraph({{std::string(74, 'x').c_str(), 0}}, 100, 0);
    group = QVDocxPageSection::selectMergeGroup(arrayOf({wrapped, codeParagraph({{"tail", 0}}, 114, 10)}),
                                                &justification, nullptr, 528.0f);
    EXPECT_EQ(group->count(), 2);
    group->release();

    // Prose under a line of code that fills its frame, starting where the
    // code does, and code under prose: paragraphs of their own.
    const std::string longCode = "remove.packages(" + std::string(58, 'x') + ")";
    QVArray* codeThenProse = arrayOf({codeParagraph({{longCode.c_str(), 0}}, 100, 0),
                                      lineParagraph("after which the library holds what it held", 90, 300, 114)});
    EXPECT_EQ(groupSize(codeThenProse), 1);
    QVArray* proseThenCode = arrayOf({lineParagraph("Running text that fills the column", 90, 442, 100),
                                      codeParagraph({{"library(boot)", 0}}, 114, 10)});
    EXPECT_EQ(groupSize(proseThenCode), 1);
}

// A line of words, each {text, left, right}, as a paragraph of its own
// (gaps wider than two blanks are its tabs); the first word is 30 wide.
QVDocxParagraph* rowParagraph(const std::vector<std::tuple<const char*, float, float>>& words, float baseline,
                              int32_t order, float space = 3.0f)
{
    auto* runs = new QVArray();
    for (const auto& [text, from, to] : words)
        runs->addObject(makeRun(text, from, to - from, baseline, 12.0f, order++, space));
    auto* line = new QVDocxRunTextLine(runs);
    runs->release();
    line->autorelease();
    auto* paragraph =
        new QVDocxParagraph(arrayOf({line}), 0, 14, 0, 0, pageRecord(), QVRect{{72, baseline - 12}, {468, 14}});
    paragraph->firstWordWidth = 30.0f;
    paragraph->autorelease();
    return paragraph;
}

// An upright rule (a box's side, as TeX draws it) at x from y to y + height.
QVDocxRunPath* uprightRule(float x, float y, float height)
{
    auto* rule = new QVDocxRunPath();
    rule->info = new QVDocxPathInfo();
    rule->info->filled = true;
    rule->kind = QVDocxRunPath::kVerticalLine;
    rule->pathFrame = QVRect{{x, y}, {0.4f, height}};
    rule->autorelease();
    return rule;
}

TEST_F(ParagraphSpacingTest, RowsSetApartByHandStayLines)
{
    // Two rows of a display of cases: each a formula, a gap set by hand,
    // then its condition, the conditions starting at one place. Both end
    // at 460 as justified lines would, and the next row's first word would
    // not have fitted.
    QVArray* cases = arrayOf({rowParagraph({{"1 - f", 72, 100}, {"if x = red > green > blue", 112, 460}}, 100, 0),
                              rowParagraph({{"1 + f", 72, 100}, {"if x = green > red > blue", 112, 460}}, 114, 4)});
    EXPECT_EQ(groupSize(cases), 1);
    // Gaps at two places are no columns: the lines may be one paragraph.
    QVArray* apart = arrayOf({rowParagraph({{"1 - f", 72, 100}, {"if x = red > green > blue", 112, 460}}, 100, 0),
                              rowParagraph({{"1 + f and", 72, 124}, {"if green > red", 136, 460}}, 114, 4)});
    EXPECT_EQ(groupSize(apart), 2);
    // A loose justified line whose three runs stand two blanks apart (all
    // its gaps read as tabs), over the last line of its paragraph, a
    // sentence's gap of which meets the second: no gap stands out, the
    // lines are one paragraph (groff's man page of grep).
    QVArray* loose = arrayOf(
        {rowParagraph({{"capability and the", 72, 148.2f}, {"-v", 153.3f, 164}, {"command-line option", 169.1f, 460}},
                      100, 0, 2.5f),
         rowParagraph({{"matching lines instead.", 72, 163.9f}, {"The default is empty", 168.9f, 400}}, 114, 4, 2.5f)});
    EXPECT_EQ(groupSize(loose), 2);

    // Lines of a manual's box of syntax: the first with a gap set by hand
    // before its end, the second with word gaps only; their ends meet by
    // chance. In the box (its sides 8 points left of the lines and right of
    // them) each stays a line; without it, or in a border around the page,
    // they read as a justified block.
    struct Case {
        const char* name;
        std::vector<QVObject*> drawings;
        int32_t expected;
    };
    auto* outline = new QVDocxRunPath();
    outline->info = new QVDocxPathInfo();
    outline->info->stroked = true;
    outline->kind = QVDocxRunPath::kRectangle;
    outline->pathFrame = QVRect{{72, 85}, {220, 35}};
    outline->autorelease();
    const Case boxes[] = {
        {"ruled sides", {uprightRule(72, 85, 35), uprightRule(290, 85, 35)}, 1},
        {"stroked rectangle", {outline}, 1},
        {"no frame", {}, 2},
        {"left side only", {uprightRule(72, 85, 35)}, 2},
        {"page border", {uprightRule(20, 20, 750), uprightRule(590, 20, 750)}, 2},
        {"sides shorter than the lines", {uprightRule(72, 85, 20), uprightRule(290, 85, 20)}, 2},
    };
    for (const Case& c : boxes) {
        SCOPED_TRACE(c.name);
        QVArray* rows = arrayOf({rowParagraph({{"\\begin{rcases*}", 80, 150}, {"<math>", 156, 200},
                                               {"\\end{rcases*}", 212, 280}},
                                              100, 0),
                                 rowParagraph({{"\\begin{drcases}", 80, 150}, {"<math>", 152, 200},
                                               {"\\end{drcases}", 202, 280}},
                                              114, 4)});
        auto* drawings = new QVArray();
        for (QVObject* drawing : c.drawings)
            drawings->addObject(drawing);
        int32_t justification = -1;
        QVArray* group = QVDocxPageSection::selectMergeGroup(rows, &justification, nullptr, 0.0f, drawings);
        EXPECT_EQ(group->count(), c.expected);
        group->release();
        drawings->release();
    }
}

TEST_F(ParagraphSpacingTest, LinesThatBreakAWordStayWithTheirOtherHalf)
{
    // An item of two lines: a bullet, its text at 90, the second line
    // starting there and ending short. Its first line ends in a broken word.
    auto* first = new QVDocxRunTextLine(arrayOf(
        {makeRun("\xE2\x80\xA2", 72, 5, 100, 12, 0), makeRun("the code and writing the doc-", 90, 442, 100, 12, 1)}));
    first->autorelease();
    auto* item = new QVDocxParagraph(arrayOf({first}), 0, 14, 0, 0, pageRecord(), QVRect{{72, 88}, {468, 14}});
    item->autorelease();
    item->paragraphProperties.leftIndent = 0.0f;
    QVDocxParagraph* rest = lineParagraph("umentation, after which it is ready.", 90, 200, 114);
    rest->paragraphProperties.leftIndent = 18.0f;
    int32_t justification = -1;
    QVArray* group = QVDocxPageSection::selectMergeGroup(arrayOf({item, rest}), &justification);
    EXPECT_EQ(group->count(), 2);
    group->release();
    // Without the broken word the second line opens a paragraph of its own.
    QVDocxParagraph* plain = lineParagraph("Another paragraph, indented.", 90, 200, 114);
    plain->paragraphProperties.leftIndent = 18.0f;
    auto* whole = new QVDocxRunTextLine(
        arrayOf({makeRun("\xE2\x80\xA2", 72, 5, 100, 12, 0), makeRun("the code and writing the notes", 90, 442, 100, 12, 1)}));
    whole->autorelease();
    auto* itemWithoutBreak = new QVDocxParagraph(arrayOf({whole}), 0, 14, 0, 0, pageRecord(), QVRect{{72, 88}, {468, 14}});
    itemWithoutBreak->autorelease();
    EXPECT_EQ(groupSize(arrayOf({itemWithoutBreak, plain})), 1);

    // A paragraph of one line that nearly fills the measure, then after a
    // wider gap a paragraph whose first line breaks a word: the one line
    // stays alone, and the broken word's halves go together.
    QVArray* column = arrayOf({lineParagraph("The repository holds the archives built for it", 72, 450, 100, 12, 0),
                               lineParagraph("Additional documentation contains list-", 72, 460, 120, 12, 1),
                               lineParagraph("ing its contents and requirements.", 72, 200, 134, 12, 2)});
    EXPECT_EQ(groupSize(column), 1);
    EXPECT_EQ(groupSize(column->subarrayWithRange(1, 2)), 2);
}

TEST_F(ParagraphSpacingTest, HangingFirstLineJoinsWhereItsTextStarts)
{
    // "1." then text at 90; the ragged line below starts where that text
    // does, or further right.
    auto* first = new QVDocxRunTextLine(
        arrayOf({makeRun("1.", 72, 10, 100, 12, 0), makeRun("Numbered item text that fills", 90, 442, 100, 12, 1)}));
    first->autorelease();
    auto* item = new QVDocxParagraph(arrayOf({first}), 0, 14, 0, 0, pageRecord(), QVRect{{72, 88}, {468, 14}});
    item->autorelease();
    for (float left : {90.0f, 100.0f}) {
        SCOPED_TRACE(left);
        QVArray* paragraphs = arrayOf({item, lineParagraph("goes on below", left, 420 + 90 - left, 114),
                                       lineParagraph("and ends here", left, 100, 128)});
        EXPECT_EQ(groupSize(paragraphs), left == 90.0f ? 3 : 1);
    }
}

TEST_F(ParagraphSpacingTest, LineEndHyphens)
{
    struct Case {
        const char* line;
        const char* next;
        int32_t expected;
    };
    const std::string text = "a Bessel-like value\n";
    const Case cases[] = {
        {"the first argu-", "ment of it", kQVDocxBrokenWord},
        {"Topo-", "logie und", kQVDocxBrokenWord},
        {"unterschiedli\xE2\x80\x90", "chem Wert", kQVDocxBrokenWord},
        {"S-", "PLUS", kQVDocxHyphenatedWord},
        {"a well-", "known word", kQVDocxHyphenatedWord},
        {"the high-", "est peak", kQVDocxBrokenWord},
        {"a two-sample-", "test", kQVDocxHyphenatedWord},
        {"a bessel-", "like one", kQVDocxBrokenWord},
        {"a Bessel-", "like one", kQVDocxHyphenatedWord},
        {"of x-", "axis", kQVDocxHyphenatedWord},
        {"is non-", "numeric here", kQVDocxHyphenatedWord},
        {"a right-", "hand side", kQVDocxHyphenatedWord},
        {"with righ-", "test", kQVDocxBrokenWord},
        {"One-", "and two-sample", kQVDocxHyphenatedPrefix},
        {"Anfangs-", "und Endpunkt", kQVDocxHyphenatedPrefix},
        {"a dash -", "and more", kQVDocxNoLineEndHyphen},
        {"a number 12-", "15", kQVDocxNoLineEndHyphen},
        {"no hyphen", "at all", kQVDocxNoLineEndHyphen},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(QVDocxPageSection::lineEndHyphen(c.line, c.next, text), c.expected);
    }
}

TEST_F(ParagraphSpacingTest, BrokenWordJoinsWithASoftHyphen)
{
    QVArray* lines = paragraphsOf({{"the first argu-", {72, 460}}, {"ment and One-", {72, 460}}, {"and two", {72, 60}}});
    int32_t justification = -1;
    QVArray* group = QVDocxPageSection::selectMergeGroup(lines, &justification);
    ASSERT_EQ(group->count(), 3);
    QVDocxParagraph* merged = QVDocxPageSection::mergeParagraphs(group, justification);
    group->release();
    EXPECT_EQ(runText(merged, 0), "the first argu\xC2\xAD");
    // The hyphen standing for a word keeps its blank.
    EXPECT_EQ(runText(merged, 1), "ment and One- ");
    const std::string text(merged->text->bytes, static_cast<size_t>(merged->text->length));
    EXPECT_EQ(text, "the first argu\xC2\xADment and One- and two");
    merged->release();
}

TEST_F(ParagraphSpacingTest, IdeographicLinesJoinWithoutSpace)
{
    // "中文文本" then "继续": 3-byte characters on both sides.
    QVArray* chinese = paragraphsOf({{"\xE4\xB8\xAD\xE6\x96\x87\xE6\x96\x87\xE6\x9C\xAC", {72, 460}},
                                     {"\xE7\xBB\xA7\xE7\xBB\xAD", {72, 200}}});
    int32_t justification = 0;
    QVArray* group = QVDocxPageSection::selectMergeGroup(chinese, &justification);
    ASSERT_EQ(group->count(), 2);
    QVDocxParagraph* merged = QVDocxPageSection::mergeParagraphs(group, justification);
    group->release();
    EXPECT_EQ(runText(merged, 0), "\xE4\xB8\xAD\xE6\x96\x87\xE6\x96\x87\xE6\x9C\xAC");
    merged->release();
}

TEST_F(ParagraphSpacingTest, IndentedFirstLineBecomesFirstLineIndent)
{
    QVArray* paragraphs = paragraphsOf(
        {{"Indented first line", {90, 442}}, {"second line of text", {72, 460}}, {"third and last", {72, 100}}});
    static_cast<QVDocxParagraph*>(paragraphs->objectAtIndex(0))->paragraphProperties.leftIndent = 18.0f;
    static_cast<QVDocxParagraph*>(paragraphs->objectAtIndex(1))->paragraphProperties.leftIndent = 0.0f;
    static_cast<QVDocxParagraph*>(paragraphs->objectAtIndex(2))->paragraphProperties.leftIndent = 0.0f;
    int32_t justification = -1;
    QVArray* group = QVDocxPageSection::selectMergeGroup(paragraphs, &justification);
    ASSERT_EQ(group->count(), 3);
    QVDocxParagraph* merged = QVDocxPageSection::mergeParagraphs(group, justification);
    group->release();
    EXPECT_FLOAT_EQ(merged->paragraphProperties.firstLineIndent, 18.0f);
    EXPECT_FLOAT_EQ(merged->paragraphProperties.leftIndent, 0.0f);
    merged->release();

    // Two lines whose second is indented further: not one paragraph.
    QVArray* pair = paragraphsOf({{"First line of text", {72, 460}}, {"indented", {72, 200}}});
    static_cast<QVDocxParagraph*>(pair->objectAtIndex(1))->paragraphProperties.leftIndent = 10.0f;
    EXPECT_EQ(groupSize(pair), 1);
}

// A filled shape painted under the text: its outline and fill.
void addFill(QVDocxPage* page, const std::function<void(QVPath*)>& outline)
{
    auto* run = new QVDocxRunPath();
    run->info = new QVDocxPathInfo();
    run->info->filled = true;
    auto* path = new QVPath();
    outline(path);
    run->setPath(path);
    path->release();
    run->order = -1;
    page->pathRuns->addObject(run);
    run->release();
}

// Running text and a short line under it make one paragraph on one ground
// (a shape that is no box, such as an ellipse, is none); on two boxes, one
// under each (a slide's block and the title bar of the block below), or
// with a box under one alone, two.
TEST_F(ParagraphSpacingTest, FinishColumnsKeepsLinesOnDifferentBoxesApart)
{
    QVPDFOptions options;
    QVDocxSharedContext::sharedContext()->options = &options;
    auto box = [](float top, float height) {
        return [=](QVPath* p) { p->addRect(60, top, 480, height); };
    };
    auto ellipse = [](QVPath* p) {
        const float cx = 300, cy = 110, rx = 240, ry = 9, k = 0.5523f;
        p->moveTo(cx + rx, cy);
        p->curveTo(cx + rx, cy + k * ry, cx + k * rx, cy + ry, cx, cy + ry);
        p->curveTo(cx - k * rx, cy + ry, cx - rx, cy + k * ry, cx - rx, cy);
        p->curveTo(cx - rx, cy - k * ry, cx - k * rx, cy - ry, cx, cy - ry);
        p->curveTo(cx + k * rx, cy - ry, cx + rx, cy - k * ry, cx + rx, cy);
        p->close();
    };
    const struct {
        const char* what;
        std::vector<std::function<void(QVPath*)>> fills;
        int32_t paragraphs;
    } cases[] = {
        {"no ground", {}, 1},
        {"one box", {box(85, 40)}, 1},
        {"a box each", {box(88, 16), box(103.5f, 15)}, 2},
        {"a box under the first alone", {box(88, 16)}, 2},
        {"an ellipse under the second", {ellipse}, 1},
    };
    const float transform[6] = {1, 0, 0, 1, 0, 0};
    for (const auto& c : cases) {
        auto* page = new QVDocxPage(1, 0, true, true, nullptr, 612, 792, transform);
        for (const auto& fill : c.fills)
            addFill(page, fill);
        auto* section = new QVDocxPageSection(pageRecord());
        section->page = page;
        section->columns->addObject(paragraphsOf({{"Running text goes on and", {72, 460}}, {"Next", {72, 200}}}));
        section->finishColumns();
        EXPECT_EQ(static_cast<QVArray*>(section->columns->objectAtIndex(0))->count(), c.paragraphs) << c.what;
        section->release();
        page->release();
    }
    QVDocxSharedContext::sharedContext()->options = nullptr;
}

TEST_F(ParagraphSpacingTest, FinishColumnsMergesOnlyWithTheOption)
{
    QVPDFOptions options;
    QVDocxSharedContext::sharedContext()->options = &options;
    for (bool mergeOption : {true, false}) {
        SCOPED_TRACE(mergeOption);
        options.wordOptions->isMergeParagraph = mergeOption;
        auto* section = new QVDocxPageSection(pageRecord());
        section->columns->addObject(paragraphsOf({{"Running text goes on and", {72, 460}}, {"continues", {72, 200}}}));
        section->finishColumns();
        ASSERT_EQ(section->columns->count(), 1);
        EXPECT_EQ(static_cast<QVArray*>(section->columns->objectAtIndex(0))->count(), mergeOption ? 1 : 2);
        section->release();
    }
    QVDocxSharedContext::sharedContext()->options = nullptr;
}

TEST_F(ParagraphSpacingTest, MergedLinesTakeTheHeightTheyTookAsLines)
{
    // Line slots of 14 for 12-point lines: each line's spacing is its own
    // height, the rest of the slot goes before it. Merged or not, the
    // column is as tall, so the text below stays where it was.
    QVPDFOptions options;
    QVDocxSharedContext::sharedContext()->options = &options;
    float heights[2] = {0.0f, 0.0f};
    for (bool mergeOption : {true, false}) {
        SCOPED_TRACE(mergeOption);
        options.wordOptions->isMergeParagraph = mergeOption;
        auto* section = new QVDocxPageSection(pageRecord());
        section->columns->addObject(paragraphsOf({{"Running text goes on and", {72, 460}},
                                                  {"continues on the next line", {72, 460}},
                                                  {"and on a third one", {72, 460}},
                                                  {"to end here", {72, 200}}}));
        section->finishColumns();
        const auto* column = static_cast<QVArray*>(section->columns->objectAtIndex(0));
        EXPECT_EQ(column->count(), mergeOption ? 1 : 4);
        for (int32_t i = 0; i < column->count(); ++i) {
            const auto* paragraph = static_cast<const QVDocxParagraph*>(column->objectAtIndex(i));
            const QVDocxParagraphProperties& p = paragraph->paragraphProperties;
            heights[mergeOption ? 0 : 1] +=
                p.spaceBefore + p.lineSpacing * static_cast<float>(paragraph->textLines->count()) + p.spaceAfter;
        }
        section->release();
    }
    QVDocxSharedContext::sharedContext()->options = nullptr;
    EXPECT_GT(heights[1], 50.0f);
    EXPECT_NEAR(heights[0], heights[1], 0.3f);
}

TEST_F(ParagraphSpacingTest, IndentedPairInTheRightHalfOfAWideFrameIsLeftAligned)
{
    // A paragraph set beside a figure: its lines stand in the right half
    // of a frame as wide as the page. A first line indented by 12 points
    // over a full line ending at the same edge is a first-line indent, not
    // right-aligned text; a short line ending there is right-aligned.
    struct Case {
        const char* name;
        float firstLeft, firstWidth;
        int32_t expected;
    };
    const Case cases[] = {{"indented first line", 330, 230, 0}, {"short right-aligned line", 480, 80, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QVArray* pair = paragraphsOf({{"At initialization the plate", {c.firstLeft, c.firstWidth}},
                                      {"and the sample are placed apart", {318, 242}}});
        for (int32_t i = 0; i < pair->count(); ++i)
            static_cast<QVDocxParagraph*>(pair->objectAtIndex(i))->frame = QVRect{{36, 86}, {540, 14}};
        int32_t justification = -1;
        QVArray* group = QVDocxPageSection::selectMergeGroup(pair, &justification);
        EXPECT_EQ(group->count(), 2);
        EXPECT_EQ(justification, c.expected);
        group->release();
    }
}

TEST_F(ParagraphSpacingTest, MergedRightIndentCountsFromWhereTheTextEnds)
{
    // Lines ending at 532 in a frame ending at 540. The spaces the merge
    // adds at line ends do not count; ragged text gets 3 points to spare,
    // justified text (stretched to the measure) one.
    struct Case {
        const char* name;
        float secondWidth;
        int32_t justification;
        float rightIndent;
    };
    const Case cases[] = {{"justified", 460, 3, 7.0f}, {"ragged", 450, 0, 5.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QVArray* three = paragraphsOf(
            {{"one line of text", {72, 460}}, {"two lines of it", {72, c.secondWidth}}, {"three", {72, 100}}});
        int32_t justification = -1;
        QVArray* group = QVDocxPageSection::selectMergeGroup(three, &justification);
        ASSERT_EQ(group->count(), 3);
        ASSERT_EQ(justification, c.justification);
        QVDocxParagraph* merged = QVDocxPageSection::mergeParagraphs(group, justification);
        group->release();
        EXPECT_FLOAT_EQ(merged->paragraphProperties.rightIndent, c.rightIndent);
        merged->release();
    }
}

TEST_F(ParagraphSpacingTest, AlignmentOfThreeLines)
{
    struct Case {
        const char* name;
        float lefts[3];
        float widths[3];
        int32_t expected;
    };
    const Case cases[] = {
        {"justified", {72, 72, 72}, {460, 460, 100}, 3},
        {"left", {72, 72, 72}, {300, 460, 100}, 0},
        {"right", {172, 72, 272}, {360, 460, 260}, 1},
        {"centred", {172, 122, 222}, {260, 360, 160}, 2},
        {"hanging then justified", {60, 72, 72}, {472, 460, 300}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QVArray* three = paragraphsOf({{"one line", {c.lefts[0], c.widths[0]}},
                                       {"two line", {c.lefts[1], c.widths[1]}},
                                       {"three", {c.lefts[2], c.widths[2]}}});
        EXPECT_EQ(QVDocxPageSection::alignmentOfThree(three), c.expected);
        EXPECT_EQ(QVDocxPageSection::alignmentOfGroup(three), c.expected);
    }
    EXPECT_EQ(QVDocxPageSection::alignmentOfThree(arrayOf({})), 0);
}

TEST_F(ParagraphSpacingTest, PitchMayNotShrinkMuch)
{
    QVArray* lines = paragraphsOf({{"one", {72, 100}}, {"two", {72, 100}}});
    EXPECT_TRUE(QVDocxPageSection::pitchFits(lines, 14.0f));
    // Slots of 14 for a pitch of 20: the lines stand much closer.
    EXPECT_FALSE(QVDocxPageSection::pitchFits(lines, 20.0f));
}

} // namespace
