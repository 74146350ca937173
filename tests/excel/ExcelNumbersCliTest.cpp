// Numbers in workbooks and CSV files as the page prints them: PDFs drawn with
// cairo and a ledger printed by LibreOffice Calc go through paperlane-cli to
// .xlsx and .csv; LibreOffice shows the workbook's cells (numbers through
// their formats) and the CSV file must read the same, both as printed.
// Listings and an index give no number cell whose value the page does not
// print.
#include "support/TestSupport.h"

#include <cairo-pdf.h>
#include <cairo.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

using qvtest::advance;
using qvtest::selectFont;
using qvtest::show;

// A labelled row of the table and how a reader must see its value.
struct Case {
    const char* label;
    const char* printed;
    // A number with this value, or text.
    bool number;
    double value;
    // What the cell shows when it is not the printed text: a raised or
    // lowered digit as a superscript or subscript character.
    const char* shown = nullptr;
    // Text with its raised (^{}) and lowered (_{}) pieces.
    const char* marked = nullptr;
};

const Case kCases[] = {
    {"minus one", "-1", true, -1},
    {"one in parentheses", "(1)", true, -1},
    {"dollar and one in parentheses", "$(1)", true, -1},
    {"whole share lost", "(100%)", true, -1},
    {"whole share fallen", "-100%", true, -1},
    {"minus two", "-2", true, -2},
    {"minus one point zero", "-1.0", true, -1},
    {"two in parentheses", "(2)", true, -2},
    {"section", "1.1", true, 1.1},
    {"later section", "1.10", true, 1.1},
    {"tenths", "7108.3", true, 7108.3},
    {"half", "0.50", true, 0.5},
    {"twelve", "12.00", true, 12},
    {"grouped", "27,569", true, 27569},
    {"grouped by a blank", "15 455", true, 15455},
    {"bare fraction", ".25", true, 0.25},
    {"loss", "($3,635)", true, -3635},
    {"share lost", "(13.2%)", true, -0.132},
    {"price", "$1,234.56", true, 1234.56},
    {"in thousands", "(000)", false, 0},
    {"point", "(3,9)", false, 0},
    {"other point", "(1,5)", false, 0},
    {"area", "1,204", false, 0, "1,204²", "1,204²"},
    {"water", "H", false, 0, "H₂O", "H₂O"},
};

// The table: labels on the left, values ending at one right edge; the
// area's "2" raised and the water's "2" lowered as scripts are; below it a
// display formula numbered "(2)" at the margin.
bool makeCasesPdf(const std::string& path)
{
    cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), 595.0, 842.0);
    cairo_t* cr = cairo_create(surface);
    selectFont(cr, "DejaVu Sans", 10.0);
    double y = 60.0;
    show(cr, 60.0, y, "Case");
    show(cr, 320.0 - advance(cr, "Value"), y, "Value");
    for (const Case& c : kCases) {
        y += 16.0;
        show(cr, 60.0, y, c.label);
        const double x = show(cr, 320.0 - advance(cr, c.printed) - (c.shown ? 14.0 : 0.0), y, c.printed);
        if (std::strcmp(c.label, "area") == 0) {
            selectFont(cr, "DejaVu Sans", 7.0);
            show(cr, x, y - 3.6, "2");
            selectFont(cr, "DejaVu Sans", 10.0);
        } else if (std::strcmp(c.label, "water") == 0) {
            selectFont(cr, "DejaVu Sans", 7.0);
            const double after = show(cr, x, y + 2.0, "2");
            selectFont(cr, "DejaVu Sans", 10.0);
            show(cr, after, y, "O");
        }
    }
    selectFont(cr, "DejaVu Serif", 11.0);
    show(cr, 220.0, y + 40.0, "x = a + b");
    show(cr, 500.0, y + 40.0, "(2)");
    cairo_show_page(cr);

    // Page 2: the table of footnote marks beside figures grouped by
    // thousands, each mark raised and smaller after its figure.
    const char* const marked[4][4] = {{"Item", "Amount", "", "Other"},
                                      {"a", "1,234", "1", "2,001"},
                                      {"b", "5,678", "2", "3,980"},
                                      {"c", "9,876", "", "-310.40"}};
    y = 60.0;
    for (const auto& row : marked) {
        selectFont(cr, "DejaVu Sans", 10.0);
        show(cr, 60.0, y, row[0]);
        const double x = show(cr, 200.0 - advance(cr, row[1]), y, row[1]);
        selectFont(cr, "DejaVu Sans", 7.0);
        show(cr, x, y - 3.6, row[2]);
        selectFont(cr, "DejaVu Sans", 10.0);
        show(cr, 300.0 - advance(cr, row[3]), y, row[3]);
        y += 16.0;
    }
    return qvtest::finishCairoPdf(surface, cr);
}

// A cell of a row as a reader must see it: the text shown, and the value
// of a number.
struct ShownCell {
    std::string shown;
    bool number;
    double value;
};

// A row of a table: its label, then its other cells in column order.
struct ShownRow {
    const char* label;
    std::vector<ShownCell> cells;
};

// The table of footnote marks, drawn with cairo (page 2 of the cases),
// printed by Chromium and set by LibreOffice Writer: a mark stays beside its
// figure and never makes the page's thousands commas decimal marks ("2,001"
// was 2.001, "-310.40" text).
const std::vector<ShownRow> kMarkedRows = {
    {"Item", {{"Amount", false, 0}, {"Other", false, 0}}},
    {"a", {{"1,234¹", false, 0}, {"2,001", true, 2001}}},
    {"b", {{"5,678²", false, 0}, {"3,980", true, 3980}}},
    {"c", {{"9,876", true, 9876}, {"-310.40", true, -310.4}}},
};

// The accounting sheets of the Calc ledger (pages 4 to 6): each row's
// amount and balance, as the sheet's format prints them without its fill:
// Calc's "-$120.75", the US "$(120.75)", and "$-" for zero.
std::vector<ShownRow> accountingRows(bool parenthesised)
{
    const struct {
        const char* label;
        double amount, balance;
    } rows[] = {{"Opening", -45, -45},          {"Refund", 20.75, -24.25}, {"Deposit", 100, 75.75},
                {"Sale", 1234.5, 1310.25},      {"Loss", -1310.25, 0},     {"Fee", -2.5, -2.5},
                {"Waived", 0, -2.5}};
    auto shown = [parenthesised](double value) -> ShownCell {
        if (value == 0.0)
            return {"$-", true, 0.0};
        char digits[32];
        std::snprintf(digits, sizeof digits, "%.2f", std::fabs(value));
        // Thousands grouped by commas (the ledger's amounts stay below a
        // million).
        const std::string plain = digits;
        const size_t integer = plain.find('.');
        const std::string grouped =
            integer > 3 ? plain.substr(0, integer - 3) + "," + plain.substr(integer - 3) : plain;
        if (value > 0.0)
            return {"$" + grouped, true, value};
        return {parenthesised ? "$(" + grouped + ")" : "-$" + grouped, true, value};
    };
    std::vector<ShownRow> out = {{"Item", {{"Amount", false, 0}, {"Balance", false, 0}}}};
    for (const auto& row : rows)
        out.push_back({row.label, {shown(row.amount), shown(row.balance)}});
    return out;
}

// A LibreOffice Calc workbook printed a sheet a page, made by
// tests/fixtures/pdf/make-ledger-fixture.py: (1) a ledger whose negative
// balances print red without a sign ("#,##0.00;[RED]#,##0.00") under a red
// year, (2) the same ledger with red negatives printing their minus sign
// ("#,##0.00;[RED]-#,##0.00"), (3) figures set red to stand out beside a
// red "-310.00", figures with raised footnote marks, and a "-0", (4 to 6)
// amounts and their balance in Calc's accounting format (red negatives,
// then black ones) and in the US one.
const std::string kLedgerPdf = std::string(PAPERLANE_FIXTURES_DIR) + "/pdf/libreoffice-ledger.pdf";
// The table of footnote marks printed by Chromium and set by LibreOffice
// Writer, made by tests/fixtures/pdf/make-footnote-mark-fixtures.sh.
const std::string kBrowserMarksPdf = std::string(PAPERLANE_FIXTURES_DIR) + "/pdf/browser-footnote-marks.pdf";
const std::string kWriterMarksPdf = std::string(PAPERLANE_FIXTURES_DIR) + "/pdf/writer-footnote-marks.pdf";

// A cell of the ledger's workbook: the sheet, the text of the first cell of
// its row, its text as printed, its type and value.
struct PrintedCase {
    int sheet;
    const char* label;
    const char* printed;
    bool number;
    double value;
};

const PrintedCase kPrintedCases[] = {
    // Red beside no black figure of its kind is only a colour.
    {1, "Year", "2024", true, 2024},
    // On a page whose red "-310.00" prints its sign, red figures without
    // one are positive: highlighted, not negative.
    {3, "Highlighted", "1,234.50", true, 1234.5},
    {3, "Highlighted", "12.5%", true, 0.125},
    {3, "Highlighted", "2024", true, 2024},
    {3, "South", "-310.00", true, -310},
    {3, "Carried", "415", true, 415},
    // Footnote marks stay apart from the figure; a zero keeps its sign.
    {3, "Reserve", "1,234¹", false, 0},
    {3, "Adjustment", "(12.5)²", false, 0},
    {3, "Rounded loss", "-0", false, 0},
};

// A cell as shown_cells.py reads it, with the name of its workbook.
struct Cell {
    std::string book;
    int sheet = 0;
    int row = 0;
    int column = 0;
    std::string type, value, shown, csv, marked;
};

std::vector<Cell> cellsOf(const std::string& listing)
{
    std::vector<Cell> cells;
    std::istringstream lines(listing);
    std::string book;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("# ", 0) == 0) {
            book = line.substr(2);
            continue;
        }
        std::vector<std::string> fields;
        std::istringstream parts(line);
        for (std::string field; std::getline(parts, field, '\t');)
            fields.push_back(field);
        fields.resize(8);
        cells.push_back({book, std::atoi(fields[0].c_str()), std::atoi(fields[1].c_str()),
                         std::atoi(fields[2].c_str()), fields[3], fields[4], fields[5], fields[6], fields[7]});
    }
    return cells;
}

// The cells of one sheet of one workbook.
std::vector<Cell> sheetCells(const std::vector<Cell>& cells, const std::string& book, int sheet)
{
    std::vector<Cell> out;
    for (const Cell& cell : cells)
        if (cell.book == book && cell.sheet == sheet)
            out.push_back(cell);
    return out;
}

// Each row of the sheet holds its label and then exactly the cells the
// reader must see, in column order: in the workbook (as LibreOffice shows
// it, with the number's value) and in the CSV file.
void expectRowsAsShown(const std::vector<Cell>& sheet, const std::vector<ShownRow>& rows, const std::string& listing)
{
    for (const ShownRow& expected : rows) {
        SCOPED_TRACE(expected.label);
        const auto labelled = std::find_if(sheet.begin(), sheet.end(), [&expected](const Cell& cell) {
            return cell.column == 1 && cell.shown == expected.label;
        });
        ASSERT_NE(labelled, sheet.end()) << listing;
        std::vector<Cell> row;
        for (const Cell& cell : sheet)
            if (cell.row == labelled->row && cell.column > labelled->column)
                row.push_back(cell);
        std::stable_sort(row.begin(), row.end(), [](const Cell& a, const Cell& b) { return a.column < b.column; });
        ASSERT_EQ(row.size(), expected.cells.size()) << listing;
        for (size_t k = 0; k < row.size(); ++k) {
            const ShownCell& cell = expected.cells[k];
            SCOPED_TRACE(cell.shown);
            EXPECT_EQ(row[k].shown, cell.shown);
            EXPECT_EQ(row[k].csv, cell.shown);
            EXPECT_EQ(row[k].type, cell.number ? "n" : "s");
            if (cell.number && row[k].type == "n") {
                EXPECT_NEAR(std::stod(row[k].value), cell.value, 1e-9);
            }
        }
    }
}

// The amounts pdftotext reads on each dated line of a page of the ledger
// ("2024-02-03  Travel 5  1,113.60  405.98"), by date.
std::map<std::string, std::vector<std::string>> printedAmounts(int page)
{
    const std::string text = qvtest::runAndRead("pdftotext -layout -f " + std::to_string(page) + " -l " +
                                                std::to_string(page) + " " + qvtest::quoted(kLedgerPdf) + " -");
    const std::regex date("^\\s*(2024-\\d\\d-\\d\\d)\\s");
    const std::regex amount("^-?\\d{1,3}(,\\d{3})*\\.\\d\\d$");
    std::map<std::string, std::vector<std::string>> out;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::smatch found;
        if (!std::regex_search(line, found, date))
            continue;
        std::istringstream words(line);
        for (std::string word; words >> word;)
            if (std::regex_match(word, amount))
                out[found[1]].push_back(word);
    }
    return out;
}

// Each row of a workbook dump (one line per row, cells by tabs) by its
// label: its other cells, empty ones left out, in the order the rows come.
std::map<std::string, std::vector<std::vector<std::string>>> rowsOfDumpByLabel(const std::string& dump)
{
    std::map<std::string, std::vector<std::vector<std::string>>> rowsByLabel;
    std::istringstream lines(dump);
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> cells;
        std::istringstream fields(line);
        for (std::string field; std::getline(fields, field, '\t');)
            if (!field.empty())
                cells.push_back(field);
        if (!cells.empty())
            rowsByLabel[cells.front()].emplace_back(cells.begin() + 1, cells.end());
    }
    return rowsByLabel;
}

double amountValue(std::string printed)
{
    printed.erase(std::remove(printed.begin(), printed.end(), ','), printed.end());
    return std::stod(printed);
}

class ExcelNumbersCliTest : public ::testing::Test {
protected:
    // The PDF of the scratch folder through paperlane-cli into the folder;
    // whether the run succeeded.
    bool convert(const std::string& pdf, const std::string& format)
    {
        return !qvtest::convertWithCli(scratch.file(pdf), format, scratch.path()).empty();
    }
    std::string script(const std::string& name, const std::string& arguments, int* status = nullptr)
    {
        return qvtest::runAndRead("/usr/bin/python3 " +
                                      qvtest::quoted(std::string(PAPERLANE_SOURCE_DIR) + "/tests/excel/" + name) +
                                      " " + arguments + " 2>&1",
                                  status);
    }

    // The committed fixtures through paperlane-cli to .xlsx and .csv: the
    // quoted paths of the books, empty (with the failure noted) where one
    // did not convert.
    std::string convertFixtures(std::initializer_list<const char*> names)
    {
        const std::string fixtures = std::string(PAPERLANE_FIXTURES_DIR) + "/pdf/";
        std::string books;
        for (const char* name : names) {
            const std::string xlsx = qvtest::convertWithCli(fixtures + name + ".pdf", "xlsx", scratch.path());
            const std::string csv = qvtest::convertWithCli(fixtures + name + ".pdf", "csv", scratch.path());
            if (xlsx.empty() || csv.empty()) {
                ADD_FAILURE() << name << " did not convert";
                return {};
            }
            books += qvtest::quoted(xlsx) + " " + qvtest::quoted(csv) + " ";
        }
        return books;
    }

    qvtest::ScratchFolder scratch{"paperlane-excel-numbers"};
};

// Each value of the table reads in the workbook (through LibreOffice) and in
// the CSV file as the page prints it, and is a number with its value where
// it is one: "-1" and "(1)" were empty cells, "1.1" showed 1.10 in its
// column's shared format, "($3,635)" $(3,635), "(13.2%)" (13.2)%, "15 455"
// 15,455 in the workbook and 15 455 in the CSV file; a unit over a column,
// coordinates on a page of decimal points and a formula's number are text,
// and raised and lowered digits are superscript and subscript characters
// ("1,204" with a raised 2 read 1,2042).
//
// Every amount of the Calc ledger reads as printed, with the sign the page
// gives it: a red "-9,065.70" showed 9,065.70 and the CSV file wrote it
// positive; a balance printed red without a sign, on the page whose red
// figures never print one, is the negative its twin on the signed page
// prints. Red figures on a page whose other red figure prints its sign,
// and a red year apart from figures of its kind, keep the sign they print;
// a footnote mark stays apart from its figure ("1,2341", "(12.5)2"), and
// "-0" keeps its sign (it was 0).
//
// Footnote marks beside figures grouped by thousands are no digits: drawn,
// printed by Chromium or set by Writer, "2,001" and "3,980" beside
// "1,234" and "5,678" with raised marks were 2.001 and 3.98 and "-310.40"
// text, the marks taken for decimals. Accounting formats print the sign and
// currency at the cell's left edge and the figure at its right: Calc's
// "-$ … 120.75" was a text "-$" and a positive 120.75 in a column of its
// own, its zero "$ … -" text or split, the US "$ … (120.75)" glued to the
// next column's figure or its "$" a cell of its own; each is one cell now,
// a signed number with its currency, zero a number shown "$-".
TEST_F(ExcelNumbersCliTest, CellsShowTheirNumbersAsPrinted)
{
    ASSERT_TRUE(makeCasesPdf(scratch.file("cases.pdf")));
    ASSERT_TRUE(convert("cases.pdf", "xlsx"));
    ASSERT_TRUE(convert("cases.pdf", "csv"));
    std::string books = qvtest::quoted(scratch.file("cases.xlsx")) + " " + qvtest::quoted(scratch.file("cases.csv"));
    for (const std::string& pdf : {kLedgerPdf, kBrowserMarksPdf, kWriterMarksPdf}) {
        const std::string xlsx = qvtest::convertWithCli(pdf, "xlsx", scratch.path());
        const std::string csv = qvtest::convertWithCli(pdf, "csv", scratch.path());
        ASSERT_FALSE(xlsx.empty() || csv.empty()) << pdf;
        books += " " + qvtest::quoted(xlsx) + " " + qvtest::quoted(csv);
    }
    int status = -1;
    const std::string listing = script("shown_cells.py", books + " " + qvtest::quoted(scratch.path()), &status);
    if (status == 77)
        GTEST_SKIP() << listing;
    ASSERT_EQ(status, 0) << listing;
    const std::vector<Cell> all = cellsOf(listing);
    const std::vector<Cell> cells = sheetCells(all, "cases", 1);

    std::map<std::string, int> rowOf;
    for (const Cell& cell : cells)
        if (cell.type == "s")
            rowOf[cell.shown] = cell.row;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        ASSERT_TRUE(rowOf.count(c.label)) << listing;
        const Cell* value = nullptr;
        for (const Cell& cell : cells)
            if (cell.row == rowOf[c.label] && cell.shown != c.label)
                value = &cell;
        ASSERT_NE(value, nullptr) << listing;
        const std::string shown = c.shown ? c.shown : c.printed;
        EXPECT_EQ(value->shown, shown);
        EXPECT_EQ(value->csv, shown);
        EXPECT_EQ(value->type, c.number ? "n" : "s");
        if (c.number && value->type == "n") {
            EXPECT_NEAR(std::stod(value->value), c.value, 1e-9);
        }
        if (c.marked) {
            EXPECT_EQ(value->marked, c.marked);
        }
    }
    // The formula's number is text; the table's "(2)" is the number.
    bool numberedFormula = false;
    for (const Cell& cell : cells)
        numberedFormula = numberedFormula || (cell.type == "s" && cell.shown == "(2)" && cell.csv == "(2)");
    EXPECT_TRUE(numberedFormula) << listing;

    // The ledger: each dated row's cells after its date and description
    // show the amounts the line prints; the signed page's amounts give the
    // values of both pages' balances.
    const std::map<std::string, std::vector<std::string>> unsignedAmounts = printedAmounts(1);
    const std::map<std::string, std::vector<std::string>> signedAmounts = printedAmounts(2);
    ASSERT_EQ(unsignedAmounts.size(), 40u);
    ASSERT_EQ(signedAmounts.size(), 40u);
    for (int sheet : {1, 2}) {
        const std::vector<Cell> ledger = sheetCells(all, "libreoffice-ledger", sheet);
        for (const auto& [date, printed] : sheet == 1 ? unsignedAmounts : signedAmounts) {
            SCOPED_TRACE("sheet " + std::to_string(sheet) + ", " + date);
            const auto dated = std::find_if(ledger.begin(), ledger.end(),
                                            [&date = date](const Cell& cell) { return cell.shown == date; });
            ASSERT_NE(dated, ledger.end()) << listing;
            std::vector<Cell> row;
            for (const Cell& cell : ledger)
                if (cell.row == dated->row)
                    row.push_back(cell);
            // Cells in column order, past the date and the description.
            std::stable_sort(row.begin(), row.end(),
                             [](const Cell& a, const Cell& b) { return a.column < b.column; });
            ASSERT_GE(row.size(), 2u) << listing;
            row.erase(row.begin(), row.begin() + 2);
            ASSERT_EQ(row.size(), printed.size()) << listing;
            for (size_t k = 0; k < row.size(); ++k) {
                EXPECT_EQ(row[k].shown, printed[k]);
                EXPECT_EQ(row[k].csv, printed[k]);
                ASSERT_EQ(row[k].type, "n");
                const bool balance = k + 1 == row.size();
                const double value = amountValue(balance ? signedAmounts.at(date).back() : printed[k]);
                EXPECT_NEAR(std::stod(row[k].value), value, 1e-9);
            }
        }
    }
    // Footnote marks beside figures grouped by thousands, drawn, printed
    // by Chromium and set by Writer.
    for (const auto& [book, sheet] : {std::pair<std::string, int>{"cases", 2}, {"browser-footnote-marks", 1},
                                      {"writer-footnote-marks", 1}}) {
        SCOPED_TRACE(book);
        expectRowsAsShown(sheetCells(all, book, sheet), kMarkedRows, listing);
    }
    // Calc's and the US accounting formats: each figure one cell with its
    // sign and currency, zero included, in the last column too.
    for (int sheet : {4, 5, 6}) {
        SCOPED_TRACE("sheet " + std::to_string(sheet));
        expectRowsAsShown(sheetCells(all, "libreoffice-ledger", sheet), accountingRows(sheet == 6), listing);
    }
    for (const PrintedCase& c : kPrintedCases) {
        SCOPED_TRACE(std::string(c.label) + ": " + c.printed);
        const std::vector<Cell> sheet = sheetCells(all, "libreoffice-ledger", c.sheet);
        const auto labelled = std::find_if(sheet.begin(), sheet.end(),
                                           [&c](const Cell& cell) { return cell.shown == c.label; });
        ASSERT_NE(labelled, sheet.end()) << listing;
        const auto shown = std::find_if(sheet.begin(), sheet.end(), [&](const Cell& cell) {
            return cell.row == labelled->row && cell.shown == c.printed;
        });
        if (shown == sheet.end()) {
            ADD_FAILURE() << "no cell of the row shows it";
            continue;
        }
        EXPECT_EQ(shown->csv, c.printed);
        EXPECT_EQ(shown->type, c.number ? "n" : "s");
        if (c.number && shown->type == "n") {
            EXPECT_NEAR(std::stod(shown->value), c.value, 1e-9);
        }
        if (!c.number) {
            EXPECT_EQ(shown->marked, c.printed);
        }
    }
}

// Signed figures as typeset: pdfTeX's $-$ and HTML's &minus; print a true
// minus sign (U+2212), and figures in parentheses stand beside them
// (tests/fixtures/pdf/make-signed-figures-fixtures.sh). The last row is
// the TeX table's; the browser's prints figures grouped by blanks.
std::vector<ShownRow> signedRows(bool browser)
{
    std::vector<ShownRow> rows = {
        {"Item", {{"2023", true, 2023}, {"2024", true, 2024}, {"Change", false, 0}}},
        {"Revenue", {{"12,480.00", true, 12480}, {"11,170.00", true, 11170}, {"−1,310.00", true, -1310}}},
        {"Cost of sales", {{"(45,210)", true, -45210}, {"(40,998)", true, -40998}, {"−4,212", true, -4212}}},
        {"Interest", {{"−310.40", true, -310.4}, {"125.10", true, 125.1}, {"435.50", true, 435.5}}},
        {"Provisions", {{"−1,250.75", true, -1250.75}, {"−980.25", true, -980.25}, {"270.50", true, 270.5}}},
        {"Rate change", {{"−0.25", true, -0.25}, {"0.50", true, 0.5}, {"0.75", true, 0.75}}},
    };
    if (browser)
        rows.push_back(
            {"Metric", {{"−12 345.67", true, -12345.67}, {"1 000.00", true, 1000}, {"13 345.67", true, 13345.67}}});
    else
        rows.push_back({"Tax", {{"(1,904)", true, -1904}, {"(2,310)", true, -2310}, {"−406", true, -406}}});
    return rows;
}

// A data frame with negatives set by a2ps, whose fixed-pitch face prints
// "-" as a true minus sign.
const std::vector<ShownRow> kFixedPitchSignedRows = {
    {"1", {{"−7", true, -7}, {"−234.5", true, -234.5}, {"1.50", true, 1.5}}},
    {"2", {{"3", true, 3}, {"455.0", true, 455}, {"−22.25", true, -22.25}}},
    {"3", {{"−9", true, -9}, {"810.0", true, 810}, {"3.75", true, 3.75}}},
};

// The browser's statement (page 2), its currency signs floated left in
// spans of their own.
const std::vector<ShownRow> kFloatedSignRows = {
    {"Opening", {{"$1,000.00", true, 1000}, {"$1,000.00", true, 1000}}},
    {"Refund", {{"-$120.75", true, -120.75}, {"$879.25", true, 879.25}}},
    {"Waived", {{"$-", true, 0}, {"$879.25", true, 879.25}}},
    {"Transfer", {{"−$9,876.54", true, -9876.54}, {"-$8,997.29", true, -8997.29}}},
    {"Deposit", {{"$8,997.29", true, 8997.29}, {"$-", true, 0}}},
};

// Calc's euro accounting formats (tests/fixtures/pdf/make-accounting-
// fixtures.py): amounts and their balance, the currency after the figure
// and the sign at the cell's left edge ("- … 120,75 €", zero "- €"); on
// page 2 the amounts print the currency first ("-€ … 120.75"). A reader
// shows them with its own separators.
std::vector<ShownRow> euroRows(bool currencyFirst)
{
    const struct {
        const char* label;
        double amount, balance;
    } rows[] = {{"Opening", -45, -45}, {"Refund", 20.75, -24.25}, {"Deposit", 100, 75.75}, {"Sale", 1234.5, 1310.25},
                {"Loss", -1310.25, 0}, {"Fee", -2.5, -2.5},        {"Waived", 0, -2.5}};
    auto shown = [](double value, bool first) -> ShownCell {
        if (value == 0.0)
            return {first ? "€-" : "-€", true, 0.0};
        char digits[32];
        std::snprintf(digits, sizeof digits, "%.2f", std::fabs(value));
        std::string grouped = digits;
        if (grouped.find('.') > 3)
            grouped.insert(grouped.find('.') - 3, ",");
        const std::string sign = value < 0.0 ? "-" : "";
        return {first ? sign + "€" + grouped : sign + grouped + "€", true, value};
    };
    std::vector<ShownRow> out = {{"Item", {{"Amount", false, 0}, {"Balance", false, 0}}}};
    for (const auto& row : rows)
        out.push_back({row.label, {shown(row.amount, currencyFirst), shown(row.balance, false)}});
    return out;
}

// The scanned pound sheet read by recognition: its "-£" signs, and each
// cell's "£" close after the figure of the cell before it.
const std::vector<ShownRow> kScannedPoundRows = {
    {"Opening", {{"-£45.00", true, -45}, {"£2.50", true, 2.5}, {"-£45.00", true, -45}}},
    {"Refund", {{"£20.75", true, 20.75}, {"£3.10", true, 3.1}, {"-£24.25", true, -24.25}}},
    {"Deposit", {{"£100.00", true, 100}, {"-£1.25", true, -1.25}, {"£75.75", true, 75.75}}},
    {"Sale", {{"£1,234.50", true, 1234.5}, {"-£9.90", true, -9.9}, {"£1,310.25", true, 1310.25}}},
    {"Loss", {{"-£1,310.00", true, -1310}, {"£10.50", true, 10.5}, {"£0.25", true, 0.25}}},
    {"Fee", {{"-£2.75", true, -2.75}, {"-£0.35", true, -0.35}, {"-£2.50", true, -2.5}}},
    {"Charge", {{"-£19.99", true, -19.99}, {"-£0.05", true, -0.05}, {"-£22.49", true, -22.49}}},
};

// The searchable scans of a ruled table (300 dpi, then 200 dpi with noise)
// whose rules the text layer holds as "|" beside figures.
const std::vector<ShownRow> kRuledScanRows = {
    {"Salaries", {{"12,345.67", true, 12345.67}, {"(45.00)", true, -45}, {"7", true, 7}, {"-100.0%", true, -1}}},
    {"Travel", {{"980.40", true, 980.4}, {"1,204.50", true, 1204.5}, {"250", true, 250}, {"22.9%", true, 0.229}}},
    {"Training",
     {{"4,500.00", true, 4500}, {"(1,250.75)", true, -1250.75}, {"305", true, 305}, {"15.0%", true, 0.15}}},
    {"Total", {{"17,515.82", true, 17515.82}, {"(136.35)", true, -136.35}, {"574", true, 574}, {"-0.8%", true, -0.008}}},
};

// A sign and a currency at a cell's edges belong to its figure, whichever
// side the producer prints them on; the cell is a signed number whose
// format shows it as printed, in the workbook and the CSV file alike.
// pdfTeX's, the browser's and a2ps's true minus signs made "−310.40" text, and
// "(45,210)" stayed text beside the number "(40,998)"; the browser's floated
// signs were cells of their own ("-$" | 120.75, "$" | "-"); Calc's euro
// formats lost the sign ("- … 120,75 €" read +120.75), glued the next
// cell's sign to the figure ("-€ … 120.75 -") or left a zero "- €" text;
// recognition lost the scanned sheet's minus signs and read the next cell's
// "£" as the figure's own ("100.00 -£"). A "|" that a searchable scan's
// text layer holds for a rule beside a figure made "4,500.00 |" and
// "| -100.0%" text; it joins no cell of the table's rows.
TEST_F(ExcelNumbersCliTest, SignsAndCurrenciesAtACellsEdgesBelongToItsFigure)
{
    const std::string fixtures = std::string(PAPERLANE_FIXTURES_DIR) + "/pdf/";
    std::string books = convertFixtures({"tex-signed-figures", "browser-signed-figures", "a2ps-signed-figures",
                                         "libreoffice-euro-accounting", "scan-ruled-figures"});
    ASSERT_FALSE(books.empty());
    for (const char* format : {"xlsx", "csv"}) {
        int status = -1;
        const std::string said = qvtest::runAndRead(
            qvtest::quoted(std::string(PAPERLANE_BIN_DIR) + "/paperlane-cli") + " --ocr -f " + format + " -o " +
                qvtest::quoted(scratch.path()) + " " + qvtest::quoted(fixtures + "scan-accounting.pdf") + " 2>&1",
            &status);
        ASSERT_EQ(status, 0) << said;
        books += qvtest::quoted(scratch.file(std::string("scan-accounting.") + format)) + " ";
    }
    int status = -1;
    const std::string listing = script("shown_cells.py", books + qvtest::quoted(scratch.path()), &status);
    if (status == 77)
        GTEST_SKIP() << listing;
    ASSERT_EQ(status, 0) << listing;
    const std::vector<Cell> all = cellsOf(listing);

    const struct {
        const char* book;
        int sheet;
        std::vector<ShownRow> rows;
    } tables[] = {
        {"tex-signed-figures", 1, signedRows(false)},
        {"browser-signed-figures", 1, signedRows(true)},
        {"browser-signed-figures", 2, kFloatedSignRows},
        {"a2ps-signed-figures", 1, kFixedPitchSignedRows},
        {"libreoffice-euro-accounting", 1, euroRows(false)},
        {"libreoffice-euro-accounting", 2, euroRows(true)},
        {"scan-accounting", 1, kScannedPoundRows},
        {"scan-ruled-figures", 1, kRuledScanRows},
        {"scan-ruled-figures", 2, kRuledScanRows},
    };
    for (const auto& table : tables) {
        SCOPED_TRACE(std::string(table.book) + ", sheet " + std::to_string(table.sheet));
        expectRowsAsShown(sheetCells(all, table.book, table.sheet), table.rows, listing);
    }
}

// Frames as R prints them, set by a2ps (whose face prints "-" as U+2212)
// and by enscript (tests/fixtures/pdf/make-crowded-figures-fixtures.py):
// figures grouped by blanks, month names beside negatives, and character
// row names beside a column of two-word values, the last value printed a
// character short of its column ("12 0.1250").
std::vector<ShownRow> crowdedFrameRows(const std::string& minus)
{
    return {
        {"North", {{"1 234 567.50", true, 1234567.5}, {"12", true, 12}}},
        {"South", {{"45 210.00", true, 45210}, {"100000", true, 100000}}},
        {"1", {{"Jan", false, 0}, {minus + "12.50", true, -12.5}, {"3.0", true, 3}, {minus + "1.0", true, -1}}},
        {"2", {{"Feb", false, 0}, {"3.25", true, 3.25}, {minus + "1.0", true, -1}, {"0.5", true, 0.5}}},
        {"alpha", {{"North East", false, 0}, {"15 455.00", true, 15455}, {"12", true, 12}, {"0.1250", true, 0.125}}},
        {"delta", {{"Far North", false, 0}, {"1 234 567.50", true, 1234567.5}, {"NA", false, 0}, {"NA", false, 0}}},
        {"foxtrot",
         {{"Low Country", false, 0}, {minus + "98 765.25", true, -98765.25}, {"100 000", true, 100000},
          {minus + "7.7500", true, -7.75}}},
    };
}

// Figures crowded by what stands beside them keep cells of their own, and
// parentheses make only amounts negative
// (tests/fixtures/pdf/make-crowded-figures-fixtures.py). Calc and Chromium
// print notes "(2)", "(3)", "(4)", "(2019)" beside figures and years
// "(2019)" "(2020)" over their columns: they were -2 ... -2019, Calc's glued
// to the figure before them ("1,300.00 (2)"), as were remarks after a
// figure with its currency after it ("0.50 £ see (3)") and a note after a
// zero ("-€ … 2.50 ok"); "€ 9,876.54" beside "1.234,50 €" was text.
// pdfTeX's U+2212 figures one column gap after a label or a figure were one
// text cell ("Gamma −120", "1234.5 −1 234 567.89"); R's frames set by a2ps
// split grouped figures ("15 | 455.00") and glued U+2212 figures to their
// neighbours ("Jan −12.50", "3.25 −1.0", "−98 765.25 100 000 −7.7500"),
// enscript's "Far North 1 234 567.50" and "foxtrot Low Country" were one
// cell each.
TEST_F(ExcelNumbersCliTest, CrowdedFiguresKeepCellsOfTheirOwn)
{
    std::string books = convertFixtures({"libreoffice-figure-notes", "browser-figure-notes", "tex-crowded-figures",
                                         "a2ps-crowded-frames", "enscript-crowded-frames"});
    ASSERT_FALSE(books.empty());
    int status = -1;
    const std::string listing = script("shown_cells.py", books + qvtest::quoted(scratch.path()), &status);
    if (status == 77)
        GTEST_SKIP() << listing;
    ASSERT_EQ(status, 0) << listing;
    const std::vector<Cell> all = cellsOf(listing);

    const std::vector<ShownRow> calcNotes = {
        {"Item", {{"(2019)", false, 0}, {"(2020)", false, 0}, {"Note", false, 0}, {"Fee", false, 0},
                  {"Remark", false, 0}}},
        {"Rent", {{"1,250.00", true, 1250}, {"1,300.00", true, 1300}, {"(2)", false, 0}, {"0.50£", true, 0.5},
                  {"see (3)", false, 0}}},
        {"Power", {{"310.40", true, 310.4}, {"(298.75)", true, -298.75}, {"(3)", false, 0}, {"250.00£", true, 250},
                   {"FY (2020)", false, 0}}},
        {"Water", {{"(85.10)", true, -85.1}, {"12.30", true, 12.3}, {"(4)", false, 0},
                   {"1,234,567.89£", true, 1234567.89}, {"ok", false, 0}}},
        {"Tax", {{"4,500.00", true, 4500}, {"(1,904.00)", true, -1904}, {"(2019)", false, 0}, {"12.50£", true, 12.5},
                 {"net", false, 0}}},
    };
    const std::vector<ShownRow> calcZeros = {
        {"Opening", {{"-€", true, 0}, {"€-", true, 0}, {"ok", false, 0}}},
        {"Sale", {{"1,234,567.89€", true, 1234567.89}, {"€-", true, 0}, {"ok", false, 0}}},
        {"Refund", {{"-45.00€", true, -45}, {"€120.75", true, 120.75}, {"ok", false, 0}}},
        {"Waived", {{"-€", true, 0}, {"-€2.50", true, -2.5}, {"ok", false, 0}}},
    };
    const std::vector<ShownRow> calcEuroFirst = {
        {"Rent", {{"1,234.50€", true, 1234.5}, {"€9,876.54", true, 9876.54}}},
        {"Power", {{"310.40€", true, 310.4}, {"€120.75", true, 120.75}}},
        {"Water", {{"85.10€", true, 85.1}, {"€2.50", true, 2.5}}},
    };
    const std::vector<ShownRow> browserNotes = {
        {"Item", {{"Note", false, 0}, {"(2019)", false, 0}, {"(2020)", false, 0}, {"Remark", false, 0}}},
        {"Rent", {{"(2)", false, 0}, {"1,250.00", true, 1250}, {"1,300.00", true, 1300}, {"see (3)", false, 0}}},
        {"Power", {{"(3)", false, 0}, {"310.40", true, 310.4}, {"(298.75)", true, -298.75}, {"FY (2020)", false, 0}}},
        {"Tax", {{"(2019)", false, 0}, {"4,500.00", true, 4500}, {"(1,904.00)", true, -1904}, {"net", false, 0}}},
    };
    const std::vector<ShownRow> texFigures = {
        {"Beta", {{"−7.25", true, -7.25}}},
        {"Gamma", {{"−120", true, -120}}},
        {"One", {{"1234.5", true, 1234.5}, {"−1 234 567.89", true, -1234567.89}}},
        {"Two", {{"−98.25", true, -98.25}, {"45 210.00", true, 45210}}},
    };
    const struct {
        const char* book;
        int sheet;
        std::vector<ShownRow> rows;
    } tables[] = {
        {"libreoffice-figure-notes", 1, calcNotes},
        {"libreoffice-figure-notes", 2, calcZeros},
        {"libreoffice-figure-notes", 3, calcEuroFirst},
        {"browser-figure-notes", 1, browserNotes},
        {"tex-crowded-figures", 1, texFigures},
        {"a2ps-crowded-frames", 1, crowdedFrameRows("−")},
        {"enscript-crowded-frames", 1, crowdedFrameRows("-")},
    };
    for (const auto& table : tables) {
        SCOPED_TRACE(std::string(table.book) + ", sheet " + std::to_string(table.sheet));
        expectRowsAsShown(sheetCells(all, table.book, table.sheet), table.rows, listing);
    }
    // Each heading word of the frames stands in a cell of its own (a2ps's
    // "month change rate delta" was one cell).
    for (const char* book : {"a2ps-crowded-frames", "enscript-crowded-frames"}) {
        const std::vector<Cell> sheet = sheetCells(all, book, 1);
        for (const char* heading : {"month", "change", "rate", "delta", "region", "sales", "units", "ratio"}) {
            SCOPED_TRACE(std::string(book) + ": " + heading);
            EXPECT_TRUE(std::any_of(sheet.begin(), sheet.end(),
                                    [heading](const Cell& cell) { return cell.shown == heading; }))
                << listing;
        }
    }
}

// The rows of the whole-frame fixtures (make-whole-frame-fixtures.sh), the
// minus sign as the producer's face prints it.
std::vector<ShownRow> wholeFrameRows(const std::string& m)
{
    return {
        {"delta", {{"Far North", false, 0}, {"1 234 567.50", true, 1234567.5}, {"NA", false, 0}, {"NA", false, 0}}},
        {"foxtrot",
         {{"Low Country", false, 0}, {m + "98 765.25", true, -98765.25}, {"100 000", true, 100000},
          {m + "7.750", true, -7.75}}},
        {"kilo",
         {{"Old Town", false, 0}, {m + "77 779.25", true, -77779.25}, {"1 100", true, 1100}, {"2.000", true, 2}}},
        {"Abbey",
         {{"072 606 9900", false, 0}, {"(2019) note", false, 0}, {"(12.5%)", true, -0.125},
          {"12,345.67" + m, false, 0}, {"Smithy", false, 0}}},
        {"Mill Lane",
         {{"041 685 2759", false, 0}, {"(6)", false, 0}, {"3.5%", true, 0.035}, {"5.80$", true, 5.8},
          {"South West", false, 0}}},
        {"Kiln", {{"039 768 7925", false, 0}, {"115.8%", true, 1.158}, {"46.83$", true, 46.83}, {"Ferry", false, 0}}},
        {"Bakery", {{"(55.00, " + m + "8.63)", false, 0}, {"2", true, 2}, {"see (4)", false, 0}}},
        {"Lodge", {{"(38.36, " + m + "11.84)", false, 0}, {m + "1", true, -1}, {"(9)", false, 0}}},
        {"Delta", {{"(" + m + "35.49, 2.86)", false, 0}, {"13", true, 13}, {"new (2019)", false, 0}}},
        {"a", {{"Far North", false, 0}, {"Low Hill", false, 0}, {"12", true, 12}, {"2020", true, 2020}}},
        {"b", {{"Old North", false, 0}, {"Big Hill", false, 0}, {m + "130", true, -130}, {"2006", true, 2006}}},
    };
}

// R's data frames put their columns one blank apart; set by enscript and
// a2ps, a frame's columns come from its heading line and all its rows
// together. The blanks inside a value that line up on every row (figures
// grouped by blanks, phone numbers, two words of a name) stay in it, the
// blank between two columns parts them wherever the values beside it touch
// it. The page's frames were glued ("Abbey 072 606 9900 (2019) note
// (12.5 %)", "a Far North Low Hill", "5.80 $ South West", "Branch name
// Grid"), phone numbers and figures split at a blank ("072" | "606 9900"),
// and headings glued ("Area Net change Year").
TEST_F(ExcelNumbersCliTest, FixedPitchFramesTakeTheirColumnsFromEveryLine)
{
    std::string books = convertFixtures({"enscript-whole-frames", "a2ps-whole-frames"});
    ASSERT_FALSE(books.empty());
    int status = -1;
    const std::string listing = script("shown_cells.py", books + qvtest::quoted(scratch.path()), &status);
    if (status == 77)
        GTEST_SKIP() << listing;
    ASSERT_EQ(status, 0) << listing;
    const std::vector<Cell> all = cellsOf(listing);
    for (const auto& [book, minus] : {std::pair<const char*, const char*>{"enscript-whole-frames", "-"},
                                      std::pair<const char*, const char*>{"a2ps-whole-frames", "\u2212"}}) {
        SCOPED_TRACE(book);
        const std::vector<Cell> sheet = sheetCells(all, book, 1);
        expectRowsAsShown(sheet, wholeFrameRows(minus), listing);
        for (const char* heading : {"region", "sales", "units", "ratio", "Site", "Phone", "Note", "Share", "Margin",
                                    "Town", "Branch name", "Grid", "Visits", "Ref", "Area", "Net change", "Year"}) {
            SCOPED_TRACE(heading);
            EXPECT_TRUE(std::any_of(sheet.begin(), sheet.end(),
                                    [heading](const Cell& cell) { return cell.shown == heading; }))
                << listing;
        }
    }
}

// Figures in parentheses as the tables of four producers print them
// (tests/fixtures/pdf/make-bracketed-figures-fixtures.py: Calc, Chromium,
// pdfTeX with booktabs and ReportLab, each in three faces, sizes and column
// gaps), beside amounts with the euro sign after them (in pdfTeX of another
// face), figures grouped by blanks and telephone numbers. Each row: its label, then its cells as xlsx_dump.py reads them
// ("n:<value>" for a number). Notes "(2)", "(2019)", "(4)" beside amounts
// were -2, -2019, -4, the year headings "(2019)" over a column -2019;
// expenses all in parentheses read "(1,020.40)" as -1020.4 and "(450.25)"
// as text, as did a column of shares "(2.5%)"; grid references "(1,1)"
// made the page's commas decimal marks ("1,050" was 1.05).
TEST_F(ExcelNumbersCliTest, FiguresInParenthesesReadOneWayInTheirColumn)
{
    const struct {
        const char* rule;
        std::vector<std::pair<std::string, std::vector<std::string>>> rows;
    } rules[] = {
        {"a column of whole numbers in parentheses numbers notes",
         {{"Item", {"Change", "Note"}},
          {"Alpha", {"n:-45210", "(2)"}},
          {"Beta", {"n:1500", "(2019)"}},
          {"Gamma", {"n:-3.25"}},
          {"Delta", {"n:-987654", "(4)"}},
          {"Epsilon", {"n:42"}},
          {"Charge", {"Fee", "Note"}},
          {"Lease", {"n:1234.5", "(2)"}},
          {"Power", {"n:-99", "(2019)"}},
          {"Water", {"n:310.4", "see (3)"}},
          {"Tax", {"n:12.5", "FY (2020)"}},
          {"Rates", {"n:-7.25", "(4)"}},
          {"Post", {"n:88", "ok"}}}},
        {"a year above a column's amounts heads it",
         {{"Account", {"(2019)", "(2020)", "n:2021"}},
          {"Revenue", {"n:45210", "n:51300", "n:48900"}},
          {"Costs", {"n:-12000", "n:-13450", "n:-12870"}},
          {"Margin", {"n:33210", "n:37850", "n:36030"}},
          {"Line", {"FY (2020)", "(2019)", "Share"}}}},
        {"amounts in parentheses are negative in a column of amounts",
         {{"Northgate", {"n:2310", "n:-1020.4", "n:1289.6"}},
          {"Quayside", {"n:875.5", "n:-450.25", "n:425.25"}},
          {"Elm Park", {"n:64", "n:-12.75", "n:51.25"}},
          {"Harbour", {"n:310", "n:-299.99", "n:10.01"}},
          {"Old Mill", {"n:45", "n:-80", "n:-35"}},
          {"Wages", {"n:-12345.7", "n:-11020.3", "n:-0.025"}},
          {"Fuel", {"n:-45.1", "n:-39.95", "n:-0.033"}},
          {"Premises", {"n:-870", "n:-845.6", "n:-0.012"}},
          {"Levies", {"n:-12.5", "n:-8.75", "n:-0.004"}}}},
        {"a currency after its figure is that figure's, and the notes beside it stay text",
         {{"Marsh", {"n:7.73", "(4)", "n:-15"}},
          {"Kiln", {"n:-610.27", "n:51"}},
          {"Forge", {"n:3538.8", "(5)", "n:-1"}},
          {"Wharf", {"n:30.04", "n:1"}},
          {"Foundry", {"n:-17197.1", "(8)", "n:89"}}}},
        {"figures grouped by blanks stay one under a heading of two words",
         {{"Depot name", {"FY 2021", "Visits"}},
          {"Orchard", {"n:1.48978e+06", "n:4225"}},
          {"Dairy", {"n:-1026.36", "n:730"}},
          {"West End", {"n:-304418", "n:69164"}},
          {"New Quay", {"n:-120020", "n:1702"}}}},
        {"telephone numbers in groups of three and four digits are text",
         {{"Bureau", {"Phone", "Staff"}},
          {"Northside", {"080 652 0088", "n:12"}},
          {"Southside", {"072 606 9900", "n:7"}},
          {"Eastside", {"064 938 0049", "n:1204"}}}},
        {"grid references leave the page's thousands commas as they are",
         {{"Depot", {"(1,1)", "n:1050"}},
          {"Works", {"(2,3)", "n:2417"}},
          {"Office", {"(4,2)", "n:315"}},
          {"Yard", {"(10,7)", "n:12006"}}}},
    };
    const std::string fixtures = std::string(PAPERLANE_FIXTURES_DIR) + "/pdf/";
    for (const char* name : {"libreoffice-bracketed-figures", "browser-bracketed-figures", "tex-bracketed-figures",
                             "reportlab-bracketed-figures"}) {
        SCOPED_TRACE(name);
        const std::string xlsx = qvtest::convertWithCli(fixtures + name + ".pdf", "xlsx", scratch.path());
        ASSERT_FALSE(xlsx.empty());
        int status = -1;
        const std::string dump = script("xlsx_dump.py", qvtest::quoted(xlsx), &status);
        ASSERT_EQ(status, 0) << dump;
        const auto rowsByLabel = rowsOfDumpByLabel(dump);
        for (const auto& rule : rules) {
            SCOPED_TRACE(rule.rule);
            for (const auto& [label, cells] : rule.rows) {
                SCOPED_TRACE(label);
                // Every table is set in three styles.
                const auto found = rowsByLabel.find(label);
                ASSERT_NE(found, rowsByLabel.end()) << dump;
                EXPECT_EQ(found->second.size(), 3u) << dump;
                for (const std::vector<std::string>& row : found->second)
                    EXPECT_EQ(row, cells) << dump;
            }
        }
    }
}

// Tables drawn by the table bench and set by their producers
// (tests/fixtures/pdf/make-seeded-table-fixtures.py), read as printed:
// each row by its label, its other cells as xlsx_dump.py reads them ("n:"
// for a number). Figures grouped by blanks under a heading "FY 2021" whose
// words stand where the groups do were cut in two ("1 489 775,82" read
// 1489 | 775.82); pdfTeX's euro of another face opened the figure of the
// next column past an empty note, and the notes beside it read -4, -8;
// its minus touching the euro ("22,08€-") read 22.08 beside a zero; and
// Calc's columns run together ("35 1991 (10,12)") made the page's commas
// decimal marks ("20,335" read 20.335, "(4,8)" -4.8); and a data frame's
// column of decimal commas beside R's own "-17.96" stayed text ("1,74",
// "(33,62)"). A minus set larger than the currency and figure it touches
// stood in a cell of its own ("−" | "$ 494.91" read 494.91, "-£13,71" text),
// a zero's dash signed the next column's "75,59€" (-75.59), TeX's "(" | "€"
// | "17,35)" stayed text, cut after the bracket, an accounting "$" stood
// apart from its figure with a trailing minus ("$" | "16.73-"), and a frame's
// "$" run on into the grid reference beside it made "(11,7)" -11.7. Calc's
// zero "-" signed the next column's "£ 28.166,91", its "-£ " | "8 " |
// "313.24" read -8 beside 313.24, and enscript's page number over a column
// of notes made "(2020)" -2020. ReportLab's two columns of years 3 pt
// apart read "2017 2008" as one text once the heading over them had been
// parted elsewhere. Figures grouped by blanks in a fixed-pitch face under a
// heading narrower than they are (Calc's "89 024.17" under "2023", Writer's
// Courier "744 273.84" under "Margin") lost their first group (24.17,
// 273.84), and phone numbers in such a face under one heading word were
// cut into numbers ("+44 29" | 7833 | 3699). ReportLab's columns 3 pt apart
// under a heading whose words stand as close ("Growth Built") read "21.3%
// 2002" as one text: a heading running on across the columns is no line of
// prose beside them. Columns in a typewriter face set 3 pt apart, less than
// a blank, stood joined ("£315 068,05 2,95", "4.325,18 pending"). Writer's
// "2,709.22 €-" lost its sign to a cell of its own ("€-") and read 2709.22,
// and Calc's "−56 560.14" in a fixed-pitch face read -56 beside 560.14.
// Two-word names whose first words happen to be of one width ("New Quay",
// "East Marsh") were cut where no heading names a column. Chromium's phone
// numbers in a fixed-pitch face a blank after figures or years lost their
// first group to them ("4360.83 052", "(2020) 073") or read it as a number
// (75, 99). Chromium's counts drawn apart from figures grouped by blanks
// after them read as the parts of a phone number ("2825 62 315"), and
// pdfTeX's "(416.64)" ran on into "€ 9910351.26", its euro of another face;
// its "(€ 1 296.05)", a blank after the euro, stayed text. Counts of
// changing widths a word space apart read as a phone number's parts ("3009
// 44014"), and ReportLab's "($ 352 522)" a word space before a year ran on
// into it: the last group of every amount is as wide. Calc's notes "(2)",
// "(2019)" 2 pt before years read as area codes of phone numbers. Years a
// word space before phone numbers or other years, each column as wide as
// its heading, stood joined ("2010 079 795 8060" under "Year Phone")
// though the page drew each cell as a text of its own; so did ReportLab's
// cells in a fixed-pitch face a blank apart ("(14,04) FY (2020) only").
// Calc's zero "-" run on into the next column's "-434 €" was stored as the
// number "--434", a workbook no reader opens.
TEST_F(ExcelNumbersCliTest, SeededTablesReadTheirFiguresAsPrinted)
{
    using Row = std::pair<std::string, std::vector<std::string>>;
    const struct {
        const char* fixture;
        std::vector<Row> rows;
    } tables[] = {
        {"seeded-chromium-blank-groups",
         {{"Orchard", {"n:-1639.75", "n:1.48978e+06", "n:4225", "n:-0.58", "n:-47663.6"}},
          {"Dairy", {"n:-939.81", "n:-1026.36", "n:730", "n:-0.49", "n:-353.63"}},
          {"West End", {"n:-404613", "n:-304418", "n:69164", "n:0.74", "n:81.94"}},
          {"New Quay", {"n:-384.52", "n:-120020", "n:1702", "n:0.39", "n:975.61"}}}},
        {"seeded-tex-euro-notes",
         {{"East Marsh", {"n:2022", "n:7.73", "(4)", "n:-15", "n:77424.1"}},
          {"Wharf", {"n:1994", "n:-610.27", "n:51", "n:16896.2"}},
          {"Echo", {"n:2019", "n:30.04", "(1)", "n:-18", "(506.00 €)"}},
          {"Tango", {"n:2000", "n:-55520.8", "n:1", "n:7817.81"}}}},
        {"seeded-tex-euro-trailing-minus",
         {{"Lodge", {"n:10385", "n:9769", "22,08€-", "n:304", "(26,69; 0,62)", "Audit done"}},
          {"Dairy", {"n:42", "n:547740", "65,46€-", "n:284", "(-21,76; 0,70)", "On hold"}},
          {"Echo", {"n:-4931", "n:75751.1", "n:17828.8", "n:404", "(-41,34; 1,03)", "pending"}}}},
        {"seeded-calc-run-together-grid",
         {{"Mill", {"n:20335", "n:2021", "(4,8)", "Tannery"}},
          {"Kings Cross", {"n:-56533", "n:2002", "(12,2)", "Red Bank"}},
          {"Bakery", {"n:67", "n:2005", "(4,10)", "Echo"}}}},
        {"seeded-enscript-column-decimal-commas",
         {{"mike", {"see (5)", "n:1.74", "n:-17.96", "(11, 12)", "ok"}},
          {"india", {"(12)", "n:1.24", "n:7.35", "(8, 8)", "(6)"}},
          {"foxtrot", {"(2)", "n:-33.62", "NA", "(3, 1)", "(2019)"}}}},
        {"seeded-chromium-larger-minus",
         {{"Upper Vale", {"n:-494.91", "(11,6)", "n:-3.23", "n:2011", "Bravo", "n:1"}},
          {"Delta", {"n:-1303.96", "(1,7)", "n:-0.82", "n:1993", "Echo", "n:1"}},
          {"Brewery", {"n:11045.2", "(7,4)", "n:-2", "n:2012", "Foundry", "n:75"}}}},
        {"seeded-writer-zero-dash",
         {{"River Side", {"n:0.89", "-", "n:75.59", "Upper Vale", "closed"}},
          {"Far North", {"n:-13.71", "n:8421.03", "n:16.54", "Mill Lane", "Audit done"}},
          {"Green Park", {"n:8.49", "n:122.69", "n:-16.29", "Red Bank", "Audit done"}}}},
        {"seeded-tex-bracketed-euro",
         {{"Gamma", {"new", "n:963780", "(099) 3557", "(015) 9534", "n:-76626.5", "\xE2\x80\x93"}},
          {"Bakery", {"Audit done", "n:-112.9", "(072) 6663", "(076) 8807", "n:-17.35", "n:6.07"}},
          {"Dairy", {"closed", "n:-764.4", "(036) 4592", "(071) 7445", "n:-6675.04", "n:9.35"}}}},
        {"seeded-enscript-currency-grid",
         {{"Alpha", {"034 276 1346", "n:47380", "(11,7)", "n:-274770"}},
          {"Lima", {"062 448 9683", "n:27690", "(2,1)", "n:2.22705e+06"}}}},
        {"seeded-chromium-trailing-minus",
         {{"Old Town", {"$ 16.73-", "Audit done"}},
          {"Rectory", {"n:50526.1", "ok"}},
          {"Oak Grove", {"$ 10,471-", "late"}}}},
        {"seeded-calc-zero-dash-currency",
         {{"North East", {"n:424.96", "n:0.0733", "-", "n:28166.9", "n:2008", "n:1990"}},
          {"Kings Cross", {"n:4037.16", "n:0.1464", "n:49.19", "n:22.4", "n:1992", "n:1993"}}}},
        {"seeded-calc-signed-groups",
         {{"Wharf", {"n:-20043", "n:1058.46", "n:-0.444", "n:0.2433", "(3)"}},
          {"Oscar", {"n:-823", "n:-8313.24", "n:0.404", "n:-0.5136", "(9)"}},
          {"Brewery", {"n:-11", "n:-94853", "n:-0.584", "n:0.6423", "(2)"}},
          {"Abbey", {"n:38", "-", "n:0.193", "n:0.3964", "(2019)"}}}},
        {"seeded-enscript-page-number-over-notes",
         {{"Upper Vale", {"555-8483", "n:-2.41804e+06", "(8)", "n:0.7", "(2020)"}},
          {"Old Town", {"555-3496", "n:452", "(1)", "n:-0.87", "(6)"}}}},
        {"seeded-reportlab-year-columns",
         {{"High Street", {"n:1", "n:3", "n:2017", "n:2008"}},
          {"Mill Lane", {"n:17", "n:190", "n:2025", "n:2023"}},
          {"Kings Cross", {"n:-82", "n:26", "n:2022", "n:2014"}}}},
        {"seeded-calc-mono-groups-under-year",
         {{"Gamma", {"n:32325.5", "n:89024.2", "Brewery", "n:267", "(12)"}},
          {"Red Bank", {"n:17.9", "n:-3393.75", "Abbey", "n:13", "(12)"}},
          {"Tango", {"n:39.47", "n:367.74", "Foundry", "n:424", "(1)"}}}},
        {"seeded-writer-courier-groups",
         {{"Stone Bridge", {"Review", "n:12392.1", "n:1790", "n:1236.78", "n:2022", "555-0449"}},
          {"North East", {"new", "n:-247.14", "n:162", "n:744274", "n:2010", "555-7093"}},
          {"Far North", {"Review", "n:-24.83", "n:1008", "n:-339332", "n:1995", "555-0187"}}}},
        {"seeded-calc-mono-phones",
         {{"Long Acre", {"+44 29 7833 3699", "n:-36.14"}},
          {"East Marsh", {"+44 28 4619 0996", "n:860.31"}},
          {"Clay Pits", {"+44 27 5947 7276", "n:-2388.24"}}}},
        {"seeded-tex-mono-phones",
         {{"Hill Top", {"n:408", "(2019) note", "+44 29 0916 9678"}},
          {"Gamma", {"n:3887", "(2)", "+44 21 7732 5947"}},
          {"Far North", {"n:847", "see (4)", "+44 26 4162 4195"}}}},
        {"seeded-reportlab-run-together-heading",
         {{"Hill Top", {"Ferry", "(9)", "Long Acre", "n:0.213", "n:2002"}},
          {"Green Park", {"Lima", "Hill Top", "n:1.026", "n:1992"}},
          {"Upper Vale", {"Quarry", "River Side", "n:0.291", "n:2025"}}}},
        {"seeded-tex-mono-placed-cells",
         {{"Delta", {"n:315068", "n:2.95", "n:4325.18", "pending", "n:700536"}},
          {"Rectory", {"n:-12177.7", "n:325.69", "n:4644.46", "Audit done", "n:-175348"}},
          {"West End", {"n:390560", "n:-64.38", "n:777", "closed", "n:-181549"}}}},
        {"seeded-reportlab-mono-placed-cells",
         {{"Lodge", {"n:-86.32", "n:0.35", "n:-13920.2", "n:22001", "n:657.59"}},
          {"Kilo", {"n:-54.36", "n:0.93", "n:3436.73", "n:159.96", "n:135619"}},
          {"Old Town", {"n:-8.03", "n:1.06", "n:41190", "n:1.15168e+06", "n:5.99348e+06"}}}},
        {"seeded-writer-currency-trailing-minus",
         {{"Abbey", {"n:69.32", "2,709.22 \xE2\x82\xAC-"}},
          {"Kiln", {"n:7907.28", "526.99 \xE2\x82\xAC-"}},
          {"Red Bank", {"n:3.02", "n:725.05"}}}},
        {"seeded-calc-true-minus-groups",
         {{"Hill Top", {"(1)", "Long Acre", "n:-1.18", "n:-56560.1", "(4)"}},
          {"River Side", {"Far North", "n:4.62", "n:-1830.5", "(2)"}},
          {"New Quay", {"(9)", "West End", "n:7.55", "n:-6.18183e+06", "(2019)"}}}},
        {"seeded-reportlab-names-of-one-width",
         {{"New Quay", {"n:2013", "n:3"}}, {"East Marsh", {"n:2003", "n:353"}}, {"Clay Pits", {"n:2017", "n:4"}}}},
        {"seeded-a2ps-currency-before-phones",
         {{"Old Town", {"(022) 5935", "n:-34", "555\xE2\x88\x92" "9014", "n:6", "+44 24 2113 9488"}},
          {"Kings Cross", {"(081) 5115", "n:63", "555\xE2\x88\x92" "1805", "n:143887", "+44 23 3289 8700"}},
          {"Stone Bridge", {"(019) 4144", "n:-68", "555\xE2\x88\x92" "6063", "n:-19131", "+44 29 5218 2505"}}}},
        {"seeded-enscript-currency-before-phones",
         {{"South West", {"n:0.731", "n:-3", "+44 25 9907 7530", "n:2021"}},
          {"River Side", {"n:0.489", "n:707440", "+44 27 1243 4285", "n:2011"}},
          {"Kings Cross", {"n:0.205", "n:19", "+44 27 0512 0564", "n:2006"}}}},
        {"seeded-calc-counts-before-phones",
         {{"Forge", {"n:2352", "555-9926", "n:1", "080 212 9411"}},
          {"Echo", {"(12)", "n:206", "555-4293", "n:-71", "090 417 3058"}},
          {"Green Park", {"n:265", "555-5387", "n:5", "060 294 4524"}}}},
        {"seeded-writer-mono-years-before-phones",
         {{"Clay Pits", {"n:2011", "n:-2.74", "n:25", "n:2019", "555-5246"}},
          {"Far North", {"n:2003", "n:26", "n:487", "n:2007", "555-4439"}},
          {"Mill Lane", {"n:2025", "n:-8.39", "n:879", "n:2003", "555-5673"}}}},
        {"seeded-writer-mono-percent-status",
         {{"Brewery", {"n:2.63684e+06", "n:851227", "n:0.099", "ok", "555-4233"}},
          {"Echo", {"n:1839", "n:3049.33", "n:0.679", "Review", "555-6191"}},
          {"Tango", {"n:530", "n:784.45", "n:-0.133", "On hold", "555-1595"}}}},
        {"seeded-calc-mono-padded-cells",
         {{"Foundry", {"n:35861.7", "(078) 6381", "(7)", "n:16398", "n:2", "(021) 9430"}},
          {"Tango", {"n:85.11", "(047) 1619", "(12)", "n:3.03", "n:-249258", "(032) 4038"}},
          {"Bakery", {"n:10.27", "(066) 4591", "n:-57.55", "n:28", "(096) 2567"}}}},
        {"seeded-calc-currency-amounts-before-counts",
         {{"East Marsh", {"n:21779", "n:807", "(12)", "n:-144613"}},
          {"Green Park", {"n:168", "n:654", "n:2914.54"}},
          {"West End", {"n:39", "n:273", "(9)", "(9)", "n:-358.77"}}}},
        {"seeded-chromium-years-before-phones",
         {{"Granary", {"n:3718.11", "n:2005", "+44 24 3208 9502"}},
          {"Lodge", {"n:-2475.66", "n:2021", "+44 29 9941 3133"}},
          {"Quarry", {"n:10831.8", "n:2024", "+44 22 1153 5043"}}}},
        {"seeded-writer-headed-one-width-columns",
         {{"Green Park", {"n:74375", "+44 29 9294 8034", "late"}},
          {"Alpha", {"(9)", "n:-84307.8", "+44 24 2848 7228", "closed", "(1)"}},
          {"North East", {"(7)", "n:-49617.4", "+44 27 6169 6559", "Audit done", "(1)"}}}},
        {"seeded-reportlab-mono-figures-before-coordinates",
         {{"South West", {"n:67", "(12)", "n:98.32", "(-21.80, -3.18)"}},
          {"Hill Top", {"n:-1897", "n:-6.14", "(37.64, -13.35)"}},
          {"Oak Grove", {"n:21", "(1)", "n:19", "(8.01, -2.84)"}}}},
        {"seeded-tex-mono-groups-before-phones",
         {{"Ferry", {"new (2019)", "n:40814", "059 930 1714", "n:-85.27", "n:-2343.4"}},
          {"Bakery", {"see (4)", "n:2380", "097 395 1838", "n:468239", "n:23464.5"}},
          {"Mill", {"FY (2020)", "n:265", "033 246 1435", "n:169707", "n:-1544.55"}}}},
        {"seeded-enscript-two-word-names-in-two-columns",
         {{"Mill Lane", {"n:-1", "n:-53", "n:2145.78", "(8)", "Red Bank", "see (9)"}},
          {"Ferry", {"n:8", "NA", "n:22098.4", "(2)", "Stone Bridge", "(8)"}},
          {"Far North", {"n:3", "NA", "n:-6007.04", "(2020)", "East Marsh", "(7)"}}}},
        {"seeded-enscript-column-empty-at-first",
         {{"Low Country", {"n:-31264", "n:151", "n:15.3"}},
          {"Oak Grove", {"n:-25868", "n:26486", "n:4.3", "(2020)"}},
          {"Kings Cross", {"n:33278", "n:816", "n:12.5", "(9)"}}}},
        {"seeded-calc-mono-bracketed-before-years",
         {{"Clay Pits", {"n:-27.53", "n:2008", "n:3", "Smithy", "n:-348070"}},
          {"Far North", {"n:-21.87", "n:2023", "n:467", "North East", "n:248.82"}},
          {"Low Country", {"n:-75.65", "n:1991", "n:790", "New Quay", "n:1.57"}}}},
        {"seeded-enscript-notes-after-blank-cells",
         {{"Gamma", {"n:-24.64", "n:11", "n:-121.26", "n:51384.3"}},
          {"Tango", {"n:-13603.9", "n:125", "n:12002.5", "n:11974", "(2020)"}},
          {"Mill", {"n:4429.13", "n:782", "n:287793", "n:86653.7", "(2)"}}}},
        {"seeded-enscript-last-row-ends-in-a-blank",
         {{"juliet", {"(5)", "n:-4.64", "n:0.2166", "$ 564.75-"}},
          {"lima", {"(7)", "n:-2.2", "n:0.6484", "$ 5,815.05-"}}}},
        {"seeded-calc-mono-figures-touching-brackets",
         {{"Brewery", {"327,510.92-", "(091) 2126", "n:121"}},
          {"Zulu", {"FY (2020)", "n:1.63124e+06", "(066) 2076", "n:58251"}},
          {"Gamma", {"(7)", "\u2013", "(074) 1228", "n:19967"}}}},
        {"seeded-calc-mono-notes-touching-signs",
         {{"Gamma", {"new (2019)", "n:-79528", "\u2013", "(1,1)"}},
          {"Forge", {"(5)", "n:-8.903e+06", "n:-891594", "(9,9)"}},
          {"Quarry", {"n:-17937", "n:227598", "(3,11)"}}}},
        {"seeded-tex-mono-percent-before-notes",
         {{"High Street", {"n:0.97", "(5)", "see (4)", "(-30.05, 9.54)"}},
          {"Clay Pits", {"n:-0.32", "(2019)", "(-40.67, -12.70)"}},
          {"Mill", {"n:-1.09", "(4)", "(2019) note", "(30.93, -13.78)"}}}},
        {"seeded-chromium-mono-widest-name-and-figure",
         {{"Ferry", {"n:188.63", "High Street", "n:61868.1", "(5,7)", "(7)", "n:503"}},
          {"Harbour", {"n:-133.82", "Old Town", "n:341.28", "(9,3)", "(1)", "n:27601"}},
          {"Lodge", {"n:97.43", "Far North", "n:363.24", "(11,11)", "see (4)", "n:40293"}}}},
        {"seeded-chromium-widest-name-and-figure",
         {{"North East", {"n:-86.59", "n:24967", "\u2013", "Review", "+44 26 5099 7716", "late"}},
          {"Long Acre", {"n:3.14", "n:477", "n:30735", "ok", "+44 25 2348 8080", "ok"}}}},
        {"seeded-calc-mono-names-before-centred-figures",
         {{"Delta", {"n/a", "n:1.86", "555-7619", "East Marsh", "n:-29938.9"}},
          {"Zulu", {"n:-88294.7", "555-4447", "Far North", "n:-194164"}},
          {"Rectory", {"see (4)", "n:-1405.03", "555-6709", "Clay Pits", "n:-1484.87"}}}},
        {"seeded-reportlab-mono-names-before-percentages",
         {{"Harbour", {"n:2.31", "(10, 2)", "Quarry", "Smithy", "n:0.4208"}},
          {"Lima", {"n:2166.11", "(1, 12)", "Harbour", "Clay Pits", "n:-0.1963"}}}},
        {"seeded-chromium-mono-crowded-columns",
         {{"Kilo", {"pending", "n:2003", "High Street", "new"}},
          {"Kiln", {"Audit done", "n:2017", "Low Country", "Audit done"}},
          {"Smithy", {"Review", "n:1994", "North East", "On hold"}}}},
        {"seeded-tex-mono-crowded-columns",
         {{"Kilo", {"Kiln", "(31.47, 1.02)", "Long Acre", "(5)", "n:2010", "093 404 4882"}},
          {"Orchard", {"Quarry", "(-55.93, 6.65)", "Clay Pits", "(3)", "n:2025", "095 750 6970"}}}},
        {"seeded-writer-mono-names-before-figures",
         {{"Kings Cross", {"n:313139", "(3)", "On hold", "n:2011"}},
          {"High Street", {"n:146.3", "(2)", "late", "n:2008"}},
          {"Long Acre", {"n:-208171", "(12)", "open", "n:2019"}}}},
        {"seeded-chromium-titled-widest-name-and-figure",
         {{"Granary", {"n:109576", "n:17.03", "n:3.81", "pending"}},
          {"Harbour", {"n:6.53", "n:9.84", "n:1972.15", "On hold"}}}},
        {"seeded-a2ps-heading-as-wide-as-its-cells",
         {{"Region", {"FY 2021", "Opened", "Cell", "Change", "Ref", "Status"}},
          {"Lima", {"n:17612", "n:2008", "(\xE2\x88\x92" "40.60, 2.41)", "n:41821", "FY (2020) only", "new"}},
          {"Far North", {"n:301538", "n:2012", "(\xE2\x88\x92" "47.89, 3.60)", "n:28779", "(3)", "pending"}}}},
        {"seeded-enscript-heading-as-wide-as-its-cells",
         {{"Account", {"Notes", "Visits", "Cost", "Paid", "Ref"}},
          {"Forge", {"FY (2020)", "n:111", "(0,55)", "n:3.34014e+06", "see (1)"}}}},
        {"seeded-tex-mono-phones-under-a-narrow-heading",
         {{"Branch", {"(2019)", "Built", "Actual", "Rate", "Telephone"}},
          {"Green Park", {"n:168.59", "n:2008", "n:-343.3", "n:-1.109", "+44 29 6865 2750"}}}},
        {"seeded-reportlab-mono-phones-under-a-narrow-heading",
         {{"Branch", {"Contact", "Line"}}, {"South West", {"+44 27 9093 0524", "555-5967"}}}},
        {"seeded-reportlab-mono-blank-groups-under-two-words",
         {{"River Side", {"(2019)", "$20,376-", "(9)", "90 955.70-"}},
          {"North East", {"(7)", "n:32821", "(1)", "n:569.74"}},
          {"Stone Bridge", {"$286-", "(12)", "n:50845"}}}},
        {"seeded-chromium-mono-crowded-counts-and-percentages",
         {{"River Side", {"n:121", "(2,3)", "(2019)", "n:6", "n:0.094"}},
          {"South West", {"(2020)", "n:7", "(3,12)", "(4)", "n:253", "n:1.026"}}}},
        {"seeded-reportlab-notes-before-percentages",
         {{"Account", {"Ref", "Ratio", "Built"}}, {"Tannery", {"(8)", "n:0.443", "n:2002"}}}},
        {"seeded-writer-mono-phones-under-a-narrow-heading",
         {{"West End", {"n:2007", "(6,10)", "(2)", "(4,4)", "055 931 2962"}},
          {"East Marsh", {"n:2007", "(1,2)", "(2019)", "(1,7)", "087 643 4182"}}}},
        {"seeded-tex-mono-blank-groups-under-two-words",
         {{"Region", {"Orders", "FY (2020)", "Contact", "Budget"}},
          {"Kilo", {"n:315", "n:36309.5", "022 109 5930", "n:489.27"}},
          {"Zulu", {"n:3", "n:-6.44857e+06", "090 567 0025", "n:204.27"}}}},
        {"seeded-chromium-mono-widest-name-and-coordinates",
         {{"Orchard", {"(-12.71, -18.18)", "..."}},
          {"Bravo", {"(42.78, 14.88)", "see (4)", "(3,7)", "n:-14.45", "n:60848.2"}}}},
        {"seeded-calc-mono-centred-notes-under-a-heading-on-the-pitch",
         {{"Branch", {"Site", "Change", "Note", "Contact"}},
          {"North East", {"Oak Grove", "n:0.74", "(5)", "(020) 5943"}},
          {"Red Bank", {"Kilo", "n:-84.72", "(7)", "(086) 6470"}}}},
        {"seeded-enscript-heading-a-blank-apart-over-wide-columns",
         {{"Name", {"Manager"}}, {"juliet", {"Kings Cross", "Review"}}}},
        {"seeded-reportlab-mono-two-word-name-first-over-names-of-one-width",
         {{"Green Park", {"-", "n:-2.45", "(49,58; -16,59)"}}, {"Dairy", {"n:-527.27", "n:-0.72", "(36,75; -19,75)"}}}},
        {"seeded-chromium-mono-counts-before-words-under-their-headings",
         {{"Account", {"Amount", "Expenses", "Owner", "Opened", "Change"}},
          {"Foundry", {"n:164", "n:14", "On hold", "n:2013", "n:4263.48"}},
          {"Lodge", {"n:-8.7548e+06", "n:1", "late", "n:1991", "n:222476"}},
          {"Mill Lane", {"n:-381854", "n:-38", "new", "n:2010", "n:-307178"}}}},
        {"seeded-tex-mono-currency-figures-grouped-by-blanks",
         {{"Branch", {"FY (2020)", "Income", "Sales", "Paid", "Remark", "Net"}},
          {"South West", {"n:38.48", "n:20.88", "n:-1", "n:4358.5", "(8)", "n:2109"}},
          {"Low Country", {"n:1.41", "n:33.48", "n:-27", "n:8573.7", "(8)", "n:371414"}},
          {"North East", {"n:1.24", "n:3.16", "n:1", "n:27943.9", "(7)", "n:-148347"}}}},
        {"seeded-writer-mono-centred-percentages-before-names",
         {{"Branch", {"Ratio", "Item", "Units", "FY 2021"}},
          {"Smithy", {"n:0.79", "New Quay", "n:171", "n:-997400"}},
          {"Gamma", {"n:0.97", "Low Country", "n:98", "n:6886.25"}}}},
        {"seeded-reportlab-mono-figures-before-figures-set-flush-left",
         {{"Upper Vale", {"(1)", "n:-624.75", "n:-23.3", "n:31147.9", "n:9"}},
          {"Kilo", {"(6)", "n:841020", "n:-20.93", "n:220.97", "n:1020"}}}},
        {"seeded-writer-names-of-one-width-under-a-wider-heading",
         {{"Branch name", {"Headcount", "Item"}},
          {"East Marsh", {"n:1677", "Low Country"}},
          {"Low Country", {"n:81021", "Clay Pits"}}}},
        {"seeded-enscript-two-word-names-under-a-two-word-heading",
         {{"Orchard", {"see (5)", "River Side"}}, {"Oscar", {"(9)", "New Quay"}}}},
        {"seeded-chromium-mono-groups-under-a-heading-over-the-last",
         {{"Dairy", {"n:169722", "n:42181.8", "n:88383.6", "n:12161", "(6)"}},
          {"Tango", {"n:-1.51273e+06", "n:309269", "n:1288.02", "n:8725.14", "(12)"}},
          {"Granary", {"n:-32048.8", "n:167095", "n:4.07687e+06", "n:-19657.8", "(7)"}},
          {"South West", {"n:-2.53785e+06", "n:288.59", "n:13203.4", "n:59"}}}},
        {"seeded-calc-mono-groups-flush-left-under-their-heading",
         {{"Region", {"Line", "Net", "Visits", "Position", "Remark"}},
          {"Long Acre", {"555-7364", "n:9.99886e+06", "n:6", "(5,9)", "(5)"}},
          {"High Street", {"555-8144", "n:1.72425e+06", "n:94", "(11,3)", "n/a"}}}},
        {"seeded-chromium-phones-after-percentages-in-crowded-rows",
         {{"Zulu", {"31.60%-", "+44 25 6222 3478"}},
          {"Abbey", {"n:0.3858", "+44 24 5470 3940"}},
          {"Granary", {"119.29%-", "+44 21 5333 9690"}}}},
        {"seeded-reportlab-heading-under-a-title-across-its-gap",
         {{"Account", {"Since", "Region", "Expenses"}}, {"Tannery", {"n:2015", "Long Acre", "n:2.12893e+06"}}}},
        {"seeded-tex-mono-coordinates-with-a-math-minus",
         {{"Region", {"Cell", "Grid"}},
          {"Mill", {"(13.59, \xE2\x88\x92" "3.59)", "(23.45, -15.16)"}},
          {"Lima", {"(9.90, \xE2\x88\x92" "11.09)", "(\xE2\x88\x92" "6.75, \xE2\x88\x92" "13.27)"}},
          {"Foundry", {"(14.60, 16.35)", "(50.01, \xE2\x88\x92" "0.86)"}}}},
        {"seeded-writer-mono-groups-under-a-heading-over-the-last",
         {{"Name", {"Budget", "Actual", "Branch name", "n:2023", "Yield"}},
          {"North East", {"n:-7898.74", "n:658180", "Mill", "n:27.11", "n:0.6644"}},
          {"Hill Top", {"n:653.38", "n:-41027.2", "Oak Grove", "n:424.98", "n:1.1891"}},
          {"Mill Lane", {"n:14.06", "n:250.26", "Long Acre", "n:-1115.4", "n:0.7606"}}}},
        {"seeded-calc-mono-currency-figures-before-notes",
         {{"Account", {"Paid", "Budget", "n:2023", "Ref"}},
          {"Lodge", {"n:-690032", "3.21-", "n:-306", "(2019) note"}},
          {"Green Park", {"n:-367587", "-", "n:3272.8", "see (8)"}},
          {"Zulu", {"n:-864112", "-", "n:58921.4", "FY (2020)"}}}},
        {"seeded-reportlab-mono-frame-headings-closer-than-a-blank",
         {{"Name", {"Change", "Income", "Orders", "Visits", "Notes", "Site"}},
          {"Granary", {"n:-6307.22", "n:-140351", "n:137", "n:723", "(12)", "River Side"}}}},
        {"seeded-chromium-mono-percent-signs-a-blank-after-their-figures",
         {{"East Marsh", {"(-15.94, -0.10)", "n:-23782.4", "n:1.092", "n:20857.2", "n:-0.5901"}},
          {"Low Country", {"(49.79, 3.30)", "n:-63786.3", "n:0.959", "n:10.59", "n:0.5455"}}}},
        {"seeded-reportlab-mono-phones-beside-empty-notes",
         {{"Granary", {"062 406 3687", "Foundry", "n:14243.5", "555-5892", "(10, 2)"}},
          {"Forge", {"080 483 1144", "Mill", "n:63921.7", "555-5359", "(2, 10)"}},
          {"Kilo", {"(8)", "095 960 0130", "Brewery", "n:6991.61", "555-2040", "(8, 8)"}}}},
        {"seeded-chromium-mono-phones-under-a-heading-over-the-last-group",
         {{"Long Acre", {"n:21", "(079) 2052", "098 314 5893", "555-1549", "closed", "n:1997"}},
          {"South West", {"n:1", "(060) 4804", "059 171 0840", "555-6145", "pending", "n:2021"}}}},
        {"seeded-writer-mono-groups-under-a-zero-dash",
         {{"Mill Lane", {"\u2013", "555-0344"}},
          {"East Marsh", {"n:682598", "555-7145"}},
          {"Upper Vale", {"n:126414", "555-0569"}}}},
        {"seeded-reportlab-mono-zero-dashes-where-currencies-stand",
         {{"Quarry", {"-", "n:1994", "n:0.23", "n:0.894", "n:686"}},
          {"Kiln", {"(12)", "-", "n:2006", "n:0.66", "n:-0.913", "n:991"}}}},
        {"seeded-chromium-zero-dash-before-a-bracketed-figure",
         {{"South West", {"Far North", "(2019)", "-", "n:-37200.9", "(8)"}}}},
        {"seeded-calc-mono-trailing-minus-before-words",
         {{"Item", {"Staff", "Note", "Remark", "Total", "Status"}},
          {"Tango", {"n:382", "(2020)", "(8)", "\u20AC65,35-", "closed"}},
          {"Brewery", {"n:945", "(5)", "new (2019)", "\u2013", "open"}},
          {"Foundry", {"n:78", "(2020)", "n:28.06", "late"}}}},
        {"seeded-tex-mono-centred-figures-before-figures-set-flush-left",
         {{"Name", {"(2020)", "Visits", "Note"}},
          {"Old Town", {"n:10743", "n:14703", "(2019)"}},
          {"River Side", {"n:4604", "n:8144"}},
          {"West End", {"n:18705", "n:78811"}}}},
        {"seeded-chromium-mono-notes-before-counts-off-the-pitch",
         {{"Tannery", {"(2019)", "n:57", "(10,7)", "(7)", "n:4", "n:-0.468"}}}},
        {"seeded-tex-heading-of-two-words-after-a-parted-heading",
         {{"Branch", {"(2019)", "Manager", "FY 2021", "Position"}},
          {"Kings Cross", {"n:51.46", "late", "n:-1", "(11,2)"}}}},
        {"seeded-writer-mono-currency-figures-grouped-by-blanks",
         {{"Orchard", {"n:29311.9", "n:57", "n:1998", "+44 24 5161 9853", "n:776999"}},
          {"Zulu", {"n:1341.19", "\u2013", "n:2025", "+44 25 5977 2444", "n:240"}},
          {"Granary", {"n:158.1", "n:60", "n:2025", "+44 22 3703 6326", "n:-491185"}}}},
        {"seeded-tex-bracketed-amounts-alone-among-words",
         {{"Kilo", {"ok", "n:-0.75", "late"}},
          {"Abbey", {"On hold", "n:-33.99", "new"}}}},
        {"seeded-chromium-mono-headings-centred-off-the-pitch",
         {{"Site", {"Remark", "Notes", "n:2024", "FY (2020)"}}, {"Far North", {"(12)", "(2019)", "n:-3.77", "n:168944"}}}},
        {"seeded-reportlab-mono-headings-set-apart-over-their-columns",
         {{"Name", {"Revenue", "Position", "Branch", "Branch name", "Rate"}},
          {"Lima", {"n:2166.11", "(1, 12)", "Harbour", "Clay Pits", "n:-0.1963"}}}},
        {"seeded-tex-mono-headings-set-apart-over-their-columns",
         {{"Branch name", {"Built", "Since", "Ref", "Type", "Paid"}}, {"Delta", {"n:2019", "n:2020", "(1)", "open", "n:-0.95"}}}},
        {"seeded-chromium-headings-a-word-space-apart-over-years",
         {{"Branch name", {"Opened", "Since", "Location", "Built"}}, {"Kings Cross", {"n:2020", "n:2011", "(12,2)", "n:2004"}}}},
        {"seeded-reportlab-headings-a-word-space-apart-over-cells-drawn-apart",
         {{"Account", {"Amount", "FY (2020)", "Ref"}}, {"Oscar", {"n:-8.4", "n:-21665.5", "(12)"}}}},
        {"seeded-tex-headings-a-word-space-apart-over-cells-set-apart",
         {{"Branch", {"Remark", "Ref", "Balance", "Revenue", "Grid"}},
          {"Long Acre", {"(2019)", "(2019)", "n:875106", "n:0.79", "(13,30; -13,17)"}}}},
        {"seeded-calc-notes-of-a-repeated-word-beside-figures",
         {{"Name", {"Growth", "Net", "Ref", "Telephone", "Phone"}},
          {"Far North", {"n:-1.024", "n:5316", "see (4)", "062 791 6331", "555-1204"}}}},
        {"seeded-writer-notes-set-flush-right-before-names-a-blank-apart",
         {{"Account", {"Units", "Year", "Location", "Note", "Item", "Line"}},
          {"Oscar", {"n:137", "n:1991", "(3,4)", "ok", "Green Park", "(019) 1228"}}}},
        {"seeded-writer-mono-notes-before-phones-off-the-pitch",
         {{"Site", {"Ref", "Grid", "Line", "Remark", "Phone"}},
          {"Green Park", {"(6,2)", "+44 24 2818 7339", "new (2019)", "+44 29 6707 0232"}},
          {"River Side", {"(1)", "(3,7)", "+44 24 3269 4086", "(9)", "+44 25 4015 3923"}}}},
        {"seeded-chromium-mono-names-before-figures-off-the-pitch", {{"River Side", {"n:699342", "n:-93857"}}}},
        {"seeded-reportlab-counts-before-phones-drawn-apart",
         {{"Item", {"Sales", "Units", "Telephone"}}, {"Rectory", {"n:1034", "n:9", "+44 20 9226 4381"}}}},
        {"seeded-a2ps-currency-ending-its-column-before-notes",
         {{"juliet", {"n:2.47", "n:1.01", "\xE2\x88\x92", "(5,4)", "n:323118"}},
          {"delta", {"n:-685962", "(9)", "n:-2.54", "n:5.32", "(11,3)", "n:3009.3"}},
          {"echo", {"\xE2\x88\x92", "(5)", "n:29.79", "$0.73\xE2\x88\x92", "(10,4)", "n:-41021.9"}}}},
        {"seeded-calc-mono-currency-ending-its-column-before-percentages",
         {{"Echo", {"082 670 9887", "n:793720", "n:-0.16"}}, {"Bakery", {"091 495 2532", "n:140105", "n:0.05"}}}},
        {"seeded-a2ps-figures-grouped-by-blanks-under-a-heading-of-two-words",
         {{"Region", {"Account", "Note", "FY (2020)", "(2020)", "Expenses"}},
          {"Long Acre", {"Kilo", "n:341366", "n:72009.4", "n:-1723"}},
          {"High Street", {"Wharf", "ok", "n:1.02", "n:32741.5", "n:11"}}}},
        {"seeded-reportlab-currency-in-its-figures-text-before-signed-figures",
         {{"Delta", {"see (7)", "n:96", "28.28 $-", "n:-74.49", "n:1995"}},
          {"Kilo", {"ok", "n:1", "n:1.07", "n:-96.56", "n:2024"}}}},
        {"seeded-reportlab-mono-currency-in-its-figures-text-before-years",
         {{"Region", {"Remark", "Net", "Year", "Rate", "Yield", "Orders"}},
          {"Abbey", {"n:-331.16", "n:2020", "n:0.02", "n:1.187", "n:374"}},
          {"Quarry", {"-", "n:1994", "n:0.23", "..."}},
          {"Dairy", {"n:-63322.2", "n:2016", "n:1.08", "n:0.495", "n:33658"}}}},
        {"seeded-writer-mono-notes-repeated-flush-right",
         {{"Clay Pits", {"n:0.595", "(4)", "(2019)", "open"}},
          {"Low Country", {"n:-0.548", "(8)", "see (4)", "open"}},
          {"Long Acre", {"n:1.173", "(8)", "see (4)", "new"}}}},
        {"seeded-calc-currency-in-its-figures-text-before-coordinates",
         {{"Site", {"Amount", "Position", "Opened"}},
          {"Old Town", {"n:-289.31", "(-48.83, 9.00)", "n:2012"}},
          {"Far North", {"\xE2\x80\x93", "(-38.98, 7.28)", "n:2015"}}}},
        {"seeded-chromium-currency-in-its-figures-text-before-counts",
         {{"East Marsh", {"Review", "n:3", "n:54298", "(8,4)", "n:-1919.43", "062 377 8352"}},
          {"Oak Grove", {"On hold", "n:1", "n:59796", "(1,1)", "n:10.37", "081 101 8985"}}}},
        {"seeded-calc-counts-before-centred-figures-grouped-by-points",
         {{"Clay Pits", {"(6)", "n:11", "n:114352", "(2019)", "n:747049"}},
          {"Upper Vale", {"(2020)", "n:25", "n:1116.68", "(7)", "n:16216.7"}}}},
        {"seeded-writer-mono-rows-padded-apart-figures-before-notes",
         {{"Account", {"Position", "Growth", "Expenses", "Income", "Ref"}},
          {"Upper Vale", {"(-54,06; -9,92)", "n:0.986", "n:-560.63", "n:17491.4", "(1)"}},
          {"Long Acre", {"(24,68; -7,40)", "n:0.824", "n:113.05", "n:-483639", "(5)"}}}},
        {"seeded-calc-mono-notes-of-a-repeated-word-set-flush-right",
         {{"Granary", {"093 689 6888", "Review", "see (4)", "n:26", "n:-7.8394e+06"}},
          {"Tango", {"098 717 4983", "new", "see (3)", "n:3", "n:7328.07"}},
          {"Wharf", {"025 865 6037", "ok", "ok", "n:2", "n:-6.27411e+06"}}}},
        {"seeded-writer-mono-notes-of-a-repeated-word-set-flush-left",
         {{"South West", {"(12,2)", "Kings Cross", "see (4)"}},
          {"North East", {"(4,2)", "Clay Pits", "see (1)"}},
          {"Stone Bridge", {"(12,1)", "River Side", "(8)"}}}},
        {"seeded-calc-mono-figures-grouped-by-blanks-under-a-heading-of-two-words",
         {{"Region", {"Visits", "Units", "FY (2020)", "Remark", "FY 2021", "Cost"}},
          {"Low Country", {"n:2", "n:351", "n:1425.64", "(2019)", "n:0.84", "n:547.64"}},
          {"Hill Top", {"n:247", "n:630", "n:1.01845e+06", "(6)", "n:30", "n:-41.02"}},
          {"Alpha", {"n:262", "n:1179", "n:300.63", "(3)", "n:0.59", "\xE2\x80\x93"}}}},
        {"seeded-chromium-mono-phones-a-blank-after-figures",
         {{"Branch", {"Note", "Orders", "Ref", "n:2023", "Actual", "Line"}},
          {"Delta", {"(4)", "n:572", "(7)", "n:539", "n:-3.89226e+06", "075 591 3844"}},
          {"Orchard", {"(1)", "n:43546", "(2020)", "n:-13421", "n:4360.83", "052 314 6831"}}}},
        {"seeded-chromium-mono-phones-a-blank-after-bracketed-years",
         {{"Forge", {"n:0.2172", "n:11", "(7)", "034 314 5058"}},
          {"Mill Lane", {"n:0.9516", "n:-1", "(2020)", "054 593 3611"}}}},
        {"seeded-chromium-counts-before-figures-grouped-by-blanks",
         {{"Brewery", {"n:2825", "n:62315", "022 260 6218"}},
          {"Lodge", {"n:18721", "n:14", "063 883 5155"}},
          {"Rectory", {"n:4008", "n:2317", "069 797 2838"}},
          {"North East", {"n:61167", "23 792-", "082 165 9006"}}}},
        {"seeded-tex-euro-figures-after-figures-grouped-by-blanks",
         {{"Low Country", {"n:-416.64", "n:9.91035e+06"}},
          {"East Marsh", {"n:205010", "n:347.64"}},
          {"Old Town", {"n:-571.33", "n:75503.2"}},
          {"New Quay", {"n:10775.3", "n:-152155"}}}},
        {"seeded-tex-bracketed-euro-a-blank-before-its-figure",
         {{"High Street", {"n:-1296.05", "n:2022", "(7)"}},
          {"River Side", {"n:-4.4", "n:2009", "FY (2020) only"}},
          {"Green Park", {"n:-230003", "n:2008", "FY (2020) only"}}}},
        {"seeded-tex-counts-of-changing-widths-a-word-space-apart",
         {{"Account", {"Units", "Staff"}},
          {"Bakery", {"n:3009", "n:44014"}},
          {"Zulu", {"n:167", "n:1775"}},
          {"Oscar", {"n:82290", "n:12795"}}}},
        {"seeded-reportlab-bracketed-amounts-before-years",
         {{"Branch", {"Actual", "Year", "Item"}},
          {"Mill Lane", {"n:-352522", "n:2010", "Kilo"}},
          {"Oak Grove", {"n:-1.19174e+06", "n:2022", "Forge"}},
          {"North East", {"n:-156", "n:1993", "Brewery"}}}},
        {"seeded-calc-notes-and-a-bracketed-year-before-years",
         {{"Item", {"Since", "Account", "Note", "Year"}},
          {"Orchard", {"n:1990", "Stone Bridge", "(2)", "n:1991"}},
          {"Quarry", {"n:2020", "Bakery", "(2019)", "n:2018"}}}},
        {"seeded-calc-years-before-phones-under-headings-as-wide",
         {{"Site", {"Since", "Year", "Phone", "Units", "(2020)"}},
          {"Long Acre", {"n:2009", "n:2010", "079 795 8060", "n:90", "n:7.6"}}}},
        {"seeded-writer-years-before-phones-under-headings-as-wide",
         {{"Account", {"Built", "Contact", "Name", "Notes"}},
          {"Clay Pits", {"n:1999", "026 819 6876", "New Quay", "(12)"}}}},
        {"seeded-reportlab-years-before-years-under-headings-as-wide",
         {{"Branch name", {"Status", "Built", "Year", "Ref", "Remark", "Note"}},
          {"Kilo", {"Audit done", "n:2017", "n:2014", "(2)", "see (6)"}}}},
        {"seeded-reportlab-mono-cells-drawn-apart-a-blank-apart",
         {{"Name", {"(2019)", "Ref", "n:2023"}},
          {"Oak Grove", {"n:-0.67", "see (4)", "n:107.8"}},
          {"Green Park", {"n:-14.04", "FY (2020) only", "n:97184.1"}},
          {"East Marsh", {"n:-29.09", "(2019) note", "n:-320.3"}}}},
        {"seeded-calc-zero-dash-before-signed-currency-figures",
         {{"Red Bank", {"n:72.48", "n:8814", "n:-803.61", "n:3", "n:-1833.08", "n:626.46"}},
          {"Foundry", {"1,26-", "n:591", "n:-1.56596e+06", "n:-42515", "n:-41680.6", "n:8565.09"}}}},
        {"seeded-chromium-notes-a-word-space-after-names",
         {{"Green Park", {"(2019)", "n:821622", "n:1", "n:1080", "n:2008", "n:19"}},
          {"West End", {"(2020)", "n:-53.35", "n:1", "n:266", "n:1995", "n:-2"}}}},
        {"seeded-reportlab-notes-a-word-space-after-names",
         {{"Old Town", {"(4)", "n:2018", "Audit done", "(12)", "n:-7578.19", "n:2005"}},
          {"Harbour", {"(12)", "n:2013", "On hold", "(6)", "n:-1748.86", "n:1993"}},
          {"South West", {"(7)", "n:2020", "open", "(1)", "n:2114.06", "n:2019"}}}},
        {"seeded-reportlab-years-a-word-space-before-notes",
         {{"Branch name", {"Sales", "Cell", "Item", "Built", "Notes"}},
          {"Bravo", {"n:-402044", "(3,6)", "South West", "n:2010", "(2)"}},
          {"Kilo", {"n:-660", "(8,6)", "Hill Top", "n:2024", "(7)"}}}},
        {"seeded-chromium-mono-notes-a-blank-before-figures",
         {{"Branch name", {"Opened", "Notes", "Revenue"}},
          {"Tango", {"n:2024", "(12)", "n:-5699.06"}},
          {"Lodge", {"n:2020", "(1)", "n:13"}}}},
        {"seeded-tex-centred-figures-after-names",
         {{"East Marsh", {"n:-0.73", "n:22.59", "n:-105.86", "(6)"}},
          {"Stone Bridge", {"n:-3.76", "n:8.53", "n:-744791", "(8)"}},
          {"Old Town", {"n:-25.02", "n:-4.4", "n:-1984.72", "(7)"}}}},
        {"seeded-chromium-mono-centred-notes-before-names",
         {{"Red Bank", {"n:163", "n:1", "(8)", "High Street", "see (5)"}},
          {"North East", {"n:45", "n:6", "(2020)", "Long Acre"}}}},
        {"seeded-enscript-frame-of-words-one-blank-apart",
         {{"Item", {"Notes", "Type"}},
          {"Lodge", {"(3)", "On hold"}},
          {"Tannery", {"see (4)", "open"}},
          {"Rectory", {"see (8)", "ok"}}}},
        {"seeded-a2ps-frame-of-words-one-blank-apart",
         {{"Low Country", {"Granary", "Green Park", "Foundry", "closed"}},
          {"Tango", {"Alpha", "Stone Bridge", "Smithy", "new"}},
          {"Bakery", {"Dairy", "Clay Pits", "Tannery", "Audit done"}}}},
        {"seeded-enscript-frame-of-words-with-row-names",
         {{"november", {"High Street", "ok"}}, {"juliet", {"Kings Cross", "Review"}}}},
        {"seeded-reportlab-mono-names-flush-right-before-names-flush-left",
         {{"Item", {"Amount", "Rate", "Branch name", "Name", "Owed", "Status"}},
          {"South West", {"n:44074.6", "n:0.82", "Rectory", "Orchard", "724.89-", "On hold"}},
          {"Kings Cross", {"n:-767.86", "n:0.579", "Zulu", "Lodge", "n:14922", "Review"}}}},
    };
    const std::string fixtures = std::string(PAPERLANE_FIXTURES_DIR) + "/pdf/";
    for (const auto& table : tables) {
        SCOPED_TRACE(table.fixture);
        const std::string xlsx = qvtest::convertWithCli(fixtures + table.fixture + ".pdf", "xlsx", scratch.path());
        ASSERT_FALSE(xlsx.empty());
        int status = -1;
        const std::string dump = script("xlsx_dump.py", qvtest::quoted(xlsx), &status);
        ASSERT_EQ(status, 0) << dump;
        const auto rowsByLabel = rowsOfDumpByLabel(dump);
        for (const auto& [label, cells] : table.rows) {
            SCOPED_TRACE(label);
            const auto found = rowsByLabel.find(label);
            ASSERT_NE(found, rowsByLabel.end()) << dump;
            // A row ending in "..." gives its first cells only.
            if (!cells.empty() && cells.back() == "...") {
                const std::vector<std::string> first(cells.begin(), cells.end() - 1);
                const std::vector<std::string>& row = found->second.back();
                EXPECT_EQ(std::vector<std::string>(row.begin(), row.begin() + std::min(row.size(), first.size())), first)
                    << dump;
            } else {
                EXPECT_EQ(found->second.back(), cells) << dump;
            }
        }
    }
}

// A fixed-pitch listing of integers two blanks apart, set at several sizes
// glyph by glyph and once with blank glyphs, and a book's index whose page
// references stand in a column and on lines of their own: no number cell
// holds a value the page does not print ("45190  1" was 451901, "148, 148,
// 149" 148148149, "412,413,414,417,421,423,428" 4.12e20).
TEST_F(ExcelNumbersCliTest, ListingsAndAnIndexInventNoNumber)
{
    const std::string pdf = scratch.file("listing.pdf");
    cairo_surface_t* surface = cairo_pdf_surface_create(pdf.c_str(), 595.0, 842.0);
    cairo_t* cr = cairo_create(surface);
    const char* const rows[3] = {"OBS  ID  START    END  N  RATE", "  1  P  23646  45190  1  21.2",
                                 "  2  Q  55166  56271  58  21.2"};
    double y = 40.0;
    for (double size : {7.0, 8.5, 9.0, 10.0, 11.0}) {
        selectFont(cr, "DejaVu Sans Mono", size);
        for (const char* row : rows) {
            qvtest::pitchLine(cr, 60.0, y, advance(cr, "0"), row);
            y += 1.4 * size;
        }
        y += 10.0;
    }
    selectFont(cr, "DejaVu Sans Mono", 9.0);
    for (const char* row : rows) {
        show(cr, 60.0, y, row);
        y += 13.0;
    }
    cairo_show_page(cr);

    selectFont(cr, "DejaVu Serif", 9.0);
    const char* const entries[3][2] = {
        {"Nestle", "412,413,414,417,421,423,428"}, {"Danone", "38, 41, 120"}, {"Unilever", "7, 12 345"}};
    y = 60.0;
    for (const auto& entry : entries) {
        show(cr, 60.0, y, entry[0]);
        show(cr, 200.0, y, entry[1]);
        y += 13.0;
    }
    y += 20.0;
    show(cr, 60.0, y, "abline, see also lines,");
    show(cr, 72.0, y + 12.0, "148, 148, 149, 149, 150, 151");
    show(cr, 60.0, y + 24.0, "array, 21, 27, 34, 58");
    ASSERT_TRUE(qvtest::finishCairoPdf(surface, cr));

    ASSERT_TRUE(convert("listing.pdf", "xlsx"));
    const std::string found = script("invented_numbers.py", qvtest::quoted(scratch.path()) + " " + qvtest::quoted(pdf));
    EXPECT_EQ(found.find("invented:"), std::string::npos) << found;
    EXPECT_EQ(found.find("missing:"), std::string::npos) << found;
    // The listing's figures are number cells of their own.
    EXPECT_EQ(found.find("cells: 0\n"), std::string::npos) << found;
}

} // namespace

namespace {

// A cell as a reader takes it: a text as printed, or a number's value.
struct ReadCell {
    std::string text;
    bool number = false;
    double value = 0.0;
    // A figure this build may leave as printed text ("20.29-").
    bool orText = false;
};
ReadCell num(double value)
{
    return {"", true, value};
}
ReadCell numOrText(double value, const char* printed)
{
    return {printed, true, value, true};
}

// The rows of a sheet, in order, each with all of its cells (its label
// first): a row holding a cell more or less is a cell glued or cut.
void expectRowsInOrder(const std::vector<Cell>& sheet, const std::vector<std::vector<ReadCell>>& rows,
                       const std::string& listing)
{
    std::map<int, std::vector<Cell>> byRow;
    for (const Cell& cell : sheet)
        if (!cell.shown.empty())
            byRow[cell.row].push_back(cell);
    for (auto& [row, cells] : byRow)
        std::stable_sort(cells.begin(), cells.end(), [](const Cell& a, const Cell& b) { return a.column < b.column; });
    auto at = byRow.begin();
    for (const std::vector<ReadCell>& expected : rows) {
        const std::string label = expected.front().number ? std::to_string(static_cast<int>(expected.front().value))
                                                          : expected.front().text;
        SCOPED_TRACE(label);
        while (at != byRow.end() && at->second.front().shown != label)
            ++at;
        ASSERT_NE(at, byRow.end()) << listing;
        const std::vector<Cell>& cells = at->second;
        ASSERT_EQ(cells.size(), expected.size()) << listing;
        for (size_t k = 1; k < cells.size(); ++k) {
            SCOPED_TRACE(cells[k].shown);
            if (!(expected[k].orText && cells[k].type == "s"))
                EXPECT_EQ(cells[k].type, expected[k].number ? "n" : "s");
            if (expected[k].orText && cells[k].type == "s") {
                EXPECT_EQ(cells[k].shown, expected[k].text);
            } else if (expected[k].number && cells[k].type == "n") {
                EXPECT_NEAR(std::stod(cells[k].value), expected[k].value, 1e-9);
            } else if (!expected[k].number) {
                EXPECT_EQ(cells[k].shown, expected[k].text);
                EXPECT_EQ(cells[k].csv, expected[k].text);
            }
        }
        ++at;
    }
}

} // namespace

// Cells stand apart where their columns part them, however close the
// producer sets them (tests/fixtures/pdf/make-cell-cutting-fixtures.py):
// Calc's right-aligned figures a cell's padding before the left-aligned
// text of the next column were one text with it ("(790,000.00) see (2)",
// "-45 see (4)", "25.5% see (4)", "0.50 £ ok", "-45 net" in a column of a
// single note, and a heading right-aligned over its figures, "Net Branch");
// R's frames set by enscript and a2ps take their columns from
// the heading line and every row ("2 Low Country", "(0.0 %) (100.0 %)",
// "Hill Top (0.5 %) 100,000.00-", a row without a note glued); a minus sign
// Writer sets larger than the digits it touches went to a cell of its own
// and left the figure positive ("−" | 0.25); pdfTeX's U+2212 figures at the
// default column separation keep cells of their own; and a searchable
// scan's "|" in prose, over the word spaces of the lines around it, stays.
TEST_F(ExcelNumbersCliTest, CellsPartWhereTheirColumnsDo)
{
    std::string books = convertFixtures({"libreoffice-notes-after-figures", "writer-larger-minus",
                                         "enscript-frame-columns", "a2ps-frame-columns", "tex-minus-columns",
                                         "scan-prose-bars"});
    ASSERT_FALSE(books.empty());
    int status = -1;
    const std::string listing = script("shown_cells.py", books + qvtest::quoted(scratch.path()), &status);
    if (status == 77)
        GTEST_SKIP() << listing;
    ASSERT_EQ(status, 0) << listing;
    const std::vector<Cell> all = cellsOf(listing);

    using Rows = std::vector<std::vector<ReadCell>>;
    const Rows calcNotes = {
        {{"Item"}, {"Amount"}, {"Note"}, {"Share"}, {"Remark"}},
        {{"Rent"}, num(-790000), {"see (2)"}, num(0.255), {"see (4)"}},
        {{"Power"}, num(-0.75), num(0.5), {"FY (2020) only"}},
        {{"Water"}, num(1234.5), {"new (2019)"}, num(-0.071), {"ok"}},
        {{"Tax"}, num(45210), {"ok"}, num(0.125), {"(030) 1234"}},
    };
    const Rows calcCounts = {
        {{"North"}, num(-45), {"see (4)"}, num(3.14), num(0.5), {"net"}},
        {{"South"}, num(123456), {"est."}, num(0.5), num(1234.5), {"new (2019)"}},
        {{"East"}, num(1200), {"a b c"}, num(3.14), num(-99), {"ok"}},
        {{"West"}, num(7), {"tbd (1)"}, num(0.5), num(12.5)},
    };
    const Rows calcOneNote = {{{"Two"}, num(7)}, {{"Three"}, num(-45), {"net"}}, {{"Four"}, num(1234)}};
    const Rows calcGerman = {{{"Eins"}, num(0.125), {"(030) 1234"}}, {{"Zwei"}, num(-0.071), {"(089) 5719"}}};
    const Rows calcHeadingOverFigures = {
        {{"Item"}, {"Net"}, {"Branch"}},
        {{"One"}, numOrText(-20.29, "20.29-"), {"Bravo"}},
        {{"Two"}, numOrText(-17895.83, "17,895.83-"), {"Red Bank"}},
        {{"Three"}, num(14784.54), {"Gamma"}},
    };
    const Rows writerSigns = {
        {{"Change"}, num(-0.25), num(3.5)}, {{"Loss"}, num(-45.1), {"ok"}},   {{"Margin"}, num(-45.1), {"ok"}},
        {{"Rate"}, num(-0.5), num(3.5)},    {{"Net"}, num(7), num(100)},      {{"Share"}, {"\u201312%"}, {"ok"}},
        {{"Drop"}, {"\u20131,234.50"}, num(12)}, {{"The change was \u22120.25 this year."}},
    };
    auto frameRows = [](const std::string& minus) {
        return Rows{
            {{"place"}, {"share"}, {"change"}},
            {num(1), {"Far North"}, num(0.005), num(0.457)},
            {num(2), {"Low Country"}, {"(0.0 %)"}, num(-1)},
            {num(3), {"North East"}, num(-1), num(-0.001)},
            {{"site"}, {"share"}, {"net"}, {"state"}},
            {{"delta0"}, {"North East"}, num(0.457), num(12345.67), {"NA"}},
            {{"alpha2"}, {"Hill Top"}, num(-0.005), {"100,000.00" + minus}, {"alpha"}},
            {{"row3"}, {"Old Town Hall"}, num(0.001), {"45,210.00" + minus}, {"gamma"}},
            {{"kind"}, {"note"}, {"amount"}, {"where"}},
            {num(1), {"delta"}, {"see 3"}, num(1234567.89), {"Old Town Hall"}},
            {num(2), {"delta"}, num(3.25), {"North East"}},
            {num(3), {"NA"}, {"(2020) note"}, num(7.75), {"Far North"}},
        };
    };
    const Rows texMinus = {
        {{"Gamma"}, num(-120), num(45210)},
        {{"North East"}, num(1234.5), num(-1234567.89)},
        {{"One"}, num(-98.25), num(-0.5)},
        {{"Beta"}, num(0.125), num(-7.25)},
    };
    const struct {
        const char* book;
        int sheet;
        Rows rows;
    } tables[] = {
        {"libreoffice-notes-after-figures", 1, calcNotes}, {"libreoffice-notes-after-figures", 2, calcCounts},
        {"libreoffice-notes-after-figures", 3, calcOneNote}, {"libreoffice-notes-after-figures", 4, calcGerman},
        {"libreoffice-notes-after-figures", 5, calcHeadingOverFigures},
        {"writer-larger-minus", 1, writerSigns},           {"enscript-frame-columns", 1, frameRows("-")},
        {"a2ps-frame-columns", 1, frameRows("\u2212")},    {"tex-minus-columns", 1, texMinus},
        {"tex-minus-columns", 2, texMinus},                {"tex-minus-columns", 3, texMinus},
    };
    for (const auto& table : tables) {
        SCOPED_TRACE(std::string(table.book) + ", sheet " + std::to_string(table.sheet));
        expectRowsInOrder(sheetCells(all, table.book, table.sheet), table.rows, listing);
    }
    // Every "|" the scan's prose prints is kept, in the workbook and the CSV
    // file alike.
    size_t shown = 0, held = 0;
    for (const Cell& cell : sheetCells(all, "scan-prose-bars", 1)) {
        shown += static_cast<size_t>(std::count(cell.shown.begin(), cell.shown.end(), '|'));
        held += static_cast<size_t>(std::count(cell.csv.begin(), cell.csv.end(), '|'));
    }
    EXPECT_EQ(shown, 8u) << listing;
    EXPECT_EQ(held, 8u) << listing;
}
