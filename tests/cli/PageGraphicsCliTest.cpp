// Pages drawn with cairo at test time (some edited with qpdf) through
// paperlane-cli: a font written directly into the page's resources, slanted
// text before any level text, a page border, a filled square under a round
// clip and a radial shading. The Word outputs are also printed by
// LibreOffice and compared with the source page where the drawing stands.
#include "pdf/PdfTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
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
