/*
 * Turns PDF pages into the slides of one presentation. convertPDFBegin makes the document,
 * convertPDFPage parses a page, reports its size and writes its slide, and convertPDFEnd packs the
 * result or discards it. Begin must come first, since without a document a page fails and the end
 * does nothing. Cancelling works through a shared flag that is polled, and the work folder of a
 * cancelled run is removed at the end.
 */
#include "pptx/QVPPTXPDFExporter.h"

#include "convert/QVPDFOptions.h"
#include "foundation/QVFileUtil.h"
#include "foundation/QVObject.h"
#include "foundation/QVString.h"
#include "pdf/Gfx.h"
#include "pptx/QVPPTXDocument.h"
#include "pptx/QVPPTXPDFPageParser.h"
#include "pptx/QVPPTXPDFPageParserOCR.h"

#include <Page.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <stdexcept>

namespace qv {

QVPPTXPDFExporter::QVPPTXPDFExporter() = default;

QVPPTXPDFExporter::~QVPPTXPDFExporter()
{
    delete document;
}

void QVPPTXPDFExporter::setDocumentPassword(const char* password)
{
    m_password = password ? password : "";
}

bool QVPPTXPDFExporter::isCancelled() const
{
    // A flag that was not supplied counts as not cancelled.
    return cancelFlag && cancelFlag->load();
}

int32_t QVPPTXPDFExporter::numberOfPagesWritten()
{
    // Counts pages whose size has been set, which happens after parsing and before the slide is
    // written, so it can run ahead of numberOfPagesCompleted.
    return document ? document->pageCounter() : 0;
}

int32_t QVPPTXPDFExporter::numberOfPagesCompleted()
{
    // Includes slides whose writing failed, so a bad page still moves the count on.
    return document ? document->slidesWritten() : 0;
}

bool QVPPTXPDFExporter::mergeDocumentPageTempFileInOrderIfReady()
{
    // Nothing to merge: a slide goes into the work folder as its own part, whatever order the
    // pages finish in.
    return true;
}

void QVPPTXPDFExporter::convertPDFBegin(QVString* formatArg, QVString* outputPathArg, int32_t pageCount)
{
    QVPDFExporter::convertPDFBegin(formatArg, outputPathArg, pageCount);
    delete document;
    document = new QVPPTXDocument(outputPathArg, pageCount);
    document->beginDocument();
}

bool QVPPTXPDFExporter::convertPDFPage(::Page* page, int32_t pageNumber, int32_t order, int32_t total,
                                       const std::atomic<bool>* cancelFlagArg, int32_t reserved)
{
    QVPDFExporter::convertPDFPage(page, pageNumber, order, total, cancelFlagArg, reserved);
    if (!document || !document->workFolder || !page || !page->isOk())
        return false;
    // order counts from 1: of 5 pages, order 1 is first and 5 is last, and in a one-page document
    // the same page is both.
    const bool isFirst = order < 2;
    const bool isLast = order >= document->pageCount;
    try {
        QVAutoreleaseScope pool;
        QVPPTXPage* slide = nullptr;
        if (options && options->enableOCR) {
            QVPPTXPDFPageParserOCR parser(document, cancelFlag);
            parser.options = options;
            parser.password = m_password;
            parser.recognizePage(page, order, isFirst, isLast, false);
            document->setPageSize(parser.slideSize.width, parser.slideSize.height);
            // The parser ends with this block, so the slide needs a retain of its own to outlive
            // it; the release after writing balances it.
            slide = qv_retain(parser.currentPage);
        } else {
            QVPPTXPDFPageParser parser(document, cancelFlag);
            parser.options = options;
            parser.parsePage(page, order, isFirst, isLast, false);
            document->setPageSize(parser.slideSize.width, parser.slideSize.height);
            slide = qv_retain(parser.currentPage);
        }
        bool written = false;
        if (!isCancelled() && slide) {
            // Cleared so that an error left by earlier work on this thread is not reported as the
            // reason for this failure.
            errno = 0;
            written = document->writeDocumentPage(slide);
            // The system's reason, as the failed write left it.
            if (!written && !isCancelled())
                notePageFailure(pageNumber, std::string("its slide could not be written") +
                                                (errno != 0 ? std::string(": ") + std::strerror(errno) : "") + ".");
        }
        qv_release(slide);
        return written;
    } catch (const std::bad_alloc&) {
        notePageFailure(pageNumber, kQVPageFailureOutOfMemory);
        return false;
    } catch (const XPDFPageLimitError& error) {
        notePageFailure(pageNumber, error.what());
        return false;
    } catch (const std::exception& error) {
        // Other exceptions are logged without a page failure being noted. The handler must stay
        // after the one for std::bad_alloc, which is itself a std::exception and would be caught
        // here first.
        qv_log("QVPPTXPDFExporter: page %d raised: %s", pageNumber, error.what());
        return false;
    }
}

void QVPPTXPDFExporter::convertPDFEnd(int32_t)
{
    if (!document)
        return;
    // Tested before the failure cases, so a cancelled run does not also report that no page was
    // converted.
    if (isCancelled()) {
        // Nothing of a cancelled presentation is kept.
        qv_removePath(document->workFolder);
        delete document;
        document = nullptr;
        return;
    }
    if (!document->workFolder) {
        noteConversionFailure("The presentation could not be written: " + document->setupError + ".");
        delete document;
        document = nullptr;
        return;
    }
    // With pages expected but no slide written there is nothing to pack. A page count of 0 passes
    // this test and goes on to packaging.
    if (document->pageCount > 0 && document->writtenSlideNumbers().empty()) {
        qv_removePath(document->workFolder);
        delete document;
        document = nullptr;
        noteConversionFailure(kQVMessageNoPageConverted);
        return;
    }
    const char* error = nullptr;
    const bool packed = document->packetZipFileIfNeed(&error);
    if (!packed) {
        // error may point at text held by the document, so it has to be used before the document
        // is deleted.
        noteConversionFailure(error ? error : "The presentation could not be written.");
        // The hidden work folder would only be found by chance.
        qv_removePath(document->workFolder);
    }
    delete document;
    document = nullptr;
}

bool QVPPTXPDFExporter::convertPDFAllPages()
{
    return false;
}

// Empty because the work is stopped by cancelFlag, and convertPDFEnd does the clearing up.
void QVPPTXPDFExporter::convertPDFCancel() {}

} // namespace qv
