// Ruling lines: the outer page frame, shared line ends and the queries the
// table model makes.
#include "layout/tables/QVDocxTableLine.h"

#include "convert/QVExporterShared.h"
#include "foundation/QVArray.h"
#include "layout/runs/QVDocxRunPath.h"
#include "layout/tables/QVDocxTableLineSupport.h"
#include "layout/tables/QVDocxTablePoint.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace qv {

namespace {

// How far (points) a frame edge's end may lie from the frame's corner.
constexpr float kFrameCornerTolerance = 7.1f;
// Lines this close inside an edge (points) are its neighbours.
constexpr float kFrameEdgeReach = 7.1f;
// Gaps of a double-ruled box (points).
constexpr float kDoubleBoxGap = 7.1f;
// Compared pairwise: the top gap with the left one and the right gap with the bottom one. The two
// pairs are not compared with each other.
constexpr float kDoubleBoxGapDifference = 2.0f;
// Same width / same position within this (points).
constexpr float kSameWidth = 0.25f;
constexpr float kSameEnd = 0.25f;
// How far across a parallel line may lie from a segment (points).
constexpr float kAlongSegmentReach = 15.1f;

// A null run or a run without info counts as not stroked, so callers can pass a line's sourceRun
// without checking it first.
bool isStrokedRun(const QVDocxRunPath* run)
{
    return run && run->info && run->info->stroked;
}

bool isFilledRun(const QVDocxRunPath* run)
{
    return run && run->info && run->info->filled;
}

bool within(float a, float b, float tolerance)
{
    return std::fabs(a - b) <= tolerance;
}

} // namespace

// A candidate must have both ends within the corner tolerance on each axis, whichever way it was
// drawn. When several qualify the outermost wins, and on a tie the earlier one in the array stays.
QVDocxTableLine* QVDocxTableLine::findFrameEdge(const QVArray* lines, int32_t edge, QVPoint s, QVPoint e)
{
    QVDocxTableLine* best = nullptr;
    for (int32_t k = 0; k < qv_countOf(lines); ++k) {
        QVDocxTableLine* line = tableLineAt(lines, k);
        // Without a source run lineWidth() is 0, so two such edges would agree in findPageFrame's
        // width test with no stroke behind them.
        if (!line->sourceRun)
            continue;
        const float t = kFrameCornerTolerance;
        const bool forward = within(line->x1, s.x, t) && within(line->y1, s.y, t) && within(line->x2, e.x, t) &&
                             within(line->y2, e.y, t);
        const bool backward = within(line->x1, e.x, t) && within(line->y1, e.y, t) && within(line->x2, s.x, t) &&
                              within(line->y2, s.y, t);
        if (!forward && !backward)
            continue;
        if (!best) {
            best = line;
            continue;
        }
        // For two top candidates at y 50 and y 53 the one at 50 is taken. The other stays among
        // the remaining lines, where edgeGap later measures it as a gap of 3.
        if ((edge == kTop && line->y1 < best->y1) || (edge == kLeft && line->x1 < best->x1) ||
            (edge == kRight && line->x1 > best->x1) || (edge == kBottom && line->y1 > best->y1))
            best = line;
    }
    return best;
}

// The test has one side: a line counts as soon as one of its ends lies less than the reach inside
// the edge, or anywhere beyond it. Lines that merely start at the edge and run away from it are
// therefore included, and edgeGap sorts them out. The caller releases the result.
QVArray* QVDocxTableLine::linesNearEdge(const QVArray* lines, const QVDocxTableLine* edgeLine, int32_t edge)
{
    auto* result = new QVArray();
    for (int32_t k = 0; k < qv_countOf(lines); ++k) {
        QVDocxTableLine* line = tableLineAt(lines, k);
        if (!isStrokedRun(line->sourceRun))
            continue;
        bool reaches = false;
        switch (edge) {
        case kTop:
            reaches = line->y1 < edgeLine->y1 + kFrameEdgeReach || line->y2 < edgeLine->y1 + kFrameEdgeReach;
            break;
        case kLeft:
            reaches = line->x1 < edgeLine->x1 + kFrameEdgeReach || line->x2 < edgeLine->x1 + kFrameEdgeReach;
            break;
        case kRight:
            reaches = line->x1 > edgeLine->x1 - kFrameEdgeReach || line->x2 > edgeLine->x1 - kFrameEdgeReach;
            break;
        default:
            reaches = line->y1 > edgeLine->y1 - kFrameEdgeReach || line->y2 > edgeLine->y1 - kFrameEdgeReach;
            break;
        }
        if (reaches)
            result->addObject(line);
    }
    return result;
}

// Returns false when a line meets the edge with no parallel neighbour spanning it, as the column
// rules of a plain grid do. Otherwise the gap becomes the distance to the closest parallel
// neighbour.
bool QVDocxTableLine::edgeGap(const QVArray* near, const QVDocxTableLine* edgeLine, int32_t edge, float* gap)
{
    // The gap is left untouched here. findPageFrame starts its gaps at 0, and a 0 later keeps a
    // single-ruled edge from counting as part of a double box.
    if (qv_countOf(near) == 0)
        return true;
    std::vector<const QVDocxTableLine*> h, v;
    for (int32_t k = 0; k < near->count(); ++k) {
        const QVDocxTableLine* line = tableLineAt(near, k);
        (line->horizontal ? h : v).push_back(line);
    }
    const bool sideEdge = edge == kLeft || edge == kRight;
    // Lines across the edge must lie within the span of some line along it.
    const auto& across = sideEdge ? h : v;
    const auto& along = sideEdge ? v : h;
    if (!across.empty()) {
        if (along.empty())
            return false;
        for (const QVDocxTableLine* a : across) {
            const float aMin = sideEdge ? std::min(a->y1, a->y2) : std::min(a->x1, a->x2);
            const float aMax = sideEdge ? std::max(a->y1, a->y2) : std::max(a->x1, a->x2);
            bool inside = false;
            for (const QVDocxTableLine* b : along) {
                const float bMin = sideEdge ? std::min(b->y1, b->y2) : std::min(b->x1, b->x2);
                const float bMax = sideEdge ? std::max(b->y1, b->y2) : std::max(b->x1, b->x2);
                // For a top edge, an upright line at x 100 has aMin and aMax both 100. A neighbour
                // running from x 102 to 300 accepts it, since 100 lies between 94.9 and 307.1.
                if (aMin >= bMin - kFrameEdgeReach && aMax <= bMax + kFrameEdgeReach) {
                    inside = true;
                    break;
                }
            }
            if (!inside)
                return false;
        }
    }
    // A start value that gets replaced: near is not empty, and lines across without any along have
    // already returned false, so at least one line along the edge is left to measure.
    float smallest = 99999.0f;
    const float edgePosition = sideEdge ? std::min(edgeLine->x1, edgeLine->x2) : std::min(edgeLine->y1, edgeLine->y2);
    for (const QVDocxTableLine* b : along) {
        const float position = sideEdge ? std::min(b->x1, b->x2) : std::min(b->y1, b->y2);
        smallest = std::min(smallest, std::fabs(position - edgePosition));
    }
    if (gap)
        *gap = smallest;
    return true;
}

// The corners come from the box around all the lines, so a stray line well outside the frame moves
// them out of tolerance and no frame is found. The lines returned are the caller's own, in the
// order top, left, right, bottom.
QVArray* QVDocxTableLine::findPageFrame(const QVArray* lines)
{
    const QVRect r = boundingRectOfLines(lines);
    const float left = r.origin.x, top = r.origin.y;
    const float right = left + r.size.width, bottom = top + r.size.height;
    QVDocxTableLine* topLine = findFrameEdge(lines, kTop, {left, top}, {right, top});
    QVDocxTableLine* leftLine = findFrameEdge(lines, kLeft, {left, top}, {left, bottom});
    QVDocxTableLine* rightLine = findFrameEdge(lines, kRight, {right, top}, {right, bottom});
    QVDocxTableLine* bottomLine = findFrameEdge(lines, kBottom, {left, bottom}, {right, bottom});
    if (!topLine || !leftLine || !rightLine || !bottomLine)
        return nullptr;
    // Widths 1.0 and 1.2 agree, 1.0 and 1.25 do not. Writing the test as a negated "less than"
    // also rejects a width that is not a number.
    if (!(std::fabs(topLine->lineWidth() - leftLine->lineWidth()) < kSameWidth) ||
        !(std::fabs(rightLine->lineWidth() - bottomLine->lineWidth()) < kSameWidth))
        return nullptr;

    // Work on a copy so the caller's array keeps its edges. They must be taken out before
    // measuring: an edge left in would be its own neighbour at gap 0, and would also span the grid
    // rules that meet it, so edgeGap would accept them.
    auto* rest = new QVArray(lines);
    for (QVDocxTableLine* edgeLine : {topLine, leftLine, rightLine, bottomLine})
        rest->removeObject(edgeLine);
    float gaps[4] = {0, 0, 0, 0};
    bool ok = true;
    const QVDocxTableLine* edges[3] = {topLine, leftLine, rightLine};
    const int32_t kinds[3] = {kTop, kLeft, kRight};
    // edges, kinds and gaps share one index, and the first edge that fails ends the loop. The
    // bottom edge follows separately and fills gaps[3].
    for (int i = 0; i < 3 && ok; ++i) {
        QVArray* near = linesNearEdge(rest, edges[i], kinds[i]);
        ok = edgeGap(near, edges[i], kinds[i], &gaps[i]);
        near->release();
    }
    if (ok) {
        auto* near = new QVArray();
        for (int32_t k = 0; k < rest->count(); ++k) {
            QVDocxTableLine* line = tableLineAt(rest, k);
            if (isStrokedRun(line->sourceRun) &&
                (line->y1 > bottomLine->y1 - kFrameEdgeReach || line->y2 > bottomLine->y1 - kFrameEdgeReach))
                near->addObject(line);
        }
        ok = edgeGap(near, bottomLine, kBottom, &gaps[3]);
        near->release();
    }
    // Released before either return. The edge lines stay alive because the caller's array still
    // retains them.
    rest->release();
    if (!ok)
        return nullptr;
    const float gTop = gaps[0], gLeft = gaps[1], gRight = gaps[2], gBottom = gaps[3];
    bool allSmall = true;
    for (float g : gaps)
        allSmall = allSmall && g > 0 && g < kDoubleBoxGap;
    // Gaps of 3, 3.5, 3 and 4 are all small and differ by 0.5 and 1 within their pairs, so the box
    // is double-ruled. With 3, 3, 3 and 0 the last edge has no second rule, allSmall is false and
    // the frame is accepted.
    if (allSmall && std::fabs(gTop - gLeft) < kDoubleBoxGapDifference &&
        std::fabs(gRight - gBottom) < kDoubleBoxGapDifference)
        return nullptr; // a double-ruled box, not a page frame
    auto* frame = new QVArray();
    for (QVDocxTableLine* edgeLine : {topLine, leftLine, rightLine, bottomLine})
        frame->addObject(edgeLine);
    return frame;
}

// The value is tried as an x and as a y, but all lines must match on the same axis; some matching
// in x and the rest in y is not enough. An empty array gives false.
bool QVDocxTableLine::allLinesEndAt(const QVArray* lines, float v)
{
    if (qv_countOf(lines) == 0)
        return false;
    bool allX = true, allY = true;
    for (int32_t k = 0; k < lines->count(); ++k) {
        const QVDocxTableLine* line = tableLineAt(lines, k);
        allX = allX && (std::fabs(line->x1 - v) < kSameEnd || std::fabs(line->x2 - v) < kSameEnd);
        allY = allY && (std::fabs(line->y1 - v) < kSameEnd || std::fabs(line->y2 - v) < kSameEnd);
    }
    return allX || allY;
}

bool QVDocxTableLine::filledLinesShareEnd(const QVArray* lines)
{
    auto* filled = new QVArray();
    for (int32_t k = 0; k < qv_countOf(lines); ++k) {
        QVDocxTableLine* line = tableLineAt(lines, k);
        // A merged line is represented by its filled children, because the shared end has to be
        // found on the strokes themselves.
        if (qv_countOf(line->childLines) > 0) {
            for (int32_t c = 0; c < line->childLines->count(); ++c) {
                QVDocxTableLine* child = tableLineAt(line->childLines, c);
                if (isFilledRun(child->sourceRun))
                    filled->addObject(child);
            }
        } else if (isFilledRun(line->sourceRun)) {
            filled->addObject(line);
        }
    }
    bool shared = false;
    if (filled->count() > 0) {
        const QVDocxTableLine* f = tableLineAt(filled, 0);
        auto* others = new QVArray(filled);
        // The first line supplies the values to try and would match itself, so it is left out. A
        // lone filled line then leaves an empty array, for which allLinesEndAt returns false.
        others->removeObjectAtIndex(0);
        // Take a first bar from (100, 400) to (100, 320) and another from (130, 400) to (130,
        // 250). The value 100 fits neither axis of the second bar, then 400 matches its y1 and the
        // end is shared.
        for (float v : {f->x1, f->y1, f->x2, f->y2}) {
            if (allLinesEndAt(others, v)) {
                shared = true;
                break;
            }
        }
        others->release();
    }
    filled->release();
    return shared;
}

// Only the position across is compared, not the extent along the line, so two pieces of one rule
// at the same height count as twins. Slanted lines have no such position and are all kept.
QVArray* QVDocxTableLine::dedupeParallelLines(const QVArray* lines)
{
    auto* kept = new QVArray();
    for (int32_t k = 0; k < qv_countOf(lines); ++k) {
        QVDocxTableLine* line = tableLineAt(lines, k);
        if (k == 0) {
            kept->addObject(line);
            continue;
        }
        const bool flat = std::fabs(line->y1 - line->y2) < kSameEnd;
        const bool upright = std::fabs(line->x1 - line->x2) < kSameEnd;
        QVDocxTableLine* twin = nullptr;
        for (int32_t m = 0; m < kept->count() && (flat || upright); ++m) {
            QVDocxTableLine* other = tableLineAt(kept, m);
            if ((flat && std::fabs(line->y1 - other->y1) < kSameEnd) ||
                (!flat && upright && std::fabs(line->x1 - other->x1) < kSameEnd)) {
                twin = other;
                break;
            }
        }
        if (!twin) {
            // On equal widths, or when either line lacks a source run, the earlier line stays. A
            // thicker line goes to the end of the array, so the result need not follow the input
            // order.
            kept->addObject(line);
        } else if (line->sourceRun && twin->sourceRun && line->lineWidth() > twin->lineWidth()) {
            kept->removeObject(twin);
            kept->addObject(line);
        }
    }
    return kept;
}

QVArray* QVDocxTableLine::linesAlongSegment(const QVArray* lines, const QVDocxTablePoint* p, float minimumOverlap,
                                            const QVDocxTablePoint* q)
{
    // A smaller minimum is raised to 2, and the later test is strict: with a minimum of 0, an
    // overlap of exactly 2 is still left out.
    const float minimum = std::max(minimumOverlap, 2.0f);
    std::vector<std::pair<float, QVDocxTableLine*>> found;
    for (int32_t k = 0; k < qv_countOf(lines); ++k) {
        QVDocxTableLine* line = tableLineAt(lines, k);
        const float overlap = qv_parallelSegmentsOverlap(line->x1, line->y1, line->x2, line->y2, p->x, p->y, q->x,
                                                         q->y, kAlongSegmentReach);
        if (overlap > minimum)
            found.emplace_back(overlap, line);
    }
    // The sort is stable, so lines with equal overlap keep their input order. The line covering
    // most of the segment comes last.
    std::stable_sort(found.begin(), found.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    auto* result = new QVArray();
    for (const auto& entry : found)
        result->addObject(entry.second);
    return result;
}

} // namespace qv
