// The OCR page parser of the Word, text and HTML outputs: it renders one
// PDF page at the OCR resolution, has the OCR engine recognise it and turns
// the recognised blocks into the page model the content parser builds: text
// runs for words, path runs for ruling lines, image runs for picture
// regions (cut from the rendered page into the work folder's tempMedia).
// The page is then analysed like any other.
//
// Block boxes are pixels of the rendered page; dividing by ocrScale gives
// page points (the rendering covers the crop box, so no offset remains).
//
// One parser per page, on the page's worker; the engine lives with it and
// its callbacks arrive on that worker, inside convertPage.
#pragma once

#include "foundation/QVGeometry.h"
#include "layout/parse/QVDocxOCRTextLinesDelegate.h"
#include "layout/parse/QVDocxPageParsing.h"
#include "word/QVDocxRunProperties.h"

#include <atomic>
#include <cstdint>
#include <string>

class Page;

namespace qv {

class QVArray;
class QVDocxDocument;
class QVDocxPage;
class QVOCRRecognizedBlock;
class QVOCRTesseractAPI;
class QVPDFOptions;

class QVDocxPDFPageParserOCR : public QVDocxOCRTextLinesDelegate, public QVDocxPageParsing {
public:
    // None of the three is owned; options may be null (the OCR defaults).
    QVDocxPDFPageParserOCR(QVDocxDocument* document, const QVPDFOptions* options,
                           const std::atomic<bool>* cancelFlag);
    ~QVDocxPDFPageParserOCR() override;
    QVDocxPDFPageParserOCR(const QVDocxPDFPageParserOCR&) = delete;
    QVDocxPDFPageParserOCR& operator=(const QVDocxPDFPageParserOCR&) = delete;

    // Renders, recognises and analyses the page. False without a document
    // or a usable page, when the engine cannot be set up for the language
    // (no page is built and failureMessage says why), or when cancelled.
    bool convertPage(::Page* pdfPage, int32_t order, bool isFirstPage, bool isLastPage, bool skipGraphics);

    // QVDocxPageParsing
    bool parseDocxPage(::Page* pdfPage, int32_t pageNumber, int32_t order, bool isFirstPage, bool isLastPage,
                       bool skipGraphics) override;
    QVDocxPageOutput* outputPage() override;
    float outputPageWidth() const override { return cropBox.size.width; }
    float outputPageHeight() const override { return cropBox.size.height; }
    const char* failureMessage() const override { return m_failure.empty() ? nullptr : m_failure.c_str(); }

    // The page boxes and transform, as the content parser has them.
    void preparePageTransform(::Page* pdfPage);
    // A new empty page of the prepared size, read at dpi (clamped to the
    // engine's 70..2400); convertPage calls it, tests hand blocks in after.
    void beginPage(int32_t pdfPageNumber, int32_t order, bool isFirstPage, bool isLastPage, int32_t dpi);

    QVDocxRunProperties runPropertiesFromBlock(QVOCRRecognizedBlock* block) const;
    void collectRecognizedBlock_Text(QVOCRRecognizedBlock* block);
    void collectRecognizedBlock_Line(QVOCRRecognizedBlock* block);
    void collectRecognizedBlock_Image(QVOCRRecognizedBlock* block, QVArray* blocks);
    // The block's box in page points.
    QVRect pageRect(const QVOCRRecognizedBlock* block) const;

    void QVOCRTesseractAPI_DidAnalyzeLayoutPage(QVOCRTesseractAPI* api, size_t pageIndex) override;
    void QVOCRTesseractAPI_DidRecognizeWordBlocks(QVOCRTesseractAPI* api, size_t pageIndex,
                                                  QVArray* blocks) override;

    // The resolution a requested dpi is rendered and read at: the engine's
    // range 70..2400 (0 and negative values give 70).
    static int32_t clampedResolution(int32_t dpi);

    QVDocxPage* page = nullptr; // owned
    int32_t rotation = 0;
    QVAffineTransform pageTransform = QVAffineTransformIdentity;
    QVRect mediaBox{{0, 0}, {0, 0}};
    QVRect cropBox{{0, 0}, {0, 0}};
    // The scale the page's size limit applied to the crop box (1 for most).
    float sizeLimitScale = 1.0f;
    bool skipGraphics = false;
    // Rendered pixels per page point.
    QVSize ocrScale{1.0f, 1.0f};
    QVOCRTesseractAPI* ocrAPI = nullptr; // owned
    // The password the document was opened with, for rendering.
    std::string password;
    // Tests that hand blocks in without an engine write picture files
    // through this (null: the engine's saveBlockImage).
    bool (*saveBlockImage)(const QVOCRRecognizedBlock* block, const QVArray* blocks, const char* path) = nullptr;

private:
    bool cancelled() const;
    float confidenceThreshold() const;

    QVDocxDocument* m_document = nullptr;
    const QVPDFOptions* m_options = nullptr;
    const std::atomic<bool>* m_cancelFlag = nullptr;
    std::string m_failure;
};

} // namespace qv
