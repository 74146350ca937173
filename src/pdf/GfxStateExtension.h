// Our graphics-state extension record, kept beside Poppler's ::GfxState.
//
// How our additions live beside Poppler 22.12's objects (the same rules for
// every part of the PDF layer and every page parser; docs/pdf-layer.md has the
// longer version):
//
// * Poppler's GfxState cannot grow members (no virtual operations, private
//   copy constructor, save() always makes a plain GfxState). Everything we add
//   to the graphics state lives in a GfxStateExtension. Each record owns one
//   Poppler state, and the two are saved and restored together: the
//   interpreter only ever calls save()/restore() on the record, never on the
//   Poppler state, so the record chain and Poppler's chain stay parallel.
// * Callbacks hand the pair along: the Poppler state (colours, opacities,
//   fonts, text state, CTM) and the record (formFillOpacity, the clip-path
//   list, textObjectIndex, showTextIndex, isDrawingAnnots, objectName,
//   formDepth, softMaskFlag, softMask and the current path). "Read X from
//   the state" means: read it from the record when it is one of ours.
// * The current path is ours (qv::GfxPath in the record), because Poppler's
//   GfxPath::close() appends a closing segment and its paths cannot carry the
//   fill rule and clip CTM. Poppler's own path in its GfxState stays empty;
//   path building, clip(), clipToStrokePath() go through the record.
// * Poppler's concatCTM does not clamp: use the record's concatCTM, which
//   clamps every number to [-1e10, 1e10] as concatTextMatrix does.
// * Poppler's GfxState constructor applies rotation and a flip to the CTM:
//   createPageState() resets it to the identity, so coordinates are the PDF's
//   default user space (y up).
// * Per-font additions live in a side table keyed by the font's Ref
//   (XPDFFontExtensionTable.h).
//
// Ownership: a record owns its Poppler state and its current path, and shares
// its clip paths with the records saved from it. save() returns the new
// innermost record (owned by the chain); restore() deletes the innermost
// record and returns its parent. The outermost record is deleted by whoever
// created it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "pdf/GfxPath.h"

class GfxState;
class PDFRectangle;

namespace qv {

// The bit of a text rendering mode (Tr) that adds the glyphs to the clip.
constexpr int kTextRenderClip = 4;

// The soft mask a gs dictionary set: what it takes to draw the mask's group
// apart from the page. The interpreter itself does not draw it.
struct GfxSoftMask {
    int32_t groupNumber = 0;      // the group's stream object
    int32_t groupGeneration = 0;
    bool luminosity = true;       // S is Luminosity (the group's grey), not Alpha
    double backdrop = 0.0;        // grey of the backdrop (BC), 0..1; black without one
    double ctm[6] = {1, 0, 0, 1, 0, 0};     // the CTM of the gs: the space the group is drawn in
    double matrix[6] = {1, 0, 0, 1, 0, 0};  // the group's Matrix
    double bbox[4] = {0, 0, 0, 0};          // the group's BBox
    // The fill opacity before the interpreter made it more transparent for
    // the mask, and after: a reader that applies the mask itself takes the
    // first while the state still holds the second.
    double fillOpacity = 1.0;
    double maskedFillOpacity = 1.0;
};

class GfxStateExtension {
public:
    static constexpr double kMatrixClamp = 1e10;
    static constexpr int kObjectNameSize = 256;
    static constexpr int kResourceNameSize = 64;

    // The state of a page display: hDPI and vDPI are taken as 72 whatever is
    // passed, width, height and clip box come from pageBox and rotate as in
    // Poppler, and the CTM is the identity whatever rotate and upsideDown say.
    static GfxStateExtension* createPageState(double hDPI, double vDPI, const PDFRectangle* pageBox,
                                              int rotate, bool upsideDown);

    // Takes ownership of a top-level Poppler state (one without saves).
    explicit GfxStateExtension(::GfxState* state);
    ~GfxStateExtension();
    GfxStateExtension(const GfxStateExtension&) = delete;
    GfxStateExtension& operator=(const GfxStateExtension&) = delete;

    ::GfxState* state() const { return m_state; }

    // q: a copy of this record with its own copy of the current path and of
    // every clip path, over Poppler's saved copy of the state. Returns the new
    // innermost record.
    GfxStateExtension* save();
    // Q: hands the current path (and Poppler's current point and line offset)
    // back to the parent, deletes this record and returns the parent. On the
    // outermost record nothing happens and the record itself is returned.
    GfxStateExtension* restore();
    bool hasSaves() const { return m_saved != nullptr; }
    // The record Q would return to; null on the outermost.
    const GfxStateExtension* savedRecord() const { return m_saved; }

    // Members added to the graphics state.
    char objectName[kObjectNameSize] = {};   // form or annotation being drawn
    int32_t formDepth = 0;                   // its nesting depth
    float formFillOpacity = 1.0f;            // product of enclosing forms' fill opacities
    int32_t softMaskFlag = 0;                // set while a soft mask is applied
    int32_t isDrawingAnnots = 0;             // set while the annotations are drawn
    int32_t textObjectIndex = 0;             // BT block of the text being reported
    int32_t showTextIndex = 0;               // string-showing operation of that text
    // The character spacing after the glyph being reported places it apart
    // from the next instead of spacing letters (see Gfx's
    // characterSpacingSetsApart): the advance reported is the glyph's own,
    // without that spacing.
    bool spacingSetsGlyphsApart = false;
    // The part of the reported advance of a blank that the word spacing adds
    // (text space along the line, horizontal scaling applied): 0 for other
    // glyphs and for vertical text.
    double blankWordSpacing = 0.0;
    // The BT block (its textObjectIndex) whose glyphs, shown in a clipping
    // rendering mode (4 to 7), clip what is painted from its ET on; 0 when
    // no text clips. Saved and restored like the other clips.
    int32_t textClipObject = 0;
    // The soft mask in force (from the gs that set it until SMask /None or
    // the restore of the state it was set in); null when there is none.
    std::shared_ptr<const GfxSoftMask> softMask;

    // The resource names of the fill and stroke patterns (as scn and SCN
    // named them) and of the shading that sh paints, cut to 63 bytes; empty
    // when there is none (a shading of a pattern has no name of its own).
    char fillPatternName[kResourceNameSize] = {};
    char strokePatternName[kResourceNameSize] = {};
    char shadingName[kResourceNameSize] = {};
    // The space the fill and stroke patterns are placed in (their matrices
    // map pattern space into it): the default space of the page, or of the
    // form whose content set the pattern.
    double fillPatternBase[6] = {1, 0, 0, 1, 0, 0};
    double strokePatternBase[6] = {1, 0, 0, 1, 0, 0};

    // Sets objectName, cut to 255 bytes (never inside a UTF-8 sequence).
    void setObjectName(const char* name);
    // Sets one of the resource names above, cut to fit (null clears it).
    static void setResourceName(char (&field)[kResourceNameSize], const char* name);

    // The saved clip paths, oldest first; each carries its fill rule and the
    // CTM of the moment it was saved. Every clip set in this state and its
    // ancestors is kept (the list grows as needed). The paths are shared with
    // the saved and restored records and must not be changed.
    GfxPath* const* clipPathArray() const { return m_clipPathView.data(); }
    int32_t clipPathCount() const { return static_cast<int32_t>(m_clipPathView.size()); }
    // A number given to each clip path when it is saved, never given again
    // in this process. Since a saved path always follows the same paths in
    // every list that holds it, the number of the last path also names the
    // whole list: callers key what they work out from a list by it.
    uint64_t clipPathSerial(int32_t index) const { return m_clipSerials[static_cast<size_t>(index)]; }

    // Records a copy of the current path as a clip path (rule 1 non-zero,
    // 2 even-odd; 0 does nothing). Without a path, or with an empty one, a
    // syntax error is reported through Poppler's error() and nothing is kept;
    // the path's fill rule and clip CTM are set all the same.
    void saveClipPath(int fillRule);

    // The current path; never null.
    GfxPath* path() const { return m_path.get(); }
    void setPath(GfxPath* path);  // takes ownership
    bool isCurPt() const { return m_path->isCurPt(); }
    bool isPath() const { return m_path->isPath(); }
    void moveTo(double x, double y) { m_path->moveTo(x, y); }
    void lineTo(double x, double y) { m_path->lineTo(x, y); }
    void curveTo(double x1, double y1, double x2, double y2, double x3, double y3)
    {
        m_path->curveTo(x1, y1, x2, y2, x3, y3);
    }
    void closePath() { m_path->close(); }
    void clearPath();

    // Intersect Poppler's clip box with the device-space bounding box of the
    // current path (clipToStrokePath widens it by half the line width).
    void clip();
    void clipToStrokePath();

    // CTM := [a b c d e f] x CTM, each number clamped to [-1e10, 1e10].
    void concatCTM(double a, double b, double c, double d, double e, double f);
    // Text matrix := [a b c d e f] x text matrix, clamped the same way.
    void concatTextMatrix(double a, double b, double c, double d, double e, double f);
    // Line offset (lineX, lineY) += (dx, dy).
    void shiftLineOffset(double dx, double dy);

private:
    GfxStateExtension(const GfxStateExtension* parent, ::GfxState* stateCopy);
    void clipToPathBox(double widenX, double widenY);

    ::GfxState* m_state = nullptr;
    GfxStateExtension* m_saved = nullptr;
    std::unique_ptr<GfxPath> m_path;
    // A saved clip path never changes, so a save shares them instead of
    // copying each one; m_clipPathView lists the same paths as raw pointers.
    std::vector<std::shared_ptr<const GfxPath>> m_clipPaths;
    std::vector<GfxPath*> m_clipPathView;
    std::vector<uint64_t> m_clipSerials;
};

} // namespace qv
