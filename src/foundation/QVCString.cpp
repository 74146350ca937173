/*
 * Helpers for plain C strings: decoding, checking and converting UTF-8, reading text files line by
 * line, making file names and random names, searching, recognizing currency texts and allocating.
 * qv_utf8_decode is the tolerant core that the dash test and the bounded UTF-16 conversion build
 * on; qv_checkUTF8 and qv_utf8ToWide judge lead bytes themselves and give up on malformed text
 * instead of replacing it. State kept between calls is limited to a random generator per thread
 * and a currency lookup table built on first use.
 */
#include "foundation/QVCString.h"
#include "platform/QVMessageSink.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <random>

namespace qv {

namespace {

// Sequence length by lead byte for counting and decoding: 0 marks a
// continuation byte, 7 the bytes 0xFE and 0xFF that never start a sequence.
int leadByteLength(unsigned char b)
{
    if (b < 0x80)
        return 1;
    if (b < 0xC0)
        return 0;
    if (b < 0xE0)
        return 2;
    if (b < 0xF0)
        return 3;
    if (b < 0xF8)
        return 4;
    // UTF-8 no longer allows forms of 5 and 6 bytes. They still get a length here, so that such a
    // run is taken as one broken character and not as several.
    if (b < 0xFC)
        return 5;
    if (b < 0xFE)
        return 6;
    return 7;
}

bool isContinuation(unsigned char b)
{
    return (b & 0xC0) == 0x80;
}

constexpr uint32_t kReplacementCharacter = 0xFFFD;

// One generator per thread, seeded on the thread's first call.
std::mt19937& threadGenerator()
{
    // Being thread_local, the generator needs no lock.
    thread_local std::mt19937 generator = [] {
        std::random_device device;
        std::seed_seq seeds{device(), device(), device(), device(),
                            device(), device(), device(), device()};
        return std::mt19937(seeds);
    }();
    return generator;
}

} // namespace

// ---------------------------------------------------------------------------
// UTF-8

int32_t qv_utf8_length(const char* text)
{
    if (!text)
        return 0;
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    const size_t remaining = std::strlen(text);
    size_t p = 0;
    int32_t count = 0;
    while (p < remaining) {
        const int expected = leadByteLength(s[p]);
        size_t taken = 1;
        // A sequence cut short still counts as one character, and the byte that broke it starts
        // the next: E2 82 41 counts 2.
        while (static_cast<int>(taken) < expected && p + taken < remaining
               && isContinuation(s[p + taken]))
            ++taken;
        ++count;
        p += taken;
    }
    return count;
}

int qv_utf8_decode(const unsigned char* data, int length, uint32_t* codePoint)
{
    uint32_t scratch = 0;
    // Lets the rest of the function write its result without asking whether the caller passed a
    // place for it.
    uint32_t& cp = codePoint ? *codePoint : scratch;
    // The only case that returns 0, and *codePoint is then left as it was. With input left the
    // result is at least 1, so a loop that advances by it always ends.
    if (!data || length <= 0)
        return 0;
    const unsigned char lead = data[0];
    const int expected = leadByteLength(lead);
    if (expected == 1) {
        cp = lead;
        return 1;
    }
    // Only this one byte is consumed, so decoding can pick up again at the very next one.
    if (expected == 0 || expected == 7) {
        cp = kReplacementCharacter;
        return 1;
    }
    if (expected >= 5) {
        int used = 1;
        while (used < expected && used < length && isContinuation(data[used]))
            ++used;
        cp = kReplacementCharacter;
        return used;
    }
    // Both tables are indexed by the sequence length, 1 to 4: the payload bits of the lead byte,
    // and the smallest value that needs this length.
    static const uint32_t kPayloadMask[5] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    static const uint32_t kSmallest[5] = {0, 0, 0x80, 0x800, 0x10000};
    uint32_t value = lead & kPayloadMask[expected];
    int used = 1;
    while (used < expected) {
        // The byte that breaks the sequence is not consumed, so an ASCII character after a cut
        // sequence is not lost.
        if (used >= length || !isContinuation(data[used])) {
            cp = kReplacementCharacter;
            return used;
        }
        // Each continuation byte adds six bits: E2 82 AC goes from 2 to 0x82 to 0x20AC.
        value = (value << 6) | (data[used] & 0x3F);
        ++used;
    }
    // Rejects overlong forms (C0 80 gives 0, below 0x80), values past the end of Unicode and
    // surrogates. The sequence is still consumed as a whole and yields one U+FFFD.
    if (value < kSmallest[expected] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        value = kReplacementCharacter;
    cp = value;
    return used;
}

bool qv_isWrittenWithoutBlanks(uint32_t c)
{
    // Decided by block ranges: Thai to Myanmar, Hangul Jamo, Khmer, the CJK blocks with kana and
    // Hangul syllables, compatibility and full-width forms, and planes 2 and 3. Punctuation and
    // digits inside these ranges count as well.
    return (c >= 0x0E00 && c <= 0x109F) || (c >= 0x1100 && c <= 0x11FF) || (c >= 0x1780 && c <= 0x17FF)
        || (c >= 0x2E80 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F)
        || (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x20000 && c <= 0x3FFFF);
}

bool qv_utf8_endsInJoiningDash(const char* text, int length)
{
    if (!text || length <= 0)
        return false;
    // Walks back over continuation bytes to the lead byte of the last character.
    int start = length - 1;
    while (start > 0 && isContinuation(static_cast<unsigned char>(text[start])))
        --start;
    uint32_t dash = 0;
    qv_utf8_decode(reinterpret_cast<const unsigned char*>(text) + start, length - start, &dash);
    // U+2010 to U+2014 are the hyphens and dashes up to the em dash; the ASCII "-" is not among
    // them. A dash that is the whole text has nothing before it to join.
    if (dash < 0x2010 || dash > 0x2014 || start == 0)
        return false;
    // "well–" joins, "well –" does not.
    return !std::isspace(static_cast<unsigned char>(text[start - 1]));
}

int qv_utf8_to_utf16(const char* src, unsigned srcBytes, char16_t* dst, unsigned dstBytes,
                     int* status)
{
    int ignored = 0;
    int& st = status ? *status : ignored;
    if (!src) {
        st = QV_UTF16_NULL_SOURCE;
        return 0;
    }
    // A null dst is allowed and only measures: the loop below then counts the bytes needed and
    // writes nothing.
    if (dst && dstBytes < 2) {
        st = QV_UTF16_BUFFER_TOO_SMALL;
        return 0;
    }
    if (dst) {
        // Overlap: the centres are closer than the half-sizes together.
        const long double srcCentre = static_cast<long double>(reinterpret_cast<uintptr_t>(src))
                                      + srcBytes / 2.0L;
        const long double dstCentre = static_cast<long double>(reinterpret_cast<uintptr_t>(dst))
                                      + dstBytes / 2.0L;
        const long double distance =
            srcCentre > dstCentre ? srcCentre - dstCentre : dstCentre - srcCentre;
        // Example: 10 bytes at 100 have their centre at 105, 8 bytes at 108 at 112; the distance 7
        // is below (10 + 8) / 2 = 9, so they overlap. Long double keeps the half bytes.
        if (static_cast<const void*>(src) == static_cast<const void*>(dst)
            || distance < (static_cast<long double>(srcBytes) + dstBytes) / 2.0L) {
            st = QV_UTF16_OVERLAP;
            return 0;
        }
    }
    const auto* in = reinterpret_cast<const unsigned char*>(src);
    unsigned used = 0;
    unsigned written = 0;
    // The length alone ends the loop; a zero byte in the source is converted like any other
    // character, and no terminator is added.
    while (used < srcBytes) {
        uint32_t cp = 0;
        const int n = qv_utf8_decode(in + used, static_cast<int>(std::min<unsigned>(srcBytes - used, INT_MAX)), &cp);
        const unsigned need = cp > 0xFFFF ? 4 : 2;
        // Checked for the whole character, so a surrogate pair is never split. The return value
        // then tells how many bytes were filled before the stop.
        if (dst && dstBytes - written < need) {
            st = QV_UTF16_BUFFER_TOO_SMALL;
            return static_cast<int>(written);
        }
        if (dst) {
            // written counts bytes, while dst is indexed in 16-bit units.
            char16_t* out = dst + written / 2;
            if (need == 2) {
                out[0] = static_cast<char16_t>(cp);
            } else {
                // U+1F600 less 0x10000 is 0xF600: the upper ten bits 0x3D give D83D, the lower ten
                // 0x200 give DE00.
                out[0] = static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
                out[1] = static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
            }
        }
        written += need;
        used += static_cast<unsigned>(n);
    }
    st = QV_UTF16_OK;
    return static_cast<int>(written);
}

// The result packs two flags: the high byte is 1 for pure ASCII, the low byte 1 for well-formed
// text. "abc", an empty text and null give 0x0101, "é" gives 0x0001. Any failure gives 0, since it
// takes a byte of 0x80 or more to get there. Only the pattern of lead and continuation bytes is
// examined, not the values they encode.
uint16_t qv_checkUTF8(const char* text)
{
    if (!text)
        return 0x0101;
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    uint16_t ascii = 1;
    int pending = 0; // continuation bytes still expected
    for (; *s; ++s) {
        const unsigned char b = *s;
        if (b >= 0x80)
            ascii = 0;
        // Inside a sequence only a continuation byte will do; even an ASCII byte ends the check
        // here.
        if (pending > 0) {
            if (!isContinuation(b))
                return static_cast<uint16_t>(ascii << 8);
            --pending;
            continue;
        }
        if (b < 0x80)
            continue;
        if (b < 0xC0)
            return static_cast<uint16_t>(ascii << 8);
        if (b < 0xE0)
            pending = 1;
        else if (b < 0xF0)
            pending = 2;
        else if (b < 0xF8)
            pending = 3;
        else if (b == 0xFC || b == 0xFD)
            pending = 5;
        else
            pending = 4;
    }
    // The text ended in the middle of a sequence.
    if (pending > 0)
        return static_cast<uint16_t>(ascii << 8);
    return static_cast<uint16_t>((ascii << 8) | 1);
}

char16_t* qv_utf8ToWide(const char* text)
{
    if (!text)
        return nullptr;
    const size_t n = std::strlen(text);
    // One unit per input byte is always enough, as even a 4-byte sequence makes only two units.
    // calloc zeroes the block, so the text is terminated wherever writing stops. The caller frees
    // it with std::free.
    auto* out = static_cast<char16_t*>(std::calloc(n + 1, sizeof(char16_t)));
    if (!out)
        return nullptr;
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    size_t i = 0;
    size_t o = 0;
    while (i < n) {
        const unsigned char lead = s[i];
        int count;
        if (lead < 0x80)
            count = 1;
        else if ((lead & 0xE0) == 0xC0)
            count = 2;
        else if ((lead & 0xF0) == 0xE0)
            count = 3;
        else if ((lead & 0xF8) == 0xF0)
            count = 4;
        else {
            // A stray continuation byte or a lead byte from 0xF8 up fails the whole conversion,
            // where qv_utf8_to_utf16 would write U+FFFD and go on.
            std::free(out);
            return nullptr;
        }
        if (i + count > n)
            break; // cut short by the end of the text: dropped
        uint32_t cp;
        switch (count) {
        case 1:
            cp = lead;
            break;
        case 2:
            cp = (uint32_t(lead & 0x1F) << 6) | (s[i + 1] & 0x3F);
            break;
        case 3:
            cp = (uint32_t(lead & 0x0F) << 12) | (uint32_t(s[i + 1] & 0x3F) << 6) | (s[i + 2] & 0x3F);
            break;
        default:
            cp = (uint32_t(lead & 0x07) << 18) | (uint32_t(s[i + 1] & 0x3F) << 12)
                 | (uint32_t(s[i + 2] & 0x3F) << 6) | (s[i + 3] & 0x3F);
            break;
        }
        // Four-byte sequences can encode up to 0x1FFFFF; what lies past the end of Unicode becomes
        // a single U+FFFD.
        if (cp > 0x10FFFF) {
            out[o++] = static_cast<char16_t>(kReplacementCharacter);
        } else if (cp >= 0x10000) {
            out[o++] = static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
            out[o++] = static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            out[o++] = static_cast<char16_t>(cp);
        }
        i += static_cast<size_t>(count);
    }
    return out;
}

// ---------------------------------------------------------------------------
// Files

FILE* qv_fopen(const char* utf8Path, const char* mode)
{
    if (!utf8Path || !mode)
        return nullptr;
    return std::fopen(utf8Path, mode);
}

void qv_readFileLines(const char* utf8Path, void* context,
                      void (*callback)(void* context, const char* line))
{
    FILE* file = qv_fopen(utf8Path, "r");
    if (!file) {
        // The user is told of the failure, but the caller gets no sign of it other than that the
        // callback never runs.
        qv_showMessage(std::string("无法打开文件: ") + (utf8Path ? utf8Path : "(null)"));
        return;
    }
    // A line of more than 4095 bytes arrives in several pieces, each with a callback of its own.
    // The buffer is reused, so a callback must copy whatever it wants to keep.
    char line[4096];
    bool first = true;
    while (std::fgets(line, sizeof line, file)) {
        size_t n = std::strlen(line);
        // A CR LF pair ends a line the same way a lone LF does (the files may
        // come from Windows, where text mode hides the CR).
        if (n > 0 && line[n - 1] == '\n') {
            line[--n] = '\0';
            // A CR is dropped only in front of a LF; one at the very end of a file without a last
            // LF stays.
            if (n > 0 && line[n - 1] == '\r')
                line[--n] = '\0';
        }
        const char* start = line;
        // EF BB BF is the UTF-8 byte order mark; it is skipped at the start of the file only, so
        // that it does not stick to the first line's text.
        if (first && n > 2 && static_cast<unsigned char>(line[0]) == 0xEF
            && static_cast<unsigned char>(line[1]) == 0xBB
            && static_cast<unsigned char>(line[2]) == 0xBF)
            start += 3;
        first = false;
        if (callback)
            callback(context, start);
    }
    std::fclose(file);
}

void qv_sanitizeFileName(const char* path, char* out, unsigned outSize)
{
    if (!out || outSize == 0)
        return;
    out[0] = '\0';
    if (!path)
        return;
    static const char kInvalid[] = "invalid_name";
    // One byte is set aside for the terminator.
    const size_t capacity = outSize - 1;

    const char* component = path;
    // Both kinds of slash separate folders, so only what follows the last of them is kept. A path
    // that ends in a slash leaves nothing and gets the fallback name.
    for (const char* p = path; *p; ++p) {
        if (*p == '/' || *p == '\\')
            component = p + 1;
    }
    if (*component == '\0') {
        const size_t n = std::min(std::strlen(kInvalid), capacity);
        std::memcpy(out, kInvalid, n);
        out[n] = '\0';
        return;
    }

    size_t o = 0;
    const auto* s = reinterpret_cast<const unsigned char*>(component);
    for (size_t i = 0; s[i];) {
        const unsigned char b = s[i];
        if (b < 0x80) {
            if (o + 1 > capacity)
                break;
            // "my file.txt" becomes "my_file.txt"; characters beyond ASCII are copied unchanged
            // further down.
            const bool keep = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z')
                              || (b >= '0' && b <= '9') || b == '_' || b == '-' || b == '.';
            out[o++] = keep ? static_cast<char>(b) : '_';
            ++i;
            continue;
        }
        size_t count = 1;
        if ((b & 0xE0) == 0xC0)
            count = 2;
        else if ((b & 0xF0) == 0xE0)
            count = 3;
        else if ((b & 0xF8) == 0xF0)
            count = 4;
        // A character that does not fit whole is left out with all that follows, so the name never
        // ends in half a sequence.
        if (o + count >= outSize)
            break;
        bool cut = false;
        // The text may end inside its last sequence; without this look ahead the copy would read
        // past the terminator.
        for (size_t k = 1; k < count; ++k) {
            if (s[i + k] == 0) {
                cut = true;
                break;
            }
        }
        if (cut)
            break;
        std::memcpy(out + o, s + i, count);
        o += count;
        i += count;
    }

    bool onlyUnderscores = o > 0;
    for (size_t k = 0; k < o && onlyUnderscores; ++k)
        onlyUnderscores = out[k] == '_';
    if (onlyUnderscores) {
        // Clears the buffer so that the fallback name, cut to the capacity if need be, is
        // terminated.
        std::memset(out, 0, outSize);
        std::memcpy(out, kInvalid, std::min(std::strlen(kInvalid), capacity));
        return;
    }
    out[o] = '\0';
}

// ---------------------------------------------------------------------------
// Random names

int qv_randomString(char* out, int length, const char* alphabet)
{
    if (!out || length <= 0)
        return length;
    const size_t n = alphabet ? std::strlen(alphabet) : 0;
    // An empty or null alphabet gives an empty text, yet the return value is still the requested
    // length.
    if (n == 0) {
        out[0] = '\0';
        return length;
    }
    std::mt19937& generator = threadGenerator();
    // Draws each index with equal chance, which a plain remainder would not do when n does not
    // divide the generator's range.
    std::uniform_int_distribution<size_t> pick(0, n - 1);
    for (int i = 0; i < length; ++i)
        out[i] = alphabet[pick(generator)];
    // The terminator goes after the last character, so out needs room for length + 1 bytes.
    out[length] = '\0';
    return length;
}

int qv_randomAlphanumericString(char* out, int length)
{
    return qv_randomString(out, length,
                           "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
}

int qv_randomUppercaseAlphanumericString(char* out, int length)
{
    return qv_randomString(out, length, "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ");
}

// ---------------------------------------------------------------------------
// Search

const char* qv_strcasestr(const char* haystack, const char* needle)
{
    if (!haystack || !needle)
        return nullptr;
    if (*needle == '\0')
        return haystack;
    // Folds ASCII letters only and ignores the locale; bytes of UTF-8 sequences must match
    // exactly.
    auto lower = [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return (b >= 'A' && b <= 'Z') ? static_cast<unsigned char>(b + ('a' - 'A')) : b;
    };
    for (const char* start = haystack; *start; ++start) {
        const char* h = start;
        const char* n = needle;
        while (*h && *n && lower(*h) == lower(*n)) {
            ++h;
            ++n;
        }
        if (*n == '\0')
            return start;
        // The haystack ran out during a match. Later starts leave even less text, so none of them
        // can succeed.
        if (*h == '\0')
            return nullptr;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// Currency symbols

const char* const qv_currencySymbolTexts[qv_currencySymbolTextCount] = {
    "USD", "EUR", "JPY", "GBP", "AUD", "CAD", "CHF", "CNY", "SEK", "NZD", "SGD",
    "HKD", "TWD", "DKK", "NOK", "MXN", "INR", "BRL", "ZAR", "KRW", "Bs.S", "zł",
    "HK$", "NT$", "S$", "C$", "$",
    "\u20AC", "\u00A3", "\u00A5", "\u20B9", "\u20BD", "\u20BA", "\u20A9", "\u20AA",
    "\u20B4", "\u20AB", "\u20B1", "\u20A6", "\u20B2", "\u20B5", "\u20A1", "\u20AE",
    "\u20B8", "\u20BE", "\u20BF", "\u0E3F", "\u17DB", "\uFDFC", "\u20BC", "\u20AD",
    "\uFFE5", "\uFFE1", "\uFF04",
};

namespace {

// The currency texts' lengths, and the bytes they start and end with: most
// words of a page start and end with none of these, and are passed at once.
struct CurrencyTexts {
    size_t lengths[qv_currencySymbolTextCount] = {};
    bool starts[256] = {};
    bool ends[256] = {};
};

const CurrencyTexts& currencyTexts()
{
    // Built on the first call; C++ makes other threads wait until a static local is initialized.
    static const CurrencyTexts texts = [] {
        CurrencyTexts t;
        for (int i = 0; i < qv_currencySymbolTextCount; ++i) {
            const char* symbol = qv_currencySymbolTexts[i];
            t.lengths[i] = std::strlen(symbol);
            // Only single bytes are marked: "€" (E2 82 AC) sets E2 among the starts and AC among
            // the ends. Each listed text must be non-empty for its last byte to exist.
            t.starts[static_cast<unsigned char>(symbol[0])] = true;
            t.ends[static_cast<unsigned char>(symbol[t.lengths[i] - 1])] = true;
        }
        return t;
    }();
    return texts;
}

} // namespace

// True is only a hint: "U" passes because of "USD", whatever follows it. False is final.
bool qv_currencyTextMayStartWith(char byte)
{
    return currencyTexts().starts[static_cast<unsigned char>(byte)];
}

std::string_view qv_trimmedText(std::string_view text)
{
    // Cuts control characters along with blanks, but not a no-break space, whose bytes lie above
    // 0x20. The result points into the caller's text and is empty when nothing else was there.
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= 0x20)
        text.remove_suffix(1);
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= 0x20)
        text.remove_prefix(1);
    return text;
}

size_t qv_currencyTextLengthAt(const char* bytes, size_t length)
{
    const CurrencyTexts& texts = currencyTexts();
    if (length == 0 || !texts.starts[static_cast<unsigned char>(bytes[0])])
        return 0;
    for (int i = 0; i < qv_currencySymbolTextCount; ++i) {
        const size_t n = texts.lengths[i];
        // The length is compared first, so memcmp never reads past the given bytes: "HK$5" gives
        // 3, "HK" gives 0.
        if (n <= length && std::memcmp(bytes, qv_currencySymbolTexts[i], n) == 0)
            return n;
    }
    return 0;
}

size_t qv_currencyTextLengthBefore(const char* bytes, size_t length)
{
    const CurrencyTexts& texts = currencyTexts();
    if (length == 0 || !texts.ends[static_cast<unsigned char>(bytes[length - 1])])
        return 0;
    // The order of the list matters here: "HK$", "NT$", "S$" and "C$" stand before "$", so "5HK$"
    // gives 3 and not 1.
    for (int i = 0; i < qv_currencySymbolTextCount; ++i) {
        const size_t n = texts.lengths[i];
        // Strictly less, so something must stand before the symbol: "5USD" gives 3, "USD" alone
        // gives 0.
        if (n < length && std::memcmp(bytes + length - n, qv_currencySymbolTexts[i], n) == 0)
            return n;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Allocation

void* qv_callocChecked(int count, int size)
{
    if (count == 0 || size == 0)
        return nullptr;
    // Dividing avoids the overflow that multiplying first could cause. For size 4 the limit is
    // 536870911, and counts from there on throw.
    if (count < 0 || size < 0 || count >= INT_MAX / size)
        throw std::bad_array_new_length();
    // The memory comes from malloc and is not zeroed; the caller must fill it before reading and
    // free it with std::free.
    void* memory = std::malloc(static_cast<size_t>(count) * static_cast<size_t>(size));
    if (!memory)
        throw std::bad_alloc();
    return memory;
}

// The reverse of qv_utf8_decode for valid code points: U+20AC gives E2 82 AC. Values are not
// checked here, so the caller must rule out surrogates and anything above 0x10FFFF.
void qv_appendUTF8(std::string& out, uint32_t codePoint)
{
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        out += static_cast<char>(0xC0 | (codePoint >> 6));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        out += static_cast<char>(0xE0 | (codePoint >> 12));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (codePoint >> 18));
        out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

} // namespace qv
