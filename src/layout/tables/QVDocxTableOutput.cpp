// The writers of the table model: WordprocessingML tables (in the flow, in a
// VML text box, or nested in a cell) and plain text framed by two rules.
#include "convert/QVExporterShared.h"
#include "foundation/QVArray.h"
#include "foundation/QVString.h"
#include "foundation/QVTextFileWriter.h"
#include "foundation/QVXMLFileWriter.h"
#include "layout/paragraphs/QVDocxParagraph.h"
#include "layout/sections/QVDocxPage.h"
#include "layout/sections/QVDocxPageSection.h"
#include "layout/sections/QVDocxRunTextBox.h"
#include "layout/tables/QVDocxTable.h"
#include "word/QVDocxNamespaces.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace qv {

namespace {

template <typename T>
T* at(const QVArray* array, int32_t index)
{
    return static_cast<T*>(array->objectAtIndex(index));
}

// Two rules of 36 em dashes frame a table in the text output.
void writeRule(QVTextFileWriter* writer)
{
    std::fputs("\n", writer->file);
    for (int i = 0; i < 36; ++i)
        std::fputs("\xE2\x80\x94", writer->file);
}

} // namespace

// --- table -------------------------------------------------------------------

void QVDocxTable::prepareForOutput(int32_t outputKind)
{
    if (!spaceSpread && tableProperties.horzAnchor == 0 && rows->count() > 0) {
        const float extra = (spaceBefore + spaceAfter) / static_cast<float>(rows->count());
        if (std::fabs(extra) > 0.0f)
            for (int32_t r = 0; r < rows->count(); ++r)
                at<QVDocxTableRow>(rows, r)->rowProperties.height += extra;
        spaceSpread = true;
    }
    if (inTextBox == 1 && page && zOrder == 0)
        zOrder = page->pictureCounter++;
    for (int32_t r = 0; r < rows->count(); ++r) {
        QVDocxTableRow* row = at<QVDocxTableRow>(rows, r);
        row->owner = owner;
        row->prepareForOutput(outputKind);
    }
}

void QVDocxTable::writeDocx(QVXMLFileWriter* writer) const
{
    writeDocxVML(writer);
}

void QVDocxTable::writeDocxVML(QVXMLFileWriter* writer) const
{
    if (!writer)
        return;
    if (inTextBox != 1) {
        writeTableBody(writer);
        return;
    }
    writeTextBoxStart(writer);
    writeTableBody(writer);
    // A text box's content ends with a paragraph, as a cell's does.
    writer->writeEmptyElementNS(qv_nsWordprocessingML(), "p");
    writer->endElement(); // txbxContent
    writer->endElement(); // textbox
    writer->startElementNS(qv_nsWordVML(), "wrap");
    writer->writeAttribute("type", "none");
    writer->endElement();
    writer->endElement(); // shape
    writer->endElement(); // pict
    writer->endElement(); // r
}

void QVDocxTable::writeTextBoxStart(QVXMLFileWriter* writer) const
{
    QVAutoreleaseScope pool;
    const char* w = qv_nsWordprocessingML();
    const char* v = qv_nsVML();
    const float lw = tableProperties.borders.borders[QVDocxBorders::Left].width;
    const float tw = tableProperties.borders.borders[QVDocxBorders::Top].width;
    QVRect f = tableFrame;
    // Columns widened for their text widen the box with them.
    float columns = 0.0f;
    for (size_t k = 0; k < grid.columnWidths.size() && k < static_cast<size_t>(std::max(0, grid.columnCount)); ++k)
        columns += grid.columnWidths[k];
    f.size.width = std::max(f.size.width, columns);
    qv_startTextShape(writer, this, "Table", page ? page->pageOrder : 0, zOrder, 202, qv_writeTextBoxShapeType);
    auto* style = QVString::stringWithCString("");
    QVString::appendFormat(style, "position:%s;", "absolute");
    QVString::appendFormat(style, "left:%0.0f;", 0.0);
    QVString::appendFormat(style, "text-align:%s;", "left");
    QVString::appendFormat(style, "width:%0.0fpt;", std::max(0.0f, f.size.width + 2.0f * lw));
    QVString::appendFormat(style, "height:%0.0fpt;", std::max(0.0f, f.size.height + 2.0f * tw));
    QVString::appendFormat(style, "z-index:%ld;", zIndex());
    QVString::appendFormat(style, "mso-position-horizontal-relative:%s;", "page");
    // Readers put the inner side of the table's left border at the box's
    // side plus the table's indent (the left border's width) and the outer
    // side of its top border at the box's top: the box stands so that the
    // left border's middle falls where it was drawn and its top where the
    // table's top was.
    QVString::appendFormat(style, "margin-left:%0.2fpt;", f.origin.x - 0.5f * lw);
    // The box stands on the page where the table was drawn, not below its
    // anchor paragraph: a reader that lays the text above a little higher or
    // lower would move the whole table with it.
    QVString::appendFormat(style, "mso-position-vertical-relative:%s;", "page");
    QVString::appendFormat(style, "margin-top:%0.2fpt;", f.origin.y);
    QVString::appendFormat(style, "v-text-anchor:%s", "top");
    writer->writeAttribute("style", style->bytes);
    writer->writeAttribute("filled", "false");
    writer->writeAttribute("stroked", "false");
    writer->startElementNS(v, "textbox");
    writer->writeAttribute("inset", "0,0,0,0");
    writer->startElementNS(w, "txbxContent");
}

void QVDocxTable::writeTableBody(QVXMLFileWriter* writer) const
{
    const char* w = qv_nsWordprocessingML();
    writer->startElementNS(w, "tbl");
    tableProperties.writeDocx(writer);
    if (grid.columnCount > 0) {
        writer->startElementNS(w, "tblGrid");
        for (int32_t k = 0; k < grid.columnCount; ++k) {
            const float width = static_cast<size_t>(k) < grid.columnWidths.size() ? grid.columnWidths[static_cast<size_t>(k)] : 0.0f;
            writer->startElementNS(w, "gridCol");
            writer->writeAttributeNSFormat(w, "w", "%0.0f", width * 20.0f);
            writer->endElement();
        }
        writer->endElement();
    }
    for (int32_t r = 0; r < rows->count(); ++r) {
        at<QVDocxTableRow>(rows, r)->writeDocx(writer);
    }
    writer->endElement();
}

void QVDocxTable::writeText(QVTextFileWriter* writer, int) const
{
    if (!writer || !writer->file)
        return;
    if (inTextBox == 1)
        std::fputs("\n", writer->file);
    writeRule(writer);
    for (int32_t r = 0; r < rows->count(); ++r) {
        at<QVDocxTableRow>(rows, r)->writeText(writer, 0);
    }
    writeRule(writer);
    std::fputs("\n", writer->file);
    if (inTextBox == 1)
        std::fputs("\n", writer->file);
}

// --- row ---------------------------------------------------------------------

void QVDocxTableRow::prepareForOutput(int32_t outputKind)
{
    for (int32_t c = 0; c < cells->count(); ++c) {
        QVDocxTableCell* cell = at<QVDocxTableCell>(cells, c);
        cell->owner = owner;
        cell->prepareForOutput(outputKind);
        if (cell->group && cell->group->column == cell->column && cell->group->rowIndex == cell->rowIndex) {
            cell->group->owner = owner;
            cell->group->prepareForOutput(outputKind);
        }
    }
}

void QVDocxTableRow::writeDocx(QVXMLFileWriter* writer) const
{
    const char* w = qv_nsWordprocessingML();
    writer->startElementNS(w, "tr");
    // A row's height runs from the middle of its top border to the middle
    // of its bottom one, as the edges were drawn: readers draw the borders
    // inside it and grow an at-least row only for content that does not fit
    // between their halves.
    rowProperties.writeDocx(writer);
    for (int32_t c = 0; c < cells->count(); ++c) {
        at<QVDocxTableCell>(cells, c)->writeDocx(writer);
    }
    writer->endElement();
}

void QVDocxTableRow::writeText(QVTextFileWriter* writer, int inlineFlag) const
{
    if (!writer || !writer->file)
        return;
    if (inlineFlag == 0)
        std::fputs("\n", writer->file);
    for (int32_t c = 0; c < cells->count(); ++c) {
        at<QVDocxTableCell>(cells, c)->writeText(writer, 1);
    }
}

// --- cells -------------------------------------------------------------------

void QVDocxTableCell::prepareForOutput(int32_t outputKind)
{
    QVDocxTable* owningTable = table();
    if (qv_countOf(nestedTables) > 0 && owningTable) {
        // A nested table floats at its place relative to this cell.
        QVDocxSectionProperties s = owningTable->sectionProperties;
        s.marginLeft = frame.origin.x;
        s.marginTop = frame.origin.y;
        s.marginRight = s.pageWidth - (frame.origin.x + frame.size.width);
        s.marginBottom = s.pageHeight - (frame.origin.y + frame.size.height);
        for (int32_t k = 0; k < nestedTables->count(); ++k) {
            QVDocxTable* nested = at<QVDocxTable>(nestedTables, k);
            nested->sectionProperties = s;
            nested->prepareGrid();
            nested->owner = owner;
            nested->prepareForOutput(outputKind);
        }
    }
    for (int32_t s = 0; s < qv_countOf(sections); ++s) {
        QVDocxPageSection* section = at<QVDocxPageSection>(sections, s);
        section->owner = owner;
        section->prepareForOutput(outputKind);
    }
    emptyCellModel = row ? row->firstParagraph() : nullptr;
    if (!emptyCellModel && owningTable)
        emptyCellModel = owningTable->firstParagraph();
}

void QVDocxTableCell::writeDocx(QVXMLFileWriter* writer) const
{
    if (group) {
        if (column != group->column)
            return;
        if (rowIndex == group->rowIndex)
            group->writeDocx(writer);
        else
            group->writeDocxCoveredCell(writer);
        return;
    }
    writeDocxContent(writer);
}

void QVDocxTableCell::emptyParagraphProperties(QVDocxParagraphProperties& p, QVDocxRunProperties& r) const
{
    const QVDocxParagraph* model = emptyCellModel;
    if (model) {
        p = model->paragraphProperties;
        r = model->runProperties;
        if (p.justification == kQVDocxJustifyCenter)
            p.firstLineIndent = p.leftIndent = p.rightIndent = 0.0f;
    } else {
        p.setDefaults();
        r.setDefaults();
    }
    r.spacing = 0.0f;
    r.underline = 0;
    r.strike = 0;
    const QVDocxBorder* b = cellProperties.borders.borders;
    const float h = std::max(2.0f, (b[QVDocxBorders::Top].width + b[QVDocxBorders::Bottom].width) * 1.2f);
    // A thin row between thick borders leaves no room: the mark is kept
    // at a size Word can write instead of going negative.
    const float rowHeight = row ? row->frame.size.height : frame.size.height;
    const float avail = std::max(1.0f, rowHeight - h);
    if (p.lineSpacing > avail || p.spaceBefore + p.lineSpacing + p.spaceAfter > avail) {
        r.size = r.sizeCs = avail;
        p.lineSpacing = avail;
    }
}

void QVDocxTableCell::writeDocxContent(QVXMLFileWriter* writer) const
{
    const char* w = qv_nsWordprocessingML();
    QVDocxTable* owningTable = table();
    writer->startElementNS(w, "tc");
    QVDocxTableCellProperties properties = cellProperties;
    if (!hasSections() && row)
        if (QVDocxTableCellGroup* nearest = row->nearestContentGroup(this))
            properties.vAlign = nearest->cellProperties.vAlign;
    QVDocxTableProperties tableRecord{};
    if (owningTable)
        tableRecord = owningTable->tableProperties;
    else
        tableRecord.setDefaults();
    properties.writeDocx(writer, tableRecord, column, columnSpan, rowIndex, rowSpan);

    for (int32_t k = 0; k < qv_countOf(nestedTables); ++k)
        at<QVDocxTable>(nestedTables, k)->writeDocx(writer);

    // A cell ends with a paragraph: without one from its sections it gets
    // an empty one.
    int32_t written = 0;
    for (int32_t s = 0; s < qv_countOf(sections); ++s)
        written += at<QVDocxPageSection>(sections, s)->writeDocxParagraphs(writer);
    if (written == 0) {
        // One empty paragraph in the look of the row's (or table's) text,
        // no higher than the row leaves between its borders.
        QVDocxParagraphProperties p{};
        QVDocxRunProperties r{};
        emptyParagraphProperties(p, r);
        QVDocxSectionProperties none{};
        none.setDefaults();
        writer->startElementNS(w, "p");
        p.writeDocx(writer, r, none, 0, nullptr, false, false);
        writer->endElement();
    }
    writer->endElement();
}

void QVDocxTableCell::writeText(QVTextFileWriter* writer, int inlineFlag) const
{
    if (!writer || !writer->file)
        return;
    if (group) {
        if (column != group->column)
            return;
        if (rowIndex == group->rowIndex) {
            const bool wholeRow = inlineFlag == 1 && group->column == 0 && row
                && group->columnSpan == qv_countOf(row->cells);
            group->writeText(writer, wholeRow ? 0 : inlineFlag);
        } else {
            group->writeTextCoveredCell(writer);
        }
        return;
    }
    writeTextContent(writer, inlineFlag);
}

void QVDocxTableCell::writeTextContent(QVTextFileWriter* writer, int inlineFlag) const
{
    if (column > 0)
        std::fputs("\t", writer->file);
    for (int32_t k = 0; k < qv_countOf(nestedTables); ++k)
        at<QVDocxTable>(nestedTables, k)->writeText(writer, 1);
    if (!hasSections()) {
        std::fputs(" ", writer->file);
    } else {
        const bool sharedLine = inlineFlag == 1 && row && qv_countOf(row->cells) > 1;
        for (int32_t s = 0; s < sections->count(); ++s)
            at<QVDocxPageSection>(sections, s)->writeText(writer, sharedLine ? 1 : 0);
    }
    for (int32_t k = 1; k < columnSpan; ++k)
        std::fputs("\t ", writer->file);
}

// --- merged cells ------------------------------------------------------------

void QVDocxTableCellGroup::writeDocx(QVXMLFileWriter* writer) const
{
    writeDocxContent(writer);
}

void QVDocxTableCellGroup::writeText(QVTextFileWriter* writer, int inlineFlag) const
{
    if (!writer || !writer->file)
        return;
    writeTextContent(writer, inlineFlag);
}

QVDocxTableCellProperties QVDocxTableCellGroup::coveredCellProperties() const
{
    QVDocxTableCellProperties properties = cellProperties;
    properties.vMerge = kQVDocxVMergeBare;
    properties.borders.borders[QVDocxBorders::Top] = QVDocxBorder{0, 0.0f, {0, 0, 0, 255}, false, 0.0f};
    return properties;
}

void QVDocxTableCellGroup::writeDocxCoveredCell(QVXMLFileWriter* writer) const
{
    const char* w = qv_nsWordprocessingML();
    writer->startElementNS(w, "tc");
    const QVDocxTableCellProperties properties = coveredCellProperties();
    QVDocxTableProperties tableRecord{};
    if (QVDocxTable* owningTable = table())
        tableRecord = owningTable->tableProperties;
    else
        tableRecord.setDefaults();
    properties.writeDocx(writer, tableRecord, column, columnSpan, rowIndex, rowSpan);
    writer->startElementNS(w, "p");
    writer->startElementNS(w, "pPr");
    writer->startElementNS(w, "rPr");
    for (const char* name : {"sz", "szCs"}) {
        writer->startElementNS(w, name);
        writer->writeAttributeNS(w, "val", "5");
        writer->endElement();
    }
    writer->endElement();
    writer->endElement();
    writer->endElement();
    writer->endElement();
}

void QVDocxTableCellGroup::writeTextCoveredCell(QVTextFileWriter* writer) const
{
    if (writer && writer->file)
        std::fputs("\t ", writer->file);
}

} // namespace qv
