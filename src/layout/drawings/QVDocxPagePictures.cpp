// The page's pictures: images that belong together become one picture, text
// hidden under an opaque picture goes, image files are registered as package
// media, transparency is baked into copies, pictures nothing lies over move
// in front of the text, and every picture is anchored to a paragraph.
#include "layout/sections/QVDocxPage.h"

#include "convert/QVPDFOptions.h"
#include "foundation/QVArray.h"
#include "foundation/QVString.h"
#include "image/XPDFImageKit.h"
#include "layout/paragraphs/QVDocxParagraph.h"
#include "layout/runs/QVDocxRectGrid.h"
#include "layout/runs/QVDocxRunImage.h"
#include "layout/runs/QVDocxRunPath.h"
#include "layout/runs/QVDocxSharedContext.h"
#include "layout/sections/QVDocxPageSection.h"
#include "layout/sections/QVDocxRunTextBox.h"
#include "word/QVDocxDocument.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_set>
#include <utility>
#include <vector>

namespace qv {

namespace {

// Above this many pictures a page counts as crowded.
constexpr int32_t kCrowdedPictures = 50;
// A picture covering this share of the page is the page itself (a scan).
constexpr float kPageCoveringShare = 0.75f;

const QVPDFOptions* conversionOptions()
{
    const QVDocxSharedContext* context = QVDocxSharedContext::sharedContext();
    return context ? context->options : nullptr;
}

QVDocxRunImage* imageAt(const QVArray* runs, int32_t i)
{
    return static_cast<QVDocxRunImage*>(runs->objectAtIndex(i));
}

// Pictures and text: an image at least this opaque hides the text under it
// (unless it is a PNG, which may be transparent there); an image more
// opaque than kFrontOpacity that nothing painted later meets moves in front
// of the text, taking the fainter images over it along.
constexpr float kHidingOpacity = 0.9f;
constexpr float kFrontOpacity = 0.6f;
// An image is never made fainter than this when its transparency is baked
// into its file.
constexpr float kMinBakedOpacity = 0.1f;
// Frames are shrunk by this many points a side before overlap tests (tables
// by kTableOverlapInset), or to a sliver kOverlapSliver points wide about
// the middle of a side too short for it.
constexpr float kOverlapInset = 2.0f;
constexpr float kTableOverlapInset = 3.0f;
constexpr float kOverlapSliver = 0.2f;
// Orders above this belong to nothing painted on the page.
constexpr int32_t kLastPaintedOrder = 99999;
// From this many images on, a page's images are drawn into one picture.
constexpr int32_t kImagesMergedAlways = 1501;
// The image resolution without options, in dots per inch.
constexpr int32_t kDefaultImageDPI = 300;

float imageOpacity(const QVDocxRunImage* run)
{
    return run->info ? run->info->opacity : 1.0f;
}

// The rectangle shrunk for overlap tests: `inset` from each side, or a
// sliver about the centre of a side of 2 x inset or less.
QVRect shrunkBy(QVRect r, float inset)
{
    if (r.size.width > 2.0f * inset) {
        r.origin.x += inset;
        r.size.width -= 2.0f * inset;
    } else {
        r.origin.x += r.size.width / 2.0f - kOverlapSliver / 2.0f;
        r.size.width = kOverlapSliver;
    }
    if (r.size.height > 2.0f * inset) {
        r.origin.y += inset;
        r.size.height -= 2.0f * inset;
    } else {
        r.origin.y += r.size.height / 2.0f - kOverlapSliver / 2.0f;
        r.size.height = kOverlapSliver;
    }
    return r;
}

QVRect shrunkForOverlap(QVRect r)
{
    return shrunkBy(r, kOverlapInset);
}

bool hasPngExtension(const QVString* path)
{
    return path && path->length >= 3 &&
           (std::strcmp(path->bytes + path->length - 3, "png") == 0 ||
            std::strcmp(path->bytes + path->length - 3, "PNG") == 0);
}

} // namespace

bool QVDocxPage::inHTMLFlow() const
{
    const QVPDFOptions* options = conversionOptions();
    return document && document->outputKind == QVDocxOutputHTML && options && options->wordOptions
        && options->wordOptions->htmlLayoutMode == QVHTMLLayoutTextFlow;
}

void QVDocxPage::removeHiddenText()
{
    std::unordered_set<const QVObject*> hidden;
    // The runs by the top of their frames: a cover of an ordinary size
    // contains only runs whose tops lie between its own top and bottom
    // (within a point, and a margin for rounding). Runs without a top that
    // is a number are tried against every cover, and every run against
    // other covers.
    constexpr float kCoverMargin = 2.0f;
    std::vector<std::pair<float, QVDocxRunText*>> byTop;
    std::vector<QVDocxRunText*> unsorted;
    for (int32_t i = 0; i < textRuns->count(); ++i) {
        auto* run = static_cast<QVDocxRunText*>(textRuns->objectAtIndex(i));
        const QVRect f = run->geometry.frame;
        const float top = std::fmin(f.origin.y, f.origin.y + f.size.height);
        if (std::isfinite(top))
            byTop.emplace_back(top, run);
        else
            unsorted.push_back(run);
    }
    std::stable_sort(byTop.begin(), byTop.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    auto hide = [&](int32_t order, QVRect cover) {
        // Text that paints nothing (a searchable layer, which OCR tools may
        // write before the scan as well as after it) is kept as the hidden
        // text it is: covered or not, it never shows.
        auto tryRun = [&](QVDocxRunText* run) {
            if (run->order < order && !run->runProperties.hidden && !hidden.count(run) &&
                QVRectContainsRect(cover, run->geometry.frame))
                hidden.insert(run);
        };
        // Beyond this size the containment test is left to the union.
        constexpr float kOrdinary = 1.0e6f;
        const float top = std::fmin(cover.origin.y, cover.origin.y + cover.size.height);
        const float bottom = std::fmax(cover.origin.y, cover.origin.y + cover.size.height);
        if (!(std::fabs(cover.origin.x) < kOrdinary && std::fabs(cover.origin.y) < kOrdinary &&
              std::fabs(cover.size.width) < kOrdinary && std::fabs(cover.size.height) < kOrdinary)) {
            for (const auto& entry : byTop)
                tryRun(entry.second);
        } else {
            auto it = std::lower_bound(byTop.begin(), byTop.end(), top - kCoverMargin,
                                       [](const auto& entry, float value) { return entry.first < value; });
            for (; it != byTop.end() && it->first <= bottom + kCoverMargin; ++it)
                tryRun(it->second);
        }
        for (QVDocxRunText* run : unsorted)
            tryRun(run);
    };
    for (int32_t i = 0; i < imageRuns->count(); ++i) {
        QVDocxRunImage* image = imageAt(imageRuns, i);
        // PNG pictures may be transparent where the text shows through.
        if ((!image->info || image->info->opacity >= kHidingOpacity) && !hasPngExtension(image->filePath))
            hide(image->order, image->frame());
    }
    for (int32_t i = 0; i < pathRuns->count(); ++i) {
        auto* path = static_cast<QVDocxRunPath*>(pathRuns->objectAtIndex(i));
        if (!path->fromAnnotation && path->kind == QVDocxRunPath::kRectangle && path->info && path->info->filled &&
            path->info->fillOpacity >= kHidingOpacity)
            hide(path->order, path->pictFrame());
    }
    if (hidden.empty())
        return;
    auto* kept = new QVArray();
    for (int32_t i = 0; i < textRuns->count(); ++i)
        if (!hidden.count(textRuns->objectAtIndex(i)))
            kept->addObject(textRuns->objectAtIndex(i));
    textRuns->removeAllObjects();
    textRuns->addObjectsFromArray(kept);
    kept->release();
    renumberAllRuns();
}

QVArray* QVDocxPage::imageMergeGroup(const QVArray* images, bool strict)
{
    auto* group = new QVArray();
    if (!images || images->count() == 0)
        return group;
    auto* rest = new QVArray(images);
    auto* first = imageAt(rest, 0);
    group->addObject(first);
    rest->removeObjectAtIndex(0);
    if (strict && first->isPatternImage) {
        rest->release();
        return group;
    }
    bool grew = true;
    while (grew && rest->count() > 0) {
        grew = false;
        for (int32_t i = 0; i < rest->count() && !grew; ++i) {
            QVDocxRunImage* candidate = imageAt(rest, i);
            bool neighbour = !strict;
            for (int32_t k = 0; strict && k < group->count() && !neighbour; ++k) {
                const QVDocxRunImage* member = imageAt(group, k);
                neighbour = !member->isPatternImage && std::abs(member->order - candidate->order) <= 1;
            }
            if (!neighbour)
                continue;
            for (int32_t k = 0; k < group->count(); ++k) {
                const QVDocxRunImage* member = imageAt(group, k);
                if (strict && member->isPatternImage)
                    continue;
                if (QVDocxRunImage::shouldMergeImages(candidate, member, strict)) {
                    group->addObject(candidate);
                    rest->removeObjectAtIndex(i);
                    grew = true;
                    break;
                }
            }
        }
    }
    rest->release();
    return group;
}

void QVDocxPage::mergeImages()
{
    if (imageRuns->count() == 0)
        return;
    const QVPDFOptions* options = conversionOptions();
    const int32_t dpi = options ? options->imageDPI : kDefaultImageDPI;
    const float w = sectionProperties.pageWidth;
    const float h = sectionProperties.pageHeight;
    if (imageRuns->count() >= kImagesMergedAlways) {
        // So many images are drawn into one picture whatever the option says.
        imageRuns->sortUsingFunction(QVDocxRun::compareOrder);
        if (QVDocxRunImage* merged = QVDocxRunImage::mergeImageRuns(imageRuns, dpi, w, h)) {
            imageRuns->removeAllObjects();
            imageRuns->addObject(merged);
            merged->release();
        }
        renumberAllRuns();
        return;
    }
    if (options && options->wordOptions && !options->wordOptions->isMergeImages)
        return;
    renumberAllRuns();
    const bool strict = !inHTMLFlow();
    auto* work = new QVArray(imageRuns);
    auto* result = new QVArray();
    while (work->count() > 0 && !aborted()) {
        QVArray* group = imageMergeGroup(work, strict);
        work->removeObjectsInArray(group);
        QVDocxRunImage* merged =
            group->count() > 1 ? QVDocxRunImage::mergeImageRuns(group, dpi, w, h) : nullptr;
        if (merged) {
            result->addObject(merged);
            merged->release();
        } else {
            result->addObjectsFromArray(group);
        }
        group->release();
    }
    result->addObjectsFromArray(work);
    work->release();
    imageRuns->removeAllObjects();
    imageRuns->addObjectsFromArray(result);
    result->release();
    renumberAllRuns();
}

void QVDocxPage::writeHeldPictures()
{
    auto* unwritten = new QVArray();
    for (int32_t i = 0; i < imageRuns->count(); ++i) {
        QVDocxRunImage* image = imageAt(imageRuns, i);
        if (!image->writeHeldPicture())
            unwritten->addObject(image);
    }
    if (unwritten->count() > 0)
        imageRuns->removeObjectsInArray(unwritten);
    unwritten->release();
}

void QVDocxPage::registerImages()
{
    for (int32_t i = 0; i < imageRuns->count(); ++i) {
        QVDocxRunImage* image = imageAt(imageRuns, i);
        if (!image->filePath || !document)
            continue;
        QVString* id = document->addImageMedia(image->filePath, nullptr);
        qv_release(image->relationshipId);
        image->relationshipId = id;
    }
}

bool QVDocxPage::textRunOverlaps(QVRect r, int32_t minOrder, const QVDocxRectGrid* runs) const
{
    const QVRect f = shrunkForOverlap(r);
    const auto overlaps = [&](int32_t i) {
        auto* run = static_cast<QVDocxRun*>(textRuns->objectAtIndex(i));
        return run->order >= minOrder && run->order <= kLastPaintedOrder && QVRectIntersectsRect(f, run->frame());
    };
    if (runs) {
        // Frames that meet share a cell; the margin allows for rounding.
        constexpr float kMeetMargin = 1.0f;
        return runs->anyNear(f, kMeetMargin, overlaps);
    }
    for (int32_t i = 0; i < textRuns->count(); ++i)
        if (overlaps(i))
            return true;
    return false;
}

bool QVDocxPage::textBoxOverlaps(QVRect r) const
{
    const QVRect f = shrunkForOverlap(r);
    for (int32_t i = 0; i < textBoxes->count(); ++i) {
        auto* box = dynamic_cast<QVDocxRunPict*>(textBoxes->objectAtIndex(i));
        if (box && QVRectIntersectsRect(f, box->pictFrame()))
            return true;
    }
    return false;
}

bool QVDocxPage::imageRunOverlaps(QVRect r, int32_t minOrder, int32_t maxOrder) const
{
    const QVRect f = shrunkForOverlap(r);
    for (int32_t i = 0; i < imageRuns->count(); ++i) {
        QVDocxRunImage* image = imageAt(imageRuns, i);
        if (image->order >= minOrder && image->order <= maxOrder && QVRectIntersectsRect(f, image->frame()))
            return true;
    }
    return false;
}

bool QVDocxPage::pathRunOverlaps(QVRect r, int32_t minOrder) const
{
    const QVRect f = shrunkForOverlap(r);
    for (int32_t i = 0; i < pathRuns->count(); ++i) {
        auto* path = static_cast<QVDocxRunPict*>(pathRuns->objectAtIndex(i));
        if (path->order >= minOrder && path->order <= kLastPaintedOrder && QVRectIntersectsRect(f, path->pictFrame()))
            return true;
    }
    return false;
}

bool QVDocxPage::tableOverlaps(QVRect r, int32_t minOrder) const
{
    const QVRect f = shrunkBy(r, kTableOverlapInset);
    for (int32_t i = 0; i < tables->count(); ++i) {
        auto* table = static_cast<QVDocxRun*>(tables->objectAtIndex(i));
        if (table->order >= minOrder && table->order <= kLastPaintedOrder && QVRectIntersectsRect(f, table->frame()))
            return true;
    }
    return false;
}

void QVDocxPage::finishPictures()
{
    // Transparency is baked into a copy of the image file.
    for (int32_t i = 0; i < imageRuns->count(); ++i) {
        QVDocxRunImage* image = imageAt(imageRuns, i);
        if (!image->info || image->info->opacity >= 1.0f || !image->filePath)
            continue;
        image->info->opacity = std::max(image->info->opacity, kMinBakedOpacity);
        QVString* copy = XPDFImageKit_NewImageWithOpacity(image->filePath, image->info->opacity);
        if (!copy)
            continue;
        QVString* old = image->filePath;
        image->filePath = copy;
        image->info->opacity = 1.0f;
        if (document && image->relationshipId) {
            if (QVString* id = document->replaceImageMedia(old, image->relationshipId, copy)) {
                qv_release(image->relationshipId);
                image->relationshipId = id;
            }
        }
        old->release();
    }

    QVDocxRectGrid runs;
    for (int32_t i = 0; i < textRuns->count(); ++i)
        runs.add(static_cast<QVDocxRun*>(textRuns->objectAtIndex(i))->frame(), i);
    auto* pictures = new QVArray();
    for (int32_t i = 0; i < imageRuns->count(); ++i) {
        QVDocxRunImage* image = imageAt(imageRuns, i);
        if (imageOpacity(image) > kFrontOpacity && image->wrapMode == kQVDocxWrapBehindText) {
            const QVRect f = image->frame();
            if (!textRunOverlaps(f, image->order, &runs) && !textBoxOverlaps(f) && !tableOverlaps(f, image->order) &&
                !pathRunOverlaps(f, image->order)) {
                image->wrapMode = kQVDocxWrapInFrontOfText;
                for (int32_t j = 0; j < imageRuns->count(); ++j) {
                    QVDocxRunImage* other = imageAt(imageRuns, j);
                    if (imageOpacity(other) <= kFrontOpacity && other->order > image->order &&
                        QVRectIntersectsRect(other->frame(), f))
                        other->wrapMode = kQVDocxWrapInFrontOfText;
                }
            }
        }
        pictures->addObject(image);
    }
    for (int32_t i = 0; i < pathRuns->count(); ++i) {
        auto* path = static_cast<QVDocxRunPict*>(pathRuns->objectAtIndex(i));
        const QVRect f = path->pictFrame();
        if (!textRunOverlaps(f, path->order, &runs) && !textBoxOverlaps(f) && !tableOverlaps(f, path->order) &&
            !imageRunOverlaps(f, path->order, kLastPaintedOrder))
            path->wrapMode = kQVDocxWrapInFrontOfText;
        pictures->addObject(path);
    }
    pictures->addObjectsFromArray(textBoxes);
    pictures->addObjectsFromArray(textPaths);
    for (int32_t i = 0; i < sections->count(); ++i)
        pictures->addObjectsFromArray(static_cast<QVDocxPageSection*>(sections->objectAtIndex(i))->floatingTables);
    placePictures(pictures);
    pictures->release();
}

void QVDocxPage::placePictures(const QVArray* pictures)
{
    QVDocxParagraph* first = nullptr;
    for (int32_t i = 0; i < sections->count() && !first; ++i)
        first = static_cast<QVDocxPageSection*>(sections->objectAtIndex(i))->firstParagraph(true);
    const int32_t n = pictures ? pictures->count() : 0;
    // On a crowded page the drawings and images all go to the first
    // paragraph, sparing a search for each one's paragraph. Text boxes, text
    // paths and floating tables still go to the paragraph at their place:
    // their text is read there, and the text road (which never turns
    // drawings into pictures) has a crowd on every page with a figure.
    const bool crowded = n > kCrowdedPictures;
    std::unordered_set<const QVObject*> carriesText;
    if (crowded) {
        for (const QVArray* texts : {textBoxes, textPaths})
            for (int32_t i = 0; i < qv_countOf(texts); ++i)
                carriesText.insert(texts->objectAtIndex(i));
        for (int32_t s = 0; s < sections->count(); ++s) {
            const QVArray* floating = static_cast<QVDocxPageSection*>(sections->objectAtIndex(s))->floatingTables;
            for (int32_t i = 0; i < qv_countOf(floating); ++i)
                carriesText.insert(floating->objectAtIndex(i));
        }
    }
    auto* placed = new QVArray();
    auto* atFirst = new QVArray();
    for (int32_t i = 0; i < n; ++i) {
        if (auto* picture = dynamic_cast<QVDocxRunPict*>(pictures->objectAtIndex(i)))
            (crowded && carriesText.count(picture) == 0 ? atFirst : placed)->addObject(picture);
    }
    // Pictures written with the page's first paragraph are placed on the
    // page: a reader measures from below that paragraph's space before when
    // it opens the page (LibreOffice set a slide's shadows and shadings
    // 4 points low, over the text of its blocks), and the paragraph stands
    // where the page has it anyway.
    if (first && atFirst->count() > 0) {
        first->anchorPictures(atFirst);
        for (int32_t i = 0; i < atFirst->count(); ++i)
            static_cast<QVDocxRunPict*>(atFirst->objectAtIndex(i))->anchorParagraph = nullptr;
    }
    atFirst->release();
    const float pageArea = sectionProperties.pageWidth * sectionProperties.pageHeight;
    for (int32_t i = 0; i < placed->count(); ++i) {
        auto* picture = static_cast<QVDocxRunPict*>(placed->objectAtIndex(i));
        const auto* image = dynamic_cast<QVDocxRunImage*>(picture);
        // A drawing made a picture is found at its frame, as the drawing
        // would be (an image's picture record has none, and the image stays
        // on the page): at the page's top it would stay where it is while
        // the text it goes with moves, and the rule under a formula would
        // cross the formula.
        QVPoint at = image && image->fromDrawing ? image->frame().origin : picture->pictFrame().origin;
        if (const auto* box = dynamic_cast<const QVDocxRunTextBox*>(picture); box && box->hasAnchorPoint)
            at = box->anchorPoint;
        // A picture that is the page (a scan under its searchable text) is
        // placed on the page: anchored to a paragraph it would move with
        // the spacing a reader gives that paragraph.
        const QVRect page{{0, 0}, {sectionProperties.pageWidth, sectionProperties.pageHeight}};
        const QVRect onPage = image && QVRectIntersectsRect(image->frame(), page)
                                  ? QVRectIntersection(image->frame(), page)
                                  : QVRect{};
        if (first && image && onPage.size.width * onPage.size.height >= kPageCoveringShare * pageArea) {
            first->anchorPicture(picture);
            picture->anchorParagraph = nullptr;
            continue;
        }
        QVDocxParagraph* paragraph = nullptr;
        for (int32_t s = 0; s < sections->count() && !paragraph; ++s) {
            auto* section = static_cast<QVDocxPageSection*>(sections->objectAtIndex(s));
            if (section->contentFrame.origin.y + section->contentFrame.size.height > at.y)
                paragraph = section->paragraphAtPoint(at.x, at.y);
        }
        if (paragraph) {
            paragraph->anchorPicture(picture);
            if (paragraph == first)
                picture->anchorParagraph = nullptr;
        } else if (first) {
            // Written with the first paragraph but placed on the page.
            first->anchorPicture(picture);
            picture->anchorParagraph = nullptr;
        }
    }
    placed->release();
}

} // namespace qv
