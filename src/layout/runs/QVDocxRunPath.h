// Vector drawings on a page: one filled and/or stroked path of the PDF kept
// as a drawing object of the Word page (QVDocxRunPath) with its style
// (QVDocxPathInfo), written as a VML shape anchored to the page or to a
// paragraph.
//
// The page analysis tidies the drawings before they are written: pieces of
// one line become one line, thin filled bars become lines, abutting
// rectangles of one colour become one rectangle, drawings in the background
// colour go, and dense groups of paths (charts, dotted rules, logos) are
// drawn into one picture instead. These operations restyle the runs they keep
// in place; returned arrays are new and retain their runs.
#pragma once

#include "layout/runs/QVDocxRunImage.h"

#include <cstdint>

namespace qv {

class QVArray;
class QVColor;
class QVPath;
class QVString;
struct QVDocxEdge;

class QVDocxPathInfo : public QVDocxRunPictInfo {
public:
    QVDocxPathInfo();
    ~QVDocxPathInfo() override;
    // Every field; colours copied, the dash array shared.
    QVObject* copy() const override;
    const char* className() const override;
    const char* staticClassName() const override;

    // A copy of the colour (opaque black for null); the RGBA integers follow,
    // their alpha from the stroke (fill) opacity.
    void setStrokeColor(const QVColor* color);
    void setFillColor(const QVColor* color);
    // "RRGGBB" (html: "#RRGGBB") of the fill (stroke) colour when filled
    // (stroked) and set, else white. Autoreleased.
    const char* fillColorHex(bool html) const;
    const char* strokeColorHex(bool html) const;
    // Dash lengths in points; none for a count below 1.
    void setDashArray(const double* lengths, int32_t count);

    QVColor* fillColor = nullptr;   // owned
    QVColor* strokeColor = nullptr; // owned
    float fillOpacity = 1.0f;
    float strokeOpacity = 1.0f;
    bool filled = false;
    bool stroked = false;
    float lineWidth = 0.1f;
    int32_t lineCap = 0;
    QVArray* dashArray = nullptr; // owned (shared by copies), of QVNumber
    int32_t dashPhase = 0;
    int32_t strokeRGBA[4] = {0, 0, 0, 0};
    int32_t fillRGBA[4] = {0, 0, 0, 0};
};

class QVDocxRunPath : public QVDocxRunPict {
public:
    enum Kind : int32_t {
        kShape = 0,
        kHorizontalLine = 1,
        kVerticalLine = 2,
        kItalicLine = 3,
        kSmallSquare = 4,
        kSmallCircle = 5,
        kRectangle = 6,
    };

    QVDocxRunPath();
    ~QVDocxRunPath() override;
    // Same style (shared), path, points, frame, kind and clip; painting
    // order and placement of a new run.
    QVObject* copy() const override;
    const char* className() const override;
    const char* staticClassName() const override;

    void writeDocx(QVXMLFileWriter* writer) const override;
    // A "shape" element holding an inline `svg` of the path.
    void writeHTML(QVHTMLFileWriter* writer, int level) const override;
    QVRect frame() const override { return pathFrame; }
    QVRect pictFrame() const override;
    QVDocxRunPictInfo* pictInfo() const override { return info; }

    // A copy of the path (empty for null), its frame, subpaths and curves.
    void setPath(const QVPath* newPath);
    // A copy of the polygon points (QVPointClass) and the kind they make.
    void setPoints(const QVArray* newPoints);
    void updateFrame();
    static const char* kindName(int32_t kind);

    // The dashes a PDF dash array (QVNumber lengths, an odd array repeating
    // once) starting `phase` into it draws of the path, each an open subpath
    // of its own, curves followed by short straight steps; the pattern starts
    // again at every subpath. A new path owned by the caller; null when the
    // array has no positive length or draws more than maxPieces dashes.
    static QVPath* dashPieces(const QVPath* path, const QVArray* dashes, float phase, int32_t maxPieces);

    // Opaque enough to be seen: at least 0.95 opaque, and neither filled nor
    // stroked, or filled or stroked at least 0.95 opaque.
    bool isVisible() const;

    // --- tidying a page's drawings ---------------------------------------
    // Whether a run painted before this one overlaps it (by more than 1 both
    // ways): path frames of path runs, frames of runs of any kind.
    bool isCoveredByPathsBelow(const QVArray* paths) const;
    bool isCoveredByRunsBelow(const QVArray* runs) const;
    // The runs painted in the background colour (the background
    // rectangle's fill, or white) over nothing else; null for none.
    static QVArray* invisiblePathRuns(const QVDocxRunPath* background, const QVArray* runs);
    bool canJoinLine(const QVDocxRunPath* other) const;
    static QVArray* collectLineGroup(const QVArray* pieces);
    static QVDocxRunPath* mergeToLine(const QVArray* group);
    static QVArray* mergeLineShapes(const QVArray* runs);
    static QVArray* mergeThinPaths(const QVArray* runs);
    // The runs (in painting order) with every chain of stroke steps joined
    // into one stroke: open strokes of straight pieces, each smaller than a
    // point both ways, of one style, painted one after another, each
    // starting where the one before ended (a circle or an arc a printer
    // driver draws a device unit at a time). A new array owned by the
    // caller; a run of a chain of one stays as it is.
    static QVArray* joinSteppedStrokes(const QVArray* runs);
    bool canMergeRectangles(const QVDocxRunPath* other, bool* tiles) const;
    // Whether rectangles are covered by the paths and runs below them, as
    // worked out for the frames they had then: the groups of one merge share
    // it, as their paths and runs stay the same.
    struct CoverCache;
    static QVArray* growRectangleGroup(const QVArray* rectangles, const QVArray* paths, const QVArray* runs,
                                       CoverCache* cache = nullptr);
    static QVDocxRunPath* mergeToRectangle(const QVArray* group);
    // A fill that took the shape of a clip notched into its box (a table
    // cell's shading Word clips around the cell's text) becomes its box again
    // where rectangles of its colour fill the notches (the text's own
    // shading) and nothing painted between them shows there: the rectangles
    // then join it as the one box the page shows.
    static void fillNotchedBoxes(const QVArray* runs, const QVArray* others);
    static QVArray* mergeRectanglePaths(const QVArray* runs, const QVArray* others);
    static QVRect unionFrameOfRuns(const QVArray* runs);
    // More path elements than the group's size accounts for.
    static bool isDenseLineGroup(const QVArray* runs);
    // One XPDFShapePath per run (new array owned by the caller).
    static QVArray* shapeItemsFromRuns(const QVArray* runs);
    // The runs drawn into one picture: a new image run owned by the caller,
    // or null when no picture was written.
    static QVDocxRunImage* rasterisePaths(const char* name, const QVString* folder, float pageWidth,
                                          float pageHeight, QVAffineTransform pageTransform, const QVArray* runs);

    // --- table rules --------------------------------------------------------
    // Clears isRulingLineCandidate unless the path is made of axis-aligned
    // straight segments.
    void checkRulingLineCandidate();
    // Runs that can never draw a table grid (new arrays owned by the caller):
    // stroked rectangles nothing crosses or enters, rectangles covering the
    // page inside a 21-point margin, large nested rectangles around
    // everything else.
    bool isIsolatedBox(const QVArray* runs) const;
    static QVArray* isolatedBoxes(const QVArray* runs);
    static QVArray* rectanglesCoveringPage(const QVArray* runs, float x, float y, float width, float height);
    static QVArray* largestRectangleGroup(const QVArray* rects);
    static QVArray* enclosingRectangleGroups(const QVArray* runs);
    // Border style (index into qv_wmlBorderStyleName) of the rule this run
    // draws along the edge, against the background colour (RGBA 0..255); each
    // run classified keeps its style in lastBorderStyle. *gap gets the stroke
    // distance of the large-gap styles.
    int32_t borderStyle(const QVDocxEdge& edge, const int32_t background[4]);
    static int32_t borderStyleOfGroup(const QVArray* runs, float* gap, const QVDocxEdge& edge,
                                      const int32_t background[4]);
    static int32_t borderStyleOfPair(const QVArray* runs, float* gap, float strokeGap, const QVDocxEdge& edge,
                                     const int32_t background[4]);
    static int32_t borderStyleOfTriple(const QVArray* runs, float* gap, const QVDocxEdge& edge,
                                       const int32_t background[4]);
    // The runs at distinct positions across (new array; null for none).
    static QVArray* distinctRunPositions(const QVArray* runs);

    QVDocxPathInfo* info = nullptr; // owned (shared by copies)
    QVPath* path = nullptr;         // owned
    QVArray* points = nullptr;      // owned
    QVRect pathFrame{{0, 0}, {0, 0}};
    QVArray* clipPaths = nullptr; // retained, may be null
    // A clip that is no set of rectangles cuts the path: the path is drawn
    // through clipPaths into a picture (clipSerial names the clip list, so
    // paths painted one after another under one clip share a picture).
    bool drawnThroughClip = false;
    uint64_t clipSerial = 0;
    // A filled box that took the shape of the clip of about its own box
    // (a table cell's shading clipped around its text): a fill whose edges
    // rule nothing.
    bool shapedByClip = false;
    int32_t kind = kShape;
    QVArray* subpaths = nullptr; // owned
    bool isRulingLineCandidate = false;
    int32_t lastBorderStyle = 0;
    bool hasCurves = false;
};

} // namespace qv
