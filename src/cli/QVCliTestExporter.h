// The runner's exporter for the "test" format: it writes the numbers of the
// converted pages, joined in request order, one "page N" line each, so the
// whole road (driver, workers, ordered joining, output path) can be checked
// without a real format. Beside it, "<output>.options" lists the options the
// conversion ran with.
#pragma once

#include "convert/QVPDFExporter.h"

#include <map>
#include <string>
#include <mutex>
#include <vector>

namespace qv {

class QVCliTestExporter : public QVPDFExporter {
public:
    int32_t numberOfPagesWritten() override;
    int32_t numberOfPagesCompleted() override;
    bool mergeDocumentPageTempFileInOrderIfReady() override;
    void convertPDFBegin(QVString* format, QVString* outputPath, int32_t pageCount) override;
    bool convertPDFPage(::Page* page, int32_t pageNumber, int32_t order, int32_t total,
                        const std::atomic<bool>* cancelFlag, int32_t reserved) override;
    void convertPDFEnd(int32_t reserved) override;

private:
    void writeOptions(const std::string& path) const;

    std::mutex m_mutex;
    // Converted pages by order, waiting to be joined.
    std::map<int32_t, int32_t> m_stored;
    std::vector<int32_t> m_joined;
    int32_t m_nextOrder = 1;
};

} // namespace qv
