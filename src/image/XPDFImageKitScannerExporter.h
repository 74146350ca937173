// The image kit as the scanner's image exporter: page parsers hand one of
// these to their XPDFScanner so that the page's images are written with the
// kit's export functions into the scanner's media folder.
//
// Given the resolution pictures are written at in the output, an image of
// more than kXPDFFullSizeImageSamples samples is decoded at the size it is
// drawn at, at that resolution (the scanner tells the drawn size before each
// export), so that its page's memory does not grow with its samples.
#pragma once

#include "pdf/XPDFScanner.h"

namespace qv {

struct XPDFImageTarget;

class XPDFImageKitScannerExporter : public XPDFScannerImageExporter {
public:
    // dpi: the output's picture resolution; 0 keeps every image at full size.
    explicit XPDFImageKitScannerExporter(int dpi = 0) : m_dpi(dpi) {}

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

private:
    // The pixels the drawn size needs at the resolution.
    XPDFImageTarget target() const;

    int m_dpi;
};

} // namespace qv
