/*
 * Holds UTF-8 text in one malloc'd buffer that resize() sizes and appendRaw() fills; appending,
 * formatting and replacing all end there. `length` counts bytes without the closing NUL, and
 * resize() leaves it alone, so its callers set it afterwards. Derived strings are new objects,
 * usually handed back autoreleased, and the source stays as it was. Some methods count in bytes
 * and others in characters, which they find by stepping from lead byte to lead byte. A null
 * `bytes` and an empty buffer are different states, and several methods answer them differently.
 */
#include "foundation/QVString.h"

#include "foundation/QVCString.h"
#include "foundation/QVOutputSpace.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iconv.h>
#include <string>
#include <vector>

namespace qv {

namespace {

constexpr int kFormatStackBytes = 1024;
constexpr int64_t kMaxGrowthStep = 1048576;
constexpr int kLeadingWordMaxBytes = 1023;

// Buffer size for a text of n bytes: (n + step) rounded down to a multiple of
// step, where step is 8 up to n = 8 and otherwise the smallest power of two not
// below n, at most 1 MiB. Returns -1 when the size would not fit an int32.
int64_t bufferSizeFor(int64_t n)
{
    // The result is always larger than n, which leaves room for the closing NUL: 5 gives 8, 8
    // gives 16, 20 gives (20 + 32) / 32 * 32 = 32, and 3000000 gives three steps of 1 MiB,
    // 3145728. The spare room lets later short appends stay in the same buffer.
    int64_t step = 8;
    if (n > 8) {
        step = 16;
        while (step < n && step < kMaxGrowthStep)
            step <<= 1;
    }
    const int64_t size = (n + step) / step * step;
    return size > INT32_MAX ? -1 : size;
}

// Character length by the lead-byte table of the character-indexed
// operations (continuation bytes and 0xFE/0xFF count as one byte).
int tableLength(unsigned char b)
{
    if (b < 0xC0)
        return 1;
    if (b < 0xE0)
        return 2;
    if (b < 0xF0)
        return 3;
    if (b < 0xF8)
        return 4;
    if (b < 0xFC)
        return 5;
    if (b < 0xFE)
        return 6;
    return 1;
}

// Character length by the bit pattern of the lead byte.
int patternLength(unsigned char b)
{
    // Here 0xF8 to 0xFD count as one byte, where the table gives 5 or 6. On valid UTF-8 the two
    // rules agree.
    if ((b & 0xE0) == 0xC0)
        return 2;
    if ((b & 0xF0) == 0xE0)
        return 3;
    if ((b & 0xF8) == 0xF0)
        return 4;
    return 1;
}

// Bytes of the character at p, stepped by `rule` but never past a NUL or the
// end.
template <typename Rule>
int32_t stepCharacter(const char* text, int32_t end, int32_t p, Rule rule)
{
    // The result is at least 1, so loops that add it always move on. A lead byte cut off by the
    // end counts for what is there: 0xE4 as the last byte gives 1, not 3. p must be below `end`,
    // as text[p] is read unchecked.
    const int want = rule(static_cast<unsigned char>(text[p]));
    int32_t q = p + 1;
    while (q - p < want && q < end && text[q] != '\0')
        ++q;
    return q - p;
}

bool isCSpace(unsigned char b)
{
    return b == ' ' || b == '\t' || b == '\n' || b == '\v' || b == '\f' || b == '\r';
}

unsigned char asciiLower(unsigned char b)
{
    // Bytes from 0x80 up pass through, so multibyte characters stay whole, and the process locale
    // has no say.
    return (b >= 'A' && b <= 'Z') ? static_cast<unsigned char>(b + ('a' - 'A')) : b;
}

unsigned char asciiUpper(unsigned char b)
{
    return (b >= 'a' && b <= 'z') ? static_cast<unsigned char>(b - ('a' - 'A')) : b;
}

QVString* autoreleased(QVString* s)
{
    // The pool takes over the reference from `new`; a caller who keeps the string must retain it.
    s->autorelease();
    return s;
}

QVString* newAutoreleased(const char* text, int32_t n)
{
    // Null text or no bytes give an empty string without a buffer, not a null pointer.
    // appendBytes() stops at a NUL, so the result may be shorter than n.
    auto* s = new QVString();
    if (text && n > 0)
        s->appendBytes(text, n);
    return autoreleased(s);
}

// The string's text with every backslash turned into "/".
std::string slashed(const QVString* s)
{
    std::string text(s->bytes ? s->bytes : "", s->bytes ? static_cast<size_t>(s->length) : 0);
    // Replacing byte by byte works because a backslash byte never occurs inside a multibyte UTF-8
    // character.
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

// Position of the last "." that lies in the last path component, or npos.
size_t extensionDot(const std::string& text)
{
    // "a.b/c" gives npos, as its only dot is in a folder name; "a/b.tar.gz" gives 7, the last dot.
    const size_t dot = text.rfind('.');
    if (dot == std::string::npos)
        return dot;
    const size_t separator = text.find_last_of("/\\");
    if (separator != std::string::npos && separator > dot)
        return std::string::npos;
    return dot;
}

} // namespace

// ---------------------------------------------------------------------------
// Construction

QVString::QVString() = default;

QVString::QVString(int n, const char* text)
{
    // A null text leaves the string without a buffer, while an empty one gets a buffer holding
    // just the NUL. A negative n means up to the NUL; otherwise n is an upper limit.
    if (!text)
        return;
    const size_t available = n < 0 ? std::strlen(text) : strnlen(text, static_cast<size_t>(n));
    if (available == 0) {
        resize(0);
        return;
    }
    appendRaw(text, static_cast<int>(std::min<size_t>(available, INT32_MAX - 1)));
}

QVString::QVString(const QVString& other) : QVObject()
{
    // Keeps the difference between no buffer and an empty one, and copies `length` bytes,
    // including NULs inside. The base is constructed afresh, so none of the source's base state
    // comes along.
    if (!other.bytes)
        return;
    if (other.length == 0)
        resize(0);
    else
        appendRaw(other.bytes, other.length);
}

QVString::QVString(const QVString* other)
{
    if (other && other->bytes && other->length > 0)
        appendRaw(other->bytes, other->length);
}

QVString::QVString(const char* format, ...)
{
    // The text is read as a printf format, so a literal percent sign must be doubled.
    va_list args;
    va_start(args, format);
    appendFormatV(format, args);
    va_end(args);
}

QVString::~QVString()
{
    std::free(bytes);
    bytes = nullptr;
    length = 0;
    m_capacity = 0;
}

QVString* QVString::copy() const
{
    return new QVString(*this);
}

const char* QVString::staticClassName() const
{
    return "QVString";
}

const char* QVString::description(int)
{
    return className();
}

QVString* QVString::stringWithCString(const char* text)
{
    auto* s = new QVString();
    s->appendCString(text);
    return autoreleased(s);
}

QVString* QVString::stringWithFormat(const char* format, ...)
{
    auto* s = new QVString();
    va_list args;
    va_start(args, format);
    s->appendFormatV(format, args);
    va_end(args);
    return autoreleased(s);
}

QVString* QVString::stringWithStringAndFormat(const QVString* prefix, const char* format, ...)
{
    auto* s = new QVString(prefix);
    va_list args;
    va_start(args, format);
    s->appendFormatV(format, args);
    va_end(args);
    return autoreleased(s);
}

QVString* QVString::stringByAppendingCString(const QVString* base, const char* text)
{
    auto* s = new QVString(base);
    s->appendCString(text);
    return autoreleased(s);
}

QVString* QVString::stringWithContentsOfFile() const
{
    // This string is the path. The result is not autoreleased, so the caller owns it. Null means
    // no path or a file that could not be opened; an empty file gives an empty string, and a NUL
    // in the file ends the text.
    if (!bytes)
        return nullptr;
    FILE* file = qv_fopen(bytes, "rb");
    if (!file)
        return nullptr;
    std::string content;
    char chunk[4096];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0)
        content.append(chunk, got);
    std::fclose(file);

    // Read as text: a CR LF pair is one line end.
    std::string text;
    text.reserve(content.size());
    for (size_t i = 0; i < content.size(); ++i) {
        if (content[i] == '\r' && i + 1 < content.size() && content[i + 1] == '\n')
            continue;
        text += content[i];
    }
    auto* result = new QVString();
    result->appendCString(text.c_str());
    return result;
}

// ---------------------------------------------------------------------------
// Buffer

int32_t QVString::characterLength() const
{
    if (!bytes)
        return 0;
    // A negative count marks the cache as stale, and resize() sets it so. Code that changes the
    // bytes without resize() must keep the number of characters the same, or later character
    // positions go wrong.
    if (m_characterCount < 0)
        m_characterCount = std::min(qv_utf8_length(bytes), length);
    return m_characterCount;
}

bool QVString::resize(int neededLength)
{
    // Makes room for neededLength bytes and the NUL and keeps as much of the old text as fits, but
    // never updates `length`. On failure the old buffer and its text remain.
    m_characterCount = -1;
    if (neededLength < 0)
        return false;
    const int64_t size = bufferSizeFor(neededLength);
    if (size < 0) {
        qv_log(bytes ? "QVString: Memory allocation failed during resize"
                     : "QVString: Memory allocation failed");
        return false;
    }
    const int32_t keep = std::min(neededLength, length);
    if (bytes && size == m_capacity) {
        // Same size: clear what is no longer kept, so everything after the
        // text stays zero.
        if (length >= keep)
            std::memset(bytes + keep, 0, static_cast<size_t>(length - keep) + 1);
        return true;
    }
    // malloc and clearing the rest ourselves, not calloc: glibc's calloc
    // skips the per-thread cache that makes small allocations cheap.
    auto* buffer = static_cast<char*>(std::malloc(static_cast<size_t>(size)));
    if (!buffer) {
        qv_log(bytes ? "QVString: Memory allocation failed during resize"
                     : "QVString: Memory allocation failed");
        return false;
    }
    const size_t copied = bytes ? static_cast<size_t>(std::max(keep, 0)) : 0;
    if (bytes) {
        std::memcpy(buffer, bytes, copied);
        std::free(bytes);
    }
    std::memset(buffer + copied, 0, static_cast<size_t>(size) - copied);
    bytes = buffer;
    m_capacity = static_cast<int32_t>(size);
    return true;
}

bool QVString::appendRaw(const char* text, int k)
{
    if (k <= 0)
        return true;
    // Summed in 64 bits, as the int sum could overflow.
    if (static_cast<int64_t>(length) + k > INT32_MAX - 1) {
        qv_log("QVString: Memory allocation failed during resize");
        return false;
    }
    // The text may lie inside our own buffer, which resize may move.
    const bool inside = bytes && text >= bytes && text < bytes + m_capacity;
    // An offset survives the move, a pointer doesn't: appending "ab" to itself remembers offset 0,
    // resizes for 4 bytes and copies from the new buffer to get "abab".
    const ptrdiff_t offset = inside ? text - bytes : 0;
    if (!resize(length + k))
        return false;
    if (inside)
        text = bytes + offset;
    std::memmove(bytes + length, text, static_cast<size_t>(k));
    length += k;
    bytes[length] = '\0';
    return true;
}

// ---------------------------------------------------------------------------
// Appending

void QVString::appendCString(const char* text)
{
    if (!text || !*text)
        return;
    appendRaw(text, static_cast<int>(std::min<size_t>(std::strlen(text), INT32_MAX)));
}

void QVString::appendBytes(const char* text, int n)
{
    if (!text || n == 0)
        return;
    // With a positive n the source needs no closing NUL, since strnlen reads at most n bytes.
    const size_t available = n < 0 ? std::strlen(text) : strnlen(text, static_cast<size_t>(n));
    if (available == 0)
        return;
    appendRaw(text, static_cast<int>(std::min<size_t>(available, INT32_MAX)));
}

void QVString::appendString(const QVString* other)
{
    if (!other || !other->bytes || other->length <= 0)
        return;
    appendRaw(other->bytes, other->length);
}

void QVString::appendFormat(QVString* string, const char* format, ...)
{
    if (!string)
        return;
    va_list args;
    va_start(args, format);
    string->appendFormatV(format, args);
    va_end(args);
}

void QVString::appendFormatV(const char* format, va_list args)
{
    if (!format || !*format)
        return;
    char stackBuffer[kFormatStackBytes];
    va_list first;
    // vsnprintf uses up the list it is given, so each pass works on its own copy and `args` stays
    // good for the second. The caller still ends `args`.
    va_copy(first, args);
    const int needed = std::vsnprintf(stackBuffer, sizeof stackBuffer, format, first);
    va_end(first);
    if (needed < 0) {
        qv_log("QVString::appendFormatV: 格式化失败");
        return;
    }
    // `needed` leaves out the NUL: 1023 still fits, 1024 doesn't.
    if (needed < kFormatStackBytes) {
        appendCString(stackBuffer);
        return;
    }
    // Longer results are formatted again, whole, into a heap buffer (the
    // arguments may point into this string, so not straight into `bytes`).
    auto* heap = static_cast<char*>(std::malloc(static_cast<size_t>(needed) + 1));
    if (!heap) {
        qv_log("QVString::appendFormatV: malloc 失败");
        return;
    }
    va_list second;
    va_copy(second, args);
    std::vsnprintf(heap, static_cast<size_t>(needed) + 1, format, second);
    va_end(second);
    appendCString(heap);
    std::free(heap);
}

QVString* QVString::setString(const QVString* other)
{
    // Without this check the text would be cleared before it is read.
    if (other == this)
        return this;
    if (length > 0) {
        resize(0);
        length = 0;
    }
    if (other && other->bytes)
        appendCString(other->bytes);
    return this;
}

// ---------------------------------------------------------------------------
// Editing

QVString* QVString::insertString(const char* text, int, int count)
{
    if (!text || count <= 0)
        return this;
    // Copied first, because `text` may point into our own buffer, which resize() may free and the
    // move below overwrites.
    const std::string inserted(text, strnlen(text, static_cast<size_t>(count)));
    if (inserted.empty())
        return this;
    const int k = static_cast<int>(inserted.size());
    if (static_cast<int64_t>(length) + k > INT32_MAX - 1 || !resize(length + k))
        return this;
    std::memmove(bytes + k, bytes, static_cast<size_t>(length));
    std::memcpy(bytes, inserted.data(), inserted.size());
    length += k;
    bytes[length] = '\0';
    return this;
}

void QVString::replaceOccurrencesOfCString(const char* target, const char* replacement)
{
    if (!target || !*target)
        return;
    if (replacement && std::strcmp(target, replacement) == 0)
        return;
    if (!bytes)
        return;
    const int32_t targetLength = static_cast<int32_t>(std::strlen(target));
    // The new text is built apart, as the old one is still being searched. The search goes on
    // behind each hit, so replaced text is not searched again: "aaa" with "aa" turned into "b"
    // gives "ba". A null replacement deletes the hits.
    std::string built;
    int32_t p = 0;
    while (p <= length - targetLength) {
        QVRange found;
        rangeOfCString(&found, target, p);
        if (found.location < 0)
            break;
        built.append(bytes + p, static_cast<size_t>(found.location - p));
        if (replacement)
            built.append(replacement);
        p = found.location + targetLength;
    }
    if (p == 0 && built.empty())
        return; // nothing found
    built.append(bytes + p, static_cast<size_t>(length - p));
    resize(0);
    length = 0;
    appendCString(built.c_str());
}

// ---------------------------------------------------------------------------
// Substrings

QVString* QVString::byteSubstring(int start, int n) const
{
    // Counts bytes, so a cut may fall inside a character. A negative start counts as 0 and a
    // negative n means to the end. The end is summed in 64 bits, so a large n can't overflow.
    if (start < 0)
        start = 0;
    if (!bytes || start >= length)
        return newAutoreleased(nullptr, 0);
    if (start == 0 && n < 0)
        return autoreleased(copy());
    const int64_t end = n < 0 ? length : std::min<int64_t>(static_cast<int64_t>(start) + n, length);
    const int32_t count = static_cast<int32_t>(strnlen(bytes + start, static_cast<size_t>(end - start)));
    return newAutoreleased(bytes + start, count);
}

QVString* QVString::substringWithByteRange(int start, int n) const
{
    auto* s = new QVString();
    // Stricter than byteSubstring(): a start outside the text is logged and gives an empty string,
    // even when n is 0, so an empty text logs on every call. A length past the end is logged and
    // cut; a negative n means to the end and logs nothing. NULs inside are copied.
    if (start < 0 || start >= length) {
        qv_log("QVString::subString: pos %d 超出范围 [0, %d)", start, length);
        return autoreleased(s);
    }
    if (n == 0)
        return autoreleased(s);
    int64_t count = n < 0 ? length - start : n;
    if (static_cast<int64_t>(start) + count > length) {
        qv_log("QVString::subString: 请求长度 %d 导致越界，已截断", n);
        count = length - start;
    }
    s->appendRaw(bytes + start, static_cast<int>(count));
    return autoreleased(s);
}

QVString* QVString::prefixWithLength(int n) const
{
    return substringWithByteRange(0, n);
}

QVString* QVString::suffixWithLength(int n) const
{
    // "abcde" with n = 2 starts at 3 and gives "de". With n above the length the start turns
    // negative, so the result is empty, not the whole text.
    return substringWithByteRange(length - n, n);
}

QVString* QVString::substringWithRange(int startCharacter, int characterCount) const
{
    const int32_t c = characterLength();
    if (startCharacter < 0)
        startCharacter = 0;
    if (!bytes || startCharacter >= c)
        return newAutoreleased(nullptr, 0);
    auto step = [this](int32_t p, int32_t characters) {
        for (int32_t i = 0; i < characters && p < length && bytes[p] != '\0'; ++i)
            p += stepCharacter(bytes, length, p, tableLength);
        return p;
    };
    // Positions count characters: "aéb" is the bytes 61 C3 A9 62, so start 1 and count 1 give
    // first = 1 and last = 3, the two bytes of "é".
    const int32_t first = step(0, startCharacter);
    const int64_t endCharacter =
        characterCount < 0 ? c : std::min<int64_t>(static_cast<int64_t>(startCharacter) + characterCount, c);
    // A range that reaches the last character ends at `length` without stepping, so no trailing
    // bytes are lost where the table and characterLength() disagree on broken text.
    const int32_t last = endCharacter < c ? step(first, static_cast<int32_t>(endCharacter - startCharacter))
                                          : length;
    return newAutoreleased(bytes + first, last - first);
}

QVString* QVString::substringFromIndex(int characterIndex) const
{
    return substringWithRange(std::max(characterIndex, 0), -1);
}

QVString* QVString::substringToIndex(int characterCount) const
{
    return substringWithRange(0, characterCount);
}

// ---------------------------------------------------------------------------
// Searching and comparing

void QVString::rangeOfCString(QVRange* out, const char* needle, int fromByte) const
{
    if (!out)
        return;
    *out = QVRange{};
    if (!needle)
        return;
    if (fromByte < 0)
        fromByte = 0;
    const int64_t n = static_cast<int64_t>(std::strlen(needle));
    // A needle longer than the text returns here, so a string without a buffer, whose length is 0,
    // never reaches memmem. An empty needle is found at fromByte unless that is past the end. When
    // nothing is found the default range stays, and callers test for a negative location.
    if (n > length || fromByte > length - n)
        return;
    if (n == 0) {
        *out = QVRange{fromByte, 0};
        return;
    }
    const void* hit = memmem(bytes + fromByte, static_cast<size_t>(length - fromByte), needle,
                             static_cast<size_t>(n));
    if (hit)
        *out = QVRange{static_cast<int32_t>(static_cast<const char*>(hit) - bytes),
                       static_cast<int32_t>(n)};
}

bool QVString::containsCString(const char* needle) const
{
    if (!needle)
        return false;
    QVRange found;
    rangeOfCString(&found, needle, 0);
    return found.location >= 0;
}

int QVString::indexOfCharacter(int ch) const
{
    if (!bytes)
        return -1;
    // Looks for the low byte of ch only and gives a byte offset, so it can't find a multibyte
    // character.
    const void* hit = std::memchr(bytes, static_cast<unsigned char>(ch), static_cast<size_t>(length));
    return hit ? static_cast<int>(static_cast<const char*>(hit) - bytes) : -1;
}

int QVString::lastIndexOfCharacter(int ch) const
{
    if (!bytes)
        return -1;
    const void* hit = memrchr(bytes, static_cast<unsigned char>(ch), static_cast<size_t>(length));
    return hit ? static_cast<int>(static_cast<const char*>(hit) - bytes) : -1;
}

void QVString::rangeOfCharacterFromSet(QVRange* out, const QVCharacterSet* set, int options) const
{
    if (!out)
        return;
    *out = QVRange{};
    if (!bytes || !set)
        return;
    const bool ignoreCase = (options & kCaseInsensitiveSearch) != 0;
    const char* members = set->characters;
    const int32_t membersLength = static_cast<int32_t>(strnlen(members, sizeof set->characters));

    auto sameBytes = [ignoreCase](const char* a, const char* b, int32_t n) {
        for (int32_t i = 0; i < n; ++i) {
            const auto x = static_cast<unsigned char>(a[i]);
            const auto y = static_cast<unsigned char>(b[i]);
            if (ignoreCase ? asciiLower(x) != asciiLower(y) : x != y)
                return false;
        }
        return true;
    };
    auto isMember = [&](const char* character, int32_t n) {
        for (int32_t q = 0; q < membersLength;) {
            // The list is walked in whole characters, so bytes from the middle of a member can't
            // match. A member cut off at the end of the list is passed over.
            const int32_t m = tableLength(static_cast<unsigned char>(members[q]));
            if (m == n && q + m <= membersLength && sameBytes(members + q, character, n))
                return true;
            q += m;
        }
        return false;
    };

    int32_t p = 0;
    int32_t index = 0;
    if (options & kSearchAfterFirstCharacter) {
        // Begin after the first character, whatever its byte length.
        if (length > 0 && bytes[0] != '\0')
            p = stepCharacter(bytes, length, 0, tableLength);
        index = 1;
    }
    while (p < length && bytes[p] != '\0') {
        const int32_t n = stepCharacter(bytes, length, p, tableLength);
        // An inverted set hits on the first character it doesn't list. The location is a character
        // index, not a byte offset as in rangeOfCString(): in "é,b" the comma is at byte 2 but
        // gives {1, 1}.
        if (isMember(bytes + p, n) != set->inverted) {
            *out = QVRange{index, 1};
            return;
        }
        p += n;
        ++index;
    }
}

int QVString::compareCString(const char* text) const
{
    if (!text)
        text = "";
    int32_t i = 0;
    for (; i < length && text[i] != '\0'; ++i) {
        // Bytes compare as signed char, so those from 0x80 up sort before ASCII: "é" starts with
        // 0xC3, which is -61, and against "z", 122, gives -183.
        if (bytes[i] != text[i])
            return static_cast<signed char>(bytes[i]) - static_cast<signed char>(text[i]);
    }
    if (i < length)
        return 1;
    if (text[i] != '\0')
        return -1;
    return 0;
}

bool QVString::isEqualToCString(const char* text) const
{
    return compareCString(text) == 0;
}

bool QVString::isEqualToString(const QVString* other) const
{
    if (!other || other->length != length)
        return false;
    // Both may lack a buffer here, and memcmp must not get null pointers. No buffer and an empty
    // one count as equal.
    if (length == 0)
        return true;
    return std::memcmp(bytes, other->bytes, static_cast<size_t>(length)) == 0;
}

// ---------------------------------------------------------------------------
// Case

QVString* QVString::uppercaseString() const
{
    auto* s = new QVString(*this);
    for (int32_t p = 0; p < s->length;) {
        // Only ASCII letters change; a multibyte character is stepped over whole. One cut off at
        // the end may carry p past `length`, which just ends the loop.
        const int32_t n = patternLength(static_cast<unsigned char>(s->bytes[p]));
        if (n == 1)
            s->bytes[p] = static_cast<char>(asciiUpper(static_cast<unsigned char>(s->bytes[p])));
        p += n;
    }
    return autoreleased(s);
}

QVString* QVString::lowercaseString() const
{
    auto* s = new QVString(*this);
    for (int32_t p = 0; p < s->length;) {
        const int32_t n = patternLength(static_cast<unsigned char>(s->bytes[p]));
        if (n == 1)
            s->bytes[p] = static_cast<char>(asciiLower(static_cast<unsigned char>(s->bytes[p])));
        p += n;
    }
    return autoreleased(s);
}

// ---------------------------------------------------------------------------
// Paths

QVString* QVString::lastPathComponent() const
{
    const std::string text = slashed(this);
    // "C:\a\b.txt" gives "b.txt", "a/b/" gives an empty string, and a text without a slash comes
    // back whole.
    const size_t slash = text.rfind('/');
    if (slash == std::string::npos)
        return newAutoreleased(text.data(), static_cast<int32_t>(text.size()));
    return newAutoreleased(text.data() + slash + 1, static_cast<int32_t>(text.size() - slash - 1));
}

QVString* QVString::stringByDeletingLastPathComponent() const
{
    const std::string text = slashed(this);
    const size_t slash = text.rfind('/');
    if (slash == std::string::npos)
        return newAutoreleased(text.data(), static_cast<int32_t>(text.size()));
    // The slash itself goes too: "a/b/" gives "a/b", and "/b" gives an empty string.
    return newAutoreleased(text.data(), static_cast<int32_t>(slash));
}

QVString* QVString::stringByAppendingPathComponent(const QVString* component) const
{
    std::string text = slashed(this);
    // An empty path gets no slash, or a relative component would turn into one from the root. Only
    // this path's backslashes were turned; the component's stay as they are.
    if (!text.empty() && text.back() != '/')
        text += '/';
    if (component && component->bytes && component->length > 0)
        text.append(component->bytes, static_cast<size_t>(component->length));
    return newAutoreleased(text.data(), static_cast<int32_t>(text.size()));
}

QVString* QVString::pathExtension() const
{
    // Backslashes are kept here, which extensionDot() allows for. Without an extension dot the
    // whole text comes back, while "a." gives an empty string.
    const std::string text(bytes ? bytes : "", bytes ? static_cast<size_t>(length) : 0);
    const size_t dot = extensionDot(text);
    if (dot == std::string::npos)
        return newAutoreleased(text.data(), static_cast<int32_t>(text.size()));
    return newAutoreleased(text.data() + dot + 1, static_cast<int32_t>(text.size() - dot - 1));
}

QVString* QVString::stringByDeletingPathExtension() const
{
    const std::string text = slashed(this);
    const size_t dot = extensionDot(text);
    if (dot == std::string::npos)
        return newAutoreleased(text.data(), static_cast<int32_t>(text.size()));
    // "x\y.tar.gz" gives "x/y.tar": only the last extension goes, and backslashes come back as
    // "/".
    return newAutoreleased(text.data(), static_cast<int32_t>(dot));
}

// ---------------------------------------------------------------------------
// Trimming and classification

QVString* QVString::stringByTrimmingCharactersInSet(const QVString* string,
                                                    const QVCharacterSet* set, bool leading,
                                                    bool trailing)
{
    if (!string || !string->bytes || string->length == 0)
        return newAutoreleased(nullptr, 0);
    if (!set || (!leading && !trailing))
        return autoreleased(string->copy());

    // The characters, up to the first NUL, each as {first byte, byte count}.
    const char* text = string->bytes;
    const int32_t end = static_cast<int32_t>(strnlen(text, static_cast<size_t>(string->length)));
    // Listing the starts first lets the trailing trim go backwards by whole characters, which the
    // lead-byte rule alone can't do.
    std::vector<std::pair<int32_t, int32_t>> characters;
    for (int32_t p = 0; p < end;) {
        const int32_t n = stepCharacter(text, end, p, patternLength);
        characters.emplace_back(p, n);
        p += n;
    }
    size_t first = 0;
    size_t last = characters.size(); // one past the last kept character
    if (leading) {
        while (first < last
               && set->characterIsMember(text + characters[first].first, characters[first].second))
            ++first;
    }
    if (trailing) {
        while (last > first
               && set->characterIsMember(text + characters[last - 1].first,
                                         characters[last - 1].second))
            --last;
    }
    // "  a b " with a set holding the blank has six characters: `first` stops at 2 and `last` at
    // 5, so bytes 2 to 4, "a b", are kept. If the two meet, everything was trimmed.
    if (first >= last)
        return newAutoreleased(nullptr, 0);
    const int32_t from = characters[first].first;
    const int32_t to = characters[last - 1].first + characters[last - 1].second;
    return newAutoreleased(text + from, to - from);
}

bool QVString::isWhitespaceOnly() const
{
    if (!bytes || length == 0)
        return false;
    for (int32_t i = 0; i < length; ++i) {
        if (!isCSpace(static_cast<unsigned char>(bytes[i])))
            return false;
    }
    return true;
}

bool QVString::hasTrailingWhitespace() const
{
    if (!bytes)
        return false;
    const size_t n = strnlen(bytes, static_cast<size_t>(length));
    return n > 0 && isCSpace(static_cast<unsigned char>(bytes[n - 1]));
}

bool QVString::isDigitsOnly() const
{
    if (!bytes)
        return false;
    for (int32_t i = 0; i < length; ++i) {
        if (bytes[i] < '0' || bytes[i] > '9')
            return false;
    }
    // An empty buffer has no wrong byte and gives true; a missing one gave false above.
    // isWhitespaceOnly() says no to both.
    return true;
}

bool QVString::isMostlyMultibyte() const
{
    if (!bytes)
        return false;
    const int32_t b = static_cast<int32_t>(strnlen(bytes, static_cast<size_t>(length)));
    const int32_t c = characterLength();
    // b - c is the number of bytes beyond one per character. Three 3-byte characters give b = 9, c
    // = 3 and 6 > 3, true; "abcdé" gives b = 6, c = 5 and 1 > 2, false.
    return c > 0 && c < b && b - c > b / 3;
}

QVString* QVString::stringByRemovingMinusSign() const
{
    // A lone "-" stays. `rest` may live on the stack because trimming returns a new string, never
    // its argument.
    if (length > 1 && bytes[0] == '-') {
        QVString rest(length - 1, bytes + 1);
        return stringByTrimmingCharactersInSet(&rest, QVCharacterSet::whitespaceCharacterSet(),
                                               true, true);
    }
    return autoreleased(copy());
}

QVString* QVString::stringByRemovingParentheses() const
{
    // "()" stays, since more than two bytes are needed. Only the outermost bytes are looked at:
    // "(a)(b)" becomes "a)(b".
    if (length > 2 && bytes[0] == '(' && bytes[length - 1] == ')') {
        QVString inside(length - 2, bytes + 1);
        return stringByTrimmingCharactersInSet(&inside, QVCharacterSet::whitespaceCharacterSet(),
                                               true, true);
    }
    return autoreleased(copy());
}

QVString* QVString::stringByReplacingOccurrencesOfString(const QVString* target,
                                                         const QVString* replacement) const
{
    QVString* s = copy();
    // A missing replacement, or one without a buffer, deletes the hits; a missing target gives a
    // plain copy.
    if (target && target->bytes)
        s->replaceOccurrencesOfCString(target->bytes, replacement ? replacement->bytes : nullptr);
    return autoreleased(s);
}

QVString* QVString::stringByDoublingQuotes() const
{
    QVString* s = copy();
    // This ends although the replacement contains the target, because replaced text isn't searched
    // again.
    s->replaceOccurrencesOfCString("\"", "\"\"");
    return autoreleased(s);
}

QVString* QVString::leadingWord() const
{
    if (!bytes)
        return nullptr;
    auto isStop = [](const char* c, int32_t n) {
        if (n == 1)
            return std::strchr(" \t\r\n.,;:?!'\"()[]{}-", c[0]) != nullptr && c[0] != '\0';
        // The two 2-byte stops are the quotation marks « and ».
        return n == 2 && static_cast<unsigned char>(c[0]) == 0xC2
               && (static_cast<unsigned char>(c[1]) == 0xAB || static_cast<unsigned char>(c[1]) == 0xBB);
    };
    int32_t p = 0;
    int32_t firstLength = 0;
    while (p < length && bytes[p] != '\0') {
        const int32_t n = stepCharacter(bytes, length, p, tableLength);
        const bool isFirst = p == 0;
        if (isFirst)
            firstLength = n;
        else if (std::abs(n - firstLength) > 1)
            break;
        // A stop, or a character of three or more bytes, ends the word before it; as the very
        // first character it is the word itself. "don't" gives "don", ", x" gives ",", and a text
        // of 3-byte characters gives just the first one.
        if (n >= 3 || isStop(bytes + p, n)) {
            if (isFirst)
                p += n;
            break;
        }
        p += n;
    }
    // No text gives null here, not an empty string, so callers must check.
    if (p == 0)
        return nullptr;
    return newAutoreleased(bytes, std::min(p, kLeadingWordMaxBytes));
}

QVString* QVString::stringByPaddingWithZeros(int n) const
{
    if (n < 0)
        return newAutoreleased(nullptr, 0);
    // Pads on the right with the digit 0: "12" with n = 5 gives "12000", and "1234567" is cut to
    // "12345". The width counts bytes.
    std::string text(static_cast<size_t>(n), '0');
    const int32_t kept = std::min(n, length);
    if (kept > 0)
        std::memcpy(text.data(), bytes, static_cast<size_t>(kept));
    auto* s = new QVString();
    if (n == 0)
        s->resize(0);
    else
        s->appendRaw(text.data(), n);
    return autoreleased(s);
}

// ---------------------------------------------------------------------------
// Conversions and files

char16_t* QVString::copyUTF16String() const
{
    if (!bytes || length == 0)
        return nullptr;
    iconv_t cd = iconv_open("UTF-16LE", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1))
        return nullptr;
    // Room for the worst case: a UTF-8 character of 1 to 3 bytes becomes one 2-byte unit and one
    // of 4 bytes becomes two, so never more than one unit per byte. calloc leaves the last unit
    // zero as the terminator. The caller must free() the result.
    const size_t outBytes = 2 * static_cast<size_t>(length) + 2;
    auto* out = static_cast<char16_t*>(std::calloc(outBytes, 1));
    if (!out) {
        iconv_close(cd);
        return nullptr;
    }
    char* in = bytes;
    size_t inLeft = static_cast<size_t>(length);
    char* outPtr = reinterpret_cast<char*>(out);
    size_t outLeft = outBytes - 2; // keep room for the terminator
    const size_t converted = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    iconv_close(cd);
    // Broken or cut-off UTF-8 gives null, not a partial text.
    if (converted == static_cast<size_t>(-1) || inLeft != 0) {
        std::free(out);
        return nullptr;
    }
    return out;
}

bool QVString::writeToFileAsUTF16(const QVString* path) const
{
    if (!path)
        return false;
    // The old file goes first, even when there is then nothing to write: saving an empty string
    // deletes the file and returns false.
    if (path->bytes)
        std::remove(path->bytes);
    if (!path->bytes || !bytes || length == 0)
        return false;

    std::vector<char16_t> units(static_cast<size_t>(length));
    // The room passed in and the result are both in bytes, hence the factor 2 here and the
    // division below.
    const int written = qv_utf8_to_utf16(bytes, static_cast<unsigned>(length), units.data(),
                                         static_cast<unsigned>(units.size() * 2), nullptr);
    if (written <= 0)
        return false;
    const size_t count = static_cast<size_t>(written) / 2;

    // UTF-16LE text file: byte-order mark, and every LF written as CR LF.
    std::vector<unsigned char> out;
    out.reserve(2 + count * 2 + 64);
    out.push_back(0xFF);
    out.push_back(0xFE);
    auto put = [&out](char16_t u) {
        out.push_back(static_cast<unsigned char>(u & 0xFF));
        out.push_back(static_cast<unsigned char>(u >> 8));
    };
    for (size_t i = 0; i < count; ++i) {
        // "a", LF, "b" comes out as FF FE 61 00 0D 00 0A 00 62 00. A CR already in the text is
        // written as it stands.
        if (units[i] == u'\n')
            put(u'\r');
        put(units[i]);
    }

    FILE* file = qv_fopen(path->bytes, "wb");
    if (!file) {
        qv_noteFailedWrite(errno);
        return false;
    }
    const bool wroteAll = std::fwrite(out.data(), 1, out.size(), file) == out.size();
    int error = wroteAll ? 0 : errno;
    // fclose writes out what is still buffered, so it can fail where fwrite didn't, for instance
    // on a full disk. The error is saved at once because later calls may change errno, and the
    // first failure is the one reported.
    const bool closed = std::fclose(file) == 0;
    if (!closed && error == 0)
        error = errno;
    if (!wroteAll || !closed) {
        qv_noteFailedWrite(error);
        std::remove(path->bytes);
        // The caller reads the reason where the C library leaves it.
        errno = error;
        return false;
    }
    return true;
}

} // namespace qv
