/*
 * Writes each requested PDF page as one image file into the output folder and can turn that folder
 * into a ZIP archive at the end. convertPDFBegin must run first: it records whether the folder
 * already existed and empties the list of written files. convertPDFPage then renders a page,
 * writes it at its final path and adds that path to the list, under a mutex because pages may
 * finish on different threads. convertPDFEnd reads the cancel flag and either discards the images,
 * leaves the folder as it is or archives it. Discarding depends on both the folder flag and the
 * list.
 */
#include "image/QVImagePDFExporter.h"

#include "convert/QVPDFOptions.h"
#include "convert/QVZipFolder.h"
#include "foundation/QVFileUtil.h"
#include "foundation/QVObject.h"
#include "foundation/QVString.h"
#include "image/QVOCRModule.h"
#include "image/QVPageImageWriters.h"
#include "image/QVPageRenderer.h"

#include "platform/QVMessageSink.h"

#include <PDFDoc.h>
#include <Page.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace qv {

namespace {

// PDF lengths are in points of 1/72 inch, so dpi / 72 * 100 is the zoom in percent: 144 dpi gives
// 200.
constexpr double kPointsPerInch = 72.0;
// Qualities at or below this are taken as unset and saved at full quality.
constexpr float kLowestQuality = 0.1f;
// The JPEG quality used when the option is unset. An option of 0.5 becomes 50 and 2.5 is clamped
// to 100, while 0 or 0.1 gives this value.
constexpr int32_t kFullQuality = 100;

// Falls back to one shared set of defaults when the options or their image part are null, so
// callers need no null check. The result refers into the options and must not outlive them.
const QVPDF2ImageOptions& imageOptionsOf(const QVPDFOptions* options)
{
    static const QVPDF2ImageOptions defaults;
    return options && options->imageOptions ? *options->imageOptions : defaults;
}

} // namespace

// Null arguments count as empty strings. Folder "/out", prefix "doc", order 7 and format "PNG"
// give "/out/doc_P00007.PNG".
std::string qv_pageImageFilePath(const char* folder, const char* prefix, int32_t order,
                                 const char* formatName)
{
    // "%s/%s_P%05d.%s"
    char digits[16];
    // Five digits is a minimum width, so order 123456 keeps all six. The longest 32-bit value
    // takes 11 characters and the terminator, which fits the buffer.
    snprintf(digits, sizeof digits, "%05d", order);
    std::string path(folder ? folder : "");
    path.append("/").append(prefix ? prefix : "").append("_P").append(digits);
    path.append(".").append(formatName ? formatName : "");
    return path;
}

QVImagePDFExporter::QVImagePDFExporter() = default;

QVImagePDFExporter::~QVImagePDFExporter() = default;

// Null clears the password. convertPDFPage hands an empty one to the renderer as null.
void QVImagePDFExporter::setDocumentPassword(const char* password)
{
    m_password = password ? password : "";
}

int32_t QVImagePDFExporter::numberOfPagesWritten() { return 0; }

int32_t QVImagePDFExporter::numberOfPagesCompleted() { return 0; }

// Reports success with no work to do, because convertPDFPage already writes each image at its
// final path.
bool QVImagePDFExporter::mergeDocumentPageTempFileInOrderIfReady()
{
    qv_log("QVImagePDFExporter::mergeDocumentPageTempFileInOrderIfReady()");
    return true;
}

// The folder check has to come before the first page, since convertPDFPage creates the folder.
// Made later, the check would find our own folder and a cancelled run would leave it behind.
// Clearing the list keeps files of an earlier run from being deleted by this one.
void QVImagePDFExporter::convertPDFBegin(QVString* formatArg, QVString* outputPathArg,
                                         int32_t pageCount)
{
    QVPDFExporter::convertPDFBegin(formatArg, outputPathArg, pageCount);
    m_folderExisted = qv_fileExists(outputPathArg, nullptr);
    std::lock_guard<std::mutex> lock(m_writtenMutex);
    m_writtenFiles.clear();
}

// Renders first, then makes the folder, then writes, and returns false at the first step that
// fails. cancelFlagArg is only passed to the base class; the render limits below use the inherited
// cancelFlag.
bool QVImagePDFExporter::convertPDFPage(::Page* page, int32_t pageNumber, int32_t order,
                                        int32_t total, const std::atomic<bool>* cancelFlagArg,
                                        int32_t reserved)
{
    QVPDFExporter::convertPDFPage(page, pageNumber, order, total, cancelFlagArg, reserved);
    qv_log("QVImagePDFExporter::convertPDFPage()");
    if (!page || !page->isOk()) {
        qv_log("Error: CGPDFPageRef ==> NULL");
        return false;
    }
    if (!outputPath || !outputPath->bytes) {
        qv_log("Error: failed to create image folder");
        return false;
    }
    const QVPDF2ImageOptions& imageOptions = imageOptionsOf(options);
    // The prefix comes from the options: it names files in the output
    // folder, never elsewhere.
    if (!qv_isSafeNamePart(imageOptions.fileNamePrefix)) {
        notePageFailure(pageNumber, std::string("the file name prefix '") + imageOptions.fileNamePrefix +
                                        "' may not hold '/', '\\' or '..'.");
        return false;
    }

    // The renderer opens the document again by its file name. Without a name, bitmap stays null
    // and the page takes the failure path below.
    const GooString* fileName = page->getDoc() ? page->getDoc()->getFileName() : nullptr;
    const char* password = m_password.empty() ? nullptr : m_password.c_str();
    std::unique_ptr<QVPageBitmap> bitmap;
    if (fileName)
        bitmap = qv_renderPDFPageToBitmap(fileName->c_str(), password, pageNumber,
                                          imageOptions.dpi / kPointsPerInch * 100.0, 0,
                                          imageOptions.smooth != 0,
                                          qv_pageRenderLimitsFor(page, cancelFlag, imageOptions.pageTimeLimit));
    if (!bitmap) {
        const std::string why = qv_lastPageRenderError();
        qv_log("Error: no page image: %s", why.c_str());
        // The empty case comes first because back() needs at least one character. A full stop is
        // added only when the reason does not already end in a punctuation mark.
        if (why.empty())
            notePageFailure(pageNumber, "the page image could not be drawn.");
        else
            notePageFailure(pageNumber, std::strchr(".!?", why.back()) ? why : why + ".");
        return false;
    }
    // Done only once the page has been drawn, so a run in which no page can be drawn creates no
    // folder here.
    if (!qv_makeSureDirectoryExists(outputPath)) {
        qv_log("Error: failed to create image folder");
        return false;
    }

    const QVPageImageFormat format = qv_pageImageFormatForIndex(imageOptions.imageFormat);
    // The format's name serves as the file extension. The path uses order, the position in the
    // request, and not pageNumber, so a page requested twice gets two files.
    const std::string filePath = qv_pageImageFilePath(
        outputPath->bytes, imageOptions.fileNamePrefix, order, qv_pageImageFormatName(format));
    // Any quality above 0 (up to 1 and beyond) is a JPEG quality of 1 to 100.
    const int32_t quality = imageOptions.quality > kLowestQuality
                                ? static_cast<int32_t>(std::clamp(imageOptions.quality * 100.0f, 1.0f, 100.0f))
                                : kFullQuality;
    // A page drawn smaller than asked keeps its size in inches.
    bitmap->setResolution(imageOptions.dpi * bitmap->drawnScale(), imageOptions.dpi * bitmap->drawnScale());
    // A warning is shown to the user but does not fail the page, which is still written.
    if (const std::string warning = qv_lastPageRenderWarning(); !warning.empty())
        qv_showMessage(warning);

    bool ok = qv_writePageImage(*bitmap, filePath.c_str(), format, quality);
    {
        // The path is recorded even when the write failed, so that discardPageImages also removes
        // a partly written file. The lock covers only the list, so threads do not wait for each
        // other's image writing.
        std::lock_guard<std::mutex> lock(m_writtenMutex);
        m_writtenFiles.push_back(filePath);
    }
    if (!ok) {
        qv_log("QVImagePDFExporter::Attempt to save %s failed", filePath.c_str());
        // GIF and JPEG 2000 are written by the OCR module.
        std::string why;
        // The module's failure text is empty when it did load. The cause is then the write itself,
        // and the message falls through to the last write error.
        if (format == QVPageImageFormat::GIF || format == QVPageImageFormat::JP2)
            why = qv_ocrModuleFailure();
        if (!why.empty())
            notePageFailure(pageNumber, std::string("the ") + qv_pageImageFormatName(format) +
                                            " page image cannot be written: " + why + ".");
        else
            notePageFailure(pageNumber, "the page image could not be written to " + filePath + ": " +
                                            qv_lastPageImageWriteError() + ".");
    }
    qv_log("QVImagePDFExporter::convertPDFPage()-End");
    return ok;
}

// Cancellation is tested before anything else, so a cancelled run is never archived. Without the
// ZIP option the folder itself is the result and nothing more happens.
void QVImagePDFExporter::convertPDFEnd(int32_t /*reserved*/)
{
    qv_log("QVImagePDFExporter::convertPDFEnd()");
    if (cancelFlag && cancelFlag->load()) {
        discardPageImages();
        return;
    }
    if (!outputPath || !outputPath->bytes || !imageOptionsOf(options).isZipFolder) {
        qv_log("QVImagePDFExporter::convertPDFEnd()-End");
        return;
    }
    QVAutoreleaseScope pool;
    // Names that fit beside the output whenever its own name does.
    QVString* zipPath = QVString::stringWithCString(qv_pathWithSuffix(outputPath->bytes, ".zip").c_str());
    QVString* movedPath = QVString::stringWithCString(qv_pathWithSuffix(outputPath->bytes, ".deleted").c_str());

    // Zip the folder under a temporary name so the archive can take its path;
    // when the rename fails, the archive goes beside it with ".zip".
    const bool moved = qv_moveFile(outputPath, movedPath);
    // With plain suffixes, output "/out/a" is zipped from "/out/a.deleted" into "/out/a" after a
    // successful move, or from "/out/a" into "/out/a.zip" otherwise.
    QVString* folder = moved ? movedPath : outputPath;
    QVString* archive = moved ? outputPath : zipPath;
    const bool zipped = qv_zipFolder(folder, archive);
    qv_log(zipped ? "Zip file - Ok" : "Zip file - Error");
    // The source folder is removed only after zipping succeeded, as until then it holds the only
    // copy of the images.
    if (zipped) {
        qv_removePath(folder);
    } else {
        // Keep the page images: without an archive the folder is the output.
        bool archiveIsFolder = false;
        // This must precede the move back, because a partial archive would occupy the folder's old
        // path. The folder test keeps a directory that stands at the archive's path from being
        // removed.
        if (qv_fileExists(archive, &archiveIsFolder) && !archiveIsFolder)
            qv_removePath(archive); // a partly written archive
        // If the move back fails, the images stay under the temporary name and the user is told
        // where. Discarding is left to the other branch because the recorded paths lie under
        // outputPath.
        if (moved && !qv_moveFile(movedPath, outputPath))
            qv_showMessage(std::string("The page images are kept in ") + movedPath->bytes);
        // Out of room, the conversion stops with that cause: nothing of it
        // stays.
        else if (cancelFlag && cancelFlag->load())
            discardPageImages();
    }
    qv_log("QVImagePDFExporter::convertPDFEnd()-End");
}

// Removes the whole folder when this conversion created it, otherwise only the recorded files, so
// that other files in an existing folder stay. It relies on m_folderExisted from convertPDFBegin.
void QVImagePDFExporter::discardPageImages()
{
    std::lock_guard<std::mutex> lock(m_writtenMutex);
    if (!m_folderExisted) {
        qv_removePath(outputPath);
    } else {
        for (const std::string& file : m_writtenFiles)
            qv_removePathW(file.c_str());
    }
    m_writtenFiles.clear();
}

bool QVImagePDFExporter::convertPDFAllPages() { return false; }

// Nothing to do here: cancellation works through cancelFlag, which goes into the render limits and
// is read by convertPDFEnd.
void QVImagePDFExporter::convertPDFCancel() {}

} // namespace qv
