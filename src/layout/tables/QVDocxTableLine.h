// A ruling line: one straight stroke of a table grid or page frame, either
// one segment of a path run or a merged line standing for several parallel
// strokes that draw one rule (a thin filled bar's outline, a double rule, a
// rule cut into pieces).
//
// Table detection makes the lines from candidate path runs, merges them,
// looks for an outer page frame and builds areas from them; the table model
// asks them for cell borders and their border styles.
//
// Lengths are page points, y down. Arrays returned are new (count 1), owned
// by the caller, with retained elements, unless a comment says otherwise.
#pragma once

#include "foundation/QVGeometry.h"
#include "foundation/QVObject.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace qv {

class QVArray;
class QVDocxRunPath;
class QVDocxTablePoint;

// The edge of a cell a border style is wanted for, as a segment.
struct QVDocxEdge {
    float x1;
    float y1;
    float x2;
    float y2;
};

class QVDocxTableLine : public QVObject {
public:
    // Edges of a frame.
    enum Edge : int32_t { kTop = 1, kLeft = 2, kRight = 3, kBottom = 4 };

    QVDocxTableLine() = default;
    QVDocxTableLine(float x1, float y1, float x2, float y2);
    ~QVDocxTableLine() override;
    // Same numbers and flags, the same child lines, runs and source run.
    QVObject* copy() const override;
    const char* className() const override;
    const char* staticClassName() const override;

    // Takes the run as source run (retained) and as the line's one run.
    void setSourceRun(QVDocxRunPath* run);
    void updateGeometry();
    void addRuns(const QVArray* newRuns);
    // Sets `released` here and on every child line, recursively.
    void markReleased();
    // The source run, or the source run of any child line, is stroked (filled).
    bool isStroked() const;
    bool isFilled() const;
    // The source run's line width; 0 without a source run.
    float lineWidth() const;

    // --- geometry of groups of lines -----------------------------------
    // The box of the end points (of the child lines for a merged line); the
    // zero rectangle for none.
    static QVRect boundingRectOfLines(const QVArray* lines);
    // The box of the line's end points.
    static QVRect boundingRectOfLine(const QVDocxTableLine* line);
    // The boxes of the end points, grown by 3.1, overlap on both axes.
    static bool linesTouch(const QVDocxTableLine* a, const QVDocxTableLine* b);
    // The pool cut into groups of lines linked through touching lines: each
    // group in pool order, the groups in the order of their first lines
    // (owned by the caller). Stops early, with what it has, when aborted.
    static QVArray* touchingGroups(const QVArray* pool, const std::atomic<bool>* abortFlag);

    // --- merging parallel strokes --------------------------------------
    static QVArray* mergeLines(const QVArray* lines, float fontSize);
    static QVArray* collectLineBand(const QVArray* pool, float fontSize);
    // The first line of the pool at a place not taken that runs along the
    // band, long enough to merge, within the parallel gap of a band line.
    // Not retained (an element of the pool); null for none.
    static QVDocxTableLine* nextParallelNeighbour(const QVArray* pool, const std::vector<bool>& taken,
                                                  const QVArray* band);
    // A new merged line (count 1, owned by the caller).
    static QVDocxTableLine* mergeLineBand(const QVArray* band);

    // --- page frame ----------------------------------------------------
    // Top, left, right and bottom lines of an outer single frame; null when
    // there is none (or it is a double-ruled box).
    static QVArray* findPageFrame(const QVArray* lines);
    // Not retained; null for none.
    static QVDocxTableLine* findFrameEdge(const QVArray* lines, int32_t edge, QVPoint start, QVPoint end);
    static QVArray* linesNearEdge(const QVArray* lines, const QVDocxTableLine* edgeLine, int32_t edge);
    static bool edgeGap(const QVArray* near, const QVDocxTableLine* edgeLine, int32_t edge, float* gap);

    // --- shared ends (bar charts) --------------------------------------
    static bool allLinesEndAt(const QVArray* lines, float value);
    static bool filledLinesShareEnd(const QVArray* lines);

    // --- queries of the table model ------------------------------------
    // Of lines at one position across, the one with the thickest stroke.
    static QVArray* dedupeParallelLines(const QVArray* lines);
    // The lines running along the segment from p to q for more than
    // max(minimumOverlap, 2), least overlap first.
    static QVArray* linesAlongSegment(const QVArray* lines, const QVDocxTablePoint* p, float minimumOverlap,
                                      const QVDocxTablePoint* q);

    // --- border styles (index into qv_wmlBorderStyleName) --------------
    // The style of an edge drawn by up to three lines; *gap gets the stroke
    // distance of the large-gap styles (0 where said, untouched otherwise).
    static int32_t borderStyleOfLines(const QVArray* lines, float* gap, QVDocxEdge edge, const int32_t background[4]);
    int32_t borderStyle(QVDocxEdge edge, const int32_t background[4]) const;

    QVArray* childLines = nullptr;       // of QVDocxTableLine, retained
    QVDocxRunPath* sourceRun = nullptr;  // retained
    QVArray* runs = nullptr;             // of QVDocxRunPath, retained
    bool released = false;
    bool horizontal = false;
    float x1 = 0.0f;
    float y1 = 0.0f;
    float x2 = 0.0f;
    float y2 = 0.0f;
    float length = 0.0f;
    QVRect frame{{0, 0}, {0, 0}};
};

} // namespace qv
