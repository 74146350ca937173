/*
 * Turns an image stream into packed grey or B, G, R pixels, shrinking it as it is read.
 * qv_decodeImageStream drives the work: QVImageRowReader unpacks one row at a time, the colour map
 * turns samples into bytes, and two Bins tables say which output pixel each column and row adds
 * to. Sums for one output row build up until its last source row arrives, then become averages and
 * start again from zero. The reader must report ok() before it is reset, read and closed.
 */
#include "image/QVImageDecoding.h"

#include "image/QVImageFile.h"
#include "pdf/XPDFScanner.h"

#include <Object.h>
#include <Stream.h>

#include <algorithm>
#include <climits>
#include <cmath>

namespace qv {

uint8_t qv_colorComponentToByte(GfxColorComp c)
{
    // Adding 0x8000 before the shift rounds to nearest: 0x8000, one half, gives 128. The 64-bit
    // product cannot overflow, and the clamp catches components outside 0 to 0x10000.
    return static_cast<uint8_t>(std::clamp((static_cast<int64_t>(c) * 255 + 0x8000) >> 16, int64_t(0), int64_t(255)));
}

QVImageRowReader::QVImageRowReader(Stream* str, int width, int components, int bits) : m_str(str), m_bits(bits)
{
    // Any early return leaves m_ok false, and nextRow then gives null. Dividing INT_MAX tests the
    // product of width and components before it is computed.
    if (!str || width <= 0 || components <= 0 || bits <= 0 || bits > 16 || width > INT_MAX / components)
        return;
    m_values = width * components;
    // Rows are padded to whole bytes: 10 one-bit values take (10 + 7) / 8 = 2 bytes.
    const int64_t lineBytes = (static_cast<int64_t>(m_values) * bits + 7) / 8;
    if (lineBytes > INT_MAX)
        return;
    m_input.resize(static_cast<size_t>(lineBytes));
    m_output.resize(static_cast<size_t>(m_values));
    m_ok = true;
}

void QVImageRowReader::reset()
{
    // Call only when ok() is true, since the stream pointer is not checked here; the same holds
    // for close().
    m_str->reset();
}

void QVImageRowReader::close()
{
    m_str->close();
}

const uint8_t* QVImageRowReader::nextRow()
{
    if (!m_ok)
        return nullptr;
    const int wanted = static_cast<int>(m_input.size());
    if (m_str->doGetChars(wanted, m_input.data()) < wanted)
        return nullptr;
    // Whole bytes need no unpacking, so the input buffer itself is handed out; other depths return
    // m_output.
    if (m_bits == 8)
        return m_input.data();
    // Starts empty for each row, so padding bits at the end of the previous row are dropped.
    uint32_t buffer = 0;
    int buffered = 0;
    size_t position = 0;
    for (int i = 0; i < m_values; ++i) {
        while (buffered < m_bits) {
            buffer = (buffer << 8) | m_input[position++];
            buffered += 8;
        }
        // Takes the oldest m_bits bits. At 4 bits the byte 0xA7 gives 10, then 7. Removing used
        // bits afterwards keeps at most 15 over, so the buffer never holds more than 23.
        const uint32_t value = (buffer >> (buffered - m_bits)) & ((1u << m_bits) - 1);
        buffered -= m_bits;
        buffer &= (1u << buffered) - 1;
        // Deeper values lose their low bits, 12-bit 0xABC becoming 0xAB. Shallower ones are not
        // stretched: a one-bit sample stays 0 or 1, as the colour map expects.
        m_output[i] = static_cast<uint8_t>(m_bits > 8 ? value >> (m_bits - 8) : value);
    }
    return m_output.data();
}

void qv_decodedImageSize(int width, int height, int targetWidth, int targetHeight, int* outWidth, int* outHeight)
{
    *outWidth = width;
    *outHeight = height;
    if (width <= 0 || height <= 0 || targetWidth <= 0 || targetHeight <= 0 ||
        static_cast<int64_t>(width) * height <= kXPDFFullSizeImageSamples)
        return;
    *outWidth = std::clamp(targetWidth, 1, width);
    *outHeight = std::clamp(targetHeight, 1, height);
}

bool qv_isGreyColorMap(GfxImageColorMap* colorMap)
{
    GfxColorSpace* space = colorMap ? colorMap->getColorSpace() : nullptr;
    if (!space)
        return false;
    switch (space->getMode()) {
    case csDeviceGray:
    case csCalGray:
        return true;
    case csICCBased:
        // An ICC space counts as grey by its component count alone. Other modes, such as indexed,
        // give false even if their colours happen to be grey.
        return space->getNComps() == 1;
    default:
        return false;
    }
}

namespace {

// Which output pixel each sample of a row (or each row) falls in, and how
// many samples each output pixel takes.
struct Bins {
    std::vector<int32_t> of;
    std::vector<int32_t> count;

    Bins(int samples, int pixels) : of(static_cast<size_t>(samples)), count(static_cast<size_t>(pixels), 0)
    {
        for (int i = 0; i < samples; ++i) {
            // Spreads samples evenly and in order: 10 samples over 4 pixels go 0 0 0 1 1 2 2 2 3
            // 3, with counts 3, 2, 3, 2. With no more pixels than samples every count is at least
            // 1, which the averaging divides by.
            of[static_cast<size_t>(i)] = static_cast<int32_t>(static_cast<int64_t>(i) * pixels / samples);
            ++count[static_cast<size_t>(of[static_cast<size_t>(i)])];
        }
    }
};

} // namespace

bool qv_decodeImageStream(Stream* str, int width, int height, GfxImageColorMap* colorMap, QVDecodedDepth depth,
                          int outWidth, int outHeight, bool missingAsZeroSamples, QVDecodedImage* out)
{
    // The output may not exceed the image on either side, or some bins would stay empty and the
    // average would divide by zero.
    if (!str || !colorMap || !out || width <= 0 || height <= 0 || outWidth <= 0 || outHeight <= 0 ||
        outWidth > width || outHeight > height || static_cast<int64_t>(outWidth) * outHeight > kQVMaxImagePixels)
        return false;
    const int components = colorMap->getNumPixelComps();
    const int bits = colorMap->getBits();
    QVImageRowReader reader(str, width, components, bits);
    if (!reader.ok())
        return false;
    const int channels = depth == QVDecodedDepth::Grey ? 1 : 3;

    // The bytes of one sample through the colour map (B, G, R for colour).
    auto convert = [&](const uint8_t* sample, uint8_t* bytes) {
        if (channels == 1) {
            GfxGray gray;
            colorMap->getGray(sample, &gray);
            bytes[0] = qv_colorComponentToByte(gray);
            return;
        }
        GfxRGB rgb;
        colorMap->getRGB(sample, &rgb);
        bytes[0] = qv_colorComponentToByte(rgb.b);
        bytes[1] = qv_colorComponentToByte(rgb.g);
        bytes[2] = qv_colorComponentToByte(rgb.r);
    };
    // One component of at most 8 bits: every value's bytes looked up once.
    const int values = components == 1 ? 1 << std::min(bits, 8) : 0;
    // Empty for several components, which are converted sample by sample. Samples deeper than 8
    // bits arrive already cut to a byte, so 256 entries suffice for them.
    std::vector<uint8_t> table(static_cast<size_t>(values) * channels);
    for (int v = 0; v < values; ++v) {
        const uint8_t sample = static_cast<uint8_t>(v);
        convert(&sample, table.data() + static_cast<size_t>(v) * channels);
    }
    // A missing row: black, or samples of 0.
    std::vector<uint8_t> zeroSamples(static_cast<size_t>(components), 0);
    uint8_t missing[3] = {0, 0, 0};
    if (missingAsZeroSamples)
        convert(zeroSamples.data(), missing);

    const Bins columns(width, outWidth);
    const Bins rows(height, outHeight);
    QVDecodedImage result;
    result.width = outWidth;
    result.height = outHeight;
    result.channels = channels;
    result.pixels.assign(static_cast<size_t>(outWidth) * outHeight * channels, 0);
    // Sums for one output row only; 64 bits leave room for many samples in one pixel.
    std::vector<uint64_t> sums(static_cast<size_t>(outWidth) * channels, 0);
    uint8_t bytes[3] = {0, 0, 0};

    reader.reset();
    for (int y = 0; y < height; ++y) {
        const uint8_t* line = reader.nextRow();
        for (int x = 0; x < width; ++x) {
            // A missing row still adds its colour at full weight, so the divisor below needs no
            // correction.
            const uint8_t* b = missing;
            if (line) {
                const uint8_t* sample = line + static_cast<size_t>(x) * components;
                if (values > 0) {
                    b = table.data() + static_cast<size_t>(*sample) * channels;
                } else {
                    convert(sample, bytes);
                    b = bytes;
                }
            }
            uint64_t* sum = sums.data() + static_cast<size_t>(columns.of[static_cast<size_t>(x)]) * channels;
            for (int c = 0; c < channels; ++c)
                sum[c] += b[c];
        }
        const int outY = rows.of[static_cast<size_t>(y)];
        // Keeps adding until the next row belongs to another output row. With 10 rows over 4,
        // averages are written after rows 2, 4, 7 and 9.
        if (y + 1 < height && rows.of[static_cast<size_t>(y) + 1] == outY)
            continue;
        // The last row of this output row: its averages.
        uint8_t* target = result.pixels.data() + static_cast<size_t>(outY) * outWidth * channels;
        const uint64_t rowCount = static_cast<uint64_t>(rows.count[static_cast<size_t>(outY)]);
        for (int ox = 0; ox < outWidth; ++ox) {
            const uint64_t n = rowCount * static_cast<uint64_t>(columns.count[static_cast<size_t>(ox)]);
            for (int c = 0; c < channels; ++c) {
                uint64_t& sum = sums[static_cast<size_t>(ox) * channels + c];
                // Half of n is added to round to nearest: a sum of 7 over 2 samples gives (7 + 1)
                // / 2 = 4.
                target[static_cast<size_t>(ox) * channels + c] = static_cast<uint8_t>((sum + n / 2) / n);
                sum = 0;
            }
        }
    }
    reader.close();
    *out = std::move(result);
    return true;
}

} // namespace qv
