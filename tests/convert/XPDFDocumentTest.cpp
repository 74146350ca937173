#include "convert/CairoPdf.h"
#include "convert/QVPaperlaneMultiThread.h"
#include "convert/XPDFDocument.h"
#include "foundation/QVString.h"
#include "pdf/GfxFontExtension.h"
#include "pdf/GfxStateExtension.h"
#include "pdf/XPDFScanner.h"
#include "pdf/XPDFScannerDelegate.h"

#include <gtest/gtest.h>

#include <GfxState.h>
#include <Page.h>

#include <memory>

using namespace qv;

namespace {

class XPDFDocumentTest : public testing::Test {
protected:
    void SetUp() override
    {
        qv_pushAutoreleasePool();
        // A driver sets the parser up from the bundle, as the programs do.
        QVPaperlaneMultiThread driver(nullptr);
        ASSERT_TRUE(driver.isConfigured());
        ASSERT_TRUE(_XPDFGlobalParamsReady());
    }
    void TearDown() override { qv_popAutoreleasePool(); }

    static QVString* text(const std::string& value) { return QVString::stringWithCString(value.c_str()); }

    qvtest::ScratchFolder scratch;
};

// The record of the first text's font, as the scanner's table holds it while
// the page is scanned.
struct FirstFontSeen : XPDFScannerDelegate {
    GfxFontExtension* extension = nullptr;
    std::string installedName;
    double spaceWidth = -1;

    void didScanText(XPDFScanner* scanner, GfxStateExtension* state, QVString*, float, float) override
    {
        if (extension)
            return;
        extension = scanner->fontExtensionTable()->find(*state->state()->getFont());
        if (extension) {
            installedName = extension->replaceFontName.value_or("");
            spaceWidth = extension->spaceWidth;
        }
    }
};

// Each page has a scanner of its own, as in a conversion; the scanners stay
// alive here so that records they own can still be looked at.
struct PageScan {
    FirstFontSeen seen;
    XPDFScanner scanner{&seen, nullptr, nullptr};

    PageScan(XPDFDocument& document, int pageNumber)
    {
        EXPECT_EQ(scanner.scanPageAtIndex(document.getPage(pageNumber), pageNumber - 1, true, false),
                  kXPDFScanDone);
    }
};

} // namespace

TEST_F(XPDFDocumentTest, OpensPagesAndCopies)
{
    const std::string path = scratch.file("four.pdf");
    ASSERT_TRUE(qvtest::makeCairoPdf(path, 4, 612, 792));
    XPDFDocument document(text(path), nullptr, nullptr, nullptr);
    ASSERT_TRUE(document.isOk());
    EXPECT_EQ(document.errorCode(), 0);
    EXPECT_EQ(document.getNumPages(), 4);
    ASSERT_NE(document.getPage(4), nullptr);
    EXPECT_DOUBLE_EQ(document.getPage(4)->getMediaWidth(), 612);
    EXPECT_EQ(document.getPage(0), nullptr);
    EXPECT_EQ(document.getPage(5), nullptr);

    std::unique_ptr<XPDFDocument> copy(document.copy());
    ASSERT_TRUE(copy->isOk());
    EXPECT_NE(copy->document, document.document);
    EXPECT_EQ(copy->getNumPages(), 4);
}

TEST_F(XPDFDocumentTest, PagesOfOneCopyFindTheirFontsMappedByTheEarlierPages)
{
    const std::string path = scratch.file("two.pdf");
    ASSERT_TRUE(qvtest::makeCairoPdf(path, 2));  // one font for both pages
    XPDFDocument document(text(path), nullptr, nullptr, nullptr);
    ASSERT_TRUE(document.isOk());
    PageScan page1(document, 1);
    FirstFontSeen& first = page1.seen;
    ASSERT_NE(first.extension, nullptr);
    ASSERT_FALSE(first.installedName.empty());

    // Page 2 finds the font as page 1 left it, so it is not mapped again;
    // only what a page's text teaches starts afresh.
    first.extension->replaceFontName = "Mapped on page 1";
    first.extension->spaceWidth = 0.25;
    PageScan page2(document, 2);
    EXPECT_EQ(page2.seen.extension, first.extension);
    EXPECT_EQ(page2.seen.installedName, "Mapped on page 1");
    EXPECT_EQ(page2.seen.spaceWidth, 0.0);

    // Another copy (another worker) keeps records of its own.
    std::unique_ptr<XPDFDocument> copy(document.copy());
    PageScan other(*copy, 2);
    EXPECT_NE(other.seen.extension, first.extension);
    EXPECT_EQ(other.seen.installedName, first.installedName);
}

TEST_F(XPDFDocumentTest, WrongPasswordAndNullPathStayUnopened)
{
    const std::string plain = scratch.file("plain.pdf");
    const std::string locked = scratch.file("locked.pdf");
    ASSERT_TRUE(qvtest::makeCairoPdf(plain, 2));
    ASSERT_EQ(qvtest::encryptPdf(plain, locked, "open", "sesame"), 0);

    XPDFDocument wrong(text(locked), nullptr, text("nope"), text("nope"));
    EXPECT_FALSE(wrong.isOk());
    EXPECT_EQ(wrong.getNumPages(), 0);
    EXPECT_EQ(wrong.getPage(1), nullptr);

    XPDFDocument right(text(locked), nullptr, nullptr, text("open"));
    EXPECT_TRUE(right.isOk());
    std::unique_ptr<XPDFDocument> copy(right.copy());
    EXPECT_TRUE(copy->isOk()) << "a copy keeps the password";

    testing::internal::CaptureStderr();
    XPDFDocument none(nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "error, strPdfFile == NULL.\n");
    EXPECT_FALSE(none.isOk());
    EXPECT_EQ(none.getNumPages(), 0);
}
