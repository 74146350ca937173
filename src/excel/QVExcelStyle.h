// The style registry of a workbook (xl/styles.xml): number formats, fonts,
// fills, borders and cell formats, found or added by the page workers
// concurrently; plus the column names of cell references and the horizontal
// alignment of a column's cells.
//
// Threads: numFmts, fonts and cellXfs each have their own mutex, taken by
// their find-or-add operation alone; no operation holds two. writeStylesXML
// runs when no worker is left.
#pragma once

#include "foundation/QVObject.h"

#include <cstdint>
#include <mutex>
#include <string>

namespace qv {

class QVArray;
class QVColor;
class QVExcelRunText;
class QVExcelRunTextProperty;
class QVExcelStringItem;
class QVString;

struct QVExcelStyleFontRecord {
    double size = 12.0;
    int32_t reservedA = 0;
    int32_t reservedB = 0;
    char color[20] = "000000";
    int32_t reservedC = 0;
    char name[256] = "Arial";
    char family[256] = "3";
    char charset[64] = "134";
    char scheme[64] = "minor";
    uint8_t bold = 0;
    uint8_t italic = 0;
    uint8_t strike = 0;
    uint8_t outline = 0;
    uint8_t shadow = 0;
    uint8_t reservedD = 0;
    uint8_t reservedE = 0;
    char u[64] = "";
    char vertAlign[64] = "";
};

struct QVExcelStyleAlignment {
    char vertical[64] = "center";
    char horizontal[64] = "left";
    int32_t indent = 0;
    int32_t reservedA = 0;
    uint8_t wrapText = 1;
    int32_t reservedB = 0;
    int32_t reservedC = 0;
    int32_t reservedD = 0;
};

class QVExcelStyleNumFmt : public QVObject {
public:
    QVExcelStyleNumFmt(int32_t id, QVString* code);
    ~QVExcelStyleNumFmt() override;
    const char* staticClassName() const override;
    int32_t numFmtId = 0;
    QVString* formatCode = nullptr;
};

class QVExcelStyleFont : public QVObject {
public:
    QVExcelStyleFont();
    ~QVExcelStyleFont() override;
    const char* staticClassName() const override;
    // Replaces the colour with a copy of `c` (opaque black for null).
    void setColor(const QVColor* c);
    // Sizes within 0.1, equal names, colours of one kind within 0.01 in each
    // component, equal bold and italic bytes.
    bool isEqualToFont(const QVExcelStyleFont* other) const;
    QVExcelStyleFontRecord record;
    QVColor* color = nullptr; // owned
};

class QVExcelStyleFill : public QVObject {
public:
    explicit QVExcelStyleFill(const char* pattern);
    ~QVExcelStyleFill() override;
    const char* staticClassName() const override;
    char patternType[32] = "none";
    float rect[4] = {};
    QVColor* fillColor = nullptr;
};

class QVExcelStyleBorder : public QVObject {
public:
    const char* staticClassName() const override;
    struct Side {
        char style[40] = "";
        char rgb[32] = "";
    };
    uint8_t flagA = 0;
    uint8_t flagB = 0;
    Side sides[5]; // left, right, top, bottom, diagonal
};

class QVExcelStyleXf : public QVObject {
public:
    const char* staticClassName() const override;
    int32_t numFmtId = 0;
    int32_t fontId = 0;
    int32_t fillId = 0;
    int32_t borderId = 0;
    int32_t xfId = 0;
    uint8_t reservedA = 0;
    uint8_t reservedB = 0;
    uint8_t applyNumberFormat = 0;
    uint8_t applyFont = 0;
    uint8_t applyFill = 0;
    uint8_t applyBorder = 0;
    uint8_t applyAlignment = 0;
    uint8_t applyProtection = 0;
    QVExcelStyleAlignment alignment;
};

// A named cell style (`cellStyles`): its name, the `cellStyleXfs` entry it
// formats with and the built-in style it stands for (0 is Normal).
class QVExcelStyleCellStyle : public QVObject {
public:
    QVExcelStyleCellStyle(const char* styleName, int32_t formatIndex, int32_t builtin);
    const char* staticClassName() const override;
    char name[64] = "";
    int32_t xfId = 0;
    int32_t builtinId = 0;
};

class QVExcelStyle : public QVObject {
public:
    QVExcelStyle();
    ~QVExcelStyle() override;
    const char* staticClassName() const override;

    // The id of the number format with this code, added from 176 up when
    // new; -1 for null.
    int32_t numFmtIdForFormatCode(const QVString* code);
    // The index of an equal font, or of `font` appended (retained).
    int32_t fontIndexForFont(QVExcelStyleFont* font);
    // The index of the cell format with these ids and an equal alignment
    // (horizontal, vertical, wrap), added when new.
    int32_t xfIndexFor(int32_t numFmtId, int32_t fontId, int32_t fillId, const QVExcelStyleAlignment& alignment);

    // Registers the font of a parsed run (its name, size, weight, slant and
    // colour); the index is not needed.
    void registerRunFont(const QVExcelRunTextProperty* property);

    // The cell font of a number cell's run (its property takes the cell
    // font's size, colour and, in style 2, name); -1 without a run.
    int32_t fontIdForRunText(QVExcelRunText* run);
    // The cell format of a text cell with that horizontal alignment index;
    // -1 without runs.
    int32_t xfIndexForStringItem(QVExcelStringItem* item, int32_t horizontalIndex);

    // Writes workFolder + "/xl/styles.xml"; false when it could not be
    // written whole.
    bool writeStylesXML(const QVString* workFolder) const;

    QVArray* numFmts = nullptr;
    QVArray* fonts = nullptr;
    QVArray* fills = nullptr;
    QVArray* borders = nullptr;
    QVArray* cellStyleXfs = nullptr;
    QVArray* cellXfs = nullptr;
    QVArray* cellStyles = nullptr;
    QVArray* dxfs = nullptr;
    QVArray* tableStyles = nullptr;
    std::mutex numFmtsMutex;
    std::mutex fontsMutex;
    std::mutex fillsMutex;
    std::mutex cellXfsMutex;
};

// "A", "B", ... "Z", "AA", ... for column numbers from 1 (empty below 1).
std::string qv_excelColumnName(int32_t column);
// The same as an autoreleased string.
QVString* qv_excelColumnLetters(int32_t column);

// Sets each cell's horizontal alignment (0 left, 1 center, 2 right) from
// where the lines of a column's cells (QVExcelCell) line up.
void UpdateColumnCellsAlignment(QVArray* cells);

} // namespace qv
