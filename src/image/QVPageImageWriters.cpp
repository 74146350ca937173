/*
 * Turns a view of 32-bit pixels into an image file and keeps, per thread, the reason when that
 * fails. qv_writePageImage checks the view, clears the thread's error state and picks the road:
 * TIFF opens the path itself through libtiff, GIF and JP2 go to the OCR module, and the rest share
 * the stream that writeToStream opens and closes. The writers report failure by returning false,
 * with noteWriteError keeping the first cause met. The failure branch of qv_writePageImage then
 * completes the reason, logs it and removes the file. The reason has to be read on the thread that
 * wrote, before its next write.
 */
#include "image/QVPageImageWriters.h"

#include "image/QVOCRModule.h"
#include "image/QVPageRenderer.h"
#include "foundation/QVObject.h"
#include "foundation/QVOutputSpace.h"

#include <cerrno>
#include <csetjmp>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <unistd.h>

#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>

namespace qv {

namespace {

constexpr double kMetresPerInch = 0.0254;
// A TGA packet header keeps its pixel count minus one in seven bits, so 128 pixels is the longest
// packet.
constexpr int kTgaMaxPacket = 128;

// Indexed by the enum's value, so the order must follow QVPageImageFormat; both name lookups
// depend on it.
const char* const kFormatNames[] = {"JPEG", "PNG", "BMP", "GIF", "TIFF", "TGA", "JP2"};

// Why the last page image written on this thread failed; the caller tells
// the user.
thread_local std::string t_writeError;
// The system's reason for it (errno as the failure was met); 0 when none.
thread_local int t_writeErrno = 0;

// Notes the first failure of the file being written, with errno as it
// stands: called where the failure is met.
void noteWriteError(const char* what, const char* detail)
{
    // Read before the string work below, which may allocate and so change errno.
    const int error = errno;
    // The first cause wins: a later one, such as a failing fclose after a failed row, is often
    // only its consequence.
    if (!t_writeError.empty())
        return;
    t_writeError = what;
    if (detail && *detail)
        t_writeError.append(": ").append(detail);
    t_writeErrno = error;
}

uint32_t pixelsPerMetre(double dpi)
{
    // Rounds to the nearest whole number: 96 dpi is 3779.53 and gives 3780. Zero or a negative
    // resolution gives 0.
    return dpi > 0 ? static_cast<uint32_t>(dpi / kMetresPerInch + 0.5) : 0;
}

const uint8_t* rowAt(const QVPageImagePixels& p, int32_t y)
{
    // Both factors are widened before multiplying, so the offset into a large bitmap does not
    // overflow 32 bits.
    return p.data + static_cast<size_t>(p.stride) * static_cast<size_t>(y);
}

// Blue, green, red, x to red, green, blue.
void rowToRGB(const uint8_t* source, int32_t width, uint8_t* target)
{
    for (int32_t x = 0; x < width; ++x, source += 4, target += 3) {
        target[0] = source[2];
        target[1] = source[1];
        target[2] = source[0];
    }
}

void putLE16(uint8_t* p, uint32_t v)
{
    // Stored byte by byte, so the headers come out little-endian whatever the host's byte order.
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

void putLE32(uint8_t* p, uint32_t v)
{
    putLE16(p, v & 0xFFFF);
    putLE16(p + 2, v >> 16);
}

// ---- PNG ------------------------------------------------------------------

[[noreturn]] void pngWriteError(png_structp png, png_const_charp message)
{
    noteWriteError("PNG writer", message);
    // libpng requires that its error handler does not return; this lands at the setjmp in
    // writePNG, which frees the structures.
    png_longjmp(png, 1);
}

void pngWriteWarning(png_structp, png_const_charp message)
{
    qv_log("PNG writer: %s", message);
}

// Plain C-style: libpng reports errors by a long jump back here.
bool writePNG(const QVPageImagePixels& p, FILE* file)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, pngWriteError, pngWriteWarning);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    // Serves two cases: no info structure, where setjmp is not reached, and every later libpng
    // error, which arrives here by the jump. png and info are not changed after setjmp, so their
    // values still hold then.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(p.width), static_cast<png_uint_32>(p.height),
                 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // Has to precede png_write_info, which writes the header chunks.
    png_set_pHYs(png, info, pixelsPerMetre(p.dpiX), pixelsPerMetre(p.dpiY), PNG_RESOLUTION_METER);
    // Rendered pages are mostly flat paper and anti-aliased edges: unfiltered
    // rows leave zlib longer repeats, which on text pages gave smaller files
    // in about half the time of libpng's adaptive filtering.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_write_info(png, info);
    // With the filler setting below, lets libpng take the bitmap's rows as they are: it swaps blue
    // and red and drops the fourth byte, so the file holds plain RGB without a converted copy
    // here.
    png_set_bgr(png);
    png_set_filler(png, 0, PNG_FILLER_AFTER);
    for (int32_t y = 0; y < p.height; ++y)
        png_write_row(png, const_cast<png_bytep>(rowAt(p, y)));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

// ---- JPEG -----------------------------------------------------------------

struct JpegError {
    // Must stay the first member: jpegErrorExit casts libjpeg's pointer to the manager back to the
    // whole JpegError.
    jpeg_error_mgr manager;
    jmp_buf jump;
};

void jpegErrorExit(j_common_ptr cinfo)
{
    char message[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, message);
    // The message lives in this frame, so it is copied into the thread's error before the jump
    // abandons the frame.
    noteWriteError("JPEG writer", message);
    longjmp(reinterpret_cast<JpegError*>(cinfo->err)->jump, 1);
}

// Plain C-style: libjpeg reports errors by a long jump back here.
bool writeJPEG(const QVPageImagePixels& p, FILE* file, int32_t quality)
{
    jpeg_compress_struct cinfo;
    JpegError error;
    cinfo.err = jpeg_std_error(&error.manager);
    // Set after jpeg_std_error, which fills in every handler and would overwrite it.
    error.manager.error_exit = jpegErrorExit;
    // Armed before jpeg_create_compress, because that call can already report an error.
    if (setjmp(error.jump)) {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, file);
    cinfo.image_width = static_cast<JDIMENSION>(p.width);
    cinfo.image_height = static_cast<JDIMENSION>(p.height);
    cinfo.input_components = 4;
    // A libjpeg-turbo colour space that reads the four-byte pixels directly; input_components must
    // be 4 to match.
    cinfo.in_color_space = JCS_EXT_BGRX;
    // Chooses its defaults from in_color_space, so that is set first. It also resets quality and
    // density, so those are set after it.
    jpeg_set_defaults(&cinfo);
    // Brought into 1..100: 0 becomes 1 and 250 becomes 100.
    jpeg_set_quality(&cinfo, quality < 1 ? 1 : (quality > 100 ? 100 : quality), TRUE);
    cinfo.density_unit = 1; // dots per inch
    // The field has 16 bits: a resolution that is not positive, or is 65536 or more, is recorded
    // as 72. Otherwise it is rounded, so 143.7 gives 144.
    cinfo.X_density = static_cast<UINT16>(p.dpiX > 0 && p.dpiX < 65536 ? p.dpiX + 0.5 : 72);
    cinfo.Y_density = static_cast<UINT16>(p.dpiY > 0 && p.dpiY < 65536 ? p.dpiY + 0.5 : 72);
    jpeg_start_compress(&cinfo, TRUE);
    // jpeg_write_scanlines advances next_scanline, which is therefore the loop's counter.
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(rowAt(p, static_cast<int32_t>(cinfo.next_scanline)));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

// ---- BMP: 24 bits per pixel, bottom row first, rows padded to 4 bytes -------

bool writeBMP(const QVPageImagePixels& p, FILE* file)
{
    // Rounds up to a multiple of 4: a width of 5 needs 15 bytes and gives 16, a width of 4 stays
    // at 12.
    const size_t rowSize = (static_cast<size_t>(p.width) * 3 + 3) & ~static_cast<size_t>(3);
    const uint64_t imageSize = static_cast<uint64_t>(rowSize) * static_cast<uint64_t>(p.height);
    constexpr uint32_t kHeaderSize = 14 + 40;
    // The header's size fields have 32 bits; a larger picture is refused before anything is
    // written.
    if (imageSize + kHeaderSize > UINT32_MAX)
        return false;
    uint8_t header[kHeaderSize] = {};
    header[0] = 'B';
    header[1] = 'M';
    putLE32(header + 2, static_cast<uint32_t>(imageSize + kHeaderSize));
    putLE32(header + 10, kHeaderSize);
    putLE32(header + 14, 40);
    putLE32(header + 18, static_cast<uint32_t>(p.width));
    // A positive height means that the bottom row comes first, which the row loop below keeps to.
    putLE32(header + 22, static_cast<uint32_t>(p.height));
    putLE16(header + 26, 1);  // planes
    putLE16(header + 28, 24); // bits per pixel
    putLE32(header + 34, static_cast<uint32_t>(imageSize));
    putLE32(header + 38, pixelsPerMetre(p.dpiX));
    putLE32(header + 42, pixelsPerMetre(p.dpiY));
    if (fwrite(header, 1, kHeaderSize, file) != kHeaderSize)
        return false;
    // Zeroed once: the loop fills only width * 3 bytes, so the padding stays zero in every row.
    uint8_t* row = static_cast<uint8_t*>(calloc(1, rowSize));
    if (!row)
        return false;
    bool ok = true;
    for (int32_t y = p.height - 1; ok && y >= 0; --y) {
        const uint8_t* s = rowAt(p, y);
        for (int32_t x = 0; x < p.width; ++x) {
            // BMP keeps blue, green, red as the bitmap does, so only the fourth byte is dropped.
            row[3 * x] = s[4 * x];
            row[3 * x + 1] = s[4 * x + 1];
            row[3 * x + 2] = s[4 * x + 2];
        }
        ok = fwrite(row, 1, rowSize, file) == rowSize;
    }
    free(row);
    return ok;
}

// ---- TGA: 24 bits per pixel, run-length encoded, top row first -------------

bool writeTGA(const QVPageImagePixels& p, FILE* file)
{
    // TGA stores width and height in 16 bits each.
    if (p.width > 0xFFFF || p.height > 0xFFFF)
        return false;
    uint8_t header[18] = {};
    header[2] = 10; // run-length encoded true-colour
    putLE16(header + 12, static_cast<uint32_t>(p.width));
    putLE16(header + 14, static_cast<uint32_t>(p.height));
    header[16] = 24;
    header[17] = 0x20; // first row is the top row
    if (fwrite(header, 1, sizeof header, file) != sizeof header)
        return false;
    // Worst case per row: one header byte per pixel plus its three bytes.
    uint8_t* packed = static_cast<uint8_t*>(malloc(static_cast<size_t>(p.width) * 4 + 1));
    if (!packed)
        return false;
    auto same = [](const uint8_t* a, const uint8_t* b) {
        // The fourth byte is not compared, since it is not written.
        return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
    };
    bool ok = true;
    for (int32_t y = 0; ok && y < p.height; ++y) {
        const uint8_t* s = rowAt(p, y);
        size_t n = 0;
        int32_t x = 0;
        while (x < p.width) {
            int32_t run = 1;
            while (x + run < p.width && run < kTgaMaxPacket && same(s + 4 * x, s + 4 * (x + run)))
                ++run;
            if (run > 1) {
                // The high bit marks a run, the low seven bits hold its length minus one: five
                // equal pixels give 0x84 and one pixel's three bytes.
                packed[n++] = static_cast<uint8_t>(0x80 | (run - 1));
                memcpy(packed + n, s + 4 * x, 3);
                n += 3;
                x += run;
                continue;
            }
            // A raw packet up to the next run of two equal pixels.
            int32_t count = 1;
            // The first pixel is known to differ from its neighbour or to end the row. For A B C C
            // the count stops at 2, because C equals the pixel after it; the next turn packs C C
            // as a run. The row's last pixel has no neighbour to match and joins the raw packet.
            while (x + count < p.width && count < kTgaMaxPacket &&
                   !(x + count + 1 < p.width && same(s + 4 * (x + count), s + 4 * (x + count + 1))))
                ++count;
            packed[n++] = static_cast<uint8_t>(count - 1);
            for (int32_t i = 0; i < count; ++i, n += 3)
                memcpy(packed + n, s + 4 * (x + i), 3);
            x += count;
        }
        ok = fwrite(packed, 1, n, file) == n;
    }
    free(packed);
    return ok;
}

// ---- TIFF: RGB, LZW with horizontal differencing ----------------------------

int tiffWriteMessage(TIFF*, void* isError, const char* module, const char* format, va_list args)
{
    char message[512];
    std::vsnprintf(message, sizeof message, format, args);
    // The handler's user data tells the two uses apart: non-null when registered for errors, null
    // for warnings.
    if (isError)
        noteWriteError(module && *module ? module : "TIFF writer", message);
    else
        qv_log("TIFF writer %s: %s", module ? module : "", message);
    // Non-zero tells libtiff that the message is dealt with, so its global handler is not called
    // as well.
    return 1;
}

bool writeTIFF(const QVPageImagePixels& p, const char* path)
{
    // Only its address counts, as the non-null mark for errors; the value is not read.
    static int error = 1;
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    // Handlers set for this one file leave libtiff's process-wide handlers alone.
    TIFFOpenOptionsSetErrorHandlerExtR(options, tiffWriteMessage, &error);
    TIFFOpenOptionsSetWarningHandlerExtR(options, tiffWriteMessage, nullptr);
    TIFF* tiff = TIFFOpenExt(path, "w", options);
    TIFFOpenOptionsFree(options);
    if (!tiff)
        return false;
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(p.width));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(p.height));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    // The predictor tag belongs to the LZW codec, so libtiff knows it only once the compression is
    // set.
    TIFFSetField(tiff, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    TIFFSetField(tiff, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    // The default strip size is worked out from the row size, so width, depth and samples per
    // pixel must be set before.
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tiff, 0));
    TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    TIFFSetField(tiff, TIFFTAG_XRESOLUTION, static_cast<float>(p.dpiX));
    TIFFSetField(tiff, TIFFTAG_YRESOLUTION, static_cast<float>(p.dpiY));
    uint8_t* row = static_cast<uint8_t*>(malloc(static_cast<size_t>(p.width) * 3));
    bool ok = row != nullptr;
    for (int32_t y = 0; ok && y < p.height; ++y) {
        // The row buffer is refilled each time: libtiff expects red first, and its differencing
        // may alter the buffer it is given, which must not be the caller's pixels.
        rowToRGB(rowAt(p, y), p.width, row);
        ok = TIFFWriteScanline(tiff, row, static_cast<uint32_t>(y), 0) == 1;
    }
    free(row);
    // TIFFClose returns nothing, so the last data is flushed here, where a failure can still be
    // seen.
    if (ok)
        ok = TIFFFlush(tiff) == 1;
    TIFFClose(tiff);
    return ok;
}

bool writeToStream(const QVPageImagePixels& p, const char* path, QVPageImageFormat format,
                   int32_t quality)
{
    // Cleared so that an old value is not taken for this file's failure.
    errno = 0;
    FILE* file = fopen(path, "wb");
    if (!file) {
        noteWriteError("the file cannot be made", strerror(errno));
        return false;
    }
    bool ok = false;
    switch (format) {
    case QVPageImageFormat::PNG: ok = writePNG(p, file); break;
    case QVPageImageFormat::JPEG: ok = writeJPEG(p, file, quality); break;
    case QVPageImageFormat::TGA: ok = writeTGA(p, file); break;
    // Only BMP comes here; qv_writePageImage sends TIFF, GIF and JP2 elsewhere.
    default: ok = writeBMP(p, file); break;
    }
    // BMP and TGA rows that the file took not whole left their reason.
    if (!ok && t_writeError.empty() && errno != 0)
        noteWriteError("the file cannot be written", strerror(errno));
    // Buffered bytes may reach the disk only now, so a failing close makes the whole write fail,
    // even when the writer succeeded.
    if (fclose(file) != 0) {
        noteWriteError("the file cannot be completed", strerror(errno));
        ok = false;
    }
    return ok;
}

} // namespace

QVPageImageFormat qv_pageImageFormatForIndex(int32_t imageFormat)
{
    if (imageFormat >= 0 && imageFormat <= static_cast<int32_t>(QVPageImageFormat::JP2))
        return static_cast<QVPageImageFormat>(imageFormat);
    return QVPageImageFormat::BMP;
}

const char* qv_pageImageFormatName(QVPageImageFormat format)
{
    // Goes through the range check, so a value outside the enum names BMP instead of reading past
    // the table.
    return kFormatNames[static_cast<int32_t>(qv_pageImageFormatForIndex(static_cast<int32_t>(format)))];
}

bool qv_pageImageFormatForName(const char* name, QVPageImageFormat* format)
{
    if (!name)
        return false;
    if (strcasecmp(name, "JPG") == 0)
        name = "JPEG";
    else if (strcasecmp(name, "TIF") == 0)
        name = "TIFF";
    for (int32_t i = 0; i <= static_cast<int32_t>(QVPageImageFormat::JP2); ++i) {
        if (strcasecmp(name, kFormatNames[i]) == 0) {
            // format may be null when the caller only asks whether the name is known; it is left
            // untouched when no name matches.
            if (format)
                *format = static_cast<QVPageImageFormat>(i);
            return true;
        }
    }
    return false;
}

bool qv_writePageImage(const QVPageImagePixels& pixels, const char* path,
                       QVPageImageFormat format, int32_t quality)
{
    // Starts every write without a reason, so after a success qv_lastPageImageWriteError returns
    // an empty text.
    t_writeError.clear();
    t_writeErrno = 0;
    errno = 0;
    // Refused before the path is opened, so a file already there is left as it is. The stride test
    // also turns away negative strides.
    if (!path || !*path || !pixels.data || pixels.width < 1 || pixels.height < 1 ||
        pixels.stride < pixels.width * 4) {
        noteWriteError("there is no picture to write", nullptr);
        return false;
    }
    bool ok = false;
    switch (format) {
    case QVPageImageFormat::TIFF: ok = writeTIFF(pixels, path); break;
    case QVPageImageFormat::GIF:
    case QVPageImageFormat::JP2:
        // Written through Leptonica, which comes with the OCR module.
        if (const QVOCRModuleFunctions* module = qv_ocrModule())
            ok = format == QVPageImageFormat::GIF ? module->writeGIF(pixels, path)
                                                  : module->writeJP2(pixels, path, quality);
        // Without the module ok stays false, and the call ends in the failure branch below.
        break;
    default: ok = writeToStream(pixels, path, format, quality); break;
    }
    if (!ok) {
        // Short writes leave errno with the cause (a full disk).
        if (t_writeError.empty())
            noteWriteError("the file cannot be written", errno != 0 ? strerror(errno) : nullptr);
        // A library's own words ("PNG writer: Write Error") get the
        // system's reason beside them.
        const std::string reason = t_writeErrno != 0 ? strerror(t_writeErrno) : std::string();
        // Adds the system's words only when they are absent: "the file cannot be made: Permission
        // denied" stays as it is, while "PNG writer: Write Error" gains " (No space left on
        // device)" on a full disk.
        if (!reason.empty() && t_writeError.find(reason) == std::string::npos)
            t_writeError += " (" + reason + ")";
        qv_log("Failed to write %s image %s: %s", qv_pageImageFormatName(format), path, t_writeError.c_str());
        unlink(path); // a half-written file must not look like a page image
        // Passes the saved number, because the logging and unlink above may have changed errno.
        qv_noteFailedWrite(t_writeErrno);
    }
    return ok;
}

std::string qv_lastPageImageWriteError()
{
    return t_writeError;
}

bool qv_writePageImage(const QVPageBitmap& bitmap, const char* path, QVPageImageFormat format,
                       int32_t quality)
{
    QVPageImagePixels pixels;
    // The view only borrows the bitmap's pixels, for the length of the call.
    pixels.data = bitmap.data();
    pixels.width = bitmap.width();
    pixels.height = bitmap.height();
    pixels.stride = bitmap.stride();
    pixels.dpiX = bitmap.dpiX();
    pixels.dpiY = bitmap.dpiY();
    return qv_writePageImage(pixels, path, format, quality);
}

} // namespace qv
