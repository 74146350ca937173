// Pages drawn with cairo at test time (some edited with qpdf) through
// paperlane-cli: a font written directly into the page's resources, slanted
// text before any level text, a page border, a filled square under a round
// clip and a radial shading; and a page written by hand around an inline
// JPEG that ImageMagick makes. The Word outputs are also printed by
// LibreOffice and compared with the source page where the drawing stands.
#include "convert/CairoPdf.h"
#include "pdf/PdfTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <utility>
#include <vector>

namespace {

using Draw = std::function<void(cairo_t*)>;

void showText(cairo_t* cr, double x, double y, const char* text, double size = 14.0)
{
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
    cairo_move_to(cr, x, y);
    cairo_show_text(cr, text);
}

// An A4 page framed by four 2-point lines 24 points inside its edges, with
// a heading, a rule under it and one at the foot.
void drawBorderedPage(cairo_t* cr)
{
    cairo_set_source_rgb(cr, 0, 0, 0.6);
    cairo_set_line_width(cr, 2);
    const double x0 = 24, y0 = 24, x1 = 571, y1 = 818;
    const double corners[5][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}};
    for (int side = 0; side < 4; ++side) {
        cairo_move_to(cr, corners[side][0], corners[side][1]);
        cairo_line_to(cr, corners[side + 1][0], corners[side + 1][1]);
        cairo_stroke(cr);
    }
    cairo_set_source_rgb(cr, 0, 0, 0);
    showText(cr, 72, 90, "A page inside a border");
    cairo_set_line_width(cr, 1);
    for (double y : {100.0, 760.0}) {
        cairo_move_to(cr, 72, y);
        cairo_line_to(cr, 523, y);
        cairo_stroke(cr);
    }
    for (int line = 0; line < 10; ++line)
        showText(cr, 72, 130 + 16 * line, "Body text of the page, well inside the border.", 11);
}

class PageGraphicsCliTest : public testing::Test {
protected:
    static std::string program() { return std::string(PAPERLANE_BIN_DIR) + "/paperlane-cli"; }

    void SetUp() override { ASSERT_TRUE(std::filesystem::exists(program())) << program(); }

    // A one-page PDF of the given size drawn by `draw`, named `name`.pdf.
    std::string drawPdf(const std::string& name, const Draw& draw, double width = 400, double height = 300)
    {
        const std::string path = scratch.file(name + ".pdf");
        EXPECT_TRUE(pdftest::makeCairoPdf(path, width, height, {draw}));
        return path;
    }

    // Converts the PDF into the scratch folder; the output's path.
    std::string convert(const std::string& pdf, const std::string& format)
    {
        const std::string command = "cd " + qvtest::quoted(scratch.path()) + " && HOME=" +
                                    qvtest::quoted(scratch.path()) + " XDG_DATA_HOME=" +
                                    qvtest::quoted(scratch.file("data")) + " " + qvtest::quoted(program()) + " -f " +
                                    format + " -o " + qvtest::quoted(scratch.path()) + " " + qvtest::quoted(pdf) +
                                    " > /dev/null 2>&1";
        EXPECT_EQ(qvtest::runCommand(command), 0) << pdf;
        return scratch.file(std::filesystem::path(pdf).stem().string() + "." + format);
    }

    // A page of the PDF (the first unless told) drawn at dpi as a PNG in the
    // scratch folder; its path.
    std::string renderPage(const std::string& pdf, const std::string& stem, int dpi = 72, int page = 1)
    {
        const std::string number = std::to_string(page);
        EXPECT_EQ(qvtest::runCommand("pdftoppm -r " + std::to_string(dpi) + " -f " + number + " -l " + number +
                                     " -singlefile -png " + qvtest::quoted(pdf) + " " +
                                     qvtest::quoted(scratch.file(stem))),
                  0);
        return scratch.file(stem + ".png");
    }

    // The text file without its byte-order mark.
    static std::string text(const std::string& path)
    {
        std::string all = qvtest::readFile(path);
        return all.rfind("\xEF\xBB\xBF", 0) == 0 ? all.substr(3) : all;
    }

    qvtest::ScratchFolder scratch;
};

} // namespace

// A simple font written directly into the page's Font dictionary, whose
// /Encoding names PDFDocEncoding, reads with that table: 0x84 is an em dash
// and 0x93 the fi ligature there, nothing in the standard table.
TEST_F(PageGraphicsCliTest, AFontWrittenIntoTheResourcesReadsWithItsNamedEncoding)
{
    const std::string drawn = drawPdf("drawn", [](cairo_t* cr) { showText(cr, 60, 60, "placeholder"); });
    const std::string pdf = scratch.file("direct-font.pdf");
    ASSERT_TRUE(qvtest::editPdf(drawn,
                                {{"/f-0-0 8 0 R", "/f-0-0 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica"
                                                  " /Encoding /PDFDocEncoding >>"},
                                 {"(placeholder)Tj", "(A\\204B \\223 end)Tj"}},
                                pdf))
        << "qpdf is needed (scripts/install-deps.sh)";
    EXPECT_EQ(text(convert(pdf, "txt")), "\nA\u2014B \ufb01 end\n");
}

// A slanted line painted before any level text keeps its spaces in the text
// file, as it does when it comes after level text.
TEST_F(PageGraphicsCliTest, SlantedTextFirstOnThePageKeepsItsSpaces)
{
    const std::string pdf = drawPdf("slanted", [](cairo_t* cr) {
        cairo_save(cr);
        cairo_translate(cr, 60, 250);
        cairo_rotate(cr, -M_PI / 6);
        showText(cr, 0, 0, "Slanted first on page");
        cairo_restore(cr);
        showText(cr, 60, 40, "Level line");
    });
    const std::string written = text(convert(pdf, "txt"));
    EXPECT_NE(written.find("[Slanted first on page]"), std::string::npos) << written;
}

// A frame of four lines 24 points inside the page's edges, around text and
// two rules, becomes the Word document's page border at that distance.
TEST_F(PageGraphicsCliTest, AFrameAroundThePageIsTheWordPageBorder)
{
    const std::string pdf = drawPdf("bordered", [](cairo_t* cr) { drawBorderedPage(cr); }, 595, 842);
    const std::string xml = qvtest::runAndRead("unzip -p " + qvtest::quoted(convert(pdf, "docx")) + " word/document.xml");
    const std::string top = "<w:pgBorders w:offsetFrom=\"page\"><w:top w:val=\"single\" w:sz=\"16\" w:space=\"24\" "
                            "w:color=\"000099\"/>";
    EXPECT_NE(xml.find(top), std::string::npos) << xml;
}

// An inline JPEG (BI ... ID ... EI) whose ID ends its line with CR LF, as
// some producers write it: the picture in the Word document, the web page
// and the slide is a JPEG an image reader opens at the picture's size (the
// LF was kept before its start-of-image marker, and no reader opened it).
TEST_F(PageGraphicsCliTest, AnInlineJPEGAfterALineEndOfTwoBytesOpensInEveryFormat)
{
    const std::string jpeg = scratch.file("gradient.jpg");
    ASSERT_EQ(qvtest::runCommand("convert -size 64x48 gradient:navy-orange -quality 90 " + qvtest::quoted(jpeg)), 0);
    const std::string data = qvtest::readFile(jpeg);
    ASSERT_EQ(data.rfind("\xFF\xD8", 0), 0u);
    pdftest::MiniPdf writer;
    writer.addPage("q 192 0 0 144 24 28 cm\nBI\n/W 64\n/H 48\n/CS /RGB\n/BPC 8\n/F [/DCT]\nID\r\n" + data +
                       "\r\nEI\r\nQ\n",
                   "<< >>", "/MediaBox [0 0 240 200]");
    const std::string pdf = scratch.file("inline-jpeg.pdf");
    ASSERT_TRUE(writer.write(pdf));

    auto opened = [&](const std::string& picture) {
        return qvtest::runAndRead("identify -format '%m %wx%h' " + qvtest::quoted(picture) + " 2>&1");
    };
    const std::regex media("(word|ppt)/media/[^\\s]+");
    for (const char* format : {"docx", "pptx"}) {
        const std::string package = convert(pdf, format);
        const std::string names = qvtest::runAndRead("unzip -Z1 " + qvtest::quoted(package));
        int pictures = 0;
        for (auto it = std::sregex_iterator(names.begin(), names.end(), media); it != std::sregex_iterator(); ++it) {
            const std::string file = scratch.file(std::string(format) + "-" + std::to_string(pictures++) + ".jpg");
            ASSERT_EQ(qvtest::runCommand("unzip -p " + qvtest::quoted(package) + " " + it->str() + " > " +
                                         qvtest::quoted(file)),
                      0);
            EXPECT_EQ(opened(file), "JPEG 64x48") << format << " " << it->str();
        }
        EXPECT_EQ(pictures, 1) << format << ": " << names;
    }
    const std::string site = convert(pdf, "html");
    int pictures = 0;
    for (const auto& entry : std::filesystem::directory_iterator(site + "/images"))
        if (entry.path().filename().string().rfind("IMG_", 0) == 0) {
            EXPECT_EQ(opened(entry.path().string()), "JPEG 64x48") << entry.path();
            ++pictures;
        }
    EXPECT_EQ(pictures, 1);
}

// A table whose header cells are shaded the way some word processors paint
// them: the cell's rectangle filled through a frame clip (the cell less its
// inner box, even-odd) and the inner box filled after it. Both fills make
// one shaded cell; the frame is no shape of its own.
TEST_F(PageGraphicsCliTest, ACellShadedThroughAFrameClipStaysAShadedCell)
{
    const std::string pdf = drawPdf("framed-cells", [](cairo_t* cr) {
        const double left = 40, top = 60, width = 160, height = 30;
        for (int column = 0; column < 2; ++column) {
            const double x = left + column * width;
            cairo_save(cr);
            cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
            cairo_rectangle(cr, x, top, width, height);
            cairo_rectangle(cr, x + 5, top + 6, width - 10, height - 12);
            cairo_clip(cr);
            cairo_set_source_rgb(cr, 0.95, 0.95, 0.95);
            cairo_rectangle(cr, x, top, width, height);
            cairo_fill(cr);
            cairo_restore(cr);
            cairo_set_source_rgb(cr, 0.95, 0.95, 0.95);
            cairo_rectangle(cr, x + 5, top + 6, width - 10, height - 12);
            cairo_fill(cr);
        }
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_set_line_width(cr, 1);
        pdftest::strokeGrid(cr, left, top, width, height, 3, 2);
        const char* cells[3][2] = {{"Period", "Payment"}, {"5 years", "monthly"}, {"10 years", "yearly"}};
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 2; ++column)
                showText(cr, left + column * width + 10, top + row * height + 20, cells[row][column], 11);
    });
    const std::string xml = qvtest::runAndRead("unzip -p " + qvtest::quoted(convert(pdf, "docx")) + " word/document.xml");
    std::smatch grid;
    ASSERT_TRUE(std::regex_search(xml, grid, std::regex("<w:tblGrid>(.*?)</w:tblGrid>"))) << xml;
    const std::string columns = grid[1];
    const auto countOf = [](const std::string& text, const std::string& what) {
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(countOf(columns, "<w:gridCol "), 2u) << columns;
    EXPECT_EQ(countOf(xml, "w:fill=\"F2F2F2\""), 2u) << xml;
    EXPECT_EQ(xml.find("<v:shape"), std::string::npos) << xml;
    EXPECT_EQ(xml.find("<w:drawing"), std::string::npos) << xml;
}

namespace {

// The pixels of page 1 of a PDF drawn at 72 dpi (one pixel a point).
struct PagePixels {
    cairo_surface_t* surface = nullptr;
    explicit PagePixels(const std::string& png) : surface(cairo_image_surface_create_from_png(png.c_str())) {}
    ~PagePixels() { cairo_surface_destroy(surface); }
    bool ok() const { return cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS; }
    // Red, green and blue at (x, y) points; white outside the page.
    std::array<int, 3> at(int x, int y) const
    {
        if (x < 0 || y < 0 || x >= cairo_image_surface_get_width(surface) ||
            y >= cairo_image_surface_get_height(surface))
            return {255, 255, 255};
        const unsigned char* row =
            cairo_image_surface_get_data(surface) + static_cast<size_t>(y) * cairo_image_surface_get_stride(surface);
        const uint32_t p = reinterpret_cast<const uint32_t*>(row)[x];
        return {static_cast<int>((p >> 16) & 0xFF), static_cast<int>((p >> 8) & 0xFF), static_cast<int>(p & 0xFF)};
    }
    // The darkest of the pixels around (x, y) within `reach` points.
    int darkest(int x, int y, int reach) const
    {
        int least = 3 * 255;
        for (int dy = -reach; dy <= reach; ++dy)
            for (int dx = -reach; dx <= reach; ++dx) {
                const std::array<int, 3> c = at(x + dx, y + dy);
                least = std::min(least, c[0] + c[1] + c[2]);
            }
        return least;
    }
};

} // namespace

// A radial shading, a square under a round clip and a page border come back
// from the Word documents that LibreOffice prints (one LibreOffice start for
// the three) with the colours of the source at the places that tell them
// apart: the shading's yellow centre and blue rim, the disc without the
// square's corners, the border line.
TEST_F(PageGraphicsCliTest, ShadingRoundClipAndPageBorderComeBackFromLibreOffice)
{
    if (qvtest::runCommand("command -v soffice > /dev/null") != 0)
        GTEST_SKIP() << "LibreOffice is needed (scripts/install-deps.sh)";
    const std::string radial = drawPdf("radial", [](cairo_t* cr) {
        showText(cr, 20, 20, "A radial shading");
        cairo_pattern_t* p = cairo_pattern_create_radial(200, 150, 10, 200, 150, 100);
        cairo_pattern_add_color_stop_rgb(p, 0, 1, 1, 0);
        cairo_pattern_add_color_stop_rgb(p, 1, 0, 0, 1);
        cairo_new_path(cr);
        cairo_arc(cr, 200, 150, 100, 0, 2 * M_PI);
        cairo_set_source(cr, p);
        cairo_fill(cr);
        cairo_pattern_destroy(p);
    });
    const std::string round = drawPdf("round", [](cairo_t* cr) {
        showText(cr, 20, 20, "A round clip");
        cairo_new_path(cr);
        cairo_arc(cr, 200, 150, 50, 0, 2 * M_PI);
        cairo_clip(cr);
        cairo_set_source_rgb(cr, 1, 0, 0);
        cairo_rectangle(cr, 120, 70, 160, 160);
        cairo_fill(cr);
    });
    const std::string bordered = drawPdf("bordered", [](cairo_t* cr) { drawBorderedPage(cr); }, 595, 842);
    std::string documents;
    for (const std::string& pdf : {radial, round, bordered})
        documents += " " + qvtest::quoted(convert(pdf, "docx"));
    const std::string media = qvtest::runAndRead("unzip -l " + qvtest::quoted(scratch.file("radial.docx")));
    EXPECT_TRUE(std::regex_search(media, std::regex("media/IMG_sh[0-9]+_Shading_"))) << media;

    const std::string printed = scratch.file("printed");
    ASSERT_EQ(qvtest::convertBackWithLibreOffice(scratch.path(), documents, "printed"), 0);
    const auto render = [&](const std::string& pdf, const std::string& stem) { return renderPage(pdf, stem); };
    struct Probe {
        const char* name;
        int x, y;
        std::array<int, 3> colour;
    };
    const std::vector<std::pair<std::string, std::vector<Probe>>> pages = {
        {"radial",
         {{"yellow centre", 200, 150, {255, 255, 0}}, {"blue rim", 292, 150, {0, 0, 255}},
          {"white outside", 340, 260, {255, 255, 255}}}},
        {"round",
         {{"red disc", 200, 150, {255, 0, 0}}, {"disc's edge", 200, 108, {255, 0, 0}},
          {"cut corner", 128, 78, {255, 255, 255}}, {"cut corner", 272, 222, {255, 255, 255}}}},
    };
    for (const auto& [stem, probes] : pages) {
        PagePixels source(render(scratch.file(stem + ".pdf"), stem + "-source"));
        PagePixels back(render(printed + "/" + stem + ".pdf", stem + "-back"));
        ASSERT_TRUE(source.ok() && back.ok()) << stem;
        for (const Probe& probe : probes) {
            for (const PagePixels* pixels : {&source, &back}) {
                const std::array<int, 3> got = pixels->at(probe.x, probe.y);
                for (int c = 0; c < 3; ++c)
                    EXPECT_NEAR(got[c], probe.colour[c], 70)
                        << stem << " " << probe.name << (pixels == &source ? " in the source" : " printed back");
            }
        }
    }
    // The border 24 points inside each edge; the page inside it stays white.
    PagePixels source(render(bordered, "bordered-source"));
    PagePixels back(render(printed + "/bordered.pdf", "bordered-back"));
    ASSERT_TRUE(source.ok() && back.ok());
    for (const PagePixels* pixels : {&source, &back}) {
        const char* which = pixels == &source ? "in the source" : "printed back";
        EXPECT_LT(pixels->darkest(300, 24, 2), 300) << "top " << which;
        EXPECT_LT(pixels->darkest(24, 400, 2), 300) << "left " << which;
        EXPECT_LT(pixels->darkest(300, 818, 2), 300) << "bottom " << which;
        EXPECT_LT(pixels->darkest(571, 400, 2), 300) << "right " << which;
        EXPECT_GT(pixels->darkest(300, 40, 2), 700) << "inside " << which;
    }
}

// A page of tiling patterns drawn with paths (blue hatching, green dots of
// an uncoloured pattern) and a three-colour axial shading extended before
// its start only (tests/fixtures/pdf/make-pattern-fixtures.sh) comes back
// from the Word document and the slides that LibreOffice prints (one start
// for both) with the colours of the source where the source has them: the
// hatching's lines and gaps, the dots and the space between them, the
// shading's three colours, its extended start and its end not extended.
TEST_F(PageGraphicsCliTest, PatternsAndAxialShadingComeBackFromLibreOffice)
{
    if (qvtest::runCommand("command -v soffice > /dev/null") != 0)
        GTEST_SKIP() << "LibreOffice is needed (scripts/install-deps.sh)";
    const std::string fixture = PAPERLANE_FIXTURES_DIR "/pdf/gs-patterns.pdf";
    std::string documents;
    for (const auto& [stem, format] : {std::pair<std::string, std::string>{"word", "docx"}, {"slides", "pptx"}}) {
        std::filesystem::copy_file(fixture, scratch.file(stem + ".pdf"));
        documents += " " + qvtest::quoted(convert(scratch.file(stem + ".pdf"), format));
    }
    const std::string printed = scratch.file("printed");
    ASSERT_EQ(qvtest::convertBackWithLibreOffice(scratch.path(), documents, "printed"), 0);
    const auto render = [&](const std::string& pdf, const std::string& stem) { return renderPage(pdf, stem, 144); };
    struct Probe {
        const char* name;
        double x, y;  // PDF points on the 300 x 200 page
        std::array<int, 3> colour;
    };
    const std::array<int, 3> white{255, 255, 255}, blue{0, 0, 255}, green{0, 153, 0};
    const Probe probes[] = {
        {"hatching line", 25.5, 140, blue},   {"hatching gap", 29.5, 140, white},
        {"hatching line", 121.5, 170, blue},  {"hatching gap", 125.5, 110, white},
        {"dot", 45, 45, green},               {"between dots", 50, 50, white},
        {"dot", 105, 65, green},              {"extended start", 163, 100, {255, 0, 0}},
        {"red to green", 195, 60, {128, 128, 0}}, {"middle stop", 220, 100, {0, 255, 0}},
        {"end", 266, 140, {0, 0, 255}},       {"past the end", 277, 100, white},
    };
    PagePixels source(render(fixture, "source"));
    ASSERT_TRUE(source.ok());
    for (const std::string stem : {"word", "slides"}) {
        PagePixels back(render(printed + "/" + stem + ".pdf", stem + "-back"));
        ASSERT_TRUE(back.ok()) << stem;
        for (const Probe& probe : probes) {
            for (const PagePixels* pixels : {&source, &back}) {
                // The same place of the page, whatever size it came back in.
                const int x = static_cast<int>(probe.x / 300 * cairo_image_surface_get_width(pixels->surface));
                const int y =
                    static_cast<int>((200 - probe.y) / 200 * cairo_image_surface_get_height(pixels->surface));
                const std::array<int, 3> got = pixels->at(x, y);
                for (int c = 0; c < 3; ++c)
                    EXPECT_NEAR(got[c], probe.colour[c], 70)
                        << stem << " " << probe.name << " at " << probe.x << "," << probe.y
                        << (pixels == &source ? " in the source" : " printed back");
            }
        }
    }
}

namespace {

// The most opaque pixel of a PNG file, 0..255; -1 when it does not load.
int mostOpaque(const std::string& png)
{
    cairo_surface_t* surface = cairo_image_surface_create_from_png(png.c_str());
    int most = -1;
    if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
        most = cairo_image_surface_get_format(surface) == CAIRO_FORMAT_ARGB32 ? 0 : 255;
        const int width = cairo_image_surface_get_width(surface), height = cairo_image_surface_get_height(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        const unsigned char* data = cairo_image_surface_get_data(surface);
        for (int y = 0; y < height && most < 255; ++y)
            for (int x = 0; x < width; ++x)
                most = std::max(most, static_cast<int>(reinterpret_cast<const uint32_t*>(data + y * stride)[x] >> 24));
    }
    cairo_surface_destroy(surface);
    return most;
}

} // namespace

// A slide block's soft drop shadow (black, or a shading from dark grey to
// black, painted through a mask that fades from 60 % to nothing) comes out
// in Word, PowerPoint and on the web page as a picture of what the page
// shows, nowhere more opaque than the mask lets it be, never as a black box
// framing the block.
TEST_F(PageGraphicsCliTest, PaintUnderASoftMaskIsAsFaintAsTheMaskMakesIt)
{
    const int limit = static_cast<int>(qvtest::SoftShadowSlide::kShadowAlpha * 255) + 4;
    const std::regex media("(word|ppt)/media/IMG_[A-Za-z0-9_]+\\.PNG");
    const std::regex picture("IMG_[A-Za-z0-9_]+\\.PNG");
    for (const bool shaded : {false, true}) {
        const std::string name = shaded ? "shaded" : "shadow";
        const std::string pdf = scratch.file(name + ".pdf");
        ASSERT_TRUE(qvtest::makeSoftShadowSlide(pdf, shaded));
        // The pictures a package holds (the shadow's alone): each unpacked,
        // its most opaque pixel checked.
        auto checkPictures = [&](const std::string& package, const std::string& format) {
            const std::string names = qvtest::runAndRead("unzip -Z1 " + qvtest::quoted(package));
            int pictures = 0;
            for (auto it = std::sregex_iterator(names.begin(), names.end(), media); it != std::sregex_iterator();
                 ++it) {
                const std::string inside = it->str();
                const std::string file = scratch.file(name + "-" + format + "-" + std::to_string(pictures) + ".png");
                ASSERT_EQ(qvtest::runCommand("unzip -p " + qvtest::quoted(package) + " " + inside + " > " +
                                             qvtest::quoted(file)),
                          0);
                EXPECT_LE(mostOpaque(file), limit) << name << " " << format << " " << inside;
                ++pictures;
            }
            EXPECT_EQ(pictures, 1) << name << " " << format << ": " << names;
        };

        const std::string docx = convert(pdf, "docx");
        const std::string document = qvtest::runAndRead("unzip -p " + qvtest::quoted(docx) + " word/document.xml");
        EXPECT_FALSE(std::regex_search(
            document, std::regex("fillcolor=\"#000000\"[^>]*><v:path[^>]*/><v:fill type=\"solid\"/>")))
            << name << ": an opaque black shape";
        checkPictures(docx, "docx");

        const std::string pptx = convert(pdf, "pptx");
        const std::string slide = qvtest::runAndRead("unzip -p " + qvtest::quoted(pptx) + " ppt/slides/slide1.xml");
        for (size_t at = slide.find("<p:spPr>"); at != std::string::npos; at = slide.find("<p:spPr>", at + 1)) {
            const std::string shape = slide.substr(at, slide.find("</p:spPr>", at) - at);
            EXPECT_EQ(shape.find("<a:solidFill><a:srgbClr val=\"000000\"/>"), std::string::npos)
                << name << ": an opaque black shape";
        }
        checkPictures(pptx, "pptx");

        const std::string site = convert(pdf, "html");
        const std::string page = qvtest::readFile(site + "/index.html");
        EXPECT_EQ(page.find("fill=\"#000000\" stroke=\"none\">"), std::string::npos)
            << name << ": an opaque black shape";
        int pictures = 0;
        for (const auto& entry : std::filesystem::directory_iterator(site + "/images"))
            if (std::regex_match(entry.path().filename().string(), picture)) {
                EXPECT_LE(mostOpaque(entry.path().string()), limit) << entry.path();
                EXPECT_NE(page.find(entry.path().filename().string()), std::string::npos)
                    << "the page shows no picture";
                ++pictures;
            }
        EXPECT_EQ(pictures, 1) << name;
    }
}

namespace {

// The words pdftotext reads on a page with their boxes (points, y down).
struct PlacedWord {
    std::string text;
    double top, bottom;
};

std::vector<PlacedWord> placedWords(const std::string& pdf, int page)
{
    const std::string number = std::to_string(page);
    const std::string out =
        qvtest::runAndRead("pdftotext -bbox -f " + number + " -l " + number + " " + qvtest::quoted(pdf) + " -");
    const std::regex word("yMin=\"([0-9.]+)\" xMax=\"[0-9.]+\" yMax=\"([0-9.]+)\">([^<]*)</word>");
    std::vector<PlacedWord> words;
    for (auto it = std::sregex_iterator(out.begin(), out.end(), word); it != std::sregex_iterator(); ++it)
        words.push_back({(*it)[3].str(), std::stod((*it)[1].str()), std::stod((*it)[2].str())});
    return words;
}

// The row of a page picture with the most changes between ink and paper
// along it (x and y in share of the page): its changes and its share of ink.
std::pair<int, double> mostBrokenRow(const PagePixels& pixels, double x0, double x1, double y0, double y1)
{
    const int width = cairo_image_surface_get_width(pixels.surface);
    const int height = cairo_image_surface_get_height(pixels.surface);
    std::pair<int, double> best{0, 0.0};
    for (int y = static_cast<int>(y0 * height); y < static_cast<int>(y1 * height); ++y) {
        int changes = 0, ink = 0, n = 0;
        bool previous = false;
        for (int x = static_cast<int>(x0 * width); x < static_cast<int>(x1 * width); ++x, ++n) {
            const std::array<int, 3> c = pixels.at(x, y);
            const bool dark = c[0] + c[1] + c[2] < 3 * 128;
            ink += dark ? 1 : 0;
            changes += n > 0 && dark != previous ? 1 : 0;
            previous = dark;
        }
        if (changes > best.first)
            best = {changes, n > 0 ? static_cast<double>(ink) / n : 0.0};
    }
    return best;
}

} // namespace

// A beamer slide of three blocks with shadows, and one of rules 5.7 points
// thick dashed 2.8 on, 2.8 off (tests/fixtures/pdf/make-beamer-fixture.sh).
// In Word each block's text is a paragraph of its own, its line as high as
// its letters (the title of the block below never joins it), and in the page
// LibreOffice prints from the document the words stand where the slide has
// them, inside the block under its title bar, clear of the shadings between
// them. The rules keep their dashes' lengths: drawn as their dashes in Word,
// a custom dash in PowerPoint, ink broken along each rule in both prints as
// in the slide. A Madrid deck's blocks print with their bodies as far under
// their title bars as on the slide, the last block of a slide too (its body
// stood two points high, half under the bar), and both blocks of a
// two-column slide keep their title bars (LibreOffice measured the left
// one's place from below the space before the columns and hid it under the
// block's body).
TEST_F(PageGraphicsCliTest, BeamerBlocksAndThickDashesComeBackAsPrinted)
{
    const std::string fixture = PAPERLANE_FIXTURES_DIR "/pdf/beamer-blocks.pdf";
    const std::string madrid = PAPERLANE_FIXTURES_DIR "/pdf/beamer-madrid.pdf";
    std::filesystem::copy_file(fixture, scratch.file("word.pdf"));
    std::filesystem::copy_file(fixture, scratch.file("slides.pdf"));
    std::filesystem::copy_file(madrid, scratch.file("madrid.pdf"));
    const std::string docx = convert(scratch.file("word.pdf"), "docx");
    const std::string pptx = convert(scratch.file("slides.pdf"), "pptx");
    convert(scratch.file("madrid.pdf"), "docx");

    const std::string document = qvtest::runAndRead("unzip -p " + qvtest::quoted(docx) + " word/document.xml");
    const std::regex paragraph("<w:p>.*?</w:p>|<w:p [^>]*>.*?</w:p>");
    const std::regex line("w:line=\"([0-9]+)\"");
    int bodies = 0;
    for (auto it = std::sregex_iterator(document.begin(), document.end(), paragraph); it != std::sregex_iterator();
         ++it) {
        const std::string xml = it->str();
        std::string text;
        const std::regex run("<w:t(?: [^>]*)?>([^<]*)</w:t>");
        for (auto t = std::sregex_iterator(xml.begin(), xml.end(), run); t != std::sregex_iterator(); ++t)
            text += (*t)[1].str();
        for (const char* body : {"Crane", "The steel", "Formwork"}) {
            if (text.find(body) == std::string::npos)
                continue;
            ++bodies;
            EXPECT_EQ(text.find("Delay"), std::string::npos) << text;
            EXPECT_EQ(text.find("Example"), std::string::npos) << text;
            std::smatch spacing;
            ASSERT_TRUE(std::regex_search(xml, spacing, line)) << text;
            // 11-point letters: a line of about 11 points (220 twips).
            EXPECT_LE(std::stoi(spacing[1].str()), 260) << text;
        }
    }
    EXPECT_EQ(bodies, 3);
    // The first dash and gap of each rule, in twentieths of a point.
    const std::regex dashes("path=\"m([0-9]+),([0-9]+)l([0-9]+),\\2m([0-9]+),\\2l");
    int rules = 0;
    for (auto it = std::sregex_iterator(document.begin(), document.end(), dashes); it != std::sregex_iterator();
         ++it) {
        const double start = std::stod((*it)[1].str()), end = std::stod((*it)[3].str());
        const double next = std::stod((*it)[4].str());
        EXPECT_NEAR((end - start) / 20.0, 2.83, 0.15);
        EXPECT_NEAR((next - end) / 20.0, 2.83, 0.15);
        ++rules;
    }
    EXPECT_EQ(rules, 4);
    const std::string slide = qvtest::runAndRead("unzip -p " + qvtest::quoted(pptx) + " ppt/slides/slide2.xml");
    const std::regex custom("<a:custDash><a:ds d=\"([0-9]+)\" sp=\"([0-9]+)\"/></a:custDash>");
    int customDashes = 0;
    for (auto it = std::sregex_iterator(slide.begin(), slide.end(), custom); it != std::sregex_iterator(); ++it) {
        // Thousandths of a percent of the line width: half of it.
        EXPECT_NEAR(std::stoi((*it)[1].str()), 50000, 1500);
        EXPECT_NEAR(std::stoi((*it)[2].str()), 50000, 1500);
        ++customDashes;
    }
    EXPECT_EQ(customDashes, 4);

    if (qvtest::runCommand("command -v soffice > /dev/null") != 0)
        GTEST_SKIP() << "LibreOffice is needed (scripts/install-deps.sh)";
    ASSERT_EQ(qvtest::convertBackWithLibreOffice(scratch.path(), "word.docx slides.pptx madrid.docx", "printed"), 0);
    const std::string printedWord = scratch.file("printed/word.pdf");
    const std::vector<PlacedWord> source = placedWords(fixture, 1);
    const std::vector<PlacedWord> printed = placedWords(printedWord, 1);
    for (const char* name : {"Warning", "Crane", "Delay", "steel", "Example", "Formwork"}) {
        auto find = [name](const std::vector<PlacedWord>& words) {
            return std::find_if(words.begin(), words.end(), [name](const PlacedWord& w) { return w.text == name; });
        };
        const auto was = find(source), is = find(printed);
        ASSERT_NE(was, source.end()) << name;
        ASSERT_NE(is, printed.end()) << name << " printed";
        EXPECT_NEAR(is->bottom, was->bottom, 3.0) << name;
    }
    // Right of the first block's text, the shading between its title bar and
    // its body lies above the text, as on the slide (it was printed 4 points
    // low, over the tops of the letters).
    PagePixels slidePixels(renderPage(fixture, "slide", 144));
    PagePixels wordPixels(renderPage(printedWord, "word", 144));
    ASSERT_TRUE(slidePixels.ok() && wordPixels.ok());
    for (const PagePixels* pixels : {&slidePixels, &wordPixels}) {
        const double scale = cairo_image_surface_get_width(pixels->surface) / 362.83;
        const std::array<int, 3> body = pixels->at(static_cast<int>(320 * scale), static_cast<int>(90.5 * scale));
        EXPECT_GT(body[0] + body[1] + body[2], 3 * 200) << (pixels == &slidePixels ? "slide" : "printed");
    }
    // The dashed rules: ink broken some fifty times along the rule, half of
    // it ink, in the slide and in both prints.
    for (const std::string& pdf : {fixture, printedWord, scratch.file("printed/slides.pdf")}) {
        PagePixels rules(renderPage(pdf, std::filesystem::path(pdf).stem().string() + "-rules", 144, 2));
        ASSERT_TRUE(rules.ok()) << pdf;
        const auto [changes, ink] = mostBrokenRow(rules, 0.15, 0.8, 0.3, 0.6);
        EXPECT_GE(changes, 60) << pdf;
        EXPECT_NEAR(ink, 0.5, 0.15) << pdf;
    }

    // Madrid: how far each body's line stands below its title, as the slide
    // has it (title and body are set alike, so the faces' boxes cancel out).
    const std::string printedMadrid = scratch.file("printed/madrid.pdf");
    const struct {
        int slide;
        const char* title;
        const char* body;
    } blocks[] = {{1, "Warning", "Crane"}, {1, "Delay", "steel"},  {1, "Example", "Formwork"},
                  {2, "Left", "Scaffolding"}, {2, "Right", "west"}};
    for (const auto& block : blocks) {
        double below[2] = {0.0, 0.0};
        for (int k = 0; k < 2; ++k) {
            const std::vector<PlacedWord> words = placedWords(k == 0 ? madrid : printedMadrid, block.slide);
            auto bottom = [&words](const char* name) {
                const auto it = std::find_if(words.begin(), words.end(), [name](const PlacedWord& w) { return w.text == name; });
                return it == words.end() ? -100.0 : it->bottom;
            };
            below[k] = bottom(block.body) - bottom(block.title);
        }
        EXPECT_NEAR(below[1], below[0], 0.75) << block.body;
    }
    // The title bars of the two-column slide, right of their titles, in the
    // slide's and the print's colours alike (green left, blue right).
    PagePixels slideColumns(renderPage(madrid, "madrid-slide", 72, 2));
    PagePixels printedColumns(renderPage(printedMadrid, "madrid-printed", 72, 2));
    ASSERT_TRUE(slideColumns.ok() && printedColumns.ok());
    for (const int x : {120, 300}) {
        const std::array<int, 3> was = slideColumns.at(x, 115), is = printedColumns.at(x, 115);
        EXPECT_LT(was[0] + was[1] + was[2], 3 * 128) << x;
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(is[c], was[c], 40) << x << " channel " << c;
    }
}

// Rules dashed finer than Word's drawing grid, a twentieth of a point
// (tests/fixtures/pdf/make-fine-dash-fixture.sh: 0.01 on, 0.01 off; the
// one-length pattern 0.01; dots 0.02 long a point apart), are each one
// stroke with a dash style, never cut into pieces of no length: each 30-point
// rule was 1,500 pieces, the page's document.xml 250 KB. Rules dashed 0.5
// on, 0.5 off, which no preset keeps, are still drawn as their 30 dashes.
TEST_F(PageGraphicsCliTest, DashesFinerThanWordsGridAreADashStyle)
{
    const std::string pdf = scratch.file("fine.pdf");
    std::filesystem::copy_file(PAPERLANE_FIXTURES_DIR "/pdf/gs-fine-dashes.pdf", pdf);
    const std::string document =
        qvtest::runAndRead("unzip -p " + qvtest::quoted(convert(pdf, "docx")) + " word/document.xml");
    // Each shape's path and dash style, read without a regular expression:
    // a path cut into pieces is tens of kilobytes long.
    auto attribute = [&document](const std::string& name, size_t& from) {
        const std::string key = name + "=\"";
        const size_t start = document.find(key, from);
        if (start == std::string::npos)
            return std::string();
        const size_t end = document.find('"', start + key.size());
        from = end;
        return document.substr(start + key.size(), end - start - key.size());
    };
    int fine = 0, drawn = 0, empty = 0;
    for (size_t at = 0;;) {
        const std::string path = attribute("path", at);
        const std::string dash = attribute("dashstyle", at);
        if (path.empty() || dash.empty())
            break;
        int pieces = 0;
        for (size_t m = path.find('m'); m != std::string::npos; m = path.find('m', m + 1)) {
            ++pieces;
            int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
            ASSERT_EQ(std::sscanf(path.c_str() + m, "m%d,%dl%d,%d", &x0, &y0, &x1, &y1), 4) << path.substr(m, 40);
            empty += x0 == x1 && y0 == y1 ? 1 : 0;
        }
        if (dash != "solid") {
            EXPECT_EQ(pieces, 1) << path.substr(0, 80);
            ++fine;
        } else if (pieces > 1) {
            EXPECT_EQ(pieces, 30) << path.substr(0, 80);
            ++drawn;
        }
    }
    EXPECT_EQ(empty, 0) << "pieces of no length";
    EXPECT_EQ(fine, 10);
    EXPECT_EQ(drawn, 2);
    EXPECT_LT(document.size(), 40000u);
}
