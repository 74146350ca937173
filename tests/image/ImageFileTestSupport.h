// Image files made at test time by the real libraries (libpng, libjpeg,
// libtiff) and ImageMagick, and a scratch folder that removes itself.
#pragma once

#include <cstddef>
#include <cstdio>
// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>

#include "support/TestSupport.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace imagetest {

using qvtest::ScratchFolder;

struct PNGPicture {
    int width = 1;
    int height = 1;
    int colorType = PNG_COLOR_TYPE_RGB;
    int bitDepth = 8;
    bool interlaced = false;
    std::vector<uint8_t> pixels;       // packed rows as libpng takes them
    std::vector<png_color> palette;    // colour type 3
    std::vector<uint8_t> transparency; // tRNS alpha per palette entry
    // zlib level and strategy and the one row filter; libpng's own choice
    // where negative.
    int compressionLevel = -1;
    int compressionStrategy = -1;
    int filter = -1;
};

// Writes any kind of PNG through libpng; 16-bit samples are big-endian in
// `pixels`, as the format stores them.
inline bool writePNGFile(const std::string& path, const PNGPicture& picture)
{
    FILE* file = fopen(path.c_str(), "wb");
    if (!file)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, picture.width, picture.height, picture.bitDepth, picture.colorType,
                 picture.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (picture.compressionLevel >= 0)
        png_set_compression_level(png, picture.compressionLevel);
    if (picture.compressionStrategy >= 0)
        png_set_compression_strategy(png, picture.compressionStrategy);
    if (picture.filter >= 0)
        png_set_filter(png, PNG_FILTER_TYPE_BASE, picture.filter);
    if (!picture.palette.empty())
        png_set_PLTE(png, info, picture.palette.data(), static_cast<int>(picture.palette.size()));
    if (!picture.transparency.empty())
        png_set_tRNS(png, info, picture.transparency.data(), static_cast<int>(picture.transparency.size()), nullptr);
    png_write_info(png, info);
    const size_t rowBytes = png_get_rowbytes(png, info);
    std::vector<png_bytep> rows(picture.height);
    for (int y = 0; y < picture.height; ++y)
        rows[y] = const_cast<png_bytep>(picture.pixels.data() + rowBytes * y);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    fclose(file);
    return true;
}

// Writes a JPEG through libjpeg at quality 100; components 1 (grey), 3 (RGB)
// or 4 (CMYK, stored as given).
inline bool writeJPEGFile(const std::string& path, int width, int height, int components,
                          const std::vector<uint8_t>& pixels, bool progressive = false)
{
    FILE* file = fopen(path.c_str(), "wb");
    if (!file)
        return false;
    jpeg_compress_struct cinfo;
    jpeg_error_mgr error;
    cinfo.err = jpeg_std_error(&error);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, file);
    cinfo.image_width = width;
    cinfo.image_height = height;
    cinfo.input_components = components;
    cinfo.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 3 ? JCS_RGB : JCS_CMYK;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 100, TRUE);
    if (progressive)
        jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(pixels.data() + static_cast<size_t>(cinfo.next_scanline) * width * components);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    fclose(file);
    return true;
}

// Writes a strip TIFF through libtiff with one row per strip.
inline bool writeTIFFFile(const std::string& path, int width, int height, int samples, int bits,
                          int photometric, const std::vector<uint8_t>& pixels, int compression = COMPRESSION_NONE)
{
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    if (!tiff)
        return false;
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, bits);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, photometric);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, compression);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 1);
    const size_t rowBytes = (static_cast<size_t>(width) * samples * bits + 7) / 8;
    bool ok = true;
    for (int y = 0; y < height && ok; ++y)
        ok = TIFFWriteScanline(tiff, const_cast<uint8_t*>(pixels.data() + rowBytes * y), y, 0) >= 0;
    TIFFClose(tiff);
    return ok;
}

// ImageMagick's convert (the packaged one), or empty when it is missing.
inline std::string convertTool()
{
    for (const char* candidate : {"/usr/bin/convert-im6.q16", "/usr/bin/convert"}) {
        if (access(candidate, X_OK) == 0)
            return candidate;
    }
    return {};
}

inline bool runConvert(const std::string& arguments)
{
    const std::string tool = convertTool();
    if (tool.empty())
        return false;
    const std::string command = tool + " " + arguments + " 2>/dev/null";
    return std::system(command.c_str()) == 0;
}

using qvtest::readBytes;

inline void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

} // namespace imagetest
