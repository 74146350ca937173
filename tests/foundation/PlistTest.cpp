// Property-list reader: binary and XML lists written by Python's plistlib
// (tests/fixtures/plist), the documented edge cases and error messages, and
// malformed binary input that must end in Plist::Error.
#include "foundation/plist/Plist.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace qv;

// Binary mode and the stream-buffer iterator keep every byte, white space and zeros included. A
// file that can't be opened records a failure and gives an empty string; a fatal assertion isn't
// possible in a function that returns a value.
std::string readFixture(const char* name)
{
    std::ifstream in(std::string(PAPERLANE_FIXTURES_DIR) + "/plist/" + name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The size is passed explicitly, so zero bytes inside a binary list don't end it. Plist::Error
// passes through to the caller.
Plist::Object parse(const std::string& bytes)
{
    Plist::Object out;
    Plist::parseBuffer(bytes.data(), static_cast<int64_t>(bytes.size()), out);
    return out;
}

// Only Plist::Error is turned into text; another exception leaves the helper and fails the test.
// The text returned when nothing is thrown matches none of the messages expected below.
std::string errorOf(const std::string& bytes)
{
    try {
        parse(bytes);
    } catch (const Plist::Error& e) {
        return e.what();
    }
    return "(no error)";
}

// An empty body gives a plist element with no child, which the error cases use as a list without a
// root.
std::string xmlList(const std::string& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">" + body + "</plist>";
}

// A binary list from the bytes of each object (object 0 is the root), with
// one-byte offsets and references unless told otherwise.
std::string binaryList(const std::vector<std::string>& objects, int offsetSize = 1,
                       int referenceSize = 1)
{
    // The header is 8 bytes long, so object 0 starts at offset 8.
    std::string data = "bplist00";
    std::vector<size_t> offsets;
    for (const std::string& object : objects) {
        offsets.push_back(data.size());
        data += object;
    }
    // The offset table follows the last object directly. With a single one-byte object it starts
    // at 9, and the whole list is 9 + 1 + 32 = 42 bytes.
    const uint64_t tablePosition = data.size();
    // Offsets are written with the most significant byte first: 8 in four bytes is 00 00 00 08.
    for (size_t offset : offsets)
        for (int i = offsetSize - 1; i >= 0; --i)
            data += static_cast<char>((offset >> (8 * i)) & 0xFF);
    // The trailer is the last 32 bytes. Byte 6 holds the offset size, byte 7 the reference size,
    // bytes 8 to 15 the object count, bytes 16 to 23 the root's index and bytes 24 to 31 the table
    // position. The root index stays zero, which makes object 0 the root.
    std::string trailer(32, '\0');
    trailer[6] = static_cast<char>(offsetSize);
    trailer[7] = static_cast<char>(referenceSize);
    trailer[15] = static_cast<char>(objects.size());
    for (int i = 0; i < 8; ++i)
        trailer[24 + i] = static_cast<char>((tablePosition >> (8 * (7 - i))) & 0xFF);
    return data + trailer;
}

// Taking ints lets callers write values above 127, such as 0xA1, without a narrowing error. Zeros
// are kept, because each byte is appended by itself.
std::string bytes(std::initializer_list<int> values)
{
    std::string s;
    for (int v : values)
        s += static_cast<char>(v);
    return s;
}

// The tree both fixtures hold (see make-plist-fixtures.py).
void expectSampleTree(const Plist::Object& root)
{
    // A fatal assertion only leaves this helper, not the test that called it, so callers do
    // nothing after it.
    ASSERT_TRUE(root.is<Plist::Dictionary>());
    const auto& d = Plist::obj_cast<Plist::Dictionary>(root);
    EXPECT_EQ(d.size(), 15u);
    EXPECT_EQ(Plist::obj_cast<Plist::String>(d.at("ascii")), "Helvetica-Bold");
    EXPECT_EQ(Plist::obj_cast<Plist::String>(d.at("unicode")), "宋体 é 😀");
    // Twenty characters are more than the 14 that fit in the low half of a binary marker byte, so
    // the binary fixture needs the extended count here. The 16-element list below needs it as
    // well.
    EXPECT_EQ(Plist::obj_cast<Plist::String>(d.at("long")), "abcdefghijklmnopqrst");
    EXPECT_EQ(Plist::obj_cast<Plist::String>(d.at("empty")), "");
    EXPECT_EQ(Plist::obj_cast<Plist::Integer>(d.at("small")), 7);
    EXPECT_EQ(Plist::obj_cast<Plist::Integer>(d.at("negative")), -42);
    // Too large for 32 bits, so a reader that narrows integers fails here.
    EXPECT_EQ(Plist::obj_cast<Plist::Integer>(d.at("big")), (int64_t(1) << 40) + 3);
    // This number is 3425 / 512, which a double holds exactly, so comparing for equality is sound.
    EXPECT_EQ(Plist::obj_cast<Plist::Real>(d.at("real")), 6.689453125);
    EXPECT_TRUE(Plist::obj_cast<Plist::Boolean>(d.at("yes")));
    EXPECT_FALSE(Plist::obj_cast<Plist::Boolean>(d.at("no")));
    // Midnight UTC on 1 January 2001, the moment from which binary lists count their dates.
    EXPECT_EQ(Plist::obj_cast<Plist::Date>(d.at("when")).secondsSince1970(), 978307200);
    EXPECT_EQ(Plist::obj_cast<Plist::Data>(d.at("bytes")), (Plist::Data{0, 1, '\xfe', '\xff'}));
    const auto& list = Plist::obj_cast<Plist::Array>(d.at("list"));
    ASSERT_EQ(list.size(), 16u);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(Plist::obj_cast<Plist::Integer>(list[i]), i);
    const auto& fonts = Plist::obj_cast<Plist::Array>(d.at("fonts"));
    ASSERT_EQ(fonts.size(), 2u);
    const auto& times = Plist::obj_cast<Plist::Dictionary>(fonts[1]);
    EXPECT_EQ(Plist::obj_cast<Plist::Real>(times.at("width")), 0.25);
    EXPECT_EQ(Plist::obj_cast<Plist::String>(
                  Plist::obj_cast<Plist::Array>(times.at("names"))[1]),
              "b");
    const auto& shared = Plist::obj_cast<Plist::Array>(d.at("shared"));
    ASSERT_EQ(shared.size(), 2u);
    EXPECT_EQ(Plist::obj_cast<Plist::String>(shared[1]), "Arial");
    // Keys iterate in byte order.
    EXPECT_EQ(d.begin()->first, "ascii");
    EXPECT_EQ(d.rbegin()->first, "yes");
}

TEST(PlistTest, ReadsBinaryListWrittenByPlistlib)
{
    // The same parse call reads both fixtures, with nothing telling it the format, and the shared
    // helper requires the same tree from each.
    expectSampleTree(parse(readFixture("sample.bplist")));
}

TEST(PlistTest, ReadsXMLListWrittenByPlistlib)
{
    expectSampleTree(parse(readFixture("sample.xml")));
}

TEST(PlistTest, ObjectsCopyDeeplyAndCastsAreChecked)
{
    Plist::Object root = parse(readFixture("sample.bplist"));
    Plist::Object copy = root;
    // Changes the copy only. If the two objects shared their dictionary, the root would show the
    // new value in the next check.
    Plist::obj_cast<Plist::Dictionary>(copy)["ascii"] = Plist::String("changed");
    EXPECT_EQ(Plist::obj_cast<Plist::String>(Plist::obj_cast<Plist::Dictionary>(root).at("ascii")),
              "Helvetica-Bold");
    // The cast through a reference throws on a wrong type, while the cast through a pointer
    // returns null.
    EXPECT_THROW(Plist::obj_cast<Plist::Array>(root), Plist::bad_obj_cast);
    EXPECT_EQ(Plist::obj_cast<Plist::Array>(&root), nullptr);
    EXPECT_TRUE(Plist::Object().empty());
}

TEST(PlistTest, FailureLeavesOutputUnchanged)
{
    // The output starts with a known value, and the input fails only after its array has been
    // opened, so a half-built result stored too early would replace the 5.
    Plist::Object out = Plist::Integer(5);
    const std::string bad = xmlList("<array><foo/></array>");
    EXPECT_THROW(Plist::parseBuffer(bad.data(), static_cast<int64_t>(bad.size()), out),
                 Plist::Error);
    EXPECT_EQ(Plist::obj_cast<Plist::Integer>(out), 5);
}

TEST(PlistTest, XMLValues)
{
    auto value = [](const std::string& element) { return parse(xmlList(element)); };
    EXPECT_TRUE(Plist::obj_cast<Plist::Dictionary>(value("<dict/>")).empty());
    // When a key is repeated, the later value wins.
    EXPECT_EQ(Plist::obj_cast<Plist::Integer>(Plist::obj_cast<Plist::Dictionary>(
                  value("<dict><key>k</key><integer>1</integer><key>k</key><integer>2</integer></dict>"))
                  .at("k")),
              2);
    EXPECT_EQ(Plist::obj_cast<Plist::String>(value("<string/>")), "");
    EXPECT_EQ(Plist::obj_cast<Plist::String>(value("<string>a&amp;b&lt;</string>")), "a&b<");
    // Leading white space is skipped and reading stops at the first character that isn't a digit,
    // so " -42x" gives -42. Text with no digits gives 0, not an error.
    EXPECT_EQ(Plist::obj_cast<Plist::Integer>(value("<integer> -42x</integer>")), -42);
    EXPECT_EQ(Plist::obj_cast<Plist::Integer>(value("<integer>x</integer>")), 0);
    EXPECT_EQ(Plist::obj_cast<Plist::Real>(value("<real>6.689453125</real>")), 6.689453125);
    // The line feed inside the base64 text is skipped, leaving QUJD, which is ABC.
    EXPECT_EQ(Plist::obj_cast<Plist::Data>(value("<data>QUJ\nD</data>")), (Plist::Data{'A', 'B', 'C'}));
    EXPECT_EQ(Plist::obj_cast<Plist::Data>(value("<data>QQ==</data>")), (Plist::Data{'A'}));
    EXPECT_EQ(Plist::obj_cast<Plist::Data>(value("<data>QUI=</data>")), (Plist::Data{'A', 'B'}));
    // A last group without its padding is dropped: QQ gives no bytes, where QQ== gives A.
    EXPECT_TRUE(Plist::obj_cast<Plist::Data>(value("<data>QQ</data>")).empty());
    EXPECT_EQ(Plist::obj_cast<Plist::Date>(value("<date>2001-01-01T00:00:00Z</date>")).secondsSince1970(),
              978307200);
    // Times before 1970 are negative, so -1 is a proper result here and no error mark.
    EXPECT_EQ(Plist::obj_cast<Plist::Date>(value("<date>1969-12-31T23:59:59Z</date>")).secondsSince1970(),
              -1);
    // Bytes that aren't UTF-8 reach the string unchanged.
    EXPECT_EQ(Plist::obj_cast<Plist::String>(value("<string>\xE9</string>")), "\xE9");
}

TEST(PlistTest, RealsIgnoreTheProcessLocale)
{
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    // Copied at once, because a later setlocale call may overwrite the string that the first one
    // returned.
    const std::string saved = previous ? previous : "C";
    // The French locale is tried only when the German one can't be set. A failed call leaves the
    // locale as it was, so skipping needs no restore.
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8") && !std::setlocale(LC_NUMERIC, "fr_FR.UTF-8"))
        GTEST_SKIP() << "no decimal-comma locale installed";
    // Under a decimal comma, a conversion that follows the locale would stop at the point and
    // return 6. The old locale is put back before the check.
    const double value = Plist::obj_cast<Plist::Real>(parse(xmlList("<real>6.5</real>")));
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_EQ(value, 6.5);
}

TEST(PlistTest, ErrorMessages)
{
    struct Case {
        const char* name;
        std::string input;
        std::string message;
    };
    // Messages are compared whole. In the binary cases, 0x55 promises five characters and 0xA3
    // three references, but only two bytes stand before the offset table. The dictionary 0xD1
    // takes object 1, the integer 5, as its key.
    const std::vector<Case> cases = {
        {"xml syntax", "<plist><dict></plist>", "Plist: XML parsed with error Start-end tags mismatch"},
        {"unknown element", xmlList("<array><foo/></array>"), "Plist: XML unknown node type foo"},
        {"no root element", xmlList(""), "Plist: XML unknown node type "},
        {"key missing", xmlList("<dict><string>a</string></dict>"),
         "Plist: XML dictionary key expected but not found"},
        {"value missing", xmlList("<dict><key>k</key></dict>"),
         "Plist: XML dictionary value expected for key kbut not found"},
        {"key after key", xmlList("<dict><key>k</key><key>j</key></dict>"),
         "Plist: XML dictionary value expected for key kbut found another key node"},
        {"binary 0x80", binaryList({bytes({0x80})}), "This type is not supported"},
        {"binary null", binaryList({bytes({0x00})}), "Plist: null byte encountered, unsure how to parse"},
        {"binary fill", binaryList({bytes({0x0F})}), "Plist: fill byte encountered, unsure how to parse"},
        {"binary unknown", binaryList({bytes({0x0C})}), "Plist: unknown header \x0C"},
        {"string past table", binaryList({bytes({0x55, 'a', 'b'})}), "Out of bounds getRange"},
        {"array past table", binaryList({bytes({0xA3, 1, 1})}), "Out of bounds getRange"},
        {"key not a string", binaryList({bytes({0xD1, 1, 1}), bytes({0x10, 5})}),
         "Error parsing dictionary.  Key can't be parsed as a string"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(errorOf(c.input), c.message) << c.name;

    Plist::Object out;
    // A null buffer is refused even with a size above zero, and a size of zero is refused even
    // with a real pointer.
    EXPECT_THROW(Plist::parseBuffer(nullptr, 4, out), Plist::Error);
    try {
        Plist::parseBuffer("x", 0, out);
        FAIL();
    } catch (const Plist::Error& e) {
        EXPECT_STREQ(e.what(), "Plist: Empty plist data");
    }
    Plist::Date date(0);
    // A date part out of range has to throw; it must not wrap into some other date.
    EXPECT_THROW(date.set(1, 1, 2000000001, 0, 0, 0), Plist::Error);
}

TEST(PlistTest, BinaryValues)
{
    EXPECT_TRUE(Plist::obj_cast<Plist::Boolean>(parse(binaryList({bytes({0x09})}))));
    EXPECT_FALSE(Plist::obj_cast<Plist::Boolean>(parse(binaryList({bytes({0x08})}))));
    // Marker 0x33 and eight zero bytes are the double 0.0, so the date is the format's own
    // starting point, 978307200 seconds after 1970.
    EXPECT_EQ(Plist::obj_cast<Plist::Date>(parse(binaryList({bytes({0x33, 0, 0, 0, 0, 0, 0, 0, 0})})))
                  .secondsSince1970(),
              978307200);
    // 4-byte real widened to double: 1.5f.
    EXPECT_EQ(Plist::obj_cast<Plist::Real>(parse(binaryList({bytes({0x22, 0x3F, 0xC0, 0, 0})}))), 1.5);
    // Integers shorter than 8 bytes are unsigned.
    EXPECT_EQ(Plist::obj_cast<Plist::Integer>(parse(binaryList({bytes({0x11, 0xFF, 0xFE})}))), 65534);
    // Extended count form: 0x5F 0x10 0x14 is a 20-byte string.
    EXPECT_EQ(Plist::obj_cast<Plist::String>(
                  parse(binaryList({bytes({0x5F, 0x10, 0x14}) + "abcdefghijklmnopqrst"}))),
              "abcdefghijklmnopqrst");
    // UTF-16: a surrogate pair and a lone surrogate (kept valid as U+FFFD).
    EXPECT_EQ(Plist::obj_cast<Plist::String>(
                  parse(binaryList({bytes({0x63, 0xD8, 0x3D, 0xDE, 0x00, 0xD8, 0x00})}))),
              "😀\xEF\xBF\xBD");
    // Two-byte offsets and references.
    EXPECT_EQ(Plist::obj_cast<Plist::Array>(parse(binaryList({bytes({0xA1, 0, 1}), bytes({0x09})}, 2, 2)))
                  .size(),
              1u);
}

// Malformed binary structure the format's own checks don't cover: each is
// rejected with Plist::Error instead of recursing forever or reading outside
// the buffer.
TEST(PlistTest, RejectsMalformedBinaryStructure)
{
    // Holds only a part of the message, which is searched for in the error text, unlike the whole
    // messages compared in ErrorMessages.
    struct Case {
        const char* name;
        std::string input;
        const char* messagePart;
    };
    // Header and zeros make 18 bytes, fewer than the 32 of the trailer.
    std::string shortData = "bplist00" + std::string(10, '\0');
    std::string tableBeyondEnd = binaryList({bytes({0x09})});
    // The last byte is the lowest one of the table position. It goes from 9 to 127, past the end
    // of the 42-byte list.
    tableBeyondEnd[tableBeyondEnd.size() - 1] = '\x7F';
    std::string zeroOffsetSize = binaryList({bytes({0x09})});
    zeroOffsetSize[zeroOffsetSize.size() - 32 + 6] = 0;
    // An array with an extended count of 0x7FFFFFFFFFFFFFFF. With a reference size of zero, count
    // times size is 0, so a check of the byte range alone would let it through.
    std::string zeroReferenceSize = binaryList({bytes({0xAF, 0x13, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})});
    zeroReferenceSize[zeroReferenceSize.size() - 32 + 7] = 0;
    // With two one-byte objects the table starts at 10, so replacing that byte moves the root's
    // offset from 8 to 64. The count 0x8000000000000001 doubles to 2 in 64 bits, so the UTF-16 and
    // dictionary cases need a check that survives the overflow. The list without objects fails
    // because even the root's reference 0 is out of range.
    const std::vector<Case> cases = {
        {"self cycle", binaryList({bytes({0xA1, 0})}), "cycle"},
        {"two-object cycle", binaryList({bytes({0xA1, 1}), bytes({0xA1, 0})}), "cycle"},
        {"cycle through a dictionary value", binaryList({bytes({0xD1, 1, 0}), bytes({0x51, 'k'})}), "cycle"},
        {"reference past offset table", binaryList({bytes({0xA1, 9})}), "reference out of range"},
        {"offset past object table", binaryList({bytes({0x09}), bytes({0x09})}).replace(10, 1, "\x40"), "offset out of range"},
        {"shorter than trailer", shortData, "shorter than its trailer"},
        {"header only", "bplist00", "shorter than its trailer"},
        {"offset table beyond data", tableBeyondEnd, "offset table starts beyond"},
        {"zero offset size", zeroOffsetSize, "zero offset or reference size"},
        {"zero reference size with huge count", zeroReferenceSize, "zero offset or reference size"},
        {"huge data count", binaryList({bytes({0x4F, 0x13, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})}), "Out of bounds getRange"},
        {"huge UTF-16 count", binaryList({bytes({0x6F, 0x13, 0x80, 0, 0, 0, 0, 0, 0, 1})}), "Out of bounds getRange"},
        {"huge dictionary count", binaryList({bytes({0xDF, 0x13, 0x80, 0, 0, 0, 0, 0, 0, 1})}), "Out of bounds getRange"},
        {"count that isn't an integer", binaryList({bytes({0x5F, 0x22, 0, 0, 0, 0})}), "count is not an integer"},
        {"NaN date", binaryList({bytes({0x33, 0x7F, 0xF8, 0, 0, 0, 0, 0, 0})}), "date out of range"},
        {"empty offset table", binaryList({}), "reference out of range"},
    };
    for (const Case& c : cases)
        EXPECT_NE(errorOf(c.input).find(c.messagePart), std::string::npos)
            << c.name << ": " << errorOf(c.input);
}

// Deeply nested but acyclic arrays end in an error, not a stack overflow.
TEST(PlistTest, RejectsNestingDeeperThanTheLimit)
{
    std::vector<std::string> objects;
    const int depth = 100000;
    for (int i = 0; i < depth; ++i) {
        const int next = i + 1;
        // Each object is an array of one element that refers to the next object, high byte first:
        // object 255 is A1 00 01 00. Three bytes are needed because the indices go beyond 65535.
        objects.push_back(bytes({0xA1, next >> 16 & 0xFF, next >> 8 & 0xFF, next & 0xFF}));
    }
    objects.push_back(bytes({0x09}));
    EXPECT_THROW(parse(binaryList(objects, 4, 3)), Plist::Error);

    // The same depth in XML, with every element closed properly, so the nesting is the only thing
    // to object to.
    std::string xml;
    for (int i = 0; i < depth; ++i)
        xml += "<array>";
    for (int i = 0; i < depth; ++i)
        xml += "</array>";
    EXPECT_THROW(parse(xmlList(xml)), Plist::Error);
}

// Truncations and random byte mutations of a real binary list either parse or
// throw Plist::Error; nothing else escapes (and, under the address sanitizer,
// nothing reads outside the buffer).
TEST(PlistTest, FuzzedBinaryListsParseOrThrowPlistError)
{
    const std::string valid = readFixture("sample.bplist");
    // An empty fixture would make the remainders below divide by zero.
    ASSERT_FALSE(valid.empty());
    // Both a parsed list and a Plist::Error count as success. Another standard exception is
    // reported with its kind and round, which is enough to find the input again.
    auto check = [](const std::string& input, const char* what, size_t round) {
        // Parse from an exactly-sized heap copy so any over-read is caught.
        std::vector<char> copy(input.begin(), input.end());
        try {
            Plist::Object out;
            Plist::parseBuffer(copy.data(), static_cast<int64_t>(copy.size()), out);
        } catch (const Plist::Error&) {
        } catch (const std::exception& e) {
            ADD_FAILURE() << what << " " << round << ": " << e.what();
        }
    };
    // A cut list has lost its real trailer, so whatever its last 32 bytes happen to be is read as
    // one.
    for (size_t length = 1; length < valid.size(); ++length)
        check(valid.substr(0, length), "truncated to", length);
    // Dropping bytes from the front keeps the trailer but shifts everything.
    for (size_t cut = 1; cut + 8 < valid.size(); ++cut)
        check("bplist00" + valid.substr(8 + cut), "front cut", cut);

    // The seed is fixed and the numbers are reduced with plain remainders, so a reported round
    // gives the same input on each run.
    std::mt19937 random(20261213);
    for (size_t round = 0; round < 20000; ++round) {
        std::string mutated = valid;
        const int edits = 1 + static_cast<int>(random() % 4);
        for (int e = 0; e < edits; ++e) {
            const size_t at = random() % mutated.size();
            // Overwrites a byte, flips one of its bits, or puts in one of seven chosen values.
            // That list starts with a zero byte, so it is indexed by a fixed count and not
            // measured as a string.
            switch (random() % 3) {
            case 0: mutated[at] = static_cast<char>(random()); break;
            case 1: mutated[at] = static_cast<char>(mutated[at] ^ (1 << (random() % 8))); break;
            default: mutated[at] = "\x00\x01\x0F\x10\x7F\x80\xFF"[random() % 7]; break;
            }
        }
        // About one input in four is also shortened, to a length from 8 up to one byte less than
        // the full list.
        if (random() % 4 == 0)
            mutated.resize(8 + random() % (mutated.size() - 8));
        check(mutated, "mutation", round);
    }
}

} // namespace
