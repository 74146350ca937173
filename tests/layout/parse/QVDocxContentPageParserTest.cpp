// The content page parser on PDFs made at test time with cairo (some of them
// edited afterwards with qpdf's QDF mode, for what cairo cannot write: page
// boxes, /Rotate and text render modes): text placement under the page
// transform, paragraphs with their text, sizes and spacing, bold text,
// invisible text, and the size limits.
#include "../LayoutTestSupport.h"
#include "../PdfPageParsing.h"
#include "pdf/PdfTestSupport.h"

#include "layout/parse/QVDocxContentPageParser.h"
#include "layout/sections/QVDocxPage.h"
#include "layout/runs/QVDocxRunPath.h"
#include "layout/sections/QVDocxPageSection.h"
#include "layout/paragraphs/QVDocxParagraph.h"
#include "word/QVDocxDocument.h"

#include <PDFDoc.h>
#include <Page.h>
#include <cairo-pdf.h>
#include <cairo.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

using namespace qv;
using namespace layouttest;

namespace {

using Draw = std::function<void(cairo_t*)>;

void text(cairo_t* cr, double x, double y, const char* s, double size = 12.0, bool bold = false)
{
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL,
                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
    cairo_move_to(cr, x, y);
    cairo_show_text(cr, s);
}

class ContentParserTest : public LayoutTest {
protected:
    // A one-page PDF; `edits` replace texts in the uncompressed (QDF) file,
    // whose lengths and offsets fix-qdf then repairs.
    std::string makePdf(double width, double height, const Draw& draw,
                        const std::vector<std::pair<std::string, std::string>>& edits = {})
    {
        const std::string path = folder.file("page" + std::to_string(++count) + ".pdf");
        EXPECT_TRUE(pdftest::makeCairoPdf(path, width, height, {draw}));
        if (edits.empty())
            return path;
        const std::string qdf = path + ".qdf";
        EXPECT_EQ(std::system(("qpdf --qdf --object-streams=disable '" + path + "' '" + qdf + "'").c_str()), 0);
        std::ifstream in(qdf, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), {});
        for (const auto& [from, to] : edits) {
            const size_t at = bytes.find(from);
            EXPECT_NE(at, std::string::npos) << from;
            if (at != std::string::npos)
                bytes.replace(at, from.size(), to);
        }
        const std::string edited = qdf + ".edited";
        std::ofstream(edited, std::ios::binary) << bytes;
        const std::string fixed = path + ".fixed.pdf";
        EXPECT_EQ(std::system(("fix-qdf '" + edited + "' > '" + fixed + "'").c_str()), 0);
        return fixed;
    }

    // Parses page 1; the parser keeps the document open.
    QVDocxPage* parse(const std::string& path)
    {
        QVDocxPage* page = parsing.parse(path, folder.file("work"));
        parser = parsing.parser.get();
        return page;
    }

    // The paragraphs with text that the page's sections put out, in order;
    // with `advances`, also the vertical distance from the previous text
    // paragraph's line to each one's, blank spacer paragraphs included.
    static std::vector<QVDocxParagraph*> textParagraphs(QVDocxPage* page, std::vector<float>* advances = nullptr)
    {
        std::vector<QVDocxParagraph*> found;
        float advance = 0.0f;
        for (int32_t s = 0; s < page->sections->count(); ++s) {
            auto* section = static_cast<QVDocxPageSection*>(page->sections->objectAtIndex(s));
            for (int32_t i = 0; section->objects && i < section->objects->count(); ++i) {
                auto* paragraph = dynamic_cast<QVDocxParagraph*>(section->objects->objectAtIndex(i));
                if (!paragraph)
                    continue;
                const QVDocxParagraphProperties& p = paragraph->paragraphProperties;
                advance += p.spaceBefore + p.lineSpacing;
                if (paragraph->text && paragraph->text->length > 0 && !paragraph->text->isWhitespaceOnly()) {
                    found.push_back(paragraph);
                    if (advances)
                        advances->push_back(advance);
                    advance = 0.0f;
                }
                advance += p.spaceAfter;
            }
        }
        return found;
    }

    std::string pageText(QVDocxPage* page)
    {
        page->prepareForOutput(QVDocxOutputText);
        return writtenText([&](QVTextFileWriter* w) { page->writeText(w); });
    }

    pdftest::ScratchFolder folder;
    int count = 0;
    PdfPageParsing parsing;
    QVDocxPDFPageParser* parser = nullptr;
};

QVDocxRunText* runWithText(QVDocxPage* page, const std::string& wanted)
{
    for (int32_t i = 0; i < page->textRuns->count(); ++i) {
        auto* run = static_cast<QVDocxRunText*>(page->textRuns->objectAtIndex(i));
        if (run->text && std::string(run->text->bytes, static_cast<size_t>(run->text->length)) == wanted)
            return run;
    }
    return nullptr;
}

TEST_F(ContentParserTest, PlainParagraphsKeepTextSizesAndSpacing)
{
    const std::string path = makePdf(612, 792, [](cairo_t* cr) {
        text(cr, 72, 100, "First paragraph one");
        text(cr, 72, 114, "and its second line");
        text(cr, 72, 160, "Second paragraph");
    });
    QVDocxPage* page = parse(path);
    ASSERT_NE(page, nullptr);
    std::vector<float> advances;
    const std::vector<QVDocxParagraph*> paragraphs = textParagraphs(page, &advances);
    // One paragraph per line, spaced so that each baseline lands where the
    // PDF has it.
    ASSERT_EQ(paragraphs.size(), 3u);
    EXPECT_STREQ(paragraphs[0]->text->bytes, "First paragraph one");
    EXPECT_STREQ(paragraphs[1]->text->bytes, "and its second line");
    EXPECT_STREQ(paragraphs[2]->text->bytes, "Second paragraph");
    EXPECT_FLOAT_EQ(paragraphs[0]->runProperties.size, 12.0f);
    EXPECT_NEAR(advances[1], 14.0f, 1.0);
    // The larger gap is filled by blank spacer paragraphs, which may round
    // it by a point or two.
    EXPECT_NEAR(advances[2], 46.0f, 3.0);
    for (QVDocxParagraph* paragraph : paragraphs)
        EXPECT_NEAR(paragraph->paragraphProperties.leftIndent + paragraph->paragraphProperties.firstLineIndent, 0.0f,
                    0.5);
    EXPECT_NE(pageText(page).find("Second paragraph"), std::string::npos);
    const std::string xml = writtenXML([&](QVXMLFileWriter* w) { page->writeDocx(w); });
    EXPECT_EQ(xml.find("<w:bookmarkStart w:id=\"1\" w:name=\"1\"/><w:bookmarkEnd w:id=\"1\"/><w:p>"), 0u) << xml;
    EXPECT_NE(xml.find("<w:t>Second paragraph</w:t>"), std::string::npos);
    EXPECT_NE(xml.find("<w:sectPr"), std::string::npos);
}

TEST_F(ContentParserTest, BoldFromFontNameAndFromFillStrokeRendering)
{
    QVDocxPage* named = parse(makePdf(612, 792, [](cairo_t* cr) {
        text(cr, 72, 100, "Heavy", 12, true);
        text(cr, 72, 140, "Light", 12, false);
        // The style read from a font's names is remembered per font: each
        // font keeps its own answer however the page goes back and forth.
        text(cr, 72, 180, "Strong", 12, true);
        text(cr, 72, 220, "Plain", 12, false);
    }));
    ASSERT_NE(named, nullptr);
    ASSERT_NE(runWithText(named, "Heavy"), nullptr);
    EXPECT_TRUE(runWithText(named, "Heavy")->runProperties.bold)
        << runWithText(named, "Heavy")->runProperties.fontNames[0] << " / "
        << runWithText(named, "Heavy")->runProperties.fontNames[4];
    EXPECT_FALSE(runWithText(named, "Light")->runProperties.bold);
    EXPECT_FALSE(runWithText(named, "Light")->runProperties.italic);
    ASSERT_NE(runWithText(named, "Strong"), nullptr);
    ASSERT_NE(runWithText(named, "Plain"), nullptr);
    EXPECT_TRUE(runWithText(named, "Strong")->runProperties.bold);
    EXPECT_FALSE(runWithText(named, "Plain")->runProperties.bold);

    QVDocxPage* stroked =
        parse(makePdf(612, 792, [](cairo_t* cr) { text(cr, 72, 100, "Outlined"); }, {{"BT\n", "BT 2 Tr\n"}}));
    ASSERT_NE(stroked, nullptr);
    ASSERT_NE(runWithText(stroked, "Outlined"), nullptr);
    EXPECT_TRUE(runWithText(stroked, "Outlined")->runProperties.bold);

    // Filled and stroked, but the stroke adds nothing to the glyphs: a
    // white hairline (as a layout program writes regular text) or a line of
    // no width. A red line a point wide does thicken them.
    const struct {
        const char* state;
        bool bold;
    } strokes[] = {{"2 Tr 1 G 0 w", false}, {"2 Tr 0 w", false}, {"2 Tr 1 G 1 w", false}, {"6 Tr 1 0 0 RG 1 w", true}};
    for (const auto& stroke : strokes) {
        QVDocxPage* page = parse(makePdf(612, 792, [](cairo_t* cr) { text(cr, 72, 100, "Regular"); },
                                         {{"BT\n", "BT " + std::string(stroke.state) + "\n"}}));
        ASSERT_NE(page, nullptr);
        ASSERT_NE(runWithText(page, "Regular"), nullptr) << stroke.state;
        EXPECT_EQ(runWithText(page, "Regular")->runProperties.bold, stroke.bold) << stroke.state;
    }
}

// Text painted in a fill too transparent to see stays as hidden text (it
// may be a scan's searchable layer); white text before anything else is
// painted cannot be seen on the white page and is dropped.
TEST_F(ContentParserTest, TransparentTextIsHiddenAndWhiteTextOnNothingDropped)
{
    QVDocxPage* page = parse(makePdf(612, 792, [](cairo_t* cr) {
        cairo_set_source_rgba(cr, 0, 0, 0, 0.005);
        text(cr, 72, 100, "Ghost");
        cairo_set_source_rgba(cr, 0, 0, 0, 0.02);
        text(cr, 72, 140, "Faint");
        cairo_set_source_rgb(cr, 1, 1, 1);
        text(cr, 72, 180, "Blank");
    }));
    ASSERT_NE(page, nullptr);
    QVDocxRunText* ghost = runWithText(page, "Ghost");
    ASSERT_NE(ghost, nullptr);
    EXPECT_TRUE(ghost->runProperties.hidden);
    EXPECT_EQ(runWithText(page, "Blank"), nullptr);
    QVDocxRunText* faint = runWithText(page, "Faint");
    ASSERT_NE(faint, nullptr);
    EXPECT_FALSE(faint->runProperties.hidden);
    EXPECT_EQ(faint->runProperties.color.red, 230);
    EXPECT_EQ(faint->runProperties.color.alpha, 255);

    QVDocxPage* filled = parse(makePdf(612, 792, [](cairo_t* cr) {
        cairo_rectangle(cr, 50, 50, 300, 100);
        cairo_fill(cr);
        cairo_set_source_rgb(cr, 1, 1, 1);
        text(cr, 72, 100, "Reversed");
    }));
    ASSERT_NE(filled, nullptr);
    EXPECT_NE(runWithText(filled, "Reversed"), nullptr);
}

TEST_F(ContentParserTest, GlyphWithoutAdvanceDrawnOverTheNextIsKept)
{
    // A cairo user font (a Type 3 font in the PDF) whose slash does not move
    // the pen: "/=" shows a crossed-out equals sign, as TeX sets "not equal".
    cairo_font_face_t* face = cairo_user_font_face_create();
    cairo_user_font_face_set_render_glyph_func(
        face, [](cairo_scaled_font_t*, unsigned long glyph, cairo_t* cr, cairo_text_extents_t* extents) {
            cairo_rectangle(cr, 0.1, -0.6, 0.4, 0.5);
            cairo_fill(cr);
            extents->x_advance = glyph == '/' ? 0.0 : 0.6;
            return CAIRO_STATUS_SUCCESS;
        });
    QVDocxPage* page = parse(makePdf(612, 792, [face](cairo_t* cr) {
        cairo_set_font_face(cr, face);
        cairo_set_font_size(cr, 20);
        cairo_move_to(cr, 72, 100);
        cairo_show_text(cr, "f /= g");
    }));
    cairo_font_face_destroy(face);
    ASSERT_NE(page, nullptr);
    const std::string written = pageText(page);
    EXPECT_NE(written.find("f /= g"), std::string::npos) << written;
}

// Curved shapes under one round clip: every path run keeps the clip, and
// all of them share the one converted list (a page of thousands of paths
// under a clip of thousands of curves held a copy of the clip per path and
// took gigabytes). cairo sets the clip again for each shape; the edits leave
// the first one for all of them.
TEST_F(ContentParserTest, PathsUnderOneClipShareItsConvertedPaths)
{
    const std::string circle = "550 300 m 550 438.07 438.07 550 300 550 c 161.93 550 50 438.07 50 300 c\n"
                               " 50 161.93 161.93 50 300 50 c 438.07 50 550 161.93 550 300 c W n\n";
    std::vector<std::pair<std::string, std::string>> edits = {{"100 100 12 420 re W n", "0 0 612 792 re W n"}};
    for (int i = 1; i < 10; ++i)
        edits.push_back({"Q q\n" + std::to_string(100 + 30 * i) + " 100 12 420 re W n\n" + circle, ""});
    QVDocxPage* page = parse(makePdf(
        612, 792,
        [](cairo_t* cr) {
            cairo_arc(cr, 300, 300, 250, 0, 2 * M_PI);
            cairo_clip(cr);
            for (int i = 0; i < 10; ++i) {
                cairo_move_to(cr, 100 + 30 * i, 100);
                cairo_curve_to(cr, 130 + 30 * i, 150, 90 + 30 * i, 250, 110 + 30 * i, 520);
                cairo_line_to(cr, 100 + 30 * i, 520);
                cairo_close_path(cr);
                cairo_fill(cr);
            }
        },
        edits));
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->pathRuns->count(), 10);
    const QVArray* shared = static_cast<QVDocxRunPath*>(page->pathRuns->objectAtIndex(0))->clipPaths;
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared->count(), 2);
    for (int32_t i = 1; i < page->pathRuns->count(); ++i)
        EXPECT_EQ(static_cast<QVDocxRunPath*>(page->pathRuns->objectAtIndex(i))->clipPaths, shared) << i;
}

TEST_F(ContentParserTest, TextOutsideItsClipIsDropped)
{
    // cairo leaves out what its own clip hides, so the clip is made from a
    // filled rectangle afterwards.
    QVDocxPage* page = parse(makePdf(
        612, 792,
        [](cairo_t* cr) {
            cairo_rectangle(cr, 200, 50, 300, 200);
            cairo_fill(cr);
            text(cr, 60, 100, "Outside");
            text(cr, 220, 100, "Inside");
        },
        {{"200 50 300 200 re f", "200 50 300 200 re W n"}}));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(runWithText(page, "Outside"), nullptr);
    EXPECT_NE(runWithText(page, "Inside"), nullptr);
}

TEST_F(ContentParserTest, PageTransformPlacesTextForEveryBox)
{
    // Text at 72 from the left and a baseline 100 below the top.
    const Draw draw = [](cairo_t* cr) { text(cr, 72, 100, "Placed"); };
    const std::string box = "/MediaBox [\n    0\n    0\n    612\n    792\n  ]";

    struct Case {
        const char* name;
        std::string replacement;
        float x, baseline, width, height;
    };
    const std::vector<Case> cases = {
        {"plain", box, 72, 100, 612, 792},
        // A crop box starting 92 up and 50 in: the text sits 50 further left
        // and 100 - (792 - 700) = 8 further up.
        {"crop box off the origin", box + " /CropBox [ 50 92 612 792 ]", 22, 100, 562, 700},
        // The same content under a media box centred on the origin: the
        // content's PDF point (72, 692) is (378, 4) from the box's top left.
        {"negative media box", "/MediaBox [ -306 -396 306 396 ]", 378, 100 - 396, 612, 792},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QVDocxPage* page = parse(makePdf(612, 792, draw, {{box, c.replacement}}));
        ASSERT_NE(page, nullptr);
        EXPECT_FLOAT_EQ(parser->outputPageWidth(), c.width);
        EXPECT_FLOAT_EQ(parser->outputPageHeight(), c.height);
        if (std::string(c.name) == "negative media box") {
            // The text's baseline lies above this box: it is off the page.
            EXPECT_EQ(runWithText(page, "Placed"), nullptr);
            continue;
        }
        QVDocxRunText* run = runWithText(page, "Placed");
        ASSERT_NE(run, nullptr);
        EXPECT_NEAR(run->leftX(), c.x, 0.5f);
        EXPECT_NEAR(run->baselineY(), c.baseline, 0.5f);
    }
}

TEST_F(ContentParserTest, QuarterTurnedPageShowsItsTextHorizontally)
{
    // A landscape page as producers make it: the text runs up the portrait
    // page, and /Rotate 90 turns the page so that it reads left to right.
    // PDF point (100, 292) is shown 292 from the left and 100 from the top.
    const std::string box = "/MediaBox [\n    0\n    0\n    612\n    792\n  ]";
    QVDocxPage* page = parse(makePdf(
        612, 792,
        [](cairo_t* cr) {
            cairo_translate(cr, 100, 500);
            cairo_rotate(cr, -M_PI / 2);
            text(cr, 0, 0, "Landscape");
        },
        {{box, box + " /Rotate 90"}}));
    ASSERT_NE(page, nullptr);
    EXPECT_FLOAT_EQ(parser->outputPageWidth(), 792.0f);
    EXPECT_FLOAT_EQ(parser->outputPageHeight(), 612.0f);
    QVDocxRunText* run = runWithText(page, "Landscape");
    ASSERT_NE(run, nullptr);
    EXPECT_NEAR(run->leftX(), 292.0f, 0.5f);
    EXPECT_NEAR(run->baselineY(), 100.0f, 0.5f);
    EXPECT_GT(run->rightX(), run->leftX() + 40.0f);
    EXPECT_NEAR(run->geometry.frame.size.height, 12.0f * 1.16f, 3.0f);
}

TEST_F(ContentParserTest, NegativeMediaBoxKeepsContentOnThePage)
{
    // PDF point (100, 292) lies inside a box centred on the origin, 406 from
    // its left edge and 104 below its top.
    const std::string box = "/MediaBox [\n    0\n    0\n    612\n    792\n  ]";
    QVDocxPage* page = parse(makePdf(
        612, 792,
        [](cairo_t* cr) { text(cr, 100, 500, "Centred"); },
        {{box, "/MediaBox [ -306 -396 306 396 ]"}}));
    ASSERT_NE(page, nullptr);
    QVDocxRunText* run = runWithText(page, "Centred");
    ASSERT_NE(run, nullptr);
    EXPECT_NEAR(run->leftX(), 406.0f, 0.5f);
    EXPECT_NEAR(run->baselineY(), 104.0f, 0.5f);
}

TEST_F(ContentParserTest, PageOfTurnedTextIsScannedAgainTurnedBack)
{
    // Every line runs up the page, as on a landscape scan set sideways: the
    // second scan turns the page so the lines read left to right.
    QVDocxPage* page = parse(makePdf(612, 792, [](cairo_t* cr) {
        cairo_translate(cr, 100, 500);
        cairo_rotate(cr, -M_PI / 2);
        text(cr, 0, 0, "First turned line");
        text(cr, 0, 20, "Second turned line");
        text(cr, 0, 40, "Third turned line");
    }));
    ASSERT_NE(page, nullptr);
    EXPECT_FLOAT_EQ(parser->outputPageWidth(), 792.0f);
    EXPECT_FLOAT_EQ(parser->outputPageHeight(), 612.0f);
    QVDocxRunText* first = runWithText(page, "First turned line");
    QVDocxRunText* third = runWithText(page, "Third turned line");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(third, nullptr);
    EXPECT_GT(first->rightX(), first->leftX() + 40.0f);
    EXPECT_NEAR(first->leftX(), third->leftX(), 0.5f);
    EXPECT_NEAR(third->baselineY() - first->baselineY(), 40.0f, 0.5f);
}

TEST_F(ContentParserTest, TurnedMarginTextNeverBreaksIntoTheBody)
{
    // A full page of body text and a label running up the left margin, as
    // preprint servers stamp their papers: the label goes into a text box
    // of its own, and the body lines stay whole.
    QVDocxPage* page = parse(makePdf(612, 792, [](cairo_t* cr) {
        for (int line = 0; line < 50; ++line)
            text(cr, 72, 60 + 14 * line, ("Body line " + std::to_string(line + 1) + " of the page").c_str(), 11);
        cairo_translate(cr, 36, 600);
        cairo_rotate(cr, -M_PI / 2);
        text(cr, 0, 0, "arXiv:2401.00001v1 [cs.CL] 1 Jan 2024", 14);
    }));
    ASSERT_NE(page, nullptr);
    std::string written = pageText(page);
    // The box's text, between braces, is written where it is anchored.
    const size_t open = written.find('{');
    const size_t close = written.find('}', open);
    ASSERT_NE(close, std::string::npos) << written;
    EXPECT_NE(written.substr(open, close - open).find("arXiv:2401.00001v1 [cs.CL] 1 Jan 2024"), std::string::npos)
        << written;
    written.erase(open, close + 1 - open);
    std::istringstream lines(written);
    int bodyLines = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.find("Body line") == std::string::npos)
            continue;
        ++bodyLines;
        const size_t start = line.find_first_not_of(" \t\xEF\xBB\xBF");
        const size_t end = line.find_last_not_of(" \t\r");
        const std::string trimmed = line.substr(start, end + 1 - start);
        EXPECT_EQ(trimmed, "Body line " + std::to_string(bodyLines) + " of the page");
    }
    EXPECT_EQ(bodyLines, 50) << written;
}

TEST_F(ContentParserTest, LargePagesAreScaledAboutTheTopEdge)
{
    QVDocxPage* page = parse(makePdf(2000, 3000, [](cairo_t* cr) { text(cr, 300, 600, "Poster", 60); }));
    ASSERT_NE(page, nullptr);
    const float t = 1583.0f / 3000.0f;
    EXPECT_NEAR(parser->outputPageWidth(), 2000 * t, 0.01);
    EXPECT_NEAR(parser->outputPageHeight(), 1583.0f, 0.01);
    QVDocxRunText* run = runWithText(page, "Poster");
    ASSERT_NE(run, nullptr);
    EXPECT_NEAR(run->leftX(), 300 * t, 0.5f);
    EXPECT_NEAR(run->baselineY(), 600 * t, 0.5f);
    EXPECT_NEAR(run->runProperties.size, std::round(60 * t * 2) / 2, 0.01);
}

// Print of any size is text: a line at one point keeps its words and the
// blanks between them (its size in Word the least a run gets). A blank
// speck of half a point in a text object of its own, and glyphs squeezed to
// no width, show nothing and make no run (such blanks stood in table cells
// as lines of their own).
TEST_F(ContentParserTest, SmallPrintIsKeptButNotLoneBlankSpecksOrSqueezedGlyphs)
{
    QVDocxPage* page = parse(makePdf(
        612, 792,
        [](cairo_t* cr) {
            text(cr, 72, 100, "Tiny words here", 1.0);
            text(cr, 72, 200, "Body");
            text(cr, 72, 300, "Squeezed");
        },
        {{"(Body)Tj", "(Body)Tj ET BT 0.5 0 0 -0.5 300 200 Tm ( )Tj ET BT 12 0 0 -12 72 200 Tm"},
         {"(Squeezed)Tj", "0 0 0 -12 72 300 Tm (Squeezed)Tj"}}));
    ASSERT_NE(page, nullptr);
    QVDocxRunText* tiny = runWithText(page, "Tiny words here");
    ASSERT_NE(tiny, nullptr);
    EXPECT_FLOAT_EQ(tiny->runProperties.size, 1.0f);
    for (int32_t i = 0; i < page->textRuns->count(); ++i) {
        auto* run = static_cast<QVDocxRunText*>(page->textRuns->objectAtIndex(i));
        ASSERT_NE(run->text, nullptr);
        const std::string words(run->text->bytes, static_cast<size_t>(run->text->length));
        EXPECT_EQ(words.find("Squ"), std::string::npos) << words;
        EXPECT_FALSE(run->text->isWhitespaceOnly()) << "a run of blanks at x " << run->leftX();
    }
}

} // namespace
