// Plain C-style helpers shared by the object model and the exporters: UTF-8
// counting, decoding and conversion to UTF-16, a well-formedness test, files
// opened by UTF-8 name, line reading, safe file names, random names, a
// case-insensitive search, the currency symbol table and the checked array
// allocator.
//
// Buffers returned to the caller come from the C allocator (free() them).
// Text is UTF-8 everywhere; UTF-16 (char16_t, little-endian on our targets)
// appears only where a file is written in UTF-16 or a caller needs code units.
#pragma once

#include <string_view>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace qv {

// ---------------------------------------------------------------------------
// UTF-8

// Number of characters of a NUL-terminated UTF-8 text; 0 for null or empty.
// Malformed input is counted leniently: a stray continuation byte is one
// character, a sequence cut short ends where the continuation bytes end.
int32_t qv_utf8_length(const char* text);

// Appends the UTF-8 form of one code point (1 to 4 bytes); the caller
// passes valid scalar values.
void qv_appendUTF8(std::string& out, uint32_t codePoint);

// Decodes one code point from at most `length` bytes of `data` into
// *codePoint (which may be null). Returns the number of bytes used, 0 for null
// data or a length of 0. Invalid, overlong, surrogate or out-of-range input
// gives U+FFFD.
int qv_utf8_decode(const unsigned char* data, int length, uint32_t* codePoint);

// Whether a code point belongs to a script written without blanks between
// words (Thai, Lao, Tibetan, Myanmar, Khmer, Chinese, Japanese, Korean and
// their full-width forms): lines of text wrapped at it join with no blank.
// Latin, Greek and Cyrillic letters with accents, dashes, minus signs and
// other symbols take a blank like any word.
bool qv_isWrittenWithoutBlanks(uint32_t codePoint);

// Whether the `length` bytes of UTF-8 at `text` end in a dash (U+2010 to
// U+2014) set close to what it follows, as a range of pages broken after
// its en dash: the next line joins it with no blank. A dash after a blank
// stands between words and takes a blank after it too.
bool qv_utf8_endsInJoiningDash(const char* text, int length);

// Whether the `length` bytes of UTF-8 at `text` hold a code point other
// than a blank or a tab, and every such code point is one `sign` accepts.
template <typename Sign>
bool qv_utf8_onlySigns(const char* text, int length, Sign sign)
{
    const auto* data = reinterpret_cast<const unsigned char*>(text);
    bool signs = false;
    for (int i = 0; i < length;) {
        uint32_t code = 0;
        const int used = qv_utf8_decode(data + i, length - i, &code);
        i += used > 0 ? used : 1;
        if (code == ' ' || code == '\t')
            continue;
        if (!sign(code))
            return false;
        signs = true;
    }
    return signs;
}

// Status values of qv_utf8_to_utf16.
enum : int {
    QV_UTF16_OK = 0,
    QV_UTF16_NULL_SOURCE = -1,
    QV_UTF16_BUFFER_TOO_SMALL = -3,
    QV_UTF16_OVERLAP = -4,
};

// Converts `srcBytes` bytes of UTF-8 into UTF-16 code units (no terminating
// NUL) and returns the number of output BYTES. A null `dst` only counts the
// bytes needed. *status (when not null) is one of the QV_UTF16_* values; on
// QV_UTF16_BUFFER_TOO_SMALL what was converted so far is kept and counted.
// Invalid input becomes U+FFFD.
int qv_utf8_to_utf16(const char* src, unsigned srcBytes, char16_t* dst, unsigned dstBytes,
                     int* status);

// Well-formedness test. Low byte: 1 when `text` is well-formed UTF-8 (lenient
// about overlong forms; it checks the lead/continuation structure only), else
// 0. High byte: 1 when every byte examined is below 0x80. An empty (or null)
// text gives 0x0101.
uint16_t qv_checkUTF8(const char* text);

// A new NUL-terminated UTF-16 copy of `text` (zero-filled buffer of
// 2 × strlen + 2 bytes; the caller frees it). Null for a null text, a failed
// allocation or a lead byte that is neither ASCII nor 110xxxxx, 1110xxxx,
// 11110xxx. A sequence cut short by the end of the text is dropped.
char16_t* qv_utf8ToWide(const char* text);

// ---------------------------------------------------------------------------
// Files (paths are UTF-8 and go to the system as they are)

// fopen by UTF-8 name; null when either argument is null or the open fails.
FILE* qv_fopen(const char* utf8Path, const char* mode);

// Hands every line of a text file to `callback` (one trailing line feed and,
// on the first line, a UTF-8 byte-order mark removed; lines over 4095 bytes
// arrive in pieces). A file that cannot be opened is reported on stderr as
// "无法打开文件: <path>" and the callback is never called.
void qv_readFileLines(const char* utf8Path, void* context,
                      void (*callback)(void* context, const char* line));

// Writes into `out` (outSize bytes, always NUL-terminated when outSize > 0) a
// safe file name made from the last path component of `path`: ASCII letters,
// digits, "_", "-", "." and whole multi-byte characters are kept, every other
// ASCII byte becomes "_". An empty result, or one made only of "_", becomes
// "invalid_name" (cut to fit).
void qv_sanitizeFileName(const char* path, char* out, unsigned outSize);

// ---------------------------------------------------------------------------
// Random names (per-thread generator seeded from std::random_device)

// Writes `length` characters drawn uniformly from `alphabet` and a NUL at
// out[length] (out holds length + 1 bytes); returns length. Nothing when
// length <= 0 or out is null; a null or empty alphabet gives out[0] = NUL.
int qv_randomString(char* out, int length, const char* alphabet);
// Over "0-9A-Za-z" (62 characters).
int qv_randomAlphanumericString(char* out, int length);
// Over "0-9A-Z" (36 characters): image file ids.
int qv_randomUppercaseAlphanumericString(char* out, int length);

// ---------------------------------------------------------------------------
// Search

// First position in `haystack` where `needle` occurs, ignoring ASCII case
// (tolower); an empty needle gives haystack; null when not found or either is
// null.
const char* qv_strcasestr(const char* haystack, const char* needle);

// The text without the blanks and control bytes (up to U+0020) at its ends.
std::string_view qv_trimmedText(std::string_view text);

// ---------------------------------------------------------------------------
// Currency symbols, in match order (ISO codes first, then multi-character
// signs, then single signs).
constexpr int qv_currencySymbolTextCount = 54;
extern const char* const qv_currencySymbolTexts[qv_currencySymbolTextCount];
// The length of the first currency text of the list that the `length`
// bytes start with; 0 for none.
size_t qv_currencyTextLengthAt(const char* bytes, size_t length);
// The length of the first currency text of the list that the `length` bytes
// end with, shorter than they are ("12 €" ends with "€", "€" alone with
// none); 0 for none.
size_t qv_currencyTextLengthBefore(const char* bytes, size_t length);
// Whether some currency text starts with the byte (none does with a small
// letter but "z", nor with a figure or a blank).
bool qv_currencyTextMayStartWith(char byte);

// ---------------------------------------------------------------------------
// Allocation

// malloc(count × size) for the arrays of the collections and paths; memory is
// not cleared. Null for a count or size of 0. A bad size throws
// std::bad_array_new_length and an exhausted heap std::bad_alloc, as new
// does: the page being converted fails and the others go on.
void* qv_callocChecked(int count, int size);

} // namespace qv
