#include "foundation/QVGeometry.h"

#include <cmath>
#include <cstdint>

namespace qv {

namespace {

// std::fminf and std::fmaxf as the C library gives them (the number of the
// two when the other is not one; of +0 and -0 the second), inlined: rectangles
// are measured millions of times a document and the library calls cost more
// than the comparisons.
// A comparison with a NaN x is false and gives y, so only y is tested.
inline float minOf(float x, float y)
{
    if (std::isnan(y))
        return x;
    return x < y ? x : y;
}

inline float maxOf(float x, float y)
{
    if (std::isnan(y))
        return x;
    return x > y ? x : y;
}

struct Extent {
    float minX, minY, maxX, maxY;
};

Extent normalised(QVRect r)
{
    const float x2 = r.origin.x + r.size.width;
    const float y2 = r.origin.y + r.size.height;
    return {minOf(r.origin.x, x2), minOf(r.origin.y, y2),
            maxOf(r.origin.x, x2), maxOf(r.origin.y, y2)};
}

// Rotation by theta applied before t, with the sine and cosine of the angle
// taken in double and narrowed to float.
QVAffineTransform rotate(QVAffineTransform t, float theta)
{
    const float C = static_cast<float>(std::cos(static_cast<double>(theta)));
    const float S = static_cast<float>(std::sin(static_cast<double>(theta)));
    return {t.a * C + t.c * S, t.b * C + t.d * S, t.c * C - t.a * S, t.d * C - t.b * S, t.tx, t.ty};
}

constexpr float kHalfPi = 1.5707963705062866f;
constexpr float kPi = 3.1415927410125732f;

} // namespace

QVPoint QVPointApplyAffineTransform(QVPoint p, QVAffineTransform t)
{
    return {t.a * p.x + t.c * p.y + t.tx, t.b * p.x + t.d * p.y + t.ty};
}

// --- rectangles ---------------------------------------------------------------

float QVRectGetMinX(QVRect r)
{
    return minOf(r.origin.x, r.origin.x + r.size.width);
}

float QVRectGetMaxX(QVRect r)
{
    return maxOf(r.origin.x, r.origin.x + r.size.width);
}

float QVRectGetMinY(QVRect r)
{
    return minOf(r.origin.y, r.origin.y + r.size.height);
}

float QVRectGetMaxY(QVRect r)
{
    return maxOf(r.origin.y, r.origin.y + r.size.height);
}

bool QVRectEqualToRectWithTolerance(QVRect r1, QVRect r2, float tolerance)
{
    if (std::fabs(r1.origin.x - r2.origin.x) > tolerance)
        return false;
    if (std::fabs(r1.origin.y - r2.origin.y) > tolerance)
        return false;
    if (std::fabs(r1.size.width - r2.size.width) > tolerance)
        return false;
    if (std::fabs(r1.size.height - r2.size.height) > tolerance)
        return false;
    return true;
}

bool QVRectIsEmpty(QVRect r)
{
    return r.size.width == 0.0f || r.size.height == 0.0f;
}

bool QVRectIsNonPositive(QVRect r)
{
    return r.size.width <= 0.0f && r.size.height <= 0.0f;
}

bool QVRectIsInfinite(QVRect r)
{
    return r.origin.x >= QVRectInfiniteExtent || r.origin.y >= QVRectInfiniteExtent
        || r.size.width >= QVRectInfiniteExtent || r.size.height >= QVRectInfiniteExtent;
}

QVRect QVRectInset(QVRect r, float dx, float dy)
{
    float width = r.size.width - 2.0f * dx;
    float height = r.size.height - 2.0f * dy;
    if (width < 0.0f)
        width = 0.0f;
    if (height < 0.0f)
        height = 0.0f;
    return {{r.origin.x + dx, r.origin.y + dy}, {width, height}};
}

QVRect QVRectRound(QVRect r)
{
    return {{std::roundf(r.origin.x), std::roundf(r.origin.y)},
            {std::roundf(r.size.width), std::roundf(r.size.height)}};
}

QVRect QVRectUnion(QVRect r1, QVRect r2)
{
    const Extent e1 = normalised(r1);
    const Extent e2 = normalised(r2);
    const float minX = minOf(e1.minX, e2.minX);
    const float minY = minOf(e1.minY, e2.minY);
    const float maxX = maxOf(e1.maxX, e2.maxX);
    const float maxY = maxOf(e1.maxY, e2.maxY);
    return {{minX, minY}, {maxX - minX, maxY - minY}};
}

QVRect QVRectIntersection(QVRect r1, QVRect r2)
{
    const Extent e1 = normalised(r1);
    const Extent e2 = normalised(r2);
    const float left = maxOf(e1.minX, e2.minX);
    const float right = minOf(e1.maxX, e2.maxX);
    const float top = maxOf(e1.minY, e2.minY);
    const float bottom = minOf(e1.maxY, e2.maxY);
    const float width = right - left;
    const float height = bottom - top;
    if (width > 0.0f && height > 0.0f)
        return {{left, top}, {width, height}};
    return {{0.0f, 0.0f}, {0.0f, 0.0f}};
}

bool QVRectContainsPoint(QVRect r, float x, float y)
{
    const Extent e = normalised(r);
    return x >= e.minX && x <= e.maxX && y >= e.minY && y <= e.maxY;
}

bool QVRectContainsRect(QVRect r1, QVRect r2)
{
    // A rectangle reaching more than a point outside r1 is not contained:
    // the union below would differ from r1 by more than its tolerance too.
    // Answered without the union for r1 of ordinary sizes (finite, where
    // (x + width) - x is within a point of the width); layout asks this of
    // every run against every cover of a page.
    constexpr float kQuickLimit = 1.0e6f;
    if (std::fabs(r1.origin.x) < kQuickLimit && std::fabs(r1.origin.y) < kQuickLimit &&
        std::fabs(r1.size.width) < kQuickLimit && std::fabs(r1.size.height) < kQuickLimit) {
        const Extent e1 = normalised(r1);
        const Extent e2 = normalised(r2);
        if (e2.minX < e1.minX - 1.0f || e2.minY < e1.minY - 1.0f || e2.maxX > e1.maxX + 1.0f ||
            e2.maxY > e1.maxY + 1.0f)
            return false;
    }
    // The union's width and height come back as (x + width) - x, a few
    // millionths off for most positions, so a rectangle strictly inside is
    // still contained when the union differs by less than this.
    constexpr float kContainsTolerance = 0.01f; // points
    return QVRectEqualToRectWithTolerance(QVRectUnion(r1, r2), r1, kContainsTolerance);
}

bool QVRectIntersectsRect(QVRect r1, QVRect r2)
{
    if (QVRectContainsPoint(r1, r2.origin.x, r2.origin.y))
        return true;
    if (QVRectContainsPoint(r2, r1.origin.x, r1.origin.y))
        return true;
    const QVRect i = QVRectIntersection(r1, r2);
    return i.size.height > 0.0f && i.size.width > 0.0f;
}

QVRect QVRectApplyAffineTransform(QVRect r, QVAffineTransform t)
{
    const Extent e = normalised(r);
    const QVPoint corners[4] = {
        QVPointApplyAffineTransform({e.minX, e.minY}, t),
        QVPointApplyAffineTransform({e.maxX, e.minY}, t),
        QVPointApplyAffineTransform({e.minX, e.maxY}, t),
        QVPointApplyAffineTransform({e.maxX, e.maxY}, t),
    };
    float minX = corners[0].x, maxX = corners[0].x;
    float minY = corners[0].y, maxY = corners[0].y;
    for (int i = 1; i < 4; ++i) {
        minX = minOf(minX, corners[i].x);
        maxX = maxOf(maxX, corners[i].x);
        minY = minOf(minY, corners[i].y);
        maxY = maxOf(maxY, corners[i].y);
    }
    return {{minX, minY}, {maxX - minX, maxY - minY}};
}

// --- transforms ---------------------------------------------------------------

QVAffineTransform QVAffineTransformMakeTranslation(float tx, float ty)
{
    return {1.0f, 0.0f, 0.0f, 1.0f, tx, ty};
}

QVAffineTransform QVAffineTransformMakeScale(float sx, float sy)
{
    return {sx, 0.0f, 0.0f, sy, 0.0f, 0.0f};
}

QVAffineTransform QVAffineTransformMakeWithDoubles(const double m[6])
{
    return {static_cast<float>(m[0]), static_cast<float>(m[1]), static_cast<float>(m[2]),
            static_cast<float>(m[3]), static_cast<float>(m[4]), static_cast<float>(m[5])};
}

QVAffineTransform QVAffineTransformTranslate(QVAffineTransform t, float tx, float ty)
{
    return {t.a, t.b, t.c, t.d, t.a * tx + t.c * ty + t.tx, t.b * tx + t.d * ty + t.ty};
}

QVAffineTransform QVAffineTransformScale(QVAffineTransform t, float sx, float sy)
{
    return {t.a * sx, t.b * sx, t.c * sy, t.d * sy, t.tx, t.ty};
}

QVAffineTransform QVAffineTransformConcat(QVAffineTransform t1, QVAffineTransform t2)
{
    return {t1.a * t2.a + t1.b * t2.c,
            t1.a * t2.b + t1.b * t2.d,
            t1.c * t2.a + t1.d * t2.c,
            t1.c * t2.b + t1.d * t2.d,
            t1.tx * t2.a + t1.ty * t2.c + t2.tx,
            t1.tx * t2.b + t1.ty * t2.d + t2.ty};
}

QVAffineTransform QVAffineTransformInvert(QVAffineTransform t)
{
    const float determinant = t.a * t.d - t.c * t.b;
    if (determinant == 0.0f)
        return t;
    const float k = 1.0f / determinant;
    const QVAffineTransform inverse{t.d * k,
                                    -t.b * k,
                                    -t.c * k,
                                    t.a * k,
                                    (t.ty * t.c - t.tx * t.d) * k,
                                    (t.tx * t.b - t.ty * t.a) * k};
    const float values[6] = {inverse.a, inverse.b, inverse.c, inverse.d, inverse.tx, inverse.ty};
    for (float v : values) {
        if (!std::isfinite(v))
            return t;
    }
    return inverse;
}

// --- page space ---------------------------------------------------------------

QVAffineTransform qv_pageTransformForRotation(float width, float height, int degrees)
{
    int64_t n = degrees;
    if (n < 0)
        n = n + 360 + 360 * ((-n - 1) / 360);
    else if (n >= 360)
        n %= 360;

    QVAffineTransform t = QVAffineTransformTranslate(QVAffineTransformIdentity, 0.0f, height);
    t = QVAffineTransformScale(t, 1.0f, -1.0f);

    switch (n) {
    case 90:
        t = QVAffineTransformTranslate(t, 0.0f, height);
        t = rotate(t, -kHalfPi);
        break;
    case 180:
        t = QVAffineTransformTranslate(t, width, height);
        t = rotate(t, kPi);
        break;
    case 270:
        t = QVAffineTransformTranslate(t, width, 0.0f);
        t = rotate(t, kHalfPi);
        break;
    default:
        break;
    }
    return t;
}

double qv_pointsToRem(double points)
{
    return points / 10.0;
}

} // namespace qv
