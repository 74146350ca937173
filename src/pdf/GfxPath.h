// The interpreter's path: a list of subpaths with double coordinates and a
// curve flag per point, plus the two members we carry with every path and
// subpath: the fill rule and the CTM in force when the path was saved as a
// clip path.
//
// This is our own class, not Poppler's ::GfxPath. Poppler's close() appends a
// segment back to the subpath's first point and its subpaths cannot carry our
// members, so the current path of a page lives in qv::GfxStateExtension as a
// qv::GfxPath (see GfxStateExtension.h). Inside namespace qv the name GfxPath
// means this class; write ::GfxPath for Poppler's.
//
// Ownership: plain C++ objects. copy() returns a new path owned by the caller;
// a path owns its subpaths.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace qv {

// Values of the fillRule member of paths and subpaths.
enum GfxFillRule : int32_t {
    kGfxFillRuleNone = 0,
    kGfxFillRuleNonZero = 1,
    kGfxFillRuleEvenOdd = 2,
};

class GfxSubpath {
public:
    GfxSubpath(double x1, double y1);
    GfxSubpath(const GfxSubpath&) = delete;
    GfxSubpath& operator=(const GfxSubpath&) = delete;

    // A new subpath with the same points, closed flag, fill rule and clip CTM.
    GfxSubpath* copy() const;

    int getNumPoints() const { return static_cast<int>(m_x.size()); }
    double getX(int i) const { return m_x[i]; }
    double getY(int i) const { return m_y[i]; }
    // True for the two control points of a cubic segment; the end point that
    // follows them is not flagged.
    bool getCurve(int i) const { return m_curve[i] != 0; }
    double getLastX() const { return m_x.back(); }
    double getLastY() const { return m_y.back(); }

    void lineTo(double x1, double y1);
    void curveTo(double x1, double y1, double x2, double y2, double x3, double y3);
    // Marks the subpath closed; no segment back to the first point is added.
    void close() { m_closed = true; }
    bool isClosed() const { return m_closed; }

    // Appends one point as it stands. Readers must not assume that curve
    // flags come in whole triples: the path bridges check their bounds.
    void addPoint(double x, double y, bool curve);

    int32_t fillRule = kGfxFillRuleNone;
    double clipCtm[6] = {1, 0, 0, 1, 0, 0};

private:
    std::vector<double> m_x;
    std::vector<double> m_y;
    std::vector<int32_t> m_curve;
    bool m_closed = false;
};

class GfxPath {
public:
    GfxPath() = default;
    GfxPath(const GfxPath&) = delete;
    GfxPath& operator=(const GfxPath&) = delete;

    // A deep copy: every subpath, the pending moveTo, fill rule and clip CTM.
    GfxPath* copy() const;

    // Is there a current point?
    bool isCurPt() const { return !m_subpaths.empty() || m_justMoved; }
    // Is there at least one subpath?
    bool isPath() const { return !m_subpaths.empty(); }

    int getNumSubpaths() const { return static_cast<int>(m_subpaths.size()); }
    GfxSubpath* getSubpath(int i) { return m_subpaths[i].get(); }
    const GfxSubpath* getSubpath(int i) const { return m_subpaths[i].get(); }

    // The current point: after a moveTo the pending point, after close() the
    // first point of the closed subpath, otherwise the last point added.
    // False without a current point.
    bool getCurrentPoint(double* x, double* y) const;

    // Starts a new subpath at (x, y); it becomes a subpath with its first line
    // or curve.
    void moveTo(double x, double y);
    // Add a segment to the last subpath; a segment after a closed subpath
    // starts a new one at that subpath's first point. Without a current point
    // nothing happens.
    void lineTo(double x, double y);
    void curveTo(double x1, double y1, double x2, double y2, double x3, double y3);
    // A pending moveTo first becomes a one-point subpath; then the last subpath
    // is marked closed, without a segment back to its first point.
    void close();

    // Sets fillRule and clipCtm on the path and on every subpath.
    void setClipAttributes(int32_t rule, const double ctm[6]);

    int32_t fillRule = kGfxFillRuleNone;
    double clipCtm[6] = {1, 0, 0, 1, 0, 0};

private:
    GfxSubpath* startSubpathForSegment();

    bool m_justMoved = false;
    double m_firstX = 0;
    double m_firstY = 0;
    std::vector<std::unique_ptr<GfxSubpath>> m_subpaths;
};

} // namespace qv
