// The exporter of the PowerPoint output ("pptx"): every page becomes one
// slide, parsed by the content page parser (or the OCR page parser when the
// options ask for OCR) and written into the hidden work folder at once; the
// end of the conversion writes the rest of the package and zips it into the
// output file.
//
// A cancelled conversion leaves the work folder with the slides written so
// far and no output. When the package cannot be made, convertPDFEnd throws
// std::runtime_error with the reason (the driver reports the conversion as
// failed); the work folder then stays and an earlier output is not touched.
//
// Threads: as QVPDFExporter. Workers share only the document.
#pragma once

#include "convert/QVPDFExporter.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace qv {

class QVPPTXDocument;

class QVPPTXPDFExporter : public QVPDFExporter {
public:
    QVPPTXPDFExporter();
    ~QVPPTXPDFExporter() override;

    int32_t numberOfPagesWritten() override;
    int32_t numberOfPagesCompleted() override;
    bool mergeDocumentPageTempFileInOrderIfReady() override;
    void convertPDFBegin(QVString* format, QVString* outputPath, int32_t pageCount) override;
    bool convertPDFPage(::Page* page, int32_t pageNumber, int32_t order, int32_t total,
                        const std::atomic<bool>* cancelFlag, int32_t reserved) override;
    void convertPDFEnd(int32_t reserved) override;
    bool convertPDFAllPages() override;
    void convertPDFCancel() override;

    // The password the source was opened with (empty: none); the OCR parser
    // renders the page from the file itself.
    void setDocumentPassword(const char* password);

    QVPPTXDocument* document = nullptr; // owned

private:
    bool isCancelled() const;

    std::string m_password;
};

} // namespace qv
