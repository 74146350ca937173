/*
 * Converts paths in both directions between GfxPath, made of subpaths whose points carry curve
 * flags, and QVPath, a flat list of typed elements, and compares the results. The paths are built
 * by hand or taken from a cairo page while a content driver runs it. Clip paths are converted as
 * an array, and each brings its fill rule and matrix along. Converted QVPath and QVArray objects
 * are wrapped in Owned, which releases them at the end of the scope.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include <GfxState.h>

#include "ContentDriver.h"
#include "PdfTestSupport.h"
#include "foundation/QVArray.h"
#include "foundation/QVPath.h"
#include "pdf/GfxStateExtension.h"
#include "pdf/XPDFPathBridge.h"

namespace {

using qv::QVPath;
using qv::QVPathElement;

// Owns a QVPath or QVArray handed over with retain count 1.
template <typename T>
struct Owned {
    // Takes over the caller's reference without retaining, so an object gets one wrapper only. The
    // pointer may be null, as for the empty array in PathArrayEdges.
    explicit Owned(T* object) : p(object) {}
    ~Owned() { qv::qv_release(p); }
    T* operator->() const { return p; }
    T* p;
};

// Reduces a path to its element kinds, so that its whole structure compares as one list; an open
// line from one point to another gives {M, L}. Coordinates are checked separately.
std::vector<int32_t> types(const QVPath* path)
{
    std::vector<int32_t> result;
    for (int i = 0; i < path->count; ++i)
        result.push_back(path->elements[i].type);
    return result;
}

constexpr int32_t M = qv::QVPathElementMoveTo;
constexpr int32_t L = qv::QVPathElementLineTo;
constexpr int32_t C = qv::QVPathElementCurveTo;
constexpr int32_t Z = qv::QVPathElementClose;

} // namespace

TEST(XPDFPathBridge, SinglePointSubpaths)
{
    qv::GfxPath path;
    path.moveTo(3, 4);
    path.close();  // a pending moveTo becomes a one-point subpath
    ASSERT_EQ(path.getNumSubpaths(), 1);
    // The second argument decides what happens to one-point subpaths: true drops them, leaving no
    // elements here, and false keeps them as a move and a close.
    Owned<QVPath> skipped(qv::XPDFPathCreateFromGfxPath(&path, true));
    EXPECT_EQ(skipped->count, 0);
    Owned<QVPath> kept(qv::XPDFPathCreateFromGfxPath(&path, false));
    EXPECT_EQ(types(kept.p), std::vector<int32_t>({M, Z}));
    EXPECT_EQ(kept->elements[0].x1, 3);
    EXPECT_EQ(qv::XPDFPathCreateFromGfxPath(nullptr, true), nullptr);
}

TEST(XPDFPathBridge, ClosedRectangleHasNoFourthLine)
{
    qv::GfxPath path;
    path.moveTo(0, 0);
    path.lineTo(10, 0);
    path.lineTo(10, 10);
    path.lineTo(0, 10);
    path.close();
    path.curveTo(5, 5, 6, 6, 7, 7);  // after a close: a new subpath from (0, 0)
    Owned<QVPath> converted(qv::XPDFPathCreateFromGfxPath(&path, true));
    // Four corners give only three lines, because Z itself draws the side from (0, 10) back to (0,
    // 0). The M after it is not in the calls above; the curve needs a start once the subpath is
    // closed.
    EXPECT_EQ(types(converted.p), std::vector<int32_t>({M, L, L, L, Z, M, C}));
    EXPECT_EQ(converted->elements[5].x1, 0);
    EXPECT_EQ(converted->elements[5].y1, 0);
    // A curve element keeps its end point in x3 and y3, after the two control points.
    EXPECT_EQ(converted->elements[6].x3, 7);
    EXPECT_EQ(converted->fillMode, 0);
}

TEST(XPDFPathBridge, MalformedCurveTailBecomesLines)
{
    qv::GfxPath path;
    path.moveTo(0, 0);
    path.lineTo(1, 1);
    qv::GfxSubpath* subpath = path.getSubpath(0);
    // A curve flag with only one point after it: no cubic segment fits.
    subpath->addPoint(2, 2, true);
    subpath->addPoint(3, 3, false);
    Owned<QVPath> converted(qv::XPDFPathCreateFromGfxPath(&path, true));
    // A cubic needs three points from the flag on, and only (2, 2) and (3, 3) are there. Each
    // becomes a line of its own, so no point is lost and (3, 3) ends up in element 3.
    EXPECT_EQ(types(converted.p), std::vector<int32_t>({M, L, L, L}));
    EXPECT_EQ(converted->elements[3].x1, 3);
}

TEST(XPDFPathBridge, ClipPathCarriesRuleAndCtm)
{
    PDFRectangle box(0, 0, 100, 100);
    // At 72 dpi, with the box at the origin, no rotation and no flip, the page matrix is the
    // identity, so the matrix concatenated next is read back unchanged from the clip.
    std::unique_ptr<qv::GfxStateExtension> ext(
        qv::GfxStateExtension::createPageState(72, 72, &box, 0, false));
    ext->concatCTM(2, 0, 0, -2, 5, 100);
    ext->moveTo(0, 0);
    ext->lineTo(10, 0);
    ext->lineTo(10, 10);
    ext->closePath();
    ext->saveClipPath(qv::kGfxFillRuleEvenOdd);
    // Empties the current path so that the second clip starts afresh. The first clip must already
    // be stored apart from it, since its four elements are checked afterwards.
    ext->clearPath();
    ext->moveTo(1, 1);
    ext->lineTo(2, 2);
    ext->saveClipPath(qv::kGfxFillRuleNonZero);

    Owned<qv::QVArray> clips(
        qv::XPDFPathArrayCreateFromGfxPaths(ext->clipPathArray(), ext->clipPathCount(), true));
    ASSERT_EQ(clips->count(), 2);
    auto* first = static_cast<QVPath*>(clips->objectAtIndex(0));
    auto* second = static_cast<QVPath*>(clips->objectAtIndex(1));
    // Even-odd becomes fill mode 1 and non-zero becomes 0.
    EXPECT_EQ(first->fillMode, 1);
    EXPECT_EQ(second->fillMode, 0);
    EXPECT_EQ(first->transform.a, 2);
    EXPECT_EQ(first->transform.d, -2);
    EXPECT_EQ(first->transform.tx, 5);
    EXPECT_EQ(first->transform.ty, 100);
    EXPECT_EQ(first->retainCount(), 1);  // held by the array alone
    EXPECT_EQ(types(first), std::vector<int32_t>({M, L, L, Z}));
}

TEST(XPDFPathBridge, PathArrayEdges)
{
    // A null array gives null, whereas a real array with count 0, as below, gives an empty
    // QVArray.
    Owned<qv::QVArray> empty(qv::XPDFPathArrayCreateFromGfxPaths(nullptr, 0, true));
    EXPECT_EQ(empty.p, nullptr);

    qv::GfxPath line;
    line.moveTo(0, 0);
    line.lineTo(1, 0);
    // The null entry is skipped and the repeated path is converted twice, so three entries give
    // two paths.
    qv::GfxPath* paths[] = {&line, nullptr, &line};
    Owned<qv::QVArray> none(qv::XPDFPathArrayCreateFromGfxPaths(paths, 0, true));
    ASSERT_NE(none.p, nullptr);
    EXPECT_EQ(none->count(), 0);
    Owned<qv::QVArray> two(qv::XPDFPathArrayCreateFromGfxPaths(paths, 3, true));
    EXPECT_EQ(two->count(), 2);
}

TEST(XPDFPathBridge, QuadraticBecomesCubicAndElementsRoundTrip)
{
    Owned<QVPath> path(new QVPath());
    path->moveTo(0, 0);
    // The quadratic element is written straight into the storage, so room for it has to be made
    // first and the count raised by hand.
    path->ensureCapacity(1);
    path->elements[path->count++] = QVPathElement{qv::QVPathElementQuadCurveTo, 5, 10, 10, 0, 0, 0};
    path->lineTo(20, 20);
    path->curveTo(21, 22, 23, 24, 25, 26);
    path->close();
    path->fillMode = 1;
    path->transform = qv::QVAffineTransform{2, 0, 0, 2, 0, 0};

    std::unique_ptr<qv::GfxPath> gfx(qv::XPDFGfxPathCreateFromPath(path.p));
    ASSERT_EQ(gfx->getNumSubpaths(), 1);
    const qv::GfxSubpath* subpath = gfx->getSubpath(0);
    // One start point, three for the converted quadratic, one for the line and three for the cubic
    // make 8. Closing sets the flag and adds no point, although (25, 26) is not the start.
    ASSERT_EQ(subpath->getNumPoints(), 8);
    EXPECT_TRUE(subpath->getCurve(1));
    // The quadratic's control point (5, 10) becomes the first cubic control, and its end (10, 0)
    // serves as both second control and end point.
    EXPECT_EQ(subpath->getX(1), 5);
    EXPECT_EQ(subpath->getY(1), 10);
    EXPECT_EQ(subpath->getX(2), 10);
    EXPECT_EQ(subpath->getY(2), 0);
    EXPECT_EQ(subpath->getX(3), 10);
    EXPECT_EQ(subpath->getY(3), 0);
    EXPECT_TRUE(subpath->isClosed());
    // Fill mode and transform are not carried over.
    EXPECT_EQ(gfx->fillRule, qv::kGfxFillRuleNone);
    EXPECT_EQ(gfx->clipCtm[0], 1);

    Owned<QVPath> back(qv::XPDFPathCreateFromGfxPath(gfx.get(), true));
    EXPECT_EQ(types(back.p), std::vector<int32_t>({M, C, L, C, Z}));
    EXPECT_EQ(back->elements[3].x3, 25);
    EXPECT_EQ(back->elements[3].y3, 26);
    EXPECT_EQ(qv::XPDFGfxPathCreateFromPath(nullptr), nullptr);
}

TEST(XPDFPathBridge, PathsOfACairoPage)
{
    pdftest::ScratchFolder folder;
    const std::string file = folder.file("shapes.pdf");
    ASSERT_TRUE(pdftest::makeCairoPdf(file, 200, 200, {[](cairo_t* cr) {
        cairo_arc(cr, 100, 100, 50, 0, 2 * M_PI);
        cairo_close_path(cr);
        cairo_clip(cr);
        cairo_move_to(cr, 80, 80);
        cairo_line_to(cr, 120, 80);
        cairo_curve_to(cr, 130, 90, 130, 110, 120, 120);
        cairo_close_path(cr);
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
        cairo_fill(cr);
    }}));
    auto doc = pdftest::openPdf(file);
    ASSERT_NE(doc, nullptr);
    pdftest::ContentDriver driver(doc.get(), 1);
    std::vector<std::vector<int32_t>> painted;
    std::vector<std::vector<int32_t>> clips;
    std::vector<float> clipTy;
    // Runs while the page is being interpreted. The converted objects are released when the
    // callback returns, so only element kinds and offsets are kept for the checks after run().
    driver.onPaint = [&](const qv::GfxStateExtension& ext) {
        Owned<QVPath> path(qv::XPDFPathCreateFromGfxPath(ext.path(), true));
        painted.push_back(types(path.p));
        Owned<qv::QVArray> array(
            qv::XPDFPathArrayCreateFromGfxPaths(ext.clipPathArray(), ext.clipPathCount(), true));
        for (int i = 0; i < array->count(); ++i) {
            auto* clip = static_cast<QVPath*>(array->objectAtIndex(i));
            clips.push_back(types(clip));
            clipTy.push_back(clip->transform.ty);
        }
    };
    driver.run();
    ASSERT_EQ(painted.size(), 1u);
    // The side from (120, 120) back to (80, 80) is left to Z, so only one line appears.
    EXPECT_EQ(painted[0], std::vector<int32_t>({M, L, C, Z}));
    // Must stop the test when no clip was seen, because back() on an empty vector is undefined.
    ASSERT_FALSE(clips.empty());
    // The circle: curves only, closed; saved under cairo's flipped CTM.
    const std::vector<int32_t>& circle = clips.back();
    EXPECT_EQ(circle.front(), M);
    EXPECT_EQ(circle.back(), Z);
    // A lower bound, as the number of curves used for the arc is cairo's choice.
    EXPECT_GE(std::count(circle.begin(), circle.end(), C), 4);
    // The page is 200 high, and flipping its y axis moves the origin up by that height.
    EXPECT_EQ(clipTy.back(), 200);
}
