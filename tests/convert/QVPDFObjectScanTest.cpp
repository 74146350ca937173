// Objects found by a scan of the file's bytes: headers wherever a file puts
// them; a cairo PDF that qpdf put in object streams, its cross-reference
// stream and trailer cut away, rebuilt with the objects inside the streams;
// and the same file with two objects trading places, whose entries are
// pointed at the objects' own headers.
#include "convert/QVPDFObjectScan.h"

#include "convert/CairoPdf.h"
#include "convert/QVPaperlaneMultiThread.h"
#include "convert/XPDFDocument.h"
#include "foundation/QVString.h"

#include <gtest/gtest.h>

#include <PDFDoc.h>
#include <XRef.h>

#include <fstream>
#include <regex>
#include <string>
#include <vector>

using namespace qv;

namespace {

class PDFObjectScanTest : public testing::Test {
protected:
    void SetUp() override
    {
        qv_pushAutoreleasePool();
        QVPaperlaneMultiThread driver(nullptr);
        ASSERT_TRUE(driver.isConfigured());
        cmap = qv_retain(driver.cmapFile);
    }
    void TearDown() override
    {
        qv_release(cmap);
        qv_popAutoreleasePool();
    }

    // A two-page cairo PDF put in object streams by qpdf (a
    // cross-reference stream); empty without qpdf.
    std::string objectStreamPdf()
    {
        const std::string plain = scratch.file("plain.pdf");
        const std::string packed = scratch.file("packed.pdf");
        if (!qvtest::makeCairoPdf(plain, 2) ||
            qvtest::runCommand("qpdf --object-streams=generate " + qvtest::quoted(plain) + " " +
                               qvtest::quoted(packed) + " 2>/dev/null") != 0)
            return {};
        return packed;
    }

    qvtest::ScratchFolder scratch;
    QVString* cmap = nullptr;
};

TEST_F(PDFObjectScanTest, HeadersAreFoundWhereverTheyStand)
{
    struct Case {
        std::string bytes;
        std::vector<int> numbers;
    };
    const Case cases[] = {
        {"%PDF-1.5\n1 0 obj\n<< >>\nendobj\n", {1}},
        {"endobj\r\n12 0 obj<<>>endobj 13 0 obj\n(x)\nendobj", {12, 13}},
        {"4\n0\nobj\n5 0 obj[1 2]", {4, 5}},
        // A number that is part of another, a word that merely starts with
        // obj, endobj, a number no file reaches and a header inside a
        // stream's data are no headers.
        {"1.5 0 obj 7 0 objects 8 0 endobj 99999999 0 obj", {}},
        {"3 0 obj\n<< /Length 9 >>\nstream\n4 0 obj\nendstream\nendobj\n5 0 obj\n1\nendobj", {3, 5}},
    };
    for (const Case& c : cases) {
        std::vector<int> found;
        for (const QVScannedObject& header : qv_scanObjectHeaders(c.bytes.data(), c.bytes.size())) {
            found.push_back(header.num);
            EXPECT_EQ(c.bytes.compare(static_cast<size_t>(header.offset), std::to_string(header.num).size(),
                                      std::to_string(header.num)),
                      0);
        }
        EXPECT_EQ(found, c.numbers) << c.bytes;
    }
}

TEST_F(PDFObjectScanTest, ARebuiltCopyFindsTheObjectsInsideObjectStreams)
{
    const std::string packed = objectStreamPdf();
    if (packed.empty())
        GTEST_SKIP() << "qpdf is not installed";
    std::string bytes = qvtest::readFile(packed);
    ASSERT_NE(bytes.find("/ObjStm"), std::string::npos);
    // Cut before the cross-reference stream: the catalog and the page
    // objects stand only in object streams.
    const size_t xref = bytes.rfind("/XRef");
    ASSERT_NE(xref, std::string::npos);
    const std::string cut = scratch.write("cut.pdf", bytes.substr(0, bytes.rfind(" obj", xref) - 3));
    const std::string copy = scratch.file("rebuilt.pdf");
    std::string why;
    ASSERT_TRUE(qv_writeRebuiltPDFCopy(cut.c_str(), copy.c_str(), &why)) << why;

    XPDFDocument document(QVString::stringWithCString(copy.c_str()), cmap, nullptr, nullptr);
    ASSERT_TRUE(document.isOk()) << document.failureText();
    EXPECT_EQ(document.getNumPages(), 2);
    for (int page = 1; page <= 2; ++page)
        EXPECT_TRUE(document.getPage(page)->getContents().isStream()) << page;

    // No catalog anywhere: nothing to rebuild.
    const std::string none = scratch.write("none.pdf", "%PDF-1.4\n1 0 obj\n<< /Type /Font >>\nendobj\n");
    EXPECT_FALSE(qv_writeRebuiltPDFCopy(none.c_str(), copy.c_str(), &why));
    EXPECT_EQ(why, "no catalog was found in it");
}

TEST_F(PDFObjectScanTest, ObjectsThatTradedPlacesAreFoundByTheirHeaders)
{
    const std::string packed = objectStreamPdf();
    if (packed.empty())
        GTEST_SKIP() << "qpdf is not installed";
    std::string bytes = qvtest::readFile(packed);
    // The first page's content stream and the next object after it trade
    // places, headers and all; the cross-reference stream is unchanged.
    XPDFDocument sound(QVString::stringWithCString(packed.c_str()), cmap, nullptr, nullptr);
    ASSERT_TRUE(sound.isOk());
    const Object contentsRef = sound.document->getXRef()->fetch(sound.getPage(1)->getRef()).dictLookupNF("Contents").copy();
    ASSERT_TRUE(contentsRef.isRef());
    const std::string header = std::to_string(contentsRef.getRef().num) + " 0 obj";
    const size_t first = bytes.find("\n" + header) + 1;
    const size_t firstEnd = bytes.find("endobj", first) + 6;
    const size_t second = bytes.find_first_of("0123456789", firstEnd);
    const size_t secondEnd = bytes.find("endobj", second) + 6;
    ASSERT_LT(secondEnd, bytes.size());
    const std::string swapped = bytes.substr(0, first) + bytes.substr(second, secondEnd - second) +
                                bytes.substr(firstEnd, second - firstEnd) + bytes.substr(first, firstEnd - first) +
                                bytes.substr(secondEnd);
    const std::string path = scratch.write("swapped.pdf", swapped);

    XPDFDocument document(QVString::stringWithCString(path.c_str()), cmap, nullptr, nullptr);
    ASSERT_TRUE(document.isOk()) << document.failureText();
    EXPECT_TRUE(document.getPage(1)->getContents().isStream());
    // A copy, as a page worker opens one, finds it too.
    std::unique_ptr<XPDFDocument> copy(document.copy());
    EXPECT_TRUE(copy->getPage(1)->getContents().isStream());
}

} // namespace
