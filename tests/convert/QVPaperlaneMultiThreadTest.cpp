/*
 * Runs the conversion driver from start to finish callback over small generated PDFs, with a stub
 * exporter in place of a real output format and a delegate that records what it is told. The
 * fixture makes the PDFs once for the suite. A test usually goes through convert(), which starts a
 * run and blocks until the delegate has counted one more finish, so results are read after the run
 * has ended. Tests about thread creation use a driver whose thread starts are counted and can be
 * made to fail.
 */
#include "convert/CairoPdf.h"
#include "convert/DriverTestSupport.h"
#include "convert/QVPDFOptions.h"
#include "convert/QVPaperlaneMultiThread.h"
#include "foundation/QVArray.h"
#include "foundation/QVString.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <fstream>
#include <iterator>
#include <memory>
#include <numeric>
#include <set>

using namespace qv;
using qvtest::CountingDriver;
using qvtest::RecordingDelegate;
using qvtest::StubExporter;

namespace {

// The scratch folder is static and shared by the suite, while options belongs to the fixture
// object, which gtest builds anew for each test. A thread setting left by one test therefore never
// reaches the next.
class DriverTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Must come first: pdf() and file() go through s_scratch, which is null until here.
        s_scratch = new qvtest::ScratchFolder();
        // Only 3 and 50 pages are generated, so pdf() called with another count names a file that
        // nobody made.
        ASSERT_TRUE(qvtest::makeCairoPdf(pdf(3), 3));
        ASSERT_TRUE(qvtest::makeCairoPdf(pdf(50), 50));
    }
    static void TearDownTestSuite()
    {
        delete s_scratch;
        s_scratch = nullptr;
    }
    static std::string pdf(int pages) { return s_scratch->file(std::to_string(pages) + "pages.pdf"); }
    static std::string file(const std::string& name) { return s_scratch->file(name); }

    // The strings from stringWithCString are never released by the tests; they rely on this pool.
    // TearDown pops it after the test body has returned, when the local driver, delegate and
    // exporter are already destroyed.
    void SetUp() override { qv_pushAutoreleasePool(); }
    void TearDown() override { qv_popAutoreleasePool(); }

    // Starts one conversion and waits for its end.
    void convert(QVPaperlaneMultiThread& driver, RecordingDelegate& delegate, StubExporter& exporter,
                 const std::string& path, const std::vector<int32_t>& pages, int32_t threadMax,
                 const char* password = nullptr)
    {
        // The driver gets a pointer to this member, so options has to outlive the run. Being part
        // of the fixture, it does, even when a run is started from a callback.
        options.threadMax = threadMax;
        QVArray* array = qvtest::pageArray(pages);
        // Read before the start, because a short run may finish before startConversion() returns.
        // Counting from the old value also lets one delegate serve several runs: after one finish,
        // before is 1 and the wait is for 2.
        const int before = delegate.finishes;
        driver.startConversion(&exporter, QVString::stringWithCString(path.c_str()),
                               password ? QVString::stringWithCString(password) : nullptr, array,
                               QVString::stringWithCString("test"),
                               QVString::stringWithCString(file("out.test").c_str()), &options);
        // This drops the test's reference while the run may still be going, so the run cannot lean
        // on it for the page array.
        array->release();
        ASSERT_TRUE(delegate.waitForFinishes(before + 1));
    }

    QVPDFOptions options;
    static qvtest::ScratchFolder* s_scratch;
};

qvtest::ScratchFolder* DriverTest::s_scratch = nullptr;

// Both ends are included: range(1, 5) gives 1, 2, 3, 4, 5. A first above last gives an empty
// vector.
std::vector<int32_t> range(int32_t first, int32_t last)
{
    std::vector<int32_t> pages;
    for (int32_t n = first; n <= last; ++n)
        pages.push_back(n);
    return pages;
}

} // namespace

// With a single worker there is no overlap between pages, so the exact sequence of calls, joins
// and events can be compared.
TEST_F(DriverTest, OneWorkerTakesPagesInRequestOrder)
{
    RecordingDelegate delegate;
    QVPaperlaneMultiThread driver(&delegate);
    StubExporter exporter;
    convert(driver, delegate, exporter, pdf(3), {3, 1, 2}, 1);

    ASSERT_EQ(exporter.calls.size(), 3u);
    // Each pair is page number and order, where order is the 1-based place in the request and not
    // in the PDF: page 3 is asked for first and gets order 1.
    const int32_t expected[][2] = {{3, 1}, {1, 2}, {2, 3}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(exporter.calls[i].pageNumber, expected[i][0]);
        EXPECT_EQ(exporter.calls[i].order, expected[i][1]);
        EXPECT_EQ(exporter.calls[i].total, 3);
    }
    EXPECT_EQ(exporter.joined, (std::vector<int32_t>{3, 1, 2}));
    EXPECT_TRUE(delegate.success);
    EXPECT_EQ(delegate.message, "");
    // One progress event follows for each page, and willSave comes after the last page but before
    // finish.
    EXPECT_EQ(delegate.events,
              (std::vector<std::string>{"start", "progress", "progress", "progress", "willSave", "finish"}));
    EXPECT_EQ(delegate.maxCompleted, 3);
    EXPECT_EQ(exporter.beginCount, 1);
    EXPECT_EQ(exporter.endCount, 1);
    EXPECT_FALSE(driver.converting());
}

TEST_F(DriverTest, PagesJoinInRequestOrderWhateverTheThreadCount)
{
    // A scrambled request of all 50 pages; pages take different times, so
    // they finish out of order.
    std::vector<int32_t> request = range(1, 50);
    // Swapping keeps every page exactly once, and the fixed formula gives the same scramble on
    // each run, so a failure can be repeated. For example, i = 0 swaps with index 5 and i = 1 with
    // index 22.
    for (size_t i = 0; i < request.size(); ++i)
        std::swap(request[i], request[(i * 17 + 5) % request.size()]);

    for (int32_t threads : {1, 2, 4, 16}) {
        RecordingDelegate delegate;
        QVPaperlaneMultiThread driver(&delegate);
        StubExporter exporter;
        // The added work makes it likely that several workers are busy at once; without it one
        // worker could empty the list before the others begin.
        exporter.workPerPage = std::chrono::microseconds(200);
        convert(driver, delegate, exporter, pdf(50), request, threads);

        EXPECT_EQ(exporter.joined, request) << threads << " threads";
        std::set<int32_t> orders;
        std::set<std::thread::id> workers;
        for (const auto& call : exporter.calls) {
            orders.insert(call.order);
            workers.insert(call.thread);
            EXPECT_EQ(call.total, 50);
        }
        // Fifty distinct whole numbers with smallest 1 and largest 50 leave no gap, so every order
        // from 1 to 50 was handed out.
        EXPECT_EQ(orders.size(), 50u);
        EXPECT_EQ(*orders.begin(), 1);
        EXPECT_EQ(*orders.rbegin(), 50);
        // An upper bound and not an equality: a worker that starts late may find no page left and
        // then never appears in the calls.
        EXPECT_LE(workers.size(), static_cast<size_t>(threads));
        EXPECT_TRUE(delegate.success) << delegate.message;
        EXPECT_EQ(delegate.pagesConverted, 50);
        EXPECT_EQ(delegate.pagesFailed, 0);
        EXPECT_EQ(delegate.maxCompleted, 50);
        EXPECT_EQ(delegate.events.front(), "start");
        // The progress events in between are not compared one by one; what matters here is that
        // willSave is next to last, directly before finish.
        EXPECT_EQ(delegate.events[delegate.events.size() - 2], "willSave");
        EXPECT_EQ(delegate.events.back(), "finish");
    }
}

TEST_F(DriverTest, DuplicatesAreConvertedTwiceAndInvalidNumbersSkipped)
{
    RecordingDelegate delegate;
    QVPaperlaneMultiThread driver(&delegate);
    StubExporter exporter;
    // The PDF has pages 1 to 3, so 0, 99 and -1 drop out and 2, 2, 3 remain. One worker keeps the
    // started order predictable.
    convert(driver, delegate, exporter, pdf(3), {0, 2, 99, 2, -1, 3}, 1);

    // total counts the valid numbers only, so the last page has order == total.
    EXPECT_EQ(exporter.beginPageCount, 3);
    ASSERT_EQ(exporter.calls.size(), 3u);
    EXPECT_EQ(exporter.startedPages(), (std::vector<int32_t>{2, 2, 3}));
    EXPECT_EQ(exporter.calls.back().order, 3);
    EXPECT_EQ(exporter.calls.back().total, 3);
    EXPECT_EQ(delegate.progressTotal, 3);
    EXPECT_TRUE(delegate.success);
    EXPECT_EQ(delegate.pagesConverted, 3);
}

// The worker count follows from threadMax raised to at least 1, then limited to 16 and to the
// number of requested pages.
TEST_F(DriverTest, WorkerCountIsClampedToSixteenAndToThePages)
{
    const struct {
        int32_t threadMax;
        int32_t pages;
        int expectedWorkers;
    } cases[] = {{0, 10, 1}, {-3, 10, 1}, {1, 10, 1}, {4, 50, 4}, {40, 50, 16}, {8, 2, 2}};
    for (const auto& row : cases) {
        RecordingDelegate delegate;
        CountingDriver driver(&delegate);
        StubExporter exporter;
        convert(driver, delegate, exporter, pdf(50), range(1, row.pages), row.threadMax);
        // One conversion thread, then the workers.
        EXPECT_EQ(driver.created.load() - 1, row.expectedWorkers)
            << "threadMax " << row.threadMax << ", " << row.pages << " pages";
        EXPECT_EQ(exporter.calls.size(), static_cast<size_t>(row.pages));
    }
}

TEST_F(DriverTest, CancelStopsWorkersAtTheirNextTake)
{
    RecordingDelegate delegate;
    QVPaperlaneMultiThread driver(&delegate);
    StubExporter exporter;
    // The stop is requested from inside the export of the fifth page, on the worker's own thread.
    // That page is already taken and completes its call; the worker notices the stop when it asks
    // for the sixth, so pages 1 to 5 are started.
    exporter.onPage = [&](int32_t, int32_t order) {
        if (order == 5)
            driver.stopConversionIfNeed();
    };
    convert(driver, delegate, exporter, pdf(50), range(1, 50), 1);

    EXPECT_EQ(exporter.startedPages(), range(1, 5));
    EXPECT_EQ(exporter.cancelCount.load(), 1);
    // A cancelled run skips willSave but still ends the exporter once, matching its begin. Pages
    // that were never taken do not count as failed.
    EXPECT_EQ(delegate.countOf("willSave"), 0);
    EXPECT_EQ(exporter.endCount, 1);
    EXPECT_FALSE(delegate.success);
    EXPECT_EQ(delegate.message, kQVMessageCanceled);
    EXPECT_EQ(delegate.pagesFailed, 0);
}

TEST_F(DriverTest, CancelWithManyWorkersLeavesOnlyPagesInFlight)
{
    RecordingDelegate delegate;
    QVPaperlaneMultiThread driver(&delegate);
    StubExporter exporter;
    exporter.workPerPage = std::chrono::microseconds(500);
    // Atomics, because onPage is called from up to four workers at the same time.
    std::atomic<bool> stopped{false};
    std::atomic<int> startedAfterStop{0};
    exporter.onPage = [&](int32_t, int32_t order) {
        if (stopped.load())
            ++startedAfterStop;
        if (order == 5) {
            driver.stopConversionIfNeed();
            // Set after stopConversionIfNeed() has returned, so each page counted from now on
            // started when the cancel was already in force. Of four workers one is inside this
            // call, which leaves at most three others with a page in hand.
            stopped.store(true);
        }
    };
    convert(driver, delegate, exporter, pdf(50), range(1, 50), 4);

    // Only a page another worker had already taken when the flag was set may
    // still start; no worker takes one afterwards.
    EXPECT_LE(startedAfterStop.load(), 3);
    EXPECT_EQ(delegate.countOf("willSave"), 0);
    EXPECT_EQ(exporter.endCount, 1);
    EXPECT_EQ(delegate.message, kQVMessageCanceled);
}

// Calls startConversion() directly, since convert() would block until the first run ended and no
// second start could overlap with it.
TEST_F(DriverTest, SecondStartWhileConvertingIsIgnored)
{
    RecordingDelegate delegate;
    QVPaperlaneMultiThread driver(&delegate);
    StubExporter first;
    std::mutex gateMutex;
    std::condition_variable gate;
    bool open = false;
    std::atomic<bool> inPage{false};
    // Holds the single worker inside page 1 until the test opens the gate. Page 2 passes later
    // without waiting, because open is then already true.
    first.onPage = [&](int32_t, int32_t) {
        inPage.store(true);
        std::unique_lock<std::mutex> lock(gateMutex);
        gate.wait(lock, [&] { return open; });
    };
    options.threadMax = 1;
    QVArray* pages = qvtest::pageArray({1, 2});
    driver.startConversion(&first, QVString::stringWithCString(pdf(3).c_str()), nullptr, pages,
                           QVString::stringWithCString("test"), nullptr, &options);
    // Once the worker is inside a page the first run is surely under way, so the second start
    // below meets a busy driver and not one still getting ready.
    while (!inPage.load())
        std::this_thread::yield();

    StubExporter second;
    QVArray* otherPages = qvtest::pageArray({3});
    driver.startConversion(&second, QVString::stringWithCString(pdf(50).c_str()), nullptr,
                           otherPages, QVString::stringWithCString("other"), nullptr, &options);
    EXPECT_STREQ(driver.pdfPath->bytes, pdf(3).c_str());
    // Compares pointers: the driver still holds the very array of the first request. This is why
    // the test keeps its own reference to pages until the end.
    EXPECT_EQ(driver.pageNumbers, pages);
    EXPECT_STREQ(driver.format->bytes, "test");
    EXPECT_FALSE(driver.cancel.load());
    EXPECT_EQ(delegate.countOf("start"), 1);

    {
        // The flag changes under the mutex that the waiting worker uses. Without it the change and
        // the notify could fall between the worker's check and its sleep, and the worker would
        // never wake.
        std::lock_guard<std::mutex> lock(gateMutex);
        open = true;
    }
    gate.notify_all();
    ASSERT_TRUE(delegate.waitForFinishes(1));
    EXPECT_TRUE(delegate.success);
    EXPECT_EQ(second.beginCount, 0);
    EXPECT_TRUE(second.calls.empty());
    pages->release();
    otherPages->release();
}

TEST_F(DriverTest, NextDocumentStartsFromConverterDidFinish)
{
    RecordingDelegate delegate;
    QVPaperlaneMultiThread driver(&delegate);
    StubExporter first;
    StubExporter second;
    QVArray* secondPages = qvtest::pageArray({2, 1});
    // Made with new and released by hand at the end, as the finish callback uses it at a moment
    // the test does not control.
    QVString* secondPath = new QVString(-1, pdf(3).c_str());
    bool startedSecond = false;
    delegate.onFinish = [&] {
        // The second run ends in this same callback. Without the flag, each finish would start
        // another run.
        if (startedSecond)
            return;
        startedSecond = true;
        // A start during a conversion is ignored, so this one takes effect only if the driver no
        // longer counts itself as converting when it reports the finish.
        driver.startConversion(&second, secondPath, nullptr, secondPages, nullptr, nullptr, &options);
    };
    convert(driver, delegate, first, pdf(3), {1, 2, 3}, 2);
    // convert() returned after the first finish; the second run needs its own wait before its
    // results are read and its array is released.
    ASSERT_TRUE(delegate.waitForFinishes(2));

    EXPECT_EQ(first.joined, (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(second.joined, (std::vector<int32_t>{2, 1}));
    EXPECT_EQ(delegate.countOf("start"), 2);
    EXPECT_TRUE(delegate.success);
    secondPages->release();
    secondPath->release();
}

TEST_F(DriverTest, FailedPagesMakeTheRunFail)
{
    RecordingDelegate delegate;
    QVPaperlaneMultiThread driver(&delegate);
    StubExporter exporter;
    // Page 2 fails through the stub's own failure report and page 3 through an exception, so both
    // routes are covered in one run and only page 1 converts.
    exporter.failPages = {2};
    exporter.failCause = "the page image could not be drawn.";
    // A page that raises fails with the exception's text as its cause.
    exporter.onPage = [](int32_t pageNumber, int32_t) {
        if (pageNumber == 3)
            throw std::runtime_error("out of glyph space");
    };
    convert(driver, delegate, exporter, pdf(3), {1, 2, 3}, 2);

    EXPECT_FALSE(delegate.success);
    EXPECT_EQ(delegate.pagesConverted, 1);
    EXPECT_EQ(delegate.pagesFailed, 2);
    // rfind with position 0 can match only at the very start, which makes it a test for a prefix.
    // The two causes are then searched for separately, so their order in the message does not
    // matter.
    EXPECT_EQ(delegate.message.rfind("2 of 3 pages could not be converted. Page ", 0), 0u) << delegate.message;
    EXPECT_NE(delegate.message.find("Page 2: the page image could not be drawn."), std::string::npos);
    EXPECT_NE(delegate.message.find("Page 3: out of glyph space"), std::string::npos);
    EXPECT_EQ(delegate.countOf("progress-failed"), 2);
    // Unlike a cancel, failed pages do not stop the output from being saved.
    EXPECT_EQ(delegate.countOf("willSave"), 1);
    EXPECT_EQ(exporter.endCount, 1);
}

// An output that cannot be saved fails the run with the exporter's cause
// first; the pages keep their own counts and causes.
TEST_F(DriverTest, AnOutputThatCannotBeSavedFailsWithItsCause)
{
    RecordingDelegate delegate;
    QVPaperlaneMultiThread driver(&delegate);
    StubExporter exporter;
    exporter.endFailure = "The output file could not be written: cannot write x.docx: No space left on device.";
    convert(driver, delegate, exporter, pdf(3), {1, 2, 3}, 2);
    EXPECT_FALSE(delegate.success);
    EXPECT_EQ(delegate.pagesConverted, 3);
    EXPECT_EQ(delegate.pagesFailed, 0);
    EXPECT_EQ(delegate.message, exporter.endFailure);

    // Same driver, delegate and exporter again, with endFailure still set. The counts become 2 and
    // 1, not 5 and 1, so they belong to one run. The message now has the save failure first and
    // the page summary after it.
    exporter.failPages = {2};
    convert(driver, delegate, exporter, pdf(3), {1, 2, 3}, 2);
    EXPECT_EQ(delegate.pagesConverted, 2);
    EXPECT_EQ(delegate.pagesFailed, 1);
    EXPECT_EQ(delegate.message.rfind(exporter.endFailure + " 1 of 3 pages could not be converted.", 0), 0u)
        << delegate.message;
}

TEST_F(DriverTest, ExporterExceptionFailsOnlyThatPage)
{
    RecordingDelegate delegate;
    QVPaperlaneMultiThread driver(&delegate);
    StubExporter exporter;
    exporter.onPage = [](int32_t pageNumber, int32_t) {
        if (pageNumber == 1)
            throw std::runtime_error("broken page");
    };
    // One worker on purpose: the thread that met the exception on page 1 must itself go on to
    // pages 2 and 3.
    convert(driver, delegate, exporter, pdf(3), {1, 2, 3}, 1);
    EXPECT_EQ(delegate.pagesConverted, 2);
    EXPECT_EQ(delegate.pagesFailed, 1);
    EXPECT_FALSE(delegate.success);
}

TEST_F(DriverTest, FilesThatCannotBeOpenedFailWithoutExporterCalls)
{
    qvtest::ScratchFolder local;
    // A PDF cut off after its first bytes, and text that is no PDF at all.
    {
        const std::string bytes = qvtest::readFile(pdf(3));
        std::ofstream(local.file("truncated.pdf"), std::ios::binary) << bytes.substr(0, 200);
        std::ofstream(local.file("garbage.pdf"), std::ios::binary) << "This is not a PDF file.\n";
    }
    const struct {
        std::string path;
        const char* message;
    } cases[] = {
        {local.file("truncated.pdf"), kQVMessageCannotOpen},
        {local.file("garbage.pdf"), kQVMessageCannotOpen},
        {local.file("missing.pdf"), kQVMessageFileMissing},
        {local.path(), kQVMessageFileMissing},
    };
    for (const auto& row : cases) {
        RecordingDelegate delegate;
        QVPaperlaneMultiThread driver(&delegate);
        StubExporter exporter;
        convert(driver, delegate, exporter, row.path, {1}, 2);
        EXPECT_FALSE(delegate.success) << row.path;
        // A file that cannot be opened says why after the common sentence.
        EXPECT_EQ(delegate.message.rfind(row.message, 0), 0u) << row.path << ": " << delegate.message;
        // A cut PDF is a damaged one; text is no PDF at all.
        if (row.path == local.file("truncated.pdf"))
            EXPECT_NE(delegate.message.find("(parser error 3"), std::string::npos) << delegate.message;
        if (row.path == local.file("garbage.pdf"))
            EXPECT_NE(delegate.message.find("The file is not a PDF document (it looks like text)"), std::string::npos)
                << delegate.message;
        // The exporter is neither begun nor ended when the document does not open, yet the
        // delegate still gets its start and finish pair.
        EXPECT_EQ(exporter.beginCount, 0) << row.path;
        EXPECT_EQ(exporter.endCount, 0) << row.path;
        EXPECT_EQ(delegate.events, (std::vector<std::string>{"start", "finish"})) << row.path;
    }
}

TEST_F(DriverTest, EncryptedPdfNeedsItsPassword)
{
    const std::string encrypted = file("encrypted.pdf");
    ASSERT_EQ(qvtest::encryptPdf(pdf(3), encrypted, "user-secret", "owner-secret"), 0)
        << "qpdf is needed (scripts/install-deps.sh)";
    const struct {
        const char* password;
        bool opens;
    } cases[] = {{"user-secret", true}, {"owner-secret", true}, {"wrong", false}, {nullptr, false}};
    // Either password opens the file. A wrong one and none at all give the same message, so a
    // caller cannot tell the two apart from it.
    for (const auto& row : cases) {
        RecordingDelegate delegate;
        QVPaperlaneMultiThread driver(&delegate);
        StubExporter exporter;
        convert(driver, delegate, exporter, encrypted, {1, 2, 3}, 2, row.password);
        const char* label = row.password ? row.password : "(none)";
        EXPECT_EQ(delegate.success, row.opens) << label;
        if (row.opens) {
            EXPECT_EQ(exporter.joined, (std::vector<int32_t>{1, 2, 3})) << label;
        } else {
            EXPECT_EQ(delegate.message, std::string(kQVMessageCannotOpen) +
                                            " It is encrypted and the password is missing or wrong (parser error 4).")
                << label;
            EXPECT_EQ(exporter.beginCount, 0) << label;
        }
    }
}

// No pages is a success and not an error. The exporter is left alone and there is no willSave, as
// there is nothing to save.
TEST_F(DriverTest, EmptyRequestEndsWithoutExporterCalls)
{
    RecordingDelegate delegate;
    QVPaperlaneMultiThread driver(&delegate);
    StubExporter exporter;
    convert(driver, delegate, exporter, pdf(3), {}, 2);
    EXPECT_TRUE(delegate.success);
    EXPECT_EQ(exporter.beginCount, 0);
    EXPECT_EQ(delegate.events, (std::vector<std::string>{"start", "finish"}));
}

TEST_F(DriverTest, ConversionThreadThatCannotStartIsReportedAndTheDriverRecovers)
{
    RecordingDelegate delegate;
    CountingDriver driver(&delegate);
    StubExporter failed;
    // failFrom is the index of the first thread whose creation fails: 0 is the conversion thread,
    // 1 the first worker, and -1 turns the failures off.
    driver.failFrom = 0;
    convert(driver, delegate, failed, pdf(3), {1}, 1);
    EXPECT_FALSE(delegate.success);
    EXPECT_EQ(delegate.message, std::string(kQVMessageCannotStart) +
                                    " No thread could be made for it (no thread for the test: Resource "
                                    "temporarily unavailable).");
    // The finish arrives even though no conversion thread ran, and the driver must leave its
    // converting state. Otherwise the next start on it would be ignored.
    EXPECT_FALSE(driver.converting());
    EXPECT_EQ(failed.beginCount, 0);

    driver.failFrom = -1;
    StubExporter next;
    convert(driver, delegate, next, pdf(3), {1, 2}, 1);
    EXPECT_TRUE(delegate.success);
    EXPECT_EQ(next.joined, (std::vector<int32_t>{1, 2}));
}

TEST_F(DriverTest, NoWorkerMeansEveryPageFailed)
{
    RecordingDelegate delegate;
    CountingDriver driver(&delegate);
    driver.failFrom = 1; // the conversion thread starts, no worker does
    StubExporter exporter;
    convert(driver, delegate, exporter, pdf(3), {1, 2, 3}, 4);
    EXPECT_FALSE(delegate.success);
    EXPECT_EQ(delegate.pagesConverted, 0);
    EXPECT_EQ(delegate.pagesFailed, 3);
    // The conversion thread did run, so the exporter is begun and ended as usual although no page
    // was ever taken.
    EXPECT_EQ(exporter.beginCount, 1);
    EXPECT_EQ(exporter.endCount, 1);
    // The pages nobody took say why.
    EXPECT_EQ(delegate.message, "3 of 3 pages could not be converted. Pages 1-3: no page worker could be started "
                                "(no thread for the test: Resource temporarily unavailable).");
}

TEST_F(DriverTest, MissingParserConfigurationIsAClearError)
{
    RecordingDelegate delegate;
    const std::string missing = file("no-such-folder/cmapfile");
    // The capture has to surround the constructor, because the missing file is reported there and
    // not when a conversion starts.
    testing::internal::CaptureStderr();
    QVPaperlaneMultiThread driver(&delegate, missing.c_str());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "error, strMapFile isn't exist: " + missing + "\n");
    EXPECT_FALSE(driver.isConfigured());

    StubExporter exporter;
    // The driver still accepts the start and reports the missing configuration through the normal
    // finish callback, before any exporter call.
    convert(driver, delegate, exporter, pdf(3), {1}, 1);
    EXPECT_FALSE(delegate.success);
    EXPECT_EQ(delegate.message, "The PDF parser configuration is missing: " + missing);
    EXPECT_EQ(exporter.beginCount, 0);
    EXPECT_FALSE(driver.converting());
}

TEST_F(DriverTest, BundledParserConfigurationIsFound)
{
    RecordingDelegate delegate;
    QVPaperlaneMultiThread driver(&delegate);
    EXPECT_TRUE(driver.isConfigured()) << driver.configurationError();
    ASSERT_NE(driver.cmapFile, nullptr);
    const std::string folder(driver.cmapFile->bytes);
    // Despite its name, folder holds the path of the configuration file; cutting it at the last
    // slash gives the directory.
    const std::string dataFolder = folder.substr(0, folder.rfind('/'));
    // poppler-data copied beside the configuration file.
    EXPECT_TRUE(std::filesystem::is_directory(dataFolder + "/cMap"));
    EXPECT_TRUE(std::filesystem::is_directory(dataFolder + "/cidToUnicode"));
}

// Cancels race with the end of each conversion while the delegate destroys
// the finished exporter: the cancel must never reach a destroyed exporter
// (the sanitizer builds catch it if it does).
TEST_F(DriverTest, CancelRacingTheEndNeverTouchesAFinishedExporter)
{
    RecordingDelegate delegate;
    QVPaperlaneMultiThread driver(&delegate);
    std::atomic<bool> running{true};
    // Keeps cancelling through all twenty runs, so a cancel can land before, during or after any
    // stage of a run.
    std::thread canceller([&] {
        while (running.load()) {
            driver.stopConversionIfNeed();
            std::this_thread::yield();
        }
    });
    for (int run = 0; run < 20; ++run) {
        auto* exporter = new StubExporter();
        // The pointer is captured by value, since the loop variable changes with each run. From
        // this callback on the exporter is gone, and convert() does not use it after the start.
        delegate.onFinish = [exporter] { delete exporter; };
        // No success check: depending on timing a run may complete or end as cancelled.
        convert(driver, delegate, *exporter, pdf(3), {1, 2, 3}, 2);
    }
    // Cleared before the join, or the canceller would loop forever. The join comes before the
    // driver it uses goes out of scope.
    running.store(false);
    canceller.join();
    // Every run reported exactly one finish, whether it was cancelled or not.
    EXPECT_EQ(delegate.finishes, 20);
}
