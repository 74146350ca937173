// The HTML writers of the layout model: the CSS of runs and paragraphs,
// pages in both layouts, column grids, paragraphs with their pictures, tab
// runs, images and vector paths, and escaping of text from the PDF.
#include "../LayoutTestSupport.h"
#include "support/TestSupport.h"

#include "convert/QVPDFOptions.h"
#include "foundation/QVArray.h"
#include "foundation/QVColor.h"
#include "foundation/QVHTMLFileWriter.h"
#include "foundation/QVNumber.h"
#include "foundation/QVPath.h"
#include "foundation/QVString.h"
#include "layout/html/QVDocxHTMLStyles.h"
#include "layout/sections/QVDocxPage.h"
#include "layout/sections/QVDocxPageSection.h"
#include "layout/paragraphs/QVDocxParagraph.h"
#include "layout/runs/QVDocxRunImage.h"
#include "layout/runs/QVDocxRunPath.h"
#include "layout/sections/QVDocxRunTextBox.h"
#include "layout/runs/QVDocxRunTextLine.h"
#include "layout/sections/QVDocxRunTextPath.h"
#include "layout/tables/QVDocxTable.h"
#include "layout/runs/QVDocxSharedContext.h"
#include "word/QVDocxDocument.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <string>

using namespace qv;
using namespace layouttest;

namespace {

// Counts occurrences that do not overlap, since the search resumes after the whole part. The part
// must not be empty, or the search would not advance.
int countOf(const std::string& text, const std::string& part)
{
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++n;
    return n;
}

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// The writers read their options from the shared context, a global, so the fixture puts its own
// options there for the length of a test. A test picks the layout first and writes afterwards:
// mode 0 places things exactly, mode 1 lets the text flow, and mode 2 leaves out the page's
// wrapper.
class HTMLTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The helpers return autoreleased objects. This pool keeps them alive until TearDown, so
        // the tests can use them without releasing them.
        qv_pushAutoreleasePool();
        QVDocxSharedContext::sharedContext()->options = &options;
    }
    void TearDown() override
    {
        // The options are a member of the fixture and end with it, while the shared context lives
        // on. Clearing the pointer keeps it from dangling into the next test.
        QVDocxSharedContext::sharedContext()->options = nullptr;
        qv_popAutoreleasePool();
    }
    void layout(int32_t mode) { options.wordOptions->htmlLayoutMode = mode; }
    const RURIR2IzodOptions* word() const { return options.wordOptions; }

    QVDocxRunProperties run() const
    {
        // The braces zero every field before the defaults are set, so the CSS compared in the
        // tests cannot depend on leftover memory.
        QVDocxRunProperties r{};
        r.setDefaults();
        return r;
    }

    // Puts the runs into a single line and that line into a paragraph, on a letter page with a
    // frame from 72 to 540 across. An empty list still gives one line, just without runs. The
    // result belongs to the autorelease pool.
    QVDocxParagraph* paragraphOf(std::initializer_list<QVObject*> runs, float before = 0)
    {
        auto* line = new QVDocxRunTextLine(arrayOf(runs));
        line->autorelease();
        auto* paragraph = new QVDocxParagraph(arrayOf({line}), before, 12, 0, 0, letterPage(), QVRect{{72, 0}, {468, 800}});
        paragraph->autorelease();
        return paragraph;
    }

    QVPDFOptions options;
};

// The null passed as the paragraph means there is nothing to compare with, so the run has to state
// its style in full. The next test covers the other case.
TEST_F(HTMLTest, RunStyleDeclarations)
{
    struct Case {
        const char* what;
        int32_t layout;
        std::function<void(QVDocxRunProperties&)> set;
        const char* expected;   // a part of the declarations
        const char* unexpected; // must not appear (may be null)
    };
    // Ten points make one rem. In the flow the size is held between two limits: 40 points would be
    // 4 rem and becomes 3.2, 6 points would be 0.6 and becomes 0.8. A near white of 250 turns into
    // BBBBBB in the flow but stays FAFAFA on pages. In the last case the quote, semicolon, brace
    // and angle brackets are dropped from the font name and the slash stays, so the name cannot
    // close its string or the style element.
    const Case cases[] = {
        {"style words cut, a serif face", 0,
         [](QVDocxRunProperties& r) { r.setFontName(0, "Times New Roman,Bold"); r.bold = true; r.serif = true; },
         "font-family: 'Times New Roman', serif;", nullptr},
        {"empty name", 0, [](QVDocxRunProperties& r) { r.setFontName(0, ""); r.bold = r.italic = true; },
         "font-family: 'Arial', sans-serif;", nullptr},
        {"fixed pitch", 0, [](QVDocxRunProperties& r) { r.setFontName(0, "Liberation Mono"); r.fixedPitch = r.serif = true; },
         "font-family: 'Liberation Mono', monospace;", nullptr},
        {"near white in the flow", 1, [](QVDocxRunProperties& r) { r.color = {250, 250, 250, 255}; }, "color: #BBBBBB;",
         nullptr},
        {"near white on pages", 0, [](QVDocxRunProperties& r) { r.color = {250, 250, 250, 255}; }, "color: #FAFAFA;",
         nullptr},
        {"large text in the flow", 1, [](QVDocxRunProperties& r) { r.size = 40; }, "font-size: 3.200rem;", nullptr},
        {"small text in the flow", 1, [](QVDocxRunProperties& r) { r.size = 6; }, "font-size: 0.800rem;", nullptr},
        {"underline and strike", 0, [](QVDocxRunProperties& r) { r.underline = 1; r.strike = 1; },
         "text-decoration: line-through underline;", nullptr},
        {"font name cannot end the declaration", 0,
         [](QVDocxRunProperties& r) { r.setFontName(0, "Evil';}</style><script>x"); },
         "font-family: 'Evil/stylescriptx', sans-serif;", "<script>"},
    };
    for (const Case& c : cases) {
        layout(c.layout);
        // A fresh set of properties for every case, so that a setting such as bold or a colour
        // does not carry over into the next one.
        QVDocxRunProperties r = run();
        c.set(r);
        std::string css;
        runStyleCSS(word(), css, r, nullptr);
        EXPECT_TRUE(contains(css, c.expected)) << c.what << ": " << css;
        if (c.unexpected) {
            EXPECT_FALSE(contains(css, c.unexpected)) << c.what << ": " << css;
        }
    }
}

TEST_F(HTMLTest, RunStyleAgainstItsParagraphStatesOnlyDifferences)
{
    QVDocxParagraphProperties base{};
    base.setDefaults();
    // The paragraph starts from the same defaults as the run, so font, size and colour agree. Just
    // the two fields changed below, and the spacing and scale set in the loop, differ.
    base.markRunProperties = run();
    base.markRunProperties.underline = 1;
    base.markRunProperties.highlighted = true;

    struct Case {
        float spacing;
        int32_t layout;
        const char* letterSpacing; // null: none
    };
    // A spacing of 1 point is 0.100rem, and a negative one keeps its sign. A spacing of 0.04 is
    // too small to be stated, and in the flowing layout even a whole point is left out.
    const Case cases[] = {{1.0f, 0, "letter-spacing: 0.100rem;"},
                          {-1.0f, 0, "letter-spacing: -0.100rem;"},
                          {0.04f, 0, nullptr},
                          {1.0f, 1, nullptr}};
    for (const Case& c : cases) {
        layout(c.layout);
        QVDocxRunProperties r = run();
        r.spacing = c.spacing;
        // The scale is a percentage, so 80 becomes scaleX(0.80). It is written in both layouts,
        // unlike the letter spacing.
        r.scale = 80;
        std::string css;
        runStyleCSS(word(), css, r, &base);
        // Same font, size and colour as the paragraph: not repeated.
        EXPECT_FALSE(contains(css, "font-family")) << css;
        EXPECT_FALSE(contains(css, "font-size")) << css;
        // The paragraph is underlined and highlighted, the run is neither:
        // its decoration is its own (a paragraph's underline would run
        // under every run), and an underlined run states its underline.
        EXPECT_FALSE(contains(css, "text-decoration")) << css;
        QVDocxRunProperties underlined = r;
        underlined.underline = 1;
        std::string underlinedCSS;
        runStyleCSS(word(), underlinedCSS, underlined, &base);
        EXPECT_TRUE(contains(underlinedCSS, "text-decoration: underline;")) << underlinedCSS;
        // The paragraph's highlight would show through behind a run that has none, so the run has
        // to cancel it explicitly instead of staying silent.
        EXPECT_TRUE(contains(css, "background-color: transparent;")) << css;
        EXPECT_EQ(contains(css, "letter-spacing"), c.letterSpacing != nullptr) << c.spacing << " " << css;
        if (c.letterSpacing) {
            EXPECT_TRUE(contains(css, c.letterSpacing)) << css;
        }
        EXPECT_TRUE(contains(css, "transform: scaleX(0.80);transform-origin: left;")) << css;
    }
}

TEST_F(HTMLTest, ParagraphStyleByLayout)
{
    QVDocxParagraphProperties p{};
    p.setDefaults();
    // Value 2 is written as centred. The lengths convert at ten points to the rem: 6 before gives
    // 0.600, 3 after gives 0.300, and the indent of 29.8 gives 2.980.
    p.justification = 2;
    p.spaceBefore = 6;
    p.spaceAfter = 3;
    p.leftIndent = 29.8f;
    p.firstLineIndent = 0;
    p.rightIndent = 0;
    const QVDocxSectionProperties s = letterPage();

    layout(0);
    std::string exact;
    paragraphStyleCSS(word(), exact, p, run(), s);
    // The whole string is compared, so the order of the declarations and the number of decimals
    // are part of the check, and an extra declaration would fail it.
    EXPECT_EQ(exact, "text-align: center;min-height: 1.200rem;line-height: 1.200rem;margin-top: 0.600rem;"
                     "margin-bottom: 0.300rem;margin-left: 2.980rem;");

    layout(1);
    // With this option on, the left indent is written as a text-indent and not as a margin. Its
    // share of the page is 29.8 / 612 = 4.869%. Both spacings, 6 and 3, exceed 2.4 points and come
    // out alike as 0.240rem.
    options.wordOptions->htmlTextFlowParagraph = 1;
    std::string flow;
    paragraphStyleCSS(word(), flow, p, run(), s);
    // Margins at most 2.4 points; the indent as a share of the page width.
    EXPECT_EQ(flow, "text-align: center;margin-top: 0.240rem;margin-bottom: 0.240rem;text-indent: 4.869%;");
}

TEST_F(HTMLTest, PageInBothLayoutsAndWithoutWrapper)
{
    auto* page = new QVDocxPage(1, 3, true, true, nullptr, 612, 792, nullptr);
    page->autorelease();
    page->sectionProperties = letterPage();
    // The page is analysed and then prepared for HTML before anything is written. The three
    // layouts below all write this one prepared page.
    page->analyzePage(true);
    page->prepareForOutput(QVDocxOutputHTML);

    layout(0);
    const std::string exact = writtenHTML([&](QVHTMLFileWriter* w) { page->writeHTMLPage(w); });
    EXPECT_TRUE(contains(exact, "<!--Page 3-->")) << exact;
    EXPECT_TRUE(contains(exact, "id=\"qv-pdf-page-3\" qv-pdf-width=\"612.00\" qv-pdf-height=\"792.00\" "
                                "qv-pdf-padding-top=\"72.00\""))
        << exact;
    EXPECT_TRUE(contains(exact, "style=\"width: 61.200rem; height: 79.200rem;\"")) << exact;
    EXPECT_TRUE(contains(exact, "style=\"padding: 7.20rem 7.20rem 7.20rem 7.20rem;\"")) << exact;

    layout(1);
    const std::string flow = writtenHTML([&](QVHTMLFileWriter* w) { page->writeHTMLPage(w); });
    // The margin of 72 points becomes a share of the page width, 72 / 612 = 11.76%, so it shrinks
    // with the window. The exact layout above writes the same margin as 7.20rem.
    EXPECT_TRUE(contains(flow, "style=\"padding-left: 11.76%; padding-right: 11.76%;\"")) << flow;
    EXPECT_FALSE(contains(flow, "rem; height")) << flow;

    layout(2);
    const std::string bare = writtenHTML([&](QVHTMLFileWriter* w) { page->writeHTMLPage(w); });
    // Without the wrapper element the page can still be told apart by its comment, which stays in.
    EXPECT_FALSE(contains(bare, "qv-pdf-page")) << bare;
    EXPECT_TRUE(contains(bare, "<!--Page 3-->")) << bare;
    // Writing leaves the model alone.
    EXPECT_EQ(writtenHTML([&](QVHTMLFileWriter* w) { page->writeHTMLPage(w); }), bare);
}

// Builds a two-column section by hand. Two columns of 250 and the space of 12 fill the 512 points
// of the content frame, and the second column starts at 72 + 250 + 12 = 334, where the right-hand
// run is placed.
TEST_F(HTMLTest, EqualColumnsMakeAGridAndFramesPerColumn)
{
    auto* section = new QVDocxPageSection(letterPage());
    section->autorelease();
    section->sectionProperties.columnCount = 2;
    section->sectionProperties.equalColumnWidth = 250;
    section->sectionProperties.columnSpace = 12;
    // The section's text starts 100 points in from the margin (a display
    // set in); its columns are measured from the margin all the same.
    section->contentFrame = QVRect{{72, 72}, {512, 600}};
    section->bounds = QVRect{{172, 72}, {412, 600}};
    section->columns->addObject(arrayOf({}));
    section->columns->addObject(arrayOf({}));
    section->objects = new QVArray();
    QVDocxParagraph* left = paragraphOf({makeRun("left", 72, 30, 100)});
    QVDocxParagraph* right = paragraphOf({makeRun("right", 334, 30, 100)});
    // The break marks where the second column begins. Both paragraphs stand in one flat list
    // between the two separators, so the flag is what parts them.
    right->columnBreak = true;
    auto* start = new QVDocxSeparator(QVDocxPageSection::kSeparatorColumnsStart);
    auto* end = new QVDocxSeparator(QVDocxPageSection::kSeparatorColumnsEnd);
    for (QVObject* object : {static_cast<QVObject*>(start), static_cast<QVObject*>(left),
                             static_cast<QVObject*>(right), static_cast<QVObject*>(end)})
        section->objects->addObject(object);
    // The array holds its own references, so the ones from creation are given up here.
    start->release();
    end->release();
    section->prepareForOutput(QVDocxOutputHTML);
    // The second column's frame starts 262 points right of the margin.
    EXPECT_FLOAT_EQ(right->layoutFrame.origin.x, 72 + 262);
    EXPECT_FLOAT_EQ(left->layoutFrame.size.width, 250);

    layout(0);
    const std::string html = writtenHTML([&](QVHTMLFileWriter* w) { section->writeHTML(w, 1); });
    EXPECT_TRUE(contains(html, "<div class=\"column\" style=\"width: 100%;box-sizing: border-box;"
                               "grid-template-columns: repeat(2, 25.00rem);gap: 1.20rem;\">"))
        << html;
    EXPECT_TRUE(contains(html, "<!--Column 1 / 2-->")) << html;
    EXPECT_TRUE(contains(html, "<!--Column 2 / 2-->")) << html;
    // Every element the section opened is closed: two "col", one grid.
    EXPECT_EQ(countOf(html, "<div"), countOf(html, "</div>")) << html;
    // The last paragraph of the page's last section takes no line break.
    EXPECT_EQ(countOf(html, "class=\"lineBreak\""), 1) << html;
}

// Text from a PDF goes into the page as text and must not act as markup. The run holds all of the
// characters that matter: angle brackets, an ampersand and double quotes.
TEST_F(HTMLTest, ParagraphSpansTabsAndEscapedText)
{
    QVDocxRunText* hostile = makeRun("<script>alert(1)</script> & \"q\"", 72, 100, 100);
    auto* tab = new QVDocxRunTab();
    tab->autorelease();
    tab->gapWidth = 36;
    QVDocxParagraph* paragraph = paragraphOf({hostile});
    // The tab is appended to the line the helper built, after the text, and before the paragraph
    // is prepared, so that preparation sees the finished line.
    static_cast<QVArray*>(paragraph->runLines->objectAtIndex(0))->addObject(tab);
    paragraph->prepareForOutput(QVDocxOutputHTML);

    layout(0);
    const std::string html = writtenHTML([&](QVHTMLFileWriter* w) { paragraph->writeHTML(w, 0); });
    EXPECT_FALSE(contains(html, "<script>")) << html;
    EXPECT_TRUE(contains(html, "&lt;script&gt;alert(1)&lt;/script&gt; &amp; &quot;q&quot;</span>")) << html;
    // On exact pages the gap is a margin of 36 / 10 = 3.60rem, and the space inside has no size,
    // so it adds nothing to the width. In the flow a plain non-breaking space stands for the tab.
    EXPECT_TRUE(contains(html, "<span class=\"tab\" qv-pdf-width=\"36.00px\" style=\"margin-left: 3.60rem; white-space: "
                               "pre; font-size: 0; line-height: 0;\"> </span>"))
        << html;
    EXPECT_TRUE(contains(html, "<p class=\"lineBreak\" style=\"")) << html;

    layout(1);
    const std::string flow = writtenHTML([&](QVHTMLFileWriter* w) { paragraph->writeHTML(w, 1); });
    EXPECT_TRUE(contains(flow, "qv-pdf-width=\"36.00px\">&nbsp;</span>")) << flow;
    EXPECT_FALSE(contains(flow, "lineBreak")) << flow;
}

// Makes an autoreleased image run at a fixed y of 50, so it needs the fixture's pool. With a null
// file the run has no path, which is enough for tests that look at placement alone.
QVDocxRunImage* imageRun(const char* file, float x, float width, float height)
{
    auto* image = new QVDocxRunImage();
    image->autorelease();
    image->info = new QVDocxImageInfo();
    image->info->x = x;
    image->info->y = 50;
    image->info->width = width;
    image->info->height = height;
    if (file)
        image->filePath = new QVString(file);
    return image;
}

// Compares the positions of the two parts in the output, because the order of text and pictures in
// the HTML is what the indents decide.
TEST_F(HTMLTest, ParagraphPicturesGoBeforeOrAfterItsText)
{
    QVDocxParagraph* paragraph = paragraphOf({makeRun("text", 72, 100, 100)});
    paragraph->anchorPicture(imageRun(nullptr, 80, 40, 40));
    paragraph->prepareForOutput(QVDocxOutputHTML);
    layout(0);
    // Equal indents: the text first.
    std::string html = writtenHTML([&](QVHTMLFileWriter* w) { paragraph->writeHTML(w, 0); });
    EXPECT_LT(html.find("<p"), html.find("paragraph-pict")) << html;
    // A left indent larger than the right one puts the pictures first.
    paragraph->paragraphProperties.leftIndent = 100;
    html = writtenHTML([&](QVHTMLFileWriter* w) { paragraph->writeHTML(w, 0); });
    EXPECT_GT(html.find("<p"), html.find("paragraph-pict")) << html;

    // In the flowing layout a paragraph of only a picture writes no `p`.
    QVDocxParagraph* pictureOnly = paragraphOf({});
    pictureOnly->anchorPicture(imageRun(nullptr, 80, 40, 40));
    pictureOnly->prepareForOutput(QVDocxOutputHTML);
    layout(1);
    html = writtenHTML([&](QVHTMLFileWriter* w) { pictureOnly->writeHTML(w, 0); });
    EXPECT_FALSE(contains(html, "<p")) << html;
    EXPECT_TRUE(contains(html, "paragraph-pict")) << html;
}

TEST_F(HTMLTest, ImagesByLayoutOpacityAndMergeMode)
{
    qvtest::ScratchFolder folder;
    const std::string small = folder.file("small.png");
    const std::string large = folder.file("large.png");
    // The files are filler letters, not real images, so the image type in the data address cannot
    // come from their contents. Each stream is a temporary that closes at the end of its
    // statement, so the bytes are on disk before a writer reads them.
    std::ofstream(small, std::ios::binary) << std::string(20000, 'a');
    std::ofstream(large, std::ios::binary) << std::string(40000, 'b');
    const auto html = [&](QVDocxRunImage* image) {
        return writtenHTML([&](QVHTMLFileWriter* w) { image->writeHTML(w, 0); });
    };

    layout(1);
    // In the flow a picture of 20 x 200, ten times as high as wide, is left out, while one of 20 x
    // 100 is kept.
    EXPECT_EQ(html(imageRun(nullptr, 100, 20, 200)), "");
    EXPECT_TRUE(contains(html(imageRun(nullptr, 100, 20, 100)), "<img class=\"image\""));
    QVDocxRunImage* behind = imageRun(nullptr, 100, 20, 100);
    behind->wrapMode = 5;
    behind->layoutFrame = QVRect{{72, 0}, {468, 100}};
    const std::string behindHTML = html(behind);
    EXPECT_FALSE(contains(behindHTML, "display")) << behindHTML;
    // (100 - 2.4) * 100 / 596: page-relative although the frame has a width.
    EXPECT_TRUE(contains(behindHTML, "margin-left: 16.38%;")) << behindHTML;

    layout(0);
    QVDocxRunImage* faint = imageRun(nullptr, 10, 20, 20);
    faint->info->opacity = 0.05f;
    // An opacity of 0.05 is raised to 0.10, so a very faint picture stays visible. The VML
    // writer's test expects about the same value.
    EXPECT_TRUE(contains(html(faint), "opacity:0.10;"));
    EXPECT_TRUE(contains(html(faint), "left: 1.00rem;top: 5.00rem;width: 2.00rem;height: 2.00rem;"));

    struct Case {
        int32_t merge;
        bool smallInlined;
        bool largeInlined;
    };
    // In modes 0 and 1 both files stay links into the images folder. Mode 2 embeds the file of
    // 20000 bytes but not the one of 40000, so its size limit lies between them, and mode 3 embeds
    // both. The checks below ask for exactly one of the two forms of source each time.
    for (const Case& c : {Case{0, false, false}, Case{1, false, false}, Case{2, true, false}, Case{3, true, true}}) {
        options.wordOptions->htmlMergeResource = c.merge;
        const std::string smallHTML = html(imageRun(small.c_str(), 10, 20, 20));
        const std::string largeHTML = html(imageRun(large.c_str(), 10, 20, 20));
        EXPECT_EQ(contains(smallHTML, "src=\"data:image/png;base64,"), c.smallInlined) << c.merge;
        EXPECT_EQ(contains(smallHTML, "src=\"./images/small.png\""), !c.smallInlined) << c.merge;
        EXPECT_EQ(contains(largeHTML, "src=\"data:image/png;base64,"), c.largeInlined) << c.merge;
        EXPECT_EQ(contains(largeHTML, "src=\"./images/large.png\""), !c.largeInlined) << c.merge;
    }
}

// Makes a rectangle whose info and outline describe the same box. The red fill colour is set even
// for shapes that are not filled, so a test can tell whether it is used.
QVDocxRunPath* pathRun(float x, float y, float w, float h, bool filled, bool stroked, float lineWidth)
{
    auto* run = new QVDocxRunPath();
    run->autorelease();
    run->info = new QVDocxPathInfo();
    run->info->x = x;
    run->info->y = y;
    run->info->width = w;
    run->info->height = h;
    run->info->filled = filled;
    run->info->stroked = stroked;
    run->info->lineWidth = lineWidth;
    const QVColor red(1.0, 0.0, 0.0, 1.0);
    run->info->setFillColor(&red);
    auto* outline = new QVPath();
    outline->addRect(x, y, w, h);
    run->setPath(outline);
    // The run keeps its own reference to the outline, so the one from creation is dropped.
    outline->release();
    return run;
}

TEST_F(HTMLTest, PathsAsInlineSVG)
{
    const auto html = [&](QVDocxRunPath* path) {
        return writtenHTML([&](QVHTMLFileWriter* w) { path->writeHTML(w, 0); });
    };
    layout(0);
    // A thin filled bar becomes a vertical line in its former fill colour;
    // the model keeps its style.
    QVDocxRunPath* bar = pathRun(10, 20, 0.5f, 100, true, false, 0.1f);
    const std::string barHTML = html(bar);
    // The stroke width of 0.5 is the width of the bar and not its line width of 0.1, so the line
    // covers what the fill covered.
    EXPECT_TRUE(contains(barHTML, "fill=\"none\" stroke=\"#FF0000\" stroke-width=\"0.5000\"")) << barHTML;
    EXPECT_TRUE(contains(barHTML, "id=\"WS_Shape_1\"")) << barHTML;
    EXPECT_TRUE(bar->info->filled);
    // Writing the bar again gives the same text, its shape id included. Neither the change of
    // style nor the numbering carries over from one writing to the next.
    EXPECT_EQ(html(bar), barHTML);

    // A stroke wider than the shape is high grows the frame.
    QVDocxRunPath* rule = pathRun(10, 20, 100, 1, false, true, 2);
    // The shape is 1 point high with a stroke of 2. The frame grows by the stroke on both sides:
    // the top moves to 20 - 2 = 18 and the height to 1 + 2 * 2 = 5. The width of 100 exceeds the
    // stroke and stays.
    EXPECT_TRUE(contains(html(rule), "qv-pdf-y=\"18.00\" qv-pdf-width=\"100.00\" qv-pdf-height=\"5.00\""))
        << html(rule);

    QVDocxRunPath* dashed = pathRun(10, 20, 100, 50, false, true, 1);
    const double dashes[] = {3.7, 0, -2};
    dashed->info->setDashArray(dashes, 3);
    // Dashes are cut to whole numbers and raised to at least 1: 3.7 becomes 3, while 0 and -2
    // become 1. SVG treats a negative length as an error, and the whole pattern would be lost.
    EXPECT_TRUE(contains(html(dashed), "stroke-dasharray=\"3 1 1\"")) << html(dashed);

    layout(1);
    QVDocxRunPath* box = pathRun(100, 20, 300, 50, false, true, 1);
    box->kind = QVDocxRunPath::kRectangle;
    box->layoutFrame = QVRect{{72, 0}, {468, 100}};
    const std::string boxHTML = html(box);
    // The left margin is the same share as for a picture at x = 100, (100 - 2.4) / 596 = 16.38%.
    // The box is written to the page but hidden.
    EXPECT_TRUE(contains(boxHTML, "position: absolute;display: none;min-width: 24.00rem;margin-left: 16.38%;"))
        << boxHTML;
}

TEST_F(HTMLTest, TableStyles)
{
    QVDocxTableProperties p{};
    p.setDefaults();
    p.vertAnchor = p.horzAnchor = 0;
    p.indent = 52.4f;
    p.width = 300;
    p.justification = 2;
    p.borders.setNone();
    p.shadingPattern = 0;
    p.cellSpacingType = 0;
    layout(1);
    std::string flow;
    // Margins of 44 on both sides leave 612 - 88 = 524 points of text, which makes the indent of
    // 52.4 exactly a tenth.
    QVDocxSectionProperties s = letterPage(44);
    tableStyleCSS(word(), flow, p, &s);
    // 52.4 of 524 points of text; a set width keeps the automatic layout;
    // the alignment ends with its semicolon.
    EXPECT_EQ(flow, "margin-left: 10.00%;margin-top: 0.240rem;text-align: center;");

    QVDocxTableRowProperties row{};
    row.heightRule = 1;
    row.height = 18.5f;
    // A hidden row is taken out of the display but still states its height, 18.5 points as
    // 1.850rem.
    row.hidden = true;
    layout(0);
    std::string rowCSS;
    rowStyleCSS(word(), rowCSS, row);
    EXPECT_EQ(rowCSS, "display: none;height: 1.850rem;");

    // A row keeps the height it was drawn at: its bottom border is drawn
    // inside it, not below.
    auto* drawn = new QVDocxTableRow();
    // The row asks for at least 20 points and has a border of 1 point. The full 2.000rem has to be
    // written, neither more nor less for the border.
    drawn->rowProperties.heightRule = kQVDocxHeightAtLeast;
    drawn->rowProperties.height = 20.0f;
    drawn->rowProperties.borders[2] = QVDocxBorder{2, 1.0f, {0, 0, 0, 255}, false, 0.0f};
    const std::string tr = writtenHTML([&](QVHTMLFileWriter* w) { drawn->writeHTML(w, 0); });
    EXPECT_NE(tr.find("height: 2.000rem;"), std::string::npos) << tr;
    drawn->release();

    struct Case {
        const char* what;
        std::function<void(QVDocxBorder*)> set;
        const char* expected;
    };
    const auto line = [](QVDocxBorder& b, int32_t style, float width, QVDocxColor colour) {
        b = QVDocxBorder{style, width, colour, false, 0.0f};
    };
    // Four equal sides shrink to a single border declaration. In the second case style 1 writes
    // nothing for top and bottom, and left and right are stated separately because their colours
    // and widths differ. The minimum of 0.68px keeps a thin line from vanishing when the page is
    // scaled down.
    const Case cases[] = {
        {"four alike", [&](QVDocxBorder* b) { for (int i = 0; i < 4; ++i) line(b[i], 2, 0.5f, {0, 0, 0, 255}); },
         "border: max(0.68px, 0.050rem) solid #000000; "},
        {"nil top and bottom, different sides",
         [&](QVDocxBorder* b) {
             line(b[QVDocxBorders::Top], 1, 1, {0, 0, 0, 255});
             line(b[QVDocxBorders::Bottom], 1, 1, {0, 0, 0, 255});
             line(b[QVDocxBorders::Left], 2, 1, {255, 0, 0, 255});
             line(b[QVDocxBorders::Right], 2, 2, {0, 0, 255, 255});
         },
         "border-left: max(0.68px, 0.100rem) solid #FF0000; border-right: max(0.68px, 0.200rem) solid #0000FF; "},
    };
    for (const Case& c : cases) {
        // All four sides start zeroed, and a case then fills in each of them.
        QVDocxBorder sides[4]{};
        c.set(sides);
        std::string css;
        borderSidesCSS(css, sides);
        EXPECT_EQ(css, c.expected) << c.what;
    }
}

TEST_F(HTMLTest, CellSpansPaddingAndAColumnBeyondTheGrid)
{
    QVDocxTableCellProperties c{};
    c.setDefaults();
    c.borders.setNone();
    c.gridSpan = 2;
    c.vMerge = 1;
    c.vAlign = 1;
    for (QVDocxTableMargin& m : c.margins)
        m = QVDocxTableMargin{5.4f, 3};
    c.width = 40;
    QVDocxTableGrid grid;
    grid.columnCount = 70;
    grid.columnWidths.assign(70, 10.0f);
    layout(0);
    // The grid has 70 columns counted from 0: 3 is an ordinary one, 69 is the last, and 80 lies
    // outside and must be handled without a width rather than read past the widths.
    for (const int32_t column : {3, 69, 80}) {
        std::string css;
        const std::string html = writtenHTML([&](QVHTMLFileWriter* w) {
            // The element has to be open at this point, because cellStyleCSS writes the spans as
            // attributes of it through the writer. The style itself is collected in the string,
            // which is why the HTML compared below has none.
            w->startElement("td");
            cellStyleCSS(word(), css, c, column, 2, 3, grid, w);
            w->endElement(false);
        });
        EXPECT_EQ(html, "\n<td colspan=\"2\" rowspan=\"3\"></td>");
        EXPECT_TRUE(contains(css, "padding: 0.54rem 0.54rem 0.54rem 0.540rem;vertical-align: middle;")) << css;
        // A column past the 64th still has its width; none beyond the grid.
        EXPECT_EQ(contains(css, "width: 4.000rem;"), column < 70) << column << " " << css;
    }
}

TEST_F(HTMLTest, TextBoxesAndTextPaths)
{
    auto* box = new QVDocxRunTextBox();
    box->autorelease();
    box->info = new QVDocxTextBoxInfo();
    box->info->x = 100;
    box->info->y = 50;
    box->info->width = 50;
    box->info->height = 24;
    box->info->rotation = 90;
    // The distances keep surrounding text away from the box. They are set here so that the check
    // for padding below means something: they must not end up inside the box.
    box->info->wrapDistanceTop = box->info->wrapDistanceLeft = box->info->wrapDistanceBottom = 3;
    layout(0);
    const std::string boxHTML = writtenHTML([&](QVHTMLFileWriter* w) { box->writeHTML(w, 0); });
    // The width of 50 and the height of 24 are written as they are, 5.00 and 2.40rem. The quarter
    // turn is expressed by the vertical writing mode and not by exchanging the two.
    EXPECT_TRUE(contains(boxHTML, "left: 5.00rem;top: 5.00rem;width:  5.00rem;height: 2.40rem;"
                                  "writing-mode: vertical-rl; direction:rtl;"))
        << boxHTML;
    EXPECT_FALSE(contains(boxHTML, "padding")) << boxHTML;
    // An empty box holds a paragraph of its height.
    EXPECT_TRUE(contains(boxHTML, "<p style=\"font-size: 2.40rem;\"></p>")) << boxHTML;
    layout(1);
    EXPECT_TRUE(contains(writtenHTML([&](QVHTMLFileWriter* w) { box->writeHTML(w, 0); }), "display:none;"));

    auto* path = new QVDocxRunTextPath();
    path->autorelease();
    path->info = new QVDocxTextPathInfo();
    path->info->runProperties.setDefaults();
    path->info->runProperties.bold = true;
    path->info->runProperties.underline = 1;
    path->info->runProperties.strike = 1;
    // The field is a plain owning pointer, so what the constructor put there is released before
    // the new text takes its place.
    qv_release(path->text);
    path->text = new QVString("a<b");
    // The flowing layout chosen above is still in force, and it writes nothing for a text path.
    EXPECT_EQ(writtenHTML([&](QVHTMLFileWriter* w) { path->writeHTML(w, 0); }), "");
    layout(0);
    const std::string pathHTML = writtenHTML([&](QVHTMLFileWriter* w) { path->writeHTML(w, 0); });
    // Underline and strike have to share one declaration. With two of them the later would
    // override the earlier in CSS, and one of the lines would be lost.
    EXPECT_EQ(countOf(pathHTML, "text-decoration"), 1) << pathHTML;
    EXPECT_TRUE(contains(pathHTML, "text-decoration:underline line-through;")) << pathHTML;
    EXPECT_TRUE(contains(pathHTML, ">a&lt;b</div>")) << pathHTML;
}

} // namespace
