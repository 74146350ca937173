/*
 * Collects the number formats, fonts, fills, borders and cell formats of a workbook and writes
 * them as xl/styles.xml. The lookups return the index or id of a matching entry and append one
 * when none matches, so cells that look alike share a format: xfIndexForStringItem builds a font,
 * gets its index from fontIndexForFont and passes it to xfIndexFor. writeStylesXML emits the lists
 * in index order without taking the lookups' mutexes, so it has to run after the last lookup.
 * Separate functions turn column numbers into letters and derive the alignment of a column's cells
 * from their frames.
 */
#include "excel/QVExcelStyle.h"

#include "excel/QVExcelRun.h"
#include "excel/QVExcelSharedContext.h"
#include "excel/QVExcelSheet.h"
#include "foundation/QVArray.h"
#include "foundation/QVColor.h"
#include "foundation/QVFileUtil.h"
#include "foundation/QVString.h"
#include "foundation/QVXMLFileWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace qv {

namespace {

constexpr const char* kSpreadsheetML = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
// Format 49 is built into SpreadsheetML as "@", plain text, so it needs no entry in numFmts.
constexpr int32_t kTextNumberFormat = 49;

// N is taken from the array itself, so the copy always fits: a longer text is cut to N - 1 bytes
// plus the terminator, and null gives an empty string.
template <size_t N>
void copyText(char (&out)[N], const char* text)
{
    std::snprintf(out, N, "%s", text ? text : "");
}

// Expects a component from 0 to 1 and cuts off the fraction: 0.5 gives 127.5, so 127, written as
// 7F. The mask holds the result to the two hex digits the color attributes have room for.
int colorByte(float component)
{
    return static_cast<int>(component * 255.0f) & 0xFF;
}

// The cell font of a property under the format style; the property takes
// the font's name (style 2) and, when `takeSize`, its size.
QVExcelStyleFont* newCellFont(QVExcelRunTextProperty* p, bool takeSize, bool darkenInPlace)
{
    const int32_t formatStyle = qv_excelFormatStyle();
    // The property is renamed before its name is copied into the record below, so under style 2
    // both say Arial.
    if (formatStyle == 2) {
        QVString* arial = new QVString(-1, "Arial");
        QVExcelRunTextProperty::setName(&p->fontName, arial);
        arial->release();
    }
    // Style 0 keeps the run's own size but goes no lower than 6 points (4.5 becomes 6, 11 stays
    // 11); the other styles set each cell at 10.
    const double size = formatStyle == 0 ? std::max(6.0, p->fontSize) : 10.0;
    // Darkening works on a copy; the property sees the result only through the block below, which
    // replaces its color object with a new one.
    QVColor* color = p->color ? new QVColor(*p->color) : new QVColor();
    if (!qv_excelKeepsLightColors())
        qv_darkenLightColor(color, 0.3f);
    if (takeSize)
        p->fontSize = size;
    if (darkenInPlace || takeSize) {
        qv_release(p->color);
        p->color = new QVColor(*color);
    }
    // The caller owns the returned font and releases it once it is registered.
    auto* font = new QVExcelStyleFont();
    if (p->fontName && p->fontName->length > 0)
        copyText(font->record.name, p->fontName->bytes);
    font->record.size = size;
    // Style 2 drops bold and italic in the cell font only; the property's own flags stay as they
    // were.
    font->record.bold = formatStyle == 2 ? 0 : p->isBold;
    font->record.italic = formatStyle == 2 ? 0 : p->isItalic;
    font->setColor(color);
    color->release();
    return font;
}

} // namespace

// --- style objects ----------------------------------------------------------

QVExcelStyleNumFmt::QVExcelStyleNumFmt(int32_t id, QVString* code) : numFmtId(id), formatCode(qv_retain(code)) {}

QVExcelStyleNumFmt::~QVExcelStyleNumFmt()
{
    qv_release(formatCode);
}

const char* QVExcelStyleNumFmt::staticClassName() const
{
    return "QVExcelStyleNumFmt";
}

QVExcelStyleFont::QVExcelStyleFont() : color(new QVColor()) {}

QVExcelStyleFont::~QVExcelStyleFont()
{
    qv_release(color);
}

const char* QVExcelStyleFont::staticClassName() const
{
    return "QVExcelStyleFont";
}

// Takes a copy, so the caller keeps its own color. Null gives a default color, which keeps `color`
// non-null for isEqualToFont and writeStylesXML, as both read it unchecked.
void QVExcelStyleFont::setColor(const QVColor* c)
{
    qv_release(color);
    color = c ? new QVColor(*c) : new QVColor();
}

// Compares with tolerances, so that rounding noise in sizes and colors does not fill the list with
// near copies. Sizes of 10 and 10.05 are equal; color components of 100/255 and 102/255 differ by
// about 0.008 and are equal, while 100/255 and 103/255 differ by about 0.012 and are not. Names
// have to match exactly, including case.
bool QVExcelStyleFont::isEqualToFont(const QVExcelStyleFont* other) const
{
    // Put as "not within" instead of "greater than", so that a NaN size counts as different; the
    // color test below does the same.
    if (!other || !(std::fabs(record.size - other->record.size) <= 0.1))
        return false;
    if (std::strcmp(record.name, other->record.name) != 0)
        return false;
    if (color->kind != other->color->kind)
        return false;
    const float a[8] = {color->red, color->green, color->blue, color->alpha,
                        color->extra[0], color->extra[1], color->extra[2], color->extra[3]};
    const float b[8] = {other->color->red, other->color->green, other->color->blue, other->color->alpha,
                        other->color->extra[0], other->color->extra[1], other->color->extra[2],
                        other->color->extra[3]};
    for (int i = 0; i < 8; ++i)
        if (!(std::fabs(a[i] - b[i]) <= 0.01f))
            return false;
    return record.bold == other->record.bold && record.italic == other->record.italic;
}

QVExcelStyleFill::QVExcelStyleFill(const char* pattern)
{
    copyText(patternType, pattern);
}

QVExcelStyleFill::~QVExcelStyleFill()
{
    qv_release(fillColor);
}

const char* QVExcelStyleFill::staticClassName() const
{
    return "QVExcelStyleFill";
}

const char* QVExcelStyleBorder::staticClassName() const
{
    return "QVExcelStyleBorder";
}

const char* QVExcelStyleXf::staticClassName() const
{
    return "QVExcelStyleXf";
}

// The format index is a position in cellStyleXfs, the base formats, not in cellXfs, the formats
// that cells refer to.
QVExcelStyleCellStyle::QVExcelStyleCellStyle(const char* styleName, int32_t formatIndex, int32_t builtin)
    : xfId(formatIndex), builtinId(builtin)
{
    copyText(name, styleName);
}

const char* QVExcelStyleCellStyle::staticClassName() const
{
    return "QVExcelStyleCellStyle";
}

// --- registry ---------------------------------------------------------------

QVExcelStyle::QVExcelStyle()
    : numFmts(new QVArray()), fonts(new QVArray()), fills(new QVArray()), borders(new QVArray()),
      cellStyleXfs(new QVArray()), cellXfs(new QVArray()), cellStyles(new QVArray()), dxfs(new QVArray()),
      tableStyles(new QVArray())
{
    // Font 0 is the fallback that xfIndexForStringItem gives to cells whose runs differ. Here and
    // below the list holds its own reference, so the local one is released after adding.
    auto* font = new QVExcelStyleFont();
    fonts->addObject(font);
    font->release();
    // Spreadsheet programs treat fills 0 and 1 as none and gray125 whatever the file says, so
    // these two come first and in this order. A fill with a meaning of its own can start at index
    // 2.
    for (const char* pattern : {"none", "gray125"}) {
        auto* fill = new QVExcelStyleFill(pattern);
        fills->addObject(fill);
        fill->release();
    }
    auto* border = new QVExcelStyleBorder();
    borders->addObject(border);
    border->release();
    // Gives each list an entry 0: the base format that the Normal style points to, and the cell
    // format that applies to a cell written without a style index.
    for (QVArray* list : {cellStyleXfs, cellXfs}) {
        auto* xf = new QVExcelStyleXf();
        xf->applyAlignment = 1;
        list->addObject(xf);
        xf->release();
    }
    // Readers take the workbook's default format from the style named
    // Normal; without it some of them fall back on a default of their own.
    auto* normal = new QVExcelStyleCellStyle("Normal", 0, 0);
    cellStyles->addObject(normal);
    normal->release();
}

QVExcelStyle::~QVExcelStyle()
{
    for (QVArray* list : {numFmts, fonts, fills, borders, cellStyleXfs, cellXfs, cellStyles, dxfs, tableStyles})
        qv_release(list);
}

const char* QVExcelStyle::staticClassName() const
{
    return "QVExcelStyle";
}

// Returns the id of a format code, adding the code when it is new; -1 for null. The result is an
// id and not a position in the list, unlike the font and cell format lookups.
int32_t QVExcelStyle::numFmtIdForFormatCode(const QVString* code)
{
    if (!code)
        return -1;
    std::lock_guard<std::mutex> lock(numFmtsMutex);
    std::vector<int32_t> used;
    for (int32_t i = 0; i < numFmts->count(); ++i) {
        auto* entry = static_cast<QVExcelStyleNumFmt*>(numFmts->objectAtIndex(i));
        if (entry->formatCode && entry->formatCode->isEqualToString(code))
            return entry->numFmtId;
        used.push_back(entry->numFmtId);
    }
    // Takes the lowest free id from 176 up, clear of the built-in formats, whose ids lie below
    // 164. With 176 and 177 in use, a new code gets 178.
    int32_t id = 176;
    while (std::find(used.begin(), used.end(), id) != used.end())
        ++id;
    // The entry keeps a copy, so a later change to the caller's string cannot alter a code already
    // registered.
    QVString* stored = code->copy();
    auto* entry = new QVExcelStyleNumFmt(id, stored);
    stored->release();
    numFmts->addObject(entry);
    entry->release();
    return id;
}

// Returns the index of the first font equal within the tolerances, or appends this one; -1 for
// null. Search and append share one lock, so two threads cannot both add the same font. The list
// takes the object itself and not a copy: the caller may release its reference but must not change
// the font afterwards, since its index has been handed out.
int32_t QVExcelStyle::fontIndexForFont(QVExcelStyleFont* font)
{
    if (!font)
        return -1;
    std::lock_guard<std::mutex> lock(fontsMutex);
    for (int32_t i = 0; i < fonts->count(); ++i) {
        if (static_cast<QVExcelStyleFont*>(fonts->objectAtIndex(i))->isEqualToFont(font))
            return i;
    }
    fonts->addObject(font);
    return fonts->count() - 1;
}

// Finds a cell format by number format, font, fill and alignment, or appends one and returns its
// index. The ids must already come from their own lists, because nothing here checks them. Only
// cellXfsMutex is held, and the font lookup has released its lock by then, so the two locks are
// never nested.
int32_t QVExcelStyle::xfIndexFor(int32_t numFmtId, int32_t fontId, int32_t fillId,
                                 const QVExcelStyleAlignment& alignment)
{
    std::lock_guard<std::mutex> lock(cellXfsMutex);
    for (int32_t i = 0; i < cellXfs->count(); ++i) {
        auto* xf = static_cast<QVExcelStyleXf*>(cellXfs->objectAtIndex(i));
        if (xf->numFmtId == numFmtId && xf->fontId == fontId && xf->fillId == fillId &&
            std::strcmp(xf->alignment.horizontal, alignment.horizontal) == 0 &&
            std::strcmp(xf->alignment.vertical, alignment.vertical) == 0 &&
            xf->alignment.wrapText == alignment.wrapText)
            return i;
    }
    // The border and the base format are no parameters and keep the defaults of a new object.
    auto* xf = new QVExcelStyleXf();
    xf->numFmtId = numFmtId;
    xf->fontId = fontId;
    xf->fillId = fillId;
    xf->applyAlignment = 1;
    xf->alignment = alignment;
    cellXfs->addObject(xf);
    xf->release();
    return cellXfs->count() - 1;
}

// Registers the font with the size, color and style the property holds now, without the format
// style's changes and without altering the property. The index is dropped, as the point is only
// that the font is in the list. fontIdForRunText rewrites the property, so a call after it
// registers the adjusted values instead.
void QVExcelStyle::registerRunFont(const QVExcelRunTextProperty* property)
{
    if (!property)
        return;
    auto* font = new QVExcelStyleFont();
    if (property->fontName && property->fontName->length > 0)
        copyText(font->record.name, property->fontName->bytes);
    font->record.size = property->fontSize;
    font->record.bold = property->isBold;
    font->record.italic = property->isItalic;
    font->setColor(property->color);
    fontIndexForFont(font);
    font->release();
}

// Returns the font index for a single run, -1 without a run or property. The run's property takes
// on the cell font's size and color, and under style 2 its name, so whatever reads the property
// later sees the adjusted values.
int32_t QVExcelStyle::fontIdForRunText(QVExcelRunText* run)
{
    if (!run || !run->property)
        return -1;
    QVExcelStyleFont* font = newCellFont(run->property, true, true);
    const int32_t index = fontIndexForFont(font);
    font->release();
    return index;
}

// Returns the cell format for a text item: text number format, fill 0, the given horizontal
// alignment and vertical centering. An item without runs, or whose first run has no property,
// gives -1, the value for which QVExcelCell writes no style attribute.
int32_t QVExcelStyle::xfIndexForStringItem(QVExcelStringItem* item, int32_t horizontalIndex)
{
    if (!item || qv_countOf(item->runTextArray) == 0)
        return -1;
    auto* first = static_cast<QVExcelRunText*>(item->runTextArray->objectAtIndex(0));
    if (!first->property)
        return -1;
    // The comparison has to finish before newCellFont runs, because that changes the first run's
    // color and possibly its name, and runs that matched would then look different.
    bool mixed = false;
    for (int32_t i = 1; i < item->runTextArray->count(); ++i) {
        auto* run = static_cast<QVExcelRunText*>(item->runTextArray->objectAtIndex(i));
        if (!QVExcelRunTextProperty::isEqualToProperty(first->property, run->property))
            mixed = true;
    }
    // One cell format can name only one font, so runs that differ leave the cell on font 0. With a
    // common format, the first run's property takes the adjusted color but keeps its own size.
    int32_t fontIndex = 0;
    if (!mixed) {
        QVExcelStyleFont* font = newCellFont(first->property, false, true);
        fontIndex = fontIndexForFont(font);
        font->release();
    }
    QVExcelStyleAlignment alignment;
    // An index out of range is moved to the nearest end: -1 gives left, 5 gives right.
    copyText(alignment.horizontal, kQVExcelHorizontalAlignments[std::clamp(horizontalIndex, 0, 2)]);
    copyText(alignment.vertical, "center");
    alignment.wrapText = 0;
    return xfIndexFor(kTextNumberFormat, fontIndex, 0, alignment);
}

// Writes the whole part in one go and returns what endDocument reports. SpreadsheetML fixes the
// order of the sections, from numFmts to tableStyles, so a new section has to go in at its place
// and not simply at the end.
bool QVExcelStyle::writeStylesXML(const QVString* workFolder) const
{
    // Frees the autoreleased path strings on return; the writer is owned here and released by
    // hand.
    QVAutoreleaseScope pool;
    QVString* folder = QVString::stringWithStringAndFormat(workFolder, "/xl");
    qv_makeSureDirectoryExists(folder);
    QVString* path = QVString::stringWithStringAndFormat(workFolder, "/xl/styles.xml");
    auto* w = new QVXMLFileWriter(path, true);
    w->startDocument("UTF-8", "1.0", "yes");
    w->startElement("styleSheet");
    w->writeAttribute("xmlns", kSpreadsheetML);
    if (numFmts->count() > 0) {
        w->startElement("numFmts");
        w->writeAttributeFormat("count", "%d", numFmts->count());
        for (int32_t i = 0; i < numFmts->count(); ++i) {
            auto* entry = static_cast<QVExcelStyleNumFmt*>(numFmts->objectAtIndex(i));
            w->startElement("numFmt");
            w->writeAttributeFormat("numFmtId", "%d", entry->numFmtId);
            w->writeAttribute("formatCode", entry->formatCode && entry->formatCode->bytes ? entry->formatCode->bytes : "");
            w->endElement();
        }
        w->endElement();
    }
    if (fonts->count() > 0) {
        w->startElement("fonts");
        w->writeAttributeFormat("count", "%d", fonts->count());
        // A cell format's fontId is the position of the font element, so nothing may be skipped or
        // sorted here. The same holds for fills, borders and both xf lists.
        for (int32_t i = 0; i < fonts->count(); ++i) {
            auto* font = static_cast<QVExcelStyleFont*>(fonts->objectAtIndex(i));
            w->startElement("font");
            w->startElement("sz");
            // Whole points only: 9.6 is written as 10, so fonts that are separate entries in the
            // list can end up with the same size in the file.
            w->writeAttributeFormat("val", "%0.0f", font->record.size);
            w->endElement();
            w->startElement("color");
            // The leading FF is a fixed opaque alpha; the color's own alpha is not written.
            w->writeAttributeFormat("rgb", "FF%02X%02X%02X", colorByte(font->color->red),
                                    colorByte(font->color->green), colorByte(font->color->blue));
            w->endElement();
            w->startElement("name");
            // A run without a font name leaves the record's name empty, and Arial stands in for
            // it.
            w->writeAttribute("val", font->record.name[0] ? font->record.name : "Arial");
            w->endElement();
            w->startElement("b");
            w->writeAttributeFormat("val", "%d", font->record.bold);
            w->endElement();
            w->startElement("i");
            w->writeAttributeFormat("val", "%d", font->record.italic);
            w->endElement();
            w->endElement();
        }
        w->endElement();
    }
    if (fills->count() > 0) {
        w->startElement("fills");
        w->writeAttributeFormat("count", "%d", fills->count());
        for (int32_t i = 0; i < fills->count(); ++i) {
            auto* fill = static_cast<QVExcelStyleFill*>(fills->objectAtIndex(i));
            w->startElement("fill");
            w->startElement("patternFill");
            w->writeAttribute("patternType", fill->patternType);
            if (fill->fillColor) {
                w->startElement("fgColor");
                w->writeAttributeFormat("rgb", "FF%02X%02X%02X", colorByte(fill->fillColor->red),
                                        colorByte(fill->fillColor->green), colorByte(fill->fillColor->blue));
                w->endElement();
            }
            w->endElement();
            w->endElement();
        }
        w->endElement();
    }
    if (borders->count() > 0) {
        // The format wants the sides in this order, and the index also selects border->sides, so
        // the names and that array have to stay in step.
        static const char* const kSides[5] = {"left", "right", "top", "bottom", "diagonal"};
        w->startElement("borders");
        w->writeAttributeFormat("count", "%d", borders->count());
        for (int32_t i = 0; i < borders->count(); ++i) {
            auto* border = static_cast<QVExcelStyleBorder*>(borders->objectAtIndex(i));
            w->startElement("border");
            for (int s = 0; s < 5; ++s) {
                // The side's element is written even when it has neither style nor color; an empty
                // element means no line there.
                w->startElement(kSides[s]);
                if (border->sides[s].style[0])
                    w->writeAttribute("style", border->sides[s].style);
                if (border->sides[s].rgb[0]) {
                    w->startElement("color");
                    // Copied as stored, so the string must already hold the full value with its
                    // alpha digits, unlike the font and fill colors, which are put together from
                    // components.
                    w->writeAttribute("rgb", border->sides[s].rgb);
                    w->endElement();
                }
                w->endElement();
            }
            w->endElement();
        }
        w->endElement();
    }
    // Shared by both xf lists. A flag of zero is left out instead of being written as 0.
    auto writeApplyFlags = [w](const QVExcelStyleXf* xf) {
        if (xf->applyFont)
            w->writeAttributeFormat("applyFont", "%d", xf->applyFont);
        if (xf->applyNumberFormat)
            w->writeAttributeFormat("applyNumberFormat", "%d", xf->applyNumberFormat);
        if (xf->applyFill)
            w->writeAttributeFormat("applyFill", "%d", xf->applyFill);
        if (xf->applyBorder)
            w->writeAttributeFormat("applyBorder", "%d", xf->applyBorder);
        if (xf->applyAlignment)
            w->writeAttributeFormat("applyAlignment", "%d", xf->applyAlignment);
        if (xf->applyProtection)
            w->writeAttributeFormat("applyProtection", "%d", xf->applyProtection);
    };
    // Base formats carry no xfId; the entries of cellXfs below use theirs to point into this list.
    if (cellStyleXfs->count() > 0) {
        w->startElement("cellStyleXfs");
        w->writeAttributeFormat("count", "%d", cellStyleXfs->count());
        for (int32_t i = 0; i < cellStyleXfs->count(); ++i) {
            auto* xf = static_cast<QVExcelStyleXf*>(cellStyleXfs->objectAtIndex(i));
            w->startElement("xf");
            w->writeAttributeFormat("numFmtId", "%d", xf->numFmtId);
            w->writeAttributeFormat("fontId", "%d", xf->fontId);
            w->writeAttributeFormat("fillId", "%d", xf->fillId);
            w->writeAttributeFormat("borderId", "%d", xf->borderId);
            writeApplyFlags(xf);
            w->startElement("alignment");
            if (xf->alignment.vertical[0])
                w->writeAttribute("vertical", xf->alignment.vertical);
            if (xf->alignment.horizontal[0])
                w->writeAttribute("horizontal", xf->alignment.horizontal);
            w->endElement();
            w->endElement();
        }
        w->endElement();
    }
    // Wrapping is decided here, for the whole workbook: under style 0 each cell format gets
    // wrapText, whatever its alignment record says, and under the other styles none does.
    const bool wrapAlways = qv_excelFormatStyle() == 0;
    if (cellXfs->count() > 0) {
        w->startElement("cellXfs");
        w->writeAttributeFormat("count", "%d", cellXfs->count());
        for (int32_t i = 0; i < cellXfs->count(); ++i) {
            auto* xf = static_cast<QVExcelStyleXf*>(cellXfs->objectAtIndex(i));
            w->startElement("xf");
            w->writeAttributeFormat("numFmtId", "%d", xf->numFmtId);
            w->writeAttributeFormat("fontId", "%d", xf->fontId);
            w->writeAttributeFormat("fillId", "%d", xf->fillId);
            w->writeAttributeFormat("borderId", "%d", xf->borderId);
            w->writeAttributeFormat("xfId", "%d", xf->xfId);
            writeApplyFlags(xf);
            w->startElement("alignment");
            if (xf->alignment.horizontal[0])
                w->writeAttribute("horizontal", xf->alignment.horizontal);
            if (xf->alignment.vertical[0])
                w->writeAttribute("vertical", xf->alignment.vertical);
            if (xf->alignment.indent)
                w->writeAttributeFormat("indent", "%d", xf->alignment.indent);
            if (wrapAlways)
                w->writeAttribute("wrapText", "1");
            w->endElement();
            w->endElement();
        }
        w->endElement();
    }
    if (cellStyles->count() > 0) {
        w->startElement("cellStyles");
        w->writeAttributeFormat("count", "%d", cellStyles->count());
        for (int32_t i = 0; i < cellStyles->count(); ++i) {
            auto* style = static_cast<QVExcelStyleCellStyle*>(cellStyles->objectAtIndex(i));
            w->startElement("cellStyle");
            w->writeAttribute("name", style->name);
            w->writeAttributeFormat("xfId", "%d", style->xfId);
            w->writeAttributeFormat("builtinId", "%d", style->builtinId);
            w->endElement();
        }
        w->endElement();
    }
    // The counts are fixed at zero and the dxfs and tableStyles lists are not read, so filling
    // either list would need writing code here too.
    w->startElement("dxfs");
    w->writeAttribute("count", "0");
    w->endElement();
    w->startElement("tableStyles");
    w->writeAttribute("count", "0");
    w->writeAttribute("defaultTableStyle", "TableStyleMedium9");
    w->writeAttribute("defaultPivotStyle", "PivotStyleLight16");
    w->endElement();
    const bool written = w->endDocument();
    w->release();
    return written;
}

// --- column names -----------------------------------------------------------

std::string qv_excelColumnName(int32_t column)
{
    std::string name;
    // Counts in base 26 with digits A to Z and no zero, hence the step down by one before each
    // division. Column 28: 27 % 26 = 1 gives B, 27 / 26 = 1 goes on, 0 gives A in front, so "AB".
    // Column 26 gives "Z". Zero and negative numbers give an empty name.
    int64_t n = column;
    while (n > 0) {
        n -= 1;
        name.insert(name.begin(), static_cast<char>('A' + n % 26));
        n /= 26;
    }
    return name;
}

QVString* qv_excelColumnLetters(int32_t column)
{
    return QVString::stringWithCString(qv_excelColumnName(column).c_str());
}

// --- alignment of a column's cells -----------------------------------------

void UpdateColumnCellsAlignment(QVArray* cells)
{
    // Works in three steps: the single-column cells vote on whether the column lines up at its
    // left edge, middle or right edge; each of them is then aligned by that result; the cells
    // spanning several columns follow last. With fewer than two cells, or fewer than two that can
    // vote, all alignments stay as they were.
    if (qv_countOf(cells) < 2)
        return;
    struct Line {
        QVExcelCell* cell;
        float x, width, height;
    };
    std::vector<Line> lines;
    for (int32_t i = 0; i < cells->count(); ++i) {
        auto* cell = static_cast<QVExcelCell*>(cells->objectAtIndex(i));
        QVExcelStringItem* item = cell->stringItem;
        // A cell spanning columns has a frame that says nothing about this column's edges, so it
        // has no vote and is handled at the end. An item that gets past this test must have its
        // info set.
        if (!item || item->extraColumns > 0 || qv_countOf(item->runTextArray) == 0)
            continue;
        lines.push_back({cell, item->info->frameLeft, item->info->frameWidth, item->info->frameHeight});
    }
    if (lines.size() < 2)
        return;

    auto head = [](const Line& l) { return l.x; };
    auto middle = [](const Line& l) { return l.x + 0.5f * l.width; };
    auto tail = [](const Line& l) { return l.x + l.width; };
    // For each line, counts how many lines share its left edge, middle or right edge within 1.5
    // points, itself included, and keeps the best count with the position it was found at. Lines
    // at 100, 110 and 120 that all end at 150 score 1 for left edges, 1 for middles and 3 for
    // right edges, so the kind is 'T' with the value 150. The work grows with the square of the
    // number of lines.
    int headMax = 0, middleMax = 0, tailMax = 0;
    float headValue = 0, middleValue = 0, tailValue = 0;
    for (const Line& a : lines) {
        int h = 0, m = 0, t = 0;
        for (const Line& b : lines) {
            // Only lines of nearly the same height support each other, so a tall heading does not
            // vote together with the smaller body text.
            if (!(std::fabs(b.height - a.height) <= 0.5f))
                continue;
            if (std::fabs(head(b) - head(a)) <= 1.5f)
                ++h;
            if (std::fabs(middle(b) - middle(a)) <= 1.5f)
                ++m;
            if (std::fabs(tail(b) - tail(a)) <= 1.5f)
                ++t;
        }
        // Strictly greater, so on equal counts the position of the earlier line stands.
        if (h > headMax) {
            headMax = h;
            headValue = head(a);
        }
        if (m > middleMax) {
            middleMax = m;
            middleValue = middle(a);
        }
        if (t > tailMax) {
            tailMax = t;
            tailValue = tail(a);
        }
    }
    char kind;
    float value;
    // A tie goes to the left edge first and then to the right edge; the middle wins only when it
    // beats both.
    if (headMax >= middleMax && headMax >= tailMax) {
        kind = 'H';
        value = headValue;
    } else if (tailMax >= headMax && tailMax >= middleMax) {
        kind = 'T';
        value = tailValue;
    } else {
        kind = 'M';
        value = middleValue;
    }

    // The extent of the voting lines alone; the spanning cells are later measured against it but
    // do not widen it.
    float unionLeft = lines.front().x, unionRight = tail(lines.front());
    for (const Line& l : lines) {
        unionLeft = std::min(unionLeft, l.x);
        unionRight = std::max(unionRight, tail(l));
    }
    const float unionCenter = (unionRight - unionLeft) * 0.5f + unionLeft;
    constexpr float kTolerance = 3.0f;
    for (const Line& l : lines) {
        char c = 0;
        // The winning left edge is itself some line's x, so it is never left of unionLeft and the
        // test comes to x < value + 3. With the value 100, a line at 102 is left-aligned, as is
        // one starting further left, while one at 104 goes on to the fallback.
        if (kind == 'H' && std::max(unionLeft, value) + kTolerance > l.x)
            c = 'L';
        else if (kind == 'M' && std::fabs(middle(l) - value) <= kTolerance)
            c = 'C';
        else if (kind == 'T' && tail(l) > std::min(unionLeft, value) - kTolerance)
            c = 'R';
        // A line that misses the shared position is placed by its own position in the column. With
        // an extent of 100 to 200 and its center at 150, a line from 140 to 160 is centered, and
        // one from 165 to 195, its middle at 180, is set right.
        if (!c) {
            if (std::fabs(l.x - unionLeft) <= kTolerance)
                c = 'L';
            else if (std::fabs(l.x - unionRight) <= kTolerance)
                c = 'R';
            else if (std::fabs(middle(l) - unionCenter) <= kTolerance)
                c = 'C';
            else
                c = middle(l) > unionCenter ? 'R' : 'L';
        }
        // The numbers are indexes into kQVExcelHorizontalAlignments.
        l.cell->horizontalAlignment = c == 'L' ? 0 : c == 'C' ? 1 : 2;
    }
    // Spanning cells become left or right, never centered: right only when the text starts past
    // the column's center and reaches at least 5 points beyond its right end. With an extent of
    // 100 to 200, text from 160 to 230 is set right, while text from 160 to 190 or from 120 to 230
    // is set left.
    for (int32_t i = 0; i < cells->count(); ++i) {
        auto* cell = static_cast<QVExcelCell*>(cells->objectAtIndex(i));
        QVExcelStringItem* item = cell->stringItem;
        if (!item || item->extraColumns <= 0)
            continue;
        const float x = item->info->frameLeft;
        const float right = x + item->info->frameWidth;
        cell->horizontalAlignment = (x <= unionCenter || right < unionRight + 5.0f) ? 0 : 2;
    }
}

} // namespace qv
