// Tables as the page prints them, row by row, through paperlane-cli: a
// table drawn with cairo, printed by Chromium and set by LibreOffice Draw
// turned a little either way, searchable scans of a table turned a little
// either way, and fixed-pitch listings whose columns
// stand one blank apart; a table turned 5 degrees is left out, and the run
// says so. openpyxl shows each
// workbook cell (a number through its format), Python's csv module reads
// the CSV file, and every row must hold the printed cells, in order; the
// text file reads a turned table's rows as lines. Data frames as enscript
// and a2ps set them and a scanned table of dates (by OCR, and as a
// searchable scan) hold each printed cell at its place: under its heading,
// beside its row's name, a figure a number of its value.
#include "support/TestSupport.h"

#include <cairo-pdf.h>
#include <cairo.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

using qvtest::advance;
using qvtest::selectFont;
using qvtest::show;

const char* const kTable[4][4] = {{"Item", "Amount", "Price", "Count"},
                                  {"North Sea", "2,345,678", "1,234.50", "12"},
                                  {"Beta", "98,765,432", "7.25", "305"},
                                  {"Gamma", "1,000", "12,345.67", "4"}};

// The table, labels on the left and figures ending at their columns' right
// edges, turned about its middle by `degrees` (counter-clockwise when
// positive).
void turnedTable(cairo_t* cr, double degrees)
{
    cairo_save(cr);
    cairo_translate(cr, 270.0, 230.0);
    cairo_rotate(cr, -degrees * M_PI / 180.0);
    cairo_translate(cr, -270.0, -230.0);
    selectFont(cr, "DejaVu Sans", 10.0);
    const double rightEdges[3] = {260.0, 360.0, 440.0};
    for (int row = 0; row < 4; ++row) {
        const double y = 200.0 + 18.0 * row;
        show(cr, 100.0, y, kTable[row][0]);
        for (int column = 1; column < 4; ++column)
            show(cr, rightEdges[column - 1] - advance(cr, kTable[row][column]), y, kTable[row][column]);
    }
    cairo_restore(cr);
}

// Lines of a fixed-pitch listing, glyph by glyph at the face's pitch (no
// blank glyphs) or as strings holding their blanks.
void listing(cairo_t* cr, double y, const std::vector<const char*>& lines, bool blankGlyphs)
{
    selectFont(cr, "DejaVu Sans Mono", 9.0);
    const double pitch = advance(cr, "0");
    for (const char* line : lines) {
        if (blankGlyphs)
            show(cr, 60.0, y, line);
        else
            qvtest::pitchLine(cr, 60.0, y, pitch, line);
        y += 11.0;
    }
}

// Columns right-aligned under one-letter headings, one blank apart, as a
// statistics package prints a table.
const std::vector<const char*> kRightAligned = {"          Dept   A   B   C   D   E   F",
                                                "Admitted       512 353 120 138  53  22",
                                                "Rejected        19   8 391 244 299 317"};
const std::vector<std::string> kRightAlignedRows = {"Dept | A | B | C | D | E | F",
                                                    "Admitted | 512 | 353 | 120 | 138 | 53 | 22",
                                                    "Rejected | 19 | 8 | 391 | 244 | 299 | 317"};

// A source listing as a documented TeX package prints it: line numbers at
// 7 points ending a few points before the code at 9, code lines at the
// margin and indented, lines at the margin also further apart than a few
// rows.
const std::vector<std::pair<const char*, const char*>> kNumberedLines = {
    {"2724", "}%"},           {"2725", "\\DeclareVoidOption{pdftex}{%"},
    {"2726", "  \\ifpdf"},    {"2727", "    \\def\\Hy@driver{hpdftex}%"},
    {"2728", "  \\else"},     {"2729", "    \\Hy@Error{%"},
    {"2730", "      Wrong driver option"}, {"2731", "    }\\@ehc"},
    {"2732", "  \\fi"},       {"2733", "}"},
};

void numberedListing(cairo_t* cr)
{
    double y = 80.0;
    for (const auto& [number, code] : kNumberedLines) {
        qvtest::selectFont(cr, "DejaVu Serif", 7.0);
        show(cr, 84.0 - advance(cr, number), y, number);
        qvtest::selectFont(cr, "DejaVu Sans Mono", 9.0);
        const std::string line = code;
        const size_t indent = line.find_first_not_of(' ');
        show(cr, 86.7 + indent * advance(cr, " "), y, line.c_str() + indent);
        y += 11.0;
    }
}

std::vector<std::string> numberedListingRows()
{
    std::vector<std::string> rows;
    for (const auto& [number, code] : kNumberedLines) {
        const std::string line = code;
        rows.push_back(std::string(number) + " | " + line.substr(line.find_first_not_of(' ')));
    }
    return rows;
}

// The listing and a line of its description under it, whose name in code
// print starts where the code lines start, a word space after the word
// opening the line.
void listingAroundAParagraph(cairo_t* cr)
{
    numberedListing(cr);
    selectFont(cr, "DejaVu Serif", 9.0);
    const double start = 86.7 - advance(cr, "#2: ");
    show(cr, start, 80.0 + 10 * 11.0, "#2:");
    selectFont(cr, "DejaVu Sans Mono", 9.0);
    show(cr, 86.7, 80.0 + 10 * 11.0, "\\do");
    const double after = 86.7 + advance(cr, "\\do");
    selectFont(cr, "DejaVu Serif", 9.0);
    show(cr, after, 80.0 + 10 * 11.0, " list with known values");
}

// A documented TeX package's paragraph between lines of code, with the
// macros it tells of named in the margin, in smaller code print, ending a
// few points before the text's lines start.
const std::vector<std::pair<const char*, const char*>> kNotedLines = {
    {"", "So we can move some parts out of the argument."},
    {"", "\t\\def\\Hy@temp@A{#1}%"},
    {"", "\t\\ifx\\Hy@temp@A\\@empty"},
    {"", "\t\\fi"},
    {"", "\t}"},
    {"\\HyPsd@AppendItalcorr", "The string can contain commands yet, so it is"},
    {"\\HyPsd@@AppendItalcorr", "shorter \\edef. The two help macros limit it."},
    {"", "\t\\def\\HyPsd@AppendItalcorr#1{%"},
    {"", "\t\\expandafter\\HyPsd@@AppendItalcorr"},
    {"", "\t}"},
    {"", "\t\\def\\HyPsd@@AppendItalcorr#1#2{%"},
    {"", "Workaround for LuaTeX: see the comparison."},
};

void marginNotes(cairo_t* cr)
{
    double y = 80.0;
    for (const auto& [note, line] : kNotedLines) {
        selectFont(cr, "DejaVu Sans Mono", 9.0);
        show(cr, 140.0 - advance(cr, note), y, note);
        if (*line == '\t')
            show(cr, 160.0, y, line + 1);
        else {
            selectFont(cr, "DejaVu Serif", 10.95);
            show(cr, 145.0, y, line);
        }
        y += 13.0;
    }
}

std::vector<std::string> marginNotesRows()
{
    std::vector<std::string> rows;
    for (const auto& [note, line] : kNotedLines)
        rows.push_back(*note ? std::string(note) + " | " + line : std::string(line + (*line == '\t')));
    return rows;
}

struct Case {
    const char* name;
    // Draws the case's page of the drawn PDF, or null for a case that is a
    // fixture PDF of one page.
    std::function<void(cairo_t*)> draw;
    std::vector<std::string> rows;
    // A turned table drawn, whose rows the text file reads as its lines.
    bool turned = false;
    const char* fixture = nullptr;
    int fixtureSheet = 1;
    // Turned too far: the sheet leaves the page's text out, and the run
    // says so for the page.
    bool leftOut = false;
    // The rows are some of the sheet's, in its order: a page of a typeset
    // document, which holds more than the rows the case is about.
    bool someRows = false;
};

// A searchable scan's table (tesseract's text layer over the scan).
const std::vector<std::string> kScannedRows = {"Account | Budget | Spent | Left",
                                               "Salaries | 2,345,678 | 1,234.50 | 12",
                                               "Travel | 98,765 | 7.25 | 305",
                                               "Equipment | 45,100 | 12,345.67 | 48",
                                               "Training | 6,080 | 920.40 | 77",
                                               "Total | 2,495,623 | 14,507.82 | 442"};

std::vector<std::string> tableRows()
{
    std::vector<std::string> rows;
    for (const auto& row : kTable)
        rows.push_back(std::string(row[0]) + " | " + row[1] + " | " + row[2] + " | " + row[3]);
    return rows;
}

// One page per case: of the drawn PDF, or of a fixture PDF.
const std::vector<Case>& cases()
{
    static const std::vector<Case> all = {
        // The same tilt counter-clockwise (an angle just below 360) was not
        // upright text: the sheet was empty.
        {"turned 0.3 counter-clockwise", [](cairo_t* cr) { turnedTable(cr, 0.3); }, tableRows(), true},
        {"turned 0.3 clockwise", [](cairo_t* cr) { turnedTable(cr, -0.3); }, tableRows(), true},
        // Each glyph placed by its own box drifted off the run's baseline:
        // "2,345,678" came out as "2,345," and "678" in the sheet, and the
        // text file mixed the rows up.
        {"turned 2 counter-clockwise", [](cairo_t* cr) { turnedTable(cr, 2.0); }, tableRows(), true},
        {"turned 2 clockwise", [](cairo_t* cr) { turnedTable(cr, -2.0); }, tableRows(), true},
        {"turned 4 counter-clockwise", [](cairo_t* cr) { turnedTable(cr, 4.0); }, tableRows(), true},
        {"turned 4 clockwise", [](cairo_t* cr) { turnedTable(cr, -4.0); }, tableRows(), true},
        // 512 353 120 138 was the number 512353120138, 8 391 244 299 317
        // 8391244299317.
        {"right-aligned listing", [](cairo_t* cr) { listing(cr, 60.0, kRightAligned, false); }, kRightAlignedRows},
        {"right-aligned listing with blank glyphs", [](cairo_t* cr) { listing(cr, 60.0, kRightAligned, true); },
         kRightAlignedRows},
        // Left-aligned columns under their headings; below, a column of
        // numbers grouped by a blank under a heading over the whole number
        // stays one number per row.
        {"left-aligned listing",
         [](cairo_t* cr) {
             listing(cr, 60.0, {"Dept   A   B   C   D   E  F", "X      512 353 120 138 53 22",
                                "Y      89  17  202 131 94 24"},
                     false);
             listing(cr, 120.0, {"Item    Amount", "Rent    15 455", "Fees       999", "Tax     23 120"}, true);
         },
         {"Dept | A | B | C | D | E | F", "X | 512 | 353 | 120 | 138 | 53 | 22", "Y | 89 | 17 | 202 | 131 | 94 | 24",
          "Item | Amount", "Rent | 15 455", "Fees | 999", "Tax | 23 120"}},
        // The code at the margin read as one cell with its line number
        // ("2725 \DeclareVoidOption{pdftex}{%"), where each line's code
        // stood after its number as closely as a word after a word.
        {"a listing beside its line numbers", numberedListing, numberedListingRows()},
        // The line's words parted at the code's edge ("#2:" | "\do list with
        // known values"), the code after its smaller line numbers heading a
        // column there.
        {"a line of words between a listing's lines", listingAroundAParagraph,
         [] {
             std::vector<std::string> rows = numberedListingRows();
             rows.push_back("#2: \\do list with known values");
             return rows;
         }()},
        // Each macro's name and the text beside it were one cell
        // ("\HyPsd@AppendItalcorr The string can contain ..."), the text
        // standing as close to the name as a word to a word.
        {"notes in the margin of a paragraph", marginNotes, marginNotesRows()},
        // Turned exactly 5 degrees, the table was kept, without a word,
        // though 5 degrees or more is left out.
        {"turned 5 counter-clockwise", [](cairo_t* cr) { turnedTable(cr, 5.0); }, {}, false, nullptr, 1, true},
        {"turned 5 clockwise", [](cairo_t* cr) { turnedTable(cr, -5.0); }, {}, false, nullptr, 1, true},
        // A scan turned 1.5 degrees: counter-clockwise, the names and the
        // budgets were left out; clockwise, "2,345,678" became "2,345,67"
        // and 8.
        {"searchable scan turned 1.5 counter-clockwise", nullptr, kScannedRows, false, "scan-figures-ccw"},
        {"searchable scan turned 1.5 clockwise", nullptr, kScannedRows, false, "scan-figures-cw"},
        // The same table printed by Chromium and set by LibreOffice, a page
        // per angle.
        {"Chromium turned 0.3 counter-clockwise", nullptr, tableRows(), false, "browser-turned-tables", 1},
        {"Chromium turned 0.3 clockwise", nullptr, tableRows(), false, "browser-turned-tables", 2},
        {"Chromium turned 2 counter-clockwise", nullptr, tableRows(), false, "browser-turned-tables", 3},
        {"Chromium turned 2 clockwise", nullptr, tableRows(), false, "browser-turned-tables", 4},
        {"Chromium turned 4 counter-clockwise", nullptr, tableRows(), false, "browser-turned-tables", 5},
        {"Chromium turned 4 clockwise", nullptr, tableRows(), false, "browser-turned-tables", 6},
        {"LibreOffice turned 0.3 counter-clockwise", nullptr, tableRows(), false, "libreoffice-turned-tables", 1},
        {"LibreOffice turned 0.3 clockwise", nullptr, tableRows(), false, "libreoffice-turned-tables", 2},
        {"LibreOffice turned 2 counter-clockwise", nullptr, tableRows(), false, "libreoffice-turned-tables", 3},
        {"LibreOffice turned 2 clockwise", nullptr, tableRows(), false, "libreoffice-turned-tables", 4},
        {"LibreOffice turned 4 counter-clockwise", nullptr, tableRows(), false, "libreoffice-turned-tables", 5},
        {"LibreOffice turned 4 clockwise", nullptr, tableRows(), false, "libreoffice-turned-tables", 6},
        // Pages of package documentation. A tag's closing bracket stood in
        // a cell of its own ("⟨ 1" | "⟩"), the small figure before it lined
        // up with another tag's a row below, as a line number does.
        {"boxed tags in angle brackets",
         nullptr,
         {"SPR | ⟨ 1 ⟩", "COMPS | ⟨ ⟩", "SPR | ⟨ 1 ⟩", "COMPS | ⟨ 2 ⟩ | ⎥", "ARG-ST | ⟨ 1 , 2 ⟩"},
         false,
         "xyling-avm-tree",
         1,
         false,
         true},
        // A macro's name set flush right in the margin was one cell with
        // its paragraph ("\xeCJK_new_class:n 新建一个字符类别。"): two
        // other names of one length start at one place, which was taken for
        // the text's margin.
        {"names in the margin of numbered code",
         nullptr,
         {"\\g__xeCJK_class_seq | 分别用于记录在 xeCJK 中使用的字符类别名称和新建的字符类别的编号。",
          "\\g__xeCJK_new_class_seq | 331 | \\seq_new:N \\g__xeCJK_class_seq",
          "\\xeCJK_new_class:n | 新建一个字符类别。#1 是自定义名称。",
          "333 | \\cs_new_protected:Npn \\xeCJK_new_class:n #1",
          "\\__xeCJK_class_csname:n | 字符类名称对应的控制序列名字。"},
         false,
         "xecjk-margin-notes",
         1,
         false,
         true},
        // A list item's wrapped line went on without a blank
        // ("standardtriplet"), its first line holding angle brackets.
        {"a wrapped line after angle brackets",
         nullptr,
         {"LAT | •⟨col ⟩ (Color ) is a standard triplet of RGB components in the range 0..1),"},
         false,
         "mp3d-wrapped-item",
         1,
         false,
         true},
        // Pages of documented packages' manuals: a line of text starting at
        // the margin was parted at a word space lying in the gap between
        // the listing's numbers and its code ("We" | "get the next ..."), or
        // where a paragraph's indented first line ("by" | "\AP@noindent,
        // ...") or a word of a line justified wide ("If #2" | "(level) ...")
        // starts a few lines away.
        {"a line of text across a listing's edge",
         nullptr,
         {"994 | \\begingroup%", "We get the next series of samewords data in the list of samewords data for the",
          "current edtext level. We push them inside \\sw@inthisedtext.", "995 | \\ifledRcol%"},
         false, "texlive-doc-lines", 1, false, true},
        {"a line of text under a paragraph's indented first line",
         nullptr,
         {"tokens have already been inserted (they apply to the math list that will be started",
          "by \\AP@noindent, even though they were triggered by the display math that was",
          "closed by the lines below!). Save the values \\prevgraf and \\predisplaysize for",
          "use in the re-started math list.", "15 | \\abovedisplayshortskip\\z@\\abovedisplayskip\\z@"},
         false, "texlive-doc-lines", 2, false, true},
        {"a line of text under a line justified wide",
         nullptr,
         {"If #2 (level) is greater than 1000 then we don’t do a table of contents entry.",
          "This happens only for the section heading above the table of contents itself.",
          "1147 | \\ifnum#2>\\@m \\else \\@tocwrite{#1}{#8}\\fi"},
         false, "texlive-doc-lines", 3, false, true},
        // A table of a face's symbols, each drawn three times over itself,
        // in fixed-pitch columns with figures among them: the copies of a
        // figure at the end of one column were taken for cells of lines
        // below the table, and the page never ended.
        {"fixed-pitch columns of glyphs drawn over themselves",
         nullptr,
         {"\\input knitting", "Here is my chart:", "}", "\\bye"},
         false, "knitting-symbol-table", 1, false, true},
    };
    return all;
}

class TablesAsPrintedCliTest : public ::testing::Test {
protected:
    // The cases' pages as one PDF in the scratch folder.
    std::string makePdf()
    {
        const std::string pdf = scratch.file("tables.pdf");
        cairo_surface_t* surface = cairo_pdf_surface_create(pdf.c_str(), 595.0, 842.0);
        cairo_t* cr = cairo_create(surface);
        for (const Case& c : cases()) {
            if (!c.draw)
                continue;
            c.draw(cr);
            cairo_show_page(cr);
        }
        return qvtest::finishCairoPdf(surface, cr) ? pdf : std::string();
    }

    qvtest::ScratchFolder scratch{"paperlane-tables-as-printed"};
};

TEST_F(TablesAsPrintedCliTest, SheetRowsHoldThePrintedCells)
{
    std::vector<std::string> pdfs = {makePdf()};
    ASSERT_FALSE(pdfs.front().empty());
    for (const Case& c : cases()) {
        const std::string fixture =
            c.fixture ? std::string(PAPERLANE_FIXTURES_DIR) + "/pdf/" + c.fixture + ".pdf" : std::string();
        if (!fixture.empty() && std::find(pdfs.begin(), pdfs.end(), fixture) == pdfs.end())
            pdfs.push_back(fixture);
    }
    // The drawn pages whose text is left out as turned.
    std::vector<std::string> leftOut;
    int page = 0;
    for (const Case& c : cases())
        if (c.draw && (++page, c.leftOut))
            leftOut.push_back("page " + std::to_string(page) + ": ");
    // Each PDF's rows as sheet_rows.py lists them, by the PDF's name.
    std::map<std::string, std::string> listings;
    for (const std::string& pdf : pdfs) {
        std::string messages;
        const std::string xlsx = qvtest::convertWithCli(pdf, "xlsx", scratch.path(), &messages);
        ASSERT_FALSE(xlsx.empty()) << messages;
        // Nothing of the tables is left out as turned text but the pages
        // turned too far, each named.
        std::vector<std::string> named;
        size_t said = 0;
        std::istringstream lines(messages);
        for (std::string line; std::getline(lines, line);) {
            if (line.find("turned text") == std::string::npos)
                continue;
            ++said;
            for (const std::string& p : leftOut)
                if (line.find(p) != std::string::npos)
                    named.push_back(p);
        }
        std::sort(named.begin(), named.end());
        std::vector<std::string> expected = pdf == pdfs.front() ? leftOut : std::vector<std::string>();
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(said, named.size()) << messages;
        EXPECT_EQ(named, expected) << messages;
        const std::string csv = qvtest::convertWithCli(pdf, "csv", scratch.path());
        ASSERT_FALSE(csv.empty());
        int status = -1;
        const std::string listing = qvtest::runAndRead(
            "/usr/bin/python3 " + qvtest::quoted(std::string(PAPERLANE_SOURCE_DIR) + "/tests/excel/sheet_rows.py") +
                " " + qvtest::quoted(xlsx) + " " + qvtest::quoted(csv) + " 2>&1",
            &status);
        ASSERT_EQ(status, 0) << listing;
        listings[std::filesystem::path(pdf).stem().string()] = listing;
    }

    int drawnPage = 0;
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        const std::string& listing = listings[c.fixture ? c.fixture : "tables"];
        const int sheet = c.fixture ? c.fixtureSheet : ++drawnPage;
        for (const char* source : {"xlsx", "csv"}) {
            const std::string prefix = std::to_string(sheet) + "\t" + source + "\t";
            std::vector<std::string> rows;
            std::istringstream lines(listing);
            for (std::string line; std::getline(lines, line);)
                if (line.rfind(prefix, 0) == 0)
                    rows.push_back(line.substr(prefix.size()));
            if (!c.someRows) {
                EXPECT_EQ(rows, c.rows) << source;
                continue;
            }
            auto at = rows.begin();
            for (const std::string& row : c.rows) {
                at = std::find(at, rows.end(), row);
                EXPECT_NE(at, rows.end()) << source << ": " << row;
                if (at == rows.end())
                    break;
                ++at;
            }
        }
    }
}

// A table as printed: its heading row, then its rows, each led by its row's
// name. "" where nothing is printed (over the row names); null for a cell
// the recognition misreads (a rule read as "|", "2;341,75"), not checked.
struct PrintedTable {
    const char* name;
    const char* fixture;
    bool ocr;
    std::vector<std::vector<const char*>> rows;
};

std::vector<PrintedTable> printedTables()
{
    // R's print of seven data frames: row numbers, one-blank columns of
    // right-aligned figures and words, row names of several words (the
    // longest one blank from the first column), numbers grouped by blanks
    // under one heading.
    const std::vector<std::vector<std::vector<const char*>>> frames = {
        {{"", "x", "y", "z"}, {"1", "7", "234", "1.50"}, {"2", "3", "455", "22.25"}, {"3", "9", "810", "3.75"}},
        {{"", "wt", "hp", "cyl"}, {"Mazda RX4", "2.620", "110", "6"}, {"Mazda RX4 Wag", "2.875", "110", "6"}},
        {{"", "mpg", "cyl", "disp", "hp", "wt"},
         {"Mazda RX4", "21.0", "6", "160", "110", "2.620"},
         {"Mazda RX4 Wag", "21.0", "6", "160", "110", "2.875"},
         {"Datsun 710", "22.8", "4", "108", "93", "2.320"},
         {"Hornet 4 Drive", "21.4", "6", "258", "110", "3.215"},
         {"Hornet Sportabout", "18.7", "8", "360", "175", "3.440"},
         {"Valiant", "18.1", "6", "225", "105", "3.460"}},
        {{"", "Item", "Amount"}, {"1", "Rent", "15 455"}, {"2", "Fees", "999"}, {"3", "Tax", "23 120"}},
        // Row numbers one blank before a figure, columns of words after the
        // figures; row names of two words before a column of words; numbers
        // grouped by blanks wider than their heading.
        {{"", "id", "amount", "ok", "note"},
         {"1", "101", "1234.50", "TRUE", "plain"},
         {"2", "102", "-2001.00", "FALSE", "two words"},
         {"3", "103", "15.25", "TRUE", "x"},
         {"4", "104", "880.00", "FALSE", "last one"}},
        {{"", "region", "units"},
         {"foxtrot", "Low Country", "120"},
         {"Far North", "High Plains", "45"},
         {"delta", "Coast", "7"},
         {"West End", "Far South", "1500"}},
        {{"", "sales", "units"},
         {"Far North", "1 234 567.50", "120"},
         {"foxtrot", "98 765.25", "45"},
         {"delta", "4 321.00", "7"},
         {"West End", "55 000.00", "1500"}},
    };
    std::vector<PrintedTable> tables;
    for (const char* fixture : {"enscript-data-frames", "a2ps-data-frames"})
        for (auto frame : frames) {
            // a2ps sets R's minus as the sign U+2212, which another reading
            // of numbers has to make of it: not checked here.
            if (std::string(fixture) == "a2ps-data-frames")
                for (auto& row : frame)
                    for (const char*& cell : row)
                        if (cell && std::string(cell) == "-2001.00")
                            cell = nullptr;
            tables.push_back({frame[0][1], fixture, false, frame});
        }
    // The scans split the dates, "15" | "March 2024", and the text layer the
    // names, "Anna" | "Berg".
    const std::vector<std::vector<const char*>> payments = {
        {"Invoice", "Date", "Customer", "Amount"},
        {"1001", "15 March 2024", "Anna Berg", "1,204.50"},
        {"1002", "29 February 2024", "Carlos Diaz", "830.00"},
        {"1003", "3 April 2024", "Mei Lin", nullptr},
        {"1004", "21 May 2024", nullptr, "97.40"},
        {"1005", "8 June 2024", "Sara Novak", "12,060.00"},
        {"1006", "30 September 2024", nullptr, "455.10"},
    };
    tables.push_back({"scanned payments by OCR", "scan-dates", true, payments});
    tables.push_back({"searchable scan of the payments", "scan-dates-text", false, payments});
    return tables;
}

// A cell as sheet_rows.py --cells lists it.
struct SheetCell {
    int row = 0;
    int column = 0;
    std::string type, value, shown, csv;
};

// Whether a printed text reads as a number ("1,204.50", "15 455", "2.620").
bool printedNumber(const std::string& text)
{
    return std::regex_match(text, std::regex("-?\\d{1,3}([, ]\\d{3})+(\\.\\d+)?|-?\\d+(\\.\\d+)?"));
}

TEST_F(TablesAsPrintedCliTest, CellsStandUnderTheirHeadingsAsPrinted)
{
    // The first sheet's cells of each fixture, by its name.
    std::map<std::string, std::vector<SheetCell>> sheets;
    for (const PrintedTable& t : printedTables()) {
        if (sheets.count(t.fixture))
            continue;
        const std::string pdf = std::string(PAPERLANE_FIXTURES_DIR) + "/pdf/" + t.fixture + ".pdf";
        for (const char* format : {"xlsx", "csv"}) {
            const std::string command = qvtest::quoted(std::string(PAPERLANE_BIN_DIR) + "/paperlane-cli") +
                                        (t.ocr ? " --ocr" : "") + " -f " + format + " -o " +
                                        qvtest::quoted(scratch.path()) + " " + qvtest::quoted(pdf) + " 2>&1";
            int status = -1;
            const std::string said = qvtest::runAndRead(command, &status);
            ASSERT_EQ(status, 0) << said;
        }
        int status = -1;
        const std::string listing = qvtest::runAndRead(
            "/usr/bin/python3 " + qvtest::quoted(std::string(PAPERLANE_SOURCE_DIR) + "/tests/excel/sheet_rows.py") +
                " --cells " + qvtest::quoted(scratch.file(std::string(t.fixture) + ".xlsx")) + " " +
                qvtest::quoted(scratch.file(std::string(t.fixture) + ".csv")) + " 2>&1",
            &status);
        ASSERT_EQ(status, 0) << listing;
        std::istringstream lines(listing);
        for (std::string line; std::getline(lines, line);) {
            std::vector<std::string> fields;
            std::istringstream parts(line);
            for (std::string field; std::getline(parts, field, '\t');)
                fields.push_back(field);
            fields.resize(7);
            if (fields[0] == "1")
                sheets[t.fixture].push_back({std::stoi(fields[1]), std::stoi(fields[2]), fields[3], fields[4],
                                             fields[5], fields[6]});
        }
    }

    for (const PrintedTable& t : printedTables()) {
        SCOPED_TRACE(std::string(t.name) + " in " + t.fixture);
        const std::vector<SheetCell>& cells = sheets[t.fixture];
        auto at = [&cells](int row, int column) -> const SheetCell* {
            for (const SheetCell& cell : cells)
                if (cell.row == row && cell.column == column)
                    return &cell;
            return nullptr;
        };
        auto leftmost = [&cells](int row) -> const SheetCell* {
            const SheetCell* found = nullptr;
            for (const SheetCell& cell : cells)
                if (cell.row == row && (!found || cell.column < found->column))
                    found = &cell;
            return found;
        };
        auto headingColumn = [&cells](int row, const std::string& heading) {
            for (const SheetCell& cell : cells)
                if (cell.row == row && cell.shown == heading)
                    return cell.column;
            return 0;
        };
        const size_t rows = t.rows.size() - 1;
        // The table's first row: the first sheet row from which the rows'
        // names lead their rows, under a row showing every heading.
        int first = 0;
        for (const SheetCell& start : cells) {
            bool found = start.column == leftmost(start.row)->column;
            for (size_t i = 0; found && i < rows; ++i) {
                const SheetCell* name = leftmost(start.row + static_cast<int>(i));
                found = name && name->shown == t.rows[i + 1][0];
            }
            for (const char* heading : t.rows[0])
                found = found && (!*heading || headingColumn(start.row - 1, heading) > 0);
            if (found) {
                first = start.row;
                break;
            }
        }
        if (first == 0) {
            ADD_FAILURE() << "no rows led by the printed names";
            continue;
        }
        const int names = leftmost(first)->column;
        for (size_t i = 0; i < rows; ++i) {
            for (size_t j = 0; j < t.rows[i + 1].size(); ++j) {
                const char* printed = t.rows[i + 1][j];
                if (!printed)
                    continue;
                SCOPED_TRACE(std::string("row ") + t.rows[i + 1][0] + ", " + (j ? t.rows[0][j] : "name"));
                const int column = j == 0 || !*t.rows[0][j] ? names : headingColumn(first - 1, t.rows[0][j]);
                const SheetCell* cell = at(first + static_cast<int>(i), column);
                if (!cell) {
                    ADD_FAILURE() << printed << " is not under its heading";
                    continue;
                }
                EXPECT_EQ(cell->shown, printed);
                EXPECT_EQ(cell->csv, printed);
                const bool number = printedNumber(printed);
                EXPECT_EQ(cell->type, number ? "n" : "s");
                if (number && cell->type == "n") {
                    std::string digits = printed;
                    digits.erase(std::remove_if(digits.begin(), digits.end(),
                                                [](char c) { return c == ',' || c == ' '; }),
                                 digits.end());
                    EXPECT_NEAR(std::stod(cell->value), std::stod(digits), 1e-9);
                }
            }
        }
    }
}

// The text file of the turned tables: each row one line, its cells one
// blank apart, the tables in page order; a table turned 5 degrees is no
// longer level text.
TEST_F(TablesAsPrintedCliTest, TheTextFileReadsTurnedTablesRowByRow)
{
    const std::string pdf = makePdf();
    ASSERT_FALSE(pdf.empty());
    const std::string txt = qvtest::convertWithCli(pdf, "txt", scratch.path());
    ASSERT_FALSE(txt.empty());
    std::vector<std::string> expected;
    for (const Case& c : cases())
        if (c.turned)
            for (const std::string& row : c.rows) {
                std::string line;
                for (size_t from = 0;;) {
                    const size_t bar = row.find(" | ", from);
                    line += row.substr(from, bar == std::string::npos ? std::string::npos : bar - from);
                    if (bar == std::string::npos)
                        break;
                    line += ' ';
                    from = bar + 3;
                }
                expected.push_back(line);
            }
    std::vector<std::string> lines;
    std::istringstream text(qvtest::readFile(txt));
    for (std::string line; std::getline(text, line) && lines.size() < expected.size();) {
        if (line.rfind("\xEF\xBB\xBF", 0) == 0)
            line.erase(0, 3);
        if (line.find_first_not_of(" \t\r") != std::string::npos)
            lines.push_back(line);
    }
    EXPECT_EQ(lines, expected);
    // The tables turned 5 degrees either way are not laid level as rows but
    // read along their baselines, each row between "[" and "]", its cells
    // drawn one by one a blank apart (turned clockwise, the table was laid
    // level as if turned less; the cells read "ItemAmountPriceCount").
    const std::string whole = qvtest::readFile(txt);
    size_t paths = 0;
    for (size_t at = whole.find("[Item Amount Price Count]"); at != std::string::npos;
         at = whole.find("[Item Amount Price Count]", at + 1))
        ++paths;
    EXPECT_EQ(paths, static_cast<size_t>(std::count_if(cases().begin(), cases().end(),
                                                       [](const Case& c) { return c.draw && c.leftOut; })))
        << whole;
}

} // namespace
