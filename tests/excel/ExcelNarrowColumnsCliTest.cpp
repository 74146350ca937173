// Tables whose columns stand a blank or two apart through paperlane-cli: a
// figure set flush right and the text of the next column set flush left a
// small padding after it (LibreOffice Calc, Chromium and ReportLab at four
// faces, sizes and gaps) stay cells of their own; the words of one cell (a
// two-word name, a phone number, a figure grouped by blanks, a heading of
// two words) stay together. openpyxl reads each workbook cell and Python's
// csv module the CSV file; both must show each row's cells side by side.
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

// A row's cells as printed, and which of them are numbers ("n") or text
// ("t").
struct TableRow {
    const char* kinds;
    std::vector<std::string> cells;
};

// The tables of tests/fixtures/pdf/make-narrow-columns-fixtures.py, each on a
// page of its own, the three of them once per style.
const std::vector<std::vector<TableRow>>& tables()
{
    static const std::vector<std::vector<TableRow>> all = {{
        {"ttttt", {"Account", "Amount", "Note", "Share", "Remark"}},
        {"tntnt", {"Harbour", "1,142,678.63", "pending", "25.5%", "see (4)"}},
        {"tntnt", {"Old Mill", "(790,000.00)", "(2)", "7.1%", "FY (2020) only"}},
        {"tntnt", {"Northgate", "4,310.50", "see (3)", "12.0%", "ok"}},
        {"tntnt", {"Elm Park", "(0.75)", "(2)", "-3.5%", "new (2019)"}},
        {"tntnt", {"Quayside", "88.00", "ok", "100.0%", "closed"}},
        {"tntnt", {"Riverside", "65,002.10", "(12)", "0.4%", "n/a"}},
    }, {
        {"ttttt", {"Site", "Since", "Type", "Phone", "Position"}},
        {"tnttt", {"West End", "1994", "Rectory", "025 463 8632", "(-17.63, 19.65)"}},
        {"tnttt", {"Mill Lane", "2007", "pending", "081 752 2868", "(4.20, -3.05)"}},
        {"tnttt", {"Red Bank", "2008", "On hold", "075 262 6994", "(12.50, 0.75)"}},
        {"tnttt", {"Stone Bridge", "2020", "closed", "054 871 1146", "(-1.25, 33.10)"}},
        {"tnttt", {"North East", "2009", "new", "034 397 9533", "(8.08, -12.68)"}},
        {"tnttt", {"Long Acre", "2003", "Review", "044 518 5859", "(0.50, 7.24)"}},
    }, {
        {"ttttt", {"Branch name", "Region", "Phone", "Count", "Balance"}},
        {"tttnn", {"Green Park", "Low Country", "(057) 7910", "130", "1,234,567.50"}},
        {"tttnn", {"Oak Grove", "Far North", "(089) 5719", "37", "-98,765.25"}},
        {"tttnn", {"Upper Vale", "Hill Top", "(084) 2989", "152", "2,140.00"}},
        {"tttnn", {"Kings Cross", "River Side", "(059) 8437", "25", "345,317.75"}},
        {"tttnn", {"Old Town", "South West", "(021) 6846", "5", "-1,425.57"}},
    }};
    return all;
}

constexpr int kStyles = 4;

// A row's non-empty cells in column order, as the workbook shows them and
// as the CSV file holds them.
struct Row {
    std::vector<std::string> shown;
    std::string kinds; // "n" for a number cell, "t" for text
    std::vector<std::string> csv;
};

// The rows of each sheet of sheet_rows.py's cell listing.
std::map<std::pair<int, int>, Row> rowsOf(const std::string& listing)
{
    std::map<std::pair<int, int>, Row> rows;
    std::istringstream lines(listing);
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> fields;
        std::istringstream parts(line);
        for (std::string field; std::getline(parts, field, '\t');)
            fields.push_back(field);
        fields.resize(7);
        Row& row = rows[{std::atoi(fields[0].c_str()), std::atoi(fields[1].c_str())}];
        if (!fields[5].empty()) {
            row.shown.push_back(fields[5]);
            row.kinds += fields[3] == "n" ? "n" : "t";
        }
        if (!fields[6].empty())
            row.csv.push_back(fields[6]);
    }
    return rows;
}

std::string joined(const std::vector<std::string>& cells)
{
    std::string out;
    for (const std::string& cell : cells)
        out += cell + " | ";
    return out;
}

class ExcelNarrowColumnsCliTest : public ::testing::TestWithParam<const char*> {
protected:
    qvtest::ScratchFolder scratch{"paperlane-excel-narrow-columns"};
};

TEST_P(ExcelNarrowColumnsCliTest, ColumnsABlankApartStayApart)
{
    const std::string pdf = std::string(PAPERLANE_FIXTURES_DIR) + "/pdf/" + GetParam() + "-narrow-columns.pdf";
    const std::string xlsx = qvtest::convertWithCli(pdf, "xlsx", scratch.path());
    const std::string csv = qvtest::convertWithCli(pdf, "csv", scratch.path());
    ASSERT_FALSE(xlsx.empty() || csv.empty()) << pdf;
    int status = 0;
    const std::string listing = qvtest::runAndRead(
        "/usr/bin/python3 " + qvtest::quoted(std::string(PAPERLANE_SOURCE_DIR) + "/tests/excel/sheet_rows.py") +
            " --cells " + qvtest::quoted(xlsx) + " " + qvtest::quoted(csv) + " 2>&1",
        &status);
    ASSERT_EQ(status, 0) << listing;
    const auto rows = rowsOf(listing);
    for (int sheet = 1; sheet <= kStyles * static_cast<int>(tables().size()); ++sheet) {
        std::string shownSheet;
        std::vector<const Row*> sheetRows;
        for (const auto& [at, row] : rows)
            if (at.first == sheet) {
                sheetRows.push_back(&row);
                shownSheet += joined(row.shown) + "\n";
            }
        // The CSV file holds each cell as printed; the workbook holds the
        // same cells, text as printed and figures as numbers.
        for (const TableRow& expected : tables()[static_cast<size_t>(sheet - 1) % tables().size()]) {
            const auto found = std::find_if(sheetRows.begin(), sheetRows.end(),
                                            [&](const Row* row) { return row->csv == expected.cells; });
            EXPECT_NE(found, sheetRows.end()) << "page " << sheet << ": " << joined(expected.cells)
                                              << "\nworkbook:\n" << shownSheet;
            if (found == sheetRows.end())
                continue;
            const Row& row = **found;
            EXPECT_EQ(row.kinds, expected.kinds) << "page " << sheet << ": " << joined(row.shown);
            for (size_t k = 0; k < expected.cells.size() && k < row.shown.size(); ++k)
                if (expected.kinds[k] == 't')
                    EXPECT_EQ(row.shown[k], expected.cells[k]) << "page " << sheet;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Producers, ExcelNarrowColumnsCliTest,
                         ::testing::Values("libreoffice", "browser", "reportlab"));

// Lines that leave an alley a blank wide line after line without being the
// rows of a table (tests/fixtures/pdf/make-not-columns-fixtures.sh): a
// listing's typewriter code after its line numbers, and a table of
// contents whose entries end in leader dots. Each text stays one cell.
TEST(ExcelNotColumnsCliTest, AlleysOutsideTablesPartNoCells)
{
    qvtest::ScratchFolder scratch{"paperlane-excel-not-columns"};
    const std::string pdf = std::string(PAPERLANE_FIXTURES_DIR) + "/pdf/texlive-doc-not-columns.pdf";
    const std::string xlsx = qvtest::convertWithCli(pdf, "xlsx", scratch.path());
    const std::string csv = qvtest::convertWithCli(pdf, "csv", scratch.path());
    ASSERT_FALSE(xlsx.empty() || csv.empty()) << pdf;
    int status = 0;
    const std::string listing = qvtest::runAndRead(
        "/usr/bin/python3 " + qvtest::quoted(std::string(PAPERLANE_SOURCE_DIR) + "/tests/excel/sheet_rows.py") +
            " --cells " + qvtest::quoted(xlsx) + " " + qvtest::quoted(csv) + " 2>&1",
        &status);
    ASSERT_EQ(status, 0) << listing;
    const auto rows = rowsOf(listing);
    const std::vector<std::pair<int, std::string>> cells = {
        {1, "\\newskip\\noteskipamount \\noteskipamount=6pt plus 4pt minus 0pt"},
        {2, "24 Algorithme d\u2019Euclide pour le PGCD"},
    };
    for (const auto& [sheet, text] : cells) {
        std::string shownSheet;
        bool found = false;
        for (const auto& [at, row] : rows)
            if (at.first == sheet) {
                shownSheet += joined(row.csv) + "\n";
                found = found || std::find(row.csv.begin(), row.csv.end(), text) != row.csv.end();
            }
        EXPECT_TRUE(found) << "page " << sheet << ": " << text << "\nCSV:\n" << shownSheet;
    }
}

} // namespace
