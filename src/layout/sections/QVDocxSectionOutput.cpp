// The object list of a section: where its WordprocessingML section ends,
// whether the next one starts a new page, and the spacers around the text.
#include "foundation/QVArray.h"
#include "layout/sections/QVDocxPage.h"
#include "layout/sections/QVDocxPageSection.h"
#include "foundation/QVString.h"
#include "layout/paragraphs/QVDocxParagraph.h"
#include "layout/runs/QVDocxRunPath.h"
#include "layout/runs/QVDocxRunTextLine.h"
#include "layout/tables/QVDocxTable.h"

#include <algorithm>

#include <cmath>

namespace qv {

namespace {

bool isPlainParagraph(const QVObject* object)
{
    return object && object->isMemberOfClass(typeid(QVDocxParagraph));
}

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

void appendAll(QVArray* target, QVArray* source)
{
    target->addObjectsFromArray(source);
    source->release();
}

// A later page's first paragraph of a column, and for the Word and HTML
// outputs the first paragraph of each column of several, with a space
// before larger than this many line spacings ...
constexpr float kLargeSpaceBeforeLines = 2.0f;
// ... or this many points starts with spacer paragraphs instead,
constexpr float kLargeSpaceBefore = 48.0f;
// when the space is at least this many points; a smaller one goes into its
// line spacing.
constexpr float kMinSpacerSpace = 5.0f;

// The space before the paragraph as the spacer paragraphs to put ahead of
// it (new array; the first takes the paragraph's column break and section
// end), or in its line spacing when it is small.
QVArray* spacersForSpaceBefore(QVDocxParagraph* paragraph)
{
    QVDocxParagraphProperties& p = paragraph->paragraphProperties;
    QVArray* spacers = new QVArray();
    if (p.spaceBefore >= kMinSpacerSpace) {
        QVDocxSectionProperties section = paragraph->sectionProperties;
        section.isSectionEnd = false;
        spacers->release();
        spacers = QVDocxParagraph::spacerParagraphs(p.spaceBefore, p.lineSpacing, p.leftIndent, p.rightIndent,
                                                    p.justification, section,
                                                    paragraph->contentFrame.origin.y - paragraph->spaceBefore,
                                                    paragraph->runProperties, paragraph->frame);
        if (spacers->count() > 0) {
            auto* first = static_cast<QVDocxParagraph*>(spacers->objectAtIndex(0));
            first->columnBreak = paragraph->columnBreak;
            first->sectionProperties.isSectionEnd = paragraph->sectionProperties.isSectionEnd;
            paragraph->columnBreak = false;
            paragraph->sectionProperties.isSectionEnd = false;
        }
    } else {
        p.lineSpacing += p.spaceBefore;
    }
    p.spaceBefore = 0.0f;
    paragraph->spaceBefore = 0.0f;
    return spacers;
}

// A large space before the paragraph (see kLargeSpaceBefore) as spacers
// (spacersForSpaceBefore); null when the space is not large.
QVArray* spacersForLargeSpaceBefore(QVDocxParagraph* paragraph)
{
    const QVDocxParagraphProperties& p = paragraph->paragraphProperties;
    if (!(p.spaceBefore > kLargeSpaceBeforeLines * p.lineSpacing || p.spaceBefore > kLargeSpaceBefore))
        return nullptr;
    return spacersForSpaceBefore(paragraph);
}
// A gap below the content of more than this many points is kept.
constexpr float kMinBottomGap = 1.0f;
// A multi-column section's gap below, under this many points, stays the
// space after of the column end with the smallest one.
constexpr float kMaxGapAsSpaceAfter = 8.0f;
// A single-column section's tables below the text are looked for this many
// points beyond the page's edges.
constexpr float kTableSearchOverhang = 10.0f;
// The last paragraphs of a page give back up to twice this many points of
// their space before.
constexpr float kSpaceBeforeGivenBack = 1.0f;
// A box edge this many of the text's line heights from it or closer stands
// close around the text.
constexpr float kBoxEdgeLines = 2.0f;

// The steps that build a section's object list, in order.
class OutputList {
public:
    OutputList(QVDocxPageSection& section, QVArray* unplacedTables)
        : s(section)
        , objects(section.objects)
        , tables(unplacedTables)
        , multiColumn(section.sectionProperties.columnCount > 1)
        , startsLaterPage(section.isFirstSection && !section.isFirstPage)
    {
    }

    void appendLeadingSpacers();
    void openColumns();
    void appendColumnParagraphs();
    void appendBottomGap();
    void appendClosingBreak();
    void giveBackSpaceBefore();

private:
    QVDocxProperty* sectionBreak(const QVDocxParagraph* reference, int32_t kind, bool pageStart);
    void appendBreak(QVDocxProperty* property)
    {
        objects->addObject(property);
        property->release();
    }
    // A break a multi-column section's end writes: it starts the new page
    // when the section is a later page's first and no spacers opened it.
    bool columnsEndStartsPage() const { return startsLaterPage && qv_countOf(s.leadingSpacers) == 0; }

    QVDocxPageSection& s;
    QVArray* objects;
    // The section's tables not placed yet.
    QVArray* tables;
    const bool multiColumn;
    const bool startsLaterPage;
    bool breakFollows = false;
    bool noBreakAdded = true;
};

// The page-start rule: the first break written for a later page's first
// section starts the new page.
QVDocxProperty* OutputList::sectionBreak(const QVDocxParagraph* reference, int32_t kind, bool pageStart)
{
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
    if (kind == QVDocxProperty::kParagraphWithSectionProperties) {
        // The paragraph that carries the break is laid out like any
        // other: with the reference's spacing it would repeat that
        // paragraph's height, and a page of several sections would run
        // onto the next page. It keeps the look, not the height.
        property->paragraphProperties.spaceBefore = 0.0f;
        property->paragraphProperties.spaceAfter = 0.0f;
        // Nor its indents: LibreOffice drops the empty paragraph and hands
        // what it set to the next paragraph where that one sets nothing (a
        // right indent is written only when there is one), and a text line
        // left with a sliver of its column breaks after every character.
        property->paragraphProperties.leftIndent = 0.0f;
        property->paragraphProperties.rightIndent = 0.0f;
        property->paragraphProperties.firstLineIndent = 0.0f;
        property->paragraphProperties.lineSpacing = 1.0f;
        property->paragraphProperties.setLineRule("exact");
        property->runProperties.size = 1.0f;
        property->runProperties.sizeCs = 1.0f;
    }
    property->sectionProperties = (kind == QVDocxProperty::kSectionProperties || !reference)
        ? s.sectionProperties
        : reference->sectionProperties;
    property->sectionProperties.isSectionEnd = true;
    property->sectionProperties.breakType = kQVDocxBreakContinuous;
    if (pageStart && s.page && !s.page->firstBreakDone && s.boxKind == kQVDocxPageContent) {
        property->sectionProperties.breakType = kQVDocxBreakNewPage;
        s.page->firstBreakDone = true;
    }
    return property;
}

// Leading spacers take the look of the text below them, and the tables
// standing in their space.
void OutputList::appendLeadingSpacers()
{
    if (qv_countOf(s.leadingSpacers) == 0)
        return;
    int32_t justification = kQVDocxJustifyLeft;
    float leftIndent = s.bounds.origin.x - s.contentFrame.origin.x;
    float rightIndent = 0.0f;
    if (!multiColumn) {
        QVDocxParagraph* first = s.firstParagraph(false);
        if (first) {
            justification = first->paragraphProperties.justification;
            leftIndent = first->paragraphProperties.leftIndent;
            if (justification == kQVDocxJustifyRight && qv_countOf(first->textLines) > 0)
                rightIndent = std::roundf((first->frame.origin.x + first->frame.size.width
                                           - (first->contentFrame.origin.x + first->contentFrame.size.width) - 1.0f)
                                          * 100.0f)
                    / 100.0f;
        }
    }
    for (int32_t i = 0; i < s.leadingSpacers->count(); ++i) {
        auto* spacer = static_cast<QVDocxParagraph*>(s.leadingSpacers->objectAtIndex(i));
        spacer->paragraphProperties.justification = justification;
        spacer->paragraphProperties.leftIndent = leftIndent;
        spacer->paragraphProperties.rightIndent = rightIndent;
    }
    QVArray* inside = nullptr;
    if (tables->count() > 0) {
        QVRect area = QVDocxPageSection::unionOfParagraphFrames(s.leadingSpacers);
        area.origin.x = s.contentFrame.origin.x;
        area.size.width = s.contentFrame.size.width;
        inside = QVDocxPageSection::tablesInsideArea(tables, area);
    }
    if (qv_countOf(inside) == 0) {
        objects->addObjectsFromArray(s.leadingSpacers);
    } else {
        appendAll(objects, QVDocxPageSection::flowTablesAmong(inside, s.leadingSpacers, nullptr, s.columns));
        tables->removeObjectsInArray(inside);
    }
    qv_release(inside);
}

// Multi-column content: a break ends the single-column text above it, and
// the smallest space after among the columns' ends carries the gap below.
void OutputList::openColumns()
{
    if (!multiColumn)
        return;
    const QVDocxParagraph* reference = nullptr;
    bool pageStart = false;
    if (qv_countOf(s.leadingSpacers) > 0) {
        reference = static_cast<QVDocxParagraph*>(s.leadingSpacers->lastObject());
        pageStart = startsLaterPage;
    } else if (s.previousSection && s.previousSection->sectionProperties.columnCount == 1
               && !(s.previousSection->isFirstSection && !s.previousSection->isFirstPage)) {
        reference = s.previousSection->lastParagraph();
    }
    if (reference) {
        QVDocxProperty* property = sectionBreak(reference, QVDocxProperty::kParagraphWithSectionProperties, pageStart);
        property->sectionProperties.columnCount = 1;
        property->sectionProperties.columns = nullptr;
        property->sectionProperties.equalColumnWidth = 0.0f;
        property->sectionProperties.columnSpace = 0.0f;
        appendBreak(property);
    }

    QVDocxParagraph* smallest = nullptr;
    for (int32_t c = 0; c < qv_countOf(s.columns); ++c) {
        QVDocxParagraph* last = lastParagraphOfColumn(static_cast<QVArray*>(s.columns->objectAtIndex(c)));
        if (last && (!smallest || last->paragraphProperties.spaceAfter < smallest->paragraphProperties.spaceAfter))
            smallest = last;
    }
    if (smallest) {
        s.bottomGap += smallest->paragraphProperties.spaceAfter;
        for (int32_t c = 0; c < qv_countOf(s.columns); ++c) {
            QVDocxParagraph* last = lastParagraphOfColumn(static_cast<QVArray*>(s.columns->objectAtIndex(c)));
            if (last)
                last->paragraphProperties.spaceAfter = 0.0f;
        }
        if (s.bottomGap < kMaxGapAsSpaceAfter) {
            smallest->paragraphProperties.spaceAfter = s.bottomGap;
            s.bottomGap = 0.0f;
        }
    }
    appendSeparator(objects, QVDocxPageSection::kSeparatorColumnsStart);
}

// The columns' paragraphs, with the tables standing in their blank space. A
// later page's first section does not open with a large space before: it
// becomes spacer paragraphs.
void OutputList::appendColumnParagraphs()
{
    s.flowColumnsWithTables(tables);
    for (int32_t c = 0; c < qv_countOf(s.columns); ++c) {
        auto* column = static_cast<QVArray*>(s.columns->objectAtIndex(c));
        bool firstOfColumn = true;
        for (int32_t i = 0; i < column->count(); ++i) {
            QVObject* object = column->objectAtIndex(i);
            if (!isPlainParagraph(object)) {
                objects->addObject(object);
                continue;
            }
            auto* paragraph = static_cast<QVDocxParagraph*>(object);
            if (firstOfColumn && startsLaterPage) {
                if (QVArray* spacers = spacersForLargeSpaceBefore(paragraph))
                    appendAll(objects, spacers);
            }
            firstOfColumn = false;
            objects->addObject(paragraph);
        }
    }
    if (multiColumn)
        appendSeparator(objects, QVDocxPageSection::kSeparatorColumnsEnd);
}

// The gap below the content: spacers (and in a multi-column section the
// break after them), or the tables standing in the free space below the
// text.
void OutputList::appendBottomGap()
{
    const float gap = s.bottomGap;
    if ((!s.isLastSection && gap > kMinBottomGap)
        || (s.isLastSection && gap > kMinBottomGap && s.sectionProperties.layoutMode == kQVDocxLayoutBottom)) {
        s.appendBottomSpacers();
        breakFollows = true;
        if (multiColumn) {
            appendBreak(sectionBreak(s.lastParagraph(), QVDocxProperty::kParagraphWithSectionProperties,
                                     columnsEndStartsPage()));
            noBreakAdded = false;
        }
        return;
    }
    if (gap <= kMinBottomGap || tables->count() == 0)
        return;
    // Tables in the free space below the text end the section.
    QVDocxParagraph* reference = s.lastParagraph();
    if (multiColumn && reference) {
        breakFollows = true;
        appendBreak(sectionBreak(reference, QVDocxProperty::kParagraphWithSectionProperties, columnsEndStartsPage()));
    }
    const QVRect& content = s.contentFrame;
    QVRect area{{content.origin.x, content.origin.y + content.size.height - gap}, {content.size.width, gap}};
    if (!multiColumn) {
        area.origin.x = -kTableSearchOverhang;
        area.size.width = 2.0f * content.origin.x + content.size.width + 2.0f * kTableSearchOverhang;
    }
    QVArray* inside = QVDocxPageSection::tablesInsideArea(tables, area);
    if (inside->count() > 0 && reference) {
        QVArray* flowed = QVDocxPageSection::flowTables(inside, true, reference, s.columns, nullptr, area);
        tables->removeObjectsInArray(inside);
        int32_t lastTable = -1;
        for (int32_t i = 0; i < flowed->count(); ++i)
            if (dynamic_cast<QVDocxTable*>(flowed->objectAtIndex(i)))
                lastTable = i;
        const int32_t end = lastTable >= 0 ? lastTable + 1 : flowed->count();
        for (int32_t i = 0; i < end; ++i)
            objects->addObject(flowed->objectAtIndex(i));
        flowed->release();
    }
    inside->release();
}

// The closing break; box sections have none.
void OutputList::appendClosingBreak()
{
    if (s.sectionProperties.breakType == kQVDocxBreakBox)
        return;
    constexpr int32_t kParagraphBreak = QVDocxProperty::kParagraphWithSectionProperties;
    QVDocxParagraph* reference = s.lastParagraph();
    if (s.isLastSection && s.isLastPage) {
        appendBreak(sectionBreak(reference, QVDocxProperty::kSectionProperties, !breakFollows && startsLaterPage));
    } else if (!breakFollows && multiColumn) {
        if (reference)
            appendBreak(sectionBreak(reference, kParagraphBreak, columnsEndStartsPage()));
    } else if (reference) {
        if (s.isFirstPage) {
            if (s.isLastSection)
                appendBreak(sectionBreak(reference, kParagraphBreak, false));
        } else if (!s.isFirstSection) {
            if (s.isLastSection)
                appendBreak(sectionBreak(reference, kParagraphBreak, false));
        } else if (!s.isLastSection) {
            if (noBreakAdded)
                appendBreak(sectionBreak(reference, kParagraphBreak, true));
        } else {
            appendBreak(sectionBreak(reference, kParagraphBreak, true));
        }
    }
}

// Whether the paragraph's text stands on a filled box whose top or bottom
// edge lies close to it (a slide block's body under its title bar): moved
// within the paragraph, the text would move against the box, which stays
// where the page has it.
bool standsInBox(const QVDocxPage* page, const QVDocxParagraph* paragraph)
{
    if (!page || qv_countOf(paragraph->textLines) == 0)
        return false;
    const auto* line = static_cast<const QVDocxRunTextLine*>(paragraph->textLines->objectAtIndex(0));
    const QVDocxRunPath* ground = page->groundOf(line);
    if (!ground)
        return false;
    const float reach = kBoxEdgeLines * line->frame.size.height;
    const QVRect box = ground->pathFrame;
    const QVRect text = paragraph->contentFrame;
    return text.origin.y - box.origin.y < reach
        || (box.origin.y + box.size.height) - (text.origin.y + text.size.height) < reach;
}

// The bottom of a page gives back a little space before, but not where the
// text stands in a box drawn close around it.
void OutputList::giveBackSpaceBefore()
{
    if (!s.isLastSection)
        return;
    for (int32_t c = qv_countOf(s.columns) - 1; c >= 0; --c) {
        QVDocxParagraph* last = QVDocxPageSection::lastParagraphOfArray(static_cast<QVArray*>(s.columns->objectAtIndex(c)));
        if (!last || standsInBox(s.page, last))
            continue;
        for (int n = 0; n < 2 && last->paragraphProperties.spaceBefore > kSpaceBeforeGivenBack; ++n)
            last->paragraphProperties.spaceBefore -= kSpaceBeforeGivenBack;
    }
}

} // namespace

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

    OutputList list(*this, remainingTables);
    list.appendLeadingSpacers();
    list.openColumns();
    list.appendColumnParagraphs();
    list.appendBottomGap();
    list.appendClosingBreak();
    list.giveBackSpaceBefore();
    appendSeparator(objects, kSeparatorSectionEnd);

    if (!floatingTables)
        floatingTables = new QVArray();
    floatingTables->removeAllObjects();
    for (int32_t i = 0; i < remainingTables->count(); ++i)
        static_cast<QVDocxTable*>(remainingTables->objectAtIndex(i))->placeInTextBox();
    floatingTables->addObjectsFromArray(remainingTables);
    remainingTables->release();
}

void QVDocxPageSection::appendBottomSpacers()
{
    if (bottomGap <= kMinBottomGap)
        return;
    if (!objects)
        objects = new QVArray();
    QVDocxSectionProperties section = sectionProperties;
    section.isSectionEnd = false;
    QVDocxParagraph* first = firstParagraph(false);
    QVDocxRunProperties run{};
    // Without a paragraph to follow, the spacers have lines of 12 points.
    float lineHeight = 12.0f;
    if (first) {
        run = first->runProperties;
        lineHeight = first->paragraphProperties.lineSpacing;
    } else {
        run.clear();
        run.setDefaults();
    }
    appendAll(objects, QVDocxParagraph::spacerParagraphs(bottomGap, lineHeight, bounds.origin.x - contentFrame.origin.x,
                                                         0.0f, kQVDocxJustifyLeft, section,
                                                         contentFrame.origin.y + contentFrame.size.height - bottomGap,
                                                         run, contentFrame));
}

namespace {

// An overlap absorbed by a paragraph's spacing leaves this many points
// between the two, and a line keeps at least this share of its font size.
constexpr float kAbsorbedGapKept = 0.1f;
constexpr float kMinLineFontRatio = 0.9f;

} // namespace

bool QVDocxPageSection::absorbNegativeGap(QVDocxParagraph* paragraph, float gap, bool after, bool apply)
{
    if (!paragraph)
        return false;
    QVDocxParagraphProperties& p = paragraph->paragraphProperties;
    const float need = kAbsorbedGapKept - gap;
    float& chosen = after ? p.spaceAfter : p.spaceBefore;
    float& other = after ? p.spaceBefore : p.spaceAfter;
    if (chosen >= need) {
        if (apply)
            chosen += gap - kAbsorbedGapKept;
        return true;
    }
    if (p.spaceBefore + p.spaceAfter >= need) {
        if (apply) {
            const float total = p.spaceBefore + p.spaceAfter;
            chosen = 0.0f;
            other = total + gap - kAbsorbedGapKept;
        }
        return true;
    }
    const bool noText = !paragraph->text || !paragraph->text->bytes || paragraph->text->length <= 0;
    if (noText && p.lineSpacing >= need) {
        if (apply)
            p.lineSpacing += gap - kAbsorbedGapKept;
        return true;
    }
    const int32_t lineCount = qv_countOf(paragraph->textLines);
    if ((p.spaceBefore + p.lineSpacing + p.spaceAfter - kMinLineFontRatio * paragraph->runProperties.size)
            * static_cast<float>(lineCount)
        >= need) {
        if (apply) {
            const float total = p.spaceBefore + p.spaceAfter;
            p.spaceBefore = p.spaceAfter = 0.0f;
            p.lineSpacing += (total + gap - kAbsorbedGapKept) / static_cast<float>(std::max(1, lineCount));
        }
        return true;
    }
    return false;
}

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

bool QVDocxPageSection::absorbAfter(const QVArray* columnsOfParagraphs, float gap)
{
    return absorbAll(columnsOfParagraphs, gap, true);
}

bool QVDocxPageSection::absorbBefore(const QVArray* columnsOfParagraphs, float gap)
{
    return absorbAll(columnsOfParagraphs, gap, false);
}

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
        result = found ? QVRectUnion(result, r) : r;
        found = true;
    }
    return result;
}

namespace {

QVDocxTable* tableAt(const QVArray* tables, int32_t index)
{
    return static_cast<QVDocxTable*>(tables->objectAtIndex(index));
}

float bottomOf(QVRect r)
{
    return r.origin.y + r.size.height;
}

QVArray* oneElementArray(QVObject* object)
{
    auto* array = new QVArray();
    array->addObject(object);
    return array;
}

// A table and the text above or below it keep this many points between them
// when an overlap is absorbed.
constexpr float kKeptGap = 0.1f;
// Overlaps of a table with the text around it up to this many points are
// absorbed by the text's spacing or the table's other gap.
constexpr float kSmallOverlap = 10.0f;
// Two tables whose heights overlap by this many points or more stand side by
// side.
constexpr float kSideBySideOverlap = 10.0f;
// A gap above or below a placed table wider than this many points is filled
// with spacers (or added to the text's spacing).
constexpr float kMinTableGap = 3.1f;
// The room left below the last placed table gets spacers when it is more
// than this many points high.
constexpr float kMinRestBelowTables = 5.0f;
// A table lies in an area when its frame, shrunk by up to kMaxTableShrink
// points a side (in steps of kTableShrinkStep, leaving at least a point),
// does.
constexpr float kMaxTableShrink = 20.0f;
constexpr float kTableShrinkStep = 2.0f;
// A section's tables are looked for this many points around its bounds, and
// in a column this many points around it.
constexpr float kSectionTableReach = 20.0f;
constexpr float kColumnTableReach = 5.0f;

} // namespace

// --- tables in the flow --------------------------------------------------------
// A table standing in blank space of a section (the spacer paragraphs that
// fill the gaps of the text) replaces those spacers, with new spacers above
// and below it; tables that fit nowhere float.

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
    if (b.origin.y - 1.0f > a.origin.y)
        return -1;
    if (a.origin.y > b.origin.y + 1.0f)
        return 1;
    return 0;
}

QVArray* QVDocxPageSection::tablesInsideArea(const QVArray* tables, QVRect area)
{
    auto* result = new QVArray();
    for (int32_t i = 0; i < qv_countOf(tables); ++i) {
        QVDocxTable* table = tableAt(tables, i);
        QVRect f = table->frame();
        for (int k = static_cast<int>(kMaxTableShrink / kTableShrinkStep); k >= 1; --k) {
            const QVRect shrunk = QVRectInset(f, kTableShrinkStep * k, kTableShrinkStep * k);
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
    const QVDocxSectionProperties spacerSection = singleColumnRecord(style->sectionProperties);
    const QVDocxParagraphProperties& sp = style->paragraphProperties;
    const float fontSize = style->runProperties.size;
    auto spacers = [&](float gap, float top) {
        appendAll(result, QVDocxParagraph::spacerParagraphs(gap, sp.lineSpacing, sp.leftIndent, sp.rightIndent,
                                                            sp.justification, spacerSection, top,
                                                            style->runProperties, style->frame));
    };

    const float areaBottom = bottomOf(area);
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
            const float overlap = std::min(bottom, bottomOf(next)) - std::max(f.origin.y, next.origin.y);
            if (overlap < kSideBySideOverlap)
                below = next.origin.y - bottom;
        }
        // Small overlaps are taken from the text around or the other gap.
        if (above < -kKeptGap && above > -kSmallOverlap) {
            if (absorbAfter(before, above)) {
                above = kKeptGap;
            } else if (below > -above) {
                below += above - kKeptGap;
                above = kKeptGap;
            }
        }
        if (below < -kKeptGap && below > -kSmallOverlap) {
            if (absorbBefore(after, below)) {
                below = kKeptGap;
            } else if (above > -below) {
                above += below - kKeptGap;
                below = kKeptGap;
            }
        }
        if (above < 0.0f && absorbBefore(after, above + below)) {
            above = kKeptGap;
            below = 0.0f;
        }
        if (below < 0.0f && absorbAfter(before, above + below)) {
            below = kKeptGap;
            above = 0.0f;
        }

        bool place = false;
        if (makeSpacers) {
            if (above > -kKeptGap && below > -kKeptGap)
                place = true;
            else if (above >= kKeptGap && below < kKeptGap)
                place = !last && tableAt(tables, i + 1)->frame().origin.x > f.origin.x;
            else
                place = i > 0 && tableAt(tables, i - 1)->frame().origin.x > f.origin.x;
        }
        if (!place) {
            unplaced->addObject(table);
            continue;
        }
        if (above > kMinTableGap) {
            if (!(prev == area.origin.y && above < fontSize && addSpaceToColumns(false, before, above)) && above > 0.0f)
                spacers(above, prev);
            above = 0.0f;
        }
        result->addObject(table);
        table->placeInFlow();
        if (!last) {
            prev = std::max(prev, bottom);
            below = 0.0f;
        } else {
            prev = areaBottom;
            below = areaBottom - bottom;
        }
        if (below > kMinTableGap) {
            if (!(last && below < fontSize && addSpaceToColumns(true, after, below)) && below > 0.0f)
                spacers(below, areaBottom - below);
            below = 0.0f;
        }
        table->spaceBefore = above > 0.0f ? above : 0.0f;
        table->spaceAfter = below > 0.0f ? below : 0.0f;
    }
    if (unplaced->count() > 0 && makeSpacers) {
        const float rest = areaBottom - prev;
        if (rest > kMinRestBelowTables)
            spacers(rest, areaBottom - rest);
    }
    tables->removeObjectsInArray(unplaced);
    unplaced->release();
    return result;
}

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

void QVDocxPageSection::flowColumnsWithTables(QVArray* tables)
{
    if (qv_countOf(columns) == 0 || qv_countOf(tables) == 0)
        return;
    const QVRect reach = QVRectInset(bounds, -kSectionTableReach, -kSectionTableReach);
    auto* placed = new QVArray();
    const float textWidth = sectionProperties.pageWidth - sectionProperties.marginLeft - sectionProperties.marginRight;
    for (int32_t t = 0; t < tables->count(); ++t) {
        QVDocxTable* table = tableAt(tables, t);
        const QVRect f = table->frame();
        if (!QVRectContainsRect(reach, f))
            continue;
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
            if (!QVRectContainsRect(QVRectInset(columnRect, -kColumnTableReach, -kColumnTableReach), f))
                continue;
            table->columnRect = columnRect;
            auto* column = static_cast<QVArray*>(columns->objectAtIndex(k));
            const QVRect band{{f.origin.x - 1000.0f, f.origin.y - 5.0f}, {f.size.width + 2000.0f, f.size.height + 10.0f}};
            int32_t firstInside = -1, lastInside = -1;
            for (int32_t i = 0; i < column->count(); ++i) {
                QVObject* object = column->objectAtIndex(i);
                if (isPlainParagraph(object)
                    && QVRectContainsRect(band, static_cast<QVDocxParagraph*>(object)->contentFrame)) {
                    if (firstInside < 0)
                        firstInside = i;
                    lastInside = i;
                }
            }
            if (firstInside < 0)
                break;
            auto* beforeObjects = new QVArray();
            auto* inside = new QVArray();
            auto* afterObjects = new QVArray();
            for (int32_t i = 0; i < column->count(); ++i)
                (i < firstInside ? beforeObjects : i <= lastInside ? inside : afterObjects)
                    ->addObject(column->objectAtIndex(i));
            QVArray* beforeColumns = beforeObjects->count() > 0 ? oneElementArray(beforeObjects) : nullptr;
            QVArray* afterColumns = afterObjects->count() > 0 ? oneElementArray(afterObjects) : nullptr;
            auto* one = oneElementArray(table);
            QVArray* flowed = flowTablesAmong(one, inside, beforeColumns, afterColumns);
            if (one->count() > 0)
                placed->addObject(table);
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
    tables->removeObjectsInArray(placed);
    placed->release();
}

void QVDocxPageSection::startColumnsWithSpacers(bool firstSpaceAboveAll)
{
    // A reader lays the first column's space before above all the columns
    // (LibreOffice) and drops a later column's at its column break: a first
    // column starting well below the others (under a table or a gap) starts
    // with spacers of its own instead, and a later column with spacers for
    // as far as it starts below the space laid above them all (measured
    // from the columns' top, the whole space would set it that much lower
    // than the first). A web page lays each column's space before in its
    // own column (`firstSpaceAboveAll` false): there a later column, like
    // the first, takes spacers only for a large space. The text file keeps
    // the columns' rows together and has no use for them.
    if (qv_countOf(objects) == 0)
        return;
    auto* result = new QVArray();
    bool inColumns = false, firstOfColumn = false;
    // The space before the first column that the reader lays above them all.
    float aboveColumns = 0.0f;
    for (int32_t i = 0; i < objects->count(); ++i) {
        QVObject* object = objects->objectAtIndex(i);
        if (const auto* separator = dynamic_cast<const QVDocxSeparator*>(object)) {
            if (separator->kind == kSeparatorColumnsStart)
                inColumns = firstOfColumn = true;
            else if (separator->kind == kSeparatorColumnsEnd)
                inColumns = false;
        } else if (inColumns && isPlainParagraph(object)) {
            auto* paragraph = static_cast<QVDocxParagraph*>(object);
            if (!paragraph->isEmpty() && (firstOfColumn || (paragraph->columnBreak && !firstSpaceAboveAll))) {
                firstOfColumn = false;
                aboveColumns = std::max(0.0f, paragraph->paragraphProperties.spaceBefore);
                if (QVArray* spacers = spacersForLargeSpaceBefore(paragraph)) {
                    aboveColumns = 0.0f;
                    appendAll(result, spacers);
                }
            } else if (!paragraph->isEmpty() && paragraph->columnBreak) {
                QVDocxParagraphProperties& p = paragraph->paragraphProperties;
                const float below = std::max(0.0f, p.spaceBefore - aboveColumns);
                p.spaceBefore = below;
                paragraph->spaceBefore = below;
                if (below >= kMinSpacerSpace)
                    appendAll(result, spacersForSpaceBefore(paragraph));
            }
        }
        result->addObject(object);
    }
    objects->release();
    objects = result;
}

} // namespace qv
