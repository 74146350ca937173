// The vector path of the program: a growing list of move, line, quadratic
// curve, cubic curve and close elements in float coordinates, with a fill rule
// and the page transform that was in force when it was painted.
//
// The scanner builds one per painted path; the image kit clips and renders
// with it; the Word and PowerPoint page parsers test its shape, split it into
// subpaths and write it as VML or SVG path text.
//
// A path only grows. Refused appends (a moveTo right after the current
// subpath's moveTo; a lineTo, curveTo or close before any moveTo) return false
// and change nothing. Element fields that a type does not use are zero, so
// copies and output don't depend on stale memory.
//
// Ownership follows QVObject. One thread uses a path at a time.
#pragma once

#include "foundation/QVGeometry.h"
#include "foundation/QVObject.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace qv {

class QVArray;
class QVString;

enum QVPathElementType : int32_t {
    QVPathElementMoveTo = 0,
    QVPathElementLineTo = 1,
    QVPathElementQuadCurveTo = 2,
    QVPathElementCurveTo = 3,
    QVPathElementClose = 4,
};

// moveTo and lineTo use (x1, y1); quadCurveTo the control point (x1, y1) and
// the end point (x2, y2); curveTo two control points and the end point
// (x3, y3). A close carries a copy of the previous element's six floats.
struct QVPathElement {
    int32_t type;
    float x1, y1, x2, y2, x3, y3;
};

class QVPath : public QVObject {
public:
    // Winding directions (windingDirection); 0 means not computed.
    static constexpr int32_t kWindingClockwise = 1;       // positive shoelace sum
    static constexpr int32_t kWindingCounterClockwise = 2; // also degenerate polygons
    static constexpr int32_t kWindingMixed = 3;            // subpaths disagree
    // shapeCache value of a path known to be a rectangle.
    static constexpr int32_t kShapeRectangle = 5;
    // Most elements an element array may be grown to.
    static constexpr int64_t kMaxCapacity = 76695843;

    QVPath();
    // Copies everything but windingCache (which starts at 0), with room for
    // the elements alone.
    QVPath(const QVPath& other);
    QVPath& operator=(const QVPath&) = delete;
    ~QVPath() override;

    QVPath* copy() const override;
    const char* staticClassName() const override;

    // Room for n more elements (the first room is for 8, then it doubles);
    // every call forgets a known rectangle. Past
    // kMaxCapacity elements it throws std::bad_array_new_length, without
    // memory std::bad_alloc (the path stays as it was).
    void ensureCapacity(int n);

    bool moveTo(float x, float y);
    bool lineTo(float x, float y);
    bool curveTo(float cx1, float cy1, float cx2, float cy2, float x, float y);
    // True without change when the last element is already a close.
    bool close();
    // moveTo plus three lineTos (no close); the result of the last lineTo.
    bool addRect(float x, float y, float width, float height);

    // The box of every point, curve control points included; {0, 0, 0, 0}
    // without elements.
    QVRect boundingBox() const;
    // The box boundingBox gives for copyByApplyingTransform(t), without making
    // the copy. When t keeps the axes apart (b = c = 0, or a = d = 0) it comes
    // from the path's own box, worked out once and kept until the path
    // changes: a large clip path asked for its box under every path it clips
    // is walked once.
    QVRect boundingBoxApplyingTransform(QVAffineTransform t) const;

    // One subpath: its elements [first, end) (from its moveTo up to the next
    // moveTo) and the box of their points.
    struct SubpathBox {
        int32_t first;
        int32_t end;
        QVRect box;
    };
    // The subpaths with their boxes, worked out once and kept until the path
    // changes. Elements before the first moveTo belong to no subpath.
    const std::vector<SubpathBox>& subpathBoxes() const;
    // Puts into `found`, in order, the indexes into subpathBoxes() of the
    // subpaths whose box mapped by t (the box of its mapped corners, as
    // QVRectApplyAffineTransform gives it) meets `region`, edges touching,
    // and of those whose mapped box is not finite. A grid of the boxes, made
    // once and kept until the path changes, finds them without a walk over
    // every subpath when t keeps the axes apart: a clip of thousands of
    // figures is asked under each of thousands of paths.
    void subpathsMeetingRegion(QVAffineTransform t, QVRect region, std::vector<int32_t>* found) const;

    // Maps every point in place by (a·x + c·y + tx, b·x + d·y + ty); close
    // elements and `transform` stay as they are.
    void applyTransform(float a, float b, float c, float d, float tx, float ty);
    // A new path (owned by the caller) mapped by t.
    QVPath* copyByApplyingTransform(QVAffineTransform t) const;

    // A new array (owned by the caller) with one path per subpath; quadratic
    // curves become cubic ones. Elements before the first moveTo are skipped.
    QVArray* subpaths() const;

    // kWindingClockwise or kWindingCounterClockwise when every subpath turns
    // the same way (from their vertices and first control points), else
    // kWindingMixed; 0 only when scratch memory runs out. Computed once and
    // kept for the life of the path.
    int32_t windingDirection();

    // A new array (owned by the caller) of the subpaths when every line is
    // horizontal or vertical (within 0.01); with closeEach every subpath is
    // closed. Null for any curve, slanted line or line before the first moveTo.
    QVArray* axisAlignedSubpaths(bool closeEach) const;

    // Four to eight elements whose first four distinct corners make an
    // axis-aligned rectangle within the tolerance (callers pass 0.1).
    bool isRectangle(float tolerance);
    // A polyline of the last subpath that changes direction (the Word
    // exporter passes 3.0).
    bool isBentPolyline(float tolerance) const;
    // A small closed loop of three points with sides of at least 1.5, such as
    // an arrow head.
    bool containsTriangle() const;

    // Debug text for the log; valid until the next call on the same thread.
    const char* pathDescription() const;

    QVPathElement* elements = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;
    int32_t subpathStart = 0;
    int32_t fillMode = 0; // 1 = even-odd rule, anything else nonzero winding
    QVAffineTransform transform = QVAffineTransformIdentity;
    int32_t windingCache = 0;
    int32_t shapeCache = 0;

private:
    void append(const QVPathElement& element);
    // Drops what was worked out from the elements (the shape, the boxes).
    void forgetShape();

    // The extremes of boundingBox (min x, min y, max x, max y).
    bool extremes(float* minX, float* minY, float* maxX, float* maxY) const;

    // What was worked out from the elements, with the count they had then
    // (a grown path is not the one they describe).
    mutable bool m_extremesKnown = false;
    mutable int32_t m_extremesCount = 0;
    mutable float m_extremes[4] = {0, 0, 0, 0};
    mutable bool m_subpathBoxesKnown = false;
    mutable int32_t m_subpathBoxesCount = 0;
    mutable std::vector<SubpathBox> m_subpathBoxes;
    struct SubpathGrid;
    mutable std::unique_ptr<SubpathGrid> m_subpathGrid;
};

// kWindingClockwise when the shoelace sum of (y[i+1] + y[i])·(x[i+1] − x[i])
// is positive, else kWindingCounterClockwise (so fewer than three points give
// the latter).
int32_t qv_polygonOrientation(const QVPoint* points, int count);

// The positive result of qv_isTriangleCorner for the first run of four points
// whose last repeats its first (within 0.01), else 0.
int qv_findTriangleCorner(const QVPoint* points, int count, float minSide);
// 1 when p0, p1, p2 form a triangle whose sides are long enough, else 0.
int qv_isTriangleCorner(float minSide, QVPoint p0, QVPoint p1, QVPoint p2);

// VML path text ("m0,0l10,0l10,10x"): coordinates times scale, rounded to
// whole numbers. A new string owned by the caller.
QVString* qv_pathVMLString(const QVPath* path, float scale);
// SVG path data ("M 1.0000 2.0000 L 3.0000 4.0000 Z "). A new string owned by
// the caller.
QVString* qv_pathSVGString(const QVPath* path, float scale);

} // namespace qv
