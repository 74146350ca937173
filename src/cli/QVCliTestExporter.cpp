/*
 * Records page numbers instead of drawing pages, and writes them to a text file at the end. Each
 * converted page is parked in m_stored under its order; the merge step moves the unbroken run that
 * starts at m_nextOrder into m_joined, and convertPDFEnd prints m_joined alone. A page still
 * parked by then does not reach the output, so the last merge has to follow the last page. One
 * mutex guards these three members, so pages can be stored from several threads and out of order.
 */
#include "cli/QVCliTestExporter.h"

#include "convert/QVPDFOptions.h"
#include "foundation/QVString.h"

#include <Page.h>

#include <cstdio>
#include <string>

namespace qv {

// Counts parked pages as well as joined ones, so the sum does not change while a merge moves pages
// across.
int32_t QVCliTestExporter::numberOfPagesWritten()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<int32_t>(m_joined.size() + m_stored.size());
}

int32_t QVCliTestExporter::numberOfPagesCompleted()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<int32_t>(m_joined.size());
}

void QVCliTestExporter::convertPDFBegin(QVString* formatArg, QVString* outputPathArg,
                                        int32_t pageCount)
{
    QVPDFExporter::convertPDFBegin(formatArg, outputPathArg, pageCount);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stored.clear();
    m_joined.clear();
    // The first page has to carry order 1; without it the merge would find nothing to start from.
    m_nextOrder = 1;
}

bool QVCliTestExporter::convertPDFPage(::Page* page, int32_t pageNumber, int32_t order,
                                       int32_t total, const std::atomic<bool>* cancelFlagArg,
                                       int32_t reserved)
{
    QVPDFExporter::convertPDFPage(page, pageNumber, order, total, cancelFlagArg, reserved);
    if (!page || (cancelFlag && cancelFlag->load()))
        return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stored[order] = pageNumber;
    return true;
}

bool QVCliTestExporter::mergeDocumentPageTempFileInOrderIfReady()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // With orders 1, 2 and 4 parked, this joins 1 and 2 and stops; 4 waits until 3 has been
    // stored.
    for (auto next = m_stored.find(m_nextOrder); next != m_stored.end();
         next = m_stored.find(m_nextOrder)) {
        m_joined.push_back(next->second);
        m_stored.erase(next);
        ++m_nextOrder;
    }
    return true;
}

void QVCliTestExporter::convertPDFEnd(int32_t /*reserved*/)
{
    if ((cancelFlag && cancelFlag->load()) || !outputPath || !outputPath->bytes)
        return;
    // Written beside the output and renamed, so a failed run leaves nothing
    // that looks complete.
    const std::string path(outputPath->bytes);
    const std::string partial = path + ".part";
    FILE* file = std::fopen(partial.c_str(), "wb");
    if (!file)
        return;
    bool ok = true;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (int32_t pageNumber : m_joined)
            ok = std::fprintf(file, "page %d\n", pageNumber) > 0 && ok;
    }
    // Closing flushes the buffered lines, so a full disk may show only here. The call stands left
    // of the && so that the file is closed even after a failed write.
    ok = std::fclose(file) == 0 && ok;
    if (!ok || std::rename(partial.c_str(), path.c_str()) != 0) {
        std::remove(partial.c_str());
        return;
    }
    writeOptions(path + ".options");
}

// The options the conversion ran with, one "key=value" line each, so the
// runner's defaults can be checked from outside.
void QVCliTestExporter::writeOptions(const std::string& path) const
{
    if (!options)
        return;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return;
    const RURIR2IzodOptions& word = *options->wordOptions;
    std::fprintf(file,
                 "threadMax=%d\nimageDPI=%d\nimageQuality=%.2f\nisParserAnnots=%d\n"
                 "isMergeParagraph=%d\nisTrimBlankSpace=%d\nisConvertShapes=%d\nisMergeImages=%d\n"
                 "enableOCR=%d\nocr.language=%s\nocr.dpi=%d\n",
                 options->threadMax, options->imageDPI, static_cast<double>(options->imageQuality),
                 options->isParserAnnots, word.isMergeParagraph, word.isTrimBlankSpace, word.isConvertShapes,
                 word.isMergeImages, options->enableOCR, options->ocrOptions->language, options->ocrOptions->dpi);
    std::fclose(file);
}

} // namespace qv
