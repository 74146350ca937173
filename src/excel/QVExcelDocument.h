// Everything one Excel or CSV conversion produces: the hidden work folder
// beside the output, the shared strings and the style registry, the pages
// parked for the one-sheet writer, and the package parts written at the end.
//
// The output is .xlsx when the output path's extension is exactly "xlsx";
// anything else is CSV: a folder at the output path holding one
// "Sheet <n>.csv" per sheet.
//
// Threads: page workers call setPageSize, pageFinished and mergePagesInOrder
// concurrently; documentMutex guards the page size, the counters, the parked
// pages and the merge. finishOutput runs on the conversion thread with no worker left.
#pragma once

#include "convert/QVPDFOutputWriter.h"
#include "foundation/QVObject.h"

#include <cstdint>
#include <mutex>
#include <string>

namespace qv {

class QVArray;
class QVDictionary;
class QVExcelAIOSWriter;
class QVExcelPage;
class QVExcelRunText;
class QVExcelSharedStrings;
class QVExcelStringItem;
class QVExcelStyle;
class QVString;

class QVExcelRelationships : public QVObject {
public:
    QVExcelRelationships(const char* type, const char* target);
    ~QVExcelRelationships() override;
    const char* staticClassName() const override;
    QVString* type = nullptr;
    QVString* target = nullptr;
};

class QVExcelDocument : public QVPDFOutputWriter {
public:
    // Makes the work folder anew (removing whatever was there), the shared
    // strings (opened at once for .xlsx), the style registry and, when the
    // options merge pages, the one-sheet writer.
    QVExcelDocument(QVString* outputPath, int32_t pageCount);
    ~QVExcelDocument() override;
    QVExcelDocument(const QVExcelDocument&) = delete;
    QVExcelDocument& operator=(const QVExcelDocument&) = delete;

    bool isXLSXOutput() const;

    // Keeps the largest page size seen; under documentMutex.
    void setPageSize(float width, float height) override;

    // A page is done: written as its own sheet (counted as written) or,
    // when pages are merged, parked under its position.
    void pageFinished(QVExcelPage* page, bool written);
    // Appends parked pages to the one sheet in request order, up to the
    // first position not there yet, then flushes the shared strings.
    bool mergePagesInOrder();
    // Appends every parked page still waiting, in order, skipping positions
    // that never arrived.
    void mergeRemainingPages();

    void buildWorkbookRelationships();
    // Writes the package (or finishes the CSV folder) and moves it to the
    // output path. False when anything could not be written; `error` then
    // says what, and the work folder is kept.
    bool packetZipFileIfNeed(std::string* error);

    bool writeRootRelationships();
    bool writeContentTypes();
    bool writeDocPropsApp();
    bool writeDocPropsCore();
    bool writeWorkbookRelationships();
    bool copyMediaFiles();
    bool writeWorkbook();

    // The cell fonts and formats (through the style registry).
    int32_t fontIdForRunText(QVExcelRunText* run);
    int32_t xfIndexForStringItem(QVExcelStringItem* item, int32_t horizontalIndex);

    int32_t pagesFinishedCount();
    int32_t pagesWrittenCount();
    // workFolder + suffix (autoreleased).
    QVString* workFolderPath(const char* suffix) const;

    QVString* outputPath = nullptr;
    QVString* workFolder = nullptr;
    QVExcelSharedStrings* sharedStrings = nullptr;
    QVExcelStyle* style = nullptr;
    QVDictionary* parkedPages = nullptr;
    QVArray* relationships = nullptr;
    QVArray* media = nullptr;
    QVArray* sheetRelationshipIds = nullptr;
    // Sheet numbers written, in ascending order (the workbook names only
    // these).
    QVArray* writtenSheets = nullptr;
    int32_t sheetCount = 0;
    int32_t pageCount = 0;
    QVExcelAIOSWriter* aiosWriter = nullptr;
    int32_t pagesFinished = 0;
    int32_t pagesWritten = 0;
    // Set when the work folder or the shared strings could not be made, with
    // why.
    bool setupFailed = false;
    std::string setupError;
    std::mutex documentMutex;

private:
    // Appends the parked page of position n; false when it is not there.
    bool appendParkedPageLocked(int32_t n);
    int32_t m_nextMergePosition = 1;
};

} // namespace qv
