// The HTML site: index.html around the page files by layout, navigation bar
// and merge mode, pictures and thumbnails inlined or moved into images/, the
// viewer files, the folder or zip delivered, and failures that keep the work
// folder and an earlier output.
#include "support/TestSupport.h"

#include "convert/QVPDFOptions.h"
#include "foundation/QVHTMLFileWriter.h"
#include "foundation/QVObject.h"
#include "foundation/QVString.h"
#include "word/QVDocxDocument.h"
#include "word/QVDocxHTMLSite.h"
#include "word/QVDocxPageOutput.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

using namespace qv;
namespace fs = std::filesystem;

namespace {

// A page that writes a page element with one line of text.
class HTMLPage : public QVDocxPageOutput {
public:
    explicit HTMLPage(int32_t order) : m_order(order) {}
    int32_t outputPageOrder() const override { return m_order; }
    void writeDocxPage(QVXMLFileWriter*) const override {}
    void writeTextPage(QVTextFileWriter*) const override {}
    void writeHTMLPage(QVHTMLFileWriter* writer) const override
    {
        writer->writeComment("Page %d", m_order);
        writer->startElement("div");
        writer->writeAttributeFormat("id", "qv-pdf-page-%d", m_order);
        writer->startElement("p");
        writer->writeTextFormat(false, "Text of page %d", m_order);
        writer->endElement(true);
        writer->endElement(false);
    }

private:
    int32_t m_order;
};

std::string readAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

std::set<std::string> filesBelow(const fs::path& root)
{
    std::set<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file())
            files.insert(fs::relative(entry.path(), root).string());
    return files;
}

struct SiteOptions {
    int32_t layout = 0;
    int32_t navigation = 1;
    int32_t merge = 0;
    int32_t package = 0;
};

class HTMLSiteTest : public testing::Test {
protected:
    void SetUp() override { qv_pushAutoreleasePool(); }
    void TearDown() override { qv_popAutoreleasePool(); }

    // Converts two pages with a 20,000-byte and a 40,000-byte picture and a
    // thumbnail per page; the output path is <scratch>/<name>. The result of
    // finishing the site.
    bool convert(const SiteOptions& site, const std::string& name, bool missingPicture = false,
                 int missingThumbnail = 0)
    {
        RURIR2IzodOptions options;
        options.htmlLayoutMode = site.layout;
        options.htmlNavigationBar = site.navigation;
        options.htmlMergeResource = site.merge;
        options.htmlPackage = site.package;
        QVString* output = QVString::stringWithCString(scratch.file(name).c_str());
        QVDocxDocument document(QVString::stringWithCString("html"), output, 2);
        document.htmlOptions = &options;
        document.beginDocument();
        const std::string work = document.workFolder->bytes;
        fs::create_directories(work + "/tempMedia/thumbnails");
        std::ofstream(work + "/tempMedia/small.png", std::ios::binary) << std::string(20000, 's');
        std::ofstream(work + "/tempMedia/large.png", std::ios::binary) << std::string(40000, 'l');
        for (int n = 1; n <= 2; ++n) {
            if (n == missingThumbnail)
                continue;
            char thumbnail[64];
            std::snprintf(thumbnail, sizeof thumbnail, "/tempMedia/thumbnails/IMG_P%05d.JPEG", n);
            std::ofstream(work + thumbnail, std::ios::binary) << "jpeg";
        }
        for (const char* picture : {"/tempMedia/small.png", "/tempMedia/large.png"})
            qv_release(document.addImageMedia(QVString::stringWithCString((work + picture).c_str()), nullptr));
        if (missingPicture)
            qv_release(document.addImageMedia(QVString::stringWithCString((work + "/tempMedia/gone.png").c_str()),
                                              nullptr));
        document.setPageSize(612, 792);
        for (int n = 2; n >= 1; --n) {
            HTMLPage page(n);
            EXPECT_TRUE(document.writePageTempFile(&page));
        }
        workFolder = work;
        return document.writeHTMLIndexHead() && document.endDocument(0);
    }

    qvtest::ScratchFolder scratch;
    std::string workFolder;
};

TEST_F(HTMLSiteTest, LayoutNavigationAndMergeMatrix)
{
    for (int32_t layout : {0, 1}) {
        for (int32_t navigation : {0, 1}) {
            for (int32_t merge : {0, 1, 2, 3}) {
                const std::string name = "site-" + std::to_string(layout) + std::to_string(navigation) +
                                         std::to_string(merge) + ".html";
                const std::string what = name;
                ASSERT_TRUE(convert({layout, navigation, merge, 0}, name)) << what;
                const fs::path site = scratch.file(name);
                EXPECT_FALSE(fs::exists(workFolder)) << what;
                const std::string index = readAll(site / "index.html");
                const std::set<std::string> files = filesBelow(site);

                // Head and frame.
                EXPECT_TRUE(contains(index, "<title>site-" + name.substr(5, 3) + "</title>")) << what;
                EXPECT_EQ(contains(index, "qv-pdf-viewer exact-page-layout"), layout == 0) << what;
                EXPECT_EQ(contains(index, "qv-pdf-viewer text-flow-layout"), layout == 1) << what;
                EXPECT_EQ(contains(index, "style=\"padding-top: 42px;\""), navigation == 1) << what;
                EXPECT_EQ(contains(index, "@media (max-width: 576px)"), layout == 1) << what;
                EXPECT_TRUE(contains(index, "@media print {")) << what;
                EXPECT_FALSE(contains(index, "@print")) << what;
                EXPECT_TRUE(contains(index, "qv-pdf-page-width=\"612.00\" qv-pdf-page-height=\"792.00\"")) << what;
                // Both pages, in order.
                ASSERT_NE(index.find("Text of page 1"), std::string::npos) << what;
                EXPECT_LT(index.find("Text of page 1"), index.find("Text of page 2")) << what;

                // Navigation bar: zoom buttons only on exact pages.
                EXPECT_EQ(contains(index, "id=\"qv-pdf-navbar\""), navigation == 1) << what;
                EXPECT_EQ(contains(index, "pdfViewer.zoomIn()"), navigation == 1 && layout == 0) << what;
                EXPECT_EQ(contains(index, "pdfViewer.scrollPDFToPreviewPageSelected('qv-pdf-page-2')"),
                          navigation == 1)
                    << what;

                // Viewer files: linked and copied, or inlined.
                EXPECT_EQ(contains(index, "<link rel=\"stylesheet\" href=\"qv-pdf-viewer.css\">"), merge == 0) << what;
                EXPECT_EQ(contains(index, "<script src=\"qv-pdf-viewer.min.js\"></script>"), merge == 0) << what;
                EXPECT_EQ(contains(index, "var pdfViewer"), merge != 0) << what;
                EXPECT_EQ(files.count("qv-pdf-viewer.css") == 1, merge == 0) << what;
                EXPECT_EQ(files.count("qv-pdf-viewer.min.js") == 1, merge == 0) << what;
                EXPECT_EQ(files.count("example.html"), 1u) << what;

                // Pictures: moved unless inlined (small ones from mode 2,
                // every one in mode 3); thumbnails as files below mode 2.
                EXPECT_EQ(files.count("images/small.png") == 1, merge < 2) << what;
                EXPECT_EQ(files.count("images/large.png") == 1, merge < 3) << what;
                const bool thumbnailFiles = navigation == 1 && merge < 2;
                EXPECT_EQ(files.count("images/thumbnails/IMG_P00002.JPEG") == 1, thumbnailFiles) << what;
                EXPECT_EQ(contains(index, "src=\"images/thumbnails/IMG_P00001.JPEG\""), thumbnailFiles) << what;
                EXPECT_EQ(contains(index, "src=\"data:"), navigation == 1 && merge >= 2) << what;
                EXPECT_EQ(fs::exists(site / "images"), merge < 3 || thumbnailFiles) << what;

                // Nothing of the work remains in the site.
                for (const std::string& file : files) {
                    EXPECT_FALSE(contains(file, "tempMedia")) << what << " " << file;
                    EXPECT_FALSE(contains(file, "page-")) << what << " " << file;
                }
            }
        }
    }
}

// A thumbnail that could not be drawn is left out of the index (as a file
// reference and as a data URI); its page keeps its entry in the panel.
TEST_F(HTMLSiteTest, AMissingThumbnailIsLeftOutOfTheIndex)
{
    for (int32_t merge : {0, 2}) {
        const std::string name = "thumbs-" + std::to_string(merge) + ".html";
        ASSERT_TRUE(convert({0, 1, merge, 0}, name, false, 2)) << name;
        const std::string index = readAll(fs::path(scratch.file(name)) / "index.html");
        EXPECT_FALSE(contains(index, "IMG_P00002")) << name;
        EXPECT_TRUE(contains(index, "id=\"qv-pdf-panel-content-item-2\"")) << name;
        size_t images = 0;
        for (size_t at = 0; (at = index.find("class=\"thumbnail-image\"", at)) != std::string::npos; ++at)
            ++images;
        EXPECT_EQ(images, 1u) << name;
    }
}

TEST_F(HTMLSiteTest, ZippedSiteHoldsTheFilesOfTheFolder)
{
    ASSERT_TRUE(convert({0, 1, 0, 0}, "folder.html"));
    ASSERT_TRUE(convert({0, 1, 0, 1}, "packed.zip"));
    EXPECT_FALSE(fs::exists(workFolder));
    const fs::path unpacked = scratch.file("unpacked");
    fs::create_directories(unpacked);
    const std::string command = "cd '" + unpacked.string() + "' && unzip -q '" + scratch.file("packed.zip") + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(filesBelow(unpacked), filesBelow(scratch.file("folder.html")));
    EXPECT_EQ(readAll(unpacked / "images/large.png"), readAll(fs::path(scratch.file("folder.html")) / "images/large.png"));
}

TEST_F(HTMLSiteTest, AFailedSiteKeepsItsWorkFolderAndTheEarlierOutput)
{
    const fs::path output = scratch.file("report.html");
    fs::create_directories(output);
    std::ofstream(output / "index.html") << "earlier";
    // A picture the pages refer to is missing: the site cannot be whole.
    EXPECT_FALSE(convert({0, 1, 0, 0}, "report.html", true));
    EXPECT_TRUE(fs::exists(fs::path(workFolder) / "index.html"));
    EXPECT_EQ(readAll(output / "index.html"), "earlier");

    // A good run replaces the earlier output, in a work folder of its own:
    // beside the output stays only the failed run's.
    const std::string failedRun = workFolder;
    ASSERT_TRUE(convert({0, 1, 0, 0}, "report.html"));
    EXPECT_TRUE(contains(readAll(output / "index.html"), "<title>report</title>"));
    EXPECT_NE(workFolder, failedRun);
    EXPECT_FALSE(fs::exists(workFolder));
    EXPECT_TRUE(fs::exists(fs::path(failedRun) / "index.html"));
    EXPECT_EQ(std::distance(fs::directory_iterator(scratch.path()), fs::directory_iterator()), 2)
        << "nothing beside the output but the failed run's work folder";
}

TEST_F(HTMLSiteTest, ResourceLinesAreWrittenWhole)
{
    // A minified script is one long line: cutting it would break it.
    const std::string script = "var a=\"" + std::string(10000, 'x') + "\";";
    const std::string source = scratch.file("long.js");
    std::ofstream(source, std::ios::binary) << "\xEF\xBB\xBF" << script << "\r\nvar b=1;\n";
    const std::string target = scratch.file("out.html");
    {
        QVAutoreleaseScope pool;
        auto* writer = new QVHTMLFileWriter(QVString::stringWithCString(target.c_str()), false);
        writer->startElement("script");
        qv_htmlWriteFileLines(writer, source.c_str());
        writer->endElement(false);
        EXPECT_TRUE(writer->close());
        writer->release();
    }
    EXPECT_EQ(readAll(target), "\n<script>\n\t" + script + "\n\tvar b=1;\n</script>");
}

} // namespace
