// The HTML writers of tables: an optional "table-container" for a table in a
// text box of its own, the `table` with its `colgroup`, rows and cells, and
// the CSS of tables, rows, cells and cell borders. Merged cells are written
// once, at their top-left grid cell, spanning the cells they cover.
#include "convert/QVExporterShared.h"
#include "convert/QVPDFOptions.h"
#include "foundation/QVArray.h"
#include "foundation/QVHTMLFileWriter.h"
#include "layout/html/QVDocxHTMLStyles.h"
#include "layout/paragraphs/QVDocxParagraph.h"
#include "layout/sections/QVDocxPageSection.h"
#include "layout/tables/QVDocxTable.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace qv {

namespace {

// Lengths and offsets smaller than this (points) count as none.
constexpr float kNoLength = 0.1f;
// The top margin of a table in the flowing text, and the minimum width of a
// wide table there (points).
constexpr float kFlowTableMarginTop = 2.4f;
constexpr float kFlowMinTableWidth = 240.0f;
// Border styles from this one on draw a line (0 none, 1 nil).
constexpr int32_t kFirstDrawnBorderStyle = 2;

// The cast is unchecked: the caller must know the element type and keep the index in range, as the
// loops below do by running up to the array's count.
template <class T>
T* at(const QVArray* array, int32_t index)
{
    return static_cast<T*>(array->objectAtIndex(index));
}

// Each channel is masked to its low 8 bits, so it takes two hex digits and the text stays seven
// characters long: red 255, green 128, blue 0 gives #FF8000.
std::string hexColour(const QVDocxColor& c)
{
    std::string text;
    qv_cssAppend(text, "#%02X%02X%02X", c.red & 0xFF, c.green & 0xFF, c.blue & 0xFF);
    return text;
}

// The format must hold one floating-point conversion followed by one %s for the unit, in that
// order, since it is handed on to printf as it is. With "%0.3f%s;" 2.4 points become 0.240rem.
std::string rem(const char* format, float points)
{
    std::string text;
    qv_cssAppend(text, format, qv_pointsToRem(points), "rem");
    return text;
}

// A value other than right or center comes out as "left". The callers ask only for values above
// kQVDocxJustifyLeft, so "left" is written just for those other values.
const char* alignmentName(int32_t justification)
{
    return justification == kQVDocxJustifyRight ? "right" : justification == kQVDocxJustifyCenter ? "center" : "left";
}

// The line is written as solid whatever the border's drawn style is. The browser takes the larger
// of the two widths, so a hairline stays visible: 0.5 points give max(0.68px, 0.050rem).
void appendBorder(std::string& css, const char* property, const QVDocxBorder& border)
{
    qv_cssAppend(css, "%s: max(0.68px, %.3f%s) solid %s; ", property, qv_pointsToRem(border.width), "rem",
                 hexColour(border.color).c_str());
}

bool drawn(const QVDocxBorder& border)
{
    return border.style >= kFirstDrawnBorderStyle;
}

} // namespace

void borderSidesCSS(std::string& css, const QVDocxBorder* sides)
{
    const QVDocxBorder& t = sides[QVDocxBorders::Top];
    const QVDocxBorder& l = sides[QVDocxBorders::Left];
    const QVDocxBorder& b = sides[QVDocxBorders::Bottom];
    const QVDocxBorder& r = sides[QVDocxBorders::Right];
    // Three comparisons tie all four sides together: top to bottom, left to right, and top to
    // left. Four alike sides that draw nothing end here with no declaration.
    if (qv_lineStylesEqual(t, b) && qv_lineStylesEqual(l, r) && qv_lineStylesEqual(t, l)) {
        if (drawn(t))
            appendBorder(css, "border", t);
        return;
    }
    // Each pair is settled on its own. With equal drawn lines above and below, a drawn left side
    // and no right one, the result is border-block followed by border-left.
    if (qv_lineStylesEqual(t, b)) {
        if (drawn(t))
            appendBorder(css, "border-block", t);
    } else {
        if (drawn(t))
            appendBorder(css, "border-top", t);
        if (drawn(b))
            appendBorder(css, "border-bottom", b);
    }
    if (qv_lineStylesEqual(l, r)) {
        if (drawn(l))
            appendBorder(css, "border-inline", l);
    } else {
        if (drawn(l))
            appendBorder(css, "border-left", l);
        if (drawn(r))
            appendBorder(css, "border-right", r);
    }
}

void tableStyleCSS(const RURIR2IzodOptions* options, std::string& css, QVDocxTableProperties p,
                   const QVDocxSectionProperties* s)
{
    // A missing options record counts as exact pages here, whereas the row, cell and column
    // writers leave out their exact lengths without one.
    const int32_t layout = options ? options->htmlLayoutMode : QVHTMLLayoutExactPage;
    // One anchor is enough to make the table floating. Its indent is then ignored and its position
    // comes from tblpX and tblpY.
    const bool floating = p.vertAnchor != 0 || p.horzAnchor != 0;
    if (layout == QVHTMLLayoutExactPage) {
        if (!floating) {
            if (std::fabs(p.indent) > kNoLength)
                css += rem("margin-left: %0.3f%s;", p.indent);
        } else {
            if (std::fabs(p.tblpX) > kNoLength)
                css += rem("left: %0.3f%s;", p.tblpX);
            if (std::fabs(p.tblpY) > kNoLength)
                css += rem("top: %0.3f%s;", p.tblpY);
        }
        css += "table-layout: fixed;";
    } else if (layout == QVHTMLLayoutTextFlow) {
        if (!floating) {
            const float textWidth = s ? qv_htmlTextWidth(*s) : kHTMLDefaultTextWidth;
            // The absolute value lets a negative indent through, which moves the table into the
            // margin. An indent of 26.2 points over a text width of 524 gives 5.00%.
            if (std::fabs(p.indent) > kNoLength)
                qv_cssAppend(css, "margin-left: %0.2f%%;", p.indent * 100.0 / textWidth);
        } else {
            const float pageWidth = s ? s->pageWidth : kHTMLDefaultPageWidth;
            // The width check keeps a record without a page width from causing a division by zero.
            // Only the horizontal position is written in flowing text; the table's height on the
            // page follows from the text before it.
            if (std::fabs(p.tblpX) > kNoLength && pageWidth > 0.0f)
                qv_cssAppend(css, "margin-left: %0.2f%%;", p.tblpX * 100.0 / pageWidth);
        }
        css += rem("margin-top: %0.3f%s;", kFlowTableMarginTop);
        // A table of known width is left to the browser's automatic column layout. writeHTML puts
        // the text box's width into the properties first, so a boxed table wider than 0.1 points
        // takes that path.
        if (std::fabs(p.width) <= kNoLength)
            css += "table-layout: fixed;";
    } else {
        css += "table-layout: fixed;";
    }
    if (p.justification > kQVDocxJustifyLeft)
        qv_cssAppend(css, "text-align: %s;", alignmentName(p.justification));
    const QVDocxBorder* b = p.borders.borders;
    // One drawn side is enough to collapse the borders. CSS ignores border-spacing on collapsed
    // borders, so the cell spacing written further down shows only on a table that draws none of
    // its four sides.
    if (drawn(b[QVDocxBorders::Top]) || drawn(b[QVDocxBorders::Left]) || drawn(b[QVDocxBorders::Bottom]) ||
        drawn(b[QVDocxBorders::Right]))
        css += "border-collapse:collapse;";
    // Patterns 0 and 1 both leave a table without a background; for a cell, cellStyleCSS leaves
    // out only pattern 0.
    if (p.shadingPattern != 0 && p.shadingPattern != 1)
        qv_cssAppend(css, "background-color: %s;", hexColour(p.shadingFill).c_str());
    if (p.cellSpacingType != kQVDocxWidthNil && std::fabs(p.cellSpacing) > kNoLength)
        css += rem("border-spacing: %0.3f%s;", p.cellSpacing);
}

void rowStyleCSS(const RURIR2IzodOptions* options, std::string& css, const QVDocxTableRowProperties& r)
{
    if (r.hidden)
        css += "display: none;";
    if (r.justification > kQVDocxJustifyLeft)
        qv_cssAppend(css, "text-align: %s;", alignmentName(r.justification));
    // Browsers treat the height of a table row as a minimum, so taller content still stretches it.
    // In flowing text no height is stated and the content alone decides.
    if (r.heightRule != kQVDocxHeightAuto && options && options->htmlLayoutMode == QVHTMLLayoutExactPage)
        css += rem("height: %0.3f%s;", r.height);
}

// Call this between starting the `td` and writing its content: colspan and rowspan go straight to
// the writer as attributes. The declarations are only collected in css, which the caller must
// still write as the style attribute.
void cellStyleCSS(const RURIR2IzodOptions* options, std::string& css, const QVDocxTableCellProperties& c,
                  int32_t column, int32_t columnSpan, int32_t rowSpan, const QVDocxTableGrid& grid,
                  QVHTMLFileWriter* writer)
{
    // The writer keeps no covered cells, so a merged cell always states
    // what it covers.
    const int32_t colspan = c.gridSpan > 0 ? c.gridSpan : columnSpan;
    // A gridSpan of the cell's own wins over the measured columnSpan and is stated even when it is
    // 1. With gridSpan 0 and columnSpan 1 no attribute is written.
    if (colspan > 1 || c.gridSpan > 0)
        writer->writeAttributeFormat("colspan", "%d", static_cast<int>(colspan));
    if (c.hideMark)
        css += "display:none;";
    if (c.noWrap)
        css += "white-space: nowrap;";
    // A cell marked as merged states its rowspan even when it covers one row. The lower bound of 1
    // matters because HTML reads a rowspan of 0 as reaching to the end of the row group.
    if ((c.vMerge != kQVDocxVMergeNone && c.vMerge != kQVDocxVMergeBare) || rowSpan > 1)
        writer->writeAttributeFormat("rowspan", "%d", static_cast<int>(std::max(1, rowSpan)));
    borderSidesCSS(css, c.borders.borders);
    if (c.shadingPattern != 0)
        qv_cssAppend(css, "background-color: %s;", hexColour(c.shadingFill).c_str());
    const QVDocxTableMargin* m = c.margins;
    // Padding is written only when all four margins are set; a single nil one drops the whole
    // declaration. The CSS shorthand runs top, right, bottom, left, hence the indices 0, 3, 2, 1:
    // stored margins 1, 5, 2, 6 give 0.10rem 0.60rem 0.20rem 0.500rem.
    if (m[0].type != kQVDocxWidthNil && m[1].type != kQVDocxWidthNil && m[2].type != kQVDocxWidthNil
        && m[3].type != kQVDocxWidthNil) {
        // Margins in the order top, left, bottom, right.
        qv_cssAppend(css, "padding: %0.2f%s %0.2f%s %0.2f%s %0.3f%s;", qv_pointsToRem(m[0].value), "rem",
                     qv_pointsToRem(m[3].value), "rem", qv_pointsToRem(m[2].value), "rem",
                     qv_pointsToRem(m[1].value), "rem");
    }
    if (c.vAlign == kQVDocxVAlignCenter)
        css += "vertical-align: middle;";
    else if (c.vAlign == kQVDocxVAlignBottom)
        css += "vertical-align: bottom;";
    // A column beyond the grid has no width to differ from.
    if (options && options->htmlLayoutMode == QVHTMLLayoutExactPage && column >= 0 &&
        static_cast<size_t>(column) < grid.columnWidths.size() &&
        std::fabs(c.width - grid.columnWidths[static_cast<size_t>(column)]) > kNoLength)
        css += rem("width: %0.3f%s;", c.width);
}

void writeHTMLColumnGroup(const RURIR2IzodOptions* options, QVHTMLFileWriter* writer, const QVDocxTableGrid& grid)
{
    if (grid.columnCount < 1)
        return;
    writer->startElement("colgroup");
    for (int32_t k = 0; k < grid.columnCount; ++k) {
        writer->startElement("col");
        if (options && options->htmlLayoutMode == QVHTMLLayoutExactPage) {
            // The list of widths may be shorter than the column count; a column without an entry
            // is written with width 0, so that the number of `col` elements still matches the
            // grid.
            const float width = static_cast<size_t>(k) < grid.columnWidths.size()
                                    ? grid.columnWidths[static_cast<size_t>(k)]
                                    : 0.0f;
            writer->writeAttribute("style", rem("width: %0.3f%s;", width).c_str());
        }
        writer->endElement(false);
    }
    writer->endElement(false);
}

// The nesting follows the model: the table writes its rows, a row its cells, and a cell its nested
// tables through this same method. The int argument is ignored.
void QVDocxTable::writeHTML(QVHTMLFileWriter* writer, int) const
{
    if (!writer || !rows)
        return;
    const RURIR2IzodOptions* options = qv_htmlOptions();
    // No null check is needed, because qv_htmlOptions gives a record of defaults when no
    // conversion runs.
    const int32_t layout = options->htmlLayoutMode;
    const QVDocxTableProperties& p = tableProperties;
    const QVDocxRunPictInfo* box = textBoxInfo;
    // The cast is unchecked, so the owner must be a section record or null. With null, the style
    // and placement helpers fall back on the default page widths.
    const auto* section = static_cast<const QVDocxSectionProperties*>(owner);
    if (inTextBox != 0) {
        writer->startElement("div");
        writer->writeAttribute("class", "table-container");
        std::string css;
        if (layout == QVHTMLLayoutExactPage) {
            css += "position: absolute;";
            // The container starts above and left of the table's frame by the width of the border
            // on that side. A frame top of 100 points under a 2-point border gives 9.80rem.
            css += rem("top: %0.2f%s;", tableFrame.origin.y - p.borders.borders[QVDocxBorders::Top].width);
            css += rem("left: %0.2f%s;", tableFrame.origin.x - p.borders.borders[QVDocxBorders::Left].width);
        } else if (layout == QVHTMLLayoutTextFlow && box) {
            css += rem("margin-top: %0.2f%s;", kFlowTableMarginTop);
            // The placement below makes the width a percentage, which would shrink with the
            // window. A box of 300 points therefore keeps at least 24.00rem, while one of 200
            // points may shrink freely.
            if (box->width > kFlowMinTableWidth)
                css += rem("min-width: %0.2f%s;", kFlowMinTableWidth);
            qv_htmlFlowPlacement(css, box->x, box->width, true, layoutFrame, section);
        }
        css += "text-align: left;";
        qv_cssAppend(css, "z-index: %ld;", static_cast<long>(zOrder));
        writer->writeAttribute("style", css.c_str());
    }

    writer->startElement("table");
    writer->writeAttribute("class", "table");
    // The box's width replaces the table's own in a copy, so that writing leaves the model
    // unchanged.
    QVDocxTableProperties shown = p;
    if (box) {
        shown.width = box->width;
        shown.widthType = kQVDocxWidthDxa;
    }
    std::string css;
    tableStyleCSS(options, css, shown, section);
    if (layout == QVHTMLLayoutExactPage) {
        // A fixed table layout takes the columns' widths only from a table
        // of a set width: without one the browser sizes the columns by their
        // text.
        float width = 0.0f;
        // The sum stops at the shorter of the column count and the width list, which matches the
        // `col` widths: a missing one counts as 0 in both. Widths of 100 and 150.5 points give
        // 25.050rem.
        for (int32_t k = 0; k < grid.columnCount && static_cast<size_t>(k) < grid.columnWidths.size(); ++k)
            width += grid.columnWidths[static_cast<size_t>(k)];
        if (width > kNoLength)
            css += rem("width: %0.3f%s;", width);
    }
    writer->writeAttribute("style", css.c_str());
    // HTML expects the `colgroup` before the rows, and the table's attributes must be complete
    // before this first child is started.
    writeHTMLColumnGroup(options, writer, grid);
    // The space before and after went into the rows' heights in the layout
    // pass.
    for (int32_t r = 0; r < rows->count(); ++r)
        at<const QVDocxTableRow>(rows, r)->writeHTML(writer, 0);
    writer->endElement(false);
    // This condition must stay the same as the one that opened the container, or the tags no
    // longer balance.
    if (inTextBox != 0)
        writer->endElement(false);
}

void QVDocxTableRow::writeHTML(QVHTMLFileWriter* writer, int) const
{
    if (!writer)
        return;
    // The row keeps its drawn height, from the middle of its top border to
    // the middle of its bottom one: collapsed borders are drawn inside it.
    writer->startElement("tr");
    std::string css;
    rowStyleCSS(qv_htmlOptions(), css, rowProperties);
    writer->writeAttribute("style", css.c_str());
    // Cells covered by a merge write nothing when their turn comes. A row made up only of such
    // cells still leaves an empty `tr`, which the rowspan of the cell above counts on.
    for (int32_t c = 0; c < qv_countOf(cells); ++c)
        at<const QVDocxTableCell>(cells, c)->writeHTML(writer, 0);
    writer->endElement(false);
}

void QVDocxTableCell::writeHTML(QVHTMLFileWriter* writer, int) const
{
    if (!writer)
        return;
    // For a group of two by two starting at column 1 of row 2, the cell there writes the group and
    // the other three return before starting a `td`.
    if (group) {
        // The group is written once, at its top-left grid cell.
        if (group->column == column && group->rowIndex == rowIndex)
            group->writeHTML(writer, 0);
        return;
    }
    const RURIR2IzodOptions* options = qv_htmlOptions();
    const QVDocxTable* owningTable = table();
    writer->startElement("td");
    QVDocxTableCellProperties c = cellProperties;
    // An empty cell takes the vertical alignment of the nearest group with content in its row, and
    // keeps its own when there is none. The change goes into the copy c, not into the cell.
    if (!hasSections() && row)
        if (const QVDocxTableCellGroup* nearest = row->nearestContentGroup(this))
            c.vAlign = nearest->cellProperties.vAlign;
    std::string css;
    // Without a table the grid is empty, so cellStyleCSS finds no column to compare with and
    // writes no width.
    const QVDocxTableGrid grid = owningTable ? owningTable->grid : QVDocxTableGrid{};
    cellStyleCSS(options, css, c, column, columnSpan, rowSpan, grid, writer);
    writer->writeAttribute("style", css.c_str());

    // Nested tables come ahead of the cell's sections. A cell that holds tables but no sections
    // still gets the empty paragraph after them.
    for (int32_t k = 0; k < qv_countOf(nestedTables); ++k)
        at<const QVDocxTable>(nestedTables, k)->writeHTML(writer, 0);
    if (qv_countOf(sections) > 0) {
        for (int32_t s = 0; s < sections->count(); ++s)
            at<const QVDocxPageSection>(sections, s)->writeHTML(writer, 0);
    } else {
        // An empty paragraph in the look of the row's (or table's) text, no
        // higher than the row leaves between its borders.
        QVDocxParagraphProperties p{};
        QVDocxRunProperties r{};
        emptyParagraphProperties(p, r);
        // paragraphStyleCSS needs a section record, and this one holds only defaults: the cell's
        // empty paragraph does not depend on the page's own section.
        QVDocxSectionProperties none{};
        none.setDefaults();
        std::string paragraphCSS;
        paragraphStyleCSS(options, paragraphCSS, p, r, none);
        writer->startElement("p");
        writer->writeAttribute("style", paragraphCSS.c_str());
        writer->endElement(false);
    }
    writer->endElement(false);
}

// Writes a complete `td` with an empty paragraph for a row the group continues into. The rowspan
// passed is 1, but the attribute still appears if the covered cell's properties carry a vertical
// merge.
void QVDocxTableCellGroup::writeHTMLCoveredCell(QVHTMLFileWriter* writer) const
{
    if (!writer)
        return;
    writer->startElement("td");
    const QVDocxTable* owningTable = table();
    const QVDocxTableGrid grid = owningTable ? owningTable->grid : QVDocxTableGrid{};
    std::string css;
    // The cell continues the group above it: it spans no rows of its own.
    cellStyleCSS(qv_htmlOptions(), css, coveredCellProperties(), column, columnSpan, 1, grid, writer);
    writer->writeAttribute("style", css.c_str());
    writer->startElement("p");
    writer->endElement(false);
    writer->endElement(false);
}

} // namespace qv
