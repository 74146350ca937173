// Tables as the page prints them, row by row, through paperlane-cli: a
// table drawn with cairo, printed by Chromium and set by LibreOffice Draw
// turned a little either way, searchable scans of a table turned a little
// either way, and fixed-pitch listings whose columns
// stand one blank apart; a table turned 5 degrees is left out, and the run
// says so. openpyxl shows each
// workbook cell (a number through its format), Python's csv module reads
// the CSV file, and every row must hold the printed cells, in order; the
// text file reads a turned table's rows as lines.
#include "support/TestSupport.h"

#include <cairo-pdf.h>
#include <cairo.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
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
            EXPECT_EQ(rows, c.rows) << source;
        }
    }
}

// The text file of the turned tables: each row one line, its cells one
// blank apart, the tables in page order.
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
}

} // namespace
