// The page-image exporter on real pages: file names by request order, the
// options' format, resolution and quality, passwords, and the ZIP at the end.
#include "image/QVImagePDFExporter.h"

#include "PageImageTestSupport.h"
#include "convert/QVPDFOptions.h"
#include "convert/XPDFDocument.h"
#include "foundation/QVAppResource.h"
#include "foundation/QVObject.h"
#include "foundation/QVString.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>

using namespace qv;
namespace fs = std::filesystem;

namespace {

// Converts pages of a small three-page PDF to image files and reads the files back with an outside
// tool. The fixture builds the PDF and gives the exporter a pointer to its own options, which a
// test changes before it converts. A run begins with the page count, takes the pages one by one
// with a 1-based order, merges after each page and ends once; the order, not the page number, goes
// into the file name. Some tests call the steps themselves to look at the result in between.
QVString* text(const std::string& value) { return QVString::stringWithCString(value.c_str()); }

class ImagePDFExporterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(scratch.path().empty());
        pdf = scratch.file("three.pdf");
        // Three sizes, so every file shows which page it holds.
        ASSERT_TRUE(pagetest::makePagesPdf(pdf, {{595, 842}, {300, 200}, {200, 300}}));
        out = scratch.file("out");
        // At 72 dpi one PDF point becomes one pixel, so the 595 x 842 page gives a 595 x 842 image
        // and the expected sizes can be read off the page list.
        options.imageOptions->dpi = 72;
        options.imageOptions->imageFormat = 1; // PNG
        exporter.options = &options;
    }

    // Gives null instead of a document that did not open, so callers assert on the pointer before
    // they use it. The one password goes in as both of the last two constructor arguments; without
    // one, both are null.
    std::unique_ptr<XPDFDocument> open(const std::string& path, const char* password = nullptr)
    {
        QVString* cmap = qv_appResourcePath(
            QVString::stringWithCString("/Resources.bundle/QVPDFParser.bundle/PDFCMap/cmapfile"));
        QVString* pass = password ? text(password) : nullptr;
        auto document = std::make_unique<XPDFDocument>(text(path), cmap, pass, pass);
        return document->isOk() ? std::move(document) : nullptr;
    }

    // Converts the pages in the given order, as the driver does.
    void convert(XPDFDocument& document, std::initializer_list<int32_t> pageNumbers)
    {
        // The "png" given here does not settle the format: tests that set another imageFormat
        // expect files of that format from this same call.
        exporter.convertPDFBegin(text("png"), text(out), static_cast<int32_t>(pageNumbers.size()));
        int32_t order = 0;
        for (int32_t pageNumber : pageNumbers) {
            // Raised before use, so orders run from 1: with {3, 1, 2}, page 3 is order 1 and page
            // 2 is order 3.
            ++order;
            EXPECT_TRUE(exporter.convertPDFPage(document.getPage(pageNumber), pageNumber, order,
                                                static_cast<int32_t>(pageNumbers.size()), &cancel,
                                                0))
                << "page " << pageNumber;
            EXPECT_TRUE(exporter.mergeDocumentPageTempFileInOrderIfReady());
        }
        exporter.convertPDFEnd(0);
    }

    // Members are destroyed in reverse order: the pool goes last, and options outlives the
    // exporter declared after it.
    QVAutoreleaseScope pool;
    pagetest::ScratchFolder scratch;
    std::string pdf;
    std::string out;
    QVPDFOptions options;
    QVImagePDFExporter exporter;
    std::atomic<bool> cancel{false};
};

TEST_F(ImagePDFExporterTest, FilesAreNamedByRequestOrder)
{
    auto document = open(pdf);
    ASSERT_NE(document, nullptr);
    convert(*document, {3, 1, 2});
    EXPECT_EQ(pagetest::identify(out + "/IMG_P00001.PNG"), "PNG 200 300");
    EXPECT_EQ(pagetest::identify(out + "/IMG_P00002.PNG"), "PNG 595 842");
    EXPECT_EQ(pagetest::identify(out + "/IMG_P00003.PNG"), "PNG 300 200");
    EXPECT_EQ(exporter.numberOfPagesCompleted(), 0);
    EXPECT_EQ(exporter.numberOfPagesWritten(), 0);
}

TEST_F(ImagePDFExporterTest, DefaultsWriteJpegAt300DpiWithThePrefix)
{
    QVPDFOptions defaults;
    exporter.options = &defaults;
    auto document = open(pdf);
    ASSERT_NE(document, nullptr);
    convert(*document, {2, 3, 1});
    const std::string third = out + "/IMG_P00003.JPEG";
    ASSERT_TRUE(fs::exists(third));
    // Page 1 was asked for third. 595 points at 300 dpi are 2479.2 pixels and 842 points are
    // 3508.3; the expected size is each rounded up.
    EXPECT_EQ(pagetest::identify(third, "%m %w %h %xx%y %Q"), "JPEG 2480 3509 300x300 100");
}

TEST_F(ImagePDFExporterTest, FormatIndexPrefixAndQualityComeFromTheOptions)
{
    // Index 9 lies outside the known formats and is expected to give BMP. identify names the
    // written variant BMP3, while the file keeps the extension BMP.
    const struct {
        int32_t imageFormat;
        float quality;
        const char* prefix;
        const char* file;
        const char* identified; // with the JPEG quality for JPEG
    } cases[] = {
        {0, 0.6f, "IMG", "IMG_P00001.JPEG", "JPEG 300 200 60"},
        {0, 0.05f, "IMG", "IMG_P00001.JPEG", "JPEG 300 200 100"}, // too low: full quality
        {9, 1.0f, "IMG", "IMG_P00001.BMP", "BMP3 300 200"},
        {4, 1.0f, "page", "page_P00001.TIFF", "TIFF 300 200"},
        {5, 1.0f, "IMG", "IMG_P00001.TGA", "TGA 300 200"},
        {6, 1.0f, "IMG", "IMG_P00001.JP2", "JP2 300 200"},
        {3, 1.0f, "IMG", "IMG_P00001.GIF", "GIF 300 200"},
    };
    auto document = open(pdf);
    ASSERT_NE(document, nullptr);
    for (const auto& c : cases) {
        // Each case starts with no output folder, or files of the case before would upset the
        // count of one below. On the first pass there is nothing to remove, which remove_all
        // accepts.
        fs::remove_all(out);
        options.imageOptions->imageFormat = c.imageFormat;
        options.imageOptions->quality = c.quality;
        snprintf(options.imageOptions->fileNamePrefix, sizeof options.imageOptions->fileNamePrefix,
                 "%s", c.prefix);
        convert(*document, {2});
        const bool jpeg = c.imageFormat == 0;
        EXPECT_EQ(pagetest::identify(out + "/" + c.file, jpeg ? "%m %w %h %Q" : "%m %w %h"),
                  c.identified)
            << c.file;
        EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 1)
            << c.file;
    }
}

TEST_F(ImagePDFExporterTest, ZipOptionLeavesOnlyTheArchive)
{
    options.imageOptions->isZipFolder = 1;
    auto document = open(pdf);
    ASSERT_NE(document, nullptr);
    convert(*document, {1, 2, 3});
    EXPECT_TRUE(fs::is_regular_file(out));
    EXPECT_FALSE(fs::exists(out + ".deleted"));
    EXPECT_FALSE(fs::exists(out + ".zip"));
    EXPECT_EQ(std::distance(fs::directory_iterator(scratch.path()), fs::directory_iterator()), 2)
        << "the PDF and the archive";
    // unzip -Z1 prints bare entry names, one per line, and sort makes the check independent of
    // their order in the archive. The names carry no folder part.
    const std::string listing =
        pagetest::runAndRead("unzip -Z1 " + pagetest::quoted(out) + " | sort");
    EXPECT_EQ(listing, "IMG_P00001.PNG\nIMG_P00002.PNG\nIMG_P00003.PNG\n");
}

// When the archive cannot be written, the page images are the output: they
// must not be deleted with the work folder.
TEST_F(ImagePDFExporterTest, FailedZipKeepsThePageImages)
{
    options.imageOptions->isZipFolder = 1;
    // Nothing can be renamed onto a non-empty folder, and no archive can be
    // written where a folder stands.
    fs::create_directories(out + ".deleted/keep");
    fs::create_directories(out + ".zip/keep");
    auto document = open(pdf);
    ASSERT_NE(document, nullptr);
    testing::internal::CaptureStderr();
    convert(*document, {1, 2});
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(fs::exists(out + "/IMG_P00001.PNG"));
    EXPECT_TRUE(fs::exists(out + "/IMG_P00002.PNG"));
    EXPECT_TRUE(fs::exists(out + ".zip/keep")) << "a folder in the archive's way stays";
}

TEST_F(ImagePDFExporterTest, EncryptedDocumentRendersAsTheTextRoadOpenedIt)
{
    // The renderer is handed the key Poppler decrypted the document with, so
    // a page the text road reads also renders, with or without the password
    // given to the exporter.
    const std::string encrypted = scratch.file("encrypted.pdf");
    ASSERT_EQ(qvtest::encryptPdf(pdf, encrypted, "secret", "owner"), 0) << "qpdf is needed (scripts/install-deps.sh)";
    auto document = open(encrypted, "secret");
    ASSERT_NE(document, nullptr);

    // Called without the convert helper, because the password changes between the two pages. The
    // checks also show that convertPDFPage leaves the image at its final path before any merge or
    // end.
    exporter.convertPDFBegin(text("png"), text(out), 2);
    EXPECT_TRUE(exporter.convertPDFPage(document->getPage(1), 1, 1, 2, &cancel, 0));
    EXPECT_EQ(pagetest::identify(out + "/IMG_P00001.PNG"), "PNG 595 842");
    // A point inside the red shape: the size alone would also fit a blank page.
    EXPECT_EQ(pagetest::pixelAt(out + "/IMG_P00001.PNG", 150, 250), "srgb(255,0,0)");

    exporter.setDocumentPassword("secret");
    EXPECT_TRUE(exporter.convertPDFPage(document->getPage(2), 2, 2, 2, &cancel, 0));
    EXPECT_EQ(pagetest::identify(out + "/IMG_P00002.PNG"), "PNG 300 200");
}

TEST_F(ImagePDFExporterTest, CancelledPageFailsWithItsCause)
{
    auto document = open(pdf);
    ASSERT_NE(document, nullptr);
    exporter.convertPDFBegin(text("png"), text(out), 1);

    // Raised before the call, so the page fails however quickly it could be drawn.
    cancel = true;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(exporter.convertPDFPage(document->getPage(1), 1, 1, 1, &cancel, 0));
    testing::internal::GetCapturedStderr();
    EXPECT_NE(exporter.pageFailureCause(1).find("cancelled"), std::string::npos)
        << exporter.pageFailureCause(1);
    EXPECT_FALSE(fs::exists(out + "/IMG_P00001.PNG"));
}
TEST_F(ImagePDFExporterTest, MissingPageOrFolderFails)
{
    exporter.convertPDFBegin(text("png"), text(out), 1);
    EXPECT_FALSE(exporter.convertPDFPage(nullptr, 1, 1, 1, &cancel, 0));

    auto document = open(pdf);
    ASSERT_NE(document, nullptr);
    QVImagePDFExporter blocked;
    blocked.options = &options;
    const std::string file = scratch.file("a-file");
    fs::copy_file(pdf, file);
    // a-file is a regular file, so no folder can be made beneath it. The failure is looked for
    // when the page is converted, not at the begin call.
    blocked.convertPDFBegin(text("png"), text(file + "/sub"), 1);
    EXPECT_FALSE(blocked.convertPDFPage(document->getPage(1), 1, 1, 1, &cancel, 0));
}

TEST(PageImageFilePathTest, OrderHasFiveDigits)
{
    EXPECT_EQ(qv_pageImageFilePath("/o", "IMG", 3, "JPEG"), "/o/IMG_P00003.JPEG");
    // Five digits are a minimum width, not a limit: 3 is padded to 00003, while 123456 keeps all
    // six digits.
    EXPECT_EQ(qv_pageImageFilePath("/o", "p", 123456, "PNG"), "/o/p_P123456.PNG");
}

} // namespace
