/*
 * Converts page boxes, colours, strings, paths and text state of the PDF library into this
 * program's own types, and answers small questions about geometry, dash patterns and
 * WordprocessingML names. The functions keep no data between calls; their static tables are
 * constant. Unusable input often gets a fallback instead of an error: an A4 rectangle, a null
 * pointer or a default name. Ownership differs between results: the colour and the string come
 * back autoreleased, whereas the polygon array is a new object that the caller has to release.
 */
#include "convert/QVExporterShared.h"

#include "foundation/QVArray.h"
#include "foundation/QVCString.h"
#include "foundation/QVColor.h"
#include "foundation/QVNumber.h"
#include "foundation/QVObject.h"
#include "foundation/QVPath.h"
#include "foundation/QVRectClass.h"
#include "foundation/QVString.h"
#include "pdf/GfxFontExtension.h"
#include "pdf/GfxStateExtension.h"
#include "pdf/XPDFScanner.h"

#include <GfxState.h>
#include <Page.h>
#include <goo/GooString.h>

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace qv {

// ---------------------------------------------------------------------------
// Page boxes

namespace {

constexpr QVRect kA4Rect = {{0.0f, 0.0f}, {595.0f, 842.0f}};

bool isUnbounded(float value)
{
    return !std::isfinite(value) || std::fabs(value) >= FLT_MAX;
}

} // namespace

// An unknown box type gets the crop box, and a null page gets A4. The angle is first brought into
// 0 to 359, so -90 becomes 270. At 90 or 270 the two origin coordinates change places, and so do
// the two sides: a 612 by 792 box comes back as 792 by 612. The A4 fallback is turned in the same
// way.
QVRect qv_pageBoxRect(const ::Page* page, int32_t boxType, int32_t rotation)
{
    rotation %= 360;
    if (rotation < 0)
        rotation += 360;

    const PDFRectangle* box = nullptr;
    if (page) {
        switch (boxType) {
        case QVPageBoxMedia: box = page->getMediaBox(); break;
        case QVPageBoxBleed: box = page->getBleedBox(); break;
        case QVPageBoxTrim: box = page->getTrimBox(); break;
        case QVPageBoxArt: box = page->getArtBox(); break;
        default: box = page->getCropBox(); break;
        }
    }

    QVRect rect = kA4Rect;
    if (box) {
        rect.origin.x = static_cast<float>(box->x1);
        rect.origin.y = static_cast<float>(box->y1);
        rect.size.width = static_cast<float>(box->x2 - box->x1);
        rect.size.height = static_cast<float>(box->y2 - box->y1);
        const bool unbounded = isUnbounded(rect.origin.x) || isUnbounded(rect.origin.y) ||
                               isUnbounded(rect.size.width) || isUnbounded(rect.size.height);
        // One zero side is enough to reject the box, and A4 then replaces it as a whole, origin
        // included.
        const bool empty = (rect.size.width <= 0.0f && rect.size.height <= 0.0f) || rect.size.width == 0.0f ||
                           rect.size.height == 0.0f;
        if (unbounded || empty)
            rect = kA4Rect;
    }
    if (rotation == 90 || rotation == 270)
        rect = QVRect{{rect.origin.y, rect.origin.x}, {rect.size.height, rect.size.width}};
    return rect;
}

// Turns the box by the page's own rotation; a null page gives upright A4.
QVRect qv_rotatedMediaBoxRect(const ::Page* page)
{
    return qv_pageBoxRect(page, QVPageBoxMedia, page ? page->getRotate() : 0);
}

// ---------------------------------------------------------------------------
// Values of the PDF object layer

QVColor* qv_colorFromGfxRGB(const ::GfxRGB* rgb)
{
    if (!rgb)
        return nullptr;
    // Components are 16.16 fixed point, with 0x10000 as full strength. Adding 0x8000 before the
    // shift rounds to the nearest byte: one half, 0x8000, becomes 128, where a bare shift would
    // give 127.
    auto toByte = [](GfxColorComp c) {
        return static_cast<int>((static_cast<int64_t>(c) * 255 + 0x8000) >> 16);
    };
    auto* color = new QVColor(toByte(rgb->r), toByte(rgb->g), toByte(rgb->b), 255);
    color->autorelease();
    return color;
}

namespace {


// UTF-16BE after its byte-order mark; unpaired surrogates become U+FFFD.
std::string fromUTF16BE(const std::string& bytes)
{
    std::string out;
    // Starts behind the two mark bytes. The bound on i + 1 drops a single byte left over at the
    // end.
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
        uint32_t unit = (static_cast<unsigned char>(bytes[i]) << 8) | static_cast<unsigned char>(bytes[i + 1]);
        if (unit >= 0xD800 && unit < 0xDC00 && i + 3 < bytes.size()) {
            const uint32_t low =
                (static_cast<unsigned char>(bytes[i + 2]) << 8) | static_cast<unsigned char>(bytes[i + 3]);
            if (low >= 0xDC00 && low < 0xE000) {
                // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600.
                // The extra step of 2 skips the low half, which would otherwise be read again as
                // an unpaired one.
                qv_appendUTF8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                i += 2;
                continue;
            }
        }
        qv_appendUTF8(out, (unit >= 0xD800 && unit < 0xE000) ? 0xFFFD : unit);
    }
    return out;
}

// The whole text converted from GB18030 (a superset of GBK and GB2312);
// false when the bytes are not valid there.
bool fromGB18030(const std::string& bytes, std::string* out)
{
    iconv_t cd = iconv_open("UTF-8", "GB18030");
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    // iconv takes a pointer to non-const input and advances it, so it works on a copy.
    std::string input = bytes;
    // A GB18030 character takes at least one byte and becomes at most four in UTF-8, so this
    // buffer cannot run short and no loop for growing it is needed.
    std::string result(bytes.size() * 4 + 8, '\0');
    char* in = input.data();
    size_t inLeft = input.size();
    char* outPtr = result.data();
    size_t outLeft = result.size();
    const size_t converted = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    // A text cut inside a character is not valid either.
    const bool ok = converted != static_cast<size_t>(-1) && inLeft == 0 &&
                    iconv(cd, nullptr, nullptr, &outPtr, &outLeft) != static_cast<size_t>(-1);
    iconv_close(cd);
    if (!ok)
        return false;
    // outLeft is the part of the buffer left unused. Two input bytes give a buffer of 16; if they
    // become three bytes, 13 remain and the text is cut to 3. The caller's string is written only
    // on success.
    result.resize(result.size() - outLeft);
    *out = std::move(result);
    return true;
}

// PDFDocEncoding: Latin-1 but for the accents at 0x18-0x1F and the
// punctuation at 0x80-0xA0; 0x9F and 0xAD are undefined.
std::string fromPDFDocEncoding(const std::string& bytes)
{
    static const uint16_t k18[8] = {0x02D8, 0x02C7, 0x02C6, 0x02D9, 0x02DD, 0x02DB, 0x02DA, 0x02DC};
    // Both ends of the range are included, hence 33 entries: 0xA0 - 0x80 = 32 is the last index.
    static const uint16_t k80[33] = {
        0x2022, 0x2020, 0x2021, 0x2026, 0x2014, 0x2013, 0x0192, 0x2044, 0x2039, 0x203A, 0x2212,
        0x2030, 0x201E, 0x201C, 0x201D, 0x2018, 0x2019, 0x201A, 0x2122, 0xFB01, 0xFB02, 0x0141,
        0x0152, 0x0160, 0x0178, 0x017D, 0x0131, 0x0142, 0x0153, 0x0161, 0x017E, 0xFFFD, 0x20AC,
    };
    std::string out;
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        uint32_t code = b;
        if (b >= 0x18 && b <= 0x1F)
            code = k18[b - 0x18];
        else if (b >= 0x80 && b <= 0xA0)
            code = k80[b - 0x80];
        else if (b == 0xAD)
            code = 0xFFFD;
        qv_appendUTF8(out, code);
    }
    return out;
}

} // namespace

// Null stands for a missing or zero-length string. A string that holds only the UTF-16 mark gives
// an empty object instead, so callers have to expect both.
QVString* qv_stringFromGString(const ::GooString* string)
{
    if (!string || string->getLength() <= 0)
        return nullptr;
    const std::string& bytes = string->toStr();
    std::string text;
    // The order of the tries matters. The UTF-16 mark comes first, then the checks that can fail,
    // UTF-8 and GB18030. PDFDocEncoding maps every byte to something, if only U+FFFD, and so
    // cannot reject a text; placed earlier it would keep the others from being reached.
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFE &&
        static_cast<unsigned char>(bytes[1]) == 0xFF)
        text = fromUTF16BE(bytes);
    else if (qv_checkUTF8(bytes.c_str()) & 0xFF)
        text = bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? bytes.substr(3) : bytes;
    else if (!fromGB18030(bytes, &text))
        text = fromPDFDocEncoding(bytes);
    auto* result = new QVString(static_cast<int>(text.size()), text.data());
    result->autorelease();
    return result;
}

// Collects the end points of moves and lines in path order, with all subpaths in one list. A
// single curve empties the list, so an empty result means either no points or a shape that is not
// a polygon. Other element types add nothing. The array is never null, even for a null path.
QVArray* qv_polygonPointsFromPath(const QVPath* path)
{
    auto* points = new QVArray();
    if (!path)
        return points;
    for (int32_t i = 0; i < path->count; ++i) {
        const QVPathElement& element = path->elements[i];
        if (element.type == QVPathElementMoveTo || element.type == QVPathElementLineTo) {
            auto* point = new QVPointClass(element.x1, element.y1);
            points->addObject(point);
            point->release();
        } else if (element.type == QVPathElementQuadCurveTo || element.type == QVPathElementCurveTo) {
            points->removeAllObjects();
            break;
        }
    }
    return points;
}

// ---------------------------------------------------------------------------
// Geometry

bool qv_isDegenerateTriangle(float x1, float y1, float x2, float y2, float x3, float y3, float limit)
{
    const double d12 = std::hypot(static_cast<double>(x1) - x2, static_cast<double>(y1) - y2);
    const double d13 = std::hypot(static_cast<double>(x1) - x3, static_cast<double>(y1) - y3);
    const double d23 = std::hypot(static_cast<double>(x2) - x3, static_cast<double>(y2) - y3);
    // Point 1 lies between the other two when its two sides add up to the third. This case has a
    // fixed slack of 1 and does not use limit. It also covers point 1 coinciding with either of
    // the others.
    if (std::fabs(d12 + d13 - d23) < 1.0)
        return true;
    // Here point 2 lies between 1 and 3, and the shape counts as degenerate only if point 2 is
    // also close to point 1. For (0,0), (10,0), (20,0) and limit 2, the sum 10 + 10 - 20 is 0, but
    // d12 is 10, so the answer is false although the points are in line. The next test does the
    // same for point 3.
    if (std::fabs(d12 + d23 - d13) < limit)
        return d12 <= limit;
    if (std::fabs(d13 + d23 - d12) < limit)
        return d13 <= limit;
    return false;
}

// Compares origin and size, each with the tolerance included, so far edges may differ by twice as
// much: with tolerance 1, x 0 and width 10 match x 1 and width 11, whose right edges are 10 and
// 12.
bool qv_rectsEqualWithTolerance(float x1, float y1, float w1, float h1, float x2, float y2, float w2, float h2,
                                float tolerance)
{
    return std::fabs(x1 - x2) <= tolerance && std::fabs(y1 - y2) <= tolerance && std::fabs(w1 - w2) <= tolerance &&
           std::fabs(h1 - h2) <= tolerance;
}

bool qv_pointsHaveSameY(const QVPoint* points, int32_t count)
{
    if (!points || count < 2)
        return false;
    // Each point is measured against the first, not its neighbour, so small steps cannot add up to
    // a slope. The negated comparison makes a NaN coordinate fail.
    for (int32_t i = 1; i < count; ++i)
        if (!(std::fabs(points[i].y - points[0].y) < 0.1f))
            return false;
    return true;
}

bool qv_pointsHaveSameX(const QVPoint* points, int32_t count)
{
    if (!points || count < 2)
        return false;
    for (int32_t i = 1; i < count; ++i)
        if (!(std::fabs(points[i].x - points[0].x) < 0.1f))
            return false;
    return true;
}

// Only the first four points are tested; up to three more, such as a repeated start point, are
// accepted unseen. The corners have to come in order around the shape, in either direction and
// starting with either a horizontal or a vertical side.
bool qv_pointsFormAxisAlignedRect(const QVPoint* points, int32_t count, float tolerance)
{
    if (!points || count < 4 || count > 7)
        return false;
    const QVPoint* p = points;
    const bool horizontalFirst = std::fabs(p[0].y - p[1].y) < tolerance && std::fabs(p[1].x - p[2].x) < tolerance &&
                                 std::fabs(p[2].y - p[3].y) < tolerance && std::fabs(p[3].x - p[0].x) < tolerance;
    const bool verticalFirst = std::fabs(p[0].x - p[1].x) < tolerance && std::fabs(p[1].y - p[2].y) < tolerance &&
                               std::fabs(p[2].x - p[3].x) < tolerance && std::fabs(p[3].y - p[0].y) < tolerance;
    return horizontalFirst || verticalFirst;
}

bool qv_pointsAreCollinear(const QVPoint* points, int32_t count)
{
    if (count <= 2)
        return true;
    if (!points)
        return false;
    const QVPoint p0 = points[0], p1 = points[1];
    // The compared value is a cross product, an area and not a distance, so the allowed offset
    // shrinks as the first two points move apart: 10 units apart, a point may lie about 0.00001
    // off their line.
    for (int32_t i = 2; i < count; ++i)
        if (std::fabs((points[i].x - p1.x) * (p1.y - p0.y) - (points[i].y - p1.y) * (p1.x - p0.x)) > 0.0001f)
            return false;
    return true;
}

// Averages what the matrix makes of the width in x and in y. A scale of 2 turns width 3 into 0.5 *
// (6 + 6) = 6, and a quarter turn leaves it at 3. The floor of 0.1 keeps a zero-width line
// visible.
float qv_transformedLineWidth(float width, float a, float b, float c, float d)
{
    const float result = 0.5f * (std::fabs(width * a + width * c) + std::fabs(width * b + width * d));
    return result < 0.1f ? 0.1f : result;
}

namespace {

// Length of the common part of the spans [a1, a2] and [b1, b2] (any order).
float commonLength(float a1, float a2, float b1, float b2)
{
    const float aLow = std::min(a1, a2), aHigh = std::max(a1, a2);
    const float bLow = std::min(b1, b2), bHigh = std::max(b1, b2);
    if (aHigh < bLow || bHigh < aLow)
        return 0.0f;
    // The two lengths together exceed the union by exactly the shared part: for 0 to 10 and 6 to
    // 20 that is 10 + 14 - 20 = 4.
    const float unionLength = std::max(aHigh, bHigh) - std::min(aLow, bLow);
    return (aHigh - aLow) + (bHigh - bLow) - unionLength;
}

bool anyCloser(float a1, float a2, float b1, float b2, float gap)
{
    return std::fabs(a1 - b1) < gap || std::fabs(a1 - b2) < gap || std::fabs(a2 - b1) < gap ||
           std::fabs(a2 - b2) < gap;
}

} // namespace

// Handles two upright or two level segments, each straight to within 1 unit; other pairs give 0.
// They also have to be nearer than gap across their direction. (0,0)-(0,10) and (2,6)-(2,20) with
// gap 3 share 4 units, but with gap 2 the result is 0, as the limit itself is excluded. Zero
// therefore does not tell which condition failed.
float qv_parallelSegmentsOverlap(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                                 float gap)
{
    if (std::fabs(x1 - x2) < 1.0f && std::fabs(x3 - x4) < 1.0f)
        return anyCloser(x1, x2, x3, x4, gap) ? commonLength(y1, y2, y3, y4) : 0.0f;
    if (std::fabs(y1 - y2) < 1.0f && std::fabs(y3 - y4) < 1.0f)
        return anyCloser(y1, y2, y3, y4, gap) ? commonLength(x1, x2, x3, x4) : 0.0f;
    return 0.0f;
}

float qv_distance(float x1, float y1, float x2, float y2)
{
    return std::hypot(x1 - x2, y1 - y2);
}

// Being within 0.1 on one axis is enough, so a segment of no length passes too.
bool qv_isAxisAlignedSegment(float x1, float y1, float x2, float y2)
{
    return std::fabs(x1 - x2) < 0.1f || std::fabs(y1 - y2) < 0.1f;
}

const char* qv_boolString(bool value)
{
    return value ? "true" : "false";
}

// Rounds v to a quarter first and multiplies afterwards, by 0 up to n = 1, 1 up to 14, 2 up to 22
// and 3 beyond. For n = 15 and v = 1.1 the result is 2 * 1.0 = 2; rounding after the
// multiplication would give 2.25.
float qv_scaledQuarterRound(int32_t n, float v)
{
    const float k = n <= 1 ? 0.0f : n <= 14 ? 1.0f : n <= 22 ? 2.0f : 3.0f;
    return k * std::round(4.0f * v) / 4.0f;
}

bool qv_intRectsEqualWithTolerance(const int32_t a[4], const int32_t b[4], int32_t tolerance)
{
    // The subtraction is done in 64 bits, since two distant 32-bit values could overflow. The
    // limit is excluded, so a tolerance of 5 accepts differences up to 4.
    for (int i = 0; i < 4; ++i)
        if (!(std::abs(static_cast<int64_t>(a[i]) - b[i]) < tolerance))
            return false;
    return true;
}

bool qv_intRectsNearlyEqual(const int32_t a[4], const int32_t b[4])
{
    return qv_intRectsEqualWithTolerance(a, b, 5);
}

// The kind has to match exactly. The four values may differ by up to 5, but the box only by up to
// 4, because the rectangle test excludes its limit.
bool qv_cellBordersEqual(QVCellBorderRecord a, QVCellBorderRecord b)
{
    if (a.kind != b.kind)
        return false;
    for (int i = 0; i < 4; ++i)
        if (std::abs(static_cast<int64_t>(a.values[i]) - b.values[i]) > 5)
            return false;
    return qv_intRectsNearlyEqual(a.box, b.box);
}

// ---------------------------------------------------------------------------
// Dash patterns

namespace {

// Returns an index into the name tables of qv_dashTypeName, or -1 if nothing numeric is found.
// Dashes and gaps are sorted alike by their length in line widths: under 2 is short, from 2, 3 and
// 6 upwards are dash classes 1, 2 and 3. The highest class wins, and the number of short lengths
// then picks the column. For 8 3 1 3 at width 1 the class is 3 with one short length, giving index
// 9.
int32_t dashTypeIndex(const QVArray* dashes, float w)
{
    if (!dashes || dashes->count() == 0)
        return -1;
    int shortCount = 0, dotClass = 0, dashClass = 0;
    for (int32_t i = 0; i < dashes->count(); ++i) {
        const auto* number = dynamic_cast<const QVNumber*>(dashes->objectAtIndex(i));
        if (!number)
            continue;
        const float x = number->floatValue();
        if (x < w) {
            ++shortCount;
            dotClass = std::max(dotClass, 1);
        } else if (x < 2 * w) {
            ++shortCount;
            dotClass = 2;
        } else if (x < 3 * w) {
            dashClass = std::max(dashClass, 1);
        } else if (x < 6 * w) {
            dashClass = std::max(dashClass, 2);
        } else if (x >= 6 * w) {
            dashClass = 3;
        }
    }
    // Rows: dash class 1, 2, 3; columns: no, one, several short lengths.
    static const int32_t kByDashClass[3][3] = {{1, 3, 4}, {6, 8, 10}, {7, 9, 10}};
    const int byShorts = shortCount == 0 ? 0 : shortCount == 1 ? 1 : 2;
    if (dashClass > 0)
        return kByDashClass[dashClass - 1][byShorts];
    // Reached when every length was short: lengths all below one line width give 2, and a single
    // one from 1 to under 2 raises the result to 5.
    return dotClass == 1 ? 2 : dotClass == 2 ? 5 : -1;
}

} // namespace

// Names the nearest style by rough classes, so almost any pattern gets one; qv_presetDashOfLengths
// is the strict counterpart. Null means there was no numeric length. Both tables have to keep the
// same order, as one index serves them; version 2006 selects the first.
const char* qv_dashTypeName(const QVArray* dashes, float lineWidth, int32_t version)
{
    // VML's names as its readers take them: LibreOffice knows a dash style
    // by its lower-case name only and drew "shortDot" as a solid line.
    static const char* const kWord2006[12] = {"solid", "shortdash", "shortdot", "shortdashdot",
                                              "shortdashdotdot", "dot", "dash", "longdash",
                                              "dashdot", "longdashdot", "longdashdotdot", "custom"};
    static const char* const kDrawing[12] = {"solid", "sysDash", "sysDot", "sysDashDot", "sysDashDotDot", "dot",
                                             "dash", "lgDash", "dashDot", "lgDashDot", "lgDashDotDot", "custom"};
    const int32_t index = dashTypeIndex(dashes, lineWidth);
    if (qv_isLogEnabled()) {
        std::string pattern;
        for (int32_t i = 0; dashes && i < dashes->count(); ++i)
            if (const auto* number = dynamic_cast<const QVNumber*>(dashes->objectAtIndex(i))) {
                char value[32];
                std::snprintf(value, sizeof value, i ? " %g" : "%g", number->doubleValue());
                pattern.append(value);
            }
        qv_log("dashPattern:%s, lineWidth:%f ==> dashType: %d", pattern.c_str(), static_cast<double>(lineWidth),
               index);
    }
    if (index < 0 || index > 11)
        return nullptr;
    return version == 2006 ? kWord2006[index] : kDrawing[index];
}

// Names a preset only if every length fits it, and returns null otherwise, so that the caller can
// tell an exact match from a rough one. Lengths 6 and 2 at line width 2 become 3 and 1, which is
// shortdash or sysDash.
const char* qv_presetDashOfLengths(const QVArray* dashes, float lineWidth, bool drawingML)
{
    struct Preset {
        const char* vml;
        const char* drawing;
        std::vector<double> lengths; // in line widths, dash then gap
    };
    static const Preset kPresets[] = {
        {"shortdash", "sysDash", {3, 1}},
        {"shortdot", "sysDot", {1, 1}},
        {"shortdashdot", "sysDashDot", {3, 1, 1, 1}},
        {"shortdashdotdot", "sysDashDotDot", {3, 1, 1, 1, 1, 1}},
        {"dot", "dot", {1, 3}},
        {"dash", "dash", {4, 3}},
        {"longdash", "lgDash", {8, 3}},
        {"dashdot", "dashDot", {4, 3, 1, 3}},
        {"longdashdot", "lgDashDot", {8, 3, 1, 3}},
        {"longdashdotdot", "lgDashDotDot", {8, 3, 1, 3, 1, 3}},
    };
    // The slack is a share of the preset's own length: a dash of 3 may be off by 0.5, a gap of 1
    // by about 0.17.
    constexpr double kLengthTolerance = 1.0 / 6.0;
    const int32_t n = qv_countOf(dashes);
    // The negated test also turns away a NaN width, before anything is divided by it.
    if (n == 0 || !(lineWidth > 0.0f))
        return nullptr;
    std::vector<double> widths;
    for (int32_t i = 0; i < n; ++i) {
        const auto* number = dynamic_cast<const QVNumber*>(dashes->objectAtIndex(i));
        // One entry that is not a number rejects the whole pattern, whereas dashTypeIndex passes
        // over it.
        if (!number)
            return nullptr;
        widths.push_back(number->doubleValue() / static_cast<double>(lineWidth));
    }
    if (widths.size() % 2 == 1)
        widths.insert(widths.end(), widths.begin(), widths.end());
    for (const Preset& preset : kPresets) {
        // The counts have to agree, so 3 1 3 1 is not recognised as 3 1 written twice.
        if (preset.lengths.size() != widths.size())
            continue;
        bool same = true;
        for (size_t i = 0; i < widths.size() && same; ++i)
            same = std::fabs(widths[i] - preset.lengths[i]) <= kLengthTolerance * preset.lengths[i];
        if (same)
            return drawingML ? preset.drawing : preset.vml;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// WordprocessingML names

namespace {

// The table's size is deduced from the array, so the bound follows when a name is added. The test
// for a negative index has to come before the cast, which would turn it into a huge number.
template <size_t N>
const char* nameAt(const char* const (&names)[N], int32_t index, const char* fallback)
{
    return index >= 0 && static_cast<size_t>(index) < N ? names[index] : fallback;
}

} // namespace

const char* qv_wmlAnchorName(int32_t index)
{
    static const char* const names[] = {"none", "margin", "page", "text"};
    return nameAt(names, index, "none");
}

// The position in the table is the meaning of the index, here and in the tables below, so
// inserting or reordering names changes what existing values produce.
const char* qv_wmlBorderStyleName(int32_t index)
{
    static const char* const names[] = {
        "none", "nil", "single", "dashDotStroked", "dashed", "dashSmallGap", "dotDash", "dotDotDash", "dotted",
        "inset", "outset", "thick", "threeDEmboss", "threeDEngrave", "wave", "double", "doubleWave",
        "thickThinLargeGap", "thickThinMediumGap", "thickThinSmallGap", "thinThickLargeGap", "thinThickMediumGap",
        "thinThickSmallGap", "triple", "thinThickThinLargeGap", "thinThickThinMediumGap", "thinThickThinSmallGap",
    };
    return nameAt(names, index, "none");
}

const char* qv_wmlLineRuleName(int32_t index)
{
    static const char* const names[] = {"auto", "atLeast", "exact"};
    return nameAt(names, index, "auto");
}

const char* qv_wmlTableLayoutName(int32_t index)
{
    static const char* const names[] = {"fixed", "autofit"};
    return nameAt(names, index, "fixed");
}

// Falls back to "continue", not to the "nil" at index 0.
const char* qv_wmlVMergeName(int32_t index)
{
    static const char* const names[] = {"nil", "continue", "restart", "end"};
    return nameAt(names, index, "continue");
}

// An index outside the table gives "clear" (no pattern over the fill), a
// value WordprocessingML accepts.
const char* qv_wmlShadingPatternName(int32_t index)
{
    static const char* const names[] = {"nil", "clear", "pct10", "pct12", "pct15", "diagCross",
                                        "diagStripe", "horzCross", "horzStripe", "thinDiagCross", "solid"};
    return nameAt(names, index, "clear");
}

const char* qv_wmlHAlignName(int32_t index)
{
    static const char* const names[] = {"left", "right", "center"};
    return nameAt(names, index, "left");
}

const char* qv_wmlVAlignName(int32_t index)
{
    static const char* const names[] = {"top", "center", "bottom"};
    return nameAt(names, index, "top");
}

// Falls back to "auto", which is index 1 and not the first entry.
const char* qv_wmlWidthTypeName(int32_t index)
{
    static const char* const names[] = {"nil", "auto", "dxa", "pct"};
    return nameAt(names, index, "auto");
}

// An index outside the table gives "left", so an attribute is never written
// without a value.
const char* qv_wmlJustificationName(int32_t index)
{
    static const char* const names[] = {"left", "right", "center", "both", "distribute"};
    return nameAt(names, index, "left");
}

// Builds the matrix from text space to display space: text matrix, then CTM, then pageTransform.
// The origin is the current text position raised by the text rise and shifted by dx and dy, both
// in text space. The size of the font is not in the matrix; qv_textEmSize supplies it.
QVAffineTransform qv_textDisplayTransform(const ::GfxState* state, QVAffineTransform pageTransform, float dx,
                                          float dy)
{
    const QVAffineTransform tm = QVAffineTransformMakeWithDoubles(state->getTextMat());
    const QVAffineTransform ctm = QVAffineTransformMakeWithDoubles(state->getCTM());
    QVAffineTransform m = QVAffineTransformConcat(tm, ctm);
    const QVPoint originInText{static_cast<float>(state->getLineX()) + dx,
                               static_cast<float>(state->getLineY() + state->getRise()) + dy};
    const QVPoint origin = QVPointApplyAffineTransform(QVPointApplyAffineTransform(originInText, tm), ctm);
    // A negative font size turns the glyphs by half a turn. As qv_textEmSize returns the size
    // without its sign, the sign has to be carried here.
    if (state->getFontSize() < 0) {
        m.a = -m.a;
        m.b = -m.b;
        m.c = -m.c;
        m.d = -m.d;
    }
    // The origin has already passed through both matrices, so it replaces the translation; adding
    // it would count their offsets twice.
    m.tx = origin.x;
    m.ty = origin.y;
    return QVAffineTransformConcat(m, pageTransform);
}

// Gives the font size without its sign, multiplied by the font's em scale. Without a font or an
// extension the plain size is returned. Scaling by the text matrix is not included.
float qv_textEmSize(const ::GfxState* state, GfxFontExtension* extension)
{
    const double size = std::fabs(state->getFontSize());
    ::GfxFont* font = state->getFont().get();
    if (!font || !extension)
        return static_cast<float>(size);
    return static_cast<float>(size * extension->emScale(*font));
}

// Looks up the font's extension in the scanner's table first; with no font or no scanner it passes
// null, which gives the unscaled size.
float qv_textEmSize(::GfxState* state, XPDFScanner* scanner, ::XRef* xref)
{
    ::GfxFont* font = state->getFont().get();
    GfxFontExtension* extension =
        font && scanner ? &scanner->fontExtensionTable()->extensionFor(*font, xref) : nullptr;
    return qv_textEmSize(state, extension);
}

// Tells whether showing text would leave no mark. The low two bits of the render mode choose the
// paint: 0 fill, 1 stroke, 2 both, 3 neither, the last being invisible at any opacity. In mode 2
// one visible paint is enough, so fill 0 with stroke 1 is visible. Opacity below 0.01 counts as
// none.
bool qv_textIsInvisible(const ::GfxState* state)
{
    constexpr double kLeastVisibleOpacity = 0.01;
    const int render = state->getRender();
    // Text that joins the clipping path affects what is painted later, so it is not reported as
    // invisible, even when it is neither filled nor stroked.
    if (render & kTextRenderClip)
        return false;
    const bool fillShows = state->getFillOpacity() >= kLeastVisibleOpacity;
    const bool strokeShows = state->getStrokeOpacity() >= kLeastVisibleOpacity;
    switch (render & 3) {
    case 0:
        return !fillShows;
    case 1:
        return !strokeShows;
    case 2:
        return !fillShows && !strokeShows;
    default:
        return true;
    }
}

} // namespace qv
