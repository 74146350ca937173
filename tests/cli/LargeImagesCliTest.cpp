// A page holding one huge one-bit image, a stencil mask of 9,000 × 10,400
// samples drawn three inches wide in dark red (a scanned line drawing), as
// cairo writes it, through paperlane-cli. Word, the web page and slides get
// a picture of the size the drawing needs at the documents' resolution, in
// the mask's colour, where the page has it: LibreOffice prints the Word
// document with the drawing as the page shows it.
#include "image/QVImageFile.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cairo-pdf.h>
#include <cairo.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int kSamplesWide = 9000;
constexpr int kSamplesHigh = 10400;
// The drawing's place on the 612 × 792 page, in points from the top left.
constexpr double kLeft = 100, kTop = 232.8, kWidth = 216, kHeight = 259.2;
// Its colour.
constexpr double kRed = 0.6, kGreen = 0.1, kBlue = 0.1;

// The mask: a frame 400 samples wide (ten points on the page) and the
// diagonal from the top left corner, 600 samples wide.
bool makeStencilPdf(const std::string& path)
{
    cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A1, kSamplesWide, kSamplesHigh);
    cairo_t* m = cairo_create(mask);
    cairo_set_antialias(m, CAIRO_ANTIALIAS_NONE);
    cairo_set_line_width(m, 800);
    cairo_rectangle(m, 0, 0, kSamplesWide, kSamplesHigh);
    cairo_stroke(m);
    cairo_set_line_width(m, 600);
    cairo_move_to(m, 0, 0);
    cairo_line_to(m, kSamplesWide, kSamplesHigh);
    cairo_stroke(m);
    cairo_destroy(m);
    cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), 612, 792);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, kRed, kGreen, kBlue);
    cairo_translate(cr, kLeft, kTop);
    cairo_scale(cr, kWidth / kSamplesWide, kHeight / kSamplesHigh);
    cairo_mask_surface(cr, mask, 0, 0);
    cairo_surface_destroy(mask);
    return qvtest::finishCairoPdf(surface, cr);
}

// A loaded picture (R, G, B, A).
struct Picture {
    qv::QVImageBuffer buffer;
    Picture() = default;
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;
    ~Picture() { std::free(buffer.data); }
    const uint8_t* at(double u, double v) const // u, v: shares of the width and height
    {
        const int x = std::min(buffer.width - 1, static_cast<int>(u * buffer.width));
        const int y = std::min(buffer.height - 1, static_cast<int>(v * buffer.height));
        return buffer.firstRow + static_cast<size_t>(y) * buffer.bytesPerRow + static_cast<size_t>(x) * 4;
    }
};

// An RGB page from pdftoppm (binary PPM).
struct ColourPage {
    int width = 0, height = 0;
    std::vector<unsigned char> pixels;
    const unsigned char* at(double xPoints, double yPoints, double scale) const
    {
        const int x = static_cast<int>(xPoints * scale), y = static_cast<int>(yPoints * scale);
        return pixels.data() + (static_cast<size_t>(y) * width + x) * 3;
    }
};

ColourPage renderPage(const std::string& pdf, int dpi)
{
    ColourPage page;
    const std::string ppm = qvtest::runAndRead("pdftoppm -r " + std::to_string(dpi) + " -f 1 -l 1 " +
                                               qvtest::quoted(pdf) + " 2>/dev/null");
    int maxValue = 0, read = 0;
    if (std::sscanf(ppm.c_str(), "P6 %d %d %d%n", &page.width, &page.height, &maxValue, &read) != 3)
        return page;
    page.pixels.assign(ppm.begin() + read + 1, ppm.end());
    if (page.pixels.size() < static_cast<size_t>(page.width) * page.height * 3)
        page.width = page.height = 0;
    return page;
}

class LargeImagesCliTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        scratch = new qvtest::ScratchFolder();
        pdf = scratch->file("drawing.pdf");
        ASSERT_TRUE(makeStencilPdf(pdf));
    }
    static void TearDownTestSuite()
    {
        delete scratch;
        scratch = nullptr;
    }

    // The page converted to the format, once for the tests that ask.
    static std::string output(const std::string& format)
    {
        auto known = outputs.find(format);
        if (known == outputs.end())
            known = outputs.emplace(format, qvtest::convertWithCli(pdf, format, scratch->path())).first;
        return known->second;
    }

    // The pictures of an output (a package's media, or a web site's images).
    static std::vector<std::string> pictures(const std::string& output)
    {
        const std::string folder = output + ".files";
        if (std::filesystem::is_directory(output))
            qvtest::runCommand("cp -r " + qvtest::quoted(output + "/images") + " " + qvtest::quoted(folder));
        else
            qvtest::runCommand("unzip -o -q " + qvtest::quoted(output) + " -d " + qvtest::quoted(folder));
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
            if (entry.path().extension() == ".PNG" && entry.path().string().find("thumbnails") == std::string::npos)
                found.push_back(entry.path().string());
        return found;
    }

    static qvtest::ScratchFolder* scratch;
    static std::string pdf;
    static std::map<std::string, std::string> outputs;
};

qvtest::ScratchFolder* LargeImagesCliTest::scratch = nullptr;
std::string LargeImagesCliTest::pdf;
std::map<std::string, std::string> LargeImagesCliTest::outputs;

} // namespace

// Each format writes the one picture at about the size the drawing needs
// (three inches at the documents' 144 dpi, not 9,000 samples), painting the
// frame and the diagonal in the mask's colour and leaving the rest clear.
TEST_F(LargeImagesCliTest, AHugeStencilMaskIsWrittenAtTheSizeItIsDrawnInItsColour)
{
    for (const char* format : {"docx", "html", "pptx"}) {
        SCOPED_TRACE(format);
        ASSERT_FALSE(output(format).empty());
        const std::vector<std::string> found = pictures(output(format));
        ASSERT_EQ(found.size(), 1u);
        Picture picture;
        ASSERT_TRUE(qv::qv_loadPNG(found[0].c_str(), &picture.buffer, false));
        EXPECT_GE(picture.buffer.width, 400);
        EXPECT_LE(picture.buffer.width, 1000);
        EXPECT_NEAR(static_cast<double>(picture.buffer.height) / picture.buffer.width, kHeight / kWidth, 0.01);
        struct Spot {
            double u, v;
            bool painted;
        };
        // The frame's sides, the diagonal, and the clear space beside it.
        for (const Spot& spot : {Spot{0.01, 0.5, true}, Spot{0.5, 0.99, true}, Spot{0.5, 0.5, true},
                                 Spot{0.25, 0.25, true}, Spot{0.75, 0.25, false}, Spot{0.25, 0.75, false}}) {
            const uint8_t* p = picture.at(spot.u, spot.v);
            SCOPED_TRACE(testing::Message() << "at " << spot.u << ", " << spot.v);
            if (!spot.painted) {
                EXPECT_EQ(p[3], 0);
                continue;
            }
            EXPECT_GT(p[3], 200);
            EXPECT_NEAR(p[0], kRed * 255, 3);
            EXPECT_NEAR(p[1], kGreen * 255, 3);
            EXPECT_NEAR(p[2], kBlue * 255, 3);
        }
    }
}

// LibreOffice prints the Word document with the drawing where the page has
// it, in its colour: the page and the print agree at its frame, its
// diagonal and the clear space inside.
TEST_F(LargeImagesCliTest, TheWordDocumentShowsTheDrawingWhereThePageHasIt)
{
    ASSERT_FALSE(output("docx").empty());
    ASSERT_EQ(qvtest::convertBackWithLibreOffice(scratch->path(), qvtest::quoted(output("docx"))), 0);
    constexpr int kDpi = 36;
    constexpr double kScale = kDpi / 72.0;
    const ColourPage page = renderPage(pdf, kDpi);
    const ColourPage print = renderPage(scratch->file("back/drawing.pdf"), kDpi);
    ASSERT_GT(page.width, 0);
    ASSERT_EQ(print.width, page.width);
    ASSERT_EQ(print.height, page.height);
    for (double u : {0.02, 0.25, 0.5, 0.75, 0.98}) {
        for (double v : {0.02, 0.25, 0.5, 0.75, 0.98}) {
            const double x = kLeft + u * kWidth, y = kTop + v * kHeight;
            const unsigned char* source = page.at(x, y, kScale);
            const unsigned char* printed = print.at(x, y, kScale);
            SCOPED_TRACE(testing::Message() << "at " << x << ", " << y << " points");
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(printed[c], source[c], 40);
        }
    }
    // The drawing is there at all: its frame's corner is the mask's colour.
    const unsigned char* corner = print.at(kLeft + 3, kTop + 3, kScale);
    EXPECT_NEAR(corner[0], kRed * 255, 40);
    EXPECT_LT(corner[1], 100);
}
