// Number recognition of single-run cells: category, format code and value
// for the texts a sheet meets, with the separators of the options.
#include "ExcelTestSupport.h"

#include "excel/QVExcelNumber.h"
#include "excel/QVExcelStyle.h"

#include <gtest/gtest.h>

#include <string>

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

TEST(NumberFormatCode, ParenthesisedSymbolBehindTheDigitsStaysBehind)
{
    EXPECT_EQ(qv::numberFormatCode(2, 0, true, 2, 2, "\"€\"", false, false), "#,##0.00\"€\"_);(#,##0.00)\"€\"");
    EXPECT_EQ(qv::numberFormatCode(0, 0, false, 4, 2, "\"$\"", true, true), "\"$\"* 0_);[Red]\"$\"* (0)");
    EXPECT_EQ(qv::numberFormatCode(0, 0, false, 5, 0, "", false, false), "");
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
