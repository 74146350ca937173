// The content-stream interpreter: operator table, argument checks, the
// dispatch loop, painting and clipping, colour, ExtGState, marked content,
// optional content, cancel, and pages drawn by cairo.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "RecordingDelegate.h"
#include "image/XPDFImageKitScannerExporter.h"
#include "pdf/Gfx.h"
#include "pdf/GfxFontExtension.h"

using scantest::ErrorLog;
using scantest::PdfWriter;
using scantest::ScanRun;

namespace {

class InterpreterTest : public ::testing::Test {
protected:
    void SetUp() override { pdftest::ensureGlobalParams(); }

    // Writes a one-page PDF with the content and scans it.
    ScanRun& scan(const std::string& content, const std::string& resources = "<< >>",
                  const std::function<void(PdfWriter&)>& more = nullptr)
    {
        PdfWriter writer;
        if (more)
            more(writer);
        writer.addPage(content, resources);
        const std::string path = m_folder.file("page" + std::to_string(++m_count) + ".pdf");
        EXPECT_TRUE(writer.write(path));
        m_runs.push_back(std::make_unique<ScanRun>());
        scantest::scanFile(*m_runs.back(), path, m_folder.file("out"));
        EXPECT_EQ(m_runs.back()->status, qv::kXPDFScanDone);
        return *m_runs.back();
    }

    pdftest::ScratchFolder m_folder;
    ErrorLog m_errors;
    int m_count = 0;
    std::vector<std::unique_ptr<ScanRun>> m_runs;
};

TEST(GfxOperatorTable, HoldsSeventyThreeOperatorsInByteOrderAndFindsEach)
{
    ASSERT_EQ(qv::Gfx::numOps, 73);
    for (int i = 0; i < qv::Gfx::numOps; ++i) {
        if (i > 0) {
            EXPECT_LT(std::strcmp(qv::Gfx::opTab[i - 1].name, qv::Gfx::opTab[i].name), 0) << qv::Gfx::opTab[i].name;
        }
        EXPECT_EQ(qv::Gfx::findOp(qv::Gfx::opTab[i].name), &qv::Gfx::opTab[i]);
    }
    EXPECT_EQ(qv::Gfx::findOp("BTX"), nullptr);
    EXPECT_EQ(qv::Gfx::findOp(""), nullptr);
    const qv::GfxOperator* scn = qv::Gfx::findOp("scn");
    ASSERT_NE(scn, nullptr);
    EXPECT_EQ(scn->numArgs, -33);
    EXPECT_EQ(scn->tchk[32], qv::kGfxArgSCN);
    const qv::GfxOperator* bdc = qv::Gfx::findOp("BDC");
    EXPECT_EQ(bdc->tchk[1], qv::kGfxArgProps);
    EXPECT_EQ(bdc->tchk[2], 0);  // positions beyond the operands hold 0
}

TEST(GfxOperatorTable, ArgumentTypeCodes)
{
    Object integer(3), real(2.5), name(objName, "N"), boolean(true), null = Object(objNull);
    EXPECT_TRUE(qv::Gfx::checkArg(&integer, qv::kGfxArgNum));
    EXPECT_TRUE(qv::Gfx::checkArg(&real, qv::kGfxArgNum));
    EXPECT_FALSE(qv::Gfx::checkArg(&real, qv::kGfxArgInt));
    EXPECT_TRUE(qv::Gfx::checkArg(&name, qv::kGfxArgSCN));
    EXPECT_TRUE(qv::Gfx::checkArg(&name, qv::kGfxArgProps));
    EXPECT_FALSE(qv::Gfx::checkArg(&name, qv::kGfxArgString));
    EXPECT_TRUE(qv::Gfx::checkArg(&boolean, qv::kGfxArgBool));
    EXPECT_FALSE(qv::Gfx::checkArg(&null, qv::kGfxArgNone));
}

TEST(GfxObjectKey, PageLevelUsesTheNameAndFormsAddDepthAndFormName)
{
    pdftest::ensureGlobalParams();
    PDFRectangle box(0, 0, 100, 100);
    std::unique_ptr<qv::GfxStateExtension> state(qv::GfxStateExtension::createPageState(72, 72, &box, 0, true));
    char key[qv::kGfxObjectKeySize];
    qv::gfxMakeObjectKey(state.get(), qv::GfxObjectKeyKind::Image, "Im1", key);
    EXPECT_STREQ(key, "Im1");
    state->formDepth = 1;
    state->setObjectName("Fm0");
    qv::gfxMakeObjectKey(state.get(), qv::GfxObjectKeyKind::Image, "Im1", key);
    EXPECT_STREQ(key, "Depth1_Fm0_Im1");
    state->formDepth = 2;
    state->setObjectName("Fm1");
    qv::gfxMakeObjectKey(state.get(), qv::GfxObjectKeyKind::PathPattern, "Pattern", key);
    EXPECT_STREQ(key, "Depth2_Fm1_PathPattern_Pattern");
    qv::gfxMakeObjectKey(state.get(), qv::GfxObjectKeyKind::ShadingFill, "Sh0", key);
    EXPECT_STREQ(key, "Depth2_Fm1_ShadingFill_Sh0");
    const std::string longName(2000, 'x');
    qv::gfxMakeObjectKey(state.get(), qv::GfxObjectKeyKind::Image, longName.c_str(), key);
    EXPECT_EQ(std::strlen(key), 1023u);
}

TEST_F(InterpreterTest, RedStrokedLineIsOnePathCallback)
{
    ScanRun& run = scan("1 0 0 RG 2 w 10 10 m 100 10 l S");
    ASSERT_EQ(run.delegate.events.size(), 1u) << run.delegate.listing();
    const scantest::Event& e = run.delegate.events[0];
    EXPECT_EQ(e.kind, "path");
    EXPECT_TRUE(e.stroke);
    EXPECT_FALSE(e.fill);
    EXPECT_FALSE(e.eoFill);
    EXPECT_EQ(e.pathFillRule, 1);
    EXPECT_FLOAT_EQ(e.box.origin.x, 10);
    EXPECT_FLOAT_EQ(e.box.size.width, 90);
    EXPECT_TRUE(m_errors.all().empty()) << m_errors.joined();
}

TEST_F(InterpreterTest, PaintingOperatorsReportTheirSidesAndRule)
{
    struct Row {
        const char* op;
        bool stroke, fill, eo;
    };
    const Row rows[] = {{"S", true, false, false}, {"s", true, false, false}, {"f", false, true, false},
                        {"F", false, true, false}, {"f*", false, true, true},  {"B", true, true, false},
                        {"B*", true, true, true},  {"b", true, true, false},  {"b*", true, true, true}};
    for (const Row& row : rows) {
        ScanRun& run = scan(std::string("10 10 m 50 10 l 50 50 l ") + row.op);
        ASSERT_EQ(run.delegate.events.size(), 1u) << row.op;
        const scantest::Event& e = run.delegate.events[0];
        EXPECT_EQ(e.stroke, row.stroke) << row.op;
        EXPECT_EQ(e.fill, row.fill) << row.op;
        EXPECT_EQ(e.eoFill, row.eo) << row.op;
        EXPECT_EQ(e.pathFillRule, row.eo ? 2 : 1) << row.op;
        EXPECT_EQ(e.fillMode, row.eo ? 1 : 0) << row.op;
    }
}

TEST_F(InterpreterTest, ClipWithEndPathIsRecordedClipWithPaintIsNot)
{
    // W n records its clip path; the next painted path sees it.
    ScanRun& recorded = scan("0 0 100 100 re W n 10 10 20 20 re f");
    ASSERT_EQ(recorded.delegate.events.size(), 1u);
    EXPECT_EQ(recorded.delegate.events[0].clipPathCount, 1);

    // W f paints the path and clips the state without recording the clip.
    ScanRun& painted = scan("0 0 100 100 re W f 10 10 20 20 re f");
    ASSERT_EQ(painted.delegate.events.size(), 2u);
    EXPECT_EQ(painted.delegate.events[0].clipPathCount, 0);
    EXPECT_EQ(painted.delegate.events[1].clipPathCount, 0);

    // q W n Q: the clip is gone after Q.
    ScanRun& restored = scan("q 0 0 100 100 re W n 1 1 5 5 re f Q 10 10 20 20 re f");
    ASSERT_EQ(restored.delegate.events.size(), 2u);
    EXPECT_EQ(restored.delegate.events[0].clipPathCount, 1);
    EXPECT_EQ(restored.delegate.events[1].clipPathCount, 0);
}

TEST_F(InterpreterTest, PaintWithoutCurrentPointKeepsThePendingClip)
{
    // f without a path does nothing at all; the W stays pending for n.
    ScanRun& run = scan("W f 0 0 50 50 re n 10 10 20 20 re f");
    ASSERT_EQ(run.delegate.events.size(), 1u);
    EXPECT_EQ(run.delegate.events[0].clipPathCount, 1);
}

TEST_F(InterpreterTest, OperandCountRules)
{
    // Extra operands before m: the last two count.
    ScanRun& extra = scan("1 2 3 4 50 60 m 70 80 l S");
    ASSERT_EQ(extra.delegate.events.size(), 1u);
    EXPECT_FLOAT_EQ(extra.delegate.events[0].box.origin.x, 50);
    EXPECT_FLOAT_EQ(extra.delegate.events[0].box.origin.y, 60);

    ErrorLog errors;
    ScanRun& missing = scan("m 10 10 l S");
    EXPECT_TRUE(errors.contains("Too few (0) args to 'm' operator")) << errors.joined();
    EXPECT_TRUE(errors.contains("No current point in lineto")) << errors.joined();
    EXPECT_TRUE(missing.delegate.events.empty());
}

TEST_F(InterpreterTest, ColourComponentCounts)
{
    ErrorLog errors;
    scan("/DeviceRGB cs 1 0 0 0 0 sc 1 0 0 0 sc");
    EXPECT_TRUE(errors.contains("Too many (5) args to 'sc' operator")) << errors.joined();
    EXPECT_TRUE(errors.contains("Incorrect number of arguments in 'sc' command")) << errors.joined();
}

TEST_F(InterpreterTest, WrongOperandTypeSkipsTheOperator)
{
    ErrorLog errors;
    ScanRun& run = scan("/Wide w (x) 10 m 0 0 m 10 10 l S");
    EXPECT_TRUE(errors.contains("Arg #0 to 'w' operator is wrong type (name)")) << errors.joined();
    EXPECT_TRUE(errors.contains("Arg #0 to 'm' operator is wrong type (string)")) << errors.joined();
    ASSERT_EQ(run.delegate.events.size(), 1u);
}

TEST_F(InterpreterTest, UnknownOperatorsAreSilentOnlyInsideBXEX)
{
    ErrorLog errors;
    scan("BX 1 2 frob EX 3 zork");
    EXPECT_EQ(errors.all().size(), 1u) << errors.joined();
    EXPECT_TRUE(errors.contains("Unknown operator 'zork'"));
}

TEST_F(InterpreterTest, ThirtyFourOperandsKeepTheFirstThirtyThree)
{
    ErrorLog errors;
    std::string content = "/DeviceRGB cs ";
    for (int i = 0; i < 34; ++i)
        content += "1 ";
    content += "scn 5 5 m 20 20 l S";
    ScanRun& run = scan(content);
    EXPECT_TRUE(errors.contains("Too many args in content stream")) << errors.joined();
    // scn then sees 33 operands: more than three components.
    EXPECT_TRUE(errors.contains("Incorrect number of arguments in 'scn' command")) << errors.joined();
    EXPECT_EQ(run.delegate.events.size(), 1u);
}

TEST_F(InterpreterTest, LeftoverOperandsAreReported)
{
    ErrorLog errors;
    scan("0 0 m 1 2");
    EXPECT_TRUE(errors.contains("Leftover args in content stream")) << errors.joined();
}

TEST_F(InterpreterTest, PatternFillAndPlainStrokeGiveTwoCallbacks)
{
    const std::string resources =
        "<< /Pattern << /P0 << /PatternType 2 /Shading << /ShadingType 2 /ColorSpace /DeviceRGB "
        "/Coords [0 0 100 0] /Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> >> >> "
        ">> >>";
    ScanRun& run = scan("0.5 G /Pattern cs /P0 scn 10 10 80 80 re B", resources);
    ASSERT_EQ(run.delegate.events.size(), 2u) << run.delegate.listing();
    EXPECT_EQ(run.delegate.events[0].kind, "path");
    EXPECT_TRUE(run.delegate.events[0].stroke);
    EXPECT_FALSE(run.delegate.events[0].fill);
    EXPECT_EQ(run.delegate.events[1].kind, "pattern");
    EXPECT_FALSE(run.delegate.events[1].stroke);
    EXPECT_TRUE(run.delegate.events[1].fill);
    EXPECT_TRUE(m_errors.all().empty()) << m_errors.joined();
}

TEST_F(InterpreterTest, UncolouredPatternComponentsAreCounted)
{
    ErrorLog errors;
    const std::string resources = "<< /ColorSpace << /UP [/Pattern /DeviceRGB] >> >>";
    scan("/UP cs 1 0 0 /P0 scn /UP CS 1 0 /P0 SCN /Pattern cs 1 /P0 scn", resources);
    EXPECT_TRUE(errors.contains("Incorrect number of arguments in 'SCN' command")) << errors.joined();
    size_t scn = 0;
    for (const std::string& message : errors.all())
        scn += message == "Incorrect number of arguments in 'scn' command";
    EXPECT_EQ(scn, 1u) << errors.joined();  // only the plain Pattern space with a component
}

TEST_F(InterpreterTest, ExtGStateOpacityAndLookupErrors)
{
    ErrorLog errors;
    const std::string resources = "<< /ExtGState << /Half << /ca 0.5 /CA 2 >> /Bad 5 >> >>";
    ScanRun& run = scan("/Half gs /Nope gs /Bad gs 0 0 50 50 re B", resources);
    ASSERT_EQ(run.delegate.events.size(), 1u);
    EXPECT_DOUBLE_EQ(run.delegate.events[0].fillOpacity, 0.5);
    EXPECT_DOUBLE_EQ(run.delegate.events[0].strokeOpacity, 1.0);  // clamped
    EXPECT_TRUE(errors.contains("ExtGState 'Nope' is unknown")) << errors.joined();
    EXPECT_TRUE(errors.contains("ExtGState 'Bad' is wrong type")) << errors.joined();
}

TEST_F(InterpreterTest, InvisibleFillsAreNotDelivered)
{
    const std::string resources = "<< /ExtGState << /Clear << /ca 0 >> >> >>";
    ScanRun& run = scan("/Clear gs 0 0 50 50 re f 0 0 50 50 re S", resources);
    ASSERT_EQ(run.delegate.events.size(), 1u) << run.delegate.listing();
    EXPECT_TRUE(run.delegate.events[0].stroke);
}

TEST_F(InterpreterTest, NonMarkingFillColourSpaceHidesPaths)
{
    const std::string resources =
        "<< /ColorSpace << /CsNone [/Separation /None /DeviceGray << /FunctionType 2 /Domain [0 1] /C0 [0] "
        "/C1 [1] /N 1 >>] >> >>";
    ScanRun& run = scan("/CsNone cs 1 scn 0 0 10 10 re f /DeviceGray cs 0 0 10 10 re f", resources);
    ASSERT_EQ(run.delegate.events.size(), 1u) << run.delegate.listing();
}

TEST_F(InterpreterTest, ColourOperatorsAfterD1AreIgnoredExceptSC)
{
    ErrorLog errors;
    scan("0 0 0 0 10 10 d1 1 0 0 rg /DeviceGray CS 0.5 SC");
    EXPECT_TRUE(errors.contains("Ignoring color setting in uncolored Type 3 char or tiling pattern"))
        << errors.joined();
    EXPECT_FALSE(errors.contains("Incorrect number of arguments in 'SC' command")) << errors.joined();
}

TEST_F(InterpreterTest, BadColourSpaceName)
{
    ErrorLog errors;
    scan("/NoSuchSpace cs /NoSuchSpace CS");
    EXPECT_TRUE(errors.contains("Bad color space (fill)")) << errors.joined();
    EXPECT_TRUE(errors.contains("Bad color space (stroke)")) << errors.joined();
}

TEST_F(InterpreterTest, UnbalancedRestoreChangesNothing)
{
    ScanRun& run = scan("Q Q 2 0 0 2 0 0 cm q Q Q 5 5 m 10 10 l S");
    ASSERT_EQ(run.delegate.events.size(), 1u);
    EXPECT_DOUBLE_EQ(run.delegate.events[0].ctm[0], 2.0);
}

TEST_F(InterpreterTest, OptionalContentNestsHiddenStaysHiddenInside)
{
    // Each shape's x tells which one reached the scanner.
    ScanRun& run = scan(
        // a visible group (and its text) inside a hidden one, and after it
        "/OC /Off BDC 0 0 10 10 re f /OC /On BDC 1 1 2 2 re f "
        "BT /F1 10 Tf 5 5 Td (INNER_OF_HIDDEN) Tj ET EMC 3 3 4 4 re f EMC "
        // a hidden group inside a visible one gives the visible one back
        "/OC /On BDC /OC /Off BDC 5 5 1 1 re f EMC 6 6 1 1 re f EMC "
        // a hidden form whose content opens and closes a visible group
        "/Fm Do "
        "20 20 10 10 re f",
        "<< /Properties << /Off 4 0 R /On 3 0 R >> /XObject << /Fm 5 0 R >> "
        "/Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Courier >> >> >>",
        [](PdfWriter& w) {
            w.add("<< /Type /OCG /Name (On) >>");   // 3
            w.add("<< /Type /OCG /Name (Off) >>");  // 4
            w.addStream("/Type /XObject /Subtype /Form /BBox [0 0 200 200] /OC 4 0 R "
                        "/Resources << /Properties << /On 3 0 R >> >>",
                        "/OC /On BDC 7 7 1 1 re f EMC 8 8 1 1 re f");  // 5
            w.catalogExtra = "/OCProperties << /OCGs [3 0 R 4 0 R] /D << /OFF [4 0 R] >> >>";
        });
    EXPECT_EQ(run.delegate.count("text"), 0u) << run.delegate.listing();
    std::vector<float> xs;
    for (const scantest::Event& e : run.delegate.events)
        xs.push_back(e.box.origin.x);
    EXPECT_EQ(xs, (std::vector<float>{6, 20})) << run.delegate.listing();
}

TEST_F(InterpreterTest, EncodingsNamedPDFDocSymbolOrZapfDingbatsDecodeWithTheirTables)
{
    struct Row {
        const char* encoding;
        const char* shown;
        const char* text;
    };
    const Row rows[] = {
        // 0x27 and 0x60 are curly quotes in the standard table, 0x80 and 0xA0
        // are nothing there.
        {"/PDFDocEncoding", "'\\140\\200\\240", "'`\u2022\u20ac"},
        {"/Symbol", "abgW", "\u03b1\u03b2\u03b3\u2126"},
        {"<< /Type /Encoding /BaseEncoding /Symbol >>", "p", "\u03c0"},
        // The font's own differences stay on top of the named table.
        {"<< /BaseEncoding /ZapfDingbats /Differences [97 /A] >>", "lna", "\u25cf\u25a0A"},
    };
    std::string widths;
    for (int code = 0; code < 256; ++code)
        widths += " 500";
    // The font as an object of its own, written directly into the page's
    // Font dictionary, and written directly into a Font dictionary that is
    // an object of its own (object 3 in each case).
    enum Placement { Indirect, Direct, DirectInFontObject };
    for (const Row& row : rows) {
        const std::string font = std::string("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica"
                                             " /FirstChar 0 /LastChar 255 /Widths [") +
                                 widths + "] /Encoding " + row.encoding + " >>";
        for (Placement placement : {Indirect, Direct, DirectInFontObject}) {
            const std::string resources = placement == Indirect ? "<< /Font << /F1 3 0 R >> >>"
                                          : placement == Direct ? "<< /Font << /F1 " + font + " >> >>"
                                                                : "<< /Font 3 0 R >>";
            ScanRun& run = scan(std::string("BT /F1 12 Tf 10 10 Td (") + row.shown + ") Tj ET", resources,
                                [&](PdfWriter& w) {
                                    if (placement == Indirect)
                                        w.add(font);
                                    else if (placement == DirectInFontObject)
                                        w.add("<< /F1 " + font + " >>");
                                });
            std::string text;
            for (const scantest::Event& e : run.delegate.events)
                text += e.kind == "text" ? e.text : "";
            EXPECT_EQ(text, row.text) << row.encoding << " placement " << placement;
        }
    }
}

// Character spacing that places glyphs apart rather than spacing letters
// is a gap after the glyph: the glyph is reported with its own advance (a
// 10-point font whose glyphs are 5 points wide and whose blank is 2.5).
// Ghostscript writes a word gap as a short string's spacing that the next
// string takes back, or that is as wide as the line's blanks.
TEST_F(InterpreterTest, CharacterSpacingThatPlacesGlyphsApartIsNoPartOfTheirAdvance)
{
    struct Row {
        const char* name;
        const char* content;
        std::vector<float> advances;  // of the glyphs before "|"
    };
    const Row rows[] = {
        {"taken back by the next string", "3 Tc (ab) Tj 0 Tc 13 0 Td (|) Tj", {5, 5}},
        {"taken back within TJ", "3 Tc [(ab) 300 (|)] TJ", {5, 5}},
        {"partly taken back, the next word a gap away", "4 Tc (.A) Tj 0 Tc 15.5 0 Td (|) Tj", {5, 5}},
        {"followed straight on in other spacing", "3 Tc (abc) Tj 0 Tc 24 0 Td (|) Tj", {5, 5, 5}},
        {"two glyphs, other spacing further on", "3 Tc (ab) Tj 0 Tc 40 0 Td (|) Tj", {5, 5}},
        {"a word space of the line", "0.5 Tw 3 Tc (abc|) Tj", {5, 5, 5}},
        {"several blanks wide", "6 Tc (abc|) Tj", {5, 5, 5}},
        {"taken back across text objects and a colour",
         "3 Tc (ab) Tj ET 1 0 0 rg BT /F1 10 Tf 1 0 0 1 23 10 Tm (|) Tj", {5, 5}},
        // The spacing after the last glyph only.
        {"half a blank, followed in other spacing", "1.5 Tc (abc) Tj 0 Tc 19.5 0 Td (|) Tj", {6.5, 6.5, 5}},
        {"a spaced word, other spacing a gap away", "3 Tc (abc) Tj 0 Tc 30 0 Td (|) Tj", {8, 8, 5}},
        // Letter spacing.
        {"the next string in the same spacing", "3 Tc (abc) Tj (|) Tj", {8, 8, 8}},
        {"the same spacing, scaled to half", "50 Tz 3 Tc (abc) Tj (|) Tj", {4, 4, 4}},
        {"nothing after it on the line", "3 Tc (abc) Tj 0 -20 Td (|) Tj", {8, 8, 8}},
        {"narrow spacing taken back", "1 Tc (abc) Tj 0 Tc 17 0 Td (|) Tj", {6, 6, 6}},
        {"negative spacing", "-1 Tc (abc) Tj 0 Tc 10 0 Td (|) Tj", {4, 4, 4}},
        // Negative spacing the next string gives back: a kerned pair.
        {"negative spacing given back", "-1 Tc (abc) Tj 0 Tc 13 0 Td (|) Tj", {4, 4, 5}},
        // A blank drawn in to almost nothing ends no word; a narrow one stays.
        {"a blank drawn in to almost nothing", "-0.8 Tc -1 Tw (a b|) Tj", {4.2f, 4.2f}},
        {"a blank drawn in to most of its width", "-0.5 Tc (a b|) Tj", {4.5f, 2, 4.5f}},
    };
    std::string widths;
    for (int code = 0; code < 256; ++code)
        widths += code == ' ' ? " 250" : " 500";
    const std::string font = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 0 /LastChar 255"
                             " /Widths [" + widths + "] >>";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ScanRun& run = scan(std::string("BT /F1 10 Tf 1 0 0 1 10 10 Tm ") + row.content + " ET",
                            "<< /Font << /F1 3 0 R >> >>", [&](PdfWriter& w) { w.add(font); });
        std::vector<float> advances;
        for (const scantest::Event& e : run.delegate.events) {
            if (e.kind != "text")
                continue;
            if (e.text == "|")
                break;
            advances.push_back(e.dx);
        }
        ASSERT_EQ(advances.size(), row.advances.size()) << run.delegate.listing();
        for (size_t k = 0; k < advances.size(); ++k)
            EXPECT_NEAR(advances[k], row.advances[k], 1e-3) << "glyph " << k << "\n" << run.delegate.listing();
    }
}

// TeX's math faces come without a Unicode map, or with one that leaves
// some glyphs out: their glyph names say what they are (pdfTeX's page in
// Computer Modern and Latin Modern), and a face named after one of them
// whose glyphs have no names anyone knows is read by the face's standard
// encoding. Poppler would pass the codes through: an angle bracket of cmsy
// reads "h", a big sum of cmex "X".
TEST_F(InterpreterTest, TeXMathFacesReadTheGlyphsNoUnicodeMapGives)
{
    ScanRun run;
    ASSERT_EQ(scantest::scanFile(run, PAPERLANE_FIXTURES_DIR "/pdf/tex-math.pdf", m_folder.file("out")),
              qv::kXPDFScanDone);
    std::string text;
    for (const scantest::Event& e : run.delegate.events)
        text += e.kind == "text" ? e.text : "";
    for (const char* shown : {"toprule[\u27e8w\u27e9]", "\u2211", "\u27e8a,b\u27e9\u00d7\u221e", "x\u2208A\u222aB",
                              "midrule[\u27e8t\u27e9]", "\u2265\u27e8c,d\u27e9"})
        EXPECT_NE(text.find(shown), std::string::npos) << shown << " in " << text;
    EXPECT_EQ(text.find("[hwi]"), std::string::npos) << text;

    struct Row {
        const char* face;
        const char* shown;
        const char* text;
        // The bfchar entries of the font's ToUnicode map; none without one.
        const char* mapped;
        // The font's /Differences; null for a name no one knows at every
        // code (g0, g1, ...).
        const char* differences = nullptr;
    };
    const Row rows[] = {
        {"CMSY10", "hi\\024", "\u27e8\u27e9\u2264", ""},
        {"ABCDEF+CMEX10", "XP", "\u2211\u2211", ""},
        {"CMMI12", "\\017\\044", "\u03f5\u03d6", ""},
        {"LMMathSymbols10-Regular", "h", "\u27e8", ""},
        // Not a TeX face: the codes stay as Poppler reads them.
        {"Helvetica", "h", "h", ""},
        // A map that gives some codes: those keep what it says, even where
        // it reads them otherwise, and only the others are read as the face
        // means them.
        {"ABCDEF+CMEX10", "XPh", "\u2211S\u27e9", "2 beginbfchar <50> <0053> <68> <27E9> endbfchar"},
        {"CMSY10", "hi", "\u27e8\u2329", "1 beginbfrange <69> <69> <2329> endbfrange"},
        // A subset numbered anew (Acrobat Distiller's of dvips' output):
        // the names the font gives its codes come before the face's
        // standard encoding, which has multiply, asteriskmath and divide
        // there.
        {"ABCDEF+CMSY9", "\\002\\003\\004", "\u27e8\u2217\u27e9", "",
         "2 /angbracketleft /asteriskmath /angbracketright"},
        {"ABCDEF+CMSY9", "\\002\\003\\004", "\u27e8\u2217\u27e9", "1 beginbfchar <03> <2217> endbfchar",
         "2 /angbracketleft /asteriskmath /angbracketright"},
    };
    std::string names;
    for (int code = 0; code < 128; ++code)
        names += " /g" + std::to_string(code);
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.face) + " " + row.mapped);
        // The font is object 3, its map object 4.
        const std::string font = std::string("<< /Type /Font /Subtype /Type1 /BaseFont /") + row.face +
                                 " /Encoding << /Differences [" +
                                 (row.differences ? std::string(row.differences) : "0" + names) + "] >>" +
                                 (*row.mapped ? " /ToUnicode 4 0 R" : "") + " >>";
        const std::string map = std::string("/CIDInit /ProcSet findresource begin 12 dict begin begincmap "
                                            "1 begincodespacerange <00> <FF> endcodespacerange ") +
                                row.mapped + " endcmap end end";
        ScanRun& named = scan(std::string("BT /F1 12 Tf 10 10 Td (") + row.shown + ") Tj ET",
                              "<< /Font << /F1 3 0 R >> >>", [&](PdfWriter& w) {
                                  w.add(font);
                                  if (*row.mapped)
                                      w.addStream("", map);
                              });
        std::string decoded;
        for (const scantest::Event& e : named.delegate.events)
            decoded += e.kind == "text" ? e.text : "";
        EXPECT_EQ(decoded, row.text);
    }
}

// Fonts are made when the content selects them: a form's Font set comes
// before the page's, an entry of the inner set that is no font gives way to
// the outer set's, and an unknown tag keeps the font in use. Scanned alone and
// as both pages of one document copy whose fonts the pages share.
TEST_F(InterpreterTest, FontTagsAreLookedUpFromTheInnermostSetOutward)
{
    std::string widths;
    for (int code = 0; code < 256; ++code)
        widths += " 500";
    const auto font = [&](const std::string& encoding) {
        return "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 0 /LastChar 255 /Widths [" +
               widths + "]" + encoding + " >>";
    };
    PdfWriter writer;
    writer.add(font(""));                          // 3
    writer.add(font(" /Encoding /Symbol"));        // 4
    writer.addStream("/Type /XObject /Subtype /Form /BBox [0 0 200 200] "
                     "/Resources << /Font << /F1 4 0 R /F2 7 >> >>",
                     "BT /F1 12 Tf 10 50 Td (a) Tj /F2 12 Tf (l) Tj ET");  // 5
    writer.add(font(" /Encoding /ZapfDingbats"));  // 6
    const std::string content = "BT /F1 12 Tf 10 10 Td (a) Tj ET /Fm Do BT /F1 12 Tf 10 30 Td (b) Tj "
                                "/F9 12 Tf (c) Tj ET";
    const std::string resources = "<< /Font << /F1 3 0 R /F2 6 0 R >> /XObject << /Fm 5 0 R >> >>";
    writer.addPage(content, resources);
    writer.addPage(content, resources);
    const std::string path = m_folder.file("sets.pdf");
    ASSERT_TRUE(writer.write(path));
    const std::string expected = "a\u03b1\u25cfbc";

    for (const bool shared : {false, true}) {
        std::unique_ptr<PDFDoc> doc = pdftest::openPdf(path);
        ASSERT_TRUE(doc);
        qv::GfxFontExtensionTable table;
        if (shared)
            qv::GfxFontExtensionTable::setForDocument(doc.get(), &table);
        for (int page = 1; page <= 2; ++page) {
            qv::QVAutoreleaseScope pool;
            scantest::RecordingDelegate delegate;
            std::atomic<bool> cancel{false};
            qv::XPDFScanner scanner(&delegate, qv::QVString::stringWithCString(m_folder.file("out").c_str()),
                                    &cancel);
            ASSERT_EQ(scanner.scanPageAtIndex(doc->getPage(page), page - 1, false, false), qv::kXPDFScanDone);
            std::string text;
            for (const scantest::Event& e : delegate.events)
                text += e.kind == "text" ? e.text : "";
            EXPECT_EQ(text, expected) << "page " << page << (shared ? ", shared fonts" : "");
        }
        if (shared)
            qv::GfxFontExtensionTable::setForDocument(doc.get(), nullptr);
    }
    EXPECT_NE(m_errors.joined().find("Unknown font tag 'F9'"), std::string::npos) << m_errors.joined();
}

TEST_F(InterpreterTest, UnknownOptionalContentNameIsReported)
{
    ErrorLog errors;
    ScanRun& run = scan("/OC /Missing BDC 0 0 10 10 re f EMC");
    EXPECT_TRUE(errors.contains("Properties 'Missing' is unknown")) << errors.joined();
    EXPECT_EQ(run.delegate.events.size(), 1u);
}

TEST_F(InterpreterTest, MismatchedEMCIsAWarningOnly)
{
    ErrorLog errors;
    ScanRun& run = scan("EMC /Tag BMC EMC EMC 0 0 5 5 re f");
    size_t mismatched = 0;
    for (const std::string& message : errors.all())
        mismatched += message == "Mismatched EMC operator";
    EXPECT_EQ(mismatched, 2u) << errors.joined();
    EXPECT_EQ(run.delegate.events.size(), 1u);
}

// A part of a content array that is no stream is left out; the parts that
// are streams run.
TEST_F(InterpreterTest, WeirdContentsPartsAreLeftOut)
{
    ErrorLog errors;
    PdfWriter writer;
    const int stream = writer.addStream("", "0 0 10 10 re f");
    writer.addPage("", "<< >>", "/MediaBox [0 0 200 200]", "[7 " + std::to_string(stream) + " 0 R 99 0 R]");
    const std::string path = m_folder.file("weird.pdf");
    ASSERT_TRUE(writer.write(path));
    ScanRun run;
    EXPECT_EQ(scantest::scanFile(run, path, m_folder.file("out")), qv::kXPDFScanDone);
    EXPECT_TRUE(errors.contains("Weird page contents")) << errors.joined();
    EXPECT_EQ(run.delegate.events.size(), 1u);
}

TEST_F(InterpreterTest, ContentsArrayRunsItsStreamsInOrder)
{
    PdfWriter writer;
    const int first = writer.addStream("", "0 0 m 10");
    const int second = writer.addStream("", "10 l S");
    writer.addPage("", "<< >>", "/MediaBox [0 0 200 200]",
                   "[" + std::to_string(first) + " 0 R " + std::to_string(second) + " 0 R]");
    const std::string path = m_folder.file("array.pdf");
    ASSERT_TRUE(writer.write(path));
    ScanRun run;
    scantest::scanFile(run, path, m_folder.file("out"));
    ASSERT_EQ(run.delegate.events.size(), 1u);
    EXPECT_FLOAT_EQ(run.delegate.events[0].box.size.width, 10);
}

TEST_F(InterpreterTest, CancelStopsBeforeTheNextObject)
{
    PdfWriter writer;
    writer.addPage("0 0 5 5 re f 10 10 5 5 re f 20 20 5 5 re f");
    const std::string path = m_folder.file("cancel.pdf");
    ASSERT_TRUE(writer.write(path));
    ScanRun run;
    run.delegate.onEvent = [&run](const scantest::Event&) { run.cancel = true; };
    EXPECT_EQ(scantest::scanFile(run, path, m_folder.file("out")), qv::kXPDFScanDone);
    EXPECT_EQ(run.delegate.events.size(), 1u) << run.delegate.listing();
}

TEST_F(InterpreterTest, InlineImageDataIsNotReadAsOperators)
{
    // The image data holds bytes that look like a painted rectangle.
    ScanRun& run = scan("BI /W 2 /H 1 /BPC 8 /CS /G ID\n0 0 9 9 re f\nEI 1 1 2 2 re f");
    ASSERT_EQ(run.delegate.events.size(), 1u) << run.delegate.listing();
    EXPECT_FLOAT_EQ(run.delegate.events[0].box.origin.x, 1);
}

TEST_F(InterpreterTest, CurvesAndPathOperatorsWithoutCurrentPoint)
{
    ErrorLog errors;
    ScanRun& run = scan("1 2 3 4 5 6 c 1 2 3 4 v 1 2 3 4 y h 0 0 m 0 10 10 10 10 0 c 20 0 v 30 30 40 0 y h S");
    EXPECT_TRUE(errors.contains("No current point in curveto")) << errors.joined();
    EXPECT_TRUE(errors.contains("No current point in curveto1"));
    EXPECT_TRUE(errors.contains("No current point in curveto2"));
    EXPECT_TRUE(errors.contains("No current point in closepath"));
    ASSERT_EQ(run.delegate.events.size(), 1u);
    EXPECT_FLOAT_EQ(run.delegate.events[0].box.size.width, 40);
}

TEST_F(InterpreterTest, FormStateStackKeepsQInsideAndGivesTheEarlierStateBack)
{
    PdfWriter writer;
    writer.addPage("");
    const std::string path = m_folder.file("stack.pdf");
    ASSERT_TRUE(writer.write(path));
    auto doc = pdftest::openPdf(path);
    PDFRectangle box(0, 0, 200, 200);
    qv::Gfx gfx(doc.get(), nullptr, 1, nullptr, 72, 72, &box, nullptr, 0, [](void*) { return 0; }, nullptr);
    gfx.saveState();
    gfx.state()->moveTo(1, 1);
    gfx.state()->lineTo(5, 5);
    qv::GfxStateExtension* page = gfx.state();
    qv::GfxStateExtension* old = gfx.saveStateStack();
    EXPECT_EQ(old, page);
    qv::GfxStateExtension* form = gfx.state();
    EXPECT_NE(form, page);
    EXPECT_FALSE(form->isPath());  // the form starts without a path
    gfx.opRestore(nullptr, 0);     // an unbalanced Q inside the form
    EXPECT_EQ(gfx.state(), form);
    gfx.saveState();
    gfx.saveState();
    gfx.state()->concatCTM(3, 0, 0, 3, 0, 0);
    gfx.restoreStateStack(old);
    EXPECT_EQ(gfx.state(), page);
    EXPECT_TRUE(gfx.state()->isPath());  // its own path is back
    EXPECT_DOUBLE_EQ(gfx.state()->state()->getCTM()[0], 1.0);
    gfx.opRestore(nullptr, 0);
    EXPECT_FALSE(gfx.state()->hasSaves());
}

// Pages drawn by cairo: what it paints arrives in PDF user space (y up).
TEST_F(InterpreterTest, CairoPageOfRectanglesStrokesTextAndImage)
{
    const std::string path = m_folder.file("cairo.pdf");
    ASSERT_TRUE(pdftest::makeCairoPdf(path, 200, 200, {[](cairo_t* cr) {
        cairo_set_source_rgb(cr, 0, 0, 1);
        cairo_rectangle(cr, 10, 20, 30, 40);
        cairo_fill(cr);
        cairo_set_source_rgb(cr, 1, 0, 0);
        cairo_set_line_width(cr, 3);
        cairo_move_to(cr, 50, 150);
        cairo_line_to(cr, 150, 150);
        cairo_stroke(cr);
        cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_font_size(cr, 12);
        cairo_move_to(cr, 20, 100);
        cairo_show_text(cr, "Hello");
        cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 4, 4);
        cairo_set_source_surface(cr, image, 100, 10);
        cairo_paint(cr);
        cairo_surface_destroy(image);
        // A translucent group becomes a transparency-group form.
        cairo_push_group(cr);
        cairo_rectangle(cr, 120, 120, 20, 20);
        cairo_fill(cr);
        cairo_pop_group_to_source(cr);
        cairo_paint_with_alpha(cr, 0.5);
    }}));
    ScanRun run;
    ASSERT_EQ(scantest::scanFile(run, path, m_folder.file("out")), qv::kXPDFScanDone);
    EXPECT_TRUE(m_errors.all().empty()) << m_errors.joined();
    ASSERT_GE(run.delegate.count("path"), 2u) << run.delegate.listing();
    const scantest::Event& fill = run.delegate.events[0];
    EXPECT_TRUE(fill.fill);
    // The box is in the path's own space; the CTM takes it to the page.
    const double x = fill.ctm[0] * fill.box.origin.x + fill.ctm[2] * fill.box.origin.y + fill.ctm[4];
    const double y = fill.ctm[1] * fill.box.origin.x + fill.ctm[3] * fill.box.origin.y + fill.ctm[5];
    const double h = fill.ctm[1] * fill.box.size.width + fill.ctm[3] * fill.box.size.height;
    EXPECT_NEAR(x, 10, 1e-3);
    EXPECT_NEAR(std::min(y, y + h), 200 - 60, 1e-3);
    const scantest::Event& stroke = run.delegate.events[1];
    EXPECT_TRUE(stroke.stroke);
    EXPECT_FALSE(stroke.fill);
}

// A page made by ghostscript (tests/fixtures/pdf/make-scanner-fixtures.sh):
// its own scale in cm, an even-odd ring of curves, a W n clip, text, inline
// images and a translucent fill.
TEST_F(InterpreterTest, GhostscriptPageListsItsContent)
{
    ScanRun run;
    qv::XPDFImageKitScannerExporter kit;
    ASSERT_EQ(scantest::scanFile(run, PAPERLANE_FIXTURES_DIR "/pdf/gs-shapes.pdf", m_folder.file("out"), 1, false,
                                 &kit),
              qv::kXPDFScanDone);
    EXPECT_TRUE(m_errors.all().empty()) << m_errors.joined();
    std::vector<scantest::Event> paths;
    std::string text;
    for (const scantest::Event& e : run.delegate.events) {
        if (e.kind == "path")
            paths.push_back(e);
        if (e.kind == "text")
            text += e.text;
    }
    EXPECT_EQ(text, "Hello");
    // The colour image and the stencil mask, both inline.
    EXPECT_EQ(run.delegate.count("image"), 2u) << run.delegate.listing();
    ASSERT_EQ(paths.size(), 5u) << run.delegate.listing();
    const auto pageX = [](const scantest::Event& e) { return e.ctm[0] * e.box.origin.x + e.ctm[4]; };
    const auto pageY = [](const scantest::Event& e) { return e.ctm[3] * e.box.origin.y + e.ctm[5]; };
    // The blue rectangle at (10, 20).
    EXPECT_TRUE(paths[0].fill && !paths[0].stroke);
    EXPECT_NEAR(pageX(paths[0]), 10, 1e-3);
    EXPECT_NEAR(pageY(paths[0]), 20, 1e-3);
    // The red line.
    EXPECT_TRUE(paths[1].stroke && !paths[1].fill);
    EXPECT_NEAR(pageY(paths[1]), 150, 1e-3);
    // The ring: even-odd, curves, delivered whole.
    EXPECT_TRUE(paths[2].eoFill);
    EXPECT_EQ(paths[2].fillMode, 1);
    // The fill inside the recorded clip.
    EXPECT_EQ(paths[3].clipPathCount, 1);
    EXPECT_EQ(paths[4].clipPathCount, 0);
    EXPECT_DOUBLE_EQ(paths[4].fillOpacity, 0.5);
}

} // namespace
