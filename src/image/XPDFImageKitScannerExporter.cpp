/*
 * Works out how many output pixels a page's picture needs from the size it is drawn at, and passes
 * that target with the image's stream to the kit's export functions. The four overrides each
 * compute the target afresh from the drawn size held in the object, so that size must be set
 * before the call. Only a plain image can leave as a copy of its JPEG; stencils and masked images
 * go straight to their export function.
 */
#include "image/XPDFImageKitScannerExporter.h"

#include "image/QVImageDecoding.h"
#include "image/XPDFImageKit.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace qv {

namespace {

constexpr double kPointsPerInch = 72.0;

// Whole pixels covering `points` at dpi (at least 1); 0 when either is unknown.
int pixelsFor(float points, int dpi)
{
    // For example, 36 points at 150 dpi give exactly 75 pixels, while 36.1 points give about 75.2
    // and round up to 76.
    const double pixels = std::ceil(static_cast<double>(points) * dpi / kPointsPerInch);
    // The negated comparison also turns away NaN, for which `points <= 0` would be false.
    if (!(points > 0.0f) || dpi <= 0 || !std::isfinite(pixels))
        return 0;
    // The upper bound is tested before the cast, since converting a double outside int's range is
    // undefined.
    return pixels >= INT_MAX ? INT_MAX : std::max(1, static_cast<int>(pixels));
}

} // namespace

XPDFImageTarget XPDFImageKitScannerExporter::target() const
{
    return XPDFImageTarget{pixelsFor(drawnWidth, m_dpi), pixelsFor(drawnHeight, m_dpi)};
}

QVString* XPDFImageKitScannerExporter::exportImage(Stream* str, int width, int height, GfxImageColorMap* colorMap,
                                                   const char* name, const QVString* folder)
{
    const XPDFImageTarget t = target();
    // A JPEG stays the JPEG it is (a page's scan of a few hundred kilobytes
    // would be a PNG of megabytes, no sharper for it), unless it is so large
    // that it is decoded at the size it is drawn at.
    int outWidth = width, outHeight = height;
    qv_decodedImageSize(width, height, t.width, t.height, &outWidth, &outHeight);
    // An unchanged size means nothing would be gained by decoding. A null from the copy isn't a
    // failure yet: the image then takes the general export below.
    if (outWidth == width && outHeight == height)
        if (QVString* jpeg = XPDFImageKit_CopyJPEGImage(str, colorMap, name, folder))
            return jpeg;
    return ExportPDFStreamToImage(str, width, height, colorMap, name, folder, &t);
}

QVString* XPDFImageKitScannerExporter::exportImageMask(Stream* str, int width, int height,
                                                       GfxImageColorMap* colorMap, bool inlineImage,
                                                       const GfxRGB* fillColor, const char* name,
                                                       const QVString* folder)
{
    const XPDFImageTarget t = target();
    return ExportPDFStreamToImageMask(str, width, height, colorMap, inlineImage, fillColor, name, folder, &t);
}

QVString* XPDFImageKitScannerExporter::exportImageMasked(Stream* str, int width, int height,
                                                         GfxImageColorMap* colorMap, Stream* maskStr, int maskWidth,
                                                         int maskHeight, GfxImageColorMap* maskColorMap,
                                                         const char* name, const QVString* folder)
{
    const XPDFImageTarget t = target();
    // The one target describes the drawn area, which image and mask share even when their sample
    // counts differ.
    return ExportPDFStreamToImageMasked(str, width, height, colorMap, maskStr, maskWidth, maskHeight, maskColorMap,
                                        name, folder, &t);
}

QVString* XPDFImageKitScannerExporter::exportImageMaskedSoft(Stream* str, int width, int height,
                                                             GfxImageColorMap* colorMap, Stream* maskStr,
                                                             int maskWidth, int maskHeight,
                                                             GfxImageColorMap* maskColorMap, const char* name,
                                                             const QVString* folder)
{
    const XPDFImageTarget t = target();
    return ExportPDFStreamToImageMaskedSoft(str, width, height, colorMap, maskStr, maskWidth, maskHeight,
                                            maskColorMap, name, folder, &t);
}

} // namespace qv
