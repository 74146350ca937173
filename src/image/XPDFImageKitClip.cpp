// Clipping of images and vector paths against the clip paths in force.
#include "image/XPDFImageKitDrawing.h"

#include "foundation/QVArray.h"
#include "foundation/QVObject.h"
#include "foundation/QVPath.h"
#include "foundation/QVString.h"
#include "image/XPDFDrawingContext.h"

#include <algorithm>

namespace qv {

namespace {

constexpr float kRectangleTolerance = 0.1f;
// Content smaller than this both ways (units) may skip clipping even under a
// clip that is not rectangular.
constexpr float kSmallContentSize = 5.1f;
// Margin (units) by which the clip may miss the content and still count as
// holding it.
constexpr float kClipMargin = 2.0f;
const char kFailedToSaveClipped[] = "Failed to save clipped image!\n";
// Content is tested against a clip at this many steps along each edge, this
// far (units) inside its rectangle.
constexpr int kEdgeSamples = 8;
constexpr float kEdgeInset = 0.5f;
// The figures of a clip within this many units of the points tested are the
// ones that can hold them (cairo rounds points to 1/256 of a unit).
constexpr float kNearMargin = 1.0f;

bool hasArea(QVRect r)
{
    return r.size.width > 0 && r.size.height > 0;
}

// Draws an image surface into the unit square of the current user space.
void drawIntoUnitSquare(cairo_t* cr, cairo_surface_t* image, cairo_filter_t filter)
{
    const int width = cairo_image_surface_get_width(image);
    const int height = cairo_image_surface_get_height(image);
    cairo_save(cr);
    cairo_scale(cr, 1.0 / width, 1.0 / height);
    cairo_set_source_surface(cr, image, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), filter);
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_rectangle(cr, 0, 0, width, height);
    cairo_fill(cr);
    cairo_restore(cr);
}

} // namespace

bool XPDFClipPathsHoldContent(QVAffineTransform pageTransform, const QVArray* clipPaths, QVRect contentRect)
{
    // cairo tests points in user space, whatever the size of its surface.
    const XPDFSurfaceHandle surface(cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1));
    const XPDFCairoHandle cr(cairo_create(surface.get()));
    // Points just inside the content, so that a clip drawn along its edge
    // holds it.
    const QVRect r = QVRectInset(contentRect, std::min(kEdgeInset, contentRect.size.width / 2),
                                 std::min(kEdgeInset, contentRect.size.height / 2));
    const QVRect near = QVRectInset(r, -kNearMargin, -kNearMargin);
    for (int32_t i = 0; clipPaths && i < clipPaths->count(); ++i) {
        const QVPath* clip = XPDFImageKit_PathAtIndex(clipPaths, i);
        if (!clip)
            continue;
        if (!hasArea(XPDFClipPathBox(clip, pageTransform)))
            continue;
        // Only the figures near the points tested can hold them: a clip of
        // thousands of figures is laid on cairo by those alone.
        QVPath* shown = XPDFPathPartMeetingRegion(clip, QVAffineTransformConcat(clip->transform, pageTransform), &near);
        auto path = _XGraphicsPathCreateFromPath(shown, true);
        shown->release();
        if (!path)
            continue;
        cairo_new_path(cr.get());
        path->setOn(cr.get());
        for (int k = 0; k <= kEdgeSamples; ++k) {
            const float t = static_cast<float>(k) / kEdgeSamples;
            const float x = r.origin.x + t * r.size.width;
            const float y = r.origin.y + t * r.size.height;
            const float right = r.origin.x + r.size.width;
            const float bottom = r.origin.y + r.size.height;
            for (QVPoint p : {QVPoint{x, r.origin.y}, QVPoint{x, bottom}, QVPoint{r.origin.x, y}, QVPoint{right, y}})
                if (!cairo_in_fill(cr.get(), p.x, p.y))
                    return false;
        }
    }
    return true;
}

QVRect XPDFClipPathBox(const QVPath* clip, QVAffineTransform pageTransform)
{
    return clip->boundingBoxApplyingTransform(QVAffineTransformConcat(clip->transform, pageTransform));
}

bool XPDFClipIsContentVisibleInClipContext(float width, float height, QVAffineTransform pageTransform,
                                           const QVArray* clipPaths, QVRect contentRect, bool* allRectangles,
                                           bool* clipNotNeeded)
{
    if (allRectangles)
        *allRectangles = false;
    if (clipNotNeeded)
        *clipNotNeeded = false;
    const QVRect context{{0, 0}, {width, height}};
    if (!QVRectIntersectsRect(contentRect, context))
        return false;
    bool all = true;
    QVRect remaining = context;
    const int count = clipPaths ? clipPaths->count() : 0;
    for (int i = 0; i < count; ++i) {
        QVPath* clip = XPDFImageKit_PathAtIndex(clipPaths, i);
        if (!clip)
            continue;
        const QVRect box = XPDFClipPathBox(clip, pageTransform);
        // A clip path without area (a degenerate line) clips nothing and is
        // passed over entirely.
        if (!hasArea(box))
            continue;
        if (!clip->isRectangle(kRectangleTolerance))
            all = false;
        remaining = QVRectIntersection(remaining, box);
        const QVRect overlap = QVRectIntersection(box, contentRect);
        if (overlap.size.width <= 0 || overlap.size.height <= 0)
            return false;
    }
    if (allRectangles)
        *allRectangles = all;
    if (allRectangles && clipNotNeeded) {
        const bool small = contentRect.size.width < kSmallContentSize && contentRect.size.height < kSmallContentSize;
        if (all || small)
            *clipNotNeeded = QVRectContainsRect(QVRectInset(remaining, -kClipMargin, -kClipMargin), contentRect);
    }
    return true;
}

QVString* XPDFClipImageInContextSize(float width, float height, QVString* imagePath, QVAffineTransform scale,
                                     QVAffineTransform pageTransform, QVAffineTransform pathTransform,
                                     QVRect contentRect, const QVArray* clipPaths, QVRect* frame,
                                     const char* name, const QVString* folder)
{
    if (qv_isLogEnabled())
        qv_log("XPDFImageKit::XPDFClipImageInContextSize():%s", imagePath ? imagePath->bytes : "(null)");
    bool allRectangles = false;
    bool clipNotNeeded = false;
    if (!XPDFClipIsContentVisibleInClipContext(width, height, pageTransform, clipPaths, contentRect, &allRectangles,
                                               &clipNotNeeded))
        return nullptr;
    if (clipNotNeeded)
        return imagePath;
    if (!name || !*name)
        name = "Clipped";
    XPDFSurfaceHandle image(XPDFImageKit_NewSurfaceFromImageFile(imagePath, true));
    if (!image)
        return nullptr;

    XPDFDrawingContext context;
    if (!context.begin(width, height, scale, XPDFSmoothing::HighQuality, XPDFInterpolation::HighQuality))
        return nullptr;
    context.applyClipPaths(clipPaths, pageTransform, &allRectangles);
    const QVRect clipBound1 = context.clipBounds();
    if (context.isClipEmpty() && qv_isLogEnabled())
        qv_log("clip is empty");
    if (context.isVisibleClipEmpty())
        return nullptr;
    if (allRectangles && QVRectContainsRect(clipBound1, contentRect))
        return imagePath;

    cairo_t* cr = context.cr();
    const cairo_matrix_t matrix = XPDFCairoMatrix(pathTransform);
    cairo_matrix_t check = matrix;
    if (cairo_matrix_invert(&check) == CAIRO_STATUS_SUCCESS) {
        cairo_save(cr);
        cairo_transform(cr, &matrix);
        drawIntoUnitSquare(cr, image.get(), context.filter());
        cairo_restore(cr);
    }
    image.reset();
    context.resetClip();

    const QVRect clipBound2 = QVRectIntersection(
        clipBound1, QVRect{{0, 0}, {static_cast<float>(context.w1()), static_cast<float>(context.h1())}});
    if (frame)
        *frame = clipBound2;
    const QVRect pixels = context.pixelRect(clipBound2);
    if (pixels.size.width <= 0) {
        if (qv_isLogEnabled())
            qv_log("clipBounds_Scaled.size.width == 0.0f");
        return nullptr;
    }
    if (context.isWholeBitmap(pixels)) {
        if (qv_isLogEnabled())
            qv_log("Same size, ignore clip");
        return imagePath;
    }
    const XPDFSurfaceHandle picture(context.newPicture(pixels));
    if (!picture)
        return nullptr;
    QVString* path = XPDFImageKit_PicturePath(folder, "/IMG_%s_Clip_%s.PNG", name);
    return XPDFImageKit_SavePicture(picture.get(), path, kFailedToSaveClipped) ? path : nullptr;
}

QVPath* XPDFClipPathInContextSize(float width, float height, QVPath* path, float minimumSize,
                                  QVAffineTransform scale, QVAffineTransform pageTransform,
                                  QVAffineTransform pathTransform, const QVArray* clipPaths, QVRect* clipRect)
{
    (void)pathTransform; // nothing is drawn through it: only the clip bounds matter
    if (!path)
        return nullptr;
    QVRect box = path->boundingBox();
    if (qv_isLogEnabled())
        qv_log("XPDFClipPathInContextSize:%s", path->pathDescription());
    if (minimumSize > box.size.width) {
        box.size.width = 0.01f;
        box = QVRectInset(box, -minimumSize, 0);
    }
    if (minimumSize > box.size.height) {
        box.size.height = 0.01f;
        box = QVRectInset(box, 0, -minimumSize);
    }
    bool allRectangles = false;
    bool clipNotNeeded = false;
    if (!XPDFClipIsContentVisibleInClipContext(width, height, pageTransform, clipPaths, box, &allRectangles,
                                               &clipNotNeeded))
        return nullptr;
    if (clipNotNeeded)
        return path;

    XPDFDrawingContext context;
    if (!context.beginMeasuring(width, height, scale, true))
        return nullptr;
    context.applyClipPaths(clipPaths, pageTransform, &allRectangles);
    const QVRect clipBound1 = context.clipBounds();
    if (context.isClipEmpty())
        return path;
    if (context.isVisibleClipEmpty())
        return nullptr;
    if (allRectangles && QVRectContainsRect(clipBound1, box))
        return path;
    context.resetClip();

    const QVRect grown = QVRectInset(clipBound1, -kClipMargin, -kClipMargin);
    if (clipRect)
        *clipRect = grown;
    if (!QVRectContainsRect(grown, box) && !QVRectIntersectsRect(grown, box))
        return nullptr;
    return path;
}

} // namespace qv
