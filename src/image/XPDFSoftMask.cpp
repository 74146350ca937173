/*
 * Draws a PDF soft mask once into a grid of grey bytes laid over a box on the page, then uses that
 * grid to fade pictures. The cache takes a mask description and has the form group rendered on the
 * first request; later requests for an equal mask get the same image. Callers can ask that image
 * for its value at a point, for its range over an area, or have it multiplied into a cairo
 * picture. The last function ties this together: it draws shape paths, fades them, crops to what
 * still shows and saves the result. Points off the grid take one fixed value, so a mask without
 * samples still works.
 */
#include "image/XPDFSoftMask.h"

#include "foundation/QVArray.h"
#include "foundation/QVObject.h"
#include "foundation/QVString.h"
#include "image/QVPageRenderer.h"
#include "image/XPDFDrawingContext.h"
#include "image/XPDFImageKitDrawing.h"
#include "pdf/GfxStateExtension.h"
#include "pdf/XPDFItem.h"
#include "pdf/XPDFScanner.h"

#include <goo/GooString.h>
#include <PDFDoc.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace qv {

namespace {

// Samples of a mask to a page unit (a point), and the most samples of one
// mask: a mask's fades are smooth, and a shadow as wide as a page stays a
// few megabytes.
constexpr float kSamplesPerUnit = 2.0f;
constexpr double kMaxSamples = 4.0e6;
// The largest side of a masked picture (pixels).
constexpr int64_t kMaxPicturePixels = 65535;
const char kFailedToSave[] = "Failed to save image!\n";

// Narrows the six doubles to floats in the order a, b, c, d, tx, ty.
QVAffineTransform transformOf(const double m[6])
{
    return QVAffineTransform{static_cast<float>(m[0]), static_cast<float>(m[1]), static_cast<float>(m[2]),
                             static_cast<float>(m[3]), static_cast<float>(m[4]), static_cast<float>(m[5])};
}

// Compares bit patterns, so 0.0 and -0.0 count as different. For the cache such a miss costs one
// more drawing and can't give a wrong picture.
bool sameNumbers(const double* a, const double* b, int n)
{
    return std::memcmp(a, b, sizeof(double) * static_cast<size_t>(n)) == 0;
}

// Two masks are equal when the same group object is drawn with the same placement, box, kind and
// backdrop. A new field of GfxSoftMask that changes the picture must be compared here too, or the
// cache hands out the wrong image.
bool sameMask(const GfxSoftMask& a, const GfxSoftMask& b)
{
    return a.groupNumber == b.groupNumber && a.groupGeneration == b.groupGeneration &&
           a.luminosity == b.luminosity && a.backdrop == b.backdrop && sameNumbers(a.ctm, b.ctm, 6) &&
           sameNumbers(a.matrix, b.matrix, 6) && sameNumbers(a.bbox, b.bbox, 4);
}

} // namespace

// Returns null when the group can't be rendered, but an image without samples when its box misses
// the page; the latter is a valid mask that has the outside value everywhere.
std::shared_ptr<const XPDFSoftMaskImage> XPDFSoftMaskImage::draw(XPDFScanner* scanner, const GfxSoftMask& mask,
                                                                 QVAffineTransform pageTransform, QVSize pageSize)
{
    PDFDoc* doc = scanner ? scanner->document() : nullptr;
    // The group is rendered from the document's file by its path, so a document without a file
    // name can't be served.
    if (!doc || !doc->getFileName() || mask.groupNumber <= 0)
        return nullptr;
    // The value off the group's box: the backdrop as a byte for a luminosity mask (0.5 gives 128),
    // and 0 for an alpha mask, where nothing painted means nothing shows.
    const uint8_t outside =
        mask.luminosity ? static_cast<uint8_t>(std::lround(std::clamp(mask.backdrop, 0.0, 1.0) * 255.0)) : 0;
    // The group's box on the page, cut to the page.
    const QVAffineTransform drawnSpace = QVAffineTransformConcat(transformOf(mask.ctm), pageTransform);
    // The form's own matrix serves here to find where the box lands on the page. The transform
    // handed to the renderer further down is built from drawnSpace, without that matrix.
    const QVAffineTransform formToPage = QVAffineTransformConcat(transformOf(mask.matrix), drawnSpace);
    // The box's corners may come in either order, so the smaller coordinate becomes the origin and
    // the size is made positive.
    const QVRect groupBox{{static_cast<float>(std::min(mask.bbox[0], mask.bbox[2])),
                           static_cast<float>(std::min(mask.bbox[1], mask.bbox[3]))},
                          {static_cast<float>(std::fabs(mask.bbox[2] - mask.bbox[0])),
                           static_cast<float>(std::fabs(mask.bbox[3] - mask.bbox[1]))}};
    const QVRect onPage = QVRectIntersection(QVRectApplyAffineTransform(groupBox, formToPage),
                                             QVRect{{0, 0}, pageSize});
    // Written as a negated test so that a NaN size also ends here, before it can reach the
    // divisions and integer casts below.
    if (!(onPage.size.width > 0.0f && onPage.size.height > 0.0f) || !std::isfinite(onPage.origin.x) ||
        !std::isfinite(onPage.origin.y))
        return std::make_shared<XPDFSoftMaskImage>(QVRect{{0, 0}, {0, 0}}, 0, 0, std::vector<uint8_t>(), outside);

    // A 612 by 792 page needs about 1.9 million samples at 2 per unit and keeps that scale. A 2000
    // by 1000 area would need 8 million, so its scale drops to sqrt(4e6 / 2e6), about 1.41.
    // Rounding the sides up may pass the cap by a little.
    double scale = kSamplesPerUnit;
    const double area = static_cast<double>(onPage.size.width) * onPage.size.height;
    if (area * scale * scale > kMaxSamples)
        scale = std::sqrt(kMaxSamples / area);
    const int32_t width = std::max(1, static_cast<int32_t>(std::ceil(onPage.size.width * scale)));
    const int32_t height = std::max(1, static_cast<int32_t>(std::ceil(onPage.size.height * scale)));
    // The scale is taken from the rounded sides, not from the scale variable, so the grid spans
    // the box exactly. valueAt and reachOver rely on the same ratio when they map back.
    const QVAffineTransform toSamples = QVAffineTransformConcat(
        QVAffineTransformMakeTranslation(-onPage.origin.x, -onPage.origin.y),
        QVAffineTransform{width / onPage.size.width, 0, 0, height / onPage.size.height, 0, 0});
    const QVAffineTransform t = QVAffineTransformConcat(drawnSpace, toSamples);
    const double toPixels[6] = {t.a, t.b, t.c, t.d, t.tx, t.ty};

    // getPage counts pages from 1, while the scanner's pageIndex counts from 0.
    const std::string path = doc->getFileName()->toStr();
    ::Page* page = doc->getPage(scanner->pageIndex + 1);
    const QVPageRenderLimits limits = qv_pageRenderLimitsFor(page, scanner->cancelFlag, kQVDefaultPageRenderSeconds);
    std::vector<uint8_t> samples;
    if (!qv_renderPDFFormToGrey(path.c_str(), limits, mask.groupNumber, mask.groupGeneration, toPixels, width,
                                height, !mask.luminosity, outside, &samples))
        return nullptr;
    return std::make_shared<XPDFSoftMaskImage>(onPage, width, height, std::move(samples), outside);
}

// Keeps the rule that m_width is 0 or the grid is complete: a sample count that doesn't match the
// sides, or a box without size, drops the samples. The other methods then test m_width alone
// before indexing. The product is taken in 64 bits so that large sides can't overflow.
XPDFSoftMaskImage::XPDFSoftMaskImage(QVRect box, int32_t width, int32_t height, std::vector<uint8_t> samples,
                                     uint8_t outside)
    : m_box(box), m_width(width), m_height(height), m_samples(std::move(samples)), m_outside(outside)
{
    if (static_cast<int64_t>(m_width) * m_height != static_cast<int64_t>(m_samples.size()) || m_width < 1 ||
        m_height < 1 || !(m_box.size.width > 0.0f && m_box.size.height > 0.0f)) {
        m_width = m_height = 0;
        m_samples.clear();
    }
}

// Gives the mask at a page point as an unrounded value from 0 to 255, blended from the four
// nearest samples; points off the box get the outside value.
float XPDFSoftMaskImage::valueAt(float x, float y) const
{
    if (m_width == 0 || x < m_box.origin.x || y < m_box.origin.y || x > m_box.origin.x + m_box.size.width ||
        y > m_box.origin.y + m_box.size.height)
        return m_outside;
    // Samples sit at the centres of their cells, hence the half. With 20 samples over 10 units, a
    // point 3 units in gives 3 / 10 * 20 - 0.5 = 5.5, midway between samples 5 and 6. The clamp
    // holds the edge sample over the outer half cell.
    const float u = std::clamp((x - m_box.origin.x) / m_box.size.width * m_width - 0.5f, 0.0f, m_width - 1.0f);
    const float v = std::clamp((y - m_box.origin.y) / m_box.size.height * m_height - 0.5f, 0.0f, m_height - 1.0f);
    const int32_t x0 = static_cast<int32_t>(u), y0 = static_cast<int32_t>(v);
    // At the last column or row the neighbour is the sample itself, which keeps the index inside
    // the grid and makes a grid one sample wide work.
    const int32_t x1 = std::min(x0 + 1, m_width - 1), y1 = std::min(y0 + 1, m_height - 1);
    const float fx = u - x0, fy = v - y0;
    auto at = [this](int32_t px, int32_t py) {
        return static_cast<float>(m_samples[static_cast<size_t>(py) * static_cast<size_t>(m_width) +
                                            static_cast<size_t>(px)]);
    };
    const float top = at(x0, y0) + (at(x1, y0) - at(x0, y0)) * fx;
    const float bottom = at(x0, y1) + (at(x1, y1) - at(x0, y1)) * fx;
    return top + (bottom - top) * fy;
}

// Scans the samples under the area for the least and greatest value and for the bounds of those
// above 0, then adds the outside value if part of the area lies off the box.
XPDFSoftMaskImage::Reach XPDFSoftMaskImage::reachOver(QVRect area) const
{
    Reach reach;
    uint8_t least = 255, most = 0;
    bool met = false;
    float left = 0, top = 0, right = 0, bottom = 0;
    bool shows = false;
    // Grows the shown bounds to take in r. The first rectangle replaces the zeros, which would
    // otherwise stretch the bounds to the page's origin.
    auto showAt = [&](QVRect r) {
        if (!shows) {
            left = r.origin.x;
            top = r.origin.y;
            right = r.origin.x + r.size.width;
            bottom = r.origin.y + r.size.height;
            shows = true;
            return;
        }
        left = std::min(left, r.origin.x);
        top = std::min(top, r.origin.y);
        right = std::max(right, r.origin.x + r.size.width);
        bottom = std::max(bottom, r.origin.y + r.size.height);
    };
    const QVRect inside = m_width > 0 ? QVRectIntersection(area, m_box) : QVRect{{0, 0}, {0, 0}};
    if (inside.size.width > 0.0f && inside.size.height > 0.0f) {
        const float sx = m_width / m_box.size.width, sy = m_height / m_box.size.height;
        // Takes in each sample the area touches, rounding the start down and the end up. At 2
        // samples a unit, 1.2 to 3.4 units in gives samples 2 up to but not including 7. The end
        // is at least x0 + 1, so a sliver still reads one sample.
        const int32_t x0 = std::clamp(static_cast<int32_t>((inside.origin.x - m_box.origin.x) * sx), 0, m_width - 1);
        const int32_t y0 = std::clamp(static_cast<int32_t>((inside.origin.y - m_box.origin.y) * sy), 0, m_height - 1);
        const int32_t x1 = std::clamp(
            static_cast<int32_t>(std::ceil((inside.origin.x + inside.size.width - m_box.origin.x) * sx)), x0 + 1,
            m_width);
        const int32_t y1 = std::clamp(
            static_cast<int32_t>(std::ceil((inside.origin.y + inside.size.height - m_box.origin.y) * sy)), y0 + 1,
            m_height);
        // Starts inside out, so that the bounds stay empty when no sample is above 0 and the test
        // after the loop fails.
        int32_t shownX0 = x1, shownY0 = y1, shownX1 = x0, shownY1 = y0;
        for (int32_t y = y0; y < y1; ++y)
            for (int32_t x = x0; x < x1; ++x) {
                const uint8_t value =
                    m_samples[static_cast<size_t>(y) * static_cast<size_t>(m_width) + static_cast<size_t>(x)];
                least = std::min(least, value);
                most = std::max(most, value);
                if (value > 0) {
                    shownX0 = std::min(shownX0, x);
                    shownY0 = std::min(shownY0, y);
                    shownX1 = std::max(shownX1, x + 1);
                    shownY1 = std::max(shownY1, y + 1);
                }
            }
        met = true;
        if (shownX1 > shownX0)
            showAt(QVRectIntersection(QVRect{{m_box.origin.x + shownX0 / sx, m_box.origin.y + shownY0 / sy},
                                             {(shownX1 - shownX0) / sx, (shownY1 - shownY0) / sy}},
                                      area));
    }
    // Any part of the area off the mask's box takes the backdrop.
    const bool offBox = m_width == 0 || !QVRectContainsRect(m_box, area);
    // With no samples read, least and most still hold 255 and 0, so this turns both into the
    // outside value. When that value is above 0 the whole area counts as shown, not just the part
    // off the box.
    if (offBox || !met) {
        least = std::min(least, m_outside);
        most = std::max(most, m_outside);
        if (m_outside > 0)
            showAt(area);
    }
    reach.least = least;
    reach.most = most;
    if (shows)
        reach.shown = QVRect{{left, top}, {right - left, bottom - top}};
    return reach;
}

// frame is the picture's rectangle in the mask's page space, with row 0 at frame.origin.y.
// Pictures in formats other than ARGB32 are left unchanged.
void XPDFSoftMaskImage::applyTo(cairo_surface_t* picture, QVRect frame) const
{
    if (!picture || cairo_image_surface_get_format(picture) != CAIRO_FORMAT_ARGB32)
        return;
    // Cairo requires a flush before its pixels are touched directly and a mark_dirty after they
    // are changed.
    cairo_surface_flush(picture);
    const int width = cairo_image_surface_get_width(picture);
    const int height = cairo_image_surface_get_height(picture);
    const int stride = cairo_image_surface_get_stride(picture);
    unsigned char* data = cairo_image_surface_get_data(picture);
    if (!data || width < 1 || height < 1)
        return;
    const float ux = frame.size.width / width, uy = frame.size.height / height;
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(data + static_cast<ptrdiff_t>(y) * stride);
        const float py = frame.origin.y + (y + 0.5f) * uy;
        for (int x = 0; x < width; ++x) {
            const uint32_t pixel = row[x];
            if (pixel == 0)
                continue;
            // The mask is read at the pixel's centre: a frame 100 units wide over 200 pixels has
            // its first column read 0.25 units in.
            const float m = valueAt(frame.origin.x + (x + 0.5f) * ux, py) / 255.0f;
            uint32_t scaled = 0;
            // ARGB32 colours are premultiplied, so alpha and colours are scaled alike and no
            // colour can exceed its alpha. At a mask value of 128, 0x80400000 becomes 0x40200000.
            for (int shift = 0; shift < 32; shift += 8) {
                const auto channel = static_cast<float>((pixel >> shift) & 0xFFu);
                scaled |= static_cast<uint32_t>(std::lround(channel * m)) << shift;
            }
            row[x] = scaled;
        }
    }
    cairo_surface_mark_dirty(picture);
}

// The returned image belongs to the cache and must not be used after clear(). The page transform
// and size aren't part of the comparison, so clear() has to run before either changes, or an image
// drawn for the old placement comes back.
const XPDFSoftMaskImage* XPDFSoftMaskCache::imageFor(XPDFScanner* scanner,
                                                     const std::shared_ptr<const GfxSoftMask>& mask,
                                                     QVAffineTransform pageTransform, QVSize pageSize)
{
    if (!mask)
        return nullptr;
    for (const Entry& entry : m_entries)
        if (entry.mask == mask || sameMask(*entry.mask, *mask))
            return entry.image.get();
    // Checked after the search, so masks already drawn are still found once the limit is reached;
    // a new one then gets null.
    if (m_drawn >= kMaxDrawn)
        return nullptr;
    ++m_drawn;
    // A failed drawing is stored as a null image too, so it isn't tried again for each later
    // request, and it counts towards the limit.
    m_entries.push_back(Entry{mask, XPDFSoftMaskImage::draw(scanner, *mask, pageTransform, pageSize)});
    return m_entries.back().image.get();
}

void XPDFSoftMaskCache::clear()
{
    m_entries.clear();
    m_drawn = 0;
}

// origin is where the picture's corner lies in the mask's page space. Returns the saved picture's
// path, or null if nothing could be drawn, nothing shows through the mask or saving fails.
QVString* XPDFDrawPathsThroughSoftMask(const QVArray* paths, float width, float height, QVAffineTransform scale,
                                       QVAffineTransform clipPageTransform, const XPDFSoftMaskImage& mask,
                                       QVPoint origin, QVRect* frame, const char* name, const QVString* folder)
{
    if (!paths || paths->count() < 1 || !(scale.a > 0.0f) || !(scale.d > 0.0f))
        return nullptr;
    XPDFDrawingContext context;
    if (!context.begin(width, height, scale, XPDFSmoothing::Default, XPDFInterpolation::Default, false,
                       kMaxPicturePixels))
        return nullptr;
    for (int i = 0; i < paths->count(); ++i)
        if (const auto* item = dynamic_cast<const XPDFShapePath*>(paths->objectAtIndex(i)))
            _XShapePathDrawInContext(item, context.cr(), clipPageTransform, true);
    context.resetClip();
    cairo_surface_t* surface = context.surface();
    cairo_surface_flush(surface);
    const int pixelWidth = cairo_image_surface_get_width(surface);
    const int pixelHeight = cairo_image_surface_get_height(surface);
    // The frame is worked out from the surface's real pixel size, which need not equal width and
    // height times the scale, so that each pixel meets the mask at its true place.
    mask.applyTo(surface, QVRect{origin, {pixelWidth / scale.a, pixelHeight / scale.d}});

    // The picture is cut to the pixels that show.
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    // Starts inside out, with the ends at 0. If the mask hides each pixel, the test below sees an
    // empty box and no file is written.
    int x0 = pixelWidth, y0 = pixelHeight, x1 = 0, y1 = 0;
    for (int y = 0; y < pixelHeight; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<ptrdiff_t>(y) * stride);
        for (int x = 0; x < pixelWidth; ++x)
            if (row[x] >> 24) {
                x0 = std::min(x0, x);
                x1 = std::max(x1, x + 1);
                y0 = std::min(y0, y);
                y1 = std::max(y1, y + 1);
            }
    }
    if (x1 <= x0 || y1 <= y0)
        return nullptr;
    const QVRect pixels{{static_cast<float>(x0), static_cast<float>(y0)},
                        {static_cast<float>(x1 - x0), static_cast<float>(y1 - y0)}};
    cairo_surface_t* picture = context.newPicture(pixels, true);
    if (!picture)
        return nullptr;
    // The frame is relative to the uncropped picture, without origin added: at scale 2, pixels 10
    // to 29 give a start of 5 and a width of 10. It is set before saving, so it may be filled in
    // even when null is returned.
    if (frame)
        *frame = QVRect{{x0 / scale.a, y0 / scale.d}, {(x1 - x0) / scale.a, (y1 - y0) / scale.d}};
    QVString* path = XPDFImageKit_PicturePath(folder, "/IMG_%s_Masked_%s.PNG", name ? name : "SoftMask");
    const bool saved = XPDFImageKit_SavePicture(picture, path, kFailedToSave);
    cairo_surface_destroy(picture);
    return saved ? path : nullptr;
}

} // namespace qv
