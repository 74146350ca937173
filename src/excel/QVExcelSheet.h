// The objects of a built sheet: string items (one per cell), cells, rows,
// columns, points and merged ranges. Rows and columns are numbered from 1.
#pragma once

#include "foundation/QVObject.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qv {

class QVArray;
class QVColor;
class QVExcelRunText;
class QVString;
class QVXMLFileWriter;

// Horizontal alignment names by index: 0 "left", 1 "center", 2 "right".
extern const char* const kQVExcelHorizontalAlignments[3];

class QVExcelStringItemInfo : public QVObject {
public:
    QVExcelStringItemInfo();
    ~QVExcelStringItemInfo() override;
    const char* staticClassName() const override;

    int16_t reserved16 = 0;
    QVColor* colorA = nullptr; // white
    QVColor* colorB = nullptr; // white
    int32_t reservedInt1 = 0;
    QVArray* reservedArray = nullptr;
    int32_t reservedInt2 = 0;
    // The frame of the cell's text.
    float frameWidth = 0.0f;
    float frameHeight = 0.0f;
    float frameLeft = 0.0f;
    float frameTop = 0.0f;
};

struct QVExcelStringFormatRecord {
    int32_t kind = 1;
    char conversion[64] = "noConversion";
    char alignment[32] = "left";
};

// One sheet cell and one shared-string entry.
class QVExcelStringItem : public QVObject {
public:
    QVExcelStringItem();
    ~QVExcelStringItem() override;
    const char* staticClassName() const override;

    // The cell's text as the workbook's reader and the CSV file show it
    // (autoreleased): the runs' texts in order, with a blank before a run
    // that stands 1 point or more apart from the one before (a word in
    // another font), white space trimmed at the start of the first run and
    // at the end of the last. A raised or lowered mark or exponent (digits
    // with signs, parentheses, commas) is set as superscript or subscript
    // characters (1,234¹, m², H₂O), so that a plain reading of the text
    // keeps it apart from the figure before it.
    QVString* text() const;

    // That text cut at the runs: each run with its part (its text trimmed,
    // the blank put in front); a part may be empty.
    struct TextPiece {
        QVExcelRunText* run;
        std::string text;
        // Byte `inserted` of the text is byte `runOffset` of the run's own
        // text (a blank put in front makes `inserted` 1).
        int32_t inserted = 0;
        int32_t runOffset = 0;
        // The place of each byte of the text: 0 on the line, 1 raised, -1
        // lowered (raised or lowered text other than a mark or exponent).
        std::vector<int8_t> places;
        // Whether each byte of the text is set bold for copies printed over
        // it (QVExcelRunText::boldTexts), whatever the run's font says.
        std::vector<uint8_t> bold;
    };
    std::vector<TextPiece> textPieces() const;

    int32_t rowIndex = 0;
    int32_t columnIndex = 0;
    int32_t extraRows = 0;
    int32_t extraColumns = 0;
    QVExcelStringFormatRecord formatRecord;
    QVArray* runTextArray = nullptr;      // owned
    QVExcelStringItemInfo* info = nullptr; // owned
};

class QVExcelCell : public QVObject {
public:
    QVExcelCell();
    ~QVExcelCell() override;
    const char* staticClassName() const override;
    // A new cell (owned) referring to the item.
    static QVExcelCell* createCellWithStringItem(QVExcelStringItem* item);

    void setType(const char* type);
    void setValue(const char* value);
    void writeCellXML(QVXMLFileWriter* writer) const;

    uint8_t flagA = 0;
    uint8_t flagB = 1;
    QVExcelStringItem* stringItem = nullptr; // retained
    int32_t horizontalAlignment = 0;
    int32_t styleIndex = -1;
    QVString* type = nullptr;  // "s" or "n"
    QVString* value = nullptr; // null: no value
};

class QVExcelRow : public QVObject {
public:
    QVExcelRow();
    ~QVExcelRow() override;
    const char* staticClassName() const override;
    void updateCellRowNumbers();
    void writeRowXML(QVXMLFileWriter* writer) const;

    QVArray* cells = nullptr; // owned
    int32_t maxColumn = 0;
    int32_t rowNumber = 1;
    QVString* spans = nullptr; // "1:1"
    float frame[4] = {};       // 0, top, 0, height
    uint8_t customHeight = 1;
};

class QVExcelColumn : public QVObject {
public:
    QVExcelColumn();
    ~QVExcelColumn() override;
    const char* staticClassName() const override;
    void updateCellColumnNumbers();
    void writeColumnXML(QVXMLFileWriter* writer) const;

    int32_t columnNumber = 0;
    QVArray* cells = nullptr; // owned
    int32_t reservedA = 1;
    int32_t reservedB = 1;
    float frame[4] = {}; // left, 0, width, 0
    uint8_t customWidth = 1;
};

class QVExcelPoint : public QVObject {
public:
    const char* staticClassName() const override;
    // Autoreleased.
    static QVExcelPoint* pointWithRowColumn(int32_t row, int32_t column);

    int32_t row = 0;
    int32_t column = 0;
};

class QVExcelMergedCell : public QVObject {
public:
    // Retains both points.
    QVExcelMergedCell(QVExcelPoint* start, QVExcelPoint* end);
    ~QVExcelMergedCell() override;
    const char* staticClassName() const override;

    // "A1:C2" (autoreleased).
    QVString* reference() const;
    // True when the two ranges share at least one cell.
    bool intersectsMergedCell(const QVExcelMergedCell* other) const;

    QVExcelPoint* startPoint = nullptr;
    QVExcelPoint* endPoint = nullptr;
};

} // namespace qv
