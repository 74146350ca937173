// Decoding an image stream row by row, at full size or scaled down as it is
// read to the size the picture is written at.
//
// A scanned line drawing of 9,000 × 10,400 samples drawn three inches wide
// needs a few hundred thousand pixels in a document written at 144 dpi:
// qv_decodeImageStream averages the samples into a bitmap of that size,
// holding one row of samples and one row of sums beside it, and keeps grey
// and one-bit images one byte a pixel instead of expanding them to colour.
// Callers pick the size with qv_decodedImageSize and write the result as
// they need (PNG, JPEG, at the document's resolution).
//
// Streams and colour maps stay the caller's. Functions hold no state, so page
// workers may call them at the same time.
#pragma once

#include <GfxState.h>

#include <cstdint>
#include <vector>

class Stream;

namespace qv {

// A colour component of the interpreter (16.16 fixed point) as a byte,
// rounded.
uint8_t qv_colorComponentToByte(GfxColorComp c);

// Reads an image stream row by row and unpacks each row to one byte per
// component (deeper samples keep their top 8 bits). A row the stream cannot
// deliver in full is reported as missing.
class QVImageRowReader {
public:
    QVImageRowReader(Stream* str, int width, int components, int bits);

    bool ok() const { return m_ok; }
    void reset();
    void close();
    // The next row's values (width × components bytes, valid until the next
    // call), or null when the stream does not deliver it.
    const uint8_t* nextRow();

private:
    Stream* m_str;
    int m_bits;
    int m_values = 0;
    bool m_ok = false;
    std::vector<uint8_t> m_input;
    std::vector<uint8_t> m_output;
};

// A decoded image: one grey byte a pixel (channels 1) or B, G, R (channels
// 3), rows packed, the top row first.
struct QVDecodedImage {
    int width = 0;
    int height = 0;
    int channels = 0;
    std::vector<uint8_t> pixels;

    const uint8_t* row(int y) const
    {
        return pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(width) * static_cast<size_t>(channels);
    }
};

// The size an image of width × height samples is decoded at for a picture
// that needs at most targetWidth × targetHeight pixels (its drawn size at the
// output's resolution): its own size when it has no more than
// kXPDFFullSizeImageSamples samples or no target is given (a side of 0 or
// less), else each side cut to the target's, never below 1.
void qv_decodedImageSize(int width, int height, int targetWidth, int targetHeight, int* outWidth, int* outHeight);

// Whether the colour map gives greys: a grey colour space (device, calibrated
// or ICC-based of one component).
bool qv_isGreyColorMap(GfxImageColorMap* colorMap);

// What qv_decodeImageStream makes of each sample.
enum class QVDecodedDepth {
    Grey,   // the colour map's grey, one byte
    Colour, // its RGB, as B, G, R
};

// Decodes the image stream (width × height samples through colorMap) row by
// row into `out` at outWidth × outHeight pixels (no more than the image's),
// each pixel the rounded average of the samples it covers. A row the stream
// does not deliver is black, or with missingAsZeroSamples made of samples of
// value 0. False, with `out` unchanged, when the sizes or the colour map
// cannot be read; without memory for the result std::bad_alloc goes on up.
bool qv_decodeImageStream(Stream* str, int width, int height, GfxImageColorMap* colorMap, QVDecodedDepth depth,
                          int outWidth, int outHeight, bool missingAsZeroSamples, QVDecodedImage* out);

} // namespace qv
