// Pattern and shading pictures, from patterns and shadings of a PDF that
// cairo writes at test time.
#include "image/XPDFImageKitDrawing.h"

#include "image/DrawingTestSupport.h"
#include "image/XPDFDrawingContext.h"
#include "image/XPDFPatternPainting.h"
#include "pdf/GfxShadingMemo.h"
#include "pdf/GfxPath.h"
#include "pdf/XPDFScanner.h"

// Object.h first: it completes Dict itself.
#include <Object.h>
#include <Dict.h>
#include <Gfx.h>
#include <GfxState.h>
#include <GlobalParams.h>
#include <PDFDoc.h>
#include <Page.h>

#include <cairo-pdf.h>
#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <memory>
#include <regex>

using namespace qv;
using namespace drawingtest;

namespace {

// A 200 × 100 page: a rectangle (10, 10, 80, 80) filled with a 2 × 1 image
// (red, blue) repeated at 10 units per pixel; a linear gradient from red at
// x = 110 to blue at x = 190 painted with sh; a line stroked with that
// gradient (a shading pattern); a small square filled with a repeated group
// of vector content.
void writePatternPage(const std::string& path)
{
    // The surface is measured in points with y running down from the top, so the positions below
    // are distances from the page's upper left corner.
    cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), 200, 100);
    cairo_t* cr = cairo_create(surface);

    // An RGB24 pixel takes a whole 32-bit word with the upper byte unused, so the two words
    // written below fill the single row exactly.
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 2, 1);
    auto* pixels = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(image));
    pixels[0] = 0xFF0000;
    pixels[1] = 0x0000FF;
    // The pixels were written behind cairo's back; it has to be told before it uses the surface as
    // a source.
    cairo_surface_mark_dirty(image);
    cairo_pattern_t* tiles = cairo_pattern_create_for_surface(image);
    cairo_pattern_set_extend(tiles, CAIRO_EXTEND_REPEAT);
    // Nearest keeps the border between red and blue hard. A smoothing filter would blend the two
    // pixels when they are enlarged, and the tests compare the tile colours exactly.
    cairo_pattern_set_filter(tiles, CAIRO_FILTER_NEAREST);
    cairo_matrix_t matrix;
    // A cairo pattern matrix leads from user space to the pattern, so enlarging takes a factor
    // below one: user x = 10 becomes image x = 1. One image pixel thus covers 10 units and the
    // pair repeats every 20.
    cairo_matrix_init_scale(&matrix, 0.1, 0.1);
    cairo_pattern_set_matrix(tiles, &matrix);
    cairo_set_source(cr, tiles);
    cairo_rectangle(cr, 10, 10, 80, 80);
    cairo_fill(cr);
    // The context holds its own reference to the source it was given, so the pattern and its image
    // can be released here.
    cairo_pattern_destroy(tiles);
    cairo_surface_destroy(image);

    cairo_pattern_t* gradient = cairo_pattern_create_linear(110, 0, 190, 0);
    cairo_pattern_add_color_stop_rgb(gradient, 0, 1, 0, 0);
    cairo_pattern_add_color_stop_rgb(gradient, 1, 0, 0, 1);
    cairo_set_source(cr, gradient);
    cairo_rectangle(cr, 110, 10, 80, 80);
    cairo_fill(cr);
    // The line covers y = 93 to 97, clear of the rectangle above it, which ends at y = 90.
    cairo_set_line_width(cr, 4);
    cairo_move_to(cr, 110, 95);
    cairo_line_to(cr, 190, 95);
    cairo_stroke(cr);
    cairo_pattern_destroy(gradient);

    // What is drawn up to the pop is collected as a group and not painted on the page. It stays
    // vector content, which is what lets SetUp tell this tiling pattern from the one made of an
    // image.
    cairo_push_group(cr);
    cairo_set_source_rgb(cr, 0, 0.5, 0);
    cairo_rectangle(cr, 0, 0, 1, 1);
    cairo_fill(cr);
    cairo_pattern_t* group = cairo_pop_group(cr);
    cairo_pattern_set_extend(group, CAIRO_EXTEND_REPEAT);
    cairo_set_source(cr, group);
    cairo_rectangle(cr, 2, 2, 5, 5);
    cairo_fill(cr);
    cairo_pattern_destroy(group);

    cairo_destroy(cr);
    // Finishing writes out the rest of the PDF and closes it. The fixture opens the file as soon
    // as this function returns, so it must be complete by then.
    cairo_surface_finish(surface);
    cairo_surface_destroy(surface);
}

// Tells an image tile from a vector one by the pattern's own resources: true when an XObject
// listed there is an image. Only this one level is looked at; an image inside a nested form does
// not count.
bool hasImageXObject(GfxTilingPattern* pattern)
{
    Dict* resources = pattern->getResDict();
    if (!resources)
        return false;
    // The lookup follows an indirect reference. A missing entry comes back as a null object, fails
    // the dictionary test and so counts as no image.
    Object xobjects = resources->lookup("XObject");
    if (!xobjects.isDict())
        return false;
    for (int i = 0; i < xobjects.getDict()->getLength(); ++i) {
        Object entry = xobjects.getDict()->getVal(i);
        // The stream test has to come first, because only a stream has the dictionary that is
        // asked for the subtype.
        if (entry.isStream() && entry.streamGetDict()->lookup("Subtype").isName("Image"))
            return true;
    }
    return false;
}

// A closed rectangle of the interpreter's path kind.
std::unique_ptr<qv::GfxPath> rectanglePath(double x, double y, double w, double h)
{
    // Three lines are enough: closing the path adds the fourth side, back to (x, y).
    auto path = std::make_unique<qv::GfxPath>();
    path->moveTo(x, y);
    path->lineTo(x + w, y);
    path->lineTo(x + w, y + h);
    path->lineTo(x, y + h);
    path->close();
    return path;
}

// Rectangles are compared as text so that a failure shows all four numbers. std::to_string prints
// six decimals, so smaller differences do not count.
std::string describeRect(QVRect r)
{
    return std::to_string(r.origin.x) + "," + std::to_string(r.origin.y) + "," + std::to_string(r.size.width) + "," +
           std::to_string(r.size.height);
}

// Writes the cairo page anew for each test, opens it and sorts its patterns into members by their
// content, since the resource names are whatever cairo chose. The names are kept next to the
// patterns because the picture's file name contains them.
class PatternTest : public DrawingTest {
protected:
    // Both fixtures of this file need the global parameters; the check keeps the suite that runs
    // second from replacing those already in place.
    static void SetUpTestSuite()
    {
        if (!globalParams)
            globalParams = std::make_unique<GlobalParams>();
    }

    // An ASSERT that fails here leaves the method at once and the test body is not run, so the
    // tests may rely on the members being set.
    void SetUp() override
    {
        DrawingTest::SetUp();
        const std::string pdf = scratch.file("patterns.pdf");
        writePatternPage(pdf);
        doc = std::make_unique<PDFDoc>(std::make_unique<GooString>(pdf.c_str()));
        ASSERT_TRUE(doc->isOk());
        Page* page = doc->getPage(1);
        // 72 dpi in both directions, no rotation and not upside down: one device unit is one point
        // and y runs up, as in PDF space.
        state = std::make_unique<GfxState>(72.0, 72.0, page->getCropBox(), 0, false);
        resources = std::make_unique<GfxResources>(doc->getXRef(), page->getResourceDict(), nullptr);
        Object patterns = page->getResourceDict()->lookup("Pattern");
        ASSERT_TRUE(patterns.isDict());
        for (int i = 0; i < patterns.getDict()->getLength(); ++i) {
            const char* key = patterns.getDict()->getKey(i);
            std::unique_ptr<GfxPattern> pattern(resources->lookupPattern(key, nullptr, state.get()));
            ASSERT_NE(pattern, nullptr) << key;
            // PDF knows two pattern types, 1 for tiling and 2 for shading. What is left after this
            // branch is a tiling pattern, which the cast in the next one relies on.
            if (pattern->getType() == 2) {
                // The key belongs to the dictionary; assigning it to a std::string makes a copy
                // that outlives the local object.
                shadingPatternName = key;
                shadingPattern = std::move(pattern);
            } else if (hasImageXObject(static_cast<GfxTilingPattern*>(pattern.get()))) {
                imageTilingName = key;
                imageTiling = std::move(pattern);
            } else {
                vectorTilingName = key;
                vectorTiling = std::move(pattern);
            }
        }
        // A second pattern of the same kind would replace the first in the loop, so this checks
        // that each kind was found, not that it was found once.
        ASSERT_TRUE(shadingPattern && imageTiling && vectorTiling);
        Object shadings = page->getResourceDict()->lookup("Shading");
        ASSERT_TRUE(shadings.isDict());
        // The unique_ptr takes over the shading that the lookup returns. The first entry is taken
        // whatever its name, and the type check below makes sure it is an axial one.
        shading.reset(resources->lookupShading(shadings.getDict()->getKey(0), nullptr, state.get()));
        ASSERT_NE(shading, nullptr);
        ASSERT_EQ(shading->getType(), 2);
        // Tiling cells are read through the scanner of the page converted.
        ASSERT_EQ(pageScanner.scanPageAtIndex(page, 0, false, false), kXPDFScanDone);
    }

    // Runs even when SetUp stopped halfway, where resetting an empty pointer does nothing. The
    // objects made from the document go before the document itself, and the base class comes last.
    void TearDown() override
    {
        shading.reset();
        shadingPattern.reset();
        imageTiling.reset();
        vectorTiling.reset();
        resources.reset();
        state.reset();
        doc.reset();
        DrawingTest::TearDown();
    }

    // Draws on a 200 × 100 context with identity transforms, one pixel a unit, under the item name
    // "N". It returns null when there is no picture; otherwise `frame` tells where in the context
    // the picture lies.
    QVString* drawPattern(const qv::GfxPath* path, GfxPattern* fillPattern, const std::string& fillName,
                          GfxPattern* strokePattern, const std::string& strokeName, bool stroke, bool fill,
                          QVRect* frame, const QVArray* clips = nullptr)
    {
        // The function wants both patterns first and then both names, while this helper takes each
        // pattern with its name. The tiling source carries no painter state here; PatternCellTest
        // passes one for uncoloured patterns.
        return XPDFDrawPatternInContextSize(200, 100, path, fillPattern, strokePattern, fillName.c_str(),
                                            strokeName.c_str(), stroke, fill, QVAffineTransformIdentity,
                                            QVAffineTransformIdentity, QVAffineTransformIdentity, clips, frame, "N",
                                            folder, nullptr, nullptr, XPDFTilingSource{&pageScanner, nullptr});
    }

    std::unique_ptr<PDFDoc> doc;
    std::unique_ptr<GfxState> state;
    std::unique_ptr<GfxResources> resources;
    std::unique_ptr<GfxPattern> shadingPattern, imageTiling, vectorTiling;
    std::string shadingPatternName, imageTilingName, vectorTilingName;
    std::unique_ptr<GfxShading> shading;
    // Starts without a page; SetUp has it scan the page before a test draws a tiling pattern with
    // it.
    XPDFScanner pageScanner{nullptr, nullptr, nullptr};
};

} // namespace

TEST_F(PatternTest, TilingPatternRepeatsItsImageInsideThePath)
{
    auto path = rectanglePath(10, 10, 80, 80);
    QVRect frame{};
    QVString* result = drawPattern(path.get(), imageTiling.get(), imageTilingName, nullptr, "", false, true, &frame);
    ASSERT_NE(result, nullptr);
    // The name is made of the item's name, the pattern's name and 16 characters that are checked
    // for their form only.
    EXPECT_TRUE(std::regex_match(text(result),
                                 std::regex(scratch.path() + "/IMG_N_" + imageTilingName + "_[0-9A-Z]{16}\\.PNG")))
        << text(result);
    // With no clip and identity transforms a filled picture is cut to the bounds of its path, so
    // its pixel (0, 0) is the context's (10, 10).
    EXPECT_EQ(describeRect(frame), describeRect(QVRect{{10, 10}, {80, 80}}));
    Picture picture;
    ASSERT_TRUE(load(result, &picture));
    ASSERT_EQ(picture.width(), 80);
    ASSERT_EQ(picture.height(), 80);
    // The pattern matrix puts one image pixel on 10 units from x = 0: red on
    // [0, 10) and blue on [10, 20), repeated; column c lies at x = 10 + c.
    for (int c = 5; c < 80; c += 10) {
        // Column 5 lies at x = 15, and 15 % 20 is 15: blue. Column 15 lies at x = 25, and 25 % 20
        // is 5: red. Starting at 5 and going by 10 keeps each sample in the middle of a tile, away
        // from the borders.
        const Pixel expected = (c + 10) % 20 < 10 ? kRed : kBlue;
        // The image is one pixel high and repeats downwards too, so the first, a middle and the
        // last row show the same colours.
        for (int row : {0, 40, 79})
            EXPECT_EQ(picture.at(c, row), expected) << c << "," << row << " " << describe(picture.at(c, row));
    }
    EXPECT_TRUE(messages.empty());
}

TEST_F(PatternTest, StrokesAndNamesOfPatternPictures)
{
    // A stroke with a tiling pattern is 5 units wide whatever the line width.
    auto line = std::make_unique<qv::GfxPath>();
    line->moveTo(10, 50);
    line->lineTo(90, 50);
    QVRect frame{};
    QVString* stroked = drawPattern(line.get(), nullptr, "", imageTiling.get(), imageTilingName, true, false, &frame);
    ASSERT_NE(stroked, nullptr);
    EXPECT_NE(text(stroked).find("/IMG_N_" + imageTilingName + "_"), std::string::npos);
    // Unlike a fill, the stroke's picture has the whole context as its frame, so the columns and
    // rows probed below are context positions.
    EXPECT_EQ(describeRect(frame), describeRect(QVRect{{0, 0}, {200, 100}}));
    Picture picture;
    ASSERT_TRUE(load(stroked, &picture));
    ASSERT_EQ(picture.width(), 200);
    for (int row : {49, 50, 51})
        EXPECT_EQ(picture.at(25, row)[3], 255) << row;
    // Rows 45 and 55 lie wholly outside 47.5 to 52.5.
    for (int row : {45, 55})
        EXPECT_EQ(picture.at(25, row)[3], 0) << row;

    // Fill and stroke: both resource names join the item's name in order.
    auto square = rectanglePath(10, 10, 80, 80);
    // The patterns are passed as objects, so the names need not be keys of the page; P1 and P2
    // serve here to show the order in the file name.
    QVString* both = drawPattern(square.get(), imageTiling.get(), "P1", shadingPattern.get(), "P2", true, true, &frame);
    ASSERT_NE(both, nullptr);
    EXPECT_TRUE(std::regex_match(text(both), std::regex(".*/IMG_N_P1_P2_[0-9A-Z]{16}\\.PNG"))) << text(both);

    // A resource name cannot lead the picture out of its folder.
    QVString* sneaky = drawPattern(square.get(), imageTiling.get(), "../x", nullptr, "", false, true, &frame);
    ASSERT_NE(sneaky, nullptr);
    // The slash becomes an underscore and the dots stay, so "../x" gives ".._x". The expression
    // must match the whole text, so a further slash in the name would fail it.
    EXPECT_TRUE(std::regex_match(text(sneaky), std::regex(scratch.path() + "/IMG_N_\\.\\._x_[0-9A-Z]{16}\\.PNG")))
        << text(sneaky);
}

TEST_F(PatternTest, TilingPatternsNeedTheirDocumentAndAVisibleClip)
{
    auto square = rectanglePath(10, 10, 80, 80);
    QVRect frame{};
    // Without the page's scanner the cell can't be read: the picture is
    // written, transparent.
    QVString* result = XPDFDrawPatternInContextSize(200, 100, square.get(), vectorTiling.get(), nullptr,
                                                    vectorTilingName.c_str(), "", false, true,
                                                    QVAffineTransformIdentity, QVAffineTransformIdentity,
                                                    QVAffineTransformIdentity, nullptr, &frame, "N", folder);
    ASSERT_NE(result, nullptr);
    Picture picture;
    ASSERT_TRUE(load(result, &picture));
    // The size still comes from the path, although nothing of the pattern could be painted.
    ASSERT_EQ(picture.width(), 80);
    // Every seventh pixel in both directions is sampled. ASSERT ends the test at the first one
    // that is not transparent instead of reporting hundreds.
    for (int y = 0; y < picture.height(); y += 7)
        for (int x = 0; x < picture.width(); x += 7)
            ASSERT_EQ(picture.at(x, y)[3], 0) << x << "," << y;
    // A clip that leaves no pixel of the context: no picture.
    EXPECT_EQ(drawPattern(square.get(), imageTiling.get(), imageTilingName, nullptr, "", false, true, &frame,
                          pathArray({newRectPath(10, 150, 80, 20)})),
              nullptr);
}

TEST_F(PatternTest, ShadingPatternFillsThePathWhereItWasPainted)
{
    // The pattern's matrix places the gradient; the path keeps its place.
    auto band = rectanglePath(110, 10, 80, 30);
    QVRect frame{};
    QVString* result = drawPattern(band.get(), shadingPattern.get(), shadingPatternName, nullptr, "", false, true,
                                   &frame);
    ASSERT_NE(result, nullptr);
    // The path is only a part of the rectangle the page filled with this gradient, and the picture
    // has the bounds of this smaller path.
    EXPECT_EQ(describeRect(frame), describeRect(QVRect{{110, 10}, {80, 30}}));
    Picture picture;
    ASSERT_TRUE(load(result, &picture));
    ASSERT_EQ(picture.width(), 80);
    ASSERT_EQ(picture.height(), 30);
    // The gradient runs along x only, so rows near the top, in the middle and near the bottom must
    // agree.
    for (int row : {1, 15, 28}) {
        EXPECT_TRUE(near(picture.at(0, row), kRed, 8)) << describe(picture.at(0, row));
        EXPECT_TRUE(near(picture.at(79, row), kBlue, 8)) << describe(picture.at(79, row));
        // Column 40 has its centre at x = 150.5, which is 40.5 / 80 = 0.506 of the way from red to
        // blue: about 126 red and 129 blue, well within the tolerance of 8.
        EXPECT_TRUE(near(picture.at(40, row), Pixel{125, 0, 130, 255}, 8)) << describe(picture.at(40, row));
    }
}

TEST_F(PatternTest, AxialShadingEndColoursAndFrames)
{
    auto area = rectanglePath(110, 10, 80, 80);
    QVRect frame{};
    QVString* result = XPDFDrawShadingInContextSize(200, 100, area.get(), shading.get(), QVAffineTransformIdentity,
                                                    QVAffineTransformIdentity, QVAffineTransformIdentity, nullptr,
                                                    &frame, nullptr, folder);
    ASSERT_NE(result, nullptr);
    // No name is passed for the shading, and the word Shading then stands in both name places.
    EXPECT_TRUE(std::regex_match(text(result), std::regex(scratch.path() + "/IMG_Shading_Shading_[0-9A-Z]{16}\\.PNG")))
        << text(result);
    // Without a clip a shading's picture is the whole context, not the bounds of the area as with
    // a filled pattern. Context positions can therefore be used as picture positions.
    EXPECT_EQ(describeRect(frame), describeRect(QVRect{{0, 0}, {200, 100}}));
    Picture picture;
    ASSERT_TRUE(load(result, &picture));
    ASSERT_EQ(picture.width(), 200);
    ASSERT_EQ(picture.height(), 100);
    EXPECT_TRUE(near(picture.at(110, 50), kRed, 8)) << describe(picture.at(110, 50));
    EXPECT_TRUE(near(picture.at(189, 50), kBlue, 8)) << describe(picture.at(189, 50));
    EXPECT_TRUE(near(picture.at(150, 20), Pixel{125, 0, 130, 255}, 8)) << describe(picture.at(150, 20));
    // Both points lie outside the area, one to its left (x = 100 < 110) and one below it (y = 95 >
    // 90): the area limits where the gradient is painted.
    EXPECT_EQ(picture.at(100, 50), kClear);
    EXPECT_EQ(picture.at(150, 95), kClear);

    // Under a clip the picture is cut to the clip bounds within the context.
    QVString* clipped = XPDFDrawShadingInContextSize(200, 100, area.get(), shading.get(), QVAffineTransformIdentity,
                                                     QVAffineTransformIdentity, QVAffineTransformIdentity,
                                                     pathArray({newRectPath(150, 0, 100, 100)}), &frame, "sh7",
                                                     folder);
    ASSERT_NE(clipped, nullptr);
    // The clip reaches from x = 150 to 250 but the context ends at 200, so 50 columns are left.
    EXPECT_EQ(describeRect(frame), describeRect(QVRect{{150, 0}, {50, 100}}));
    Picture cut;
    ASSERT_TRUE(load(clipped, &cut));
    EXPECT_EQ(cut.width(), 50);
    // Column 39 of the cut picture is x = 189 of the context, the last column of the gradient:
    // cutting must not move it.
    EXPECT_TRUE(near(cut.at(39, 50), kBlue, 8)) << describe(cut.at(39, 50));
    EXPECT_TRUE(messages.empty());
}

TEST_F(PatternTest, AKeptShadingPaintedAgainIsDrawnAsTheFirstTime)
{
    // A shading the page keeps is painted thousands of times on some pages:
    // what is made for it once must be placed anew at every paint.
    qv_shadingKept(shading.get());
    auto area = rectanglePath(110, 10, 80, 80);
    QVRect frame{};
    Picture first;
    // The picture of the first paint is what the later one is measured against.
    ASSERT_TRUE(load(XPDFDrawShadingInContextSize(200, 100, area.get(), shading.get(), QVAffineTransformIdentity,
                                                  QVAffineTransformIdentity, QVAffineTransformIdentity, nullptr,
                                                  &frame, nullptr, folder),
                     &first));

    // Meanwhile painted through a placement 40 units to the left (as a
    // shading pattern places it): its blue end reaches x = 150.
    XPDFSurfaceHandle placed(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 200, 100));
    {
        // The inner scope releases the cairo context before the pixels of its surface are read.
        XPDFCairoHandle cr(cairo_create(placed.get()));
        cairo_matrix_t left;
        // The gradient's red end moves from x = 110 to 70 and its blue end from 190 to 150.
        cairo_matrix_init_translate(&left, -40, 0);
        XPDFFillShading(cr.get(), area.get(), shading.get(), &left);
    }
    // Cairo may hold back drawing; the flush makes sure the image memory is up to date before it
    // is read directly.
    cairo_surface_flush(placed.get());
    // The stride counts bytes, so it is added while the pointer is still one to bytes and the cast
    // to 32-bit pixels comes after.
    const auto* row = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(placed.get()) +
                                                        50 * cairo_image_surface_get_stride(placed.get()));
    // x = 160 is past the moved blue end, hence plain opaque blue. Placed as on the page, the
    // gradient would be only 50.5 / 80 = 0.63 of the way there and give a purple. The path is not
    // moved along: shifted by 40 it would end at 150 and leave this pixel clear.
    EXPECT_EQ(row[160], 0xFF0000FFu) << std::hex << row[160];

    Picture again;
    ASSERT_TRUE(load(XPDFDrawShadingInContextSize(200, 100, area.get(), shading.get(), QVAffineTransformIdentity,
                                                  QVAffineTransformIdentity, QVAffineTransformIdentity, nullptr,
                                                  &frame, nullptr, folder),
                     &again));
    // Ends what qv_shadingKept began while the shading still exists; TearDown frees it later. It
    // stands before the comparisons because a failing ASSERT leaves the test at once.
    qv_shadingDeleted(shading.get());
    ASSERT_EQ(again.width(), first.width());
    ASSERT_EQ(again.height(), first.height());
    // No tolerance here: the same call with the same shading has to give the same pixels, whatever
    // was painted in between.
    EXPECT_EQ(differingPixels(again, first), 0);
    EXPECT_TRUE(near(again.at(150, 50), Pixel{125, 0, 130, 255}, 8)) << describe(again.at(150, 50));
}

// Whether the clips leave a pixel for the shading is settled after it is
// drawn: clips that meet nowhere give no picture, a clip between pixel
// centres (drawn nowhere, yet it covers part of a pixel) a clear one.
TEST_F(PatternTest, ShadingUnderClipsIsKeptWhereTheClipsLeaveAPixel)
{
    // `kept` says whether a picture comes back at all and `painted` whether its pixel (0, 50)
    // shows the gradient. `frame` and `painted` are looked at only for a kept picture.
    struct Case {
        const char* name;
        QVArray* clips;
        bool kept;
        QVRect frame;
        bool painted;
    };
    // The long side of the first triangle lies on x + y = 199 and that of the second on x + y =
    // 202, with the triangles on opposite sides of the gap, though their bounding boxes overlap
    // almost entirely. The sliver runs from x = 150.1 to 150.4 and misses the pixel centre at
    // 150.5; its frame is rounded outwards to the one column from 150 to 151.
    const Case cases[] = {
        {"triangles sharing a box without meeting",
         pathArray({newPolygonPath({{110, 10}, {189, 10}, {110, 89}}), newPolygonPath({{190, 90}, {190, 12}, {112, 90}})}),
         false, {}, false},
        {"a sliver between pixel centres", pathArray({newRectPath(150.1f, 0, 0.3f, 100)}), true, rect(150, 0, 1, 100),
         false},
        {"a clip over part of the area", pathArray({newRectPath(150, 0, 100, 100)}), true, rect(150, 0, 50, 100), true},
    };
    auto area = rectanglePath(110, 10, 80, 80);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QVRect frame{};
        QVString* result = XPDFDrawShadingInContextSize(200, 100, area.get(), shading.get(), QVAffineTransformIdentity,
                                                        QVAffineTransformIdentity, QVAffineTransformIdentity, c.clips,
                                                        &frame, "clipped", folder);
        // There is no file to load in this case, so the remaining checks are skipped.
        if (!c.kept) {
            EXPECT_EQ(result, nullptr);
            continue;
        }
        ASSERT_NE(result, nullptr);
        EXPECT_EQ(describeRect(frame), describeRect(c.frame));
        Picture picture;
        ASSERT_TRUE(load(result, &picture));
        // Both kept pictures start at x = 150, so column 0 is that context column, and row 50 lies
        // inside the area from y = 10 to 90. Only the clip decides whether it is painted.
        EXPECT_EQ(picture.at(0, 50) != kClear, c.painted) << describe(picture.at(0, 50));
    }
    EXPECT_TRUE(messages.empty());
}

// The page's shadings with edits made in qpdf's QDF form: every axial shading
// gets a green background, and with `pointAxis` its two end points coincide
// within 0.01.
TEST_F(PatternTest, ShadingBackgroundFillsTheClipBoundsFirst)
{
    for (bool pointAxis : {false, true}) {
        // The two working files are written over in the second pass; the finished PDF has a name
        // of its own in each.
        const std::string qdf = scratch.file("patterns.qdf");
        const std::string edited = scratch.file("edited.qdf");
        const std::string result = scratch.file(pointAxis ? "point.pdf" : "background.pdf");
        // QDF form writes the objects as plain, uncompressed text, and without object streams the
        // shading dictionaries can be found by a text search. The input is the page that SetUp
        // wrote.
        ASSERT_EQ(qvtest::runCommand("qpdf --qdf --object-streams=disable '" + scratch.file("patterns.pdf") + "' '" +
                                     qdf + "'"),
                  0)
            << "qpdf is needed (scripts/install-deps.sh)";
        std::string body = qvtest::readFile(qdf);
        // The inserted text is 22 characters long and pushes the 14 characters just found to at +
        // 22 up to at + 36. Going on from at + 40 is past them; a smaller step would find the same
        // entry again and never end.
        for (size_t at = body.find("/ShadingType 2"); at != std::string::npos;
             at = body.find("/ShadingType 2", at + 40)) {
            body.insert(at, "/Background [ 0 1 0 ] ");
        }
        // The whole array up to its closing bracket is replaced. The new text starts with /Coords
        // at the same place, so the search goes on one character later. Without `pointAxis` the
        // loop does not run.
        for (size_t coords = body.find("/Coords"); pointAxis && coords != std::string::npos;
             coords = body.find("/Coords", coords + 1)) {
            body.replace(coords, body.find(']', coords) + 1 - coords, "/Coords [ 110 0 110.005 0.005 ]");
        }
        // The stream is a temporary, destroyed at the end of this statement, so the file is
        // written and closed before the next command reads it.
        std::ofstream(edited, std::ios::binary) << body;
        // The edits changed lengths and offsets; fix-qdf works them out again so that the
        // cross-reference table fits the file.
        ASSERT_EQ(qvtest::runCommand("fix-qdf < '" + edited + "' > '" + result + "'"), 0);

        // Declared before the resources and the shading taken from it, so it is destroyed after
        // them at the end of each pass.
        PDFDoc editedDoc(std::make_unique<GooString>(result.c_str()));
        ASSERT_TRUE(editedDoc.isOk());
        Page* page = editedDoc.getPage(1);
        GfxResources editedResources(editedDoc.getXRef(), page->getResourceDict(), nullptr);
        Object shadings = page->getResourceDict()->lookup("Shading");
        ASSERT_TRUE(shadings.isDict());
        std::unique_ptr<GfxShading> withBackground(
            editedResources.lookupShading(shadings.getDict()->getKey(0), nullptr, state.get()));
        ASSERT_NE(withBackground, nullptr);
        // Makes sure the edit reached the shading; otherwise the colour checks below would fail
        // for a reason hard to see.
        ASSERT_TRUE(withBackground->getHasBackground());

        auto area = rectanglePath(110, 10, 80, 80);
        QVRect frame{};
        QVString* whole = XPDFDrawShadingInContextSize(200, 100, area.get(), withBackground.get(),
                                                       QVAffineTransformIdentity, QVAffineTransformIdentity,
                                                       QVAffineTransformIdentity, nullptr, &frame, "bg", folder);
        ASSERT_NE(whole, nullptr);
        Picture picture;
        ASSERT_TRUE(load(whole, &picture));
        ASSERT_EQ(picture.width(), 200);
        // Both this point and (100, 50) lie outside the area: the background goes over the whole
        // context when there is no clip, while the gradient keeps to its area.
        EXPECT_EQ(picture.at(5, 5), kGreen);
        EXPECT_EQ(picture.at(100, 50), kGreen);
        if (pointAxis) {
            EXPECT_EQ(picture.at(150, 50), kGreen); // no gradient: only the background
        } else {
            // The gradient lies over the background: at x = 111.5 it is 1.5 / 80 of the way to
            // blue, so nearly pure red with no green left.
            EXPECT_TRUE(near(picture.at(111, 50), kRed, 8)) << describe(picture.at(111, 50));
        }

        // Under a clip only the clip bounds get the background.
        QVString* left = XPDFDrawShadingInContextSize(200, 100, area.get(), withBackground.get(),
                                                      QVAffineTransformIdentity, QVAffineTransformIdentity,
                                                      QVAffineTransformIdentity,
                                                      pathArray({newRectPath(0, 0, 50, 100)}), &frame, "bg", folder);
        ASSERT_NE(left, nullptr);
        // This clip ends at x = 50 and does not reach the area, which starts at 110. There is a
        // picture all the same, and its opposite corners show that the background fills it.
        EXPECT_EQ(describeRect(frame), describeRect(QVRect{{0, 0}, {50, 100}}));
        Picture cut;
        ASSERT_TRUE(load(left, &cut));
        ASSERT_EQ(cut.width(), 50);
        EXPECT_EQ(cut.at(0, 0), kGreen);
        EXPECT_EQ(cut.at(49, 99), kGreen);
    }
}

// Every shading type but the axial one, as ghostscript writes them: shading
// patterns painted over the whole page under a scale of 0.1. Each is drawn
// where its mesh, domain or circles lie, with its colours.
TEST_F(PatternTest, EveryShadingTypeIsDrawnWhereThePageHasIt)
{
    PDFDoc shadingsDoc(std::make_unique<GooString>(PAPERLANE_FIXTURES_DIR "/pdf/gs-shadings.pdf"));
    ASSERT_TRUE(shadingsDoc.isOk());
    Page* page = shadingsDoc.getPage(1);
    GfxResources shadingResources(shadingsDoc.getXRef(), page->getResourceDict(), nullptr);
    Object patterns = page->getResourceDict()->lookup("Pattern");
    ASSERT_TRUE(patterns.isDict());
    // The page in context units: PDF space flipped (200 high); the patterns
    // paint a rectangle of the page's scaled user space.
    const QVAffineTransform pageTransform{1, 0, 0, -1, 0, 200};
    // The scale applies first, then the flip: (2000, 2000) becomes (200, 200) and then (200, 0).
    // The rectangle below thus covers the whole 200 × 200 context.
    const QVAffineTransform userToContext = QVAffineTransformConcat(QVAffineTransform{0.1f, 0, 0, 0.1f, 0, 0},
                                                                    pageTransform);
    auto page2000 = rectanglePath(0, 0, 2000, 2000);
    struct Probe {
        float x, y;  // PDF space
        Pixel colour;
    };
    // Expected colours by shading type. The radial one as an example: (150, 170) is 20 from the
    // centre, half of radius 40, so yellow and blue mix to (128, 128, 128); (115, 115) is about 49
    // away and already plain blue.
    const std::map<int, std::vector<Probe>> probes = {
        // Function-based: black at the lower left, red to the right, blue up.
        {1, {{12, 112, {0, 0, 0, 255}}, {88, 112, {247, 0, 7, 255}}, {12, 188, {7, 0, 247, 255}},
             {50, 150, {127, 0, 127, 255}}, {5, 150, kClear}}},
        // Radial: yellow at the centre, blue at radius 40 and beyond.
        {3, {{150, 150, {255, 255, 0, 255}}, {150, 170, {128, 128, 128, 255}}, {115, 115, kBlue}, {195, 5, kBlue}}},
        // Triangle: each corner's colour near it, nothing outside.
        {4, {{14, 12, kRed}, {86, 12, kGreen}, {50, 86, kBlue}, {10, 60, kClear}}},
        // Coons patch: each corner's colour near it.
        {6, {{112, 12, kRed}, {112, 88, kGreen}, {188, 88, kBlue}, {188, 12, {255, 255, 0, 255}}, {100, 50, kClear}}},
    };
    // Collects the types met, so that the comparison at the end fails if the fixture lacks one and
    // the loop simply had nothing to check.
    std::set<int> drawn;
    for (int i = 0; i < patterns.getDict()->getLength(); ++i) {
        const char* key = patterns.getDict()->getKey(i);
        std::unique_ptr<GfxPattern> pattern(shadingResources.lookupPattern(key, nullptr, state.get()));
        ASSERT_NE(pattern, nullptr) << key;
        ASSERT_EQ(pattern->getType(), 2) << key;
        const int type = static_cast<GfxShadingPattern*>(pattern.get())->getShading()->getType();
        QVRect frame{};
        // The path goes through the scaled user space, but the page's transform is passed on its
        // own as well: a PDF pattern's matrix refers to the page's default space, not to the scale
        // in force when it is painted. The key serves as pattern name and item name, so it appears
        // twice in the file name.
        QVString* result = XPDFDrawPatternInContextSize(200, 200, page2000.get(), pattern.get(), nullptr, key, "",
                                                        false, true, userToContext, QVAffineTransformIdentity,
                                                        pageTransform, nullptr, &frame, key, folder);
        ASSERT_NE(result, nullptr) << type;
        EXPECT_NE(text(result).find(std::string("/IMG_") + key + "_" + key + "_"), std::string::npos) << text(result);
        Picture picture;
        ASSERT_TRUE(load(result, &picture));
        ASSERT_EQ(picture.width(), 200) << type;
        // A type without probes makes at() throw, so an unexpected shading fails the test instead
        // of passing unchecked.
        for (const Probe& p : probes.at(type)) {
            // Picture rows count from the top: a probe at y = 188 is read from row 12.
            const Pixel got = picture.at(static_cast<int>(p.x), static_cast<int>(200 - p.y));
            // The tolerance is wide because the probes stand near the corners, not on them, where
            // the neighbouring colours already mix in.
            EXPECT_TRUE(near(got, p.colour, 40)) << "type " << type << " at " << p.x << "," << p.y << " "
                                                 << describe(got);
        }
        drawn.insert(type);
    }
    EXPECT_EQ(drawn, (std::set<int>{1, 3, 4, 6}));
}

namespace {

// The pattern fixture (make-pattern-fixtures.sh) on a context of its page
// at two pixels a unit, PDF space flipped.
class PatternCellTest : public DrawingTest {
protected:
    // Pixels per context unit. It goes into the drawing call as a transform of its own and turns
    // positions into picture columns and rows in the tests.
    static constexpr float kScale = 2;

    static void SetUpTestSuite()
    {
        if (!globalParams)
            globalParams = std::make_unique<GlobalParams>();
    }

    void SetUp() override
    {
        DrawingTest::SetUp();
        doc = std::make_unique<PDFDoc>(std::make_unique<GooString>(PAPERLANE_FIXTURES_DIR "/pdf/gs-patterns.pdf"));
        ASSERT_TRUE(doc->isOk());
        Page* page = doc->getPage(1);
        // The page must have been scanned before a test fills with a tiling pattern, because the
        // cell is read through this scanner.
        ASSERT_EQ(pageScanner.scanPageAtIndex(page, 0, false, false), kXPDFScanDone);
        state = std::make_unique<GfxState>(72.0, 72.0, page->getCropBox(), 0, false);
        resources = std::make_unique<GfxResources>(doc->getXRef(), page->getResourceDict(), nullptr);
        Object patterns = page->getResourceDict()->lookup("Pattern");
        ASSERT_TRUE(patterns.isDict());
        for (int i = 0; i < patterns.getDict()->getLength(); ++i) {
            std::unique_ptr<GfxPattern> pattern(
                resources->lookupPattern(patterns.getDict()->getKey(i), nullptr, state.get()));
            ASSERT_NE(pattern, nullptr);
            // Type 2 is the shading; of the tiling patterns, paint type 1 brings its own colours
            // and the other takes the colour of whoever paints with it.
            if (pattern->getType() == 2)
                axial = std::move(pattern);
            else if (static_cast<GfxTilingPattern*>(pattern.get())->getPaintType() == 1)
                hatch = std::move(pattern);
            else
                dots = std::move(pattern);
        }
        ASSERT_TRUE(axial && hatch && dots);
    }

    // Same order as in PatternTest: what was made from the document is released before the
    // document.
    void TearDown() override
    {
        axial.reset();
        hatch.reset();
        dots.reset();
        resources.reset();
        state.reset();
        doc.reset();
        DrawingTest::TearDown();
    }

    // The picture of the page's rectangle (x, y, w, h) in PDF space filled
    // with the pattern, painted by `painter` (colours of uncoloured ones).
    bool fill(GfxPattern* pattern, float x, float y, float w, float h, ::GfxState* painter, Picture* picture)
    {
        auto area = rectanglePath(x, y, w, h);
        QVRect frame{};
        QVString* result = XPDFDrawPatternInContextSize(
            300, 200, area.get(), pattern, nullptr, "P", "", false, true, kPageTransform,
            QVAffineTransform{kScale, 0, 0, kScale, 0, 0}, kPageTransform, nullptr, &frame, "N", folder, nullptr,
            nullptr, XPDFTilingSource{&pageScanner, painter});
        // The frame is in context units, not pixels, with its top at 200 - y - h. The rectangle
        // (20, 100, 120, 80) gives the frame (20, 20, 120, 80) and a picture of 240 × 160 pixels.
        EXPECT_EQ(describeRect(frame), describeRect(QVRect{{x, 200 - y - h}, {w, h}}));
        // A null result counts as a failure without trying to load it.
        return result && load(result, picture);
    }

    // Turns PDF space, with y upwards, into the context's, with y downwards, on a page 200 units
    // high.
    const QVAffineTransform kPageTransform{1, 0, 0, -1, 0, 200};
    std::unique_ptr<PDFDoc> doc;
    std::unique_ptr<GfxState> state;
    std::unique_ptr<GfxResources> resources;
    std::unique_ptr<GfxPattern> axial, hatch, dots;
    XPDFScanner pageScanner{nullptr, nullptr, nullptr};
};

} // namespace

// The cells are drawn with paths: stroked lines 3 units wide every 8 units
// (a coloured pattern), discs of radius 2 every 10 units in each colour the
// page paints them in (an uncoloured one), each where the page has them.
TEST_F(PatternCellTest, CellsOfPathsRepeatByTheirStepsInTheirColours)
{
    Picture stripes;
    // No painter is needed, since the stripes have their colour in the pattern itself.
    ASSERT_TRUE(fill(hatch.get(), 20, 100, 120, 80, nullptr, &stripes));
    ASSERT_EQ(stripes.width(), 240);
    ASSERT_EQ(stripes.height(), 160);
    // Blue on x in [8k, 8k + 3): picture column c is at x = 20 + c / 2.
    for (float x = 21.5f; x < 140; x += 4) {
        // The samples fall in turn on the middle of a gap and of a line: 21.5 leaves 5.5 after
        // division by 8, which is clear, and 25.5 leaves 1.5, which is blue. The latter is read
        // from column (25.5 - 20) * 2 = 11.
        const bool onLine = std::fmod(x, 8.0f) < 3;
        for (int row : {3, 80, 156}) {
            const Pixel got = stripes.at(static_cast<int>((x - 20) * kScale), row);
            EXPECT_TRUE(near(got, onLine ? kBlue : kClear, 8)) << x << "," << row << " " << describe(got);
        }
    }

    GfxState painter(72.0, 72.0, doc->getPage(1)->getCropBox(), 0, false);
    // The page's [/Pattern /DeviceRGB] space.
    Object patternSpace = resources->lookupColorSpace("R13");
    // An uncoloured pattern is painted with components of the space underlying the Pattern space.
    // The painter needs that space set before the RGB values below mean anything.
    painter.setFillColorSpace(GfxColorSpace::parse(resources.get(), &patternSpace, nullptr, &painter));
    ASSERT_EQ(painter.getFillColorSpace()->getMode(), csPattern);
    // The page paints the same pattern green, then red.
    for (const Pixel& paint : {Pixel{0, 153, 0, 255}, kRed}) {
        // One pattern object is drawn in both colours, so the second pass also shows that the cell
        // is not kept in the colour of the first.
        GfxColor color{};
        // The byte values become fractions in poppler's fixed-point form: green 153 is 153 / 255 =
        // 0.6.
        for (int c = 0; c < 3; ++c)
            color.c[c] = dblToCol(paint[c] / 255.0);
        painter.setFillColor(&color);
        Picture discs;
        ASSERT_TRUE(fill(dots.get(), 20, 20, 120, 60, &painter, &discs));
        ASSERT_EQ(discs.width(), 240);
        for (float x = 25; x < 140; x += 10) {
            for (float y = 25; y < 80; y += 10) {
                // Takes a point of PDF space to a pixel. The picture's left edge is x = 20 and its
                // top is y = 20 + 60 = 80, so (25, 25) is column 10, row 110.
                const auto at = [&](float px, float py) {
                    return discs.at(static_cast<int>((px - 20) * kScale), static_cast<int>((80 - py) * kScale));
                };
                EXPECT_TRUE(near(at(x, y), paint, 8)) << x << "," << y << " " << describe(at(x, y));
                // This point is more than 6 units from the nearest disc centre, well outside a
                // radius of 2. An offset of 5 would be the exact middle between discs, but at x =
                // 135 it would give column 240, one past the picture's last.
                EXPECT_EQ(at(x + 4.5f, y + 4.5f), kClear) << x << "," << y;
            }
        }
    }
    EXPECT_TRUE(messages.empty());
}

// A three-colour axial shading (a stitching function) painted with sh keeps
// its middle colour, is extended before its start as it asks and not after
// its end.
TEST_F(PatternCellTest, AxialShadingKeepsItsStopsAndExtends)
{
    // The shading still belongs to the pattern in `axial`, so it is only borrowed here and stays
    // valid until TearDown.
    GfxShading* threeColours = static_cast<GfxShadingPattern*>(axial.get())->getShading();
    ASSERT_EQ(threeColours->getType(), 2);
    auto area = rectanglePath(160, 20, 120, 160);
    QVRect frame{};
    QVString* result = XPDFDrawShadingInContextSize(300, 200, area.get(), threeColours, kPageTransform,
                                                    QVAffineTransformIdentity, kPageTransform, nullptr, &frame,
                                                    nullptr, folder);
    Picture picture;
    ASSERT_TRUE(result && load(result, &picture));
    // The middle transform is the identity here, unlike in fill(), so the picture has one pixel a
    // unit and the probes use page positions directly.
    ASSERT_EQ(picture.width(), 300);
    // The probes fit an axis from about x = 170 to 270: green stands in the middle at 220, with
    // even mixes at 195 and 245. Column 162 is before the start and still red; column 275 is past
    // the end and clear, though the area goes on to 280.
    struct Probe {
        int x;
        Pixel colour;
    } probes[] = {
        {162, kRed}, {171, kRed}, {195, {128, 128, 0, 255}}, {220, kGreen}, {245, {0, 128, 128, 255}},
        {269, kBlue}, {275, kClear},
    };
    // The heights lie near both edges and in the middle of the area, which spans y = 20 to 180;
    // the colour must depend on x alone.
    for (const Probe& p : probes)
        for (int y : {25, 100, 175})
            EXPECT_TRUE(near(picture.at(p.x, 200 - y), p.colour, 8)) << p.x << "," << y << " "
                                                                       << describe(picture.at(p.x, 200 - y));
}
