/*
 * Builds a slide from a page by rendering it, running recognition on the picture and placing the
 * blocks that come back. recognizePage sets the geometry and an empty slide first, because the
 * recognition callbacks use both while recognizeImages runs. Blocks then go in reading order: text
 * joins or opens the page's pending text box, while pictures and ruled lines close that box before
 * they are added, which keeps the shapes in order. The last text block is kept as the point from
 * which the next one is measured. A final flush closes the box still open at the end.
 */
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

// The largest y of the box, since slide space runs downwards.
float bottom(QVRect r)
{
    return r.origin.y + r.size.height;
}

} // namespace

QVPPTXPDFPageParserOCR::QVPPTXPDFPageParserOCR(QVPPTXDocument* document, const std::atomic<bool>* cancelFlag)
    : m_document(document), m_cancelFlag(cancelFlag)
{
    // Picture blocks are saved under tempMedia during recognition, so the folder is made before a
    // page is parsed.
    if (m_document) {
        QVAutoreleaseScope pool;
        qv_makeSureDirectoryExists(m_document->workFolderPath("/tempMedia"));
    }
}

QVPPTXPDFPageParserOCR::~QVPPTXPDFPageParserOCR()
{
    // The engine is borrowed from the facade, so it is not deleted on its own.
    delete facade;
    qv_release(lastTextBlock);
    qv_release(currentPage);
}

bool QVPPTXPDFPageParserOCR::cancelled() const
{
    // Without a flag the page cannot be cancelled. Relaxed order is enough because only the flag's
    // own value is read.
    return m_cancelFlag && m_cancelFlag->load(std::memory_order_relaxed);
}

float QVPPTXPDFPageParserOCR::recognitionThreshold() const
{
    return options && options->ocrOptions ? options->ocrOptions->confidenceThreshold : 50.0f;
}

void QVPPTXPDFPageParserOCR::updatePageGeometry(::Page* page, int32_t extraRotation)
{
    updateCurrentPageTransform(page, extraRotation);
    // Needs the crop box that the line above has just set.
    slideScale = qv_pptxSlideScale(currentPageCropBox.size.width, currentPageCropBox.size.height);
}

// Drops the slide and the last text block of an earlier page, so that the first block of the new
// one is not measured from old text. slideScale is left alone: it comes from updatePageGeometry.
void QVPPTXPDFPageParserOCR::beginSlide(int32_t slideNumber, int32_t dpi)
{
    qv_release(currentPage);
    currentPage = new QVPPTXPage(slideNumber, m_document->workFolder);
    // Pixels per point: 300 dpi gives 300 / 72, about 4.17.
    scaleX = scaleY = static_cast<float>(dpi) / 72.0f;
    qv_release(lastTextBlock);
    lastTextBlock = nullptr;
    runCounter = 0;
}

// Runs the whole page and leaves the result in currentPage. A cancel is noticed here only after
// recognition has returned; the slide then stays as far as it was filled, with its last text box
// still pending.
bool QVPPTXPDFPageParserOCR::recognizePage(::Page* page, int32_t slideNumber, bool, bool, bool skip)
{
    if (!m_document)
        return false;
    delete facade;
    facade = nullptr;
    // The engine belonged to the facade just deleted, so the pointer must not outlive it.
    engine = nullptr;
    if (!page || !page->isOk())
        return false;
    updatePageGeometry(page, 0);
    skipGraphics = skip;
    const QVPDFOCROptions defaults;
    const QVPDFOCROptions& ocr = options && options->ocrOptions ? *options->ocrOptions : defaults;
    // A resolution of zero or less falls back to 300, which also keeps scaleX and scaleY from
    // becoming zero divisors in slideBox.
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
    // The callbacks below fill currentPage from this call, so geometry, slide and engine settings
    // have to be in place by now.
    facade->recognizeImages(&image, 1, dpi, ocr.isScanPreProcess != 0, false);
    if (cancelled())
        return false;
    // No further block comes to close the last text box.
    qv_pptxFlushCachedTextBoxes(currentPage);
    return true;
}

// For a page recognised as lying on its side (orientation 1 or 3) width and height change places,
// so a 612 by 792 media box becomes 792 by 612 and the document is told the new page size. The
// swapped slideSize is also what picture blocks are tested against.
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
    // Sorts a copy, so the caller's array keeps its order; that array is also what the picture
    // blocks get.
    QVArray* sorted = new QVArray(blocks);
    sorted->sortUsingFunction(QVOCRRecognizedBlock::compareReadingOrderCallback);
    const float threshold = recognitionThreshold();
    for (int32_t i = 0; i < sorted->count(); ++i) {
        auto* block = static_cast<QVOCRRecognizedBlock*>(sorted->objectAtIndex(i));
        // The threshold holds for lines and pictures as well as text.
        if (!block->isConfident(threshold))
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
            // A cell of a ruled table is a text box of its own.
            if (currentPage->hasPendingTextBox && lastTextBlock && !block->sharesCellWith(lastTextBlock))
                qv_pptxFlushCachedTextBoxes(currentPage);
            // Asked anew, because the cell check above may just have closed the box.
            if (currentPage->hasPendingTextBox)
                continuePPTXTextBox(block, property);
            else
                newPPTXTextBox(block, property);
            // Retained before the old one is released, so the order holds even if both are the
            // same block.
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

// Takes pixels to slide points in one factor. At 300 dpi with slideScale 1 it is 0.24, so a block
// 1250 pixels from the left lands at 300 points; with slideScale 0.5 it lands at 150.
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
    // The same face goes into the Latin, complex script and East Asian slots, so the run keeps one
    // font whatever script its characters belong to.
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

// Opens a box at the block's top left corner and puts the text in. Null or empty text and a lone
// blank or control character open none. The unsigned cast keeps bytes from 0x80 up from comparing
// as negative and passing for blanks.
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
    currentPage->openPendingTextBox(info, block->pointSize);
    collectRecognizedBlock_Text(block, block->text, property, 0.0f);
}

// Measures the way from the last text block to this one and lets qv_pptxJoinText choose between
// the same line, a new paragraph and a new box.
void QVPPTXPDFPageParserOCR::continuePPTXTextBox(QVOCRRecognizedBlock* block, const QVPPTXRunProperty& property)
{
    QVPPTXTextBoxInfo* info = currentPage->pendingTextBoxInfo;
    const QVRect b = slideBox(block);
    // The width of a blank is taken as 0.6 of the block's height, at least one point: a block 12
    // points high gives 7.2.
    const float s = std::max(1.0f, 0.6f * b.size.height);
    float dw = 0.0f, dh = 0.0f, lineHeight = b.size.height, m = 0.67f * b.size.height;
    if (lastTextBlock) {
        const QVRect l = slideBox(lastTextBlock);
        // Negative when the block starts left of where the last one ended, as on a new line. With
        // a last block from y 100 to 112 and a new bottom at 126, dh is 14 and lineHeight 26.
        dw = b.origin.x - right(l);
        dh = bottom(b) - bottom(l);
        lineHeight = std::round(std::fabs(l.origin.y - bottom(b)));
        m = 0.67f * std::min(b.size.height, l.size.height);
    }
    if (!info) {
        newPPTXTextBox(block, property);
        return;
    }
    QVPPTXTextStep step;
    step.dw = dw;
    step.dh = dh;
    step.height = b.size.height;
    step.m = m;
    step.lineHeight = lineHeight;
    step.spaceWidth = s;
    step.left = b.origin.x;
    step.right = right(b);
    step.fontSize = std::max(3.0f, static_cast<float>(block->pointSize));
    const QVPPTXTextJoin join = qv_pptxJoinText(currentPage, step);
    if (join.kind == QVPPTXTextJoin::FillGap) {
        // Both branches yield a reference to give up, so the single release below serves either.
        QVString* placed = join.spaces >= 1 ? qv_pptxStringWithLeadingSpaces(join.spaces, block->text)
                                            : qv_retain(block->text);
        collectRecognizedBlock_Text(block, placed, property, static_cast<float>(join.spaces) * s);
        qv_release(placed);
    } else if (join.kind == QVPPTXTextJoin::NewParagraph) {
        // The join has already added the paragraph, so only the text is missing.
        collectRecognizedBlock_Text(block, block->text, property, 0.0f);
    } else {
        qv_pptxFlushCachedTextBoxes(currentPage);
        newPPTXTextBox(block, property);
    }
}

void QVPPTXPDFPageParserOCR::collectRecognizedBlock_Text(QVOCRRecognizedBlock* block, QVString* text,
                                                         const QVPPTXRunProperty& property, float insertedWidth)
{
    // Makes up, from the upright box, the geometry that a text item needs: angle 0 and a level
    // baseline running the box's width at half its height.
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
    // The box's top twice, then the ascent line, the baseline and the bottom. For a box from 100
    // to 112 with ascent 8 and descent 3 these are 100, 100, 101, 109 and 112.
    const float ys[5] = {b.origin.y, b.origin.y, bottom(b) - ascent - descent, bottom(b) - descent, bottom(b)};
    for (int i = 0; i < 5; ++i) {
        g.yValues[i] = ys[i];
        g.xValues[i] = b.origin.x;
    }

    QVPPTXRunText* run = currentPage->addPendingText(text, property, g, &runCounter,
                                                     static_cast<float>(block->pointSize));
    // A taller block later on the line lifts the top of the box; a lower one leaves it.
    if (QVPPTXTextBoxInfo* info = currentPage->pendingTextBoxInfo)
        info->y = std::min(info->y, b.origin.y);
    run->textWidth += b.size.width + insertedWidth;
}

void QVPPTXPDFPageParserOCR::collectRecognizedBlock_Image(QVOCRRecognizedBlock* block, QVArray* blocks)
{
    if (cancelled() || skipGraphics || !m_document)
        return;
    const QVRect b = slideBox(block);
    // The slide number keeps the pictures of pages sharing the work folder apart.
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
    // A picture wholly off the slide is left out; its file stays in tempMedia.
    if (!QVRectIntersectsRect(b, QVRect{{0, 0}, slideSize}))
        return;
    QVPPTXImageInfo* info = new QVPPTXImageInfo(QVAffineTransform{0, 0, 0, 0, 0, 0}, 1.0f);
    info->name = new QVString("Image-%ld", static_cast<long>(block->wordIndex));
    info->pixelWidth = static_cast<int32_t>(block->box.size.width);
    info->pixelHeight = static_cast<int32_t>(block->box.size.height);
    // Clockwise from the top left. The corners and the frame carry the placement, as the transform
    // passed above is all zeros.
    info->corners[0] = {b.origin.x, b.origin.y};
    info->corners[1] = {right(b), b.origin.y};
    info->corners[2] = {right(b), bottom(b)};
    info->corners[3] = {b.origin.x, bottom(b)};
    info->setFrame(b.origin.x, b.origin.y, b.size.width, b.size.height);
    info->resolutionX = info->resolutionY = 72.0f;
    // Without a relationship id there is nothing for a picture to refer to, so none is placed.
    QVString* id = m_document->collectImageWithPath(path, currentPage);
    if (id) {
        QVPPTXPicture* picture = new QVPPTXPicture();
        // Read before the picture is added, so the first shape gets index 0.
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
    // Thickness goes from pixels to points, at least 0.1 so that hairlines still show: 4 pixels at
    // 300 dpi make 0.96.
    const float lineWidth = std::max(0.1f, block->lineThickness * slideScale / scaleX);
    QVPath* path = new QVPath();
    // The stroke runs along the middle of the box's long side: a rule 2 points high with its top
    // at 100 is drawn at y 101.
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
    // Text before the rule must become a shape first, or it would land above it in the shape
    // order.
    qv_pptxFlushCachedTextBoxes(currentPage);
    currentPage->appendFreeform(path, info);
    info->release();
    path->release();
}

} // namespace qv
