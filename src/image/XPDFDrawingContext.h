// The off-screen drawing context shared by the image kit's clipping, pattern,
// shading and merge pictures, with the kit's path conversions and cropping.
//
// A context covers the rectangle (0, 0, width, height) of the caller's page
// units. Its bitmap is W' × H' pixels, where W1 = ceil(width), H1 =
// ceil(height) and the scale transform's linear part gives W' = ceil(W1·a +
// H1·c), H' = ceil(W1·b + H1·d). Drawing happens in context units (the scale
// transform is the base of cairo's matrix). Clip paths intersect one after
// another; the clip bounds are the intersection of their boxes in context
// units, x and y rounded, width and height rounded up.
//
// Pixels of the cairo surfaces are premultiplied ARGB32; every file the kit
// writes is turned back into straight RGBA first.
//
// Ownership: the context owns its surface and cairo state and frees them; the
// functions named New/Create return objects the caller owns (a surface to
// destroy with cairo_surface_destroy, best held in an XPDFSurfaceHandle; a
// unique_ptr for paths); the picture paths are autoreleased. One thread uses
// a context at a time; separate contexts are independent.
#pragma once

#include "foundation/QVGeometry.h"
#include "foundation/QVObject.h"
#include "pdf/GfxPath.h"

#include <cairo.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qv {

class QVArray;
class QVPath;
class QVString;

// A cairo surface or context the holder owns, destroyed on every way out.
struct XPDFCairoDeleter {
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
    void operator()(cairo_t* cr) const { cairo_destroy(cr); }
};
using XPDFSurfaceHandle = std::unique_ptr<cairo_surface_t, XPDFCairoDeleter>;
using XPDFCairoHandle = std::unique_ptr<cairo_t, XPDFCairoDeleter>;

// A path ready to be laid on a cairo context: figures of lines and cubic
// curves with their fill rule. Built the way the kit's paths were built for
// the Windows raster layer: adding a segment whose start is not the figure's
// last point joins the two with a line.
class XPDFGraphicsPath {
public:
    explicit XPDFGraphicsPath(cairo_fill_rule_t rule) : fillRule(rule) {}

    void startFigure() { m_figureOpen = false; }
    void addLine(QVPoint from, QVPoint to);
    void addBezier(QVPoint from, QVPoint c1, QVPoint c2, QVPoint to);
    // Closes the open figure; nothing for a figure without segments.
    void closeFigure();
    // The last point added; false for an empty path.
    bool lastPoint(QVPoint* point) const;
    bool isEmpty() const { return m_data.empty(); }
    // Adds the other path's figures after this one's, as they stand: each
    // should begin with a move and end closed.
    void appendFigures(const XPDFGraphicsPath& other)
    {
        m_data.insert(m_data.end(), other.m_data.begin(), other.m_data.end());
    }

    // Drops every figure.
    void clear()
    {
        m_data.clear();
        m_figureOpen = false;
    }
    // Maps every point through `matrix` as cairo maps a point of user space
    // to the device (cairo_matrix_transform_point): laid under the identity
    // matrix on a surface without a device transform, the path then gives
    // cairo the points it makes of this path laid under `matrix`.
    void mapPoints(const cairo_matrix_t& matrix);

    // Replaces cairo's current path with this one and sets the fill rule.
    void setOn(cairo_t* cr) const;

    cairo_fill_rule_t fillRule;

private:
    void joinTo(QVPoint from);
    void push(cairo_path_data_type_t type, const QVPoint* points, int count);

    std::vector<cairo_path_data_t> m_data;
    bool m_figureOpen = false;
    QVPoint m_last{0, 0};
};

// A graphics path of a QVPath (even-odd when its fillMode is 1, else
// winding). With closeSubpaths every figure is closed, after a line back to
// its start point when the last point differs. Null for a null path.
std::unique_ptr<XPDFGraphicsPath> _XGraphicsPathCreateFromPath(const QVPath* path, bool closeSubpaths);

// A graphics path (even-odd) of the interpreter's path: subpaths with more
// than one point (skipSinglePoints) or at least one; a point flagged as a
// curve with two more points after it makes a cubic curve, any other a line;
// closed subpaths close their figure. Null for a null path.
std::unique_ptr<XPDFGraphicsPath> _XGraphicsPathCreateFromGfxPath(const GfxPath* path, bool skipSinglePoints);

// A new path (owned by the caller): `path` mapped by t, keeping only the
// subpaths whose mapped box comes within `region` (null region: all of them).
// Filled or clipped by, it covers the same points of the region as the whole
// path: a closed figure adds nothing to the winding outside its own box. So a
// clip of thousands of figures costs only the few near the content it clips.
QVPath* XPDFPathPartMeetingRegion(const QVPath* path, QVAffineTransform t, const QVRect* region);

// A new ARGB32 surface with the pixels of `rect` (cut to the bitmap; width
// and height truncated to integers), transparent where the source has none.
// Null when the rectangle leaves no pixel or the surface cannot be made.
cairo_surface_t* XPDFImageKit_NewBitmapByCropping(cairo_surface_t* bitmap, QVRect rect);

// Loads an image file into a new premultiplied ARGB32 surface, upside down
// when flipVertically is set. Null when it does not load or has no pixels.
cairo_surface_t* XPDFImageKit_NewSurfaceFromImageFile(const QVString* path, bool flipVertically);

// Writes a surface as a straight-RGBA PNG at path (made absolute first). A
// path that cannot be resolved reports "The path is invalid or too long!\n"
// and a failed write reports failureMessage, each with the path, as
// XPDFImageKit_ShowSaveFailure does; both give false.
bool XPDFImageKit_SavePicture(cairo_surface_t* picture, const QVString* path, const char* failureMessage);

// A picture kept in memory under the name of the file it would be written
// to (premultiplied ARGB32, first row at the top). A picture that is only
// merged into another never needs the file; one that is kept is written with
// save().
class XPDFHeldPicture : public QVObject {
public:
    // Takes over `surface` (ARGB32) as it stands.
    explicit XPDFHeldPicture(cairo_surface_t* surface) : m_surface(surface) {}
    ~XPDFHeldPicture() override;
    XPDFHeldPicture(const XPDFHeldPicture&) = delete;
    XPDFHeldPicture& operator=(const XPDFHeldPicture&) = delete;
    const char* className() const override;
    const char* staticClassName() const override;

    cairo_surface_t* surface() const { return m_surface; }
    // A new surface of the picture (the caller owns it), upside down when
    // flipVertically is set: what XPDFImageKit_NewSurfaceFromImageFile gives
    // for the written file.
    cairo_surface_t* newSurface(bool flipVertically) const;
    // Writes the picture as XPDFImageKit_SavePicture does.
    bool save(const QVString* path, const char* failureMessage) const;

private:
    cairo_surface_t* m_surface;
};

// A picture to hold in place of saving it: `picture` itself when the caller
// holds its only reference (the caller then draws no more into it), else a
// copy; the caller owns the result and keeps its own reference either way.
// Premultiplied 8-bit pixels come back from the straight colours of a PNG
// file as they were, so whatever is drawn from the held picture is what the
// written file gave. Null when the surface is not ARGB32
// or cannot be made.
XPDFHeldPicture* XPDFImageKit_NewHeldPicture(cairo_surface_t* picture);

// folder + pattern formatted with the name (path separators turned into "_",
// so that a name can only name a file inside the folder) and, for patterns
// with a number, the count, then a fresh 16-character id (autoreleased).
QVString* XPDFImageKit_PicturePath(const QVString* folder, const char* pattern, const char* name);
QVString* XPDFImageKit_PicturePathWithCount(const QVString* folder, const char* pattern, const char* name,
                                               int count);

// The QVPath at index, or null when the entry is something else.
QVPath* XPDFImageKit_PathAtIndex(const QVArray* paths, int index);

enum class XPDFSmoothing { Default, HighQuality, None };
enum class XPDFInterpolation { Default, HighQuality, NearestNeighbor, HighQualityBicubic };

class XPDFDrawingContext {
public:
    XPDFDrawingContext() = default;
    XPDFDrawingContext(const XPDFDrawingContext&) = delete;
    XPDFDrawingContext& operator=(const XPDFDrawingContext&) = delete;
    ~XPDFDrawingContext();

    // W1, H1, W', H' of a context (no bitmap is made).
    static void sizes(float width, float height, QVAffineTransform scale, int* w1, int* h1, int64_t* pixelWidth,
                      int64_t* pixelHeight);

    // Makes the transparent bitmap and its cairo state with the scale
    // transform in place (then, with flipY, the bitmap's y axis flipped) and
    // saves the state. False when W' or H' is below 1 or above maxPixels, or
    // the surface cannot be made.
    bool begin(float width, float height, QVAffineTransform scale, XPDFSmoothing smoothing,
               XPDFInterpolation interpolation, bool flipY = false, int64_t maxPixels = INT32_MAX);
    // As begin, for a context that only measures its clips (clipBounds,
    // isClipEmpty, isVisibleClipEmpty) and draws nothing: no bitmap of the
    // context's size is made and clips are not laid on its cairo state. A
    // path of the page asked whether its clips leave it visible then costs
    // no page-sized bitmap.
    bool beginMeasuring(float width, float height, QVAffineTransform scale, bool flipY = false);

    // Intersects the clip with a path given in context units when its box has
    // a width and a height above 0; false (nothing done) otherwise.
    bool clipToPath(const QVPath* path);
    // Each clip path copied through its own transform and then
    // pageTransform, intersected in order. allRectangles (may be null) tells
    // whether every path is a rectangle (tolerance 0.1). Returns the number
    // of paths applied.
    int applyClipPaths(const QVArray* clipPaths, QVAffineTransform pageTransform, bool* allRectangles);
    int appliedClipCount() const { return m_clipCount; }

    // clipBound1: the clip's bounds rounded as described above; the context
    // rectangle (0, 0, W1, H1) while no clip was applied.
    QVRect clipBounds() const;
    // No area is left by the clip paths.
    bool isClipEmpty() const;
    // No pixel of the bitmap lies inside the clip.
    bool isVisibleClipEmpty() const;
    // As isVisibleClipEmpty, after the caller drew into the bitmap under
    // its clips only (and nowhere else): a painted pixel in the clip's box
    // lies inside the clip, so the clip is measured again only when nothing
    // shows. The bitmap begins transparent, so what is painted was drawn.
    bool isVisibleClipEmptyAfterDrawing() const;
    // Drops every clip and restores the state saved by begin().
    void resetClip();

    // The rounded pixel rectangle of a rectangle in context units.
    QVRect pixelRect(QVRect contextRect) const;
    // The picture to save: the whole bitmap when pixelRect has no positive
    // width or covers the bitmap exactly, else the crop. The caller owns the
    // result (null when the crop cannot be made).
    cairo_surface_t* newPicture(QVRect pixelRect, bool needPositiveHeight = false) const;
    bool isWholeBitmap(QVRect pixelRect) const;

    // The caller draws nothing outside the clip in force (the clip paths it
    // applies before drawing): when the context ends, it clears the pixels
    // of the clip's box and keeps its bitmap for the next context of the
    // same size on this thread, until XPDFDrawingContext_ReleaseKeptBitmap.
    // A page of thousands of shadings, each drawn into a bitmap of the whole
    // page, then makes and zeroes one bitmap instead of one per shading.
    void keepBitmapForReuse() { m_keepBitmap = true; }

    cairo_t* cr() const { return m_cr; }
    cairo_surface_t* surface() const { return m_surface; }
    cairo_filter_t filter() const { return m_filter; }
    cairo_antialias_t antialias() const { return m_antialias; }
    QVAffineTransform scaleTransform() const { return m_scale; }
    int w1() const { return m_w1; }
    int h1() const { return m_h1; }
    int pixelWidth() const { return m_pixelWidth; }
    int pixelHeight() const { return m_pixelHeight; }

private:
    // clipToPath of a path that holds only part of the clip (its subpaths
    // near the bitmap), with the whole clip's box.
    bool clipToPathPart(const QVPath* part, QVRect wholeBox);
    // The extremes of the clip box's corners in the bitmap's pixels.
    void clipBoxInPixels(double* left, double* top, double* right, double* bottom) const;
    // The pixels [x0, x1) × [y0, y1) of the bitmap the clip box covers;
    // false when there are none.
    bool clipBoxPixels(int* x0, int* y0, int* x1, int* y1) const;

private:
    cairo_surface_t* m_surface = nullptr;
    cairo_t* m_cr = nullptr;
    QVAffineTransform m_scale = QVAffineTransformIdentity;
    cairo_matrix_t m_baseMatrix{};
    cairo_filter_t m_filter = CAIRO_FILTER_GOOD;
    cairo_antialias_t m_antialias = CAIRO_ANTIALIAS_DEFAULT;
    int m_w1 = 0;
    int m_h1 = 0;
    int m_pixelWidth = 0;
    int m_pixelHeight = 0;
    int m_clipCount = 0;
    bool m_keepBitmap = false;
    bool m_measuring = false;
    QVRect m_clipBox{{0, 0}, {0, 0}};
    std::vector<std::unique_ptr<XPDFGraphicsPath>> m_clipPaths;
};

// Frees the bitmap keepBitmapForReuse kept on this thread (at the end of a
// page).
void XPDFDrawingContext_ReleaseKeptBitmap();

// Frees the kept bitmap when it goes out of scope: one around each page scan.
struct XPDFKeptBitmapScope {
    XPDFKeptBitmapScope() = default;
    XPDFKeptBitmapScope(const XPDFKeptBitmapScope&) = delete;
    XPDFKeptBitmapScope& operator=(const XPDFKeptBitmapScope&) = delete;
    ~XPDFKeptBitmapScope() { XPDFDrawingContext_ReleaseKeptBitmap(); }
};

// cairo's matrix for an affine transform.
cairo_matrix_t XPDFCairoMatrix(QVAffineTransform t);
// cairo's matrix for a PDF matrix of six numbers (narrowed to float).
cairo_matrix_t XPDFCairoMatrix(const double m[6]);

} // namespace qv
