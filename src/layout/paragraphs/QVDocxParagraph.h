// A paragraph: consecutive text lines prepared for writing. For each text
// line it builds a run line (the runs to write, word spaces made explicit,
// tab runs for wide gaps, every gap booked as character spacing so the
// written text keeps its width) and from the lines' geometry the spacing
// written as space before, exact line spacing and space after.
//
// Before any writer, the layout pass prepareForOutput makes the corrections
// every writer expects (leader lines, tab runs, line fitting); the writers
// then only read the paragraph and correct copies of its properties.
#pragma once

#include "foundation/QVGeometry.h"
#include "layout/runs/QVDocxRun.h"
#include "word/QVDocxParagraphProperties.h"
#include "word/QVDocxRunProperties.h"
#include "word/QVDocxSectionProperties.h"

#include <cstdint>

namespace qv {

class QVArray;
class QVDocxRunPict;
class QVDocxRunText;
class QVString;

// The writers drop a space before under this many points, and write a line
// of text at least this many points high; a line of print set under
// kQVDocxSmallPrintSize points at least kQVDocxSmallPrintLineRatio times its
// size high.
inline constexpr float kQVDocxMinSpaceBefore = 0.5f;
inline constexpr float kQVDocxMinLineSpacing = 5.0f;
inline constexpr float kQVDocxSmallPrintSize = 3.0f;
inline constexpr float kQVDocxSmallPrintLineRatio = 1.2f;

class QVDocxParagraph : public QVDocxObject {
public:
    // Empty: default records, no lines.
    QVDocxParagraph();
    // Holds the lines (none for null), builds the run lines, the spacing and
    // the content frame.
    QVDocxParagraph(const QVArray* lines, float spaceBefore, float height, float spaceAfter, int32_t justification,
                    QVDocxSectionProperties sectionProperties, QVRect frame);
    ~QVDocxParagraph() override;
    QVObject* copy() const override;
    const char* className() const override;
    const char* staticClassName() const override;

    // A paragraph without lines, zero spacing and default section record.
    static QVDocxParagraph* blankParagraph();

    // The layout pass before writing: for Word and HTML, words over leader
    // lines are underlined; a single line with a tab is set flush left;
    // paragraphs of several lines lose their tab runs and get each line's
    // shortfall as character spacing of its text runs (fitLinesToContentWidth).
    // The runs take the paragraph's owner and layout frame. Run once.
    void prepareForOutput(int32_t outputKind) override;
    void fitLinesToContentWidth();
    // A line of its own that ends in a leader of dots and a page number
    // (a contents line) is written as its title, a tab with a dot leader to
    // a right stop at the number's right edge, and the number.
    void writeLeadersAsTab();
    // The room a reader's fonts need in lines set from the left edge, taken
    // out of their width where the right indent cannot give it.
    void narrowLinesForReaderFonts();
    // The working copies the Word and HTML writers write from: paragraph,
    // paragraph-mark run and section properties with the alignment turned
    // into indents, the indents shaved, the space before and line spacing
    // kept in bounds, and no character spacing on the mark.
    void outputProperties(QVDocxParagraphProperties& p, QVDocxRunProperties& r, QVDocxSectionProperties& s) const;

    void writeDocx(QVXMLFileWriter* writer) const override;
    // inline non-zero: a space before the paragraph instead of a line end,
    // and no indentation.
    void writeText(QVTextFileWriter* writer, int inlineFlag) const override;
    // As writeText, after `before`, the paragraph with text written just
    // before it (null for none): a paragraph of a small line spacing that
    // stands on that one's last line (a raised mark set as a paragraph of
    // its own) carries on that line of the text file. `opensBox`: the
    // paragraph opens the text of a text box or a cell, which goes on from
    // where the box opens, however small its print (a proof sheet's
    // numbered cells, each a box the text file sets in braces, read
    // "{1}{2}{3}").
    void writeTextAfter(QVTextFileWriter* writer, int inlineFlag, const QVDocxParagraph* before,
                        bool opensBox = false) const;
    // A `p` of the text and tab runs and a "paragraph-pict" element of the
    // pictures; isLast: the page's last paragraph.
    void writeHTML(QVHTMLFileWriter* writer, int isLast) const override;

    bool isEmpty() const;
    // The runs of all text lines (autoreleased).
    QVArray* allRuns() const;
    QVDocxRunText* firstTextRun();
    QVArray* tabRuns() const;
    // One stop per tab run; the array is malloc'ed and the caller frees it.
    QVDocxTabStop* tabStops(int32_t* count) const;
    void rebuildRunLines();
    void addRuns(const QVArray* runs);
    // Records the paragraph as the picture's anchor and writes the picture
    // in front of the first run line's text, after the pictures anchored
    // before it (the line is made when missing); a picture without
    // placement record is not written.
    void anchorPicture(QVDocxRunPict* picture);
    // anchorPicture of each picture in turn, with one rebuild of the line.
    void anchorPictures(const QVArray* pictures);
    void buildRunLines(const QVArray* lines);
    void computeLineSpacing();
    // The height the paragraph takes when written: its space before, line
    // spacing for each line and space after, as its properties say.
    float writtenHeight() const;
    // The least line spacing the writers give a line of the paragraph's
    // text: kQVDocxMinLineSpacing, or for print set under 3 points
    // kQVDocxSmallPrintLineRatio times its largest size (2-point lines 2.4
    // points apart keep their height, where 5-point lines pushed a page's
    // foot onto a page of its own); none for a line of nothing but pieces of
    // a big delimiter (a brace beside a display of cases is stacked from
    // pieces a few points apart; each taken up to the least height, the
    // brace would stand taller than the rows it holds and push the page
    // down).
    float leastLineSpacing() const;
    void measureContent();
    // Leader runs (underscores, dots) under a word become blanks and the
    // word is underlined.
    void prepareRunsForOutput();

    static QVArray* spacerParagraphs(float gapHeight, float minLineHeight, float leftIndent, float rightIndent,
                                     int32_t justification, QVDocxSectionProperties sectionProperties, float top,
                                     QVDocxRunProperties runProperties, QVRect frame);

    QVArray* runLines = nullptr;
    QVDocxParagraphProperties paragraphProperties;
    QVDocxRunProperties runProperties;
    QVDocxSectionProperties sectionProperties;
    QVArray* textLines = nullptr;
    bool columnBreak = false;
    QVRect frame{{0, 0}, {0, 0}};
    QVRect contentFrame{{0, 0}, {0, 0}};
    QVString* text = nullptr;
    float spaceBefore = 0.0f;
    float height = 0.0f;
    float spaceAfter = 0.0f;
    float firstWordWidth = 0.0f;
    QVString* firstWord = nullptr;
    // Where the PDF has the first line's baseline; negative when the
    // paragraph has no line to place.
    float firstBaseline = -1.0f;
    // Whether the paragraph stands in a text box or a table cell; set by
    // their layout pass.
    bool inBox = false;
};

} // namespace qv
