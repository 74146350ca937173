// The image kit's export half: writes the images met while a page is scanned
// (image streams, stencil masks, images with a stencil or soft mask, image
// XObjects) as files into the scan's media folder, and makes the derived
// copies the exporters ask for (alpha scaled by an opacity, resized).
//
// Every file is named "/IMG_<name>..._<id>" with a fresh 16-character id from
// "0-9A-Z". Pixels are straight (not premultiplied) colours: 24-bit images
// are B, G, R and 32-bit ones B, G, R, A, and PNGs are written from them.
//
// Results: a path, or null when no file was made. A failed save is reported
// through the message sink (XPDFImageKit_ShowSaveFailure), the conversion
// goes on and no path is returned. Export paths are autoreleased (a pool must be in place);
// XPDFImageKit_NewImageWithOpacity and XPDFImageKit_NewImageWithScale return
// a new string the caller owns. Streams and colour maps stay the caller's.
//
// Each call owns everything it creates, so page workers may call these
// functions at the same time.
#pragma once

#include <cairo.h>

#include <string>

class Stream;
class GfxImageColorMap;
struct GfxRGB;

namespace qv {

class QVString;

// The most pixels a picture needs each way: the size it is drawn at, at the
// output's resolution. An image of more than kXPDFFullSizeImageSamples
// samples is decoded at that size (qv_decodeImageStream) instead of at full
// size; without a target (null, or a side of 0) every image keeps its size.
struct XPDFImageTarget {
    int width = 0;
    int height = 0;
};

// Tells the user through the message sink that the picture at path could not
// be saved: the failure text ("Failed to save image!\n" or "The path is
// invalid or too long!\n") and the path on one line, with the system's reason
// for error when it is not 0 ("Failed to save image! /w/IMG_X.PNG: Permission
// denied"). The error counts as a failed write of the calling thread's
// conversion (QVOutputSpace.h): once that stopped for want of room, nothing is
// shown, as the conversion says the cause once.
void XPDFImageKit_ShowSaveFailure(const char* failureMessage, const std::string& path, int error);

// Image stream → "/IMG_<name>_<id>.PNG" (24-bit RGB; default name "Image").
// Rows the stream does not deliver come out black. An image decoded at its
// target's size is written in its own depth: 8-bit grey for grey images. A
// grey image of 8 bits (a scan) is always written grey, each side cut to its
// target's when larger.
QVString* ExportPDFStreamToImage(Stream* str, int width, int height, GfxImageColorMap* colorMap,
                                 const char* name, const QVString* folder, const XPDFImageTarget* target = nullptr);

// Stencil mask (default name "Mask"): a DCT-encoded mask that is not inline is
// copied byte for byte to "_Mask1_<id>.JPEG"; a one-bit mask becomes a 32-bit
// PNG "_Mask3_<id>.PNG" painting the fill colour (16.16 fixed-point RGB)
// where the colour map gives black and transparent elsewhere; deeper masks a
// 24-bit PNG "_Mask4_<id>.PNG". A one-bit mask decoded at its target's size
// paints the fill colour under the share of each pixel it covers.
QVString* ExportPDFStreamToImageMask(Stream* str, int width, int height, GfxImageColorMap* colorMap,
                                     bool inlineImage, const GfxRGB* fillColor, const char* name,
                                     const QVString* folder, const XPDFImageTarget* target = nullptr);

// Image with a stencil mask → the composed "_Masked_<id>.PNG".
QVString* ExportPDFStreamToImageMasked(Stream* str, int width, int height, GfxImageColorMap* colorMap,
                                       Stream* maskStr, int maskWidth, int maskHeight,
                                       GfxImageColorMap* maskColorMap, const char* name,
                                       const QVString* folder, const XPDFImageTarget* target = nullptr);

// Image with a soft mask → the composed "_Masked_<id>.PNG"; an image smaller
// than its soft mask is enlarged first.
QVString* ExportPDFStreamToImageMaskedSoft(Stream* str, int width, int height, GfxImageColorMap* colorMap,
                                           Stream* maskStr, int maskWidth, int maskHeight,
                                           GfxImageColorMap* maskColorMap, const char* name,
                                           const QVString* folder, const XPDFImageTarget* target = nullptr);

// Composes an image file with a mask file (default name "Masked"): both are
// stretched to the larger width and height, the mask's coverage (its alpha
// where below 255, else its luminance, at most 254) becomes the alpha. Null
// when either does not load or the mask covers nothing (no coverage above 2).
QVString* XPDFImageKit_NewImageWithMask(const QVString* imagePath, const QVString* maskPath,
                                        const char* name, const QVString* folder);

// A JPEG image (a DCT stream of grey or RGB samples of 8 bits, without a
// Decode array that remaps them) copied as it is into "/IMG_%s_%s.JPEG" in
// folder (default name "Image"); null for any other image, or when the copy
// fails.
QVString* XPDFImageKit_CopyJPEGImage(Stream* str, GfxImageColorMap* colorMap, const char* name,
                                     const QVString* folder);

// An image XObject, read from its own dictionary: plain image, image mask,
// image with /SMask or with a stencil /Mask.
QVString* ExportPDFXObjectToImage(Stream* str, bool inlineImage, const char* name, const QVString* folder);

// Copy with every alpha scaled by opacity (0..1) as "<path without
// extension>_Alpha.PNG". OWNED result, null on failure.
QVString* XPDFImageKit_NewImageWithOpacity(const QVString* path, float opacity);

// Copy resized by scale (> 0) as "<path without extension>_Scale.PNG". OWNED
// result, null on failure or when the size rounds to zero.
QVString* XPDFImageKit_NewImageWithScale(const QVString* path, float scale);

// Always null: named copies are not made.
QVString* XPDFImageKit_NewNamedImage(const QVString* path, const char* name, const QVString* folder,
                                     int index);

// The image encoders the kit can name.
enum class QVImageEncoder { BMP, JPEG, GIF, TIFF, PNG };

// The encoder for a format name, upper-cased ("JPG" means JPEG, "TIF" TIFF);
// false when there is none.
bool XPDFImageKit_EncoderClsidForFormat(const char* format, QVImageEncoder* encoder);

// The absolute, normalised form of path; empty when the path is empty, holds
// a NUL, or is too long for the file system (whole path or one component).
std::string XPDFImageKit_FullPath(const std::string& path);

// Saves an image surface (ARGB32 or RGB24) as PNG at path, the way every
// picture of the kit is saved: premultiplied colours are turned back into
// straight ones, and a failure is reported through the message sink. True
// when the file was written.
bool XPDFImageKit_SaveSurfaceAsPNG(cairo_surface_t* surface, const QVString* path);

} // namespace qv
