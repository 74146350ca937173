/*
 * Turns a PDF page into a Word page by character recognition: the page is rendered to a bitmap,
 * the engine reads it, and the blocks found become text, path and image runs on a QVDocxPage.
 * convertPage drives this and gives itself to the OCR facade as delegate, so the callbacks work on
 * the page, boxes and ocrScale that preparePageTransform and beginPage have set up beforehand.
 * Block boxes are in bitmap pixels and are divided by ocrScale to get page units. The runs have to
 * be in place before analyzePage. The facade is kept from page to page, while the output page is
 * replaced.
 */
#include "layout/parse/QVDocxPDFPageParserOCR.h"

#include "convert/QVExporterShared.h"
#include "convert/QVPDFOptions.h"
#include "foundation/QVArray.h"
#include "foundation/QVColor.h"
#include "foundation/QVPath.h"
#include "foundation/QVString.h"
#include "image/QVOCRModule.h"
#include "image/QVOCRPageImage.h"
#include "image/QVOCRRecognizedBlock.h"
#include "image/QVOCRTesseract.h"
#include "image/QVOCRTesseractAPI.h"
#include "layout/parse/QVDocxContentPageParser.h"
#include "layout/runs/QVDocxRun.h"
#include "layout/runs/QVDocxRunImage.h"
#include "layout/runs/QVDocxRunPath.h"
#include "layout/sections/QVDocxPage.h"
#include "word/QVDocxDocument.h"

#include <Page.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

namespace qv {

namespace {

// Automatic page segmentation, and the engine's merging of neighbouring
// words that the Word output reads best.
constexpr int kPageSegModeAuto = 3;
constexpr int32_t kWordMergeMode = 4;
// The room beside a word's ink up to its first and last letters' advances
// (their side bearings), in ems of its size.
constexpr float kSideBearingsEm = 0.1f;

// The blank between two words of the language, for a font of size f.
float languageSpaceWidth(const char* language, float f)
{
    // The names are compared whole, so a combined "eng+deu" matches neither list and gets the
    // half-size blank. At size 12 the three cases give 4, 12 and 6. The language must not be null.
    for (const char* narrow : {"eng", "deu", "fra"})
        if (std::strcmp(language, narrow) == 0)
            return f / 3.0f;
    for (const char* full : {"chi_sim", "chi_tra", "jpn", "kor"})
        if (std::strcmp(language, full) == 0)
            return f;
    return f * 0.5f;
}

// Scales channels from 0..1 to 0..255 and cuts off the fraction, so 0.5 becomes 127. A null colour
// is replaced by a default-constructed one.
QVDocxColor docxColor(const QVColor* color)
{
    const QVColor black;
    const QVColor* c = color ? color : &black;
    return QVDocxColor{static_cast<int32_t>(c->red * 255.0f), static_cast<int32_t>(c->green * 255.0f),
                       static_cast<int32_t>(c->blue * 255.0f), static_cast<int32_t>(c->alpha * 255.0f)};
}

} // namespace

// The three pointers are borrowed: the destructor frees none of them, so they must outlive the
// parser.
QVDocxPDFPageParserOCR::QVDocxPDFPageParserOCR(QVDocxDocument* document, const QVPDFOptions* options,
                                               const std::atomic<bool>* cancelFlag)
    : m_document(document), m_options(options), m_cancelFlag(cancelFlag)
{
}

QVDocxPDFPageParserOCR::~QVDocxPDFPageParserOCR()
{
    delete ocrAPI;
    m_document = nullptr;
    qv_release(page);
}

int32_t QVDocxPDFPageParserOCR::clampedResolution(int32_t dpi)
{
    return std::clamp(dpi, QVOCRTesseract::kMinSourceResolution, QVOCRTesseract::kMaxSourceResolution);
}

// Relaxed order is enough because the flag carries no other data with it; a cancel may be noticed
// a little late, at the next check.
bool QVDocxPDFPageParserOCR::cancelled() const
{
    return m_cancelFlag && m_cancelFlag->load(std::memory_order_relaxed);
}

float QVDocxPDFPageParserOCR::confidenceThreshold() const
{
    return m_options && m_options->ocrOptions ? m_options->ocrOptions->confidenceThreshold
                                              : QVPDFOCROptions().confidenceThreshold;
}

// The page still belongs to the parser and is released by the next convertPage or the destructor,
// so a caller who needs it longer must retain it. It is null after a failed rendering, but a
// cancelled conversion leaves a page that was not analysed.
QVDocxPageOutput* QVDocxPDFPageParserOCR::outputPage()
{
    return page;
}

bool QVDocxPDFPageParserOCR::parseDocxPage(::Page* pdfPage, int32_t, int32_t order, bool isFirstPage,
                                           bool isLastPage, bool skip)
{
    return convertPage(pdfPage, order, isFirstPage, isLastPage, skip);
}

// Must run before beginPage, which reads the transform, crop box and limit scale stored here. The
// rotation is stored first because the media box is computed with it.
void QVDocxPDFPageParserOCR::preparePageTransform(::Page* pdfPage)
{
    const QVDocxPageGeometry g = qv_docxPageGeometry(pdfPage, 0);
    rotation = g.rotation;
    pageTransform = g.pageTransform;
    cropBox = g.cropBox;
    sizeLimitScale = g.scale;
    mediaBox = qv_pageBoxRect(pdfPage, QVPageBoxMedia, rotation);
}

void QVDocxPDFPageParserOCR::beginPage(int32_t pdfPageNumber, int32_t order, bool isFirstPage, bool isLastPage,
                                       int32_t dpi)
{
    qv_release(page);
    const float transform[6] = {pageTransform.a, pageTransform.b,  pageTransform.c,
                                pageTransform.d, pageTransform.tx, pageTransform.ty};
    page = new QVDocxPage(pdfPageNumber, order, isFirstPage, isLastPage, m_cancelFlag,
                          cropBox.size.width, cropBox.size.height, transform);
    page->document = m_document;
    page->fontSize = 12.0f;
    // The rendering covers the crop box before the page's size limit, so
    // the limit's scale joins the resolution's.
    const float scale = static_cast<float>(clampedResolution(dpi)) / 72.0f / sizeLimitScale;
    // Both axes share one scale, so a page turned on its side needs no change here. A clamped 144
    // dpi gives 2 pixels per page unit, or 4 when the size limit's scale is 0.5.
    ocrScale = QVSize{scale, scale};
}

// Returns true only when the page was rendered, read and analysed without a cancel. m_failure gets
// a text just when the engine cannot run; the other false returns leave it empty.
bool QVDocxPDFPageParserOCR::convertPage(::Page* pdfPage, int32_t order, bool isFirstPage, bool isLastPage,
                                         bool skip)
{
    m_failure.clear();
    if (!m_document || !pdfPage || !pdfPage->isOk())
        return false;
    preparePageTransform(pdfPage);
    skipGraphics = skip;
    qv_release(page);
    // beginPage releases page again and the engine check below can return early, so a pointer left
    // here would dangle and be released twice.
    page = nullptr;

    // Lives as long as the reference below, which is bound to it when no OCR options were given.
    const QVPDFOCROptions defaults;
    const QVPDFOCROptions& ocr = m_options && m_options->ocrOptions ? *m_options->ocrOptions : defaults;
    // Clamped before rendering: a huge resolution would make a bitmap of
    // gigabytes, and none at all would divide by zero.
    const int32_t dpi = clampedResolution(ocr.dpi);

    QVAutoreleaseScope pool;
    // Built on the first page and reused, so the language and engine mode of that page hold for
    // later ones. The resolution and cancel flag are set anew for each page.
    if (!ocrAPI) {
        QVString* tessdata = qv_tessdataPath();
        ocrAPI = new QVOCRTesseractAPI(this, ocr.language, nullptr, nullptr, tessdata ? tessdata->bytes : nullptr,
                                       kPageSegModeAuto, ocr.engineMode);
    }
    QVOCRTesseract* engine = ocrAPI->engine;
    // An engine without Tesseract has two causes told apart here: the module itself reports a
    // failure, or, when it reports none, the language data is taken to be absent.
    if (!engine || !engine->hasTesseract()) {
        const std::string moduleFailure = qv_ocrModuleFailure();
        if (!moduleFailure.empty()) {
            m_failure = "OCR cannot run: " + moduleFailure + ".";
        } else {
            char message[512];
            std::snprintf(message, sizeof message,
                          "OCR cannot read the language \"%s\": its language data is not installed.", ocr.language);
            m_failure = message;
        }
        qv_log("QVDocxPDFPageParserOCR: page %d: %s", pdfPage->getNum(), m_failure.c_str());
        return false;
    }
    ocrAPI->setDriverCancelFlag(m_cancelFlag);
    engine->setSourceResolution(static_cast<uint32_t>(dpi));
    engine->wordMergeMode = kWordMergeMode;

    // Has to come before recognition, since the callbacks drop their blocks when page is null and
    // divide by ocrScale.
    beginPage(pdfPage->getNum(), order, isFirstPage, isLastPage, dpi);
    QVOCRImage image = XPDFImageKit_RenderPageToImage(pdfPage, dpi, password.empty() ? nullptr : password.c_str());
    if (!image.data) {
        // A page that could not be rendered was not read: no blank page
        // stands in for it as if it had been.
        qv_log("QVDocxPDFPageParserOCR: page %d could not be rendered at %d dpi", pdfPage->getNum(), dpi);
        qv_release(page);
        page = nullptr;
        return false;
    }
    ocrAPI->recognizeImages(&image, 1, dpi, ocr.isScanPreProcess != 0, skipGraphics);
    // The runs gathered so far stay on the page, but they may be incomplete, so the analysis is
    // skipped and false is returned.
    if (cancelled())
        return false;
    page->analyzePage(skipGraphics);
    return true;
}

// Swaps the sides for the two quarter turns, so a 612 by 792 crop box becomes 792 by 612; other
// orientations keep theirs. A second call for the same page would swap them back.
// preparePageTransform sets the boxes afresh for the next page.
void QVDocxPDFPageParserOCR::QVOCRTesseractAPI_DidAnalyzeLayoutPage(QVOCRTesseractAPI* api, size_t)
{
    const QVOCRTesseract* engine = api ? api->engine : nullptr;
    if (!engine || (engine->orientation != 1 && engine->orientation != 3))
        return;
    // The engine reads the page image turned upright: the page turns with it.
    std::swap(mediaBox.size.width, mediaBox.size.height);
    std::swap(cropBox.size.width, cropBox.size.height);
    if (page) {
        page->sectionProperties.pageWidth = cropBox.size.width;
        page->sectionProperties.pageHeight = cropBox.size.height;
    }
}

// Blocks below the confidence threshold and blocks of other kinds are dropped. Each block gets its
// own autorelease scope, so temporaries do not pile up over a page of many words.
void QVDocxPDFPageParserOCR::QVOCRTesseractAPI_DidRecognizeWordBlocks(QVOCRTesseractAPI*, size_t, QVArray* blocks)
{
    if (!blocks || !page)
        return;
    const float threshold = confidenceThreshold();
    for (int32_t i = 0; i < blocks->count(); ++i) {
        auto* block = static_cast<QVOCRRecognizedBlock*>(blocks->objectAtIndex(i));
        if (!block->isConfident(threshold))
            continue;
        QVAutoreleaseScope pool;
        switch (block->kind) {
        case kQVOCRBlockKindLine:
            collectRecognizedBlock_Line(block);
            break;
        case kQVOCRBlockKindImage:
            // The whole list goes along because saving a picture takes the other blocks as well as
            // its own.
            collectRecognizedBlock_Image(block, blocks);
            break;
        case kQVOCRBlockKindText:
            collectRecognizedBlock_Text(block);
            break;
        default:
            break;
        }
    }
}

// Converts bitmap pixels to page units: with a scale of 4, a box at x 400 and 200 wide lands at x
// 100 and is 50 wide.
QVRect QVDocxPDFPageParserOCR::pageRect(const QVOCRRecognizedBlock* block) const
{
    return QVRectApplyAffineTransform(
        block->boundingBox(), QVAffineTransform{1.0f / ocrScale.width, 0.0f, 0.0f, 1.0f / ocrScale.height, 0, 0});
}

QVDocxRunProperties QVDocxPDFPageParserOCR::runPropertiesFromBlock(QVOCRRecognizedBlock* block) const
{
    QVDocxRunProperties properties;
    properties.setDefaults();
    properties.size = static_cast<float>(block->pointSize);
    const char* name = block->fontName();
    // The engine gives one font name, so all eight slots get the same one.
    for (int32_t slot = 0; slot < 8; ++slot)
        properties.setFontName(slot, name);
    properties.bold = block->isBold;
    properties.italic = block->isItalic;
    properties.serif = block->isSerif;
    properties.fixedPitch = block->isMonospace;
    properties.color = docxColor(block->textColor);
    properties.spacing = 0.0f;
    properties.scale = 100.0f;
    properties.vertAlign = kQVDocxBaseline;
    return properties;
}

void QVDocxPDFPageParserOCR::collectRecognizedBlock_Text(QVOCRRecognizedBlock* block)
{
    if (!page || !block->text)
        return;
    // The block's box holds the ink of its letters; the run spans their
    // advances, which reach a little further on either side.
    const float f = static_cast<float>(block->pointSize);
    const float bearings = kSideBearingsEm * f;
    const QVRect ink = pageRect(block);
    // Half of the extra room goes to each side, and the height is unchanged. At size 12 the room
    // is 1.2, so ink at x 100 and 30 wide becomes a run at 99.4 and 31.2 wide.
    const QVRect r{{ink.origin.x - bearings / 2.0f, ink.origin.y}, {ink.size.width + bearings, ink.size.height}};
    const float bottom = r.origin.y + r.size.height;
    // The font heights are in pixels as well and need the same division as the box.
    const float ascent = block->ascender / ocrScale.height;
    const float descent = block->descender / ocrScale.height;
    const float baselineY = static_cast<float>(block->baseline[2]) / ocrScale.height;
    const float originX = r.origin.x;
    const float s = block->isMonospace ? f : languageSpaceWidth(block->language, f);

    auto* run = new QVDocxRunText();
    QVTextBoxGeometry& g = run->geometry;
    g = QVTextBoxGeometry{};
    g.mirrored = false;
    g.angle = 0.0f;
    // The vertical marks are measured up from the box's bottom, with y growing downwards. A bottom
    // of 200, ascent of 9 and descent of 3 give 188, 197 and 200 in slots 1, 3 and 4. The run's
    // baseline comes from the engine's own value and need not equal slot 3.
    g.yValues[0] = r.origin.y;
    g.yValues[1] = bottom - ascent - descent;
    g.yValues[3] = bottom - descent;
    g.yValues[4] = bottom;
    g.xValues[2] = originX;
    g.baseline[0] = r.origin.x;
    g.baseline[1] = r.origin.x + r.size.width;
    g.frame = r;
    g.ascentPoint = QVPoint{r.origin.x, r.origin.y};
    g.descentPoint = QVPoint{r.origin.x, bottom};
    g.sideLengths = QVSize{f, f};
    run->setBaselineY(baselineY);

    run->isOCR = true;
    run->fromAnnotation = false;
    run->annotationGroup = 1;
    run->order = block->wordIndex;
    run->firstOrder = run->order;
    run->textObjectIndex = block->blockIndex;
    run->showTextIndex = block->blockIndex;
    run->textIndex = run->order;
    run->width = r.size.width;
    run->runProperties = runPropertiesFromBlock(block);
    // Works on a copy, so the added blank does not change the block's own text.
    QVString* text = block->text->copy();
    if (block->needsWordSpaces)
        text->appendCString(" ");
    run->setText(text);
    text->release();
    run->spaceWidth = s;
    run->pdfSpaceWidth = s;
    // OCR text runs keep the engine's word numbers as their painting order.
    page->textRuns->addObject(run);
    run->release();
}

void QVDocxPDFPageParserOCR::collectRecognizedBlock_Line(QVOCRRecognizedBlock* block)
{
    if (cancelled() || !page)
        return;
    const QVRect r = pageRect(block);
    // Thickness turns from pixels to page units with a floor of 0.1: 2 pixels at scale 4 give 0.5,
    // and a thickness of zero still gives a line with some width.
    const float lw = std::max(0.1f, block->lineThickness / ocrScale.width);
    auto* path = new QVPath();
    QVRect box{};
    // The line runs through the middle of the block's box, and its own box follows the line width,
    // not the block's height. A block at y 50 and 4 high with width 1 gives a path at 52 and a box
    // from 51.5 to 52.5.
    if (block->isHorizontalLine()) {
        const float c = r.origin.y + r.size.height / 2.0f;
        path->moveTo(r.origin.x, c);
        path->lineTo(r.origin.x + r.size.width, c);
        box = QVRect{{r.origin.x, c - lw / 2.0f}, {r.size.width, lw}};
    } else {
        const float c = r.origin.x + r.size.width / 2.0f;
        path->moveTo(c, r.origin.y);
        path->lineTo(c, r.origin.y + r.size.height);
        box = QVRect{{c - lw / 2.0f, r.origin.y}, {lw, r.size.height}};
    }

    auto* info = new QVDocxPathInfo();
    info->transform = QVAffineTransformIdentity;
    info->x = box.origin.x;
    info->y = box.origin.y;
    info->width = box.size.width;
    info->height = box.size.height;
    info->lineWidth = lw;
    info->lineCap = 1;
    info->opacity = 1.0f;
    info->stroked = true;
    info->filled = false;
    info->fillOpacity = 1.0f;
    info->strokeOpacity = 1.0f;
    info->setStrokeColor(block->textColor);
    // Comes after setStrokeColor so that the line ends up opaque whatever alpha that call leaves.
    info->strokeRGBA[3] = 255;
    info->fillRGBA[3] = 255;

    auto* run = new QVDocxRunPath();
    run->fromAnnotation = false;
    // Lines and pictures take their order from the page's counters, unlike text runs, which carry
    // the engine's word number.
    run->order = page->runCounter++;
    run->firstOrder = run->order;
    run->zOrder = page->pictureCounter++;
    // The run takes over the creating reference of info, so it is not released here as path and
    // points are.
    run->info = info;
    run->runProperties = runPropertiesFromBlock(block);
    run->setPath(path);
    QVArray* points = qv_polygonPointsFromPath(path);
    run->setPoints(points);
    qv_release(points);
    path->release();
    page->pathRuns->addObject(run);
    run->release();
}

// Saves the picture to a file first and adds a run only if that worked and the picture touches the
// page. With skipGraphics set, neither a file nor a run is made.
void QVDocxPDFPageParserOCR::collectRecognizedBlock_Image(QVOCRRecognizedBlock* block, QVArray* blocks)
{
    if (cancelled() || skipGraphics || !page || !m_document || !m_document->workFolder)
        return;
    // Page number and word index together keep the names apart: word 17 on page 3 gives
    // image-3-17.png.
    char path[1024];
    const int length = std::snprintf(path, sizeof path, "%s/tempMedia/image-%d-%ld.png", m_document->workFolder->bytes,
                                     page->pdfPageNumber, static_cast<long>(block->wordIndex));
    // snprintf returns the length it wanted, so a value as large as the buffer means a cut-off
    // path, which would name the wrong file.
    if (length <= 0 || static_cast<size_t>(length) >= sizeof path)
        return;
    // A picture whose file was not written would name a missing part.
    bool saved = false;
    // A saveBlockImage hook, when set, replaces the engine's own saving; with neither at hand,
    // saved stays false and the block is dropped.
    if (saveBlockImage)
        saved = saveBlockImage(block, blocks, path);
    else if (ocrAPI && ocrAPI->engine)
        saved = ocrAPI->engine->saveBlockImage(block, blocks, path);
    if (!saved) {
        qv_log("QVDocxPDFPageParserOCR: the picture block %ld could not be saved to %s",
               static_cast<long>(block->wordIndex), path);
        return;
    }

    const QVRect r = pageRect(block);
    const float right = r.origin.x + r.size.width;
    const float bottom = r.origin.y + r.size.height;
    // For a picture at (100, 200), 50 wide and 80 high, the transform below takes (0, 0) to (100,
    // 280) and (0, 1) to (100, 200).
    auto* info = new QVDocxImageInfo();
    // The unit square onto the picture's place, its first row at the bottom
    // as an image painted by a PDF page has it.
    info->transform = QVAffineTransform{r.size.width, 0.0f, 0.0f, -r.size.height, r.origin.x, bottom};
    info->imageID = new QVString("Image-%ld", static_cast<long>(block->wordIndex));
    info->fileName = new QVString(info->imageID);
    info->opacity = 1.0f;
    // The pixel size comes from the block's unscaled box, while the width and height below are in
    // page units.
    info->pixelWidth = static_cast<int32_t>(block->box.size.width);
    info->pixelHeight = static_cast<int32_t>(block->box.size.height);
    info->corners[0] = QVPoint{r.origin.x, r.origin.y};
    info->corners[1] = QVPoint{right, r.origin.y};
    info->corners[2] = QVPoint{right, bottom};
    info->corners[3] = QVPoint{r.origin.x, bottom};
    info->width = r.size.width;
    info->height = r.size.height;
    info->x = r.origin.x;
    info->y = r.origin.y;
    info->rotation = 0.0f;
    info->resolutionX = 72.0;
    info->resolutionY = 72.0;
    // Page coordinates start at the crop box's corner, so the test uses its size at origin zero.
    // No run has taken info over yet, so it is released here, and the page's counters have not
    // moved.
    if (!QVRectIntersectsRect(r, QVRect{{0, 0}, cropBox.size})) {
        info->release();
        return;
    }

    auto* run = new QVDocxRunImage();
    run->isOCR = true;
    run->fromAnnotation = false;
    run->order = page->runCounter++;
    run->firstOrder = run->order;
    run->zOrder = page->pictureCounter++;
    run->title = new QVString(info->imageID);
    run->filePath = new QVString(-1, path);
    run->info = info;
    run->runProperties = runPropertiesFromBlock(block);
    page->imageRuns->addObject(run);
    run->release();
}

} // namespace qv
