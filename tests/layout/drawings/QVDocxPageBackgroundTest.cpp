// A white rectangle behind the whole page is no drawing: it leaves the page's
// paths, and the search for paths painted in the background colour still
// reads it after it left (a use after free that the address sanitizer
// reports).
#include "../LayoutTestSupport.h"
#include "../PdfPageParsing.h"
#include "pdf/PdfTestSupport.h"

#include "foundation/QVArray.h"
#include "layout/sections/QVDocxPage.h"

#include <cairo.h>

using namespace qv;
using namespace layouttest;

TEST(PageBackgroundTest, WhitePageRectangleLeavesTheDrawings)
{
    QVAutoreleaseScope pool;
    pdftest::ScratchFolder folder;
    const std::string path = folder.file("background.pdf");
    ASSERT_TRUE(pdftest::makeCairoPdf(path, 612, 792, {[](cairo_t* cr) {
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_rectangle(cr, 0, 0, 612, 792);
        cairo_fill(cr);
        cairo_set_source_rgb(cr, 1, 1, 1); // white on white: invisible
        cairo_rectangle(cr, 100, 300, 50, 20);
        cairo_fill(cr);
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_rectangle(cr, 100, 400, 200, 50);
        cairo_stroke(cr);
        cairo_move_to(cr, 72, 100);
        cairo_show_text(cr, "Text on a white page");
    }}));
    PdfPageParsing parsing;
    QVDocxPage* page = parsing.parse(path, folder.file("work"), false);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->pathRuns->count(), 1) << "only the stroked box stays a drawing";
}
