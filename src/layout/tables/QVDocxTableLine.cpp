/*
 * Represents a straight stroke, or a rule merged from several parallel strokes, and works on lists
 * of them. A line starts from its end points and source run; updateGeometry then derives
 * direction, length and frame, and must have run before merging, which reads all three. mergeLines
 * sorts strokes by direction and length, cuts them into narrow bands through collectLineBand, and
 * has mergeLineBand turn each band of several strokes into one parent that keeps them in
 * childLines. Separately, touchingGroups splits a pool into sets of lines connected by touch.
 * Objects are reference counted, and the arrays these list functions build belong to the caller.
 */
#include "layout/tables/QVDocxTableLine.h"

#include "foundation/QVArray.h"
#include "layout/runs/QVDocxRectGrid.h"
#include "layout/runs/QVDocxRunPath.h"
#include "layout/tables/QVDocxTableLineSupport.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>
#include <vector>

namespace qv {

namespace {

// Lines closer than this (points) touch and belong to one grid.
constexpr float kTouchMargin = 3.1f;
// A stroke at least this long (points) takes part in merging.
constexpr float kMergeMinLength = 7.1f;
// Parallel strokes closer than this clear gap (points) draw one rule.
constexpr float kParallelGap = 7.1f;
// Widest band of parallel strokes merged into one rule (points).
constexpr float kBandMax = 15.1f;
// Floor for the band tolerance at small font sizes: size 1 would give 2 points, so 3.1 is used
// instead.
constexpr float kBandMin = 3.1f;
// A line within this of horizontal or vertical counts as strictly so.
constexpr float kStrictAxis = 0.25f;

// The lines a pool is made of: the children of a merged line, else itself.
void appendPoolLines(QVArray* pool, QVDocxTableLine* line)
{
    if (qv_countOf(line->childLines) > 0) {
        // Only one level is opened. A child that has children of its own goes into the pool as it
        // stands.
        for (int32_t k = 0; k < line->childLines->count(); ++k)
            pool->addObject(tableLineAt(line->childLines, k));
    } else {
        pool->addObject(line);
    }
}

// Longest first, and at equal length the smaller y1 first, so that each band starts from the
// longest stroke left. The sort hands over pointers to the array's slots, hence the double
// pointer. Lengths 80, 200 (y 50) and 200 (y 30) come out as 200 (y 30), 200 (y 50), 80.
int compareHorizontalPool(const void* left, const void* right)
{
    const auto* a = *static_cast<QVDocxTableLine* const*>(left);
    const auto* b = *static_cast<QVDocxTableLine* const*>(right);
    if (a->length != b->length)
        return a->length > b->length ? -1 : 1;
    if (a->y1 != b->y1)
        return a->y1 < b->y1 ? -1 : 1;
    return 0;
}

// Same order for vertical strokes, with the smaller x1 deciding between equal lengths.
int compareVerticalPool(const void* left, const void* right)
{
    const auto* a = *static_cast<QVDocxTableLine* const*>(left);
    const auto* b = *static_cast<QVDocxTableLine* const*>(right);
    if (a->length != b->length)
        return a->length > b->length ? -1 : 1;
    if (a->x1 != b->x1)
        return a->x1 < b->x1 ? -1 : 1;
    return 0;
}

} // namespace

// Stores the end points only. Direction, length and frame are not derived from them until
// updateGeometry is called.
QVDocxTableLine::QVDocxTableLine(float newX1, float newY1, float newX2, float newY2)
    : x1(newX1), y1(newY1), x2(newX2), y2(newY2)
{
}

QVDocxTableLine::~QVDocxTableLine()
{
    qv_release(childLines);
    qv_release(runs);
    qv_release(sourceRun);
}

// The copy shares the child and run arrays instead of duplicating their contents, so a run added
// through one line shows up in the other. Geometry is carried over as it is, not derived again.
QVObject* QVDocxTableLine::copy() const
{
    auto* line = new QVDocxTableLine(x1, y1, x2, y2);
    line->childLines = qv_retain(childLines);
    line->runs = qv_retain(runs);
    line->sourceRun = qv_retain(sourceRun);
    line->released = released;
    line->horizontal = horizontal;
    line->length = length;
    line->frame = frame;
    return line;
}

const char* QVDocxTableLine::className() const { return "QVDocxTableLine"; }
const char* QVDocxTableLine::staticClassName() const { return "QVDocxTableLine"; }

void QVDocxTableLine::setSourceRun(QVDocxRunPath* run)
{
    // Retain comes before release so that setting the run already held cannot drop its last
    // reference.
    qv_retain(run);
    qv_release(sourceRun);
    sourceRun = run;
    if (!runs)
        runs = new QVArray();
    // Runs set earlier stay in the list; only sourceRun is replaced. The frame depends on the
    // source run, so updateGeometry has to follow a change.
    if (run && runs->indexOfObject(run) < 0)
        runs->addObject(run);
}

void QVDocxTableLine::updateGeometry()
{
    // A tie counts as horizontal, so a line of zero length is horizontal too.
    horizontal = !(std::fabs(x1 - x2) < std::fabs(y1 - y2));
    length = horizontal ? std::fabs(x1 - x2) : std::fabs(y1 - y2);
    if (sourceRun) {
        const QVDocxPathInfo* info = sourceRun->info;
        // Without path info the thickness falls back to 0.1 point. The stroke is centred on the
        // line: y 100 with width 2 gives a frame from 99 to 101.
        const bool stroked = info && info->stroked;
        const bool filled = info && info->filled;
        // A filled outline that is not stroked is a hairline of the fill.
        const float t = (stroked || !filled) ? (info ? info->lineWidth : 0.1f) : 0.1f;
        if (horizontal)
            frame = QVRect{{std::min(x1, x2), std::min(y1, y2) - t / 2}, {length, t}};
        else
            frame = QVRect{{std::min(x1, x2) - t / 2, std::min(y1, y2)}, {t, length}};
        return;
    }
    // A line without a source run takes its frame from its children, so their frames must be up to
    // date first.
    QVRect built{{0, 0}, {0, 0}};
    for (int32_t k = 0; k < qv_countOf(childLines); ++k) {
        const QVRect childFrame = tableLineAt(childLines, k)->frame;
        // The first child's frame replaces the zero rectangle; a union with that would stretch the
        // frame to the origin.
        built = built.size.width > 0 ? QVRectUnion(built, childFrame) : childFrame;
    }
    frame = built;
}

// Adds only runs not yet listed, keeping the order: A, B plus B, C gives A, B, C.
void QVDocxTableLine::addRuns(const QVArray* newRuns)
{
    if (!runs)
        runs = new QVArray();
    for (int32_t k = 0; k < qv_countOf(newRuns); ++k) {
        QVObject* run = newRuns->objectAtIndex(k);
        if (runs->indexOfObject(run) < 0)
            runs->addObject(run);
    }
}

void QVDocxTableLine::markReleased()
{
    released = true;
    for (int32_t k = 0; k < qv_countOf(childLines); ++k) {
        QVDocxTableLine* child = tableLineAt(childLines, k);
        // A line may be listed among its own children, and without this test it would recurse for
        // ever. Longer loops are not caught, so the child tree must not contain any.
        if (child != this)
            child->markReleased();
    }
}

// Looks at the line's own run and at its direct children, not deeper. A merged line has no source
// run, so its children decide.
bool QVDocxTableLine::isStroked() const
{
    if (sourceRun && sourceRun->info && sourceRun->info->stroked)
        return true;
    for (int32_t k = 0; k < qv_countOf(childLines); ++k) {
        const QVDocxTableLine* child = tableLineAt(childLines, k);
        if (child->sourceRun && child->sourceRun->info && child->sourceRun->info->stroked)
            return true;
    }
    return false;
}

bool QVDocxTableLine::isFilled() const
{
    if (sourceRun && sourceRun->info && sourceRun->info->filled)
        return true;
    for (int32_t k = 0; k < qv_countOf(childLines); ++k) {
        const QVDocxTableLine* child = tableLineAt(childLines, k);
        if (child->sourceRun && child->sourceRun->info && child->sourceRun->info->filled)
            return true;
    }
    return false;
}

// Reads the line's own run only, so a merged line reports 0 whatever the widths of its children.
float QVDocxTableLine::lineWidth() const
{
    return sourceRun && sourceRun->info ? sourceRun->info->lineWidth : 0.0f;
}

// Measures end points, not frames, so stroke thickness does not count: strokes at y 100 and 106
// give a height of 6. A line with children is measured by them instead of by its own end points.
// An empty list gives a zero rectangle at the origin.
QVRect QVDocxTableLine::boundingRectOfLines(const QVArray* lines)
{
    bool any = false;
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
    auto add = [&](float x, float y) {
        // The first point sets all four limits; starting from zero would pull the origin into the
        // box.
        if (!any) {
            minX = maxX = x;
            minY = maxY = y;
            any = true;
            return;
        }
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
    };
    for (int32_t k = 0; k < qv_countOf(lines); ++k) {
        const QVDocxTableLine* line = tableLineAt(lines, k);
        if (qv_countOf(line->childLines) > 0) {
            for (int32_t c = 0; c < line->childLines->count(); ++c) {
                const QVDocxTableLine* child = tableLineAt(line->childLines, c);
                add(child->x1, child->y1);
                add(child->x2, child->y2);
            }
        } else {
            add(line->x1, line->y1);
            add(line->x2, line->y2);
        }
    }
    return QVRect{{minX, minY}, {maxX - minX, maxY - minY}};
}

QVRect QVDocxTableLine::boundingRectOfLine(const QVDocxTableLine* line)
{
    const float minX = std::min(line->x1, line->x2), minY = std::min(line->y1, line->y2);
    return QVRect{{minX, minY}, {std::max(line->x1, line->x2) - minX, std::max(line->y1, line->y2) - minY}};
}

// Both boxes grow by the margin, so lines up to about 6.2 points apart touch. One ending at x 100
// and one starting at x 106 reach 103.1 and 102.9 and so meet. Boxes are compared, not strokes, so
// a slanted line touches whatever lies near its box.
bool QVDocxTableLine::linesTouch(const QVDocxTableLine* a, const QVDocxTableLine* b)
{
    const float aMinX = std::min(a->x1, a->x2) - kTouchMargin, aMaxX = std::max(a->x1, a->x2) + kTouchMargin;
    const float aMinY = std::min(a->y1, a->y2) - kTouchMargin, aMaxY = std::max(a->y1, a->y2) + kTouchMargin;
    const float bMinX = std::min(b->x1, b->x2) - kTouchMargin, bMaxX = std::max(b->x1, b->x2) + kTouchMargin;
    const float bMinY = std::min(b->y1, b->y2) - kTouchMargin, bMaxY = std::max(b->y1, b->y2) + kTouchMargin;
    return aMinX <= bMaxX && bMinX <= aMaxX && aMinY <= bMaxY && bMinY <= aMaxY;
}

QVArray* QVDocxTableLine::touchingGroups(const QVArray* pool, const std::atomic<bool>* abortFlag)
{
    const int32_t n = qv_countOf(pool);
    // The lines by their boxes, so that a line meets only the lines near it:
    // touching boxes lie within twice the touch margin of each other.
    QVDocxRectGrid grid;
    for (int32_t k = 0; k < n; ++k)
        grid.add(boundingRectOfLine(tableLineAt(pool, k)), k);
    // Must stay at least twice the touch margin, or the grid would miss pairs that linesTouch
    // accepts. A wider search costs only extra tests.
    constexpr float kNearMargin = 2.0f * kTouchMargin + 1.0f;

    // Each group is walked from its first line in pool order. A line the
    // pool holds twice goes with its first place's group (a line that
    // touches nothing, not even itself, at its first place only).
    std::vector<int32_t> groupOf(static_cast<size_t>(n), -1);
    int32_t groupCount = 0;
    std::vector<int32_t> walk;
    std::unordered_set<const QVObject*> started;
    for (int32_t first = 0; first < n; ++first) {
        if (groupOf[static_cast<size_t>(first)] >= 0 || !started.insert(pool->objectAtIndex(first)).second)
            continue;
        // Stopping happens between groups, so every group already begun is complete. Lines not
        // reached yet are absent from the result.
        if (abortFlag && *abortFlag)
            break;
        const int32_t group = groupCount++;
        groupOf[static_cast<size_t>(first)] = group;
        walk.assign(1, first);
        // Touch is passed on: if A touches B and B touches C, all three share a group even when A
        // and C are far apart. Marking a line as it is pushed keeps it from being walked twice.
        while (!walk.empty()) {
            const QVDocxTableLine* from = tableLineAt(pool, walk.back());
            walk.pop_back();
            grid.anyNear(boundingRectOfLine(from), kNearMargin, [&](int32_t k) {
                int32_t& of = groupOf[static_cast<size_t>(k)];
                if (of < 0 && linesTouch(from, tableLineAt(pool, k))) {
                    of = group;
                    walk.push_back(k);
                }
                return false;
            });
        }
    }

    auto* groups = new QVArray();
    for (int32_t g = 0; g < groupCount; ++g) {
        auto* members = new QVArray();
        groups->addObject(members);
        // The outer array holds its own reference, so the one from creation is given up here.
        members->release();
    }
    // Filling in pool order, not walk order, keeps the members of each group in the order the
    // caller gave.
    for (int32_t k = 0; k < n; ++k)
        if (groupOf[static_cast<size_t>(k)] >= 0)
            static_cast<QVArray*>(groups->objectAtIndex(groupOf[static_cast<size_t>(k)]))
                ->addObject(pool->objectAtIndex(k));
    return groups;
}

QVArray* QVDocxTableLine::mergeLines(const QVArray* lines, float fontSize)
{
    auto* result = new QVArray();
    auto* horizontalPool = new QVArray();
    auto* verticalPool = new QVArray();
    // Merged lines are opened up again, so bands are formed anew from their strokes. Children
    // follow the parent's direction, not their own.
    for (int32_t k = 0; k < qv_countOf(lines); ++k) {
        QVDocxTableLine* line = tableLineAt(lines, k);
        appendPoolLines(line->horizontal ? horizontalPool : verticalPool, line);
    }
    horizontalPool->sortUsingFunction(compareHorizontalPool);
    verticalPool->sortUsingFunction(compareVerticalPool);
    // Horizontal rules therefore come before vertical ones in the result.
    for (QVArray* pool : {horizontalPool, verticalPool}) {
        while (pool->count() > 0) {
            QVArray* band = collectLineBand(pool, fontSize);
            // A stroke that stands alone is passed on as the same object; only a band of two or
            // more creates a new line.
            if (band->count() == 1) {
                result->addObject(band->objectAtIndex(0));
            } else {
                QVDocxTableLine* merged = mergeLineBand(band);
                result->addObject(merged);
                merged->release();
            }
            const int32_t before = pool->count();
            // Band members leave the pool so that no later band takes them again. A stroke turned
            // away for width is not in the band and stays for a later one.
            pool->removeObjectsInArray(band);
            band->release();
            if (pool->count() == before) // cannot happen; never loop for ever
                break;
        }
        pool->release();
    }
    return result;
}

// Starts with the pool's first line and adds parallel neighbours while the band stays within the
// tolerance. The pool must be sorted longest first: if the first line is too short to merge, so
// are the rest, and it ends up alone.
QVArray* QVDocxTableLine::collectLineBand(const QVArray* pool, float fontSize)
{
    auto* band = new QVArray();
    const int32_t n = qv_countOf(pool);
    if (n == 0)
        return band;
    QVDocxTableLine* first = tableLineAt(pool, 0);
    band->addObject(first);
    // A first line without a source run, such as an already merged one, is not widened and forms a
    // band by itself.
    if (!first->sourceRun)
        return band;
    // Font size 5 allows a band of 6 points and size 10 allows 11. Above 10 or below 0.01 the size
    // is not used and the full 15.1 applies.
    float tolerance = std::min(fontSize + 1.0f, kBandMax);
    if (fontSize < 0.01f || fontSize > 10.0f)
        tolerance = kBandMax;
    if (tolerance < kBandMin)
        tolerance = kBandMin;
    // The pool's places after the first are open; a line taken into the
    // band closes every place that holds it.
    std::vector<bool> taken(static_cast<size_t>(n), false);
    taken[0] = true;
    while (QVDocxTableLine* neighbour = nextParallelNeighbour(pool, taken, band)) {
        band->addObject(neighbour);
        for (int32_t k = 1; k < n; ++k)
            if (pool->objectAtIndex(k) == neighbour)
                taken[static_cast<size_t>(k)] = true;
        // The neighbour is added first and then measured, since only the whole band shows its
        // width. With font size 3 the tolerance is 4, so strokes at y 100 and 106 stay apart. The
        // first misfit ends the band, even if later strokes would fit.
        const QVRect r = boundingRectOfLines(band);
        if ((neighbour->horizontal && r.size.height > tolerance) ||
            (!neighbour->horizontal && r.size.width > tolerance)) {
            band->removeObject(neighbour);
            break;
        }
    }
    return band;
}

// Returns the first open line in pool order that runs parallel and lies close to some band member,
// so the longest candidate wins, not the nearest. Only the distance across is tested, not the
// position along the line.
QVDocxTableLine* QVDocxTableLine::nextParallelNeighbour(const QVArray* pool, const std::vector<bool>& taken,
                                                        const QVArray* band)
{
    if (qv_countOf(band) == 0)
        return nullptr;
    const QVDocxTableLine* b0 = tableLineAt(band, 0);
    for (int32_t k = 0; k < qv_countOf(pool); ++k) {
        if (static_cast<size_t>(k) < taken.size() && taken[static_cast<size_t>(k)])
            continue;
        QVDocxTableLine* line = tableLineAt(pool, k);
        if (line->horizontal != b0->horizontal || !(line->length >= kMergeMinLength))
            continue;
        // Any member will do, so a band can grow step by step away from its first stroke; the
        // caller's tolerance limits how far.
        for (int32_t m = 0; m < band->count(); ++m) {
            const QVDocxTableLine* member = tableLineAt(band, m);
            float gap;
            if (line->horizontal) {
                // Distance between the centre lines less half of each thickness, which is the
                // clear space between the strokes. Centres 6 apart with thickness 1 each leave 5,
                // below the limit; overlapping strokes give a negative gap.
                gap = std::fabs((line->frame.origin.y + line->frame.size.height / 2) -
                                (member->frame.origin.y + member->frame.size.height / 2)) -
                      (line->frame.size.height + member->frame.size.height) / 2;
            } else {
                gap = std::fabs((line->frame.origin.x + line->frame.size.width / 2) -
                                (member->frame.origin.x + member->frame.size.width / 2)) -
                      (line->frame.size.width + member->frame.size.width) / 2;
            }
            if (gap < kParallelGap)
                return line;
        }
    }
    return nullptr;
}

QVDocxTableLine* QVDocxTableLine::mergeLineBand(const QVArray* band)
{
    auto* merged = new QVDocxTableLine();
    merged->childLines = new QVArray();
    merged->runs = new QVArray();
    const QVDocxTableLine* q = nullptr;
    for (int32_t k = 0; k < qv_countOf(band); ++k) {
        QVDocxTableLine* line = tableLineAt(band, k);
        // The longest stroke sets the direction of the merged line; among equals the first in the
        // band is kept.
        if (!q || line->length > q->length)
            q = line;
        if (merged->childLines->indexOfObject(line) < 0)
            merged->childLines->addObject(line);
    }
    if (!q) {
        merged->updateGeometry();
        return merged;
    }
    merged->x1 = q->x1;
    merged->y1 = q->y1;
    merged->x2 = q->x2;
    merged->y2 = q->y2;
    const bool strictlyHorizontal = std::fabs(q->y1 - q->y2) < kStrictAxis;
    const bool strictlyVertical = !strictlyHorizontal && std::fabs(q->x1 - q->x2) < kStrictAxis;
    if (strictlyHorizontal || strictlyVertical) {
        // Across: the topmost (leftmost) long stroke; along: the whole band.
        float across = strictlyHorizontal ? std::min(q->y1, q->y2) : std::min(q->x1, q->x2);
        float alongMin = strictlyHorizontal ? std::min(q->x1, q->x2) : std::min(q->y1, q->y2);
        float alongMax = strictlyHorizontal ? std::max(q->x1, q->x2) : std::max(q->y1, q->y2);
        // Strokes at y 100 from x 10 to 200 and at y 104 from x 50 to 260 become one line at y 100
        // from x 10 to 260. Short strokes extend the length but do not move the line across.
        for (int32_t k = 0; k < band->count(); ++k) {
            const QVDocxTableLine* line = tableLineAt(band, k);
            if (line->length > kMergeMinLength)
                across = std::min(across, strictlyHorizontal ? std::min(line->y1, line->y2)
                                                             : std::min(line->x1, line->x2));
            const float a = strictlyHorizontal ? line->x1 : line->y1;
            const float b = strictlyHorizontal ? line->x2 : line->y2;
            alongMin = std::min(alongMin, std::min(a, b));
            alongMax = std::max(alongMax, std::max(a, b));
            merged->addRuns(line->runs);
        }
        if (strictlyHorizontal) {
            merged->x1 = alongMin;
            merged->x2 = alongMax;
            merged->y1 = merged->y2 = across;
        } else {
            merged->y1 = alongMin;
            merged->y2 = alongMax;
            merged->x1 = merged->x2 = across;
        }
    }
    // Comes last because it reads the final end points. With no source run set, the frame becomes
    // the union of the children's frames, so it still covers the whole band.
    merged->updateGeometry();
    return merged;
}

} // namespace qv
