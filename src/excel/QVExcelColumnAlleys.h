// Columns of a table in proportional print that stand a blank or two
// apart. A spreadsheet, a browser or a report library sets each column's
// cells to one edge and parts the columns by a small padding only, so the
// right-aligned figure of one column and the left-aligned text of the next
// can come closer than a word space:
//
//     Since Type       Total Phone
//     2016 Review    ($28,50) 091 743 5969
//     2007 pending    ($0,78) 081 752 2868
//     2020 closed    ($10,50) 054 871 1146
//
// No line tells that apart from words of one cell, but the table does: the
// x-range between two columns is an alley that no line's ink crosses, line
// after line, and the ink on one side of it keeps a common edge (the right
// edge of the figures, the left edge of the text), while the gap across it
// or the far edges of the cells beside it change from line to line. The
// blanks inside a phone number line up too, but every line has the same
// digits on both sides of them: nothing there changes.
#pragma once

#include "excel/QVExcelFixedPitchTable.h"

#include <set>
#include <vector>

namespace qv {

// The words (by the break they follow) that begin a cell across such an
// alley, among lines given top to bottom with their words by left edges.
// Tables set in one fixed pitch (a listing, a data frame) are left to the
// fixed-pitch table reader: their words of as many characters line up by
// themselves. `headings` takes those of them that part a heading's words
// over the columns below, where the word does not open in lower case.
std::set<QVExcelWordBreakRef> qv_excelCellsAcrossColumnAlleys(const std::vector<QVExcelPitchLine>& lines,
                                                              std::set<QVExcelWordBreakRef>* headings = nullptr);

} // namespace qv
