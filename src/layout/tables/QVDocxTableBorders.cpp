// Table borders, cell shading and merged cells: what each cell edge looks
// like, what fills each cell, and which grid cells form one merged cell.
#include "convert/QVExporterShared.h"
#include "foundation/QVArray.h"
#include "foundation/QVPath.h"
#include "layout/runs/QVDocxRunPath.h"
#include "layout/runs/ZQScanLine.h"
#include "layout/tables/QVDocxTable.h"
#include "layout/tables/QVDocxTableLineSupport.h"
#include "layout/tables/QVDocxTablePoint.h"

#include <algorithm>
#include <cmath>

namespace qv {

namespace {

// The background for the whole file: analyze and borderRecord pass it on, so a white stroke does
// not count as a visible border.
const int32_t kWhite[4] = {255, 255, 255, 255};

// The cast is unchecked, so the caller has to know what the array holds and keep the index in
// range.
template <typename T>
T* at(const QVArray* array, int32_t index)
{
    return static_cast<T*>(array->objectAtIndex(index));
}

// Null is passed over, and an object already in the array keeps its place.
void addOnce(QVArray* array, QVObject* object)
{
    if (object && array->indexOfObject(object) < 0)
        array->addObject(object);
}

// Leaves out both 0 (kNone, no border object) and 1 (an edge on which nothing shows).
bool visible(const QVDocxBorder& border)
{
    return border.style > 1;
}

// Refers into the cell's own record, so the result follows later changes to it and must not
// outlive the cell.
const QVDocxBorder& side(const QVDocxTableCell* cell, int32_t which)
{
    return cell->cellProperties.borders.borders[which];
}

constexpr QVDocxBorder kNone{0, 0.0f, {0, 0, 0, 255}, false, 0.0f};

// The comparison allows for small differences, so a fill very near white is white too.
bool isWhite(const int32_t rgba[4])
{
    return qv_intRectsNearlyEqual(rgba, kWhite);
}

// A cell with text runs of its own. Two such cells side by side are two
// entries of the table even when no rule is drawn between them (tables ruled
// only across, or only under the header), so they do not merge into one.
bool holdsText(const QVDocxTableCell* cell)
{
    return qv_countOf(cell->textRuns) > 0;
}

bool anyHoldsText(const QVArray* cells)
{
    for (int32_t k = 0; k < qv_countOf(cells); ++k)
        if (holdsText(at<QVDocxTableCell>(cells, k)))
            return true;
    return false;
}

// Whether most cells of the cell's grid row (two in three) hold text, as the
// rows of a table's body do; the lines of a heading stand in a few cells.
bool rowMostlyHoldsText(const QVDocxTableCell* cell)
{
    const QVArray* cells = cell->row ? cell->row->cells : nullptr;
    int32_t holding = 0;
    for (int32_t k = 0; k < qv_countOf(cells); ++k)
        holding += holdsText(at<QVDocxTableCell>(cells, k)) ? 1 : 0;
    // In whole numbers: of 6 cells, 4 holding text pass (12 >= 12) and 3 do not (9 < 12). A cell
    // without a row gives 0 >= 0 and passes.
    return 3 * holding >= 2 * qv_countOf(cells);
}

// Whether rules are drawn under some but at most half of the cells of the
// cell's grid row. A cell not ruled off there spans both rows (a heading of
// two lines beside sub-headings ruled off under a heading of their own);
// where the lower edge is drawn nowhere, or under most cells, the rows are
// lines of a body ruled only here and there.
bool ruledBelowSubheadings(const QVDocxTableCell* cell)
{
    const QVArray* cells = cell->row ? cell->row->cells : nullptr;
    int32_t ruled = 0;
    for (int32_t k = 0; k < qv_countOf(cells); ++k)
        ruled += visible(side(at<QVDocxTableCell>(cells, k), QVDocxBorders::Bottom)) ? 1 : 0;
    // Of 6 cells, 1 to 3 ruled below pass; none, or 4 and more, do not.
    return ruled > 0 && 2 * ruled <= qv_countOf(cells);
}

// Whether the text of a cell of the upper run wraps onto the first line of
// the cell below it in the lower run.
bool textWrapsDown(const QVArray* upper, const QVArray* lower)
{
    // Cells are paired by their place in the two runs, and the shorter run sets how many pairs
    // there are. One pair whose text wraps is enough.
    for (int32_t c = 0; c < std::min(qv_countOf(upper), qv_countOf(lower)); ++c) {
        const QVDocxTableCell* above = at<QVDocxTableCell>(upper, c);
        const QVDocxTableCell* below = at<QVDocxTableCell>(lower, c);
        const QVDocxRun *last = nullptr, *first = nullptr;
        QVRect lastFrame{}, firstFrame{};
        for (int32_t k = 0; k < qv_countOf(above->textRuns); ++k) {
            const auto* run = at<QVDocxRun>(above->textRuns, k);
            // y grows downward: a run starting more than half a line below the best so far is on a
            // lower line and replaces it.
            const QVRect f = QVDocxTable::shownFrame(run);
            // The lowest line, and on it the run that reaches furthest.
            if (!last || f.origin.y > lastFrame.origin.y + lastFrame.size.height / 2.0f ||
                (f.origin.y + f.size.height / 2.0f > lastFrame.origin.y &&
                 f.origin.x + f.size.width > lastFrame.origin.x + lastFrame.size.width)) {
                last = run;
                lastFrame = f;
            }
        }
        for (int32_t k = 0; k < qv_countOf(below->textRuns); ++k) {
            const auto* run = at<QVDocxRun>(below->textRuns, k);
            // The mirror of the search above: the topmost line, and on it the run that starts
            // furthest left, since that is where wrapped text would go on.
            const QVRect f = QVDocxTable::shownFrame(run);
            if (!first || f.origin.y + f.size.height < firstFrame.origin.y + firstFrame.size.height / 2.0f ||
                (f.origin.y < firstFrame.origin.y + firstFrame.size.height / 2.0f && f.origin.x < firstFrame.origin.x)) {
                first = run;
                firstFrame = f;
            }
        }
        // The space left after the last run in its cell: a cell from x 100, 80 wide, with text
        // ending at 150 has 30 left. It means something only when a last run was found, which the
        // next test makes sure of.
        const float room = above->frame.origin.x + above->frame.size.width - (lastFrame.origin.x + lastFrame.size.width);
        if (last && first && QVDocxTable::textWrapsOnto(last, first, room, true))
            return true;
    }
    return false;
}

// Whether the text of the cells runs on into the next cell across their
// shared edge: runs on one line less than a blank apart, as a heading shown
// over columns that only other rows rule apart.
bool textRunsOn(const QVArray* cells, const QVDocxTableCell* next)
{
    constexpr float kBlankShare = 0.4f; // of the line height
    for (int32_t k = 0; k < qv_countOf(cells); ++k) {
        const QVArray* runs = at<QVDocxTableCell>(cells, k)->textRuns;
        for (int32_t a = 0; a < qv_countOf(runs); ++a) {
            const QVRect fa = QVDocxTable::shownFrame(at<QVDocxRun>(runs, a));
            for (int32_t b = 0; b < qv_countOf(next->textRuns); ++b) {
                const QVRect fb = QVDocxTable::shownFrame(at<QVDocxRun>(next->textRuns, b));
                // Two runs share a line when they overlap by more than half the smaller height.
                // With heights of 10 they run on when the gap between them, or their overlap, is
                // under 4: a gap of 3 passes, one of 5 does not.
                const float height = std::min(fa.size.height, fb.size.height);
                const float common = std::min(fa.origin.y + fa.size.height, fb.origin.y + fb.size.height) -
                                     std::max(fa.origin.y, fb.origin.y);
                const float gap = fb.origin.x - (fa.origin.x + fa.size.width);
                if (common > 0.5f * height && std::fabs(gap) < kBlankShare * height)
                    return true;
            }
        }
    }
    return false;
}

} // namespace

// --- one edge ----------------------------------------------------------------

QVDocxTableBorder::QVDocxTableBorder(QVDocxTablePoint* startPoint, QVDocxTablePoint* endPoint, bool isHorizontal)
    : horizontal(isHorizontal), start(qv_retain(startPoint)), end(qv_retain(endPoint))
{
    // The arrays exist from the start, so the other methods find them empty rather than null until
    // analyze has run. Both points must be given, as their lines are read right below.
    lines = new QVArray();
    alignedLines = new QVArray();
    styleLines = new QVArray();
    runs = new QVArray();
    // A line belongs to the edge only if it passes through both end points and runs in the edge's
    // direction; one that meets just one corner is left out.
    for (int32_t k = 0; k < qv_countOf(start->lines); ++k) {
        QVDocxTableLine* a = tableLineAt(start->lines, k);
        if (!end->lines || end->lines->indexOfObject(a) < 0 || a->horizontal != horizontal)
            continue;
        // The line may lie up to 1 point before an end point. With both points at y 200, a line
        // whose smaller y is 199.5 is taken and one at 198 is not.
        const bool reaches = horizontal ? (std::min(a->y1, a->y2) > start->y - 1.0f || std::min(a->y1, a->y2) > end->y - 1.0f)
                                        : (std::min(a->x1, a->x2) > start->x - 1.0f || std::min(a->x1, a->x2) > end->x - 1.0f);
        if (reaches)
            addOnce(lines, a);
    }
    measure();
}

QVDocxTableBorder::~QVDocxTableBorder()
{
    qv_release(start);
    qv_release(end);
    qv_release(lines);
    qv_release(alignedLines);
    qv_release(styleLines);
    qv_release(runs);
}

QVObject* QVDocxTableBorder::copy() const
{
    // The copy shares the arrays instead of duplicating them. Lines taken out by removeSharedLines
    // vanish from both borders, whereas analyze gives the border it runs on its own alignedLines
    // and styleLines.
    auto* border = new QVDocxTableBorder();
    border->horizontal = horizontal;
    border->length = length;
    border->start = qv_retain(start);
    border->end = qv_retain(end);
    border->lines = qv_retain(lines);
    border->alignedLines = qv_retain(alignedLines);
    border->styleLines = qv_retain(styleLines);
    border->runs = qv_retain(runs);
    return border;
}

const char* QVDocxTableBorder::className() const { return "QVDocxTableBorder"; }
const char* QVDocxTableBorder::staticClassName() const { return "QVDocxTableBorder"; }

void QVDocxTableBorder::measure()
{
    // Without both ends the length stays as it was.
    if (!start || !end)
        return;
    length = horizontal ? std::fabs(end->x - start->x) : std::fabs(end->y - start->y);
}

void QVDocxTableBorder::removeSharedLines(const QVDocxTableBorder* other)
{
    // Handing in the border itself is ignored, as that would take away all its lines. What analyze
    // has found is not brought up to date, so lines have to be removed before it runs.
    if (other && other != this && lines && other->lines)
        lines->removeObjectsInArray(other->lines);
    measure();
}

QVArray* QVDocxTableBorder::candidateLines(float threshold, const QVArray* lines, bool horizontal)
{
    auto* result = new QVArray();
    // The threshold is held between 2 and 7.1: 1 becomes 2, 5 stays, and 50 becomes 7.1, so a long
    // edge still gets its shorter pieces offered.
    const float shortest = std::max(2.0f, std::min(7.1f, threshold));
    auto offer = [&](QVDocxTableLine* line) {
        if (line->horizontal != horizontal)
            return;
        // A length near 0 may only mean that it has not been worked out yet, so it is refreshed
        // before the line is judged too short.
        if (line->length < 0.1f)
            line->updateGeometry();
        if (line->length < shortest)
            return;
        addOnce(result, line);
    };
    for (int32_t k = 0; k < qv_countOf(lines); ++k) {
        QVDocxTableLine* line = tableLineAt(lines, k);
        // A line made up of child lines is represented by them and is not offered itself; the
        // children are tested for direction and length one by one.
        if (qv_countOf(line->childLines) == 0) {
            offer(line);
        } else {
            for (int32_t c = 0; c < line->childLines->count(); ++c)
                offer(tableLineAt(line->childLines, c));
        }
    }
    return result;
}

void QVDocxTableBorder::analyze()
{
    // Nothing is touched for an edge without lines: its arrays stay empty unless an earlier call
    // filled them.
    if (qv_countOf(lines) == 0)
        return;
    // The length asked of a line grows with the edge: 100 long gives 84.9 * 0.6 = 50.9, while 15
    // or less gives the least value, 2.
    const float t = std::max(2.0f, (length - 15.1f) * 0.6f);
    QVArray* candidates = candidateLines(t, lines, horizontal);
    QVArray* aligned = QVDocxTableLine::linesAlongSegment(candidates, start, t, end);
    candidates->release();
    qv_release(alignedLines);
    // A null result becomes an empty array, so the loops below and later readers need no test for
    // it.
    alignedLines = aligned ? aligned : new QVArray();
    // Collected from all aligned lines, visible or not, because borderRuns hands these runs to the
    // shading search, where a run counts by its fill.
    runs->removeAllObjects();
    for (int32_t k = 0; k < alignedLines->count(); ++k) {
        const QVDocxTableLine* line = tableLineAt(alignedLines, k);
        for (int32_t r = 0; r < qv_countOf(line->runs); ++r)
            addOnce(runs, line->runs->objectAtIndex(r));
    }
    const QVDocxEdge edge{start->x, start->y, end->x, end->y};
    // Lines with nothing to see on white are dropped before parallel ones are reduced, so only
    // visible lines reach styleLines, from which colour, width and style are read.
    auto* shown = new QVArray();
    for (int32_t k = 0; k < alignedLines->count(); ++k) {
        QVDocxTableLine* line = tableLineAt(alignedLines, k);
        float gap = 0.0f;
        if (QVDocxRunPath::borderStyleOfGroup(line->runs, &gap, edge, kWhite) > 1)
            shown->addObject(line);
    }
    QVArray* deduped = QVDocxTableLine::dedupeParallelLines(shown);
    shown->release();
    qv_release(styleLines);
    styleLines = deduped ? deduped : new QVArray();
}

void QVDocxTableBorder::darkestColor(int32_t out[4]) const
{
    const int32_t* best = nullptr;
    int32_t bestSum = 0;
    auto offer = [&](const int32_t* rgba) {
        // The lowest sum of the four components wins, and the first found on a tie. Opaque white
        // adds up to 1020 and is never chosen; opaque black gives 255 and beats a grey of 128,
        // which gives 639.
        const int32_t sum = rgba[0] + rgba[1] + rgba[2] + rgba[3];
        if (sum < 1020 && (!best || sum < bestSum)) {
            best = rgba;
            bestSum = sum;
        }
    };
    for (int32_t k = 0; k < qv_countOf(styleLines); ++k) {
        const QVDocxTableLine* line = tableLineAt(styleLines, k);
        if (!line->sourceRun)
            continue;
        // Only the first stroked run of each line is offered, hence the break.
        for (int32_t r = 0; r < qv_countOf(line->runs); ++r) {
            const QVDocxRunPath* run = pathRunAt(line->runs, r);
            if (run->info && run->info->stroked) {
                offer(run->info->strokeRGBA);
                break;
            }
        }
    }
    // Fills are asked only when no stroke gave a colour, for rules drawn as filled boxes. One side
    // under 6 points is required, or the background of a cell could colour its border.
    if (!best) {
        for (int32_t k = 0; k < qv_countOf(styleLines); ++k) {
            const QVDocxRunPath* run = tableLineAt(styleLines, k)->sourceRun;
            if (!run || !run->info || !run->info->filled)
                continue;
            const QVRect f = run->pictFrame();
            if (f.size.width < 6.0f || f.size.height < 6.0f)
                offer(run->info->fillRGBA);
        }
    }
    if (best) {
        std::copy(best, best + 4, out);
    } else {
        out[0] = out[1] = out[2] = 0;
        out[3] = 1;
    }
}

float QVDocxTableBorder::maxStrokeWidth(const int32_t color[4]) const
{
    // Separates two cases: no run has the colour (0), or one has it but none of those is stroked
    // (0.01, which borderRecord rounds up to 0.25).
    bool matched = false;
    float widest = 0.01f;
    for (int32_t k = 0; k < qv_countOf(styleLines); ++k) {
        const QVDocxRunPath* run = tableLineAt(styleLines, k)->sourceRun;
        if (!run || !run->info || !qv_intRectsNearlyEqual(run->info->strokeRGBA, color))
            continue;
        matched = true;
        if (run->info->stroked)
            widest = std::max(widest, run->info->lineWidth);
    }
    return matched ? widest : 0.0f;
}

QVDocxBorder QVDocxTableBorder::borderRecord() const
{
    // Style 1 says that the edge exists but shows nothing, which an edge without lines returns at
    // once. Otherwise analyze has to have run, as the rest is read from styleLines.
    QVDocxBorder border{1, 0.0f, {0, 0, 0, 255}, false, 0.0f};
    if (qv_countOf(lines) == 0)
        return border;
    int32_t rgba[4];
    // The colour comes first because the width is then measured only on strokes of that colour.
    darkestColor(rgba);
    border.color = {rgba[0], rgba[1], rgba[2], rgba[3]};
    float gap = 0.0f;
    const QVDocxEdge edge{start->x, start->y, end->x, end->y};
    border.style = QVDocxTableLine::borderStyleOfLines(styleLines, &gap, edge, kWhite);
    // For these styles the width follows the gap between the strokes where one over 0.25 was
    // reported, else the widest stroke. Both are rounded up to quarters: 0.6 * 4 = 2.4 becomes 3
    // and so 0.75.
    if (border.style == 17 || border.style == 20 || border.style == 24)
        border.width = std::ceil(4.0f * (gap > 0.25f ? gap : maxStrokeWidth(rgba))) / 4.0f;
    else
        border.width = std::ceil(4.0f * maxStrokeWidth(rgba)) / 4.0f;
    return border;
}

// --- cells -------------------------------------------------------------------

void QVDocxTableCell::analyzeBorders()
{
    // Has to run before applyBordersAndShading: borderRecord reads the styleLines and borderRuns
    // the runs that analyze leaves behind. A missing side is skipped.
    for (QVDocxTableBorder* border : {topBorder, bottomBorder, leftBorder, rightBorder})
        if (border)
            border->analyze();
}

QVArray* QVDocxTableCell::borderRuns() const
{
    // A run that draws several sides of the cell, such as a box around it, is listed once. The
    // caller releases the array.
    auto* result = new QVArray();
    for (const QVDocxTableBorder* border : {topBorder, leftBorder, bottomBorder, rightBorder})
        for (int32_t k = 0; border && k < qv_countOf(border->runs); ++k)
            addOnce(result, border->runs->objectAtIndex(k));
    return result;
}

// Looks for the fill painted last among those that cover more than half of the cell. Until one
// passes all tests, the outputs hold black with pattern 0, and color stays black even then.
void QVDocxTableCell::shadingFromShapes(QVDocxColor* fill, QVDocxColor* color, int32_t* pattern) const
{
    *fill = {0, 0, 0, 255};
    *color = {0, 0, 0, 255};
    *pattern = 0;
    // The runs of the borders take part as well, since one rectangle can give a cell both its
    // outline and its fill.
    QVArray* all = borderRuns();
    for (int32_t k = 0; k < qv_countOf(fillShapes); ++k)
        addOnce(all, fillShapes->objectAtIndex(k));

    const float cellArea = qv_rectArea(frame);
    const QVDocxRunPath* best = nullptr;
    bool anyStroked = false;
    bool nonWhiteFill = false;
    for (int32_t k = 0; k < all->count(); ++k) {
        const QVDocxRunPath* run = pathRunAt(all, k);
        const QVDocxPathInfo* info = run->info;
        if (!info || !info->filled)
            continue;
        // Noted before the candidate test, so a coloured fill that is itself turned down still has
        // a say in whether a white one is applied below.
        if (!isWhite(info->fillRGBA))
            nonWhiteFill = true;
        // A filled run is considered when it has no outline, when the outline has the colour of
        // the fill, or when it is a rectangle that matches the cell's frame well enough.
        const bool candidate = !info->stroked || qv_intRectsNearlyEqual(info->fillRGBA, info->strokeRGBA)
            || (run->kind == QVDocxRunPath::kRectangle && qv_rectOverlapRatio(frame, run->frame()) > 0.65f);
        if (!candidate)
            continue;
        // Gathered over all candidates, not just the one chosen in the end.
        anyStroked = anyStroked || info->stroked;
        // The area of the cell the run's pieces cover.
        float covered = 0.0f;
        auto count = [&](QVRect box) {
            // Pieces that share 1 point or less with the cell in either direction are not counted,
            // so hairline fills drawn along its edges add nothing.
            const QVRect common = QVRectIntersection(box, frame);
            if (common.size.width > 1.0f && common.size.height > 1.0f)
                covered += qv_rectArea(common);
        };
        // The pieces are added up one by one: a box around the whole path would also take in the
        // gaps between them and could credit a cell that is not painted.
        if (qv_countOf(run->subpaths) > 0) {
            for (int32_t s = 0; s < run->subpaths->count(); ++s)
                count(static_cast<QVPath*>(run->subpaths->objectAtIndex(s))->boundingBox());
        } else if (run->path) {
            count(run->path->boundingBox());
        }
        // A cell of 100 by 20 has an area of 2000, so more than 1000 must be covered. Among such
        // runs the highest order wins, as it is painted over the others.
        if (covered > 0.5f * cellArea && (!best || run->order > best->order))
            best = run;
    }
    all->release();
    // When no candidate has an outline, the chosen run must be a plain rectangle.
    if (!best || !(anyStroked || best->kind == QVDocxRunPath::kRectangle))
        return;
    bool apply;
    // A white fill is left out only when the table ignores white fills and the cell does not have
    // both fill shapes and some fill that is not white.
    if (qv_countOf(fillShapes) > 0 && nonWhiteFill)
        apply = true;
    else if (!(table() && table()->ignoreWhiteFills))
        apply = true;
    else
        apply = !isWhite(best->info->fillRGBA);
    // A fill at 45 percent opacity or less is taken as too faint to shade the cell.
    if (!apply || !(best->info->fillOpacity > 0.45f))
        return;
    const int32_t* f = best->info->fillRGBA;
    *fill = {f[0], f[1], f[2], f[3]};
    *pattern = 1;
}

void QVDocxTableCell::applyBordersAndShading()
{
    // Writes the cell's record from what analyzeBorders found. findCellGroups has to come after
    // this, because merging compares the borders and shadings stored here.
    cellProperties.width = frame.size.width;
    cellProperties.widthType = kQVDocxWidthDxa;
    QVDocxBorder* b = cellProperties.borders.borders;
    b[QVDocxBorders::Top] = topBorder ? topBorder->borderRecord() : kNone;
    b[QVDocxBorders::Left] = leftBorder ? leftBorder->borderRecord() : kNone;
    b[QVDocxBorders::Bottom] = bottomBorder ? bottomBorder->borderRecord() : kNone;
    b[QVDocxBorders::Right] = rightBorder ? rightBorder->borderRecord() : kNone;
    shadingFromShapes(&cellProperties.shadingFill, &cellProperties.shadingColor, &cellProperties.shadingPattern);
    // Cleared here; a cell that becomes part of a wider merged cell gets its span on the group's
    // record.
    cellProperties.gridSpan = 0;
}

// --- merged cells ------------------------------------------------------------

void QVDocxTable::findCellGroups()
{
    // The cells point to their group without holding it. The pointers are cleared before the old
    // groups are let go below, or they would be left pointing at freed objects.
    for (int32_t r = 0; r < rows->count(); ++r) {
        QVArray* cells = at<QVDocxTableRow>(rows, r)->cells;
        for (int32_t c = 0; c < cells->count(); ++c)
            at<QVDocxTableCell>(cells, c)->group = nullptr;
    }
    auto* rowCells = new QVArray();
    for (int32_t r = 0; r < rows->count(); ++r)
        rowCells->addObject(at<QVDocxTableRow>(rows, r)->cells);
    QVArray* blocks = QVDocxTableCellGroup::mergedCellBlocks(rowCells);
    rowCells->release();
    cellGroups->removeAllObjects();
    for (int32_t b = 0; b < blocks->count(); ++b) {
        // The array keeps the group alive once the reference from new is given back.
        auto* group = new QVDocxTableCellGroup(at<QVArray>(blocks, b));
        cellGroups->addObject(group);
        group->release();
    }
    blocks->release();
    // A merged cell lays out the runs inside it and those its cells hold (a
    // run reaching out of it would be laid out by no cell).
    for (int32_t k = 0; k < qv_countOf(textRuns); ++k) {
        auto* run = at<QVDocxRun>(textRuns, k);
        for (int32_t g = 0; g < cellGroups->count(); ++g) {
            QVDocxTableCellGroup* group = at<QVDocxTableCellGroup>(cellGroups, g);
            // A run counts as inside if it reaches out of the group's frame by no more than 1
            // point; otherwise one of the member cells must hold it.
            bool held = QVRectContainsRect(QVRectInset(group->frame, -1.0f, -1.0f), QVDocxTable::shownFrame(run));
            for (int32_t m = 0; m < qv_countOf(group->memberRows) && !held; ++m) {
                const QVArray* members = at<QVArray>(group->memberRows, m);
                for (int32_t c = 0; c < members->count() && !held; ++c)
                    held = at<QVDocxTableCell>(members, c)->textRuns &&
                           at<QVDocxTableCell>(members, c)->textRuns->indexOfObject(run) >= 0;
            }
            if (held)
                group->addTextRun(run);
        }
    }
    // A member's cell writes nothing of its own: the text it holds goes to
    // its group even where it reaches out of the group's frame (a line
    // drawn across the rule below), or it would be lost.
    for (int32_t g = 0; g < cellGroups->count(); ++g) {
        QVDocxTableCellGroup* group = at<QVDocxTableCellGroup>(cellGroups, g);
        for (int32_t r = 0; r < qv_countOf(group->memberRows); ++r) {
            const QVArray* members = at<QVArray>(group->memberRows, r);
            for (int32_t c = 0; c < qv_countOf(members); ++c) {
                const QVDocxTableCell* member = at<QVDocxTableCell>(members, c);
                for (int32_t k = 0; k < qv_countOf(member->textRuns); ++k)
                    group->addTextRun(member->textRuns->objectAtIndex(k));
            }
        }
    }
}

// Grows a run from the first cell to the right and returns a new array with at least that cell,
// unless the input is empty. With no rules and equal shadings, a cell with text followed by an
// empty one gives a run of two, and a third cell with text ends it unless the texts run on.
QVArray* QVDocxTableCellGroup::horizontalRun(const QVArray* cells)
{
    auto* run = new QVArray();
    if (qv_countOf(cells) == 0)
        return run;
    auto* first = at<QVDocxTableCell>(cells, 0);
    run->addObject(first);
    for (int32_t k = 1; k < cells->count(); ++k) {
        auto* cell = at<QVDocxTableCell>(cells, k);
        auto* last = at<QVDocxTableCell>(run, run->count() - 1);
        // A cell of another row, or one that is not the next column, is passed over, while a
        // refusal below ends the run.
        if (cell->rowIndex != first->rowIndex || cell->column != last->column + 1)
            continue;
        // The shading is compared with the first cell, so every cell accepted matches all the
        // others. Two texts are joined only where they run on across the shared edge.
        bool refused = !qv_cellShadingsEqual(cell->cellProperties, first->cellProperties)
            || visible(side(cell, QVDocxBorders::Left)) || (holdsText(cell) && anyHoldsText(run) && !textRunsOn(run, cell));
        // The left side of the first member is the run's outer edge and may be ruled; a visible
        // rule at any other side between the cells refuses the merge.
        for (int32_t m = 0; m < run->count() && !refused; ++m) {
            const QVDocxTableCell* member = at<QVDocxTableCell>(run, m);
            refused = visible(side(member, QVDocxBorders::Right)) || (m > 0 && visible(side(member, QVDocxBorders::Left)));
        }
        if (refused)
            break;
        run->addObject(cell);
    }
    return run;
}

// Tells whether the runs, top to bottom, can form one merged cell. verticalStack asks again after
// each run it adds, so the last run is the one on trial.
bool QVDocxTableCellGroup::canStackVertically(const QVArray* runs)
{
    const int32_t n = qv_countOf(runs);
    if (n < 2)
        return false;
    bool text = false;
    for (int32_t r = 0; r < n; ++r) {
        const QVArray* run = at<QVArray>(runs, r);
        // A marked upper left point keeps this row apart from the one above, whatever the borders
        // say.
        if (r > 0 && run->count() > 0 && at<QVDocxTableCell>(run, 0)->topLeft &&
            (at<QVDocxTableCell>(run, 0)->topLeft->mark & QVDocxTablePoint::kTextRowMark))
            return false;
        if (anyHoldsText(run)) {
            // Stays null until an earlier run has held text, so the first text of the stack is
            // accepted without the row tests.
            const QVDocxTableCell* above = text ? at<QVDocxTableCell>(at<QVArray>(runs, r - 1), 0) : nullptr;
            // Text below text is refused when both rows are mostly filled, as in a table's body,
            // unless the row above is ruled under some sub-headings only or its text wraps down
            // into this run.
            if (above && rowMostlyHoldsText(above) && rowMostlyHoldsText(at<QVDocxTableCell>(run, 0)) &&
                !ruledBelowSubheadings(above) && !textWrapsDown(at<QVArray>(runs, r - 1), run))
                return false;
            text = true;
        }
        for (int32_t c = 0; c < run->count(); ++c) {
            const QVDocxTableCell* cell = at<QVDocxTableCell>(run, c);
            // Only the edges inside the stack have to be free of rules; the top of the first run
            // and the bottom of the last may be ruled.
            if ((r < n - 1 && visible(side(cell, QVDocxBorders::Bottom)))
                || (r > 0 && visible(side(cell, QVDocxBorders::Top))))
                return false;
        }
    }
    const QVArray* firstRun = at<QVArray>(runs, 0);
    const QVArray* lastRun = at<QVArray>(runs, n - 1);
    // Comparing the two ends is enough: each run was the last one when it was added, and the cells
    // within a run already match.
    return qv_cellShadingsEqual(at<QVDocxTableCell>(firstRun, 0)->cellProperties,
                                at<QVDocxTableCell>(lastRun, lastRun->count() - 1)->cellProperties);
}

QVArray* QVDocxTableCellGroup::verticalStack(const QVArray* runs)
{
    auto* stack = new QVArray();
    if (qv_countOf(runs) == 0)
        return stack;
    const QVArray* first = at<QVArray>(runs, 0);
    // The cast only serves addObject; the run itself is not changed.
    stack->addObject(const_cast<QVArray*>(first));
    const QVDocxTableCell* head = at<QVDocxTableCell>(first, 0);
    int32_t nextRow = head->rowIndex + 1;
    for (int32_t k = 1; k < runs->count(); ++k) {
        QVArray* run = at<QVArray>(runs, k);
        const QVDocxTableCell* cell = at<QVDocxTableCell>(run, 0);
        // A run fits when it has the same number of cells and the same first column in the very
        // next row. Below a head in row 2, column 1 with two cells, that is the run of two
        // starting at row 3, column 1.
        if (run->count() != first->count() || cell->rowIndex != nextRow || cell->column != head->column)
            continue;
        stack->addObject(run);
        // The run is added on trial and taken off again if refused. nextRow then stays put, so
        // runs of lower rows no longer match and the stack ends there.
        if (canStackVertically(stack))
            ++nextRow;
        else
            stack->removeObjectAtIndex(stack->count() - 1);
    }
    return stack;
}

int QVDocxTableCellGroup::compareCellPosition(const void* left, const void* right)
{
    // The sort hands over the addresses of the array's slots, hence the double pointers.
    const auto* a = *static_cast<QVDocxTableCell* const*>(left);
    const auto* b = *static_cast<QVDocxTableCell* const*>(right);
    if (a->rowIndex != b->rowIndex)
        return a->rowIndex < b->rowIndex ? -1 : 1;
    if (a->column != b->column)
        return a->column < b->column ? -1 : 1;
    return 0;
}

QVArray* QVDocxTableCellGroup::mergedCellBlocks(const QVArray* rows)
{
    // First cuts each row into runs, then stacks runs of equal shape from row to row. The runs are
    // kept in row order, which verticalStack needs because it looks for the next row only further
    // on in the array.
    auto* horizontal = new QVArray();
    for (int32_t r = 0; r < qv_countOf(rows); ++r) {
        // Works on a copy, because cells are taken out as they are used and the table's rows have
        // to keep theirs.
        auto* remaining = new QVArray(at<QVArray>(rows, r));
        while (remaining->count() > 0) {
            QVArray* run = horizontalRun(remaining);
            // Each pass removes at least one cell, since a run always holds the first one left, so
            // the loop ends. The stacks below end the same way.
            remaining->removeObjectsInArray(run);
            horizontal->addObject(run);
            run->release();
        }
        remaining->release();
    }
    auto* blocks = new QVArray();
    while (horizontal->count() > 0) {
        QVArray* stack = verticalStack(horizontal);
        horizontal->removeObjectsInArray(stack);
        // A stack of one single cell is no merge and gives no block; that cell stays without a
        // group.
        if (stack->count() > 1 || at<QVArray>(stack, 0)->count() > 1) {
            auto* cells = new QVArray();
            for (int32_t s = 0; s < stack->count(); ++s)
                cells->addObjectsFromArray(at<QVArray>(stack, s));
            cells->sortUsingFunction(compareCellPosition);
            auto* block = new QVArray();
            QVArray* current = nullptr;
            for (int32_t c = 0; c < cells->count(); ++c) {
                auto* cell = at<QVDocxTableCell>(cells, c);
                // The cells are sorted by row and then column, so each change of row index starts
                // a new member row.
                if (!current || at<QVDocxTableCell>(current, 0)->rowIndex != cell->rowIndex) {
                    current = new QVArray();
                    block->addObject(current);
                    // The block holds the array from here on, so current can still be filled.
                    current->release();
                }
                current->addObject(cell);
            }
            cells->release();
            blocks->addObject(block);
            block->release();
        }
        stack->release();
    }
    horizontal->release();
    return blocks;
}

QVDocxTableCellGroup::QVDocxTableCellGroup(QVArray* rowsOfMembers)
{
    // The rows are held, not copied, and neither the array nor its first and last row may be
    // empty, as the corner cells are read from them right away.
    memberRows = qv_retain(rowsOfMembers);
    const QVArray* firstRow = at<QVArray>(memberRows, 0);
    const QVArray* lastRow = at<QVArray>(memberRows, memberRows->count() - 1);
    QVDocxTableCell* tl = at<QVDocxTableCell>(firstRow, 0);
    QVDocxTableCell* tr = at<QVDocxTableCell>(firstRow, firstRow->count() - 1);
    QVDocxTableCell* bl = at<QVDocxTableCell>(lastRow, 0);
    QVDocxTableCell* br = at<QVDocxTableCell>(lastRow, lastRow->count() - 1);
    setCorners(tl->topLeft, tr->topRight, bl->bottomLeft, br->bottomRight);
    // The top left cell gives the upper and left border objects, the bottom right cell the lower
    // and right ones. The border records written out are worked out separately by groupBorders.
    topBorder = qv_retain(tl->topBorder);
    leftBorder = qv_retain(tl->leftBorder);
    bottomBorder = qv_retain(br->bottomBorder);
    rightBorder = qv_retain(br->rightBorder);
    column = tl->column;
    columnSpan = firstRow->count();
    rowIndex = tl->rowIndex;
    rowSpan = memberRows->count();
    row = tl->row;
    for (int32_t r = 0; r < memberRows->count(); ++r) {
        const QVArray* members = at<QVArray>(memberRows, r);
        for (int32_t c = 0; c < members->count(); ++c) {
            QVDocxTableCell* member = at<QVDocxTableCell>(members, c);
            // A plain pointer back, not a retained one; findCellGroups clears it before the groups
            // are replaced.
            member->group = this;
            nestedTables->addObjectsFromArray(member->nestedTables);
            member->cellProperties.vMerge = kQVDocxVMergeNone;
        }
    }
    // The group takes over the record of its top left cell, shading included, and then overwrites
    // borders, width and spans.
    cellProperties = tl->cellProperties;
    // Has to come before the inner sides of the members are cleared below, since it reads the same
    // records.
    cellProperties.borders = groupBorders(memberRows);
    cellProperties.widthType = kQVDocxWidthDxa;
    float width = 0.0f;
    // The first row is enough for the width, as all member rows cover the same columns.
    for (int32_t c = 0; c < firstRow->count(); ++c)
        width += at<QVDocxTableCell>(firstRow, c)->cellProperties.width;
    cellProperties.width = width;
    if (columnSpan > 1) {
        cellProperties.gridSpan = columnSpan;
        for (int32_t r = 0; r < memberRows->count(); ++r) {
            const QVArray* members = at<QVArray>(memberRows, r);
            // Counting starts at 1, so the left side of the first column, the outer edge of the
            // merged cell, is kept.
            for (int32_t c = 1; c < members->count(); ++c)
                at<QVDocxTableCell>(members, c)->cellProperties.borders.borders[QVDocxBorders::Left] = kNone;
        }
    }
    if (rowSpan > 1) {
        cellProperties.vMerge = kQVDocxVMergeRestart;
        // Likewise the first row keeps its top side, and only the edges between the rows are
        // cleared.
        for (int32_t r = 1; r < memberRows->count(); ++r) {
            const QVArray* members = at<QVArray>(memberRows, r);
            for (int32_t c = 0; c < members->count(); ++c)
                at<QVDocxTableCell>(members, c)->cellProperties.borders.borders[QVDocxBorders::Top] = kNone;
        }
    }
}

QVDocxTableCellGroup::~QVDocxTableCellGroup()
{
    qv_release(memberRows);
}

const char* QVDocxTableCellGroup::className() const { return "QVDocxTableCellGroup"; }
const char* QVDocxTableCellGroup::staticClassName() const { return "QVDocxTableCellGroup"; }

QVDocxBorders QVDocxTableCellGroup::groupBorders(const QVArray* rowsOfMembers) const
{
    QVDocxBorders result{};
    result.setCellDefaults();
    const QVArray* firstRow = at<QVArray>(rowsOfMembers, 0);
    const QVArray* lastRow = at<QVArray>(rowsOfMembers, rowsOfMembers->count() - 1);
    const QVDocxTableCell* tl = at<QVDocxTableCell>(firstRow, 0);
    const QVDocxTableCell* br = at<QVDocxTableCell>(lastRow, lastRow->count() - 1);
    const QVDocxTable* owner = tl->row ? tl->row->table : nullptr;
    // Without a table both counts are 0, so no bottom or right side is taken for the table's outer
    // edge.
    const int32_t rowCount = owner ? owner->tableProperties.rowCount : 0;
    const int32_t columnCount = owner ? owner->tableProperties.columnCount : 0;

    // Inside the table any member without a visible border hides the side;
    // on the table's outer edge any member with one shows it.
    auto pick = [](const std::vector<const QVDocxTableCell*>& cells, int32_t which, bool outerEdge) {
        // The first cell in the list is the corner, whose border is used when no other member
        // decides. Inside the table, one member of three without a rule leaves the whole side
        // without one.
        const QVDocxBorder& corner = side(cells.front(), which);
        if (!outerEdge) {
            for (const QVDocxTableCell* cell : cells)
                if (!visible(side(cell, which)))
                    return side(cell, which);
        } else if (!visible(corner)) {
            for (const QVDocxTableCell* cell : cells)
                if (visible(side(cell, which)))
                    return side(cell, which);
        }
        return corner;
    };
    // Each list starts at the corner that pick prefers: the top left cell for top and left, the
    // bottom right cell for bottom and right, which is why those two are filled backwards.
    std::vector<const QVDocxTableCell*> top, left, bottom, right;
    for (int32_t c = 0; c < firstRow->count(); ++c)
        top.push_back(at<QVDocxTableCell>(firstRow, c));
    for (int32_t c = lastRow->count() - 1; c >= 0; --c)
        bottom.push_back(at<QVDocxTableCell>(lastRow, c));
    for (int32_t r = 0; r < rowsOfMembers->count(); ++r)
        left.push_back(at<QVDocxTableCell>(at<QVArray>(rowsOfMembers, r), 0));
    for (int32_t r = rowsOfMembers->count() - 1; r >= 0; --r) {
        const QVArray* members = at<QVArray>(rowsOfMembers, r);
        right.push_back(at<QVDocxTableCell>(members, members->count() - 1));
    }
    QVDocxBorder* b = result.borders;
    b[QVDocxBorders::Top] = pick(top, QVDocxBorders::Top, tl->rowIndex == 0);
    b[QVDocxBorders::Left] = pick(left, QVDocxBorders::Left, tl->column == 0);
    // Indices count from 0: in a table of 5 rows, a group that ends in row 4 lies on the lower
    // edge.
    b[QVDocxBorders::Bottom] = pick(bottom, QVDocxBorders::Bottom, br->rowIndex + 1 == rowCount);
    b[QVDocxBorders::Right] = pick(right, QVDocxBorders::Right, br->column + 1 == columnCount);
    return result;
}

} // namespace qv
