// Free functions the format exporters share: page-box geometry with an A4
// fallback, conversions from the PDF object layer's values, small geometric
// tests on points and segments, equality tests with tolerances for the Word
// exporter's property records, the naming of dash patterns, and the
// WordprocessingML attribute texts of enumeration values.
//
// None keeps state; all may be called from any thread.
#pragma once

#include "foundation/QVGeometry.h"

#include <cmath>
#include <cstdint>
#include <cstring>

class Page;
class GooString;
class GfxState;
class XRef;
struct GfxRGB;

namespace qv {

class GfxFontExtension;
class XPDFScanner;
class QVArray;
class QVColor;
class QVPath;
class QVString;

// Page boxes.
enum QVPageBoxType : int32_t {
    QVPageBoxMedia = 0,
    QVPageBoxCrop = 1, // also every value not listed here
    QVPageBoxBleed = 2,
    QVPageBoxTrim = 3,
    QVPageBoxArt = 4,
};

// The chosen box of the page as (x, y, width, height); A4 (0, 0, 595, 842)
// when the box is infinite or has no width or no height; x with y and width
// with height swapped when the rotation (taken modulo 360) is 90 or 270.
QVRect qv_pageBoxRect(const ::Page* page, int32_t boxType, int32_t rotation);
// The media box under the page's own rotation.
QVRect qv_rotatedMediaBoxRect(const ::Page* page);

// An autoreleased opaque colour of the 16.16 fixed-point components; null for
// null.
QVColor* qv_colorFromGfxRGB(const ::GfxRGB* rgb);

// A PDF string or name as an autoreleased UTF-8 string; null for null or an
// empty string. Text that is already UTF-8 is taken as it is; UTF-16 with a
// byte-order mark is converted; other bytes are read as GBK (GB18030) when
// they are valid there, else as PDFDocEncoding, so a name is never lost.
QVString* qv_stringFromGString(const ::GooString* string);

// The text transform of the glyph at the state's text position advanced by
// (dx, dy) in text space (rise included), followed by pageTransform: text
// space to the page's display space. A negative font size draws the glyphs
// turned over: the transform then holds that half turn, so that with the
// size of qv_textEmSize its boxes and angles are those of the glyphs drawn.
QVAffineTransform qv_textDisplayTransform(const ::GfxState* state, QVAffineTransform pageTransform, float dx,
                                          float dy);
// The size the state's glyphs are drawn at, for the boxes of text under
// qv_textDisplayTransform: the font size without its sign, in ems of the
// font (GfxFontExtension::emScale; one text space unit without extension).
float qv_textEmSize(const ::GfxState* state, GfxFontExtension* extension);
// The same, with the state's font's extension looked up in the scanner's
// table (none without a scanner or a font).
float qv_textEmSize(::GfxState* state, XPDFScanner* scanner, ::XRef* xref);
// Text that paints nothing a reader sees: rendering mode 3, or a fill (and
// stroke) too transparent to show (below 0.01). Text that adds its glyphs to
// the clip (modes 4 to 7) is seen through what is painted after it.
bool qv_textIsInvisible(const ::GfxState* state);
// The move-to and line-to points of the path as QVPointClass objects, in a
// new array the caller owns (retain count 1). A path with a curve gives an
// empty array.
QVArray* qv_polygonPointsFromPath(const QVPath* path);

// True when the triangle is so flat that one corner lies on (or, within
// `limit`, near) the opposite side and the short side is at most `limit`.
bool qv_isDegenerateTriangle(float x1, float y1, float x2, float y2, float x3, float y3, float limit);
bool qv_rectsEqualWithTolerance(float x1, float y1, float w1, float h1, float x2, float y2, float w2, float h2,
                                float tolerance);
// Points of a point list: x, y pairs.
bool qv_pointsHaveSameY(const QVPoint* points, int32_t count);
bool qv_pointsHaveSameX(const QVPoint* points, int32_t count);
// 4 to 7 points whose first four make the edges of an axis-aligned rectangle.
bool qv_pointsFormAxisAlignedRect(const QVPoint* points, int32_t count, float tolerance);
bool qv_pointsAreCollinear(const QVPoint* points, int32_t count);
// Half the summed absolute x and y extents of the width under the matrix,
// never below 0.1.
float qv_transformedLineWidth(float width, float a, float b, float c, float d);
// Length by which two close parallel (both vertical or both horizontal)
// segments overlap; 0 when they are not close within `gap`, not parallel or
// do not overlap.
float qv_parallelSegmentsOverlap(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                                 float gap);
float qv_distance(float x1, float y1, float x2, float y2);
bool qv_isAxisAlignedSegment(float x1, float y1, float x2, float y2);
const char* qv_boolString(bool value);
// Effective thickness of a border of style n and width v: k × round(4v) / 4
// with k 0 (none), 1 (single), 2 (double styles 15-22) or 3 (triple, 23+).
float qv_scaledQuarterRound(int32_t n, float v);

// Integer rectangles (or colours): four values each.
bool qv_intRectsNearlyEqual(const int32_t a[4], const int32_t b[4]);
bool qv_intRectsEqualWithTolerance(const int32_t a[4], const int32_t b[4], int32_t tolerance);

// A border line record: style, width in points, colour (four int32: red,
// green, blue, alpha), shadow flag, distance from the text in points. The
// Word exporter's border record has this layout; the comparison takes any
// record with these fields.
template <typename Border>
bool qv_lineStylesEqual(const Border& a, const Border& b);

// The cell-border record compared by qv_cellBordersEqual.
struct QVCellBorderRecord {
    int32_t reserved;  // not compared
    int32_t values[4]; // compared within 5
    int32_t box[4];    // nearly equal
    int32_t kind;
};
bool qv_cellBordersEqual(QVCellBorderRecord a, QVCellBorderRecord b);

// Two run-property records of the Word exporter are equal for the layout when
// font slot 0 has the same bytes, the sizes differ by at most 1.0 and the
// colour, highlight flag, highlight colour, bold, italic, underline, strike,
// vertical alignment and hidden flag are equal. Takes any record with the
// fields fontNames (char[n][m], or slots that read as C strings), size, color, highlighted, highlightColor,
// bold, italic, underline, strike, vertAlign, hidden.
template <typename RunProperties>
bool qv_runPropertiesEqual(const RunProperties& a, const RunProperties& b);

// The line-dash name of a PDF dash array (QVNumber lengths) drawn at
// lineWidth: Word 2006 names for version 2006, DrawingML names otherwise;
// null for a null or empty array.
const char* qv_dashTypeName(const QVArray* dashes, float lineWidth, int32_t version);

// The preset dash whose lengths, in line widths, are those of a PDF dash
// array (QVNumber lengths; an odd array repeats once) drawn at lineWidth,
// each within a sixth: a VML name ("shortdot", "dash", ...) or, with
// drawingML, a DrawingML one ("sysDot", "dash", ...). Null when no preset
// keeps the lengths, or for a null or empty array.
const char* qv_presetDashOfLengths(const QVArray* dashes, float lineWidth, bool drawingML);

// WordprocessingML attribute texts; an index outside the table gives the
// default value noted.
const char* qv_wmlAnchorName(int32_t index);         // "none"
const char* qv_wmlBorderStyleName(int32_t index);    // "none"
const char* qv_wmlLineRuleName(int32_t index);       // "auto"
const char* qv_wmlTableLayoutName(int32_t index);    // "fixed"
const char* qv_wmlVMergeName(int32_t index);         // "continue"
const char* qv_wmlShadingPatternName(int32_t index); // "clear"
const char* qv_wmlHAlignName(int32_t index);         // "left"
const char* qv_wmlVAlignName(int32_t index);         // "top"
const char* qv_wmlWidthTypeName(int32_t index);      // "auto"
const char* qv_wmlJustificationName(int32_t index);  // "left"

// ---------------------------------------------------------------------------

namespace detail {
// The four int32 components of a colour field of a record.
template <typename Color>
void colorComponents(const Color& color, int32_t out[4])
{
    static_assert(sizeof(Color) == 4 * sizeof(int32_t), "a colour is four int32 components");
    std::memcpy(out, &color, sizeof(Color));
}

// Font slot texts: a character field is read up to its size; a slot that
// reads as a terminated C string, whole.
template <size_t N>
bool sameFontSlot(const char (&a)[N], const char (&b)[N])
{
    return std::strncmp(a, b, N) == 0;
}
template <typename Slot>
bool sameFontSlot(const Slot& a, const Slot& b)
{
    return a == b || std::strcmp(a, b) == 0;
}
} // namespace detail

template <typename Border>
bool qv_lineStylesEqual(const Border& a, const Border& b)
{
    int32_t colorA[4], colorB[4];
    detail::colorComponents(a.color, colorA);
    detail::colorComponents(b.color, colorB);
    return a.style == b.style && a.width == b.width && qv_intRectsNearlyEqual(colorA, colorB) &&
           a.shadow == b.shadow && a.space == b.space;
}

template <typename RunProperties>
bool qv_runPropertiesEqual(const RunProperties& a, const RunProperties& b)
{
    if (!detail::sameFontSlot(a.fontNames[0], b.fontNames[0]))
        return false;
    if (std::fabs(a.size - b.size) > 1.0f)
        return false;
    int32_t x[4], y[4];
    detail::colorComponents(a.color, x);
    detail::colorComponents(b.color, y);
    if (std::memcmp(x, y, sizeof x) != 0)
        return false;
    if (a.highlighted != b.highlighted)
        return false;
    detail::colorComponents(a.highlightColor, x);
    detail::colorComponents(b.highlightColor, y);
    if (std::memcmp(x, y, sizeof x) != 0)
        return false;
    return a.bold == b.bold && a.italic == b.italic && a.underline == b.underline && a.strike == b.strike &&
           a.vertAlign == b.vertAlign && a.hidden == b.hidden;
}

} // namespace qv
