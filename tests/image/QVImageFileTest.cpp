/*
 * Writes small pictures to disk, loads them back through the image loaders and compares the
 * decoded RGBA bytes with values worked out by hand. Most tests share a fixture that supplies file
 * paths and a six-colour picture whose pixels differ, so a swapped row, column or channel shows
 * up. The PNG writer is checked both by reloading its output and by comparing its bytes with a
 * reference file from the support code. Loaded buffers belong to the test and are released with
 * free(), while failing loads are expected to leave a zeroed buffer's data pointer null. The last
 * tests work purely in memory, on resizing, CMYK conversion and rectangle comparison.
 */
#include "image/QVImageFile.h"

#include "foundation/QVHeldFiles.h"
#include "image/ImageFileTestSupport.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace qv;
using namespace imagetest;

namespace {

// A loaded buffer that frees itself.
struct Loaded {
    // Declare instances with {} so that the data pointer starts as null; free(nullptr) does
    // nothing when a load fails. Copying a Loaded would free the same block twice, so the tests
    // pass it by reference.
    QVImageBuffer buffer;
    ~Loaded() { free(buffer.data); }
    // Rows are found from firstRow and bytesPerRow, with 4 bytes per pixel and no bounds check. In
    // a 3 × 2 picture with 12-byte rows, pixel(1, 1) starts at byte 12 + 4 = 16.
    const uint8_t* pixel(int x, int y) const { return buffer.firstRow + y * buffer.bytesPerRow + x * 4; }
};

// Copying the four channels into a vector lets one EXPECT_EQ compare a whole pixel and print both
// sides on failure.
std::vector<uint8_t> rgba(const uint8_t* p) { return {p[0], p[1], p[2], p[3]}; }

// 3 × 2 RGB picture with six distinct colours.
const uint8_t kSixColours[] = {
    255, 0, 0,   0, 255, 0,   0, 0, 255,
    10, 20, 30,  40, 50, 60,  70, 80, 90,
};

// GoogleTest builds a new fixture object for each test, so the scratch member is not shared
// between tests.
class ImageFileTest : public ::testing::Test {
protected:
    ScratchFolder scratch;
    // The check inside is EXPECT rather than ASSERT because a fatal assertion expands to a plain
    // return, which does not compile in a function that returns a value. The picture relies on the
    // PNGPicture defaults for colour type and bit depth, which must suit three bytes per pixel.
    std::string sixColoursPNG()
    {
        PNGPicture picture;
        picture.width = 3;
        picture.height = 2;
        picture.pixels.assign(std::begin(kSixColours), std::end(kSixColours));
        const std::string path = scratch.file("six.png");
        EXPECT_TRUE(writePNGFile(path, picture));
        return path;
    }
    // Compares a loaded 3 × 2 buffer with kSixColours, whichever way up it was loaded. A failing
    // ASSERT here leaves only this helper; the calling test carries on.
    void expectSixColours(const Loaded& loaded, bool bottomUp)
    {
        // The size checks are fatal because the loops below would otherwise read outside a smaller
        // buffer.
        ASSERT_EQ(loaded.buffer.width, 3);
        ASSERT_EQ(loaded.buffer.height, 2);
        EXPECT_EQ(loaded.buffer.bytesPerRow, 12);
        // Holds for bottom-up loads too: the rows themselves are stored in reverse order, and the
        // first one still starts at data.
        EXPECT_EQ(loaded.buffer.data, loaded.buffer.firstRow);
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < 3; ++x) {
                // The source has 3 bytes per pixel and the loaded buffer 4. For x = 1, y = 1 the
                // offset is (3 + 1) × 3 = 12, which is 40, 50, 60; bottom-up, that pixel is looked
                // up in row 0.
                const uint8_t* want = kSixColours + (y * 3 + x) * 3;
                const int row = bottomUp ? 1 - y : y;
                EXPECT_EQ(rgba(loaded.pixel(x, row)), (std::vector<uint8_t>{want[0], want[1], want[2], 255}))
                    << "pixel " << x << "," << y << (bottomUp ? " bottom-up" : "");
            }
        }
    }
};

} // namespace

TEST_F(ImageFileTest, SignatureTableFirstFullyPresentRowWins)
{
    struct Case {
        std::string bytes;
        int type;
    };
    // The length is passed explicitly because the text contains zero bytes, at which a plain C
    // string would end: 4 + 8 + 4 = 16. The literal is split after \x12 because the f of ftyp is a
    // hex digit and would be taken into the escape.
    const std::string iso("\x00\x00\x00\x12" "ftypisom" "\x00\x00\x00\x00", 16);
    const std::string moov("\x00\x00\x00\x12" "ftypmoov" "\x00\x00\x00\x00", 16);
    // Near misses stand next to matches: the 15-byte cut of iso, UNIRAS without its last letter
    // and a PNG signature cut to three bytes all give 0. Files as short as two bytes, such as BM,
    // must still be recognised.
    const std::vector<Case> cases = {
        {"\x89PNG", 1},                   // short PNG: row 0 is enough
        {"\x89PN", 0},                    // not even row 0
        {"\xFF", 0},                      // one byte
        {"\xFF\xD8", 2},                  // row 3
        {"\xFF\xD8\xFF\xE0rest", 2},
        {"BM", 3},      {"II*", 4},        {"MM\x00*", 4},
        {"P3\n", 5},    {"P6", 5},         {"P5", 0},
        {"%PDF-1.7", 6}, {"%!PS-Adobe", 7}, {"%P", 0},
        {iso, 8},       {moov, 8},         {iso.substr(0, 15), 0},
        {"UNIRAST", 9}, {"UNIRAS", 0},     {"", 0},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const std::string path = scratch.file("sig" + std::to_string(i));
        writeBytes(path, std::vector<uint8_t>(cases[i].bytes.begin(), cases[i].bytes.end()));
        EXPECT_EQ(qv_imageFileType(path.c_str()), cases[i].type) << "case " << i;
    }
    // A missing file and a null path give the same 0 as unknown content, so a caller cannot tell
    // these apart by the result.
    EXPECT_EQ(qv_imageFileType(scratch.file("missing").c_str()), 0);
    EXPECT_EQ(qv_imageFileType(nullptr), 0);
}

TEST_F(ImageFileTest, PNGLoadsTopDownAndBottomUp)
{
    const std::string path = sixColoursPNG();
    EXPECT_EQ(qv_imageFileType(path.c_str()), QVImageFileTypePNG);
    // Each load gets its own Loaded, since reusing one would overwrite the pointer to the earlier
    // pixels and leak them.
    Loaded top{}, bottom{}, generic{}, opaque{};
    ASSERT_TRUE(qv_loadPNG(path.c_str(), &top.buffer, false));
    expectSixColours(top, false);
    ASSERT_TRUE(qv_loadPNG(path.c_str(), &bottom.buffer, true));
    expectSixColours(bottom, true);
    ASSERT_TRUE(qv_loadImageFile(path.c_str(), &generic.buffer, false));
    expectSixColours(generic, false);
    // At 100 percent an opaque picture must come out exactly as from the plain loader.
    ASSERT_TRUE(qv_loadPNGWithOpacity(path.c_str(), &opaque.buffer, false, 100));
    expectSixColours(opaque, false);
}

// Each picture is loaded by both PNG loaders and sampled at one pixel. The two differ in the
// palette and grey-alpha cases, where the plain loader gives alpha 255 and the opacity loader
// keeps the file's alpha; for the RGBA picture both keep it.
TEST_F(ImageFileTest, PNGOfEveryKindNormalisesToEightBitRGBA)
{
    // 16-bit RGB: high bytes 0x12, 0x80, 0xFF.
    PNGPicture deep;
    // Width, height and colour type stay at their defaults, so the six bytes are one RGB pixel of
    // three big-endian 16-bit samples.
    deep.bitDepth = 16;
    deep.pixels = {0x12, 0x34, 0x80, 0x00, 0xFF, 0xFF};
    // Palette of two with the second entry half transparent, 1 pixel each.
    PNGPicture palette;
    palette.width = 2;
    palette.colorType = PNG_COLOR_TYPE_PALETTE;
    palette.bitDepth = 8;
    palette.palette = {{200, 100, 50}, {1, 2, 3}};
    palette.transparency = {255, 128};
    palette.pixels = {0, 1};
    // 1-bit grey: black then white.
    PNGPicture bilevel;
    bilevel.width = 2;
    bilevel.colorType = PNG_COLOR_TYPE_GRAY;
    bilevel.bitDepth = 1;
    // PNG packs pixels from the highest bit down: 0x40 is 01000000, so pixel 0 is 0 (black) and
    // pixel 1 is 1 (white).
    bilevel.pixels = {0x40};
    // Grey with alpha.
    PNGPicture greyAlpha;
    greyAlpha.colorType = PNG_COLOR_TYPE_GRAY_ALPHA;
    greyAlpha.pixels = {77, 100};
    // Interlaced RGBA.
    PNGPicture interlaced;
    interlaced.width = 3;
    interlaced.height = 3;
    interlaced.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
    interlaced.interlaced = true;
    // Red, green and alpha depend on the pixel index, so a misplaced interlace pass is noticed.
    // The sampled pixel (2, 2) is i = 8, giving 160, 8, 7, 108.
    for (int i = 0; i < 9; ++i)
        interlaced.pixels.insert(interlaced.pixels.end(), {uint8_t(i * 20), uint8_t(i), 7, uint8_t(100 + i)});

    struct Case {
        const char* name;
        PNGPicture picture;
        int x, y;
        std::vector<uint8_t> plain;       // qv_loadPNG
        std::vector<uint8_t> withOpacity; // qv_loadPNGWithOpacity at 100
    };
    const std::vector<Case> cases = {
        {"16-bit", deep, 0, 0, {0x12, 0x80, 0xFF, 255}, {0x12, 0x80, 0xFF, 255}},
        {"palette", palette, 1, 0, {1, 2, 3, 255}, {1, 2, 3, 128}},
        {"palette opaque entry", palette, 0, 0, {200, 100, 50, 255}, {200, 100, 50, 255}},
        {"1-bit grey", bilevel, 1, 0, {255, 255, 255, 255}, {255, 255, 255, 255}},
        {"1-bit grey black", bilevel, 0, 0, {0, 0, 0, 255}, {0, 0, 0, 255}},
        {"grey alpha", greyAlpha, 0, 0, {77, 77, 77, 255}, {77, 77, 77, 100}},
        {"interlaced", interlaced, 2, 2, {160, 8, 7, 108}, {160, 8, 7, 108}},
    };
    for (const Case& c : cases) {
        const std::string path = scratch.file(std::string(c.name) + ".png");
        ASSERT_TRUE(writePNGFile(path, c.picture)) << c.name;
        Loaded plain{}, opacity{};
        ASSERT_TRUE(qv_loadPNG(path.c_str(), &plain.buffer, false)) << c.name;
        ASSERT_TRUE(qv_loadPNGWithOpacity(path.c_str(), &opacity.buffer, false, 100)) << c.name;
        // Rows are packed without padding, whatever the bit depth or channel count of the file.
        EXPECT_EQ(plain.buffer.bytesPerRow, plain.buffer.width * 4) << c.name;
        EXPECT_EQ(rgba(plain.pixel(c.x, c.y)), c.plain) << c.name;
        EXPECT_EQ(rgba(opacity.pixel(c.x, c.y)), c.withOpacity) << c.name;
    }
}

TEST_F(ImageFileTest, OpacityIsClampedAndScalesAlpha)
{
    PNGPicture picture;
    picture.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
    picture.pixels = {10, 20, 30, 200};
    const std::string png = scratch.file("alpha.png");
    ASSERT_TRUE(writePNGFile(png, picture));
    const std::string jpeg = scratch.file("grey.jpg");
    ASSERT_TRUE(writeJPEGFile(jpeg, 8, 8, 1, std::vector<uint8_t>(64, 128)));
    // Both divisions truncate. At 50 percent the factor is 50 × 255 / 100 = 127, so the JPEG alpha
    // is 127 and the PNG alpha is 200 × 127 / 255 = 99. The values 150 and -5 must behave like 100
    // and 0.
    struct Case {
        int percent;
        int pngAlpha;
        int jpegAlpha;
    };
    // PNG: alpha × (p × 255 / 100) / 255; JPEG: p × 255 / 100.
    for (const Case& c : {Case{150, 200, 255}, Case{100, 200, 255}, Case{50, 99, 127}, Case{0, 0, 0},
                          Case{-5, 0, 0}}) {
        Loaded a{}, b{};
        // Going through the general loader also checks that the opacity reaches both the PNG and
        // the JPEG code.
        ASSERT_TRUE(qv_loadImageFileWithOpacity(png.c_str(), &a.buffer, false, c.percent));
        ASSERT_TRUE(qv_loadImageFileWithOpacity(jpeg.c_str(), &b.buffer, false, c.percent));
        EXPECT_EQ(a.pixel(0, 0)[3], c.pngAlpha) << c.percent;
        // Opacity changes only the alpha channel: red stays 10 even at 0 percent, so the colours
        // are not premultiplied.
        EXPECT_EQ(a.pixel(0, 0)[0], 10) << c.percent;
        EXPECT_EQ(b.pixel(3, 3)[3], c.jpegAlpha) << c.percent;
    }
}

TEST_F(ImageFileTest, JPEGGreyRGBAndCMYK)
{
    const std::string grey = scratch.file("grey.jpg");
    ASSERT_TRUE(writeJPEGFile(grey, 16, 8, 1, std::vector<uint8_t>(128, 90)));
    Loaded g{};
    ASSERT_TRUE(qv_loadJPEG(grey.c_str(), &g.buffer, false));
    EXPECT_EQ(qv_imageFileType(grey.c_str()), QVImageFileTypeJPEG);
    EXPECT_EQ(g.buffer.width, 16);
    EXPECT_EQ(g.buffer.height, 8);
    // JPEG is lossy, so values are compared within a tolerance. The three colour channels of a
    // grey file are copies of one sample, which is why red and blue can be compared exactly.
    EXPECT_NEAR(g.pixel(5, 5)[0], 90, 1);
    EXPECT_EQ(g.pixel(5, 5)[0], g.pixel(5, 5)[2]);
    EXPECT_EQ(g.pixel(5, 5)[3], 255);

    // Top half red, bottom half blue: bottomUp swaps them.
    std::vector<uint8_t> rgb;
    for (int i = 0; i < 16 * 16; ++i) {
        // The first 128 pixels are rows 0 to 7. The samples below are taken in row 1, well away
        // from the colour edge, so compression blur there does not matter.
        const bool top = i < 16 * 8;
        rgb.insert(rgb.end(), {uint8_t(top ? 250 : 0), 0, uint8_t(top ? 0 : 250)});
    }
    const std::string colour = scratch.file("colour.jpg");
    ASSERT_TRUE(writeJPEGFile(colour, 16, 16, 3, rgb));
    Loaded top{}, bottom{};
    ASSERT_TRUE(qv_loadJPEG(colour.c_str(), &top.buffer, false));
    ASSERT_TRUE(qv_loadJPEGWithOpacity(colour.c_str(), &bottom.buffer, true, 100));
    EXPECT_NEAR(top.pixel(2, 1)[0], 250, 4);
    EXPECT_NEAR(top.pixel(2, 1)[2], 0, 4);
    // Buffer row 1 of a bottom-up load is picture row 14, which lies in the blue half.
    EXPECT_NEAR(bottom.pixel(2, 1)[2], 250, 4);
    EXPECT_NEAR(bottom.pixel(2, 1)[0], 0, 4);

    // CMYK extremes: all 0 black, all 255 white, k = 255 white whatever c, m, y.
    struct Case {
        uint8_t c, m, y, k;
        int r, g, b;
    };
    for (const Case& c : {Case{0, 0, 0, 0, 0, 0, 0}, Case{255, 255, 255, 255, 255, 255, 255},
                          Case{0, 0, 0, 255, 255, 255, 255}, Case{30, 160, 90, 255, 255, 255, 255}}) {
        // One colour fills the whole 8 × 8 picture, so compression has no detail to lose and a
        // tolerance of 2 is enough.
        std::vector<uint8_t> cmyk;
        for (int i = 0; i < 64; ++i)
            cmyk.insert(cmyk.end(), {c.c, c.m, c.y, c.k});
        const std::string path = scratch.file("cmyk.jpg");
        ASSERT_TRUE(writeJPEGFile(path, 8, 8, 4, cmyk));
        Loaded loaded{};
        ASSERT_TRUE(qv_loadJPEG(path.c_str(), &loaded.buffer, false));
        EXPECT_NEAR(loaded.pixel(4, 4)[0], c.r, 2);
        EXPECT_NEAR(loaded.pixel(4, 4)[1], c.g, 2);
        EXPECT_NEAR(loaded.pixel(4, 4)[2], c.b, 2);
    }
}

TEST_F(ImageFileTest, JPEGProgressiveLoadsAndTruncatedFails)
{
    std::vector<uint8_t> rgb(64 * 64 * 3);
    // The sawtooth pattern, wrapping at 256, gives the compressed data plenty of detail, so that
    // cutting the file in half really removes picture data.
    for (size_t i = 0; i < rgb.size(); ++i)
        rgb[i] = static_cast<uint8_t>(i * 7);
    for (bool progressive : {false, true}) {
        const std::string path = scratch.file(progressive ? "p.jpg" : "b.jpg");
        ASSERT_TRUE(writeJPEGFile(path, 64, 64, 3, rgb, progressive));
        Loaded whole{};
        EXPECT_TRUE(qv_loadJPEG(path.c_str(), &whole.buffer, false));
        std::vector<uint8_t> bytes = readBytes(path);
        bytes.resize(bytes.size() / 2);
        const std::string cut = scratch.file("cut.jpg");
        writeBytes(cut, bytes);
        // Starts zeroed so that the check below can show that a failed load hands over no pixels.
        QVImageBuffer untouched{};
        EXPECT_FALSE(qv_loadJPEG(cut.c_str(), &untouched, false)) << progressive;
        EXPECT_EQ(untouched.data, nullptr);
        // Only the end marker missing: every row is there, the file loads.
        bytes = readBytes(path);
        // The JPEG end marker is two bytes long, so this removes exactly that and leaves the
        // compressed data complete.
        bytes.resize(bytes.size() - 2);
        writeBytes(cut, bytes);
        Loaded noEnd{};
        EXPECT_TRUE(qv_loadJPEG(cut.c_str(), &noEnd.buffer, false)) << progressive;
    }
}

TEST_F(ImageFileTest, BMPRowsPaddedHeadersOfBothSizesAndBadFilesRejected)
{
    const std::string png = sixColoursPNG();
    const std::string classic = scratch.file("classic.bmp");
    const std::string modern = scratch.file("modern.bmp");
    const std::string withAlpha = scratch.file("alpha.bmp");
    // The BMP samples come from an external command. Without it the whole test is skipped,
    // including the damaged-file checks, which start from the classic file.
    if (!runConvert(png + " -type TrueColor BMP3:" + classic) ||
        !runConvert(png + " -type TrueColor BMP:" + modern) ||
        !runConvert(png + " -alpha set -type TrueColorAlpha BMP:" + withAlpha))
        GTEST_SKIP() << "ImageMagick's convert is not installed";

    // Width 3: 9 bytes of pixels and 3 of padding per row.
    const std::vector<uint8_t> classicBytes = readBytes(classic);
    // 54 is the 14-byte file header plus the 40-byte info header; BMP rows are rounded up to 4
    // bytes, so 9 becomes 12. The check is fatal because the edits below write at fixed offsets
    // inside these headers.
    ASSERT_EQ(classicBytes.size(), 54u + 2 * 12);
    EXPECT_EQ(qv_imageFileType(classic.c_str()), QVImageFileTypeBMP);
    for (const std::string& path : {classic, modern}) {
        Loaded top{}, bottom{};
        ASSERT_TRUE(qv_loadBMP(path.c_str(), &top.buffer, false)) << path;
        expectSixColours(top, false);
        ASSERT_TRUE(qv_loadImageFileWithOpacity(path.c_str(), &bottom.buffer, true, 100)) << path;
        expectSixColours(bottom, true);
    }
    QVImageBuffer untouched{};
    EXPECT_FALSE(qv_loadBMP(withAlpha.c_str(), &untouched, false)); // 32 bits per pixel

    // Damaged copies of the classic file.
    auto damaged = [&](auto edit) {
        std::vector<uint8_t> bytes = classicBytes;
        edit(bytes);
        const std::string path = scratch.file("damaged.bmp");
        writeBytes(path, bytes);
        QVImageBuffer out{};
        const bool loaded = qv_loadBMP(path.c_str(), &out, false);
        free(out.data);
        return loaded;
    };
    // Writes the value with its lowest byte first, as BMP stores it: uint32_t(-2) becomes FE FF FF
    // FF.
    auto put32 = [](std::vector<uint8_t>& b, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    // The byte removed is only padding at the end of the last stored row, yet the file must be
    // refused: a row counts as present only with its padding.
    EXPECT_FALSE(damaged([](auto& b) { b.resize(b.size() - 1); }));          // last row cut
    EXPECT_FALSE(damaged([](auto& b) { b.resize(40); }));                    // headers cut
    // In the BMP headers, offset 22 holds the height, 18 the width and 10 the position of the
    // pixel data.
    EXPECT_FALSE(damaged([&](auto& b) { put32(b, 22, uint32_t(-2)); }));     // negative height
    EXPECT_FALSE(damaged([&](auto& b) { put32(b, 18, uint32_t(-3)); }));     // negative width
    EXPECT_FALSE(damaged([&](auto& b) { put32(b, 18, 0); }));                // zero width
    // 0x40000000 × 4 is 2^32, which becomes 0 in 32 bits, so an unchecked row length would look
    // tiny.
    EXPECT_FALSE(damaged([&](auto& b) { put32(b, 18, 0x40000000); }));       // width × 4 overflows
    // Here each row length fits in 32 bits, but the whole picture would need 100000 × 100000 × 4 =
    // 40,000,000,000 bytes.
    EXPECT_FALSE(damaged([&](auto& b) { put32(b, 18, 100000); put32(b, 22, 100000); })); // too large
    EXPECT_FALSE(damaged([&](auto& b) { put32(b, 10, 1000); }));             // pixels past the end
    EXPECT_FALSE(damaged([](auto& b) { b[0] = 'X'; }));
    // The unedited copy must load; this shows that the failures above come from the edits and not
    // from the helper.
    EXPECT_TRUE(damaged([](auto&) {}));
}

TEST_F(ImageFileTest, TIFFGreyRGBAndUnsupportedKinds)
{
    const std::string grey = scratch.file("grey.tif");
    // LZW is used here so that a compressed file is covered as well.
    ASSERT_TRUE(writeTIFFFile(grey, 2, 2, 1, 8, PHOTOMETRIC_MINISBLACK, {0, 60, 120, 255}, COMPRESSION_LZW));
    const std::string white = scratch.file("white.tif");
    ASSERT_TRUE(writeTIFFFile(white, 2, 1, 1, 8, PHOTOMETRIC_MINISWHITE, {0, 200}));
    const std::string colour = scratch.file("colour.tif");
    ASSERT_TRUE(writeTIFFFile(colour, 3, 2, 3, 8, PHOTOMETRIC_RGB,
                              std::vector<uint8_t>(std::begin(kSixColours), std::end(kSixColours))));
    const std::string deep = scratch.file("deep.tif");
    // One 16-bit sample, hence two bytes of data for a single pixel.
    ASSERT_TRUE(writeTIFFFile(deep, 1, 1, 1, 16, PHOTOMETRIC_MINISBLACK, {1, 2}));
    const std::string separated = scratch.file("cmyk.tif");
    ASSERT_TRUE(writeTIFFFile(separated, 1, 1, 4, 8, PHOTOMETRIC_SEPARATED, {1, 2, 3, 4}));

    EXPECT_EQ(qv_imageFileType(grey.c_str()), QVImageFileTypeTIFF);
    Loaded g{}, w{}, c{}, cb{};
    ASSERT_TRUE(qv_loadTIFF(grey.c_str(), &g.buffer, false));
    EXPECT_EQ(rgba(g.pixel(1, 0)), (std::vector<uint8_t>{60, 60, 60, 255}));
    EXPECT_EQ(rgba(g.pixel(1, 1)), (std::vector<uint8_t>{255, 255, 255, 255}));
    // White-is-zero: 0 is white.
    ASSERT_TRUE(qv_loadTIFF(white.c_str(), &w.buffer, false));
    EXPECT_EQ(rgba(w.pixel(0, 0)), (std::vector<uint8_t>{255, 255, 255, 255}));
    // With white as zero the sample is inverted: 255 - 200 = 55.
    EXPECT_EQ(rgba(w.pixel(1, 0)), (std::vector<uint8_t>{55, 55, 55, 255}));
    ASSERT_TRUE(qv_loadTIFF(colour.c_str(), &c.buffer, false));
    expectSixColours(c, false);
    ASSERT_TRUE(qv_loadTIFFWithOpacity(colour.c_str(), &cb.buffer, true, 40));
    // Bottom-up, buffer row 1 is the top row of the picture, so its first pixel is red. The alpha
    // is 40 × 255 / 100 = 102, and the colour itself is not scaled.
    EXPECT_EQ(rgba(cb.pixel(0, 1)), (std::vector<uint8_t>{255, 0, 0, 102}));

    QVImageBuffer untouched{};
    // 16-bit samples and CMYK are refused outright rather than converted.
    EXPECT_FALSE(qv_loadTIFF(deep.c_str(), &untouched, false));
    EXPECT_FALSE(qv_loadTIFF(separated.c_str(), &untouched, false));
    std::vector<uint8_t> bytes = readBytes(colour);
    bytes.resize(bytes.size() / 2);
    writeBytes(scratch.file("cut.tif"), bytes);
    EXPECT_FALSE(qv_loadTIFF(scratch.file("cut.tif").c_str(), &untouched, false));
    EXPECT_EQ(untouched.data, nullptr);
}

TEST_F(ImageFileTest, LoadersFailOnMissingAndForeignFiles)
{
    QVImageBuffer out{};
    const std::string missing = scratch.file("missing.png");
    const std::string pdf = scratch.file("doc.pdf");
    // The signature test expects a type of its own for PDF, so this shows that a recognised type
    // is not enough for the general loaders. The format loaders are also called directly and must
    // reject content that is not theirs.
    writeBytes(pdf, {'%', 'P', 'D', 'F', '-', '1', '.', '4', '\n'});
    EXPECT_FALSE(qv_loadImageFile(missing.c_str(), &out, false));
    EXPECT_FALSE(qv_loadImageFile(pdf.c_str(), &out, false));
    EXPECT_FALSE(qv_loadImageFileWithOpacity(pdf.c_str(), &out, false, 50));
    EXPECT_FALSE(qv_loadPNG(pdf.c_str(), &out, false));
    EXPECT_FALSE(qv_loadJPEG(pdf.c_str(), &out, false));
    EXPECT_FALSE(qv_loadTIFF(pdf.c_str(), &out, false));
    EXPECT_EQ(out.data, nullptr);
}

TEST_F(ImageFileTest, WritePNGInEveryLayout)
{
    const uint8_t grey[] = {0, 128};
    const uint8_t bgr[] = {30, 20, 10, 3, 2, 1};
    const uint8_t rgb[] = {10, 20, 30, 1, 2, 3};
    const uint8_t rgbaPixels[] = {10, 20, 30, 40, 1, 2, 3, 4};
    // Here 0 means no ink: the first pixel becomes white, and full cyan in the second gives 0,
    // 255, 255.
    const uint8_t cmyk[] = {0, 0, 0, 0, 255, 0, 0, 0};
    struct Case {
        unsigned layout;
        const uint8_t* pixels;
        // The colour type as stored in the PNG header: 0 is grey, 2 is RGB and 6 is RGBA. BGR and
        // CMYK have no PNG type of their own and are converted to RGB.
        int colourType;
        std::vector<uint8_t> first, second;
    };
    const std::vector<Case> cases = {
        {0, grey, 0, {0, 0, 0, 255}, {128, 128, 128, 255}},
        {1, bgr, 2, {10, 20, 30, 255}, {1, 2, 3, 255}},
        {2, rgb, 2, {10, 20, 30, 255}, {1, 2, 3, 255}},
        {3, rgbaPixels, 6, {10, 20, 30, 40}, {1, 2, 3, 4}},
        {5, cmyk, 2, {255, 255, 255, 255}, {0, 255, 255, 255}},
    };
    for (const Case& c : cases) {
        const std::string path = scratch.file("layout" + std::to_string(c.layout) + ".png");
        ASSERT_TRUE(qv_writePNG(path.c_str(), c.pixels, 2, 1, c.layout)) << c.layout;
        const std::vector<uint8_t> bytes = readBytes(path);
        ASSERT_GT(bytes.size(), 26u);
        // Byte 24 follows the 8-byte signature, the 4-byte chunk length, the 4-byte chunk name and
        // 4 bytes each for width and height. Colour type comes next, then compression, filter and
        // interlace.
        EXPECT_EQ(bytes[24], 8) << "bit depth, layout " << c.layout;
        EXPECT_EQ(bytes[25], c.colourType) << "layout " << c.layout;
        EXPECT_EQ(bytes[28], 0) << "interlace, layout " << c.layout;
        Loaded loaded{};
        ASSERT_TRUE(qv_loadPNGWithOpacity(path.c_str(), &loaded.buffer, false, 100));
        EXPECT_EQ(rgba(loaded.pixel(0, 0)), c.first) << c.layout;
        EXPECT_EQ(rgba(loaded.pixel(1, 0)), c.second) << c.layout;
    }
    // Layout 4 is refused, and the refusal must not leave an empty or partial file behind.
    EXPECT_FALSE(qv_writePNG(scratch.file("four.png").c_str(), rgbaPixels, 2, 1, 4));
    EXPECT_FALSE(std::filesystem::exists(scratch.file("four.png")));
    EXPECT_FALSE(qv_writePNG(scratch.file("no/such/folder.png").c_str(), rgb, 2, 1, 2));
    EXPECT_FALSE(qv_writePNG(scratch.file("empty.png").c_str(), rgb, 0, 1, 2));
}

TEST_F(ImageFileTest, ConvertedLayoutsKeepEveryRowInPlace)
{
    // Swapping the first and third byte of each pixel turns 10, 20, 30 into 30, 20, 10, which the
    // writer must undo. Two rows of three pixels also reveal a wrong row offset, which a one-row
    // picture cannot.
    std::vector<uint8_t> bgr(std::begin(kSixColours), std::end(kSixColours));
    for (size_t i = 0; i < bgr.size(); i += 3)
        std::swap(bgr[i], bgr[i + 2]);
    const std::string path = scratch.file("bgr.png");
    ASSERT_TRUE(qv_writePNG(path.c_str(), bgr.data(), 3, 2, QVPNGLayoutBGR));
    Loaded loaded{};
    ASSERT_TRUE(qv_loadPNG(path.c_str(), &loaded.buffer, false));
    expectSixColours(loaded, false);
}

TEST_F(ImageFileTest, WrittenBytesAreThoseOfLibpngWithTheSameSettings)
{
    // Sizes around the window cut (16 KiB of row data), several IDAT chunks,
    // flat, drawn and noisy content, each colour type.
    struct Case {
        int width, height;
        unsigned layout;
        const char* content;
    };
    // PNG adds one filter byte to each row. So 70 × 58 RGBA is 58 × 281 = 16298 bytes, just under
    // 16384, while 64 × 64 is 64 × 257 = 16448, just over it.
    const Case cases[] = {
        {1, 1, QVPNGLayoutRGBA, "noise"},    {3, 2, QVPNGLayoutRGB, "noise"},   {4, 4, QVPNGLayoutGrey, "flat"},
        {70, 58, QVPNGLayoutRGBA, "drawn"},  {64, 64, QVPNGLayoutRGBA, "drawn"}, {91, 45, QVPNGLayoutRGB, "noise"},
        {640, 480, QVPNGLayoutRGBA, "drawn"}, {300, 200, QVPNGLayoutRGBA, "noise"},
        {1000, 3, QVPNGLayoutGrey, "flat"},  {1, 40, QVPNGLayoutRGBA, "noise"},
    };
    uint32_t seed = 12345;
    // A fixed seed makes the noise the same on every run. The result is taken from bit 16 upwards
    // because the low bits of such a generator repeat after short periods. The state runs on from
    // case to case, so reordering the cases changes their noise.
    const auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return static_cast<uint8_t>(seed >> 16);
    };
    for (const Case& c : cases) {
        const int pixelBytes = c.layout == QVPNGLayoutRGBA ? 4 : c.layout == QVPNGLayoutRGB ? 3 : 1;
        PNGPicture picture;
        picture.width = c.width;
        picture.height = c.height;
        picture.colorType = pixelBytes == 4 ? PNG_COLOR_TYPE_RGB_ALPHA
                            : pixelBytes == 3 ? PNG_COLOR_TYPE_RGB
                                              : PNG_COLOR_TYPE_GRAY;
        // These three settings must match what the PNG writer uses; changing them on one side
        // alone breaks the byte comparison below.
        picture.compressionLevel = 1;
        picture.compressionStrategy = Z_RLE;
        picture.filter = PNG_FILTER_SUB;
        picture.pixels.resize(static_cast<size_t>(c.width) * c.height * pixelBytes);
        for (size_t i = 0; i < picture.pixels.size(); ++i) {
            // Turns a byte index into pixel coordinates: with width 70 and 4 bytes per pixel, byte
            // 285 belongs to pixel 71, which is x = 1, y = 1.
            const size_t x = i / pixelBytes % c.width, y = i / pixelBytes / c.width;
            // Drawn content consists of 40 × 30 cells, every third one filled along the cell
            // diagonals, plus a thin line where x equals y. This mixes long runs with abrupt
            // changes.
            const bool inside = (x / 40 + y / 30) % 3 == 0 || x == y;
            picture.pixels[i] = std::string(c.content) == "noise" ? next()
                                : std::string(c.content) == "flat" ? 200
                                : inside ? static_cast<uint8_t>(i % pixelBytes * 60 + 15)
                                         : 0;
        }
        const std::string expected = scratch.file("libpng.png"), written = scratch.file("ours.png");
        ASSERT_TRUE(writePNGFile(expected, picture));
        ASSERT_TRUE(qv_writePNG(written.c_str(), picture.pixels.data(), c.width, c.height, c.layout));
        EXPECT_EQ(readBytes(written), readBytes(expected)) << c.width << "x" << c.height << " " << c.content;
        // Made in memory, on the stream the write above left to this thread:
        // the same bytes again.
        if (pixelBytes > 1) {
            const size_t rowBytes = static_cast<size_t>(c.width) * pixelBytes;
            std::string bytes;
            // The callback ignores its second argument and returns a pointer straight into
            // picture.pixels, which must therefore stay unchanged until the call ends.
            ASSERT_TRUE(qv_encodePNGFromRows(&bytes, c.width, c.height, pixelBytes == 4, [&](int row, uint8_t*) {
                return static_cast<const uint8_t*>(picture.pixels.data() + static_cast<size_t>(row) * rowBytes);
            }));
            const std::vector<uint8_t> file = readBytes(expected);
            EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), file) << c.width << "x" << c.height;
        }
    }
}

TEST_F(ImageFileTest, AHeldPNGLoadsAsItsFileDoes)
{
    const std::string file = sixColoursPNG();
    std::vector<uint8_t> bytes = readBytes(file);
    const std::string folder = scratch.file("held");
    // The order matters: holding must begin for the folder before a file is held under it, and the
    // held path works only until holding ends.
    ASSERT_TRUE(qv_beginHoldingFilesUnder(folder.c_str()));
    const std::string held = folder + "/six.png";
    ASSERT_TRUE(qv_holdFile(held.c_str(), std::string(bytes.begin(), bytes.end())));
    EXPECT_EQ(qv_imageFileType(held.c_str()), QVImageFileTypePNG);
    Loaded fromFile{}, fromMemory{};
    ASSERT_TRUE(qv_loadPNG(file.c_str(), &fromFile.buffer, true));
    ASSERT_TRUE(qv_loadImageFile(held.c_str(), &fromMemory.buffer, true));
    // Ending the holding before the comparison shows that the loaded pixels do not depend on the
    // held bytes.
    qv_endHoldingFilesUnder(folder.c_str());
    ASSERT_EQ(fromMemory.buffer.width, 3);
    ASSERT_EQ(fromMemory.buffer.height, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(rgba(fromMemory.pixel(x, y)), rgba(fromFile.pixel(x, y))) << x << "," << y;
    // fromMemory still owns the pixels of the earlier load, so this failing call must not free
    // them; its destructor does that.
    EXPECT_FALSE(qv_loadImageFile(held.c_str(), &fromMemory.buffer, true)); // forgotten
}

TEST_F(ImageFileTest, SaveImageBufferPicksRGBAOrRGBByRowLength)
{
    uint8_t pixels[] = {1, 2, 3, 4, 5, 6, 7, 8};
    // The channel count follows from bytesPerRow / width: 8 / 2 = 4 gives RGBA and 6 / 2 = 3 gives
    // RGB. The buffers point at a local array, so they must not be wrapped in Loaded, which would
    // call free() on it.
    QVImageBuffer four{pixels, pixels, 2, 1, 8};
    QVImageBuffer three{pixels, pixels, 2, 1, 6};
    const std::string a = scratch.file("four.png"), b = scratch.file("three.png");
    ASSERT_TRUE(qv_saveImageBufferAsPNG(a.c_str(), &four));
    ASSERT_TRUE(qv_saveImageBufferAsPNG(b.c_str(), &three));
    EXPECT_EQ(readBytes(a)[25], 6);
    EXPECT_EQ(readBytes(b)[25], 2);
    Loaded loaded{};
    ASSERT_TRUE(qv_loadPNG(b.c_str(), &loaded.buffer, false));
    // With three bytes per pixel, the second pixel starts at byte 3, hence 4, 5, 6.
    EXPECT_EQ(rgba(loaded.pixel(1, 0)), (std::vector<uint8_t>{4, 5, 6, 255}));
}

TEST(ImageResize, UpDownAndToOnePixel)
{
    // 2 × 2 source: red, green / blue, white (alpha 255).
    uint8_t source[] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    QVImageBuffer s{source, source, 2, 2, 8};
    // The caller allocates the target and sets its size; the resizer reads that size and fills the
    // memory in place. The returned vector is tightly packed, as the at helper expects.
    auto resize = [&](const QVImageBuffer& from, int w, int h) {
        std::vector<uint8_t> out(static_cast<size_t>(w) * h * 4, 0);
        QVImageBuffer t{out.data(), out.data(), w, h, w * 4};
        qv_resizeImageBilinear(&from, &t);
        return out;
    };
    std::vector<uint8_t> up = resize(s, 3, 3);
    auto at = [](const std::vector<uint8_t>& p, int w, int x, int y) {
        return std::vector<uint8_t>(p.begin() + (y * w + x) * 4, p.begin() + (y * w + x) * 4 + 4);
    };
    EXPECT_EQ(at(up, 3, 0, 0), (std::vector<uint8_t>{255, 0, 0, 255}));
    EXPECT_EQ(at(up, 3, 2, 0), (std::vector<uint8_t>{0, 255, 0, 255}));
    EXPECT_EQ(at(up, 3, 0, 2), (std::vector<uint8_t>{0, 0, 255, 255}));
    EXPECT_EQ(at(up, 3, 2, 2), (std::vector<uint8_t>{255, 255, 255, 255}));
    // Corners map to corners, so the middle of three columns falls halfway between the two source
    // columns: 255 / 2 = 127.5, cut to 127. In the centre each channel averages two 255s and two
    // 0s, again 127.
    EXPECT_EQ(at(up, 3, 1, 0), (std::vector<uint8_t>{127, 127, 0, 255})); // between red and green
    EXPECT_EQ(at(up, 3, 1, 1), (std::vector<uint8_t>{127, 127, 127, 255}));

    // 3 × 3 down to 2 × 2 keeps the corners.
    std::vector<uint8_t> nine(36);
    // The largest value is 35 × 7 = 245, so no byte wraps and the nine pixels all differ.
    for (size_t i = 0; i < nine.size(); ++i)
        nine[i] = static_cast<uint8_t>(i * 7);
    QVImageBuffer n{nine.data(), nine.data(), 3, 3, 12};
    std::vector<uint8_t> down = resize(n, 2, 2);
    EXPECT_EQ(at(down, 2, 0, 0), at(nine, 3, 0, 0));
    EXPECT_EQ(at(down, 2, 1, 0), at(nine, 3, 2, 0));
    EXPECT_EQ(at(down, 2, 0, 1), at(nine, 3, 0, 2));
    EXPECT_EQ(at(down, 2, 1, 1), at(nine, 3, 2, 2));

    // One pixel, one row, one column: no division by zero, values inside the source.
    EXPECT_EQ(resize(n, 1, 1), at(nine, 3, 0, 0));
    std::vector<uint8_t> row = resize(n, 3, 1);
    EXPECT_EQ(at(row, 3, 2, 0), at(nine, 3, 2, 0));
    std::vector<uint8_t> column = resize(n, 1, 3);
    EXPECT_EQ(at(column, 1, 0, 2), at(nine, 3, 0, 2));
    // A one-pixel source fills any target.
    QVImageBuffer one{source, source, 1, 1, 4};
    std::vector<uint8_t> big = resize(one, 4, 3);
    EXPECT_EQ(at(big, 4, 3, 2), (std::vector<uint8_t>{255, 0, 0, 255}));
}

TEST(ImageColour, CMYKToRGB)
{
    struct Case {
        uint8_t c, m, y, k, r, g, b;
    };
    // Each channel is (255 - ink) × (255 - k) / 255, truncated. In the last case red is 255 × 127
    // / 255 = 127 and green is 127 × 127 / 255 = 63.
    for (const Case& c : {Case{0, 0, 0, 0, 255, 255, 255}, Case{0, 0, 0, 255, 0, 0, 0},
                          Case{255, 255, 255, 0, 0, 0, 0}, Case{255, 0, 0, 0, 0, 255, 255},
                          Case{0, 128, 0, 128, 127, 63, 127}}) {
        uint8_t r, g, b;
        qv_cmykToRGB(c.c, c.m, c.y, c.k, &r, &g, &b);
        // Widened to int so that failures show numbers; a uint8_t sent to a stream prints as a
        // character.
        EXPECT_EQ((std::vector<int>{r, g, b}), (std::vector<int>{c.r, c.g, c.b}))
            << int(c.c) << " " << int(c.m) << " " << int(c.y) << " " << int(c.k);
    }
}

TEST(ImageGeometry, RectEqualToRectIsExact)
{
    const QVRect a{{1.0f, 2.0f}, {3.0f, 4.0f}};
    EXPECT_TRUE(QVRectEqualToRect(a, a));
    for (int field = 0; field < 4; ++field) {
        QVRect b = a;
        // The pointers refer to this pass's fresh copy, so exactly one field differs from a each
        // time. The step is large enough to change even 4.0f, so a comparison with a tolerance of
        // that size would be caught.
        float* f[] = {&b.origin.x, &b.origin.y, &b.size.width, &b.size.height};
        *f[field] += 0.0001f;
        EXPECT_FALSE(QVRectEqualToRect(a, b)) << field;
    }
    // NaN is not equal to itself, so a rectangle holding one differs even from itself. A shortcut
    // that compares addresses or raw bytes would break this.
    const QVRect nan{{NAN, 0}, {1, 1}};
    EXPECT_FALSE(QVRectEqualToRect(nan, nan));
}
