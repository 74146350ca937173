/*
 * Pins down QVString and QVCharacterSet behaviour, largely through tables of inputs and expected
 * results. Tests build strings with str(), whose results belong to the fixture's pool, and read
 * them back with text(). Two measures run side by side: length, byte ranges and C string searches
 * count UTF-8 bytes, while characterLength, substringWithRange and character set searches count
 * whole characters. A string without a buffer (null bytes, length 0) is tested apart from an empty
 * string that has one, because some methods tell them apart. Results of copy(), copyUTF16String()
 * and stringWithContentsOfFile() are owned by the test and must be freed by it.
 */
#include "foundation/QVCString.h"
#include "foundation/QVCharacterSet.h"
#include "foundation/QVString.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

using namespace qv;

namespace {

// Every test runs inside its own pool, so autoreleased results are freed.
class QVStringTest : public ::testing::Test {
protected:
    QVAutoreleaseScope pool;
};

std::string text(const QVString* s)
{
    // Copies by length, not up to a NUL, so a wrong length shows up in the comparison. A null
    // string, a missing buffer and an empty text all give "", so tests that must tell them apart
    // check bytes themselves.
    return s && s->bytes ? std::string(s->bytes, static_cast<size_t>(s->length)) : std::string();
}

// The result is autoreleased: it lives until the fixture's pool closes and must not be released by
// the test.
QVString* str(const char* t)
{
    return QVString::stringWithCString(t);
}

using qvtest::readFile;
using qvtest::ScratchFolder;

// Formats through a va_list the way the variadic wrappers do.
void appendVia(QVString* s, const char* format, ...) __attribute__((format(printf, 2, 3)));
// The format attribute on the declaration lets the compiler check the arguments against the
// format. appendFormatV receives a started va_list, and this wrapper, not the callee, ends it.
void appendVia(QVString* s, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    s->appendFormatV(format, args);
    va_end(args);
}

} // namespace

// ---------------------------------------------------------------------------
// Construction and the buffer

TEST_F(QVStringTest, ConstructionFromBytes)
{
    // A length of -1 means up to the NUL, and a length past the end is cut: 9 with "abc" gives 3
    // bytes. Length 0 with a real pointer still allocates a buffer, while a null pointer gives
    // none whatever the length.
    struct Row {
        int length;
        const char* bytes;
        const char* expected;
        bool hasBuffer;
    } rows[] = {
        {0, "abc", "", true},    {2, "abc", "ab", true},  {9, "abc", "abc", true},
        {-1, "abc", "abc", true}, {-1, nullptr, "", false}, {3, nullptr, "", false},
    };
    for (const Row& row : rows) {
        QVString s(row.length, row.bytes);
        EXPECT_EQ(text(&s), row.expected) << row.length;
        EXPECT_EQ(s.bytes != nullptr, row.hasBuffer) << row.length;
        // Any string that has a buffer keeps a NUL just after its last byte, which lets tests pass
        // bytes on as a C string.
        if (s.bytes) {
            EXPECT_EQ(s.bytes[s.length], '\0');
        }
    }
    // Default construction allocates nothing, so methods must cope with null bytes.
    QVString empty;
    EXPECT_EQ(empty.bytes, nullptr);
    EXPECT_EQ(empty.length, 0);
    EXPECT_EQ(empty.characterLength(), 0);
}

TEST_F(QVStringTest, CopiesOfStringsWithoutBufferAreEmptyNotCrashes)
{
    QVString none;
    QVString fromReference(none);
    EXPECT_EQ(fromReference.bytes, nullptr);
    EXPECT_EQ(fromReference.length, 0);

    // copy() hands over a reference with count 1 that is not in the pool, hence the explicit
    // release below.
    QVString* copied = none.copy();
    EXPECT_EQ(copied->length, 0);
    EXPECT_EQ(copied->retainCount(), 1);
    copied->release();

    // The cast picks the copying constructor, since a bare nullptr would fit the const char* one
    // equally well.
    QVString fromNull(static_cast<const QVString*>(nullptr));
    EXPECT_EQ(fromNull.length, 0);

    QVString source(-1, "a\xC3\xA9");
    QVString copy(source);
    EXPECT_EQ(text(&copy), "a\xC3\xA9");
    // The copy has its own buffer, so a later change to one string cannot reach the other.
    EXPECT_NE(copy.bytes, source.bytes);
    EXPECT_STREQ(source.staticClassName(), "QVString");
}

TEST_F(QVStringTest, BufferGrowsByTheSizeRuleAndSurvivesSelfAppend)
{
    // Appending in many small steps gives the same text as one step, and a
    // string appended to itself doubles (its own buffer moves during the append).
    QVString s;
    std::string expected;
    for (int i = 0; i < 3000; ++i) {
        s.appendCString("ab");
        expected += "ab";
    }
    EXPECT_EQ(text(&s), expected);
    s.appendString(&s);
    EXPECT_EQ(text(&s), expected + expected);
    EXPECT_EQ(s.bytes[s.length], '\0');

    // Appending from the middle of our own buffer.
    QVString t(-1, "0123456789");
    // The source pointer is worked out before the call. If the append has to move the buffer, the
    // three bytes "567" must still be read correctly.
    t.appendBytes(t.bytes + 5, 3);
    EXPECT_EQ(text(&t), "0123456789567");
}

TEST_F(QVStringTest, Appending)
{
    QVString s;
    s.appendCString(nullptr);
    s.appendCString("");
    // Appending null or empty text to a string without a buffer must not create one.
    EXPECT_EQ(s.bytes, nullptr);
    // Only three of the calls below add text: "abc" from the explicit length 3, "xy" because 10 is
    // cut to 2, and "!?" because -1 takes the whole C string. Length 0 and null sources add
    // nothing, whatever length is given.
    s.appendBytes("abcdef", 3);
    s.appendBytes("xy", 10); // cut to the C string
    s.appendBytes("!?", -1);
    s.appendBytes("zz", 0);
    s.appendBytes(nullptr, 4);
    s.appendString(nullptr);
    EXPECT_EQ(text(&s), "abcxy!?");

    QVString other(-1, "Q");
    // setString returns its receiver, so the address is compared and not just the text.
    EXPECT_EQ(s.setString(&other), &s);
    EXPECT_EQ(text(&s), "Q");
    // Setting a string to itself must keep the text; emptying the buffer before reading the source
    // would lose it.
    s.setString(&s);
    EXPECT_EQ(text(&s), "Q");
    s.setString(nullptr);
    EXPECT_EQ(text(&s), "");

    // Both the base string and the C string may be null; each then counts as empty text.
    EXPECT_EQ(text(QVString::stringByAppendingCString(nullptr, "x")), "x");
    EXPECT_EQ(text(QVString::stringByAppendingCString(&other, nullptr)), "Q");
    EXPECT_EQ(text(QVString::stringWithCString(nullptr)), "");
}

TEST_F(QVStringTest, LongFormattedTextIsNeitherCutNorGarbled)
{
    // Results past the first stack buffer are formatted a second time from a
    // copy of the argument list; the text must be complete and exact.
    const std::string big(5000, 'x');
    QVString* s = QVString::stringWithFormat("[%s|%d|%s]", big.c_str(), 42, "end");
    EXPECT_EQ(text(s), "[" + big + "|42|end]");

    QVString t;
    appendVia(&t, "%s-%zu-%s", big.c_str(), big.size(), "tail");
    EXPECT_EQ(text(&t), big + "-5000-tail");

    QVString* prefixed = QVString::stringWithStringAndFormat(str("p:"), "%d/%s", 7, big.c_str());
    EXPECT_EQ(text(prefixed), "p:7/" + big);

    // The arguments may come from the string being appended to.
    QVString* self = QVString::stringWithCString(big.c_str());
    // The argument points into the buffer that has to grow from 5,000 to 10,000 bytes, so it must
    // stay readable until formatting is finished.
    QVString::appendFormat(self, "%s", self->bytes);
    EXPECT_EQ(text(self), big + big);

    // A C string as first argument selects the formatting constructor; the one taking a length has
    // an int first.
    QVString fromConstructor("%d %s", 3, "x");
    EXPECT_EQ(text(&fromConstructor), "3 x");
    // A null format gives an empty string. The cast is needed to choose between the constructors
    // that take a pointer.
    QVString nullFormat(static_cast<const char*>(nullptr));
    EXPECT_EQ(nullFormat.length, 0);
}

TEST_F(QVStringTest, FormatsNumbersWithAPoint)
{
    // The locale is left as the process has it; 1.5 is padded to two decimals.
    EXPECT_EQ(text(QVString::stringWithFormat("%.2f", 1.5)), "1.50");
}

// ---------------------------------------------------------------------------
// Editing

TEST_F(QVStringTest, InsertAndReplace)
{
    QVString s(-1, "world");
    // The arguments are the source bytes, the byte position and the number of bytes to insert.
    s.insertString("hello ", 0, 6);
    EXPECT_EQ(text(&s), "hello world");
    // Takes "he" from the start and puts it before the same text. The source must survive both a
    // move of the buffer and the shift of the old text to the right.
    s.insertString(s.bytes, 0, 2); // from our own buffer
    EXPECT_EQ(text(&s), "hehello world");

    // Matches are taken from left to right without overlap: in "aaa" the first two letters match
    // "aa", and the single "a" left over is too short, giving "ba". A null replacement deletes the
    // match. An empty or null target changes nothing. The replacement may be longer than the
    // target, as in the row with quotes, and its text is not searched again.
    struct Row {
        const char* start;
        const char* target;
        const char* replacement;
        const char* expected;
    } rows[] = {
        {"a,b,,c", ",", ";", "a;b;;c"},
        {"aaaa", "aa", "b", "bb"},
        {"aaa", "aa", "b", "ba"},
        {"abcabc", "bc", nullptr, "aa"},
        {"abc", "", "x", "abc"},
        {"abc", nullptr, "x", "abc"},
        {"abc", "b", "b", "abc"},
        {"abc", "zz", "y", "abc"},
        {"x\"y", "\"", "\"\"", "x\"\"y"},
        {"\xE4\xB8\xAD-\xE4\xB8\xAD", "\xE4\xB8\xAD", "z", "z-z"},
    };
    for (const Row& row : rows) {
        QVString t(-1, row.start);
        t.replaceOccurrencesOfCString(row.target, row.replacement);
        EXPECT_EQ(text(&t), row.expected) << row.start;
    }

    QVString original(-1, "one two one");
    // The stringBy form works on a new string, so the receiver must read the same afterwards.
    QVString* replaced = original.stringByReplacingOccurrencesOfString(str("one"), str("1"));
    EXPECT_EQ(text(replaced), "1 two 1");
    EXPECT_EQ(text(&original), "one two one");
    EXPECT_EQ(text(str("say \"hi\"")->stringByDoublingQuotes()), "say \"\"hi\"\"");
}

// ---------------------------------------------------------------------------
// Substrings

TEST_F(QVStringTest, ByteSubstrings)
{
    QVString* s = str("abcdef");
    // Both methods read -1 as up to the end and cut a length that runs past it. They differ on a
    // negative start: for (-3, 2) byteSubstring moves the start to 0 and keeps the length, giving
    // "ab", while substringWithByteRange gives an empty string.
    struct Row {
        int start;
        int length;
        const char* bytes;     // byteSubstring
        const char* checked;   // substringWithByteRange
    } rows[] = {
        {-3, 2, "ab", ""},   {0, -1, "abcdef", "abcdef"}, {2, 2, "cd", "cd"},
        {4, 10, "ef", "ef"}, {6, 1, "", ""},              {1, 0, "", ""},
        {3, -1, "def", "def"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(text(s->byteSubstring(row.start, row.length)), row.bytes) << row.start << "," << row.length;
        EXPECT_EQ(text(s->substringWithByteRange(row.start, row.length)), row.checked)
            << row.start << "," << row.length;
    }
    EXPECT_EQ(text(s->prefixWithLength(2)), "ab");
    EXPECT_EQ(text(s->suffixWithLength(2)), "ef");
    // Nine bytes from a string of six gives an empty result, not the whole string.
    EXPECT_EQ(text(s->suffixWithLength(9)), "");
    QVString none;
    // Even without a buffer the result is an empty string object, never null, so length can be
    // read directly.
    EXPECT_EQ(none.byteSubstring(0, -1)->length, 0);
    EXPECT_EQ(none.substringWithByteRange(0, 1)->length, 0);
}

TEST_F(QVStringTest, CharacterSubstrings)
{
    // The seven bytes hold four characters: a at byte 0, é at 1 to 2, 中 at 3 to 5 and b at 6.
    QVString* s = str("a\xC3\xA9\xE4\xB8\xAD" "b"); // aé中b
    EXPECT_EQ(s->characterLength(), 4);
    // Start and count are in characters: (1, 2) covers bytes 1 to 5. A negative start becomes 0
    // with the count unchanged, so (-2, 1) gives "a". A start at the end gives an empty string,
    // and a count that is too large is cut.
    struct Row {
        int start;
        int count;
        const char* expected;
    } rows[] = {
        {1, 2, "\xC3\xA9\xE4\xB8\xAD"}, {4, 1, ""}, {0, -1, "a\xC3\xA9\xE4\xB8\xAD" "b"},
        {2, 9, "\xE4\xB8\xAD" "b"},      {3, 1, "b"}, {-2, 1, "a"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(text(s->substringWithRange(row.start, row.count)), row.expected) << row.start;
    EXPECT_EQ(text(s->substringFromIndex(2)), "\xE4\xB8\xAD" "b");
    EXPECT_EQ(text(s->substringFromIndex(-5)), text(s));
    EXPECT_EQ(text(s->substringToIndex(2)), "a\xC3\xA9");

    // The cached count follows changes.
    s->appendCString("\xF0\x9F\x98\x80");
    // The count was already asked for above, when it was 4. The append must drop or update that
    // value, and the four bytes added make one character.
    EXPECT_EQ(s->characterLength(), 5);
}

// ---------------------------------------------------------------------------
// Searching and comparing

TEST_F(QVStringTest, SearchingByBytes)
{
    QVString* s = str("abcabc");
    QVRange r;
    s->rangeOfCString(&r, "bc", 0);
    EXPECT_EQ(r.location, 1);
    EXPECT_EQ(r.length, 2);
    // The last argument is the byte to start from, but the location found is still counted from
    // the start of the string: searching from 2 reports 4, not 2.
    s->rangeOfCString(&r, "bc", 2);
    EXPECT_EQ(r.location, 4);
    // Only "c" is left from byte 5. A failed search sets both location and length to -1.
    s->rangeOfCString(&r, "bc", 5);
    EXPECT_EQ(r.location, -1);
    EXPECT_EQ(r.length, -1);
    // An empty needle matches at the starting position with length 0, whereas a null needle,
    // tested below, is not found.
    s->rangeOfCString(&r, "", 3);
    EXPECT_EQ(r.location, 3);
    EXPECT_EQ(r.length, 0);
    s->rangeOfCString(&r, "abcabcx", 0);
    EXPECT_EQ(r.location, -1);
    s->rangeOfCString(&r, nullptr, 0);
    EXPECT_EQ(r.location, -1);

    EXPECT_TRUE(str("\xC3\xA9")->containsCString("\xC3\xA9"));
    EXPECT_FALSE(str("xy")->containsCString("xyz"));
    EXPECT_FALSE(s->containsCString(nullptr));

    EXPECT_EQ(s->indexOfCharacter('c'), 2);
    EXPECT_EQ(s->lastIndexOfCharacter('c'), 5);
    EXPECT_EQ(s->indexOfCharacter('z'), -1);
    // 0xA9 is the second byte of é, so the index counts bytes. Where char is signed the stored
    // byte reads as -87, so both sides must be brought to the same type before they are compared.
    EXPECT_EQ(str("\xC3\xA9")->indexOfCharacter(0xA9), 1);
    QVString none;
    EXPECT_EQ(none.indexOfCharacter('a'), -1);
    EXPECT_EQ(none.lastIndexOfCharacter('a'), -1);
}

TEST_F(QVStringTest, SearchingByCharacterSet)
{
    // With option 1 letter case is ignored, so "C" finds the c of "abc". With option 4 the first
    // character is passed over even if it is a member: in " a b" the blank at 0 is skipped and the
    // one at 2 is reported. An expected value of -1 means no match.
    struct Row {
        const char* text;
        QVCharacterSet* set;
        int options;
        int expected;
    } rows[] = {
        {"ab3", QVCharacterSet::decimalDigitCharacterSet(), 0, 2},
        {"123", QVCharacterSet::decimalDigitCharacterSet()->invertedSet(), 0, -1},
        {"12x", QVCharacterSet::decimalDigitCharacterSet()->invertedSet(), 0, 2},
        {" a b", QVCharacterSet::whitespaceCharacterSet(), 4, 2},
        {"abc", QVCharacterSet::characterSetWithCharactersInString("C"), 0, -1},
        {"abc", QVCharacterSet::characterSetWithCharactersInString("C"), 1, 2},
        // Character indexes, not bytes, and multi-byte members match whole.
        {"\xE4\xB8\xAD\xE6\x96\x87" "1", QVCharacterSet::decimalDigitCharacterSet(), 0, 2},
        {"a\xEF\xBC\x8C" "b", QVCharacterSet::bulletAndPunctuationCharacterSet(), 0, 1},
        // The search after the first character skips one character, whatever
        // its byte length.
        {"\xE4\xB8\xAD a", QVCharacterSet::whitespaceCharacterSet(), 4, 1},
        {"\xE4\xB8\xAD\xE6\x96\x87 a", QVCharacterSet::whitespaceCharacterSet(), 4, 2},
    };
    for (const Row& row : rows) {
        QVRange r;
        str(row.text)->rangeOfCharacterFromSet(&r, row.set, row.options);
        EXPECT_EQ(r.location, row.expected) << row.text << " options " << row.options;
        // A match is one character long however many bytes it takes, and a failure sets the length
        // to -1 too.
        EXPECT_EQ(r.length, row.expected < 0 ? -1 : 1);
    }
    QVRange r;
    // A null set matches nothing, and the range is still filled in.
    str("abc")->rangeOfCharacterFromSet(&r, nullptr, 0);
    EXPECT_EQ(r.location, -1);
}

TEST_F(QVStringTest, Comparing)
{
    // The result is exactly -1, 0 or 1, not just a sign. When one text is the start of the other,
    // the longer one is greater.
    struct Row {
        const char* left;
        const char* right;
        int expected;
    } rows[] = {
        {"abc", "ab", 1}, {"ab", "abc", -1}, {"abc", "abc", 0}, {"abd", "abc", 1},
        {"abc", "abd", -1}, {"", "", 0},     {"a", "", 1},
    };
    for (const Row& row : rows)
        EXPECT_EQ(str(row.left)->compareCString(row.right), row.expected) << row.left << " " << row.right;
    // Bytes compare as signed values.
    EXPECT_LT(str("\xC3")->compareCString("a"), 0);
    EXPECT_TRUE(str("abc")->isEqualToCString("abc"));
    EXPECT_FALSE(str("abc")->isEqualToCString(nullptr));

    EXPECT_TRUE(str("abc")->isEqualToString(str("abc")));
    EXPECT_FALSE(str("abc")->isEqualToString(str("abd")));
    EXPECT_FALSE(str("abc")->isEqualToString(nullptr));
    QVString none;
    // Null equals nothing, not even a string without a buffer. A missing buffer and an empty text
    // do count as equal.
    EXPECT_FALSE(none.isEqualToString(nullptr));
    EXPECT_TRUE(none.isEqualToString(str("")));
    // isEqual stays identity.
    QVString* a = str("same");
    // Two objects with the same text are different here; isEqualToString is the call that compares
    // text.
    EXPECT_FALSE(a->isEqual(str("same")));
    EXPECT_TRUE(a->isEqual(a));
}

// ---------------------------------------------------------------------------
// Case and paths

TEST_F(QVStringTest, CaseMappingLeavesMultibyteCharactersAlone)
{
    // Only the ASCII letters change. An uppercase é would be C3 89, but the expected text keeps C3
    // A9.
    QVString* s = str("aB\xC3\xA9z\xE4\xB8\xAD" "1");
    EXPECT_EQ(text(s->uppercaseString()), "AB\xC3\xA9Z\xE4\xB8\xAD" "1");
    EXPECT_EQ(text(s->lowercaseString()), "ab\xC3\xA9z\xE4\xB8\xAD" "1");
    QVString none;
    EXPECT_EQ(none.uppercaseString()->length, 0);
}

TEST_F(QVStringTest, PathOperations)
{
    // Both kinds of slash separate components. A path that ends in a separator has an empty last
    // component.
    EXPECT_EQ(text(str("C:\\dir\\file.txt")->lastPathComponent()), "file.txt");
    EXPECT_EQ(text(str("dir/")->lastPathComponent()), "");
    EXPECT_EQ(text(str("file")->lastPathComponent()), "file");

    // The result comes back with forward slashes, so it may differ from the input by more than the
    // part removed. Without a separator the text stays as it is, and "/file" leaves an empty
    // string, not "/".
    EXPECT_EQ(text(str("C:\\dir\\file.txt")->stringByDeletingLastPathComponent()), "C:/dir");
    EXPECT_EQ(text(str("file")->stringByDeletingLastPathComponent()), "file");
    EXPECT_EQ(text(str("/file")->stringByDeletingLastPathComponent()), "");

    // A separator is added only where one is needed: none after an empty base, and no second one
    // after "a/".
    EXPECT_EQ(text(str("")->stringByAppendingPathComponent(str("x"))), "x");
    EXPECT_EQ(text(str("a/")->stringByAppendingPathComponent(str("x"))), "a/x");
    EXPECT_EQ(text(str("a\\b")->stringByAppendingPathComponent(str("x"))), "a/b/x");

    EXPECT_EQ(text(str("a.tar.gz")->pathExtension()), "gz");
    // Without an extension the whole text is returned, not an empty string, so a caller can't use
    // an empty result to detect a missing extension.
    EXPECT_EQ(text(str("noext")->pathExtension()), "noext");
    EXPECT_EQ(text(str("a\\b.txt")->stringByDeletingPathExtension()), "a/b");
    EXPECT_EQ(text(str("out.pdf")->stringByDeletingPathExtension()), "out");

    // A dot in a folder name is no extension: the path must keep its folder.
    EXPECT_EQ(text(str("/home/j.smith/report")->stringByDeletingPathExtension()),
              "/home/j.smith/report");
    EXPECT_EQ(text(str("/home/j.smith/report.pdf")->stringByDeletingPathExtension()),
              "/home/j.smith/report");
    EXPECT_EQ(text(str("/home/j.smith/report")->pathExtension()), "/home/j.smith/report");
    EXPECT_EQ(text(str("/home/j.smith/report.pdf")->pathExtension()), "pdf");
}

// ---------------------------------------------------------------------------
// Trimming and classification

TEST_F(QVStringTest, TrimmingWhiteSpace)
{
    QVCharacterSet* ws = QVCharacterSet::whitespaceCharacterSet();
    // The two flags act independently. A text made up of blanks alone is emptied by either of
    // them, and inner blanks are kept.
    struct Row {
        const char* text;
        bool leading;
        bool trailing;
        const char* expected;
    } rows[] = {
        {"  a b  ", true, true, "a b"},
        {"  a b  ", true, false, "a b  "},
        {"  a b  ", false, true, "  a b"},
        {"  a b  ", false, false, "  a b  "},
        {"   ", true, true, ""},
        {"   ", true, false, ""},
        {"   ", false, true, ""},
        {"\t\r\na\f\v", true, true, "a"},
        {"\xC2\xA0x\xC2\xA0", true, true, "\xC2\xA0x\xC2\xA0"}, // no-break space is not in the set
    };
    for (const Row& row : rows) {
        QVString* r = QVString::stringByTrimmingCharactersInSet(str(row.text), ws, row.leading, row.trailing);
        EXPECT_EQ(text(r), row.expected) << '"' << row.text << "\" " << row.leading << row.trailing;
    }
    // A null set returns the text unchanged, while a null string gives an empty object that can
    // still be used.
    EXPECT_EQ(text(QVString::stringByTrimmingCharactersInSet(str(" a "), nullptr, true, true)), " a ");
    EXPECT_EQ(QVString::stringByTrimmingCharactersInSet(nullptr, ws, true, true)->length, 0);
}

TEST_F(QVStringTest, TrimmingAroundMultibyteCharacters)
{
    // Multi-byte first and last characters, kept or trimmed, at either end.
    QVCharacterSet* ws = QVCharacterSet::whitespaceCharacterSet();
    QVCharacterSet* punct = QVCharacterSet::bulletAndPunctuationCharacterSet();
    QVCharacterSet* han = QVCharacterSet::characterSetWithCharactersInString("\xE4\xB8\xAD"); // 中
    // Trimming from the end has to step back by whole characters. In "中  " the two blanks go
    // first; the next character is E4 B8 AD, and looking at its last byte alone would match
    // nothing or split it. The punctuation set also holds the blank, which is why "① Item" loses
    // both the sign and the space after it.
    struct Row {
        const char* text;
        QVCharacterSet* set;
        bool leading;
        bool trailing;
        const char* expected;
    } rows[] = {
        {"\xE4\xB8\xAD  ", ws, false, true, "\xE4\xB8\xAD"},
        {"\xE4\xB8\xAD  ", ws, true, true, "\xE4\xB8\xAD"},
        {"  \xE4\xB8\xAD", ws, true, false, "\xE4\xB8\xAD"},
        {"\xE4\xB8\xAD \xE6\x96\x87", ws, true, true, "\xE4\xB8\xAD \xE6\x96\x87"},
        {"\xE4\xB8\xAD\xE4\xB8\xAD" "a\xE4\xB8\xAD", han, true, true, "a"},
        {"\xE4\xB8\xAD\xE4\xB8\xAD" "a\xE4\xB8\xAD", han, true, false, "a\xE4\xB8\xAD"},
        {"\xE4\xB8\xAD\xE4\xB8\xAD" "a\xE4\xB8\xAD", han, false, true, "\xE4\xB8\xAD\xE4\xB8\xAD" "a"},
        {"\xE4\xB8\xAD\xE4\xB8\xAD", han, false, true, ""},
        {"\xE3\x80\x90\xE6\xA0\x87\xE9\xA2\x98\xE3\x80\x91", punct, true, true,
         "\xE6\xA0\x87\xE9\xA2\x98"},                                                  // 【标题】
        {"\xEF\xBC\x88" "1\xEF\xBC\x89", punct, true, true, "1"},                    // （1）
        {"\xE2\x91\xA0 Item", punct, true, false, "Item"},                           // ① Item
        {"\xC3\xA9t\xC3\xA9", QVCharacterSet::characterSetWithCharactersInString("\xC3\xA9"), true, true, "t"},
    };
    for (const Row& row : rows) {
        QVString* r = QVString::stringByTrimmingCharactersInSet(str(row.text), row.set, row.leading, row.trailing);
        EXPECT_EQ(text(r), row.expected) << row.text << " " << row.leading << row.trailing;
    }
}

TEST_F(QVStringTest, Classification)
{
    EXPECT_TRUE(str(" \t\n")->isWhitespaceOnly());
    EXPECT_FALSE(str(" a ")->isWhitespaceOnly());
    // An empty string is not whitespace only, although it has no other character either.
    EXPECT_FALSE(str("")->isWhitespaceOnly());

    EXPECT_TRUE(str("abc \n")->hasTrailingWhitespace());
    EXPECT_FALSE(str("abc")->hasTrailingWhitespace());
    EXPECT_FALSE(QVString().hasTrailingWhitespace());

    EXPECT_TRUE(str("0123")->isDigitsOnly());
    EXPECT_FALSE(str("12a")->isDigitsOnly());
    // An empty text with a buffer passes, having no character that is not a digit, but a string
    // without a buffer does not.
    EXPECT_TRUE(QVString(0, "").isDigitsOnly());
    EXPECT_FALSE(QVString().isDigitsOnly());

    EXPECT_TRUE(str("\xE4\xB8\xAD\xE6\x96\x87")->isMostlyMultibyte());
    // Two of the three bytes of "aé" belong to a multi-byte character, yet the answer is false, as
    // one such character beside one ASCII letter is not enough.
    EXPECT_FALSE(str("a\xC3\xA9")->isMostlyMultibyte());
    EXPECT_FALSE(str("abc")->isMostlyMultibyte());

    // Both parentheses must be present with something between them, and blanks inside are trimmed
    // too. Otherwise the text comes back unchanged, as "()" and "(12" show.
    EXPECT_EQ(text(str("( 12 )")->stringByRemovingParentheses()), "12");
    EXPECT_EQ(text(str("()")->stringByRemovingParentheses()), "()");
    EXPECT_EQ(text(str("(12")->stringByRemovingParentheses()), "(12");
    // Only a minus in front with text after it is removed, together with the blank that follows.
    EXPECT_EQ(text(str("- 5")->stringByRemovingMinusSign()), "5");
    EXPECT_EQ(text(str("-")->stringByRemovingMinusSign()), "-");
    EXPECT_EQ(text(str("5-")->stringByRemovingMinusSign()), "5-");

    // Zeros go on the right, and the argument is the exact final width: "12" grows to 12000 and
    // "123456" is cut to 12345. A negative width gives an empty string.
    EXPECT_EQ(text(str("12")->stringByPaddingWithZeros(5)), "12000");
    EXPECT_EQ(text(str("123456")->stringByPaddingWithZeros(5)), "12345");
    EXPECT_EQ(text(str("12")->stringByPaddingWithZeros(-1)), "");
    EXPECT_EQ(text(QVString().stringByPaddingWithZeros(3)), "000");
}

TEST_F(QVStringTest, LeadingWord)
{
    // An ordinary word runs until a separator or a Chinese character, so "abc中" gives "abc", while
    // the two-byte ï stays inside "naïve". A Chinese character or a punctuation mark at the start
    // is a word by itself.
    struct Row {
        const char* text;
        const char* expected; // null: no word
    } rows[] = {
        {"Hello, world", "Hello"},
        {"\xE4\xB8\xAD\xE6\x96\x87", "\xE4\xB8\xAD"},
        {", word", ","},
        {"na\xC3\xAFve text", "na\xC3\xAFve"},
        {"abc\xE4\xB8\xAD", "abc"},
        {"\xC2\xAB" "quote", "\xC2\xAB"},
        {"word", "word"},
        {"", nullptr},
    };
    for (const Row& row : rows) {
        QVString* word = str(row.text)->leadingWord();
        // No word is reported as null, not as an empty string, so this row must skip the checks
        // that read the result.
        if (!row.expected) {
            EXPECT_EQ(word, nullptr) << row.text;
            continue;
        }
        ASSERT_NE(word, nullptr) << row.text;
        EXPECT_EQ(text(word), row.expected);
    }
    EXPECT_EQ(QVString().leadingWord(), nullptr);
    // A word is limited to 1,023 bytes; the rest of the 3,000 letters is left out.
    EXPECT_EQ(str(std::string(3000, 'w').c_str())->leadingWord()->length, 1023);
}

// ---------------------------------------------------------------------------
// Character sets

TEST_F(QVStringTest, CharacterSets)
{
    QVCharacterSet* ws = QVCharacterSet::whitespaceCharacterSet();
    // Members are passed as a pointer and a byte length, which is how one call serves characters
    // of one or more bytes.
    for (const char* member : {" ", "\t", "\n", "\r", "\v", "\f"})
        EXPECT_TRUE(ws->characterIsMember(member, 1)) << int(member[0]);
    EXPECT_FALSE(ws->characterIsMember("\xC2\xA0", 2));     // U+00A0
    EXPECT_FALSE(ws->characterIsMember("\xE3\x80\x80", 3)); // U+3000
    EXPECT_FALSE(ws->characterIsMember(nullptr, 1));

    // The set mixes members of one, two and three bytes. It holds ① as E2 91 A0, so a plain byte
    // search would also find the 91 A0 tested at the end.
    QVCharacterSet* punct = QVCharacterSet::bulletAndPunctuationCharacterSet();
    for (const char* member : {"!", "/", "~", " ", "\xC3\x97", "\xE2\x91\xA0", "\xE2\x85\xAB",
                               "\xE3\x80\x82", "\xE2\x86\x92", "\xEF\x81\xB6", "\xE2\x80\xA6"})
        EXPECT_TRUE(punct->characterIsMember(member, static_cast<int>(std::strlen(member)))) << member;
    for (const char* other : {"a", "Z", "0", "\xE4\xB8\xAD"})
        EXPECT_FALSE(punct->characterIsMember(other, static_cast<int>(std::strlen(other)))) << other;
    // A member is matched only at a character boundary.
    EXPECT_FALSE(punct->characterIsMember("\x91\xA0", 2));

    // Inverting gives another set with the flag changed and leaves the original alone. The list of
    // characters stays the same; only the flag turns the answer round.
    QVCharacterSet* inverted = ws->invertedSet();
    EXPECT_TRUE(inverted->inverted);
    EXPECT_FALSE(ws->inverted);
    // copy() is declared with a more general return type, hence the cast. The flag has to be
    // copied along with the characters, and the test owns the result.
    auto* copied = static_cast<QVCharacterSet*>(inverted->copy());
    EXPECT_TRUE(copied->inverted);
    EXPECT_STREQ(copied->characters, ws->characters);
    EXPECT_STREQ(copied->staticClassName(), "QVCharacterSet");
    copied->release();

    const std::string longText(3000, 'x');
    // The list of members is cut at 2,047 bytes, so characters beyond that are not in the set.
    EXPECT_EQ(std::strlen(QVCharacterSet::characterSetWithCharactersInString(longText.c_str())->characters),
              2047u);
}

// ---------------------------------------------------------------------------
// UTF-16 and files

TEST_F(QVStringTest, CopyUTF16String)
{
    // The caller owns the buffer and returns it with free, not release. The emoji takes two units,
    // so the text has four before the terminator.
    char16_t* wide = str("a\xC3\xA9\xF0\x9F\x98\x80")->copyUTF16String();
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(std::u16string(wide), u"a\u00E9\U0001F600");
    std::free(wide);
    // Null stands for an empty text as well as for malformed UTF-8, whether an invalid byte or a
    // sequence cut short. QVStringToCString differs here: it puts U+FFFD in place of a bad byte.
    EXPECT_EQ(str("")->copyUTF16String(), nullptr);
    EXPECT_EQ(str("bad\xFF")->copyUTF16String(), nullptr);
    EXPECT_EQ(str("cut\xE4\xB8")->copyUTF16String(), nullptr);
}

TEST_F(QVStringTest, WriteToFileAsUTF16)
{
    ScratchFolder folder;
    QVString* path = str((folder.path() + "/out.csv").c_str());
    // The temporary stream closes at the end of the statement, so the old content is on disk
    // before the file is overwritten.
    std::ofstream(path->bytes) << "old content that must go";

    ASSERT_TRUE(str("a,\xC3\xA9\n\xF0\x9F\x98\x80")->writeToFileAsUTF16(path));
    // The file starts with the byte order mark FF FE, stores the low byte first and turns the
    // newline into CR LF. The emoji is the pair D83D DE00, written 3D D8 00 DE. The length 16 must
    // be given because the literal contains NUL bytes; the mark is a separate literal so that its
    // last escape does not take in the "a".
    const std::string expected("\xFF\xFE" "a\0,\0\xE9\0\r\0\n\0\x3D\xD8\x00\xDE", 16);
    EXPECT_EQ(readFile(path->bytes), expected);

    // An empty text fails and leaves no file behind.
    EXPECT_FALSE(str("")->writeToFileAsUTF16(path));
    // The file from the successful write above was still there, so the failed call must also
    // remove what it finds at the path.
    EXPECT_FALSE(std::filesystem::exists(path->bytes));
    EXPECT_FALSE(str("x")->writeToFileAsUTF16(nullptr));
    EXPECT_FALSE(str("x")->writeToFileAsUTF16(str((folder.path() + "/no/such/dir.csv").c_str())));
}

TEST_F(QVStringTest, StringWithContentsOfFile)
{
    ScratchFolder folder;
    const std::string path = folder.path() + "/in.txt";
    // Binary mode keeps the CR LF exactly as written on every platform, so the change to a single
    // newline below comes from the reading.
    std::ofstream(path, std::ios::binary) << "line 1\r\nline \xE4\xB8\xAD\n";
    // The receiver is the path, not the content. The new string is not autoreleased, so each
    // successful read here is paired with a release.
    QVString* read = str(path.c_str())->stringWithContentsOfFile();
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->retainCount(), 1);
    EXPECT_EQ(text(read), "line 1\nline \xE4\xB8\xAD\n");
    read->release();

    const std::string empty = folder.path() + "/empty.txt";
    // Constructing the stream is enough to create the file with no bytes in it.
    std::ofstream(empty, std::ios::binary).flush();
    read = str(empty.c_str())->stringWithContentsOfFile();
    // An existing empty file gives an empty string; null is kept for a file that can't be read or
    // a receiver without a path.
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->length, 0);
    read->release();

    EXPECT_EQ(str((folder.path() + "/missing.txt").c_str())->stringWithContentsOfFile(), nullptr);
    EXPECT_EQ(QVString().stringWithContentsOfFile(), nullptr);

    // A written UTF-16 file is read back as its bytes (up to the first NUL).
    const std::string big(100000, 'q');
    const std::string bigPath = folder.path() + "/big.txt";
    std::ofstream(bigPath, std::ios::binary) << big;
    read = str(bigPath.c_str())->stringWithContentsOfFile();
    ASSERT_NE(read, nullptr);
    // The content has no line ending to convert, so the length must equal the file size, which
    // shows that a large file is read whole.
    EXPECT_EQ(read->length, 100000);
    read->release();
}
