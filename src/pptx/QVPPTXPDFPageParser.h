// The PowerPoint page parser: turns one PDF page into one slide while the
// content scanner delivers the page's items in content order. Text gathers
// into text boxes of paragraphs and runs (a run joins the box when it
// continues the line or starts the next one close below); images, paths,
// pattern paths and shadings become pictures and freeforms in paint order,
// and each of them closes the pending text box.
//
// Slide space: points, origin at the top left of the crop box as the page is
// shown, y downwards; pages over 1583 points are scaled down, pages under 7
// points up, about the top-left corner.
//
// One parser per page, on the page's worker.
#pragma once

#include "convert/QVOutputFontName.h"
#include "foundation/QVAccentText.h"
#include "foundation/QVGeometry.h"
#include "foundation/QVTextBoxGeometry.h"
#include "foundation/QVWordGap.h"
#include "image/XPDFSoftMask.h"
#include "pdf/XPDFScannerDelegate.h"
#include "pptx/QVPPTXPage.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

class GfxFont;
class Page;
class XRef;

namespace qv {

class GfxFontExtension;
class QVArray;
class QVPDFOptions;
class QVPPTXDocument;
class XPDFClipPathCache;
class XPDFClipVisibility;
class QVPPTXImageInfo;
class QVPPTXFreeformInfo;
class QVPath;

// Closes the page's pending text box into a text box shape (no-op when none
// is pending). Shared by the content and OCR parsers.
void qv_pptxFlushCachedTextBoxes(QVPPTXPage* page);
// Where text goes when a box is pending, measured along the line (dw) and
// across it (dh) from where the last text ended.
struct QVPPTXTextStep {
    float dw = 0.0f;
    float dh = 0.0f;
    float height = 0.0f;     // of the new text's box
    float m = 0.0f;          // how far up the text may move on its line
    float lineHeight = 0.0f;
    float spaceWidth = 1.0f;
    float left = 0.0f;       // of the new text
    float right = 0.0f;
    float fontSize = 3.0f;   // of the new text, at least 3
    float em = 12.0f;        // the larger em of the text before and the new text, as printed
    // The new text and the glyph before it are printed over each other: the
    // narrower of the two, well narrower, lies within the wider along the
    // line (TeX's copyright sign, a c and then a big circle around it).
    bool printedOver = false;
    float letterSpacing = 0.0f; // that the line keeps between its letters, as far as it shows yet
    bool fixedPitch = false;    // the gap may part words of a fixed-pitch face narrower than its blank
    float blankBefore = 0.0f;   // the blank of the fixed-pitch face the gap follows, 0 for another face
};
struct QVPPTXTextJoin {
    enum Kind { CloseBox, FillGap, NewParagraph };
    Kind kind = CloseBox;
    int32_t spaces = 0; // FillGap: blanks to put before the text (at most 255)
};
// The blanks that stand for a gap of the given width along a line: none for
// a gap narrower than a third of a space (a fixed-pitch face's taken as wide
// as a proportional face's: qv_kernGap) or the least word gap (a point, or
// in print smaller than 5 points a fifth of the `em`, beyond the line's
// letter spacing: qv_leastWordGap), else the number of spaces that fill it
// best, less its letter spacing, at least one and at most 255. The third
// is of `blankBefore` where that is given: the blank of a fixed-pitch face
// the gap follows (a typewriter mark before an italic word judges the gap
// after it as the text file does).
int32_t qv_pptxGapSpaces(float gap, float spaceWidth, float em, float letterSpacing = 0.0f, bool fixedPitch = false,
                         float blankBefore = 0.0f);
// The decision for the page's pending box. NewParagraph has added the
// paragraph already (moving the box's left edge when the text starts left of
// it); the caller adds the text, or closes the box and opens a new one.
QVPPTXTextJoin qv_pptxJoinText(QVPPTXPage* page, const QVPPTXTextStep& step);

// The slide transform and size of a page shown at rotation: the crop box's
// corner moves to the origin, the page is flipped and turned, then scaled
// into the 7..1583-point limit about the top-left corner.
struct QVPPTXPageGeometry {
    QVRect mediaBox;
    QVRect cropBox;
    int32_t rotation;
    QVAffineTransform transform;
    QVSize slideSize;
};
QVPPTXPageGeometry qv_pptxPageGeometry(::Page* page, int32_t extraRotation);

// The page geometry both PowerPoint page parsers keep.
class QVPPTXPageGeometryHolder {
public:
    // From qv_pptxPageGeometry.
    void updateCurrentPageTransform(::Page* page, int32_t extraRotation);

    QVRect currentPageMediaBox{};
    QVRect currentPageCropBox{};
    int32_t currentPageRotationAngle = 0;
    QVAffineTransform currentPageTransform = QVAffineTransformIdentity;
    QVSize slideSize{0, 0};
};
// The scale of the size limit for a crop box of width × height (1 inside it).
float qv_pptxSlideScale(float width, float height);
// Angle snapping of text: near 0, 90 and 270 (and 180 when withHalfTurn).
float qv_pptxSnapAngle(float angle, bool withHalfTurn);
// Whether two directions of text (degrees, 0 <= d < 360) are one turn: the
// glyphs of a turned line differ by a hair.
bool qv_pptxSameTurn(float a, float b);

class QVPPTXPDFPageParser : public XPDFScannerDelegate, public QVPPTXPageGeometryHolder {
public:
    QVPPTXPDFPageParser(QVPPTXDocument* document, const std::atomic<bool>* cancelFlag);
    ~QVPPTXPDFPageParser() override;
    QVPPTXPDFPageParser(const QVPPTXPDFPageParser&) = delete;
    QVPPTXPDFPageParser& operator=(const QVPPTXPDFPageParser&) = delete;

    // False for a null page or a cancelled scan.
    bool parsePage(::Page* page, int32_t slideNumber, bool isFirst, bool isLast, bool skipGraphics);
    // A new empty slide; the scan fills it (tests feed items themselves).
    void beginSlide(int32_t slideNumber);
    void scanPage(::Page* page, int32_t slideNumber, bool isFirst, bool isLast, bool skipGraphics);

    // With the state of the item being handled.
    QVAffineTransform currentDisplayTextTransform() const;
    QVAffineTransform nextDisplayTextTransform(float dx, float dy) const;
    QVSize convertToDisplaySpaceWidth(float width) const;
    QVPPTXRunProperty runPropertyForState() const;

    void newPPTXTextBox(QVString* text, float dx, float dy, const QVPPTXRunProperty& property);
    void continuePPTXTextBox(QVString* text, float dx, float dy, const QVPPTXRunProperty& property);
    // The run the text went to.
    QVPPTXRunText* addRunToTextBox(QVString* text, float dx, float dy, const QVPPTXRunProperty& property,
                                   float insertedWidth);
    void flushCachedTextBoxes();

    void didScanText(XPDFScanner* scanner, GfxStateExtension* state, QVString* text, float dx,
                     float dy) override;
    void didScanImage(XPDFScanner* scanner, GfxStateExtension* state, XPDFXObjectImage* image) override;
    void didScanPath(XPDFScanner* scanner, GfxStateExtension* state, QVPath* path, bool stroke, bool fill,
                     bool eoFill) override;
    void didScanPathPattern(XPDFScanner* scanner, GfxStateExtension* state, QVPath* path, bool stroke,
                            bool fill, bool eoFill) override;
    bool didScanShadingFill(XPDFScanner* scanner, GfxStateExtension* state, GfxShading* shading) override;

    const QVPDFOptions* options = nullptr; // not owned
    QVPPTXPage* currentPage = nullptr;     // owned
    struct TextState {
        float fontSize = 1.0f;
        // The last text's em along its line, as printed (its geometry's
        // sides are at least 3 points).
        float em = 12.0f;
        QVAffineTransform transform = QVAffineTransformIdentity;
        QVTextBoxGeometry geometry{};
        // Where the last text started.
        QVTextBoxGeometry start{};
    } currentTextState;
    int32_t runCounter = 0;

private:
    bool cancelled() const;
    QVString* mediaFolder() const;
    float fontAscent() const;
    // The em of the text at the current text position along its line, as
    // printed.
    float printedEm() const;
    float fontDescent() const;
    float fontSize() const;
    // The size the glyphs are drawn at, for their boxes (qv_textEmSize).
    float emSize() const;
    // The names every format gives the font, kept per font for the page.
    const QVOutputFontNames& fontNames(::GfxFont& font, const GfxFontExtension* extension) const;
    QVTextBoxGeometry geometryAt(QVAffineTransform transform) const;
    // Whether the path (in slide space) shows through the clip paths.
    bool isVisibleInClip(QVPath* display, float lineWidth, const QVArray* clips) const;
    // Places a picture of the image file (registering it with the document).
    void appendPicture(QVPPTXImageInfo* info, QVString* imagePath);
    // Places a pattern or shading rendering covering frame.
    void appendRendering(QVString* picture, QVRect frame);
    // A path (in slide space) painted under the state's soft mask: kept as
    // faint as the mask makes it where the mask is even over it, else drawn
    // through the mask into a picture placed in its stead, or left out where
    // the mask lets nothing through. False when the path itself is to be
    // placed.
    bool paintThroughSoftMask(QVPath* display, QVPPTXFreeformInfo* info, const GfxStateExtension& state);

    QVPPTXDocument* m_document = nullptr;
    const std::atomic<bool>* m_cancelFlag = nullptr;
    XPDFScanner* m_scanner = nullptr;
    // The clip paths of the page being scanned, converted once.
    XPDFClipPathCache* m_clipPaths = nullptr;
    // Whether a glyph shows within the crop box and its clips.
    XPDFClipVisibility* m_clipVisibility = nullptr;
    GfxStateExtension* m_state = nullptr;
    // The soft masks of the page being scanned, drawn once each.
    XPDFSoftMaskCache m_softMasks;
    XRef* m_xref = nullptr;
    mutable std::map<std::pair<int, int>, QVOutputFontNames> m_fontNames;
    // The typeface last made for a face and its style.
    struct MadeTypeface {
        bool made = false;
        std::string face;
        bool bold = false;
        bool italic = false;
        std::string name;
    };
    mutable MadeTypeface m_lastTypeface;

    // The line of the pending box being gathered: the gaps between its
    // glyphs, and the blanks put into them, until the line ends. Blanks put
    // into gaps no wider than the spacing the line turns out to keep between
    // its letters come out again (its first gaps were judged before that
    // spacing showed).
    struct PlacedBlanks {
        QVPPTXRunText* run = nullptr; // held by the pending box
        int32_t offset = 0;           // where they start in the run's text
        int32_t count = 0;
        float width = 0.0f;           // the width they added to the run
        float gap = 0.0f;
        float em = 0.0f;
        size_t gapIndex = 0; // the gap's place among those of the line
    };
    std::vector<PlacedBlanks> m_lineBlanks;
    QVLetterSpacing m_lineLetterGaps;
    float m_lineEm = 0.0f;
    bool m_lastGlyphIsLetter = false;
    bool m_lastGlyphIsMark = false;
    // The accent glyph shown last, its bytes the tail of `run`'s text while
    // that text is `textLength` bytes long: a letter printed under it next
    // takes it (TeX's \"u, \vec m) in place of its bytes there.
    struct ShownAccent {
        const QVPPTXRunText* run = nullptr;
        int32_t textLength = 0;
        int32_t accentLength = 0;
        uint32_t mark = 0;
        QVGlyphPlace place{};
    } m_shownAccent;
    // Whether the glyph shown last is no blank: a combining mark set after
    // it stays after it (qv_markFollowsItsGlyph).
    bool m_lastGlyphShows = false;
    // The glyph shown last: its face (the font's object number), whether
    // that is of fixed pitch, and the text of its word so far in that face
    // (qv_fixedPitchWordGap).
    struct LastGlyph {
        std::pair<int, int> face{-1, -1};
        bool fixedPitch = false;
        std::string text;
        float blank = 0.0f;
    };
    LastGlyph m_lastGlyph;
    // Notes the glyph that starts a line of the pending box.
    void startLine(const QVString* text);
    // Ends the line: takes the blanks out of its letter spacing.
    void endLine();
};

} // namespace qv
