// The grid of frames: a frame finds every item whose frame comes within the
// margin of it, wherever it stands (negative places, frames given with
// negative sizes, frames across many cells), and items or frames that are
// not finite or very large meet everything.
#include "layout/runs/QVDocxRectGrid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

using namespace qv;

namespace {

std::set<int32_t> near(const QVDocxRectGrid& grid, QVRect frame, float margin)
{
    std::set<int32_t> found;
    grid.anyNear(frame, margin, [&](int32_t item) {
        found.insert(item);
        return false;
    });
    return found;
}

TEST(DocxRectGridTest, FindsEveryItemWithinTheMargin)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    QVDocxRectGrid grid;
    grid.add({{0, 0}, {10, 10}}, 0);
    grid.add({{-100, -40}, {20, 5}}, 1);       // negative places
    grid.add({{300, 300}, {-50, -50}}, 2);     // a negative size: 250..300
    grid.add({{-5000, 100}, {10000, 1}}, 3);   // across too many cells: near everything
    grid.add({{nan, 0}, {1, 1}}, 4);           // not finite: near everything
    grid.add({{33, 33}, {1, 1}}, 5);

    struct Case {
        const char* name;
        QVRect frame;
        float margin;
        std::set<int32_t> mustFind;
        std::set<int32_t> mayFind;  // beyond the margin, but in a shared cell
    };
    const Case cases[] = {
        {"touching the first", {{10, 10}, {5, 5}}, 0.0f, {0}, {5}},
        {"3 beyond the first, margin 4", {{13, 0}, {2, 2}}, 4.0f, {0}, {5}},
        {"negative places", {{-79, -36}, {1, 1}}, 1.0f, {1}, {}},
        {"inside a frame of negative size", {{260, 260}, {1, 1}}, 0.0f, {2}, {}},
        {"a frame that is not finite meets all", {{0, nan}, {1, 1}}, 0.0f, {0, 1, 2, 3, 4, 5}, {}},
        {"a very large frame meets all", {{0, 0}, {1e9f, 1}}, 0.0f, {0, 1, 2, 3, 4, 5}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::set<int32_t> everywhere = {3, 4};
        const std::set<int32_t> found = near(grid, c.frame, c.margin);
        for (int32_t item : c.mustFind)
            EXPECT_TRUE(found.count(item)) << item;
        for (int32_t item : everywhere)
            EXPECT_TRUE(found.count(item)) << item;
        for (int32_t item : found)
            EXPECT_TRUE(c.mustFind.count(item) || c.mayFind.count(item) || everywhere.count(item)) << item;
    }
    // The search stops at the first true answer.
    int visited = 0;
    EXPECT_TRUE(grid.anyNear({{0, 0}, {1, 1}}, 0.0f, [&](int32_t) { return ++visited == 1; }));
    EXPECT_EQ(visited, 1);
}

} // namespace
