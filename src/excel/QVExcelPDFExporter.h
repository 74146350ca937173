// The exporter of the Excel ("xlsx") and CSV ("csv") outputs.
//
// Each page is parsed into a QVExcelPage (the OCR parser when the options
// ask for OCR, else the content parser), laid out and built into a sheet,
// then written at once as its own sheet or, when all pages go into one
// sheet, parked until the pages before it are merged. convertPDFEnd
// appends any page still parked (a page before it failed), writes the
// package and zips it into the .xlsx file, or renames the work folder to
// the output path for CSV.
//
// Each conversion reads its options through a context record of its own,
// made from the options' Excel record as it begins and in force on every
// thread for the length of each of the exporter's calls. A failed page returns false (the driver reports
// it). When the output cannot be written, or no page converted,
// convertPDFEnd throws std::runtime_error, which the driver reports as a
// failed conversion; the work folder stays for inspection. A cancelled
// conversion leaves the work folder behind and writes no output.
#pragma once

#include "convert/QVPDFExporter.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace qv {

class QVExcelDocument;
class QVExcelPage;
class QVExcelSharedContext;

class QVExcelPDFExporter : public QVPDFExporter {
public:
    QVExcelPDFExporter();
    ~QVExcelPDFExporter() override;

    int32_t numberOfPagesWritten() override;
    int32_t numberOfPagesCompleted() override;
    bool mergeDocumentPageTempFileInOrderIfReady() override;
    void convertPDFBegin(QVString* format, QVString* outputPath, int32_t pageCount) override;
    bool convertPDFPage(::Page* page, int32_t pageNumber, int32_t order, int32_t total,
                        const std::atomic<bool>* cancelFlag, int32_t reserved) override;
    void convertPDFEnd(int32_t reserved) override;
    bool convertPDFAllPages() override;
    void convertPDFCancel() override;

    // Files a built page: written as its own sheet, or parked for the one
    // sheet. False when its sheet could not be written.
    bool storePage(QVExcelPage* page);

    // The password the source document was opened with (empty: none); the
    // OCR road renders the page from the file itself.
    void setDocumentPassword(const char* password);

    QVExcelDocument* document = nullptr;

private:
    // The running conversion's options record (null without options);
    // replaced only by convertPDFBegin, when no page worker runs.
    std::unique_ptr<QVExcelSharedContext> m_context;
    std::string m_password;
    bool isCancelled() const;
    std::atomic<bool> m_writeFailed{false};
    // Why the first sheet could not be written.
    std::mutex m_writeFailureMutex;
    std::string m_writeFailure;
    // The last sheet's, for its page.
    std::string m_pageWriteFailure;
    // Removes the work folder and drops the document.
    void discardDocument();
};

} // namespace qv
