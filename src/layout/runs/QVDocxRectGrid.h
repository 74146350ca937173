// Items placed by their frames in the cells of a grid, so that what lies
// near a frame is found without a scan of every item. Frames that are not
// finite, or cover very many cells, are near every frame.
#pragma once

#include "foundation/QVGeometry.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace qv {

class QVDocxRectGrid {
public:
    // Places the item (a number of the caller's) by its frame.
    void add(QVRect frame, int32_t item);

    // Calls visit(item) for the items whose frames may come within margin of
    // the frame, in no particular order and some more than once, until it
    // answers true; true when one did. Every item whose frame comes within
    // margin of it (both ways) is among them.
    template <typename Visit>
    bool anyNear(QVRect frame, float margin, Visit visit) const
    {
        for (int32_t item : m_everywhere)
            if (visit(item))
                return true;
        Cells cells;
        if (!cellsOf(frame, margin, &cells)) {
            for (int32_t item : m_placed)
                if (visit(item))
                    return true;
            return false;
        }
        for (int32_t y = cells.y0; y <= cells.y1; ++y) {
            for (int32_t x = cells.x0; x <= cells.x1; ++x) {
                const auto found = m_cells.find(key(x, y));
                if (found == m_cells.end())
                    continue;
                for (int32_t item : found->second)
                    if (visit(item))
                        return true;
            }
        }
        return false;
    }

private:
    struct Cells {
        int32_t x0, y0, x1, y1;
    };
    static uint64_t key(int32_t x, int32_t y)
    {
        return (static_cast<uint64_t>(static_cast<uint32_t>(x)) << 32) | static_cast<uint32_t>(y);
    }
    // The cells the frame, grown by margin, covers; false when it is not
    // finite or covers too many.
    static bool cellsOf(QVRect frame, float margin, Cells* cells);

    std::unordered_map<uint64_t, std::vector<int32_t>> m_cells;
    // Items of frames placed in no cell, and those placed in cells.
    std::vector<int32_t> m_everywhere;
    std::vector<int32_t> m_placed;
};

} // namespace qv
