/*
 * Tests the functions that turn a glyph's Unicode values into clean UTF-8: repairing odd maps,
 * encoding within a buffer limit, and normalising finished text in place. Small helpers wrap the
 * pointer interfaces so that each table row can compare plain vectors and strings. The tests share
 * no state, and one encoding row feeds the output of fix() into encode() to check the two steps
 * together.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pdf/GlyphText.h"

using namespace qv;

namespace {

// The function works in place and may lower the count: four codes can shrink to one, and the
// vector is then cut to the new length.
std::vector<uint32_t> fix(std::vector<uint32_t> codes)
{
    int count = static_cast<int>(codes.size());
    FixUnusualUnicodeMap(codes.data(), &count);
    codes.resize(count);
    return codes;
}

// Bytes of qv_unicodeToUTF8 into a 16-byte buffer, or "<0>" when it answers 0.
std::string encode(const std::vector<uint32_t>& codes, int bufferLength = 16)
{
    // The array is larger than the limit passed on, so a bufferLength above 64 must not be used
    // here.
    char buffer[64] = {};
    int n = qv_unicodeToUTF8(codes.data(), static_cast<int>(codes.size()), buffer, bufferLength);
    // Built from the returned length, as a result that fills the whole limit need not end in a
    // zero byte.
    return n == 0 ? std::string("<0>") : std::string(buffer, n);
}

std::string normalize(std::string text)
{
    std::vector<char> buffer(text.begin(), text.end());
    // The function is given no length, so the text needs this terminator; the result is read back
    // up to the terminator it leaves.
    buffer.push_back('\0');
    qv_normalizeUTF8Text(buffer.data());
    return std::string(buffer.data());
}

} // namespace

TEST(GlyphText, FixUnusualUnicodeMapTable)
{
    struct Row {
        std::vector<uint32_t> in, out;
    };
    // The well-known sequences are matched in exact order, and single unusable values become
    // U+FFFD.
    const Row rows[] = {
        {{0x09, 0x0D, 0x20, 0xA0}, {0x20}},
        {{0x0D, 0x09, 0x20, 0xA0}, {0x0D, 0x09, 0x20, 0xA0}},  // other order stays
        {{0x2D, 0xAD, 0x2010}, {0x2010}},
        {{0xAD, 0x2D, 0x2010}, {0xAD, 0x2D, 0x2010}},
        {{0xDC00}, {0xFFFD}},
        {{0xD800}, {0xFFFD}},
        {{0x0000}, {0xFFFD}},
        {{0xFFFF}, {0xFFFD}},
        {{0x41}, {0x41}},
        {{0xDC00, 0x41}, {0xDC00, 0x41}},  // only a single code is replaced
    };
    for (const Row& row : rows)
        EXPECT_EQ(fix(row.in), row.out);
}

TEST(GlyphText, UnicodeToUTF8Table)
{
    struct Row {
        const char* what;
        std::vector<uint32_t> codes;
        std::string bytes;
    };
    // The pair D83D DE00 joins to 0x10000 + 0xF400 + 0x200 = 0x1F600. Literals are split before
    // letters such as A, because a hex escape would otherwise take the letter as one more digit.
    const Row rows[] = {
        {"ascii", {0x41, 0x42}, "AB"},
        {"two and three bytes", {0xE9, 0x4E2D}, "\xC3\xA9\xE4\xB8\xAD"},
        {"leading BOM dropped", {0xFEFF, 0x41, 0x42}, "AB"},
        {"inner BOM kept", {0x41, 0xFEFF}, "A\xEF\xBB\xBF"},
        {"single radical kept", {0x2F08}, "\xE2\xBC\x88"},
        {"radical in a run dropped", {0x2F08, 0x4E00}, "\xE4\xB8\x80"},
        {"compatibility ideograph in a run dropped", {0xF900, 0x41}, "A"},
        {"surrogate pair joined", {0xD83D, 0xDE00}, "\xF0\x9F\x98\x80"},
        {"emoji beside text kept", {0x1F914, 0x41}, "\xF0\x9F\xA4\x94" "A"},
        {"CJK extension B kept", {0x20000, 0x4E00}, "\xF0\xA0\x80\x80\xE4\xB8\x80"},
        {"specials dropped", {0xFFF0, 0x41, 0xFFFE}, "A"},
        {"lone low surrogate is a replacement character", {0x41, 0xDC00}, "A\xEF\xBF\xBD"},
        {"high surrogate at the end", {0x41, 0xD800}, "<0>"},
        {"high surrogate before a letter", {0xD800, 0x41}, "<0>"},
        {"above U+10FFFF", {0x110000}, "<0>"},
        {"fixed lone surrogate gives no text", fix({0xDC00}), "<0>"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(encode(row.codes), row.bytes) << row.what;
}

TEST(GlyphText, UnicodeToUTF8BufferLimits)
{
    // Five 4-byte code points need 20 bytes: too many for the 16-byte buffer.
    EXPECT_EQ(encode({0x1F600, 0x1F601, 0x1F602, 0x1F603, 0x1F604}), "<0>");
    // Four code points of four bytes fill the limit of 16 exactly, so no room is set aside for a
    // terminator.
    EXPECT_EQ(encode({0x1F600, 0x1F601, 0x1F602, 0x1F603}).size(), 16u);
    // One byte and three bytes make four, over the limit of 3. The answer is 0 and not the part
    // that would fit.
    EXPECT_EQ(encode({0x41, 0x4E2D}, 3), "<0>");

    char buffer[4] = {};
    const uint32_t codes[] = {0x41};
    // Null pointers, a negative count and a zero buffer length each have to give 0.
    EXPECT_EQ(qv_unicodeToUTF8(nullptr, 1, buffer, 4), 0);
    EXPECT_EQ(qv_unicodeToUTF8(codes, 1, nullptr, 4), 0);
    EXPECT_EQ(qv_unicodeToUTF8(codes, -1, buffer, 4), 0);
    EXPECT_EQ(qv_unicodeToUTF8(codes, 1, buffer, 0), 0);
}

TEST(GlyphText, NormalizeTable)
{
    struct Row {
        const char* what;
        std::string in, out;
    };
    // Tab, carriage return and line feed each become one blank, so the pair \r\n leaves two. A
    // broken sequence loses only its own bytes: after a lone E4 the letter A stays. F4 90 80 80
    // would decode to 0x110000, just past the last code point.
    const Row rows[] = {
        {"line breaks become blanks", "a\tb\r\n", "a b  "},
        {"other controls dropped", "a\x01\x1F" "b", "ab"},
        {"lead byte without continuation", "\xE4" "A", "A"},
        {"valid sequences kept", "\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80", "\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80"},
        {"stray continuation bytes dropped", "a\x80\xBF" "b", "ab"},
        {"bytes F8 to FF dropped", "a\xF8\xFE\xFF" "b", "ab"},
        {"overlong two-byte form dropped", "\xC0\xAF" "x", "x"},
        {"overlong three-byte form dropped", "\xE0\x80\xAF" "x", "x"},
        {"encoded surrogate dropped", "\xED\xA0\x80" "x", "x"},
        {"above U+10FFFF dropped", "\xF4\x90\x80\x80" "x", "x"},
        {"truncated at the end", "x\xF0\x9F\x98", "x"},
        {"DEL kept", "a\x7F", "a\x7F"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(normalize(row.in), row.out) << row.what;
}
