#include "pptx/QVPPTXPDFPageParserOCR.h"

#include "convert/QVPDFOptions.h"
#include "foundation/QVArray.h"
#include "foundation/QVColor.h"
#include "foundation/QVFileUtil.h"
#include "foundation/QVPath.h"
#include "foundation/QVString.h"
#include "image/QVOCRPageImage.h"
#include "image/QVOCRRecognizedBlock.h"
#include "image/QVOCRTesseract.h"
#include "image/QVOCRTesseractAPI.h"
#include "pptx/QVPPTXDocument.h"
#include "pptx/QVPPTXPDFPageParser.h"
#include "pptx/QVPPTXShape.h"

#include <Page.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace qv {

namespace {

constexpr int kPageSegModeAuto = 3;
constexpr int kPowerPointWordJoin = 4;

float right(QVRect r)
{
    return r.origin.x + r.size.width;
}

float bottom(QVRect r)
{
    return r.origin.y + r.size.height;
}

QVString* spaces(int32_t count, const QVString* text)
{
    QVString* out = new QVString(count, std::string(static_cast<size_t>(count), ' ').c_str());
    out->appendString(text);
    return out;
}

} // namespace

QVPPTXPDFPageParserOCR::QVPPTXPDFPageParserOCR(QVPPTXDocument* document, const std::atomic<bool>* cancelFlag)
    : m_document(document), m_cancelFlag(cancelFlag)
{
    if (m_document) {
        QVAutoreleaseScope pool;
        qv_makeSureDirectoryExists(m_document->workFolderPath("/tempMedia"));
    }
}

QVPPTXPDFPageParserOCR::~QVPPTXPDFPageParserOCR()
{
    delete facade;
    qv_release(lastTextBlock);
    qv_release(currentPage);
}

bool QVPPTXPDFPageParserOCR::cancelled() const
{
    return m_cancelFlag && m_cancelFlag->load(std::memory_order_relaxed);
}

float QVPPTXPDFPageParserOCR::recognitionThreshold() const
{
    return options && options->ocrOptions ? options->ocrOptions->confidenceThreshold : 50.0f;
}

void QVPPTXPDFPageParserOCR::updateCurrentPageTransform(::Page* page, int32_t extraRotation)
{
    const QVPPTXPageGeometry g = qv_pptxPageGeometry(page, extraRotation);
    currentPageRotationAngle = g.rotation;
    currentPageMediaBox = g.mediaBox;
    currentPageCropBox = g.cropBox;
    currentPageTransform = g.transform;
    slideSize = g.slideSize;
    slideScale = qv_pptxSlideScale(g.cropBox.size.width, g.cropBox.size.height);
}

void QVPPTXPDFPageParserOCR::beginSlide(int32_t slideNumber, int32_t dpi)
{
    qv_release(currentPage);
    currentPage = new QVPPTXPage(slideNumber, m_document->workFolder);
    scaleX = scaleY = static_cast<float>(dpi) / 72.0f;
    qv_release(lastTextBlock);
    lastTextBlock = nullptr;
    runCounter = 0;
}

bool QVPPTXPDFPageParserOCR::recognizePage(::Page* page, int32_t slideNumber, bool, bool, bool skip)
{
    if (!m_document)
        return false;
    delete facade;
    facade = nullptr;
    engine = nullptr;
    if (!page || !page->isOk())
        return false;
    updateCurrentPageTransform(page, 0);
    skipGraphics = skip;
    const QVPDFOCROptions defaults;
    const QVPDFOCROptions& ocr = options && options->ocrOptions ? *options->ocrOptions : defaults;
    const int32_t dpi = ocr.dpi > 0 ? ocr.dpi : 300;
    beginSlide(slideNumber, dpi);

    QVAutoreleaseScope pool;
    facade = new QVOCRTesseractAPI(this, ocr.language, nullptr, nullptr, qv_tessdataPath()->bytes, kPageSegModeAuto,
                                   ocr.engineMode);
    facade->setDriverCancelFlag(m_cancelFlag);
    engine = facade->engine;
    if (engine) {
        engine->setSourceResolution(static_cast<uint32_t>(dpi));
        engine->wordMergeMode = kPowerPointWordJoin;
    }
    QVOCRImage image = XPDFImageKit_RenderPageToImage(page, dpi, password.empty() ? nullptr : password.c_str());
    facade->recognizeImages(&image, 1, dpi, ocr.isScanPreProcess != 0, false);
    if (cancelled())
        return false;
    qv_pptxFlushCachedTextBoxes(currentPage);
    return true;
}

void QVPPTXPDFPageParserOCR::QVOCRTesseractAPI_DidAnalyzeLayoutPage(QVOCRTesseractAPI* api, size_t)
{
    QVOCRTesseract* e = api ? api->engine : nullptr;
    if (!e || (e->orientation != 1 && e->orientation != 3))
        return;
    std::swap(currentPageMediaBox.size.width, currentPageMediaBox.size.height);
    std::swap(slideSize.width, slideSize.height);
    if (m_document)
        m_document->setPageSize(currentPageMediaBox.size.width, currentPageMediaBox.size.height);
}

void QVPPTXPDFPageParserOCR::QVOCRTesseractAPI_DidRecognizeWordBlocks(QVOCRTesseractAPI*, size_t, QVArray* blocks)
{
    if (!blocks || !currentPage)
        return;
    QVArray* sorted = new QVArray(blocks);
    sorted->sortUsingFunction(QVOCRRecognizedBlock::compareReadingOrderCallback);
    const float threshold = recognitionThreshold();
    for (int32_t i = 0; i < sorted->count(); ++i) {
        auto* block = static_cast<QVOCRRecognizedBlock*>(sorted->objectAtIndex(i));
        if (block->confidence <= threshold)
            continue;
        QVAutoreleaseScope pool;
        switch (block->kind) {
        case kQVOCRBlockKindLine:
            collectRecognizedBlock_Line(block);
            break;
        case kQVOCRBlockKindImage:
            collectRecognizedBlock_Image(block, blocks);
            break;
        case kQVOCRBlockKindText: {
            const QVPPTXRunProperty property = runPropertyForBlock(block);
            if (currentPage->hasPendingTextBox)
                continuePPTXTextBox(block, property);
            else
                newPPTXTextBox(block, property);
            qv_retain(block);
            qv_release(lastTextBlock);
            lastTextBlock = block;
            break;
        }
        default:
            break;
        }
    }
    sorted->release();
}

QVRect QVPPTXPDFPageParserOCR::slideBox(const QVOCRRecognizedBlock* block) const
{
    return QVRectApplyAffineTransform(block->boundingBox(),
                                      QVAffineTransformMakeScale(slideScale / scaleX, slideScale / scaleY));
}

QVPPTXRunProperty QVPPTXPDFPageParserOCR::runPropertyForBlock(QVOCRRecognizedBlock* block) const
{
    QVPPTXRunProperty property = QVPPTXRunPropertyDefault();
    property.sz = static_cast<float>(block->pointSize);
    const char* name = block->fontName();
    for (QVPPTXFontInfo* face : {&property.latin, &property.cs, &property.ea}) {
        qv_pptxCopyText(face->typeface, sizeof face->typeface, name);
        qv_pptxCopyText(face->altTypeface, sizeof face->altTypeface, name);
    }
    property.b = block->isBold;
    property.i = block->isItalic;
    QVColor black;
    qv_pptxCopyText(property.color, sizeof property.color,
                    (block->textColor ? block->textColor : &black)->hexString());
    return property;
}

void QVPPTXPDFPageParserOCR::newPPTXTextBox(QVOCRRecognizedBlock* block, const QVPPTXRunProperty& property)
{
    const QVString* text = block->text;
    if (!text || text->length == 0 || (text->length == 1 && static_cast<unsigned char>(text->bytes[0]) <= 0x20))
        return;
    const QVRect b = slideBox(block);
    QVPPTXTextBoxInfo* info = new QVPPTXTextBoxInfo();
    info->x = b.origin.x;
    info->y = b.origin.y;
    QVColor black;
    info->setFillColor(&black);
    info->setStrokeColor(&black);
    currentPage->clearPendingTextBox();
    currentPage->hasPendingTextBox = true;
    currentPage->pendingTextBoxInfo = info;
    currentPage->pendingParagraphs = new QVArray();
    currentPage->addPendingParagraph();
    QVPPTXParagraphProperty& p = currentPage->lastPendingParagraph()->pProperty;
    p = QVPPTXParagraphPropertyDefault();
    p.lnSpc = block->pointSize;
    collectRecognizedBlock_Text(block, block->text, property, 0.0f);
}

void QVPPTXPDFPageParserOCR::continuePPTXTextBox(QVOCRRecognizedBlock* block, const QVPPTXRunProperty& property)
{
    QVPPTXTextBoxInfo* info = currentPage->pendingTextBoxInfo;
    const QVRect b = slideBox(block);
    const float s = std::max(1.0f, 0.6f * b.size.height);
    float dw = 0.0f, dh = 0.0f, lineHeight = b.size.height, m = 0.67f * b.size.height;
    if (lastTextBlock) {
        const QVRect l = slideBox(lastTextBlock);
        dw = b.origin.x - right(l);
        dh = bottom(b) - bottom(l);
        lineHeight = std::round(std::fabs(l.origin.y - bottom(b)));
        m = 0.67f * std::min(b.size.height, l.size.height);
    }
    bool close = !info;
    if (!close && dh < b.size.height) {
        if (dh <= -m || dw < -0.6f * lineHeight) {
            close = true;
        } else if (dw >= 4.0f * s && right(currentPage->pendingTextFrame()) + s <= right(b)) {
            close = true;
        } else {
            QVString* placed = qv_retain(block->text);
            float inserted = 0.0f;
            const int32_t n = static_cast<int32_t>(std::min(255.0f, std::floor(dw / s)));
            if (n >= 1) {
                qv_release(placed);
                placed = spaces(n, block->text);
                inserted = static_cast<float>(n) * s;
            }
            collectRecognizedBlock_Text(block, placed, property, inserted);
            qv_release(placed);
            return;
        }
    } else if (!close) {
        const float x = info->x;
        const float width = currentPage->pendingTextWidth();
        if (b.origin.x < x - lineHeight || b.origin.x >= width + x + 0.5f * lineHeight) {
            close = true;
        } else {
            const QVPPTXRunText* lastRun = currentPage->lastPendingParagraph()->lastRun();
            const float last = lastRun ? lastRun->rProperty.sz : 0.0f;
            const float f0 = std::max(3.0f, static_cast<float>(block->pointSize));
            const float f = last > 1.0f ? std::min(f0, last) : f0;
            if (last > 1.0f && std::fabs(f0 - last) > 2.0f) {
                close = true;
            } else if (dh < std::max(8.0f, f) * 2.5f) {
                if (b.origin.x < info->x) {
                    info->x = b.origin.x;
                    currentPage->setPendingLeftMargins(info->x);
                }
                QVPPTXParagraph* paragraph = currentPage->addPendingParagraph();
                paragraph->pProperty = QVPPTXParagraphPropertyDefault();
                paragraph->pProperty.marL = b.origin.x - info->x;
                paragraph->pProperty.lnSpc = static_cast<int32_t>(dh);
                collectRecognizedBlock_Text(block, block->text, property, 0.0f);
                return;
            } else {
                close = true;
            }
        }
    }
    if (close) {
        qv_pptxFlushCachedTextBoxes(currentPage);
        newPPTXTextBox(block, property);
    }
}

void QVPPTXPDFPageParserOCR::collectRecognizedBlock_Text(QVOCRRecognizedBlock* block, QVString* text,
                                                         const QVPPTXRunProperty& property, float insertedWidth)
{
    const QVRect b = slideBox(block);
    QVTextBoxGeometry g{};
    g.angle = 0.0f;
    g.frame = b;
    g.baseline[0] = b.origin.x;
    g.baseline[1] = right(b);
    g.baseline[2] = b.origin.y + 0.5f * b.size.height;
    g.baseline[3] = g.baseline[2];
    g.ascentPoint = QVPoint{b.origin.x, b.origin.y};
    g.descentPoint = QVPoint{b.origin.x, bottom(b)};
    g.sideLengths = QVSize{static_cast<float>(block->pointSize), static_cast<float>(block->pointSize)};
    const float ascent = block->ascender * slideScale / scaleY;
    const float descent = block->descender * slideScale / scaleY;
    const float ys[5] = {b.origin.y, b.origin.y, bottom(b) - ascent - descent, bottom(b) - descent, bottom(b)};
    for (int i = 0; i < 5; ++i) {
        g.yValues[i] = ys[i];
        g.xValues[i] = b.origin.x;
    }

    QVPPTXParagraph* paragraph = currentPage->lastPendingParagraph();
    QVPPTXRunText* run = paragraph->lastRun();
    if (run && QVPPTXRunPropertyEqual(run->rProperty, property)) {
        run->appendText(text);
    } else {
        run = new QVPPTXRunText();
        run->geometry = g;
        run->pdfScanIndex = runCounter++;
        run->rProperty = property;
        if (text) {
            QVString* copy = text->copy();
            run->setText(copy);
            copy->release();
        }
        paragraph->runList()->addObject(run);
        run->release();
        paragraph->pProperty.lnSpc = std::max(paragraph->pProperty.lnSpc, block->pointSize);
    }
    if (QVPPTXTextBoxInfo* info = currentPage->pendingTextBoxInfo)
        info->y = std::min(info->y, b.origin.y);
    run->textWidth += b.size.width + insertedWidth;
}

void QVPPTXPDFPageParserOCR::collectRecognizedBlock_Image(QVOCRRecognizedBlock* block, QVArray* blocks)
{
    if (cancelled() || skipGraphics || !m_document)
        return;
    const QVRect b = slideBox(block);
    QVString* path = QVString::stringWithFormat("%s/tempMedia/image-%d-%ld.png", m_document->workFolder->bytes,
                                                static_cast<int>(currentPage->slideNumber),
                                                static_cast<long>(block->wordIndex));
    // A picture whose file could not be written would name a missing part.
    const bool saved = engine && engine->saveBlockImage(block, blocks, path->bytes);
    qv_pptxFlushCachedTextBoxes(currentPage);
    if (!saved) {
        qv_log("QVPPTXPDFPageParserOCR: the picture block %ld could not be saved", static_cast<long>(block->wordIndex));
        return;
    }
    if (!QVRectIntersectsRect(b, QVRect{{0, 0}, slideSize}))
        return;
    QVPPTXImageInfo* info = new QVPPTXImageInfo(QVAffineTransform{0, 0, 0, 0, 0, 0}, 1.0f);
    info->name = new QVString("Image-%ld", static_cast<long>(block->wordIndex));
    info->pixelWidth = static_cast<int32_t>(block->box.size.width);
    info->pixelHeight = static_cast<int32_t>(block->box.size.height);
    info->corners[0] = {b.origin.x, b.origin.y};
    info->corners[1] = {right(b), b.origin.y};
    info->corners[2] = {right(b), bottom(b)};
    info->corners[3] = {b.origin.x, bottom(b)};
    info->setFrame(b.origin.x, b.origin.y, b.size.width, b.size.height);
    info->resolutionX = info->resolutionY = 72.0f;
    QVString* id = m_document->collectImageWithPath(path, currentPage);
    if (id) {
        QVPPTXPicture* picture = new QVPPTXPicture();
        picture->index = currentPage->shapes->count();
        picture->setImageInfo(info);
        picture->setImagePath(path);
        picture->setRelationshipId(id);
        currentPage->shapes->addObject(picture);
        picture->release();
    }
    info->release();
}

void QVPPTXPDFPageParserOCR::collectRecognizedBlock_Line(QVOCRRecognizedBlock* block)
{
    if (cancelled())
        return;
    const QVRect b = slideBox(block);
    const float lineWidth = std::max(0.1f, block->lineThickness * slideScale / scaleX);
    QVPath* path = new QVPath();
    if (block->isHorizontalLine()) {
        path->moveTo(b.origin.x, b.origin.y + b.size.height / 2);
        path->lineTo(right(b), b.origin.y + b.size.height / 2);
    } else {
        path->moveTo(b.origin.x + b.size.width / 2, b.origin.y);
        path->lineTo(b.origin.x + b.size.width / 2, bottom(b));
    }
    QVPPTXFreeformInfo* info = new QVPPTXFreeformInfo();
    info->setFrame(b.origin.x, b.origin.y, b.size.width, b.size.height);
    info->lineWidth = lineWidth;
    info->lineCap = 0;
    info->opacity = 1.0f;
    info->hasStroke = true;
    info->hasFill = false;
    info->setStrokeColor(block->textColor);
    info->setFillAlpha(1.0f);
    info->setStrokeAlpha(1.0f);
    qv_pptxFlushCachedTextBoxes(currentPage);
    QVPPTXFreeform* freeform = new QVPPTXFreeform();
    freeform->index = currentPage->shapes->count();
    freeform->setPath(path);
    freeform->setInfo(info);
    QVPPTXParagraph* paragraph = new QVPPTXParagraph();
    freeform->paragraphs->addObject(paragraph);
    paragraph->release();
    currentPage->shapes->addObject(freeform);
    freeform->release();
    info->release();
    path->release();
}

} // namespace qv
