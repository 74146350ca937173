// The page-image record that the page renderer for recognition, the OCR
// engine, its facade and the OCR page parsers hand to each other by value.
//
// Ownership: the pixels are one block from the C allocator (malloc). Whoever
// hands a record to the OCR engine gives its pixels up with it; release the
// pixels of a record you still own with qv_freeOCRImage.
#pragma once

#include <cstdint>

namespace qv {

// Byte orders of 4-byte pixels (QVOCRImage::format).
inline constexpr int32_t kQVOCRImageFormatRGBA = 3;
inline constexpr int32_t kQVOCRImageFormatARGB = 4;
// Leptonica's own order: one 32-bit word 0xRRGGBBAA stored little-endian,
// so the bytes are A, B, G, R.
inline constexpr int32_t kQVOCRImageFormatPix = 5;

struct QVOCRImage {
    // First byte of the top row; null means "no image".
    uint8_t* data = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    // 1, 3 or 4; 4 for rendered pages.
    int32_t bytesPerPixel = 0;
    // Row stride in bytes.
    int32_t bytesPerRow = 0;
    int32_t dpi = 0;
    // Byte order of 4-byte pixels; kQVOCRImageFormatRGBA in an empty record.
    int32_t format = kQVOCRImageFormatRGBA;
};

// Frees the record's pixels (C allocator) and empties the record.
void qv_freeOCRImage(QVOCRImage* image);

} // namespace qv
