// The PowerPoint exporter and its package, on PDFs drawn with cairo: what
// the presentation lists, the slide size, media, cancel and failures; every
// package passes the .pptx check (with the shared Office checks).
#include "PptxTestSupport.h"

#include "convert/CairoPdf.h"
#include "convert/QVPDFOptions.h"
#include "foundation/QVDictionary.h"
#include "foundation/QVFileUtil.h"
#include "pdf/PdfTestSupport.h"
#include "pptx/QVPPTXDocument.h"
#include "pptx/QVPPTXPDFExporter.h"

#include <PDFDoc.h>
#include <Page.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <regex>
#include <stdexcept>
#include <vector>

using namespace qv;
using pptxtest::qvString;

namespace {

// Converts small PDFs to .pptx by calling the exporter in-process, then unzips the package and
// looks for exact pieces of its XML. Conversion runs the begin call and the pages in its
// constructor and leaves end() to the test, so a test can look at the work folder before the
// package is made. The script named here checks the finished package, and its output is compared
// with the text drawn on the pages. Two tests drive QVPPTXDocument directly instead, for the slide
// size limits and the media list.
const std::string kCheck = std::string(PAPERLANE_SOURCE_DIR) + "/tests/pptx/pptx_check.py";

// A PDF whose pages have the given sizes, each with a line of text.
std::string pdfOfSizes(const qvtest::ScratchFolder& scratch, const std::vector<std::pair<double, double>>& sizes)
{
    // The name is fixed, so a second call with the same scratch folder overwrites the first PDF.
    // At least one size is needed, since the surface is created with sizes[0].
    const std::string path = scratch.file("source.pdf");
    cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), sizes[0].first, sizes[0].second);
    cairo_t* cr = cairo_create(surface);
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 40.0);
    for (size_t i = 0; i < sizes.size(); ++i) {
        // Cairo takes a new page size only before anything is drawn on the page, so this comes
        // first in each round. For the first page it repeats the size the surface was created
        // with.
        cairo_pdf_surface_set_size(surface, sizes[i].first, sizes[i].second);
        cairo_move_to(cr, 72.0, 120.0);
        cairo_show_text(cr, ("Hello slide " + std::to_string(i + 1)).c_str());
        cairo_show_page(cr);
    }
    EXPECT_TRUE(qvtest::finishCairoPdf(surface, cr));
    return path;
}

std::string partOf(const std::string& package, const std::string& part)
{
    std::string pattern; // unzip reads brackets as a wildcard
    // The part [Content_Types].xml becomes \[Content_Types\].xml; the single quotes in the command
    // below keep the shell from eating the backslashes.
    for (char c : part)
        pattern += (c == '[' || c == ']') ? std::string("\\") + c : std::string(1, c);
    std::string bytes = qvtest::runAndRead("unzip -p '" + package + "' '" + pattern + "'");
    return bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? bytes.substr(3) : bytes;
}

std::string entries(const std::string& package)
{
    // With -Z1 unzip prints the entry names alone, one to a line, so callers can search the
    // listing for a path.
    return qvtest::runAndRead("unzip -Z1 '" + package + "'");
}

int check(const std::string& package, std::string* text = nullptr)
{
    int status = -1;
    // Error output is merged in, so a failing script explains itself in the message below. It also
    // means that a test comparing the text exactly fails on any stray warning.
    const std::string out = qvtest::runAndRead("/usr/bin/python3 '" + kCheck + "' '" + package + "' 2>&1", &status);
    if (text)
        *text = out;
    // The failure is recorded here together with the script's output; the status is returned as
    // well so that a caller can ASSERT on it and stop before reading parts of a bad package.
    EXPECT_EQ(status, 0) << out;
    return status;
}

// Converts the given pages (1-based positions in order) through the
// exporter as the driver would; cancelAfter > 0 sets the cancel flag after
// that many pages.
struct Conversion {
    Conversion(const std::string& pdf, const std::string& out, const std::vector<int>& pages, int pageCount,
               int cancelAfter = 0, bool ocr = false)
    {
        doc = pdftest::openPdf(pdf);
        EXPECT_TRUE(doc);
        options.enableOCR = ocr;
        exporter.options = &options;
        exporter.cancelFlag = &cancel;
        exporter.convertPDFBegin(qvString("pptx"), qvString(out), pageCount);
        int done = 0;
        for (int n : pages) {
            results.push_back(exporter.convertPDFPage(doc->getPage(n), n, n, pageCount, &cancel, 0));
            // The flag goes up between pages, and the loop still offers the remaining pages to the
            // exporter. With cancelAfter 2 and three pages, the third call is the first to see it.
            // The count is already 1 at the first comparison, so the default 0 never cancels.
            if (++done == cancelAfter)
                cancel = true;
        }
        // Both counts are read before end(), so they describe the pages alone and not the
        // packaging.
        written = exporter.numberOfPagesWritten();
        completed = exporter.numberOfPagesCompleted();
    }
    void end() { exporter.convertPDFEnd(0); }

    // Declared first, so the scope is open before the constructor makes its strings and closes
    // only after the exporter and the document are destroyed.
    QVAutoreleaseScope pool;
    std::unique_ptr<PDFDoc> doc;
    QVPDFOptions options;
    QVPPTXPDFExporter exporter;
    std::atomic<bool> cancel{false};
    std::vector<bool> results;
    int32_t written = 0;
    int32_t completed = 0;
};

} // namespace

TEST(PptxPackage, OnePageJob)
{
    qvtest::ScratchFolder scratch("pptx-package");
    const std::string out = scratch.file("one.pptx");
    Conversion c(pdfOfSizes(scratch, {{612, 792}}), out, {1}, 1);
    c.end();
    std::string text;
    ASSERT_EQ(check(out, &text), 0);
    EXPECT_EQ(text, "Hello slide 1\n");
    const std::string names = entries(out);
    EXPECT_NE(names.find("ppt/slides/slide1.xml"), std::string::npos);
    EXPECT_EQ(names.find("ppt/media/"), std::string::npos); // no images, no media folder
    const std::string presentation = partOf(out, "ppt/presentation.xml");
    // Sizes are in EMU, 12700 to the point: 612 x 12700 = 7772400 and 792 x 12700 = 10058400. The
    // one slide has the last of the six relationship ids that are checked further down.
    EXPECT_NE(presentation.find("<p:sldIdLst><p:sldId id=\"256\" r:id=\"rId6\"/></p:sldIdLst>"
                                "<p:sldSz cx=\"7772400\" cy=\"10058400\" type=\"screen4x3\"/>"),
              std::string::npos)
        << presentation;
    // Each list level is indented 457200 EMU, half an inch, more than the one before: level 1
    // starts at 0 and level 9 at 8 x 457200 = 3657600.
    for (int k = 1; k <= 9; ++k)
        EXPECT_NE(presentation.find("<a:lvl" + std::to_string(k) + "pPr marL=\"" + std::to_string((k - 1) * 457200) +
                                    "\" algn=\"l\""),
                  std::string::npos);
    const std::string rels = partOf(out, "ppt/_rels/presentation.xml.rels");
    for (int id = 1; id <= 6; ++id)
        EXPECT_NE(rels.find("Id=\"rId" + std::to_string(id) + "\""), std::string::npos) << rels;
    EXPECT_EQ(rels.find("rId7"), std::string::npos);
    const std::string types = partOf(out, "[Content_Types].xml");
    EXPECT_NE(types.find("<Default Extension=\"jpg\" ContentType=\"image/jpeg\"/>"), std::string::npos);
    const std::string core = partOf(out, "docProps/core.xml");
    EXPECT_NE(core.find("<dc:title>one.pptx</dc:title>"), std::string::npos);
    EXPECT_TRUE(std::regex_search(core, std::regex("W3CDTF\">[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z<")))
        << core;
    // The work folder is gone.
    EXPECT_FALSE(std::filesystem::exists(qvtest::workFolderOf(scratch.path(), "one.pptx")));
}

TEST(PptxPackage, SlideSizeIsTheLargestWidthAndHeightWithinTheSchemaRange)
{
    qvtest::ScratchFolder scratch("pptx-package");
    const std::string out = scratch.file("sizes.pptx");
    Conversion c(pdfOfSizes(scratch, {{612, 792}, {842, 595}}), out, {1, 2}, 2);
    c.end();
    ASSERT_EQ(check(out), 0);
    // Width and height are taken from different pages: 842 x 12700 = 10693400 comes from the
    // second page and 792 x 12700 = 10058400 from the first, so neither page has this size itself.
    EXPECT_NE(partOf(out, "ppt/presentation.xml").find("<p:sldSz cx=\"10693400\" cy=\"10058400\""),
              std::string::npos);

    QVAutoreleaseScope pool;
    struct Case {
        float width, height;
        int64_t cx, cy;
    };
    // In the first case no page size is set, which gives the default of 10 by 7.5 inches. In the
    // second, 7 points would be 88900 EMU and is raised to 914400, one inch. In the third, 5000
    // points would be 63500000 and is cut to 51206400, 56 inches, while the height of 612 points
    // is within range and stays 7772400.
    for (const Case& k : {Case{0, 0, 9144000, 6858000}, Case{7, 7, 914400, 914400},
                          Case{5000, 612, 51206400, 7772400}}) {
        QVPPTXDocument document(qvString(scratch.file("x.pptx")), 0);
        if (k.width > 0)
            document.setPageSize(k.width, k.height);
        EXPECT_EQ(document.slideWidthEMU(), k.cx);
        EXPECT_EQ(document.slideHeightEMU(), k.cy);
    }
}

TEST(PptxPackage, AnImagePlacedTwiceIsOneMediaEntryWithOneId)
{
    QVAutoreleaseScope pool;
    qvtest::ScratchFolder scratch("pptx-package");
    QVPPTXDocument document(qvString(scratch.file("media.pptx")), 2);
    document.beginDocument();
    QVPPTXPage* first = new QVPPTXPage(1, document.workFolder);
    QVPPTXPage* second = new QVPPTXPage(2, document.workFolder);
    // The test writes no files at these two paths, so the images are told apart without their
    // contents being read.
    QVString* image = qvString(scratch.file("IMG_a.PNG"));
    QVString* other = qvString(scratch.file("IMG_b.jpg"));
    QVString* id = document.collectImageWithPath(image, first);
    EXPECT_TRUE(id->isEqualToString(document.collectImageWithPath(image, first)));
    // The second page gets the same id as the first, though each page keeps a relationship of its
    // own for it, as the counts below show.
    EXPECT_TRUE(id->isEqualToString(document.collectImageWithPath(image, second)));
    QVString* otherId = document.collectImageWithPath(other, first);
    EXPECT_FALSE(id->isEqualToString(otherId));
    EXPECT_EQ(std::string(id->bytes).substr(0, 4), "rId_");
    // Four characters follow the rId_ prefix.
    EXPECT_EQ(id->length, 8);
    EXPECT_EQ(document.mediaList->count(), 2);
    EXPECT_EQ(first->relationships->count(), 3);  // layout and two images
    EXPECT_EQ(second->relationships->count(), 2); // layout and one image
    first->release();
    second->release();
}

TEST(PptxPackage, ImagesGoIntoTheMediaFolderWithTheirContentTypes)
{
    qvtest::ScratchFolder scratch("pptx-package");
    const std::string pdf = scratch.file("image.pdf");
    cairo_surface_t* surface = cairo_pdf_surface_create(pdf.c_str(), 300, 300);
    cairo_t* cr = cairo_create(surface);
    cairo_surface_t* picture = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 16, 16);
    cairo_t* pc = cairo_create(picture);
    cairo_set_source_rgb(pc, 0.9, 0.2, 0.1);
    cairo_paint(pc);
    cairo_destroy(pc);
    // The 16 by 16 picture is drawn unscaled with its corner at (50, 50), so it covers 16 points
    // each way on the page.
    cairo_set_source_surface(cr, picture, 50, 50);
    cairo_paint(cr);
    cairo_surface_destroy(picture);
    cairo_show_page(cr);
    ASSERT_TRUE(qvtest::finishCairoPdf(surface, cr));
    const std::string out = scratch.file("image.pptx");
    Conversion c(pdf, out, {1}, 1);
    c.end();
    ASSERT_EQ(check(out), 0);
    EXPECT_NE(entries(out).find("ppt/media/"), std::string::npos);
    EXPECT_NE(partOf(out, "ppt/slides/slide1.xml").find("<p:pic>"), std::string::npos);
}

TEST(PptxPackage, ACancelledPageWritesNoSlideAndACancelledRunLeavesNothing)
{
    qvtest::ScratchFolder scratch("pptx-package");
    const std::string out = scratch.file("cancel.pptx");
    Conversion c(pdfOfSizes(scratch, {{612, 792}, {612, 792}, {612, 792}}), out, {1, 2, 3}, 3, 2);
    EXPECT_EQ(c.results, (std::vector<bool>{true, true, false}));
    // The written count includes the cancelled third page and the completed count does not, so
    // only the latter tells how many slides are whole.
    EXPECT_EQ(c.written, 3);
    EXPECT_EQ(c.completed, 2);
    // The work folder has to be examined before end(), which removes it on a cancelled run.
    EXPECT_TRUE(std::filesystem::exists(qvtest::workFolderOf(scratch.path(), "cancel.pptx") + "/ppt/slides/slide2.xml"));
    // The slide of the cancelled page was opened (its byte-order mark) but
    // never written.
    const std::string third = qvtest::workFolderOf(scratch.path(), "cancel.pptx") + "/ppt/slides/slide3.xml";
    EXPECT_TRUE(!std::filesystem::exists(third) || std::filesystem::file_size(third) <= 3);
    c.end();
    EXPECT_FALSE(std::filesystem::exists(out));
    EXPECT_FALSE(std::filesystem::exists(qvtest::workFolderOf(scratch.path(), "cancel.pptx")));
}

TEST(PptxPackage, OnlyTheSlidesWrittenAreListed)
{
    qvtest::ScratchFolder scratch("pptx-package");
    const std::string out = scratch.file("gap.pptx");
    // Page 2 is never passed to the exporter although the page count says 3, so the package must
    // go by the slides made and not by the count announced.
    Conversion c(pdfOfSizes(scratch, {{612, 792}, {612, 792}, {612, 792}}), out, {1, 3}, 3);
    c.end();
    std::string text;
    ASSERT_EQ(check(out, &text), 0);
    EXPECT_EQ(text, "Hello slide 1\nHello slide 3\n");
    EXPECT_NE(partOf(out, "docProps/app.xml").find("<Slides>2</Slides>"), std::string::npos);
}

TEST(PptxPackage, AFailedZipFailsTheConversionAndLeavesNoWorkFolder)
{
    qvtest::ScratchFolder scratch("pptx-package");
    const std::string out = scratch.file("blocked.pptx");
    // Creating the inner folder creates blocked.pptx as a folder too, so the finished package
    // cannot be moved to that path.
    std::filesystem::create_directories(out + "/inside"); // the output path is taken by a folder
    Conversion c(pdfOfSizes(scratch, {{612, 792}}), out, {1}, 1);
    c.end();
    // The cause is the system's; the hidden work folder goes, the folder in
    // the way stays.
    const std::string failure = c.exporter.conversionFailure();
    EXPECT_NE(failure.find("could not be put at the output path (Is a directory)"), std::string::npos) << failure;
    EXPECT_TRUE(std::filesystem::is_directory(out + "/inside"));
    EXPECT_FALSE(std::filesystem::exists(qvtest::workFolderOf(scratch.path(), "blocked.pptx")));
}

TEST(PptxPackage, OcrRoadMakesTheSameKindOfSlide)
{
    qvtest::ScratchFolder scratch("pptx-package");
    const std::string out = scratch.file("ocr.pptx");
    // The 0 keeps cancelling off and is spelled out only to reach the last argument, which turns
    // on enableOCR.
    Conversion c(pdfOfSizes(scratch, {{612, 792}}), out, {1}, 1, 0, true);
    c.end();
    std::string text;
    ASSERT_EQ(check(out, &text), 0);
    // Looser than the exact comparison in the plain one-page job: finding the first word is
    // enough, so differences in the rest of the line do not fail the test.
    EXPECT_NE(text.find("Hello"), std::string::npos) << text;
}
