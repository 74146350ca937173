/*
 * Turns geometry values into log text with one printf-style call each, taking loose floats instead
 * of the geometry structs.
 */
#include "foundation/QVGeometry.h"

#include "foundation/QVString.h"

namespace qv {

// --- debug texts ----------------------------------------------------------------

QVString* QVStringFromPoint(float x, float y)
{
    // %f prints six decimals, so (1.5, 2) reads "{1.500000, 2.000000}" and differences below a
    // millionth don't show.
    return QVString::stringWithFormat("{%f, %f}", static_cast<double>(x), static_cast<double>(y));
}

QVString* QVStringFromRect(float x, float y, float width, float height)
{
    return QVString::stringWithFormat("{{%f, %f}, {%f, %f}}", static_cast<double>(x), static_cast<double>(y),
                                      static_cast<double>(width), static_cast<double>(height));
}

// The translation stands last, as in QVAffineTransform, so the identity ends in "0.000000,
// 0.000000]".
QVString* QVStringFromAffineTransform(float a, float b, float c, float d, float tx, float ty)
{
    return QVString::stringWithFormat("[%f, %f, %f, %f, %f, %f]", static_cast<double>(a), static_cast<double>(b),
                                      static_cast<double>(c), static_cast<double>(d), static_cast<double>(tx),
                                      static_cast<double>(ty));
}

} // namespace qv
