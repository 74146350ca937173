// The sections of a text box or table cell from its loose runs: lines from
// the top, stacked blocks, the vertical position of the content and no
// page-starting breaks.
#include "../LayoutTestSupport.h"

#include "layout/paragraphs/QVDocxParagraph.h"
#include "layout/sections/QVDocxPage.h"
#include "layout/sections/QVDocxPageSection.h"

using namespace qv;
using namespace layouttest;

namespace {

// The box plays the part of the page: with margins and header distances at zero, the content area
// is the full width by height. The defaults are set first so that the values below override them.
QVDocxSectionProperties boxRecord(float width, float height)
{
    QVDocxSectionProperties p{};
    p.setDefaults();
    p.breakType = 6;
    p.pageWidth = width;
    p.pageHeight = height;
    p.marginTop = p.marginRight = p.marginBottom = p.marginLeft = 0;
    p.headerDistance = p.footerDistance = 0;
    return p;
}

using BoxSectionsTest = LayoutTest;

TEST_F(BoxSectionsTest, CentredContentOfATextBox)
{
    const float identity[6] = {1, 0, 0, 1, 0, 0};
    auto* page = new QVDocxPage(1, 0, false, false, nullptr, 612, 792, identity);
    // Lower line given first: lines are taken from the top.
    QVArray* runs = arrayOf({makeRun("second line", 10, 150, 59, 10, 1), makeRun("first line", 10, 150, 45, 10, 0),
                             makeRun("   ", 170, 10, 80, 10, 2)});
    // The first line has its baseline at 45 and the second at 59 in a box 100 high, so the text
    // sits around the middle; the blank run at 80 must not count as content.
    QVArray* sections = QVDocxPageSection::sectionsFromRuns(runs, 1, boxRecord(200, 100), page);
    ASSERT_EQ(sections->count(), 1);
    auto* section = static_cast<QVDocxPageSection*>(sections->objectAtIndex(0));
    EXPECT_EQ(section->boxKind, 1);
    EXPECT_EQ(section->sectionProperties.layoutMode, 1);
    EXPECT_TRUE(section->isFirstSection && section->isLastSection);
    // The count is read from the array passed in: the call removes blank runs from the caller's
    // own array.
    EXPECT_EQ(runs->count(), 2); // the blank line is gone
    ASSERT_EQ(section->columns->count(), 1);
    auto* column = static_cast<QVArray*>(section->columns->objectAtIndex(0));
    ASSERT_GE(column->count(), 1);
    auto* first = static_cast<QVDocxParagraph*>(column->objectAtIndex(0));
    ASSERT_GT(first->textLines->count(), 0);
    EXPECT_NE(std::string(first->text->bytes ? first->text->bytes : "").find("first"), std::string::npos);

    // The section needs its page before the output list is built, because the checks below look at
    // both the list and the page's break flag.
    section->page = page;
    section->buildOutputList();
    for (int32_t i = 0; i < section->objects->count(); ++i)
        EXPECT_FALSE(section->objects->objectAtIndex(i)->isMemberOfClass(typeid(QVDocxProperty)));
    // Building a box's list must leave the flag alone, or the box would use up the break that
    // belongs to the page around it.
    EXPECT_FALSE(page->firstBreakDone);
    sections->release();
    page->release();
}

TEST_F(BoxSectionsTest, ContentNearTheBottomAndEmptyInput)
{
    // A baseline at 90 in a box 100 high leaves 10 points below the text and about 80 above it,
    // and layoutMode comes out as 2.
    QVArray* runs = arrayOf({makeRun("low text", 10, 150, 90, 10, 0)});
    QVArray* sections = QVDocxPageSection::sectionsFromRuns(runs, 2, boxRecord(200, 100), nullptr);
    ASSERT_EQ(sections->count(), 1);
    EXPECT_EQ(static_cast<QVDocxPageSection*>(sections->objectAtIndex(0))->sectionProperties.layoutMode, 2);
    sections->release();

    // Without runs the result is an empty array, not null, and the caller still has to release it.
    // A null page is accepted here as well.
    QVArray* none = QVDocxPageSection::sectionsFromRuns(arrayOf({}), 1, boxRecord(200, 100), nullptr);
    EXPECT_EQ(none->count(), 0);
    none->release();
}

} // namespace
