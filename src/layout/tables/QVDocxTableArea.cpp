#include "layout/tables/QVDocxTableArea.h"

#include "convert/QVExporterShared.h"
#include "foundation/QVArray.h"
#include "foundation/QVPath.h"
#include "foundation/QVString.h"
#include "layout/runs/QVDocxRun.h"
#include "layout/runs/QVDocxRunPath.h"
#include "layout/tables/QVDocxTable.h"
#include "layout/tables/QVDocxTableLine.h"
#include "layout/tables/QVDocxTableLineSupport.h"
#include "layout/tables/QVDocxTableParser.h"
#include "layout/tables/QVDocxTablePoint.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstring>
#include <set>

namespace qv {

namespace {

// Lines shorter than this (points) are too short to be grid lines.
constexpr float kShortLine = 5.1f;
// More than this share of short lines: not a table.
constexpr float kShortLineShare = 0.85f;
// A run below this opacity is translucent.
constexpr float kOpaque = 0.95f;
// Fewest crossing points of a table grid.
constexpr int32_t kMinCrossings = 6;
// Crossings within this (points) in y share a row.
constexpr float kRowTolerance = 3.1f;
// Smallest gap (points) assumed between two nested filled boxes.
constexpr float kNestedBoxGap = 3.0f;
// Areas closer than this (points) are grouped.
constexpr float kAreaMargin = 5.1f;
// Lines longer than this (points) tell a chart's bars from a grid.
constexpr float kChartLine = 15.1f;
// Share of the area's size a chart shape must cover.
constexpr float kChartShare = 0.45f;
// Share of the area's size a bar stays under.
constexpr float kBarShare = 0.75f;
// How many painting positions around the lines a chart shape may lie.
constexpr int32_t kChartOrderSlack = 5;
// Reach (points) of a point beyond a line's end.
constexpr float kLineReach = 15.1f;
// Largest side (points) of an arrow head or a plot's point mark, and the
// smallest, below which a shape is a speck or a hairline.
constexpr float kMarkLargest = 8.0f;
constexpr float kMarkSmallest = 1.0f;
// How far (points) a mark's centre may lie off the line it sits on.
constexpr float kMarkOffCentre = 0.5f;
// A tick label stands past a grid line's end by no more than this many of
// its heights (the tick and its padding), its centre off the line by no more
// than kTickOffCentre points plus kTickOffShare of its extent along the
// line's direction; it is a number of no more than kTickLabelBytes bytes.
constexpr float kTickLabelReach = 2.0f;
constexpr float kTickOffCentre = 1.0f;
constexpr float kTickOffShare = 0.2f;
constexpr int32_t kTickLabelBytes = 8;
// Fewest labelled lines of one direction that make a chart's axis.
constexpr int32_t kMinTicks = 3;

// A chart's plotted series drawn as slanted strokes one after another, each
// starting where the one before ended: this many of them make a series (a
// table's diagonal strokes stand alone, one per cell).
constexpr int32_t kSeriesSegments = 3;
// How far (points) one stroke may start from the end of the one before.
constexpr float kSeriesJoin = 0.5f;

// The first and last point of a path that is one open stroke.
bool strokeEnds(const QVDocxRunPath* run, QVPoint* first, QVPoint* last)
{
    if (run->kind != QVDocxRunPath::kItalicLine || !run->path || run->path->count < 2 || !run->info ||
        !run->info->stroked || run->info->filled)
        return false;
    const QVPathElement& a = run->path->elements[0];
    const QVPathElement& b = run->path->elements[run->path->count - 1];
    if (a.type != QVPathElementMoveTo || b.type != QVPathElementLineTo)
        return false;
    *first = {a.x1, a.y1};
    *last = {b.x1, b.y1};
    return true;
}

// Digits with a sign, separators, a percent sign or a unit letter (10K, 1M):
// the text of an axis's tick.
bool isTickText(const QVString* text)
{
    if (!text || !text->bytes || text->length == 0 || text->length > kTickLabelBytes)
        return false;
    bool digit = false;
    for (int32_t i = 0; i < text->length; ++i) {
        const auto c = static_cast<unsigned char>(text->bytes[i]);
        if (std::isdigit(c))
            digit = true;
        else if (c >= 0x80 || std::strchr(" .,+-%kKMB", c))
            continue; // a minus sign or a thin space is written in UTF-8
        else
            return false;
    }
    return digit;
}

bool translucent(const QVDocxRunPath* run)
{
    const QVDocxPathInfo* info = run->info;
    if (!info)
        return false;
    if (info->opacity < kOpaque)
        return true;
    if (info->filled && info->stroked)
        return info->fillOpacity < kOpaque && info->strokeOpacity < kOpaque;
    if (info->filled)
        return info->fillOpacity < kOpaque;
    if (info->stroked)
        return info->strokeOpacity < kOpaque;
    return false;
}

void setArray(QVArray*& slot, QVArray* value)
{
    qv_release(slot);
    slot = value;
}

void orderRange(const QVArray* runs, int32_t* first, int32_t* last)
{
    *first = 0;
    *last = 0;
    for (int32_t k = 0; k < qv_countOf(runs); ++k) {
        const auto* run = static_cast<const QVDocxRun*>(runs->objectAtIndex(k));
        if (k == 0 || run->order < *first)
            *first = run->order;
        if (k == 0 || run->order + run->orderSpan > *last)
            *last = run->order + run->orderSpan;
    }
}

bool addRunOnce(QVArray*& runs, QVDocxRun* run)
{
    if (!runs)
        runs = new QVArray();
    if (run && runs->indexOfObject(run) < 0)
        runs->addObject(run);
    return true;
}

int compareByY(const void* left, const void* right)
{
    const auto* a = *static_cast<QVDocxTablePoint* const*>(left);
    const auto* b = *static_cast<QVDocxTablePoint* const*>(right);
    return a->y < b->y ? -1 : a->y > b->y ? 1 : 0;
}

int compareByX(const void* left, const void* right)
{
    const auto* a = *static_cast<QVDocxTablePoint* const*>(left);
    const auto* b = *static_cast<QVDocxTablePoint* const*>(right);
    return a->x < b->x ? -1 : a->x > b->x ? 1 : 0;
}

int compareByTop(const void* left, const void* right)
{
    const auto* a = *static_cast<QVDocxTableLine* const*>(left);
    const auto* b = *static_cast<QVDocxTableLine* const*>(right);
    const float ya = std::min(a->y1, a->y2), yb = std::min(b->y1, b->y2);
    return ya < yb ? -1 : ya > yb ? 1 : 0;
}


bool aborted(const std::atomic<bool>* abortFlag)
{
    return abortFlag && *abortFlag;
}

} // namespace

QVDocxTableArea::QVDocxTableArea(const QVArray* newLines)
{
    frame = QVDocxTableLine::boundingRectOfLines(newLines);
    lines = new QVArray(newLines);
    lineRuns = new QVArray();
    for (int32_t k = 0; k < qv_countOf(newLines); ++k) {
        const QVDocxTableLine* line = tableLineAt(newLines, k);
        auto addRunsOf = [this](const QVDocxTableLine* l) {
            for (int32_t r = 0; r < qv_countOf(l->runs); ++r) {
                QVObject* run = l->runs->objectAtIndex(r);
                if (lineRuns->indexOfObject(run) < 0)
                    lineRuns->addObject(run);
            }
        };
        if (qv_countOf(line->childLines) > 0) {
            for (int32_t c = 0; c < line->childLines->count(); ++c)
                addRunsOf(tableLineAt(line->childLines, c));
        } else {
            addRunsOf(line);
        }
    }
    orderRange(lineRuns, &firstLineOrder, &lastLineOrder);
}

QVDocxTableArea::~QVDocxTableArea()
{
    for (QVArray* array : {childAreas, lineRuns, textRuns, imageRuns, lines, shortLines, crossings, overlappingPaths,
                           crossingRows})
        qv_release(array);
}

QVObject* QVDocxTableArea::copy() const
{
    auto* area = new QVDocxTableArea();
    area->childAreas = qv_retain(childAreas);
    area->lineRuns = qv_retain(lineRuns);
    area->textRuns = qv_retain(textRuns);
    area->imageRuns = qv_retain(imageRuns);
    area->lines = qv_retain(lines);
    area->shortLines = qv_retain(shortLines);
    area->overlappingPaths = qv_retain(overlappingPaths);
    area->crossingRows = qv_retain(crossingRows);
    area->frame = frame;
    area->firstLineOrder = firstLineOrder;
    area->lastLineOrder = lastLineOrder;
    area->firstTextOrder = firstTextOrder;
    area->lastTextOrder = lastTextOrder;
    return area;
}

const char* QVDocxTableArea::className() const { return "QVDocxTableArea"; }
const char* QVDocxTableArea::staticClassName() const { return "QVDocxTableArea"; }

bool QVDocxTableArea::addTextRun(QVDocxRun* run)
{
    addRunOnce(textRuns, run);
    orderRange(textRuns, &firstTextOrder, &lastTextOrder);
    return true;
}

bool QVDocxTableArea::addImageRun(QVDocxRun* run)
{
    addRunOnce(imageRuns, run);
    orderRange(imageRuns, &firstImageOrder, &lastImageOrder);
    return true;
}

void QVDocxTableArea::releaseLines()
{
    for (QVArray* group : {lines, shortLines}) {
        for (int32_t k = 0; k < qv_countOf(group); ++k)
            tableLineAt(group, k)->markReleased();
    }
    for (int32_t k = 0; k < qv_countOf(childAreas); ++k) {
        auto* child = static_cast<QVDocxTableArea*>(childAreas->objectAtIndex(k));
        if (child != this)
            child->releaseLines();
    }
}

void QVDocxTableArea::computeCrossings()
{
    setArray(crossings, QVDocxTableParser::crossingsOfLines(lines));
    for (int32_t k = 0; k < qv_countOf(crossings); ++k) {
        auto* point = static_cast<QVDocxTablePoint*>(crossings->objectAtIndex(k));
        QVArray* through = linesThroughPoint(lines, point->x, point->y);
        point->setLines(through);
        through->release();
    }
}

QVArray* QVDocxTableArea::linesThroughPoint(const QVArray* lines, float x, float y)
{
    auto* result = new QVArray();
    for (int32_t k = 0; k < qv_countOf(lines); ++k) {
        QVDocxTableLine* line = tableLineAt(lines, k);
        if (qv_isDegenerateTriangle(x, y, line->x1, line->y1, line->x2, line->y2, kLineReach))
            result->addObject(line);
    }
    return result;
}

QVArray* QVDocxTableArea::pointsOnFirstRow(const QVArray* points)
{
    auto* row = new QVArray();
    if (qv_countOf(points) == 0)
        return row;
    const float y0 = static_cast<QVDocxTablePoint*>(points->objectAtIndex(0))->y;
    for (int32_t k = 0; k < points->count(); ++k) {
        auto* point = static_cast<QVDocxTablePoint*>(points->objectAtIndex(k));
        if (std::fabs(point->y - y0) <= kRowTolerance)
            row->addObject(point);
    }
    return row;
}

bool QVDocxTableArea::hasNonRectangularPaths() const
{
    for (QVArray* runs : {overlappingPaths, lineRuns}) {
        for (int32_t k = 0; k < qv_countOf(runs); ++k) {
            const QVDocxRunPath* run = pathRunAt(runs, k);
            if (!run->path)
                continue;
            if (run->path->containsTriangle())
                return true;
            if (runs == lineRuns && run->path->isBentPolyline(3.0f))
                return true;
        }
    }
    return false;
}

bool QVDocxTableArea::hasMarksOnLines() const
{
    for (int32_t k = 0; k < qv_countOf(overlappingPaths); ++k) {
        const QVDocxRunPath* run = pathRunAt(overlappingPaths, k);
        if (run->kind != QVDocxRunPath::kShape)
            continue;
        const QVRect f = run->frame();
        const float largest = std::max(f.size.width, f.size.height);
        const float smallest = std::min(f.size.width, f.size.height);
        if (largest > kMarkLargest || smallest < kMarkSmallest)
            continue;
        const float cx = f.origin.x + f.size.width / 2.0f, cy = f.origin.y + f.size.height / 2.0f;
        for (int32_t l = 0; l < qv_countOf(lines); ++l) {
            const QVDocxTableLine* line = tableLineAt(lines, l);
            // The line's own coordinate across it, and its extent along it
            // against the mark's.
            const float across = line->horizontal ? line->y1 : line->x1;
            const float centre = line->horizontal ? cy : cx;
            const float from = line->horizontal ? std::min(line->x1, line->x2) : std::min(line->y1, line->y2);
            const float to = line->horizontal ? std::max(line->x1, line->x2) : std::max(line->y1, line->y2);
            const float markFrom = line->horizontal ? f.origin.x : f.origin.y;
            const float markTo = markFrom + (line->horizontal ? f.size.width : f.size.height);
            if (std::fabs(centre - across) <= kMarkOffCentre && markFrom <= to && markTo >= from)
                return true;
        }
    }
    return false;
}

bool QVDocxTableArea::hasChartShapes() const
{
    const auto coversArea = [this](QVRect f) {
        if (QVRectContainsRect(f, frame))
            return false;
        const QVRect common = QVRectIntersection(f, frame);
        return common.size.width > kChartShare * frame.size.width ||
               common.size.height > kChartShare * frame.size.height;
    };
    // The series being followed: its frame, strokes and where it ends.
    QVRect seriesFrame{};
    int32_t seriesStrokes = 0;
    QVPoint seriesEnd{};
    for (int32_t k = 0; k < qv_countOf(overlappingPaths); ++k) {
        const QVDocxRunPath* run = pathRunAt(overlappingPaths, k);
        if (run->order < firstLineOrder - kChartOrderSlack || run->order > lastLineOrder + kChartOrderSlack)
            continue;
        if (!run->hasCurves && run->kind != QVDocxRunPath::kItalicLine)
            continue;
        if (coversArea(run->frame()))
            return true;
        QVPoint first, last;
        if (!strokeEnds(run, &first, &last))
            continue;
        if (seriesStrokes > 0 && std::fabs(first.x - seriesEnd.x) <= kSeriesJoin &&
            std::fabs(first.y - seriesEnd.y) <= kSeriesJoin) {
            seriesFrame = QVRectUnion(seriesFrame, run->frame());
            ++seriesStrokes;
        } else {
            seriesFrame = run->frame();
            seriesStrokes = 1;
        }
        seriesEnd = last;
        if (seriesStrokes >= kSeriesSegments && coversArea(seriesFrame))
            return true;
    }
    auto* strokedH = new QVArray();
    auto* strokedV = new QVArray();
    auto* filledH = new QVArray();
    auto* filledV = new QVArray();
    for (int32_t k = 0; k < qv_countOf(lines); ++k) {
        QVDocxTableLine* line = tableLineAt(lines, k);
        if (!(line->length > kChartLine))
            continue;
        if (line->isStroked())
            (line->horizontal ? strokedH : strokedV)->addObject(line);
        if (line->isFilled())
            (line->horizontal ? filledH : filledV)->addObject(line);
    }
    int32_t filledRuns = 0;
    for (int32_t k = 0; k < qv_countOf(overlappingPaths); ++k) {
        const QVDocxRunPath* run = pathRunAt(overlappingPaths, k);
        if (run->info && run->info->filled)
            ++filledRuns;
    }
    auto barShorterThan = [](const QVArray* bars, float limit) {
        for (int32_t k = 0; k < bars->count(); ++k) {
            if (tableLineAt(bars, k)->length < limit)
                return true;
        }
        return false;
    };
    bool chart = false;
    if (filledRuns >= 3) {
        chart = (strokedH->count() - filledH->count() < 3 && QVDocxTableLine::filledLinesShareEnd(filledH) &&
                 barShorterThan(filledH, kBarShare * frame.size.width)) ||
                (strokedV->count() - filledV->count() < 3 && QVDocxTableLine::filledLinesShareEnd(filledV) &&
                 barShorterThan(filledV, kBarShare * frame.size.height));
    }
    for (QVArray* array : {strokedH, strokedV, filledH, filledV})
        array->release();
    return chart;
}

bool QVDocxTableArea::hasAxisLabels(const QVArray* textRuns) const
{
    int32_t lineCount[2] = {0, 0}, labelled[2] = {0, 0};
    for (int32_t l = 0; l < qv_countOf(lines); ++l) {
        const QVDocxTableLine* line = tableLineAt(lines, l);
        const int32_t side = line->horizontal ? 1 : 0;
        ++lineCount[side];
        // Along: the line's own coordinate; first and last: the grid's edges
        // the line runs to (a label past a rule ending inside the grid is a
        // heading over a table's columns).
        const float along = line->horizontal ? (line->y1 + line->y2) / 2.0f : (line->x1 + line->x2) / 2.0f;
        const float first = line->horizontal ? frame.origin.x : frame.origin.y;
        const float last = first + (line->horizontal ? frame.size.width : frame.size.height);
        for (int32_t k = 0; k < qv_countOf(textRuns); ++k) {
            const auto* run = dynamic_cast<const QVDocxRunText*>(textRuns->objectAtIndex(k));
            if (!run || !isTickText(run->text))
                continue;
            const QVRect f = run->frame();
            const float extent = line->horizontal ? f.size.width : f.size.height;
            const float centre = line->horizontal ? f.origin.y + f.size.height / 2.0f : f.origin.x + f.size.width / 2.0f;
            if (std::fabs(centre - along) > kTickOffCentre + kTickOffShare * (line->horizontal ? f.size.height : f.size.width))
                continue;
            // Its middle past the edge (an axis drawn through the last
            // grid line may overshoot into the labels), its near side
            // within reach.
            const float from = line->horizontal ? f.origin.x : f.origin.y;
            const float middle = from + extent / 2.0f;
            const float reach = kTickLabelReach * f.size.height;
            if ((middle >= last && from - last <= reach) || (middle <= first && first - (from + extent) <= reach)) {
                ++labelled[side];
                break;
            }
        }
    }
    for (int32_t side = 0; side < 2; ++side) {
        if (labelled[side] >= kMinTicks && 2 * labelled[side] >= lineCount[side])
            return true;
    }
    return false;
}

bool QVDocxTableArea::isTableArea(const std::atomic<bool>* abortFlag)
{
    // 1. Short lines.
    auto* shorts = new QVArray();
    for (int32_t k = 0; k < qv_countOf(lines); ++k) {
        if (tableLineAt(lines, k)->length < kShortLine)
            shorts->addObject(lines->objectAtIndex(k));
    }
    if (static_cast<float>(shorts->count()) > kShortLineShare * static_cast<float>(qv_countOf(lines))) {
        shorts->release();
        return false;
    }
    if (lines)
        lines->removeObjectsInArray(shorts);
    setArray(shortLines, shorts);
    if (aborted(abortFlag))
        return false;

    // 2. Translucent runs.
    int32_t translucentRuns = 0;
    for (int32_t k = 0; k < qv_countOf(lineRuns); ++k)
        translucentRuns += translucent(pathRunAt(lineRuns, k)) ? 1 : 0;
    if (translucentRuns > (8 * qv_countOf(lineRuns)) / 10 || aborted(abortFlag))
        return false;

    // 3, 4. Arrows, bent polylines, axes and charts.
    if (hasNonRectangularPaths() || hasMarksOnLines() || aborted(abortFlag))
        return false;
    if (hasChartShapes() || aborted(abortFlag))
        return false;

    // 5. Crossings.
    computeCrossings();
    if (qv_countOf(crossings) < kMinCrossings || aborted(abortFlag))
        return false;

    // 6. Rows of equal length.
    setArray(crossingRows, new QVArray());
    auto* pool = new QVArray(crossings);
    pool->sortUsingFunction(compareByY);
    bool even = true;
    while (pool->count() > 0) {
        QVArray* row = pointsOnFirstRow(pool);
        row->sortUsingFunction(compareByX);
        crossingRows->addObject(row);
        pool->removeObjectsInArray(row);
        if (row->count() != static_cast<QVArray*>(crossingRows->objectAtIndex(0))->count())
            even = false;
        row->release();
    }
    pool->release();
    if (!even || aborted(abortFlag))
        return false;

    // 7. Two nested filled boxes are a frame, not a table.
    if (qv_countOf(lineRuns) == 2) {
        const QVDocxRunPath* a = pathRunAt(lineRuns, 0);
        const QVDocxRunPath* b = pathRunAt(lineRuns, 1);
        if (a->info && b->info && a->info->filled && b->info->filled) {
            const float g = std::max({a->info->lineWidth, b->info->lineWidth, kNestedBoxGap});
            const QVRect fa = a->frame(), fb = b->frame();
            if (!QVRectIntersectsRect(fa, fb) || QVRectContainsRect(fa, QVRectInset(fb, g, g)) ||
                QVRectContainsRect(fb, QVRectInset(fa, g, g)))
                return false;
        }
    }
    return true;
}

QVDocxTableArea* QVDocxTableArea::overlappingArea(const QVDocxTableArea* area, float margin, const QVArray* areas)
{
    const QVRect g = QVRectInset(area->frame, -margin, -margin);
    for (int32_t k = 0; k < qv_countOf(areas); ++k) {
        auto* other = static_cast<QVDocxTableArea*>(areas->objectAtIndex(k));
        if (!QVRectIntersectsRect(other->frame, g))
            continue;
        const QVRect u = QVRectUnion(g, other->frame);
        if (qv_rectArea(other->frame) + qv_rectArea(g) > qv_rectArea(u))
            return other;
    }
    return nullptr;
}

QVArray* QVDocxTableArea::groupOverlappingAreas(const QVArray* areas)
{
    auto* group = new QVArray();
    if (qv_countOf(areas) == 0)
        return group;
    group->addObject(areas->objectAtIndex(0));
    auto* rest = new QVArray(areas);
    rest->removeObjectAtIndex(0);
    for (bool grown = true; grown;) {
        grown = false;
        for (int32_t k = 0; k < rest->count(); ++k) {
            auto* candidate = static_cast<QVDocxTableArea*>(rest->objectAtIndex(k));
            if (overlappingArea(candidate, kAreaMargin, group)) {
                group->addObject(candidate);
                rest->removeObjectAtIndex(k);
                grown = true;
                break;
            }
        }
    }
    rest->release();
    return group;
}

QVArray* QVDocxTableArea::groupLines(const QVArray* lines, const std::atomic<bool>* abortFlag, float fontSize)
{
    auto* result = new QVArray();
    auto* pool = new QVArray(lines);
    pool->sortUsingFunction(compareByTop);
    auto* areas = new QVArray();
    QVArray* connectedGroups = QVDocxTableLine::touchingGroups(pool, abortFlag);
    for (int32_t g = 0; g < connectedGroups->count() && !aborted(abortFlag); ++g) {
        auto* connected = static_cast<QVArray*>(connectedGroups->objectAtIndex(g));
        QVArray* merged = QVDocxTableLine::mergeLines(connected, fontSize);
        if (merged->count() > 2) {
            auto* area = new QVDocxTableArea(merged);
            areas->addObject(area);
            area->release();
        } else {
            for (int32_t k = 0; k < merged->count(); ++k)
                tableLineAt(merged, k)->markReleased();
        }
        merged->release();
    }
    connectedGroups->release();
    pool->release();
    while (areas->count() > 0 && !aborted(abortFlag)) {
        QVArray* group = groupOverlappingAreas(areas);
        areas->removeObjectsInArray(group);
        auto* members = new QVArray();
        for (int32_t k = 0; k < group->count(); ++k)
            members->addObjectsFromArray(static_cast<QVDocxTableArea*>(group->objectAtIndex(k))->lines);
        if (group->count() > 1) {
            QVArray* merged = QVDocxTableLine::mergeLines(members, fontSize);
            members->release();
            members = merged;
        }
        result->addObject(members);
        members->release();
        group->release();
    }
    areas->release();
    return result;
}


bool QVDocxTableArea::uprightRuleAt(float x, float top, float bottom) const
{
    constexpr float kNear = 2.0f; // points across
    // A merged line spans the gaps between its strokes: its strokes count.
    auto drawn = [&](const QVDocxTableLine* line) {
        return !line->horizontal && std::fabs((line->x1 + line->x2) / 2.0f - x) < kNear &&
               top >= std::min(line->y1, line->y2) && bottom <= std::max(line->y1, line->y2);
    };
    for (int32_t k = 0; k < qv_countOf(lines); ++k) {
        const QVDocxTableLine* line = tableLineAt(lines, k);
        if (qv_countOf(line->childLines) == 0 ? drawn(line) : drawn(line) && [&] {
                for (int32_t c = 0; c < line->childLines->count(); ++c)
                    if (drawn(tableLineAt(line->childLines, c)))
                        return true;
                return false;
            }())
            return true;
    }
    return false;
}

void QVDocxTableArea::splitColumnsAtTextGaps()
{
    const int32_t rowCount = qv_countOf(crossingRows);
    if (rowCount < 2 || qv_countOf(textRuns) == 0)
        return;
    constexpr float kCoreInset = 0.2f; // as for the rows' lines
    constexpr float kStep = 0.5f;      // points between the places tried
    constexpr int32_t kFewestLines = 3; // lines that must show the gap
    constexpr float kShowingShare = 0.6f;
    constexpr float kCrossingShare = 0.1f;
    constexpr float kGapShare = 0.5f; // of the height of a line: twice a word space
    auto rowAt = [this](int32_t i) { return static_cast<QVArray*>(crossingRows->objectAtIndex(i)); };
    auto pointOf = [](QVArray* row, int32_t j) { return static_cast<QVDocxTablePoint*>(row->objectAtIndex(j)); };
    const int32_t n = rowAt(0)->count();
    const float top = pointOf(rowAt(0), 0)->y, bottom = pointOf(rowAt(rowCount - 1), 0)->y;
    std::vector<std::pair<int32_t, float>> cuts; // after grid column j, at x
    for (int32_t j = 0; j + 1 < n; ++j) {
        const float left = pointOf(rowAt(0), j)->x, right = pointOf(rowAt(0), j + 1)->x;
        // The column's lines of text, each a list of shown extents.
        struct Piece {
            float top, bottom, left, right;
            bool word; // a letter or a figure, not a bullet
        };
        std::vector<Piece> pieces;
        std::vector<float> heights;
        for (int32_t k = 0; k < textRuns->count(); ++k) {
            const auto* run = dynamic_cast<const QVDocxRunText*>(textRuns->objectAtIndex(k));
            if (!run || !run->text || !run->text->bytes ||
                std::all_of(run->text->bytes, run->text->bytes + run->text->length, [](char c) { return c == ' '; }))
                continue;
            const QVRect f = QVDocxTable::shownFrame(run);
            const float cx = f.origin.x + f.size.width / 2.0f, cy = f.origin.y + f.size.height / 2.0f;
            if (!(cx > left && cx < right && cy > top && cy < bottom))
                continue;
            pieces.push_back({f.origin.y + kCoreInset * f.size.height, f.origin.y + (1.0f - kCoreInset) * f.size.height,
                              f.origin.x, f.origin.x + f.size.width, QVDocxTable::showsWordOrFigure(run)});
            heights.push_back(f.size.height);
        }
        if (pieces.size() < static_cast<size_t>(2 * kFewestLines))
            continue;
        std::sort(pieces.begin(), pieces.end(), [](const Piece& a, const Piece& b) { return a.top < b.top; });
        std::vector<std::vector<Piece>> textLines;
        float lineBottom = 0.0f;
        for (const Piece& piece : pieces) {
            if (textLines.empty() || piece.top >= lineBottom) {
                textLines.emplace_back();
                lineBottom = piece.bottom;
            }
            lineBottom = std::max(lineBottom, piece.bottom);
            textLines.back().push_back(piece);
        }
        std::nth_element(heights.begin(), heights.begin() + heights.size() / 2, heights.end());
        const float widest = kGapShare * heights[heights.size() / 2];
        const auto lines = static_cast<float>(textLines.size());
        // Where the lines leave x open: showing (text on both sides, none
        // across) and crossing counts.
        std::vector<float> open;
        for (float x = left + kStep; x < right; x += kStep) {
            // A line shown across x whole (a heading over both columns)
            // may cross it; one whose other words stand beside x may not.
            int32_t showing = 0, crossing = 0;
            bool parted = false;
            for (const auto& line : textLines) {
                bool before = false, after = false, across = false, beside = false;
                for (const Piece& p : line) {
                    before = before || (p.right <= x && p.word);
                    after = after || (p.left >= x && p.word);
                    across = across || (p.left < x && p.right > x);
                    beside = beside || p.right <= x || p.left >= x;
                }
                parted = parted || (across && beside);
                crossing += across ? 1 : 0;
                showing += (!across && before && after) ? 1 : 0;
            }
            if (!parted && showing >= kFewestLines && static_cast<float>(showing) >= kShowingShare * lines &&
                static_cast<float>(crossing) <= std::max(1.0f, kCrossingShare * lines))
                open.push_back(x);
        }
        for (size_t a = 0; a < open.size();) {
            size_t b = a;
            while (b + 1 < open.size() && open[b + 1] - open[b] < kStep * 1.5f)
                ++b;
            if (open[b] - open[a] + kStep > widest)
                cuts.emplace_back(j, (open[a] + open[b]) / 2.0f);
            a = b + 1;
        }
    }
    if (cuts.empty())
        return;
    // Every crossing row takes a point at each cut, in order along the row.
    auto* result = new QVArray();
    for (int32_t i = 0; i < rowCount; ++i) {
        QVArray* row = rowAt(i);
        auto* parted = new QVArray();
        size_t next = 0;
        for (int32_t j = 0; j < row->count(); ++j) {
            parted->addObject(row->objectAtIndex(j));
            for (; next < cuts.size() && cuts[next].first == j; ++next) {
                const float y = pointOf(row, j)->y;
                auto* point = new QVDocxTablePoint(QVDocxTablePoint::kTextColumnMark, cuts[next].second, y);
                QVArray* through = linesThroughPoint(lines, point->x, y);
                point->setLines(through);
                through->release();
                parted->addObject(point);
                point->release();
            }
        }
        result->addObject(parted);
        parted->release();
    }
    setArray(crossingRows, result);
}

void QVDocxTableArea::splitRowsAtTextLines()
{
    const int32_t rowCount = qv_countOf(crossingRows);
    if (rowCount < 2 || qv_countOf(textRuns) == 0)
        return;
    // The core of a line of text, inside its frame: the frames of two lines
    // set close together may touch, their cores do not.
    constexpr float kCoreInset = 0.2f;
    constexpr size_t kFewestRows = 3;
    // One run of the row's text.
    struct RowText {
        float top, bottom; // the core of its line
        float left, right; // its shown extent
        int32_t column;
        const QVDocxRun* run;
    };
    struct Line {
        float top, bottom;
        std::vector<const RowText*> texts;
        std::set<int32_t> columns() const
        {
            std::set<int32_t> c;
            for (const RowText* t : texts)
                c.insert(t->column);
            return c;
        }
    };
    auto* result = new QVArray();
    bool split = false;
    for (int32_t i = 0; i + 1 < rowCount; ++i) {
        auto* upper = static_cast<QVArray*>(crossingRows->objectAtIndex(i));
        auto* lower = static_cast<QVArray*>(crossingRows->objectAtIndex(i + 1));
        result->addObject(upper);
        const int32_t n = upper->count();
        if (n < 3 || lower->count() == 0)
            continue;
        auto pointAt = [upper](int32_t j) { return static_cast<QVDocxTablePoint*>(upper->objectAtIndex(j)); };
        const float top = pointAt(0)->y;
        const float bottom = static_cast<QVDocxTablePoint*>(lower->objectAtIndex(0))->y;
        // The columns ruled apart through the row: the grid's edges and the
        // inner rules drawn across the row's inside.
        constexpr float kRuleInset = 2.0f;
        std::vector<float> edges{pointAt(0)->x};
        for (int32_t j = 1; j + 1 < n; ++j)
            if (uprightRuleAt(pointAt(j)->x, top + kRuleInset, bottom - kRuleInset))
                edges.push_back(pointAt(j)->x);
        edges.push_back(pointAt(n - 1)->x);
        if (edges.size() < 3)
            continue;
        std::vector<RowText> texts;
        for (int32_t k = 0; k < textRuns->count(); ++k) {
            const auto* run = dynamic_cast<const QVDocxRunText*>(textRuns->objectAtIndex(k));
            if (!run || !run->text || !run->text->bytes)
                continue;
            if (std::all_of(run->text->bytes, run->text->bytes + run->text->length, [](char c) { return c == ' '; }))
                continue;
            const QVRect f = QVDocxTable::shownFrame(run);
            const float cx = f.origin.x + f.size.width / 2.0f, cy = f.origin.y + f.size.height / 2.0f;
            if (!(cy > top && cy < bottom))
                continue;
            RowText text{0.0f, 0.0f, f.origin.x, f.origin.x + f.size.width, -1, run};
            for (size_t j = 0; j + 1 < edges.size(); ++j)
                if (cx >= edges[j] && cx < edges[j + 1])
                    text.column = static_cast<int32_t>(j);
            if (text.column < 0)
                continue;
            text.top = f.origin.y + kCoreInset * f.size.height;
            text.bottom = f.origin.y + (1.0f - kCoreInset) * f.size.height;
            texts.push_back(text);
        }
        std::sort(texts.begin(), texts.end(), [](const RowText& a, const RowText& b) { return a.top < b.top; });
        std::vector<Line> textLines;
        std::set<int32_t> used;
        for (const RowText& text : texts) {
            used.insert(text.column);
            if (!textLines.empty() && text.top < textLines.back().bottom) {
                textLines.back().bottom = std::max(textLines.back().bottom, text.bottom);
                textLines.back().texts.push_back(&text);
            } else {
                textLines.push_back({text.top, text.bottom, {&text}});
            }
        }
        // Text in less than half the columns: a chart's grid, not a table.
        if (used.size() < 2 || 2 * used.size() < edges.size() - 1 || textLines.size() < 2)
            continue;
        // Whether the text of a column wraps from line a onto line b. In the
        // first column, the rows' labels, a line starting with a capital
        // starts a label; headings over the others are set in capitals word
        // by word as often as not.
        auto wraps = [&](const Line& a, const Line& b) {
            for (int32_t column : a.columns()) {
                const RowText *last = nullptr, *first = nullptr;
                for (const RowText* t : a.texts)
                    if (t->column == column && (!last || t->right > last->right))
                        last = t;
                for (const RowText* t : b.texts)
                    if (t->column == column && (!first || t->left < first->left))
                        first = t;
                if (last && first &&
                    QVDocxTable::textWrapsOnto(last->run, first->run, edges[column + 1] - last->right, column == 0))
                    return true;
            }
            return false;
        };
        // A line most columns share starts a row of its own, unless a column's
        // text wraps onto it from the line before.
        const size_t most = std::max<size_t>(2, (2 * (edges.size() - 1) + 2) / 3);
        std::vector<std::pair<float, float>> rows; // top and bottom of each row's lines
        bool full = false;                          // the last row has a line most columns share
        for (size_t l = 0; l < textLines.size(); ++l) {
            const Line& line = textLines[l];
            const bool shared = line.columns().size() >= most;
            if (rows.empty() || (shared && full && !wraps(textLines[l - 1], line))) {
                rows.emplace_back(line.top, line.bottom);
                full = shared;
            } else {
                rows.back().second = line.bottom;
                full = full || shared;
            }
        }
        if (!full && rows.size() > 1)
            rows.pop_back(); // its lines stay with the row above
        // Two lines most columns share can be a heading of two lines set
        // apart; three or more are rows.
        if (rows.size() < kFewestRows)
            continue;
        for (size_t r = 1; r < rows.size(); ++r) {
            const float y = (rows[r - 1].second + rows[r].first) / 2.0f;
            auto* boundary = new QVArray();
            for (int32_t j = 0; j < n; ++j) {
                auto* point = new QVDocxTablePoint(QVDocxTablePoint::kTextRowMark, pointAt(j)->x, y);
                QVArray* through = linesThroughPoint(lines, point->x, y);
                point->setLines(through);
                through->release();
                boundary->addObject(point);
                point->release();
            }
            result->addObject(boundary);
            boundary->release();
            split = true;
        }
    }
    result->addObject(crossingRows->objectAtIndex(rowCount - 1));
    if (split)
        setArray(crossingRows, result);
    else
        result->release();
}

void QVDocxTableArea::closeLeadingGaps()
{
    for (int32_t k = 0; k < qv_countOf(textRuns); ++k) {
        auto* run = dynamic_cast<QVDocxRunText*>(textRuns->objectAtIndex(k));
        if (!run || !run->text || !run->text->bytes)
            continue;
        int32_t leading = 0; // blanks are one byte each
        while (leading < run->text->length && run->text->bytes[leading] == ' ')
            ++leading;
        const int32_t characters = run->characterCount();
        const QVRect f = run->frame();
        if (leading == 0 || leading >= characters ||
            !(run->widthAdjust > 0.0f && run->width > 0.0f && run->width < f.size.width))
            continue;
        QVAutoreleaseScope pool;
        const float width = run->width * static_cast<float>(characters - leading) / static_cast<float>(characters);
        const float right = f.origin.x + f.size.width;
        run->setText(run->text->substringFromIndex(leading));
        run->startsWithSpace = false;
        run->width = width;
        run->widthAdjust = 0.0f;
        run->geometry.frame.size.width = width;
        run->setLeftX(right - width);
        run->setRightX(right);
    }
}

} // namespace qv
