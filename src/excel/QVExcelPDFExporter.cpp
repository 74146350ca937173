/*
 * Converts a PDF page by page into a workbook or CSV output. convertPDFBegin makes the options
 * record and the document, convertPDFPage parses a page into a sheet and hands it to storePage,
 * and convertPDFEnd merges what is left and packages it. Parsing, merging and packaging run with
 * m_context in force. A sheet that cannot be written fails its page at once and, through
 * m_writeFailed, the whole output at the end.
 */
#include "excel/QVExcelPDFExporter.h"

#include "convert/QVExporterShared.h"
#include "convert/QVPDFOptions.h"
#include "excel/QVExcelDocument.h"
#include "excel/QVExcelPDFPageParser.h"
#include "excel/QVExcelPDFPageParserOCR.h"
#include "excel/QVExcelPage.h"
#include "excel/QVExcelSharedContext.h"
#include "foundation/QVArray.h"
#include "foundation/QVFileUtil.h"
#include "foundation/QVString.h"
#include "pdf/Gfx.h"

#include <Page.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace qv {

QVExcelPDFExporter::QVExcelPDFExporter() = default;

QVExcelPDFExporter::~QVExcelPDFExporter()
{
    // The document is deleted under the record it worked with; m_context itself goes only after
    // this body.
    QVExcelContextScope scope(m_context.get());
    delete document;
}

void QVExcelPDFExporter::setDocumentPassword(const char* password)
{
    m_password = password ? password : "";
}

bool QVExcelPDFExporter::isCancelled() const
{
    // Without a flag nothing can be cancelled.
    return cancelFlag && cancelFlag->load();
}

int32_t QVExcelPDFExporter::numberOfPagesWritten()
{
    // The same count by which convertPDFEnd tells that no page converted.
    return document ? document->pagesFinishedCount() : 0;
}

int32_t QVExcelPDFExporter::numberOfPagesCompleted()
{
    return document ? document->pagesWrittenCount() : 0;
}

bool QVExcelPDFExporter::mergeDocumentPageTempFileInOrderIfReady()
{
    QVExcelContextScope scope(m_context.get());
    return document ? document->mergePagesInOrder() : false;
}

void QVExcelPDFExporter::convertPDFBegin(QVString* formatArg, QVString* outputPathArg, int32_t pageCount)
{
    {
        // A block of its own ends this scope before m_context is replaced below, so no scope is
        // left on a deleted record.
        QVExcelContextScope scope(m_context.get());
        delete document;
        document = nullptr;
    }
    QVPDFExporter::convertPDFBegin(formatArg, outputPathArg, pageCount);
    // The conversion's own record, which no other file's conversion sees;
    // without options the process-wide one serves.
    m_context.reset(options ? new QVExcelSharedContext(options->excelOptions) : nullptr);
    QVExcelContextScope scope(m_context.get());
    m_writeFailed.store(false);
    m_writeFailure.clear();
    document = new QVExcelDocument(outputPathArg, pageCount);
    document->media = new QVArray();
    document->buildWorkbookRelationships();
}

bool QVExcelPDFExporter::storePage(QVExcelPage* page)
{
    bool written = true;
    // Cleared so that an error left by some earlier call is not reported as this write's reason.
    errno = 0;
    // With an aiosWriter nothing is written here: the page counts as written and goes straight to
    // pageFinished.
    if (!document->aiosWriter)
        written = document->isXLSXOutput() ? page->writeSheetXML() : page->writeCSV();
    if (!written) {
        // The system's reason, as the failed write left it.
        const int error = errno;
        const std::string why = error != 0 ? std::string(": ") + std::strerror(error) : std::string();
        {
            std::lock_guard<std::mutex> lock(m_writeFailureMutex);
            // The first failure is kept for the whole conversion, while the page's own text below
            // is replaced each time.
            if (m_writeFailure.empty())
                m_writeFailure = "the sheet of page " + std::to_string(page->pageNumber) + " could not be written" + why;
            m_pageWriteFailure = "its sheet could not be written" + why + ".";
        }
        m_writeFailed.store(true);
        return false;
    }
    document->pageFinished(page, written);
    return true;
}

bool QVExcelPDFExporter::convertPDFPage(::Page* pdfPage, int32_t pageNumber, int32_t order, int32_t total,
                                        const std::atomic<bool>* cancelFlagArg, int32_t reserved)
{
    QVPDFExporter::convertPDFPage(pdfPage, pageNumber, order, total, cancelFlagArg, reserved);
    QVExcelContextScope scope(m_context.get());
    if (!document || document->setupFailed || !pdfPage || !pdfPage->isOk())
        return false;
    const bool useOCR = options && options->enableOCR != 0;

    auto* page = new QVExcelPage(order, document->workFolder);
    page->document = document;
    // The content parser collects text only while this is set, so it must precede scanPage.
    page->isParsing = 1;
    if (useOCR) {
        QVExcelPDFPageParserOCR parser(document, options, cancelFlag, page);
        parser.recognizePage(pdfPage, m_password.empty() ? nullptr : m_password.c_str());
    } else {
        QVExcelPDFPageParser parser(document, options, cancelFlag, page);
        try {
            parser.scanPage(pdfPage);
        } catch (const XPDFPageLimitError& error) {
            // The parser holds a reference of its own, so the page outlives this release until the
            // parser goes.
            page->release();
            notePageFailure(pageNumber, error.what());
            return false;
        }
        const QVRect box = qv_rotatedMediaBoxRect(pdfPage);
        document->setPageSize(box.size.width, box.size.height);
    }
    page->isParsing = 0;
    // A cancelled scan returns normally with part of the text, so the page is dropped before a
    // sheet is made of it.
    if (isCancelled()) {
        page->release();
        return false;
    }
    page->createPageSheet();
    const bool stored = storePage(page);
    page->release();
    if (!stored) {
        std::lock_guard<std::mutex> lock(m_writeFailureMutex);
        notePageFailure(pageNumber, m_pageWriteFailure);
    }
    return stored;
}

void QVExcelPDFExporter::convertPDFEnd(int32_t /*reserved*/)
{
    QVExcelContextScope scope(m_context.get());
    if (!document)
        return;
    if (isCancelled()) {
        // Nothing of a cancelled workbook is kept.
        qv_removePath(document->workFolder);
        delete document;
        document = nullptr;
        return;
    }
    if (document->setupFailed) {
        // The message is built first, as discardDocument deletes the document that holds
        // setupError.
        noteConversionFailure("The output could not be written: " + document->setupError);
        discardDocument();
        return;
    }
    // Must come before the count below, so that pages still waiting are merged first.
    document->mergeRemainingPages();
    // A conversion begun with a page count of 0 is not a failure here and goes on to packaging.
    if (document->pageCount > 0 && document->pagesFinishedCount() == 0) {
        // Nothing worth keeping.
        qv_removePath(document->workFolder);
        delete document;
        document = nullptr;
        noteConversionFailure(kQVMessageNoPageConverted);
        return;
    }
    std::string error;
    // After a failed sheet the packaging is not even tried, so no output lacking a page is made.
    const bool packaged = !m_writeFailed.load() && document->packetZipFileIfNeed(&error);
    if (m_writeFailed.load()) {
        std::lock_guard<std::mutex> lock(m_writeFailureMutex);
        error = m_writeFailure.empty() ? "a sheet could not be written" : m_writeFailure;
    }
    if (!packaged) {
        // What was made for it goes: the work folder is hidden, and a user
        // would never find it.
        noteConversionFailure("The output could not be written: " + error);
        discardDocument();
        return;
    }
    delete document;
    document = nullptr;
}

void QVExcelPDFExporter::discardDocument()
{
    // An empty path is never handed to the removal, and the path is read before the document goes.
    if (document->workFolder && document->workFolder->length > 0)
        qv_removePath(document->workFolder);
    delete document;
    document = nullptr;
}

bool QVExcelPDFExporter::convertPDFAllPages()
{
    return false;
}

// Nothing to do: the page and end steps poll cancelFlag themselves.
void QVExcelPDFExporter::convertPDFCancel() {}

} // namespace qv
