// Image files: type detection by signature, loading PNG, JPEG, BMP and TIFF
// into one 32-bit R, G, B, A buffer, PNG writing in several pixel layouts,
// bilinear resizing and CMYK to RGB conversion.
//
// Image files are untrusted input: every loader checks sizes before it
// allocates, fails cleanly on truncated or damaged files and leaves the output
// record unchanged when it fails.
#pragma once

#include "foundation/QVGeometry.h"

#include <cstdint>
#include <functional>
#include <string>

namespace qv {

// The pixel buffer of the loaders, the resizer and the PNG saver. Pixels are
// 4 bytes R, G, B, A. `data` is owned by whoever receives the buffer and is
// freed with free(); `firstRow` equals `data`.
struct QVImageBuffer {
    uint8_t* data = nullptr;
    uint8_t* firstRow = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t bytesPerRow = 0;
};

// Results of qv_imageFileType.
enum QVImageFileType : int {
    QVImageFileTypeUnknown = 0,
    QVImageFileTypePNG = 1,
    QVImageFileTypeJPEG = 2,
    QVImageFileTypeBMP = 3,
    QVImageFileTypeTIFF = 4,
    QVImageFileTypePortableAnymap = 5,
    QVImageFileTypePDF = 6,
    QVImageFileTypePostScript = 7,
    QVImageFileTypeISOMedia = 8,
    QVImageFileTypeUNIRAST = 9,
};

// Layouts of qv_writePNG's source pixels (rows contiguous, no padding).
enum QVPNGLayout : unsigned {
    QVPNGLayoutGrey = 0, // 1 byte grey
    QVPNGLayoutBGR = 1,  // 3 bytes B, G, R
    QVPNGLayoutRGB = 2,  // 3 bytes R, G, B
    QVPNGLayoutRGBA = 3, // 4 bytes R, G, B, A
    QVPNGLayoutCMYK = 5, // 4 bytes C, M, Y, K, written as RGB
};

// The largest number of pixels a loader or the resizer accepts (512 MiB of
// RGBA); larger claims in a file header are treated as damage.
constexpr int64_t kQVMaxImagePixels = int64_t(1) << 27;

// The file's type by its first bytes (at most 16 are read); 0 when none of
// the known signatures matches or the file cannot be read.
int qv_imageFileType(const char* path);

// Loads a PNG, JPEG, BMP or TIFF file. Rows are top-down, or bottom-up when
// `bottomUp` is set. Alpha is 255 except for the alpha of RGBA PNG files.
bool qv_loadImageFile(const char* path, QVImageBuffer* out, bool bottomUp);
// The same with every alpha scaled by opacityPercent (clamped to 0..100).
bool qv_loadImageFileWithOpacity(const char* path, QVImageBuffer* out, bool bottomUp,
                                 int opacityPercent);

bool qv_loadPNG(const char* path, QVImageBuffer* out, bool bottomUp);
bool qv_loadPNGWithOpacity(const char* path, QVImageBuffer* out, bool bottomUp, int opacityPercent);
bool qv_loadJPEG(const char* path, QVImageBuffer* out, bool bottomUp);
bool qv_loadJPEGWithOpacity(const char* path, QVImageBuffer* out, bool bottomUp, int opacityPercent);
bool qv_loadBMP(const char* path, QVImageBuffer* out, bool bottomUp);
bool qv_loadBMPWithOpacity(const char* path, QVImageBuffer* out, bool bottomUp, int opacityPercent);
bool qv_loadTIFF(const char* path, QVImageBuffer* out, bool bottomUp);
bool qv_loadTIFFWithOpacity(const char* path, QVImageBuffer* out, bool bottomUp, int opacityPercent);

// Writes the buffer's pixels as RGBA when bytesPerRow / width > 3, else as
// RGB (3 bytes per pixel). Rows must be contiguous (bytesPerRow equal to the
// pixel size times the width).
bool qv_saveImageBufferAsPNG(const char* path, const QVImageBuffer* buffer);

// Writes an 8-bit, non-interlaced PNG from pixels in the given layout; false
// for an unknown layout, a file that cannot be created or a libpng error (the
// file may then be left partly written; errno then holds the system's reason
// for a failed write).
bool qv_writePNG(const char* path, const uint8_t* pixels, int width, int height, unsigned layout);

// Gives row `row` (top first) of a picture being written: a pointer to its
// R, G, B(, A) bytes, either into the source or into `scratch`, which holds
// one row and may be filled with converted pixels. Called once per row, in
// order, while the row is compressed.
using QVPNGRowSource = std::function<const uint8_t*(int row, uint8_t* scratch)>;
// Writes an 8-bit, non-interlaced RGBA (withAlpha) or RGB PNG whose rows
// come from `rows` one at a time, so a converted copy of the whole picture
// is never made; the same bytes and failures as qv_writePNG.
bool qv_writePNGFromRows(const char* path, int width, int height, bool withAlpha, const QVPNGRowSource& rows);
// The same PNG's bytes into *bytes (replacing what it held) instead of a file.
bool qv_encodePNGFromRows(std::string* bytes, int width, int height, bool withAlpha, const QVPNGRowSource& rows);

// Fills target's pixels (its width, height, firstRow and bytesPerRow are set
// by the caller) by bilinear interpolation of source, corners onto corners.
// A target of one row or column samples the source's first row or column.
void qv_resizeImageBilinear(const QVImageBuffer* source, QVImageBuffer* target);

void qv_cmykToRGB(uint8_t c, uint8_t m, uint8_t y, uint8_t k, uint8_t* r, uint8_t* g, uint8_t* b);

// True when x, y, width and height are each exactly equal (a NaN never is).
bool QVRectEqualToRect(QVRect a, QVRect b);

} // namespace qv
