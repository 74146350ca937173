// Every page of every PDF in the shared corpus (../shared/corpus beside the
// source tree) and in the test fixtures is scanned twice, annotations
// included, with the image kit writing the pictures: each page must end with
// the status -3 (a damaged page may answer -1), nothing may crash or hang,
// and both runs must list the same callbacks. Files are spread over a few
// threads, one document per thread, as the conversion's page workers do.
// Skipped when the corpus folder is absent. The hostile set (bombs, runaway
// pages) is left out here: scanning it without bounds never ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <Error.h>
#include <GlobalParams.h>
#include <PDFDoc.h>
#include <Page.h>
#include <goo/GooString.h>

#include "../pdf/RecordingDelegate.h"
#include "CorpusFiles.h"
#include "foundation/QVObject.h"
#include "foundation/QVString.h"
#include "image/XPDFImageKitScannerExporter.h"
#include "pdf/XPDFScanner.h"

namespace fs = std::filesystem;

namespace {

using corpustest::ignoreError;
using corpustest::openDocument;
using corpustest::pdfsUnder;

struct FileResult {
    std::string path;
    bool opened = false;
    int pages = 0;
    std::vector<std::string> problems;
};

// Scans every page of one file; the listings of its pages, one per page.
std::vector<std::string> scanFile(const std::string& path, const std::string& output, FileResult& result)
{
    std::vector<std::string> listings;
    auto doc = openDocument(path);
    result.opened = doc->isOk();
    if (!result.opened)
        return listings;
    result.pages = doc->getNumPages();
    qv::XPDFImageKitScannerExporter kit;
    for (int page = 1; page <= result.pages; ++page) {
        qv::QVAutoreleaseScope pool;
        scantest::RecordingDelegate delegate;
        std::atomic<bool> cancel{false};
        qv::XPDFScanner scanner(&delegate, qv::QVString::stringWithCString(output.c_str()), &cancel);
        scanner.setImageExporter(&kit);
        const int status = scanner.scanPageAtIndex(doc->getPage(page), page - 1, false, true);
        if (status != qv::kXPDFScanDone && status != qv::kXPDFScanNoPage)
            result.problems.push_back("page " + std::to_string(page) + " status " + std::to_string(status));
        listings.push_back(std::to_string(status) + "\n" + delegate.listing());
    }
    return listings;
}

TEST(CorpusScan, EveryPageScansCompletelyAndTheSameTwice)
{
    const fs::path corpus = PAPERLANE_CORPUS_DIR;
    if (!fs::is_directory(corpus))
        GTEST_SKIP() << "no corpus folder at " << corpus;
    std::vector<std::string> files = pdfsUnder(corpus);
    const std::vector<std::string> fixtures = pdfsUnder(PAPERLANE_FIXTURES_DIR);
    files.insert(files.end(), fixtures.begin(), fixtures.end());
    ASSERT_FALSE(files.empty());

    pdftest::ensureGlobalParams();
    setErrorCallback(&ignoreError);
    pdftest::ScratchFolder scratch;

    std::vector<FileResult> results(files.size());
    std::atomic<size_t> next{0};
    const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 2u, 8u);
    std::vector<std::thread> workers;
    const auto start = std::chrono::steady_clock::now();
    for (unsigned t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            const std::string output = scratch.file("worker" + std::to_string(t));
            for (size_t i = next++; i < files.size(); i = next++) {
                FileResult& result = results[i];
                result.path = files[i];
                const auto first = scanFile(files[i], output, result);
                FileResult again;
                const auto second = scanFile(files[i], output, again);
                if (first.size() != second.size()) {
                    result.problems.push_back("the second run saw another page count");
                    continue;
                }
                for (size_t page = 0; page < first.size(); ++page)
                    if (first[page] != second[page])
                        result.problems.push_back("page " + std::to_string(page + 1) +
                                                  " lists other callbacks in the second run");
                // Pictures are not kept between files.
                std::error_code ignored;
                fs::remove_all(output, ignored);
            }
        });
    }
    for (std::thread& worker : workers)
        worker.join();
    setErrorCallback(nullptr);

    int pages = 0, unopened = 0;
    for (const FileResult& result : results) {
        pages += result.pages;
        unopened += !result.opened;
        for (const std::string& problem : result.problems)
            ADD_FAILURE() << result.path << ": " << problem;
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("scanned %zu files (%d not opened), %d pages, twice, on %u threads in %.1f s\n", files.size(),
                unopened, pages, threads, seconds);
    EXPECT_GT(pages, 0);
}

} // namespace
