/*
 * Stores a vector path as one growing array of elements and answers questions about its extent,
 * subpaths and direction. The append methods reserve room first, which also drops what was cached
 * from the elements, and only then write. Extremes, subpath boxes and the grid are worked out on
 * demand and kept in mutable members, so even const calls write to the object. Region queries go
 * from the subpath boxes through the grid to an exact test of each candidate. Methods that split
 * the path return new objects, while applyTransform works in place and has to drop the caches
 * itself.
 */
#include "foundation/QVPath.h"

#include "foundation/QVArray.h"
#include "foundation/QVCString.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace qv {

namespace {

constexpr int32_t kInitialCapacity = 8;
constexpr double kAxisAlignedTolerance = 0.01; // points

QVPathElement makeElement(int32_t type, float x1 = 0, float y1 = 0, float x2 = 0, float y2 = 0, float x3 = 0,
                          float y3 = 0)
{
    return {type, x1, y1, x2, y2, x3, y3};
}

void mapPoint(float& x, float& y, float a, float b, float c, float d, float tx, float ty)
{
    // Both results are computed before either is stored, because each needs the old x and the old
    // y. With a = 0, b = 1, c = -1, d = 0 and no translation, (2, 3) becomes (-3, 2).
    const float mappedX = a * x + c * y + tx;
    const float mappedY = b * x + d * y + ty;
    x = mappedX;
    y = mappedY;
}

} // namespace

QVPath::QVPath()
{
    qv_log("QVPath QVPath()");
}

// The capacity becomes the element count, at least 1 when the source had any room: 5 elements in
// room for 8 give room for 5, and the next append doubles that to 10. The cached extremes, boxes
// and grid are not taken over and start unknown.
QVPath::QVPath(const QVPath& other)
    : QVObject(), count(other.count), capacity(other.capacity > 0 ? std::max(other.count, 1) : 0),
      subpathStart(other.subpathStart),
      fillMode(other.fillMode), transform(other.transform), windingCache(0), shapeCache(other.shapeCache)
{
    qv_log("QVPath QVPath()");
    // Room for the elements alone: a page keeps thousands of copies of small
    // paths (its runs, their subpaths, the clips) and most never grow.
    elements = static_cast<QVPathElement*>(qv_callocChecked(capacity, static_cast<int>(sizeof(QVPathElement))));
    if (elements && other.elements && count > 0)
        std::memcpy(elements, other.elements, static_cast<size_t>(count) * sizeof(QVPathElement));
}

QVPath::~QVPath()
{
    qv_log("QVPath ~QVPath()");
    std::free(elements);
    elements = nullptr;
}

QVPath* QVPath::copy() const
{
    return new QVPath(*this);
}

const char* QVPath::staticClassName() const
{
    return "QVPath";
}

// The grid stores indexes into the subpath boxes, so both have to go together. Clearing the vector
// also empties what a caller holds as a reference from subpathBoxes(), so don't keep one across an
// append or a transform.
void QVPath::forgetShape()
{
    shapeCache = 0;
    m_extremesKnown = false;
    m_subpathBoxesKnown = false;
    m_subpathBoxes.clear();
    m_subpathGrid.reset();
}

void QVPath::ensureCapacity(int n)
{
    // Done even when there is room already, since the caller is about to change the elements.
    forgetShape();
    const int64_t needed = static_cast<int64_t>(count) + n;
    if (capacity >= needed)
        return;
    // Doubles until the request fits: from 8 places with 20 needed it goes to 16, then 32. The
    // limit is compared with the doubled figure, so growth that began at 8 reaches 67108864 and
    // the next doubling throws.
    int64_t newCapacity = capacity == 0 ? kInitialCapacity : capacity;
    while (newCapacity < needed)
        newCapacity *= 2;
    if (newCapacity > kMaxCapacity)
        throw std::bad_array_new_length();
    // A failed realloc leaves the old block valid, so elements and capacity change only after
    // success. A successful one may move the block, so references into elements don't survive this
    // call.
    void* grown = std::realloc(elements, static_cast<size_t>(newCapacity) * sizeof(QVPathElement));
    if (!grown)
        throw std::bad_alloc();
    elements = static_cast<QVPathElement*>(grown);
    capacity = static_cast<int32_t>(newCapacity);
}

// Writes without checking for room: ensureCapacity has to come first, which also drops the caches
// that the new element would make stale.
void QVPath::append(const QVPathElement& element)
{
    elements[count] = element;
    ++count;
}

bool QVPath::moveTo(float x, float y)
{
    if (subpathStart == count - 1 && elements[count - 1].type == QVPathElementMoveTo)
        return false;
    ensureCapacity(1);
    // Taken before append raises count, so it is the index of the new moveTo. From then on count
    // is larger than subpathStart; the two are equal only while the path is empty, which is what
    // lineTo, curveTo and close test.
    subpathStart = count;
    append(makeElement(QVPathElementMoveTo, x, y));
    return true;
}

bool QVPath::lineTo(float x, float y)
{
    if (subpathStart == count)
        return false;
    ensureCapacity(1);
    append(makeElement(QVPathElementLineTo, x, y));
    return true;
}

bool QVPath::curveTo(float cx1, float cy1, float cx2, float cy2, float x, float y)
{
    if (subpathStart == count)
        return false;
    ensureCapacity(3);
    append(makeElement(QVPathElementCurveTo, cx1, cy1, cx2, cy2, x, y));
    return true;
}

bool QVPath::close()
{
    if (subpathStart == count)
        return false;
    if (elements[count - 1].type == QVPathElementClose)
        return true;
    ensureCapacity(1);
    QVPathElement element = elements[count - 1];
    element.type = QVPathElementClose;
    append(element);
    return true;
}

bool QVPath::addRect(float x, float y, float width, float height)
{
    moveTo(x, y);
    lineTo(x + width, y);
    lineTo(x + width, y + height);
    return lineTo(x, y + height);
}

namespace {

// Calls widen with each point an element names (a curve's control points
// too); a close names none.
template <typename Widen>
void widenByPoints(const QVPathElement& e, Widen&& widen)
{
    switch (e.type) {
    case QVPathElementMoveTo:
    case QVPathElementLineTo:
        widen(e.x1, e.y1);
        break;
    case QVPathElementQuadCurveTo:
        widen(e.x1, e.y1);
        widen(e.x2, e.y2);
        break;
    case QVPathElementCurveTo:
        widen(e.x1, e.y1);
        widen(e.x2, e.y2);
        widen(e.x3, e.y3);
        break;
    default:
        break;
    }
}

} // namespace

// Starts at the first element's point and widens over the rest. fminf and fmaxf prefer a number to
// a NaN, so one NaN coordinate doesn't spoil the box. On false the four outputs are left
// unwritten, so callers must check the result or the count.
bool QVPath::extremes(float* minX, float* minY, float* maxX, float* maxY) const
{
    if (count <= 0 || !elements)
        return false;
    float x0 = elements[0].x1, x1 = elements[0].x1;
    float y0 = elements[0].y1, y1 = elements[0].y1;
    auto widen = [&](float x, float y) {
        x0 = std::fminf(x0, x);
        x1 = std::fmaxf(x1, x);
        y0 = std::fminf(y0, y);
        y1 = std::fmaxf(y1, y);
    };
    for (int32_t i = 1; i < count; ++i) {
        const QVPathElement& e = elements[i];
        widenByPoints(e, widen);
    }
    *minX = x0;
    *minY = y0;
    *maxX = x1;
    *maxY = y1;
    return true;
}

QVRect QVPath::boundingBox() const
{
    float minX, minY, maxX, maxY;
    if (!extremes(&minX, &minY, &maxX, &maxY))
        return {{0, 0}, {0, 0}};
    return {{minX, minY}, {maxX - minX, maxY - minY}};
}

void QVPath::applyTransform(float a, float b, float c, float d, float tx, float ty)
{
    for (int32_t i = 0; i < count; ++i) {
        QVPathElement& e = elements[i];
        switch (e.type) {
        case QVPathElementCurveTo:
            // The cases fall through from the type with the most points to those with the fewest:
            // a cubic curve maps its third, second and first point, a line only its first.
            mapPoint(e.x3, e.y3, a, b, c, d, tx, ty);
            [[fallthrough]];
        case QVPathElementQuadCurveTo:
            mapPoint(e.x2, e.y2, a, b, c, d, tx, ty);
            [[fallthrough]];
        case QVPathElementMoveTo:
        case QVPathElementLineTo:
            mapPoint(e.x1, e.y1, a, b, c, d, tx, ty);
            break;
        default:
            break;
        }
    }
    // The points changed but count did not, so the count kept beside each cache can't reveal it.
    forgetShape();
}

QVPath* QVPath::copyByApplyingTransform(QVAffineTransform t) const
{
    QVPath* path = new QVPath(*this);
    path->applyTransform(t.a, t.b, t.c, t.d, t.tx, t.ty);
    return path;
}

QVRect QVPath::boundingBoxApplyingTransform(QVAffineTransform t) const
{
    if (count <= 0 || !elements)
        return {{0, 0}, {0, 0}};
    // Under a rotation or skew the box of the mapped corners can be larger than the box of the
    // mapped points, so only transforms that take axes to axes may use the corners.
    const bool keepsAxes = (t.b == 0.0f && t.c == 0.0f) || (t.a == 0.0f && t.d == 0.0f);
    if (keepsAxes) {
        if (!m_extremesKnown || m_extremesCount != count) {
            extremes(&m_extremes[0], &m_extremes[1], &m_extremes[2], &m_extremes[3]);
            m_extremesKnown = true;
            m_extremesCount = count;
        }
        // An infinite extreme times a zero factor is NaN, which would spoil the corners, so such
        // paths are mapped point by point below.
        bool finite = true;
        for (float v : m_extremes)
            finite = finite && std::isfinite(v);
        if (finite) {
            // Each mapped coordinate then depends on one coordinate of the
            // point alone and rounds monotonically with it, so the mapped
            // corners of the extremes are the mapped points' extremes.
            float minX = 0, maxX = 0, minY = 0, maxY = 0;
            // Bit 0 of i picks the smaller or larger x, bit 1 the same for y, which visits all
            // four corners. For x from 1 to 3 and y from 2 to 5, a = -2 and d = 1 give x values of
            // -2 and -6, so the box starts at (-6, 2) and measures 4 by 3.
            for (int i = 0; i < 4; ++i) {
                float x = m_extremes[(i & 1) ? 2 : 0];
                float y = m_extremes[(i & 2) ? 3 : 1];
                mapPoint(x, y, t.a, t.b, t.c, t.d, t.tx, t.ty);
                minX = i == 0 ? x : std::fminf(minX, x);
                maxX = i == 0 ? x : std::fmaxf(maxX, x);
                minY = i == 0 ? y : std::fminf(minY, y);
                maxY = i == 0 ? y : std::fmaxf(maxY, y);
            }
            return {{minX, minY}, {maxX - minX, maxY - minY}};
        }
    }
    QVPath* mapped = copyByApplyingTransform(t);
    const QVRect box = mapped->boundingBox();
    mapped->release();
    return box;
}

const std::vector<QVPath::SubpathBox>& QVPath::subpathBoxes() const
{
    if (m_subpathBoxesKnown && m_subpathBoxesCount == count)
        return m_subpathBoxes;
    m_subpathBoxes.clear();
    float minX = 0, maxX = 0, minY = 0, maxY = 0;
    auto widen = [&](float x, float y) {
        minX = std::fminf(minX, x);
        maxX = std::fmaxf(maxX, x);
        minY = std::fminf(minY, y);
        maxY = std::fmaxf(maxY, y);
    };
    // A moveTo stores the finished box of the subpath before it, opens a new entry and restarts
    // the running extremes at its own point; the last box is stored after the loop. Move, line,
    // line, move, line gives the ranges [0, 3) and [3, 5).
    for (int32_t i = 0; i < count; ++i) {
        const QVPathElement& e = elements[i];
        if (e.type == QVPathElementMoveTo) {
            if (!m_subpathBoxes.empty())
                m_subpathBoxes.back().box = {{minX, minY}, {maxX - minX, maxY - minY}};
            m_subpathBoxes.push_back({i, i + 1, {{0, 0}, {0, 0}}});
            minX = maxX = e.x1;
            minY = maxY = e.y1;
            continue;
        }
        if (m_subpathBoxes.empty())
            continue;
        m_subpathBoxes.back().end = i + 1;
        widenByPoints(e, widen);
    }
    if (!m_subpathBoxes.empty())
        m_subpathBoxes.back().box = {{minX, minY}, {maxX - minX, maxY - minY}};
    m_subpathBoxesKnown = true;
    m_subpathBoxesCount = count;
    return m_subpathBoxes;
}

namespace {

// A subpath box is placed in at most this many cells of the grid; a larger
// one is tried for every region.
constexpr int64_t kMaxCellsPerBox = 16;
// Cells along each side of the grid: about the square root of the subpaths.
constexpr int32_t kMaxGridSide = 256;

bool isFiniteRect(QVRect r)
{
    return std::isfinite(r.origin.x) && std::isfinite(r.origin.y) && std::isfinite(r.size.width) &&
           std::isfinite(r.size.height);
}

bool boxMeetsRegion(QVRect box, QVRect region)
{
    // Strict comparisons let touching edges count: a box ending at x = 10 meets a region starting
    // there. A comparison with NaN is false, so it can't rule a box out.
    return !(QVRectGetMaxX(box) < QVRectGetMinX(region) || QVRectGetMinX(box) > QVRectGetMaxX(region) ||
             QVRectGetMaxY(box) < QVRectGetMinY(region) || QVRectGetMinY(box) > QVRectGetMaxY(region));
}

} // namespace

// The subpath boxes in the path's own space, bucketed in a grid of cells over
// the box of them all. Boxes that are not finite or too wide for a few cells
// are kept apart and tried every time.
struct QVPath::SubpathGrid {
    double minX = 0, minY = 0, maxX = 0, maxY = 0, cellWidth = 1, cellHeight = 1;
    int32_t columns = 1, rows = 1;
    double reach = 0; // the largest coordinate's size, for rounding margins
    std::vector<std::vector<int32_t>> cells;
    std::vector<int32_t> always;
    std::vector<uint32_t> seen; // by subpath: the query that found it last
    uint32_t query = 0;

    int32_t column(double x) const
    {
        // Clamped while still a double, because converting an out-of-range value to int32_t is
        // undefined. Coordinates beyond the grid land in its border cells. With minX 0, cellWidth
        // 20 and 10 columns, x = 45 gives 2, and x = 200 gives 10, clamped to 9.
        return static_cast<int32_t>(std::clamp(std::floor((x - minX) / cellWidth), 0.0, double(columns - 1)));
    }
    int32_t row(double y) const
    {
        return static_cast<int32_t>(std::clamp(std::floor((y - minY) / cellHeight), 0.0, double(rows - 1)));
    }

    explicit SubpathGrid(const std::vector<QVPath::SubpathBox>& boxes)
    {
        seen.assign(boxes.size(), 0);
        bool any = false;
        // Only finite boxes shape the grid, as a single infinite one would make the cells
        // infinitely large.
        for (const QVPath::SubpathBox& b : boxes) {
            if (!isFiniteRect(b.box))
                continue;
            const double x0 = QVRectGetMinX(b.box), x1 = QVRectGetMaxX(b.box);
            const double y0 = QVRectGetMinY(b.box), y1 = QVRectGetMaxY(b.box);
            minX = any ? std::min(minX, x0) : x0;
            minY = any ? std::min(minY, y0) : y0;
            maxX = any ? std::max(maxX, x1) : x1;
            maxY = any ? std::max(maxY, y1) : y1;
            any = true;
        }
        const auto side = static_cast<int32_t>(
            std::clamp(std::ceil(std::sqrt(static_cast<double>(boxes.size()))), 1.0, double(kMaxGridSide)));
        columns = rows = side;
        // The lower limit keeps column() and row() from dividing by zero when the boxes have no
        // extent along an axis.
        cellWidth = std::max((maxX - minX) / side, 1e-30);
        cellHeight = std::max((maxY - minY) / side, 1e-30);
        reach = std::max({std::fabs(minX), std::fabs(minY), std::fabs(maxX), std::fabs(maxY)});
        cells.resize(static_cast<size_t>(columns) * static_cast<size_t>(rows));
        for (size_t i = 0; i < boxes.size(); ++i) {
            const QVRect box = boxes[i].box;
            if (!isFiniteRect(box)) {
                always.push_back(static_cast<int32_t>(i));
                continue;
            }
            const int32_t c0 = column(QVRectGetMinX(box)), c1 = column(QVRectGetMaxX(box));
            const int32_t r0 = row(QVRectGetMinY(box)), r1 = row(QVRectGetMaxY(box));
            // A box over 5 by 4 cells would need 20 entries and goes to the always list; one over
            // 5 by 3 is stored in all 15.
            if (int64_t(c1 - c0 + 1) * (r1 - r0 + 1) > kMaxCellsPerBox) {
                always.push_back(static_cast<int32_t>(i));
                continue;
            }
            for (int32_t r = r0; r <= r1; ++r)
                for (int32_t c = c0; c <= c1; ++c)
                    cells[static_cast<size_t>(r) * columns + c].push_back(static_cast<int32_t>(i));
        }
    }
};

void QVPath::subpathsMeetingRegion(QVAffineTransform t, QVRect region, std::vector<int32_t>* found) const
{
    found->clear();
    const std::vector<SubpathBox>& boxes = subpathBoxes();
    auto test = [&](int32_t i) {
        // Exactly the test of a walk over every subpath.
        const QVRect mapped = QVRectApplyAffineTransform(boxes[static_cast<size_t>(i)].box, t);
        return boxMeetsRegion(mapped, region) || !isFiniteRect(mapped);
    };
    // The region in the path's own space, when t keeps the axes apart and
    // can be undone: a box meets the region there when its mapped box meets
    // it on the page (up to rounding, which a margin covers).
    double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    double shift = 0; // the translation's size in the path's own space
    bool placed = isFiniteRect(region) && boxes.size() > 1;
    const double rx0 = QVRectGetMinX(region), rx1 = QVRectGetMaxX(region);
    const double ry0 = QVRectGetMinY(region), ry1 = QVRectGetMaxY(region);
    // The inverse divides by both remaining factors, so neither may be zero. With a = 2 and tx =
    // 10, a region from x = 20 to 40 becomes 5 to 15.
    if (placed && t.b == 0.0f && t.c == 0.0f && t.a != 0.0f && t.d != 0.0f) {
        x0 = (rx0 - t.tx) / t.a, x1 = (rx1 - t.tx) / t.a;
        y0 = (ry0 - t.ty) / t.d, y1 = (ry1 - t.ty) / t.d;
        shift = std::fabs(double(t.tx) / t.a) + std::fabs(double(t.ty) / t.d);
    } else if (placed && t.a == 0.0f && t.d == 0.0f && t.b != 0.0f && t.c != 0.0f) {
        // x' = c·y + tx, y' = b·x + ty
        y0 = (rx0 - t.tx) / t.c, y1 = (rx1 - t.tx) / t.c;
        // The axes are exchanged here: the region's x range gives the path's y range, and its y
        // range gives the path's x range.
        x0 = (ry0 - t.ty) / t.b, x1 = (ry1 - t.ty) / t.b;
        shift = std::fabs(double(t.tx) / t.c) + std::fabs(double(t.ty) / t.b);
    } else {
        placed = false;
    }
    // A NaN factor or an infinite translation gets past the comparisons above and shows up here;
    // every box is then tested in index order.
    if (!placed || !std::isfinite(x0) || !std::isfinite(x1) || !std::isfinite(y0) || !std::isfinite(y1) ||
        !std::isfinite(shift)) {
        for (int32_t i = 0; i < static_cast<int32_t>(boxes.size()); ++i)
            if (test(i))
                found->push_back(i);
        return;
    }
    // A negative factor reverses the range: a = -2 with tx = 10 takes 20 to 40 onto -5 to -15.
    if (x0 > x1)
        std::swap(x0, x1);
    if (y0 > y1)
        std::swap(y0, y1);
    if (!m_subpathGrid)
        m_subpathGrid = std::make_unique<SubpathGrid>(boxes);
    SubpathGrid& grid = *m_subpathGrid;
    // Single-precision rounding of the page's and the path's coordinates.
    const double margin = 1e-4 * (grid.reach + shift +
                                  std::max({std::fabs(x0), std::fabs(x1), std::fabs(y0), std::fabs(y1)})) +
                          1e-6;
    // Widening can only add candidates, which the exact test then turns away, while too narrow a
    // range would lose matches. A reach of 600, a shift of 5 and a largest bound of 395 give a
    // margin of 0.100001.
    x0 -= margin, y0 -= margin, x1 += margin, y1 += margin;
    // A new number makes every mark in seen stale without clearing the vector. After a wrap to 0
    // old marks could match again, so they are cleared and counting resumes at 1; 0 stands for not
    // yet seen.
    if (++grid.query == 0) {
        std::fill(grid.seen.begin(), grid.seen.end(), 0u);
        grid.query = 1;
    }
    // A box stored in several cells comes up once for each; the mark lets it be tested and
    // reported only once.
    auto consider = [&](int32_t i) {
        if (grid.seen[static_cast<size_t>(i)] == grid.query)
            return;
        grid.seen[static_cast<size_t>(i)] = grid.query;
        if (test(i))
            found->push_back(i);
    };
    // Tried even when the region misses the grid, because boxes that are not finite took no part
    // in the grid's extent.
    for (int32_t i : grid.always)
        consider(i);
    const bool meetsGrid = !(x1 < grid.minX || y1 < grid.minY || x0 > grid.maxX || y0 > grid.maxY);
    if (meetsGrid) {
        const int32_t c0 = grid.column(x0), c1 = grid.column(x1);
        const int32_t r0 = grid.row(y0), r1 = grid.row(y1);
        for (int32_t r = r0; r <= r1; ++r)
            for (int32_t c = c0; c <= c1; ++c)
                for (int32_t i : grid.cells[static_cast<size_t>(r) * grid.columns + c])
                    consider(i);
    }
    // Candidates come from the always list and then cell by cell, so index order has to be
    // restored.
    std::sort(found->begin(), found->end());
}

QVArray* QVPath::subpaths() const
{
    QVArray* result = new QVArray();
    QVPath* current = nullptr; // held by the array alone
    for (int32_t i = 0; i < count; ++i) {
        const QVPathElement& e = elements[i];
        if (e.type == QVPathElementMoveTo) {
            current = new QVPath();
            current->fillMode = fillMode;
            current->transform = transform;
            current->moveTo(e.x1, e.y1);
            result->addObject(current);
            // Only after addObject: the array's hold keeps the object alive while the following
            // elements are still added through current.
            current->release();
            continue;
        }
        if (!current)
            continue;
        switch (e.type) {
        case QVPathElementLineTo:
            current->lineTo(e.x1, e.y1);
            break;
        case QVPathElementQuadCurveTo:
            current->curveTo(e.x1, e.y1, e.x2, e.y2, e.x2, e.y2);
            break;
        case QVPathElementCurveTo:
            current->curveTo(e.x1, e.y1, e.x2, e.y2, e.x3, e.y3);
            break;
        case QVPathElementClose:
            current->close();
            break;
        default:
            break;
        }
    }
    return result;
}

// The points (0, 0), (0, 10), (10, 10), (10, 0) give the terms 0, 200, 0 and 0, so the result is
// clockwise; in reverse order the sum is -200. The modulo joins the last point to the first, and
// with count 0 the loop never reaches it.
int32_t qv_polygonOrientation(const QVPoint* points, int count)
{
    double sum = 0.0;
    for (int i = 0; i < count; ++i) {
        const QVPoint& p = points[i];
        const QVPoint& q = points[(i + 1) % count];
        const float term = (q.y + p.y) * (q.x - p.x);
        sum += term;
    }
    return sum > 0.0 ? QVPath::kWindingClockwise : QVPath::kWindingCounterClockwise;
}

int32_t QVPath::windingDirection()
{
    if (windingCache != 0)
        return windingCache;
    // Each element adds at most one point and a moveTo starts again at 0, so count places are
    // enough. At least one is requested because malloc(0) may return null, which would look like a
    // failure.
    QVPoint* points = static_cast<QVPoint*>(std::malloc(static_cast<size_t>(count > 0 ? count : 1) * sizeof(QVPoint)));
    if (!points)
        return 0;

    int n = 0;
    bool started = false;
    QVPoint start{0, 0};
    // True when the walk may go on.
    auto finish = [&]() {
        // windingCache doubles as the running result: the first subpath sets it, an equal one
        // leaves it, and the first that differs makes it kWindingMixed and ends the walk, since
        // nothing later can change that.
        const int32_t orientation = qv_polygonOrientation(points, n);
        if (windingCache == 0) {
            windingCache = orientation;
        } else if (orientation != windingCache) {
            windingCache = kWindingMixed;
            return false;
        }
        return true;
    };

    bool stopped = false;
    for (int32_t i = 0; i < count && !stopped; ++i) {
        const QVPathElement& e = elements[i];
        switch (e.type) {
        case QVPathElementMoveTo:
            if (started && !finish()) {
                stopped = true;
                break;
            }
            started = true;
            n = 0;
            start = {e.x1, e.y1};
            points[n++] = start;
            break;
        case QVPathElementLineTo:
        case QVPathElementQuadCurveTo:
        case QVPathElementCurveTo:
            points[n++] = {e.x1, e.y1};
            break;
        case QVPathElementClose:
            points[n++] = start;
            break;
        default:
            break;
        }
    }
    // The last subpath has no moveTo after it to trigger its evaluation.
    if (!stopped)
        finish();
    std::free(points);
    return windingCache;
}

QVArray* QVPath::axisAlignedSubpaths(bool closeEach) const
{
    QVArray* result = new QVArray();
    QVPath* current = nullptr; // held by the array alone
    for (int32_t i = 0; i < count; ++i) {
        const QVPathElement& e = elements[i];
        switch (e.type) {
        case QVPathElementMoveTo:
            if (current && closeEach)
                current->close();
            current = new QVPath();
            current->fillMode = fillMode;
            current->transform = transform;
            current->moveTo(e.x1, e.y1);
            result->addObject(current);
            current->release();
            break;
        case QVPathElementLineTo: {
            if (!current) {
                // Releasing the array also lets go of the subpaths built so far, which nothing
                // else holds.
                result->release();
                return nullptr;
            }
            const QVPathElement& last = current->elements[current->count - 1];
            // Both differences are taken before lineTo, which may move the array that last refers
            // into.
            const float dx = e.x1 - last.x1;
            const float dy = e.y1 - last.y1;
            // One small difference is enough: from (0, 0), a line to (50, 0.005) passes as
            // horizontal, while one to (50, 0.02) makes the whole call return null.
            if (std::fabs(static_cast<double>(dx)) < kAxisAlignedTolerance
                || std::fabs(static_cast<double>(dy)) < kAxisAlignedTolerance) {
                current->lineTo(e.x1, e.y1);
            } else {
                result->release();
                return nullptr;
            }
            break;
        }
        case QVPathElementClose:
            if (current)
                current->close();
            break;
        case QVPathElementQuadCurveTo:
        case QVPathElementCurveTo:
            result->release();
            return nullptr;
        default:
            break;
        }
    }
    if (current && closeEach)
        current->close();
    return result;
}

} // namespace qv
