// The fast content reader gives exactly the objects of Poppler's parser for
// the content it reads, and leaves everything it does not read exactly to
// the parser: snippets of content syntax, a page drawn by cairo, and pages
// whose content is an array of streams.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>

#include <Page.h>
#include <Stream.h>
#include <zlib.h>

#include "ContentReaderCompare.h"
#include "PdfTestSupport.h"

namespace {

// A content stream over the bytes (which must outlive it).
Object contentStream(const std::string& bytes)
{
    return Object(static_cast<Stream*>(
        new MemStream(bytes.data(), 0, static_cast<Goffset>(bytes.size()), Object(new Dict(static_cast<XRef*>(nullptr))))));
}

struct Snippet {
    const char* content;
    bool read;  // whether the fast reader reads it (else the parser does)
};

TEST(GfxContentReader, ReadsPlainContentAsPopplerAndLeavesTheRest)
{
    const Snippet snippets[] = {
        // Read, and the same objects as Poppler's.
        {"q 1 0 0 1 72.5 -3.25 cm /F1 12 Tf BT (Hello \\(world\\) \\101\\7\\0121\\777) Tj ET Q", true},
        {"[(A) -120.5 (B) 3 <48656c6c6f> <4 1 F> <>] TJ", true},
        {"/Span <</MCID 0 /Alt (x) /Nested [1 [2 3] << /K /V >>]>> BDC EMC", true},
        {".5 -.25 0.0 -0 -0.0 000123 999999999 1.23456789012345678 0.1 0.7 m", true},
        {"(line\\\ncontinued\\\r\nagain \\q \\n\\r\\t\\b\\f) Tj", true},
        {"(nested (parens (deep)) ok)Tj(raw\r\nbytes \x80\xff)'", true},
        {"/a/b[/c]0 0 m 10 10 l S\n", true},
        {"", true},
        // Left to Poppler's parser.
        {"% comment\n0 0 m", false},
        {"BI /W 1 /H 1 /BPC 8 /CS /G ID x EI", false},
        {"1 0 R", false},
        {"/A#20B gs", false},
        {"1.2.3 w", false},
        {"--5 w", false},
        {"5-3 w", false},
        {"+5 w", false},
        {"1234567890 w", false},
        {"1 0 0 1 0 0cm", false},
        {"[1 2", false},
        {"(abc", false},
        {"<4142", false},
        {"<4G> Tj", false},
        {"] Tj", false},
        {">> Tj", false},
        {"true false null", false},
        {"{ }", false},
        {"\x01 w", false},
        {"1\f w", false},
        {"/ x", false},
        {"<< /K >>", false},
        {"<< 1 2 >>", false},
        {"[ q ]", false},
        {"(\xFE\xFF\\000A) Tj", false},
    };
    for (const Snippet& snippet : snippets) {
        const std::string bytes = snippet.content;
        Object stream = contentStream(bytes);
        const std::string outcome = pdftest::compareReaders(nullptr, &stream);
        EXPECT_EQ(outcome, snippet.read ? "same" : "refused") << '"' << snippet.content << '"';
    }
}

// Random edits of valid content, with the bytes content syntax gives a
// meaning: whatever the reader takes, it reads as the parser does.
TEST(GfxContentReader, MutatedContentIsReadAsPopplerOrRefused)
{
    const std::string seeds[] = {
        "q 1 0 0 1 72.5 -3.25 cm BT /F1 12 Tf [(A\\b\\(c) -120.5 <41 42>] TJ ET Q 0.5 w 0 0 m 1.25 .5 l S",
        "/P <</MCID 3 /K [1 2.5 (x)]>> BDC (y\\101) Tj EMC 1 0 0 rg 10 20 30 40 re f",
    };
    const char alphabet[] = "0123456789.-+/#()<>[]{}%\\ \n\rRTjabc\x01\xfe";
    std::mt19937 rng(20261214);
    int read = 0;
    for (int round = 0; round < 20000; ++round) {
        std::string bytes = seeds[round % 2];
        const int edits = 1 + static_cast<int>(rng() % 4);
        for (int e = 0; e < edits; ++e) {
            const size_t at = rng() % (bytes.size() + 1);
            const char c = alphabet[rng() % (sizeof alphabet - 1)];
            switch (rng() % 3) {
            case 0: bytes.insert(at, 1, c); break;
            case 1: if (at < bytes.size()) bytes.erase(at, 1); break;
            default: if (at < bytes.size()) bytes[at] = c; break;
            }
        }
        Object stream = contentStream(bytes);
        const std::string outcome = pdftest::compareReaders(nullptr, &stream);
        if (outcome == "same")
            ++read;
        else
            ASSERT_EQ(outcome, "refused") << '"' << bytes << '"';
    }
    EXPECT_GT(read, 1000);
}

TEST(GfxContentReader, ReadsCairoPageContentAsPoppler)
{
    pdftest::ensureGlobalParams();
    pdftest::ScratchFolder scratch;
    const std::string path = scratch.file("drawn.pdf");
    ASSERT_TRUE(pdftest::makeCairoPdf(path, 300, 300, {[](cairo_t* cr) {
        cairo_set_source_rgb(cr, 0.2, 0.4, 0.6);
        cairo_rectangle(cr, 10.5, 20.25, 100, 50);
        cairo_fill(cr);
        cairo_set_line_width(cr, 1.5);
        cairo_move_to(cr, 0, 0);
        cairo_curve_to(cr, 30, 40, 50, 60, 70, 80);
        cairo_stroke(cr);
        cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_font_size(cr, 14);
        cairo_move_to(cr, 20, 200);
        cairo_show_text(cr, "Kerning (and) back\\slash AVA");
    }}));
    auto doc = std::make_unique<PDFDoc>(std::make_unique<GooString>(path));
    ASSERT_TRUE(doc->isOk());
    Object contents = doc->getPage(1)->getContents();
    EXPECT_EQ(pdftest::compareReaders(doc->getXRef(), &contents), "same");
}

TEST(GfxContentReader, StreamsOfAnArrayJoinOnlyAtBlanks)
{
    pdftest::ensureGlobalParams();
    pdftest::ScratchFolder scratch;
    struct Case {
        const char* first;
        const char* second;
        const char* outcome;
    };
    const Case cases[] = {
        // A blank ends the first stream: read as one run of bytes.
        {"0 0 m\n", "10 10 l S", "same"},
        {"BT /F1 12 Tf ", "(x) Tj ET", "same"},
        // Poppler ends the operator at the stream's end; a string that runs
        // on into the next stream is left to Poppler as well.
        {"0 0 m", "10 10 l S", "refused"},
        {"(ab \n", "cd) Tj", "refused"},
    };
    for (const Case& c : cases) {
        pdftest::MiniPdf pdf;
        const int first = pdf.addStream("", c.first);
        const int second = pdf.addStream("", c.second);
        std::string entry = "[";
        entry += std::to_string(first) + " 0 R " + std::to_string(second) + " 0 R]";
        pdf.addPage("", "<< >>", "/MediaBox [0 0 200 200]", entry);
        const std::string path = scratch.file("array.pdf");
        ASSERT_TRUE(pdf.write(path));
        auto doc = std::make_unique<PDFDoc>(std::make_unique<GooString>(path));
        ASSERT_TRUE(doc->isOk());
        Object contents = doc->getPage(1)->getContents();
        ASSERT_TRUE(contents.isArray());
        EXPECT_EQ(pdftest::compareReaders(doc->getXRef(), &contents), c.outcome) << c.first << " | " << c.second;
    }
}

// Compressed content is inflated by zlib when it inflates completely, and
// by Poppler's inflater otherwise (a cut stream, a wrong checksum): the
// objects are Poppler's either way.
TEST(GfxContentReader, DamagedCompressedContentIsReadAsPoppler)
{
    pdftest::ensureGlobalParams();
    pdftest::ScratchFolder scratch;
    const std::string content = "q 1 0 0 1 10 10 cm 0 0 m 50 50 l S BT /F1 9 Tf (compressed) Tj ET Q\n";
    uLongf size = compressBound(content.size());
    std::string packed(size, '\0');
    ASSERT_EQ(compress2(reinterpret_cast<Bytef*>(packed.data()), &size,
                        reinterpret_cast<const Bytef*>(content.data()), content.size(), 9),
              Z_OK);
    packed.resize(size);
    std::string badChecksum = packed;
    badChecksum.back() = static_cast<char>(badChecksum.back() ^ 0x5a);
    const std::string variants[] = {packed, packed.substr(0, packed.size() / 2), badChecksum};
    for (const std::string& data : variants) {
        pdftest::MiniPdf pdf;
        pdf.addPage("", "<< >>", "/MediaBox [0 0 200 200]",
                    std::to_string(pdf.addStream("/Filter /FlateDecode", data)) + " 0 R");
        const std::string path = scratch.file("packed.pdf");
        ASSERT_TRUE(pdf.write(path));
        auto doc = std::make_unique<PDFDoc>(std::make_unique<GooString>(path));
        ASSERT_TRUE(doc->isOk());
        Object contents = doc->getPage(1)->getContents();
        const std::string outcome = pdftest::compareReaders(doc->getXRef(), &contents);
        EXPECT_TRUE(outcome == "same" || outcome == "refused") << outcome;
        if (data.size() == packed.size()) {
            EXPECT_EQ(outcome, "same");
        }
    }
}

} // namespace
