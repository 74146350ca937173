// Pictures on a page: the placement record every floating object carries
// (QVDocxRunPictInfo), the base of the floating runs (QVDocxRunPict) and the
// image run that shows an image file exported from the PDF (QVDocxRunImage),
// written into WordprocessingML as a floating VML picture anchored to the page
// or to a paragraph.
//
// Image runs are made by the page parsers, possibly merged and moved in front
// of the text by the page analysis, registered as package media (which gives
// them their relationship id), anchored to paragraphs by the layout and
// written once. A run without a relationship id is not written: its picture
// would point at nothing.
#pragma once

#include "foundation/QVGeometry.h"
#include "layout/runs/QVDocxRun.h"

#include <cstdint>

namespace qv {

class QVArray;
class QVDocxParagraph;
class QVString;
class QVXMLFileWriter;
class XPDFHeldPicture;

class QVDocxRunPictInfo : public QVObject {
public:
    QVDocxRunPictInfo();
    ~QVDocxRunPictInfo() override;
    QVObject* copy() const override;
    const char* className() const override;
    const char* staticClassName() const override;

    QVRect pictureFrame() const { return QVRect{{x, y}, {width, height}}; }

    // Maps the unit square onto the page.
    QVAffineTransform transform = QVAffineTransformIdentity;
    float width = 0.0f;
    float height = 0.0f;
    float x = 0.0f;
    float y = 0.0f;
    // 1: the text wraps above and below the picture.
    int32_t wrapStyle = 0;
    float opacity = 1.0f;

protected:
    void copyPictInfoInto(QVDocxRunPictInfo* target) const;
};

class QVDocxImageInfo : public QVDocxRunPictInfo {
public:
    QVDocxImageInfo();
    ~QVDocxImageInfo() override;
    QVObject* copy() const override;
    const char* className() const override;
    const char* staticClassName() const override;

    QVString* imageID = nullptr;  // owned, may be null
    QVString* fileName = nullptr; // owned, may be null
    int32_t pixelWidth = 0;
    int32_t pixelHeight = 0;
    // Set from the scanner's soft-mask flag.
    bool softMasked = false;
    float rotation = 0.0f; // degrees in [0, 360)
    bool flipX = false;
    bool flipY = false;
    double resolutionX = 72.0;
    double resolutionY = 72.0;
    QVPoint corners[4] = {};
};

// The values of QVDocxRunPict::wrapMode: which side of the text a floating
// object lies on.
enum QVDocxWrapMode : int32_t {
    kQVDocxWrapBehindText = 5,
    kQVDocxWrapInFrontOfText = 6,
};

class QVDocxRunPict : public QVDocxRun {
public:
    QVDocxRunPict();
    ~QVDocxRunPict() override;
    const char* className() const override;
    const char* staticClassName() const override;

    virtual QVRect pictFrame() const;
    virtual QVDocxRunPictInfo* pictInfo() const;

    // The VML z-index: behind the text far below Word's default layer, in
    // front of it far above it, else zOrder itself.
    long zIndex() const;
    // The top of the anchor paragraph's space (its content top less the
    // space before); 0 without an anchor. Defined with the paragraph, whose
    // frame it reads.
    float anchorTop() const;

    QVDocxParagraph* anchorParagraph = nullptr; // not retained
    // Offsets from the anchor paragraph's content frame.
    float anchorOffsetX = 0.0f;
    float anchorOffsetY = 0.0f;
    int32_t zOrder = 0;
    // A QVDocxWrapMode; 0 until the construction of a kind of picture sets it.
    int32_t wrapMode = 0;
};

class QVDocxRunImage : public QVDocxRunPict {
public:
    QVDocxRunImage();
    ~QVDocxRunImage() override;
    QVObject* copy() const override;
    const char* className() const override;
    const char* staticClassName() const override;

    void writeDocx(QVXMLFileWriter* writer) const override;
    // One `img`: its file inlined or referenced in the site's images folder.
    void writeHTML(QVHTMLFileWriter* writer, int level) const override;
    QVRect frame() const override;
    QVDocxRunPictInfo* pictInfo() const override;

    // Whether two images belong together in one merged picture.
    static bool shouldMergeImages(const QVDocxRunImage* a, const QVDocxRunImage* b, bool strict);
    // The run with the largest frame (the first of equal ones); null for a
    // null or empty array.
    static QVDocxRunImage* largestImageRun(const QVArray* runs);
    // One XPDFImageFile per run, in a new array owned by the caller.
    static QVArray* imageFilesOfRuns(const QVArray* runs);
    // The runs rendered into one image file at the resolution (clamped to
    // 72..600 dpi) on a page of width x height: a new run owned by the
    // caller, or null (fewer than two runs, or the rendering failed).
    static QVDocxRunImage* mergeImageRuns(const QVArray* runs, int32_t resolution, float width, float height);

    QVDocxImageInfo* info = nullptr;    // owned
    QVString* title = nullptr;          // owned
    QVString* relationshipId = nullptr; // owned
    QVString* filePath = nullptr;       // owned
    // The picture's pixels while they are held in memory and not yet written
    // to filePath (a picture drawn here that may only be merged); retained.
    XPDFHeldPicture* heldPicture = nullptr;
    // A drawing of the page's paths drawn into this picture (not an image of
    // the PDF): it is placed with the text at its place, as the drawing
    // would be.
    bool fromDrawing = false;

    // Writes a held picture to filePath and lets it go: false when it cannot
    // be written (true when nothing was held).
    bool writeHeldPicture();
};

// The part of a page of `pageSize` a picture of `content` is drawn in:
// `content` grown by `margin`, from whole points, cut to the page. Drawing
// into such a context instead of one of the whole page keeps the bitmaps
// small. Empty when nothing of the content is on the page.
QVRect qv_pictureBox(QVRect content, float margin, QVSize pageSize);

// The horizontal and vertical placement shared by the VML pictures:
// "mso-position-horizontal-relative:page;margin-left:..;" then the vertical
// position relative to the anchor paragraph or the page. `x` and `y` are the
// page coordinates of the picture's top-left corner.
void qv_appendVMLPosition(QVString* style, const QVDocxRunPict* run, float x, float y, bool wholeTop);

} // namespace qv
