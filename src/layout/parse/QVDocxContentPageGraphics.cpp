// The content page parser's graphics: images the scanner exported become
// image runs of the page, and an opaque photograph removes what was painted
// wholly under it; painted paths become path runs with their style, and
// paths painted with patterns and shading fills are drawn into pictures.
#include "layout/parse/QVDocxContentPageParser.h"

#include "convert/QVExporterShared.h"
#include "convert/QVPDFOptions.h"
#include "foundation/QVColor.h"
#include "foundation/QVPath.h"
#include "foundation/QVArray.h"
#include "foundation/QVString.h"
#include "image/XPDFDrawingContext.h"
#include "image/XPDFImageKitDrawing.h"
#include "image/XPDFSoftMask.h"
#include "layout/sections/QVDocxPage.h"
#include "layout/runs/QVDocxRunImage.h"
#include "layout/runs/QVDocxRunPath.h"
#include "pdf/GfxStateExtension.h"
#include "pdf/XPDFClipPathCache.h"
#include "pdf/XPDFItem.h"
#include "pdf/XPDFPathBridge.h"
#include "pdf/XPDFScanner.h"
#include "pdf/XPDFXObject.h"

#include <GfxState.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qv {

namespace {

// Text under an opaque picture is hidden: a JPEG image more opaque than
// kCoveringImageOpacity, turned less than kUprightTolerance degrees, or a
// filled rectangle at least kCoveringFillOpacity opaque; either larger than
// kMinCoveringSize points each way.
constexpr float kCoveringImageOpacity = 0.65f;
constexpr float kCoveringFillOpacity = 0.95f;
constexpr float kUprightTolerance = 10.0f;
constexpr float kMinCoveringSize = 20.0f;
// Pictures drawn by the image kit are drawn at this resolution, in dots per
// inch (a point is a 72nd of an inch), or at the option's between
// kMinImageDPI and kMaxImageDPI.
constexpr float kPointsPerInch = 72.0f;
constexpr float kRenderedDPI = 300.0f;
constexpr int32_t kDefaultImageDPI = 300;
constexpr int32_t kMinImageDPI = 72;
constexpr int32_t kMaxImageDPI = 600;
// The contexts that clip a picture or path reach this many points around it
// (a path's also its line width), and a pattern's this many.
constexpr float kClipImageMargin = 2.0f;
constexpr float kClipPathMargin = 4.0f;
constexpr float kPatternMargin = 6.0f;
// Shading types of the PDF (ShadingType).
constexpr int kShadingFunction = 1;
constexpr int kShadingAxial = 2;
constexpr int kShadingRadial = 3;

// Paths and clips within this many points of a rectangle are rectangles; a
// clip whose box lies within kSameBoxTolerance points of a filled
// rectangle's (each of x, y, width and height) takes its place.
constexpr float kRectangleTolerance = 0.1f;
constexpr float kSameBoxTolerance = 10.0f;
// Paint under a soft mask: drawn through it into a picture at this
// resolution, unless the mask varies by no more than kEvenMask (of 255) over
// it; a mask that cannot be drawn lets kUnknownMaskOpacity of it through.
constexpr float kMaskedPictureDPI = 200.0f;
constexpr int kEvenMask = 8;
constexpr float kUnknownMaskOpacity = 0.5f;

// The fill opacity of a state under a soft mask, as it was before the
// interpreter lowered it for the mask (the mask is applied here).
float unmaskedFillOpacity(const GfxStateExtension& state)
{
    const double now = state.state()->getFillOpacity();
    return static_cast<float>(now == state.softMask->maskedFillOpacity ? state.softMask->fillOpacity : now);
}

// A clip made of rectangles alone: one rectangle, or a frame or a row of
// boxes whose every subpath is one. Such a clip is taken as its box.
bool isMadeOfRectangles(QVPath* shown)
{
    if (shown->isRectangle(kRectangleTolerance))
        return true;
    QVArray* parts = shown->subpaths();
    bool rectangles = parts->count() > 1;
    for (int32_t i = 0; i < parts->count() && rectangles; ++i)
        rectangles = static_cast<QVPath*>(parts->objectAtIndex(i))->isRectangle(kRectangleTolerance);
    parts->release();
    return rectangles;
}

// The first clip path that is no rectangle and whose box, in the PDF's
// default space, lies within kSameBoxTolerance of the box of a path given in
// user space under `ctm`; a new copy of it in page coordinates (through its
// own transform and pageTransform) that fills by the clip's own rule, or
// null. Its place in the list goes to *index. madeOfRectangles(clip) tells
// whether a clip is made of rectangles as the page shows it.
template <typename MadeOfRectangles>
QVPath* clipOfAboutTheSameBox(const QVArray* clips, QVRect userBox, const double* ctm, QVAffineTransform pageTransform,
                              MadeOfRectangles&& madeOfRectangles, int32_t* index)
{
    const QVRect c = QVRectApplyAffineTransform(userBox, QVAffineTransformMakeWithDoubles(ctm));
    for (int32_t i = 0; clips && i < clips->count(); ++i) {
        auto* clip = static_cast<QVPath*>(clips->objectAtIndex(i));
        if (madeOfRectangles(clip))
            continue;
        const QVRect k = clip->boundingBoxApplyingTransform(clip->transform);
        if (std::fabs(k.origin.x - c.origin.x) <= kSameBoxTolerance &&
            std::fabs(k.origin.y - c.origin.y) <= kSameBoxTolerance &&
            std::fabs(k.size.width - c.size.width) <= kSameBoxTolerance &&
            std::fabs(k.size.height - c.size.height) <= kSameBoxTolerance) {
            *index = i;
            return clip->copyByApplyingTransform(QVAffineTransformConcat(clip->transform, pageTransform));
        }
    }
    return nullptr;
}

// The clip bounds XPDFClipPathInContextSize gives are the clip's box grown
// by this many points.
constexpr float kClipBoundsGrowth = 2.0f;

// A path of one straight upright or level segment cut to `box`: a new path
// with the part inside it, its transform and fill rule kept; null for any
// other path or when nothing of it is inside.
QVPath* ruleCutToBox(const QVPath* path, QVRect box)
{
    if (path->count != 2 || path->elements[0].type != QVPathElementMoveTo ||
        path->elements[1].type != QVPathElementLineTo)
        return nullptr;
    float x0 = path->elements[0].x1, y0 = path->elements[0].y1;
    float x1 = path->elements[1].x1, y1 = path->elements[1].y1;
    const float left = box.origin.x, right = box.origin.x + box.size.width;
    const float top = box.origin.y, bottom = box.origin.y + box.size.height;
    if (std::fabs(y1 - y0) < kRectangleTolerance) {
        if (y0 < top || y0 > bottom)
            return nullptr;
        x0 = std::clamp(x0, left, right);
        x1 = std::clamp(x1, left, right);
    } else if (std::fabs(x1 - x0) < kRectangleTolerance) {
        if (x0 < left || x0 > right)
            return nullptr;
        y0 = std::clamp(y0, top, bottom);
        y1 = std::clamp(y1, top, bottom);
    } else {
        return nullptr;
    }
    if (std::fabs(x1 - x0) + std::fabs(y1 - y0) < kRectangleTolerance)
        return nullptr;
    auto* cut = new QVPath();
    cut->fillMode = path->fillMode;
    cut->transform = path->transform;
    cut->moveTo(x0, y0);
    cut->lineTo(x1, y1);
    return cut;
}

// The clip paths less the one at `index`; a new array.
QVArray* clipsWithout(const QVArray* clips, int32_t index)
{
    auto* others = new QVArray();
    for (int32_t i = 0; i < clips->count(); ++i)
        if (i != index)
            others->addObject(clips->objectAtIndex(i));
    return others;
}

float length(QVPoint p, QVPoint q)
{
    return std::hypot(q.x - p.x, q.y - p.y);
}

bool isJpegPath(const QVString* path)
{
    const char* dot = std::strrchr(path->bytes, '.');
    std::string extension = dot ? dot + 1 : path->bytes;
    for (char& c : extension)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension == "jpg" || extension == "jpeg" || extension == "jp2";
}

// Removes from `runs` those whose rectangle lies wholly inside `cover`.
template <typename RectOf>
void removeRunsInside(QVArray* runs, QVRect cover, RectOf rectOf, bool (*canBeCovered)(const QVDocxRun*) = nullptr)
{
    auto* covered = new QVArray();
    for (int32_t i = 0; i < runs->count(); ++i) {
        auto* run = static_cast<QVDocxRun*>(runs->objectAtIndex(i));
        if ((!canBeCovered || canBeCovered(run)) && QVRectContainsRect(cover, rectOf(run)))
            covered->addObject(run);
    }
    if (covered->count() > 0)
        runs->removeObjectsInArray(covered);
    covered->release();
}

// An upright picture rendered at `scale` pixels per point into `frame`.
void placeRenderedPicture(QVDocxImageInfo* info, QVRect frame, float scale)
{
    info->x = frame.origin.x;
    info->y = frame.origin.y;
    info->width = frame.size.width;
    info->height = frame.size.height;
    info->transform = QVAffineTransform{frame.size.width, 0, 0, frame.size.height, frame.origin.x, frame.origin.y};
    info->pixelWidth = static_cast<int32_t>(frame.size.width * scale);
    info->pixelHeight = static_cast<int32_t>(frame.size.height * scale);
    // A frame without extent keeps the page's resolution instead of a
    // division by zero.
    info->resolutionX = frame.size.width > 0.0f ? std::round(info->pixelWidth * 72.0 / frame.size.width) : 72.0;
    info->resolutionY = frame.size.height > 0.0f ? std::round(info->pixelHeight * 72.0 / frame.size.height) : 72.0;
    info->flipX = false;
    info->flipY = false;
    info->rotation = 0.0f;
}

// The colour in the middle of a function, axial or radial shading (8-bit
// RGB, opaque); false for the others, which have no one middle.
bool shadingMiddleColor(GfxShading* shading, QVDocxColor* out)
{
    GfxColor color{};
    const int type = shading->getType();
    if (type == kShadingFunction) {
        double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        static_cast<GfxFunctionShading*>(shading)->getDomain(&x0, &y0, &x1, &y1);
        static_cast<GfxFunctionShading*>(shading)->getColor(0.5 * (x0 + x1), 0.5 * (y0 + y1), &color);
    } else if (type == kShadingAxial || type == kShadingRadial) {
        auto* univariate = static_cast<GfxUnivariateShading*>(shading);
        univariate->getColor(0.5 * (univariate->getDomain0() + univariate->getDomain1()), &color);
    } else {
        return false;
    }
    GfxColorSpace* space = shading->getColorSpace();
    if (!space)
        return false;
    GfxRGB rgb{};
    space->getRGB(&color, &rgb);
    auto byte = [](GfxColorComp c) {
        return std::clamp(static_cast<int32_t>((static_cast<int64_t>(c) * 255 + 0x8000) >> 16), 0, 255);
    };
    *out = QVDocxColor{byte(rgb.r), byte(rgb.g), byte(rgb.b), 255};
    return true;
}

} // namespace

QVAffineTransform QVDocxPDFPageParser::userToPageTransform() const
{
    ::GfxState* state = m_state->state();
    return QVAffineTransformConcat(QVAffineTransformMakeWithDoubles(state->getCTM()), pageTransform);
}

void QVDocxPDFPageParser::endPendingText(bool textBoxOnly)
{
    if (page->textBoxPending)
        finishTextBox();
    else if (!textBoxOnly && page->textPathPending)
        finishTextPath();
    else
        return;
    m_lastRunEnd = m_lastPieceEnd;
}

void QVDocxPDFPageParser::numberPictureRun(QVDocxRunPict* run)
{
    run->fromAnnotation = m_state->isDrawingAnnots != 0;
    run->order = page->runCounter++;
    run->firstOrder = run->order;
    run->zOrder = page->pictureCounter++;
    run->runProperties = runPropertiesFromState(0.0f);
}

void QVDocxPDFPageParser::didScanImage(XPDFScanner*, GfxStateExtension* state, XPDFXObjectImage* image)
{
    if (cancelled() || !state || !page)
        return;
    m_state = state;
    if (skipGraphics || !image)
        return;
    m_graphicsPainted = true;
    if (!image->imagePath || image->imagePath->characterLength() < 1)
        return;
    if (paintThroughTextClip(*state, nullptr))
        return;
    QVAutoreleaseScope pool;
    ::GfxState* gfx = state->state();
    const QVAffineTransform t = userToPageTransform();
    const float opacity =
        std::min(state->formFillOpacity, static_cast<float>(gfx->getFillOpacity()));

    auto* info = new QVDocxImageInfo();
    info->softMasked = state->softMaskFlag != 0;
    info->transform = t;
    info->imageID = QVString::stringWithCString(image->name)->copy();
    info->fileName = qv_retain(image->imagePath->lastPathComponent());
    info->opacity = opacity;
    info->pixelWidth = static_cast<int32_t>(image->width);
    info->pixelHeight = static_cast<int32_t>(image->height);

    const QVPoint c0 = QVPointApplyAffineTransform(QVPoint{0, 0}, t);
    const QVPoint c1 = QVPointApplyAffineTransform(QVPoint{1, 0}, t);
    const QVPoint c2 = QVPointApplyAffineTransform(QVPoint{1, 1}, t);
    const QVPoint c3 = QVPointApplyAffineTransform(QVPoint{0, 1}, t);
    info->corners[0] = c0;
    info->corners[1] = c1;
    info->corners[2] = c2;
    info->corners[3] = c3;
    info->width = length(c0, c1);
    info->height = length(c1, c2);
    info->x = (c0.x + c2.x) / 2.0f - info->width / 2.0f;
    info->y = (c0.y + c2.y) / 2.0f - info->height / 2.0f;

    const QVPoint v{c1.x - c0.x, c1.y - c0.y};
    float angle = 0.0f;
    if (std::fabs(v.x) >= 0.00001f || std::fabs(v.y) >= 0.00001f) {
        angle = std::fmod(std::atan2(v.y, v.x), 6.2831855f);
        if (std::fabs(angle) < 0.00001f)
            angle = 0.0f;
    }
    float degrees = angle * 180.0f / static_cast<float>(M_PI);
    if ((c2.y - c1.y) * v.x - v.y * (c2.x - c1.x) > 0.0f) {
        degrees = 360.0f - degrees;
        info->flipY = true;
    }
    while (degrees < 0.0f)
        degrees += 360.0f;
    while (degrees >= 360.0f)
        degrees -= 360.0f;
    info->rotation = degrees;

    endPendingText(false);
    const QVRect pageRect{{0, 0}, cropBox.size};
    QVString* path = image->imagePath;
    if (!std::isfinite(info->x) || !std::isfinite(info->y) || !std::isfinite(info->width) ||
        !std::isfinite(info->height) || !QVRectIntersectsRect(info->pictureFrame(), pageRect)) {
        info->release();
        return;
    }

    if (state->clipPathCount() > 0) {
        QVArray* clips = qv_retain(m_clipPaths->clipPathsOf(*state));
        const int32_t dpi = std::clamp(m_options ? m_options->imageDPI : kDefaultImageDPI, kMinImageDPI, kMaxImageDPI);
        const float s = static_cast<float>(dpi) / kPointsPerInch;
        QVRect out{{0, 0}, {info->width, info->height}};
        const char* name = image->name[0] ? image->name : nullptr;
        // Clipped in a context around the image, not one of the whole page.
        const QVRect shown = QVRectApplyAffineTransform(QVRect{{0, 0}, {1, 1}}, t);
        const QVRect around = qv_pictureBox(shown, kClipImageMargin, cropBox.size);
        const QVAffineTransform toAround = QVAffineTransformMakeTranslation(-around.origin.x, -around.origin.y);
        QVString* clipped =
            around.size.width > 0.0f
                ? XPDFClipImageInContextSize(around.size.width, around.size.height, path,
                                             QVAffineTransform{s, 0, 0, s, 0, 0},
                                             QVAffineTransformConcat(pageTransform, toAround),
                                             QVAffineTransformConcat(t, toAround),
                                             QVRectApplyAffineTransform(info->pictureFrame(), toAround), clips, &out,
                                             name, m_scanner ? m_scanner->mediaFolder : nullptr)
                : nullptr;
        qv_release(clips);
        if (!clipped) {
            info->release();
            return;
        }
        if (clipped != path) {
            path = clipped;
            out.origin.x += around.origin.x;
            out.origin.y += around.origin.y;
            placeRenderedPicture(info, out, s);
        }
    }

    auto* run = new QVDocxRunImage();
    numberPictureRun(run);
    run->title = info->imageID ? new QVString(info->imageID) : nullptr;
    run->filePath = new QVString(path);
    run->info = info;

    const QVRect f = run->frame();
    const float r = info->rotation;
    const bool upright = std::fabs(r) < kUprightTolerance || std::fabs(r - 360.0f) < kUprightTolerance
        || std::fabs(r + 360.0f) < kUprightTolerance;
    if (opacity > kCoveringImageOpacity && f.size.width > kMinCoveringSize && f.size.height > kMinCoveringSize
        && upright && isJpegPath(path))
        removeCoveredRuns(f);
    page->imageRuns->addObject(run);
    run->release();
}

bool QVDocxPDFPageParser::clipIsMadeOfRectangles(const QVPath* clip)
{
    // A clip is asked about under every path it clips: a clip of thousands
    // of figures was copied and cut into its subpaths each time.
    const auto known = m_rectangleClips.find(clip);
    if (known != m_rectangleClips.end())
        return known->second;
    QVPath* shown = clip->copyByApplyingTransform(QVAffineTransformConcat(clip->transform, pageTransform));
    const bool rectangles = isMadeOfRectangles(shown);
    shown->release();
    m_rectangleClips.emplace(clip, rectangles);
    return rectangles;
}

void QVDocxPDFPageParser::didScanPath(XPDFScanner*, GfxStateExtension* state, QVPath* givenPath, bool stroke,
                                      bool fill, bool)
{
    if (cancelled() || !state || !page)
        return;
    m_state = state;
    if (!givenPath || givenPath->count < 2)
        return;
    m_graphicsPainted = true;
    ::GfxState* gfx = state->state();
    if (state->textClipObject != 0) {
        int32_t rgb[3];
        if (fill)
            fillRGB8(rgb);
        else
            strokeRGB8(rgb);
        const QVDocxColor color{rgb[0], rgb[1], rgb[2], 255};
        if (paintThroughTextClip(*state, &color))
            return;
    }
    QVAutoreleaseScope pool;
    const QVAffineTransform t = userToPageTransform();
    const float lineWidth = std::max(
        0.1f, qv_transformedLineWidth(static_cast<float>(gfx->getLineWidth()), t.a, t.b, t.c, t.d));
    QVPath* path = givenPath->copyByApplyingTransform(t);
    path->fillMode = givenPath->fillMode;
    path->transform = givenPath->transform;

    QVArray* clips = nullptr;
    bool drawnThroughClip = false;
    bool shapedByClip = false;
    if (state->clipPathCount() > 0) {
        clips = qv_retain(m_clipPaths->clipPathsOf(*state));
        const QVRect box = path->boundingBox();
        // The clip is measured in a context around the path (grown by the
        // line width and the clip margin), not one of the whole page.
        const QVRect around = qv_pictureBox(box, lineWidth + kClipPathMargin, cropBox.size);
        const QVAffineTransform toAround = QVAffineTransformMakeTranslation(-around.origin.x, -around.origin.y);
        QVRect clipBounds = QVRectApplyAffineTransform(box, toAround);
        QVPath* local = path->copyByApplyingTransform(toAround);
        const bool visible =
            around.size.width > 0.0f &&
            XPDFClipPathInContextSize(around.size.width, around.size.height, local, lineWidth,
                                      QVAffineTransformIdentity, QVAffineTransformConcat(pageTransform, toAround),
                                      QVAffineTransformIdentity, clips, &clipBounds) != nullptr;
        local->release();
        if (!visible) {
            qv_release(clips);
            path->release();
            return;
        }
        clipBounds.origin.x += around.origin.x;
        clipBounds.origin.y += around.origin.y;
        bool allRectangles = true;
        for (int32_t i = 0; i < clips->count() && allRectangles; ++i)
            allRectangles = clipIsMadeOfRectangles(static_cast<QVPath*>(clips->objectAtIndex(i)));
        if (fill && path->isRectangle(kRectangleTolerance)) {
            if (allRectangles) {
                // A filled rectangle keeps only its part inside the clip.
                if (!QVRectContainsRect(clipBounds, box)) {
                    const QVRect i = QVRectIntersection(box, clipBounds);
                    if (i.size.width > 0.1f && i.size.height > 0.1f) {
                        auto* cut = new QVPath();
                        cut->fillMode = path->fillMode;
                        cut->transform = path->transform;
                        cut->addRect(i.origin.x, i.origin.y, i.size.width, i.size.height);
                        path->release();
                        path = cut;
                    }
                }
                qv_release(clips);
                clips = nullptr;
            } else if (int32_t same = -1; QVPath* shape = clipOfAboutTheSameBox(
                                              clips, givenPath->boundingBox(), gfx->getCTM(), pageTransform,
                                              [this](const QVPath* clip) { return clipIsMadeOfRectangles(clip); },
                                              &same)) {
                // A filled rectangle under a clip of about its own box that
                // is no rectangle (a circle, a rounded box) is that clip,
                // filled by the clip's rule: an even-odd clip of a box's
                // border leaves its inside unpainted. The other clips in
                // force still cut it (a border's one side is a strip of
                // that ring); where they do, it is drawn through them all.
                shape->transform = path->transform;
                path->release();
                path = shape;
                shapedByClip = true;
                QVArray* others = clipsWithout(clips, same);
                const bool held = XPDFClipPathsHoldContent(pageTransform, others, path->boundingBox());
                others->release();
                if (held) {
                    qv_release(clips);
                    clips = nullptr;
                }
            }
        }
        // What a clip of another shape cuts is drawn through it into a
        // picture; a path it holds whole stays a drawing.
        if (clips && !allRectangles) {
            const QVRect drawn = QVRectInset(box, stroke ? -lineWidth / 2 : 0.0f, stroke ? -lineWidth / 2 : 0.0f);
            drawnThroughClip = !XPDFClipPathsHoldContent(pageTransform, clips, drawn);
        } else if (clips && !QVRectContainsRect(clipBounds, box)) {
            // Clips of rectangles that cut a path other than a filled
            // rectangle (a browser's rounded highlight running out of its
            // code box, a rule longer than its cell): a straight rule is cut
            // to the clip's box, any other shape drawn through the clips.
            if (QVPath* cut = ruleCutToBox(path, QVRectInset(clipBounds, kClipBoundsGrowth, kClipBoundsGrowth))) {
                path->release();
                path = cut;
                qv_release(clips);
                clips = nullptr;
            } else {
                drawnThroughClip = true;
            }
        }
    }

    QVRect r = path->boundingBox();
    if (r.size.width <= 0.0f && r.size.height <= 0.0f) {
        qv_release(clips);
        path->release();
        return;
    }
    if (stroke && r.size.width < 0.0001f)
        r = QVRect{{r.origin.x - lineWidth / 2, r.origin.y}, {lineWidth, r.size.height}};
    else if (stroke && r.size.height < 0.0001f)
        r = QVRect{{r.origin.x, r.origin.y - lineWidth / 2}, {r.size.width, lineWidth}};
    const QVRect pageRect{{0, 0}, cropBox.size};
    if (!QVRectIntersectsRect(r, pageRect) || r.size.width < 0.001f || r.size.height < 0.001f) {
        qv_release(clips);
        path->release();
        return;
    }

    auto* info = new QVDocxPathInfo();
    info->x = r.origin.x;
    info->y = r.origin.y;
    info->width = r.size.width;
    info->height = r.size.height;
    info->lineWidth = lineWidth;
    info->lineCap = gfx->getLineCap();
    info->opacity = state->formFillOpacity;
    info->stroked = stroke;
    info->filled = fill;
    info->fillOpacity = static_cast<float>(gfx->getFillOpacity());
    info->strokeOpacity = static_cast<float>(gfx->getStrokeOpacity());
    const QVColor white(1.0, 1.0, 1.0, 1.0);
    GfxRGB rgb{};
    if (stroke && gfx->getStrokeColorSpace()) {
        gfx->getStrokeRGB(&rgb);
        info->setStrokeColor(qv_colorFromGfxRGB(&rgb));
    } else {
        info->setStrokeColor(&white);
    }
    if (fill && gfx->getFillColorSpace()) {
        gfx->getFillRGB(&rgb);
        info->setFillColor(qv_colorFromGfxRGB(&rgb));
    } else {
        info->setFillColor(&white);
    }
    double phase = 0.0;
    const std::vector<double>& dashes = gfx->getLineDash(&phase);
    const int32_t n = std::min<int32_t>(static_cast<int32_t>(dashes.size()), 20);
    const double ctm = gfx->getCTM()[0] + gfx->getCTM()[2];
    double lengths[20];
    for (int32_t i = 0; i < n; ++i)
        lengths[i] = std::max(0.0, ctm * dashes[static_cast<size_t>(i)]);
    info->setDashArray(lengths, n);
    info->dashPhase = static_cast<int32_t>(ctm * phase);

    endPendingText(false);
    auto* run = new QVDocxRunPath();
    numberPictureRun(run);
    if (state->isDrawingAnnots)
        run->order = 0;
    run->info = info;
    if (clips && clips->count() > 0) {
        run->clipPaths = qv_retain(clips);
        run->drawnThroughClip = drawnThroughClip;
        run->clipSerial = state->clipPathSerial(state->clipPathCount() - 1);
    }
    qv_release(clips);
    run->shapedByClip = shapedByClip;
    run->setPath(path);
    QVArray* points = qv_polygonPointsFromPath(path);
    run->setPoints(points);
    points->release();
    path->release();
    if (state->softMask && paintThroughSoftMask(run, *state)) {
        run->release();
        return;
    }

    const QVRect f = run->pictFrame();
    if (f.size.width > kMinCoveringSize && f.size.height > kMinCoveringSize && run->kind == QVDocxRunPath::kRectangle
        && info->filled && info->opacity >= kCoveringFillOpacity
        && (info->fillOpacity >= kCoveringFillOpacity
            || (info->stroked && info->strokeOpacity >= kCoveringFillOpacity)))
        removeCoveredRuns(f);
    page->pathRuns->addObject(run);
    run->release();
}

bool QVDocxPDFPageParser::paintThroughSoftMask(QVDocxRunPath* run, const GfxStateExtension& state)
{
    QVDocxPathInfo* info = run->info;
    info->fillOpacity = unmaskedFillOpacity(state);
    const XPDFSoftMaskImage* mask = m_softMasks.imageFor(m_scanner, state.softMask, pageTransform, cropBox.size);
    if (!mask) {
        // A mask that cannot be drawn lets the paint through half: never
        // the solid box its fade would have been.
        info->opacity *= kUnknownMaskOpacity;
        return false;
    }
    const float reach = info->stroked ? info->lineWidth / 2.0f : 0.0f;
    const QVRect painted = QVRectInset(run->pictFrame(), -reach, -reach);
    const XPDFSoftMaskImage::Reach through = mask->reachOver(painted);
    if (!(through.shown.size.width > 0.0f && through.shown.size.height > 0.0f))
        return true;
    if (through.most - through.least <= kEvenMask) {
        info->opacity *= (through.least + through.most) / 2.0f / 255.0f;
        return false;
    }
    // The paint as the mask shows it, in a picture of where it shows.
    QVAutoreleaseScope pool;
    const QVRect box = qv_pictureBox(through.shown, kClipImageMargin, cropBox.size);
    if (!(box.size.width > 0.0f && box.size.height > 0.0f))
        return true;
    const QVAffineTransform toBox = QVAffineTransformMakeTranslation(-box.origin.x, -box.origin.y);
    auto* runs = new QVArray();
    runs->addObject(run);
    QVArray* items = QVDocxRunPath::shapeItemsFromRuns(runs);
    runs->release();
    // Every clip in force cuts the picture: a run keeps none when they are
    // rectangles it was cut to, but the ring of an even-odd pair of them
    // (a box's shadow drawn around the box only) is no rectangle.
    QVArray* clips = state.clipPathCount() > 0 ? m_clipPaths->clipPathsOf(state) : nullptr;
    for (int32_t i = 0; i < items->count(); ++i) {
        auto* item = static_cast<XPDFShapePath*>(items->objectAtIndex(i));
        item->setClipPaths(clips);
        item->transform = QVAffineTransformConcat(item->transform, toBox);
        item->displayX -= box.origin.x;
        item->displayY -= box.origin.y;
    }
    const float scale = kMaskedPictureDPI / kPointsPerInch;
    QVRect frame{{0, 0}, {0, 0}};
    QVString* file = XPDFDrawPathsThroughSoftMask(items, box.size.width, box.size.height,
                                                  QVAffineTransform{scale, 0, 0, scale, 0, 0},
                                                  QVAffineTransformConcat(pageTransform, toBox), *mask, box.origin,
                                                  &frame, "SoftMask", m_scanner ? m_scanner->mediaFolder : nullptr);
    items->release();
    if (!file)
        return true;
    frame.origin.x += box.origin.x;
    frame.origin.y += box.origin.y;
    auto* picture = new QVDocxImageInfo();
    addRenderedPicture(picture, file, frame, scale, "SoftMask");
    // The picture holds the paint's own opacity.
    picture->opacity = 1.0f;
    picture->release();
    return true;
}

// A picture the image kit rendered (pattern or shading) as an image run of the
// page: `frame` is its place on the page.
void QVDocxPDFPageParser::addRenderedPicture(QVDocxImageInfo* info, QVString* file, QVRect frame, float scale,
                                             const char* name, XPDFHeldPicture* held)
{
    placeRenderedPicture(info, frame, scale);
    ::GfxState* gfx = m_state->state();
    info->opacity = std::min(m_state->formFillOpacity, static_cast<float>(gfx->getFillOpacity()));
    QVString* last = file->lastPathComponent();
    info->imageID = new QVString(name && *name ? QVString::stringWithCString(name) : last);
    info->fileName = new QVString(last);

    auto* run = new QVDocxRunImage();
    run->isPatternImage = true;
    numberPictureRun(run);
    run->title = new QVString(info->imageID);
    run->filePath = new QVString(file);
    run->heldPicture = qv_retain(held);
    run->info = qv_retain(info);
    page->imageRuns->addObject(run);
    run->release();
}

void QVDocxPDFPageParser::didScanPathPattern(XPDFScanner* scanner, GfxStateExtension* state, QVPath* path,
                                             bool stroke, bool fill, bool)
{
    if (cancelled() || !state || !page)
        return;
    m_state = state;
    if (skipGraphics || !path)
        return;
    m_graphicsPainted = true;
    if (paintThroughTextClip(*state, nullptr))
        return;
    endPendingText(true);
    QVAutoreleaseScope pool;
    ::GfxState* gfx = state->state();
    const QVAffineTransform t = userToPageTransform();
    // The picture is drawn in a context around the painted path only (grown
    // by the width of a pattern stroke), not around the whole page: a
    // page-sized bitmap per pattern made pages of many patterns slow.
    QVPath* shown = path->copyByApplyingTransform(t);
    const QVRect box = qv_pictureBox(shown->boundingBox(), kPatternMargin, cropBox.size);
    shown->release();
    if (!(box.size.width > 0.0f && box.size.height > 0.0f))
        return;
    const QVAffineTransform toBox = QVAffineTransformMakeTranslation(-box.origin.x, -box.origin.y);
    QVArray* clips = qv_retain(m_clipPaths->clipPathsOf(*state));
    const float scale = kRenderedDPI / kPointsPerInch;
    QVRect frame{{0, 0}, {0, 0}};
    // The picture is named after the pattern it paints: the stroke pattern's
    // name for a path painted both ways.
    const char* name = stroke ? state->strokePatternName : fill ? state->fillPatternName : "";
    QVString* file = XPDFDrawPatternInContextSize(
        box.size.width, box.size.height, state->path(), fill ? gfx->getFillPattern() : nullptr,
        stroke ? gfx->getStrokePattern() : nullptr, state->fillPatternName, state->strokePatternName, stroke, fill,
        QVAffineTransformConcat(t, toBox), QVAffineTransform{scale, 0, 0, scale, 0, 0},
        QVAffineTransformConcat(pageTransform, toBox), clips, &frame, name,
        m_scanner ? m_scanner->mediaFolder : nullptr, state->fillPatternBase, state->strokePatternBase,
        XPDFTilingSource{scanner, gfx});
    qv_release(clips);
    if (!file)
        return;
    frame.origin.x += box.origin.x;
    frame.origin.y += box.origin.y;
    auto* info = new QVDocxImageInfo();
    addRenderedPicture(info, file, frame, scale, name);
    info->release();
}

bool QVDocxPDFPageParser::didScanShadingFill(XPDFScanner*, GfxStateExtension* state, GfxShading* shading)
{
    if (cancelled() || !state || !page)
        return false;
    m_state = state;
    if (skipGraphics || !shading)
        return false;
    m_graphicsPainted = true;
    if (state->textClipObject != 0) {
        QVDocxColor color{};
        if (paintThroughTextClip(*state, shadingMiddleColor(shading, &color) ? &color : nullptr))
            return false;
    }
    const QVAffineTransform t = userToPageTransform();
    const double determinant = static_cast<double>(t.a) * t.d - static_cast<double>(t.b) * t.c;
    // A flattened space paints nothing, and its inverse does not exist.
    if (!std::isfinite(determinant) || std::fabs(determinant) < 1e-12)
        return false;
    QVAutoreleaseScope pool;
    auto* area = new QVPath();
    area->addRect(0, 0, cropBox.size.width, cropBox.size.height);
    area->close();
    const QVAffineTransform inverse = QVAffineTransformInvert(t);
    area->applyTransform(inverse.a, inverse.b, inverse.c, inverse.d, inverse.tx, inverse.ty);
    GfxPath* shadingArea = XPDFGfxPathCreateFromPath(area);
    area->release();
    QVArray* clips = qv_retain(m_clipPaths->clipPathsOf(*state));
    const float scale = kRenderedDPI / kPointsPerInch;
    QVRect frame{{0, 0}, {0, 0}};
    // The picture stays in memory: most of a page's shadings are merged
    // into one picture, and those never need a file of their own.
    XPDFHeldPicture* held = nullptr;
    QVString* file = XPDFDrawShadingInContextSize(cropBox.size.width, cropBox.size.height, shadingArea, shading, t,
                                                  QVAffineTransform{scale, 0, 0, scale, 0, 0}, pageTransform, clips,
                                                  &frame, state->shadingName,
                                                  m_scanner ? m_scanner->mediaFolder : nullptr, &held);
    delete shadingArea;
    qv_release(clips);
    if (!file)
        return false;
    float maskOpacity = 1.0f;
    if (state->softMask) {
        // The shading as the mask lets it through: a fade to nothing painted
        // as a gradient under a mask of its own stays a fade.
        const XPDFSoftMaskImage* mask =
            m_softMasks.imageFor(m_scanner, state->softMask, pageTransform, cropBox.size);
        const XPDFSoftMaskImage::Reach through = mask ? mask->reachOver(frame) : XPDFSoftMaskImage::Reach{};
        if (mask && !(through.shown.size.width > 0.0f && through.shown.size.height > 0.0f)) {
            qv_release(held);
            return false;
        }
        if (mask && held)
            mask->applyTo(held->surface(), frame);
        else
            maskOpacity = kUnknownMaskOpacity;
    }
    auto* info = new QVDocxImageInfo();
    addRenderedPicture(info, file, frame, scale, state->shadingName, held);
    if (state->softMask)
        info->opacity = std::min(state->formFillOpacity, unmaskedFillOpacity(*state)) * maskOpacity;
    info->release();
    held->release();
    return false;
}

bool QVDocxPDFPageParser::paintThroughTextClip(const GfxStateExtension& state, const QVDocxColor* color)
{
    if (state.textClipObject == 0)
        return false;
    if (color)
        for (ClipTextRun& entry : m_clipTextRuns)
            if (entry.textObject == state.textClipObject && entry.run)
                entry.run->runProperties.color = *color;
    return true;
}

void QVDocxPDFPageParser::removeCoveredRuns(QVRect cover)
{
    // Hidden text is not seen anyway: a picture over it leaves it in place
    // (a scan's searchable layer may come before the scan).
    removeRunsInside(page->textRuns, cover, [](QVDocxRun* run) { return run->frame(); },
                     [](const QVDocxRun* run) { return !run->runProperties.hidden; });
    removeRunsInside(page->pathRuns, cover,
                     [](QVDocxRun* run) { return static_cast<QVDocxRunPict*>(run)->pictFrame(); });
    removeRunsInside(page->imageRuns, cover, [](QVDocxRun* run) { return run->frame(); });
}

} // namespace qv
