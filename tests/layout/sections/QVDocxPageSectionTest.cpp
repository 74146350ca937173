// Page sections: the default section of an empty page, the lookups, taking
// vertical space for a table cell and the two writers over the object list.
#include "../LayoutTestSupport.h"

#include "layout/paragraphs/QVDocxParagraph.h"
#include "layout/runs/QVDocxRunTextLine.h"
#include "layout/sections/QVDocxPageSection.h"

#include <algorithm>

using namespace qv;
using namespace layouttest;

namespace {

// Wraps one run in one line and that line in one paragraph, all autoreleased. The run is 40 points
// wide whatever the text, and the frame is given separately, so it has to be chosen to suit the
// baseline.
QVDocxParagraph* textParagraph(const char* text, float left, float baseline, QVRect frame)
{
    auto* line = new QVDocxRunTextLine(arrayOf({makeRun(text, left, 40, baseline, 10, 0)}));
    line->autorelease();
    auto* paragraph = new QVDocxParagraph(arrayOf({line}), 0, 12, 0, 0, letterPage(90), frame);
    paragraph->autorelease();
    return paragraph;
}

// A paragraph with no text that still takes a line (12 points).
QVDocxParagraph* blankLine()
{
    auto* paragraph = new QVDocxParagraph();
    paragraph->autorelease();
    return paragraph;
}

// A paragraph that takes no room at all: never written.
QVDocxParagraph* emptyParagraph()
{
    // Starts from the blank line and takes away its line spacing, the one thing that gave it
    // height. The writers tell the two kinds apart by this.
    QVDocxParagraph* paragraph = blankLine();
    paragraph->paragraphProperties.lineSpacing = 0.0f;
    return paragraph;
}

// Fills the object list directly instead of building it from columns, so a test decides exactly
// what the writers and the point lookup see. The list is retained because the section keeps it
// beyond the autoreleased array's own lifetime.
QVDocxPageSection* sectionWithObjects(std::initializer_list<QVObject*> items, bool first)
{
    auto* section = new QVDocxPageSection(letterPage(90));
    section->isFirstSection = first;
    section->objects = qv_retain(arrayOf(items));
    section->autorelease();
    return section;
}

// Counts line ends, which equals the number of lines written, since the last line is ended too.
size_t lineBreaks(const std::string& text)
{
    return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

using PageSectionTest = LayoutTest;

// The content frame is the letter page less its margins: 612 - 2 * 90 = 432 wide and 792 - 2 * 72
// = 648 high.
TEST_F(PageSectionTest, EmptyPageGetsOneParagraphAndTheRestAsGap)
{
    QVDocxPageSection* section = QVDocxPageSection::defaultSection(letterPage(90));
    ASSERT_EQ(section->columns->count(), 1);
    auto* column = static_cast<QVArray*>(section->columns->objectAtIndex(0));
    ASSERT_EQ(column->count(), 1);
    auto* paragraph = static_cast<QVDocxParagraph*>(column->objectAtIndex(0));
    // Both lists hold the very same array, so a change made to the column through one shows in the
    // other.
    EXPECT_EQ(section->columnLines->objectAtIndex(0), column);
    EXPECT_FLOAT_EQ(section->contentFrame.origin.x, 90.0f);
    EXPECT_FLOAT_EQ(section->contentFrame.size.width, 432.0f);
    EXPECT_FLOAT_EQ(section->contentFrame.size.height, 648.0f);
    const float spacing = paragraph->paragraphProperties.lineSpacing;
    // The gap is what the single paragraph leaves free, less one point: a line spacing of 12 would
    // give 648 - 12 - 1 = 635.
    EXPECT_FLOAT_EQ(section->bottomGap, 648.0f - spacing - 1.0f);
    EXPECT_FLOAT_EQ(section->bounds.size.height, spacing);
    EXPECT_EQ(paragraph->sectionProperties.breakType, 1);
    EXPECT_EQ(paragraph->sectionProperties.columnCount, 1u);
    EXPECT_FALSE(paragraph->sectionProperties.isSectionEnd);
    EXPECT_EQ(section->firstParagraph(false), paragraph);
    EXPECT_EQ(section->lastParagraph(), paragraph);
    // With true the lookup reads the object list rather than the columns, and it gives null
    // instead of falling back to them.
    EXPECT_EQ(section->firstParagraph(true), nullptr); // no object list yet
    section->release();
}

// The space before the first paragraph is used up before the space after the last one, and the
// return value is the part that could not be taken.
TEST_F(PageSectionTest, TakeVerticalSpaceFromBothEndsOfAColumn)
{
    auto* section = new QVDocxPageSection(letterPage(90));
    QVDocxParagraph* top = blankLine();
    QVDocxParagraph* bottom = blankLine();
    top->paragraphProperties.spaceBefore = 4;
    bottom->paragraphProperties.spaceAfter = 12;
    section->columns->addObject(arrayOf({top, blankLine(), bottom}));
    // Of the 10 points, 4 come from the top paragraph and 6 from the bottom one, which keeps 12 -
    // 6 = 6.
    EXPECT_FLOAT_EQ(section->takeVerticalSpace(10), 0.0f);
    EXPECT_FLOAT_EQ(top->paragraphProperties.spaceBefore, 0.0f);
    EXPECT_FLOAT_EQ(bottom->paragraphProperties.spaceAfter, 6.0f);

    // A negative amount takes nothing and must not add space either.
    EXPECT_FLOAT_EQ(section->takeVerticalSpace(-3), 0.0f);
    EXPECT_FLOAT_EQ(bottom->paragraphProperties.spaceAfter, 6.0f);
    // More than there is: the rest comes back and nothing goes negative.
    EXPECT_FLOAT_EQ(section->takeVerticalSpace(10), 4.0f);
    EXPECT_FLOAT_EQ(bottom->paragraphProperties.spaceAfter, 0.0f);
    section->release();
}

TEST_F(PageSectionTest, TextOutputDropsLeadingBlanksAndLimitsBlankRuns)
{
    QVRect frame{{90, 90}, {300, 12}};
    QVDocxPageSection* first =
        sectionWithObjects({blankLine(), blankLine(), blankLine(), textParagraph("Title", 90, 100, frame)}, true);
    const std::string top = writtenText([&](QVTextFileWriter* w) { first->writeText(w, 0); });
    EXPECT_EQ(lineBreaks(top), 1u) << top;
    EXPECT_NE(top.find("Title"), std::string::npos);

    // Five blank lines stand between the texts, with a paragraph of no height among them. That one
    // neither writes a line nor restarts the count, so the limit of two blanks holds across it.
    QVDocxPageSection* later = sectionWithObjects({textParagraph("one", 90, 100, frame), blankLine(), blankLine(),
                                                   emptyParagraph(), blankLine(), blankLine(), blankLine(),
                                                   textParagraph("two", 90, 200, frame)},
                                                  false);
    const std::string middle = writtenText([&](QVTextFileWriter* w) { later->writeText(w, 0); });
    EXPECT_EQ(lineBreaks(middle), 4u) << middle; // "one", two blanks, "two"

    // An empty list writes nothing at all, not even a line end.
    QVDocxPageSection* none = sectionWithObjects({}, true);
    EXPECT_EQ(writtenText([&](QVTextFileWriter* w) { none->writeText(w, 0); }), "");
}

TEST_F(PageSectionTest, DocxOutputSkipsEmptyParagraphsButKeepsSectionEnds)
{
    // This paragraph has neither text nor height, but it carries the section's properties.
    // Skipping it like the other empty one would lose the section break.
    QVDocxParagraph* sectionEnd = emptyParagraph();
    sectionEnd->sectionProperties.isSectionEnd = true;
    // The separator comes owned; the section's list keeps its own reference.
    QVDocxSeparator* separator = QVDocxSeparator::separatorWithKind(QVDocxPageSection::kSeparatorSectionStart);
    separator->autorelease();
    QVDocxPageSection* section = sectionWithObjects({emptyParagraph(), separator, sectionEnd}, false);
    const std::string xml = writtenXML([&](QVXMLFileWriter* w) { section->writeDocxParagraphs(w); });
    size_t paragraphs = 0;
    // The tag is searched with its closing bracket and then with a blank after it, as it may carry
    // attributes. A search for the bare prefix would also count tags such as w:pPr.
    for (size_t at = xml.find("<w:p>"); at != std::string::npos; at = xml.find("<w:p>", at + 1))
        ++paragraphs;
    for (size_t at = xml.find("<w:p "); at != std::string::npos; at = xml.find("<w:p ", at + 1))
        ++paragraphs;
    EXPECT_EQ(paragraphs, 1u) << xml;
    EXPECT_NE(xml.find("w:sectPr"), std::string::npos) << xml;
}

TEST_F(PageSectionTest, ParagraphAtPointToleratesDistanceAndTheLeftMargin)
{
    QVDocxParagraph* upper = textParagraph("upper", 100, 110, QVRect{{95, 100}, {300, 14}});
    // The content frame is set by hand after construction, so the lookups below are checked
    // against known boxes.
    upper->contentFrame = QVRect{{95, 100}, {300, 14}};
    QVDocxParagraph* inset = textParagraph("inset", 200, 300, QVRect{{200, 290}, {100, 14}});
    inset->contentFrame = QVRect{{200, 290}, {100, 14}};
    // This paragraph is the lowest of the three and spans x = 95 to 395, yet no lookup below may
    // return it, because it ends a section.
    QVDocxParagraph* ended = textParagraph("ended", 100, 400, QVRect{{95, 390}, {300, 14}});
    ended->sectionProperties.isSectionEnd = true;
    QVDocxPageSection* section = sectionWithObjects({upper, inset, ended}, true);
    section->contentFrame = QVRect{{90, 72}, {432, 648}};

    // Far above: within 1000 points, above the paragraph's middle.
    EXPECT_EQ(section->paragraphAtPoint(150, -500), upper);
    // Left of the paragraph near the margin still finds it.
    EXPECT_EQ(section->paragraphAtPoint(5, 50), upper);
    // Below everything: the last paragraph whose box holds the point.
    EXPECT_EQ(section->paragraphAtPoint(220, 900), inset);
    // Left of an indented paragraph, below the first: the first one.
    EXPECT_EQ(section->paragraphAtPoint(10, 900), upper);
    // Even as the only paragraph, and with the point inside the frame it was built with, a section
    // end is not a match.
    EXPECT_EQ(sectionWithObjects({ended}, true)->paragraphAtPoint(150, 400), nullptr);
}

TEST_F(PageSectionTest, CopyOwnsItsColumnArray)
{
    QVDocxSectionProperties properties = letterPage(90);
    // The two widths and the gap add up to the content width: 200 + 20 + 212 = 432. The array
    // lives on the stack, so the section must copy it rather than keep the pointer.
    QVDocxColumn widths[2] = {{200, 20}, {212, 0}};
    properties.columnCount = 2;
    properties.columns = widths;
    auto* section = new QVDocxPageSection(properties);
    EXPECT_NE(section->sectionProperties.columns, widths);
    auto* twin = static_cast<QVDocxPageSection*>(section->copy());
    ASSERT_NE(twin->sectionProperties.columns, nullptr);
    EXPECT_NE(twin->sectionProperties.columns, section->sectionProperties.columns);
    EXPECT_FLOAT_EQ(twin->sectionProperties.columns[1].width, 212.0f);
    // The original goes first on purpose: if the twin shared its column array, the next check
    // would read freed memory.
    section->release();
    EXPECT_FLOAT_EQ(twin->sectionProperties.columns[0].width, 200.0f);
    twin->release();
}

} // namespace
