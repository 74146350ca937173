/*
 * Checks how XML files are decoded on loading and encoded on writing, and the code page
 * conversions beneath. Most file cases go through one round trip: bytes are written to a scratch
 * file, loaded into a document, the value of one element is compared as UTF-8, and the document is
 * written out again with the flags it got from loading. The remaining tests call the encoding-name
 * lookup and the converter directly, or cover failed loads, failed writes and documents built in
 * memory.
 */
#include "settings/CXmlDocument.h"
#include "settings/XmlTextConversion.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

using namespace std::string_literals;

using qv::CXmlDocument;

namespace {

class XmlFileEncodingTest : public testing::Test {
protected:
    // Binary mode matters, as the tests compare exact bytes, marks and line ends included. The
    // stream is closed before the path is returned, so the caller can load the file at once.
    QString write(const std::string& name, const std::string& bytes)
    {
        const std::string path = scratch.file(name);
        std::ofstream(path, std::ios::binary) << bytes;
        return QString::fromStdString(path);
    }

    // Loads the bytes, checks the value of <a>, writes the document back and
    // returns the bytes written.
    std::string roundTrip(const std::string& bytes, const char* expectedValue, bool* loaded = nullptr)
    {
        const QString path = write("in.xml", bytes);
        CXmlDocument document;
        const bool ok = document.LoadFile(path);
        if (loaded)
            *loaded = ok;
        // Puts the position back to the start, so that the search below does not depend on where
        // loading left it.
        document.ResetPos();
        if (document.FindElement(QStringLiteral("a")))
            EXPECT_EQ(document.GetElementText(document.currentPosition()).toStdString(), expectedValue);
        else
            ADD_FAILURE() << "no <a> in " << document.GetDocument().toStdString();
        // WriteFile is static and sees just the text and these flags. For UTF-16 text without a
        // declaration, the flags are what carries the byte order and the mark from the load to the
        // output.
        int flags = document.GetDocFlags();
        const QString out = QString::fromStdString(scratch.file("out.xml"));
        // EXPECT and not ASSERT, because a fatal googletest assertion returns without a value and
        // so cannot stand in a function that returns a string.
        EXPECT_TRUE(CXmlDocument::WriteFile(document.GetDocument(), nullptr, out, &flags));
        return qvtest::readFile(out.toStdString());
    }

    qvtest::ScratchFolder scratch;
};

// Spells out UTF-16 code units as bytes in the given order, whatever the machine's own order. It
// adds no mark; callers put one in front. For example U+20AC gives 20 AC in big-endian order and
// AC 20 in little-endian.
std::string utf16(const std::u16string& text, bool bigEndian)
{
    std::string bytes;
    for (char16_t c : text) {
        const char high = static_cast<char>(c >> 8), low = static_cast<char>(c & 0xFF);
        // The braces build a string of the two characters; parentheses would pick the constructor
        // that takes a count and a character.
        bytes += bigEndian ? std::string{high, low} : std::string{low, high};
    }
    return bytes;
}

} // namespace

TEST_F(XmlFileEncodingTest, ByteOrderMarksWinAndAreWrittenAgain)
{
    // Mark and declaration disagree on purpose. Read as windows-1252, C3 A9 would be two
    // characters; the mark makes it the single é. The declaration itself is written back
    // unchanged.
    const std::string utf8 = "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"windows-1252\"?><a>\xC3\xA9</a>";
    EXPECT_EQ(roundTrip(utf8, "\xC3\xA9"), utf8);

    // No declaration here, so the mark alone tells the encoding and the byte order.
    const std::u16string text = u"<a>\u00E9\u20AC</a>";
    const std::string little = "\xFF\xFE" + utf16(text, false);
    EXPECT_EQ(roundTrip(little, "\xC3\xA9\xE2\x82\xAC"), little);
    const std::string big = "\xFE\xFF" + utf16(text, true);
    EXPECT_EQ(roundTrip(big, "\xC3\xA9\xE2\x82\xAC"), big);
}

TEST_F(XmlFileEncodingTest, DeclaredAndDetectedEncodings)
{
    // Windows-1252: E9 is é, 80 is the euro sign.
    EXPECT_EQ(roundTrip("<?xml version=\"1.0\" encoding=\"windows-1252\"?><a>\xE9\x80</a>", "\xC3\xA9\xE2\x82\xAC"),
              "<?xml version=\"1.0\" encoding=\"windows-1252\"?><a>\xE9\x80</a>");
    // Single quotes around the encoding name are understood too, and é goes back out as the one
    // byte E9.
    EXPECT_EQ(roundTrip("<?xml version='1.0' encoding='ISO-8859-1'?><a>\xE9</a>", "\xC3\xA9"),
              "<?xml version='1.0' encoding='ISO-8859-1'?><a>\xE9</a>");
    // No mark, no declaration: "<" first means UTF-8; otherwise UTF-8 when
    // every sequence is well formed, else the ANSI code page.
    EXPECT_EQ(roundTrip("<a>\xC3\xA9</a>", "\xC3\xA9"), "<a>\xC3\xA9</a>");
    // The text starts with a blank, so the bytes are examined: E9 followed by "<" is not
    // well-formed UTF-8, and it is read as ANSI é. With no declaration to keep to, the output is
    // UTF-8, so this round trip changes the bytes.
    EXPECT_EQ(roundTrip(" \r\n<a>\xE9</a>", "\xC3\xA9"), " \r\n<a>\xC3\xA9</a>");
    // Zero bytes never reach the text.
    EXPECT_EQ(roundTrip("<a>x\0y</a>"s, "xy"), "<a>xy</a>");
    // An HTML head's charset counts as a declaration.
    EXPECT_EQ(qv::GetDeclaredEncoding(QStringLiteral(
                  "<html><head><META http-equiv=\"content-type\" content=\"text/html; charset=koi8-r\"></head>")),
              QStringLiteral("koi8-r"));
    // A declaration inside the root element does not count, and the result is empty.
    EXPECT_EQ(qv::GetDeclaredEncoding(QStringLiteral("<root><?xml encoding=\"x\"?></root>")), QString());
}

TEST_F(XmlFileEncodingTest, EncodingNames)
{
    // An empty name gives 0 and an unknown one -1, so the two can be told apart. Lookup is by
    // exact spelling where the table has both forms: UTF-32BE gives 65005 but utf-32be 12001. Two
    // names may share a page, as cp500 and EBCDIC-CP-BE do, and the blank after cp1256 is ignored.
    const struct {
        const char* name;
        int codePage;
    } cases[] = {
        {"", 0},
        {"UTF-8", 65001},
        {"ISO-8859-1", 28591},
        {"Windows-1252", 1252},
        {"UTF-32BE", 65005},
        {"utf-32be", 12001},
        {"Shift_JIS", 932},
        {"cp500", 500},
        {"EBCDIC-CP-BE", 500},
        {"ibm775", 775},
        {"cp1256 ", 1256},
        {"koi8-ru", 21866},
        // In the table but without a converter here.
        {"dos-720", -1},
        {"x-ia5", -1},
        {"no-such-encoding", -1},
        {"caf\xC3\xA9", -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(qv::CodePageFromEncodingName(QString::fromUtf8(c.name)), c.codePage) << c.name;
    // A name of 100 letters must be turned down like any other unknown name.
    EXPECT_EQ(qv::CodePageFromEncodingName(QString(100, u'a')), -1);
}

TEST_F(XmlFileEncodingTest, ConversionsBetweenCodePages)
{
    // UTF-8 to code points: a malformed sequence is "?".
    const char utf8[] = "a\xC3\xA9\xF0\x9F\x98\x80\xC3";
    // The two numbers are the source length and the room in the target, each in units of its own
    // encoding. The 8 bytes are one for a, two for é, four for the emoji and a cut-off C3, which
    // makes 4 code points with the last one "?".
    qv::TextConversion toPoints{QStringLiteral("UTF-8"), QStringLiteral("UTF-32"), utf8, 8, 8};
    char32_t points[8] = {};
    ASSERT_EQ(toPoints.Convert(points), 4);
    EXPECT_EQ(std::u32string(points, 4), U"a\u00E9\U0001F600?");
    // A lone surrogate becomes "?".
    const char16_t lone[] = {u'x', 0xD800, u'y'};
    // With no target and a size of 0, Convert just returns the length needed, here 3, since the
    // surrogate is replaced and not dropped.
    qv::TextConversion fromLone{QStringLiteral("UTF-16"), QStringLiteral("UTF-32"), lone, 3, 0};
    EXPECT_EQ(fromLone.Convert(nullptr), 3);
    // Characters the target cannot hold are noticed.
    const char16_t greek[] = {u'a', 0x03B1};
    // Greek alpha has no place in iso-8859-1, so it turns into "?" and lossy is set; the count is
    // still 2.
    qv::TextConversion toLatin{QStringLiteral("UTF-16"), QStringLiteral("iso-8859-1"), greek, 2, 4};
    char latin[4] = {};
    ASSERT_EQ(toLatin.Convert(latin), 2);
    EXPECT_EQ(std::string(latin, 2), "a?");
    EXPECT_TRUE(toLatin.lossy);
    // Between two byte code pages through UTF-16.
    qv::TextConversion recode{QStringLiteral("koi8-r"), QStringLiteral("cp1251"), "\xC1", 1, 1};
    char cyrillic = 0;
    ASSERT_EQ(recode.Convert(&cyrillic), 1);
    EXPECT_EQ(cyrillic, '\xE0');
}

TEST_F(XmlFileEncodingTest, EmptyAndMissingFilesFailToLoad)
{
    CXmlDocument document;
    // An empty file exists and can be opened, yet it counts as a failed load and leaves the
    // document empty.
    EXPECT_FALSE(document.LoadFile(write("empty.xml", "")));
    EXPECT_TRUE(document.GetDocument().isEmpty());
    EXPECT_FALSE(document.LoadFile(QString::fromStdString(scratch.file("none.xml"))));
    // The reason for a failed load is kept in the result as a file_error element with a message.
    EXPECT_TRUE(document.GetResult().startsWith(QStringLiteral("<file_error msg=\"")))
        << document.GetResult().toStdString();
}

TEST_F(XmlFileEncodingTest, ANewDocumentIsWrittenAsUTF8WithoutAMark)
{
    CXmlDocument document;
    // The declaration names no encoding, and the document never came from a file, so nothing but
    // the default decides how it is written.
    document.SetDocument(QStringLiteral("<?xml version=\"1.0\" ?>\r\n"));
    document.AddElement(QStringLiteral("Settings"), QString::fromUtf8("\xC3\xA9\xE4\xB8\xAD"));
    int flags = document.GetDocFlags();
    const QString path = QString::fromStdString(scratch.file("new.xml"));
    QString result;
    ASSERT_TRUE(CXmlDocument::WriteFile(document.GetDocument(), &result, path, &flags));
    EXPECT_EQ(qvtest::readFile(path.toStdString()),
              "<?xml version=\"1.0\" ?>\r\n<Settings>\xC3\xA9\xE4\xB8\xAD</Settings>\r\n");
    // The flags are passed by address, so they are checked again after the write: 0 means that no
    // mark or other property was recorded.
    EXPECT_EQ(flags, 0);
    EXPECT_TRUE(result.contains(QStringLiteral("<write encoding=\"UTF-8\"")));
    // A folder that does not exist cannot take the file.
    EXPECT_FALSE(CXmlDocument::WriteFile(document.GetDocument(), &result,
                                         QString::fromStdString(scratch.file("no/such/dir/x.xml")), &flags));
    // The folder is not made on the way; the call returns false and puts the error into the same
    // result string.
    EXPECT_TRUE(result.contains(QStringLiteral("<file_error")));
}
