// A table area: a group of ruling lines that may form a table grid, with the
// runs that drew them, the points where they cross (in rows) and the text
// and image runs that fall inside. Table detection builds and accepts areas;
// the table model turns an accepted area into a table.
//
// Arrays returned are new (count 1), owned by the caller, with retained
// elements, unless a comment says otherwise.
#pragma once

#include "foundation/QVGeometry.h"
#include "foundation/QVObject.h"

#include <atomic>
#include <cstdint>

namespace qv {

class QVArray;
class QVDocxRun;

class QVDocxTableArea : public QVObject {
public:
    QVDocxTableArea() = default;
    // frame, lines (a copy of the array), lineRuns and the line order range.
    explicit QVDocxTableArea(const QVArray* lines);
    ~QVDocxTableArea() override;
    // The same arrays retained (crossings left empty), frame and orders.
    QVObject* copy() const override;
    const char* className() const override;
    const char* staticClassName() const override;

    // Add once and update the order range; always true.
    bool addTextRun(QVDocxRun* run);
    bool addImageRun(QVDocxRun* run);
    // A text run that starts with blanks shown across a gap (its extent on
    // the page wider than its text in its face, the difference held as
    // letter spacing) is moved to the end of that gap: the blanks go and the
    // text keeps its own width, ending where the run ends. Spread over the
    // letters, the gap to the cell before would space out the cell's text.
    void closeLeadingGaps();
    // A grid row that holds several lines of text with no rule between them
    // (a body ruled only at its head and foot) is parted between its lines
    // wherever most of the columns ruled apart through the row start a new
    // line together; a line that only some columns have, or onto which a
    // column's text wraps, stays with the line before.
    void splitRowsAtTextLines();
    // Whether one of the area's upright rules is drawn at x from top to
    // bottom. A column of the grid may come from rules in other rows only (a
    // header ruled apart, a body ruled only across).
    bool uprightRuleAt(float x, float top, float bottom) const;
    // A grid column whose lines of text all leave a gap open at the same
    // place, wider than half a line's height (a column of labels and one of
    // figures under one rule, "Male" and "Female" under one heading), is
    // parted in the gap; a line or two shown across it (a heading over both)
    // does not keep it whole.
    void splitColumnsAtTextGaps();
    // Whether the lines make a table grid; fills shortLines, crossings and
    // crossingRows on the way.
    bool isTableArea(const std::atomic<bool>* abortFlag);
    // Marks every line (and the child areas' lines) released.
    void releaseLines();
    void computeCrossings();
    bool hasNonRectangularPaths() const;
    // Whether a small drawn shape sits centred on one of the lines, across
    // its extent: an arrow head ending an axis (drawn as a dart or with
    // curves, which the triangle test of hasNonRectangularPaths misses) or
    // the point mark of a plot. Table rules carry neither, so the lines are
    // a figure's axes and grid.
    bool hasMarksOnLines() const;
    bool hasChartShapes() const;
    // Whether most of the grid's upright lines (three at least) have a
    // number written just past the grid's top or bottom edge, centred on the
    // line, or most of its lines across have one just past its left or right
    // edge: a chart's tick labels, so the lines are its grid. `textRuns` are
    // the page's text runs.
    bool hasAxisLabels(const QVArray* textRuns) const;

    // The lines in groups that may each make one area.
    static QVArray* groupLines(const QVArray* lines, const std::atomic<bool>* abortFlag, float fontSize);
    // Not retained; null for none.
    static QVDocxTableArea* overlappingArea(const QVDocxTableArea* area, float margin, const QVArray* areas);
    static QVArray* groupOverlappingAreas(const QVArray* areas);
    static QVArray* pointsOnFirstRow(const QVArray* points);
    static QVArray* linesThroughPoint(const QVArray* lines, float x, float y);

    QVArray* childAreas = nullptr;       // of QVDocxTableArea
    QVArray* lineRuns = nullptr;         // of QVDocxRunPath
    QVArray* textRuns = nullptr;         // of text runs
    QVArray* imageRuns = nullptr;        // of image runs
    QVArray* lines = nullptr;            // of QVDocxTableLine
    QVArray* shortLines = nullptr;       // of QVDocxTableLine
    QVArray* crossings = nullptr;        // of QVDocxTablePoint
    QVArray* overlappingPaths = nullptr; // of QVDocxRunPath
    QVArray* crossingRows = nullptr;     // of QVArray of QVDocxTablePoint
    QVRect frame{{0, 0}, {0, 0}};
    int32_t firstLineOrder = 0;
    int32_t lastLineOrder = 0;
    int32_t firstTextOrder = 0;
    int32_t lastTextOrder = 0;
    int32_t firstImageOrder = 0;
    int32_t lastImageOrder = 0;
};

} // namespace qv
