// Every page-image format, read back by an independent reader (ImageMagick):
// format, size, pixel order (rows and channels) and resolution.
#include "image/QVPageImageWriters.h"

#include "PageImageTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace qv;

namespace {

// A 37 x 23 picture (odd sizes catch row padding): white, a red top-left
// pixel, a blue bottom-right pixel and a green pixel at (10, 5).
struct TestPicture {
    static constexpr int kWidth = 37;
    static constexpr int kHeight = 23;
    // 37 pixels take 148 bytes but a row is 160 bytes long, so a writer that steps by width
    // instead of stride shears the picture.
    static constexpr int kStride = kWidth * 4 + 12; // rows with slack

    // 0xFF fills the slack and the fourth bytes of unset pixels too. The markers are passed as
    // blue, green, red, so the first one is red.
    TestPicture() : bytes(static_cast<size_t>(kStride) * kHeight, 0xFF)
    {
        set(0, 0, 0, 0, 255);
        set(kWidth - 1, kHeight - 1, 255, 0, 0);
        set(10, 5, 0, 255, 0);
    }
    void set(int x, int y, uint8_t b, uint8_t g, uint8_t r)
    {
        // Pixel (10, 5) starts at 5 * 160 + 4 * 10 = byte 840.
        uint8_t* p = bytes.data() + y * kStride + 4 * x;
        p[0] = b;
        p[1] = g;
        p[2] = r;
        p[3] = 0x5A; // the fourth byte is not alpha and must not show
    }
    // The result only points into bytes, so the TestPicture must outlive each use of it.
    QVPageImagePixels pixels(double dpi) const
    {
        QVPageImagePixels p;
        p.data = bytes.data();
        p.width = kWidth;
        p.height = kHeight;
        p.stride = kStride;
        p.dpiX = dpi;
        p.dpiY = dpi;
        return p;
    }
    std::vector<uint8_t> bytes;
};

struct FormatCase {
    QVPageImageFormat format;
    const char* magick; // identify's name of the format
    bool lossless;
};

// GIF counts as lossless because the picture has just four colours, well within a palette of 256.
// Only JPEG is spared the exact colour checks.
const FormatCase kFormats[] = {
    {QVPageImageFormat::PNG, "PNG", true},   {QVPageImageFormat::JPEG, "JPEG", false},
    {QVPageImageFormat::BMP, "BMP3", true},  {QVPageImageFormat::TIFF, "TIFF", true},
    {QVPageImageFormat::GIF, "GIF", true},   {QVPageImageFormat::TGA, "TGA", true},
    {QVPageImageFormat::JP2, "JP2", true},
};

TEST(PageImageWritersTest, EveryFormatOpensInAnIndependentReaderWithItsPixels)
{
    pagetest::ScratchFolder scratch;
    TestPicture picture;
    for (const FormatCase& c : kFormats) {
        // The name doubles as the file extension and as the label in failure messages.
        const std::string name = qv_pageImageFormatName(c.format);
        const std::string path = scratch.file("picture." + name);
        ASSERT_TRUE(qv_writePageImage(picture.pixels(300.0), path.c_str(), c.format, 100)) << name;
        EXPECT_EQ(pagetest::identify(path), std::string(c.magick) + " 37 23") << name;
        if (!c.lossless)
            continue;
        // The two corners differ, so a picture written upside down, mirrored or with red and blue
        // exchanged fails here. (36, 22) is the last pixel.
        EXPECT_EQ(pagetest::pixelAt(path, 0, 0), "srgb(255,0,0)") << name;
        EXPECT_EQ(pagetest::pixelAt(path, 36, 22), "srgb(0,0,255)") << name;
        EXPECT_EQ(pagetest::pixelAt(path, 10, 5), "srgb(0,255,0)") << name;
        EXPECT_EQ(pagetest::pixelAt(path, 20, 20), "srgb(255,255,255)") << name;
    }
}

TEST(PageImageWritersTest, ResolutionIsRecorded)
{
    pagetest::ScratchFolder scratch;
    TestPicture picture;
    for (QVPageImageFormat format : {QVPageImageFormat::JPEG, QVPageImageFormat::TIFF,
                                     QVPageImageFormat::PNG, QVPageImageFormat::BMP}) {
        const std::string name = qv_pageImageFormatName(format);
        const std::string path = scratch.file("dpi." + name);
        ASSERT_TRUE(qv_writePageImage(picture.pixels(300.0), path.c_str(), format, 90));
        // PNG and BMP store pixels per metre: 300 dpi comes back as 299.99.
        const std::string dpi = pagetest::runAndRead(
            "identify -units PixelsPerInch -format '%x %y' " + pagetest::quoted(path));
        double x = 0, y = 0;
        ASSERT_EQ(sscanf(dpi.c_str(), "%lf %lf", &x, &y), 2) << name << ": " << dpi;
        // One pixel per metre is 0.0254 dpi, so the tolerance leaves room for rounding to whole
        // units but not for a wrong unit.
        EXPECT_NEAR(x, 300.0, 0.05) << name;
        EXPECT_NEAR(y, 300.0, 0.05) << name;
    }
}

TEST(PageImageWritersTest, JpegQualityComesFromTheCaller)
{
    pagetest::ScratchFolder scratch;
    TestPicture picture;
    for (int quality : {30, 92, 100}) {
        std::string name = "q";
        name += std::to_string(quality);
        name += ".JPEG";
        const std::string path = scratch.file(name);
        ASSERT_TRUE(qv_writePageImage(picture.pixels(72.0), path.c_str(), QVPageImageFormat::JPEG,
                                      quality));
        // %Q is ImageMagick's estimate from the file's quantisation tables, so it reflects what
        // the encoder used, not a stored label.
        EXPECT_EQ(pagetest::identify(path, "%Q"), std::to_string(quality));
    }
}

// More than 256 colours go through the quantiser and still give a GIF of the
// full size whose colours are close to the original.
TEST(PageImageWritersTest, GifOfManyColoursIsQuantised)
{
    pagetest::ScratchFolder scratch;
    constexpr int kSize = 64;
    std::vector<uint8_t> bytes(kSize * kSize * 4);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            // Blue steps with x and green with y, so all 64 * 64 = 4096 pixels differ in colour,
            // sixteen times what a GIF palette holds. The fourth byte stays 0 and must not matter.
            uint8_t* p = &bytes[(y * kSize + x) * 4];
            p[0] = static_cast<uint8_t>(x * 4);
            p[1] = static_cast<uint8_t>(y * 4);
            p[2] = static_cast<uint8_t>(255 - x * 2);
        }
    QVPageImagePixels pixels;
    pixels.data = bytes.data();
    pixels.width = pixels.height = kSize;
    pixels.stride = kSize * 4;
    const std::string path = scratch.file("many.GIF");
    ASSERT_TRUE(qv_writePageImage(pixels, path.c_str(), QVPageImageFormat::GIF, 100));
    EXPECT_EQ(pagetest::identify(path), "GIF 64 64");
    const std::string colours = pagetest::identify(path, "%k");
    // 256 colours is the limit of the format; asking for more than 16 as well rules out a
    // quantiser that collapses the picture to a few.
    EXPECT_LE(std::stoi(colours), 256);
    EXPECT_GT(std::stoi(colours), 16);
}

TEST(PageImageWritersTest, FailuresLeaveNoFile)
{
    pagetest::ScratchFolder scratch;
    TestPicture picture;
    // The folder "missing" is never created, so the file cannot be opened for writing.
    const std::string missingFolder = scratch.file("missing/picture.PNG");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(qv_writePageImage(picture.pixels(72), missingFolder.c_str(),
                                   QVPageImageFormat::PNG, 100));
    // A valid picture with just its width set to 0, so nothing else in it can cause the refusal.
    QVPageImagePixels empty = picture.pixels(72);
    empty.width = 0;
    const std::string emptyPath = scratch.file("empty.TIFF");
    EXPECT_FALSE(qv_writePageImage(empty, emptyPath.c_str(), QVPageImageFormat::TIFF, 100));
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(std::filesystem::exists(emptyPath));
}

TEST(PageImageWritersTest, FormatNamesAndIndexes)
{
    // The position in this list is the format index, the same number that imageFormat holds in the
    // exporter's options.
    const char* names[] = {"JPEG", "PNG", "BMP", "GIF", "TIFF", "TGA", "JP2"};
    for (int i = 0; i < 7; ++i)
        EXPECT_STREQ(qv_pageImageFormatName(qv_pageImageFormatForIndex(i)), names[i]);
    // The first index past the end, a larger one and a negative one all fall back to BMP.
    for (int index : {7, 9, -1})
        EXPECT_EQ(qv_pageImageFormatForIndex(index), QVPageImageFormat::BMP) << index;

    const struct {
        const char* name;
        bool found;
        QVPageImageFormat format;
    } lookups[] = {
        {"jpg", true, QVPageImageFormat::JPEG},  {"JPEG", true, QVPageImageFormat::JPEG},
        {"tif", true, QVPageImageFormat::TIFF},  {"Png", true, QVPageImageFormat::PNG},
        {"jp2", true, QVPageImageFormat::JP2},   {"tga", true, QVPageImageFormat::TGA},
        {"webp", false, QVPageImageFormat::BMP}, {"", false, QVPageImageFormat::BMP},
    };
    for (const auto& l : lookups) {
        // Preset to BMP, which no successful lookup expects, so each match must really have
        // written format. After a failed lookup it must still read BMP.
        QVPageImageFormat format = QVPageImageFormat::BMP;
        EXPECT_EQ(qv_pageImageFormatForName(l.name, &format), l.found) << l.name;
        EXPECT_EQ(format, l.format) << l.name;
    }
}

} // namespace
