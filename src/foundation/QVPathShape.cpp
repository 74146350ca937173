// Shape tests of QVPath: rectangle, bent polyline, small triangle.
#include "foundation/QVPath.h"

#include <cmath>

namespace qv {

namespace {

constexpr int kRectangleMaxPoints = 8;
constexpr int kTriangleMaxPoints = 7;
constexpr float kTriangleMinSide = 1.5f;        // points
constexpr float kSamePointTolerance = 0.01f;    // points
constexpr float kSlopeAxisTolerance = 0.1f;     // points: shorter legs count as flat
constexpr float kSlopeChangeTolerance = 0.1f;   // difference of slopes that bends a line

// A step of 3 by 4 gives 5. The squares are formed in double, where large float differences don't
// overflow.
float sideLength(QVPoint p, QVPoint q)
{
    const float dx = std::fabs(q.x - p.x);
    const float dy = std::fabs(q.y - p.y);
    return static_cast<float>(std::sqrt(std::pow(static_cast<double>(dx), 2) + std::pow(static_cast<double>(dy), 2)));
}

// A leg shorter than 0.1 along either axis gives 0, so horizontal and vertical legs share that
// value and dx is never near zero in the division. A leg of (10, 5) gives 0.5.
float slope(float dx, float dy)
{
    if (std::fabs(dx) < kSlopeAxisTolerance || std::fabs(dy) < kSlopeAxisTolerance)
        return 0.0f;
    return dy / dx;
}

} // namespace

bool QVPath::isRectangle(float tolerance)
{
    // Only a yes is remembered, and it stands until forgetShape() runs, whatever tolerance later
    // callers pass.
    if (shapeCache == kShapeRectangle)
        return true;
    if (count < 4 || count > 8)
        return false;

    QVPoint points[kRectangleMaxPoints];
    int n = 0;
    for (int32_t i = 0; i < count && n < kRectangleMaxPoints; ++i) {
        const QVPathElement& e = elements[i];
        switch (e.type) {
        case QVPathElementMoveTo:
        case QVPathElementLineTo:
            // Nothing is taken before the first moveTo. After it, a point within tolerance of the
            // previous one in both coordinates is dropped, so a repeated corner doesn't use up one
            // of the four places compared below.
            if (n == 0) {
                if (e.type == QVPathElementMoveTo)
                    points[n++] = {e.x1, e.y1};
            } else if (std::fabs(e.x1 - points[n - 1].x) > tolerance
                       || std::fabs(e.y1 - points[n - 1].y) > tolerance) {
                points[n++] = {e.x1, e.y1};
            }
            break;
        case QVPathElementClose:
            // For (0, 0), (10, 0), (10, 5) and a close, the start becomes the fourth point; p2.y
            // and p3.y then differ by 5, and the triangle is turned down.
            if (n > 0)
                points[n++] = points[0];
            break;
        case QVPathElementQuadCurveTo:
        case QVPathElementCurveTo:
            return false;
        default:
            break;
        }
    }
    if (n <= 3)
        return false;

    const QVPoint& p0 = points[0];
    const QVPoint& p1 = points[1];
    const QVPoint& p2 = points[2];
    const QVPoint& p3 = points[3];
    // (0, 0), (10, 0), (10, 5), (0, 5) matches this form; (0, 0), (0, 5), (10, 5), (10, 0) matches
    // the next one.
    const bool horizontalFirst = std::fabs(p0.y - p1.y) < tolerance && std::fabs(p1.x - p2.x) < tolerance
                              && std::fabs(p2.y - p3.y) < tolerance && std::fabs(p3.x - p0.x) < tolerance;
    const bool verticalFirst = std::fabs(p0.x - p1.x) < tolerance && std::fabs(p1.y - p2.y) < tolerance
                            && std::fabs(p2.x - p3.x) < tolerance && std::fabs(p3.y - p0.y) < tolerance;
    if (!horizontalFirst && !verticalFirst)
        return false;
    shapeCache = kShapeRectangle;
    return true;
}

bool QVPath::isBentPolyline(float tolerance) const
{
    if (count < 3)
        return false;

    // Only the last subpath's points remain.
    QVPoint* points = new QVPoint[static_cast<size_t>(count)];
    int n = 0;
    bool haveStart = false;
    QVPoint start{0, 0};
    // Each element adds at most one point, so the buffer can't overflow. A curve in any subpath,
    // even one that a later moveTo would discard, ends the test with false.
    for (int32_t i = 0; i < count; ++i) {
        const QVPathElement& e = elements[i];
        switch (e.type) {
        case QVPathElementMoveTo:
            n = 0;
            start = {e.x1, e.y1};
            haveStart = true;
            points[n++] = start;
            break;
        case QVPathElementLineTo:
            points[n++] = {e.x1, e.y1};
            break;
        case QVPathElementClose:
            // A close before any moveTo has no start to return to.
            if (haveStart)
                points[n++] = start;
            break;
        case QVPathElementQuadCurveTo:
        case QVPathElementCurveTo:
            delete[] points;
            return false;
        default:
            break;
        }
    }

    bool bent = false;
    if (n >= 3) {
        QVPoint prev = points[0];
        for (int i = 1; i <= n - 2; ++i) {
            const float dx = points[i].x - prev.x;
            const float dy = points[i].y - prev.y;
            // A step is compared once it exceeds the tolerance along either axis; at 3.0 a step of
            // (2, 1) is not.
            if (std::fabs(dx) > tolerance || std::fabs(dy) > tolerance) {
                const float s1 = slope(prev.x - points[i - 1].x, prev.y - points[i - 1].y);
                const float s2 = slope(dx, dy);
                if (std::fabs(s1 - s2) > kSlopeChangeTolerance) {
                    bent = true;
                    break;
                }
                prev = points[i];
            } else if (std::fabs(dx) < kSamePointTolerance || std::fabs(dy) < kSamePointTolerance) {
                prev = points[i];
            }
            // A short diagonal step leaves prev where it is.
        }
    }
    delete[] points;
    return bent;
}

bool QVPath::containsTriangle() const
{
    if (count < 3 || count > 6)
        return false;

    // Six elements add at most six points, so the array can't be overrun.
    QVPoint points[kTriangleMaxPoints];
    int n = 0;
    for (int32_t i = 0; i < count; ++i) {
        const QVPathElement& e = elements[i];
        bool added = false;
        switch (e.type) {
        case QVPathElementMoveTo:
            // Starting over loses no triangle, because the points are tested after each one added.
            n = 0;
            points[n++] = {e.x1, e.y1};
            break;
        case QVPathElementLineTo:
            if (n == 0 || n >= kTriangleMaxPoints)
                break;
            if (std::fabs(e.x1 - points[n - 1].x) <= kSamePointTolerance
                && std::fabs(e.y1 - points[n - 1].y) <= kSamePointTolerance)
                break;
            points[n++] = {e.x1, e.y1};
            added = true;
            break;
        case QVPathElementClose:
            if (n >= 1 && n <= 6) {
                points[n] = points[0];
                ++n;
                added = true;
            }
            break;
        case QVPathElementQuadCurveTo:
        case QVPathElementCurveTo:
            return false;
        default:
            break;
        }
        // A closed loop of three corners takes four points. (0, 0), (4, 0), (2, 3) and a close
        // have sides of 4, 3.6 and 3.6 and pass.
        if (added && n > 3 && qv_findTriangleCorner(points, n, kTriangleMinSide) > 0)
            return true;
    }
    return false;
}

int qv_findTriangleCorner(const QVPoint* points, int count, float minSide)
{
    if (count <= 3)
        return 0;
    // Slides a window of four points, so a loop behind a leading line is found too: in (0, 0),
    // (10, 0), (14, 0), (12, 3), (10, 0) it matches at i = 1.
    for (int i = 0; i < count - 3; ++i) {
        if (std::fabs(points[i].x - points[i + 3].x) <= kSamePointTolerance
            && std::fabs(points[i].y - points[i + 3].y) <= kSamePointTolerance) {
            const int r = qv_isTriangleCorner(minSide, points[i], points[i + 1], points[i + 2]);
            if (r > 0)
                return r;
        }
    }
    return 0;
}

int qv_isTriangleCorner(float minSide, QVPoint p0, QVPoint p1, QVPoint p2)
{
    const float s01 = sideLength(p0, p1);
    const float s12 = sideLength(p1, p2);
    const float s20 = sideLength(p2, p0);
    // The first side and at least one of the other two must reach minSide; a minSide of zero or
    // less turns this test off.
    if (minSide > 0.0f && (minSide > s01 || (minSide > s12 && minSide > s20)))
        return 0;
    if (s20 > s12 + s01 || s12 > s20 + s01)
        return 0;
    // A NaN length makes this comparison false, so the result is then 0.
    return s01 <= s12 + s20 ? 1 : 0;
}

} // namespace qv
