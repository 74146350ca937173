// A text line: the text runs of a page on one baseline, left to right, with
// the line's box, baseline, the painting positions it covers, its plain text
// and the blank areas between its runs; and the operations the layout uses
// on arrays of runs and lines.
//
// Every operation that returns an array returns a new one owned by the
// caller (count 1) whose elements are retained. Null or empty input gives an
// empty array, null, false or 0.
#pragma once

#include "foundation/QVGeometry.h"
#include "foundation/QVObject.h"

#include <cstdint>
#include <vector>

namespace qv {

class QVArray;
class QVDocxRunText;
class QVString;

class QVDocxRunTextLine : public QVObject {
public:
    QVDocxRunTextLine();
    // Holds the given runs (none for null), then merges and orders them.
    explicit QVDocxRunTextLine(const QVArray* runs);
    ~QVDocxRunTextLine() override;
    QVObject* copy() const override;
    const char* className() const override;
    const char* staticClassName() const override;

    // Merges runs of equal formatting that follow each other, orders the
    // rest left to right and rebuilds the geometry, text and blank areas.
    void mergeAndOrderRuns();
    void updateGeometry(const QVArray* lineRuns);
    // The blank areas of the runs (new array); replaces `text`.
    QVArray* computeSpaces(const QVArray* lineRuns);
    // Width of the string in the first run's font and size; 0 without runs.
    float widthOfString(const QVString* string) const;
    // Appends a space to the last run; the line must have a run.
    void appendTrailingSpace();

    // Merging.
    static QVDocxRunText* mergeRuns(const QVArray* runs, bool insertSpaces);
    // The runs from the first (ordered by painting order) that merge into
    // it: all on its baseline, painted one after another, of its formatting
    // and each starting where the one before ends.
    static QVArray* mergeablePrefix(const QVArray* runs);
    // How many runs from `start` on make such a group (0 past the end).
    static int32_t mergeableLength(const QVArray* runs, int32_t start);
    static QVArray* runsOfSameShowText(const QVArray* runs);
    // Overprinted copies: runs of equal text and formatting painted at
    // nearly the same place (left edges within kDuplicateLeftTolerance,
    // baselines within kDuplicateBaselineTolerance points of the first's).
    // The distances are points of the PDF: on a page scaled down by
    // `pageScale` (below 1) they shrink with it, so that neighbouring equal
    // letters of small scaled text are not taken for copies.
    static constexpr float kDuplicateLeftTolerance = 1.5f;
    static constexpr float kDuplicateBaselineTolerance = 1.0f;
    // Places come through the text matrices in floats: a hundredth of a
    // point more keeps a copy drawn exactly at the tolerance (a word printed
    // four times half a point apart ends 1.5 points from its first copy).
    static constexpr float kDuplicatePlaceSlack = 0.01f;
    static bool isDuplicateOf(const QVDocxRunText* first, const QVDocxRunText* run, float pageScale = 1.0f);
    // A copy lies over the run it copies: it starts within this share of
    // the run's advance from the run's start. The next of two equal narrow
    // letters starts a whole advance on (the second "l" of "all" in small
    // print lies within 1.5 points of the first), a copy printed to
    // embolden a word a small part of it.
    static constexpr float kCopyAdvanceShare = 0.5f;
    // How far from the run's start a copy lying over it may start.
    static float copyReach(const QVDocxRunText* run);
    // The first run and the later runs that duplicate it, in array order:
    // each near the first (isDuplicateOf) and lying over the first or over
    // another copy (a word printed three or four times, each a little to the
    // right of the one before).
    static QVArray* duplicatesOfFirstRun(const QVArray* runs);
    // The runs cut into such groups, as repeatedly taking
    // duplicatesOfFirstRun of the runs left over would (a run leaves the
    // runs left over with its group), in order of their first runs; a run
    // without a copy makes a group of its own. Group g is positions[ends[g-1]]
    // up to positions[ends[g]] (from 0 for the first), positions in `runs`.
    struct DuplicateGroups {
        std::vector<int32_t> positions;
        std::vector<int32_t> ends;
    };
    static DuplicateGroups duplicateGroups(const QVArray* runs, float pageScale = 1.0f);
    // The runs cut into groups of equal showTextIndex, as repeatedly taking
    // runsOfSameShowText of the runs left over would (a run leaves with its
    // group), in order of their first runs; laid out as above.
    static DuplicateGroups showTextGroups(const QVArray* runs);
    static QVArray* blankRuns(const QVArray* runs);
    static bool allRunsBlank(const QVArray* runs);
    static float totalRunWidth(const QVArray* runs);
    static QVRect unionFrameOfLines(const QVArray* lines);
    static QVDocxRunTextLine* joinLines(const QVArray* lines);
    // Cuts runs (ordered by baseline) into lines, taking them out of `runs`
    // as it goes. Rows of blank runs, and with trimBlanks the blank runs of
    // every row, go to `dropped` instead, and so do the pieces a line merged
    // into another run. Returns a new array of lines.
    static QVArray* linesFromRuns(QVArray* runs, bool trimBlanks, QVArray* dropped);

    // Drop capitals: a large one-letter run (and its equals) beside much
    // smaller text; null when the lines hold none.
    static QVArray* dropCapRuns(const QVArray* lines);
    // Text continuity. runsAreContinuous reorders its argument by order and
    // drops repeated runs.
    static bool runsAreContinuous(QVArray* runs);
    static bool linesAreContinuous(const QVArray* lines);
    // The runs of the lines, line after line, as runsSortedByOrder orders
    // them (not retained).
    static std::vector<QVDocxRunText*> runsOfLinesByOrder(const QVArray* lines);
    QVArray* splitByTextContinuity() const;
    static QVArray* linesContinuingFirst(const QVArray* lines);
    // Rows of lines side by side.
    static QVArray* firstRowOfLines(const QVArray* lines);
    // The same for lines already sorted by linesSortedByTop.
    static QVArray* firstRowOfLinesByTop(const QVArray* sortedByTop);
    // `drawings` (the page's path runs, may be null) show the rules drawn
    // between lines, such as a fraction's bar.
    // Labels stacked off the row's baseline in a ladder are left out of the
    // row and added to `ladder` (may be null); a row seeded by a line
    // `ladder` holds leaves out such labels however few.
    static QVArray* gatherRow(const QVArray* lines, bool fromTallest, const QVArray* drawings = nullptr,
                              QVArray* ladder = nullptr);
    static bool linesSideBySide(const QVArray* lines);
    static bool linesShareRow(const QVArray* lines);
    // Raised and lowered lines (exponents and indices).
    static bool hasSuperscriptSubscript(const QVArray* lines);
    static void applySuperscriptSubscript(const QVArray* lines);
    static bool runsOverlap(const QVArray* runs);
    // Whether the text holds nothing but the signs big delimiters are drawn
    // with (blanks aside): brackets, braces, parentheses, bars and their
    // pieces.
    static bool isDelimiterText(const QVString* text);

    // Selection and sorting: strict comparisons, so the earliest of equal
    // keys wins; the sorted arrays hold each distinct element once.
    static QVDocxRunTextLine* tallestLine(const QVArray* lines);
    static QVDocxRunTextLine* lowestLine(const QVArray* lines);
    static QVDocxRunText* leftmostRun(const QVArray* runs);
    static QVDocxRunText* firstRunByOrder(const QVArray* runs);
    static QVArray* runsSortedByOrder(const QVArray* runs);
    static QVArray* linesSortedByFirstOrder(const QVArray* lines);
    static QVArray* linesSortedByTop(const QVArray* lines);
    static QVArray* linesSortedByBaseline(const QVArray* lines);

    QVArray* runs = nullptr;
    QVString* text = nullptr;
    QVRect frame{0, 0, 0, 0};
    float height = 5.0f;
    QVArray* spaces = nullptr;
    float baseline = 0.0f;
    int32_t firstOrder = 0;
    int32_t endOrder = 0;
};

} // namespace qv
