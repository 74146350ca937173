#include "excel/QVExcelNumber.h"

#include "excel/QVExcelSharedContext.h"
#include "foundation/QVCString.h"
#include "foundation/QVColor.h"
#include "foundation/QVNumberText.h"
#include "foundation/QVString.h"

#include <cstdlib>
#include <cstring>

namespace qv {

namespace {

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

} // namespace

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
                             const std::string& symbol, bool symbolFirst, bool hasSymbolSpace)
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
    const std::string YPGD = Y + P + G + D;
    const std::string GDPY = G + D + P + Y;
    const std::string GD = G + D;
    switch (style) {
    case 0:
    case 1:
        if (!hasSymbol)
            return GD + "_ ";
        if (Y == "%")
            return G + D + P + Y;
        if (symbolFirst)
            return mark == 2 ? YPGD + ";" + Y + P + "-" + GD : YPGD + ";-" + YPGD;
        return GDPY + ";-" + GDPY;
    case 2:
        if (!hasSymbol)
            return GD + "_);(" + GD + ")";
        if (symbolFirst)
            return mark == 2 ? YPGD + "_);" + Y + P + "(" + GD + ")" : YPGD + "_);(" + YPGD + ")";
        // The symbol stays behind the digits, also in parentheses.
        return mark == 2 ? GDPY + "_);(" + GD + ")" + P + Y : GDPY + "_);(" + GDPY + ")";
    case 3:
        if (!hasSymbol)
            return GD + ";[Red]" + GD;
        return symbolFirst ? YPGD + ";[Red]" + YPGD : GDPY + ";[Red]" + GDPY;
    case 4:
        if (!hasSymbol)
            return GD + "_);[Red](" + GD + ")";
        if (symbolFirst)
            return mark == 2 ? YPGD + "_);[Red]" + Y + P + "(" + GD + ")" : YPGD + "_);[Red](" + YPGD + ")";
        return mark == 2 ? GDPY + "_);[Red](" + GD + ")" + P + Y : GDPY + "_);[Red](" + GDPY + ")";
    default:
        return "";
    }
}

std::string numberFormatCodeForString(const std::string& text, int32_t category, const std::string& decimal,
                                      const std::string& thousands, int32_t negativeStyle, int32_t negativeMark,
                                      bool hasSymbolSpace)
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
    const bool containsThousands = thousands.empty() || contains(text, thousands);
    switch (category) {
    case QVExcelNumberCategoryNumber:
        return numberFormatCode(decimals, leadingZeros, containsThousands, negativeStyle, negativeMark, "", false,
                                hasSymbolSpace);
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
                                symbol, first, hasSymbolSpace);
    }
    case QVExcelNumberCategoryPercentage:
        return numberFormatCode(decimals, leadingZeros, containsThousands, negativeStyle, negativeMark, "%", false,
                                hasSymbolSpace);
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
    if (!hasDigit)
        return;

    std::string t = trimmed(original);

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
    }

    // Sign and currency.
    bool negative = false;
    if (characterCount(t) > 1) {
        const QVColor* color = number->textColor;
        const bool red = color && color->red >= 0.9019608f && color->green <= 0.078431375f &&
                         color->blue <= 0.078431375f;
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
        }
        negative = red;
        bool parenthesised = false;
        auto removeMinus = [&] {
            QVString* m = autoString(t)->stringByRemovingMinusSign();
            const std::string rest(m->bytes ? m->bytes : "", static_cast<size_t>(m->length));
            if (characterCount(rest) < characterCount(t)) {
                negative = true;
                t = rest;
            }
        };
        auto removeParentheses = [&] {
            QVString* r = autoString(t)->stringByRemovingParentheses();
            const std::string inside(r->bytes ? r->bytes : "", static_cast<size_t>(r->length));
            if (characterCount(inside) < characterCount(t)) {
                negative = true;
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
        if (negative) {
            t = trimmed(t);
            number->negativeMark = parenthesised ? 2 : 1;
            number->negativeStyle = parenthesised ? (red ? 4 : 2) : (red ? 3 : 1);
        }
        t = prefix + t + suffix;
    }

    // Category.
    QVString* T = autoString(t);
    QVString* d = autoString(decimal);
    QVString* th = autoString(thousands);
    int32_t category;
    if (IsStringNumberCategory_General(T, d)) {
        const bool trailingZeroDecimal = contains(t, decimal) && !t.empty() && t.back() == '0';
        category = number->negativeStyle > 1 || trailingZeroDecimal ? QVExcelNumberCategoryNumber
                                                                     : QVExcelNumberCategoryGeneral;
    } else if (IsStringNumberCategory_Number(T, d, th)) {
        category = QVExcelNumberCategoryNumber;
    } else if (IsStringNumberCategory_Percentage(T, d, th) > 0) {
        category = QVExcelNumberCategoryPercentage;
    } else if (IsStringNumberCategory_Currency(T, d, th, qv_currencySymbolTexts, qv_currencySymbolTextCount) > 0) {
        category = QVExcelNumberCategoryCurrency;
        if (const char* found = firstCurrencyIn(t))
            number->currencySymbol = new QVString(-1, found);
    } else {
        return;
    }

    number->isNumber = 1;
    number->category = category;
    std::string value = numberValueString(t, category, decimal, thousands);
    if (category == QVExcelNumberCategoryGeneral) {
        number->numFmtId = 0;
        number->formatCode = new QVString(0, "");
    } else {
        const std::string code = numberFormatCodeForString(t, category, decimal, thousands, number->negativeStyle,
                                                           number->negativeMark, number->hasSymbolSpace != 0);
        number->formatCode = new QVString(-1, code.c_str());
    }
    if (negative && !value.empty())
        value = "-" + value;
    number->value = new QVString(-1, value.c_str());
}

} // namespace qv
