// Tables in the text flow: a table standing in blank space of a section (the
// spacer paragraphs that fill the gaps of the text) replaces those spacers,
// with new spacers above and below it; tables that fit nowhere float.
#include "foundation/QVArray.h"
#include "layout/QVDocxPageSection.h"
#include "layout/QVDocxParagraph.h"
#include "layout/QVDocxTable.h"

#include <algorithm>
#include <cmath>

namespace qv {

namespace {

// A null object gives false, so callers can test array elements before they cast them.
bool isPlainParagraph(const QVObject* object)
{
    return object && object->isMemberOfClass(typeid(QVDocxParagraph));
}

QVDocxTable* tableAt(const QVArray* tables, int32_t index)
{
    return static_cast<QVDocxTable*>(tables->objectAtIndex(index));
}

float bottomOf(QVRect r)
{
    return r.origin.y + r.size.height;
}

// The caller owns the returned array and must release it.
QVArray* oneElementArray(QVObject* object)
{
    auto* array = new QVArray();
    array->addObject(object);
    return array;
}

// Takes over the caller's reference to the source, which must not be used after this call.
void appendAll(QVArray* target, QVArray* source)
{
    target->addObjectsFromArray(source);
    source->release();
}

} // namespace

// Reading order for the sort: tables apart vertically go by height, those sharing a band go left
// to right, and the rest by their tops. With a at y 100 to 200, x 50 to 150, and b at y 150, x
// 200, the heights overlap, 200 is past 150, and a comes first.
int QVDocxPageSection::compareTablePositions(const void* left, const void* right)
{
    const QVRect a = (*static_cast<QVDocxTable* const*>(left))->frame();
    const QVRect b = (*static_cast<QVDocxTable* const*>(right))->frame();
    if (b.origin.y > bottomOf(a))
        return -1;
    if (a.origin.y > bottomOf(b))
        return 1;
    if (b.origin.x > a.origin.x + a.size.width)
        return -1;
    if (a.origin.x > b.origin.x + b.size.width)
        return 1;
    // Tops within one point of each other count as equal.
    if (b.origin.y - 1.0f > a.origin.y)
        return -1;
    if (a.origin.y > b.origin.y + 1.0f)
        return 1;
    return 0;
}

// Containment is tested on a shrunken frame, so a table may stick out of the area by up to 20
// points a side. The caller owns the result.
QVArray* QVDocxPageSection::tablesInsideArea(const QVArray* tables, QVRect area)
{
    auto* result = new QVArray();
    for (int32_t i = 0; i < qv_countOf(tables); ++i) {
        QVDocxTable* table = tableAt(tables, i);
        QVRect f = table->frame();
        // The largest inset that leaves more than one point each way wins. For a table 100 by 30,
        // k = 8 would leave a height of -2, so k = 7 is taken and the frame becomes 72 by 2. If no
        // step fits, the full frame is tested.
        for (int k = 10; k >= 1; --k) {
            const QVRect shrunk = QVRectInset(f, 2.0f * k, 2.0f * k);
            if (shrunk.size.width > 1.0f && shrunk.size.height > 1.0f) {
                f = shrunk;
                break;
            }
        }
        if (QVRectEqualToRectWithTolerance(QVRectUnion(area, f), area, 0.0f))
            result->addObject(table);
    }
    return result;
}

// Returns a new array of tables and spacers in flow order, owned by the caller. On return the
// input array holds only the tables that were placed, which is how callers learn the outcome.
QVArray* QVDocxPageSection::flowTables(QVArray* tables, bool makeSpacers, const QVDocxParagraph* style,
                                       const QVArray* before, const QVArray* after, QVRect area)
{
    auto* result = new QVArray();
    if (!style || qv_countOf(tables) == 0) {
        if (tables)
            tables->removeAllObjects();
        return result;
    }
    tables->sortUsingFunction(compareTablePositions);
    // Spacers keep the section values of the style paragraph but must neither end a section nor
    // bring columns of their own.
    QVDocxSectionProperties spacerSection = style->sectionProperties;
    spacerSection.isSectionEnd = false;
    spacerSection.breakType = 1;
    spacerSection.columnCount = 1;
    spacerSection.columnSeparatorFlag = false;
    spacerSection.columnSpace = 0.0f;
    spacerSection.equalColumnWidth = 0.0f;
    spacerSection.columns = nullptr;
    const QVDocxParagraphProperties& sp = style->paragraphProperties;
    const float fontSize = style->runProperties.size;
    auto spacers = [&](float gap, float top) {
        appendAll(result, QVDocxParagraph::spacerParagraphs(gap, sp.lineSpacing, sp.leftIndent, sp.rightIndent,
                                                            sp.justification, spacerSection, top,
                                                            style->runProperties, style->frame));
    };

    const float areaBottom = bottomOf(area);
    // The lower edge of what is filled so far; gaps above a table are measured from here.
    float prev = area.origin.y;
    auto* unplaced = new QVArray();
    const int32_t n = tables->count();
    for (int32_t i = 0; i < n; ++i) {
        QVDocxTable* table = tableAt(tables, i);
        const QVRect f = table->frame();
        const float bottom = bottomOf(f);
        const bool last = i == n - 1;
        float above = f.origin.y - prev;
        float below = areaBottom - bottom;
        if (!last) {
            const QVRect next = tableAt(tables, i + 1)->frame();
            // Tables sharing 10 points or more of height count as side by side, and then the space
            // below runs to the area's bottom. A table at 100 to 150 with the next at 160 gives
            // -10, so below is 10.
            const float overlap = std::min(bottom, bottomOf(next)) - std::max(f.origin.y, next.origin.y);
            if (overlap < 10.0f) // not side by side
                below = next.origin.y - bottom;
        }
        // Small overlaps are taken from the text around or the other gap.
        if (above < -0.1f && above > -10.0f) {
            if (absorbAfter(before, above)) {
                above = 0.1f;
            } else if (below > -above) {
                // The sum of both gaps stays the same: above -4 and below 12 become 0.1 and 7.9.
                below += above - 0.1f;
                above = 0.1f;
            }
        }
        if (below < -0.1f && below > -10.0f) {
            if (absorbBefore(after, below)) {
                below = 0.1f;
            } else if (above > -below) {
                above += below - 0.1f;
                below = 0.1f;
            }
        }
        if (above < 0.0f && absorbBefore(after, above + below)) {
            above = 0.1f;
            below = 0.0f;
        }
        if (below < 0.0f && absorbAfter(before, above + below)) {
            below = 0.1f;
            above = 0.0f;
        }

        bool place = false;
        if (makeSpacers) {
            // Gaps set to 0.1 or 0 by the steps above pass here.
            if (above > -0.1f && below > -0.1f)
                place = true;
            else if (above >= 0.1f && below < 0.1f)
                place = !last && tableAt(tables, i + 1)->frame().origin.x > f.origin.x;
            else
                place = i > 0 && tableAt(tables, i - 1)->frame().origin.x > f.origin.x;
        }
        if (!place) {
            // The lower edge does not move, so the room of a skipped table falls to the next gap
            // or to the closing spacers.
            unplaced->addObject(table);
            continue;
        }
        // Larger gaps become spacer paragraphs, or space in the text before when the gap starts
        // the area and is smaller than the font size. Gaps up to 3.1 points become the table's own
        // spacing below.
        if (above > 3.1f) {
            if (!(prev == area.origin.y && above < fontSize && addSpaceToColumns(false, before, above)) && above > 0.0f)
                spacers(above, prev);
            // Cleared so that the same gap is not added again as table spacing.
            above = 0.0f;
        }
        result->addObject(table);
        table->placeInFlow();
        if (!last) {
            // A table beside this one may already reach lower. The gap to the next table is left
            // to that table's own gap above.
            prev = std::max(prev, bottom);
            below = 0.0f;
        } else {
            prev = areaBottom;
            // Measured afresh, as the value adjusted above served only to decide whether the table
            // fits.
            below = areaBottom - bottom;
        }
        if (below > 3.1f) {
            if (!(last && below < fontSize && addSpaceToColumns(true, after, below)) && below > 0.0f)
                spacers(below, areaBottom - below);
            below = 0.0f;
        }
        table->spaceBefore = above > 0.0f ? above : 0.0f;
        table->spaceAfter = below > 0.0f ? below : 0.0f;
    }
    // Fills what skipped tables left open at the end. If none was placed, this covers the whole
    // area, since the original blank paragraphs are not in the result. A placed last table has set
    // the edge to the bottom, so nothing is added.
    if (unplaced->count() > 0 && makeSpacers) {
        const float rest = areaBottom - prev;
        if (rest > 5.0f)
            spacers(rest, areaBottom - rest);
    }
    tables->removeObjectsInArray(unplaced);
    unplaced->release();
    return result;
}

// Returns an owned array to stand in place of the given paragraphs. When they must stay, they are
// returned unchanged and the table array is emptied, so that the caller sees nothing as placed.
QVArray* QVDocxPageSection::flowTablesAmong(QVArray* tables, const QVArray* paragraphs, const QVArray* before,
                                            const QVArray* after)
{
    const int32_t n = qv_countOf(paragraphs);
    // Tables replace only blank paragraphs: a range holding any text keeps
    // it (the text would otherwise be lost under the table).
    bool makeSpacers = n > 0;
    for (int32_t i = 0; i < n && makeSpacers; ++i) {
        QVObject* object = paragraphs->objectAtIndex(i);
        makeSpacers = !isPlainParagraph(object) || !hasVisibleText(static_cast<QVDocxParagraph*>(object));
    }
    // The first plain paragraph lends its format to the spacers.
    const QVDocxParagraph* first = nullptr;
    for (int32_t i = 0; i < n && !first; ++i)
        if (isPlainParagraph(paragraphs->objectAtIndex(i)))
            first = static_cast<QVDocxParagraph*>(paragraphs->objectAtIndex(i));
    QVArray* result = nullptr;
    if (makeSpacers && first) {
        result = flowTables(tables, true, first, before, after, unionOfParagraphFrames(paragraphs));
    } else {
        result = new QVArray();
        if (tables)
            tables->removeAllObjects();
    }
    if (!makeSpacers || !first)
        result->addObjectsFromArray(paragraphs);
    return result;
}

// Placed tables move into the columns and leave the given array; the others remain in it for the
// caller.
void QVDocxPageSection::flowColumnsWithTables(QVArray* tables)
{
    if (qv_countOf(columns) == 0 || qv_countOf(tables) == 0)
        return;
    const QVRect reach = QVRectInset(bounds, -20.0f, -20.0f);
    auto* placed = new QVArray();
    const float textWidth = sectionProperties.pageWidth - sectionProperties.marginLeft - sectionProperties.marginRight;
    for (int32_t t = 0; t < tables->count(); ++t) {
        QVDocxTable* table = tableAt(tables, t);
        const QVRect f = table->frame();
        if (!QVRectContainsRect(reach, f))
            continue;
        // Left edge of the current column, advanced by width and space: from a margin of 72, a
        // column of 200 with space 20 puts the next at 292.
        float x = sectionProperties.marginLeft;
        for (int32_t k = 0; k < columns->count(); ++k) {
            float width = textWidth, space = 0.0f;
            if (sectionProperties.columns && static_cast<uint32_t>(k) < sectionProperties.columnCount) {
                width = sectionProperties.columns[k].width;
                space = sectionProperties.columns[k].space;
            } else if (sectionProperties.equalColumnWidth > 0.0f) {
                width = sectionProperties.equalColumnWidth;
                space = sectionProperties.columnSpace;
            }
            const QVRect columnRect{{x, bounds.origin.y}, {width, bounds.size.height}};
            x += width + space;
            if (!QVRectContainsRect(QVRectInset(columnRect, -5.0f, -5.0f), f))
                continue;
            table->columnRect = columnRect;
            auto* column = static_cast<QVArray*>(columns->objectAtIndex(k));
            // Widened far to both sides so that only the vertical position counts: a table at 100
            // to 200 takes paragraphs lying within 95 to 205.
            const QVRect band{{f.origin.x - 1000.0f, f.origin.y - 5.0f}, {f.size.width + 2000.0f, f.size.height + 10.0f}};
            int32_t firstInside = -1, lastInside = -1;
            for (int32_t i = 0; i < column->count(); ++i) {
                QVObject* object = column->objectAtIndex(i);
                if (isPlainParagraph(object)
                    && QVRectContainsRect(band, static_cast<QVDocxParagraph*>(object)->contentFrame)) {
                    if (firstInside < 0)
                        firstInside = i;
                    // First and last matches bound one unbroken range, including objects between
                    // them that did not match.
                    lastInside = i;
                }
            }
            // Without a paragraph to replace, the table stays in the given array.
            if (firstInside < 0)
                break;
            auto* beforeObjects = new QVArray();
            auto* inside = new QVArray();
            auto* afterObjects = new QVArray();
            for (int32_t i = 0; i < column->count(); ++i)
                (i < firstInside ? beforeObjects : i <= lastInside ? inside : afterObjects)
                    ->addObject(column->objectAtIndex(i));
            // The text around is passed as a list of columns, here a single one, or null when that
            // side is empty.
            QVArray* beforeColumns = beforeObjects->count() > 0 ? oneElementArray(beforeObjects) : nullptr;
            QVArray* afterColumns = afterObjects->count() > 0 ? oneElementArray(afterObjects) : nullptr;
            auto* one = oneElementArray(table);
            QVArray* flowed = flowTablesAmong(one, inside, beforeColumns, afterColumns);
            // The flow call has taken the table out of this array if it did not fit.
            if (one->count() > 0)
                placed->addObject(table);
            // The three part arrays keep the objects alive while the column is emptied and
            // refilled in order.
            column->removeAllObjects();
            column->addObjectsFromArray(beforeObjects);
            appendAll(column, flowed);
            column->addObjectsFromArray(afterObjects);
            one->release();
            qv_release(beforeColumns);
            qv_release(afterColumns);
            beforeObjects->release();
            inside->release();
            afterObjects->release();
            break;
        }
    }
    // Removed only after the loop, so that its index stays valid.
    tables->removeObjectsInArray(placed);
    placed->release();
}

} // namespace qv
