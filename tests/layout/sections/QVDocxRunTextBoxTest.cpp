// Text boxes and text paths as the writers put them out: the VML placement
// of each rotation, the anchor, an empty box, sections before paragraphs,
// the text path's style, font substitution and opacity, the copies, the
// rotation most boxes share, and the text output.
#include "../LayoutTestSupport.h"

#include "foundation/QVColor.h"
#include "layout/paragraphs/QVDocxParagraph.h"
#include "layout/sections/QVDocxPage.h"
#include "layout/sections/QVDocxPageSection.h"
#include "layout/sections/QVDocxRunTextBox.h"
#include "layout/sections/QVDocxRunTextPath.h"
#include "word/QVDocxDocument.h"

#include <string>

using namespace qv;
using namespace layouttest;

namespace {

using TextBoxTest = LayoutTest;

// A box with no content at the frame (autoreleased).
QVDocxRunTextBox* boxAt(float rotation, float x, float y, float width, float height)
{
    auto* box = new QVDocxRunTextBox();
    box->info = new QVDocxTextBoxInfo();
    box->info->x = x;
    box->info->y = y;
    box->info->width = width;
    box->info->height = height;
    box->info->lineWidth = 1.0f;
    box->info->rotation = rotation;
    // The opaque black fill lets the placement test check that the box is still written with
    // filled="f" when it holds a colour.
    box->info->fillColor = new QVColor(0.0, 0.0, 0.0, 1.0);
    box->autorelease();
    return box;
}

// The one paragraph of the text; autoreleased.
QVDocxParagraph* paragraphOf(std::initializer_list<QVObject*> runs)
{
    auto* paragraph = new QVDocxParagraph();
    paragraph->addRuns(arrayOf(runs));
    paragraph->autorelease();
    return paragraph;
}

// Returns the value of the style attribute of the first such element, or an empty string when the
// element is missing, has no style, or the next style found lies beyond its start tag. An empty
// result therefore also serves as the expected value for "no style".
std::string styleOf(const std::string& xml, const std::string& element)
{
    // Within the element's start tag only, past a shape type's definition.
    const size_t type = xml.find("</v:shapetype>");
    // The trailing space makes "v:shape" match the box itself and not "v:shapetype". Starting at
    // the type's closing tag matters for "v:textpath", which could otherwise be found inside the
    // definition.
    const size_t at = xml.find("<" + element + " ", type == std::string::npos ? 0 : type);
    const size_t style = xml.find("style=\"", at);
    if (at == std::string::npos || style == std::string::npos || style > xml.find('>', at))
        return {};
    // The 7 is the length of style=" up to and including the opening quote, so the substring
    // starts at the first character of the value and stops before the closing quote.
    const size_t end = xml.find('"', style + 7);
    return xml.substr(style + 7, end - style - 7);
}

// Counts by moving one character past each match, so overlapping matches count too: "aa" is found
// twice in "aaa".
int countOf(const std::string& text, const std::string& wanted)
{
    int n = 0;
    for (size_t at = text.find(wanted); at != std::string::npos; at = text.find(wanted, at + 1))
        ++n;
    return n;
}

// Writes one empty box per rotation and compares pieces of the shape's style. The pieces are
// searched for as whole strings, so the order of the properties within each of them is part of
// what is tested.
TEST_F(TextBoxTest, PlacementAndLayoutFlowByRotation)
{
    struct Case {
        float rotation, x, y, width, height;
        const char* position; // the margins, size and vertical relation, in order
        const char* flow;
        bool rotated;
    };
    // The frame's x and y are not the top left corner for every rotation. At 90 the left margin is
    // 500 - 30 = 470, at 270 the top margin is 300 - 200 = 100, and at 180 the left margin is 300
    // - 120 = 180. At 0 both values go out unchanged, the top margin last and with two decimals.
    const Case cases[] = {
        {90, 500, 100, 30, 200, "margin-left:470pt;margin-top:100pt;width:30pt;height:200pt;"
                                "mso-position-vertical-relative:page;",
         "layout-flow:vertical;mso-layout-flow-alt:right-to-left", false},
        {270, 50, 300, 30, 200, "margin-left:50pt;margin-top:100pt;width:30pt;height:200pt;",
         "layout-flow:vertical;mso-layout-flow-alt:bottom-to-top", false},
        {180, 300, 100, 120, 20, "margin-left:180pt;margin-top:100pt;width:120pt;height:20pt;",
         "layout-flow:horizontal;mso-layout-flow-alt:left-to-right", true},
        {0, 72, 120, 100, 20, "margin-left:72pt;width:100pt;height:20pt;mso-position-vertical-relative:page;"
                              "margin-top:120.00pt;",
         "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rotation);
        QVDocxRunTextBox* box = boxAt(c.rotation, c.x, c.y, c.width, c.height);
        const std::string xml = writtenXML([&](QVXMLFileWriter* w) { box->writeDocx(w); });
        const std::string style = styleOf(xml, "v:shape");
        // Searching backwards from position 0 can match at the very start only, so this checks the
        // prefix of the style.
        EXPECT_EQ(style.rfind("position:absolute;left:0;text-align:left;mso-position-horizontal-relative:page;", 0),
                  0u) << style;
        EXPECT_NE(style.find(c.position), std::string::npos) << style;
        // Of these cases only 180 turns the shape itself. The quarter turns are expressed by the
        // layout flow of the text inside an upright shape, so a rotation property there would turn
        // the text twice.
        EXPECT_EQ(style.find("rotation:180;mso-wrap-edited:f;") != std::string::npos, c.rotated) << style;
        EXPECT_NE(style.find("mso-wrap-style:square;mso-wrap-distance-left:0pt;"), std::string::npos);
        // The expected ending is 18 characters long. Comparing the tail also shows that the style
        // does not end with a semicolon.
        EXPECT_EQ(style.substr(style.size() - 18), ";v-text-anchor:top");
        // For the unturned box the expected flow is empty, which styleOf also gives when the
        // textbox element carries no style attribute at all.
        EXPECT_EQ(styleOf(xml, "v:textbox"), c.flow);
        // No box grows to fit its text (LibreOffice lays the page out again
        // for each one that does).
        EXPECT_EQ(xml.find("mso-fit-shape-to-text"), std::string::npos);
        // Boxes are neither filled nor outlined, whatever colours they hold.
        EXPECT_NE(xml.find("filled=\"f\" stroked=\"f\""), std::string::npos) << xml;
        EXPECT_NE(xml.find("o:spid=\"_x0000_t202\" type=\"#_x0000_t202\""), std::string::npos) << xml;
        // The type is written before the box, or LibreOffice ignores the
        // zero inset and pads the text by its own.
        EXPECT_LT(xml.find("<v:shapetype id=\"_x0000_t202\""), xml.find("<v:shape "));
    }
}

// With an anchor paragraph the vertical position is given relative to that paragraph instead of
// the page, as it is for the unturned box without an anchor in the test above.
TEST_F(TextBoxTest, UnturnedBoxIsPlacedFromItsAnchorParagraph)
{
    QVDocxRunTextBox* box = boxAt(0, 72, 120, 100, 20);
    QVDocxParagraph* anchor = paragraphOf({makeRun("Anchor", 72, 40, 110)});
    // The anchor's frame is set by hand, so the result depends on these numbers and not on any
    // layout. The frame starts at 100 and the 6 points of space before lie above it, so the
    // paragraph begins at 94 and the box at 120 is 120 - 94 = 26 points below that.
    anchor->contentFrame = QVRect{{72, 100}, {400, 14}};
    anchor->spaceBefore = 6;
    box->anchorParagraph = anchor;
    const std::string style =
        styleOf(writtenXML([&](QVXMLFileWriter* w) { box->writeDocx(w); }), "v:shape");
    EXPECT_NE(style.find("mso-position-vertical-relative:paragraph;margin-top:26pt;"), std::string::npos) << style;
}

TEST_F(TextBoxTest, BoxWithoutContentHoldsOneParagraph)
{
    // Neither sections nor paragraphs, and sections that put nothing out:
    // each box still holds a paragraph, as WordprocessingML asks.
    QVDocxRunTextBox* empty = boxAt(0, 10, 10, 50, 20);
    QVDocxRunTextBox* blankSections = boxAt(90, 10, 10, 50, 20);
    // The run holds nothing but spaces, so the sections made from it have no visible text to put
    // out.
    QVArray* blanks = arrayOf({makeRun("   ", 20, 20, 20)});
    QVArray* sections = QVDocxPageSection::sectionsFromRuns(blanks, 1, letterPage(), nullptr);
    // This second section has no columns at all. Its output list is still built, so that the box
    // meets a finished but empty section beside the blank ones.
    auto* section = new QVDocxPageSection(letterPage());
    section->boxKind = 1;
    section->buildOutputList();
    blankSections->sections->addObjectsFromArray(sections);
    blankSections->sections->addObject(section);
    // The box's array holds its own reference, so the test gives up the one it got from new. The
    // array returned by sectionsFromRuns is owned by the caller as well and is released for the
    // same reason.
    section->release();
    sections->release();
    for (QVDocxRunTextBox* box : {empty, blankSections}) {
        const std::string xml = writtenXML([&](QVXMLFileWriter* w) { box->writeDocx(w); });
        // The whole content is compared, so a second paragraph or any run would fail the test.
        // Sizes in w:sz are half-points, so 12 keeps the empty paragraph at 6 points.
        EXPECT_NE(xml.find("<w:txbxContent><w:p><w:pPr><w:rPr><w:sz w:val=\"12\"/><w:szCs w:val=\"12\"/>"
                           "</w:rPr></w:pPr></w:p></w:txbxContent>"),
                  std::string::npos)
            << xml;
    }
}

// Gives one box both sections and a paragraph with different words, so the output shows which of
// the two was used. Both writers must choose the sections.
TEST_F(TextBoxTest, SectionsAreWrittenInsteadOfParagraphsWithoutSectionBreaks)
{
    QVDocxRunTextBox* box = boxAt(0, 72, 100, 300, 60);
    // This text must turn up in neither output; it stands for paragraphs that the sections
    // replace.
    box->paragraphs->addObject(paragraphOf({makeRun("Unwritten", 80, 50, 112)}));
    QVDocxSectionProperties record = letterPage();
    record.breakType = 6;
    // The baselines 112 and 150 leave a clear vertical distance between the two words, and the
    // last argument numbers the runs in reading order.
    QVArray* runs = arrayOf({makeRun("Upper", 80, 50, 112, 10, 0), makeRun("Lower", 80, 50, 150, 10, 1)});
    QVArray* sections = QVDocxPageSection::sectionsFromRuns(runs, 1, record, nullptr);
    // The output list is what a section contributes when written, so it has to be built before the
    // box is prepared and written.
    for (int32_t i = 0; i < sections->count(); ++i)
        static_cast<QVDocxPageSection*>(sections->objectAtIndex(i))->buildOutputList();
    box->sections->addObjectsFromArray(sections);
    sections->release();

    box->prepareForOutput(QVDocxOutputDocx);
    const std::string xml = writtenXML([&](QVXMLFileWriter* w) { box->writeDocx(w); });
    EXPECT_NE(xml.find("Upper"), std::string::npos) << xml;
    EXPECT_NE(xml.find("Lower"), std::string::npos);
    EXPECT_EQ(xml.find("Unwritten"), std::string::npos);
    // A section break inside a text box would be out of place, so no section properties may appear
    // although the sections carry a full record.
    EXPECT_EQ(xml.find("sectPr"), std::string::npos) << xml;
    // The same prepared box is written a second time, now as text, where braces mark its start and
    // end.
    const std::string text = writtenText([&](QVTextFileWriter* w) { box->writeText(w, 0); });
    EXPECT_EQ(text.front(), '{');
    EXPECT_EQ(text.back(), '}');
    EXPECT_NE(text.find("Upper"), std::string::npos) << text;
    EXPECT_EQ(text.find("Unwritten"), std::string::npos);
}

TEST_F(TextBoxTest, RunsOfTheBoxAndItsTextOutput)
{
    QVDocxRunTextBox* box = boxAt(90, 10, 10, 30, 100);
    box->paragraphs->addObject(paragraphOf({makeRun("one", 10, 20, 20), makeRun(" ", 30, 3, 20),
                                            makeRun("two", 33, 20, 20)}));
    box->paragraphs->addObject(
        paragraphOf({makeRun("three", 10, 30, 34), makeRun(" ", 40, 3, 34), makeRun("four", 43, 30, 34)}));
    QVArray* runs = box->runArrays();
    // The runs of both paragraphs come back in one array, three from each, and the single spaces
    // count as runs of their own. The caller owns the array and releases it.
    EXPECT_EQ(runs->count(), 6);
    runs->release();
    box->prepareForOutput(QVDocxOutputText);
    // A line break precedes each paragraph, including the first one after the opening brace, but
    // none stands before the closing brace.
    EXPECT_EQ(writtenText([&](QVTextFileWriter* w) { box->writeText(w, 0); }), "{\none two\nthree four}");
}

TEST_F(TextBoxTest, DominantRotation)
{
    struct Case {
        std::vector<float> rotations;
        int32_t dominant;
    };
    // A box counts towards a quarter turn when it is less than 5 degrees away: 184.9 gives 180,
    // while 185 matches nothing and leaves the default 0. In both ties, 90 against 270 and 0
    // against 90, the smaller angle wins, which is also the one listed first. In the last case 268
    // and 271 both count for 270 and outvote the 30.
    const Case cases[] = {
        {{90, 90, 90, 270, 270, 270}, 90}, {{0, 0, 90, 90}, 0}, {{184.9f}, 180}, {{185}, 0}, {{}, 0},
        {{268, 271, 30}, 270},
    };
    for (const Case& c : cases) {
        auto* boxes = new QVArray();
        for (float r : c.rotations)
            boxes->addObject(boxAt(r, 0, 0, 10, 10));
        EXPECT_EQ(QVDocxRunTextBox::dominantRotation(boxes), c.dominant);
        boxes->release();
    }
}

TEST_F(TextBoxTest, CopiesOfTheRecords)
{
    auto* boxInfo = new QVDocxTextBoxInfo();
    boxInfo->filled = boxInfo->stroked = true;
    boxInfo->fillColor = new QVColor(1.0, 0.0, 0.0, 1.0);
    auto* boxCopy = static_cast<QVDocxTextBoxInfo*>(boxInfo->copy());
    EXPECT_TRUE(boxCopy->filled && boxCopy->stroked);
    // Compares the pointers, so the copy must share the colour object with its source instead of
    // holding a second one of equal value.
    EXPECT_EQ(boxCopy->fillColor, boxInfo->fillColor);
    EXPECT_STREQ(boxCopy->fillColorText(), "#FF0000");
    // No stroke colour was set on the record, and its text then falls back to white.
    EXPECT_STREQ(boxCopy->strokeColorText(), "#FFFFFF");

    auto* pathInfo = new QVDocxTextPathInfo();
    pathInfo->filled = pathInfo->stroked = true;
    pathInfo->flipY = true;
    auto* pathCopy = static_cast<QVDocxTextPathInfo*>(pathInfo->copy());
    // Unlike the box record, a copied text path record does not take over the filled and stroked
    // flags, while the flip is kept. Code that copies one has to set the two flags again if it
    // needs them.
    EXPECT_FALSE(pathCopy->filled || pathCopy->stroked);
    EXPECT_TRUE(pathCopy->flipY);
    // The four objects have different types, so each is cast to the common base to form one list.
    // Copies are owned by the caller, just like objects made with new.
    for (QVObject* o : {static_cast<QVObject*>(boxInfo), static_cast<QVObject*>(boxCopy),
                        static_cast<QVObject*>(pathInfo), static_cast<QVObject*>(pathCopy)})
        o->release();
}

// A text path (autoreleased) of `text` in FakeSans (installed in the tests)
// or in NoSuchFont with FakeSans as the alternative.
QVDocxRunTextPath* pathOf(const char* text, bool installed)
{
    auto* path = new QVDocxRunTextPath();
    path->info = new QVDocxTextPathInfo();
    path->info->x = 100;
    path->info->y = 200;
    path->info->width = 80;
    path->info->height = 12;
    path->info->filled = true;
    path->info->fillColor = new QVColor(0.0, 0.0, 1.0, 1.0);
    path->info->lineWidth = 1.0f;
    path->runProperties.size = 12;
    // The first four slots hold the name wanted and the last four the alternative. With installed
    // false, slot 3 gets NoSuchFont and slot 4 gets FakeSans; with installed true all eight are
    // FakeSans.
    for (int32_t slot = 0; slot < 8; ++slot)
        path->runProperties.setFontName(slot, installed || slot >= 4 ? "FakeSans" : "NoSuchFont");
    // Has to follow the loop, or the record would miss the font names. From here on the path and
    // its record have separate properties, which the font substitution test relies on.
    path->info->runProperties = path->runProperties;
    // The path owns its text, so the string it already holds is released before the pointer is
    // overwritten.
    qv_release(path->text);
    path->text = new QVString(-1, text);
    path->autorelease();
    return path;
}

TEST_F(TextBoxTest, TextPathStyle)
{
    QVDocxRunTextPath* plain = pathOf("abc", true);
    std::string xml = writtenXML([&](QVXMLFileWriter* w) { plain->writeDocx(w); });
    std::string style = styleOf(xml, "v:shape");
    EXPECT_NE(style.find("margin-left:100.00pt;margin-top:200.00pt;width:80.00pt;height:12.00pt;"), std::string::npos)
        << style;
    EXPECT_EQ(style.find("rotation"), std::string::npos);
    // The last ";z-index:" must sit directly before the first "z-index:", so the property is
    // present, set off by a semicolon and not repeated in that form. If it were missing, the two
    // sides would differ and the check would fail.
    EXPECT_EQ(style.rfind(";z-index:"), style.find("z-index:") - 1);
    EXPECT_EQ(style.back() != ';', true);
    EXPECT_NE(xml.find("filled=\"t\" fillcolor=\"#0000FF\" stroked=\"f\""), std::string::npos) << xml;
    // pathOf sets no opacity, and without one the colour on the shape is enough and no separate
    // fill element is written.
    EXPECT_EQ(xml.find("<v:fill"), std::string::npos);
    EXPECT_NE(xml.find("string=\"abc\""), std::string::npos);
    // The shape type it refers to is defined in its pict (readers draw no
    // text without it), and the text path is switched on.
    EXPECT_NE(xml.find("<w:pict><v:shapetype id=\"_x0000_t136\""), std::string::npos) << xml;
    EXPECT_NE(xml.find("<v:textpath on=\"t\" fitshape=\"t\" style="), std::string::npos) << xml;
    EXPECT_EQ(styleOf(xml, "v:textpath"), "font-family:FakeSans;font-size:12pt;v-text-kern:t;mso-text-shadow:auto");
    // Square brackets mark a text path in the text output, where a text box gets braces.
    EXPECT_EQ(writtenText([&](QVTextFileWriter* w) { plain->writeText(w, 0); }), "[abc]");

    // Turned, mirrored and nearly transparent: no lower limit on opacity.
    QVDocxRunTextPath* turned = pathOf("abc", true);
    turned->info->rotation = 30;
    turned->info->flipY = true;
    // VML counts opacity with the suffix f in parts of 65536, so the 3290f expected below is about
    // 0.0502.
    turned->info->opacity = 0.05f;
    xml = writtenXML([&](QVXMLFileWriter* w) { turned->writeDocx(w); });
    style = styleOf(xml, "v:shape");
    // A text path writes its own angle, here 30, on the shape. The check also fixes the order:
    // rotation, then flip, then z-index.
    EXPECT_NE(style.find("rotation:30;flip:y;z-index:"), std::string::npos) << style;
    EXPECT_NE(xml.find("<v:fill opacity=\"3290f\"/>"), std::string::npos) << xml;
}

TEST_F(TextBoxTest, TextPathTakesTheInstalledAlternativeFont)
{
    QVDocxRunTextPath* path = pathOf("abc", false);
    // Capitals are switched on in the record alone, so the upper-case string below shows that the
    // record's properties, not the run's, decide how the text is put out.
    path->info->runProperties.caps = true;
    // Both the font substitution and the change to capitals happen in this step, so it must come
    // before writing.
    path->prepareForOutput(0);
    const std::string xml = writtenXML([&](QVXMLFileWriter* w) { path->writeDocx(w); });
    // The run's properties were written before the change.
    EXPECT_NE(xml.find("NoSuchFont"), std::string::npos) << xml;
    EXPECT_EQ(styleOf(xml, "v:textpath").rfind("font-family:FakeSans;", 0), 0u) << xml;
    EXPECT_NE(xml.find("string=\"ABC\""), std::string::npos);
    // Prepared again, it finds the alternative installed and changes
    // nothing more.
    path->prepareForOutput(0);
    // The first slot now holds the alternative itself. That is why a second call has nothing left
    // to replace, and text already in capitals stays as it is.
    EXPECT_STREQ(path->info->runProperties.fontNames[0], "FakeSans");
    EXPECT_STREQ(path->text->bytes, "ABC");
}

TEST_F(TextBoxTest, ShapeIdsDifferBetweenPages)
{
    // Pages are written apart into one document part: the first box of
    // every page must not share its id with the others.
    QVDocxRunTextBox* first = boxAt(90, 10, 10, 30, 100);
    // Both boxes have the same rotation and frame, so the page order set below is the only
    // difference the test gives them.
    QVDocxRunTextBox* second = boxAt(90, 10, 10, 30, 100);
    QVDocxRunTextPath* path = pathOf("abc", true);
    first->pageOrder = 1;
    second->pageOrder = 2;
    // The path shares page order 2 with the second box, so those two ids must differ by something
    // other than the page.
    path->pageOrder = 2;
    const std::string xml = writtenXML([&](QVXMLFileWriter* w) {
        first->writeDocx(w);
        second->writeDocx(w);
        path->writeDocx(w);
    });
    std::vector<std::string> ids;
    // The 13 is the length of the searched text up to the opening quote of the id. Because of the
    // space after "v:shape", the ids of shape type definitions are not collected.
    for (size_t at = xml.find("<v:shape id=\""); at != std::string::npos; at = xml.find("<v:shape id=\"", at + 1))
        ids.push_back(xml.substr(at + 13, xml.find('"', at + 13) - at - 13));
    ASSERT_EQ(ids.size(), 3u);
    EXPECT_NE(ids[0], ids[1]);
    EXPECT_NE(ids[1], ids[2]);
    // Two matches for two boxes and one text path: the path's output must not use this name.
    EXPECT_EQ(countOf(xml, "TextBox "), 2);
}

} // namespace

namespace {

TEST_F(TextBoxTest, AnnotationTextLeavesTheFlowForOneBox)
{
    const float identity[6] = {1, 0, 0, 1, 0, 0};
    auto* page = new QVDocxPage(1, 3, true, true, nullptr, 612, 792, identity);
    QVDocxRunText* body = makeRun("Body", 72, 40, 100, 10, 0);
    // With a size of 10 the frame starts 8 points above the baseline, so this run spans 192 to 202
    // and the next one, with baseline 214, spans 206 to 216.
    QVDocxRunText* note = makeRun("Note", 300, 40, 200, 10, 1);
    QVDocxRunText* more = makeRun("more", 300, 40, 214, 10, 2);
    note->fromAnnotation = more->fromAnnotation = true;
    for (QVDocxRunText* run : {body, note, more})
        page->textRuns->addObject(run);
    page->annotationTextBoxes();
    // Both annotation runs must have left the page's runs. They are close together, so they share
    // one box instead of getting one each.
    ASSERT_EQ(page->textRuns->count(), 1);
    EXPECT_EQ(page->textRuns->objectAtIndex(0), body);
    ASSERT_EQ(page->textBoxes->count(), 1);
    auto* box = static_cast<QVDocxRunTextBox*>(page->textBoxes->objectAtIndex(0));
    // Text from 300 to 340 across and from 192 to 216 down.
    EXPECT_FLOAT_EQ(box->info->x, 298);
    // The box is the union of the two run frames with 2 points added on each side: 192 - 2 = 190
    // for the top, 40 + 4 = 44 for the width and 24 + 4 = 28 for the height.
    EXPECT_FLOAT_EQ(box->info->y, 190);
    EXPECT_FLOAT_EQ(box->info->width, 44);
    EXPECT_FLOAT_EQ(box->info->height, 28);
    EXPECT_TRUE(box->fromAnnotation);
    // The box takes the order value of the first run it holds, 1 for "Note", and not the 2 of
    // "more".
    EXPECT_EQ(box->zOrder, 1);
    EXPECT_EQ(page->textBoxCounter, 2);
    box->prepareForOutput(QVDocxOutputText);
    const std::string text = writtenText([&](QVTextFileWriter* w) { box->writeText(w, 0); });
    EXPECT_NE(text.find("Note"), std::string::npos) << text;
    EXPECT_NE(text.find("more"), std::string::npos) << text;
    // The box was borrowed from the page's array, so the page is released after the last use of
    // the box.
    page->release();
}

} // namespace
