#include "image/XPDFImageKitScannerExporter.h"

#include "image/XPDFImageKit.h"

namespace qv {

QVString* XPDFImageKitScannerExporter::exportImage(Stream* str, int width, int height, GfxImageColorMap* colorMap,
                                                   const char* name, const QVString* folder)
{
    // A JPEG stays the JPEG it is (a page's scan of a few hundred kilobytes
    // would be a PNG of megabytes, no sharper for it).
    if (QVString* jpeg = XPDFImageKit_CopyJPEGImage(str, colorMap, name, folder))
        return jpeg;
    return ExportPDFStreamToImage(str, width, height, colorMap, name, folder);
}

QVString* XPDFImageKitScannerExporter::exportImageMask(Stream* str, int width, int height,
                                                       GfxImageColorMap* colorMap, bool inlineImage,
                                                       const GfxRGB* fillColor, const char* name,
                                                       const QVString* folder)
{
    return ExportPDFStreamToImageMask(str, width, height, colorMap, inlineImage, fillColor, name, folder);
}

QVString* XPDFImageKitScannerExporter::exportImageMasked(Stream* str, int width, int height,
                                                         GfxImageColorMap* colorMap, Stream* maskStr, int maskWidth,
                                                         int maskHeight, GfxImageColorMap* maskColorMap,
                                                         const char* name, const QVString* folder)
{
    return ExportPDFStreamToImageMasked(str, width, height, colorMap, maskStr, maskWidth, maskHeight, maskColorMap,
                                        name, folder);
}

QVString* XPDFImageKitScannerExporter::exportImageMaskedSoft(Stream* str, int width, int height,
                                                             GfxImageColorMap* colorMap, Stream* maskStr,
                                                             int maskWidth, int maskHeight,
                                                             GfxImageColorMap* maskColorMap, const char* name,
                                                             const QVString* folder)
{
    return ExportPDFStreamToImageMaskedSoft(str, width, height, colorMap, maskStr, maskWidth, maskHeight,
                                            maskColorMap, name, folder);
}

} // namespace qv
