// Drawings of a page: painted paths become path runs with their style, lines
// and boxes under text become underline and highlight, white text on a dark
// box stays over its box, pieces are joined, dense charts become one picture,
// and what stays is written as VML shapes.
#include "../LayoutTestSupport.h"
#include "../PdfPageParsing.h"
#include "support/TestSupport.h"

#include "convert/QVExporterShared.h"
#include "foundation/QVArray.h"
#include "foundation/QVColor.h"
#include "foundation/QVPath.h"
#include "foundation/QVString.h"
#include "layout/runs/QVDocxRunPath.h"
#include "layout/sections/QVDocxPage.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

using namespace qv;

namespace {

bool makePdf(const std::string& path, const std::function<void(cairo_t*)>& draw)
{
    cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), 612, 792);
    cairo_t* cr = cairo_create(surface);
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 12);
    draw(cr);
    return qvtest::finishCairoPdf(surface, cr);
}

// Shows the text at (x, y) in the colour; its advance width.
double text(cairo_t* cr, const char* words, double x, double y, double grey = 0.0)
{
    cairo_text_extents_t extents;
    cairo_text_extents(cr, words, &extents);
    cairo_set_source_rgb(cr, grey, grey, grey);
    cairo_move_to(cr, x, y);
    cairo_show_text(cr, words);
    return extents.x_advance;
}

// One page with every kind of drawing the analysis treats, well apart.
void drawings(cairo_t* cr)
{
    text(cr, "Drawings of the page", 72, 50);
    // An outlined rectangle.
    cairo_set_source_rgb(cr, 0.8, 0, 0);
    cairo_set_line_width(cr, 2);
    cairo_rectangle(cr, 72, 80, 150, 60);
    cairo_stroke(cr);
    // A dashed and a hairline rule.
    cairo_set_source_rgb(cr, 0, 0, 0.6);
    cairo_set_line_width(cr, 1);
    const double dashes[] = {6, 3};
    cairo_set_dash(cr, dashes, 2, 0);
    cairo_move_to(cr, 300, 100);
    cairo_line_to(cr, 500, 100);
    cairo_stroke(cr);
    cairo_set_dash(cr, nullptr, 0, 0);
    cairo_set_line_width(cr, 0.05);
    cairo_move_to(cr, 300, 130);
    cairo_line_to(cr, 500, 130);
    cairo_stroke(cr);
    // A thin filled bar standing upright.
    cairo_set_source_rgb(cr, 0, 0.5, 0);
    cairo_rectangle(cr, 540, 80, 3, 100);
    cairo_fill(cr);
    // White text on a dark box wider than the text.
    cairo_set_source_rgb(cr, 0.1, 0.1, 0.3);
    cairo_rectangle(cr, 72, 200, 300, 40);
    cairo_fill(cr);
    text(cr, "White words on dark", 90, 225, 1.0);
    // An underline drawn as a stroke just under the baseline.
    const double underlined = text(cr, "Underlined words here", 72, 300);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_line_width(cr, 0.8);
    cairo_move_to(cr, 72, 302);
    cairo_line_to(cr, 72 + underlined, 302);
    cairo_stroke(cr);
    // A highlight box painted behind one word.
    cairo_text_extents_t extents;
    cairo_text_extents(cr, "Marked", &extents);
    cairo_set_source_rgb(cr, 1, 1, 0);
    cairo_rectangle(cr, 71, 338, extents.x_advance + 2, 17);
    cairo_fill(cr);
    text(cr, "Marked", 72, 350);
}

// A line chart: axes and a polyline of 80 segments.
void chart(cairo_t* cr)
{
    text(cr, "A chart below", 72, 50);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_line_width(cr, 1);
    cairo_move_to(cr, 100, 100);
    cairo_line_to(cr, 100, 300);
    cairo_line_to(cr, 420, 300);
    cairo_stroke(cr);
    cairo_set_source_rgb(cr, 0.8, 0.1, 0.1);
    cairo_move_to(cr, 100, 250);
    for (int i = 1; i <= 80; ++i)
        cairo_line_to(cr, 100 + i * 4, 200 + 50 * std::sin(i / 6.0));
    cairo_stroke(cr);
}

QVDocxRunPath* pathNear(QVDocxPage* page, float x, float y)
{
    for (int32_t i = 0; i < page->pathRuns->count(); ++i) {
        auto* run = static_cast<QVDocxRunPath*>(page->pathRuns->objectAtIndex(i));
        if (QVRectContainsPoint(QVRectInset(run->pictFrame(), -2, -2), x, y))
            return run;
    }
    return nullptr;
}

QVDocxRunText* textRunWith(QVDocxPage* page, const char* words)
{
    for (int32_t i = 0; i < page->textRuns->count(); ++i) {
        auto* run = static_cast<QVDocxRunText*>(page->textRuns->objectAtIndex(i));
        if (run->text && std::string(run->text->bytes).find(words) != std::string::npos)
            return run;
    }
    return nullptr;
}

std::string docxPart(const std::string& docx, const char* part)
{
    return qvtest::runAndRead("unzip -p " + qvtest::quoted(docx) + " " + part);
}

int countOf(const std::string& text, const std::string& needle)
{
    int n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
        ++n;
    return n;
}

std::string convert(const qvtest::ScratchFolder& scratch, const char* name)
{
    const std::string cli = std::string(PAPERLANE_BIN_DIR) + "/paperlane-cli";
    EXPECT_EQ(qvtest::runCommand("cd " + qvtest::quoted(scratch.path()) + " && " + qvtest::quoted(cli) +
                                 " -f docx " + name + ".pdf >/dev/null 2>&1"),
              0);
    const std::string docx = scratch.file(std::string(name) + ".docx");
    EXPECT_EQ(qvtest::runCommand("/usr/bin/python3 " PAPERLANE_SOURCE_DIR "/tests/word/docx_check.py " +
                                 qvtest::quoted(docx) + " >/dev/null"),
              0);
    return docx;
}

} // namespace

TEST(DocxDrawingsTest, PathsOfThePageBecomeStyledRuns)
{
    qvtest::ScratchFolder scratch;
    ASSERT_TRUE(makePdf(scratch.file("drawings.pdf"), drawings));
    layouttest::PdfPageParsing parsing;
    QVDocxPage* page = parsing.parse(scratch.file("drawings.pdf"), scratch.path(), false);
    ASSERT_TRUE(page);

    QVDocxRunPath* box = pathNear(page, 72, 110);
    ASSERT_TRUE(box);
    EXPECT_EQ(box->kind, QVDocxRunPath::kRectangle);
    EXPECT_TRUE(box->info->stroked);
    EXPECT_FALSE(box->info->filled);
    EXPECT_NEAR(box->info->lineWidth, 2, 0.01);
    EXPECT_EQ(box->info->strokeRGBA[0], 204);

    QVDocxRunPath* dashed = pathNear(page, 400, 100);
    ASSERT_TRUE(dashed);
    EXPECT_EQ(dashed->kind, QVDocxRunPath::kHorizontalLine);
    ASSERT_TRUE(dashed->info->dashArray);
    EXPECT_EQ(dashed->info->dashArray->count(), 2);

    QVDocxRunPath* hairline = pathNear(page, 400, 130);
    ASSERT_TRUE(hairline);
    EXPECT_FALSE(hairline->info->dashArray);
    EXPECT_NEAR(hairline->info->lineWidth, 0.1, 0.01);

    // The thin filled bar became an upright line of its thickness.
    QVDocxRunPath* bar = pathNear(page, 541.5, 130);
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->kind, QVDocxRunPath::kVerticalLine);
    EXPECT_TRUE(bar->info->stroked);
    EXPECT_FALSE(bar->info->filled);
    EXPECT_NEAR(bar->info->lineWidth, 3, 0.01);

    // The dark box stays a drawing and its white text stays on the page.
    QVDocxRunPath* dark = pathNear(page, 80, 205);
    ASSERT_TRUE(dark);
    EXPECT_TRUE(dark->info->filled);
    QVDocxRunText* white = textRunWith(page, "White words");
    ASSERT_TRUE(white);
    EXPECT_EQ(white->runProperties.color.red, 255);

    // The stroke under the words underlines them and leaves the drawings;
    // the box behind the word highlights it and leaves them too.
    QVDocxRunText* underlined = textRunWith(page, "Underlined");
    ASSERT_TRUE(underlined);
    EXPECT_EQ(underlined->runProperties.underline, 1);
    EXPECT_FALSE(pathNear(page, 150, 302));
    QVDocxRunText* marked = textRunWith(page, "Marked");
    ASSERT_TRUE(marked);
    EXPECT_TRUE(marked->runProperties.highlighted);
    EXPECT_EQ(marked->runProperties.highlightColor.blue, 0);
    EXPECT_EQ(marked->runProperties.highlightColor.red, 255);
    EXPECT_FALSE(pathNear(page, 80, 345));
}

TEST(DocxDrawingsTest, DrawingsReachTheDocxAsShapes)
{
    qvtest::ScratchFolder scratch;
    ASSERT_TRUE(makePdf(scratch.file("drawings.pdf"), drawings));
    const std::string body = docxPart(convert(scratch, "drawings"), "word/document.xml");
    EXPECT_EQ(countOf(body, "<v:imagedata"), 0);
    EXPECT_GE(countOf(body, "<v:shape "), 5);
    EXPECT_NE(body.find("strokecolor=\"#CC0000\""), std::string::npos);
    EXPECT_NE(body.find("fillcolor=\"#19194C\""), std::string::npos);
    // The rule dashed 6 on, 3 off (no preset's lengths) is drawn as its dashes.
    EXPECT_EQ(countOf(body, "dashstyle=\"solid\""), countOf(body, "dashstyle="));
    EXPECT_NE(body.find("m6000,2000l6120,2000m6180,2000l6300,2000m"), std::string::npos);
    EXPECT_NE(body.find("<w:u w:val=\"single\""), std::string::npos);
    EXPECT_NE(body.find("<w:color w:val=\"FFFFFF\"/>"), std::string::npos);
    EXPECT_TRUE(body.find("<w:highlight ") != std::string::npos || body.find("<w:shd ") != std::string::npos);
}

TEST(DocxDrawingsTest, AChartOfManyPathsBecomesOnePicture)
{
    qvtest::ScratchFolder scratch;
    ASSERT_TRUE(makePdf(scratch.file("chart.pdf"), chart));
    const std::string docx = convert(scratch, "chart");
    const std::string body = docxPart(docx, "word/document.xml");
    EXPECT_EQ(countOf(body, "<v:imagedata"), 1);
    EXPECT_EQ(countOf(body, "Shape_"), 0);
    EXPECT_EQ(countOf(qvtest::runAndRead("unzip -l " + qvtest::quoted(docx)), "PathsMerged"), 1);
}

TEST(DocxDrawingsTest, VMLShapeOfAPathRun)
{
    auto run = [](float w, float h, bool filled, bool stroked, float lineWidth, float fillOpacity) {
        auto* path = new QVDocxRunPath();
        path->info = new QVDocxPathInfo();
        path->info->x = 10;
        path->info->y = 20;
        path->info->width = w;
        path->info->height = h;
        path->info->filled = filled;
        path->info->stroked = stroked;
        path->info->lineWidth = lineWidth;
        path->info->fillOpacity = fillOpacity;
        const QVColor red(1.0, 0.0, 0.0, 1.0);
        path->info->setFillColor(&red);
        path->info->setStrokeColor(nullptr);
        auto* outline = new QVPath();
        outline->addRect(10, 20, w, h);
        path->setPath(outline);
        outline->release();
        path->zOrder = 3;
        return path;
    };
    auto xmlOf = [](QVDocxRunPath* path) {
        return layouttest::writtenXML([&](QVXMLFileWriter* w) { path->writeDocx(w); });
    };

    // A thin filled bar is written as a stroked line from its top-left
    // corner; its style stays as it was, so a second writing is the same.
    QVDocxRunPath* bar = run(100, 0.5f, true, false, 0.1f, 1.0f);
    const std::string barXML = xmlOf(bar);
    EXPECT_NE(barXML.find("path=\"m200,400l2200,400e\""), std::string::npos) << barXML;
    EXPECT_NE(barXML.find("strokeweight=\"0.50pt\" strokecolor=\"#FF0000\""), std::string::npos) << barXML;
    EXPECT_NE(barXML.find("z-index:-251654144"), std::string::npos);
    EXPECT_FALSE(bar->info->stroked);
    EXPECT_TRUE(bar->info->filled);
    EXPECT_EQ(xmlOf(bar), barXML);
    bar->release();

    QVDocxRunPath* hairline = run(50, 50, false, true, 0.0f, 1.0f);
    EXPECT_NE(xmlOf(hairline).find("strokeweight=\"0.01pt\""), std::string::npos);
    hairline->release();

    // Each shape has one fill and one stroke element holding all their
    // attributes: LibreOffice keeps only the last of a kind, and a faint
    // rule whose opacity stood in an element of its own came out solid.
    QVDocxRunPath* glass = run(50, 50, true, false, 0.1f, 0.5f);
    const std::string glassXML = xmlOf(glass);
    EXPECT_EQ(countOf(glassXML, "<v:fill "), 1);
    EXPECT_NE(glassXML.find("<v:fill type=\"solid\" opacity=\"32896f\"/>"), std::string::npos) << glassXML;
    glass->release();

    // A dash pattern keeps its lengths: a preset where one has them (in
    // line widths), else the dashes drawn, each ended by the page's cap. A
    // dot that only a round cap draws, or a dashed fill, keeps the nearest
    // preset.
    struct DashCase {
        std::initializer_list<double> dashes;
        float lineWidth;
        int32_t cap;
        bool filled;
        const char* expected;
    } dashCases[] = {
        {{2, 2}, 2, 0, false, "<v:stroke dashstyle=\"shortdot\"/>"},
        {{2.83, 2.83}, 5.67f, 0, false, "<v:stroke dashstyle=\"solid\"/>"},
        {{2.83, 2.83}, 5.67f, 1, false, "<v:stroke dashstyle=\"solid\" endcap=\"round\"/>"},
        {{0, 3}, 1, 1, false, "<v:stroke dashstyle=\"dashdot\"/>"},
        {{2.83, 2.83}, 5.67f, 0, true, "<v:stroke dashstyle=\"shortdot\"/>"},
    };
    for (const DashCase& c : dashCases) {
        QVDocxRunPath* dashed = run(100, 0, c.filled, true, c.lineWidth, 1.0f);
        std::vector<double> lengths(c.dashes);
        dashed->info->setDashArray(lengths.data(), static_cast<int32_t>(lengths.size()));
        dashed->info->lineCap = c.cap;
        const std::string xml = xmlOf(dashed);
        EXPECT_NE(xml.find(c.expected), std::string::npos) << c.expected << "\n" << xml;
        // Drawn dashes make a path of many pieces.
        const size_t at = xml.find(" path=\"");
        ASSERT_NE(at, std::string::npos);
        const std::string path = xml.substr(at, xml.find('"', at + 7) - at);
        EXPECT_EQ(countOf(path, "m") > 10, std::string(c.expected).find("solid") != std::string::npos) << xml;
        dashed->release();
    }

    QVDocxRunPath* faintRule = run(400, 0.75f, true, false, 0.1f, 0.13f);
    const std::string ruleXML = xmlOf(faintRule);
    EXPECT_EQ(countOf(ruleXML, "<v:stroke "), 1) << ruleXML;
    EXPECT_NE(ruleXML.find("<v:stroke opacity=\"8553f\" dashstyle=\"solid\"/>"), std::string::npos) << ruleXML;
    EXPECT_NE(ruleXML.find("<v:fill opacity=\"0\"/>"), std::string::npos) << ruleXML;
    faintRule->release();
}

// The dashes of a pattern as pieces of the path: the pattern repeats an odd
// array once, starts its phase in, goes on round corners and starts again
// at each subpath.
TEST(DocxDrawingsTest, DashPiecesOfAPath)
{
    QVAutoreleaseScope scope;
    auto pieces = [](const QVPath* path, std::initializer_list<double> lengths, float phase, int32_t most = 100) {
        auto* dashes = new QVArray();
        for (double length : lengths)
            dashes->addObject(length);
        QVPath* cut = QVDocxRunPath::dashPieces(path, dashes, phase, most);
        dashes->release();
        std::string text;
        if (cut) {
            QVString* vml = qv_pathVMLString(cut, 1.0f);
            text = vml ? vml->bytes : "";
            qv_release(vml);
            cut->release();
        }
        return text;
    };
    auto* rule = new QVPath();
    rule->moveTo(0, 0);
    rule->lineTo(20, 0);
    rule->moveTo(0, 10);
    rule->lineTo(7, 10);
    EXPECT_EQ(pieces(rule, {4, 2}, 0), "m0,0l4,0m6,0l10,0m12,0l16,0m18,0l20,0m0,10l4,10m6,10l7,10");
    EXPECT_EQ(pieces(rule, {3}, 4), "m2,0l5,0m8,0l11,0m14,0l17,0m2,10l5,10");
    EXPECT_EQ(pieces(rule, {0, 2, 4, 2}, 0), "m2,0l6,0m10,0l14,0m18,0l20,0m2,10l6,10");
    EXPECT_EQ(pieces(rule, {4, 2}, 0, 3), "") << "more dashes than allowed";
    EXPECT_EQ(pieces(rule, {0, 0}, 0), "") << "a pattern of no length";
    EXPECT_EQ(pieces(rule, {0, 1e-9}, 0), "") << "dashes of no length between hair-thin gaps";
    rule->release();

    auto* box = new QVPath();
    box->addRect(0, 0, 4, 4);
    box->close();
    EXPECT_EQ(pieces(box, {6, 2}, 0), "m0,0l4,0l4,2m4,4l0,4l0,2");
    box->release();
}

TEST(DocxDrawingsTest, KindsFromPolygonPoints)
{
    struct Case {
        std::vector<QVPoint> points;
        int32_t kind;
    };
    const Case cases[] = {
        {{{0, 0}, {10, 0}, {10, 0.05f}}, QVDocxRunPath::kHorizontalLine},
        {{{0, 0}, {0, 30}}, QVDocxRunPath::kVerticalLine},
        {{{0, 0}, {5, 0}, {5, 5}, {0, 5}}, QVDocxRunPath::kSmallSquare},
        {{{0, 0}, {20, 0}, {20, 5}, {0, 5}}, QVDocxRunPath::kRectangle},
        {{{3, 4}}, QVDocxRunPath::kItalicLine},
        {{{0, 0}, {10, 10}, {20, 0}, {5, -5}}, QVDocxRunPath::kShape},
    };
    for (const Case& c : cases) {
        auto* path = new QVPath();
        for (size_t i = 0; i < c.points.size(); ++i)
            i == 0 ? path->moveTo(c.points[i].x, c.points[i].y) : path->lineTo(c.points[i].x, c.points[i].y);
        auto* run = new QVDocxRunPath();
        run->setPath(path);
        QVArray* points = qv_polygonPointsFromPath(path);
        run->setPoints(points);
        EXPECT_EQ(run->kind, c.kind) << QVDocxRunPath::kindName(c.kind);
        points->release();
        run->release();
        path->release();
    }
}

// Pieces of one rule join when they come within 3.1 points of each other end
// to end, also through pieces listed after them in the page's order; a piece
// farther off stays a line of its own.
TEST(DocxDrawingsTest, RulePiecesJoinWithinTheirReachInAnyOrder)
{
    auto piece = [](float from, float to, int32_t order) {
        auto* run = new QVDocxRunPath();
        run->info = new QVDocxPathInfo();
        run->info->stroked = true;
        run->info->lineWidth = 1.0f;
        const QVColor black(0.0, 0.0, 0.0, 1.0);
        run->info->setStrokeColor(&black);
        auto* path = new QVPath();
        path->moveTo(from, 100);
        path->lineTo(to, 100);
        run->setPath(path);
        QVArray* points = qv_polygonPointsFromPath(path);
        run->setPoints(points);
        points->release();
        path->release();
        run->order = order;
        EXPECT_EQ(run->kind, QVDocxRunPath::kHorizontalLine);
        return run;
    };
    // In the page's order: the middle piece that bridges the first two comes
    // last, one gap of 3 crosses a multiple of 32 points, and the piece 3.6
    // beyond the joined rule stays apart.
    const float spans[][2] = {{0, 100}, {200, 319}, {400, 500}, {353.6f, 380}, {322, 350}, {102, 198}};
    auto* runs = new QVArray();
    int32_t order = 0;
    for (const auto& span : spans) {
        QVDocxRunPath* run = piece(span[0], span[1], order++);
        runs->addObject(run);
        run->release();
    }
    QVArray* merged = QVDocxRunPath::mergeLineShapes(runs);
    std::vector<std::pair<float, float>> lines;
    for (int32_t i = 0; i < merged->count(); ++i) {
        const QVRect f = static_cast<QVDocxRunPath*>(merged->objectAtIndex(i))->pathFrame;
        lines.emplace_back(f.origin.x, f.origin.x + f.size.width);
    }
    std::sort(lines.begin(), lines.end());
    const std::vector<std::pair<float, float>> expected = {{0, 350}, {353.6f, 380}, {400, 500}};
    EXPECT_EQ(lines, expected);
    merged->release();
    runs->release();
}

// Text that an opaque box painted after it covers is hidden; text beside the
// box, the letters of a word beyond its edge, text painted over it and text under a box
// painted before it stays, on a page with text at every height.
TEST(DocxDrawingsTest, TextUnderAnOpaqueBoxPaintedLaterIsHidden)
{
    qvtest::ScratchFolder scratch;
    ASSERT_TRUE(makePdf(scratch.file("covered.pdf"), [](cairo_t* cr) {
        for (int row = 0; row < 30; ++row)
            text(cr, ("Line " + std::to_string(row)).c_str(), 400, 40 + 24 * row);
        // A box painted first: the words over it stay.
        cairo_set_source_rgb(cr, 0.9, 0.9, 0.6);
        cairo_rectangle(cr, 60, 580, 250, 40);
        cairo_fill(cr);
        text(cr, "Over the first box", 72, 605);
        text(cr, "Hidden words", 72, 305);
        text(cr, "Straddling", 235, 305);
        text(cr, "Beside the box", 72, 365);
        cairo_set_source_rgb(cr, 0.2, 0.3, 0.6);
        cairo_rectangle(cr, 60, 280, 200, 40);
        cairo_fill(cr);
    }));
    layouttest::PdfPageParsing parsing;
    QVDocxPage* page = parsing.parse(scratch.file("covered.pdf"), scratch.path(), false);
    ASSERT_TRUE(page);
    EXPECT_FALSE(textRunWith(page, "Hidden"));
    // Of a word across the box's edge, the letters outside stay.
    EXPECT_FALSE(textRunWith(page, "Stra"));
    for (const char* kept : {"dling", "Beside", "Over the first", "Line 0", "Line 11", "Line 29"})
        EXPECT_TRUE(textRunWith(page, kept)) << kept;
}
