// The formatting of a table (`tblPr`), a table row (`trPr`) and a table cell
// (`tcPr`). Plain records, copied whole; lengths in points, written as
// twentieths of a point.
#pragma once

#include "word/QVDocxBorders.h"

#include <cstdint>

namespace qv {

class QVXMLFileWriter;

// The units of a table length (the width types of WordprocessingML).
enum QVDocxWidthType : int32_t {
    // "nil": no length.
    kQVDocxWidthNil = 0,
    kQVDocxWidthAuto = 1,
    // "dxa": twentieths of a point.
    kQVDocxWidthDxa = 2,
    // "pct": fiftieths of a percent.
    kQVDocxWidthPct = 3,
};

// A length and its unit (a QVDocxWidthType: 0 "nil", 1 "auto", 2 "dxa",
// 3 "pct").
struct QVDocxTableMargin {
    float value;
    int32_t type;
};

// The values of QVDocxTableRowProperties::heightRule.
enum QVDocxHeightRule : int32_t {
    // No height is written.
    kQVDocxHeightAuto = 0,
    kQVDocxHeightAtLeast = 1,
    kQVDocxHeightExact = 2,
};

// The values of QVDocxTableCellProperties::vAlign.
enum QVDocxVerticalAlignment : int32_t {
    // Not written.
    kQVDocxVAlignTop = 0,
    kQVDocxVAlignCenter = 1,
    kQVDocxVAlignBottom = 2,
};

// The values of QVDocxTableCellProperties::vMerge.
enum QVDocxVerticalMerge : int32_t {
    // Not written.
    kQVDocxVMergeNone = 0,
    kQVDocxVMergeContinue = 1,
    kQVDocxVMergeRestart = 2,
    // A continuation written as a bare `vMerge`, with no value.
    kQVDocxVMergeBare = 3,
};

struct QVDocxTableProperties {
    // Distances of a floating table from the text around it.
    float leftFromText;
    float rightFromText;
    float topFromText;
    float bottomFromText;
    // Anchors of a floating table: 0 "none", 1 "margin", 2 "page", 3 "text".
    int32_t vertAnchor;
    int32_t horzAnchor;
    float tblpX;
    float tblpY;
    char style[32];
    float width;
    // A QVDocxWidthType; nil writes no width.
    int32_t widthType;
    // A QVDocxJustification: 0 "left", 1 "right", 2 "center".
    int32_t justification;
    float indent;
    // A QVDocxWidthType.
    int32_t indentType;
    // top, left, bottom, right, insideH, insideV (the first six entries).
    QVDocxBorders borders;
    char caption[1024];
    QVDocxColor shadingFill;
    QVDocxColor shadingColor;
    // 0 writes no shading; 1 "clear".
    int32_t shadingPattern;
    // top, left, bottom, right.
    QVDocxTableMargin cellMargins[4];
    float cellSpacing;
    // A QVDocxWidthType; nil writes no spacing.
    int32_t cellSpacingType;
    // 0 "fixed", 1 "autofit".
    int32_t layout;
    bool lookFirstColumn;
    bool lookLastColumn;
    bool lookFirstRow;
    bool lookLastRow;
    bool lookNoHBand;
    bool lookNoVBand;
    char lookValue[32];
    int32_t styleColBandSize;
    int32_t styleRowBandSize;
    // The grid's size; read by the cell writer, not written.
    int32_t rowCount;
    int32_t columnCount;

    // Every field zero, the borders cleared.
    QVDocxTableProperties& clear();
    // clear, then page anchors, style "TableGrid", an "auto" width, a "dxa"
    // indent, the table borders, four "dxa" cell margins of 0, look "01E0".
    QVDocxTableProperties& setDefaults();
    void setStyle(const char* name);
    void setCaption(const char* text);
    void setLookValue(const char* value);

    // One `tblPr`, children in the schema's order.
    void writeDocx(QVXMLFileWriter* writer) const;
};

struct QVDocxTableRowProperties {
    bool cantSplit;
    bool hidden;
    // 0 writes nothing.
    int32_t justification;
    float cellSpacing;
    // A QVDocxWidthType; nil writes no spacing.
    int32_t cellSpacingType;
    bool tblHeader;
    // A QVDocxHeightRule: 0 "auto" (no height written), 1 "atLeast",
    // 2 "exact".
    int32_t heightRule;
    float height;
    // Kept for the row, not written: top, left, bottom, right.
    QVDocxBorder borders[4];

    // Everything zero, the four borders 8 wide.
    QVDocxTableRowProperties& clear();
    // One `trPr`.
    void writeDocx(QVXMLFileWriter* writer) const;
};

struct QVDocxTableCellProperties {
    // 0 writes nothing.
    int32_t gridSpan;
    bool hideMark;
    bool noWrap;
    bool fitText;
    QVDocxColor shadingFill;
    QVDocxColor shadingColor;
    int32_t shadingPattern;
    // top, left, bottom, right; written only when all four have a type.
    QVDocxTableMargin margins[4];
    // All eight entries.
    QVDocxBorders borders;
    float width;
    // A QVDocxWidthType.
    int32_t widthType;
    // A QVDocxVerticalAlignment: 0 "top" (not written), 1 "center",
    // 2 "bottom".
    int32_t vAlign;
    // A QVDocxVerticalMerge: 0 none, 1 "continue", 2 "restart", 3 a bare
    // continuation.
    int32_t vMerge;

    QVDocxTableCellProperties& clear();
    // clear, then the cell borders and an "auto" width.
    QVDocxTableCellProperties& setDefaults();

    // One `tcPr`, children in the schema's order. A border is written only
    // where it differs from the table border a cell at this grid position
    // inherits.
    void writeDocx(QVXMLFileWriter* writer, QVDocxTableProperties table, int32_t column, int32_t columnSpan,
                   int32_t rowIndex, int32_t rowSpan) const;
};

// Same pattern, and fills and pattern colours within 5 in every component.
bool qv_cellShadingsEqual(const QVDocxTableCellProperties& a, const QVDocxTableCellProperties& b);

} // namespace qv
