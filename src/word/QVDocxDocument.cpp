/*
 * Builds one output document from pages that are written separately. The constructor makes a work
 * folder, beginDocument opens the main writer, writePageTempFile puts each page in a file of its
 * own, and mergePageTempFilesInOrder appends the finished ones in page order; endDocument then
 * packs or closes the result, while discardOutput removes it. Pages may finish in any order:
 * pageMutex guards their table and counts, mediaMutex the image lists and names, and
 * m_failureMutex the first failure cause. Without a work folder the steps that need one return
 * early.
 */
#include "word/QVDocxDocument.h"

#include "convert/QVZipFolder.h"
#include "foundation/QVArray.h"
#include "foundation/QVCString.h"
#include "foundation/QVDictionary.h"
#include "foundation/QVFileUtil.h"
#include "foundation/QVHeldFiles.h"
#include "foundation/QVHTMLFileWriter.h"
#include "foundation/QVMarkupText.h"
#include "foundation/QVObject.h"
#include "foundation/QVOutputSpace.h"
#include "foundation/QVRef.h"
#include "foundation/QVString.h"
#include "foundation/QVTextFileWriter.h"
#include "foundation/QVXMLFileWriter.h"
#include "word/QVDocxNamespaces.h"
#include "word/QVDocxPackage.h"
#include "word/QVDocxPageOutput.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace qv {

namespace {

// The namespace XML itself binds to the prefix "xml", so the attribute written with it is
// xml:space.
constexpr const char* kXMLNamespace = "http://www.w3.org/XML/1998/namespace";
// Element depth of the page files of the docx and HTML kinds.
constexpr int32_t kDocxPageDepth = 3;
constexpr int32_t kHTMLPageDepth = 5;
constexpr size_t kCopyChunkBytes = 4096;

// Gives an empty string for a null path; a\b.docx becomes a/b.docx.
std::string slashed(const QVString* path)
{
    std::string text(path && path->bytes ? path->bytes : "");
    for (char& c : text) {
        if (c == '\\')
            c = '/';
    }
    return text;
}

// Chunked copy of the rest of source into target.
void copyChunks(FILE* source, FILE* target)
{
    char chunk[kCopyChunkBytes];
    for (size_t n = std::fread(chunk, 1, sizeof chunk, source); n > 0; n = std::fread(chunk, 1, sizeof chunk, source)) {
        if (std::fwrite(chunk, 1, n, target) != n) {
            qv_noteFailedWrite(errno);
            break;
        }
    }
}

} // namespace

// A null or unknown format counts as docx.
QVDocxOutputKind qv_docxOutputKindForFormat(const QVString* format)
{
    if (!format || !format->bytes)
        return QVDocxOutputDocx;
    if (format->isEqualToCString("txt"))
        return QVDocxOutputText;
    if (format->isEqualToCString("rtf"))
        return QVDocxOutputRTF;
    if (format->isEqualToCString("html"))
        return QVDocxOutputHTML;
    if (format->isEqualToCString("json"))
        return QVDocxOutputJSON;
    if (format->isEqualToCString("md"))
        return QVDocxOutputMarkdown;
    return QVDocxOutputDocx;
}

QVDocxDocument::QVDocxDocument(QVString* format, QVString* outputPathArg, int32_t pageCountArg)
{
    QVAutoreleaseScope pool;
    const std::string output = slashed(outputPathArg);
    // A fresh folder of its own: an entry of the user's that happens to bear
    // a like name is never touched, and conversions never share one.
    int error = 0;
    // On failure workFolder stays null and the cause is noted; the object can still be destroyed,
    // and the later steps test for the null.
    workFolder = qv_newWorkFolderFor(QVString::stringWithCString(output.c_str()), &error);
    if (!workFolder)
        noteFailure("cannot make a work folder beside " + output + ": " + std::strerror(error));
    outputPath = qv_retain(outputPathArg);
    pageCount = pageCountArg;
    pageTempFiles = new QVDictionary();
    // Must be set before the test below, which holds files in memory only for docx.
    outputKind = qv_docxOutputKindForFormat(format);
    // A package's small pictures stay in memory until they are zipped.
    if (workFolder && outputKind == QVDocxOutputDocx)
        m_holdsFiles = qv_beginHoldingFilesUnder(workFolder->bytes);
}

QVDocxDocument::~QVDocxDocument()
{
    // Holding ends while workFolder is still alive, since its path identifies the held files.
    if (m_holdsFiles)
        qv_endHoldingFilesUnder(workFolder->bytes);
    closeMainWriters();
    qv_release(outputPath);
    qv_release(workFolder);
    qv_release(fontTable);
    qv_release(imageRelationships);
    qv_release(imagePaths);
    qv_release(pageTempFiles);
}

// Clears each pointer after the release, so the destructor can run this again after endDocument or
// discardOutput did.
void QVDocxDocument::closeMainWriters()
{
    qv_release(xmlWriter);
    xmlWriter = nullptr;
    qv_release(textWriter);
    textWriter = nullptr;
    qv_release(htmlWriter);
    htmlWriter = nullptr;
}

QVString* QVDocxDocument::workFolderPath(const char* relative) const
{
    if (!workFolder)
        return nullptr;
    return QVString::stringByAppendingCString(workFolder, relative);
}

void QVDocxDocument::setPageSize(float width, float height)
{
    std::lock_guard<std::mutex> lock(pageMutex);
    QVPDFOutputWriter::setPageSize(width, height);
}

// No flag means the conversion cannot be cancelled.
bool QVDocxDocument::isCancelled() const
{
    return cancelFlag && cancelFlag->load();
}

// Replaces an earlier writer of the same kind. HTML and docx write inside the work folder, but
// text goes straight to the output path, which is why discardOutput treats it separately.
void QVDocxDocument::openMainWriter()
{
    if (!workFolder)
        return;
    QVAutoreleaseScope pool;
    switch (outputKind) {
    case QVDocxOutputHTML:
        qv_release(htmlWriter);
        htmlWriter = new QVHTMLFileWriter(workFolderPath("/index.html"), true);
        break;
    case QVDocxOutputText:
        qv_release(textWriter);
        textWriter = new QVTextFileWriter(outputPath, true);
        // Once set it stays set, even if a later open fails, so discardOutput still knows the file
        // came from here.
        m_madeTextOutput = m_madeTextOutput || textWriter->file != nullptr;
        break;
    case QVDocxOutputDocx:
        qv_release(xmlWriter);
        qv_makeSureDirectoryExists(workFolderPath("/word"));
        xmlWriter = new QVXMLFileWriter(workFolderPath("/word/document.xml"), true);
        qv_declareDocxNamespaces(xmlWriter);
        break;
    default:
        break;
    }
}

void QVDocxDocument::beginDocument()
{
    {
        std::lock_guard<std::mutex> lock(pageMutex);
        // The merge resumes at pagesMerged, so a new document starts it at page 1 again.
        pagesWritten = 0;
        pagesMerged = 0;
    }
    switch (outputKind) {
    case QVDocxOutputHTML:
        openMainWriter();
        if (htmlWriter && htmlWriter->file) {
            std::fseek(htmlWriter->file, 0, SEEK_END);
            htmlWriter->writeRaw("<!DOCTYPE html>");
            htmlWriter->startElement("html");
            if (htmlWriter->startTagOpen)
                htmlWriter->writeAttribute("lang", "en");
        }
        break;
    case QVDocxOutputText:
        openMainWriter();
        break;
    case QVDocxOutputDocx: {
        buildFontTable();
        {
            std::lock_guard<std::mutex> lock(mediaMutex);
            qv_release(imagePaths);
            imagePaths = new QVArray();
            qv_release(imageRelationships);
            imageRelationships = new QVArray();
        }
        // Despite its name, imageRelationships also holds these five fixed parts. They carry no
        // relationID, so replaceImageMedia passes over them.
        addDocumentRelationship(qv_relTypeStyles(), "styles.xml");
        addDocumentRelationship(qv_relTypeFontTable(), "fontTable.xml");
        addDocumentRelationship(qv_relTypeTheme(), "theme/theme1.xml");
        addDocumentRelationship(qv_relTypeSettings(), "settings.xml");
        addDocumentRelationship(qv_relTypeWebSettings(), "webSettings.xml");
        openMainWriter();
        if (!xmlWriter)
            break;
        const char* w = qv_nsWordprocessingML();
        xmlWriter->startDocument("UTF-8", "1.0", "yes");
        xmlWriter->startElementNS(w, "document");
        xmlWriter->writeAttributeNS(kXMLNamespace, "space", "preserve");
        // Left open: the merge closes it with ">" before the first page.
        xmlWriter->startElementNS(w, "body");
        break;
    }
    default:
        break;
    }
}

// Rebuilds the table with two entries, one serif and one sans serif; the array keeps each
// dictionary alive after the local reference is released.
void QVDocxDocument::buildFontTable()
{
    qv_release(fontTable);
    fontTable = new QVArray();
    struct Entry {
        const char* altName;
        const char* family;
    };
    for (const Entry& entry : {Entry{"Times New Roman", "roman"}, Entry{"Arial", "swiss"}}) {
        QVDictionary* font = new QVDictionary();
        font->setStringForKey("variable", "pitch");
        font->setStringForKey(entry.altName, "altName");
        font->setStringForKey("0", "charset");
        font->setStringForKey(entry.family, "family");
        fontTable->addObject(font);
        font->release();
    }
}

// Takes no lock, so it belongs to the set-up before pages start adding images.
void QVDocxDocument::addDocumentRelationship(const char* type, const char* target)
{
    if (!imageRelationships)
        imageRelationships = new QVArray();
    QVDictionary* relationship = new QVDictionary();
    relationship->setStringForKey(type, "Type");
    relationship->setStringForKey(target, "Target");
    imageRelationships->addObject(relationship);
    relationship->release();
}

// Writes the page without holding pageMutex, so several pages can be written at once; the lock is
// taken only to register the file. False means nothing was registered: no page, no work folder, a
// failed write or a cancelled run. The failure text is filled in only for a failed write.
bool QVDocxDocument::writePageTempFile(QVDocxPageOutput* page, std::string* failure)
{
    if (!page || !workFolder)
        return false;
    QVAutoreleaseScope pool;
    // Counts from 1, matching the keys the merge looks up.
    const int32_t n = page->outputPageOrder();
    page->prepareForOutput(outputKind);
    QVString* path = nullptr;
    std::string writeError;
    switch (outputKind) {
    case QVDocxOutputDocx: {
        qv_makeSureDirectoryExists(workFolderPath("/word"));
        path = QVString::stringWithFormat("%s/word/page-%d.xml", workFolder->bytes, n);
        // Held by a handle: a page that raises still lets go of its writer.
        const auto writer = QVRef<QVXMLFileWriter>::adopt(new QVXMLFileWriter(path, false));
        writer->depth = kDocxPageDepth;
        qv_declareDocxNamespaces(writer.get());
        writer->pushNamespaceScope();
        page->writeDocxPage(writer.get());
        // Buffered data may reach the disk only when the file closes, so the result of the close
        // tells whether the page is whole.
        if (!writer->endDocument())
            writeError = qv_writeFailureText(path->bytes, writer->closeError());
        break;
    }
    case QVDocxOutputText: {
        path = QVString::stringWithFormat("%s/page-%d.txt", workFolder->bytes, n);
        const auto writer = QVRef<QVTextFileWriter>::adopt(new QVTextFileWriter(path, false));
        page->writeTextPage(writer.get());
        if (!writer->close())
            writeError = qv_writeFailureText(path->bytes, writer->closeError());
        break;
    }
    case QVDocxOutputHTML: {
        path = QVString::stringWithFormat("%s/page-%d.html", workFolder->bytes, n);
        const auto writer = QVRef<QVHTMLFileWriter>::adopt(new QVHTMLFileWriter(path, false));
        writer->depth = kHTMLPageDepth;
        page->writeHTMLPage(writer.get());
        if (!writer->close())
            writeError = qv_writeFailureText(path->bytes, writer->closeError());
        break;
    }
    default:
        break;
    }

    if (!writeError.empty()) {
        // A page file cut short must not reach the output.
        qv_log("QVDocxDocument: %s", writeError.c_str());
        // The writer went out of scope with its case block, so the file is no longer open here.
        qv_removePath(path);
        noteFailure(writeError);
        if (failure)
            *failure = writeError;
        return false;
    }

    char key[16];
    std::snprintf(key, sizeof key, "%d", n);
    std::lock_guard<std::mutex> lock(pageMutex);
    // Tested under the lock together with the registration, so the merge sees a page either fully
    // registered or not at all.
    if (isCancelled()) {
        // A cancelled page leaves nothing behind that a merge could take.
        if (path)
            qv_removePath(path);
        return false;
    }
    // Counts pages of kinds without a page writer too; those have no path to store.
    ++pagesWritten;
    if (path)
        pageTempFiles->setObjectForKey(path, key);
    else
        pageTempFiles->setObjectForKey(nullptr, key);
    return true;
}

bool QVDocxDocument::hasPageTempFile(int32_t n)
{
    char key[16];
    std::snprintf(key, sizeof key, "%d", n);
    std::lock_guard<std::mutex> lock(pageMutex);
    const QVString* path = dynamic_cast<const QVString*>(pageTempFiles->objectForCKey(key));
    return path && path->length > 0;
}

int32_t QVDocxDocument::pagesWrittenCount()
{
    std::lock_guard<std::mutex> lock(pageMutex);
    return pagesWritten;
}

int32_t QVDocxDocument::pagesMergedCount()
{
    std::lock_guard<std::mutex> lock(pageMutex);
    return pagesMerged;
}

// Copies the file in one read when its size is known and memory allows; an empty file, an unknown
// size or a failed allocation goes through copyChunks.
void QVDocxDocument::appendPageFile(const QVString* path, FILE* target)
{
    if (!target)
        return;
    FILE* source = qv_fopen(path->bytes, "rb");
    if (!source)
        return;
    long size = -1;
    if (std::fseek(source, 0, SEEK_END) == 0)
        size = std::ftell(source);
    std::fseek(source, 0, SEEK_SET);
    char* buffer = size > 0 ? static_cast<char*>(std::malloc(static_cast<size_t>(size) + 1)) : nullptr;
    if (buffer) {
        const size_t read = std::fread(buffer, 1, static_cast<size_t>(size), source);
        // A failed write stays in the stream's error flag for the close; a
        // want of room stops the conversion at once.
        if (read > 0 && std::fwrite(buffer, 1, read, target) != read)
            qv_noteFailedWrite(errno);
        std::free(buffer);
    } else {
        copyChunks(source, target);
    }
    std::fclose(source);
}

// Appends the unbroken run of finished pages and stops at the first gap. With pages 1, 2 and 4
// ready it takes 1 and 2 and leaves pagesMerged at 2; once page 3 is registered, the next call
// takes 3 and 4. Returns whether this call took a page.
bool QVDocxDocument::mergePageTempFilesInOrder()
{
    std::lock_guard<std::mutex> lock(pageMutex);
    bool merged = false;
    for (int32_t i = pagesMerged; i < pageCount; ++i) {
        char key[16];
        std::snprintf(key, sizeof key, "%d", i + 1);
        const QVString* path = dynamic_cast<const QVString*>(pageTempFiles->objectForCKey(key));
        if (!path || path->length == 0)
            break;
        switch (outputKind) {
        case QVDocxOutputDocx:
            if (xmlWriter) {
                if (i == 0) {
                    // The body's start tag is still open; the pages follow it raw.
                    if (xmlWriter->file)
                        std::fputs(">", xmlWriter->file);
                    // The closing bracket went to the file without the writer knowing, so its
                    // state is set by hand; otherwise it would still take the tag as open.
                    xmlWriter->startTagOpen = false;
                }
                appendPageFile(path, xmlWriter->file);
            }
            break;
        case QVDocxOutputText:
            if (textWriter)
                appendPageFile(path, textWriter->file);
            break;
        default:
            // The HTML site reads its page files when it is finished.
            break;
        }
        ++pagesMerged;
        merged = true;
    }
    return merged;
}

void QVDocxDocument::removeRegisteredPageFiles()
{
    for (int32_t n = 1; n <= pageCount; ++n) {
        char key[16];
        std::snprintf(key, sizeof key, "%d", n);
        const QVString* path = dynamic_cast<const QVString*>(pageTempFiles->objectForCKey(key));
        if (path && path->length > 0)
            qv_removePath(path);
    }
}

// Ends the job by kind: docx is packed from the work folder, HTML is finished from its page files,
// and text only needs its temporary files removed and its writer closed, since the merge already
// put the pages in the output.
bool QVDocxDocument::endDocument(int32_t /*reserved*/)
{
    if (!workFolder)
        return false;
    QVAutoreleaseScope pool;
    qv_makeSureDirectoryExists(workFolder);
    bool finished = true;
    switch (outputKind) {
    case QVDocxOutputDocx:
        finished = finishPackage();
        break;
    case QVDocxOutputHTML:
        // The index page is closed first so that its buffered text is in the file before the site
        // is finished.
        closeMainWriters();
        finished = finishHTMLSite();
        break;
    case QVDocxOutputText:
        removeRegisteredPageFiles();
        qv_removePath(workFolderPath("/tempMedia"));
        qv_removePath(workFolder);
        // The close writes out what is still buffered, so a full disk may show only here.
        if (textWriter && !textWriter->close()) {
            noteFailure(qv_writeFailureText(outputPath ? outputPath->bytes : nullptr, textWriter->closeError()));
            finished = false;
        }
        break;
    default:
        // No writer for this kind yet: nothing to keep.
        qv_removePath(workFolder);
        break;
    }
    return finished;
}

// Returns a copy made under the lock, so the caller can keep it while other threads note failures.
std::string QVDocxDocument::failure()
{
    std::lock_guard<std::mutex> lock(m_failureMutex);
    return m_failure;
}

// Each cause is logged but only the first is kept, as later ones often follow from it.
void QVDocxDocument::noteFailure(const std::string& cause)
{
    qv_log("QVDocxDocument: %s", cause.c_str());
    std::lock_guard<std::mutex> lock(m_failureMutex);
    if (m_failure.empty())
        m_failure = cause;
}

bool QVDocxDocument::finishPackage()
{
    // The package parts, the media and the archive (QVDocxPackage). A
    // failure notes its cause and leaves an earlier output alone.
    return qv_finishDocxPackage(this);
}

void QVDocxDocument::discardOutput()
{
    closeMainWriters();
    if (workFolder)
        qv_removePath(workFolder);
    // Only a text file this document made itself is removed.
    bool isFolder = false;
    if (m_madeTextOutput && qv_fileExists(outputPath, &isFolder) && !isFolder)
        qv_removePath(outputPath);
    // Cleared so that a second call cannot remove a file someone else put at that path later.
    m_madeTextOutput = false;
}

// Both callers hold mediaMutex; the lists are made here when beginDocument did not make them.
void QVDocxDocument::makeMediaArrays()
{
    if (!imagePaths)
        imagePaths = new QVArray();
    if (!imageRelationships)
        imageRelationships = new QVArray();
}

std::string QVDocxDocument::takeMediaName(const std::string& path)
{
    const auto known = m_mediaNames.find(path);
    if (known != m_mediaNames.end())
        return known->second;
    const size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string chosen = name;
    if (m_mediaNamesTaken.count(chosen)) {
        // Another file of this name (from another page or folder) is in the
        // package already: this one is numbered so neither is lost.
        const size_t dot = name.rfind('.');
        const std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
        const std::string extension = dot == std::string::npos ? "" : name.substr(dot);
        for (int n = 2; m_mediaNamesTaken.count(chosen); ++n)
            chosen = stem + "_" + std::to_string(n) + extension;
    }
    m_mediaNamesTaken.insert(chosen);
    m_mediaNames.emplace(path, chosen);
    return chosen;
}

// Only looks up: a path without a name gives an empty string and is not given one.
std::string QVDocxDocument::mediaNameForPath(const char* path)
{
    std::lock_guard<std::mutex> lock(mediaMutex);
    const auto known = path ? m_mediaNames.find(path) : m_mediaNames.end();
    return known == m_mediaNames.end() ? std::string() : known->second;
}

// Each call makes a new relationship, even for a known path: the same picture twice gives rIdImg1
// and rIdImg2, both aimed at one media name. The returned id belongs to the caller, who must
// release it; null means the path was null or empty.
QVString* QVDocxDocument::addImageMedia(QVString* imagePath, void* /*reserved*/)
{
    if (!imagePath || !imagePath->bytes || imagePath->characterLength() == 0)
        return nullptr;
    QVAutoreleaseScope pool;
    std::lock_guard<std::mutex> lock(mediaMutex);
    makeMediaArrays();
    const std::string name = takeMediaName(imagePath->bytes);
    QVString* target = QVString::stringWithFormat("media/%s", name.c_str());
    QVString* relationId = new QVString("rIdImg%lld", static_cast<long long>(++m_imageRelationCount));
    imagePaths->addObject(imagePath);
    QVDictionary* relationship = new QVDictionary();
    relationship->setStringForKey(qv_relTypeImage(), "Type");
    relationship->setObjectForKey(target, "Target");
    relationship->setObjectForKey(relationId, "relationID");
    imageRelationships->addObject(relationship);
    relationship->release();
    return relationId;
}

// Points an existing relationship at another picture under the same id, so references already
// written in pages stay right. Nothing changes unless the id exists and its target is still the
// old picture. The returned id carries a new reference, as with addImageMedia.
QVString* QVDocxDocument::replaceImageMedia(QVString* oldPath, QVString* relationId, QVString* newPathArg)
{
    if (!relationId || !newPathArg || !oldPath)
        return nullptr;
    if (!newPathArg->bytes || newPathArg->characterLength() == 0 || !oldPath->bytes ||
        oldPath->characterLength() == 0)
        return nullptr;
    QVAutoreleaseScope pool;
    std::lock_guard<std::mutex> lock(mediaMutex);
    makeMediaArrays();
    const auto oldName = m_mediaNames.find(oldPath->bytes);
    // The old picture may have been numbered on entry, so its recorded name is used; an unknown
    // path falls back to its last component.
    QVString* oldTarget = QVString::stringWithFormat(
        "media/%s", oldName != m_mediaNames.end() ? oldName->second.c_str() : oldPath->lastPathComponent()->bytes);
    QVDictionary* found = nullptr;
    for (int32_t i = 0; i < imageRelationships->count(); ++i) {
        QVDictionary* relationship = dynamic_cast<QVDictionary*>(imageRelationships->objectAtIndex(i));
        const QVString* id = relationship ? dynamic_cast<const QVString*>(relationship->objectForCKey("relationID")) : nullptr;
        if (id && id->isEqualToString(relationId)) {
            found = relationship;
            break;
        }
    }
    if (!found)
        return nullptr;
    // Guards against an id that has already been moved to another picture.
    const QVString* target = dynamic_cast<const QVString*>(found->objectForCKey("Target"));
    if (!target || !target->isEqualToString(oldTarget))
        return nullptr;
    found->setObjectForKey(QVString::stringWithFormat("media/%s", takeMediaName(newPathArg->bytes).c_str()),
                           "Target");
    // Runs backwards because a removal shifts the later entries. It compares the object itself,
    // not the text, unlike the check below, which keeps the new path from being listed twice.
    for (int32_t i = imagePaths->count() - 1; i >= 0; --i) {
        if (imagePaths->objectAtIndex(i) == oldPath)
            imagePaths->removeObjectAtIndex(i, false);
    }
    bool present = false;
    for (int32_t i = 0; i < imagePaths->count() && !present; ++i) {
        const QVString* path = dynamic_cast<const QVString*>(imagePaths->objectAtIndex(i));
        present = path && path->isEqualToString(newPathArg);
    }
    if (!present)
        imagePaths->addObject(newPathArg);
    return qv_retain(relationId);
}

} // namespace qv
