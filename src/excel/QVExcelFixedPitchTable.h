// Tables set in a fixed-pitch face, as a statistics package prints a data
// frame and a program like enscript or a2ps sets it: every character one
// pitch wide, columns of figures right-aligned and one blank or more apart,
// row names on the left and a heading word over each column.
//
//                      wt  hp cyl
//     Mazda RX4     2.620 110   6
//     Mazda RX4 Wag 2.875 110   6
//
// A line of such a table is often one run whose words the parser joined at
// every blank; the table's columns are where its figures line up, line over
// line, at their right edges (figures of both lines end at "2.620", "110"
// and "6"). The blanks at a column's edges that every line of the table
// leaves free part the lines there; the row names before the first column
// stay whole, and so does a number grouped by a blank under a heading that
// spans it ("15 455" under "Amount").
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

namespace qv {

class QVExcelRunText;

// A word of a line: a piece of a run between its word breaks.
struct QVExcelPitchWord {
    float left = 0.0f;
    // Where its ink ends (blank glyphs after it left out).
    float inkRight = 0.0f;
    // The characters it shows, blanks at its ends left out.
    int32_t characters = 0;
    double fontSize = 0.0;
    // It reads as one number as a table prints one: digits with grouping
    // and decimals, a sign or parentheses, a percent sign, an exponent.
    bool isNumber = false;
    // It is three digits, possibly with decimals: a digit group of a
    // number grouped by blanks ("455" of "15 455") where it follows one.
    bool isDigitGroup = false;
    const QVExcelRunText* run = nullptr;
    // The break of the run it follows; -1 for the run's first word.
    int32_t breakIndex = -1;
    // What it shows (blanks at its ends may come with it).
    std::string_view text;
};

// A line of the page, top to bottom, its words by their left edges.
struct QVExcelPitchLine {
    float baseline = 0.0f;
    float height = 0.0f;
    std::vector<QVExcelPitchWord> words;
};

// A break of a run: the run and the index of the break; -1 for the start
// of the run, where it follows the run before it on its line.
using QVExcelWordBreakRef = std::pair<const QVExcelRunText*, int32_t>;

// How the fixed-pitch tables among some lines part into their columns.
struct QVExcelFixedPitchColumns {
    // The breaks that part the lines.
    std::set<QVExcelWordBreakRef> cuts;
    // The breaks inside a cell of a frame ("1 234 567.50", "Low Country"),
    // which nothing else may part.
    std::set<QVExcelWordBreakRef> keeps;
    // The words that begin a cell of a column, by the break they follow,
    // and where their column begins (the left edge of its widest cell,
    // points).
    std::map<QVExcelWordBreakRef, float> columnLefts;
};

QVExcelFixedPitchColumns qv_excelFixedPitchColumns(const std::vector<QVExcelPitchLine>& lines);

// Whether the text (blanks at its ends aside) reads as one number as a
// table prints one: "1.50", "-2,345", "(12.5)", "12%", "1.49e-12".
bool qv_excelIsPrintedNumber(const char* bytes, int32_t length);
// Whether it is three digits, possibly followed by decimals ("455",
// "120.50", "120,50").
bool qv_excelIsDigitGroup(const char* bytes, int32_t length);

} // namespace qv
