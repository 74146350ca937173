/*
 * Turns table, row and cell formatting records into the WordprocessingML elements tblPr, trPr and
 * tcPr. A record is cleared or given defaults, filled in by its owner, then written in one pass in
 * which a field left at a neutral value mostly yields no element. Lengths are held in points and
 * become twips at the moment of writing. Cells depend on their table: a cell's borders are
 * compared with the ones its grid position takes from the table record, and only the differing
 * ones are written. The statements of the table and cell writers follow the schema's child order,
 * so moving one changes the validity of the document.
 */
#include "word/QVDocxTableProperties.h"

#include "convert/QVExporterShared.h"
#include "foundation/QVXMLFileWriter.h"
#include "word/QVDocxNamespaces.h"
#include "word/QVDocxTextField.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace qv {

namespace {

constexpr double kTwipsPerPoint = 20.0;
constexpr QVDocxColor kBlack{0, 0, 0, 255};

// The product is rounded to a whole number by the format, since these attributes hold integers:
// 5.4 points gives "108", 12.34 points gives 246.8 and so "247". Negative lengths keep their sign.
void writeTwips(QVXMLFileWriter* writer, const char* name, float points)
{
    writer->writeAttributeNSFormat(qv_nsWordprocessingML(), name, "%0.0f", points * kTwipsPerPoint);
}

// Covers the many children that consist of a single `val` attribute, including the on/off ones,
// which pass "true".
void writeValue(QVXMLFileWriter* writer, const char* name, const char* value)
{
    const char* w = qv_nsWordprocessingML();
    writer->startElementNS(w, name);
    writer->writeAttributeNS(w, "val", value);
    writer->endElement();
}

// An element with a type then a width (tblW, tblInd, margins, spacing).
void writeTypedWidth(QVXMLFileWriter* writer, const char* name, int32_t type, float value)
{
    const char* w = qv_nsWordprocessingML();
    writer->startElementNS(w, name);
    writer->writeAttributeNS(w, "type", qv_wmlWidthTypeName(type));
    writeTwips(writer, "w", value);
    writer->endElement();
}

// All or nothing: one side of type nil drops the whole element, so a caller cannot set three sides
// and leave the fourth to the table style. Sides of width 0 with another type are still written,
// and an explicit 0 overrides a margin the style would give.
void writeMargins(QVXMLFileWriter* writer, const char* name, const QVDocxTableMargin margins[4])
{
    for (int i = 0; i < 4; ++i)
        if (margins[i].type == kQVDocxWidthNil)
            return;
    static const char* const sides[] = {"top", "left", "bottom", "right"};
    writer->startElementNS(qv_nsWordprocessingML(), name);
    for (int i = 0; i < 4; ++i)
        writeTypedWidth(writer, sides[i], margins[i].type, margins[i].value);
    writer->endElement();
}

// Styles 0 and 1 do not count as a drawn line. This only decides whether a table gets a border
// element at all.
bool visible(const QVDocxBorder& border)
{
    return border.style > 1;
}

// `shd` unless the pattern is 0; a table writes its pattern colour "auto"
// under a clear pattern.
void writeShading(QVXMLFileWriter* writer, int32_t pattern, const QVDocxColor& fill, const QVDocxColor& color,
                  bool autoWhenClear)
{
    if (pattern == 0)
        return;
    const char* w = qv_nsWordprocessingML();
    // Six hex digits and the terminating NUL.
    char fillHex[7], colorHex[7];
    qv_docxColorHex(fill, fillHex);
    qv_docxColorHex(color, colorHex);
    writer->startElementNS(w, "shd");
    writer->writeAttributeNS(w, "val", qv_wmlShadingPatternName(pattern));
    // A table with pattern 1 writes "auto" here whatever its pattern colour is; a cell passes
    // false and writes its own colour even then.
    writer->writeAttributeNS(w, "color", autoWhenClear && pattern == 1 ? "auto" : colorHex);
    writer->writeAttributeNS(w, "fill", fillHex);
    writer->endElement();
}

} // namespace

QVDocxTableProperties& QVDocxTableProperties::clear()
{
    // Zeroing the raw bytes works only while the record holds plain data, so a member with a
    // constructor or owned memory must not be added. The borders are cleared afterwards because
    // the fill would otherwise wipe what their own clear sets.
    std::memset(static_cast<void*>(this), 0, sizeof *this);
    borders.clear();
    return *this;
}

// The row and column counts are zero after this, so they have to be filled in later: the cell
// writer needs them to recognise the last row and column.
QVDocxTableProperties& QVDocxTableProperties::setDefaults()
{
    clear();
    // Anchors alone do not make the table float. With all offsets and text distances still 0, no
    // position element is written until one of them is set.
    vertAnchor = horzAnchor = 2;
    setStyle("TableGrid");
    widthType = kQVDocxWidthAuto;
    indentType = kQVDocxWidthDxa;
    borders.setTableDefaults();
    // Black has no effect while the pattern stays 0; whoever sets a pattern must set the fill as
    // well, or the table turns black.
    shadingFill = shadingColor = kBlack;
    for (QVDocxTableMargin& margin : cellMargins)
        margin = {0.0f, kQVDocxWidthDxa};
    cellSpacingType = kQVDocxWidthDxa;
    // A non-empty value is enough to have the look element written, even with no flag set.
    setLookValue("01E0");
    return *this;
}

void QVDocxTableProperties::setStyle(const char* name) { qv_copyTextField(style, name); }
void QVDocxTableProperties::setCaption(const char* text) { qv_copyTextField(caption, text); }
void QVDocxTableProperties::setLookValue(const char* value) { qv_copyTextField(lookValue, value); }

void QVDocxTableProperties::writeDocx(QVXMLFileWriter* writer) const
{
    if (!writer)
        return;
    const char* w = qv_nsWordprocessingML();
    writer->startElementNS(w, "tblPr");
    if (qv_textFieldLength(style, sizeof style) >= 2)
        writeValue(writer, "tblStyle", style);
    // A floating position needs an anchor and at least one real distance. Offsets may be negative,
    // hence the absolute value, and those within 0.1 point count as 0; an ordinary table stays in
    // the text flow.
    if ((vertAnchor != 0 || horzAnchor != 0)
        && (std::fabs(tblpX) > 0.1f || std::fabs(tblpY) > 0.1f || leftFromText > 0.0f || rightFromText > 0.0f
            || topFromText > 0.0f || bottomFromText > 0.0f)) {
        writer->startElementNS(w, "tblpPr");
        writeTwips(writer, "leftFromText", leftFromText);
        writeTwips(writer, "rightFromText", rightFromText);
        writeTwips(writer, "topFromText", topFromText);
        writeTwips(writer, "bottomFromText", bottomFromText);
        writer->writeAttributeNS(w, "vertAnchor", qv_wmlAnchorName(vertAnchor));
        writer->writeAttributeNS(w, "horzAnchor", qv_wmlAnchorName(horzAnchor));
        writeTwips(writer, "tblpX", tblpX);
        writeTwips(writer, "tblpY", tblpY);
        writer->endElement();
    }
    // Room for the longest 32-bit integer, 11 characters with its sign, and the NUL.
    char number[16];
    if (styleRowBandSize > 0) {
        std::snprintf(number, sizeof number, "%d", styleRowBandSize);
        writeValue(writer, "tblStyleRowBandSize", number);
    }
    if (styleColBandSize > 0) {
        std::snprintf(number, sizeof number, "%d", styleColBandSize);
        writeValue(writer, "tblStyleColBandSize", number);
    }
    if (widthType != kQVDocxWidthNil)
        writeTypedWidth(writer, "tblW", widthType, width);
    writeValue(writer, "jc", qv_wmlHAlignName(justification));
    if (cellSpacingType != kQVDocxWidthNil && std::fabs(cellSpacing) > 0.1f)
        writeTypedWidth(writer, "tblCellSpacing", cellSpacingType, cellSpacing);
    // The absolute value lets a table hang into the left margin: -5.4 points is written as "-108".
    if (std::fabs(indent) > 0.1f)
        writeTypedWidth(writer, "tblInd", indentType, indent);
    bool anyBorder = false;
    // One visible line is enough to open the element, and then all six borders are handed over,
    // including the invisible ones.
    for (int i = QVDocxBorders::Top; i <= QVDocxBorders::InsideV; ++i)
        anyBorder = anyBorder || visible(borders.borders[i]);
    if (anyBorder) {
        writer->startElementNS(w, "tblBorders");
        static const char* const names[] = {"top", "left", "bottom", "right", "insideH", "insideV"};
        for (int i = QVDocxBorders::Top; i <= QVDocxBorders::InsideV; ++i)
            borders.borders[i].writeDocx(writer, names[i]);
        writer->endElement();
    }
    writeShading(writer, shadingPattern, shadingFill, shadingColor, true);
    writer->startElementNS(w, "tblLayout");
    writer->writeAttributeNS(w, "type", qv_wmlTableLayoutName(layout));
    writer->endElement();
    writeMargins(writer, "tblCellMar", cellMargins);
    const bool hasLook = qv_textFieldLength(lookValue, sizeof lookValue) > 0;
    if (lookFirstRow || lookLastRow || lookFirstColumn || lookLastColumn || hasLook) {
        writer->startElementNS(w, "tblLook");
        const std::pair<bool, const char*> flags[] = {{lookFirstRow, "firstRow"},       {lookLastRow, "lastRow"},
                                                      {lookFirstColumn, "firstColumn"}, {lookLastColumn, "lastColumn"},
                                                      {lookNoHBand, "noHBand"},         {lookNoVBand, "noVBand"}};
        for (const auto& [set, name] : flags)
            if (set)
                writer->writeAttributeNS(w, name, "true");
        if (hasLook)
            writer->writeAttributeNS(w, "val", lookValue);
        writer->endElement();
    }
    if (qv_textFieldLength(caption, sizeof caption) >= 2)
        writeValue(writer, "tblCaption", caption);
    writer->endElement();
}

QVDocxTableRowProperties& QVDocxTableRowProperties::clear()
{
    std::memset(static_cast<void*>(this), 0, sizeof *this);
    // Row borders start with a width of 8 instead of the 0 left by the fill, so this loop has to
    // follow it.
    for (QVDocxBorder& border : borders)
        border.width = 8.0f;
    return *this;
}

void QVDocxTableRowProperties::writeDocx(QVXMLFileWriter* writer) const
{
    if (!writer)
        return;
    const char* w = qv_nsWordprocessingML();
    writer->startElementNS(w, "trPr");
    if (cantSplit)
        writeValue(writer, "cantSplit", "true");
    if (hidden)
        writeValue(writer, "hidden", "true");
    if (tblHeader)
        writeValue(writer, "tblHeader", "true");
    if (justification > 0)
        writeValue(writer, "jc", qv_wmlHAlignName(justification));
    // The height counts only together with a rule; under the automatic rule it is dropped even
    // when set. A height of 12.5 points with the at-least rule gives val "250" and hRule
    // "atLeast".
    if (heightRule != kQVDocxHeightAuto) {
        writer->startElementNS(w, "trHeight");
        writeTwips(writer, "val", height);
        writer->writeAttributeNS(w, "hRule", heightRule == kQVDocxHeightAtLeast ? "atLeast"
                                                 : heightRule == kQVDocxHeightExact ? "exact"
                                                                                    : "auto");
        writer->endElement();
    }
    if (cellSpacingType != kQVDocxWidthNil && std::fabs(cellSpacing) > 0.1f)
        writeTypedWidth(writer, "tblCellSpacing", cellSpacingType, cellSpacing);
    writer->endElement();
}

QVDocxTableCellProperties& QVDocxTableCellProperties::clear()
{
    std::memset(static_cast<void*>(this), 0, sizeof *this);
    borders.clear();
    return *this;
}

QVDocxTableCellProperties& QVDocxTableCellProperties::setDefaults()
{
    clear();
    shadingFill = shadingColor = kBlack;
    borders.setCellDefaults();
    widthType = kQVDocxWidthAuto;
    return *this;
}

// The position and spans are in grid cells counted from 0 and serve only to pick the table borders
// to compare with. The written gridSpan comes from the record's own field, so the caller has to
// keep it in step with columnSpan.
void QVDocxTableCellProperties::writeDocx(QVXMLFileWriter* writer, QVDocxTableProperties table, int32_t column,
                                          int32_t columnSpan, int32_t rowIndex, int32_t rowSpan) const
{
    if (!writer)
        return;
    const char* w = qv_nsWordprocessingML();
    writer->startElementNS(w, "tcPr");
    if (std::fabs(width) > 0.1f) {
        writer->startElementNS(w, "tcW");
        writeTwips(writer, "w", width);
        writer->writeAttributeNS(w, "type", qv_wmlWidthTypeName(widthType));
        writer->endElement();
    }
    char number[16];
    if (gridSpan > 0) {
        std::snprintf(number, sizeof number, "%d", gridSpan);
        writeValue(writer, "gridSpan", number);
    }
    if (vMerge > kQVDocxVMergeNone) {
        // An element without a value continues the merge begun in a cell above.
        if (vMerge == kQVDocxVMergeBare)
            writer->writeEmptyElementNS(w, "vMerge");
        else
            writeValue(writer, "vMerge", qv_wmlVMergeName(vMerge));
    }

    // Borders that differ from what this grid position inherits from the
    // table, in the schema's order.
    const QVDocxBorder* t = table.borders.borders;
    const QVDocxBorder* c = borders.borders;
    const QVDocxBorder& insideH = t[QVDocxBorders::InsideH];
    const QVDocxBorder& insideV = t[QVDocxBorders::InsideV];
    // An edge on the rim of the table is compared with the table's outer border, any other with
    // its inside border. In a table of 3 rows, a cell at row 1 spanning 2 rows reaches 1 + 2 = 3,
    // so its bottom is compared with the table's bottom; spanning 1 row it gives 2 and is compared
    // with insideH. The entries stand in the order of the border indices and of the names below,
    // and all three must change together.
    const bool differs[8] = {
        !qv_lineStylesEqual(c[QVDocxBorders::Top], rowIndex == 0 ? t[QVDocxBorders::Top] : insideH),
        !qv_lineStylesEqual(c[QVDocxBorders::Left], column == 0 ? t[QVDocxBorders::Left] : insideV),
        !qv_lineStylesEqual(c[QVDocxBorders::Bottom],
                            rowIndex + rowSpan == table.rowCount ? t[QVDocxBorders::Bottom] : insideH),
        !qv_lineStylesEqual(c[QVDocxBorders::Right],
                            column + columnSpan == table.columnCount ? t[QVDocxBorders::Right] : insideV),
        c[QVDocxBorders::InsideH].style != 0,
        c[QVDocxBorders::InsideV].style != 0,
        !qv_lineStylesEqual(c[QVDocxBorders::TopLeftToBottomRight], t[QVDocxBorders::TopLeftToBottomRight]),
        !qv_lineStylesEqual(c[QVDocxBorders::TopRightToBottomLeft], t[QVDocxBorders::TopRightToBottomLeft]),
    };
    bool any = false;
    for (bool d : differs)
        any = any || d;
    if (any) {
        static const char* const names[] = {"top", "left", "bottom", "right", "insideH", "insideV", "tl2br", "tr2bl"};
        writer->startElementNS(w, "tcBorders");
        for (int i = 0; i < QVDocxBorders::Count; ++i)
            if (differs[i])
                c[i].writeDocx(writer, names[i]);
        writer->endElement();
    }
    writeShading(writer, shadingPattern, shadingFill, shadingColor, false);
    if (noWrap)
        writeValue(writer, "noWrap", "true");
    writeMargins(writer, "tcMar", margins);
    if (fitText)
        writeValue(writer, "tcFitText", "true");
    if (vAlign > kQVDocxVAlignTop)
        writeValue(writer, "vAlign", qv_wmlVAlignName(vAlign));
    if (hideMark)
        writeValue(writer, "hideMark", "true");
    writer->endElement();
}

// Patterns must match exactly, while each colour component may differ by up to 4. The relation
// does not carry over: red 100 equals 104 and 104 equals 108, yet 100 and 108 differ. When
// grouping cells, the result therefore depends on which cell the others are compared with.
bool qv_cellShadingsEqual(const QVDocxTableCellProperties& a, const QVDocxTableCellProperties& b)
{
    auto near = [](const QVDocxColor& x, const QVDocxColor& y) {
        return std::abs(x.red - y.red) < 5 && std::abs(x.green - y.green) < 5 && std::abs(x.blue - y.blue) < 5
            && std::abs(x.alpha - y.alpha) < 5;
    };
    return a.shadingPattern == b.shadingPattern && near(a.shadingFill, b.shadingFill)
        && near(a.shadingColor, b.shadingColor);
}

} // namespace qv
