// The content page parser of the Word, text and HTML outputs: it scans one
// PDF page with the content scanner, makes the page's text runs from the
// scanner's text pieces (font, size, colour and placement), and has the page
// analysed. The exporter creates one parser per page on the page's worker.
//
// Page coordinates are points with the origin at the top-left corner of the
// crop box as the page is shown (its /Rotate applied), y growing downwards.
#pragma once

#include "foundation/QVGeometry.h"
#include "foundation/QVRef.h"
#include "foundation/QVTextBoxGeometry.h"
#include "image/XPDFSoftMask.h"
#include "layout/parse/QVDocxPageParsing.h"
#include "pdf/XPDFScannerDelegate.h"
#include "word/QVDocxRunProperties.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class GfxFont;
class Page;
class XRef;

namespace qv {

class GfxFontExtension;
class QVDocxDocument;
class QVDocxPage;
class QVDocxImageInfo;
class QVDocxRunText;
class QVDocxRunPict;
class QVDocxRunPath;
class QVPDFOptions;
class XPDFHeldPicture;
class QVPath;
class QVString;
class XPDFClipPathCache;
class XPDFClipVisibility;

// A page's place in page coordinates: its rotation less extraRotation
// (0..359), the crop box under it (origin 0, 0) scaled into the size limits
// (7 to 1583 points) by `scale`, and the transform from PDF user space.
struct QVDocxPageGeometry {
    int32_t rotation = 0;
    QVRect cropBox{{0, 0}, {0, 0}};
    QVAffineTransform pageTransform = QVAffineTransformIdentity;
    float scale = 1.0f;
};
QVDocxPageGeometry qv_docxPageGeometry(::Page* page, int32_t extraRotation);

// The class of a baseline's direction in degrees: 0 within 5 degrees of
// level (qv_isLevelDirection), 90, 180 or 270 strictly within 5
// degrees of that quarter turn, else the direction itself.
float qv_rotationClass(float degrees);

// The spaces that stand for a gap between two pieces of one turned line
// (0 to 255): the gap divided by the space width (taken as at least
// `leastSpace`: a point, less for small print). -1 when the gap does not
// continue the line: from 4.5 space widths on, back by more than 0.6 of the
// line's height, or not a number.
int32_t qv_gapSpaces(float gap, float spaceWidth, float lineHeight, float leastSpace = 1.0f);

class QVDocxPDFPageParser : public XPDFScannerDelegate, public QVDocxPageParsing {
public:
    // None of the three is owned; each may be null (no document: images go
    // under outputFolder; no options: annotations are drawn).
    QVDocxPDFPageParser(QVDocxDocument* document, const QVPDFOptions* options,
                        const std::atomic<bool>* cancelFlag);
    ~QVDocxPDFPageParser() override;
    QVDocxPDFPageParser(const QVDocxPDFPageParser&) = delete;
    QVDocxPDFPageParser& operator=(const QVDocxPDFPageParser&) = delete;

    // Scans and analyses the page; false only for a null page.
    bool parsePage(::Page* page, int32_t order, bool isFirstPage, bool isLastPage, bool skipGraphics);

    // QVDocxPageParsing
    bool parseDocxPage(::Page* page, int32_t pageNumber, int32_t order, bool isFirstPage, bool isLastPage,
                       bool skipGraphics) override;
    QVDocxPageOutput* outputPage() override;
    float outputPageWidth() const override { return cropBox.size.width; }
    float outputPageHeight() const override { return cropBox.size.height; }

    // The crop box under the page's rotation less extraRotation, and the
    // transform from PDF user space to page coordinates, scaled into the
    // size limits (7 to 1583 points).
    void preparePageTransform(::Page* page, int32_t extraRotation);
    void scanPage(::Page* page, int32_t order, bool isFirstPage, bool isLastPage, bool skipGraphics);

    void didScanText(XPDFScanner* scanner, GfxStateExtension* state, QVString* text, float dx, float dy) override;
    // Images become image runs and painted paths path runs; paths painted
    // with patterns and shading fills are drawn into pictures.
    void didScanImage(XPDFScanner* scanner, GfxStateExtension* state, XPDFXObjectImage* image) override;
    void didScanPath(XPDFScanner* scanner, GfxStateExtension* state, QVPath* path, bool stroke, bool fill,
                     bool eoFill) override;
    void didScanPathPattern(XPDFScanner* scanner, GfxStateExtension* state, QVPath* path, bool stroke, bool fill,
                            bool eoFill) override;
    bool didScanShadingFill(XPDFScanner* scanner, GfxStateExtension* state, GfxShading* shading) override;

    QVDocxPage* page = nullptr; // owned
    QVRect cropBox{{0, 0}, {0, 0}};
    QVAffineTransform pageTransform = QVAffineTransformIdentity;
    // How much the page was scaled into the size limits (below 1 for a page
    // larger than Word's largest).
    float pageScale = 1.0f;
    int32_t rotation = 0;
    bool skipGraphics = false;
    bool noTextRunYet = true;
    // Where the scanner writes images when there is no document.
    QVString* outputFolder = nullptr;

private:
    struct PieceEnd {
        float fontSize = 1.0f;
        QVAffineTransform matrix = QVAffineTransformIdentity;
        QVTextBoxGeometry geometry{};
    };

    // What a font's names give its runs: the face names (the installed
    // face's, else the PDF's, else "Arial"; and the PDF's as the
    // alternative) and bold and italic as the names tell them. Worked out
    // once per font of the page; an entry answers only while the font still
    // has the names it was made for.
    struct FontStyleFromNames {
        std::optional<std::string> installedName;
        std::optional<std::string> pdfName;
        std::string chosen;
        std::string alternative;
        bool bold = false;
        bool italic = false;
    };
    const FontStyleFromNames& fontStyleFromNames(::GfxFont& font, GfxFontExtension* extension) const;
    // The answers worked out on this thread, by the font's object number
    // and generation. An answer counts only for the names it was made for,
    // so the pages of a document, and the documents, converted on the
    // thread share them safely.
    static std::map<std::pair<int, int>, FontStyleFromNames>& fontStylesOfThread();

    // The part of a text run's properties that only its font decides: the
    // defaults with the face names, and the bold, italic, serif and caps the
    // names and flags give. Kept per font while the page is scanned; an
    // entry answers only while the font's extension still has the flags and
    // installed name it was made for (the font mapping may change them).
    struct FontRunProperties {
        std::shared_ptr<::GfxFont> font; // keeps the key's font alive
        const GfxFontExtension* extension = nullptr;
        int32_t flags = 0;
        std::optional<std::string> installedName;
        QVDocxRunProperties properties;
        bool bold = false;
        bool italic = false;
    };
    const FontRunProperties& fontRunProperties(const std::shared_ptr<::GfxFont>& font) const;

    bool cancelled() const;
    QVAffineTransform textMatrix() const;
    QVAffineTransform textMatrixAtAdvance(float dx, float dy) const;
    // The size of the box from the piece's origin (text transform m) to
    // `advance` further along its baseline.
    QVSize spaceWidthInPage(float advance, QVAffineTransform m) const;
    // The geometry of the piece in progress under the text transform m, with
    // its font's size, ascent and descent.
    QVTextBoxGeometry pieceGeometry(QVAffineTransform m) const;
    // Whether the graphics state has a font (text can be read from it).
    bool hasFontInState() const;
    QVDocxRunProperties runPropertiesFromState(float rotationOffset) const;
    // The same, for the piece under the text transform m.
    QVDocxRunProperties runPropertiesFromState(float rotationOffset, QVAffineTransform m) const;
    // The run properties of the text piece: those of the state, hidden when
    // the piece paints nothing (qv_textIsInvisible).
    QVDocxRunProperties textRunProperties(float rotationOffset) const;
    QVDocxRunProperties textRunProperties(float rotationOffset, QVAffineTransform m) const;
    // The size the piece's glyphs are drawn at (qv_textEmSize), kept for
    // the font and size last asked about: each glyph asks several times.
    float emSize() const;
    // Keeps a run shown in a rendering mode that clips, for what is painted
    // through its glyphs (paintThroughTextClip).
    void noteClipText(QVDocxRunText* run);
    // Paint under a text clip shows only through the clipping text's
    // glyphs: the clipping runs take the paint's colour (when it has one)
    // and the paint itself is left out. False when the state has no text
    // clip, and the paint goes on as usual.
    bool paintThroughTextClip(const GfxStateExtension& state, const QVDocxColor* color);
    void addTextRun(QVString* text, float dx, float dy);
    // Whether the piece is a blank that the word spacing widens by more than
    // an em. Such a blank is no run: the words on either side become runs of
    // their own with the widened blank the gap between them, which the run
    // lines write as a tab or a blank of its width, as they do the gaps
    // between strings. (Ghostscript sets a manual page's header, "FIND(1)
    // General Commands Manual FIND(1)", and the rows of its tables as
    // strings whose blanks take up to 140 points each; within one run the
    // stretch would space out its letters. The blanks of justified text,
    // widened less, stay in their run.)
    bool isStretchedBlank(const QVString* text, float dx, float dy) const;
    // The same, for the piece under the text transform m, whose geometry
    // (pieceGeometry(m)) is g.
    void addTextRun(QVString* text, float dx, float dy, QVAffineTransform m, const QVTextBoxGeometry& g);
    // A run of the piece under the text transform m with geometry g (new,
    // owned by the caller); end is the text transform at its advance
    // (textMatrixAtAdvance(dx, dy)). A horizontal one also becomes the last
    // run's end.
    QVDocxRunText* makeTextRun(QVString* text, float dx, bool horizontal, QVAffineTransform m,
                               const QVTextBoxGeometry& g, QVAffineTransform end);
    // Turned text. Text set at 90, 180 or 270 degrees is collected into a
    // pending text box, one paragraph per line; text at any other angle, or
    // mirrored, into a pending text path along one straight line. A piece
    // that no longer fits ends the pending box or path and takes its own
    // road; graphics and the end of the scan end them too.
    void beginTextBox(QVString* text, float dx, float dy);
    void continueTextBox(QVString* text, float dx, float dy);
    void addTextToTextBox(QVString* text, float dx, float dy);
    void finishTextBox();
    void beginTextPath(QVString* text, float dx, float dy);
    void extendTextPath(QVString* text, float dx, float dy);
    // A piece that arrives while a text path is pending: it extends the
    // path when it follows the path's line, else ends it.
    void continueTextPath(QVString* text, float dx, float dy);
    void finishTextPath();
    // The end of the piece in progress (advanced by dx, dy) becomes the end
    // of the last piece.
    void notePieceEnd(float dx, float dy);
    // The CTM followed by the page transform.
    QVAffineTransform userToPageTransform() const;
    // Ends a pending text box (and, unless textBoxOnly, a pending text path).
    void endPendingText(bool textBoxOnly);
    // Painting order, picture order, annotation flag and run properties of a
    // new picture run.
    void numberPictureRun(QVDocxRunPict* run);
    void addRenderedPicture(QVDocxImageInfo* info, QVString* file, QVRect frame, float scale, const char* name,
                            XPDFHeldPicture* held = nullptr);
    // Removes the runs painted earlier that lie wholly under `cover`.
    void removeCoveredRuns(QVRect cover);
    void fillRGB8(int32_t rgb[3]) const;
    void strokeRGB8(int32_t rgb[3]) const;
    // A path run painted under the state's soft mask: kept as faint as the
    // mask makes it where the mask is even over it, else drawn through the
    // mask into a picture run in its place, or left out where the mask lets
    // nothing through. False when the run itself is to be added.
    bool paintThroughSoftMask(QVDocxRunPath* run, const GfxStateExtension& state);
    // Whether a clip path of the page being scanned, as the page shows it, is
    // made of rectangles alone; worked out once per clip path and page.
    bool clipIsMadeOfRectangles(const QVPath* clip);
    // Whether the stroke of text that is filled and stroked makes its glyphs
    // heavier: a visible line at least a hundredth of the em (emSize) wide,
    // in the fill's colour or in any but white (a white stroke thins them).
    bool strokeThickensText(float emSize) const;

    QVDocxDocument* m_document = nullptr;
    const QVPDFOptions* m_options = nullptr;
    const std::atomic<bool>* m_cancelFlag = nullptr;
    GfxStateExtension* m_state = nullptr;
    XPDFScanner* m_scanner = nullptr;
    // The glyphs' clip test, for the page being scanned.
    XPDFClipVisibility* m_clipVisibility = nullptr;
    // The clip paths of the page being scanned, converted once.
    XPDFClipPathCache* m_clipPaths = nullptr;
    // clipIsMadeOfRectangles by clip path, for the page being scanned (whose
    // clip path cache keeps the paths, so an address names one path).
    std::unordered_map<const QVPath*, bool> m_rectangleClips;
    // The soft masks of the page being scanned, drawn once each.
    XPDFSoftMaskCache m_softMasks;
    XRef* m_xref = nullptr;
    PieceEnd m_lastRunEnd;
    PieceEnd m_lastPieceEnd;
    // The string (the interpreter's showTextIndex; -1 for none) parted last
    // at a stretched blank, and the index its runs after that blank take in
    // its stead: each part a string of its own, numbered down from -1 so as
    // to be no string's index.
    int32_t m_partedString = -1;
    int32_t m_stringPart = 0;
    int32_t m_lastStringPart = 0;
    // The turns of the page's text a little askew, and the one laying the
    // horizontal piece being added level (identity for level text and
    // turned text), applied after the page transform.
    QVTextLevelling m_textLevelling;
    QVAffineTransform m_levelling = QVAffineTransformIdentity;
    bool m_graphicsPainted = false;
    // The text object (BT block) of the last text piece kept that was not
    // blank; -1 before the first.
    int32_t m_textObjectOfLastWord = -1;
    // Runs of text shown in a clipping rendering mode, with their text
    // object, for the page being scanned.
    struct ClipTextRun {
        int32_t textObject;
        QVRef<QVDocxRunText> run;
    };
    std::vector<ClipTextRun> m_clipTextRuns;
    // By font, for the page being scanned.
    mutable std::unordered_map<const ::GfxFont*, FontRunProperties> m_fontRunProperties;
    // emSize's last answer, for this font (held, so that its address names
    // it) at this font size, through this scanner's font table.
    struct EmSize {
        std::shared_ptr<::GfxFont> font;
        const XPDFScanner* scanner = nullptr;
        double fontSize = 0.0;
        float size = 0.0f;
    };
    mutable EmSize m_emSize;
};

} // namespace qv
