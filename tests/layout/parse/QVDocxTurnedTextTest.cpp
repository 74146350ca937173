// Turned text through the content page parser, on PDFs made at test time
// with cairo: quarter turns into text boxes (words, lines, the end of a
// box), other angles and mirror images into text paths, and what the page
// writes of them.
#include "../LayoutTestSupport.h"
#include "../PdfPageParsing.h"
#include "pdf/PdfTestSupport.h"

#include "layout/paragraphs/QVDocxParagraph.h"
#include "layout/parse/QVDocxContentPageParser.h"
#include "layout/runs/QVDocxRunTextLine.h"
#include "layout/sections/QVDocxPage.h"
#include "layout/sections/QVDocxRunTextBox.h"
#include "layout/sections/QVDocxRunTextPath.h"
#include "word/QVDocxDocument.h"

#include <cairo.h>

#include <cmath>
#include <functional>
#include <regex>
#include <string>

using namespace qv;
using namespace layouttest;

namespace {

void text(cairo_t* cr, double x, double y, const char* s, double size = 12.0)
{
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
    cairo_move_to(cr, x, y);
    cairo_show_text(cr, s);
}

// Some lines of horizontal text, so that the page is not taken for one set
// sideways and scanned again turned.
void body(cairo_t* cr)
{
    for (int line = 0; line < 6; ++line)
        text(cr, 72, 72 + 16 * line, "Horizontal body text of the page");
}

class TurnedTextTest : public LayoutTest {
protected:
    QVDocxPage* parse(const std::function<void(cairo_t*)>& draw)
    {
        const std::string path = folder.file("page" + std::to_string(++count) + ".pdf");
        EXPECT_TRUE(pdftest::makeCairoPdf(path, 612, 792, {draw}));
        return parsing.parse(path, folder.file("work"));
    }

    pdftest::ScratchFolder folder;
    int count = 0;
    PdfPageParsing parsing;
};

QVDocxRunTextBox* boxAt(QVDocxPage* page, int32_t i)
{
    return static_cast<QVDocxRunTextBox*>(page->textBoxes->objectAtIndex(i));
}

QVDocxRunTextPath* pathAt(QVDocxPage* page, int32_t i)
{
    return static_cast<QVDocxRunTextPath*>(page->textPaths->objectAtIndex(i));
}

// The text of a paragraph of a box, its runs' texts joined.
std::string paragraphText(const QVDocxRunTextBox* box, int32_t i)
{
    QVAutoreleaseScope pool;
    const auto* paragraph = static_cast<QVDocxParagraph*>(box->paragraphs->objectAtIndex(i));
    std::string joined;
    QVArray* runs = paragraph->allRuns();
    for (int32_t r = 0; r < runs->count(); ++r) {
        const auto* run = static_cast<QVDocxRunText*>(runs->objectAtIndex(r));
        joined.append(run->text->bytes, static_cast<size_t>(run->text->length));
    }
    return joined;
}

std::string pageText(QVDocxPage* page)
{
    page->prepareForOutput(QVDocxOutputText);
    return writtenText([&](QVTextFileWriter* w) { page->writeText(w); });
}

TEST_F(TurnedTextTest, WordsSetDownThePageMakeOneBox)
{
    QVDocxPage* page = parse([](cairo_t* cr) {
        body(cr);
        cairo_translate(cr, 500, 300);
        cairo_rotate(cr, M_PI / 2);
        text(cr, 0, 0, "alpha");
        text(cr, 42, 0, "beta");
        text(cr, 78, 0, "gamma");
    });
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->textBoxes->count(), 1);
    const QVDocxRunTextBox* box = boxAt(page, 0);
    EXPECT_EQ(box->info->rotation, 90.0f);
    ASSERT_EQ(box->paragraphs->count(), 1);
    // The gaps hold a few space widths each.
    EXPECT_TRUE(std::regex_match(paragraphText(box, 0), std::regex("alpha {1,4}beta {1,4}gamma")))
        << paragraphText(box, 0);
    // Placed by its first line's top corner: right of the baseline, at its
    // start; one line of 12-point text across, the words along.
    const QVRect frame = box->pictFrame();
    EXPECT_NEAR(frame.origin.y, 300, 1.0);
    EXPECT_GT(frame.origin.x + frame.size.width, 505);
    EXPECT_LT(frame.origin.x, 500);
    EXPECT_GT(frame.size.height, 100);
    // Upright in the box: not slanted.
    QVArray* runs = box->runArrays();
    ASSERT_GT(runs->count(), 0);
    EXPECT_FALSE(static_cast<QVDocxRunText*>(runs->objectAtIndex(0))->runProperties.italic);
    runs->release();
    for (int32_t i = 0; i < page->textRuns->count(); ++i)
        EXPECT_EQ(std::string(static_cast<QVDocxRunText*>(page->textRuns->objectAtIndex(i))->text->bytes)
                      .find("alpha"),
                  std::string::npos);
    const std::string written = pageText(page);
    EXPECT_TRUE(std::regex_search(written, std::regex("\\{\\s*alpha +beta +gamma\\s*\\}"))) << written;
}

TEST_F(TurnedTextTest, LinesSetUpThePageAreParagraphsOfOneBox)
{
    QVDocxPage* page = parse([](cairo_t* cr) {
        body(cr);
        cairo_translate(cr, 60, 700);
        cairo_rotate(cr, -M_PI / 2);
        text(cr, 0, 0, "First upward line");
        text(cr, 0, 12, "Second upward line");
    });
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->textBoxes->count(), 1);
    const QVDocxRunTextBox* box = boxAt(page, 0);
    EXPECT_EQ(box->info->rotation, 270.0f);
    ASSERT_EQ(box->paragraphs->count(), 2);
    EXPECT_EQ(paragraphText(box, 0), "First upward line");
    EXPECT_EQ(paragraphText(box, 1), "Second upward line");
    const auto* second = static_cast<QVDocxParagraph*>(box->paragraphs->objectAtIndex(1));
    EXPECT_NEAR(second->paragraphProperties.lineSpacing, 12.0f, 0.01f);
    EXPECT_STREQ(second->paragraphProperties.lineRule, "exact");
    EXPECT_NEAR(second->paragraphProperties.leftIndent, 0.0f, 0.5f);
    // The box stands left of the first line's glyph tops, with its bottom
    // where the lines start.
    const QVRect frame = box->pictFrame();
    EXPECT_NEAR(frame.origin.y + frame.size.height, 700, 1.0);
    EXPECT_LT(frame.origin.x, 60 - 8);
    EXPECT_NEAR(frame.size.width, box->info->width, 0.01);
}

TEST_F(TurnedTextTest, LevelTextAfterATurnedPieceEndsTheBox)
{
    QVDocxPage* page = parse([](cairo_t* cr) {
        body(cr);
        cairo_save(cr);
        cairo_translate(cr, 500, 300);
        cairo_rotate(cr, M_PI / 2);
        text(cr, 0, 0, "Sideways");
        cairo_restore(cr);
        text(cr, 72, 500, "Level again");
    });
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->textBoxes->count(), 1);
    EXPECT_EQ(paragraphText(boxAt(page, 0), 0), "Sideways");
    bool level = false;
    for (int32_t i = 0; i < page->textRuns->count(); ++i)
        level |= std::string(static_cast<QVDocxRunText*>(page->textRuns->objectAtIndex(i))->text->bytes)
                     .find("Level again") != std::string::npos;
    EXPECT_TRUE(level);
}

TEST_F(TurnedTextTest, SlantedLineIsOnePathUntilTheDirectionTurns)
{
    const double angle = 30.0 * M_PI / 180.0;
    QVDocxPage* page = parse([&](cairo_t* cr) {
        body(cr);
        cairo_save(cr);
        cairo_translate(cr, 100, 400);
        cairo_rotate(cr, angle);
        text(cr, 0, 0, "Along");
        text(cr, 60, 0, "the line");
        cairo_restore(cr);
        // A piece further on whose baseline turns by 10 degrees more.
        cairo_translate(cr, 100 + 160 * std::cos(angle), 400 + 160 * std::sin(angle));
        cairo_rotate(cr, angle + 10.0 * M_PI / 180.0);
        text(cr, 0, 0, "Bent");
    });
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->textPaths->count(), 2);
    const QVDocxRunTextPath* first = pathAt(page, 0);
    // The gap between the pieces is a blank (it read "Alongthe line").
    EXPECT_EQ(std::string(first->text->bytes), "Along the line");
    EXPECT_NEAR(first->info->rotation, 30.0f, 0.5f);
    EXPECT_TRUE(first->info->filled);
    // As long as from the first piece's top-left corner to the end of the
    // last: "the line" starts 60 along and is some 45 points long.
    EXPECT_GT(first->info->width, 95.0f);
    EXPECT_LT(first->info->width, 125.0f);
    EXPECT_EQ(std::string(pathAt(page, 1)->text->bytes), "Bent");
    EXPECT_NEAR(pathAt(page, 1)->info->rotation, 40.0f, 0.5f);
    const std::string written = pageText(page);
    EXPECT_NE(written.find("[Along the line]"), std::string::npos) << written;
    EXPECT_NE(written.find("[Bent]"), std::string::npos) << written;
}

// The blanks of a slanted line are kept whether the line comes before or
// after the page's first level text: leading blanks of a page are dropped,
// but not those inside a text path.
TEST_F(TurnedTextTest, SlantedTextKeepsItsSpacesBeforeTheFirstLevelText)
{
    const auto slanted = [](cairo_t* cr) {
        cairo_save(cr);
        cairo_translate(cr, 100, 400);
        cairo_rotate(cr, -30.0 * M_PI / 180.0);
        text(cr, 0, 0, "Slanted thirty degrees");
        cairo_restore(cr);
    };
    for (bool first : {true, false}) {
        QVDocxPage* page = parse([&](cairo_t* cr) {
            if (first)
                slanted(cr);
            body(cr);
            if (!first)
                slanted(cr);
        });
        ASSERT_NE(page, nullptr);
        ASSERT_EQ(page->textPaths->count(), 1) << "first " << first;
        EXPECT_EQ(std::string(pathAt(page, 0)->text->bytes), "Slanted thirty degrees") << "first " << first;
    }
}

TEST_F(TurnedTextTest, MirroredAndUnmirroredTextAreTwoPaths)
{
    QVDocxPage* page = parse([](cairo_t* cr) {
        body(cr);
        cairo_translate(cr, 100, 400);
        cairo_rotate(cr, 30.0 * M_PI / 180.0);
        cairo_save(cr);
        cairo_scale(cr, 1, -1);
        text(cr, 0, 0, "Mirror");
        cairo_restore(cr);
        text(cr, 60, 0, "Plain");
    });
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->textPaths->count(), 2);
    EXPECT_EQ(std::string(pathAt(page, 0)->text->bytes), "Mirror");
    EXPECT_TRUE(pathAt(page, 0)->info->flipY);
    EXPECT_EQ(std::string(pathAt(page, 1)->text->bytes), "Plain");
    EXPECT_FALSE(pathAt(page, 1)->info->flipY);
}

} // namespace

namespace {

TEST(TurnedTextRules, RotationClasses)
{
    const std::pair<float, float> cases[] = {{0, 0},     {4.9f, 0},  {5, 5},     {85, 85},   {85.1f, 90},
                                             {94.9f, 90}, {95, 95},  {180, 180}, {184.9f, 180}, {185, 185},
                                             {270, 270}, {30, 30},   {355.5f, 0}, {359.9f, 0},
                                             // Turned 5 degrees as a text matrix's floats give it: not level.
                                             {4.99999f, 4.99999f}, {355, 355}, {355.00002f, 355.00002f}};
    for (const auto& [degrees, expected] : cases)
        EXPECT_EQ(qv_rotationClass(degrees), expected) << degrees;
}

TEST(TurnedTextRules, GapsBecomeABoundedNumberOfSpaces)
{
    // Malformed text matrices give gaps and space widths of any size, or no
    // number at all: the count stays within 0..255 or the gap ends the line.
    struct Case {
        float gap, space, height;
        int32_t spaces;
    };
    const Case cases[] = {
        {10, 4, 12, 2},        {0.5f, 4, 12, 0},   {-7, 4, 12, 0},           {-8, 4, 12, -1},
        {18, 4, 12, -1},       {4, 0, 12, 4},      {4, 1e-9f, 12, 4},        {1e30f, 1e30f, 12, 1},
        {NAN, 4, 12, -1},      {INFINITY, 4, 12, -1}, {-INFINITY, 4, 12, -1}, {3, NAN, 12, 3},
        {10, INFINITY, 12, 0}, {1000, 300, 12, 3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(qv_gapSpaces(c.gap, c.space, c.height), c.spaces) << c.gap << " " << c.space;
    // Small print, its least space a fifth of a 2.5-point em: a blank
    // narrower than a point is one (it was none), and the line ends past
    // 4.5 of its own blanks.
    const Case small[] = {{0.82f, 0.8f, 2.5f, 1}, {0.3f, 0.8f, 2.5f, 0}, {1.7f, 0.8f, 2.5f, 2},
                          {3.7f, 0.8f, 2.5f, -1}, {0.6f, 0, 2.5f, 1}};
    for (const Case& c : small)
        EXPECT_EQ(qv_gapSpaces(c.gap, c.space, c.height, 0.5f), c.spaces) << c.gap << " " << c.space;
}

} // namespace
