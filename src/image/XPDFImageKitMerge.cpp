// Pictures merged from several placed items (images or vector shapes).
#include "image/XPDFImageKitDrawing.h"

#include "foundation/QVArray.h"
#include "foundation/QVColor.h"
#include "foundation/QVNumber.h"
#include "foundation/QVObject.h"
#include "foundation/QVPath.h"
#include "foundation/QVString.h"
#include "image/XPDFDrawingContext.h"
#include "pdf/XPDFItem.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

namespace qv {

namespace {

// The largest bitmap side (pixels) of a merged shape picture.
constexpr int64_t kMaxMergedPathsPixels = 65535;
constexpr int kMaxDashCount = 64;
const char kFailedToSave[] = "Failed to save image!\n";

const QVRect kUnitSquare{{0, 0}, {1, 1}};

// Takes a frame into the covered area: the first frame, or any frame while
// the area has no positive width, replaces it; later ones widen it.
void coverFrame(QVRect* covered, bool* started, QVRect frame)
{
    if (!*started || !(covered->size.width > 0))
        *covered = frame;
    else
        *covered = QVRectUnion(*covered, frame);
    *started = true;
}

bool transformBy(cairo_t* cr, QVAffineTransform t)
{
    const cairo_matrix_t matrix = XPDFCairoMatrix(t);
    cairo_matrix_t check = matrix;
    if (cairo_matrix_invert(&check) != CAIRO_STATUS_SUCCESS)
        return false;
    cairo_transform(cr, &matrix);
    return true;
}

// Whether `pixels` image pixels, each `step` device pixels long, shrink by a
// whole factor (1:1, 2:1, ...) give or take the device pixel that rounding
// the image's frame adds.
bool shrinksByWholeFactor(double step, int pixels)
{
    if (!(step > 0.0 && step <= 1.0 + 1.0 / pixels))
        return false;
    const double factor = std::max(1.0, std::round(1.0 / step));
    constexpr double kRounding = 1.01;
    return std::fabs(step * pixels - pixels / factor) <= kRounding;
}

// Whether an image of width x height pixels drawn into the unit square of
// cr's user space lands upright, shrunk by a whole factor (or not at all):
// pictures drawn at the resolution they are merged at, or at a multiple of
// it. At those scales the good filter gives what the best gives to the eye
// (pixman's best filter took a quarter of a page of thousands of shading
// pictures); other scales keep the best.
bool shrinksEvenly(cairo_t* cr, int width, int height)
{
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    constexpr double kSkew = 1e-6;
    return std::fabs(m.yx) < kSkew && std::fabs(m.xy) < kSkew && shrinksByWholeFactor(std::fabs(m.xx), width) &&
           shrinksByWholeFactor(std::fabs(m.yy), height);
}

// Draws the whole image into rect of the current user space with the alpha
// factor; a rectangle without area draws nothing.
void drawImageInto(cairo_t* cr, cairo_surface_t* image, QVRect rect, double alpha)
{
    const int width = cairo_image_surface_get_width(image);
    const int height = cairo_image_surface_get_height(image);
    if (rect.size.width == 0 || rect.size.height == 0)
        return;
    cairo_save(cr);
    cairo_translate(cr, rect.origin.x, rect.origin.y);
    if (transformBy(cr, QVAffineTransformMakeScale(rect.size.width / width, rect.size.height / height))) {
        cairo_set_source_surface(cr, image, 0, 0);
        cairo_pattern_set_filter(cairo_get_source(cr), shrinksEvenly(cr, width, height) ? CAIRO_FILTER_GOOD
                                                                                      : CAIRO_FILTER_BEST);
        cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
        cairo_new_path(cr);
        cairo_rectangle(cr, 0, 0, width, height);
        cairo_clip(cr);
        cairo_paint_with_alpha(cr, alpha);
    }
    cairo_restore(cr);
}

// The colour bytes of a colour with an alpha factor, as the pens and brushes
// take them: alpha trunc(factor · 255), components trunc(c · 255).
void setColor(cairo_t* cr, const QVColor* color, float alphaFactor)
{
    const QVColor black;
    if (!color)
        color = &black;
    const int alpha = std::clamp(static_cast<int>(alphaFactor * 255.0f), 0, 255);
    cairo_set_source_rgba(cr, qv_colorComponentByte(color->red) / 255.0, qv_colorComponentByte(color->green) / 255.0,
                          qv_colorComponentByte(color->blue) / 255.0, alpha / 255.0);
}

// The dash lengths of a shape's pattern (at most 64), in units of the line
// width, kept as they are (fractions too). Empty when the pattern cannot be
// drawn (a negative length, or nothing but zeros): the line is then solid.
std::vector<double> dashLengths(const QVArray* pattern, double lineWidth)
{
    std::vector<double> dashes;
    const int count = pattern ? std::min(pattern->count(), kMaxDashCount) : 0;
    bool anyPositive = false;
    for (int i = 0; i < count; ++i) {
        const auto* number = dynamic_cast<const QVNumber*>(pattern->objectAtIndex(i));
        const double value = number ? number->doubleValue() : 0.0;
        if (!(value >= 0))
            return {};
        anyPositive = anyPositive || value > 0;
        dashes.push_back(value * lineWidth);
    }
    if (!anyPositive)
        return {};
    return dashes;
}

// The area a shape can paint, in the context's units: its path's box under
// its transform, grown by the reach of its stroke (a mitred corner reaches
// kMiterReach half line widths out) and a margin for smoothed edges. A fill
// drawn without smoothing paints only pixels whose centre it holds, and
// those lie in its box: a clip figure matters to it only where it holds one
// of them. Where the context's matrix keeps the axes apart, `pixel` is one
// device pixel in context units and such a fill's margin a quarter of one
// (the rounding of points to cairo's fixed point and of the boxes to floats
// is far below it). A stroke (its thinnest lines are widened to a pixel), a
// smoothed fill and any shape under another matrix (`pixel` 0) keep
// kPaintMargin units.
constexpr float kMiterReach = 10.0f;
constexpr float kPaintMargin = 2.0f;
constexpr double kSharpFillMarginPixels = 0.25;

QVRect shapeReach(const XPDFShapePath* item, double pixel, cairo_antialias_t antialias)
{
    const QVAffineTransform t = item->transform;
    const QVRect box = item->shapePath->boundingBoxApplyingTransform(t);
    const float stretch = std::sqrt(t.a * t.a + t.b * t.b + t.c * t.c + t.d * t.d);
    const float stroke = item->stroked ? 0.5f * item->strokeweight * stretch * kMiterReach : 0.0f;
    const bool sharpFill = !item->stroked && antialias == CAIRO_ANTIALIAS_NONE && pixel > 0.0;
    const float margin = sharpFill ? static_cast<float>(kSharpFillMarginPixels * pixel) : kPaintMargin;
    return QVRectInset(box, -(stroke + margin), -(stroke + margin));
}

// One device pixel in the units of cr's user space when its matrix keeps
// the axes apart, else 0.
double pixelInUserUnits(const cairo_matrix_t& m)
{
    if (m.xy != 0.0 || m.yx != 0.0)
        return 0.0;
    const double pixel = 1.0 / std::min(std::fabs(m.xx), std::fabs(m.yy));
    return std::isfinite(pixel) ? pixel : 0.0;
}

bool sameMatrix(const cairo_matrix_t& a, const cairo_matrix_t& b)
{
    return a.xx == b.xx && a.yx == b.yx && a.xy == b.xy && a.yy == b.yy && a.x0 == b.x0 && a.y0 == b.y0;
}

// One clip path of a picture's shapes under the transform it is laid with:
// its box, and its graphics paths, each made once on first use: the whole
// clip, and each figure (subpath) for the shapes that take only the figures
// near them. The shapes of a merged picture often share a clip of thousands
// of figures and a few rectangles: they then no longer copy, map and convert
// them apiece. With a device matrix the paths are kept mapped to the device
// (XPDFGraphicsPath::mapPoints) and laid under the identity matrix: cairo
// then gets the points it would have made of them itself, without mapping
// each again at every use. A clip whose box is not finite is kept in context
// units.
class ClipFigures {
public:
    ClipFigures(const QVPath* clip, QVAffineTransform t, const cairo_matrix_t* device)
        : m_clip(clip), m_transform(t), m_box(clip->boundingBoxApplyingTransform(t)),
          m_part(clip->fillMode == 1 ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING)
    {
        if (device && std::isfinite(m_box.origin.x) && std::isfinite(m_box.origin.y) &&
            std::isfinite(m_box.size.width) && std::isfinite(m_box.size.height)) {
            // A finite matrix maps the float points of a finite box to
            // finite points.
            constexpr double kLargest = 1e30;
            const double entries[6] = {device->xx, device->yx, device->xy, device->yy, device->x0, device->y0};
            m_inDevice = std::all_of(std::begin(entries), std::end(entries),
                                     [](double v) { return std::fabs(v) < kLargest; });
            m_device = *device;
        }
    }

    bool isFor(const QVPath* clip, QVAffineTransform t) const
    {
        return clip == m_clip && t.a == m_transform.a && t.b == m_transform.b && t.c == m_transform.c &&
               t.d == m_transform.d && t.tx == m_transform.tx && t.ty == m_transform.ty;
    }

    // The clip's box under its transform, as boundingBoxApplyingTransform
    // gives it.
    QVRect box() const { return m_box; }
    // Whether the paths are in device units, to be laid under the identity
    // matrix.
    bool inDevice() const { return m_inDevice; }

    // The graphics path of the clip's figures that come within `region`,
    // closed, as _XGraphicsPathCreateFromPath(XPDFPathPartMeetingRegion(clip,
    // t, region), true) makes it: the whole clip (anything before its first
    // move included) for a null region or when every figure comes within
    // it. Lent until the next call.
    const XPDFGraphicsPath& partMeeting(const QVRect* region)
    {
        const std::vector<QVPath::SubpathBox>& subpaths = m_clip->subpathBoxes();
        if (region)
            m_clip->subpathsMeetingRegion(m_transform, *region, &m_meeting);
        if (!region || m_meeting.size() == subpaths.size()) {
            if (!m_whole) {
                QVPath* copy = m_clip->copyByApplyingTransform(m_transform);
                m_whole = toDevice(_XGraphicsPathCreateFromPath(copy, true));
                copy->release();
            }
            return *m_whole;
        }
        if (m_figures.size() != subpaths.size())
            m_figures.resize(subpaths.size());
        m_part.clear();
        for (int32_t index : m_meeting) {
            std::unique_ptr<XPDFGraphicsPath>& figure = m_figures[static_cast<size_t>(index)];
            if (!figure) {
                // A figure converts alone as it does among others: each
                // begins with its move and is closed before the next.
                const QVPath::SubpathBox& subpath = subpaths[static_cast<size_t>(index)];
                auto* one = new QVPath();
                one->fillMode = m_clip->fillMode;
                one->ensureCapacity(subpath.end - subpath.first);
                std::memcpy(one->elements, m_clip->elements + subpath.first,
                            static_cast<size_t>(subpath.end - subpath.first) * sizeof(QVPathElement));
                one->count = subpath.end - subpath.first;
                one->applyTransform(m_transform.a, m_transform.b, m_transform.c, m_transform.d, m_transform.tx,
                                    m_transform.ty);
                figure = toDevice(_XGraphicsPathCreateFromPath(one, true));
                one->release();
            }
            m_part.appendFigures(*figure);
        }
        return m_part;
    }

private:
    std::unique_ptr<XPDFGraphicsPath> toDevice(std::unique_ptr<XPDFGraphicsPath> path) const
    {
        if (m_inDevice)
            path->mapPoints(m_device);
        return path;
    }

    const QVPath* m_clip;
    QVAffineTransform m_transform;
    QVRect m_box;
    bool m_inDevice = false;
    cairo_matrix_t m_device{};
    std::unique_ptr<XPDFGraphicsPath> m_whole;
    std::vector<std::unique_ptr<XPDFGraphicsPath>> m_figures;
    std::vector<int32_t> m_meeting;
    XPDFGraphicsPath m_part;
};

// The clips a picture's shapes use, made as they are met, with the matrix of
// the context they are laid on (its user space in context units). Null for
// a clip met again under another transform (rare: laid as without a cache).
class ClipFigureCache {
public:
    explicit ClipFigureCache(cairo_t* cr) { cairo_get_matrix(cr, &m_matrix); }

    const cairo_matrix_t& matrix() const { return m_matrix; }

    ClipFigures* of(const QVPath* clip, QVAffineTransform t)
    {
        std::unique_ptr<ClipFigures>& figures = m_clips[clip];
        if (!figures)
            figures = std::make_unique<ClipFigures>(clip, t, &m_matrix);
        return figures->isFor(clip, t) ? figures.get() : nullptr;
    }

private:
    cairo_matrix_t m_matrix{};
    std::unordered_map<const QVPath*, std::unique_ptr<ClipFigures>> m_clips;
};

bool drawShapePath(const XPDFShapePath* item, cairo_t* cr, QVAffineTransform clipPageTransform, bool applyClips,
                   ClipFigureCache* cache);

bool saveMerged(cairo_surface_t* picture, QVString* path)
{
    const bool saved = XPDFImageKit_SavePicture(picture, path, kFailedToSave);
    cairo_surface_destroy(picture);
    return saved;
}

} // namespace

bool _XImageFileDrawInContext(const XPDFImageFile* item, cairo_t* cr)
{
    if (!cr) {
        if (qv_isLogEnabled())
            qv_log("_XImageFileDrawInContext: Error, graphics == NULL");
        return false;
    }
    if (!item) {
        if (qv_isLogEnabled())
            qv_log("_XImageFileDrawInContext: Error, xShapePathA == NULL");
        return false;
    }
    if (!item->imagePath) {
        if (qv_isLogEnabled())
            qv_log("_XImageFileDrawInContext: Error, imagePath == NULL");
        return false;
    }
    const auto* held = dynamic_cast<const XPDFHeldPicture*>(item->heldPicture);
    cairo_surface_t* image = held ? held->newSurface(item->flipVertically)
                                  : XPDFImageKit_NewSurfaceFromImageFile(item->imagePath, item->flipVertically);
    if (!image)
        return false;
    const double alpha = item->opacity >= 0.0f && item->opacity < 1.0f ? item->opacity : 1.0;
    cairo_save(cr);
    if (item->drawThroughTransform != 0) {
        if (transformBy(cr, item->transform))
            drawImageInto(cr, image, kUnitSquare, alpha);
    } else {
        drawImageInto(cr, image, item->displayFrame(), alpha);
    }
    cairo_restore(cr);
    cairo_surface_destroy(image);
    return true;
}

bool _XShapePathDrawInContext(const XPDFShapePath* item, cairo_t* cr, QVAffineTransform clipPageTransform,
                              bool applyClips)
{
    return drawShapePath(item, cr, clipPageTransform, applyClips, nullptr);
}

namespace {

// Draws the shape as _XShapePathDrawInContext does; with a cache, its clips'
// figures come from there.
bool drawShapePath(const XPDFShapePath* item, cairo_t* cr, QVAffineTransform clipPageTransform, bool applyClips,
                   ClipFigureCache* cache)
{
    if (!cr) {
        if (qv_isLogEnabled())
            qv_log("_XShapePathDrawInContext: Error, graphics == NULL");
        return false;
    }
    if (!item) {
        if (qv_isLogEnabled())
            qv_log("_XShapePathDrawInContext: Error, xShapePathA == NULL");
        return false;
    }
    if (!item->shapePath) {
        if (qv_isLogEnabled())
            qv_log("_XShapePathDrawInContext: Error, shapePath == NULL");
        return false;
    }
    if (qv_isLogEnabled())
        qv_log("xShapePathA->shapePath:\n%s", item->shapePath->pathDescription());
    cairo_save(cr);
    const int clipCount = applyClips && item->clipPaths ? item->clipPaths->count() : 0;
    if (clipCount > 0) {
        const cairo_antialias_t antialias = cairo_get_antialias(cr);
        cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
        cairo_matrix_t matrix;
        cairo_get_matrix(cr, &matrix);
        // The clips matter only where the shape paints: their subpaths far
        // from it are left off.
        const QVRect reach = shapeReach(item, pixelInUserUnits(matrix), antialias);
        const bool placed = std::isfinite(reach.origin.x) && std::isfinite(reach.origin.y) &&
                            std::isfinite(reach.size.width) && std::isfinite(reach.size.height);
        // A stroke's clips are laid without the cache: its width depends on
        // the inverse of the matrix, which setting the matrix back after
        // clips laid in device units need not give to the last bit.
        const bool cached = cache && !item->stroked && sameMatrix(matrix, cache->matrix());
        bool underIdentity = false;
        for (int i = 0; i < clipCount; ++i) {
            QVPath* clip = XPDFImageKit_PathAtIndex(item->clipPaths, i);
            if (!clip)
                continue;
            const QVAffineTransform clipTransform = QVAffineTransformConcat(clip->transform, clipPageTransform);
            ClipFigures* figures = cached ? cache->of(clip, clipTransform) : nullptr;
            const QVRect box = figures ? figures->box() : clip->boundingBoxApplyingTransform(clipTransform);
            if (!(box.size.width > 0 && box.size.height > 0))
                continue;
            if (figures) {
                if (figures->inDevice() != underIdentity) {
                    underIdentity = figures->inDevice();
                    if (underIdentity)
                        cairo_identity_matrix(cr);
                    else
                        cairo_set_matrix(cr, &matrix);
                }
                figures->partMeeting(placed ? &reach : nullptr).setOn(cr);
            } else {
                if (underIdentity) {
                    cairo_set_matrix(cr, &matrix);
                    underIdentity = false;
                }
                QVPath* copy = XPDFPathPartMeetingRegion(clip, clipTransform, placed ? &reach : nullptr);
                _XGraphicsPathCreateFromPath(copy, true)->setOn(cr);
                copy->release();
            }
            cairo_clip(cr);
        }
        if (underIdentity)
            cairo_set_matrix(cr, &matrix);
        cairo_set_antialias(cr, antialias);
        double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        cairo_clip_extents(cr, &x1, &y1, &x2, &y2);
        if (!(x2 > x1 && y2 > y1)) {
            cairo_restore(cr);
            return false;
        }
    }
    if (!(item->opacity > 0)) {
        cairo_restore(cr);
        return false;
    }
    auto path = _XGraphicsPathCreateFromPath(item->shapePath, item->filled);
    if (transformBy(cr, item->transform)) {
        const float fillFactor = item->fillOpacity * item->opacity;
        if (item->filled && fillFactor > 0) {
            path->setOn(cr);
            setColor(cr, item->fillColor, fillFactor);
            cairo_fill(cr);
        }
        const float strokeFactor = item->strokeOpacity * item->opacity;
        if (item->stroked && strokeFactor > 0) {
            path->setOn(cr);
            setColor(cr, item->strokeColor, strokeFactor);
            // A stroke thinner than a pixel is drawn a pixel wide, as PDF
            // readers draw it; thinner, it faded to nothing in the picture.
            double pixelX = 1.0, pixelY = 1.0;
            cairo_device_to_user_distance(cr, &pixelX, &pixelY);
            const double pixel = std::min(std::fabs(pixelX), std::fabs(pixelY));
            cairo_set_line_width(cr, std::max(static_cast<double>(item->strokeweight), pixel));
            const std::vector<double> dashes = dashLengths(item->dashPattern, item->strokeweight);
            if (!dashes.empty())
                cairo_set_dash(cr, dashes.data(), static_cast<int>(dashes.size()), 0);
            cairo_stroke(cr);
        }
    }
    cairo_new_path(cr);
    cairo_restore(cr);
    return true;
}

} // namespace

QVString* XPDFMergeImagesToImage(const QVArray* images, float width, float height, QVAffineTransform scale,
                                 QVRect* frame, const char* name, const QVString* folder)
{
    if (!images || images->count() < 2)
        return nullptr;
    XPDFDrawingContext context;
    if (!context.begin(width, height, scale, XPDFSmoothing::HighQuality, XPDFInterpolation::HighQualityBicubic))
        return nullptr;
    QVRect covered{{0, 0}, {0, 0}};
    bool started = false;
    for (int i = 0; i < images->count(); ++i) {
        const auto* item = dynamic_cast<const XPDFImageFile*>(images->objectAtIndex(i));
        if (!item)
            continue;
        const QVRect itemFrame = item->drawThroughTransform != 0
                                     ? QVRectApplyAffineTransform(kUnitSquare, item->transform)
                                     : item->displayFrame();
        coverFrame(&covered, &started, itemFrame);
        _XImageFileDrawInContext(item, context.cr());
    }
    context.resetClip();
    const QVRect whole{{0, 0}, {static_cast<float>(context.w1()), static_cast<float>(context.h1())}};
    const QVRect clipBound2 = QVRectIntersection(covered, whole);
    if (frame)
        *frame = clipBound2;
    cairo_surface_t* picture = context.newPicture(context.pixelRect(clipBound2));
    if (!picture)
        return nullptr;
    QVString* path = XPDFImageKit_PicturePathWithCount(folder, "/IMG_%s_%dImagesMerged_%s.PNG", name,
                                                          images->count());
    return saveMerged(picture, path) ? path : nullptr;
}

QVString* XPDFMergePathsToImage(const QVArray* paths, float width, float height, QVAffineTransform scale,
                                QVAffineTransform clipPageTransform, bool applyClips, QVRect* frame,
                                const char* name, const QVString* folder)
{
    if (!paths || paths->count() < 1)
        return nullptr;
    XPDFDrawingContext context;
    if (!context.begin(width, height, scale, XPDFSmoothing::Default, XPDFInterpolation::Default, false,
                       kMaxMergedPathsPixels))
        return nullptr;
    QVRect covered{{0, 0}, {0, 0}};
    bool started = false;
    // Clip figures are worth keeping only when several shapes may share
    // them: a picture of one shape lays its clip's part at once.
    ClipFigureCache clipFigures(context.cr());
    ClipFigureCache* cache = paths->count() > 1 ? &clipFigures : nullptr;
    for (int i = 0; i < paths->count(); ++i) {
        const auto* item = dynamic_cast<const XPDFShapePath*>(paths->objectAtIndex(i));
        if (!item)
            continue;
        drawShapePath(item, context.cr(), clipPageTransform, applyClips, cache);
    }
    context.resetClip();
    for (int i = 0; i < paths->count(); ++i) {
        const auto* item = dynamic_cast<const XPDFShapePath*>(paths->objectAtIndex(i));
        if (item)
            coverFrame(&covered, &started, item->displayFrame());
    }
    const QVRect whole{{0, 0}, {static_cast<float>(context.w1()), static_cast<float>(context.h1())}};
    if (frame)
        *frame = whole;
    cairo_surface_t* picture = nullptr;
    if (applyClips) {
        const QVRect clipBound2 = QVRectIntersection(covered, whole);
        if (frame)
            *frame = clipBound2;
        picture = context.newPicture(context.pixelRect(clipBound2), true);
    } else {
        picture = cairo_surface_reference(context.surface());
        cairo_surface_flush(picture);
    }
    if (!picture)
        return nullptr;
    QVString* path = XPDFImageKit_PicturePath(folder, "/IMG_%s_PathsMerged_%s.PNG", name);
    if (!saveMerged(picture, path)) {
        if (qv_isLogEnabled())
            qv_log("Error, Failed to save image!\n%s", path ? path->bytes : "");
        return nullptr;
    }
    return path;
}

} // namespace qv
