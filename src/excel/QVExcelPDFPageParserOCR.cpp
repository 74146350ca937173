#include "excel/QVExcelPDFPageParserOCR.h"

#include "convert/QVPDFOptions.h"
#include "excel/QVExcelDocument.h"
#include "excel/QVExcelPage.h"
#include "excel/QVExcelRun.h"
#include "excel/QVExcelStyle.h"
#include "foundation/QVArray.h"
#include "foundation/QVColor.h"
#include "foundation/QVString.h"
#include "image/QVOCRPageImage.h"
#include "image/QVOCRRecognizedBlock.h"
#include "image/QVOCRTesseract.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace qv {

namespace {

// Recognised words whose baselines lie closer than this (points) stand on
// one line.
constexpr float kSameLine = 2.0f;
// Words closer than this (points) along the line touch.
constexpr float kTouchingGap = 2.0f;

bool isFigureCharacter(char c)
{
    return (c >= '0' && c <= '9') || c == ',' || c == '.';
}

// Whether two touching words are pieces of one figure the recognition cut at
// a separator ("27," and "569"): digits and separators meet, one side a digit.
bool arePiecesOfAFigure(const QVString* before, const QVString* after)
{
    if (!before || !after || before->length == 0 || after->length == 0)
        return false;
    const char last = before->bytes[before->length - 1];
    const char first = after->bytes[0];
    return isFigureCharacter(last) && isFigureCharacter(first) &&
           ((last >= '0' && last <= '9') || (first >= '0' && first <= '9'));
}

} // namespace

QVExcelPDFPageParserOCR::QVExcelPDFPageParserOCR(QVExcelDocument* document, const QVPDFOptions* options,
                                                 const std::atomic<bool>* cancelFlag, QVExcelPage* excelPage)
    : page(qv_retain(excelPage)), m_document(document), m_options(options), m_cancelFlag(cancelFlag)
{
    const int32_t dpi = options && options->ocrOptions ? options->ocrOptions->dpi : 300;
    scaleX = scaleY = static_cast<float>(std::clamp(dpi, 70, 2400)) / 72.0f;
}

QVExcelPDFPageParserOCR::~QVExcelPDFPageParserOCR()
{
    qv_release(m_lastBlock);
    qv_release(page);
}

void QVExcelPDFPageParserOCR::recognizePage(::Page* pdfPage, const char* password)
{
    const QVPDFOCROptions defaults;
    const QVPDFOCROptions& ocr = m_options && m_options->ocrOptions ? *m_options->ocrOptions : defaults;
    const int32_t dpi = std::clamp(ocr.dpi, 70, 2400);
    QVAutoreleaseScope pool;
    QVString* tessdata = qv_tessdataPath();
    QVOCRTesseractAPI api(this, ocr.language, nullptr, nullptr, tessdata ? tessdata->bytes : nullptr, 11,
                          ocr.engineMode);
    api.setDriverCancelFlag(m_cancelFlag);
    if (api.engine)
        api.engine->setSourceResolution(static_cast<uint32_t>(dpi));
    QVOCRImage image = XPDFImageKit_RenderPageToImage(pdfPage, dpi, password);
    if (!image.data)
        return;
    api.recognizeImages(&image, 1, dpi, ocr.isScanPreProcess != 0, true);
}

void QVExcelPDFPageParserOCR::QVOCRTesseractAPI_DidAnalyzeLayoutPage(QVOCRTesseractAPI*, size_t) {}

QVRect* QVExcelPDFPageParserOCR::QVOCRTesseractAPI_GetRectangles(QVOCRTesseractAPI*, size_t, int32_t, int32_t,
                                                                 int32_t, int32_t, int32_t, int32_t, int32_t,
                                                                 int32_t, int* outCount)
{
    if (outCount)
        *outCount = 0;
    return nullptr;
}

void QVExcelPDFPageParserOCR::QVOCRTesseractAPI_DidRecognizeWordBlocks(QVOCRTesseractAPI*, size_t, QVArray* blocks)
{
    if (!blocks || !page)
        return;
    std::vector<QVOCRRecognizedBlock*> ordered;
    for (int32_t i = 0; i < blocks->count(); ++i)
        ordered.push_back(static_cast<QVOCRRecognizedBlock*>(blocks->objectAtIndex(i)));
    std::stable_sort(ordered.begin(), ordered.end(), [](QVOCRRecognizedBlock* a, QVOCRRecognizedBlock* b) {
        return QVOCRRecognizedBlock::compareReadingOrder(&a, &b) < 0;
    });
    const float threshold = m_options && m_options->ocrOptions ? m_options->ocrOptions->confidenceThreshold : 50.0f;
    for (QVOCRRecognizedBlock* block : ordered) {
        if (block->kind == kQVOCRBlockKindText && block->isConfident(threshold))
            collectRecognizedBlock_Text(block);
    }
}

void QVExcelPDFPageParserOCR::collectRecognizedBlock_Text(QVOCRRecognizedBlock* block)
{
    const QVRect pixels = block->boundingBox();
    const QVRect b{{pixels.origin.x / scaleX, pixels.origin.y / scaleY},
                   {pixels.size.width / scaleX, pixels.size.height / scaleY}};
    const float ascender = block->ascender / scaleY;
    const float descender = block->descender / scaleY;

    auto* run = new QVExcelRunText();
    QVTextBoxGeometry& g = run->textBox;
    g.frame = b;
    g.baseline[0] = b.origin.x;
    g.baseline[1] = b.origin.x + b.size.width;
    g.yValues[0] = b.origin.y;
    g.yValues[1] = b.origin.y + b.size.height - descender - ascender;
    g.yValues[2] = b.origin.y + 0.5f * b.size.height;
    g.yValues[3] = b.origin.y + b.size.height - descender;
    g.yValues[4] = b.origin.y + b.size.height;
    g.ascentPoint = QVPoint{b.origin.x, b.origin.y};
    g.descentPoint = QVPoint{b.origin.x, b.origin.y + b.size.height};
    g.sideLengths = QVSize{static_cast<float>(block->pointSize), static_cast<float>(block->pointSize)};
    run->runOrder = nextRunIndex++;
    run->isRecognisedText = true;

    QVExcelRunTextProperty* property = run->property;
    property->fontSize = block->pointSize;
    QVString* name = QVString::stringWithCString(block->fontName());
    QVExcelRunTextProperty::setName(&property->fontName, name);
    QVExcelRunTextProperty::setName(&property->familyName, name);
    QVExcelRunTextProperty::setName(&property->comparisonFontName, name);
    property->isBold = block->isBold;
    property->isItalic = block->isItalic;
    property->color = block->textColor ? new QVColor(*block->textColor) : new QVColor();
    if (block->text) {
        QVString* own = block->text->copy();
        run->setText(own);
        own->release();
    }
    run->width = b.size.width;
    addToAllRunTextArray(static_cast<float>(block->pointSize), run, block);

    if (m_document)
        m_document->style->registerRunFont(property);
    run->release();
}

void QVExcelPDFPageParserOCR::addToAllRunTextArray(float wordSpace, QVExcelRunText* run,
                                                   const QVOCRRecognizedBlock* block)
{
    QVArray* runs = page->allRunTextArray;
    auto* previous = static_cast<QVExcelRunText*>(runs->lastObject());
    // Words of two cells of a ruled table never join, however close.
    const bool sameCell = !block || !m_lastBlock || block->sharesCellWith(m_lastBlock);
    const bool sameRuledCell = block && m_lastBlock && block->cellGrid >= 0 && block->sharesCellWith(m_lastBlock);
    // Two words the recognition read apart keep a blank between them however
    // close their ink stands (the boxes hold only the ink), but for pieces
    // of one figure.
    const bool parted = block && m_lastBlock && m_lastBlock->isPartedFrom(block) &&
                        !(previous && arePiecesOfAFigure(previous->text, run->text));
    if (block) {
        qv_release(m_lastBlock);
        m_lastBlock = static_cast<QVOCRRecognizedBlock*>(qv_retain(const_cast<QVOCRRecognizedBlock*>(block)));
    }
    if (previous && sameCell) {
        const float dy = run->baseline() - previous->baseline();
        const float gap = run->left() - previous->right();
        const bool equal = QVExcelRunTextProperty::isEqualToProperty(previous->property, run->property);
        // A word joins the one before it when they touch (with a blank but
        // for pieces of a figure), or when it stands to its right within a
        // word space (with a blank); a word standing to its left
        // (the reading order puts a line's words in any order where lines
        // overlap) is a cell of its own.
        const bool touching = std::fabs(gap) < kTouchingGap;
        const bool nextWord = gap >= kTouchingGap && gap - wordSpace < kTouchingGap;
        // Words of one line inside one ruled cell are that cell's text,
        // whatever size and colour the recognition guessed for each ("15"
        // read a point smaller than "March 2024", a digit greyer).
        const bool inOneRuledCell = sameRuledCell && gap >= -kTouchingGap;
        if (std::fabs(dy) < kSameLine && (inOneRuledCell || (equal && (touching || nextWord)))) {
            if (!touching || parted) {
                QVExcelRunText::WordBreak b;
                b.offset = previous->text->length;
                b.resume = b.offset + 1;
                b.leftX = previous->right();
                b.rightX = std::max(b.leftX, run->left());
                b.wordSpace = wordSpace;
                previous->wordBreaks.push_back(b);
                previous->text->appendCString(" ");
                previous->width += wordSpace;
            }
            previous->text->appendString(run->text);
            previous->width += run->width;
            previous->setRight(run->right());
            return;
        }
    }
    runs->addObject(run);
}

} // namespace qv
