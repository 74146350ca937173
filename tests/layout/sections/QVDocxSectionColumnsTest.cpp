// The column layout of a section: lines become paragraphs whose spacing adds
// up to the section's height, the column count and widths follow the gap
// between the columns, and alignment codes follow the lines' edges.
#include "../LayoutTestSupport.h"

#include "layout/paragraphs/QVDocxParagraph.h"
#include "layout/runs/QVDocxRunTextLine.h"
#include "layout/sections/QVDocxPageSection.h"

using namespace qv;
using namespace layouttest;

namespace {

// 10-point lines (frame from baseline - 8, 10 high) 14 points apart.
QVArray* linesAt(float left, float width, float firstBaseline, int count, int32_t firstOrder = 0)
{
    auto* lines = new QVArray();
    for (int i = 0; i < count; ++i) {
        // Each line holds a single run. With a first baseline of 100 the baselines are 100, 114
        // and 128, so the frames start at 92, 106 and 120 with 4 points between them. The order
        // values rise with the lines, and a second column passes a higher firstOrder to come after
        // the first.
        auto* line = new QVDocxRunTextLine(
            arrayOf({makeRun("words", left, width, firstBaseline + 14.0f * static_cast<float>(i), 10, firstOrder + i)}));
        lines->addObject(line);
        line->release();
    }
    lines->autorelease();
    return lines;
}

// Makes a section whose content area runs from 72 to 540 across and from 72 to 720 down, with
// bounds that enclose the lines of all columns. The columns themselves are not set; the tests pass
// them to setColumns afterwards.
QVDocxPageSection* pageSection(QVArray* columnsOfLines)
{
    auto* section = new QVDocxPageSection(letterPage());
    section->contentFrame = QVRect{{72, 72}, {468, 648}};
    QVRect u{{0, 0}, {0, 0}};
    bool first = true;
    for (int32_t c = 0; c < columnsOfLines->count(); ++c) {
        auto* lines = static_cast<QVArray*>(columnsOfLines->objectAtIndex(c));
        // A column without lines has no frame to add to the union.
        if (lines->count() == 0)
            continue;
        const QVRect f = QVDocxRunTextLine::unionFrameOfLines(lines);
        // The first frame replaces the zero rectangle instead of being joined to it, so the page's
        // origin does not become part of the bounds.
        u = first ? f : QVRectUnion(u, f);
        first = false;
    }
    // Without any lines the bounds are a strip of no height along the top of the content area.
    section->bounds = first ? QVRect{{72, 72}, {468, 0}} : u;
    section->autorelease();
    return section;
}

// Adds up the height a column takes. Line spacing is counted once per paragraph, so the sum is
// right for paragraphs of one line, as these tests produce. The section's leading spacers are not
// in the column and are not counted.
float paragraphTotal(const QVArray* column)
{
    float total = 0.0f;
    for (int32_t i = 0; i < column->count(); ++i) {
        const auto& p = static_cast<QVDocxParagraph*>(column->objectAtIndex(i))->paragraphProperties;
        total += p.spaceBefore + p.lineSpacing + p.spaceAfter;
    }
    return total;
}

using SectionColumnsTest = LayoutTest;

TEST_F(SectionColumnsTest, SingleColumnParagraphsRebuildTheVerticalPositions)
{
    QVArray* lines = linesAt(72, 200, 100, 3);
    QVDocxPageSection* section = pageSection(arrayOf({lines}));
    section->setColumns(arrayOf({lines}));
    ASSERT_EQ(section->columns->count(), 1);
    auto* column = static_cast<QVArray*>(section->columns->objectAtIndex(0));
    ASSERT_EQ(column->count(), 3);
    EXPECT_EQ(section->sectionProperties.columnCount, 1u);

    // Lines at 92, 106, 120 (10 high): the gap above the last one (4)
    // is added below it; 20 above the text is more than a line height and
    // 8, so one line height goes into the section and the rest (10) into
    // spacer paragraphs.
    EXPECT_FLOAT_EQ(section->bounds.origin.y, 82.0f);
    // From 82 down to the end of the text at 130, plus the 4 points added below the last line: 134
    // - 82 = 52.
    EXPECT_FLOAT_EQ(section->bounds.size.height, 52.0f);
    auto* first = static_cast<QVDocxParagraph*>(column->objectAtIndex(0));
    auto* last = static_cast<QVDocxParagraph*>(column->objectAtIndex(2));
    EXPECT_FLOAT_EQ(first->spaceBefore, 10.0f);
    EXPECT_FLOAT_EQ(first->spaceAfter, 4.0f);
    EXPECT_FLOAT_EQ(last->spaceAfter, 4.0f);
    // Three lines of 10, 4 points after each and 10 before the first make 30 + 12 + 10 = 52, the
    // height of the section. If the two differed, the text below would move.
    EXPECT_NEAR(paragraphTotal(column), 52.0f, 0.01f);
    EXPECT_GT(section->leadingSpacers->count(), 0);
    // The content area ends at 72 + 648 = 720 and the section at 82 + 52 = 134, which leaves 586
    // points free.
    EXPECT_FLOAT_EQ(section->bottomGap, 720.0f - 134.0f);
}

TEST_F(SectionColumnsTest, TwoColumnsGetEqualWidthsAndAColumnBreak)
{
    QVArray* left = linesAt(72, 200, 100, 4, 0);
    // The left column ends at 272 and this one fills 312 to 540, the right edge of the content
    // area.
    QVArray* right = linesAt(312, 228, 100, 4, 10);
    QVDocxPageSection* section = pageSection(arrayOf({left, right}));
    section->setColumns(arrayOf({left, right}));
    ASSERT_EQ(section->columns->count(), 2);
    const QVDocxSectionProperties& p = section->sectionProperties;
    EXPECT_EQ(p.columnCount, 2u);
    EXPECT_TRUE(p.columnSeparatorFlag);
    // Stops the test here if no column records were made, since they are indexed below.
    ASSERT_NE(p.columns, nullptr);
    // Gap 312 - (272 + 3): the equal split's boundary lies 6 left of the
    // right column, so the spacing snaps to 4.
    EXPECT_FLOAT_EQ(p.columnSpace, 4.0f);
    // The content width less the spacing, halved: (468 - 4) / 2 = 232.
    EXPECT_FLOAT_EQ(p.equalColumnWidth, 232.0f);
    EXPECT_FLOAT_EQ(p.columns[1].width, 232.0f);
    auto* second = static_cast<QVArray*>(section->columns->objectAtIndex(1));
    ASSERT_GT(second->count(), 0);
    // The break belongs to the paragraph that opens the second column; the first column's opening
    // paragraph must not have one.
    EXPECT_TRUE(static_cast<QVDocxParagraph*>(second->objectAtIndex(0))->columnBreak);
    EXPECT_FALSE(static_cast<QVDocxParagraph*>(
                     static_cast<QVArray*>(section->columns->objectAtIndex(0))->objectAtIndex(0))
                     ->columnBreak);
}

TEST_F(SectionColumnsTest, UnevenColumnsGetTheirOwnWidths)
{
    // A narrow left column and a wide right one: no equal split fits.
    QVArray* left = linesAt(72, 100, 100, 3, 0);
    // The left column ends at 172 and this one runs from 200 to 540. Halving the area would put
    // the boundary near 306, in the middle of this column's text.
    QVArray* right = linesAt(200, 340, 100, 3, 10);
    QVDocxPageSection* section = pageSection(arrayOf({left, right}));
    section->setColumns(arrayOf({left, right}));
    const QVDocxSectionProperties& p = section->sectionProperties;
    ASSERT_EQ(p.columnCount, 2u);
    // A width of 0 says that the columns are not equal and that the separate records below apply.
    EXPECT_FLOAT_EQ(p.equalColumnWidth, 0.0f);
    // Gap 200 - 175 = 25; first width ceil(200 - 25 - 72).
    EXPECT_FLOAT_EQ(p.columns[0].width, 103.0f);
    EXPECT_FLOAT_EQ(p.columns[0].space, 25.0f);
    // The second column runs from its own left edge to the end of the area. Together 103 + 25 +
    // 340 gives the full 468.
    EXPECT_FLOAT_EQ(p.columns[1].width, 540.0f - 200.0f);
}

TEST_F(SectionColumnsTest, ColumnWithoutLinesGetsSpacers)
{
    // One column that holds no lines is a different case from no columns at all: the first must
    // still yield a column with paragraphs in it, the second yields nothing.
    QVDocxPageSection* section = pageSection(arrayOf({arrayOf({})}));
    section->setColumns(arrayOf({arrayOf({})}));
    ASSERT_EQ(section->columns->count(), 1);
    auto* column = static_cast<QVArray*>(section->columns->objectAtIndex(0));
    ASSERT_GT(column->count(), 0);
    EXPECT_EQ(static_cast<QVDocxParagraph*>(column->objectAtIndex(0))->textLines->count(), 0);

    QVDocxPageSection* none = pageSection(arrayOf({}));
    none->setColumns(arrayOf({}));
    EXPECT_EQ(none->columns->count(), 0);
    EXPECT_EQ(none->columnLines->count(), 0);
}

TEST_F(SectionColumnsTest, AlignmentFromLineEdges)
{
    const QVRect colRect{{72, 72}, {468, 300}};
    struct Case {
        const char* name;
        float lefts[4];
        float widths[4];
        int32_t expected;
    };
    // The column runs from 72 to 540, with its centre at 306. Ragged lines share only the left
    // edge. In the justified case three lines reach 540, while an indented first line and a short
    // last line are tolerated. The right-aligned lines all end at 540 with different starts, and
    // the centred ones all have their middle at 306, for example 206 + 200 / 2.
    const Case cases[] = {
        {"ragged right", {72, 72, 72, 72}, {460, 300, 420, 200}, 0},
        {"justified", {90, 72, 72, 72}, {450, 468, 468, 200}, 3},
        {"right", {340, 240, 300, 100}, {200, 300, 240, 440}, 1},
        {"centred", {206, 156, 256, 106}, {200, 300, 100, 400}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* lines = new QVArray();
        for (int i = 0; i < 4; ++i) {
            auto* line = new QVDocxRunTextLine(
                arrayOf({makeRun("text", c.lefts[i], c.widths[i], 100 + 14.0f * static_cast<float>(i), 10, i)}));
            lines->addObject(line);
            line->release();
        }
        const QVRect u = QVDocxRunTextLine::unionFrameOfLines(lines);
        EXPECT_EQ(QVDocxPageSection::columnAlignment(lines, u, colRect), c.expected);
        lines->release();
    }

    // A line filling its column takes the column's code; a narrow one near
    // the left edge of the area is left-aligned; a symbol-font line never
    // keeps a code other than left.
    auto* full = new QVDocxRunTextLine(arrayOf({makeRun("full", 72, 465, 100, 10, 0)}));
    // The line ends at 537, 3 points short of the column, and still counts as filling it.
    EXPECT_EQ(QVDocxPageSection::lineAlignment(full, nullptr, 3, colRect, colRect), 3);
    auto* narrow = new QVDocxRunTextLine(arrayOf({makeRun("narrow", 73, 100, 100, 10, 0)}));
    // The line starts 1 point from the left edge and ends at 173, so it cannot be a full justified
    // line and falls back to 0.
    EXPECT_EQ(QVDocxPageSection::lineAlignment(narrow, nullptr, 3, colRect, colRect), 0);
    auto* centred = new QVDocxRunTextLine(arrayOf({makeRun("mid", 256, 100, 100, 10, 0)}));
    EXPECT_EQ(QVDocxPageSection::lineAlignment(centred, nullptr, 2, colRect, colRect), 2);
    // Only the font name changes; the line keeps its position around 306. The different result
    // below is therefore due to the symbol font alone.
    static_cast<QVDocxRun*>(centred->runs->objectAtIndex(0))->runProperties.setFontName(0, "Wingdings");
    EXPECT_EQ(QVDocxPageSection::lineAlignment(centred, nullptr, 2, colRect, colRect), 0);
    full->release();
    narrow->release();
    centred->release();
}

TEST_F(SectionColumnsTest, WholeRaisedLineBecomesOrdinaryText)
{
    QVArray* lines = linesAt(72, 100, 100, 1);
    auto* run = static_cast<QVDocxRun*>(static_cast<QVDocxRunTextLine*>(lines->objectAtIndex(0))->runs->objectAtIndex(0));
    run->runProperties.vertAlign = 1;
    // The frame height is set apart from the size of 10 that linesAt passed, so the test can tell
    // which of the two the new size comes from.
    run->geometry.sideLengths.height = 7.3f;
    // The line's one run is raised, so there is no ordinary text beside it that it could be raised
    // against.
    QVDocxPageSection::normaliseRaisedLines(arrayOf({lines}));
    EXPECT_EQ(run->runProperties.vertAlign, 0);
    // The height of 7.3 gives a size of 7, so the text keeps about the height it had on the page
    // when it loses its raised position.
    EXPECT_FLOAT_EQ(run->runProperties.size, 7.0f);
    EXPECT_FLOAT_EQ(run->baselineY(), run->bottomY());
}

} // namespace
