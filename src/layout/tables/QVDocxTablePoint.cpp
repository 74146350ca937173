/*
 * Keeps the reference count of a crossing point's line array balanced through copying, replacement
 * and destruction.
 */
#include "layout/tables/QVDocxTablePoint.h"

#include "foundation/QVArray.h"

namespace qv {

QVDocxTablePoint::QVDocxTablePoint(uint8_t newMark, float newX, float newY) : mark(newMark), x(newX), y(newY) {}

QVDocxTablePoint::~QVDocxTablePoint()
{
    qv_release(lines);
}

QVObject* QVDocxTablePoint::copy() const
{
    auto* point = new QVDocxTablePoint(mark, x, y);
    point->lines = qv_retain(lines);
    return point;
}

const char* QVDocxTablePoint::className() const { return "QVDocxTablePoint"; }
const char* QVDocxTablePoint::staticClassName() const { return "QVDocxTablePoint"; }

void QVDocxTablePoint::setLines(QVArray* newLines)
{
    // Retaining before releasing keeps the array alive when the same one is set again.
    qv_retain(newLines);
    qv_release(lines);
    lines = newLines;
}

} // namespace qv
