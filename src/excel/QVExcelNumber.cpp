#include "excel/QVExcelNumber.h"

#include "excel/QVExcelSharedContext.h"
#include "foundation/QVCString.h"
#include "foundation/QVColor.h"
#include "foundation/QVNumberText.h"
#include "foundation/QVString.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace qv {

namespace {

// The minus sign of typesetting, U+2212.
constexpr const char* kTrueMinusSign = "\xE2\x88\x92";

// The digits a spreadsheet cell holds exactly (a double's precision).
constexpr int32_t kMostDigitsHeldExactly = 15;

bool isSpaceByte(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

std::string trimmed(const std::string& s)
{
    size_t a = 0, b = s.size();
    while (a < b && isSpaceByte(s[a]))
        ++a;
    while (b > a && isSpaceByte(s[b - 1]))
        --b;
    return s.substr(a, b - a);
}

int32_t characterCount(const std::string& s)
{
    int32_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80)
            ++n;
    return n;
}

void removeAll(std::string& s, const std::string& target)
{
    if (target.empty())
        return;
    size_t at = 0;
    while ((at = s.find(target, at)) != std::string::npos)
        s.erase(at, target.size());
}

void replaceAll(std::string& s, const std::string& target, const std::string& replacement)
{
    if (target.empty())
        return;
    size_t at = 0;
    while ((at = s.find(target, at)) != std::string::npos) {
        s.replace(at, target.size(), replacement);
        at += replacement.size();
    }
}

bool contains(const std::string& s, const std::string& needle)
{
    return s.find(needle) != std::string::npos;
}

// The first currency text of the list that occurs anywhere in s, or null.
const char* firstCurrencyIn(const std::string& s)
{
    for (const char* symbol : qv_currencySymbolTexts)
        if (contains(s, symbol))
            return symbol;
    return nullptr;
}

QVString* autoString(const std::string& s)
{
    return QVString::stringWithCString(s.c_str());
}

// value × 0.01, exactly, by moving the decimal point of a plain decimal
// text two places to the left.
std::string hundredthOf(const std::string& number)
{
    if (number.empty())
        return "0";
    char* end = nullptr;
    std::strtod(number.c_str(), &end);
    if (!end || *end != '\0')
        return "0";
    std::string digits = number;
    bool negative = false;
    if (!digits.empty() && (digits[0] == '-' || digits[0] == '+')) {
        negative = digits[0] == '-';
        digits.erase(0, 1);
    }
    size_t point = digits.find('.');
    std::string integer = point == std::string::npos ? digits : digits.substr(0, point);
    std::string fraction = point == std::string::npos ? "" : digits.substr(point + 1);
    for (char c : integer + fraction)
        if (c < '0' || c > '9')
            return "0";
    while (integer.size() < 3)
        integer.insert(integer.begin(), '0');
    fraction = integer.substr(integer.size() - 2) + fraction;
    integer.erase(integer.size() - 2);
    while (integer.size() > 1 && integer[0] == '0')
        integer.erase(0, 1);
    while (!fraction.empty() && fraction.back() == '0')
        fraction.pop_back();
    std::string out = integer;
    if (!fraction.empty())
        out += "." + fraction;
    if (negative && out != "0")
        out.insert(out.begin(), '-');
    return out;
}

// Digits grouped by blanks: one to three in the first group, not starting
// with a zero, and three in every later one; SI style also groups the
// fraction, three digits a group but the last. Digits without a blank are
// one group of any length.
bool blankGroupsValid(const std::string& digits, bool fraction)
{
    if (digits.find(' ') == std::string::npos)
        return true;
    size_t at = 0;
    bool first = true;
    for (;;) {
        const size_t blank = digits.find(' ', at);
        const std::string group = digits.substr(at, blank == std::string::npos ? std::string::npos : blank - at);
        if (group.empty() || group.find_first_not_of("0123456789") != std::string::npos)
            return false;
        const bool last = blank == std::string::npos;
        const bool whole = fraction ? !last : !first;
        if (whole ? group.size() != 3 : group.size() > 3)
            return false;
        // A number's first group starts with no zero: "080 652" and
        // "064 938 0049" are dialling codes and lines.
        if (!fraction && first && group.size() > 1 && group[0] == '0')
            return false;
        if (last)
            return true;
        first = false;
        at = blank + 1;
    }
}

// Whether the digits of a number text (sign gone, currency and percent sign
// still there) make one number: at most 15 digits, and blanks between them
// only as a grouping of thousands, never beside another grouping character
// ("148, 149" is a list, "55166 56271" two columns).
bool holdsOneNumber(const std::string& text, const std::string& decimal)
{
    std::string core = text;
    for (const char* symbol : qv_currencySymbolTexts)
        removeAll(core, symbol);
    removeAll(core, "%");
    core = trimmed(core);
    int32_t digits = 0;
    for (char c : core)
        digits += c >= '0' && c <= '9' ? 1 : 0;
    if (digits > kMostDigitsHeldExactly)
        return false;
    if (core.find_first_of(" \t") == std::string::npos)
        return true;
    const size_t mark = decimal.empty() ? std::string::npos : core.find(decimal);
    const std::string integer = core.substr(0, mark);
    if (!blankGroupsValid(integer, false))
        return false;
    return mark == std::string::npos || blankGroupsValid(core.substr(mark + decimal.size()), true);
}

// The digits of a number as a format's digit pattern where the reader's
// own grouping and leading zero would show them otherwise than printed:
// digits grouped by blanks ("15 455" is "## ##0", "12 345.678 9" is
// "## ##0.000 0") and a fraction without an integer digit (".2" is "#.0").
// Empty for every other number, whose pattern the format code builds.
std::string printedDigitPattern(const std::string& text, const std::string& decimal)
{
    std::string core = text;
    for (const char* symbol : qv_currencySymbolTexts)
        removeAll(core, symbol);
    removeAll(core, "%");
    core = trimmed(core);
    const size_t mark = decimal.empty() ? std::string::npos : core.find(decimal);
    const std::string integer = core.substr(0, mark);
    const std::string fraction = mark == std::string::npos ? "" : core.substr(mark + decimal.size());
    if (integer.find_first_not_of("0123456789 ") != std::string::npos ||
        fraction.find_first_not_of("0123456789 ") != std::string::npos)
        return "";
    const bool blanks = core.find(' ') != std::string::npos;
    if (!blanks && !(integer.empty() && !fraction.empty()))
        return "";
    std::string pattern;
    for (size_t k = 0; k < integer.size(); ++k)
        pattern += integer[k] == ' ' ? ' ' : k + 1 == integer.size() ? '0' : '#';
    if (integer.empty())
        pattern = "#";
    if (mark != std::string::npos) {
        pattern += '.';
        for (char c : fraction)
            pattern += c == ' ' ? ' ' : '0';
    }
    return pattern;
}

// The section an accounting format shows zero with: its currency text and
// a dash in place of the digits, on the side the figures have it, padded as
// the positive numbers are when `padded` ("$ -", as "\"$\"* \"-\"_)", and
// "- €", as "\"-\"* \"€\"").
std::string accountingZeroSection(const std::string& symbol, bool symbolFirst, bool fill, bool padded)
{
    const std::string y = "\"" + symbol + "\"";
    const std::string p = fill ? "* " : "";
    return (symbolFirst ? y + p + "\"-\"" : "\"-\"" + p + y) + (padded ? "_)" : "");
}

// A currency text and a dash standing apart from it ("$ -", "$      -",
// and after the dash, "- €") is the zero of an accounting format: the
// number 0, shown as printed.
void recogniseAccountingZero(QVExcelNumber* number, const std::string& text)
{
    std::string y, between;
    bool symbolFirst = true;
    if (const size_t symbol = qv_currencyTextLengthAt(text.data(), text.size());
        symbol > 0 && text.size() >= symbol + 2 && text.back() == '-') {
        y = text.substr(0, symbol);
        between = text.substr(symbol, text.size() - 1 - symbol);
    } else if (text.size() >= 3 && text.front() == '-') {
        // The dash, blanks, and a currency text to the end.
        const size_t last = text.find_first_not_of(" \t\n\r\v\f", 1);
        if (last == std::string::npos || qv_currencyTextLengthAt(text.data() + last, text.size() - last) !=
                                               text.size() - last)
            return;
        y = text.substr(last);
        between = text.substr(1, last - 1);
        symbolFirst = false;
    }
    if (y.empty() || between.empty() || !std::all_of(between.begin(), between.end(), isSpaceByte))
        return;
    number->isNumber = 1;
    number->isAccountingZero = 1;
    number->category = QVExcelNumberCategoryCurrency;
    number->hasSymbolSpace = 1;
    number->currencySymbol = new QVString(-1, y.c_str());
    number->value = new QVString(-1, "0");
    const std::string code = numberFormatCode(0, 0, true, 2, 2, "\"" + y + "\"", symbolFirst, true) + ";" +
                             accountingZeroSection(y, symbolFirst, true, true);
    number->formatCode = new QVString(-1, code.c_str());
}

} // namespace

std::string qv_excelAccountingZeroFormat(const std::string& columnFormat, const std::string& symbol)
{
    std::vector<std::string> sections(1);
    bool inQuotes = false;
    for (char c : columnFormat) {
        if (c == '"')
            inQuotes = !inQuotes;
        if (!inQuotes && c == ';')
            sections.emplace_back();
        else
            sections.back() += c;
    }
    const std::string& positive = sections.front();
    const bool fill = positive.find("* ") != std::string::npos;
    const bool padded = positive.size() >= 2 && positive.compare(positive.size() - 2, 2, "_)") == 0;
    // The column's figures show their currency before the digits or after.
    const bool symbolFirst = positive.rfind("\"" + symbol + "\"", 0) == 0;
    const std::string negative = sections.size() >= 2 ? sections[1] : "-" + positive;
    return positive + ";" + negative + ";" + accountingZeroSection(symbol, symbolFirst, fill, padded);
}

QVExcelNumber::QVExcelNumber() = default;

QVExcelNumber::~QVExcelNumber()
{
    qv_release(formatCode);
    qv_release(value);
    qv_release(currencySymbol);
}

const char* QVExcelNumber::staticClassName() const
{
    return "QVExcelNumber";
}

namespace {

// Whether a value reads as a sheet stores a number: a minus sign or none,
// digits, a point and digits, an exponent ("-1234.50", "0.125", "1.49e-12").
bool isPlainNumberValue(const std::string& value)
{
    size_t i = value.size() > 0 && value[0] == '-' ? 1 : 0;
    const auto digits = [&value, &i]() {
        const size_t from = i;
        while (i < value.size() && value[i] >= '0' && value[i] <= '9')
            ++i;
        return i - from;
    };
    size_t count = digits();
    if (i < value.size() && value[i] == '.') {
        ++i;
        count += digits();
    }
    if (count == 0)
        return false;
    if (i < value.size() && (value[i] == 'e' || value[i] == 'E')) {
        ++i;
        if (i < value.size() && (value[i] == '-' || value[i] == '+'))
            ++i;
        if (digits() == 0)
            return false;
    }
    return i == value.size();
}

} // namespace

std::string numberValueString(const std::string& text, int32_t category, const std::string& decimal,
                              const std::string& thousands)
{
    std::string s = text;
    if (category == QVExcelNumberCategoryPercentage) {
        removeAll(s, "%");
        removeAll(s, " ");
        removeAll(s, thousands);
        if (decimal != ".")
            replaceAll(s, decimal, ".");
        return hundredthOf(s);
    }
    if (category == QVExcelNumberCategoryCurrency)
        for (const char* symbol : qv_currencySymbolTexts)
            removeAll(s, symbol);
    removeAll(s, " ");
    removeAll(s, thousands);
    if (decimal != ".")
        replaceAll(s, decimal, ".");
    return s;
}

std::string numberFormatCode(int32_t decimals, int32_t leadingZeros, bool grouping, int32_t style, int32_t mark,
                             const std::string& symbol, bool symbolFirst, bool hasSymbolSpace, bool signOutsideSymbol,
                             const std::string& digitPattern, const std::string& minusSign)
{
    const std::string G = grouping ? "#,##" : "";
    const std::string P = hasSymbolSpace ? "* " : "";
    std::string D;
    if (decimals == 0 && leadingZeros <= 1) {
        D = "0";
    } else {
        D = std::string(static_cast<size_t>(leadingZeros > 0 ? leadingZeros : 1), '0');
        if (decimals > 0)
            D += "." + std::string(static_cast<size_t>(decimals), '0');
    }
    const std::string& Y = symbol;
    const bool hasSymbol = !Y.empty();
    // The sign between the symbol and the digits, as the page prints it.
    const bool inside = mark != 0 && !signOutsideSymbol;
    const std::string GD = digitPattern.empty() ? G + D : digitPattern;
    const std::string YPGD = Y + P + GD;
    const std::string GDPY = GD + P + Y;
    // The minus sign as printed: a sign other than the hyphen-minus a
    // reader puts before negatives is a quoted text of the format.
    const bool ownMinus = !minusSign.empty() && minusSign != "-";
    const std::string M = ownMinus ? "\"" + minusSign + "\"" : "-";
    switch (style) {
    case 0:
    case 1:
        if (!hasSymbol)
            return ownMinus ? GD + "_ ;" + M + GD + "_ " : GD + "_ ";
        if (Y == "%")
            return ownMinus ? GD + P + Y + ";" + M + GD + P + Y : GD + P + Y;
        if (symbolFirst)
            return inside ? YPGD + ";" + Y + P + M + GD : YPGD + ";" + M + YPGD;
        return GDPY + ";" + M + GDPY;
    case 2:
        if (!hasSymbol)
            return GD + "_);(" + GD + ")";
        if (symbolFirst)
            return inside ? YPGD + "_);" + Y + P + "(" + GD + ")" : YPGD + "_);(" + YPGD + ")";
        return inside ? GDPY + "_);(" + GD + ")" + P + Y : GDPY + "_);(" + GDPY + ")";
    case 3:
        if (mark != 1)
            return !hasSymbol ? GD + ";[Red]" + GD : symbolFirst ? YPGD + ";[Red]" + YPGD : GDPY + ";[Red]" + GDPY;
        if (!hasSymbol)
            return GD + ";[Red]" + M + GD;
        if (symbolFirst)
            return inside ? YPGD + ";[Red]" + Y + P + M + GD : YPGD + ";[Red]" + M + YPGD;
        return GDPY + ";[Red]" + M + GDPY;
    case 4:
        if (!hasSymbol)
            return GD + "_);[Red](" + GD + ")";
        if (symbolFirst)
            return inside ? YPGD + "_);[Red]" + Y + P + "(" + GD + ")" : YPGD + "_);[Red](" + YPGD + ")";
        return inside ? GDPY + "_);[Red](" + GD + ")" + P + Y : GDPY + "_);[Red](" + GDPY + ")";
    default:
        return "";
    }
}

std::string numberFormatCodeForString(const std::string& text, int32_t category, const std::string& decimal,
                                      const std::string& thousands, int32_t negativeStyle, int32_t negativeMark,
                                      bool hasSymbolSpace, bool signOutsideSymbol, const std::string& minusSign)
{
    std::string u = text;
    for (const char* symbol : qv_currencySymbolTexts)
        removeAll(u, symbol);
    removeAll(u, " ");
    removeAll(u, "%");

    int32_t leadingZeros = 0;
    if (!u.empty() && u[0] == '0') {
        std::string integer = decimal.empty() ? u : u.substr(0, std::min(u.size(), u.find(decimal)));
        removeAll(integer, thousands);
        leadingZeros = characterCount(integer);
    }
    int32_t decimals = 0;
    if (!decimal.empty()) {
        const size_t first = u.find(decimal);
        if (first != std::string::npos && u.find(decimal, first + decimal.size()) == std::string::npos)
            decimals = characterCount(u.substr(first + decimal.size()));
    }
    // Digits are grouped in the cell as they are on the page: only where the
    // text groups them.
    const bool containsThousands = !thousands.empty() && contains(text, thousands);
    const std::string pattern = printedDigitPattern(text, decimal);
    switch (category) {
    case QVExcelNumberCategoryNumber:
        return numberFormatCode(decimals, leadingZeros, containsThousands, negativeStyle, negativeMark, "", false,
                                hasSymbolSpace, signOutsideSymbol, pattern, minusSign);
    case QVExcelNumberCategoryCurrency: {
        const char* found = firstCurrencyIn(text);
        std::string symbol;
        bool first = false;
        if (found) {
            symbol = std::string("\"") + found + "\"";
            // Only a symbol at the very start stands in front of the digits
            // (the text's own sign and parentheses are gone by now).
            first = text.find(found) == 0;
        }
        return numberFormatCode(decimals, leadingZeros, true, negativeStyle != 0 ? negativeStyle : 2, negativeMark,
                                symbol, first, hasSymbolSpace, signOutsideSymbol, pattern, minusSign);
    }
    case QVExcelNumberCategoryPercentage:
        return numberFormatCode(decimals, leadingZeros, containsThousands, negativeStyle, negativeMark, "%", false,
                                hasSymbolSpace, signOutsideSymbol, pattern, minusSign);
    default:
        return "";
    }
}

void NumberCategoryForString(QVExcelNumber* number, const QVString* text)
{
    if (!number || !text || !text->bytes || text->length == 0)
        return;
    QVAutoreleaseScope pool;
    const std::string original(text->bytes, static_cast<size_t>(text->length));
    const int32_t characters = characterCount(original);
    if (characters == 0 || characters > 48)
        return;
    bool hasDigit = false;
    for (char c : original)
        hasDigit = hasDigit || (c >= '0' && c <= '9');
    if (!hasDigit) {
        recogniseAccountingZero(number, trimmed(original));
        return;
    }

    std::string t = trimmed(original);
    // A true minus sign (U+2212, as TeX, HTML's &minus; and typesetters
    // print one) before the digits signs the figure as a hyphen-minus does;
    // the format shows it as printed.
    std::string minusSign = "-";
    const size_t trueMinus = t.find(kTrueMinusSign);
    if (trueMinus != std::string::npos && trueMinus < t.find_first_of("0123456789")) {
        t.replace(trueMinus, std::strlen(kTrueMinusSign), "-");
        minusSign = kTrueMinusSign;
    }

    // Separators.
    std::string thousands, decimal;
    const QVString* configured = QVExcelSharedContext::sharedContext()->thousandSeparator;
    const std::string s = configured && configured->bytes ? std::string(configured->bytes, configured->length) : "";
    if (!s.empty()) {
        thousands = s;
        if (s == ".")
            decimal = ",";
        else if (s == " ")
            decimal = contains(t, ".") ? "." : ",";
        else
            decimal = ".";
    } else {
        const QVNumberTextInfo info = IsStringNumber(t.c_str(), qv_currencySymbolTexts, qv_currencySymbolTextCount);
        if (info.kind == QVNumberTextInfo::Decided) {
            if (info.thousandsSeparator)
                thousands = std::string(1, info.thousandsSeparator);
            if (info.decimalSeparator)
                decimal = std::string(1, info.decimalSeparator);
        } else {
            thousands = ",";
            decimal = ".";
        }
        // A text the page's other numbers read one way is read their way:
        // "3,9" on a page of decimal points is no three point nine, and
        // "27,569" on a page of decimal commas is no thousand.
        const char mark = number->pageDecimalSeparator;
        if (mark == '.' || mark == ',') {
            const std::string own(1, mark);
            const std::string other(1, mark == '.' ? ',' : '.');
            if (info.kind != QVNumberTextInfo::Decided || (info.thousandsSeparator == 0 && decimal == other)) {
                decimal = own;
                thousands = other;
            }
        }
        // Digits grouped by one mark and ended by the other read one way
        // only, wherever the currency text stands and whatever the page's
        // other numbers use ("€ 9,876.54" beside "1.234,50 €"); so does a
        // text the reading above could not take apart ("310,40 €") on a
        // page whose numbers do not tell.
        const char readOneWay = qv_excelDecimalMarkOfText(t);
        if (readOneWay != 0 && ((contains(t, ".") && contains(t, ",")) ||
                                (info.kind != QVNumberTextInfo::Decided && mark == 0))) {
            decimal = std::string(1, readOneWay);
            thousands = readOneWay == '.' ? "," : ".";
        }
    }

    // Sign and currency.
    bool negative = false;
    bool symbolCutFirst = false;
    if (characterCount(t) > 1) {
        const bool red = qv_excelIsNegativeRed(number->textColor);
        std::string prefix, suffix;
        if (QVString* found = autoString(t)->currencyPrefix()) {
            prefix.assign(found->bytes, static_cast<size_t>(found->length));
            t.erase(0, prefix.size());
        } else if (t.size() >= 5) {
            for (const char* symbol : qv_currencySymbolTexts) {
                const size_t n = std::strlen(symbol);
                if (n <= t.size() && t.compare(t.size() - n, n, symbol) == 0) {
                    suffix = symbol;
                    t.erase(t.size() - n);
                    break;
                }
            }
        }
        if (!prefix.empty() || !suffix.empty()) {
            const std::string cut = trimmed(t);
            number->hasSymbolSpace = characterCount(cut) != characterCount(t);
            t = cut;
            symbolCutFirst = true;
        }
        negative = red && number->redIsNegative != 0;
        bool parenthesised = false, signPrinted = false;
        auto removeMinus = [&] {
            QVString* m = autoString(t)->stringByRemovingMinusSign();
            const std::string rest(m->bytes ? m->bytes : "", static_cast<size_t>(m->length));
            if (characterCount(rest) < characterCount(t)) {
                negative = signPrinted = true;
                t = rest;
            }
        };
        auto removeParentheses = [&] {
            QVString* r = autoString(t)->stringByRemovingParentheses();
            const std::string inside(r->bytes ? r->bytes : "", static_cast<size_t>(r->length));
            if (characterCount(inside) < characterCount(t)) {
                negative = signPrinted = true;
                parenthesised = true;
                t = inside;
            }
        };
        if (!t.empty() && t[0] == '-') {
            removeMinus();
            if (characterCount(t) > 1)
                removeParentheses();
        } else {
            removeParentheses();
            if (characterCount(t) > 1)
                removeMinus();
        }
        // A zero has no sign a cell could show: a printed "-0" stays text,
        // and a red zero is no negative.
        if (negative && t.find_first_of("123456789") == std::string::npos) {
            if (signPrinted)
                return;
            negative = false;
        }
        // A currency text after the sign, with blanks before the digits,
        // is an accounting format's: sign and symbol at the cell's left
        // edge, the figure at its right ("-$ … 120.75").
        if (signPrinted && prefix.empty() && suffix.empty()) {
            const size_t symbol = qv_currencyTextLengthAt(t.data(), t.size());
            if (symbol > 0 && symbol < t.size() && isSpaceByte(t[symbol]))
                number->hasSymbolSpace = 1;
        }
        if (negative) {
            t = trimmed(t);
            number->negativeMark = parenthesised ? 2 : signPrinted ? 1 : 0;
            number->negativeStyle = parenthesised ? (red ? 4 : 2) : (red ? 3 : 1);
            // A currency text cut before the sign stands outside it: the
            // sign sits between it and the digits ("$(1)"); one that is
            // still in the text ("($3,635)", "(13.2%)") is inside the sign.
            number->signOutsideSymbol = !symbolCutFirst;
        }
        t = prefix + t + suffix;
    }

    if (!holdsOneNumber(t, decimal))
        return;

    // Category.
    QVString* T = autoString(t);
    QVString* d = autoString(decimal);
    QVString* th = autoString(thousands);
    int32_t category;
    if (IsStringNumberCategory_General(T, d)) {
        const bool trailingZeroDecimal = contains(t, decimal) && !t.empty() && t.back() == '0';
        // ".5" keeps its bare fraction, which General would show as 0.5.
        const bool bareFraction = !decimal.empty() && t.compare(0, decimal.size(), decimal) == 0;
        // General shows a negative with the reader's own minus sign.
        const bool ownMinus = negative && number->negativeMark == 1 && minusSign != "-";
        category = number->negativeStyle > 1 || trailingZeroDecimal || bareFraction || ownMinus
                       ? QVExcelNumberCategoryNumber
                       : QVExcelNumberCategoryGeneral;
    } else if (IsStringNumberCategory_Number(T, d, th)) {
        category = QVExcelNumberCategoryNumber;
    } else if (IsStringNumberCategory_Percentage(T, d, th) > 0) {
        category = QVExcelNumberCategoryPercentage;
    } else if (IsStringNumberCategory_Currency(T, d, th, qv_currencySymbolTexts, qv_currencySymbolTextCount) > 0) {
        category = QVExcelNumberCategoryCurrency;
    } else {
        return;
    }

    std::string value = numberValueString(t, category, decimal, thousands);
    // A bare fraction's value gets its integer digit (".25" is 0.25).
    if (!value.empty() && value[0] == '.')
        value.insert(value.begin(), '0');
    if (negative && !value.empty())
        value = "-" + value;
    // Two signs ("- -434 €", a zero's dash run on into the next figure) or
    // anything else a cell's value cannot hold leave the text as printed:
    // a sheet stores only a plain number.
    if (!isPlainNumberValue(value))
        return;
    number->isNumber = 1;
    number->category = category;
    if (category == QVExcelNumberCategoryCurrency)
        if (const char* found = firstCurrencyIn(t))
            number->currencySymbol = new QVString(-1, found);
    if (category == QVExcelNumberCategoryGeneral) {
        number->numFmtId = 0;
        number->formatCode = new QVString(0, "");
    } else {
        const std::string code =
            numberFormatCodeForString(t, category, decimal, thousands, number->negativeStyle, number->negativeMark,
                                      number->hasSymbolSpace != 0, number->signOutsideSymbol != 0,
                                      number->negativeMark == 1 ? minusSign : "-");
        number->formatCode = new QVString(-1, code.c_str());
    }
    number->value = new QVString(-1, value.c_str());
}

bool qv_excelIsNegativeRed(const QVColor* color)
{
    return color && color->red >= 0.9019608f && color->green <= 0.078431375f && color->blue <= 0.078431375f;
}

char qv_excelDecimalMarkOfText(const std::string& text)
{
    std::string core = text;
    for (const char* symbol : qv_currencySymbolTexts)
        removeAll(core, symbol);
    replaceAll(core, kTrueMinusSign, "-");
    if (core.find_first_not_of("0123456789.,' \t()-+%") != std::string::npos)
        return 0;
    // The number part: what lies between the first and the last digit.
    const size_t first = core.find_first_of("0123456789");
    if (first == std::string::npos)
        return 0;
    core = core.substr(first, core.find_last_of("0123456789") - first + 1);
    // Several figures in one text ("35 1991 (10,12)", "4,223 2006": cells
    // run together) tell nothing: signs or brackets between the digits, or
    // digit groups after a blank that are not as a number groups them.
    if (core.find_first_of("()-+%") != std::string::npos)
        return 0;
    if (core.find_first_of(" \t'") != std::string::npos) {
        std::string grouped = core;
        std::replace_if(grouped.begin(), grouped.end(), [](char c) { return c == '\t' || c == '\''; }, ' ');
        const size_t mark = grouped.find_last_of(".,");
        if (!blankGroupsValid(grouped.substr(0, mark), false) ||
            (mark != std::string::npos && !blankGroupsValid(grouped.substr(mark + 1), true)))
            return 0;
    }
    const auto count = [&core](char c) { return static_cast<size_t>(std::count(core.begin(), core.end(), c)); };
    if (count('.') > 0 && count(',') > 0) {
        // The last of the two ends the integer digits.
        const char last = core[core.find_last_of(".,")];
        return count(last) == 1 ? last : 0;
    }
    if (count('.') + count(',') != 1)
        return 0;
    const char mark = count('.') == 1 ? '.' : ',';
    // Beside digits grouped by blanks the mark can only end the integer.
    if (core.find_first_of(" '") != std::string::npos)
        return mark;
    // "27,569" and "1.234" may group thousands: three digits after the
    // mark and one to three before it, not starting with 0, read either way.
    const size_t at = core.find(mark);
    const bool eitherWay = core.size() - at - 1 == 3 && at <= 3 && core[0] != '0';
    return eitherWay ? 0 : mark;
}

namespace {

// A plain decimal text taken apart: its sign, integer and fraction digits.
struct DecimalDigits {
    bool negative = false;
    std::string integer;
    std::string fraction;
};

DecimalDigits decimalDigitsOf(const std::string& value)
{
    DecimalDigits d;
    size_t at = 0;
    if (at < value.size() && (value[at] == '-' || value[at] == '+'))
        d.negative = value[at++] == '-';
    const size_t point = value.find('.', at);
    d.integer = value.substr(at, point == std::string::npos ? std::string::npos : point - at);
    if (point != std::string::npos)
        d.fraction = value.substr(point + 1);
    const auto digitsOnly = [](std::string& s) {
        s.erase(std::remove_if(s.begin(), s.end(), [](char c) { return c < '0' || c > '9'; }), s.end());
    };
    digitsOnly(d.integer);
    digitsOnly(d.fraction);
    return d;
}

// Rounds to `decimals` fraction digits, half away from zero, as a
// spreadsheet shows a number.
void roundDigits(DecimalDigits& d, size_t decimals)
{
    if (d.fraction.size() <= decimals) {
        d.fraction.append(decimals - d.fraction.size(), '0');
        return;
    }
    const bool up = d.fraction[decimals] >= '5';
    d.fraction.resize(decimals);
    if (!up)
        return;
    std::string digits = d.integer + d.fraction;
    size_t k = digits.size();
    while (k > 0 && digits[k - 1] == '9')
        digits[--k] = '0';
    if (k == 0)
        digits.insert(digits.begin(), '1');
    else
        ++digits[k - 1];
    d.integer = digits.substr(0, digits.size() - decimals);
    d.fraction = digits.substr(digits.size() - decimals);
}

bool isZero(const DecimalDigits& d)
{
    return (d.integer + d.fraction).find_first_not_of('0') == std::string::npos;
}

bool isPlaceholder(char c)
{
    return c == '0' || c == '#' || c == '?';
}

// The number's digits placed in a digit pattern ("#,##0.00", "## ##0"):
// the fraction rounded to the pattern's decimals, the integer filled from
// the right with the blanks between its digits kept, grouped by commas where
// the pattern has one.
std::string placedDigits(DecimalDigits d, const std::string& pattern)
{
    const size_t point = pattern.find('.');
    std::string integerPattern = pattern.substr(0, point);
    const std::string fractionPattern = point == std::string::npos ? "" : pattern.substr(point + 1);
    const bool grouping = integerPattern.find(',') != std::string::npos;
    integerPattern.erase(std::remove(integerPattern.begin(), integerPattern.end(), ','), integerPattern.end());
    roundDigits(d, static_cast<size_t>(std::count_if(fractionPattern.begin(), fractionPattern.end(), isPlaceholder)));
    std::string digits = d.integer;
    digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size()));
    std::string integer;
    for (size_t k = integerPattern.size(); k-- > 0;) {
        const char p = integerPattern[k];
        if (!isPlaceholder(p)) {
            integer.insert(integer.begin(), p);
        } else if (!digits.empty()) {
            integer.insert(integer.begin(), digits.back());
            digits.pop_back();
        } else if (p == '0') {
            integer.insert(integer.begin(), '0');
        }
    }
    integer.insert(0, digits);
    if (grouping)
        for (size_t k = integer.size(); k > 3; k -= 3)
            integer.insert(k - 3, 1, ',');
    std::string out = integer;
    if (!d.fraction.empty()) {
        out += '.';
        size_t next = 0;
        for (char p : fractionPattern)
            out += isPlaceholder(p) ? d.fraction[next++] : p;
    }
    return out;
}

// One section of a format code, with the number's digits placed.
std::string shownInSection(DecimalDigits d, const std::string& section)
{
    // The digit pattern: the first run of 0, #, ?, "," and ".".
    bool percent = false, inQuotes = false;
    for (size_t i = 0; i < section.size(); ++i) {
        const char c = section[i];
        if (c == '"')
            inQuotes = !inQuotes;
        else if (!inQuotes && (c == '\\' || c == '_' || c == '*'))
            ++i;
        else if (!inQuotes && c == '%')
            percent = true;
    }
    if (percent) {
        // × 100: the point moves two digits to the right.
        std::string fraction = d.fraction + "00";
        d.integer += fraction.substr(0, 2);
        d.fraction = fraction.substr(2);
        while (!d.fraction.empty() && d.fraction.back() == '0')
            d.fraction.pop_back();
    }
    std::string out;
    bool placed = false;
    inQuotes = false;
    for (size_t i = 0; i < section.size(); ++i) {
        const char c = section[i];
        if (inQuotes) {
            if (c == '"')
                inQuotes = false;
            else
                out += c;
            continue;
        }
        if (c == '"') {
            inQuotes = true;
        } else if (c == '\\' && i + 1 < section.size()) {
            out += section[++i];
        } else if (c == '_' || c == '*') {
            ++i; // padding and fill: no character of their own
        } else if (c == '[') {
            const size_t close = section.find(']', i);
            i = close == std::string::npos ? section.size() : close;
        } else if (std::strchr("0#?,.", c)) {
            // The pattern runs on over blanks set between its digits.
            size_t end = i;
            while (end < section.size() &&
                   (std::strchr("0#?,.", section[end]) ||
                    (section[end] == ' ' && end + 1 < section.size() && isPlaceholder(section[end + 1]))))
                ++end;
            const std::string pattern = section.substr(i, end - i);
            i = end - 1;
            if (placed)
                continue;
            placed = true;
            out += placedDigits(d, pattern);
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace

std::string qv_excelShownNumber(const std::string& value, const std::string& formatCode)
{
    DecimalDigits d = decimalDigitsOf(value);
    if (formatCode.empty() || formatCode == "General") {
        // General shows the value's own digits.
        std::string integer = d.integer;
        integer.erase(0, std::min(integer.find_first_not_of('0'), integer.size()));
        std::string fraction = d.fraction;
        while (!fraction.empty() && fraction.back() == '0')
            fraction.pop_back();
        std::string out = integer.empty() ? "0" : integer;
        if (!fraction.empty())
            out += "." + fraction;
        return d.negative && out != "0" ? "-" + out : out;
    }
    // The sections, split at semicolons outside quotes.
    std::vector<std::string> sections(1);
    bool inQuotes = false;
    for (size_t i = 0; i < formatCode.size(); ++i) {
        const char c = formatCode[i];
        if (c == '"')
            inQuotes = !inQuotes;
        if (!inQuotes && c == '\\' && i + 1 < formatCode.size()) {
            sections.back() += formatCode.substr(i++, 2);
            continue;
        }
        if (!inQuotes && c == ';')
            sections.emplace_back();
        else
            sections.back() += c;
    }
    if (isZero(d))
        d.negative = false;
    if (isZero(d) && sections.size() >= 3)
        return trimmed(shownInSection(d, sections[2]));
    if (d.negative && sections.size() >= 2) {
        d.negative = false;
        return trimmed(shownInSection(d, sections[1]));
    }
    const bool minus = d.negative;
    d.negative = false;
    std::string shown = trimmed(shownInSection(d, sections[0]));
    return minus ? "-" + shown : shown;
}

} // namespace qv
