// The content-stream interpreter of one page.
//
// Gfx reads a page's content (and later its forms and annotation
// appearances) on Poppler's object layer and turns what is painted into calls
// on the page's XPDFScanner. It has no output device: it keeps the graphics
// state right so that the state handed with each callback describes the
// object, and nothing is rasterised.
//
// Files: Gfx.cpp holds construction, the parse-and-dispatch loop (which
// logs each operator it runs, so the handlers don't), the resource stack,
// the state stack and the naming rule of scanned objects;
// GfxOperatorTable.cpp the operator table. The handlers, by what they do:
//   GfxOperatorsState.cpp   graphics state and colour (q Q cm d w gs, colour
//                           spaces and colours)
//   GfxOperatorsPath.cpp    path construction, painting and clipping
//   GfxOperatorsText.cpp    text objects, text state and text showing
//   GfxOperatorsImages.cpp  XObjects, inline images and image drawing
//   GfxOperatorsForms.cpp   forms, soft masks, patterns and shadings (sh)
//   GfxOperatorsMarked.cpp  marked content and BX/EX
//   GfxOperatorsAnnots.cpp  annotation appearances
// GfxStateExtension.cpp, GfxFontExtension.cpp and GfxPath.cpp hold the
// records the handlers keep: the graphics state, the font and the path.
//
// The graphics state is Poppler's ::GfxState inside our GfxStateExtension
// record (see GfxStateExtension.h): every save and restore goes through the
// record. This class is qv::Gfx; Poppler's own ::Gfx and ::OutputDev are not
// used (an output device only holds Poppler's ICC colour-space cache, see
// GfxResourceCache.h).
//
// Ownership: the document, the resource dictionaries and the scanner belong
// to the caller; the interpreter owns its states, resource sets and
// marked-content records. Fonts and ICC colour spaces come from the
// resource cache of the document copy when its owner registered a font
// table for it (GfxFontExtensionTable::forDocument), else from a cache of the
// interpreter's own. One interpreter serves one page display on one
// thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include <CharTypes.h>
#include <Object.h>

class PDFDoc;
class XRef;
class Dict;
class Parser;
class PDFRectangle;
class GfxResources;
class GfxPattern;
class GfxShading;
class GfxColorSpace;
class GfxFont;
class OutputDev;
class Annot;
class AnnotBorder;
class AnnotColor;
class Array;
class GfxShadingPattern;
class GooString;
class Stream;

namespace qv {

class XPDFScanner;
class GfxContentReader;
class GfxStateExtension;
struct GfxSoftMask;
class GfxResourceCache;
class Gfx;

// Most operands one operator may take; also the operand array's size.
constexpr int kGfxMaxArgs = 33;

// The most operators one page may run, its forms, patterns and annotations
// counted each time they are drawn. The heaviest page we know of, a
// datasheet of thousands of clip paths, runs about 160,000; a page of a
// million text operators takes a gigabyte and most of a minute, so past
// this bound a page fails with XPDFPageLimitError instead.
constexpr int64_t kGfxMaxPageOperators = 1'000'000;

// A page that holds more than one page may: the page fails with what() as
// its cause.
class XPDFPageLimitError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Size of the key buffers of scanned objects (images, pattern paths,
// shading fills), terminator included.
constexpr int kGfxObjectKeySize = 1024;

// What an operand must be to pass the argument check.
enum GfxArgType : int32_t {
    kGfxArgBool = 0,      // a boolean
    kGfxArgInt = 1,       // an integer
    kGfxArgNum = 2,       // an integer or a real
    kGfxArgString = 3,    // a string
    kGfxArgName = 4,      // a name
    kGfxArgArray = 5,     // an array
    kGfxArgProps = 6,     // a dictionary or a name
    kGfxArgSCN = 7,       // an integer, a real or a name
    kGfxArgNone = 8,      // never
};

// One row of the operator table.
struct GfxOperator {
    char name[4];
    // n >= 0: exactly n operands are used; -n: at most n.
    int32_t numArgs;
    GfxArgType tchk[kGfxMaxArgs];
    void (Gfx::*func)(Object args[], int numArgs);
};

// Kinds of marked-content records.
enum GfxMarkedContentKind : int32_t {
    kGfxMarkedOptionalContent = 0,   // BDC /OC with a known properties name
    kGfxMarkedActualText = 1,        // Span with ActualText
    kGfxMarkedContentId = 2,         // integer MCID, no ActualText
    kGfxMarkedActualTextWithId = 3,  // Span with ActualText and MCID
    kGfxMarkedOther = 4,
};

struct GfxMarkedContent {
    int32_t kind = kGfxMarkedOther;
    bool ocVisible = true;  // visibility in effect after the begin operator
    // Visibility in effect before it: what its end operator gives back.
    bool ocVisibleBefore = true;
};

// Kinds of keys of scanned objects (the naming rule).
enum class GfxObjectKeyKind {
    Image,         // "Depth%d_%s_%s"
    PathPattern,   // "Depth%d_%s_PathPattern_%s"
    ShadingFill,   // "Depth%d_%s_ShadingFill_%s"
};

// Builds the key of a scanned object into key (kGfxObjectKeySize bytes,
// zero-filled first): the object's own name at the page's top level
// (formDepth below 1), else the kind's form with the depth and the name of
// the innermost form or annotation appearance, cut to 1023 bytes.
void gfxMakeObjectKey(const GfxStateExtension* state, GfxObjectKeyKind kind, const char* name,
                      char* key);

// Reads the n numbers of an array object into out; false when obj is not an
// array of exactly n numbers.
bool gfxReadNumbers(const Object& obj, int n, double* out);

// Answers true (non-zero) when the page is to stop.
using GfxAbortCheck = int (*)(void* data);

class Gfx {
public:
    // resDict is the page's resource dictionary or null; cropBox may be null
    // (no crop clip). The scanner may be null: then nothing is reported. The
    // abort check is required.
    Gfx(PDFDoc* doc, XPDFScanner* scanner, int pageNum, Dict* resDict, double hDPI, double vDPI,
        const PDFRectangle* box, const PDFRectangle* cropBox, int rotate, GfxAbortCheck abortCheck,
        void* abortCheckData);
    ~Gfx();
    Gfx(const Gfx&) = delete;
    Gfx& operator=(const Gfx&) = delete;

    // Runs a content object: a stream or an array of streams. Anything else,
    // or an array holding a non-stream, reports "Weird page contents" and
    // runs nothing.
    void display(Object* contents, bool topLevel = true);

    // The current graphics state (our record; state()->state() is Poppler's).
    GfxStateExtension* state() const { return m_state; }
    XPDFScanner* scanner() const { return m_scanner; }
    PDFDoc* doc() const { return m_doc; }
    XRef* xref() const { return m_xref; }
    int pageNum() const { return m_pageNum; }
    bool ocVisible() const { return m_ocVisible; }
    int formDepth() const { return m_formDepth; }
    int textObjectCount() const { return m_textObjectCount; }
    int showTextCount() const { return m_showTextCount; }
    size_t markedContentDepth() const { return m_markedContent.size(); }
    int ignoreUndefDepth() const { return m_ignoreUndef; }

    // Asks the abort callback; true means stop.
    bool checkAbort() const;

    // The operator table, sorted by name in byte order.
    static const GfxOperator opTab[];
    static const int numOps;
    // Binary search of the table; null when the operator is unknown.
    static const GfxOperator* findOp(const char* name);
    // Does the operand pass the type code?
    static bool checkArg(const Object* arg, GfxArgType type);

    // Resource stack: push a set for a resource dictionary (may be null),
    // pop the innermost one (the outermost is never popped before the end).
    void pushResources(Dict* resDict);
    void popResources();
    GfxResources* resources() const { return m_res; }
    // The font under tag, searched from the innermost set outward; null
    // (with Poppler's "Unknown font tag" report) when no set has a usable one.
    // directEntry (when given) receives the entry's dictionary when it is
    // written directly into the Font dictionary, and stays null otherwise.
    std::shared_ptr<GfxFont> lookupFont(const char* tag, Object* directEntry = nullptr);
    // Whether some font set lists tag, usable or not.
    bool fontTagListed(const char* tag) const;
    // Poppler's ICC colour-space cache, for its colour-space, pattern and
    // shading parsers.
    OutputDev* colourSpaceCache() const;

    // q / Q on the state and its record.
    void saveState();
    void restoreState();
    // Forms, patterns and shadings run on a fresh copy of the state without
    // a save chain; restoreStateStack unwinds everything saved on it, frees
    // it and puts back the earlier state.
    GfxStateExtension* saveStateStack();
    void restoreStateStack(GfxStateExtension* oldState);
    // A shading with a box paints inside it only: the box joins the clip.
    void clipToShadingBox(GfxShading* shading);

    // Reports the current path to the scanner: a plain callback when a side
    // asked for is plain, a pattern-path callback (key built from
    // patternName) when a side asked for paints with a pattern. Sets the
    // path's fillRule to eoFill + 1.
    void sendCallback_didScanPath(bool stroke, bool fill, bool eoFill, const char* patternName);

    // Draws one annotation of the page (index: its place in the page's
    // list).
    void drawAnnot(Annot* annot, bool printing, int index);

    // Operator handlers (the table's handler column).
    void opSave(Object args[], int numArgs);
    void opRestore(Object args[], int numArgs);
    void opConcat(Object args[], int numArgs);
    void opSetDash(Object args[], int numArgs);
    void opSetFlat(Object args[], int numArgs);
    void opSetLineJoin(Object args[], int numArgs);
    void opSetLineCap(Object args[], int numArgs);
    void opSetMiterLimit(Object args[], int numArgs);
    void opSetLineWidth(Object args[], int numArgs);
    void opSetExtGState(Object args[], int numArgs);
    void opSetRenderingIntent(Object args[], int numArgs);
    void opSetFillGray(Object args[], int numArgs);
    void opSetStrokeGray(Object args[], int numArgs);
    void opSetFillCMYKColor(Object args[], int numArgs);
    void opSetStrokeCMYKColor(Object args[], int numArgs);
    void opSetFillRGBColor(Object args[], int numArgs);
    void opSetStrokeRGBColor(Object args[], int numArgs);
    void opSetFillColorSpace(Object args[], int numArgs);
    void opSetStrokeColorSpace(Object args[], int numArgs);
    void opSetFillColor(Object args[], int numArgs);
    void opSetStrokeColor(Object args[], int numArgs);
    void opSetFillColorN(Object args[], int numArgs);
    void opSetStrokeColorN(Object args[], int numArgs);
    void opMoveTo(Object args[], int numArgs);
    void opLineTo(Object args[], int numArgs);
    void opCurveTo(Object args[], int numArgs);
    void opCurveTo1(Object args[], int numArgs);
    void opCurveTo2(Object args[], int numArgs);
    void opRectangle(Object args[], int numArgs);
    void opClosePath(Object args[], int numArgs);
    void opEndPath(Object args[], int numArgs);
    void opStroke(Object args[], int numArgs);
    void opCloseStroke(Object args[], int numArgs);
    void opFill(Object args[], int numArgs);
    void opEOFill(Object args[], int numArgs);
    void opFillStroke(Object args[], int numArgs);
    void opCloseFillStroke(Object args[], int numArgs);
    void opEOFillStroke(Object args[], int numArgs);
    void opCloseEOFillStroke(Object args[], int numArgs);
    void opClip(Object args[], int numArgs);
    void opEOClip(Object args[], int numArgs);
    void opBeginText(Object args[], int numArgs);
    void opEndText(Object args[], int numArgs);
    void opSetCharSpacing(Object args[], int numArgs);
    void opSetFont(Object args[], int numArgs);
    void opSetTextLeading(Object args[], int numArgs);
    void opSetTextRender(Object args[], int numArgs);
    void opSetTextRise(Object args[], int numArgs);
    void opSetWordSpacing(Object args[], int numArgs);
    void opSetHorizScaling(Object args[], int numArgs);
    void opTextMove(Object args[], int numArgs);
    void opTextMoveSet(Object args[], int numArgs);
    void opSetTextMatrix(Object args[], int numArgs);
    void opTextNextLine(Object args[], int numArgs);
    void opShowText(Object args[], int numArgs);
    void opMoveShowText(Object args[], int numArgs);
    void opMoveSetShowText(Object args[], int numArgs);
    void opShowSpaceText(Object args[], int numArgs);
    void opSetCharWidth(Object args[], int numArgs);
    void opSetCacheDevice(Object args[], int numArgs);
    void opShFill(Object args[], int numArgs);
    void opBeginImage(Object args[], int numArgs);
    void opImageData(Object args[], int numArgs);
    void opEndImage(Object args[], int numArgs);
    void opXObject(Object args[], int numArgs);
    void opBeginIgnoreUndef(Object args[], int numArgs);
    void opEndIgnoreUndef(Object args[], int numArgs);
    void opBeginMarkedContent(Object args[], int numArgs);
    void opEndMarkedContent(Object args[], int numArgs);
    void opMarkPoint(Object args[], int numArgs);

private:
    void go(bool topLevel);
    void execOp(Object* cmd, Object args[], int numArgs);
    // The parser's stream position for error reports, -1 outside a stream.
    long long errorPos() const;
    bool printCommands() const { return m_printCommands; }

    // Painting: the shared steps of the painting operators.
    void paintPath(bool close, bool stroke, bool fill, bool eoFill);
    void endPath();
    // Colour helpers.
    bool ignoreColorOps() const;
    // True (after the warning) while colour operators are ignored.
    bool ignoreColorOpsWarn();
    void setDeviceColor(bool fill, GfxColorSpace* colorSpace, Object args[], int numArgs);
    void setColorSpaceByName(bool fill, const char* name);
    bool setColorComponents(bool fill, const char* opName, GfxColorSpace* colorSpace, Object args[],
                            int numArgs);
    void setColorN(bool fill, Object args[], int numArgs);
    GfxPattern* lookupPattern(const char* name);
    // gs helpers.
    void applySoftMask(Object* smask);
    // The stencil and dash helpers of the state operators.
    void setDashFromArray(Array* dashArray, double phase);

    // ---- Text, images, forms, patterns, shadings and annotations ----
    // (GfxOperatorsText.cpp, GfxOperatorsImages.cpp, GfxOperatorsForms.cpp,
    // GfxOperatorsAnnots.cpp)
public:
    // Reports one shading fill with the key built from name.
    void sendCallback_didScanShadingFill(GfxShading* shading, const char* name);
    // The soft mask of a gs SMask dictionary whose group is groupStream:
    // mask (may be null) gets the group's box, matrix, the CTM and the fill
    // opacities, and becomes the state's soft mask when it names the group's
    // object.
    void doSoftMask(Object* groupStream, std::shared_ptr<GfxSoftMask> mask = nullptr);

private:
    // How much of a string's character spacing places glyphs apart rather
    // than spacing letters: none, the spacing after its last glyph, or all.
    enum class SpacingApart { None, LastGlyph, EveryGlyph };
    // Each character whose spacing places it apart is reported with its own
    // advance (the line offset still moves by the whole).
    void doShowText(const GooString* s, SpacingApart spacingApart = SpacingApart::None);
    // The character spacing of `s`, about to be shown at the line offset.
    // Spacing below half a blank spaces letters. Negative spacing that the
    // next string of the line gives back after the last glyph is no part of
    // that glyph's advance (ghostscript kerns "Ve" with -1.11 Tc and moves
    // the next string on to where the "e" ends): LastGlyph. Otherwise it
    // places every glyph apart when it is a blank wide or more and as wide
    // as the line's blanks with their word spacing, or several blanks wide
    // in a string without blanks. Else it is the string's own when the next
    // string of the line takes back the spacing after the last glyph, or is
    // shown in other spacing: then the last glyph is apart, and every glyph
    // when the spacing is a blank wide or more and the next string follows
    // straight on or the string has two glyphs. (Ghostscript writes the gap between two words as
    // character spacing, "(yo)" with 3.8 Tc for "y o", and sets the next
    // word at the last glyph with none.) `array` and `index`: the TJ array
    // holding the string and its place there, or null for the other
    // operators.
    SpacingApart characterSpacingSetsApart(const GooString* s, Array* array, int index) const;
    // The next string of the current line: where it starts (text-space x
    // from the text matrix's origin) and its character spacing, both in the
    // line's text space.
    struct NextString {
        double start;
        double spacing;
    };
    // It is read from the operators that follow the one being run, `offset`
    // the line offset they start at; none when they leave the line, paint
    // or do anything but set the text state, the text position, the colour
    // or the other parameters of the graphics state first, or cannot be
    // read ahead.
    std::optional<NextString> nextStringOnLine(double offset) const;
    void sendCallback_didScanText(Unicode* codes, int count, double dx, double dy);
    // The image routine: ref is the XObject entry (null for inline images).
    void doImage(Object* ref, Stream* str, bool inlineImg, const char* name);
    // doImage's steps: an image mask (painted in the fill colour, or the
    // fill pattern) reported to the scanner; the masks of a colour image
    // read from its dictionary (false for a bad one).
    void doImageMask(Object* ref, Stream* str, Dict* dict, int width, int height, bool inlineImg, const char* name);
    struct ImageMasks;
    bool readImageMasks(Dict* dict, bool inlineImg, int bits, const GfxColorSpace* colorSpace, ImageMasks* masks);
    void doForm(Object* str, const char* name);
    // Runs a form's or an appearance's content in a fresh state.
    void drawForm(Object* str, Dict* resDict, const double* matrix, const double* bbox);
    // drawForm one form level deeper, with the form's resources and the
    // state's object name set to name while it runs.
    void drawNamedForm(Object* str, Dict* dict, const char* name, const double* matrix, const double* bbox);
    void doPatternImageMask();
    void doShadingPatternFill(GfxShadingPattern* pattern, bool stroke, bool eoFill, bool text);
    void drawAnnotAppearance(Object* appearance, AnnotBorder* border, const AnnotColor* borderColor,
                             double xMin, double yMin, double xMax, double yMax, const char* name);
    // The bytes an inline image's samples take, 0 when its dictionary does
    // not tell.
    size_t inlineImageDecodedSize(Dict* dict);
    // Skips what is left of the content stream after an inline image whose
    // end cannot be found, and tells the user.
    void skipRestOfContentStream();
    // Streams of forms (and appearances) being drawn, innermost last: a form
    // that draws itself is not drawn again.
    std::vector<Ref> m_openForms;
    // Forms and appearances drawn on this page so far: forms that each draw
    // others several times would otherwise multiply without end.
    long m_formDraws = 0;
    // ---- end of text, images, forms, patterns, shadings and annotations ----

    PDFDoc* m_doc;
    XRef* m_xref;
    XPDFScanner* m_scanner;
    bool m_printCommands = false;
    GfxResources* m_res = nullptr;  // innermost set; each links to the next
    // The Font dictionary of each set, outermost first (one per set of
    // m_res): Poppler's sets are made without it, and fonts are made when
    // selected, through the resource cache.
    struct FontLevel {
        Object fonts;  // the Font dictionary, or null
        Ref fontsRef = Ref::INVALID();  // its object, when it is one
        Object resources;  // the set's dictionary without Font, kept while the set lives
        std::map<int, std::shared_ptr<GfxFont>> made;  // by entry index
        Object shadings;  // the set's Shading dictionary, or null
    };
    std::vector<FontLevel> m_fontLevels;
    // The shadings sh paints, made once per object for the page: a form
    // drawn a thousand times paints its shading a thousand times. Only
    // shadings of an object of their own are kept, and only while no
    // resource set names default colour spaces (Poppler reads them from the
    // resources a shading is made under).
    struct ShadingDeleter {
        void operator()(GfxShading* shading) const;
    };
    std::map<Ref, std::unique_ptr<GfxShading, ShadingDeleter>> m_shadings;
    // The object of the shading `name` names, as the resource chain finds it,
    // or Ref::INVALID() when it is written directly or not found.
    Ref shadingObject(const char* name) const;
    std::unique_ptr<GfxResourceCache> m_ownCache;
    GfxResourceCache* m_cache = nullptr;
    GfxStateExtension* m_state = nullptr;
    // What we keep beside each saved level of the state.
    struct LevelExtras {
        bool ignoreColorOps = false;  // set by d1 for the state and its copies
        // Components of the colour space under a Pattern fill (stroke) space;
        // -1 without one.
        int fillPatternUnderComps = -1;
        int strokePatternUnderComps = -1;
    };
    std::vector<LevelExtras> m_levels;
    // The states that forms, patterns and shadings started with, innermost
    // last: Q inside them stops there.
    std::vector<GfxStateExtension*> m_stateFloors;
    int m_pendingClip = 0;  // 0 none, 1 nonzero, 2 even-odd
    int m_ignoreUndef = 0;
    double m_baseMatrix[6] = {1, 0, 0, 1, 0, 0};
    int m_formDepth = 0;
    bool m_ocVisible = true;
    std::vector<GfxMarkedContent> m_markedContent;
    int m_textObjectCount = 0;
    int m_showTextCount = 0;
    // A glyph of the open text object was shown in a mode that adds it to
    // the clip (4 to 7): at ET the object's glyphs clip what is painted.
    bool m_textClipPending = false;
    // What the content being run is read from: the fast reader, or (for
    // content it leaves) Poppler's parser; the other is null.
    Parser* m_parser = nullptr;
    GfxContentReader* m_reader = nullptr;
    GfxAbortCheck m_abortCheck;
    void* m_abortCheckData;
    int m_pageNum;
    // Operators run on the page so far.
    int64_t m_operatorCount = 0;
};

} // namespace qv
