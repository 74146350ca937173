// The sheet layout and the page sheet built from it: duplicate runs,
// overlapping text under the three modes, wrapped lines, row and column
// numbers, spans, and the cells, rows, columns and merged ranges.
#include "ExcelTestSupport.h"

#include "excel/QVExcelFixedPitchTable.h"
#include "excel/QVExcelStyle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

using exceltest::makeRun;
using exceltest::runWithText;

std::vector<std::string> runTexts(const qv::QVExcelPage* page)
{
    std::vector<std::string> texts;
    for (int32_t i = 0; i < page->allRunTextArray->count(); ++i)
        texts.push_back(exceltest::runAt(page->allRunTextArray, i)->text->bytes);
    return texts;
}

// The blank the parser added between two letters of letter-spaced print
// comes out again: the bytes marked after it (a word break, raised text,
// text printed over) move back with the text, those before it stay.
TEST(ExcelRun, JoiningAtAnAddedBlankMovesTheMarkedBytesBack)
{
    qv::QVExcelRunText* run = makeRun("T racked head^2 bold", 0, 60, 0);
    auto addBreak = [run](int32_t offset, bool added) {
        qv::QVExcelRunText::WordBreak b;
        b.offset = offset;
        b.resume = offset + 1;
        b.addedBlank = added;
        run->wordBreaks.push_back(b);
    };
    addBreak(1, true);
    addBreak(8, false);
    addBreak(15, true);
    run->shiftedTexts.push_back({13, 15, true});
    run->noteBoldText(16, 20);
    run->joinAtAddedBlank(0);
    EXPECT_STREQ(run->text->bytes, "Tracked head^2 bold");
    ASSERT_EQ(run->wordBreaks.size(), 2u);
    EXPECT_EQ(run->wordBreaks[0].offset, 7);
    EXPECT_EQ(run->wordBreaks[1].offset, 14);
    EXPECT_EQ(run->wordBreaks[1].resume, 15);
    EXPECT_EQ(run->textOnTheLine(), "Tracked head bold");
    EXPECT_TRUE(run->isBoldAt(15));
    EXPECT_FALSE(run->isBoldAt(14));
    // A break of blank glyphs read from the page stays.
    run->joinAtAddedBlank(0);
    EXPECT_STREQ(run->text->bytes, "Tracked head^2 bold");
    run->release();
}

TEST(ExcelLayout, OverprintedDuplicatesLeaveTheLaterRun)
{
    exceltest::ExcelOptions options;
    exceltest::ExcelFixture fixture;
    qv::QVExcelRunText* first = makeRun("Bold", 10, 40, 100);
    qv::QVExcelRunText* second = makeRun("Bold", 10.5f, 40.5f, 100.5f);
    first->runOrder = 1;
    second->runOrder = 2;
    qv::QVExcelPage* page = fixture.page({first, second});
    page->layoutAllRunTexts();
    ASSERT_EQ(page->allRunTextArray->count(), 1);
    EXPECT_EQ(exceltest::runAt(page->allRunTextArray, 0)->runOrder, 2);
    page->release();
}

// Of runs of one text near each other only those lying over another (within
// half its advance) are copies: equal narrow letters of small print set one
// after another stay, a one-letter word printed four times half a point
// apart is one.
TEST(ExcelLayout, OnlyCopiesLyingOverARunAreDuplicates)
{
    const struct {
        const char* what;
        const char* text;
        std::vector<float> lefts;
        float advance;
        std::vector<std::string> texts;
    } cases[] = {
        {"3-point l l, set right to left", "l", {10.67f, 10.0f}, 0.67f, {"ll"}},
        {"6.5-point l l", "l", {10.0f, 11.44f}, 1.44f, {"ll"}},
        {"5-point I printed four times", "I", {10.0f, 10.5f, 11.0f, 11.5f}, 1.39f, {"I"}},
    };
    for (const auto& c : cases) {
        exceltest::ExcelOptions options;
        exceltest::ExcelFixture fixture;
        std::vector<qv::QVExcelRunText*> runs;
        for (size_t i = 0; i < c.lefts.size(); ++i) {
            runs.push_back(makeRun(c.text, c.lefts[i], c.lefts[i] + c.advance, 100, 5.0f));
            runs.back()->runOrder = static_cast<int32_t>(i);
        }
        qv::QVExcelPage* page = fixture.page(runs);
        page->layoutAllRunTexts();
        EXPECT_EQ(runTexts(page), c.texts) << c.what;
        page->release();
    }
}

TEST(ExcelLayout, OverlapTextModesCloseDifferentGaps)
{
    // Gaps of 1, 2.5 and 4 points between four runs of one line.
    const struct {
        int32_t mode;
        std::vector<std::string> texts;
    } cases[] = {
        {0, {"ab", "c", "d"}},
        {1, {"abc", "d"}},
        {2, {"ab", "c", "d"}},
    };
    for (const auto& c : cases) {
        exceltest::ExcelOptions options;
        options.options.overlapText = c.mode;
        options.apply();
        exceltest::ExcelFixture fixture;
        qv::QVExcelPage* page = fixture.page({makeRun("a", 0, 10, 0), makeRun("b", 11, 21, 0),
                                              makeRun("c", 23.5f, 33.5f, 0), makeRun("d", 37.5f, 47.5f, 0)});
        page->layoutAllRunTexts();
        EXPECT_EQ(runTexts(page), c.texts) << "mode " << c.mode;
        page->release();
    }
}

// The lines go on after a blank, but where a line ends or the next starts
// with a character of a script written without blanks between its words,
// or ends with a dash on a word, or with a word's hyphen where the line is
// one of words filling the paragraph's width, or where a delimiter's pieces
// (signs of a private use) meet; a line holding other signs than ASCII takes
// the blank as well, and so does a word meeting such a piece.
TEST(ExcelLayout, WrappedLinesOfOneColumnBecomeOneRun)
{
    const struct {
        const char* first;
        const char* second;
        const char* joined;
        float firstRight = 150.0f;
        float secondRight = 100.0f;
    } cases[] = {
        {"first line", "second", "first line second"},
        {"日本", "語", "日本語"},
        {"使用 xeCJK", "宏包", "使用 xeCJK宏包"},
        {"•⟨col⟩ (Color) is a standard", "triplet", "•⟨col⟩ (Color) is a standard triplet"},
        {"pages 741–", "749 and", "pages 741–749 and"},
        {"a word —", "a dash", "a word — a dash"},
        {"\xef\xa3\xab", "\xef\xa3\xac", "\xef\xa3\xab\xef\xa3\xac"},
        {"depth", "\xef\xa3\xac" "height/depth", "depth \xef\xa3\xac" "height/depth"},
        {"height/depth \xef\xa3\xac", "extra", "height/depth \xef\xa3\xac extra"},
        {"“small diagrams,” e.g., typ-", "ing", "“small diagrams,” e.g., typ-ing"},
        {"the pre-", "and post-processing", "the pre- and post-processing"},
        {"lseq-", "lsequ", "lseq- lsequ"},
        {"a short line's typ-", "ing and a line that fills it", "a short line's typ- ing and a line that fills it",
         100.0f, 150.0f},
    };
    for (const auto& c : cases) {
        exceltest::ExcelOptions options;
        exceltest::ExcelFixture fixture;
        // The tall run on the left holds both lines in one band.
        qv::QVExcelRunText* tall = makeRun("Tall", 10, 40, 0, 40.0f);
        qv::QVExcelRunText* one = makeRun(c.first, 60, c.firstRight, 0);
        qv::QVExcelRunText* two = makeRun(c.second, 60, c.secondRight, 13);
        qv::QVExcelPage* page = fixture.page({tall, one, two});
        page->layoutAllRunTexts();
        EXPECT_NE(runWithText(page, c.joined), nullptr) << ::testing::PrintToString(runTexts(page));
        page->release();
    }
}

TEST(ExcelLayout, RunsOfALeafOnDifferentBaselinesGetRowsFromTheBottomUp)
{
    exceltest::ExcelOptions options;
    exceltest::ExcelFixture fixture;
    qv::QVExcelPage* page = fixture.page({makeRun("A", 10, 50, 0), makeRun("B", 20, 60, 5)});
    page->layoutAllRunTexts();
    EXPECT_EQ(runWithText(page, "B")->rowIndex, 1);
    EXPECT_EQ(runWithText(page, "A")->rowIndex, 2);
    page->release();
}

TEST(ExcelLayout, ColumnKeysWithinTwoPointsShareAColumn)
{
    exceltest::ExcelOptions options;
    exceltest::ExcelFixture fixture;
    qv::QVExcelPage* page = fixture.page(
        {makeRun("a", 100.2f, 100.9f, 0), makeRun("b", 101.0f, 101.8f, 20), makeRun("c", 103.0f, 104.0f, 40)});
    const int32_t rows[] = {1, 2, 3};
    for (int32_t i = 0; i < 3; ++i)
        exceltest::runAt(page->allRunTextArray, i)->rowIndex = rows[i];
    page->repairColumnNumbers();
    EXPECT_EQ(runWithText(page, "a")->columnKey, 101);
    EXPECT_EQ(runWithText(page, "b")->columnKey, 101);
    EXPECT_EQ(runWithText(page, "c")->columnKey, 103);
    EXPECT_EQ(runWithText(page, "a")->columnIndex, 1);
    EXPECT_EQ(runWithText(page, "b")->columnIndex, 1);
    EXPECT_EQ(runWithText(page, "c")->columnIndex, 2);
    page->release();
}

TEST(ExcelLayout, OverlappingColumnsMergeUnlessTheyShareARow)
{
    for (const bool shareRow : {true, false}) {
        exceltest::ExcelOptions options;
        exceltest::ExcelFixture fixture;
        qv::QVExcelPage* page = fixture.page({makeRun("a1", 10, 50, 0), makeRun("a4", 10, 50, 60),
                                              makeRun("b4", 45, 90, 60), makeRun("b5", 45, 90, 80)});
        const int32_t rows[] = {1, 4, shareRow ? 4 : 6, 5};
        const int32_t columns[] = {1, 1, 2, 2};
        for (int32_t i = 0; i < 4; ++i) {
            exceltest::runAt(page->allRunTextArray, i)->rowIndex = rows[i];
            exceltest::runAt(page->allRunTextArray, i)->columnIndex = columns[i];
        }
        page->mergeOverlappingColumns();
        EXPECT_EQ(runWithText(page, "b5")->columnIndex, shareRow ? 2 : 1);
        page->release();
    }
    // A column of a single run merges even though it shares a row.
    exceltest::ExcelOptions options;
    exceltest::ExcelFixture fixture;
    qv::QVExcelPage* page = fixture.page({makeRun("a1", 10, 50, 0), makeRun("a4", 10, 50, 60),
                                          makeRun("b4", 45, 90, 60)});
    const int32_t rows[] = {1, 4, 4};
    const int32_t columns[] = {1, 1, 2};
    for (int32_t i = 0; i < 3; ++i) {
        exceltest::runAt(page->allRunTextArray, i)->rowIndex = rows[i];
        exceltest::runAt(page->allRunTextArray, i)->columnIndex = columns[i];
    }
    page->mergeOverlappingColumns();
    EXPECT_EQ(runWithText(page, "b4")->columnIndex, 1);
    page->release();
}

// The runs of fixed-pitch lines as the parser makes them from glyphs set at
// a 7.2-point pitch (0.6 of the runs' 12-point size) with no blank glyphs:
// words two or more blanks apart are runs of their own, words one blank
// apart one run with a word break.
std::vector<qv::QVExcelRunText*> fixedPitchRuns(const std::vector<std::string>& lines)
{
    constexpr float kPitch = 7.2f;
    std::vector<qv::QVExcelRunText*> runs;
    for (size_t row = 0; row < lines.size(); ++row) {
        const std::string& line = lines[row];
        for (size_t start = line.find_first_not_of(' '); start != std::string::npos;) {
            size_t end = start;
            while (end < line.size() && !(line[end] == ' ' && (end + 1 == line.size() || line[end + 1] == ' ')))
                ++end;
            const std::string text = line.substr(start, end - start);
            qv::QVExcelRunText* run =
                makeRun(text, kPitch * start, kPitch * end, 14.0f * static_cast<float>(row));
            for (size_t blank = text.find(' '); blank != std::string::npos; blank = text.find(' ', blank + 1)) {
                qv::QVExcelRunText::WordBreak b;
                b.offset = static_cast<int32_t>(blank);
                b.resume = b.offset + 1;
                b.leftX = kPitch * (start + blank);
                b.rightX = b.leftX + kPitch;
                b.wordSpace = kPitch;
                run->wordBreaks.push_back(b);
            }
            runs.push_back(run);
            start = line.find_first_not_of(' ', end);
        }
    }
    return runs;
}

// Figures one blank apart are parted where another line of their block has
// a word standing over each (headings over their columns), and the lines of
// a fixed-pitch table where its figures line up at their right edges; the
// digit groups of numbers in a column under one heading, figures quoted in
// a sentence, the items of a list, labels and code stay whole.
// A run of another face set against the run before it with no blank (a
// roman "\" in smaller print before a bold command name, a name in the
// margin running on into the text) is a piece of one word: one column. A
// listing's line numbers in smaller print stay a column of their own
// beside the code, even half a point from it or where the number is the
// listing's only one, right of a label.
TEST(ExcelLayout, PiecesOfOneWordKeepTheirColumn)
{
    struct Placed {
        const char* text;
        float left;
        float right;
        float baseline;
        double size;
        // Printed in red (a command name), not black.
        bool red = false;
    };
    const struct {
        const char* name;
        std::vector<Placed> runs;
        const char* first;
        const char* second;
        bool together;
    } cases[] = {
        {"a small backslash opening a line",
         {{"deﬁned such a synonym. There are slurred", 72, 368, 0, 13.09},
          {"\\", 72, 76.98, 16, 9.96},
          {"shdblx, and slurred thumb doublings", 76.98f, 287.7f, 16, 13.09},
          {"\\", 291.68f, 296.66f, 16, 9.96},
          {"stdblx. There are the shaken doubling and", 296.66f, 540, 16, 13.09},
          {"thumb doubling on d", 72, 190, 32, 13.09}},
         "\\", "shdblx, and slurred thumb doublings", true},
        {"a name run on from the margin",
         {{"is 750 mmu, see section 6 Glyph bounds.", 127.56f, 480, 0, 10.29},
          {"For reference, the Greek alphabet and", 127.56f, 500, 14, 10.29},
          {"Initially, mathspec defines control", 154.83f, 524, 28, 8.37},
          {"ern, because they are similar in form", 154.83f, 524, 40, 8.37},
          {"of these control sequences are preserved", 154.83f, 524, 52, 8.37},
          {"\\exchangeforms", 55.54f, 127.56f, 72, 10.29, true},
          {"{list}", 127.56f, 159.13f, 72, 10.29}},
         "\\exchangeforms", "{list}", true},
        {"line numbers half a point before their code",
         {{"3", 97.91f, 101.33f, 0, 5.38},
          {"\\psgrid[subgriddiv=0]", 101.83f, 359.3f, 0, 8.07},
          {"4", 97.91f, 101.33f, 12, 5.38},
          {"\\psElectricfield[Q={[1 2 0]},", 101.83f, 400, 12, 8.07},
          {"5", 97.91f, 101.33f, 24, 5.38},
          {"\\psEquipotential[Q={[1 2 0]}]", 101.83f, 420, 24, 8.07}},
         "5", "\\psEquipotential[Q={[1 2 0]}]", false},
        {"a one-line listing's number right of a label",
         {{"pagesel", 79.85f, 111.23f, 395.76f, 8.97}, {"pagesel is ignored.", 149.17f, 228.22f, 395.76f, 9.96},
          {"for HTML output:", 68.64f, 132.01f, 416.9f, 7.97},
          {"1", 144.0f, 147.47f, 417.19f, 6.97},
          {"\\LWR@ProvidesPackageDrop{pagesel}[2016/05/16]", 149.28f, 351.03f, 417.19f, 8.97},
          {"File 355", 102.01f, 134.04f, 458.85f, 9.96}},
         "1", "\\LWR@ProvidesPackageDrop{pagesel}[2016/05/16]", false},
        // A footnote's mark raised after a typewriter word of its size, and
        // the semicolon set close after the mark on the word's line.
        {"a raised mark after a word",
         {{"\\fpeval", 103.11f, 136.59f, 623.14f, 7.97},
          {"du package", 139.08f, 184.97f, 623.14f, 9.96},
          {"xfp", 187.46f, 201.81f, 623.14f, 7.97},
          {"1", 203.47f, 207.18f, 619.52f, 7.97},
          {";", 208.92f, 211.27f, 623.14f, 9.96}},
         "xfp", "1", true},
        {"a semicolon after a raised mark",
         {{"\\fpeval", 103.11f, 136.59f, 623.14f, 7.97},
          {"du package", 139.08f, 184.97f, 623.14f, 9.96},
          {"xfp", 187.46f, 201.81f, 623.14f, 7.97},
          {"1", 203.47f, 207.18f, 619.52f, 7.97},
          {";", 208.92f, 211.27f, 623.14f, 9.96}},
         "1", ";", true},
        // A lowered index is no line number: the quote after it goes on.
        {"a closing quote after a lowered index",
         {{"to \u201Da", 53.86f, 81.28f, 87.73f, 9.96},
          {"\\b", 95.3f, 121.84f, 87.73f, 8.47},
          {"10", 127.42f, 135.36f, 89.23f, 6.97},
          {"\u201D.", 135.86f, 141.3f, 87.73f, 9.96}},
         "10", "\u201D.", true},
        // A footnote's raised mark opening its line goes on into its note.
        {"a raised mark opening its note",
         {{"2", 164.35f, 167.34f, 653.87f, 5.98},
          {"To otoczenie pochodzi z amsmath.", 167.84f, 300.87f, 657.68f, 8.97},
          {"do tej paczki mo\u017Cesz u\u017Cy\u0107", 151.7f, 262.87f, 668.64f, 8.97}},
         "2", "To otoczenie pochodzi z amsmath.", true},
        // A logo's letter kerned into the lowered "E" before it goes on
        // from it, though a line above starts where it does.
        {"a logo's letter after its lowered E",
         {{"ride jaoks. Avaldati esmakordselt T", 85.4f, 227.93f, 261.2f, 8.97},
          {"LuaT", 62.36f, 83.73f, 281.96f, 8.97},
          {"E", 82.2f, 88.47f, 283.89f, 8.97},
          {"X on pdfT", 87.32f, 131.6f, 281.96f, 8.97},
          {"J\u00E4rgnevas kirjeldame", 76.31f, 187.96f, 302.71f, 8.97}},
         "LuaT", "X on pdfT", true},
        // A raised mark with a word set close after it may open that
        // word's note: it does not go with the word before it.
        {"a mark opening the next note",
         {{"1", 62.96f, 66.79f, 648.93f, 7.67},
          {"Sep 10: Gandalf escapes from Orthanc,", 70.03f, 257.13f, 652.89f, 10.96},
          {"2", 259.87f, 263.71f, 648.93f, 7.67},
          {"Sep 14: Frodo & Bilbo\u2019s birthday", 266.95f, 423.16f, 652.89f, 10.96}},
         "Sep 10: Gandalf escapes from Orthanc,", "2", false},
        // Figures of one size set close off each other's baselines (a
        // plot's tick labels) are no index of one another.
        {"tick labels off each other's baselines",
         {{"\u22121", 100, 108.4f, 200, 4.98}, {"\u22124", 108.9f, 117.3f, 201.6f, 4.98}},
         "\u22121", "\u22124", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        exceltest::ExcelOptions options;
        exceltest::ExcelFixture fixture;
        std::vector<qv::QVExcelRunText*> runs;
        for (const Placed& p : c.runs) {
            const float height = static_cast<float>(p.size);
            qv::QVExcelRunText* run = makeRun(p.text, p.left, p.right, p.baseline - 0.75f * height, height);
            run->property->fontSize = p.size;
            if (p.red) {
                run->property->color->release();
                run->property->color = new qv::QVColor(0.6, 0.0, 0.0, 1.0);
            }
            runs.push_back(run);
        }
        qv::QVExcelPage* page = fixture.page(runs);
        page->layoutAllRunTexts();
        const qv::QVExcelRunText* first = runWithText(page, c.first);
        const qv::QVExcelRunText* second = runWithText(page, c.second);
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(first->columnIndex == second->columnIndex, c.together);
        page->release();
    }
}

TEST(ExcelLayout, FiguresOneBlankApartPartWhereTheBlockHasColumnsOverEach)
{
    const struct {
        const char* name;
        std::vector<std::string> lines;
        std::vector<std::string> runs; // sorted
    } cases[] = {
        {"headings over right-aligned columns",
         {"  A   B   C", "512 353 120", " 89  17 202"},
         {"120", "17", "202", "353", "512", "89", "A", "B", "C"}},
        {"figures with wider gaps under no heading",
         {"512 353 120", " 89  17  20"},
         {"120", "17", "20", "353", "512", "89"}},
        {"a number grouped by a blank under one heading",
         {"Item    Amount", "Rent    15 455", "Fees       999", "Tax     23 120"},
         {"15 455", "23 120", "999", "Amount", "Fees", "Item", "Rent", "Tax"}},
        {"figures in a sentence over headings",
         {"Growth in 2006 2007 was low", "          A    B"},
         {"A", "B", "Growth in 2006 2007 was low"}},
        {"a list of figures over headings", {"             A  B", "Sizes  5, 6, 9, 10"}, {"5, 6, 9, 10", "A", "B", "Sizes"}},
        // Data frames as R prints them: row numbers, right-aligned columns
        // one blank apart, row names of several words one blank from the
        // first column, headings one blank apart.
        {"a data frame's row numbers and columns",
         {"  x   y     z", "1 7 234  1.50", "2 3 455 22.25", "3 9 810  3.75"},
         {"1", "1.50", "2", "22.25", "234", "3", "3", "3.75", "455", "7", "810", "9", "x", "y", "z"}},
        {"row names of several words",
         {"                     wt  hp cyl", "Mazda RX4         2.620 110   6", "Hornet Sportabout 3.440 175   8"},
         {"110", "175", "2.620", "3.440", "6", "8", "Hornet Sportabout", "Mazda RX4", "cyl", "hp", "wt"}},
        {"every row's number grouped by a blank under one heading",
         {"  Item Amount", "1 Rent 15 455", "2 Fees    999", "3  Tax 23 120"},
         {"1", "15 455", "2", "23 120", "3", "999", "Amount", "Fees", "Item", "Rent", "Tax"}},
        // The heading names the columns: row numbers are a column of their
        // own though a figure follows one blank on, a column of words one
        // like any, and digit groups join within one heading's column,
        // which reaches left to the column before.
        {"row numbers before figures, words after them",
         {"   id   amount    ok      note", "1 101  1234.50  TRUE     plain", "2 102 -2001.00 FALSE two words",
          "3 103    15.25  TRUE         x"},
         {"-2001.00", "1", "101", "102", "103", "1234.50", "15.25", "2", "3", "FALSE", "TRUE", "TRUE", "amount", "id",
          "note", "ok", "plain", "two words", "x"}},
        {"row names before a column of words",
         {"               region units", "foxtrot   Low Country   120", "Far North High Plains    45",
          "delta           Coast     7"},
         {"120", "45", "7", "Coast", "Far North", "High Plains", "Low Country", "delta", "foxtrot", "region",
          "units"}},
        {"row names that end one blank before a figure on one row",
         {"                 wt  hp cyl", "Mazda RX4     2.620 110   6", "Mazda RX4 Wag 2.875 110   6"},
         {"110", "110", "2.620", "2.875", "6", "6", "Mazda RX4", "Mazda RX4 Wag", "cyl", "hp", "wt"}},
        {"numbers grouped by blanks wider than their heading",
         {"                 sales units", "Far North 1 234 567.50   120", "foxtrot      98 765.25    45",
          "delta         4 321.00     7"},
         {"1 234 567.50", "120", "4 321.00", "45", "7", "98 765.25", "Far North", "delta", "foxtrot", "sales",
          "units"}},
        // Figures in the lines' text, not columns of their own.
        {"labels naming ranges",
         {"Under 1 year  0.0156", "1 - 2 years   0.0287", "3 - 5 years   0.0419", "6 - 11 years  0.0920"},
         {"0.0156", "0.0287", "0.0419", "0.0920", "1 - 2 years", "3 - 5 years", "6 - 11 years", "Under 1 year"}},
        {"code", {"x <- c(1, 2, 3)", "y <- c(4, 5, 6)"}, {"x <- c(1, 2, 3)", "y <- c(4, 5, 6)"}},
    };
    for (const auto& c : cases) {
        exceltest::ExcelOptions options;
        exceltest::ExcelFixture fixture;
        qv::QVExcelPage* page = fixture.page(fixedPitchRuns(c.lines));
        page->splitRunsAtColumnGaps();
        std::vector<std::string> texts = runTexts(page);
        std::sort(texts.begin(), texts.end());
        EXPECT_EQ(texts, c.runs) << c.name;
        page->release();
    }
}

// The heading over a right-aligned column of a fixed-pitch table shares the
// column of its figures, though a prompt line across the page widens the
// row names' column to reach it (a matrix's "[,1]" went over the row names).
TEST(ExcelLayout, HeadingsOfAFixedPitchTableShareTheirFiguresColumns)
{
    exceltest::ExcelOptions options;
    exceltest::ExcelFixture fixture;
    qv::QVExcelPage* page = fixture.page(fixedPitchRuns({"> x <- array(1:20, dim=c(4,5))", "     [,1] [,2] [,3]",
                                                         "[1,]    1    5    9", "[2,]    2    6   10",
                                                         "[3,]    3    7   11"}));
    page->layoutAllRunTexts();
    const struct {
        const char* heading;
        const char* figure;
    } columns[] = {{"[,1]", "1"}, {"[,2]", "5"}, {"[,3]", "10"}};
    for (const auto& c : columns) {
        ASSERT_NE(runWithText(page, c.heading), nullptr) << ::testing::PrintToString(runTexts(page));
        EXPECT_EQ(runWithText(page, c.heading)->columnIndex, runWithText(page, c.figure)->columnIndex) << c.heading;
    }
    EXPECT_NE(runWithText(page, "[,1]")->columnIndex, runWithText(page, "[1,]")->columnIndex);
    page->release();
}

// A fixed-pitch table whose figures are each drawn twice at one place (a
// face made bold by printing it again) under a line of words ending where
// its columns end: each column's cells are its lines' copies, more than
// the table has lines (they were taken for one a line, and lines below the
// table were read), and every copy takes its column's left edge.
TEST(ExcelLayout, FixedPitchColumnsOfFiguresPrintedOverThemselves)
{
    constexpr float pitch = 6.0f;
    int32_t breaks = 0;
    auto word = [&breaks](int32_t cell, int32_t characters, bool number) {
        qv::QVExcelPitchWord w;
        w.left = static_cast<float>(cell) * pitch;
        w.inkRight = w.left + static_cast<float>(characters) * pitch;
        w.characters = characters;
        w.fontSize = 10.0;
        w.isNumber = number;
        w.breakIndex = breaks++;
        return w;
    };
    std::vector<qv::QVExcelPitchLine> lines;
    lines.push_back({12.0f, 10.0f, {word(0, 2, false), word(3, 2, false)}});
    for (int32_t row = 1; row <= 4; ++row) {
        qv::QVExcelPitchLine line{12.0f * static_cast<float>(row + 1), 10.0f, {}};
        for (int32_t copy = 0; copy < 2; ++copy) {
            line.words.push_back(word(1, 1, true));
            line.words.push_back(word(3, 2, true));
        }
        std::sort(line.words.begin(), line.words.end(),
                  [](const qv::QVExcelPitchWord& a, const qv::QVExcelPitchWord& b) { return a.left < b.left; });
        lines.push_back(line);
    }
    const qv::QVExcelFixedPitchColumns parts = qv::qv_excelFixedPitchColumns(lines);
    auto leftOf = [&parts](int32_t breakIndex) {
        const auto found = parts.columnLefts.find({nullptr, breakIndex});
        return found == parts.columnLefts.end() ? -1.0f : found->second;
    };
    // The first line's words, by the order they were made: the figures of
    // the first copy, then those of the second.
    EXPECT_FLOAT_EQ(leftOf(2), 1 * pitch);
    EXPECT_FLOAT_EQ(leftOf(3), 3 * pitch);
    EXPECT_FLOAT_EQ(leftOf(4), 1 * pitch);
    EXPECT_FLOAT_EQ(leftOf(5), 3 * pitch);
}

TEST(ExcelLayout, SpansReachIntoFreeNeighbours)
{
    exceltest::ExcelOptions options;
    exceltest::ExcelFixture fixture;
    // "wide" reaches over the next column, where only blanks stand in its
    // row; "tall" reaches into the next row, where nothing stands below it.
    qv::QVExcelPage* page = fixture.page({makeRun("wide", 10, 120, 0), makeRun("  ", 100, 110, 0),
                                          makeRun("tall", 10, 40, 20, 20.0f), makeRun("next", 100, 130, 32),
                                          makeRun("blocked", 100, 190, 60), makeRun("right", 150, 190, 80)});
    struct Placed {
        const char* text;
        int32_t row, column;
    };
    const Placed placed[] = {{"wide", 1, 1}, {"  ", 1, 2},      {"tall", 2, 1},
                             {"next", 3, 2}, {"blocked", 4, 2}, {"right", 4, 3}};
    for (const Placed& p : placed) {
        runWithText(page, p.text)->rowIndex = p.row;
        runWithText(page, p.text)->columnIndex = p.column;
    }
    page->calculateSpans();
    EXPECT_EQ(runWithText(page, "wide")->extraColumns, 1);
    EXPECT_EQ(runWithText(page, "tall")->extraRows, 1);
    EXPECT_EQ(runWithText(page, "blocked")->extraColumns, 0);
    EXPECT_EQ(runWithText(page, "next")->extraRows, 0);
    page->release();

    // A line set taller than its spacing reaches into the next row, where
    // its own column is free, and over the next column, free in its own
    // row: the range would cover the heading below and beside it ("x" hid
    // under "> df"), so the line keeps to its row.
    exceltest::ExcelFixture tall;
    page = tall.page({makeRun("> df", 10, 60, 0, 14.0f), makeRun("x", 40, 46, 11), makeRun("1", 10, 16, 22)});
    const Placed frame[] = {{"> df", 1, 1}, {"x", 2, 2}, {"1", 3, 1}};
    for (const Placed& p : frame) {
        runWithText(page, p.text)->rowIndex = p.row;
        runWithText(page, p.text)->columnIndex = p.column;
    }
    page->calculateSpans();
    EXPECT_EQ(runWithText(page, "> df")->extraRows, 0);
    EXPECT_EQ(runWithText(page, "> df")->extraColumns, 1);
    page->release();
}

TEST(ExcelPageSheet, SingleRunCellFrameRowAndColumn)
{
    exceltest::ExcelOptions options;
    exceltest::ExcelFixture fixture;
    qv::QVExcelPage* page = fixture.page({makeRun("1234", 10, 50, 100)});
    page->createPageSheet();
    ASSERT_EQ(page->sheetRows->count(), 1);
    ASSERT_EQ(page->sheetColumns->count(), 1);
    auto* row = static_cast<qv::QVExcelRow*>(page->sheetRows->objectAtIndex(0));
    auto* column = static_cast<qv::QVExcelColumn*>(page->sheetColumns->objectAtIndex(0));
    auto* cell = static_cast<qv::QVExcelCell*>(row->cells->objectAtIndex(0));
    const qv::QVExcelStringItemInfo* info = cell->stringItem->info;
    EXPECT_NEAR(info->frameLeft, 10.2f, 1e-4);
    EXPECT_NEAR(info->frameTop, 100.2f, 1e-4);
    EXPECT_NEAR(info->frameWidth, 39.6f, 1e-4);
    EXPECT_NEAR(info->frameHeight, 11.6f, 1e-4);
    EXPECT_FLOAT_EQ(row->frame[3], 13.5f);
    // A number's column is at least as wide as its text, more where a
    // reader's face may need it.
    EXPECT_GE(column->frame[2], 39.6f);
    EXPECT_STREQ(cell->type->bytes, "n");
    EXPECT_STREQ(cell->value->bytes, "1234");
    auto* xf = static_cast<qv::QVExcelStyleXf*>(fixture.document->style->cellXfs->objectAtIndex(cell->styleIndex));
    EXPECT_EQ(xf->numFmtId, 0);
    page->release();
}

TEST(ExcelPageSheet, WhiteSpaceItemsLeaveNoCellsAndTextStaysText)
{
    exceltest::ExcelOptions options;
    options.options.formatStyle = 2;
    options.apply();
    exceltest::ExcelFixture fixture;
    qv::QVExcelPage* page = fixture.page({makeRun("   ", 10, 50, 0), makeRun("42", 10, 50, 40)});
    page->createPageSheet();
    ASSERT_EQ(page->sheetRows->count(), 1);
    auto* row = static_cast<qv::QVExcelRow*>(page->sheetRows->objectAtIndex(0));
    ASSERT_EQ(row->cells->count(), 1);
    EXPECT_STREQ(static_cast<qv::QVExcelCell*>(row->cells->objectAtIndex(0))->type->bytes, "s");
    page->release();
}

// A blank-only first row, "Title" reaching from row 2 into row 3 and "x" in
// row 3 of another column.
qv::QVExcelPage* pageWithGapAndMerge(exceltest::ExcelFixture& fixture)
{
    return fixture.page(
        {makeRun("   ", 200, 220, 0), makeRun("Title", 10, 60, 20, 30.0f), makeRun("x", 100, 110, 43)});
}

TEST(ExcelPageSheet, ClosingUpRowsMovesMergedRangesWithTheirCells)
{
    const struct {
        int32_t formatStyle;
        std::vector<int32_t> rows;
        const char* merge;
    } cases[] = {{0, {2, 3}, "A2:A3"}, {1, {1, 2}, "A1:A2"}};
    for (const auto& c : cases) {
        exceltest::ExcelOptions options;
        options.options.formatStyle = c.formatStyle;
        options.apply();
        exceltest::ExcelFixture fixture;
        qv::QVExcelPage* page = pageWithGapAndMerge(fixture);
        page->createPageSheet();
        std::vector<int32_t> rows;
        for (int32_t i = 0; i < page->sheetRows->count(); ++i)
            rows.push_back(static_cast<qv::QVExcelRow*>(page->sheetRows->objectAtIndex(i))->rowNumber);
        EXPECT_EQ(rows, c.rows) << "style " << c.formatStyle;
        ASSERT_EQ(page->sheetMergeCells->count(), 1);
        qv::QVAutoreleaseScope pool;
        EXPECT_STREQ(static_cast<qv::QVExcelMergedCell*>(page->sheetMergeCells->objectAtIndex(0))->reference()->bytes,
                     c.merge);
        page->release();
    }
}

TEST(ExcelPageSheet, MoreThanAThousandRowsOfOverlappingColumns)
{
    exceltest::ExcelOptions options;
    options.options.isNumberRecognition = false;
    options.apply();
    exceltest::ExcelFixture fixture("out.csv");
    std::vector<qv::QVExcelRunText*> runs;
    for (int32_t i = 0; i < 1200; ++i) {
        runs.push_back(makeRun("a", 10, 50, 15.0f * i));
        runs.push_back(makeRun("b", 46, 90, 15.0f * i));
    }
    qv::QVExcelPage* page = fixture.page(runs);
    page->createPageSheet();
    EXPECT_EQ(page->sheetRows->count(), 1200);
    EXPECT_EQ(static_cast<qv::QVExcelRow*>(page->sheetRows->lastObject())->rowNumber, 1200);
    EXPECT_EQ(page->sheetColumns->count(), 2);
    page->release();
}

// Tables of labels, figures set flush right at x = 200 and notes from
// x = 212, a row every 16 points: each figure in parentheses is a negative
// number (its value) or text, as its column's figures decide.
TEST(ExcelPageSheet, FiguresInParenthesesReadAsTheirColumnDoes)
{
    struct Row {
        const char* label;
        const char* figure;
        const char* note;
    };
    const struct {
        const char* table;
        std::vector<Row> rows;
        // The texts that are numbers, with their values; the others are text.
        std::vector<std::pair<const char*, const char*>> numbers;
        std::vector<const char*> texts;
    } cases[] = {
        {"notes beside amounts",
         {{"Alpha", "(45,210)", "(2)"}, {"Beta", "1,500", "(2019)"}, {"Gamma", "(3.25)", ""}, {"Delta", "42", "(4)"}},
         {{"(45,210)", "-45210"}, {"1,500", "1500"}, {"(3.25)", "-3.25"}, {"42", "42"}},
         {"(2)", "(2019)", "(4)"}},
        {"expenses all in parentheses beside their net",
         {{"North", "(1,020.40)", "1,289.60"}, {"Quay", "(450.25)", "425.25"}, {"Elm", "(12.75)", "(35.00)"}},
         {{"(1,020.40)", "-1020.40"}, {"(450.25)", "-450.25"}, {"(12.75)", "-12.75"}, {"(35.00)", "-35.00"}},
         {}},
        {"shares all in parentheses beside amounts",
         {{"Wages", "(12.5%)", "(12,345.67)"}, {"Fuel", "(3.3%)", "(45.10)"}},
         {{"(12.5%)", "-0.125"}, {"(3.3%)", "-0.033"}, {"(12,345.67)", "-12345.67"}, {"(45.10)", "-45.10"}},
         {}},
        {"a year over its column",
         {{"Account", "(2019)", ""}, {"Revenue", "45,210", ""}, {"Costs", "(12,000)", ""}},
         {{"45,210", "45210"}, {"(12,000)", "-12000"}},
         {"(2019)"}},
        {"a whole number among amounts",
         {{"Opening", "-1", ""}, {"Change", "(3)", ""}, {"Closing", "(2019)", ""}},
         {{"-1", "-1"}, {"(3)", "-3"}, {"(2019)", "-2019"}},
         {}},
        {"grid references beside a headcount",
         {{"Depot", "1,050", "(1,1)"}, {"Works", "2,417", "(2,3)"}},
         {{"1,050", "1050"}, {"2,417", "2417"}},
         {"(1,1)", "(2,3)"}},
        // A dash for zero run on into the grid reference after it.
        {"grid references after dashes",
         {{"North", "19", "- (5,5)"}, {"South", "18", "- (6,5)"}},
         {{"19", "19"}, {"18", "18"}},
         {"- (5,5)", "- (6,5)"}},
        // A header line's page number over the notes, parted from them by
        // the table's heading row of a year.
        {"a page number over notes under a heading of years",
         {{"Report", "", "1"}, {"Item", "2024", ""}, {"North", "1.65", "(6)"}, {"South", "0.70", "(2020)"}},
         {{"1", "1"}, {"2024", "2024"}, {"1.65", "1.65"}, {"0.70", "0.70"}},
         {"(6)", "(2020)"}},
        {"a formula's number on rows of text",
         {{"where x = a + b", "", "(2.1)"}, {"and y = a - b", "", "(2.2)"}},
         {},
         {"(2.1)", "(2.2)"}},
        {"formulas' numbers of two decimals counting up",
         {{"where x = a + b", "", "(2.10)"}, {"and y = a - b", "", "(2.11)"}, {"so z = x + y", "", "(2.12)"}},
         {},
         {"(2.10)", "(2.11)", "(2.12)"}},
        {"amounts with cents alone in their column",
         {{"Brewery", "(1.19)", ""}, {"Kilo", "(0.75)", ""}, {"Abbey", "(33.99)", ""}},
         {{"(1.19)", "-1.19"}, {"(0.75)", "-0.75"}, {"(33.99)", "-33.99"}},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.table);
        exceltest::ExcelOptions options;
        exceltest::ExcelFixture fixture;
        std::vector<qv::QVExcelRunText*> runs;
        float top = 40.0f;
        for (const Row& row : c.rows) {
            runs.push_back(makeRun(row.label, 10, 10 + 6.0f * std::strlen(row.label), top));
            if (*row.figure)
                runs.push_back(makeRun(row.figure, 200 - 6.0f * std::strlen(row.figure), 200, top));
            if (*row.note)
                runs.push_back(makeRun(row.note, 212, 212 + 6.0f * std::strlen(row.note), top));
            top += 16.0f;
        }
        qv::QVExcelPage* page = fixture.page(runs);
        page->createPageSheet();
        std::map<std::string, const qv::QVExcelCell*> cells;
        for (int32_t i = 0; i < page->sheetRows->count(); ++i) {
            auto* row = static_cast<qv::QVExcelRow*>(page->sheetRows->objectAtIndex(i));
            for (int32_t k = 0; k < row->cells->count(); ++k) {
                auto* cell = static_cast<qv::QVExcelCell*>(row->cells->objectAtIndex(k));
                cells[exceltest::runAt(cell->stringItem->runTextArray, 0)->text->bytes] = cell;
            }
        }
        for (const auto& [text, value] : c.numbers) {
            SCOPED_TRACE(text);
            ASSERT_TRUE(cells.count(text));
            EXPECT_STREQ(cells[text]->type->bytes, "n");
            EXPECT_STREQ(cells[text]->value->bytes, value);
        }
        for (const char* text : c.texts) {
            SCOPED_TRACE(text);
            ASSERT_TRUE(cells.count(text));
            EXPECT_STREQ(cells[text]->type->bytes, "s");
        }
        page->release();
    }
}

TEST(ExcelMergedCells, IntersectWhenTheyShareACell)
{
    qv::QVAutoreleaseScope pool;
    auto range = [](int r0, int c0, int r1, int c1) {
        auto* m = new qv::QVExcelMergedCell(qv::QVExcelPoint::pointWithRowColumn(r0, c0),
                                            qv::QVExcelPoint::pointWithRowColumn(r1, c1));
        m->autorelease();
        return m;
    };
    EXPECT_TRUE(range(1, 1, 2, 2)->intersectsMergedCell(range(2, 2, 3, 3)));
    EXPECT_FALSE(range(1, 1, 2, 2)->intersectsMergedCell(range(1, 3, 2, 4)));
    EXPECT_STREQ(range(1, 1, 2, 3)->reference()->bytes, "A1:C2");
}

} // namespace
