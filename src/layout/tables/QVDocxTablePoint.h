// One point of a table's crossing grid: where ruling lines cross or end, as
// the scan-line sweep reports it, with the lines that pass through it.
#pragma once

#include "foundation/QVObject.h"

#include <cstdint>

namespace qv {

class QVArray;

class QVDocxTablePoint : public QVObject {
public:
    QVDocxTablePoint() = default;
    QVDocxTablePoint(uint8_t mark, float x, float y);
    ~QVDocxTablePoint() override;
    // Same mark and position, the same lines array retained.
    QVObject* copy() const override;
    const char* className() const override;
    const char* staticClassName() const override;

    // Takes the array (retained; null for none).
    void setLines(QVArray* newLines);

    // Mark of the points of a row boundary drawn between lines of text of
    // one grid row (rows no rule parts); the rows it parts are never joined.
    static constexpr uint8_t kTextRowMark = 8;
    // Mark of the points of a column boundary drawn in a gap all lines of a
    // grid column leave open (columns no rule parts).
    static constexpr uint8_t kTextColumnMark = 16;

    uint8_t mark = 0; // the sweep's ZQScanPoint marks, kTextRowMark or kTextColumnMark
    float x = 0.0f;
    float y = 0.0f;
    QVArray* lines = nullptr; // of QVDocxTableLine, retained
};

} // namespace qv
