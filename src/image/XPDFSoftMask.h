// Soft masks drawn apart from the page: the interpreter hands a soft mask on
// with the graphics state (the group a gs dictionary names, and the space it
// is drawn in) without drawing it. A page parser that paints under one asks
// for the mask drawn over its part of the page, and shows the paint as the
// mask lets it through: not at all, evenly fainter, or as a picture whose
// every pixel is as faint as the mask makes it there. A shadow that a mask
// fades out from a block's edge is never a solid box.
//
// Coordinates are a page parser's page units: the PDF's default space taken
// through the parser's page transform. Masks are drawn by MuPDF from the file
// the scanner's document was read from.
#pragma once

#include "foundation/QVGeometry.h"

#include <cairo.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace qv {

class QVArray;
class QVString;
class XPDFScanner;
struct GfxSoftMask;

class XPDFSoftMaskImage {
public:
    // How a rectangle of the page lets paint through: the least and the
    // most of the mask there (0..255), and the box of where it lets any
    // through (empty when nowhere).
    struct Reach {
        uint8_t least = 0;
        uint8_t most = 0;
        QVRect shown{{0, 0}, {0, 0}};
    };

    // The mask drawn over the part of its group's box on the page (a page of
    // pageSize units; the rest of the page takes the mask's backdrop).
    // Null when the document has no file, or the mask cannot be drawn.
    static std::shared_ptr<const XPDFSoftMaskImage> draw(XPDFScanner* scanner, const GfxSoftMask& mask,
                                                         QVAffineTransform pageTransform, QVSize pageSize);

    // Made from samples (one byte each, rows top first) covering box; the
    // page around it takes `outside`. For the drawing above and for tests.
    XPDFSoftMaskImage(QVRect box, int32_t width, int32_t height, std::vector<uint8_t> samples, uint8_t outside);

    // The mask at a point of the page (0..255), between samples linearly.
    float valueAt(float x, float y) const;
    Reach reachOver(QVRect area) const;
    // Multiplies every pixel of a premultiplied ARGB32 picture that covers
    // `frame` of the page by the mask there.
    void applyTo(cairo_surface_t* picture, QVRect frame) const;

private:
    QVRect m_box;
    int32_t m_width = 0;
    int32_t m_height = 0;
    std::vector<uint8_t> m_samples;
    uint8_t m_outside = 0;
};

// The masks of one page, each drawn once: a gs that sets the same group under
// the same transformation again finds it drawn. At most kMaxDrawn masks a
// page are drawn; beyond, and for those that cannot be drawn, imageFor
// answers null.
class XPDFSoftMaskCache {
public:
    static constexpr int kMaxDrawn = 200;

    const XPDFSoftMaskImage* imageFor(XPDFScanner* scanner, const std::shared_ptr<const GfxSoftMask>& mask,
                                      QVAffineTransform pageTransform, QVSize pageSize);
    // Forgets every mask (a new page).
    void clear();

private:
    struct Entry {
        std::shared_ptr<const GfxSoftMask> mask;
        std::shared_ptr<const XPDFSoftMaskImage> image;
    };
    std::vector<Entry> m_entries;
    int m_drawn = 0;
};

// Shape items (XPDFShapePath, in context units) drawn with their clips as the
// merged pictures draw them, then through the mask, the context's origin
// lying at `origin` of the page; saved as "/IMG_<name>_Masked_<id>.PNG" cut
// to where anything shows, whose rectangle in context units goes to frame.
// Null when nothing shows or the picture cannot be made.
QVString* XPDFDrawPathsThroughSoftMask(const QVArray* paths, float width, float height, QVAffineTransform scale,
                                       QVAffineTransform clipPageTransform, const XPDFSoftMaskImage& mask,
                                       QVPoint origin, QVRect* frame, const char* name, const QVString* folder);

} // namespace qv
