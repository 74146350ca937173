/*
 * Keeps the placement records of pictures, turns them into stacking and position values, joins
 * neighbouring image runs into one picture and writes a run as a VML shape for Word. An image run
 * owns its record, and geometry, merging and writing all read from it, so a run without one has an
 * empty frame, never merges and is not written. Merging goes from shouldMergeImages, which judges
 * a pair, to mergeImageRuns, which draws a group through the image files built by imageFilesOfRuns
 * and returns a new run. A merged run still needs a relationship id before writeDocx puts out
 * anything for it. A picture may also be held in memory until writeHeldPicture saves it to the
 * run's path.
 */
#include "layout/runs/QVDocxRunImage.h"

#include "foundation/QVArray.h"
#include "foundation/QVString.h"
#include "foundation/QVXMLFileWriter.h"
#include "image/XPDFDrawingContext.h"
#include "image/XPDFImageKitDrawing.h"
#include "pdf/XPDFItem.h"
#include "convert/QVOfficeNamespaces.h"
#include "word/QVDocxNamespaces.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace qv {

namespace {

float area(QVRect r)
{
    return r.size.width * r.size.height;
}

// The result is a separate string with its own count, so a copied object can release its strings
// without touching those of the original; null stays null.
QVString* copyOf(const QVString* text)
{
    return text ? new QVString(text) : nullptr;
}

// Pixels per inch of a side of `pixels` shown over `points`; 72 for a side
// without extent (the picture has no size there to spread the pixels over).
double resolutionOf(int32_t pixels, float points)
{
    // Written as a negated comparison so that NaN is caught along with zero and negative extents.
    // Otherwise 300 pixels over 150 points give 300 * 72 / 150 = 144.
    if (!(points > 0.0f) || !std::isfinite(points))
        return 72.0;
    return std::round(static_cast<double>(pixels) * 72.0 / static_cast<double>(points));
}

} // namespace

// --- placement records --------------------------------------------------------

QVDocxRunPictInfo::QVDocxRunPictInfo() = default;
QVDocxRunPictInfo::~QVDocxRunPictInfo() = default;

// Fills the fields shared by all placement records, for the copy methods here and in derived
// records. A field added to the base has to be added here too, or copies lose it.
void QVDocxRunPictInfo::copyPictInfoInto(QVDocxRunPictInfo* target) const
{
    target->transform = transform;
    target->width = width;
    target->height = height;
    target->x = x;
    target->y = y;
    target->wrapStyle = wrapStyle;
    target->opacity = opacity;
}

QVObject* QVDocxRunPictInfo::copy() const
{
    auto* info = new QVDocxRunPictInfo();
    copyPictInfoInto(info);
    return info;
}

const char* QVDocxRunPictInfo::className() const { return "QVDocxRunPictInfo"; }
const char* QVDocxRunPictInfo::staticClassName() const { return "QVDocxRunPictInfo"; }

QVDocxImageInfo::QVDocxImageInfo() = default;

QVDocxImageInfo::~QVDocxImageInfo()
{
    qv_release(imageID);
    qv_release(fileName);
}

// Base fields go through copyPictInfoInto, the strings are duplicated because each record releases
// its own, and the four corners are copied by value.
QVObject* QVDocxImageInfo::copy() const
{
    auto* info = new QVDocxImageInfo();
    copyPictInfoInto(info);
    info->imageID = copyOf(imageID);
    info->fileName = copyOf(fileName);
    info->pixelWidth = pixelWidth;
    info->pixelHeight = pixelHeight;
    info->rotation = rotation;
    info->flipX = flipX;
    info->flipY = flipY;
    info->resolutionX = resolutionX;
    info->resolutionY = resolutionY;
    std::copy(corners, corners + 4, info->corners);
    return info;
}

const char* QVDocxImageInfo::className() const { return "QVDocxImageInfo"; }
const char* QVDocxImageInfo::staticClassName() const { return "QVDocxImageInfo"; }

// --- floating runs ------------------------------------------------------------

QVDocxRunPict::QVDocxRunPict() = default;

QVDocxRunPict::~QVDocxRunPict()
{
    // The anchor paragraph is dropped without a release: the run merely borrows it, so it has to
    // stay alive for as long as the run is positioned against it.
    anchorParagraph = nullptr;
}

const char* QVDocxRunPict::className() const { return "QVDocxRunPict"; }
const char* QVDocxRunPict::staticClassName() const { return "QVDocxRunPict"; }

QVRect QVDocxRunPict::pictFrame() const
{
    return QVRect{{0, 0}, {0, 0}};
}

// Null means the run has no placement record; callers have to test for it, since an image run also
// returns null until its info is set.
QVDocxRunPictInfo* QVDocxRunPict::pictInfo() const
{
    return nullptr;
}

// Maps the small zOrder onto separate bands so that the wrap mode outranks the order within it.
// With zOrder 1 a picture behind the text gets 1024 - 251657216 = -251656192 and one in front gets
// 251660288. Steps of 1024 keep the order inside a band, and the lower band stays negative while
// zOrder is below 245759. Other wrap modes use zOrder as it is.
long QVDocxRunPict::zIndex() const
{
    if (wrapMode == kQVDocxWrapBehindText)
        return static_cast<long>(zOrder) * 1024L - 251657216L;
    if (wrapMode == kQVDocxWrapInFrontOfText)
        return static_cast<long>(zOrder) * 1024L + 251659264L;
    return zOrder;
}

// Grows the content by the margin, moves the left and top edges down to whole points and clips the
// result to the page. The size is taken from the floored corner, so the right and bottom edges
// keep their full margin: x 10.5, width 20 and margin 2 give left 8 and width 24.5, ending at
// 32.5.
QVRect qv_pictureBox(QVRect content, float margin, QVSize pageSize)
{
    const float left = std::floor(content.origin.x - margin);
    const float top = std::floor(content.origin.y - margin);
    const QVRect grown{{left, top},
                       {content.origin.x + content.size.width + margin - left,
                        content.origin.y + content.size.height + margin - top}};
    const QVRect page{{0, 0}, pageSize};
    // Empty, NaN or off-page boxes become a zero rectangle, which callers test by its size.
    if (!(grown.size.width > 0.0f && grown.size.height > 0.0f) || !QVRectIntersectsRect(grown, page))
        return QVRect{{0, 0}, {0, 0}};
    return QVRectIntersection(grown, page);
}

// The horizontal position is stated against the page in both cases, while the vertical one is
// stated against the anchor paragraph when there is one. Then the margin is the distance from the
// anchor's top: y 120 with an anchor top of 100 gives 20. wholeTop rounds that distance to whole
// points and has no effect on page-relative tops.
void qv_appendVMLPosition(QVString* style, const QVDocxRunPict* run, float x, float y, bool wholeTop)
{
    QVString::appendFormat(style, "mso-position-horizontal-relative:%s;", "page");
    QVString::appendFormat(style, "margin-left:%0.2fpt;", x);
    if (run->anchorParagraph) {
        QVString::appendFormat(style, "mso-position-vertical-relative:%s;", "paragraph");
        QVString::appendFormat(style, wholeTop ? "margin-top:%0.0fpt;" : "margin-top:%0.2fpt;", y - run->anchorTop());
    } else {
        QVString::appendFormat(style, "mso-position-vertical-relative:%s;", "page");
        QVString::appendFormat(style, "margin-top:%0.2fpt;", y);
    }
}

// --- image runs ---------------------------------------------------------------

QVDocxRunImage::QVDocxRunImage()
{
    // A new image starts lowest in the band behind the text; mergeImageRuns overwrites both values
    // with those of the first run.
    zOrder = 1;
    wrapMode = kQVDocxWrapBehindText;
}

QVDocxRunImage::~QVDocxRunImage()
{
    qv_release(relationshipId);
    qv_release(title);
    qv_release(filePath);
    qv_release(heldPicture);
    qv_release(info);
}

// Returns true when nothing is held, and false when there is no path or saving fails. The picture
// is let go in either case, so a failed save cannot be repeated: a second call finds nothing held
// and returns true.
bool QVDocxRunImage::writeHeldPicture()
{
    if (!heldPicture)
        return true;
    const bool written = filePath && heldPicture->save(filePath, "Failed to save image!\n");
    qv_release(heldPicture);
    heldPicture = nullptr;
    return written;
}

QVObject* QVDocxRunImage::copy() const
{
    auto* run = new QVDocxRunImage();
    copyRunInto(run);
    run->relationshipId = copyOf(relationshipId);
    run->title = copyOf(title);
    run->filePath = copyOf(filePath);
    // The held picture is shared by retaining it, unlike the strings and the record, which are
    // duplicated. Each run therefore has its own reference to release.
    run->heldPicture = qv_retain(heldPicture);
    run->info = info ? static_cast<QVDocxImageInfo*>(info->copy()) : nullptr;
    run->fromDrawing = fromDrawing;
    return run;
}

const char* QVDocxRunImage::className() const { return "QVDocxRunImage"; }
const char* QVDocxRunImage::staticClassName() const { return "QVDocxRunImage"; }

QVDocxRunPictInfo* QVDocxRunImage::pictInfo() const
{
    return info;
}

QVRect QVDocxRunImage::frame() const
{
    if (!info)
        return QVRect{{0, 0}, {0, 0}};
    // A turned picture is measured as the upright box around the unit square sent through its
    // transform, so the frame can be larger than the picture itself.
    if (info->rotation > 0.0f)
        return QVRectApplyAffineTransform(QVRect{{0, 0}, {1, 1}}, info->transform);
    return info->pictureFrame();
}

// Decides in stages: tall narrow pictures lying apart are refused, strong overlap is accepted,
// then strict or loose rules apply, and what is left is settled by nearness. Missing runs or
// records give false.
bool QVDocxRunImage::shouldMergeImages(const QVDocxRunImage* first, const QVDocxRunImage* second, bool strict)
{
    if (!first || !second || !first->info || !second->info)
        return false;
    const QVRect a = first->info->pictureFrame();
    const QVRect b = second->info->pictureFrame();
    const QVRect u = QVRectUnion(a, b);
    const QVRect i = QVRectIntersection(a, b);
    const float areaA = area(a), areaB = area(b), areaU = area(u), areaI = area(i);
    // A union larger than both areas together means there is empty space between or beside the
    // pictures. With b 64 high the limit is 128 / 64 + 1.4 = 3.4, so a picture 20 by 80, at a
    // ratio of 4, is refused.
    if (areaU > areaA + areaB && b.size.height > 0.0f && a.size.width > 0.0f && b.size.width > 0.0f) {
        // Tall narrow images lying apart are not joined to others.
        const float limit = 128.0f / b.size.height + 1.4f;
        if (a.size.height > 32.0f && a.size.height / a.size.width > limit)
            return false;
        if (b.size.height > 32.0f && b.size.height / b.size.width > limit)
            return false;
    }
    // More than half of either picture covered by the other is enough, whatever the strict flag
    // says.
    if (areaI > areaU / 2.0f || areaI > areaA / 2.0f || areaI > areaB / 2.0f)
        return true;
    // Strict merging needs both pictures to have a side under 64, and even then they must pass the
    // nearness test below. The loose rule accepts a row at once: widths 40 and 50 in a union 100
    // wide give 90 * 1.2 = 108, provided one of them is as tall as the union.
    if (strict) {
        const bool smallA = a.size.width < 64.0f || a.size.height < 64.0f;
        const bool smallB = b.size.width < 64.0f || b.size.height < 64.0f;
        if (!smallA || !smallB)
            return false;
    } else if ((a.size.height >= u.size.height || b.size.height >= u.size.height) &&
               (a.size.width + b.size.width) * 1.2f > u.size.width) {
        return true;
    }
    // The first picture is widened by 20 on each side, so a gap of less than 20 points both across
    // and down still joins the two.
    const QVRect grown{{a.origin.x - 20.0f, a.origin.y - 20.0f},
                       {std::max(0.0f, a.size.width + 40.0f), std::max(0.0f, a.size.height + 40.0f)}};
    return QVRectIntersectsRect(grown, b);
}

// Compares the areas of the frames; on a tie the earlier run wins. The result is borrowed from the
// array, and null or empty input gives null.
QVDocxRunImage* QVDocxRunImage::largestImageRun(const QVArray* runs)
{
    QVDocxRunImage* largest = nullptr;
    float largestArea = 0.0f;
    for (int32_t i = 0; runs && i < runs->count(); ++i) {
        auto* run = static_cast<QVDocxRunImage*>(runs->objectAtIndex(i));
        const float a = area(run->frame());
        if (!largest || a > largestArea) {
            largest = run;
            largestArea = a;
        }
    }
    return largest;
}

// Builds one drawable file per run, in the order of the runs, and returns an array the caller has
// to release. Position and opacity are set just for runs with a record.
QVArray* QVDocxRunImage::imageFilesOfRuns(const QVArray* runs)
{
    auto* files = new QVArray();
    for (int32_t i = 0; runs && i < runs->count(); ++i) {
        auto* run = static_cast<QVDocxRunImage*>(runs->objectAtIndex(i));
        auto* file = new XPDFImageFile(run->filePath);
        // The picture may not have been saved to filePath yet, so the file takes its own reference
        // to the one in memory.
        file->heldPicture = qv_retain(static_cast<QVObject*>(run->heldPicture));
        if (run->info) {
            file->transform = run->info->transform;
            file->displayX = run->info->x;
            file->displayY = run->info->y;
            file->displayWidth = run->info->width;
            file->displayHeight = run->info->height;
            file->opacity = run->info->opacity;
            // The image is drawn as the page painted it: through its
            // transform into the unit square, whose first row is the
            // image's last.
            file->drawThroughTransform = 1;
            file->flipVertically = true;
        }
        file->userObject1 = qv_retain(static_cast<QVObject*>(run->title));
        file->userObject2 = qv_retain(static_cast<QVObject*>(run->relationshipId));
        files->addObject(file);
        // The array holds the file from here on, so the count from new is given up.
        file->release();
    }
    return files;
}

// Draws the runs into one new picture file and returns a new run owned by the caller, or null when
// there are fewer than two runs, the first lacks a record or path, the box misses the page, or
// drawing fails. Name, folder, order and stacking come from the first run, so the order of the
// array matters.
QVDocxRunImage* QVDocxRunImage::mergeImageRuns(const QVArray* runs, int32_t resolution, float width, float height)
{
    if (!runs || runs->count() < 2)
        return nullptr;
    auto* first = static_cast<QVDocxRunImage*>(runs->objectAtIndex(0));
    if (!first->info || !first->filePath)
        return nullptr;
    QVAutoreleaseScope pool;
    // Limits the drawing size: a request for 1200 is drawn at 600, a scale of 600 / 72, about 8.33
    // pixels per point.
    const int32_t dpi = std::clamp(resolution, 72, 600);
    const float scale = static_cast<float>(dpi) / 72.0f;
    // Drawn in a context around the images only, not around the whole page.
    QVRect around{{0, 0}, {0, 0}};
    for (int32_t i = 0; i < runs->count(); ++i) {
        const QVRect f = static_cast<QVDocxRunImage*>(runs->objectAtIndex(i))->frame();
        // The first frame replaces the zero rectangle instead of being joined to it, which would
        // stretch the box to the page's corner.
        around = i == 0 ? f : QVRectUnion(around, f);
    }
    const QVRect box = qv_pictureBox(around, 2.0f, QVSize{width, height});
    if (!(box.size.width > 0.0f && box.size.height > 0.0f))
        return nullptr;
    const QVAffineTransform toBox = QVAffineTransformMakeTranslation(-box.origin.x, -box.origin.y);
    QVArray* files = imageFilesOfRuns(runs);
    for (int32_t i = 0; i < files->count(); ++i) {
        auto* file = static_cast<XPDFImageFile*>(files->objectAtIndex(i));
        // Moves each picture from page to box coordinates, after its own transform. With a box
        // starting at x 8, a picture shown at x 10 is drawn at x 2. The shift touches the new
        // files, not the runs.
        file->transform = QVAffineTransformConcat(file->transform, toBox);
        file->displayX -= box.origin.x;
        file->displayY -= box.origin.y;
    }
    // Starts as the whole box in box coordinates and is handed over by address; what it holds
    // after the call is moved back onto the page by adding the box's origin.
    QVRect frame{{0, 0}, box.size};
    const char* name = first->info->imageID && first->info->imageID->bytes ? first->info->imageID->bytes : "";
    QVString* folder = first->filePath->stringByDeletingLastPathComponent();
    QVString* path = XPDFMergeImagesToImage(files, box.size.width, box.size.height,
                                            QVAffineTransform{scale, 0, 0, scale, 0, 0}, &frame, name, folder);
    files->release();
    if (!path)
        return nullptr;
    frame.origin.x += box.origin.x;
    frame.origin.y += box.origin.y;

    auto* info = static_cast<QVDocxImageInfo*>(first->info->copy());
    // The turns and flips are already drawn into the merged picture, so they are reset here.
    // Rotation 0 also keeps frame() from measuring the identity transform, which would give a unit
    // square.
    info->transform = QVAffineTransformIdentity;
    info->x = frame.origin.x;
    info->y = frame.origin.y;
    info->width = frame.size.width;
    info->height = frame.size.height;
    info->pixelWidth = static_cast<int32_t>(static_cast<float>(dpi) * width / 72.0f);
    info->pixelHeight = static_cast<int32_t>(static_cast<float>(dpi) * height / 72.0f);
    info->resolutionX = resolutionOf(info->pixelWidth, frame.size.width);
    info->resolutionY = resolutionOf(info->pixelHeight, frame.size.height);
    info->flipX = false;
    info->flipY = false;
    info->rotation = 0.0f;
    info->opacity = 1.0f;

    auto* merged = new QVDocxRunImage();
    merged->fromAnnotation = first->fromAnnotation;
    merged->order = first->order;
    // An order of -1 means no first order was noted, so the run's present order stands in for it.
    merged->firstOrder = first->firstOrder == -1 ? first->order : first->firstOrder;
    merged->runProperties = first->runProperties;
    merged->orderSpan = runs->count();
    merged->zOrder = first->zOrder;
    merged->wrapMode = first->wrapMode;
    // Changes a run of the input: after the merged run has taken the old zOrder, the first run
    // moves one step above it. The early returns leave it untouched.
    first->zOrder += 1;
    merged->title = info->imageID ? new QVString(info->imageID) : nullptr;
    merged->filePath = new QVString(path);
    merged->info = info;
    merged->fromDrawing = true;
    // The mark survives only if each of the merged runs carries it.
    for (int32_t i = 0; i < runs->count(); ++i)
        merged->fromDrawing = merged->fromDrawing && static_cast<const QVDocxRunImage*>(runs->objectAtIndex(i))->fromDrawing;
    return merged;
}

void QVDocxRunImage::writeDocx(QVXMLFileWriter* writer) const
{
    // Without a relationship id the picture would refer to no part.
    if (!writer || !info || !relationshipId || relationshipId->length == 0)
        return;
    QVAutoreleaseScope pool;
    const char* w = qv_nsWordprocessingML();
    const char* v = qv_nsVML();
    writer->startElementNS(w, "r");
    runProperties.writeDocx(writer);
    writer->startElementNS(w, "pict");
    writer->startElementNS(v, "shape");
    writer->writeAttribute("type", "#_x0000_t75");
    if (filePath && filePath->length > 0) {
        // The index counts from 1, so order 0 is shown as Index(1); snprintf cuts the text to fit
        // the buffer.
        char alt[1024];
        std::snprintf(alt, sizeof alt, "Image, Index(%ld), Rect(%0.0f, %0.0f, %0.0f, %0.0f), File(%s)",
                      static_cast<long>(order) + 1, info->x, info->y, info->width, info->height,
                      filePath->lastPathComponent()->bytes);
        writer->writeAttribute("alt", alt);
    }
    writer->writeAttribute("filled", "false");
    writer->writeAttribute("stroked", "false");

    auto* style = QVString::stringWithCString("");
    QVString::appendFormat(style, "position:%s;", "absolute");
    QVString::appendFormat(style, "width:%0.2fpt;", info->width);
    QVString::appendFormat(style, "height:%0.2fpt;", info->height);
    if (info->rotation != 0.0f)
        QVString::appendFormat(style, "rotation:%0.0f;", info->rotation);
    if (info->flipX && info->flipY)
        style->appendCString("flip:x y;");
    else if (info->flipX)
        style->appendCString("flip:x;");
    else if (info->flipY)
        style->appendCString("flip:y;");
    QVString::appendFormat(style, "z-index:%ld;", zIndex());
    qv_appendVMLPosition(style, this, info->x, info->y, true);
    // The style is gathered in full first, because attributes of the shape have to be written
    // before its first child element opens.
    writer->writeAttribute("style", style->bytes);

    writer->startElementNS(v, "imagedata");
    writer->writeAttributeNS(qv_nsOfficeRelationships(), "id", relationshipId->bytes);
    writer->writeAttributeNS(qv_nsOffice(), "title", title && title->bytes ? title->bytes : "");
    // Faint pictures also get their contrast and brightness changed, besides the fill below:
    // opacity 0.9 gets the fill alone, 0.5 gets both.
    if (info->opacity < 0.75f) {
        writer->writeAttribute("gain", "34078f");
        writer->writeAttribute("blacklevel", "11796f");
    }
    writer->endElement();
    if (info->opacity < 1.0f) {
        // Opacity is held at 0.1 or more, so a fully transparent picture is still written faintly.
        // A value of 0.5 is written as 32896f.
        const float opacity = std::max(info->opacity, 0.1f);
        writer->startElementNS(v, "fill");
        writer->writeAttributeFormat("opacity", "%0.0ff", opacity * 65792.0f);
        writer->endElement();
    }
    if (info->wrapStyle == 1) {
        writer->startElementNS(qv_nsWordVML(), "wrap");
        writer->writeAttribute("type", "topAndBottom");
        writer->endElement();
    }
    writer->endElement(); // shape
    writer->endElement(); // pict
    writer->endElement(); // r
}

} // namespace qv
