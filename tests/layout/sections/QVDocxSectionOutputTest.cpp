// The object list of a section: section breaks (which start a new page and
// which continue), the markers around multi-column content, the column ends
// and the spacers below the text.
#include "../LayoutTestSupport.h"

#include "layout/paragraphs/QVDocxParagraph.h"
#include "layout/runs/QVDocxRunTextLine.h"
#include "layout/sections/QVDocxPage.h"
#include "layout/sections/QVDocxPageSection.h"

#include <string>

using namespace qv;
using namespace layouttest;

namespace {

QVDocxParagraph* textParagraph(const char* text, float baseline, const QVDocxSectionProperties& section)
{
    auto* line = new QVDocxRunTextLine(arrayOf({makeRun(text, 72, 100, baseline, 10, 0)}));
    auto* paragraph = new QVDocxParagraph(arrayOf({line}), 0, 12, 0, 0, section, QVRect{{72, baseline - 10}, {468, 12}});
    line->release();
    paragraph->autorelease();
    return paragraph;
}

QVDocxPageSection* sectionOf(QVDocxPage* page, std::initializer_list<QVObject*> columns, bool first, bool last,
                             uint32_t columnCount = 1)
{
    QVDocxSectionProperties properties = letterPage();
    properties.columnCount = columnCount;
    auto* section = new QVDocxPageSection(properties);
    section->page = page;
    section->isFirstPage = page->isFirstPage;
    section->isLastPage = page->isLastPage;
    section->isFirstSection = first;
    section->isLastSection = last;
    section->contentFrame = QVRect{{72, 72}, {468, 648}};
    section->bounds = QVRect{{72, 90}, {468, 100}};
    for (QVObject* column : columns)
        section->columns->addObject(column);
    section->autorelease();
    return section;
}

QVDocxPage* makePage(bool first, bool last)
{
    const float identity[6] = {1, 0, 0, 1, 0, 0};
    auto* page = new QVDocxPage(first ? 1 : 2, first ? 0 : 1, first, last, nullptr, 612, 792, identity);
    page->autorelease();
    return page;
}

// One letter per object: S/E section start and end, [ ] multi-column start
// and end, P paragraph, B break (kind 2; b when it starts a new page), L the
// document's last section properties (kind 1).
std::string shape(const QVDocxPageSection* section)
{
    std::string out;
    for (int32_t i = 0; i < section->objects->count(); ++i) {
        QVObject* object = section->objects->objectAtIndex(i);
        if (object->isMemberOfClass(typeid(QVDocxSeparator))) {
            const int32_t kind = static_cast<QVDocxSeparator*>(object)->kind;
            out += kind == 1 ? "S" : kind == 2 ? "E" : kind == 3 ? "[" : "]";
        } else if (object->isMemberOfClass(typeid(QVDocxProperty))) {
            auto* property = static_cast<QVDocxProperty*>(object);
            if (property->kind == 1)
                out += "L";
            else
                out += property->sectionProperties.breakType == 0 ? "b" : "B";
        } else {
            out += "P";
        }
    }
    return out;
}

using SectionOutputTest = LayoutTest;

TEST_F(SectionOutputTest, BreaksStartOnlyTheFirstSectionOfALaterPage)
{
    QVDocxPage* firstPage = makePage(true, false);
    QVDocxSectionProperties p = letterPage();
    QVDocxPageSection* onlyOnFirst = sectionOf(firstPage, {arrayOf({textParagraph("a", 100, p)})}, true, true);
    onlyOnFirst->buildOutputList();
    EXPECT_EQ(shape(onlyOnFirst), "SPBE");

    QVDocxPage* second = makePage(false, false);
    QVDocxPageSection* top = sectionOf(second, {arrayOf({textParagraph("a", 100, p)})}, true, false);
    QVDocxPageSection* bottom = sectionOf(second, {arrayOf({textParagraph("b", 300, p)})}, false, true);
    bottom->previousSection = qv_retain(top);
    top->bottomGap = 30; // free room below the top section
    top->buildOutputList();
    bottom->buildOutputList();
    EXPECT_EQ(shape(top).substr(0, 2), "SP");
    EXPECT_EQ(shape(top).back(), 'E');
    // Spacers fill the room below the top section; its closing break has
    // no type (it starts page 2), every later break continues.
    EXPECT_GT(shape(top).size(), 5u) << shape(top);
    EXPECT_EQ(shape(top).substr(shape(top).size() - 2), "bE") << shape(top);
    EXPECT_EQ(shape(bottom), "SPBE");
    EXPECT_TRUE(second->firstBreakDone);

    // A later page with one section: its closing break starts the page.
    QVDocxPage* third = makePage(false, false);
    QVDocxPageSection* single = sectionOf(third, {arrayOf({textParagraph("c", 100, p)})}, true, true);
    single->buildOutputList();
    EXPECT_EQ(shape(single), "SPbE");
    EXPECT_TRUE(third->firstBreakDone);
    // Once per page.
    QVDocxPageSection* again = sectionOf(third, {arrayOf({textParagraph("d", 100, p)})}, true, true);
    again->buildOutputList();
    EXPECT_EQ(shape(again), "SPBE");
}

TEST_F(SectionOutputTest, LastSectionOfTheDocumentAndBoxSections)
{
    QVDocxSectionProperties p = letterPage();
    QVDocxPageSection* last = sectionOf(makePage(false, true), {arrayOf({textParagraph("end", 100, p)})}, false, true);
    last->buildOutputList();
    EXPECT_EQ(shape(last), "SPLE");

    QVDocxPageSection* box = sectionOf(makePage(false, false), {arrayOf({textParagraph("box", 100, p)})}, true, true);
    box->sectionProperties.breakType = 6;
    box->boxKind = 1;
    box->buildOutputList();
    EXPECT_EQ(shape(box), "SPE");
}

TEST_F(SectionOutputTest, TwoColumnsAfterSingleColumnText)
{
    QVDocxPage* page = makePage(true, false);
    QVDocxSectionProperties one = letterPage();
    QVDocxPageSection* above = sectionOf(page, {arrayOf({textParagraph("intro", 80, one)})}, true, false);

    QVDocxSectionProperties two = letterPage();
    two.columnCount = 2;
    QVDocxParagraph* left = textParagraph("left", 100, two);
    QVDocxParagraph* right = textParagraph("right", 100, two);
    right->columnBreak = true;
    left->paragraphProperties.spaceAfter = 5;
    right->paragraphProperties.spaceAfter = 3;
    QVDocxPageSection* columns = sectionOf(page, {arrayOf({left}), arrayOf({right})}, false, true, 2);
    columns->previousSection = qv_retain(above);
    columns->bottomGap = 2;
    columns->buildOutputList();
    EXPECT_EQ(shape(columns), "SB[PP]BE");

    auto* opening = static_cast<QVDocxProperty*>(columns->objects->objectAtIndex(1));
    EXPECT_EQ(opening->sectionProperties.columnCount, 1u);
    auto* closing = static_cast<QVDocxProperty*>(columns->objects->objectAtIndex(6));
    EXPECT_EQ(closing->sectionProperties.columnCount, 2u);
    EXPECT_EQ(closing->sectionProperties.breakType, 1);
    // A break paragraph keeps its reference's look but takes next to no
    // height: with the reference's spacing it would repeat that paragraph
    // and push the page's end onto the next page.
    for (QVDocxProperty* breakParagraph : {opening, closing}) {
        EXPECT_FLOAT_EQ(breakParagraph->paragraphProperties.spaceBefore, 0.0f);
        EXPECT_FLOAT_EQ(breakParagraph->paragraphProperties.spaceAfter, 0.0f);
        EXPECT_FLOAT_EQ(breakParagraph->paragraphProperties.lineSpacing, 1.0f);
        EXPECT_STREQ(breakParagraph->paragraphProperties.lineRule, "exact");
    }
    EXPECT_EQ(closing->paragraphProperties.justification, right->paragraphProperties.justification);
    // The gap below goes into the smaller space after; no spacers.
    EXPECT_FLOAT_EQ(right->paragraphProperties.spaceAfter, 5.0f);
    EXPECT_FLOAT_EQ(left->paragraphProperties.spaceAfter, 0.0f);
    EXPECT_FLOAT_EQ(columns->bottomGap, 0.0f);
}

TEST_F(SectionOutputTest, LaterPageOpensWithSpacersInsteadOfALargeSpaceBefore)
{
    QVDocxSectionProperties p = letterPage();
    QVDocxParagraph* paragraph = textParagraph("late", 300, p);
    paragraph->paragraphProperties.spaceBefore = 200;
    paragraph->paragraphProperties.lineSpacing = 12;
    QVDocxPageSection* section = sectionOf(makePage(false, false), {arrayOf({paragraph})}, true, true);
    section->buildOutputList();
    EXPECT_FLOAT_EQ(paragraph->paragraphProperties.spaceBefore, 0.0f);
    const std::string s = shape(section);
    EXPECT_GT(s.size(), 5u) << s; // spacers ahead of the paragraph
    EXPECT_EQ(s.substr(s.size() - 3), "PbE");
    EXPECT_EQ(section->floatingTables->count(), 0);
}

TEST_F(SectionOutputTest, OverlapsAreAbsorbedByTheTextAroundThem)
{
    QVDocxSectionProperties p = letterPage();
    // 2 points of overlap: the space after of the text above takes it.
    QVDocxParagraph* above = textParagraph("above", 100, p);
    above->paragraphProperties.spaceAfter = 6;
    above->paragraphProperties.spaceBefore = 0;
    EXPECT_TRUE(QVDocxPageSection::absorbAfter(arrayOf({arrayOf({above})}), -2.0f));
    EXPECT_NEAR(above->paragraphProperties.spaceAfter, 3.9f, 1e-5);

    // Not enough after alone: both sides together.
    QVDocxParagraph* both = textParagraph("both", 100, p);
    both->paragraphProperties.spaceBefore = 1.5f;
    both->paragraphProperties.spaceAfter = 1.0f;
    EXPECT_TRUE(QVDocxPageSection::absorbNegativeGap(both, -2.0f, true, true));
    EXPECT_FLOAT_EQ(both->paragraphProperties.spaceAfter, 0.0f);
    EXPECT_NEAR(both->paragraphProperties.spaceBefore, 0.4f, 1e-5);

    // One column that cannot absorb stops all columns from changing.
    QVDocxParagraph* roomy = textParagraph("roomy", 100, p);
    roomy->paragraphProperties.spaceAfter = 20;
    QVDocxParagraph* tight = textParagraph("tight", 100, p);
    tight->paragraphProperties.spaceBefore = 0;
    tight->paragraphProperties.spaceAfter = 0;
    tight->paragraphProperties.lineSpacing = 10;
    tight->runProperties.size = 12;
    EXPECT_FALSE(QVDocxPageSection::absorbAfter(arrayOf({arrayOf({roomy}), arrayOf({tight})}), -5.0f));
    EXPECT_FLOAT_EQ(roomy->paragraphProperties.spaceAfter, 20.0f);
    EXPECT_FALSE(QVDocxPageSection::absorbBefore(nullptr, -1.0f));

    // Space handed to the text above or below.
    EXPECT_FALSE(QVDocxPageSection::addSpaceToColumns(true, arrayOf({arrayOf({roomy})}), -1.0f));
    EXPECT_TRUE(QVDocxPageSection::addSpaceToColumns(false, arrayOf({arrayOf({roomy})}), 2.0f));
    EXPECT_FLOAT_EQ(roomy->paragraphProperties.spaceAfter, 22.0f);
    EXPECT_FALSE(QVDocxPageSection::addSpaceToColumns(false, arrayOf({arrayOf({})}), 2.0f));
}

TEST_F(SectionOutputTest, UnionOfParagraphFramesCountsTheirSpacing)
{
    QVDocxSectionProperties p = letterPage();
    QVDocxParagraph* first = textParagraph("one", 100, p);
    first->contentFrame = QVRect{{72, 90}, {100, 12}};
    first->spaceBefore = 4;
    first->height = 12;
    first->spaceAfter = 2;
    QVDocxParagraph* flat = textParagraph("flat", 300, p);
    flat->contentFrame = QVRect{{72, 300}, {0.2f, 12}};
    const QVRect u = QVDocxPageSection::unionOfParagraphFrames(arrayOf({first, flat}));
    EXPECT_FLOAT_EQ(u.origin.y, 86.0f);
    EXPECT_FLOAT_EQ(u.size.height, 18.0f);
    const QVRect none = QVDocxPageSection::unionOfParagraphFrames(arrayOf({}));
    EXPECT_FLOAT_EQ(none.size.width, 0.0f);
}

} // namespace
