// Border lines of pages, tables and cells, and the colour record the
// WordprocessingML property records share. Plain values, copied whole.
#pragma once

#include <cstdint>

namespace qv {

class QVXMLFileWriter;

// Red, green, blue, alpha, each 0..255. Written as "%02X%02X%02X" of red,
// green and blue; alpha is never written.
struct QVDocxColor {
    int32_t red;
    int32_t green;
    int32_t blue;
    int32_t alpha;
};

// What table detection found around the page content: no border, or a
// single-line frame written as the page's border.
enum QVDocxPageBorderKind : int32_t {
    kQVDocxPageBorderNone = 0,
    kQVDocxPageBorderSingle = 2,
};

// One border line.
struct QVDocxBorder {
    // Index of the style name (qv_wmlBorderStyleName); outside 0..26 "none".
    int32_t style;
    // Line width in points.
    float width;
    QVDocxColor color;
    bool shadow;
    // Distance from the text in points.
    float space;

    // The empty element `name` (WordprocessingML namespace) with val, sz
    // (eighths of a point, the width rounded to a quarter point), space (at
    // most 31 points, rounded to a quarter point), color and, when set,
    // shadow "true".
    void writeDocx(QVXMLFileWriter* writer, const char* name) const;
};

// The eight borders in this order: top, left, bottom, right, insideH,
// insideV, tl2br, tr2bl. Pages use the first four, tables six, cells all.
struct QVDocxBorders {
    enum : int32_t { Top, Left, Bottom, Right, InsideH, InsideV, TopLeftToBottomRight, TopRightToBottomLeft, Count };

    QVDocxBorder borders[Count];

    // Every entry: style 0, width 8.0, colour all 0, no shadow, space 0.
    QVDocxBorders& clear();
    // Every entry all zero.
    QVDocxBorders& setNone();
    // top, left, bottom, right, insideH, insideV: "single", width 1.0, black
    // with alpha 0; the diagonals all zero.
    QVDocxBorders& setTableDefaults();
    // top, left, bottom, right as in setTableDefaults; the other four zero.
    QVDocxBorders& setCellDefaults();
};

// "%02X%02X%02X" of the colour's red, green and blue into out (7 bytes).
void qv_docxColorHex(const QVDocxColor& color, char out[7]);

} // namespace qv
