/*
 * Runs one PDF conversion at a time in the background and reports it to a delegate. A start that
 * is accepted fills the driver's fields and detaches a conversion thread, which opens the
 * document, queues the requested pages and shares them among page workers. These feed one
 * exporter, between its begin and end calls. An atomic cancel flag, set by a stop or by a failed
 * write for want of room, makes the workers leave the remaining pages. The outcome is gathered in
 * the page queue, turned into one message, and handed over once the workers are joined.
 * Destruction cancels, then waits for the detached threads.
 */
#include "convert/QVPaperlaneMultiThread.h"

#include "convert/QVPDFExporter.h"
#include "convert/QVPDFOptions.h"
#include "convert/QVPDFRepair.h"
#include "convert/XPDFDocument.h"
#include "foundation/QVAppResource.h"
#include "foundation/QVArray.h"
#include "foundation/QVFileUtil.h"
#include "foundation/QVNumber.h"
#include "foundation/QVObject.h"
#include "foundation/QVOutputSpace.h"
#include "foundation/QVString.h"
#include "pdf/XPDFPageContent.h"
#include "platform/QVMessageSink.h"

#include <Page.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace qv {

namespace {

// This is the system clock, not a steady one, so a difference of two readings also contains any
// change made to the clock in between. It is used here for the logged duration only.
double wallClockSeconds()
{
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

int threadIdForLog()
{
    return static_cast<int>(syscall(SYS_gettid));
}

// A null path gives false without being looked up. Anything that exists and is not a folder
// counts.
bool isRegularFile(const char* path)
{
    bool isFolder = false;
    return path && qv_fileExistsW(path, &isFolder) && !isFolder;
}

// The page number an element of the request stands for; 0 (never valid) for
// anything that is not a number.
int32_t requestedPageNumber(QVObject* element)
{
    // A null element gives 0 too, since dynamic_cast of a null pointer is null. The caller's range
    // check then drops the 0 as it would any other invalid page.
    const QVNumber* number = dynamic_cast<const QVNumber*>(element);
    return number ? number->intValue() : 0;
}

// Retains before releasing, so that passing the object the field already holds can't drop its last
// reference and leave the field pointing to a destroyed object.
template <typename T>
void replaceRetained(T*& field, T* value)
{
    qv_retain(value);
    qv_release(field);
    field = value;
}

} // namespace

QVPaperlaneMultiThread::QVPaperlaneMultiThread(QVPaperlaneMultiThreadDelegate* delegateArg)
    : delegate(delegateArg)
{
    // The pool lasts to the end of the constructor, so the path found for the resource is still
    // there while _setupConfiguration reads it.
    QVAutoreleaseScope pool;
    QVString relative(-1, kParserConfigInBundle);
    const QVString* configFile = qv_appResourcePath(&relative);
    _setupConfiguration(configFile ? configFile->bytes : nullptr);
}

QVPaperlaneMultiThread::QVPaperlaneMultiThread(QVPaperlaneMultiThreadDelegate* delegateArg,
                                               const char* configFile)
    : delegate(delegateArg)
{
    _setupConfiguration(configFile);
}

// Each early return leaves m_configured false and a text in m_configError. Construction itself
// doesn't fail: the next accepted start reports that text through _finish instead of making a
// thread. snprintf cuts a long path to the buffer and keeps the terminating null.
void QVPaperlaneMultiThread::_setupConfiguration(const char* configFile)
{
    if (!configFile) {
        qv_showMessage("error, strMapFile == NULL.");
        std::snprintf(m_configError, sizeof(m_configError),
                      "The PDF parser configuration could not be located.");
        return;
    }
    cmapFile = new QVString(-1, configFile);
    if (!isRegularFile(configFile)) {
        qv_showMessage(std::string("error, strMapFile isn't exist: ") + configFile);
        std::snprintf(m_configError, sizeof(m_configError),
                      "The PDF parser configuration is missing: %s", configFile);
        return;
    }
    if (!_XPDFInitializeGlobalParams(configFile)) {
        std::snprintf(m_configError, sizeof(m_configError),
                      "The PDF parser could not be initialised from: %s", configFile);
        return;
    }
    m_configured = true;
}

// The order matters: the cancel makes running threads end soon, the wait lets them finish with the
// driver, and only then are the fields released. The threads read cmapFile, format and outputPath
// from the driver without references of their own.
QVPaperlaneMultiThread::~QVPaperlaneMultiThread()
{
    stopConversionIfNeed();
    waitForConversionThreads();
    qv_release(pdfPath);
    qv_release(password);
    qv_release(pageNumbers);
    qv_release(cmapFile);
    qv_release(format);
    qv_release(outputPath);
}

// Returns at once when nothing runs. It must not be called from a conversion thread, for example
// by destroying the driver inside a converterDidFinish that such a thread delivers: that thread
// lowers the count only after the callback returns, so the wait would never end.
void QVPaperlaneMultiThread::waitForConversionThreads()
{
    std::unique_lock<std::mutex> lock(m_threadsMutex);
    m_threadsEnded.wait(lock, [this] { return m_runningThreads == 0; });
}

std::thread QVPaperlaneMultiThread::_createThread(std::function<void()> body)
{
    return std::thread(std::move(body));
}

void QVPaperlaneMultiThread::startConversion(QVPDFExporter* exporter, QVString* pdfPathArg,
                                             QVString* passwordArg, QVArray* pageNumbersArg,
                                             QVString* formatArg, QVString* outputPathArg,
                                             QVPDFOptions* optionsArg)
{
    _startConversion(exporter, pdfPathArg, passwordArg, pageNumbersArg, formatArg, outputPathArg,
                     optionsArg);
}

// Shares its mutex with stopConversionIfNeed. Once a call with null returns, no stop is still
// inside the exporter and no later one can reach it.
void QVPaperlaneMultiThread::_setCurrentExporter(QVPDFExporter* exporter)
{
    std::lock_guard<std::mutex> lock(mutex);
    currentExporter = exporter;
}

// isConverting is cleared before the delegate is told, so the delegate may start the next
// conversion from inside converterDidFinish. The message is only lent for the call.
void QVPaperlaneMultiThread::_finish(bool success, const char* message, int32_t pagesConverted,
                                     int32_t pagesFailed)
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        isConverting.store(false);
    }
    if (delegate) {
        qv_log("didEndConversion: %s", message);
        delegate->converterDidFinish(this, success, message, pagesConverted, pagesFailed);
    }
}

// A null exporter or path is ignored without a callback, as is a start during a running
// conversion. The exporter and the options are not retained here, so the caller must keep both
// until converterDidFinish.
void QVPaperlaneMultiThread::_startConversion(QVPDFExporter* exporter, QVString* pdfPathArg,
                                              QVString* passwordArg, QVArray* pageNumbersArg,
                                              QVString* formatArg, QVString* outputPathArg,
                                              QVPDFOptions* optionsArg)
{
    if (!exporter || !pdfPathArg)
        return;
    // Test and set in one step, so two callers can't both be accepted.
    if (isConverting.exchange(true)) {
        if (qv_isLogEnabled())
            qv_log("Already converting, ignore new request.");
        return;
    }
    // The fields change only after the request has been accepted, so a refused one can't disturb
    // the running conversion. They then stay as they are until _finish clears isConverting.
    replaceRetained(pdfPath, pdfPathArg);
    replaceRetained(password, passwordArg);
    replaceRetained(pageNumbers, pageNumbersArg);
    replaceRetained(format, formatArg);
    replaceRetained(outputPath, outputPathArg);
    options = optionsArg;
    // Clears a cancel left by an earlier stop or by a conversion that ran out of room. It comes
    // before converterDidStart, so a stop made from that callback still counts.
    cancel.exchange(false);

    if (delegate)
        delegate->converterDidStart(this, true, "");

    // With no usable configuration the delegate gets both the start and the finish on the caller's
    // thread, before startConversion returns.
    if (!m_configured) {
        _finish(false, m_configError, 0, 0);
        return;
    }

    const double startTime = wallClockSeconds();
    {
        // Counted before the thread exists: if the thread counted itself, a destructor running
        // right after the detach could see 0 and free the driver under it.
        std::lock_guard<std::mutex> lock(m_threadsMutex);
        ++m_runningThreads;
    }
    // The thread keeps its own references, so a start from inside
    // converterDidFinish may replace the driver's fields meanwhile.
    QVString* threadPdfPath = qv_retain(pdfPath);
    QVString* threadPassword = qv_retain(password);
    QVArray* threadPageNumbers = qv_retain(pageNumbers);
    try {
        std::thread thread = _createThread([=, this] {
            _conversionThreadMain(exporter, threadPdfPath, threadPassword, threadPageNumbers,
                                  startTime);
        });
        // Nobody joins this thread; m_runningThreads stands in for the handle.
        thread.detach();
    } catch (const std::exception& error) {
        qv_log("Conversion thread creation failed: %s", error.what());
        // The thread body that would have released these references and lowered the count never
        // runs, so both are undone here. Otherwise the objects would leak and the destructor would
        // wait for good.
        qv_release(threadPdfPath);
        qv_release(threadPassword);
        qv_release(threadPageNumbers);
        {
            std::lock_guard<std::mutex> lock(m_threadsMutex);
            --m_runningThreads;
        }
        m_threadsEnded.notify_all();
        const std::string text = std::string(kQVMessageCannotStart) + " No thread could be made for it ("
                                 + error.what() + ").";
        _finish(false, text.c_str(), 0, 0);
    }
}

// The outermost function of the detached thread. An exception that left it would terminate the
// process, so standard exceptions end here as a failed conversion.
void QVPaperlaneMultiThread::_conversionThreadMain(QVPDFExporter* exporter, QVString* threadPdfPath,
                                                   QVString* threadPassword,
                                                   QVArray* threadPageNumbers, double startTime)
{
    qv_pushAutoreleasePool();
    try {
        // options is read from the field, not from a captured copy. That holds because
        // isConverting is still true, so no other start can replace it yet.
        _convertPDFDocument(exporter, threadPdfPath, threadPassword, threadPageNumbers, options,
                            startTime);
    } catch (const std::exception& error) {
        // Out of memory (or worse) outside a page: the file fails with that
        // cause, unless it was already reported.
        qv_log("The conversion stopped: %s", error.what());
        if (isConverting.load()) {
            const bool memory = dynamic_cast<const std::bad_alloc*>(&error) != nullptr;
            const std::string text = memory ? std::string(kQVMessageOutOfMemory)
                                            : std::string("The conversion stopped: ") + error.what() + ".";
            _finish(false, text.c_str(), 0, 0);
        }
    }
    qv_release(threadPdfPath);
    qv_release(threadPassword);
    qv_release(threadPageNumbers);
    // The pool is emptied before the count goes down, so the thread's autoreleased objects are
    // gone by the time a waiting destructor moves on.
    qv_popAutoreleasePool();

    // The notify happens with the lock held: a waiting destructor needs that lock to go on, so it
    // can't destroy m_threadsEnded during the call. Nothing of the driver may be used after this
    // block.
    std::lock_guard<std::mutex> lock(m_threadsMutex);
    --m_runningThreads;
    m_threadsEnded.notify_all();
}

// Settles the one result of a conversion. The document lives in the inner block and outlasts the
// queue and the workers, which are joined before _startConvertPDFQueue returns.
void QVPaperlaneMultiThread::_convertPDFDocument(QVPDFExporter* exporter, QVString* docPath,
                                                 QVString* docPassword, QVArray* docPageNumbers,
                                                 QVPDFOptions* docOptions, double startTime)
{
    // Whole, however many pages failed: the summary is never cut short.
    std::string message;
    bool success = false;
    int32_t pagesConverted = 0;
    int32_t pagesFailed = 0;

    // What the file's messages say they belong to.
    QVMessageScope fileScope(docPath && docPath->bytes ? docPath->bytes : "");
    bool isFolder = false;
    if (!qv_fileExists(docPath, &isFolder) || isFolder) {
        message = kQVMessageFileMissing;
    } else {
        QVOpenedPDF opened(docPath, cmapFile, docPassword);
        XPDFDocument* document = opened.document();
        const std::string& note = opened.repairNote();
        if (!note.empty())
            qv_showMessage(note);
        if (!document->isOk()) {
            message = opened.failureText();
        } else {
            success = true;
            // Without options the default of a fresh QVPDFOptions applies. A page worker limit
            // above 0 can only lower the number: 8 with a limit of 2 gives 2, with a limit of 16
            // it stays 8. The limit is read once, so a later change waits for the next conversion.
            int32_t threadMax = docOptions ? docOptions->threadMax : QVPDFOptions().threadMax;
            if (const int32_t limit = m_pageWorkerLimit.load(); limit > 0)
                threadMax = std::min(threadMax, limit);
            QVPageQueue queue;
            queue.sourcePath = docPath->bytes;
            // The first write that fails for want of room stops the pages
            // as a cancel does (unless the user cancelled first): the
            // exporter then removes what it made.
            QVOutputSpace space([this, &queue] {
                // exchange returns the earlier value. If the user had already cancelled,
                // stoppedForRoom stays false and the result is reported as cancelled, not as a
                // lack of room.
                if (!cancel.exchange(true))
                    queue.stoppedForRoom.store(true);
                {
                    // Empty on purpose. A paused worker tests cancel under this mutex, so after
                    // taking it once the worker has either seen the cancel or is already asleep
                    // and gets the notify below. Without it the wake-up could fall between its
                    // test and its sleep.
                    std::lock_guard<std::mutex> lock(m_pauseMutex);
                }
                m_pauseChanged.notify_all();
            });
            queue.space = &space;
            _startConvertPDFQueue(exporter, document, docPageNumbers, threadMax, &queue);
            // The workers have been joined, so the queue's plain fields can be read from here on
            // without its lock.
            pagesConverted = queue.pagesConverted.load();
            pagesFailed = queue.pagesFailed.load();
            // Tested before cancel, because running out of room sets cancel as well and would
            // otherwise be reported as the user's own cancel.
            if (queue.stoppedForRoom.load()) {
                // Nothing of the file is kept: every page failed, for the
                // one cause.
                success = false;
                pagesConverted = 0;
                pagesFailed = queue.total;
                // With 12 pages and ENOSPC on Linux this reads "12 of 12 pages could not be
                // written: No space left on device."
                message = std::to_string(queue.total) + " of " + std::to_string(queue.total) +
                          " pages could not be written: " + std::strerror(space.error()) + ".";
                if (!note.empty())
                    message = note + " " + message;
            } else if (cancel.load()) {
                success = false;
                message = kQVMessageCanceled;
            } else if (pagesFailed > 0 || !queue.outputFailure.empty()) {
                // The output's cause first: when the file could not be made,
                // that is what the user has to act on.
                success = false;
                std::string text = queue.outputFailure;
                // An output left unmade for want of pages: the pages' own
                // causes say why, once.
                if (pagesFailed > 0 && pagesConverted == 0 && text == kQVMessageNoPageConverted)
                    text.clear();
                if (pagesFailed > 0) {
                    if (!text.empty())
                        text += " ";
                    // With 3 failed and 7 converted pages this gives "3 of 10 pages could not be
                    // converted.", followed by each cause in the order the workers recorded them,
                    // which need not be page order.
                    text += std::to_string(pagesFailed) + " of " +
                            std::to_string(pagesFailed + pagesConverted) +
                            " pages could not be converted.";
                    for (const std::string& failure : queue.failures)
                        text += " " + failure;
                }
                if (!note.empty())
                    text = note + " " + text;
                message = text;
            } else {
                // Success: the message is the repair note, or empty when the file itself was read.
                message = note;
            }
        }
    }
    qv_log("conversionSpendTime: %0.2f seconds", wallClockSeconds() - startTime);
    // Called after the opened document has gone out of scope, so a conversion started by the
    // delegate doesn't overlap with this one's document or workers.
    _finish(success, message.c_str(), pagesConverted, pagesFailed);
}

// Goes through fixed stages: list the valid pages, begin the output, run and join the workers,
// account for pages nobody took, end the output. Pages are all queued before the first worker
// starts.
void QVPaperlaneMultiThread::_startConvertPDFQueue(QVPDFExporter* exporter, XPDFDocument* document,
                                                   QVArray* docPageNumbers, int32_t threadMax,
                                                   QVPageQueue* queue)
{
    qv_log("_startConvertPDFQueue===> %s, threadMax=%d",
           exporter && exporter->format && exporter->format->bytes ? exporter->format->bytes
                                                                   : "unknown",
           threadMax);
    if (!exporter || !document || !docPageNumbers || docPageNumbers->count() == 0) {
        qv_log("No valid pages to convert.");
        return;
    }
    const int32_t numPages = document->getNumPages();

    // Only valid page numbers count, so the page with order + 1 == total
    // really is the last one an exporter will see.
    std::vector<int32_t> validPages;
    for (int32_t i = 0; i < docPageNumbers->count(); ++i) {
        const int32_t n = requestedPageNumber(docPageNumbers->objectAtIndex(i));
        if (n >= 1 && n <= numPages)
            validPages.push_back(n);
        else
            qv_log("Invalid page index: %d", n);
    }
    const int32_t total = static_cast<int32_t>(validPages.size());
    queue->total = total;
    // order is the place in the request, not in the document. For a document of 10 pages, a
    // request of 5, 0, 99, 2 leaves page 5 with order 0 and page 2 with order 1, both with total
    // 2. A page asked for twice is queued twice.
    for (int32_t order = 0; order < total; ++order)
        queue->tasks.push_back({validPages[static_cast<size_t>(order)], order, total});

    // Set before convertPDFBegin, so a stop can already reach the exporter while it begins.
    _setCurrentExporter(exporter);
    // Set before any worker exists, so the workers find it already in place.
    exporter->cancelFlag = &cancel;
    // What the exporter writes as it begins and ends counts in the room of
    // this conversion.
    QVOutputSpaceScope spaceScope(queue->space);
    std::string beginFailure;
    // The exporter can fail in two ways, by an exception or by a text from conversionFailure. Both
    // end up in beginFailure, and an empty text means the output was begun.
    try {
        exporter->convertPDFBegin(format, outputPath, total);
        beginFailure = exporter->conversionFailure();
    } catch (const std::bad_alloc&) {
        beginFailure = kQVOutputFailureOutOfMemory;
    } catch (const std::exception& error) {
        beginFailure = error.what();
    } catch (...) {
        beginFailure = "an unexpected error stopped the output from being made.";
    }
    const bool begun = beginFailure.empty();
    if (!begun) {
        qv_log("convertPDFBegin failed: %s", beginFailure.c_str());
        queue->outputFailure = beginFailure;
    }

    std::vector<std::thread> workers;
    if (!begun) {
        // No worker will start, so all pages count as failed here. Emptying the queue keeps the
        // block for untaken pages below from counting them a second time.
        queue->tasks.clear();
        queue->pagesFailed.store(total);
    } else if (queue->tasks.empty()) {
        qv_log("No valid pages to convert.");
    } else {
        // At least one worker, and no more than there are pages: a threadMax of 0 still gives 1.
        const int32_t wanted = std::clamp(threadMax, 1, kMaxPageWorkers);
        const int32_t count = std::min(total, wanted);
        for (int32_t i = 0; i < count; ++i) {
            try {
                workers.push_back(_createThread(
                    [this, exporter, document, queue] { _convertPageQueueThread(exporter, document, queue); }));
            } catch (const std::exception& error) {
                qv_log("Thread creation failed: %s", error.what());
                // A cause is kept only when not even one worker runs. Otherwise the workers
                // already started take the remaining pages, and having fewer of them is no
                // failure.
                if (workers.empty()) {
                    std::lock_guard<std::mutex> lock(queue->mutex);
                    queue->idleCause = std::string("no page worker could be started (") + error.what() + ").";
                }
                break;
            }
        }
    }
    {
        // Changed under the queue's mutex, so a worker can't test its wait condition, miss the
        // change and then sleep through the notify.
        std::lock_guard<std::mutex> lock(queue->mutex);
        queue->done.store(true);
    }
    queue->wake.notify_all();
    for (std::thread& worker : workers)
        worker.join();

    // Pages nobody took (no worker could start or open the document) failed,
    // unless the run was cancelled.
    if (!cancel.load() && !queue->tasks.empty()) {
        qv_log("%zu pages were not converted.", queue->tasks.size());
        queue->pagesFailed.fetch_add(static_cast<int32_t>(queue->tasks.size()));
        std::vector<int32_t> numbers;
        for (const QVPageTask& task : queue->tasks)
            numbers.push_back(task.pageNumber);
        // The queue is in request order, which need not be ascending, and the runs below are found
        // by comparing neighbours.
        std::sort(numbers.begin(), numbers.end());
        // Runs of pages as "1-30, 32".
        std::string pages;
        // For 1, 2, 3, 5 the inner loop moves last to the 3, giving "1-3"; i then stands on the 5,
        // which is appended as ", 5". A page number that occurs twice doesn't extend a run and is
        // listed twice.
        for (size_t i = 0; i < numbers.size();) {
            size_t last = i;
            while (last + 1 < numbers.size() && numbers[last + 1] == numbers[last] + 1)
                ++last;
            if (!pages.empty())
                pages += ", ";
            pages += std::to_string(numbers[i]);
            if (last > i) {
                pages += '-';
                pages += std::to_string(numbers[last]);
            }
            i = last + 1;
        }
        const std::string cause =
            queue->idleCause.empty() ? "no page worker was left to convert them." : queue->idleCause;
        queue->failures.push_back((queue->tasks.size() == 1 ? "Page " : "Pages ") + pages + ": " + cause);
        queue->tasks.clear();
    }

    if (!cancel.load() && delegate)
        delegate->converterWillSave(this);
    // Cleared before the output is ended: from here on a stop still sets cancel but no longer
    // calls into the exporter.
    _setCurrentExporter(nullptr);
    // The pages keep their counts whatever happens to the output: a page
    // that converted is not reported as failed because the file could not
    // be saved; the output's own cause says that.
    std::string endFailure;
    // Runs after a failed begin and after a cancel too, so the exporter gets its end call in each
    // of these cases.
    try {
        exporter->convertPDFEnd(0);
        endFailure = exporter->conversionFailure();
    } catch (const std::bad_alloc&) {
        endFailure = kQVOutputFailureOutOfMemory;
    } catch (const std::exception& error) {
        endFailure = error.what();
    } catch (...) {
        endFailure = "an unexpected error stopped the output from being saved.";
    }
    if (!endFailure.empty()) {
        qv_log("convertPDFEnd failed: %s", endFailure.c_str());
        // A failure from the begin is the earlier cause and is not replaced by what follows from
        // it.
        if (queue->outputFailure.empty())
            queue->outputFailure = endFailure;
    }
    qv_log("Conversion finished. Processed %d pages.", queue->pagesConverted.load());
}

// One page worker. It reads pages through its own copy of the document, which is destroyed as the
// function returns, and so before the join lets the original go. The exporter and the queue are
// shared with the other workers.
void QVPaperlaneMultiThread::_convertPageQueueThread(QVPDFExporter* exporter, XPDFDocument* document,
                                                     QVPageQueue* queue)
{
    QVOutputSpaceScope spaceScope(queue->space);
    std::unique_ptr<XPDFDocument> opened;
    std::string why;
    try {
        opened.reset(document->copy());
        if (!opened->isOk())
            why = opened->failureText();
    } catch (const std::bad_alloc&) {
        why = "there was not enough memory";
    } catch (const std::exception& error) {
        why = error.what();
    }
    if (!opened || !opened->isOk()) {
        qv_log("Thread(id=%d) cannot open its copy of the document: %s", threadIdForLog(), why.c_str());
        // The reason is put in brackets before a full stop of its own, so "cannot be read."
        // becomes "(cannot be read)."
        if (!why.empty() && why.back() == '.')
            why.pop_back();
        std::lock_guard<std::mutex> lock(queue->mutex);
        // The first worker's reason is kept. The others may still do all the pages, and the text
        // is used only if some are left over.
        if (queue->idleCause.empty())
            queue->idleCause = "no page worker could open the document (" + why + ").";
        return;
    }
    XPDFDocument* copy = opened.get();
    for (;;) {
        if (qv_isLogEnabled())
            qv_log("Thread(id=%d), do while(true)...", threadIdForLog());
        QVPageTask task;
        // A pause is looked at between pages, while the worker holds neither a page nor the
        // queue's lock; a page already begun is finished.
        if (m_paused.load()) {
            // Held before the next page, if any is left: a run whose pages
            // are all done still ends.
            bool drained = false;
            {
                // The queue's lock is released again before the pause lock is taken, so the two
                // are not held together here.
                std::lock_guard<std::mutex> lock(queue->mutex);
                drained = queue->done.load() && queue->tasks.empty();
            }
            std::unique_lock<std::mutex> lock(m_pauseMutex);
            m_pauseChanged.wait(lock, [this, drained] { return drained || !m_paused.load() || cancel.load(); });
        }
        {
            std::unique_lock<std::mutex> lock(queue->mutex);
            queue->wake.wait(lock, [queue, this] {
                return !queue->tasks.empty() || queue->done.load() || cancel.load();
            });
            // An empty queue at this point means done was set, as the wait ends for no other
            // reason but a cancel. After a cancel the remaining tasks stay queued and are not
            // counted as failed.
            if (cancel.load() || queue->tasks.empty())
                break;
            task = queue->tasks.front();
            queue->tasks.pop_front();
        }

        // One pool for each page, so autoreleased objects don't pile up over a long document.
        // Every way through the page must reach the matching pop below, which is why the handlers
        // catch everything and nothing leaves the loop earlier.
        qv_pushAutoreleasePool();
        QVMessageScope pageScope(queue->sourcePath, task.pageNumber);
        bool ok = false;
        bool dropped = false;
        std::string cause;
        // Reading the page and its contents can run out of memory too.
        ::Page* page = nullptr;
        try {
            page = copy->getPage(task.pageNumber);
            if (!page) {
                cause = "the page could not be read (its page object or the page tree is damaged).";
            } else if (!page->isOk()) {
                cause = "the page object is damaged.";
            } else if (cancel.load()) {
                // The cancel came between the take and the start: the page
                // is dropped like the ones still queued.
                dropped = true;
            } else if (std::string problem = XPDFPageContentProblem(page); !problem.empty()) {
                cause = problem;
            } else {
                // The exporter gets the position counted from 1: page 7 as the second of three
                // requested pages is passed as 7, 2, 3.
                ok = exporter->convertPDFPage(page, task.pageNumber, task.order + 1, task.total, &cancel, 0);
                if (ok)
                    exporter->mergeDocumentPageTempFileInOrderIfReady();
                else
                    cause = exporter->pageFailureCause(task.pageNumber);
            }
        } catch (const std::bad_alloc&) {
            // ok is reset in the handlers because it may already be true: the merge after a
            // converted page can throw as well.
            cause = kQVPageFailureOutOfMemory;
            ok = false;
        } catch (const std::exception& error) {
            cause = error.what();
            ok = false;
        } catch (...) {
            cause = "an unexpected error stopped the page.";
            ok = false;
        }
        // A failure seen after a cancel gets no text, since the cancel may be its cause and the
        // summary then speaks of the cancel alone.
        if (!ok && !dropped && !cancel.load()) {
            if (cause.empty())
                cause = "the page could not be converted.";
            qv_log("Failed to convert page %d: %s", task.pageNumber, cause.c_str());
            std::lock_guard<std::mutex> lock(queue->mutex);
            queue->failures.push_back("Page " + std::to_string(task.pageNumber) + ": " + cause);
        }
        // A damaged page object was handed out too, so it is given back whether or not it could be
        // used.
        if (page)
            copy->doneWithPage(task.pageNumber);
        qv_popAutoreleasePool();
        // Left only after the page and the pool are cleaned up. A dropped page is neither counted
        // nor reported as progress.
        if (dropped)
            break;

        if (ok)
            queue->pagesConverted.fetch_add(1);
        else
            queue->pagesFailed.fetch_add(1);
        // Called on the worker's thread, so several calls may run at once and the delegate must
        // cope with that. The cause is empty for a converted page and valid only during the call.
        if (delegate)
            delegate->converterDidProgress(this, exporter->numberOfPagesCompleted(), task.total, ok,
                                           cause.c_str());
    }
}

// Asks for the end without waiting for it; converterDidFinish still follows for a running
// conversion. With nothing running it only sets the flag, which the next accepted start clears.
void QVPaperlaneMultiThread::stopConversionIfNeed()
{
    if (qv_isLogEnabled())
        qv_log("QVPaperlaneMultiThread::stopConversionIfNeed");
    cancel.exchange(true);
    {
        // Paused workers wake to see the cancel.
        std::lock_guard<std::mutex> lock(m_pauseMutex);
    }
    m_pauseChanged.notify_all();
    // Under the mutex: the conversion thread clears currentExporter under it
    // before the exporter can be ended and destroyed.
    std::lock_guard<std::mutex> lock(mutex);
    // convertPDFCancel runs with the mutex held, so it must not lead back on the same thread to a
    // stop or to _finish, which lock it as well.
    if (currentExporter)
        currentExporter->convertPDFCancel();
}

// The value changes under the mutex the paused workers wait with, so a resume can't slip in
// between a worker's test and its sleep. A start doesn't reset it: a pause set before a conversion
// holds its workers before their first page.
void QVPaperlaneMultiThread::setPaused(bool paused)
{
    {
        std::lock_guard<std::mutex> lock(m_pauseMutex);
        m_paused.store(paused);
    }
    m_pauseChanged.notify_all();
}

} // namespace qv
