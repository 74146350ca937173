/*
 * Builds small paths and checks what QVPath derives from them: boxes, winding, rectangles,
 * triangles, subpaths, and VML, SVG and description text. A path is a growing array of elements,
 * and several answers are kept in it after the first call. Much of the testing is about which kept
 * answers a later append, copy or transform must discard: boxes and the rectangle mark follow the
 * change, the winding direction does not. Arrays, copies and strings come back with a reference
 * that the test has to release.
 */
#include "foundation/QVArray.h"
#include "foundation/QVPath.h"
#include "foundation/QVString.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

using namespace qv;

namespace {

// Owns a path for the length of a test.
struct PathHolder {
    QVPath* path = new QVPath();
    ~PathHolder() { path->release(); }
    // Gives direct access to the path's members with p->, while p.path is passed to the free
    // functions.
    QVPath* operator->() const { return path; }
};

// Steps of a path written as text: "M x y", "L x y", "C x1 y1 x2 y2 x y", "Z".
struct Step {
    char op;
    // Numbers left out of a braced step are zero, which is why a close can be written with empty
    // braces.
    float v[6];
};

void build(QVPath* path, std::initializer_list<Step> steps)
{
    for (const Step& s : steps) {
        // The results of the append calls are not looked at here, so a test about a refused append
        // has to call the method itself.
        switch (s.op) {
        case 'M': path->moveTo(s.v[0], s.v[1]); break;
        case 'L': path->lineTo(s.v[0], s.v[1]); break;
        case 'C': path->curveTo(s.v[0], s.v[1], s.v[2], s.v[3], s.v[4], s.v[5]); break;
        case 'Z': path->close(); break;
        }
    }
}

// Appends a quadratic curve directly: nothing in the program builds one
// through an append call, but every operation must handle it.
void appendQuad(QVPath* path, float cx, float cy, float x, float y)
{
    // Room for one more element must exist before the raw write below. The write goes round the
    // append methods and whatever they do to kept answers, so the tests call this before anything
    // has been measured.
    path->ensureCapacity(1);
    path->elements[path->count++] = {QVPathElementQuadCurveTo, cx, cy, x, y, 0, 0};
}

std::string text(QVString* s)
{
    // The bytes are copied before the release, which may destroy the string. The caller's
    // reference is used up, so a fresh result can be passed in directly.
    std::string result = s->bytes ? std::string(s->bytes, static_cast<size_t>(s->length)) : std::string();
    s->release();
    return result;
}

QVPath* subpathAt(QVArray* array, int index)
{
    // The pointer is borrowed from the array and must not be used after the array is released.
    return static_cast<QVPath*>(array->objectAtIndex(index));
}

} // namespace

TEST(QVPathTest, AppendRules)
{
    PathHolder p;
    // An empty path has no current point, so everything but a moveTo is refused and nothing is
    // stored.
    EXPECT_FALSE(p->lineTo(1, 1));
    EXPECT_FALSE(p->close());
    EXPECT_FALSE(p->curveTo(1, 1, 2, 2, 3, 3));
    EXPECT_EQ(p->count, 0);

    EXPECT_TRUE(p->moveTo(0, 0));
    EXPECT_FALSE(p->moveTo(5, 5)); // the earlier moveTo stays
    ASSERT_EQ(p->count, 1);
    EXPECT_EQ(p->elements[0].x1, 0);

    EXPECT_TRUE(p->lineTo(10, 0));
    EXPECT_TRUE(p->close());
    // The second close in a row reports success but adds nothing, which is why the count is 3 and
    // not 4.
    EXPECT_TRUE(p->close());
    EXPECT_EQ(p->count, 3);
    // A close carries the previous element's point.
    EXPECT_EQ(p->elements[2].type, QVPathElementClose);
    EXPECT_EQ(p->elements[2].x1, 10);

    // After a line, a new moveTo starts a new subpath.
    EXPECT_TRUE(p->moveTo(20, 20));
    // subpathStart is the index of the moveTo that opened the current subpath, here the fourth
    // element.
    EXPECT_EQ(p->subpathStart, 3);
}

TEST(QVPathTest, UnusedElementFieldsAreZero)
{
    PathHolder p;
    // Dirty storage first, so stale values would show.
    p->ensureCapacity(4);
    // The fill pattern sits in the storage that the three appends below write to, so a field they
    // leave alone would keep it and not read as zero.
    std::memset(p->elements, 0x7F, sizeof(QVPathElement) * 4);
    build(p.path, {{'M', {1, 2}}, {'L', {3, 4}}, {'Z', {}}});
    for (int i = 0; i < 2; ++i) {
        const QVPathElement& e = p->elements[i];
        EXPECT_EQ(e.x2, 0);
        EXPECT_EQ(e.y2, 0);
        EXPECT_EQ(e.x3, 0);
        EXPECT_EQ(e.y3, 0);
    }
    QVPath* copy = p->copy();
    // The comparison covers whole elements byte by byte, so unused fields have to match in the
    // copy as well.
    EXPECT_EQ(std::memcmp(copy->elements, p->elements, sizeof(QVPathElement) * 3), 0);
    // A copy has room for its elements alone.
    EXPECT_EQ(copy->capacity, 3);
    copy->release();
}

TEST(QVPathTest, GrowsInDoublingSteps)
{
    PathHolder p;
    p->moveTo(0, 0);
    EXPECT_EQ(p->capacity, 8);
    // Together with the moveTo these seven lines fill all 8 places, so the capacity must not have
    // grown yet.
    for (int i = 1; i < 8; ++i)
        p->lineTo(static_cast<float>(i), 0);
    EXPECT_EQ(p->capacity, 8);
    p->lineTo(99, 0); // the 9th element
    EXPECT_EQ(p->capacity, 16);
    EXPECT_EQ(p->count, 9);
    // The element that caused the growth has to land in the new storage.
    EXPECT_EQ(p->elements[8].x1, 99);
}

TEST(QVPathTest, CopyKeepsEverythingButTheWindingCache)
{
    PathHolder p;
    p->addRect(0, 0, 10, 10);
    p->close();
    p->fillMode = 1;
    p->transform = {2, 0, 0, 2, 1, 1};
    // This call and the next fill the two caches before the copy is made; otherwise the checks on
    // them below would prove nothing.
    ASSERT_NE(p->windingDirection(), 0);
    ASSERT_TRUE(p->isRectangle(0.1f));
    QVPath* c = p->copy();
    EXPECT_EQ(c->count, 5);
    EXPECT_EQ(c->subpathStart, 0);
    EXPECT_EQ(c->fillMode, 1);
    EXPECT_EQ(c->transform.a, 2);
    EXPECT_EQ(c->shapeCache, QVPath::kShapeRectangle);
    // 0 means that the winding has not been worked out, so the copy will compute it again when
    // asked.
    EXPECT_EQ(c->windingCache, 0);
    c->release();
}

TEST(QVPathTest, BoundingBoxIncludesControlPoints)
{
    PathHolder p;
    build(p.path, {{'M', {0, 0}}, {'C', {0, 10, 10, 10, 10, 0}}});
    const QVRect box = p->boundingBox();
    EXPECT_EQ(box.origin.x, 0);
    EXPECT_EQ(box.origin.y, 0);
    // The curve itself only rises to 7.5, so a height of 10 shows that the control points are
    // measured and not the curve.
    EXPECT_EQ(box.size.width, 10);
    EXPECT_EQ(box.size.height, 10);

    PathHolder empty;
    EXPECT_EQ(empty->boundingBox().size.width, 0);

    PathHolder q;
    build(q.path, {{'M', {5, 5}}, {'L', {-5, 8}}});
    appendQuad(q.path, 20, -3, 0, 0);
    const QVRect b = q->boundingBox();
    EXPECT_EQ(b.origin.x, -5);
    EXPECT_EQ(b.origin.y, -3);
    // The points run from -5 to 20 in x and from -3 to 8 in y. The largest x and the smallest y
    // both come from the quadratic curve's control point.
    EXPECT_EQ(b.size.width, 25);
    EXPECT_EQ(b.size.height, 11);
}

// The box under a transform comes from the path's kept box when the
// transform keeps the axes apart: it must equal the mapped copy's box, and
// follow the path when it grows or is moved in place.
TEST(QVPathTest, BoxUnderATransformIsTheMappedCopysBoxAndFollowsChanges)
{
    // These are the sine and cosine of 30 degrees. In the last transform they mix x and y, and
    // mapping the corners of a kept box would then give a larger box than mapping the points.
    const float turn = 0.5f, cosine = 0.8660254f;
    const QVAffineTransform transforms[] = {
        QVAffineTransformIdentity,
        {1, 0, 0, -1, 0, 792},           // page flip
        {-2.5f, 0, 0, 0.3f, 7.1f, -3},   // mirrored scale
        {0, 1, -1, 0, 612, 0},           // quarter turn
        {cosine, turn, -turn, cosine, 10, 20},
    };
    PathHolder p;
    build(p.path, {{'M', {1.3f, 2.7f}}, {'C', {-4, 9.1f, 12.5f, 30, 6, 5}}, {'Z', {}}, {'M', {100, -3}}, {'L', {90, 4.4f}}});
    appendQuad(p.path, 55, 66.6f, 50, 50);
    auto expectSameBox = [&](const char* when) {
        for (const QVAffineTransform& t : transforms) {
            // The mapped copy is measured from its own points and serves as the reference. The
            // comparison is exact, so the short way must round as the mapping of each point does.
            QVPath* mapped = p->copyByApplyingTransform(t);
            const QVRect expected = mapped->boundingBox();
            mapped->release();
            const QVRect box = p->boundingBoxApplyingTransform(t);
            EXPECT_EQ(box.origin.x, expected.origin.x) << when << " a=" << t.a << " b=" << t.b;
            EXPECT_EQ(box.origin.y, expected.origin.y) << when << " a=" << t.a << " b=" << t.b;
            EXPECT_EQ(box.size.width, expected.size.width) << when << " a=" << t.a << " b=" << t.b;
            EXPECT_EQ(box.size.height, expected.size.height) << when << " a=" << t.a << " b=" << t.b;
        }
    };
    expectSameBox("first");
    // The new point lies far outside the old box, so a stale box would fail under each of the
    // transforms.
    p->lineTo(400, -250);
    expectSameBox("grown");
    // Moving the path in place changes no element count, so a box checked by count alone would go
    // unnoticed as stale.
    p->applyTransform(0.5f, 0, 0, 2, -1, 1);
    expectSameBox("moved");

    PathHolder empty;
    EXPECT_EQ(empty->boundingBoxApplyingTransform(transforms[1]).size.width, 0);
}

TEST(QVPathTest, SubpathBoxesHoldEachSubpathsElementsAndPoints)
{
    PathHolder p;
    build(p.path, {{'M', {0, 0}}, {'L', {10, 0}}, {'C', {12, 5, 15, -8, 10, 10}}, {'Z', {}},
                   {'M', {50, 50}}, {'L', {40, 60}}});
    const std::vector<QVPath::SubpathBox>& boxes = p->subpathBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].first, 0);
    // The range is half open: elements 0 to 3 belong to the first subpath, and 4 is where the next
    // one begins.
    EXPECT_EQ(boxes[0].end, 4);
    EXPECT_EQ(boxes[0].box.origin.x, 0);
    EXPECT_EQ(boxes[0].box.origin.y, -8); // a control point
    EXPECT_EQ(boxes[0].box.size.width, 15);
    // The y values reach from the control point at -8 to the end point at 10.
    EXPECT_EQ(boxes[0].box.size.height, 18);
    EXPECT_EQ(boxes[1].first, 4);
    EXPECT_EQ(boxes[1].end, 6);
    EXPECT_EQ(boxes[1].box.origin.x, 40);
    EXPECT_EQ(boxes[1].box.size.height, 10);

    // A path that grows is measured again.
    p->lineTo(45, 80);
    // The boxes are asked for again after the append, and the reference taken earlier is left
    // alone, because the list may have been rebuilt. The height is now 80 - 50 = 30.
    ASSERT_EQ(p->subpathBoxes().size(), 2u);
    EXPECT_EQ(p->subpathBoxes()[1].end, 7);
    EXPECT_EQ(p->subpathBoxes()[1].box.size.height, 30);
}

TEST(QVPathTest, SubpathsMeetingRegionFindWhatAWalkOverEverySubpathFinds)
{
    // Many small figures, a few wide ones, one that touches only by an edge,
    // and one not finite; the grid must find exactly what testing every
    // subpath's mapped box finds, under transforms that keep the axes apart
    // (the grid) and others (the walk).
    PathHolder p;
    // A fixed seed with unsigned arithmetic, which wraps by definition, gives the same figures in
    // each run, so a failure can be repeated.
    unsigned seed = 12345;
    auto next = [&seed](float range) {
        seed = seed * 1103515245u + 12345u;
        return static_cast<float>((seed >> 8) % 100000) / 100000.0f * range;
    };
    for (int i = 0; i < 600; ++i) {
        // Every fiftieth figure may be up to 500 wide, which makes 12 wide ones among 600. The
        // others stay below 12 in both directions.
        const float x = next(600), y = next(800), w = i % 50 == 0 ? next(500) : next(12), h = next(12);
        build(p.path, {{'M', {x, y}}, {'C', {x + w, y, x + w, y + h, x, y + h}}, {'Z', {}}});
    }
    // Each random figure is one subpath, so this rectangle has index 600 and the infinite line
    // after it 601. The checks below rely on both numbers.
    build(p.path, {{'M', {100, 100}}, {'L', {200, 100}}, {'L', {200, 150}}, {'Z', {}}});
    build(p.path, {{'M', {0, 0}}, {'L', {std::numeric_limits<float>::infinity(), 10}}});
    const std::vector<QVPath::SubpathBox>& boxes = p->subpathBoxes();
    const QVAffineTransform transforms[] = {
        {1, 0, 0, 1, 0, 0},           {2.5f, 0, 0, -2.5f, 17.25f, 1980.5f}, {0, 1, -1, 0, 792, 0},
        {0.7071f, 0.7071f, -0.7071f, 0.7071f, 3, 4}, {0, 0, 0, 1, 5, 5},   {1e-6f, 0, 0, 1e-6f, 0.3f, 0.1f},
    };
    std::vector<int32_t> found;
    for (const QVAffineTransform& t : transforms) {
        for (int k = 0; k < 60; ++k) {
            // Regions in the mapped space: small and large, some the edge of
            // the rectangle figure exactly.
            const QVRect mappedBox = QVRectApplyAffineTransform(boxes[600].box, t);
            // Region 0 starts exactly at the rectangle's right edge and has to count as touching.
            // The other regions draw random numbers inside braces, which C++ evaluates from left
            // to right, so the sequence does not depend on the compiler.
            QVRect region = k == 0 ? QVRect{{QVRectGetMaxX(mappedBox), QVRectGetMinY(mappedBox)}, {5, 5}}
                                   : QVRectApplyAffineTransform({{next(700) - 50, next(900) - 50}, {next(k % 3 ? 20 : 400), next(30)}}, t);
            std::vector<int32_t> expected;
            for (int32_t i = 0; i < static_cast<int32_t>(boxes.size()); ++i) {
                const QVRect m = QVRectApplyAffineTransform(boxes[static_cast<size_t>(i)].box, t);
                const bool finite = std::isfinite(m.origin.x) && std::isfinite(m.origin.y) &&
                                    std::isfinite(m.size.width) && std::isfinite(m.size.height);
                // A box that is not finite can't be placed, so it counts as meeting each region.
                // For the rest the comparisons are strict, so boxes that share just an edge meet.
                if (!finite ||
                    !(QVRectGetMaxX(m) < QVRectGetMinX(region) || QVRectGetMinX(m) > QVRectGetMaxX(region) ||
                      QVRectGetMaxY(m) < QVRectGetMinY(region) || QVRectGetMinY(m) > QVRectGetMaxY(region)))
                    expected.push_back(i);
            }
            // The same vector is passed each time, so the call must replace its old content. The
            // indices have to come in rising order, as the plain walk lists them.
            p->subpathsMeetingRegion(t, region, &found);
            EXPECT_EQ(found, expected) << "transform " << t.a << " " << t.b << " " << t.c << " " << t.d
                                       << ", region " << k;
        }
    }
    // A grown path is indexed again.
    build(p.path, {{'M', {5000, 5000}}, {'L', {5010, 5010}}});
    // Only the new figure is near (5001, 5001); index 601 is reported as well because its box is
    // infinite.
    p->subpathsMeetingRegion(transforms[0], {{5001, 5001}, {1, 1}}, &found);
    EXPECT_EQ(found, (std::vector<int32_t>{601, static_cast<int32_t>(p->subpathBoxes().size()) - 1}));
}

TEST(QVPathTest, ApplyTransformMapsEveryPointButCloses)
{
    PathHolder p;
    build(p.path, {{'M', {1, 1}}, {'C', {2, 2, 3, 3, 4, 4}}, {'Z', {}}});
    appendQuad(p.path, 5, 5, 6, 6);
    // The mark is set by hand, although the path is no rectangle, to see that the mapped copy
    // drops it.
    p->shapeCache = QVPath::kShapeRectangle;
    QVPath* moved = p->copyByApplyingTransform({2, 0, 0, 3, 10, 20});
    // The point (1, 1) becomes (2 * 1 + 10, 3 * 1 + 20) = (12, 23), and the curve's end point (4,
    // 4) becomes (18, 32).
    EXPECT_EQ(moved->elements[0].x1, 12);
    EXPECT_EQ(moved->elements[0].y1, 23);
    EXPECT_EQ(moved->elements[1].x3, 18);
    EXPECT_EQ(moved->elements[1].y3, 32);
    EXPECT_EQ(moved->elements[2].x1, p->elements[2].x1); // close untouched
    EXPECT_EQ(moved->elements[3].x2, 22);
    EXPECT_EQ(moved->shapeCache, 0);
    EXPECT_EQ(moved->transform.a, 1); // the stored transform is not applied
    EXPECT_EQ(p->elements[0].x1, 1);  // the original stays
    moved->release();
}

TEST(QVPathTest, IsRectangle)
{
    struct Row {
        const char* name;
        std::vector<Step> steps;
        bool expected;
    } rows[] = {
        {"closed rectangle", {{'M', {0, 0}}, {'L', {10, 0}}, {'L', {10, 5}}, {'L', {0, 5}}, {'Z', {}}}, true},
        {"first side vertical", {{'M', {0, 0}}, {'L', {0, 5}}, {'L', {10, 5}}, {'L', {10, 0}}, {'Z', {}}}, true},
        {"corner moved by 0.2", {{'M', {0, 0}}, {'L', {10, 0}}, {'L', {10.2f, 5}}, {'L', {0, 5}}, {'Z', {}}}, false},
        {"repeated point skipped",
         {{'M', {0, 0}}, {'L', {10, 0}}, {'L', {10.05f, 0.05f}}, {'L', {10, 5}}, {'L', {0, 5}}, {'Z', {}}},
         true},
        {"with a curve", {{'M', {0, 0}}, {'L', {10, 0}}, {'C', {10, 1, 10, 4, 10, 5}}, {'L', {0, 5}}, {'Z', {}}}, false},
        {"three points", {{'M', {0, 0}}, {'L', {10, 0}}, {'L', {10, 5}}, {'Z', {}}}, false},
        {"nine elements",
         {{'M', {0, 0}}, {'L', {5, 0}}, {'L', {10, 0}}, {'L', {10, 2}}, {'L', {10, 5}}, {'L', {5, 5}}, {'L', {0, 5}},
          {'L', {0, 2}}, {'Z', {}}},
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PathHolder p;
        // build() takes an initializer list, which can't be made from a vector, so the steps go in
        // one at a time.
        for (const Step& s : row.steps)
            build(p.path, {s});
        // With a tolerance of 0.1 a corner that is off by 0.2 fails, while a point 0.05 from the
        // one before it is taken as a repeat. The row of nine elements is refused although all its
        // points lie on a rectangle's outline.
        EXPECT_EQ(p->isRectangle(0.1f), row.expected);
        // Only a positive answer is kept; a refusal leaves the cache at 0.
        EXPECT_EQ(p->shapeCache, row.expected ? QVPath::kShapeRectangle : 0);
    }

    // Appending forgets a known rectangle.
    PathHolder p;
    p->addRect(0, 0, 10, 5);
    ASSERT_TRUE(p->isRectangle(0.1f));
    p->lineTo(3, 3);
    EXPECT_EQ(p->shapeCache, 0);
}

TEST(QVPathTest, WindingDirection)
{
    PathHolder empty;
    // With nothing to measure, the answer falls back to counter-clockwise, as it does below for a
    // polygon of two points.
    EXPECT_EQ(empty->windingDirection(), QVPath::kWindingCounterClockwise);

    PathHolder one;
    one->addRect(0, 0, 10, 10); // counter-clockwise with y up
    one->close();
    const int32_t single = one->windingDirection();

    PathHolder same;
    same->addRect(0, 0, 10, 10);
    same->close();
    same->addRect(20, 20, 5, 5);
    same->close();
    EXPECT_EQ(same->windingDirection(), single);

    PathHolder opposite;
    opposite->addRect(0, 0, 10, 10);
    opposite->close();
    // This inner square goes up, right and then down, against the outer one, so the two subpaths
    // disagree and the result is mixed.
    build(opposite.path, {{'M', {2, 2}}, {'L', {2, 8}}, {'L', {8, 8}}, {'L', {8, 2}}, {'Z', {}}});
    EXPECT_EQ(opposite->windingDirection(), QVPath::kWindingMixed);
    EXPECT_NE(single, QVPath::kWindingMixed);

    // Kept once computed, even when the path grows afterwards.
    build(one.path, {{'M', {2, 2}}, {'L', {2, 8}}, {'L', {8, 8}}, {'L', {8, 2}}, {'Z', {}}});
    // The added square would make the answer mixed if it were computed now. Unlike the rectangle
    // mark, the winding survives an append, so it should be asked for only once the path is
    // complete.
    EXPECT_EQ(one->windingDirection(), single);

    const QVPoint clockwise[] = {{0, 0}, {0, 10}, {10, 10}, {10, 0}};
    // Up, right, down is clockwise with y up; the shoelace sum of these corners is -200, and the
    // negative sign means clockwise.
    EXPECT_EQ(qv_polygonOrientation(clockwise, 4), QVPath::kWindingClockwise);
    EXPECT_EQ(qv_polygonOrientation(clockwise, 2), QVPath::kWindingCounterClockwise);
}

TEST(QVPathTest, Subpaths)
{
    PathHolder p;
    p->fillMode = 1;
    p->transform = {1, 0, 0, -1, 0, 100};
    build(p.path, {{'M', {0, 0}}, {'L', {10, 0}}, {'Z', {}}, {'M', {20, 20}}, {'C', {21, 21, 22, 22, 23, 23}}});
    appendQuad(p.path, 30, 31, 32, 33);
    QVArray* parts = p->subpaths();
    ASSERT_EQ(parts->count(), 2);
    QVPath* first = subpathAt(parts, 0);
    QVPath* second = subpathAt(parts, 1);
    // The array holds the only reference to each part, so releasing the array at the end frees
    // them too.
    EXPECT_EQ(first->retainCount(), 1);
    EXPECT_EQ(first->count, 3);
    // Each part takes over the fill mode and the transform of the whole path, so it can be drawn
    // by itself.
    EXPECT_EQ(first->fillMode, 1);
    EXPECT_EQ(first->transform.ty, 100);
    ASSERT_EQ(second->count, 3);
    // The quadratic curve becomes a cubic one with its end point repeated.
    const QVPathElement& q = second->elements[2];
    EXPECT_EQ(q.type, QVPathElementCurveTo);
    EXPECT_EQ(q.x1, 30);
    EXPECT_EQ(q.x2, 32);
    EXPECT_EQ(q.x3, 32);
    EXPECT_EQ(q.y3, 33);
    parts->release();
}

TEST(QVPathTest, AxisAlignedSubpaths)
{
    PathHolder p;
    p->addRect(0, 0, 10, 10);
    p->addRect(20, 0, 5, 5);
    // The flag decides whether each part ends with a close: five elements with it, four without.
    QVArray* parts = p->axisAlignedSubpaths(true);
    ASSERT_NE(parts, nullptr);
    ASSERT_EQ(parts->count(), 2);
    for (int i = 0; i < 2; ++i) {
        QVPath* s = subpathAt(parts, i);
        EXPECT_EQ(s->count, 5);
        EXPECT_EQ(s->elements[4].type, QVPathElementClose);
    }
    parts->release();

    QVArray* open = p->axisAlignedSubpaths(false);
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(subpathAt(open, 0)->count, 4);
    open->release();

    // A near-vertical line within 0.01 still counts as vertical.
    PathHolder nearly;
    build(nearly.path, {{'M', {0, 0}}, {'L', {0.005f, 10}}});
    QVArray* ok = nearly->axisAlignedSubpaths(true);
    EXPECT_NE(ok, nullptr);
    // A failed EXPECT does not end the test, so ok could be null here, and the free function is
    // used in place of a member call.
    qv_release(ok);

    PathHolder diagonal;
    diagonal->addRect(0, 0, 10, 10);
    build(diagonal.path, {{'M', {20, 20}}, {'L', {30, 30}}});
    // One slanted segment rejects the whole path, even though the rectangle before it would pass.
    EXPECT_EQ(diagonal->axisAlignedSubpaths(true), nullptr);

    PathHolder curved;
    build(curved.path, {{'M', {0, 0}}, {'C', {0, 1, 0, 2, 0, 3}}});
    // All points of this curve lie on x = 0, but a curve is refused whatever its shape.
    EXPECT_EQ(curved->axisAlignedSubpaths(false), nullptr);

    PathHolder empty;
    QVArray* none = empty->axisAlignedSubpaths(true);
    // Null means that some segment doesn't fit. An empty path has none, so the result is an empty
    // array, which still has to be released.
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->count(), 0);
    none->release();
}

TEST(QVPathTest, ContainsTriangle)
{
    struct Row {
        const char* name;
        std::vector<Step> steps;
        bool expected;
    } rows[] = {
        {"arrow head", {{'M', {0, 0}}, {'L', {4, 0}}, {'L', {2, 3}}, {'Z', {}}}, true},
        {"closed by a line", {{'M', {0, 0}}, {'L', {4, 0}}, {'L', {2, 3}}, {'L', {0, 0}}}, true},
        {"too small", {{'M', {0, 0}}, {'L', {1, 0}}, {'L', {0.5f, 1}}, {'Z', {}}}, false},
        {"square", {{'M', {0, 0}}, {'L', {10, 0}}, {'L', {10, 10}}, {'L', {0, 10}}, {'Z', {}}}, false},
        {"open", {{'M', {0, 0}}, {'L', {4, 0}}, {'L', {2, 3}}}, false},
        {"curve", {{'M', {0, 0}}, {'C', {1, 1, 2, 2, 4, 0}}, {'L', {2, 3}}, {'Z', {}}}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PathHolder p;
        for (const Step& s : row.steps)
            build(p.path, {s});
        // The outline has to return to its start, either by a close or by a line back to the first
        // point; three points left open are refused.
        EXPECT_EQ(p->containsTriangle(), row.expected);
    }
    // The first argument is the least side length. The sides here are 4 and twice about 3.61, all
    // above 1.5.
    EXPECT_EQ(qv_isTriangleCorner(1.5f, {0, 0}, {4, 0}, {2, 3}), 1);
    // Two short sides fail even when the third is long enough.
    EXPECT_EQ(qv_isTriangleCorner(1.5f, {0, 0}, {2.9f, 0}, {1.45f, 0.1f}), 0);
    // The two slanted sides are about 1.453 long, just under 1.5, so the same corners pass once
    // the limit is 0.
    EXPECT_EQ(qv_isTriangleCorner(0, {0, 0}, {2.9f, 0}, {1.45f, 0.1f}), 1);
}

TEST(QVPathTest, IsBentPolyline)
{
    struct Row {
        const char* name;
        std::vector<Step> steps;
        bool expected;
    } rows[] = {
        // Axis-aligned turns don't count: the callers look for slanted strokes.
        {"axis-aligned elbow", {{'M', {0, 0}}, {'L', {50, 0}}, {'L', {50, 40}}, {'L', {80, 40}}}, false},
        {"slanted middle segment", {{'M', {0, 0}}, {'L', {50, 50}}, {'L', {50, 100}}}, true},
        {"slanted last segment only", {{'M', {0, 0}}, {'L', {50, 0}}, {'L', {80, 40}}}, false},
        {"only the last subpath counts",
         {{'M', {0, 0}}, {'L', {50, 50}}, {'L', {50, 100}}, {'M', {0, 0}}, {'L', {50, 0}}, {'L', {100, 0}}},
         false},
        {"two elements", {{'M', {0, 0}}, {'L', {50, 0}}}, false},
        {"curve", {{'M', {0, 0}}, {'L', {50, 0}}, {'C', {60, 0, 70, 10, 70, 20}}}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PathHolder p;
        for (const Step& s : row.steps)
            build(p.path, {s});
        // A slanted segment has to be followed by another one to count, which is why the row that
        // slants only at its end fails. Only the last subpath is judged, so a bent figure before
        // it makes no difference.
        EXPECT_EQ(p->isBentPolyline(3.0f), row.expected);
    }
}

TEST(QVPathTextTest, VML)
{
    PathHolder square;
    build(square.path, {{'M', {0, 0}}, {'L', {10, 0}}, {'L', {10, 10}}, {'Z', {}}});
    EXPECT_EQ(text(qv_pathVMLString(square.path, 1)), "m0,0l10,0l10,10x");

    PathHolder scaled;
    build(scaled.path, {{'M', {1, 2}}, {'L', {3, 4}}});
    // The second argument multiplies each coordinate before it is written, so (1, 2) becomes
    // 20,40.
    EXPECT_EQ(text(qv_pathVMLString(scaled.path, 20)), "m20,40l60,80");

    PathHolder curves;
    // VML coordinates are rounded to whole numbers: 0.4 is written as 0 and 0.6 as 1.
    build(curves.path, {{'M', {0.4f, 0.6f}}, {'C', {1, 2, 3, 4, 5, 6}}, {'Z', {}}, {'M', {9, 9}}});
    appendQuad(curves.path, 7, 8, 9, 10);
    // The second moveTo is pending when the quadratic curve comes.
    EXPECT_EQ(text(qv_pathVMLString(curves.path, 1)), "m0,1c1,2,3,4,5,6xm9,9c7,8,9,10");

    // A trailing moveTo is never written; a moveTo replaced by another neither.
    PathHolder trailing;
    build(trailing.path, {{'M', {0, 0}}, {'L', {1, 1}}, {'M', {5, 5}}});
    // A moveTo is held back until something is drawn from it, so the one at the end leaves no
    // trace.
    EXPECT_EQ(text(qv_pathVMLString(trailing.path, 1)), "m0,0l1,1");
}

TEST(QVPathTextTest, SVG)
{
    PathHolder curve;
    build(curve.path, {{'M', {1, 2}}, {'C', {3, 4, 5, 6, 7, 8}}, {'Z', {}}});
    EXPECT_EQ(text(qv_pathSVGString(curve.path, 1)), "M 1.0000 2.0000C 3.0000 4.0000 5.0000 6.0000 7.0000 8.0000 Z ");

    PathHolder lines;
    build(lines.path, {{'M', {0.5f, 0.25f}}, {'L', {1.125f, -2}}, {'M', {9, 9}}});
    // SVG keeps four decimals after scaling: 1.125 * 2 is written as 2.2500. The moveTo at the end
    // is dropped as in VML.
    EXPECT_EQ(text(qv_pathSVGString(lines.path, 2)), "M 1.0000 0.5000 L 2.2500 -4.0000 ");

    PathHolder quad;
    quad->moveTo(0, 0);
    appendQuad(quad.path, 1.4f, 2.6f, 3, 4);
    // The coordinates of a quadratic curve are rounded to whole numbers, unlike those of lines and
    // cubic curves: 1.4 becomes 1 and 2.6 becomes 3.
    EXPECT_EQ(text(qv_pathSVGString(quad.path, 1)), "M 0.0000 0.0000 Q 1 3 3 4 ");

    EXPECT_EQ(text(qv_pathSVGString(nullptr, 1)), "");
}

TEST(QVPathTextTest, NumbersMatchTheCLocaleWhateverTheProcessLocale)
{
    // Halves round to even exactly as printf does in the C locale.
    const float values[] = {0.5f, 1.5f, 2.5f, -0.4f, 22.5f, 1.25f, 1e7f, 0.00005f, 123.45678f, -3.99995f};
    std::string expectedVML, expectedSVG;
    PathHolder p;
    p->moveTo(0, 0);
    char buffer[64];
    for (float v : values) {
        p->lineTo(v, v);
        // The expected text is made before the locale is switched, so printf still writes a point.
        // It rounds 0.5 to 0, 1.5 to 2 and 2.5 to 2, and keeps the sign of -0.4 as "-0".
        std::snprintf(buffer, sizeof buffer, "l%0.0f,%0.0f", static_cast<double>(v), static_cast<double>(v));
        expectedVML += buffer;
        std::snprintf(buffer, sizeof buffer, "L %0.4f %0.4f ", static_cast<double>(v), static_cast<double>(v));
        expectedSVG += buffer;
    }
    expectedVML = "m0,0" + expectedVML;
    expectedSVG = "M 0.0000 0.0000 " + expectedSVG;

    const std::string saved = std::setlocale(LC_ALL, nullptr);
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
        GTEST_SKIP() << "de_DE.UTF-8 is not installed";
    const std::string vml = text(qv_pathVMLString(p.path, 1));
    const std::string svg = text(qv_pathSVGString(p.path, 1));
    // The locale goes back before anything is compared, so a failed check can't leave later tests
    // with decimal commas.
    std::setlocale(LC_ALL, saved.c_str());
    EXPECT_EQ(vml, expectedVML);
    EXPECT_EQ(svg, expectedSVG);
    // SVG numbers are separated by spaces here, so a comma could only be a decimal sign from the
    // locale.
    EXPECT_EQ(svg.find(','), std::string::npos);
}

TEST(QVPathTextTest, Description)
{
    PathHolder p;
    EXPECT_NE(std::string(p->pathDescription()).find("(null path)"), std::string::npos);
    p->fillMode = 1;
    build(p.path, {{'M', {0, 0}}, {'L', {1, 0}}, {'Z', {}}});
    EXPECT_STREQ(p->pathDescription(), "moveTo(0.000000, 0.000000) lineTo(1.000000, 0.000000) close() fillMode(EO) "
                                       "boundingBox(0.000000, 0.000000, 1.000000, 0.000000)");
    // A long path is cut off, never overruns the buffer.
    for (int i = 0; i < 2000; ++i)
        p->lineTo(123456.0f, 654321.0f);
    // The 2000 lines would need about 74,000 characters at 37 each, far more than the 10240 that
    // the text must stay below.
    EXPECT_LT(std::strlen(p->pathDescription()), 10240u);
}
