// The conversion driver alone: a 200-page PDF through an exporter that does
// a fixed amount of arithmetic per page, over 1 to 16 page workers. Reports
// pages per second (wall clock); scaling should stay near linear up to the
// number of cores.
//
//   cmake -S . -B build-bench -G Ninja -DPAPERLANE_BUILD_BENCH=ON
//   cmake --build build-bench --target bench_QVPaperlaneMultiThreadBench
//   build-bench/bin/bench_QVPaperlaneMultiThreadBench
#include "convert/CairoPdf.h"
#include "convert/QVPDFExporter.h"
#include "convert/QVPDFOptions.h"
#include "convert/QVPaperlaneMultiThread.h"
#include "foundation/QVArray.h"
#include "foundation/QVObject.h"
#include "foundation/QVString.h"

#include <benchmark/benchmark.h>

#include <Page.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>

using namespace qv;

namespace {

constexpr int kPages = 200;
// About a few milliseconds of work per page on one core.
constexpr uint64_t kWorkSteps = 1'000'000;

// Does the same arithmetic for every page and joins nothing.
class FixedWorkExporter : public QVPDFExporter {
public:
    bool convertPDFPage(::Page* page, int32_t pageNumber, int32_t, int32_t,
                        const std::atomic<bool>*, int32_t) override
    {
        uint64_t state = static_cast<uint64_t>(pageNumber) + static_cast<uint64_t>(page->getMediaWidth());
        for (uint64_t i = 0; i < kWorkSteps; ++i)
            state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        benchmark::DoNotOptimize(state);
        return true;
    }
};

class WaitingDelegate : public QVPaperlaneMultiThreadDelegate {
public:
    void converterDidStart(QVPaperlaneMultiThread*, bool, const char*) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        finished = false;
    }
    void converterDidFinish(QVPaperlaneMultiThread*, bool successArg, const char*, int32_t,
                            int32_t) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        success = successArg;
        finished = true;
        done.notify_all();
    }
    void converterDidProgress(QVPaperlaneMultiThread*, int32_t, int32_t, bool, const char*) override {}
    void converterWillSave(QVPaperlaneMultiThread*) override {}

    void wait()
    {
        std::unique_lock<std::mutex> lock(mutex);
        done.wait(lock, [this] { return finished; });
    }

    std::mutex mutex;
    std::condition_variable done;
    bool finished = true;
    bool success = false;
};

qvtest::ScratchFolder* g_scratch = nullptr;

const std::string& benchmarkPdf()
{
    static const std::string path = [] {
        g_scratch = new qvtest::ScratchFolder();
        const std::string file = g_scratch->file("200pages.pdf");
        if (!qvtest::makeCairoPdf(file, kPages)) {
            std::fprintf(stderr, "cannot write %s\n", file.c_str());
            std::exit(1);
        }
        return file;
    }();
    return path;
}

void BM_DriverPagesPerSecond(benchmark::State& state)
{
    QVAutoreleaseScope pool;
    WaitingDelegate delegate;
    QVPaperlaneMultiThread driver(&delegate);
    if (!driver.isConfigured()) {
        state.SkipWithError(driver.configurationError());
        return;
    }
    QVPDFOptions options;
    options.threadMax = static_cast<int32_t>(state.range(0));
    QVString* path = QVString::stringWithCString(benchmarkPdf().c_str());
    QVArray* pages = new QVArray();
    for (int32_t n = 1; n <= kPages; ++n)
        pages->addObject(n);

    for (auto _ : state) {
        FixedWorkExporter exporter;
        driver.startConversion(&exporter, path, nullptr, pages, nullptr, nullptr, &options);
        delegate.wait();
        if (!delegate.success) {
            state.SkipWithError("the conversion failed");
            break;
        }
    }
    pages->release();
    state.counters["pages/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kPages, benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK(BM_DriverPagesPerSecond)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Arg(16)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
