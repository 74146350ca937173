// The sections of a text box or a table cell, built from its loose runs.
#include "foundation/QVArray.h"
#include "layout/runs/QVDocxRun.h"
#include "layout/runs/QVDocxRunTextColumn.h"
#include "layout/runs/QVDocxRunTextLine.h"
#include "layout/sections/QVDocxPage.h"
#include "layout/sections/QVDocxPageSection.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace qv {

namespace {

// The content counts as centred in its box when the gaps above and below it
// differ by less than this share of the smaller gap ...
constexpr float kCentredGapRatio = 0.2f;
// ... plus this many points,
constexpr float kCentredGapSlack = 3.0f;
// and the gap above is at least this share of the smaller gap
constexpr float kCentredTopGapRatio = 0.1f;
// plus this many points.
constexpr float kCentredMinTopGap = 2.0f;
// A smaller gap up to this many points counts as none: nothing is centred.
constexpr float kNoGap = 0.1f;
// Content whose gap above is more than this many points larger than the gap
// below hangs at the bottom.
constexpr float kBottomGapExcess = 5.0f;
// Content placed lower in its box starts a little above its first line: half
// the gap above its lowest line, at most this many points.
constexpr float kMaxLeadBelowTop = 8.0f;

// Overprinted duplicates leave the runs, the last painted copy staying.
void removeOverprintedCopies(QVArray* runs, float pageScale)
{
    const QVDocxRunTextLine::DuplicateGroups groups = QVDocxRunTextLine::duplicateGroups(runs, pageScale);
    auto* copies = new QVArray();
    int32_t start = 0;
    for (const int32_t end : groups.ends) {
        for (int32_t k = start; k < end - 1; ++k)
            copies->addObject(runs->objectAtIndex(groups.positions[k]));
        start = end;
    }
    runs->removeObjectsInArray(copies);
    copies->release();
    QVDocxRun::renumberRuns(runs);
    QVDocxRunText::renumberTextRuns(runs);
}

// Text lines from the top; the runs the lines merge away leave `runs`.
QVArray* linesFromTop(QVArray* runs)
{
    std::vector<QVObject*> ordered;
    for (int32_t i = 0; i < runs->count(); ++i)
        ordered.push_back(runs->objectAtIndex(i));
    std::stable_sort(ordered.begin(), ordered.end(), [](QVObject* a, QVObject* b) {
        return static_cast<QVDocxRun*>(a)->baselineY() < static_cast<QVDocxRun*>(b)->baselineY();
    });
    auto* fromTop = new QVArray();
    for (QVObject* run : ordered)
        fromTop->addObject(run);
    QVArray* lines = QVDocxPageSection::textLinesOfRuns(fromTop, [runs](const QVArray* dropped) {
        if (runs->removeObjectsInArray(dropped)) {
            QVDocxRun::renumberRuns(runs);
            QVDocxRunText::renumberTextRuns(runs);
        }
    });
    fromTop->release();
    return lines;
}

// Where the content (the union of the columns, at least one) sits in the
// box the record describes.
int32_t contentPosition(const QVArray* columns, const QVDocxSectionProperties& properties)
{
    QVRect u = static_cast<QVDocxRunTextColumn*>(columns->objectAtIndex(0))->frame;
    for (int32_t i = 1; i < columns->count(); ++i)
        u = QVRectUnion(u, static_cast<QVDocxRunTextColumn*>(columns->objectAtIndex(i))->frame);
    const float top = u.origin.y - properties.marginTop;
    const float bottom = (properties.pageHeight - properties.marginBottom) - (u.origin.y + u.size.height);
    const float m = std::min(top, bottom);
    const float tol = m > kNoGap ? kCentredGapRatio * m + kCentredGapSlack : 0.0f;
    if (std::fabs(top - bottom) < tol)
        return kCentredTopGapRatio * m + kCentredMinTopGap <= top ? kQVDocxLayoutCentered : kQVDocxLayoutTop;
    return top > bottom + kBottomGapExcess ? kQVDocxLayoutBottom : kQVDocxLayoutTop;
}

} // namespace

QVArray* QVDocxPageSection::sectionsFromRuns(QVArray* runs, int32_t boxKind, QVDocxSectionProperties properties,
                                             QVDocxPage* page)
{
    if (!runs || runs->count() == 0)
        return new QVArray();
    removeOverprintedCopies(runs, page ? page->pageScale : 1.0f);
    QVArray* lines = linesFromTop(runs);

    // Columns: rows stacked where they stack.
    QVArray* rows = regroupLines(lines, page ? page->pathRuns : nullptr);
    lines->release();
    auto* pending = new QVArray();
    for (int32_t i = 0; i < rows->count(); ++i) {
        QVDocxRunTextColumn* column = columnOfLines(static_cast<QVArray*>(rows->objectAtIndex(i)), false);
        pending->addObject(column);
        column->release();
    }
    rows->release();
    QVArray* columns = stackColumns(pending, false);
    pending->release();
    if (columns->count() == 0)
        return columns;
    for (int32_t i = 0; i < columns->count(); ++i)
        static_cast<QVDocxRunTextColumn*>(columns->objectAtIndex(i))->buildSubColumns();
    properties.layoutMode = contentPosition(columns, properties);

    // One section per column: the first starts at the top margin, or a
    // little above content placed lower in the box; each later one where the
    // one above ends; the lowest reaches the bottom margin.
    const float areaBottom = properties.pageHeight - properties.marginBottom;
    QVDocxSectionStack stack;
    stack.properties = properties;
    stack.boxKind = boxKind;
    stack.page = page;
    stack.isFirstPage = true;
    stack.isLastPage = true;
    stack.contentFrame = [&properties, areaBottom](QVDocxRunTextColumn* column, const QVDocxPageSection* above,
                                                   bool last) {
        QVRect content{{properties.marginLeft, 0.0f},
                       {properties.pageWidth - properties.marginLeft - properties.marginRight, 0.0f}};
        if (!above) {
            if (properties.layoutMode == kQVDocxLayoutTop) {
                content.origin.y = properties.marginTop;
            } else {
                const float topGap = column->frame.origin.y - properties.marginTop;
                const float move = topGap < 0.0f
                    ? 0.0f
                    : std::min(topGap, std::min(column->gapAboveLowestLine() * 0.5f, kMaxLeadBelowTop));
                content.origin.y = column->frame.origin.y - move;
            }
        } else {
            content.origin.y = above->contentFrame.origin.y + above->contentFrame.size.height;
        }
        content.size.height = last ? areaBottom - content.origin.y
                                   : column->frame.origin.y + column->frame.size.height - content.origin.y;
        return content;
    };
    QVArray* result = sectionsOfColumns(columns, stack);
    columns->release();
    return result;
}

} // namespace qv
