#include "cli/QVCliTestExporter.h"

#include "foundation/QVString.h"

#include <Page.h>

#include <cstdio>
#include <string>

namespace qv {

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
    ok = std::fclose(file) == 0 && ok;
    if (!ok || std::rename(partial.c_str(), path.c_str()) != 0)
        std::remove(partial.c_str());
}

} // namespace qv
