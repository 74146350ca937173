// The output document: the hidden work folder, page files registered by
// position, the in-order merge, the page size under concurrent workers and
// the image relationships.
#include "convert/CairoPdf.h"
#include "foundation/QVArray.h"
#include "foundation/QVDictionary.h"
#include "foundation/QVObject.h"
#include "foundation/QVString.h"
#include "foundation/QVTextFileWriter.h"
#include "foundation/QVXMLFileWriter.h"
#include "word/QVDocxDocument.h"
#include "word/QVDocxNamespaces.h"
#include "word/QVDocxPageOutput.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

using namespace qv;
namespace fs = std::filesystem;

namespace {

// A page that writes "Page <label>" in every kind.
class LabelPage : public QVDocxPageOutput {
public:
    // The order is the page's position in the document and need not match the label, which is how
    // two different pages can claim the same position.
    LabelPage(int32_t order, std::string label) : m_order(order), m_label(std::move(label)) {}
    int32_t outputPageOrder() const override { return m_order; }
    void writeDocxPage(QVXMLFileWriter* writer) const override
    {
        const char* w = qv_nsWordprocessingML();
        // Elements are opened from paragraph to run to text and closed by three matching
        // endElement calls. A missing one would leave the page fragment unbalanced and break the
        // merged document.
        writer->startElementNS(w, "p");
        writer->startElementNS(w, "r");
        writer->startElementNS(w, "t");
        writer->writeCharacters(("Page " + m_label).c_str());
        writer->endElement();
        writer->endElement();
        writer->endElement();
    }
    void writeTextPage(QVTextFileWriter* writer) const override
    {
        // A writer without an open file is skipped, as fputs must not get a null stream.
        if (writer->file)
            std::fputs(("Page " + m_label + "\n").c_str(), writer->file);
    }
    // Required by the base class; no test here writes an HTML page.
    void writeHTMLPage(QVHTMLFileWriter*) const override {}

private:
    int32_t m_order;
    std::string m_label;
};

using qvtest::readFile;

// The UTF-8 byte order mark. It is expected once, at the start of the document or text output, and
// not in the page files, where merging would repeat it in the middle.
const std::string kBOM = "\xEF\xBB\xBF";

// Wraps each test in an autorelease pool, which is pushed before the body runs and popped after
// the test's local documents are gone. The strings from text() are not released by the tests and
// rely on it.
class DocxDocumentTest : public testing::Test {
protected:
    void SetUp() override { qv_pushAutoreleasePool(); }
    void TearDown() override { qv_popAutoreleasePool(); }

    QVString* text(const std::string& value) { return QVString::stringWithCString(value.c_str()); }

    qvtest::ScratchFolder scratch;
};

} // namespace

TEST_F(DocxDocumentTest, WorkFolderIsAFreshHiddenFolderBesideTheOutput)
{
    // What stands under the output's hidden name is the user's and stays: a
    // folder tree, or a file.
    fs::create_directories(scratch.file(".report.docx/word"));
    std::ofstream(scratch.file(".report.docx/word/page-1.xml")) << "stale";
    std::ofstream(scratch.file(".notes.txt")) << "a file in the way";
    {
        // The inner scope ends the document before the next case starts.
        QVDocxDocument document(text("docx"), text(scratch.file("report.docx")), 1);
        ASSERT_NE(document.workFolder, nullptr);
        EXPECT_EQ(std::string(document.workFolder->bytes), qvtest::workFolderOf(scratch.path(), "report.docx"));
        EXPECT_TRUE(fs::is_directory(document.workFolder->bytes));
        EXPECT_TRUE(fs::is_empty(document.workFolder->bytes));
        // The stale page must keep its content, so the document neither reuses nor empties a
        // folder that merely has the hidden name.
        EXPECT_EQ(readFile(scratch.file(".report.docx/word/page-1.xml")), "stale");
    }
    {
        QVDocxDocument document(text("txt"), text(scratch.file("notes.txt")), 1);
        EXPECT_TRUE(fs::is_directory(qvtest::workFolderOf(scratch.path(), "notes.txt")));
        EXPECT_EQ(readFile(scratch.file(".notes.txt")), "a file in the way");
    }
    // A name of 200 characters: the folder takes its first 128.
    const std::string longName(200, 'n');
    QVDocxDocument document(text("docx"), text(scratch.file(longName)), 1);
    EXPECT_TRUE(fs::is_directory(qvtest::workFolderOf(scratch.path(), longName.substr(0, 128))));
}

// With a trailing slash, a dot or two dots there is no file name to derive a work folder from. The
// document then has a null work folder, and each later call must cope with that without writing or
// removing anything in the user's folder.
TEST_F(DocxDocumentTest, AnOutputPathWithoutANameNeverTouchesItsFolder)
{
    fs::create_directories(scratch.file("keep"));
    std::ofstream(scratch.file("keep/precious.txt")) << "x";
    for (const std::string& output : {scratch.file("keep/"), scratch.file("keep/."), scratch.file("keep/..")}) {
        QVDocxDocument document(text("txt"), text(output), 1);
        EXPECT_EQ(document.workFolder, nullptr) << output;
        document.beginDocument();
        LabelPage page(1, "1");
        // Without a work folder there is nowhere to put a page, so the write reports failure.
        EXPECT_FALSE(document.writePageTempFile(&page));
        document.endDocument(0);
        // The discard is the risky step: taking the output path as something to remove would hit
        // the folder itself.
        document.discardOutput();
    }
    EXPECT_TRUE(fs::exists(scratch.file("keep/precious.txt")));
}

// The comparison is case-sensitive and unknown formats fall back to docx. So TXT does not give
// text output but docx, as do pdf and a null format.
TEST_F(DocxDocumentTest, OutputKindsComeFromTheExactFormatText)
{
    const std::pair<const char*, QVDocxOutputKind> cases[] = {
        {"docx", QVDocxOutputDocx}, {"txt", QVDocxOutputText},     {"rtf", QVDocxOutputRTF},
        {"html", QVDocxOutputHTML}, {"json", QVDocxOutputJSON},    {"md", QVDocxOutputMarkdown},
        {"DOCX", QVDocxOutputDocx}, {"TXT", QVDocxOutputDocx},     {"pdf", QVDocxOutputDocx},
    };
    for (const auto& [format, kind] : cases)
        EXPECT_EQ(qv_docxOutputKindForFormat(text(format)), kind) << format;
    EXPECT_EQ(qv_docxOutputKindForFormat(nullptr), QVDocxOutputDocx);
}

TEST_F(DocxDocumentTest, DocumentXmlStartsWithItsDeclarationAndNamespaces)
{
    QVDocxDocument document(text("docx"), text(scratch.file("start.docx")), 0);
    document.beginDocument();
    ASSERT_NE(document.xmlWriter, nullptr);
    // The writer still has the file open, so its buffered text must be flushed before a second
    // stream can read it.
    std::fflush(document.xmlWriter->file);
    // The expected text stops at <w:body without the closing bracket: the writer leaves a start
    // tag open until content or an end follows.
    EXPECT_EQ(readFile(qvtest::workFolderOf(scratch.path(), "start.docx") + "/word/document.xml"),
              kBOM +
                  "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>"
                  "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
                  "xmlns:v=\"urn:schemas-microsoft-com:vml\" "
                  "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
                  "xmlns:o=\"urn:schemas-microsoft-com:office:office\" "
                  "xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\" "
                  "xmlns:w10=\"urn:schemas-microsoft-com:office:word\" "
                  "xmlns:m=\"http://schemas.openxmlformats.org/officeDocument/2006/math\" "
                  "xmlns:wne=\"http://schemas.microsoft.com/office/word/2006/wordml\" "
                  "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" "
                  "xml:space=\"preserve\"><w:body");
    // The five part relationships, in order, and the two fonts.
    ASSERT_EQ(document.imageRelationships->count(), 5);
    const char* targets[] = {"styles.xml", "fontTable.xml", "theme/theme1.xml", "settings.xml", "webSettings.xml"};
    for (int i = 0; i < 5; ++i) {
        // The array holds general objects, so each entry is cast to the dictionary or string it is
        // expected to be.
        auto* relationship = dynamic_cast<QVDictionary*>(document.imageRelationships->objectAtIndex(i));
        auto* target = dynamic_cast<QVString*>(relationship->objectForCKey("Target"));
        EXPECT_STREQ(target->bytes, targets[i]);
    }
    EXPECT_EQ(document.fontTable->count(), 2);
}

TEST_F(DocxDocumentTest, PageFilesCarryNoNamespaceDeclarations)
{
    QVDocxDocument document(text("docx"), text(scratch.file("pages.docx")), 2);
    document.beginDocument();
    LabelPage page(2, "two");
    ASSERT_TRUE(document.writePageTempFile(&page));
    // The fragment uses the w prefix without declaring it and so is not valid XML by itself. It
    // gets its meaning when merged below the root of document.xml, which declares the namespaces.
    // The file name takes its number from the page order, here 2.
    EXPECT_EQ(readFile(qvtest::workFolderOf(scratch.path(), "pages.docx") + "/word/page-2.xml"), "<w:p><w:r><w:t>Page two</w:t></w:r></w:p>");
}

// Page 3 comes first and has to wait. Page 1 lets one page through, and page 2 then releases
// itself and the waiting page 3, so the merged count jumps from 1 to 3.
TEST_F(DocxDocumentTest, MergeAppendsStrictlyInPageOrder)
{
    QVDocxDocument document(text("txt"), text(scratch.file("order.txt")), 3);
    document.beginDocument();
    struct Step {
        int32_t order;
        bool merged;
        int32_t mergedCount;
    } steps[] = {{3, false, 0}, {1, true, 1}, {2, true, 3}};
    int32_t written = 0;
    for (const Step& step : steps) {
        LabelPage page(step.order, std::to_string(step.order));
        ASSERT_TRUE(document.writePageTempFile(&page));
        // Written pages are counted at once, whether or not they can be merged yet.
        EXPECT_EQ(document.pagesWrittenCount(), ++written);
        EXPECT_EQ(document.mergePageTempFilesInOrder(), step.merged) << "after page " << step.order;
        EXPECT_EQ(document.pagesMergedCount(), step.mergedCount) << "after page " << step.order;
    }
    // With nothing left to append, a further merge reports false.
    EXPECT_FALSE(document.mergePageTempFilesInOrder());
    document.endDocument(0);
    EXPECT_EQ(readFile(scratch.file("order.txt")), kBOM + "Page 1\nPage 2\nPage 3\n");
    // Ending the document also removes the work folder, leaving just the output.
    EXPECT_FALSE(fs::exists(qvtest::workFolderOf(scratch.path(), "order.txt")));
}

TEST_F(DocxDocumentTest, APageWrittenTwiceKeepsTheSecondFile)
{
    QVDocxDocument document(text("txt"), text(scratch.file("twice.txt")), 1);
    document.beginDocument();
    LabelPage first(1, "first"), second(1, "second");
    ASSERT_TRUE(document.writePageTempFile(&first));
    ASSERT_TRUE(document.writePageTempFile(&second));
    // Counts writes, not distinct pages: two writes for position 1 give 2, while one file stays
    // registered. The count can thus exceed the page total of 1.
    EXPECT_EQ(document.pagesWrittenCount(), 2);
    EXPECT_EQ(document.pageTempFiles->count(), 1);
    EXPECT_TRUE(document.mergePageTempFilesInOrder());
    document.endDocument(0);
    EXPECT_EQ(readFile(scratch.file("twice.txt")), kBOM + "Page second\n");
}

// For rtf a page write succeeds and is counted, so progress can advance, but no page file is made.
// Nothing is then available to merge, and ending the document leaves no output.
TEST_F(DocxDocumentTest, KindsWithoutAWriterCountPagesButNeverMerge)
{
    QVDocxDocument document(text("rtf"), text(scratch.file("out.rtf")), 1);
    document.beginDocument();
    LabelPage page(1, "1");
    EXPECT_TRUE(document.writePageTempFile(&page));
    EXPECT_EQ(document.pagesWrittenCount(), 1);
    EXPECT_FALSE(document.hasPageTempFile(1));
    EXPECT_FALSE(document.mergePageTempFilesInOrder());
    document.endDocument(0);
    EXPECT_FALSE(fs::exists(qvtest::workFolderOf(scratch.path(), "out.rtf")));
    EXPECT_FALSE(fs::exists(scratch.file("out.rtf")));
}

TEST_F(DocxDocumentTest, ACancelledPageIsNotRegistered)
{
    std::atomic<bool> cancel{false};
    QVDocxDocument document(text("txt"), text(scratch.file("cancel.txt")), 2);
    // The document keeps a pointer to the flag, which is declared first so that it outlives the
    // document.
    document.cancelFlag = &cancel;
    document.beginDocument();
    // Set after beginDocument, so the text output already exists when the page is refused.
    cancel.store(true);
    LabelPage page(1, "1");
    EXPECT_FALSE(document.writePageTempFile(&page));
    EXPECT_EQ(document.pagesWrittenCount(), 0);
    EXPECT_FALSE(document.hasPageTempFile(1));
    // A refused page must not leave a partial file behind.
    EXPECT_FALSE(fs::exists(qvtest::workFolderOf(scratch.path(), "cancel.txt") + "/page-1.txt"));

    // Discarding leaves neither the work folder nor the begun text output.
    EXPECT_TRUE(fs::exists(scratch.file("cancel.txt")));
    document.discardOutput();
    EXPECT_FALSE(fs::exists(qvtest::workFolderOf(scratch.path(), "cancel.txt")));
    EXPECT_FALSE(fs::exists(scratch.file("cancel.txt")));
}

// Eight threads report 2000 sizes each, and an unguarded compare and store could lose the largest.
// Width and height are kept separately: 599 first comes from t = 2, i = 71, as 71 × 7 + 2 = 499,
// with height 829, while 900 comes from i = 0. No single call carries both values.
TEST_F(DocxDocumentTest, PageSizeKeepsTheLargestAcrossWorkers)
{
    QVDocxDocument document(text("docx"), text(scratch.file("size.docx")), 64);
    std::vector<std::thread> workers;
    for (int t = 0; t < 8; ++t) {
        workers.emplace_back([&document, t] {
            for (int i = 0; i < 2000; ++i)
                document.setPageSize(static_cast<float>(100 + (i * 7 + t) % 500), static_cast<float>(900 - i % 300));
        });
    }
    // Joined before the fields are read, so no worker is still changing them.
    for (std::thread& worker : workers)
        worker.join();
    EXPECT_EQ(document.pageWidth, 599.0f);
    EXPECT_EQ(document.pageHeight, 900.0f);
}

TEST_F(DocxDocumentTest, ImageRelationships)
{
    QVDocxDocument document(text("docx"), text(scratch.file("media.docx")), 1);
    document.beginDocument();
    QVString* first = text("/tmp/a/IMG_1.png");
    QVString* second = text("/tmp/b/IMG_1.png");
    QVString* id1 = document.addImageMedia(first, nullptr);
    QVString* id2 = document.addImageMedia(second, nullptr);
    ASSERT_NE(id1, nullptr);
    ASSERT_NE(id2, nullptr);
    // Numbered ids never collide; the second file of the same name gets a
    // numbered name of its own instead of overwriting the first in the
    // package.
    EXPECT_STREQ(id1->bytes, "rIdImg1");
    EXPECT_STREQ(id2->bytes, "rIdImg2");
    // Five relationships come from beginDocument and two from the images, which is why the loop
    // below starts at index 5.
    ASSERT_EQ(document.imageRelationships->count(), 7);
    const char* targets[] = {"media/IMG_1.png", "media/IMG_1_2.png"};
    for (int i = 5; i < 7; ++i) {
        auto* relationship = dynamic_cast<QVDictionary*>(document.imageRelationships->objectAtIndex(i));
        EXPECT_STREQ(dynamic_cast<QVString*>(relationship->objectForCKey("Target"))->bytes, targets[i - 5]);
        EXPECT_STREQ(dynamic_cast<QVString*>(relationship->objectForCKey("Type"))->bytes, qv_relTypeImage());
    }
    // The lookup goes by the full source path, so the two files named IMG_1.png stay apart. An
    // unknown path gives an empty name, not an error.
    EXPECT_EQ(document.mediaNameForPath("/tmp/b/IMG_1.png"), "IMG_1_2.png");
    EXPECT_EQ(document.mediaNameForPath("/tmp/zzz.png"), "");
    // The same file registered again keeps its name.
    QVString* id3 = document.addImageMedia(second, nullptr);
    EXPECT_EQ(document.mediaNameForPath("/tmp/b/IMG_1.png"), "IMG_1_2.png");
    // The caller owns the returned id and has to release it.
    qv_release(id3);
    // Registering a known file still adds a relationship and a path. Both are taken out again, at
    // indexes 7 and 2, so the counts below start from seven and two.
    document.imageRelationships->removeObjectAtIndex(7);
    document.imagePaths->removeObjectAtIndex(2);
    // A null or empty path registers nothing and gives no id.
    EXPECT_EQ(document.addImageMedia(nullptr, nullptr), nullptr);
    EXPECT_EQ(document.addImageMedia(text(""), nullptr), nullptr);

    // A target that no longer matches: nothing changes.
    QVString* replaced = text("/tmp/c/IMG_2.png");
    // A replacement needs both the old path and its id to match. The first call has a wrong path
    // and the second an unknown id.
    EXPECT_EQ(document.replaceImageMedia(text("/tmp/x/other.png"), id1, replaced), nullptr);
    EXPECT_EQ(document.replaceImageMedia(first, text("rId_none"), replaced), nullptr);
    EXPECT_EQ(document.imagePaths->count(), 2);

    QVString* again = document.replaceImageMedia(first, id1, replaced);
    ASSERT_NE(again, nullptr);
    // The id stays the same, so references to it already written into the document now lead to the
    // new picture. The text is compared, as the result may be a different string object.
    EXPECT_TRUE(again->isEqualToString(id1));
    // The entry is changed in place at index 5, which keeps the order of the relationships.
    auto* relationship = dynamic_cast<QVDictionary*>(document.imageRelationships->objectAtIndex(5));
    EXPECT_STREQ(dynamic_cast<QVString*>(relationship->objectForCKey("Target"))->bytes, "media/IMG_2.png");
    // -1 means not found: the new path takes the old one's place, so the count stays at 2.
    EXPECT_EQ(document.imagePaths->indexOfObject(first, false), -1);
    EXPECT_NE(document.imagePaths->indexOfObject(replaced, false), -1);
    EXPECT_EQ(document.imagePaths->count(), 2);
    // The result of the replacement is a reference of its own and is released in addition to id1.
    again->release();
    id1->release();
    id2->release();
}
