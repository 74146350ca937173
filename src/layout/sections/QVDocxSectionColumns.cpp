// The column layout of a section: lines to paragraphs with the spacing that
// reproduces their positions, and the section's column count and widths.
#include "foundation/QVArray.h"
#include "layout/paragraphs/QVDocxParagraph.h"
#include "layout/runs/QVDocxRunTextLine.h"
#include "layout/runs/ZQScanLine.h"
#include "layout/sections/QVDocxPage.h"
#include "layout/sections/QVDocxPageSection.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>

namespace qv {

namespace {

// The space between columns, in points: at least a hundredth of a
// centimetre, at most 1.25 cm.
constexpr float kMinColumnSpace = 0.2836f;
constexpr float kMaxColumnSpace = 35.45f;
// The space a column layout starts from is the narrowest gap between the
// columns' lines less this many points (a tenth of a centimetre); an equal
// layout's space under 4 points is rounded to it.
constexpr float kColumnSpaceMargin = 2.836f;

// The lowest line of a section moves its bounds down by its gap to the line
// above when the two are within this many points of the same height, and the
// gap less this many points fits in the room below.
constexpr float kSameLineHeight = 2.0f;
constexpr float kGrowSlack = 1.0f;

// Lines whose edges (or middles) lie within this many points share the edge.
constexpr float kEdgeTolerance = 3.0f;
// A column whose later lines share both edges at least this often is
// justified.
constexpr float kJustifiedShare = 0.5f;
// A line under this many points wide takes its column's alignment; so does a
// line standing within this many points of the previous line's start.
constexpr float kMinAlignedWidth = 2.0f;
constexpr float kSameStart = 1.0f;
// A line that leaves less of its column uncovered than its height (at least
// this many points) takes its column's alignment.
constexpr float kMinUncoveredWidth = 10.0f;
// A line's edges are compared with its area's at tolerances growing from
// kEdgeTolerance by this many points until one matches, up to this many.
constexpr float kEdgeToleranceStep = 5.0f;
constexpr float kMaxEdgeTolerance = 1024.0f;

QVDocxRunTextLine* lineAt(const QVArray* lines, int32_t index)
{
    return static_cast<QVDocxRunTextLine*>(lines->objectAtIndex(index));
}

QVArray* arrayAt(const QVArray* arrays, int32_t index)
{
    return static_cast<QVArray*>(arrays->objectAtIndex(index));
}

float bottomOf(const QVRect& r) { return r.origin.y + r.size.height; }
float rightOf(const QVRect& r) { return r.origin.x + r.size.width; }
float middleOf(const QVRect& r) { return r.origin.x + r.size.width * 0.5f; }

bool hasSymbolFont(const QVDocxRunTextLine* line)
{
    if (qv_countOf(line->runs) == 0)
        return false;
    const char* font = static_cast<QVDocxRun*>(line->runs->objectAtIndex(0))->runProperties.fontNames[0];
    for (const char* name : {"Symbol", "Wingdings", "Webdings", "Dingbats", "Marlett"})
        if (std::strstr(font, name))
            return true;
    return false;
}

// Removes the elements of `taken` from `from`; when none was there, the
// first element of `from` goes instead so that every loop over `from` ends.
void removeTaken(QVArray* from, const QVArray* taken)
{
    if (!from->removeObjectsInArray(taken))
        from->removeObjectAtIndex(0);
}

void appendAll(QVArray* target, QVArray* source)
{
    target->addObjectsFromArray(source);
    source->release();
}

// A section starts at the top of its content area unless the gap above its
// bounds is larger than its first line (at least this many points high) ...
constexpr float kMinFirstLineHeight = 5.0f;
// ... plus this many points; a larger gap is filled with spacers.
constexpr float kTopGapSlack = 8.0f;
// Consecutive lines that overlap by more than this many points are laid out
// as one group.
constexpr float kGroupOverlap = 1.0f;
// The lines of a group are evenly spaced when every step differs from the
// first by at most this many points.
constexpr float kUniformStepTolerance = 1.5f;
// A line's space after is at most this many times its height; the rest of a
// gap larger by more than kSpacerSlack points goes into spacer paragraphs.
constexpr float kMaxSpaceAfterLines = 2.0f;
constexpr float kSpacerSlack = 8.0f;
// A paragraph squeezed by overlapping neighbours keeps this many points.
constexpr float kMinSqueezedHeight = 1.0f;
// An empty column holds one spacer of this many points.
constexpr float kEmptyColumnHeight = 24.0f;

// What the paragraphs of one column are made with.
struct ColumnPlace {
    // The column's rectangle in the section's bounds: the frame of its
    // paragraphs.
    QVRect rect;
    // Where the lines' edges are measured against: their union in a layout
    // of several columns, the column otherwise.
    QVRect area;
    // The column's own justification, which lines take when theirs is unclear.
    int32_t code;
    // The section record of spacer paragraphs (ending no section).
    QVDocxSectionProperties spacerSection;
    bool multiColumn;
};

} // namespace

// The lines of each column, each column's rows regrouped when there are
// several, merged where they belong together and raised lines normalised.
static void prepareColumnLines(QVDocxPageSection& section, const QVArray* linesPerColumn)
{
    const QVArray* drawings = section.page ? section.page->pathRuns : nullptr;
    auto* prepared = new QVArray();
    if (qv_countOf(linesPerColumn) > 1) {
        for (int32_t c = 0; c < linesPerColumn->count(); ++c) {
            QVArray* rows = QVDocxPageSection::regroupLines(arrayAt(linesPerColumn, c), drawings);
            auto* column = new QVArray();
            for (int32_t r = 0; r < rows->count(); ++r)
                column->addObjectsFromArray(arrayAt(rows, r));
            rows->release();
            if (column->count() > 0)
                prepared->addObject(column);
            column->release();
        }
    } else {
        prepared->addObjectsFromArray(linesPerColumn);
    }
    qv_release(section.columnLines);
    if (prepared->count() > 0) {
        section.columnLines = QVDocxPageSection::mergeColumnLines(prepared, drawings);
        QVDocxPageSection::normaliseRaisedLines(section.columnLines);
    } else {
        section.columnLines = new QVArray();
    }
    prepared->release();
}

// The bounds reach up to the content area's top, or a line's height above
// the first lines when the gap is larger; returns the gap left above them.
static float placeTopOfSection(QVDocxPageSection& section)
{
    float h0 = kMinFirstLineHeight;
    for (int32_t c = 0; c < section.columnLines->count(); ++c)
        if (qv_countOf(arrayAt(section.columnLines, c)) > 0)
            h0 = std::max(h0, lineAt(arrayAt(section.columnLines, c), 0)->frame.size.height);
    QVRect& bounds = section.bounds;
    const float topGap = bounds.origin.y - section.contentFrame.origin.y;
    if (topGap < h0 + kTopGapSlack) {
        const float boundsBottom = bottomOf(bounds);
        bounds.origin.y = section.contentFrame.origin.y;
        bounds.size.height = boundsBottom - bounds.origin.y;
        return 0.0f;
    }
    bounds.origin.y -= h0;
    bounds.size.height += h0;
    return topGap - h0;
}

// Overlapping lines from j on, one paragraph each, whose heights share the
// group's height (evenly when the lines are evenly spaced); returns the
// index after the group.
static int32_t addOverlappingGroup(const QVDocxPageSection& section, const ColumnPlace& place, const QVArray* lines,
                                   int32_t j, int32_t groupEnd,
                                   const std::function<void(QVDocxRunTextLine*, float, float, float, int32_t)>& add)
{
    const int32_t n = lines->count();
    const int32_t groupCount = groupEnd - j;
    QVDocxRunTextLine* first = lineAt(lines, j);
    int32_t code = QVDocxPageSection::lineAlignment(first, j > 0 ? lineAt(lines, j - 1) : nullptr, place.code,
                                                    place.area, place.rect);
    QVArray* group = lines->subarrayWithRange(j, groupCount); // autoreleased
    const QVRect ug = QVDocxRunTextLine::unionFrameOfLines(group);
    const float firstStep = lineAt(group, 1)->frame.origin.y - lineAt(group, 0)->frame.origin.y;
    bool uniform = true;
    for (int32_t i = 2; i < groupCount && uniform; ++i)
        uniform = std::fabs(lineAt(group, i)->frame.origin.y - lineAt(group, i - 1)->frame.origin.y - firstStep)
            <= kUniformStepTolerance;
    float y0 = first->frame.origin.y;
    for (int32_t i = 0; i < groupCount; ++i) {
        QVDocxRunTextLine* g = lineAt(group, i);
        float h = ug.size.height / static_cast<float>(groupCount);
        if (!uniform && g->frame.size.height > 0.0f)
            h = (2.0f - (g->baseline - g->frame.origin.y) / g->frame.size.height) * (g->baseline - y0);
        float before = 0.0f;
        if (i > 0)
            code = QVDocxPageSection::lineAlignment(g, lineAt(group, i - 1), place.code, place.area, place.rect);
        else if (j == 0)
            before = first->frame.origin.y - section.bounds.origin.y;
        float after = 0.0f;
        if (i == groupCount - 1) {
            const float next = groupEnd == n ? bottomOf(section.bounds) : lineAt(lines, groupEnd)->frame.origin.y;
            after = next - bottomOf(g->frame);
            const float excess = ug.size.height - (h + y0 - first->frame.origin.y);
            if (excess > 0.0f)
                after += excess;
            else
                h += excess;
        }
        add(g, before, h, after, code);
        y0 += after + h;
    }
    return groupEnd;
}

// The paragraphs of one column of lines (new array): a paragraph per line,
// or per group of overlapping lines, spaced to stand where the lines stand,
// with spacers for large gaps.
static QVArray* paragraphsOfColumn(const QVDocxPageSection& section, const ColumnPlace& place, const QVArray* lines)
{
    auto* paragraphs = new QVArray();
    auto addParagraph = [&](QVDocxRunTextLine* line, float before, float height, float after, int32_t code) {
        auto* one = new QVArray();
        one->addObject(line);
        auto* paragraph = new QVDocxParagraph(one, before, height, after, code, section.sectionProperties, place.rect);
        one->release();
        paragraphs->addObject(paragraph);
        paragraph->release();
        return paragraph;
    };
    const float boundsBottom = bottomOf(section.bounds);
    const int32_t n = qv_countOf(lines);
    if (n == 0) {
        QVDocxRunProperties defaultRun{};
        defaultRun.clear();
        defaultRun.setDefaults();
        appendAll(paragraphs, QVDocxParagraph::spacerParagraphs(kEmptyColumnHeight, kEmptyColumnHeight, 0.0f, 0.0f,
                                                               place.code, place.spacerSection,
                                                               section.contentFrame.origin.y, defaultRun, place.rect));
    }
    for (int32_t j = 0; j < n;) {
        int32_t groupEnd = j + 1;
        while (groupEnd < n
               && lineAt(lines, groupEnd)->frame.origin.y - bottomOf(lineAt(lines, groupEnd - 1)->frame)
                   < -kGroupOverlap)
            ++groupEnd;
        if (groupEnd - j >= 2) {
            j = addOverlappingGroup(section, place, lines, j, groupEnd, addParagraph);
            continue;
        }

        QVDocxRunTextLine* first = lineAt(lines, j);
        const int32_t code = QVDocxPageSection::lineAlignment(first, j > 0 ? lineAt(lines, j - 1) : nullptr,
                                                              place.code, place.area, place.rect);
        float h = first->frame.size.height;
        float before = j == 0 ? first->frame.origin.y - section.bounds.origin.y : 0.0f;
        float after = (j == n - 1 ? boundsBottom : lineAt(lines, j + 1)->frame.origin.y) - (first->frame.origin.y + h);
        // Overlapping neighbours: a negative space moves into the other one,
        // or, when both are negative, squeezes the line.
        if (before < 0.0f && after < 0.0f) {
            h = std::max(kMinSqueezedHeight, h + before + after);
            before = after = 0.0f;
        } else if (before < 0.0f || after < 0.0f) {
            const float s = before + after;
            if (s >= 0.0f) {
                if (before < 0.0f) {
                    after = s;
                    before = 0.0f;
                } else {
                    before = s;
                    after = 0.0f;
                }
            } else {
                h = std::max(kMinSqueezedHeight, h + s);
                before = after = 0.0f;
            }
        }
        float spacer = 0.0f;
        if (after - kSpacerSlack > kMaxSpaceAfterLines * h) {
            spacer = after - kMaxSpaceAfterLines * h;
            after = kMaxSpaceAfterLines * h;
        }
        QVDocxParagraph* paragraph = addParagraph(first, before, h, after, code);
        if (spacer > 0.0f && (!place.multiColumn || j != n - 1))
            appendAll(paragraphs, QVDocxParagraph::spacerParagraphs(
                                      spacer, h, paragraph->paragraphProperties.leftIndent,
                                      rightOf(place.rect) - rightOf(first->frame), place.code, place.spacerSection,
                                      first->frame.origin.y + h + after, paragraph->runProperties, place.rect));
        ++j;
    }
    return paragraphs;
}

void QVDocxPageSection::setColumns(const QVArray* linesPerColumn)
{
    prepareColumnLines(*this, linesPerColumn);
    if (columnLines->count() == 0)
        return;
    growBoundsDown();
    layoutColumns();
    const float rest = placeTopOfSection(*this);
    const float bottom = bottomOf(contentFrame) - bottomOf(bounds);

    // The paragraphs of each column, left first.
    QVDocxSectionProperties paragraphSection = sectionProperties;
    paragraphSection.isSectionEnd = false;
    const bool multiColumn = sectionProperties.columnCount > 1;
    float colX = sectionProperties.marginLeft;
    for (int32_t k = 0; k < columnLines->count(); ++k) {
        QVArray* lines = arrayAt(columnLines, k);
        const QVRect u = QVDocxRunTextLine::unionFrameOfLines(lines);
        float width = sectionProperties.pageWidth - sectionProperties.marginLeft - sectionProperties.marginRight;
        float space = 0.0f;
        if (multiColumn && sectionProperties.columns && static_cast<uint32_t>(k) < sectionProperties.columnCount) {
            width = sectionProperties.columns[k].width;
            space = sectionProperties.columns[k].space;
        }
        ColumnPlace place;
        place.rect = QVRect{{colX, bounds.origin.y}, {width, bounds.size.height}};
        place.code = columnAlignment(lines, u, place.rect);
        place.area = multiColumn ? u : place.rect;
        place.spacerSection = paragraphSection;
        place.multiColumn = multiColumn;
        QVArray* paragraphs = paragraphsOfColumn(*this, place, lines);
        if (k > 0 && paragraphs->count() > 0)
            static_cast<QVDocxParagraph*>(paragraphs->objectAtIndex(0))->columnBreak = true;
        if (multiColumn)
            colX += width + space;
        columns->addObject(paragraphs);
        paragraphs->release();
    }

    // Spacers fill a large gap above the content, in the look of the
    // paragraph above the section (or of the section's first one).
    if (rest > 0.0f) {
        QVDocxParagraph* reference = previousSection ? previousSection->lastParagraph() : nullptr;
        if (!reference)
            reference = firstParagraph(false);
        if (reference)
            appendAll(leadingSpacers,
                      QVDocxParagraph::spacerParagraphs(rest, reference->paragraphProperties.lineSpacing,
                                                        bounds.origin.x - contentFrame.origin.x, 0.0f, kQVDocxJustifyLeft,
                                                        paragraphSection, contentFrame.origin.y,
                                                        reference->runProperties, contentFrame));
    }
    if (bottom > 0.0f)
        bottomGap = bottom;
}

QVArray* QVDocxPageSection::regroupLines(const QVArray* lines, const QVArray* drawings)
{
    auto* result = new QVArray();
    auto* remaining = new QVArray(lines);
    // The lines left, sorted by top once: a row leaves the sorted lines as
    // it leaves the lines, and what stays keeps its order. Only when every
    // top is a number; otherwise the lines left are sorted for each row.
    bool topsAreNumbers = true;
    for (int32_t i = 0; i < remaining->count() && topsAreNumbers; ++i)
        topsAreNumbers = !std::isnan(lineAt(remaining, i)->frame.origin.y);
    QVArray* byTop = topsAreNumbers ? QVDocxRunTextLine::linesSortedByTop(remaining) : nullptr;
    while (remaining->count() > 0) {
        QVArray* row = byTop ? QVDocxRunTextLine::firstRowOfLinesByTop(byTop)
                             : QVDocxRunTextLine::firstRowOfLines(remaining);
        if (row->count() == 0)
            row->addObject(remaining->objectAtIndex(0));
        removeTaken(remaining, row);
        if (byTop)
            byTop->removeObjectsInArray(row);
        QVArray* pieces = nullptr;
        if (row->count() > 1) {
            auto* split = new QVArray();
            for (int32_t i = 0; i < row->count(); ++i)
                appendAll(split, lineAt(row, i)->splitByTextContinuity());
            pieces = QVDocxRunTextLine::linesSortedByBaseline(split);
            split->release();
        } else {
            pieces = new QVArray(row);
        }
        row->release();

        auto* out = new QVArray();
        auto* ladder = new QVArray();
        while (pieces->count() > 0) {
            QVArray* chain = QVDocxRunTextLine::linesContinuingFirst(pieces);
            if (chain->count() == 0)
                chain->addObject(pieces->objectAtIndex(0));
            removeTaken(pieces, chain);
            while (chain->count() > 0) {
                QVArray* gathered = QVDocxRunTextLine::gatherRow(chain, true, drawings, ladder);
                if (gathered->count() == 0)
                    gathered->addObject(chain->objectAtIndex(0));
                if (gathered->count() > 1 && !QVDocxRunTextLine::linesAreContinuous(gathered)) {
                    // Only the first line is used; the others stay for the
                    // next round.
                    QVObject* kept = gathered->objectAtIndex(0);
                    qv_retain(kept);
                    gathered->removeAllObjects();
                    gathered->addObject(kept);
                    kept->release();
                }
                removeTaken(chain, gathered);
                if (gathered->count() == 1) {
                    out->addObject(gathered->objectAtIndex(0));
                } else {
                    QVArray* sorted = QVDocxRunTextLine::linesSortedByBaseline(gathered);
                    if (QVDocxRunTextLine::hasSuperscriptSubscript(sorted))
                        QVDocxRunTextLine::applySuperscriptSubscript(sorted);
                    QVDocxRunTextLine* joined = QVDocxRunTextLine::joinLines(sorted);
                    out->addObject(joined);
                    qv_release(joined);
                    sorted->release();
                }
                gathered->release();
            }
            chain->release();
        }
        ladder->release();
        pieces->release();
        result->addObject(QVDocxRunTextLine::linesSortedByBaseline(out));
        result->lastObject()->release();
        out->release();
    }
    qv_release(byTop);
    remaining->release();
    return result;
}

QVArray* QVDocxPageSection::mergeColumnLines(const QVArray* columnsOfLines, const QVArray* drawings)
{
    auto* result = new QVArray();
    for (int32_t c = 0; c < qv_countOf(columnsOfLines); ++c) {
        auto* remaining = new QVArray(arrayAt(columnsOfLines, c));
        auto* out = new QVArray();
        auto* ladder = new QVArray();
        while (remaining->count() > 0) {
            QVArray* gathered = QVDocxRunTextLine::gatherRow(remaining, false, drawings, ladder);
            if (gathered->count() > 1 && remaining->removeObjectsInArray(gathered)) {
                QVDocxRunTextLine* joined = QVDocxRunTextLine::joinLines(gathered);
                out->addObject(joined);
                qv_release(joined);
            } else {
                out->addObject(remaining->objectAtIndex(0));
                remaining->removeObjectAtIndex(0);
            }
            gathered->release();
        }
        result->addObject(QVDocxRunTextLine::linesSortedByTop(out));
        result->lastObject()->release();
        out->release();
        ladder->release();
        remaining->release();
    }
    return result;
}

void QVDocxPageSection::normaliseRaisedLines(const QVArray* columnsOfLines)
{
    for (int32_t c = 0; c < qv_countOf(columnsOfLines); ++c) {
        QVArray* lines = arrayAt(columnsOfLines, c);
        for (int32_t l = 0; l < qv_countOf(lines); ++l) {
            QVArray* runs = lineAt(lines, l)->runs;
            if (qv_countOf(runs) == 0)
                continue;
            const int32_t align = static_cast<QVDocxRun*>(runs->objectAtIndex(0))->runProperties.vertAlign;
            bool same = align != kQVDocxBaseline;
            for (int32_t r = 1; r < runs->count() && same; ++r)
                same = static_cast<QVDocxRun*>(runs->objectAtIndex(r))->runProperties.vertAlign == align;
            if (!same)
                continue;
            for (int32_t r = 0; r < runs->count(); ++r) {
                auto* run = static_cast<QVDocxRun*>(runs->objectAtIndex(r));
                run->runProperties.vertAlign = kQVDocxBaseline;
                run->runProperties.size = std::floor(2.0f * run->emHeight()) / 2.0f;
                run->runProperties.sizeCs = run->runProperties.size;
                run->setBaselineY(run->bottomY());
            }
        }
    }
}

void QVDocxPageSection::growBoundsDown()
{
    const float room = bottomOf(contentFrame) - bottomOf(bounds);
    if (room <= 0.0f)
        return;
    auto* all = new QVArray();
    for (int32_t c = 0; c < qv_countOf(columnLines); ++c)
        all->addObjectsFromArray(arrayAt(columnLines, c));
    if (all->count() >= 2) {
        QVDocxRunTextLine* lowest = QVDocxRunTextLine::lowestLine(all);
        QVDocxRunTextLine* above = nullptr;
        for (int32_t c = 0; c < columnLines->count() && !above; ++c) {
            const int32_t index = arrayAt(columnLines, c)->indexOfObject(lowest);
            if (index > 0)
                above = lineAt(arrayAt(columnLines, c), index - 1);
        }
        if (above && std::fabs(lowest->frame.size.height - above->frame.size.height) < kSameLineHeight) {
            const float d = lowest->frame.origin.y - bottomOf(above->frame);
            if (d > 0.0f && d - kGrowSlack < room) {
                if (sectionProperties.layoutMode == kQVDocxLayoutTop) {
                    bounds.size.height += d;
                } else {
                    bounds.origin.y -= d;
                    bounds.size.height += 2.0f * d;
                }
            }
        }
    }
    all->release();
}

float QVDocxPageSection::minLeftOfLines(const QVArray* lines)
{
    if (qv_countOf(lines) == 0)
        return 0.0f;
    float result = lineAt(lines, 0)->frame.origin.x;
    for (int32_t i = 1; i < lines->count(); ++i)
        result = std::min(result, lineAt(lines, i)->frame.origin.x);
    return result;
}

float QVDocxPageSection::maxRightOfLines(const QVArray* lines)
{
    float result = 0.0f;
    for (int32_t i = 0; i < qv_countOf(lines); ++i) {
        QVDocxRunTextLine* line = lineAt(lines, i);
        float space = 0.0f;
        if (qv_countOf(line->runs) > 0) {
            QVObject* last = line->runs->lastObject();
            if (last->isMemberOfClass(typeid(QVDocxRunText)))
                space = static_cast<QVDocxRunText*>(last)->spaceWidth;
        }
        const float right = rightOf(line->frame) + space;
        result = i == 0 ? right : std::max(result, right);
    }
    return result;
}

void QVDocxPageSection::layoutColumns()
{
    const int32_t n = qv_countOf(columnLines);
    if (n <= 1)
        return;
    float minGap = 0.0f;
    for (int32_t k = 0; k + 1 < n; ++k) {
        const float gap = minLeftOfLines(arrayAt(columnLines, k + 1)) - maxRightOfLines(arrayAt(columnLines, k));
        if (gap > 0.0f && (minGap == 0.0f || gap < minGap))
            minGap = gap;
    }
    float s = minGap - kColumnSpaceMargin;
    s = s > kMaxColumnSpace ? kMaxColumnSpace : std::floor(s * 100.0f) / 100.0f;
    if (s < kMinColumnSpace)
        s = kMinColumnSpace;

    const float textWidth = sectionProperties.pageWidth - sectionProperties.marginLeft - sectionProperties.marginRight;
    auto* layout = static_cast<QVDocxColumn*>(std::malloc(sizeof(QVDocxColumn) * static_cast<size_t>(n)));
    if (!layout)
        return;
    if (fitsEqualColumns(&s)) {
        const float w = (textWidth - static_cast<float>(n - 1) * s) / static_cast<float>(n);
        for (int32_t k = 0; k < n; ++k)
            layout[k] = QVDocxColumn{w, s};
        sectionProperties.columnSpace = s;
        sectionProperties.equalColumnWidth = w;
    } else {
        float x = sectionProperties.marginLeft;
        for (int32_t k = 0; k + 1 < n; ++k) {
            const float nextLeft = minLeftOfLines(arrayAt(columnLines, k + 1));
            const float gap = std::clamp(nextLeft - maxRightOfLines(arrayAt(columnLines, k)), kMinColumnSpace,
                                         kMaxColumnSpace);
            const float width = std::ceil(nextLeft - gap - x);
            layout[k] = QVDocxColumn{width, gap};
            x += width + gap;
        }
        layout[n - 1] = QVDocxColumn{sectionProperties.pageWidth - sectionProperties.marginRight - x, 0.0f};
        sectionProperties.columnSpace = 0.0f;
        sectionProperties.equalColumnWidth = 0.0f;
    }
    std::free(sectionProperties.columns);
    sectionProperties.columns = layout;
    sectionProperties.columnCount = static_cast<uint32_t>(n);
    sectionProperties.columnSeparatorFlag = true;
}

bool QVDocxPageSection::fitsEqualColumns(float* spacing) const
{
    const int32_t n = qv_countOf(columnLines);
    if (n < 2)
        return true;
    float s = *spacing;
    const float w = (sectionProperties.pageWidth - sectionProperties.marginLeft - sectionProperties.marginRight
                     - static_cast<float>(n - 1) * s)
        / static_cast<float>(n);
    for (int32_t k = 0; k + 1 < n; ++k) {
        const float b = sectionProperties.marginLeft + static_cast<float>(k + 1) * w + s / 2.0f;
        const float right = maxRightOfLines(arrayAt(columnLines, k));
        const float left = minLeftOfLines(arrayAt(columnLines, k + 1));
        if (!(right < b && b < left))
            return false;
        s = std::min({s, b - right, left - b});
        if (s < kMinColumnSpace)
            return false;
    }
    if (s > 1.0f) {
        if (s < kColumnSpaceMargin)
            s = std::floor(s * 100.0f) / 100.0f;
        else if (s < 4.0f)
            s = kColumnSpaceMargin;
        else if (s < 6.0f)
            s = std::floor((s - 1.0f) * 100.0f) / 100.0f;
        else if (s < kMaxColumnSpace)
            s = std::floor((s - 2.0f) * 100.0f) / 100.0f;
        else
            s = kMaxColumnSpace;
    }
    *spacing = s;
    return true;
}

int32_t QVDocxPageSection::clusterCount(const QVArray* lines, int32_t edge)
{
    auto near = [edge](const QVRect& a, const QVRect& b) {
        switch (edge) {
        case kQVDocxJustifyRight:
            return std::fabs(rightOf(a) - rightOf(b)) <= kEdgeTolerance;
        case kQVDocxJustifyCenter:
            return std::fabs(middleOf(a) - middleOf(b)) <= kEdgeTolerance;
        case kQVDocxJustifyBoth:
            return std::fabs(a.origin.x - b.origin.x) <= kEdgeTolerance
                && std::fabs(rightOf(a) - rightOf(b)) <= kEdgeTolerance;
        default:
            return std::fabs(a.origin.x - b.origin.x) <= kEdgeTolerance;
        }
    };
    int32_t best = 0;
    for (int32_t i = 0; i < qv_countOf(lines); ++i) {
        int32_t count = 0;
        for (int32_t j = 0; j < lines->count(); ++j)
            if (near(lineAt(lines, i)->frame, lineAt(lines, j)->frame))
                ++count;
        best = std::max(best, count);
    }
    return best;
}

int32_t QVDocxPageSection::columnAlignment(const QVArray* lines, QVRect linesUnion, QVRect columnRect)
{
    const int32_t n = qv_countOf(lines) - 1;
    if (n <= 0)
        return kQVDocxJustifyLeft;
    QVArray* rest = lines->subarrayWithRange(1, n);
    const float count = static_cast<float>(n);
    const float fl = static_cast<float>(clusterCount(rest, kQVDocxJustifyLeft)) / count;
    const float fr = static_cast<float>(clusterCount(rest, kQVDocxJustifyRight)) / count;
    const float fc = static_cast<float>(clusterCount(rest, kQVDocxJustifyCenter)) / count;
    const float fb = static_cast<float>(clusterCount(rest, kQVDocxJustifyBoth)) / count;
    if (n >= 3) {
        if (fl >= fr)
            return fc > fl ? kQVDocxJustifyCenter : (fb >= kJustifiedShare ? kQVDocxJustifyBoth : kQVDocxJustifyLeft);
        return fc > fr ? kQVDocxJustifyCenter : (fl > fc ? kQVDocxJustifyBoth : kQVDocxJustifyRight);
    }
    if (std::fabs(middleOf(linesUnion) - middleOf(columnRect)) <= kEdgeTolerance)
        return fl > fc ? kQVDocxJustifyLeft : kQVDocxJustifyCenter;
    return kQVDocxJustifyLeft;
}

int32_t QVDocxPageSection::lineAlignment(const QVDocxRunTextLine* line, const QVDocxRunTextLine* previous,
                                         int32_t columnCode, QVRect area, QVRect columnRect)
{
    const QVRect& f = line->frame;
    if (previous && f.size.width > kMinAlignedWidth && std::fabs(f.origin.x - previous->frame.origin.x) < kSameStart)
        return kQVDocxJustifyLeft;
    auto result = [&]() -> int32_t {
        if (f.size.width <= kMinAlignedWidth)
            return columnCode;
        if (std::max(f.size.height, kMinUncoveredWidth) > qv_rectUncoveredWidth(columnRect, f))
            return columnCode;
        if (middleOf(columnRect) > rightOf(area))
            return kQVDocxJustifyLeft;
        if (area.origin.x > middleOf(columnRect))
            return kQVDocxJustifyRight;
        const float dl = std::fabs(f.origin.x - area.origin.x);
        const float dr = std::fabs(rightOf(f) - rightOf(area));
        const float dc = std::fabs(middleOf(f) - middleOf(area));
        for (float t = kEdgeTolerance; t < kMaxEdgeTolerance; t += kEdgeToleranceStep) {
            switch (columnCode) {
            case kQVDocxJustifyLeft:
            case kQVDocxJustifyBoth:
                if (dl < t)
                    return dr < t ? kQVDocxJustifyBoth : kQVDocxJustifyLeft;
                if (dr < t)
                    return kQVDocxJustifyRight;
                if (dc < kEdgeTolerance)
                    return kQVDocxJustifyCenter;
                break;
            case kQVDocxJustifyRight:
                if (dr < t)
                    return dl < t ? kQVDocxJustifyBoth : kQVDocxJustifyRight;
                if (dl < t)
                    return kQVDocxJustifyLeft;
                if (dc < kEdgeTolerance)
                    return kQVDocxJustifyCenter;
                break;
            case kQVDocxJustifyCenter:
                if (dc < kEdgeTolerance)
                    return dl < kEdgeTolerance && dr < kEdgeTolerance ? kQVDocxJustifyBoth : kQVDocxJustifyCenter;
                if (dl < t)
                    return dr < t ? kQVDocxJustifyBoth : kQVDocxJustifyLeft;
                if (dr < t)
                    return kQVDocxJustifyRight;
                break;
            default:
                return columnCode;
            }
        }
        return columnCode;
    }();
    return hasSymbolFont(line) ? 0 : result;
}

} // namespace qv
