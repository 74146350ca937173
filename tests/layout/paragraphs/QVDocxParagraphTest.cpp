// Text lines and paragraphs built from small synthetic runs: merging and
// ordering within a line, word spaces, tabs and character spacing in run
// lines, vertical spacing, spacer paragraphs, leader lines, and the
// WordprocessingML and plain-text output of paragraphs.
#include "../LayoutTestSupport.h"

#include "layout/paragraphs/QVDocxParagraph.h"
#include "word/QVDocxDocument.h"
#include "layout/runs/QVDocxRunTextLine.h"

#include <algorithm>
#include <regex>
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

QVDocxParagraph* paragraphOf(std::initializer_list<QVObject*> lines, float before, float height, float after,
                             int32_t justification = 0, QVRect frame = QVRect{{0, 0}, {600, 800}})
{
    QVDocxSectionProperties section;
    section.isSectionEnd = false;
    section.breakType = 0;
    section.hasPageBorders = 0;
    section.layoutMode = 0;
    section.setDefaults();
    auto* paragraph = new QVDocxParagraph(arrayOf(lines), before, height, after, justification, section, frame);
    paragraph->autorelease();
    return paragraph;
}

std::string runLineText(QVDocxParagraph* paragraph, int32_t index)
{
    std::string result;
    auto* line = static_cast<QVArray*>(paragraph->runLines->objectAtIndex(index));
    for (int32_t i = 0; i < line->count(); ++i) {
        QVObject* object = line->objectAtIndex(i);
        if (object->isMemberOfClass(typeid(QVDocxRunTab))) {
            result += "<tab>";
            continue;
        }
        const QVString* text = static_cast<QVDocxRunText*>(object)->text;
        result += std::string(text->bytes, static_cast<size_t>(text->length)) + "|";
    }
    return result;
}

using ParagraphTest = LayoutTest;

TEST_F(ParagraphTest, LineMergesFollowingRunsAndOrdersTheRestLeftToRight)
{
    // Equal formatting, consecutive orders, 0.5 apart: one run.
    QVDocxRunTextLine* merged = lineOf({makeRun("ab", 10, 10, 100, 10, 0), makeRun("cd", 20.5f, 10, 100, 10, 1)});
    ASSERT_EQ(merged->runs->count(), 1);
    EXPECT_STREQ(merged->text->bytes, "abcd");
    EXPECT_FLOAT_EQ(merged->frame.size.width, 20.5f);

    // 1.2 apart: two runs; the text joins them by text order and gap.
    QVDocxRunText* a = makeRun("ab", 10, 10, 100, 10, 0);
    QVDocxRunText* b = makeRun("cd", 21.2f, 10, 100, 10, 1);
    b->textIndex = 1;
    QVDocxRunTextLine* apart = lineOf({b, a});
    ASSERT_EQ(apart->runs->count(), 2);
    EXPECT_EQ(apart->runs->objectAtIndex(0), a);
    EXPECT_STREQ(apart->text->bytes, "ab cd");
    ASSERT_EQ(apart->spaces->count(), 2);
    auto* leading = static_cast<QVDocxRunTextLineSpace*>(apart->spaces->objectAtIndex(0));
    auto* trailing = static_cast<QVDocxRunTextLineSpace*>(apart->spaces->objectAtIndex(1));
    EXPECT_FLOAT_EQ(leading->frame.origin.x, 0.0f);
    EXPECT_FLOAT_EQ(leading->frame.size.width, 10.0f);
    EXPECT_FLOAT_EQ(trailing->frame.size.width, 99999.9f);

    // Runs that do not continue each other: " | " and a blank area; an
    // overlap gives an area 0.2 wide starting 0.1 left of the second run.
    QVDocxRunText* c = makeRun("left", 10, 20, 100, 10, 0);
    QVDocxRunText* d = makeRun("right", 28, 20, 100, 12, 5);
    d->textIndex = 7;
    QVDocxRunTextLine* cut = lineOf({c, d});
    EXPECT_STREQ(cut->text->bytes, "left | right");
    ASSERT_EQ(cut->spaces->count(), 3);
    auto* middle = static_cast<QVDocxRunTextLineSpace*>(cut->spaces->objectAtIndex(1));
    EXPECT_NEAR(middle->frame.origin.x, 27.9f, 1e-4);
    EXPECT_NEAR(middle->frame.size.width, 0.2f, 1e-6);
    EXPECT_EQ(middle->previousRun, c);
    EXPECT_EQ(middle->nextRun, d);
    // The line is as high as its tallest run.
    EXPECT_FLOAT_EQ(cut->height, 12.0f);
}

TEST_F(ParagraphTest, RunLinesJoinSpaceAndTabWords)
{
    // Gap 0.8: one word, 0.4 spacing each.
    QVDocxRunText* a = makeRun("Hel", 10, 15, 100, 10, 0);
    QVDocxRunText* b = makeRun("lo", 25.8f, 10, 100, 12, 2);
    QVDocxParagraph* joined = paragraphOf({lineOf({a, b})}, 0, 12, 0);
    EXPECT_STREQ(joined->text->bytes, "Hello");
    EXPECT_NEAR(a->extraSpacing, 0.4f, 1e-5);
    EXPECT_NEAR(b->extraSpacing, 0.4f, 1e-5);

    // Gap 2.9 with a space 3 wide and no white space at the edges: a word
    // space appended to the first run.
    QVDocxRunText* c = makeRun("word", 10, 20, 100, 10, 0);
    QVDocxRunText* d = makeRun("next", 32.9f, 20, 100, 12, 2);
    QVDocxParagraph* spaced = paragraphOf({lineOf({c, d})}, 0, 12, 0);
    EXPECT_STREQ(spaced->text->bytes, "word next");
    EXPECT_EQ(runLineText(spaced, 0), "word |next|");
    EXPECT_NEAR(c->extraSpacing, 2.9f - 3.0f, 1e-5);

    // Justified text widens its blanks, not the letters of its words: a
    // gap beside a blank run goes to the blank, and a wide gap with no blank
    // run becomes a blank run of its own that carries the stretch.
    QVDocxRunText* can = makeRun("can", 10, 15, 100, 10, 0);
    QVDocxRunText* blank = makeRun(" ", 27.4f, 3, 100, 10, 1);
    QVDocxRunText* root = makeRun("root", 32.8f, 20, 100, 10, 2);
    QVDocxParagraph* justified = paragraphOf({lineOf({can, blank, root})}, 0, 12, 0);
    EXPECT_STREQ(justified->text->bytes, "can root");
    EXPECT_NEAR(can->extraSpacing, 0.0f, 1e-5);
    EXPECT_NEAR(blank->extraSpacing, 4.8f, 1e-4);
    QVDocxRunText* wide = makeRun("wide", 10, 20, 100, 10, 0);
    QVDocxRunText* after = makeRun("gap", 35, 15, 100, 10, 2);
    QVDocxParagraph* stretched =
        paragraphOf({lineOf({wide, after}), lineOf({makeRun("more", 10, 20, 114, 10, 4)})}, 0, 26, 0);
    EXPECT_EQ(runLineText(stretched, 0), "wide| |gap|");
    EXPECT_NEAR(wide->extraSpacing, 0.0f, 1e-5);

    // Gap 40 in a one-line paragraph: a tab at the second word.
    QVDocxRunText* e = makeRun("Name", 10, 20, 100, 10, 0);
    QVDocxRunText* f = makeRun("Value", 70, 25, 100, 12, 2);
    QVDocxParagraph* tabbed = paragraphOf({lineOf({e, f})}, 0, 12, 0);
    EXPECT_STREQ(tabbed->text->bytes, "Name\tValue");
    EXPECT_EQ(runLineText(tabbed, 0), "Name|<tab>Value|");
    QVArray* tabs = tabbed->tabRuns();
    ASSERT_EQ(tabs->count(), 1);
    EXPECT_FLOAT_EQ(static_cast<QVDocxRunTab*>(tabs->objectAtIndex(0))->position, 70.0f);
    tabs->release();

    // A justified line of its own (a footnote's first line): every word
    // gap stretched to twice the space, after a sentence's end to four
    // times, beside a word of a fixed-pitch face less. Blanks, no tabs.
    // Only a gap much wider than the line's word gaps is a tab.
    struct Word {
        const char* text;
        float left;
        bool fixedPitch;
    };
    const Word words[] = {{"Note", 10, false},        {"however", 30.5f, false}, {"that", 63, false},
                          {"length()", 83.5f, true}, {"does.", 135, false},     {"Not", 164, false},
                          {"always", 180.5f, false}};
    auto* justifiedRuns = new QVArray();
    int32_t order = 0;
    for (const Word& w : words) {
        QVDocxRunText* run = makeRun(w.text, w.left, (w.fixedPitch ? 6.0f : 4.0f) * std::string(w.text).size(),
                                     100, 8, order, 2.25f);
        order += 2;
        if (w.fixedPitch)
            run->runProperties.setFontName(0, "Mono");
        justifiedRuns->addObject(run);
    }
    auto* justifiedLine = new QVDocxRunTextLine(justifiedRuns);
    justifiedRuns->release();
    justifiedLine->autorelease();
    QVDocxParagraph* footnote = paragraphOf({justifiedLine}, 0, 10, 0);
    EXPECT_STREQ(footnote->text->bytes, "Note however that length() does. Not always");
    QVArray* none = footnote->tabRuns();
    EXPECT_EQ(none->count(), 0);
    none->release();
    QVDocxParagraph* numbered = paragraphOf(
        {lineOf({makeRun("1.1", 10, 12, 100, 10, 0), makeRun("The", 33, 15, 100, 10, 2),
                 makeRun("R", 51.3f, 5, 100, 10, 4), makeRun("environment", 59.6f, 50, 100, 10, 6)})},
        0, 12, 0);
    EXPECT_STREQ(numbered->text->bytes, "1.1\tThe R environment");
    // Three fields of a form two spaces apart are no justified line: two
    // gaps alike do not make a measure, and they keep their tabs.
    QVDocxParagraph* fields = paragraphOf(
        {lineOf({makeRun("*****", 10, 19, 100, 9, 0, 3.81f), makeRun("12271", 36.6f, 20.8f, 100, 9, 2, 3.81f),
                 makeRun("43807", 66.05f, 20.8f, 100, 9, 4, 3.81f)})},
        0, 12, 0);
    EXPECT_STREQ(fields->text->bytes, "*****\t12271\t43807");

    // The same gap in a two-line paragraph is a word space.
    QVDocxRunText* g = makeRun("Name", 10, 20, 100, 10, 0);
    QVDocxRunText* h = makeRun("Value", 70, 25, 100, 12, 2);
    QVDocxParagraph* twoLines =
        paragraphOf({lineOf({g, h}), lineOf({makeRun("more", 10, 20, 114, 10, 4)})}, 0, 26, 0);
    EXPECT_STREQ(twoLines->text->bytes, "Name Valuemore");

    // A Wingdings bullet 10 points before text in a multi-line paragraph:
    // no space, no tab; the gap is the bullet's spacing.
    QVDocxRunText* bullet = makeRun("l", 10, 5, 100, 10, 0);
    bullet->runProperties.setFontName(0, "Wingdings");
    QVDocxRunText* item = makeRun("Item", 25, 20, 100, 12, 2);
    QVDocxParagraph* list =
        paragraphOf({lineOf({bullet, item}), lineOf({makeRun("more", 25, 20, 114, 10, 4)})}, 0, 26, 0);
    EXPECT_EQ(runLineText(list, 0), "l|Item|");
    EXPECT_NEAR(bullet->extraSpacing, 10.0f, 1e-5);

    // Equal formatting overlapping by more than three quarters: merged.
    QVDocxRunText* i = makeRun("bold", 10, 20, 100, 10, 0);
    QVDocxRunText* j = makeRun("bold", 11, 20, 100, 10, 3);
    QVDocxParagraph* overprinted = paragraphOf({lineOf({i, j})}, 0, 12, 0);
    EXPECT_EQ(runLineText(overprinted, 0), "boldbold|");
}

// A line is built once as a paragraph of its own and again when it joins
// the lines around it. The blank the first build writes after a run is as
// wide as the installed face's, wider than the gap the page shows, so that
// the run then reaches over the next one; built again, the line keeps that
// blank all the same ("&" of a typewriter face 1.86 points before an angle
// bracket, as mathtools' manual sets it: 4.71 wide on the page, 5.4 in the
// installed face, whose blank is 5.4 wide too).
TEST_F(ParagraphTest, BlankBetweenRunsSurvivesBuildingTheLineAgain)
{
    QVDocxRunText* bracket = makeRun("\xe2\x9f\xa9", 10, 3.21f, 100, 8.25f, 0, 3.21f);
    QVDocxRunText* ampersand = makeRun("&", 15.07f, 4.706f, 100, 8.97f, 2, 4.706f);
    ampersand->width = 5.4f;
    ampersand->spaceWidth = 5.4f;
    QVDocxRunText* open = makeRun("\xe2\x9f\xa8", 21.633f, 3.21f, 100, 8.25f, 4, 3.21f);
    QVDocxRunText* word = makeRun("column", 24.843f, 30, 100, 8.25f, 6, 1.8f);
    QVDocxRunTextLine* line = lineOf({bracket, ampersand, open, word});
    QVDocxParagraph* alone = paragraphOf({line}, 0, 12, 0);
    EXPECT_STREQ(alone->text->bytes, "\xe2\x9f\xa9 & \xe2\x9f\xa8" "column");
    QVDocxParagraph* joined = paragraphOf({line, lineOf({makeRun("more", 10, 20, 114, 9, 8)})}, 0, 26, 0);
    EXPECT_STREQ(joined->text->bytes, "\xe2\x9f\xa9 & \xe2\x9f\xa8" "columnmore");
}

// TeX's copyright sign: a c, then a big circle printed around it that
// starts left of it and runs on into the year. The c reads where it is
// printed, before the circle and the year, not after the year by its left
// edge; merged into the run it is printed over, it leaves the line, so that
// the line built again (its paragraph merged with the next) reads it once.
TEST_F(ParagraphTest, AGlyphPrintedOverTheNextRunReadsBeforeItAndOnce)
{
    QVDocxRunText* is = makeRun("is", 125.81f, 6.7f, 81.83f, 9.96f, 0, 3.33f);
    QVDocxRunText* c = makeRun("c", 138.28f, 4.42f, 81.53f, 9.96f, 1, 3.33f);
    QVDocxRunText* year = makeRun("\xe2\x97\xaf" "2006", 135.51f, 29.89f, 81.83f, 9.96f, 2, 3.33f);
    c->textIndex = 1;
    year->textIndex = 2;
    QVDocxRunTextLine* line = lineOf({is, c, year});
    EXPECT_STREQ(line->text->bytes, "is c\xe2\x97\xaf" "2006");
    QVDocxParagraph* alone = paragraphOf({line}, 0, 12, 0);
    EXPECT_STREQ(alone->text->bytes, "is c\xe2\x97\xaf" "2006");
    QVDocxParagraph* joined = paragraphOf({line, lineOf({makeRun("John", 125.81f, 20, 93.78f, 9.96f, 3)})}, 0, 26, 0);
    EXPECT_STREQ(joined->text->bytes, "is c\xe2\x97\xaf" "2006John");
}

// A run of a symbol font within a line (an operator of a math face whose
// name says "Symbols") is a word of its own where the gap after it is half
// the narrower blank or more ("x + 1", the page's thick space 1.6 points);
// closer, it sets a sign to the letter it belongs to ("−v").
TEST_F(ParagraphTest, SymbolFontRunWithinALineIsAWordOfItsOwnAfterAGap)
{
    struct Case {
        const char* sign;
        float gap;
        const char* expected;
    };
    for (const Case& c : {Case{"+", 1.6f, "x + 1more"}, Case{"\xe2\x88\x92", 1.1f, "x \xe2\x88\x92" "1more"}}) {
        SCOPED_TRACE(c.sign);
        QVDocxRunText* sign = makeRun(c.sign, 16.6f, 6, 100, 10, 2, 3.2f);
        sign->runProperties.setFontName(0, "Fourier-Math-Symbols");
        QVDocxParagraph* paragraph =
            paragraphOf({lineOf({makeRun("x", 10, 5, 100, 10, 0, 2.5f), sign,
                                 makeRun("1", 22.6f + c.gap, 5, 100, 10, 4, 2.5f)}),
                         lineOf({makeRun("more", 10, 20, 114, 10, 6)})},
                        0, 26, 0);
        EXPECT_STREQ(paragraph->text->bytes, c.expected);
    }
}

TEST_F(ParagraphTest, WordSpacesOfTightlySetLines)
{
    // Gaps narrower than the fonts' spaces, as a justified TeX line sets
    // them: a word space unless the previous run spaces its own letters as
    // wide as the gap.
    struct Case {
        const char* first;
        float widthAdjust, firstSpace;
        const char* second;
        float gap, secondSpace;
        const char* expected;
    };
    const Case cases[] = {
        // Measured narrower than the PDF set it (TeX's face measured in a
        // substitute): that width belongs to its eight letters, not the gap.
        {"trotzdem", 4.6f, 2.75f, "eine", 2.52f, 2.75f, "trotzdem eine"},
        {"Daher", 2.55f, 2.75f, "ist", 2.52f, 2.75f, "Daher ist"},
        // Letters spaced 1.2 apart, and the gap no wider: one word.
        {"Wo", 2.4f, 3.0f, "rd", 1.1f, 3.0f, "Word"},
        // A one-letter variable in a font whose space reads wide, before a
        // word in the text font.
        {"Q", 0.0f, 5.88f, "und", 2.9f, 2.25f, "Q und"},
        // A letter set apart by less than half the space: one word.
        {"W", 0.0f, 3.0f, "ort", 1.2f, 3.0f, "Wort"},
    };
    for (const Case& c : cases) {
        QVDocxRunText* a = makeRun(c.first, 10, 30, 100, 10.9f, 0, c.firstSpace);
        a->widthAdjust = c.widthAdjust;
        QVDocxRunText* b = makeRun(c.second, 40 + c.gap, 20, 100, 10.9f, 2, c.secondSpace);
        QVDocxParagraph* paragraph =
            paragraphOf({lineOf({a, b}), lineOf({makeRun("more", 10, 20, 114, 10.9f, 4)})}, 0, 26, 0);
        EXPECT_EQ(std::string(paragraph->text->bytes), std::string(c.expected) + "more") << c.first;
    }
}

TEST_F(ParagraphTest, VerticalSpacing)
{
    // One line 12 high, space before 2 and height 14: line 12, before 4.
    QVDocxRunText* run = makeRun("one", 10, 15, 100, 12, 0);
    run->geometry.frame.size.height = 12.0f;
    QVDocxParagraph* single = paragraphOf({lineOf({run})}, 2, 14, 0);
    EXPECT_FLOAT_EQ(single->paragraphProperties.lineSpacing, 12.0f);
    EXPECT_FLOAT_EQ(single->paragraphProperties.spaceBefore, 4.0f);
    EXPECT_FLOAT_EQ(single->paragraphProperties.leftIndent, 10.0f);
    EXPECT_STREQ(single->paragraphProperties.lineRule, "exact");

    // Three lines whose bottoms are 14 and 15 apart: pitch 14.5.
    QVDocxParagraph* three = paragraphOf({lineOf({makeRun("a", 10, 5, 100, 10, 0)}),
                                          lineOf({makeRun("b", 10, 5, 114, 10, 2)}),
                                          lineOf({makeRun("c", 10, 5, 129, 10, 4)})},
                                         0, 43, 0);
    EXPECT_FLOAT_EQ(three->paragraphProperties.lineSpacing, 14.5f);

    // Spacer paragraphs for a gap of 30 at 12 points: two, 12 apart with 3
    // before each.
    QVDocxRunProperties mark;
    mark.setDefaults();
    QVDocxSectionProperties section;
    section.isSectionEnd = false;
    section.breakType = 0;
    section.hasPageBorders = 0;
    section.layoutMode = 0;
    section.setDefaults();
    QVArray* spacers = QVDocxParagraph::spacerParagraphs(30, 0, 0, 0, 0, section, 50, mark,
                                                         QVRect{{0, 0}, {600, 800}});
    ASSERT_EQ(spacers->count(), 2);
    for (int32_t k = 0; k < 2; ++k) {
        auto* spacer = static_cast<QVDocxParagraph*>(spacers->objectAtIndex(k));
        EXPECT_FLOAT_EQ(spacer->paragraphProperties.lineSpacing, 12.0f);
        EXPECT_FLOAT_EQ(spacer->paragraphProperties.spaceBefore, 3.0f);
    }
    spacers->release();
}

TEST_F(ParagraphTest, WordOverLeaderLineIsUnderlined)
{
    QVDocxRunText* leader = makeRun("__________", 10, 60, 100, 10, 0);
    QVDocxRunText* word = makeRun("Smith", 20, 25, 99, 12, 3);
    word->textIndex = 5;
    QVDocxParagraph* field = paragraphOf({lineOf({leader, word})}, 0, 12, 0);
    field->prepareRunsForOutput();
    EXPECT_STREQ(leader->text->bytes, " ");
    EXPECT_EQ(word->runProperties.underline, 1);
}

TEST_F(ParagraphTest, ContentsLeaderBecomesADotTabToTheNumber)
{
    struct Case {
        const char* name;
        std::vector<const char*> texts;
        const char* title;
        const char* number;
    };
    // Runs 40 points apart from x = 10; the last ends at 10 + 40 n + 30.
    const std::vector<Case> cases = {
        {"one run", {"1.2 Related software.............12"}, "1.2 Related software", "12"},
        {"spaced dots", {"Preface", ". ", ". ", ". ", ". ", "1"}, "Preface", "1"},
        {"index numbers", {"read.table", ". . . . . . 8,", "27,", "32"}, "read.table", "8, 27, 32"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* runs = new QVArray();
        for (size_t k = 0; k < c.texts.size(); ++k)
            runs->addObject(makeRun(c.texts[k], 10.0f + 40.0f * static_cast<float>(k), 30, 100, 10,
                                    static_cast<int32_t>(2 * k)));
        auto* line = new QVDocxRunTextLine(runs);
        line->autorelease();
        runs->release();
        QVDocxParagraph* contents = paragraphOf({line}, 0, 12, 0);
        const std::string text = writtenText([&](QVTextFileWriter* w) { contents->writeText(w, 0); });
        contents->prepareForOutput(QVDocxOutputDocx);
        const std::string xml = writtenXML([&](QVXMLFileWriter* w) { contents->writeDocx(w); });
        const float right = 10.0f + 40.0f * static_cast<float>(c.texts.size() - 1) + 30.0f;
        EXPECT_NE(xml.find("<w:tab w:val=\"right\" w:leader=\"dot\" w:pos=\""
                           + std::to_string(static_cast<int>(right * 20)) + "\"/>"),
                  std::string::npos)
            << xml;
        EXPECT_EQ(xml.find(".."), std::string::npos) << xml;
        EXPECT_NE(xml.find(std::string("<w:t>") + c.title + "</w:t>"), std::string::npos) << xml;
        EXPECT_NE(xml.find(std::string(c.number) + "</w:t>"), std::string::npos) << xml;
        EXPECT_NE(xml.find("<w:tab/>"), std::string::npos) << xml;
        // The text file keeps the dots as printed.
        EXPECT_GE(std::count(text.begin(), text.end(), '.'), 4) << text;
    }

    // Dots that end no number, and a number after no leader, stay text.
    for (const char* line : {"wait . . . . and see", "Chapter 12"}) {
        SCOPED_TRACE(line);
        QVDocxParagraph* plain = paragraphOf({lineOf({makeRun(line, 10, 200, 100, 10, 0)})}, 0, 12, 0);
        plain->prepareForOutput(QVDocxOutputDocx);
        EXPECT_EQ(writtenXML([&](QVXMLFileWriter* w) { plain->writeDocx(w); }).find("<w:tab"), std::string::npos);
    }
}

// A contents title padded with blanks that its leader is drawn over (as
// gropdf writes them): the blanks under the leader go, and the overlap is
// not taken out of the title's letters.
TEST_F(ParagraphTest, BlanksUnderAContentsLeaderDoNotSqueezeTheTitle)
{
    const std::string padded = "Preface" + std::string(60, ' ');
    QVDocxRunText* title = makeRun(padded.c_str(), 10, 220, 100, 10, 0);  // letters 40, blanks 3 each
    title->runProperties.color = QVDocxColor{0, 76, 229, 255};
    QVDocxRunText* leader = makeRun(". . . . . . . . . . . . . . . . . . . . . . . . . . . . . .", 55, 175, 100, 10, 1);
    QVDocxRunText* number = makeRun("1", 235, 5, 100, 10, 2);
    QVDocxParagraph* contents = paragraphOf({lineOf({title, leader, number})}, 0, 12, 0);
    contents->prepareForOutput(QVDocxOutputDocx);
    const std::string xml = writtenXML([&](QVXMLFileWriter* w) { contents->writeDocx(w); });
    const size_t at = xml.find("<w:t>Preface</w:t>");
    ASSERT_NE(at, std::string::npos) << xml;
    const std::string run = xml.substr(xml.rfind("<w:r>", at), at - xml.rfind("<w:r>", at));
    // Its letters keep their own spacing, well under the bound that keeps
    // any word's letters from touching (20 here).
    std::smatch spacing;
    if (std::regex_search(run, spacing, std::regex("<w:spacing w:val=\"(-?[0-9]+)\"/>"))) {
        EXPECT_GT(std::stoi(spacing[1]), -10) << run;
    }
    EXPECT_NE(xml.find("w:leader=\"dot\""), std::string::npos) << xml;
}

TEST_F(ParagraphTest, JustifiedLinesKeepTheirRightIndentUnshaved)
{
    // Two 12-point lines with a 20-point right indent: a justified
    // paragraph keeps it (its lines are stretched to it), a left-aligned
    // one gives up two points for the reader's fonts.
    for (int32_t justification : {3, 0}) {
        SCOPED_TRACE(justification);
        QVDocxParagraph* paragraph = paragraphOf({lineOf({makeRun("first line", 10, 500, 100, 12, 0)}),
                                                  lineOf({makeRun("second", 10, 200, 114, 12, 1)})},
                                                 0, 28, 0, justification);
        paragraph->paragraphProperties.rightIndent = 20.0f;
        const std::string xml = writtenXML([&](QVXMLFileWriter* w) { paragraph->writeDocx(w); });
        EXPECT_NE(xml.find(justification == 3 ? "w:right=\"400\"" : "w:right=\"360\""), std::string::npos) << xml;
    }
}

TEST_F(ParagraphTest, WordprocessingMLCorrectsAlignmentAndSpacing)
{
    // Right-aligned, text ending 30.5 before the frame's right edge: right
    // indent floor(30.5) - 1 = 29, shaved by 2 for a 12-point mark.
    QVDocxRunText* right = makeRun("end", 400, 169.5f, 100, 12, 0);
    QVDocxParagraph* aligned = paragraphOf({lineOf({right})}, 0, 12, 0, 1);
    const std::string xml = writtenXML([&](QVXMLFileWriter* w) { aligned->writeDocx(w); });
    EXPECT_NE(xml.find("w:right=\"540\""), std::string::npos) << xml;
    EXPECT_NE(xml.find("<w:t>end</w:t>"), std::string::npos) << xml;

    // A one-line paragraph with a tab is set left-aligned by the layout
    // pass and written with a left stop.
    QVDocxParagraph* tabbed = paragraphOf(
        {lineOf({makeRun("Name", 10, 20, 100, 10, 0), makeRun("Value", 70, 25, 100, 12, 2)})}, 0, 12, 0, 2);
    tabbed->prepareForOutput(QVDocxOutputDocx);
    EXPECT_EQ(tabbed->paragraphProperties.justification, 0);
    const std::string tabXML = writtenXML([&](QVXMLFileWriter* w) { tabbed->writeDocx(w); });
    EXPECT_NE(tabXML.find("<w:tab w:val=\"left\" w:pos=\"1400\"/>"), std::string::npos) << tabXML;
    EXPECT_NE(tabXML.find("<w:r><w:rPr>"), std::string::npos);

    // The layout pass spreads the shortfall of lines short of the content's
    // right edge over their runs, and takes the 2 points of room a 10-point
    // font is given out of every line when the right indent has none (the
    // left edge stays); writing leaves the model alone, so a second writing
    // gives the same output.
    QVDocxRunText* longLine = makeRun("long", 10, 100, 100, 10, 0);
    QVDocxRunText* shortLine = makeRun("short", 10, 80, 114, 10, 2);
    QVDocxParagraph* ragged = paragraphOf({lineOf({longLine}), lineOf({shortLine})}, 0, 26, 0);
    const float before = shortLine->extraSpacing;
    const float longBefore = longLine->extraSpacing;
    ragged->prepareForOutput(QVDocxOutputDocx);
    // 20 short of a 10-high line: min(4, 2.5) / 5, less the room.
    EXPECT_NEAR(shortLine->extraSpacing - before, 0.5f - 2.0f, 1e-5);
    EXPECT_NEAR(longLine->extraSpacing - longBefore, -2.0f, 1e-5);
    const std::string raggedXML = writtenXML([&](QVXMLFileWriter* w) { ragged->writeDocx(w); });
    EXPECT_EQ(writtenXML([&](QVXMLFileWriter* w) { ragged->writeDocx(w); }), raggedXML);
    EXPECT_NEAR(shortLine->extraSpacing - before, 0.5f - 2.0f, 1e-5);

    // A column break comes before the runs, without the space before that
    // would be laid out at the foot of the previous column; the text output
    // begins with one space.
    QVDocxParagraph* column = paragraphOf({lineOf({makeRun("col", 10, 15, 100, 10, 0)})}, 20, 12, 0);
    column->columnBreak = true;
    const std::string columnXML = writtenXML([&](QVXMLFileWriter* w) { column->writeDocx(w); });
    EXPECT_NE(columnXML.find("<w:r><w:rPr/><w:br w:type=\"column\"/></w:r><w:r>"), std::string::npos)
        << columnXML;
    EXPECT_NE(columnXML.find("w:before=\"0\""), std::string::npos) << columnXML;
    EXPECT_EQ(writtenText([&](QVTextFileWriter* w) { column->writeText(w, 0); }), " col");
}

// A line of text is written at least 5 points high; a brace's pieces keep
// the pitch they are stacked at (3 points for TeX's extension pieces of a
// brace beside a display of cases), else the brace stands taller than the
// rows it holds.
TEST_F(ParagraphTest, PiecesOfABigBraceKeepTheirPitch)
{
    struct Case {
        const char* text;
        const char* line;
    };
    const Case cases[] = {
        {"\xef\xa3\xb4", "w:line=\"60\""},         // the Symbol face's brace extension
        {"\xe2\x8e\xaa \xe2\x8e\xaa", "w:line=\"60\""}, // Unicode's, two of them
        {"x", "w:line=\"100\""},
        {"1 \xef\xa3\xb4", "w:line=\"100\""},        // a numerator on the piece's line
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        QVDocxParagraph* piece = paragraphOf({lineOf({makeRun(c.text, 10, 5, 100, 10, 0)})}, 0, 3, 0);
        piece->paragraphProperties.lineSpacing = 3.0f;
        const std::string xml = writtenXML([&](QVXMLFileWriter* w) { piece->writeDocx(w); });
        EXPECT_NE(xml.find(c.line), std::string::npos) << xml;
    }
}

TEST_F(ParagraphTest, ReaderRoomKeepsTheLeftEdgeOfLeftAlignedText)
{
    // A 12-point line 60 points in: its left indent is written whole (the
    // text stays where the PDF has it). The 2 points of room a reader's
    // fonts get come from the right indent when it has them, else out of
    // the line's width, but for a line in a box or cell, which the reader
    // lays out in the box's own frame.
    struct Case {
        float rightIndent;
        bool inBox;
        const char* written;
        float narrowed;
    };
    for (const Case& c : {Case{30.0f, false, "w:left=\"1200\" w:right=\"560\"", 0.0f},
                          Case{0.0f, false, "w:left=\"1200\"/>", -2.0f},
                          Case{0.0f, true, "w:left=\"1200\"/>", 0.0f}}) {
        QVDocxRunText* run = makeRun("word", 60, 40, 100, 12, 0);
        QVDocxParagraph* paragraph = paragraphOf({lineOf({run})}, 0, 12, 0);
        paragraph->paragraphProperties.rightIndent = c.rightIndent;
        paragraph->inBox = c.inBox;
        const float before = run->extraSpacing;
        paragraph->prepareForOutput(QVDocxOutputDocx);
        EXPECT_NEAR(run->extraSpacing - before, c.narrowed, 1e-5) << c.rightIndent;
        const std::string xml = writtenXML([&](QVXMLFileWriter* w) { paragraph->writeDocx(w); });
        EXPECT_NE(xml.find(c.written), std::string::npos) << xml;
    }
}

TEST_F(ParagraphTest, PlainTextSeparatesWithoutIndenting)
{
    // However far a paragraph stands in, its text starts its line; inline
    // (a table cell) it follows a space. A paragraph of a small line spacing
    // that stands on the last line of the one before (a raised mark) follows
    // it directly; standing apart, however small, it starts its own line.
    QVDocxParagraph* indented = paragraphOf({lineOf({makeRun("deep", 60, 20, 100, 12, 0)})}, 0, 12, 0);
    EXPECT_EQ(writtenText([&](QVTextFileWriter* w) { indented->writeText(w, 0); }), "\ndeep");
    EXPECT_EQ(writtenText([&](QVTextFileWriter* w) { indented->writeText(w, 1); }), " deep");
    QVDocxParagraph* mark = paragraphOf({lineOf({makeRun("2", 82, 2, 96, 4, 2)})}, 0, 4, 0);
    mark->paragraphProperties.lineSpacing = 4.0f;
    EXPECT_EQ(writtenText([&](QVTextFileWriter* w) { mark->writeTextAfter(w, 0, indented); }), "2");
    EXPECT_EQ(writtenText([&](QVTextFileWriter* w) { mark->writeText(w, 0); }), "\n2");
    QVDocxParagraph* below = paragraphOf({lineOf({makeRun("small", 60, 10, 140, 4, 4)})}, 0, 4, 0);
    below->paragraphProperties.lineSpacing = 4.0f;
    EXPECT_EQ(writtenText([&](QVTextFileWriter* w) { below->writeTextAfter(w, 0, indented); }), "\nsmall");
    // 4-point lines a pitch of 4.8 apart whose boxes (5 high) overlap: each
    // starts a line; a small paragraph opening a box's text does not.
    QVDocxParagraph* small = paragraphOf({lineOf({makeRun("one", 60, 10, 200, 5, 6)})}, 0, 4.8f, 0);
    small->paragraphProperties.lineSpacing = 4.8f;
    QVDocxParagraph* next = paragraphOf({lineOf({makeRun("two", 60, 10, 204.8f, 5, 8)})}, 0, 4.8f, 0);
    next->paragraphProperties.lineSpacing = 4.8f;
    EXPECT_EQ(writtenText([&](QVTextFileWriter* w) { next->writeTextAfter(w, 0, small); }), "\ntwo");
    EXPECT_EQ(writtenText([&](QVTextFileWriter* w) { next->writeTextAfter(w, 0, nullptr, true); }), "two");
    // Three lines with tabs: the tabs are gone from every output.
    QVDocxParagraph* noTabs = paragraphOf({lineOf({makeRun("a", 10, 5, 100, 10, 0)}),
                                           lineOf({makeRun("b", 10, 5, 114, 10, 2)})},
                                          0, 26, 0);
    auto* tab = new QVDocxRunTab();
    static_cast<QVArray*>(noTabs->runLines->objectAtIndex(0))->addObject(tab);
    tab->release();
    noTabs->prepareForOutput(QVDocxOutputText);
    EXPECT_EQ(writtenText([&](QVTextFileWriter* w) { noTabs->writeText(w, 0); }), "\nab");
}

} // namespace
