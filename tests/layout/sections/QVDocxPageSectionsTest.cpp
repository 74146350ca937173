// A page's text as sections: margins snapped to a coarse grid, blank lines
// dropped, a full-width heading above two-column text giving a
// single-column section and a two-column one.
#include "../LayoutTestSupport.h"

#include "layout/sections/QVDocxPage.h"
#include "layout/sections/QVDocxPageSection.h"

using namespace qv;
using namespace layouttest;

namespace {

QVDocxPage* letterPage(bool first = true)
{
    const float identity[6] = {1, 0, 0, 1, 0, 0};
    auto* page = new QVDocxPage(1, 0, first, true, nullptr, 612, 792, identity);
    page->autorelease();
    return page;
}

using PageSectionsTest = LayoutTest;

TEST_F(PageSectionsTest, MarginsSnapToTheGrid)
{
    struct Case {
        float top, right, bottom, left;
        float expected[6]; // top, right, bottom, left, header, footer
    };
    const Case cases[] = {
        // 20.3 rounds up; 30 stays uneven beside 144 (not above 35.75).
        {20.3f, 200, 20.3f, 30, {20.3f, 144, 20.3f, 30, 0, 0}},
        // 100 and 50 snap to 72 and 36, then are evened to 36.
        {36, 50, 36, 100, {36, 36, 36, 36, 35.4f, 35.4f}},
        // 80 and 90 both become 72 (never above the measured value).
        {80, 200, 90, 200, {72, 144, 72, 144, 35.4f, 35.4f}},
        // A rounded-up value is capped back to the measured one.
        {10, 10, 10, 21.5f, {10, 10, 10, 21.5f, 0, 0}},
    };
    for (const Case& c : cases) {
        float m[7];
        QVDocxPage::snapPageMargins(c.top, c.right, c.bottom, c.left, m);
        for (int i = 0; i < 6; ++i)
            EXPECT_FLOAT_EQ(m[i], c.expected[i]) << "entry " << i << " of " << c.top << "/" << c.left;
        EXPECT_FLOAT_EQ(m[6], 0.0f);
    }
}

TEST_F(PageSectionsTest, EmptyPageKeepsInchMarginsAndNoSection)
{
    QVDocxPage* page = letterPage();
    page->buildSections();
    EXPECT_EQ(page->sections->count(), 0);
    EXPECT_FLOAT_EQ(page->sectionProperties.marginLeft, 72.0f);
    EXPECT_FLOAT_EQ(page->sectionProperties.headerDistance, 72.0f);
}

TEST_F(PageSectionsTest, HeadingAboveTwoColumnsGivesTwoSections)
{
    QVDocxPage* page = letterPage();
    int32_t order = 0;
    page->textRuns->addObject(makeRun("A heading across the page", 72, 468, 100, 10, order++));
    for (int r = 0; r < 6; ++r)
        page->textRuns->addObject(makeRun("left column words", 72, 218, 140 + 14.0f * static_cast<float>(r), 10, order++));
    for (int r = 0; r < 6; ++r)
        page->textRuns->addObject(makeRun("right column words", 322, 218, 140 + 14.0f * static_cast<float>(r), 10, order++));
    QVDocxRunText* blank = makeRun("   ", 72, 20, 400, 10, order++);
    page->textRuns->addObject(blank);

    page->buildSections();
    EXPECT_EQ(page->textRuns->indexOfObject(blank), -1);
    ASSERT_EQ(page->sections->count(), 2);
    auto* heading = static_cast<QVDocxPageSection*>(page->sections->objectAtIndex(0));
    auto* columns = static_cast<QVDocxPageSection*>(page->sections->objectAtIndex(1));
    EXPECT_TRUE(heading->isFirstSection);
    EXPECT_FALSE(heading->isLastSection);
    EXPECT_TRUE(columns->isLastSection);
    EXPECT_EQ(columns->previousSection, heading);
    EXPECT_EQ(heading->sectionProperties.columnCount, 1u);
    EXPECT_EQ(columns->sectionProperties.columnCount, 2u);
    EXPECT_EQ(columns->columns->count(), 2);
    // The sections stack: the second starts where the first ends.
    EXPECT_FLOAT_EQ(columns->contentFrame.origin.y,
                    heading->contentFrame.origin.y + heading->contentFrame.size.height);

    const QVDocxSectionProperties& p = page->sectionProperties;
    EXPECT_FLOAT_EQ(p.marginTop, 72.0f);
    EXPECT_FLOAT_EQ(p.marginLeft, 36.0f);
    EXPECT_FLOAT_EQ(p.marginRight, 36.0f);
    EXPECT_FLOAT_EQ(p.marginBottom, 72.0f);
}

// The border is written offset from the page: its spaces stay the distances
// from the page's edges that detection measured, whatever margins the text
// gives the page.
TEST_F(PageSectionsTest, PageBorderSpaceIsItsDistanceFromThePageEdge)
{
    QVDocxPage* page = letterPage();
    page->textRuns->addObject(makeRun("text", 100, 300, 200, 10, 0));
    page->pageBorderKind = kQVDocxPageBorderSingle;
    page->pageBorders.borders[QVDocxBorders::Left].space = 4;
    page->buildSections();
    EXPECT_EQ(page->sectionProperties.hasPageBorders, kQVDocxPageBorderSingle);
    EXPECT_GT(page->sectionProperties.marginLeft, 4.0f);
    EXPECT_FLOAT_EQ(page->sectionProperties.pageBorders.borders[QVDocxBorders::Left].space, 4.0f);
    EXPECT_EQ(page->sections->count(), 1);
}

} // namespace
