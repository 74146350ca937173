// An RGBA colour object with components in 0..1, and its hexadecimal text
// forms for the Office and HTML writers.
//
// Colours are duplicated with the copy constructor (copy() is not
// overridden). The components are stored as given, even outside 0..1; the
// text forms clamp each one into 0..1 before it becomes a byte, so an
// out-of-range component can never widen a colour value beyond six digits.
#pragma once

#include "foundation/QVObject.h"

#include <cstdint>

namespace qv {

class QVColor : public QVObject {
public:
    // Opaque black.
    QVColor();
    // Each value divided by 255.
    QVColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a);
    // Each value divided by 255, not clamped.
    QVColor(int r, int g, int b, int a);
    // Each value narrowed to float, not clamped.
    QVColor(double r, double g, double b, double a);
    // Copies kind, the four components and extra.
    QVColor(const QVColor& other);
    QVColor& operator=(const QVColor&) = delete;
    ~QVColor() override;

    const char* staticClassName() const override;

    // "RRGGBB" (alpha not written), for the Office writers. The text lives in
    // an autoreleased string of the calling thread's pool.
    const char* hexString() const;
    // The same "RRGGBB" into `out`, ended by a null byte.
    void writeHex(char out[7]) const;
    // "#RRGGBB", for HTML and CSS; autoreleased like hexString.
    const char* htmlHexString() const;

    int32_t kind = 0;     // 0 in every colour the program builds
    float red = 0.0f;
    float green = 0.0f;
    float blue = 0.0f;
    float alpha = 1.0f;
    float extra[4] = {}; // further components, 0 in every colour the program builds
};

// The byte (0..255) of a component: clamped into 0..1 (NaN counts as 0),
// times 255 in float, truncated.
int qv_colorComponentByte(float component);

// Darkens a colour whose luma (0.299·R + 0.587·G + 0.114·B on bytes) is above
// 200 by scaling R, G and B by (1 − factor); alpha, kind and extra stay.
void qv_darkenLightColor(QVColor* color, float factor);

} // namespace qv
