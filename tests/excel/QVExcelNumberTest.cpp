// Number recognition of single-run cells: category, format code and value
// for the texts a sheet meets, with the separators of the options.
#include "ExcelTestSupport.h"

#include "excel/QVExcelNumber.h"
#include "excel/QVExcelStyle.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace {

using qv::QVExcelNumber;

struct NumberCase {
    const char* text;
    int32_t thousandSeparator; // the option: 0 automatic, 1 ",", 2 "."
    bool red;
    bool isNumber;
    int32_t category;
    int32_t numFmtId;
    const char* formatCode;
    const char* value;
    // The decimal mark the page's other numbers use (0: they do not tell).
    char pageDecimal = 0;
    // Whether the page shows its negatives by colour alone.
    bool redIsNegative = true;
};

class NumberRecognition : public ::testing::TestWithParam<NumberCase> {};

TEST_P(NumberRecognition, GivesCategoryFormatAndValue)
{
    const NumberCase& c = GetParam();
    exceltest::ExcelOptions options;
    options.options.thousandSeparator = c.thousandSeparator;
    options.apply();
    qv::QVAutoreleaseScope pool;
    qv::QVColor color = c.red ? qv::QVColor(1.0, 0.0, 0.0, 1.0) : qv::QVColor();
    QVExcelNumber number;
    number.textColor = &color;
    number.pageDecimalSeparator = c.pageDecimal;
    number.redIsNegative = c.redIsNegative ? 1 : 0;
    qv::NumberCategoryForString(&number, qv::QVString::stringWithCString(c.text));
    ASSERT_EQ(number.isNumber != 0, c.isNumber) << c.text;
    if (!c.isNumber)
        return;
    EXPECT_EQ(number.category, c.category) << c.text;
    EXPECT_EQ(number.numFmtId, c.numFmtId) << c.text;
    EXPECT_STREQ(number.formatCode->bytes, c.formatCode) << c.text;
    EXPECT_STREQ(number.value->bytes, c.value) << c.text;
}

const std::string kFortyNine(49, '1');

// The examples read with the separator "," unless one is named; 0 lets the
// text tell its own separators.

INSTANTIATE_TEST_SUITE_P(
    Texts, NumberRecognition,
    ::testing::Values(
        NumberCase{"1234", 1, false, true, 0, 0, "", "1234"},
        NumberCase{"12.50", 1, false, true, 1, -1, "0.00_ ", "12.50"},
        NumberCase{"1,234.5", 0, false, true, 1, -1, "#,##0.0_ ", "1234.5"},
        NumberCase{"1,234.5", 1, false, true, 1, -1, "#,##0.0_ ", "1234.5"},
        NumberCase{"000", 1, false, true, 1, -1, "000_ ", "000"},
        NumberCase{"-42", 0, false, true, 0, 0, "", "-42"},
        NumberCase{"(42)", 0, false, true, 1, -1, "0_);(0)", "-42"},
        NumberCase{"42", 0, true, true, 1, -1, "0;[Red]0", "-42"},
        NumberCase{"4", 0, true, true, 0, 0, "", "4"},
        NumberCase{"$1,234.56", 0, false, true, 2, -1, "\"$\"#,##0.00_);(\"$\"#,##0.00)", "1234.56"},
        NumberCase{"$ 1,234.56", 0, false, true, 2, -1, "\"$\"* #,##0.00_);(\"$\"* #,##0.00)", "1234.56"},
        NumberCase{"12.5%", 1, false, true, 6, -1, "0.0%", "0.125"},
        // A percentage keeps every digit (single precision would give
        // 123456.789062).
        NumberCase{"12345678.9%", 1, false, true, 6, -1, "0.0%", "123456.789"},
        NumberCase{"1.234,5", 2, false, true, 1, -1, "#,##0.0_ ", "1234.5"},
        // A currency text behind the digits stays behind them.
        NumberCase{"5 €", 1, false, true, 2, -1, "#,##0* \"€\"_);(#,##0* \"€\")", "5"},
        NumberCase{"USD 5", 1, false, true, 2, -1, "\"USD\"* #,##0_);(\"USD\"* #,##0)", "5"},
        NumberCase{"abc", 0, false, false, 0, 0, "", ""},
        NumberCase{kFortyNine.c_str(), 0, false, false, 0, 0, "", ""}));

// Digit groups join into one number only as printed thousands do; more
// digits than a cell holds exactly are text.
INSTANTIATE_TEST_SUITE_P(
    Grouping, NumberRecognition,
    ::testing::Values(NumberCase{"55166 56271", 0, false, false, 0, 0, "", ""},
                      NumberCase{"1 45190 1", 0, false, false, 0, 0, "", ""},
                      NumberCase{"58 21.2", 0, false, false, 0, 0, "", ""},
                      // Dialling codes and lines, not thousands.
                      NumberCase{"080 652", 0, false, false, 0, 0, "", ""},
                      NumberCase{"064 938 0049", 0, false, false, 0, 0, "", ""},
                      NumberCase{"148, 148, 149", 0, false, false, 0, 0, "", ""},
                      NumberCase{"412,413,414,417,421,423,428", 0, false, false, 0, 0, "", ""},
                      NumberCase{"1234567890123456", 0, false, false, 0, 0, "", ""},
                      NumberCase{"123456789012345", 0, false, true, 1, -1, "0_ ", "123456789012345"},
                      NumberCase{"15 455", 0, false, true, 1, -1, "## ##0_ ", "15455"},
                      NumberCase{"12 345.678 9", 0, false, true, 1, -1, "## ##0.000 0_ ", "12345.6789"},
                      NumberCase{"1234.50", 0, false, true, 1, -1, "0.00_ ", "1234.50"},
                      NumberCase{".25", 0, false, true, 1, -1, "#.00_ ", "0.25"}));

// Signs, currency texts and percent signs stand where the page prints them.
INSTANTIATE_TEST_SUITE_P(
    Signs, NumberRecognition,
    ::testing::Values(NumberCase{"($3,635)", 0, false, true, 2, -1, "\"$\"#,##0_);(\"$\"#,##0)", "-3635"},
                      NumberCase{"$(1)", 0, false, true, 2, -1, "\"$\"#,##0_);\"$\"(#,##0)", "-1"},
                      NumberCase{"-$1", 0, false, true, 2, -1, "\"$\"#,##0;-\"$\"#,##0", "-1"},
                      // Two signs (a zero's dash run on into the next
                      // column's figure) make no number a cell could store.
                      NumberCase{"- -434 €", 0, false, false, 0, 0, "", ""},
                      NumberCase{"--434 €", 0, false, false, 0, 0, "", ""},
                      NumberCase{"--12.5", 0, false, false, 0, 0, "", ""},
                      NumberCase{"$-1", 0, false, true, 2, -1, "\"$\"#,##0;\"$\"-#,##0", "-1"},
                      NumberCase{"(13.2%)", 0, false, true, 6, -1, "0.0%_);(0.0%)", "-0.132"},
                      NumberCase{"(100%)", 0, false, true, 6, -1, "0%_);(0%)", "-1"},
                      NumberCase{"-1", 0, false, true, 0, 0, "", "-1"}));

// Accounting formats print the sign and currency at the cell's left edge
// and the figure at its right, a dash for zero: the fill keeps them apart
// in the cell's format too.
INSTANTIATE_TEST_SUITE_P(
    Accounting, NumberRecognition,
    ::testing::Values(
        NumberCase{"-$      120.75", 0, false, true, 2, -1, "\"$\"* #,##0.00;-\"$\"* #,##0.00", "-120.75"},
        NumberCase{"-$      120.75", 0, true, true, 2, -1, "\"$\"* #,##0.00;[Red]-\"$\"* #,##0.00", "-120.75"},
        NumberCase{"$     (120.75)", 0, false, true, 2, -1, "\"$\"* #,##0.00_);\"$\"* (#,##0.00)", "-120.75"},
        NumberCase{"$        -", 0, false, true, 2, -1, "\"$\"* #,##0_);\"$\"* (#,##0);\"$\"* \"-\"_)", "0"},
        NumberCase{"€ -", 0, false, true, 2, -1, "\"€\"* #,##0_);\"€\"* (#,##0);\"€\"* \"-\"_)", "0"},
        NumberCase{"$-", 0, false, false, 0, 0, "", ""}, NumberCase{"$ - -", 0, false, false, 0, 0, "", ""},
        NumberCase{"-", 0, false, false, 0, 0, "", ""}));

// A true minus sign (U+2212, as TeX and HTML print one) signs a figure as a
// hyphen-minus does; the format shows it as printed.
INSTANTIATE_TEST_SUITE_P(
    TrueMinusSign, NumberRecognition,
    ::testing::Values(
        NumberCase{"\u2212" "310.40", 0, false, true, 1, -1, "0.00_ ;\"\u2212\"0.00_ ", "-310.40"},
        NumberCase{"\u2212" "1,250.75", 0, false, true, 1, -1, "#,##0.00_ ;\"\u2212\"#,##0.00_ ", "-1250.75"},
        NumberCase{"\u2212" "12 345.67", 0, false, true, 1, -1, "## ##0.00_ ;\"\u2212\"## ##0.00_ ", "-12345.67"},
        NumberCase{"\u2212" "406", 0, false, true, 1, -1, "0_ ;\"\u2212\"0_ ", "-406"},
        NumberCase{"\u2212" "12.5%", 0, false, true, 6, -1, "0.0%;\"\u2212\"0.0%", "-0.125"},
        NumberCase{"\u2212$1", 0, false, true, 2, -1, "\"$\"#,##0;\"\u2212\"\"$\"#,##0", "-1"},
        NumberCase{"\u2212" "9,065.70", 0, true, true, 1, -1, "#,##0.00;[Red]\"\u2212\"#,##0.00", "-9065.70"},
        NumberCase{"\u2212" "0", 0, false, false, 0, 0, "", ""},
        NumberCase{"12\u2212" "5", 0, false, false, 0, 0, "", ""}));

// The currency after the figure: the sign at the cell's left edge, zero a
// dash and the currency.
INSTANTIATE_TEST_SUITE_P(
    AccountingCurrencyAfter, NumberRecognition,
    ::testing::Values(
        NumberCase{"- 120,75 €", 0, false, true, 2, -1, "#,##0.00* \"€\";-#,##0.00* \"€\"", "-120.75", ','},
        NumberCase{"-   €", 0, false, true, 2, -1, "#,##0* \"€\"_);(#,##0)* \"€\";\"-\"* \"€\"_)", "0"},
        NumberCase{"-€", 0, false, false, 0, 0, "", ""}, NumberCase{"- € -", 0, false, false, 0, 0, "", ""}));

// A red figure shows the sign it prints; without one it is negative only
// where the page shows its negatives by colour alone. A zero has no sign a
// cell could show: printed with one it stays text.
INSTANTIATE_TEST_SUITE_P(
    RedAndZero, NumberRecognition,
    ::testing::Values(NumberCase{"-9,065.70", 0, true, true, 1, -1, "#,##0.00;[Red]-#,##0.00", "-9065.70"},
                      NumberCase{"-12.5%", 0, true, true, 6, -1, "0.0%;[Red]-0.0%", "-0.125"},
                      NumberCase{"$-1", 0, true, true, 2, -1, "\"$\"#,##0;[Red]\"$\"-#,##0", "-1"},
                      NumberCase{"9,065.70", 0, true, true, 1, -1, "#,##0.00;[Red]#,##0.00", "-9065.70"},
                      NumberCase{"9,065.70", 0, true, true, 1, -1, "#,##0.00_ ", "9065.70", 0, false},
                      NumberCase{"2024", 0, true, true, 0, 0, "", "2024", 0, false},
                      NumberCase{"0.00", 0, true, true, 1, -1, "0.00_ ", "0.00"},
                      NumberCase{"-0", 0, false, false, 0, 0, "", ""},
                      NumberCase{"-0.00", 0, true, false, 0, 0, "", ""},
                      NumberCase{"(0.0%)", 0, false, false, 0, 0, "", ""}));

// A comma is a decimal mark where the page's numbers use it so.
INSTANTIATE_TEST_SUITE_P(
    PageDecimalMark, NumberRecognition,
    ::testing::Values(NumberCase{"3,9", 0, false, false, 0, 0, "", "", '.'},
                      NumberCase{"3,9", 0, false, true, 0, 0, "", "3.9", ','},
                      NumberCase{"27,569", 0, false, true, 1, -1, "#,##0_ ", "27569", '.'},
                      NumberCase{"27,569", 0, false, true, 0, 0, "", "27.569", ','},
                      NumberCase{"1.5", 0, false, false, 0, 0, "", "", ','}));

struct ShownCase {
    const char* value;
    const char* formatCode;
    const char* shown;
};

class ShownNumber : public ::testing::TestWithParam<ShownCase> {};

// What a reader shows for a value in the formats the recognition writes.
TEST_P(ShownNumber, IsTheValueThroughItsFormat)
{
    EXPECT_EQ(qv::qv_excelShownNumber(GetParam().value, GetParam().formatCode), GetParam().shown)
        << GetParam().value << " in " << GetParam().formatCode;
}

INSTANTIATE_TEST_SUITE_P(
    Formats, ShownNumber,
    ::testing::Values(ShownCase{"-1", "0_);(0)", "(1)"}, ShownCase{"-3635", "\"$\"#,##0_);(\"$\"#,##0)", "($3,635)"},
                      ShownCase{"-1", "\"$\"#,##0_);\"$\"(#,##0)", "$(1)"},
                      ShownCase{"-0.132", "0.0%_);(0.0%)", "(13.2%)"}, ShownCase{"-1", "0%", "-100%"},
                      ShownCase{"15455", "## ##0_ ", "15 455"},
                      ShownCase{"12345.6789", "## ##0.000 0_ ", "12 345.678 9"},
                      ShownCase{"0.002", "#.0%", ".2%"}, ShownCase{"1.1", "0.00_ ", "1.10"},
                      ShownCase{"2.345", "0.00", "2.35"}, ShownCase{"9.995", "#,##0.00", "10.00"},
                      ShownCase{"1234567.5", "#,##0.0_ ", "1,234,567.5"}, ShownCase{"-3.1", "0.0;[Red]0.0", "3.1"},
                      ShownCase{"-9065.7", "#,##0.00;[Red]-#,##0.00", "-9,065.70"},
                      ShownCase{"12", "000_ ", "012"}, ShownCase{"5", "#,##0* \"€\"_);(#,##0* \"€\")", "5€"},
                      ShownCase{"7108.3", "", "7108.3"}, ShownCase{"-2", "", "-2"}, ShownCase{"0.50", "", "0.5"},
                      // An accounting format's zero section.
                      ShownCase{"0", "\"$\"* #,##0.00_);\"$\"* (#,##0.00);\"$\"* \"-\"_)", "$-"},
                      ShownCase{"-2.5", "\"$\"* #,##0.00_);\"$\"* (#,##0.00);\"$\"* \"-\"_)", "$(2.50)"},
                      // A true minus sign as printed.
                      ShownCase{"-310.4", "0.00_ ;\"\u2212\"0.00_ ", "\u2212" "310.40"},
                      ShownCase{"0", "#,##0.00* \"€\";-#,##0.00* \"€\";\"-\"* \"€\"", "-€"}));

TEST(DecimalMarkOfText, OnlyWhereTheTextCanBeReadOneWay)
{
    const std::pair<const char*, char> cases[] = {
        {"7108.3", '.'}, {"1,234.5", '.'}, {"3,9", ','},   {"(3,9)", ','},   {"1.234,5", ','}, {"0,123", ','},
        {"1 234,5", ','}, {"27,569", 0},   {"1.234", 0},   {"1234", 0},      {"Table 3.1", 0}, {"1,234,567", 0},
        {"\u2212" "310.40", '.'},
        // Cells run together are no one number.
        {"35 1991 (10,12)", 0}, {"12 34,5", 0}, {"4,223 2006", 0}};
    for (const auto& [text, mark] : cases)
        EXPECT_EQ(qv::qv_excelDecimalMarkOfText(text), mark) << text;
}

TEST(NumberFormatCode, ParenthesisedSymbolBehindTheDigitsStaysBehind)
{
    EXPECT_EQ(qv::numberFormatCode(2, 0, true, 2, 2, "\"€\"", false, false), "#,##0.00\"€\"_);(#,##0.00)\"€\"");
    EXPECT_EQ(qv::numberFormatCode(0, 0, false, 4, 2, "\"$\"", true, true), "\"$\"* 0_);[Red]\"$\"* (0)");
    EXPECT_EQ(qv::numberFormatCode(0, 0, false, 5, 0, "", false, false), "");
    // Printed around the symbol, the parentheses stay around it.
    EXPECT_EQ(qv::numberFormatCode(2, 0, true, 2, 2, "\"€\"", false, false, true), "#,##0.00\"€\"_);(#,##0.00\"€\")");
}

// A zero printed "$ -" in a column of accounting figures takes their
// format, with a section showing zero as printed.
TEST(AccountingZeroFormat, TakesTheColumnsSectionsAndShowsADash)
{
    EXPECT_EQ(qv::qv_excelAccountingZeroFormat("\"$\"* #,##0.00_);\"$\"* (#,##0.00)", "$"),
              "\"$\"* #,##0.00_);\"$\"* (#,##0.00);\"$\"* \"-\"_)");
    EXPECT_EQ(qv::qv_excelAccountingZeroFormat("\"$\"* #,##0.00;[Red]-\"$\"* #,##0.00", "$"),
              "\"$\"* #,##0.00;[Red]-\"$\"* #,##0.00;\"$\"* \"-\"");
    EXPECT_EQ(qv::qv_excelAccountingZeroFormat("\"$\"#,##0.00", "$"), "\"$\"#,##0.00;-\"$\"#,##0.00;\"$\"\"-\"");
    // A column whose figures print the currency after them.
    EXPECT_EQ(qv::qv_excelAccountingZeroFormat("#,##0.00* \"€\";-#,##0.00* \"€\"", "€"),
              "#,##0.00* \"€\";-#,##0.00* \"€\";\"-\"* \"€\"");
}

TEST(NumberFormatIds, CustomCodesStartAt176AndAreFoundAgain)
{
    qv::QVAutoreleaseScope pool;
    qv::QVExcelStyle style;
    qv::QVString* first = qv::QVString::stringWithCString("0.00_ ");
    EXPECT_EQ(style.numFmtIdForFormatCode(first), 176);
    EXPECT_EQ(style.numFmtIdForFormatCode(qv::QVString::stringWithCString("0;[Red]0")), 177);
    EXPECT_EQ(style.numFmtIdForFormatCode(qv::QVString::stringWithCString("0.00_ ")), 176);
    EXPECT_EQ(style.numFmtIdForFormatCode(nullptr), -1);
}

} // namespace
