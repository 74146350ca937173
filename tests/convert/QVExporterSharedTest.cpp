/*
 * Checks the geometry, text, colour, dash and naming helpers that the exporters share, mostly by
 * calling a helper with literal input and comparing the result with a value worked out by hand.
 * Tests of page boxes go further: they write a real PDF, edit its page dictionary, open it with
 * XPDFDocument and ask for boxes of the parsed page. Where there are many inputs, a local table of
 * cases is looped over and the failing row is named in the message. Helpers that return counted
 * objects need either an open autorelease scope or an explicit release, depending on the helper,
 * and the tests follow that split.
 */
#include "convert/QVExporterShared.h"
#include "convert/QVOutputFontName.h"

#include "convert/CairoPdf.h"
#include "convert/QVPaperlaneMultiThread.h"
#include "convert/XPDFDocument.h"
#include "foundation/QVArray.h"
#include "foundation/QVColor.h"
#include "foundation/QVNumber.h"
#include "foundation/QVPath.h"
#include "foundation/QVRectClass.h"
#include "foundation/QVString.h"

#include <gtest/gtest.h>

#include <GfxState.h>
#include <Page.h>
#include <goo/GooString.h>

#include <cstring>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>

using namespace qv;

namespace {

// Compares the four numbers separately, so a failure shows which of them is off. The label is
// needed because the reported position is inside this helper, the same for every caller.
void expectRect(QVRect rect, float x, float y, float w, float h, const char* label)
{
    EXPECT_FLOAT_EQ(rect.origin.x, x) << label;
    EXPECT_FLOAT_EQ(rect.origin.y, y) << label;
    EXPECT_FLOAT_EQ(rect.size.width, w) << label;
    EXPECT_FLOAT_EQ(rect.size.height, h) << label;
}

// Fixture for tests that parse real files. SetUp opens the autorelease pool before anything else
// and TearDown closes it, so objects made by a test live until the test is over. The driver is a
// local that is gone when SetUp returns; a test gets no access to it. If the driver is not
// configured, the fatal assertion keeps the test body from running, while TearDown still runs and
// balances the pool.
class PageBoxTest : public testing::Test {
protected:
    void SetUp() override
    {
        qv_pushAutoreleasePool();
        QVPaperlaneMultiThread driver(nullptr);
        ASSERT_TRUE(driver.isConfigured());
    }
    void TearDown() override { qv_popAutoreleasePool(); }

    // A one-page cairo PDF of 600 × 800 points whose page dictionary gets
    // `pageEntries` in place of its media box (rewritten with qpdf's QDF mode
    // and fix-qdf, so the file stays well-formed).
    std::string pdfWithPageEntries(const std::string& name, const std::string& pageEntries)
    {
        // Four files are used because each step reads the output of the one before: the cairo
        // file, its QDF form, the edited QDF and the repaired result. The name must differ between
        // calls in one test, or a later call overwrites files of an earlier one.
        const std::string plain = scratch.file(name + "-plain.pdf");
        const std::string qdf = scratch.file(name + ".qdf");
        const std::string edited = scratch.file(name + "-edited.qdf");
        const std::string result = scratch.file(name + ".pdf");
        EXPECT_TRUE(qvtest::makeCairoPdf(plain, 1, 600, 800));
        EXPECT_EQ(qvtest::runCommand("qpdf --qdf --object-streams=disable '" + plain + "' '" + qdf + "'"), 0)
            << "qpdf is needed (scripts/install-deps.sh)";
        // QDF mode writes dictionaries as plain text outside object streams, which is what makes a
        // simple text search for a key possible here.
        std::string text = qvtest::readFile(qdf);
        // The replaced span runs from the key to the first closing bracket after it, bracket
        // included, hence the + 1. Since the media box itself is removed, pageEntries has to bring
        // its own.
        const size_t at = text.find("/MediaBox");
        const size_t end = at == std::string::npos ? at : text.find(']', at);
        EXPECT_NE(end, std::string::npos);
        // EXPECT_NE does not stop the function, so the guard is what keeps replace from being
        // called with npos, which would throw.
        if (end != std::string::npos)
            text.replace(at, end + 1 - at, pageEntries);
        // The stream is a temporary and closes at the end of this statement, so the whole text is
        // on disk before fix-qdf reads it.
        std::ofstream(edited, std::ios::binary) << text;
        // The edit changes the length of the page object and shifts what follows; fix-qdf
        // recomputes the cross-reference offsets to match.
        EXPECT_EQ(qvtest::runCommand("fix-qdf < '" + edited + "' > '" + result + "'"), 0);
        return result;
    }

    qvtest::ScratchFolder scratch;
};

} // namespace

// A box without area is answered with A4, 595 × 842, and that fallback is turned like a real box:
// at -90 it becomes 842 × 595. The decision is made for the box asked for, so the media box of the
// same page still gives 600 × 800.
TEST_F(PageBoxTest, BoxesRotationAndTheA4Fallback)
{
    {
        // A crop box without height and a trim box that is a point.
        const std::string path =
            pdfWithPageEntries("flat-boxes", "/MediaBox [0 0 600 800] /CropBox [0 0 600 0] /TrimBox [5 5 5 5]");
        XPDFDocument document(QVString::stringWithCString(path.c_str()), nullptr, nullptr, nullptr);
        ASSERT_TRUE(document.isOk());
        // The page belongs to the document, so the document has to stay in scope for as long as
        // the page is used.
        const ::Page* page = document.getPage(1);
        ASSERT_NE(page, nullptr);
        expectRect(qv_pageBoxRect(page, QVPageBoxCrop, 0), 0, 0, 595, 842, "flat crop box");
        expectRect(qv_pageBoxRect(page, QVPageBoxCrop, -90), 0, 0, 842, 595, "flat crop box at -90");
        expectRect(qv_pageBoxRect(page, QVPageBoxTrim, 0), 0, 0, 595, 842, "point trim box");
        expectRect(qv_pageBoxRect(page, 17, 0), 0, 0, 595, 842, "unknown box type is the crop box");
        expectRect(qv_pageBoxRect(page, QVPageBoxMedia, 0), 0, 0, 600, 800, "media box");
    }
    {
        // The media box [10 20 610 820] has its origin at (10, 20) and measures 600 × 800. A
        // quarter turn swaps both pairs, giving (20, 10) and 800 × 600.
        const std::string path = pdfWithPageEntries("rotated", "/MediaBox [10 20 610 820] /Rotate 90");
        XPDFDocument document(QVString::stringWithCString(path.c_str()), nullptr, nullptr, nullptr);
        ASSERT_TRUE(document.isOk());
        const ::Page* page = document.getPage(1);
        ASSERT_NE(page, nullptr);
        // This call takes the angle from the page's own /Rotate; qv_pageBoxRect below uses only
        // the angle passed to it.
        expectRect(qv_rotatedMediaBoxRect(page), 20, 10, 800, 600, "media box at 90");
        expectRect(qv_pageBoxRect(page, QVPageBoxTrim, 450), 20, 10, 800, 600, "trim box is the crop box, 450 = 90");
        // With 180 the box comes back unswapped although the page says /Rotate 90. Were the two
        // angles added, 270 would swap the sides. A page without crop, trim or art box falls back
        // to its media box.
        expectRect(qv_pageBoxRect(page, QVPageBoxArt, 180), 10, 20, 600, 800, "art box at 180");
    }
    expectRect(qv_pageBoxRect(nullptr, QVPageBoxMedia, 0), 0, 0, 595, 842, "no page");
}

// The encoding is told from the bytes alone, so the rows cover inputs that could be mistaken for
// one another. A byte E9 could begin a GBK pair, but a space (20) cannot be its second byte, and
// at the end of the string there is no second byte; both texts are therefore read as
// PDFDocEncoding.
TEST(ExporterShared, PDFStringsBecomeUTF8WhateverTheirEncoding)
{
    // The converted strings are not released by hand, so the scope has to be open before the first
    // conversion.
    QVAutoreleaseScope scope;
    // The bytes are a std::string, not a C string, because the surrogate-pair row ends in a zero
    // byte that a C string would drop; its explicit length of 6 keeps it. That pair, D83D DE00, is
    // code point 1F600.
    struct Case {
        std::string bytes;
        const char* text;
    } cases[] = {
        {"ArialMT", "ArialMT"},
        {"\xE5\xAE\x8B\xE4\xBD\x93", "宋体"},             // UTF-8
        {"\xEF\xBB\xBF\xE5\xAE\x8B", "宋"},               // UTF-8 with its byte-order mark
        {"\xCB\xCE\xCC\xE5", "宋体"},                     // GBK
        {"\xBF\xAC\xCC\xE5_GB2312", "楷体_GB2312"},       // GBK with ASCII
        {std::string("\xFE\xFF\x5B\x8B\x4F\x53", 6), "宋体"}, // UTF-16BE
        {std::string("\xFE\xFF\xD8\x3D\xDE\x00", 6), "😀"},   // UTF-16BE surrogate pair
        {"Andr\xE9 Gide", "André Gide"},                  // PDFDocEncoding (not GBK: E9 20)
        {"Caf\xE9", "Café"},                              // cut GBK pair: PDFDocEncoding
        {"\x93", "ﬁ"},                                   // PDFDocEncoding punctuation
        {"x\x80y", "x•y"},
    };
    for (const Case& c : cases) {
        GooString string(c.bytes);
        QVString* text = qv_stringFromGString(&string);
        ASSERT_NE(text, nullptr) << c.text;
        EXPECT_STREQ(text->bytes, c.text);
    }
    // Empty input gives null, as null input does, so a caller has one check for having no text,
    // and must make it before reading bytes.
    GooString empty("");
    EXPECT_EQ(qv_stringFromGString(&empty), nullptr);
    EXPECT_EQ(qv_stringFromGString(nullptr), nullptr);
}

// Components are fixed point with 65536 as full strength. They pass through 8-bit steps on the way
// to float: 32768 is half, 127.5 of 255, which becomes 128, so green is 128/255 (about 0.502) and
// not 0.5.
TEST(ExporterShared, ColorFromFixedPointComponents)
{
    QVAutoreleaseScope scope;
    GfxRGB rgb{65536, 32768, 0};
    QVColor* color = qv_colorFromGfxRGB(&rgb);
    ASSERT_NE(color, nullptr);
    EXPECT_FLOAT_EQ(color->red, 1.0f);
    EXPECT_FLOAT_EQ(color->green, 128.0f / 255.0f);
    EXPECT_FLOAT_EQ(color->blue, 0.0f);
    EXPECT_FLOAT_EQ(color->alpha, 1.0f);
    EXPECT_EQ(qv_colorFromGfxRGB(nullptr), nullptr);
}

// The array comes back owned by the caller, which is why each result is released here and no
// autorelease scope is open. Closing the path adds no point: one move and two lines give three
// points.
TEST(ExporterShared, PolygonPointsOfAPathWithoutCurves)
{
    QVPath* path = new QVPath();
    path->moveTo(0, 0);
    path->lineTo(10, 0);
    path->lineTo(10, 5);
    path->close();
    QVArray* points = qv_polygonPointsFromPath(path);
    ASSERT_EQ(points->count(), 3);
    auto* third = static_cast<QVPointClass*>(points->objectAtIndex(2));
    EXPECT_FLOAT_EQ(third->x, 10);
    EXPECT_FLOAT_EQ(third->y, 5);
    points->release();

    // The same path gets a second subpath with a curve in it. One curve anywhere empties the whole
    // result, the earlier triangle's points included, and the result is an empty array, not null.
    path->moveTo(20, 20);
    path->curveTo(21, 21, 22, 22, 23, 20);
    path->lineTo(30, 30);
    points = qv_polygonPointsFromPath(path);
    EXPECT_EQ(points->count(), 0);
    points->release();
    path->release();
}

// The arguments are the three points as x, y pairs, then a tolerance. A corner near the opposite
// side is not enough by itself: p2 at (50, 0.1) lies 0.1 from p1-p3 but has sides of about 50 and
// passes as a real triangle, while p2 at (0.5, 0.1) has a side of about 0.51, below the tolerance
// of 1, and is degenerate. In the first row p1 lies exactly on p2-p3, which counts even with
// tolerance 0.
TEST(ExporterShared, DegenerateTriangles)
{
    EXPECT_TRUE(qv_isDegenerateTriangle(5, 0, 0, 0, 10, 0, 0));        // p1 in the middle of p2-p3
    EXPECT_TRUE(qv_isDegenerateTriangle(0, 0, 0.5f, 0.1f, 100, 0, 1)); // p2 near p1-p3, short side
    EXPECT_FALSE(qv_isDegenerateTriangle(0, 0, 50, 0.1f, 100, 0, 1));  // p2 near p1-p3, long sides
    EXPECT_TRUE(qv_isDegenerateTriangle(0, 0, 100, 0, 0.5f, 0.1f, 1)); // p3 near p1-p2, short side
    EXPECT_FALSE(qv_isDegenerateTriangle(0, 0, 10, 0, 0, 10, 1));
}

TEST(ExporterShared, PointListTests)
{
    // The flat points stray 0.05 either way from the first one and still share a Y; a step of 0.2
    // does not. A single point or a null list gives false, so true means that at least two points
    // were compared.
    const QVPoint flat[] = {{0, 1}, {5, 1.05f}, {9, 0.95f}};
    const QVPoint steep[] = {{0, 1}, {5, 1.2f}};
    EXPECT_TRUE(qv_pointsHaveSameY(flat, 3));
    EXPECT_FALSE(qv_pointsHaveSameY(steep, 2));
    EXPECT_FALSE(qv_pointsHaveSameY(flat, 1));
    EXPECT_FALSE(qv_pointsHaveSameY(nullptr, 3));
    const QVPoint column[] = {{1, 0}, {1.05f, 9}};
    EXPECT_TRUE(qv_pointsHaveSameX(column, 2));
    EXPECT_FALSE(qv_pointsHaveSameX(flat, 3));

    // A rectangle may start with either side and may repeat its first point at the end, so four
    // and five points are both accepted. The first five points of the eight-point list are the
    // accepted rectangle itself, so it is the count that gets that list refused. The skewed shape
    // fails because its first side rises by 2, over the tolerance of 0.5.
    const QVPoint horizontalFirst[] = {{0, 0}, {10, 0}, {10, 5}, {0, 5}, {0, 0}};
    const QVPoint verticalFirst[] = {{0, 0}, {0, 5}, {10, 5}, {10, 0}};
    const QVPoint skewed[] = {{0, 0}, {10, 2}, {12, 7}, {2, 5}};
    const QVPoint eight[] = {{0, 0}, {10, 0}, {10, 5}, {0, 5}, {0, 0}, {0, 0}, {0, 0}, {0, 0}};
    EXPECT_TRUE(qv_pointsFormAxisAlignedRect(horizontalFirst, 5, 0.5f));
    EXPECT_TRUE(qv_pointsFormAxisAlignedRect(verticalFirst, 4, 0.5f));
    EXPECT_FALSE(qv_pointsFormAxisAlignedRect(skewed, 4, 0.5f));
    EXPECT_FALSE(qv_pointsFormAxisAlignedRect(verticalFirst, 3, 0.5f));
    EXPECT_FALSE(qv_pointsFormAxisAlignedRect(eight, 8, 0.5f));

    // The last point of line is off by 0.00001, which is taken as rounding. Two points always lie
    // on one line, so the bent list passes when only its first two are given.
    const QVPoint line[] = {{0, 0}, {1, 1}, {2, 2.00001f}};
    const QVPoint bent[] = {{0, 0}, {1, 1}, {2, 3}};
    EXPECT_TRUE(qv_pointsAreCollinear(line, 3));
    EXPECT_FALSE(qv_pointsAreCollinear(bent, 3));
    EXPECT_TRUE(qv_pointsAreCollinear(bent, 2));
}

TEST(ExporterShared, SegmentsAndWidths)
{
    // The last argument is the largest gap between the two lines. Here they are 0.5 apart and
    // share y 50 to 100, so the result is 50; with a limit of 0.4 the same pair counts as not
    // overlapping and gives 0.
    EXPECT_FLOAT_EQ(qv_parallelSegmentsOverlap(10, 0, 10, 100, 10.5f, 50, 10.5f, 150, 2), 50);
    EXPECT_FLOAT_EQ(qv_parallelSegmentsOverlap(10, 0, 10, 100, 10.5f, 50, 10.5f, 150, 0.4f), 0);
    // The direction of a segment does not matter: 150 to 40 covers 40 to 150, and shares 40 to 100
    // with the first, a length of 60.
    EXPECT_FLOAT_EQ(qv_parallelSegmentsOverlap(0, 5, 100, 5, 150, 5.5f, 40, 5.5f, 2), 60); // horizontal, reversed
    EXPECT_FLOAT_EQ(qv_parallelSegmentsOverlap(0, 5, 100, 5, 100, 5, 140, 5, 2), 0);       // only touching
    EXPECT_FLOAT_EQ(qv_parallelSegmentsOverlap(0, 5, 100, 5, 200, 5, 240, 5, 2), 0);       // apart
    EXPECT_FLOAT_EQ(qv_parallelSegmentsOverlap(0, 0, 10, 10, 0, 1, 10, 11, 2), 0);         // slanted

    EXPECT_FLOAT_EQ(qv_distance(0, 0, 3, 4), 5);
    EXPECT_TRUE(qv_isAxisAlignedSegment(0, 0, 0.05f, 10));
    EXPECT_FALSE(qv_isAxisAlignedSegment(0, 0, 1, 10));
    EXPECT_FLOAT_EQ(qv_transformedLineWidth(2, 1, 0, 0, 1), 2);
    // The matrix would shrink the line to 0.01; the result is held at a minimum of 0.1, so a thin
    // line does not vanish.
    EXPECT_FLOAT_EQ(qv_transformedLineWidth(1, 0.01f, 0, 0, 0.01f), 0.1f);
    // Each edge differs by exactly 0.5 here, so the tolerance itself is still accepted; the next
    // line exceeds it with 0.6 on one edge.
    EXPECT_TRUE(qv_rectsEqualWithTolerance(0, 0, 10, 10, 0.5f, -0.5f, 10.5f, 9.5f, 0.5f));
    EXPECT_FALSE(qv_rectsEqualWithTolerance(0, 0, 10, 10, 0, 0, 10, 10.6f, 0.5f));

    // The first argument picks a factor (0, 1, 2 and 3 in these four rows), and the second is
    // rounded to a quarter before it is multiplied. For 1.13: times 4 is 4.52, rounded 5, so 1.25,
    // and doubled 2.5. Multiplying first would give 2.26 and then 2.25. In the last row 0.125
    // becomes 0.25, times 3 is 0.75.
    EXPECT_FLOAT_EQ(qv_scaledQuarterRound(1, 3.3f), 0);
    EXPECT_FLOAT_EQ(qv_scaledQuarterRound(2, 1.13f), 1.25f);
    EXPECT_FLOAT_EQ(qv_scaledQuarterRound(15, 1.13f), 2.5f);
    EXPECT_FLOAT_EQ(qv_scaledQuarterRound(23, 0.125f), 0.75f); // 0.5 rounds away from zero
    EXPECT_STREQ(qv_boolString(true), "true");
    EXPECT_STREQ(qv_boolString(false), "false");
}

namespace {

// These local records can be passed to the comparison helpers only because those are templates,
// which read the members by name. Renaming a member the helper reads breaks the build of this
// test.
struct TestColor {
    int32_t red, green, blue, alpha;
};

struct TestBorder {
    int32_t style;
    float width;
    TestColor color;
    bool shadow;
    float space;
};

struct TestRunProperties {
    char lang[16];
    char fontNames[9][128];
    bool bold, italic, serif, caps;
    float size, sizeCs;
    TestColor color;
    bool highlighted;
    TestColor highlightColor;
    float spacing, scale;
    int32_t underline, strike, vertAlign;
    bool hidden;
};

// The braces zero every member before the three assignments, so flags start false, unused font
// slots are empty strings, and two copies differ only by what a test changes.
TestRunProperties baseRun()
{
    TestRunProperties run{};
    std::strcpy(run.fontNames[0], "Arial");
    run.size = 12;
    run.color = {10, 20, 30, 255};
    return run;
}

} // namespace

TEST(ExporterShared, RecordEquality)
{
    // Every side of near is off by 4 and is accepted; far has a single side off by 5 and is
    // refused, until the tolerance is given as 6.
    const int32_t a[4] = {10, 20, 30, 40}, near[4] = {14, 16, 34, 36}, far[4] = {15, 20, 30, 40};
    EXPECT_TRUE(qv_intRectsNearlyEqual(a, near));
    EXPECT_FALSE(qv_intRectsNearlyEqual(a, far));
    EXPECT_TRUE(qv_intRectsEqualWithTolerance(a, far, 6));

    const TestBorder border{2, 1.5f, {0, 0, 0, 255}, false, 4};
    TestBorder other = border;
    other.color.red = 4;
    EXPECT_TRUE(qv_lineStylesEqual(border, other));
    other.color.red = 5;
    EXPECT_FALSE(qv_lineStylesEqual(border, other));
    // Starting again from border leaves the shadow as the only difference, so the red value of 5
    // cannot be what makes the next check fail.
    other = border;
    other.shadow = true;
    EXPECT_FALSE(qv_lineStylesEqual(border, other));

    // Cell values may differ by 5 (10 against 15), one more than the rectangles above allow; 6 is
    // too much. The reserved member is set to 99 to show that it takes no part in the comparison.
    const QVCellBorderRecord cell{1, {10, 10, 10, 10}, {0, 0, 0, 255}, 2};
    QVCellBorderRecord cellOther = cell;
    cellOther.reserved = 99;
    cellOther.values[3] = 15;
    EXPECT_TRUE(qv_cellBordersEqual(cell, cellOther));
    cellOther.values[3] = 16;
    EXPECT_FALSE(qv_cellBordersEqual(cell, cellOther));
    cellOther = cell;
    cellOther.kind = 3;
    EXPECT_FALSE(qv_cellBordersEqual(cell, cellOther));

    // A size of 13 against 12 is the edge that still counts as equal. Spacing differs too and is
    // ignored, so equal runs are not necessarily identical ones.
    const TestRunProperties run = baseRun();
    TestRunProperties same = run;
    same.size = 13.0f;                           // within 1.0
    std::strcpy(same.fontNames[4], "SimSun");    // other slots are not compared
    same.spacing = 2;
    EXPECT_TRUE(qv_runPropertiesEqual(run, same));
    // Each row changes one member that must make runs unequal. Run colours are compared exactly,
    // unlike the border colour above: alpha 254 against 255 is enough. The highlight colour counts
    // even while highlighted is false, and the font must match to its end, since "Arial Black"
    // merely begins with "Arial".
    struct Change {
        const char* what;
        void (*apply)(TestRunProperties&);
    } changes[] = {
        {"font", [](TestRunProperties& r) { std::strcpy(r.fontNames[0], "Arial Black"); }},
        {"size", [](TestRunProperties& r) { r.size = 13.5f; }},
        {"colour alpha", [](TestRunProperties& r) { r.color.alpha = 254; }},
        {"highlight", [](TestRunProperties& r) { r.highlighted = true; }},
        {"highlight colour", [](TestRunProperties& r) { r.highlightColor.blue = 1; }},
        {"bold", [](TestRunProperties& r) { r.bold = true; }},
        {"italic", [](TestRunProperties& r) { r.italic = true; }},
        {"underline", [](TestRunProperties& r) { r.underline = 1; }},
        {"strike", [](TestRunProperties& r) { r.strike = 1; }},
        {"vertical alignment", [](TestRunProperties& r) { r.vertAlign = 2; }},
        {"hidden", [](TestRunProperties& r) { r.hidden = true; }},
    };
    for (const Change& change : changes) {
        // A fresh copy for each row keeps the changes from adding up, which would hide a member
        // that is not compared.
        TestRunProperties changed = run;
        change.apply(changed);
        EXPECT_FALSE(qv_runPropertiesEqual(run, changed)) << change.what;
    }
}

TEST(ExporterShared, DashNames)
{
    QVAutoreleaseScope scope;
    // Lengths are judged in line widths, so {8, 2} at width 2 is read as {4, 1}. The two expected
    // names are the same pattern in two vocabularies, chosen by the last argument: 2006 gives the
    // first, 2010 the second.
    struct Case {
        std::initializer_list<double> dashes;
        float width;
        const char* word2006;
        const char* other;
    } cases[] = {
        {{1, 1}, 1, "dot", "dot"},
        {{4, 4}, 1, "dash", "dash"},
        {{4, 1}, 1, "dashdot", "dashDot"}, // the short gap counts as a dot
        {{10, 10}, 1, "longdash", "lgDash"},
        {{2.5}, 1, "shortdash", "sysDash"},
        {{2.5, 0.5}, 1, "shortdashdot", "sysDashDot"},
        {{2.5, 0.5, 1, 0.5}, 1, "shortdashdotdot", "sysDashDotDot"},
        {{0.5, 0.5}, 1, "shortdot", "sysDot"},
        {{10, 1, 1}, 1, "longdashdotdot", "lgDashDotDot"},
        {{8, 2}, 2, "dashdot", "dashDot"}, // relative to the line width
    };
    for (const Case& c : cases) {
        QVArray* dashes = new QVArray();
        for (double length : c.dashes)
            dashes->addObject(length);
        EXPECT_STREQ(qv_dashTypeName(dashes, c.width, 2006), c.word2006);
        EXPECT_STREQ(qv_dashTypeName(dashes, c.width, 2010), c.other);
        dashes->release();
    }
    QVArray* empty = new QVArray();
    EXPECT_EQ(qv_dashTypeName(empty, 1, 2006), nullptr);
    empty->release();
    EXPECT_EQ(qv_dashTypeName(nullptr, 1, 2006), nullptr);
}

// A preset is named only where its lengths, in line widths, are the
// pattern's: a 5.7-point rule dashed 2.8 on, 2.8 off has none.
TEST(ExporterShared, PresetDashesKeepTheLengths)
{
    QVAutoreleaseScope scope;
    // Unlike qv_dashTypeName, which always finds a name for the non-empty patterns above, this
    // helper returns null unless a preset fits. {4, 1.5, 0.5, 1.5} at width 0.5 is {8, 3, 1, 3} in
    // line widths and has a name; {8, 3, 1, 3} at that width is {16, 6, 2, 6} and has none. {4.3,
    // 2.8} is 7.5% and 6.7% away from {4, 3}, while the 5 of {5, 3} is 25% off.
    struct Case {
        std::initializer_list<double> dashes;
        float width;
        const char* vml;
        const char* drawing;
    } cases[] = {
        {{2.83, 2.83}, 5.67f, nullptr, nullptr},
        {{5.67, 5.67}, 5.67f, "shortdot", "sysDot"},
        {{1, 1}, 1, "shortdot", "sysDot"},
        {{3}, 1, nullptr, nullptr}, // 3 on, 3 off
        {{3, 1}, 1, "shortdash", "sysDash"},
        {{4.3, 2.8}, 1, "dash", "dash"}, // within a sixth of 4 and 3
        {{5, 3}, 1, nullptr, nullptr},
        {{8, 3, 1, 3}, 0.5f, nullptr, nullptr},
        {{4, 1.5, 0.5, 1.5}, 0.5f, "longdashdot", "lgDashDot"},
        {{1, 3, 1, 3}, 1, nullptr, nullptr}, // not reduced to its period
    };
    for (const Case& c : cases) {
        QVArray* dashes = new QVArray();
        for (double length : c.dashes)
            dashes->addObject(length);
        // EXPECT_STREQ treats two null pointers as equal and null against a string as a failure,
        // so rows with and without a name share one check.
        EXPECT_STREQ(qv_presetDashOfLengths(dashes, c.width, false), c.vml) << *c.dashes.begin();
        EXPECT_STREQ(qv_presetDashOfLengths(dashes, c.width, true), c.drawing) << *c.dashes.begin();
        dashes->release();
    }
    EXPECT_EQ(qv_presetDashOfLengths(nullptr, 1, false), nullptr);
}

TEST(ExporterShared, WordprocessingMLNamesAlwaysGiveAValidValue)
{
    // The function is part of the row because the fallback differs from one to the next: "none",
    // "auto", "left", "clear" and so on. Several pairs of rows stand on both sides of a table's
    // end, such as 26 and 27 for border styles, and negative indexes are held to the same
    // fallback.
    struct Case {
        const char* (*name)(int32_t);
        int32_t index;
        const char* text;
    } cases[] = {
        {qv_wmlAnchorName, 3, "text"},
        {qv_wmlAnchorName, 4, "none"},
        {qv_wmlBorderStyleName, 26, "thinThickThinSmallGap"},
        {qv_wmlBorderStyleName, 27, "none"},
        {qv_wmlBorderStyleName, -1, "none"},
        {qv_wmlLineRuleName, 2, "exact"},
        {qv_wmlLineRuleName, 3, "auto"},
        {qv_wmlTableLayoutName, 1, "autofit"},
        {qv_wmlTableLayoutName, 2, "fixed"},
        {qv_wmlVMergeName, 2, "restart"},
        {qv_wmlVMergeName, 9, "continue"},
        {qv_wmlShadingPatternName, 10, "solid"},
        {qv_wmlShadingPatternName, 11, "clear"}, // never "start", which is no pattern
        {qv_wmlShadingPatternName, -3, "clear"},
        {qv_wmlHAlignName, 2, "center"},
        {qv_wmlHAlignName, 3, "left"},
        {qv_wmlVAlignName, 2, "bottom"},
        {qv_wmlVAlignName, -1, "top"},
        {qv_wmlWidthTypeName, 3, "pct"},
        {qv_wmlWidthTypeName, 4, "auto"},
        {qv_wmlJustificationName, 4, "distribute"},
        {qv_wmlJustificationName, 7, "left"},  // never null
        {qv_wmlJustificationName, -1, "left"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(c.name(c.index), c.text) << c.text << " at " << c.index;
}

// The written font name: a subset tag never reaches a document, and style
// words go only where the run says the style itself.
TEST(OutputFontName, SubsetTagsAndStyleWords)
{
    struct Case {
        const char* name;
        const char* untagged;
    };
    // A tag is six capital letters and a plus sign; three letters are part of the name.
    const Case tags[] = {
        {"CAAAAA+LiberationSerif", "LiberationSerif"},
        {"LiberationSerif", "LiberationSerif"},
        {"abcdef+Lower", "abcdef+Lower"}, // not a tag: small letters
        {"ABC+Short", "ABC+Short"},
        {"ABCDEF+", "ABCDEF+"}, // a tag with no name after it stays
    };
    for (const Case& c : tags)
        EXPECT_EQ(qv::qv_fontNameWithoutSubsetTag(c.name), c.untagged) << c.name;

    struct Style {
        const char* face;
        bool bold, italic;
        const char* written;
    };
    // "Arial Bold" loses its style word when the run is bold, but keeps it when it is not, since
    // the weight would otherwise be lost. "Regular" adds nothing and goes without any flag. A
    // style may follow a hyphen as well as a space.
    const Style styles[] = {
        {"Liberation Serif", true, true, "Liberation Serif"},
        {"Arial Bold", true, false, "Arial"},
        {"Arial Bold", false, false, "Arial Bold"},
        {"Times Regular", false, false, "Times"},
        {"Palatino-BoldItalic", true, true, "Palatino"},
    };
    for (const Style& s : styles)
        EXPECT_EQ(qv::qv_outputFontName(s.face, s.bold, s.italic), s.written) << s.face;
}
