// Tables of the Word and text outputs: the grid, text, borders, shading and
// merged cells of the table model on hand-made areas and on pages drawn by
// cairo, where they stand in the flow or float, and what the writers put
// out.
#include "../LayoutTestSupport.h"
#include "../PdfPageParsing.h"
#include "pdf/PdfTestSupport.h"

#include "convert/QVPDFOptions.h"
#include "foundation/QVArray.h"
#include "foundation/QVHTMLFileWriter.h"
#include "layout/runs/QVDocxRunPath.h"
#include "layout/runs/QVDocxSharedContext.h"
#include "layout/sections/QVDocxPage.h"
#include "layout/sections/QVDocxPageSection.h"
#include "layout/tables/QVDocxTable.h"
#include "layout/tables/QVDocxTableArea.h"
#include "layout/tables/QVDocxTablePoint.h"

#include <cairo.h>

#include <cstdio>
#include <functional>
#include <regex>
#include <utility>
#include <string>
#include <vector>

using namespace qv;
using namespace layouttest;

namespace {

// Crossing rows of points at the given x and y (no lines through them).
QVArray* crossingRows(const std::vector<float>& xs, const std::vector<float>& ys)
{
    auto* rows = new QVArray();
    for (float y : ys) {
        auto* row = new QVArray();
        for (float x : xs) {
            auto* point = new QVDocxTablePoint(3, x, y);
            row->addObject(point);
            point->release();
        }
        rows->addObject(row);
        row->release();
    }
    rows->autorelease();
    return rows;
}

QVDocxTableArea* areaOf(const std::vector<float>& xs, const std::vector<float>& ys)
{
    auto* area = new QVDocxTableArea();
    area->crossingRows = qv_retain(crossingRows(xs, ys));
    area->frame = QVRect{{xs.front(), ys.front()}, {xs.back() - xs.front(), ys.back() - ys.front()}};
    area->textRuns = new QVArray();
    area->autorelease();
    return area;
}

QVDocxTableCell* cellAt(const QVDocxTable* table, int32_t row, int32_t column)
{
    auto* r = static_cast<QVDocxTableRow*>(table->rows->objectAtIndex(row));
    return static_cast<QVDocxTableCell*>(r->cells->objectAtIndex(column));
}

int count(const std::string& text, const std::string& what)
{
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

void show(cairo_t* cr, double x, double y, const char* s, double size = 10.0)
{
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
    cairo_move_to(cr, x, y);
    cairo_show_text(cr, s);
}

void line(cairo_t* cr, double x1, double y1, double x2, double y2, double width = 1.0)
{
    cairo_set_line_width(cr, width);
    cairo_move_to(cr, x1, y1);
    cairo_line_to(cr, x2, y2);
    cairo_stroke(cr);
}

// A ruled grid; `skip` leaves out inner rules: {horizontal rule index,
// column} and {vertical rule index, row} pieces are not drawn.
struct Grid {
    Grid(std::vector<double> x, std::vector<double> y, std::vector<std::pair<int, int>> h = {},
         std::vector<std::pair<int, int>> v = {})
        : xs(std::move(x)), ys(std::move(y)), skipHorizontal(std::move(h)), skipVertical(std::move(v))
    {
    }
    std::vector<double> xs, ys;
    std::vector<std::pair<int, int>> skipHorizontal; // rule, column
    std::vector<std::pair<int, int>> skipVertical;   // rule, row
    double width = 1.0;

    void draw(cairo_t* cr) const
    {
        for (size_t r = 0; r < ys.size(); ++r)
            for (size_t c = 0; c + 1 < xs.size(); ++c)
                if (std::find(skipHorizontal.begin(), skipHorizontal.end(), std::pair<int, int>(r, c)) == skipHorizontal.end())
                    line(cr, xs[c], ys[r], xs[c + 1], ys[r], width);
        for (size_t v = 0; v < xs.size(); ++v)
            for (size_t r = 0; r + 1 < ys.size(); ++r)
                if (std::find(skipVertical.begin(), skipVertical.end(), std::pair<int, int>(v, r)) == skipVertical.end())
                    line(cr, xs[v], ys[r], xs[v], ys[r + 1], width);
    }
    // A word in every cell: "rRcC".
    void label(cairo_t* cr) const
    {
        for (size_t r = 0; r + 1 < ys.size(); ++r)
            for (size_t c = 0; c + 1 < xs.size(); ++c) {
                char word[48];
                std::snprintf(word, sizeof word, "r%zuc%zu", r, c);
                show(cr, xs[c] + 4, ys[r] + 14, word);
            }
    }
};

class TableTest : public LayoutTest {
protected:
    QVDocxPage* page(const std::function<void(cairo_t*)>& draw, double width = 612, double height = 792)
    {
        const std::string path = folder.file("table" + std::to_string(made++) + ".pdf");
        EXPECT_TRUE(pdftest::makeCairoPdf(path, width, height, {draw}));
        parsings.emplace_back(std::make_unique<PdfPageParsing>());
        return parsings.back()->parse(path, folder.file("work"), false);
    }
    static QVDocxTable* onlyTable(const QVDocxPage* p)
    {
        EXPECT_EQ(qv_countOf(p->tables), 1);
        return qv_countOf(p->tables) ? static_cast<QVDocxTable*>(p->tables->objectAtIndex(0)) : nullptr;
    }
    static std::string docx(QVDocxPage* p)
    {
        return writtenXML([&](QVXMLFileWriter* w) { p->writeDocx(w); });
    }

    pdftest::ScratchFolder folder;
    std::vector<std::unique_ptr<PdfPageParsing>> parsings;
    int made = 0;
};

} // namespace

TEST_F(TableTest, GridPointsMakeRowsAndCellsAndRunsGoToTheCellHoldingMostOfThem)
{
    QVDocxTableArea* area = areaOf({100, 200, 300, 400}, {100, 130, 160});
    QVDocxRunText* inside = makeRun("inside", 310, 40, 150);
    QVDocxRunText* straddling = makeRun("half", 180, 40, 120); // 20 in each of two cells
    QVDocxRunText* flat = makeRun("flat", 110, 0, 120);
    for (QVDocxRunText* run : {inside, straddling, flat})
        area->addTextRun(run);
    QVDocxTable* table = QVDocxTable::tableWithArea(area, nullptr);
    table->autorelease();

    ASSERT_EQ(table->rows->count(), 2);
    for (int r = 0; r < 2; ++r)
        EXPECT_EQ(static_cast<QVDocxTableRow*>(table->rows->objectAtIndex(r))->cells->count(), 3);
    const QVDocxTableCell* cell = cellAt(table, 1, 2);
    auto* points = static_cast<QVArray*>(area->crossingRows->objectAtIndex(1));
    auto* below = static_cast<QVArray*>(area->crossingRows->objectAtIndex(2));
    EXPECT_EQ(cell->topLeft, points->objectAtIndex(2));
    EXPECT_EQ(cell->topRight, points->objectAtIndex(3));
    EXPECT_EQ(cell->bottomLeft, below->objectAtIndex(2));
    EXPECT_EQ(cell->bottomRight, below->objectAtIndex(3));
    EXPECT_EQ(cell->frame.origin.x, 300);
    EXPECT_EQ(cell->frame.size.height, 30);

    EXPECT_EQ(qv_countOf(cell->textRuns), 1);
    // A run half in each of two cells goes to the first of them, so that its
    // text is not lost; a run of no width goes nowhere.
    EXPECT_EQ(qv_countOf(cellAt(table, 0, 0)->textRuns), 1);
    int holding = 0;
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c)
            holding += qv_countOf(cellAt(table, r, c)->textRuns);
    EXPECT_EQ(holding, 2);
}

TEST_F(TableTest, NestedTableWhoseCornerIsOnASharedEdgeIsInBothCells)
{
    QVDocxTableArea* outer = areaOf({100, 200, 300}, {100, 200});
    QVDocxTableArea* inner = areaOf({198, 250, 280}, {120, 150, 180});
    outer->childAreas = new QVArray();
    outer->childAreas->addObject(inner);
    QVDocxTable* table = QVDocxTable::tableWithArea(outer, nullptr);
    table->autorelease();
    ASSERT_EQ(table->nestedTables->count(), 1);
    auto* nested = static_cast<QVDocxTable*>(table->nestedTables->objectAtIndex(0));
    EXPECT_EQ(nested->parentTable, table);
    EXPECT_EQ(cellAt(table, 0, 0)->nestedTables->count(), 1);
    EXPECT_EQ(cellAt(table, 0, 1)->nestedTables->count(), 1);
}

TEST_F(TableTest, RuledGridWithTextBecomesATableAndItsTextLeavesTheFlow)
{
    Grid grid{{72, 200, 330, 460}, {100, 122, 144}};
    QVDocxPage* p = page([&](cairo_t* cr) {
        show(cr, 72, 80, "Above the table");
        grid.draw(cr);
        grid.label(cr);
    });
    ASSERT_NE(p, nullptr);
    QVDocxTable* table = onlyTable(p);
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->rows->count(), 2);
    EXPECT_EQ(static_cast<QVDocxTableRow*>(table->rows->objectAtIndex(0))->cells->count(), 3);
    EXPECT_EQ(p->pathRuns->count(), 0) << "the rules are the table's borders now";

    const std::string xml = docx(p);
    EXPECT_EQ(count(xml, "<w:tbl>"), 1) << xml;
    EXPECT_EQ(count(xml, "<w:tr>"), 2);
    EXPECT_EQ(count(xml, "<w:tc>"), 6);
    EXPECT_EQ(count(xml, "<w:gridCol "), 3);
    EXPECT_NE(xml.find("r1c2"), std::string::npos);
    EXPECT_EQ(xml.find("w:tblpPr"), std::string::npos) << "a table in the flow is not positioned";
    EXPECT_LT(xml.find("Above the table"), xml.find("<w:tbl>"));

    // Text: rules of em dashes around tab-separated rows.
    const std::string text = writtenText([&](QVTextFileWriter* w) { p->writeText(w); });
    std::string dashes;
    for (int i = 0; i < 36; ++i)
        dashes += "\u2014";
    EXPECT_NE(text.find("\n" + dashes + "\n r0c0\t r0c1\t r0c2\n r1c0\t r1c1\t r1c2\n" + dashes + "\n"),
              std::string::npos)
        << text;
}

TEST_F(TableTest, CoordinateGridWithMarksOnItsAxesStaysADrawing)
{
    // A plot's grid with its axes, labels under its upright lines and a
    // label in one square; what is drawn on the axes (painted between them)
    // and whether the labels are numbers (a scale) decide.
    auto dart = [](cairo_t* cr, double x, double y, double dx, double dy) { // tip at (x, y)
        cairo_move_to(cr, x, y);
        cairo_line_to(cr, x - 3.2 * dx - 1.6 * dy, y - 3.2 * dy - 1.6 * dx);
        cairo_line_to(cr, x - 2.0 * dx, y - 2.0 * dy);
        cairo_line_to(cr, x - 3.2 * dx + 1.6 * dy, y - 3.2 * dy + 1.6 * dx);
        cairo_fill(cr);
    };
    auto curvedTip = [](cairo_t* cr, double x, double y, double dx, double dy) {
        cairo_move_to(cr, x, y);
        cairo_curve_to(cr, x - dx - dy, y - dy - dx, x - 2 * dx - 1.5 * dy, y - 2 * dy - 1.5 * dx,
                       x - 4 * dx - 1.5 * dy, y - 4 * dy - 1.5 * dx);
        cairo_line_to(cr, x - 4 * dx + 1.5 * dy, y - 4 * dy + 1.5 * dx);
        cairo_curve_to(cr, x - 2 * dx + 1.5 * dy, y - 2 * dy + 1.5 * dx, x - dx + dy, y - dy + dx, x, y);
        cairo_fill(cr);
    };
    using Mark = std::function<void(cairo_t*, double, double, double, double)>;
    const Mark none = [](cairo_t*, double, double, double, double) {};
    const Mark circles = [](cairo_t* cr, double, double, double, double) { // points plotted on the x axis
        for (double x : {140.0, 180.0, 220.0}) {
            cairo_new_sub_path(cr);
            cairo_arc(cr, x, 260, 2.0, 0, 6.2832);
            cairo_stroke(cr);
        }
    };
    const Mark inCell = [&](cairo_t* cr, double, double, double, double) { dart(cr, 162, 160, 1, 0); };
    const std::vector<std::string> numbers = {"1", "2", "3", "4", "5"};
    const std::vector<std::string> words = {"ab", "cd", "ef", "gh", "ij"};
    struct Case {
        const char* name;
        Mark onXAxis, onYAxis;
        const std::vector<std::string>& labels;
        bool scaleBeside; // numbers left of the lines across, centred on them
        int tables;
    };
    const Case cases[] = {
        {"arrow heads drawn as darts", dart, dart, words, false, 0},
        {"arrow heads drawn with curves", curvedTip, curvedTip, words, false, 0},
        {"point marks on an axis", circles, none, words, false, 0},
        {"no marks, words under the lines: a ruled grid with text is a table", none, none, words, false, 1},
        {"a mark inside a square, off the rules", inCell, none, words, false, 1},
        {"numbers under the upright lines: a scale", none, none, numbers, false, 0},
        {"numbers beside the lines across: a scale", none, none, words, true, 0},
    };
    for (const Case& c : cases) {
        QVDocxPage* p = page([&](cairo_t* cr) {
            show(cr, 72, 60, "A figure follows.");
            cairo_set_source_rgb(cr, 0.5, 0.5, 0.5);
            for (double x = 140; x <= 300; x += 40)
                line(cr, x, 100, x, 260, 0.4);
            for (double y = 100; y < 260; y += 40)
                line(cr, 100, y, 300, y, 0.4);
            cairo_set_source_rgb(cr, 0, 0, 0);
            line(cr, 90, 260, 318, 260, 0.4); // x axis
            c.onXAxis(cr, 320, 260, 1, 0);
            line(cr, 100, 270, 100, 82, 0.4); // y axis
            c.onYAxis(cr, 100, 80, 0, -1);
            for (int k = 1; k <= 5; ++k) { // centred under x = 100 + 40 k
                cairo_text_extents_t e;
                cairo_set_font_size(cr, 8);
                cairo_text_extents(cr, c.labels[k - 1].c_str(), &e);
                show(cr, 100 + 40 * k - e.x_advance / 2, 274, c.labels[k - 1].c_str(), 8);
            }
            for (int k = 0; c.scaleBeside && k < 4; ++k) // left of the x axis's start, centred on y = 100 + 40 k
                show(cr, 81, 103 + 40 * k, std::to_string(40 - 10 * k).c_str(), 8);
            show(cr, 190, 175, "U", 10);
            show(cr, 72, 320, "Figure 1: a plot on its grid.");
        });
        ASSERT_NE(p, nullptr) << c.name;
        EXPECT_EQ(qv_countOf(p->tables), c.tables) << c.name;
        if (c.tables == 0) {
            EXPECT_GT(qv_countOf(p->pathRuns), 8) << c.name << ": the grid stays drawn";
        }
    }
}

TEST_F(TableTest, BlockWithoutInnerRulesIsOneMergedCell)
{
    // Three by three cells; the top-left two by two have no rules inside.
    Grid grid{{72, 172, 272, 372}, {100, 130, 160, 190}, {{1, 0}, {1, 1}}, {{1, 0}, {1, 1}}};
    QVDocxPage* p = page([&](cairo_t* cr) {
        grid.draw(cr);
        show(cr, 80, 114, "merged");
        show(cr, 280, 114, "right");
        show(cr, 80, 174, "bottom");
    });
    ASSERT_NE(p, nullptr);
    QVDocxTable* table = onlyTable(p);
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->cellGroups->count(), 1);
    auto* group = static_cast<QVDocxTableCellGroup*>(table->cellGroups->objectAtIndex(0));
    EXPECT_EQ(group->columnSpan, 2);
    EXPECT_EQ(group->rowSpan, 2);
    EXPECT_FLOAT_EQ(group->cellProperties.width, 200.0f);

    const std::string xml = docx(p);
    // First row: the merged cell, then the third cell; second row: the
    // covered cell carrying the span, then the third cell; third row plain.
    const std::regex firstRow("<w:tr>.*?<w:tc><w:tcPr><w:tcW [^>]*/><w:gridSpan w:val=\"2\"/>"
                              "<w:vMerge w:val=\"restart\"/>.*?</w:tc><w:tc>.*?</w:tr>");
    EXPECT_TRUE(std::regex_search(xml, firstRow)) << xml;
    EXPECT_NE(xml.find("<w:gridSpan w:val=\"2\"/><w:vMerge/>"), std::string::npos) << xml;
    EXPECT_EQ(count(xml, "<w:tc>"), 2 + 2 + 3);

    // Its HTML covered cell: the two columns, no rows of its own, the
    // group's sides and bottom without its top, and an empty paragraph.
    const std::string covered = writtenHTML([&](QVHTMLFileWriter* w) { group->writeHTMLCoveredCell(w); });
    EXPECT_TRUE(std::regex_match(covered, std::regex("\\s*<td colspan=\"2\" style=\"[^\"]*\">\\s*<p></p>\\s*</td>")))
        << covered;
    EXPECT_EQ(covered.find("rowspan"), std::string::npos) << covered;
    EXPECT_EQ(covered.find("border-top"), std::string::npos) << covered;
    EXPECT_NE(covered.find("border-bottom: max(0.68px, "), std::string::npos) << covered;
    EXPECT_NE(covered.find("border-inline: max(0.68px, "), std::string::npos) << covered;
}

// A frame of four lines around most of the page is the page's border, with
// or without a table on it, written offset from the page at the frame's
// distance from each edge; the frame stays drawn.
TEST_F(TableTest, FrameAroundThePageIsItsBorderWithOrWithoutATable)
{
    for (bool withTable : {false, true}) {
        QVDocxPage* p = page([&](cairo_t* cr) {
            cairo_set_source_rgb(cr, 0, 0, 0.6);
            line(cr, 24, 24, 588, 24, 2);
            line(cr, 588, 24, 588, 762, 2);
            line(cr, 588, 762, 24, 762, 2);
            line(cr, 24, 762, 24, 24, 2);
            cairo_set_source_rgb(cr, 0, 0, 0);
            show(cr, 72, 90, "Heading above a rule");
            line(cr, 72, 100, 540, 100);
            line(cr, 72, 700, 540, 700);
            if (withTable) {
                Grid grid{{72, 172, 272}, {300, 330, 360}};
                grid.draw(cr);
                grid.label(cr);
            }
        });
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(qv_countOf(p->tables), withTable ? 1 : 0);
        EXPECT_EQ(p->pageBorderKind, kQVDocxPageBorderSingle) << withTable;
        EXPECT_EQ(p->sectionProperties.hasPageBorders, kQVDocxPageBorderSingle) << withTable;
        const std::string xml = docx(p);
        EXPECT_NE(xml.find("<w:pgBorders w:offsetFrom=\"page\"><w:top w:val=\"single\" w:sz=\"16\" w:space=\"24\" "
                           "w:color=\"000099\"/><w:left w:val=\"single\" w:sz=\"16\" w:space=\"24\" "
                           "w:color=\"000099\"/><w:bottom w:val=\"single\" w:sz=\"16\" w:space=\"30\" "
                           "w:color=\"000099\"/><w:right w:val=\"single\" w:sz=\"16\" w:space=\"24\" "
                           "w:color=\"000099\"/></w:pgBorders>"),
                  std::string::npos)
            << xml;
        // The four frame lines are still among the drawings.
        int32_t frameLines = 0;
        for (int32_t k = 0; k < qv_countOf(p->pathRuns); ++k)
            frameLines += static_cast<QVDocxRunPath*>(p->pathRuns->objectAtIndex(k))->info->lineWidth == 2.0f;
        EXPECT_EQ(frameLines, 4) << withTable;
    }
}

TEST_F(TableTest, TextOfAMergedBlockReachingOverItsRuleIsKept)
{
    // The merged block's last line stands on the rule below it, its
    // descenders across it: most of the line is in the block's cell, so it
    // is the block's text and is written with it.
    Grid grid{{72, 172, 272, 372}, {100, 130, 160, 190}, {{1, 0}, {1, 1}}, {{1, 0}, {1, 1}}};
    QVDocxPage* p = page([&](cairo_t* cr) {
        grid.draw(cr);
        show(cr, 80, 114, "merged");
        show(cr, 80, 161, "Wisconsin pygmy");
        show(cr, 80, 174, "bottom");
    });
    ASSERT_NE(p, nullptr);
    QVDocxTable* table = onlyTable(p);
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->cellGroups->count(), 1);
    const std::string xml = docx(p);
    EXPECT_NE(xml.find("Wisconsin pygmy"), std::string::npos) << xml;
    EXPECT_NE(xml.find("bottom"), std::string::npos);
}

TEST_F(TableTest, CellLinesEndedByHandStayApartAndWrappedOnesJoin)
{
    // Left: two short lines centred one over the other, each ended well
    // before the cell's side though the next line's first word would have
    // fitted. Right: a paragraph wrapped at the cell's side.
    QVPDFOptions options; // joins paragraphs
    QVDocxSharedContext::sharedContext()->options = &options;
    Grid grid{{72, 272, 472}, {100, 160}};
    QVDocxPage* p = page([&](cairo_t* cr) {
        grid.draw(cr);
        show(cr, 150, 120, "300 to 1000");
        show(cr, 140, 134, "2000 to 40000");
        show(cr, 278, 120, "The measured flows of the river stayed");
        show(cr, 278, 134, "low over the whole of the dry season.");
    });
    ASSERT_NE(p, nullptr);
    QVDocxTable* table = onlyTable(p);
    ASSERT_NE(table, nullptr);
    const std::string xml = docx(p);
    const std::regex apart("<w:p>(?:(?!</w:p>).)*300 to 1000(?:(?!</w:p>).)*</w:p><w:p>(?:(?!</w:p>).)*2000 to 40000");
    EXPECT_TRUE(std::regex_search(xml, apart)) << xml;
    const std::regex joined("stayed(?:(?!</w:p>).)*low over");
    EXPECT_TRUE(std::regex_search(xml, joined)) << xml;
    QVDocxSharedContext::sharedContext()->options = nullptr;
}

TEST_F(TableTest, GreyPaintedOverWhiteShadesTheCell)
{
    Grid grid{{72, 200, 330}, {100, 130, 160}};
    QVDocxPage* p = page([&](cairo_t* cr) {
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_rectangle(cr, 200, 130, 130, 30);
        cairo_fill(cr);
        cairo_set_source_rgb(cr, 0.8, 0.8, 0.8);
        cairo_rectangle(cr, 200, 130, 130, 30);
        cairo_fill(cr);
        cairo_set_source_rgb(cr, 0, 0, 0);
        grid.draw(cr);
        grid.label(cr);
    });
    ASSERT_NE(p, nullptr);
    QVDocxTable* table = onlyTable(p);
    ASSERT_NE(table, nullptr);
    const QVDocxTableCellProperties& shaded = cellAt(table, 1, 1)->cellProperties;
    EXPECT_EQ(shaded.shadingPattern, 1);
    EXPECT_NEAR(shaded.shadingFill.red, 204, 1);
    EXPECT_EQ(cellAt(table, 0, 0)->cellProperties.shadingPattern, 0);
    const std::string xml = docx(p);
    EXPECT_EQ(count(xml, "<w:shd "), 1) << xml;
    EXPECT_NE(xml.find("w:val=\"clear\""), std::string::npos);
}

TEST_F(TableTest, DashedAndDoubleRulesGiveTheirBorderStyles)
{
    QVDocxPage* p = page([&](cairo_t* cr) {
        const double dash[] = {4.0, 2.0};
        cairo_set_dash(cr, dash, 2, 0);
        line(cr, 72, 100, 400, 100); // dashed top
        cairo_set_dash(cr, nullptr, 0, 0);
        line(cr, 72, 130, 400, 130);
        line(cr, 72, 160, 400, 160); // double bottom: two strokes 3 apart
        line(cr, 72, 163, 400, 163);
        for (double x : {72.0, 236.0, 400.0})
            line(cr, x, 100, x, 163);
        show(cr, 80, 118, "one");
        show(cr, 250, 118, "two");
        show(cr, 80, 150, "three");
        show(cr, 250, 150, "four");
    });
    ASSERT_NE(p, nullptr);
    QVDocxTable* table = onlyTable(p);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(cellAt(table, 0, 0)->cellProperties.borders.borders[QVDocxBorders::Top].style, 4);
    EXPECT_EQ(cellAt(table, 1, 1)->cellProperties.borders.borders[QVDocxBorders::Bottom].style, 15);
    const std::string xml = docx(p);
    EXPECT_NE(xml.find("w:val=\"dashed\""), std::string::npos);
    EXPECT_NE(xml.find("w:val=\"double\""), std::string::npos);
}

// A thick rule along a cell's side with the thin frame of a box beside it:
// the border's gap is the clear space between the two strokes, not the
// distance between their middles (which would widen the border by half of
// both strokes and eat into the cell's text).
TEST_F(TableTest, ThickRuleBesideAThinBoxGivesTheClearGap)
{
    QVDocxPage* p = page([&](cairo_t* cr) {
        for (double y : {100.0, 160.0})
            line(cr, 72, y, 503.5, y);
        line(cr, 72, 130, 400, 130);
        for (double x : {72.0, 236.0})
            line(cr, x, 100, x, 160);
        line(cr, 400, 100, 400, 160, 2.0);
        cairo_set_line_width(cr, 0.25);
        cairo_rectangle(cr, 403.5, 100, 100, 60);
        cairo_stroke(cr);
        show(cr, 80, 118, "one");
        show(cr, 250, 118, "two");
        show(cr, 80, 150, "three");
        show(cr, 250, 150, "four");
    });
    ASSERT_NE(p, nullptr);
    QVDocxTable* table = onlyTable(p);
    ASSERT_NE(table, nullptr);
    const QVDocxBorder right = cellAt(table, 0, 1)->cellProperties.borders.borders[QVDocxBorders::Right];
    EXPECT_EQ(right.style, 17);
    EXPECT_NEAR(right.width, 2.5f, 0.01f); // 403.5 - 401 - 0.125, up to a quarter point
}

TEST_F(TableTest, TableInTheGapBetweenParagraphsStandsInTheFlow)
{
    Grid grid{{72, 250, 430}, {300, 325, 350}};
    QVDocxPage* p = page([&](cairo_t* cr) {
        for (int i = 0; i < 4; ++i)
            show(cr, 72, 100 + 14 * i, "Text above the table, one line of a paragraph.");
        grid.draw(cr);
        grid.label(cr);
        for (int i = 0; i < 4; ++i)
            show(cr, 72, 500 + 14 * i, "Text below the table, one line of a paragraph.");
    });
    ASSERT_NE(p, nullptr);
    QVDocxTable* table = onlyTable(p);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->inTextBox, 0);
    bool inObjects = false;
    for (int32_t s = 0; s < p->sections->count(); ++s) {
        auto* section = static_cast<QVDocxPageSection*>(p->sections->objectAtIndex(s));
        inObjects = inObjects || section->objects->indexOfObject(table) >= 0;
        EXPECT_EQ(qv_countOf(section->floatingTables), 0);
    }
    EXPECT_TRUE(inObjects);
    const std::string xml = docx(p);
    const size_t tbl = xml.find("<w:tbl>");
    ASSERT_NE(tbl, std::string::npos);
    EXPECT_LT(xml.find("Text above"), tbl);
    EXPECT_GT(xml.find("Text below"), tbl);
    EXPECT_EQ(xml.find("txbxContent"), std::string::npos);
}

TEST_F(TableTest, TableBesideTextFloatsInATextBox)
{
    Grid grid{{330, 430, 530}, {150, 180, 210}};
    QVDocxPage* p = page([&](cairo_t* cr) {
        for (int i = 0; i < 12; ++i)
            show(cr, 72, 120 + 14 * i, "Body text beside the table.");
        grid.draw(cr);
        grid.label(cr);
    });
    ASSERT_NE(p, nullptr);
    QVDocxTable* table = onlyTable(p);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->inTextBox, 1);
    const std::string xml = docx(p);
    const size_t box = xml.find("<w:txbxContent>");
    ASSERT_NE(box, std::string::npos) << xml;
    EXPECT_GT(xml.find("<w:tbl>"), box);
    EXPECT_TRUE(std::regex_search(xml, std::regex("margin-left:3[23][0-9](\\.[0-9]+)?pt;"))) << xml;
    // The box's type is written before it, or LibreOffice pads its content.
    EXPECT_LT(xml.find("<v:shapetype id=\"_x0000_t202\""), xml.find("<v:shape id=\"Table"));
    EXPECT_NE(xml.find("r1c1"), std::string::npos);
}

TEST_F(TableTest, SeventyColumnsGetSeventyGridColumns)
{
    // Wider than any fixed grid of 64 widths.
    std::vector<double> xs;
    for (int c = 0; c <= 70; ++c)
        xs.push_back(40 + 30 * c);
    Grid grid{xs, {100, 125, 150}};
    QVDocxPage* p = page([&](cairo_t* cr) {
        grid.draw(cr);
        for (int c = 0; c < 70; ++c)
            show(cr, xs[c] + 3, 118, std::to_string(c).c_str(), 8);
    }, 2200, 400);
    ASSERT_NE(p, nullptr);
    QVDocxTable* table = onlyTable(p);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->grid.columnCount, 70);
    ASSERT_EQ(table->grid.columnWidths.size(), 70u);
    // (A page this wide is scaled down to Word's largest page.)
    for (float width : table->grid.columnWidths)
        EXPECT_NEAR(width, table->grid.columnWidths[0], 0.1f);
    const std::string xml = docx(p);
    EXPECT_EQ(count(xml, "<w:gridCol "), 70);
    EXPECT_EQ(count(xml, "<w:tc>"), 140);
}

TEST_F(TableTest, ThinRowBetweenThickRulesWritesNoNegativeSize)
{
    // An empty row 13.5 points high between rules 6 wide: its empty
    // paragraph has no room left between them.
    Grid grid{{72, 250, 430}, {100, 125, 138.5, 163.5}};
    grid.width = 6;
    QVDocxPage* p = page([&](cairo_t* cr) {
        grid.draw(cr);
        show(cr, 80, 117, "top");
        show(cr, 80, 155, "bottom");
    });
    ASSERT_NE(p, nullptr);
    QVDocxTable* table = onlyTable(p);
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->rows->count(), 3);
    const std::string xml = docx(p);
    EXPECT_EQ(xml.find("=\"-"), std::string::npos) << xml;
    EXPECT_EQ(xml.find("w:val=\"0\"/><w:szCs"), std::string::npos);
}

TEST_F(TableTest, TextShownAcrossAColumnRuleIsCutAtTheBlankNearIt)
{
    // One text operator writes both cells of the row, "100" and "-", with
    // blanks between them that cross the rule at x 200.
    Grid grid{{72, 200, 330}, {100, 125, 150}};
    QVDocxPage* p = page([&](cairo_t* cr) {
        grid.draw(cr);
        show(cr, 80, 118, "Carbon dioxide");
        show(cr, 210, 118, "Total");
        show(cr, 150, 143, "100                  -");
    });
    ASSERT_NE(p, nullptr);
    QVDocxTable* table = onlyTable(p);
    ASSERT_NE(table, nullptr);
    const std::string text = writtenText([&](QVTextFileWriter* w) { p->writeText(w); });
    EXPECT_NE(text.find("100\t -"), std::string::npos) << text;
    EXPECT_EQ(text.find("100   "), std::string::npos) << text;
}

TEST(TableAreaTest, RunShownAcrossTheGapFromTheCellBeforeKeepsItsLetters)
{
    // " 1967" drawn from x 120 to 161 with a wide word space (the way to the
    // next cell) before the digits, which take 21 points in their face.
    QVAutoreleaseScope pool;
    auto* area = new QVDocxTableArea();
    QVDocxRunText* year = makeRun(" 1967", 120.0f, 41.0f, 200.0f);
    year->width = 21.0f;
    year->widthAdjust = 20.0f;
    // A run that fills its extent and one without a leading blank stay.
    QVDocxRunText* blankFirst = makeRun(" 25.4", 200.0f, 20.0f, 200.0f);
    QVDocxRunText* plain = makeRun("1.", 80.0f, 30.0f, 200.0f);
    plain->width = 6.0f;
    plain->widthAdjust = 24.0f;
    for (QVDocxRunText* run : {year, blankFirst, plain})
        area->addTextRun(run);
    area->closeLeadingGaps();
    EXPECT_STREQ(year->text->bytes, "1967");
    EXPECT_FLOAT_EQ(year->widthAdjust, 0.0f);
    EXPECT_NEAR(year->frame().origin.x, 161.0f - 16.8f, 0.01f);
    EXPECT_NEAR(year->frame().size.width, 16.8f, 0.01f);
    EXPECT_STREQ(blankFirst->text->bytes, " 25.4");
    EXPECT_STREQ(plain->text->bytes, "1.");
    EXPECT_FLOAT_EQ(plain->widthAdjust, 24.0f);
    area->release();
}

namespace {

// The text of a grid cell, or of the merged cell it lies in, runs joined by
// blanks.
std::string cellText(const QVDocxTable* table, int32_t row, int32_t column)
{
    const QVDocxTableCell* cell = cellAt(table, row, column);
    const QVArray* runs = cell->group ? cell->group->textRuns : cell->textRuns;
    std::string text;
    for (int32_t k = 0; k < qv_countOf(runs); ++k) {
        const auto* run = static_cast<const QVDocxRunText*>(runs->objectAtIndex(k));
        std::string part = run->text->bytes;
        part.erase(0, part.find_first_not_of(' '));
        part.erase(part.find_last_not_of(' ') + 1);
        text += (text.empty() || part.empty() ? "" : " ") + part;
    }
    return text;
}

} // namespace

TEST_F(TableTest, BodyRuledOnlyAtHeadAndFootIsPartedAtItsLines)
{
    // Upright rules from top to bottom, rules across only above and below
    // the head and under the body. One label wraps onto a line of its own;
    // in one row two columns wrap, one because its next word would not fit.
    const std::vector<double> xs{72, 190, 290, 360};
    QVDocxPage* p = page([&](cairo_t* cr) {
        for (double x : xs)
            line(cr, x, 100, x, 228);
        for (double y : {100.0, 118.0, 228.0})
            line(cr, 72, y, 360, y);
        show(cr, 76, 113, "Group");
        show(cr, 194, 113, "Count");
        show(cr, 294, 113, "Share");
        const std::vector<std::vector<const char*>> lines{{"Children", "52", "0.4"},
                                                          {"Adults", "310", "2.5"},
                                                          {"Needed personal", "44", "0.3"},
                                                          {"assistance", nullptr, nullptr},
                                                          {"Water quality", "Samples taken at", "1.2"},
                                                          {"of rivers", "each site", nullptr},
                                                          {"Elderly", "91", "0.7"}};
        double baseline = 132;
        for (const auto& texts : lines) {
            for (size_t c = 0; c < texts.size(); ++c)
                if (texts[c])
                    show(cr, xs[c] + 4, baseline, texts[c]);
            baseline += 14;
        }
    });
    ASSERT_NE(p, nullptr);
    QVDocxTable* table = onlyTable(p);
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->rows->count(), 6);
    const std::vector<std::vector<std::string>> expected{{"Group", "Count", "Share"},
                                                         {"Children", "52", "0.4"},
                                                         {"Adults", "310", "2.5"},
                                                         {"Needed personal assistance", "44", "0.3"},
                                                         {"Water quality of rivers", "Samples taken at each site", "1.2"},
                                                         {"Elderly", "91", "0.7"}};
    for (int32_t r = 0; r < 6; ++r)
        for (int32_t c = 0; c < 3; ++c)
            EXPECT_EQ(cellText(table, r, c), expected[r][c]) << "row " << r << " column " << c;
    EXPECT_EQ(qv_countOf(table->cellGroups), 0) << "rows parted at their lines are not joined again";
}

TEST_F(TableTest, CellsRuledApartOnlyInTheHeadKeepTheirOwnText)
{
    // The inner upright rules stand in the head only; every row is ruled
    // across. The last row's heading runs on over a column it is not ruled
    // from, and its other cell is empty.
    const std::vector<double> xs{72, 190, 290, 360};
    QVDocxPage* p = page([&](cairo_t* cr) {
        for (double y : {100.0, 118.0, 136.0, 154.0, 172.0})
            line(cr, 72, y, 360, y);
        for (double x : {72.0, 360.0})
            line(cr, x, 100, x, 172);
        for (double x : {190.0, 290.0})
            line(cr, x, 100, x, 118);
        const char* rows[][3] = {{"Country", "Domestic", "Total"}, {"Austria", "86.2", "3,375"}, {"Belgium", "0", "3,973"}};
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                show(cr, xs[c] + 4, 113 + 18 * r, rows[r][c]);
        show(cr, 150, 167, "All reporting countries");
    });
    ASSERT_NE(p, nullptr);
    QVDocxTable* table = onlyTable(p);
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->rows->count(), 4);
    EXPECT_EQ(cellText(table, 1, 0), "Austria");
    EXPECT_EQ(cellText(table, 1, 1), "86.2");
    EXPECT_EQ(cellText(table, 2, 2), "3,973");
    EXPECT_EQ(cellText(table, 3, 0), "All reporting countries");
    EXPECT_EQ(cellAt(table, 3, 0)->group, cellAt(table, 3, 1)->group);
    ASSERT_NE(cellAt(table, 3, 0)->group, nullptr) << "a cell without text of its own still joins its neighbour";
    EXPECT_EQ(qv_countOf(table->cellGroups), 1);
}

TEST(TableTextTest, ShownFrameLeavesOutBlanksWidenedByWordSpacing)
{
    // "3 " as a justified row shows it: 7.5 points of letters and blank in
    // the face, the blank widened by 53.88 points of word spacing.
    QVAutoreleaseScope pool;
    QVDocxRunText* trailing = makeRun("3 ", 264.0f, 61.38f, 200.0f, 10.0f, 0, 2.5f);
    trailing->width = 7.5f;
    trailing->widthAdjust = 53.88f;
    QVRect shown = QVDocxTable::shownFrame(trailing);
    EXPECT_NEAR(shown.origin.x, 264.0f, 0.01f);
    EXPECT_NEAR(shown.size.width, 5.0f, 0.01f);
    // Two words and a trailing blank, both blanks widened alike.
    QVDocxRunText* words = makeRun("05 28 ", 82.56f, 132.78f, 200.0f, 10.0f, 0, 2.5f);
    words->width = 25.0f;
    words->widthAdjust = 107.78f;
    shown = QVDocxTable::shownFrame(words);
    EXPECT_NEAR(shown.size.width, 132.78f - (2.5f + 107.78f / 2.0f), 0.01f);
    // A leading blank goes from the left; blanks only, or none, keep the frame.
    QVDocxRunText* leading = makeRun(" 12", 100.0f, 20.0f, 200.0f, 10.0f, 0, 2.5f);
    leading->width = 12.5f;
    leading->widthAdjust = 7.5f;
    shown = QVDocxTable::shownFrame(leading);
    EXPECT_NEAR(shown.origin.x, 110.0f, 0.01f);
    EXPECT_NEAR(shown.size.width, 10.0f, 0.01f);
    for (const char* text : {"  ", "12.5"}) {
        QVDocxRunText* run = makeRun(text, 100.0f, 20.0f, 200.0f);
        shown = QVDocxTable::shownFrame(run);
        EXPECT_FLOAT_EQ(shown.size.width, 20.0f) << text;
    }
}

TEST_F(TableTest, ColumnOfLabelsAndFiguresUnderOneRuleIsPartedInTheirGap)
{
    // The first ruled column holds ages and figures with a wide gap between
    // them, a heading shown across the gap above; the second holds bullets,
    // whose gap to their words parts nothing.
    QVDocxPage* p = page([&](cairo_t* cr) {
        for (double y : {100.0, 118.0, 136.0, 154.0, 172.0, 190.0})
            line(cr, 72, y, 400, y);
        for (double x : {72.0, 300.0, 400.0})
            line(cr, x, 100, x, 190);
        show(cr, 130, 113, "Counts by age");
        const char* rows[][4] = {{"Age", "Population", "Share", ""},
                                 {"Under 1 year", "3,533,692", "\u2022", "low"},
                                 {"1 year", "3,269,557", "\u2022", "mid"},
                                 {"2 years", "3,223,816", "\u2022", "high"}};
        for (int r = 0; r < 4; ++r) {
            show(cr, 76, 131 + 18 * r, rows[r][0]);
            show(cr, 230, 131 + 18 * r, rows[r][1]);
            show(cr, 304, 131 + 18 * r, rows[r][2]);
            show(cr, 320, 131 + 18 * r, rows[r][3]);
        }
    });
    ASSERT_NE(p, nullptr);
    QVDocxTable* table = onlyTable(p);
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->rows->count(), 5);
    ASSERT_EQ(static_cast<QVDocxTableRow*>(table->rows->objectAtIndex(0))->cells->count(), 3);
    EXPECT_EQ(cellText(table, 0, 0), "Counts by age");
    EXPECT_EQ(cellAt(table, 0, 0)->group, cellAt(table, 0, 1)->group);
    EXPECT_EQ(cellText(table, 1, 0), "Age");
    EXPECT_EQ(cellText(table, 1, 1), "Population");
    EXPECT_EQ(cellText(table, 2, 0), "Under 1 year");
    EXPECT_EQ(cellText(table, 2, 1), "3,533,692");
    EXPECT_EQ(cellText(table, 4, 2), "\u2022 high");
}

TEST_F(TableTest, MergedCellLaysOutTheTextItsCellsHoldThatReachesOutOfIt)
{
    // Three cells with no rules between them: the first empty, the second
    // holding a run shown half across the edge to the third, the third text
    // of its own. The first two merge; the run reaching into the third cell
    // is still the merged cell's to lay out.
    QVDocxTableArea* area = areaOf({100, 200, 300, 400}, {100, 130});
    QVDocxRunText* across = makeRun("across", 280, 40, 120);
    QVDocxRunText* own = makeRun("own", 340, 30, 120);
    for (QVDocxRunText* run : {across, own})
        area->addTextRun(run);
    QVDocxTable* table = QVDocxTable::tableWithArea(area, nullptr);
    table->autorelease();
    for (int c = 0; c < 3; ++c)
        cellAt(table, 0, c)->applyBordersAndShading();
    table->findCellGroups();
    ASSERT_EQ(qv_countOf(table->cellGroups), 1);
    auto* group = static_cast<QVDocxTableCellGroup*>(table->cellGroups->objectAtIndex(0));
    EXPECT_EQ(group->columnSpan, 2);
    ASSERT_EQ(qv_countOf(group->textRuns), 1);
    EXPECT_EQ(group->textRuns->objectAtIndex(0), across);
    EXPECT_EQ(cellAt(table, 0, 2)->group, nullptr);
}

TEST_F(TableTest, HeadingOfTwoLinesBesideRuledSubheadingsStaysOneCell)
{
    // The head is two grid rows: "Deaths" over "Count" and "Rate" is ruled
    // off from them; "Sl." over "No." and "Share of" over "all (%)" are not,
    // and stay one cell each.
    const std::vector<double> xs{72, 150, 230, 310, 390};
    QVDocxPage* p = page([&](cairo_t* cr) {
        for (double y : {100.0, 136.0, 154.0, 172.0})
            line(cr, 72, y, 390, y);
        line(cr, 150, 118, 310, 118);
        for (double x : xs)
            line(cr, x, x == 230 ? 118 : 100, x, 172);
        show(cr, 76, 113, "Sl.");
        show(cr, 208, 113, "Deaths");
        show(cr, 314, 113, "Share of");
        const char* rows[][4] = {{"No.", "Count", "Rate", "all (%)"}, {"1.", "126", "25.4", "2.2"}, {"2.", "130", "24.7", "2.2"}};
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c)
                show(cr, xs[c] + 4, 131 + 18 * r, rows[r][c]);
    });
    ASSERT_NE(p, nullptr);
    QVDocxTable* table = onlyTable(p);
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->rows->count(), 4);
    EXPECT_EQ(cellText(table, 0, 0), "Sl. No.");
    EXPECT_EQ(cellAt(table, 0, 0)->group, cellAt(table, 1, 0)->group);
    EXPECT_EQ(cellText(table, 0, 3), "Share of all (%)");
    EXPECT_EQ(cellText(table, 0, 1), "Deaths");
    EXPECT_EQ(cellText(table, 1, 1), "Count");
    EXPECT_EQ(cellText(table, 1, 2), "Rate");
    EXPECT_EQ(cellText(table, 2, 0), "1.");
    EXPECT_EQ(cellText(table, 3, 3), "2.2");
}

// A cell's widest line, with the halves of its borders and a reader's room
// for its measure, fits its column: a column too narrow for it is widened,
// from the column beside it when that one has room to spare (the table
// keeps its width), else by widening the table; columns with room, and a
// line set flush right in a wide cell, keep the width of their rules.
TEST_F(TableTest, ColumnsNarrowerThanTheirWidestLineAreWidened)
{
    const char* words = "07:37:16 1997 PST";
    cairo_surface_t* measure = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 10, 10);
    cairo_t* m = cairo_create(measure);
    cairo_select_font_face(m, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(m, 10);
    cairo_text_extents_t e;
    cairo_text_extents(m, words, &e);
    cairo_destroy(m);
    cairo_surface_destroy(measure);
    // A tight column holds the line from 2 points past its left rule to the
    // inner side of its right one (the rules are a point wide).
    const double tight = 2.0 + e.x_advance + 0.5, roomy = 200.0;
    enum Text { Left, FlushRight };
    struct Case {
        const char* name;
        std::vector<double> widths;
        std::vector<Text> texts;
        std::vector<bool> widened;
        bool keepsWidth; // the table keeps its width
    };
    const Case cases[] = {
        {"room in both", {roomy, roomy}, {Left, Left}, {false, false}, true},
        {"flush right in a wide cell", {roomy, roomy}, {FlushRight, Left}, {false, false}, true},
        {"first tight, room beside", {tight, roomy}, {Left, Left}, {true, false}, true},
        {"second tight, room beside", {roomy, tight}, {Left, Left}, {false, true}, true},
        {"both tight", {tight, tight}, {Left, Left}, {true, true}, false},
    };
    for (const Case& c : cases) {
        std::vector<double> xs{72};
        for (double w : c.widths)
            xs.push_back(xs.back() + w);
        const Grid grid{xs, {100, 125}};
        QVDocxPage* p = page([&](cairo_t* cr) {
            grid.draw(cr);
            for (size_t k = 0; k < c.texts.size(); ++k)
                show(cr, c.texts[k] == Left ? xs[k] + 2 : xs[k + 1] - 0.5 - e.x_advance, 117, words);
        });
        ASSERT_NE(p, nullptr) << c.name;
        QVDocxTable* table = onlyTable(p);
        ASSERT_NE(table, nullptr) << c.name;
        ASSERT_EQ(table->grid.columnWidths.size(), 2u) << c.name;
        float total = 0.0f;
        for (int32_t k = 0; k < 2; ++k) {
            const float width = table->grid.columnWidths[static_cast<size_t>(k)];
            const float ruled = static_cast<float>(c.widths[static_cast<size_t>(k)]);
            total += width;
            EXPECT_LE(cellAt(table, 0, k)->widthForText(), width + 0.01f) << c.name << " column " << k;
            EXPECT_FLOAT_EQ(cellAt(table, 0, k)->cellProperties.width, width) << c.name << " column " << k;
            if (c.widened[static_cast<size_t>(k)]) {
                EXPECT_GT(width, ruled + 0.5f) << c.name << " column " << k;
            } else if (!c.widened[0] && !c.widened[1]) {
                EXPECT_FLOAT_EQ(width, ruled) << c.name << " column " << k;
            }
        }
        const float ruledTotal = static_cast<float>(xs.back() - xs.front());
        if (c.keepsWidth)
            EXPECT_NEAR(total, ruledTotal, 0.01f) << c.name;
        else
            EXPECT_GT(total, ruledTotal + 1.0f) << c.name;
    }
}
