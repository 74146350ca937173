// The text type of the object model: a mutable, reference-counted string of
// UTF-8 bytes.
//
// Ownership follows QVObject: constructors and copy() give an owned string
// (retain count 1); the factories and the query operations that return a new
// string return it autoreleased unless stated otherwise; editing operations
// work in place.
//
// `length` and `bytes` are read directly by callers: `bytes` is null until the
// first allocation (a string that never held text has no buffer), and
// bytes[length] is NUL whenever the buffer exists. The text is not checked for
// UTF-8 validity. Change the text only through the member functions.
#pragma once

#include "foundation/QVCharacterSet.h"
#include "foundation/QVObject.h"

#include <cstdarg>
#include <cstdint>

namespace qv {

class QVArray;

// A range of a search result; {-1, -1} means not found.
struct QVRange {
    int32_t location = -1;
    int32_t length = -1;
};

class QVString : public QVObject {
public:
    // Options of rangeOfCharacterFromSet.
    static constexpr int kCaseInsensitiveSearch = 1;
    static constexpr int kSearchAfterFirstCharacter = 4;

    // Empty, without a buffer.
    QVString();
    // Copies `length` bytes (negative: the whole C string; cut to the C
    // string's length). A length of 0 gives an empty string with a buffer;
    // null bytes give an empty string without one.
    QVString(int length, const char* bytes);
    // Copy of other's text; a string without a buffer copies as one without.
    QVString(const QVString& other);
    // Copy of other's text; null or empty gives an empty string.
    explicit QVString(const QVString* other);
    // printf-style text (as appendFormatV); a null or empty format gives an
    // empty string.
    explicit QVString(const char* format, ...) __attribute__((format(printf, 2, 3)));
    QVString& operator=(const QVString&) = delete;
    ~QVString() override;

    QVString* copy() const override;
    const char* staticClassName() const override;
    const char* description(int indentLevel) override;

    // Factories (autoreleased).
    static QVString* stringWithCString(const char* text);
    static QVString* stringWithFormat(const char* format, ...)
        __attribute__((format(printf, 1, 2)));
    // Copy of prefix (empty when null) followed by the formatted text.
    static QVString* stringWithStringAndFormat(const QVString* prefix, const char* format, ...)
        __attribute__((format(printf, 2, 3)));
    // Copy of base (empty when null) followed by text.
    static QVString* stringByAppendingCString(const QVString* base, const char* text);

    // Reads the file named by this (UTF-8) path; line ends are kept as read
    // ("\r\n" becomes "\n"), text stops at a NUL byte of each read chunk.
    // OWNED result (not autoreleased), null when the file cannot be opened.
    QVString* stringWithContentsOfFile() const;

    // Number of UTF-8 characters (cached); never more than `length`.
    int32_t characterLength() const;

    // Grows or shrinks the buffer for `neededLength` bytes of text (zero-filled,
    // size by the growth rule) keeping the first min(neededLength, length)
    // bytes. Does not change `length`. False when the allocation failed; the
    // string is then unchanged.
    bool resize(int neededLength);

    // Appending (in place).
    void appendCString(const char* text);
    // Negative length: the whole C string; the count is cut to the C string.
    void appendBytes(const char* text, int length);
    void appendString(const QVString* other);
    static void appendFormat(QVString* string, const char* format, ...)
        __attribute__((format(printf, 2, 3)));
    // `args` is not consumed: the caller still owns it and may va_end it.
    void appendFormatV(const char* format, va_list args) __attribute__((format(printf, 2, 0)));
    // Replaces the text with other's text (empty for null); returns this.
    QVString* setString(const QVString* other);

    // Editing in place. insertString puts the first `count` bytes of text in
    // front of the present text (`index` is accepted for the callers' sake;
    // insertion is always at the start). Returns this.
    QVString* insertString(const char* text, int index, int count);
    // Replaces every occurrence of target, left to right, without overlap; a
    // null replacement deletes them.
    void replaceOccurrencesOfCString(const char* target, const char* replacement);

    // Substrings (autoreleased). Byte forms count bytes, the others UTF-8
    // characters.
    QVString* byteSubstring(int start, int length) const;
    QVString* substringWithByteRange(int start, int length) const;
    QVString* prefixWithLength(int n) const;
    QVString* suffixWithLength(int n) const;
    QVString* substringWithRange(int startCharacter, int characterCount) const;
    QVString* substringFromIndex(int characterIndex) const;
    QVString* substringToIndex(int characterCount) const;

    // Defined with the collections (QVArray.cpp): the parts between
    // separators, in an autoreleased array; and the currency symbol this
    // string starts with (belongs to the shared list), or null.
    QVArray* componentsSeparatedByString(const QVString* separator) const;
    QVString* currencyPrefix() const;

    // Searching and comparing.
    // Sets *out to the first occurrence of needle at or after byte fromByte.
    void rangeOfCString(QVRange* out, const char* needle, int fromByte = 0) const;
    bool containsCString(const char* needle) const;
    int indexOfCharacter(int ch) const;
    int lastIndexOfCharacter(int ch) const;
    // Sets *out to {character index, 1} of the first character that is a
    // member of set (not a member, for an inverted set).
    void rangeOfCharacterFromSet(QVRange* out, const QVCharacterSet* set, int options = 0) const;
    // 0 when equal; else the difference of the first differing bytes (as
    // signed chars), 1 when text is a proper prefix of this, -1 the other way.
    int compareCString(const char* text) const;
    bool isEqualToCString(const char* text) const;
    // Same length and bytes; false for null.
    bool isEqualToString(const QVString* other) const;

    // ASCII case mapping; multi-byte characters are copied unchanged.
    QVString* uppercaseString() const;
    QVString* lowercaseString() const;

    // Paths ("\" is turned into "/" except by pathExtension).
    QVString* lastPathComponent() const;
    QVString* stringByDeletingLastPathComponent() const;
    QVString* stringByAppendingPathComponent(const QVString* component) const;
    QVString* pathExtension() const;
    QVString* stringByDeletingPathExtension() const;

    // Defined with the file helpers (QVFileUtil.cpp): a path that does not
    // exist yet ("%s (%d).%s"), and its ".zip" form.
    QVString* uniquePath() const;
    QVString* uniqueZipPath() const;

    // Trimming and classification.
    // Copy of string without the set's members at the chosen ends (the set's
    // inverted flag is not applied). A null set gives a copy; a null string an
    // empty one.
    static QVString* stringByTrimmingCharactersInSet(const QVString* string,
                                                     const QVCharacterSet* set, bool leading,
                                                     bool trailing);
    bool isWhitespaceOnly() const;
    bool hasTrailingWhitespace() const;
    bool isDigitsOnly() const;
    bool isMostlyMultibyte() const;
    QVString* stringByRemovingMinusSign() const;
    QVString* stringByRemovingParentheses() const;
    QVString* stringByReplacingOccurrencesOfString(const QVString* target,
                                                   const QVString* replacement) const;
    QVString* stringByDoublingQuotes() const;
    // The first word (see the paragraph code of the Word exporter); null when
    // there is none.
    QVString* leadingWord() const;
    QVString* stringByPaddingWithZeros(int length) const;

    // A new NUL-terminated UTF-16LE copy (iconv) that the caller free()s; null
    // for an empty string or invalid UTF-8.
    char16_t* copyUTF16String() const;
    // Writes the text as a UTF-16LE file with byte-order mark FF FE and CR LF
    // line ends, replacing any file at path. False for a null path, an empty
    // string or a failed open or write.
    bool writeToFileAsUTF16(const QVString* path) const;

    int32_t length = 0;
    char* bytes = nullptr;

private:
    // Appends k bytes (no NUL check); false when the room could not be made.
    bool appendRaw(const char* text, int k);

    mutable int32_t m_characterCount = -1;
    int32_t m_capacity = 0; // size of `bytes`, 0 without a buffer
};

} // namespace qv
