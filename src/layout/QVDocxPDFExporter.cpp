/*
 * Carries a conversion from begin, through its pages, to end. Begin makes the document and resets
 * the counters; each page call then builds its own parser and writes the result through the shared
 * document. End fills the gaps, runs the last merge and closes the output. The cancel flag is read
 * between steps, and once it is set no filler pages are written.
 */
#include "layout/QVDocxPDFExporter.h"

#include "convert/QVPDFOptions.h"
#include "foundation/QVFileUtil.h"
#include "foundation/QVMarkupText.h"
#include "foundation/QVObject.h"
#include "foundation/QVString.h"
#include "foundation/QVXMLFileWriter.h"
#include "image/QVPageRenderer.h"
#include "pdf/Gfx.h"
#include "platform/QVMessageSink.h"
#include "layout/sections/QVDocxEmptyPage.h"
#include "layout/parse/QVDocxContentPageParser.h"
#include "layout/parse/QVDocxPDFPageParserOCR.h"
#include "layout/runs/QVDocxSharedContext.h"
#include "word/QVDocxDocument.h"
#include "word/QVDocxNamespaces.h"
#include "word/QVDocxPageOutput.h"

#include <PDFDoc.h>
#include <Page.h>

#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>

namespace qv {

namespace {

constexpr size_t kThumbnailPathBytes = 512;

// The answer becomes the parser's skipGraphics argument; Word and HTML output are not in the list,
// so their graphics are kept.
bool collectsTextOnly(QVDocxOutputKind kind)
{
    return kind == QVDocxOutputText || kind == QVDocxOutputRTF || kind == QVDocxOutputJSON ||
           kind == QVDocxOutputMarkdown;
}

} // namespace

QVDocxPDFExporter::QVDocxPDFExporter() = default;

QVDocxPDFExporter* QVDocxPDFExporter::newForConversion(QVPDFOptions* conversionOptionsArg)
{
    // Conversions that run side by side share their options: the record
    // stays while it points at them, as page workers of another file may be
    // reading it.
    if (QVDocxSharedContext::sharedContext()->options != conversionOptionsArg) {
        QVDocxSharedContext::releaseSharedContext();
        QVDocxSharedContext::sharedContext()->options = conversionOptionsArg;
    }
    auto* exporter = new QVDocxPDFExporter();
    exporter->options = conversionOptionsArg;
    return exporter;
}

QVDocxPDFExporter::~QVDocxPDFExporter()
{
    discardDocument();
}

// Drops the document along with its output. Where the output must stay, convertPDFEnd deletes the
// document directly instead. The pointer is cleared, so a second call does nothing.
void QVDocxPDFExporter::discardDocument()
{
    if (!document)
        return;
    document->discardOutput();
    delete document;
    document = nullptr;
}

void QVDocxPDFExporter::setDocumentPassword(const char* password)
{
    // A std::string cannot be assigned a null pointer, so null is stored as empty.
    m_password = password ? password : "";
}

const QVPDFOptions* QVDocxPDFExporter::conversionOptions() const
{
    const QVDocxSharedContext* context = QVDocxSharedContext::sharedContext();
    return context->options ? context->options : options;
}

bool QVDocxPDFExporter::isCancelled() const
{
    return cancelFlag && cancelFlag->load();
}

// Falls back to 0 once convertPDFEnd has deleted the document, so read the count before that; the
// same holds for numberOfPagesCompleted.
int32_t QVDocxPDFExporter::numberOfPagesWritten()
{
    return document ? document->pagesWrittenCount() : 0;
}

int32_t QVDocxPDFExporter::numberOfPagesCompleted()
{
    return document ? document->pagesMergedCount() : 0;
}

bool QVDocxPDFExporter::mergeDocumentPageTempFileInOrderIfReady()
{
    return document ? document->mergePageTempFilesInOrder() : false;
}

// Can be called again on the same exporter: a document still held is discarded and the counters
// start over. The cancel flag and HTML options are set before beginDocument, so they are in place
// when it runs.
void QVDocxPDFExporter::convertPDFBegin(QVString* formatArg, QVString* outputPathArg, int32_t pageCount)
{
    discardDocument();
    QVPDFExporter::convertPDFBegin(formatArg, outputPathArg, pageCount);
    m_pagesConverted.store(0);
    m_failureShown.store(false);
    document = new QVDocxDocument(formatArg, outputPathArg, pageCount);
    document->cancelFlag = cancelFlag;
    const QVPDFOptions* conversion = conversionOptions();
    document->htmlOptions = conversion ? conversion->wordOptions : nullptr;
    document->beginDocument();
}

// Only the OCR parser is given the password.
std::unique_ptr<QVDocxPageParsing> QVDocxPDFExporter::newPageParser(bool useOCR)
{
    if (useOCR) {
        auto parser = std::make_unique<QVDocxPDFPageParserOCR>(document, conversionOptions(), cancelFlag);
        parser->password = m_password;
        return parser;
    }
    return std::make_unique<QVDocxPDFPageParser>(document, conversionOptions(), cancelFlag);
}

// Positions count from 1, so a smaller order is ignored. The page may be null, which gives a size
// of 0 by 0. Merging at once lets later pages that were waiting for this position move on.
void QVDocxPDFExporter::fillFailedPage(::Page* page, int32_t pageNumber, int32_t order)
{
    if (!document || order < 1 || isCancelled())
        return;
    float width = 0.0f;
    float height = 0.0f;
    qv_docxPageSize(page, &width, &height);
    QVDocxEmptyPage* empty = new QVDocxEmptyPage(pageNumber, order, order >= document->pageCount, width, height);
    document->writePageTempFile(empty);
    empty->release();
    document->mergePageTempFilesInOrder();
}

// True only for a page that was built, written and not cancelled. A null or unusable page is
// filled before any parser is made.
bool QVDocxPDFExporter::convertPDFPage(::Page* page, int32_t pageNumber, int32_t order, int32_t total,
                                       const std::atomic<bool>* cancelFlagArg, int32_t reserved)
{
    QVPDFExporter::convertPDFPage(page, pageNumber, order, total, cancelFlagArg, reserved);
    if (!document)
        return false;
    if (!page || !page->isOk()) {
        fillFailedPage(page, pageNumber, order);
        return false;
    }
    const bool isFirstPage = order < 2;
    const bool isLastPage = order >= total;
    const bool skipGraphics = collectsTextOnly(document->outputKind);
    const QVPDFOptions* conversion = conversionOptions();
    const bool useOCR = conversion && conversion->enableOCR != 0;

    try {
        if (useOCR) {
            QVAutoreleaseScope pool;
            qv_makeSureDirectoryExists(document->workFolderPath("/tempMedia"));
        }
        std::unique_ptr<QVDocxPageParsing> parser = newPageParser(useOCR);
        if (parser)
            parser->parseDocxPage(page, pageNumber, order, isFirstPage, isLastPage, skipGraphics);
        // Checked before the parser's result is looked at, so a cancelled page is neither reported
        // as failed nor filled.
        if (isCancelled())
            return false;
        QVDocxPageOutput* built = parser ? parser->outputPage() : nullptr;
        if (!built) {
            // The reason (the same for every page, as a missing language)
            // is told once per conversion.
            const char* why = parser ? parser->failureMessage() : nullptr;
            if (why && *why) {
                // exchange returns the old value in one atomic step, so of several workers failing
                // together only the first shows the message. Each page still gets its own failure
                // note.
                if (!m_failureShown.exchange(true))
                    qv_showMessage(why);
                notePageFailure(pageNumber, why);
            }
            fillFailedPage(page, pageNumber, order);
            return false;
        }
        std::string writeFailure;
        // A page that could not be written is not filled here; convertPDFEnd fills the position if
        // it still has no page file.
        if (!document->writePageTempFile(built, &writeFailure)) {
            if (!writeFailure.empty())
                notePageFailure(pageNumber, writeFailure + ".");
            return false;
        }
        if (isCancelled())
            return false;
        document->setPageSize(parser->outputPageWidth(), parser->outputPageHeight());
        if (isCancelled())
            return false;
        if (document->outputKind == QVDocxOutputHTML)
            writePageThumbnail(page, pageNumber, order);
    } catch (const std::bad_alloc&) {
        // std::bad_alloc is itself a std::exception, so this handler must come before the general
        // one to keep its own reason.
        notePageFailure(pageNumber, kQVPageFailureOutOfMemory);
        fillFailedPage(page, pageNumber, order);
        return false;
    } catch (const XPDFPageLimitError& error) {
        notePageFailure(pageNumber, error.what());
        fillFailedPage(page, pageNumber, order);
        return false;
    } catch (const std::exception& error) {
        // Other exceptions are only logged, while the two handlers above also note a reason for
        // the page.
        qv_log("QVDocxPDFExporter: page %d raised: %s", pageNumber, error.what());
        fillFailedPage(page, pageNumber, order);
        return false;
    }
    // Filled pages never get here. If all 3 pages of a file were filled, the count stays 0 and
    // convertPDFEnd discards the output.
    m_pagesConverted.fetch_add(1);
    return true;
}

// Call it after the last convertPDFPage has returned: every path that finds a document ends by
// deleting it.
void QVDocxPDFExporter::convertPDFEnd(int32_t /*reserved*/)
{
    if (!document)
        return;
    // A document of zero pages is not caught by the second test, so it goes on and is closed
    // normally.
    if (isCancelled() || (document->pageCount > 0 && m_pagesConverted.load() == 0)) {
        // Nothing worth keeping: leave no work folder and no output.
        discardDocument();
        return;
    }
    // Positions that never got a page file (the driver could not read the
    // page) are filled, so the merge reaches the last page.
    for (int32_t n = 1; n <= document->pageCount; ++n) {
        if (!document->hasPageTempFile(n))
            fillFailedPage(nullptr, 0, n);
    }
    // Needed even when nothing was filled, since the merge in fillFailedPage did not run then.
    document->mergePageTempFilesInOrder();

    if (document->outputKind == QVDocxOutputDocx && document->xmlWriter) {
        QVXMLFileWriter* writer = document->xmlWriter;
        const char* w = qv_nsWordprocessingML();
        // The body ends with the last page's section; the view and zoom go
        // to the settings part with the package.
        writer->endElementNS(w, "body");
        writer->endElementNS(w, "document");
        // A part that did not close whole ends the conversion here, before the document's own
        // endDocument is called.
        if (!writer->endDocument()) {
            noteConversionFailure("The document part could not be written: "
                                  + qv_writeFailureText(writer->path ? writer->path->bytes : nullptr,
                                                        writer->closeError())
                                  + ".");
            discardDocument();
            return;
        }
    }
    if (document->outputKind == QVDocxOutputHTML) {
        // The site keeps its work folder when it cannot be made whole, so
        // nothing already written is lost.
        const std::string folder = document->workFolder && document->workFolder->bytes ? document->workFolder->bytes : "";
        // If the index head fails, endDocument is not run at all.
        if (!document->writeHTMLIndexHead() || !document->endDocument(0)) {
            // Out of room, the conversion stops with that cause alone, and
            // nothing of it stays.
            if (isCancelled()) {
                discardDocument();
                return;
            }
            const std::string cause = document->failure();
            noteConversionFailure("The web site could not be written" + (cause.empty() ? "" : ": " + cause) +
                                  "; its files stay in " + folder + ".");
            // Deleted without discardOutput, which is what leaves the files in the folder named by
            // the message.
            delete document;
            document = nullptr;
            return;
        }
        delete document;
        document = nullptr;
        return;
    }
    if (!document->endDocument(0)) {
        const std::string cause = document->failure();
        noteConversionFailure("The output file could not be written" + (cause.empty() ? "" : ": " + cause) + ".");
        discardDocument();
        return;
    }
    delete document;
    document = nullptr;
}

// There is no whole-file route here; pages are converted one by one through convertPDFPage.
bool QVDocxPDFExporter::convertPDFAllPages()
{
    return false;
}

// Nothing to do: a cancel arrives through cancelFlag, which isCancelled reads.
void QVDocxPDFExporter::convertPDFCancel() {}

void QVDocxPDFExporter::writePageThumbnail(::Page* page, int32_t pageNumber, int32_t order)
{
    const QVPDFOptions* conversion = conversionOptions();
    if (!page || !document || !document->workFolder || !conversion || !conversion->wordOptions ||
        conversion->wordOptions->htmlNavigationBar <= 0)
        return;
    const GooString* fileName = page->getDoc() ? page->getDoc()->getFileName() : nullptr;
    if (!fileName)
        return;
    QVAutoreleaseScope pool;
    // The folder string is left to the autorelease scope above, so it is not released here and
    // must not be used beyond this method.
    QVString* folder = document->workFolderPath("/tempMedia/thumbnails");
    qv_makeSureDirectoryExists(folder);
    char path[kThumbnailPathBytes];
    // Named by position, while the renderer below is given the source page number. Position 7
    // gives IMG_P00007.JPEG; five digits is a minimum, so longer numbers are not cut.
    const int length = std::snprintf(path, sizeof path, "%s/IMG_P%05d.JPEG", folder->bytes, order);
    // snprintf returns the length the whole path needs, so 512 or more means it was cut to fit the
    // buffer; up to 511 fits with the closing null.
    if (length < 0 || static_cast<size_t>(length) >= sizeof path) {
        qv_log("QVDocxPDFExporter: thumbnail path too long in %s", folder->bytes);
        return;
    }
    // The road of page images: the text road's decryption and page object
    // reach pages the renderer alone would not.
    const double timeLimit =
        conversion->imageOptions ? conversion->imageOptions->pageTimeLimit : kQVDefaultPageRenderSeconds;
    std::string why;
    // An empty password is passed as null. A thumbnail that cannot be made only shows a message,
    // and not even that after a cancel; the page still counts as converted.
    if (!qv_renderPDFPageToImageFile(path, fileName->c_str(), m_password.empty() ? nullptr : m_password.c_str(),
                                     pageNumber, conversion->imageQuality,
                                     qv_pageRenderLimitsFor(page, cancelFlag, timeLimit), &why) &&
        !isCancelled())
        qv_showMessage("The page's thumbnail could not be made, so the site shows none: " + why + ".");
}

} // namespace qv
