// The image kit's drawing half: clipping images and paths against the clip
// paths in force, pictures of patterns and shadings, and
// pictures merged from several placed items. Each draws into its own
// XPDFDrawingContext (see XPDFDrawingContext.h for sizes and clip bounds).
//
// Coordinates: the context covers (0, 0, width, height) in the caller's page
// units; the scale transform maps them to the bitmap's pixels.
// `pageTransform` takes a clip path, after the path's own transform (its clip
// CTM), into context units.
//
// Results: a path of a new PNG in the folder (autoreleased; a pool must be in
// place), the caller's own input object when the item can be used unchanged
// (callers compare the pointers), or null. A failed save is reported through
// the message sink ("The path is invalid or too long!\n" or the failure text,
// followed by the path) and gives null. Inputs stay the caller's. Calls share
// nothing but the file system, so page workers may call them at once.
#pragma once

#include "foundation/QVGeometry.h"
#include "pdf/GfxPath.h"

#include <cairo.h>

class GfxPattern;
class GfxShading;
class GfxState;

namespace qv {

class QVArray;
class QVPath;
class QVString;
class XPDFHeldPicture;
class XPDFImageFile;
class XPDFScanner;
class XPDFShapePath;

// --- clipping ------------------------------------------------------------------

// The box in context units of a clip path: the path taken through its own
// transform (its clip CTM), then pageTransform.
QVRect XPDFClipPathBox(const QVPath* clip, QVAffineTransform pageTransform);

// False when the content rectangle misses the context or the box of a clip
// path (clip paths with an empty box are passed over). clipNotNeeded (both
// flags given) is true when every clip path is a rectangle, or the content is
// smaller than 5.1 units both ways, and the clip boxes' intersection grown by
// 2 units holds the content. Either flag may be null.
bool XPDFClipIsContentVisibleInClipContext(float width, float height, QVAffineTransform pageTransform,
                                           const QVArray* clipPaths, QVRect contentRect, bool* allRectangles,
                                           bool* clipNotNeeded);

// Whether the content rectangle (context units) lies inside every clip path
// (each through its own transform and then pageTransform; one without area
// is passed over), judged at points along the rectangle's edges: false when
// a clip cuts the content.
bool XPDFClipPathsHoldContent(QVAffineTransform pageTransform, const QVArray* clipPaths, QVRect contentRect);

// The part of an image (drawn through pathTransform from its unit square,
// upside down as PDF images are) inside the clip, as "/IMG_<name>_Clip_<id>.PNG"
// (default name "Clipped") with its frame in context units written to frame.
// imagePath itself when no clipping is needed; null when nothing is visible.
QVString* XPDFClipImageInContextSize(float width, float height, QVString* imagePath, QVAffineTransform scale,
                                     QVAffineTransform pageTransform, QVAffineTransform pathTransform,
                                     QVRect contentRect, const QVArray* clipPaths, QVRect* frame,
                                     const char* name, const QVString* folder);

// Whether a vector path survives its clip: the path itself (the caller clips
// it to the rectangle written to clipRect, the clip bounds grown by 2) or
// null when it lies outside. A box thinner than minimumSize (the line width)
// is widened by it on both sides first. No file is written.
QVPath* XPDFClipPathInContextSize(float width, float height, QVPath* path, float minimumSize,
                                  QVAffineTransform scale, QVAffineTransform pageTransform,
                                  QVAffineTransform pathTransform, const QVArray* clipPaths, QVRect* clipRect);

// --- patterns and shadings -------------------------------------------------------

// What the cell of a tiling pattern is drawn from: the scanner of the page
// being converted (its document, font records, cancel flag and page) and the
// graphics state that painted with the pattern (the colour an uncoloured
// pattern paints in: its fill colour for a fill, its stroke colour for a
// stroke). Without a scanner that has scanned a document, tiling patterns
// are not drawn.
struct XPDFTilingSource {
    XPDFScanner* pageScanner = nullptr;
    ::GfxState* state = nullptr;
};

// A path painted with patterns, clipped by the clip paths and the path
// itself, saved as "/IMG_<name>[_<fill name>][_<stroke name>]_<id>.PNG"
// (default name "Pattern"); frame gets the clip bounds (not cut to the
// context). A tiling pattern's cell is drawn by running its content (paths,
// images, shadings and patterns; not text) at the picture's resolution, and
// repeated by its steps under its matrix (a stroke is 5 units wide); a
// shading pattern fills with its shading (of any type) mapped by its matrix.
// Other kinds leave the picture transparent. fillPatternName and
// strokePatternName are the patterns' resource names (Poppler's pattern
// objects don't carry them). A pattern's matrix places it in the default
// space of the page (or of the form that set it), which fillPatternBase and
// strokePatternBase (six numbers, null for the page's own space) map to the
// PDF's default space, and pageTransform from there into the context.
QVString* XPDFDrawPatternInContextSize(float width, float height, const GfxPath* path, GfxPattern* fillPattern,
                                       GfxPattern* strokePattern, const char* fillPatternName,
                                       const char* strokePatternName, bool stroke, bool fill,
                                       QVAffineTransform patternTransform, QVAffineTransform scale,
                                       QVAffineTransform pageTransform, const QVArray* clipPaths, QVRect* frame,
                                       const char* name, const QVString* folder,
                                       const double* fillPatternBase = nullptr,
                                       const double* strokePatternBase = nullptr,
                                       XPDFTilingSource tiling = {});

// A shading fill (sh) over area, saved as "/IMG_<name>_Shading_<id>.PNG"
// (default name "Shading"): the background colour over the clip bounds, then
// the shading as the PDF defines it, of any type: the colours of its
// function along its axis, circles, domain or mesh, ends extended as asked.
// frame gets the clip bounds cut to the context. With `held` the picture is
// not written: *held gets it in memory (owned by the caller) and the path
// returned is the file's name for when it is kept.
QVString* XPDFDrawShadingInContextSize(float width, float height, const GfxPath* area, GfxShading* shading,
                                       QVAffineTransform shadingTransform, QVAffineTransform scale,
                                       QVAffineTransform pageTransform, const QVArray* clipPaths, QVRect* frame,
                                       const char* name, const QVString* folder,
                                       XPDFHeldPicture** held = nullptr);

// --- merged pictures ---------------------------------------------------------------

// Two or more image items drawn in order, cut to the union of their frames
// (within the context), as "/IMG_<name>_<n>ImagesMerged_<id>.PNG".
QVString* XPDFMergeImagesToImage(const QVArray* images, float width, float height, QVAffineTransform scale,
                                 QVRect* frame, const char* name, const QVString* folder);

// One or more shape items drawn in order as "/IMG_<name>_PathsMerged_<id>.PNG";
// with applyClips each shape is clipped by its own clip paths (through
// clipPageTransform) and the picture cut to the union of the shapes' display
// frames, otherwise the whole context is saved.
QVString* XPDFMergePathsToImage(const QVArray* paths, float width, float height, QVAffineTransform scale,
                                QVAffineTransform clipPageTransform, bool applyClips, QVRect* frame,
                                const char* name, const QVString* folder);

// Draw one item into a cairo context in its current user space; false when
// the item cannot be drawn (nothing is drawn then).
bool _XImageFileDrawInContext(const XPDFImageFile* item, cairo_t* cr);
bool _XShapePathDrawInContext(const XPDFShapePath* item, cairo_t* cr, QVAffineTransform clipPageTransform,
                              bool applyClips);

} // namespace qv
