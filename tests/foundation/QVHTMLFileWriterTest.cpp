// HTML and text writers and data URIs: the exact layout of the HTML pages
// (line feeds, one tab per open element, no self-closing tags), misuse that
// must not damage the page, write errors on a full disk, and data URIs of
// real PNG files.
#include "foundation/QVBase64.h"
#include "foundation/QVDataURI.h"
#include "foundation/QVHTMLFileWriter.h"
#include "foundation/QVString.h"
#include "foundation/QVTextFileWriter.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <unistd.h>

namespace {

using namespace qv;

using qvtest::readFile;

// Gives each test its own temporary folder and a way to run writer calls and get the resulting
// file back as a string, so expectations can be compared byte for byte. The data URI tests build
// on the same folder handling.
class HTMLWriterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X characters in place with a unique suffix, so the pattern has to
        // be a writable array and not a pointer to a literal. The folder name is read from it
        // afterwards.
        char pattern[] = "/tmp/htmlwriter-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_folder = pattern;
    }
    // Runs even when an ASSERT ends a test early, so files from a failed test are removed too.
    void TearDown() override { std::filesystem::remove_all(m_folder); }

    std::string pathFor(const char* name) const { return m_folder + "/" + name; }

    // Runs the body against a fresh writer and returns the bytes that reached the disk. Each call
    // within a test reuses page.html, so the table in Layout only works if opening a writer
    // replaces the previous content instead of appending to it.
    std::string written(const std::function<void(QVHTMLFileWriter&)>& body, bool writeBOM = false)
    {
        const std::string path = pathFor("page.html");
        QVString* pathString = new QVString(-1, path.c_str());
        auto* writer = new QVHTMLFileWriter(pathString, writeBOM);
        // The test gives up its reference before the body runs, so the writer must not depend on
        // the caller keeping the path alive.
        qv_release(pathString);
        body(*writer);
        // Closing has to come before the read, since buffered output may not be in the file until
        // then. It also checks that no write failed.
        EXPECT_TRUE(writer->close());
        qv_release(writer);
        return readFile(path);
    }

    std::string m_folder;
};

// Each row pairs a series of calls with the exact page text. A block element begins with a line
// feed and one tab per open ancestor. Its end tag gets a line of its own only if something inside
// it started a new line: in the first row, p holds just text and closes in place, while div holds
// p and closes below it.
TEST_F(HTMLWriterTest, Layout)
{
    struct Case {
        const char* name;
        std::function<void(QVHTMLFileWriter&)> body;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"nested block elements",
         [](QVHTMLFileWriter& w) {
             w.startElement("div");
             w.startElement("p");
             w.writeText(false, "a<b", false);
             w.endElement(false);
             w.endElement(false);
         },
         "\n<div>\n\t<p>a&lt;b</p>\n</div>"},
        {"no self-closing tag", [](QVHTMLFileWriter& w) { w.startElement("p"); w.endElement(false); },
         "\n<p></p>"},
        {"inline element stays on the line",
         [](QVHTMLFileWriter& w) {
             w.startElement("p");
             w.writeText(false, "x", false);
             // The inline start adds no line feed or tabs, which would show up as a space between
             // x and y in a browser.
             w.startElementInline("span", true);
             w.writeAttribute("class", "c1");
             w.writeText(false, "y", false);
             w.endElement(true);
             w.endElement(true);
         },
         "\n<p>x<span class=\"c1\">y</span></p>"},
        {"attributes: empty skipped, value escaped, formatted",
         [](QVHTMLFileWriter& w) {
             w.startElement("img");
             // An empty value and an empty name each drop the whole attribute. In the alt value
             // the quotes and ampersand are escaped, the apostrophes stay, and the control
             // character \x01 disappears.
             w.writeAttribute("class", "");
             w.writeAttribute("", "x");
             w.writeAttribute("alt", "\"q\" & 'a'\x01");
             w.writeAttributeFormat("width", "%.1f", 12.5);
             w.endElement(false);
         },
         "\n<img alt=\"&quot;q&quot; &amp; 'a'\" width=\"12.5\"></img>"},
        {"attribute after content is ignored",
         [](QVHTMLFileWriter& w) {
             w.startElement("p");
             w.writeText(false, "t", false);
             // The text before this call has already closed the start tag with its angle bracket,
             // so an attribute written now would land in the page's visible content.
             w.writeAttribute("late", "x");
             w.endElement(false);
         },
         "\n<p>t</p>"},
        {"comment on its own line",
         [](QVHTMLFileWriter& w) {
             w.startElement("body");
             // A comment counts as content on a new line, so the end tag of body moves to its own
             // line as well.
             w.writeComment("page %d", 3);
             w.endElement(false);
         },
         "\n<body>\n\t<!--page 3-->\n</body>"},
        {"text on a new line, raw text",
         [](QVHTMLFileWriter& w) {
             w.startElement("pre");
             // The first argument asks for a new, indented line and the last one turns escaping
             // off, so the tag goes through as it is. The formatted text that follows continues
             // the same line and is escaped again.
             w.writeText(true, "<b>", true);
             w.writeTextFormat(false, "%s&%d", "x", 2);
             w.endElement(false);
             w.writeRaw("<!DOCTYPE html>");
         },
         "\n<pre>\n\t<b>x&amp;2\n</pre><!DOCTYPE html>"},
        {"end with nothing open writes nothing",
         [](QVHTMLFileWriter& w) {
             // An unmatched end must not lower the depth below zero, or the p that follows would
             // be indented or closed wrongly.
             w.endElement(false);
             w.startElement("p");
             w.endElement(false);
             w.endElement(false);
         },
         "\n<p></p>"},
        {"formatted text is not cut",
         [](QVHTMLFileWriter& w) {
             w.startElement("p");
             // The character takes three bytes in UTF-8, so the text is 1022 + 3 = 1025 bytes
             // long. Formatting through a fixed 1024-byte buffer would lose the end and split the
             // character.
             w.writeTextFormat(false, "%s", std::string(1022, 'a').append("中").c_str());
             w.endElement(false);
         },
         "\n<p>" + std::string(1022, 'a') + "中</p>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(written(c.body), c.expected) << c.name;
    // The byte order mark has to be the very first thing in the file, ahead of the line feed that
    // the first element writes.
    EXPECT_EQ(written([](QVHTMLFileWriter& w) { w.startElement("html"); w.endElement(false); }, true),
              "\xEF\xBB\xBF\n<html></html>");
}

TEST_F(HTMLWriterTest, UnopenedFileSkipsEverythingIncludingTheBOM)
{
    // The parent folder does not exist, so the file cannot be opened. The final check makes sure
    // the writer did not create the folder either.
    QVString* path = new QVString(-1, (m_folder + "/missing/page.html").c_str());
    auto* writer = new QVHTMLFileWriter(path, true);
    qv_release(path);
    EXPECT_EQ(writer->file, nullptr);
    // With a null file these calls must simply do nothing. Callers may therefore write a whole
    // page without checking and learn of the failure from close().
    writer->startElement("p");
    writer->writeText(false, "x", false);
    writer->endElement(false);
    EXPECT_FALSE(writer->close());
    qv_release(writer);
    EXPECT_FALSE(std::filesystem::exists(m_folder + "/missing"));
}

// Writes to /dev/full fail with "no space left". Because stdio buffers short output, the
// individual writes can appear to succeed and the error only surfaces at the flush, which is why
// close() has to report it.
TEST_F(HTMLWriterTest, FullDiskIsReportedOnClose)
{
    if (!std::filesystem::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    QVString* path = new QVString(-1, "/dev/full");
    auto* html = new QVHTMLFileWriter(path, false);
    html->startElement("p");
    html->writeText(false, "text", false);
    html->endElement(false);
    EXPECT_FALSE(html->close());
    qv_release(html);

    auto* text = new QVTextFileWriter(path, true);
    // An ASSERT is needed here, as the fputs calls below would crash on a null file.
    ASSERT_NE(text->file, nullptr);
    std::fputs("line", text->file); // the text writers write through `file`
    std::fputs(text->lineBreakText, text->file);
    EXPECT_FALSE(text->close());
    qv_release(text);
    qv_release(path);
}

TEST_F(HTMLWriterTest, TextFileWriter)
{
    QVString* path = new QVString(-1, pathFor("out.txt").c_str());
    auto* writer = new QVTextFileWriter(path, true);
    qv_release(path);
    ASSERT_NE(writer->file, nullptr);
    std::fputs("a", writer->file);
    std::fputs(writer->lineBreakText, writer->file);
    std::fputs(writer->indentText, writer->file);
    EXPECT_STREQ(writer->description(5), "(\n");
    EXPECT_STREQ(writer->staticClassName(), "QVTextFileWriter");

    // A copy has its own path and no file, so only one writer closes it.
    auto* copy = static_cast<QVTextFileWriter*>(writer->copy());
    // Sharing the FILE pointer would lead to a double close. The copy is released first, and the
    // original must still close successfully afterwards.
    EXPECT_EQ(copy->file, nullptr);
    ASSERT_NE(copy->path, nullptr);
    EXPECT_NE(copy->path, writer->path);
    EXPECT_STREQ(copy->path->bytes, writer->path->bytes);
    qv_release(copy);

    EXPECT_TRUE(writer->close());
    qv_release(writer);
    // The literal is split in two because a is a hex digit: joined up, it would be read as part of
    // the last \x escape.
    EXPECT_EQ(readFile(pathFor("out.txt")), "\xEF\xBB\xBF" "a\n\t");
}

// --- Data URIs --------------------------------------------------------------

class DataURITest : public HTMLWriterTest {
protected:
    // A real PNG of width × height noise pixels (so it doesn't compress),
    // written by Python's zlib.
    std::string makePNG(const char* name, int width, int height)
    {
        const std::string path = pathFor(name);
        // The quoted here-document delimiter stops the shell from expanding anything in the
        // script. The path sits in single quotes, so it must not contain one itself.
        const std::string command =
            "python3 - '" + path + "' " + std::to_string(width) + " " + std::to_string(height) +
            " <<'PY'\n"
            "import os, struct, sys, zlib\n"
            "path, w, h = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])\n"
            "raw = b''.join(b'\\x00' + os.urandom(w * 3) for _ in range(h))\n"
            "def chunk(t, d):\n"
            "    return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d) & 0xffffffff)\n"
            "png = b'\\x89PNG\\r\\n\\x1a\\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 2, 0, 0, 0))\n"
            "png += chunk(b'IDAT', zlib.compress(raw)) + chunk(b'IEND', b'')\n"
            "open(path, 'wb').write(png)\n"
            "PY";
        // Empty when python3 is missing: the caller skips.
        return std::system(command.c_str()) == 0 ? path : std::string();
    }
};

// Encodes in the required order: init, chunk, then finish, which writes the leftover bytes and
// padding right after the n bytes already produced. The buffer starts at the full capacity and is
// then cut to the length really used.
std::string base64Of(const std::string& bytes)
{
    QVBase64State state;
    qv_base64_init(&state);
    std::string out(static_cast<size_t>(qv_base64_encoded_capacity(static_cast<int64_t>(bytes.size()), 0)), '\0');
    int n = qv_base64_encode_chunk(&state, reinterpret_cast<const uint8_t*>(bytes.data()),
                                   static_cast<int>(bytes.size()), out.data());
    n += qv_base64_encode_finish(&state, out.data() + n);
    out.resize(static_cast<size_t>(n));
    return out;
}

TEST_F(DataURITest, SmallPNGBecomesAWholeDataURI)
{
    const std::string path = makePNG("small.png", 20, 20);
    if (path.empty())
        GTEST_SKIP() << "python3 not available";
    const std::string bytes = readFile(path);
    // The raw pixels take 20 · (1 + 60) = 1220 bytes, far below the limit. The check keeps this
    // test on the path where no size override is needed.
    ASSERT_LT(bytes.size(), 32768u);
    int length = -1;
    char* uri = qv_dataURIForFile(path.c_str(), &length, false);
    ASSERT_NE(uri, nullptr);
    const std::string expected = "data:image/png;base64," + base64Of(bytes);
    EXPECT_EQ(std::string(uri), expected);
    EXPECT_EQ(length, static_cast<int>(expected.size())); // the whole URI, not the padding
    // The returned buffer belongs to the caller and is released with free, not delete.
    std::free(uri);
}

TEST_F(DataURITest, SizeLimitUnlessAnySize)
{
    const std::string path = makePNG("big.png", 120, 120);
    if (path.empty())
        GTEST_SKIP() << "python3 not available";
    const std::string bytes = readFile(path);
    // Random pixels hardly compress, so 120 · (1 + 360) = 43320 raw bytes stay above the
    // 32768-byte limit.
    ASSERT_GT(bytes.size(), 32768u);
    int length = -1;
    // Capturing starts only after the image is made, so output from python3 cannot mix with the
    // expected message.
    testing::internal::CaptureStderr();
    EXPECT_EQ(qv_dataURIForFile(path.c_str(), &length, false), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "文件大小超过限制（最大支持32KB）\n");
    char* uri = qv_dataURIForFile(path.c_str(), &length, true);
    ASSERT_NE(uri, nullptr);
    EXPECT_EQ(std::string(uri), "data:image/png;base64," + base64Of(bytes));
    EXPECT_EQ(static_cast<size_t>(length), std::strlen(uri));
    std::free(uri);
}

TEST_F(DataURITest, MimeTypesAndFailures)
{
    struct Case {
        const char* name;
        const char* prefix;
    };
    // The type follows from the file name alone, since all files hold the same four bytes. Case is
    // ignored, the whole extension must match (pngpngpng is not png), and unknown or absent
    // extensions fall back to octet-stream.
    const std::vector<Case> cases = {
        {"picture.JPG", "data:image/jpeg;base64,"},    {"a.jpeg", "data:image/jpeg;base64,"},
        {"a.gif", "data:image/gif;base64,"},           {"a.svg", "data:image/svg+xml;base64,"},
        {"a.webp", "data:image/webp;base64,"},         {"a.bmp", "data:image/bmp;base64,"},
        {"a.ico", "data:image/x-icon;base64,"},        {"picture.tiff", "data:application/octet-stream;base64,"},
        {"noextension", "data:application/octet-stream;base64,"},
        {"a.pngpngpng", "data:application/octet-stream;base64,"},
    };
    for (const Case& c : cases) {
        const std::string path = pathFor(c.name);
        // The temporary stream is destroyed at the end of the statement, which flushes and closes
        // the file before it is read.
        std::ofstream(path, std::ios::binary) << "abcd";
        int length = 0;
        char* uri = qv_dataURIForFile(path.c_str(), &length, false);
        ASSERT_NE(uri, nullptr) << c.name;
        // The group abc encodes to YWJj and the single d left over to ZA==, so padding is covered
        // too.
        EXPECT_EQ(std::string(uri), std::string(c.prefix) + "YWJjZA==") << c.name;
        EXPECT_EQ(static_cast<size_t>(length), std::strlen(uri)) << c.name;
        std::free(uri);
    }
    // An empty file is just the prefix.
    std::ofstream(pathFor("empty.png"), std::ios::binary).flush();
    int length = -1;
    char* uri = qv_dataURIForFile(pathFor("empty.png").c_str(), &length, false);
    ASSERT_NE(uri, nullptr);
    EXPECT_STREQ(uri, "data:image/png;base64,");
    EXPECT_EQ(length, 22);
    std::free(uri);

    // The size limit is lifted in these three calls, so the null result comes from the path
    // itself. On Linux a folder can be opened for reading, and the failure only shows later.
    EXPECT_EQ(qv_dataURIForFile(nullptr, &length, true), nullptr);
    EXPECT_EQ(qv_dataURIForFile(pathFor("absent.png").c_str(), &length, true), nullptr);
    EXPECT_EQ(qv_dataURIForFile(m_folder.c_str(), &length, true), nullptr); // a folder
}

} // namespace
