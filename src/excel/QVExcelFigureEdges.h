// What stands at the edges of a figure's cell on a line of a sheet: the
// sign and currency text an accounting format sets apart from the digits,
// and the rules of a scanned table that recognition reads as "|".
//
// An accounting format prints a figure's sign and currency at one edge of
// its cell and the digits at the other; a browser floats them into a span
// of their own, LibreOffice Calc draws them apart:
//
//     -$         120.75      (sign and currency before, a fill between)
//     -        120,75 €      (sign before, currency after)
//     $               -      (zero)
//
// Each is one cell: the sign and the currency belong to the figure,
// whichever side they stand on.
#pragma once

#include <string_view>

namespace qv {

class QVArray;

// Whether a word shows a figure: digits, grouped and with a fraction, and
// signs (a hyphen-minus or U+2212), parentheses, a percent sign or currency
// texts around them ("(45,210)", "-$ 120.75", "12.5%", "1 000.00"; not
// "2-" or "1.2.3a").
bool qv_excelIsFigureWord(std::string_view word);

// A word, blanks at its ends left out, without the minus sign it ends with,
// if any ("16.73-" of a figure whose sign trails it, "€-" of an accounting
// format's currency and sign).
std::string_view qv_excelWithoutTrailingMinus(std::string_view word);

// Joins each run that holds only an accounting figure's sign, its currency
// or both ("-$", "$", "-", "−€") to the figure that follows it on its line
// (the next run to its right): a currency, signed or not, to a figure or to
// a dash alone (zero: "$ -"); a sign alone to a figure that carries its
// currency after the digits ("- 120,75 €") or to that currency alone (zero:
// "- €"). A currency before digits alone ("$" | "36", as a table of
// characters lists a character beside its code) joins them only where a
// sign of its currency starts at its left edge on a nearby line too; a
// zero's dash or currency only where it ends with the figures of another
// line. A run's last word that is a currency opening the figure after it
// (recognition joins a floated sign to the words before it) is cut from
// the run first. The joined run opens a cell: it stays apart from the run
// on its left. `runs` holds QVExcelRunText objects and is changed in place.
void qv_excelJoinAccountingSigns(QVArray* runs);

// A recognised "|" (read by the OCR engine or held by a searchable scan's
// text layer) standing apart from a figure beside it (a fifth of an em or
// more away), where it runs through a table's rows (the nearest lines above
// and below leave its place free, one of them with cells on both sides of
// it), is a scanned table's rule: it is left out, and never joins the
// figure's cell (a run holding both is cut at the blanks around the "|").
// The run after it stays apart from the run before it. A "|" touching the
// digits ("[100|101|111]"), printed as text or printed in a scan's prose
// ("307 | ppmtogif", words of the lines around it over its place) stays.
// `runs` holds QVExcelRunText objects and is changed in place.
void qv_excelLeaveOutRulesBesideFigures(QVArray* runs);

} // namespace qv
