// The CSS of the HTML output: the declarations of runs and paragraphs that
// every HTML writer of the layout model shares, and the small helpers of
// their units.
//
// Lengths of the model are points; a length in rem is the length in points
// divided by 10 (so a page 612 points wide is 61.200rem); a percentage is 100
// times a length over a reference width. Every number is written in the C
// locale. The builders append to the text they are given; each declaration
// ends with ";".
//
// Two layouts: 0 keeps every page at its size with exact lengths in rem; 1
// lets the text flow, with widths, indents and positions as percentages.
// Other values write neither layout's declarations.
#pragma once

#include "convert/QVPDFOptions.h"
#include "foundation/QVGeometry.h"
#include "word/QVDocxParagraphProperties.h"
#include "word/QVDocxRunProperties.h"
#include "word/QVDocxSectionProperties.h"
#include "word/QVDocxTableProperties.h"

#include <cstdint>
#include <string>

namespace qv {

class QVHTMLFileWriter;
struct QVDocxTableGrid;

// The reference widths of the text flow layout when no section record is at
// hand: the page width, its left margin and the text width (points).
inline constexpr float kHTMLDefaultPageWidth = 596.0f;
inline constexpr float kHTMLDefaultMarginLeft = 2.4f;
inline constexpr float kHTMLDefaultTextWidth = 524.0f;
// A page narrower than this (points) is taken for a missing record.
inline constexpr float kHTMLMinPageWidth = 10.0f;

// The HTML options of the running conversion (the shared context's), or a
// record of defaults when no conversion runs.
const RURIR2IzodOptions* qv_htmlOptions();

// printf into css in the C locale.
void qv_cssAppend(std::string& css, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The text width of a section record: page width less both margins, or
// kHTMLDefaultTextWidth when the page width is missing.
float qv_htmlTextWidth(const QVDocxSectionProperties& section);

// A font family safe inside a quoted CSS string inside an attribute:
// quotes, backslashes, semicolons, braces, angle brackets and control
// characters are left out (a PDF's font name cannot end the declaration).
std::string qv_cssFontFamily(const char* name);
// The font-family value of a run: its face (as qv_cssFontFamily makes it),
// then the generic family of the face's design ("monospace", "serif" or
// "sans-serif"), which a browser without the face falls back on.
std::string qv_cssFontFamilies(const char* name, const QVDocxRunProperties& r);

// The declarations of a run. Without a base every property is stated;
// with one (a paragraph's working properties, whose markRunProperties are
// the paragraph's own) only what differs from the paragraph's mark, but
// underline and strike-through always as the run has them.
void runStyleCSS(const RURIR2IzodOptions* options, std::string& css, QVDocxRunProperties r,
                 const QVDocxParagraphProperties* base);
// The declarations of a paragraph: alignment, and by the layout its line
// height, margins and indents. The mark's properties are not read.
void paragraphStyleCSS(const RURIR2IzodOptions* options, std::string& css, const QVDocxParagraphProperties& p,
                       const QVDocxRunProperties& r, const QVDocxSectionProperties& s);

// The placement of a picture in the flowing text: its left margin and
// width as percentages of the frame it is laid out in (frameRelative, and
// the frame has a width), else of the page (owner's page width, from its
// left margin; the defaults when owner is null).
void qv_htmlFlowPlacement(std::string& css, float x, float width, bool frameRelative, QVRect frame,
                          const QVDocxSectionProperties* owner);

// --- tables ------------------------------------------------------------------

// The declarations of a table: its indent or position by the layout, the
// fixed layout, alignment, collapsed borders, shading and cell spacing.
// s: the page's section record, or null.
void tableStyleCSS(const RURIR2IzodOptions* options, std::string& css, QVDocxTableProperties p,
                   const QVDocxSectionProperties* s);
// Hidden rows, alignment and, on exact pages, the height of a row that has
// a height rule.
void rowStyleCSS(const RURIR2IzodOptions* options, std::string& css, const QVDocxTableRowProperties& r);
// Writes the cell's colspan and rowspan into the open `td` start tag and
// appends its declarations: hiding, wrapping, borders, shading, padding,
// vertical alignment and, on exact pages, a width that differs from its grid
// column's (none for a column beyond the grid).
void cellStyleCSS(const RURIR2IzodOptions* options, std::string& css, const QVDocxTableCellProperties& c,
                  int32_t column, int32_t columnSpan, int32_t rowSpan, const QVDocxTableGrid& grid,
                  QVHTMLFileWriter* writer);
// The border declarations of the four sides (top, left, bottom, right):
// one "border" when all four are alike, else "border-block" and
// "border-inline" for alike pairs and single sides otherwise; only drawn
// styles, each width at least 0.68 pixels.
void borderSidesCSS(std::string& css, const QVDocxBorder* sides);
// A `colgroup` of one `col` per grid column (with its width on exact pages).
void writeHTMLColumnGroup(const RURIR2IzodOptions* options, QVHTMLFileWriter* writer, const QVDocxTableGrid& grid);

} // namespace qv
