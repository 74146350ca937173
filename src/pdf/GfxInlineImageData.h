// Where an inline image's data (BI ... ID data EI) ends in a content stream.
//
// The data is binary and may hold the bytes " EI " anywhere (a JPEG's
// comment, compressed samples), so the end is found by the image itself
// where it can be: the length its dictionary gives (L), the size of
// unfiltered samples, a JPEG's end-of-image marker, the end markers of the
// ASCII filters, or the point where the filters have decoded all of the
// image's samples. EI is looked for after that. Only data of no known
// structure ends at the first EI that stands as a word of its own.
//
// Damaged data can run past its EI (a JPEG cut off before its end, a
// length beyond the data). Bytes inside an image's data are never read as
// operators, so where the image's structure does not come to its end, its
// end is taken as unknown (unless an EI word stands right where the
// structure broke off): the caller skips the rest of that content stream.
#pragma once

#include <cstddef>
#include <vector>

class Dict;
class Stream;

namespace qv {

// Most inline-image bytes kept in memory; data beyond is skipped.
inline constexpr size_t kGfxMaxInlineImageBytes = size_t(64) << 20;

struct GfxInlineImageData {
    // The image's data, as the filters its dictionary names read it.
    std::vector<char> bytes;
    // Where the image's data ends could not be found, or the content ended
    // without EI after more than blanks: what follows in the content stream
    // may be image data and must not run, and the user is told.
    bool endUnknown = false;
};

// Reads the data after ID from content (the parser's current stream, at the
// first byte of the data) up to and including EI. decodedSize: the bytes the
// image's samples take, 0 when the dictionary does not tell.
void gfxReadInlineImageData(Stream* content, Dict* dict, size_t decodedSize, GfxInlineImageData* data);

} // namespace qv
