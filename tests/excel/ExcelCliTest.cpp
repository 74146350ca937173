// Excel and CSV outputs of PDFs drawn at test time, as a user gets them from
// paperlane-cli and opens them: openpyxl reads the workbooks (with no
// warning), Python's csv module the CSV files, and both show a cell the
// same text.
#include "support/TestSupport.h"

#include <cairo-pdf.h>
#include <cairo.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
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

// Cells of a row closer than the rows below keep their columns: a first
// data row read while the font's word space is still guessed wide (no blank
// glyph in the font, nothing narrow shown yet) parts as the row below it
// does, and so does the header of a fixed-pitch table whose names stand
// closer than two characters where all rows below part; names a word apart
// keep their columns though a sentence below crosses them, and that
// sentence stays one cell with its word in another font.
TEST_F(ExcelCliTest, CellsOfARowStayApartWhereTheRowsBelowSplit)
{
    const std::string pdf = scratch.file("close.pdf");
    cairo_surface_t* surface = cairo_pdf_surface_create(pdf.c_str(), 400.0, 300.0);
    cairo_t* cr = cairo_create(surface);
    auto advance = [cr](const char* text) {
        cairo_text_extents_t extents;
        cairo_text_extents(cr, text, &extents);
        return extents.x_advance;
    };
    auto show = [cr](double x, double y, const char* text) {
        cairo_move_to(cr, x, y);
        cairo_show_text(cr, text);
    };
    Words font{cr, 0, 0};
    font.font("DejaVu Sans", 10.0);
    const char* const land[2][2] = {{"Meadow", "27,569"}, {"Field", "1,204"}};
    // Figures end 8 points right of the wider label's figure.
    const double end = 60.0 + advance("Meadow") + 8.0 + advance("27,569");
    for (int row = 0; row < 2; ++row) {
        show(60.0, 60.0 + 14.0 * row, land[row][0]);
        show(end - advance(land[row][1]), 60.0 + 14.0 * row, land[row][1]);
    }
    cairo_show_page(cr);
    // Fixed pitch, as R prints a data frame: the header's last two names a
    // character and a half apart, the figures below far apart.
    font.font("DejaVu Sans Mono", 10.0);
    const double em = advance("0");
    show(60.0, 60.0, "Age");
    show(60.0 + 4.5 * em, 60.0, "Cent.heat");
    const char* const houses[3][2] = {{"6.2", "no"}, {"7.5", "no"}, {"1.9", "yes"}};
    for (int row = 0; row < 3; ++row) {
        show(60.0, 74.0 + 14.0 * row, houses[row][0]);
        show(60.0 + (13.5 - std::strlen(houses[row][1])) * em, 74.0 + 14.0 * row, houses[row][1]);
    }
    cairo_show_page(cr);
    // Names over their figures a word apart, and below the table a sentence
    // across its columns with a word in another font.
    show(100.0, 60.0, "Area");
    show(140.0, 60.0, "Rooms");
    show(197.0, 60.0, "Age");
    const char* const figures[3][3] = {{"830", "5", "6.2"}, {"1000", "5", "4.2"}, {"690", "6", "8.8"}};
    for (int row = 0; row < 3; ++row) {
        show(100.0 + (4 - std::strlen(figures[row][0])) * em, 74.0 + 14.0 * row, figures[row][0]);
        show(152.0, 74.0 + 14.0 * row, figures[row][1]);
        show(197.0, 74.0 + 14.0 * row, figures[row][2]);
    }
    Words sentence{cr, 110.0, 130.0};
    sentence.font("DejaVu Sans", 10.0);
    for (const char* word : {"The", "first", "step", "is", "to", "use"})
        sentence.show(word);
    sentence.font("DejaVu Sans Mono", 10.0);
    sentence.show("scan()");
    sentence.font("DejaVu Sans", 10.0);
    for (const char* word : {"to", "read", "in", "the", "vectors."})
        sentence.show(word);
    ASSERT_TRUE(qvtest::finishCairoPdf(surface, cr));

    ASSERT_EQ(cli("-f csv close.pdf"), 0);
    const std::string first = csvText("close.csv/Sheet 1.csv");
    EXPECT_TRUE(std::regex_search(first, std::regex("^Meadow\t+\"27,569\"\r\nField\t+\"1,204\"\r\n"))) << first;
    const std::string second = csvText("close.csv/Sheet 2.csv");
    EXPECT_TRUE(std::regex_search(second, std::regex("^Age\t+Cent\\.heat\r\n6\\.2\t+no\r\n"))) << second;
    EXPECT_TRUE(std::regex_search(second, std::regex("\n1\\.9\t+yes\r\n"))) << second;
    const std::string third = csvText("close.csv/Sheet 3.csv");
    EXPECT_TRUE(std::regex_search(third, std::regex("^Area\t+Rooms\t+Age\r\n830\t+5\t+6\\.2\r\n"))) << third;
    EXPECT_TRUE(std::regex_search(third, std::regex("\n\t*The first step is to use scan\\(\\) to read in the vectors\\.\r\n")))
        << third;
}

std::string dumpWorkbook(const std::string& xlsx)
{
    return qvtest::runAndRead("/usr/bin/python3 " +
                              qvtest::quoted(std::string(PAPERLANE_SOURCE_DIR) + "/tests/excel/xlsx_dump.py") + " " +
                              qvtest::quoted(xlsx) + " 2>&1");
}

// A fixed-pitch table set tighter than the face the workbook names (as TeX
// sets its typewriter face, 0.525 em a character, where Liberation Mono and
// DejaVu Sans Mono take 0.6): each column is at least as wide as its numbers
// as their formats show them (54.75 as General beside 52.00 as 0.00, each
// as printed), so no cell shows "###".
TEST_F(ExcelCliTest, NumberColumnsFitTheirShownValues)
{
    const std::string pdf = scratch.file("prices.pdf");
    cairo_surface_t* surface = cairo_pdf_surface_create(pdf.c_str(), 400.0, 300.0);
    cairo_t* cr = cairo_create(surface);
    cairo_select_font_face(cr, "DejaVu Sans Mono", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    const double size = 11.0, pitch = 0.525 * size;
    cairo_set_font_size(cr, size);
    const char* const lines[5] = {"Price  Floor  Area", "52.00  111.0   830", "54.75  128.0   710",
                                  "57.50  101.0  1000", "59.75   93.0   900"};
    for (int row = 0; row < 5; ++row) {
        qvtest::pitchLine(cr, 60.0, 60.0 + 14.0 * row, pitch, lines[row]);
    }
    ASSERT_TRUE(qvtest::finishCairoPdf(surface, cr));

    ASSERT_EQ(cli("-f xlsx prices.pdf"), 0);
    const std::string found = check("prices.xlsx");
    EXPECT_EQ(found.find("narrow:"), std::string::npos) << found;
    const std::string cells = dumpWorkbook(scratch.file("prices.xlsx"));
    EXPECT_TRUE(std::regex_search(cells, std::regex("\nn:52\tn:111\tn:830\nn:54.75\tn:128\tn:710\n"))) << cells;
}

// Raised and lowered digits in a table's cells: they keep to their cell and
// make it text, not a number (Ψ₁² is no 21, 10³ no 103, a footnote mark
// changes no amount), set as superscript and subscript characters so that
// the text read plainly keeps them apart; a plain figure beside them is
// still a number.
TEST_F(ExcelCliTest, SubAndSuperscriptsAreNotNumbers)
{
    const std::string pdf = scratch.file("scripts.pdf");
    cairo_surface_t* surface = cairo_pdf_surface_create(pdf.c_str(), 400.0, 300.0);
    cairo_t* cr = cairo_create(surface);
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    // Text at x, y in `size`, followed by a script raised by `raise` points
    // (lowered when negative).
    auto show = [cr](double x, double y, const char* text, double size = 11.0) {
        cairo_set_font_size(cr, size);
        cairo_move_to(cr, x, y);
        cairo_show_text(cr, text);
        cairo_text_extents_t extents;
        cairo_text_extents(cr, text, &extents);
        return x + extents.x_advance;
    };
    show(40, 60, "Term");
    show(140, 60, "Value");
    show(240, 60, "Note");
    double x = show(40, 80, "Ψ");
    show(show(x, 81.5, "1", 6.4), 75.7, "2", 6.4);
    show(show(140, 80, "10"), 75.7, "3", 6.4);
    show(show(240, 80, "27,569"), 75.7, "1", 6.4);
    show(40, 100, "Rain");
    show(140, 100, "4.5");
    show(240, 100, "48");
    ASSERT_TRUE(qvtest::finishCairoPdf(surface, cr));

    ASSERT_EQ(cli("-f xlsx scripts.pdf"), 0);
    const std::string cells = dumpWorkbook(scratch.file("scripts.xlsx"));
    EXPECT_TRUE(std::regex_search(cells, std::regex("\nΨ₁²\t+10³\t+27,569¹\n"))) << cells;
    EXPECT_TRUE(std::regex_search(cells, std::regex("\nRain\t+n:4.5\t+n:48\n"))) << cells;
}

// Labels of a drawing's points at about a point, piled a fifth of their
// size below one another where the points crowd (as MetaPost drawings set
// them): every figure of every label reaches the workbook and the CSV file.
// The "1" of "11" read as a copy printed over the "1" of "10", to look bold,
// and was dropped: 9, 10, 11 read "9101".
TEST_F(ExcelCliTest, PiledLabelsOfADrawingKeepTheirFigures)
{
    const std::string pdf = scratch.file("labels.pdf");
    cairo_surface_t* surface = cairo_pdf_surface_create(pdf.c_str(), 300.0, 200.0);
    cairo_t* cr = cairo_create(surface);
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    const char* const labels[] = {"9", "10", "11", "12", "116", "117"};
    for (const double size : {0.93, 1.5}) {
        const double x = size < 1.0 ? 100.0 : 200.0;
        double y = 100.0;
        cairo_set_font_size(cr, size);
        for (const char* label : labels) {
            cairo_move_to(cr, x, y);
            cairo_show_text(cr, label);
            y += 0.23 * size;
        }
    }
    cairo_set_font_size(cr, 10.0);
    cairo_move_to(cr, 40.0, 160.0);
    cairo_show_text(cr, "Figure 3: the points");
    ASSERT_TRUE(qvtest::finishCairoPdf(surface, cr));

    ASSERT_EQ(cli("-f xlsx labels.pdf"), 0);
    ASSERT_EQ(cli("-f csv labels.pdf"), 0);
    const std::string found = check("labels.xlsx", "labels.csv");
    EXPECT_EQ(found.find("differs:"), std::string::npos) << found;
    // The figures of both piles and the caption's, in any cells.
    size_t figures = std::strlen("3");
    for (const char* label : labels)
        figures += 2 * std::strlen(label);
    const std::string csv = csvText("labels.csv/Sheet 1.csv");
    EXPECT_EQ(std::regex_replace(csv, std::regex("[^0-9]"), "").size(), figures) << csv;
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
