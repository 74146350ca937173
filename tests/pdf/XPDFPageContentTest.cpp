// The check of a page's content before it is read: content encoded with an
// image codec is refused as damaged, content decoding past the limit is
// refused with the limit named, and ordinary content passes.
#include <gtest/gtest.h>

#include <string>

#include <Page.h>
#include <zlib.h>

#include "PdfTestSupport.h"
#include "pdf/XPDFPageContent.h"

namespace {

struct Case {
    const char* name;
    std::string filter;   // dictionary entries of each content stream
    int streams;          // content streams of the page (an array when > 1)
    uint64_t limit;
    std::string expected; // a part of the answer; empty: the page passes
};

TEST(XPDFPageContentTest, RefusesImageCodecsAndContentPastTheLimit)
{
    pdftest::ensureGlobalParams();
    const std::string content = "0 0 m 10 10 l S";
    const Case cases[] = {
        {"plain", "", 1, qv::kXPDFPageContentLimit, ""},
        {"jbig2", "/Filter /JBIG2Decode", 1, qv::kXPDFPageContentLimit, "image codec JBIG2Decode"},
        {"dct in a chain", "/Filter [/ASCIIHexDecode /DCTDecode]", 1, qv::kXPDFPageContentLimit, "DCTDecode"},
        {"ccitt short name", "/Filter /CCF", 2, qv::kXPDFPageContentLimit, "CCF"},
        {"one stream at the limit", "", 1, content.size(), ""},
        // Two streams each under the limit, together past it.
        {"streams together past the limit", "", 2, content.size() + 1, "decodes to more than"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pdftest::ScratchFolder folder;
        pdftest::MiniPdf pdf;
        std::string contents;
        if (c.streams > 1) {
            contents = "[";
            for (int i = 0; i < c.streams; ++i)
                contents += std::to_string(pdf.addStream(c.filter, content)) + " 0 R ";
            contents += "]";
        } else {
            contents = std::to_string(pdf.addStream(c.filter, content)) + " 0 R";
        }
        pdf.addPage("", "<< >>", "/MediaBox [0 0 200 200]", contents);
        const std::string path = folder.path() + "/page.pdf";
        ASSERT_TRUE(pdf.write(path));
        auto doc = pdftest::openPdf(path);
        ASSERT_TRUE(doc && doc->isOk());
        const std::string problem = qv::XPDFPageContentProblem(doc->getPage(1), c.limit);
        if (c.expected.empty())
            EXPECT_EQ(problem, "");
        else
            EXPECT_NE(problem.find(c.expected), std::string::npos) << problem;
    }
}

// Content under a filter is counted as it decodes, however short it is
// encoded: a few hundred bytes of deflate hold megabytes.
TEST(XPDFPageContentTest, CountsFlateContentAsItDecodes)
{
    pdftest::ensureGlobalParams();
    std::string content;
    while (content.size() < 1024 * 1024)
        content += "0 0 m 10 10 l S\n";
    uLongf packedSize = compressBound(content.size());
    std::string packed(packedSize, '\0');
    ASSERT_EQ(compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize,
                        reinterpret_cast<const Bytef*>(content.data()), content.size(), 9),
              Z_OK);
    packed.resize(packedSize);
    ASSERT_LT(packed.size() * 100, content.size());
    for (const uint64_t limit : {uint64_t{content.size()} - 1, uint64_t{content.size()}, qv::kXPDFPageContentLimit}) {
        SCOPED_TRACE(limit);
        pdftest::ScratchFolder folder;
        pdftest::MiniPdf pdf;
        const int stream = pdf.addStream("/Filter /FlateDecode", packed);
        pdf.addPage("", "<< >>", "/MediaBox [0 0 200 200]", std::to_string(stream) + " 0 R");
        const std::string path = folder.path() + "/page.pdf";
        ASSERT_TRUE(pdf.write(path));
        auto doc = pdftest::openPdf(path);
        ASSERT_TRUE(doc && doc->isOk());
        const std::string problem = qv::XPDFPageContentProblem(doc->getPage(1), limit);
        if (limit < content.size())
            EXPECT_NE(problem.find("decodes to more than"), std::string::npos) << problem;
        else
            EXPECT_EQ(problem, "");
    }
}

} // namespace
