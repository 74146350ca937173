// Table detection in the page analysis: which path runs may draw ruling
// lines, the areas where they form a grid, and the filters an area passes
// before it may become a table.
//
// Each accepted area that holds text becomes a table of the page; the path
// runs its borders draw leave the drawings and its text leaves the flow. The
// areas are also kept in tableAreas and written with the page's ruling lines
// to the file PAPERLANE_TABLE_DUMP names, one line each, for scoring.
#include "convert/QVExporterShared.h"
#include "foundation/QVArray.h"
#include "layout/sections/QVDocxPage.h"
#include "layout/runs/QVDocxRun.h"
#include "layout/runs/QVDocxRunImage.h"
#include "layout/runs/QVDocxRunPath.h"
#include "layout/tables/QVDocxTable.h"
#include "layout/tables/QVDocxTableArea.h"
#include "layout/tables/QVDocxTableLineSupport.h"
#include "layout/tables/QVDocxTableParser.h"
#include "layout/tables/QVDocxTablePoint.h"
#include "foundation/QVString.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace qv {

namespace {

// Pages with more path runs than this are drawings, not table pages.
constexpr int32_t kMaxTablePaths = 2000;
// Small chunky shapes (points): bullets and boxes, not rules.
constexpr float kSmallShape = 7.1f;
constexpr float kSmallShapeThick = 3.55f;
constexpr float kMediumShape = 15.1f;
// Thickest stroke (points) a ruling line may have.
constexpr float kMaxRuleWidth = 6.25f;
// Smallest table side (points); margins of the overlap tests (points).
constexpr float kMinTableSide = 32.0f;
constexpr float kPageMargin = 5.0f;
constexpr float kOverlapMargin = 1.0f;
constexpr float kCrowdMargin = 5.1f;
constexpr float kCrowdRunSide = 3.1f;
constexpr float kCrowdPerWidth = 96.0f;

bool isVisible(const QVDocxRunPath* run)
{
    return run->isVisible();
}

// Filled shapes a table could not show: a cell keeps only fills lying on its
// rules (shading), so a chart's bars inside a frame with axes would be lost.
constexpr float kLooseFillSide = 6.0f;
constexpr float kLooseFillTolerance = 2.0f;
constexpr int32_t kMaxLooseFills = 1;

// A line drawn by the run alone (a filled shape's own outline).
bool drawnByAlone(const QVDocxTableLine* line, const QVDocxRunPath* run)
{
    return qv_countOf(line->runs) == 1 && line->runs->objectAtIndex(0) == run;
}

// How many of the run's four edges meet a rule of the area (other than its
// own outline) or the area's frame.
int32_t edgesOnRules(const QVDocxTableArea* area, const QVDocxRunPath* run)
{
    const QVRect f = run->frame();
    const QVRect a = area->frame;
    auto near = [](float p, float q) { return std::fabs(p - q) <= kLooseFillTolerance; };
    // An upright edge at x meets an upright rule there or a level rule's end;
    // a level edge at y the other way round.
    auto meets = [&](bool upright, float p) {
        const float from = upright ? a.origin.x : a.origin.y;
        if (near(p, from) || near(p, from + (upright ? a.size.width : a.size.height)))
            return true;
        for (const QVArray* lines : {area->lines, area->shortLines}) {
            for (int32_t k = 0; k < qv_countOf(lines); ++k) {
                const QVDocxTableLine* line = tableLineAt(lines, k);
                if (drawnByAlone(line, run))
                    continue;
                const float p1 = upright ? line->x1 : line->y1, p2 = upright ? line->x2 : line->y2;
                if (line->horizontal == upright ? near(p, p1) || near(p, p2) : near(p, (p1 + p2) / 2.0f))
                    return true;
            }
        }
        return false;
    };
    int32_t count = 0;
    for (bool upright : {true, false}) {
        const float p = upright ? f.origin.x : f.origin.y;
        count += meets(upright, p) ? 1 : 0;
        count += meets(upright, p + (upright ? f.size.width : f.size.height)) ? 1 : 0;
    }
    return count;
}


bool isSmallChunkyShape(const QVDocxRunPath* run)
{
    const QVRect f = run->pictFrame();
    const float m = std::max(f.size.width, f.size.height), l = std::min(f.size.width, f.size.height);
    return (m < kSmallShape && l > kSmallShapeThick) || (m >= kSmallShape && m < kMediumShape && l > kSmallShape);
}


// Hands a text or image run to the first child holding more than half of
// it, else to the area; false when the area does not hold it.
bool placeRun(QVDocxTableArea* area, QVDocxRun* run, bool text)
{
    const QVRect f = QVDocxTable::shownFrame(run);
    auto holds = [&](const QVDocxTableArea* a) {
        return qv_rectArea(QVRectIntersection(f, a->frame)) > 0.5f * qv_rectArea(f);
    };
    if (!holds(area))
        return false;
    QVDocxTableArea* target = area;
    for (int32_t k = 0; k < qv_countOf(area->childAreas); ++k) {
        auto* child = static_cast<QVDocxTableArea*>(area->childAreas->objectAtIndex(k));
        if (holds(child)) {
            target = child;
            break;
        }
    }
    text ? target->addTextRun(run) : target->addImageRun(run);
    return true;
}

// The two pieces of a run cut at the blank nearest the rule (new runs, count
// 1), or false when the run does not reach across the rule or has no blank
// inside to cut at.
bool cutRunAtRule(const QVDocxRun* source, float rule, QVDocxRunText** left, QVDocxRunText** right)
{
    const auto* run = dynamic_cast<const QVDocxRunText*>(source);
    if (!run)
        return false;
    const QVDocxRunCharacters c = run->characterPositions();
    const std::vector<int32_t>& blanks = c.blanks;
    if (blanks.empty() || c.count < 3)
        return false;
    auto distance = [&](int32_t b) { return std::fabs((c.edges[b] + c.edges[b + 1]) / 2.0f - rule); };
    int32_t cut = blanks.front();
    for (int32_t b : blanks)
        if (distance(b) < distance(cut))
            cut = b;
    // The whole run of blanks around the cut goes.
    const std::set<int32_t> blank(blanks.begin(), blanks.end());
    int32_t leftEnd = cut, rightBegin = cut + 1;
    while (leftEnd > 0 && blank.count(leftEnd - 1))
        --leftEnd;
    while (rightBegin < c.count && blank.count(rightBegin))
        ++rightBegin;
    if (leftEnd == 0 || rightBegin >= c.count)
        return false;
    *left = run->newPiece(c, 0, leftEnd);
    *right = run->newPiece(c, rightBegin, c.count);
    return true;
}

// A run of the area that reaches across an inner column rule of its grid is
// cut at the blank nearest the rule (words stay whole), so that each piece
// goes to its own cell: one text operator often shows a whole table row.
// Both the area's and the page's run arrays take the pieces in its place.
void splitRunsAtColumnRules(QVDocxTableArea* area, QVArray* pageRuns)
{
    if (qv_countOf(area->crossingRows) == 0 || qv_countOf(area->textRuns) == 0)
        return;
    const auto* first = static_cast<QVArray*>(area->crossingRows->objectAtIndex(0));
    std::vector<float> rules;
    for (int32_t k = 1; k + 1 < qv_countOf(first); ++k)
        rules.push_back(static_cast<QVDocxTablePoint*>(first->objectAtIndex(k))->x);
    if (rules.empty())
        return;
    constexpr float kReach = 2.0f; // points a run must reach past a rule on each side
    auto* result = new QVArray();
    std::unordered_map<const QVObject*, QVArray*> replaced; // a cut run -> its pieces
    for (int32_t k = 0; k < area->textRuns->count(); ++k) {
        QVObject* original = area->textRuns->objectAtIndex(k);
        auto* out = new QVArray();
        std::vector<QVObject*> queue{original};
        auto* hold = new QVArray(); // keeps the pieces alive while they wait
        while (!queue.empty()) {
            auto* run = static_cast<QVDocxRun*>(queue.front());
            queue.erase(queue.begin());
            const QVRect f = QVDocxTable::shownFrame(run);
            QVDocxRunText *left = nullptr, *right = nullptr;
            bool cut = false;
            for (float x : rules)
                if (x > f.origin.x + kReach && x < f.origin.x + f.size.width - kReach &&
                    area->uprightRuleAt(x, f.origin.y + f.size.height / 2.0f, f.origin.y + f.size.height / 2.0f)) {
                    cut = cutRunAtRule(run, x, &left, &right);
                    break;
                }
            if (!cut) {
                out->addObject(run);
                continue;
            }
            hold->addObject(left);
            hold->addObject(right);
            left->release();
            right->release();
            queue.insert(queue.begin(), {left, right});
        }
        hold->release();
        result->addObjectsFromArray(out);
        if (out->count() == 1 && out->objectAtIndex(0) == original)
            out->release();
        else
            replaced[original] = out;
    }
    if (!replaced.empty()) {
        area->textRuns->removeAllObjects();
        area->textRuns->addObjectsFromArray(result);
        auto* page = new QVArray();
        for (int32_t k = 0; k < qv_countOf(pageRuns); ++k) {
            QVObject* run = pageRuns->objectAtIndex(k);
            const auto found = replaced.find(run);
            if (found == replaced.end())
                page->addObject(run);
            else
                page->addObjectsFromArray(found->second);
        }
        pageRuns->removeAllObjects();
        pageRuns->addObjectsFromArray(page);
        page->release();
        for (auto& entry : replaced)
            entry.second->release();
    }
    result->release();
}


void dumpAreas(int32_t pageNumber, const QVArray* areas, const QVDocxTableParser* parser)
{
    const char* path = std::getenv("PAPERLANE_TABLE_DUMP");
    if (!path || !*path)
        return;
    static std::mutex dumpMutex;
    std::lock_guard<std::mutex> lock(dumpMutex);
    FILE* file = std::fopen(path, "a");
    if (!file)
        return;
    for (int32_t k = 0; k < qv_countOf(areas); ++k) {
        const auto* area = static_cast<const QVDocxTableArea*>(areas->objectAtIndex(k));
        std::fprintf(file, "page %d table %.2f %.2f %.2f %.2f rows %d columns %d text %d\n", pageNumber,
                     area->frame.origin.x, area->frame.origin.y, area->frame.size.width, area->frame.size.height,
                     qv_countOf(area->crossingRows) - 1,
                     qv_countOf(area->crossingRows) > 0
                         ? static_cast<QVArray*>(area->crossingRows->objectAtIndex(0))->count() - 1
                         : 0,
                     qv_countOf(area->textRuns));
    }
    // The ruling lines drawn on the page, whether or not they made a table.
    for (int32_t k = 0; k < qv_countOf(parser->tableLines); ++k) {
        const QVDocxTableLine* line = tableLineAt(parser->tableLines, k);
        std::fprintf(file, "page %d line %.2f %.2f %.2f %.2f\n", pageNumber, line->x1, line->y1, line->x2, line->y2);
    }
    if (parser->pageBorderKind > kQVDocxPageBorderNone) {
        const QVDocxBorder& top = parser->pageBorders.borders[QVDocxBorders::Top];
        std::fprintf(file, "page %d border %d width %.2f colour %02X%02X%02X\n", pageNumber, static_cast<int>(parser->pageBorderKind),
                     top.width, top.color.red, top.color.green, top.color.blue);
    }
    std::fclose(file);
}

} // namespace

void QVDocxPage::detectTables()
{
    qv_release(tableAreas);
    tableAreas = new QVArray();
    const int32_t pathCount = qv_countOf(pathRuns);
    if (pathCount == 0 || pathCount > kMaxTablePaths)
        return;
    const float w = sectionProperties.pageWidth, h = sectionProperties.pageHeight;
    auto* parser = new QVDocxTableParser();
    parser->page = this;
    parser->pageWidth = w;
    parser->pageHeight = h;

    auto* candidates = new QVArray(pathRuns);
    for (QVArray* excluded : {QVDocxRunPath::isolatedBoxes(pathRuns),
                              QVDocxRunPath::rectanglesCoveringPage(pathRuns, 0, 0, w, h),
                              QVDocxRunPath::enclosingRectangleGroups(pathRuns)}) {
        candidates->removeObjectsInArray(excluded);
        excluded->release();
    }
    for (int32_t k = candidates->count() - 1; k >= 0; --k) {
        const QVDocxRunPath* run = pathRunAt(candidates, k);
        if (isSmallChunkyShape(run) || run->fromAnnotation)
            candidates->removeObjectAtIndex(k);
    }
    parser->reset();
    parser->page = this;
    parser->pageWidth = w;
    parser->pageHeight = h;
    for (int32_t k = 0; k < candidates->count(); ++k) {
        QVDocxRunPath* run = pathRunAt(candidates, k);
        if (run->hasCurves || !run->info || run->info->lineWidth > kMaxRuleWidth)
            continue;
        run->isRulingLineCandidate = true;
        run->checkRulingLineCandidate();
        if (run->isRulingLineCandidate)
            parser->candidateRuns->addObject(run);
    }
    candidates->release();

    QVArray* areas = parser->detectTableAreas(abortFlag);
    // A frame found around the page content is the page's border, with or
    // without a table on the page.
    if (parser->pageBorderKind > kQVDocxPageBorderNone) {
        pageBorderKind = parser->pageBorderKind;
        pageBorders = parser->pageBorders;
    }
    // Overlapping paths: each visible drawing goes to the first area it meets.
    auto* work = new QVArray(pathRuns);
    for (int32_t a = 0; a < areas->count() && !aborted(); ++a)
        work->removeObjectsInArray(static_cast<QVDocxTableArea*>(areas->objectAtIndex(a))->lineRuns);
    for (int32_t a = 0; a < areas->count() && !aborted(); ++a) {
        auto* area = static_cast<QVDocxTableArea*>(areas->objectAtIndex(a));
        const QVRect g = QVRectInset(area->frame, -kOverlapMargin, -kOverlapMargin);
        auto* overlapping = new QVArray();
        for (int32_t k = 0; k < work->count(); ++k) {
            QVDocxRunPath* run = pathRunAt(work, k);
            if (run->fromAnnotation || run->isRulingLineCandidate || run->order < area->firstLineOrder ||
                run->order > area->lastLineOrder || !isVisible(run))
                continue;
            const QVRect common = QVRectIntersection(run->frame(), g);
            if (common.size.width > 1.0f && common.size.height > 1.0f)
                overlapping->addObject(run);
        }
        work->removeObjectsInArray(overlapping);
        qv_release(area->overlappingPaths);
        area->overlappingPaths = overlapping;
    }
    work->release();

    auto* kept = new QVArray();
    for (int32_t a = 0; a < areas->count() && !aborted(); ++a) {
        auto* area = static_cast<QVDocxTableArea*>(areas->objectAtIndex(a));
        const QVRect f = area->frame;
        bool accept = !(f.size.width > w - kPageMargin && f.size.height > h - kPageMargin) &&
                      !(f.size.width < kMinTableSide && f.size.height < kMinTableSide) && area->isTableArea(abortFlag) &&
                      !area->hasAxisLabels(textRuns);
        if (accept) {
            // Filled shapes inside the area, clear of its rules (a chart's
            // bars): a drawing, which a table would lose.
            const QVRect inner = QVRectInset(f, -kOverlapMargin, -kOverlapMargin);
            int32_t loose = 0;
            for (int32_t k = 0; k < pathCount && loose <= kMaxLooseFills; ++k) {
                const QVDocxRunPath* run = pathRunAt(pathRuns, k);
                const QVRect rf = run->frame();
                if (run->fromAnnotation || !run->info || !run->info->filled || !isVisible(run) ||
                    !(rf.size.width > kLooseFillSide) || !(rf.size.height > kLooseFillSide) ||
                    !QVRectContainsRect(inner, rf))
                    continue;
                if (edgesOnRules(area, run) <= 1)
                    ++loose;
            }
            accept = loose <= kMaxLooseFills;
        }
        if (accept) {
            // Too many other drawings cross the area's edge: a diagram.
            const QVRect g = QVRectInset(f, -kCrowdMargin, -kCrowdMargin);
            int32_t crossing = 0;
            for (int32_t k = 0; k < pathCount; ++k) {
                const QVDocxRunPath* run = pathRunAt(pathRuns, k);
                const QVRect rf = run->frame();
                if (run->fromAnnotation || run->isRulingLineCandidate || run->order < area->firstLineOrder ||
                    run->order > area->lastLineOrder || !isVisible(run) || !(rf.size.width > kCrowdRunSide) ||
                    !(rf.size.height > kCrowdRunSide) || QVRectContainsRect(g, rf))
                    continue;
                const QVRect common = QVRectIntersection(rf, g);
                if (common.size.width > 1.0f || common.size.height > 1.0f)
                    ++crossing;
            }
            accept = static_cast<float>(crossing) <= g.size.width / kCrowdPerWidth;
        }
        if (accept)
            kept->addObject(area);
        else
            area->releaseLines();
    }
    std::unordered_set<const QVObject*> taken;
    for (int32_t a = 0; a < kept->count() && !aborted(); ++a) {
        auto* area = static_cast<QVDocxTableArea*>(kept->objectAtIndex(a));
        for (QVArray* runs : {textRuns, imageRuns}) {
            for (int32_t k = 0; k < qv_countOf(runs); ++k) {
                auto* run = static_cast<QVDocxRun*>(runs->objectAtIndex(k));
                if (taken.count(run) == 0 && placeRun(area, run, runs == textRuns))
                    taken.insert(run);
            }
        }
        if (qv_countOf(area->textRuns) > 0)
            tableAreas->addObject(area);
    }
    dumpAreas(pdfPageNumber, tableAreas, parser);

    // A picture behind the whole page (painted before a table) makes white
    // fills part of the table's look.
    QVDocxRunImage* background = QVDocxRunImage::largestImageRun(imageRuns);
    const QVRect centre{{w / 4.0f, h / 4.0f}, {w / 2.0f, h / 2.0f}};
    if (background && !QVRectContainsRect(background->frame(), centre))
        background = nullptr;
    auto* built = new QVArray();
    for (int32_t a = 0; a < kept->count() && !aborted(); ++a) {
        auto* area = static_cast<QVDocxTableArea*>(kept->objectAtIndex(a));
        splitRunsAtColumnRules(area, textRuns);
        area->closeLeadingGaps();
        area->splitRowsAtTextLines();
        area->splitColumnsAtTextGaps();
        QVDocxTable* table = QVDocxTable::tableWithArea(area, this);
        if (qv_countOf(table->textRuns) > 0 && qv_countOf(table->rows) > 0) {
            table->ignoreWhiteFills = (background && background->order <= table->order) ? false
                                                                                      : hasWhiteBackground(area);
            built->addObject(table);
        } else {
            area->releaseLines();
        }
        table->release();
    }
    for (int32_t a = 0; a < areas->count(); ++a) {
        auto* area = static_cast<QVDocxTableArea*>(areas->objectAtIndex(a));
        if (kept->indexOfObject(area) < 0)
            area->releaseLines();
    }

    // The runs drawn by table borders leave the drawings; every other run
    // stays one, also a candidate that made no line of a table.
    parser->releaseUnusedLineRuns();
    std::unordered_set<const QVObject*> drawn;
    for (int32_t k = 0; k < qv_countOf(parser->tableLines); ++k) {
        const QVDocxTableLine* line = tableLineAt(parser->tableLines, k);
        if (line->released)
            continue;
        for (int32_t r = 0; r < qv_countOf(line->runs); ++r)
            drawn.insert(line->runs->objectAtIndex(r));
    }
    if (built->count() == 0)
        drawn.clear();
    for (int32_t k = 0; k < pathCount; ++k) {
        QVDocxRunPath* run = pathRunAt(pathRuns, k);
        run->isRulingLineCandidate = drawn.count(run) > 0;
    }
    parser->reset();
    tables->removeAllObjects();
    tables->addObjectsFromArray(built);
    built->release();

    if (tables->count() > 0) {
        auto* remaining = new QVArray();
        for (int32_t k = 0; k < pathCount; ++k)
            if (!pathRunAt(pathRuns, k)->isRulingLineCandidate)
                remaining->addObject(pathRuns->objectAtIndex(k));
        remaining->sortUsingFunction(QVDocxRun::compareOrder);
        pathRuns->removeAllObjects();
        pathRuns->addObjectsFromArray(remaining);
        remaining->release();
        std::unordered_set<const QVObject*> inTables;
        std::vector<const QVDocxTable*> pending;
        for (int32_t t = 0; t < tables->count(); ++t)
            pending.push_back(static_cast<QVDocxTable*>(tables->objectAtIndex(t)));
        while (!pending.empty()) {
            const QVDocxTable* table = pending.back();
            pending.pop_back();
            for (int32_t k = 0; k < qv_countOf(table->textRuns); ++k)
                inTables.insert(table->textRuns->objectAtIndex(k));
            for (int32_t k = 0; k < qv_countOf(table->nestedTables); ++k)
                pending.push_back(static_cast<QVDocxTable*>(table->nestedTables->objectAtIndex(k)));
        }
        auto* flowing = new QVArray();
        for (int32_t k = 0; k < textRuns->count(); ++k)
            if (inTables.count(textRuns->objectAtIndex(k)) == 0)
                flowing->addObject(textRuns->objectAtIndex(k));
        textRuns->removeAllObjects();
        textRuns->addObjectsFromArray(flowing);
        flowing->release();
    }
    kept->release();
    areas->release();
    parser->release();
    renumberAllRuns();
}

bool QVDocxPage::hasWhiteBackground(const QVDocxTableArea* area) const
{
    const QVDocxRunPath* top = nullptr;
    const float areaSize = qv_rectArea(area->frame);
    for (int32_t k = 0; k < qv_countOf(pathRuns); ++k) {
        const QVDocxRunPath* run = pathRunAt(pathRuns, k);
        if (area->lineRuns && area->lineRuns->indexOfObject(run) >= 0)
            continue;
        if (run->order >= area->firstLineOrder || !run->info || !run->info->filled)
            continue;
        const QVRect common = QVRectIntersection(run->frame(), area->frame);
        if (common.size.width > 1.0f && common.size.height > 1.0f && qv_rectArea(common) > 0.75f * areaSize
            && (!top || run->order > top->order))
            top = run;
    }
    static const int32_t white[4] = {255, 255, 255, 255};
    return !top || qv_intRectsNearlyEqual(top->info->fillRGBA, white);
}

} // namespace qv
