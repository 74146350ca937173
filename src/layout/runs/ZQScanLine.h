// Scan-line sweep over the ruling lines of a table candidate.
//
// Every segment is first lengthened at both ends by a tolerance (so lines
// that stop just short of each other still meet); a sweep from the largest y
// down finds every pair of segments that crosses or touches, once; the
// crossings, the input end points of the segments that take part in a
// crossing, and the grid positions that complete them come back as one list
// of marked points.
//
//   std::vector<QVDocxLineSegment> lines = ...;   // kind and flag 1
//   ZQScanLine scan(lines, 15);
//   scan.sweep();
//   for (const ZQScanPoint& p : scan.points()) ...
//
// Coordinates only need to be consistent (page points, y down, here). One
// object serves one call on one thread: build, sweep once, read, destroy.
#pragma once

#include "foundation/QVGeometry.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace qv {

// One straight segment, the line through it written as x = slope * y +
// intercept (a horizontal one: slope -1, intercept -y1).
struct QVDocxLineSegment {
    int32_t kind = 1; // mark of the start point
    float x1 = 0.0f;
    float y1 = 0.0f;
    int32_t flag = 1; // mark of the end point
    float x2 = 0.0f;
    float y2 = 0.0f;
    float intercept = -1.0f;
    float slope = -1.0f;

    // Fills slope and intercept from the end points.
    void init();
};

struct ZQScanSegment {
    QVDocxLineSegment segment; // lengthened, with its line
    uint8_t startMark = 0;
    float startX = 0.0f; // the input's end points, not lengthened
    float startY = 0.0f;
    uint8_t endMark = 0;
    float endX = 0.0f;
    float endY = 0.0f;
};

enum ZQScanEventKind : int32_t {
    ZQScanEventStart = 0,
    ZQScanEventEnd = 1,
    ZQScanEventCrossing = 2,
};

struct ZQScanEvent {
    float x = 0.0f;
    float y = 0.0f;
    int32_t segmentA = 0;
    int32_t segmentB = 0;
    float slope = -1.0f; // a start event's line; -1 otherwise
    float intercept = -1.0f;
    int32_t kind = ZQScanEventStart;
    ZQScanEvent* next = nullptr;
    ZQScanEvent* previous = nullptr;
};

// A node of the status tree: a segment node (start event) or a crossing
// node (crossing event).
struct ZQScanNode {
    ZQScanNode* left = nullptr;
    ZQScanNode* right = nullptr;
    ZQScanNode* parent = nullptr;
    ZQScanEvent* event = nullptr;
};

enum ZQCrossingState : int32_t {
    ZQCrossingFound = 6,
    ZQCrossingOneEnded = 7,
    ZQCrossingBothEnded = 9,
};

struct ZQCrossing {
    float segmentA = 0.0f;
    float segmentB = 0.0f;
    int32_t state = ZQCrossingFound;
};

struct ZQCrossingPoint {
    float x = 0.0f;
    float y = 0.0f;
};

// Point marks (bits, OR-ed when points merge).
inline constexpr uint8_t ZQScanPointEnd = 1;
inline constexpr uint8_t ZQScanPointCrossing = 2; // always with ZQScanPointEnd
inline constexpr uint8_t ZQScanPointGrid = 4;

struct ZQScanPoint {
    uint8_t mark = 0;
    float x = 0.0f;
    float y = 0.0f;
};

class ZQScanLine {
public:
    // Builds the segment table and the event list. A negative tolerance
    // stops the program ("m_wucha >= 0").
    ZQScanLine(const std::vector<QVDocxLineSegment>& segments, int tolerance);
    ~ZQScanLine();
    ZQScanLine(const ZQScanLine&) = delete;
    ZQScanLine& operator=(const ZQScanLine&) = delete;

    // Runs the sweep and collects the points; true.
    bool sweep();
    const std::vector<ZQScanPoint>& points() const { return pointList; }

    int32_t m_wucha = 0;
    std::vector<ZQScanSegment> segments;
    ZQScanEvent events; // sentinel head of the event list, in sweep order
    int32_t crossingCount = 0;
    std::vector<ZQCrossing> crossings;
    std::vector<ZQCrossingPoint> crossingPoints;
    int32_t eventCount = 0;
    std::vector<ZQScanPoint> pointList;

private:
    ZQScanEvent* newEvent();
    ZQScanNode* newNode(ZQScanEvent* event);
    void insertEvent(ZQScanEvent* event);
    float keyAt(const ZQScanNode* node, float y) const;
    ZQScanNode* insertNode(ZQScanNode* root, ZQScanNode* node, float y);
    ZQScanNode* removeNode(ZQScanNode* root, ZQScanNode* node);
    // The segment node of segment s (pair < 0) or the crossing node of the
    // pair {s, pair}.
    ZQScanNode* findNode(int32_t s, int32_t pair) const;
    // In-order neighbours, skipping crossing nodes and skipA / skipB.
    ZQScanNode* predecessor(ZQScanNode* node, const ZQScanNode* skipA, const ZQScanNode* skipB) const;
    ZQScanNode* successor(ZQScanNode* node, const ZQScanNode* skipA, const ZQScanNode* skipB) const;
    bool hasCrossing(int32_t i, int32_t j) const;
    void checkCrossing(const ZQScanEvent* event1, const ZQScanEvent* event2, float sx, float sy);
    bool segmentsCross(ZQCrossingPoint p1, ZQCrossingPoint p2, ZQCrossingPoint q1, ZQCrossingPoint q2, int32_t i,
                       int32_t j, float sx, float sy);
    const ZQScanEvent* endEventOf(int32_t segment) const;
    void processStart(ZQScanEvent* event);
    void processEnd(ZQScanEvent* event);
    void processCrossing(ZQScanEvent* event);
    void collectPoints();
    void addPoint(uint8_t mark, float x, float y);

    ZQScanNode* m_root = nullptr;
    // Every event and node made; freed together by the destructor.
    std::vector<std::unique_ptr<ZQScanEvent>> m_eventAllocations;
    std::vector<std::unique_ptr<ZQScanNode>> m_nodeAllocations;
};

// The share of a that b covers: intersection area / area of a; 0 unless the
// intersection is wider and higher than 0.
float qv_rectOverlapRatio(QVRect a, QVRect b);
// a's width less the intersection's width; 0 unless the intersection is
// wider and higher than 0.
float qv_rectUncoveredWidth(QVRect a, QVRect b);

} // namespace qv
