// Helpers shared by the ruling-line and table-detection files: typed
// element access for arrays of lines and path runs, and rectangle areas.
#pragma once

#include "foundation/QVArray.h"
#include "layout/runs/QVDocxRunPath.h"
#include "layout/tables/QVDocxTableLine.h"

namespace qv {

inline QVDocxTableLine* tableLineAt(const QVArray* lines, int32_t index)
{
    return static_cast<QVDocxTableLine*>(lines->objectAtIndex(index));
}

inline float qv_rectArea(QVRect r)
{
    return r.size.width * r.size.height;
}

inline QVDocxRunPath* pathRunAt(const QVArray* runs, int32_t index)
{
    return static_cast<QVDocxRunPath*>(runs->objectAtIndex(index));
}

} // namespace qv
