/*
 * Holds a colour as float components, where 1.0 is full intensity, and turns them into bytes, hex
 * text or a darker shade. Hex output and darkening both go through qv_colorComponentByte, so they
 * share its clamping and truncation.
 */
#include "foundation/QVColor.h"

#include "foundation/QVString.h"

#include <algorithm>
#include <cstring>

namespace qv {

namespace {

constexpr float kLightLumaThreshold = 200.0f; // luma on 0..255 bytes

} // namespace

QVColor::QVColor() = default;

QVColor::QVColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a)
    : red(static_cast<float>(r & 0xFF) / 255.0f),
      green(static_cast<float>(g & 0xFF) / 255.0f),
      blue(static_cast<float>(b & 0xFF) / 255.0f),
      alpha(static_cast<float>(a & 0xFF) / 255.0f)
{
}

// Values outside 0 to 255 are stored unclamped; only the conversion to bytes limits them. The
// argument type picks the scale: QVColor(1, 1, 1, 1) means 1/255 each, QVColor(1.0, 1.0, 1.0, 1.0)
// full white.
QVColor::QVColor(int r, int g, int b, int a)
    : red(static_cast<float>(r) / 255.0f),
      green(static_cast<float>(g) / 255.0f),
      blue(static_cast<float>(b) / 255.0f),
      alpha(static_cast<float>(a) / 255.0f)
{
}

QVColor::QVColor(double r, double g, double b, double a)
    : red(static_cast<float>(r)), green(static_cast<float>(g)), blue(static_cast<float>(b)),
      alpha(static_cast<float>(a))
{
}

QVColor::QVColor(const QVColor& other)
    : QVObject(), kind(other.kind), red(other.red), green(other.green), blue(other.blue), alpha(other.alpha)
{
    std::memcpy(extra, other.extra, sizeof extra);
}

QVColor::~QVColor() = default;

const char* QVColor::staticClassName() const
{
    return "QVColor";
}

int qv_colorComponentByte(float component)
{
    // Written as a negation so that NaN also gives 0 and never reaches the integer cast.
    if (!(component > 0.0f))
        return 0;
    if (component > 1.0f)
        component = 1.0f;
    // Truncates rather than rounds: 0.5 gives 127.
    return static_cast<int>(component * 255.0f);
}

const char* QVColor::hexString() const
{
    return QVString::stringWithFormat("%02X%02X%02X", qv_colorComponentByte(red), qv_colorComponentByte(green),
                                      qv_colorComponentByte(blue))
        ->bytes;
}

// Fills the caller's buffer without creating a QVString; byte 0x1F becomes "1" and "F", and the
// seventh char is the NUL.
void QVColor::writeHex(char out[7]) const
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    int k = 0;
    for (const float component : {red, green, blue}) {
        const int byte = qv_colorComponentByte(component);
        out[k++] = kDigits[(byte >> 4) & 0xF];
        out[k++] = kDigits[byte & 0xF];
    }
    out[k] = '\0';
}

const char* QVColor::htmlHexString() const
{
    return QVString::stringWithFormat("#%02X%02X%02X", qv_colorComponentByte(red), qv_colorComponentByte(green),
                                      qv_colorComponentByte(blue))
        ->bytes;
}

// Changes the colour in place only when its luma is above the threshold; alpha stays. Pure yellow
// has luma of about 226 and is darkened, pure green with about 150 is not. With factor 0.1, a byte
// of 255 scales to about 229.5 and is stored as about 0.9.
void qv_darkenLightColor(QVColor* color, float factor)
{
    if (!color)
        return;
    const int R = qv_colorComponentByte(color->red);
    const int G = qv_colorComponentByte(color->green);
    const int B = qv_colorComponentByte(color->blue);
    const float luma = static_cast<float>(0.299 * R + 0.587 * G + 0.114 * B);
    if (!(luma > kLightLumaThreshold))
        return;
    const float k = static_cast<float>(1.0 - static_cast<double>(factor));
    auto darken = [k](int byte) {
        // A factor above 1 makes k negative; the floor of 0 then gives black.
        const float scaled = static_cast<float>(std::max(static_cast<double>(static_cast<float>(byte) * k), 0.0));
        return static_cast<float>(static_cast<double>(scaled) / 255.0);
    };
    color->red = darken(R);
    color->green = darken(G);
    color->blue = darken(B);
}

} // namespace qv
