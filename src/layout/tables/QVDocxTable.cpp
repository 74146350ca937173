// The table model: rows and cells from the crossing grid of a table area,
// their text and fill shapes, grid preparation, row heights and the layout
// of each cell's text as box sections.
#include "layout/tables/QVDocxTable.h"

#include "convert/QVExporterShared.h"
#include "foundation/QVArray.h"
#include "foundation/QVString.h"
#include "layout/sections/QVDocxPage.h"
#include "layout/sections/QVDocxPageSection.h"
#include "layout/paragraphs/QVDocxParagraph.h"
#include "layout/runs/QVDocxRunPath.h"
#include "layout/runs/QVDocxRunTextLine.h"
#include "layout/tables/QVDocxTableArea.h"
#include "layout/tables/QVDocxTablePoint.h"
#include "layout/tables/QVDocxTableLineSupport.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace qv {

namespace {

// The code point of the UTF-8 character that starts at bytes[i].
uint32_t codePointAt(const char* bytes, int32_t i, int32_t end)
{
    const auto b = [&](int32_t k) { return static_cast<uint32_t>(static_cast<unsigned char>(bytes[k])); };
    const uint32_t c = b(i);
    if (c < 0xC0)
        return c;
    const int32_t more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : 1;
    uint32_t cp = c & (0x3Fu >> more);
    for (int32_t k = 1; k <= more && i + k < end; ++k)
        cp = (cp << 6) | (b(i + k) & 0x3F);
    return cp;
}

// A letter of a word: ASCII letters and the letters of other scripts, not
// dashes, signs and other punctuation.
bool isWordCharacter(uint32_t cp)
{
    if (cp < 0x80)
        return std::isalpha(static_cast<int>(cp)) != 0;
    return cp >= 0xC0 && cp != 0xD7 && cp != 0xF7 && !(cp >= 0x2000 && cp < 0x2C00) && !(cp >= 0xE000 && cp < 0xF900);
}

// The first byte of the UTF-8 character that ends at bytes[end - 1].
int32_t lastCharacterStart(const char* bytes, int32_t from, int32_t end)
{
    int32_t i = end - 1;
    while (i > from && (static_cast<unsigned char>(bytes[i]) & 0xC0) == 0x80)
        --i;
    return i;
}


template <typename T>
T* at(const QVArray* array, int32_t index)
{
    return static_cast<T*>(array->objectAtIndex(index));
}

// How wide a border is drawn across its edge, strokes and gaps together,
// for the width a package gives it: a double border is two strokes of the
// width with a gap as wide between them, the large-gap styles a thin and a
// thick stroke of their own around a gap of the width, the medium-gap ones
// half the width thin and half the width apart, the small-gap ones a
// thin stroke close to one of the width. The border is centred on the cell
// edge, so half of it eats into each cell beside it.
float drawnWidth(const QVDocxBorder& border)
{
    const float w = border.width;
    switch (border.style) {
    case 0:
    case 1:
        return 0.0f;
    case 15: // double
    case 23: // triple, drawn as a double
        return 3.0f * w;
    case 17: // thickThinLargeGap
    case 20: // thinThickLargeGap
    case 24: // thinThickThinLargeGap
        return w + 2.25f;
    case 18: // thickThinMediumGap
    case 21: // thinThickMediumGap
    case 25: // thinThickThinMediumGap
        return 2.0f * w;
    case 19: // thickThinSmallGap
    case 22: // thinThickSmallGap
    case 26: // thinThickThinSmallGap
        return w + 1.5f;
    default:
        return w;
    }
}

// The part of a cell's side its border covers.
float inset(const QVDocxBorder& border)
{
    return 0.5f * drawnWidth(border);
}

// A reader measures a line a little wider than the PDF shows it (its own
// rounding of the glyphs' advances, the character spacing written in
// twentieths of a point): a cell gives its widest line this share of the
// line's font size more room, or the line breaks in two and the row grows.
constexpr float kReaderMeasureRoom = 0.1f;
// Widths closer than this, in points, are equal.
constexpr float kWidthTolerance = 0.01f;

// Whether a run reads along the page's horizontal, left to right.
bool isUpright(const QVDocxRun* run)
{
    return !run->mirrored() && qv_isLevelDirection(run->rotation());
}

// The left and right margin a cell's text keeps from its borders: the cell's
// own when it sets all four, else the table's.
float sideMargins(const QVDocxTableCellProperties& cell, const QVDocxTableProperties& table)
{
    const QVDocxTableMargin* m = cell.margins;
    bool own = true;
    for (int32_t k = 0; k < 4; ++k)
        own = own && m[k].type != 0;
    if (!own)
        m = table.cellMargins;
    return std::max(0.0f, m[1].value) + std::max(0.0f, m[3].value);
}

bool containsPoint(QVRect r, float px, float py)
{
    const float x0 = std::min(r.origin.x, r.origin.x + r.size.width);
    const float x1 = std::max(r.origin.x, r.origin.x + r.size.width);
    const float y0 = std::min(r.origin.y, r.origin.y + r.size.height);
    const float y1 = std::max(r.origin.y, r.origin.y + r.size.height);
    return x0 <= px && px <= x1 && y0 <= py && py <= y1;
}

// The union of the frames of runs, starting from the zero rectangle: while
// the running rectangle has no width the next frame replaces it.
QVRect unionOfRunFrames(const QVArray* runs, QVRect start)
{
    QVRect u = start;
    for (int32_t k = 0; k < qv_countOf(runs); ++k) {
        const QVRect f = at<QVDocxRun>(runs, k)->frame();
        u = u.size.width > 0.0f ? QVRectUnion(u, f) : f;
    }
    return u;
}

void setRetained(QVDocxParagraph*& slot, QVDocxParagraph* value)
{
    if (slot == value)
        return;
    qv_retain(value);
    qv_release(slot);
    slot = value;
}

} // namespace

// --- rectangles ------------------------------------------------------------

QVDocxTableRect::~QVDocxTableRect()
{
    qv_release(topLeft);
    qv_release(topRight);
    qv_release(bottomLeft);
    qv_release(bottomRight);
}

const char* QVDocxTableRect::className() const { return "QVDocxTableRect"; }
const char* QVDocxTableRect::staticClassName() const { return "QVDocxTableRect"; }

void QVDocxTableRect::setCorners(QVDocxTablePoint* tl, QVDocxTablePoint* tr, QVDocxTablePoint* bl,
                                 QVDocxTablePoint* br)
{
    qv_retain(tl);
    qv_retain(tr);
    qv_retain(bl);
    qv_retain(br);
    qv_release(topLeft);
    qv_release(topRight);
    qv_release(bottomLeft);
    qv_release(bottomRight);
    topLeft = tl;
    topRight = tr;
    bottomLeft = bl;
    bottomRight = br;
    frame = QVRect{{tl->x, tl->y}, {tr->x - tl->x, bl->y - tl->y}};
}

// --- cells -------------------------------------------------------------------

QVDocxTableCell::QVDocxTableCell()
{
    nestedTables = new QVArray();
    fillShapes = new QVArray();
    textRuns = new QVArray();
    cellProperties.setDefaults();
}

QVDocxTableCell::~QVDocxTableCell()
{
    qv_release(cachedFirstParagraph);
    qv_release(nestedTables);
    qv_release(fillShapes);
    qv_release(textRuns);
    qv_release(sections);
    qv_release(topBorder);
    qv_release(bottomBorder);
    qv_release(leftBorder);
    qv_release(rightBorder);
}

const char* QVDocxTableCell::className() const { return "QVDocxTableCell"; }
const char* QVDocxTableCell::staticClassName() const { return "QVDocxTableCell"; }

QVDocxTable* QVDocxTableCell::table() const
{
    return row ? row->table : nullptr;
}

bool QVDocxTableCell::addTextRun(QVObject* run)
{
    if (!run)
        return true;
    if (!textRuns)
        textRuns = new QVArray();
    if (textRuns->indexOfObject(run) < 0)
        textRuns->addObject(run);
    return true;
}

bool QVDocxTableCell::hasSections() const
{
    return qv_countOf(sections) > 0;
}

void QVDocxTableCell::layoutContent()
{
    if (group)
        return;
    if (qv_countOf(textRuns) == 0) {
        qv_release(sections);
        sections = nullptr;
        return;
    }
    QVDocxTable* owner = table();
    QVDocxPage* page = owner ? owner->page : nullptr;
    QVDocxSectionProperties properties{};
    properties.setDefaults();
    if (page) {
        properties.pageWidth = page->sectionProperties.pageWidth;
        properties.pageHeight = page->sectionProperties.pageHeight;
    }
    properties.breakType = kQVDocxBreakBox;
    properties.headerDistance = properties.footerDistance = 0.0f;
    const QVDocxBorder* b = cellProperties.borders.borders;
    const float tTop = inset(b[QVDocxBorders::Top]);
    const float tLeft = inset(b[QVDocxBorders::Left]);
    const float tRight = inset(b[QVDocxBorders::Right]);
    const float tBottom = inset(b[QVDocxBorders::Bottom]);
    const float x = frame.origin.x, y = frame.origin.y, width = frame.size.width, height = frame.size.height;
    properties.marginTop = y + tTop;
    properties.marginLeft = x + tLeft;
    properties.marginRight = properties.pageWidth - (x + width - tRight);
    properties.marginBottom = properties.pageHeight - (y + height);

    QVArray* built = QVDocxPageSection::sectionsFromRuns(textRuns, kQVDocxTableCellContent, properties, page);
    qv_release(sections);
    sections = built;
    if (sections->count() == 0)
        return;
    // A layout mode is the vertical alignment of the same number.
    cellProperties.vAlign = at<QVDocxPageSection>(sections, 0)->sectionProperties.layoutMode;
    for (int32_t i = 0; i < sections->count(); ++i)
        at<QVDocxPageSection>(sections, i)->page = page;

    // Text reaching below the content box pulls its paragraphs together.
    const QVRect u = unionOfRunFrames(textRuns, QVRect{{0, 0}, {0, 0}});
    const float over = std::max(u.origin.y, u.origin.y + u.size.height) - std::max(y + tTop, y + height - tBottom);
    if (over > 0.0f)
        at<QVDocxPageSection>(sections, 0)->takeVerticalSpace(over);
    for (int32_t i = 0; i < sections->count(); ++i)
        at<QVDocxPageSection>(sections, i)->buildOutputList();
}

float QVDocxTableCell::widthForText() const
{
    const QVDocxBorder* b = cellProperties.borders.borders;
    const float tLeft = inset(b[QVDocxBorders::Left]);
    const float tRight = inset(b[QVDocxBorders::Right]);
    const float innerLeft = frame.origin.x + tLeft;
    const float innerRight = frame.origin.x + frame.size.width - tRight;
    const float innerMiddle = 0.5f * (innerLeft + innerRight);
    // The widest room a line asks for between the borders: its text and the
    // indents that keep it where it stands (from the left side for a line
    // set from it, from the right side for a right-aligned one, both as far
    // as it stands off the middle for a centred one).
    float widest = 0.0f;
    for (int32_t s = 0; s < qv_countOf(sections); ++s) {
        const QVArray* objects = at<QVDocxPageSection>(sections, s)->objects;
        for (int32_t i = 0; i < qv_countOf(objects); ++i) {
            const auto* paragraph = dynamic_cast<const QVDocxParagraph*>(objects->objectAtIndex(i));
            if (!paragraph)
                continue;
            const int32_t justification = paragraph->paragraphProperties.justification;
            for (int32_t l = 0; l < qv_countOf(paragraph->textLines); ++l) {
                const auto* line = at<QVDocxRunTextLine>(paragraph->textLines, l);
                float left = 0.0f, right = 0.0f, size = 0.0f;
                bool found = false;
                for (int32_t k = 0; k < qv_countOf(line->runs); ++k) {
                    const auto* run = dynamic_cast<const QVDocxRunText*>(line->runs->objectAtIndex(k));
                    if (!run || !isUpright(run))
                        continue;
                    const QVRect f = QVDocxTable::shownFrame(run);
                    if (!(f.size.width > 0.0f))
                        continue;
                    left = found ? std::min(left, f.origin.x) : f.origin.x;
                    right = found ? std::max(right, f.origin.x + f.size.width) : f.origin.x + f.size.width;
                    size = std::max(size, run->runProperties.size);
                    found = true;
                }
                if (!found)
                    continue;
                float room;
                if (justification == kQVDocxJustifyRight)
                    room = std::max(right, innerRight) - left;
                else if (justification == kQVDocxJustifyCenter)
                    room = (right - left) + 2.0f * std::fabs(0.5f * (left + right) - innerMiddle);
                else
                    room = right - std::min(left, innerLeft);
                widest = std::max(widest, room + kReaderMeasureRoom * size);
            }
        }
    }
    if (!(widest > 0.0f))
        return 0.0f;
    const QVDocxTable* owner = table();
    const float margins = owner ? sideMargins(cellProperties, owner->tableProperties) : 0.0f;
    return tLeft + widest + tRight + margins;
}

QVDocxParagraph* QVDocxTableCell::firstParagraph()
{
    if (cachedFirstParagraph)
        return cachedFirstParagraph;
    QVDocxTableCell* last = this;
    for (QVDocxTableCell* up = group; up; up = up->group) {
        if (up->cachedFirstParagraph)
            return up->cachedFirstParagraph;
        last = up;
    }
    for (int32_t i = 0; i < qv_countOf(last->sections); ++i) {
        if (QVDocxParagraph* paragraph = at<QVDocxPageSection>(last->sections, i)->firstParagraph(false)) {
            setRetained(last->cachedFirstParagraph, paragraph);
            return paragraph;
        }
    }
    return nullptr;
}

// --- rows --------------------------------------------------------------------

QVDocxTableRow::QVDocxTableRow()
{
    cells = new QVArray();
    rowProperties.clear();
    rowProperties.heightRule = kQVDocxHeightExact;
}

QVDocxTableRow::~QVDocxTableRow()
{
    qv_release(cachedFirstParagraph);
    qv_release(cells);
}

const char* QVDocxTableRow::className() const { return "QVDocxTableRow"; }
const char* QVDocxTableRow::staticClassName() const { return "QVDocxTableRow"; }

QVRect QVDocxTableRow::contentFrame() const
{
    QVRect u{{0, 0}, {0, 0}};
    for (int32_t i = 0; i < qv_countOf(cells); ++i)
        u = unionOfRunFrames(at<QVDocxTableCell>(cells, i)->textRuns, u);
    return u;
}

void QVDocxTableRow::prepare()
{
    QVDocxBorder* rb = rowProperties.borders;
    if (qv_countOf(cells) > 0) {
        const QVDocxBorder* first = at<QVDocxTableCell>(cells, 0)->cellProperties.borders.borders;
        rb[0] = first[QVDocxBorders::Top];
        rb[2] = first[QVDocxBorders::Bottom];
        for (int32_t i = 1; i < cells->count(); ++i) {
            const QVDocxBorder* b = at<QVDocxTableCell>(cells, i)->cellProperties.borders.borders;
            if (b[QVDocxBorders::Top].style > 1 && b[QVDocxBorders::Top].width > rb[0].width)
                rb[0] = b[QVDocxBorders::Top];
            if (b[QVDocxBorders::Bottom].style > 1 && b[QVDocxBorders::Bottom].width > rb[2].width)
                rb[2] = b[QVDocxBorders::Bottom];
        }
        rb[1] = first[QVDocxBorders::Left];
        rb[3] = at<QVDocxTableCell>(cells, cells->count() - 1)->cellProperties.borders.borders[QVDocxBorders::Right];
    }
    rowProperties.height = frame.size.height;
    const float tT = inset(rb[0]);
    const float tB = inset(rb[2]);
    const QVRect inner{{frame.origin.x - 10.0f, frame.origin.y + tT},
                       {frame.size.width + 20.0f, frame.size.height - tT - tB}};
    rowProperties.heightRule = QVRectContainsRect(inner, contentFrame()) ? kQVDocxHeightAtLeast : kQVDocxHeightExact;
    rowProperties.cantSplit = false;
    rowProperties.hidden = false;
}

QVDocxParagraph* QVDocxTableRow::firstParagraph()
{
    if (cachedFirstParagraph)
        return cachedFirstParagraph;
    for (int32_t i = 0; i < qv_countOf(cells); ++i)
        if (QVDocxParagraph* paragraph = at<QVDocxTableCell>(cells, i)->firstParagraph())
            return paragraph;
    return nullptr;
}

QVDocxTableCellGroup* QVDocxTableRow::nearestContentGroup(const QVDocxTableCell* cell) const
{
    const int32_t n = qv_countOf(cells);
    const int32_t index = cell ? cells->indexOfObject(cell) : -1;
    std::vector<int32_t> order;
    if (index < 0) {
        for (int32_t i = 0; i < n; ++i)
            order.push_back(i);
    } else {
        for (int32_t i = index - 1; i >= 0; --i)
            order.push_back(i);
        for (int32_t i = index + 1; i < n; ++i)
            order.push_back(i);
    }
    for (int32_t i : order) {
        QVDocxTableCellGroup* g = at<QVDocxTableCell>(cells, i)->group;
        if (g && g->hasSections())
            return g;
    }
    return nullptr;
}

// --- the table ---------------------------------------------------------------

QVDocxTable::QVDocxTable()
{
    wrapMode = kQVDocxWrapBehindText;
    nestedTables = new QVArray();
    rows = new QVArray();
    cellGroups = new QVArray();
    sectionProperties.setDefaults();
    tableProperties.setDefaults();
}

QVDocxTable::~QVDocxTable()
{
    qv_release(nestedTables);
    qv_release(rows);
    qv_release(cellGroups);
    qv_release(textRuns);
    qv_release(imageRuns);
    qv_release(textBoxInfo);
    qv_release(cachedFirstParagraph);
    page = nullptr;
    parentTable = nullptr;
}

const char* QVDocxTable::className() const { return "QVDocxTable"; }
const char* QVDocxTable::staticClassName() const { return "QVDocxTable"; }

bool QVDocxTable::showsWordOrFigure(const QVDocxRun* source)
{
    const auto* run = dynamic_cast<const QVDocxRunText*>(source);
    if (!run || !run->text || !run->text->bytes)
        return false;
    const char* bytes = run->text->bytes;
    for (int32_t i = 0; i < run->text->length; ++i) {
        if ((static_cast<unsigned char>(bytes[i]) & 0xC0) == 0x80)
            continue;
        const uint32_t cp = codePointAt(bytes, i, run->text->length);
        if (isWordCharacter(cp) || (cp < 0x80 && std::isdigit(static_cast<int>(cp))))
            return true;
    }
    return false;
}

bool QVDocxTable::textWrapsOnto(const QVDocxRun* lastRun, const QVDocxRun* nextRun, float room, bool lowerCaseGoesOn)
{
    // Room (in line heights) a blank and a cell's inner margin may take at
    // the end of a line that wrapped.
    constexpr float kWrapSlack = 0.8f;
    const auto* last = dynamic_cast<const QVDocxRunText*>(lastRun);
    const auto* next = dynamic_cast<const QVDocxRunText*>(nextRun);
    if (!last || !next || !last->text || !next->text || !last->text->bytes || !next->text->bytes)
        return false;
    auto trim = [](const QVString* text, int32_t* from, int32_t* to) {
        *from = 0;
        *to = text->length;
        while (*from < *to && text->bytes[*from] == ' ')
            ++*from;
        while (*to > *from && text->bytes[*to - 1] == ' ')
            --*to;
        return *from < *to;
    };
    int32_t lastFrom = 0, lastTo = 0, nextFrom = 0, nextTo = 0;
    if (!trim(last->text, &lastFrom, &lastTo) || !trim(next->text, &nextFrom, &nextTo))
        return false;
    const char* a = last->text->bytes;
    const char* b = next->text->bytes;
    int32_t dots = 0; // leader dots end a line that fills its cell
    for (int32_t i = std::max(lastFrom, lastTo - 6); i < lastTo; ++i)
        dots += a[i] == '.' ? 1 : 0;
    const uint32_t end = codePointAt(a, lastCharacterStart(a, lastFrom, lastTo), lastTo);
    if (dots >= 3 || !(isWordCharacter(end) || end == '-' || end == ','))
        return false;
    const uint32_t start = codePointAt(b, nextFrom, nextTo);
    if ((!isWordCharacter(start) && start != '(') || (lowerCaseGoesOn && start < 0x80 && std::isupper(static_cast<int>(start))))
        return false;
    int32_t word = nextFrom;
    while (word < nextTo && b[word] != ' ')
        ++word;
    const QVRect nextShown = shownFrame(next);
    const float firstWord =
        nextShown.size.width * static_cast<float>(word - nextFrom) / static_cast<float>(nextTo - nextFrom);
    return room < firstWord + kWrapSlack * nextShown.size.height;
}

QVRect QVDocxTable::shownFrame(const QVDocxRun* source)
{
    QVRect f = source->frame();
    const auto* run = dynamic_cast<const QVDocxRunText*>(source);
    if (!run || !run->text || !run->text->bytes)
        return f;
    const char* bytes = run->text->bytes;
    const int32_t length = run->text->length;
    int32_t leading = 0, trailing = 0, blanks = 0; // blanks are one byte each
    while (leading < length && bytes[leading] == ' ')
        ++leading;
    while (trailing < length - leading && bytes[length - 1 - trailing] == ' ')
        ++trailing;
    for (int32_t i = 0; i < length; ++i)
        blanks += bytes[i] == ' ' ? 1 : 0;
    if (leading + trailing == 0 || leading + trailing >= run->characterCount())
        return f;
    // A blank is a space of the face and its share of the spacing added to
    // the run; the letters keep at least their width in the face.
    const float blank = run->spaceWidth + std::max(0.0f, run->widthAdjust) / static_cast<float>(blanks);
    const float letters = std::max(0.0f, run->width - static_cast<float>(blanks) * run->spaceWidth);
    const float cut = std::min(blank * static_cast<float>(leading + trailing), f.size.width - letters);
    if (!(cut > 0.0f))
        return f;
    f.origin.x += cut * static_cast<float>(leading) / static_cast<float>(leading + trailing);
    f.size.width -= cut;
    return f;
}

QVDocxTable* QVDocxTable::tableWithArea(QVDocxTableArea* area, QVDocxPage* page)
{
    auto* table = new QVDocxTable();
    table->page = page;
    table->order = table->firstOrder = area->firstLineOrder;
    table->orderSpan = 1;
    table->tableFrame = area->frame;
    table->firstLineOrder = area->firstLineOrder;
    table->lastLineOrder = area->lastLineOrder;
    table->firstTextOrder = area->firstTextOrder;
    table->lastTextOrder = area->lastTextOrder;
    if (!area->textRuns)
        area->textRuns = new QVArray();
    if (!area->imageRuns)
        area->imageRuns = new QVArray();
    table->textRuns = qv_retain(area->textRuns);
    table->imageRuns = qv_retain(area->imageRuns);

    // Rows and cells: row i between crossing rows i and i + 1.
    const QVArray* points = area->crossingRows;
    const int32_t m = qv_countOf(points);
    for (int32_t i = 0; i + 1 < m; ++i) {
        const auto* upper = at<QVArray>(points, i);
        const auto* lower = at<QVArray>(points, i + 1);
        const int32_t n = std::min(qv_countOf(upper), qv_countOf(lower));
        if (n == 0)
            continue;
        auto* row = new QVDocxTableRow();
        row->setCorners(at<QVDocxTablePoint>(upper, 0), at<QVDocxTablePoint>(upper, n - 1),
                        at<QVDocxTablePoint>(lower, 0), at<QVDocxTablePoint>(lower, n - 1));
        row->table = table;
        row->rowIndex = i;
        for (int32_t j = 0; j + 1 < n; ++j) {
            auto* cell = new QVDocxTableCell();
            QVDocxTablePoint* tl = at<QVDocxTablePoint>(upper, j);
            QVDocxTablePoint* tr = at<QVDocxTablePoint>(upper, j + 1);
            QVDocxTablePoint* bl = at<QVDocxTablePoint>(lower, j);
            QVDocxTablePoint* br = at<QVDocxTablePoint>(lower, j + 1);
            cell->setCorners(tl, tr, bl, br);
            cell->topBorder = new QVDocxTableBorder(tl, tr, true);
            cell->bottomBorder = new QVDocxTableBorder(bl, br, true);
            cell->leftBorder = new QVDocxTableBorder(tl, bl, false);
            cell->rightBorder = new QVDocxTableBorder(tr, br, false);
            cell->row = row;
            cell->rowIndex = i;
            cell->column = j;
            row->cells->addObject(cell);
            cell->release();
        }
        table->rows->addObject(row);
        row->release();
    }

    // Each line belongs to one edge only.
    QVArray* rows = table->rows;
    for (int32_t r = 0; r < rows->count(); ++r) {
        QVArray* cells = at<QVDocxTableRow>(rows, r)->cells;
        for (int32_t c = 0; c < cells->count(); ++c) {
            QVDocxTableCell* cell = at<QVDocxTableCell>(cells, c);
            cell->leftBorder->removeSharedLines(cell->rightBorder);
            cell->topBorder->removeSharedLines(cell->bottomBorder);
        }
    }
    for (int32_t r = 0; r < rows->count(); ++r) {
        QVArray* cells = at<QVDocxTableRow>(rows, r)->cells;
        for (int32_t c = 0; c + 1 < cells->count(); ++c)
            at<QVDocxTableCell>(cells, c)->rightBorder->removeSharedLines(at<QVDocxTableCell>(cells, c + 1)->rightBorder);
    }
    for (int32_t r = 0; r + 1 < rows->count(); ++r) {
        QVArray* upper = at<QVDocxTableRow>(rows, r)->cells;
        QVArray* lower = at<QVDocxTableRow>(rows, r + 1)->cells;
        for (int32_t c = 0; c < std::min(upper->count(), lower->count()); ++c)
            at<QVDocxTableCell>(upper, c)->bottomBorder->removeSharedLines(at<QVDocxTableCell>(lower, c)->bottomBorder);
    }
    for (int32_t r = 0; r < rows->count(); ++r) {
        QVArray* cells = at<QVDocxTableRow>(rows, r)->cells;
        for (int32_t c = 0; c < cells->count(); ++c)
            at<QVDocxTableCell>(cells, c)->analyzeBorders();
    }

    // Nested tables go to every cell holding their corner (edges included).
    for (int32_t k = 0; k < qv_countOf(area->childAreas); ++k) {
        auto* childArea = at<QVDocxTableArea>(area->childAreas, k);
        if (childArea == area)
            continue;
        QVDocxTable* child = tableWithArea(childArea, page);
        child->parentTable = table;
        table->nestedTables->addObject(child);
        child->release();
        const float px = child->tableFrame.origin.x + 2.0f, py = child->tableFrame.origin.y + 2.0f;
        for (int32_t r = 0; r < rows->count(); ++r) {
            QVArray* cells = at<QVDocxTableRow>(rows, r)->cells;
            for (int32_t c = 0; c < cells->count(); ++c) {
                QVDocxTableCell* cell = at<QVDocxTableCell>(cells, c);
                if (containsPoint(cell->frame, px, py))
                    cell->nestedTables->addObject(child);
            }
        }
    }

    // Text: a run goes to the cell holding more than half of it; one that no
    // cell holds so much of (shown across an edge no rule draws, half on
    // either side) to the cell holding most of it, the first of equals, so
    // that its text, which leaves the page's flow, is not lost.
    for (int32_t k = 0; k < qv_countOf(table->textRuns); ++k) {
        auto* run = at<QVDocxRun>(table->textRuns, k);
        const QVRect f = shownFrame(run);
        const float half = 0.5f * qv_rectArea(f);
        QVDocxTableCell* most = nullptr;
        float mostArea = 0.0f;
        bool taken = false;
        for (int32_t r = 0; r < rows->count(); ++r) {
            QVArray* cells = at<QVDocxTableRow>(rows, r)->cells;
            for (int32_t c = 0; c < cells->count(); ++c) {
                QVDocxTableCell* cell = at<QVDocxTableCell>(cells, c);
                const float area = qv_rectArea(QVRectIntersection(f, cell->frame));
                if (area > half) {
                    cell->addTextRun(run);
                    taken = true;
                }
                if (area > mostArea) {
                    most = cell;
                    mostArea = area;
                }
            }
        }
        if (!taken && most)
            most->addTextRun(run);
    }

    // Fill shapes: filled runs covering a cell's central rectangle.
    for (int32_t k = 0; k < qv_countOf(area->lineRuns); ++k) {
        auto* run = pathRunAt(area->lineRuns, k);
        const QVRect f = run->frame();
        if (!run->info || !run->info->filled || !(f.size.width > 3.0f) || !(f.size.height > 3.0f))
            continue;
        for (int32_t r = 0; r < rows->count(); ++r) {
            QVArray* cells = at<QVDocxTableRow>(rows, r)->cells;
            for (int32_t c = 0; c < cells->count(); ++c) {
                QVDocxTableCell* cell = at<QVDocxTableCell>(cells, c);
                const QVRect cf = cell->frame;
                const QVRect centre{{cf.origin.x + cf.size.width / 4.0f, cf.origin.y + cf.size.height / 4.0f},
                                    {cf.size.width / 2.0f, cf.size.height / 2.0f}};
                if (QVRectContainsRect(f, centre) && cell->fillShapes->indexOfObject(run) < 0)
                    cell->fillShapes->addObject(run);
            }
        }
    }
    return table;
}

void QVDocxTable::placeCommon()
{
    tableProperties.leftFromText = tableProperties.rightFromText = 0.0f;
    tableProperties.topFromText = tableProperties.bottomFromText = 0.0f;
    tableProperties.justification = kQVDocxJustifyLeft;
    tableProperties.indentType = kQVDocxWidthDxa;
    tableProperties.setStyle("NULL");
    tableProperties.setCaption("NULL");
}

void QVDocxTable::placeInFlow()
{
    placeCommon();
    inTextBox = 0;
    tableProperties.vertAnchor = tableProperties.horzAnchor = 0;
    tableProperties.tblpX = tableProperties.tblpY = 0.0f;
    const float left = columnRect.origin.x > 0.0f ? columnRect.origin.x : sectionProperties.marginLeft;
    // Readers put the inner side of the left border at the indent: the
    // border's middle, where the table's side was drawn, is half its width
    // further out.
    tableProperties.indent = tableFrame.origin.x - left + 0.5f * drawnWidth(tableProperties.borders.borders[QVDocxBorders::Left]);
}

void QVDocxTable::placeAtPagePosition()
{
    placeCommon();
    inTextBox = 0;
    tableProperties.vertAnchor = tableProperties.horzAnchor = 2;
    tableProperties.tblpX = tableFrame.origin.x;
    tableProperties.tblpY = tableFrame.origin.y;
    if (parentTable) {
        tableProperties.tblpX -= sectionProperties.marginLeft;
        tableProperties.tblpY -= sectionProperties.marginTop;
    }
    tableProperties.indent = 0.0f;
}

void QVDocxTable::placeInTextBox()
{
    placeCommon();
    inTextBox = 1;
    tableProperties.vertAnchor = tableProperties.horzAnchor = 0;
    tableProperties.tblpX = tableProperties.tblpY = 0.0f;
    tableProperties.indent = tableProperties.borders.borders[QVDocxBorders::Left].width;
}

void QVDocxTable::prepareGrid()
{
    spaceSpread = false;
    placeAtPagePosition();
    tableProperties.borders.setTableDefaults();
    tableProperties.rowCount = tableProperties.columnCount = 0;
    if (rows->count() > 0) {
        const QVArray* firstCells = at<QVDocxTableRow>(rows, 0)->cells;
        tableProperties.rowCount = rows->count();
        tableProperties.columnCount = firstCells->count();
        // The grid holds as many widths as the first row has cells.
        grid.columnCount = firstCells->count();
        grid.columnWidths.assign(static_cast<size_t>(grid.columnCount), 0.0f);
        for (int32_t k = 0; k < grid.columnCount; ++k)
            grid.columnWidths[static_cast<size_t>(k)] = at<QVDocxTableCell>(firstCells, k)->frame.size.width;
    }
    for (int32_t r = 0; r < rows->count(); ++r) {
        QVDocxTableRow* row = at<QVDocxTableRow>(rows, r);
        for (int32_t c = 0; c < row->cells->count(); ++c)
            at<QVDocxTableCell>(row->cells, c)->applyBordersAndShading();
        row->prepare();
    }
    layoutCells();
    fitColumnsToText();
    qv_release(textBoxInfo);
    textBoxInfo = new QVDocxRunPictInfo();
    textBoxInfo->x = tableFrame.origin.x;
    textBoxInfo->y = tableFrame.origin.y;
    textBoxInfo->width = tableFrame.size.width;
    textBoxInfo->height = tableFrame.size.height;
}

void QVDocxTable::layoutCells()
{
    findCellGroups();
    for (int32_t r = 0; r < rows->count(); ++r) {
        QVArray* cells = at<QVDocxTableRow>(rows, r)->cells;
        for (int32_t c = 0; c < cells->count(); ++c)
            at<QVDocxTableCell>(cells, c)->layoutContent();
    }
    for (int32_t g = 0; g < cellGroups->count(); ++g)
        at<QVDocxTableCellGroup>(cellGroups, g)->layoutContent();

    if (rows->count() == 0 || at<QVDocxTableRow>(rows, 0)->cells->count() == 0)
        return;
    const QVArray* lastCells = at<QVDocxTableRow>(rows, rows->count() - 1)->cells;
    if (lastCells->count() == 0)
        return;
    const QVDocxBorder* tl = at<QVDocxTableCell>(at<QVDocxTableRow>(rows, 0)->cells, 0)->cellProperties.borders.borders;
    const QVDocxBorder* br = at<QVDocxTableCell>(lastCells, lastCells->count() - 1)->cellProperties.borders.borders;
    QVDocxBorder* t = tableProperties.borders.borders;
    t[QVDocxBorders::Top] = tl[QVDocxBorders::Top];
    t[QVDocxBorders::Left] = tl[QVDocxBorders::Left];
    t[QVDocxBorders::Bottom] = br[QVDocxBorders::Bottom];
    t[QVDocxBorders::Right] = br[QVDocxBorders::Right];
    const QVDocxBorder single{2, 1.0f, {0, 0, 0, 255}, false, 0.0f};
    t[QVDocxBorders::InsideV] = br[QVDocxBorders::Left].style >= 2    ? br[QVDocxBorders::Left]
                              : tl[QVDocxBorders::Right].style >= 2 ? tl[QVDocxBorders::Right]
                                                                      : single;
    t[QVDocxBorders::InsideH] = br[QVDocxBorders::Top].style >= 2      ? br[QVDocxBorders::Top]
                              : tl[QVDocxBorders::Bottom].style >= 2 ? tl[QVDocxBorders::Bottom]
                                                                       : single;
}

void QVDocxTable::fitColumnsToText()
{
    const auto n = static_cast<size_t>(std::max(0, grid.columnCount));
    if (n == 0 || grid.columnWidths.size() < n)
        return;
    std::vector<float>& width = grid.columnWidths;
    std::vector<float> need(n, 0.0f);
    for (int32_t r = 0; r < qv_countOf(rows); ++r) {
        const QVArray* cells = at<QVDocxTableRow>(rows, r)->cells;
        for (int32_t c = 0; c < qv_countOf(cells); ++c) {
            const QVDocxTableCell* cell = at<QVDocxTableCell>(cells, c);
            if (!cell->group && cell->column >= 0 && static_cast<size_t>(cell->column) < n)
                need[static_cast<size_t>(cell->column)] =
                    std::max(need[static_cast<size_t>(cell->column)], cell->widthForText());
        }
    }
    // A column short of room takes it from the column on its right, then
    // the one on its left, as far as they can spare it and keep half their
    // width (their rules move, the table's sides stay); what they cannot
    // give widens the table.
    bool changed = false;
    for (size_t k = 0; k < n; ++k) {
        float short_ = need[k] - width[k];
        if (!(short_ > kWidthTolerance))
            continue;
        changed = true;
        for (size_t other : {k + 1, k == 0 ? n : k - 1}) {
            if (other >= n || !(short_ > 0.0f))
                continue;
            const float spare = std::min(width[other] - need[other], 0.5f * width[other]);
            const float take = std::min(short_, std::max(0.0f, spare));
            width[other] -= take;
            width[k] += take;
            short_ -= take;
        }
        if (short_ > 0.0f)
            width[k] += short_;
    }
    // A merged cell's text needs the columns it spans together: the last of
    // them takes what they lack.
    for (int32_t g = 0; g < qv_countOf(cellGroups); ++g) {
        const QVDocxTableCellGroup* group = at<QVDocxTableCellGroup>(cellGroups, g);
        const auto first = static_cast<size_t>(std::max(0, group->column));
        const size_t end = std::min(n, first + static_cast<size_t>(std::max(1, group->columnSpan)));
        if (first >= end)
            continue;
        float spanned = 0.0f;
        for (size_t k = first; k < end; ++k)
            spanned += width[k];
        const float short_ = group->widthForText() - spanned;
        if (short_ > kWidthTolerance) {
            width[end - 1] += short_;
            changed = true;
        }
    }
    if (!changed)
        return;
    for (int32_t r = 0; r < qv_countOf(rows); ++r) {
        QVArray* cells = at<QVDocxTableRow>(rows, r)->cells;
        for (int32_t c = 0; c < qv_countOf(cells); ++c) {
            QVDocxTableCell* cell = at<QVDocxTableCell>(cells, c);
            if (cell->column >= 0 && static_cast<size_t>(cell->column) < n)
                cell->cellProperties.width = width[static_cast<size_t>(cell->column)];
        }
    }
    for (int32_t g = 0; g < qv_countOf(cellGroups); ++g) {
        QVDocxTableCellGroup* group = at<QVDocxTableCellGroup>(cellGroups, g);
        const auto first = static_cast<size_t>(std::max(0, group->column));
        const size_t end = std::min(n, first + static_cast<size_t>(std::max(1, group->columnSpan)));
        float spanned = 0.0f;
        for (size_t k = first; k < end; ++k)
            spanned += width[k];
        group->cellProperties.width = spanned;
    }
}

QVDocxParagraph* QVDocxTable::firstParagraph()
{
    if (cachedFirstParagraph)
        return cachedFirstParagraph;
    for (int32_t r = 0; r < rows->count(); ++r)
        if (QVDocxParagraph* paragraph = at<QVDocxTableRow>(rows, r)->firstParagraph())
            return paragraph;
    return nullptr;
}

} // namespace qv
