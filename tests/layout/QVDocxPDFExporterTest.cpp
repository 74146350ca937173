// The Word exporter on cairo-made PDFs: pages merged in order whatever order
// they finish in, failed pages filled so later pages still reach the output,
// cancels that leave nothing behind, thumbnails of the HTML kind and the
// choice of page parser. The test parser writes "Page N" for PDF page N.
#include "convert/CairoPdf.h"
#include "convert/DriverTestSupport.h"
#include "convert/QVPDFOptions.h"
#include "convert/QVPaperlaneMultiThread.h"
#include "convert/XPDFDocument.h"
#include "foundation/QVObject.h"
#include "foundation/QVString.h"
#include "foundation/QVTextFileWriter.h"
#include "foundation/QVXMLFileWriter.h"
#include "layout/QVDocxPDFExporter.h"
#include "layout/parse/QVDocxPageParsing.h"
#include "layout/runs/QVDocxSharedContext.h"
#include "layout/sections/QVDocxEmptyPage.h"
#include "word/QVDocxDocument.h"
#include "word/QVDocxNamespaces.h"
#include "word/QVDocxPageOutput.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

using namespace qv;
namespace fs = std::filesystem;

namespace {

// Runs the exporter through whole conversions and reads back what reaches the disk.
// ScriptedExporter hands out a MarkerParser for each page, which logs its arguments, runs the
// test's hook and then fails, raises or builds a MarkerPage. Tests either call begin, page, merge
// and convertPDFEnd themselves on one thread, or let drive() send the pages through the driver's
// workers. Results are read from the text file, or from the .docx through packagePart and bodyOf.
// The process-wide shared context points at the fixture's options, so it is replaced in SetUp and
// released in TearDown.
const std::string kBOM = "\xEF\xBB\xBF";

// Keeps the PDF page number and the output position apart: the bookmark comes from the position
// and the text from the page number. PDF page 7 at position 1 is bookmarked for 1 but reads "Page
// 7", so a mix-up of the two shows in the output.
class MarkerPage : public QVObject, public QVDocxPageOutput {
public:
    MarkerPage(int32_t pageNumber, int32_t order) : m_pageNumber(pageNumber), m_order(order) {}
    int32_t outputPageOrder() const override { return m_order; }
    void writeDocxPage(QVXMLFileWriter* writer) const override
    {
        // The bookmark goes out before the paragraph and beside it, not inside it; bodyOf looks
        // for both among the direct children of the body.
        qv_writeDocxPageBookmark(writer, m_order);
        const char* w = qv_nsWordprocessingML();
        writer->startElementNS(w, "p");
        writer->startElementNS(w, "r");
        writer->startElementNS(w, "t");
        writer->writeCharacters(label().c_str());
        writer->endElement();
        writer->endElement();
        writer->endElement();
    }
    void writeTextPage(QVTextFileWriter* writer) const override
    {
        if (writer->file)
            std::fputs((label() + "\n").c_str(), writer->file);
    }
    // Writes nothing, so the html tests can check only the work folder, the thumbnails and the
    // recorded calls, not page content.
    void writeHTMLPage(QVHTMLFileWriter*) const override {}

private:
    std::string label() const { return "Page " + std::to_string(m_pageNumber); }
    int32_t m_pageNumber;
    int32_t m_order;
};

// The arguments of one parse, kept so a test can check them after the parser itself is gone.
struct ParseCall {
    bool useOCR;
    int32_t pageNumber;
    int32_t order;
    bool isFirstPage;
    bool isLastPage;
    bool skipGraphics;
};

class ScriptedExporter;

class MarkerParser : public QVDocxPageParsing {
public:
    MarkerParser(ScriptedExporter* exporter, bool useOCR) : m_exporter(exporter), m_useOCR(useOCR) {}
    // Drops the reference that came with new in parseDocxPage. Code that needs the page after the
    // parser is gone must hold a reference of its own. The pointer is still null if no page was
    // built.
    ~MarkerParser() override { qv_release(m_page); }
    bool parseDocxPage(::Page* page, int32_t pageNumber, int32_t order, bool isFirstPage, bool isLastPage,
                       bool skipGraphics) override;
    QVDocxPageOutput* outputPage() override { return m_page; }
    // Differs from page to page so that a test can tell whose size was taken: page 4 gives 340 and
    // page 5 gives 350. It stays at 300 until a page has been built.
    float outputPageWidth() const override { return 300.0f + 10.0f * m_pageNumber; }
    float outputPageHeight() const override { return 400.0f; }

private:
    ScriptedExporter* m_exporter;
    bool m_useOCR;
    MarkerPage* m_page = nullptr;
    int32_t m_pageNumber = 0;
};

// Builds no page for the PDF page numbers in `noPage`, raises for those in
// `raising`, and calls onParse (on the worker) before each page.
class ScriptedExporter : public QVDocxPDFExporter {
public:
    // Workers read noPage, raising and onParse without a lock, so a test must set them before the
    // conversion starts and leave them alone while it runs.
    std::set<int32_t> noPage;
    std::set<int32_t> raising;
    std::function<void(int32_t pageNumber)> onParse;
    // Guards only calls, which several workers may append to at once.
    std::mutex mutex;
    std::vector<ParseCall> calls;

protected:
    // Replaces the parser the exporter would normally make. The parser keeps a plain pointer to
    // this exporter, which must therefore outlive it.
    std::unique_ptr<QVDocxPageParsing> newPageParser(bool useOCR) override
    {
        return std::make_unique<MarkerParser>(this, useOCR);
    }
    friend class MarkerParser;
};

// Records the call first, so pages that go on to fail are logged too. The hook comes next, then
// the raise, then the quiet failure; a number in both sets therefore raises.
bool MarkerParser::parseDocxPage(::Page* page, int32_t pageNumber, int32_t order, bool isFirstPage,
                                 bool isLastPage, bool skipGraphics)
{
    {
        // The lock ends with this block, before the hook runs, so a slow hook does not hold up
        // other workers that want to record their calls.
        std::lock_guard<std::mutex> lock(m_exporter->mutex);
        m_exporter->calls.push_back({m_useOCR, pageNumber, order, isFirstPage, isLastPage, skipGraphics});
    }
    if (m_exporter->onParse)
        m_exporter->onParse(pageNumber);
    if (m_exporter->raising.count(pageNumber))
        throw std::runtime_error("page parser failed");
    if (!page || m_exporter->noPage.count(pageNumber))
        return false;
    // Set only on success, together with the page, and read later by outputPageWidth.
    m_pageNumber = pageNumber;
    m_page = new MarkerPage(pageNumber, order);
    return true;
}

std::string readFile(const std::string& path)
{
    // A file that is missing or cannot be opened reads as an empty string, so the caller's
    // comparison fails instead of this helper. Binary mode keeps the byte order mark and line ends
    // as written.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// One part of a .docx archive, through unzip.
std::string packagePart(const std::string& archive, const std::string& part)
{
    // Stays empty when the archive or the part does not exist, since unzip then prints nothing to
    // its output and its error text is thrown away.
    std::string text;
    FILE* pipe = popen(("unzip -p '" + archive + "' " + part + " 2>/dev/null").c_str(), "r");
    if (!pipe)
        return text;
    char buffer[4096];
    // Appends by byte count, so zero bytes in a part survive. The loop stops at the first read
    // that returns nothing.
    for (size_t n = std::fread(buffer, 1, sizeof buffer, pipe); n > 0; n = std::fread(buffer, 1, sizeof buffer, pipe))
        text.append(buffer, n);
    pclose(pipe);
    return text;
}

std::string documentXml(const std::string& archive)
{
    return packagePart(archive, "word/document.xml");
}

// The bookmark names and the texts of the body, in document order; fails
// the test when the XML is not well-formed.
struct BodyContent {
    std::vector<std::string> bookmarks;
    std::vector<std::string> texts;
};

// Looks only at direct children of the body, so paragraphs nested in tables are not collected. If
// the body is missing, pugixml returns an empty node and both lists stay empty.
BodyContent bodyOf(const std::string& xml)
{
    BodyContent content;
    pugi::xml_document document;
    const pugi::xml_parse_result parsed = document.load_string(xml.c_str());
    EXPECT_TRUE(parsed) << parsed.description() << "\n" << xml;
    for (pugi::xml_node node : document.child("w:document").child("w:body").children()) {
        if (std::string(node.name()) == "w:bookmarkStart")
            content.bookmarks.push_back(node.attribute("w:name").value());
        if (std::string(node.name()) == "w:p") {
            // Picture runs (no w:t) may come first.
            std::string text;
            // A run without w:t adds an empty string. A paragraph with no text at all still adds
            // one entry, which is how a filled-in failed page shows up as "" in the expected
            // lists.
            for (pugi::xml_node run : node.children("w:r"))
                text += run.child("w:t").text().get();
            content.texts.push_back(text);
        }
    }
    return content;
}

class DocxExporterTest : public testing::Test {
protected:
    // The nine-page PDF is made once and shared by the tests of this suite, which only read it.
    // Each test still opens its own XPDFDocument on it.
    static void SetUpTestSuite()
    {
        s_scratch = new qvtest::ScratchFolder();
        ASSERT_TRUE(qvtest::makeCairoPdf(pdfPath(), 9));
        // The driver sets up the PDF layer's global parameters.
        QVPaperlaneMultiThread driver(nullptr);
        ASSERT_TRUE(driver.isConfigured());
    }
    static void TearDownTestSuite()
    {
        delete s_scratch;
        s_scratch = nullptr;
    }
    static std::string pdfPath() { return s_scratch->file("nine.pdf"); }

    void SetUp() override
    {
        // Comes first so that the autoreleased strings made below and in the test land in this
        // pool.
        qv_pushAutoreleasePool();
        // With the navigation bar off, html conversions make no thumbnails folder; the thumbnail
        // test switches it on for itself.
        options.wordOptions->htmlNavigationBar = 0;
        // Drops any context left by an earlier test, whose options pointer would refer to a
        // fixture that no longer exists.
        QVDocxSharedContext::releaseSharedContext();
        QVDocxSharedContext::sharedContext()->options = &options;
        exporter.options = &options;
        exporter.cancelFlag = &cancel;
        QVString* path = QVString::stringWithCString(pdfPath().c_str());
        pdf = std::make_unique<XPDFDocument>(path, nullptr, nullptr, nullptr);
        ASSERT_TRUE(pdf->isOk());
    }
    void TearDown() override
    {
        // The context goes while options is still alive; the fixture's members are destroyed only
        // after TearDown returns.
        QVDocxSharedContext::releaseSharedContext();
        qv_popAutoreleasePool();
    }

    QVString* text(const std::string& value) { return QVString::stringWithCString(value.c_str()); }
    std::string output(const std::string& name) { return folder.file(name); }
    std::string workFolder(const std::string& name) { return qvtest::workFolderOf(folder.path(), name); }

    void begin(const char* format, const std::string& name, int32_t pages)
    {
        exporter.convertPDFBegin(text(format), text(output(name)), pages);
    }
    // pageNumber picks the page in the PDF, while order is its position in the output, counted
    // from 1. The page is converted on the calling thread, and merging is left to the test.
    bool page(int32_t pageNumber, int32_t order, int32_t total)
    {
        return exporter.convertPDFPage(pdf->getPage(pageNumber), pageNumber, order, total, &cancel, 0);
    }

    // Converts pageNumbers through the driver and waits for its end.
    void drive(QVPaperlaneMultiThread& driver, qvtest::RecordingDelegate& delegate, const char* format,
               const std::string& name, const std::vector<int32_t>& pageNumbers, int32_t threads)
    {
        // Has to be set before startConversion, which is given these options.
        options.threadMax = threads;
        QVArray* pages = qvtest::pageArray(pageNumbers);
        driver.startConversion(&exporter, text(pdfPath()), nullptr, pages, text(format), text(output(name)),
                               &options);
        // The array from pageArray belongs to this helper, so its reference is given up once the
        // driver has been started.
        pages->release();
        // A failed wait returns from this helper only; the calling test still goes on to its own
        // checks.
        ASSERT_TRUE(delegate.waitForFinishes(1));
    }

    static qvtest::ScratchFolder* s_scratch;
    qvtest::ScratchFolder folder;
    // options and cancel are declared before exporter, which holds their addresses. Members are
    // destroyed in reverse order, so the exporter goes first.
    QVPDFOptions options;
    std::atomic<bool> cancel{false};
    ScriptedExporter exporter;
    std::unique_ptr<XPDFDocument> pdf;
};

qvtest::ScratchFolder* DocxExporterTest::s_scratch = nullptr;

} // namespace

TEST_F(DocxExporterTest, PagesFinishingOutOfOrderAreMergedInOrder)
{
    for (const char* format : {"txt", "docx"}) {
        SCOPED_TRACE(format);
        const std::string name = std::string("order.") + format;
        begin(format, name, 3);
        const int32_t finishing[] = {3, 1, 2};
        // Completed counts only the unbroken run of pages from position 1. Page 3 alone gives 0,
        // page 1 then gives 1, and page 2 closes the gap and releases the waiting page 3 as well,
        // giving 3.
        const int32_t completed[] = {0, 1, 3};
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(page(finishing[i], finishing[i], 3));
            exporter.mergeDocumentPageTempFileInOrderIfReady();
            // Written pages count as soon as they are converted, whether or not they can be merged
            // yet.
            EXPECT_EQ(exporter.numberOfPagesWritten(), i + 1);
            EXPECT_EQ(exporter.numberOfPagesCompleted(), completed[i]) << "after page " << finishing[i];
        }
        exporter.convertPDFEnd(0);
        EXPECT_EQ(exporter.document, nullptr);
        EXPECT_FALSE(fs::exists(workFolder(name)));
        if (std::string(format) == "txt") {
            EXPECT_EQ(readFile(output(name)), kBOM + "Page 1\nPage 2\nPage 3\n");
        } else {
            const BodyContent body = bodyOf(documentXml(output(name)));
            EXPECT_EQ(body.bookmarks, (std::vector<std::string>{"1", "2", "3"}));
            EXPECT_EQ(body.texts, (std::vector<std::string>{"Page 1", "Page 2", "Page 3"}));
        }
    }
}

TEST_F(DocxExporterTest, AFailedFirstPageKeepsNoLaterPageOut)
{
    struct Case {
        const char* format;
        bool raises; // else the parser builds no page
    } cases[] = {{"docx", false}, {"docx", true}, {"txt", false}, {"txt", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.format) + (c.raises ? " raising" : " no page"));
        // One exporter serves all four cases, so the failure set up for the previous case must be
        // cleared.
        exporter.noPage.clear();
        exporter.raising.clear();
        (c.raises ? exporter.raising : exporter.noPage).insert(1);
        // Declared before the driver, which holds its address and is therefore destroyed first.
        qvtest::RecordingDelegate delegate;
        QVPaperlaneMultiThread driver(&delegate);
        const std::string name = std::string("failed-first.") + c.format;
        drive(driver, delegate, c.format, name, {1, 2, 3}, 2);

        EXPECT_FALSE(delegate.success);
        // The failed page still counts towards completion: 1 failed and 2 converted take the
        // completed count to 3. The run is reported as unsuccessful although its output is kept.
        EXPECT_EQ(delegate.pagesFailed, 1);
        EXPECT_EQ(delegate.pagesConverted, 2);
        EXPECT_EQ(delegate.maxCompleted, 3);
        EXPECT_FALSE(fs::exists(workFolder(name)));
        if (std::string(c.format) == "txt") {
            // A text file gets nothing for the failed page, not even an empty line, while a .docx
            // keeps its bookmark and an empty paragraph.
            EXPECT_EQ(readFile(output(name)), kBOM + "Page 2\nPage 3\n");
        } else {
            const BodyContent body = bodyOf(documentXml(output(name)));
            EXPECT_EQ(body.bookmarks, (std::vector<std::string>{"1", "2", "3"}));
            EXPECT_EQ(body.texts, (std::vector<std::string>{"", "Page 2", "Page 3"}));
        }
    }
}

// A failed page keeps its place as an empty paragraph in a section of the
// page's size that starts a new page; when it is the last page, its section
// closes the body.
TEST_F(DocxExporterTest, AFailedPageWritesAnEmptyParagraphInASectionOfItsOwn)
{
    // Page 2 has a page after it and page 3 is the last, which puts the section properties in
    // different places.
    for (int32_t failing : {2, 3}) {
        SCOPED_TRACE(failing);
        exporter.raising = {failing};
        begin("docx", "section.docx", 3);
        for (int32_t n = 1; n <= 3; ++n)
            page(n, n, 3);
        exporter.mergeDocumentPageTempFileInOrderIfReady();
        exporter.convertPDFEnd(0);
        const std::string xml = documentXml(output("section.docx"));
        pugi::xml_document document;
        ASSERT_TRUE(document.load_string(xml.c_str())) << xml;
        const pugi::xml_node body = document.child("w:document").child("w:body");
        // The failed position's paragraph follows its bookmark.
        pugi::xml_node mark = body.find_child_by_attribute("w:bookmarkStart", "w:name", std::to_string(failing).c_str());
        ASSERT_TRUE(mark) << xml;
        const pugi::xml_node paragraph = mark.next_sibling("w:p");
        ASSERT_TRUE(paragraph) << xml;
        EXPECT_FALSE(paragraph.child("w:r")) << xml;
        // WordprocessingML keeps the properties of the last section as the last child of the body,
        // and those of earlier sections inside the paragraph that ends them.
        const pugi::xml_node section =
            failing == 3 ? body.last_child() : paragraph.child("w:pPr").child("w:sectPr");
        ASSERT_STREQ(section.name(), "w:sectPr") << xml;
        EXPECT_FALSE(section.child("w:type")) << "a section of its own starts a new page";
        // Twentieths of a point: 595 x 20 = 11900 and 842 x 20 = 16840. This is the size of the
        // PDF page, not the 300 by 400 the marker parser reports before it has a page.
        EXPECT_STREQ(section.child("w:pgSz").attribute("w:w").value(), "11900");
        EXPECT_STREQ(section.child("w:pgSz").attribute("w:h").value(), "16840");
        // Without this the second round could read the first round's package if its own were not
        // written.
        fs::remove(output("section.docx"));
    }
    exporter.raising.clear();
}

TEST_F(DocxExporterTest, PositionsThatNeverArriveAreFilledAtTheEnd)
{
    begin("docx", "gap.docx", 3);
    ASSERT_TRUE(page(2, 2, 3));
    ASSERT_TRUE(page(3, 3, 3));
    exporter.mergeDocumentPageTempFileInOrderIfReady();
    // Position 1 is missing, so pages 2 and 3 are converted but neither can be merged.
    EXPECT_EQ(exporter.numberOfPagesCompleted(), 0);
    // Ending fills position 1 with an empty page, after which the two waiting pages can follow it.
    exporter.convertPDFEnd(0);
    const BodyContent body = bodyOf(documentXml(output("gap.docx")));
    EXPECT_EQ(body.bookmarks, (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(body.texts, (std::vector<std::string>{"", "Page 2", "Page 3"}));
}

TEST_F(DocxExporterTest, ACancelDuringAPageRegistersNothingAndLeavesNothing)
{
    for (const char* format : {"docx", "txt", "html"}) {
        SCOPED_TRACE(format);
        // The previous round left the flag set, which would stop this round from its first page.
        cancel.store(false);
        // Sets the flag while page 2 is inside the parser. The parser still builds its page, so it
        // is the exporter that must notice the cancel afterwards and throw the page away.
        exporter.onParse = [this](int32_t pageNumber) {
            if (pageNumber == 2)
                cancel.store(true);
        };
        const std::string name = std::string("cancel.") + format;
        begin(format, name, 3);
        ASSERT_TRUE(page(1, 1, 3));
        EXPECT_FALSE(page(2, 2, 3));
        EXPECT_EQ(exporter.numberOfPagesWritten(), 1);
        // A cancelled page does not end the document; it stays open until convertPDFEnd, which
        // also drops page 1 although that was converted.
        ASSERT_NE(exporter.document, nullptr);
        EXPECT_FALSE(exporter.document->hasPageTempFile(2));
        EXPECT_FALSE(fs::exists(workFolder(name) + "/page-2.txt"));
        EXPECT_FALSE(fs::exists(workFolder(name) + "/word/page-2.xml"));
        exporter.convertPDFEnd(0);
        EXPECT_EQ(exporter.document, nullptr);
        EXPECT_FALSE(fs::exists(workFolder(name)));
        EXPECT_FALSE(fs::exists(output(name)));
    }
    exporter.onParse = nullptr;
}

TEST_F(DocxExporterTest, ACancelledDriverRunLeavesNeitherWorkFolderNorOutput)
{
    for (const char* format : {"docx", "txt"}) {
        SCOPED_TRACE(format);
        qvtest::RecordingDelegate delegate;
        QVPaperlaneMultiThread driver(&delegate);
        // The stop is called from the thread that is parsing page 2, so stopConversionIfNeed must
        // not wait there for that page to finish.
        exporter.onParse = [&driver](int32_t pageNumber) {
            if (pageNumber == 2)
                driver.stopConversionIfNeed();
        };
        const std::string name = std::string("stopped.") + format;
        drive(driver, delegate, format, name, {1, 2, 3, 4}, 1);
        EXPECT_EQ(delegate.message, kQVMessageCanceled);
        EXPECT_FALSE(fs::exists(workFolder(name)));
        EXPECT_FALSE(fs::exists(output(name)));
    }
    // The hook refers to a driver that went out of scope with the loop, so it must not stay
    // callable.
    exporter.onParse = nullptr;
}

TEST_F(DocxExporterTest, NoConvertedPageMeansNoOutput)
{
    exporter.noPage = {1, 2};
    begin("txt", "none.txt", 2);
    EXPECT_FALSE(page(1, 1, 2));
    EXPECT_FALSE(page(2, 2, 2));
    // Pages were asked for and none succeeded, so no file appears. A single converted page is
    // enough to keep the output, as the failed-first-page test shows.
    exporter.convertPDFEnd(0);
    EXPECT_FALSE(fs::exists(workFolder("none.txt")));
    EXPECT_FALSE(fs::exists(output("none.txt")));
}

TEST_F(DocxExporterTest, ZeroPagesWriteOnlyTheDocumentFrame)
{
    // Nothing requested means nothing failed, so unlike a run whose pages all fail this one does
    // write a package, with an empty body.
    begin("docx", "empty.docx", 0);
    exporter.convertPDFEnd(0);
    const std::string xml = documentXml(output("empty.docx"));
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    ASSERT_EQ(xml.rfind(kBOM + "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?><w:document ", 0), 0u);
    const std::string tail = "xml:space=\"preserve\"><w:body></w:body></w:document>";
    // Guards the subtraction below, which would wrap around for a shorter string.
    ASSERT_GE(xml.size(), tail.size());
    EXPECT_EQ(xml.substr(xml.size() - tail.size()), tail);
    // Called only for its check that the XML is well-formed.
    bodyOf(xml);
    // The view and zoom are document settings.
    const std::string settings = packagePart(output("empty.docx"), "word/settings.xml");
    EXPECT_NE(settings.find("><w:view w:val=\"page\"/><w:zoom w:percent=\"120\"/><w:proofState "),
              std::string::npos)
        << settings;
}

TEST_F(DocxExporterTest, HtmlThumbnailsAreNumberedByPosition)
{
    for (int32_t navigationBar : {0, 1}) {
        SCOPED_TRACE(navigationBar);
        options.wordOptions->htmlNavigationBar = navigationBar;
        begin("html", "site.html", 2);
        // PDF pages 7 and 9 take positions 1 and 2, so the files must be numbered 1 and 2, and a
        // file numbered 7 would mean the page number was used.
        ASSERT_TRUE(page(7, 1, 2));
        ASSERT_TRUE(page(9, 2, 2));
        // The thumbnails live in the work folder, so they have to be examined before convertPDFEnd
        // removes it.
        const std::string thumbnails = workFolder("site.html") + "/tempMedia/thumbnails";
        if (navigationBar == 0) {
            EXPECT_FALSE(fs::exists(thumbnails));
        } else {
            for (const char* name : {"/IMG_P00001.JPEG", "/IMG_P00002.JPEG"}) {
                const std::string jpeg = readFile(thumbnails + name);
                ASSERT_GE(jpeg.size(), 2u) << name;
                // FF D8 is the marker that opens every JPEG stream.
                EXPECT_EQ(jpeg.substr(0, 2), "\xFF\xD8") << name;
            }
            EXPECT_FALSE(fs::exists(thumbnails + "/IMG_P00007.JPEG"));
        }
        exporter.convertPDFEnd(0);
        EXPECT_FALSE(fs::exists(workFolder("site.html")));
    }
}

TEST_F(DocxExporterTest, ParserChoiceAndPageArguments)
{
    // The text formats, txt and md, skip graphics; docx and html do not. The last case repeats
    // docx with OCR on, which changes the parser choice but not the graphics.
    struct Case {
        const char* format;
        int32_t enableOCR;
        bool skipGraphics;
    } cases[] = {{"docx", 0, false}, {"html", 0, false}, {"txt", 0, true}, {"md", 0, true}, {"docx", 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.format) + " ocr " + std::to_string(c.enableOCR));
        options.enableOCR = c.enableOCR;
        exporter.calls.clear();
        const std::string name = std::string("choice.") + c.format;
        begin(c.format, name, 2);
        page(4, 1, 2);
        page(5, 2, 2);
        ASSERT_EQ(exporter.calls.size(), 2u);
        for (const ParseCall& call : exporter.calls) {
            EXPECT_EQ(call.useOCR, c.enableOCR != 0);
            EXPECT_EQ(call.skipGraphics, c.skipGraphics);
        }
        // Both calls ran on this thread, so the log is in call order. The flags follow position,
        // not page number: page 4 is first because its order is 1, page 5 last because its order
        // equals the total of 2.
        EXPECT_TRUE(exporter.calls[0].isFirstPage);
        EXPECT_FALSE(exporter.calls[0].isLastPage);
        EXPECT_FALSE(exporter.calls[1].isFirstPage);
        EXPECT_TRUE(exporter.calls[1].isLastPage);
        EXPECT_EQ(fs::exists(workFolder(name) + "/tempMedia"), c.enableOCR != 0);
        // The package's page size is the largest page seen.
        EXPECT_EQ(exporter.document->pageWidth, 350.0f);
        // Must be read before convertPDFEnd, which leaves document null.
        EXPECT_EQ(exporter.document->pageHeight, 400.0f);
        exporter.convertPDFEnd(0);
        EXPECT_FALSE(fs::exists(workFolder(name)));
    }
    options.enableOCR = 0;
}

TEST_F(DocxExporterTest, BeginningAgainDiscardsTheFirstDocument)
{
    begin("txt", "first.txt", 1);
    ASSERT_TRUE(fs::exists(workFolder("first.txt")));
    // Begins again without ending the first conversion, whose work folder must go and whose output
    // must never appear.
    begin("txt", "second.txt", 1);
    EXPECT_FALSE(fs::exists(workFolder("first.txt")));
    EXPECT_FALSE(fs::exists(output("first.txt")));
    EXPECT_TRUE(fs::exists(workFolder("second.txt")));
}

TEST(DocxSharedContext, MadeOnFirstUseAndReplaced)
{
    // This test has no fixture, so it clears whatever context an earlier test may have left.
    QVDocxSharedContext::releaseSharedContext();
    QVDocxSharedContext* context = QVDocxSharedContext::sharedContext();
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context->options, nullptr);
    EXPECT_EQ(QVDocxSharedContext::sharedContext(), context);
    QVPDFOptions options;
    context->options = &options;
    QVDocxSharedContext::releaseSharedContext();
    // A new context may be allocated at the old address, so the proof of replacement is the null
    // options, not a different pointer.
    EXPECT_EQ(QVDocxSharedContext::sharedContext()->options, nullptr);
    QVDocxSharedContext::releaseSharedContext();
}

TEST_F(DocxExporterTest, AnOutputThatCannotBeWrittenFailsTheEndAndLeavesNothing)
{
    // Something that is not ours already sits at the output path.
    fs::create_directories(output("taken.docx") + "/inside");
    begin("docx", "taken.docx", 1);
    ASSERT_TRUE(page(1, 1, 1));
    exporter.mergeDocumentPageTempFileInOrderIfReady();
    exporter.convertPDFEnd(0);
    // The page itself converts well; the trouble comes up only when the finished package is moved
    // into place, and is reported through conversionFailure.
    EXPECT_NE(exporter.conversionFailure().find("cannot rename the package onto " + output("taken.docx")),
              std::string::npos)
        << exporter.conversionFailure();
    EXPECT_EQ(exporter.document, nullptr);
    EXPECT_FALSE(fs::exists(workFolder("taken.docx")));
    EXPECT_TRUE(fs::is_directory(output("taken.docx") + "/inside"));
}

TEST_F(DocxExporterTest, TheContentParserRunsTheRoadWithEachPagesTextInRequestOrder)
{
    // A plain exporter with its own parser factory, so real page text passes through layout. It is
    // declared before the driver and so outlives it.
    QVDocxPDFExporter plain;
    plain.options = &options;
    qvtest::RecordingDelegate delegate;
    QVPaperlaneMultiThread driver(&delegate);
    options.threadMax = 3;
    QVArray* pages = qvtest::pageArray({3, 1, 2});
    driver.startConversion(&plain, text(pdfPath()), nullptr, pages, text("docx"), text(output("plain.docx")),
                           &options);
    pages->release();
    ASSERT_TRUE(delegate.waitForFinishes(1));
    EXPECT_TRUE(delegate.success) << delegate.message;
    EXPECT_EQ(delegate.maxCompleted, 3);
    EXPECT_FALSE(fs::exists(workFolder("plain.docx")));
    const BodyContent body = bodyOf(documentXml(output("plain.docx")));
    // Bookmarks number the positions, so they read 1, 2, 3 although the PDF pages come as 3, 1, 2.
    EXPECT_EQ(body.bookmarks, (std::vector<std::string>{"1", "2", "3"}));
    // Joined because real layout may spread a page's text over several paragraphs.
    std::string joined;
    for (const std::string& t : body.texts)
        joined += t;
    const size_t p1 = joined.find("Page 1"), p2 = joined.find("Page 2"), p3 = joined.find("Page 3");
    // A text that is not found gives npos, the largest value, which could pass as the right side
    // of the comparisons below.
    ASSERT_NE(p1, std::string::npos) << joined;
    ASSERT_NE(p2, std::string::npos) << joined;
    ASSERT_NE(p3, std::string::npos) << joined;
    // Positions follow the request: pages 3, 1, 2.
    EXPECT_LT(p3, p1);
    EXPECT_LT(p1, p2);

    // The page size the package takes: the crop box of the A4 pages.
    QVDocxPDFExporter sized;
    sized.options = &options;
    sized.cancelFlag = &cancel;
    sized.convertPDFBegin(text("docx"), text(output("size.docx")), 1);
    ASSERT_TRUE(sized.convertPDFPage(pdf->getPage(1), 1, 1, 1, &cancel, 0));
    // Read while the conversion is still open, since no convertPDFEnd has been called on this
    // exporter.
    EXPECT_EQ(sized.document->pageWidth, 595.0f);
    EXPECT_EQ(sized.document->pageHeight, 842.0f);
}
