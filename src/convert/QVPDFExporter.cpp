#include "convert/QVPDFExporter.h"

#include "foundation/QVObject.h"
#include "foundation/QVString.h"

namespace qv {

QVPDFExporter::QVPDFExporter() = default;

QVPDFExporter::~QVPDFExporter()
{
    qv_log("~QVPDFExporter()");
    qv_release(format);
    qv_release(outputPath);
    format = nullptr;
    outputPath = nullptr;
    qv_log("~QVPDFExporter()-end");
}

int32_t QVPDFExporter::numberOfPagesWritten()
{
    return 0;
}

int32_t QVPDFExporter::numberOfPagesCompleted()
{
    return 0;
}

bool QVPDFExporter::mergeDocumentPageTempFileInOrderIfReady()
{
    return false;
}

void QVPDFExporter::convertPDFBegin(QVString* formatArg, QVString* outputPathArg,
                                    int32_t /*pageCount*/)
{
    // A second begin replaces the texts and the failures of the first one.
    {
        std::lock_guard<std::mutex> lock(m_failureMutex);
        m_failureCauses.clear();
        m_conversionFailure.clear();
    }
    if (formatArg) {
        qv_retain(formatArg);
        qv_release(format);
        format = formatArg;
    }
    if (outputPathArg) {
        qv_retain(outputPathArg);
        qv_release(outputPath);
        outputPath = outputPathArg;
    }
}

bool QVPDFExporter::convertPDFPage(::Page* /*page*/, int32_t /*pageNumber*/, int32_t /*order*/,
                                   int32_t /*total*/, const std::atomic<bool>* cancelFlagArg,
                                   int32_t /*reserved*/)
{
    // Pages run on many workers at once: the driver stores its flag here
    // before the first page, so the workers only read the field and never
    // write it concurrently.
    if (cancelFlag != cancelFlagArg)
        cancelFlag = cancelFlagArg;
    return false;
}

void QVPDFExporter::convertPDFEnd(int32_t /*reserved*/)
{
}

bool QVPDFExporter::convertPDFAllPages()
{
    return false;
}

void QVPDFExporter::convertPDFCancel()
{
}

std::string QVPDFExporter::pageFailureCause(int32_t pageNumber)
{
    std::lock_guard<std::mutex> lock(m_failureMutex);
    auto found = m_failureCauses.find(pageNumber);
    return found == m_failureCauses.end() ? std::string() : found->second;
}

std::string QVPDFExporter::conversionFailure()
{
    std::lock_guard<std::mutex> lock(m_failureMutex);
    return m_conversionFailure;
}

void QVPDFExporter::noteConversionFailure(const std::string& cause)
{
    std::lock_guard<std::mutex> lock(m_failureMutex);
    if (m_conversionFailure.empty())
        m_conversionFailure = cause;
}

void QVPDFExporter::notePageFailure(int32_t pageNumber, const std::string& cause)
{
    std::lock_guard<std::mutex> lock(m_failureMutex);
    m_failureCauses[pageNumber] = cause;
}

} // namespace qv
