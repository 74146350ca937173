// The PowerPoint page parser of the OCR road: the page is rendered at the
// OCR resolution and recognised; text blocks gather into text boxes by the
// same rules as scanned text, picture blocks become pictures cut from the
// rendered page, line blocks straight freeform lines. It makes the same
// slide and slide size as the content parser.
//
// Blocks are placed by their pixel box divided by the OCR scale, times the
// scale the slide's size limit applies (the rendering covers the crop box,
// so no offset remains).
//
// One parser per page, on the page's worker; the facade lives with it.
#pragma once

#include "foundation/QVGeometry.h"
#include "layout/parse/QVDocxOCRTextLinesDelegate.h"
#include "pptx/QVPPTXPDFPageParser.h"

#include <atomic>
#include <cstdint>
#include <string>

class Page;

namespace qv {

class QVOCRRecognizedBlock;
class QVOCRTesseractAPI;
class QVPDFOptions;
class QVPPTXDocument;

class QVPPTXPDFPageParserOCR : public QVDocxOCRTextLinesDelegate, public QVPPTXPageGeometryHolder {
public:
    QVPPTXPDFPageParserOCR(QVPPTXDocument* document, const std::atomic<bool>* cancelFlag);
    ~QVPPTXPDFPageParserOCR();
    QVPPTXPDFPageParserOCR(const QVPPTXPDFPageParserOCR&) = delete;
    QVPPTXPDFPageParserOCR& operator=(const QVPPTXPDFPageParserOCR&) = delete;

    // False without a document or page, or when cancelled.
    bool recognizePage(::Page* page, int32_t slideNumber, bool isFirst, bool isLast, bool skipGraphics);
    // The page geometry and the slide's size-limit scale.
    void updatePageGeometry(::Page* page, int32_t extraRotation);
    // A new empty slide at the OCR resolution dpi (tests hand blocks in).
    void beginSlide(int32_t slideNumber, int32_t dpi);

    void QVOCRTesseractAPI_DidAnalyzeLayoutPage(QVOCRTesseractAPI* api, size_t page) override;
    void QVOCRTesseractAPI_DidRecognizeWordBlocks(QVOCRTesseractAPI* api, size_t page, QVArray* blocks) override;

    // The block's box in slide space.
    QVRect slideBox(const QVOCRRecognizedBlock* block) const;
    QVPPTXRunProperty runPropertyForBlock(QVOCRRecognizedBlock* block) const;
    void newPPTXTextBox(QVOCRRecognizedBlock* block, const QVPPTXRunProperty& property);
    void continuePPTXTextBox(QVOCRRecognizedBlock* block, const QVPPTXRunProperty& property);
    void collectRecognizedBlock_Text(QVOCRRecognizedBlock* block, QVString* text, const QVPPTXRunProperty& property,
                                     float insertedWidth);
    void collectRecognizedBlock_Image(QVOCRRecognizedBlock* block, QVArray* blocks);
    void collectRecognizedBlock_Line(QVOCRRecognizedBlock* block);

    const QVPDFOptions* options = nullptr; // not owned
    std::string password;                  // of the source, for rendering
    QVPPTXPage* currentPage = nullptr;     // owned
    bool skipGraphics = false;
    // Rendered pixels per point, and the slide's size-limit scale.
    float scaleX = 1.0f;
    float scaleY = 1.0f;
    float slideScale = 1.0f;
    QVOCRRecognizedBlock* lastTextBlock = nullptr; // retained
    int32_t runCounter = 0;
    QVOCRTesseractAPI* facade = nullptr; // owned
    // The engine that recognised the page (tests may leave it null).
    QVOCRTesseract* engine = nullptr;

private:
    bool cancelled() const;
    float recognitionThreshold() const;

    QVPPTXDocument* m_document = nullptr;
    const std::atomic<bool>* m_cancelFlag = nullptr;
};

} // namespace qv
