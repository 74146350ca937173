// Conversions between the interpreter's paths (qv::GfxPath) and the object
// model's QVPath.
//
// Every result belongs to the caller: a QVPath or QVArray with retain count 1,
// a GfxPath to delete.
#pragma once

#include "pdf/GfxPath.h"

namespace qv {

class QVArray;
class QVPath;

// A new QVPath of the subpaths that have more than one point (skipSinglePoints)
// or at least one; curves stay cubic, closed subpaths end with close. Fill
// mode (1 for even-odd) and transform (the clip CTM) come from the subpaths'
// fillRule and clipCtm, the last converted subpath deciding. A curve flag
// without the two points a cubic segment needs becomes lines. Null for null.
QVPath* XPDFPathCreateFromGfxPath(const GfxPath* path, bool skipSinglePoints);

// A new array with one converted path per non-null entry of paths[0..count-1]
// (for the clip paths of GfxStateExtension); null for a null array, empty for
// a count of 0 or less.
QVArray* XPDFPathArrayCreateFromGfxPaths(GfxPath* const* paths, int count, bool skipSinglePoints);

// A new GfxPath with the QVPath's elements; a quadratic segment with control
// point (cx, cy) and end (x, y) becomes curveTo(cx, cy, x, y, x, y). Fill mode
// and transform are not carried over. Null for null.
GfxPath* XPDFGfxPathCreateFromPath(const QVPath* path);

} // namespace qv
