// Text that the page analysis moves out of the flow into text boxes, on
// PDFs made at test time with cairo: a drop capital beside its paragraph and
// text inside a frame drawn as one dense path, a word the frame's margin
// cuts through kept whole.
#include "../LayoutTestSupport.h"
#include "../PdfPageParsing.h"
#include "pdf/PdfTestSupport.h"

#include "layout/sections/QVDocxPage.h"
#include "layout/sections/QVDocxRunTextBox.h"
#include "word/QVDocxDocument.h"

#include <cairo.h>

#include <functional>
#include <string>

using namespace qv;
using namespace layouttest;

namespace {

void text(cairo_t* cr, double x, double y, const char* s, double size)
{
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
    cairo_move_to(cr, x, y);
    cairo_show_text(cr, s);
}

// A frame from (x, y) to (x + 200, y + 80) drawn as one zigzag line of many
// short strokes: a dense path.
void zigzagFrame(cairo_t* cr, double x = 100, double y = 300)
{
    cairo_set_line_width(cr, 1.0);
    cairo_move_to(cr, x, y);
    for (int i = 1; i <= 40; ++i)
        cairo_line_to(cr, x + 5 * i, y - (i % 2 ? 3 : 0));
    for (int i = 1; i <= 16; ++i)
        cairo_line_to(cr, x + 200 + (i % 2 ? 3 : 0), y + 5 * i);
    for (int i = 1; i <= 40; ++i)
        cairo_line_to(cr, x + 200 - 5 * i, y + 80 + (i % 2 ? 3 : 0));
    for (int i = 1; i <= 16; ++i)
        cairo_line_to(cr, x - (i % 2 ? 3 : 0), y + 80 - 5 * i);
    cairo_stroke(cr);
}

class PageTextBoxesTest : public LayoutTest {
protected:
    QVDocxPage* parse(const std::function<void(cairo_t*)>& draw)
    {
        const std::string path = folder.file("page" + std::to_string(++count) + ".pdf");
        EXPECT_TRUE(pdftest::makeCairoPdf(path, 612, 792, {draw}));
        return parsing.parse(path, folder.file("work"));
    }

    // What the page writes to a text file.
    static std::string pageText(QVDocxPage* page)
    {
        page->prepareForOutput(QVDocxOutputText);
        return writtenText([&](QVTextFileWriter* w) { page->writeText(w); });
    }

    // The text of a box, its braces and line ends left out.
    static std::string boxText(QVDocxRunTextBox* box)
    {
        box->prepareForOutput(QVDocxOutputText);
        std::string all = writtenText([&](QVTextFileWriter* w) { box->writeText(w, 0); });
        std::string kept;
        for (char c : all)
            if (c != '{' && c != '}' && c != '\n')
                kept += c;
        return kept;
    }

    pdftest::ScratchFolder folder;
    int count = 0;
    PdfPageParsing parsing;
};

TEST_F(PageTextBoxesTest, DropCapitalStandsInABoxBesideItsParagraph)
{
    QVDocxPage* page = parse([](cairo_t* cr) {
        text(cr, 72, 200, "T", 48);
        text(cr, 112, 168, "he quick brown fox jumps over the lazy dog", 12);
        text(cr, 112, 184, "and runs on across the field to the woods", 12);
        text(cr, 112, 200, "where it rests until the evening comes.", 12);
        text(cr, 72, 230, "A paragraph without an initial follows here.", 12);
    });
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->textBoxes->count(), 1);
    auto* box = static_cast<QVDocxRunTextBox*>(page->textBoxes->objectAtIndex(0));
    EXPECT_EQ(boxText(box), "T");
    EXPECT_EQ(box->info->rotation, 0.0f);
    // The box is the letter's frame grown by 2 points.
    EXPECT_LT(box->info->x, 72.0f);
    EXPECT_GT(box->info->height, 40.0f);
    const std::string written = pageText(page);
    // The paragraph's lines read without the letter; the letter reads in
    // its box.
    EXPECT_NE(written.find("{"), std::string::npos) << written;
    EXPECT_NE(written.find("he quick brown fox"), std::string::npos) << written;
    EXPECT_EQ(written.find("T he quick"), std::string::npos) << written;
    EXPECT_EQ(written.find("The quick"), std::string::npos) << written;
}

TEST_F(PageTextBoxesTest, TextInADrawnFrameBecomesABoxPerLine)
{
    QVDocxPage* page = parse([](cairo_t* cr) {
        text(cr, 72, 100, "Body text above the frame.", 12);
        zigzagFrame(cr);
        text(cr, 120, 330, "Framed first line", 12);
        text(cr, 120, 350, "Framed second line", 12);
        // A caption just below the frame: its raised exponent reaches into
        // the frame's margin, the letter it belongs to does not.
        text(cr, 140, 401, "Sphere S", 12);
        cairo_text_extents_t ext;
        cairo_text_extents(cr, "Sphere S", &ext);
        text(cr, 140 + ext.x_advance, 393, "2", 7);
        text(cr, 72, 500, "Body text below the frame.", 12);
    });
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->textBoxes->count(), 2);
    EXPECT_EQ(boxText(static_cast<QVDocxRunTextBox*>(page->textBoxes->objectAtIndex(0))), "Framed first line");
    EXPECT_EQ(boxText(static_cast<QVDocxRunTextBox*>(page->textBoxes->objectAtIndex(1))), "Framed second line");
    for (int32_t i = 0; i < page->textRuns->count(); ++i) {
        const std::string run = static_cast<QVDocxRunText*>(page->textRuns->objectAtIndex(i))->text->bytes;
        EXPECT_EQ(run.find("Framed"), std::string::npos) << run;
    }
    const std::string written = pageText(page);
    EXPECT_NE(written.find("Body text above the frame."), std::string::npos) << written;
    EXPECT_NE(written.find("Body text below the frame."), std::string::npos) << written;
    // The exponent stays with its letter in the flow.
    EXPECT_NE(written.find("Sphere S2"), std::string::npos) << written;
}

TEST_F(PageTextBoxesTest, BoxedTextOnAPageCrowdedWithDrawingsReadsWhereItStands)
{
    // The text road keeps every drawing: sixty of them crowd the page.
    QVDocxPage* page = parse([](cairo_t* cr) {
        text(cr, 72, 100, "Body text above the frame.", 12);
        zigzagFrame(cr);
        text(cr, 120, 330, "Framed line", 12);
        text(cr, 72, 450, "Body text below the frame.", 12);
        for (int k = 0; k < 60; ++k) {
            cairo_move_to(cr, 72 + 45 * (k % 10), 560 + 30 * (k / 10));
            cairo_rel_line_to(cr, 10, 0);
            cairo_stroke(cr);
        }
    });
    ASSERT_NE(page, nullptr);
    ASSERT_GT(page->pathRuns->count(), 50);
    ASSERT_EQ(page->textBoxes->count(), 1);
    const std::string written = pageText(page);
    const size_t above = written.find("Body text above"), boxed = written.find("{"),
                 below = written.find("Body text below");
    ASSERT_NE(boxed, std::string::npos) << written;
    EXPECT_LT(above, boxed) << written;
    EXPECT_LT(boxed, below) << written;
}

TEST_F(PageTextBoxesTest, LabelsOfDrawingsSideBySideReadDrawingByDrawing)
{
    // The gap the drawings leave in the flow is held by blank paragraphs,
    // one beside each row of labels.
    QVDocxPage* page = parse([](cairo_t* cr) {
        text(cr, 72, 100, "Body text above the drawings.", 12);
        zigzagFrame(cr, 60, 300);
        zigzagFrame(cr, 320, 300);
        text(cr, 80, 312, "Alpha top", 10);
        text(cr, 340, 312, "Beta top", 10);
        text(cr, 80, 375, "Alpha bottom", 10);
        text(cr, 340, 375, "Beta bottom", 10);
        text(cr, 72, 700, "Body text below the drawings.", 12);
    });
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->textBoxes->count(), 4);
    const std::string written = pageText(page);
    size_t last = 0;
    for (const char* label : {"Alpha top", "Alpha bottom", "Beta top", "Beta bottom"}) {
        const size_t at = written.find(label);
        ASSERT_NE(at, std::string::npos) << label << "\n" << written;
        EXPECT_GT(at, last) << label << "\n" << written;
        last = at;
    }
}

} // namespace
