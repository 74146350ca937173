/*
 * Builds paths from move, line, curve and close steps and copies them deeply. A moveTo only leaves
 * a pending point; the next segment or close turns it into a subpath, so of several moveTo calls
 * in a row just the last counts. Each subpath holds three parallel arrays that grow together in
 * addPoint, so one index is valid for all of them.
 */
#include "pdf/GfxPath.h"

#include <algorithm>

namespace qv {

GfxSubpath::GfxSubpath(double x1, double y1)
{
    addPoint(x1, y1, false);
}

GfxSubpath* GfxSubpath::copy() const
{
    // Index 0 exists because the constructor adds a point and nothing removes one. The assignments
    // below replace this point, so it is not doubled.
    auto* result = new GfxSubpath(m_x[0], m_y[0]);
    result->m_x = m_x;
    result->m_y = m_y;
    result->m_curve = m_curve;
    result->m_closed = m_closed;
    result->fillRule = fillRule;
    std::copy(clipCtm, clipCtm + 6, result->clipCtm);
    return result;
}

void GfxSubpath::addPoint(double x, double y, bool curve)
{
    m_x.push_back(x);
    m_y.push_back(y);
    m_curve.push_back(curve ? 1 : 0);
}

void GfxSubpath::lineTo(double x1, double y1)
{
    addPoint(x1, y1, false);
}

void GfxSubpath::curveTo(double x1, double y1, double x2, double y2, double x3, double y3)
{
    // After a start at (0, 0), one curve leaves four points with the flags 0, 1, 1, 0.
    addPoint(x1, y1, true);
    addPoint(x2, y2, true);
    addPoint(x3, y3, false);
}

GfxPath* GfxPath::copy() const
{
    auto* result = new GfxPath();
    result->m_justMoved = m_justMoved;
    result->m_firstX = m_firstX;
    result->m_firstY = m_firstY;
    result->m_subpaths.reserve(m_subpaths.size());
    for (const auto& subpath : m_subpaths)
        result->m_subpaths.emplace_back(subpath->copy());
    result->fillRule = fillRule;
    std::copy(clipCtm, clipCtm + 6, result->clipCtm);
    return result;
}

bool GfxPath::getCurrentPoint(double* x, double* y) const
{
    // A pending moveTo overrides the end of the subpaths already in the list.
    if (m_justMoved) {
        *x = m_firstX;
        *y = m_firstY;
        return true;
    }
    if (m_subpaths.empty())
        return false;
    const GfxSubpath* last = m_subpaths.back().get();
    if (last->isClosed()) {
        *x = last->getX(0);
        *y = last->getY(0);
    } else {
        *x = last->getLastX();
        *y = last->getLastY();
    }
    return true;
}

void GfxPath::moveTo(double x, double y)
{
    m_justMoved = true;
    m_firstX = x;
    m_firstY = y;
}

// The subpath a new segment goes into, or null without a current point.
GfxSubpath* GfxPath::startSubpathForSegment()
{
    if (m_justMoved) {
        m_subpaths.emplace_back(new GfxSubpath(m_firstX, m_firstY));
        m_justMoved = false;
    } else if (m_subpaths.empty()) {
        return nullptr;
    } else if (m_subpaths.back()->isClosed()) {
        // After a close the current point is the closed subpath's start.
        const GfxSubpath* closed = m_subpaths.back().get();
        // The new subpath starts open, with the default fill rule and clip CTM rather than those
        // of the closed one.
        m_subpaths.emplace_back(new GfxSubpath(closed->getX(0), closed->getY(0)));
    }
    return m_subpaths.back().get();
}

void GfxPath::lineTo(double x, double y)
{
    if (GfxSubpath* subpath = startSubpathForSegment())
        subpath->lineTo(x, y);
}

void GfxPath::curveTo(double x1, double y1, double x2, double y2, double x3, double y3)
{
    if (GfxSubpath* subpath = startSubpathForSegment())
        subpath->curveTo(x1, y1, x2, y2, x3, y3);
}

void GfxPath::close()
{
    if (m_justMoved) {
        m_subpaths.emplace_back(new GfxSubpath(m_firstX, m_firstY));
        m_justMoved = false;
    }
    if (!m_subpaths.empty())
        m_subpaths.back()->close();
}

void GfxPath::setClipAttributes(int32_t rule, const double ctm[6])
{
    fillRule = rule;
    std::copy(ctm, ctm + 6, clipCtm);
    // A pending moveTo is not reached here: the subpath made from it later keeps the defaults
    // until the next call.
    for (auto& subpath : m_subpaths) {
        subpath->fillRule = rule;
        std::copy(ctm, ctm + 6, subpath->clipCtm);
    }
}

} // namespace qv
