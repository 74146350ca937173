// A stub exporter, a recording delegate and a driver whose thread creation
// can be counted or made to fail, for the driver and runner tests.
#pragma once

#include "convert/QVPDFExporter.h"
#include "convert/QVPaperlaneMultiThread.h"
#include "foundation/QVArray.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace qvtest {

// Records every call; joins stored pages strictly in order, like the Office
// documents do.
class StubExporter : public qv::QVPDFExporter {
public:
    // One entry per convertPDFPage call, made before the hook, the delay and the failure check, so
    // pages that go on to fail are listed too.
    struct PageCall {
        int32_t pageNumber;
        int32_t order;
        int32_t total;
        std::thread::id thread;
    };

    int32_t numberOfPagesCompleted() override
    {
        std::lock_guard<std::mutex> lock(mutex);
        return static_cast<int32_t>(joined.size());
    }
    // Counts stored pages still waiting for an earlier order as well as joined ones, so it can run
    // ahead of numberOfPagesCompleted.
    int32_t numberOfPagesWritten() override
    {
        std::lock_guard<std::mutex> lock(mutex);
        return static_cast<int32_t>(joined.size() + stored.size());
    }
    void convertPDFBegin(qv::QVString* formatArg, qv::QVString* outputPathArg,
                         int32_t pageCount) override
    {
        QVPDFExporter::convertPDFBegin(formatArg, outputPathArg, pageCount);
        std::lock_guard<std::mutex> lock(mutex);
        ++beginCount;
        beginPageCount = pageCount;
    }
    bool convertPDFPage(::Page* page, int32_t pageNumber, int32_t order, int32_t total,
                        const std::atomic<bool>* cancelFlagArg, int32_t reserved) override
    {
        QVPDFExporter::convertPDFPage(page, pageNumber, order, total, cancelFlagArg, reserved);
        {
            // Held only while the call is recorded. The mutex is not recursive, so onPage could
            // not call startedPages if the lock were still held, and a slow page would hold up the
            // other workers.
            std::lock_guard<std::mutex> lock(mutex);
            calls.push_back({pageNumber, order, total, std::this_thread::get_id()});
        }
        if (onPage)
            onPage(pageNumber, order);
        // Spreads the delay over 1 to 5 units so that neighbouring pages finish out of order:
        // pages 1 to 5 wait 3, 5, 2, 4 and 1 times workPerPage.
        if (workPerPage.count() > 0)
            std::this_thread::sleep_for(workPerPage * ((pageNumber * 7) % 5 + 1));
        // A failed page is never stored, so its order stays a gap that the merge does not pass:
        // later orders remain in stored and out of joined.
        if (failPages.count(pageNumber)) {
            if (!failCause.empty())
                notePageFailure(pageNumber, failCause);
            return false;
        }
        std::lock_guard<std::mutex> lock(mutex);
        stored[order] = pageNumber;
        return true;
    }
    // Joins the unbroken run that starts at nextOrder. With orders 2 and 3 stored and nextOrder 1
    // nothing moves; once order 1 arrives, a single call joins all three and leaves nextOrder at
    // 4. Finding nothing to join still returns true.
    bool mergeDocumentPageTempFileInOrderIfReady() override
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (auto next = stored.find(nextOrder); next != stored.end(); next = stored.find(nextOrder)) {
            joined.push_back(next->second);
            stored.erase(next);
            ++nextOrder;
        }
        return true;
    }
    void convertPDFEnd(int32_t) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        ++endCount;
        if (!endFailure.empty())
            noteConversionFailure(endFailure);
    }
    void convertPDFCancel() override { ++cancelCount; }

    // Page numbers in the order their calls began, copied under the lock so it can be used while
    // workers are still running.
    std::vector<int32_t> startedPages()
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<int32_t> pages;
        for (const PageCall& call : calls)
            pages.push_back(call.pageNumber);
        return pages;
    }

    // Guards the recorded calls, the stored and joined pages, nextOrder and the begin and end
    // counts; cancelCount is atomic instead.
    std::mutex mutex;
    std::vector<PageCall> calls;
    // Page numbers keyed by order, holding those converted but not yet joined.
    std::map<int32_t, int32_t> stored;
    std::vector<int32_t> joined;
    int32_t nextOrder = 1;
    int beginCount = 0;
    int32_t beginPageCount = -1;
    int endCount = 0;
    std::atomic<int> cancelCount{0};
    // Set before the start; read by the workers.
    std::set<int32_t> failPages;
    // Noted as the cause of each failed page when not empty.
    std::string failCause;
    // Noted by convertPDFEnd as the output's failure when not empty.
    std::string endFailure;
    std::chrono::microseconds workPerPage{0};
    // Runs on the thread that converts the page, without the mutex, so several workers may be in
    // it at once.
    std::function<void(int32_t pageNumber, int32_t order)> onPage;
};

// Keeps what the driver reports as a list of event names plus the latest values, all under one
// mutex, and lets a test block until a given number of conversions have finished.
class RecordingDelegate : public qv::QVPaperlaneMultiThreadDelegate {
public:
    void converterDidStart(qv::QVPaperlaneMultiThread*, bool started, const char*) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        events.push_back(started ? "start" : "start-failed");
    }
    void converterDidFinish(qv::QVPaperlaneMultiThread*, bool successArg, const char* messageArg,
                            int32_t converted, int32_t failed) override
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            events.push_back("finish");
            success = successArg;
            // A std::string cannot be built from a null pointer, and the marker keeps a null
            // message distinct from an empty one.
            message = messageArg ? messageArg : "(null)";
            pagesConverted = converted;
            pagesFailed = failed;
        }
        // Called unlocked so the hook can use countOf, and before finishes is raised so that
        // waitForFinishes returns only after the hook is done.
        if (onFinish)
            onFinish();
        std::lock_guard<std::mutex> lock(mutex);
        ++finishes;
        finished.notify_all();
    }
    void converterDidProgress(qv::QVPaperlaneMultiThread*, int32_t completed, int32_t total,
                              bool pageOk, const char*) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        events.push_back(pageOk ? "progress" : "progress-failed");
        // Keeps the highest count seen, even if a later report carries a lower one.
        maxCompleted = std::max(maxCompleted, completed);
        progressTotal = total;
    }
    void converterWillSave(qv::QVPaperlaneMultiThread*) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        events.push_back("willSave");
    }

    // True when `count` conversions have finished within the time limit.
    bool waitForFinishes(int count, std::chrono::seconds limit = std::chrono::seconds(60))
    {
        std::unique_lock<std::mutex> lock(mutex);
        // The count is cumulative, so a finish that came before the wait still satisfies it, and
        // waiting for a second conversion takes a count of 2.
        return finished.wait_for(lock, limit, [&] { return finishes >= count; });
    }

    int countOf(const std::string& event)
    {
        std::lock_guard<std::mutex> lock(mutex);
        int n = 0;
        for (const std::string& e : events)
            n += e == event;
        return n;
    }

    std::mutex mutex;
    std::condition_variable finished;
    std::vector<std::string> events;
    int finishes = 0;
    bool success = false;
    std::string message;
    // Stays -1 until a finish is reported, which tells that apart from zero pages.
    int32_t pagesConverted = -1;
    int32_t pagesFailed = -1;
    int32_t maxCompleted = 0;
    int32_t progressTotal = -1;
    std::function<void()> onFinish;
};

// Counts the threads the driver starts (the conversion thread first, then
// its workers); creations from number failFrom on (0-based) fail.
class CountingDriver : public qv::QVPaperlaneMultiThread {
public:
    using QVPaperlaneMultiThread::QVPaperlaneMultiThread;
    std::atomic<int> created{0};
    std::atomic<int> failFrom{-1};

protected:
    std::thread _createThread(std::function<void()> body) override
    {
        // Numbered before the check, so failed attempts count in created too. With failFrom 0 the
        // conversion thread itself fails; with 1 it starts and the first worker fails. A negative
        // value lets every creation through.
        const int number = created++;
        const int limit = failFrom.load();
        if (limit >= 0 && number >= limit)
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                                    "no thread for the test");
        return QVPaperlaneMultiThread::_createThread(std::move(body));
    }
};

// A new (owned) array of QVNumber page numbers.
inline qv::QVArray* pageArray(const std::vector<int32_t>& pages)
{
    qv::QVArray* array = new qv::QVArray();
    for (int32_t page : pages)
        array->addObject(page);
    return array;
}

} // namespace qvtest
