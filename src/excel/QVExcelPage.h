// One converted PDF page of an Excel conversion: the runs the parser
// collected, their layout into rows and columns, and the sheet built from
// them (cells, rows, columns, merged ranges), which the page writes as a
// worksheet part or as a CSV file.
//
// A page is used by one page worker at a time; only its document's shared
// strings and style registry are shared (they have their own locks).
#pragma once

#include "foundation/QVObject.h"

#include <cstdint>
#include <string>

namespace qv {

class QVArray;
class QVExcelDocument;
class QVString;

class QVExcelPage : public QVObject {
public:
    // Without a work folder the page number stays 0.
    QVExcelPage(int32_t pageNumber, QVString* workFolder);
    ~QVExcelPage() override;
    const char* staticClassName() const override;

    // Gives every run its row and column numbers and the further rows and
    // columns its cell covers; joins overlapping text and wrapped lines.
    void layoutAllRunTexts();
    // Lays the runs out and builds the sheet arrays; text cells go to the
    // document's shared strings, cell formats to its style registry.
    void createPageSheet();
    // The cells of the laid-out runs as a new array of string items (owned
    // by the caller), in the order the runs create them.
    QVArray* createStringItems() const;

    // workFolder + "/xl/worksheets/sheet<n>.xml"; false when it could not
    // be written whole.
    bool writeSheetXML() const;
    // workFolder + "/Sheet <n>.csv" (UTF-16 with a byte-order mark); false
    // when the file could not be written (an empty page writes an empty
    // file).
    bool writeCSV() const;

    // The layout steps, in their order.
    void removeDuplicateRunTexts();
    // Parts a run at a word break where most other rows of its block of
    // lines leave that blank free with text on both sides: a row whose
    // cells stand closer than the words of a line (a header of close
    // columns, a fixed-pitch table) takes the columns the rows keep.
    void splitRunsAtColumnGaps();
    // Joins a minus sign standing as a run of its own (set in a larger
    // size or another face) to the figure that follows it touching it on
    // its line: "−" | "0.25" reads −0.25.
    void joinSignsTouchingTheirFigures();
    void repairColumnNumbers();
    void mergeOverlappingColumns();
    void calculateSpans();

    QVString* workFolder = nullptr;
    float pageMargins[6] = {};
    QVArray* sheetColumns = nullptr;
    QVArray* sheetRows = nullptr;
    QVArray* sheetMergeCells = nullptr;
    QVArray* allRunTextArray = nullptr;
    QVArray* allTempRowArray = nullptr;
    uint8_t isParsing = 1;
    int32_t pageNumber = 0;
    QVExcelDocument* document = nullptr; // not retained
};

// The CSV text of string items: one line per row up to the largest row
// number, fields separated by tabs (one per column step), quoted where a
// field holds a line break, ";", ",", a tab, a carriage return or a quote.
std::string qv_excelCSVText(const QVArray* items);

} // namespace qv
