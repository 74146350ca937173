/*
 * Collects what the page workers finish and turns it into one .xlsx package or a folder of CSV
 * files. Finished pages are either recorded by number or, when pages are merged, parked and
 * appended to a single sheet in page order. The final step builds the workbook relationships
 * first, because the content types, the document properties and the workbook part all read what
 * that leaves behind. The parts are written into the work folder, zipped under a temporary name
 * and renamed onto the output, so a failure on the way leaves no half-written archive under the
 * output's name.
 */
#include "excel/QVExcelDocument.h"

#include "convert/QVOfficeCoreProperties.h"
#include "convert/QVZipFolder.h"
#include "excel/QVExcelAIOSWriter.h"
#include "excel/QVExcelPage.h"
#include "excel/QVExcelSharedContext.h"
#include "excel/QVExcelSharedStrings.h"
#include "excel/QVExcelStyle.h"
#include "foundation/QVAppResource.h"
#include "foundation/QVArray.h"
#include "foundation/QVCString.h"
#include "foundation/QVDictionary.h"
#include "foundation/QVFileUtil.h"
#include "foundation/QVNumber.h"
#include "foundation/QVOutputSpace.h"
#include "foundation/QVString.h"
#include "foundation/QVXMLFileWriter.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace qv {

namespace {

constexpr const char* kPackageRelationships = "http://schemas.openxmlformats.org/package/2006/relationships";
constexpr const char* kSpreadsheetML = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr const char* kOfficeRelationships = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
// Besides being written as the relationship type, this text is compared against to tell the sheets
// from the theme, the styles and the shared strings in the relationships array.
constexpr const char* kWorksheetType =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet";
constexpr const char* kThemePath = "/Resources.bundle/QVPDF2Excel.bundle/theme1.xml";

// Opens a package part below the work folder, its folder made first.
QVXMLFileWriter* openPart(const QVString* workFolder, const char* part)
{
    // The part is passed as an argument to "%s" and not as the format itself, so a percent sign in
    // it would stay as it is. It has to start with a slash, since nothing else parts it from the
    // folder.
    QVString* path = QVString::stringWithStringAndFormat(workFolder, "%s", part);
    qv_makeSureDirectoryExists(path->stringByDeletingLastPathComponent());
    // The caller owns this writer and has to hand it to closePart, which ends the document and
    // releases it.
    auto* writer = new QVXMLFileWriter(path, true);
    writer->startDocument("UTF-8", "1.0", "yes");
    return writer;
}

bool closePart(QVXMLFileWriter* writer)
{
    // The result is taken before the release, as the writer may be gone after it. It is the one
    // place where the writers of the parts learn that a part did not reach the disk.
    const bool written = writer->endDocument();
    writer->release();
    return written;
}

} // namespace

// A null text becomes an empty string, so type and target are never null after construction and
// their bytes can be read without a check.
QVExcelRelationships::QVExcelRelationships(const char* typeText, const char* targetText)
    : type(new QVString(-1, typeText ? typeText : "")), target(new QVString(-1, targetText ? targetText : ""))
{
}

QVExcelRelationships::~QVExcelRelationships()
{
    qv_release(type);
    qv_release(target);
}

const char* QVExcelRelationships::staticClassName() const
{
    return "QVExcelRelationships";
}

// A failure here does not throw: it sets setupFailed with a message, and the remaining members are
// still made, so that the object can be used and destroyed as usual. packetZipFileIfNeed reports
// the message later.
QVExcelDocument::QVExcelDocument(QVString* output, int32_t count)
{
    QVAutoreleaseScope pool;
    outputPath = qv_retain(output);
    // A fresh folder of its own, never an entry that is there already.
    int error = 0;
    workFolder = qv_newWorkFolderFor(output, &error);
    if (!workFolder) {
        // Nothing is written: the exporter converts no page.
        setupFailed = true;
        setupError = "cannot make a work folder beside " + std::string(output && output->bytes ? output->bytes : "")
                     + ": " + std::strerror(error);
        // The member must not stay null: workFolderPath and the shared strings take it below,
        // whether or not the setup succeeded.
        workFolder = new QVString(-1, "");
    }

    // The page count bounds the merge loops and stays as it is. The sheet count is provisional: it
    // becomes 1 for a merged sheet and is replaced by the number of sheets really written in
    // buildWorkbookRelationships.
    sheetCount = pageCount = count;
    sharedStrings = new QVExcelSharedStrings(workFolder);
    // The order of the conditions matters: the writer is opened only when there is a work folder
    // and the output is .xlsx. A CSV conversion does not open it, and its branch of
    // packetZipFileIfNeed does not close it either.
    if (!setupFailed && isXLSXOutput() && !sharedStrings->openWriter()) {
        setupFailed = true;
        setupError = std::string("cannot write the shared strings in ") + workFolder->bytes;
    }
    // From here on a non-null aiosWriter is the mark of merged output; the other methods test the
    // pointer and do not ask for the option again.
    if (qv_excelMergesPages()) {
        sheetCount = 1;
        aiosWriter = new QVExcelAIOSWriter();
        // The path is autoreleased and the pool of this constructor ends with it, so the writer
        // needs a reference of its own to keep the path until the sheet is written.
        aiosWriter->outputPath = qv_retain(
            workFolderPath(isXLSXOutput() ? "/xl/worksheets/sheet1.xml" : "/Sheet 1.csv"));
    }
    sheetRelationshipIds = new QVArray();
    relationships = new QVArray();
    style = new QVExcelStyle();
    parkedPages = new QVDictionary();
    writtenSheets = new QVArray();
}

// Gives up the references but leaves the work folder on disk. That is how the folder outlives a
// conversion whose packaging failed; packetZipFileIfNeed removes or renames it when it succeeds.
QVExcelDocument::~QVExcelDocument()
{
    qv_release(outputPath);
    qv_release(workFolder);
    qv_release(sharedStrings);
    qv_release(style);
    qv_release(parkedPages);
    qv_release(relationships);
    qv_release(media);
    qv_release(sheetRelationshipIds);
    qv_release(writtenSheets);
    qv_release(aiosWriter);
}

QVString* QVExcelDocument::workFolderPath(const char* suffix) const
{
    return QVString::stringWithStringAndFormat(workFolder, "%s", suffix ? suffix : "");
}

// Compares what follows the last dot, case included: "report.xlsx" is a workbook, while
// "report.XLSX", "report.xlsx.zip" and a path without a dot are CSV. The constructor and the
// packaging both ask this, so outputPath must not change between them.
bool QVExcelDocument::isXLSXOutput() const
{
    if (!outputPath || !outputPath->bytes)
        return false;
    const std::string path = outputPath->bytes;
    const size_t dot = path.find_last_of('.');
    return dot != std::string::npos && path.compare(dot + 1, std::string::npos, "xlsx") == 0;
}

// The lock is needed because the workers raise the counter in pageFinished. The number is a
// snapshot and can be out of date as soon as it is returned.
int32_t QVExcelDocument::pagesFinishedCount()
{
    std::lock_guard<std::mutex> lock(documentMutex);
    return pagesFinished;
}

int32_t QVExcelDocument::pagesWrittenCount()
{
    std::lock_guard<std::mutex> lock(documentMutex);
    return pagesWritten;
}

int32_t QVExcelDocument::fontIdForRunText(QVExcelRunText* run)
{
    return style->fontIdForRunText(run);
}

int32_t QVExcelDocument::xfIndexForStringItem(QVExcelStringItem* item, int32_t horizontalIndex)
{
    return style->xfIndexForStringItem(item, horizontalIndex);
}

// Runs the base class's update under the lock, since several workers can report a size at once.
// The mutex is not recursive, so a caller must not hold it already.
void QVExcelDocument::setPageSize(float width, float height)
{
    std::lock_guard<std::mutex> lock(documentMutex);
    QVPDFOutputWriter::setPageSize(width, height);
}

// With three pages of which the second fails, separate sheets end with pagesFinished 3,
// pagesWritten 2 and the numbers 1 and 3 recorded. In merged mode `written` is not looked at: the
// page is parked, and it counts as written once it is appended to the sheet.
void QVExcelDocument::pageFinished(QVExcelPage* page, bool written)
{
    std::lock_guard<std::mutex> lock(documentMutex);
    if (aiosWriter) {
        char key[32];
        // The key must be spelled as in appendParkedPageLocked, which looks the page up by it.
        std::snprintf(key, sizeof key, "Page_%d", page->pageNumber);
        parkedPages->setObjectForKey(page, key);
    } else if (written) {
        ++pagesWritten;
        // Numbers arrive in the order in which the workers finish, so this array can hold 3 before
        // 1; buildWorkbookRelationships sorts its copy of them.
        writtenSheets->addObject(page->pageNumber);
    }
    ++pagesFinished;
}

// The caller must hold documentMutex and must have made sure that aiosWriter is not null. Nothing
// changes when the page is not there, so the same position can be tried again later.
bool QVExcelDocument::appendParkedPageLocked(int32_t n)
{
    char key[32];
    std::snprintf(key, sizeof key, "Page_%d", n);
    auto* page = static_cast<QVExcelPage*>(parkedPages->objectForCKey(key));
    if (!page)
        return false;
    if (qv_excelMergesByRow())
        aiosWriter->appendPageByRow(page);
    else
        aiosWriter->appendPageByColumn(page);
    // The slot is cleared after the append, not before it: `page` is a borrowed pointer, and no
    // reference of its own is taken here to keep it alive.
    parkedPages->setObjectForKey(nullptr, key);
    ++pagesWritten;
    return true;
}

// Any worker may call this after its page. If pages 1 and 3 are parked, page 1 is appended and the
// loop stops at 2; the call that finds page 2 there appends 2 and 3 together. The result speaks
// for the shared strings alone, not for whether a page was appended.
bool QVExcelDocument::mergePagesInOrder()
{
    if (aiosWriter) {
        std::lock_guard<std::mutex> lock(documentMutex);
        while (m_nextMergePosition <= pageCount && appendParkedPageLocked(m_nextMergePosition))
            ++m_nextMergePosition;
    }
    // Runs without documentMutex, which was given back at the end of the block above, so workers
    // reporting a page need not wait for this flush.
    return sharedStrings->flushPendingItems();
}

// Goes on from where mergePagesInOrder stopped, but steps over gaps: with 4 parked and 3 missing
// it still appends 4. The position then stands past pageCount, so a page parked afterwards would
// not be merged. It therefore belongs after the last worker and before the packaging.
void QVExcelDocument::mergeRemainingPages()
{
    if (!aiosWriter)
        return;
    std::lock_guard<std::mutex> lock(documentMutex);
    for (; m_nextMergePosition <= pageCount; ++m_nextMergePosition)
        appendParkedPageLocked(m_nextMergePosition);
}

// The sheets come first, so their positions, and the ids made from them, start at 1. With pages 1
// and 3 written the order is sheet1.xml, sheet3.xml, theme, styles, shared strings, which become
// rId1 to rId5.
void QVExcelDocument::buildWorkbookRelationships()
{
    relationships->removeAllObjects();
    std::vector<int32_t> sheets;
    if (aiosWriter) {
        sheets.push_back(1);
    } else {
        std::lock_guard<std::mutex> lock(documentMutex);
        for (int32_t i = 0; i < writtenSheets->count(); ++i)
            sheets.push_back(static_cast<QVNumber*>(writtenSheets->objectAtIndex(i))->intValue());
    }
    // Puts the sheets in page order, whichever worker finished first.
    std::sort(sheets.begin(), sheets.end());
    // From here on the count is that of the sheets in the package; writeDocPropsApp sizes its list
    // of titles by it and so has to run later.
    sheetCount = static_cast<int32_t>(sheets.size());
    char target[64];
    auto add = [this](const char* type, const char* to) {
        auto* relationship = new QVExcelRelationships(type, to);
        relationships->addObject(relationship);
        relationship->release();
    };
    for (int32_t n : sheets) {
        std::snprintf(target, sizeof target, "worksheets/sheet%d.xml", n);
        add(kWorksheetType, target);
    }
    add("http://schemas.openxmlformats.org/officeDocument/2006/relationships/theme", "theme/theme1.xml");
    add("http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles", "styles.xml");
    add("http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings", "sharedStrings.xml");
}

// The targets are relative to the root of the package and have no leading slash, unlike the part
// names in the content types. Each of the three parts named here has to be written by its own
// method, or the relationship leads nowhere.
bool QVExcelDocument::writeRootRelationships()
{
    QVAutoreleaseScope pool;
    QVXMLFileWriter* w = openPart(workFolder, "/_rels/.rels");
    w->startElement("Relationships");
    w->writeAttribute("xmlns", kPackageRelationships);
    const char* const entries[3][3] = {
        {"rId1", "http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument",
         "xl/workbook.xml"},
        {"rId2", "http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties",
         "docProps/core.xml"},
        {"rId3", "http://schemas.openxmlformats.org/officeDocument/2006/relationships/extended-properties",
         "docProps/app.xml"},
    };
    for (const auto& entry : entries) {
        w->startElement("Relationship");
        w->writeAttribute("Id", entry[0]);
        w->writeAttribute("Type", entry[1]);
        w->writeAttribute("Target", entry[2]);
        w->endElement();
    }
    return closePart(w);
}

// Needs the relationships array filled by writeWorkbookRelationships; run before it, the part
// would declare no sheets.
bool QVExcelDocument::writeContentTypes()
{
    QVAutoreleaseScope pool;
    QVXMLFileWriter* w = openPart(workFolder, "/[Content_Types].xml");
    w->startElement("Types");
    w->writeAttribute("xmlns", "http://schemas.openxmlformats.org/package/2006/content-types");
    // These types go by extension. Plain "xml" gives a part no specific type, which is why the
    // workbook, the sheets and the other XML parts each get an override below.
    const char* const defaults[4][2] = {
        {"xml", "application/xml"},
        {"jpeg", "image/jpeg"},
        {"png", "image/png"},
        {"rels", "application/vnd.openxmlformats-package.relationships+xml"},
    };
    for (const auto& entry : defaults) {
        w->startElement("Default");
        w->writeAttribute("Extension", entry[0]);
        w->writeAttribute("ContentType", entry[1]);
        w->endElement();
    }
    const char* const overrides[6][2] = {
        {"/xl/sharedStrings.xml", "application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"},
        {"/xl/styles.xml", "application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"},
        {"/xl/theme/theme1.xml", "application/vnd.openxmlformats-officedocument.theme+xml"},
        {"/xl/workbook.xml", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"},
        {"/docProps/core.xml", "application/vnd.openxmlformats-package.core-properties+xml"},
        {"/docProps/app.xml", "application/vnd.openxmlformats-officedocument.extended-properties+xml"},
    };
    for (const auto& entry : overrides) {
        w->startElement("Override");
        w->writeAttribute("PartName", entry[0]);
        w->writeAttribute("ContentType", entry[1]);
        w->endElement();
    }
    for (int32_t i = 0; i < relationships->count(); ++i) {
        auto* relationship = static_cast<QVExcelRelationships*>(relationships->objectAtIndex(i));
        // The theme, the styles and the shared strings are in the array too, but already have
        // their overrides from the fixed table; a second one for the same part would break the
        // package.
        if (!relationship->type->isEqualToCString(kWorksheetType))
            continue;
        w->startElement("Override");
        // Targets are relative to the xl folder, while a part name starts at the package root:
        // "worksheets/sheet3.xml" becomes "/xl/worksheets/sheet3.xml".
        w->writeAttributeFormat("PartName", "/xl/%s", relationship->target->bytes);
        w->writeAttribute("ContentType", "application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml");
        w->endElement();
    }
    return closePart(w);
}

bool QVExcelDocument::writeDocPropsApp()
{
    QVAutoreleaseScope pool;
    const char* vt = "http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes";
    QVXMLFileWriter* w = openPart(workFolder, "/docProps/app.xml");
    w->declareNamespace("vt", vt);
    w->startElement("Properties");
    w->writeAttribute("xmlns", "http://schemas.openxmlformats.org/officeDocument/2006/extended-properties");
    w->writeTextElement("Application", "Microsoft Excel");
    w->writeTextElement("DocSecurity", "0");
    w->writeTextElement("ScaleCrop", "false");
    w->startElement("HeadingPairs");
    w->startElementNS(vt, "vector");
    // The size has to match the variants that follow: one holds the kind of part, the other how
    // many there are of it.
    w->writeAttribute("size", "2");
    w->writeAttribute("baseType", "variant");
    w->startElementNS(vt, "variant");
    w->writeTextElementNS(vt, "lpstr", "worksheet");
    w->endElementNS(vt, "variant");
    w->startElementNS(vt, "variant");
    char count[16];
    std::snprintf(count, sizeof count, "%d", sheetCount);
    w->writeTextElementNS(vt, "i4", count);
    w->endElementNS(vt, "variant");
    w->endElementNS(vt, "vector");
    w->endElement();
    w->startElement("TitlesOfParts");
    w->startElementNS(vt, "vector");
    w->writeAttributeFormat("size", "%d", sheetCount);
    w->writeAttribute("baseType", "lpstr");
    for (int32_t n = 1; n <= sheetCount; ++n) {
        char title[32];
        std::snprintf(title, sizeof title, "Sheet%d", n);
        w->writeTextElementNS(vt, "lpstr", title);
    }
    w->endElementNS(vt, "vector");
    w->endElement();
    w->writeTextElement("Manager", "Microsoft");
    w->writeTextElement("LinksUpToDate", "false");
    w->writeTextElement("SharedDoc", "false");
    w->writeTextElement("HyperlinksChanged", "false");
    w->writeTextElement("AppVersion", "12.0000");
    return closePart(w);
}

bool QVExcelDocument::writeDocPropsCore()
{
    QVAutoreleaseScope pool;
    const char* cp = "http://schemas.openxmlformats.org/package/2006/metadata/core-properties";
    const char* dc = "http://purl.org/dc/elements/1.1/";
    const char* dcterms = "http://purl.org/dc/terms/";
    const char* xsi = "http://www.w3.org/2001/XMLSchema-instance";
    QVXMLFileWriter* w = openPart(workFolder, "/docProps/core.xml");
    w->declareNamespace("cp", cp);
    w->declareNamespace("dc", dc);
    w->declareNamespace("dcterms", dcterms);
    w->declareNamespace("dcmitype", "http://purl.org/dc/dcmitype/");
    w->declareNamespace("xsi", xsi);
    // Elements are written by namespace URI, so the same strings have to be used here as in the
    // declarations above.
    w->startElementNS(cp, "coreProperties");
    w->writeTextElementNS(dc, "title", outputPath ? outputPath->lastPathComponent()->bytes : "");
    qv_writeCoreCreatedAndModified(w);
    w->endElementNS(cp, "coreProperties");
    return closePart(w);
}

// Fills both arrays that later parts depend on: relationships for the content types and
// sheetRelationshipIds for the workbook. Both are emptied first, so a repeated call does not
// double the entries.
bool QVExcelDocument::writeWorkbookRelationships()
{
    QVAutoreleaseScope pool;
    sheetRelationshipIds->removeAllObjects();
    buildWorkbookRelationships();
    QVXMLFileWriter* w = openPart(workFolder, "/xl/_rels/workbook.xml.rels");
    w->startElement("Relationships");
    w->writeAttribute("xmlns", kPackageRelationships);
    for (int32_t i = 0; i < relationships->count(); ++i) {
        auto* relationship = static_cast<QVExcelRelationships*>(relationships->objectAtIndex(i));
        char id[32];
        // The id is the position counted from 1, and the same text is kept for the sheets, because
        // writeWorkbook has to refer to exactly these ids.
        std::snprintf(id, sizeof id, "rId%d", i + 1);
        w->startElement("Relationship");
        w->writeAttribute("Id", id);
        w->writeAttribute("Type", relationship->type->bytes);
        w->writeAttribute("Target", relationship->target->bytes);
        w->endElement();
        if (relationship->type->isEqualToCString(kWorksheetType))
            sheetRelationshipIds->addObject(id);
    }
    return closePart(w);
}

// Moves the files in spite of its name, so the sources are gone afterwards and a second call would
// not find them. Only the last component of DestPath counts: a path ending in "image1.png" lands
// at /xl/media/image1.png. An entry without either path is passed over and is no failure.
bool QVExcelDocument::copyMediaFiles()
{
    if (qv_countOf(media) == 0)
        return true;
    QVAutoreleaseScope pool;
    bool moved = qv_makeSureDirectoryExists(workFolderPath("/xl/media"));
    for (int32_t i = 0; i < media->count(); ++i) {
        auto* entry = static_cast<QVDictionary*>(media->objectAtIndex(i));
        auto* source = static_cast<QVString*>(entry->objectForCKey("SourcePath"));
        auto* destination = static_cast<QVString*>(entry->objectForCKey("DestPath"));
        if (!source || !destination)
            continue;
        QVString* target = QVString::stringWithStringAndFormat(workFolder, "/xl/media/%s",
                                                               destination->lastPathComponent()->bytes);
        // The move stands before the && so that the remaining files are still moved after one has
        // failed.
        moved = qv_moveFile(source, target) && moved;
    }
    return moved;
}

// The child elements follow the order that the SpreadsheetML schema prescribes: file version,
// properties, views, sheets, calculation. Needs sheetRelationshipIds from
// writeWorkbookRelationships.
bool QVExcelDocument::writeWorkbook()
{
    QVAutoreleaseScope pool;
    QVXMLFileWriter* w = openPart(workFolder, "/xl/workbook.xml");
    w->declareNamespace("r", kOfficeRelationships);
    w->startElement("workbook");
    w->writeAttribute("xmlns", kSpreadsheetML);
    w->startElement("fileVersion");
    w->writeAttribute("appName", "xl");
    w->writeAttribute("lastEdited", "4");
    w->writeAttribute("lowestEdited", "4");
    w->writeAttribute("rupBuild", "4506");
    w->endElement();
    w->startElement("workbookPr");
    w->writeAttribute("defaultThemeVersion", "124226");
    w->endElement();
    w->startElement("bookViews");
    w->startElement("workbookView");
    w->writeAttribute("xWindow", "240");
    w->writeAttribute("yWindow", "15");
    w->writeAttribute("windowWidth", "11670");
    w->writeAttribute("windowHeight", "9480");
    w->writeAttribute("activeTab", "0");
    w->endElement();
    w->endElement();
    w->startElement("sheets");
    for (int32_t i = 0; i < sheetRelationshipIds->count(); ++i) {
        w->startElement("sheet");
        // Tabs are numbered by position, not by page: with pages 1 and 3 written, the second tab
        // is "Sheet 2" and its relationship id leads to sheet3.xml.
        w->writeAttributeFormat("name", "Sheet %d", i + 1);
        w->writeAttributeFormat("sheetId", "%d", i + 1);
        w->writeAttributeNS(kOfficeRelationships, "id",
                            static_cast<QVString*>(sheetRelationshipIds->objectAtIndex(i))->bytes);
        w->endElement();
    }
    w->endElement();
    w->startElement("calcPr");
    w->writeAttribute("calcId", "125725");
    w->endElement();
    return closePart(w);
}

// Expects all workers to be done and, in merged mode, all pages appended, since the merged sheet
// is written out from here. A CSV result is the renamed work folder itself, zipped if the option
// asks for it; a workbook is zipped from the folder, which is removed at the end.
bool QVExcelDocument::packetZipFileIfNeed(std::string* error)
{
    QVAutoreleaseScope pool;
    auto fail = [error](const std::string& message) {
        if (error)
            *error = message;
        return false;
    };
    if (setupFailed)
        return fail(setupError);
    const std::string output = outputPath->bytes;
    const std::string folder = workFolder->bytes;

    if (!isXLSXOutput()) {
        // Without merging there is no sheet left to write here, and the folder is taken as it
        // stands.
        if (aiosWriter && !aiosWriter->writeCSV())
            return fail("cannot write the merged sheet in " + folder);
        // Removed before the rename, as everything still in the folder becomes part of the result.
        qv_removePath(workFolderPath("/tempMedia"));
        // The folder takes the output's name; the empty folder that holds
        // the name for it gives way, anything else stays.
        if (std::rename(folder.c_str(), output.c_str()) != 0) {
            // errno is saved at once because the calls after it may overwrite it before the
            // message is made.
            const int renameError = errno;
            qv_noteFailedWrite(renameError);
            return fail("cannot rename " + folder + " to " + output + ": " + std::strerror(renameError));
        }
        if (!qv_excelZipsCSVFolder())
            return true;
        // Names that fit beside the output whenever its own name does.
        QVString* parked = QVString::stringWithCString(qv_pathWithSuffix(output, ".deleted").c_str());
        // The archive is to bear the output's own name, which the folder holds, so the folder
        // first steps aside. If it cannot be moved, it stays in place and the archive is named
        // with ".zip" instead. In both cases the folder is removed only after the zip has
        // succeeded.
        if (qv_moveFile(outputPath, parked)) {
            if (!qv_zipFolder(parked, outputPath))
                return fail("cannot zip the CSV folder " + std::string(parked->bytes));
            qv_removePath(parked);
        } else {
            QVString* zip = QVString::stringWithCString(qv_pathWithSuffix(output, ".zip").c_str());
            if (!qv_zipFolder(outputPath, zip))
                return fail("cannot zip the CSV folder " + output);
            qv_removePath(outputPath);
        }
        return true;
    }

    // Each step is called before `complete` is tested, so one failure does not keep the later
    // parts from being written. The relationships have to come before the content types, the
    // application properties and the workbook.
    bool complete = writeRootRelationships();
    complete = writeWorkbookRelationships() && complete;
    complete = writeContentTypes() && complete;
    complete = writeDocPropsApp() && complete;
    complete = writeDocPropsCore() && complete;
    complete = copyMediaFiles() && complete;
    // The shared strings stay open while pages are converted; the part has to be ended before the
    // folder is zipped.
    complete = sharedStrings->closeWriter() && complete;
    complete = style->writeStylesXML(workFolder) && complete;
    qv_makeSureDirectoryExists(workFolderPath("/xl/theme"));
    QVString* theme = qv_appResourcePath(QVString::stringWithCString(kThemePath), 65001);
    // A missing theme ends the packaging at once, since the relationships and the content types
    // written above already name that part.
    if (!theme || !qv_copyFile(theme, workFolderPath("/xl/theme/theme1.xml")))
        return fail("cannot copy the theme " + std::string(theme ? theme->bytes : kThemePath));
    complete = writeWorkbook() && complete;
    if (aiosWriter)
        complete = aiosWriter->writeSheetXML() && complete;
    // One test for all the steps above: an incomplete set of parts is not zipped, the existing
    // output stays untouched and the work folder is kept.
    if (!complete)
        return fail("cannot write the package parts in " + folder);
    qv_removePath(workFolderPath("/tempMedia"));

    // The archive gets a name of its own beside the output and replaces the
    // output only when whole.
    std::string partial;
    // Room for the eight characters and the terminating zero.
    char suffix[9] = "";
    // The empty name forces the first round; after that a new suffix is drawn while the name is
    // taken, for at most 16 rounds. The name is built from the work folder's path, so the archive
    // lies beside that folder.
    for (int attempt = 0; attempt < 16 && (partial.empty() || qv_fileExistsW(partial.c_str())); ++attempt) {
        qv_randomAlphanumericString(suffix, 8);
        partial = folder + ".zip-" + suffix;
    }
    std::string zipFailure;
    if (!qv_zipFolder(workFolder, QVString::stringWithCString(partial.c_str()), &zipFailure)) {
        qv_removePathW(partial.c_str());
        return fail("cannot zip the package (" + zipFailure + ")");
    }
    // The output changes at this step alone: until the rename succeeds, a file already there keeps
    // its content.
    if (std::rename(partial.c_str(), output.c_str()) != 0) {
        // Saved before the partial archive is removed, which may change errno. This local hides
        // the parameter of the same name, but `fail` has captured the parameter and still writes
        // the message there.
        const int error = errno;
        qv_removePathW(partial.c_str());
        return fail("cannot rename the package onto " + output + ": " + std::strerror(error));
    }
    // Done last, once the output is in place. The result is not looked at, so a folder that cannot
    // be removed does not turn a finished conversion into a failed one.
    qv_removePath(workFolder);
    return true;
}

} // namespace qv
