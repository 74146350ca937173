// The formatting of a section (WordprocessingML `sectPr`): page size,
// margins, page borders, text columns and the document grid. A plain record;
// copies share only the column array, which belongs to the one record the
// section layout filled.
#pragma once

#include "word/QVDocxBorders.h"

#include <cstdint>

namespace qv {

class QVXMLFileWriter;

// One text column of unequal columns, in points.
struct QVDocxColumn {
    float width;
    float space;
};

// The values of QVDocxSectionProperties::breakType: how the section starts.
enum QVDocxBreakType : int32_t {
    // No type is written, so the section starts on a new page.
    kQVDocxBreakNewPage = 0,
    kQVDocxBreakContinuous = 1,
    kQVDocxBreakEvenPage = 2,
    kQVDocxBreakNextColumn = 3,
    kQVDocxBreakNextPage = 4,
    kQVDocxBreakOddPage = 5,
    // The record of a text box's or table cell's sections, which end with no
    // closing break; written as "auto".
    kQVDocxBreakBox = 6,
};

// The values of QVDocxSectionProperties::layoutMode: where a box section's
// content stands in its box (a table cell takes it as its vertical alignment,
// so the values are those of QVDocxVerticalAlignment).
enum QVDocxLayoutMode : int32_t {
    kQVDocxLayoutTop = 0,
    kQVDocxLayoutCentered = 1,
    kQVDocxLayoutBottom = 2,
};

struct QVDocxSectionProperties {
    // The paragraph carrying this record ends a section.
    bool isSectionEnd;
    // A QVDocxBreakType: 0 none, 1 "continuous", 2 "evenPage", 3
    // "nextColumn", 4 "nextPage", 5 "oddPage", larger "auto".
    int32_t breakType;
    // Points.
    float pageWidth;
    float pageHeight;
    float marginTop;
    float marginRight;
    float marginBottom;
    float marginLeft;
    float headerDistance;
    float footerDistance;
    uint32_t columnCount;
    bool columnSeparatorFlag;
    float columnSpace;
    // Greater than 0: the columns are equal and this wide.
    float equalColumnWidth;
    // columnCount entries when the columns are not equal; not owned by
    // copies (the section layout frees it).
    QVDocxColumn* columns;
    // Written only when not empty.
    char docGridType[32];
    float docGridLinePitch;
    // Greater than 0: pageBorders are written.
    int32_t hasPageBorders;
    QVDocxBorders pageBorders;
    // A QVDocxLayoutMode: 0 top, 1 centred, 2 bottom (box sections); not
    // written.
    int32_t layoutMode;

    // Zeroes pageWidth .. docGridLinePitch and clears the borders; leaves
    // isSectionEnd, breakType, hasPageBorders and layoutMode.
    QVDocxSectionProperties& clear();
    // clear, then a continuous break, 578 x 640 points with a top margin of
    // 63, one column, no grid, no page borders.
    QVDocxSectionProperties& setDefaults();

    void setDocGridType(const char* type);

    // One `sectPr` element, children in the schema's order: type, pgSz,
    // pgMar, pgBorders, cols, docGrid.
    void writeDocx(QVXMLFileWriter* writer) const;
};

} // namespace qv
