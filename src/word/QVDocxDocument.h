// The output side of one Word, text or HTML conversion.
//
// The document owns a hidden work folder beside the output, made fresh for
// it ("." followed by the output's file name and a random part), the main writer of its output kind and the table
// of per-page files. Page workers write each analysed page into a file of its
// own (writePageTempFile) and the exporter appends the files to the main
// output strictly in page order (mergePageTempFilesInOrder); endDocument
// finishes the output and removes the work folder.
//
// Threads: construction, beginDocument, endDocument, discardOutput and
// destruction run on the conversion thread while no page worker runs.
// writePageTempFile, the merge, setPageSize and the counters may run on many
// workers at once: pageMutex guards the page table, the counters and the page
// size; mediaMutex guards the image lists. The two are never held together.
#pragma once

#include "convert/QVPDFOutputWriter.h"

#include <atomic>
#include <cstdio>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>

namespace qv {

class QVArray;
class RURIR2IzodOptions;
class QVDictionary;
class QVDocxPageOutput;
class QVHTMLFileWriter;
class QVString;
class QVTextFileWriter;
class QVXMLFileWriter;

// The output kinds, from the format text (compared exactly).
enum QVDocxOutputKind : int32_t {
    QVDocxOutputDocx = 0, // "docx" and any text not listed
    QVDocxOutputText = 1, // "txt"
    QVDocxOutputRTF = 2,  // "rtf": no writer
    QVDocxOutputHTML = 3, // "html"
    QVDocxOutputJSON = 4, // "json": no writer
    QVDocxOutputMarkdown = 5, // "md": no writer
};

// The Word version whose markup the writers produce (VML drawings, the
// 2006 templates).
inline constexpr int32_t QVDocxWordVersion = 2006;

QVDocxOutputKind qv_docxOutputKindForFormat(const QVString* format);

class QVDocxDocument : public QVPDFOutputWriter {
public:
    // Makes the work folder afresh (whatever was at its path is removed).
    // An output path without a file name gets no work folder: every page
    // then fails to be written.
    QVDocxDocument(QVString* format, QVString* outputPath, int32_t pageCount);
    ~QVDocxDocument() override;
    QVDocxDocument(const QVDocxDocument&) = delete;
    QVDocxDocument& operator=(const QVDocxDocument&) = delete;

    // Keeps the largest width and height seen, under pageMutex.
    void setPageSize(float width, float height) override;

    void openMainWriter();
    // Resets the counters and writes the start of the main output.
    void beginDocument();
    // Writes the page into its file and registers it by its position. When
    // cancelFlag is set by the time the file is written, the file is removed
    // and nothing is registered. False then, and for a null page or a
    // document without a work folder, and when the file could not be written
    // whole (it is removed; *failure, when given, and failure() say why).
    // The kinds without a writer count the page and register no file.
    bool writePageTempFile(QVDocxPageOutput* page, std::string* failure = nullptr);
    // Appends the registered page files to the main output in page order,
    // from the next expected position to the first one not registered yet.
    // True when at least one page went in.
    bool mergePageTempFilesInOrder();
    // Finishes the output of the kind and removes the work folder. False
    // when the output could not be written whole (a failed archive is
    // removed; the caller discards a text output).
    bool endDocument(int32_t reserved);
    // Drops a conversion that will not be finished (cancelled or failed):
    // closes the writers, removes the work folder and a text output already
    // begun, so nothing that looks complete stays behind.
    void discardOutput();
    // Why a page file or the output could not be written, with the system's
    // reason ("cannot write /w/word/page-2.xml: No space left on device");
    // the first cause noted stays. Empty while nothing failed.
    std::string failure();
    void noteFailure(const std::string& cause);

    // Registers an image file for the package; the new relationship id
    // (owned by the caller), or null.
    QVString* addImageMedia(QVString* imagePath, void* reserved);
    QVString* replaceImageMedia(QVString* oldPath, QVString* relationId, QVString* newPath);
    // Creates the media arrays on first use; the caller holds mediaMutex.
    void makeMediaArrays();
    // The name under which the registered image file goes into the
    // package's media folder: its own, unless another file of that name was
    // registered first (then a numbered variant). Empty when not registered.
    std::string mediaNameForPath(const char* path);

    void buildFontTable();
    void addDocumentRelationship(const char* type, const char* target);
    bool finishPackage();
    // The rest of index.html after the last page: head, viewer frame,
    // navigation bar, the page files in order, the script; closes the file.
    // False when it was not written whole.
    bool writeHTMLIndexHead();
    void writeHTMLNavigationBar();
    // Puts pictures, thumbnails and viewer files in place and delivers the
    // site (a folder, or a zip archive with htmlPackage). False, with the
    // work folder kept and an earlier output untouched, when any step fails.
    bool finishHTMLSite();

    // Whether position n (1-based) has a registered page file.
    bool hasPageTempFile(int32_t n);
    int32_t pagesWrittenCount();
    int32_t pagesMergedCount();
    // The work folder + relative ("/word/page-1.xml"); autoreleased.
    QVString* workFolderPath(const char* relative) const;

    QVXMLFileWriter* xmlWriter = nullptr;
    QVTextFileWriter* textWriter = nullptr;
    QVHTMLFileWriter* htmlWriter = nullptr;
    // The HTML options of the conversion (not owned; defaults when null).
    const RURIR2IzodOptions* htmlOptions = nullptr;
    QVString* outputPath = nullptr;
    QVString* workFolder = nullptr;
    int32_t pageCount = 0;
    char view[32] = "page";
    float zoom = 120.0f;
    QVDictionary* pageTempFiles = nullptr;
    QVArray* fontTable = nullptr;
    QVArray* imageRelationships = nullptr;
    QVArray* imagePaths = nullptr;
    QVDocxOutputKind outputKind = QVDocxOutputDocx;
    int32_t pagesWritten = 0;
    int32_t pagesMerged = 0;
    std::mutex mediaMutex;
    std::mutex pageMutex;
    // The conversion's cancel flag (not owned); may stay null.
    const std::atomic<bool>* cancelFlag = nullptr;

private:
    bool isCancelled() const;
    void removeRegisteredPageFiles();
    void closeMainWriters();
    // Appends the whole file at path to the main output's file.
    void appendPageFile(const QVString* path, FILE* target);

    // A media name for the file at path, given once per path; the caller
    // holds mediaMutex.
    std::string takeMediaName(const std::string& path);

    // Under mediaMutex: the package name of each registered file, the names
    // given, and the count of image relationships made (their ids are
    // numbered, so no two are alike).
    std::map<std::string, std::string> m_mediaNames;
    std::set<std::string> m_mediaNamesTaken;
    int64_t m_imageRelationCount = 0;
    // The text output was opened (and so made or emptied) by this document.
    bool m_madeTextOutput = false;
    // Small files written below the work folder may be held in memory
    // (QVHeldFiles.h) until the package is zipped.
    bool m_holdsFiles = false;
    std::mutex m_failureMutex;
    std::string m_failure;
};

} // namespace qv
