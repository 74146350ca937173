#include "convert/CairoPdf.h"
#include "convert/QVPaperlaneMultiThread.h"
#include "convert/XPDFDocument.h"
#include "foundation/QVString.h"

#include <gtest/gtest.h>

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
