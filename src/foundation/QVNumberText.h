// Whether a table cell's text reads as a number, and in which spreadsheet
// category (General, Number, Percentage, Currency), for a given decimal
// separator and thousands separator; and the detection of the separators of
// a text written with an unknown convention.
//
// None of these tests fails: malformed text gives false or 0. Only
// StripCurrencySymbol changes its argument. Separators are one-character
// strings in practice: the decimal separator "." or ",", the thousands
// separator ",", ".", " " or "'".
#pragma once

#include <cstdint>

namespace qv {

class QVString;

// The reading of a text by IsStringNumber.
struct QVNumberTextInfo {
    enum Kind : int32_t {
        NotANumber = 0,
        Undecided = 1, // a number whose separators are not known (none, or ambiguous)
        Decided = 2,   // a number whose separators were found
    };
    int32_t kind = NotANumber;
    char thousandsSeparator = 0; // 0 when none was found
    char decimalSeparator = 0;   // 0 when none was found
};

// Plain numbers: digits, an optional leading "-" and one decimal separator;
// no leading zero, no trailing zero in the fraction, at most 11 integer
// digits.
bool IsStringNumberCategory_General(const QVString* text, const QVString* decimalSeparator);

// Numbers with optional thousands grouping (spaces are dropped first unless
// the thousands separator is a space).
bool IsStringNumberCategory_Number(const QVString* text, const QVString* decimalSeparator,
                                   const QVString* thousandSeparator);

// 2 when the text is a General or Number text followed by "%" (or "%"
// alone), else 0.
int32_t IsStringNumberCategory_Percentage(const QVString* text, const QVString* decimalSeparator,
                                          const QVString* thousandSeparator);

// 1 for a currency symbol in front, 2 for one behind, 0 when the text is not
// an amount. The first symbol of the list that stands at either end decides.
int32_t IsStringNumberCategory_Currency(const QVString* text, const QVString* decimalSeparator,
                                        const QVString* thousandSeparator, const char* const* symbols, int count);

// Finds the separators of a text of at most 24 bytes and 15 digits.
QVNumberTextInfo IsStringNumber(const char* text, const char* const* symbols, int count);

// --- helpers ---------------------------------------------------------------

// At least one character, and only "0" to "9".
bool IsStringAllDigits(const QVString* text);

// Digits with an optional leading "-", grouped by the thousands separator
// when it occurs (first group 1 to 3 digits, later ones exactly 3).
bool IsStringGroupedInteger(const QVString* text, const QVString* thousandSeparator);

// Reduces a C string in place to its number part: white space, a leading
// "-" and "(", a currency symbol in front or behind, a closing ")" or "%" are
// dropped. Text without a digit becomes empty.
void StripCurrencySymbol(char* text, const char* const* symbols, int count);

// True when the integer digits of the text are grouped by `separator` as
// thousands are: one to three digits in the first group, exactly three in
// every later one. "." always ends the integer digits (only digits may
// follow it); "-" is allowed as the first byte only.
bool IsThousandsGroupingValid(const char* text, char separator);

} // namespace qv
