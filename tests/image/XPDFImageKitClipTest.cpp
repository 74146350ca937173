// Clipping in drawing contexts: the visibility test, clipped images, clipped
// paths, cropping and the conversions of paths to cairo paths.
#include "image/XPDFDrawingContext.h"
#include "image/XPDFImageKitDrawing.h"

#include "image/DrawingTestSupport.h"
#include "pdf/GfxPath.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <regex>
#include <sstream>

using namespace qv;
using namespace drawingtest;

namespace {

std::string describeRect(QVRect r)
{
    std::ostringstream out;
    out << r.origin.x << "," << r.origin.y << "," << r.size.width << "," << r.size.height;
    return out.str();
}

// The path cairo holds after a graphics path was laid on it, as text.
std::string cairoPathText(const XPDFGraphicsPath& path)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 4, 4);
    cairo_t* cr = cairo_create(surface);
    path.setOn(cr);
    cairo_path_t* copy = cairo_copy_path(cr);
    std::ostringstream out;
    for (int i = 0; i < copy->num_data; i += copy->data[i].header.length) {
        const cairo_path_data_t* d = &copy->data[i];
        const char* letters = "MLCZ";
        out << letters[d->header.type];
        for (int p = 1; p < d->header.length; ++p)
            out << (p > 1 ? ";" : "") << d[p].point.x << "," << d[p].point.y;
        out << " ";
    }
    out << (cairo_get_fill_rule(cr) == CAIRO_FILL_RULE_EVEN_ODD ? "even-odd" : "winding");
    cairo_path_destroy(copy);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return out.str();
}

// The image of these tests: 10 × 10, red above blue, placed upright at
// (20, 20, 40, 40) of a y-down context of 100 × 100.
constexpr QVAffineTransform kImagePlacement{40, 0, 0, -40, 20, 60};
const QVRect kImageRect{{20, 20}, {40, 40}};

class ClipTest : public DrawingTest {
protected:
    QVString* image()
    {
        if (!m_image)
            m_image = writeImage("source.png", 10, 10, kRed, kBlue);
        return m_image;
    }
    QVString* clipImage(const QVArray* clips, QVRect* frame, QVAffineTransform scale = QVAffineTransformIdentity,
                        QVRect content = kImageRect, const QVString* target = nullptr)
    {
        return XPDFClipImageInContextSize(100, 100, image(), scale, QVAffineTransformIdentity, kImagePlacement,
                                          content, clips, frame, "Im1", target ? target : folder);
    }

private:
    QVString* m_image = nullptr;
};

} // namespace

TEST_F(ClipTest, VisibilityAndWhetherClippingIsNeeded)
{
    struct Case {
        const char* name;
        QVArray* clips;
        QVRect content;
        bool visible;
        bool allRectangles;
        bool clipNotNeeded;
    };
    const QVPoint triangle[3] = {{0, 0}, {30, 0}, {0, 30}};
    auto around = [&](float cx, float cy) {
        // A triangle whose box is (cx - 15, cy - 15, 30, 30).
        return newPolygonPath({{cx - 15 + triangle[0].x, cy - 15 + triangle[0].y},
                               {cx - 15 + triangle[1].x, cy - 15 + triangle[1].y},
                               {cx - 15 + triangle[2].x, cy - 15 + triangle[2].y}});
    };
    const Case cases[] = {
        {"no clip paths", pathArray({}), rect(10, 10, 20, 20), true, true, true},
        {"outside the context", pathArray({}), rect(120, 10, 20, 20), false, false, false},
        {"rectangle with a 2-unit margin", pathArray({newRectPath(8, 8, 24, 24)}), rect(10, 10, 20, 20), true, true,
         true},
        {"rectangle 2.5 units inside", pathArray({newRectPath(12.5f, 10, 20, 20)}), rect(10, 10, 20, 20), true, true,
         false},
        {"two boxes that miss", pathArray({newRectPath(60, 60, 10, 10), newRectPath(80, 80, 10, 10)}),
         rect(10, 10, 20, 20), false, false, false},
        {"a clip line is passed over", pathArray({newPolygonPath({{0, 40}, {100, 40}})}), rect(10, 10, 20, 20), true,
         true, true},
        {"5 x 5 content in a triangle", pathArray({around(20, 20)}), rect(10, 10, 5, 5), true, false, true},
        {"6 x 6 content in a triangle", pathArray({around(20, 20)}), rect(10, 10, 6, 6), true, false, false},
        {"clip through its own transform", pathArray({newRectPath(0, 0, 12, 12, {2, 0, 0, 2, 8, 8})}),
         rect(10, 10, 20, 20), true, true, true},
    };
    for (const Case& c : cases) {
        bool all = true;
        bool notNeeded = true;
        EXPECT_EQ(XPDFClipIsContentVisibleInClipContext(100, 100, QVAffineTransformIdentity, c.clips, c.content, &all,
                                                        &notNeeded),
                  c.visible)
            << c.name;
        EXPECT_EQ(all, c.allRectangles) << c.name;
        EXPECT_EQ(notNeeded, c.clipNotNeeded) << c.name;
    }
    // The page transform applies after each path's own transform.
    QVArray* shifted = pathArray({newRectPath(0, 0, 20, 20)});
    EXPECT_FALSE(XPDFClipIsContentVisibleInClipContext(100, 100, QVAffineTransformMakeTranslation(50, 50), shifted,
                                                       rect(10, 10, 20, 20), nullptr, nullptr));
}

TEST_F(ClipTest, ImageThatNeedsNoClipComesBackUnchanged)
{
    image();
    const size_t before = fileCount();
    QVRect frame = rect(-1, -1, -1, -1);
    // A rectangle 2 units around the image, and a clip line that clips nothing.
    EXPECT_EQ(clipImage(pathArray({newRectPath(18, 18, 44, 44)}), &frame), image());
    EXPECT_EQ(clipImage(pathArray({newPolygonPath({{0, 10}, {100, 10}})}), &frame), image());
    // A clip (not a rectangle) whose bounds cover the whole context: drawn,
    // found to cover everything, and the input returned with the whole frame.
    EXPECT_EQ(clipImage(pathArray({newPolygonPath({{-10, -10}, {300, -10}, {-10, 300}})}), &frame), image());
    EXPECT_EQ(describeRect(frame), describeRect(rect(0, 0, 100, 100)));
    EXPECT_EQ(fileCount(), before);
    EXPECT_TRUE(messages.empty());
}

TEST_F(ClipTest, ImagesOutsideOrBelowAPixelGiveNothing)
{
    image();
    const size_t before = fileCount();
    QVRect frame{};
    EXPECT_EQ(clipImage(pathArray({newRectPath(70, 70, 10, 10)}), &frame), nullptr);
    EXPECT_EQ(clipImage(pathArray({}), &frame, QVAffineTransformIdentity, rect(150, 150, 10, 10)), nullptr);
    // A context that scales to no pixel at all.
    QVArray* triangle = pathArray({newPolygonPath({{20, 20}, {60, 20}, {20, 60}})});
    EXPECT_EQ(clipImage(triangle, &frame, QVAffineTransform{0, 0, 0, 1, 0, 0}), nullptr);
    // Clip bounds of 3 units at a tenth of a pixel per unit round to no pixel.
    QVArray* small = pathArray({newPolygonPath({{50, 50}, {53, 50}, {50, 53}})});
    EXPECT_EQ(clipImage(small, &frame, QVAffineTransformMakeScale(0.1f, 0.1f)), nullptr);
    // Two triangles whose boxes overlap but whose areas do not: nothing visible.
    QVArray* apart = pathArray({newPolygonPath({{20, 20}, {60, 20}, {20, 60}}),
                                newPolygonPath({{60, 60}, {60, 45}, {45, 60}})});
    EXPECT_EQ(clipImage(apart, &frame), nullptr);
    EXPECT_EQ(fileCount(), before);
}

TEST_F(ClipTest, ClippedImageShowsOnlyTheClippedPart)
{
    // A rectangle over the image's top half.
    QVRect frame{};
    QVString* top = clipImage(pathArray({newRectPath(20, 20, 40, 20)}), &frame);
    ASSERT_NE(top, nullptr);
    EXPECT_TRUE(std::regex_match(text(top), std::regex(scratch.path() + "/IMG_Im1_Clip_[0-9A-Z]{16}\\.PNG")))
        << text(top);
    EXPECT_EQ(describeRect(frame), describeRect(rect(20, 20, 40, 20)));
    Picture picture;
    ASSERT_TRUE(load(top, &picture));
    ASSERT_EQ(picture.width(), 40);
    ASSERT_EQ(picture.height(), 20);
    // (The image's rows are interpolated: the last row blends into blue.)
    for (int x : {0, 20, 39})
        for (int y : {0, 10, 16})
            EXPECT_TRUE(near(picture.at(x, y), kRed)) << x << "," << y << " " << describe(picture.at(x, y));

    // A triangle over the top-left half: the image's colours inside, clear
    // outside (the clip's own edge is not anti-aliased, but the image's
    // rows are interpolated, so pixels are tested away from both).
    QVString* corner = clipImage(pathArray({newPolygonPath({{20, 20}, {60, 20}, {20, 60}})}), &frame);
    ASSERT_NE(corner, nullptr);
    EXPECT_EQ(describeRect(frame), describeRect(rect(20, 20, 40, 40)));
    Picture triangle;
    ASSERT_TRUE(load(corner, &triangle));
    ASSERT_EQ(triangle.width(), 40);
    ASSERT_EQ(triangle.height(), 40);
    EXPECT_TRUE(near(triangle.at(3, 3), kRed)) << describe(triangle.at(3, 3));
    EXPECT_TRUE(near(triangle.at(30, 5), kRed)) << describe(triangle.at(30, 5));
    EXPECT_TRUE(near(triangle.at(3, 30), kBlue)) << describe(triangle.at(3, 30));
    EXPECT_EQ(triangle.at(35, 35), kClear);
    EXPECT_EQ(triangle.at(25, 25), kClear);

    // The frame is cut to the context.
    QVString* edge = XPDFClipImageInContextSize(50, 50, image(), QVAffineTransformIdentity, QVAffineTransformIdentity,
                                                kImagePlacement, kImageRect,
                                                pathArray({newPolygonPath({{20, 20}, {90, 20}, {20, 90}})}), &frame,
                                                nullptr, folder);
    ASSERT_NE(edge, nullptr);
    EXPECT_NE(text(edge).find("/IMG_Clipped_Clip_"), std::string::npos);
    EXPECT_EQ(describeRect(frame), describeRect(rect(20, 20, 30, 30)));
    EXPECT_TRUE(messages.empty());
}

TEST_F(ClipTest, FailedSaveIsReportedAndGivesNoPath)
{
    QVString* missing = QVString::stringWithCString((scratch.path() + "/no/such/folder").c_str());
    QVRect frame{};
    EXPECT_EQ(clipImage(pathArray({newRectPath(20, 20, 40, 20)}), &frame, QVAffineTransformIdentity, kImageRect,
                        missing),
              nullptr);
    ASSERT_EQ(messages.size(), 1u);
    // One line, with the system's reason.
    EXPECT_EQ(messages[0].rfind("Failed to save clipped image! " + text(missing) + "/IMG_Im1_Clip_", 0), 0u)
        << messages[0];
    EXPECT_NE(messages[0].find(".PNG: No such file or directory"), std::string::npos) << messages[0];
}

TEST_F(ClipTest, PathsAgainstTheirClip)
{
    // A horizontal hairline at y = 50 from x = 20 to 80, under a clip that
    // begins half a unit below it: only its line width makes it reach in.
    auto* line = new QVPath();
    line->moveTo(20, 50);
    line->lineTo(80, 50);
    QVArray* below = pathArray({newRectPath(0, 50.5f, 100, 20)});
    struct Case {
        float minimumSize;
        bool kept;
    };
    for (const Case& c : {Case{0, false}, Case{1, true}, Case{0.4f, false}}) {
        QVRect clipRect{};
        QVPath* result = XPDFClipPathInContextSize(100, 100, line, c.minimumSize, QVAffineTransformIdentity,
                                                   QVAffineTransformIdentity, QVAffineTransformIdentity, below,
                                                   &clipRect);
        EXPECT_EQ(result == line, c.kept) << c.minimumSize;
        EXPECT_TRUE(result == line || result == nullptr);
    }

    // A square path half under a triangle: kept, to be clipped to the
    // triangle's bounds grown by 2.
    QVPath* square = newRectPath(10, 10, 80, 80);
    QVRect clipRect{};
    QVArray* triangle = pathArray({newPolygonPath({{0, 0}, {50, 0}, {0, 50}})});
    EXPECT_EQ(XPDFClipPathInContextSize(100, 100, square, 1, QVAffineTransformIdentity, QVAffineTransformIdentity,
                                        QVAffineTransformIdentity, triangle, &clipRect),
              square);
    EXPECT_EQ(describeRect(clipRect), describeRect(rect(-2, -2, 54, 54)));
    // Far from its clip: null; a rectangle holding it: the path, untouched.
    EXPECT_EQ(XPDFClipPathInContextSize(100, 100, square, 1, QVAffineTransformIdentity, QVAffineTransformIdentity,
                                        QVAffineTransformIdentity, pathArray({newRectPath(95, 95, 5, 5)}), &clipRect),
              nullptr);
    clipRect = rect(7, 7, 7, 7);
    EXPECT_EQ(XPDFClipPathInContextSize(100, 100, square, 1, QVAffineTransformIdentity, QVAffineTransformIdentity,
                                        QVAffineTransformIdentity, pathArray({newRectPath(9, 9, 82, 82)}), &clipRect),
              square);
    EXPECT_EQ(describeRect(clipRect), describeRect(rect(7, 7, 7, 7)));
    // A rectangle that cuts it: the clip bounds grown by 2.
    EXPECT_EQ(XPDFClipPathInContextSize(100, 100, square, 1, QVAffineTransformIdentity, QVAffineTransformIdentity,
                                        QVAffineTransformIdentity, pathArray({newRectPath(30.4f, 0, 40, 100)}),
                                        &clipRect),
              square);
    EXPECT_EQ(describeRect(clipRect), describeRect(rect(28, -2, 44, 104)));
    line->release();
    square->release();
}

TEST_F(ClipTest, PathSeenThroughOneFigureOfAManyFigureClip)
{
    // A square under a clip of its own box and a clip of 400 small squares,
    // of which only one meets the box, by a sliver of 0.4 units at its right
    // edge (another lies far to the left, so the figures' box holds the
    // path): the path is kept while that figure meets it, dropped when it
    // moves 1.2 units out, at one and at four pixels a unit.
    QVPath* square = newRectPath(10, 10, 10, 10);
    for (const float scale : {1.0f, 4.0f}) {
        for (const float left : {19.6f, 20.8f}) {
            auto* figures = new QVPath();
            for (int i = 0; i < 400; ++i) {
                const float x = 30.0f + static_cast<float>(i % 20) * 3.0f;
                const float y = 30.0f + static_cast<float>(i / 20) * 3.0f;
                figures->addRect(x, y, 1, 1);
                figures->close();
            }
            // One far to the left, so the figures' box holds the path.
            figures->addRect(2, 2, 1, 1);
            figures->close();
            figures->addRect(left, 14, 0.8f, 2);
            figures->close();
            QVRect clipRect{};
            const QVPath* kept = XPDFClipPathInContextSize(
                100, 100, square, 1, QVAffineTransform{scale, 0, 0, scale, 0, 0}, QVAffineTransformIdentity,
                QVAffineTransformIdentity, pathArray({newRectPath(10, 10, 10, 10), figures}), &clipRect);
            EXPECT_EQ(kept == square, left < 20.0f) << scale << " " << left;
        }
    }
    square->release();
}

TEST(DrawingContextTest, PathConversions)
{
    QVAutoreleaseScope pool;
    auto* path = new QVPath();
    path->moveTo(0, 0);
    path->lineTo(10, 0);
    path->lineTo(10, 10);
    path->moveTo(20, 20);
    path->curveTo(30, 20, 30, 30, 20, 30);
    path->close();
    EXPECT_EQ(cairoPathText(*_XGraphicsPathCreateFromPath(path, false)),
              "M0,0 L10,0 L10,10 M20,20 C30,20;30,30;20,30 Z M20,20 winding");
    // Closing every figure closes the open one (cairo keeps no side that
    // only returns to the start before a close).
    EXPECT_EQ(cairoPathText(*_XGraphicsPathCreateFromPath(path, true)),
              "M0,0 L10,0 L10,10 Z M20,20 C30,20;30,30;20,30 Z M20,20 winding");
    path->fillMode = 1;
    EXPECT_EQ(cairoPathText(*_XGraphicsPathCreateFromPath(path, false)).substr(0, 4), "M0,0");
    EXPECT_NE(cairoPathText(*_XGraphicsPathCreateFromPath(path, false)).find("even-odd"), std::string::npos);
    EXPECT_EQ(_XGraphicsPathCreateFromPath(nullptr, true), nullptr);
    path->release();

    GfxPath gfx;
    gfx.moveTo(5, 5);
    gfx.close(); // a single point
    gfx.moveTo(0, 0);
    gfx.curveTo(1, 0, 2, 1, 2, 2);
    gfx.lineTo(0, 2);
    gfx.close();
    EXPECT_EQ(cairoPathText(*_XGraphicsPathCreateFromGfxPath(&gfx, true)), "M0,0 C1,0;2,1;2,2 L0,2 Z M0,0 even-odd");
    EXPECT_EQ(cairoPathText(*_XGraphicsPathCreateFromGfxPath(&gfx, false)).substr(0, 9), "M0,0 C1,0");
    EXPECT_EQ(_XGraphicsPathCreateFromGfxPath(nullptr, true), nullptr);
}

TEST(DrawingContextTest, CroppingKeepsPixelsInsideTheBitmap)
{
    cairo_surface_t* bitmap = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 10, 10);
    cairo_t* cr = cairo_create(bitmap);
    cairo_set_source_rgb(cr, 1, 0, 0);
    cairo_rectangle(cr, 5, 5, 5, 5);
    cairo_fill(cr);
    cairo_destroy(cr);
    cairo_surface_t* crop = XPDFImageKit_NewBitmapByCropping(bitmap, rect(5, 5, 10, 10));
    ASSERT_NE(crop, nullptr);
    EXPECT_EQ(cairo_image_surface_get_width(crop), 5);
    EXPECT_EQ(cairo_image_surface_get_height(crop), 5);
    const auto* pixels = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(crop));
    EXPECT_EQ(pixels[0], 0xFFFF0000u);
    cairo_surface_destroy(crop);
    EXPECT_EQ(XPDFImageKit_NewBitmapByCropping(bitmap, rect(20, 20, 5, 5)), nullptr);
    EXPECT_EQ(XPDFImageKit_NewBitmapByCropping(bitmap, rect(2, 2, 0.5f, 4)), nullptr);
    cairo_surface_destroy(bitmap);
}
