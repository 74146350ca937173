#include "foundation/QVPath.h"

#include "foundation/QVArray.h"
#include "foundation/QVCString.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace qv {

namespace {

constexpr int32_t kInitialCapacity = 32;
constexpr double kAxisAlignedTolerance = 0.01; // points

QVPathElement makeElement(int32_t type, float x1 = 0, float y1 = 0, float x2 = 0, float y2 = 0, float x3 = 0,
                          float y3 = 0)
{
    return {type, x1, y1, x2, y2, x3, y3};
}

void mapPoint(float& x, float& y, float a, float b, float c, float d, float tx, float ty)
{
    const float mappedX = a * x + c * y + tx;
    const float mappedY = b * x + d * y + ty;
    x = mappedX;
    y = mappedY;
}

} // namespace

QVPath::QVPath()
{
    qv_log("QVPath QVPath()");
}

QVPath::QVPath(const QVPath& other)
    : QVObject(), count(other.count), capacity(other.capacity), subpathStart(other.subpathStart),
      fillMode(other.fillMode), transform(other.transform), windingCache(0), shapeCache(other.shapeCache)
{
    qv_log("QVPath QVPath()");
    elements = static_cast<QVPathElement*>(qv_callocChecked(capacity, static_cast<int>(sizeof(QVPathElement))));
    if (elements && other.elements && count > 0)
        std::memcpy(elements, other.elements, static_cast<size_t>(count) * sizeof(QVPathElement));
}

QVPath::~QVPath()
{
    qv_log("QVPath ~QVPath()");
    std::free(elements);
    elements = nullptr;
}

QVPath* QVPath::copy() const
{
    return new QVPath(*this);
}

const char* QVPath::staticClassName() const
{
    return "QVPath";
}

void QVPath::forgetShape()
{
    shapeCache = 0;
    m_extremesKnown = false;
    m_subpathBoxesKnown = false;
    m_subpathBoxes.clear();
}

void QVPath::ensureCapacity(int n)
{
    forgetShape();
    const int64_t needed = static_cast<int64_t>(count) + n;
    if (capacity >= needed)
        return;
    int64_t newCapacity = capacity == 0 ? kInitialCapacity : capacity;
    while (newCapacity < needed)
        newCapacity *= 2;
    if (newCapacity > kMaxCapacity)
        throw std::bad_array_new_length();
    void* grown = std::realloc(elements, static_cast<size_t>(newCapacity) * sizeof(QVPathElement));
    if (!grown)
        throw std::bad_alloc();
    elements = static_cast<QVPathElement*>(grown);
    capacity = static_cast<int32_t>(newCapacity);
}

void QVPath::append(const QVPathElement& element)
{
    elements[count] = element;
    ++count;
}

bool QVPath::moveTo(float x, float y)
{
    if (subpathStart == count - 1 && elements[count - 1].type == QVPathElementMoveTo)
        return false;
    ensureCapacity(1);
    subpathStart = count;
    append(makeElement(QVPathElementMoveTo, x, y));
    return true;
}

bool QVPath::lineTo(float x, float y)
{
    if (subpathStart == count)
        return false;
    ensureCapacity(1);
    append(makeElement(QVPathElementLineTo, x, y));
    return true;
}

bool QVPath::curveTo(float cx1, float cy1, float cx2, float cy2, float x, float y)
{
    if (subpathStart == count)
        return false;
    ensureCapacity(3);
    append(makeElement(QVPathElementCurveTo, cx1, cy1, cx2, cy2, x, y));
    return true;
}

bool QVPath::close()
{
    if (subpathStart == count)
        return false;
    if (elements[count - 1].type == QVPathElementClose)
        return true;
    ensureCapacity(1);
    QVPathElement element = elements[count - 1];
    element.type = QVPathElementClose;
    append(element);
    return true;
}

bool QVPath::addRect(float x, float y, float width, float height)
{
    moveTo(x, y);
    lineTo(x + width, y);
    lineTo(x + width, y + height);
    return lineTo(x, y + height);
}

namespace {

// Calls widen with each point an element names (a curve's control points
// too); a close names none.
template <typename Widen>
void widenByPoints(const QVPathElement& e, Widen&& widen)
{
    switch (e.type) {
    case QVPathElementMoveTo:
    case QVPathElementLineTo:
        widen(e.x1, e.y1);
        break;
    case QVPathElementQuadCurveTo:
        widen(e.x1, e.y1);
        widen(e.x2, e.y2);
        break;
    case QVPathElementCurveTo:
        widen(e.x1, e.y1);
        widen(e.x2, e.y2);
        widen(e.x3, e.y3);
        break;
    default:
        break;
    }
}

} // namespace

bool QVPath::extremes(float* minX, float* minY, float* maxX, float* maxY) const
{
    if (count <= 0 || !elements)
        return false;
    float x0 = elements[0].x1, x1 = elements[0].x1;
    float y0 = elements[0].y1, y1 = elements[0].y1;
    auto widen = [&](float x, float y) {
        x0 = std::fminf(x0, x);
        x1 = std::fmaxf(x1, x);
        y0 = std::fminf(y0, y);
        y1 = std::fmaxf(y1, y);
    };
    for (int32_t i = 1; i < count; ++i) {
        const QVPathElement& e = elements[i];
        widenByPoints(e, widen);
    }
    *minX = x0;
    *minY = y0;
    *maxX = x1;
    *maxY = y1;
    return true;
}

QVRect QVPath::boundingBox() const
{
    float minX, minY, maxX, maxY;
    if (!extremes(&minX, &minY, &maxX, &maxY))
        return {{0, 0}, {0, 0}};
    return {{minX, minY}, {maxX - minX, maxY - minY}};
}

void QVPath::applyTransform(float a, float b, float c, float d, float tx, float ty)
{
    for (int32_t i = 0; i < count; ++i) {
        QVPathElement& e = elements[i];
        switch (e.type) {
        case QVPathElementCurveTo:
            mapPoint(e.x3, e.y3, a, b, c, d, tx, ty);
            [[fallthrough]];
        case QVPathElementQuadCurveTo:
            mapPoint(e.x2, e.y2, a, b, c, d, tx, ty);
            [[fallthrough]];
        case QVPathElementMoveTo:
        case QVPathElementLineTo:
            mapPoint(e.x1, e.y1, a, b, c, d, tx, ty);
            break;
        default:
            break;
        }
    }
    forgetShape();
}

QVPath* QVPath::copyByApplyingTransform(QVAffineTransform t) const
{
    QVPath* path = new QVPath(*this);
    path->applyTransform(t.a, t.b, t.c, t.d, t.tx, t.ty);
    return path;
}

QVRect QVPath::boundingBoxApplyingTransform(QVAffineTransform t) const
{
    if (count <= 0 || !elements)
        return {{0, 0}, {0, 0}};
    const bool keepsAxes = (t.b == 0.0f && t.c == 0.0f) || (t.a == 0.0f && t.d == 0.0f);
    if (keepsAxes) {
        if (!m_extremesKnown || m_extremesCount != count) {
            extremes(&m_extremes[0], &m_extremes[1], &m_extremes[2], &m_extremes[3]);
            m_extremesKnown = true;
            m_extremesCount = count;
        }
        bool finite = true;
        for (float v : m_extremes)
            finite = finite && std::isfinite(v);
        if (finite) {
            // Each mapped coordinate then depends on one coordinate of the
            // point alone and rounds monotonically with it, so the mapped
            // corners of the extremes are the mapped points' extremes.
            float minX = 0, maxX = 0, minY = 0, maxY = 0;
            for (int i = 0; i < 4; ++i) {
                float x = m_extremes[(i & 1) ? 2 : 0];
                float y = m_extremes[(i & 2) ? 3 : 1];
                mapPoint(x, y, t.a, t.b, t.c, t.d, t.tx, t.ty);
                minX = i == 0 ? x : std::fminf(minX, x);
                maxX = i == 0 ? x : std::fmaxf(maxX, x);
                minY = i == 0 ? y : std::fminf(minY, y);
                maxY = i == 0 ? y : std::fmaxf(maxY, y);
            }
            return {{minX, minY}, {maxX - minX, maxY - minY}};
        }
    }
    QVPath* mapped = copyByApplyingTransform(t);
    const QVRect box = mapped->boundingBox();
    mapped->release();
    return box;
}

const std::vector<QVPath::SubpathBox>& QVPath::subpathBoxes() const
{
    if (m_subpathBoxesKnown && m_subpathBoxesCount == count)
        return m_subpathBoxes;
    m_subpathBoxes.clear();
    float minX = 0, maxX = 0, minY = 0, maxY = 0;
    auto widen = [&](float x, float y) {
        minX = std::fminf(minX, x);
        maxX = std::fmaxf(maxX, x);
        minY = std::fminf(minY, y);
        maxY = std::fmaxf(maxY, y);
    };
    for (int32_t i = 0; i < count; ++i) {
        const QVPathElement& e = elements[i];
        if (e.type == QVPathElementMoveTo) {
            if (!m_subpathBoxes.empty())
                m_subpathBoxes.back().box = {{minX, minY}, {maxX - minX, maxY - minY}};
            m_subpathBoxes.push_back({i, i + 1, {{0, 0}, {0, 0}}});
            minX = maxX = e.x1;
            minY = maxY = e.y1;
            continue;
        }
        if (m_subpathBoxes.empty())
            continue;
        m_subpathBoxes.back().end = i + 1;
        widenByPoints(e, widen);
    }
    if (!m_subpathBoxes.empty())
        m_subpathBoxes.back().box = {{minX, minY}, {maxX - minX, maxY - minY}};
    m_subpathBoxesKnown = true;
    m_subpathBoxesCount = count;
    return m_subpathBoxes;
}

QVArray* QVPath::subpaths() const
{
    QVArray* result = new QVArray();
    QVPath* current = nullptr; // held by the array alone
    for (int32_t i = 0; i < count; ++i) {
        const QVPathElement& e = elements[i];
        if (e.type == QVPathElementMoveTo) {
            current = new QVPath();
            current->fillMode = fillMode;
            current->transform = transform;
            current->moveTo(e.x1, e.y1);
            result->addObject(current);
            current->release();
            continue;
        }
        if (!current)
            continue;
        switch (e.type) {
        case QVPathElementLineTo:
            current->lineTo(e.x1, e.y1);
            break;
        case QVPathElementQuadCurveTo:
            current->curveTo(e.x1, e.y1, e.x2, e.y2, e.x2, e.y2);
            break;
        case QVPathElementCurveTo:
            current->curveTo(e.x1, e.y1, e.x2, e.y2, e.x3, e.y3);
            break;
        case QVPathElementClose:
            current->close();
            break;
        default:
            break;
        }
    }
    return result;
}

int32_t qv_polygonOrientation(const QVPoint* points, int count)
{
    double sum = 0.0;
    for (int i = 0; i < count; ++i) {
        const QVPoint& p = points[i];
        const QVPoint& q = points[(i + 1) % count];
        const float term = (q.y + p.y) * (q.x - p.x);
        sum += term;
    }
    return sum > 0.0 ? QVPath::kWindingClockwise : QVPath::kWindingCounterClockwise;
}

int32_t QVPath::windingDirection()
{
    if (windingCache != 0)
        return windingCache;
    QVPoint* points = static_cast<QVPoint*>(std::malloc(static_cast<size_t>(count > 0 ? count : 1) * sizeof(QVPoint)));
    if (!points)
        return 0;

    int n = 0;
    bool started = false;
    QVPoint start{0, 0};
    // True when the walk may go on.
    auto finish = [&]() {
        const int32_t orientation = qv_polygonOrientation(points, n);
        if (windingCache == 0) {
            windingCache = orientation;
        } else if (orientation != windingCache) {
            windingCache = kWindingMixed;
            return false;
        }
        return true;
    };

    bool stopped = false;
    for (int32_t i = 0; i < count && !stopped; ++i) {
        const QVPathElement& e = elements[i];
        switch (e.type) {
        case QVPathElementMoveTo:
            if (started && !finish()) {
                stopped = true;
                break;
            }
            started = true;
            n = 0;
            start = {e.x1, e.y1};
            points[n++] = start;
            break;
        case QVPathElementLineTo:
        case QVPathElementQuadCurveTo:
        case QVPathElementCurveTo:
            points[n++] = {e.x1, e.y1};
            break;
        case QVPathElementClose:
            points[n++] = start;
            break;
        default:
            break;
        }
    }
    if (!stopped)
        finish();
    std::free(points);
    return windingCache;
}

QVArray* QVPath::axisAlignedSubpaths(bool closeEach) const
{
    QVArray* result = new QVArray();
    QVPath* current = nullptr; // held by the array alone
    for (int32_t i = 0; i < count; ++i) {
        const QVPathElement& e = elements[i];
        switch (e.type) {
        case QVPathElementMoveTo:
            if (current && closeEach)
                current->close();
            current = new QVPath();
            current->fillMode = fillMode;
            current->transform = transform;
            current->moveTo(e.x1, e.y1);
            result->addObject(current);
            current->release();
            break;
        case QVPathElementLineTo: {
            if (!current) {
                result->release();
                return nullptr;
            }
            const QVPathElement& last = current->elements[current->count - 1];
            const float dx = e.x1 - last.x1;
            const float dy = e.y1 - last.y1;
            if (std::fabs(static_cast<double>(dx)) < kAxisAlignedTolerance
                || std::fabs(static_cast<double>(dy)) < kAxisAlignedTolerance) {
                current->lineTo(e.x1, e.y1);
            } else {
                result->release();
                return nullptr;
            }
            break;
        }
        case QVPathElementClose:
            if (current)
                current->close();
            break;
        case QVPathElementQuadCurveTo:
        case QVPathElementCurveTo:
            result->release();
            return nullptr;
        default:
            break;
        }
    }
    if (current && closeEach)
        current->close();
    return result;
}

} // namespace qv
