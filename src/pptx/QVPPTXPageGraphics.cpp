// The graphics slots of the PowerPoint page parser: images become pictures
// (clipped and masked by the image kit when needed), painted paths become
// freeforms, pattern paths and shadings become pictures of their rendering.
// Each closes the pending text box, so the slide keeps the page's paint
// order.
#include "pptx/QVPPTXPDFPageParser.h"

#include "convert/QVExporterShared.h"
#include "foundation/QVArray.h"
#include "foundation/QVColor.h"
#include "foundation/QVPath.h"
#include "foundation/QVString.h"
#include "image/XPDFDrawingContext.h"
#include "image/XPDFImageKit.h"
#include "image/XPDFImageKitDrawing.h"
#include "layout/runs/QVDocxRunImage.h"
#include "pdf/GfxStateExtension.h"
#include "pdf/XPDFClipPathCache.h"
#include "pdf/XPDFItem.h"
#include "pdf/XPDFPathBridge.h"
#include "pdf/XPDFXObject.h"
#include "pptx/QVPPTXDocument.h"
#include "pptx/QVPPTXShape.h"

#include <GfxState.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace qv {

namespace {

// About 4.17 pixels to a point: a frame 72 points wide is rendered 300 pixels wide.
constexpr float kRenderScale = 300.0f / 72.0f;
// Size of the fixed array in didScanPath that takes the dash lengths; entries of a longer dash
// array past this count are left out.
constexpr int kMaxDashes = 20;
// A path's clip is measured in a context reaching this many points around it
// beyond its line width.
constexpr float kClipPathMargin = 4.0f;
// Paint under a soft mask: drawn through it into a picture at this
// resolution, unless the mask varies by no more than kEvenMask (of 255) over
// it; a mask that cannot be drawn lets kUnknownMaskOpacity of it through.
constexpr float kMaskedPictureDPI = 200.0f;
constexpr int kEvenMask = 8;
constexpr float kUnknownMaskOpacity = 0.5f;

// Handed to the image kit as the step from slide points to pixels, so the frames it gives back and
// the sizes in takeRenderedFrame must rest on the same kRenderScale.
QVAffineTransform renderScale()
{
    return QVAffineTransformMakeScale(kRenderScale, kRenderScale);
}

// User space to slide space: the CTM is applied first, then the page transform. The order matters,
// since the page transform expects coordinates the CTM has already placed.
QVAffineTransform stateTransform(const GfxStateExtension* state, QVAffineTransform pageTransform)
{
    return QVAffineTransformConcat(QVAffineTransformMakeWithDoubles(state->state()->getCTM()), pageTransform);
}

// The clip paths of the state as QVPaths (a reference for the caller to
// release), or null; the page's cache converts each clip once.
QVArray* newClipPaths(XPDFClipPathCache* cache, const GfxStateExtension* state)
{
    // Null means the state has no clip. Callers test for it and must not take it for a clip that
    // hides everything.
    if (state->clipPathCount() <= 0)
        return nullptr;
    // The cached array stays with the cache, so it is retained here; the branch below creates a
    // new one. Either way the caller owes exactly one release, and must not change the paths,
    // which later calls may share.
    if (cache)
        return qv_retain(cache->clipPathsOf(*state));
    return XPDFPathArrayCreateFromGfxPaths(state->clipPathArray(), state->clipPathCount(), true);
}

QVRect slideRect(QVSize size)
{
    return QVRect{{0, 0}, size};
}

// The box of the image's unit square in slide space.
QVRect placedBox(QVAffineTransform transform)
{
    // PDF paints an image into the unit square of user space, so its corners under the transform
    // give its place. With a = 200, d = -100, tx = 50 and ty = 300 the box starts at (50, 200) and
    // measures 200 by 100. A turned image gets the box around it.
    return QVRectApplyAffineTransform(QVRect{{0, 0}, {1, 1}}, transform);
}

// Replaces the placement the info took from the image's transform by that of a rendered picture.
// For a frame 100 points wide, pixelWidth is 416.67 rounded to 417, and resolutionX is 417 × 72 /
// 100 = 300.24, rounded to 300. An empty frame leaves the resolution as it was, which avoids a
// division by zero.
void takeRenderedFrame(QVPPTXImageInfo* info, QVRect frame)
{
    info->setFrame(frame.origin.x, frame.origin.y, frame.size.width, frame.size.height);
    // The rendering is upright in slide space already.
    info->rotation = 0.0f;
    info->flipH = info->flipV = false;
    info->pixelWidth = static_cast<int32_t>(std::lround(frame.size.width * kRenderScale));
    info->pixelHeight = static_cast<int32_t>(std::lround(frame.size.height * kRenderScale));
    if (frame.size.width > 0.0f && frame.size.height > 0.0f) {
        info->resolutionX = std::round(static_cast<float>(info->pixelWidth) * 72.0f / frame.size.width);
        info->resolutionY = std::round(static_cast<float>(info->pixelHeight) * 72.0f / frame.size.height);
    }
}

float dashScale(QVAffineTransform t)
{
    // The length a unit of user space takes on the slide, whatever the turn
    // or mirroring of the page.
    return 0.5f * (std::fabs(t.b + t.d) + std::fabs(t.a + t.c));
}

} // namespace

// True when something of the path, already in slide space, is left inside the clips. The path is
// cut by the clips in a small context and the result counts if it has any element; the path itself
// is not changed, as the work is done on a shifted copy.
bool QVPPTXPDFPageParser::isVisibleInClip(QVPath* display, float lineWidth, const QVArray* clips) const
{
    // Measured in a context around the path (grown by its line width and a
    // margin), not one of the whole slide: a slide-sized bitmap made and
    // cleared for each clipped path of a plot cost more than the rest of the
    // page.
    const QVRect around = qv_pictureBox(display->boundingBox(), lineWidth + kClipPathMargin, slideSize);
    // Nothing of the path lies on the slide. The negated form of the test also turns away a width
    // that is not a number.
    if (!(around.size.width > 0.0f))
        return false;
    // Path and clips must move by the same shift. The path is in slide space and takes toAround
    // alone, while the clips still need the page transform first, so they get both.
    const QVAffineTransform toAround = QVAffineTransformMakeTranslation(-around.origin.x, -around.origin.y);
    QVPath* local = display->copyByApplyingTransform(toAround);
    QVRect clipRect = local->boundingBox();
    QVPath* kept = XPDFClipPathInContextSize(around.size.width, around.size.height, local, lineWidth,
                                             QVAffineTransformIdentity,
                                             QVAffineTransformConcat(currentPageTransform, toAround),
                                             QVAffineTransformIdentity, clips, &clipRect);
    // Read before local is released, so the answer holds even if the result leans on that copy.
    const bool visible = kept && kept->count > 0;
    local->release();
    return visible;
}

// Last step for images and renderings alike. The document registers the picture file for the page
// and gives the relationship id the slide refers to it by; without an id no shape is added, as it
// would point at nothing.
void QVPPTXPDFPageParser::appendPicture(QVPPTXImageInfo* info, QVString* imagePath)
{
    QVString* relationshipId = m_document->collectImageWithPath(imagePath, currentPage);
    if (!relationshipId)
        return;
    QVPPTXPicture* picture = new QVPPTXPicture();
    // The count before adding is the place the picture is about to take in shapes, so index and
    // paint order agree.
    picture->index = currentPage->shapes->count();
    picture->setImageInfo(info);
    picture->setImagePath(imagePath);
    picture->setRelationshipId(relationshipId);
    currentPage->shapes->addObject(picture);
    picture->release();
}

// The identity transform only fills the constructor's argument, since takeRenderedFrame sets the
// placement from frame. Opacity is 1 because the picture is shown as drawn; applying the paint's
// opacity again here would fade it twice.
void QVPPTXPDFPageParser::appendRendering(QVString* picture, QVRect frame)
{
    QVPPTXImageInfo* info = new QVPPTXImageInfo(QVAffineTransformIdentity, 1.0f);
    takeRenderedFrame(info, frame);
    appendPicture(info, picture);
    info->release();
}

// An image whose state has softMaskFlag set is not shown but held in pendingImages, and the next
// image to get that far takes it as its mask. This relies on the mask being scanned before the
// image it belongs to.
void QVPPTXPDFPageParser::didScanImage(XPDFScanner*, GfxStateExtension* state, XPDFXObjectImage* image)
{
    if (!image || !state || !currentPage || cancelled() || !image->imagePath || image->imagePath->length == 0)
        return;
    m_state = state;
    QVAutoreleaseScope pool;
    ::GfxState* gfx = state->state();
    const QVAffineTransform transform = stateTransform(state, currentPageTransform);
    // The lower of the two opacities, not their product: a form at 0.5 with a fill at 0.8 gives
    // 0.5.
    const float opacity = std::min(state->formFillOpacity, static_cast<float>(gfx->getFillOpacity()));
    QVPPTXImageInfo* info = new QVPPTXImageInfo(transform, opacity);
    // Left to the pool because of the many early returns below; nothing in this method may release
    // it by hand.
    info->autorelease();
    info->needsMerge = state->softMaskFlag != 0;
    flushCachedTextBoxes();
    const QVRect box = placedBox(transform);
    if (!QVRectIntersectsRect(box, slideRect(slideSize)))
        return;

    QVString* imagePath = image->imagePath;
    if (QVArray* clips = newClipPaths(m_clipPaths, state)) {
        QVRect frame{};
        // Three outcomes: null, and the image is dropped; the same path, and the clip changed
        // nothing, so the original file and placement stay; or a new file, already cut and upright
        // in slide space, whose frame replaces the image's own placement.
        QVString* clipped = XPDFClipImageInContextSize(slideSize.width, slideSize.height, imagePath, renderScale(),
                                                       currentPageTransform, transform, box, clips, &frame,
                                                       image->name, mediaFolder());
        clips->release();
        if (!clipped)
            return;
        if (clipped != imagePath) {
            imagePath = clipped;
            takeRenderedFrame(info, frame);
        }
    }

    // Reached after clipping, so the held mask is the clipped file where there is one. Once the
    // local reference is released, pendingImages is what keeps the mask alive.
    if (info->needsMerge) {
        QVPPTXPicture* mask = new QVPPTXPicture();
        mask->index = currentPage->shapes->count();
        mask->setImageInfo(info);
        mask->setImagePath(imagePath);
        currentPage->pendingImages->addObject(mask);
        mask->release();
        return;
    }
    if (auto* mask = static_cast<QVPPTXPicture*>(currentPage->pendingImages->lastObject())) {
        // The mask must be read before it is removed from the array below, which may hold its last
        // reference. If the two cannot be joined, imagePath stays and the image is shown without
        // the mask; the mask is used up either way, so it cannot land on a later image.
        QVString* masked = XPDFImageKit_NewImageWithMask(imagePath, mask->imagePath, image->name, mediaFolder());
        if (masked)
            imagePath = masked;
        currentPage->pendingImages->removeObjectAtIndex(currentPage->pendingImages->count() - 1);
    }
    appendPicture(info, imagePath);
}

// Brings the path into slide space, drops it when the clips hide it, and appends it as a freeform
// or, under a soft mask, as a picture. A freeform is handed no clip, so a filled rectangle is
// reshaped here to what its clip shows; other visible paths go in whole.
void QVPPTXPDFPageParser::didScanPath(XPDFScanner*, GfxStateExtension* state, QVPath* path, bool stroke, bool fill,
                                      bool eoFill)
{
    if (cancelled() || !state || !currentPage || !path || path->count < 2)
        return;
    m_state = state;
    QVAutoreleaseScope pool;
    ::GfxState* gfx = state->state();
    const bool filled = fill || eoFill;
    const QVAffineTransform transform = stateTransform(state, currentPageTransform);
    const float lineWidth = qv_transformedLineWidth(static_cast<float>(gfx->getLineWidth()), transform.a,
                                                    transform.b, transform.c, transform.d);
    // A copy in slide space, so the tolerances and boxes below are in points and the caller's path
    // stays as it was.
    QVPath* display = path->copyByApplyingTransform(transform);
    display->autorelease();

    if (QVArray* clips = newClipPaths(m_clipPaths, state)) {
        if (!isVisibleInClip(display, lineWidth, clips)) {
            clips->release();
            return;
        }
        if (filled && display->isRectangle(0.1f)) {
            // The clip paths in slide space.
            bool allRectangles = true;
            QVRect clipBox{};
            QVPath* firstCurved = nullptr;
            for (int32_t i = 0; i < clips->count(); ++i) {
                auto* clip = static_cast<QVPath*>(clips->objectAtIndex(i));
                // The clip's own transform comes first, then the page's. The copy matters: one of
                // these may later become the display path and have its fill mode and transform
                // set, which must not reach the cached clip.
                QVPath* placed = clip->copyByApplyingTransform(QVAffineTransformConcat(clip->transform,
                                                                                       currentPageTransform));
                placed->autorelease();
                const QVRect b = placed->boundingBox();
                // The first box starts the intersection; starting from the zero rectangle would
                // leave it empty for good.
                clipBox = i == 0 ? b : QVRectIntersection(clipBox, b);
                if (!placed->isRectangle(0.1f)) {
                    allRectangles = false;
                    // A non-rectangular clip whose box matches the rectangle's within 10 points is
                    // taken as the real outline, as when a plain rectangle is painted through a
                    // circle to give a disc. The first such clip wins.
                    if (!firstCurved && QVRectEqualToRectWithTolerance(b, display->boundingBox(), 10.0f))
                        firstCurved = placed;
                }
            }
            const QVRect box = display->boundingBox();
            if (allRectangles) {
                // With all clips rectangular the result is a rectangle too. A clip box from (0, 0)
                // to (100, 100) over a path from (50, 50) to (150, 150) leaves the part from (50,
                // 50) to (100, 100). A path wholly inside the clip box is kept as it is.
                const QVRect cut = QVRectIntersection(clipBox, box);
                if (!QVRectContainsRect(clipBox, box) && cut.size.width > 0.1f && cut.size.height > 0.1f) {
                    QVPath* rectangle = new QVPath();
                    rectangle->addRect(cut.origin.x, cut.origin.y, cut.size.width, cut.size.height);
                    rectangle->close();
                    rectangle->fillMode = display->fillMode;
                    rectangle->transform = display->transform;
                    rectangle->autorelease();
                    display = rectangle;
                }
            } else if (firstCurved) {
                firstCurved->fillMode = display->fillMode;
                firstCurved->transform = display->transform;
                display = firstCurved;
            }
        }
        // Safe for display at this point: a clip that replaced it is a placed copy owned by the
        // pool, not a member of this array.
        clips->release();
    }

    QVRect box = display->boundingBox();
    if (QVRectIsNonPositive(box))
        return;
    // A straight horizontal or vertical line has a box without thickness, which the size test
    // below would drop. It gets the line width, centred on the line: one at y = 100 with width 2
    // gets a box from y = 99 to 101.
    if (stroke) {
        if (box.size.width < 0.0001f)
            box = QVRect{{box.origin.x - lineWidth / 2, box.origin.y}, {lineWidth, box.size.height}};
        else if (box.size.height < 0.0001f)
            box = QVRect{{box.origin.x, box.origin.y - lineWidth / 2}, {box.size.width, lineWidth}};
    }
    if (!QVRectIntersectsRect(box, slideRect(slideSize)) || box.size.width < 0.001f || box.size.height < 0.001f)
        return;

    QVPPTXFreeformInfo* info = new QVPPTXFreeformInfo();
    info->autorelease();
    info->setFrame(box.origin.x, box.origin.y, box.size.width, box.size.height);
    info->lineWidth = lineWidth;
    info->lineCap = static_cast<int32_t>(gfx->getLineCap());
    // Only the form's opacity goes here. The state's own fill and stroke opacities follow as
    // separate alphas, since the two may differ within one path.
    info->opacity = state->formFillOpacity;
    info->hasStroke = stroke;
    info->hasFill = filled;
    // Stands in for a colour when that part is not painted or has no colour space, so both colours
    // are set in every case; hasStroke and hasFill tell whether they count.
    QVColor white(1.0, 1.0, 1.0, 1.0);
    GfxRGB rgb{};
    if (stroke && gfx->getStrokeColorSpace()) {
        gfx->getStrokeColorSpace()->getRGB(gfx->getStrokeColor(), &rgb);
        info->setStrokeColor(qv_colorFromGfxRGB(&rgb));
    } else {
        info->setStrokeColor(&white);
    }
    if (filled && gfx->getFillColorSpace()) {
        gfx->getFillColorSpace()->getRGB(gfx->getFillColor(), &rgb);
        info->setFillColor(qv_colorFromGfxRGB(&rgb));
    } else {
        info->setFillColor(&white);
    }
    info->setFillAlpha(static_cast<float>(gfx->getFillOpacity()));
    info->setStrokeAlpha(static_cast<float>(gfx->getStrokeOpacity()));
    double start = 0.0;
    const std::vector<double>& dashes = gfx->getLineDash(&start);
    // Dash lengths and phase come in user space units and are brought to points. At a scale of 2
    // the dashes 3 and 1 with phase 1 become 6 and 2 with phase 2. Negative lengths are raised to
    // 0.
    if (!dashes.empty()) {
        const double scale = dashScale(transform);
        const int count = std::min(static_cast<int>(dashes.size()), kMaxDashes);
        double lengths[kMaxDashes];
        for (int i = 0; i < count; ++i)
            lengths[i] = std::max(0.0, dashes[static_cast<size_t>(i)] * scale);
        info->setDashPattern(lengths, count, start * scale);
    }

    // Comes after every early return above, so a path that leaves nothing on the slide does not
    // break up the text being gathered. It must still come before the shape is appended, or the
    // text would be painted after it.
    flushCachedTextBoxes();
    if (state->softMask) {
        // The fill rule as the paint operator gave it: 1 for even-odd, 0 for nonzero winding.
        display->fillMode = eoFill ? 1 : 0;
        if (paintThroughSoftMask(display, info, *state))
            return;
    }
    currentPage->appendFreeform(display, info);
}

// True means the paint is dealt with, as a picture or because nothing of it shows, and the caller
// must add no shape. False means the caller still appends the freeform, with info's opacity
// already lowered for the mask.
bool QVPPTXPDFPageParser::paintThroughSoftMask(QVPath* display, QVPPTXFreeformInfo* info,
                                               const GfxStateExtension& state)
{
    const GfxSoftMask& softMask = *state.softMask;
    // The mask is applied here: the fill opacity the interpreter lowered
    // for it is put back.
    if (static_cast<double>(info->fillAlpha) == static_cast<double>(static_cast<float>(softMask.maskedFillOpacity)))
        info->setFillAlpha(static_cast<float>(softMask.fillOpacity));
    const XPDFSoftMaskImage* mask = m_softMasks.imageFor(m_scanner, state.softMask, currentPageTransform, slideSize);
    if (!mask) {
        // A mask that cannot be drawn lets the paint through half: never
        // the solid box its fade would have been.
        info->opacity *= kUnknownMaskOpacity;
        return false;
    }
    // Half of a stroke lies outside the outline, so a line width of 4 widens the box by 2 on each
    // side before the mask is looked up. The negative inset is what grows it.
    const float reach = info->hasStroke ? info->lineWidth / 2.0f : 0.0f;
    const QVRect painted =
        QVRectInset(QVRect{{info->x, info->y}, {info->width, info->height}}, -reach, -reach);
    const XPDFSoftMaskImage::Reach through = mask->reachOver(painted);
    if (!(through.shown.size.width > 0.0f && through.shown.size.height > 0.0f))
        return true;
    // A nearly even mask needs no picture, and the path stays an editable freeform. With values
    // from 120 to 128 the spread is 8, and the opacity is multiplied by 124 / 255, about 0.49.
    if (through.most - through.least <= kEvenMask) {
        info->opacity *= (through.least + through.most) / 2.0f / 255.0f;
        return false;
    }
    // The paint as the mask shows it, in a picture of where it shows.
    const QVRect box = qv_pictureBox(through.shown, kClipPathMargin, slideSize);
    if (!(box.size.width > 0.0f && box.size.height > 0.0f))
        return true;
    // Drawn in the coordinates of the small box, not the slide: the transform and the display
    // frame are both shifted by the box's origin and must stay in step.
    auto* shape = new XPDFShapePath(display);
    shape->transform = QVAffineTransformMakeTranslation(-box.origin.x, -box.origin.y);
    shape->opacity = info->opacity;
    shape->displayX = info->x - box.origin.x;
    shape->displayY = info->y - box.origin.y;
    shape->displayWidth = info->width;
    shape->displayHeight = info->height;
    shape->filled = info->hasFill;
    shape->stroked = info->hasStroke;
    shape->strokeweight = info->lineWidth;
    shape->setDashPattern(info->dashPattern);
    shape->dashPhase = info->dashPhase;
    shape->setFillColor(info->fillColor);
    shape->setStrokeColor(info->strokeColor);
    shape->fillOpacity = info->fillAlpha;
    shape->strokeOpacity = info->strokeAlpha;
    // The clips stay in their own space; the page transform joined with the shift, passed to the
    // drawing below, brings them into the box.
    QVArray* clips = newClipPaths(m_clipPaths, &state);
    shape->setClipPaths(clips);
    qv_release(clips);
    auto* shapes = new QVArray();
    shapes->addObject(shape);
    shape->release();
    const float scale = kMaskedPictureDPI / 72.0f;
    QVRect frame{};
    QVString* picture = XPDFDrawPathsThroughSoftMask(
        shapes, box.size.width, box.size.height, QVAffineTransformMakeScale(scale, scale),
        QVAffineTransformConcat(currentPageTransform,
                                QVAffineTransformMakeTranslation(-box.origin.x, -box.origin.y)),
        *mask, box.origin, &frame, "SoftMask", mediaFolder());
    shapes->release();
    // Still true without a picture: returning false would have the caller paint the shape at full
    // strength where the mask should fade it.
    if (!picture)
        return true;
    // The frame comes back relative to the box. With the box at (100, 50), a frame at (3, 4) lies
    // at (103, 54) on the slide.
    frame.origin.x += box.origin.x;
    frame.origin.y += box.origin.y;
    appendRendering(picture, frame);
    return true;
}

// Paints the pattern at slide size into a picture. The outline is taken from the state in user
// space, hence the full transform in the call; the path argument only tells whether there is one.
void QVPPTXPDFPageParser::didScanPathPattern(XPDFScanner* scanner, GfxStateExtension* state, QVPath* path,
                                             bool stroke, bool fill, bool eoFill)
{
    if (cancelled() || !state || !currentPage)
        return;
    m_state = state;
    QVAutoreleaseScope pool;
    ::GfxState* gfx = state->state();
    const QVAffineTransform transform = stateTransform(state, currentPageTransform);
    flushCachedTextBoxes();
    if (!path)
        return;
    const bool filled = fill || eoFill;
    QVArray* clips = newClipPaths(m_clipPaths, state);
    QVRect frame{};
    // A pattern is passed only for the part being painted, so a leftover fill pattern cannot show
    // in a path that is only stroked. Null clips mean an unclipped drawing here.
    QVString* picture = XPDFDrawPatternInContextSize(
        slideSize.width, slideSize.height, state->path(), filled ? gfx->getFillPattern() : nullptr,
        stroke ? gfx->getStrokePattern() : nullptr, state->fillPatternName, state->strokePatternName, stroke, filled,
        transform, renderScale(),
        currentPageTransform, clips, &frame, nullptr, mediaFolder(), state->fillPatternBase,
        state->strokePatternBase, XPDFTilingSource{scanner, gfx});
    qv_release(clips);
    if (picture)
        appendRendering(picture, frame);
}

// True only once the picture has been handed to appendRendering. The pending text box may be
// closed even when the answer is false, as that happens before the drawing is tried.
bool QVPPTXPDFPageParser::didScanShadingFill(XPDFScanner*, GfxStateExtension* state, GfxShading* shading)
{
    if (cancelled() || !state || !currentPage || !shading)
        return false;
    m_state = state;
    QVAutoreleaseScope pool;
    const QVAffineTransform transform = stateTransform(state, currentPageTransform);
    flushCachedTextBoxes();
    QVArray* clips = newClipPaths(m_clipPaths, state);
    // A shading fill has no outline of its own and covers the current clip; without one this
    // method leaves it undrawn.
    if (!clips)
        return false;
    QVPath* area = new QVPath();
    area->addRect(0, 0, slideSize.width, slideSize.height);
    area->close();
    // The drawing applies transform to the area, so the slide's rectangle is first taken back
    // through the inverse. At a plain scale of 2 a slide of 960 by 540 becomes 480 by 270 in user
    // space and fills the slide again when drawn.
    const QVAffineTransform back = QVAffineTransformInvert(transform);
    area->applyTransform(back.a, back.b, back.c, back.d, back.tx, back.ty);
    std::unique_ptr<GfxPath> gfxArea(XPDFGfxPathCreateFromPath(area));
    area->release();
    QVRect frame{};
    // Under a soft mask the picture is held until the mask is laid on it.
    XPDFHeldPicture* held = nullptr;
    // A place for held is passed only under a soft mask. When held is set, the returned path is
    // where the picture still has to be saved.
    QVString* picture = XPDFDrawShadingInContextSize(slideSize.width, slideSize.height, gfxArea.get(), shading,
                                                     transform, renderScale(), currentPageTransform, clips, &frame,
                                                     nullptr, mediaFolder(), state->softMask ? &held : nullptr);
    clips->release();
    if (!picture)
        return false;
    if (held) {
        const XPDFSoftMaskImage* mask =
            m_softMasks.imageFor(m_scanner, state->softMask, currentPageTransform, slideSize);
        const XPDFSoftMaskImage::Reach through = mask ? mask->reachOver(frame) : XPDFSoftMaskImage::Reach{};
        // Without a mask the reach is an empty default, which would read as nothing showing;
        // testing for the missing mask first keeps the picture.
        const bool shows = !mask || (through.shown.size.width > 0.0f && through.shown.size.height > 0.0f);
        if (mask && shows)
            mask->applyTo(held->surface(), frame);
        // When nothing shows, save is not called at all. The result is kept in a variable so that
        // held is released on both outcomes before the return.
        const bool saved = shows && held->save(picture, "Failed to save image!\n");
        held->release();
        if (!saved)
            return false;
    }
    appendRendering(picture, frame);
    return true;
}

} // namespace qv
