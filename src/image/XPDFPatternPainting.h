// The painting steps behind the pattern and shading pictures, shared by the
// pictures (XPDFImageKitPattern.cpp) and the cells of tiling patterns
// (XPDFPatternCell.cpp), which paint shadings and patterns of their own.
// Each paints on a cairo context in its current user space.
#pragma once

#include "image/XPDFImageKitDrawing.h"

#include <cairo.h>

class GfxPattern;
class GfxShading;
class GfxTilingPattern;
struct GfxRGB;

namespace qv {

class QVString;

// Fills area (a path in cr's user space) with the shading, whatever its
// type. placement (may be null) maps the shading's space into that user
// space.
void XPDFFillShading(cairo_t* cr, const GfxPath* area, GfxShading* shading, const cairo_matrix_t* placement);

// Paints the path with a pattern (a stroke of a shading pattern is painted
// as its fill). toUser maps the space the pattern's matrix places it in to
// the path's user space on cr. A tiling cell's images are written to folder
// while it is drawn. depth counts the tiling cells the call is made from (0
// on a page).
void XPDFPaintPatternOnPath(cairo_t* cr, const GfxPath* path, GfxPattern* pattern, bool stroke,
                            const QVString* folder, const cairo_matrix_t& toUser, const XPDFTilingSource& tiling,
                            int depth);

// A new cairo source (the caller destroys it) that repeats the tiling
// pattern's cell, drawn at the resolution cr's device gives it, for painting
// in cr's current user space. placement maps the pattern's space into that
// user space; paintColor (may be null) is the colour of an uncoloured
// pattern. Null when the pattern can't be drawn (no document, a cell or
// steps without size, a space that can't be inverted).
cairo_pattern_t* XPDFNewTilingSource(cairo_t* cr, GfxTilingPattern* pattern, const cairo_matrix_t& placement,
                                     const GfxRGB* paintColor, const XPDFTilingSource& tiling,
                                     const QVString* folder, int depth);

} // namespace qv
