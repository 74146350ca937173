// Drawings of the Word road as LibreOffice shows them: PDFs drawn with cairo
// (and a page of math displays pdfTeX set, tests/fixtures/pdf/
// make-tex-fixtures.sh) go through paperlane-cli to .docx, one LibreOffice
// call turns them all back into PDF, and the pages rendered by pdftoppm must
// carry the rules, boxes, swatches and strokes of the source where the
// source has them.
#include "convert/CairoPdf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace {

// Pages are rendered at this many pixels to the point.
constexpr int kScale = 2;

// A grey page from pdftoppm (binary PGM).
struct GreyPage {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> pixels;

    bool dark(int x, int y, int below = 160) const
    {
        return x >= 0 && y >= 0 && x < width && y < height && pixels[static_cast<size_t>(y) * width + x] < below;
    }
    // Share of the columns of [x0, x1) (points) holding a dark pixel within
    // `reach` points of y.
    double rowInk(double x0, double x1, double y, double reach = 1.5, int below = 160) const
    {
        int columns = 0, inked = 0;
        for (int x = static_cast<int>(x0 * kScale); x < static_cast<int>(x1 * kScale); ++x, ++columns) {
            for (int v = static_cast<int>((y - reach) * kScale); v <= static_cast<int>((y + reach) * kScale); ++v)
                if (dark(x, v, below)) {
                    ++inked;
                    break;
                }
        }
        return columns > 0 ? static_cast<double>(inked) / columns : 0.0;
    }
    double columnInk(double x, double y0, double y1, double reach = 1.5, int below = 160) const
    {
        int rows = 0, inked = 0;
        for (int v = static_cast<int>(y0 * kScale); v < static_cast<int>(y1 * kScale); ++v, ++rows) {
            for (int u = static_cast<int>((x - reach) * kScale); u <= static_cast<int>((x + reach) * kScale); ++u)
                if (dark(u, v, below)) {
                    ++inked;
                    break;
                }
        }
        return rows > 0 ? static_cast<double>(inked) / rows : 0.0;
    }
    // The largest rowInk of the pixel rows between y0 and y1 (points).
    double bestRow(double x0, double x1, double y0, double y1, int below = 160) const
    {
        double best = 0.0;
        for (int v = static_cast<int>(y0 * kScale); v <= static_cast<int>(y1 * kScale); ++v)
            best = std::max(best, rowInk(x0, x1, static_cast<double>(v) / kScale, 0.0, below));
        return best;
    }
    // The box (points) of the dark pixels inside the given box.
    bool inkBox(double x0, double y0, double x1, double y1, double box[4], int below = 160) const
    {
        int left = width, top = height, right = -1, bottom = -1;
        for (int v = static_cast<int>(y0 * kScale); v < static_cast<int>(y1 * kScale); ++v)
            for (int u = static_cast<int>(x0 * kScale); u < static_cast<int>(x1 * kScale); ++u)
                if (dark(u, v, below)) {
                    left = std::min(left, u);
                    right = std::max(right, u);
                    top = std::min(top, v);
                    bottom = std::max(bottom, v);
                }
        if (right < 0)
            return false;
        box[0] = static_cast<double>(left) / kScale;
        box[1] = static_cast<double>(top) / kScale;
        box[2] = static_cast<double>(right + 1) / kScale;
        box[3] = static_cast<double>(bottom + 1) / kScale;
        return true;
    }
};

GreyPage readPgm(const std::string& path)
{
    GreyPage page;
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maximum = 0;
    in >> magic >> page.width >> page.height >> maximum;
    in.get();
    if (magic != "P5" || maximum != 255 || page.width <= 0 || page.height <= 0)
        return {};
    page.pixels.resize(static_cast<size_t>(page.width) * page.height);
    in.read(reinterpret_cast<char*>(page.pixels.data()), static_cast<std::streamsize>(page.pixels.size()));
    return in ? page : GreyPage{};
}

void showText(cairo_t* cr, double x, double y, const char* text)
{
    cairo_move_to(cr, x, y);
    cairo_show_text(cr, text);
}

double textWidth(cairo_t* cr, const char* text)
{
    cairo_text_extents_t extents;
    cairo_text_extents(cr, text, &extents);
    return extents.x_advance;
}

void bodyLines(cairo_t* cr, double y, int count)
{
    cairo_select_font_face(cr, "Liberation Serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 11);
    for (int i = 0; i < count; ++i)
        showText(cr, 72, y + 14 * i, "Body text of the page that runs across the column from the left to the right.");
}

// Rules and boxes a manual draws: a stroked title rule, a footer rule and a
// footnote rule filled as thin bars, an empty box, a code listing framed by
// four thin filled bars (as TeX frames a box) and a small filled swatch.
bool drawRules(const std::string& path)
{
    cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), 595, 842);
    cairo_t* cr = cairo_create(surface);
    cairo_select_font_face(cr, "Liberation Serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 20);
    showText(cr, 72, 90, "A Title Above Its Rule");
    cairo_set_line_width(cr, 2);
    cairo_move_to(cr, 72, 100);
    cairo_line_to(cr, 523, 100);
    cairo_stroke(cr);
    bodyLines(cr, 130, 4);

    const double x = 80, y = 200, w = 300, h = 52, t = 0.4;
    const double bars[4][4] = {{x, y, w, t}, {x, y + h - t, w, t}, {x, y, t, h}, {x + w - t, y, t, h}};
    for (const auto& bar : bars) {
        cairo_rectangle(cr, bar[0], bar[1], bar[2], bar[3]);
        cairo_fill(cr);
    }
    cairo_select_font_face(cr, "Liberation Mono", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 9);
    const char* code[] = {"> x <- c(10.4, 5.6, 3.1, 6.4, 21.7)", "> y <- c(x, 0, x)", "> 1/x"};
    for (int i = 0; i < 3; ++i)
        showText(cr, 86, 216 + 11 * i, code[i]);
    bodyLines(cr, 280, 3);

    cairo_set_line_width(cr, 1);
    cairo_rectangle(cr, 100, 340, 200, 100);
    cairo_stroke(cr);
    cairo_set_source_rgb(cr, 0.8, 0.1, 0.1);
    cairo_rectangle(cr, 400, 380, 6, 6);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_select_font_face(cr, "Liberation Serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 11);
    showText(cr, 410, 387, "Swatch");

    cairo_rectangle(cr, 72, 720, 144, 0.4);
    cairo_fill(cr);
    cairo_set_font_size(cr, 8);
    showText(cr, 72, 732, "1 A footnote under its rule.");
    cairo_rectangle(cr, 72, 760, 451, 0.6);
    cairo_fill(cr);
    showText(cr, 72, 775, "Footer text");
    return qvtest::finishCairoPdf(surface, cr);
}

// A line chart as a spreadsheet draws it, left edge at x: a frame, a plot
// area whose grid lines reach out past its axis as ticks beside numbered
// labels, each series a chain of separate strokes, and a legend box whose
// swatches are short coloured rules.
void drawOneChart(cairo_t* cr, double x)
{
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_line_width(cr, 0.12);
    cairo_rectangle(cr, x, 181, 240, 206);
    cairo_stroke(cr);
    cairo_select_font_face(cr, "Liberation Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 7);
    for (int i = 0; i <= 7; ++i) {
        const double y = 350.8 - 21.4 * i;
        cairo_move_to(cr, x + 33, y);
        cairo_line_to(cr, x + 235, y);
        cairo_stroke(cr);
        const std::string label = std::to_string(20 * i);
        showText(cr, x + 30 - textWidth(cr, label.c_str()), y + 2.5, label.c_str());
    }
    for (int k = 0; k <= 10; ++k) {
        cairo_move_to(cr, x + 35 + 20 * k, 350.8);
        cairo_line_to(cr, x + 35 + 20 * k, 353);
        cairo_stroke(cr);
    }
    cairo_set_source_rgb(cr, 0.5, 0.5, 0.5);
    cairo_set_line_width(cr, 0.84);
    cairo_rectangle(cr, x + 35, 190.4, 200, 160.4);
    cairo_stroke(cr);
    const double colours[3][3] = {{0.9, 0, 0}, {0, 0.2, 0.9}, {0, 0.6, 0}};
    for (int s = 0; s < 3; ++s) {
        cairo_set_source_rgb(cr, colours[s][0], colours[s][1], colours[s][2]);
        double px = x + 35, py = 200 + 20 * s;
        for (int k = 1; k <= 10; ++k) {
            const double nx = x + 35 + 20 * k, ny = 345 - (140 - 20 * s) * std::exp(-0.3 * k);
            cairo_move_to(cr, px, py);
            cairo_line_to(cr, nx, ny);
            cairo_stroke(cr);
            px = nx;
            py = ny;
        }
    }
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_rectangle(cr, x + 156, 196, 76, 43);
    cairo_fill_preserve(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_line_width(cr, 0.12);
    cairo_stroke(cr);
    const char* names[3] = {"Alpha", "Beta", "Gamma"};
    for (int s = 0; s < 3; ++s) {
        cairo_set_source_rgb(cr, colours[s][0], colours[s][1], colours[s][2]);
        cairo_set_line_width(cr, 0.84);
        cairo_move_to(cr, x + 158, 201 + 11 * s);
        cairo_line_to(cr, x + 175, 201 + 11 * s);
        cairo_stroke(cr);
        cairo_set_source_rgb(cr, 0, 0, 0);
        showText(cr, x + 178, 203.5 + 11 * s, names[s]);
    }
}

// Two such charts side by side.
bool drawChart(const std::string& path)
{
    cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), 595, 842);
    cairo_t* cr = cairo_create(surface);
    bodyLines(cr, 120, 2);
    drawOneChart(cr, 60);
    drawOneChart(cr, 305);
    bodyLines(cr, 420, 2);
    return qvtest::finishCairoPdf(surface, cr);
}

// A bar chart as LibreOffice writes a report's vector picture: a frame, two
// axes, filled bars standing on the horizontal axis, a title, a value label
// and a label under each bar.
constexpr double kBarsX = 100, kBarsY = 300, kBarsW = 396, kBarsH = 198;
constexpr double kBarHeights[6] = {60, 90, 40, 120, 75, 100};

double barLeft(int k)
{
    return kBarsX + 40 + 45 * k;
}

bool drawBars(const std::string& path)
{
    cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), 595, 842);
    cairo_t* cr = cairo_create(surface);
    bodyLines(cr, 120, 8);
    const double x = kBarsX, y = kBarsY, w = kBarsW, h = kBarsH;
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_line_width(cr, 0.75);
    cairo_move_to(cr, x + w / 2, y + h - 0.5);
    cairo_line_to(cr, x + 0.5, y + h - 0.5);
    cairo_line_to(cr, x + 0.5, y + 0.5);
    cairo_line_to(cr, x + w - 0.5, y + 0.5);
    cairo_line_to(cr, x + w - 0.5, y + h - 0.5);
    cairo_close_path(cr);
    cairo_stroke(cr);
    cairo_move_to(cr, x + 35, y + h - 30);
    cairo_line_to(cr, x + w - 10, y + h - 30);
    cairo_stroke(cr);
    cairo_move_to(cr, x + 35, y + 25);
    cairo_line_to(cr, x + 35, y + h - 30);
    cairo_stroke(cr);
    cairo_set_source_rgb(cr, 0.2, 0.4, 0.8);
    for (int k = 0; k < 6; ++k) {
        // Outlined from the middle of its foot, as LibreOffice writes a
        // picture's rectangle.
        const double left = barLeft(k), foot = y + h - 30, top = foot - kBarHeights[k];
        cairo_move_to(cr, left + 15, foot);
        cairo_line_to(cr, left, foot);
        cairo_line_to(cr, left, top);
        cairo_line_to(cr, left + 30, top);
        cairo_line_to(cr, left + 30, foot);
        cairo_close_path(cr);
        cairo_fill(cr);
    }
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_select_font_face(cr, "Liberation Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 11);
    for (int k = 0; k < 7; ++k) {
        const char label[3] = {'Q', static_cast<char>('1' + k), '\0'};
        showText(cr, x + 45 + 45 * k, y + h - 12, label);
    }
    cairo_set_font_size(cr, 13);
    showText(cr, x + w / 2 - textWidth(cr, "Sales by quarter") / 2, y + 18, "Sales by quarter");
    cairo_set_font_size(cr, 10);
    showText(cr, x + 4, y + h - 120, "100");
    bodyLines(cr, kBarsY + kBarsH + 30, 4);
    return qvtest::finishCairoPdf(surface, cr);
}

// One text operator shows a whole line; a rule of the text's colour strikes
// one word of it through and another underlines one word of the next line.
bool drawStrike(const std::string& path)
{
    double struck[2], underlined[2];
    cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), 595, 842);
    cairo_t* cr = cairo_create(surface);
    cairo_select_font_face(cr, "Liberation Serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 12);
    cairo_set_source_rgb(cr, 0.8, 0, 0);
    showText(cr, 72, 100, "These words are not struck through, but this one is.");
    struck[0] = 72 + textWidth(cr, "These words are ");
    struck[1] = struck[0] + textWidth(cr, "not");
    cairo_set_line_width(cr, 0.8);
    cairo_move_to(cr, struck[0], 96);
    cairo_line_to(cr, struck[1], 96);
    cairo_stroke(cr);
    showText(cr, 72, 130, "Only the word below is underlined in this line.");
    underlined[0] = 72 + textWidth(cr, "Only the word ");
    underlined[1] = underlined[0] + textWidth(cr, "below");
    cairo_move_to(cr, underlined[0], 132);
    cairo_line_to(cr, underlined[1], 132);
    cairo_stroke(cr);
    return qvtest::finishCairoPdf(surface, cr);
}

// Circles, a dot (a ring narrower than its pen) and a wire as a printer
// driver draws them a device unit at a time: each step a stroke of its own
// a tenth of a point long, of several radii and pen widths.
struct SteppedCircle {
    double x, y, radius, pen;
};
const SteppedCircle kSteppedCircles[] = {
    {60, 150, 0.4, 0.75},  {100, 150, 1.0, 0.75}, {140, 150, 1.7, 0.5},
    {180, 150, 3.0, 0.75}, {230, 150, 6.0, 1.0},  {290, 150, 10.0, 0.4},
};

bool drawSteppedStrokes(const std::string& path)
{
    cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), 595, 842);
    cairo_t* cr = cairo_create(surface);
    bodyLines(cr, 90, 2);
    constexpr double kStep = 0.1;
    for (const SteppedCircle& c : kSteppedCircles) {
        cairo_set_line_width(cr, c.pen);
        const int steps = static_cast<int>(std::ceil(2 * M_PI * c.radius / kStep));
        for (int i = 0; i < steps; ++i) {
            const double a = 2 * M_PI * i / steps, b = 2 * M_PI * (i + 1) / steps;
            cairo_move_to(cr, c.x + c.radius * std::cos(a), c.y + c.radius * std::sin(a));
            cairo_line_to(cr, c.x + c.radius * std::cos(b), c.y + c.radius * std::sin(b));
            cairo_stroke(cr);
        }
    }
    // A wire 56 points long, in steps.
    cairo_set_line_width(cr, 0.75);
    for (double x = 320; x < 376; x += kStep) {
        cairo_move_to(cr, x, 150);
        cairo_line_to(cr, x + kStep, 150);
        cairo_stroke(cr);
    }
    bodyLines(cr, 200, 2);
    return qvtest::finishCairoPdf(surface, cr);
}

class WordDrawingsCliTest : public testing::Test {
public:
    static void SetUpTestSuite()
    {
        if (qvtest::runCommand("command -v soffice > /dev/null && command -v pdftoppm > /dev/null") != 0) {
            skipReason = new std::string("LibreOffice or pdftoppm is not installed");
            return;
        }
        scratch = new qvtest::ScratchFolder("paperlane-drawings");
        const std::string folder = scratch->path();
        ASSERT_TRUE(drawRules(scratch->file("rules.pdf")));
        ASSERT_TRUE(drawChart(scratch->file("chart.pdf")));
        ASSERT_TRUE(drawStrike(scratch->file("strike.pdf")));
        ASSERT_TRUE(drawBars(scratch->file("bars.pdf")));
        std::filesystem::copy_file(std::string(PAPERLANE_FIXTURES_DIR) + "/pdf/tex-brackets.pdf",
                                   scratch->file("tex-brackets.pdf"));
        ASSERT_TRUE(qvtest::makeSoftShadowSlide(scratch->file("shadow.pdf")));
        ASSERT_TRUE(qvtest::makeSoftShadowSlide(scratch->file("shaded.pdf"), true));
        ASSERT_TRUE(drawSteppedStrokes(scratch->file("stepped.pdf")));
        std::filesystem::copy_file(std::string(PAPERLANE_FIXTURES_DIR) + "/pdf/grn-schematic.pdf",
                                   scratch->file("grn-schematic.pdf"));
        for (const char* name : kPages) {
            std::string messages;
            ASSERT_FALSE(qvtest::convertWithCli(scratch->file(std::string(name) + ".pdf"), "docx", scratch->file("out"),
                                                &messages)
                             .empty())
                << name << ": " << messages;
        }
        const std::string back = "cd " + qvtest::quoted(folder) + " && timeout 300 soffice -env:UserInstallation=file://"
            + scratch->file("profile") + " --headless --convert-to pdf --outdir back out/*.docx > /dev/null 2>&1";
        ASSERT_EQ(qvtest::runCommand(back), 0);
        for (const char* name : kPages) {
            const std::string render = "cd " + qvtest::quoted(folder) + " && pdftoppm -r " + std::to_string(72 * kScale)
                + " -gray -f 1 -l 1 back/" + name + ".pdf back/" + name + " && pdftoppm -r "
                + std::to_string(72 * kScale) + " -gray -f 1 -l 1 " + name + ".pdf " + name;
            ASSERT_EQ(qvtest::runCommand(render), 0) << name;
        }
    }
    static void TearDownTestSuite()
    {
        delete scratch;
        scratch = nullptr;
    }
    void SetUp() override
    {
        if (skipReason)
            GTEST_SKIP() << *skipReason;
        ASSERT_NE(scratch, nullptr);
    }

    static GreyPage roundTrip(const char* name) { return readPgm(scratch->file(std::string("back/") + name + "-1.pgm")); }
    static GreyPage source(const char* name) { return readPgm(scratch->file(std::string(name) + "-1.pgm")); }
    static std::string documentXML(const char* name)
    {
        return qvtest::runAndRead("unzip -p " + qvtest::quoted(scratch->file(std::string("out/") + name + ".docx"))
                                  + " word/document.xml");
    }

    static inline qvtest::ScratchFolder* scratch = nullptr;
    static inline std::string* skipReason = nullptr;
    static constexpr const char* kPages[] = {"rules",  "chart",   "strike",  "bars",          "tex-brackets",
                                             "shadow", "shaded", "stepped", "grn-schematic"};
};

// Every rule and box of the page shows in LibreOffice along its whole length
// (an open path used to lose its last segment there, so a rule drew nothing).
void expectRulesAndBoxesShowInLibreOffice()
{
    using T = WordDrawingsCliTest;
    const GreyPage page = T::roundTrip("rules");
    ASSERT_GT(page.width, 0);
    struct Rule {
        const char* what;
        bool across;
        double from, to, at;
    };
    const Rule rules[] = {
        {"title rule", true, 74, 521, 100},       {"framed listing, top", true, 82, 378, 200.2},
        {"framed listing, foot", true, 82, 378, 251.8}, {"framed listing, left", false, 202, 250, 80.2},
        {"framed listing, right", false, 202, 250, 379.8}, {"empty box, top", true, 102, 298, 340},
        {"empty box, left", false, 342, 438, 100},  {"footnote rule", true, 74, 214, 720.2},
        {"footer rule", true, 74, 521, 760.3},
    };
    for (const Rule& rule : rules) {
        const double share = rule.across ? page.rowInk(rule.from, rule.to, rule.at) : page.columnInk(rule.at, rule.from, rule.to);
        EXPECT_GT(share, 0.95) << rule.what;
    }
}

// A drawing keeps its place and size: the 6-point swatch is 6 points wide
// where the PDF has it (its box was drawn two points larger and a point off).
void expectSmallShapesKeepTheirPlaceAndSize()
{
    using T = WordDrawingsCliTest;
    const GreyPage page = T::roundTrip("rules");
    double box[4];
    ASSERT_TRUE(page.inkBox(390, 370, 409, 396, box, 200));
    EXPECT_NEAR(box[0], 400, 0.75);
    EXPECT_NEAR(box[1], 380, 0.75);
    EXPECT_NEAR(box[2] - box[0], 6, 1.0);
    EXPECT_NEAR(box[3] - box[1], 6, 1.0);
}

// A chart framed with numbered grid lines stays a drawing: no table is made
// of its grid, and the legend's swatches show beside their names.
void expectChartKeepsItsLegendSwatches()
{
    using T = WordDrawingsCliTest;
    EXPECT_EQ(T::documentXML("chart").find("<w:tbl>"), std::string::npos);
    const GreyPage page = T::roundTrip("chart");
    const GreyPage pdf = T::source("chart");
    ASSERT_GT(page.width, 0);
    for (double x : {60.0, 305.0}) {
        for (int s = 0; s < 3; ++s) {
            EXPECT_GT(pdf.rowInk(x + 159, x + 174, 201 + 11 * s, 1.0, 230), 0.9) << x << " " << s;
            EXPECT_GT(page.rowInk(x + 159, x + 174, 201 + 11 * s, 1.5, 230), 0.9) << "swatch " << x << " " << s;
        }
        for (int i = 0; i <= 7; ++i)
            EXPECT_GT(page.rowInk(x + 40, x + 150, 350.8 - 21.4 * i, 1.5, 230), 0.8) << "grid line " << x << " " << i;
    }
}

// A labelled bar chart inside a frame with axes stays a drawing: no table
// is made of its frame and labels, and every bar keeps its colour and shows
// in LibreOffice (a table had dropped the bars).
void expectBarChartKeepsItsBars()
{
    using T = WordDrawingsCliTest;
    const std::string xml = T::documentXML("bars");
    EXPECT_EQ(xml.find("<w:tbl>"), std::string::npos);
    EXPECT_NE(xml.find("3366CC"), std::string::npos) << "no shape of the bars' colour";
    const GreyPage page = T::roundTrip("bars");
    ASSERT_GT(page.width, 0);
    for (int k = 0; k < 6; ++k) {
        const double foot = kBarsY + kBarsH - 30;
        EXPECT_GT(page.rowInk(barLeft(k) + 3, barLeft(k) + 27, foot - kBarHeights[k] / 2, 0.5, 200), 0.9) << "bar " << k;
    }
}

// A rule through one word of a run strikes that word and no other; a rule
// under one word underlines it alone.
void expectStrikeAndUnderlineGoToTheWordsTheyCover()
{
    using T = WordDrawingsCliTest;
    const std::string xml = T::documentXML("strike");
    std::vector<std::string> struckTexts, underlinedTexts;
    const std::regex run("<w:r>(.*?)</w:r>");
    const std::regex text("<w:t[^>]*>([^<]*)</w:t>");
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), run); it != std::sregex_iterator(); ++it) {
        const std::string body = (*it)[1];
        std::smatch t;
        if (!std::regex_search(body, t, text))
            continue;
        if (body.find("<w:strike ") != std::string::npos)
            struckTexts.push_back(t[1]);
        if (body.find("<w:u ") != std::string::npos)
            underlinedTexts.push_back(t[1]);
    }
    ASSERT_EQ(struckTexts.size(), 1u) << xml;
    EXPECT_EQ(struckTexts[0].find("not"), 0u) << struckTexts[0];
    EXPECT_LE(struckTexts[0].size(), 4u) << struckTexts[0];
    ASSERT_EQ(underlinedTexts.size(), 1u) << xml;
    EXPECT_EQ(underlinedTexts[0].find("below"), 0u) << underlinedTexts[0];
    EXPECT_LE(underlinedTexts[0].size(), 6u) << underlinedTexts[0];
    // The decorations are the runs' own: no drawing is left for them, and
    // LibreOffice draws them through and under those words.
    EXPECT_EQ(xml.find("<v:shape "), std::string::npos);
    const GreyPage page = T::roundTrip("strike");
    ASSERT_GT(page.width, 0);
    const std::string words = qvtest::runAndRead("pdftotext -bbox " + qvtest::quoted(T::scratch->file("back/strike.pdf")) + " -");
    const std::regex box("xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">(not|below|words|word)</word>");
    int checked = 0;
    for (auto it = std::sregex_iterator(words.begin(), words.end(), box); it != std::sregex_iterator(); ++it) {
        const double x0 = std::stod((*it)[1]), y0 = std::stod((*it)[2]), x1 = std::stod((*it)[3]), y1 = std::stod((*it)[4]);
        const std::string word = (*it)[5];
        // A row inked along the whole word: through its letters (a strike)
        // or at their foot (an underline).
        const double h = y1 - y0;
        const double through = page.bestRow(x0 + 0.5, x1 - 0.5, y0 + 0.3 * h, y0 + 0.7 * h);
        const double under = page.bestRow(x0 + 0.5, x1 - 0.5, y0 + 0.7 * h, y1 + 2.0);
        if (word == "not") {
            EXPECT_GT(through, 0.95);
        } else if (word == "below") {
            EXPECT_GT(under, 0.95);
        } else {
            EXPECT_LT(through, 0.8) << word;
            EXPECT_LT(under, 0.8) << word;
        }
        ++checked;
    }
    EXPECT_EQ(checked, 4) << words;
}

// The rules of brackets drawn under and over formulas stay under and over
// them: no row of a formula's letters is inked across the word (a rule made
// a picture stayed where it was on the page while the formula moved with
// the text above it, and a 3-point rule crossed the letters).
void expectBracketRulesStayOffTheirFormulas()
{
    using T = WordDrawingsCliTest;
    const GreyPage page = T::roundTrip("tex-brackets");
    ASSERT_GT(page.width, 0);
    const std::string words =
        qvtest::runAndRead("pdftotext -bbox " + qvtest::quoted(T::scratch->file("back/tex-brackets.pdf")) + " -");
    const std::regex box("xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">(xxx|yyy)</word>");
    int checked = 0;
    for (auto it = std::sregex_iterator(words.begin(), words.end(), box); it != std::sregex_iterator(); ++it) {
        const double x0 = std::stod((*it)[1]), y0 = std::stod((*it)[2]), x1 = std::stod((*it)[3]), y1 = std::stod((*it)[4]);
        // The letters stand between a third of the box and its baseline.
        const double h = y1 - y0;
        EXPECT_LT(page.bestRow(x0 + 0.5, x1 - 0.5, y0 + 0.3 * h, y0 + 0.75 * h), 0.8) << (*it)[5] << " at " << x0;
        ++checked;
    }
    EXPECT_EQ(checked, 4) << words;
}

// Paint the page shows partly transparent stays as faint in LibreOffice: the
// soft drop shadow of a slide's block, black or a shading painted through
// its mask, is nowhere darker than on the page (it was a solid black frame),
// bars 70 % opaque over digits are no darker (they
// printed solid over the digits) and a rule 13 % opaque stays faint (its
// opacity was lost and it printed black).
void expectPartlyTransparentPaintStaysFaint()
{
    using T = WordDrawingsCliTest;
    using S = qvtest::SoftShadowSlide;
    auto darkest = [](const GreyPage& p, double x0, double y0, double x1, double y1) {
        int least = 255;
        for (int v = static_cast<int>(y0 * kScale); v < static_cast<int>(y1 * kScale); ++v)
            for (int u = static_cast<int>(x0 * kScale); u < static_cast<int>(x1 * kScale); ++u)
                if (u >= 0 && v >= 0 && u < p.width && v < p.height)
                    least = std::min<int>(least, p.pixels[static_cast<size_t>(v) * p.width + u]);
        return least;
    };
    const double right = S::kX + S::kWidth, foot = S::kY + S::kHeight;
    struct Area {
        const char* what;
        double x0, y0, x1, y1;
    };
    const Area areas[] = {
        {"the shadow past the right edge", right + 0.5, S::kY + 20, right + S::kFade, foot - 10},
        {"the shadow under the foot", S::kX + 20, foot + 0.5, right - 10, foot + S::kFade},
        {"the red bar below the digits", S::kRedBarX - 4, S::kY + 138, S::kRedBarX + 4, S::kBarFoot - 2},
        {"the blue bar below the digits", S::kBlueBarX - 4, S::kY + 138, S::kBlueBarX + 4, S::kBarFoot - 2},
        {"the footer rule", S::kRuleLeft + 10, S::kRuleY - 3, S::kRuleLeft + S::kRuleWidth - 10, S::kRuleY + 3},
    };
    for (const char* name : {"shadow", "shaded"}) {
        const GreyPage page = T::roundTrip(name);
        const GreyPage pdf = T::source(name);
        ASSERT_GT(page.width, 0) << name;
        for (const Area& a : areas) {
            const int onPage = darkest(pdf, a.x0, a.y0, a.x1, a.y1);
            const int shown = darkest(page, a.x0, a.y0, a.x1, a.y1);
            EXPECT_LT(onPage, 240) << name << ": " << a.what << " is not on the page";
            EXPECT_GE(shown, onPage - 30) << name << ": " << a.what << ": darkest " << shown << ", on the page "
                                          << onPage;
            EXPECT_LT(shown, 245) << name << ": " << a.what << " is not shown";
        }
    }
}

// Strokes drawn a step at a time show whole: every stepped circle of the
// made page keeps its size and place and the stepped wire its length, and
// the schematic groff's grn example prints (its switch contacts, junction
// dots and arcs drawn by grops a device unit at a time, through
// Ghostscript) keeps nearly all its ink (the steps had all gone, with the
// contacts, dots and wires).
void expectSteppedStrokesShow()
{
    using T = WordDrawingsCliTest;
    const GreyPage page = T::roundTrip("stepped");
    ASSERT_GT(page.width, 0);
    for (const SteppedCircle& c : kSteppedCircles) {
        double box[4];
        const double reach = c.radius + c.pen + 3;
        ASSERT_TRUE(page.inkBox(c.x - reach, c.y - reach, c.x + reach, c.y + reach, box))
            << "circle of radius " << c.radius << " is not shown";
        const double outer = c.radius + c.pen / 2;
        EXPECT_NEAR(box[0], c.x - outer, 1.0) << c.radius;
        EXPECT_NEAR(box[2], c.x + outer, 1.0) << c.radius;
        EXPECT_NEAR(box[1], c.y - outer, 1.0) << c.radius;
        EXPECT_NEAR(box[3], c.y + outer, 1.0) << c.radius;
    }
    EXPECT_GT(page.rowInk(322, 374, 150), 0.95) << "the stepped wire is not shown";

    // The share of the schematic's ink (source pixels) with ink of the
    // round trip within a point.
    const GreyPage source = T::source("grn-schematic");
    const GreyPage back = T::roundTrip("grn-schematic");
    ASSERT_GT(back.width, 0);
    int inked = 0, kept = 0;
    for (int v = 240 * kScale; v < 500 * kScale; ++v)
        for (int u = 50 * kScale; u < 560 * kScale; ++u) {
            if (!source.dark(u, v))
                continue;
            ++inked;
            bool near = false;
            for (int dv = -kScale; dv <= kScale && !near; ++dv)
                for (int du = -kScale; du <= kScale && !near; ++du)
                    near = back.dark(u + du, v + dv);
            kept += near ? 1 : 0;
        }
    ASSERT_GT(inked, 0);
    EXPECT_GT(static_cast<double>(kept) / inked, 0.94);
}

// One LibreOffice start serves every check: the round trips are made once.
TEST_F(WordDrawingsCliTest, DrawingsShowInLibreOfficeWhereThePageHasThem)
{
    expectRulesAndBoxesShowInLibreOffice();
    expectSmallShapesKeepTheirPlaceAndSize();
    expectChartKeepsItsLegendSwatches();
    expectStrikeAndUnderlineGoToTheWordsTheyCover();
    expectBarChartKeepsItsBars();
    expectBracketRulesStayOffTheirFormulas();
    expectPartlyTransparentPaintStaysFaint();
    expectSteppedStrokesShow();
}

} // namespace
