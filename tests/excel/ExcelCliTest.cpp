// Excel and CSV outputs of PDFs drawn at test time, as a user gets them from
// paperlane-cli and opens them: openpyxl reads the workbooks (with no
// warning), Python's csv module the CSV files, and both show a cell the
// same text.
#include "support/TestSupport.h"

#include <cairo-pdf.h>
#include <cairo.h>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Draws words one by one (no blank glyphs, as TeX and many producers
// do), each after the previous one's end and `gap` points of space.
struct Words {
    cairo_t* cr;
    double x;
    double y;

    void font(const char* family, double size)
    {
        cairo_select_font_face(cr, family, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_font_size(cr, size);
    }
    void show(const std::string& word, double gap = 3.5)
    {
        cairo_move_to(cr, x, y);
        cairo_show_text(cr, word.c_str());
        cairo_text_extents_t extents;
        cairo_text_extents(cr, word.c_str(), &extents);
        x += extents.x_advance + gap;
    }
};

class ExcelCliTest : public ::testing::Test {
protected:
    // paperlane-cli with the arguments, in the scratch folder; its status.
    int cli(const std::string& arguments)
    {
        int status = -1;
        qvtest::runAndRead("cd " + qvtest::quoted(scratch.path()) + " && " +
                               qvtest::quoted(std::string(PAPERLANE_BIN_DIR) + "/paperlane-cli") + " " + arguments +
                               " > /dev/null 2>&1",
                           &status);
        return status;
    }
    // What excel_check.py finds in the workbook (and the CSV folder).
    std::string check(const std::string& xlsx, const std::string& csvFolder = "")
    {
        std::string command = "/usr/bin/python3 ";
        command += qvtest::quoted(std::string(PAPERLANE_SOURCE_DIR) + "/tests/excel/excel_check.py");
        command += ' ';
        command += qvtest::quoted(scratch.file(xlsx));
        if (!csvFolder.empty()) {
            command += ' ';
            command += qvtest::quoted(scratch.file(csvFolder));
        }
        return qvtest::runAndRead(command + " 2>&1");
    }
    // The UTF-8 text of a CSV file of the output.
    std::string csvText(const std::string& file)
    {
        return qvtest::runAndRead("iconv -f UTF-16 -t UTF-8 " + qvtest::quoted(scratch.file(file)));
    }

    qvtest::ScratchFolder scratch{"paperlane-excel-cli"};
};

// Two pages of a line of text each in two fonts, and a small table.
bool makeTwoFontPages(const std::string& path)
{
    cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), 595.0, 842.0);
    cairo_t* cr = cairo_create(surface);
    for (int page = 1; page <= 2; ++page) {
        Words line{cr, 72.0, 100.0};
        line.font("DejaVu Sans", 11.0);
        line.show("The");
        line.show("function");
        line.font("DejaVu Sans Mono", 11.0);
        line.show(page == 1 ? "tapply()" : "cbind()");
        line.font("DejaVu Sans", 11.0);
        line.show("and");
        line.show("ragged");
        line.show("arrays.");
        const char* const labels[3] = {"Station", "Harbour", "Ridge"};
        for (int row = 0; row < 3; ++row) {
            Words cells{cr, 72.0, 140.0 + 16.0 * row};
            cells.font("DejaVu Sans", 11.0);
            cells.show(labels[row], 60.0);
            cells.show(std::to_string(page * 100 + row));
        }
        cairo_show_page(cr);
    }
    return qvtest::finishCairoPdf(surface, cr);
}

// A workbook opens in openpyxl without a warning (the default cell style is
// there), only its first sheet is selected, and every text cell of the CSV
// files reads as the workbook shows it, blanks between fonts included.
TEST_F(ExcelCliTest, WorkbookAndCSVShowTheSameCells)
{
    ASSERT_TRUE(makeTwoFontPages(scratch.file("fonts.pdf")));
    ASSERT_EQ(cli("-f xlsx fonts.pdf"), 0);
    ASSERT_EQ(cli("-f csv fonts.pdf"), 0);
    const std::string found = check("fonts.xlsx", "fonts.csv");
    EXPECT_EQ(found.find("warning:"), std::string::npos) << found;
    EXPECT_EQ(found.find("differs:"), std::string::npos) << found;
    EXPECT_NE(found.find("selected: Sheet 1\n"), std::string::npos) << found;
    EXPECT_EQ(found.find("selected: Sheet 2"), std::string::npos) << found;
    EXPECT_FALSE(std::regex_search(found, std::regex("text cells: [0-5]\n"))) << found;
    EXPECT_NE(csvText("fonts.csv/Sheet 2.csv").find("cbind() and ragged arrays."), std::string::npos)
        << csvText("fonts.csv/Sheet 2.csv");
}

// --set isMergeToOneSheet=1 stacks the pages by row, as the option's
// default says; side by side only when the direction is set too.
TEST_F(ExcelCliTest, MergingPagesStacksThemByRowUnlessToldOtherwise)
{
    ASSERT_TRUE(makeTwoFontPages(scratch.file("pages.pdf")));
    ASSERT_EQ(cli("-f csv -o rows --set isMergeToOneSheet=1 pages.pdf"), 0);
    const std::string rows = csvText("rows/pages.csv/Sheet 1.csv");
    EXPECT_TRUE(std::regex_search(rows, std::regex("Station\t+100\r\n(.*\r\n)*.*Station\t+200\r\n"))) << rows;

    ASSERT_EQ(cli("-f csv -o columns --set isMergeToOneSheet=1 --set isMergeByRow=0 pages.pdf"), 0);
    const std::string columns = csvText("columns/pages.csv/Sheet 1.csv");
    EXPECT_TRUE(std::regex_search(columns, std::regex("Station\t+100\t+Station\t+200\r\n"))) << columns;
}

// A scanned table, turned by `skew` degrees as a page laid crookedly on the
// glass: the page drawn into a bitmap at 300 dpi, and that bitmap the PDF's
// only content.
bool makeScannedTablePdf(const std::string& path, double skew)
{
    const double width = 360.0, height = 200.0, scale = 300.0 / 72.0;
    cairo_surface_t* bitmap = cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(width * scale),
                                                         static_cast<int>(height * scale));
    cairo_t* paint = cairo_create(bitmap);
    cairo_set_source_rgb(paint, 1, 1, 1);
    cairo_paint(paint);
    cairo_scale(paint, scale, scale);
    cairo_rotate(paint, skew * M_PI / 180.0);
    cairo_set_source_rgb(paint, 0, 0, 0);
    const char* const rows[4][3] = {
        {"Item", "Share", "Amount"}, {"Meadow", "89%", "27,569"}, {"Forest", "7%", "2,120"}, {"Water", "4%", "1,348"}};
    Words text{paint, 0, 0};
    text.font("DejaVu Sans", 12.0);
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 3; ++c) {
            text.x = 40.0 + 110.0 * c;
            text.y = 50.0 + 16.0 * r;
            text.show(rows[r][c]);
        }
    }
    cairo_destroy(paint);
    cairo_surface_flush(bitmap);
    cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), width, height);
    cairo_t* cr = cairo_create(surface);
    cairo_scale(cr, 1.0 / scale, 1.0 / scale);
    cairo_set_source_surface(cr, bitmap, 0, 0);
    cairo_paint(cr);
    cairo_surface_destroy(bitmap);
    return qvtest::finishCairoPdf(surface, cr);
}

// The OCR road joins a recognised word only to the word on its left within
// a word space. Where a crooked page's rows overlap, the reading order may
// put a word before the one left of it (a row's last cell before the next
// row's first): the two stay apart.
TEST_F(ExcelCliTest, ScannedTableCellsStayApart)
{
    ASSERT_TRUE(makeScannedTablePdf(scratch.file("scan.pdf"), 4.0));
    ASSERT_EQ(cli("--ocr -f csv scan.pdf"), 0);
    const std::string text = csvText("scan.csv/Sheet 1.csv");
    for (const char* word : {"Item", "Share", "Amount", "Meadow", "89%", "27,569", "Forest", "7%", "2,120", "Water", "4%",
                             "1,348"})
        EXPECT_TRUE(std::regex_search(text, std::regex(std::string("(^|\\t|\\n)\"?") + word + "\"?(\\t|\\r)")))
            << word << " is not a cell of its own in\n" << text;
}

} // namespace
