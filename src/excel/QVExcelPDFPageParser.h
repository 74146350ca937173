// The content parser of the Excel export: the scanner's delegate for one
// page. It receives one call per glyph, keeps upright text only, joins
// neighbouring glyphs into runs as they arrive (characters, words, numbers)
// and appends the runs to the page; every run's font is registered with
// the document's style registry. Images, paths and shadings are ignored.
#pragma once

#include "convert/QVOutputFontName.h"
#include "foundation/QVAccentText.h"
#include "foundation/QVGeometry.h"
#include "foundation/QVTextBoxGeometry.h"
#include "pdf/XPDFScannerDelegate.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <limits>
#include <vector>

class GfxFont;
class Page;
class XRef;

namespace qv {

class GfxFontExtension;
class GfxStateExtension;
class QVExcelDocument;
class QVExcelPage;
class QVExcelRunText;
class QVExcelRunTextProperty;
class QVPDFOptions;
class XPDFClipVisibility;
class XPDFScanner;

class QVExcelPDFPageParser : public XPDFScannerDelegate {
public:
    // The page is made by the caller (retained here).
    QVExcelPDFPageParser(QVExcelDocument* document, const QVPDFOptions* options,
                         const std::atomic<bool>* cancelFlag, QVExcelPage* page);
    ~QVExcelPDFPageParser() override;

    // Scans the PDF page into the Excel page's runs.
    void scanPage(::Page* pdfPage);

    void didScanText(XPDFScanner* scanner, GfxStateExtension* state, QVString* text, float dx, float dy) override;

    // Joins the run into the page's last run or appends it.
    void addToAllRunTextArray(float wordSpace, QVExcelRunText* run);
    // Text set after `base`, smaller, with its baseline moved off base's
    // but its middle within base's height, starting inside base or at its
    // end: a sub- or superscript, or a footnote mark.
    static bool isRaisedOrLoweredAfter(const QVExcelRunText* base, const QVExcelRunText* run);

    QVExcelPage* page = nullptr;
    QVRect pageRect{};
    int32_t rotation = 0;
    QVAffineTransform pageTransform = QVAffineTransformIdentity;
    int32_t nextRunIndex = 0;
    bool skipLeadingBlanks = true;

private:
    bool cancelled() const;
    void collectRunText(QVString* text, float dx, float dy);
    QVAffineTransform displayTextTransform(float dx, float dy) const;
    // The size the glyphs are drawn at, for their boxes (qv_textEmSize).
    float emSize() const;
    // The width along the baseline of `width` of text space from the
    // glyph's origin (its transform `origin`), for a glyph of the size and
    // measures given.
    float convertToDisplaySpaceWidth(float width, const QVAffineTransform& origin, float size, float ascent,
                                     float descent) const;
    // The run's look, for a glyph of the transform and size given.
    QVExcelRunTextProperty* newFontProperties(const QVAffineTransform& m, float fontSize) const;
    // Registers the run's font with the document's style.
    void registerRunFont(const QVExcelRunTextProperty* property);
    // Parts the runs at the word breaks that the fonts' settled word spaces
    // no longer join.
    void splitJoinsWiderThanTheWordSpace();
    // Letter-spaced print: the blanks added between glyphs no further apart
    // than the spacing their run keeps between its letters come out again
    // (the first gaps of a run were judged before that spacing showed).
    void joinLettersSpacedApart();
    // Takes the glyph for a copy of one of the last run's glyphs printed
    // over it (bold imitated by printing a word again a fraction of a point
    // aside): the glyph it lies over is noted bold and the run reaches over
    // the copy. False, with nothing changed, for any other glyph.
    bool takeCopyOfTheLastRun(QVExcelRunText* last, const QVExcelRunText* glyph);
    // Whether the glyph is printed over the last glyph of the last run, or
    // that glyph over it (the narrower of the two, well narrower, lies
    // within the wider), on its line and of its look: TeX's copyright sign,
    // a c and then a big circle around it.
    bool isPrintedOverTheLastGlyph(const QVExcelRunText* last, const QVExcelRunText* glyph) const;
    // Notes where the glyph joined the last run (its text from byte
    // `offset`), or started it.
    void noteGlyphOfTheLastRun(const QVExcelRunText* last, int32_t offset, const QVExcelRunText* glyph);
    // Runs printed over all along are bold throughout.
    void boldenRunsPrintedOverWhole();
    // Parts the runs where a figure ends and the currency sign of the next
    // cell's figure follows it: an accounting format prints the sign at the
    // cell's left edge, right after the figure of the cell on its left.
    void splitFiguresFromTheNextCurrency();

    // The names every format gives the font, kept per font for the page.
    const QVOutputFontNames& fontNames(::GfxFont* font) const;

    QVExcelDocument* m_document = nullptr;
    const QVPDFOptions* m_options = nullptr;
    const std::atomic<bool>* m_cancelFlag = nullptr;
    GfxStateExtension* m_state = nullptr;
    XPDFScanner* m_scanner = nullptr;
    XPDFClipVisibility* m_clipVisibility = nullptr;
    ::XRef* m_xref = nullptr;
    mutable std::map<std::pair<int, int>, QVOutputFontNames> m_fontNames;
    // The names the last glyph's face was given, for its bold and italic
    // (retained): the glyphs of that face that follow share them.
    struct NamesInUse {
        std::string face;
        bool bold = false;
        bool italic = false;
        QVString* familyName = nullptr;
        QVString* written = nullptr;
    };
    mutable NamesInUse m_namesInUse;
    // The font registered last with the document's style (its name
    // retained): the same again adds nothing there.
    struct RegisteredFont {
        QVString* fontName = nullptr;
        double fontSize = 0.0;
        uint8_t isBold = 0;
        uint8_t isItalic = 0;
        bool hasColor = false;
        std::array<float, 9> color{};
        bool isSameAs(const RegisteredFont& other) const
        {
            return fontName == other.fontName && fontSize == other.fontSize && isBold == other.isBold &&
                   isItalic == other.isItalic && hasColor == other.hasColor && color == other.color;
        }
    };
    RegisteredFont m_lastRegistered;
    // The fonts whose word space judged a join, while the page is scanned;
    // the font and its estimate of the glyph being collected.
    std::vector<const GfxFontExtension*> m_joinFonts;
    int32_t m_joinFontSlot = -1;
    double m_joinSpaceWidth = 0.0;
    // The em (along the baseline) of the glyph being collected and of the
    // one collected before it: small print touches over narrower gaps.
    float m_glyphEm = 0.0f;
    // The last piece added to the page's runs is one letter.
    bool m_lastPieceIsLetter = false;
    float m_previousGlyphEm = 0.0f;
    // Whether the glyph being collected, and the one before it, are of a
    // fixed-pitch face: after one, the gap is judged by its blank.
    bool m_glyphFixedPitch = false;
    bool m_previousGlyphFixedPitch = false;
    // Ends the blank glyphs joined to `last` (the last run, or none): its
    // ink ends before them.
    void closeBlanksAfter(QVExcelRunText* last);
    // A blank glyph joined to the end of a run, until the next word
    // follows it. Blanks after a currency sign are an accounting format's
    // fill between it and its figure, no break between words.
    struct OpenBlank {
        QVExcelRunText* run = nullptr;
        int32_t offset = 0;
        float leftX = 0.0f;
        bool isFill = false;
    } m_openBlank;
    // The glyphs of the page's last run, as they joined it: their bytes in
    // its text, where each starts and ends on the line (where its latest
    // copy does, once printed over), and its baseline; and the glyph that a
    // copy under way prints over next (none when the last glyph was no
    // copy).
    struct GlyphPlace {
        int32_t offset = 0;
        int32_t length = 0;
        float left = 0.0f;
        float right = 0.0f;
        float baseline = 0.0f;
    };
    // The glyphs of the last run, in the order they joined it, and where
    // they start: by the power of two of each glyph's advance, then by its
    // start, so that a glyph printed over one of them is looked for among
    // those starting near it only, never along the whole run.
    class RunGlyphs {
    public:
        void clear();
        bool empty() const { return m_glyphs.empty(); }
        size_t size() const { return m_glyphs.size(); }
        const GlyphPlace& operator[](size_t k) const { return m_glyphs[k]; }
        void add(const GlyphPlace& glyph);
        // Glyph k is now where its copy is.
        void move(size_t k, float left, float right, float baseline);
        // Whether a glyph starting at `left` lies over `glyph`: within half
        // its advance of its start (a glyph of no advance lies under none).
        static bool liesUnder(const GlyphPlace& glyph, float left);
        // The latest glyph a glyph starting at `left` lies over for which
        // `over(glyph)` holds (the largest size_t where there is none).
        template <typename Over>
        size_t latestUnder(float left, Over over);

    private:
        void place(size_t k);
        void unplace(size_t k);
        std::vector<GlyphPlace> m_glyphs;
        // The glyphs are placed by advance only when a start is looked up
        // among them (most glyphs of a line start past every glyph before
        // them, where none can lie under them): those before m_placed are.
        size_t m_placed = 0;
        // The furthest start any glyph reaches (its start and half its
        // advance); a start past it lies over no glyph.
        float m_reach = -std::numeric_limits<float>::infinity();
        void noteReach(const GlyphPlace& glyph);
        std::map<int, std::multimap<float, size_t>> m_byAdvance;
        // Glyphs of an endless advance: they reach every start.
        std::vector<size_t> m_endless;
    };
    const QVExcelRunText* m_glyphsRun = nullptr;
    RunGlyphs m_glyphs;
    // An accent glyph waits for the glyph after it: printed over a letter
    // (TeX's \"u, \vec m) it becomes part of that letter; otherwise it
    // joins the runs as it came, with the measures taken for it.
    struct HeldAccent {
        QVExcelRunText* run = nullptr; // retained
        uint32_t mark = 0;
        float wordSpace = 0.0f;
        float glyphEm = 0.0f;
        bool fixedPitch = false;
        double joinSpaceWidth = 0.0;
        int32_t joinFontSlot = -1;
    } m_heldAccent;
    // The glyph added last, where a combining mark set after it stays
    // (qv_markFollowsItsGlyph): its place and angle, whether it shows, and
    // the run that ends with it then (its text that long, the glyph's
    // bytes the last `length`).
    struct LastGlyph {
        QVGlyphPlace place{};
        float angle = 0.0f;
        bool shown = false;
        const QVExcelRunText* holder = nullptr;
        int32_t holderLength = 0;
        int32_t length = 0;
    } m_lastGlyph;
    // Adds the glyph, or holds it when it is an accent; a letter takes the
    // accent held before it when printed under it.
    void addGlyph(float wordSpace, QVExcelRunText* run);
    // The accent held, joined as it came (nothing when none is held).
    void releaseHeldAccent();
    size_t m_nextCopied = static_cast<size_t>(-1);
    // The turns of the page's text a little askew, and the one laying the
    // glyph being collected level (identity for level text), applied after
    // the page transform.
    QVTextLevelling m_textLevelling;
    QVAffineTransform m_levelling = QVAffineTransformIdentity;
    // Characters left out of the page's sheet as turned (by 5 degrees or
    // more, or over), counted while the page is scanned.
    int32_t m_turnedCharacters = 0;
};

} // namespace qv
