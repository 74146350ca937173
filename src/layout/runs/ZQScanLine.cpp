/*
 * Finds where line segments cross by sweeping from high y to low y, then turns the result into a
 * list of marked points. The constructor lengthens the segments by a tolerance and puts their
 * starts and ends into one sorted event list. The sweep walks that list while a binary tree holds
 * the segments under way, ordered by x. Segments are tested when they become neighbours in the
 * tree, and a crossing found joins the same list as a new event. Finally collectPoints merges
 * crossings and segment ends and adds a grid.
 */
#include "layout/runs/ZQScanLine.h"
#include "platform/QVMessageSink.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <set>

namespace qv {

namespace {

// Squared merge distances of addPoint.
constexpr float kNearSquared = 16.0f;      // 4 points
constexpr float kCrossingSquared = 225.0f; // 15 points: end points fold into a crossing

// Rank of an event kind among events at one point: start, crossing, end.
int kindRank(int32_t kind)
{
    // Starts come first so that both segments are in the tree when a crossing at the same point is
    // handled; ends come last so that the crossing still finds them.
    switch (kind) {
    case ZQScanEventStart:
        return 0;
    case ZQScanEventCrossing:
        return 1;
    default:
        return 2;
    }
}

// Whether a comes strictly before b in sweep order.
bool sweepsBefore(const ZQScanEvent* a, const ZQScanEvent* b)
{
    // Larger y comes first, then smaller x: (5, 90) precedes (1, 80), which precedes (5, 80). A
    // full tie gives false both ways, and insertEvent relies on that to keep the older event
    // first.
    if (a->y != b->y)
        return a->y > b->y;
    if (a->x != b->x)
        return a->x < b->x;
    return kindRank(a->kind) < kindRank(b->kind);
}

float squaredDistance(float x1, float y1, float x2, float y2)
{
    const float dx = x1 - x2;
    const float dy = y1 - y2;
    return dx * dx + dy * dy;
}

} // namespace

// Stores the line as x = slope * y + intercept, so a vertical segment simply has slope 0. A
// horizontal one has no single x for its y and gets slope -1 with the negated y instead. From (1,
// 0) to (11, 5) the slope is 2 and the intercept 1.
void QVDocxLineSegment::init()
{
    if (y1 == y2) {
        slope = -1.0f;
        intercept = -y1;
    } else {
        slope = (x1 - x2) / (y1 - y2);
        intercept = (x2 * y1 - y2 * x1) / (y1 - y2);
    }
}

ZQScanLine::ZQScanLine(const std::vector<QVDocxLineSegment>& input, int tolerance)
{
    // A negative tolerance would shorten the segments. The check is written out and does not use
    // assert, so it also ends the process in builds with NDEBUG.
    if (tolerance < 0) {
        qv_showMessage("Assertion failed: m_wucha >= 0", QVMessageKind::Note);
        std::abort();
    }
    m_wucha = tolerance;
    const float t = static_cast<float>(tolerance);
    segments.reserve(input.size());
    // One slot per segment is only a starting size: there can be more crossings than segments, and
    // segmentsCross then grows both arrays together.
    crossings.resize(input.size());
    crossingPoints.resize(input.size());

    for (size_t n = 0; n < input.size(); ++n) {
        const QVDocxLineSegment& source = input[n];
        QVDocxLineSegment line = source;
        float slope = -1.0f;
        float intercept = -1.0f;
        if (line.y1 == line.y2) {
            intercept = -line.y1;
            // Moves both ends outwards whichever way the segment runs, so that lines which just
            // miss each other still meet: 10 to 50 with tolerance 2 becomes 8 to 52.
            if (line.x1 > line.x2) {
                line.x1 += t;
                line.x2 -= t;
            } else {
                line.x1 -= t;
                line.x2 += t;
            }
        } else {
            // Taken from the given ends before y1 and y2 move, because x is recomputed from this
            // equation afterwards.
            slope = (line.x1 - line.x2) / (line.y1 - line.y2);
            intercept = (line.x2 * line.y1 - line.x1 * line.y2) / (line.y1 - line.y2);
            // The tolerance applies to y and x follows along the line, so the direction is kept.
            // With slope 2, intercept 1 and tolerance 1, (1, 0) to (11, 5) becomes (-1, -1) to
            // (13, 6).
            if (line.y1 > line.y2) {
                line.y1 += t;
                line.y2 -= t;
            } else {
                line.y1 -= t;
                line.y2 += t;
            }
            line.x1 = line.y1 * slope + intercept;
            line.x2 = line.y2 * slope + intercept;
        }

        // The start is the end the sweep meets first: the higher y, or the smaller x on a
        // horizontal segment. If both points coincide, the second one becomes the start, and
        // kindRank still sorts it before the end.
        const bool firstIsStart = line.y1 > line.y2 || (line.y1 == line.y2 && line.x1 < line.x2);
        ZQScanEvent* first = newEvent();
        ZQScanEvent* second = newEvent();
        first->x = line.x1;
        first->y = line.y1;
        second->x = line.x2;
        second->y = line.y2;
        for (ZQScanEvent* event : {first, second}) {
            event->segmentA = static_cast<int32_t>(n);
            event->segmentB = static_cast<int32_t>(n);
            const bool isStart = (event == first) == firstIsStart;
            event->kind = isStart ? ZQScanEventStart : ZQScanEventEnd;
            // Only start events carry the line equation, because keyAt evaluates it for no other
            // kind.
            event->slope = isStart ? slope : -1.0f;
            event->intercept = isStart ? intercept : -1.0f;
        }
        insertEvent(first);
        insertEvent(second);

        ZQScanSegment entry;
        // The stored segment is the lengthened one, but the marks and points below come from the
        // source, so collectPoints reports the ends as they were given. Start here means the first
        // input point, which can be the sweep's end event.
        line.init();
        entry.segment = line;
        entry.startMark = static_cast<uint8_t>(source.kind & 0xFF);
        entry.startX = source.x1;
        entry.startY = source.y1;
        entry.endMark = static_cast<uint8_t>(source.flag & 0xFF);
        entry.endX = source.x2;
        entry.endY = source.y2;
        segments.push_back(entry);
    }
}

ZQScanLine::~ZQScanLine() = default;

// Events, like the nodes of newNode, get their own allocation and stay owned by this object. Raw
// pointers in the list and the tree therefore stay valid when the owning container grows and when
// a node leaves the tree.
ZQScanEvent* ZQScanLine::newEvent()
{
    m_eventAllocations.push_back(std::make_unique<ZQScanEvent>());
    return m_eventAllocations.back().get();
}

ZQScanNode* ZQScanLine::newNode(ZQScanEvent* event)
{
    m_nodeAllocations.push_back(std::make_unique<ZQScanNode>());
    ZQScanNode* node = m_nodeAllocations.back().get();
    node->event = event;
    return node;
}

void ZQScanLine::insertEvent(ZQScanEvent* event)
{
    // After every event that is not after the new one: among equals the
    // older event stays first.
    ZQScanEvent* previous = &events;
    // The list head is a dummy entry, so previous is not null and inserting at the front needs no
    // special case.
    while (previous->next && !sweepsBefore(event, previous->next))
        previous = previous->next;
    event->previous = previous;
    event->next = previous->next;
    if (previous->next)
        previous->next->previous = event;
    previous->next = event;
    ++eventCount;
}

// The x by which a node is ordered at height y. A start event is evaluated along its line: slope 2
// and intercept 3 give 13 at y 5. Ends, crossings, and starts with slope -1 and an intercept of
// zero or less, the form stored for a horizontal segment at y >= 0, use their own x.
float ZQScanLine::keyAt(const ZQScanNode* node, float y) const
{
    const ZQScanEvent* event = node->event;
    if (event->kind != ZQScanEventStart || (event->slope == -1.0f && event->intercept <= 0.0f))
        return event->x;
    return event->slope * y + event->intercept;
}

// Keys are computed for the given y and not stored, so the search compares positions at the
// current sweep height. Equal keys go right, after the older node. The tree is not rebalanced.
ZQScanNode* ZQScanLine::insertNode(ZQScanNode* root, ZQScanNode* node, float y)
{
    node->left = node->right = node->parent = nullptr;
    if (!root)
        return node;
    const float key = keyAt(node, y);
    ZQScanNode* current = root;
    for (;;) {
        // A reference to the link itself, so that assigning to it attaches the node to its parent.
        ZQScanNode*& child = key < keyAt(current, y) ? current->left : current->right;
        if (!child) {
            child = node;
            node->parent = current;
            return root;
        }
        current = child;
    }
}

// Takes the node out without changing the x order of the others, and returns the root, which the
// caller must store because it may have changed.
ZQScanNode* ZQScanLine::removeNode(ZQScanNode* root, ZQScanNode* node)
{
    if (!node || !root)
        return root;
    if (node->parent) {
        ZQScanNode* parent = node->parent;
        ZQScanNode* replacement = node->right;
        // The left child moves up, and the right subtree goes under the largest node of the left
        // one, where all its keys still come later. With no left child the right one moves up.
        if (node->left) {
            replacement = node->left;
            ZQScanNode* rightmost = replacement;
            while (rightmost->right)
                rightmost = rightmost->right;
            rightmost->right = node->right;
            if (node->right)
                node->right->parent = rightmost;
        }
        if (parent->left == node)
            parent->left = replacement;
        else
            parent->right = replacement;
        if (replacement)
            replacement->parent = parent;
    } else if (node == root) {
        ZQScanNode* replacement = node->left;
        // At the root the same is done mirrored: the right child moves up and the left subtree
        // goes under its smallest node.
        if (node->right) {
            replacement = node->right;
            ZQScanNode* leftmost = replacement;
            while (leftmost->left)
                leftmost = leftmost->left;
            leftmost->left = node->left;
            if (node->left)
                node->left->parent = leftmost;
        }
        if (replacement)
            replacement->parent = nullptr;
        root = replacement;
    } else {
        // Not in the tree (already removed): the tree stays as it is.
        return root;
    }
    // Clearing the links lets a second removal of this node be recognised: it has no parent and is
    // not the root.
    node->left = node->right = node->parent = nullptr;
    return root;
}

// Visits the whole tree if need be, since the order by x gives no path to a segment index. A
// negative pair asks for the start node of s; otherwise the crossing node of the two segments is
// sought, in either order.
ZQScanNode* ZQScanLine::findNode(int32_t s, int32_t pair) const
{
    // Pre-order: the node, its left subtree, its right subtree.
    std::vector<ZQScanNode*> stack;
    if (m_root)
        stack.push_back(m_root);
    while (!stack.empty()) {
        ZQScanNode* node = stack.back();
        stack.pop_back();
        const ZQScanEvent* event = node->event;
        if (pair < 0) {
            if (event->kind == ZQScanEventStart && event->segmentA == s)
                return node;
        } else if (event->kind == ZQScanEventCrossing &&
                   ((event->segmentA == s && event->segmentB == pair) ||
                    (event->segmentA == pair && event->segmentB == s))) {
            return node;
        }
        if (node->right)
            stack.push_back(node->right);
        if (node->left)
            stack.push_back(node->left);
    }
    return nullptr;
}

// Steps towards smaller x until it meets a node that is neither a crossing nor one of the two to
// skip; null means there is none. Crossing nodes share the tree but are not segments, so they must
// not count as neighbours.
ZQScanNode* ZQScanLine::predecessor(ZQScanNode* node, const ZQScanNode* skipA, const ZQScanNode* skipB) const
{
    ZQScanNode* current = node;
    for (;;) {
        if (current->left) {
            current = current->left;
            while (current->right)
                current = current->right;
        } else {
            ZQScanNode* child = current;
            current = current->parent;
            // Climbing from a left child only reaches larger nodes, so it goes on until it arrives
            // from the right.
            while (current && current->left == child) {
                child = current;
                current = current->parent;
            }
        }
        if (!current)
            return nullptr;
        if (current->event->kind != ZQScanEventCrossing && current != skipA && current != skipB)
            return current;
    }
}

// The mirror of predecessor, towards larger x, with the same nodes passed over.
ZQScanNode* ZQScanLine::successor(ZQScanNode* node, const ZQScanNode* skipA, const ZQScanNode* skipB) const
{
    ZQScanNode* current = node;
    for (;;) {
        if (current->right) {
            current = current->right;
            while (current->left)
                current = current->left;
        } else {
            ZQScanNode* child = current;
            current = current->parent;
            while (current && current->right == child) {
                child = current;
                current = current->parent;
            }
        }
        if (!current)
            return nullptr;
        if (current->event->kind != ZQScanEventCrossing && current != skipA && current != skipB)
            return current;
    }
}

bool ZQScanLine::hasCrossing(int32_t i, int32_t j) const
{
    // Crossings store segment indices as floats, so the arguments are converted to match; whole
    // numbers stay exact up to 16777216.
    const float a = static_cast<float>(i);
    const float b = static_cast<float>(j);
    for (int32_t k = 0; k < crossingCount; ++k) {
        const ZQCrossing& crossing = crossings[static_cast<size_t>(k)];
        if ((crossing.segmentA == a && crossing.segmentB == b) || (crossing.segmentA == b && crossing.segmentB == a))
            return true;
    }
    return false;
}

// The constructor queues one end event for each segment, so the walk succeeds for an index taken
// from an event.
const ZQScanEvent* ZQScanLine::endEventOf(int32_t segment) const
{
    for (const ZQScanEvent* event = events.next; event; event = event->next) {
        if (event->kind == ZQScanEventEnd && event->segmentA == segment)
            return event;
    }
    return nullptr;
}

// On success the pair and its point are appended at the same index of the two arrays and the count
// goes up; on failure nothing changes. The sweep position sx, sy stands in for a coordinate that
// parallel lines leave open.
bool ZQScanLine::segmentsCross(ZQCrossingPoint p1, ZQCrossingPoint p2, ZQCrossingPoint q1, ZQCrossingPoint q2,
                               int32_t i, int32_t j, float sx, float sy)
{
    // Cross products telling on which side of line q the points p1 and p2 lie. The same sign means
    // no crossing; a zero, where a point lies on the line, passes. For p (0, 0) to (10, 10) and q
    // (0, 10) to (10, 0) they are 100 and -100.
    const float m = (q2.x - p1.x) * (q1.y - p1.y) - (q1.x - p1.x) * (q2.y - p1.y);
    const float o = (q2.x - p2.x) * (q1.y - p2.y) - (q1.x - p2.x) * (q2.y - p2.y);
    if (m * o > 0.0f)
        return false;
    // The same test for q2 against line p. The value for q1 follows from the three areas already
    // known: in the example r is -100 and m - o + r is 100, so the signs differ.
    const float r = (p1.x - q2.x) * (p2.y - q2.y) - (p2.x - q2.x) * (p1.y - q2.y);
    if ((m - o + r) * r > 0.0f)
        return false;

    // A vertical segment makes its quotient infinite or NaN; the branches below read a slope only
    // when its segment is not vertical.
    const float kP = (p2.y - p1.y) / (p2.x - p1.x);
    const float kQ = (q2.y - q1.y) / (q2.x - q1.x);
    float x = 0.0f;
    float y = 0.0f;
    if (q1.x == q2.x && p1.x != p2.x) {
        x = q2.x;
        y = kP * (x - p1.x) + p1.y;
    } else if (p1.x == p2.x) {
        x = p2.x;
        y = q1.x == q2.x ? sy : kQ * (x - q1.x) + q1.y;
    } else {
        // Both lines are y = k * x + c here. In the example the slopes are 1 and -1, so x is 10 /
        // 2 = 5 and y is 5. Equal slopes would divide by zero, hence sx.
        x = kP == kQ ? sx : (kP * p1.x - kQ * q1.x - p1.y + q1.y) / (kP - kQ);
        y = (x - p1.x) * kP + p1.y;
    }

    // Keep one free entry beyond the count.
    if (static_cast<size_t>(crossingCount) + 1 >= crossings.size()) {
        crossings.resize(static_cast<size_t>(crossingCount) + 20);
        crossingPoints.resize(static_cast<size_t>(crossingCount) + 20);
    }
    crossings[static_cast<size_t>(crossingCount)] = {static_cast<float>(i), static_cast<float>(j), ZQCrossingFound};
    crossingPoints[static_cast<size_t>(crossingCount)] = {x, y};
    ++crossingCount;
    if (static_cast<size_t>(crossingCount) + 1 >= crossings.size()) {
        crossings.resize(static_cast<size_t>(crossingCount) + 20);
        crossingPoints.resize(static_cast<size_t>(crossingCount) + 20);
    }
    return true;
}

// Tests two segments given by their start events. A pair already recorded is left alone, so it
// gets one crossing, one event and one tree node however often the two become neighbours.
void ZQScanLine::checkCrossing(const ZQScanEvent* event1, const ZQScanEvent* event2, float sx, float sy)
{
    const int32_t i = event1->segmentA;
    const int32_t j = event2->segmentA;
    if (i == j || hasCrossing(i, j))
        return;
    const ZQScanEvent* end1 = endEventOf(i);
    const ZQScanEvent* end2 = endEventOf(j);
    const ZQCrossingPoint p1 {event1->x, event1->y};
    const ZQCrossingPoint q1 {event2->x, event2->y};
    const ZQCrossingPoint p2 = end1 ? ZQCrossingPoint {end1->x, end1->y} : ZQCrossingPoint {};
    const ZQCrossingPoint q2 = end2 ? ZQCrossingPoint {end2->x, end2->y} : ZQCrossingPoint {};
    if (!segmentsCross(p1, p2, q1, q2, i, j, sx, sy))
        return;

    // segmentsCross has just appended this point, so it is the last one.
    const ZQCrossingPoint at = crossingPoints[static_cast<size_t>(crossingCount - 1)];
    ZQScanEvent* crossing = newEvent();
    crossing->x = at.x;
    crossing->y = at.y;
    crossing->kind = ZQScanEventCrossing;
    crossing->slope = -1.0f;
    crossing->intercept = -1.0f;
    // Temporary nodes, used only to ask keyAt for both positions at sy. The segment with the
    // smaller x becomes segmentA, and processCrossing depends on that when it looks left of A and
    // right of B.
    ZQScanNode probe1;
    probe1.event = const_cast<ZQScanEvent*>(event1);
    ZQScanNode probe2;
    probe2.event = const_cast<ZQScanEvent*>(event2);
    const float key1 = keyAt(&probe1, sy);
    const float key2 = keyAt(&probe2, sy);
    const bool firstIsLess = key1 < key2;
    crossing->segmentA = firstIsLess ? i : j;
    crossing->segmentB = firstIsLess ? j : i;
    insertEvent(crossing);
    m_root = insertNode(m_root, newNode(crossing), sy);
}

// Segments must become neighbours before they can cross, so the new one is tested only against the
// nearest on each side.
void ZQScanLine::processStart(ZQScanEvent* event)
{
    ZQScanNode* node = newNode(event);
    m_root = insertNode(m_root, node, event->y);
    if (ZQScanNode* before = predecessor(node, nullptr, nullptr))
        checkCrossing(before->event, event, event->x, event->y);
    if (ZQScanNode* after = successor(node, nullptr, nullptr))
        checkCrossing(event, after->event, event->x, event->y);
}

void ZQScanLine::processEnd(ZQScanEvent* event)
{
    const int32_t segment = event->segmentA;
    // Once this segment is gone, its two neighbours become adjacent and must be tested. They are
    // looked up first because removeNode clears the links.
    if (ZQScanNode* node = findNode(segment, -1)) {
        ZQScanNode* before = predecessor(node, nullptr, nullptr);
        ZQScanNode* after = successor(node, nullptr, nullptr);
        if (before && after)
            checkCrossing(before->event, after->event, event->x, event->y);
        m_root = removeNode(m_root, node);
    }
    const float ending = static_cast<float>(segment);
    for (int32_t k = 0; k < crossingCount; ++k) {
        ZQCrossing& crossing = crossings[static_cast<size_t>(k)];
        if (crossing.segmentA != ending && crossing.segmentB != ending)
            continue;
        // Each crossing of the ending segment moves on one state. When its second segment ends,
        // its node leaves the tree, so a crossing event still to come finds nothing.
        if (crossing.state == ZQCrossingFound) {
            crossing.state = ZQCrossingOneEnded;
        } else if (crossing.state == ZQCrossingOneEnded) {
            crossing.state = ZQCrossingBothEnded;
            const ZQScanNode* probe = findNode(static_cast<int32_t>(crossing.segmentA),
                                               static_cast<int32_t>(crossing.segmentB));
            if (probe)
                m_root = removeNode(m_root, const_cast<ZQScanNode*>(probe));
        }
    }
}

void ZQScanLine::processCrossing(ZQScanEvent* event)
{
    // A crossing whose node is gone (both segments ended first) changes
    // nothing.
    ZQScanNode* crossing = findNode(event->segmentA, event->segmentB);
    if (!crossing)
        return;
    ZQScanNode* nodeA = findNode(crossing->event->segmentA, -1);
    ZQScanNode* nodeB = findNode(crossing->event->segmentB, -1);
    // The outer neighbours are read before the swap, passing over the two crossing segments
    // themselves.
    ZQScanNode* left = nodeA ? predecessor(nodeA, nodeA, nodeB) : nullptr;
    ZQScanNode* right = nodeB ? successor(nodeB, nodeA, nodeB) : nullptr;
    // Below the crossing the two segments have changed sides. Swapping the events keeps the tree's
    // shape and its order by x: L, A, B, R becomes L, B, A, R, after which L is tested with B and
    // A with R.
    if (nodeA && nodeB) {
        ZQScanEvent* swap = nodeA->event;
        nodeA->event = nodeB->event;
        nodeB->event = swap;
    }
    if (left && nodeA)
        checkCrossing(left->event, nodeA->event, event->x, event->y);
    if (right && nodeB)
        checkCrossing(nodeB->event, right->event, event->x, event->y);
    m_root = removeNode(m_root, crossing);
}

bool ZQScanLine::sweep()
{
    ZQScanEvent* event = events.next;
    try {
        if (event) {
            // The first event has no neighbours to test, so it simply becomes the root.
            m_root = newNode(event);
            // The next pointer is read after the event is handled, so crossings queued behind it
            // are visited in this same pass.
            for (event = event->next; event; event = event->next) {
                switch (event->kind) {
                case ZQScanEventStart:
                    processStart(event);
                    break;
                case ZQScanEventEnd:
                    processEnd(event);
                    break;
                default:
                    processCrossing(event);
                    break;
                }
            }
        }
    } catch (const std::bad_alloc&) {
        // Out of memory: the points come from what was found so far.
    }
    collectPoints();
    return true;
}

// Adds the point, or merges it into the first listed point that is close enough. That point keeps
// its position and only gains the mark bits, so the order of calls decides which coordinates
// survive.
void ZQScanLine::addPoint(uint8_t mark, float x, float y)
{
    for (ZQScanPoint& point : pointList) {
        const bool oneCrossing = ((point.mark & ZQScanPointCrossing) != 0) != ((mark & ZQScanPointCrossing) != 0);
        const bool anyGrid = ((point.mark | mark) & ZQScanPointGrid) != 0;
        // The wide limit holds when exactly one of the two is a crossing and neither is a grid
        // point. An end 10 points from a crossing merges (100 < 225), while two ends 10 points
        // apart stay separate (100 >= 16).
        const float limit = oneCrossing && !anyGrid ? kCrossingSquared : kNearSquared;
        if (squaredDistance(point.x, point.y, x, y) < limit) {
            point.mark = static_cast<uint8_t>(point.mark | mark);
            return;
        }
    }
    pointList.push_back({mark, x, y});
}

// Crossings go in before segment ends, so an end close to a crossing takes the crossing's
// position. Segments that cross nothing add no points.
void ZQScanLine::collectPoints()
{
    std::set<int32_t> crossed;
    for (int32_t k = 0; k < crossingCount; ++k) {
        const ZQCrossingPoint& at = crossingPoints[static_cast<size_t>(k)];
        addPoint(ZQScanPointEnd | ZQScanPointCrossing, at.x, at.y);
        const ZQCrossing& crossing = crossings[static_cast<size_t>(k)];
        crossed.insert(static_cast<int32_t>(crossing.segmentA));
        crossed.insert(static_cast<int32_t>(crossing.segmentB));
    }
    for (int32_t index : crossed) {
        if (index < 0 || static_cast<size_t>(index) >= segments.size())
            continue;
        const ZQScanSegment& segment = segments[static_cast<size_t>(index)];
        addPoint(segment.startMark, segment.startX, segment.startY);
        addPoint(segment.endMark, segment.endX, segment.endY);
    }

    // Columns and rows are gathered before any grid point is added. Truncation drops the fraction,
    // so 10.7 and 10.2 share column 10.
    std::set<int32_t> xs;
    std::set<int32_t> ys;
    for (const ZQScanPoint& point : pointList) {
        xs.insert(static_cast<int32_t>(std::trunc(point.x)));
        ys.insert(static_cast<int32_t>(std::trunc(point.y)));
    }
    // Points (10.7, 20.2) and (50.9, 80.4) give columns 10 and 50 and rows 20 and 80. (10, 20) and
    // (50, 80) lie near the originals and are dropped; (10, 80) and (50, 20) are added.
    for (int32_t gx : xs) {
        for (int32_t gy : ys) {
            const float x = static_cast<float>(gx);
            const float y = static_cast<float>(gy);
            bool near = false;
            // The list includes grid points added by earlier rounds, so close columns or rows do
            // not produce clusters.
            for (const ZQScanPoint& point : pointList) {
                if (squaredDistance(point.x, point.y, x, y) < kNearSquared) {
                    near = true;
                    break;
                }
            }
            if (!near)
                pointList.push_back({ZQScanPointGrid, x, y});
        }
    }
    crossings.clear();
    crossingPoints.clear();
    crossingCount = 0;
}

// The share of a's area that b covers, so the order of arguments matters: with a 10 by 10 and b 5
// by 10 inside it the result is 0.5, and swapped it is 1.
float qv_rectOverlapRatio(QVRect a, QVRect b)
{
    const QVRect overlap = QVRectIntersection(a, b);
    // Written as a negation so that NaN sizes, like mere touching, also give 0.
    if (!(overlap.size.width > 0.0f && overlap.size.height > 0.0f))
        return 0.0f;
    return overlap.size.width * overlap.size.height / (a.size.width * a.size.height);
}

// The width of a less that of the overlap: 10 with an overlap of 4 gives 6. The result is 0 both
// when b spans the whole width of a and when they do not overlap.
float qv_rectUncoveredWidth(QVRect a, QVRect b)
{
    const QVRect overlap = QVRectIntersection(a, b);
    if (!(overlap.size.width > 0.0f && overlap.size.height > 0.0f))
        return 0.0f;
    return a.size.width - overlap.size.width;
}

} // namespace qv
