// The stages the sections of a page and those of a text box or table cell
// share: text lines from runs, columns that stack merged into one, and one
// laid-out section per column, stacked from the top.
#include "foundation/QVArray.h"
#include "layout/runs/QVDocxRunTextColumn.h"
#include "layout/runs/QVDocxRunTextLine.h"
#include "layout/runs/QVDocxSharedContext.h"
#include "layout/sections/QVDocxPageSection.h"

namespace qv {

// Takes runs to finished sections in steps that callers chain: runs become lines, lines a column,
// stackable columns one column, and columns sections. Runs left out of the lines go back through a
// callback rather than vanishing. Merging uses up the column array it is given, while building
// sections only reads its array. The gutter flag passes through merging unchanged, so a merged
// column is set up like one built directly from lines.
QVArray* QVDocxPageSection::textLinesOfRuns(const QVArray* orderedRuns,
                                            const std::function<void(const QVArray* dropped)>& drop)
{
    auto* dropped = new QVArray();
    // Lines are built from a copy, so the caller's array keeps its runs.
    auto* work = new QVArray(orderedRuns);
    QVArray* lines = QVDocxRunTextLine::linesFromRuns(work, qv_docxTrimBlankSpace(), dropped);
    work->release();
    // Called even when nothing was dropped; the array is released right after, so the callback
    // must retain it to keep it.
    drop(dropped);
    dropped->release();
    for (int32_t i = 0; i < lines->count(); ++i)
        static_cast<QVDocxRunTextLine*>(lines->objectAtIndex(i))->mergeAndOrderRuns();
    return lines;
}

QVDocxRunTextColumn* QVDocxPageSection::columnOfLines(const QVArray* lines, bool detectGutters)
{
    auto* column = new QVDocxRunTextColumn();
    // Set before the lines go in, so setLines already sees the flag.
    column->detectGutters = detectGutters;
    column->setLines(lines);
    return column;
}

QVArray* QVDocxPageSection::stackColumns(QVArray* columns, bool detectGutters)
{
    auto* stacked = new QVArray();
    while (columns->count() > 0) {
        QVArray* stack = QVDocxRunTextColumn::stackableColumns(columns);
        // With A, B, C where A and C stack, the first pass appends the merged A+C and leaves B for
        // the next.
        if (stack->count() <= 1) {
            stacked->addObject(columns->objectAtIndex(0));
            columns->removeObjectAtIndex(0);
        } else {
            auto* all = new QVArray();
            for (int32_t s = 0; s < stack->count(); ++s)
                all->addObjectsFromArray(static_cast<QVDocxRunTextColumn*>(stack->objectAtIndex(s))->lines);
            QVDocxRunTextColumn* merged = columnOfLines(all, detectGutters);
            all->release();
            stacked->addObject(merged);
            merged->release();
            columns->removeObjectsInArray(stack);
        }
        stack->release();
    }
    return stacked;
}

QVArray* QVDocxPageSection::sectionsOfColumns(const QVArray* columns, const QVDocxSectionStack& stack)
{
    auto* sections = new QVArray();
    const int32_t n = columns->count();
    QVDocxPageSection* previous = nullptr;
    for (int32_t i = 0; i < n; ++i) {
        // An abort returns the sections built so far, none of them marked as last.
        if (stack.abortFlag && stack.abortFlag->load(std::memory_order_relaxed))
            break;
        auto* column = static_cast<QVDocxRunTextColumn*>(columns->objectAtIndex(i));
        auto* section = new QVDocxPageSection(stack.properties);
        section->boxKind = stack.boxKind;
        section->page = stack.page;
        // The previous section has already been through finishColumns here, so this frame can be
        // placed from its final state.
        section->contentFrame = stack.contentFrame(column, previous, i == n - 1);
        section->bounds = column->frame;
        section->previousSection = qv_retain(previous);
        section->isFirstSection = i == 0;
        section->isLastSection = i == n - 1;
        section->isFirstPage = stack.isFirstPage;
        section->isLastPage = stack.isLastPage;
        section->setColumns(column->subColumns);
        section->finishColumns();
        sections->addObject(section);
        section->release();
        // Still valid after the release, because the sections array holds it.
        previous = section;
    }
    return sections;
}

} // namespace qv
