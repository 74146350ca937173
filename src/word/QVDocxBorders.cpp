/*
 * Turns border records into WordprocessingML elements and fills in the usual starting sets. The
 * methods that fill a set overwrite the whole array and return the same object, so a caller can
 * chain them and then adjust single borders; each border is written by its own writeDocx under the
 * element name it is given.
 */
#include "word/QVDocxBorders.h"

#include "convert/QVExporterShared.h"
#include "foundation/QVXMLFileWriter.h"
#include "word/QVDocxNamespaces.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace qv {

namespace {

// Border distances above this many points are written as this.
constexpr float kMaxBorderSpacePoints = 31.0f;
constexpr int32_t kSingleStyle = 2;

} // namespace

// Only the low byte of each component counts: 255, 128, 0 gives FF8000, and a component of 256
// gives 00.
void qv_docxColorHex(const QVDocxColor& color, char out[7])
{
    static const char kDigits[] = "0123456789ABCDEF";
    const int32_t components[3] = {color.red, color.green, color.blue};
    for (int i = 0; i < 3; ++i) {
        const unsigned value = static_cast<unsigned>(components[i]) & 0xFFu;
        out[2 * i] = kDigits[value >> 4];
        out[2 * i + 1] = kDigits[value & 0xFu];
    }
    out[6] = '\0';
}

// A width of 0.6 is 2.4 quarters, rounded to 2, and is written as sz 4, half a point. A space of
// 1.3 is rounded to 1.25 and printed without decimals as 1.
void QVDocxBorder::writeDocx(QVXMLFileWriter* writer, const char* name) const
{
    if (!writer || !name)
        return;
    const char* w = qv_nsWordprocessingML();
    writer->startElementNS(w, name);
    writer->writeAttributeNS(w, "val", qv_wmlBorderStyleName(style));
    // Eighths of a point of the width rounded to a quarter point.
    writer->writeAttributeNSFormat(w, "sz", "%0.0f", 2.0 * std::round(4.0f * width));
    const float limited = std::min(space, kMaxBorderSpacePoints);
    writer->writeAttributeNSFormat(w, "space", "%0.0f", std::round(4.0f * limited) / 4.0);
    char hex[7];
    qv_docxColorHex(color, hex);
    writer->writeAttributeNS(w, "color", hex);
    if (shadow)
        writer->writeAttributeNS(w, "shadow", "true");
    writer->endElement();
}

QVDocxBorders& QVDocxBorders::clear()
{
    for (QVDocxBorder& border : borders) {
        std::memset(&border, 0, sizeof border);
        border.width = 8.0f;
    }
    return *this;
}

QVDocxBorders& QVDocxBorders::setNone()
{
    std::memset(borders, 0, sizeof borders);
    return *this;
}

QVDocxBorders& QVDocxBorders::setTableDefaults()
{
    setNone();
    // Relies on the enum order: the four sides come first, then the two inner lines, then the
    // diagonals.
    for (int32_t i = Top; i <= InsideV; ++i) {
        borders[i].style = kSingleStyle;
        borders[i].width = 1.0f;
    }
    return *this;
}

QVDocxBorders& QVDocxBorders::setCellDefaults()
{
    setNone();
    for (int32_t i = Top; i <= Right; ++i) {
        borders[i].style = kSingleStyle;
        borders[i].width = 1.0f;
    }
    return *this;
}

} // namespace qv
