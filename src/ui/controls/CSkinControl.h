// What the skinned list, combo box and menu share: a font and a few colours.
// Colours are given as Windows colour values (0x00BBGGRR) where the skin
// names them; qv_colorFromCOLORREF turns them into QColor.
#pragma once

#include <QColor>
#include <QFont>

#include <cstdint>

namespace qv {

inline QColor qv_colorFromCOLORREF(uint32_t value)
{
    return QColor(static_cast<int>(value & 0xFF), static_cast<int>((value >> 8) & 0xFF),
                  static_cast<int>((value >> 16) & 0xFF));
}

class CSkinControl {
public:
    CSkinControl();
    virtual ~CSkinControl() = default;

    QFont font;
    QColor textColour{qv_colorFromCOLORREF(0x000000)};
    QColor selectedTextColour{qv_colorFromCOLORREF(0xFFFFFF)};
    QColor disabledTextColour{qv_colorFromCOLORREF(0x808080)};
    QColor readOnlyTextColour{qv_colorFromCOLORREF(0x000000)};
    QColor backColour{qv_colorFromCOLORREF(0xFFFFFF)};
    QColor frameColour{qv_colorFromCOLORREF(0x000000)};
};

// A length of the skin's design scaled by the interface scale and truncated.
int qv_scaleX(double length);
int qv_scaleY(double length);

} // namespace qv
