// The .docx package: a document made of page files, an image and the part
// writers is zipped into an archive that python-docx opens and that passes
// the package checks of docx_check.py (well-formed parts, content types,
// unique relationship ids with existing targets, property element order,
// preserved blanks); failures keep the work folder and any earlier output.
#include "convert/CairoPdf.h"
#include "foundation/QVArray.h"
#include "foundation/QVDictionary.h"
#include "foundation/QVHeldFiles.h"
#include "foundation/QVObject.h"
#include "foundation/QVString.h"
#include "foundation/QVXMLFileWriter.h"
#include "layout/runs/QVDocxRun.h"
#include "word/QVDocxDocument.h"
#include "word/QVDocxNamespaces.h"
#include "word/QVDocxPackage.h"
#include "word/QVDocxPageOutput.h"
#include "word/QVDocxParagraphProperties.h"
#include "word/QVDocxRunProperties.h"
#include "word/QVDocxSectionProperties.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace qv;
namespace fs = std::filesystem;

namespace {

constexpr const char* kXMLNamespace = "http://www.w3.org/XML/1998/namespace";

// A page of paragraphs; the first one carries paragraph and run properties
// in schema order and text with blanks at both ends, and the last page ends
// with the body's section properties.
class SyntheticPage : public QVDocxPageOutput {
public:
    SyntheticPage(int32_t order, std::vector<std::string> lines, bool last)
        : m_order(order), m_lines(std::move(lines)), m_last(last)
    {
    }
    int32_t outputPageOrder() const override { return m_order; }
    void writeDocxPage(QVXMLFileWriter* writer) const override
    {
        const char* w = qv_nsWordprocessingML();
        for (size_t i = 0; i < m_lines.size(); ++i) {
            writer->startElementNS(w, "p");
            writer->startElementNS(w, "pPr");
            writer->startElementNS(w, "spacing");
            writer->writeAttributeNS(w, "before", "0");
            writer->writeAttributeNS(w, "line", "240");
            writer->writeAttributeNS(w, "lineRule", "exact");
            writer->endElement();
            writer->startElementNS(w, "ind");
            writer->writeAttributeNS(w, "left", "144");
            writer->endElement();
            writer->startElementNS(w, "jc");
            writer->writeAttributeNS(w, "val", "left");
            writer->endElement();
            writer->endElement();
            writer->startElementNS(w, "r");
            writer->startElementNS(w, "rPr");
            writer->startElementNS(w, "rFonts");
            writer->writeAttributeNS(w, "ascii", "Arial");
            writer->endElement();
            writer->writeEmptyElementNS(w, "b");
            writer->startElementNS(w, "sz");
            writer->writeAttributeNS(w, "val", "24");
            writer->endElement();
            writer->endElement();
            writer->startElementNS(w, "t");
            writer->writeAttributeNS(kXMLNamespace, "space", "preserve");
            writer->writeCharacters(m_lines[i].c_str());
            writer->endElement();
            writer->endElement();
            writer->endElement();
        }
        if (!m_last)
            return;
        writer->startElementNS(w, "sectPr");
        writer->startElementNS(w, "type");
        writer->writeAttributeNS(w, "val", "continuous");
        writer->endElement();
        writer->startElementNS(w, "pgSz");
        writer->writeAttributeNS(w, "w", "11900");
        writer->writeAttributeNS(w, "h", "16840");
        writer->endElement();
        writer->startElementNS(w, "pgMar");
        for (const char* side : {"top", "right", "bottom", "left", "header", "footer", "gutter"})
            writer->writeAttributeNS(w, side, "720");
        writer->endElement();
        writer->startElementNS(w, "cols");
        writer->writeAttributeNS(w, "space", "720");
        writer->endElement();
        writer->endElement();
    }
    void writeTextPage(QVTextFileWriter*) const override {}
    void writeHTMLPage(QVHTMLFileWriter*) const override {}

private:
    int32_t m_order;
    std::vector<std::string> m_lines;
    bool m_last;
};

// A page written with the property writers, every property switched on,
// and run text with blanks at both ends written by the run text writer.
class PropertyWriterPage : public QVDocxPageOutput {
public:
    int32_t outputPageOrder() const override { return 1; }
    void writeDocxPage(QVXMLFileWriter* writer) const override
    {
        const char* w = qv_nsWordprocessingML();
        QVDocxRunProperties run;
        run.setDefaults();
        run.bold = true;
        run.italic = true;
        run.highlighted = true;
        run.highlightColor = run.color;
        run.spacing = 0.5f;
        run.scale = 90.0f;
        run.underline = 1;
        run.strike = 1;
        run.vertAlign = 1;
        QVDocxParagraphProperties paragraph;
        paragraph.setDefaults();
        paragraph.spaceBefore = 6.0f;
        paragraph.leftIndent = 10.0f;
        paragraph.firstLineIndent = 5.0f;
        paragraph.justification = 3;
        paragraph.outlineLevel = 1;
        paragraph.numberingId = 1;
        paragraph.numberingLevel = 0;
        QVDocxSectionProperties section;
        section.setDefaults();
        section.isSectionEnd = true;
        section.columnCount = 2;
        section.columnSpace = 12.0f;
        section.equalColumnWidth = 200.0f;
        section.setDocGridType("lines");
        section.docGridLinePitch = 12.0f;
        section.hasPageBorders = 1;
        const QVDocxTabStop tabs[1] = {};
        writer->startElementNS(w, "p");
        paragraph.writeDocx(writer, run, section, 1, tabs, true, true);
        QVDocxRunText* text = new QVDocxRunText();
        text->runProperties = run;
        text->setText(QVString::stringWithCString("  written by the property writers  "));
        text->writeDocx(writer);
        text->release();
        writer->endElement();
        section.isSectionEnd = false;
        section.writeDocx(writer);
    }
    void writeTextPage(QVTextFileWriter*) const override {}
    void writeHTMLPage(QVHTMLFileWriter*) const override {}
};

using qvtest::readFile;
using qvtest::runAndRead;

class DocxPackageTest : public testing::Test {
protected:
    void SetUp() override { qv_pushAutoreleasePool(); }
    void TearDown() override
    {
        delete document;
        qv_popAutoreleasePool();
    }

    QVString* text(const std::string& value) { return QVString::stringWithCString(value.c_str()); }

    // A docx conversion of two pages written and merged, document.xml closed
    // as the exporter closes it; the package is not finished yet.
    void writeDocument(const std::string& outputName)
    {
        output = scratch.file(outputName);
        document = new QVDocxDocument(text("docx"), text(output), 2);
        document->beginDocument();
        SyntheticPage first(1, {" Leading blank", "Trailing blank "}, false);
        SyntheticPage second(2, {"Second page & <markup>"}, true);
        ASSERT_TRUE(document->writePageTempFile(&second));
        ASSERT_TRUE(document->writePageTempFile(&first));
        document->mergePageTempFilesInOrder();
        QVXMLFileWriter* writer = document->xmlWriter;
        ASSERT_NE(writer, nullptr);
        const char* w = qv_nsWordprocessingML();
        writer->endElementNS(w, "body");
        writer->endElementNS(w, "document");
        ASSERT_TRUE(writer->endDocument());
    }

    // An image file in the work folder's tempMedia, registered with the
    // document; its relationship id.
    std::string addImage(const std::string& name)
    {
        const std::string folder = std::string(document->workFolder->bytes) + "/tempMedia";
        fs::create_directories(folder);
        const std::string path = folder + "/" + name;
        EXPECT_EQ(qvtest::runCommand("convert -size 8x8 xc:red " + qvtest::quoted(path)), 0);
        QVString* id = document->addImageMedia(text(path), nullptr);
        EXPECT_NE(id, nullptr);
        std::string result = id && id->bytes ? id->bytes : "";
        qv_release(id);
        return result;
    }

    // One part of the output archive.
    std::string part(const std::string& name)
    {
        // unzip reads the name as a pattern, where "[" opens a set.
        std::string pattern;
        for (char c : name)
            pattern += c == '[' ? std::string("[[]") : std::string(1, c);
        int status = 0;
        std::string bytes = runAndRead("unzip -p " + qvtest::quoted(output) + " " + qvtest::quoted(pattern), &status);
        EXPECT_EQ(status, 0) << name;
        return bytes;
    }

    qvtest::ScratchFolder scratch;
    QVDocxDocument* document = nullptr;
    std::string output;
};

TEST_F(DocxPackageTest, TwoPagesAndAnImageMakeAValidPackageThatPythonDocxOpens)
{
    writeDocument("Report.final.docx");
    const std::string imageId = addImage("IMG_1.jpg");
    const std::string workFolder = document->workFolder->bytes;

    ASSERT_TRUE(qv_finishDocxPackage(document));
    EXPECT_FALSE(fs::exists(workFolder));
    ASSERT_TRUE(fs::is_regular_file(output));

    int status = 0;
    const std::string paragraphs = runAndRead(
        "/usr/bin/python3 " + qvtest::quoted(std::string(PAPERLANE_SOURCE_DIR) + "/tests/word/docx_check.py") + " " +
            qvtest::quoted(output),
        &status);
    EXPECT_EQ(status, 0) << "see the checker's messages above";
    EXPECT_EQ(paragraphs, " Leading blank\nTrailing blank \nSecond page & <markup>\n");

    // Every part begins with the byte-order mark; no page file or tempMedia
    // made it into the archive.
    const std::string list = runAndRead("unzip -Z1 " + qvtest::quoted(output), &status);
    EXPECT_EQ(list.find("page-"), std::string::npos) << list;
    EXPECT_EQ(list.find("tempMedia"), std::string::npos) << list;
    for (const char* name : {"[Content_Types].xml", "_rels/.rels", "docProps/app.xml", "docProps/core.xml",
                             "word/document.xml", "word/_rels/document.xml.rels", "word/fontTable.xml",
                             "word/settings.xml"})
        EXPECT_EQ(part(name).rfind("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"", 0), 0u)
            << name;
    EXPECT_EQ(part("word/media/IMG_1.jpg").rfind("\xFF\xD8", 0), 0u);

    const std::string rels = part("word/_rels/document.xml.rels");
    const char* kinds[] = {"styles.xml", "fontTable.xml", "theme/theme1.xml", "settings.xml", "webSettings.xml"};
    for (int k = 1; k <= 5; ++k) {
        const std::string expected = "Id=\"rId_" + std::to_string(k) + "\"";
        const size_t at = rels.find(expected);
        ASSERT_NE(at, std::string::npos) << expected;
        EXPECT_NE(rels.find(std::string("Target=\"") + kinds[k - 1] + "\"", at), std::string::npos);
    }
    EXPECT_NE(rels.find("Id=\"" + imageId + "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                                            "relationships/image\" Target=\"media/IMG_1.jpg\""),
              std::string::npos)
        << rels;

    const std::string types = part("[Content_Types].xml");
    EXPECT_NE(types.find("<Default Extension=\"jpg\" ContentType=\"image/jpeg\"/>"), std::string::npos) << types;
    EXPECT_NE(part("docProps/core.xml").find("<dc:title>Report.final</dc:title>"), std::string::npos);
    const std::string fonts = part("word/fontTable.xml");
    EXPECT_NE(fonts.find("<w:font w:name=\"Times New Roman\"><w:pitch w:val=\"variable\"/><w:altName "
                         "w:val=\"Times New Roman\"/><w:charset w:val=\"0\"/><w:family w:val=\"roman\"/></w:font>"),
              std::string::npos)
        << fonts;
    EXPECT_NE(part("word/styles.xml").find("w:styleId=\"TableGrid\""), std::string::npos);
}

TEST_F(DocxPackageTest, PicturesHeldInMemoryReachThePackageAsFilesWould)
{
    writeDocument("held.docx");
    const std::string workFolder = document->workFolder->bytes;
    fs::create_directories(workFolder + "/tempMedia");
    // A picture the page kept in memory and registered, one kept but never
    // registered (left in tempMedia), and one on disk beside them.
    const std::string heldBytes = "\x89PNG held picture bytes";
    const std::string held = workFolder + "/tempMedia/IMG_Held.png";
    ASSERT_TRUE(qv_holdFile(held.c_str(), std::string(heldBytes)));
    ASSERT_TRUE(qv_holdFile((workFolder + "/tempMedia/IMG_Left.png").c_str(), std::string("left")));
    EXPECT_FALSE(fs::exists(held));
    QVString* id = document->addImageMedia(text(held), nullptr);
    ASSERT_NE(id, nullptr);
    const std::string heldId = id->bytes;
    qv_release(id);
    const std::string diskId = addImage("IMG_1.jpg");

    ASSERT_TRUE(qv_finishDocxPackage(document));
    EXPECT_FALSE(fs::exists(workFolder));
    int status = 0;
    const std::string list = runAndRead("unzip -Z1 " + qvtest::quoted(output), &status);
    EXPECT_EQ(list.find("tempMedia"), std::string::npos) << list;
    EXPECT_EQ(list.find("IMG_Left"), std::string::npos) << list;
    EXPECT_EQ(part("word/media/IMG_Held.png"), heldBytes);
    EXPECT_EQ(part("word/media/IMG_1.jpg").rfind("\xFF\xD8", 0), 0u);
    const std::string rels = part("word/_rels/document.xml.rels");
    EXPECT_NE(rels.find("Id=\"" + heldId + "\""), std::string::npos) << rels;
    EXPECT_NE(rels.find("Target=\"media/IMG_Held.png\""), std::string::npos) << rels;
    EXPECT_NE(part("[Content_Types].xml").find("<Default Extension=\"png\" ContentType=\"image/png\"/>"),
              std::string::npos);
    // Nothing stays held once the package is made and its document gone.
    delete document;
    document = nullptr;
    EXPECT_EQ(qv_heldFile((workFolder + "/word/media/IMG_Held.png").c_str()), nullptr);
}

TEST_F(DocxPackageTest, PropertiesComeOutInSchemaOrderAndBlanksArePreserved)
{
    output = scratch.file("properties.docx");
    document = new QVDocxDocument(text("docx"), text(output), 1);
    document->beginDocument();
    PropertyWriterPage page;
    ASSERT_TRUE(document->writePageTempFile(&page));
    document->mergePageTempFilesInOrder();
    const char* w = qv_nsWordprocessingML();
    document->xmlWriter->endElementNS(w, "body");
    document->xmlWriter->endElementNS(w, "document");
    ASSERT_TRUE(document->xmlWriter->endDocument());
    ASSERT_TRUE(qv_finishDocxPackage(document));

    int status = 0;
    const std::string paragraphs = runAndRead(
        "/usr/bin/python3 " + qvtest::quoted(std::string(PAPERLANE_SOURCE_DIR) + "/tests/word/docx_check.py") + " " +
            qvtest::quoted(output),
        &status);
    EXPECT_EQ(status, 0) << "see the checker's messages above";
    EXPECT_EQ(paragraphs, "  written by the property writers  \n");
    EXPECT_EQ(part("word/document.xml").rfind("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"", 0), 0u);
}

TEST_F(DocxPackageTest, ADocumentWithoutImagesHasOnlyThePartRelationships)
{
    writeDocument("plain.docx");
    ASSERT_TRUE(qv_finishDocxPackage(document));
    const std::string rels = part("word/_rels/document.xml.rels");
    size_t count = 0;
    for (size_t at = rels.find("<Relationship "); at != std::string::npos; at = rels.find("<Relationship ", at + 1))
        ++count;
    EXPECT_EQ(count, 5u);
    int status = 0;
    runAndRead("/usr/bin/python3 " + qvtest::quoted(std::string(PAPERLANE_SOURCE_DIR) + "/tests/word/docx_check.py") +
                   " " + qvtest::quoted(output) + " >/dev/null",
               &status);
    EXPECT_EQ(status, 0);
}

// Each case makes the package unfinishable; the result must be false, the
// work folder must stay with document.xml in it, and a file already at the
// output path must keep its bytes.
TEST_F(DocxPackageTest, AFailureKeepsTheWorkFolderAndTheEarlierOutput)
{
    enum class Fault { MissingImage, ConflictingRelationshipIds, OutputIsAFolder };
    for (Fault fault : {Fault::MissingImage, Fault::ConflictingRelationshipIds, Fault::OutputIsAFolder}) {
        SCOPED_TRACE(static_cast<int>(fault));
        delete document;
        document = nullptr;
        writeDocument("kept.docx");
        const std::string workFolder = document->workFolder->bytes;
        switch (fault) {
        case Fault::MissingImage: {
            // Registered, then lost before the package is finished: its
            // relationship would point at nothing.
            const std::string id = addImage("gone.jpg");
            fs::remove(workFolder + "/tempMedia/gone.jpg");
            break;
        }
        case Fault::ConflictingRelationshipIds: {
            addImage("a.jpg");
            addImage("b.jpg");
            QVDictionary* last = dynamic_cast<QVDictionary*>(document->imageRelationships->lastObject());
            QVDictionary* before = dynamic_cast<QVDictionary*>(
                document->imageRelationships->objectAtIndex(document->imageRelationships->count() - 2));
            ASSERT_TRUE(last && before);
            last->setObjectForKey(before->objectForCKey("relationID"), "relationID");
            break;
        }
        case Fault::OutputIsAFolder:
            fs::remove_all(output);
            fs::create_directory(output);
            std::ofstream(output + "/inside.txt") << "kept";
            break;
        }
        if (fault != Fault::OutputIsAFolder) {
            fs::remove_all(output);
            std::ofstream(output, std::ios::binary) << "earlier output";
        }

        EXPECT_FALSE(qv_finishDocxPackage(document));
        EXPECT_TRUE(fs::is_regular_file(workFolder + "/word/document.xml"));
        if (fault == Fault::OutputIsAFolder)
            EXPECT_EQ(readFile(output + "/inside.txt"), "kept");
        else
            EXPECT_EQ(readFile(output), "earlier output");
        // No partial archive is left beside the output.
        for (const auto& entry : fs::directory_iterator(scratch.path()))
            EXPECT_EQ(entry.path().filename().string().find(".zip-"), std::string::npos) << entry.path();
        fs::remove_all(output);
    }
}

TEST_F(DocxPackageTest, ARelationshipRegisteredTwiceIsWrittenOnce)
{
    writeDocument("twice.docx");
    addImage("same.jpg");
    QVDictionary* last = dynamic_cast<QVDictionary*>(document->imageRelationships->lastObject());
    ASSERT_NE(last, nullptr);
    document->imageRelationships->addObject(last);
    ASSERT_TRUE(qv_finishDocxPackage(document));
    int status = 0;
    runAndRead("/usr/bin/python3 " + qvtest::quoted(std::string(PAPERLANE_SOURCE_DIR) + "/tests/word/docx_check.py") +
                   " " + qvtest::quoted(output) + " >/dev/null",
               &status);
    EXPECT_EQ(status, 0);
}

// The last look at the document part only checks it: a well-formed part
// stays byte for byte, a broken one or one without the WordprocessingML
// namespace fails with a reason.
TEST_F(DocxPackageTest, TheDocumentPartIsCheckedAndLeftAsWritten)
{
    const std::string head = "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
                             "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
                             "<w:body>";
    const std::string tail = "</w:body></w:document>";
    const std::string good = scratch.file("document.xml");
    const std::string body = "<w:p><w:pPr><w:spacing w:after=\"0\"/><w:jc w:val=\"left\"/></w:pPr><w:r><w:t "
                             "xml:space=\"preserve\"> a &amp; b </w:t></w:r></w:p>";
    std::ofstream(good, std::ios::binary) << head << body << tail;
    std::string problem;
    EXPECT_TRUE(qv_checkDocxDocumentPart(text(good), &problem)) << problem;
    EXPECT_EQ(readFile(good), head + body + tail);

    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"an element left open", head + "<w:p>" + tail},
        {"no WordprocessingML namespace", "<?xml version=\"1.0\"?><document><body/></document>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string broken = scratch.file("broken.xml");
        std::ofstream(broken, std::ios::binary | std::ios::trunc) << c.bytes;
        problem.clear();
        EXPECT_FALSE(qv_checkDocxDocumentPart(text(broken), &problem));
        EXPECT_FALSE(problem.empty());
    }

    // A check that runs out of memory says so rather than calling the part
    // invalid at byte 0.
    const pugi::allocation_function allocate = pugi::get_memory_allocation_function();
    const pugi::deallocation_function deallocate = pugi::get_memory_deallocation_function();
    pugi::set_memory_management_functions([](size_t) -> void* { return nullptr; }, deallocate);
    problem.clear();
    const bool checked = qv_checkDocxDocumentPart(text(scratch.file("broken.xml")), &problem);
    pugi::set_memory_management_functions(allocate, deallocate);
    EXPECT_FALSE(checked);
    EXPECT_EQ(problem, kQVDocxPartCheckOutOfMemory);
}

// The check reads plain parts by a quick scan of its own and leaves the rest
// to pugixml. Whatever the text, it must answer (and give the reason) as
// parsing the whole part with pugixml and looking at the root's namespace
// declarations does.
TEST_F(DocxPackageTest, TheDocumentPartCheckAnswersAsAFullParse)
{
    const auto fullParse = [](const std::string& path, std::string* problem) {
        pugi::xml_document document;
        const pugi::xml_parse_result parsed = document.load_file(path.c_str(), pugi::parse_minimal, pugi::encoding_utf8);
        if (!parsed) {
            *problem = std::string(parsed.description()) + " at byte " + std::to_string(parsed.offset);
            return false;
        }
        for (pugi::xml_attribute a = document.document_element().first_attribute(); a; a = a.next_attribute()) {
            const std::string name = a.name();
            if (std::string(a.value()) == qv_nsWordprocessingML() && (name == "xmlns" || name.rfind("xmlns:", 0) == 0))
                return true;
        }
        *problem = "the root declares no WordprocessingML namespace";
        return false;
    };
    const std::string ns = "\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"";
    const std::string decl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>";
    const std::string root = "<w:document xmlns:w=" + ns + ">";
    const std::string end = "</w:document>";
    const std::string p = "<w:p><w:r><w:t xml:space='preserve'> a &amp; b > c </w:t></w:r><w:br/></w:p>";
    const std::vector<std::string> texts = {
        "\xEF\xBB\xBF" + decl + root + "<w:body>" + p + "</w:body>" + end,
        decl + "\n" + root + "\r\n<w:body >\t" + p + "</w:body\n>" + end + "\n",
        root + end,
        "<w:document xmlns:w = " + ns + " />",
        "<w:document xmlns=" + ns + "/>",
        "<w:document a=\"1\" xmlns:w='http://schemas.openxmlformats.org/wordprocessingml/2006/main'>x</w:document>",
        "<document><body/></document>",                                        // no namespace
        "<w:document xmlns:w=\"urn:other\"><w:body xmlns:w=" + ns + "/>" + end, // not on the root
        "<w:document xmlns:x=" + ns + ">" + end,                                 // declared under a prefix
        "<w:document wxmlns:w=" + ns + ">" + end,
        decl + root + "<w:body>" + p,                                            // left open
        decl + root + "<w:body>" + p + "</w:p></w:body>" + end,                  // closed twice
        root + "<w:b></w:i>" + end,                                              // mismatched
        root + "<w:b></w:bb>" + end,
        root + end + "<w:extra/>",                                               // a second root
        root + end + "text after",
        "text before" + root + end,
        root + "<!-- a comment -->" + end,                                       // pugixml's to judge
        root + "<w:t><![CDATA[a < b]]></w:t>" + end,
        root + "<?pi here?>" + end,
        "<!DOCTYPE w:document>" + root + end,
        root + "<w:t a=\"x<y\"/>" + end,                                        // '<' in a value
        root + "<w:t a=\"1\"b=\"2\"/>" + end,                                   // no blank between
        root + "<w:t a=\"1/>" + end,                                             // value never closed
        root + "<w:t a/>" + end,
        root + "<w:t a=1/>" + end,
        root + "<w:t/ >" + end,
        root + "< w:t/>" + end,
        root + "<1t/>" + end,
        root + "<w:t>" + std::string(1, '\0') + "</w:t>" + end,
        root + "<w:t>\xC3\xBC \xFF</w:t><\xC3\xBC/>" + end,
        decl,
        "",
        "<?xml",
        "<?xmlfoo?>" + root + end,
        "<w:document xmlns:w=" + ns,
    };
    const std::string path = scratch.file("part.xml");
    for (size_t t = 0; t < texts.size(); ++t) {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << texts[t];
        std::string problem, expectedProblem;
        const bool expected = fullParse(path, &expectedProblem);
        EXPECT_EQ(qv_checkDocxDocumentPart(text(path), &problem), expected) << "text " << t << ": " << texts[t];
        EXPECT_EQ(problem, expectedProblem) << "text " << t;
    }
    EXPECT_FALSE(qv_checkDocxDocumentPart(text(scratch.file("missing.xml")), nullptr));
}

// Word drops blanks at the ends of a w:t without xml:space="preserve": the
// run text writer marks every text that begins or ends with one, OCR lines
// split into runs of their own included.
TEST_F(DocxPackageTest, RunTextWithABlankAtAnEndCarriesXmlSpace)
{
    struct Case {
        const char* text;
        bool ocr;
        std::vector<bool> preserved; // per w:t, in order
    } cases[] = {
        {" leading blank", false, {true}},
        {"trailing blank ", false, {true}},
        {"\ttab first", false, {true}},
        {"line break last\n", false, {true}},
        {"blanks only inside", false, {false}},
        {"\x01 a dropped control before a blank", false, {true}},
        {"A\n B", true, {false, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string path = scratch.file("run.xml");
        {
            QVAutoreleaseScope pool;
            auto* writer = new QVXMLFileWriter(text(path), false);
            qv_declareDocxNamespaces(writer);
            writer->pushNamespaceScope();
            auto* run = new QVDocxRunText();
            run->isOCR = c.ocr;
            run->setText(text(c.text));
            run->writeDocx(writer);
            run->release();
            EXPECT_TRUE(writer->endDocument());
            writer->release();
        }
        const std::string xml = readFile(path);
        std::vector<bool> preserved;
        for (size_t at = xml.find("<w:t"); at != std::string::npos; at = xml.find("<w:t", at + 1)) {
            const char next = xml[at + 4];
            if (next != '>' && next != ' ')
                continue; // w:tab and the like
            const std::string tag = xml.substr(at, xml.find('>', at) - at);
            preserved.push_back(tag == "<w:t xml:space=\"preserve\"");
        }
        EXPECT_EQ(preserved, c.preserved) << xml;
    }
}

TEST_F(DocxPackageTest, TemplatesAreWellFormedAndDefineTheTableGridStyle)
{
    for (const char* name : {"styles-2006.xml", "theme1-2006.xml", "webSettings-2006.xml"}) {
        QVString* path = qv_docxTemplatePath(name);
        ASSERT_NE(path, nullptr);
        EXPECT_TRUE(fs::is_regular_file(path->bytes)) << path->bytes;
        int status = 0;
        runAndRead("/usr/bin/python3 -c 'import sys, xml.dom.minidom; xml.dom.minidom.parse(sys.argv[1])' " +
                       qvtest::quoted(path->bytes),
                   &status);
        EXPECT_EQ(status, 0) << name;
    }
    const std::string theme = readFile(qv_docxTemplatePath("theme1-2006.xml")->bytes);
    EXPECT_NE(theme.find("typeface=\"Times New Roman\""), std::string::npos);
    EXPECT_NE(theme.find("typeface=\"Arial\""), std::string::npos);
}

} // namespace
