// The exporter of the Word ("docx"), plain-text ("txt") and HTML ("html")
// outputs.
//
// For each page it runs a page parser (the OCR parser when the options ask
// for OCR, else the content parser), hands the analysed page to its
// QVDocxDocument, which writes it into a page file of the hidden work folder,
// and the merge appends the page files to the output strictly in page order.
//
// A page that fails (no page built, or the parser raised) is replaced by an
// empty page at its position, so the pages after it still reach the output;
// convertPDFPage still returns false, so the driver reports it. Positions
// that never reached the exporter are filled the same way at the end.
// A cancelled conversion, or one in which no page converted, leaves neither
// the work folder nor an output file behind. When the output cannot be
// written whole, convertPDFEnd removes what it made and throws
// std::runtime_error, which the driver reports as a failed conversion.
//
// Threads: as QVPDFExporter. Workers share only the document.
#pragma once

#include "convert/QVPDFExporter.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace qv {

class QVDocxDocument;
class QVDocxPageParsing;
class QVPDFOptions;

class QVDocxPDFExporter : public QVPDFExporter {
public:
    QVDocxPDFExporter();
    // A new exporter (owned by the caller) for one converted file, with its
    // options pointer set to options. The shared context is made anew and
    // points at the same options, so the layout reads them: the caller keeps
    // them alive and unchanged until convertPDFEnd has returned. Every
    // program that converts to Word, text or HTML makes its exporter here.
    static QVDocxPDFExporter* newForConversion(QVPDFOptions* options);
    // Discards a document still held (after a cancel, or when the
    // conversion never ended).
    ~QVDocxPDFExporter() override;

    int32_t numberOfPagesWritten() override;
    int32_t numberOfPagesCompleted() override;
    bool mergeDocumentPageTempFileInOrderIfReady() override;
    void convertPDFBegin(QVString* format, QVString* outputPath, int32_t pageCount) override;
    bool convertPDFPage(::Page* page, int32_t pageNumber, int32_t order, int32_t total,
                        const std::atomic<bool>* cancelFlag, int32_t reserved) override;
    void convertPDFEnd(int32_t reserved) override;
    bool convertPDFAllPages() override;
    void convertPDFCancel() override;

    // Saves a small JPEG of the page as the HTML site's thumbnail
    // "/tempMedia/thumbnails/IMG_P%05d.JPEG" (by position), when the
    // navigation bar is on.
    void writePageThumbnail(::Page* page, int32_t pageNumber, int32_t order);

    // The password the source document was opened with (empty: none); the
    // thumbnail renderer opens the file itself.
    void setDocumentPassword(const char* password);

    // The options of the running conversion: the shared context's, else
    // this exporter's (may be null).
    const QVPDFOptions* conversionOptions() const;

    QVDocxDocument* document = nullptr;

protected:
    // A new parser for one page: the OCR parser when useOCR, else the
    // content parser. Owned by the caller.
    virtual std::unique_ptr<QVDocxPageParsing> newPageParser(bool useOCR);

private:
    bool isCancelled() const;
    // Writes an empty page at position order (of the page's size when page
    // is usable) and merges what is ready.
    void fillFailedPage(::Page* page, int32_t pageNumber, int32_t order);
    void discardDocument();

    std::string m_password;
    // Pages converted by a parser (not filled) in this conversion.
    std::atomic<int32_t> m_pagesConverted{0};
    // A parser's reason for a page it could not build has been shown.
    std::atomic<bool> m_failureShown{false};
};

} // namespace qv
