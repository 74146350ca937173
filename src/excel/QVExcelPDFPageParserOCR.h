// The OCR parser of the Excel export: renders the page, lets the OCR facade
// recognise it and turns the recognised text blocks (above the confidence
// threshold) into runs of the page, joining neighbours of one line.
#pragma once

#include "image/QVOCRSharedDelegate.h"

#include <atomic>
#include <cstdint>

class Page;

namespace qv {

class QVExcelDocument;
class QVExcelPage;
class QVExcelRunText;
class QVOCRRecognizedBlock;
class QVPDFOptions;

class QVExcelPDFPageParserOCR : public QVOCRSharedDelegate {
public:
    QVExcelPDFPageParserOCR(QVExcelDocument* document, const QVPDFOptions* options,
                            const std::atomic<bool>* cancelFlag, QVExcelPage* page);
    virtual ~QVExcelPDFPageParserOCR();

    // Renders the page at the OCR resolution and recognises it.
    void recognizePage(::Page* pdfPage, const char* password = nullptr);

    void QVOCRTesseractAPI_DidAnalyzeLayoutPage(QVOCRTesseractAPI* api, size_t page) override;
    QVRect* QVOCRTesseractAPI_GetRectangles(QVOCRTesseractAPI* api, size_t page, int32_t v1, int32_t v2,
                                            int32_t v3, int32_t v4, int32_t v5, int32_t v6, int32_t v7,
                                            int32_t v8, int* outCount) override;
    void QVOCRTesseractAPI_DidRecognizeWordBlocks(QVOCRTesseractAPI* api, size_t page, QVArray* blocks) override;

    void collectRecognizedBlock_Text(QVOCRRecognizedBlock* block);
    // Joins the run to the last one when it continues it within a word space
    // (and, with block, when both lie in one cell of a ruled table);
    // otherwise adds it.
    void addToAllRunTextArray(float wordSpace, QVExcelRunText* run, const QVOCRRecognizedBlock* block = nullptr);

    QVExcelPage* page = nullptr;
    float scaleX = 300.0f / 72.0f;
    float scaleY = 300.0f / 72.0f;
    int32_t nextRunIndex = 0;

private:
    // The block of the last run added or joined (retained), for the cells of
    // ruled tables.
    QVOCRRecognizedBlock* m_lastBlock = nullptr;
    QVExcelDocument* m_document = nullptr;
    const QVPDFOptions* m_options = nullptr;
    const std::atomic<bool>* m_cancelFlag = nullptr;
};

} // namespace qv
