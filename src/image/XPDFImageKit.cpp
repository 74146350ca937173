/*
 * Turns PDF image streams into picture files in a destination folder, and derives further files
 * from pictures already written. A stream is read through its colour map into a packed bitmap or a
 * resized decoded image, or its JPEG bytes are copied as they stand, and the result is the path of
 * the new file or null. Masked pictures take three steps: the picture and its mask are each
 * written to a file, then both are loaded again and combined into a third. ExportPDFXObjectToImage
 * drives this from an XObject's dictionary, building the colour maps that the other exporters
 * expect. Bitmaps hold straight colours in B, G, R order, while the image buffers and mask canvas
 * hold R, G, B, A, so channels are swapped wherever the two meet.
 */
#include "image/XPDFImageKit.h"

#include "foundation/QVCString.h"
#include "foundation/QVHeldFiles.h"
#include "foundation/QVObject.h"
#include "foundation/QVOutputSpace.h"
#include "foundation/QVString.h"
#include "image/QVImageDecoding.h"
#include "image/QVImageFile.h"
#include "platform/QVMessageSink.h"

// Object.h must come first: it completes Dict itself.
#include <Object.h>
#include <Dict.h>
#include <GfxState.h>
#include <Page.h>
#include <Stream.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <vector>

namespace qv {

namespace {

// Buffers for an id need one byte more than this, for the terminator.
constexpr int kImageIdLength = 16;
constexpr size_t kDerivedNameSize = 128;
const char kFailedToSave[] = "Failed to save image!\n";
const char kPathInvalid[] = "The path is invalid or too long!\n";

// ---------------------------------------------------------------------------
// Names and paths

// The caller's name, or the fallback when it is missing or empty. Path
// separators become "_" so that a name can only ever name a file inside the
// destination folder.
std::string imageName(const char* name, const char* fallback)
{
    // A null and an empty name are treated alike, so the file name is not left with an empty part
    // in the middle.
    std::string result = (name && *name) ? name : fallback;
    std::replace(result.begin(), result.end(), '/', '_');
    std::replace(result.begin(), result.end(), '\\', '_');
    return result;
}

// "<name><suffix>" cut to the 127 bytes the derived names have room for.
std::string derivedName(const std::string& name, const char* suffix)
{
    char buffer[kDerivedNameSize];
    // snprintf cuts at the end, so a long name loses its suffix first: 125 bytes of name plus
    // "_Mask" keep just "_M". Paths still differ, because newImagePath adds a random id after the
    // name.
    snprintf(buffer, sizeof buffer, "%s%s", name.c_str(), suffix);
    return buffer;
}

// folder + pattern with the name and a fresh random id (autoreleased). Null
// without a folder: the pattern starts with "/", so an empty folder would put
// the image at the root of the file system.
QVString* newImagePath(const QVString* folder, const char* pattern, const std::string& name)
{
    // The result is null before anything is created, and the exporters here pass that null on to
    // their callers.
    if (!folder || !folder->bytes || folder->length == 0)
        return nullptr;
    char id[kImageIdLength + 1];
    qv_randomUppercaseAlphanumericString(id, kImageIdLength);
    std::string format = pattern; // "/IMG_%s..._%s.EXT"
    // The pattern serves as the format, so it needs exactly two %s, the name first and the id
    // second. The name goes in as an argument, so a percent sign within it stays plain text.
    return QVString::stringWithStringAndFormat(folder, format.c_str(), name.c_str(), id);
}

std::string pathText(const QVString* path)
{
    // The length decides how much is taken, so a zero byte inside the path survives here and
    // XPDFImageKit_FullPath can refuse it. A null path gives the empty string, which the callers
    // treat as having no file.
    return path && path->bytes ? std::string(path->bytes, static_cast<size_t>(path->length)) : std::string();
}

bool fileExists(const QVString* path)
{
    const std::string text = pathText(path);
    std::error_code error;
    // A file counts as present when it is a regular file on disk or when qv_heldFile knows its
    // path. The error_code overload keeps a failed query from throwing; it then simply counts as
    // not being on disk.
    return !text.empty() && (std::filesystem::is_regular_file(text, error) || qv_heldFile(text.c_str()));
}

// ---------------------------------------------------------------------------
// Bitmaps: 24-bit B, G, R or 32-bit B, G, R, A, straight colours, rows packed.

struct KitBitmap {
    // A fresh bitmap is empty; row() may be used only after create() has returned true.
    int width = 0;
    int height = 0;
    int bytesPerPixel = 3;
    std::vector<uint8_t> pixels;

    bool create(int w, int h, int bpp)
    {
        // The product is taken in 64 bits, because two large int sizes could overflow before being
        // compared with the limit. Sizes of zero or less are refused as well, and a refusal leaves
        // the bitmap as it was.
        if (w <= 0 || h <= 0 || static_cast<int64_t>(w) * h > kQVMaxImagePixels)
            return false;
        // Without memory for it the page fails (std::bad_alloc goes on up):
        // a picture left out would be lost without a word.
        pixels.assign(static_cast<size_t>(w) * static_cast<size_t>(h) * static_cast<size_t>(bpp), 0);
        width = w;
        height = h;
        bytesPerPixel = bpp;
        return true;
    }

    // The cast comes first so that the whole product is computed as size_t. In a bitmap 100 pixels
    // wide with 3 bytes each, row 10 starts at byte 3000. The row number is not checked.
    uint8_t* row(int y) { return pixels.data() + static_cast<size_t>(y) * width * bytesPerPixel; }
};

bool writeBitmap(const KitBitmap& bitmap, const char* target)
{
    // Three-byte bitmaps go to the writer directly, since it accepts the B, G, R layout. Those
    // with alpha are rearranged row by row in the scratch buffer, which spares a second copy of
    // the whole picture.
    if (bitmap.bytesPerPixel == 3)
        return qv_writePNG(target, bitmap.pixels.data(), bitmap.width, bitmap.height, QVPNGLayoutBGR);
    const size_t rowBytes = static_cast<size_t>(bitmap.width) * 4;
    return qv_writePNGFromRows(target, bitmap.width, bitmap.height, true, [&](int y, uint8_t* scratch) {
        const uint8_t* bgra = bitmap.pixels.data() + static_cast<size_t>(y) * rowBytes;
        for (size_t i = 0; i < rowBytes; i += 4) {
            // Red and blue change places and alpha stays: B, G, R, A of 10, 20, 30, 255 becomes
            // 30, 20, 10, 255.
            scratch[i + 0] = bgra[i + 2];
            scratch[i + 1] = bgra[i + 1];
            scratch[i + 2] = bgra[i + 0];
            scratch[i + 3] = bgra[i + 3];
        }
        return static_cast<const uint8_t*>(scratch);
    });
}

// Saves a bitmap as PNG at path; `resolve` first makes the path absolute. A
// failure is reported through the message sink and gives false.
bool saveBitmap(const KitBitmap& bitmap, const QVString* path, bool resolve)
{
    const std::string text = pathText(path);
    std::string target = text;
    if (resolve) {
        target = XPDFImageKit_FullPath(text);
        if (target.empty()) {
            // The message names the path as the caller gave it, and the 0 means there is no system
            // error to add.
            XPDFImageKit_ShowSaveFailure(kPathInvalid, text, 0);
            return false;
        }
    }
    // Cleared first, so that a failure that sets no errno is not reported with the reason of some
    // earlier call.
    errno = 0;
    if (!writeBitmap(bitmap, target.c_str())) {
        XPDFImageKit_ShowSaveFailure(kFailedToSave, text, errno);
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Image rows

// Fills a 24-bit bitmap from the stream through the colour map; rows the
// stream does not deliver stay black.
bool fillRGBBitmap(KitBitmap* bitmap, Stream* str, GfxImageColorMap* colorMap)
{
    // The reader and the loop below must agree on this count, as it is also the step from one
    // pixel to the next within a row.
    const int components = colorMap->getNumPixelComps();
    QVImageRowReader reader(str, bitmap->width, components, colorMap->getBits());
    if (!reader.ok())
        return false;
    reader.reset();
    for (int y = 0; y < bitmap->height; ++y) {
        const uint8_t* line = reader.nextRow();
        // A missing row does not end the loop; the rows after it are still asked for and keep
        // their own places in the picture.
        if (!line)
            continue; // already black
        uint8_t* out = bitmap->row(y);
        for (int x = 0; x < bitmap->width; ++x, out += 3) {
            GfxRGB rgb;
            // Samples are addressed as one byte per component whatever the bit depth: with three
            // components, pixel 5 starts at byte 15.
            colorMap->getRGB(line + static_cast<size_t>(x) * components, &rgb);
            out[0] = qv_colorComponentToByte(rgb.b);
            out[1] = qv_colorComponentToByte(rgb.g);
            out[2] = qv_colorComponentToByte(rgb.r);
        }
    }
    reader.close();
    return true;
}

// Copies the encoded bytes beneath a DCT filter unchanged into a file named
// by pattern.
QVString* copyDCTStream(Stream* str, const char* pattern, const std::string& name, const QVString* folder)
{
    // The stream below the filter yields the JPEG data itself, while reading str would yield
    // decoded samples. A stream with nothing beneath it cannot be copied.
    Stream* encoded = str->getNextStream();
    if (!encoded)
        return nullptr;
    QVString* path = newImagePath(folder, pattern, name);
    if (!path)
        return nullptr;
    FILE* file = fopen(path->bytes, "wb");
    if (!file) {
        qv_log("Couldn't open image file '{%s}'", path->bytes);
        qv_noteFailedWrite(errno);
        return nullptr;
    }
    // Rewinds the encoded stream, which may have been read before: XPDFImageKit_CopyJPEGImage
    // decodes the whole picture ahead of this call.
    encoded->reset();
    unsigned char buffer[4096];
    bool written = true;
    int error = 0;
    int count;
    while ((count = encoded->doGetChars(static_cast<int>(sizeof buffer), buffer)) > 0) {
        if (fwrite(buffer, 1, static_cast<size_t>(count), file) != static_cast<size_t>(count)) {
            // Kept at once, because closing the stream and the file below may change errno before
            // the failure is reported.
            error = errno;
            written = false;
            break;
        }
    }
    encoded->close();
    // fclose writes out what is still buffered, so a full disk may show only here. Its errno is
    // taken only if no write failed earlier, so the first cause is the one reported.
    if (fclose(file) != 0) {
        if (written)
            error = errno;
        written = false;
    }
    if (!written) {
        XPDFImageKit_ShowSaveFailure(kFailedToSave, pathText(path), error);
        return nullptr;
    }
    return path;
}

// The size an image is written at for the target (its own without one).
void decodedSize(int width, int height, const XPDFImageTarget* target, int* outWidth, int* outHeight)
{
    // Zeros stand for a missing target, so callers need not tell the two cases apart.
    qv_decodedImageSize(width, height, target ? target->width : 0, target ? target->height : 0, outWidth, outHeight);
}

// Writes a PNG at path made absolute, reporting a failure through the message
// sink as saveBitmap does.
template <typename Write>
bool savePNG(const QVString* path, Write&& write)
{
    // Only the writer gets the absolute path; the messages keep the path as it was asked for.
    const std::string text = pathText(path);
    const std::string target = XPDFImageKit_FullPath(text);
    if (target.empty()) {
        XPDFImageKit_ShowSaveFailure(kPathInvalid, text, 0);
        return false;
    }
    // As in saveBitmap, a stale errno must not end up in the message.
    errno = 0;
    if (!write(target.c_str())) {
        XPDFImageKit_ShowSaveFailure(kFailedToSave, text, errno);
        return false;
    }
    return true;
}

// An image decoded at outWidth × outHeight, in its own depth: an 8-bit grey
// PNG for grey images, else a 24-bit one.
QVString* exportDecodedImage(Stream* str, int width, int height, GfxImageColorMap* colorMap, int outWidth,
                             int outHeight, const char* pattern, const std::string& name, const QVString* folder)
{
    // The path comes first, so that without a usable folder the stream is not decoded at all.
    QVString* path = newImagePath(folder, pattern, name);
    if (!path)
        return nullptr;
    // One answer picks both the decoding depth and the PNG layout. The two must agree, or the
    // writer would read the pixels with the wrong number of bytes each.
    const bool grey = qv_isGreyColorMap(colorMap);
    QVDecodedImage image;
    if (!qv_decodeImageStream(str, width, height, colorMap, grey ? QVDecodedDepth::Grey : QVDecodedDepth::Colour,
                              outWidth, outHeight, false, &image))
        return nullptr;
    // savePNG calls the writer before it returns, so capturing the local image and flag by
    // reference is sound.
    const bool saved = savePNG(path, [&](const char* target) {
        return qv_writePNG(target, image.pixels.data(), image.width, image.height,
                           grey ? QVPNGLayoutGrey : QVPNGLayoutBGR);
    });
    return saved ? path : nullptr;
}

// A one-bit stencil mask decoded at outWidth × outHeight as the share of
// each pixel it paints, written as the fill colour (R, G, B) under that
// coverage.
QVString* exportDecodedMask(Stream* str, int width, int height, GfxImageColorMap* colorMap, int outWidth,
                            int outHeight, const uint8_t fill[3], const std::string& name, const QVString* folder)
{
    QVString* path = newImagePath(folder, "/IMG_%s_Mask3_%s.PNG", name);
    if (!path)
        return nullptr;
    // Painted samples are those the colour map gives black; a row the
    // stream does not deliver is made of samples of 0.
    QVDecodedImage grey;
    if (!qv_decodeImageStream(str, width, height, colorMap, QVDecodedDepth::Grey, outWidth, outHeight, true, &grey))
        return nullptr;
    const bool saved = savePNG(path, [&](const char* target) {
        return qv_writePNGFromRows(target, grey.width, grey.height, true, [&](int y, uint8_t* scratch) {
            const uint8_t* in = grey.row(y);
            uint8_t* out = scratch;
            for (int x = 0; x < grey.width; ++x, out += 4) {
                // Grey runs opposite to coverage: 0 is fully painted and gives 255, 255 is
                // untouched and gives 0, and an edge pixel of 191 gives 64.
                const uint8_t coverage = static_cast<uint8_t>(255 - in[x]);
                // The colour is not multiplied by the coverage, since the PNG holds straight
                // colours: a fill of 200, 100, 0 at coverage 64 is written as 200, 100, 0, 64.
                // Pixels without coverage are set to plain zeros.
                out[0] = coverage ? fill[0] : 0;
                out[1] = coverage ? fill[1] : 0;
                out[2] = coverage ? fill[2] : 0;
                out[3] = coverage;
            }
            return static_cast<const uint8_t*>(scratch);
        });
    });
    return saved ? path : nullptr;
}

// ---------------------------------------------------------------------------
// Composition

// trunc(0.299 R + 0.587 G + 0.114 B): the first two terms in single
// precision, the third added in double precision (white gives 254).
int luminance(uint8_t r, uint8_t g, uint8_t b)
{
    const float redGreen = 0.299f * static_cast<float>(r) + 0.587f * static_cast<float>(g);
    // The cast cuts the fraction off instead of rounding: 100, 50, 200 gives 29.9 + 29.35 + 22.8 =
    // 82.05, hence 82.
    return static_cast<int>(static_cast<double>(redGreen) + 0.114 * static_cast<double>(b));
}

// Frees the pixel data on every way out of a function, early returns included. Declare it with {}
// so that free has a null pointer to deal with until data is stored. It must not be copied, as
// both copies would free the same memory.
struct OwnedBuffer {
    QVImageBuffer buffer;
    ~OwnedBuffer() { free(buffer.data); }
};

// The picture stretched to width × height, nearest neighbour, as B, G, R.
void stretchNearest(const QVImageBuffer& source, int width, int height, KitBitmap* canvas)
{
    for (int y = 0; y < height; ++y) {
        // Samples at pixel centres: the row is floor((y + 0.5) * source height / height), worked
        // out in 64-bit integers. Two source rows stretched to four give 0, 0, 1, 1. The source
        // needs at least one row and one column, which the caller checks.
        const int sy = static_cast<int>(std::min<int64_t>(source.height - 1,
                                                          (2 * int64_t(y) + 1) * source.height / (2 * int64_t(height))));
        const uint8_t* in = source.firstRow + static_cast<size_t>(sy) * source.bytesPerRow;
        uint8_t* out = canvas->row(y);
        for (int x = 0; x < width; ++x, out += 3) {
            const int sx = static_cast<int>(std::min<int64_t>(source.width - 1,
                                                              (2 * int64_t(x) + 1) * source.width / (2 * int64_t(width))));
            // The source holds R, G, B, A and the canvas B, G, R, so the order is turned round
            // here. The picture's own alpha is dropped.
            out[0] = in[sx * 4 + 2];
            out[1] = in[sx * 4 + 1];
            out[2] = in[sx * 4 + 0];
        }
    }
}

// The mask stretched to width × height with bilinear filtering (cairo), as
// straight R, G, B, A. Same-size masks are copied unchanged.
bool stretchBilinear(const QVImageBuffer& source, int width, int height, std::vector<uint8_t>* out)
{
    out->assign(static_cast<size_t>(width) * height * 4, 0);
    if (source.width == width && source.height == height) {
        // Copied row by row because the source rows may be padded (bytesPerRow), while the output
        // is packed.
        for (int y = 0; y < height; ++y)
            memcpy(out->data() + static_cast<size_t>(y) * width * 4,
                   source.firstRow + static_cast<size_t>(y) * source.bytesPerRow, static_cast<size_t>(width) * 4);
        return true;
    }
    cairo_surface_t* from = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, source.width, source.height);
    cairo_surface_t* to = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    // cairo hands back a surface in an error state rather than a null pointer, so the status is
    // what tells of a failure. Such a surface may still be destroyed, which lets both cases share
    // the cleanup at the end.
    bool ok = cairo_surface_status(from) == CAIRO_STATUS_SUCCESS && cairo_surface_status(to) == CAIRO_STATUS_SUCCESS;
    if (ok) {
        // cairo works in premultiplied native-endian ARGB words.
        unsigned char* data = cairo_image_surface_get_data(from);
        const int stride = cairo_image_surface_get_stride(from);
        for (int y = 0; y < source.height; ++y) {
            const uint8_t* in = source.firstRow + static_cast<size_t>(y) * source.bytesPerRow;
            auto* row = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * stride);
            for (int x = 0; x < source.width; ++x, in += 4) {
                const uint32_t a = in[3];
                // Multiplies the colour by alpha, adding 127 to round to nearest: 200 at alpha 128
                // gives (25600 + 127) / 255 = 100. At alpha 255 the value is unchanged, so an
                // opaque mask loses nothing here.
                const uint32_t r = (in[0] * a + 127) / 255;
                const uint32_t g = (in[1] * a + 127) / 255;
                const uint32_t b = (in[2] * a + 127) / 255;
                row[x] = a << 24 | r << 16 | g << 8 | b;
            }
        }
        // The pixels were written behind cairo's back, so it has to be told before it uses the
        // surface as a source.
        cairo_surface_mark_dirty(from);
        cairo_t* cr = cairo_create(to);
        // The scale must be in place before the source is set, since the pattern is fixed to the
        // coordinates in force at that moment. It then covers the whole target.
        cairo_scale(cr, static_cast<double>(width) / source.width, static_cast<double>(height) / source.height);
        cairo_set_source_surface(cr, from, 0, 0);
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
        // Repeats the edge pixels outwards. Without it the filter would mix in transparency from
        // beyond the border and the mask would fade along its edges.
        cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
        // Puts the source pixels in place of the target's, alpha included, instead of blending
        // them over it.
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_paint(cr);
        ok = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
        cairo_destroy(cr);
        // Pending drawing must have reached memory before the pixels are read directly.
        cairo_surface_flush(to);
    }
    if (ok) {
        const unsigned char* data = cairo_image_surface_get_data(to);
        const int stride = cairo_image_surface_get_stride(to);
        for (int y = 0; y < height; ++y) {
            const auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride);
            uint8_t* target = out->data() + static_cast<size_t>(y) * width * 4;
            for (int x = 0; x < width; ++x, target += 4) {
                const uint32_t p = row[x];
                const uint32_t a = p >> 24;
                const uint32_t channels[3] = {(p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF};
                // Undoes the multiplication: 100 at alpha 128 gives (25500 + 64) / 128 = 199, so a
                // channel that began as 200 can come back one lower. Alpha 0 has no colour to
                // recover and would divide by zero, so it gives 0.
                for (int c = 0; c < 3; ++c)
                    target[c] = a ? static_cast<uint8_t>(std::min<uint32_t>(255, (channels[c] * 255 + a / 2) / a)) : 0;
                target[3] = static_cast<uint8_t>(a);
            }
        }
    }
    cairo_surface_destroy(from);
    cairo_surface_destroy(to);
    return ok;
}

// ---------------------------------------------------------------------------
// XObject dictionaries

Object lookupEither(Dict* dict, const char* full, const char* abbreviated)
{
    // The full key wins, and the short one, as inline images use it, counts only when the full one
    // is absent. With neither present the result is a null object, so callers test its type.
    Object object = dict->lookup(full);
    if (object.isNull())
        object = dict->lookup(abbreviated);
    return object;
}

// Deletes the colour map at the end of the scope, after the export that borrows it has returned.
// As with OwnedBuffer, a copy would lead to a double deletion.
struct ColorMapOwner {
    GfxImageColorMap* map = nullptr;
    ~ColorMapOwner() { delete map; }
};

// A colour map over colorSpace (taken over); null when it is not valid.
GfxImageColorMap* newColorMap(int bits, Object* decode, GfxColorSpace* colorSpace)
{
    if (!colorSpace)
        return nullptr;
    auto* map = new GfxImageColorMap(bits, decode, colorSpace);
    if (!map->isOk()) {
        // The colour space was handed to the map, so after a failure here the caller must not
        // delete it either.
        delete map;
        return nullptr;
    }
    return map;
}

// Parses a colour space without page resources. The parser takes the device
// spaces from a graphics state, so a plain one stands by.
GfxColorSpace* parseColorSpace(Object* object)
{
    const PDFRectangle box(0, 0, 1, 1);
    GfxState state(72.0, 72.0, &box, 0, false);
    // The state is needed only during parsing. The caller owns the colour space returned and must
    // pass it to newColorMap or delete it.
    return GfxColorSpace::parse(nullptr, object, nullptr, &state);
}

QVString* exportMaskedComposition(Stream* str, int width, int height, GfxImageColorMap* colorMap,
                                  Stream* maskStr, int maskWidth, int maskHeight, GfxImageColorMap* maskColorMap,
                                  const char* name, const QVString* folder, const XPDFImageTarget* target)
{
    // The picture goes first; if it cannot be written, the mask stream is not touched. Both
    // intermediate files stay in the folder beside the composed one.
    QVString* image = ExportPDFStreamToImage(str, width, height, colorMap, name, folder, target);
    if (!image || !fileExists(image))
        return nullptr;
    const std::string maskName = derivedName(imageName(name, "Image"), "_Mask");
    // White makes the mask's painted pixels count in the composition: NewImageWithMask takes an
    // opaque pixel's brightness as its alpha, so a black fill would turn them fully transparent.
    // Opaque white ends up as alpha 254.
    const GfxRGB white = {gfxColorComp1, gfxColorComp1, gfxColorComp1};
    // inlineImage is false, so a DCT-coded mask is copied as a JPEG. Such a file has no alpha of
    // its own, and its brightness then acts as the mask.
    QVString* mask = ExportPDFStreamToImageMask(maskStr, maskWidth, maskHeight, maskColorMap, false, &white,
                                                maskName.c_str(), folder, target);
    if (!mask || !fileExists(mask))
        return nullptr;
    QVString* composed = XPDFImageKit_NewImageWithMask(image, mask, name, folder);
    return composed && fileExists(composed) ? composed : nullptr;
}

} // namespace

// ---------------------------------------------------------------------------

QVString* ExportPDFStreamToImage(Stream* str, int width, int height, GfxImageColorMap* colorMap,
                                 const char* name, const QVString* folder, const XPDFImageTarget* target)
{
    if (!str || !colorMap)
        return nullptr;
    int outWidth = width, outHeight = height;
    decodedSize(width, height, target, &outWidth, &outHeight);
    // A grey image of 8 bits (a scan) is written grey, and no larger than
    // it is drawn at the output's resolution: as colour at its own size a
    // page's scan takes three times the room and more.
    const bool greyScan = target && target->width > 0 && target->height > 0 && colorMap->getBits() == 8 &&
                          qv_isGreyColorMap(colorMap);
    if (greyScan) {
        outWidth = std::min(outWidth, target->width);
        outHeight = std::min(outHeight, target->height);
    }
    // Grey scans take this way even at their own size, since the bitmap below would store them as
    // 24-bit colour.
    if (greyScan || outWidth != width || outHeight != height)
        return exportDecodedImage(str, width, height, colorMap, outWidth, outHeight, "/IMG_%s_%s.PNG",
                                  imageName(name, "Image"), folder);
    KitBitmap bitmap;
    // From here on the picture is written at its own size. The bitmap is made before the path and
    // the reading, so an impossible size ends the export before the stream is touched.
    if (!bitmap.create(width, height, 3))
        return nullptr;
    QVString* path = newImagePath(folder, "/IMG_%s_%s.PNG", imageName(name, "Image"));
    if (!path)
        return nullptr;
    if (!fillRGBBitmap(&bitmap, str, colorMap))
        return nullptr;
    // Images with one component of one bit are written at the path as given; the others have it
    // made absolute and checked for length first.
    const bool oneBitGrey = colorMap->getNumPixelComps() == 1 && colorMap->getBits() == 1;
    return saveBitmap(bitmap, path, !oneBitGrey) ? path : nullptr;
}

QVString* XPDFImageKit_CopyJPEGImage(Stream* str, GfxImageColorMap* colorMap, const char* name,
                                     const QVString* folder)
{
    // A null result from these checks comes before any data is read, so the stream is still
    // untouched for another way of exporting.
    if (!str || !colorMap || str->getKind() != strDCT || colorMap->getBits() != 8)
        return nullptr;
    // Grey and RGB pictures read alike everywhere; CMYK JPEGs (inverted or
    // not, by their maker) and colours remapped by a Decode array do not.
    const int components = colorMap->getNumPixelComps();
    if (components != 1 && components != 3)
        return nullptr;
    // A copied file carries only its samples, so the colour space has to be one that a plain JPEG
    // conveys by itself. Spaces such as Indexed or Separation give the samples a meaning that
    // would be lost.
    switch (colorMap->getColorSpace()->getMode()) {
    case csDeviceGray:
    case csCalGray:
    case csDeviceRGB:
    case csCalRGB:
    case csICCBased: break;
    default: return nullptr;
    }
    // The test is exact: any range other than 0 to 1, such as the inverted [1 0], would have to be
    // applied to the samples, and a byte copy cannot do that.
    for (int i = 0; i < components; ++i)
        if (colorMap->getDecodeLow(i) != 0.0 || colorMap->getDecodeHigh(i) != 1.0)
            return nullptr;
    // Decoded once through all the same, as every picture is: the JPEG
    // library tells of a damaged image only while decoding it, and the user
    // is told which file and page hold one.
    str->reset();
    unsigned char buffer[16384];
    // The decoded data is thrown away; the loop only drives the decoder to the end of the picture.
    while (str->doGetChars(static_cast<int>(sizeof buffer), buffer) > 0) {
    }
    str->close();
    return copyDCTStream(str, "/IMG_%s_%s.JPEG", imageName(name, "Image"), folder);
}

QVString* ExportPDFStreamToImageMask(Stream* str, int width, int height, GfxImageColorMap* colorMap,
                                     bool inlineImage, const GfxRGB* fillColor, const char* name,
                                     const QVString* folder, const XPDFImageTarget* target)
{
    if (!str || !colorMap)
        return nullptr;
    // The fallback here is "Mask", where the picture exporters use "Image".
    const std::string maskName = imageName(name, "Mask");
    const GfxRGB black = {0, 0, 0};
    const GfxRGB& fill = fillColor ? *fillColor : black;
    const uint8_t fillRed = qv_colorComponentToByte(fill.r);
    const uint8_t fillGreen = qv_colorComponentToByte(fill.g);
    const uint8_t fillBlue = qv_colorComponentToByte(fill.b);

    // The JPEG is taken over whole, so neither the fill colour nor the target size has any effect
    // on it. Inline images are decoded further down instead.
    if (str->getKind() == strDCT && !inlineImage)
        return copyDCTStream(str, "/IMG_%s_Mask1_%s.JPEG", maskName, folder);

    int outWidth = width, outHeight = height;
    decodedSize(width, height, target, &outWidth, &outHeight);
    if (outWidth != width || outHeight != height) {
        // Masks deeper than one bit hold shades instead of a stencil, so they are written as
        // ordinary pictures without the fill colour.
        if (colorMap->getBits() != 1)
            return exportDecodedImage(str, width, height, colorMap, outWidth, outHeight, "/IMG_%s_Mask4_%s.PNG",
                                      maskName, folder);
        // exportDecodedMask expects R, G, B, whereas the bitmap loop further down stores B, G, R.
        const uint8_t fill[3] = {fillRed, fillGreen, fillBlue};
        return exportDecodedMask(str, width, height, colorMap, outWidth, outHeight, fill, maskName, folder);
    }

    KitBitmap bitmap;
    // The same split as for resized masks, here at the mask's own size: shades become a 24-bit
    // picture, one-bit stencils a 32-bit one with alpha.
    if (colorMap->getBits() != 1) {
        if (!bitmap.create(width, height, 3))
            return nullptr;
        QVString* path = newImagePath(folder, "/IMG_%s_Mask4_%s.PNG", maskName);
        if (!path)
            return nullptr;
        if (!fillRGBBitmap(&bitmap, str, colorMap))
            return nullptr;
        return saveBitmap(bitmap, path, true) ? path : nullptr;
    }

    if (!bitmap.create(width, height, 4))
        return nullptr;
    QVString* path = newImagePath(folder, "/IMG_%s_Mask3_%s.PNG", maskName);
    if (!path)
        return nullptr;
    const int components = colorMap->getNumPixelComps();
    QVImageRowReader reader(str, width, components, 1);
    if (!reader.ok())
        return nullptr;
    // A row the stream does not deliver counts as samples of 0: painted when
    // the Decode array maps 0 to black ([0 1]), left clear otherwise.
    const uint8_t missingAlpha = colorMap->getDecodeHigh(0) == 1.0 ? 255 : 0;
    reader.reset();
    for (int y = 0; y < height; ++y) {
        const uint8_t* line = reader.nextRow();
        uint8_t* out = bitmap.row(y);
        for (int x = 0; x < width; ++x, out += 4) {
            if (!line) {
                out[0] = out[1] = out[2] = 0;
                out[3] = missingAlpha;
                continue;
            }
            GfxGray gray;
            colorMap->getGray(line + static_cast<size_t>(x) * components, &gray);
            const int g = qv_colorComponentToByte(gray);
            // k is 1 for black and 0 for white. A painted sample thus gets the full fill colour at
            // alpha 255, and a white one gets four zeros.
            const float k = 1.0f - static_cast<float>(g) / 255.0f;
            out[0] = static_cast<uint8_t>(static_cast<float>(fillBlue) * k);
            out[1] = static_cast<uint8_t>(static_cast<float>(fillGreen) * k);
            out[2] = static_cast<uint8_t>(static_cast<float>(fillRed) * k);
            // The alpha has no steps in between: only exact black is opaque. A Decode array that
            // yields a middle grey gives a dimmed colour with alpha 0.
            out[3] = k == 1.0f ? 255 : 0;
        }
    }
    reader.close();
    return saveBitmap(bitmap, path, true) ? path : nullptr;
}

QVString* ExportPDFStreamToImageMasked(Stream* str, int width, int height, GfxImageColorMap* colorMap,
                                       Stream* maskStr, int maskWidth, int maskHeight,
                                       GfxImageColorMap* maskColorMap, const char* name, const QVString* folder,
                                       const XPDFImageTarget* target)
{
    // For stencil masks. Soft masks have their own function below, which may enlarge the picture
    // before combining.
    return exportMaskedComposition(str, width, height, colorMap, maskStr, maskWidth, maskHeight, maskColorMap,
                                   name, folder, target);
}

QVString* ExportPDFStreamToImageMaskedSoft(Stream* str, int width, int height, GfxImageColorMap* colorMap,
                                           Stream* maskStr, int maskWidth, int maskHeight,
                                           GfxImageColorMap* maskColorMap, const char* name,
                                           const QVString* folder, const XPDFImageTarget* target)
{
    QVString* image = ExportPDFStreamToImage(str, width, height, colorMap, name, folder, target);
    if (!image || !fileExists(image))
        return nullptr;
    // The sizes the two are written at.
    int imageWidth = width, imageHeight = height, softWidth = maskWidth, softHeight = maskHeight;
    // ExportPDFStreamToImage returns just a path, so the sizes are worked out again from the same
    // target to compare picture and mask.
    decodedSize(width, height, target, &imageWidth, &imageHeight);
    decodedSize(maskWidth, maskHeight, target, &softWidth, &softHeight);
    QVString* scaled = nullptr;
    if (imageWidth < softWidth || imageHeight < softHeight) {
        // Whole-number ratios, averaged: a 100 × 100 picture with a 250 × 250 mask gives (2 + 2) *
        // 0.5 = 2. NewImageWithMask then stretches the resulting 200 × 200 to 250 × 250.
        const float factor = static_cast<float>(softWidth / imageWidth + softHeight / imageHeight) * 0.5f;
        scaled = XPDFImageKit_NewImageWithScale(image, factor);
        // A failed enlargement is not fatal: the picture at its first size is used, and the
        // composition stretches it anyway.
        if (scaled)
            image = scaled;
    }
    const std::string softName = derivedName(imageName(name, "Image"), "_SMask");
    // The soft mask is exported like any picture and comes out opaque, so the composition reads
    // its brightness as alpha.
    QVString* softMask =
        ExportPDFStreamToImage(maskStr, maskWidth, maskHeight, maskColorMap, softName.c_str(), folder, target);
    QVString* composed = nullptr;
    if (softMask && fileExists(softMask)) {
        composed = XPDFImageKit_NewImageWithMask(image, softMask, name, folder);
        if (composed && !fileExists(composed))
            composed = nullptr;
    }
    // The path from NewImageWithScale was made with new and belongs to this function, unlike the
    // autoreleased ones. image may point to the same object, so the release has to wait until
    // after the composition.
    qv_release(scaled);
    return composed;
}

QVString* XPDFImageKit_NewImageWithMask(const QVString* imagePath, const QVString* maskPath, const char* name,
                                        const QVString* folder)
{
    const std::string imageText = pathText(imagePath);
    const std::string maskText = pathText(maskPath);
    OwnedBuffer image{}, mask{};
    if (imageText.empty() || maskText.empty() ||
        !qv_loadImageFileWithOpacity(imageText.c_str(), &image.buffer, false, 100) ||
        !qv_loadImageFileWithOpacity(maskText.c_str(), &mask.buffer, false, 100))
        return nullptr;
    if (image.buffer.width <= 0 || image.buffer.height <= 0 || mask.buffer.width <= 0 || mask.buffer.height <= 0)
        return nullptr;
    // Each direction takes the larger of the two, so neither input is shrunk: a 200 × 100 picture
    // with a 150 × 300 mask gives 200 × 300.
    const int width = std::max(image.buffer.width, mask.buffer.width);
    const int height = std::max(image.buffer.height, mask.buffer.height);

    KitBitmap canvas;
    if (!canvas.create(width, height, 3))
        return nullptr;
    // The two are stretched differently on purpose of their use: picture pixels keep their exact
    // colours, while the mask gets smooth edges.
    stretchNearest(image.buffer, width, height, &canvas);
    std::vector<uint8_t> maskCanvas;
    if (!stretchBilinear(mask.buffer, width, height, &maskCanvas))
        return nullptr;

    KitBitmap result;
    if (!result.create(width, height, 4))
        return nullptr;
    bool covered = false;
    for (int y = 0; y < height; ++y) {
        const uint8_t* colour = canvas.row(y);
        const uint8_t* coverage = maskCanvas.data() + static_cast<size_t>(y) * width * 4;
        uint8_t* out = result.row(y);
        for (int x = 0; x < width; ++x, colour += 3, coverage += 4, out += 4) {
            // Serves both kinds of mask. A pixel that is not fully opaque gives its own alpha, as
            // with the clear parts of a stencil. An opaque one gives its brightness, as with a
            // soft mask: black becomes 0 and white 254.
            const int alpha = coverage[3] < 255 ? coverage[3] : luminance(coverage[0], coverage[1], coverage[2]);
            covered = covered || alpha > 2;
            out[0] = colour[0];
            out[1] = colour[1];
            out[2] = colour[2];
            out[3] = static_cast<uint8_t>(std::clamp(alpha, 0, 255));
        }
    }
    // When no pixel has an alpha above 2 the picture would be practically invisible, so null is
    // returned and no file is written.
    if (!covered)
        return nullptr;
    QVString* path = newImagePath(folder, "/IMG_%s_Masked_%s.PNG", imageName(name, "Masked"));
    if (!path)
        return nullptr;
    return saveBitmap(result, path, true) ? path : nullptr;
}

QVString* ExportPDFXObjectToImage(Stream* str, bool inlineImage, const char* name, const QVString* folder)
{
    if (!str || !str->getDict())
        return nullptr;
    Dict* dict = str->getDict();
    Object widthObject = lookupEither(dict, "Width", "W");
    Object heightObject = lookupEither(dict, "Height", "H");
    // The type is tested before the value is read, as getInt is meant for integers only.
    if (!widthObject.isInt() || !heightObject.isInt() || widthObject.getInt() <= 0 || heightObject.getInt() <= 0) {
        qv_log("Bad image parameters");
        return nullptr;
    }
    const int width = widthObject.getInt();
    const int height = heightObject.getInt();

    bool isMask = false;
    Object maskFlag = lookupEither(dict, "ImageMask", "IM");
    if (!maskFlag.isNull()) {
        // A flag of the wrong type makes the whole image fail; it is not taken as false.
        if (!maskFlag.isBool())
            return nullptr;
        isMask = maskFlag.getBool();
    }

    // 0 stands for "not told by the stream". Both variables need their starting values, since a
    // stream may leave them unchanged.
    int bits = 0;
    StreamColorSpaceMode streamColorMode = streamCSNone;
    str->getImageParams(&bits, &streamColorMode);
    // What the stream says about its depth comes before the dictionary. A stencil mask may leave
    // the entry out, as it has one bit by definition; other images cannot be read without it.
    if (bits == 0) {
        Object bitsObject = lookupEither(dict, "BitsPerComponent", "BPC");
        if (bitsObject.isInt())
            bits = bitsObject.getInt();
        else if (isMask)
            bits = 1;
        else
            return nullptr;
    }

    if (isMask) {
        if (bits != 1)
            return nullptr;
        Object decode = lookupEither(dict, "Decode", "D");
        // The map takes over the new colour space. Decode decides which sample value paints: with
        // [0 1] sample 0 is black and therefore painted, with [1 0] it is sample 1.
        ColorMapOwner map{newColorMap(1, &decode, new GfxDeviceGrayColorSpace())};
        if (!map.map)
            return nullptr;
        const GfxRGB black = {0, 0, 0};
        return ExportPDFStreamToImageMask(str, width, height, map.map, inlineImage, &black, name, folder);
    }

    GfxColorSpace* colorSpace = nullptr;
    Object colorSpaceObject = lookupEither(dict, "ColorSpace", "CS");
    // The dictionary's colour space wins, and what the stream reports is used only when there is
    // no such entry. An entry that cannot be parsed ends the export and does not fall back to the
    // stream.
    if (!colorSpaceObject.isNull()) {
        colorSpace = parseColorSpace(&colorSpaceObject);
    } else {
        switch (streamColorMode) {
        case streamCSDeviceGray: colorSpace = new GfxDeviceGrayColorSpace(); break;
        case streamCSDeviceRGB: colorSpace = new GfxDeviceRGBColorSpace(); break;
        case streamCSDeviceCMYK: colorSpace = new GfxDeviceCMYKColorSpace(); break;
        default: break;
        }
    }
    if (!colorSpace)
        return nullptr;
    Object decode = lookupEither(dict, "Decode", "D");
    // From here the map answers for colorSpace, so none of the returns below may delete it.
    ColorMapOwner map{newColorMap(bits, &decode, colorSpace)};
    if (!map.map)
        return nullptr;

    // Looked up before Mask, so an image that has both is combined with its soft mask alone.
    Object softMask = dict->lookup("SMask");
    if (softMask.isStream()) {
        if (inlineImage)
            return nullptr;
        // Borrowed from softMask, which therefore has to stay in scope until the export has
        // returned.
        Stream* maskStream = softMask.getStream();
        Dict* maskDict = softMask.streamGetDict();
        Object maskWidth = lookupEither(maskDict, "Width", "W");
        Object maskHeight = lookupEither(maskDict, "Height", "H");
        Object maskBits = lookupEither(maskDict, "BitsPerComponent", "BPC");
        if (!maskWidth.isInt() || !maskHeight.isInt() || !maskBits.isInt())
            return nullptr;
        Object maskSpaceObject = lookupEither(maskDict, "ColorSpace", "CS");
        GfxColorSpace* maskSpace = parseColorSpace(&maskSpaceObject);
        if (!maskSpace || maskSpace->getMode() != csDeviceGray) {
            // No colour map has taken this one over yet, so it is deleted here. Deleting null is
            // harmless when parsing has failed.
            delete maskSpace;
            return nullptr;
        }
        Object maskDecode = lookupEither(maskDict, "Decode", "D");
        ColorMapOwner maskMap{newColorMap(maskBits.getInt(), &maskDecode, maskSpace)};
        if (!maskMap.map)
            return nullptr;
        return ExportPDFStreamToImageMaskedSoft(str, width, height, map.map, maskStream, maskWidth.getInt(),
                                                maskHeight.getInt(), maskMap.map, name, folder, nullptr);
    }

    Object stencil = dict->lookup("Mask");
    // A Mask that is not a stream, such as an array of colour key ranges, is not applied: the
    // picture is exported plain at the end.
    if (stencil.isStream()) {
        if (inlineImage)
            return nullptr;
        Stream* maskStream = stencil.getStream();
        Dict* maskDict = stencil.streamGetDict();
        Object maskWidth = lookupEither(maskDict, "Width", "W");
        Object maskHeight = lookupEither(maskDict, "Height", "H");
        Object maskBits = lookupEither(maskDict, "BitsPerComponent", "BPC");
        Object maskFlagObject = lookupEither(maskDict, "ImageMask", "IM");
        // The mask stream has to declare itself a stencil; a missing or false ImageMask ends the
        // export.
        if (!maskWidth.isInt() || !maskHeight.isInt() || !maskBits.isInt() || !maskFlagObject.isBool() ||
            !maskFlagObject.getBool())
            return nullptr;
        Object maskDecode = lookupEither(maskDict, "Decode", "D");
        // One-bit masks are read as grey, other depths as RGB. The casts give both branches the
        // common type that the conditional operator needs.
        GfxColorSpace* maskSpace = maskBits.getInt() == 1 ? static_cast<GfxColorSpace*>(new GfxDeviceGrayColorSpace())
                                                          : static_cast<GfxColorSpace*>(new GfxDeviceRGBColorSpace());
        ColorMapOwner maskMap{newColorMap(maskBits.getInt(), &maskDecode, maskSpace)};
        if (!maskMap.map)
            return nullptr;
        return exportMaskedComposition(str, width, height, map.map, maskStream, maskWidth.getInt(),
                                       maskHeight.getInt(), maskMap.map, name, folder, nullptr);
    }

    return ExportPDFStreamToImage(str, width, height, map.map, name, folder);
}

QVString* XPDFImageKit_NewImageWithOpacity(const QVString* path, float opacity)
{
    // Written as a negation so that NaN, which fails every comparison, is refused too.
    if (!(opacity >= 0.0f && opacity <= 1.0f)) {
        qv_log("Error: opacity must be in [0.0, 1.0]\n");
        return nullptr;
    }
    const std::string source = pathText(path);
    OwnedBuffer buffer{};
    if (source.empty() ||
        !qv_loadImageFileWithOpacity(source.c_str(), &buffer.buffer, false, static_cast<int>(opacity * 100.0f))) {
        qv_log("XPDFImageKit_NewImageWithOpacity: Error, failed to load image: %s\n", source.c_str());
        return nullptr;
    }
    // path cannot be null here, since a null one gave an empty source above. The result is made
    // with new, so the caller has to release it.
    auto* result = new QVString(path->stringByDeletingPathExtension());
    // The name has no random id: "a.PNG" becomes "a_Alpha.PNG", and a second call for the same
    // picture writes to the same path.
    result->appendCString("_Alpha.PNG");
    if (!qv_saveImageBufferAsPNG(result->bytes, &buffer.buffer)) {
        qv_log("XPDFImageKit_NewImageWithOpacity: Error, failed to save image: %s\n", result->bytes);
        result->release();
        return nullptr;
    }
    return result;
}

QVString* XPDFImageKit_NewImageWithScale(const QVString* path, float scale)
{
    // As with the opacity, the negated form also refuses NaN.
    if (!(scale > 0.0f)) {
        qv_log("Error: scale must be greater than 0.0\n");
        return nullptr;
    }
    const std::string source = pathText(path);
    OwnedBuffer loaded{};
    if (source.empty() || !qv_loadImageFile(source.c_str(), &loaded.buffer, false)) {
        qv_log("XPDFImageKit_NewImageWithScale: Error, failed to load image: %s\n", source.c_str());
        return nullptr;
    }
    // Half a pixel is added so that the later cast rounds to nearest: 101 pixels at scale 0.5 give
    // 50.5 + 0.5 = 51.
    const float scaledWidth = scale * static_cast<float>(loaded.buffer.width) + 0.5f;
    const float scaledHeight = scale * static_cast<float>(loaded.buffer.height) + 0.5f;
    // Sizes beyond what a buffer may hold fail like a failed load.
    if (!(scaledWidth < 1048576.0f && scaledHeight < 1048576.0f) ||
        static_cast<int64_t>(scaledWidth) * static_cast<int64_t>(scaledHeight) > kQVMaxImagePixels) {
        qv_log("XPDFImageKit_NewImageWithScale: Error, failed to load image: %s\n", source.c_str());
        return nullptr;
    }
    const int width = static_cast<int>(scaledWidth);
    const int height = static_cast<int>(scaledHeight);
    // Small pictures can round down to nothing: 1 pixel at scale 0.25 gives 0.75, which is cut to
    // 0.
    if (width == 0 || height == 0) {
        qv_log("XPDFImageKit_NewImageWithScale: Error, scaled size is zero.\n");
        return nullptr;
    }
    OwnedBuffer target{};
    // Allocated with calloc because OwnedBuffer gives the memory back with free.
    target.buffer.data = static_cast<uint8_t*>(calloc(static_cast<size_t>(width) * height, 4));
    if (!target.buffer.data)
        return nullptr;
    target.buffer.firstRow = target.buffer.data;
    target.buffer.width = width;
    target.buffer.height = height;
    // Rows are packed at four bytes per pixel, which matches the size allocated above.
    target.buffer.bytesPerRow = width * 4;
    qv_resizeImageBilinear(&loaded.buffer, &target.buffer);
    auto* result = new QVString(path->stringByDeletingPathExtension());
    result->appendCString("_Scale.PNG");
    if (!qv_saveImageBufferAsPNG(result->bytes, &target.buffer)) {
        qv_log("XPDFImageKit_NewImageWithScale: Error, failed to save image: %s\n", result->bytes);
        result->release();
        return nullptr;
    }
    return result;
}

QVString* XPDFImageKit_NewNamedImage(const QVString*, const char*, const QVString*, int)
{
    return nullptr;
}

bool XPDFImageKit_EncoderClsidForFormat(const char* format, QVImageEncoder* encoder)
{
    // False means that the format is missing or unknown, and *encoder is then left unchanged.
    // encoder may be null when only the answer is wanted.
    if (!format)
        return false;
    std::string name = format;
    for (char& c : name)
        c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    // Short file extensions are brought to the names in the table, so "jpg", "JPG" and "jpeg" all
    // find the same entry.
    if (name == "JPG")
        name = "JPEG";
    else if (name == "TIF")
        name = "TIFF";
    static const struct {
        const char* description;
        QVImageEncoder encoder;
    } kEncoders[] = {
        {"BMP", QVImageEncoder::BMP}, {"JPEG", QVImageEncoder::JPEG}, {"GIF", QVImageEncoder::GIF},
        {"TIFF", QVImageEncoder::TIFF}, {"PNG", QVImageEncoder::PNG},
    };
    for (const auto& entry : kEncoders) {
        if (name == entry.description) {
            if (encoder)
                *encoder = entry.encoder;
            return true;
        }
    }
    return false;
}

void XPDFImageKit_ShowSaveFailure(const char* failureMessage, const std::string& path, int error)
{
    // When qv_noteFailedWrite returns true for this error, no message of its own is shown for the
    // file.
    if (qv_noteFailedWrite(error))
        return;
    std::string text = failureMessage ? failureMessage : "";
    // The constants end in a line break, but the path and reason follow on the same line, as in
    // "Failed to save image! /out/a.PNG: No space left on device".
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    text += " " + path;
    if (error != 0)
        text += std::string(": ") + std::strerror(error);
    qv_showMessage(text);
}

std::string XPDFImageKit_FullPath(const std::string& path)
{
    // A zero byte would end the path early in C calls, so a different file would be written than
    // the one named.
    if (path.empty() || path.find('\0') != std::string::npos)
        return {};
    std::error_code error;
    // Normalising works on the text alone: "/a/./b/../c.PNG" becomes "/a/c.PNG" without looking at
    // the disk or following symbolic links.
    const std::filesystem::path full = std::filesystem::absolute(path, error).lexically_normal();
    if (error)
        return {};
    const std::string text = full.string();
    // PATH_MAX counts the terminating zero, so a text of exactly that length is already too long.
    // NAME_MAX below does not count it, hence the plain "greater than" there.
    if (text.size() >= PATH_MAX)
        return {};
    for (const auto& component : full) {
        if (component.string().size() > NAME_MAX)
            return {};
    }
    return text;
}

bool XPDFImageKit_SaveSurfaceAsPNG(cairo_surface_t* surface, const QVString* path)
{
    const std::string text = pathText(path);
    // Only image surfaces give direct access to their pixels. The null test has to come first, as
    // the type is asked of the surface.
    if (!surface || cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE) {
        XPDFImageKit_ShowSaveFailure(kFailedToSave, text, 0);
        return false;
    }
    // Drawing that is still pending must be in memory before the pixels are read.
    cairo_surface_flush(surface);
    const cairo_format_t format = cairo_image_surface_get_format(surface);
    const int width = cairo_image_surface_get_width(surface);
    const int height = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    KitBitmap bitmap;
    // Other formats lay out their pixels differently and are refused. RGB24 gets a 3-byte bitmap,
    // because the top byte of its words is unused and must not be taken for alpha.
    if ((format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24) || !data ||
        !bitmap.create(width, height, format == CAIRO_FORMAT_ARGB32 ? 4 : 3)) {
        XPDFImageKit_ShowSaveFailure(kFailedToSave, text, 0);
        return false;
    }
    for (int y = 0; y < height; ++y) {
        // Rows are found through the stride, in bytes, since cairo may pad them; the bitmap's rows
        // are packed.
        const auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride);
        uint8_t* out = bitmap.row(y);
        for (int x = 0; x < width; ++x, out += bitmap.bytesPerPixel) {
            const uint32_t p = row[x];
            const uint32_t a = format == CAIRO_FORMAT_ARGB32 ? p >> 24 : 255;
            const uint32_t channels[3] = {p & 0xFF, (p >> 8) & 0xFF, (p >> 16) & 0xFF}; // B, G, R
            for (int c = 0; c < 3; ++c)
                out[c] = a == 255 ? static_cast<uint8_t>(channels[c])
                         : a ? static_cast<uint8_t>(std::min<uint32_t>(255, (channels[c] * 255 + a / 2) / a))
                             : 0;
            if (bitmap.bytesPerPixel == 4)
                out[3] = static_cast<uint8_t>(a);
        }
    }
    return saveBitmap(bitmap, path, true);
}

} // namespace qv
