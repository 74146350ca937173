// Whole pages through the interpreter and the scanner: a cairo page with text
// in several fonts (one CID-keyed), an image with a soft mask, a form used
// twice, a linear gradient and a tiling pattern; LibreOffice's form fields
// drawn as annotations; and small hand-written pages for the text rules, the
// image dictionary checks, inline images, forms, soft masks, sh, patterns
// through image masks and annotation borders.
#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <Object.h>
#include <GfxFont.h>
#include <GfxState.h>

#include "RecordingDelegate.h"
#include "image/XPDFImageKitScannerExporter.h"
#include "pdf/GfxShadingMemo.h"
#include "pdf/GfxStateExtension.h"
#include "platform/QVMessageSink.h"

using scantest::ErrorLog;
using scantest::Event;
using scantest::PdfWriter;

namespace {

// What the recording delegate keeps, plus the state members this suite
// checks: the form or annotation being drawn, the text's font and origin.
struct Detail {
    std::string objectName;
    int formDepth = 0;
    int isDrawingAnnots = 0;
    std::string fontName;
    bool cidFont = false;
    double fontSize = 0;
    double x = 0, y = 0;  // a text's origin in default user space
    int render = 0;
    int textObjectIndex = 0, showTextIndex = 0;
    int fillRGB[3] = {-1, -1, -1};  // 8-bit, as the fill colour space reads the fill colour
    const GfxShading* shading = nullptr;  // a shading fill's shading
    std::vector<int> shadingStart;  // an axial shading's colour at its start (8-bit RGB)
    double shadingMade = -1;         // which making of the shading's kept values it was painted with
    std::shared_ptr<const qv::GfxSoftMask> softMask;  // the soft mask in force
};

class DetailRecorder : public scantest::RecordingDelegate {
public:
    std::vector<Detail> details;
    int valuesMade = 0;  // times a shading's kept values were made

    void didScanText(qv::XPDFScanner* s, qv::GfxStateExtension* state, qv::QVString* text, float dx,
                     float dy) override
    {
        RecordingDelegate::didScanText(s, state, text, dx, dy);
        add(state);
    }
    void didScanImage(qv::XPDFScanner* s, qv::GfxStateExtension* state, qv::XPDFXObjectImage* image) override
    {
        RecordingDelegate::didScanImage(s, state, image);
        add(state);
    }
    void didScanPath(qv::XPDFScanner* s, qv::GfxStateExtension* state, qv::QVPath* path, bool stroke, bool fill,
                     bool eoFill) override
    {
        RecordingDelegate::didScanPath(s, state, path, stroke, fill, eoFill);
        add(state);
    }
    void didScanPathPattern(qv::XPDFScanner* s, qv::GfxStateExtension* state, qv::QVPath* path, bool stroke,
                            bool fill, bool eoFill) override
    {
        RecordingDelegate::didScanPathPattern(s, state, path, stroke, fill, eoFill);
        add(state);
    }
    bool didScanShadingFill(qv::XPDFScanner* s, qv::GfxStateExtension* state, GfxShading* shading) override
    {
        RecordingDelegate::didScanShadingFill(s, state, shading);
        add(state);
        details.back().shading = shading;
        if (shading && shading->getType() == 2) {
            GfxColor colour{};
            static_cast<GfxAxialShading*>(shading)->getColor(0.0, &colour);
            GfxRGB rgb{};
            shading->getColorSpace()->getRGB(&colour, &rgb);
            details.back().shadingStart = {colToByte(rgb.r), colToByte(rgb.g), colToByte(rgb.b)};
        }
        // As a painter asks for what it works out from the shading.
        details.back().shadingMade = qv::qv_shadingValues(shading, [this] {
                                         return std::vector<double>{static_cast<double>(++valuesMade)};
                                     })->front();
        return true;
    }

    std::string text() const
    {
        std::string all;
        for (const Event& e : events)
            if (e.kind == "text")
                all += e.text;
        return all;
    }
    std::vector<size_t> indexesOf(const std::string& kind) const
    {
        std::vector<size_t> found;
        for (size_t i = 0; i < events.size(); ++i)
            if (events[i].kind == kind)
                found.push_back(i);
        return found;
    }

private:
    void add(qv::GfxStateExtension* state)
    {
        Detail d;
        d.objectName = state->objectName;
        d.formDepth = state->formDepth;
        d.isDrawingAnnots = state->isDrawingAnnots;
        d.textObjectIndex = state->textObjectIndex;
        d.showTextIndex = state->showTextIndex;
        d.softMask = state->softMask;
        ::GfxState* gs = state->state();
        d.render = gs->getRender();
        if (GfxColorSpace* space = gs->getFillColorSpace()) {
            GfxRGB rgb{};
            space->getRGB(gs->getFillColor(), &rgb);
            d.fillRGB[0] = colToByte(rgb.r);
            d.fillRGB[1] = colToByte(rgb.g);
            d.fillRGB[2] = colToByte(rgb.b);
        }
        if (const auto& font = gs->getFont()) {
            d.fontName = font->getName() ? *font->getName() : std::string();
            d.cidFont = font->isCIDFont();
            d.fontSize = gs->getFontSize();
            const double* tm = gs->getTextMat();
            const double lx = gs->getLineX(), ly = gs->getLineY();
            const double tx = tm[0] * lx + tm[2] * ly + tm[4];
            const double ty = tm[1] * lx + tm[3] * ly + tm[5];
            const double* ctm = gs->getCTM();
            d.x = ctm[0] * tx + ctm[2] * ty + ctm[4];
            d.y = ctm[1] * tx + ctm[3] * ty + ctm[5];
        }
        details.push_back(d);
    }
};

// The image kit, noting which of its four exports the scanner asked for.
class NotingKit : public qv::XPDFImageKitScannerExporter {
public:
    std::vector<std::string> kinds;

    qv::QVString* exportImage(Stream* str, int width, int height, GfxImageColorMap* colorMap, const char* name,
                              const qv::QVString* folder) override
    {
        kinds.push_back("image");
        return XPDFImageKitScannerExporter::exportImage(str, width, height, colorMap, name, folder);
    }
    qv::QVString* exportImageMask(Stream* str, int width, int height, GfxImageColorMap* colorMap, bool inlineImage,
                                  const GfxRGB* fillColor, const char* name, const qv::QVString* folder) override
    {
        kinds.push_back("mask");
        return XPDFImageKitScannerExporter::exportImageMask(str, width, height, colorMap, inlineImage, fillColor,
                                                            name, folder);
    }
    qv::QVString* exportImageMasked(Stream* str, int width, int height, GfxImageColorMap* colorMap, Stream* maskStr,
                                    int maskWidth, int maskHeight, GfxImageColorMap* maskColorMap, const char* name,
                                    const qv::QVString* folder) override
    {
        kinds.push_back("masked");
        return XPDFImageKitScannerExporter::exportImageMasked(str, width, height, colorMap, maskStr, maskWidth,
                                                              maskHeight, maskColorMap, name, folder);
    }
    qv::QVString* exportImageMaskedSoft(Stream* str, int width, int height, GfxImageColorMap* colorMap,
                                        Stream* maskStr, int maskWidth, int maskHeight,
                                        GfxImageColorMap* maskColorMap, const char* name,
                                        const qv::QVString* folder) override
    {
        kinds.push_back("soft");
        return XPDFImageKitScannerExporter::exportImageMaskedSoft(str, width, height, colorMap, maskStr, maskWidth,
                                                                  maskHeight, maskColorMap, name, folder);
    }
};

struct PageRun {
    int status = 0;
    DetailRecorder delegate;
    std::unique_ptr<PDFDoc> doc;
    std::atomic<bool> cancel{false};
    NotingKit kit;
};

// Scans one page with the image kit writing the pictures.
int scanPage(PageRun& run, const std::string& path, const std::string& output, int page = 1,
             bool parseAnnots = false)
{
    run.doc = pdftest::openPdf(path);
    if (!run.doc)
        return run.status = -100;
    qv::QVAutoreleaseScope pool;
    qv::XPDFScanner scanner(&run.delegate, qv::QVString::stringWithCString(output.c_str()), &run.cancel);
    scanner.setImageExporter(&run.kit);
    run.status = scanner.scanPageAtIndex(run.doc->getPage(page), page - 1, false, parseAnnots);
    return run.status;
}

class InterpreterPageTest : public ::testing::Test {
protected:
    void SetUp() override { pdftest::ensureGlobalParams(); }

    // Writes a one-page PDF and scans it.
    int scanContent(PageRun& run, const std::string& content, const std::string& resources,
                    const std::vector<std::string>& objects = {}, bool annots = false,
                    const std::string& pageExtra = "/MediaBox [0 0 200 200]", const std::string& catalog = "")
    {
        PdfWriter writer;
        writer.catalogExtra = catalog;
        for (const std::string& object : objects)
            writer.add(object);
        writer.addPage(content, resources, pageExtra);
        const std::string path = m_folder.file("page" + std::to_string(++m_pages) + ".pdf");
        EXPECT_TRUE(writer.write(path));
        return scanPage(run, path, m_folder.file("out"), 1, annots);
    }

    pdftest::ScratchFolder m_folder;
    ErrorLog m_errors;
    int m_pages = 0;
};

// A 4 x 4 picture: red with a left half opaque and a right half half-clear.
cairo_surface_t* makeTranslucentImage()
{
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 4, 4);
    cairo_t* cr = cairo_create(image);
    cairo_set_source_rgba(cr, 1, 0, 0, 1);
    cairo_rectangle(cr, 0, 0, 2, 4);
    cairo_fill(cr);
    cairo_set_source_rgba(cr, 1, 0, 0, 0.5);
    cairo_rectangle(cr, 2, 0, 2, 4);
    cairo_fill(cr);
    cairo_destroy(cr);
    return image;
}

void drawTextInFonts(cairo_t* cr)
{
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 12);
    cairo_move_to(cr, 20, 40);
    cairo_show_text(cr, "Hello");
    cairo_select_font_face(cr, "Liberation Serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, 20);
    cairo_move_to(cr, 20, 80);
    cairo_show_text(cr, "Big");
    cairo_select_font_face(cr, "WenQuanYi Micro Hei", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 16);
    cairo_move_to(cr, 100, 80);
    cairo_show_text(cr, "中文");
}

void drawGraphics(cairo_t* cr)
{
    // An image with a soft mask.
    cairo_surface_t* image = makeTranslucentImage();
    cairo_save(cr);
    cairo_translate(cr, 20, 100);
    cairo_scale(cr, 10, 10);
    cairo_set_source_surface(cr, image, 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_surface_destroy(image);

    // A form: a group painted twice. (A recording surface as the source
    // gives the same form, but cairo 1.16's PDF surface never frees its
    // snapshot of one.)
    cairo_push_group(cr);
    cairo_set_source_rgb(cr, 0, 0, 1);
    cairo_rectangle(cr, 0, 0, 10, 10);
    cairo_fill(cr);
    cairo_pattern_t* form = cairo_pop_group(cr);
    for (double x : {80.0, 120.0}) {
        cairo_save(cr);
        cairo_translate(cr, x, 100);
        cairo_set_source(cr, form);
        cairo_paint(cr);
        cairo_restore(cr);
    }
    cairo_pattern_destroy(form);

    // A linear gradient.
    cairo_pattern_t* gradient = cairo_pattern_create_linear(20, 150, 80, 150);
    cairo_pattern_add_color_stop_rgb(gradient, 0, 1, 0, 0);
    cairo_pattern_add_color_stop_rgb(gradient, 1, 0, 0, 1);
    cairo_rectangle(cr, 20, 140, 60, 20);
    cairo_set_source(cr, gradient);
    cairo_fill(cr);
    cairo_pattern_destroy(gradient);

    // A tiling pattern.
    cairo_surface_t* tile = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 2, 2);
    cairo_t* tc = cairo_create(tile);
    cairo_set_source_rgb(tc, 0, 1, 0);
    cairo_paint(tc);
    cairo_destroy(tc);
    cairo_pattern_t* tiling = cairo_pattern_create_for_surface(tile);
    cairo_pattern_set_extend(tiling, CAIRO_EXTEND_REPEAT);
    cairo_rectangle(cr, 100, 140, 40, 20);
    cairo_set_source(cr, tiling);
    cairo_fill(cr);
    cairo_pattern_destroy(tiling);
    cairo_surface_destroy(tile);
}

TEST_F(InterpreterPageTest, CairoPageIsScannedCompletely)
{
    const std::string path = m_folder.file("cairo.pdf");
    ASSERT_TRUE(pdftest::makeCairoPdf(path, 200, 200, {[](cairo_t* cr) {
        drawTextInFonts(cr);
        drawGraphics(cr);
    }}));
    PageRun run;
    ASSERT_EQ(scanPage(run, path, m_folder.file("out")), qv::kXPDFScanDone);
    const auto& events = run.delegate.events;
    const auto& details = run.delegate.details;
    const std::string listing = run.delegate.listing();
    SCOPED_TRACE(listing);
    EXPECT_TRUE(m_errors.all().empty()) << m_errors.joined();

    // Text: one callback per character, in its font, at its place (PDF
    // space: y up, so cairo's baseline 40 is at 160).
    EXPECT_EQ(run.delegate.text(), "HelloBig中文");
    const auto texts = run.delegate.indexesOf("text");
    ASSERT_EQ(texts.size(), 10u);
    EXPECT_NEAR(details[texts[0]].x, 20, 0.01);
    EXPECT_NEAR(details[texts[0]].y, 160, 0.01);
    EXPECT_NEAR(details[texts[5]].x, 20, 0.01);
    EXPECT_NEAR(details[texts[5]].y, 120, 0.01);
    EXPECT_NEAR(details[texts[8]].x, 100, 0.01);
    for (size_t i = 1; i < 5; ++i) {
        // Each origin is the previous one moved by its advance.
        const size_t at = texts[i], before = texts[i - 1];
        // cairo puts the size in the text matrix: text space is 12 units.
        EXPECT_NEAR(details[at].x - details[before].x, events[before].dx * 12.0, 0.01);
        EXPECT_GT(events[before].dx, 0);
    }
    EXPECT_NE(details[texts[0]].fontName.find("DejaVuSans"), std::string::npos) << details[texts[0]].fontName;
    EXPECT_NE(details[texts[5]].fontName.find("LiberationSerif-Bold"), std::string::npos);
    EXPECT_NE(details[texts[8]].fontName.find("WenQuanYi"), std::string::npos);
    EXPECT_TRUE(details[texts[8]].cidFont);
    EXPECT_FALSE(details[texts[0]].cidFont);

    // The soft-masked image and the form's content, once per use.
    EXPECT_EQ(run.kit.kinds, std::vector<std::string>{"soft"});
    const auto images = run.delegate.indexesOf("image");
    ASSERT_GE(images.size(), 1u);
    const Event& image = events[images[0]];
    EXPECT_TRUE(std::filesystem::exists(image.imagePath)) << image.imagePath;
    EXPECT_EQ(image.imageWidth, 4);
    EXPECT_EQ(image.imageHeight, 4);
    EXPECT_NEAR(image.ctm[4], 20, 0.01);    // the image's unit square at (20, 60)
    EXPECT_NEAR(image.ctm[5], 60, 0.01);
    EXPECT_NEAR(image.ctm[0], 40, 0.01);

    std::vector<double> blueBoxes;
    for (size_t i = 0; i < events.size(); ++i) {
        const Event& e = events[i];
        if (e.kind == "path" && e.fill && std::fabs(e.box.size.width - 10) < 0.01) {
            EXPECT_GE(details[i].formDepth, 1) << "the blue square comes from a form";
            blueBoxes.push_back(e.ctm[4] + e.ctm[0] * e.box.origin.x);
        }
    }
    ASSERT_EQ(blueBoxes.size(), 2u);
    EXPECT_NEAR(blueBoxes[0], 80, 0.01);
    EXPECT_NEAR(blueBoxes[1], 120, 0.01);

    // The gradient and the tiling pattern fill their rectangles as pattern
    // paths (or, for the gradient, as a shading fill).
    const auto patterns = run.delegate.indexesOf("pattern");
    const auto shadings = run.delegate.indexesOf("shading");
    EXPECT_EQ(patterns.size() + shadings.size(), 2u);
    bool tilingSeen = false;
    for (size_t i : patterns) {
        GfxPattern* fillPattern = nullptr;
        (void)fillPattern;
        const double x = events[i].ctm[0] * events[i].box.origin.x + events[i].ctm[4];
        if (std::fabs(x - 100) < 0.01)
            tilingSeen = true;
    }
    EXPECT_TRUE(tilingSeen);

    // Two runs give the same list.
    PageRun again;
    ASSERT_EQ(scanPage(again, path, m_folder.file("out2")), qv::kXPDFScanDone);
    EXPECT_EQ(again.delegate.listing(), listing);
}

// The LibreOffice form: its fields are widgets whose appearances the form
// asks to be made afresh; the field values reach the scanner as text of the
// annotations, after the page's own text.
TEST_F(InterpreterPageTest, LibreOfficeFormFieldsAreDrawnAsAnnotations)
{
    const std::string path = PAPERLANE_FIXTURES_DIR "/pdf/libreoffice-form.pdf";
    PageRun without;
    ASSERT_EQ(scanPage(without, path, m_folder.file("out")), qv::kXPDFScanDone);
    PageRun run;
    ASSERT_EQ(scanPage(run, path, m_folder.file("out"), 1, true), qv::kXPDFScanDone);
    SCOPED_TRACE(run.delegate.listing());
    const auto& events = run.delegate.events;
    const auto& details = run.delegate.details;
    ASSERT_GT(events.size(), without.delegate.events.size());
    // The page's own content comes first and is the same.
    for (size_t i = 0; i < without.delegate.events.size(); ++i) {
        EXPECT_EQ(events[i].kind, without.delegate.events[i].kind);
        EXPECT_EQ(details[i].isDrawingAnnots, 0);
    }
    std::string annotText;
    for (size_t i = without.delegate.events.size(); i < events.size(); ++i) {
        EXPECT_EQ(details[i].isDrawingAnnots, 1);
        EXPECT_EQ(details[i].objectName.rfind("Annot", 0), 0u) << details[i].objectName;
        EXPECT_EQ(details[i].formDepth, 1);
        if (events[i].kind == "text")
            annotText += events[i].text;
    }
    // The first name field holds "Alice".
    EXPECT_NE(annotText.find("Alice"), std::string::npos) << annotText;
}

// Text rules on hand-written content with a standard font.
TEST_F(InterpreterPageTest, TextOperators)
{
    const std::string fonts = "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Courier >> >> >>";
    struct Case {
        const char* name;
        const char* content;
        std::vector<double> xs;  // origins of the reported characters
        std::vector<double> ys;
    };
    // Courier: every glyph advances 0.6 em.
    const Case cases[] = {
        {"Td then Tj", "BT /F1 10 Tf 100 150 Td (Hi) Tj ET", {100, 106}, {150, 150}},
        {"two Td add up; Td after text starts at the line start",
         "BT /F1 10 Tf 10 10 Td 5 5 Td (A) Tj 0 -20 Td (B) Tj ET", {15, 15}, {15, -5}},
        {"TJ adjustment of -500 at size 10", "BT /F1 10 Tf [(A) -500 (B)] TJ ET", {0, 11}, {0, 0}},
        {"negative font size moves the other way", "BT /F1 -10 Tf [(A) -500 (B)] TJ ET", {0, -11}, {0, 0}},
        {"char and word spacing, horizontal scaling",
         "BT /F1 10 Tf 2 Tc 3 Tw 50 Tz (a b) Tj ET", {0, 4, 9.5}, {0, 0, 0}},
        {"T* with TD's leading", "BT /F1 10 Tf 0 100 Td 0 -12 TD (x) Tj T* (y) Tj ET", {0, 0}, {88, 76}},
        {"quote operators", "BT /F1 10 Tf 12 TL 0 100 Td (a) ' 1 2 (b) \" ET", {0, 0}, {88, 76}},
        {"Tm sets the matrix", "BT /F1 10 Tf 2 0 0 2 30 40 Tm (a) Tj ET", {30}, {40}},
        {"hidden content moves nothing", "BT /F1 10 Tf /OC /Off BDC (zz) Tj EMC (a) Tj ET", {0}, {0}},
        // A tag no resource set defines is read in Helvetica at its size
        // (a: 0.556 em), as a renderer draws it.
        {"unknown font: Helvetica at its size", "BT /F1 10 Tf /F9 20 Tf (ab) Tj ET", {0, 11.12}, {0, 0}},
        {"unknown font first on the page", "BT /F9 10 Tf (ab) Tj ET", {0, 5.56}, {0, 0}},
        {"no font: nothing", "BT (ab) Tj [(a)] TJ (c) ' 1 2 (d) \" ET", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PageRun run;
        ASSERT_EQ(scanContent(run, c.content,
                              "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Courier >> >> "
                              "/Properties << /Off 3 0 R >> >>",
                              {"<< /Type /OCG /Name (Off) >>"}, false, "/MediaBox [0 0 200 200]",
                              "/OCProperties << /OCGs [3 0 R] /D << /OFF [3 0 R] >> >>"),
                  qv::kXPDFScanDone);
        const auto texts = run.delegate.indexesOf("text");
        ASSERT_EQ(texts.size(), c.xs.size()) << run.delegate.listing();
        for (size_t i = 0; i < texts.size(); ++i) {
            EXPECT_NEAR(run.delegate.details[texts[i]].x, c.xs[i], 1e-6) << i;
            EXPECT_NEAR(run.delegate.details[texts[i]].y, c.ys[i], 1e-6) << i;
        }
    }
    (void)fonts;
    EXPECT_TRUE(m_errors.contains("No font in show"));
    EXPECT_TRUE(m_errors.contains("No font in show/space"));
    EXPECT_TRUE(m_errors.contains("No font in move/show"));
    EXPECT_TRUE(m_errors.contains("No font in move/set/show"));
    EXPECT_TRUE(m_errors.contains("Unknown font tag 'F9'"));
}

TEST_F(InterpreterPageTest, TextCountersPatternFillAndCancel)
{
    const std::string resources =
        "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Courier >> >> "
        "/Pattern << /P0 << /PatternType 2 /Shading << /ShadingType 2 /ColorSpace /DeviceRGB "
        "/Coords [0 0 100 0] /Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> >> >> >> >>";
    PageRun run;
    ASSERT_EQ(scanContent(run, "BT /F1 10 Tf (ab) Tj ET BT /Pattern cs /P0 scn (c) Tj 0 Tr (d) Tj ET", resources),
              qv::kXPDFScanDone);
    const auto texts = run.delegate.indexesOf("text");
    ASSERT_EQ(texts.size(), 4u) << run.delegate.listing();
    const auto& d = run.delegate.details;
    EXPECT_EQ(d[texts[0]].textObjectIndex, 1);
    EXPECT_EQ(d[texts[1]].showTextIndex, 1);
    EXPECT_EQ(d[texts[2]].textObjectIndex, 2);
    EXPECT_EQ(d[texts[2]].showTextIndex, 2);
    // A pattern-filled string is reported with a mode that does not fill.
    EXPECT_EQ(d[texts[2]].render, 7);
    EXPECT_EQ(d[texts[3]].render, 7);
    EXPECT_NEAR(d[texts[3]].x, 6, 1e-6);  // the saved state kept the advance

    // A cancel during a string stops after the current character.
    PageRun cancelled;
    cancelled.delegate.onEvent = [&](const Event& e) {
        if (e.kind == "text")
            cancelled.cancel = true;
    };
    PdfWriter writer;
    writer.addPage("BT /F1 10 Tf (abcdef) Tj [(gh)] TJ ET 0 0 5 5 re f", resources);
    const std::string path = m_folder.file("cancel.pdf");
    ASSERT_TRUE(writer.write(path));
    // The recorder's run owns the cancel flag the scanner reads.
    cancelled.doc = pdftest::openPdf(path);
    qv::QVAutoreleaseScope pool;
    qv::XPDFScanner scanner(&cancelled.delegate, qv::QVString::stringWithCString(m_folder.file("o").c_str()),
                            &cancelled.cancel);
    EXPECT_EQ(scanner.scanPageAtIndex(cancelled.doc->getPage(1), 0, false, false), qv::kXPDFScanDone);
    EXPECT_EQ(cancelled.delegate.events.size(), 1u) << cancelled.delegate.listing();
}

// A character without Unicode is reported with the count 0 (the scanner then
// drops it) and with a fallback advance, so the next one still moves on.
TEST_F(InterpreterPageTest, CodeWithoutUnicodeKeepsItsAdvance)
{
    // Code 1 has no glyph name in the standard encoding, so no code point.
    PageRun run;
    ASSERT_EQ(scanContent(run, "BT /F1 10 Tf (a\\001b) Tj ET",
                          "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Courier >> >> >>"),
              qv::kXPDFScanDone);
    const auto texts = run.delegate.indexesOf("text");
    ASSERT_EQ(run.delegate.text(), "ab") << run.delegate.listing();
    // The code without code points moved on by the previous advance.
    EXPECT_NEAR(run.delegate.details[texts[1]].x, 12, 1e-6);
}

// Image dictionaries: keys, masks, colour keys and the checks that reject an
// image.
TEST_F(InterpreterPageTest, ImageXObjectsAndTheirMasks)
{
    const std::string gray = "/Type /XObject /Subtype /Image /Width 2 /Height 2 /BitsPerComponent 8 "
                             "/ColorSpace /DeviceGray";
    const std::string data = "\x10\x20\x30\x40";
    // 3: plain; 4: soft mask; 5: image with SMask and Mask; 6: stencil
    // without BitsPerComponent; 7: image with the bad stencil; 8: no Height;
    // 9: image mask [1 0]; 10: colour key [0 255 10]; 11: bad colour key.
    const std::vector<std::string> objects = {
        "<< " + gray + " /Length 4 >>\nstream\n" + data + "\nendstream",
        "<< " + gray + " /Length 4 >>\nstream\n" + data + "\nendstream",
        "<< " + gray + " /SMask 4 0 R /Mask [0 10] /Length 4 >>\nstream\n" + data + "\nendstream",
        "<< /Type /XObject /Subtype /Image /Width 2 /Height 2 /ImageMask true /Length 2 >>\nstream\nab\nendstream",
        "<< " + gray + " /Mask 6 0 R /Length 4 >>\nstream\n" + data + "\nendstream",
        "<< /Type /XObject /Subtype /Image /Width 2 /BitsPerComponent 8 /ColorSpace /DeviceGray /Length 4 >>\n"
        "stream\n" + data + "\nendstream",
        "<< /Type /XObject /Subtype /Image /Width 8 /Height 1 /ImageMask true /Decode [1 0] /Length 1 >>\n"
        "stream\nA\nendstream",
        "<< " + gray + " /Mask [0 255 10] /Length 4 >>\nstream\n" + data + "\nendstream",
        "<< " + gray + " /Mask [5 1] /Length 4 >>\nstream\n" + data + "\nendstream",
        // 12: a stencil mask; 13: an image masked by it
        "<< /Type /XObject /Subtype /Image /Width 2 /Height 2 /ImageMask true /BitsPerComponent 1 /Length 2 >>\n"
        "stream\nab\nendstream",
        "<< " + gray + " /Mask 12 0 R /Length 4 >>\nstream\n" + data + "\nendstream",
    };
    const std::string resources = "<< /XObject << /Im3 3 0 R /Soft 5 0 R /Bad 7 0 R /NoH 8 0 R /M 9 0 R "
                                  "/Key 10 0 R /BadKey 11 0 R /Stencil 13 0 R >> >>";
    PageRun run;
    ASSERT_EQ(scanContent(run, "/Im3 Do /Soft Do /Bad Do /NoH Do 1 0 0 rg /M Do /Key Do /BadKey Do /Stencil Do /Zz Do",
                          resources, objects),
              qv::kXPDFScanDone);
    const auto images = run.delegate.indexesOf("image");
    std::vector<std::string> names;
    for (size_t i : images)
        names.push_back(run.delegate.events[i].imageName);
    EXPECT_EQ(names, (std::vector<std::string>{"Im3", "Soft", "M", "Key", "BadKey", "Stencil"})) << run.delegate.listing();
    // SMask wins over Mask; the image mask is painted in the fill colour.
    EXPECT_EQ(run.kit.kinds, (std::vector<std::string>{"image", "soft", "mask", "image", "image", "masked"}));
    for (size_t i : images)
        EXPECT_TRUE(std::filesystem::exists(run.delegate.events[i].imagePath));
    // Two images fail their checks.
    size_t bad = 0;
    for (const std::string& message : m_errors.all())
        bad += message == "Bad image parameters";
    EXPECT_EQ(bad, 2u) << m_errors.joined();
    EXPECT_TRUE(m_errors.contains("XObject 'Zz' is unknown"));
}

// Inline images: every one is its own picture, data holding "EI" does not
// end the image early, and a broken one ends only itself.
TEST_F(InterpreterPageTest, InlineImages)
{
    // 2 x 2 gray, 4 bytes: "EI" and a blank inside the data.
    using namespace std::string_literals;
    const std::string content = "q 10 0 0 10 0 0 cm BI /W 2 /H 2 /BPC 8 /CS /G ID\nE I \nEI Q "
                                "q 10 0 0 10 50 0 cm BI /W 2 /H 2 /BPC 8 /CS /G ID\n\xff\x00\xff\x00\nEI Q "
                                "q BI /W 2 /H 2 /BPC 8 /CS /G /F /AHx ID\n00ff00ff>\nEI Q "
                                "0 0 5 5 re f"s;
    PageRun run;
    ASSERT_EQ(scanContent(run, std::string(content.data(), content.size()), "<< >>"), qv::kXPDFScanDone);
    const auto images = run.delegate.indexesOf("image");
    ASSERT_EQ(images.size(), 3u) << run.delegate.listing() << m_errors.joined();
    EXPECT_NE(run.delegate.events[images[0]].imagePath, run.delegate.events[images[1]].imagePath);
    for (size_t i : images)
        EXPECT_EQ(run.delegate.events[i].imageName, "Inline");
    ASSERT_EQ(run.delegate.count("path"), 1u);
    EXPECT_TRUE(m_errors.all().empty()) << m_errors.joined();

    // Data that runs to the end of the stream, and a dictionary without ID.
    for (const char* broken : {"BI /W 2 /H 2 /BPC 8 /CS /G ID\nab", "BI /W 2 /H 2 /BPC 8 /CS /G",
                               "BI 5 /W 2 ID\nx\nEI 0 0 5 5 re f"}) {
        PageRun other;
        EXPECT_EQ(scanContent(other, broken, "<< >>"), qv::kXPDFScanDone) << broken;
    }
}

// An inline image ends where its data does, by its filters, not at the
// first " EI " in it. Data whose structure breaks off right before an EI
// (hexadecimal text without its ">") ends there; data whose structure runs
// past the end of the content (a JPEG cut inside a comment that holds EI and
// operators) has no end that can be found, so nothing after it runs: the
// rest of the content stream is left out and the user told.
TEST_F(InterpreterPageTest, InlineImagesEndWhereTheirDataDoes)
{
    using namespace std::string_literals;
    // " EI " stored as it is in a deflate stream (zlib header, a stored
    // block of 4 bytes, the Adler-32 of " EI ").
    const std::string storedEI = "\x78\x01\x01\x04\x00\xfb\xff EI \x02\x05\x00\xcf"s;
    // A JPEG's comment whose length runs past the end of the content, and
    // that holds EI and a painted rectangle.
    const std::string cutJPEG = "\xff\xd8\xff\xfe\x00\x40 EI 20 20 5 5 re f"s;
    struct Case {
        const char* name;
        std::string content;
        size_t paths;  // the rectangles painted
        bool skipped;  // the rest of the content was left out
    };
    const Case cases[] = {
        {"deflated data holding EI", "BI /W 2 /H 2 /BPC 8 /CS /G /F /Fl ID " + storedEI + "\nEI 0 0 5 5 re f", 1, false},
        {"length given", "BI /W 2 /H 2 /BPC 8 /CS /G /F /Fl /L 15 ID " + storedEI + " EI 0 0 5 5 re f", 1, false},
        {"hexadecimal data ending early", "BI /W 2 /H 2 /BPC 8 /CS /G /F /AHx ID 00ff EI 0 0 5 5 re f", 1, false},
        {"JPEG cut in a comment", "BI /W 2 /H 2 /BPC 8 /CS /G /F /DCT ID " + cutJPEG + " EI 0 0 5 5 re f", 0, true},
        {"length past the end", "BI /W 2 /H 2 /BPC 8 /CS /G /L 40 ID \x01 EI 0 0 5 5 re f"s, 0, true},
        {"no EI after whole data", "BI /W 2 /H 2 /BPC 8 /CS /G ID \x01\x02\x03\x04 0 0 5 5 re f"s, 0, true},
        {"only blanks after whole data", "0 0 5 5 re f BI /W 2 /H 2 /BPC 8 /CS /G ID \x01\x02\x03\x04 \n"s, 1,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ErrorLog errors;
        PageRun run;
        std::vector<std::string> messages;
        const qv::QVMessageSink previous =
            qv::qv_setMessageSink([&messages](const qv::QVMessage& message) { messages.push_back(message.message); });
        ASSERT_EQ(scanContent(run, c.content, "<< >>"), qv::kXPDFScanDone);
        qv::qv_setMessageSink(previous);
        EXPECT_EQ(run.delegate.count("image"), 1u) << run.delegate.listing() << errors.joined();
        EXPECT_EQ(run.delegate.count("path"), c.paths) << run.delegate.listing() << errors.joined();
        const std::string skipped = "An inline image is damaged: where its data ends cannot be found, so the rest "
                                    "of its content stream was left out.";
        if (c.skipped) {
            EXPECT_EQ(std::count(messages.begin(), messages.end(), skipped), 1) << messages.size();
        } else {
            EXPECT_TRUE(errors.all().empty()) << errors.joined();
            EXPECT_TRUE(messages.empty());
        }
    }
}

// Forms: keys by depth and name, optional content, the bounding box,
// nesting opacity, a form that draws itself, and the depth limit.
TEST_F(InterpreterPageTest, FormsNameTheirContent)
{
    const std::string image = "<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 "
                              "/ColorSpace /DeviceGray /Length 1 >>\nstream\nA\nendstream";
    // Three images named Im1 under different parents: each is its own.
    const std::vector<std::string> objects = {
        image,  // 3: the page's Im1
        // 4: Sub holds its Im1 (11)
        "<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] /Resources << /XObject << /Im1 11 0 R >> >> "
        "/Length 7 >>\nstream\n/Im1 Do\nendstream",
        // 5: Fm0 draws Sub, then its Im1 (12), at fill opacity 0.5
        "<< /Type /XObject /Subtype /Form /BBox [0 0 50 50] /Resources << /XObject << /Sub 4 0 R /Im1 12 0 R "
        ">> /ExtGState << /G 9 0 R >> >> /Length 23 >>\nstream\n/G gs /Sub Do /Im1 Do\nendstream",
        // 6: a form that draws itself
        "<< /Type /XObject /Subtype /Form /BBox [0 0 1 1] /Resources << /XObject << /Me 6 0 R >> >> "
        "/Length 22 >>\nstream\n0 0 1 1 re f /Me Do /Me Do\nendstream",
        // 7: no BBox
        "<< /Type /XObject /Subtype /Form /Length 11 >>\nstream\n0 0 1 1 re f\nendstream",
        // 8: hidden by optional content
        "<< /Type /XObject /Subtype /Form /BBox [0 0 1 1] /OC 10 0 R /Length 11 >>\nstream\n0 0 1 1 re f\nendstream",
        "<< /ca 0.5 >>",                   // 9
        "<< /Type /OCG /Name (Off) >>",  // 10
        image,                           // 11
        image,                           // 12
    };
    const std::string resources = "<< /XObject << /Fm0 5 0 R /Im1 3 0 R /Me 6 0 R /NoBox 7 0 R /Hidden 8 0 R >> "
                                  "/ExtGState << /G 9 0 R >> >>";
    PageRun run;
    ASSERT_EQ(scanContent(run, "/G gs /Fm0 Do /Im1 Do /Me Do /NoBox Do /Hidden Do", resources, objects, false,
                          "/MediaBox [0 0 200 200]", "/OCProperties << /OCGs [10 0 R] /D << /OFF [10 0 R] >> >>"),
              qv::kXPDFScanDone);
    const auto& events = run.delegate.events;
    const auto& details = run.delegate.details;
    std::vector<std::string> names;
    for (size_t i : run.delegate.indexesOf("image"))
        names.push_back(events[i].imageName);
    EXPECT_EQ(names, (std::vector<std::string>{"Depth2_Sub_Im1", "Depth1_Fm0_Im1", "Im1"}))
        << run.delegate.listing();
    std::vector<std::string> files;
    for (size_t i : run.delegate.indexesOf("image"))
        files.push_back(events[i].imagePath);
    ASSERT_EQ(files.size(), 3u);
    EXPECT_NE(files[0], files[1]);
    EXPECT_NE(files[1], files[2]);
    // The image of Sub sits inside Fm0 drawn at 0.5 and itself at 0.5.
    const auto images = run.delegate.indexesOf("image");
    EXPECT_FLOAT_EQ(events[images[0]].formFillOpacity, 0.25f);
    EXPECT_EQ(details[images[2]].formDepth, 0);
    EXPECT_STREQ(details[images[2]].objectName.c_str(), "");
    // The self-drawing form paints its square once, then stops.
    EXPECT_EQ(run.delegate.count("path"), 1u);
    EXPECT_TRUE(m_errors.contains("Bad form bounding box"));
    // A form's box is recorded as a clip path.
    EXPECT_EQ(events[images[1]].clipPathCount, 1);
    EXPECT_EQ(events[images[0]].clipPathCount, 2);
}

TEST_F(InterpreterPageTest, FormsDeeperThanTheLimitAreSkipped)
{
    // 101 forms, each drawing the next; the last one paints.
    std::vector<std::string> objects;
    const int count = 102;
    for (int i = 0; i < count; ++i) {
        const int number = 3 + i;
        const std::string content = i + 1 < count ? "0 0 1 1 re f /N Do" : "0 0 1 1 re f";
        std::string resources = i + 1 < count ? "/Resources << /XObject << /N " + std::to_string(number + 1) +
                                                    " 0 R >> >> "
                                              : "";
        objects.push_back("<< /Subtype /Form /BBox [0 0 1 1] " + resources + "/Length " +
                          std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
    }
    PageRun run;
    ASSERT_EQ(scanContent(run, "/N Do", "<< /XObject << /N 3 0 R >> >>", objects), qv::kXPDFScanDone);
    EXPECT_EQ(run.delegate.count("path"), 101u);
    EXPECT_EQ(run.delegate.details.back().formDepth, 101);
}

// Forms that each draw the next one twice would multiply without end: the
// page stops drawing forms after a fixed number and still finishes.
TEST_F(InterpreterPageTest, FormsThatMultiplyAreCutOff)
{
    std::vector<std::string> objects;
    const int levels = 40;
    for (int i = 0; i < levels; ++i) {
        const std::string content = i + 1 < levels ? "/N Do /N Do" : "0 0 1 1 re f";
        const std::string resources =
            i + 1 < levels ? "/Resources << /XObject << /N " + std::to_string(4 + i) + " 0 R >> >> " : "";
        objects.push_back("<< /Subtype /Form /BBox [0 0 1 1] " + resources + "/Length " +
                          std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
    }
    PageRun run;
    ASSERT_EQ(scanContent(run, "/N Do 0 0 9 9 re f", "<< /XObject << /N 3 0 R >> >>", objects), qv::kXPDFScanDone);
    EXPECT_TRUE(m_errors.contains("Too many forms drawn on the page"));
    // The page's own rectangle after the forms is still reported.
    ASSERT_FALSE(run.delegate.events.empty());
    EXPECT_EQ(run.delegate.events.back().box.size.width, 9);
}

// gs with a soft mask, sh with a box, image masks painted with patterns.
TEST_F(InterpreterPageTest, SoftMasksShadingsAndPatternMasks)
{
    const std::string shading = "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 100 0] /BBox [10 10 60 60] "
                                "/Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> >>";
    const std::vector<std::string> objects = {
        "<< /Subtype /Form /BBox [0 0 10 10] /Group << /S /Transparency >> /Length 0 >>\nstream\n\nendstream",  // 3
        "<< /Type /XObject /Subtype /Image /Width 8 /Height 1 /ImageMask true /Length 1 >>\nstream\nA\nendstream",
        // 5: Fm0 paints the mask with the shading pattern
        "<< /Subtype /Form /BBox [0 0 100 100] /Resources << /XObject << /M 4 0 R >> /Pattern << /S 6 0 R >> >> "
        "/Length 24 >>\nstream\n/Pattern cs /S scn /M Do\nendstream",
        "<< /PatternType 2 /Shading " + shading + " >>",  // 6
        // 7: a tiling pattern
        "<< /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 2 2] /XStep 2 /YStep 2 /Resources << >> "
        "/Length 12 >>\nstream\n0 0 1 1 re f\nendstream",
        // 8: a tiling pattern without resources
        "<< /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 2 2] /XStep 2 /YStep 2 /Length 12 >>\n"
        "stream\n0 0 1 1 re f\nendstream",
    };
    const std::string resources =
        "<< /ExtGState << /Half << /ca 0.5 /SMask << /S /Alpha /G 3 0 R >> >> /Opaque << /ca 1 /SMask << /S /Alpha "
        "/G 3 0 R >> >> >> /Shading << /Sh0 " + shading + " >> /XObject << /M 4 0 R /Fm0 5 0 R >> "
        "/Pattern << /S 6 0 R /T 7 0 R /NoRes 8 0 R >> >>";
    PageRun run;
    ASSERT_EQ(scanContent(run,
                          "q /Half gs 0 0 5 5 re f Q q /Opaque gs 0 0 5 5 re f Q /Sh0 sh /Pattern cs /S scn /M Do "
                          "/Fm0 Do /Pattern cs /T scn /M Do /Pattern cs /NoRes scn /M Do 0 0 1 1 re f /Nope sh",
                          resources, objects),
              qv::kXPDFScanDone);
    const auto& events = run.delegate.events;
    const auto paths = run.delegate.indexesOf("path");
    ASSERT_EQ(paths.size(), 2u) << run.delegate.listing();
    // The rectangle painted after the pattern without resources is a
    // pattern path: the page went on.
    EXPECT_EQ(run.delegate.count("pattern"), 1u);
    EXPECT_DOUBLE_EQ(events[paths[0]].fillOpacity, 0.25);
    EXPECT_DOUBLE_EQ(events[paths[1]].fillOpacity, 1.0);
    // sh, the mask painted with the shading pattern on the page and in Fm0;
    // the tiling pattern through a mask reports nothing, nor do the masks.
    const auto shadings = run.delegate.indexesOf("shading");
    ASSERT_EQ(shadings.size(), 3u) << run.delegate.listing();
    EXPECT_EQ(events[shadings[0]].clipPathCount, 1);  // the shading's box
    EXPECT_EQ(run.delegate.details[shadings[2]].objectName, "Fm0");
    EXPECT_EQ(run.delegate.count("image"), 0u);
    // Poppler words the unknown shading as an unknown ExtGState.
    EXPECT_NE(m_errors.joined().find("'Nope'"), std::string::npos) << m_errors.joined();
}

// The soft mask a gs sets goes with the state to what is painted under it:
// its group, its kind and backdrop, the CTM it was set under and the fill
// opacity before the interpreter lowered it; a restore or SMask /None ends it.
TEST_F(InterpreterPageTest, TheSoftMaskGoesWithTheState)
{
    const std::vector<std::string> objects = {
        "<< /Subtype /Form /BBox [0 0 10 20] /Matrix [1 0 0 1 3 4] /Group << /S /Transparency /CS /DeviceGray >> "
        "/Length 0 >>\nstream\n\nendstream",  // 3
    };
    const std::string resources =
        "<< /ExtGState << /Lum << /SMask << /S /Luminosity /G 3 0 R /BC [0.5] >> >> "
        "/Half << /ca 0.5 /SMask << /S /Alpha /G 3 0 R >> >> /None << /SMask /None >> >> >>";
    PageRun run;
    ASSERT_EQ(scanContent(run,
                          "q 2 0 0 2 10 10 cm /Lum gs 1 0 0 1 5 5 cm 0 0 5 5 re f /None gs 0 0 5 5 re f Q "
                          "q /Half gs 0 0 5 5 re f Q 0 0 5 5 re f",
                          resources, objects),
              qv::kXPDFScanDone);
    const auto paths = run.delegate.indexesOf("path");
    ASSERT_EQ(paths.size(), 4u) << run.delegate.listing();
    const auto& details = run.delegate.details;
    const std::shared_ptr<const qv::GfxSoftMask> luminous = details[paths[0]].softMask;
    ASSERT_TRUE(luminous);
    EXPECT_EQ(luminous->groupNumber, 3);
    EXPECT_TRUE(luminous->luminosity);
    EXPECT_DOUBLE_EQ(luminous->backdrop, 0.5);
    const double ctm[6] = {2, 0, 0, 2, 10, 10}, matrix[6] = {1, 0, 0, 1, 3, 4}, bbox[4] = {0, 0, 10, 20};
    for (int i = 0; i < 6; ++i) {
        EXPECT_DOUBLE_EQ(luminous->ctm[i], ctm[i]) << i;
        EXPECT_DOUBLE_EQ(luminous->matrix[i], matrix[i]) << i;
    }
    for (int i = 0; i < 4; ++i)
        EXPECT_DOUBLE_EQ(luminous->bbox[i], bbox[i]) << i;
    EXPECT_FALSE(details[paths[1]].softMask) << "SMask /None ends the mask";
    const std::shared_ptr<const qv::GfxSoftMask> half = details[paths[2]].softMask;
    ASSERT_TRUE(half);
    EXPECT_FALSE(half->luminosity);
    EXPECT_DOUBLE_EQ(half->backdrop, 0.0);
    EXPECT_DOUBLE_EQ(half->fillOpacity, 0.5);
    EXPECT_DOUBLE_EQ(half->maskedFillOpacity, 0.25);
    EXPECT_FALSE(details[paths[3]].softMask) << "the restore ends the mask";
}

// A shading fill reads the fill colour in the shading's colour space, which
// may have more components than the colour last set: those components are
// black, never what an earlier colour or an earlier page left in memory (the
// colour of the picture a shading becomes changed from run to run).
TEST_F(InterpreterPageTest, AShadingReadsNoComponentTheFillColourLeftUnset)
{
    const std::string resources = "<< /Shading << /Sh0 << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 100 0] "
                                  "/Function << /FunctionType 2 /Domain [0 1] /C0 [0 0.5 0] /C1 [1 1 0] /N 1 >> >> >> >>";
    for (const char* content : {"/Sh0 sh", "0 0.5 0 rg 0 g /Sh0 sh", "0 0.5 0.5 rg 0 0.5 0.5 RG 0.2 g 0 G /Sh0 sh",
                                "0 0.5 0 rg /Pattern cs /Sh0 sh"}) {
        SCOPED_TRACE(content);
        PageRun run;
        ASSERT_EQ(scanContent(run, content, resources), qv::kXPDFScanDone);
        const auto shadings = run.delegate.indexesOf("shading");
        ASSERT_EQ(shadings.size(), 1u) << run.delegate.listing();
        const Detail& d = run.delegate.details[shadings[0]];
        const int gray = std::string(content).find("0.2 g") != std::string::npos ? colToByte(dblToCol(0.2)) : 0;
        EXPECT_EQ(d.fillRGB[0], gray);
        EXPECT_EQ(d.fillRGB[1], 0);
        EXPECT_EQ(d.fillRGB[2], 0);
    }
}

// A shading painted again (a form drawn many times) is the shading its name
// finds in the resources in force: the same object is made once for the
// page, another object under the same name in another form is its own, and
// under a default colour space it is made anew.
TEST_F(InterpreterPageTest, ShadingsPaintedAgainAreTheOnesTheirNamesFind)
{
    auto axial = [](const char* start) {
        return std::string("<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 100 0] /Function << ") +
               "/FunctionType 2 /Domain [0 1] /C0 [" + start + "] /C1 [1 1 1] /N 1 >> >>";
    };
    const std::vector<std::string> objects = {
        axial("1 0 0"),  // 3: red, the page's Sh0
        axial("0 0 1"),  // 4: blue, the forms' Sh0
        "<< /Subtype /Form /BBox [0 0 100 100] /Resources << /Shading << /Sh0 4 0 R >> >> /Length 8 >>\n"
        "stream\n/Sh0 sh\nendstream",  // 5
        // 6: a form whose Sh0 is written into it, green
        "<< /Subtype /Form /BBox [0 0 100 100] /Resources << /Shading << /Sh0 " + axial("0 1 0") +
            " >> >> /Length 8 >>\nstream\n/Sh0 sh\nendstream",
        // 7: the page's red Sh0 under a default RGB space of grey
        "<< /Subtype /Form /BBox [0 0 100 100] /Resources << /ColorSpace << /DefaultRGB [/CalRGB << "
        "/WhitePoint [0.9505 1 1.089] >>] >> >> /Length 8 >>\nstream\n/Sh0 sh\nendstream",
    };
    PageRun run;
    ASSERT_EQ(scanContent(run, "/Sh0 sh /F Do /F Do /G Do /G Do /Sh0 sh /D Do",
                          "<< /Shading << /Sh0 3 0 R >> /XObject << /F 5 0 R /G 6 0 R /D 7 0 R >> >>", objects),
              qv::kXPDFScanDone);
    const auto shadings = run.delegate.indexesOf("shading");
    ASSERT_EQ(shadings.size(), 7u) << run.delegate.listing();
    std::vector<const Detail*> d;
    for (size_t index : shadings)
        d.push_back(&run.delegate.details[index]);
    const std::vector<std::vector<int>> starts = {{255, 0, 0}, {0, 0, 255}, {0, 0, 255}, {0, 255, 0},
                                                  {0, 255, 0}, {255, 0, 0}};
    for (size_t i = 0; i < starts.size(); ++i)
        EXPECT_EQ(d[i]->shadingStart, starts[i]) << "shading " << i;
    // Objects of their own are made once; one written into its form is made
    // at each use, as is one under a default colour space.
    EXPECT_EQ(d[0]->shading, d[5]->shading);
    EXPECT_EQ(d[1]->shading, d[2]->shading);
    EXPECT_NE(d[0]->shading, d[1]->shading);
    EXPECT_NE(d[6]->shading, d[0]->shading);
    // What painters work out from a kept shading is made once for it; for a
    // shading made at each use, at each use.
    EXPECT_EQ(d[0]->shadingMade, d[5]->shadingMade);
    EXPECT_EQ(d[1]->shadingMade, d[2]->shadingMade);
    EXPECT_EQ(run.delegate.valuesMade, 5);
    // Once the page is done nothing is kept under the shadings' addresses,
    // which later shadings may take.
    int madeAfter = 0;
    for (const Detail* detail : d)
        qv::qv_shadingValues(detail->shading, [&] { return std::vector<double>{static_cast<double>(++madeAfter)}; });
    EXPECT_EQ(madeAfter, 7);
    EXPECT_TRUE(m_errors.joined().empty()) << m_errors.joined();
}

// Annotations: flags, an empty rectangle, Link borders of four sides or one.
TEST_F(InterpreterPageTest, AnnotationBordersAndFlags)
{
    const std::vector<std::string> objects = {
        "<< /Type /Annot /Subtype /Link /Rect [10 10 60 30] /Border [0 0 1] /C [1 0 0] >>",              // 3
        "<< /Type /Annot /Subtype /Link /Rect [10 40 60 60] /BS << /W 2 /S /U >> /C [0 0 1] >>",        // 4
        "<< /Type /Annot /Subtype /Link /Rect [10 70 10 90] /Border [0 0 1] >>",                       // 5
        "<< /Type /Annot /Subtype /Link /Rect [10 70 60 90] /Border [0 0 1] /F 32 >>",                 // 6
        "<< /Type /Annot /Subtype /Link /Rect [70 70 90 90] /Border [0 0 1] /F 4 >>",                  // 7
        "<< /Type /Annot /Subtype /Square /Rect [100 100 150 150] /AP << /N 9 0 R >> >>",              // 8
        "<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] /Length 11 >>\nstream\n0 0 5 5 re f\nendstream",  // 9
    };
    PageRun run;
    ASSERT_EQ(scanContent(run, "", "<< >>", objects, true,
                          "/MediaBox [0 0 200 200] /Annots [3 0 R 4 0 R 5 0 R 6 0 R 7 0 R 8 0 R]"),
              qv::kXPDFScanDone);
    const auto& events = run.delegate.events;
    const auto& details = run.delegate.details;
    ASSERT_EQ(events.size(), 4u) << run.delegate.listing();
    EXPECT_TRUE(events[0].stroke && !events[0].fill);
    EXPECT_EQ(events[0].box.size.width, 50);
    EXPECT_EQ(events[0].box.size.height, 20);
    EXPECT_EQ(events[1].box.size.height, 0);  // underline: one side
    EXPECT_EQ(events[2].box.origin.x, 70);    // Print flag only: drawn
    // The appearance, fitted to the rectangle: its 10 x 10 box becomes 50 x 50.
    EXPECT_EQ(details[3].objectName, "Annot5");
    EXPECT_EQ(details[3].formDepth, 1);
    EXPECT_NEAR(events[3].ctm[0], 5, 1e-9);
    EXPECT_NEAR(events[3].ctm[4], 100, 1e-9);
}

} // namespace
