// Typed element access for the arrays of ruling lines and path runs.
#pragma once

#include "foundation/QVArray.h"
#include "layout/QVDocxRunPath.h"
#include "layout/QVDocxTableLine.h"

namespace qv {

inline QVDocxTableLine* tableLineAt(const QVArray* lines, int32_t index)
{
    return static_cast<QVDocxTableLine*>(lines->objectAtIndex(index));
}

inline QVDocxRunPath* pathRunAt(const QVArray* runs, int32_t index)
{
    return static_cast<QVDocxRunPath*>(runs->objectAtIndex(index));
}

} // namespace qv
