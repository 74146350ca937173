/*
 * Sets up, copies and queries a page section, gives its objects their frames and writes them out
 * as docx or plain text. The content is held in two forms: `columns`, nested arrays whose
 * paragraphs the spacing and lookup methods walk, and `objects`, the flat list that the layout
 * pass and the writers walk in order. A new section has empty column arrays but a null `objects`,
 * so that list has to be built before prepareForOutput, and prepareForOutput has to run before
 * writing. Paragraphs handed out by the lookups are borrowed, not retained for the caller.
 */
#include "layout/sections/QVDocxPageSection.h"

#include "foundation/QVArray.h"
#include "foundation/QVString.h"
#include "layout/paragraphs/QVDocxParagraph.h"
#include "layout/sections/QVDocxRunTextPath.h"
#include "layout/runs/QVDocxRunTextLine.h"
#include "layout/tables/QVDocxTable.h"
#include "word/QVDocxDocument.h"

#include <algorithm>
#include <cmath>
#include <cctype>
#include <cstdlib>
#include <cstring>

namespace qv {

namespace {

// Whether text boxes, text paths or floating tables are anchored in the
// paragraph: their words are the paragraph's in a text file.
bool holdsTextShapes(const QVDocxParagraph* paragraph)
{
    // runLines is nested: each entry is itself an array of the objects on one line, hence the two
    // loops.
    for (int32_t i = 0; i < qv_countOf(paragraph->runLines); ++i) {
        const auto* line = static_cast<QVArray*>(paragraph->runLines->objectAtIndex(i));
        for (int32_t j = 0; j < line->count(); ++j)
            if (dynamic_cast<const QVDocxRunTextBox*>(line->objectAtIndex(j)) ||
                dynamic_cast<const QVDocxRunTextPath*>(line->objectAtIndex(j)) ||
                dynamic_cast<const QVDocxTable*>(line->objectAtIndex(j)))
                return true;
    }
    return false;
}

bool isPlainParagraph(const QVObject* object)
{
    // Callers static_cast to QVDocxParagraph on the strength of this test, and a null object
    // simply fails it.
    return object && object->isMemberOfClass(typeid(QVDocxParagraph));
}

QVArray* arrayAt(const QVArray* arrays, int32_t index)
{
    return static_cast<QVArray*>(arrays->objectAtIndex(index));
}

// A new array of new arrays holding the same elements.
QVArray* copyOfNested(const QVArray* arrays)
{
    auto* result = new QVArray();
    for (int32_t i = 0; i < qv_countOf(arrays); ++i) {
        auto* inner = new QVArray(arrayAt(arrays, i));
        result->addObject(inner);
        // The outer array now holds its own reference, so the one from new is given up here;
        // without this each inner array would leak.
        inner->release();
    }
    return result;
}

} // namespace

// Only the first text line is looked at, so a paragraph whose first line is blank counts as blank
// whatever follows it.
bool QVDocxPageSection::hasVisibleText(const QVDocxParagraph* paragraph)
{
    if (qv_countOf(paragraph->textLines) == 0)
        return false;
    const auto* line = static_cast<QVDocxRunTextLine*>(paragraph->textLines->objectAtIndex(0));
    const QVString* text = line->text;
    if (!text || !text->bytes)
        return false;
    for (int32_t i = 0; i < text->length; ++i) {
        // The cast to unsigned char matters: std::isspace is undefined for negative values other
        // than EOF. Bytes from 0x80 up count as visible without being decoded, so a multi-byte
        // blank makes the text visible too.
        const auto c = static_cast<unsigned char>(text->bytes[i]);
        if (c >= 0x80 || !std::isspace(c))
            return true;
    }
    return false;
}

QVDocxPageSection::QVDocxPageSection()
{
    sectionProperties.setDefaults();
    columnLines = new QVArray();
    columns = new QVArray();
    leadingSpacers = new QVArray();
    tables = new QVArray();
    floatingTables = new QVArray();
}

QVDocxPageSection::QVDocxPageSection(const QVDocxSectionProperties& properties)
    : QVDocxPageSection()
{
    // The assignment also copies the source's column pointer. It must be cleared before
    // setSectionColumns runs, because that method frees whatever pointer it finds in the record
    // and would free the source's array.
    sectionProperties = properties;
    // The record's column array belongs to its own section; this section
    // keeps a copy.
    sectionProperties.columns = nullptr;
    setSectionColumns(properties.columns, properties.columnCount);
}

QVDocxPageSection::~QVDocxPageSection()
{
    // Pairs with the malloc in setSectionColumns, so the array must not come from new.
    std::free(sectionProperties.columns);
    sectionProperties.columns = nullptr;
    qv_release(columnLines);
    qv_release(columns);
    qv_release(leadingSpacers);
    qv_release(tables);
    qv_release(floatingTables);
    qv_release(objects);
    // If this was the last reference, the previous section is destroyed as well and releases its
    // own predecessor in turn.
    qv_release(previousSection);
    page = nullptr;
}

const char* QVDocxPageSection::className() const { return "QVDocxPageSection"; }
const char* QVDocxPageSection::staticClassName() const { return "QVDocxPageSection"; }

void QVDocxPageSection::setSectionColumns(const QVDocxColumn* source, uint32_t count)
{
    // The copy is made before the old array is freed, so `source` may be the section's own array.
    // columnCount is left to the caller, and after a failed allocation the pointer is null while
    // the count stays, which is why readers test the pointer too.
    QVDocxColumn* fresh = nullptr;
    if (source && count > 0) {
        fresh = static_cast<QVDocxColumn*>(std::malloc(sizeof(QVDocxColumn) * count));
        // A raw byte copy, so QVDocxColumn has to stay trivially copyable.
        if (fresh)
            std::memcpy(fresh, source, sizeof(QVDocxColumn) * count);
    }
    std::free(sectionProperties.columns);
    sectionProperties.columns = fresh;
}

QVObject* QVDocxPageSection::copy() const
{
    // The constructor gives the copy a column array of its own. The column arrays are then
    // duplicated on both levels while their elements are shared, and `tables` and `objects` are
    // the very same arrays retained, so a change to either list shows in both sections.
    auto* section = new QVDocxPageSection(sectionProperties);
    section->page = page;
    section->boxKind = boxKind;
    section->isFirstPage = isFirstPage;
    section->isLastPage = isLastPage;
    section->isFirstSection = isFirstSection;
    section->isLastSection = isLastSection;
    section->contentFrame = contentFrame;
    section->bounds = bounds;
    section->previousSection = qv_retain(previousSection);
    // The constructor already made an empty array here; it is released before being replaced, as
    // are the others below.
    qv_release(section->columnLines);
    section->columnLines = copyOfNested(columnLines);
    qv_release(section->columns);
    section->columns = copyOfNested(columns);
    qv_release(section->leadingSpacers);
    section->leadingSpacers = new QVArray(leadingSpacers);
    section->bottomGap = bottomGap;
    qv_release(section->tables);
    section->tables = qv_retain(tables);
    section->objects = qv_retain(objects);
    return section;
}

// The record is passed by value, so the caller's stays as it was, and clearing `columns` only
// drops a borrowed pointer without freeing it. A paragraph given this record therefore never
// points at a section's column array.
QVDocxSectionProperties QVDocxPageSection::singleColumnRecord(QVDocxSectionProperties properties)
{
    properties.isSectionEnd = false;
    properties.breakType = kQVDocxBreakContinuous;
    properties.columnCount = 1;
    properties.columnSeparatorFlag = false;
    properties.columnSpace = 0.0f;
    properties.equalColumnWidth = 0.0f;
    properties.columns = nullptr;
    return properties;
}

QVDocxPageSection* QVDocxPageSection::defaultSection(QVDocxSectionProperties properties)
{
    // Drops the caller's pointer in the local record, so the new section starts without a column
    // array.
    properties.columns = nullptr;
    auto* section = new QVDocxPageSection(properties);
    section->boxKind = kQVDocxPageContent;

    const QVDocxSectionProperties paragraphSection = singleColumnRecord(properties);

    auto* paragraph = new QVDocxParagraph();
    paragraph->sectionProperties = paragraphSection;
    // The height of the empty line comes from the line spacing a new paragraph starts with, not
    // from the caller's properties.
    const float lineSpacing = paragraph->paragraphProperties.lineSpacing;
    paragraph->contentFrame = QVRect{{properties.marginLeft, properties.marginTop}, {1.0f, lineSpacing}};
    paragraph->spaceBefore = paragraph->paragraphProperties.spaceBefore;
    paragraph->height = lineSpacing;
    paragraph->spaceAfter = paragraph->paragraphProperties.spaceAfter;

    auto* column = new QVArray();
    column->addObject(paragraph);
    section->columns->addObject(column);
    // The same array goes into both lists, so adding to the column through one shows in the other.
    section->columnLines->addObject(column);
    column->release();

    section->contentFrame = QVRect{{properties.marginLeft, properties.marginTop},
                                   {properties.pageWidth - properties.marginRight - properties.marginLeft,
                                    properties.pageHeight - properties.marginBottom - properties.marginTop}};
    section->bounds = paragraph->contentFrame;
    // With a page height of 842, margins of 72 at top and bottom and a line spacing of 12, the
    // content frame is 698 high and the gap is 698 - 12 - 1 = 685.
    section->bottomGap = section->contentFrame.size.height - lineSpacing - 1.0f;
    paragraph->release();
    return section;
}

QVDocxParagraph* QVDocxPageSection::paragraphAtPoint(float x, float y) const
{
    // The last paragraph that fits horizontally, returned when the point lies below the middle of
    // the last line of every candidate.
    QVDocxParagraph* remembered = nullptr;
    const float contentRight = contentFrame.origin.x + contentFrame.size.width;
    for (int32_t i = 0; i < qv_countOf(objects); ++i) {
        QVObject* object = objects->objectAtIndex(i);
        if (!isPlainParagraph(object))
            continue;
        auto* paragraph = static_cast<QVDocxParagraph*>(object);
        // Paragraphs that end a section or break a column are no candidates.
        if (paragraph->sectionProperties.isSectionEnd || paragraph->columnBreak)
            continue;
        QVRect r = paragraph->frame;
        // Stretches the frame by 1000 above and below, so in practice the horizontal position
        // decides here and the height is judged further down.
        r.origin.y -= 1000.0f;
        r.size.height += 2000.0f;
        r.size.width = std::max(0.0f, r.size.width);
        r.size.height = std::max(0.0f, r.size.height);
        // A paragraph starting less than 10 inside the left edge, or left of it, also catches
        // points in the margin. With the content edge at 72, a frame from 75 with width 200
        // becomes one from 0 with width 275, keeping its right edge.
        if (contentFrame.origin.x + 10.0f > r.origin.x) {
            r.size.width += r.origin.x;
            r.origin.x = 0.0f;
        }
        // Likewise a paragraph ending near or beyond the right edge reaches far into the right
        // margin.
        if (r.origin.x + r.size.width > contentRight - 10.0f)
            r.size.width += 1000.0f;
        // The point is tested 30 to the right of where it was given, so an x of 50 matches a frame
        // that starts at 80.
        if (!QVRectContainsPoint(r, x + 30.0f, y))
            continue;
        const float contentBottom = paragraph->contentFrame.origin.y + paragraph->contentFrame.size.height;
        // The first candidate in list order whose last line has its middle below the point wins.
        // With a content bottom of 212 and a line spacing of 12, that holds for y under 206.
        if (contentBottom - paragraph->paragraphProperties.lineSpacing * 0.5f > y)
            return paragraph;
        remembered = paragraph;
    }
    return remembered;
}

QVDocxParagraph* QVDocxPageSection::firstParagraph(bool fromObjects) const
{
    if (fromObjects) {
        for (int32_t i = 0; i < qv_countOf(objects); ++i)
            if (isPlainParagraph(objects->objectAtIndex(i)))
                return static_cast<QVDocxParagraph*>(objects->objectAtIndex(i));
        return nullptr;
    }
    // Columns without a plain paragraph are passed over, so the result may come from a later
    // column.
    for (int32_t c = 0; c < qv_countOf(columns); ++c) {
        QVArray* column = arrayAt(columns, c);
        for (int32_t i = 0; i < qv_countOf(column); ++i)
            if (isPlainParagraph(column->objectAtIndex(i)))
                return static_cast<QVDocxParagraph*>(column->objectAtIndex(i));
    }
    return nullptr;
}

QVDocxParagraph* QVDocxPageSection::lastParagraph() const
{
    // Searches backwards from the last column; unlike lastParagraphOfArray, it also accepts a
    // paragraph that ends a section.
    for (int32_t c = qv_countOf(columns) - 1; c >= 0; --c) {
        QVArray* column = arrayAt(columns, c);
        for (int32_t i = qv_countOf(column) - 1; i >= 0; --i)
            if (isPlainParagraph(column->objectAtIndex(i)))
                return static_cast<QVDocxParagraph*>(column->objectAtIndex(i));
    }
    return nullptr;
}

QVDocxParagraph* QVDocxPageSection::lastParagraphOfArray(const QVArray* array)
{
    for (int32_t i = qv_countOf(array) - 1; i >= 0; --i) {
        QVObject* object = array->objectAtIndex(i);
        if (isPlainParagraph(object) && !static_cast<QVDocxParagraph*>(object)->sectionProperties.isSectionEnd)
            return static_cast<QVDocxParagraph*>(object);
    }
    return nullptr;
}

float QVDocxPageSection::takeVerticalSpace(float amount)
{
    if (amount < 0.0f)
        return 0.0f;
    float rest = amount;
    // Lowers `space` in place and returns what is still wanted; `space` never drops below zero
    // when it starts positive.
    auto take = [](float& space, float wanted) {
        if (space > wanted) {
            space -= wanted;
            return 0.0f;
        }
        const float left = wanted - space;
        space = 0.0f;
        return left;
    };
    for (int32_t c = 0; c < qv_countOf(columns); ++c) {
        QVArray* column = arrayAt(columns, c);
        // Each column starts again from the full amount, since columns stand side by side and all
        // have to give up the same height. For 10 with 4 before and 20 after, the space before
        // drops to 0, the remaining 6 comes from the space after, leaving 14, and the rest is 0.
        rest = amount;
        QVDocxParagraph* first = nullptr;
        QVDocxParagraph* last = nullptr;
        for (int32_t i = 0; i < qv_countOf(column); ++i) {
            if (!isPlainParagraph(column->objectAtIndex(i)))
                continue;
            auto* paragraph = static_cast<QVDocxParagraph*>(column->objectAtIndex(i));
            if (!first)
                first = paragraph;
            last = paragraph;
        }
        if (first && first->paragraphProperties.spaceBefore > 0.0f)
            rest = take(first->paragraphProperties.spaceBefore, rest);
        if (rest > 0.0f && last && last->paragraphProperties.spaceAfter > 0.0f)
            rest = take(last->paragraphProperties.spaceAfter, rest);
    }
    // Without columns, or with no plain paragraph in the last one, this is the whole amount.
    return rest;
}

QVRect QVDocxPageSection::columnFrame(int32_t k) const
{
    const QVDocxSectionProperties& s = sectionProperties;
    // Columns are laid out from the content frame's left edge (the page's
    // margin), wherever the section's text starts.
    QVRect f = bounds;
    if (s.equalColumnWidth > 0.0f) {
        // With a left edge at 72, a column width of 200 and a space of 20, column 1 starts at 292
        // and column 2 at 512.
        f.origin.x = contentFrame.origin.x + static_cast<float>(k) * (s.equalColumnWidth + s.columnSpace);
        f.size.width = s.equalColumnWidth;
    } else if (s.columns && k >= 0 && static_cast<uint32_t>(k) < s.columnCount) {
        // Columns of unequal width start after the widths and spaces of all those to their left. A
        // k outside the array skips this branch and gets the section's bounds unchanged.
        float x = contentFrame.origin.x;
        for (int32_t c = 0; c < k; ++c)
            x += s.columns[c].width + s.columns[c].space;
        f.origin.x = x;
        f.size.width = s.columns[k].width;
    }
    return f;
}

void QVDocxPageSection::prepareForOutput(int32_t outputKind)
{
    // Every object is laid out in the section's content frame; between the
    // markers of a column layout, in the frame of its column (a column
    // break moves to the next one).
    const bool columned = qv_countOf(columns) >= 2;
    // Text output takes no spacers; the argument is false for HTML alone.
    if (columned && outputKind != QVDocxOutputText)
        startColumnsWithSpacers(outputKind != QVDocxOutputHTML);
    int32_t k = 0;
    QVRect current{{0, 0}, {0, 0}};
    for (int32_t i = 0; i < qv_countOf(objects); ++i) {
        auto* object = static_cast<QVDocxObject*>(objects->objectAtIndex(i));
        object->owner = owner;
        object->layoutFrame = contentFrame;
        if (columned) {
            if (const auto* separator = dynamic_cast<const QVDocxSeparator*>(object)) {
                if (separator->kind == kSeparatorColumnsStart)
                    current = columnFrame(k);
            } else if (isPlainParagraph(object)) {
                auto* paragraph = static_cast<QVDocxParagraph*>(object);
                // The index moves before the frame is taken, so the paragraph carrying the break
                // already stands in the next column: the start marker selects column 0, the first
                // break column 1. An empty paragraph does not advance it.
                if (!paragraph->isEmpty() && paragraph->columnBreak)
                    current = columnFrame(++k);
                object->layoutFrame = current;
            } else {
                object->layoutFrame = current;
            }
        }
        if (isPlainParagraph(object))
            static_cast<QVDocxParagraph*>(object)->inBox = boxKind != kQVDocxPageContent;
        // Comes last, so that the object's own pass finds owner, frame and inBox already set.
        object->prepareForOutput(outputKind);
    }
}

int32_t QVDocxPageSection::writeDocxParagraphs(QVXMLFileWriter* writer) const
{
    int32_t written = 0;
    for (int32_t i = 0; i < qv_countOf(objects); ++i) {
        const auto* object = static_cast<const QVDocxObject*>(objects->objectAtIndex(i));
        if (isPlainParagraph(object) && static_cast<const QVDocxParagraph*>(object)->isEmpty())
            continue;
        if (boxKind != kQVDocxPageContent && object->isMemberOfClass(typeid(QVDocxProperty)))
            continue;
        object->writeDocx(writer);
        // Markers are written but not counted, so a section holding nothing else returns 0.
        if (!object->isMemberOfClass(typeid(QVDocxSeparator)))
            ++written;
    }
    return written;
}

void QVDocxPageSection::writeText(QVTextFileWriter* writer, int flag) const
{
    if (qv_countOf(objects) == 0)
        return;
    // Counts the blank paragraphs in a row; the third and later ones are left out, so five between
    // two texts give two.
    int32_t blankCount = 0;
    // Only the first section drops the blank paragraphs that precede everything else in its list.
    bool atStart = isFirstSection;
    // The paragraph with text written last, while nothing else came after it.
    const QVDocxParagraph* lastText = nullptr;
    // A box's first section, until anything but a marker is written: its
    // first paragraph opens the box's text.
    bool opensBox = boxKind != kQVDocxPageContent && isFirstSection;
    for (int32_t i = 0; i < objects->count(); ++i) {
        const auto* object = static_cast<const QVDocxObject*>(objects->objectAtIndex(i));
        if (!isPlainParagraph(object)) {
            object->writeText(writer, flag);
            blankCount = 0;
            atStart = false;
            // Something other than a paragraph has come in between, so the next text must not be
            // treated as following the previous paragraph directly.
            lastText = nullptr;
            opensBox = opensBox && object->isMemberOfClass(typeid(QVDocxSeparator));
            continue;
        }
        const auto* paragraph = static_cast<const QVDocxParagraph*>(object);
        if (paragraph->isEmpty())
            continue;
        if (hasVisibleText(paragraph)) {
            paragraph->writeTextAfter(writer, flag, lastText, opensBox);
            blankCount = 0;
            atStart = false;
            lastText = paragraph;
            opensBox = false;
            continue;
        }
        // Has to be tested before the blank handling below, which could drop the paragraph and the
        // words anchored in it.
        if (holdsTextShapes(paragraph)) {
            // A blank paragraph that anchors text boxes or text paths
            // carries their text.
            paragraph->writeText(writer, flag);
            blankCount = 0;
            atStart = false;
            lastText = nullptr;
            opensBox = false;
            continue;
        }
        if (atStart)
            continue;
        ++blankCount;
        // A written blank forgets the previous text only if its line spacing is above 5; after a
        // thinner one, or one left out, the next text is still written as following `lastText`.
        if (blankCount < 3) {
            paragraph->writeText(writer, flag);
            opensBox = false;
            // (A spacer that ends the line ends it for what follows too.)
            if (paragraph->paragraphProperties.lineSpacing > 5.0f)
                lastText = nullptr;
        }
    }
}

} // namespace qv
