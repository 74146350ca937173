// The text runs of an Excel sheet: a run of text with its geometry and font
// (QVExcelRunText, QVExcelRunTextProperty), made by the page parsers and
// arranged by the sheet layout, and the layout's temporary groups of runs
// (QVExcelTempRow, QVExcelTempColumn).
//
// Geometry is in the page's display space: points, y growing downwards.
#pragma once

#include "foundation/QVObject.h"
#include "foundation/QVTextBoxGeometry.h"
#include "foundation/QVWordGap.h"

#include <cstdint>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace qv {

class QVArray;
class QVColor;
class QVString;
class QVXMLFileWriter;

class QVExcelRunTextProperty : public QVObject {
public:
    QVExcelRunTextProperty();
    ~QVExcelRunTextProperty() override;
    QVExcelRunTextProperty* copy() const override;
    const char* staticClassName() const override;

    // Sizes within 1.0, b's colour present with the same kind and each of
    // the eight components within 0.01, and the same comparison name.
    static bool isEqualToProperty(const QVExcelRunTextProperty* a, const QVExcelRunTextProperty* b);
    // The same without the name.
    static bool isEqualIgnoringName(const QVExcelRunTextProperty* a, const QVExcelRunTextProperty* b);

    // Replaces a name field (retained; null clears it).
    static void setName(QVString** field, QVString* name);

    double fontSize = 12.0;
    QVString* fontName = nullptr;
    QVString* familyName = nullptr;
    QVString* comparisonFontName = nullptr;
    uint8_t isItalic = 0;
    uint8_t isBold = 0;
    QVColor* color = nullptr; // owned
};

class QVExcelRun : public QVObject {
public:
    const char* staticClassName() const override;
    virtual QVRect runFrame() const;
    // Writes the run as a rich-text run of a shared string; true when
    // something was written.
    virtual bool writeRunXML(QVXMLFileWriter* writer, bool trimLeading, bool trimTrailing);
};

class QVExcelRunText : public QVExcelRun {
public:
    QVExcelRunText();
    ~QVExcelRunText() override;
    // Copies the order, text, property, width, numbers, extra counts, word
    // breaks and raised pieces; the text box and the column key are left
    // zero.
    QVExcelRunText* copy() const override;
    const char* staticClassName() const override;
    bool writeRunXML(QVXMLFileWriter* writer, bool trimLeading, bool trimTrailing) override;
    // Writes `length` bytes of text (a cell's part of this run) in the
    // run's font, raised or lowered as `vertAlign` says ("superscript",
    // "subscript" or null); nothing for an empty text. True when something
    // was written.
    // `bold` sets the bytes bold whatever the run's font says.
    bool writeRunText(QVXMLFileWriter* writer, const char* bytes, int length, const char* vertAlign = nullptr,
                      bool bold = false) const;

    // The five edges the layout reads.
    float top() const { return textBox.yValues[0]; }
    float baseline() const { return textBox.yValues[2]; }
    float bottom() const { return textBox.yValues[4]; }
    float left() const { return textBox.baseline[0]; }
    float right() const { return textBox.baseline[1]; }
    void setTop(float y);
    void setBaseline(float y);
    void setBottom(float y);
    void setLeft(float x);
    void setRight(float x);

    // Replaces the text (retained; null makes it empty).
    void setText(QVString* newText);

    // A place where the parser joined two words of the run: the blank (an
    // added one for a word space, or blank glyphs) starts at byte `offset`
    // of the text and the next word at byte `resume`; the first word's ink
    // ends at leftX, the next one's starts at rightX.
    struct WordBreak {
        int32_t offset = 0;
        int32_t resume = 0;
        float leftX = 0.0f;
        float rightX = 0.0f;
        // A word space judged by the parser's estimate of the font's word
        // space, its slot in the parser's list of fonts (-1 for blank
        // glyphs), and the estimate: `wordSpace` points for `spaceWidth` in
        // the font's text units.
        int32_t fontSlot = -1;
        float wordSpace = 0.0f;
        double spaceWidth = 0.0;
        // The blank is one the parser added for the gap (no blank glyph).
        bool addedBlank = false;
        // The gap's place among those letterGaps noted, kNoGap for none.
        static constexpr size_t kNoGap = static_cast<size_t>(-1);
        size_t gapIndex = kNoGap;
    };
    // Takes out the blank added at word break `index` and the break: the
    // words on either side join (their letters were only spaced apart). The
    // width the blank added is the caller's to take back.
    void joinAtAddedBlank(size_t index);
    // Cuts the run at word break `index`: the run keeps the words before it
    // and the returned new run (owned by the caller) holds those after it,
    // with the same font, row and column.
    QVExcelRunText* splitAtWordBreak(size_t index);
    // Raised or lowered text (a sub- or superscript, a footnote mark) joined
    // into the run: a text holding it is not a number.
    bool hasRaisedOrLoweredText() const { return !shiftedTexts.empty(); }
    // The text on the line: its raised and lowered pieces left out ("1,234"
    // of "1,234" with a footnote mark).
    std::string textOnTheLine() const;
    // Notes that the bytes from `offset` to the text's end are raised (or
    // lowered), continuing the last such piece where it ends there.
    void noteShiftedText(int32_t offset, bool raised);
    // Appends another run's text, its word breaks and raised pieces moved
    // to their new place.
    void appendTextOf(const QVExcelRunText* other);
    // Text that is missing, or at least one character and all white space.
    bool isBlankText() const;
    // Empty, or holding a character that is not white space.
    bool hasVisibleOrEmptyText() const { return !isBlankText(); }

    QVTextBoxGeometry textBox{};
    int32_t runOrder = 0;
    QVString* text = nullptr;                    // owned, never null
    QVExcelRunTextProperty* property = nullptr;  // owned, never null
    float width = 0.0f;
    int32_t columnKey = 0;
    int32_t columnIndex = 0;
    int32_t rowIndex = 0;
    int32_t extraColumns = 0;
    int32_t extraRows = 0;
    std::vector<WordBreak> wordBreaks;
    // The gaps between the glyphs the parser joined into the run, which tell
    // the spacing its letters keep (not copied).
    QVLetterSpacing letterGaps;
    float letterSpacing() const { return letterGaps.spacing(static_cast<float>(property->fontSize)); }
    // The spacing the run's letters keep at word break `b`'s gap: none
    // where the words beside it are set letter to letter
    // (QVLetterSpacing::keepsSpacingAt).
    float letterSpacingAt(const WordBreak& b) const
    {
        return b.gapIndex != WordBreak::kNoGap &&
                       letterGaps.keepsSpacingAt(b.gapIndex, static_cast<float>(property->fontSize))
                   ? letterSpacing()
                   : 0.0f;
    }
    // The run was cut from the one on its left at a gap between cells.
    bool isPartedFromTheLeft = false;
    // A heading's word parted from the heading word on its left over the
    // columns the rows below show ("Account" | "Since").
    bool headsItsColumn = false;
    // Where the ink of a text that ends with blank glyphs ends (the left
    // edge of the first of them), noted by the parser when the next glyph
    // starts a run of its own; the right edge otherwise.
    float inkRight() const { return hasTrailingBlanks ? trailingBlanksLeft : right(); }
    bool hasTrailingBlanks = false;
    float trailingBlanksLeft = 0.0f;
    // The run joins the lines of a wrapped paragraph: figures one above the
    // other are several numbers, never one.
    bool joinsLines = false;
    // The text was recognised in a scan: read by the OCR engine, or a
    // searchable scan's invisible text layer.
    bool isRecognisedText = false;
    // Some glyph of the run is of a fixed-pitch face (a typewriter face, as
    // listings and program output are set in).
    bool isFixedPitchFace = false;
    // Where the column of a fixed-pitch table that the run stands in begins
    // (the left edge of its widest cell): the run's column is numbered from
    // there, so a right-aligned figure and the heading over it share one.
    // NaN when the run stands in no such column.
    float columnLeft = std::numeric_limits<float>::quiet_NaN();
    // The raised or lowered pieces of the text: bytes [offset, end).
    struct ShiftedText {
        int32_t offset = 0;
        int32_t end = 0;
        bool raised = true;
    };
    std::vector<ShiftedText> shiftedTexts;
    // The bytes [offset, end) that copies printed a little aside cover (a
    // word printed two to four times, a fraction of a point apart, to look
    // bold): they are set bold.
    struct BoldText {
        int32_t offset = 0;
        int32_t end = 0;
    };
    std::vector<BoldText> boldTexts;
    // Notes bytes [offset, end) as printed over, joining a piece it
    // touches.
    void noteBoldText(int32_t offset, int32_t end);
    bool isBoldAt(int32_t offset) const;
    // Every character of the text but its blanks is printed over.
    bool isBoldThroughout() const;
    // The text a number cell of this run shows (its value through its
    // format), which the CSV file writes; empty for a text cell.
    std::string shownNumber;

private:
    bool writeRunBytes(QVXMLFileWriter* writer, const char* bytes, int length, bool trimLeading,
                       bool trimTrailing, const char* vertAlign = nullptr, bool bold = false) const;
};

// The cell text of a shared string's run or a CSV field as spreadsheets read
// it back: control characters other than tab, line feed and carriage return
// become "_xHHHH_", and a text that would read as such an escape has its
// underscore escaped ("_x005F_").
std::string qv_excelEscapedText(const char* text, int length);

// A group of runs of the layout: a row's children are columns, a column's
// children are rows. The runs are shared with the page.
class QVExcelTempGroup : public QVObject {
public:
    // Holds a new array with the runs of `runs` (may be null).
    explicit QVExcelTempGroup(const QVArray* runs);
    ~QVExcelTempGroup() override;

    // Replaces the run list.
    void setRuns(QVArray* runs);
    // Appends the runs of the leaves in tree order.
    void flattenedRunTexts(QVArray* out) const;

    QVArray* runTextArray = nullptr; // owned
    QVArray* children = nullptr;     // owned
};

class QVExcelTempRow : public QVExcelTempGroup {
public:
    using QVExcelTempGroup::QVExcelTempGroup;
    const char* staticClassName() const override;
    // Children := the column groups of the runs (sorted by left edge).
    void splitIntoColumns();
    // Runs of one line drawn over or close to each other become one run,
    // by the Overlap Text mode (0 automatic, 1 merge, 2 split).
    void mergeOverlapText(int32_t mode);
};

class QVExcelTempColumn : public QVExcelTempGroup {
public:
    using QVExcelTempGroup::QVExcelTempGroup;
    const char* staticClassName() const override;
    // Children := the row groups of the runs (sorted by top).
    void splitIntoRows();
    // The lines of a wrapped paragraph become one run.
    void joinWrappedLines();
};

// A new run (owned by the caller) joining `members` (two or more) in order,
// as the wrapped-line join does.
QVExcelRunText* qv_excelRunTextByJoiningRunTexts(const QVArray* members);

// The text runs of an array, in its order (not retained).
std::vector<QVExcelRunText*> qv_excelRunsOf(const QVArray* runs);

// Whether `b` is a piece of `a`'s line set a little higher or lower (the
// letters of a logo): their baselines lie within three tenths of an em of the
// larger print, and they touch side by side, overlapping by no more than a
// kern, not one printed over the other.
bool qv_excelIsShiftedPieceOfLine(const QVExcelRunText* a, const QVExcelRunText* b);
// Makes `array` hold `runs` in their order, keeping each alive while the
// array lets go of it.
void qv_excelRefillRuns(QVArray* array, const std::vector<QVExcelRunText*>& runs);
// Makes `array` hold `all` with each run of `joinedAt` put where the run it
// is keyed by stood and the runs of `taken` (those joined into one) left
// out; the joined runs are released.
void qv_excelPutJoinedRunsInPlace(QVArray* array, const std::vector<QVExcelRunText*>& all,
                                  std::map<const QVExcelRunText*, QVExcelRunText*>& joinedAt,
                                  const std::set<const QVExcelRunText*>& taken);

} // namespace qv
