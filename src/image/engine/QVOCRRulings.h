// Ruling lines of a scanned page: the horizontal and vertical lines that rule
// a table (or stand alone between columns), found in the binary page image
// before recognition. They are lifted out of the image Tesseract reads (a rule
// read as "|" or "l" joins the figures beside it into one word), given to the
// page parsers as line blocks, and tell which cell of a ruled table each
// recognised word lies in.
//
// Every length is in pixels of the page image, origin top left, y downwards.
#pragma once

#include "foundation/QVGeometry.h"

#include <cstdint>
#include <vector>

struct Pix;

namespace qv {

struct QVOCRRuling {
    QVRect box{};
    bool horizontal = false;
    // Across the line.
    float thickness = 0.0f;
    // Its colour, 0..255 (the darker half of its pixels).
    int32_t red = 0, green = 0, blue = 0;
    // The ruled table (rulings that cross or meet one another, of both
    // directions) the ruling belongs to; -1 for a ruling of no such table.
    int32_t grid = -1;
};

// The cell of a ruled table a point lies in: the table, and how many of its
// horizontal rulings lie above the point and vertical rulings to its left (at
// the point's place). grid -1: the point lies in no ruled table.
struct QVOCRCell {
    int32_t grid = -1;
    int32_t row = 0;
    int32_t column = 0;
    bool operator==(const QVOCRCell&) const = default;
};

// The rulings of a page image (grey, colour or 1-bit) at dpi, read straight:
// horizontal lines at least half an inch long, vertical lines at least half
// an inch long or running from one horizontal line to another, none thicker
// than 5 points. Light grey rules count, and breaks of noise in them.
std::vector<QVOCRRuling> qv_ocrFindRulings(Pix* image, int dpi);

// The cell of the rulings' tables at point (grid -1 outside every table).
QVOCRCell qv_ocrCellAt(const std::vector<QVOCRRuling>& rulings, QVPoint point);

// The inside of the cell of the rulings' tables at point: the area between
// the nearest rulings of its table above, below, left and right of the point
// that reach past it. False outside every table or where a side has none.
bool qv_ocrCellInside(const std::vector<QVOCRRuling>& rulings, QVPoint point, QVRect* inside);

// True when a vertical ruling stands between the middles of a and b and
// reaches both of their heights: the two lie on either side of a rule.
bool qv_ocrRulingSeparates(const std::vector<QVOCRRuling>& rulings, QVRect a, QVRect b);

// How far a text box may reach past a ruling and still meet it, at dpi.
float qv_ocrRulingTolerance(int dpi);

} // namespace qv
