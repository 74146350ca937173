// The PowerPoint page parser: page geometry, text gathered into boxes from
// scanner events, and the graphics slots; on made-up events and on PDFs
// drawn with cairo at test time.
#include "PptxTestSupport.h"

#include "convert/CairoPdf.h"
#include "foundation/QVColor.h"
#include "foundation/QVFileUtil.h"
#include "foundation/QVPath.h"
#include "pdf/GfxStateExtension.h"
#include "pdf/PdfTestSupport.h"
#include "pdf/XPDFXObject.h"
#include "pptx/QVPPTXDocument.h"
#include "pptx/QVPPTXPDFPageParser.h"

#include <GfxState.h>
#include <PDFDoc.h>
#include <Page.h>

#include <cmath>
#include <memory>

using namespace qv;
using pptxtest::qvString;

namespace {

// A parser with a slide of a US Letter page and a graphics state of our own
// that the tests move around: font size 10, no font (so a space is the
// glyph's own advance), identity CTM.
class FakeScan {
public:
    FakeScan()
    {
        output = qvString(scratch.file("out.pptx"));
        document = std::make_unique<QVPPTXDocument>(output, 1);
        parser = std::make_unique<QVPPTXPDFPageParser>(document.get(), nullptr);
        parser->currentPageTransform = qv_pageTransformForRotation(612, 792, 0);
        parser->slideSize = QVSize{612, 792};
        parser->beginSlide(1);
        const PDFRectangle box(0, 0, 612, 792);
        state.reset(GfxStateExtension::createPageState(72, 72, &box, 0, false));
        state->state()->setFont(nullptr, 10.0);
    }

    // One glyph at (x, y) in PDF space (y up), advancing dx, with the text
    // matrix turned by degrees.
    void glyph(const char* text, double x, double y, float dx = 6.0f, double degrees = 0.0)
    {
        const double r = degrees * M_PI / 180.0;
        state->state()->setTextMat(std::cos(r), std::sin(r), -std::sin(r), std::cos(r), x, y);
        state->state()->textMoveTo(0, 0);
        parser->didScanText(nullptr, state.get(), qvString(text), dx, 0.0f);
    }

    // The slide's shapes after the pending box is closed.
    QVArray* shapes()
    {
        parser->flushCachedTextBoxes();
        return parser->currentPage->shapes;
    }

    QVPPTXTextbox* box(int32_t i) { return dynamic_cast<QVPPTXTextbox*>(shapes()->objectAtIndex(i)); }

    static std::string textOf(QVPPTXTextbox* box)
    {
        std::string out;
        for (int32_t p = 0; p < box->paragraphs->count(); ++p) {
            auto* paragraph = static_cast<QVPPTXParagraph*>(box->paragraphs->objectAtIndex(p));
            if (!paragraph->hasRuns())
                continue;
            if (!out.empty())
                out += "|";
            for (int32_t r = 0; r < paragraph->runs->count(); ++r) {
                auto* run = static_cast<QVPPTXRunText*>(paragraph->runs->objectAtIndex(r));
                out += run->text ? run->text->bytes : "";
            }
        }
        return out;
    }

    QVAutoreleaseScope pool;
    qvtest::ScratchFolder scratch{"pptx-parser"};
    QVString* output = nullptr;
    std::unique_ptr<QVPPTXDocument> document;
    std::unique_ptr<QVPPTXPDFPageParser> parser;
    std::unique_ptr<GfxStateExtension> state;
};

} // namespace

TEST(PptxPageParser, GapsOfThreeSpacesJoinFourOpenANewBox)
{
    FakeScan scan;
    scan.glyph("A", 100, 700); // ends at 106
    scan.glyph("B", 124, 700); // 18 = three spaces later
    scan.glyph("C", 154, 700); // 24 = four spaces after B's end
    ASSERT_EQ(scan.shapes()->count(), 2);
    EXPECT_EQ(FakeScan::textOf(scan.box(0)), "A   B");
    EXPECT_EQ(FakeScan::textOf(scan.box(1)), "C");
    auto* run = static_cast<QVPPTXParagraph*>(scan.box(0)->paragraphs->lastObject())->lastRun();
    EXPECT_NEAR(run->textWidth, 6 + 18 + 6, 0.01);
    // A box's width is its widest line and 10; its height the line spacing.
    EXPECT_NEAR(scan.box(0)->info->width, 40.0f, 0.01);
    EXPECT_NEAR(scan.box(0)->info->x, 100.0f, 0.01);
}

TEST(PptxPageParser, TextBoxOpeningAndClosingRules)
{
    struct Step {
        const char* text;
        double x, y;
        double degrees;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::vector<std::string> boxes; // paragraphs joined by "|"
    };
    const Case cases[] = {
        {"a lone blank opens no box", {{" ", 100, 700, 0}, {"A", 100, 700, 0}}, {"A"}},
        {"a blank inside a box is text", {{"A", 100, 700, 0}, {" ", 106, 700, 0}, {"B", 112, 700, 0}}, {"A B"}},
        {"moving up opens a box", {{"A", 100, 700, 0}, {"B", 106, 710, 0}}, {"A", "B"}},
        {"going back along the line opens a box", {{"A", 100, 700, 0}, {"B", 60, 700, 0}}, {"A", "B"}},
        {"the next line close below is a paragraph", {{"A", 100, 700, 0}, {"B", 100, 686, 0}}, {"A|B"}},
        {"a line far below opens a box", {{"A", 100, 700, 0}, {"B", 100, 660, 0}}, {"A", "B"}},
        {"a line left of the box opens a box", {{"A", 100, 700, 0}, {"B", 50, 686, 0}}, {"A", "B"}},
        {"45 degrees keeps its angle", {{"A", 100, 700, 45}, {"B", 104.24, 704.24, 45}}, {"AB"}},
        {"179.9 degrees opens a box each time", {{"A", 300, 700, 179.9}, {"B", 294, 700, 179.9}}, {"A", "B"}},
    };
    for (const Case& c : cases) {
        FakeScan scan;
        for (const Step& s : c.steps)
            scan.glyph(s.text, s.x, s.y, 6.0f, s.degrees);
        QVArray* shapes = scan.shapes();
        ASSERT_EQ(shapes->count(), static_cast<int32_t>(c.boxes.size())) << c.name;
        for (size_t i = 0; i < c.boxes.size(); ++i)
            EXPECT_EQ(FakeScan::textOf(scan.box(static_cast<int32_t>(i))), c.boxes[i]) << c.name;
    }
    FakeScan turned;
    turned.glyph("A", 100, 700, 6.0f, 45);
    EXPECT_NEAR(turned.box(0)->info->rotation, 315.0f, 0.5f); // y grows downwards on the slide
}

TEST(PptxPageParser, TheJoinDecisionOnAPendingBox)
{
    // Straight on the rule, with a box whose only run spans x 0..2000.
    struct Case {
        const char* name;
        QVPPTXTextStep step;
        QVPPTXTextJoin::Kind kind;
        int32_t spaces;
    };
    auto step = [](float dw, float dh, float left, float right, float fontSize) {
        QVPPTXTextStep s;
        s.dw = dw;
        s.dh = dh;
        s.height = 10;
        s.m = 6.7f;
        s.lineHeight = 12;
        s.spaceWidth = 2;
        s.left = left;
        s.right = right;
        s.fontSize = fontSize;
        return s;
    };
    const Case cases[] = {
        {"more than 255 spaces give 255", step(600, 0, 600, 1000, 12), QVPPTXTextJoin::FillGap, 255},
        {"a gap of two and a half spaces", step(5, 0, 5, 6, 12), QVPPTXTextJoin::FillGap, 3},
        {"no gap", step(0.5f, 0, 1, 2, 12), QVPPTXTextJoin::FillGap, 0},
        {"up by more than 0.67 of the height", step(1, -6.8f, 1, 2, 12), QVPPTXTextJoin::CloseBox, 0},
        {"back by more than 0.6 of the line", step(-7.3f, 0, 1, 2, 12), QVPPTXTextJoin::CloseBox, 0},
        {"back over the glyph before", [&step] {
             QVPPTXTextStep s = step(-7.3f, 0.3f, 1, 2, 12);
             s.printedOver = true;
             return s;
         }(), QVPPTXTextJoin::FillGap, 0},
        {"a wide gap past the box", step(8, 0, 2100, 2200, 12), QVPPTXTextJoin::CloseBox, 0},
        {"next line, same size", step(0, 14, 0, 2, 12), QVPPTXTextJoin::NewParagraph, 0},
        {"next line, size differs by more than 2", step(0, 14, 0, 2, 15), QVPPTXTextJoin::CloseBox, 0},
        {"next line too far below", step(0, 30, 0, 2, 12), QVPPTXTextJoin::CloseBox, 0},
        {"next line right of the box", step(0, 14, 2010, 2011, 12), QVPPTXTextJoin::CloseBox, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pptxtest::SlideWriter slide;
        QVPPTXTextBoxInfo* info = new QVPPTXTextBoxInfo();
        slide.page->openPendingTextBox(info, 12);
        QVPPTXRunText* run = new QVPPTXRunText();
        run->geometry.frame = QVRect{{0, 0}, {2000, 10}};
        run->textWidth = 2000;
        slide.page->lastPendingParagraph()->runs->addObject(run);
        run->release();
        const QVPPTXTextJoin join = qv_pptxJoinText(slide.page, c.step);
        EXPECT_EQ(join.kind, c.kind);
        if (c.kind == QVPPTXTextJoin::FillGap) {
            EXPECT_EQ(join.spaces, c.spaces);
        }
        EXPECT_EQ(slide.page->pendingParagraphs->count(), c.kind == QVPPTXTextJoin::NewParagraph ? 3 : 2);
    }
}

TEST(PptxPageParser, BlanksForAGapAlongTheLine)
{
    struct Case {
        const char* name;
        float gap, spaceWidth;
        int32_t spaces;
        float em = 12.0f;
        float letterSpacing = 0.0f;
        bool fixedPitch = false;
        float blankBefore = 0.0f;
    };
    const Case cases[] = {
        {"kerning", 0.3f, 3.0f, 0},
        {"letter spacing under a third of a space", 0.9f, 3.0f, 0},
        {"under a point of a narrow space", 0.9f, 2.0f, 0},
        {"a justified line's narrow blank", 2.6f, 3.0f, 1},
        {"a fixed-pitch blank a hair short of its column", 5.9999f, 6.0f, 1},
        {"two fixed-pitch blanks", 11.9999f, 6.0f, 2},
        {"one and a half spaces", 7.4f, 5.0f, 1},
        {"more than 255 spaces give 255", 600.0f, 2.0f, 255},
        {"a space of no width", 5.0f, 0.0f, 0},
        {"no number", std::nanf(""), 3.0f, 0},
        // Print of 2.4 and 1.5 points: a blank narrower than a point is one,
        // kerning is not; at 5 points and above a point is the least blank.
        {"a blank of 2.4-point print", 0.6f, 0.6f, 1, 2.4f},
        {"kerning of 2.4-point print", 0.1f, 0.6f, 0, 2.4f},
        {"a blank of 1.5-point print", 0.35f, 0.3f, 1, 1.5f},
        {"a hair under a point at 5 points", 0.99f, 1.25f, 0, 5.0f},
        // A line tracked 0.2 em at 3.75 points, and tracked words at 10
        // points two points apart besides their blank.
        {"letter spacing of small print", 0.75f, 1.2f, 0, 3.75f, 0.75f},
        {"a word gap of tracked print", 6.0f, 2.8f, 1, 10.0f, 2.0f},
        // Courier's blank is 0.6 em: a third of it is no kern.
        {"words of fixed-pitch print 1.05 points apart", 1.05f, 4.2f, 1, 7.0f, 0.0f, true},
        // After a typewriter mark the typewriter's blank (5.78 points at
        // 11) judges: an italic word 1.8 points later goes on
        // ("\tierput[x"), a roman word a justified blank later parts
        // ("\glb and").
        {"an italic word 1.8 points after a typewriter mark", 1.8f, 3.7f, 0, 11.0f, 0.0f, false, 5.78f},
        {"a roman word 2.4 points after a typewriter word", 2.4f, 3.7f, 1, 11.0f, 0.0f, true, 5.78f},
        {"the italic word judged by its own blank", 1.8f, 3.7f, 1, 11.0f},
    };
    for (const Case& c : cases)
        EXPECT_EQ(qv_pptxGapSpaces(c.gap, c.spaceWidth, c.em, c.letterSpacing, c.fixedPitch, c.blankBefore), c.spaces)
            << c.name;
}

// The glyphs of one turned line read directions a hair apart (355.1 and
// 355.09999); a line turned the next way, or one degree on, is another turn.
TEST(PptxPageParser, DirectionsAHairApartAreOneTurn)
{
    EXPECT_TRUE(qv_pptxSameTurn(355.1f, 355.09999f));
    EXPECT_TRUE(qv_pptxSameTurn(359.99f, 0.0f));
    EXPECT_FALSE(qv_pptxSameTurn(355.1f, 354.1f));
    EXPECT_FALSE(qv_pptxSameTurn(30.0f, 330.0f));
}

TEST(PptxPageParser, GraphicsCloseTheBoxAndKeepPaintOrder)
{
    FakeScan scan;
    scan.glyph("A", 100, 700);
    QVPath* line = new QVPath();
    line->moveTo(100, 600);
    line->lineTo(100, 500);
    scan.parser->didScanPath(nullptr, scan.state.get(), line, true, false, false);
    QVPath* single = new QVPath();
    single->moveTo(10, 10);
    scan.parser->didScanPath(nullptr, scan.state.get(), single, true, false, false); // one element: nothing
    scan.glyph("B", 106, 700);
    line->release();
    single->release();
    QVArray* shapes = scan.shapes();
    ASSERT_EQ(shapes->count(), 3);
    EXPECT_EQ(FakeScan::textOf(scan.box(0)), "A");
    auto* freeform = dynamic_cast<QVPPTXFreeform*>(shapes->objectAtIndex(1));
    ASSERT_NE(freeform, nullptr);
    // A vertical stroke's box is one line width wide, centred on it.
    EXPECT_NEAR(freeform->info->x, 99.5f, 0.01);
    EXPECT_NEAR(freeform->info->width, 1.0f, 0.01);
    EXPECT_NEAR(freeform->info->y, 192.0f, 0.01);
    EXPECT_EQ(freeform->index, 1);
    EXPECT_EQ(FakeScan::textOf(scan.box(2)), "B");
}

namespace {

std::string writePng(const qvtest::ScratchFolder& scratch, const char* name, int size)
{
    const std::string path = scratch.file(name);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 0.2, 0.4, 0.8);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_write_to_png(surface, path.c_str());
    cairo_surface_destroy(surface);
    return path;
}

XPDFXObjectImage* newImage(const std::string& path)
{
    XPDFXObjectImage* image = new XPDFXObjectImage();
    image->setImagePath(qvString(path));
    image->setName("Im");
    return image;
}

} // namespace

TEST(PptxPageParser, SoftMaskThenImageAndImagesOffTheSlide)
{
    FakeScan scan;
    qv_makeSureDirectoryExists(scan.document->workFolderPath("/tempMedia"));
    const std::string mask = writePng(scan.scratch, "mask.png", 8);
    const std::string picture = writePng(scan.scratch, "picture.png", 8);
    scan.state->state()->setCTM(200, 0, 0, 100, 50, 400);
    scan.glyph("A", 100, 700);

    XPDFXObjectImage* maskImage = newImage(mask);
    scan.state->softMaskFlag = 1;
    scan.parser->didScanImage(nullptr, scan.state.get(), maskImage);
    scan.state->softMaskFlag = 0;
    EXPECT_EQ(scan.parser->currentPage->pendingImages->count(), 1);
    XPDFXObjectImage* image = newImage(picture);
    scan.parser->didScanImage(nullptr, scan.state.get(), image);
    EXPECT_EQ(scan.parser->currentPage->pendingImages->count(), 0);

    // Wholly off the slide: nothing, but the box still closes.
    scan.glyph("B", 100, 700);
    scan.state->state()->setCTM(100, 0, 0, 100, 700, 400);
    scan.parser->didScanImage(nullptr, scan.state.get(), image);
    scan.state->state()->setCTM(1, 0, 0, 1, 0, 0);
    scan.glyph("C", 106, 700);
    maskImage->release();
    image->release();

    QVArray* shapes = scan.shapes();
    ASSERT_EQ(shapes->count(), 4);
    auto* placed = dynamic_cast<QVPPTXPicture*>(shapes->objectAtIndex(1));
    ASSERT_NE(placed, nullptr);
    EXPECT_STRNE(placed->imagePath->bytes, picture.c_str()); // drawn through the mask
    EXPECT_NEAR(placed->imageInfo->x, 50, 0.01);
    EXPECT_NEAR(placed->imageInfo->y, 292, 0.01);
    EXPECT_EQ(FakeScan::textOf(scan.box(2)), "B");
    EXPECT_EQ(FakeScan::textOf(scan.box(3)), "C");
    EXPECT_EQ(scan.document->mediaList->count(), 1);
}

namespace {

// A one-page PDF of the given size drawn by cairo, then given a crop box
// and a rotation by qpdf (in its editable form, fixed up again).
std::string pagePdf(const qvtest::ScratchFolder& scratch, double width, double height, const std::string& extra)
{
    const std::string plain = scratch.file("plain.pdf");
    cairo_surface_t* surface = cairo_pdf_surface_create(plain.c_str(), width, height);
    cairo_t* cr = cairo_create(surface);
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 20.0);
    cairo_move_to(cr, 10.0, 30.0);
    cairo_show_text(cr, "Top left");
    cairo_show_page(cr);
    EXPECT_TRUE(qvtest::finishCairoPdf(surface, cr));
    if (extra.empty())
        return plain;
    const std::string qdf = scratch.file("page.qdf");
    const std::string out = scratch.file("page.pdf");
    EXPECT_EQ(qvtest::runCommand("qpdf --qdf --object-streams=disable '" + plain + "' '" + qdf + "'"), 0);
    // A box given here replaces cairo's own.
    const std::string dropBox = extra.find("/MediaBox") != std::string::npos ? "-e '/^  \\/MediaBox/d' " : "";
    EXPECT_EQ(qvtest::runCommand("sed -i " + dropBox + "-e 's|/Type /Page$|/Type /Page " + extra + "|' '" + qdf +
                                 "' && fix-qdf < '" +
                                 qdf + "' > '" + out + "'"),
              0);
    return out;
}

} // namespace

TEST(PptxPageParser, PageGeometryOnRealPages)
{
    struct Case {
        const char* name;
        double width, height;
        std::string extra;
        float slideWidth, slideHeight;
        float textX, textY; // where "Top left" begins on the slide, about
    };
    const Case cases[] = {
        {"letter", 612, 792, "", 612, 792, 10, 14},
        {"a 2000 x 1000 page is scaled to 1583 about its top left", 2000, 1000, "", 1583, 791.5f, 7.9f, 11.1f},
        {"boxes with a negative corner", 612, 792, "/MediaBox [-100 -100 512 792] /CropBox [-100 -100 512 792]",
         612, 892, 110, 14},
        {"rotation 90 swaps the sides", 612, 792, "/Rotate 90", 792, 612, 778, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QVAutoreleaseScope pool;
        qvtest::ScratchFolder scratch("pptx-geometry");
        const std::string path = pagePdf(scratch, c.width, c.height, c.extra);
        std::unique_ptr<PDFDoc> doc = pdftest::openPdf(path);
        ASSERT_TRUE(doc);
        QVPPTXDocument document(qvString(scratch.file("out.pptx")), 1);
        QVPPTXPDFPageParser parser(&document, nullptr);
        ASSERT_TRUE(parser.parsePage(doc->getPage(1), 1, true, true, false));
        EXPECT_NEAR(parser.slideSize.width, c.slideWidth, 0.01);
        EXPECT_NEAR(parser.slideSize.height, c.slideHeight, 0.01);
        ASSERT_GE(parser.currentPage->shapes->count(), 1);
        auto* box = dynamic_cast<QVPPTXTextbox*>(parser.currentPage->shapes->objectAtIndex(0));
        ASSERT_NE(box, nullptr);
        EXPECT_NEAR(box->info->x, c.textX, 1.5);
        EXPECT_NEAR(box->info->y, c.textY, 1.5);
    }
}
