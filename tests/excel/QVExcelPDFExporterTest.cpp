// The Excel exporter end to end on cairo-made PDFs: pages merged into one
// sheet strictly in order, failed pages in both modes, the package's parts
// and relationship ids, CSV folders, and paperlane-cli -f xlsx / -f csv.
// Every workbook is checked by tests/office/package_check.py and read back
// by openpyxl (tests/excel/xlsx_dump.py).
#include "ExcelTestSupport.h"

#include "convert/CairoPdf.h"
#include "convert/DriverTestSupport.h"
#include "convert/QVPaperlaneMultiThread.h"
#include "excel/QVExcelAIOSWriter.h"
#include "excel/QVExcelPDFExporter.h"
#include "foundation/QVFileUtil.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using exceltest::makeRun;

// A PDF whose page N holds "Page N" and a small table of two columns.
bool makeTablePdf(const std::string& path, int pages)
{
    // Cairo measures in points from the top left corner with y growing downwards, so the title's
    // baseline lies at 72 and the three rows' at 120, 140 and 160. The columns start at x 72 and x
    // 300, a gap far wider than the words.
    cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), 595.0, 842.0);
    cairo_t* cr = cairo_create(surface);
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 12.0);
    for (int page = 1; page <= pages; ++page) {
        cairo_move_to(cr, 72.0, 72.0);
        cairo_show_text(cr, ("Page " + std::to_string(page)).c_str());
        for (int row = 1; row <= 3; ++row) {
            cairo_move_to(cr, 72.0, 100.0 + 20.0 * row);
            cairo_show_text(cr, ("Item " + std::to_string(row)).c_str());
            cairo_move_to(cr, 300.0, 100.0 + 20.0 * row);
            // The figure names its own place: page 2, row 2 prints 202 and page 3, row 3 prints
            // 303. No two cells of the PDF share a figure, so finding one in the output shows
            // which page and row it came from.
            cairo_show_text(cr, std::to_string(page * 100 + row).c_str());
        }
        // Emits the page and leaves a blank one for the next turn; without it the pages would be
        // drawn on top of each other. The font and its size stay set in the cairo context.
        cairo_show_page(cr);
    }
    return qvtest::finishCairoPdf(surface, cr);
}

// The result ends in a space, so callers append their quoted arguments directly. The name is
// relative to the tests folder.
std::string script(const char* name)
{
    return "/usr/bin/python3 " + qvtest::quoted(std::string(PAPERLANE_SOURCE_DIR) + "/tests/" + name) + " ";
}

// The package check's findings ("" when sound).
std::string packageProblems(const std::string& xlsx)
{
    int status = 0;
    const std::string out = qvtest::runAndRead(script("office/package_check.py") + qvtest::quoted(xlsx) + " --open 2>&1",
                                               &status);
    // The exit status alone decides; output of a successful run is dropped. A failed run never
    // gives an empty string, even when the script printed nothing, because the status is appended.
    // Comparing with "" is therefore enough for callers.
    return status == 0 ? "" : out + "(status " + std::to_string(status) + ")";
}

// The exit status is not read here: a script that fails returns its error text in place of cells.
// The tests assert packageProblems first, so a search that expects a text to be absent runs on a
// workbook that has already passed the check.
std::string dump(const std::string& xlsx)
{
    return qvtest::runAndRead(script("excel/xlsx_dump.py") + qvtest::quoted(xlsx) + " 2>&1");
}

// With -p unzip writes only the member's bytes to its output, without headers. A member that does
// not exist gives no bytes, so a search for expected text in it ends in npos.
std::string part(const std::string& xlsx, const std::string& name)
{
    return qvtest::runAndRead("unzip -p " + qvtest::quoted(xlsx) + " " + qvtest::quoted(name));
}

// Fails the PDF pages it is told to; converts the others.
class FailingExporter : public qv::QVExcelPDFExporter {
public:
    // A page told to fail returns before the base class sees it, so it adds no content of its own.
    // The other pages take the normal path with the arguments unchanged.
    bool convertPDFPage(::Page* page, int32_t pageNumber, int32_t order, int32_t total,
                        const std::atomic<bool>* cancel, int32_t reserved) override
    {
        if (pageNumber == failPage)
            return false;
        return QVExcelPDFExporter::convertPDFPage(page, pageNumber, order, total, cancel, reserved);
    }
    // The pages converted here are numbered from 1, so the default 0 fails none. It is set before
    // the driver starts.
    int32_t failPage = 0;
};

// Each test gets its own scratch folder and a fresh three-page PDF. A fatal failure in SetUp keeps
// the test body from running, so the tests can rely on the PDF being there.
class ExcelExport : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(makeTablePdf(pdf, 3)); }

    // Converts the PDF's three pages to `name`; the delegate's success.
    bool convert(const std::string& name, bool merge, bool byRow = true, int32_t failPage = 0)
    {
        // The exporter and the driver are handed the address of this local record, so it has to
        // outlive the conversion. That is why the function waits for the finish before it returns.
        qv::QVPDFOptions options;
        options.threadMax = 3;
        options.excelOptions->isMergeToOneSheet = merge;
        options.excelOptions->isMergeByRow = byRow;
        options.excelOptions->thousandSeparator = 1;
        FailingExporter exporter;
        exporter.failPage = failPage;
        exporter.options = &options;
        qvtest::RecordingDelegate delegate;
        qv::QVPaperlaneMultiThread driver(&delegate);
        qv::QVAutoreleaseScope pool;
        qv::QVArray* pages = qvtest::pageArray({1, 2, 3});
        // The format is cut from the output name: "book.xlsx" gives "xlsx" and "apart.csv" gives
        // "csv". The name therefore needs an extension; without a dot the whole name would be
        // passed as the format.
        driver.startConversion(&exporter, qv::QVString::stringWithCString(pdf.c_str()), nullptr, pages,
                               qv::QVString::stringWithCString(name.substr(name.rfind('.') + 1).c_str()),
                               qv::QVString::stringWithCString(folder.file(name).c_str()), &options);
        pages->release();
        // A fatal assertion cannot stand in a function that returns a value, so this one only
        // records a timeout and the release below still runs.
        EXPECT_TRUE(delegate.waitForFinishes(1));
        // Some tests convert twice with different settings, so the shared context is released
        // between the runs, and only after the wait.
        qv::QVExcelSharedContext::releaseSharedContext();
        return delegate.success;
    }

    // Members are initialised in the order they are declared, and the PDF's path is built from the
    // folder, so the folder has to stay first.
    qvtest::ScratchFolder folder{"paperlane-excel-export"};
    std::string pdf = folder.file("table.pdf");
};

// Without merging, the three pages become three sheets. The sheets take the first relationship
// ids, rId1 to rId3, and theme, styles and shared strings follow as rId4, rId5 and rId6. The last
// three ids thus depend on the number of sheets written.
TEST_F(ExcelExport, OneSheetPerPageWithNumbersAndRelationshipIds)
{
    ASSERT_TRUE(convert("book.xlsx", false));
    const std::string xlsx = folder.file("book.xlsx");
    ASSERT_EQ(packageProblems(xlsx), "");
    const std::string values = dump(xlsx);
    EXPECT_NE(values.find("# Sheet 1\n"), std::string::npos) << values;
    EXPECT_NE(values.find("# Sheet 3\n"), std::string::npos);
    // Page 2, row 2 holds 2 * 100 + 2 = 202. The n: prefix is expected in front of a figure stored
    // as a number, so a cell kept as text would not match.
    EXPECT_NE(values.find("Item 2\tn:202"), std::string::npos) << values;
    const std::string rels = part(xlsx, "xl/_rels/workbook.xml.rels");
    EXPECT_NE(rels.find("Id=\"rId3\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
                        "worksheet\" Target=\"worksheets/sheet3.xml\""),
              std::string::npos);
    EXPECT_NE(rels.find("Id=\"rId4\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/theme\""),
              std::string::npos);
    EXPECT_NE(rels.find("Id=\"rId5\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\""),
              std::string::npos);
    EXPECT_NE(rels.find("Id=\"rId6\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
                        "sharedStrings\""),
              std::string::npos);
    EXPECT_NE(part(xlsx, "docProps/app.xml").find("<vt:lpstr>Sheet3</vt:lpstr>"), std::string::npos);
    // The r:id has to be the id that the relationships part gives to sheet3.xml, since a reader
    // finds the sheet's part through it.
    EXPECT_NE(part(xlsx, "xl/workbook.xml").find("<sheet name=\"Sheet 3\" sheetId=\"3\" r:id=\"rId3\"/>"),
              std::string::npos);
    const std::string core = part(xlsx, "docProps/core.xml");
    EXPECT_NE(core.find("<dc:title>book.xlsx</dc:title>"), std::string::npos);
    // The time differs from run to run, so only its form is checked: date, T, time to the second
    // and the Z of UTC.
    EXPECT_TRUE(std::regex_search(core, std::regex("<dcterms:created xsi:type=\"dcterms:W3CDTF\">"
                                                   "\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ<")))
        << core;
    // The work folder is gone.
    EXPECT_FALSE(fs::exists(qvtest::workFolderOf(folder.path(), "book.xlsx")));
}

// A failed page makes the conversion report failure, yet the workbook is still written from the
// pages that succeeded. Kept apart, pages 1 and 3 become Sheet 1 and Sheet 2, so sheet numbers
// close up instead of following page numbers. Merged, page 3 comes after page 1 on the single
// sheet.
TEST_F(ExcelExport, AFailedMiddlePageLeavesTheOthersInBothModes)
{
    ASSERT_FALSE(convert("apart.xlsx", false, true, 2));
    const std::string apart = folder.file("apart.xlsx");
    ASSERT_EQ(packageProblems(apart), "");
    const std::string sheets = dump(apart);
    EXPECT_NE(sheets.find("Page 1"), std::string::npos) << sheets;
    EXPECT_EQ(sheets.find("Page 2"), std::string::npos);
    EXPECT_NE(sheets.find("Page 3"), std::string::npos);
    EXPECT_NE(sheets.find("# Sheet 2\n"), std::string::npos);
    EXPECT_EQ(sheets.find("# Sheet 3\n"), std::string::npos);
    EXPECT_NE(part(apart, "xl/workbook.xml").find("r:id=\"rId2\""), std::string::npos);

    ASSERT_FALSE(convert("merged.xlsx", true, true, 2));
    const std::string merged = folder.file("merged.xlsx");
    ASSERT_EQ(packageProblems(merged), "");
    const std::string one = dump(merged);
    EXPECT_EQ(one.find("# Sheet 2"), std::string::npos) << one;
    const size_t first = one.find("Page 1");
    const size_t third = one.find("Page 3");
    ASSERT_NE(first, std::string::npos) << one;
    ASSERT_NE(third, std::string::npos) << one;
    EXPECT_LT(first, third);
    EXPECT_EQ(one.find("Page 2"), std::string::npos);
}

// With isMergeByRow off, the pages extend the sheet to the right. The pattern accepts one or more
// tabs between titles, because each page spans more than one column and empty cells lie between
// them.
TEST_F(ExcelExport, OneSheetByColumnPutsPagesSideBySide)
{
    ASSERT_TRUE(convert("wide.xlsx", true, false));
    const std::string xlsx = folder.file("wide.xlsx");
    ASSERT_EQ(packageProblems(xlsx), "");
    const std::string values = dump(xlsx);
    // Row 1 holds the three pages' titles beside each other.
    EXPECT_TRUE(std::regex_search(values, std::regex("Page 1\t+Page 2\t+Page 3\n"))) << values;
}

// For CSV the output name becomes a folder, with a file in it for each sheet. Three pages give
// three files apart and one file when merged.
TEST_F(ExcelExport, CSVFoldersHoldOneFilePerSheet)
{
    ASSERT_TRUE(convert("apart.csv", false));
    for (int n = 1; n <= 3; ++n)
        EXPECT_TRUE(fs::exists(folder.file("apart.csv/Sheet " + std::to_string(n) + ".csv"))) << n;
    ASSERT_TRUE(convert("merged.csv", true));
    EXPECT_TRUE(fs::exists(folder.file("merged.csv/Sheet 1.csv")));
    EXPECT_FALSE(fs::exists(folder.file("merged.csv/Sheet 2.csv")));
    // The CSV is UTF-16, and iconv takes the byte order from the mark at its start. The 0xFF
    // checked below is the first byte of the little-endian mark FF FE. Cells are parted by tabs
    // and rows end in CR LF; 303 is the last row of page 3, so finding it shows that the merge
    // reached the last page.
    const std::string text = qvtest::runAndRead("iconv -f UTF-16 -t UTF-8 " +
                                                qvtest::quoted(folder.file("merged.csv/Sheet 1.csv")));
    EXPECT_NE(text.find("Item 3\t"), std::string::npos) << text;
    EXPECT_NE(text.find("303\r\n"), std::string::npos) << text;
    EXPECT_EQ(qvtest::readBytes(folder.file("merged.csv/Sheet 1.csv")).at(0), 0xFF);
}

// Every page worker offers its page's size; the document keeps the largest
// (the thread-sanitizer build reports an unguarded update).
TEST(ExcelDocumentMerge, PageSizesFromManyWorkersKeepTheLargest)
{
    exceltest::ExcelOptions options;
    exceltest::ExcelFixture fixture("out.xlsx", 8);
    qv::QVExcelDocument& document = *fixture.document;
    std::vector<std::thread> workers;
    for (int worker = 1; worker <= 8; ++worker) {
        // The worker number is captured by value, since the loop changes its variable while
        // earlier threads are still running. The document is shared by reference, which is the
        // point of the test.
        workers.emplace_back([&document, worker] {
            for (int page = 0; page < 200; ++page)
                document.setPageSize(100.0f * worker + page, 50.0f * worker);
        });
    }
    // The sizes may be read only after the joins, when no worker can still be writing.
    for (std::thread& thread : workers)
        thread.join();
    // The largest width comes from worker 8 at page 199: 800 + 199 = 999, and its height is 8 * 50
    // = 400. Whole numbers this small are exact in a float, so comparing for equality works.
    EXPECT_EQ(document.pageWidth, 999.0f);
    EXPECT_EQ(document.pageHeight, 400.0f);
}

// Page 3 finishes first and has to wait, so nothing is written. Page 1 can enter at once, which
// makes one. Page 2 then closes the gap and takes the waiting page 3 with it, which makes three.
TEST(ExcelDocumentMerge, PagesFinishingThreeOneTwoEnterInOrder)
{
    exceltest::ExcelOptions options;
    options.options.isMergeToOneSheet = true;
    options.apply();
    exceltest::ExcelFixture fixture("out.xlsx", 3);
    qv::QVExcelDocument& document = *fixture.document;
    std::vector<qv::QVExcelPage*> pages;
    for (int32_t n = 1; n <= 3; ++n) {
        pages.push_back(fixture.page({makeRun("page" + std::to_string(n), 10, 50, 0)}, n));
        pages.back()->createPageSheet();
    }
    const struct {
        int32_t page;
        int32_t written;
    } steps[] = {{3, 0}, {1, 1}, {2, 3}};
    for (const auto& step : steps) {
        // Finishing a page and merging are separate calls: the first hands the page over with its
        // success, the second writes as far as the unbroken run of finished pages reaches. Page
        // numbers start at 1, the vector at 0.
        document.pageFinished(pages[static_cast<size_t>(step.page - 1)], true);
        document.mergePagesInOrder();
        EXPECT_EQ(document.pagesWrittenCount(), step.written) << "after page " << step.page;
    }
    EXPECT_EQ(document.pagesFinishedCount(), 3);
    qv::QVAutoreleaseScope pool;
    // Each page holds a single run, so joining the first cell of each row spells out the page
    // order, and a missing, repeated or misplaced page changes the string.
    std::string order;
    for (int32_t i = 0; i < document.aiosWriter->rows->count(); ++i) {
        auto* row = static_cast<qv::QVExcelRow*>(document.aiosWriter->rows->objectAtIndex(i));
        order += static_cast<qv::QVExcelCell*>(row->cells->objectAtIndex(0))->stringItem->text()->bytes;
    }
    EXPECT_EQ(order, "page1page2page3");
    for (auto* p : pages)
        p->release();
}

TEST(ExcelDocumentOutput, AFolderThatCannotBeRenamedFailsAndKeepsTheWork)
{
    exceltest::ExcelOptions options;
    exceltest::ExcelFixture fixture("taken.csv", 1);
    // Something already stands at the output path.
    fs::create_directories(fixture.folder.file("taken.csv/keep"));
    qv::QVExcelPage* page = fixture.page({makeRun("x", 10, 50, 0)});
    page->createPageSheet();
    // The sheet's file has to be written before the page is reported finished and packed, as it is
    // the work that the checks below expect to survive.
    ASSERT_TRUE(page->writeCSV());
    fixture.document->pageFinished(page, true);
    std::string error;
    // A folder cannot be renamed onto one that is not empty, so the final step fails. Both sides
    // must then be intact: the work folder still holds its sheet and the folder at the output path
    // keeps its content.
    EXPECT_FALSE(fixture.document->packetZipFileIfNeed(&error));
    EXPECT_NE(error.find("cannot rename"), std::string::npos) << error;
    EXPECT_TRUE(fs::exists(qvtest::workFolderOf(fixture.folder.path(), "taken.csv") + "/Sheet 1.csv"));
    EXPECT_TRUE(fs::exists(fixture.folder.file("taken.csv/keep")));
    page->release();
}

TEST(ExcelCli, ConvertsToXlsxAndCsv)
{
    qvtest::ScratchFolder folder{"paperlane-excel-cli"};
    const std::string pdf = folder.file("table.pdf");
    ASSERT_TRUE(makeTablePdf(pdf, 2));
    const std::string cli = qvtest::quoted(std::string(PAPERLANE_BIN_DIR) + "/paperlane-cli");
    // Starting from -1 means that a status which is never set cannot pass for success. It is reset
    // before the second run for the same reason, as the first one leaves 0 behind.
    int status = -1;
    const std::string out = qvtest::runAndRead(cli + " -f xlsx -o " + qvtest::quoted(folder.path()) + " " +
                                                   qvtest::quoted(pdf) + " 2>/dev/null",
                                               &status);
    ASSERT_EQ(status, 0) << out;
    const std::string xlsx = folder.file("table.xlsx");
    ASSERT_EQ(packageProblems(xlsx), "");
    EXPECT_NE(dump(xlsx).find("Item 1\tn:201"), std::string::npos);

    status = -1;
    qvtest::runAndRead(cli + " -f csv --set isMergeToOneSheet=1 -o " + qvtest::quoted(folder.path()) + " " +
                           qvtest::quoted(pdf) + " 2>/dev/null",
                       &status);
    ASSERT_EQ(status, 0);
    EXPECT_TRUE(fs::exists(folder.file("table.csv/Sheet 1.csv")));
    EXPECT_FALSE(fs::exists(folder.file("table.csv/Sheet 2.csv")));
}

// Files of one call convert side by side, each reading its options while
// the others begin and end: every workbook of a call of many one-page files
// holds its own figures, as numbers (the sanitizer builds run this too: a
// conversion once read the options record another file's beginning had
// just freed).
TEST(ExcelCli, ManyFilesOfOneCallEachKeepTheirOwnCells)
{
    qvtest::ScratchFolder folder{"paperlane-excel-cli"};
    constexpr int kFiles = 24;
    std::string files, books;
    for (int i = 1; i <= kFiles; ++i) {
        const std::string pdf = folder.file("file" + std::to_string(i) + ".pdf");
        cairo_surface_t* surface = cairo_pdf_surface_create(pdf.c_str(), 300.0, 200.0);
        cairo_t* cr = cairo_create(surface);
        cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_font_size(cr, 10.0);
        for (int row = 0; row < 2; ++row) {
            cairo_move_to(cr, 40.0, 60.0 + 16.0 * row);
            cairo_show_text(cr, ("Station " + std::to_string(i)).c_str());
            cairo_move_to(cr, 180.0, 60.0 + 16.0 * row);
            // File 7 prints 7,100.50 and 7,101.50. A comma and a point together can be read in
            // only one way, so the figure does not depend on a separator being set.
            cairo_show_text(cr, (std::to_string(i) + "," + std::to_string(100 + row) + ".50").c_str());
        }
        ASSERT_TRUE(qvtest::finishCairoPdf(surface, cr));
        files += ' ';
        files += qvtest::quoted(pdf);
        books += ' ';
        books += qvtest::quoted(folder.file("books/file" + std::to_string(i) + ".xlsx"));
    }
    // Each path was added with a space in front, so the list can follow the quoted output folder
    // directly.
    int status = -1;
    const std::string said =
        qvtest::runAndRead(qvtest::quoted(std::string(PAPERLANE_BIN_DIR) + "/paperlane-cli") + " -f xlsx -t 8 -o " +
                               qvtest::quoted(folder.file("books")) + files + " 2>&1",
                           &status);
    ASSERT_EQ(status, 0) << said;
    // xlsx_dump.py heads each workbook's rows with "== <path>".
    const std::string read = qvtest::runAndRead(script("excel/xlsx_dump.py") + books + " 2>&1");
    for (int i = 1; i <= kFiles; ++i) {
        const std::string start = "== " + folder.file("books/file" + std::to_string(i) + ".xlsx") + "\n";
        const size_t from = read.find(start);
        ASSERT_NE(from, std::string::npos) << read;
        // The search starts at this workbook's own heading, whose preceding line break lies before
        // it, so it finds the following heading. The slice includes the line break ending the last
        // row, which the pattern below needs; for the last workbook it runs to the end of the
        // text.
        const size_t next = read.find("\n== ", from);
        const std::string rows = read.substr(from, next == std::string::npos ? next : next + 1 - from);
        for (int row = 0; row < 2; ++row) {
            // For file 7 and row 1 this is 7 * 1000 + 100 + 1 = 7101, followed by .5, because a
            // number read back has lost the printed trailing zero. The tab after the station's
            // number keeps Station 1 from matching Station 11.
            const std::string expected =
                "Station " + std::to_string(i) + "\t+n:" + std::to_string(i * 1000 + 100 + row) + ".5\n";
            EXPECT_TRUE(std::regex_search(rows, std::regex(expected))) << "file " << i << ": " << rows;
        }
    }
}

} // namespace
