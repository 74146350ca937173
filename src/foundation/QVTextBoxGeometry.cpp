/*
 * Turns a text transform, font size and font metrics into box corners, a frame, an angle and side
 * lengths, and works out the rotation that makes tilted text level. Metrics are first scaled so
 * that ascent minus descent is one, then points of text space are mapped through the transform.
 * Levelling reads the angle and baseline of that geometry, so qv_textBoxCorners has to fill it
 * first. QVTextLevelling also remembers earlier pivots, which makes its results depend on call
 * order.
 */
#include "foundation/QVTextBoxGeometry.h"

#include <cmath>

namespace qv {

namespace {

constexpr float kTwoPi = 6.2831854820251465f;
constexpr float kPi = 3.1415927f;
constexpr double kZeroAngle = 1e-5;
constexpr float kMinimumSideLength = 3.0f; // points

struct Metrics {
    float ascent;
    float descent;
};

// Divides both metrics by their span: 750 and -250 have the span 1000 and become 0.75 and -0.25. A
// zero span or a quotient that is not finite leaves them as given.
Metrics normalisedMetrics(float ascent, float descent)
{
    const float span = ascent - descent;
    if (span == 1.0f || span == 0.0f)
        return {ascent, descent};
    const float a = ascent / span;
    const float d = descent / span;
    if (!std::isfinite(a) || !std::isfinite(d))
        return {ascent, descent};
    return {a, d};
}

float distance(QVPoint p, QVPoint q)
{
    const float dx = q.x - p.x;
    const float dy = q.y - p.y;
    return std::sqrt(dx * dx + dy * dy);
}

float wrapDegrees(float degrees)
{
    // An infinite angle would never leave the loops below. The second loop also catches a tiny
    // negative angle that the first one rounds up to exactly 360.
    if (!std::isfinite(degrees))
        return degrees;
    while (degrees < 0.0f)
        degrees += 360.0f;
    while (degrees >= 360.0f)
        degrees -= 360.0f;
    return degrees;
}

// std::atan2 with its exact answers for a vector along an axis given
// without the library call: level and upright text asks this of every
// piece. atan2(+-0, x > 0) is +-0; atan2(y != 0, +-0) is the double
// nearest +-pi/2.
double angleOf(double y, double x)
{
    constexpr double kHalfPiDouble = 1.5707963267948966;
    if (y == 0.0 && x > 0.0)
        return y;
    if (x == 0.0 && std::isfinite(y) && y != 0.0)
        return y > 0.0 ? kHalfPiDouble : -kHalfPiDouble;
    return std::atan2(y, x);
}

} // namespace

QVTextBoxGeometry* qv_textBoxCorners(QVTextBoxGeometry* out, QVAffineTransform t, float fontSize, float ascent,
                                     float descent)
{
    const Metrics m = normalisedMetrics(ascent, descent);
    const QVPoint O = QVPointApplyAffineTransform({0.0f, 0.0f}, t);
    // E lies one text-space unit from the origin, so the frame's width measures that unit, not the
    // whole run.
    const QVPoint E = QVPointApplyAffineTransform({1.0f, 0.0f}, t);
    const QVPoint P = QVPointApplyAffineTransform({0.0f, fontSize * m.ascent}, t);
    const QVPoint Q = QVPointApplyAffineTransform({0.0f, fontSize * m.descent}, t);

    out->yValues[0] = P.y;
    out->yValues[1] = P.y;
    out->yValues[2] = O.y;
    out->yValues[3] = Q.y;
    out->yValues[4] = Q.y;
    out->xValues[0] = P.x;
    out->xValues[1] = P.x;
    out->xValues[2] = O.x;
    out->xValues[3] = Q.x;
    out->xValues[4] = Q.x;
    out->baseline[0] = O.x;
    out->baseline[1] = E.x;
    out->baseline[2] = O.y;
    out->baseline[3] = E.y;
    out->ascentPoint = P;
    out->descentPoint = Q;

    out->frame = {{O.x, P.y}, {std::fabs(E.x - O.x), std::fabs(Q.y - P.y)}};
    if (!(out->frame.size.width > 0.0f) || !(out->frame.size.height > 0.0f)) {
        // Rotated text: the baseline runs along y and the ascent along x.
        out->frame = {{O.x, P.y}, {std::fabs(E.y - O.y), std::fabs(Q.x - P.x)}};
    }

    const QVPoint v{E.x - O.x, E.y - O.y};
    float degrees = 0.0f;
    if (!(std::fabs(v.x) < kZeroAngle && std::fabs(v.y) < kZeroAngle)) {
        float r = static_cast<float>(angleOf(static_cast<double>(v.y), static_cast<double>(v.x)));
        // |r| <= pi < 2 pi: the remainder is r itself.
        if (!(std::fabs(r) <= kPi))
            r = static_cast<float>(std::fmod(static_cast<double>(r), static_cast<double>(kTwoPi)));
        // Without this, an r of -0.000001 would wrap to just under 360 degrees instead of counting
        // as level.
        if (std::fabs(r) < kZeroAngle)
            r = 0.0f;
        degrees = wrapDegrees(r * 180.0f / kPi);
    }
    out->angle = degrees;

    // The box's side along the baseline and its side up the glyphs, as
    // qv_textBoxSideLengths measures them. In page space (y down) upright
    // text turns clockwise from the first to the second, a negative cross
    // product; a positive one is a mirror image.
    const QVPoint baseStart = QVPointApplyAffineTransform({0.0f, fontSize * m.descent}, t);
    const QVPoint baseEnd = QVPointApplyAffineTransform({fontSize, fontSize * m.descent}, t);
    const QVPoint top = QVPointApplyAffineTransform({fontSize, fontSize * m.ascent}, t);
    const double advanceX = static_cast<double>(baseEnd.x) - baseStart.x;
    const double advanceY = static_cast<double>(baseEnd.y) - baseStart.y;
    const double upX = static_cast<double>(top.x) - baseEnd.x;
    const double upY = static_cast<double>(top.y) - baseEnd.y;
    // Both vectors scale with fontSize, so a negative size cancels out and does not read as a
    // mirror image.
    out->mirrored = advanceX * upY - advanceY * upX > 0.0;

    const QVSize sides = qv_textBoxSideLengths(t, fontSize, m.ascent, m.descent);
    // The minimum applies only to these lengths; the frame keeps its measured size, however small.
    out->sideLengths = {std::fmaxf(sides.width, kMinimumSideLength), std::fmaxf(sides.height, kMinimumSideLength)};
    return out;
}

// Spans from the ascent point of the first corner to the origin of the last. With size 10, metrics
// 0.75 and -0.25, y pointing down and origins (100, 200) and (150, 200), the result is {100,
// 192.5} with size 50 by 10.
QVRect qv_textBoxRect(QVAffineTransform start, QVAffineTransform end, float fontSize, float ascent, float descent)
{
    const Metrics m = normalisedMetrics(ascent, descent);
    // A negative font size runs the glyphs backwards: the end transform then
    // holds the run's first corner.
    const QVAffineTransform first = fontSize > 0.0f ? start : end;
    const QVAffineTransform last = fontSize > 0.0f ? end : start;
    const QVPoint top = QVPointApplyAffineTransform({0.0f, fontSize * m.ascent}, first);
    const QVPoint bottom = QVPointApplyAffineTransform({0.0f, fontSize * m.descent}, first);
    const QVPoint after = QVPointApplyAffineTransform({0.0f, 0.0f}, last);
    return {{top.x, top.y}, {std::fabs(after.x - top.x), std::fabs(bottom.y - top.y)}};
}

// Takes the metrics as given, so callers normalise them first; raw values of 750 and -250 would
// make the second side a thousand times too long.
QVSize qv_textBoxSideLengths(QVAffineTransform t, float fontSize, float ascent, float descent)
{
    const QVPoint baseStart = QVPointApplyAffineTransform({0.0f, fontSize * descent}, t);
    const QVPoint baseEnd = QVPointApplyAffineTransform({fontSize, fontSize * descent}, t);
    const QVPoint top = QVPointApplyAffineTransform({fontSize, fontSize * ascent}, t);
    return {distance(baseStart, baseEnd), distance(baseEnd, top)};
}

QVAffineTransform qv_textLevellingTransform(const QVTextBoxGeometry& g, QVPoint pivot)
{
    const double dx = static_cast<double>(g.baseline[1]) - g.baseline[0];
    const double dy = static_cast<double>(g.baseline[3]) - g.baseline[2];
    const double length = std::hypot(dx, dy);
    if (!(length > 0.0) || dy == 0.0)
        return QVAffineTransformIdentity;
    // Cosine and sine come straight from the baseline: a direction of (0.6, 0.8) is turned to (1,
    // 0), with the pivot staying in place.
    const float c = static_cast<float>(dx / length);
    const float s = static_cast<float>(dy / length);
    const QVAffineTransform turn{c, -s, s, c, 0.0f, 0.0f};
    return QVAffineTransformConcat(
        QVAffineTransformConcat(QVAffineTransformMakeTranslation(-pivot.x, -pivot.y), turn),
        QVAffineTransformMakeTranslation(pivot.x, pivot.y));
}

bool QVTextLevelling::levellingTurn(const QVTextBoxGeometry& g, QVAffineTransform* turn)
{
    *turn = QVAffineTransformIdentity;
    // Maps 350 to -10, so that slight tilts either way are compared with the threshold by
    // magnitude.
    const float degrees = g.angle > 180.0f ? g.angle - 360.0f : g.angle;
    if (!(std::fabs(degrees) >= kLevelDegrees))
        return false;
    QVPoint pivot{g.baseline[0], g.baseline[2]};
    int known = 0;
    // Pieces with nearly the same tilt share the pivot of the first one seen, so they turn as one
    // body and keep their places relative to each other. Once the table is full, a new tilt turns
    // about its own baseline start and is not remembered.
    while (known < m_count && !(std::fabs(m_turns[known].degrees - degrees) < kSameTurnDegrees))
        ++known;
    if (known < m_count)
        pivot = m_turns[known].pivot;
    else if (m_count < kMostTurns)
        m_turns[m_count++] = {degrees, pivot};
    *turn = qv_textLevellingTransform(g, pivot);
    return true;
}

float qv_textAngleDegrees(QVAffineTransform t, float offsetDegrees)
{
    const QVPoint p = QVPointApplyAffineTransform({1.0f, 0.0f}, t);
    const QVPoint q = QVPointApplyAffineTransform({1.0f, 1.0f}, t);
    const float r = static_cast<float>(angleOf(static_cast<double>(p.y - q.y), static_cast<double>(p.x - q.x)));
    // Rounding comes after wrapping, so 359.7 is returned as 360, not 0.
    return std::roundf(wrapDegrees(r * 180.0f / kPi - offsetDegrees));
}

bool qv_isLevelDirection(float degrees)
{
    if (!std::isfinite(degrees))
        return false;
    // Rounding to thousandths settles the limits: 4.9996 becomes 5000 and is no longer level.
    const long thousandths = std::lround(static_cast<double>(degrees) * 1000.0);
    return thousandths < 5000 || (thousandths > 355000 && thousandths <= 365000);
}

} // namespace qv
