// Sections of a real page: a PDF made with cairo holding a full-width
// heading above two columns of text is parsed, laid out as sections and
// written as text; the text comes out in reading order.
#include "LayoutTestSupport.h"
#include "pdf/PdfTestSupport.h"

#include "layout/QVDocxContentPageParser.h"
#include "layout/QVDocxPage.h"
#include "layout/QVDocxPageSection.h"

#include <PDFDoc.h>
#include <Page.h>
#include <cairo.h>

#include <memory>
#include <string>

using namespace qv;
using namespace layouttest;

namespace {

// Checks that text in two columns is read down one column and then down the other. The helper
// draws a string with its baseline starting at the given point, and the test uses it to build the
// PDF. The page then goes through the parser, buildSections and, for each section, buildOutputList
// followed by writeText. The LayoutTest fixture supplies the font metrics and the autorelease pool
// for the whole run.
void text(cairo_t* cr, double x, double y, const char* s, double size = 11.0)
{
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
    cairo_move_to(cr, x, y);
    cairo_show_text(cr, s);
}

using PageSectionsPdfTest = LayoutTest;

TEST_F(PageSectionsPdfTest, HeadingAndTwoColumnsReadInOrder)
{
    pdftest::ScratchFolder folder;
    const std::string path = folder.file("columns.pdf");
    ASSERT_TRUE(pdftest::makeCairoPdf(path, 612, 792, {[](cairo_t* cr) {
        text(cr, 72, 90, "Heading across the whole page width", 16);
        const char* left[] = {"alpha one", "alpha two", "alpha three", "alpha four", "alpha five"};
        const char* right[] = {"beta one", "beta two", "beta three", "beta four", "beta five"};
        // Both columns use the same baselines, 140 to 196 in steps of 14, so a reader going line
        // by line would join "alpha one" with "beta one".
        for (int i = 0; i < 5; ++i)
            text(cr, 72, 140 + 14 * i, left[i]);
        for (int i = 0; i < 5; ++i)
            text(cr, 330, 140 + 14 * i, right[i]);
    }}));
    std::unique_ptr<PDFDoc> doc = pdftest::openPdf(path);
    ASSERT_TRUE(doc);
    auto parser = std::make_unique<QVDocxPDFPageParser>(nullptr, nullptr, nullptr);
    parser->outputFolder = QVString::stringWithCString(folder.file("work").c_str());
    // The field keeps a reference of its own, so the string does not depend on the pool.
    parser->outputFolder->retain();
    ASSERT_TRUE(parser->parsePage(doc->getPage(1), 1, true, true, true));
    QVDocxPage* page = parser->page;
    ASSERT_NE(page, nullptr);

    page->buildSections();
    // One section for the heading and one for the columns; the next line relies on the second
    // being there.
    ASSERT_EQ(page->sections->count(), 2);
    EXPECT_EQ(static_cast<QVDocxPageSection*>(page->sections->objectAtIndex(1))->sectionProperties.columnCount, 2u);
    page->firstBreakDone = false;
    const std::string written = writtenText([&](QVTextFileWriter* w) {
        for (int32_t i = 0; i < page->sections->count(); ++i) {
            auto* section = static_cast<QVDocxPageSection*>(page->sections->objectAtIndex(i));
            // Fills the list for this section before writeText puts it out.
            section->buildOutputList();
            section->writeText(w, 0);
        }
    });
    // Each search starts where the last match began, so the words must appear in this order.
    // "alpha five" before "beta one" shows the left column ends before the right one starts.
    size_t at = 0;
    for (const char* word : {"Heading", "alpha one", "alpha five", "beta one", "beta five"}) {
        const size_t found = written.find(word, at);
        ASSERT_NE(found, std::string::npos) << word << " in\n" << written;
        at = found;
    }
    // Lines of one column stay separate paragraphs (no merging with the
    // other column).
    EXPECT_EQ(written.find("alpha one beta"), std::string::npos) << written;
}

} // namespace
