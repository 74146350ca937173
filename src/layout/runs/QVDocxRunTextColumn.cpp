#include "layout/runs/QVDocxRunTextColumn.h"

#include "foundation/QVArray.h"
#include "foundation/QVRectClass.h"
#include "foundation/QVString.h"
#include "layout/runs/QVDocxRun.h"
#include "layout/runs/QVDocxRunTextLine.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace qv {

namespace {

QVDocxRunTextLine* lineAt(const QVArray* lines, int32_t index)
{
    return static_cast<QVDocxRunTextLine*>(lines->objectAtIndex(index));
}

QVArray* groupAt(const QVArray* groups, int32_t index)
{
    return static_cast<QVArray*>(groups->objectAtIndex(index));
}

QVRectClass* gutterAt(const QVArray* gutters, int32_t index)
{
    return static_cast<QVRectClass*>(gutters->objectAtIndex(index));
}

void addGutter(QVArray* gutters, float x, float y, float width, float height)
{
    auto* gutter = new QVRectClass(x, y, width, height);
    gutters->addObject(gutter);
    gutter->release();
}

// Every line of every group, in group order.
QVArray* allLinesOf(const QVArray* groups)
{
    auto* all = new QVArray();
    for (int32_t i = 0; i < qv_countOf(groups); ++i)
        all->addObjectsFromArray(groupAt(groups, i));
    return all;
}

// A sub-column's band reaches this many points past the middles of the
// gutters on either side (and above and below the column).
constexpr float kBandSlack = 1.0f;
// Bands and strips that compare lines across a page reach this far, in
// points.
constexpr float kAcrossPage = 1000.0f;
constexpr float kPageWidthReach = 5000.0f;
// A sub-column narrower than this many points (half an inch) between two
// others is no column: its gutters go.
constexpr float kMinSubColumnWidth = 36.0f;
// Groups of fewer lines than this are pieces of lines (a display's
// fractions and scripts) rather than columns a stray line may stand beside.
constexpr int32_t kMinColumnLines = 3;
// Two lines are of one height, or on one baseline, within this many points.
constexpr float kSameLineTolerance = 2.0f;
// Columns stack when the gap between them is at most twice the smaller of
// the lines beside it, and at least this many points.
constexpr float kStackGapLineRatio = 2.0f;
constexpr float kMinStackGap = 5.0f;
// A gutter narrower than this share of the lowest line beside it is a hair
// (a word space is a third of the type size, a column gap several).
constexpr float kHairGutterShare = 0.25f;
// Two lines graze rather than share a row where their boxes overlap by no
// more than this share of the lower of the two (a lowered letter's box
// reaching into the next line).
constexpr float kGrazeShare = 0.1f;

// The height of the lowest line of two groups (0 when both are empty).
float lowestLineHeight(const QVArray* linesA, const QVArray* linesB)
{
    float lowest = 0.0f;
    bool any = false;
    for (const QVArray* group : {linesA, linesB}) {
        for (int32_t i = 0; i < qv_countOf(group); ++i) {
            const float height = lineAt(group, i)->frame.size.height;
            lowest = any ? std::min(lowest, height) : height;
            any = true;
        }
    }
    return lowest;
}

// True when a run of the line holds two letters in a row (a word, not a
// sign or a delimiter alone).
bool lineHoldsWord(const QVDocxRunTextLine* line)
{
    auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    for (int32_t r = 0; r < qv_countOf(line->runs); ++r) {
        const QVString* text = static_cast<QVDocxRunText*>(line->runs->objectAtIndex(r))->text;
        if (!text || !text->bytes)
            continue;
        for (int32_t i = 1; i < text->length; ++i)
            if (letter(text->bytes[i - 1]) && letter(text->bytes[i]))
                return true;
    }
    return false;
}

// True when some line of A and some line of B overlap in height by more
// than a graze; between lines of words only (the boxes of signs and big
// delimiters stand off their text's rows).
bool groupsOverlapPastGraze(const QVArray* linesA, const QVArray* linesB)
{
    for (int32_t a = 0; a < qv_countOf(linesA); ++a) {
        const QVDocxRunTextLine* lineA = lineAt(linesA, a);
        const QVRect frameA = lineA->frame;
        for (int32_t b = 0; b < qv_countOf(linesB); ++b) {
            const QVDocxRunTextLine* lineB = lineAt(linesB, b);
            const QVRect frameB = lineB->frame;
            const float shared = std::min(frameA.origin.y + frameA.size.height, frameB.origin.y + frameB.size.height)
                                 - std::max(frameA.origin.y, frameB.origin.y);
            if (shared <= 0.0f)
                continue;
            if (shared > kGrazeShare * std::min(frameA.size.height, frameB.size.height) || !lineHoldsWord(lineA)
                || !lineHoldsWord(lineB))
                return true;
        }
    }
    return false;
}

// True when the lines of A lie wholly above or wholly below all lines of B.
bool liesBeyond(const QVArray* linesA, const QVArray* linesB)
{
    if (qv_countOf(linesA) == 0 || qv_countOf(linesB) == 0)
        return false;
    const QVRect a = QVDocxRunTextLine::unionFrameOfLines(linesA);
    const QVRect b = QVDocxRunTextLine::unionFrameOfLines(linesB);
    return a.origin.y >= b.origin.y + b.size.height || a.origin.y + a.size.height <= b.origin.y;
}

// True when the lines of A lie wholly below all lines of B.
bool liesBelow(const QVArray* linesA, const QVArray* linesB)
{
    if (qv_countOf(linesA) == 0 || qv_countOf(linesB) == 0)
        return false;
    const QVRect a = QVDocxRunTextLine::unionFrameOfLines(linesA);
    const QVRect b = QVDocxRunTextLine::unionFrameOfLines(linesB);
    return a.origin.y >= b.origin.y + b.size.height;
}

// Removes the gutters listed (by identity); true when any went.
bool removeGutters(QVArray* gutters, QVArray* doomed)
{
    const bool removed = doomed->count() > 0 && gutters->removeObjectsInArray(doomed);
    doomed->removeAllObjects();
    return removed;
}

} // namespace

QVDocxRunTextColumn::QVDocxRunTextColumn()
{
    lines = new QVArray();
    gutters = new QVArray();
    subColumns = new QVArray();
}

QVDocxRunTextColumn::~QVDocxRunTextColumn()
{
    qv_release(subColumns);
    qv_release(gutters);
    qv_release(lines);
}

QVObject* QVDocxRunTextColumn::copy() const
{
    auto* column = new QVDocxRunTextColumn();
    column->lines->addObjectsFromArray(lines);
    column->gutters->addObjectsFromArray(gutters);
    column->subColumns->addObjectsFromArray(subColumns);
    column->frame = frame;
    column->firstOrder = firstOrder;
    column->endOrder = endOrder;
    column->detectGutters = detectGutters;
    return column;
}

const char* QVDocxRunTextColumn::className() const { return "QVDocxRunTextColumn"; }
const char* QVDocxRunTextColumn::staticClassName() const { return "QVDocxRunTextColumn"; }

void QVDocxRunTextColumn::updateGeometry(const QVArray* newLines)
{
    if (qv_countOf(newLines) == 0)
        return;
    QVDocxRunTextLine* first = lineAt(newLines, 0);
    frame = first->frame;
    firstOrder = first->firstOrder;
    endOrder = first->endOrder;
    for (int32_t i = 1; i < newLines->count(); ++i) {
        QVDocxRunTextLine* line = lineAt(newLines, i);
        frame = QVRectUnion(frame, line->frame);
        firstOrder = std::min(firstOrder, line->firstOrder);
        endOrder = std::max(endOrder, line->endOrder);
    }
}

void QVDocxRunTextColumn::setLines(const QVArray* newLines)
{
    auto* taken = new QVArray(newLines);
    qv_release(lines);
    lines = taken;
    if (lines->count() == 0)
        return;
    updateGeometry(lines);
    qv_release(gutters);
    gutters = new QVArray();
    if (!detectGutters)
        return;

    // The gaps of the first line, narrowed to where every later line has a
    // gap too; each spans the column's height.
    const float top = frame.origin.y;
    const float height = frame.size.height;
    std::vector<QVRect> found;
    QVArray* firstSpaces = lineAt(lines, 0)->spaces;
    for (int32_t i = 0; i < qv_countOf(firstSpaces); ++i) {
        auto* space = static_cast<QVDocxRunTextLineSpace*>(firstSpaces->objectAtIndex(i));
        if (space->frame.size.width > 0.0f)
            found.push_back(QVRect{{space->frame.origin.x, top}, {space->frame.size.width, height}});
    }
    std::vector<QVRect> narrowed;
    for (int32_t l = 1; l < lines->count(); ++l) {
        QVArray* spaces = lineAt(lines, l)->spaces;
        narrowed.clear();
        for (const QVRect& gutter : found) {
            for (int32_t s = 0; s < qv_countOf(spaces); ++s) {
                const QVRect area = static_cast<QVDocxRunTextLineSpace*>(spaces->objectAtIndex(s))->frame;
                if (!QVRectIntersectsRect(gutter, area))
                    continue;
                const QVRect common = QVRectIntersection(gutter, area);
                if (common.size.width > 0.0f)
                    narrowed.push_back(QVRect{{common.origin.x, top}, {common.size.width, height}});
            }
        }
        found.swap(narrowed);
    }
    for (const QVRect& gutter : found)
        addGutter(gutters, gutter.origin.x, gutter.origin.y, gutter.size.width, gutter.size.height);
}

void QVDocxRunTextColumn::buildSubColumns()
{
    if (subColumns->count() > 0)
        return;
    if (gutters->count() <= 2) {
        subColumns->addObject(lines);
        return;
    }
    auto centre = [this](int32_t i) {
        QVRectClass* g = gutterAt(gutters, i);
        return g->x + g->width * 0.5f;
    };
    for (int32_t i = 1; i < gutters->count(); ++i) {
        const float left = centre(i - 1);
        const QVRect band{{left - kBandSlack, frame.origin.y - kBandSlack},
                          {std::max(0.0f, centre(i) - left + 2.0f * kBandSlack),
                           std::max(0.0f, frame.size.height + 2.0f * kBandSlack)}};
        auto* group = new QVArray();
        for (int32_t l = 0; l < lines->count(); ++l) {
            QVDocxRunTextLine* line = lineAt(lines, l);
            auto* inside = new QVArray();
            for (int32_t r = 0; r < qv_countOf(line->runs); ++r) {
                auto* run = static_cast<QVDocxRun*>(line->runs->objectAtIndex(r));
                if (QVRectContainsRect(band, run->frame()))
                    inside->addObject(run);
            }
            if (inside->count() > 0 && inside->count() == line->runs->count()) {
                group->addObject(line);
            } else if (inside->count() > 0) {
                auto* part = new QVDocxRunTextLine(inside);
                group->addObject(part);
                part->release();
            }
            inside->release();
        }
        subColumns->addObject(group);
        group->release();
    }
}

void QVDocxRunTextColumn::regroupByGutters()
{
    QVArray* former = subColumns;
    subColumns = new QVArray();
    // Nothing grouped yet: the column's lines are the one former group, so
    // that regrouping never loses them.
    if (former->count() == 0)
        former->addObject(lines);
    if (gutters->count() < 2) {
        QVArray* all = allLinesOf(former);
        subColumns->addObject(all);
        all->release();
        former->release();
        return;
    }
    for (int32_t i = 0; i + 1 < gutters->count(); ++i) {
        QVRectClass* g = gutterAt(gutters, i);
        QVRectClass* h = gutterAt(gutters, i + 1);
        const float x = std::max(g->x, g->x + g->width);
        const float width = std::min(h->x, h->x + h->width) - x;
        const QVRect band{{x, -kAcrossPage / 2.0f}, {width, 2.0f * kAcrossPage}};
        auto* group = new QVArray();
        for (int32_t s = 0; s < former->count(); ++s) {
            QVArray* lineGroup = groupAt(former, s);
            if (qv_countOf(lineGroup) == 0)
                continue;
            if (QVRectContainsRect(band, QVDocxRunTextLine::unionFrameOfLines(lineGroup)))
                group->addObjectsFromArray(lineGroup);
        }
        subColumns->addObject(group);
        group->release();
    }
    former->release();
}

void QVDocxRunTextColumn::refineGutters()
{
    const int32_t remembered = gutters->count();
    if (lines->count() < 2) {
        gutters->removeAllObjects();
        regroupByGutters();
    }
    auto* doomed = new QVArray();
    if (subColumns->count() > 1) {
        // A group wholly above or below the groups beside it (a page number
        // centred under two columns) shares a row with neither; the columns
        // beside it, sharing their rows, stay apart. Below them it joins the
        // group on its right (it reads after both), above them the group on
        // its left, and the joined group meets the next one. A group
        // standing between the rows of its neighbours, or beside pieces of
        // a line rather than columns of lines (a fraction in a display),
        // lets each pair be judged alone.
        auto* left = new QVArray(groupAt(subColumns, 0));
        for (int32_t i = 0; i + 1 < subColumns->count() && i + 1 < gutters->count(); ++i) {
            QVArray* right = groupAt(subColumns, i + 1);
            // Across a hair of a gutter (a paragraph's short last line
            // ending just short of the indent above it) the groups must
            // share more than a graze of a row, a lowered letter's box
            // reaching into the next line.
            const bool hair =
                std::fabs(gutterAt(gutters, i + 1)->width) < kHairGutterShare * lowestLineHeight(left, right);
            if (groupsShareRow(left, right) && !(hair && !groupsOverlapPastGraze(left, right))) {
                left->removeAllObjects();
                left->addObjectsFromArray(right);
                continue;
            }
            const QVArray* next = i + 2 < subColumns->count() ? groupAt(subColumns, i + 2) : nullptr;
            const bool beyond = next && qv_countOf(left) >= kMinColumnLines && qv_countOf(next) >= kMinColumnLines &&
                                liesBeyond(right, left) && liesBeyond(right, next);
            if (beyond && i + 2 < gutters->count() && groupsShareRow(left, next) &&
                liesBelow(right, left) && liesBelow(right, next)) {
                doomed->addObject(gutters->objectAtIndex(i + 2));
                left->removeAllObjects();
                left->addObjectsFromArray(right);
                left->addObjectsFromArray(next);
                ++i;
                continue;
            }
            doomed->addObject(gutters->objectAtIndex(i + 1));
            if (!beyond)
                left->removeAllObjects();
            left->addObjectsFromArray(right);
        }
        left->release();
        if (removeGutters(gutters, doomed))
            regroupByGutters();
    }
    if (subColumns->count() > 1) {
        for (int32_t i = 0; i + 1 < subColumns->count(); ++i)
            if (singleLineOnSameRow(groupAt(subColumns, i), groupAt(subColumns, i + 1)) && i + 1 < gutters->count())
                doomed->addObject(gutters->objectAtIndex(i + 1));
        if (removeGutters(gutters, doomed))
            regroupByGutters();
    }
    if (subColumns->count() > 2) {
        for (int32_t i = 1; i + 1 < subColumns->count(); ++i) {
            QVArray* group = groupAt(subColumns, i);
            if (QVDocxRunTextLine::unionFrameOfLines(group).size.width < kMinSubColumnWidth && i < gutters->count())
                doomed->addObject(gutters->objectAtIndex(i));
        }
        if (removeGutters(gutters, doomed))
            regroupByGutters();
    }
    doomed->release();
    if (gutters->count() > 0) {
        QVRectClass* first = gutterAt(gutters, 0);
        if (first->x > 0.0f) {
            auto* widened = new QVRectClass(0.0f, first->y, first->x + first->width, first->height);
            auto* rest = new QVArray(gutters);
            rest->removeObjectAtIndex(0);
            gutters->removeAllObjects();
            gutters->addObject(widened);
            gutters->addObjectsFromArray(rest);
            rest->release();
            widened->release();
        }
    }
    if (gutters->count() != remembered) {
        subColumns->release();
        subColumns = new QVArray();
    }
}

void QVDocxRunTextColumn::removeBlankSubColumns()
{
    if (subColumns->count() <= 1)
        return;
    auto* blank = new QVArray();
    for (int32_t i = 0; i < subColumns->count(); ++i) {
        QVArray* group = groupAt(subColumns, i);
        bool allBlank = true;
        for (int32_t l = 0; l < qv_countOf(group) && allBlank; ++l)
            allBlank = QVDocxRunTextLine::allRunsBlank(lineAt(group, l)->runs);
        if (allBlank)
            blank->addObject(group);
    }
    subColumns->removeObjectsInArray(blank);
    blank->release();
}

bool QVDocxRunTextColumn::subColumnsPaintedInOrder()
{
    if (subColumns->count() == 0)
        buildSubColumns();
    for (int32_t i = 0; i < subColumns->count(); ++i) {
        const std::vector<QVDocxRunText*> runs = QVDocxRunTextLine::runsOfLinesByOrder(groupAt(subColumns, i));
        for (size_t r = 1; r < runs.size(); ++r)
            if (runs[r]->order != runs[r - 1]->order + runs[r - 1]->orderSpan)
                return false;
    }
    return true;
}

float QVDocxRunTextColumn::gapAboveLowestLine()
{
    if (subColumns->count() == 0)
        buildSubColumns();
    QVArray* all = allLinesOf(subColumns);
    float gap = 0.0f;
    if (all->count() > 1) {
        QVDocxRunTextLine* lowest = QVDocxRunTextLine::lowestLine(all);
        QVDocxRunTextLine* above = nullptr;
        for (int32_t i = 0; i < subColumns->count(); ++i) {
            QVArray* group = groupAt(subColumns, i);
            const int32_t index = group->indexOfObject(lowest);
            if (index >= 0)
                above = index > 0 ? lineAt(group, index - 1) : nullptr;
        }
        if (above && std::fabs(lowest->frame.size.height - above->frame.size.height) < kSameLineTolerance) {
            const float space = lowest->frame.origin.y - (above->frame.origin.y + above->frame.size.height);
            if (space > 0.0f)
                gap = space;
        }
    }
    all->release();
    return gap;
}

bool QVDocxRunTextColumn::groupsShareRow(const QVArray* linesA, const QVArray* linesB)
{
    for (int32_t b = 0; b < qv_countOf(linesB); ++b) {
        const QVRect lineB = lineAt(linesB, b)->frame;
        const QVRect strip{{0.0f, lineB.origin.y}, {kPageWidthReach, lineB.size.height}};
        for (int32_t a = 0; a < qv_countOf(linesA); ++a)
            if (QVRectIntersectsRect(lineAt(linesA, a)->frame, strip))
                return true;
    }
    return false;
}

bool QVDocxRunTextColumn::singleLineOnSameRow(const QVArray* linesA, const QVArray* linesB)
{
    const QVArray* single = nullptr;
    const QVArray* other = nullptr;
    if (qv_countOf(linesA) == 1) {
        single = linesA;
        other = linesB;
    } else if (qv_countOf(linesB) == 1) {
        single = linesB;
        other = linesA;
    } else {
        return false;
    }
    QVDocxRunTextLine* line = lineAt(single, 0);
    const QVRect strip{{line->frame.origin.x - kAcrossPage, line->frame.origin.y},
                       {line->frame.size.width + 2.0f * kAcrossPage, line->frame.size.height}};
    for (int32_t i = 0; i < qv_countOf(other); ++i) {
        QVDocxRunTextLine* s = lineAt(other, i);
        if (QVRectIntersectsRect(s->frame, strip) && std::fabs(line->baseline - s->baseline) < kSameLineTolerance
            && std::fabs(line->frame.size.height - s->frame.size.height) < kSameLineTolerance)
            return true;
    }
    return false;
}

namespace {

// A line standing alone above columns covers less than this share of the
// column it stands over.
constexpr float kLoneLineColumnShare = 0.5f;

// Whether `above`, one line wholly above the columns of `below`, stands
// over a column after the first and covers less than half of its width (a
// page number in the running head over the right column): stacked into
// that column it would be read between the columns, after the first.
bool standsOverLaterColumn(const QVDocxRunTextColumn* above, const QVDocxRunTextColumn* below)
{
    if (qv_countOf(above->lines) != 1 || qv_countOf(below->gutters) < 3)
        return false;
    const QVRect line = static_cast<QVDocxRunTextLine*>(above->lines->firstObject())->frame;
    if (!(line.origin.y + line.size.height <= below->frame.origin.y))
        return false;
    for (int32_t i = 1; i + 1 < below->gutters->count(); ++i) {
        const QVRectClass* g = gutterAt(below->gutters, i);
        const QVRectClass* h = gutterAt(below->gutters, i + 1);
        const float left = std::max(g->x, g->x + g->width);
        const float right = std::min(h->x, h->x + h->width);
        if (line.origin.x >= left && line.origin.x + line.size.width <= right)
            return line.size.width < kLoneLineColumnShare * (right - left);
    }
    return false;
}

} // namespace

QVArray* QVDocxRunTextColumn::stackableColumns(const QVArray* columns)
{
    auto* result = new QVArray();
    if (qv_countOf(columns) == 0)
        return result;
    auto* current = static_cast<QVDocxRunTextColumn*>(columns->objectAtIndex(0));
    qv_retain(current);
    result->addObject(current);
    for (int32_t i = 1; i < columns->count(); ++i) {
        auto* next = static_cast<QVDocxRunTextColumn*>(columns->objectAtIndex(i));
        if (qv_countOf(current->lines) == 0 || qv_countOf(next->lines) == 0)
            break;
        const float gap = next->frame.origin.y - (current->frame.origin.y + current->frame.size.height);
        const float lastHeight = static_cast<QVDocxRunTextLine*>(current->lines->lastObject())->frame.size.height;
        const float firstHeight = static_cast<QVDocxRunTextLine*>(next->lines->firstObject())->frame.size.height;
        const float limit = std::max(kStackGapLineRatio * std::min(lastHeight, firstHeight), kMinStackGap);
        if (gap > limit || standsOverLaterColumn(current, next))
            break;
        auto* trial = new QVDocxRunTextColumn();
        trial->detectGutters = current->detectGutters;
        auto* joined = new QVArray(current->lines);
        joined->addObjectsFromArray(next->lines);
        trial->setLines(joined);
        joined->release();
        const int32_t k = std::max(current->gutters->count(), next->gutters->count());
        bool accepted = trial->gutters->count() == k;
        if (!accepted && next->endOrder > current->firstOrder && next->firstOrder < current->endOrder)
            accepted = trial->subColumnsPaintedInOrder();
        if (!accepted) {
            trial->release();
            break;
        }
        result->addObject(next);
        current->release();
        current = trial;
    }
    current->release();
    return result;
}

} // namespace qv
