/*
 * Draws the vector paths of a page into WordprocessingML as floating VML shapes and cuts down
 * their number beforehand: chained short strokes, pieces of lines, thin bars and rectangles of one
 * colour are joined, and a group of paths can be drawn into one image instead. A run's frame comes
 * from its path and its info's line width, its kind from its points, and the merges choose by
 * kind, colour and painting order. So the info is set before the path, and the path before the
 * points. Line and rectangle merges reshape one run of the group in place and drop the rest.
 */
#include "layout/runs/QVDocxRunPath.h"

#include "convert/QVExporterShared.h"
#include "foundation/QVArray.h"
#include "foundation/QVColor.h"
#include "foundation/QVNumber.h"
#include "foundation/QVPath.h"
#include "foundation/QVRectClass.h"
#include "foundation/QVString.h"
#include "foundation/QVXMLFileWriter.h"
#include "image/XPDFImageKitDrawing.h"
#include "layout/runs/QVDocxRectGrid.h"
#include "pdf/XPDFItem.h"
#include "word/QVDocxDocument.h"
#include "word/QVDocxNamespaces.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

namespace qv {

namespace {

constexpr int32_t kWhite[4] = {255, 255, 255, 255};

// Colour parts from 0 to 1 are cut, not rounded, to 0..255: 0.5 gives 127.5 and so 127. No colour
// gives black. The fourth value comes from `opacity`; the colour's own alpha is not read here.
void rgbaOf(const QVColor* color, float opacity, int32_t rgba[4])
{
    if (color) {
        rgba[0] = static_cast<int32_t>(color->red * 255.0f);
        rgba[1] = static_cast<int32_t>(color->green * 255.0f);
        rgba[2] = static_cast<int32_t>(color->blue * 255.0f);
    } else {
        rgba[0] = rgba[1] = rgba[2] = 0;
    }
    rgba[3] = static_cast<int32_t>(opacity * 255.0f);
}

// No colour reads as white. fillColorHex and strokeColorHex pass null for a paint that is switched
// off, so they answer white then, whatever colour is stored.
const char* hexOf(const QVColor* color, bool html)
{
    static const QVColor white(1.0, 1.0, 1.0, 1.0);
    const QVColor* c = color ? color : &white;
    return html ? c->htmlHexString() : c->hexString();
}

float area(QVRect r)
{
    return r.size.width * r.size.height;
}

// Moves every side out by `d`. A negative `d` shrinks the rectangle, and its size stops at zero
// rather than turning negative.
QVRect grown(QVRect r, float d)
{
    return QVRect{{r.origin.x - d, r.origin.y - d},
                  {std::max(0.0f, r.size.width + 2 * d), std::max(0.0f, r.size.height + 2 * d)}};
}

// An overlap counts only when it is more than a point both wide and high, so shapes that share an
// edge or overlap through rounding do not count as lying on each other: 5 x 0.8 does not meet, 5 x
// 1.2 does.
bool meetsByMoreThanOne(QVRect a, QVRect b)
{
    const QVRect i = QVRectIntersection(a, b);
    return i.size.width > 1.0f && i.size.height > 1.0f;
}

// Compared exactly, without a tolerance: the cover cache uses this to notice that a merge has
// changed a rectangle, and the smallest change must count.
bool sameFrame(QVRect a, QVRect b)
{
    return a.origin.x == b.origin.x && a.origin.y == b.origin.y && a.size.width == b.size.width &&
           a.size.height == b.size.height;
}

// The cast is unchecked, so the array must hold path runs and nothing else. Arrays that may hold
// other kinds of run go through QVDocxRun, as in isCoveredByRunsBelow.
QVDocxRunPath* pathAt(const QVArray* runs, int32_t i)
{
    return static_cast<QVDocxRunPath*>(runs->objectAtIndex(i));
}

// Colours are compared as four integers that may differ slightly. The fourth is the opacity, so
// two paints of one colour but clearly different opacity do not match and are not merged.
bool matches(const int32_t a[4], const int32_t b[4])
{
    return qv_intRectsNearlyEqual(a, b);
}

// A copy of `runs` sorted by painting order (new array).
QVArray* sortedByOrder(const QVArray* runs)
{
    // The sorting is done on a second array, so the order of the caller's array stays as it was.
    // The caller releases the result.
    auto* sorted = new QVArray(runs);
    sorted->sortUsingFunction(QVDocxRun::compareOrder);
    return sorted;
}

// The colour of a line piece: the stroke's when stroked, else the fill's
// when filled, else `fallback`.
const int32_t* lineColour(const QVDocxRunPath* run, const int32_t* fallback)
{
    // Needs a run with an info. The pointer returned leads into that info (or is the fallback
    // itself), so it is good only while the info lives and its colours are not set anew.
    if (run->info->stroked)
        return run->info->strokeRGBA;
    if (run->info->filled)
        return run->info->fillRGBA;
    return fallback;
}

// The colour of a rectangle: the fill's first.
const int32_t* areaColour(const QVDocxRunPath* run, const int32_t* fallback)
{
    // The order of the tests is what sets this apart from lineColour: a red box with a black
    // outline counts as red here and as black there.
    if (run->info->filled)
        return run->info->fillRGBA;
    if (run->info->stroked)
        return run->info->strokeRGBA;
    return fallback;
}

// The thickness a piece has when lines are grouped: the line width when stroked, the shorter side
// of a filled rectangle, else 0. A filled small square has one only as the first piece of a group:
// one of 3 x 5 points then counts 3, while a later square counts 0 and is not compared by
// thickness at all.
float thickness(const QVDocxRunPath* run, bool first)
{
    if (run->info->stroked)
        return run->info->lineWidth;
    if (run->info->filled &&
        (run->kind == QVDocxRunPath::kRectangle || (first && run->kind == QVDocxRunPath::kSmallSquare)))
        return std::min(run->pathFrame.size.width, run->pathFrame.size.height);
    return 0.0f;
}

bool hasElements(const QVDocxRunPath* run)
{
    // The info is part of the test because the colour helpers called after it read the info
    // without asking again.
    return run->path && run->path->count > 0 && run->info;
}

// Filled, and either not stroked or stroked in its fill colour.
bool isPlainFill(const QVDocxRunPath* run)
{
    return run->info->filled && (!run->info->stroked || matches(run->info->strokeRGBA, run->info->fillRGBA));
}

// A copy of a filled path with every open subpath closed. A PDF fills an open
// subpath as if it were closed, but LibreOffice leaves an open VML path
// unfilled (a rectangle drawn with "re" has no close, so a table's row
// shading vanished). A stroked subpath is closed only where it ends at its
// start: closing it elsewhere would stroke a side the page does not draw.
QVPath* closedForFilling(const QVPath* path, bool stroked)
{
    // The result is a new path owned by the caller. `start` is the index of the current subpath's
    // move, or -1 before the first one.
    auto* closed = new QVPath();
    int32_t start = -1;
    // Ends the subpath that covers the elements from `start` up to but not including `end`. Fewer
    // than three elements (a move and at most one more) are left open, as is a subpath that
    // already ends with a close.
    auto closeOpen = [&](int32_t end) {
        if (start < 0 || end - start < 3 || path->elements[end - 1].type == QVPathElementClose)
            return;
        const QVPathElement& first = path->elements[start];
        const QVPathElement& last = path->elements[end - 1];
        // Where an element ends depends on its type: a cubic curve ends in its third point, a
        // quadratic one in its second, a move or a line in its first.
        const float lastX = last.type == QVPathElementCurveTo ? last.x3
                            : last.type == QVPathElementQuadCurveTo ? last.x2 : last.x1;
        const float lastY = last.type == QVPathElementCurveTo ? last.y3
                            : last.type == QVPathElementQuadCurveTo ? last.y2 : last.y1;
        // The tolerance takes in a subpath that returns to its start with a rounding error: ending
        // at 10.005 after starting at 10 it is closed, ending at 10.5 it stays open when stroked.
        if (!stroked || (std::fabs(lastX - first.x1) < 0.01f && std::fabs(lastY - first.y1) < 0.01f))
            closed->close();
    };
    for (int32_t i = 0; i < path->count; ++i) {
        const QVPathElement& e = path->elements[i];
        if (e.type == QVPathElementMoveTo) {
            // The close has to be appended before the new move is copied, or it would close the
            // new subpath instead of the one that ends here.
            closeOpen(i);
            start = i;
        }
        switch (e.type) {
        case QVPathElementMoveTo:
            closed->moveTo(e.x1, e.y1);
            break;
        case QVPathElementLineTo:
            closed->lineTo(e.x1, e.y1);
            break;
        case QVPathElementQuadCurveTo:
            // Raised to a cubic curve with the same shape.
            {
                // The curve starts where the element before it ends, so a quadratic curve needs an
                // element in front of it. The new control points lie two thirds of the way from
                // each end to the old one: with ends at 0 and 6 and the control at 3, they are 2
                // and 4.
                const QVPathElement& before = path->elements[i - 1];
                const float x0 = before.type == QVPathElementCurveTo ? before.x3
                                 : before.type == QVPathElementQuadCurveTo ? before.x2 : before.x1;
                const float y0 = before.type == QVPathElementCurveTo ? before.y3
                                 : before.type == QVPathElementQuadCurveTo ? before.y2 : before.y1;
                closed->curveTo(x0 + 2.0f / 3.0f * (e.x1 - x0), y0 + 2.0f / 3.0f * (e.y1 - y0),
                                e.x2 + 2.0f / 3.0f * (e.x1 - e.x2), e.y2 + 2.0f / 3.0f * (e.y1 - e.y2), e.x2, e.y2);
            }
            break;
        case QVPathElementCurveTo:
            closed->curveTo(e.x1, e.y1, e.x2, e.y2, e.x3, e.y3);
            break;
        case QVPathElementClose:
            closed->close();
            break;
        default:
            break;
        }
    }
    // No move follows the last subpath, so it is ended here.
    closeOpen(path->count);
    return closed;
}

// The corners of a path that is one polygon of straight sides (a move, then
// lines, closed or not), or false for any other path.
bool polygonOf(const QVPath* path, std::vector<QVPoint>* corners)
{
    corners->clear();
    // A second move, a curve, or a close before the last element makes the answer false, and so
    // does a null path, which leaves no corners. The corners collected up to a refusal stay in the
    // vector, so use them only after a true.
    for (int32_t i = 0; path && i < path->count; ++i) {
        const QVPathElement& e = path->elements[i];
        if (e.type == QVPathElementMoveTo && i == 0)
            corners->push_back({e.x1, e.y1});
        else if (e.type == QVPathElementLineTo && i > 0)
            corners->push_back({e.x1, e.y1});
        else if (!(e.type == QVPathElementClose && i == path->count - 1))
            return false;
    }
    // A start point repeated at the end counts as a corner too. It does no harm to the areas,
    // since an edge of no length adds nothing.
    return corners->size() >= 3;
}

// The area a simple polygon encloses.
float polygonArea(const std::vector<QVPoint>& corners)
{
    // Half the sum of the cross products of neighbouring corners. For a 10 x 10 square at the
    // origin the four products are 0, 100, 100 and 0, which gives 100. The sign depends on the
    // direction the corners run in, so it is dropped. Fewer than three corners give 0.
    double sum = 0;
    for (size_t i = 0; i < corners.size(); ++i) {
        const QVPoint a = corners[i], b = corners[(i + 1) % corners.size()];
        sum += static_cast<double>(a.x) * b.y - static_cast<double>(b.x) * a.y;
    }
    return static_cast<float>(std::fabs(sum) / 2);
}

// The part of a polygon inside a rectangle, cut by each side of the
// rectangle in turn (the cut pieces of a polygon that is not convex may hang
// together by edges of no width, which add no area).
std::vector<QVPoint> polygonInside(std::vector<QVPoint> corners, QVRect r)
{
    // The sides in the order they are cut: least x, least y, greatest x, greatest y. Even indices
    // therefore cut along x, and the first two keep what lies above their value.
    const float edges[4] = {r.origin.x, r.origin.y, r.origin.x + r.size.width, r.origin.y + r.size.height};
    for (int side = 0; side < 4 && !corners.empty(); ++side) {
        const bool alongX = side % 2 == 0;
        const bool keepAbove = side < 2;
        const auto inside = [&](QVPoint p) {
            const float v = alongX ? p.x : p.y;
            return keepAbove ? v >= edges[side] : v <= edges[side];
        };
        // Called only when one end is inside and the other is not, so the two values differ and
        // the division holds. From (2, 0) to (12, 5) with the side at x = 10, t is 0.8 and the
        // crossing is (10, 4).
        const auto crossing = [&](QVPoint a, QVPoint b) {
            const float av = alongX ? a.x : a.y, bv = alongX ? b.x : b.y;
            const float t = (edges[side] - av) / (bv - av);
            return alongX ? QVPoint{edges[side], a.y + t * (b.y - a.y)} : QVPoint{a.x + t * (b.x - a.x), edges[side]};
        };
        std::vector<QVPoint> kept;
        // Each edge, the one back to the first corner included, adds its start when that is inside
        // and its crossing when it passes the side. A polygon wholly outside ends up empty, which
        // stops the outer loop and has area 0.
        for (size_t i = 0; i < corners.size(); ++i) {
            const QVPoint a = corners[i], b = corners[(i + 1) % corners.size()];
            if (inside(a)) {
                kept.push_back(a);
                if (!inside(b))
                    kept.push_back(crossing(a, b));
            } else if (inside(b)) {
                kept.push_back(crossing(a, b));
            }
        }
        corners = std::move(kept);
    }
    return corners;
}

// PDF line caps.
constexpr int32_t kRoundCap = 1;
// Unnamed here is the remaining cap, which ends a line flat at its last point and so gives a dash
// of no length nothing to draw.
constexpr int32_t kSquareCap = 2;
// A drawing dashed into more pieces than this keeps its preset dash.
constexpr int32_t kMostDrawnDashes = 2000;
// A shape's coordinates count this many to the point: Word's drawing grid.
constexpr float kShapeUnitsPerPoint = 20.0f;

// Whether a dash array's dashes can be drawn as pieces of the path: a dash
// of no length is a dot that a round or square cap alone draws, which a
// reader leaves out of a piece of no length.
bool drawsDashesOfItsOwn(const QVDocxPathInfo& info)
{
    // With a flat cap a dash of no length draws nothing on the page either, so leaving it out
    // changes nothing.
    if (info.lineCap != kRoundCap && info.lineCap != kSquareCap)
        return true;
    const int32_t n = qv_countOf(info.dashArray);
    // Steps through the dashes, skipping the gaps. Running to twice the count covers odd arrays,
    // where dash and gap swap places in the second round: with three lengths the indices are 0, 2
    // and 1. An even array is merely read twice.
    for (int32_t i = 0; i < 2 * n; i += 2) {
        const auto* number = dynamic_cast<const QVNumber*>(info.dashArray->objectAtIndex(i % n));
        if (!number || !(number->doubleValue() > 0.0))
            return false;
    }
    return true;
}

// Whether each dash of the pattern that has a length spans a step of the
// shape's grid at least: a finer dash would be written as a piece of no
// length, many times over (a 30-point rule dashed 0.01 on, 0.01 off made
// 1,500 of them), where a dash style draws the pattern at its weight.
bool dashesReachTheGrid(const QVArray* dashes)
{
    // An odd count of lengths is gone through twice, each length once a dash.
    const int32_t n = qv_countOf(dashes);
    for (int32_t i = 0; i < 2 * n; i += 2) {
        const auto* number = dynamic_cast<const QVNumber*>(dashes->objectAtIndex(i % n));
        const double length = number ? number->doubleValue() : 0.0;
        // At twenty units to the point a dash of 0.04 comes to 0.8 of a unit and fails, one of 0.1
        // comes to 2 and passes. Dashes of exactly no length are let through, since the cutter
        // writes no piece for them.
        if (length > 0.0 && length * kShapeUnitsPerPoint < 1.0)
            return false;
    }
    return true;
}

} // namespace

// --- style ---------------------------------------------------------------------

QVDocxPathInfo::QVDocxPathInfo() = default;

QVDocxPathInfo::~QVDocxPathInfo()
{
    qv_release(fillColor);
    qv_release(strokeColor);
    qv_release(dashArray);
}

// The colours are copied, so writeDocx can give its copy other ones without touching the run's.
// The dash array is shared with a reference of its own: setDashArray puts a new array in its place
// and does not alter the old one.
QVObject* QVDocxPathInfo::copy() const
{
    auto* info = new QVDocxPathInfo();
    copyPictInfoInto(info);
    info->fillColor = fillColor ? new QVColor(*fillColor) : nullptr;
    info->strokeColor = strokeColor ? new QVColor(*strokeColor) : nullptr;
    info->fillOpacity = fillOpacity;
    info->strokeOpacity = strokeOpacity;
    info->filled = filled;
    info->stroked = stroked;
    info->lineWidth = lineWidth;
    info->lineCap = lineCap;
    info->dashArray = qv_retain(dashArray);
    info->dashPhase = dashPhase;
    std::copy(strokeRGBA, strokeRGBA + 4, info->strokeRGBA);
    std::copy(fillRGBA, fillRGBA + 4, info->fillRGBA);
    return info;
}

const char* QVDocxPathInfo::className() const { return "QVDocxPathInfo"; }
const char* QVDocxPathInfo::staticClassName() const { return "QVDocxPathInfo"; }

// Keeps a copy of the colour, and of a default colour when given null. The byte for the opacity
// comes from strokeOpacity, so strokeOpacity must be set before this is called. The argument must
// not be the strokeColor already held, which is released first.
void QVDocxPathInfo::setStrokeColor(const QVColor* color)
{
    qv_release(strokeColor);
    strokeColor = color ? new QVColor(*color) : new QVColor();
    rgbaOf(strokeColor, strokeColor->alpha, strokeRGBA);
    strokeRGBA[3] = static_cast<int32_t>(strokeOpacity * 255.0f);
}

// The counterpart of setStrokeColor with the same rules: fillOpacity is set first, and the
// argument is not the fillColor already held.
void QVDocxPathInfo::setFillColor(const QVColor* color)
{
    qv_release(fillColor);
    fillColor = color ? new QVColor(*color) : new QVColor();
    rgbaOf(fillColor, fillColor->alpha, fillRGBA);
    fillRGBA[3] = static_cast<int32_t>(fillOpacity * 255.0f);
}

const char* QVDocxPathInfo::fillColorHex(bool html) const
{
    return hexOf(filled ? fillColor : nullptr, html);
}

const char* QVDocxPathInfo::strokeColorHex(bool html) const
{
    return hexOf(stroked ? strokeColor : nullptr, html);
}

// Replaces the pattern. A count below one or null lengths leave no array at all, which the writing
// takes as a solid line. The lengths are copied, so the caller keeps its buffer.
void QVDocxPathInfo::setDashArray(const double* lengths, int32_t count)
{
    qv_release(dashArray);
    dashArray = nullptr;
    if (count < 1 || !lengths)
        return;
    dashArray = new QVArray();
    for (int32_t i = 0; i < count; ++i)
        dashArray->addObject(lengths[i]);
}

// --- path runs -------------------------------------------------------------------

QVDocxRunPath::QVDocxRunPath()
{
    // A path lies behind the text unless told otherwise. It starts with an empty path rather than
    // none, and setPath keeps it that way when given null.
    zOrder = 1;
    wrapMode = kQVDocxWrapBehindText;
    path = new QVPath();
}

QVDocxRunPath::~QVDocxRunPath()
{
    qv_release(info);
    qv_release(path);
    qv_release(points);
    qv_release(clipPaths);
    qv_release(subpaths);
}

// The copy shares the info with this run, so a change made through one shows in the other;
// joinedStroke gives its copy an info of its own for that reason. Painting order, annotation flag,
// z-order and wrap mode are not carried over here, and a caller that needs them sets them.
QVObject* QVDocxRunPath::copy() const
{
    auto* run = new QVDocxRunPath();
    run->runProperties = runProperties;
    run->isOCR = isOCR;
    run->pathFrame = pathFrame;
    run->kind = kind;
    run->hasCurves = hasCurves;
    run->isRulingLineCandidate = isRulingLineCandidate;
    run->clipPaths = clipPaths ? new QVArray(clipPaths) : nullptr;
    run->drawnThroughClip = drawnThroughClip;
    run->clipSerial = clipSerial;
    run->shapedByClip = shapedByClip;
    // The info goes in before the path because setPath works out the frame, and a stroked flat
    // line gets its thickness from the info.
    run->info = qv_retain(info);
    run->setPath(path);
    // setPoints classifies the run afresh. A kind that came from elsewhere, such as a line made by
    // mergeToLine from a box's points, would be lost without putting it back.
    const int32_t keptKind = kind;
    run->setPoints(points);
    run->kind = keptKind;
    return run;
}

const char* QVDocxRunPath::className() const { return "QVDocxRunPath"; }
const char* QVDocxRunPath::staticClassName() const { return "QVDocxRunPath"; }

// Goes into the shape's alternative text. The table is indexed by the kind's number, so its order
// has to follow the kinds; a number outside 0..6 gives the last entry.
const char* QVDocxRunPath::kindName(int32_t kind)
{
    static const char* const names[] = {"Shape",       "Horizontal Line", "Vertical Line", "Italic Line",
                                        "Small Square", "Small Circle",   "Rectangle",     "Unknow"};
    return kind >= 0 && kind <= 6 ? names[kind] : names[7];
}

// The placement as it is written, taken from the info and not from pathFrame. Code that gives a
// run a path of another extent must therefore set the info's x, y, width and height as well, as
// the merges do.
QVRect QVDocxRunPath::pictFrame() const
{
    return info ? info->pictureFrame() : QVRect{{0, 0}, {0, 0}};
}

// Brings the frame, the subpaths and hasCurves in line with the new path, but leaves the kind and
// the points alone: a caller that changes the shape sets those itself.
void QVDocxRunPath::setPath(const QVPath* newPath)
{
    // Copied before the old path is released, so a run may be given its own path.
    QVPath* copy = newPath ? newPath->copy() : new QVPath();
    qv_release(path);
    path = copy;
    updateFrame();
    qv_release(subpaths);
    subpaths = path->subpaths();
    hasCurves = false;
    for (int32_t i = 0; i < path->count && !hasCurves; ++i)
        hasCurves = path->elements[i].type == QVPathElementQuadCurveTo ||
                    path->elements[i].type == QVPathElementCurveTo;
}

void QVDocxRunPath::updateFrame()
{
    if (!path || path->count == 0) {
        pathFrame = QVRect{{0, 0}, {0, 0}};
        return;
    }
    pathFrame = path->boundingBox();
    // A level or upright line has a bounding box without height or width, and canJoinLine refuses
    // empty frames. The stroke's width fills that side, half on each side of the line: a rule at y
    // = 50 with a width of 2 gets a frame from 49 to 51. Sides that already have an extent are not
    // widened by the stroke.
    if (info && info->stroked) {
        const float w = info->lineWidth;
        if (pathFrame.size.width < 0.01f) {
            pathFrame.origin.x -= w / 2;
            pathFrame.size.width += w;
        }
        if (pathFrame.size.height < 0.01f) {
            pathFrame.origin.y -= w / 2;
            pathFrame.size.height += w;
        }
    }
}

// Sets the points and derives the kind from them. The frame decides between small square and
// rectangle, so setPath must have run first. Without points the kind is the plain shape.
void QVDocxRunPath::setPoints(const QVArray* newPoints)
{
    qv_release(points);
    points = newPoints ? new QVArray(newPoints) : new QVArray();
    kind = kShape;
    std::vector<QVPoint> kept;
    for (int32_t i = 0; i < points->count(); ++i) {
        auto* p = static_cast<QVPointClass*>(points->objectAtIndex(i));
        // Points that repeat the one kept before them would raise the count the tests below go by,
        // so they are dropped. The `points` array itself keeps them.
        if (!kept.empty() && std::fabs(kept.back().x - p->x) < 0.001f && std::fabs(kept.back().y - p->y) < 0.001f)
            continue;
        kept.push_back(QVPoint{p->x, p->y});
    }
    if (kept.empty())
        return;
    const int32_t n = static_cast<int32_t>(kept.size());
    // Takes the first point as the measure, so two later points may lie up to 0.2 apart and still
    // pass.
    auto allWithin = [&](auto coordinate) {
        for (const QVPoint& p : kept)
            if (std::fabs(coordinate(p) - coordinate(kept[0])) > 0.1f)
                return false;
        return true;
    };
    // The order of the tests matters: points that all lie within 0.1 both ways count as a
    // horizontal line. A single point falls through to the third test and becomes a slanted line.
    if (n >= 2 && allWithin([](QVPoint p) { return p.y; })) {
        kind = kHorizontalLine;
    } else if (n >= 2 && allWithin([](QVPoint p) { return p.x; })) {
        kind = kVerticalLine;
    } else if (n <= 2 || qv_pointsAreCollinear(kept.data(), n)) {
        kind = kItalicLine;
    } else if (n > 3 && qv_pointsFormAxisAlignedRect(kept.data(), n, 0.1f)) {
        // The longer side decides: 5 x 3 is a small square, 8 x 2 a rectangle. A small square can
        // join a line as one of its pieces, a rectangle cannot.
        const float m = std::max(pathFrame.size.width, pathFrame.size.height);
        kind = m < 0.0001f ? kShape : m < 7.1f ? kSmallSquare : kRectangle;
    }
}

namespace {

// A curve is followed in straight steps of about this many points, at
// least kLeastCurveSteps and at most kMostCurveSteps of them.
constexpr double kCurveStep = 1.0;
constexpr int32_t kLeastCurveSteps = 4;
constexpr int32_t kMostCurveSteps = 64;
// Less of a segment than this (points) is left undashed.
constexpr double kLeastStep = 1e-6;

// Cuts a path into the dashes of a pattern, segment by segment.
class DashCutter {
public:
    // The pattern needs an even count of lengths, dash and gap by turns, and a sum above zero;
    // dashPieces sees to the sum before it makes a cutter.
    DashCutter(const std::vector<double>& pattern, double phase, int32_t maxPieces)
        : m_pattern(pattern), m_phase(phase), m_maxPieces(maxPieces)
    {
        for (double length : m_pattern)
            m_period += length;
    }

    // A new subpath: the pattern starts again, `phase` into it.
    void start(double x, double y)
    {
        m_x = x;
        m_y = y;
        m_index = 0;
        m_left = m_pattern[0];
        m_drawing = false;
        // With 4 on, 2 off and a phase of 5, the skip uses up the dash of 4, and the last 1 comes
        // off the gap: the subpath starts in a gap with 1 left. A phase of -1 is moved up by the
        // period of 6 and gives the same.
        double skip = std::fmod(m_phase, m_period);
        if (skip < 0.0)
            skip += m_period;
        while (skip > 0.0) {
            if (skip < m_left) {
                m_left -= skip;
                break;
            }
            skip -= m_left;
            next();
        }
    }

    // Walks one straight segment, spending the current length of the pattern as it goes. What is
    // left of it carries over to the next segment: with 4 on and 2 off, a segment of 5 draws a
    // dash of 4 and leaves 1 of the gap.
    void lineTo(double x, double y)
    {
        const double dx = x - m_x, dy = y - m_y;
        const double length = std::hypot(dx, dy);
        double done = 0.0;
        // Stopping short of the very end keeps rounding from producing endless tiny steps. It also
        // passes over a segment of no length, so `length` is never zero where it divides.
        while (!m_failed && length - done > kLeastStep) {
            // Dashes of no length draw nothing (a butt cap ends them where
            // they start): the pattern moves on past them.
            if (m_left <= 0.0) {
                next();
                continue;
            }
            const double step = std::min(m_left, length - done);
            if (isDash() && step > 0.0) {
                const double t0 = done / length;
                if (!m_drawing) {
                    // Pieces are counted as they begin. One too many sets the failure, which also
                    // stops the caller's loop and makes the whole result null, so no half-dashed
                    // path gets out.
                    if (++m_pieces > m_maxPieces) {
                        m_failed = true;
                        return;
                    }
                    // A move is written only where a dash begins. A dash that runs round a corner
                    // goes on with lines, so the corner stays a join inside one piece instead of
                    // two loose ends.
                    m_out->moveTo(static_cast<float>(m_x + dx * t0), static_cast<float>(m_y + dy * t0));
                    m_drawing = true;
                }
                const double t1 = (done + step) / length;
                m_out->lineTo(static_cast<float>(m_x + dx * t1), static_cast<float>(m_y + dy * t1));
            }
            done += step;
            m_left -= step;
            if (m_left <= 0.0)
                next();
        }
        // The end is set from the arguments rather than added up from the steps, so rounding does
        // not build up along the path.
        m_x = x;
        m_y = y;
    }

    double x() const { return m_x; }
    double y() const { return m_y; }
    bool failed() const { return m_failed; }
    // Hands the path over to the caller, who releases it. The cutter has none afterwards and
    // cannot draw any more.
    QVPath* take()
    {
        QVPath* out = m_out;
        m_out = nullptr;
        return out;
    }
    ~DashCutter() { qv_release(m_out); }

private:
    // The pattern starts with a dash, so even indices are dashes. Wrapping round keeps this true
    // only because the count is even.
    bool isDash() const { return m_index % 2 == 0; }
    // Moves to the next length of the pattern. Entering a gap ends the current piece, so the next
    // dash begins with a move of its own.
    void next()
    {
        m_index = (m_index + 1) % m_pattern.size();
        m_left = m_pattern[m_index];
        if (!isDash())
            m_drawing = false;
    }

    std::vector<double> m_pattern;
    double m_phase = 0.0;
    double m_period = 0.0;
    int32_t m_maxPieces = 0;
    // Counted over all subpaths, not afresh for each: start() leaves it alone.
    int32_t m_pieces = 0;
    size_t m_index = 0;
    double m_left = 0.0;
    double m_x = 0.0, m_y = 0.0;
    // Whether the current dash already has its move in m_out.
    bool m_drawing = false;
    bool m_failed = false;
    QVPath* m_out = new QVPath();
};

} // namespace

// Returns a new path owned by the caller, or null when the pattern cannot be drawn: no path or no
// lengths, a length that is not a number, is negative or not finite, no dash with any length, or
// more than `maxPieces` pieces. writeDocx then falls back to a named dash style.
QVPath* QVDocxRunPath::dashPieces(const QVPath* path, const QVArray* dashes, float phase, int32_t maxPieces)
{
    if (!path || qv_countOf(dashes) == 0)
        return nullptr;
    std::vector<double> pattern;
    for (int32_t i = 0; i < dashes->count(); ++i) {
        const auto* number = dynamic_cast<const QVNumber*>(dashes->objectAtIndex(i));
        // An entry that is no number gets -1, so the one test below refuses it together with
        // negative lengths. Written as a negation, the test also catches a value that compares
        // false with everything.
        const double length = number ? number->doubleValue() : -1.0;
        if (!(length >= 0.0) || !std::isfinite(length))
            return nullptr;
        pattern.push_back(length);
    }
    if (pattern.size() % 2 == 1)
        pattern.insert(pattern.end(), pattern.begin(), pattern.end());
    // Some dash of the pattern has a length: each round of it draws a piece,
    // and the pieces are counted (gaps alone would be followed step by step
    // along the whole path, however short).
    bool drawsSome = false;
    for (size_t i = 0; i < pattern.size(); i += 2)
        drawsSome = drawsSome || pattern[i] > 0.0;
    if (!drawsSome)
        return nullptr;
    DashCutter cutter(pattern, phase, maxPieces);
    double startX = 0.0, startY = 0.0;
    bool open = false;
    for (int32_t i = 0; i < path->count && !cutter.failed(); ++i) {
        const QVPathElement& e = path->elements[i];
        if (e.type == QVPathElementMoveTo) {
            startX = e.x1;
            startY = e.y1;
            cutter.start(startX, startY);
            open = true;
            continue;
        }
        // Elements in front of the first move have no starting point and are passed over.
        if (!open)
            continue;
        if (e.type == QVPathElementLineTo) {
            cutter.lineTo(e.x1, e.y1);
        } else if (e.type == QVPathElementClose) {
            // A close is dashed like any other side and leaves the cutter at the start of the
            // subpath, where a following element would go on from.
            cutter.lineTo(startX, startY);
        } else {
            // A quadratic curve as the cubic one it is.
            const double x0 = cutter.x(), y0 = cutter.y();
            const bool quad = e.type == QVPathElementQuadCurveTo;
            const double x3 = quad ? e.x2 : e.x3, y3 = quad ? e.y2 : e.y3;
            const double x1 = quad ? x0 + 2.0 / 3.0 * (e.x1 - x0) : e.x1;
            const double y1 = quad ? y0 + 2.0 / 3.0 * (e.y1 - y0) : e.y1;
            const double x2 = quad ? x3 + 2.0 / 3.0 * (e.x1 - x3) : e.x2;
            const double y2 = quad ? y3 + 2.0 / 3.0 * (e.y1 - y3) : e.y2;
            // The length of the control polygon, which is no shorter than the curve, sets the
            // number of steps: 10.3 gives 11 steps, 2 is raised to 4 and 200 is held at 64.
            const double reach = std::hypot(x1 - x0, y1 - y0) + std::hypot(x2 - x1, y2 - y1) + std::hypot(x3 - x2, y3 - y2);
            const int32_t steps =
                std::clamp(static_cast<int32_t>(std::ceil(reach / kCurveStep)), kLeastCurveSteps, kMostCurveSteps);
            // The parameter is worked out from k each time rather than added up, so the last step
            // has t = 1 exactly and ends in the curve's end point.
            for (int32_t k = 1; k <= steps; ++k) {
                const double t = static_cast<double>(k) / steps, u = 1.0 - t;
                cutter.lineTo(u * u * u * x0 + 3 * u * u * t * x1 + 3 * u * t * t * x2 + t * t * t * x3,
                              u * u * u * y0 + 3 * u * u * t * y1 + 3 * u * t * t * y2 + t * t * t * y3);
            }
        }
    }
    return cutter.failed() ? nullptr : cutter.take();
}

// Needs an overall opacity of at least 0.95 and one paint in use that reaches 0.95 too. The two
// are tested apart and not multiplied: 0.96 with 0.96 is visible though the product is about 0.92.
// With neither paint in use the overall opacity decides alone.
bool QVDocxRunPath::isVisible() const
{
    constexpr float kVisibleOpacity = 0.95f;
    if (!info || info->opacity < kVisibleOpacity)
        return false;
    if (!info->filled && !info->stroked)
        return true;
    return (info->filled && info->fillOpacity >= kVisibleOpacity) ||
           (info->stroked && info->strokeOpacity >= kVisibleOpacity);
}

// Works on a copy of the style and a new path, settles how the line and its dashes are to be
// drawn, and then writes the shape. Without an info nothing is written, since it holds the
// position and the style.
void QVDocxRunPath::writeDocx(QVXMLFileWriter* writer) const
{
    if (!writer || !info)
        return;
    QVAutoreleaseScope pool;
    // The style as written: a thin filled bar becomes a stroked line in this
    // copy, never in the model.
    auto* shown = static_cast<QVDocxPathInfo*>(info->copy());
    // Left to the pool, which lets go of it at the end of the method together with the style text
    // below.
    shown->autorelease();
    const float x = shown->x, y = shown->y, width = shown->width, height = shown->height;
    QVPath* written = nullptr;
    if (shown->filled && !shown->stroked && (width < 1.0f || height < 1.0f)) {
        // A thin filled bar is drawn as a line of its thickness.
        written = new QVPath();
        written->moveTo(x, y);
        if (width < 1.0f) {
            written->lineTo(x, y + height);
            shown->lineWidth = width;
        } else {
            written->lineTo(x + width, y);
            shown->lineWidth = height;
        }
        shown->stroked = true;
        shown->filled = false;
        shown->strokeOpacity = shown->fillOpacity;
        shown->setStrokeColor(shown->fillColor);
    } else if (shown->filled && path) {
        written = closedForFilling(path, shown->stroked);
    } else {
        // A path that is only stroked keeps its open ends. All three branches leave `written`
        // owned here.
        written = path ? path->copy() : new QVPath();
    }
    // A dash pattern no preset keeps (presets count in line widths, and
    // VML's own patterns in whole widths) is drawn as its dashes: a 5.7-point
    // rule dashed 2.8 on, 2.8 off became a preset of 5.7-point dashes.
    const char* presetDash = nullptr;
    bool dashesDrawn = false;
    if (shown->stroked && qv_countOf(shown->dashArray) > 0) {
        presetDash = qv_presetDashOfLengths(shown->dashArray, shown->lineWidth, false);
        // A filled shape is left out because one path serves both fill and stroke: cut into
        // dashes, it would have no inside left to fill. The remaining tests keep out patterns
        // whose pieces would come to nothing in the file.
        if (!presetDash && !shown->filled && drawsDashesOfItsOwn(*shown) && dashesReachTheGrid(shown->dashArray)) {
            if (QVPath* dashes = dashPieces(written, shown->dashArray, static_cast<float>(shown->dashPhase),
                                            kMostDrawnDashes)) {
                // The whole path gives way to its dashes, which are this method's to release in
                // the same way. When dashPieces returns null the path stays and a dash style is
                // chosen further down.
                written->release();
                written = dashes;
                dashesDrawn = true;
            }
        }
    }

    const char* w = qv_nsWordprocessingML();
    const char* v = qv_nsVML();
    char name[32];
    // Painting order starts at 0, the names at 1: the third run is Shape_3, and its id is
    // WS_Shape_3.
    std::snprintf(name, sizeof name, "Shape_%d", order + 1);
    writer->startElementNS(w, "r");
    runProperties.writeDocx(writer);
    writer->startElementNS(w, "pict");
    writer->startElementNS(v, "shape");
    writer->writeAttributeFormat("id", "WS_%s", name);
    writer->writeAttribute("type", name);
    writer->writeAttributeFormat("alt", "%s, Index(%d), Rect(%0.0f, %0.0f, %0.0f, %0.0f), Stroked(%d), Filled(%d)",
                                 kindName(kind), order + 1, x, y, width, height, shown->stroked ? 1 : 0,
                                 shown->filled ? 1 : 0);
    // The shape's box reaches a point past the frame on every side (room for
    // the stroke); its coordinates span that same box, twenty to the point,
    // so the path is drawn where the page has it and at its size.
    writer->writeAttributeFormat("coordorigin", "%0.0f,%0.0f", (x - 1.0f) * kShapeUnitsPerPoint,
                                 (y - 1.0f) * kShapeUnitsPerPoint);
    // A path of 100 x 50 points has a box of 102 x 52 points and so a coordinate size of 2040 x
    // 1040. The style's width and height use the same two extra points; changed in one place only,
    // the path would be scaled.
    writer->writeAttributeFormat("coordsize", "%0.0f,%0.0f", (width + 2.0f) * kShapeUnitsPerPoint,
                                 (height + 2.0f) * kShapeUnitsPerPoint);
    // The path ends with "e": a reader takes a command's numbers only when
    // the next command starts, so LibreOffice dropped the last segment of an
    // open path without it (a rule became a point and was not drawn).
    QVString* vml = qv_pathVMLString(written, kShapeUnitsPerPoint);
    // The text is copied so that the string can be released. A path without any text stays empty
    // and gets no end mark.
    std::string pathText = vml && vml->bytes ? std::string(vml->bytes, static_cast<size_t>(vml->length)) : "";
    if (!pathText.empty())
        pathText += 'e';
    writer->writeAttribute("path", pathText.c_str());
    qv_release(vml);
    written->release();

    auto* style = QVString::stringWithCString("");
    QVString::appendFormat(style, "position:%s;", "absolute");
    QVString::appendFormat(style, "width:%0.2fpt;", width + 2.0f);
    QVString::appendFormat(style, "height:%0.2fpt;", height + 2.0f);
    // One point up and to the left of the frame, to agree with the coordinate origin above.
    // Changing one without the other would shift the drawing on the page.
    qv_appendVMLPosition(style, this, x - 1.0f, y - 1.0f, false);
    QVString::appendFormat(style, "z-index:%ld", zIndex());
    writer->writeAttribute("style", style->bytes);
    writer->writeAttribute("filled", shown->filled ? "true" : "false");
    if (shown->filled)
        writer->writeAttribute("fillcolor", shown->fillColorHex(true));
    writer->writeAttribute("stroked", shown->stroked ? "true" : "false");
    if (shown->stroked) {
        // A width of 0 would print as 0.00pt; 0.01 is the smallest step two decimals can show, so
        // the line keeps a weight.
        writer->writeAttributeFormat("strokeweight", "%0.2fpt", std::max(shown->lineWidth, 0.01f));
        writer->writeAttribute("strokecolor", shown->strokeColorHex(true));
    }

    writer->startElementNS(v, "path");
    writer->writeAttribute("arrowok", "t");
    writer->endElement();
    // One fill and one stroke element per shape, each with all its
    // attributes: LibreOffice keeps only the last element of a kind, so an
    // opacity written apart from the dash style was lost (a faint rule came
    // out solid black).
    writer->startElementNS(v, "fill");
    if (shown->filled) {
        writer->writeAttribute("type", "solid");
        // The opacity of the paint and that of the whole object are multiplied, since the element
        // has room for one value: 0.5 and 0.5 give 0.25.
        const float opacity = shown->fillOpacity * shown->opacity;
        if (opacity < 1.0f)
            writer->writeAttributeFormat("opacity", "%0.0ff", opacity * 65792.0f);
    } else {
        // An unfilled shape still gets the element, with an opacity of zero, in line with the
        // `filled` attribute above.
        writer->writeAttribute("opacity", "0");
    }
    writer->endElement();
    if (shown->stroked) {
        writer->startElementNS(v, "stroke");
        const float opacity = shown->strokeOpacity * shown->opacity;
        if (opacity < 1.0f)
            writer->writeAttributeFormat("opacity", "%0.0ff", opacity * 65792.0f);
        const char* dash = nullptr;
        // Once the dashes are pieces of the path, the stroke has to be solid, or each piece would
        // be dashed a second time. Otherwise a preset that fits is preferred, and the name worked
        // out from the lengths is the last resort.
        if (!dashesDrawn && qv_countOf(shown->dashArray) > 0)
            dash = presetDash ? presetDash
                              : qv_dashTypeName(shown->dashArray, shown->lineWidth, QVDocxWordVersion);
        writer->writeAttribute("dashstyle", dash ? dash : "solid");
        if (dash && shown->dashPhase > 0)
            writer->writeAttributeFormat("dashPhase", "%d", shown->dashPhase);
        // Each dash drawn ends as the page ends it.
        if (dashesDrawn && shown->lineCap == kRoundCap)
            writer->writeAttribute("endcap", "round");
        else if (dashesDrawn && shown->lineCap == kSquareCap)
            writer->writeAttribute("endcap", "square");
        writer->endElement();
    }
    // No wrapping: the shape floats and the text does not make room for it.
    writer->startElementNS(qv_nsWordVML(), "wrap");
    writer->writeAttribute("type", "none");
    writer->endElement();
    writer->endElement(); // shape
    writer->endElement(); // pict
    writer->endElement(); // r
}

// --- tidying ---------------------------------------------------------------------

bool QVDocxRunPath::isCoveredByPathsBelow(const QVArray* paths) const
{
    // True when this run is painted over an earlier path that it overlaps by more than a point
    // both ways; it does not mean that this run is hidden. `order` grows with painting, and a run
    // does not count against itself because the comparison is strict.
    for (int32_t i = 0; paths && i < paths->count(); ++i) {
        const QVDocxRunPath* other = pathAt(paths, i);
        if (other->order < order && meetsByMoreThanOne(other->pathFrame, pathFrame))
            return true;
    }
    return false;
}

bool QVDocxRunPath::isCoveredByRunsBelow(const QVArray* runs) const
{
    // The same test against runs of any kind, so each is asked for its own frame() instead of a
    // path's frame.
    for (int32_t i = 0; runs && i < runs->count(); ++i) {
        auto* other = static_cast<QVDocxRun*>(runs->objectAtIndex(i));
        if (other->order < order && meetsByMoreThanOne(other->frame(), pathFrame))
            return true;
    }
    return false;
}

// Finds the runs painted in the colour of the ground and lying on nothing but the ground. The
// result is a new array owned by the caller, empty when all runs can be seen; it is null without
// runs, or when the background is not a rectangle with an info.
QVArray* QVDocxRunPath::invisiblePathRuns(const QVDocxRunPath* background, const QVArray* runs)
{
    if (!runs || runs->count() == 0)
        return nullptr;
    // Without a background the ground is taken to be white. A background that is unfilled or white
    // itself is treated as none, so runs outside its frame are considered too.
    const int32_t* colour = kWhite;
    if (background) {
        if (background->kind != kRectangle || !background->info)
            return nullptr;
        if (background->info->filled && !matches(background->info->fillRGBA, kWhite))
            colour = background->info->fillRGBA;
        else
            background = nullptr;
    }
    auto* candidates = new QVArray();
    auto* others = new QVArray();
    for (int32_t i = 0; i < runs->count(); ++i) {
        QVDocxRunPath* run = pathAt(runs, i);
        // A paint that is switched off cannot show, so its colour does not matter, and a run with
        // neither fill nor stroke is a candidate as well.
        bool candidate = run->info && (!run->info->filled || matches(run->info->fillRGBA, colour)) &&
                         (!run->info->stroked || matches(run->info->strokeRGBA, colour));
        // On a coloured background only a run that is painted no earlier and lies inside it is
        // lost in it; partly outside, it would show against the page.
        if (candidate && background)
            candidate = run->order >= background->order && QVRectContainsRect(background->pathFrame, run->pathFrame);
        (candidate ? candidates : others)->addObject(run);
    }
    auto* result = new QVArray();
    // A candidate lying on a run of another colour does show, because it covers part of it: a
    // white box over a black one has to stay.
    for (int32_t i = 0; i < candidates->count(); ++i)
        if (!pathAt(candidates, i)->isCoveredByPathsBelow(others))
            result->addObject(candidates->objectAtIndex(i));
    candidates->release();
    others->release();
    return result;
}

// Whether `b` continues this run as part of the same line. The kinds and colours have to fit; then
// either one frame holds the other, or the two lie in a row with a small gap at most.
bool QVDocxRunPath::canJoinLine(const QVDocxRunPath* b) const
{
    const QVDocxRunPath* a = this;
    if (!hasElements(a) || !hasElements(b))
        return false;
    // A small square may be a piece of a line in either direction, so it goes with another square
    // or an upright or level line. Other kinds go with their own kind only.
    if (a->kind == kSmallSquare) {
        if (b->kind != kSmallSquare && b->kind != kHorizontalLine && b->kind != kVerticalLine)
            return false;
    } else if (b->kind == kSmallSquare) {
        if (a->kind != kHorizontalLine && a->kind != kVerticalLine)
            return false;
    } else if (a->kind != b->kind) {
        return false;
    }
    const QVRect fa = a->pathFrame, fb = b->pathFrame;
    if (QVRectIsEmpty(fa) || QVRectIsEmpty(fb))
        return false;
    static const int32_t black[4] = {0, 0, 0, 1};
    // The colour of this run is the fallback for `b`, so a piece with no paint of its own counts
    // as having the same colour.
    const int32_t* ca = lineColour(a, black);
    if (!matches(ca, lineColour(b, ca)))
        return false;
    const QVRect u = QVRectUnion(fa, fb);
    // The union equals one of the frames when the other lies inside it, and then the pieces join
    // whatever their direction. Two squares can join in this way only, since the branch for them
    // below gives up.
    if (QVRectEqualToRectWithTolerance(u, fa, 0.1f) || QVRectEqualToRectWithTolerance(u, fb, 0.1f))
        return true;
    float reachX = 0.0f, reachY = 0.0f;
    if (a->kind == kHorizontalLine || b->kind == kHorizontalLine) {
        // Measured against this run's frame: `b` may stand out across the line by 0.25 at most,
        // while a thicker run asking about a thinner one passes.
        if (std::fabs(u.size.height - fa.size.height) > 0.25f)
            return false;
        reachX = 3.1f;
    } else if (a->kind == kVerticalLine || b->kind == kVerticalLine) {
        if (std::fabs(u.size.width - fa.size.width) > 0.25f)
            return false;
        reachY = 3.1f;
    } else {
        return false;
    }
    auto reach = [&](QVRect r) {
        return QVRect{{r.origin.x - reachX, r.origin.y - reachY},
                      {r.size.width + 2 * reachX, r.size.height + 2 * reachY}};
    };
    // Rules from x = 0 to 50 and from 53 to 90 at one height have a gap of 3, within the reach of
    // 3.1, and their union is no taller than either, so they join. A gap of 4 is too wide. The
    // limit on the union keeps out pieces that touch but are out of line both ways.
    if (QVRectIntersectsRect(reach(fb), fa) || QVRectIntersectsRect(reach(fa), fb))
        return u.size.width <= std::max(fa.size.width, fb.size.width) + 0.2f ||
               u.size.height <= std::max(fa.size.height, fb.size.height) + 0.2f;
    return false;
}

// Gathers the pieces of one line into a new array owned by the caller; it is empty only when there
// are no pieces. The pieces are gone through once in their order, and one that fits no member yet
// is left for a later group.
QVArray* QVDocxRunPath::collectLineGroup(const QVArray* pieces)
{
    auto* group = new QVArray();
    if (!pieces || pieces->count() == 0)
        return group;
    QVDocxRunPath* first = pathAt(pieces, 0);
    // An upright or level line makes a better start than a square, as it settles the direction and
    // the thickness the other pieces are measured by.
    for (int32_t i = 0; i < pieces->count(); ++i) {
        QVDocxRunPath* p = pathAt(pieces, i);
        if (p->kind == kHorizontalLine || p->kind == kVerticalLine) {
            first = p;
            break;
        }
    }
    group->addObject(first);
    // Two pieces join only when their frames come within a join's reach
    // (3.1) of each other both ways: each piece is tried against the members
    // near it, with room for rounding.
    constexpr float kJoinReach = 4.0f;
    QVDocxRectGrid grid;
    std::vector<QVDocxRunPath*> members{first};
    grid.add(first->pathFrame, 0);
    int32_t k = first->kind;
    float t = thickness(first, true);
    for (int32_t i = 0; i < pieces->count(); ++i) {
        QVDocxRunPath* s = pathAt(pieces, i);
        if (s == first)
            continue;
        if (s->kind != kSmallSquare) {
            // Lines have to share the group's kind and be within a point of its thickness, so a
            // rule of 0.5 is not drawn into one of 3. Squares skip this test and are judged by
            // canJoinLine alone.
            if (k != kSmallSquare && (s->kind != k || std::fabs(thickness(s, false) - t) > 1.0f))
                continue;
            if (k == kSmallSquare && s->kind != kHorizontalLine && s->kind != kVerticalLine)
                continue;
        }
        // A piece joins when it joins any member.
        if (grid.anyNear(s->pathFrame, kJoinReach,
                         [&](int32_t member) { return members[static_cast<size_t>(member)]->canJoinLine(s); })) {
            group->addObject(s);
            // The grid gets the piece's place in `members`, which is the size before it is
            // appended. The two must grow together, or the grid would name the wrong member.
            grid.add(s->pathFrame, static_cast<int32_t>(members.size()));
            members.push_back(s);
            if (k == kSmallSquare && s->kind != kSmallSquare) {
                k = s->kind;
                t = thickness(s, false);
            }
        }
    }
    return group;
}

// Reshapes one run of the group into a single stroke along the middle of the union and returns it
// with a reference the caller releases. The first piece that is not a small square is chosen, else
// the first of all. The members need an info.
QVDocxRunPath* QVDocxRunPath::mergeToLine(const QVArray* group)
{
    if (!group || group->count() == 0)
        return nullptr;
    const QVRect u = unionFrameOfRuns(group);
    float w = 0.1f;
    QVDocxRunPath* result = pathAt(group, 0);
    for (int32_t i = 0; i < group->count(); ++i) {
        QVDocxRunPath* m = pathAt(group, i);
        if (m->info->stroked)
            w = std::max(w, m->info->lineWidth);
        if (m->kind != kSmallSquare) {
            result = m;
            break;
        }
    }
    QVDocxPathInfo* info = result->info;
    info->x = u.origin.x;
    info->y = u.origin.y;
    info->width = u.size.width;
    info->height = u.size.height;
    if (!info->stroked) {
        info->stroked = true;
        if (info->filled) {
            // The opacity goes first because setStrokeColor takes the fourth colour value from it,
            // and later joins compare that value too.
            info->strokeOpacity = info->fillOpacity;
            info->setStrokeColor(info->fillColor);
        }
    }
    info->filled = false;
    auto* line = new QVPath();
    // Pieces from x = 0 to 50 and 53 to 90, each from y = 10 to 11, have a union of 90 x 1: the
    // line runs along y = 10.5 with a width of 1. A union as wide as it is high is drawn upright.
    if (u.size.width > u.size.height) {
        line->moveTo(u.origin.x, u.origin.y + u.size.height / 2);
        line->lineTo(u.origin.x + u.size.width, u.origin.y + u.size.height / 2);
        result->kind = kHorizontalLine;
        info->lineWidth = std::max(u.size.height, w);
    } else {
        line->moveTo(u.origin.x + u.size.width / 2, u.origin.y);
        line->lineTo(u.origin.x + u.size.width / 2, u.origin.y + u.size.height);
        result->kind = kVerticalLine;
        info->lineWidth = std::max(u.size.width, w);
    }
    const int32_t kind = result->kind;
    // Comes after the stroke flag and the width are set: the new line is flat, and updateFrame
    // gives it the thickness of the stroke, so the frame covers the joined pieces and can be
    // tested again in the next round.
    result->setPath(line);
    result->kind = kind;
    line->release();
    return qv_retain(result);
}

// Joins the upright and level lines and small squares among the runs and returns a new array,
// sorted by painting order and owned by the caller. The other runs pass through. Merged runs are
// reshaped in place, so the input array sees the change too.
QVArray* QVDocxRunPath::mergeLineShapes(const QVArray* runs)
{
    QVArray* sorted = sortedByOrder(runs);
    auto* result = new QVArray();
    auto* pieces = new QVArray();
    for (int32_t i = 0; i < sorted->count(); ++i) {
        QVDocxRunPath* run = pathAt(sorted, i);
        const bool piece = run->kind == kHorizontalLine || run->kind == kVerticalLine || run->kind == kSmallSquare;
        (piece ? pieces : result)->addObject(run);
    }
    // Each round takes at least one piece away: a group of one goes to the result, and a larger
    // one leaves only its merged run behind. The loop therefore ends.
    while (pieces->count() > 0) {
        QVArray* group = collectLineGroup(pieces);
        if (group->count() == 0) {
            group->release();
            break;
        }
        if (group->count() == 1) {
            result->addObject(group->objectAtIndex(0));
            pieces->removeObjectsInArray(group);
        } else {
            QVDocxRunPath* merged = mergeToLine(group);
            // Taken out of the group so that it is not removed from `pieces` with the others. It
            // stays there with its longer frame and may now reach pieces it could not reach
            // before; it moves to the result once nothing joins it.
            group->removeObject(merged);
            pieces->removeObjectsInArray(group);
            qv_release(merged);
        }
        group->release();
    }
    pieces->release();
    sorted->release();
    result->sortUsingFunction(QVDocxRun::compareOrder);
    return result;
}

namespace {

// A stroke step is smaller than this many points both ways.
constexpr float kStrokeStep = 1.0f;
// A step starts where the one before ended within this many points.
constexpr float kStepJoin = 0.01f;

// Whether the run is one open stroke of straight pieces (a moveTo and
// lineTos) no larger than a step, unfilled.
bool isStrokeStep(const QVDocxRunPath* run)
{
    const QVPath* path = run->path;
    if (!run->info || !run->info->stroked || run->info->filled || !path || path->count < 2 ||
        path->elements[0].type != QVPathElementMoveTo || !(run->pathFrame.size.width < kStrokeStep) ||
        !(run->pathFrame.size.height < kStrokeStep))
        return false;
    // A curve, a close or a second move rules the run out, so joinedStroke can read the first
    // point of each element as its end.
    for (int32_t i = 1; i < path->count; ++i)
        if (path->elements[i].type != QVPathElementLineTo)
            return false;
    return true;
}

// Whether two steps are drawn alike: width, cap, colour, opacity and clip,
// neither dashed.
bool isSameStroke(const QVDocxRunPath* a, const QVDocxRunPath* b)
{
    // Compared exactly, unlike the colours of the merges. The joined run takes its style and clip
    // from the first step, so a difference let through here would be lost for the later steps.
    const QVDocxPathInfo* x = a->info;
    const QVDocxPathInfo* y = b->info;
    return x->lineWidth == y->lineWidth && x->lineCap == y->lineCap &&
           std::equal(x->strokeRGBA, x->strokeRGBA + 4, y->strokeRGBA) && x->strokeOpacity == y->strokeOpacity &&
           x->opacity == y->opacity && qv_countOf(x->dashArray) == 0 && qv_countOf(y->dashArray) == 0 &&
           a->drawnThroughClip == b->drawnThroughClip && a->clipSerial == b->clipSerial &&
           a->fromAnnotation == b->fromAnnotation;
}

// One stroke of the chain of steps [first, end) of `runs`. Owned by the
// caller.
QVDocxRunPath* joinedStroke(const QVArray* runs, int32_t first, int32_t end)
{
    const QVDocxRunPath* head = pathAt(runs, first);
    auto* joined = new QVPath();
    joined->moveTo(head->path->elements[0].x1, head->path->elements[0].y1);
    for (int32_t i = first; i < end; ++i) {
        const QVPath* step = pathAt(runs, i)->path;
        // Begins behind the move, since each step starts where the one before ended: (0,0) to
        // (0.5,0.2) and (0.5,0.2) to (1,0.5) give one move and two lines.
        for (int32_t k = 1; k < step->count; ++k)
            joined->lineTo(step->elements[k].x1, step->elements[k].y1);
    }
    auto* run = static_cast<QVDocxRunPath*>(head->copy());
    // copy() does not carry the painting order and the annotation flag, so they are set here.
    run->order = head->order;
    run->fromAnnotation = head->fromAnnotation;
    // The copy shares its info with the first step. It gets one of its own, or the new frame
    // written below would change that step as well.
    auto* info = static_cast<QVDocxPathInfo*>(head->info->copy());
    qv_release(run->info);
    run->info = info;
    run->setPath(joined);
    // The points follow the path because the kind is worked out from the frame that setPath has
    // just set.
    QVArray* points = qv_polygonPointsFromPath(joined);
    run->setPoints(points);
    points->release();
    joined->release();
    info->x = run->pathFrame.origin.x;
    info->y = run->pathFrame.origin.y;
    info->width = run->pathFrame.size.width;
    info->height = run->pathFrame.size.height;
    return run;
}

} // namespace

// Joins chains of tiny strokes that stand next to each other in the array, so the runs should come
// in painting order. A run without a partner goes into the result itself; a chain becomes a new
// run, and its steps are left unchanged. The caller owns the array.
QVArray* QVDocxRunPath::joinSteppedStrokes(const QVArray* runs)
{
    auto* result = new QVArray();
    const int32_t n = qv_countOf(runs);
    for (int32_t first = 0; first < n;) {
        QVDocxRunPath* head = pathAt(runs, first);
        int32_t end = first + 1;
        if (isStrokeStep(head)) {
            for (; end < n; ++end) {
                const QVDocxRunPath* before = pathAt(runs, end - 1);
                const QVDocxRunPath* step = pathAt(runs, end);
                // The style is compared with the head of the chain, the position with the step
                // just before. The loop is entered only when the head is a step, and each pass
                // checks its own, so the run before has a path that ends in a line.
                const QVPathElement& last = before->path->elements[before->path->count - 1];
                const QVPathElement& start = step->path ? step->path->elements[0] : last;
                if (!isStrokeStep(step) || !isSameStroke(head, step) || std::fabs(start.x1 - last.x1) > kStepJoin ||
                    std::fabs(start.y1 - last.y1) > kStepJoin)
                    break;
            }
        }
        if (end - first < 2) {
            result->addObject(head);
        } else {
            QVDocxRunPath* joined = joinedStroke(runs, first, end);
            result->addObject(joined);
            joined->release();
        }
        first = end;
    }
    return result;
}

// Turns filled bars into stroked lines so that they can be joined with other lines afterwards. A
// bar is less than 5.01 points one way and more than 10.02 the other: 2 x 100 qualifies, 6 x 100
// does not. The caller owns the new array; the bars are changed in place.
QVArray* QVDocxRunPath::mergeThinPaths(const QVArray* runs)
{
    auto* result = new QVArray();
    for (int32_t i = 0; runs && i < runs->count(); ++i) {
        QVDocxRunPath* run = pathAt(runs, i);
        const QVRect f = run->pathFrame;
        const bool bar = (f.size.width < 5.01f && f.size.height > 10.02f) ||
                         (f.size.height < 5.01f && f.size.width > 10.02f);
        if (run->info && !run->hasCurves && run->kind != kHorizontalLine && run->kind != kVerticalLine &&
            run->kind != kItalicLine && run->kind != kSmallCircle && bar && isPlainFill(run)) {
            // mergeToLine takes a group, and for a group of one the union is the bar's own frame:
            // a bar of 100 x 2 at y = 20 becomes a line along y = 21 with a width of 2.
            auto* alone = new QVArray();
            alone->addObject(run);
            QVDocxRunPath* line = mergeToLine(alone);
            result->addObject(line);
            qv_release(line);
            alone->release();
        } else {
            result->addObject(run);
        }
    }
    return result;
}

// Whether two areas of one colour can be drawn as their union. `tiles` tells the two ways apart:
// true when they fill the union side by side. When one lies inside the other it is left untouched,
// so the caller sets it to false beforehand.
bool QVDocxRunPath::canMergeRectangles(const QVDocxRunPath* b, bool* tiles) const
{
    const QVDocxRunPath* a = this;
    if (!hasElements(a) || !hasElements(b) || QVRectIsEmpty(a->pathFrame) || QVRectIsEmpty(b->pathFrame))
        return false;
    static const int32_t black[4] = {0, 0, 0, 1};
    const int32_t* ca = areaColour(a, black);
    if (!matches(ca, areaColour(b, ca)))
        return false;
    float m = 1.0f;
    if (!(a->info->filled && b->info->filled)) {
        // Where an outline takes part, the allowance for one frame standing out of the other
        // shrinks with the line widths. Two filled areas have a full point.
        const float la = a->info->lineWidth, lb = b->info->lineWidth;
        m = la < 0.5f && lb < 0.5f ? 0.375f : la < 1.0f && lb < 1.0f ? 0.5f : 0.75f;
    }
    if (QVRectContainsRect(grown(b->pathFrame, m), a->pathFrame) ||
        QVRectContainsRect(grown(a->pathFrame, m), b->pathFrame))
        return true;
    if (tiles)
        *tiles = false;
    const float overlap = area(QVRectIntersection(a->pathFrame, b->pathFrame));
    // The areas together, with the overlap counted once, must fill the union but for 7.1 square
    // points. Two boxes of 100 x 10 stacked 0.05 apart miss 5 and pass; 0.1 apart they miss 10 and
    // fail. The allowance is an area, so long edges tolerate narrower gaps.
    if (std::fabs(area(a->pathFrame) + area(b->pathFrame) - overlap -
                  area(QVRectUnion(a->pathFrame, b->pathFrame))) < 7.1f) {
        if (tiles)
            *tiles = true;
        return true;
    }
    return false;
}

// Remembers for each rectangle whether something lies below it, with the frame the answer was
// found for. The keys are plain pointers without a reference, and the answers hold for one pair of
// `paths` and `runs`, so a cache serves a single mergeRectanglePaths call.
struct QVDocxRunPath::CoverCache {
    struct Entry {
        QVRect frame;
        bool covered;
    };
    std::unordered_map<const QVDocxRunPath*, Entry> entries;
};

// Collects rectangles that can be merged with the first one without changing what the page shows.
// The merged rectangle is painted at the place of the group's earliest member, so a later member
// moves down in the painting order and must not have anything of another colour beneath it. The
// caller owns the result.
QVArray* QVDocxRunPath::growRectangleGroup(const QVArray* rectangles, const QVArray* paths, const QVArray* runs,
                                           CoverCache* cache)
{
    auto* group = new QVArray();
    if (!rectangles || rectangles->count() == 0)
        return group;
    // A rectangle with anything painted below it keeps out of every group;
    // the answer holds while its frame does.
    const auto coveredBelow = [&](const QVDocxRunPath* rectangle) {
        if (!cache)
            return rectangle->isCoveredByPathsBelow(paths) || rectangle->isCoveredByRunsBelow(runs);
        auto found = cache->entries.find(rectangle);
        // A merged rectangle keeps its address but has a larger frame, so an entry with another
        // frame is out of date and is worked out again.
        if (found == cache->entries.end() || !sameFrame(found->second.frame, rectangle->pathFrame)) {
            const bool covered = rectangle->isCoveredByPathsBelow(paths) || rectangle->isCoveredByRunsBelow(runs);
            found = cache->entries.insert_or_assign(rectangle, CoverCache::Entry{rectangle->pathFrame, covered}).first;
        }
        return found->second.covered;
    };
    group->addObject(rectangles->objectAtIndex(0));
    for (int32_t c = 1; c < rectangles->count(); ++c) {
        QVDocxRunPath* candidate = pathAt(rectangles, c);
        if (coveredBelow(candidate))
            continue;
        const int32_t members = group->count();
        // The group is extended and sorted inside the loop, which would shift the members under
        // the index. The snapshot keeps the members as they were before this candidate.
        QVArray* snapshot = new QVArray(group);
        for (int32_t s = 0; s < members; ++s) {
            bool tiles = false;
            if (!pathAt(snapshot, s)->canMergeRectangles(candidate, &tiles))
                continue;
            group->addObject(candidate);
            group->sortUsingFunction(QVDocxRun::compareOrder);
            // When the group holds exactly the first places of the painting order, nothing else is
            // painted between its members and the candidate is accepted at once.
            bool firstPainted = true;
            for (int32_t i = 0; i < group->count() && firstPainted; ++i)
                firstPainted = pathAt(group, i)->order == i;
            if (firstPainted) {
                // A tiling pair is returned right away: its union is larger than each part, so it
                // is merged first and then compared with the rest by its new frame.
                if (tiles) {
                    snapshot->release();
                    return group;
                }
                break;
            }
            QVDocxRunPath* largest = pathAt(group, 0);
            for (int32_t i = 1; i < group->count(); ++i)
                if (area(pathAt(group, i)->pathFrame) > area(largest->pathFrame))
                    largest = pathAt(group, i);
            // With the largest painted last, no member comes after it, and the test below would
            // find nothing.
            if (largest == pathAt(group, group->count() - 1))
                break;
            // Rectangles outside the group painted from the largest on. Say red ones have the
            // orders 3 (the largest) and 7 and a blue one 5: moved down to 3, the small red one
            // would vanish under the blue, so the candidate is turned away if the two overlap.
            auto* later = new QVArray();
            for (int32_t i = 0; i < rectangles->count(); ++i)
                if (group->indexOfObject(rectangles->objectAtIndex(i)) < 0 &&
                    pathAt(rectangles, i)->order >= largest->order)
                    later->addObject(rectangles->objectAtIndex(i));
            bool coveredLater = false;
            for (int32_t i = 0; i < group->count() && !coveredLater; ++i)
                coveredLater = pathAt(group, i)->order >= largest->order && pathAt(group, i)->isCoveredByPathsBelow(later);
            later->release();
            if (coveredLater) {
                group->removeObject(candidate);
                continue;
            }
            if (tiles) {
                snapshot->release();
                return group;
            }
            break;
        }
        snapshot->release();
    }
    return group;
}

// Makes the first run of the group the filled union of all and returns it with a reference the
// caller releases. growRectangleGroup sorts its groups, so the first is the earliest painted. The
// outline and the clip paths are dropped, because the box now stands for the whole group.
QVDocxRunPath* QVDocxRunPath::mergeToRectangle(const QVArray* group)
{
    if (!group || group->count() == 0)
        return nullptr;
    const QVRect u = unionFrameOfRuns(group);
    QVDocxRunPath* result = pathAt(group, 0);
    QVDocxPathInfo* info = result->info;
    info->x = u.origin.x;
    info->y = u.origin.y;
    info->width = u.size.width;
    info->height = u.size.height;
    if (info->stroked && !info->filled) {
        // A box that was only stroked is filled in its stroke's colour. The opacity is set first,
        // as setFillColor reads it.
        info->fillOpacity = info->strokeOpacity;
        info->setFillColor(info->strokeColor);
    }
    info->lineWidth = 0.0f;
    info->stroked = false;
    info->filled = true;
    auto* box = new QVPath();
    box->addRect(u.origin.x, u.origin.y, u.size.width, u.size.height);
    result->setPath(box);
    box->release();
    result->pathFrame = u;
    result->kind = kRectangle;
    qv_release(result->clipPaths);
    result->clipPaths = nullptr;
    return qv_retain(result);
}

// Makes a box whole again where a clip cut notches into it and rectangles of the same colour fill
// those notches. The shape then counts as a rectangle and can be merged with its neighbours, which
// is why mergeRectanglePaths calls this first. The runs are changed in place; none is removed.
void QVDocxRunPath::fillNotchedBoxes(const QVArray* runs, const QVArray* others)
{
    // Share of a box the notches and their fills may miss (rounding).
    constexpr float kMissedShare = 0.01f;
    constexpr float kReach = 1.0f; // points a filling rectangle may stand out of the box
    QVArray* sorted = sortedByOrder(runs);
    std::vector<QVPoint> corners;
    for (int32_t i = 0; i < sorted->count(); ++i) {
        QVDocxRunPath* shaped = pathAt(sorted, i);
        // A shape that still has clip paths is passed over, since they would go on cutting the
        // full box.
        if (!shaped->shapedByClip || shaped->clipPaths || !shaped->info || !isPlainFill(shaped) ||
            !polygonOf(shaped->path, &corners))
            continue;
        const QVRect box = shaped->pathFrame;
        // A box of 100 x 50 has 5000 square points; with a notch of 20 x 10 the polygon has 4800,
        // so the notches come to 200. That is more than one percent (50), so the shape is looked
        // at further.
        const float notches = area(box) - polygonArea(corners);
        if (!(notches > kMissedShare * area(box)))
            continue;
        // The rectangles of the shape's colour inside its box, and what of
        // the notches they fill.
        float filled = 0;
        int32_t first = shaped->order, last = shaped->order;
        std::vector<QVRect> fills;
        for (int32_t k = 0; k < sorted->count(); ++k) {
            const QVDocxRunPath* fill = pathAt(sorted, k);
            if (fill == shaped || fill->kind != kRectangle || !fill->info || !isPlainFill(fill) || fill->clipPaths ||
                !matches(fill->info->fillRGBA, shaped->info->fillRGBA) ||
                !QVRectContainsRect(grown(box, kReach), fill->pathFrame))
                continue;
            const QVRect inBox = QVRectIntersection(fill->pathFrame, box);
            // A rectangle that overlaps one already counted is skipped, or the same part of a
            // notch would be counted twice.
            if (std::any_of(fills.begin(), fills.end(), [&](QVRect f) { return meetsByMoreThanOne(f, inBox); }))
                continue;
            fills.push_back(inBox);
            // Only what lies outside the polygon fills a notch. A rectangle of 30 x 10 over the 20
            // x 10 notch covers 100 of the polygon and adds 300 - 100 = 200.
            filled += area(inBox) - polygonArea(polygonInside(corners, inBox));
            first = std::min(first, fill->order);
            last = std::max(last, fill->order);
        }
        if (filled < (1.0f - kMissedShare) * notches)
            continue;
        // Nothing else painted between them shows through a notch.
        bool between = false;
        // Looks at the runs painted strictly between the first and the last of the shape and its
        // fills. Rectangles of the same colour inside the box are no obstacle, since the whole box
        // looks the same with them; any other run that overlaps the box keeps the shape as it is.
        for (const QVArray* painted : {runs, others})
            for (int32_t k = 0; k < qv_countOf(painted) && !between; ++k) {
                const auto* run = static_cast<const QVDocxRun*>(painted->objectAtIndex(k));
                const auto* path = dynamic_cast<const QVDocxRunPath*>(run);
                const bool fill = path && path != shaped && path->kind == kRectangle && path->info &&
                                  matches(path->info->fillRGBA, shaped->info->fillRGBA) &&
                                  QVRectContainsRect(grown(box, kReach), path->pathFrame);
                between = run != shaped && !fill && run->order > first && run->order < last &&
                          meetsByMoreThanOne(run->frame(), box);
            }
        if (between)
            continue;
        auto* whole = new QVPath();
        whole->addRect(box.origin.x, box.origin.y, box.size.width, box.size.height);
        whole->close();
        // The new path has the frame of the old one, so the info's position and size still fit.
        shaped->setPath(whole);
        whole->release();
        shaped->kind = kRectangle;
        shaped->shapedByClip = false;
    }
    sorted->release();
}

// Merges the plainly filled rectangles and passes the other runs through; `others` are runs that
// are not paths to merge but may lie below a rectangle. Returns a new array sorted by painting
// order and owned by the caller.
QVArray* QVDocxRunPath::mergeRectanglePaths(const QVArray* runs, const QVArray* others)
{
    fillNotchedBoxes(runs, others);
    auto* result = new QVArray();
    auto* rects = new QVArray();
    auto* paths = new QVArray();
    for (int32_t i = 0; runs && i < runs->count(); ++i) {
        QVDocxRunPath* run = pathAt(runs, i);
        if (run->kind == kRectangle && run->info && isPlainFill(run)) {
            rects->addObject(run);
        } else {
            result->addObject(run);
            paths->addObject(run);
        }
    }
    if (rects->count() > 1) {
        CoverCache cache;
        // As in mergeLineShapes, a merged run is taken out of its group and so stays in `rects` to
        // be tried with its larger frame. Each round removes at least one rectangle, which ends
        // the loop.
        while (rects->count() > 0) {
            QVArray* group = growRectangleGroup(rects, paths, others, &cache);
            if (group->count() == 0) {
                group->release();
                break;
            }
            if (group->count() == 1) {
                result->addObject(group->objectAtIndex(0));
            } else {
                QVDocxRunPath* merged = mergeToRectangle(group);
                group->removeObject(merged);
                qv_release(merged);
            }
            rects->removeObjectsInArray(group);
            group->release();
        }
    } else {
        result->addObjectsFromArray(rects);
    }
    rects->release();
    paths->release();
    // The groups are finished in no particular order and were added behind the other runs, so the
    // painting order has to be restored.
    result->sortUsingFunction(QVDocxRun::compareOrder);
    return result;
}

QVRect QVDocxRunPath::unionFrameOfRuns(const QVArray* runs)
{
    QVRect u{{0, 0}, {0, 0}};
    // The first frame is taken as it is, so the zero rectangle `u` starts with does not enter the
    // union. No runs give that zero rectangle.
    for (int32_t i = 0; runs && i < runs->count(); ++i)
        u = i == 0 ? pathAt(runs, i)->pathFrame : QVRectUnion(u, pathAt(runs, i)->pathFrame);
    return u;
}

// Whether the runs have many path elements for their extent: more than one for every 7.1 points of
// the longer side, plus six. A group 142 points long may have about 26, so 30 elements are dense
// and 20 are not.
bool QVDocxRunPath::isDenseLineGroup(const QVArray* runs)
{
    const QVRect u = unionFrameOfRuns(runs);
    int64_t elements = 0;
    for (int32_t i = 0; runs && i < runs->count(); ++i)
        elements += pathAt(runs, i)->path ? pathAt(runs, i)->path->count : 0;
    return static_cast<float>(elements) > std::max(u.size.width, u.size.height) / 7.1f + 6.0f;
}

// Describes the runs for the image drawing, in the same order. A run without an info is left out,
// so the indices of the two arrays need not agree. The caller owns the result.
QVArray* QVDocxRunPath::shapeItemsFromRuns(const QVArray* runs)
{
    auto* items = new QVArray();
    for (int32_t i = 0; runs && i < runs->count(); ++i) {
        QVDocxRunPath* run = pathAt(runs, i);
        if (!run->info)
            continue;
        auto* shape = new XPDFShapePath(run->path);
        shape->transform = run->info->transform;
        shape->opacity = run->info->opacity;
        shape->displayX = run->info->x;
        shape->displayY = run->info->y;
        shape->displayWidth = run->info->width;
        shape->displayHeight = run->info->height;
        shape->filled = run->info->filled;
        shape->stroked = run->info->stroked;
        shape->strokeweight = run->info->lineWidth;
        shape->dashPhase = run->info->dashPhase;
        shape->setDashPattern(run->info->dashArray);
        shape->setFillColor(run->info->fillColor);
        shape->setStrokeColor(run->info->strokeColor);
        shape->fillOpacity = run->info->fillOpacity;
        shape->strokeOpacity = run->info->strokeOpacity;
        shape->setClipPaths(run->clipPaths);
        items->addObject(shape);
        shape->release();
    }
    return items;
}

// Draws the runs into one image file in `folder` and returns an image run owned by the caller that
// stands in their place. Returns null without runs, when nothing of them is on the page, or when
// no file was made.
QVDocxRunImage* QVDocxRunPath::rasterisePaths(const char* name, const QVString* folder, float pageWidth,
                                              float pageHeight, QVAffineTransform pageTransform, const QVArray* runs)
{
    if (!runs || runs->count() == 0)
        return nullptr;
    QVAutoreleaseScope pool;
    // The paths are drawn in a context around them only, not around the
    // whole page: a page-sized bitmap per group made drawing-rich pages slow.
    float widest = 0.0f;
    // The frames follow the paths, not the width of their strokes, so the box gets a margin of the
    // widest line and two points more. Without it strokes along the edge would be cut off.
    for (int32_t i = 0; i < runs->count(); ++i)
        if (pathAt(runs, i)->info)
            widest = std::max(widest, pathAt(runs, i)->info->lineWidth);
    const QVRect box = qv_pictureBox(unionFrameOfRuns(runs), widest + 2.0f, QVSize{pageWidth, pageHeight});
    if (!(box.size.width > 0.0f && box.size.height > 0.0f))
        return nullptr;
    const QVAffineTransform toBox = QVAffineTransformMakeTranslation(-box.origin.x, -box.origin.y);
    QVArray* items = shapeItemsFromRuns(runs);
    for (int32_t i = 0; i < items->count(); ++i) {
        auto* item = static_cast<XPDFShapePath*>(items->objectAtIndex(i));
        // The items are moved from the page into the box, both in their transform and in their
        // display position: with the box at (100, 200), an item at x = 130 is drawn at 30.
        item->transform = QVAffineTransformConcat(item->transform, toBox);
        item->displayX -= box.origin.x;
        item->displayY -= box.origin.y;
    }
    QVRect out{{0, 0}, box.size};
    // 200 dots per inch: line art stays sharp on screen and in print, and
    // writing the pictures of drawing-rich pages takes under half the time
    // it takes at 300.
    const float scale = 200.0f / 72.0f;
    // At this scale a box of 144 x 72 points becomes 400 x 200 pixels. `out` goes in as the whole
    // box and is read back as the picture's rectangle.
    QVString* file = XPDFMergePathsToImage(items, box.size.width, box.size.height,
                                           QVAffineTransform{scale, 0, 0, scale, 0, 0},
                                           QVAffineTransformConcat(pageTransform, toBox), true, &out, name, folder);
    items->release();
    if (!file || file->length == 0)
        return nullptr;
    // Back from the box to the page; without this the picture would land near the page's corner.
    out.origin.x += box.origin.x;
    out.origin.y += box.origin.y;
    auto* info = new QVDocxImageInfo();
    info->imageID = new QVString(file->lastPathComponent());
    info->fileName = new QVString(file->lastPathComponent());
    info->x = out.origin.x;
    info->y = out.origin.y;
    info->width = out.size.width;
    info->height = out.size.height;
    // Takes the unit square to the picture's rectangle: for 50 x 20 at (10, 30), the point (1, 1)
    // lands on (60, 50).
    info->transform = QVAffineTransform{out.size.width, 0, 0, out.size.height, out.origin.x, out.origin.y};
    info->pixelWidth = static_cast<int32_t>(out.size.width);
    info->pixelHeight = static_cast<int32_t>(out.size.height);
    auto* image = new QVDocxRunImage();
    // The picture takes the painting place of its first path: text painted
    // over any of the paths then keeps the picture behind it.
    const QVDocxRunPath* first = pathAt(runs, 0);
    image->filePath = new QVString(file);
    image->title = new QVString(file->lastPathComponent());
    image->info = info;
    image->order = first->order;
    // A firstOrder of -1 stands for none set, and the order itself is used: order 4 with -1 gives
    // 4, with 2 it gives 2.
    image->firstOrder = first->firstOrder == -1 ? first->order : first->firstOrder;
    image->fromAnnotation = first->fromAnnotation;
    image->zOrder = first->zOrder;
    image->wrapMode = first->wrapMode;
    image->runProperties = first->runProperties;
    image->fromDrawing = true;
    return image;
}

} // namespace qv
