/*
 * Joins the rows, columns and merged ranges of several pages into one sheet and writes it as
 * worksheet XML or as CSV. Pages are stacked downwards or set side by side; either way the new
 * page is shifted past the highest row or column held so far. The shift changes the page's own
 * objects, so a page should be appended only once. outputPath must be set before writing, or both
 * write methods return false. The two free functions at the end do the file work and need no
 * writer object.
 */
#include "excel/QVExcelAIOSWriter.h"

#include "excel/QVExcelPage.h"
#include "excel/QVExcelSheet.h"
#include "foundation/QVArray.h"
#include "foundation/QVFileUtil.h"
#include "foundation/QVOutputSpace.h"
#include "foundation/QVString.h"
#include "foundation/QVXMLFileWriter.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <vector>

namespace qv {

namespace {

constexpr const char* kSpreadsheetML = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr const char* kOfficeRelationships = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// Sorts a copy of the pointers and refills the array. The sort is stable, so items with equal keys
// stay in the order they were added.
template <typename T, typename Less>
void sortArray(QVArray* array, Less less)
{
    std::vector<T*> items;
    for (int32_t i = 0; i < array->count(); ++i)
        items.push_back(static_cast<T*>(array->objectAtIndex(i)));
    std::stable_sort(items.begin(), items.end(), less);
    // The extra reference keeps each item alive while the array is empty; it is given back once
    // the array holds the item again.
    for (T* item : items)
        item->retain();
    array->removeAllObjects();
    for (T* item : items) {
        array->addObject(item);
        item->release();
    }
}

void sortRows(QVArray* rows)
{
    sortArray<QVExcelRow>(rows, [](const QVExcelRow* a, const QVExcelRow* b) { return a->rowNumber < b->rowNumber; });
}

void sortColumns(QVArray* columns)
{
    sortArray<QVExcelColumn>(columns, [](const QVExcelColumn* a, const QVExcelColumn* b) {
        return a->columnNumber < b->columnNumber;
    });
}

void sortCells(QVArray* cells)
{
    sortArray<QVExcelCell>(cells, [](const QVExcelCell* a, const QVExcelCell* b) {
        return a->stringItem->columnIndex < b->stringItem->columnIndex;
    });
}

QVExcelMergedCell* mergedAt(const QVArray* ranges, int32_t i)
{
    return static_cast<QVExcelMergedCell*>(ranges->objectAtIndex(i));
}

} // namespace

QVExcelAIOSWriter::QVExcelAIOSWriter() : columns(new QVArray()), rows(new QVArray()), mergedCells(new QVArray()) {}

QVExcelAIOSWriter::~QVExcelAIOSWriter()
{
    qv_release(outputPath);
    qv_release(columns);
    qv_release(rows);
    qv_release(mergedCells);
}

const char* QVExcelAIOSWriter::staticClassName() const
{
    return "QVExcelAIOSWriter";
}

// Gives 0 for an empty sheet, so the first page is not shifted. Merged ranges count too, because
// one may end below the last row that has an entry.
int32_t QVExcelAIOSWriter::highestRow() const
{
    int32_t highest = 0;
    for (int32_t i = 0; i < rows->count(); ++i)
        highest = std::max(highest, static_cast<QVExcelRow*>(rows->objectAtIndex(i))->rowNumber);
    for (int32_t i = 0; i < mergedCells->count(); ++i)
        highest = std::max(highest, mergedAt(mergedCells, i)->endPoint->row);
    return highest;
}

// Looks at cells and merged ranges besides the columns, since either can reach further right than
// the listed columns; the next page must not overlap them.
int32_t QVExcelAIOSWriter::highestColumn() const
{
    int32_t highest = 0;
    for (int32_t i = 0; i < columns->count(); ++i)
        highest = std::max(highest, static_cast<QVExcelColumn*>(columns->objectAtIndex(i))->columnNumber);
    for (int32_t i = 0; i < rows->count(); ++i) {
        QVArray* cells = static_cast<QVExcelRow*>(rows->objectAtIndex(i))->cells;
        for (int32_t k = 0; k < cells->count(); ++k)
            highest = std::max(highest, static_cast<QVExcelCell*>(cells->objectAtIndex(k))->stringItem->columnIndex);
    }
    for (int32_t i = 0; i < mergedCells->count(); ++i)
        highest = std::max(highest, mergedAt(mergedCells, i)->endPoint->column);
    return highest;
}

// Stacks the page below what is there. Both share the same columns, so column numbers stay as they
// are and only rows and merged ranges move.
void QVExcelAIOSWriter::appendPageByRow(QVExcelPage* page)
{
    if (!page)
        return;
    for (int32_t i = 0; i < page->sheetColumns->count(); ++i) {
        auto* column = static_cast<QVExcelColumn*>(page->sheetColumns->objectAtIndex(i));
        QVExcelColumn* match = nullptr;
        for (int32_t k = 0; k < columns->count() && !match; ++k) {
            auto* known = static_cast<QVExcelColumn*>(columns->objectAtIndex(k));
            if (known->columnNumber == column->columnNumber)
                match = known;
        }
        // A column number may occur only once in the sheet, so a known column just takes the
        // larger frame[2]: 40 and 55 give 55.
        if (match)
            match->frame[2] = std::max(match->frame[2], column->frame[2]);
        else
            columns->addObject(column);
    }
    sortColumns(columns);

    // Taken once, before any row of this page is added; asked inside the loop, it would grow with
    // each row. With rows up to 10 and a merged range ending at 12 the offset is 12, and the
    // page's row 1 becomes 13.
    const int32_t offset = highestRow();
    for (int32_t i = 0; i < page->sheetRows->count(); ++i) {
        auto* row = static_cast<QVExcelRow*>(page->sheetRows->objectAtIndex(i));
        if (offset != 0) {
            row->rowNumber += offset;
            // Has to follow the change of rowNumber, so that the cells take over the shifted
            // number.
            row->updateCellRowNumbers();
        }
        // No sort is needed as long as the page's rows are in order and numbered from 1: they all
        // come after the rows already held.
        rows->addObject(row);
    }
    for (int32_t i = 0; i < page->sheetMergeCells->count(); ++i) {
        QVExcelMergedCell* range = mergedAt(page->sheetMergeCells, i);
        range->startPoint->row += offset;
        range->endPoint->row += offset;
        mergedCells->addObject(range);
    }
}

// Sets the page to the right of what is there. Row numbers stay, so rows with the same number are
// joined into one, while columns, cells and merged ranges move by the offset.
void QVExcelAIOSWriter::appendPageByColumn(QVExcelPage* page)
{
    if (!page)
        return;
    // Read before the page's columns are added, which would raise it. With 4 columns in use, the
    // page's column 1 becomes 5.
    const int32_t offset = highestColumn();
    for (int32_t i = 0; i < page->sheetColumns->count(); ++i) {
        auto* column = static_cast<QVExcelColumn*>(page->sheetColumns->objectAtIndex(i));
        if (offset != 0)
            column->columnNumber += offset;
        columns->addObject(column);
    }
    // Cells take the offset whether or not their column was kept.
    if (offset != 0) {
        // The cells must be shifted before they join an existing row; afterwards they could not be
        // told from the cells already there, and sortCells would mix the two pages.
        for (int32_t i = 0; i < page->sheetRows->count(); ++i) {
            QVArray* cells = static_cast<QVExcelRow*>(page->sheetRows->objectAtIndex(i))->cells;
            for (int32_t k = 0; k < cells->count(); ++k)
                static_cast<QVExcelCell*>(cells->objectAtIndex(k))->stringItem->columnIndex += offset;
        }
    }
    for (int32_t i = 0; i < page->sheetRows->count(); ++i) {
        auto* row = static_cast<QVExcelRow*>(page->sheetRows->objectAtIndex(i));
        QVExcelRow* match = nullptr;
        for (int32_t k = 0; k < rows->count() && !match; ++k) {
            auto* known = static_cast<QVExcelRow*>(rows->objectAtIndex(k));
            if (known->rowNumber == row->rowNumber)
                match = known;
        }
        // The known row takes the larger frame[3] and the page's cells; the page's own row object
        // is not added, so no row number appears twice.
        if (match) {
            match->frame[3] = std::max(match->frame[3], row->frame[3]);
            match->cells->addObjectsFromArray(row->cells);
            sortCells(match->cells);
        } else {
            rows->addObject(row);
        }
    }
    // A row without a match is added at the end even if its number lies between others: rows 1 and
    // 3 plus a new row 2 need sorting to become 1, 2, 3, the order a worksheet expects.
    sortRows(rows);
    for (int32_t i = 0; i < page->sheetMergeCells->count(); ++i) {
        QVExcelMergedCell* range = mergedAt(page->sheetMergeCells, i);
        range->startPoint->column += offset;
        range->endPoint->column += offset;
        mergedCells->addObject(range);
    }
}

bool QVExcelAIOSWriter::writeSheetXML() const
{
    if (!outputPath)
        return false;
    // Releases the temporary folder path when the method returns.
    QVAutoreleaseScope pool;
    qv_makeSureDirectoryExists(outputPath->stringByDeletingLastPathComponent());
    const float margins[6] = {};
    return qv_excelWriteWorksheet(outputPath, columns->count() > 0 ? columns : nullptr, rows, mergedCells, margins,
                                  true);
}

bool QVExcelAIOSWriter::writeCSV() const
{
    if (!outputPath)
        return false;
    // Collects the cells' string items row by row, in the order the append methods left them;
    // qv_excelCSVText makes the text from this flat list.
    QVArray* items = new QVArray();
    for (int32_t i = 0; i < rows->count(); ++i) {
        QVArray* cells = static_cast<QVExcelRow*>(rows->objectAtIndex(i))->cells;
        for (int32_t k = 0; k < cells->count(); ++k)
            items->addObject(static_cast<QVExcelCell*>(cells->objectAtIndex(k))->stringItem);
    }
    const std::string text = qv_excelCSVText(items);
    items->release();
    // A sheet without text counts as success and leaves no file, so the empty-text branch of
    // qv_excelWriteCSVFile is not reached from here.
    if (text.empty())
        return true;
    QVAutoreleaseScope pool;
    qv_makeSureDirectoryExists(outputPath->stringByDeletingLastPathComponent());
    return qv_excelWriteCSVFile(outputPath, text);
}

// The order of the elements is fixed by the SpreadsheetML schema: sheetViews, sheetFormatPr, cols,
// sheetData, mergeCells, pageMargins. Excel may report the file as damaged if they are moved.
// Columns and rows are written in array order, so the caller must pass them sorted.
bool qv_excelWriteWorksheet(const QVString* path, const QVArray* columns, const QVArray* rows,
                            const QVArray* mergedCells, const float margins[6], bool selected)
{
    auto* w = new QVXMLFileWriter(const_cast<QVString*>(path), true);
    if (!w->file) {
        w->release();
        return false;
    }
    w->declareNamespace("r", kOfficeRelationships);
    w->startDocument("UTF-8", "1.0", "yes");
    w->startElement("worksheet");
    w->writeAttribute("xmlns", kSpreadsheetML);
    w->startElement("sheetViews");
    w->startElement("sheetView");
    // Excel opens all sheets marked this way as one selected group, so edits would go to each of
    // them; in a workbook only one sheet should pass selected.
    if (selected)
        w->writeAttribute("tabSelected", "1");
    w->writeAttribute("workbookViewId", "0");
    w->startElement("selection");
    w->writeAttribute("activeCell", "A1");
    w->writeAttribute("sqref", "A1");
    w->endElement();
    w->endElement();
    w->endElement();
    w->startElement("sheetFormatPr");
    w->writeAttribute("defaultRowHeight", "18.000000");
    w->writeAttribute("defaultColWidth", "15.000000");
    w->endElement();
    // The schema wants at least one col inside cols, so the element is left out when there are no
    // columns; mergeCells below follows the same rule. sheetData is required and is written even
    // when empty.
    if (columns && columns->count() > 0) {
        w->startElement("cols");
        for (int32_t i = 0; i < columns->count(); ++i)
            static_cast<QVExcelColumn*>(columns->objectAtIndex(i))->writeColumnXML(w);
        w->endElement();
    }
    w->startElement("sheetData");
    for (int32_t i = 0; i < qv_countOf(rows); ++i)
        static_cast<QVExcelRow*>(rows->objectAtIndex(i))->writeRowXML(w);
    w->endElement();
    if (qv_countOf(mergedCells) > 0) {
        // Keeps the temporary strings from reference() alive while their bytes are written, and
        // frees them after the block.
        QVAutoreleaseScope pool;
        w->startElement("mergeCells");
        for (int32_t i = 0; i < mergedCells->count(); ++i) {
            w->startElement("mergeCell");
            w->writeAttribute("ref", mergedAt(mergedCells, i)->reference()->bytes);
            w->endElement();
        }
        w->endElement();
    }
    w->startElement("pageMargins");
    // The names match the order of margins, and pageMargins requires all six. The format rounds to
    // whole numbers: 0.4 is written as "0".
    static const char* const kNames[6] = {"left", "right", "top", "bottom", "header", "footer"};
    for (int i = 0; i < 6; ++i)
        w->writeAttributeFormat(kNames[i], "%0.0f", static_cast<double>(margins[i]));
    w->endElement();
    // The result must be read before the writer is released, as it decides whether the caller
    // hears of a failed write.
    const bool written = w->endDocument();
    w->release();
    return written;
}

// Empty text still gives a valid file: just the two-byte UTF-16 little-endian byte order mark.
// Other text goes through QVString, which writes it as UTF-16.
bool qv_excelWriteCSVFile(const QVString* path, const std::string& text)
{
    if (text.empty()) {
        FILE* file = std::fopen(path->bytes, "wb");
        if (!file) {
            qv_noteFailedWrite(errno);
            return false;
        }
        const bool ok = std::fwrite("\xFF\xFE", 1, 2, file) == 2;
        // Saved at once because fclose may overwrite errno. The file is closed even after a failed
        // write, so the handle does not leak.
        const int error = ok ? 0 : errno;
        const bool closed = std::fclose(file) == 0;
        if (!ok || !closed) {
            // Buffered bytes may reach the disk only in fclose, so a full disk can show up there;
            // in that case errno comes from the close, otherwise the saved write error is noted.
            qv_noteFailedWrite(ok ? errno : error);
            return false;
        }
        return true;
    }
    QVString* content = new QVString(static_cast<int>(text.size()), text.c_str());
    const bool written = content->writeToFileAsUTF16(path);
    content->release();
    return written;
}

} // namespace qv
