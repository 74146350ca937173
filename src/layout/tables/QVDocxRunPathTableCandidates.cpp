// Which path runs may draw the ruling lines of a table: only straight
// axis-aligned strokes, and never a lone box, a frame around the whole page
// or nested frames around everything else.
#include "convert/QVExporterShared.h"
#include "foundation/QVArray.h"
#include "foundation/QVPath.h"
#include "layout/runs/QVDocxRunPath.h"
#include "layout/tables/QVDocxTableLineSupport.h"

#include <algorithm>
#include <cmath>

namespace qv {

namespace {

// How far (points) a box must stay clear of other runs to be a lone box.
constexpr float kIsolationMargin = 1.1f;
// Margin (points) inside which a rectangle covers the page.
constexpr float kPageCoverMargin = 21.0f;
// Area (square points) a rectangle must exceed to enclose the page content,
// how close in size (points) the rectangles of one nested group are, and
// how far inside the largest one (points) everything else must lie.
constexpr float kEnclosingMinArea = 10000.0f;
constexpr float kNestedSizeSlack = 10.0f;
constexpr float kNestedAreaSlack = 5.0f;
constexpr float kEnclosingInset = 3.0f;



} // namespace

void QVDocxRunPath::checkRulingLineCandidate()
{
    if (!path || !isRulingLineCandidate)
        return;
    bool hasCurrent = false;
    float cx = 0, cy = 0;
    for (int32_t k = 0; k < path->count; ++k) {
        const QVPathElement& e = path->elements[k];
        switch (e.type) {
        case QVPathElementMoveTo:
            hasCurrent = true;
            cx = e.x1;
            cy = e.y1;
            break;
        case QVPathElementLineTo:
            if (!hasCurrent || !qv_isAxisAlignedSegment(cx, cy, e.x1, e.y1)) {
                isRulingLineCandidate = false;
                return;
            }
            cx = e.x1;
            cy = e.y1;
            break;
        case QVPathElementClose:
            hasCurrent = false;
            break;
        default:
            isRulingLineCandidate = false;
            return;
        }
    }
}

bool QVDocxRunPath::isIsolatedBox(const QVArray* runs) const
{
    if (kind != kRectangle || !info || !info->stroked)
        return false;
    const QVRect own = frame();
    const QVRect g = QVRectInset(own, -kIsolationMargin, -kIsolationMargin);
    for (int32_t k = 0; k < qv_countOf(runs); ++k) {
        const QVRect other = pathRunAt(runs, k)->frame();
        const bool encloses = QVRectContainsRect(other, own) && QVRectContainsRect(other, g);
        const bool apart = !QVRectIntersectsRect(other, own) && !QVRectIntersectsRect(other, g);
        if (!encloses && !apart)
            return false;
    }
    return true;
}

QVArray* QVDocxRunPath::isolatedBoxes(const QVArray* runs)
{
    auto* boxes = new QVArray();
    for (int32_t k = 0; k < qv_countOf(runs); ++k) {
        QVDocxRunPath* run = pathRunAt(runs, k);
        // Only a stroked rectangle can be one (isIsolatedBox): the others
        // are gathered for those alone.
        if (run->kind != kRectangle || !run->info || !run->info->stroked)
            continue;
        auto* others = new QVArray(runs);
        others->removeObjectsInArray(boxes);
        others->removeObject(run);
        if (run->isIsolatedBox(others))
            boxes->addObject(run);
        others->release();
    }
    return boxes;
}

QVArray* QVDocxRunPath::rectanglesCoveringPage(const QVArray* runs, float, float, float width, float height)
{
    auto side = [](float size) {
        size = std::max(0.0f, size);
        return size < kPageCoverMargin ? kPageCoverMargin : size;
    };
    const QVRect inner{{kPageCoverMargin, kPageCoverMargin},
                       {side(width - 2 * kPageCoverMargin), side(height - 2 * kPageCoverMargin)}};
    auto* result = new QVArray();
    for (int32_t k = 0; k < qv_countOf(runs); ++k) {
        QVDocxRunPath* run = pathRunAt(runs, k);
        if (run->kind != kRectangle)
            continue;
        const QVRect f = run->pictFrame();
        if (QVRectEqualToRectWithTolerance(QVRectUnion(f, inner), f, 0.0f))
            result->addObject(run);
    }
    return result;
}

QVArray* QVDocxRunPath::largestRectangleGroup(const QVArray* rects)
{
    auto* group = new QVArray();
    if (qv_countOf(rects) == 0)
        return group;
    const QVDocxRunPath* largest = pathRunAt(rects, 0);
    for (int32_t k = 1; k < rects->count(); ++k) {
        const QVDocxRunPath* run = pathRunAt(rects, k);
        if (run->kind == kRectangle && qv_rectArea(run->frame()) > qv_rectArea(largest->frame()))
            largest = run;
    }
    const float largestArea = qv_rectArea(largest->frame());
    if (!(largestArea > kEnclosingMinArea))
        return group;
    const float w = largest->frame().size.width, h = largest->frame().size.height;
    const float low = std::max(w - kNestedSizeSlack, 0.0f) * std::max(h - kNestedSizeSlack, 0.0f);
    for (int32_t k = 0; k < rects->count(); ++k) {
        QVDocxRunPath* run = pathRunAt(rects, k);
        const float a = qv_rectArea(run->frame());
        if (run->kind == kRectangle && a > low && a < largestArea + kNestedAreaSlack)
            group->addObject(run);
    }
    return group;
}

QVArray* QVDocxRunPath::enclosingRectangleGroups(const QVArray* runs)
{
    auto* result = new QVArray();
    auto* rects = new QVArray();
    for (int32_t k = 0; k < qv_countOf(runs); ++k) {
        if (pathRunAt(runs, k)->kind == kRectangle)
            rects->addObject(runs->objectAtIndex(k));
    }
    auto* rest = new QVArray(runs);
    while (rects->count() > 0) {
        QVArray* group = largestRectangleGroup(rects);
        if (group->count() == 0) {
            group->release();
            break;
        }
        const int32_t before = rects->count();
        rects->removeObjectsInArray(group);
        rest->removeObjectsInArray(group);
        const QVRect s = QVRectInset(pathRunAt(group, 0)->frame(), kEnclosingInset, kEnclosingInset);
        const QVRect others = unionFrameOfRuns(rest);
        const bool inside = QVRectEqualToRectWithTolerance(QVRectUnion(s, others), s, 0.0f);
        if (inside)
            result->addObjectsFromArray(group);
        group->release();
        if (!inside || result->count() > 2 || rects->count() == before)
            break;
    }
    rest->release();
    rects->release();
    return result;
}

} // namespace qv
