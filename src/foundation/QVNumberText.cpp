/*
 * Decides whether a text is a number and of which kind. The category tests take the separators
 * from the caller: they trim the text through prepare, then check it as a plain or a grouped
 * number, and the percentage and currency tests remove their sign and hand the rest to those two.
 * IsStringNumber instead works out the separators from the text itself, after StripCurrencySymbol
 * has reduced a copy to its core, and uses IsThousandsGroupingValid to confirm a guess. No state
 * is kept between calls.
 */
#include "foundation/QVNumberText.h"

#include "foundation/QVObject.h"
#include "foundation/QVString.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

namespace {

// Counts a leading minus as well: "-1234567890" just fits.
constexpr size_t kMaxGeneralIntegerCharacters = 11;
constexpr size_t kMaxNumberTextBytes = 24;   // IsStringNumber
// Larger than the limit above, which is checked first, so the copy holds the whole text.
constexpr size_t kNumberTextCopyBytes = 99;  // IsStringNumber's working copy
constexpr int kMaxNumberDigits = 15;         // what a spreadsheet cell holds exactly
constexpr size_t kMaxFirstGroupDigits = 3;
constexpr size_t kGroupDigits = 3;

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The white space of the C library's isspace in the C locale.
bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// False for an empty text, which is how callers refuse a missing integer part or a separator with
// no digits after it.
bool allDigits(std::string_view s)
{
    if (s.empty())
        return false;
    for (char c : s) {
        if (!isDigit(c))
            return false;
    }
    return true;
}

// Borrows the string's bytes, so the string must outlive the view. Null, missing bytes and a
// length of 0 or less all give an empty view.
std::string_view view(const QVString* s)
{
    if (!s || !s->bytes || s->length <= 0)
        return {};
    return std::string_view(s->bytes, static_cast<size_t>(s->length));
}

const char* logText(const QVString* s)
{
    return s && s->bytes ? s->bytes : "(null)";
}

std::string trimmed(std::string_view s)
{
    size_t begin = 0, end = s.size();
    while (begin < end && isBlank(s[begin]))
        ++begin;
    while (end > begin && isBlank(s[end - 1]))
        --end;
    return std::string(s.substr(begin, end - begin));
}

// An empty text is not blank here. It passes prepare as an empty string and is refused by the
// tests that follow.
bool isWhitespaceOnly(std::string_view s)
{
    if (s.empty())
        return false;
    for (char c : s) {
        if (!isBlank(c))
            return false;
    }
    return true;
}

// The parts between separators, empty parts kept; a text without the
// separator (or an empty separator) is one part.
std::vector<std::string> split(const std::string& s, std::string_view separator)
{
    std::vector<std::string> parts;
    // An empty separator would be found at the same place again and again, and the loop below
    // would not end.
    if (separator.empty()) {
        parts.push_back(s);
        return parts;
    }
    size_t i = 0;
    for (;;) {
        const size_t at = s.find(separator, i);
        if (at == std::string::npos)
            break;
        // Neighbouring separators leave an empty part: "1,,2" gives "1", "" and "2".
        parts.push_back(s.substr(i, at - i));
        i = at + separator.size();
    }
    parts.push_back(s.substr(i));
    return parts;
}

// An empty suffix never matches; otherwise a missing decimal separator would make the callers
// refuse every text.
bool endsWith(std::string_view s, std::string_view suffix)
{
    return !suffix.empty() && s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// Compares byte by byte, so a separator of several bytes lets each of its bytes through; the later
// splitting checks that they stand together. An empty text passes.
bool onlyCharactersFrom(std::string_view s, std::string_view allowed)
{
    for (char c : s) {
        if (allowed.find(c) == std::string_view::npos)
            return false;
    }
    return true;
}

// The common first steps of the category tests: null and blank texts are no
// numbers; the text is trimmed, and unless the thousands separator is a
// space, every space inside is dropped.
bool prepare(const QVString* text, const QVString* thousandSeparator, bool dropSpaces, std::string& out)
{
    const std::string_view raw = view(text);
    if (!text || isWhitespaceOnly(raw))
        return false;
    out = trimmed(raw);
    // A null separator views as empty, so the spaces go then too. Only ' ' is dropped: other white
    // space inside stays and fails the later checks.
    if (dropSpaces && view(thousandSeparator) != " ") {
        std::string compact;
        for (char c : out) {
            if (c != ' ')
                compact += c;
        }
        out = compact;
    }
    return true;
}

// Integer and fraction part of t split at the decimal separator; false for
// more than one separator. An empty integer part before a fraction is "0".
bool splitDecimal(const std::string& t, std::string_view decimal, std::string& integer, std::string& fraction,
                  bool& hasFraction)
{
    const std::vector<std::string> parts = split(t, decimal);
    if (parts.size() > 2)
        return false;
    integer = parts.front();
    hasFraction = parts.size() == 2;
    fraction = hasFraction ? parts.back() : std::string();
    // ".5" is read as "0" and "5". A lone "." keeps its empty integer part, and "-.5" keeps "-";
    // both are refused later for want of digits.
    if (integer.empty() && !fraction.empty())
        integer.assign(1, '0');
    return true;
}

bool generalText(const std::string& t, std::string_view decimal)
{
    std::string allowed = "0123456789- ";
    allowed += decimal;
    if (!onlyCharactersFrom(t, allowed))
        return false;

    // One minus, and only in front: "-5" splits into "" and "5", while "--5" makes three parts.
    const size_t minus = t.find('-');
    if (minus != std::string::npos && (minus != 0 || split(t, "-").size() > 2))
        return false;

    std::string integer, fraction;
    bool hasFraction = false;
    if (!splitDecimal(t, decimal, integer, fraction, hasFraction))
        return false;

    // Leading zeros and trailing fraction zeros are formatting that a General
    // cell would lose, so such texts are left to the Number category. "0" as
    // the whole integer part is no leading zero.
    if (integer != "0" && !integer.empty() && integer[0] == '0')
        return false;
    if (hasFraction && !fraction.empty() && fraction.back() == '0')
        return false;
    if (integer.size() > kMaxGeneralIntegerCharacters)
        return false;

    std::string_view digits = integer;
    // The sign is taken off for the digit check alone; the length check above included it.
    if (!digits.empty() && digits.front() == '-')
        digits.remove_prefix(1);
    const bool integerOk = allDigits(digits);
    const bool fractionOk = !hasFraction || allDigits(fraction);
    if (endsWith(t, decimal))
        return false;
    return integerOk && fractionOk;
}

// Accepts plain digits of any length or digits in proper groups, with one optional minus in front.
// An absent separator means plain digits.
bool groupedInteger(std::string_view s, std::string_view separator)
{
    if (s.empty())
        return false;
    if (s.front() == '-')
        s.remove_prefix(1);
    if (s.empty())
        return false;
    if (!separator.empty() && separator.size() <= s.size() && s.find(separator) != std::string_view::npos) {
        // With a separator of one byte the shortest grouped number has five, as in "1,234".
        if (s.size() <= 3)
            return false;
        const std::vector<std::string> groups = split(std::string(s), separator);
        // The first group has one to three digits, each later one exactly three: "12,345,678"
        // passes, "1234,567" fails on its first group and "1,23" on its second.
        for (size_t i = 0; i < groups.size(); ++i) {
            const size_t n = groups[i].size();
            if (i == 0 ? (n < 1 || n > kMaxFirstGroupDigits) : n != kGroupDigits)
                return false;
            if (!allDigits(groups[i]))
                return false;
        }
        return true;
    }
    return allDigits(s);
}

// Wider than generalText: grouping, leading zeros and trailing fraction zeros are fine, so
// "007.50" passes with "." as the decimal separator.
bool numberText(const std::string& t, std::string_view decimal, std::string_view thousands)
{
    // A fixed set, whatever separators the caller names: one outside it cannot occur in an
    // accepted text.
    if (!onlyCharactersFrom(t, "0123456789- ,'."))
        return false;
    std::string integer, fraction;
    bool hasFraction = false;
    if (!splitDecimal(t, decimal, integer, fraction, hasFraction))
        return false;
    if (!groupedInteger(integer, thousands))
        return false;
    const bool fractionOk = !hasFraction || allDigits(fraction);
    if (endsWith(t, decimal))
        return false;
    return fractionOk;
}

// A copy of the text as a QVString for the category tests that take one.
struct TempString {
    // Holds the reference from new and releases it at the end of the scope, on whichever path the
    // caller returns.
    explicit TempString(const std::string& s) : string(new QVString(static_cast<int>(s.size()), s.c_str())) {}
    ~TempString() { string->release(); }
    TempString(const TempString&) = delete;
    TempString& operator=(const TempString&) = delete;
    QVString* string;
};

// The first test is the narrower one; texts it leaves because of grouping or formatting zeros get
// their chance in the second.
bool generalOrNumber(const std::string& t, const QVString* decimalSeparator, const QVString* thousandSeparator)
{
    TempString s(t);
    return IsStringNumberCategory_General(s.string, decimalSeparator)
        || IsStringNumberCategory_Number(s.string, decimalSeparator, thousandSeparator);
}

// These two can only group digits, whereas a point or comma may group or mark the fraction.
bool isGroupingSeparator(char c)
{
    return c == ' ' || c == '\'';
}

} // namespace

// Nothing is trimmed, so a blank before or after the digits gives false.
bool IsStringAllDigits(const QVString* text)
{
    return allDigits(view(text));
}

bool IsStringGroupedInteger(const QVString* text, const QVString* thousandSeparator)
{
    return groupedInteger(view(text), view(thousandSeparator));
}

bool IsStringNumberCategory_General(const QVString* text, const QVString* decimalSeparator)
{
    qv_log("IsStringNumberCategory_General:[%s], decimalSeparator:[%s]", logText(text), logText(decimalSeparator));
    std::string t;
    // Spaces inside are kept and then fail the digit check, so "1 234" is not General.
    if (!prepare(text, nullptr, false, t))
        return false;
    return generalText(t, view(decimalSeparator));
}

bool IsStringNumberCategory_Number(const QVString* text, const QVString* decimalSeparator,
                                   const QVString* thousandSeparator)
{
    qv_log("IsStringNumberCategory_Number:[%s], decimalSeparator:[%s]", logText(text), logText(decimalSeparator));
    std::string t;
    // With "," as the thousands separator "1 234" becomes "1234" and passes; with " " the space
    // stays and the groups are checked.
    if (!prepare(text, thousandSeparator, true, t))
        return false;
    return numberText(t, view(decimalSeparator), view(thousandSeparator));
}

// Gives 2 for a percentage and 0 for anything else. "12.5 %" loses its space, then its sign, and
// "12.5" is tested as a number.
int32_t IsStringNumberCategory_Percentage(const QVString* text, const QVString* decimalSeparator,
                                          const QVString* thousandSeparator)
{
    qv_log("IsStringNumberCategory_Percentage:[%s], decimalSeparator:[%s]", logText(text),
           logText(decimalSeparator));
    std::string t;
    if (!prepare(text, thousandSeparator, true, t))
        return 0;
    if (t.empty() || t.back() != '%')
        return 0;
    const std::string rest = t.substr(0, t.size() - 1);
    // A percent sign alone counts as a percentage.
    if (trimmed(rest).empty())
        return 2;
    return generalOrNumber(rest, decimalSeparator, thousandSeparator) ? 2 : 0;
}

// Gives 1 when the symbol stands in front, 2 when it stands behind and 0 when the text is no
// amount: "$-5" gives 1 and "5$" gives 2 if "$" is listed.
int32_t IsStringNumberCategory_Currency(const QVString* text, const QVString* decimalSeparator,
                                        const QVString* thousandSeparator, const char* const* symbols, int count)
{
    qv_log("IsStringNumberCategory_Currency:[%s], decimalSeparator:[%s]", logText(text), logText(decimalSeparator));
    std::string t;
    if (!prepare(text, thousandSeparator, true, t))
        return 0;
    int32_t kind = 0;
    std::string rest;
    // The first listed symbol that fits decides, and no other is tried if the rest then fails. A
    // symbol that begins like a longer one must therefore come after it in the list.
    for (int i = 0; symbols && i < count; ++i) {
        const std::string_view symbol = symbols[i] ? std::string_view(symbols[i]) : std::string_view();
        if (symbol.empty() || symbol.size() > t.size())
            continue;
        if (std::string_view(t).substr(0, symbol.size()) == symbol) {
            rest = t.substr(symbol.size());
            kind = 1;
            break;
        }
        if (endsWith(t, symbol)) {
            rest = t.substr(0, t.size() - symbol.size());
            kind = 2;
            break;
        }
    }
    if (kind == 0)
        return 0;
    // A symbol without an amount leaves an empty rest, which both tests refuse.
    return generalOrNumber(rest, decimalSeparator, thousandSeparator) ? kind : 0;
}

// Works in place and never lengthens the text. i and e bound the trimmed text, p and q the part
// left once sign, bracket, symbol and percent sign are off: "($1,234)" becomes "1,234" if "$" is
// listed. The minus is lost too, so callers needing the sign must read it first.
void StripCurrencySymbol(char* text, const char* const* symbols, int count)
{
    if (!text || !symbols || count <= 0 || text[0] == '\0')
        return;
    const size_t length = std::strlen(text);
    size_t i = 0, e = length;
    while (i < e && isBlank(text[i]))
        ++i;
    while (e > i && isBlank(text[e - 1]))
        --e;
    if (i == e) {
        text[0] = '\0';
        return;
    }

    // The order is fixed: a minus, then a bracket, then one symbol.
    size_t p = i;
    if (p < e && text[p] == '-')
        ++p;
    if (p < e && text[p] == '(')
        ++p;
    for (int k = 0; k < count; ++k) {
        const char* symbol = symbols[k];
        const size_t n = symbol ? std::strlen(symbol) : 0;
        // Keeps the comparison within the trimmed text.
        if (n == 0 || p + n > e)
            continue;
        if (std::memcmp(text + p, symbol, n) == 0) {
            p += n;
            break;
        }
    }
    // Nothing stands behind the prefix, as in "$" or "-".
    if (p >= e) {
        text[0] = '\0';
        return;
    }

    size_t q = e;
    if (text[e - 1] == ')' || text[e - 1] == '%') {
        q = e - 1;
    } else {
        for (int k = 0; k < count; ++k) {
            const char* symbol = symbols[k];
            const size_t n = symbol ? std::strlen(symbol) : 0;
            // At least one byte must remain between the prefix and a symbol at the end.
            if (n == 0 || n >= e - p)
                continue;
            if (std::memcmp(text + e - n, symbol, n) == 0) {
                q = e - n;
                break;
            }
        }
    }

    auto hasDigit = [text](size_t from, size_t to) {
        for (size_t k = from; k < to; ++k) {
            if (isDigit(text[k]))
                return true;
        }
        return false;
    };
    // When the stripped part has no digit, the digits may have been in a symbol, so the trimmed
    // text is kept whole. Without a digit there either, both bounds stay 0 and the text becomes
    // empty.
    size_t from = 0, to = 0;
    if (hasDigit(p, q)) {
        from = p;
        to = q;
    } else if (hasDigit(i, e)) {
        from = i;
        to = e;
    }
    // Source and target overlap in the same buffer, which memcpy does not allow.
    std::memmove(text, text + from, to - from);
    text[to - from] = '\0';
}

bool IsThousandsGroupingValid(const char* text, char separator)
{
    if (!text || text[0] == '\0')
        return false;
    // Any byte outside ASCII refuses the text before the groups are looked at.
    for (const char* c = text; *c; ++c) {
        if (static_cast<unsigned char>(*c) >= 0x80)
            return false;
    }

    size_t group = 0;        // digits of the current group
    bool firstGroup = true;  // no separator seen yet
    bool integerDigits = false;
    const char* c = text;
    for (; *c; ++c) {
        if (*c == '.')
            break;
        if (isDigit(*c)) {
            ++group;
            integerDigits = true;
        } else if (*c == separator) {
            // Checks the group that ends here. In "1,234,567" the counts are 1 and 3 at the two
            // commas and 3 again at the end, where the check after the loop takes over.
            const bool ok = firstGroup ? (group >= 1 && group <= kMaxFirstGroupDigits) : group == kGroupDigits;
            if (!ok)
                return false;
            firstGroup = false;
            // A minus is passed over as the very first character only; anywhere else it falls
            // through to the refusal.
            group = 0;
        } else if (*c == '-' && c == text) {
            continue;
        } else {
            return false;
        }
    }
    // The group behind the last separator must be whole as well.
    if (!firstGroup && group != kGroupDigits)
        return false;

    // The fraction needs an integer digit before it but may itself be empty: "5." passes, ".5"
    // does not.
    if (*c == '.') {
        if (!integerDigits)
            return false;
        for (++c; *c; ++c) {
            if (!isDigit(*c))
                return false;
        }
    }
    // False for a text without digits, such as a lone "-".
    return integerDigits;
}

QVNumberTextInfo IsStringNumber(const char* text, const char* const* symbols, int count)
{
    // Returned as it is for each text that turns out to be no number.
    QVNumberTextInfo result;
    if (!text)
        return result;
    const size_t length = std::strlen(text);
    // Measured on the raw text, so blanks and currency symbols count towards the limit.
    if (length > kMaxNumberTextBytes)
        return result;
    char copy[kNumberTextCopyBytes + 1];
    const size_t n = length < kNumberTextCopyBytes ? length : kNumberTextCopyBytes;
    std::memcpy(copy, text, n);
    copy[n] = '\0';

    if (n >= 2) {
        // Brackets must come as a pair: "(5)" goes on, "(5" and "5)" are refused. This has to be
        // seen here, since stripping removes them.
        const bool opens = copy[0] == '(';
        const bool closes = copy[n - 1] == ')';
        if (opens != closes)
            return result;
        // Before a percent sign only digits, signs and separators may stand, which refuses a
        // currency symbol combined with "%".
        if (copy[n - 1] == '%') {
            for (size_t k = 0; k + 1 < n; ++k) {
                const char c = copy[k];
                if (!isDigit(c) && !std::strchr("-., '", c))
                    return result;
            }
        }
    }

    StripCurrencySymbol(copy, symbols, count);

    int digits = 0;
    std::string separators; // distinct, in order of first appearance
    for (const char* c = copy; *c; ++c) {
        if (isDigit(*c)) {
            ++digits;
            continue;
        }
        // A minus still present here was not a leading sign, so "1-2" is refused.
        if (!std::strchr(".,' ", *c))
            return result;
        if (separators.find(*c) == std::string::npos)
            separators += *c;
    }
    // A text with no digit left is no number.
    if (digits == 0 || digits > kMaxNumberDigits || separators.size() > 2)
        return result;

    const std::string_view s(copy);
    // Bare digits show no separator, so none is reported and the kind stays open.
    if (separators.empty()) {
        result.kind = QVNumberTextInfo::Undecided;
        return result;
    }

    if (separators.size() == 1) {
        const char c = separators[0];
        // A number has one decimal separator at most, so a character that occurs twice must be
        // grouping: "1,234,567" gives "," as the thousands separator.
        const size_t occurrences = static_cast<size_t>(std::count(s.begin(), s.end(), c));
        if (isGroupingSeparator(c) || occurrences > 1) {
            if (!IsThousandsGroupingValid(copy, c))
                return result;
            result.kind = QVNumberTextInfo::Decided;
            result.thousandsSeparator = c;
            return result;
        }
        // A point or comma at either end is refused, so neither ".5" nor "5." is taken.
        if (s.front() == c || s.back() == c)
            return result;
        // Set even if the kind stays undecided. The doubtful shape is one to three digits, the
        // separator and three more, thus five to seven characters: "123,456" is doubtful,
        // "1234,567" with eight is decided as a fraction.
        result.decimalSeparator = c;
        // "1,234" may be a thousand or one and a bit; "0,123" can only be
        // a fraction.
        if (s.size() >= 5 && s.size() <= 7 && s[s.size() - 4] == c)
            result.kind = s.front() == '0' ? QVNumberTextInfo::Decided : QVNumberTextInfo::Undecided;
        else
            result.kind = QVNumberTextInfo::Decided;
        return result;
    }

    const char a = separators[0];
    const char b = separators[1];
    // The position of the rightmost separator of either kind; what stands before it is taken as
    // the integer part.
    const size_t p = s.find_last_of(separators);
    const char x = s[p];
    // The last separator may occur once only: "1,234,567.8" goes on, "1,234.5.6" is refused.
    if (std::count(s.begin(), s.end(), x) != 1)
        return result;
    if (isGroupingSeparator(a)) {
        result.decimalSeparator = b;
        result.thousandsSeparator = a;
    } else if (isGroupingSeparator(b)) {
        result.decimalSeparator = a;
        result.thousandsSeparator = b;
    } else {
        // Between a point and a comma the later one marks the fraction: "1,234.56" gives "." as
        // decimal and "," as thousands separator, and "1,234" is then checked for its groups.
        result.decimalSeparator = x;
        result.thousandsSeparator = x == a ? b : a;
    }
    const std::string integerPart(s.substr(0, p));
    if (!IsThousandsGroupingValid(integerPart.c_str(), result.thousandsSeparator)) {
        // Both are cleared again so that a refused text reports no separators.
        result.decimalSeparator = 0;
        result.thousandsSeparator = 0;
        return result;
    }
    result.kind = QVNumberTextInfo::Decided;
    return result;
}

} // namespace qv
