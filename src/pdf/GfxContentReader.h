// Reads a content stream (a page's, a form's or an appearance's) into its
// operands and operators in one go, from its decoded bytes.
//
// Poppler's parser takes the content a character at a time through the
// stream's filters, with two objects of lookahead; this reader decodes the
// streams in blocks and reads the bytes directly. It reads the plain content
// that producers write (numbers, names, literal and hex strings, arrays,
// dictionaries and operators) and gives exactly the objects Poppler's parser
// gives for it. Anything else - comments, inline images, escapes in names,
// unbalanced brackets, numbers Poppler reads in its own way, "R" after two
// numbers, control bytes, a token that runs across the end of one stream of
// an array, very large content - makes read() refuse the whole content, and
// the caller reads it with Poppler's parser as before.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include <Object.h>

class XRef;

namespace qv {

class GfxContentReader {
public:
    // Decoded content larger than this is left to Poppler's parser, which
    // does not hold it all at once.
    static constexpr size_t kMaxContentBytes = 32u * 1024 * 1024;

    // Reads contents, a stream or an array of streams (every element a
    // stream); false, with nothing read, when Poppler's parser must read it.
    // Arrays and dictionaries are made under xref, as the parser makes them.
    bool read(Object* contents, XRef* xref);
    // Reads decoded content bytes; `ends` are the offsets where one stream
    // of an array ends and the next begins (empty for one stream).
    bool readBytes(const char* bytes, size_t length, const std::vector<size_t>& ends, XRef* xref);

    // How many of the streams read last held compressed data that is damaged
    // or cut short: only what inflated before the damage is read from them.
    int damagedParts() const { return m_damagedParts; }
    // How many inflated whole but failed their checksum: bytes of them may
    // be wrong.
    int uncheckedParts() const { return m_uncheckedParts; }
    // When either count is above 0: the decoded bytes of all the streams,
    // each damaged one cut where its damage begins and a line end after it. Poppler's parser reads
    // these (as one stream) when read() refuses them, never the streams
    // themselves. They live as long as the reader.
    const std::string& decodedBytes() const { return m_decoded; }

    // The next object, as Poppler's Parser::getObj would give it; EOF after
    // the last.
    Object next();
    // The object `ahead` places after the one next() gives next (0 is that
    // one), left where it is; null past the end.
    const Object* peek(size_t ahead) const;

private:
    std::vector<Object> m_objects;
    size_t m_next = 0;
    int m_damagedParts = 0;
    int m_uncheckedParts = 0;
    std::string m_decoded;
    std::vector<size_t> m_decodedEnds;
};

} // namespace qv
