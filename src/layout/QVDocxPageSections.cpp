// A page's flowing text as sections: text lines from the runs, blocks of
// lines, the blocks that share one column layout, the page margins and one
// section per column block, stacked from the top.
#include "convert/QVExporterShared.h"
#include "convert/QVPDFOptions.h"
#include "foundation/QVArray.h"
#include "layout/QVDocxPage.h"
#include "layout/QVDocxPageSection.h"
#include "layout/QVDocxTable.h"
#include "layout/QVDocxRun.h"
#include "layout/QVDocxRunTextColumn.h"
#include "layout/QVDocxRunTextLine.h"
#include "layout/QVDocxSharedContext.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace qv {

namespace {

// Turns the page's text runs into sections stacked from the top. buildSections makes lines from
// the runs, groups them into blocks, and joins neighbouring blocks while one set of gutters fits
// them all. It then stacks the resulting columns where possible, derives the margins from text and
// tables through snapPageMargins, and creates one section per final column. The margins have to be
// settled before the page border and the content frames, which are both computed from them. Arrays
// keep their own references, so a new column or section is released right after it is added.
QVDocxRunTextColumn* columnAt(const QVArray* columns, int32_t index)
{
    return static_cast<QVDocxRunTextColumn*>(columns->objectAtIndex(index));
}

float lineHeight(QVObject* line)
{
    return static_cast<QVDocxRunTextLine*>(line)->frame.size.height;
}

float bottomOf(const QVRect& r) { return r.origin.y + r.size.height; }

// A new column (count 1) of the given lines, gutters looked for.
QVDocxRunTextColumn* columnOfLines(const QVArray* lines)
{
    auto* column = new QVDocxRunTextColumn();
    column->detectGutters = true;
    column->setLines(lines);
    return column;
}

} // namespace

// Rounds the measured free space to the usual margin steps and writes top, right, bottom, left,
// header distance, footer distance and a zero into margins, in that order. The result never
// exceeds the measured space on a side, because a larger margin would cut into the content.
void QVDocxPage::snapPageMargins(float top, float right, float bottom, float left, float margins[7])
{
    // Just under a step counts as that step: 35.8 becomes 36 and 71.8 becomes 72, while 60 falls
    // back to 36. Below 35.75 the value is only rounded up, so 20.3 becomes 21.
    auto snap = [](float v) {
        if (v < 35.75f)
            return std::ceil(v);
        if (v < 71.75f)
            return 36.0f;
        if (v < 143.75f)
            return 72.0f;
        return 144.0f;
    };
    float l = snap(left);
    float r = snap(right);
    float t = snap(top);
    float b = snap(bottom);
    // Sides that both reach at least 36 are made equal at the smaller value: left 80 and right 150
    // snap to 72 and 144, and both end as 72. Top and bottom are evened out only from 72 upwards.
    if (std::min(l, r) > 35.75f)
        l = r = std::min(l, r);
    if (std::min(t, b) > 71.75f)
        t = b = std::min(t, b);
    // Snapping can round upwards, so each margin is now cut back to what was measured: 35.8
    // snapped to 36 returns to 35.8. When a side margin is cut, the opposite side is lowered to
    // the same value if it is larger.
    if (t > top)
        t = top;
    if (l > left) {
        l = left;
        if (r > left)
            r = left;
    }
    if (r > right) {
        r = right;
        if (l > right)
            l = right;
    }
    if (b > bottom)
        b = bottom;
    margins[0] = t;
    margins[1] = r;
    margins[2] = b;
    margins[3] = l;
    // The test uses the final margin, so a top of 35.8 leaves no header distance although it first
    // snapped to 36.
    margins[4] = t >= 36.0f ? 35.4f : 0.0f;
    margins[5] = b >= 36.0f ? 35.4f : 0.0f;
    margins[6] = 0.0f;
}

void QVDocxPage::buildSections()
{
    // Lines, lowest baseline first.
    textRuns->sortUsingFunction(QVDocxRun::compareBaselineDescending);
    auto* dropped = new QVArray();
    // linesFromRuns works on a copy, so the page's own list loses only the runs reported in
    // dropped.
    auto* remaining = new QVArray(textRuns);
    QVArray* lines = QVDocxRunTextLine::linesFromRuns(remaining, qv_docxTrimBlankSpace(), dropped);
    remaining->release();
    textRuns->removeObjectsInArray(dropped);
    dropped->release();
    renumberAllRuns();
    for (int32_t i = 0; i < lines->count(); ++i)
        static_cast<QVDocxRunTextLine*>(lines->objectAtIndex(i))->mergeAndOrderRuns();
    // The returned array replaces the old one and is the one released after regrouping.
    lines = takeDropCapitals(lines);

    // Blocks, and the columns of each block alone.
    QVArray* blocks = QVDocxPageSection::regroupLines(lines);
    lines->release();
    const int32_t n = blocks->count();
    auto* single = new QVArray();
    for (int32_t i = 0; i < n; ++i) {
        QVDocxRunTextColumn* column = columnOfLines(static_cast<QVArray*>(blocks->objectAtIndex(i)));
        single->addObject(column);
        column->release();
    }
    auto gutterCount = [](QVDocxRunTextColumn* column) { return qv_countOf(column->gutters); };

    // How many consecutive blocks share one layout.
    auto* chosen = new QVArray();
    // Greedy search: starting at block i, the group grows one block at a time until a block is
    // refused, and the next group starts at that block. best is the column over the accepted
    // blocks and bestK counts the blocks added to the first.
    for (int32_t i = 0; i < n;) {
        if (aborted())
            break;
        QVDocxRunTextColumn* best = columnAt(single, i);
        // best starts as a column owned by single. The extra reference lets the code below release
        // it in the same way as the joined columns that replace it.
        qv_retain(best);
        int32_t bestK = 0;
        auto* joinedLines = new QVArray(best->lines);
        for (int32_t k = 1; k < n - i; ++k) {
            QVDocxRunTextColumn* a = columnAt(single, i + k - 1);
            QVDocxRunTextColumn* b = columnAt(single, i + k);
            joinedLines->addObjectsFromArray(b->lines);
            QVDocxRunTextColumn* current = columnOfLines(joinedLines);
            const float gap = b->frame.origin.y - bottomOf(a->frame);
            const float tol = std::max(
                std::min(lineHeight(a->lines->lastObject()), lineHeight(b->lines->firstObject())) * 1.5f, 5.0f);
            bool take = false;
            if (gutterCount(current) == gutterCount(best)) {
                // With the gutter count unchanged, the block joins unless it has more gutters on
                // its own than the joined column, lies too far below, or makes the sub-columns be
                // painted out of order.
                take = !(gutterCount(b) > gutterCount(current) || gap > tol || !current->subColumnsPaintedInOrder());
            } else if (gutterCount(current) > gutterCount(best)) {
                if (gutterCount(b) > gutterCount(current)) {
                    take = false;
                } else if (k < n - i - 2) {
                    QVDocxRunTextColumn* p = columnAt(single, i + k - 1);
                    QVDocxRunTextColumn* q = columnAt(single, i + k);
                    QVDocxRunTextColumn* r = columnAt(single, i + k + 1);
                    const float gap1 = q->frame.origin.y - bottomOf(p->frame);
                    const float gap2 = r->frame.origin.y - bottomOf(q->frame);
                    take = !(gap1 > tol || gap1 > gap2);
                } else {
                    take = !(gap > tol);
                }
            }
            if (!take) {
                current->release();
                break;
            }
            best->release();
            best = current;
            bestK = k;
        }
        joinedLines->release();
        chosen->addObject(best);
        best->release();
        // Skips the first block and the bestK blocks joined to it.
        i += bestK + 1;
    }
    single->release();
    blocks->release();

    // Stacking consecutive columns.
    auto* finals = new QVArray();
    // Every round moves the head of chosen, or a whole stack, into finals. A stack is rebuilt from
    // its lines as one column so that its gutters are found again over all of them.
    while (chosen->count() > 0) {
        QVArray* stack = QVDocxRunTextColumn::stackableColumns(chosen);
        if (stack->count() <= 1) {
            finals->addObject(chosen->objectAtIndex(0));
            chosen->removeObjectAtIndex(0);
        } else {
            auto* all = new QVArray();
            for (int32_t s = 0; s < stack->count(); ++s)
                all->addObjectsFromArray(columnAt(stack, s)->lines);
            QVDocxRunTextColumn* merged = columnOfLines(all);
            all->release();
            finals->addObject(merged);
            merged->release();
            chosen->removeObjectsInArray(stack);
        }
        stack->release();
    }
    chosen->release();
    for (int32_t i = 0; i < finals->count(); ++i) {
        QVDocxRunTextColumn* column = columnAt(finals, i);
        // refineGutters runs between two builds: the second makes the sub-columns follow the
        // refined gutters, and only then are blank ones removed.
        column->buildSubColumns();
        column->refineGutters();
        column->buildSubColumns();
        column->removeBlankSubColumns();
    }

    // Page margins.
    const float w = sectionProperties.pageWidth;
    const float h = sectionProperties.pageHeight;
    // A page with neither columns nor tables keeps these values, including 72 for the header and
    // footer distances.
    float margins[7] = {72.0f, 72.0f, 72.0f, 72.0f, 72.0f, 72.0f, 0.0f};
    if (finals->count() > 0 || qv_countOf(tables) > 0) {
        float top = 72.0f, right = 72.0f, bottom = 72.0f, left = 72.0f;
        if (finals->count() > 0) {
            // The large start value lets the first column set the margin. A page with tables but
            // no text starts from 72 instead, so its tables can only lower that.
            top = left = right = 999999.0f;
            for (int32_t i = 0; i < finals->count(); ++i) {
                const QVRect f = columnAt(finals, i)->frame;
                top = std::min(top, std::max(f.origin.y - 5.0f, 0.0f));
                left = std::min(left, std::max(f.origin.x, 0.0f));
                right = std::min(right, std::max(w - f.origin.x - f.size.width - 1.0f, 0.0f));
            }
            float lowest = 0.0f;
            bool found = false;
            for (int32_t i = 0; i < textRuns->count(); ++i) {
                const QVRect f = static_cast<QVDocxRun*>(textRuns->objectAtIndex(i))->frame();
                // Leaves one more run height and a point below each run. On a page 792 high, a run
                // at 700 with height 12 gives 725, a free space of 66 and, after snapping, a
                // bottom margin of at most 36.
                const float v = f.origin.y + 2.0f * f.size.height + 1.0f;
                if (!found || v > lowest) {
                    lowest = v;
                    found = true;
                }
            }
            bottom = found ? std::min(999999.0f, std::max(h - lowest - 1.0f, 0.0f)) : 72.0f;
        }
        // Tables narrow the margins, never to less than half an inch at the
        // sides.
        for (int32_t i = 0; i < qv_countOf(tables); ++i) {
            const auto* table = static_cast<const QVDocxTable*>(tables->objectAtIndex(i));
            const QVDocxBorder* b = table->tableProperties.borders.borders;
            // Both horizontal borders together, at least 1 point. The table's box is widened by
            // twice this amount above and below before it is measured against the page.
            const float t = std::max(qv_scaledQuarterRound(b[QVDocxBorders::Top].style, b[QVDocxBorders::Top].width)
                                         + qv_scaledQuarterRound(b[QVDocxBorders::Bottom].style,
                                                                 b[QVDocxBorders::Bottom].width),
                                     1.0f);
            const QVRect f = table->frame();
            const float y = f.origin.y - 2.0f * t;
            const float height = std::max(0.0f, f.size.height + 4.0f * t);
            top = std::min(top, std::max(y - 5.0f, 0.0f));
            bottom = std::min(bottom, std::max(h - y - height, 0.0f));
            left = std::min(left, std::max(f.origin.x, 36.0f));
            right = std::min(right, std::max(w - f.origin.x - f.size.width, 36.0f));
        }
        snapPageMargins(top, right, bottom, left, margins);
    }
    sectionProperties.marginTop = margins[0];
    sectionProperties.marginRight = margins[1];
    sectionProperties.marginBottom = margins[2];
    sectionProperties.marginLeft = margins[3];
    sectionProperties.headerDistance = margins[4];
    sectionProperties.footerDistance = margins[5];

    // The page border keeps its distance from the text.
    if (pageBorderKind > 0) {
        sectionProperties.hasPageBorders = pageBorderKind;
        sectionProperties.pageBorders = pageBorders;
        QVDocxBorder* b = sectionProperties.pageBorders.borders;
        b[QVDocxBorders::Top].space += sectionProperties.marginTop;
        b[QVDocxBorders::Left].space += sectionProperties.marginLeft;
        b[QVDocxBorders::Bottom].space += sectionProperties.marginBottom;
        b[QVDocxBorders::Right].space += sectionProperties.marginRight;
    }

    // One section per final column, from the top.
    qv_release(sections);
    sections = new QVArray();
    const int32_t m = finals->count();
    QVDocxPageSection* previous = nullptr;
    // Never above the box's own top: a middle section whose column ends higher than the section
    // before it gets a negative height, and the next one must not start further up because of it.
    auto boxBottom = [](const QVRect& r) { return std::max(r.origin.y, r.origin.y + r.size.height); };
    for (int32_t i = 0; i < m; ++i) {
        if (aborted())
            break;
        QVDocxRunTextColumn* column = columnAt(finals, i);
        QVRect content{{sectionProperties.marginLeft, 0.0f},
                       {w - sectionProperties.marginLeft - sectionProperties.marginRight, 0.0f}};
        // The content frames meet without gaps between the top and bottom margins. With a height
        // of 792, margins of 72 and columns ending at 200, 500 and 700, the sections cover 72 to
        // 200, 200 to 500 and 500 to 720.
        if (m == 1) {
            content.origin.y = sectionProperties.marginTop;
            content.size.height = h - sectionProperties.marginBottom - sectionProperties.marginTop;
        } else if (i == 0) {
            content.origin.y = sectionProperties.marginTop;
            content.size.height = boxBottom(column->frame) - sectionProperties.marginTop;
        } else if (i < m - 1) {
            content.origin.y = boxBottom(previous->contentFrame);
            content.size.height = boxBottom(column->frame) - content.origin.y;
        } else {
            content.origin.y = boxBottom(previous->contentFrame);
            content.size.height = h - sectionProperties.marginBottom - content.origin.y;
        }
        auto* section = new QVDocxPageSection(sectionProperties);
        section->boxKind = 0;
        section->page = this;
        section->contentFrame = content;
        section->bounds = column->frame;
        // The section holds its own reference to its predecessor, since buildOutputList later
        // reads that section's column count and last paragraph. The first section has none.
        section->previousSection = qv_retain(previous);
        section->isFirstSection = i == 0;
        section->isLastSection = i == m - 1;
        section->isFirstPage = isFirstPage;
        section->isLastPage = isLastPage;
        section->setColumns(column->subColumns);
        // Comes last, once the frames, the flags and the columns are set.
        section->finishColumns();
        sections->addObject(section);
        section->release();
        previous = section;
    }
    finals->release();
}

} // namespace qv
