// One PDF page on its way into the Word, text or HTML output. A page parser
// fills its run arrays in painting order; analyzePage turns the raw runs into
// clean text runs, decorated text, pictures, text boxes and tables and lays
// the text out; the document then has the page write itself once.
//
// A page belongs to the worker thread that converts it. The cancel flag is
// the conversion's atomic flag, which another thread sets; it is read between
// steps.
#pragma once

#include "foundation/QVGeometry.h"
#include "foundation/QVObject.h"
#include "word/QVDocxBorders.h"
#include "word/QVDocxPageOutput.h"
#include "word/QVDocxSectionProperties.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace qv {

class QVArray;
class QVDocxDocument;
class QVDocxRectGrid;
class QVDocxParagraph;
class QVDocxRun;
class QVDocxRunImage;
class QVDocxRunPath;
class QVDocxRunTextBox;
class QVDocxRunTextLine;
class QVDocxTableArea;
class QVDocxTextBoxInfo;
class QVDocxTextPathInfo;
class QVDocxTouchingPaths;
class QVString;

class QVDocxPage : public QVObject, public QVDocxPageOutput {
public:
    QVDocxPage(int32_t pdfPageNumber, int32_t pageOrder, bool isFirstPage, bool isLastPage, const std::atomic<bool>* abortFlag,
               float pageWidth, float pageHeight, const float pageTransform[6]);
    ~QVDocxPage() override;
    // Same constructor arguments, page borders and section record; no runs.
    QVObject* copy() const override;
    const char* className() const override;
    const char* staticClassName() const override;

    // The content parser's text-box paragraphs.
    QVDocxParagraph* newParagraph();
    QVDocxParagraph* lastParagraph() const;

    void analyzePage(bool skipGraphics);
    void renumberAllRuns();
    // The runs of every kind, text boxes, text, pictures, paths and tables,
    // sorted by order (a stable sort of the lists one after the other).
    std::vector<QVDocxRun*> allRunsInOrder() const;

    void writeDocx(QVXMLFileWriter* writer) const;
    void writeText(QVTextFileWriter* writer) const;

    // QVDocxPageOutput
    int32_t outputPageOrder() const override { return pageOrder; }
    // Each section's layout pass, with the page's section record as owner.
    void prepareForOutput(int32_t outputKind) override;
    // Follows the page's flow as a reader lays it out and sets each
    // paragraph's space before (and after) so its first baseline lands where
    // the PDF has it.
    void alignBaselines();
    void writeDocxPage(QVXMLFileWriter* writer) const override { writeDocx(writer); }
    void writeTextPage(QVTextFileWriter* writer) const override { writeText(writer); }
    void writeHTMLPage(QVHTMLFileWriter* writer) const override;

    // Steps of the analysis (public for the tests of each step).
    void removeHiddenText();
    void removeOverprintedText();
    // An accent glyph printed over the letter glyph painted right before or
    // after it becomes part of that letter (\"u read "ü", \vec m read "m⃗");
    // the accent's run leaves the page.
    void composeAccents();
    // The copies of overprinted runs that go (new array); the last painted
    // copy of each stays and is made bold.
    static QVArray* overprintedCopies(const QVArray* runs, float pageScale = 1.0f);
    void mergeShowTextRuns();
    void mergeFormattingRuns();
    void applyLineDecorations();
    void applyHighlights();
    // Annotation text leaves the flow for a text box of its own.
    void annotationTextBoxes();
    // A text box laid out from the runs, framed 2 points wider than their
    // text on each side (new, owned by the caller).
    QVDocxRunTextBox* textBoxWithRuns(QVArray* runs);
    // Text inside a dense group of drawn paths (a frame drawn of pieces)
    // leaves the flow: each of its lines a text box.
    void boxedTextToTextBoxes();
    // The runs as lines of words (arrays of runs, with the spaces taken out
    // of runs put in), by painting order; overprinted copies and blank runs
    // leave `runs`. New array owned by the caller.
    QVArray* linesOfRuns(QVArray* runs);
    // Drop capitals leave their lines (the page's text runs keep them) for
    // text boxes of their own; takes the lines (owned) and gives them back
    // sorted by their tops when any capital was found.
    QVArray* takeDropCapitals(QVArray* lines);
    // The flowing text as sections: lines, blocks sharing a column layout,
    // page margins and one laid-out section per column block.
    void buildSections();
    // Measured margins snapped to a coarse grid: top, right, bottom, left,
    // header distance, footer distance, gutter.
    static void snapPageMargins(float top, float right, float bottom, float left, float margins[7]);
    // Tables go to the section they lie in; every section then builds the
    // list its writers put out, from the top.
    void placeTablesAndRegisterImages();
    // Degenerate and background-coloured paths go; pieces of lines and
    // rectangles are joined.
    void simplifyPaths();
    // A box stroked itself or lined along an edge by a stroked line.
    bool hasAdjacentEdgeLine(const QVDocxRunPath* box) const;
    // The path at the open place `first` and the open paths after it that
    // touch it, reached through their moved frames: their places, the first
    // first, then in the order they joined.
    std::vector<int32_t> touchingPathGroup(const QVDocxTouchingPaths& paths, int32_t first) const;
    // The dense groups of touching paths (new array of new arrays).
    QVArray* groupTouchingPaths(const QVArray* paths, float dx, float dy) const;
    // The paths drawn into one picture in the work folder; null for fewer
    // than two paths or when no picture was written.
    QVDocxRunImage* rasterisePathGroup(const QVArray* paths) const;
    // Drawings that a clip of another shape than a set of rectangles cuts
    // become pictures drawn through their clip (the writers have no such
    // clip), one per run of drawings painted one after another under one
    // clip; then dense groups of drawings become pictures (all of them above
    // 2000).
    void pathsToPictures();
    void clippedPathsToPictures();
    // Images that belong together become one picture (all of them from
    // 1501 images on).
    void mergeImages();
    // Pictures still held in memory after merging are written to their
    // files (the writers read them there); a run whose file cannot be
    // written is dropped.
    void writeHeldPictures();
    // The first image of `images` and the images that join it (new array).
    static QVArray* imageMergeGroup(const QVArray* images, bool strict);
    // Every image file becomes package media; the id is kept by its run.
    void registerImages();
    // Transparency baked into image files, pictures nothing lies over moved
    // in front of the text, every picture anchored to a paragraph.
    void finishPictures();
    void placePictures(const QVArray* pictures);
    // Whether something painted from minOrder on (and up to maxOrder) meets
    // the rectangle, shrunk a little for the test.
    // runs, when given, holds the page's text runs by their frames (the items
    // are their indexes in textRuns).
    bool textRunOverlaps(QVRect r, int32_t minOrder, const QVDocxRectGrid* runs = nullptr) const;
    bool textBoxOverlaps(QVRect r) const;
    bool imageRunOverlaps(QVRect r, int32_t minOrder, int32_t maxOrder) const;
    bool pathRunOverlaps(QVRect r, int32_t minOrder) const;
    bool tableOverlaps(QVRect r, int32_t minOrder) const;
    // An HTML output laid out as flowing text.
    bool inHTMLFlow() const;
    // Pieces of runs between runs of two or more blank runs (new array of
    // new arrays).
    static QVArray* splitAtBlankRuns(const QVArray* runs);

    QVString* language = nullptr;
    QVDocxDocument* document = nullptr; // not retained
    QVDocxPageBorderKind pageBorderKind = kQVDocxPageBorderNone;
    QVDocxBorders pageBorders{};
    QVDocxSectionProperties sectionProperties{};
    QVArray* textRuns = nullptr;
    QVArray* textBoxes = nullptr;
    QVArray* textPaths = nullptr;
    QVArray* imageRuns = nullptr;
    QVArray* pathRuns = nullptr;
    QVArray* tables = nullptr;
    // Finds the areas where ruling lines make a table grid and builds a
    // table of each that holds text; the areas stay in tableAreas.
    void detectTables();
    // The box a line of text stands on: the last opaque filled shape painted
    // under the line whose frame holds it and that fills its frame (a
    // rectangle, a bar, a block with rounded corners); null for none. Lines
    // on different grounds (a block's text and the title bar of the block
    // below) belong to different paragraphs.
    const QVDocxRunPath* groundOf(const QVDocxRunTextLine* line) const;
    // Whether the last filled shape under most of the area, painted before
    // it, is white (true when there is none).
    bool hasWhiteBackground(const QVDocxTableArea* area) const;
    QVArray* tableAreas = nullptr; // of QVDocxTableArea
    // The content parser's state for a text box or text path being
    // collected.
    bool textBoxPending = false;
    QVArray* textBoxParagraphs = nullptr;
    QVDocxTextBoxInfo* textBoxInfo = nullptr;
    bool textPathPending = false;
    QVString* textPathText = nullptr;
    QVDocxTextPathInfo* textPathInfo = nullptr;
    QVArray* sections = nullptr;
    int32_t runCounter = 0;
    int32_t pictureCounter = 0;
    int32_t textBoxCounter = 1;
    float fontSize = 12.0f;
    float pageTransform[6] = {1, 0, 0, 1, 0, 0};
    // How much the page was scaled into the size limits (below 1 for a page
    // larger than Word's largest).
    float pageScale = 1.0f;
    int32_t pdfPageNumber = 0;
    int32_t pageOrder = 0;
    bool isFirstPage = false;
    bool isLastPage = false;
    bool firstBreakDone = false;
    const std::atomic<bool>* abortFlag = nullptr;

private:
    bool aborted() const { return abortFlag && abortFlag->load(std::memory_order_relaxed); }
};

} // namespace qv
