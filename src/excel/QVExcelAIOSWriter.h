// The one-sheet writer ("all in one sheet"): collects the finished pages in
// page order, stacked below each other (by row) or side by side (by
// column), and writes the merged sheet once at the end. Also the worksheet
// and CSV file writers that the page writers share with it.
//
// Appended pages are offset by the highest row (or column) number used so
// far, merged ranges included, so numbers never repeat and ranges never
// overlap; rows, columns and each row's cells stay sorted by number.
#pragma once

#include "foundation/QVObject.h"

#include <cstdint>
#include <string>

namespace qv {

class QVArray;
class QVExcelPage;
class QVString;

class QVExcelAIOSWriter : public QVObject {
public:
    QVExcelAIOSWriter();
    ~QVExcelAIOSWriter() override;
    const char* staticClassName() const override;

    void appendPageByRow(QVExcelPage* page);
    void appendPageByColumn(QVExcelPage* page);
    // Write the collected sheet to outputPath; false when it could not be
    // written. An empty merged CSV writes no file (true).
    bool writeSheetXML() const;
    bool writeCSV() const;

    QVString* outputPath = nullptr; // retained
    QVArray* columns = nullptr;
    QVArray* rows = nullptr;
    QVArray* mergedCells = nullptr;

private:
    int32_t highestRow() const;
    int32_t highestColumn() const;
};

// Writes a worksheet part at path: columns (null: no `cols`), rows, merged
// ranges and the page margins (left, right, top, bottom, header, footer).
// Only the workbook's first sheet is `selected`: a reader groups the sheets
// that are selected together, and what is typed into one goes into all.
// False when the file could not be written whole.
bool qv_excelWriteWorksheet(const QVString* path, const QVArray* columns, const QVArray* rows,
                            const QVArray* mergedCells, const float margins[6], bool selected);
// Writes CSV text as UTF-16LE with a byte-order mark and CR LF line ends
// (an empty text gives a file holding only the byte-order mark).
bool qv_excelWriteCSVFile(const QVString* path, const std::string& text);

} // namespace qv
