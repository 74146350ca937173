// A page section: a horizontal band of a page, of a text box or of a table
// cell written with one set of section properties (page size, margins, one
// column layout). A section is built in fixed stages on the worker that
// analyses its page: construction, the column layout of its lines, the
// spacing of its paragraphs, its tables, its object list; the writers then
// output the object list.
//
// The section owns its arrays and retains what they hold; previousSection is
// retained, page is not. The column array of sectionProperties belongs to
// the section and is freed with it.
#pragma once

#include "foundation/QVGeometry.h"
#include "layout/runs/QVDocxRun.h"
#include "word/QVDocxSectionProperties.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

namespace qv {

class QVArray;
class QVDocxPage;
class QVDocxPageSection;
class QVDocxParagraph;
class QVDocxRunTextColumn;
class QVDocxRunTextLine;
class QVHTMLFileWriter;
class QVTextFileWriter;
class QVXMLFileWriter;

// What ends a line that ends in a hyphen (QVDocxPageSection::lineEndHyphen).
enum QVDocxLineEndHyphen : int32_t {
    kQVDocxNoLineEndHyphen = 0,
    kQVDocxBrokenWord = 1,
    kQVDocxHyphenatedWord = 2,
    kQVDocxHyphenatedPrefix = 3,
};

// The values of QVDocxPageSection::boxKind: what a section lays out.
enum QVDocxBoxKind : int32_t {
    kQVDocxPageContent = 0,
    kQVDocxTextBoxContent = 1,
    kQVDocxTableCellContent = 2,
};

// What the sections made from a stack of columns share, and the rule that
// gives each its content frame.
struct QVDocxSectionStack {
    QVDocxSectionProperties properties;
    // A QVDocxBoxKind.
    int32_t boxKind = kQVDocxPageContent;
    QVDocxPage* page = nullptr;
    bool isFirstPage = false;
    bool isLastPage = false;
    // No more sections are made once it is set; may be null.
    const std::atomic<bool>* abortFlag = nullptr;
    // The content frame of the section of `column`, below `above` (null for
    // the first section); `last` for the lowest.
    std::function<QVRect(QVDocxRunTextColumn* column, const QVDocxPageSection* above, bool last)> contentFrame;
};

class QVDocxPageSection : public QVDocxObject {
public:
    // Marker kinds of the object list.
    static constexpr int32_t kSeparatorSectionStart = 1;
    static constexpr int32_t kSeparatorSectionEnd = 2;
    static constexpr int32_t kSeparatorColumnsStart = 3;
    static constexpr int32_t kSeparatorColumnsEnd = 4;

    QVDocxPageSection();
    explicit QVDocxPageSection(const QVDocxSectionProperties& properties);
    ~QVDocxPageSection() override;
    QVObject* copy() const override;
    const char* className() const override;
    const char* staticClassName() const override;

    // The section of a page without content: one empty paragraph and the
    // rest of the text area as the gap below it. New, owned by the caller.
    static QVDocxPageSection* defaultSection(QVDocxSectionProperties properties);
    // The record of a paragraph inside a section: one column, continuous,
    // ending no section, no column array.
    static QVDocxSectionProperties singleColumnRecord(QVDocxSectionProperties properties);

    // The paragraph of the object list next to a point (with a wide
    // vertical tolerance); null when there is none.
    QVDocxParagraph* paragraphAtPoint(float x, float y) const;
    QVDocxParagraph* firstParagraph(bool fromObjects) const;
    QVDocxParagraph* lastParagraph() const;
    static QVDocxParagraph* lastParagraphOfArray(const QVArray* array);
    // Takes up to `amount` from the space before the first paragraph and
    // the space after the last one of each column; returns what the last
    // column could not take.
    float takeVerticalSpace(float amount);

    // The layout pass before writing: each object of the list takes the
    // section's owner and its layout frame (the content frame, or the frame
    // of its column inside a column layout), then its own pass.
    void prepareForOutput(int32_t outputKind) override;
    // Column k's frame: its place from the content frame's left edge (equal
    // columns, or the widths and spaces of the column array), the section's
    // bounds' height.
    QVRect columnFrame(int32_t k) const;

    // Writes the object list; returns how many objects wrote something.
    // Sections of text boxes and table cells write no section breaks:
    // WordprocessingML has sections only in the body.
    int32_t writeDocxParagraphs(QVXMLFileWriter* writer) const;
    // isLast: the page's last section (its last paragraph takes no line
    // break).
    void writeHTML(QVHTMLFileWriter* writer, int isLast) const override;
    void writeText(QVTextFileWriter* writer, int flag) const override;

    // The column layout: from the text lines of each column (left first),
    // the section's column count and widths, one paragraph per line (or per
    // group of overlapping lines) whose spacing reproduces the lines'
    // positions, spacers above the content and the free height below it.
    void setColumns(const QVArray* linesPerColumn);
    // The sections of a text box or table cell (boxKind) from its
    // loose runs, stacked from the top, each laid out; the runs array loses
    // overprinted duplicates and blank runs and is renumbered. New array
    // owned by the caller.
    static QVArray* sectionsFromRuns(QVArray* runs, int32_t boxKind, QVDocxSectionProperties properties,
                                     QVDocxPage* page);

    // The stages the sections of a page and of a box share, in order.
    // Text lines of the runs in the order given, blank runs trimmed as the
    // options say; the runs the lines merged away are handed to `drop`
    // (which takes them out of the caller's lists and renumbers these)
    // before each line's runs are merged and put in order. New array.
    static QVArray* textLinesOfRuns(const QVArray* orderedRuns,
                                    const std::function<void(const QVArray* dropped)>& drop);
    // A new column (count 1) of the lines, with or without gutters.
    static QVDocxRunTextColumn* columnOfLines(const QVArray* lines, bool detectGutters);
    // The columns, each group that stacks (QVDocxRunTextColumn::
    // stackableColumns) merged into one column of all its lines; `columns`
    // is emptied. New array.
    static QVArray* stackColumns(QVArray* columns, bool detectGutters);
    // One section per column, from the top, each laid out (setColumns on
    // the column's sub-columns, then finishColumns) with the column's frame
    // as its bounds. New array.
    static QVArray* sectionsOfColumns(const QVArray* columns, const QVDocxSectionStack& stack);
    // `drawings` (the page's path runs, may be null) show the rules drawn
    // between lines, such as a fraction's bar.
    static QVArray* regroupLines(const QVArray* lines, const QVArray* drawings = nullptr);
    static QVArray* mergeColumnLines(const QVArray* columns, const QVArray* drawings = nullptr);
    static void normaliseRaisedLines(const QVArray* columns);
    void growBoundsDown();
    void layoutColumns();
    bool fitsEqualColumns(float* spacing) const;
    static float minLeftOfLines(const QVArray* lines);
    static float maxRightOfLines(const QVArray* lines);
    // The largest number of lines sharing an edge: edge is a justification
    // code (left, right, center for the middle, both for both edges; any
    // other, left).
    static int32_t clusterCount(const QVArray* lines, int32_t edge);
    static int32_t columnAlignment(const QVArray* lines, QVRect linesUnion, QVRect columnRect);
    static int32_t lineAlignment(const QVDocxRunTextLine* line, const QVDocxRunTextLine* previous, int32_t columnCode,
                                 QVRect area, QVRect columnRect);

    // Whether the paragraph's first text line shows more than blanks.
    static bool hasVisibleText(const QVDocxParagraph* paragraph);

    // The flat list the writers write: markers, spacers, section breaks and
    // the column paragraphs, with the section's tables placed among them
    // where they stand in blank space (the others float).
    void buildOutputList();
    // For the Word and HTML outputs: a column of several whose first
    // paragraph has a large space before starts with spacer paragraphs;
    // with `firstSpaceAboveAll` (a word processor lays the first column's
    // space before above all the columns) a later column takes spacers for
    // as far as it starts below that space.
    void startColumnsWithSpacers(bool firstSpaceAboveAll);
    // Tables into the columns where they stand between blank paragraphs;
    // placed ones leave `tables`.
    void flowColumnsWithTables(QVArray* tables);
    // Tables put among paragraphs (new array): the tables and spacers in
    // place of blank paragraphs, or the paragraphs as they were.
    static QVArray* flowTablesAmong(QVArray* tables, const QVArray* paragraphs, const QVArray* before,
                                    const QVArray* after);
    // The tables placed in the area, with spacer paragraphs for the gaps in
    // the style of `style` (new array); unplaced tables leave `tables`.
    static QVArray* flowTables(QVArray* tables, bool makeSpacers, const QVDocxParagraph* style,
                               const QVArray* before, const QVArray* after, QVRect area);
    // The tables whose frame, shrunk a little, lies in the area (new array).
    static QVArray* tablesInsideArea(const QVArray* tables, QVRect area);
    // Top to bottom, then left to right (qsort comparator).
    static int compareTablePositions(const void* left, const void* right);
    void appendBottomSpacers();
    // Vertical give and take around content placed between paragraphs: a
    // negative gap (an overlap) is absorbed from a paragraph's space after
    // (after) or before, then both, then its line spacing; with apply false
    // only the answer is given.
    static bool absorbNegativeGap(QVDocxParagraph* paragraph, float gap, bool after, bool apply);
    static bool absorbInColumn(const QVArray* column, float gap, bool after, bool apply);
    // Every column must absorb the gap at its end (after) or start (before);
    // nothing changes otherwise.
    static bool absorbAfter(const QVArray* columnsOfParagraphs, float gap);
    static bool absorbBefore(const QVArray* columnsOfParagraphs, float gap);
    static bool addSpaceToColumns(bool before, const QVArray* columnsOfParagraphs, float amount);
    // The area the paragraphs take with their spacing; zero for none.
    static QVRect unionOfParagraphFrames(const QVArray* paragraphs);

    // Spacing and merging of the column paragraphs, after the column
    // layout: twip rounding spread over each column, the gap between
    // paragraphs moved into the space before of the lower one, blank
    // paragraphs absorbed and, with the merge option, wrapped lines merged.
    void finishColumns();
    static void balanceLineSpacing(QVArray* paragraphs);
    QVArray* joinParagraphSpacing();
    // A leading group of `paragraphs` that forms one paragraph (at least the
    // first); *justification is set for a group of more than one. With a
    // `measure` (a cell's content box) lines join only where the one above
    // filled it; lines set from the left join only where the one above
    // reaches `columnRight` too (the column's right edge; none when not
    // positive). `drawings` (the page's path runs, may be null) tell which
    // lines stand in a frame of their own.
    static QVArray* selectMergeGroup(const QVArray* paragraphs, int32_t* justification,
                                     const QVRect* measure = nullptr, float columnRight = 0.0f,
                                     const QVArray* drawings = nullptr);
    // New paragraph of the group (the only paragraph, retained, for one).
    // A word broken by a hyphen at a line's end is joined again with a soft
    // hyphen (see lineEndHyphen; `pageText` is the text searched for the
    // compound written whole).
    static QVDocxParagraph* mergeParagraphs(const QVArray* group, int32_t justification,
                                            const std::string* pageText = nullptr);
    // What the hyphen ending `line` is, with `next` the line below: none, a
    // word broken there (a small letter follows), a hyphen of the word
    // itself (a capital follows, the word has a hyphen already, its first
    // half is one letter or a word that heads compounds such as "well" or
    // "non", or `text` writes the compound with the hyphen),
    // or a hyphen standing for the second half of a compound (a conjunction
    // follows: "pre- and post-").
    static int32_t lineEndHyphen(const std::string& line, const std::string& next, const std::string& text);
    // The line's last run and text end in a soft hyphen instead of the
    // hyphen.
    static void softenLineEndHyphen(QVDocxRunTextLine* line);
    static bool plausibleMerge(const QVArray* paragraphs, int32_t justification, const QVRect* measure = nullptr,
                               float columnRight = 0.0f);
    static int32_t alignmentOfThree(const QVArray* paragraphs);
    static int32_t alignmentOfGroup(const QVArray* paragraphs);
    static bool pitchFits(const QVArray* paragraphs, float pitch);

    // Gives the section properties a column array of its own (a copy of
    // `columns`, `count` entries; none for null or zero), freeing the old.
    void setSectionColumns(const QVDocxColumn* columns, uint32_t count);

    QVArray* columnLines = nullptr;
    QVDocxPage* page = nullptr; // not retained
    QVDocxSectionProperties sectionProperties{};
    // A QVDocxBoxKind.
    int32_t boxKind = kQVDocxPageContent;
    bool isFirstPage = false;
    bool isLastPage = false;
    bool isFirstSection = false;
    bool isLastSection = false;
    QVRect contentFrame{{0, 0}, {0, 0}};
    QVRect bounds{{0, 0}, {0, 0}};
    QVArray* columns = nullptr;
    QVDocxPageSection* previousSection = nullptr; // retained
    QVArray* leadingSpacers = nullptr;
    float bottomGap = 0.0f;
    QVArray* tables = nullptr;
    QVArray* floatingTables = nullptr;
    QVArray* objects = nullptr;
};

} // namespace qv
