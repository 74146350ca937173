// Image files of rendered pages, one writer per format: PNG (libpng), JPEG
// (libjpeg), BMP and TGA (our own), TIFF (libtiff), GIF and JPEG 2000
// (Leptonica). Every writer takes the page bitmap's 32-bit blue, green, red,
// fourth-byte pixels and records the bitmap's resolution where the format has
// a place for it.
#pragma once

#include <cstdint>
#include <string>

namespace qv {

class QVPageBitmap;

// The page-image formats by their index in the image options.
enum class QVPageImageFormat : int32_t {
    JPEG = 0,
    PNG = 1,
    BMP = 2,
    GIF = 3,
    TIFF = 4,
    TGA = 5,
    JP2 = 6,
};

// The format of an options index: 0..6 as above, anything else BMP.
QVPageImageFormat qv_pageImageFormatForIndex(int32_t imageFormat);

// The format's name, which is also the extension of its files: "JPEG",
// "PNG", "BMP", "GIF", "TIFF", "TGA", "JP2".
const char* qv_pageImageFormatName(QVPageImageFormat format);

// The writer for a format name, case-insensitive, "JPG" read as "JPEG" and
// "TIF" as "TIFF". False when no writer has that name.
bool qv_pageImageFormatForName(const char* name, QVPageImageFormat* format);

// A view of 32-bit pixels in blue, green, red, fourth-byte order.
struct QVPageImagePixels {
    const uint8_t* data = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t stride = 0;
    double dpiX = 96.0;
    double dpiY = 96.0;
};

// Writes the pixels to path in the format. quality 1..100 is the JPEG
// quality; JPEG 2000 is lossless at 100 and lossy below; the other formats
// are lossless and ignore it. False (and no complete-looking file) on any
// failure; qv_lastPageImageWriteError says why.
bool qv_writePageImage(const QVPageImagePixels& pixels, const char* path,
                       QVPageImageFormat format, int32_t quality);
bool qv_writePageImage(const QVPageBitmap& bitmap, const char* path, QVPageImageFormat format,
                       int32_t quality);

// Why the last qv_writePageImage on the calling thread failed ("JPEG writer:
// ...", "the file cannot be made: Permission denied").
std::string qv_lastPageImageWriteError();

} // namespace qv
