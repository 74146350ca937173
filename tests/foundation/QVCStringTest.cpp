/*
 * Runs the C string helpers on ordinary, damaged and null input: UTF-8 counting, decoding and
 * conversion, file names, random names, text search, currency texts, line reading, file opening
 * and checked allocation. Many tests walk a table of rows and print the failing row's input, so a
 * new case usually needs just one more row. Damaged UTF-8 is treated differently by each function
 * (replaced, refused, dropped or just counted), and the tables pin down which. Tests that touch
 * files work in a scratch folder created inside the test. The last test lowers a limit of the
 * whole process and has to put it back.
 */
#include "foundation/QVCString.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <new>

#include <sys/resource.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace qv;

namespace {

// Takes bytes as numbers, so a byte followed by a letter such as 0x80, 0x41 needs no care: in a
// literal, "\x80A" would be read as one overlong escape.
std::string bytes(std::initializer_list<unsigned char> list)
{
    return std::string(list.begin(), list.end());
}

using qvtest::ScratchFolder;

} // namespace

TEST(Utf8Length, CountsCharactersLenientlyOnMalformedInput)
{
    // A lead byte counts as one character together with the continuation bytes that really follow
    // it. In C3 28 the lead is cut at once, so it counts 1 and the "(" counts 1 more, giving 2.
    struct Row {
        std::string text;
        int32_t expected;
    } rows[] = {
        {"", 0},
        {"abc", 3},
        {"a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80", 4}, // aé中😀
        {bytes({0xC3, 0x28}), 2},                     // sequence cut by a non-continuation byte
        {bytes({0x80}), 1},                           // stray continuation byte
        {bytes({0xE4, 0xB8}), 1},                     // cut short by the end
        {bytes({0xFF, 0x41}), 2},
    };
    for (const Row& row : rows)
        EXPECT_EQ(qv_utf8_length(row.text.c_str()), row.expected) << testing::PrintToString(row.text);
    EXPECT_EQ(qv_utf8_length(nullptr), 0);
}

TEST(Utf8Decode, DecodesAndReplacesInvalidSequences)
{
    // The third member is the number of bytes consumed, which is what a caller advances by.
    // Invalid input still consumes at least one byte, so a decoding loop moves on. Overlong,
    // surrogate and out-of-range forms are consumed whole, while a broken sequence ends before the
    // first byte that does not continue it: FC 80 41 uses 2 and leaves the "A".
    struct Row {
        std::string input;
        uint32_t codePoint;
        int used;
    } rows[] = {
        {"A", 0x41, 1},
        {"\xC3\xA9", 0xE9, 2},
        {"\xE4\xB8\xAD", 0x4E2D, 3},
        {"\xF0\x9F\x98\x80", 0x1F600, 4},
        {bytes({0xC0, 0x80}), 0xFFFD, 2},             // overlong
        {bytes({0xED, 0xA0, 0x80}), 0xFFFD, 3},       // surrogate
        {bytes({0xF4, 0x90, 0x80, 0x80}), 0xFFFD, 4}, // above U+10FFFF
        {bytes({0xE4, 0x28}), 0xFFFD, 1},             // cut by a non-continuation byte
        {bytes({0xFF}), 0xFFFD, 1},
        {bytes({0x80}), 0xFFFD, 1},
        {bytes({0xF8, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80}), 0xFFFD, 5}, // five-byte form
        {bytes({0xFC, 0x80, 0x41}), 0xFFFD, 2},
    };
    for (const Row& row : rows) {
        // No row expects 0, so a decoder that left the output untouched would fail here.
        uint32_t cp = 0;
        const int used = qv_utf8_decode(reinterpret_cast<const unsigned char*>(row.input.data()),
                                        static_cast<int>(row.input.size()), &cp);
        EXPECT_EQ(cp, row.codePoint) << testing::PrintToString(row.input);
        EXPECT_EQ(used, row.used) << testing::PrintToString(row.input);
    }
    uint32_t cp = 0;
    // A null source consumes nothing, whatever length is claimed.
    EXPECT_EQ(qv_utf8_decode(nullptr, 4, &cp), 0);
    // A length shorter than the sequence cuts it.
    EXPECT_EQ(qv_utf8_decode(reinterpret_cast<const unsigned char*>("\xE4\xB8\xAD"), 2, &cp), 2);
    EXPECT_EQ(cp, 0xFFFDu);
}

TEST(Utf8ToUtf16, WritesSurrogatePairsAndReportsShortBuffers)
{
    const char* emoji = "\xF0\x9F\x98\x80";
    char16_t out[4] = {};
    int status = 99;
    // The result is in bytes, not units. U+1F600 less 0x10000 is 0xF600: its upper ten bits, 0x3D,
    // give D83D and its lower ten, 0x200, give DE00, so two units make 4 bytes.
    EXPECT_EQ(qv_utf8_to_utf16(emoji, 4, out, sizeof out, &status), 4);
    EXPECT_EQ(status, QV_UTF16_OK);
    EXPECT_EQ(out[0], 0xD83D);
    EXPECT_EQ(out[1], 0xDE00);

    // Too small for the pair: nothing written.
    char16_t small[1] = {0x1234};
    // The size argument is in bytes too: 2 bytes have room for one unit, and half a surrogate pair
    // must not be written.
    EXPECT_EQ(qv_utf8_to_utf16(emoji, 4, small, 2, &status), 0);
    EXPECT_EQ(status, QV_UTF16_BUFFER_TOO_SMALL);
    EXPECT_EQ(small[0], 0x1234);

    // Counting only.
    EXPECT_EQ(qv_utf8_to_utf16(emoji, 4, nullptr, 0, &status), 4);
    EXPECT_EQ(status, QV_UTF16_OK);

    // What fits is kept and counted.
    char16_t part[2] = {};
    // "a" and "b" fill all 4 bytes, so the emoji no longer fits. The status tells this result
    // apart from a complete conversion of the same length.
    EXPECT_EQ(qv_utf8_to_utf16("ab\xF0\x9F\x98\x80", 6, part, 4, &status), 4);
    EXPECT_EQ(status, QV_UTF16_BUFFER_TOO_SMALL);
    EXPECT_EQ(part[1], u'b');

    // Invalid input becomes U+FFFD.
    EXPECT_EQ(qv_utf8_to_utf16("\xFF", 1, out, sizeof out, &status), 2);
    EXPECT_EQ(out[0], 0xFFFD);

    EXPECT_EQ(qv_utf8_to_utf16(nullptr, 4, out, sizeof out, &status), 0);
    EXPECT_EQ(status, QV_UTF16_NULL_SOURCE);

    // Overlapping buffers are refused.
    char16_t shared[8] = {};
    auto* asBytes = reinterpret_cast<char*>(shared);
    // The source now occupies bytes 0 to 3 of the buffer that is also given as the destination.
    std::memcpy(asBytes, "abcd", 4);
    EXPECT_EQ(qv_utf8_to_utf16(asBytes, 4, shared, sizeof shared, &status), 0);
    EXPECT_EQ(status, QV_UTF16_OVERLAP);
    // A partial overlap counts as well: the destination starts at byte 2, inside the source's
    // bytes 0 to 3.
    EXPECT_EQ(qv_utf8_to_utf16(asBytes, 4, shared + 1, 8, &status), 0);
    EXPECT_EQ(status, QV_UTF16_OVERLAP);
}

TEST(CheckUtf8, ReportsWellFormednessAndAscii)
{
    // The result packs two flags: the low byte is 1 for well-formed text, the high byte is 1 when
    // it is also pure ASCII. Malformed text clears both, even where some of its bytes are ASCII.
    struct Row {
        std::string text;
        uint16_t expected;
    } rows[] = {
        {"", 0x0101},
        {"abc", 0x0101},
        {"\xC3\xA9", 0x0001},
        {"a\xE4\xB8\xAD", 0x0001},
        {bytes({0xC3}), 0x0000},       // open sequence at the end
        {bytes({0x80, 0x41}), 0x0000}, // continuation byte as lead
        {bytes({0x41, 0x80}), 0x0000},
        {bytes({0xE4, 0x41, 0x41}), 0x0000},
    };
    for (const Row& row : rows)
        EXPECT_EQ(qv_checkUTF8(row.text.c_str()), row.expected) << testing::PrintToString(row.text);
}

// A wrapped line joins the next with no blank after a dash set close to
// the word it ends, or at a character of a script written without blanks.
TEST(LineJoins, DashesOnAWordAndScriptsWithoutBlanks)
{
    // A dash needs a word directly before it, so a lone dash or one after a blank does not join.
    // The ASCII hyphen of "word-" does not count as a joining dash.
    const std::pair<const char*, bool> dashes[] = {
        {"1536\u2013", true}, {"rate\u2014", true}, {"well\u2010", true}, {"word \u2013", false},
        {"\u2013", false},    {"word-", false},      {"word", false},       {"", false},
    };
    for (const auto& [text, joins] : dashes)
        EXPECT_EQ(qv_utf8_endsInJoiningDash(text, static_cast<int>(std::strlen(text))), joins) << text;
    // One sample each of Han, Hiragana, Hangul, Thai, a fullwidth bracket and a Han character
    // above U+FFFF, which shows that code points beyond 16 bits are covered.
    for (const uint32_t c : {0x4E2Du, 0x3042u, 0xAC00u, 0x0E01u, 0xFF08u, 0x20000u})
        EXPECT_TRUE(qv_isWrittenWithoutBlanks(c)) << std::hex << c;
    // Dashes and the minus sign are refused here although U+2013 can join lines, because that case
    // belongs to the dash check above.
    for (const uint32_t c : {0x41u, 0xE9u, 0x0416u, 0x2212u, 0x2013u, 0x10D0u, 0xE000u})
        EXPECT_FALSE(qv_isWrittenWithoutBlanks(c)) << std::hex << c;
}

TEST(Utf8ToWide, ConvertsAndRefusesBadLeadBytes)
{
    // The result is a zero-terminated block that the caller frees with std::free. The emoji takes
    // two of its units.
    char16_t* wide = qv_utf8ToWide("a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80");
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(std::u16string(wide), u"a\u00E9\u4E2D\U0001F600");
    std::free(wide);

    EXPECT_EQ(qv_utf8ToWide(nullptr), nullptr);
    // One bad lead byte refuses the whole text, even after a good "a". This differs from
    // qv_utf8_to_utf16, which puts U+FFFD in place of a bad byte.
    EXPECT_EQ(qv_utf8ToWide("a\x80"), nullptr);
    EXPECT_EQ(qv_utf8ToWide("\xF8\x80\x80\x80\x80"), nullptr);

    // A sequence cut by the end of the text is dropped, nothing is read past it.
    wide = qv_utf8ToWide("ab\xE4\xB8");
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(std::u16string(wide), u"ab");
    std::free(wide);

    // Empty text is not an error: it returns a block holding just the terminator, which still has
    // to be freed.
    wide = qv_utf8ToWide("");
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(wide[0], 0);
    std::free(wide);
}

TEST(SanitizeFileName, KeepsSafeCharactersOfTheLastComponent)
{
    // The output size includes the terminator, so "abcdef" in 4 bytes becomes "abc". A name with
    // no usable character becomes "invalid_name", which is cut to size like any other: 5 bytes
    // give "inva". With 6 bytes, two three-byte characters would need 7, so just the first is
    // kept.
    struct Row {
        const char* path;
        unsigned outSize;
        const char* expected;
    } rows[] = {
        {"C:\\dir\\a b?.pdf", 64, "a_b_.pdf"},
        {"/home/x/report-1_v2.pdf", 64, "report-1_v2.pdf"},
        {"dir/", 64, "invalid_name"},
        {"??", 64, "invalid_name"},
        {"abcdef", 4, "abc"},
        {"\xE6\x96\x87\xE4\xBB\xB6.pdf", 64, "\xE6\x96\x87\xE4\xBB\xB6.pdf"}, // 文件.pdf
        {"\xE6\x96\x87\xE4\xBB\xB6", 6, "\xE6\x96\x87"},                       // no half characters
        {"a:b|c*d\"e<f>g", 64, "a_b_c_d_e_f_g"},
        {"??", 5, "inva"},
        {"", 64, "invalid_name"},
        {"x/", 6, "inval"},
    };
    for (const Row& row : rows) {
        // Must be at least as large as the biggest output size in the table.
        char out[64];
        // Filling with a visible letter makes a forgotten terminator show up as trailing Z's in
        // the comparison.
        std::memset(out, 'Z', sizeof out);
        qv_sanitizeFileName(row.path, out, row.outSize);
        EXPECT_STREQ(out, row.expected) << row.path << " / " << row.outSize;
    }
    char out[4] = {'Z', 'Z', 'Z', 'Z'};
    // A null path yields an empty string, not the "invalid_name" that an empty path gives.
    qv_sanitizeFileName(nullptr, out, sizeof out);
    EXPECT_EQ(out[0], '\0');
    qv_sanitizeFileName("abc", out, 0); // nothing written, no crash
    qv_sanitizeFileName("abc", nullptr, 4);
}

TEST(RandomNames, DrawFromTheAlphabetOnEveryThread)
{
    const std::string upper = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    const std::string mixed = upper + "abcdefghijklmnopqrstuvwxyz";

    char name[17];
    // Lowercase "x" is outside the uppercase set, so a position left unwritten among the first 8
    // is caught by the search below.
    std::memset(name, 'x', sizeof name);
    EXPECT_EQ(qv_randomUppercaseAlphanumericString(name, 8), 8);
    EXPECT_EQ(std::strlen(name), 8u);
    EXPECT_EQ(std::string(name).find_first_not_of(upper), std::string::npos);

    // Every character of a long draw is used, and nothing outside the set.
    std::set<char> seen;
    // 200 draws of 16 make 3200 characters from a set of 62, about 52 of each. A character that
    // never turns up therefore points to an alphabet cut short or a skewed draw, not to bad luck.
    for (int i = 0; i < 200; ++i) {
        qv_randomAlphanumericString(name, 16);
        ASSERT_EQ(std::string(name).find_first_not_of(mixed), std::string::npos) << name;
        seen.insert(name, name + 16);
    }
    EXPECT_EQ(seen.size(), mixed.size());

    // Threads seed their own generators: their names differ.
    std::vector<std::string> names(8);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < names.size(); ++t) {
        threads.emplace_back([&names, t] {
            char id[17];
            qv_randomUppercaseAlphanumericString(id, 16);
            names[t] = id;
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size());

    char out[4] = {'Z', 'Z', 'Z', 'Z'};
    // An empty alphabet has nothing to draw from and leaves an empty string, whereas a length of 0
    // writes nothing at all, not even a terminator.
    qv_randomString(out, 3, "");
    EXPECT_EQ(out[0], '\0');
    out[0] = 'Z';
    qv_randomString(out, 0, "AB");
    EXPECT_EQ(out[0], 'Z');
    // A length of 3 writes 4 bytes, terminator included, so the buffer must be one larger than the
    // length.
    qv_randomString(out, 3, "Q");
    EXPECT_STREQ(out, "QQQ");
}

TEST(StrCaseStr, FindsIgnoringAsciiCase)
{
    const char* hay = "Hello World";
    // The match is returned as a pointer into the searched text, so its offset can be checked:
    // "World" starts at 6.
    EXPECT_EQ(qv_strcasestr(hay, "WORLD"), hay + 6);
    EXPECT_EQ(qv_strcasestr(hay, ""), hay);
    EXPECT_EQ(qv_strcasestr(hay, "worlds"), nullptr);
    EXPECT_EQ(qv_strcasestr(hay, "xyz"), nullptr);
    // The attempt at index 0 fails on its third character, and the search must restart at index 1
    // instead of after the characters already compared.
    EXPECT_STREQ(qv_strcasestr("aaab", "AAB"), "aab");
    EXPECT_EQ(qv_strcasestr(nullptr, "a"), nullptr);
}

TEST(CurrencySymbols, TableHoldsTheSymbolsInMatchOrder)
{
    // Stops the test when the count is wrong, because the lines below read fixed positions up to
    // 53.
    ASSERT_EQ(qv_currencySymbolTextCount, 54);
    EXPECT_STREQ(qv_currencySymbolTexts[0], "USD");
    EXPECT_STREQ(qv_currencySymbolTexts[20], "Bs.S");
    EXPECT_STREQ(qv_currencySymbolTexts[21], "z\xC5\x82");
    // Longer signs come before "$" so "HK$" is matched whole.
    EXPECT_STREQ(qv_currencySymbolTexts[22], "HK$");
    EXPECT_STREQ(qv_currencySymbolTexts[26], "$");
    EXPECT_STREQ(qv_currencySymbolTexts[27], "\xE2\x82\xAC");
    EXPECT_STREQ(qv_currencySymbolTexts[53], "\xEF\xBC\x84");
    // Just the low byte, well-formedness, is compared: the table mixes ASCII texts such as "USD"
    // with others, so the ASCII flag varies.
    for (int i = 0; i < qv_currencySymbolTextCount; ++i)
        EXPECT_EQ(qv_checkUTF8(qv_currencySymbolTexts[i]) & 0xFF, 1) << i;
}

TEST(CurrencySymbols, TextsAtTheStartAndTheEnd)
{
    // Lengths are in bytes, so the euro sign counts 3. "12 HK$" must give 3 and not the 1 of its
    // final "$". "zero" shares its first byte with "z\xC5\x82" but matches nothing.
    const struct {
        const char* text;
        size_t atStart;
        size_t atEnd;
    } cases[] = {
        {"HK$ 12", 3, 0},
        {"12 HK$", 0, 3},
        {"$12", 1, 0},
        {"12\xE2\x82\xAC", 0, 3},
        {"\xE2\x82\xAC", 3, 0},   // a currency alone ends with none shorter than itself
        {"z\xC5\x82oty", 3, 0},
        {"zero", 0, 0},
        {"12 USD", 0, 3},
        {"USD", 3, 0},
        {"word", 0, 0},
        {"", 0, 0},
    };
    for (const auto& c : cases) {
        const size_t length = std::strlen(c.text);
        EXPECT_EQ(qv_currencyTextLengthAt(c.text, length), c.atStart) << c.text;
        EXPECT_EQ(qv_currencyTextLengthBefore(c.text, length), c.atEnd) << c.text;
    }
    // Each text of the list is found at either end of a longer text.
    for (int i = 0; i < qv_currencySymbolTextCount; ++i) {
        const std::string symbol = qv_currencySymbolTexts[i];
        // The added "1" matters at the end: a text that is nothing but a currency gives 0 there,
        // as the "USD" row shows.
        const std::string before = symbol + "1", after = "1" + symbol;
        EXPECT_GT(qv_currencyTextLengthAt(before.data(), before.size()), 0u) << symbol;
        // This check sees one byte and can merely rule texts out. It has to accept the first byte
        // of every listed text, or a caller filtering by it would miss that currency.
        EXPECT_TRUE(qv_currencyTextMayStartWith(symbol[0])) << symbol;
        EXPECT_GT(qv_currencyTextLengthBefore(after.data(), after.size()), 0u) << symbol;
    }
    EXPECT_FALSE(qv_currencyTextMayStartWith('a'));
    EXPECT_FALSE(qv_currencyTextMayStartWith('1'));
}

TEST(ReadFileLines, StripsLineEndsAndTheByteOrderMark)
{
    ScratchFolder folder;
    // The literal is split after the mark because "f" is a hexadecimal digit and would otherwise
    // be taken into the \xBF escape.
    const std::string path =
        folder.write("lines.txt", "\xEF\xBB\xBF" "first\r\nsecond\n\nlast without end");
    std::vector<std::string> lines;
    // The callback has no captures, so the list travels through the context pointer. Each line is
    // copied into a string of its own.
    qv_readFileLines(path.c_str(), &lines, [](void* context, const char* line) {
        static_cast<std::vector<std::string>*>(context)->push_back(line);
    });
    EXPECT_EQ(lines, (std::vector<std::string>{"first", "second", "", "last without end"}));

    // A line longer than the buffer arrives in pieces.
    const std::string longPath = folder.write("long.txt", std::string(5000, 'x') + "\n");
    // The callback appends, so lines left from the first file would spoil the count.
    lines.clear();
    qv_readFileLines(longPath.c_str(), &lines, [](void* context, const char* line) {
        static_cast<std::vector<std::string>*>(context)->push_back(line);
    });
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].size() + lines[1].size(), 5000u);

    testing::internal::CaptureStderr();
    int calls = 0;
    // A file that cannot be opened is reported on stderr with its path, and the callback is not
    // called at all.
    qv_readFileLines((folder.path() + "/missing.txt").c_str(), &calls,
                     [](void* context, const char*) { ++*static_cast<int*>(context); });
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(calls, 0);
    EXPECT_NE(err.find("无法打开文件: "), std::string::npos);
    EXPECT_NE(err.find("missing.txt"), std::string::npos);
}

TEST(Fopen, OpensUtf8NamesAndRejectsNulls)
{
    ScratchFolder folder;
    const std::string path = folder.write("\xE6\x96\x87\xE4\xBB\xB6.txt", "x");
    FILE* file = qv_fopen(path.c_str(), "rb");
    // Stops here on failure, since fgetc must not be given a null stream.
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(std::fgetc(file), 'x');
    std::fclose(file);
    EXPECT_EQ(qv_fopen(nullptr, "r"), nullptr);
    EXPECT_EQ(qv_fopen(path.c_str(), nullptr), nullptr);
    EXPECT_EQ(qv_fopen((folder.path() + "/none").c_str(), "r"), nullptr);
}

TEST(CallocChecked, ReturnsMemoryOrNullForEmptyArrays)
{
    // Null stands for an empty array and not for failure, which throws instead, as the next test
    // shows.
    EXPECT_EQ(qv_callocChecked(0, 8), nullptr);
    EXPECT_EQ(qv_callocChecked(8, 0), nullptr);
    void* memory = qv_callocChecked(16, 8);
    ASSERT_NE(memory, nullptr);
    // Writes all 16 * 8 = 128 bytes, so a block allocated too small can be noticed by a memory
    // checker.
    std::memset(memory, 0xAB, 128);
    std::free(memory);
}

// A bad size or an exhausted heap throws, as new does: the page being
// converted fails and the process goes on.
TEST(CallocChecked, BadSizesAndAnExhaustedHeapThrow)
{
    EXPECT_THROW(qv_callocChecked(-1, 8), std::bad_array_new_length);
    // 2^30 elements of 8 bytes are 2^33 bytes, refused as a bad size although both arguments are
    // positive.
    EXPECT_THROW(qv_callocChecked(1 << 30, 8), std::bad_array_new_length);
    EXPECT_THROW(qv_callocChecked(4, -8), std::bad_array_new_length);
#ifndef __SANITIZE_ADDRESS__
    // Left out under AddressSanitizer, which reserves far more address space than the limit set
    // here.
    rlimit before{};
    getrlimit(RLIMIT_AS, &before);
    // Lowers just the soft limit, to 256 MiB. The hard limit stays as it was, so the process may
    // raise the soft one again.
    const rlimit limit{256u << 20, before.rlim_max};
    setrlimit(RLIMIT_AS, &limit);
    // 2^29 * 3 is about 1.6 billion bytes, below 2^31, so the size itself is accepted and it is
    // the allocation that fails.
    EXPECT_THROW(qv_callocChecked(1 << 29, 3), std::bad_alloc);
    // The limit holds for the whole process, so later tests would run short of memory without
    // this. EXPECT_THROW, unlike an ASSERT, lets the test reach this line after a failure.
    setrlimit(RLIMIT_AS, &before);
#endif
}
