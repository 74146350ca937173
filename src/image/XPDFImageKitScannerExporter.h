// The image kit as the scanner's image exporter: page parsers hand one of
// these to their XPDFScanner so that the page's images are written with the
// kit's export functions into the scanner's media folder.
#pragma once

#include "pdf/XPDFScanner.h"

namespace qv {

class XPDFImageKitScannerExporter : public XPDFScannerImageExporter {
public:
    QVString* exportImage(Stream* str, int width, int height, GfxImageColorMap* colorMap, const char* name,
                          const QVString* folder) override;
    QVString* exportImageMask(Stream* str, int width, int height, GfxImageColorMap* colorMap, bool inlineImage,
                              const GfxRGB* fillColor, const char* name, const QVString* folder) override;
    QVString* exportImageMasked(Stream* str, int width, int height, GfxImageColorMap* colorMap, Stream* maskStr,
                                int maskWidth, int maskHeight, GfxImageColorMap* maskColorMap, const char* name,
                                const QVString* folder) override;
    QVString* exportImageMaskedSoft(Stream* str, int width, int height, GfxImageColorMap* colorMap,
                                    Stream* maskStr, int maskWidth, int maskHeight,
                                    GfxImageColorMap* maskColorMap, const char* name,
                                    const QVString* folder) override;
};

} // namespace qv
