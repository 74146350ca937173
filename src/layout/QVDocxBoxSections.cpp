// The sections of a text box or a table cell, built from its loose runs.
#include "convert/QVPDFOptions.h"
#include "foundation/QVArray.h"
#include "layout/QVDocxPageSection.h"
#include "layout/QVDocxRun.h"
#include "layout/QVDocxRunTextColumn.h"
#include "layout/QVDocxRunTextLine.h"
#include "layout/QVDocxSharedContext.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace qv {

namespace {

// The flag is cleared before setLines, so the column never holds lines while gutter detection is
// on. The caller owns the returned column and releases it once an array holds it.
QVDocxRunTextColumn* columnWithoutGutters(const QVArray* lines)
{
    auto* column = new QVDocxRunTextColumn();
    column->detectGutters = false;
    column->setLines(lines);
    return column;
}

} // namespace

// Works on runs in place: overprinted copies and the runs dropped by the line builder leave the
// caller's array, and the rest are renumbered. The returned array belongs to the caller; null or
// empty runs give an empty array, not null.
QVArray* QVDocxPageSection::sectionsFromRuns(QVArray* runs, int32_t boxKind, QVDocxSectionProperties properties,
                                             QVDocxPage* page)
{
    auto* result = new QVArray();
    if (!runs || runs->count() == 0)
        return result;

    // Overprinted duplicates: the last painted copy stays.
    const QVDocxRunTextLine::DuplicateGroups groups = QVDocxRunTextLine::duplicateGroups(runs);
    auto* copies = new QVArray();
    int32_t start = 0;
    for (const int32_t end : groups.ends) {
        // Each entry of ends is one past a group's last position, and that last one is skipped
        // here. With ends 1 and 4, the first group adds nothing, and the second adds positions[1]
        // and positions[2] and keeps positions[3].
        for (int32_t k = start; k < end - 1; ++k)
            copies->addObject(runs->objectAtIndex(groups.positions[k]));
        start = end;
    }
    // Removed only after the loop, because the positions are indexes into runs and would shift if
    // runs shrank meanwhile.
    runs->removeObjectsInArray(copies);
    copies->release();
    QVDocxRun::renumberRuns(runs);
    QVDocxRunText::renumberTextRuns(runs);

    // Lines, from the top.
    std::vector<QVObject*> ordered;
    for (int32_t i = 0; i < runs->count(); ++i)
        ordered.push_back(runs->objectAtIndex(i));
    // Stable, so runs on the same baseline keep their order from runs. The sorted order goes into
    // a separate array, and runs itself is not reordered.
    std::stable_sort(ordered.begin(), ordered.end(), [](QVObject* a, QVObject* b) {
        return static_cast<QVDocxRun*>(a)->baselineY() < static_cast<QVDocxRun*>(b)->baselineY();
    });
    auto* remaining = new QVArray();
    for (QVObject* run : ordered)
        remaining->addObject(run);
    auto* dropped = new QVArray();
    QVArray* lines = QVDocxRunTextLine::linesFromRuns(remaining, qv_docxTrimBlankSpace(), dropped);
    remaining->release();
    if (runs->removeObjectsInArray(dropped)) {
        QVDocxRun::renumberRuns(runs);
        QVDocxRunText::renumberTextRuns(runs);
    }
    dropped->release();
    for (int32_t i = 0; i < lines->count(); ++i)
        static_cast<QVDocxRunTextLine*>(lines->objectAtIndex(i))->mergeAndOrderRuns();

    // Columns: rows stacked where they stack.
    QVArray* rows = regroupLines(lines);
    lines->release();
    auto* pending = new QVArray();
    for (int32_t i = 0; i < rows->count(); ++i) {
        QVDocxRunTextColumn* column = columnWithoutGutters(static_cast<QVArray*>(rows->objectAtIndex(i)));
        pending->addObject(column);
        column->release();
    }
    rows->release();
    auto* columns = new QVArray();
    // Every pass moves the first pending column, or a whole stack merged into one, over to
    // columns. A stack of one or none still takes the first column, so the loop advances when
    // nothing stacks.
    while (pending->count() > 0) {
        QVArray* stack = QVDocxRunTextColumn::stackableColumns(pending);
        if (stack->count() <= 1) {
            // Added before it is removed, so the column has an owner throughout.
            columns->addObject(pending->objectAtIndex(0));
            pending->removeObjectAtIndex(0);
        } else {
            auto* all = new QVArray();
            for (int32_t s = 0; s < stack->count(); ++s)
                all->addObjectsFromArray(static_cast<QVDocxRunTextColumn*>(stack->objectAtIndex(s))->lines);
            QVDocxRunTextColumn* merged = columnWithoutGutters(all);
            all->release();
            columns->addObject(merged);
            merged->release();
            pending->removeObjectsInArray(stack);
        }
        stack->release();
    }
    pending->release();
    const int32_t n = columns->count();
    if (n == 0) {
        columns->release();
        return result;
    }
    // The sections below take their columns from subColumns, so these must be built first.
    for (int32_t i = 0; i < n; ++i)
        static_cast<QVDocxRunTextColumn*>(columns->objectAtIndex(i))->buildSubColumns();

    // Where the content sits in the box.
    QVRect u = static_cast<QVDocxRunTextColumn*>(columns->objectAtIndex(0))->frame;
    for (int32_t i = 1; i < n; ++i)
        u = QVRectUnion(u, static_cast<QVDocxRunTextColumn*>(columns->objectAtIndex(i))->frame);
    // The free space above and below the content, measured inside the margins; either is negative
    // when the content overruns that margin.
    const float top = u.origin.y - properties.marginTop;
    const float bottom = (properties.pageHeight - properties.marginBottom) - (u.origin.y + u.size.height);
    const float m = std::min(top, bottom);
    // The tolerance grows with the smaller gap. Gaps of 20 and 24 give m = 20 and tol = 7; they
    // differ by 4, and 0.1 * 20 + 2 = 4 is within the top gap, so the content is centered. With m
    // at 0.1 or less tol is 0, the comparison fails and the other branch decides: gaps of 30 and 0
    // give bottom.
    const float tol = m > 0.1f ? 0.2f * m + 3.0f : 0.0f;
    if (std::fabs(top - bottom) < tol)
        properties.layoutMode = 0.1f * m + 2.0f <= top ? kQVDocxLayoutCentered : kQVDocxLayoutTop;
    else
        properties.layoutMode = top > bottom + 5.0f ? kQVDocxLayoutBottom : kQVDocxLayoutTop;

    const float areaBottom = properties.pageHeight - properties.marginBottom;
    QVDocxPageSection* previous = nullptr;
    for (int32_t i = 0; i < n; ++i) {
        auto* column = static_cast<QVDocxRunTextColumn*>(columns->objectAtIndex(i));
        QVRect content{{properties.marginLeft, 0.0f},
                       {properties.pageWidth - properties.marginLeft - properties.marginRight, 0.0f}};
        if (i == 0) {
            if (properties.layoutMode == kQVDocxLayoutTop) {
                content.origin.y = properties.marginTop;
            } else {
                // Starts the section a little above its first line, by at most 8 and never past
                // the top margin. With topGap 12 and gapAboveLowestLine 10, the move is min(12,
                // min(5, 8)) = 5. Content that already starts above the margin is not moved.
                const float topGap = column->frame.origin.y - properties.marginTop;
                const float move = topGap < 0.0f
                    ? 0.0f
                    : std::min(topGap, std::min(column->gapAboveLowestLine() * 0.5f, 8.0f));
                content.origin.y = column->frame.origin.y - move;
            }
        } else {
            // Sections follow each other without a gap: each starts where the one before ended,
            // and the last one takes the rest of the area down to the bottom margin.
            content.origin.y = previous->contentFrame.origin.y + previous->contentFrame.size.height;
        }
        content.size.height = (i == n - 1) ? areaBottom - content.origin.y
                                           : column->frame.origin.y + column->frame.size.height - content.origin.y;
        auto* section = new QVDocxPageSection(properties);
        section->boxKind = boxKind;
        section->page = page;
        section->contentFrame = content;
        section->bounds = column->frame;
        section->previousSection = qv_retain(previous);
        section->isFirstSection = i == 0;
        section->isLastSection = i == n - 1;
        section->isFirstPage = true;
        section->isLastPage = true;
        section->setColumns(column->subColumns);
        section->finishColumns();
        result->addObject(section);
        section->release();
        // A plain pointer is enough after the release above, since result still holds the section.
        previous = section;
    }
    columns->release();
    return result;
}

} // namespace qv
