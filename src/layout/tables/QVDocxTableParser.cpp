/*
 * Finds the tables of one page from the straight lines its path runs draw. Runs are cut into line
 * segments, a frame round the page is taken out first, the other lines are grouped and merged into
 * areas, and an area inside a larger one becomes its child. The lines stay in tableLines after
 * detection, and releaseUnusedLineRuns reads their released marks, so it has to run once the areas
 * have been accepted or released. The crossing sweep at the end uses none of this state.
 */
#include "layout/tables/QVDocxTableParser.h"

#include "convert/QVExporterShared.h"
#include "foundation/QVArray.h"
#include "foundation/QVPath.h"
#include "layout/runs/QVDocxRunPath.h"
#include "layout/runs/ZQScanLine.h"
#include "layout/sections/QVDocxPage.h"
#include "layout/tables/QVDocxTableArea.h"
#include "layout/tables/QVDocxTableLine.h"
#include "layout/tables/QVDocxTableLineSupport.h"
#include "layout/tables/QVDocxTablePoint.h"

#include <cmath>
#include <unordered_set>
#include <vector>

namespace qv {

namespace {

// Segments shorter than this (points) are no ruling lines.
constexpr float kMinSegment = 1.0f;
// A page frame needs more lines than this.
constexpr int32_t kFrameMinLines = 5;
// Page border: between these shares of the page; a frame above the last
// share encloses everything and is no table either.
constexpr float kBorderMinShare = 0.5f;
constexpr float kBorderMaxShare = 0.9f;
constexpr float kPageFrameShare = 0.98f;
constexpr float kBorderMinPage = 100.0f;
// The run that drew a frame matches its bounds within this (points).
constexpr float kFrameRunTolerance = 3.0f;
// An area needs this many lines and this size (points).
constexpr int32_t kAreaMinLines = 5;
constexpr float kAreaMinSide = 6.0f;
// Sweep tolerance (points): lines stopping this short of each other meet.
constexpr int kSweepTolerance = 15;
// Most lines swept for one area: the sweep's work grows with the square of
// the crossings, and no real table has this many merged rules.
constexpr int32_t kMaxSweepLines = 500;
// Font size used when there is no page.
constexpr float kDefaultFontSize = 12.0f;

// Brings nearly equal coordinates together: 10.004 and 9.996 both become 10. NaN and infinity pass
// through and are refused later by addLine.
float roundedToHundredths(float v)
{
    return std::round(v * 100.0f) / 100.0f;
}


// The sort passes pointers to the array's slots, hence the double indirection. Areas of equal size
// compare as 0, so their order among themselves is not fixed here.
int compareLargestFirst(const void* left, const void* right)
{
    const float a = qv_rectArea((*static_cast<QVDocxTableArea* const*>(left))->frame);
    const float b = qv_rectArea((*static_cast<QVDocxTableArea* const*>(right))->frame);
    return a > b ? -1 : a < b ? 1 : 0;
}


// Only sets the mark; the lines stay in their arrays, where releaseUnusedLineRuns finds the mark
// later.
void releaseAll(const QVArray* lines)
{
    for (int32_t k = 0; k < qv_countOf(lines); ++k)
        tableLineAt(lines, k)->markReleased();
}

} // namespace

QVDocxTableParser::QVDocxTableParser()
{
    candidateRuns = new QVArray();
    tableLines = new QVArray();
    pageBorders.setNone();
}

QVDocxTableParser::~QVDocxTableParser()
{
    qv_release(candidateRuns);
    qv_release(tableLines);
}

const char* QVDocxTableParser::className() const { return "QVDocxTableParser"; }
const char* QVDocxTableParser::staticClassName() const { return "QVDocxTableParser"; }

// The page pointer and the page size are left as they were, so the caller has to set them again
// for the next page.
void QVDocxTableParser::reset()
{
    pageBorderKind = kQVDocxPageBorderNone;
    pageBorders.setNone();
    qv_release(candidateRuns);
    candidateRuns = new QVArray();
    qv_release(tableLines);
    tableLines = new QVArray();
}

// The caller owns the returned array, which is empty for a null path. A rectangle given as a move,
// three lines and a close yields four lines.
QVArray* QVDocxTableParser::tableLinesFromPath(const QVPath* path)
{
    auto* lines = new QVArray();
    if (!path)
        return lines;
    bool open = false;
    float sx = 0, sy = 0, cx = 0, cy = 0;
    auto addLine = [&](float ax, float ay, float bx, float by) {
        // Non-finite points (a broken transform) never make a line.
        if (!std::isfinite(ax) || !std::isfinite(ay) || !std::isfinite(bx) || !std::isfinite(by))
            return;
        // The length has to exceed the minimum, so a line of exactly 1 point is dropped. This also
        // removes the zero-length line a close gives when the path has already returned to its
        // start.
        if (!(qv_distance(ax, ay, bx, by) > kMinSegment))
            return;
        auto* line = new QVDocxTableLine(ax, ay, bx, by);
        line->updateGeometry();
        lines->addObject(line);
        line->release();
    };
    for (int32_t k = 0; k < path->count; ++k) {
        const QVPathElement& e = path->elements[k];
        const float x = roundedToHundredths(e.x1), y = roundedToHundredths(e.y1);
        switch (e.type) {
        case QVPathElementMoveTo:
            open = true;
            sx = cx = x;
            sy = cy = y;
            break;
        case QVPathElementLineTo:
            // After a close or a curve, the current point still moves but no line is added until
            // the next MoveTo.
            if (open)
                addLine(cx, cy, x, y);
            cx = x;
            cy = y;
            break;
        case QVPathElementClose:
            if (open)
                addLine(cx, cy, sx, sy);
            open = false;
            break;
        default:
            // A curve ends line collection for the rest of its subpath; the lines added before it
            // stay.
            open = false;
            break;
        }
    }
    return lines;
}

// The returned array is the member itself, so the caller must not release it. The next extraction
// or reset replaces it.
QVArray* QVDocxTableParser::extractTableLines()
{
    auto* extracted = new QVArray();
    for (int32_t k = 0; k < qv_countOf(candidateRuns); ++k) {
        QVDocxRunPath* run = pathRunAt(candidateRuns, k);
        // A cell's shading Word clips around the cell's text took the
        // notches of that clip: it rules the sides of its box, not columns
        // through the text.
        QVPath* box = nullptr;
        if (run->shapedByClip && run->path) {
            const QVRect f = run->path->boundingBox();
            box = new QVPath();
            box->addRect(f.origin.x, f.origin.y, f.size.width, f.size.height);
            box->close();
        }
        QVArray* lines = tableLinesFromPath(box ? box : run->path);
        qv_release(box);
        // A run of curves or tiny strokes alone yields no line and cannot rule a table.
        if (lines->count() == 0)
            run->isRulingLineCandidate = false;
        // The limit is tested before each line, so the count stops at exactly 5000. That is why
        // detectTableAreas tests with >= and also turns away a page with exactly that many.
        for (int32_t m = 0; m < lines->count() && extracted->count() < kMaxTableLines; ++m) {
            QVDocxTableLine* line = tableLineAt(lines, m);
            line->setSourceRun(run);
            line->updateGeometry();
            extracted->addObject(line);
        }
        lines->release();
    }
    qv_release(tableLines);
    tableLines = extracted;
    return tableLines;
}

// The caller owns the returned array. An abort ends the work early, and the array then holds just
// the areas finished so far, possibly none.
QVArray* QVDocxTableParser::detectTableAreas(const std::atomic<bool>* abortFlag)
{
    auto* result = new QVArray();
    extractTableLines();
    // Thousands of strokes are a drawing, not a table: bound the work.
    if (tableLines->count() >= kMaxTableLines) {
        releaseAll(tableLines);
        return result;
    }
    // A second list of the same lines: frame lines can be taken out of it while tableLines stays
    // complete for releaseUnusedLineRuns.
    auto* work = new QVArray(tableLines);

    if (work->count() > kFrameMinLines) {
        if (QVArray* frameLines = QVDocxTableLine::findPageFrame(work)) {
            pageBorderKind = kQVDocxPageBorderNone;
            bool drawnAsFrame = true;
            for (int32_t k = 0; k < frameLines->count(); ++k) {
                const QVDocxRunPath* run = tableLineAt(frameLines, k)->sourceRun;
                // One line from a filled or unstroked run is enough to reject the frame, so a
                // shaded box is not taken for a page border.
                if (!run || !run->info || !run->info->stroked || run->info->filled)
                    drawnAsFrame = false;
            }
            if (drawnAsFrame) {
                const QVRect r = QVDocxTableLine::boundingRectOfLines(frameLines);
                const float pageArea = pageWidth * pageHeight;
                // On a page of 612 by 792, a frame 36 points in from each edge covers 540 by 720,
                // about 80% of the page, and is a border. At 12 points in it covers about 93%: it
                // is neither a border nor a frame around everything, and its lines stay in the
                // table search.
                const bool border = pageWidth > kBorderMinPage && pageHeight > kBorderMinPage &&
                                    pageArea * kBorderMinShare < qv_rectArea(r) && qv_rectArea(r) < pageArea * kBorderMaxShare;
                if (border) {
                    // The first frame line gives the width and colour for all four sides.
                    const QVDocxTableLine* top = tableLineAt(frameLines, 0);
                    pageBorderKind = kQVDocxPageBorderSingle;
                    const int32_t* rgba = top->sourceRun->info->strokeRGBA;
                    // The border is written at its distance from each edge
                    // of the page (its space measured from the page).
                    const float fromEdge[4] = {r.origin.y, r.origin.x,
                                               pageHeight - (r.origin.y + r.size.height),
                                               pageWidth - (r.origin.x + r.size.width)};
                    // fromEdge is indexed by the side constants, so the order of its entries (top,
                    // left, bottom, right) has to match their values.
                    for (int32_t side : {QVDocxBorders::Top, QVDocxBorders::Left, QVDocxBorders::Bottom,
                                         QVDocxBorders::Right}) {
                        QVDocxBorder& b = pageBorders.borders[side];
                        b.style = 2;
                        b.width = top->lineWidth();
                        b.color = QVDocxColor{rgba[0], rgba[1], rgba[2], rgba[3]};
                        b.shadow = false;
                        // A frame reaching past the page edge would give a negative distance,
                        // which becomes 0.
                        b.space = std::max(0.0f, fromEdge[side]);
                    }
                }
                // Looks for the first candidate run whose bounds match the frame and adds its
                // remaining lines to frameLines, so that they leave the table search along with
                // the frame. The rectangle r was measured before this and does not change.
                for (int32_t k = 0; k < candidateRuns->count(); ++k) {
                    QVDocxRunPath* run = pathRunAt(candidateRuns, k);
                    const QVRect f = run->frame();
                    if (!qv_rectsEqualWithTolerance(f.origin.x, f.origin.y, f.size.width, f.size.height, r.origin.x,
                                                    r.origin.y, r.size.width, r.size.height, kFrameRunTolerance))
                        continue;
                    for (int32_t m = 0; m < work->count(); ++m) {
                        QVDocxTableLine* line = tableLineAt(work, m);
                        if (line->sourceRun == run && frameLines->indexOfObject(line) < 0)
                            frameLines->addObject(line);
                    }
                    break;
                }
                // Border lines are marked released because pageBorders now describes them. Lines
                // of a frame around everything are only taken out of the search and keep their
                // mark unset.
                if (border) {
                    work->removeObjectsInArray(frameLines);
                    releaseAll(frameLines);
                } else if (qv_rectArea(r) > pageArea * kPageFrameShare) {
                    // Around everything: kept from the areas, and drawn only
                    // when the page has no table.
                    work->removeObjectsInArray(frameLines);
                }
            }
            frameLines->release();
        }
    }

    if (work->count() < 3) {
        releaseAll(work);
        work->release();
        return result;
    }
    if (abortFlag && *abortFlag) {
        work->release();
        return result;
    }

    const float fontSize = page ? page->fontSize : kDefaultFontSize;
    QVArray* groups = QVDocxTableArea::groupLines(work, abortFlag, fontSize);
    work->release();
    auto* kept = new QVArray();
    for (int32_t k = 0; k < groups->count() && !(abortFlag && *abortFlag); ++k) {
        // The minimum of five lines is tested after merging, so a plain box with four sides is not
        // an area.
        QVArray* lines = QVDocxTableLine::mergeLines(static_cast<QVArray*>(groups->objectAtIndex(k)), fontSize);
        auto* area = new QVDocxTableArea(lines);
        lines->release();
        if (qv_countOf(area->lines) >= kAreaMinLines && area->frame.size.width >= kAreaMinSide &&
            area->frame.size.height >= kAreaMinSide)
            kept->addObject(area);
        else
            area->releaseLines();
        area->release();
    }
    groups->release();

    // With the largest area first, the head of the list can contain the others but cannot lie
    // inside a smaller one.
    kept->sortUsingFunction(compareLargestFirst);
    while (kept->count() > 0 && !(abortFlag && *abortFlag)) {
        auto* outer = static_cast<QVDocxTableArea*>(kept->objectAtIndex(0));
        // Keeps the area alive while it is in neither list; the matching release comes after
        // result has taken it.
        outer->retain();
        kept->removeObject(outer);
        auto* children = new QVArray();
        for (int32_t k = 0; k < kept->count(); ++k) {
            auto* inner = static_cast<QVDocxTableArea*>(kept->objectAtIndex(k));
            // The union equals the outer frame only if the inner one lies wholly inside it. For an
            // outer span of 0 to 100, an inner span of 20 to 60 leaves the union unchanged, while
            // 90 to 110 stretches it to 110.
            if (QVRectEqualToRectWithTolerance(QVRectUnion(outer->frame, inner->frame), outer->frame, 0.0f))
                children->addObject(inner);
        }
        // Nesting is one level deep: an area inside a child also becomes a direct child of the
        // outermost area, and result gets only the outermost ones.
        kept->removeObjectsInArray(children);
        qv_release(outer->childAreas);
        // The area takes over the reference from new, so children is not released here.
        outer->childAreas = children;
        result->addObject(outer);
        outer->release();
    }
    kept->release();
    result->sortUsingFunction(compareLargestFirst);
    result->reverse();
    return result;
}

// One run can give several lines, so a run is dropped only when no unreleased line still uses it.
// If three of a rectangle's four lines are released, the run remains a candidate; hence all lines
// are read before any flag is cleared.
void QVDocxTableParser::releaseUnusedLineRuns()
{
    std::unordered_set<const QVObject*> used;
    std::vector<QVDocxRunPath*> unused;
    for (int32_t k = 0; k < qv_countOf(tableLines); ++k) {
        const QVDocxTableLine* line = tableLineAt(tableLines, k);
        for (int32_t r = 0; r < qv_countOf(line->runs); ++r) {
            QVDocxRunPath* run = pathRunAt(line->runs, r);
            if (line->released)
                unused.push_back(run);
            else
                used.insert(run);
        }
    }
    for (QVDocxRunPath* run : unused) {
        if (used.count(run) == 0)
            run->isRulingLineCandidate = false;
    }
}

// No lines give null, but more than kMaxSweepLines give an empty array, so callers have to handle
// both. The points carry no line arrays yet.
QVArray* QVDocxTableParser::crossingsOfLines(const QVArray* lines)
{
    const int32_t n = qv_countOf(lines);
    if (n == 0)
        return nullptr;
    auto* points = new QVArray();
    if (n > kMaxSweepLines)
        return points;
    std::vector<QVDocxLineSegment> segments;
    segments.reserve(static_cast<size_t>(n));
    for (int32_t k = 0; k < n; ++k) {
        const QVDocxTableLine* line = tableLineAt(lines, k);
        QVDocxLineSegment segment;
        segment.kind = 1;
        segment.x1 = line->x1;
        segment.y1 = line->y1;
        segment.flag = 1;
        segment.x2 = line->x2;
        segment.y2 = line->y2;
        segment.init();
        segments.push_back(segment);
    }
    ZQScanLine scan(segments, kSweepTolerance);
    scan.sweep();
    for (const ZQScanPoint& p : scan.points()) {
        auto* point = new QVDocxTablePoint(p.mark, p.x, p.y);
        points->addObject(point);
        point->release();
    }
    return points;
}

} // namespace qv
