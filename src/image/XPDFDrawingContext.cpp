/*
 * Builds cairo paths from QVPath and GfxPath data, clips a cairo bitmap with them, and hands the
 * drawn pixels on as crops, held pictures or PNG files. An XPDFDrawingContext is set up by
 * begin(), or by beginMeasuring() when only the clip matters; clips then narrow m_clipBox and are
 * kept in m_clipPaths, so that visibility can be tested later in a separate mask. newPicture()
 * gives the bitmap or a crop of it as a surface the caller must destroy, which can then be saved
 * or wrapped as an XPDFHeldPicture. A thread-local bitmap passes from one context to the next of
 * equal size, and relies on being wholly transparent between them.
 */
#include "image/XPDFDrawingContext.h"

#include "foundation/QVArray.h"
#include "foundation/QVCString.h"
#include "foundation/QVHeldFiles.h"
#include "foundation/QVObject.h"
#include "foundation/QVPath.h"
#include "foundation/QVString.h"
#include "image/QVImageFile.h"
#include "image/XPDFImageKit.h"
#include "platform/QVMessageSink.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace qv {

namespace {

// Characters in the random part of a picture's file name; buffers for it need one more for the
// terminating zero.
constexpr int kPictureIdLength = 16;
// The largest side cairo's image surfaces take.
constexpr int64_t kCairoMaxSide = 32767;
const char kPathInvalid[] = "The path is invalid or too long!\n";
// Passed to isRectangle() for each applied clip in its own coordinates, before the page transform,
// so a large page scale does not change which clips count as rectangles.
constexpr float kRectangleTolerance = 0.1f;
// How far (context units) beyond the bitmap a clip's subpath may lie and
// still be laid on cairo: room for rounding, not for any real reach.
constexpr float kPartMargin = 2.0f;
// What a measuring context adds to a pixel (units) for rounding.
constexpr double kPixelSlack = 0.05;

// A null string, or one without bytes, gives an empty result, which the callers here treat as a
// path that cannot be used. The length is taken from the string, not from a terminating zero.
std::string pathText(const QVString* path)
{
    return path && path->bytes ? std::string(path->bytes, static_cast<size_t>(path->length)) : std::string();
}

// Both kinds of slash become underscores, so a name from the document cannot add folder levels to
// the path it is put into: "a/b\c" gives "a_b_c". A null name gives an empty one.
std::string safeName(const char* name)
{
    std::string result = name ? name : "";
    std::replace(result.begin(), result.end(), '/', '_');
    std::replace(result.begin(), result.end(), '\\', '_');
    return result;
}

// A new ARGB32 surface, or null when cairo cannot make it.
cairo_surface_t* newARGB32Surface(int width, int height)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS)
        return surface;
    // cairo returns an error surface rather than null on failure; it is given back here so that
    // callers need test for null only.
    cairo_surface_destroy(surface);
    return nullptr;
}

// Copies width x height pixels of `from` from (x, y) on into `to` from its
// first pixel, the rows in reverse order with flipVertically. Both are
// ARGB32 surfaces that hold those pixels.
void copyPixels(cairo_surface_t* from, cairo_surface_t* to, int x, int y, int width, int height,
                bool flipVertically)
{
    // cairo may hold drawing back, so both surfaces are flushed before their memory is touched
    // directly, and the target is marked dirty afterwards so that cairo does not go on using an
    // older view of it.
    cairo_surface_flush(from);
    cairo_surface_flush(to);
    const unsigned char* in = cairo_image_surface_get_data(from);
    unsigned char* out = cairo_image_surface_get_data(to);
    const auto inStride = static_cast<size_t>(cairo_image_surface_get_stride(from));
    const auto outStride = static_cast<size_t>(cairo_image_surface_get_stride(to));
    for (int row = 0; row < height; ++row) {
        // With y = 10 and height = 5, a flipped copy reads row 14 for output row 0 and row 10 for
        // output row 4. Strides are applied separately because the two surfaces may differ in
        // width.
        const auto source = static_cast<size_t>(y + (flipVertically ? height - 1 - row : row));
        std::memcpy(out + static_cast<size_t>(row) * outStride, in + source * inStride + static_cast<size_t>(x) * 4,
                    static_cast<size_t>(width) * 4);
    }
    cairo_surface_mark_dirty(to);
}

// Exact comparison on purpose of joining: points that differ by the least rounding count as
// different and get a line between them. NaN never equals anything, itself included.
bool samePoint(QVPoint a, QVPoint b)
{
    return a.x == b.x && a.y == b.y;
}

// The straight R, G, B bytes of one of cairo's premultiplied native-endian
// ARGB pixels that is not transparent.
void straightRGB(uint32_t p, uint8_t* out)
{
    // The alpha must not be zero, since it is the divisor below; callers test it first.
    const uint32_t a = p >> 24;
    uint32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
    if (a != 255) {
        // Undoes the premultiplication with rounding to nearest: c = 64 at a = 128 gives (16320 +
        // 64) / 128 = 128. The cap at 255 guards against a colour larger than its alpha, which
        // would otherwise wrap when narrowed to a byte.
        const auto straight = [a](uint32_t c) { return std::min<uint32_t>(255, (c * 255 + a / 2) / a); };
        r = straight(r);
        g = straight(g);
        b = straight(b);
    }
    out[0] = static_cast<uint8_t>(r);
    out[1] = static_cast<uint8_t>(g);
    out[2] = static_cast<uint8_t>(b);
}

// A transparent pixel within this many pixels (each way) of a painted one
// takes the colour of the nearest: a reader that scales a picture's colours
// apart from its transparency (a PDF soft mask) blends a painted edge with
// the colour of the transparent pixels beside it, and black ones framed
// every light shape in a dark line.
constexpr int kEdgeColourReach = 2;

// One row of cairo's premultiplied native-endian ARGB picture as straight
// R, G, B, A bytes; `rows` and `stride` give the other rows of the picture,
// whose colours transparent pixels near paint take. Opaque pixels, nearly
// all of a drawing, skip the division. `nearPaint` holds `width` bytes of scratch:
// per column, whether any row within reach of `y` is painted there, so a
// transparent pixel with no paint within reach (most of a clipped shape's
// picture) is known so without looking at its neighbours one by one.
void straightRGBARow(const unsigned char* data, int stride, int width, int height, int y, uint8_t* out,
                     uint8_t* nearPaint)
{
    const auto rowAt = [&](int k) { return reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(k) * stride); };
    const uint32_t* row = rowAt(y);
    // The scratch is shared by all rows of a picture, so marks of the row before must be cleared
    // first.
    std::memset(nearPaint, 0, static_cast<size_t>(width));
    // Collapses up to five rows into one flag per column, cut off at the picture's top and bottom
    // edges.
    for (int k = std::max(0, y - kEdgeColourReach); k <= std::min(height - 1, y + kEdgeColourReach); ++k) {
        const uint32_t* other = rowAt(k);
        for (int i = 0; i < width; ++i)
            nearPaint[i] |= static_cast<uint8_t>((other[i] >> 24) != 0);
    }
    // Painted columns among x - reach .. x + reach, kept as x moves right.
    int painted = 0;
    // Starts the window one column short of complete: columns 0 and 1 are counted here, and the
    // loop below adds column 2 when it reaches x = 0.
    for (int i = 0; i < std::min(width, kEdgeColourReach); ++i)
        painted += nearPaint[i];
    for (int x = 0; x < width; ++x, out += 4) {
        if (x + kEdgeColourReach < width)
            painted += nearPaint[x + kEdgeColourReach];
        // The column that has just left the window is taken out: at x = 3 the window is columns 1
        // to 5, so column 0 goes. Each column is thus added and removed once, whatever the reach.
        if (x - kEdgeColourReach - 1 >= 0)
            painted -= nearPaint[x - kEdgeColourReach - 1];
        const uint32_t p = row[x];
        out[3] = static_cast<uint8_t>(p >> 24);
        if (p >> 24) {
            straightRGB(p, out);
            continue;
        }
        // Transparent pixels with no paint near them are written as black with zero alpha. Where
        // paint is near, only these three colour bytes change below; the alpha stays zero.
        out[0] = out[1] = out[2] = 0;
        if (painted == 0)
            continue;
        // The nearest painted pixel, nearer rings first.
        bool found = false;
        // Rings are squares around the pixel, so a diagonal neighbour counts as near as a direct
        // one. Within a ring the first painted pixel wins, from top to bottom and left to right.
        // The window count above covers the same square, so a nonzero count means that one is
        // found.
        for (int reach = 1; reach <= kEdgeColourReach && !found; ++reach) {
            for (int dy = -reach; dy <= reach && !found; ++dy) {
                const int k = y + dy;
                if (k < 0 || k >= height)
                    continue;
                const uint32_t* other = rowAt(k);
                // The top and bottom rows of a ring are walked in full, the rows between only at
                // their two ends, because their inner pixels belonged to a smaller ring. For reach
                // 2 that is 5 + 5 + 3 × 2 = 16 pixels.
                const int step = (dy == -reach || dy == reach) ? 1 : 2 * reach;
                for (int dx = -reach; dx <= reach; dx += step) {
                    const int i = x + dx;
                    if (i >= 0 && i < width && (other[i] >> 24)) {
                        straightRGB(other[i], out);
                        found = true;
                        break;
                    }
                }
            }
        }
    }
}

// Writes bytes as the file at path (replacing one there); false when the
// file takes them not whole.
bool writeNewFile(const std::string& path, const std::string& bytes)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const bool whole = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // Saved before fclose, which may set errno itself and hide why the write failed. When only the
    // closing fails, errno is left as fclose set it.
    const int error = errno;
    // The file is closed even after a failed write. Buffered bytes may reach the disk only now, so
    // a failing close also means that the file is not whole.
    const bool closed = std::fclose(file) == 0;
    // The caller reads the reason where the C library leaves it.
    if (!whole)
        errno = error;
    return closed && whole;
}

} // namespace

// ---------------------------------------------------------------------------
// Graphics paths

void XPDFGraphicsPath::push(cairo_path_data_type_t type, const QVPoint* points, int count)
{
    // Stores elements in the layout of cairo_path_t: a header, then its points. The header's
    // length counts itself, so a move or line takes 2 entries, a curve 4 and a close 1. setOn()
    // hands this array to cairo as it stands and mapPoints() walks by these lengths.
    cairo_path_data_t header;
    header.header.type = type;
    header.header.length = count + 1;
    m_data.push_back(header);
    for (int i = 0; i < count; ++i) {
        cairo_path_data_t point;
        point.point.x = points[i].x;
        point.point.y = points[i].y;
        m_data.push_back(point);
    }
}

// Makes the figure's end meet the start of the next segment. Without an open figure it begins one
// with a move; with one open it draws a line across a gap, and adds nothing when the points match.
// Lines (0,0)-(5,0) and (5,0)-(5,5) thus give move, line, line, while a second line starting at
// (6,0) would get a joining line first.
void XPDFGraphicsPath::joinTo(QVPoint from)
{
    if (!m_figureOpen) {
        push(CAIRO_PATH_MOVE_TO, &from, 1);
        m_figureOpen = true;
    } else if (!samePoint(m_last, from)) {
        push(CAIRO_PATH_LINE_TO, &from, 1);
    }
    m_last = from;
}

// The start point is given with every segment, so callers need no separate move; joinTo() decides
// whether one is stored.
void XPDFGraphicsPath::addLine(QVPoint from, QVPoint to)
{
    joinTo(from);
    push(CAIRO_PATH_LINE_TO, &to, 1);
    m_last = to;
}

void XPDFGraphicsPath::addBezier(QVPoint from, QVPoint c1, QVPoint c2, QVPoint to)
{
    joinTo(from);
    const QVPoint points[3] = {c1, c2, to};
    push(CAIRO_PATH_CURVE_TO, points, 3);
    m_last = to;
}

// Does nothing without an open figure, so closing twice or closing an empty figure stores no stray
// element. The next segment begins with a move of its own, since the figure is no longer open.
void XPDFGraphicsPath::closeFigure()
{
    if (!m_figureOpen)
        return;
    push(CAIRO_PATH_CLOSE_PATH, nullptr, 0);
    m_figureOpen = false;
}

// Leaves the output untouched and returns false while nothing is stored, so a caller's own
// starting value stays in force.
bool XPDFGraphicsPath::lastPoint(QVPoint* point) const
{
    if (m_data.empty())
        return false;
    *point = m_last;
    return true;
}

// Steps from header to header, transforming the entries between them. The headers must be left
// out: they share a union with the points, and mapping one would overwrite its type and length.
void XPDFGraphicsPath::mapPoints(const cairo_matrix_t& matrix)
{
    for (size_t i = 0; i < m_data.size(); i += static_cast<size_t>(m_data[i].header.length))
        for (int point = 1; point < m_data[i].header.length; ++point)
            cairo_matrix_transform_point(&matrix, &m_data[i + point].point.x, &m_data[i + point].point.y);
}

// Replaces the current path and fill rule of cr; its other settings stay. Points pass through the
// matrix in force at this call, so that matrix must be set before. An empty path leaves cr without
// a path, and a clip made from it then lets nothing through.
void XPDFGraphicsPath::setOn(cairo_t* cr) const
{
    cairo_new_path(cr);
    if (!m_data.empty()) {
        cairo_path_t path;
        path.status = CAIRO_STATUS_SUCCESS;
        // cairo only reads the array while appending and copies what it needs, so the vector stays
        // the owner and the cast changes nothing.
        path.data = const_cast<cairo_path_data_t*>(m_data.data());
        path.num_data = static_cast<int>(m_data.size());
        cairo_append_path(cr, &path);
    }
    cairo_set_fill_rule(cr, fillRule);
}

// Walks the elements with the current point and the figure's start, because the graphics path
// wants both ends of each segment. A null path gives null. With closeSubpaths, as for clips, each
// figure is closed before the next move and at the end; otherwise figures close only where the
// path has a close element.
std::unique_ptr<XPDFGraphicsPath> _XGraphicsPathCreateFromPath(const QVPath* path, bool closeSubpaths)
{
    if (!path)
        return nullptr;
    auto result = std::make_unique<XPDFGraphicsPath>(path->fillMode == 1 ? CAIRO_FILL_RULE_EVEN_ODD
                                                                          : CAIRO_FILL_RULE_WINDING);
    QVPoint current{0, 0};
    QVPoint start{0, 0};
    bool closed = false; // the figure was closed by its own close element
    auto closeFigure = [&]() {
        // A figure left open gets an explicit line back to its start before the close: (0,0),
        // (4,0), (4,4) gains (4,4)-(0,0). After its own close element no line is added, although
        // the current point still differs from the start. Before the first move both points are
        // equal and no figure is open, so nothing is stored.
        if (!closed && !samePoint(current, start))
            result->addLine(current, start);
        result->closeFigure();
    };
    for (int i = 0; i < path->count; ++i) {
        const QVPathElement& e = path->elements[i];
        switch (e.type) {
        case QVPathElementMoveTo:
            if (closeSubpaths)
                closeFigure();
            result->startFigure();
            start = current = QVPoint{e.x1, e.y1};
            closed = false;
            break;
        case QVPathElementLineTo:
            result->addLine(current, QVPoint{e.x1, e.y1});
            // Reads the end point back from the path just extended, so the next segment starts
            // exactly where the stored one ended and joinTo() adds no line between them.
            result->lastPoint(&current);
            closed = false;
            break;
        case QVPathElementQuadCurveTo:
            result->addBezier(current, QVPoint{e.x1, e.y1}, QVPoint{e.x2, e.y2}, QVPoint{e.x2, e.y2});
            result->lastPoint(&current);
            closed = false;
            break;
        case QVPathElementCurveTo:
            result->addBezier(current, QVPoint{e.x1, e.y1}, QVPoint{e.x2, e.y2}, QVPoint{e.x3, e.y3});
            result->lastPoint(&current);
            closed = false;
            break;
        case QVPathElementClose:
            result->closeFigure();
            closed = true;
            break;
        default:
            break;
        }
    }
    if (closeSubpaths)
        closeFigure();
    return result;
}

// Returns a new path mapped by t that the caller must release. With a region, only subpaths that
// may reach it are kept, whole and in their order; without one, or when all of them meet it, the
// whole path is mapped. When none meets it the result has no elements, which as a clip hides
// everything, just as the full path would within that region. The path must not be null.
QVPath* XPDFPathPartMeetingRegion(const QVPath* path, QVAffineTransform t, const QVRect* region)
{
    if (!region)
        return path->copyByApplyingTransform(t);
    const std::vector<QVPath::SubpathBox>& subpaths = path->subpathBoxes();
    // The mapped corners' box holds the mapped subpath (t is affine); a box
    // that is not finite cannot be placed, and its subpath stays.
    std::vector<int32_t> meeting;
    path->subpathsMeetingRegion(t, *region, &meeting);
    if (meeting.size() == subpaths.size())
        return path->copyByApplyingTransform(t);
    auto* part = new QVPath();
    part->fillMode = path->fillMode;
    part->transform = path->transform;
    // Summed in 64 bits and capped before narrowing, so the room asked for at once cannot overflow
    // an int.
    int64_t elements = 0;
    for (int32_t index : meeting)
        elements += subpaths[static_cast<size_t>(index)].end - subpaths[static_cast<size_t>(index)].first;
    part->ensureCapacity(static_cast<int>(std::min<int64_t>(elements, QVPath::kMaxCapacity)));
    for (int32_t index : meeting) {
        const QVPath::SubpathBox& subpath = subpaths[static_cast<size_t>(index)];
        part->ensureCapacity(subpath.end - subpath.first);
        // Elements are copied unmapped and transformed together below, so t is applied exactly
        // once to each.
        std::memcpy(part->elements + part->count, path->elements + subpath.first,
                    static_cast<size_t>(subpath.end - subpath.first) * sizeof(QVPathElement));
        part->subpathStart = part->count;
        part->count += subpath.end - subpath.first;
    }
    part->applyTransform(t.a, t.b, t.c, t.d, t.tx, t.ty);
    return part;
}

// Builds a path from a GfxPath's subpaths, narrowing coordinates to float, with the even-odd rule
// set. A null path gives null. A subpath of one point adds no segment even when it is not skipped,
// because the loop begins with the second point.
std::unique_ptr<XPDFGraphicsPath> _XGraphicsPathCreateFromGfxPath(const GfxPath* path, bool skipSinglePoints)
{
    if (!path)
        return nullptr;
    auto result = std::make_unique<XPDFGraphicsPath>(CAIRO_FILL_RULE_EVEN_ODD);
    const int minimumPoints = skipSinglePoints ? 2 : 1;
    for (int s = 0; s < path->getNumSubpaths(); ++s) {
        const GfxSubpath* subpath = path->getSubpath(s);
        const int n = subpath->getNumPoints();
        if (n < minimumPoints)
            continue;
        auto point = [subpath](int i) {
            return QVPoint{static_cast<float>(subpath->getX(i)), static_cast<float>(subpath->getY(i))};
        };
        result->startFigure();
        int i = 1;
        while (i < n) {
            if (subpath->getCurve(i) && i + 2 < n) {
                result->addBezier(point(i - 1), point(i), point(i + 1), point(i + 2));
                i += 3;
            } else {
                result->addLine(point(i - 1), point(i));
                ++i;
            }
        }
        if (subpath->isClosed())
            result->closeFigure();
    }
    return result;
}

// ---------------------------------------------------------------------------
// Surfaces, files and names

cairo_surface_t* XPDFImageKit_NewBitmapByCropping(cairo_surface_t* bitmap, QVRect rect)
{
    if (!bitmap || cairo_surface_get_type(bitmap) != CAIRO_SURFACE_TYPE_IMAGE)
        return nullptr;
    const QVRect bounds{{0, 0},
                        {static_cast<float>(cairo_image_surface_get_width(bitmap)),
                         static_cast<float>(cairo_image_surface_get_height(bitmap))}};
    // The rectangle is first limited to the bitmap, so one lying partly outside gives a smaller
    // picture and one wholly outside gives null.
    const QVRect cut = QVRectIntersection(rect, bounds);
    // Sizes are cut down to whole pixels: a width of 10.9 gives 10 columns. The result is
    // therefore never wider than the part of the bitmap it shows, and a side below one pixel gives
    // null.
    const int width = static_cast<int>(cut.size.width);
    const int height = static_cast<int>(cut.size.height);
    if (width <= 0 || height <= 0)
        return nullptr;
    cairo_surface_t* result = newARGB32Surface(width, height);
    if (!result)
        return nullptr;
    if (cut.origin.x == std::floor(cut.origin.x) && cut.origin.y == std::floor(cut.origin.y) &&
        cairo_image_surface_get_format(bitmap) == CAIRO_FORMAT_ARGB32) {
        // On whole pixels the crop is the source's rows as they stand (what
        // cairo's filters give at 1:1 too), copied without making a pattern of
        // a bitmap that may be the whole page.
        copyPixels(bitmap, result, static_cast<int>(cut.origin.x), static_cast<int>(cut.origin.y), width, height,
                   false);
        return result;
    }
    cairo_t* cr = cairo_create(result);
    // SOURCE replaces the target's pixels, transparency included, rather than blending onto them.
    // The bitmap is moved by minus the crop's origin, so that the origin falls on pixel (0, 0); a
    // fractional origin makes the filter resample.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, bitmap, -cut.origin.x, -cut.origin.y);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BEST);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(result);
    return result;
}

// Returns a new surface the caller must destroy, or null when the path is empty, the file does not
// load, a side is zero or above cairo's limit, or cairo has no memory for it.
cairo_surface_t* XPDFImageKit_NewSurfaceFromImageFile(const QVString* path, bool flipVertically)
{
    const std::string file = pathText(path);
    QVImageBuffer buffer;
    if (file.empty() || !qv_loadImageFile(file.c_str(), &buffer, flipVertically))
        return nullptr;
    cairo_surface_t* surface = nullptr;
    if (buffer.width > 0 && buffer.height > 0 && buffer.width <= kCairoMaxSide && buffer.height <= kCairoMaxSide) {
        surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, buffer.width, buffer.height);
        if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
            cairo_surface_flush(surface);
            unsigned char* data = cairo_image_surface_get_data(surface);
            const int stride = cairo_image_surface_get_stride(surface);
            for (int y = 0; y < buffer.height; ++y) {
                const uint8_t* in = buffer.firstRow + static_cast<size_t>(y) * buffer.bytesPerRow;
                auto* out = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * stride);
                for (int x = 0; x < buffer.width; ++x, in += 4) {
                    const uint32_t a = in[3];
                    // cairo stores colours multiplied by alpha, while the loaded rows are straight
                    // R, G, B, A bytes. With a = 128, c = 255 gives (32640 + 127) / 255 = 128. The
                    // result cannot exceed the alpha, as cairo requires.
                    auto pre = [a](uint32_t c) { return (c * a + 127) / 255; };
                    out[x] = (a << 24) | (pre(in[0]) << 16) | (pre(in[1]) << 8) | pre(in[2]);
                }
            }
            cairo_surface_mark_dirty(surface);
        } else {
            cairo_surface_destroy(surface);
            surface = nullptr;
        }
    }
    // The buffer is freed whether or not a surface came of it; rows start at firstRow, but data is
    // the pointer to free.
    free(buffer.data);
    return surface;
}

// Writes the picture as a PNG with straight alpha and reports whether that worked. Every failure
// is also shown to the user here, so callers need not show it again. An unusable path gets its own
// message; the rest use failureMessage with the reason in errno.
bool XPDFImageKit_SavePicture(cairo_surface_t* picture, const QVString* path, const char* failureMessage)
{
    const std::string text = pathText(path);
    const std::string target = XPDFImageKit_FullPath(text);
    if (target.empty()) {
        XPDFImageKit_ShowSaveFailure(kPathInvalid, text, 0);
        return false;
    }
    bool written = false;
    // Cleared so that a failure that sets no errno, such as a picture of the wrong kind, is
    // reported with 0 and not with the reason of some earlier call.
    errno = 0;
    if (picture && cairo_surface_get_type(picture) == CAIRO_SURFACE_TYPE_IMAGE &&
        cairo_image_surface_get_format(picture) == CAIRO_FORMAT_ARGB32) {
        cairo_surface_flush(picture);
        const int width = cairo_image_surface_get_width(picture);
        const int height = cairo_image_surface_get_height(picture);
        const int stride = cairo_image_surface_get_stride(picture);
        const unsigned char* data = cairo_image_surface_get_data(picture);
        // One scratch row serves all calls of the row source below, so two rows must not be made
        // at the same time. The order of rows does not matter, since each is computed from the
        // surface alone.
        std::vector<uint8_t> nearPaint(static_cast<size_t>(std::max(width, 0)));
        const QVPNGRowSource rows = [&](int y, uint8_t* scratch) {
            straightRGBARow(data, stride, width, height, y, scratch, nearPaint.data());
            return static_cast<const uint8_t*>(scratch);
        };
        // A small picture where files may be held in memory is made there
        // first: making, moving, reading and removing its file cost more
        // than making its bytes.
        const bool small = width > 0 && height > 0 &&
                           static_cast<size_t>(width) * static_cast<size_t>(height) * 4 <= 4 * kQVLargestHeldFile;
        if (small && qv_mayHoldFile(target.c_str())) {
            std::string bytes;
            written = qv_encodePNGFromRows(&bytes, width, height, true, rows);
            // When the bytes cannot be held after all, they go to disk as an ordinary file, so the
            // caller sees no difference.
            if (written && !qv_holdFile(target.c_str(), std::move(bytes)))
                written = writeNewFile(target, bytes);
        } else {
            written = width > 0 && height > 0 && qv_writePNGFromRows(target.c_str(), width, height, true, rows);
        }
    }
    if (!written)
        XPDFImageKit_ShowSaveFailure(failureMessage, text, errno);
    return written;
}

namespace {

// A new ARGB32 surface with the pixels of `surface` (ARGB32), its rows in
// reverse order with flipVertically; null when there is none to make.
cairo_surface_t* newSurfaceCopy(cairo_surface_t* surface, bool flipVertically)
{
    if (!surface || cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE ||
        cairo_image_surface_get_format(surface) != CAIRO_FORMAT_ARGB32)
        return nullptr;
    const int width = cairo_image_surface_get_width(surface);
    const int height = cairo_image_surface_get_height(surface);
    if (width <= 0 || height <= 0)
        return nullptr;
    cairo_surface_t* result = newARGB32Surface(width, height);
    if (!result)
        return nullptr;
    copyPixels(surface, result, 0, 0, width, height, flipVertically);
    return result;
}

} // namespace

XPDFHeldPicture::~XPDFHeldPicture()
{
    if (m_surface)
        cairo_surface_destroy(m_surface);
}

const char* XPDFHeldPicture::className() const
{
    return staticClassName();
}

const char* XPDFHeldPicture::staticClassName() const
{
    return "XPDFHeldPicture";
}

cairo_surface_t* XPDFHeldPicture::newSurface(bool flipVertically) const
{
    // The caller destroys the result in both cases, but only the flipped one has pixels of its
    // own. The other is a further reference to the held surface, so drawing on it would change the
    // held picture.
    return flipVertically ? newSurfaceCopy(m_surface, true) : cairo_surface_reference(m_surface);
}

bool XPDFHeldPicture::save(const QVString* path, const char* failureMessage) const
{
    return XPDFImageKit_SavePicture(m_surface, path, failureMessage);
}

// Returns an object holding its own reference or copy; the caller still destroys its reference to
// the picture. Null comes back when the picture is null, empty or not an ARGB32 image, or when a
// copy cannot be made.
XPDFHeldPicture* XPDFImageKit_NewHeldPicture(cairo_surface_t* picture)
{
    // A picture only the caller holds (a crop made for it) is taken over as
    // it stands; one held elsewhere too (a context's bitmap) is copied.
    if (picture && cairo_surface_get_reference_count(picture) == 1 &&
        cairo_surface_status(picture) == CAIRO_STATUS_SUCCESS &&
        cairo_surface_get_type(picture) == CAIRO_SURFACE_TYPE_IMAGE &&
        cairo_image_surface_get_format(picture) == CAIRO_FORMAT_ARGB32 &&
        cairo_image_surface_get_width(picture) > 0 && cairo_image_surface_get_height(picture) > 0) {
        cairo_surface_flush(picture);
        // The added reference belongs to the new object, whose destructor gives it back. Once the
        // caller has dropped its own, the object is the only holder.
        return new XPDFHeldPicture(cairo_surface_reference(picture));
    }
    cairo_surface_t* held = newSurfaceCopy(picture, false);
    return held ? new XPDFHeldPicture(held) : nullptr;
}

// The pattern must take two strings after the folder, first the name and then the random id. The
// id is what keeps pictures of the same name apart.
QVString* XPDFImageKit_PicturePath(const QVString* folder, const char* pattern, const char* name)
{
    char id[kPictureIdLength + 1];
    qv_randomUppercaseAlphanumericString(id, kPictureIdLength);
    return QVString::stringWithStringAndFormat(folder, pattern, safeName(name).c_str(), id);
}

// Here the pattern must take a string, an int and a string, in that order. The arguments are not
// checked against it, so a pattern meant for XPDFImageKit_PicturePath must not be passed.
QVString* XPDFImageKit_PicturePathWithCount(const QVString* folder, const char* pattern, const char* name,
                                               int count)
{
    char id[kPictureIdLength + 1];
    qv_randomUppercaseAlphanumericString(id, kPictureIdLength);
    return QVString::stringWithStringAndFormat(folder, pattern, safeName(name).c_str(), count, id);
}

QVPath* XPDFImageKit_PathAtIndex(const QVArray* paths, int index)
{
    // An entry that is not a QVPath gives null, as a null array does; applyClipPaths() passes over
    // such entries.
    return paths ? dynamic_cast<QVPath*>(paths->objectAtIndex(index)) : nullptr;
}

cairo_matrix_t XPDFCairoMatrix(QVAffineTransform t)
{
    cairo_matrix_t m;
    cairo_matrix_init(&m, t.a, t.b, t.c, t.d, t.tx, t.ty);
    return m;
}

cairo_matrix_t XPDFCairoMatrix(const double m[6])
{
    cairo_matrix_t result;
    // Narrowed to float first, so that a matrix given as doubles carries float precision: 0.1
    // arrives as the float nearest to it, not as the double.
    cairo_matrix_init(&result, static_cast<float>(m[0]), static_cast<float>(m[1]), static_cast<float>(m[2]),
                      static_cast<float>(m[3]), static_cast<float>(m[4]), static_cast<float>(m[5]));
    return result;
}

// ---------------------------------------------------------------------------
// The drawing context

namespace {

// The bitmap a context ended with keepBitmapForReuse left for the next one
// of its size on this thread: all transparent.
thread_local cairo_surface_t* t_keptBitmap = nullptr;

// Clears the pixels [x0, x1) × [y0, y1) of an ARGB32 surface.
void clearPixels(cairo_surface_t* surface, int x0, int y0, int x1, int y1)
{
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    // Ends are exclusive and must lie within the surface with x1 not below x0; a negative
    // difference would turn into a huge byte count.
    for (int y = y0; y < y1; ++y)
        std::memset(data + static_cast<size_t>(y) * stride + static_cast<size_t>(x0) * 4, 0,
                    static_cast<size_t>(x1 - x0) * 4);
    cairo_surface_mark_dirty(surface);
}

} // namespace

// Reaches only the calling thread's bitmap. The pointer has no destructor, so a thread that kept a
// bitmap has to call this before it ends or the pixels stay allocated. Calling it with nothing
// kept does nothing.
void XPDFDrawingContext_ReleaseKeptBitmap()
{
    if (t_keptBitmap)
        cairo_surface_destroy(t_keptBitmap);
    t_keptBitmap = nullptr;
}

// Either frees the bitmap or, when asked to keep it, wipes it and leaves it for the next begin()
// of the same size on this thread.
XPDFDrawingContext::~XPDFDrawingContext()
{
    // The cairo context holds a reference to the surface, so it has to go first; otherwise the
    // count tested below would not be 1 and no bitmap would be kept.
    if (m_cr)
        cairo_destroy(m_cr);
    if (!m_surface)
        return;
    // Another holder, such as a whole-bitmap picture from newPicture(), still needs the pixels, so
    // a shared bitmap is neither wiped nor reused.
    if (!m_keepBitmap || cairo_surface_get_reference_count(m_surface) != 1 ||
        cairo_surface_status(m_surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(m_surface);
        return;
    }
    // What was drawn lies in the clip's box (rounded out, and a margin for
    // the rounding of its corners); without a clip, anywhere.
    int x0 = 0, y0 = 0, x1 = m_pixelWidth, y1 = m_pixelHeight;
    if (m_clipCount > 0) {
        constexpr double kMarginPixels = 2.0;
        double left = 0, top = 0, right = 0, bottom = 0;
        clipBoxInPixels(&left, &top, &right, &bottom);
        // NaN stays the whole bitmap.
        auto clampTo = [](double v, double fallback, int limit) {
            return static_cast<int>(std::clamp(std::isnan(v) ? fallback : v, 0.0, static_cast<double>(limit)));
        };
        // Clip edges at 10.4 and 20.2 clear the columns 8 up to but not including 23. Clearing
        // only this part spares wiping a page-sized bitmap after a small drawing.
        x0 = clampTo(std::floor(left - kMarginPixels), 0.0, m_pixelWidth);
        y0 = clampTo(std::floor(top - kMarginPixels), 0.0, m_pixelHeight);
        x1 = clampTo(std::ceil(right + kMarginPixels), m_pixelWidth, m_pixelWidth);
        y1 = clampTo(std::ceil(bottom + kMarginPixels), m_pixelHeight, m_pixelHeight);
    }
    if (x1 > x0 && y1 > y0)
        clearPixels(m_surface, x0, y0, x1, y1);
    // At most one bitmap is kept per thread, so an older one is freed before this takes its place.
    XPDFDrawingContext_ReleaseKeptBitmap();
    t_keptBitmap = m_surface;
}

// Computes the whole-unit size and the pixel size for a context without making one. Units are
// rounded up before scaling, and the pixels again: a width of 612.3 at scale 2 gives 613 units and
// 1226 pixels. A sum that is negative or NaN becomes 0, which begin() refuses.
void XPDFDrawingContext::sizes(float width, float height, QVAffineTransform scale, int* w1, int* h1,
                               int64_t* pixelWidth, int64_t* pixelHeight)
{
    const float fw = std::ceil(width);
    const float fh = std::ceil(height);
    const float pw = std::ceil(fw * scale.a + fh * scale.c);
    const float ph = std::ceil(fw * scale.b + fh * scale.d);
    auto clampInt = [](float v) -> int64_t {
        if (!(v > 0)) // NaN too
            return 0;
        // Converting a float too large for the integer type is undefined, so huge values are
        // caught before the cast and become the largest one.
        return v >= 4e18f ? INT64_MAX : static_cast<int64_t>(v);
    };
    *w1 = static_cast<int>(std::clamp<int64_t>(clampInt(fw), 0, INT32_MAX));
    *h1 = static_cast<int>(std::clamp<int64_t>(clampInt(fh), 0, INT32_MAX));
    *pixelWidth = clampInt(pw);
    *pixelHeight = clampInt(ph);
}

// Sets up the bitmap, the cairo context and the matrix; the drawing and clip calls need it to have
// returned true. It returns false when a pixel side is below 1, above maxPixels or above cairo's
// limit, or when cairo fails.
bool XPDFDrawingContext::begin(float width, float height, QVAffineTransform scale, XPDFSmoothing smoothing,
                               XPDFInterpolation interpolation, bool flipY, int64_t maxPixels)
{
    int64_t pixelWidth = 0;
    int64_t pixelHeight = 0;
    sizes(width, height, scale, &m_w1, &m_h1, &pixelWidth, &pixelHeight);
    if (pixelWidth < 1 || pixelHeight < 1 || pixelWidth > maxPixels || pixelHeight > maxPixels ||
        pixelWidth > kCairoMaxSide || pixelHeight > kCairoMaxSide)
        return false;
    // A measuring context needs cairo only for its matrix, so one pixel stands in for the bitmap,
    // while m_pixelWidth and m_pixelHeight still record the full size.
    if (m_measuring) {
        m_surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
    } else if (t_keptBitmap && cairo_image_surface_get_width(t_keptBitmap) == pixelWidth &&
               cairo_image_surface_get_height(t_keptBitmap) == pixelHeight) {
        m_surface = t_keptBitmap;
        // Ownership moves to this context. Clearing the pointer keeps a second context on the
        // thread from drawing into the same pixels.
        t_keptBitmap = nullptr;
    } else {
        // cairo hands out new image surfaces cleared to transparent, so a fresh bitmap and a
        // reused one start alike.
        m_surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(pixelWidth),
                                               static_cast<int>(pixelHeight));
    }
    if (cairo_surface_status(m_surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(m_surface);
        m_surface = nullptr;
        return false;
    }
    m_cr = cairo_create(m_surface);
    if (cairo_status(m_cr) != CAIRO_STATUS_SUCCESS)
        return false;
    m_pixelWidth = static_cast<int>(pixelWidth);
    m_pixelHeight = static_cast<int>(pixelHeight);
    m_scale = scale;
    switch (smoothing) {
    case XPDFSmoothing::HighQuality:
        m_antialias = CAIRO_ANTIALIAS_GOOD;
        break;
    case XPDFSmoothing::Default: // the Windows default draws without anti-aliasing too
    case XPDFSmoothing::None:
        m_antialias = CAIRO_ANTIALIAS_NONE;
        break;
    }
    switch (interpolation) {
    case XPDFInterpolation::Default:
        m_filter = CAIRO_FILTER_BILINEAR;
        break;
    case XPDFInterpolation::HighQuality:
        m_filter = CAIRO_FILTER_GOOD;
        break;
    case XPDFInterpolation::NearestNeighbor:
        m_filter = CAIRO_FILTER_NEAREST;
        break;
    case XPDFInterpolation::HighQualityBicubic:
        m_filter = CAIRO_FILTER_BEST;
        break;
    }
    cairo_set_antialias(m_cr, m_antialias);
    if (flipY) {
        // cairo applies the newest transform first, so a point is scaled, then mirrored, then
        // moved down by the bitmap's height. At scale 1 and 100 pixels high, y = 0 maps to 100 and
        // y = 30 to 70, which puts the origin at the bottom left.
        cairo_translate(m_cr, 0, m_pixelHeight);
        cairo_scale(m_cr, 1, -1);
    }
    const cairo_matrix_t matrix = XPDFCairoMatrix(scale);
    cairo_transform(m_cr, &matrix);
    // Holds the flip and the scale together. The clip box is mapped to pixels with it and the
    // visibility mask drawn with it, so both match the bitmap even after the current matrix
    // changes.
    cairo_get_matrix(m_cr, &m_baseMatrix);
    // This saved state is the one resetClip() goes back to.
    cairo_save(m_cr);
    return true;
}

// Sets up a context that records clips without applying them to a bitmap. The flag must be set
// before begin(), which chooses the small surface by it. Smoothing and interpolation have no
// effect on what is measured.
bool XPDFDrawingContext::beginMeasuring(float width, float height, QVAffineTransform scale, bool flipY)
{
    m_measuring = true;
    return begin(width, height, scale, XPDFSmoothing::HighQuality, XPDFInterpolation::HighQuality, flipY);
}

// Clips to a whole path already in context coordinates. Returns false, with the clip unchanged,
// before begin() or for a path whose box has no area.
bool XPDFDrawingContext::clipToPath(const QVPath* path)
{
    if (!m_cr || !path)
        return false;
    return clipToPathPart(path, path->boundingBox());
}

// The path may be only part of a clip, while box is that of the whole clip, so leaving out far
// subpaths does not change m_clipBox. A box without area, or with a NaN side, is refused before
// anything is touched. The caller makes sure that m_cr exists.
bool XPDFDrawingContext::clipToPathPart(const QVPath* path, QVRect box)
{
    if (!(box.size.width > 0 && box.size.height > 0)) {
        if (qv_isLogEnabled())
            qv_log("blank clip: %s", path->pathDescription());
        return false;
    }
    auto graphicsPath = _XGraphicsPathCreateFromPath(path, true);
    if (!m_measuring) {
        // Clip regions are not anti-aliased: a pixel is inside when its centre is.
        cairo_set_antialias(m_cr, CAIRO_ANTIALIAS_NONE);
        graphicsPath->setOn(m_cr);
        cairo_clip(m_cr);
        cairo_set_antialias(m_cr, m_antialias);
    }
    // The box is the intersection of all clip boxes so far, an outer bound of what stays visible.
    // The first clip sets it, since there is nothing yet to intersect with.
    m_clipBox = m_clipCount == 0 ? box : QVRectIntersection(m_clipBox, box);
    ++m_clipCount;
    // Kept so that isVisibleClipEmpty() can lay the same clips on its mask; cairo_clip() has used
    // up the context's own path.
    m_clipPaths.push_back(std::move(graphicsPath));
    return true;
}

// Applies an array of clips in order and returns how many had area. allRectangles tells whether
// each applied clip is nearly a rectangle, and stays true when none was applied. It takes two
// passes: the first works out the region that all clips leave, so that even the first clip is
// trimmed by the later ones.
int XPDFDrawingContext::applyClipPaths(const QVArray* clipPaths, QVAffineTransform pageTransform,
                                       bool* allRectangles)
{
    if (allRectangles)
        *allRectangles = true;
    int applied = 0;
    const int count = clipPaths ? clipPaths->count() : 0;
    // What the clips can leave visible lies in the bitmap and in the box of
    // every clip with area, so only their subpaths that reach that are laid
    // on cairo; each clip keeps its whole box. A clip of thousands of
    // figures then costs the few near the content.
    // A context that only measures looks at the pixels of the clip box
    // alone: a subpath more than a pixel away from that box adds nothing to
    // the coverage there (a closed figure's edges cancel outside its box).
    float margin = kPartMargin;
    if (m_measuring) {
        const double det = static_cast<double>(m_scale.a) * m_scale.d - static_cast<double>(m_scale.b) * m_scale.c;
        // The larger side of one pixel mapped back to context units through the inverse of the
        // scale. With a = d = 2 and b = c = 0, the determinant is 4, so a pixel is 2 / 4 = 0.5
        // units and the margin becomes 0.55. A scale that cannot be inverted fails the test below
        // and leaves the default margin.
        const double pixel = std::max(std::fabs(m_scale.d) + std::fabs(m_scale.c),
                                      std::fabs(m_scale.b) + std::fabs(m_scale.a)) / std::fabs(det);
        if (std::isfinite(pixel) && pixel > 0.0 && pixel + kPixelSlack < kPartMargin)
            margin = static_cast<float>(pixel + kPixelSlack);
    }
    QVRect reach{{-margin, -margin}, {static_cast<float>(m_w1) + 2 * margin, static_cast<float>(m_h1) + 2 * margin}};
    std::vector<QVRect> boxes(static_cast<size_t>(std::max(count, 0)));
    for (int i = 0; i < count; ++i) {
        QVPath* clip = XPDFImageKit_PathAtIndex(clipPaths, i);
        if (!clip)
            continue;
        boxes[static_cast<size_t>(i)] =
            clip->boundingBoxApplyingTransform(QVAffineTransformConcat(clip->transform, pageTransform));
        const QVRect box = boxes[static_cast<size_t>(i)];
        // Boxes without area are left out here because clipToPathPart() passes such clips over
        // too; intersecting with one would cut away content that stays visible. With margin 2, a
        // clip from 100 to 200 limits the reach to 98 to 202.
        if (box.size.width > 0 && box.size.height > 0)
            reach = QVRectIntersection(reach, QVRectInset(box, -margin, -margin));
    }
    for (int i = 0; i < count; ++i) {
        QVPath* clip = XPDFImageKit_PathAtIndex(clipPaths, i);
        if (!clip)
            continue;
        const QVAffineTransform clipTransform = QVAffineTransformConcat(clip->transform, pageTransform);
        QVPath* copy = XPDFPathPartMeetingRegion(clip, clipTransform, &reach);
        if (qv_isLogEnabled())
            qv_log("clipPathA[%d/%d]:%s", i, count, clip->pathDescription());
        // A clip path without area is passed over entirely.
        if (m_cr && clipToPathPart(copy, boxes[static_cast<size_t>(i)])) {
            ++applied;
            // Tested on the clip itself, not on the trimmed copy, which may have lost the subpaths
            // that make it more than a rectangle.
            if (allRectangles && !clip->isRectangle(kRectangleTolerance))
                *allRectangles = false;
        }
        // The stored graphics path has its own copy of the points, so the mapped part is no longer
        // needed.
        qv_release(copy);
    }
    return applied;
}

QVRect XPDFDrawingContext::clipBounds() const
{
    // Without a clip the whole context counts, in units rather than pixels.
    if (m_clipCount == 0)
        return QVRect{{0, 0}, {static_cast<float>(m_w1), static_cast<float>(m_h1)}};
    // Origin and size are rounded separately: an origin of 10.4 with a width of 20.2 gives 10 and
    // 21.
    return QVRect{{roundf(m_clipBox.origin.x), roundf(m_clipBox.origin.y)},
                  {std::ceil(m_clipBox.size.width), std::ceil(m_clipBox.size.height)}};
}

bool XPDFDrawingContext::isClipEmpty() const
{
    // Without clips nothing is cut away, so the answer is false. The negated test also counts a
    // NaN side as empty.
    return m_clipCount > 0 && !(m_clipBox.size.width > 0 && m_clipBox.size.height > 0);
}

void XPDFDrawingContext::clipBoxInPixels(double* left, double* top, double* right, double* bottom) const
{
    *left = *top = INFINITY;
    *right = *bottom = -INFINITY;
    // All four corners are mapped, since a flip swaps top and bottom and a turned matrix can put
    // any corner outermost. The box has a meaning only after a first clip, so callers check
    // m_clipCount before.
    const double xs[2] = {m_clipBox.origin.x, m_clipBox.origin.x + m_clipBox.size.width};
    const double ys[2] = {m_clipBox.origin.y, m_clipBox.origin.y + m_clipBox.size.height};
    for (double x : xs) {
        for (double y : ys) {
            double dx = x, dy = y;
            cairo_matrix_transform_point(&m_baseMatrix, &dx, &dy);
            *left = std::min(*left, dx);
            *right = std::max(*right, dx);
            *top = std::min(*top, dy);
            *bottom = std::max(*bottom, dy);
        }
    }
}

// Gives the pixel range the clip box touches, rounded outwards, limited to the bitmap and with
// exclusive ends: 10.4 to 20.2 gives 10 and 21. A box wholly beside the bitmap collapses onto its
// edge, as with 100 and 100 for one to the right of 100 columns, and the result is false.
bool XPDFDrawingContext::clipBoxPixels(int* x0, int* y0, int* x1, int* y1) const
{
    double left = 0, top = 0, right = 0, bottom = 0;
    clipBoxInPixels(&left, &top, &right, &bottom);
    *x0 = static_cast<int>(std::clamp(std::floor(left), 0.0, static_cast<double>(m_pixelWidth)));
    *y0 = static_cast<int>(std::clamp(std::floor(top), 0.0, static_cast<double>(m_pixelHeight)));
    *x1 = static_cast<int>(std::clamp(std::ceil(right), 0.0, static_cast<double>(m_pixelWidth)));
    *y1 = static_cast<int>(std::clamp(std::ceil(bottom), 0.0, static_cast<double>(m_pixelHeight)));
    return *x1 > *x0 && *y1 > *y0;
}

// Gives a quicker answer once something has been drawn: a painted pixel in the clip box settles
// that the clip shows something, without making a mask. When all are still transparent the clip
// itself is tested. A measuring context has no drawing to look at and goes straight to that test.
bool XPDFDrawingContext::isVisibleClipEmptyAfterDrawing() const
{
    if (!m_cr || m_measuring)
        return isVisibleClipEmpty();
    if (m_clipCount == 0)
        return false;
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    if (isClipEmpty() || !clipBoxPixels(&x0, &y0, &x1, &y1))
        return true;
    cairo_surface_flush(m_surface);
    const unsigned char* data = cairo_image_surface_get_data(m_surface);
    const auto stride = static_cast<size_t>(cairo_image_surface_get_stride(m_surface));
    for (int y = y0; y < y1; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride);
        for (int x = x0; x < x1; ++x) {
            if (row[x] != 0)
                return false;
        }
    }
    return isVisibleClipEmpty();
}

// Tells whether the clips together leave no pixel of the bitmap touched. The box alone cannot
// tell: two triangles in opposite corners of one square have overlapping boxes but may share no
// area. The cheap box tests come first, then the clips are painted into a mask.
bool XPDFDrawingContext::isVisibleClipEmpty() const
{
    if (!m_cr)
        return true;
    if (m_clipCount == 0)
        return false;
    if (isClipEmpty())
        return true;
    // The pixels the clip box covers within the bitmap.
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    if (!clipBoxPixels(&x0, &y0, &x1, &y1))
        return true;
    // Paint the clip into a coverage mask of those pixels; any touched pixel
    // makes it visible.
    const int maskWidth = x1 - x0;
    const int maskHeight = y1 - y0;
    cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, maskWidth, maskHeight);
    if (cairo_surface_status(mask) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(mask);
        // Without memory for the mask the clip counts as visible, so content is kept rather than
        // dropped.
        return false;
    }
    // Shifts drawing so that bitmap pixel (x0, y0) lands on mask pixel (0, 0). The base matrix can
    // then be used unchanged, and the mask need be no larger than the clip box.
    cairo_surface_set_device_offset(mask, -x0, -y0);
    cairo_t* cr = cairo_create(mask);
    // Has to come before the paths, whose points are mapped as they are appended.
    cairo_set_matrix(cr, &m_baseMatrix);
    for (const auto& path : m_clipPaths) {
        path->setOn(cr);
        // Each clip narrows the ones before it, so the paint below reaches only what all of them
        // let through. This context keeps cairo's default anti-aliasing, unlike the clips on the
        // bitmap, so a sliver that misses every pixel centre can still leave partial coverage.
        cairo_clip(cr);
    }
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(mask);
    const unsigned char* data = cairo_image_surface_get_data(mask);
    const int stride = cairo_image_surface_get_stride(mask);
    bool empty = true;
    for (int y = 0; y < maskHeight && empty; ++y) {
        const unsigned char* row = data + static_cast<size_t>(y) * stride;
        for (int x = 0; x < maskWidth; ++x) {
            if (row[x]) {
                empty = false;
                break;
            }
        }
    }
    cairo_surface_destroy(mask);
    return empty;
}

// Returns to the state begin() saved, which also drops later changes to the matrix, source and
// other cairo settings. Saving again at once keeps one state for the next call; without it a
// second restore would have none to go back to and cairo would put the context into an error
// state.
void XPDFDrawingContext::resetClip()
{
    if (!m_cr)
        return;
    cairo_reset_clip(m_cr);
    cairo_restore(m_cr);
    cairo_save(m_cr);
}

QVRect XPDFDrawingContext::pixelRect(QVRect contextRect) const
{
    // Maps with the scale given to begin() alone, without the flip held in m_baseMatrix, and
    // rounds the result to whole pixels.
    return QVRectRound(QVRectApplyAffineTransform(contextRect, m_scale));
}

bool XPDFDrawingContext::isWholeBitmap(QVRect pixelRect) const
{
    // The exact comparison works for rectangles from pixelRect(), which are already rounded to
    // whole numbers.
    return QVRectEqualToRect(pixelRect, QVRect{{0, 0},
                                               {static_cast<float>(m_pixelWidth), static_cast<float>(m_pixelHeight)}});
}

// Returns a surface the caller must destroy. A crop has its own pixels; the whole bitmap is
// returned as a further reference, so later drawing shows in it too.
cairo_surface_t* XPDFDrawingContext::newPicture(QVRect pixelRect, bool needPositiveHeight) const
{
    if (!m_surface)
        return nullptr;
    cairo_surface_flush(m_surface);
    // A rectangle without width gives the whole bitmap. One with width but no height does so only
    // with needPositiveHeight; otherwise it goes on to the cropping, which returns null for it.
    const bool crop = pixelRect.size.width > 0 && (!needPositiveHeight || pixelRect.size.height > 0) &&
                      !isWholeBitmap(pixelRect);
    if (!crop) {
        if (isWholeBitmap(pixelRect) && qv_isLogEnabled())
            qv_log("Same size, ignore clip");
        return cairo_surface_reference(m_surface);
    }
    return XPDFImageKit_NewBitmapByCropping(m_surface, pixelRect);
}

} // namespace qv
