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

// Whether a word shows a figure: digits with signs (a hyphen-minus or
// U+2212), parentheses, grouping and decimal marks, a percent sign or
// currency texts, and blanks between them.
bool qv_excelIsFigureWord(std::string_view word);

// Joins each run that holds only an accounting figure's sign, its currency
// or both ("-$", "$", "-", "−€") to the figure that follows it on its line
// (the next run to its right): a currency, signed or not, to a figure or to
// a dash alone (zero: "$ -"); a sign alone to a figure that carries its
// currency after the digits ("- 120,75 €") or to that currency alone (zero:
// "- €"). The joined run opens a cell: it stays apart from the run on its
// left. `runs` holds QVExcelRunText objects and is changed in place.
void qv_excelJoinAccountingSigns(QVArray* runs);

// A "|" standing apart from a figure beside it (a fifth of an em or more
// away) is a scanned table's rule that recognition read as text: it is left
// out, and never joins the figure's cell (a run holding both is cut at the
// blanks around the "|"). The run after it stays apart from the run before
// it. A "|" touching the digits ("[100|101|111]") is text. `runs` holds
// QVExcelRunText objects and is changed in place.
void qv_excelLeaveOutRulesBesideFigures(QVArray* runs);

} // namespace qv
