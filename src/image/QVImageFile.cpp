#include "image/QVImageFile.h"

#include "foundation/QVHeldFiles.h"
#include "foundation/QVObject.h"

#include <cstddef>
#include <cstdio>
// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>
#include <jerror.h>
#include <png.h>
#include <zlib.h>
#include <tiffio.h>

#include <algorithm>
#include <climits>
#include <csetjmp>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace qv {

namespace {

// ---------------------------------------------------------------------------
// Shared helpers

int clampPercent(int percent)
{
    return std::clamp(percent, 0, 100);
}

// The alpha that the JPEG, BMP and TIFF loaders give every pixel.
uint8_t alphaForPercent(int percent)
{
    return static_cast<uint8_t>(clampPercent(percent) * 255 / 100);
}

bool sizeAcceptable(int64_t width, int64_t height)
{
    return width > 0 && height > 0 && width <= INT32_MAX / 4 && height <= INT32_MAX &&
           width * height <= kQVMaxImagePixels;
}

// A width × height RGBA buffer preset to 255, or null when the size is not
// acceptable or memory runs out.
uint8_t* allocatePixels(int64_t width, int64_t height)
{
    if (!sizeAcceptable(width, height))
        return nullptr;
    const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
    auto* pixels = static_cast<uint8_t*>(malloc(bytes));
    if (pixels)
        memset(pixels, 255, bytes);
    return pixels;
}

void fillBuffer(QVImageBuffer* out, uint8_t* pixels, int width, int height)
{
    out->data = pixels;
    out->firstRow = pixels;
    out->width = width;
    out->height = height;
    out->bytesPerRow = width * 4;
}

// The row of the result that holds the image's row `row` (0 is the top).
uint8_t* resultRow(uint8_t* pixels, int width, int height, int row, bool bottomUp)
{
    const int target = bottomUp ? height - 1 - row : row;
    return pixels + static_cast<size_t>(target) * static_cast<size_t>(width) * 4;
}

// ---------------------------------------------------------------------------
// PNG reading

[[noreturn]] void pngError(png_structp png, png_const_charp message)
{
    if (qv_isLogEnabled())
        qv_log("PNG read error: %s\n", message);
    png_longjmp(png, 1);
}

void pngWarning(png_structp, png_const_charp) {}

// Decodes a PNG into RGBA. With `fullAlpha` palette transparency turns into
// alpha and every alpha is kept; without it only RGBA files keep their alpha
// and every other pixel is opaque.
bool decodePNG(const char* path, QVImageBuffer* out, bool bottomUp, bool fullAlpha, int opacityPercent)
{
    FILE* file = qv_fopenForReading(path);
    if (!file)
        return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngError, pngWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_read_struct(png ? &png : nullptr, nullptr, nullptr);
        fclose(file);
        return false;
    }
    uint8_t* volatile pixels = nullptr;
    png_bytep* volatile rows = nullptr;
    if (setjmp(png_jmpbuf(png))) {
        free(rows);
        free(pixels);
        png_destroy_read_struct(&png, &info, nullptr);
        fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    const int colorType = png_get_color_type(png, info);
    const int bitDepth = png_get_bit_depth(png, info);
    if (!sizeAcceptable(width, height))
        png_error(png, "image too large");

    // Normalise every kind of file to 8-bit R, G, B, A.
    if (bitDepth == 16)
        png_set_strip_16(png);
    if (colorType == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png);
    if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8)
        png_set_expand_gray_1_2_4_to_8(png);
    if (fullAlpha && png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_tRNS_to_alpha(png);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png);
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != static_cast<size_t>(width) * 4)
        png_error(png, "unexpected row layout");

    pixels = allocatePixels(width, height);
    rows = static_cast<png_bytep*>(malloc(sizeof(png_bytep) * height));
    if (!pixels || !rows)
        png_error(png, "out of memory");
    for (png_uint_32 row = 0; row < height; ++row)
        rows[row] = resultRow(pixels, static_cast<int>(width), static_cast<int>(height),
                              static_cast<int>(row), bottomUp);
    png_read_image(png, rows);

    const size_t count = static_cast<size_t>(width) * height;
    uint8_t* p = pixels;
    if (!fullAlpha) {
        if (colorType != PNG_COLOR_TYPE_RGB_ALPHA) {
            for (size_t i = 0; i < count; ++i)
                p[i * 4 + 3] = 255;
        }
    } else if (clampPercent(opacityPercent) < 100) {
        const int a = clampPercent(opacityPercent) * 255 / 100;
        for (size_t i = 0; i < count; ++i)
            p[i * 4 + 3] = static_cast<uint8_t>(p[i * 4 + 3] * a / 255);
    }
    free(rows);
    rows = nullptr;
    png_destroy_read_struct(&png, &info, nullptr);
    fclose(file);
    fillBuffer(out, pixels, static_cast<int>(width), static_cast<int>(height));
    return true;
}

// ---------------------------------------------------------------------------
// JPEG reading

constexpr size_t kJPEGInputBufferSize = 4096;

struct JPEGError {
    jpeg_error_mgr manager;
    jmp_buf jump;
};

// Reads the open file through a 4096-byte buffer. At the end of the file an
// end marker is supplied and the end is noted: a file that ends before its
// data does (the decoder then warns) fails, one that only lacks the final
// marker loads.
struct JPEGSource {
    jpeg_source_mgr manager;
    FILE* file;
    bool sawEnd;
    JOCTET buffer[kJPEGInputBufferSize];
};

[[noreturn]] void jpegErrorExit(j_common_ptr cinfo)
{
    if (qv_isLogEnabled()) {
        char message[JMSG_LENGTH_MAX];
        cinfo->err->format_message(cinfo, message);
        qv_log("JPEG read error: %s\n", message);
    }
    longjmp(reinterpret_cast<JPEGError*>(cinfo->err)->jump, 1);
}

void jpegOutputMessage(j_common_ptr) {}

void jpegInitSource(j_decompress_ptr) {}

boolean jpegFillInputBuffer(j_decompress_ptr cinfo)
{
    auto* source = reinterpret_cast<JPEGSource*>(cinfo->src);
    const size_t count = fread(source->buffer, 1, kJPEGInputBufferSize, source->file);
    if (count == 0) {
        source->sawEnd = true;
        source->buffer[0] = 0xFF;
        source->buffer[1] = JPEG_EOI;
        source->manager.next_input_byte = source->buffer;
        source->manager.bytes_in_buffer = 2;
        return TRUE;
    }
    source->manager.next_input_byte = source->buffer;
    source->manager.bytes_in_buffer = count;
    return TRUE;
}

void jpegSkipInputData(j_decompress_ptr cinfo, long count)
{
    auto* source = reinterpret_cast<JPEGSource*>(cinfo->src);
    if (count <= 0)
        return;
    while (count > static_cast<long>(source->manager.bytes_in_buffer)) {
        count -= static_cast<long>(source->manager.bytes_in_buffer);
        jpegFillInputBuffer(cinfo);
    }
    source->manager.next_input_byte += count;
    source->manager.bytes_in_buffer -= static_cast<size_t>(count);
}

void jpegTermSource(j_decompress_ptr) {}

uint8_t cmykSampleToRGB(int s, int k)
{
    return static_cast<uint8_t>(static_cast<int>((1.0 - ((255 - s) / 255.0) * (1.0 - k / 255.0)) * 255.0));
}

bool decodeJPEG(const char* path, QVImageBuffer* out, bool bottomUp, uint8_t alpha)
{
    FILE* file = fopen(path, "rb");
    if (!file)
        return false;
    jpeg_decompress_struct cinfo;
    JPEGError error;
    auto* source = static_cast<JPEGSource*>(calloc(1, sizeof(JPEGSource)));
    if (!source) {
        fclose(file);
        return false;
    }
    uint8_t* volatile pixels = nullptr;
    uint8_t* volatile line = nullptr;
    cinfo.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = jpegErrorExit;
    error.manager.output_message = jpegOutputMessage;
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&cinfo);
        free(line);
        free(pixels);
        free(source);
        fclose(file);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    source->file = file;
    source->manager.init_source = jpegInitSource;
    source->manager.fill_input_buffer = jpegFillInputBuffer;
    source->manager.skip_input_data = jpegSkipInputData;
    source->manager.resync_to_restart = jpeg_resync_to_restart;
    source->manager.term_source = jpegTermSource;
    cinfo.src = &source->manager;

    jpeg_read_header(&cinfo, TRUE);
    if (!sizeAcceptable(cinfo.image_width, cinfo.image_height))
        ERREXIT(&cinfo, JERR_IMAGE_TOO_BIG);
    jpeg_start_decompress(&cinfo);
    const int width = static_cast<int>(cinfo.output_width);
    const int height = static_cast<int>(cinfo.output_height);
    const int components = cinfo.output_components;
    if (!sizeAcceptable(width, height) || components < 1 || components > 4)
        ERREXIT(&cinfo, JERR_IMAGE_TOO_BIG);
    pixels = allocatePixels(width, height);
    line = static_cast<uint8_t*>(malloc(static_cast<size_t>(width) * components));
    if (!pixels || !line)
        ERREXIT1(&cinfo, JERR_OUT_OF_MEMORY, 0);

    const J_COLOR_SPACE space = cinfo.out_color_space;
    for (int row = 0; row < height; ++row) {
        JSAMPROW rowPointer = line;
        if (jpeg_read_scanlines(&cinfo, &rowPointer, 1) != 1)
            ERREXIT(&cinfo, JERR_INPUT_EOF);
        uint8_t* target = resultRow(pixels, width, height, row, bottomUp);
        const uint8_t* s = line;
        for (int x = 0; x < width; ++x, target += 4, s += components) {
            if (space == JCS_GRAYSCALE && components == 1) {
                target[0] = target[1] = target[2] = s[0];
            } else if (space == JCS_RGB && components == 3) {
                target[0] = s[0];
                target[1] = s[1];
                target[2] = s[2];
            } else if (space == JCS_CMYK && components == 4) {
                target[0] = cmykSampleToRGB(s[0], s[3]);
                target[1] = cmykSampleToRGB(s[1], s[3]);
                target[2] = cmykSampleToRGB(s[2], s[3]);
            }
            target[3] = alpha;
        }
    }
    jpeg_finish_decompress(&cinfo);
    if (source->sawEnd && error.manager.num_warnings > 0)
        ERREXIT(&cinfo, JERR_INPUT_EOF);
    jpeg_destroy_decompress(&cinfo);
    free(line);
    free(source);
    fclose(file);
    fillBuffer(out, pixels, width, height);
    return true;
}

// ---------------------------------------------------------------------------
// BMP reading

constexpr int64_t kBMPFileHeaderSize = 14;
constexpr int64_t kBMPInfoHeaderSize = 40;

uint32_t readLE32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

uint16_t readLE16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

// A 24-bit uncompressed BMP of positive size whose pixel rows all lie inside
// the file. Rows are stored bottom row first, each padded to 4 bytes.
bool decodeBMP(const char* path, QVImageBuffer* out, bool bottomUp, uint8_t alpha)
{
    FILE* file = fopen(path, "rb");
    if (!file)
        return false;
    bool ok = false;
    uint8_t* pixels = nullptr;
    uint8_t* row = nullptr;
    do {
        if (fseek(file, 0, SEEK_END) != 0)
            break;
        const long fileSize = ftell(file);
        if (fileSize < kBMPFileHeaderSize + kBMPInfoHeaderSize || fseek(file, 0, SEEK_SET) != 0)
            break;
        uint8_t header[kBMPFileHeaderSize + kBMPInfoHeaderSize];
        if (fread(header, 1, sizeof header, file) != sizeof header)
            break;
        if (header[0] != 'B' || header[1] != 'M')
            break;
        const int64_t pixelOffset = readLE32(header + 10);
        const int64_t infoSize = readLE32(header + 14);
        const int64_t width = static_cast<int32_t>(readLE32(header + 18));
        const int64_t height = static_cast<int32_t>(readLE32(header + 22));
        const uint16_t bitsPerPixel = readLE16(header + 28);
        if (infoSize < kBMPInfoHeaderSize || bitsPerPixel != 24 || !sizeAcceptable(width, height))
            break;
        // Pixels begin where the header says; a larger information header
        // (as newer writers emit) pushes them further back.
        const int64_t start = std::max(pixelOffset, kBMPFileHeaderSize + infoSize);
        const int64_t rowSize = (width * 24 / 8 + 3) / 4 * 4;
        if (start > fileSize || rowSize * height > fileSize - start)
            break;
        if (fseek(file, static_cast<long>(start), SEEK_SET) != 0)
            break;
        pixels = allocatePixels(width, height);
        row = static_cast<uint8_t*>(malloc(static_cast<size_t>(rowSize)));
        if (!pixels || !row)
            break;
        bool readAll = true;
        for (int64_t stored = 0; stored < height && readAll; ++stored) {
            if (fread(row, 1, static_cast<size_t>(rowSize), file) != static_cast<size_t>(rowSize)) {
                readAll = false;
                break;
            }
            // The first stored row is the image's bottom row.
            const int imageRow = static_cast<int>(height - 1 - stored);
            uint8_t* target = resultRow(pixels, static_cast<int>(width), static_cast<int>(height),
                                        imageRow, bottomUp);
            for (int64_t x = 0; x < width; ++x) {
                target[x * 4 + 0] = row[x * 3 + 2];
                target[x * 4 + 1] = row[x * 3 + 1];
                target[x * 4 + 2] = row[x * 3 + 0];
                target[x * 4 + 3] = alpha;
            }
        }
        if (!readAll)
            break;
        fillBuffer(out, pixels, static_cast<int>(width), static_cast<int>(height));
        pixels = nullptr;
        ok = true;
    } while (false);
    free(row);
    free(pixels);
    fclose(file);
    return ok;
}

// ---------------------------------------------------------------------------
// TIFF reading

int tiffQuietHandler(TIFF*, void*, const char* module, const char* format, va_list args)
{
    if (qv_isLogEnabled()) {
        char message[512];
        vsnprintf(message, sizeof message, format, args);
        qv_log("TIFF %s: %s\n", module ? module : "", message);
    }
    return 1;
}

// 8-bit grey (photometric 0 or 1) or RGB (photometric 2) TIFF, read by
// scanlines. White-is-zero files are inverted so that they look as stored.
bool decodeTIFF(const char* path, QVImageBuffer* out, bool bottomUp, uint8_t alpha)
{
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options)
        return false;
    TIFFOpenOptionsSetErrorHandlerExtR(options, tiffQuietHandler, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options, tiffQuietHandler, nullptr);
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, kQVMaxImagePixels * 4);
    TIFF* tiff = TIFFOpenExt(path, "r", options);
    TIFFOpenOptionsFree(options);
    if (!tiff)
        return false;
    bool ok = false;
    uint8_t* pixels = nullptr;
    uint8_t* line = nullptr;
    do {
        uint32_t width = 0, height = 0;
        uint16_t photometric = 0, samples = 1, bits = 1, planar = PLANARCONFIG_CONTIG;
        if (!TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width) ||
            !TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height) ||
            !TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric))
            break;
        TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
        TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
        TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
        const bool grey = photometric == PHOTOMETRIC_MINISWHITE || photometric == PHOTOMETRIC_MINISBLACK;
        const bool rgb = photometric == PHOTOMETRIC_RGB;
        if ((!grey && !rgb) || bits != 8 || !sizeAcceptable(width, height))
            break;
        if (samples < (rgb ? 3 : 1) || (samples > 1 && planar != PLANARCONFIG_CONTIG))
            break;
        const tmsize_t lineSize = TIFFScanlineSize(tiff);
        if (lineSize < static_cast<tmsize_t>(width) * samples)
            break;
        pixels = allocatePixels(width, height);
        line = static_cast<uint8_t*>(malloc(static_cast<size_t>(lineSize)));
        if (!pixels || !line)
            break;
        bool readAll = true;
        for (uint32_t row = 0; row < height; ++row) {
            if (TIFFReadScanline(tiff, line, row, 0) < 0) {
                readAll = false;
                break;
            }
            uint8_t* target = resultRow(pixels, static_cast<int>(width), static_cast<int>(height),
                                        static_cast<int>(row), bottomUp);
            const uint8_t* s = line;
            for (uint32_t x = 0; x < width; ++x, target += 4, s += samples) {
                if (grey) {
                    const uint8_t value = photometric == PHOTOMETRIC_MINISWHITE ? 255 - s[0] : s[0];
                    target[0] = target[1] = target[2] = value;
                } else {
                    target[0] = s[0];
                    target[1] = s[1];
                    target[2] = s[2];
                }
                target[3] = alpha;
            }
        }
        if (!readAll)
            break;
        fillBuffer(out, pixels, static_cast<int>(width), static_cast<int>(height));
        pixels = nullptr;
        ok = true;
    } while (false);
    free(line);
    free(pixels);
    TIFFClose(tiff);
    return ok;
}

// ---------------------------------------------------------------------------
// PNG writing

// The PNG file is written here rather than through libpng so that a row is
// filtered in one tight pass; its bytes are those libpng 1.6 writes with the
// same settings (the tests compare the two):
//  - the signature, IHDR, IDAT chunks of 8 KiB (the last one shorter; none
//    empty) and IEND;
//  - every row filtered with the left-neighbour filter (type 1), except in
//    a picture one pixel wide, which has no neighbours (type 0, none);
//  - zlib at level 1 with run-length matching, fed one filtered row per
//    call; for a picture of at most 16 KiB of row data the window is cut to
//    the smallest that holds it, and the stream header then names the
//    smallest window the data needs.
// Fast compression because pictures are written on the conversion's road:
// run-length matching with the left-neighbour filter suits drawings and flat
// areas and costs a fraction of the default.
constexpr int kPNGCompressionLevel = 1;
constexpr int kPNGMemoryLevel = 8;
constexpr int kPNGWindowBits = 15;
constexpr size_t kIDATBytes = 8192;
constexpr uint8_t kNoFilter = 0;
constexpr uint8_t kSubFilter = 1;
// Wider or taller pictures are refused, as libpng refuses them by default.
constexpr int kPNGLargestSide = 1000000;

void putBigEndian(uint8_t* out, uint32_t value)
{
    out[0] = static_cast<uint8_t>(value >> 24);
    out[1] = static_cast<uint8_t>(value >> 16);
    out[2] = static_cast<uint8_t>(value >> 8);
    out[3] = static_cast<uint8_t>(value);
}

// Where a PNG's bytes go: a file, or a string in memory.
class PNGFileWriter {
public:
    explicit PNGFileWriter(FILE* file) : m_file(file) {}
    explicit PNGFileWriter(std::string* bytes) : m_bytes(bytes) {}

    void write(const void* bytes, size_t length)
    {
        if (length == 0)
            return;
        if (m_bytes)
            m_bytes->append(static_cast<const char*>(bytes), length);
        else if (fwrite(bytes, 1, length, m_file) != length && !m_failed) {
            m_failed = true;
            m_error = errno;
        }
    }
    void writeChunk(const char* type, const uint8_t* data, size_t length)
    {
        uint8_t head[8];
        putBigEndian(head, static_cast<uint32_t>(length));
        std::memcpy(head + 4, type, 4);
        uLong crc = crc32(0L, head + 4, 4);
        if (length > 0)
            crc = crc32(crc, data, static_cast<uInt>(length));
        uint8_t tail[4];
        putBigEndian(tail, static_cast<uint32_t>(crc));
        write(head, sizeof head);
        write(data, length);
        write(tail, sizeof tail);
    }
    bool failed() const { return m_failed; }
    // The system's reason for the first failed write; 0 when none is known.
    int error() const { return m_error; }

private:
    FILE* m_file = nullptr;
    std::string* m_bytes = nullptr;
    bool m_failed = false;
    int m_error = 0;
};

// The row data's size as the window choice counts it: large pictures all
// count as 4 GiB.
size_t rowDataSize(size_t rowBytes, int height)
{
    return rowBytes < 32768 && height < 32768 ? (rowBytes + 1) * static_cast<size_t>(height) : 0xffffffffU;
}

int windowBitsFor(size_t dataSize)
{
    int bits = kPNGWindowBits;
    if (dataSize <= 16384) {
        unsigned halfWindow = 1U << (bits - 1);
        while (dataSize + 262 <= halfWindow) {
            halfWindow >>= 1;
            --bits;
        }
    }
    return bits;
}

// Rewrites the zlib header at the start of the stream to name the smallest
// window that holds dataSize bytes (only for at most 16 KiB).
void narrowStreamWindow(uint8_t* stream, size_t dataSize)
{
    if (dataSize > 16384)
        return;
    unsigned cmf = stream[0];
    if ((cmf & 0x0f) != 8 || (cmf & 0xf0) > 0x70)
        return;
    unsigned info = cmf >> 4;
    unsigned halfWindow = 1U << (info + 7);
    if (dataSize > halfWindow)
        return;
    do {
        halfWindow >>= 1;
        --info;
    } while (info > 0 && dataSize <= halfWindow);
    cmf = (cmf & 0x0f) | (info << 4);
    stream[0] = static_cast<uint8_t>(cmf);
    unsigned flags = stream[1] & 0xe0;
    flags += 0x1f - ((cmf << 8) + flags) % 0x1f;
    stream[1] = static_cast<uint8_t>(flags);
}

// The memory level for dataSize bytes of row data: the default, or for less
// data the smallest whose symbol buffer holds every byte of it. zlib ends a
// block only when that buffer fills or the stream ends, and run-length
// matching looks nothing up in the hash table the level sizes, so the bytes
// made are the same as at the default level; the table zlib clears for each
// picture is then a quarter or less as large.
int memoryLevelFor(size_t dataSize)
{
    int level = 1;
    while (level < kPNGMemoryLevel && (size_t{1} << (level + 6)) < dataSize + 2)
        ++level;
    return level;
}

// A compression stream kept per thread and reset for the next picture of
// the same window and memory level: a page of thousands of small pictures
// made and freed a stream's quarter of a megabyte for each of them.
struct KeptDeflateStream {
    z_stream stream{};
    bool ready = false;
    bool inUse = false;
    int windowBits = 0;
    int memoryLevel = 0;
    ~KeptDeflateStream()
    {
        if (ready)
            deflateEnd(&stream);
    }
};

thread_local KeptDeflateStream t_keptStream;

// The compressed row data, cut into IDAT chunks as it is made.
class IDATStream {
public:
    IDATStream(PNGFileWriter& file, size_t dataSize) : m_file(file), m_dataSize(dataSize)
    {
        const int windowBits = windowBitsFor(dataSize);
        const int memoryLevel = memoryLevelFor(dataSize);
        KeptDeflateStream& kept = t_keptStream;
        if (!kept.inUse) {
            if (kept.ready && kept.windowBits == windowBits && kept.memoryLevel == memoryLevel) {
                kept.ready = deflateReset(&kept.stream) == Z_OK;
            } else {
                if (kept.ready)
                    deflateEnd(&kept.stream);
                kept.stream = z_stream{};
                kept.ready = deflateInit2(&kept.stream, kPNGCompressionLevel, Z_DEFLATED, windowBits, memoryLevel,
                                          Z_RLE) == Z_OK;
                kept.windowBits = windowBits;
                kept.memoryLevel = memoryLevel;
            }
            if (kept.ready) {
                kept.inUse = true;
                m_kept = &kept;
                m_stream = &kept.stream;
            }
        }
        if (!m_kept) {
            m_own = z_stream{};
            m_ownReady =
                deflateInit2(&m_own, kPNGCompressionLevel, Z_DEFLATED, windowBits, memoryLevel, Z_RLE) == Z_OK;
            m_stream = &m_own;
        }
        m_ready = m_kept || m_ownReady;
        m_stream->next_out = m_buffer;
        m_stream->avail_out = sizeof m_buffer;
    }
    ~IDATStream()
    {
        if (m_kept)
            m_kept->inUse = false;
        if (m_ownReady)
            deflateEnd(&m_own);
    }
    IDATStream(const IDATStream&) = delete;
    IDATStream& operator=(const IDATStream&) = delete;

    // Compresses `length` bytes (Z_NO_FLUSH for a row, Z_FINISH with no
    // bytes at the end); false on a zlib error.
    bool compress(const uint8_t* input, size_t length, int flush)
    {
        if (!m_ready)
            return false;
        m_stream->next_in = const_cast<Bytef*>(input);
        for (;;) {
            const auto avail = static_cast<uInt>(std::min<size_t>(length, UINT_MAX));
            m_stream->avail_in = avail;
            length -= avail;
            const int status = deflate(m_stream, length > 0 ? Z_NO_FLUSH : flush);
            length += m_stream->avail_in;
            m_stream->avail_in = 0;
            if (m_stream->avail_out == 0) {
                emit(sizeof m_buffer);
                if (status == Z_OK && flush != Z_NO_FLUSH)
                    continue;
            }
            if (status == Z_OK) {
                if (length == 0)
                    return flush != Z_FINISH;
            } else if (status == Z_STREAM_END && flush == Z_FINISH) {
                emit(sizeof m_buffer - m_stream->avail_out);
                return true;
            } else {
                return false;
            }
        }
    }

private:
    void emit(size_t length)
    {
        if (!m_emitted)
            narrowStreamWindow(m_buffer, m_dataSize);
        m_emitted = true;
        if (length > 0)
            m_file.writeChunk("IDAT", m_buffer, length);
        m_stream->next_out = m_buffer;
        m_stream->avail_out = sizeof m_buffer;
    }

    PNGFileWriter& m_file;
    size_t m_dataSize;
    KeptDeflateStream* m_kept = nullptr;
    z_stream m_own{};
    bool m_ownReady = false;
    z_stream* m_stream = nullptr;
    bool m_ready = false;
    bool m_emitted = false;
    uint8_t m_buffer[kIDATBytes];
};

// A row with the left-neighbour filter: its type byte, then each byte less
// the byte one pixel to its left (a row of one pixel is left unfiltered).
void subFilterRow(const uint8_t* row, size_t rowBytes, size_t pixelBytes, uint8_t* out)
{
    out[0] = rowBytes > pixelBytes ? kSubFilter : kNoFilter;
    const size_t first = std::min(pixelBytes, rowBytes);
    for (size_t i = 0; i < first; ++i)
        out[1 + i] = row[i];
    for (size_t i = first; i < rowBytes; ++i)
        out[1 + i] = static_cast<uint8_t>(row[i] - row[i - pixelBytes]);
}

// Writes 8-bit rows of the given colour type, each taken from `rows` just
// before it is compressed, into `out`; false when compression fails.
bool encodePNGRows(PNGFileWriter& out, int width, int height, int colorType, const QVPNGRowSource& rows)
{
    const size_t pixelBytes = colorType == PNG_COLOR_TYPE_RGB_ALPHA ? 4 : colorType == PNG_COLOR_TYPE_RGB ? 3 : 1;
    const size_t rowBytes = static_cast<size_t>(width) * pixelBytes;
    // One row of scratch for sources that convert their pixels, and the
    // filtered row.
    std::vector<uint8_t> scratch(rowBytes);
    std::vector<uint8_t> filtered(rowBytes + 1);
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    out.write(kSignature, sizeof kSignature);
    uint8_t header[13];
    putBigEndian(header, static_cast<uint32_t>(width));
    putBigEndian(header + 4, static_cast<uint32_t>(height));
    header[8] = 8; // bits per sample
    header[9] = static_cast<uint8_t>(colorType);
    header[10] = 0; // deflate
    header[11] = 0; // adaptive filtering
    header[12] = 0; // not interlaced
    out.writeChunk("IHDR", header, sizeof header);
    bool compressed = true;
    {
        IDATStream data(out, rowDataSize(rowBytes, height));
        for (int row = 0; row < height && compressed && !out.failed(); ++row) {
            subFilterRow(rows(row, scratch.data()), rowBytes, pixelBytes, filtered.data());
            compressed = data.compress(filtered.data(), filtered.size(), Z_NO_FLUSH);
        }
        compressed = compressed && data.compress(nullptr, 0, Z_FINISH);
    }
    if (compressed)
        out.writeChunk("IEND", nullptr, 0);
    if (!compressed && qv_isLogEnabled())
        qv_log("PNG write error: compression failed\n");
    return compressed;
}

// Writes 8-bit rows of the given colour type, each taken from `rows` just
// before it is compressed. A failure may leave the file partly written.
bool writePNGRows(const char* path, int width, int height, int colorType, const QVPNGRowSource& rows)
{
    // A picture PNG cannot describe leaves no empty file behind.
    if (width > kPNGLargestSide || height > kPNGLargestSide)
        return false;
    FILE* file = fopen(path, "wb");
    if (!file)
        return false;
    PNGFileWriter out(file);
    const bool compressed = encodePNGRows(out, width, height, colorType, rows);
    // A failing close (a full disk) means the file is incomplete.
    errno = 0;
    const bool closed = fclose(file) == 0;
    // The reason of the first failed write is where the C library leaves it.
    if (out.failed())
        errno = out.error();
    return compressed && !out.failed() && closed;
}

struct Signature {
    int type;
    size_t length;
    const char* bytes;
};

const Signature kSignatures[] = {
    {QVImageFileTypePNG, 4, "\x89PNG"},
    {QVImageFileTypeJPEG, 3, "\xFF\xD8\xFF"},
    {QVImageFileTypePNG, 8, "\x89PNG\r\n\x1A\n"},
    {QVImageFileTypeJPEG, 2, "\xFF\xD8"},
    {QVImageFileTypeBMP, 2, "BM"},
    {QVImageFileTypeTIFF, 2, "II"},
    {QVImageFileTypeTIFF, 2, "MM"},
    {QVImageFileTypePortableAnymap, 2, "P3"},
    {QVImageFileTypePortableAnymap, 2, "P6"},
    {QVImageFileTypePDF, 4, "%PDF"},
    {QVImageFileTypePostScript, 2, "%!"},
    {QVImageFileTypeISOMedia, 16, "\x00\x00\x00\x12" "ftypisom" "\x00\x00\x00\x00"},
    {QVImageFileTypeISOMedia, 16, "\x00\x00\x00\x12" "ftypmoov" "\x00\x00\x00\x00"},
    {QVImageFileTypeUNIRAST, 7, "UNIRAST"},
};

} // namespace

int qv_imageFileType(const char* path)
{
    if (!path)
        return QVImageFileTypeUnknown;
    FILE* file = qv_fopenForReading(path);
    if (!file)
        return QVImageFileTypeUnknown;
    uint8_t head[16];
    const size_t count = fread(head, 1, sizeof head, file);
    fclose(file);
    for (const Signature& signature : kSignatures) {
        if (count >= signature.length && memcmp(head, signature.bytes, signature.length) == 0)
            return signature.type;
    }
    return QVImageFileTypeUnknown;
}

bool qv_loadImageFile(const char* path, QVImageBuffer* out, bool bottomUp)
{
    switch (qv_imageFileType(path)) {
    case QVImageFileTypePNG: return qv_loadPNG(path, out, bottomUp);
    case QVImageFileTypeJPEG: return qv_loadJPEG(path, out, bottomUp);
    case QVImageFileTypeBMP: return qv_loadBMP(path, out, bottomUp);
    case QVImageFileTypeTIFF: return qv_loadTIFF(path, out, bottomUp);
    default: return false;
    }
}

bool qv_loadImageFileWithOpacity(const char* path, QVImageBuffer* out, bool bottomUp, int opacityPercent)
{
    switch (qv_imageFileType(path)) {
    case QVImageFileTypePNG: return qv_loadPNGWithOpacity(path, out, bottomUp, opacityPercent);
    case QVImageFileTypeJPEG: return qv_loadJPEGWithOpacity(path, out, bottomUp, opacityPercent);
    case QVImageFileTypeBMP: return qv_loadBMPWithOpacity(path, out, bottomUp, opacityPercent);
    case QVImageFileTypeTIFF: return qv_loadTIFFWithOpacity(path, out, bottomUp, opacityPercent);
    default: return false;
    }
}

bool qv_loadPNG(const char* path, QVImageBuffer* out, bool bottomUp)
{
    return path && out && decodePNG(path, out, bottomUp, false, 100);
}

bool qv_loadPNGWithOpacity(const char* path, QVImageBuffer* out, bool bottomUp, int opacityPercent)
{
    return path && out && decodePNG(path, out, bottomUp, true, opacityPercent);
}

bool qv_loadJPEG(const char* path, QVImageBuffer* out, bool bottomUp)
{
    return path && out && decodeJPEG(path, out, bottomUp, 255);
}

bool qv_loadJPEGWithOpacity(const char* path, QVImageBuffer* out, bool bottomUp, int opacityPercent)
{
    return path && out && decodeJPEG(path, out, bottomUp, alphaForPercent(opacityPercent));
}

bool qv_loadBMP(const char* path, QVImageBuffer* out, bool bottomUp)
{
    return path && out && decodeBMP(path, out, bottomUp, 255);
}

bool qv_loadBMPWithOpacity(const char* path, QVImageBuffer* out, bool bottomUp, int opacityPercent)
{
    return path && out && decodeBMP(path, out, bottomUp, alphaForPercent(opacityPercent));
}

bool qv_loadTIFF(const char* path, QVImageBuffer* out, bool bottomUp)
{
    return path && out && decodeTIFF(path, out, bottomUp, 255);
}

bool qv_loadTIFFWithOpacity(const char* path, QVImageBuffer* out, bool bottomUp, int opacityPercent)
{
    return path && out && decodeTIFF(path, out, bottomUp, alphaForPercent(opacityPercent));
}

bool qv_saveImageBufferAsPNG(const char* path, const QVImageBuffer* buffer)
{
    if (!buffer || !buffer->data || buffer->width <= 0)
        return false;
    const unsigned layout = buffer->bytesPerRow / buffer->width > 3 ? QVPNGLayoutRGBA : QVPNGLayoutRGB;
    return qv_writePNG(path, buffer->data, buffer->width, buffer->height, layout);
}

bool qv_writePNG(const char* path, const uint8_t* pixels, int width, int height, unsigned layout)
{
    int sourceBytes = 0;
    int colorType = 0;
    switch (layout) {
    case QVPNGLayoutGrey: sourceBytes = 1; colorType = PNG_COLOR_TYPE_GRAY; break;
    case QVPNGLayoutBGR: sourceBytes = 3; colorType = PNG_COLOR_TYPE_RGB; break;
    case QVPNGLayoutRGB: sourceBytes = 3; colorType = PNG_COLOR_TYPE_RGB; break;
    case QVPNGLayoutRGBA: sourceBytes = 4; colorType = PNG_COLOR_TYPE_RGB_ALPHA; break;
    case QVPNGLayoutCMYK: sourceBytes = 4; colorType = PNG_COLOR_TYPE_RGB; break;
    default: return false;
    }
    if (!path || !pixels || !sizeAcceptable(width, height))
        return false;
    const size_t sourceRow = static_cast<size_t>(width) * sourceBytes;
    const auto sourceRowAt = [pixels, sourceRow](int row) { return pixels + static_cast<size_t>(row) * sourceRow; };
    // BGR and CMYK rows are converted to RGB one at a time; the others are
    // written as they are.
    if (layout == QVPNGLayoutBGR)
        return writePNGRows(path, width, height, colorType, [&](int row, uint8_t* scratch) {
            const uint8_t* s = sourceRowAt(row);
            for (size_t i = 0; i < sourceRow; i += 3) {
                scratch[i] = s[i + 2];
                scratch[i + 1] = s[i + 1];
                scratch[i + 2] = s[i];
            }
            return static_cast<const uint8_t*>(scratch);
        });
    if (layout == QVPNGLayoutCMYK)
        return writePNGRows(path, width, height, colorType, [&](int row, uint8_t* scratch) {
            const uint8_t* s = sourceRowAt(row);
            for (int x = 0; x < width; ++x, s += 4)
                qv_cmykToRGB(s[0], s[1], s[2], s[3], &scratch[x * 3], &scratch[x * 3 + 1], &scratch[x * 3 + 2]);
            return static_cast<const uint8_t*>(scratch);
        });
    return writePNGRows(path, width, height, colorType,
                        [&](int row, uint8_t*) { return sourceRowAt(row); });
}

bool qv_writePNGFromRows(const char* path, int width, int height, bool withAlpha, const QVPNGRowSource& rows)
{
    if (!path || !rows || !sizeAcceptable(width, height))
        return false;
    return writePNGRows(path, width, height, withAlpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, rows);
}

bool qv_encodePNGFromRows(std::string* bytes, int width, int height, bool withAlpha, const QVPNGRowSource& rows)
{
    if (!bytes || !rows || !sizeAcceptable(width, height) || width > kPNGLargestSide || height > kPNGLargestSide)
        return false;
    bytes->clear();
    PNGFileWriter out(bytes);
    return encodePNGRows(out, width, height, withAlpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, rows);
}

void qv_resizeImageBilinear(const QVImageBuffer* source, QVImageBuffer* target)
{
    if (!source || !target || !source->firstRow || !target->firstRow || source->width <= 0 ||
        source->height <= 0 || target->width <= 0 || target->height <= 0)
        return;
    const int sw = source->width, sh = source->height;
    const int tw = target->width, th = target->height;
    for (int i = 0; i < th; ++i) {
        // A single target row or column has no spacing to divide by: it
        // samples the source's first row or column.
        const float sy = th > 1 ? static_cast<float>(sh - 1) * static_cast<float>(i) / static_cast<float>(th - 1)
                                : 0.0f;
        const int y0 = std::min(sh - 1, static_cast<int>(sy));
        const int y1 = std::min(sh - 1, y0 + 1);
        const float fy = sy - static_cast<float>(y0);
        const uint8_t* row0 = source->firstRow + static_cast<size_t>(y0) * source->bytesPerRow;
        const uint8_t* row1 = source->firstRow + static_cast<size_t>(y1) * source->bytesPerRow;
        uint8_t* out = target->firstRow + static_cast<size_t>(i) * target->bytesPerRow;
        for (int j = 0; j < tw; ++j) {
            const float sx = tw > 1 ? static_cast<float>(j) * static_cast<float>(sw - 1) / static_cast<float>(tw - 1)
                                    : 0.0f;
            const int x0 = std::min(sw - 1, static_cast<int>(sx));
            const int x1 = std::min(sw - 1, x0 + 1);
            const float fx = sx - static_cast<float>(x0);
            for (int c = 0; c < 4; ++c) {
                const float sum = static_cast<float>(row0[x1 * 4 + c]) * fx * (1.0f - fy) +
                                  static_cast<float>(row0[x0 * 4 + c]) * (1.0f - fx) * (1.0f - fy) +
                                  static_cast<float>(row1[x0 * 4 + c]) * (1.0f - fx) * fy +
                                  static_cast<float>(row1[x1 * 4 + c]) * fx * fy;
                out[j * 4 + c] = static_cast<uint8_t>(std::clamp(static_cast<int>(sum), 0, 255));
            }
        }
    }
}

void qv_cmykToRGB(uint8_t c, uint8_t m, uint8_t y, uint8_t k, uint8_t* r, uint8_t* g, uint8_t* b)
{
    const double black = 1.0 - k / 255.0;
    *r = static_cast<uint8_t>(static_cast<int>((1.0 - c / 255.0) * 255.0 * black));
    *g = static_cast<uint8_t>(static_cast<int>((1.0 - m / 255.0) * 255.0 * black));
    *b = static_cast<uint8_t>(static_cast<int>((1.0 - y / 255.0) * 255.0 * black));
}

bool QVRectEqualToRect(QVRect a, QVRect b)
{
    return a.origin.x == b.origin.x && a.origin.y == b.origin.y && a.size.width == b.size.width &&
           a.size.height == b.size.height;
}

} // namespace qv
