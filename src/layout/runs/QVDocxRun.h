// The layout model of the Word, text and HTML outputs: the base of every
// model object, the runs placed on a page in painting order (text and tabs
// here; pictures, paths and tables derive from QVDocxRun elsewhere), the
// blank areas of text lines and the two markers of a section's element list.
//
// Arrays of runs hold them retained; operations that return arrays return
// new arrays (count 1) owned by the caller whose elements are retained, not
// copied. Sorting is unstable: runs with equal keys end in any order.
#pragma once

#include "foundation/QVGeometry.h"
#include "foundation/QVObject.h"
#include "foundation/QVTextBoxGeometry.h"
#include "word/QVDocxParagraphProperties.h"
#include "word/QVDocxRunProperties.h"
#include "word/QVDocxSectionProperties.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qv {

class QVArray;
class QVHTMLFileWriter;
class QVString;
class QVTextFileWriter;
class QVXMLFileWriter;

class QVDocxObject : public QVObject {
public:
    QVDocxObject();
    ~QVDocxObject() override;
    QVObject* copy() const override;
    const char* className() const override;
    const char* staticClassName() const override;

    // The layout pass every object gets once before it is written (the
    // output kind is a QVDocxOutputKind); the base does nothing.
    virtual void prepareForOutput(int32_t outputKind);
    // The writers only read the model; the base writers write nothing.
    virtual void writeDocx(QVXMLFileWriter* writer) const;
    virtual void writeText(QVTextFileWriter* writer, int level) const;
    virtual void writeHTML(QVHTMLFileWriter* writer, int level) const;

    // Where the object is laid out in HTML; set by its container's layout
    // pass before writing.
    QVRect layoutFrame{0, 0, 0, 0};
    // Not retained; the page's section record (a QVDocxSectionProperties),
    // set by the container's layout pass before writing.
    const void* owner = nullptr;
};

class QVDocxRun : public QVDocxObject {
public:
    QVDocxRun();
    ~QVDocxRun() override;
    QVObject* copy() const override;
    const char* className() const override;
    const char* staticClassName() const override;

    // The run's rectangle on the page; zero for the base.
    virtual QVRect frame() const;

    // Geometry read by the layout. The top and bottom y are kept several
    // times in the geometry record; the setters update every copy.
    bool mirrored() const { return geometry.mirrored; }
    float rotation() const { return geometry.angle; }
    float topY() const { return geometry.yValues[0]; }
    float baselineY() const { return geometry.yValues[2]; }
    float bottomY() const { return geometry.yValues[3]; }
    float leftX() const { return geometry.baseline[0]; }
    float rightX() const { return geometry.baseline[1]; }
    float emWidth() const { return geometry.sideLengths.width; }
    float emHeight() const { return geometry.sideLengths.height; }
    void setTopY(float y);
    void setBottomY(float y);
    void setBaselineY(float y);
    // Moves the start of the run: leftX, the frame's x and the x of the
    // top-left and bottom-left corners.
    void setLeftX(float x);
    void setRightX(float x) { geometry.baseline[1] = x; }
    // Moves every point of the geometry by (dx, dy).
    void moveBy(float dx, float dy);

    // Sorts by order, then gives run i order i, firstOrder i when it had
    // none, and an order span of 1.
    static void renumberRuns(QVArray* runs);
    // Order `newOrder`, firstOrder too when it had none, and an order span
    // of 1.
    void takeOrder(int32_t newOrder);
    // Whether no run's order is above the next one's: sorting by order (a
    // stable sort) would leave the runs as they are. True for null.
    static bool isInOrder(const QVArray* runs);
    // Sorts by order, unless the runs already are in order.
    static void sortByOrder(QVArray* runs);
    // qsort comparators over arrays of runs (and, the last, of arrays).
    static int compareOrder(const void* left, const void* right);
    static int compareBaselineDescending(const void* left, const void* right);

    int32_t order = 0;
    // Not owned; the paragraph properties a run's HTML style is stated
    // against (the HTML paragraph writer hands its working copy to its runs
    // directly; this one serves runs written on their own).
    QVDocxParagraphProperties* paragraphProperties = nullptr;
    QVDocxRunProperties runProperties;
    QVTextBoxGeometry geometry{};
    int32_t firstOrder = -1;
    int32_t orderSpan = 1;
    bool fromAnnotation = false;
    bool isPatternImage = false;
    bool isOCR = false;

protected:
    // A run with these properties instead of the defaults.
    explicit QVDocxRun(const QVDocxRunProperties& properties);
    // Copies the run fields into `target` as copy() does.
    void copyRunInto(QVDocxRun* target) const;
};

int qv_compareArrayCount(const void* left, const void* right);

// Where the characters of a text run stand, estimated from its widths: a
// blank (ASCII space) is a space of the face with its share of the spacing
// added to the run (word spacing of a justified row can make blanks many
// times wider than letters), letters share the rest of their width in the
// face, the whole laid over the run's extent. Equal widths when the run's
// widths say nothing.
struct QVDocxRunCharacters {
    int32_t count = 0;
    // Character positions of the blanks, in order.
    std::vector<int32_t> blanks;
    // The left edge of each character and the run's right end (count + 1).
    std::vector<float> edges;
};

// The soft hyphen (U+00AD) a word broken at a line's end is joined with: its
// UTF-8 bytes and where the first one stands in [from, end), or null.
inline constexpr int kQVSoftHyphenBytes = 2;
const char* qv_findSoftHyphen(const char* from, const char* end);

class QVDocxRunText : public QVDocxRun {
public:
    QVDocxRunText();
    // A run of `text` with these properties. The run keeps a reference to
    // text instead of a copy, and may change it: nobody else may hold on to
    // it (the scanner's fresh string for one glyph). Null is empty text.
    // language, when given, is retained (shared, never changed), else a new
    // "en-US".
    QVDocxRunText(const QVDocxRunProperties& properties, QVString* text, QVString* language = nullptr);
    ~QVDocxRunText() override;
    QVObject* copy() const override;
    const char* className() const override;
    const char* staticClassName() const override;
    QVRect frame() const override;

    void writeDocx(QVXMLFileWriter* writer) const override;
    // The run properties writeDocx writes: the run's own with its letter
    // spacing and the scale of a substitute face.
    QVDocxRunProperties writtenProperties() const;
    // Whether writeDocx writes one `r` element of the properties and
    // writeTextElements (a recognised text of several lines is a run a line).
    bool writesOneRun() const;
    // The run's `t` elements (and the soft hyphens between them).
    void writeTextElements(QVXMLFileWriter* writer) const;
    void writeText(QVTextFileWriter* writer, int level) const override;
    // A span stating what differs from paragraphProperties.
    void writeHTML(QVHTMLFileWriter* writer, int level) const override;
    // A span stating what differs from `base` (the paragraph's working
    // properties; every property without one).
    void writeHTMLSpan(QVHTMLFileWriter* writer, const QVDocxParagraphProperties* base) const;

    // A copy of `newText` (empty for null) unless it is the text already;
    // updates startsWithSpace and endsWithSpace.
    void setText(const QVString* newText);
    // Appends one space and widens the run; returns spaceWidth.
    float appendSpace();
    // For a merged run: strips a trailing space that follows the first word
    // and returns a new one-space run placed after this one (owned by the
    // caller); null for a run of one position.
    // A run of one blank that follows this one: same properties, this
    // run's space width, the next painting position. New, owned by the
    // caller.
    QVDocxRunText* newSpaceRun() const;
    QVDocxRunText* splitTrailingSpace(bool* stripped);
    // Rounds the size to half points and takes the widths of the installed
    // font (see QVDocxFontMetrics).
    void fitToInstalledFont();

    int32_t characterCount() const;
    QVDocxRunCharacters characterPositions() const;
    // The same with each letter as wide as the run's installed face makes it
    // (estimated as above when the face cannot be measured).
    QVDocxRunCharacters measuredCharacterPositions() const;
    // A new run (count 1) of the characters [from, to) at their place, with
    // this run's properties and painting order; its face width is its share
    // of this run's, the rest of its extent its added spacing.
    QVDocxRunText* newPiece(const QVDocxRunCharacters& characters, int32_t from, int32_t to) const;

    // The spacing each character is written with: the extra spacing shared
    // by the characters, but never drawing the letters of words together so
    // far that they touch (a tenth of an em).
    float letterSpacing() const;

    // Whether the gap from `previous` to `next` on one line spaces letters
    // rather than words: no wider than the spacing the PDF put between each
    // of the previous run's letters beyond what the installed font gives
    // them, and narrower than either run's space.
    static bool isLetterSpacingGap(const QVDocxRunText* previous, const QVDocxRunText* next, float gap);
    // The narrowest gap between two runs of a line that may part words:
    // `points` (a point is less than a blank at ordinary sizes), and no more
    // than a fifth of an em where both runs are small print, whose blanks
    // are narrower than a point; beyond the letter spacing both runs' print
    // keeps (qv_leastWordGap).
    static float wordGapFloor(const QVDocxRunText* previous, const QVDocxRunText* next, float points = 1.0f);
    // Whether the gap after a run of fixed-pitch print may part words
    // narrower than its blank (qv_fixedPitchWordGap).
    static bool isFixedPitchWordGap(const QVDocxRunText* previous, const QVDocxRunText* next);
    // Notes on each run of the page (ordered by painting order) the spacing
    // its string keeps between its letters: the runs painted one after
    // another along one baseline in one formatting, each starting after the
    // one before and less than one and a half ems beyond it. A run keeps it
    // only where a gap beside it lies at the spacing (a gap judged by it
    // lies between two such runs): plain words after tracked ones keep
    // their own word gaps.
    static void noteLetterSpacing(const QVArray* runsInPaintingOrder);
    // The spacing the page sets after the run's last letter, as after each
    // of its others, taken out of a gap of `room` points that follows it:
    // the run's letter spacing where it keeps one (tracked print spaces its
    // last letter from what follows too, as Word spaces every letter of a
    // run), none for plain print or where the gap is narrower.
    float trackingAfter(float room) const;

    static void renumberTextRuns(QVArray* runs);
    static QVRect unionFrame(const QVArray* runs);
    // The first run and every later run within 1.0 of its baseline; null for
    // none.
    static QVArray* runsOnFirstBaseline(const QVArray* runs);
    // Moves the annotation runs out of `runs` into groups of one annotation
    // group each.
    static QVArray* groupAnnotationRuns(QVArray* runs);
    // The runs of one line, left to right, read as words: the accepted runs
    // with space runs put in where a word space was taken out of a run.
    static QVArray* joinLineRuns(const QVArray* runs);

    QVString* text = nullptr;
    float spaceWidth = 0.0f;
    float pdfSpaceWidth = 0.0f;
    float width = 0.0f;
    float widthAdjust = 0.0f;
    float extraSpacing = 0.0f;
    // The spacing the run's string keeps between its letters on the page
    // (letter-spaced print; 0 for print set letter to letter): gaps no wider
    // part no words (noteLetterSpacing).
    float pdfLetterSpacing = 0.0f;
    // The share (in percent) of their width the Word document gives the
    // letters of a font this machine lacks, drawn by a reader here in a
    // wider substitute; 100 for other runs.
    float substituteScale = 100.0f;
    QVString* language = nullptr;
    int32_t textObjectIndex = 0;
    int32_t showTextIndex = 0;
    bool startsWithSpace = false;
    bool endsWithSpace = false;
    // The blank ending the run was written by a paragraph between the run
    // and the next one of its line (appendSpace), not read from the PDF: a
    // paragraph built again over the line keeps it where the blank's width
    // in the installed face reaches over the next run.
    bool endsWithWrittenSpace = false;
    int32_t textIndex = 0;
    int32_t textSpan = 1;
    // The annotation the run was painted for (all annotation text of a page
    // shares one).
    int32_t annotationGroup = 0;

private:
    // Sets startsWithSpace and endsWithSpace from the text.
    void noteTextSpaces();
};

class QVDocxRunTab : public QVDocxRun {
public:
    QVDocxRunTab();
    QVObject* copy() const override;
    const char* className() const override;
    const char* staticClassName() const override;

    void writeDocx(QVXMLFileWriter* writer) const override;
    void writeText(QVTextFileWriter* writer, int level) const override;
    // A span as wide as the gap.
    void writeHTML(QVHTMLFileWriter* writer, int level) const override;
    // One left tab stop at `position`.
    virtual void writeTabStop(QVXMLFileWriter* writer) const;

    float position = 0.0f;
    float gapWidth = 0.0f;
    // A leader of dots fills the tab up to a stop at `position` that the
    // text after it ends at (a contents line's page number); leaderText is
    // the leader as the page printed it.
    bool leaderDots = false;
    bool alignRight = false;
    std::string leaderText;

    // A leader of dots up to a right stop (a contents line's).
    bool isRightLeader() const { return leaderDots && alignRight; }
};

// One blank area of a text line.
class QVDocxRunTextLineSpace : public QVObject {
public:
    QVDocxRunTextLineSpace(QVRect frame, QVDocxRun* previousRun, QVDocxRun* nextRun);
    ~QVDocxRunTextLineSpace() override;
    QVObject* copy() const override;
    const char* className() const override;
    const char* staticClassName() const override;

    QVRect frame{0, 0, 0, 0};
    QVDocxRun* previousRun = nullptr; // retained, may be null
    QVDocxRun* nextRun = nullptr;     // retained, may be null
};

// A section break among a section's paragraphs.
class QVDocxProperty : public QVDocxObject {
public:
    static constexpr int32_t kSectionProperties = 1;
    static constexpr int32_t kParagraphWithSectionProperties = 2;

    QVDocxProperty();
    QVObject* copy() const override;
    const char* className() const override;
    const char* staticClassName() const override;

    void writeDocx(QVXMLFileWriter* writer) const override;
    void writeText(QVTextFileWriter* writer, int level) const override;

    int32_t kind = 0;
    QVDocxParagraphProperties paragraphProperties;
    QVDocxRunProperties runProperties;
    QVDocxSectionProperties sectionProperties;
};

// A marker in a section's element list; writes nothing.
class QVDocxSeparator : public QVDocxObject {
public:
    explicit QVDocxSeparator(int32_t kind = 0);
    QVObject* copy() const override;
    const char* className() const override;
    const char* staticClassName() const override;

    // A new separator (count 1) owned by the caller, who releases it: unlike
    // the other factories of the model it is not autoreleased.
    static QVDocxSeparator* separatorWithKind(int32_t kind);

    int32_t kind = 0;
};

} // namespace qv
