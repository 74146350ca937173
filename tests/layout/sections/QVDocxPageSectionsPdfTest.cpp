// Sections of a real page: a PDF made with cairo holding a full-width
// heading above two columns of text is parsed, laid out as sections and
// written as text; the text comes out in reading order.
#include "../LayoutTestSupport.h"
#include "../PdfPageParsing.h"
#include "pdf/PdfTestSupport.h"

#include "layout/parse/QVDocxContentPageParser.h"
#include "layout/sections/QVDocxPage.h"
#include "layout/sections/QVDocxPageSection.h"
#include "layout/paragraphs/QVDocxParagraph.h"
#include "foundation/QVString.h"
#include "word/QVDocxDocument.h"

#include <PDFDoc.h>
#include <Page.h>
#include <cairo.h>

#include <initializer_list>
#include <memory>
#include <string>

using namespace qv;
using namespace layouttest;

namespace {

void text(cairo_t* cr, double x, double y, const char* s, double size = 11.0)
{
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
    cairo_move_to(cr, x, y);
    cairo_show_text(cr, s);
}

// Shows each piece where the previous one ended, as a typesetter does when
// it kerns inside a word: "lik" "e" makes one word of two show operations.
// Returns where the last piece ends.
double pieces(cairo_t* cr, double x, double y, std::initializer_list<const char*> parts, double size = 11.0)
{
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
    for (const char* part : parts) {
        cairo_move_to(cr, x, y);
        cairo_show_text(cr, part);
        cairo_text_extents_t extents;
        cairo_text_extents(cr, part, &extents);
        x += extents.x_advance;
    }
    return x;
}

class PageSectionsPdfTest : public LayoutTest {
protected:
    QVDocxPage* parse(const std::string& path) { return parsing.parse(path, folder.file("work")); }

    pdftest::ScratchFolder folder;
    PdfPageParsing parsing;
};

TEST_F(PageSectionsPdfTest, DashBetweenWordsKeepsItsBlanks)
{
    // Lines whose words are shown in pieces, with an en dash standing
    // between blanks: the words whole, the dash apart from its neighbours.
    const std::string path = folder.file("pieces.pdf");
    ASSERT_TRUE(pdftest::makeCairoPdf(path, 612, 792, {[](cairo_t* cr) {
        for (int i = 0; i < 10; ++i) {
            const double y = 100 + 14 * i;
            double x = pieces(cr, 72, y, {i % 2 ? "some nonsense lik" : "nonsense lik", "e this,"});
            x = pieces(cr, x + 4.0, y, {"Kjift"});
            x = pieces(cr, x + 3.9, y, {"\u2013"});
            pieces(cr, x + 3.9, y, {"not at a", "ll"});
        }
    }}));
    QVDocxPage* page = parse(path);
    ASSERT_NE(page, nullptr);
    const std::string written = writtenText([&](QVTextFileWriter* w) { page->writeText(w); });
    EXPECT_NE(written.find("\nsome nonsense like this,"), std::string::npos) << written;
    EXPECT_NE(written.find("\nnonsense like this,"), std::string::npos) << written;
    EXPECT_NE(written.find("Kjift \u2013 not at all"), std::string::npos) << written;
}

TEST_F(PageSectionsPdfTest, KernedWordsOfATypesetPageMakeOneSection)
{
    // pdfLaTeX shows kerned words in pieces ("lik" "e"). A page of one text
    // column is one section, not one per line.
    QVDocxPage* page = parse(std::string(PAPERLANE_SOURCE_DIR) + "/resources/samples/pdflatex-4-pages.pdf");
    ASSERT_NE(page, nullptr);
    EXPECT_LE(page->sections->count(), 2);
    const std::string written = writtenText([&](QVTextFileWriter* w) { page->writeText(w); });
    EXPECT_NE(written.find("nonsense like"), std::string::npos) << written;
}

TEST_F(PageSectionsPdfTest, IndentedTextStartsItsLineInTheTextFile)
{
    // Body text, a quotation 50 points further in, a centred formula and
    // a line with a tab gap: every line of the text file starts with its
    // first word and words are one blank apart, as the page's words read.
    const std::string path = folder.file("indent.pdf");
    ASSERT_TRUE(pdftest::makeCairoPdf(path, 612, 792, {[](cairo_t* cr) {
        text(cr, 125, 100, "Body text of the page begins here and runs on");
        text(cr, 125, 114, "to its second line at the same left edge.");
        text(cr, 175, 150, "An indented quotation stands apart");
        text(cr, 270, 186, "x + y = z");
        text(cr, 125, 222, "Figure 1");
        text(cr, 300, 222, "Figure 2");
        text(cr, 125, 258, "and the body text carries on below it.");
    }}));
    QVDocxPage* page = parse(path);
    ASSERT_NE(page, nullptr);
    const std::string written = writtenText([&](QVTextFileWriter* w) { page->writeText(w); });
    EXPECT_NE(written.find("\nBody text"), std::string::npos) << written;
    EXPECT_NE(written.find("\nAn indented"), std::string::npos) << written;
    EXPECT_NE(written.find("\nx + y = z"), std::string::npos) << written;
    EXPECT_NE(written.find("Figure 1 Figure 2"), std::string::npos) << written;
    EXPECT_NE(written.find("\nand the body"), std::string::npos) << written;
    EXPECT_EQ(written.find("\n "), std::string::npos) << written;
    EXPECT_EQ(written.find("  "), std::string::npos) << written;
}

TEST_F(PageSectionsPdfTest, HeadingAndTwoColumnsReadInOrder)
{
    const std::string path = folder.file("columns.pdf");
    ASSERT_TRUE(pdftest::makeCairoPdf(path, 612, 792, {[](cairo_t* cr) {
        text(cr, 72, 90, "Heading across the whole page width", 16);
        const char* left[] = {"alpha one", "alpha two", "alpha three", "alpha four", "alpha five"};
        const char* right[] = {"beta one", "beta two", "beta three", "beta four", "beta five"};
        for (int i = 0; i < 5; ++i)
            text(cr, 72, 140 + 14 * i, left[i]);
        for (int i = 0; i < 5; ++i)
            text(cr, 330, 140 + 14 * i, right[i]);
    }}));
    QVDocxPage* page = parse(path);
    ASSERT_NE(page, nullptr);

    page->buildSections();
    ASSERT_EQ(page->sections->count(), 2);
    EXPECT_EQ(static_cast<QVDocxPageSection*>(page->sections->objectAtIndex(1))->sectionProperties.columnCount, 2u);
    page->firstBreakDone = false;
    const std::string written = writtenText([&](QVTextFileWriter* w) {
        for (int32_t i = 0; i < page->sections->count(); ++i) {
            auto* section = static_cast<QVDocxPageSection*>(page->sections->objectAtIndex(i));
            section->buildOutputList();
            section->writeText(w, 0);
        }
    });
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

TEST_F(PageSectionsPdfTest, ColumnStartingLowerOpensWithSpacersOfItsOwn)
{
    // The left column starts five lines below the right one (a figure or
    // table stood above it). A reader lays the first column's space before
    // above all the columns: carried that way, it would push the right
    // column down with it.
    const std::string path = folder.file("lower-column.pdf");
    ASSERT_TRUE(pdftest::makeCairoPdf(path, 612, 792, {[](cairo_t* cr) {
        text(cr, 72, 90, "Heading across the whole page width", 16);
        for (int i = 0; i < 12; ++i)
            text(cr, 330, 140 + 14 * i, ("beta line " + std::to_string(i)).c_str());
        for (int i = 5; i < 12; ++i)
            text(cr, 72, 140 + 14 * i, ("alpha line " + std::to_string(i)).c_str());
    }}));
    QVDocxPage* page = parse(path);
    ASSERT_NE(page, nullptr);
    page->buildSections();
    page->firstBreakDone = false;
    for (int32_t i = 0; i < page->sections->count(); ++i)
        static_cast<QVDocxPageSection*>(page->sections->objectAtIndex(i))->buildOutputList();
    page->prepareForOutput(QVDocxOutputDocx);

    const QVDocxPageSection* columns = nullptr;
    for (int32_t i = 0; i < page->sections->count(); ++i) {
        auto* section = static_cast<QVDocxPageSection*>(page->sections->objectAtIndex(i));
        if (section->sectionProperties.columnCount == 2)
            columns = section;
    }
    ASSERT_NE(columns, nullptr);
    // Before the left column's first line: the paragraphs of the flow from
    // the start of the columns, with no space carried into the flow above.
    float spaceAbove = 0.0f, spacers = 0.0f, carriedAbove = 0.0f;
    bool inColumns = false, found = false;
    for (int32_t i = 0; i < columns->objects->count() && !found; ++i) {
        QVObject* object = columns->objects->objectAtIndex(i);
        if (auto* separator = dynamic_cast<QVDocxSeparator*>(object)) {
            inColumns = inColumns || separator->kind == QVDocxPageSection::kSeparatorColumnsStart;
            continue;
        }
        auto* paragraph = dynamic_cast<QVDocxParagraph*>(object);
        if (!paragraph || object->isMemberOfClass(typeid(QVDocxProperty)))
            continue;
        const QVDocxParagraphProperties& p = paragraph->paragraphProperties;
        const std::string words = paragraph->text && paragraph->text->bytes ? paragraph->text->bytes : "";
        if (!inColumns) {
            carriedAbove += p.spaceAfter;
        } else if (words.find("alpha line 5") != std::string::npos) {
            spaceAbove = p.spaceBefore;
            found = true;
        } else {
            spacers += p.spaceBefore + p.lineSpacing + p.spaceAfter;
        }
    }
    ASSERT_TRUE(found);
    EXPECT_LT(spaceAbove, 14.0f);
    EXPECT_LT(carriedAbove, 14.0f);
    EXPECT_NEAR(spacers + spaceAbove, 5 * 14.0f, 14.0f);
}

} // namespace
