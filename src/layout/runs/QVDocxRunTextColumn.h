// A text column: the text lines of one block of a page, with the vertical
// blank strips (gutters) that run through every one of its lines and the
// groups of lines (sub-columns) between consecutive gutters. The section
// layout uses columns to tell whether a block is set in several columns, to
// drop gutters that are not real column gaps, to stack consecutive blocks
// and to measure the gap above a block's last line.
//
// Arrays returned are new (count 1), owned by the caller, with retained
// elements.
#pragma once

#include "foundation/QVGeometry.h"
#include "foundation/QVObject.h"

#include <cstdint>

namespace qv {

class QVArray;

class QVDocxRunTextColumn : public QVObject {
public:
    QVDocxRunTextColumn();
    ~QVDocxRunTextColumn() override;
    QVObject* copy() const override;
    const char* className() const override;
    const char* staticClassName() const override;

    // Frame and painting range of the given lines; nothing for none.
    void updateGeometry(const QVArray* newLines);
    // Takes the lines (none for null) and, with detectGutters, finds the
    // gutters.
    void setLines(const QVArray* newLines);
    void buildSubColumns();
    void regroupByGutters();
    void refineGutters();
    void removeBlankSubColumns();
    bool subColumnsPaintedInOrder();
    float gapAboveLowestLine();

    static bool groupsShareRow(const QVArray* linesA, const QVArray* linesB);
    static bool singleLineOnSameRow(const QVArray* linesA, const QVArray* linesB);
    // The leading columns of `columns` that stack into one block (the given
    // columns, not copies).
    static QVArray* stackableColumns(const QVArray* columns);

    QVArray* lines = nullptr;
    int32_t firstOrder = 0;
    int32_t endOrder = 0;
    QVArray* gutters = nullptr;    // of QVRectClass
    QVArray* subColumns = nullptr; // of arrays of lines
    bool detectGutters = true;
    QVRect frame{{0, 0}, {0, 0}};
};

} // namespace qv
