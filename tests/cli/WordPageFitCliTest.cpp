// A page of the PDF stays one page of the Word document when LibreOffice
// lays it out: pages drawn with cairo go through paperlane-cli to .docx, one
// LibreOffice call turns them back into PDF, and their pages and lines are
// counted.
#include "convert/CairoPdf.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

const char* const kWideLine = "An indented line runs across the page below the two columns, nearly as wide as it.";

// A page filled to its foot with blocks of two columns of text: running text
// on the left, a narrow block of ragged lines on the right (Word takes it
// for a paragraph with a wide right indent, the last one of its columns),
// then one indented line across the page. The empty paragraph that ends the
// columns took that indent along, and LibreOffice, which drops such a
// paragraph, handed it to the indented line: the line broke in two, and the
// page's last lines went to a second page.
bool drawColumnsThenIndentedLines(const std::string& path)
{
    cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), 595.0, 842.0);
    cairo_t* cr = cairo_create(surface);
    cairo_select_font_face(cr, "Liberation Serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 11.0);
    auto show = [cr](double x, double y, const char* text) {
        cairo_move_to(cr, x, y);
        cairo_show_text(cr, text);
    };
    const char* left[] = {"The left column holds a few lines", "of running text set flush left and",
                          "set closer than the right one,", "ending here."};
    const char* right[] = {"A narrow block of", "text stands in the", "right column."};
    double y = 80.0;
    for (int block = 0; block < 6; ++block) {
        for (int i = 0; i < 4; ++i)
            show(72.0, y + 13.0 * i, left[i]);
        for (int i = 0; i < 3; ++i)
            show(320.0, y + 4.0 + 15.0 * i, right[i]);
        y += 4 * 13.0 + 16.0;
        show(110.0, y, kWideLine);
        y += 53.0;
    }
    return qvtest::finishCairoPdf(surface, cr);
}

// A page of fine print in blocks: 3-point lines 3.6 points apart, which a
// reader sets no closer than the least line height Word text gets, so the
// blocks come out taller than in the PDF; the spaces between them give that
// back, or the last blocks went to a second page.
bool drawFinePrint(const std::string& path)
{
    cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), 595.0, 842.0);
    cairo_t* cr = cairo_create(surface);
    cairo_select_font_face(cr, "Liberation Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 3.0);
    double y = 80.0;
    for (int block = 0; block < 20; ++block) {
        for (int i = 0; i < 5; ++i, y += 3.6) {
            cairo_move_to(cr, 72.0, y);
            cairo_show_text(cr, i < 4 ? "Fine print set small and close, as the terms of a ticket or the legend of a map "
                                        "are set, runs across the whole width of the column from the left to the right "
                                        "edge here."
                                      : "and ends short on its last line.");
        }
        y += 14.0;
    }
    return qvtest::finishCairoPdf(surface, cr);
}

class WordPageFitCliTest : public testing::Test {
public:
    static void SetUpTestSuite()
    {
        if (qvtest::runCommand("command -v soffice > /dev/null && command -v pdfinfo > /dev/null") != 0) {
            skipReason = new std::string("LibreOffice or pdfinfo is not installed");
            return;
        }
        scratch = new qvtest::ScratchFolder("paperlane-page-fit");
        ASSERT_TRUE(drawColumnsThenIndentedLines(scratch->file("columns.pdf")));
        ASSERT_TRUE(drawFinePrint(scratch->file("fine-print.pdf")));
        for (const char* name : {"columns", "fine-print"}) {
            std::string messages;
            ASSERT_FALSE(qvtest::convertWithCli(scratch->file(std::string(name) + ".pdf"), "docx", scratch->file("out"),
                                                &messages)
                             .empty())
                << name << ": " << messages;
        }
        ASSERT_EQ(qvtest::convertBackWithLibreOffice(scratch->path(), "out/*.docx"), 0);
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

    static std::string roundTrip(const char* name) { return scratch->file(std::string("back/") + name + ".pdf"); }
    static int pageCount(const char* name) { return qvtest::pdfPageCount(roundTrip(name)); }

    static inline qvtest::ScratchFolder* scratch = nullptr;
    static inline std::string* skipReason = nullptr;
};

TEST_F(WordPageFitCliTest, ColumnsEndWithoutNarrowingTheLineAfterThem)
{
    EXPECT_EQ(pageCount("columns"), 1) << "the page's last lines went to a page of their own";
    // Each indented line is one line of the round trip, as in the PDF.
    const std::string text = qvtest::runAndRead("pdftotext -layout " + qvtest::quoted(roundTrip("columns")) + " -");
    std::istringstream lines(text);
    std::string line;
    int whole = 0;
    while (std::getline(lines, line))
        if (line.find("An indented line") != std::string::npos)
            whole += line.find("nearly as wide as it.") != std::string::npos ? 1 : 0;
    EXPECT_EQ(whole, 6) << text;
}

TEST_F(WordPageFitCliTest, SpacesGiveBackWhatLinesTakeBeyondThePage)
{
    EXPECT_EQ(pageCount("fine-print"), 1) << "the last blocks went to a page of their own";
}

} // namespace
