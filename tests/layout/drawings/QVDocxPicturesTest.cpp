// Pictures of a page: images painted by cairo become image runs with their
// placement, rotation and mirroring, are merged when they belong together,
// and reach the .docx as VML pictures whose media are in the package.
#include "../LayoutTestSupport.h"
#include "../PdfPageParsing.h"
#include "support/TestSupport.h"

#include "foundation/QVArray.h"
#include "foundation/QVHeldFiles.h"
#include "foundation/QVString.h"
#include "layout/paragraphs/QVDocxParagraph.h"
#include "layout/runs/QVDocxRunImage.h"
#include "layout/runs/QVDocxRunPath.h"
#include "layout/sections/QVDocxPage.h"
#include "layout/sections/QVDocxPageSection.h"
#include "word/QVDocxDocument.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <regex>
#include <string>

using namespace qv;

namespace {

// A 40 x 30 pixel picture: opaque colour bands, or with alpha falling from
// left to right (cairo writes that as an image with a soft mask).
cairo_surface_t* picture(bool softMask)
{
    // Draws the picture as 40 strips one pixel wide: reddish for x below 20, bluish from there on.
    // With a soft mask the alpha falls from 1.0 at x = 0 to 1 - 39/40 = 0.025 at x = 39, so even
    // the last strip is not wholly transparent. The caller owns the returned surface and destroys
    // it.
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 40, 30);
    cairo_t* cr = cairo_create(image);
    for (int x = 0; x < 40; ++x) {
        const double alpha = softMask ? 1.0 - x / 40.0 : 1.0;
        cairo_set_source_rgba(cr, x < 20 ? 0.9 : 0.1, 0.3, x < 20 ? 0.1 : 0.8, alpha);
        cairo_rectangle(cr, x, 0, 1, 30);
        cairo_fill(cr);
    }
    // The context goes, but the image surface keeps the reference from its creation, which is the
    // one handed back.
    cairo_destroy(cr);
    return image;
}

// Paints the picture into the page rectangle (x, y, width, height), with the
// extra transform applied about the rectangle's centre.
void paintPicture(cairo_t* cr, cairo_surface_t* image, double x, double y, double width, double height,
                  const std::function<void(cairo_t*)>& turn = nullptr)
{
    // Cairo applies the latest transform first, so the calls read backwards: pixels are scaled to
    // points, the rectangle is centred on the origin, turned there, and moved to its place. The
    // save and restore pair keeps this from leaking into the next drawing on the page.
    cairo_save(cr);
    cairo_translate(cr, x + width / 2, y + height / 2);
    // The origin is the rectangle's centre at this point, so a turn or mirror leaves the centre
    // where it was. imageNear relies on that to find a picture by the centre of the rectangle it
    // was painted in.
    if (turn)
        turn(cr);
    cairo_translate(cr, -width / 2, -height / 2);
    // Maps the 40 x 30 pixels onto the rectangle: 160 x 120 points gives a factor of 4 both ways.
    cairo_scale(cr, width / 40.0, height / 30.0);
    // Cairo fixes the source to the transformation in force when it is set, so this has to follow
    // the transforms. Outside the image the source is transparent, and the paint below therefore
    // leaves the rest of the page alone.
    cairo_set_source_surface(cr, image, 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);
}

// The point (x, y) is the start of the baseline, not the top of the text. The source colour and
// font stay set on the context afterwards, so later drawing has to choose its own source.
void caption(cairo_t* cr, const char* text, double x, double y)
{
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 12);
    cairo_move_to(cr, x, y);
    cairo_show_text(cr, text);
}

// Makes a one-page PDF of 612 x 792 points, US Letter, with y running downwards in what draw
// paints. The callback borrows the context and must not destroy it, because finishCairoPdf still
// needs it together with the surface. Tests assert the result before they parse the file.
bool makePdf(const std::string& path, const std::function<void(cairo_t*)>& draw)
{
    cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), 612, 792);
    cairo_t* cr = cairo_create(surface);
    draw(cr);
    return qvtest::finishCairoPdf(surface, cr);
}

// A photo, a mirrored, a rotated and a soft-masked picture, each with a
// caption, well apart.
bool makePicturesPdf(const std::string& path)
{
    return makePdf(path, [](cairo_t* cr) {
        // Two surfaces serve four paintings. The opaque one is painted three times, and the tests
        // still expect one image run for each painting.
        cairo_surface_t* opaque = picture(false);
        cairo_surface_t* masked = picture(true);
        caption(cr, "Pictures of the page", 72, 60);
        paintPicture(cr, opaque, 100, 100, 160, 120);
        paintPicture(cr, opaque, 350, 100, 160, 120, [](cairo_t* c) { cairo_scale(c, -1, 1); });
        // With y pointing down, a positive angle turns clockwise. The 160 x 120 rectangle ends up
        // covering 120 x 160 points around the same centre, (180, 460).
        paintPicture(cr, opaque, 100, 400, 160, 120, [](cairo_t* c) { cairo_rotate(c, M_PI / 2); });
        paintPicture(cr, masked, 350, 400, 160, 120);
        caption(cr, "Under the pictures", 72, 700);
        cairo_surface_destroy(opaque);
        cairo_surface_destroy(masked);
    });
}

// Finds a run by the centre of its frame, to within 2 points on both axes, since turning and
// mirroring about the centre do not move it. The first match wins, and null means no picture is
// there. The page keeps the run, so the caller does not release it.
QVDocxRunImage* imageNear(QVDocxPage* page, float x, float y)
{
    for (int32_t i = 0; i < page->imageRuns->count(); ++i) {
        auto* run = static_cast<QVDocxRunImage*>(page->imageRuns->objectAtIndex(i));
        const QVRect f = run->frame();
        if (std::fabs(f.origin.x + f.size.width / 2 - x) < 2 && std::fabs(f.origin.y + f.size.height / 2 - y) < 2)
            return run;
    }
    return nullptr;
}

// Whether the page's first paragraph writes the run with its first line.
bool heldByFirstParagraph(const QVDocxPage* page, const QVDocxRun* run)
{
    // Sections without a first paragraph are passed over. The first section that has one settles
    // the answer, whether the run is in it or not. In that paragraph just the first line is
    // searched, and a paragraph without lines gives false.
    for (int32_t i = 0; i < qv_countOf(page->sections); ++i) {
        const auto* section = static_cast<QVDocxPageSection*>(page->sections->objectAtIndex(i));
        if (const QVDocxParagraph* first = section->firstParagraph(true))
            return qv_countOf(first->runLines) > 0
                && static_cast<QVArray*>(first->runLines->objectAtIndex(0))->indexOfObject(run) >= 0;
    }
    return false;
}

// The search moves on by one character after a hit, so overlapping occurrences would count too.
// The markup parts looked for in this test cannot overlap themselves, so the result is the plain
// number of occurrences.
int countOf(const std::string& text, const std::string& needle)
{
    int n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
        ++n;
    return n;
}

} // namespace

// Checks the model straight after parsing, before anything is written. The cases name their
// picture by its centre, for example 100 + 160/2 = 180 and 100 + 120/2 = 160 for the photo, so the
// order of the page's image runs does not matter.
TEST(DocxPicturesTest, PaintedImagesBecomeRunsWithTheirPlacement)
{
    qvtest::ScratchFolder scratch;
    ASSERT_TRUE(makePicturesPdf(scratch.file("pictures.pdf")));
    layouttest::PdfPageParsing parsing;
    QVDocxPage* page = parsing.parse(scratch.file("pictures.pdf"), scratch.path(), false);
    ASSERT_TRUE(page);
    ASSERT_EQ(page->imageRuns->count(), 4);

    struct Case {
        const char* what;
        // Width and height are those of the picture before it is turned: the rotated case expects
        // 160 x 120 here with a rotation of 90, while its frame on the page is 120 x 160.
        float centreX, centreY, width, height, rotation;
        // Half a turn maps (x, y) to (-x, -y), and flipping y then gives (-x, y), which is the
        // horizontal mirror. The mirrored case therefore expects 180 degrees and flipY together;
        // either one alone would show a different picture.
        bool flipY;
    };
    // A horizontal mirror reads as half a turn of a picture upside down.
    const Case cases[] = {
        {"photo", 180, 160, 160, 120, 0, false},
        {"mirrored", 430, 160, 160, 120, 180, true},
        {"rotated", 180, 460, 160, 120, 90, false},
        {"soft mask", 430, 460, 160, 120, 0, false},
    };
    for (const Case& c : cases) {
        QVDocxRunImage* run = imageNear(page, c.centreX, c.centreY);
        ASSERT_TRUE(run) << c.what;
        // These are assertions rather than expectations because the lines after them dereference
        // info and filePath. A missing one ends the test here with the name of the case.
        ASSERT_TRUE(run->info && run->filePath && run->title) << c.what;
        EXPECT_NEAR(run->info->width, c.width, 0.5) << c.what;
        EXPECT_NEAR(run->info->height, c.height, 0.5) << c.what;
        EXPECT_NEAR(run->info->rotation, c.rotation, 0.5) << c.what;
        EXPECT_EQ(run->info->flipY, c.flipY) << c.what;
        EXPECT_TRUE(std::filesystem::exists(run->filePath->bytes)) << c.what;
        // Each picture is written with a paragraph of the page: placed from
        // it, or on the page when it is the page's first.
        EXPECT_TRUE(run->anchorParagraph || heldByFirstParagraph(page, run)) << c.what;
    }
    // The rotated picture stands upright on the page: its frame is the
    // bounding box of the turned picture.
    const QVRect turned = imageNear(page, 180, 460)->frame();
    EXPECT_NEAR(turned.size.width, 120, 0.5);
    EXPECT_NEAR(turned.size.height, 160, 0.5);
}

// Paints 40 x 40 = 1600 tiles of 8 x 8 points at a pitch of 10, which leaves gaps of 2 points.
// Neighbours do not touch, so the test asks for merging by nearness and not just by overlap.
TEST(DocxPicturesTest, ThousandsOfTinyImagesBecomeOnePicture)
{
    qvtest::ScratchFolder scratch;
    ASSERT_TRUE(makePdf(scratch.file("tiles.pdf"), [](cairo_t* cr) {
        cairo_surface_t* tile = picture(false);
        for (int row = 0; row < 40; ++row)
            for (int column = 0; column < 40; ++column)
                paintPicture(cr, tile, 100 + column * 10, 100 + row * 10, 8, 8);
        cairo_surface_destroy(tile);
    }));
    layouttest::PdfPageParsing parsing;
    QVDocxPage* page = parsing.parse(scratch.file("tiles.pdf"), scratch.path(), false);
    ASSERT_TRUE(page);
    ASSERT_EQ(page->imageRuns->count(), 1);
    auto* merged = static_cast<QVDocxRunImage*>(page->imageRuns->objectAtIndex(0));
    EXPECT_NEAR(merged->info->x, 100, 1);
    EXPECT_NEAR(merged->info->y, 100, 1);
    // The last column starts at 100 + 39 * 10 = 490 and ends at 498, so the merged picture spans
    // 398 points from x = 100. A width near 8 would mean that one tile stood for all of them.
    EXPECT_NEAR(merged->info->width, 398, 1);
    EXPECT_TRUE(std::filesystem::exists(merged->filePath->bytes));
}

// Runs the command line program as a user would and looks inside the package it writes: the
// pictures in the body, the relationships they name, the media files behind those, and the result
// of a separate checking script. A second run checks the text format.
TEST(DocxPicturesTest, ImagesReachTheDocxThroughTheRunner)
{
    qvtest::ScratchFolder scratch;
    ASSERT_TRUE(makePicturesPdf(scratch.file("pictures.pdf")));
    const std::string cli = std::string(PAPERLANE_BIN_DIR) + "/paperlane-cli";
    // The command changes into the scratch folder first, so the relative input name works and the
    // output is looked for there too. Paths are quoted for the shell, and the program's own output
    // is dropped, since the exit status is what counts.
    ASSERT_EQ(qvtest::runCommand("cd " + qvtest::quoted(scratch.path()) + " && " + qvtest::quoted(cli) +
                                 " -f docx pictures.pdf >/dev/null 2>&1"),
              0);
    const std::string docx = scratch.file("pictures.docx");
    // With -p, unzip prints an entry to its standard output, so the parts are read without
    // unpacking the package. The listing below supplies the names of the entries.
    const std::string body = qvtest::runAndRead("unzip -p " + qvtest::quoted(docx) + " word/document.xml");
    const std::string rels =
        qvtest::runAndRead("unzip -p " + qvtest::quoted(docx) + " word/_rels/document.xml.rels");
    const std::string listing = qvtest::runAndRead("unzip -l " + qvtest::quoted(docx));
    EXPECT_EQ(countOf(body, "<v:imagedata "), 4);
    EXPECT_EQ(countOf(body, "rotation:90;"), 1);
    // Matches the mirrored picture, whose half turn and flip have to be written side by side in
    // this order. The rotated picture is counted on its own in the line before.
    EXPECT_EQ(countOf(body, "rotation:180;flip:y;"), 1);
    // Every picture's id names a relationship whose target is in the package.
    const std::regex id("r:id=\"([^\"]+)\"");
    int checked = 0;
    for (auto it = std::sregex_iterator(body.begin(), body.end(), id); it != std::sregex_iterator(); ++it) {
        // Both quotes around the id are in the pattern, so rId1 cannot match rId10. The part [^>]*
        // keeps Id and Target inside one element and expects Id to come first. The id is inserted
        // as pattern text, so it must not contain characters special to a regular expression.
        const std::regex relation("Id=\"" + (*it)[1].str() + "\"[^>]*Target=\"(media/[^\"]+)\"");
        std::smatch target;
        ASSERT_TRUE(std::regex_search(rels, target, relation)) << (*it)[1];
        // Targets are relative to the folder of the document part, so media/a.png is listed in the
        // package as word/media/a.png.
        EXPECT_NE(listing.find("word/" + target[1].str()), std::string::npos) << target[1];
        ++checked;
    }
    // Without this count the loop would pass on a body with no ids at all. It also means that the
    // body has no r:id besides those of the four pictures.
    EXPECT_EQ(checked, 4);
    EXPECT_EQ(qvtest::runCommand("/usr/bin/python3 " PAPERLANE_SOURCE_DIR "/tests/word/docx_check.py " +
                                 qvtest::quoted(docx) + " >/dev/null"),
              0);

    // The text output stays text.
    ASSERT_EQ(qvtest::runCommand("cd " + qvtest::quoted(scratch.path()) + " && " + qvtest::quoted(cli) +
                                 " -f txt pictures.pdf >/dev/null 2>&1"),
              0);
    const std::string text = qvtest::readFile(scratch.file("pictures.txt"));
    EXPECT_NE(text.find("Pictures of the page"), std::string::npos);
    // Picture files have names starting with IMG_, so these letters in the text would mean that a
    // picture had left a trace there. The caption found just before shows that the text is not
    // simply empty.
    EXPECT_EQ(text.find("IMG"), std::string::npos);
}

// Calls the merge rule directly on pairs of runs that have nothing but a rectangle, so the limits
// can be tried one at a time without a PDF.
TEST(DocxPicturesTest, MergeRulesForPairsOfImages)
{
    // Makes a run with just its geometry filled in. The caller owns it and releases it after the
    // comparison.
    auto image = [](float x, float y, float w, float h) {
        auto* run = new QVDocxRunImage();
        run->info = new QVDocxImageInfo();
        run->info->x = x;
        run->info->y = y;
        run->info->width = w;
        run->info->height = h;
        return run;
    };
    struct Case {
        const char* what;
        QVRect a, b;
        bool strict, merged;
    };
    // Distances are gaps between facing edges. Boxes 100 wide at 0 and 40 share 60 points, more
    // than half. Small ones at 0 and 35 are 35 - 20 = 15 apart and merge, at 50 they are 30 apart
    // and do not. Large ones with a gap of 130 - 100 = 30 merge only when the strict flag is off,
    // and a gap of 50 is too much even then. The last two cases are one pair in both orders: the
    // answer must not depend on which image comes first.
    const Case cases[] = {
        {"overlapping by more than half", {{0, 0}, {100, 100}}, {{40, 0}, {100, 100}}, true, true},
        {"small, 15 apart", {{0, 0}, {20, 20}}, {{35, 0}, {20, 20}}, true, true},
        {"small, 30 apart", {{0, 0}, {20, 20}}, {{50, 0}, {20, 20}}, true, false},
        {"large, 30 apart, strict", {{0, 0}, {100, 100}}, {{130, 0}, {100, 100}}, true, false},
        {"large, 30 apart, one band", {{0, 0}, {100, 100}}, {{130, 0}, {100, 100}}, false, true},
        {"large, 50 apart", {{0, 0}, {100, 100}}, {{150, 0}, {100, 100}}, false, false},
        {"tall narrow beside a square", {{0, 0}, {40, 300}}, {{50, 0}, {100, 100}}, false, false},
        {"square beside a tall narrow one", {{50, 0}, {100, 100}}, {{0, 0}, {40, 300}}, false, false},
    };
    for (const Case& c : cases) {
        QVDocxRunImage* a = image(c.a.origin.x, c.a.origin.y, c.a.size.width, c.a.size.height);
        QVDocxRunImage* b = image(c.b.origin.x, c.b.origin.y, c.b.size.width, c.b.size.height);
        EXPECT_EQ(QVDocxRunImage::shouldMergeImages(a, b, c.strict), c.merged) << c.what;
        a->release();
        b->release();
    }
}

// Builds one run by hand and writes it several times under changing settings: first without a
// relationship, then with three wrap modes and opacities, and finally through the paragraph it is
// anchored to.
TEST(DocxPicturesTest, VMLPictureOfAnImageRun)
{
    auto* run = new QVDocxRunImage();
    run->info = new QVDocxImageInfo();
    run->info->x = 50;
    run->info->y = 120;
    run->info->width = 100;
    run->info->height = 80;
    run->filePath = new QVString(-1, "/tmp/media/IMG_X.PNG");
    run->title = new QVString(-1, "X");
    run->zOrder = 3;

    // Without a relationship id nothing is written: no picture of nothing.
    EXPECT_EQ(layouttest::writtenXML([&](QVXMLFileWriter* w) { run->writeDocx(w); }), "");

    run->relationshipId = new QVString(-1, "rIdImg1");
    struct Case {
        int32_t wrapMode;
        float opacity;
        const char* expected[3];
        const char* absent;
    };
    // The same zOrder of 3 gives a negative z-index in wrap mode 5, a large positive one in mode
    // 6, and plain 3 in mode 0. The values ending in f are 65536ths: 52634 is about 0.80, while
    // 6579 is about 0.10, so an opacity of 0.05 is written as roughly a tenth. Full opacity writes
    // no fill element.
    const Case cases[] = {
        {5, 1.0f, {"z-index:-251654144;", "r:id=\"rIdImg1\"", "o:title=\"X\""}, "<v:fill"},
        {6, 0.8f, {"z-index:251662336;", "<v:fill opacity=\"52634f\"", "margin-top:120.00pt;"}, "gain="},
        {0, 0.05f, {"z-index:3;", "gain=\"34078f\" blacklevel=\"11796f\"", "<v:fill opacity=\"6579f\""}, "flip"},
    };
    for (const Case& c : cases) {
        run->wrapMode = c.wrapMode;
        run->info->opacity = c.opacity;
        const std::string xml = layouttest::writtenXML([&](QVXMLFileWriter* w) { run->writeDocx(w); });
        for (const char* part : c.expected)
            EXPECT_NE(xml.find(part), std::string::npos) << part << "\n" << xml;
        EXPECT_EQ(xml.find(c.absent), std::string::npos) << c.absent;
    }

    // Anchored to a paragraph whose text starts at 100 after 6 points of
    // space before: the picture at 120 sits 26 points below the space's top.
    auto* paragraph = new QVDocxParagraph();
    paragraph->contentFrame = QVRect{{50, 100}, {400, 20}};
    // The space before begins at 100 - 6 = 94, and 120 - 94 = 26. Measuring from the text instead
    // would give 20 and set the picture too low or too high by the space.
    paragraph->spaceBefore = 6;
    // Anchoring sets the run's anchorParagraph, and from then on the picture is written as part of
    // the paragraph. That is why the XML below comes from the paragraph and not from the run.
    paragraph->anchorPicture(run);
    EXPECT_EQ(run->anchorParagraph, paragraph);
    const std::string anchored = layouttest::writtenXML([&](QVXMLFileWriter* w) { paragraph->writeDocx(w); });
    EXPECT_NE(anchored.find("mso-position-vertical-relative:paragraph;margin-top:26pt;"), std::string::npos)
        << anchored;
    paragraph->release();
    run->release();
}

TEST(DocxPicturesTest, ShadingsBecomePicturesAndAFlatSpaceGivesNone)
{
    qvtest::ScratchFolder scratch;
    // cairo paints a clipped gradient with the shading operator.
    ASSERT_TRUE(makePdf(scratch.file("shading.pdf"), [](cairo_t* cr) {
        caption(cr, "A gradient", 72, 60);
        cairo_pattern_t* gradient = cairo_pattern_create_linear(100, 0, 300, 0);
        cairo_pattern_add_color_stop_rgb(gradient, 0, 1, 0, 0);
        cairo_pattern_add_color_stop_rgb(gradient, 1, 0, 0, 1);
        // The rectangle becomes the clip, and the paint then fills just that area. The gradient
        // runs from x = 100 to 300, exactly the clip's width, so the picture is expected at x =
        // 100 with a width of 200.
        cairo_rectangle(cr, 100, 100, 200, 80);
        cairo_clip(cr);
        cairo_set_source(cr, gradient);
        cairo_paint(cr);
        cairo_pattern_destroy(gradient);
    }));
    layouttest::PdfPageParsing parsing;
    QVDocxPage* page = parsing.parse(scratch.file("shading.pdf"), scratch.path(), false);
    ASSERT_TRUE(page);
    ASSERT_EQ(page->imageRuns->count(), 1);
    auto* shaded = static_cast<QVDocxRunImage*>(page->imageRuns->objectAtIndex(0));
    EXPECT_TRUE(shaded->isPatternImage);
    EXPECT_NEAR(shaded->info->x, 100, 3);
    EXPECT_NEAR(shaded->info->width, 200, 6);
    EXPECT_TRUE(std::isfinite(shaded->info->resolutionX));
    // The picture is named after the shading's resource (cairo's "shN").
    ASSERT_TRUE(shaded->title && shaded->filePath);
    const std::string name(shaded->title->bytes);
    EXPECT_TRUE(std::regex_match(name, std::regex("sh[0-9]+"))) << name;
    // The slash ties the match to the start of the file's name. A shading painted directly has the
    // word Shading after its resource name, whereas a pattern's picture repeats the pattern's name
    // in that place.
    EXPECT_NE(std::string(shaded->filePath->bytes).find("/IMG_" + name + "_Shading_"), std::string::npos)
        << shaded->filePath->bytes;

    // A shading under a transformation that flattens everything (a
    // degenerate file, written by hand): no picture, and no infinite or
    // undefined geometry from inverting it.
    auto shadingFile = [](const std::string& content) {
        // The file has no cross-reference table, so reading it depends on finding the objects by
        // scanning. The stream length is taken from the content, which keeps it right for both
        // cases.
        return
        "%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
        "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
        "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
        "/Resources << /Shading << /Sh0 << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 100 0] "
        "/Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> /Extend [true true] >> >> "
        ">> >> endobj\n"
        "4 0 obj << /Length " + std::to_string(content.size()) + " >> stream\n" + content +
        "\nendstream endobj\ntrailer << /Root 1 0 R >>\n%%EOF\n";
    };
    // The two contents differ only in their matrix. The identity case is the control: it shows
    // that the file does give a picture, so the zero in the first case comes from the flattening
    // matrix and not from an unreadable file.
    const struct {
        const char* content;
        int32_t pictures;
    } cases[] = {{"q 0 0 0 0 0 0 cm /Sh0 sh Q", 0}, {"q 1 0 0 1 0 0 cm /Sh0 sh Q", 1}};
    for (const auto& c : cases) {
        scratch.write("flat.pdf", shadingFile(c.content));
        layouttest::PdfPageParsing flatParsing;
        QVDocxPage* flatPage = flatParsing.parse(scratch.file("flat.pdf"), scratch.path(), false);
        ASSERT_TRUE(flatPage);
        EXPECT_EQ(flatPage->imageRuns->count(), c.pictures) << c.content;
    }
}

// Shading patterns (ghostscript's, one of each type but axial) become
// pictures named after the pattern that paints them, in the file's name as
// in the picture's title.
TEST(DocxPicturesTest, PatternPicturesTakeThePatternsName)
{
    qvtest::ScratchFolder scratch;
    layouttest::PdfPageParsing parsing;
    QVDocxPage* page = parsing.parse(PAPERLANE_FIXTURES_DIR "/pdf/gs-shadings.pdf", scratch.path(), false);
    ASSERT_TRUE(page);
    ASSERT_EQ(page->imageRuns->count(), 4);
    // The expected file name has the pattern's name twice, as in /IMG_R7_R7_ for a pattern R7, and
    // the title is the name alone.
    for (int32_t i = 0; i < page->imageRuns->count(); ++i) {
        auto* run = static_cast<QVDocxRunImage*>(page->imageRuns->objectAtIndex(i));
        ASSERT_TRUE(run->title && run->filePath);
        const std::string name(run->title->bytes);
        EXPECT_TRUE(std::regex_match(name, std::regex("R[0-9]+"))) << name;
        EXPECT_NE(std::string(run->filePath->bytes).find("/IMG_" + name + "_" + name + "_"), std::string::npos)
            << run->filePath->bytes;
    }
}

// A filled square under a round clip: a clip of about the square's own box
// takes its place as a drawing; a smaller one cuts it, and it is drawn
// through the clip into a picture that shows the disc alone.
TEST(DocxPicturesTest, ASquareUnderARoundClipIsTheDiscItShows)
{
    qvtest::ScratchFolder scratch;
    // The square covers 120 to 280 across and 220 to 380 down, with its centre at (200, 300). A
    // circle of radius 80 touches all four sides, so its box is the square's own. Radius 50 gives
    // a box from 150 to 250 across, well inside the square.
    for (double radius : {80.0, 50.0}) {
        ASSERT_TRUE(makePdf(scratch.file("round.pdf"), [&](cairo_t* cr) {
            caption(cr, "A round clip", 72, 60);
            // Showing text leaves a current point at its end, and cairo_arc would join that point
            // to the circle with a line. Starting a new path keeps the clip round.
            cairo_new_path(cr);
            cairo_arc(cr, 200, 300, radius, 0, 2 * M_PI);
            cairo_clip(cr);
            cairo_set_source_rgb(cr, 1, 0, 0);
            cairo_rectangle(cr, 120, 220, 160, 160);
            cairo_fill(cr);
        }));
        layouttest::PdfPageParsing parsing;
        // The pictures of drawings go to the output document's work folder.
        QVDocxDocument document(QVString::stringWithCString("docx"),
                                QVString::stringWithCString(scratch.file("round.docx").c_str()), 1);
        parsing.document = &document;
        QVDocxPage* page = parsing.parse(scratch.file("round.pdf"), scratch.path(), false);
        ASSERT_TRUE(page);
        if (radius == 80.0) {
            ASSERT_EQ(page->pathRuns->count(), 1);
            auto* disc = static_cast<QVDocxRunPath*>(page->pathRuns->objectAtIndex(0));
            EXPECT_TRUE(disc->hasCurves);
            // The clip has become the shape itself, so nothing is left to clip it with. The frame
            // checked below is the circle's box: 200 - 80 = 120 across, 160 wide.
            EXPECT_EQ(disc->clipPaths, nullptr);
            EXPECT_NEAR(disc->frame().origin.x, 120, 1);
            EXPECT_NEAR(disc->frame().size.width, 160, 1);
            EXPECT_EQ(page->imageRuns->count(), 0);
            continue;
        }
        EXPECT_EQ(page->pathRuns->count(), 0);
        ASSERT_EQ(page->imageRuns->count(), 1);
        auto* picture = static_cast<QVDocxRunImage*>(page->imageRuns->objectAtIndex(0));
        // Read as the package reads it: a small picture is held in memory.
        FILE* stream = qv_fopenForReading(picture->filePath->bytes);
        ASSERT_NE(stream, nullptr) << picture->filePath->bytes;
        // The lambda captures nothing, so it converts to the plain function pointer cairo wants,
        // and the stream travels as the closure argument. Cairo asks for exact lengths, so a short
        // read is reported as an error.
        cairo_surface_t* png = cairo_image_surface_create_from_png_stream(
            [](void* file, unsigned char* data, unsigned int length) {
                return fread(data, 1, length, static_cast<FILE*>(file)) == length ? CAIRO_STATUS_SUCCESS
                                                                                  : CAIRO_STATUS_READ_ERROR;
            },
            stream);
        fclose(stream);
        // Cairo returns an error surface rather than null when decoding fails, so the status is
        // what has to be tested before the pixels are read.
        ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS) << picture->filePath->bytes;
        const QVRect f = picture->frame();
        const int w = cairo_image_surface_get_width(png), h = cairo_image_surface_get_height(png);
        // Turns a point of the page into a pixel: its share of the frame times the picture's size
        // in pixels. A point outside the picture counts as transparent, so the checks hold however
        // closely the picture is cropped around the disc.
        const auto alphaAt = [&](double x, double y) {
            const int px = static_cast<int>((x - f.origin.x) / f.size.width * w);
            const int py = static_cast<int>((y - f.origin.y) / f.size.height * h);
            if (px < 0 || py < 0 || px >= w || py >= h)
                return 0;
            // Rows are a stride apart, which can be more than four bytes times the width. Cairo
            // keeps ARGB32 pixels as native 32-bit values with alpha in the top byte, hence the
            // shift by 24.
            const auto* row = cairo_image_surface_get_data(png) + static_cast<size_t>(py) * cairo_image_surface_get_stride(png);
            return static_cast<int>(reinterpret_cast<const uint32_t*>(row)[px] >> 24);
        };
        EXPECT_EQ(alphaAt(200, 300), 255);       // the disc's centre
        EXPECT_EQ(alphaAt(200, 300 - 45), 255);  // inside its edge
        EXPECT_EQ(alphaAt(125, 225), 0);         // the square's corner, cut away
        // This point is about 56.6 from the centre, outside the radius of 50 but inside the box of
        // the disc. It fails if the picture shows a filled box instead of a disc.
        EXPECT_EQ(alphaAt(200 + 40, 300 + 40), 0);
        cairo_surface_destroy(png);
        document.discardOutput();
    }
}
