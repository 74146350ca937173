/*
 * Runs tables of texts through the functions that decide whether a text reads as a plain number, a
 * grouped number, a percentage or a currency amount, and which separators it uses. The category
 * functions take QVString objects and are told the separators, while IsThousandsGroupingValid,
 * StripCurrencySymbol and IsStringNumber work on plain char text. IsStringNumber gets no
 * separators and has to infer them from the text. Null and empty texts are ordinary rows that must
 * be refused, and the trace in each loop names the row that failed.
 */
#include "foundation/QVCString.h"
#include "foundation/QVNumberText.h"
#include "foundation/QVString.h"

#include <gtest/gtest.h>

#include <string>

using namespace qv;

namespace {

// Owns a QVString for one call; null stays null.
struct Text {
    explicit Text(const char* s) : string(s ? new QVString(-1, s) : nullptr) {}
    // A row with a null text leaves string null, so this relies on qv_release() accepting null.
    ~Text() { qv_release(string); }
    // A copied holder would release the same string a second time.
    Text(const Text&) = delete;
    Text& operator=(const Text&) = delete;
    QVString* string;
};

const char* show(const char* s)
{
    // Rows may hold a null text, and the trace message needs something printable for them.
    return s ? s : "(null)";
}

} // namespace

TEST(QVNumberTextTest, General)
{
    struct Row {
        const char* text;
        const char* decimal;
        bool expected;
    } rows[] = {
        {"12.5", ".", true},
        {"0.5", ".", true},
        {".5", ".", true},
        {"-12", ".", true},
        {"-0.5", ".", true},
        {"0", ".", true},
        {" 42 ", ".", true},
        {"12345678901", ".", true}, // 11 integer digits
        {"12,5", ",", true},
        {"05", ".", false},
        {"12.50", ".", false},
        // A trailing fraction zero is formatting a General cell would drop,
        // after a zero integer part as after any other.
        {"0.50", ".", false},
        {"1,234", ".", false},
        {"12.", ".", false},
        {"1-2", ".", false},
        {"--1", ".", false},
        {"-.5", ".", false},
        {"1.2.3", ".", false},
        {"123456789012", ".", false},
        {"12.5", ",", false},
        {"   ", ".", false},
        {"", ".", false},
        {nullptr, ".", false},
    };
    // General is the strict category: a text passes only in the form a General cell would show, so
    // "05", "12.50" and "1,234" fail although they are numbers. Outer spaces are ignored, and the
    // integer part may have 11 digits but not 12. A bare ".5" passes while "-.5" does not.
    for (const Row& row : rows) {
        SCOPED_TRACE(show(row.text));
        Text text(row.text), decimal(row.decimal);
        EXPECT_EQ(IsStringNumberCategory_General(text.string, decimal.string), row.expected);
    }
}

TEST(QVNumberTextTest, Number)
{
    struct Row {
        const char* text;
        const char* decimal;
        const char* thousands;
        bool expected;
    } rows[] = {
        {"1,234.50", ".", ",", true},
        {"1234", ".", ",", true},
        {"-1,234", ".", ",", true},
        {"1 234", ".", ",", true}, // the space is dropped
        {"1,234,567.5", ".", ",", true},
        {".5", ".", ",", true},
        {"0.50", ".", ",", true},
        {"1.234,5", ",", ".", true},
        {"1 234,5", ",", " ", true},
        {"12,34", ".", ",", false},
        {"1234,567", ".", ",", false},
        {",123", ".", ",", false},
        {"1,234.", ".", ",", false},
        {"1,234.5.6", ".", ",", false},
        {"12a", ".", ",", false},
        {"1 234", ",", " ", true},
        {"12 34", ",", " ", false},
        {nullptr, ".", ",", false},
    };
    // Unlike General, this category accepts trailing fraction zeros and thousands groups. Groups
    // are all or nothing: "1234" and "1,234" pass, "1234,567" fails because its first group has
    // four digits. A space is dropped unless it is itself the thousands separator; then "1 234"
    // passes and "12 34" fails.
    for (const Row& row : rows) {
        SCOPED_TRACE(show(row.text));
        Text text(row.text), decimal(row.decimal), thousands(row.thousands);
        EXPECT_EQ(IsStringNumberCategory_Number(text.string, decimal.string, thousands.string), row.expected);
    }
}

TEST(QVNumberTextTest, Percentage)
{
    struct Row {
        const char* text;
        int32_t expected;
    } rows[] = {
        {"12.5%", 2}, {"%", 2},   {" % ", 2},      {"-5%", 2},      {"1,234.5 %", 2},
        {"12.5", 0},  {"abc%", 0}, {"12%%", 0},    {nullptr, 0},    {"  ", 0},
    };
    Text decimal("."), thousands(",");
    // The result is 2 for a percentage and 0 otherwise. The sign alone counts, so "%" gives 2, but
    // whatever stands before it must be a number: "abc%" and "12%%" give 0.
    for (const Row& row : rows) {
        SCOPED_TRACE(show(row.text));
        Text text(row.text);
        EXPECT_EQ(IsStringNumberCategory_Percentage(text.string, decimal.string, thousands.string), row.expected);
    }
}

TEST(QVNumberTextTest, Currency)
{
    struct Row {
        const char* text;
        int32_t expected;
    } rows[] = {
        {"$1,234.50", 1},
        {"12 €", 2},
        {"HK$3", 1}, // the entry "HK$", not "HKD"
        {"USD 5", 1},
        {"5$", 2},
        {"£-5", 1},
        {"5 apples", 0},
        {"€", 0},
        {"$12,34", 0},
        {nullptr, 0},
    };
    Text decimal("."), thousands(",");
    // The result tells where the symbol stands: 1 in front, 2 behind, 0 for no currency amount.
    // What is left without the symbol must be a valid number, so "$12,34" fails on its group of
    // two digits, and a symbol alone gives 0, unlike a lone percent sign.
    for (const Row& row : rows) {
        SCOPED_TRACE(show(row.text));
        Text text(row.text);
        EXPECT_EQ(IsStringNumberCategory_Currency(text.string, decimal.string, thousands.string,
                                                  qv_currencySymbolTexts, qv_currencySymbolTextCount),
                  row.expected);
    }
}

TEST(QVNumberTextTest, AllDigitsAndGroupedInteger)
{
    struct Row {
        const char* text;
        bool allDigits;
        bool grouped; // with the thousands separator ","
    } rows[] = {
        {"1234", true, true},   {"1,234", false, true}, {"-1,234", false, true}, {"123", true, true},
        {"1,23", false, false}, {",", false, false},    {"-", false, false},      {"", false, false},
        {"12a", false, false},  {"1234,567", false, false}, {"1,234,567", false, true},
    };
    Text comma(",");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        Text text(row.text);
        // The two answers differ for the same text: "1,234" is grouped but not all digits, while
        // "123" is both, because one group needs no separator.
        EXPECT_EQ(IsStringAllDigits(text.string), row.allDigits);
        EXPECT_EQ(IsStringGroupedInteger(text.string, comma.string), row.grouped);
    }
    EXPECT_FALSE(IsStringAllDigits(nullptr));
}

TEST(QVNumberTextTest, StripCurrencySymbol)
{
    struct Row {
        const char* text;
        const char* expected;
    } rows[] = {
        {" -$12.50 ", "12.50"}, {"(5)", "5"}, {"12%", "12"},    {"abc", ""},      {"   ", ""},
        {"$", ""},              {"-(€7)", "7"}, {"12 EUR", "12 "}, {"x1", "x1"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        // The function edits the text in place, and a string literal must not be written to, so
        // each row is copied into a buffer first.
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%s", row.text);
        // Outer spaces, the sign, brackets, the percent sign and the symbol all go: "-(€7)"
        // becomes "7". A space next to a removed trailing symbol stays, so "12 EUR" becomes "12 ".
        StripCurrencySymbol(buffer, qv_currencySymbolTexts, qv_currencySymbolTextCount);
        EXPECT_STREQ(buffer, row.expected);
    }
    // Without a symbol table nothing is changed, not even the outer spaces, although the count
    // says 3.
    char untouched[] = " $5 ";
    StripCurrencySymbol(untouched, nullptr, 3);
    EXPECT_STREQ(untouched, " $5 ");
    // There is no result to compare here; the call only has to return.
    StripCurrencySymbol(nullptr, qv_currencySymbolTexts, qv_currencySymbolTextCount);
}

TEST(QVNumberTextTest, ThousandsGrouping)
{
    struct Row {
        const char* text;
        char separator;
        bool expected;
    } rows[] = {
        {"123,456.78", ',', true},
        // One to three digits in the first group, exactly three in every later
        // one: the commonest grouped numbers are accepted.
        {"1,234.56", ',', true},
        {"1,234,567", ',', true},
        {"-1,234", ',', true},
        {"1 234 567", ' ', true},
        {"1234", ',', true},
        {"1.234", '.', true}, // "." is always the decimal point here
        {"1,23", ',', false},
        {"1,2345", ',', false},
        {"1234,567", ',', false},
        {",123", ',', false},
        {"1,,234", ',', false},
        {"123,", ',', false},
        {"1,234-", ',', false},
        {"1,234.5a", ',', false},
        {".5", ',', false},
        {"-", ',', false},
        {"1\xC3\xA9", ',', false},
        {"", ',', false},
        {nullptr, ',', false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(show(row.text));
        // The bytes of "é" lie above 0x7F and are negative where char is signed; they must be
        // refused like other non-digits. A sign is accepted in front only, so "1,234-" fails.
        EXPECT_EQ(IsThousandsGroupingValid(row.text, row.separator), row.expected);
    }
}

TEST(QVNumberTextTest, IsStringNumber)
{
    struct Row {
        const char* text;
        int32_t kind;
        char thousands;
        char decimal;
    } rows[] = {
        {"1234", 1, 0, 0},
        {"12.5", 2, 0, '.'},
        {"0,123", 2, 0, ','},
        {"1,234", 1, 0, ','}, // ambiguous
        {"123,456.78", 2, ',', '.'},
        {"123 456", 2, ' ', 0},
        {"1,234.56", 2, ',', '.'},
        {"1,234,567", 2, ',', 0},
        {"1.234,56", 2, '.', ','},
        {"1'234'567.5", 2, '\'', '.'},
        {"$1,234.56", 2, ',', '.'},
        {"1,23", 2, 0, ','},
        {"(12)", 1, 0, 0},
        {"50%", 1, 0, 0},
        {"-5", 1, 0, 0},
        {"1234567890123456", 0, 0, 0}, // 16 digits
        {"1234567890123.45678901234", 0, 0, 0}, // 25 bytes
        {"12)", 0, 0, 0},
        {"(12", 0, 0, 0},
        {"12a%", 0, 0, 0},
        {"12,34,567", 0, 0, 0},
        {"1.5.5", 0, 0, 0},
        {".5", 0, 0, 0},
        {"1,234.5.6", 0, 0, 0},
        {"1,2.3'4", 0, 0, 0}, // three separators
        {"abc", 0, 0, 0},     // nothing numeric left
        {"1-2", 0, 0, 0},
        {nullptr, 0, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(show(row.text));
        // Kind 0 is no number, 1 an integer and 2 a number with separators. One separator before
        // exactly three digits is ambiguous, so "1,234" gives 1, while "0,123" and "1,23" must be
        // decimals. A repeated separator marks thousands, and with two different ones the last is
        // the decimal point.
        const QVNumberTextInfo info = IsStringNumber(row.text, qv_currencySymbolTexts, qv_currencySymbolTextCount);
        EXPECT_EQ(info.kind, row.kind);
        // The separator columns are compared for kind 2 alone; in the other rows they have no
        // effect.
        if (info.kind == 2) {
            EXPECT_EQ(info.thousandsSeparator, row.thousands);
            EXPECT_EQ(info.decimalSeparator, row.decimal);
        }
    }
}
