// The XML writer's bytes are what the Office packages are made of: these
// tests pin them exactly, and check that what it writes is XML a real parser
// (pugixml) accepts whatever bytes the caller hands in.
#include "foundation/QVString.h"
#include "foundation/QVXMLFileWriter.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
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

// The prefix never comes from the URI itself: "w" and "r" appear in the output only because a test
// declares them for W and R before using them.
constexpr const char* W = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
constexpr const char* R = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
// Note the space before "?>", which the expected bytes must keep.
constexpr const char* kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>";

// GoogleTest builds a new fixture for each test, so each one works in a temporary folder of its
// own, removed with all its contents when the test ends.
class XMLWriterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the chosen name over the six X's in place, so this must be a writable
        // array and not a pointer to a literal.
        char pattern[] = "/tmp/xmlwriter-XXXXXX";
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no part is written to a
        // path built from an empty m_folder.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_folder = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(m_folder); }

    std::string pathFor(const char* name) const { return m_folder + "/" + name; }

    // Runs `body` on a fresh writer and returns the bytes of the finished file.
    std::string written(const std::function<void(QVXMLFileWriter&)>& body, bool writeBOM = false)
    {
        // The name is the same for every call, so a test that calls this in a loop overwrites its
        // earlier file and must keep the returned bytes, not the path.
        const std::string path = pathFor("part.xml");
        QVString* pathString = new QVString(-1, path.c_str());
        auto* writer = new QVXMLFileWriter(pathString, writeBOM);
        // The caller's reference goes before the writer is used: the writer must not need it after
        // construction.
        qv_release(pathString);
        body(*writer);
        // This has to come before the file is read, as text may still sit in the stdio buffer. It
        // also ends whatever elements the body left open, which some cases rely on.
        EXPECT_TRUE(writer->endDocument());
        qv_release(writer);
        return qvtest::readFile(path);
    }

    std::string m_folder;
};

TEST_F(XMLWriterTest, DocumentWithNamespaceExample)
{
    const std::string bytes = written([](QVXMLFileWriter& w) {
        w.startDocument("UTF-8", "1.0", "yes");
        w.declareNamespace("w", W);
        w.startElementNS(W, "document");
        w.startElementNS(W, "body");
        w.endElement();
        // The start tag of "document" was completed when "body" began inside it, so there is no
        // tag left to take an attribute and the call must leave no bytes.
        w.writeAttribute("ignored", "x"); // no open start tag
        w.endElementNS(W, "document");
    });
    EXPECT_EQ(bytes, std::string(kDeclaration) + "<w:document xmlns:w=\"" + W +
                         "\"><w:body/></w:document>");
    EXPECT_EQ(std::string(kDeclaration).size(), 56u);
}

TEST_F(XMLWriterTest, DeclarationForms)
{
    // A null version still gives 1.0, since XML demands one, while a null encoding or standalone
    // leaves its attribute out.
    EXPECT_EQ(written([](QVXMLFileWriter& w) { w.startDocument(nullptr, nullptr, nullptr); }),
              "<?xml version=\"1.0\" ?>");
    EXPECT_EQ(written([](QVXMLFileWriter& w) { w.startDocument("UTF-8", "1.0", "yes"); }, true),
              std::string("\xEF\xBB\xBF") + kDeclaration);
}

TEST_F(XMLWriterTest, ElementForms)
{
    struct Case {
        const char* name;
        std::function<void(QVXMLFileWriter&)> body;
        std::string expected;
    };
    // A start tag stays open until content arrives. endElement on a tag still open writes "/>",
    // but a writeCharacters call, even with empty or null text, completes the tag first, so a full
    // end tag must follow.
    const std::vector<Case> cases = {
        {"empty element self-closes", [](QVXMLFileWriter& w) { w.startElement("a"); w.endElement(); }, "<a/>"},
        {"empty text keeps the end tag",
         [](QVXMLFileWriter& w) { w.startElement("a"); w.writeCharacters(""); w.endElement(); }, "<a></a>"},
        {"null text keeps the end tag",
         [](QVXMLFileWriter& w) { w.startElement("a"); w.writeCharacters(nullptr); w.endElement(); }, "<a></a>"},
        {"endElementNS never self-closes",
         [](QVXMLFileWriter& w) {
             // The declaration is held until the next start tag and written there, so it has to
             // precede the element that uses it.
             w.declareNamespace("p", "U");
             w.startElementNS("U", "a");
             w.endElementNS("U", "a");
         },
         "<p:a xmlns:p=\"U\"></p:a>"},
        {"attribute after text is ignored",
         [](QVXMLFileWriter& w) {
             w.startElement("a");
             w.writeAttribute("x", "1");
             w.writeCharacters("t");
             // The text "t" has already completed the start tag, so "y" is dropped rather than
             // written into the content.
             w.writeAttribute("y", "2");
             w.endElement();
         },
         "<a x=\"1\">t</a>"},
        {"empty element with a namespace prefix",
         [](QVXMLFileWriter& w) {
             w.declareNamespace("w", W);
             w.startElementNS(W, "p");
             // This writes the whole element and leaves nothing open, so the endElement that
             // follows ends "p", not "br".
             w.writeEmptyElementNS(W, "br");
             w.endElement();
         },
         std::string("<w:p xmlns:w=\"") + W + "\"><w:br/></w:p>"},
        {"endDocument ends open elements innermost first",
         [](QVXMLFileWriter& w) {
             w.startElement("a");
             w.startElement("b");
             w.writeCharacters("x");
             // Nothing here ends the three elements; endDocument in written() does. "c" is still
             // an open tag and becomes "<c/>", then "b" and "a", which have content, get full end
             // tags.
             w.startElement("c");
         },
         "<a><b>x<c/></b></a>"},
        {"namespaced attributes",
         [](QVXMLFileWriter& w) {
             w.declareNamespace("w", W);
             w.declareNamespace("r", R);
             w.startElementNS(W, "hyperlink");
             w.writeAttributeNS(R, "id", "rId4");
             // A null URI means no namespace: the attribute is written without a prefix instead of
             // being looked up.
             w.writeAttributeNS(nullptr, "plain", "v");
             w.endElement();
         },
         std::string("<w:hyperlink xmlns:w=\"") + W + "\" xmlns:r=\"" + R +
             "\" r:id=\"rId4\" plain=\"v\"/>"},
        {"default namespace has no prefix",
         [](QVXMLFileWriter& w) {
             // An empty prefix is written as plain xmlns, and names in that namespace get no
             // colon. "Default" lies within its scope and does not declare it again.
             w.declareNamespace("", "urn:d");
             w.startElementNS("urn:d", "Types");
             w.startElementNS("urn:d", "Default");
             w.writeAttribute("Extension", "xml");
             w.endElement();
             w.endElement();
         },
         "<Types xmlns=\"urn:d\"><Default Extension=\"xml\"/></Types>"},
        {"end with nothing open writes nothing",
         [](QVXMLFileWriter& w) {
             w.startElement("a");
             w.endElement();
             w.endElement();
             // With no element open, even a URI that was never declared does no harm here, whereas
             // startElementNS stops the program on one.
             w.endElementNS(W, "x");
         },
         "<a/>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(written(c.body), c.expected) << c.name;
}

TEST_F(XMLWriterTest, NamespaceScoping)
{
    // A namespace declared after root's start tag goes on the next start tag,
    // not on root, and is forgotten when that element ends: a later element
    // in the same namespace declares it again.
    const std::string bytes = written([](QVXMLFileWriter& w) {
        w.startElement("root");
        w.declareNamespace("p", "U");
        w.startElementNS("U", "a");
        w.writeAttribute("k", "v");
        // An element started without a namespace gets no prefix although it lies inside "p:a", and
        // its end leaves the declaration of "p" in force.
        w.startElement("plain");
        w.writeCharacters("t");
        w.endElement();
        w.endElement();
        // The first declaration went when "a" ended. Without this second one, startElementNS would
        // meet an unknown URI and stop the program.
        w.declareNamespace("p", "U");
        w.startElementNS("U", "b");
        w.endElement();
        w.endElement();
    });
    EXPECT_EQ(bytes,
              "<root><p:a xmlns:p=\"U\" k=\"v\"><plain>t</plain></p:a><p:b xmlns:p=\"U\"/></root>");
}

TEST_F(XMLWriterTest, RedeclaredPrefixInInnerScopeDoesNotLoseTheOuterOne)
{
    const std::string bytes = written([](QVXMLFileWriter& w) {
        w.declareNamespace("w", W);
        w.startElementNS(W, "document");
        w.declareNamespace("w", W);
        w.startElementNS(W, "body");
        w.writeCharacters("x");
        w.endElement();
        // By now "body" and its own declaration have ended. The prefix here must come from the
        // declaration on "document", so no xmlns is written again.
        w.writeEmptyElementNS(W, "sectPr");
        w.endElement();
    });
    const std::string xmlns = std::string("xmlns:w=\"") + W + "\"";
    EXPECT_EQ(bytes, "<w:document " + xmlns + "><w:body " + xmlns + ">x</w:body><w:sectPr/></w:document>");
}

TEST_F(XMLWriterTest, PrefixFollowsTheURITextAndTheNewestDeclaration)
{
    // One buffer holding first one URI, then another; and a URI given another
    // prefix for an inner element only.
    const std::string bytes = written([](QVXMLFileWriter& w) {
        char uri[8] = "U";
        w.declareNamespace("u", "U");
        w.declareNamespace("v", "V");
        w.startElementNS(uri, "a");
        // The address stays the same while the text changes from "U" to "V". A lookup that
        // compared or remembered pointers would give "u:b" here instead of "v:b".
        std::strcpy(uri, "V");
        w.writeEmptyElementNS(uri, "b");
        // "U" now has two prefixes in scope, "u" from the outer element and "x" from this call;
        // the newest wins, so "c" is written as "x:c".
        w.declareNamespace("x", "U");
        w.startElementNS("U", "c");
        w.endElement();
        w.endElement();
    });
    EXPECT_EQ(bytes, "<u:a xmlns:u=\"U\" xmlns:v=\"V\"><v:b/><x:c xmlns:x=\"U\"/></u:a>");
}

TEST_F(XMLWriterTest, UndeclaredNamespaceStopsTheProgram)
{
    // The statement runs in a child process, so the test program outlives the abort; the second
    // argument is matched against what the child wrote to stderr.
    EXPECT_DEATH(written([](QVXMLFileWriter& w) { w.startElementNS("urn:never", "a"); }),
                 "Unknown namespace URI");
}

// The escaping table: markup characters become entities, the apostrophe
// stays, control characters other than TAB/LF/CR go, and only well-formed
// UTF-8 without U+FFFE/U+FFFF passes.
TEST_F(XMLWriterTest, EscapingTable)
{
    struct Case {
        const char* name;
        std::string input;
        std::string expected;
    };
    // Some inputs are split into two literals because a hex escape takes in every hex digit after
    // it: "\x01b" would be read as one character. Where a sequence is broken, only its bad bytes
    // go: in "a\xE4(b" the lead byte is dropped and "(" is kept.
    const std::vector<Case> cases = {
        {"markup", "a<b & \"c\" > d", "a&lt;b &amp; &quot;c&quot; &gt; d"},
        {"apostrophe", "it's", "it's"},
        {"kept controls", "a\tb\nc\rd", "a\tb\nc\rd"},
        {"dropped controls", "a\x01" "b\x0B" "c\x1F" "d", "abcd"},
        {"DEL kept", "a\x7F", "a\x7F"},
        {"UTF-8 kept", "é中😀", "é中😀"},
        {"lone FE FF", "a\xFE\xFF" "b", "ab"},
        {"stray continuation", "a\x80" "b", "ab"},
        {"lead without continuation", "a\xE4(b", "a(b"},
        {"truncated at end", "a\xE4\xB8", "a"},
        {"overlong", "a\xC0\x80\xE0\x80\xAF" "b", "ab"},
        {"encoded surrogate", "a\xED\xA0\x80" "b", "ab"},
        {"above U+10FFFF", "a\xF4\x90\x80\x80" "b", "ab"},
        {"U+FFFE and U+FFFF", "a\xEF\xBF\xBE\xEF\xBF\xBF" "b", "ab"},
        {"U+FFFD kept", "\xEF\xBF\xBD", "\xEF\xBF\xBD"},
        {"Latin-1 byte", "Caf\xE9 au lait", "Caf au lait"},
    };
    for (const Case& c : cases) {
        // Each input goes through both an attribute and the text of one element, so the two must
        // escape alike, the quote and ">" included.
        EXPECT_EQ(written([&](QVXMLFileWriter& w) {
                      w.startElement("t");
                      w.writeAttribute("v", c.input.c_str());
                      w.writeCharacters(c.input.c_str());
                      w.endElement();
                  }),
                  "<t v=\"" + c.expected + "\">" + c.expected + "</t>")
            << c.name;
    }
    // writeEscaped goes over exactly `length` bytes, NUL included (dropped).
    EXPECT_EQ(written([](QVXMLFileWriter& w) { w.writeEscaped("a\0<b", 4); }), "a&lt;b");
}

// Whatever bytes reach the writer, the file is well-formed XML 1.0 to a
// strict parser (Python's expat rejects bad UTF-8 and forbidden characters).
TEST_F(XMLWriterTest, OutputIsWellFormedWhateverBytesArrive)
{
    if (std::system("python3 -c 'import xml.dom.minidom' 2>/dev/null") != 0)
        GTEST_SKIP() << "python3 not available";
    std::string all;
    // Counting starts at 1 because the string is handed over as a C string, which a NUL would end.
    for (int b = 1; b < 256; ++b)
        all += static_cast<char>(b);
    // Adds an encoded surrogate, a valid U+1F600, U+FFFE, an overlong pair and a four-byte
    // sequence cut short. In the formatted text below, that cut sequence stands once right before
    // "|" and once at the very end.
    all += "\xED\xBF\xBF\xF0\x9F\x98\x80\xEF\xBF\xBE\xC1\xBF\xF0\x9F";
    const std::string bytes = written([&](QVXMLFileWriter& w) {
        w.startDocument("UTF-8", "1.0", "yes");
        w.startElement("t");
        w.writeAttribute("v", all.c_str());
        w.writeCharactersFormat("%s|%s", all.c_str(), all.c_str());
        w.endElement();
    });
    {
        // The inner block closes the stream, and so flushes it, before Python opens the file.
        std::ofstream out(pathFor("check.xml"), std::ios::binary);
        out << bytes;
    }
    // A parse error ends Python with an uncaught exception and so a nonzero status. Status 3 means
    // the XML parsed but U+1F600 was lost, which guards against a writer that passes by dropping
    // too much.
    const std::string command =
        "python3 -c 'import sys, xml.dom.minidom; d = xml.dom.minidom.parse(sys.argv[1]); "
        "sys.exit(0 if \"\\U0001F600\" in d.documentElement.getAttribute(\"v\") else 3)' " +
        pathFor("check.xml");
    EXPECT_EQ(std::system(command.c_str()), 0);
}

// Formatted text is never cut: not at the old 10,239/1,023-byte limits and
// so never in the middle of a UTF-8 sequence; numbers use "." in any locale.
TEST_F(XMLWriterTest, FormattedTextIsWholeAndLocaleIndependent)
{
    std::string longValue;
    while (longValue.size() < 10238)
        longValue += "a";
    // The three characters take 3 bytes each, so the value is 10,238 + 9 = 10,247 bytes, and a cut
    // after byte 10,239 would leave only the first byte of a character.
    longValue += "中中中"; // straddles byte 10,239
    const std::string attribute = written([&](QVXMLFileWriter& w) {
        w.startElement("a");
        w.writeAttributeFormat("v", "%s", longValue.c_str());
        const char* emptyFormat = "";
        // A format that yields empty text still writes the attribute, as empty="". An empty or
        // null format, as in the next two calls, writes no attribute at all.
        w.writeAttributeFormat("empty", "%s", "");
        w.writeAttributeFormat("skipped", emptyFormat);
        w.writeAttributeFormat("skipped", nullptr);
        w.endElement();
    });
    EXPECT_EQ(attribute, "<a v=\"" + longValue + "\" empty=\"\"/>");

    const std::string text = written([&](QVXMLFileWriter& w) {
        w.startElement("t");
        // 1,022 bytes and the two of "é" make 1,024, so a cut after 1,023 bytes would split the
        // character.
        w.writeCharactersFormat("%s", std::string(1022, 'b').append("é").c_str());
        w.endElement();
    });
    EXPECT_EQ(text, "<t>" + std::string(1022, 'b') + "é</t>");

    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    // The name is copied because a later setlocale call may overwrite the string it returned.
    const std::string saved = previous ? previous : "C";
    // Where this locale is not installed, setlocale returns null and the number check is passed
    // over without a failure. Where it is, plain printf would write "1,50".
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) {
        const std::string number = written([](QVXMLFileWriter& w) {
            w.startElement("n");
            w.writeAttributeFormat("w", "%.2f", 1.5);
            w.writeCharactersFormat("%g", 0.25);
            w.endElement();
        });
        // The locale belongs to the whole process, so it is put back before the check and later
        // tests do not inherit it.
        std::setlocale(LC_NUMERIC, saved.c_str());
        EXPECT_EQ(number, "<n w=\"1.50\">0.25</n>");
    }
}

TEST_F(XMLWriterTest, WholeNumbersAreThoseOfPrintf)
{
    // Halves go to the even neighbour, as printf rounds them: 0.5 gives "0", 1.5 gives "2", 2.5
    // gives "2". The sign survives rounding to zero, so -0.25 gives "-0". 4503599627370495.5 lies
    // just below 2 to the 52nd, the last range where a double can hold a half; the values near 2
    // to the 53rd test the edge of exact whole numbers.
    const double values[] = {0.0, -0.0, 0.5, 1.5, 2.5, -0.5, -0.25, -2.5, 20.5, 21.49999999, 1e-300, -7.0,
                             4503599627370495.5, 9007199254740991.0, 9007199254740992.0, 1e300, -1e300,
                             std::nan(""), -std::nan(""), HUGE_VAL, -HUGE_VAL, 2.0 * 10.25f, 12.3f * 20.0f};
    for (const double value : values) {
        const std::string bytes = written([&](QVXMLFileWriter& w) {
            w.declareNamespace("w", W);
            w.startElementNS(W, "sz");
            w.writeAttributeNSWholeNumber(W, "val", value);
            w.endElement();
        });
        // The longest result is a sign, 309 digits and the terminating NUL, 311 bytes, so snprintf
        // cuts nothing.
        char expected[400];
        std::snprintf(expected, sizeof expected, "%0.0f", value);
        EXPECT_EQ(bytes, "<w:sz xmlns:w=\"" + std::string(W) + "\" w:val=\"" + expected + "\"/>") << value;
        const std::string plain = written([&](QVXMLFileWriter& w) {
            w.startElement("pt");
            w.writeAttributeWholeNumber("x", value);
            w.endElement();
        });
        EXPECT_EQ(plain, "<pt x=\"" + std::string(expected) + "\"/>") << value;
        char text[QVXMLFileWriter::kWholeNumberBytes];
        // The returned length leaves out the terminating NUL, as strlen does.
        EXPECT_EQ(QVXMLFileWriter::formatWholeNumber(value, text, sizeof text), std::strlen(expected)) << value;
        EXPECT_STREQ(text, expected);
    }
    // The longest double whole, not cut.
    char text[QVXMLFileWriter::kWholeNumberBytes];
    // A minus sign and 309 digits make 310; the buffer must hold one byte more for the NUL.
    EXPECT_EQ(QVXMLFileWriter::formatWholeNumber(-1.7976931348623157e308, text, sizeof text), 310u);
}

TEST_F(XMLWriterTest, ContentsOfFileAreAppendedUnchanged)
{
    const std::string pagePath = pathFor("page.xml");
    {
        std::ofstream page(pagePath, std::ios::binary);
        // The markup and the ready-made "&amp;" show that the bytes are copied as they are:
        // escaping them again would give "&amp;amp;".
        page << std::string(10000, 'p') << "<w:p>&amp;</w:p>";
    }
    const std::string bytes = written([&](QVXMLFileWriter& w) {
        w.startElement("body");
        std::fputs(">", w.file); // as the Word exporter does
        // The ">" was written behind the writer's back, so its flag must be cleared by hand.
        // Otherwise the writer would still take the tag for open and could complete it a second
        // time.
        w.startTagOpen = false;
        FILE* page = std::fopen(pagePath.c_str(), "rb");
        w.writeContentsOfFile(page);
        // The page file stays the caller's to close after the copy.
        std::fclose(page);
        w.endElement();
    });
    EXPECT_EQ(bytes, "<body>" + std::string(10000, 'p') + "<w:p>&amp;</w:p></body>");
}

TEST_F(XMLWriterTest, UnopenedFileWritesNothingAndReportsIt)
{
    QVString* path = new QVString(-1, (m_folder + "/missing/part.xml").c_str());
    auto* writer = new QVXMLFileWriter(path, true);
    qv_release(path);
    // The folder "missing" does not exist and the writer does not create it, so opening fails. The
    // calls below must then do nothing, and only endDocument tells the caller.
    EXPECT_EQ(writer->file, nullptr);
    writer->startDocument("UTF-8", "1.0", "yes");
    writer->startElement("a");
    writer->writeCharacters("x");
    EXPECT_FALSE(writer->endDocument());
    qv_release(writer);
    EXPECT_FALSE(std::filesystem::exists(m_folder + "/missing"));
}

// A full disk is reported when the document ends, not swallowed.
TEST_F(XMLWriterTest, WriteErrorIsReportedAtEndDocument)
{
    if (!std::filesystem::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    QVString* path = new QVString(-1, "/dev/full");
    auto* writer = new QVXMLFileWriter(path, false);
    qv_release(path);
    // Opening /dev/full succeeds; it is the writes that fail, with no space left on the device.
    ASSERT_NE(writer->file, nullptr);
    writer->startDocument("UTF-8", "1.0", "yes");
    writer->startElement("a");
    writer->writeCharacters("small enough to stay in the stdio buffer");
    EXPECT_FALSE(writer->endDocument());
    // The file is closed and its pointer cleared even though ending the document failed.
    EXPECT_EQ(writer->file, nullptr);
    qv_release(writer);

    // A large part fails during the writes already; still reported at the end.
    path = new QVString(-1, "/dev/full");
    writer = new QVXMLFileWriter(path, false);
    qv_release(path);
    writer->startElement("a");
    // 65,536 bytes are more than the usual stdio buffer holds, so a write fails well before the
    // end, and that error must not be forgotten by the time endDocument is called.
    const std::string big(1 << 16, 'x');
    writer->writeCharacters(big.c_str());
    EXPECT_FALSE(writer->endDocument());
    qv_release(writer);
}

TEST_F(XMLWriterTest, CopyGetsNoFile)
{
    QVString* path = new QVString(-1, pathFor("c.xml").c_str());
    auto* writer = new QVXMLFileWriter(path, false);
    qv_release(path);
    // The copy is an object with its own reference, released apart from the original. If it shared
    // the FILE, its output would land in c.xml and its release could close the file under the
    // writer.
    auto* copy = static_cast<QVXMLFileWriter*>(writer->copy());
    EXPECT_EQ(copy->file, nullptr);
    EXPECT_STREQ(copy->staticClassName(), "QVXMLFileWriter");
    copy->startElement("ignored");
    qv_release(copy);
    // The original is first used after the copy is gone, so the final "<a/>" shows that the copy
    // neither wrote to the file nor closed it.
    writer->startElement("a");
    EXPECT_TRUE(writer->endDocument());
    qv_release(writer);
    EXPECT_EQ(qvtest::readFile(pathFor("c.xml")), "<a/>");
}

} // namespace
