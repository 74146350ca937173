// The interface every output format offers the conversion driver.
//
// The driver calls, in order: convertPDFBegin once on its conversion thread;
// convertPDFPage, then (when the page succeeded) mergeDocumentPageTempFileInOrderIfReady
// and numberOfPagesCompleted, from up to 16 page workers at once; convertPDFEnd
// once, after every worker ended (also after a cancel). convertPDFCancel may
// come from any thread while pages run. So the page operations and the
// counters must be safe to call concurrently: subclasses guard their page
// store and counters with a mutex of their document.
//
// The owner destroys the exporter after the driver's converterDidFinish;
// whatever a subclass made for one conversion it frees in convertPDFEnd.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

class Page;

namespace qv {

// The cause of a page that ran out of memory, and of an output that could
// not be made or saved for want of memory.
inline constexpr const char* kQVPageFailureOutOfMemory = "there was not enough memory to convert the page.";
inline constexpr const char* kQVOutputFailureOutOfMemory = "There was not enough memory to write the output.";

class QVPDFOptions;
class QVString;

// The conversion failure of an output that would hold no page: every page
// failed (each for its own cause, which the driver tells instead) or none
// was converted.
inline constexpr const char* kQVMessageNoPageConverted = "No page could be converted.";

class QVPDFExporter {
public:
    QVPDFExporter();
    virtual ~QVPDFExporter();
    QVPDFExporter(const QVPDFExporter&) = delete;
    QVPDFExporter& operator=(const QVPDFExporter&) = delete;

    // Pages stored in the temporary form.
    virtual int32_t numberOfPagesWritten();
    // Pages already joined into the output.
    virtual int32_t numberOfPagesCompleted();
    // Joins the stored pages into the output strictly in page order, from the
    // next expected position up to the first one not stored yet.
    virtual bool mergeDocumentPageTempFileInOrderIfReady();
    // Once per conversion, before any page: retains format and outputPath
    // (the non-null ones); subclasses create their document for pageCount
    // pages.
    virtual void convertPDFBegin(QVString* format, QVString* outputPath, int32_t pageCount);
    // Converts one page (pageNumber 1-based in the PDF, order 1-based among
    // the total valid pages of the request) and stores it; true on success.
    // cancelFlag is the driver's cancel flag, polled while the page runs.
    virtual bool convertPDFPage(::Page* page, int32_t pageNumber, int32_t order, int32_t total,
                                const std::atomic<bool>* cancelFlag, int32_t reserved);
    virtual void convertPDFEnd(int32_t reserved);
    // No caller; kept for subclasses that convert a document in one go.
    virtual bool convertPDFAllPages();
    virtual void convertPDFCancel();
    // Why convertPDFPage answered false for the page, as a sentence; empty
    // when the exporter noted no cause.
    std::string pageFailureCause(int32_t pageNumber);
    // Why convertPDFBegin or convertPDFEnd could not make the output, as a
    // sentence with its cause ("The output could not be written: ... No space
    // left on device"); empty when they did. Neither of them throws: this is
    // how they fail.
    std::string conversionFailure();

    // Retained by convertPDFBegin, released by the destructor.
    QVString* format = nullptr;
    QVString* outputPath = nullptr;
    // Not owned; set by the creator before the exporter goes to the driver.
    QVPDFOptions* options = nullptr;
    // The driver's cancel flag: set by the driver before convertPDFBegin, and
    // by convertPDFPage from its argument when it differs.
    const std::atomic<bool>* cancelFlag = nullptr;

protected:
    // Notes why a page failed, for pageFailureCause; pages run on several
    // threads at once.
    void notePageFailure(int32_t pageNumber, const std::string& cause);
    // Notes why the output as a whole failed, for conversionFailure; the first
    // cause noted stays.
    void noteConversionFailure(const std::string& cause);

private:
    std::mutex m_failureMutex;
    std::map<int32_t, std::string> m_failureCauses;
    std::string m_conversionFailure;
};

} // namespace qv
