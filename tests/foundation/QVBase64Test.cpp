/*
 * Checks the streaming base64 encoder, whose state carries unfinished groups and the line position
 * between calls. A helper sets up the state, feeds the input in chunks of a chosen size and then
 * finishes, appending each call's output to the last. The same text must come out whatever the
 * chunk size.
 */
#include "foundation/QVBase64.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace qv;

namespace {

std::string encode(const std::string& bytes, int lineLength, size_t chunkSize)
{
    QVBase64State state;
    qv_base64_init(&state);
    state.lineLength = lineLength;
    std::vector<char> out(qv_base64_encoded_capacity(static_cast<int64_t>(bytes.size()), lineLength) + 8);
    int n = 0;
    for (size_t pos = 0; pos < bytes.size(); pos += chunkSize) {
        const size_t len = std::min(chunkSize, bytes.size() - pos);
        n += qv_base64_encode_chunk(&state, reinterpret_cast<const uint8_t*>(bytes.data() + pos),
                                    static_cast<int>(len), out.data() + n);
    }
    // Writes what the chunks left pending: for "a" that is all of YQ==.
    n += qv_base64_encode_finish(&state, out.data() + n);
    return std::string(out.data(), n);
}

} // namespace

TEST(QVBase64, StandardVectorsWholeAndInChunks)
{
    struct Case { std::string in; std::string out; };
    const std::vector<Case> cases = {
        {"", ""}, {"a", "YQ=="}, {"ab", "YWI="}, {"abc", "YWJj"},
        {"foobar", "Zm9vYmFy"}, {"fooba", "Zm9vYmE="},
        {std::string("\xff\xfe\x00\x01", 4), "//4AAQ=="},
    };
    for (const Case& c : cases) {
        for (size_t chunk : {size_t(1), size_t(2), size_t(1000)})
            EXPECT_EQ(encode(c.in, 0, chunk), c.out) << c.in << " chunk " << chunk;
    }
}

TEST(QVBase64, LineBreaksCountEveryCharacterAndEndWithLineFeed)
{
    EXPECT_EQ(encode("abcdef", 4, 100), "YWJj\nZGVm\n");
    EXPECT_EQ(encode("abcdef", 4, 1), "YWJj\nZGVm\n");
    // Padding obeys the same rule: 5 bytes give 8 characters over two lines.
    EXPECT_EQ(encode("fooba", 4, 2), "Zm9v\nYmE=\n");
    // The break counts padding too: YQ= fills the first line of three, and the last = gets its
    // own.
    EXPECT_EQ(encode("a", 3, 1), "YQ=\n=\n");
}
