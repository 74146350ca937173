// Number recognition of a single-run cell: whether its text is a number, in
// which category (General, Number, Currency, Percentage), the value written
// to the cell and the number-format code that keeps its appearance
// (grouping, decimals, leading zeros, currency text, percent sign, negative
// numbers with a minus sign, in parentheses or in red).
#pragma once

#include "foundation/QVObject.h"

#include <cstdint>
#include <string>

namespace qv {

class QVColor;
class QVString;

enum QVExcelNumberCategory : int32_t {
    QVExcelNumberCategoryGeneral = 0,
    QVExcelNumberCategoryNumber = 1,
    QVExcelNumberCategoryCurrency = 2,
    QVExcelNumberCategoryPercentage = 6,
    QVExcelNumberCategoryNone = -1,
};

class QVExcelNumber : public QVObject {
public:
    QVExcelNumber();
    ~QVExcelNumber() override;
    const char* staticClassName() const override;

    uint8_t isNumber = 0;
    int32_t numFmtId = -1;
    QVString* formatCode = nullptr;
    QVString* value = nullptr;
    QVString* currencySymbol = nullptr;
    const QVColor* textColor = nullptr; // not retained
    int32_t negativeStyle = 0;           // 0 none, 1 minus, 2 parentheses, 3 red minus, 4 red parentheses
    int32_t negativeMark = 0;            // 1 minus, 2 parentheses
    uint8_t hasSymbolSpace = 0;
    int32_t category = QVExcelNumberCategoryNone;
};

// Fills the number's fields from the text, with the separators of the
// shared context.
void NumberCategoryForString(QVExcelNumber* number, const QVString* text);

std::string numberValueString(const std::string& text, int32_t category, const std::string& decimal,
                              const std::string& thousands);
std::string numberFormatCodeForString(const std::string& text, int32_t category, const std::string& decimal,
                                      const std::string& thousands, int32_t negativeStyle, int32_t negativeMark,
                                      bool hasSymbolSpace);
std::string numberFormatCode(int32_t decimals, int32_t leadingZeros, bool grouping, int32_t style, int32_t mark,
                             const std::string& symbol, bool symbolFirst, bool hasSymbolSpace);

} // namespace qv
