// The slide model and the XML of slides, paragraphs, runs and shapes.
#include "PptxTestSupport.h"

#include "foundation/QVColor.h"
#include "foundation/QVPath.h"

#include <cmath>
#include <cstring>

using namespace qv;
using pptxtest::SlideWriter;
using pptxtest::qvString;

namespace {

// Builds slide models by hand, writes them out and compares the XML with literal pieces, so
// attribute order and spacing count as well as values. Runs go into paragraphs, paragraphs into
// text boxes or freeforms, and these into a SlideWriter, whose write() gives back the slide's
// text. A slide can be written once only, so cases in a loop each take a new writer. The small
// builders take over the references passed to them. Run equality and pending paragraphs are tested
// on the model alone, without writing.
bool contains(const std::string& text, const std::string& piece)
{
    return text.find(piece) != std::string::npos;
}

// The caller owns the returned run and must release it or pass it to newTextbox(), which does so.
QVPPTXRunText* newRun(const char* text, QVPPTXRunProperty property = QVPPTXRunPropertyDefault())
{
    QVPPTXRunText* run = new QVPPTXRunText();
    run->setText(qvString(text));
    run->rProperty = property;
    return run;
}

// A text box of one paragraph of one run.
QVPPTXTextbox* newTextbox(QVPPTXParagraphProperty paragraphProperty, QVPPTXRunText* run)
{
    // The box gets no placement here; a test that checks its position sets info itself.
    QVPPTXTextbox* box = new QVPPTXTextbox();
    QVPPTXParagraph* paragraph = new QVPPTXParagraph();
    paragraph->pProperty = paragraphProperty;
    // Without a run the paragraph stays empty, which the test of paragraphs without runs needs.
    if (run) {
        paragraph->runs->addObject(run);
        // The paragraph keeps the run from here on, so callers must not release the run they
        // passed in.
        run->release();
    }
    box->paragraphs->addObject(paragraph);
    paragraph->release();
    return box;
}

} // namespace

TEST(PptxSlide, EmptySlideHasOnlyGroupPropertiesAndTheLayoutRelationship)
{
    SlideWriter slide;
    const std::string xml = slide.write();
    // The part must open with the UTF-8 byte order mark, the bytes EF BB BF.
    EXPECT_EQ(xml.compare(0, 3, "\xEF\xBB\xBF"), 0);
    EXPECT_TRUE(contains(xml, "<p:sld xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
                              "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
                              "xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\">"));
    // The piece runs from the opening to the closing spTree tag, so it matches only when no shape
    // follows the group properties. The group itself takes id 1, which is why shapes in later
    // tests start at 2.
    EXPECT_TRUE(contains(xml, "<p:spTree><p:nvGrpSpPr><p:cNvPr id=\"1\" name=\"1\"/><p:cNvGrpSpPr/><p:nvPr/>"
                              "</p:nvGrpSpPr><p:grpSpPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"0\" cy=\"0\"/>"
                              "<a:chOff x=\"0\" y=\"0\"/><a:chExt cx=\"0\" cy=\"0\"/></a:xfrm></p:grpSpPr></p:spTree>"))
        << xml;
    EXPECT_TRUE(contains(xml, "<p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:sld>"));
    const std::string rels = qvtest::readFile(slide.scratch.file("ppt/slides/_rels/slide1.xml.rels"));
    EXPECT_EQ(rels.compare(0, 3, "\xEF\xBB\xBF"), 0);
    // Matching through to the closing tag also proves that the layout is the sole relationship.
    EXPECT_TRUE(contains(rels, "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                               "<Relationship Id=\"rId_1\" Type=\"http://schemas.openxmlformats.org/officeDocument/"
                               "2006/relationships/slideLayout\" Target=\"../slideLayouts/slideLayout1.xml\"/>"
                               "</Relationships>"))
        << rels;
    // Written once only.
    EXPECT_FALSE(slide.page->writeSlideXML());
}

TEST(PptxSlide, SlideNumbersAreDecimalInBothPartNames)
{
    QVAutoreleaseScope pool;
    qvtest::ScratchFolder scratch("pptx-slide");
    // Made directly to choose the slide number; 12 would read "c" in hexadecimal, so it shows the
    // part names to be decimal.
    QVPPTXPage* page = new QVPPTXPage(12, qvString(scratch.path()));
    // The relationship id must reach the file unchanged, since a picture's r:embed refers to it by
    // that text; the bare file name gets the ../media/ prefix.
    page->addImageRelationship(qvString("a.png"), qvString("rId_Ab3Z"));
    EXPECT_TRUE(page->writeSlideXML());
    page->release();
    EXPECT_TRUE(qvtest::readFile(scratch.file("ppt/slides/slide12.xml")).size() > 100);
    const std::string rels = qvtest::readFile(scratch.file("ppt/slides/_rels/slide12.xml.rels"));
    EXPECT_TRUE(contains(rels, "<Relationship Id=\"rId_Ab3Z\" Type=\"http://schemas.openxmlformats.org/"
                               "officeDocument/2006/relationships/image\" Target=\"../media/a.png\"/>"))
        << rels;
}

TEST(PptxSlide, ParagraphAndRunAttributes)
{
    struct Case {
        const char* name;
        // Lengths are in points and are written in EMU, 12700 to the point: a margin of 10.5 gives
        // 133350. A margin of zero or below is left out.
        float marL;
        // Written in hundredths of a point, so 2 gives 200. Zero is still written, and -1 leaves
        // the element out.
        int32_t spcBef;
        // Zero means no tab list; 36 points give 36 * 12700 = 457200.
        int32_t tabPos;
        float sz;
        // An empty string means no colour, and then no solidFill is written for the run.
        const char* color;
        std::vector<std::string> present;
        std::vector<std::string> absent;
    };
    const Case cases[] = {
        {"defaults", 0.0f, 0, 0, 12.0f, "", {"<a:pPr><a:lnSpc><a:spcPts val=\"1400\"/></a:lnSpc>", "sz=\"1200\"",
          "<a:spcBef><a:spcPts val=\"0\"/></a:spcBef>"}, {"marL", "tabLst", "solidFill"}},
        {"margin", 10.5f, -1, 36, 10.5f, "FF0000", {"<a:pPr marL=\"133350\">",
          "<a:tabLst><a:tab pos=\"457200\" algn=\"l\"/></a:tabLst>", "sz=\"1050\"",
          "<a:solidFill><a:srgbClr val=\"FF0000\"/></a:solidFill>"}, {"spcBef"}},
        {"negative margin", -3.0f, 2, 0, 12.0f, "", {"<a:spcBef><a:spcPts val=\"200\"/></a:spcBef>"}, {"marL"}},
    };
    for (const Case& c : cases) {
        SlideWriter slide;
        QVPPTXParagraphProperty p = QVPPTXParagraphPropertyDefault();
        p.marL = c.marL;
        p.lnSpc = 14;
        p.spcBef = c.spcBef;
        p.tabPos = c.tabPos;
        QVPPTXRunProperty r = QVPPTXRunPropertyDefault();
        r.sz = c.sz;
        // The colour is a fixed array inside the property, so the copy is given its size.
        qv_pptxCopyText(r.color, sizeof r.color, c.color);
        slide.add(newTextbox(p, newRun("x", r)));
        const std::string xml = slide.write();
        for (const std::string& piece : c.present)
            EXPECT_TRUE(contains(xml, piece)) << c.name << ": " << piece << "\n" << xml;
        for (const std::string& piece : c.absent)
            EXPECT_FALSE(contains(xml, piece)) << c.name << ": " << piece;
        // Adding 0.5 before the cast rounds to the nearest hundredth of a point, as 10.5 gives
        // 1050; a bare cast could fall one short on float noise.
        EXPECT_TRUE(contains(xml, "<a:rPr sz=\"" + std::to_string(static_cast<int>(c.sz * 100 + 0.5f)) +
                                      "\" dirty=\"0\" b=\"0\" i=\"0\" smtClean=\"0\">"))
            << xml;
        // The run names no font, so the default Arial is expected, for both the latin and the
        // complex script face.
        EXPECT_TRUE(contains(xml, "<a:latin typeface=\"Arial\" pitchFamily=\"18\"/>"
                                  "<a:cs typeface=\"Arial\" pitchFamily=\"18\"/></a:rPr><a:t>x</a:t></a:r>"));
    }
}

TEST(PptxSlide, RunTextIsEscapedAndNeverCarriesWhatXmlForbids)
{
    SlideWriter slide;
    // The control bytes 01 and 1F must vanish. C3 opens a two-byte UTF-8 sequence, but 28 is no
    // continuation byte, so C3 is dropped and 28 stays as "(". The valid three-byte euro sign
    // passes through.
    slide.add(newTextbox(QVPPTXParagraphPropertyDefault(), newRun("a<b & \"c\"\x01\x1F d\xC3\x28 \xE2\x82\xAC")));
    const std::string xml = slide.write();
    EXPECT_TRUE(contains(xml, "<a:t>a&lt;b &amp; &quot;c&quot; d( \xE2\x82\xAC</a:t>")) << xml;
    pugi::xml_document doc;
    // Parsing the part again shows that the whole file is well formed, not just the piece
    // compared.
    EXPECT_TRUE(pptxtest::loadPart(doc, slide.scratch.file("ppt/slides/slide1.xml")));
}

TEST(PptxSlide, ParagraphsWithoutRunsAreLeftOutButTheBodyKeepsOneParagraph)
{
    SlideWriter slide;
    // This box ends up with two paragraphs, both without runs.
    QVPPTXTextbox* box = newTextbox(QVPPTXParagraphPropertyDefault(), nullptr);
    QVPPTXParagraph* second = new QVPPTXParagraph();
    box->paragraphs->addObject(second);
    second->release();
    slide.add(box);
    slide.add(newTextbox(QVPPTXParagraphPropertyDefault(), newRun("kept")));
    pugi::xml_node root = slide.writeAndParse();
    const auto bodies = root.select_nodes("//p:txBody");
    ASSERT_EQ(bodies.size(), 2u);
    // Both empty paragraphs are dropped, yet one bare a:p is written in their place, because a
    // DrawingML text body must hold at least one paragraph.
    EXPECT_EQ(bodies[0].node().select_nodes("a:p").size(), 1u);
    EXPECT_FALSE(bodies[0].node().child("a:p").first_child());
    EXPECT_EQ(bodies[1].node().select_nodes("a:p").size(), 1u);
    EXPECT_STREQ(bodies[1].node().child("a:p").child("a:r").child_value("a:t"), "kept");
}

TEST(PptxSlide, RunPropertyEquality)
{
    const QVPPTXRunProperty base = QVPPTXRunPropertyDefault();
    // The east Asian font and the latin alternative typeface take no part in the comparison, so
    // runs that differ only there may still be joined.
    QVPPTXRunProperty ea = base;
    qv_pptxCopyText(ea.ea.typeface, sizeof ea.ea.typeface, "Other");
    qv_pptxCopyText(ea.ea.charset, sizeof ea.ea.charset, "1");
    qv_pptxCopyText(ea.latin.altTypeface, sizeof ea.latin.altTypeface, "Other");
    EXPECT_TRUE(QVPPTXRunPropertyEqual(base, ea));
    QVPPTXRunProperty charset = base;
    // The latin charset does count, unlike the east Asian one above.
    qv_pptxCopyText(charset.latin.charset, sizeof charset.latin.charset, "2");
    EXPECT_FALSE(QVPPTXRunPropertyEqual(base, charset));
    // Emphasis is written per run, so it keeps runs apart.
    QVPPTXRunProperty bold = base;
    bold.b = true;
    QVPPTXRunProperty italic = base;
    italic.i = true;
    EXPECT_FALSE(QVPPTXRunPropertyEqual(base, bold));
    EXPECT_FALSE(QVPPTXRunPropertyEqual(base, italic));
    QVPPTXRunProperty nan = base;
    // NaN differs from everything, itself included, so a run with such a size never equals
    // another.
    nan.sz = std::nanf("");
    EXPECT_FALSE(QVPPTXRunPropertyEqual(nan, nan));
    // Sizes compare as written: noise of a glyph's matrix keeps one run,
    // a hundredth of a point does not.
    QVPPTXRunProperty a = base, b = base;
    // In hundredths both sizes round to 1091 (1090.91 and 1090.909), while 10.92 gives 1092 and
    // keeps the runs apart.
    a.sz = 10.909103f;
    b.sz = 10.909088f;
    EXPECT_TRUE(QVPPTXRunPropertyEqual(a, b));
    b.sz = 10.92f;
    EXPECT_FALSE(QVPPTXRunPropertyEqual(a, b));
}

TEST(PptxSlide, PendingParagraphs)
{
    SlideWriter slide;
    QVPPTXPage* page = slide.page;
    QVPPTXParagraph* added = page->addPendingParagraph();
    // The first call yields two paragraphs: an empty one at the front and the one returned.
    ASSERT_EQ(page->pendingParagraphs->count(), 2);
    EXPECT_EQ(page->pendingParagraphs->objectAtIndex(1), added);
    EXPECT_FALSE(static_cast<QVPPTXParagraph*>(page->pendingParagraphs->objectAtIndex(0))->hasRuns());
    // Set before the third paragraph is added, because a new paragraph takes its line spacing and
    // left margin from the one before it.
    added->pProperty.lnSpc = 17;
    added->pProperty.marL = 4.0f;
    QVPPTXRunText* run = newRun("abc");
    run->textWidth = 30.0f;
    run->geometry.ascentPoint = QVPoint{50.0f, 10.0f};
    run->geometry.frame = QVRect{{50, 10}, {30, 12}};
    added->runs->addObject(run);
    run->release();
    QVPPTXParagraph* third = page->addPendingParagraph();
    EXPECT_EQ(third->pProperty.lnSpc, 17);
    // 17 for each of the two paragraphs added; the empty one at the front adds nothing.
    EXPECT_FLOAT_EQ(page->pendingTextHeight(), 34.0f);
    EXPECT_FLOAT_EQ(page->pendingTextWidth(), 30.0f);
    // The run's 30 points and the paragraph's left margin of 4.
    EXPECT_FLOAT_EQ(page->pendingTextWidthWithMargins(), 34.0f);
    EXPECT_FLOAT_EQ(QVRectGetMaxX(page->pendingTextFrame()), 80.0f);
    page->setPendingLeftMargins(40.0f);
    // The margin becomes the distance from the given left edge to the run: 50 - 40 = 10.
    EXPECT_FLOAT_EQ(added->pProperty.marL, 10.0f);
    EXPECT_FLOAT_EQ(third->pProperty.marL, 4.0f); // no run: kept
}

TEST(PptxShapes, TextBoxPlacementByRotation)
{
    struct Case {
        // Width and height are those of the turned box as seen on the slide, while the XML wants
        // the box before turning, so at 90 and 270 degrees the two change places.
        float rotation, x, y, w, h;
        std::string xfrm;
    };
    // The offset must make the turn about the box's centre land in the right place. At 90 degrees
    // x is the right edge and y the top: the box covers 280 to 300 across and 100 to 300 down, its
    // centre is (290, 200), and a 200 by 20 box about that begins at (190, 190), or 2413000 EMU.
    // The angle is written in 60000ths of a degree, so 90 gives 5400000.
    const Case cases[] = {
        {0, 100, 50, 200, 20, "<a:xfrm><a:off x=\"1270000\" y=\"635000\"/><a:ext cx=\"2540000\" cy=\"254000\"/>"},
        {90, 300, 100, 20, 200,
         "<a:xfrm rot=\"5400000\"><a:off x=\"2413000\" y=\"2413000\"/><a:ext cx=\"2540000\" cy=\"254000\"/>"},
        {270, 300, 300, 20, 200,
         "<a:xfrm rot=\"16200000\"><a:off x=\"2667000\" y=\"2413000\"/><a:ext cx=\"2540000\" cy=\"254000\"/>"},
        {180, 300, 100, 200, 20,
         "<a:xfrm rot=\"10800000\"><a:off x=\"1270000\" y=\"1270000\"/><a:ext cx=\"2540000\" cy=\"254000\"/>"},
    };
    for (const Case& c : cases) {
        SlideWriter slide;
        QVPPTXTextbox* box = newTextbox(QVPPTXParagraphPropertyDefault(), newRun("t"));
        box->info = new QVPPTXTextBoxInfo();
        box->info->rotation = c.rotation;
        box->info->x = c.x;
        box->info->y = c.y;
        box->info->width = c.w;
        box->info->height = c.h;
        slide.add(box);
        const std::string xml = slide.write();
        EXPECT_TRUE(contains(xml, c.xfrm)) << c.rotation << "\n" << xml;
        // The id is 2 because the shape tree's group has 1, and the name repeats the id.
        EXPECT_TRUE(contains(xml, "<p:nvSpPr><p:cNvPr id=\"2\" name=\"TextBox 2\"/><p:cNvSpPr txBox=\"1\"/>"
                                  "<p:nvPr/></p:nvSpPr>"));
        // No wrapping and zero insets keep the text at the box's own corner; PowerPoint's default
        // insets would shift it.
        EXPECT_TRUE(contains(xml, "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom><a:noFill/></p:spPr>"
                                  "<p:txBody><a:bodyPr wrap=\"none\" lIns=\"0\" tIns=\"0\" rIns=\"0\" bIns=\"0\" "
                                  "rtlCol=\"0\"><a:spAutoFit/></a:bodyPr><a:lstStyle/>"));
    }
}

TEST(PptxShapes, PictureFromItsTransform)
{
    SlideWriter slide;
    // Takes id 2, so the first picture is expected as number 3: text boxes and pictures share one
    // count.
    slide.add(newTextbox(QVPPTXParagraphPropertyDefault(), newRun("first")));
    for (float opacity : {1.0f, 0.5f}) {
        QVPPTXPicture* picture = new QVPPTXPicture();
        // A negative d is the upright case. The image's lower edge lies at y 300 and it reaches
        // 100 points up, so its top is at 200, or 2540000 EMU.
        QVPPTXImageInfo* info = new QVPPTXImageInfo(QVAffineTransform{200, 0, 0, -100, 50, 300}, opacity);
        EXPECT_FLOAT_EQ(info->rotation, 0.0f);
        EXPECT_FALSE(info->flipV);
        EXPECT_FLOAT_EQ(info->width, 200.0f);
        EXPECT_FLOAT_EQ(info->height, 100.0f);
        picture->setImageInfo(info);
        info->release();
        picture->setRelationshipId(qvString("rId_abcd"));
        slide.add(picture);
    }
    const std::string xml = slide.write();
    // At full opacity the blip element stays empty; the second picture, at 0.5, carries an
    // alphaModFix of 50000, in thousandths of a percent.
    EXPECT_TRUE(contains(xml, "<p:pic><p:nvPicPr><p:cNvPr id=\"3\" name=\"Picture 3\"></p:cNvPr><p:cNvPicPr>"
                              "<a:picLocks noChangeAspect=\"0\" noChangeArrowheads=\"0\"/></p:cNvPicPr><p:nvPr/>"
                              "</p:nvPicPr><p:blipFill><a:blip r:embed=\"rId_abcd\" cstate=\"print\"/><a:srcRect/>"
                              "<a:stretch><a:fillRect/></a:stretch></p:blipFill><p:spPr bwMode=\"auto\"><a:xfrm>"
                              "<a:off x=\"635000\" y=\"2540000\"/><a:ext cx=\"2540000\" cy=\"1270000\"/></a:xfrm>"))
        << xml;
    EXPECT_TRUE(contains(xml, "<a:blip r:embed=\"rId_abcd\" cstate=\"print\"><a:alphaModFix amt=\"50000\"/></a:blip>"));
    // Mirrored and turned placements.
    QVPPTXImageInfo mirrored(QVAffineTransform{200, 0, 0, 100, 50, 300}, 1.0f);
    // With a positive d the image is upside down on a slide whose y grows downwards, hence the
    // vertical flip.
    EXPECT_TRUE(mirrored.flipV);
    // The image's x axis points along the slide's y axis, which is downwards, so this is a quarter
    // turn clockwise.
    QVPPTXImageInfo turned(QVAffineTransform{0, 200, 100, 0, 50, 300}, 1.0f);
    EXPECT_FLOAT_EQ(turned.rotation, 90.0f);
}

namespace {

// Takes over the caller's references to path and info: both are released once the freeform has
// them, so a caller must finish setting them up before the call.
QVPPTXFreeform* newFreeform(QVPath* path, QVPPTXFreeformInfo* info)
{
    QVPPTXFreeform* freeform = new QVPPTXFreeform();
    freeform->setPath(path);
    freeform->setInfo(info);
    QVPPTXParagraph* paragraph = new QVPPTXParagraph();
    freeform->paragraphs->addObject(paragraph);
    paragraph->release();
    path->release();
    info->release();
    return freeform;
}

QVPPTXFreeformInfo* newInfo(QVRect frame, bool fill, bool stroke, float lineWidth = 1.0f)
{
    QVPPTXFreeformInfo* info = new QVPPTXFreeformInfo();
    info->setFrame(frame.origin.x, frame.origin.y, frame.size.width, frame.size.height);
    info->hasFill = fill;
    info->hasStroke = stroke;
    info->lineWidth = lineWidth;
    // Red shows which colour came from the info: a part switched off by its flag is written as
    // transparent 000000 instead.
    QVColor red(255, 0, 0, 255);
    info->setFillColor(&red);
    info->setStrokeColor(&red);
    return info;
}

} // namespace

TEST(PptxShapes, RectangleFreeform)
{
    SlideWriter slide;
    QVPath* path = new QVPath();
    // The rectangle gives a move and three lines; the closing edge comes from the separate
    // close().
    path->addRect(10, 20, 100, 50);
    path->close();
    slide.add(newFreeform(path, newInfo(QVRect{{10, 20}, {100, 50}}, true, true, 2.0f)));
    const std::string xml = slide.write();
    EXPECT_TRUE(contains(xml, "<p:nvSpPr><p:cNvPr id=\"2\" name=\"Freeform 2\"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr>"));
    // Points are written relative to the frame's corner, so the path's lower left point (10, 70)
    // becomes x 0 and y 50, or 635000 EMU.
    EXPECT_TRUE(contains(xml, "<a:gd name=\"connsiteX3\" fmla=\"*/ 0 w 1270000\"/>"
                              "<a:gd name=\"connsiteY3\" fmla=\"*/ 635000 h 635000\"/></a:gdLst>"))
        << xml;
    EXPECT_TRUE(contains(xml, "<a:cxn ang=\"3\"><a:pos x=\"connsiteX3\" y=\"connsiteY3\"/></a:cxn></a:cxnLst>"));
    EXPECT_TRUE(contains(xml, "<a:path w=\"1270000\" h=\"635000\"><a:moveTo><a:pt x=\"0\" y=\"0\"/></a:moveTo>"
                              "<a:lnTo><a:pt x=\"1270000\" y=\"0\"/></a:lnTo><a:lnTo><a:pt x=\"1270000\" "
                              "y=\"635000\"/></a:lnTo><a:lnTo><a:pt x=\"0\" y=\"635000\"/></a:lnTo><a:close/>"
                              "</a:path>"));
    // Four points give the sites 0 to 3; the close element adds none.
    EXPECT_FALSE(contains(xml, "connsiteX4"));
    EXPECT_TRUE(contains(xml, "<a:solidFill><a:srgbClr val=\"FF0000\"><a:alpha val=\"100000\"/></a:srgbClr>"
                              "</a:solidFill><a:ln w=\"25400\" cap=\"flat\">"));
    EXPECT_TRUE(contains(xml, "<a:prstDash val=\"solid\"/></a:ln></p:spPr><p:style><a:lnRef idx=\"1\">"
                              "<a:schemeClr val=\"accent1\"><a:shade val=\"50000\"/></a:schemeClr></a:lnRef>"
                              "<a:fillRef idx=\"1\"><a:schemeClr val=\"accent1\"/></a:fillRef><a:effectRef "
                              "idx=\"0\"><a:schemeClr val=\"accent1\"/></a:effectRef><a:fontRef idx=\"minor\">"
                              "<a:schemeClr val=\"lt1\"/></a:fontRef></p:style><p:txBody><a:bodyPr rtlCol=\"0\" "
                              "anchor=\"ctr\"/><a:lstStyle/><a:p><a:pPr algn=\"ctr\"/><a:endParaRPr lang=\"en-US\" "
                              "altLang=\"zh-CN\"/></a:p></p:txBody></p:sp>"))
        << xml;
}

TEST(PptxShapes, CloseOnlyAtTheEndAndCurvesWithTheirPoints)
{
    SlideWriter slide;
    QVPath* path = new QVPath();
    path->addRect(0, 0, 10, 10);
    path->close();
    path->addRect(20, 0, 10, 10);
    path->close();
    // With a curve as the last element neither close is at the end, so no close tag at all is
    // expected, not even for the two rectangles.
    path->curveTo(1, 2, 3, 4, 5, 6);
    slide.add(newFreeform(path, newInfo(QVRect{{0, 0}, {30, 10}}, true, false)));
    const std::string xml = slide.write();
    EXPECT_TRUE(contains(xml, "<a:cubicBezTo><a:pt x=\"12700\" y=\"25400\"/><a:pt x=\"38100\" y=\"50800\"/>"
                              "<a:pt x=\"63500\" y=\"76200\"/></a:cubicBezTo></a:path>"))
        << xml;
    EXPECT_FALSE(contains(xml, "<a:close/>"));
    // Quadratic elements, made directly, write their two points.
    QVPath* quad = new QVPath();
    quad->moveTo(0, 0);
    // Room must be there before the elements are written straight into the array past the move.
    quad->ensureCapacity(2);
    quad->elements[1] = QVPathElement{QVPathElementQuadCurveTo, 1, 1, 2, 2, 0, 0};
    quad->elements[2] = QVPathElement{QVPathElementClose, 1, 1, 2, 2, 0, 0};
    // Direct writes do not change the count, so it is set by hand to cover the move, the curve and
    // the close.
    quad->count = 3;
    QVPPTXFreeform* q = newFreeform(quad, newInfo(QVRect{{0, 0}, {10, 10}}, true, false));
    SlideWriter second;
    second.add(q);
    const std::string quadXml = second.write();
    EXPECT_TRUE(contains(quadXml, "<a:quadBezTo><a:pt x=\"12700\" y=\"12700\"/><a:pt x=\"25400\" y=\"25400\"/>"
                                  "</a:quadBezTo><a:close/>"))
        << quadXml;
    // The site of a curve is its end point, not its control point: x 2 gives 25400, against the
    // frame's width of 10 points, 127000.
    EXPECT_TRUE(contains(quadXml, "<a:gd name=\"connsiteX1\" fmla=\"*/ 25400 w 127000\"/>"));
}

TEST(PptxShapes, DashesFillsAndOutlines)
{
    struct Case {
        std::vector<double> dashes;
        float lineWidth;
        std::string expected;
    };
    // Dash lengths are divided by the line width before they are matched or written. The pattern
    // 2, 6 at width 2 is 1 to 3, the dot preset, and 2.83 at width 5.67 is 0.49912 of the width,
    // written as 49912. The odd pattern 2, 1, 4 runs twice to make whole pairs: 2 and 1, 4 and 2,
    // 1 and 4.
    const Case cases[] = {
        // A preset where its lengths, counted in line widths, are the
        // pattern's; any other pattern keeps its lengths as a custom dash.
        {{4, 3}, 1, "<a:prstDash val=\"dash\"/>"},
        {{2, 6}, 2, "<a:prstDash val=\"dot\"/>"},
        {{8, 3, 1, 3, 1, 3}, 1, "<a:prstDash val=\"lgDashDotDot\"/>"},
        {{3, 3}, 1, "<a:custDash><a:ds d=\"300000\" sp=\"300000\"/></a:custDash>"},
        {{0, 4.2}, 1, "<a:prstDash val=\"dot\"/>"}, // dots a round cap draws
        {{2.83, 2.83}, 5.67f, "<a:custDash><a:ds d=\"49912\" sp=\"49912\"/></a:custDash>"},
        {{1, 2, 3, 4, 5, 6}, 1,
         "<a:custDash><a:ds d=\"100000\" sp=\"200000\"/><a:ds d=\"300000\" sp=\"400000\"/>"
         "<a:ds d=\"500000\" sp=\"600000\"/></a:custDash>"},
        // Stops are thousandths of a percent of the line width.
        {{3, 1, 1, 1}, 2, "<a:custDash><a:ds d=\"150000\" sp=\"50000\"/><a:ds d=\"50000\" sp=\"50000\"/></a:custDash>"},
        // An odd pattern repeats, as in PDF.
        {{2, 1, 4}, 1,
         "<a:custDash><a:ds d=\"200000\" sp=\"100000\"/><a:ds d=\"400000\" sp=\"200000\"/>"
         "<a:ds d=\"100000\" sp=\"400000\"/></a:custDash>"},
        {{4}, 2, "<a:custDash><a:ds d=\"200000\" sp=\"200000\"/></a:custDash>"},
    };
    for (const Case& c : cases) {
        SlideWriter slide;
        QVPath* path = new QVPath();
        path->moveTo(0, 0);
        path->lineTo(10, 0);
        QVPPTXFreeformInfo* info = newInfo(QVRect{{0, 0}, {10, 1}}, false, true, c.lineWidth);
        info->setDashPattern(c.dashes.data(), static_cast<int32_t>(c.dashes.size()), 0.0);
        slide.add(newFreeform(path, info));
        const std::string xml = slide.write();
        EXPECT_TRUE(contains(xml, c.expected)) << c.expected << "\n" << xml;
        // Stroke only: the fill is there, transparent.
        EXPECT_TRUE(contains(xml, "<a:solidFill><a:srgbClr val=\"000000\"><a:alpha val=\"0\"/>"));
    }
    SlideWriter fillOnly;
    QVPath* path = new QVPath();
    path->addRect(0, 0, 10, 10);
    fillOnly.add(newFreeform(path, newInfo(QVRect{{0, 0}, {10, 10}}, true, false, 5.0f)));
    // The line width of 5 is ignored without a stroke: the outline is one point wide, 12700 EMU,
    // and wholly transparent.
    EXPECT_TRUE(contains(fillOnly.write(), "<a:ln w=\"12700\" cap=\"flat\"><a:solidFill><a:srgbClr val=\"000000\">"
                                           "<a:alpha val=\"0\"/></a:srgbClr></a:solidFill>"));
    SlideWriter wide;
    QVPath* line = new QVPath();
    line->moveTo(0, 0);
    line->lineTo(10, 0);
    wide.add(newFreeform(line, newInfo(QVRect{{0, 0}, {10, 1}}, false, true, 2000.0f)));
    // 2000 points would be 25400000 EMU; the width is held at 12192000, which is 960 points.
    EXPECT_TRUE(contains(wide.write(), "<a:ln w=\"12192000\""));
}
