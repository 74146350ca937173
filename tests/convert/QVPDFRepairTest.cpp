// Files the parser cannot open are read from a copy MuPDF repaired: a cairo
// PDF cut after its last object (no cross-reference table, no trailer), and
// one whose page holds more links than the parser reads.
#include "convert/QVPDFRepair.h"

#include "convert/CairoPdf.h"
#include "convert/QVPaperlaneMultiThread.h"
#include "convert/XPDFDocument.h"
#include "foundation/QVString.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

using namespace qv;
namespace fs = std::filesystem;

namespace {

class PDFRepairTest : public testing::Test {
protected:
    void SetUp() override
    {
        qv_pushAutoreleasePool();
        QVPaperlaneMultiThread driver(nullptr);
        ASSERT_TRUE(driver.isConfigured());
        cmap = driver.cmapFile;
        qv_retain(cmap);
    }
    void TearDown() override
    {
        qv_release(cmap);
        qv_popAutoreleasePool();
    }

    static QVString* text(const std::string& value) { return QVString::stringWithCString(value.c_str()); }

    // The file cut after its last "endobj": the cross-reference table and
    // the trailer are gone.
    std::string cutAfterLastObject(const std::string& path)
    {
        std::string bytes = qvtest::readFile(path);
        const size_t end = bytes.rfind("endobj");
        if (end == std::string::npos)
            return {};
        const std::string cut = path + ".cut.pdf";
        std::ofstream(cut, std::ios::binary) << bytes.substr(0, end + 7);
        return cut;
    }

    qvtest::ScratchFolder scratch;
    QVString* cmap = nullptr;
};

TEST_F(PDFRepairTest, AFileWithoutItsCrossReferenceTableIsReadFromARepairedCopy)
{
    const std::string pdf = scratch.file("two.pdf");
    ASSERT_TRUE(qvtest::makeCairoPdf(pdf, 2));
    const std::string cut = cutAfterLastObject(pdf);
    ASSERT_FALSE(XPDFDocument(text(cut), cmap, nullptr, nullptr).isOk()) << "the cut file must defeat the parser";

    std::string folder;
    {
        QVOpenedPDF opened(text(cut), cmap, nullptr);
        ASSERT_TRUE(opened.document()->isOk());
        EXPECT_EQ(opened.document()->getNumPages(), 2);
        EXPECT_EQ(opened.repairNote(), kQVMessageRepaired);
        folder = fs::path(opened.document()->path->bytes).parent_path().string();
        EXPECT_EQ(fs::path(opened.document()->path->bytes).filename(), fs::path(cut).filename());
        EXPECT_TRUE(fs::exists(folder));
    }
    EXPECT_FALSE(fs::exists(folder)) << "the work folder goes with the document";

    // A sound file is opened as it is; a file that is no PDF stays unopened.
    QVOpenedPDF sound(text(pdf), cmap, nullptr);
    EXPECT_TRUE(sound.document()->isOk());
    EXPECT_EQ(sound.repairNote(), "");
    const std::string junk = scratch.file("junk.pdf");
    std::ofstream(junk) << "not a PDF at all";
    QVOpenedPDF none(text(junk), cmap, nullptr);
    EXPECT_FALSE(none.document()->isOk());
    EXPECT_EQ(none.repairNote(), "");
}

// A damaged file is repaired once however often it is opened while its copy
// is held (the page count, then the conversion), and again once it changed.
TEST_F(PDFRepairTest, AHeldRepairedCopyIsReadAgainUntilTheFileChanges)
{
    const std::string pdf = scratch.file("held.pdf");
    ASSERT_TRUE(qvtest::makeCairoPdf(pdf, 2));
    const std::string cut = cutAfterLastObject(pdf);

    std::shared_ptr<const QVRepairedCopy> held;
    std::string first;
    {
        QVOpenedPDF opened(text(cut), cmap, nullptr);
        ASSERT_TRUE(opened.document()->isOk());
        held = opened.repairedCopy();
        ASSERT_TRUE(held);
        first = opened.document()->path->bytes;
        EXPECT_EQ(held->path(), first);
    }
    ASSERT_TRUE(fs::exists(first)) << "the holder keeps the copy";
    {
        QVOpenedPDF again(text(cut), cmap, nullptr);
        EXPECT_EQ(std::string(again.document()->path->bytes), first);
        EXPECT_EQ(again.repairNote(), kQVMessageRepaired);
        // Another password is another reading of the file.
        QVOpenedPDF other(text(cut), cmap, text("secret"));
        ASSERT_TRUE(other.document()->isOk());
        EXPECT_NE(std::string(other.document()->path->bytes), first);
    }

    // The file changed on disk: its held copy is out of date.
    ASSERT_TRUE(qvtest::makeCairoPdf(pdf, 3));
    fs::rename(cutAfterLastObject(pdf), cut);
    {
        QVOpenedPDF changed(text(cut), cmap, nullptr);
        ASSERT_TRUE(changed.document()->isOk());
        EXPECT_EQ(changed.document()->getNumPages(), 3);
        EXPECT_NE(std::string(changed.document()->path->bytes), first);
    }
    held.reset();
    EXPECT_FALSE(fs::exists(fs::path(first).parent_path())) << "the last holder takes the folder with it";
}

// A file that neither the parser nor the repair can read says why: what the
// parser's error code means, the code, the problems it reported, and why the
// repaired copy failed.
TEST_F(PDFRepairTest, AFileThatCannotBeOpenedNamesTheCause)
{
    const std::string pdf = scratch.file("two.pdf");
    ASSERT_TRUE(qvtest::makeCairoPdf(pdf, 2));
    const std::string bytes = qvtest::readFile(pdf);
    // The same bytes with one name or number of the same length changed, so
    // the cross-reference table still fits.
    auto withReplaced = [&](const std::string& name, const std::string& from, const std::string& to,
                            const std::string& after = "") {
        std::string changed = bytes;
        const size_t at = changed.find(from, changed.find(after));
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos)
            changed.replace(at, from.size(), to);
        return scratch.write(name, changed);
    };
    const size_t root = bytes.find("/Root ");
    const std::string rootRef = bytes.substr(root, bytes.find(" 0 R", root) - root);
    const struct {
        std::string path;
        std::vector<std::string> cause;
    } cases[] = {
        {scratch.write("half.pdf", bytes.substr(0, bytes.size() / 2)),
         {"Its cross-reference table is damaged and could not be rebuilt (parser error 3: Couldn't find trailer "
          "dictionary",
          "No repaired copy could be read either: "}},
        {withReplaced("pages.pdf", "/Pages", "/Pagez", "/Type /Catalog"),
         {"No page can be found in it: its page tree is empty or damaged (the parser found: Top-level pages object "
          "is wrong type (null))"}},
        {scratch.file("missing.pdf"), {"The file cannot be read: No such file or directory (parser error 1)"}},
    };
    for (const auto& row : cases) {
        QVOpenedPDF opened(text(row.path), cmap, nullptr);
        ASSERT_FALSE(opened.document()->isOk()) << row.path;
        const std::string failure = opened.failureText();
        EXPECT_EQ(failure.rfind(kQVMessageCannotOpen, 0), 0u) << failure;
        for (const std::string& part : row.cause)
            EXPECT_NE(failure.find(part), std::string::npos) << row.path << "\n" << failure;
    }

    // A trailer whose Root names no object: the catalog is found by a scan
    // of the file, and the file converts from the rebuilt copy.
    {
        QVOpenedPDF opened(text(withReplaced("root.pdf", rootRef, "/Root " + std::string(rootRef.size() - 6, '9'))),
                           cmap, nullptr);
        ASSERT_TRUE(opened.document()->isOk()) << opened.failureText();
        EXPECT_EQ(opened.document()->getNumPages(), 2);
        EXPECT_EQ(opened.repairNote().rfind(kQVMessageRepaired, 0), 0u);
    }

    // A wrong password is said to be one, without a repair.
    const std::string locked = scratch.file("locked.pdf");
    ASSERT_EQ(qvtest::encryptPdf(pdf, locked, "right", "owner"), 0);
    QVOpenedPDF wrong(text(locked), cmap, text("wrong"));
    EXPECT_EQ(wrong.failureText(), std::string(kQVMessageCannotOpen) +
                                       " It is encrypted and the password is missing or wrong (parser error 4).");
    QVOpenedPDF sound(text(pdf), cmap, nullptr);
    EXPECT_EQ(sound.failureText(), "");
}

TEST_F(PDFRepairTest, APageWithMoreLinksThanTheParserReadsKeepsTheFirstOnes)
{
    const std::string pdf = scratch.file("links.pdf");
    cairo_surface_t* surface = cairo_pdf_surface_create(pdf.c_str(), 300, 200);
    cairo_t* cr = cairo_create(surface);
    for (int i = 0; i < kQVParserMaxPageAnnotations + 25; ++i) {
        cairo_tag_begin(cr, CAIRO_TAG_LINK, "uri='https://example.com/'");
        cairo_rectangle(cr, i % 290, (i / 290) % 190, 1, 1);
        cairo_fill(cr);
        cairo_tag_end(cr, CAIRO_TAG_LINK);
    }
    ASSERT_TRUE(qvtest::finishCairoPdf(surface, cr));
    const std::string cut = cutAfterLastObject(pdf);

    const std::string copy = scratch.file("copy.pdf");
    int dropped = -1;
    std::string why;
    ASSERT_TRUE(qv_writeRepairedPDFCopy(cut.c_str(), nullptr, copy.c_str(), &dropped, &why)) << why;
    EXPECT_EQ(dropped, 25);
    XPDFDocument document(text(copy), cmap, nullptr, nullptr);
    ASSERT_TRUE(document.isOk());
    ASSERT_NE(document.getPage(1), nullptr);

    QVOpenedPDF opened(text(cut), cmap, nullptr);
    EXPECT_NE(opened.repairNote().find("25 annotations beyond the 10000"), std::string::npos)
        << opened.repairNote();
}

// A run that ends at once hands its repaired copies' folders to a new start
// of the program, which removes them by name: only a folder of a repaired
// copy's name, given whole, not one a link stands for.
TEST_F(PDFRepairTest, AnEndingRunRemovesOnlyRepairedCopiesFolders)
{
    const std::string copy = scratch.file("paperlane-repair-Ab12Cd");
    fs::create_directories(copy + "/inner");
    std::ofstream(copy + "/inner/file.pdf") << "copy";
    const std::string other = scratch.file("paperlane-output-Ab12Cd");
    const std::string longer = scratch.file("paperlane-repair-Ab12Cd-keep");
    fs::create_directories(other);
    fs::create_directories(longer);
    const std::string link = scratch.file("paperlane-repair-Ef34Gh");
    fs::create_directory_symlink(other, link);
    std::ofstream(scratch.file("paperlane-repair-Ij56Kl")) << "a file";

    for (const std::string& refused : {other, longer, link, scratch.file("paperlane-repair-Ij56Kl"),
                                       fs::relative(copy).string(), scratch.file("paperlane-repair-Mn78Op")}) {
        SCOPED_TRACE(refused);
        EXPECT_FALSE(qv_removeEndingRepairFolder(refused));
    }
    EXPECT_TRUE(fs::exists(other));
    EXPECT_TRUE(fs::exists(longer));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_TRUE(fs::exists(copy + "/inner/file.pdf"));

    EXPECT_TRUE(qv_removeEndingRepairFolder(copy));
    EXPECT_FALSE(fs::exists(copy));
}

} // namespace
