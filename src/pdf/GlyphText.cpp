/*
 * Turns the code points of one glyph into UTF-8 and then cleans the finished text, all in buffers
 * the caller owns. The functions share no state and are linked only by their order. The first
 * tidies the code points so that the encoder can drop or write them. The encoder answers a byte
 * count and writes no NUL, while the cleaner reads up to a NUL, so the text must be terminated
 * between the two.
 */
#include "pdf/GlyphText.h"

#include "foundation/QVObject.h"

namespace qv {

namespace {

constexpr uint32_t kReplacementCharacter = 0xFFFD;

bool isHighSurrogate(uint32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLowSurrogate(uint32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// CJK radicals and compatibility forms, dropped from runs of several code
// points. Compared as full code points, so supplementary characters whose
// low 16 bits happen to fall in these blocks are kept.
bool isDroppedInRun(uint32_t c)
{
    return (c >= 0x2E80 && c <= 0x2EFF) || (c >= 0x2F00 && c <= 0x2FDF) ||
           (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F);
}

bool isContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Length of the well-formed UTF-8 sequence starting at text (2 to 4), or 0.
// Follows the table of well-formed byte sequences of Unicode 3.9: no overlong
// forms, no surrogates, nothing above U+10FFFF.
int wellFormedSequenceLength(const unsigned char* text)
{
    const unsigned char lead = text[0];
    int length;
    unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
    // C0 and C1 are left out because they could only encode values below 0x80, which fit in one
    // byte.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // The narrower second byte does the range checks: E0 80 80 would be an overlong U+0000,
        // and ED A0 80 would be the surrogate U+D800.
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    } else {
        return 0;
    }
    // A terminating NUL lies below low, so a sequence cut off by the end of the text fails here
    // before a later byte is read.
    if (text[1] < low || text[1] > high)
        return 0;
    for (int i = 2; i < length; ++i) {
        if (!isContinuation(text[i]))
            return 0;
    }
    return length;
}

} // namespace

void FixUnusualUnicodeMap(uint32_t codes[], int* count)
{
    if (!codes || !count)
        return;
    qv_log("FixUnusualUnicodeMap: %d", *count);
    switch (*count) {
    case 4:
        // Only a run that is exactly this pattern is folded. The entries beyond the new count keep
        // their old values, so callers must go by *count.
        if (codes[0] == 0x0009 && codes[1] == 0x000D && codes[2] == 0x0020 && codes[3] == 0x00A0) {
            codes[0] = 0x0020;
            *count = 1;
        }
        break;
    case 3:
        if (codes[0] == 0x002D && codes[1] == 0x00AD && codes[2] == 0x2010) {
            codes[0] = 0x2010;
            *count = 1;
        }
        break;
    case 1:
        // A lone U+0000 left as it is would be encoded as a NUL byte, which qv_normalizeUTF8Text
        // takes for the end of the text.
        if ((codes[0] >= 0xD800 && codes[0] <= 0xDFFF) || codes[0] == 0x0000 || codes[0] == 0xFFFF)
            codes[0] = kReplacementCharacter;
        break;
    default:
        break;
    }
}

int qv_unicodeToUTF8(const uint32_t codes[], int count, char* buffer, int bufferLength)
{
    if (!codes || !buffer || count < 0 || bufferLength <= 0)
        return 0;
    int index = 0;
    if (count > 0 && codes[0] == 0xFEFF)
        index = 1;
    int written = 0;
    for (; index < count; ++index) {
        uint32_t c = codes[index];
        bool replaced = false;
        if (count > 1 && isDroppedInRun(c))
            continue;
        if (isHighSurrogate(c)) {
            if (index + 1 >= count || !isLowSurrogate(codes[index + 1]))
                return 0;
            // For example D83D DE00 gives 0x3D * 0x400 + 0x200 + 0x10000 = 0x1F600.
            c = (c - 0xD800) * 0x400 + (codes[index + 1] - 0xDC00) + 0x10000;
            ++index;
        } else if (isLowSurrogate(c)) {
            // Encoding it as it stands would give bytes that are not UTF-8.
            c = kReplacementCharacter;
            replaced = true;
        }
        unsigned char bytes[4];
        int length;
        if (c <= 0x7F) {
            bytes[0] = static_cast<unsigned char>(c);
            length = 1;
        } else if (c <= 0x7FF) {
            bytes[0] = static_cast<unsigned char>(0xC0 | (c >> 6));
            bytes[1] = static_cast<unsigned char>(0x80 | (c & 0x3F));
            length = 2;
        } else if (c <= 0xFFFF) {
            // The flag lets through the U+FFFD put in for a lone low surrogate, while a U+FFFD
            // that came in the input is dropped.
            if (c >= 0xFFF0 && !replaced)
                continue;
            bytes[0] = static_cast<unsigned char>(0xE0 | (c >> 12));
            bytes[1] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
            bytes[2] = static_cast<unsigned char>(0x80 | (c & 0x3F));
            length = 3;
        } else if (c <= 0x10FFFF) {
            bytes[0] = static_cast<unsigned char>(0xF0 | (c >> 18));
            bytes[1] = static_cast<unsigned char>(0x80 | ((c >> 12) & 0x3F));
            bytes[2] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
            bytes[3] = static_cast<unsigned char>(0x80 | (c & 0x3F));
            length = 4;
        } else {
            return 0;
        }
        // The whole sequence must fit before its first byte is stored, so a character is never
        // written in part.
        if (length > bufferLength - written)
            return 0;
        for (int i = 0; i < length; ++i)
            buffer[written++] = static_cast<char>(bytes[i]);
    }
    // This is also 0 when every code point was skipped, so 0 alone does not tell a failure from a
    // glyph without text.
    return written;
}

void qv_normalizeUTF8Text(char* text)
{
    if (!text)
        return;
    // Unsigned bytes keep values from 0x80 up out of the control-character branch. Each step
    // writes at most as many bytes as it reads, so write never overtakes read.
    auto* read = reinterpret_cast<unsigned char*>(text);
    auto* write = read;
    while (*read) {
        const unsigned char byte = *read;
        if (byte < 0x20) {
            if (byte == 0x09 || byte == 0x0A || byte == 0x0D)
                *write++ = ' ';
            ++read;
        } else if (byte < 0x80) {
            *write++ = byte;
            ++read;
        } else if (int length = wellFormedSequenceLength(read)) {
            // A NUL never passes as a continuation byte, so the sequence is
            // inside the text.
            for (int i = 0; i < length; ++i)
                *write++ = *read++;
        } else {
            // Only this one byte is skipped and the next is judged afresh: E4 41 loses E4 but
            // keeps the letter A.
            ++read;
        }
    }
    *write = '\0';
}

} // namespace qv
