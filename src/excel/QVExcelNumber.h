// Number recognition of a single-run cell: whether its text is a number, in
// which category (General, Number, Currency, Percentage), the value written
// to the cell and the number-format code that keeps its appearance
// (grouping, decimals, leading zeros, currency text, percent sign, negative
// numbers with a minus sign, in parentheses or in red).
#pragma once

#include "foundation/QVObject.h"

#include <cstdint>
#include <string>

namespace qv {

class QVColor;
class QVString;

enum QVExcelNumberCategory : int32_t {
    QVExcelNumberCategoryGeneral = 0,
    QVExcelNumberCategoryNumber = 1,
    QVExcelNumberCategoryCurrency = 2,
    QVExcelNumberCategoryPercentage = 6,
    QVExcelNumberCategoryNone = -1,
};

class QVExcelNumber : public QVObject {
public:
    QVExcelNumber();
    ~QVExcelNumber() override;
    const char* staticClassName() const override;

    uint8_t isNumber = 0;
    int32_t numFmtId = -1;
    QVString* formatCode = nullptr;
    QVString* value = nullptr;
    QVString* currencySymbol = nullptr;
    const QVColor* textColor = nullptr; // not retained
    // A red figure printed without a sign counts as negative (the page
    // shows its negatives by colour alone); otherwise red is only its
    // colour. A red figure printed with a sign is negative either way.
    uint8_t redIsNegative = 1;
    int32_t negativeStyle = 0;           // 0 none, 1 minus, 2 parentheses, 3 red minus, 4 red parentheses
    int32_t negativeMark = 0;            // 0 red alone, 1 minus, 2 parentheses
    uint8_t hasSymbolSpace = 0;
    int32_t category = QVExcelNumberCategoryNone;
    // The decimal mark the page's numbers use ('.' or ','; 0 when they do
    // not tell), set before the test: with automatic separators a text that
    // could be read either way is read the page's way.
    char pageDecimalSeparator = 0;
    // A negative number's sign (minus or parentheses) stands outside its
    // currency text or percent sign, as in "($3,635)" and "(13.2%)", not
    // between it and the digits, as in "$(1)".
    uint8_t signOutsideSymbol = 0;
    // The zero of an accounting format, printed as its currency text and a
    // dash ("$ -"); its format shows zero that way.
    uint8_t isAccountingZero = 0;
};

// Fills the number's fields from the text, with the separators of the
// shared context. Blanks and thousands separators join digit groups into
// one number only where every group after the first has three digits (and
// the fraction's groups, SI style, three but the last); more than 15 digits
// (what a cell holds exactly) are no number, nor is a signed zero ("-0",
// "-0.00"), which a cell would show without its sign. A currency text and a
// dash apart from it ("$ -", "- €") is an accounting format's zero. A true
// minus sign (U+2212) signs a figure as a hyphen-minus does, and the format
// shows it as printed.
void NumberCategoryForString(QVExcelNumber* number, const QVString* text);

// The decimal mark a number text can only be read with: '.' for "7108.3"
// or "1,234.5", ',' for "3,9" or "1.234,5", 0 when the text does not tell
// ("27,569", "1234") or is no number.
char qv_excelDecimalMarkOfText(const std::string& text);

// The text a spreadsheet shows for `value` (a plain decimal text, as the
// recognition writes it) in the number format `formatCode` ("" or "General"
// for General): sections, quoted and escaped text, digit grouping, decimals,
// leading zeros and percent as the formats this program writes use them;
// padding ("_x") and fill ("* ") show nothing, colours are left out.
std::string qv_excelShownNumber(const std::string& value, const std::string& formatCode);

// The format of an accounting format's zero ("$ -") in a column of figures
// whose format is `columnFormat`: its positive and negative sections, and a
// zero section showing the currency text `symbol` and a dash, the symbol on
// the side the column's figures show it.
std::string qv_excelAccountingZeroFormat(const std::string& columnFormat, const std::string& symbol);

// Whether a text colour is the red that marks negative numbers.
bool qv_excelIsNegativeRed(const QVColor* color);

std::string numberValueString(const std::string& text, int32_t category, const std::string& decimal,
                              const std::string& thousands);
std::string numberFormatCodeForString(const std::string& text, int32_t category, const std::string& decimal,
                                      const std::string& thousands, int32_t negativeStyle, int32_t negativeMark,
                                      bool hasSymbolSpace, bool signOutsideSymbol = false,
                                      const std::string& minusSign = "-");
// A red negative (style 3) shows the minus sign printed with it (`mark`
// 1); without one (mark 0) red alone marks it.
// A negative number's minus or parentheses (`mark` 1 or 2) stand between
// the symbol and the digits ("$(1)", "$-1", "(1)%") unless
// `signOutsideSymbol`, which puts them around the symbol ("($1)", "-$1",
// "(1%)"); a number with no sign of its own (mark 0) gets the latter.
// A `digitPattern` given replaces the grouping and digits the other
// arguments make (digits grouped by blanks as printed: "## ##0").
// A `minusSign` other than the hyphen-minus (U+2212 as typeset) is shown
// as printed: quoted in the negative section, which a format without one
// then gets.
std::string numberFormatCode(int32_t decimals, int32_t leadingZeros, bool grouping, int32_t style, int32_t mark,
                             const std::string& symbol, bool symbolFirst, bool hasSymbolSpace,
                             bool signOutsideSymbol = false, const std::string& digitPattern = "",
                             const std::string& minusSign = "-");

} // namespace qv
