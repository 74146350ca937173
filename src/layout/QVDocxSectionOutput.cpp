// The object list of a section: where its WordprocessingML section ends,
// whether the next one starts a new page, and the spacers around the text.
#include "foundation/QVArray.h"
#include "layout/QVDocxPage.h"
#include "layout/QVDocxPageSection.h"
#include "foundation/QVString.h"
#include "layout/QVDocxParagraph.h"
#include "layout/QVDocxTable.h"

#include <algorithm>

#include <cmath>

namespace qv {

namespace {

// Turns a section into the ordered list of objects to be written: separators, spacer paragraphs,
// text, tables and the properties that carry section breaks. buildOutputList works from top to
// bottom, and each step takes the tables it places out of a working list, whose rest ends as
// floating tables. The page's firstBreakDone flag is shared by its sections, so they must be built
// in page order for the right break to start the page. The functions after it fit vertical gaps by
// shrinking or growing paragraph spacing. Only objects whose exact class is QVDocxParagraph count
// as plain paragraphs here.
bool isPlainParagraph(const QVObject* object)
{
    return object && object->isMemberOfClass(typeid(QVDocxParagraph));
}

// Steps back over tables and other objects at the column's end. Returns null for a column without
// a plain paragraph, which callers must check.
QVDocxParagraph* lastParagraphOfColumn(const QVArray* column)
{
    for (int32_t i = qv_countOf(column) - 1; i >= 0; --i)
        if (isPlainParagraph(column->objectAtIndex(i)))
            return static_cast<QVDocxParagraph*>(column->objectAtIndex(i));
    return nullptr;
}

void appendSeparator(QVArray* objects, int32_t kind)
{
    auto* separator = new QVDocxSeparator(kind);
    objects->addObject(separator);
    separator->release();
}

// Uses up the source: its reference is released here, so a caller can pass a freshly returned
// array and must not touch it afterwards.
void appendAll(QVArray* target, QVArray* source)
{
    target->addObjectsFromArray(source);
    source->release();
}

} // namespace

// Rebuilds objects and floatingTables from empty, but changes paragraph spacing and bottomGap in
// place. A second call would therefore start from spacing that has already been altered.
void QVDocxPageSection::buildOutputList()
{
    if (!objects)
        objects = new QVArray();
    objects->removeAllObjects();
    appendSeparator(objects, kSeparatorSectionStart);

    // The section's tables are prepared here; a table not placed in the
    // flow stays in the working list and ends among the floating ones.
    auto* remainingTables = new QVArray(tables);
    for (int32_t i = 0; i < remainingTables->count(); ++i) {
        auto* table = static_cast<QVDocxTable*>(remainingTables->objectAtIndex(i));
        table->sectionProperties = sectionProperties;
        table->prepareGrid();
    }

    const bool multiColumn = sectionProperties.columnCount > 1;
    const bool startsLaterPage = isFirstSection && !isFirstPage;

    // The page-start rule: the first break written for a later page's first
    // section starts the new page.
    auto breakFrom = [this](const QVDocxParagraph* reference, int32_t kind, bool pageStart) {
        auto* property = new QVDocxProperty();
        property->kind = kind;
        if (reference) {
            property->paragraphProperties = reference->paragraphProperties;
            property->runProperties = reference->runProperties;
        } else {
            property->paragraphProperties.clear();
            property->paragraphProperties.setDefaults();
            property->runProperties.clear();
            property->runProperties.setDefaults();
        }
        if (kind == 2) {
            // The paragraph that carries the break is laid out like any
            // other: with the reference's spacing it would repeat that
            // paragraph's height, and a page of several sections would run
            // onto the next page. It keeps the look, not the height.
            property->paragraphProperties.spaceBefore = 0.0f;
            property->paragraphProperties.spaceAfter = 0.0f;
            property->paragraphProperties.lineSpacing = 1.0f;
            property->paragraphProperties.setLineRule("exact");
            property->runProperties.size = 1.0f;
            property->runProperties.sizeCs = 1.0f;
        }
        property->sectionProperties = (kind == 1 || !reference) ? sectionProperties : reference->sectionProperties;
        property->sectionProperties.isSectionEnd = true;
        property->sectionProperties.breakType = 1;
        // Honoured once per page: after the first such break the flag makes later requests fall
        // back to breakType 1. Sections with another boxKind neither start a page nor use up the
        // flag.
        if (pageStart && page && !page->firstBreakDone && boxKind == 0) {
            property->sectionProperties.breakType = 0;
            page->firstBreakDone = true;
        }
        return property;
    };
    auto appendBreak = [this](QVDocxProperty* property) {
        objects->addObject(property);
        property->release();
    };

    // Leading spacers take the look of the text below them.
    if (qv_countOf(leadingSpacers) > 0) {
        int32_t justification = 0;
        // The offset of the text from the content's left edge serves multi-column sections and
        // sections without a first paragraph.
        float leftIndent = bounds.origin.x - contentFrame.origin.x;
        float rightIndent = 0.0f;
        if (!multiColumn) {
            QVDocxParagraph* first = firstParagraph(false);
            if (first) {
                justification = first->paragraphProperties.justification;
                leftIndent = first->paragraphProperties.leftIndent;
                // The distance from the content's right edge to the text's right edge, less one
                // point and rounded to hundredths: text ending at 498.5 in content ending at 500
                // gives -2.5.
                if (justification == 1 && qv_countOf(first->textLines) > 0)
                    rightIndent = std::roundf((first->frame.origin.x + first->frame.size.width
                                               - (first->contentFrame.origin.x + first->contentFrame.size.width) - 1.0f)
                                              * 100.0f)
                        / 100.0f;
            }
        }
        for (int32_t i = 0; i < leadingSpacers->count(); ++i) {
            auto* spacer = static_cast<QVDocxParagraph*>(leadingSpacers->objectAtIndex(i));
            spacer->paragraphProperties.justification = justification;
            spacer->paragraphProperties.leftIndent = leftIndent;
            spacer->paragraphProperties.rightIndent = rightIndent;
        }
        QVArray* inside = nullptr;
        if (remainingTables->count() > 0) {
            // The spacers' height is combined with the full content width, so a table counts even
            // where the spacers' own frames are narrower.
            QVRect area = unionOfParagraphFrames(leadingSpacers);
            area.origin.x = contentFrame.origin.x;
            area.size.width = contentFrame.size.width;
            inside = tablesInsideArea(remainingTables, area);
        }
        if (qv_countOf(inside) == 0) {
            objects->addObjectsFromArray(leadingSpacers);
        } else {
            appendAll(objects, flowTablesAmong(inside, leadingSpacers, nullptr, columns));
            // Placed tables leave the working list, otherwise they would be written again as
            // floating ones.
            remainingTables->removeObjectsInArray(inside);
        }
        qv_release(inside);
    }

    // A break ends the single-column text above multi-column content.
    if (multiColumn) {
        const QVDocxParagraph* reference = nullptr;
        bool pageStart = false;
        // The text to close off is either this section's leading spacers or the single-column
        // section before it. A first section on a later page is left out of the second case
        // because it writes its own closing break further down, and a second one would follow
        // directly.
        if (qv_countOf(leadingSpacers) > 0) {
            reference = static_cast<QVDocxParagraph*>(leadingSpacers->lastObject());
            pageStart = startsLaterPage;
        } else if (previousSection && previousSection->sectionProperties.columnCount == 1
                   && !(previousSection->isFirstSection && !previousSection->isFirstPage)) {
            reference = previousSection->lastParagraph();
        }
        if (reference) {
            QVDocxProperty* property = breakFrom(reference, 2, pageStart);
            // The break closes text set in one column, so any column layout copied from the
            // reference is cleared.
            property->sectionProperties.columnCount = 1;
            property->sectionProperties.columns = nullptr;
            property->sectionProperties.equalColumnWidth = 0.0f;
            property->sectionProperties.columnSpace = 0.0f;
            appendBreak(property);
        }

        // The smallest space after among the columns' ends carries the gap.
        QVDocxParagraph* smallest = nullptr;
        for (int32_t c = 0; c < qv_countOf(columns); ++c) {
            QVDocxParagraph* last = lastParagraphOfColumn(static_cast<QVArray*>(columns->objectAtIndex(c)));
            if (last && (!smallest || last->paragraphProperties.spaceAfter < smallest->paragraphProperties.spaceAfter))
                smallest = last;
        }
        if (smallest) {
            // The space common to all column ends moves into the gap below the columns, and a
            // small gap goes back to one paragraph. Ends of 6 and 10 with a bottomGap of 1 make 7,
            // which the first paragraph takes; with a bottomGap of 5 the 11 stays for the steps
            // below.
            bottomGap += smallest->paragraphProperties.spaceAfter;
            for (int32_t c = 0; c < qv_countOf(columns); ++c) {
                QVDocxParagraph* last = lastParagraphOfColumn(static_cast<QVArray*>(columns->objectAtIndex(c)));
                if (last)
                    last->paragraphProperties.spaceAfter = 0.0f;
            }
            if (bottomGap < 8.0f) {
                smallest->paragraphProperties.spaceAfter = bottomGap;
                bottomGap = 0.0f;
            }
        }
        appendSeparator(objects, kSeparatorColumnsStart);
    }

    // The columns' paragraphs, with the tables standing in their blank
    // space. A later page's first section does not open with a large space
    // before: it becomes spacer paragraphs.
    flowColumnsWithTables(remainingTables);
    for (int32_t c = 0; c < qv_countOf(columns); ++c) {
        auto* column = static_cast<QVArray*>(columns->objectAtIndex(c));
        // Tables do not clear this flag, so the first plain paragraph below a table still counts
        // as the column's opening one.
        bool firstOfColumn = true;
        for (int32_t i = 0; i < column->count(); ++i) {
            QVObject* object = column->objectAtIndex(i);
            if (!isPlainParagraph(object)) {
                objects->addObject(object);
                continue;
            }
            auto* paragraph = static_cast<QVDocxParagraph*>(object);
            QVDocxParagraphProperties& p = paragraph->paragraphProperties;
            // With a line spacing of 12, a space before of more than 24 is converted; from a line
            // spacing of 24 upwards the limit is 48.
            if (firstOfColumn && startsLaterPage && (p.spaceBefore > 2.0f * p.lineSpacing || p.spaceBefore > 48.0f)) {
                if (p.spaceBefore >= 5.0f) {
                    QVDocxSectionProperties section = paragraph->sectionProperties;
                    section.isSectionEnd = false;
                    QVArray* spacers = QVDocxParagraph::spacerParagraphs(
                        p.spaceBefore, p.lineSpacing, p.leftIndent, p.rightIndent, p.justification, section,
                        paragraph->contentFrame.origin.y - paragraph->spaceBefore, paragraph->runProperties,
                        paragraph->frame);
                    if (spacers->count() > 0) {
                        // The first spacer now opens the column, so the column break and the
                        // section-end mark move to it. Left on the paragraph, the break would fall
                        // between the spacers and their text.
                        auto* first = static_cast<QVDocxParagraph*>(spacers->objectAtIndex(0));
                        first->columnBreak = paragraph->columnBreak;
                        first->sectionProperties.isSectionEnd = paragraph->sectionProperties.isSectionEnd;
                        paragraph->columnBreak = false;
                        paragraph->sectionProperties.isSectionEnd = false;
                    }
                    appendAll(objects, spacers);
                } else {
                    // Too little for spacers, so the line itself grows: a line spacing of 2 with
                    // 4.5 before becomes 6.5.
                    p.lineSpacing += p.spaceBefore;
                }
                // The space now lives in the spacers or the line spacing; kept here as well it
                // would count twice.
                p.spaceBefore = 0.0f;
                paragraph->spaceBefore = 0.0f;
            }
            firstOfColumn = false;
            objects->addObject(paragraph);
        }
    }
    if (multiColumn)
        appendSeparator(objects, kSeparatorColumnsEnd);

    // The gap below the content.
    bool breakFollows = false;
    bool noBreakAdded = true;
    // Gaps of up to a point are ignored. The last section writes its gap as spacers only in
    // layoutMode 2; otherwise the gap matters only for tables standing in it.
    if ((!isLastSection && bottomGap > 1.0f)
        || (isLastSection && bottomGap > 1.0f && sectionProperties.layoutMode == 2)) {
        appendBottomSpacers();
        breakFollows = true;
        if (multiColumn) {
            // With leading spacers, the break above the columns has already been asked to start
            // the page, so this one must not be.
            appendBreak(breakFrom(lastParagraph(), 2, startsLaterPage && qv_countOf(leadingSpacers) == 0));
            noBreakAdded = false;
        }
    } else if (bottomGap > 1.0f && remainingTables->count() > 0) {
        // Tables in the free space below the text end the section.
        QVDocxParagraph* reference = lastParagraph();
        if (multiColumn && reference) {
            breakFollows = true;
            appendBreak(breakFrom(reference, 2, startsLaterPage && qv_countOf(leadingSpacers) == 0));
        }
        // The strip of height bottomGap at the foot of the content.
        QVRect area{{contentFrame.origin.x, contentFrame.origin.y + contentFrame.size.height - bottomGap},
                    {contentFrame.size.width, bottomGap}};
        if (!multiColumn) {
            // A single column also accepts tables reaching into the side margins. With content at
            // 72 and 468 wide, the area runs from -10 to 622, ten points past both edges of a page
            // 612 wide with equal margins.
            area.origin.x = -10.0f;
            area.size.width = 2.0f * contentFrame.origin.x + contentFrame.size.width + 20.0f;
        }
        QVArray* inside = tablesInsideArea(remainingTables, area);
        if (inside->count() > 0 && reference) {
            QVArray* flowed = flowTables(inside, true, reference, columns, nullptr, area);
            remainingTables->removeObjectsInArray(inside);
            int32_t lastTable = -1;
            for (int32_t i = 0; i < flowed->count(); ++i)
                if (dynamic_cast<QVDocxTable*>(flowed->objectAtIndex(i)))
                    lastTable = i;
            // Whatever flowTables put after the last table is left out, since nothing below needs
            // to be held in place. If the result has no table at all, everything is kept.
            const int32_t end = lastTable >= 0 ? lastTable + 1 : flowed->count();
            for (int32_t i = 0; i < end; ++i)
                objects->addObject(flowed->objectAtIndex(i));
            flowed->release();
        }
        inside->release();
    }

    // The closing break; box sections have none.
    if (sectionProperties.breakType != 6) {
        QVDocxParagraph* reference = lastParagraph();
        // The document's final section is always closed, even without a paragraph to take the look
        // from.
        if (isLastSection && isLastPage) {
            appendBreak(breakFrom(reference, 1, !breakFollows && startsLaterPage));
        } else if (!breakFollows && multiColumn) {
            if (reference)
                appendBreak(breakFrom(reference, 2, startsLaterPage && qv_countOf(leadingSpacers) == 0));
        } else if (reference) {
            // On the first page, and below the first section of later pages, only the last section
            // writes a break here; single-column text above columns is closed by the section that
            // follows. The first section of a later page needs its own, because that break starts
            // the page.
            if (isFirstPage) {
                if (isLastSection)
                    appendBreak(breakFrom(reference, 2, false));
            } else if (!isFirstSection) {
                if (isLastSection)
                    appendBreak(breakFrom(reference, 2, false));
            } else if (!isLastSection) {
                // A multi-column section with bottom spacers has already written its break above.
                if (noBreakAdded)
                    appendBreak(breakFrom(reference, 2, true));
            } else {
                appendBreak(breakFrom(reference, 2, true));
            }
        }
    }

    // The bottom of a page gives back a little space before.
    if (isLastSection) {
        for (int32_t c = qv_countOf(columns) - 1; c >= 0; --c) {
            QVDocxParagraph* last =
                lastParagraphOfArray(static_cast<QVArray*>(columns->objectAtIndex(c)));
            if (!last)
                continue;
            // At most two points per column, and none once the space is down to 1: 5 becomes 3,
            // 1.5 becomes 0.5, and 1 stays.
            for (int n = 0; n < 2 && last->paragraphProperties.spaceBefore > 1.0f; ++n)
                last->paragraphProperties.spaceBefore -= 1.0f;
        }
    }
    appendSeparator(objects, kSeparatorSectionEnd);

    if (!floatingTables)
        floatingTables = new QVArray();
    floatingTables->removeAllObjects();
    // Must follow the last removal from the working list, so that a table already placed in the
    // text is not put in a text box too.
    for (int32_t i = 0; i < remainingTables->count(); ++i)
        static_cast<QVDocxTable*>(remainingTables->objectAtIndex(i))->placeInTextBox();
    floatingTables->addObjectsFromArray(remainingTables);
    remainingTables->release();
}

// Fills bottomGap with blank paragraphs in the look of the section's first paragraph, or with
// defaults and 12-point lines if there is none. It reads bottomGap after the column ends have been
// added to it and leaves the value unchanged.
void QVDocxPageSection::appendBottomSpacers()
{
    if (bottomGap <= 1.0f)
        return;
    if (!objects)
        objects = new QVArray();
    QVDocxSectionProperties section = sectionProperties;
    // The spacers must not end the section; the break that follows them does.
    section.isSectionEnd = false;
    QVDocxParagraph* first = firstParagraph(false);
    QVDocxRunProperties run{};
    float lineHeight = 12.0f;
    if (first) {
        run = first->runProperties;
        lineHeight = first->paragraphProperties.lineSpacing;
    } else {
        run.clear();
        run.setDefaults();
    }
    appendAll(objects, QVDocxParagraph::spacerParagraphs(bottomGap, lineHeight, bounds.origin.x - contentFrame.origin.x,
                                                         0.0f, 0, section,
                                                         contentFrame.origin.y + contentFrame.size.height - bottomGap,
                                                         run, contentFrame));
}

// Tries to make room for a negative gap within one paragraph, leaving a gap of 0.1. The sources
// are tried in order: the space on the chosen side, both spaces together, the line height of a
// blank paragraph, then the slack in the line spacing. With apply false it only reports whether
// one of them suffices.
bool QVDocxPageSection::absorbNegativeGap(QVDocxParagraph* paragraph, float gap, bool after, bool apply)
{
    if (!paragraph)
        return false;
    QVDocxParagraphProperties& p = paragraph->paragraphProperties;
    // A gap of -3 needs 3.1 points, so a space after of 5 shrinks to 1.9.
    const float need = 0.1f - gap;
    float& chosen = after ? p.spaceAfter : p.spaceBefore;
    float& other = after ? p.spaceBefore : p.spaceAfter;
    if (chosen >= need) {
        if (apply)
            chosen += gap - 0.1f;
        return true;
    }
    if (p.spaceBefore + p.spaceAfter >= need) {
        if (apply) {
            const float total = p.spaceBefore + p.spaceAfter;
            // The chosen side is emptied and the other keeps the rest: 2 before and 2 after with a
            // gap of -3 leave 0 and 0.9.
            chosen = 0.0f;
            other = total + gap - 0.1f;
        }
        return true;
    }
    const bool noText = !paragraph->text || !paragraph->text->bytes || paragraph->text->length <= 0;
    // A blank paragraph has no glyphs to protect, so its line may shrink down to zero.
    if (noText && p.lineSpacing >= need) {
        if (apply)
            p.lineSpacing += gap - 0.1f;
        return true;
    }
    const int32_t lineCount = qv_countOf(paragraph->textLines);
    // Lines may close up to nine tenths of the font size. At size 12 and line spacing 14 without
    // other space, each line can give 3.2 points; a gap of -3 over four lines lowers the spacing
    // to 13.225.
    if ((p.spaceBefore + p.lineSpacing + p.spaceAfter - 0.9f * paragraph->runProperties.size)
            * static_cast<float>(lineCount)
        >= need) {
        if (apply) {
            const float total = p.spaceBefore + p.spaceAfter;
            p.spaceBefore = p.spaceAfter = 0.0f;
            p.lineSpacing += (total + gap - 0.1f) / static_cast<float>(std::max(1, lineCount));
        }
        return true;
    }
    return false;
}

// Looks for a single paragraph that can take the whole gap, from the bottom up when after is set
// and otherwise from the top down. The gap is not divided among several paragraphs.
bool QVDocxPageSection::absorbInColumn(const QVArray* column, float gap, bool after, bool apply)
{
    const int32_t n = qv_countOf(column);
    for (int32_t k = 0; k < n; ++k) {
        QVObject* object = column->objectAtIndex(after ? n - 1 - k : k);
        if (isPlainParagraph(object) && absorbNegativeGap(static_cast<QVDocxParagraph*>(object), gap, after, apply))
            return true;
    }
    return false;
}

namespace {

// All or nothing: the first pass only asks, and a single column without room stops the change
// before any paragraph is touched. Otherwise some columns would move and others stay. An empty
// list counts as failure.
bool absorbAll(const QVArray* columnsOfParagraphs, float gap, bool after)
{
    if (qv_countOf(columnsOfParagraphs) == 0)
        return false;
    for (int32_t c = 0; c < columnsOfParagraphs->count(); ++c)
        if (!QVDocxPageSection::absorbInColumn(static_cast<QVArray*>(columnsOfParagraphs->objectAtIndex(c)), gap,
                                               after, false))
            return false;
    for (int32_t c = 0; c < columnsOfParagraphs->count(); ++c)
        QVDocxPageSection::absorbInColumn(static_cast<QVArray*>(columnsOfParagraphs->objectAtIndex(c)), gap, after,
                                          true);
    return true;
}

} // namespace

// Takes the room from the column ends, preferring space after.
bool QVDocxPageSection::absorbAfter(const QVArray* columnsOfParagraphs, float gap)
{
    return absorbAll(columnsOfParagraphs, gap, true);
}

// Takes the room from the column tops, preferring space before.
bool QVDocxPageSection::absorbBefore(const QVArray* columnsOfParagraphs, float gap)
{
    return absorbAll(columnsOfParagraphs, gap, false);
}

// Adds the amount to one plain paragraph per column, the first one met from the chosen end.
// Columns without one are skipped, so true means that at least one column grew, not that all did.
// A negative amount is refused.
bool QVDocxPageSection::addSpaceToColumns(bool before, const QVArray* columnsOfParagraphs, float amount)
{
    if (amount < 0.0f)
        return false;
    bool any = false;
    for (int32_t c = 0; c < qv_countOf(columnsOfParagraphs); ++c) {
        auto* column = static_cast<QVArray*>(columnsOfParagraphs->objectAtIndex(c));
        const int32_t n = qv_countOf(column);
        for (int32_t k = 0; k < n; ++k) {
            QVObject* object = column->objectAtIndex(before ? k : n - 1 - k);
            if (!isPlainParagraph(object))
                continue;
            auto* paragraph = static_cast<QVDocxParagraph*>(object);
            if (before)
                paragraph->paragraphProperties.spaceBefore += amount;
            else
                paragraph->paragraphProperties.spaceAfter += amount;
            any = true;
            break;
        }
    }
    return any;
}

// Covers the paragraphs including their space before and after. The array must hold only
// paragraphs, as the cast is not checked. Those no wider or higher than half a point are skipped,
// and if none is left the result is a zero rectangle.
QVRect QVDocxPageSection::unionOfParagraphFrames(const QVArray* paragraphs)
{
    QVRect result{{0, 0}, {0, 0}};
    bool found = false;
    for (int32_t i = 0; i < qv_countOf(paragraphs); ++i) {
        auto* paragraph = static_cast<QVDocxParagraph*>(paragraphs->objectAtIndex(i));
        const float height = paragraph->spaceBefore + paragraph->height + paragraph->spaceAfter;
        if (!(paragraph->contentFrame.size.width > 0.5f) || !(height > 0.5f))
            continue;
        const QVRect r{{paragraph->contentFrame.origin.x, paragraph->contentFrame.origin.y - paragraph->spaceBefore},
                       {paragraph->contentFrame.size.width, height}};
        // The first frame replaces the zero rectangle instead of being joined with it, which would
        // stretch the result to the page's origin.
        result = found ? QVRectUnion(result, r) : r;
        found = true;
    }
    return result;
}

} // namespace qv
