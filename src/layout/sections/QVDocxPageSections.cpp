// A page's flowing text as sections: text lines from the runs, blocks of
// lines, the blocks that share one column layout, the page margins and one
// section per column block, stacked from the top.
#include "convert/QVExporterShared.h"
#include "convert/QVPDFOptions.h"
#include "foundation/QVArray.h"
#include "foundation/QVRef.h"
#include "layout/sections/QVDocxPage.h"
#include "layout/sections/QVDocxPageSection.h"
#include "layout/tables/QVDocxTable.h"
#include "layout/runs/QVDocxRun.h"
#include "layout/runs/QVDocxRunTextColumn.h"
#include "layout/runs/QVDocxRunTextLine.h"
#include "layout/runs/QVDocxSharedContext.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace qv {

namespace {

// Consecutive blocks are laid out as one while the gap between them is at
// most this many times the height of the smaller of the lines beside it,
constexpr float kBlockGapLineRatio = 1.5f;
// and never less than this many points.
constexpr float kMinBlockGap = 5.0f;
// The margin of a page side with nothing to measure it by, in points (an
// inch).
constexpr float kDefaultMargin = 72.0f;
// No margin measured yet.
constexpr float kUnmeasured = 999999.0f;
// The text's top margin leaves it this many points of room.
constexpr float kTopRoom = 5.0f;
// A table narrows the side margins to no less than this many points (half an
// inch).
constexpr float kMinTableSideMargin = 36.0f;

QVDocxRunTextColumn* columnAt(const QVArray* columns, int32_t index)
{
    return static_cast<QVDocxRunTextColumn*>(columns->objectAtIndex(index));
}

float lineHeight(QVObject* line)
{
    return static_cast<QVDocxRunTextLine*>(line)->frame.size.height;
}

float bottomOf(const QVRect& r) { return r.origin.y + r.size.height; }

// The page's text lines, lowest baseline first, without drop capitals; the
// runs the lines merge away leave the page.
QVArray* pageLines(QVDocxPage* page)
{
    page->textRuns->sortUsingFunction(QVDocxRun::compareBaselineDescending);
    QVArray* lines = QVDocxPageSection::textLinesOfRuns(page->textRuns, [page](const QVArray* dropped) {
        page->textRuns->removeObjectsInArray(dropped);
        page->renumberAllRuns();
    });
    return page->takeDropCapitals(lines);
}

// The blocks as columns, consecutive blocks that share one column layout
// joined into one column. New array.
QVArray* columnsOfBlocks(const QVArray* blocks, const std::atomic<bool>* abortFlag)
{
    using Column = QVRef<QVDocxRunTextColumn>;
    const int32_t n = blocks->count();
    std::vector<Column> single;
    for (int32_t i = 0; i < n; ++i)
        single.push_back(
            Column::adopt(QVDocxPageSection::columnOfLines(static_cast<QVArray*>(blocks->objectAtIndex(i)), true)));
    auto gutterCount = [](const Column& column) { return qv_countOf(column->gutters); };

    auto* chosen = new QVArray();
    for (int32_t i = 0; i < n;) {
        if (abortFlag && abortFlag->load(std::memory_order_relaxed))
            break;
        Column best = single[static_cast<size_t>(i)];
        int32_t bestK = 0;
        QVRef<QVArray> joinedLines = QVRef<QVArray>::adopt(new QVArray(best->lines));
        for (int32_t k = 1; k < n - i; ++k) {
            const Column& a = single[static_cast<size_t>(i + k - 1)];
            const Column& b = single[static_cast<size_t>(i + k)];
            joinedLines->addObjectsFromArray(b->lines);
            Column current = Column::adopt(QVDocxPageSection::columnOfLines(joinedLines.get(), true));
            const float gap = b->frame.origin.y - bottomOf(a->frame);
            const float tol = std::max(std::min(lineHeight(a->lines->lastObject()), lineHeight(b->lines->firstObject()))
                                           * kBlockGapLineRatio,
                                       kMinBlockGap);
            bool take = false;
            if (gutterCount(current) == gutterCount(best)) {
                take = !(gutterCount(b) > gutterCount(current) || gap > tol || !current->subColumnsPaintedInOrder());
            } else if (gutterCount(current) > gutterCount(best)) {
                if (gutterCount(b) > gutterCount(current)) {
                    take = false;
                } else if (k < n - i - 2) {
                    // A layout with more gutters takes the block when the
                    // gap above it is no larger than the gap below it.
                    const Column& next = single[static_cast<size_t>(i + k + 1)];
                    const float gapBelow = next->frame.origin.y - bottomOf(b->frame);
                    take = !(gap > tol || gap > gapBelow);
                } else {
                    take = !(gap > tol);
                }
            }
            if (!take)
                break;
            best = std::move(current);
            bestK = k;
        }
        chosen->addObject(best.get());
        i += bestK + 1;
    }
    return chosen;
}

// The page's margins (top, right, bottom, left, header and footer distances,
// gutter, in points) from where its text columns, text runs and tables lie
// on a page w x h points.
void pageMargins(const QVArray* columns, const QVArray* textRuns, const QVArray* tables, float w, float h,
                 float margins[7])
{
    const float initial[7] = {kDefaultMargin, kDefaultMargin, kDefaultMargin, kDefaultMargin,
                              kDefaultMargin, kDefaultMargin, 0.0f};
    std::copy(initial, initial + 7, margins);
    if (columns->count() == 0 && qv_countOf(tables) == 0)
        return;
    float top = kDefaultMargin, right = kDefaultMargin, bottom = kDefaultMargin, left = kDefaultMargin;
    if (columns->count() > 0) {
        top = left = right = kUnmeasured;
        for (int32_t i = 0; i < columns->count(); ++i) {
            const QVRect f = columnAt(columns, i)->frame;
            top = std::min(top, std::max(f.origin.y - kTopRoom, 0.0f));
            left = std::min(left, std::max(f.origin.x, 0.0f));
            right = std::min(right, std::max(w - f.origin.x - f.size.width - 1.0f, 0.0f));
        }
        // The lowest text reaches a line's height further down.
        float lowest = 0.0f;
        bool found = false;
        for (int32_t i = 0; i < textRuns->count(); ++i) {
            const QVRect f = static_cast<QVDocxRun*>(textRuns->objectAtIndex(i))->frame();
            const float v = f.origin.y + 2.0f * f.size.height + 1.0f;
            if (!found || v > lowest) {
                lowest = v;
                found = true;
            }
        }
        bottom = found ? std::min(kUnmeasured, std::max(h - lowest - 1.0f, 0.0f)) : kDefaultMargin;
    }
    // Tables narrow the margins, never to less than half an inch at the
    // sides.
    for (int32_t i = 0; i < qv_countOf(tables); ++i) {
        const auto* table = static_cast<const QVDocxTable*>(tables->objectAtIndex(i));
        const QVDocxBorder* b = table->tableProperties.borders.borders;
        const float t = std::max(qv_scaledQuarterRound(b[QVDocxBorders::Top].style, b[QVDocxBorders::Top].width)
                                     + qv_scaledQuarterRound(b[QVDocxBorders::Bottom].style,
                                                             b[QVDocxBorders::Bottom].width),
                                 1.0f);
        const QVRect f = table->frame();
        const float y = f.origin.y - 2.0f * t;
        const float height = std::max(0.0f, f.size.height + 4.0f * t);
        top = std::min(top, std::max(y - kTopRoom, 0.0f));
        bottom = std::min(bottom, std::max(h - y - height, 0.0f));
        left = std::min(left, std::max(f.origin.x, kMinTableSideMargin));
        right = std::min(right, std::max(w - f.origin.x - f.size.width, kMinTableSideMargin));
    }
    QVDocxPage::snapPageMargins(top, right, bottom, left, margins);
}

} // namespace

void QVDocxPage::snapPageMargins(float top, float right, float bottom, float left, float margins[7])
{
    // Margins snap to whole points under half an inch, then to half an
    // inch, an inch or two inches (a quarter point below each counts as it);
    // the header and footer stand this many points from the edge when the
    // margin leaves room.
    constexpr float kHalfInch = 36.0f;
    constexpr float kInch = 72.0f;
    constexpr float kTwoInches = 144.0f;
    constexpr float kSnapSlack = 0.25f;
    constexpr float kHeaderDistance = 35.4f;
    auto snap = [](float v) {
        if (v < kHalfInch - kSnapSlack)
            return std::ceil(v);
        if (v < kInch - kSnapSlack)
            return kHalfInch;
        if (v < kTwoInches - kSnapSlack)
            return kInch;
        return kTwoInches;
    };
    float l = snap(left);
    float r = snap(right);
    float t = snap(top);
    float b = snap(bottom);
    // Sides of half an inch or more, and top and bottom of an inch or more,
    // take the smaller of the pair.
    if (std::min(l, r) > kHalfInch - kSnapSlack)
        l = r = std::min(l, r);
    if (std::min(t, b) > kInch - kSnapSlack)
        t = b = std::min(t, b);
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
    margins[4] = t >= kHalfInch ? kHeaderDistance : 0.0f;
    margins[5] = b >= kHalfInch ? kHeaderDistance : 0.0f;
    margins[6] = 0.0f;
}

void QVDocxPage::buildSections()
{
    QVArray* lines = pageLines(this);
    QVArray* blocks = QVDocxPageSection::regroupLines(lines, pathRuns);
    lines->release();
    QVArray* chosen = columnsOfBlocks(blocks, abortFlag);
    blocks->release();
    QVArray* finals = QVDocxPageSection::stackColumns(chosen, true);
    chosen->release();
    for (int32_t i = 0; i < finals->count(); ++i) {
        QVDocxRunTextColumn* column = columnAt(finals, i);
        column->buildSubColumns();
        column->refineGutters();
        column->buildSubColumns();
        column->removeBlankSubColumns();
    }

    float margins[7];
    pageMargins(finals, textRuns, tables, sectionProperties.pageWidth, sectionProperties.pageHeight, margins);
    sectionProperties.marginTop = margins[0];
    sectionProperties.marginRight = margins[1];
    sectionProperties.marginBottom = margins[2];
    sectionProperties.marginLeft = margins[3];
    sectionProperties.headerDistance = margins[4];
    sectionProperties.footerDistance = margins[5];

    // The page border: its spaces are measured from the page's edges (the
    // border is written offset from the page), so the margins that the text
    // gives are not added to them.
    if (pageBorderKind > kQVDocxPageBorderNone) {
        sectionProperties.hasPageBorders = pageBorderKind;
        sectionProperties.pageBorders = pageBorders;
    }

    // One section per final column, from the top: the first starts at the
    // top margin, each later one where the one above ends, the lowest
    // reaches the bottom margin.
    const float areaBottom = sectionProperties.pageHeight - sectionProperties.marginBottom;
    auto boxBottom = [](const QVRect& r) { return std::max(r.origin.y, r.origin.y + r.size.height); };
    QVDocxSectionStack stack;
    stack.properties = sectionProperties;
    stack.boxKind = kQVDocxPageContent;
    stack.page = this;
    stack.isFirstPage = isFirstPage;
    stack.isLastPage = isLastPage;
    stack.abortFlag = abortFlag;
    stack.contentFrame = [this, areaBottom, boxBottom](QVDocxRunTextColumn* column, const QVDocxPageSection* above,
                                                       bool last) {
        const QVDocxSectionProperties& p = sectionProperties;
        QVRect content{{p.marginLeft, 0.0f}, {p.pageWidth - p.marginLeft - p.marginRight, 0.0f}};
        content.origin.y = above ? boxBottom(above->contentFrame) : p.marginTop;
        content.size.height = (last ? areaBottom : boxBottom(column->frame)) - content.origin.y;
        return content;
    };
    qv_release(sections);
    sections = QVDocxPageSection::sectionsOfColumns(finals, stack);
    finals->release();
}

} // namespace qv
