// The conversion driver: converts the chosen pages of one PDF document through
// one exporter on a pool of page workers, and reports to a delegate.
//
// Threads: startConversion returns at once; the document is converted on a
// detached conversion thread, which queues the valid page numbers in request
// order and starts 1 to 16 page workers, each with its own opened copy of the
// document. Workers take pages first in, first out; each page runs in its own
// autorelease pool. One conversion runs at a time: a start while converting
// is ignored. The delegate may start the next conversion from inside
// converterDidFinish (on the conversion thread).
//
// Cancel: stopConversionIfNeed sets the cancel flag (an atomic that every
// worker reads before it takes and before it starts a page, and whose address
// the exporter polls inside a page) and tells the current exporter.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qv {

// The PDF parser's configuration, relative to the program folder.
inline constexpr const char* kParserConfigInBundle = "/Resources.bundle/QVPDFParser.bundle/PDFCMap/cmapfile";


class QVArray;
class QVOutputSpace;
class QVPDFExporter;
class QVPDFOptions;
class QVPaperlaneMultiThread;
class QVString;
class XPDFDocument;

// Texts handed to converterDidFinish.
inline constexpr const char* kQVMessageFileMissing = "The PDF file does not exist.";
inline constexpr const char* kQVMessageCannotOpen = "The PDF document cannot be opened.";
inline constexpr const char* kQVMessageCanceled = "PDF conversion has been canceled.";
inline constexpr const char* kQVMessageCannotStart = "The conversion could not be started.";
inline constexpr const char* kQVMessageOutOfMemory = "There was not enough memory to convert the file.";
// Begins the message of a file converted from a repaired copy (also shown
// through the message sink as the conversion starts).
inline constexpr const char* kQVMessageRepaired =
    "The PDF file is damaged: it was converted from a repaired copy.";

class QVPaperlaneMultiThreadDelegate {
public:
    virtual ~QVPaperlaneMultiThreadDelegate() = default;
    // On the thread that called startConversion, before the conversion thread
    // exists. started is true and message empty.
    virtual void converterDidStart(QVPaperlaneMultiThread* driver, bool started,
                                   const char* message) = 0;
    // Last, on the conversion thread (on the caller's thread when the
    // conversion could not be started). success is false when the file could
    // not be opened, the run was cancelled or any page failed; pagesConverted
    // and pagesFailed count the pages of this run (a page dropped by a cancel
    // is neither).
    virtual void converterDidFinish(QVPaperlaneMultiThread* driver, bool success,
                                    const char* message, int32_t pagesConverted,
                                    int32_t pagesFailed) = 0;
    // On the page worker that finished a page.
    virtual void converterDidProgress(QVPaperlaneMultiThread* driver, int32_t pagesCompleted,
                                      int32_t total, bool pageOk, const char* message) = 0;
    // On the conversion thread after every worker ended, unless cancelled.
    virtual void converterWillSave(QVPaperlaneMultiThread* driver) = 0;
};

// One entry of the page queue.
struct QVPageTask {
    // 1-based page number in the PDF.
    int32_t pageNumber = 0;
    // 0-based position among the valid pages of the request.
    int32_t order = 0;
    // Number of valid pages in the request.
    int32_t total = 0;
};

// The page queue of one conversion, shared by its workers.
struct QVPageQueue {
    std::deque<QVPageTask> tasks;
    std::mutex mutex;
    std::condition_variable wake;
    // Set, under the mutex, once every task is queued and the workers exist.
    std::atomic<bool> done{false};
    std::atomic<int32_t> pagesConverted{0};
    std::atomic<int32_t> pagesFailed{0};
    // Why pages failed, in the order they failed, as "Page N: cause"; under
    // the mutex.
    std::vector<std::string> failures;
    // Why the exporter could not begin or save the output; empty when it
    // could. Set by the conversion thread alone.
    std::string outputFailure;
    // Why pages were left that no worker took (no worker could start or
    // open the document); under the mutex.
    std::string idleCause;
    // The file as the caller named it (not a repaired copy): the messages
    // of its pages name it.
    std::string sourcePath;
    // Valid pages of the request.
    int32_t total = 0;
    // The room of the output, whose writes its threads note; not owned.
    QVOutputSpace* space = nullptr;
    // A write failed for want of room before any cancel: the pages stopped
    // and the file fails with that cause alone.
    std::atomic<bool> stoppedForRoom{false};
};

class QVPaperlaneMultiThread {
public:
    static constexpr int32_t kMaxPageWorkers = 16;

    // The parser configuration is the bundle's
    // "/Resources.bundle/QVPDFParser.bundle/PDFCMap/cmapfile" beside the program.
    explicit QVPaperlaneMultiThread(QVPaperlaneMultiThreadDelegate* delegate);
    // The same with the configuration file at configFile (UTF-8 path).
    QVPaperlaneMultiThread(QVPaperlaneMultiThreadDelegate* delegate, const char* configFile);
    // Cancels a running conversion and waits until its thread has ended.
    virtual ~QVPaperlaneMultiThread();
    QVPaperlaneMultiThread(const QVPaperlaneMultiThread&) = delete;
    QVPaperlaneMultiThread& operator=(const QVPaperlaneMultiThread&) = delete;

    // False when the parser configuration is missing; every start then ends
    // at once with converterDidFinish (false, configurationError()).
    bool isConfigured() const { return m_configured; }
    const char* configurationError() const { return m_configError; }

    // Starts converting pageNumbers (QVNumber, 1-based, in request order) of
    // pdfPath on a new thread, or ignores the request while converting or
    // when exporter or pdfPath is null. options is not owned: keep it alive
    // until converterDidFinish.
    void startConversion(QVPDFExporter* exporter, QVString* pdfPath, QVString* password,
                         QVArray* pageNumbers, QVString* format, QVString* outputPath,
                         QVPDFOptions* options);
    // Requests cancellation of the running conversion; any thread.
    void stopConversionIfNeed();
    // While paused, page workers take no further page (the pages they are
    // converting finish); a cancel ends the pause. Any thread.
    void setPaused(bool paused);
    bool paused() const { return m_paused.load(); }
    // At most limit page workers for the conversions started from now on,
    // whatever the options ask for (several conversions that run side by
    // side share the cores); 0, the default, leaves the options' count.
    void setPageWorkerLimit(int32_t limit) { m_pageWorkerLimit.store(limit); }

    bool converting() const { return isConverting.load(); }
    // Waits until every conversion thread has ended (its converterDidFinish
    // returned and the thread let go of the exporter). Never from a delegate
    // callback.
    void waitForConversionThreads();

    QVPaperlaneMultiThreadDelegate* delegate = nullptr;
    QVString* pdfPath = nullptr;
    QVString* password = nullptr;
    QVArray* pageNumbers = nullptr;
    QVString* cmapFile = nullptr;
    QVString* format = nullptr;
    QVString* outputPath = nullptr;
    QVPDFOptions* options = nullptr;
    std::atomic<bool> isConverting{false};
    std::atomic<bool> cancel{false};
    // Written by the caller before each start (UTF-8 source path, list row);
    // never read by the driver. The delegate uses them to find its row.
    char sourcePathTag[1024] = {};
    int32_t rowTag = 0;

protected:
    // Starts a thread running body. Failing to start one throws (as
    // std::thread does); the driver turns that into a reported failure.
    virtual std::thread _createThread(std::function<void()> body);

private:
    void _startConversion(QVPDFExporter* exporter, QVString* pdfPath, QVString* password,
                          QVArray* pageNumbers, QVString* format, QVString* outputPath,
                          QVPDFOptions* options);
    void _conversionThreadMain(QVPDFExporter* exporter, QVString* pdfPath, QVString* password,
                               QVArray* pageNumbers, double startTime);
    void _convertPDFDocument(QVPDFExporter* exporter, QVString* pdfPath, QVString* password,
                             QVArray* pageNumbers, QVPDFOptions* options, double startTime);
    void _startConvertPDFQueue(QVPDFExporter* exporter, XPDFDocument* document,
                               QVArray* pageNumbers, int32_t threadMax, QVPageQueue* queue);
    void _convertPageQueueThread(QVPDFExporter* exporter, XPDFDocument* document,
                                 QVPageQueue* queue);
    void _finish(bool success, const char* message, int32_t pagesConverted, int32_t pagesFailed);
    void _setupConfiguration(const char* configFile);
    void _setCurrentExporter(QVPDFExporter* exporter);

    QVPDFExporter* currentExporter = nullptr;
    // Guards currentExporter and the clearing of isConverting.
    std::mutex mutex;

    bool m_configured = false;
    char m_configError[1024] = {};
    std::atomic<int32_t> m_pageWorkerLimit{0};
    std::atomic<bool> m_paused{false};
    std::mutex m_pauseMutex;
    std::condition_variable m_pauseChanged;
    // Conversion threads that have not ended yet; the destructor waits for 0.
    int32_t m_runningThreads = 0;
    std::mutex m_threadsMutex;
    std::condition_variable m_threadsEnded;
};

} // namespace qv
