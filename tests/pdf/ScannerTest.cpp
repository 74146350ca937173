// The scanner: cancel callback, page statuses, the text pipeline and
// ActualText spans, path filters and splitting, the per-page image cache and
// the font-name preparation.
#include <gtest/gtest.h>

#include <cairo.h>

#include <atomic>
#include <filesystem>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <Object.h>
#include <Dict.h>
#include <Gfx.h>
#include <GfxFont.h>
#include <goo/GooString.h>
#include <GfxState.h>
#include <Stream.h>

#include "FontTestSupport.h"
#include "RecordingDelegate.h"
#include "foundation/QVDictionary.h"
#include "foundation/QVFileUtil.h"
#include "image/XPDFImageKitScannerExporter.h"
#include "pdf/GfxFontExtension.h"

using scantest::Event;
using scantest::PdfWriter;
using scantest::RecordingDelegate;
using scantest::ScanRun;

namespace {

// Writes a small file per export and counts the calls; the scanner's cache
// decides how often it is asked.
class CountingExporter : public qv::XPDFScannerImageExporter {
public:
    // One counter for each export method, so that a test sees both how often and by which route
    // the scanner asked.
    int images = 0, masks = 0, masked = 0, softMasked = 0;
    std::vector<std::string> names;
    // The drawn size (width, height) the scanner told for each image export.
    std::vector<std::pair<float, float>> drawnSizes;

    // The stream and colour map are ignored, which is why the tests can pass null for both.
    // drawnWidth and drawnHeight are inherited members, and their values at the moment of the call
    // are kept.
    qv::QVString* exportImage(Stream*, int, int, GfxImageColorMap*, const char* name,
                              const qv::QVString* folder) override
    {
        ++images;
        drawnSizes.emplace_back(drawnWidth, drawnHeight);
        return write(name, folder);
    }
    qv::QVString* exportImageMask(Stream*, int, int, GfxImageColorMap*, bool, const GfxRGB*, const char* name,
                                  const qv::QVString* folder) override
    {
        ++masks;
        return write(name, folder);
    }
    qv::QVString* exportImageMasked(Stream*, int, int, GfxImageColorMap*, Stream*, int, int, GfxImageColorMap*,
                                    const char* name, const qv::QVString* folder) override
    {
        ++masked;
        return write(name, folder);
    }
    qv::QVString* exportImageMaskedSoft(Stream*, int, int, GfxImageColorMap*, Stream*, int, int,
                                        GfxImageColorMap*, const char* name, const qv::QVString* folder) override
    {
        ++softMasked;
        return write(name, folder);
    }

private:
    // The name is noted before the file is opened, so names also counts an export whose file could
    // not be made. Such an export returns null.
    qv::QVString* write(const char* name, const qv::QVString* folder)
    {
        names.push_back(name);
        // The running number keeps files apart when a name returns: the first export of Im1 writes
        // IMG_Im1_1.PNG and a second one IMG_Im1_2.PNG.
        qv::QVString* path = qv::QVString::stringWithFormat("%s/IMG_%s_%zu.PNG", folder->bytes, name, names.size());
        FILE* file = std::fopen(path->bytes, "wb");
        if (!file)
            return nullptr;
        std::fputs("x", file);
        std::fclose(file);
        return path;
    }
};

// Most tests call the scanner's callbacks directly on m_state, in place of Poppler's interpreter,
// and then look at what reached m_delegate and m_exporter.
class ScannerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        pdftest::ensureGlobalParams();
        m_output = qv::QVString::stringWithCString(m_folder.file("out").c_str());
        // The retain is paired with the release in TearDown, so the string does not depend on the
        // autorelease scope.
        m_output->retain();
        PDFRectangle box(0, 0, 200, 200);
        // At 72 dpi one page unit is one device unit, so the sizes and matrices a test sets come
        // back as the same numbers.
        m_state.reset(qv::GfxStateExtension::createPageState(72, 72, &box, 0, true));
    }
    void TearDown() override { m_output->release(); }

    std::unique_ptr<qv::XPDFScanner> makeScanner()
    {
        // The scanner is given pointers to the fixture's members. The tests keep it in a local
        // variable, so it is gone before those members are.
        auto scanner = std::make_unique<qv::XPDFScanner>(&m_delegate, m_output, &m_cancel);
        scanner->setImageExporter(&m_exporter);
        return scanner;
    }
    // Shows one character with the given code points and advance.
    void showGlyph(qv::XPDFScanner& scanner, std::vector<Unicode> codes, double dx, double dy)
    {
        // Passes the advance as it stands, with no font or text matrix involved; an empty vector
        // arrives as a length of 0.
        scanner.xpdf_callBack_didScanText(m_state.get(), codes.data(), static_cast<int>(codes.size()), dx, dy);
    }
    // Adds one closed subpath of five elements to the state's path without clearing what is there.
    // With positive w and h it goes right first and then up, and the splitting test depends on
    // that direction.
    void rect(double x, double y, double w, double h)
    {
        m_state->moveTo(x, y);
        m_state->lineTo(x + w, y);
        m_state->lineTo(x + w, y + h);
        m_state->lineTo(x, y + h);
        m_state->closePath();
    }

    // Declared first so that it is destroyed last, after the state, the delegate and the exporter.
    qv::QVAutoreleaseScope m_pool;
    pdftest::ScratchFolder m_folder;
    qv::QVString* m_output = nullptr;
    std::unique_ptr<qv::GfxStateExtension> m_state;
    RecordingDelegate m_delegate;
    CountingExporter m_exporter;
    std::atomic<bool> m_cancel{false};
};

TEST_F(ScannerTest, CancelCallbackAnswersFromTheFlag)
{
    // No scanner at all counts as cancelled, while a scanner without a flag is never cancelled.
    EXPECT_EQ(qv::XPDFScanner_Callback_isCancelled(nullptr), 1);
    qv::XPDFScanner noFlag(&m_delegate, m_output, nullptr);
    EXPECT_EQ(qv::XPDFScanner_Callback_isCancelled(&noFlag), 0);
    auto scanner = makeScanner();
    EXPECT_EQ(qv::XPDFScanner_Callback_isCancelled(scanner.get()), 0);
    // The flag is changed after the scanner was made, so the callback has to read it anew on each
    // call and not keep its first value.
    m_cancel = true;
    EXPECT_EQ(qv::XPDFScanner_Callback_isCancelled(scanner.get()), 1);
}

TEST_F(ScannerTest, ConstructorMakesTheMediaFolder)
{
    // Nothing is scanned here: the constructor alone has to make the folder, so that it is there
    // before the first export.
    auto scanner = makeScanner();
    EXPECT_TRUE(std::filesystem::is_directory(m_folder.file("out/tempMedia")));
    EXPECT_STREQ(scanner->mediaFolder->bytes, m_folder.file("out/tempMedia").c_str());
}

TEST_F(ScannerTest, NoPageGivesMinusOneAndAFreshImageCache)
{
    auto scanner = makeScanner();
    qv::QVDictionary* before = scanner->imageCache;
    // The extra reference keeps the old cache alive. If it were freed, the new one could be
    // allocated at the same address and the comparison of pointers below would mean nothing.
    before->retain();
    // Even a call without a page replaces the cache. The image test further down uses this to
    // begin a new page without a file.
    EXPECT_EQ(scanner->scanPageAtIndex(nullptr, 0, false, false), qv::kXPDFScanNoPage);
    EXPECT_NE(scanner->imageCache, before);
    EXPECT_EQ(scanner->imageCache->count(), 0);
    before->release();
}

// Each row is one call of the text callback, and gives either exactly one event or none.
TEST_F(ScannerTest, GlyphTextPipeline)
{
    auto scanner = makeScanner();
    struct Row {
        std::vector<Unicode> codes;
        double dx, dy;
        const char* expected;  // null: dropped
    };
    // The last two rows lie on either side of the 16 byte limit, which counts UTF-8 bytes and not
    // characters: eight letters take 8 bytes and pass, five code points of 4 bytes each take 20
    // and are dropped whole, not cut. The rows for tabs and control characters show that these
    // turn into a single blank, even when there are two of them.
    const Row rows[] = {
        {{'A'}, 6, 0, "A"},
        {{0x0338}, 0, 0, "\xCC\xB8"},     // no advance: drawn over the next glyph
        {{' '}, 0, 0, nullptr},           // a blank without advance shows nothing
        {{0x200B}, 0, 0, nullptr},        // nor does a zero-width space
        {{'B'}, 0.5, -3, "B"},
        {{0x3042}, 0, -12, "\xE3\x81\x82"},  // vertical text moves down
        {{'C'}, -4, 0, "C"},              // a backward advance
        {{0x09}, 3, 0, " "},
        {{0x01, 0x02}, 3, 0, " "},        // control characters only
        {{}, 3, 0, nullptr},
        {{0xD800}, 3, 0, nullptr},        // a lone surrogate has no text
        {{'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'}, 3, 0, "abcdefgh"},
        {{0x1F600, 0x1F600, 0x1F600, 0x1F600, 0x1F600}, 3, 0, nullptr},  // more than 16 bytes
    };
    for (const Row& row : rows) {
        // One scanner serves all rows, so the events of the row before have to go first.
        m_delegate.events.clear();
        showGlyph(*scanner, row.codes, row.dx, row.dy);
        if (!row.expected) {
            EXPECT_TRUE(m_delegate.events.empty()) << m_delegate.listing();
            continue;
        }
        ASSERT_EQ(m_delegate.events.size(), 1u) << row.expected;
        EXPECT_EQ(m_delegate.events[0].text, row.expected);
        // The advance is delivered unchanged, with its sign, for dropped text is the only case in
        // which it decides anything here.
        EXPECT_FLOAT_EQ(m_delegate.events[0].dx, static_cast<float>(row.dx));
        EXPECT_FLOAT_EQ(m_delegate.events[0].dy, static_cast<float>(row.dy));
    }
}

TEST_F(ScannerTest, TextInsideAnInvisibleFormIsDropped)
{
    auto scanner = makeScanner();
    // The value is small but not zero, so nearly invisible has to count as invisible. The state's
    // own fill opacity is left alone, which makes the form's opacity the only reason for the drop.
    m_state->formFillOpacity = 0.005f;
    showGlyph(*scanner, {'A'}, 5, 0);
    EXPECT_TRUE(m_delegate.events.empty());
}

TEST_F(ScannerTest, ActualTextIsDeliveredOncePerSpanWhateverItsLength)
{
    auto scanner = makeScanner();
    std::vector<Unicode> fi = {'f', 'i'};
    // Four glyphs follow and two events are expected: the first glyph with an advance carries the
    // whole replacement, the next one in the span is swallowed, and after the end a glyph shows
    // its own text again.
    scanner->xpdf_callBack_didBeginMarkedContent_ActualText(m_state.get(), fi.data(), 2);
    showGlyph(*scanner, {0xFB01}, 0, 0);  // no advance: not the carrier
    showGlyph(*scanner, {0xFB01}, 5, 0);
    showGlyph(*scanner, {'x'}, 5, 0);
    scanner->xpdf_callBack_didEndMarkedContent_ActualText(m_state.get());
    showGlyph(*scanner, {'y'}, 5, 0);
    ASSERT_EQ(m_delegate.events.size(), 2u) << m_delegate.listing();
    EXPECT_EQ(m_delegate.events[0].text, "fi");
    EXPECT_EQ(m_delegate.events[1].text, "y");

    // A replacement far longer than one glyph's 16 bytes keeps its span.
    m_delegate.events.clear();
    // The sentence has 55 bytes, well over the 16 that a single glyph's text may have. That limit
    // must not be applied to a replacement, or the span would lose its text.
    const std::string sentence = "Replacement text that is much longer than sixteen bytes";
    // The sentence is plain ASCII, so each char is one code point.
    std::vector<Unicode> codes(sentence.begin(), sentence.end());
    scanner->xpdf_callBack_didBeginMarkedContent_ActualText(m_state.get(), codes.data(),
                                                            static_cast<int>(codes.size()));
    EXPECT_TRUE(scanner->hasActualText());
    showGlyph(*scanner, {'R'}, 5, 0);
    showGlyph(*scanner, {'e'}, 5, 0);
    scanner->xpdf_callBack_didEndMarkedContent_ActualText(m_state.get());
    // The end of the span clears the replacement, so it cannot leak into the text that follows.
    EXPECT_FALSE(scanner->hasActualText());
    ASSERT_EQ(m_delegate.events.size(), 1u) << m_delegate.listing();
    // Two glyphs were shown, but the sentence arrives once and in one piece.
    EXPECT_EQ(m_delegate.events[0].text, sentence);
}

TEST_F(ScannerTest, ActualTextSpanThroughTheInterpreter)
{
    // The Span's code points reach the scanner; an MCID does not change the
    // span's end.
    PdfWriter writer;
    // The first span is closed by EMC and the second has none. The second string is UTF-16 with a
    // byte order mark: after FEFF come 0041 and 0042, the letters A and B.
    writer.addPage("/Span << /ActualText (AB) /MCID 3 >> BDC EMC /Span << /ActualText <FEFF00410042> >> BDC");
    const std::string path = m_folder.file("span.pdf");
    ASSERT_TRUE(writer.write(path));
    auto doc = pdftest::openPdf(path);
    auto scanner = makeScanner();
    ASSERT_EQ(scanner->scanPageAtIndex(doc->getPage(1), 0, false, false), qv::kXPDFScanDone);
    // The second span is left open at the end of the page.
    ASSERT_TRUE(scanner->hasActualText());
    // The page shows no glyph that could carry the replacement, so it is still waiting in the
    // scanner, already decoded to code points and without the byte order mark.
    EXPECT_EQ(scanner->actualText(), (std::vector<Unicode>{'A', 'B'}));
}

// A path with many subpaths may be delivered as one event per subpath. This test fixes when that
// happens and when the path has to stay whole.
TEST_F(ScannerTest, PathFiltersAndSplitting)
{
    auto scanner = makeScanner();
    // Builds a new path, sends it through the callback and returns the number of events. Path and
    // events are both cleared first, so the runs do not add up.
    const auto run = [&](const std::function<void()>& build, bool stroke, bool fill, bool eo) {
        m_state->clearPath();
        build();
        m_delegate.events.clear();
        scanner->xpdf_callBack_didScanPath(m_state.get(), stroke, fill, eo);
        return m_delegate.events.size();
    };
    // 20 rectangles of 20 x 15 in a 400 x 300 grid, all drawn the same way.
    const auto grid = [&](double rowHeight) {
        // Five columns 80 apart and four rows, since i / 5 is an integer division. With rowHeight
        // 300 the rows are 75 apart and each rectangle is 37.5 high; with 4.5 they are 1.125 apart
        // and 0.5625 high, so the whole grid is under 4 units high.
        for (int i = 0; i < 20; ++i)
            rect((i % 5) * 80.0, (i / 5) * rowHeight / 4, 20, rowHeight / 4 * 0.5);
    };
    EXPECT_EQ(run([&] { grid(300); }, false, true, false), 20u);
    for (const Event& e : m_delegate.events)
        EXPECT_EQ(e.elementCount, 5);  // moveTo, three lineTos, close
    // The same 20 rectangles in a very flat grid stay one path.
    EXPECT_EQ(run([&] { grid(4.5); }, false, true, false), 1u);
    // Filled and stroked at once the grid stays whole, though either one alone splits it.
    EXPECT_EQ(run([&] { grid(300); }, true, true, false), 1u);
    EXPECT_EQ(run([&] { grid(300); }, true, false, false), 20u);
    // One rectangle in the other direction: whole, unless filled even-odd.
    const auto mixed = [&] {
        // The extra rectangle goes up first and then right, against the direction of rect(). Under
        // the nonzero rule the direction takes part in deciding what is filled, so the subpaths
        // cannot be treated one by one; the even-odd rule ignores direction, and the split gives
        // 20 + 1 = 21 events.
        grid(300);
        m_state->moveTo(500, 0);
        m_state->lineTo(500, 10);
        m_state->lineTo(510, 10);
        m_state->lineTo(510, 0);
        m_state->closePath();
    };
    EXPECT_EQ(run(mixed, false, true, false), 1u);
    EXPECT_EQ(run(mixed, false, true, true), 21u);
    // A curve is never split.
    EXPECT_EQ(run([&] {
                  // The grid alone would give 20 events; the one curve added to it keeps
                  // everything together.
                  grid(300);
                  m_state->moveTo(0, 0);
                  m_state->curveTo(10, 10, 20, 10, 30, 0);
              },
              false, true, false),
              1u);
    // Nothing without a subpath.
    EXPECT_EQ(run([&] { m_state->moveTo(1, 1); }, true, false, false), 0u);
}

TEST_F(ScannerTest, PathOpacityAndNonMarkingRules)
{
    auto scanner = makeScanner();
    // The opacities go into the state, the two flags into the callback; delivered tells whether
    // one event or none is expected.
    struct Row {
        double fillOpacity, strokeOpacity;
        bool stroke, fill;
        bool delivered;
    };
    // Only the opacity of an operation that is really asked for counts. Stroke and fill at 0.0 and
    // 1.0 are delivered because the stroke shows; a stroke alone at 0.005 is dropped although the
    // fill opacity is 1. The last row asks for neither, and such a path is delivered even with
    // both opacities at 0.
    const Row rows[] = {
        {0.0, 1.0, true, true, true},   {0.0, 0.0, true, true, false}, {1.0, 0.005, true, false, false},
        {0.005, 1.0, false, true, false}, {0.005, 1.0, true, false, true}, {0.0, 0.0, false, false, true},
    };
    for (const Row& row : rows) {
        // The path and both opacities are set afresh for each row, because all rows share one
        // state.
        m_state->clearPath();
        rect(0, 0, 10, 10);
        m_state->state()->setFillOpacity(row.fillOpacity);
        m_state->state()->setStrokeOpacity(row.strokeOpacity);
        m_delegate.events.clear();
        scanner->xpdf_callBack_didScanPath(m_state.get(), row.stroke, row.fill, false);
        EXPECT_EQ(m_delegate.events.size(), row.delivered ? 1u : 0u)
            << row.fillOpacity << " " << row.strokeOpacity << " " << row.stroke << row.fill;
    }
    // Both opacities go back to 1, so that only the form's opacity can be the reason for the drop
    // below.
    m_state->state()->setFillOpacity(1);
    m_state->state()->setStrokeOpacity(1);
    m_state->formFillOpacity = 0;
    m_delegate.events.clear();
    scanner->xpdf_callBack_didScanPath(m_state.get(), true, false, false);
    EXPECT_TRUE(m_delegate.events.empty());
}

TEST_F(ScannerTest, SkipGraphicsKeepsPathsOnly)
{
    auto scanner = makeScanner();
    // The flag is set directly because no page is scanned; a scan receives it as an argument of
    // scanPageAtIndex.
    scanner->skipGraphics = true;
    rect(0, 0, 10, 10);
    scanner->xpdf_callBack_didScanPath(m_state.get(), true, false, false);
    scanner->xpdf_callBack_didScanPathPattern(m_state.get(), false, true, false, "Pattern");
    scanner->xpdf_callBack_didScanShadingFill(m_state.get(), nullptr, "Sh");
    Object ref = Object(Ref{12, 0});
    scanner->xpdf_callBack_didScanImage(m_state.get(), &ref, nullptr, 4, 4, nullptr, nullptr, false, "Im1");
    // Of the four calls only the plain path arrives. The exporter is not asked either, so no file
    // is written for a picture that nobody gets.
    ASSERT_EQ(m_delegate.events.size(), 1u);
    EXPECT_EQ(m_delegate.events[0].kind, "path");
    EXPECT_EQ(m_exporter.images, 0);
}

TEST_F(ScannerTest, ImagesAreExportedOncePerObjectAndPage)
{
    auto scanner = makeScanner();
    Object im1 = Object(Ref{12, 0});
    Object other = Object(Ref{13, 0});
    // The same image three times: one export, the same object each time,
    // with the transform of its first use.
    for (int i = 0; i < 3; ++i) {
        // The null stream is no obstacle, as the counting exporter does not read it.
        scanner->xpdf_callBack_didScanImage(m_state.get(), &im1, nullptr, 640, 480, nullptr, nullptr, false,
                                            "Im1");
        // Doubles the matrix after each use, so the three uses are drawn at scales 1, 2 and 4.
        m_state->concatCTM(2, 0, 0, 2, 5, 5);
    }
    // Another object under the same key (a form's Im1 of another parent).
    scanner->xpdf_callBack_didScanImage(m_state.get(), &other, nullptr, 10, 10, nullptr, nullptr, false, "Im1");
    // Inline images: each one is its own picture.
    scanner->xpdf_callBack_didScanImage(m_state.get(), nullptr, nullptr, 2, 2, nullptr, nullptr, true, "Inline");
    // An inline image has no reference to be recognised by, so even the same size and name must
    // not find the picture before it.
    scanner->xpdf_callBack_didScanImage(m_state.get(), nullptr, nullptr, 2, 2, nullptr, nullptr, true, "Inline");
    // Six calls lead to four exports: one for the three uses of im1, one for the other object and
    // one for each inline image.
    EXPECT_EQ(m_exporter.images, 4);
    ASSERT_EQ(m_delegate.count("image"), 6u);
    const auto& events = m_delegate.events;
    EXPECT_EQ(events[0].image, events[1].image);
    EXPECT_EQ(events[0].image, events[2].image);
    EXPECT_NE(events[0].image, events[3].image);
    // At the third use the state's scale is already 4, but the shared object still has the 1 of
    // its first use. Whoever needs the current placement has to take it from the state, which the
    // event's ctm records.
    EXPECT_FLOAT_EQ(events[2].imageTransform.a, 1);
    EXPECT_FLOAT_EQ(events[0].imageWidth, 640);
    EXPECT_FLOAT_EQ(events[0].imageHeight, 480);
    EXPECT_EQ(events[0].imageName, "Im1");
    EXPECT_EQ(events[3].imageName, "Im1");  // file names keep the key
    // Both inline images carry the same name, so only separate files keep the second from
    // replacing the first.
    EXPECT_NE(events[4].imagePath, events[5].imagePath);

    // A new page starts with an empty cache.
    scanner->scanPageAtIndex(nullptr, 1, false, false);
    // The same reference as at the start is exported again, since the scan without a page has
    // emptied the cache.
    scanner->xpdf_callBack_didScanImage(m_state.get(), &im1, nullptr, 640, 480, nullptr, nullptr, false, "Im1");
    EXPECT_EQ(m_exporter.images, 5);
}

// An image of more samples than the exporter may write at full size is
// written for the size it is drawn at, which the exporter is told: drawn at
// another size it is another picture. Smaller images stay one picture.
TEST_F(ScannerTest, HugeImagesAreOnePicturePerDrawnSize)
{
    auto scanner = makeScanner();
    Object huge = Object(Ref{30, 0});
    Object small = Object(Ref{31, 0});
    // An image fills the unit square, so this matrix draws it 216 wide and 259.2 high.
    m_state->concatCTM(216, 0, 0, 259.2, 100, 300);
    for (int i = 0; i < 2; ++i) {
        // The huge image has 9000 x 10400 = 93.6 million samples, the small one 900 x 1040 =
        // 936,000. Drawn twice at the same size, each is exported once.
        scanner->xpdf_callBack_didScanImage(m_state.get(), &huge, nullptr, 9000, 10400, nullptr, nullptr, false, "Im1");
        scanner->xpdf_callBack_didScanImage(m_state.get(), &small, nullptr, 900, 1040, nullptr, nullptr, false, "Im2");
    }
    // Multiplies the scale, so the next two calls draw at 432 x 518.4.
    m_state->concatCTM(2, 0, 0, 2, 0, 0);
    scanner->xpdf_callBack_didScanImage(m_state.get(), &huge, nullptr, 9000, 10400, nullptr, nullptr, false, "Im1");
    scanner->xpdf_callBack_didScanImage(m_state.get(), &small, nullptr, 900, 1040, nullptr, nullptr, false, "Im2");
    // The huge image is exported at both sizes and the small one once: 2 + 1 = 3.
    EXPECT_EQ(m_exporter.images, 3);
    ASSERT_EQ(m_exporter.drawnSizes.size(), 3u);
    EXPECT_FLOAT_EQ(m_exporter.drawnSizes[0].first, 216);
    EXPECT_FLOAT_EQ(m_exporter.drawnSizes[0].second, 259.2f);
    // Entry 1 belongs to the small image, so the second export of the huge one is entry 2: 2 x 216
    // = 432.
    EXPECT_FLOAT_EQ(m_exporter.drawnSizes[2].first, 432);
    ASSERT_EQ(m_delegate.count("image"), 6u);
    // Huge and small alternate in the events: 0, 2 and 4 are the huge image, with 4 at the doubled
    // size; 1, 3 and 5 are the small one.
    EXPECT_EQ(m_delegate.events[0].image, m_delegate.events[2].image);
    EXPECT_NE(m_delegate.events[0].image, m_delegate.events[4].image);
    EXPECT_EQ(m_delegate.events[1].image, m_delegate.events[5].image);
}

TEST_F(ScannerTest, StencilMaskIsExportedPerFillColour)
{
    auto scanner = makeScanner();
    Object mask = Object(Ref{20, 0});
    // Poppler's colour components are fixed-point numbers in which 65536 stands for 1.0, so this
    // is full red.
    const GfxRGB red = {65536, 0, 0};
    const GfxRGB blue = {0, 0, 65536};
    scanner->xpdf_callBack_didScanImageMask(m_state.get(), &mask, nullptr, 8, 8, nullptr, false, false, red, "Im2");
    scanner->xpdf_callBack_didScanImageMask(m_state.get(), &mask, nullptr, 8, 8, nullptr, false, false, blue, "Im2");
    scanner->xpdf_callBack_didScanImageMask(m_state.get(), &mask, nullptr, 8, 8, nullptr, false, false, red, "Im2");
    // A stencil mask has no colours of its own and is painted in the current fill colour, so the
    // colour belongs to the picture's identity. The third call is red again and finds the first
    // picture.
    EXPECT_EQ(m_exporter.masks, 2);
    ASSERT_EQ(m_delegate.count("image"), 3u);
    EXPECT_NE(m_delegate.events[0].image, m_delegate.events[1].image);
    EXPECT_EQ(m_delegate.events[0].image, m_delegate.events[2].image);
    // A stencil mask's picture carries no sample size.
    EXPECT_FLOAT_EQ(m_delegate.events[0].imageWidth, 0);
}

TEST_F(ScannerTest, ImageVisibilityAndKeys)
{
    auto scanner = makeScanner();
    Object im = Object(Ref{30, 0});
    // A picture in an invisible form is not even exported, so it costs no file.
    m_state->formFillOpacity = 0;
    scanner->xpdf_callBack_didScanImage(m_state.get(), &im, nullptr, 4, 4, nullptr, nullptr, false, "Depth1_Fm0_Im1");
    EXPECT_EQ(m_exporter.images, 0);
    m_state->formFillOpacity = 1;
    // The same object is shown again, now visible: the dropped call before must not have left
    // anything in the cache that would prevent this export.
    scanner->xpdf_callBack_didScanImage(m_state.get(), &im, nullptr, 4, 4, nullptr, nullptr, false, "Im/../1");
    ASSERT_EQ(m_exporter.names.size(), 1u);
    // The exporter puts the name into a file path, where a slash would lead to another folder.
    EXPECT_EQ(m_exporter.names[0].find('/'), std::string::npos);  // a file-name-safe key
}

// The real image kit writes the picture of a cairo-made image once.
TEST_F(ScannerTest, ImageKitExportOfACairoImage)
{
    const std::string path = m_folder.file("image.pdf");
    ASSERT_TRUE(pdftest::makeCairoPdf(path, 100, 100, {[](cairo_t* cr) {
        // A 6 x 4 picture painted in one colour; cairo embeds it in the PDF as an image XObject.
        cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 6, 4);
        cairo_t* icr = cairo_create(image);
        cairo_set_source_rgb(icr, 1, 0, 0);
        cairo_paint(icr);
        cairo_destroy(icr);
        cairo_set_source_surface(cr, image, 10, 10);
        cairo_paint(cr);
        // The surface may be given up here, because the context holds its own reference to its
        // source.
        cairo_surface_destroy(image);
    }}));
    auto doc = pdftest::openPdf(path);
    ASSERT_TRUE(doc);
    // Find the image XObject, wherever cairo put it (page or form).
    Object ref, stream;
    // A std::function and not auto, since the lambda calls itself for the resources of nested
    // forms. It stops at the first image and leaves its results in ref and stream.
    std::function<bool(Dict*)> find = [&](Dict* resources) {
        Object xobjects = resources ? resources->lookup("XObject") : Object(objNull);
        if (!xobjects.isDict())
            return false;
        for (int i = 0; i < xobjects.dictGetLength(); ++i) {
            Object value = xobjects.dictGetVal(i);
            if (!value.isStream())
                continue;
            Object subtype = value.streamGetDict()->lookup("Subtype");
            if (subtype.isName("Image")) {
                // dictGetVal above follows the reference to the stream, while the NF variant
                // returns the reference itself. The scanner needs the latter to recognise the
                // object when it comes again.
                ref = xobjects.dictGetValNF(i).copy();
                stream = std::move(value);
                return true;
            }
            Object inner = value.streamGetDict()->lookup("Resources");
            if (inner.isDict() && find(inner.getDict()))
                return true;
        }
        return false;
    };
    ASSERT_TRUE(find(doc->getPage(1)->getResourceDict()));
    Dict* dict = stream.streamGetDict();
    const int width = dict->lookup("Width").getInt();
    const int height = dict->lookup("Height").getInt();
    Object decode(objNull);
    // A null Decode stands for the default range. The colour map takes over the colour space, so
    // nothing here deletes it.
    GfxImageColorMap colorMap(8, &decode, new GfxDeviceRGBColorSpace());

    // Declared before the scanner so that it is destroyed after it, as the scanner holds a pointer
    // to it.
    qv::XPDFImageKitScannerExporter kit;
    qv::XPDFScanner scanner(&m_delegate, m_output, &m_cancel);
    scanner.setImageExporter(&kit);
    for (int i = 0; i < 2; ++i)
        scanner.xpdf_callBack_didScanImage(m_state.get(), &ref, stream.getStream(), width, height, &colorMap,
                                           nullptr, false, "Im1");
    ASSERT_EQ(m_delegate.count("image"), 2u);
    EXPECT_TRUE(std::filesystem::exists(m_delegate.events[0].imagePath));
    // A find result of 0 means that the path starts with this text; the rest of the file name is
    // left open.
    EXPECT_EQ(m_delegate.events[0].imagePath.find(m_folder.file("out/tempMedia/IMG_Im1")), 0u)
        << m_delegate.events[0].imagePath;
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(m_folder.file("out/tempMedia")))
        files += entry.is_regular_file();
    // Two deliveries but one file: the second use came from the scanner's cache.
    EXPECT_EQ(files, 1u);
}

TEST_F(ScannerTest, ExceptionsBecomeStatusesAndEarlierEventsStay)
{
    PdfWriter writer;
    // Two separate fills make two path events, so an exception at the second leaves one finished
    // event before it.
    writer.addPage("0 0 5 5 re f 10 10 5 5 re f");
    const std::string path = m_folder.file("throw.pdf");
    ASSERT_TRUE(writer.write(path));
    auto doc = pdftest::openPdf(path);
    struct Row {
        std::function<void()> raise;
        int status;
    };
    // The last row throws an int, which no handler for std::exception catches, so the scanner
    // needs a catch for everything else as well.
    const Row rows[] = {
        {[] { throw std::bad_alloc(); }, qv::kXPDFScanOutOfMemory},
        {[] { throw qv::XPDFFileError("disk"); }, qv::kXPDFScanFileError},
        {[] { throw std::runtime_error("other"); }, qv::kXPDFScanOtherError},
        {[] { throw 42; }, qv::kXPDFScanOtherError},
    };
    for (const Row& row : rows) {
        RecordingDelegate delegate;
        int calls = 0;
        delegate.onEvent = [&](const Event&) {
            // The throw starts inside the delegate and has to pass up through Poppler's
            // interpreter to reach scanPageAtIndex, which turns it into a status.
            if (++calls == 2)
                row.raise();
        };
        qv::XPDFScanner scanner(&delegate, m_output, nullptr);
        EXPECT_EQ(scanner.scanPageAtIndex(doc->getPage(1), 0, false, false), row.status);
        // Both events remain, the one that threw included, because the delegate stores an event
        // before it calls onEvent.
        EXPECT_EQ(delegate.events.size(), 2u);
    }
}

TEST(ScannerFontName, Preparation)
{
    // base is the name without its subset prefix, otherwise untouched; prepared is the form with
    // blanks for hyphens and without a trailing number.
    struct Row {
        const char* name;
        const char* prepared;
        const char* base;
    };
    // The prefix ends at the first plus sign, whatever its length: "A+B+C*D" loses "A+", keeps the
    // second plus, and drops the asterisk only in the prepared name. A name that is nothing but a
    // hyphen and digits is prepared to an empty string, so callers have to expect one.
    const Row rows[] = {
        {"ABCDEF+Times-Bold-123", "Times Bold", "Times-Bold-123"},
        {"MyFont-", "MyFont", "MyFont-"},
        {"Arial-BoldMT", "Arial BoldMT", "Arial-BoldMT"},
        {"A+B+C*D", "B+CD", "B+C*D"},
        {"Plain", "Plain", "Plain"},
        {"-12", "", "-12"},
    };
    for (const Row& row : rows) {
        std::string base;
        EXPECT_EQ(qv::XPDFScanner_PrepareFontName(row.name, &base), row.prepared) << row.name;
        EXPECT_EQ(base, row.base) << row.name;
    }
}

TEST_F(ScannerTest, FontIsMappedOnceAndCourierBecomesCourierNew)
{
    PdfWriter writer;
    // Courier is one of the standard 14 fonts of PDF, so the dictionary can do without widths and
    // a descriptor.
    writer.addPage("", "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Courier >> >> >>");
    const std::string path = m_folder.file("font.pdf");
    ASSERT_TRUE(writer.write(path));
    auto doc = pdftest::openPdf(path);
    auto scanner = makeScanner();
    ASSERT_EQ(scanner->scanPageAtIndex(doc->getPage(1), 0, false, false), qv::kXPDFScanDone);
    GfxResources resources(doc->getXRef(), doc->getPage(1)->getResourceDict(), nullptr);
    std::shared_ptr<GfxFont> font = resources.lookupFont("F1");
    ASSERT_TRUE(font);
    // The empty page shows no text and so never selects the font; the callback is called by hand.
    scanner->xpdf_callBack_didScanFont(m_state.get(), font.get(), 12);
    qv::GfxFontExtension* extension = scanner->fontExtensionTable()->find(*font);
    ASSERT_NE(extension, nullptr);
    ASSERT_TRUE(extension->replaceFontName.has_value());
    // Courier New keeps its name (Liberation Mono measures it).
    EXPECT_EQ(*extension->replaceFontName, "Courier New");
    EXPECT_EQ(scanner->fontNameForFont(*font), "Courier New");
    // Once mapped, a font is not mapped again.
    extension->replaceFontName = "Kept";
    scanner->xpdf_callBack_didScanFont(m_state.get(), font.get(), 12);
    EXPECT_EQ(*extension->replaceFontName, "Kept");
}

TEST_F(ScannerTest, FontsAreNamedByTheirStandardFaceOrAnInstalledFaceOfTheirKind)
{
    // A family of the standard faces with metric twins, or a metric clone of
    // one, keeps its standard name in every weight and slant (the layout
    // measures it with the twin); other faces this machine lacks give way to
    // an installed face of their design, told by the descriptor's flags, the
    // widths and the name. TeX's fonts are marked symbolic only (4); real
    // descriptors give 32 nonsymbolic, +2 serif, +1 fixed pitch.
    qv::test::installFixedFonts({"Liberation Serif", "Liberation Sans", "Liberation Mono", "DejaVu Sans",
                                 "DejaVu Serif", "DejaVu Sans Mono", "Carlito", "Caladea"});
    // The codes 65 to 70 are six characters, A to F, and the array needs one width for each.
    const char* const sixEqualWidths = " /FirstChar 65 /LastChar 70 /Widths [600 600 600 600 600 600]";
    // Three equal widths are too little evidence for a fixed pitch, while the six above are
    // enough.
    const char* const threeEqualWidths = " /FirstChar 49 /LastChar 51 /Widths [500 500 500]";
    // named is the expected family. The rows for Quillface show the order of the evidence: flags
    // 34 (32 + 2) give the serif face, 32 alone the sans face, and 32 with six equal widths the
    // fixed-pitch one.
    const struct {
        const char* baseFont;
        int flags;
        const char* named;
        const char* widths;
    } cases[] = {
        {"/Times-Roman", 34, "Times New Roman", ""},
        {"/BZWICS+NimbusRomNo9L-Medi", 34, "Times New Roman", ""},
        {"/TimesNewRomanPS-BoldMT", 34, "Times New Roman", ""},
        {"/Helvetica", 32, "Arial", ""},
        {"/Arial-BoldMT", 32, "Arial", ""},
        {"/NimbusSanL-Bold", 32, "Arial", ""},
        {"/CourierNewPSMT", 35, "Courier New", ""},
        {"/ABCDEF+Calibri", 32, "Calibri", ""},
        {"/Calibri-Bold", 32, "Calibri", ""},
        {"/Cambria", 34, "Cambria", ""},
        {"/BCDFEE+Cambria-Bold", 34, "Cambria", ""},
        {"/Cambria,Italic", 34, "Cambria", ""},
        {"/QWERTY+TeXGyreTermes-Regular", 4, "Times New Roman", ""},
        {"/TeXGyreHeros-Bold", 4, "Arial", ""},
        {"/TeXGyreCursor-Regular", 4, "Courier New", ""},
        {"/BitstreamVeraSans-Roman", 32, "DejaVu Sans", ""},
        {"/DejaVuSans", 32, "DejaVu Sans", ""},
        {"/CMR10", 4, "Liberation Serif", ""},
        {"/CMSL10", 4, "Liberation Serif", ""},
        {"/CMB10", 4, "Liberation Serif", ""},
        {"/CMSS10", 4, "Liberation Sans", ""},
        {"/CMTT10", 4, "Liberation Mono", ""},
        {"/LMRoman10-Regular", 4, "Liberation Serif", ""},
        {"/LMSans10-Bold", 4, "Liberation Sans", ""},
        {"/LMMono10-Regular", 4, "Liberation Mono", ""},
        // No twin of the Palatino design here: a serif face of this machine.
        {"/TeXGyrePagella-Regular", 4, "Liberation Serif", ""},
        {"/Georgia", 34, "Liberation Serif", ""},
        {"/ArialNarrow", 32, "Liberation Sans", ""},
        // Names that say nothing: the flags, then the widths decide.
        {"/Quillface-Regular", 34, "Liberation Serif", ""},
        {"/Quillface-Regular", 32, "Liberation Sans", ""},
        {"/Quillface-Regular", 32, "Liberation Mono", sixEqualWidths},
        // A subset of a few equally wide glyphs is no fixed-pitch face.
        {"/ABCDEF+CMR12", 4, "Liberation Serif", threeEqualWidths},
    };
    // Writer, document and scanner are new for each case, so no mapping is carried over from the
    // case before.
    for (const auto& c : cases) {
        PdfWriter writer;
        // baseFont is written with its slash so that it can go into the dictionary as it is; here
        // the slash is cut off, because the text below adds its own.
        const std::string name = std::string(c.baseFont).substr(1);
        writer.addPage("", std::string("<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont ") + c.baseFont +
                               c.widths + " /FontDescriptor << /Type"
                               " /FontDescriptor /FontName /" + name + " /Flags " + std::to_string(c.flags) +
                               " /FontBBox [0 -200 1000 900] /ItalicAngle 0 /Ascent 900 /Descent -200"
                               " /CapHeight 700 /StemV 80 >> >> >> >>");
        // Each case overwrites the same file. The document of the case before is closed by then,
        // since it ends with its round of the loop.
        const std::string path = m_folder.file("lacking.pdf");
        ASSERT_TRUE(writer.write(path));
        auto doc = pdftest::openPdf(path);
        auto scanner = makeScanner();
        GfxResources resources(doc->getXRef(), doc->getPage(1)->getResourceDict(), nullptr);
        std::shared_ptr<GfxFont> font = resources.lookupFont("F1");
        ASSERT_TRUE(font) << c.baseFont;
        // The font's dictionary is written into the resources, as the
        // interpreter hands it over.
        Object fonts = doc->getPage(1)->getResourceDict()->lookup("Font");
        // Kept in a local variable because getDict() returns a plain pointer into it, which has to
        // stay valid for the calls below.
        Object fontDict = fonts.dictLookup("F1");
        ASSERT_TRUE(fontDict.isDict());
        // This comes before didScanFont, so the font's entry already knows its dictionary when the
        // name is chosen.
        scanner->fontExtensionTable()->extensionFor(*font, doc->getXRef(), fontDict.getDict());
        scanner->xpdf_callBack_didScanFont(m_state.get(), font.get(), 12);
        qv::GfxFontExtension* extension = scanner->fontExtensionTable()->find(*font);
        ASSERT_NE(extension, nullptr);
        ASSERT_TRUE(extension->replaceFontName.has_value()) << c.baseFont;
        // The message repeats flags and widths, because the same font name occurs in several
        // cases.
        EXPECT_EQ(*extension->replaceFontName, c.named) << c.baseFont << " " << c.flags << c.widths;
    }
}

} // namespace
