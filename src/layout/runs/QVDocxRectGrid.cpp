/*
 * Files each item under every 32-unit square cell its frame touches, so that a search reads just
 * the cells around a frame. Frames that cellsOf refuses go to a separate list that each search
 * visits first.
 */
#include "layout/runs/QVDocxRectGrid.h"

#include <algorithm>
#include <cmath>

namespace qv {

namespace {

constexpr float kCellSide = 32.0f;
// Frames reaching over more cells than this a side are near everything.
constexpr float kMaxCellsASide = 256.0f;
// Cell numbers stay far inside the 32-bit range.
constexpr float kMaxCell = 1.0e8f;

} // namespace

void QVDocxRectGrid::add(QVRect frame, int32_t item)
{
    Cells cells;
    if (!cellsOf(frame, 0.0f, &cells)) {
        m_everywhere.push_back(item);
        return;
    }
    m_placed.push_back(item);
    for (int32_t y = cells.y0; y <= cells.y1; ++y)
        for (int32_t x = cells.x0; x <= cells.x1; ++x)
            m_cells[key(x, y)].push_back(item);
}

bool QVDocxRectGrid::cellsOf(QVRect frame, float margin, Cells* cells)
{
    const float ax = frame.origin.x, bx = frame.origin.x + frame.size.width;
    const float ay = frame.origin.y, by = frame.origin.y + frame.size.height;
    if (!std::isfinite(ax) || !std::isfinite(bx) || !std::isfinite(ay) || !std::isfinite(by))
        return false;
    // Floor, not truncation, keeps negative coordinates in their own cells: x from -5 to 40 with
    // no margin gives cells -1 to 1. Taking min and max first lets a frame have a negative width
    // or height.
    const float minX = std::floor((std::min(ax, bx) - margin) / kCellSide);
    const float maxX = std::floor((std::max(ax, bx) + margin) / kCellSide);
    const float minY = std::floor((std::min(ay, by) - margin) / kCellSide);
    const float maxY = std::floor((std::max(ay, by) + margin) / kCellSide);
    // These limits must be tested while the numbers are still floats, since converting one outside
    // the int32_t range is undefined.
    if (maxX - minX >= kMaxCellsASide || maxY - minY >= kMaxCellsASide || std::fabs(minX) > kMaxCell ||
        std::fabs(maxX) > kMaxCell || std::fabs(minY) > kMaxCell || std::fabs(maxY) > kMaxCell)
        return false;
    *cells = Cells{static_cast<int32_t>(minX), static_cast<int32_t>(minY), static_cast<int32_t>(maxX),
                   static_cast<int32_t>(maxY)};
    return true;
}

} // namespace qv
