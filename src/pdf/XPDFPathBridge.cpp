/*
 * Turns the interpreter's paths into QVPath objects and back by replaying them segment by segment.
 * The array function runs the single-path conversion on its entries and leaves the converted paths
 * to the array. Input that exists but contributes no segments gives an empty result, while null
 * input gives null, so a caller can tell the two apart.
 */
#include "pdf/XPDFPathBridge.h"

#include "foundation/QVArray.h"
#include "foundation/QVPath.h"

namespace qv {

QVPath* XPDFPathCreateFromGfxPath(const GfxPath* path, bool skipSinglePoints)
{
    if (!path)
        return nullptr;
    auto* result = new QVPath();
    const int minimumPoints = skipSinglePoints ? 2 : 1;
    for (int s = 0; s < path->getNumSubpaths(); ++s) {
        const GfxSubpath* subpath = path->getSubpath(s);
        const int n = subpath->getNumPoints();
        // Skipped before fill mode and transform are set, so a subpath that is left out has no say
        // in either.
        if (n < minimumPoints)
            continue;
        result->fillMode = subpath->fillRule == kGfxFillRuleEvenOdd ? 1 : 0;
        const double* m = subpath->clipCtm;
        result->transform = QVAffineTransform{static_cast<float>(m[0]), static_cast<float>(m[1]),
                                              static_cast<float>(m[2]), static_cast<float>(m[3]),
                                              static_cast<float>(m[4]), static_cast<float>(m[5])};
        auto fx = [subpath](int i) { return static_cast<float>(subpath->getX(i)); };
        auto fy = [subpath](int i) { return static_cast<float>(subpath->getY(i)); };
        result->moveTo(fx(0), fy(0));
        int i = 1;
        while (i < n) {
            // A curve uses points i to i + 2: with 4 points and i = 1 it fits and finishes the
            // subpath, while with 3 points the last two become lines.
            if (subpath->getCurve(i) && i + 2 < n) {
                result->curveTo(fx(i), fy(i), fx(i + 1), fy(i + 1), fx(i + 2), fy(i + 2));
                i += 3;
            } else {
                result->lineTo(fx(i), fy(i));
                ++i;
            }
        }
        if (subpath->isClosed())
            result->close();
    }
    return result;
}

QVArray* XPDFPathArrayCreateFromGfxPaths(GfxPath* const* paths, int count, bool skipSinglePoints)
{
    if (!paths)
        return nullptr;
    auto* result = new QVArray();
    for (int i = 0; i < count; ++i) {
        QVPath* converted = XPDFPathCreateFromGfxPath(paths[i], skipSinglePoints);
        // Null entries leave no gap, so positions after one shift: {a, null, b} gives two paths,
        // with b at index 1.
        if (!converted)
            continue;
        result->addObject(converted);
        // The array holds its own reference, so the creator's is given up here.
        converted->release();
    }
    return result;
}

GfxPath* XPDFGfxPathCreateFromPath(const QVPath* path)
{
    if (!path)
        return nullptr;
    auto* result = new GfxPath();
    for (int i = 0; i < path->count; ++i) {
        const QVPathElement& e = path->elements[i];
        switch (e.type) {
        case QVPathElementMoveTo:
            result->moveTo(e.x1, e.y1);
            break;
        case QVPathElementLineTo:
            result->lineTo(e.x1, e.y1);
            break;
        case QVPathElementQuadCurveTo:
            result->curveTo(e.x1, e.y1, e.x2, e.y2, e.x2, e.y2);
            break;
        case QVPathElementCurveTo:
            result->curveTo(e.x1, e.y1, e.x2, e.y2, e.x3, e.y3);
            break;
        case QVPathElementClose:
            result->close();
            break;
        default:
            break;
        }
    }
    return result;
}

} // namespace qv
