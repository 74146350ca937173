// Whole-page rendering through MuPDF: sizes, rotation, passwords, colours,
// annotations and form widgets, thumbnails, and rendering on many threads.
#include "image/QVPageRenderer.h"

#include "PageImageTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

using namespace qv;
using pagetest::ScratchFolder;

namespace {

// Renders pages of small PDFs and compares size, colour and error text with values worked out by
// hand. There are two main ways in: mupdf_RenderToBMP gives a raw pixmap that the caller must
// free, and qv_renderPDFPageToBitmap gives an owned bitmap that also knows its resolution. Zoom is
// a percentage, and 100 draws one pixel per PDF point. The cause of a failure and the warning
// about a partial or reduced drawing come from separate calls that speak of the latest render, so
// a test reads them before it renders again.
constexpr double kA4Width = 595.0;
constexpr double kA4Height = 842.0;

class PageRendererTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(scratch.path().empty());
        pdf = scratch.file("pages.pdf");
        // The two pages differ in size, so the width alone tells which one was drawn.
        ASSERT_TRUE(pagetest::makePagesPdf(pdf, {{kA4Width, kA4Height}, {300, 200}}));
    }

    // The encrypted copy of pdf (user password "user", owner "owner").
    std::string encryptedPdf()
    {
        const std::string path = scratch.file("encrypted.pdf");
        // encryptPdf reports success with 0. An empty path stands for failure, so callers assert
        // that it is not empty before they render.
        return qvtest::encryptPdf(pdf, path, "user", "owner") == 0 ? path : std::string();
    }

    ScratchFolder scratch;
    std::string pdf;
};

struct Pixel {
    int b, g, r;
};

Pixel pixelAt(const QVPageBitmap& bitmap, int x, int y)
{
    // Rows are stride() bytes apart, and the bytes within a pixel run blue, green, red. The cast
    // makes the row offset a size_t before it can overflow an int.
    const uint8_t* p = bitmap.data() + static_cast<size_t>(bitmap.stride()) * y + 4 * x;
    return {p[0], p[1], p[2]};
}

TEST_F(PageRendererTest, PixmapHasThePageSizeAtTheZoomAndIsWhiteWhereNothingIsDrawn)
{
    QVPagePixmap* pixmap = mupdf_RenderToBMP(pdf.c_str(), 1, 100.0, 0, nullptr, true);
    ASSERT_NE(pixmap, nullptr);
    EXPECT_EQ(pixmap->w, 595);
    EXPECT_EQ(pixmap->h, 842);
    EXPECT_EQ(pixmap->n, 4);
    // Rows are packed here, w * 4 bytes each with no separate stride. This is the first pixel of
    // the last row, the bottom left of the page.
    const uint8_t* corner = pixmap->samples + (pixmap->h - 1) * pixmap->w * 4;
    EXPECT_EQ(corner[0], 255);
    EXPECT_EQ(corner[1], 255);
    EXPECT_EQ(corner[2], 255);
    EXPECT_EQ(corner[3], 255);
    qv_freePagePixmap(pixmap);

    pixmap = mupdf_RenderToBMP(pdf.c_str(), 2, 200.0, 0, nullptr, false);
    ASSERT_NE(pixmap, nullptr);
    EXPECT_EQ(pixmap->w, 600);
    EXPECT_EQ(pixmap->h, 400);
    qv_freePagePixmap(pixmap);
}

TEST_F(PageRendererTest, AFileRewrittenBetweenRendersIsReadAgain)
{
    // A worker keeps its last document open; a new file at the same path
    // must not be rendered from the old one.
    QVPagePixmap* pixmap = mupdf_RenderToBMP(pdf.c_str(), 2, 100.0, 0, nullptr, true);
    ASSERT_NE(pixmap, nullptr);
    EXPECT_EQ(pixmap->w, 300);
    qv_freePagePixmap(pixmap);

    const std::string replacement = scratch.file("replacement.pdf");
    // The new page 2 is 400 x 250 where the old one was 300 x 200, so a stale document shows up in
    // the width.
    ASSERT_TRUE(pagetest::makePagesPdf(replacement, {{100, 100}, {400, 250}, {50, 50}}));
    // rename puts a new file at the old path. A handle opened earlier would still read the old
    // contents, which the next render must not do.
    ASSERT_EQ(std::rename(replacement.c_str(), pdf.c_str()), 0);
    pixmap = mupdf_RenderToBMP(pdf.c_str(), 2, 100.0, 0, nullptr, true);
    ASSERT_NE(pixmap, nullptr);
    EXPECT_EQ(pixmap->w, 400);
    EXPECT_EQ(pixmap->h, 250);
    qv_freePagePixmap(pixmap);
    // Page 3 exists in the new file alone, so this also shows that the page count was read again.
    pixmap = mupdf_RenderToBMP(pdf.c_str(), 3, 100.0, 0, nullptr, true);
    ASSERT_NE(pixmap, nullptr);
    qv_freePagePixmap(pixmap);

    // The password is part of what was opened: a wrong one still fails.
    const std::string locked = encryptedPdf();
    ASSERT_FALSE(locked.empty());
    // The right password goes first, so that the document may still be held open when the wrong
    // one is tried.
    pixmap = mupdf_RenderToBMP(locked.c_str(), 1, 100.0, 0, "user", true);
    ASSERT_NE(pixmap, nullptr);
    qv_freePagePixmap(pixmap);
    EXPECT_EQ(mupdf_RenderToBMP(locked.c_str(), 1, 100.0, 0, "wrong", true), nullptr);
}

TEST_F(PageRendererTest, RotationSwapsWidthAndHeight)
{
    for (uint32_t rotation : {90u, 270u}) {
        auto bitmap = qv_renderPDFPageToBitmap(pdf.c_str(), nullptr, 1, 100.0, rotation, true);
        ASSERT_NE(bitmap, nullptr) << rotation;
        EXPECT_EQ(bitmap->width(), 842) << rotation;
        EXPECT_EQ(bitmap->height(), 595) << rotation;
    }
    auto upsideDown = qv_renderPDFPageToBitmap(pdf.c_str(), nullptr, 1, 100.0, 180, true);
    ASSERT_NE(upsideDown, nullptr);
    EXPECT_EQ(upsideDown->width(), 595);
    EXPECT_EQ(upsideDown->height(), 842);
}

TEST_F(PageRendererTest, PageWithRotateEntryIsRenderedUpright)
{
    const std::string rotated = scratch.file("rotated.pdf");
    int status = -1;
    // qpdf adds 90 to the rotation stored for page 1. The render below asks for no rotation of its
    // own, so the swapped size comes from the file alone.
    pagetest::runAndRead("qpdf --rotate=+90:1 " + pagetest::quoted(pdf) + " " +
                             pagetest::quoted(rotated) + " 2>&1",
                         &status);
    ASSERT_EQ(status, 0) << "qpdf is needed (scripts/install-deps.sh)";
    auto bitmap = qv_renderPDFPageToBitmap(rotated.c_str(), nullptr, 1, 100.0, 0, true);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->width(), 842);
    EXPECT_EQ(bitmap->height(), 595);
}

TEST_F(PageRendererTest, BitmapIsBlueGreenRedAt144Dpi)
{
    auto bitmap = qv_renderPDFPageToBitmap(pdf.c_str(), nullptr, 1, 100.0, 0, true);
    ASSERT_NE(bitmap, nullptr);
    // 100% draws 595 pixels for 595 points, yet the bitmap states 144 dpi. Code that works out
    // inches from it gets 595 / 144, about 4.13, so a change to this figure changes that size.
    EXPECT_DOUBLE_EQ(bitmap->dpiX(), 144.0);
    EXPECT_DOUBLE_EQ(bitmap->dpiY(), 144.0);
    const Pixel red = pixelAt(*bitmap, static_cast<int>(pagetest::kRedX + 50),
                              static_cast<int>(pagetest::kRedY + 50));
    EXPECT_EQ(red.r, 255);
    EXPECT_EQ(red.g, 0);
    EXPECT_EQ(red.b, 0);
    const Pixel rule = pixelAt(*bitmap, 100, 25);
    EXPECT_EQ(rule.r + rule.g + rule.b, 0);
    const Pixel paper = pixelAt(*bitmap, 10, 800);
    EXPECT_EQ(paper.r + paper.g + paper.b, 3 * 255);
}

TEST_F(PageRendererTest, InvalidRequestsGiveNoBitmap)
{
    // Pages count from 1, the zoom must be above 0, and 361 degrees is out of range. Empty and
    // null paths give null as well.
    EXPECT_EQ(qv_renderPDFPageToBitmap(pdf.c_str(), nullptr, 0, 100.0, 0, true), nullptr);
    EXPECT_EQ(qv_renderPDFPageToBitmap(pdf.c_str(), nullptr, 1, 0.0, 0, true), nullptr);
    EXPECT_EQ(qv_renderPDFPageToBitmap(pdf.c_str(), nullptr, 1, 100.0, 361, true), nullptr);
    EXPECT_EQ(qv_renderPDFPageToBitmap("", nullptr, 1, 100.0, 0, true), nullptr);
    EXPECT_EQ(qv_renderPDFPageToBitmap(nullptr, nullptr, 1, 100.0, 0, true), nullptr);
    EXPECT_EQ(qv_renderPDFPageToThumbnailBitmap("", nullptr, 100.0, 1), nullptr);

    testing::internal::CaptureStderr();
    auto beyond = qv_renderPDFPageToBitmap(pdf.c_str(), nullptr, 3, 100.0, 0, true);
    // The cause is kept for the page's failure message.
    const std::string beyondCause = qv_lastPageRenderError();
    // This second failure replaces the stored message, which is why the first one was copied
    // above.
    auto missing = qv_renderPDFPageToBitmap(scratch.file("none.pdf").c_str(), nullptr, 1, 100.0,
                                            0, true);
    const std::string messages = testing::internal::GetCapturedStderr();
    EXPECT_EQ(beyond, nullptr);
    EXPECT_EQ(missing, nullptr);
    // The caller tells the user, with the file and page: nothing goes to
    // stderr on its own.
    EXPECT_EQ(messages, "");
    EXPECT_NE(beyondCause.find("the renderer cannot load page 3"), std::string::npos) << beyondCause;
    EXPECT_NE(qv_lastPageRenderError().find("the renderer cannot open the document"), std::string::npos);

    auto good = qv_renderPDFPageToBitmap(pdf.c_str(), nullptr, 1, 100.0, 0, true);
    EXPECT_NE(good, nullptr);
    // A good render clears the message, so an old cause cannot be blamed on a later page.
    EXPECT_EQ(qv_lastPageRenderError(), "");
}

TEST_F(PageRendererTest, EncryptedFileNeedsItsPassword)
{
    const std::string encrypted = encryptedPdf();
    ASSERT_FALSE(encrypted.empty()) << "qpdf is needed (scripts/install-deps.sh)";
    // The cast gives the null entry the same type as the literals; a bare nullptr would keep the
    // list's type from being deduced. A wrong, an empty and a missing password must all lead to
    // the same message.
    for (const char* wrong : {"wrong", "", static_cast<const char*>(nullptr)}) {
        testing::internal::CaptureStderr();
        auto bitmap = qv_renderPDFPageToBitmap(encrypted.c_str(), wrong, 1, 100.0, 0, true);
        const std::string messages = testing::internal::GetCapturedStderr();
        EXPECT_EQ(bitmap, nullptr) << (wrong ? wrong : "(null)");
        EXPECT_EQ(messages, "");
        EXPECT_NE(qv_lastPageRenderError().find("password (it is wrong or missing)"), std::string::npos)
            << qv_lastPageRenderError();
    }
    for (const char* right : {"user", "owner"}) {
        auto bitmap = qv_renderPDFPageToBitmap(encrypted.c_str(), right, 1, 100.0, 0, true);
        ASSERT_NE(bitmap, nullptr) << right;
        EXPECT_EQ(pixelAt(*bitmap, 150, 250).r, 255) << right;
    }
}

TEST(PageRendererFormsTest, FormWidgetsAreDrawn)
{
    const std::string forms = std::string(PAPERLANE_FIXTURES_DIR) + "/image/pdflatex-forms.pdf";
    auto bitmap = qv_renderPDFPageToBitmap(forms.c_str(), nullptr, 1, 100.0, 0, false);
    ASSERT_NE(bitmap, nullptr);
    // The text field and the check box have red borders; nothing else on the
    // page is red.
    int redPixels = 0;
    for (int y = 0; y < bitmap->height(); ++y)
        for (int x = 0; x < bitmap->width(); ++x) {
            const Pixel p = pixelAt(*bitmap, x, y);
            // Adds 1 for a pixel that is clearly red. The limits leave room for blended edge
            // pixels, which a test for exactly 255, 0, 0 would miss.
            redPixels += p.r > 200 && p.g < 80 && p.b < 80;
        }
    EXPECT_GT(redPixels, 100);
}

TEST_F(PageRendererTest, ThumbnailFileIsAThirdOfThePageSize)
{
    const std::string jpeg = scratch.file("thumb.JPEG");
    ASSERT_TRUE(qv_renderPDFPageToImageFile(jpeg.c_str(), pdf.c_str(), nullptr, 1, 0.92f));
    // 595 / 3 is 198.3 and 842 / 3 is 280.7; both are rounded up. Page 2 gives 100 x 67 in the
    // same way.
    EXPECT_EQ(pagetest::identify(jpeg), "JPEG 199 281");
    EXPECT_EQ(pagetest::identify(jpeg, "%Q"), "92");

    const std::string png = scratch.file("thumb.png");
    ASSERT_TRUE(qv_renderPDFPageToImageFile(png.c_str(), pdf.c_str(), nullptr, 2, 1.0f));
    EXPECT_EQ(pagetest::identify(png), "PNG 100 67");

    // The output format follows the extension of the file name, so an unknown extension and an
    // empty one are refused.
    EXPECT_FALSE(qv_renderPDFPageToImageFile(scratch.file("thumb.xyz").c_str(), pdf.c_str(),
                                             nullptr, 1, 1.0f));
    EXPECT_FALSE(qv_renderPDFPageToImageFile(scratch.file("thumb.").c_str(), pdf.c_str(),
                                             nullptr, 1, 1.0f));
    EXPECT_FALSE(qv_renderPDFPageToImageFile(scratch.file("nothumb.png").c_str(), pdf.c_str(),
                                             nullptr, 9, 1.0f));
    EXPECT_FALSE(std::filesystem::exists(scratch.file("nothumb.png")));
}

// Workers render at once, each on its own cloned context; the results must
// not depend on what the other threads do.
TEST_F(PageRendererTest, ThreadsRenderTheSamePixels)
{
    auto reference = qv_renderPDFPageToBitmap(pdf.c_str(), nullptr, 1, 150.0, 0, true);
    ASSERT_NE(reference, nullptr);
    const size_t bytes = static_cast<size_t>(reference->stride()) * reference->height();
    constexpr int kThreads = 8;
    constexpr int kRendersPerThread = 3;
    // One slot per thread, so the workers count without a lock: no two of them write the same
    // element.
    std::vector<int> matches(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kRendersPerThread; ++i) {
                auto bitmap = qv_renderPDFPageToBitmap(pdf.c_str(), nullptr, 1, 150.0, 0, true);
                // Null, stride and height are tested before memcmp, so it cannot read past the end
                // of a smaller bitmap.
                if (bitmap && bitmap->stride() == reference->stride() &&
                    bitmap->height() == reference->height() &&
                    memcmp(bitmap->data(), reference->data(), bytes) == 0)
                    ++matches[t];
            }
        });
    // The workers hold references to locals of this test, so they must end before the counts are
    // read and the locals go.
    for (auto& thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(matches[t], kRendersPerThread) << "thread " << t;
}

// ---- bounds of one render ---------------------------------------------------

TEST_F(PageRendererTest, CancelOrTimeLimitStopsTheRenderWithItsCause)
{
    std::atomic<bool> cancel{true};
    QVPageRenderLimits cancelled;
    cancelled.cancelFlag = &cancel;
    QVPageRenderLimits outOfTime;
    // A nanosecond is over before the page can be drawn, so the result does not hang on the speed
    // of the machine.
    outOfTime.timeLimitSeconds = 1e-9;
    const struct {
        const QVPageRenderLimits* limits;
        const char* cause;
    } cases[] = {{&cancelled, "cancelled while page 1 was drawn"},
                 {&outOfTime, "the time one page may take"}};
    for (const auto& c : cases) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(qv_renderPDFPageToBitmap(pdf.c_str(), nullptr, 1, 100.0, 0, true, *c.limits), nullptr);
        testing::internal::GetCapturedStderr();
        EXPECT_NE(qv_lastPageRenderError().find(c.cause), std::string::npos) << qv_lastPageRenderError();
    }
    // The same thread renders the next page in full once the flag is down.
    cancel = false;
    // The same limits object as in the first case: it holds the flag's address, so the lowered
    // flag is seen without setting it again.
    auto bitmap = qv_renderPDFPageToBitmap(pdf.c_str(), nullptr, 1, 100.0, 0, true, cancelled);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(pixelAt(*bitmap, 150, 250).r, 255);
}

TEST_F(PageRendererTest, PageAboveThePixelBudgetIsDrawnSmallerWithAWarning)
{
    QVPageRenderLimits limits;
    limits.pixelBudget = 595 * 842 / 4; // half the width and height of 72 dpi
    auto bitmap = qv_renderPDFPageToBitmap(pdf.c_str(), nullptr, 1, 100.0, 0, true, limits);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_LE(static_cast<int64_t>(bitmap->width()) * bitmap->height(), limits.pixelBudget);
    // The budget is 595 * 842 / 4 = 125247 pixels. 297 x 421 makes 125037 and fits, while 298 x
    // 421 makes 125458 and does not, so the width lands near 297, with a little room for rounding.
    EXPECT_NEAR(bitmap->width(), 595 / 2, 3);
    EXPECT_NEAR(bitmap->drawnScale(), 0.5, 0.01);
    // Its resolution keeps the page's size in inches.
    EXPECT_NEAR(bitmap->dpiX(), 72.0, 1.0);
    EXPECT_NE(qv_lastPageRenderWarning().find("Page 1 is drawn at 50%"), std::string::npos)
        << qv_lastPageRenderWarning();
    const Pixel red = pixelAt(*bitmap, 75, 125); // (150, 250) at 72 dpi
    EXPECT_EQ(red.r, 255);
    EXPECT_EQ(red.g, 0);

    bitmap = qv_renderPDFPageToBitmap(pdf.c_str(), nullptr, 1, 100.0, 0, true);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->width(), 595);
    EXPECT_EQ(qv_lastPageRenderWarning(), "");
}

TEST(PageRendererBandsTest, ABigPageDrawnInBandsHasNoSeams)
{
    // At 600% an A4 page has 18 million pixels: it is drawn in two bands, and
    // a shape across the band edge is whole in both.
    ScratchFolder scratch;
    const std::string pdf = scratch.file("big.pdf");
    cairo_surface_t* surface = cairo_pdf_surface_create(pdf.c_str(), kA4Width, kA4Height);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 0, 0, 1);
    cairo_arc(cr, kA4Width / 2, kA4Height / 2, 250, 0, 6.2832);
    cairo_fill(cr);
    ASSERT_TRUE(qvtest::finishCairoPdf(surface, cr));

    QVPagePixmap* pixmap = mupdf_RenderToBMP(pdf.c_str(), 1, 600.0, 0, nullptr, true);
    ASSERT_NE(pixmap, nullptr);
    ASSERT_EQ(pixmap->w, 3570);
    ASSERT_EQ(pixmap->h, 5052);
    // Along the middle column, blue rows run unbroken from the top of the
    // circle to its bottom.
    const int x = pixmap->w / 2;
    int first = -1, last = -1, blue = 0;
    for (int y = 0; y < pixmap->h; ++y) {
        const uint8_t* p = pixmap->samples + (static_cast<size_t>(y) * pixmap->w + x) * 4;
        // In the pixmap red comes first and blue third, the other way round from the bitmap that
        // pixelAt reads.
        if (p[2] > 200 && p[0] < 50) {
            if (first < 0)
                first = y;
            last = y;
            ++blue;
        }
    }
    qv_freePagePixmap(pixmap);
    // (421 - 250) * 6 = 1026 and (421 + 250) * 6 = 4026, with three pixels allowed for blended
    // edges.
    EXPECT_NEAR(first, (kA4Height / 2 - 250) * 6, 3);
    EXPECT_NEAR(last, (kA4Height / 2 + 250) * 6, 3);
    // A single lost row between first and last makes the count too small. With no blue at all, 0
    // is compared with 1, so that fails too.
    EXPECT_EQ(blue, last - first + 1);
}

TEST(PageRendererDamageTest, APageCutShortByAnErrorIsDrawnUpToItWithAWarning)
{
    // A blue square, then an image of width 0 the renderer refuses, then a
    // red one it never reaches.
    ScratchFolder scratch;
    const std::string path = scratch.file("zero-width.pdf");
    // PDF counts y from the bottom: on a page 100 points high, squares from 10 to 60 cover rows 40
    // to 90 of the bitmap. Row 60, read below, therefore lies inside both.
    const std::string content = "0 0 1 rg 10 10 50 50 re f q 20 0 0 20 0 0 cm /Im0 Do Q 1 0 0 rg 100 10 50 50 re f";
    // The stream is a temporary, closed at the end of this statement, so the file is complete when
    // the renderer opens it. The objects are numbered from 1 in list order, which references such
    // as 5 0 R rely on.
    std::ofstream(path, std::ios::binary) << qvtest::pdfOfObjects({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Resources << /XObject << /Im0 5 0 R >> >> "
        "/Contents 4 0 R >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
        "<< /Type /XObject /Subtype /Image /Width 0 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 "
        "/Length 1 >>\nstream\n\x80\nendstream",
    });

    testing::internal::CaptureStderr();
    auto bitmap = qv_renderPDFPageToBitmap(path.c_str(), nullptr, 1, 100.0, 0, false);
    testing::internal::GetCapturedStderr();
    ASSERT_NE(bitmap, nullptr) << qv_lastPageRenderError();
    EXPECT_NE(qv_lastPageRenderWarning().find("Page 1 is drawn only up to what the renderer cannot read: image width"),
              std::string::npos)
        << qv_lastPageRenderWarning();
    const Pixel blue = pixelAt(*bitmap, 30, 60);
    EXPECT_EQ(blue.b, 255);
    EXPECT_EQ(blue.r, 0);
    // This point would lie inside the red square; green at 255 shows bare paper instead.
    const Pixel unreached = pixelAt(*bitmap, 120, 60);
    EXPECT_EQ(unreached.r, 255);
    EXPECT_EQ(unreached.g, 255);
}
} // namespace

namespace {

TEST(PageRendererDamageTest, APageOutsideADamagedTreeIsDrawnFromItsObject)
{
    // The catalog's /Pages names the page itself, not a page tree node: the
    // text road still finds object 3 as page 1, and hands it on.
    ScratchFolder scratch;
    const std::string path = scratch.file("no-tree.pdf");
    const std::string content = "0 0 1 rg 10 10 50 50 re f";
    // Object 2 is a proper tree node, but the catalog skips it and points straight at object 3.
    std::ofstream(path, std::ios::binary) << qvtest::pdfOfObjects({
        "<< /Type /Catalog /Pages 3 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 4 0 R /Resources << >> >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
    });

    testing::internal::CaptureStderr();
    // The lookup by page number has to fail first, or the success below would not show that the
    // object number made the difference.
    EXPECT_EQ(qv_renderPDFPageToBitmap(path.c_str(), nullptr, 1, 100.0, 0, false), nullptr);
    EXPECT_NE(qv_lastPageRenderError().find("cannot load page 1"), std::string::npos) << qv_lastPageRenderError();
    QVPageRenderLimits limits;
    // Names the page by its PDF object number, so it can be found without the tree.
    limits.pageObjectNumber = 3;
    auto bitmap = qv_renderPDFPageToBitmap(path.c_str(), nullptr, 1, 100.0, 0, false, limits);
    testing::internal::GetCapturedStderr();
    ASSERT_NE(bitmap, nullptr) << qv_lastPageRenderError();
    EXPECT_EQ(bitmap->width(), 200);
    EXPECT_EQ(pixelAt(*bitmap, 30, 60).b, 255);
    EXPECT_EQ(pixelAt(*bitmap, 30, 60).r, 0);
    // A number that is no page object still fails.
    limits.pageObjectNumber = 4;
    testing::internal::CaptureStderr();
    // Object 4 is the content stream, so the number exists in the file but leads to no page.
    EXPECT_EQ(qv_renderPDFPageToBitmap(path.c_str(), nullptr, 1, 100.0, 0, false, limits), nullptr);
    testing::internal::GetCapturedStderr();
}

} // namespace
