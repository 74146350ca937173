/*
 * Tests the code that turns PDF image streams, image files and cairo surfaces into picture files.
 * A typical test wraps raw sample bytes in a Poppler stream, pairs them with a colour map, calls
 * an export function with a scratch folder, then loads the written file and compares single
 * pixels. The fixture supplies the folder, the autorelease scope and a message sink, so a test can
 * also check which failures were reported. A derived fixture has cairo write a PDF, and its test
 * sends that PDF's image objects through the same exports.
 */
#include "image/XPDFImageKit.h"

#include "foundation/QVObject.h"
#include "foundation/QVString.h"
#include "image/ImageFileTestSupport.h"
#include "image/QVImageDecoding.h"
#include "image/QVImageFile.h"
#include "platform/QVMessageSink.h"

// Object.h first: it completes Dict itself.
#include <Object.h>
#include <Array.h>
#include <Dict.h>
#include <GfxState.h>
#include <GlobalParams.h>
#include <PDFDoc.h>
#include <Page.h>
#include <Stream.h>
#include <goo/gfile.h>

#include <cairo-pdf.h>
#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <regex>
#include <set>
#include <thread>

using namespace qv;
using namespace imagetest;

namespace {

// Owns one decoded pixel block and frees it when it goes out of scope, so a test can return early
// from a failed ASSERT without cleaning up. A zeroed Loaded is fine to destroy, because free
// accepts a null pointer.
struct Loaded {
    QVImageBuffer buffer;
    ~Loaded() { free(buffer.data); }
    // Gives the four bytes of a pixel, in the order red, green, blue, alpha. Rows are stepped from
    // firstRow, not from data, which is the pointer to free: pixel (1, 2) lies at firstRow + 2 *
    // bytesPerRow + 4. There is no bounds check, so x and y must lie inside the buffer.
    std::vector<uint8_t> at(int x, int y) const
    {
        const uint8_t* p = buffer.firstRow + y * buffer.bytesPerRow + x * 4;
        return {p[0], p[1], p[2], p[3]};
    }
};

// An image stream over a file holding the given bytes. (A file stream is
// built inside Poppler; an in-memory stream would be built inline here and
// pull a copy of Poppler's vtable into the test program.)
struct MemoryImage {
    std::string path;
    std::unique_ptr<GooFile> file;
    std::unique_ptr<FileStream> stream;
    explicit MemoryImage(const std::string& bytes)
    {
        // The process id keeps test programs that run side by side apart, and the counter keeps
        // the images of one program apart. It is atomic because PageWorkersExportAtTheSameTime
        // builds these objects on several threads at once.
        static std::atomic<int> counter{0};
        path = std::filesystem::temp_directory_path().string() + "/paperlane-stream-" +
               std::to_string(getpid()) + "-" + std::to_string(counter++);
        writeBytes(path, std::vector<uint8_t>(bytes.begin(), bytes.end()));
        file = GooFile::open(path);
        // The stream starts at offset 0 and is limited to the number of bytes given, so reading
        // past them gives end of file. Its dictionary starts empty and has no XRef behind it;
        // XObjectDictionaryChecks fills it with direct values.
        stream = std::make_unique<FileStream>(file.get(), 0, true, static_cast<Goffset>(bytes.size()),
                                              Object(new Dict(static_cast<XRef*>(nullptr))));
    }
    ~MemoryImage()
    {
        // The stream was built on a raw pointer to the file object, so it has to go first. The
        // file is closed before its name is removed from the folder.
        stream.reset();
        file.reset();
        std::remove(path.c_str());
    }
};

// Builds a PDF Decode array of two numbers. [1 0] turns the default range of a grey image round:
// sample 0 becomes full intensity and the highest sample becomes black. The returned Object owns
// the array.
Object decodeArray(double low, double high)
{
    auto* array = new Array(static_cast<XRef*>(nullptr));
    array->add(Object(low));
    array->add(Object(high));
    return Object(array);
}

// Builds the map from samples to colours; the map takes over the colour space, which is why
// callers pass a bare new. A null decode object means the default range of that colour space.
// Decode is taken by value because the constructor wants a pointer to an Object it can read.
std::unique_ptr<GfxImageColorMap> colorMap(int bits, GfxColorSpace* space, Object decode = Object(objNull))
{
    auto map = std::make_unique<GfxImageColorMap>(bits, &decode, space);
    EXPECT_TRUE(map->isOk());
    return map;
}

// Null strings become empty ones, so a failed export that returned null makes a pattern check
// fail, or prints nothing in a message, instead of crashing the test.
std::string text(const QVString* s)
{
    return s && s->bytes ? std::string(s->bytes, s->length) : std::string();
}

// Sorted because a directory iterator gives its entries in no set order.
std::vector<std::string> filesIn(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Full red: gfxColorComp1 is Poppler's fixed-point value for a component of 1.0.
const GfxRGB kRed = {gfxColorComp1, 0, 0};

class ImageKitTest : public ::testing::Test {
protected:
    // Poppler keeps its settings in one global object, which has to exist before its classes are
    // used. It is made once and left in place, so a suite that runs later in the same program
    // finds it and skips this.
    static void SetUpTestSuite()
    {
        if (!globalParams)
            globalParams = std::make_unique<GlobalParams>();
    }
    void SetUp() override
    {
        folder = QVString::stringWithCString(scratch.path().c_str());
        // The sink captures this fixture, so TearDown must put the previous one back before the
        // fixture is destroyed. The lock is there because exports on worker threads may report
        // messages too.
        previousSink = qv_setMessageSink([this](const std::string& message) {
            std::lock_guard<std::mutex> lock(messagesMutex);
            messages.push_back(message);
        });
    }
    void TearDown() override { qv_setMessageSink(previousSink); }

    // Reads a picture back for comparison. The final 100 leaves the alpha as it was stored: tests
    // that read through here expect exact values such as 254 or 200. The check is an EXPECT
    // because an ASSERT cannot be used in a function that returns a value.
    Loaded load(const QVString* path)
    {
        Loaded loaded{};
        EXPECT_TRUE(path && qv_loadPNGWithOpacity(path->bytes, &loaded.buffer, false, 100)) << text(path);
        return loaded;
    }
    // Writes an input picture into the scratch folder and gives its path. The pixel list must hold
    // width * height * 4 bytes, since the writer gets a bare pointer and no length.
    QVString* writePNG(const char* name, const std::vector<uint8_t>& rgbaPixels, int width, int height)
    {
        const std::string path = scratch.file(name);
        EXPECT_TRUE(qv_writePNG(path.c_str(), rgbaPixels.data(), width, height, QVPNGLayoutRGBA));
        return QVString::stringWithCString(path.c_str());
    }

    // Declared first so that it is destroyed last, after the other members. The tests do not
    // release the strings they get from stringWithCString, so those have to last as long as the
    // test body does.
    QVAutoreleaseScope pool;
    ScratchFolder scratch;
    QVString* folder = nullptr;
    QVMessageSink previousSink;
    // Guards messages while worker threads run. The tests read the list without the lock, which
    // holds as long as they do so after joining their workers.
    std::mutex messagesMutex;
    std::vector<std::string> messages;
};

} // namespace

TEST_F(ImageKitTest, StreamImageNamesRowsAndShortStreams)
{
    // 2 × 3 RGB, but the stream holds only the first row.
    MemoryImage image(std::string("\xFF\x00\x00\x00\x80\xFF", 6));
    auto map = colorMap(8, new GfxDeviceRGBColorSpace());
    QVString* path = ExportPDFStreamToImage(image.stream.get(), 2, 3, map.get(), nullptr, folder);
    ASSERT_NE(path, nullptr);
    EXPECT_TRUE(std::regex_match(text(path), std::regex(scratch.path() + "/IMG_Image_[0-9A-Z]{16}\\.PNG")))
        << text(path);
    // In a PNG the 8-byte signature, the chunk length and type (4 + 4) and the width and height (4
    // + 4) come first, so byte 24 is the bit depth and byte 25 the colour type. Type 2 is colour
    // without alpha.
    EXPECT_EQ(readBytes(text(path))[25], 2); // 24-bit RGB
    Loaded loaded = load(path);
    ASSERT_EQ(loaded.buffer.width, 2);
    ASSERT_EQ(loaded.buffer.height, 3);
    EXPECT_EQ(loaded.at(0, 0), (std::vector<uint8_t>{255, 0, 0, 255}));
    EXPECT_EQ(loaded.at(1, 0), (std::vector<uint8_t>{0, 128, 255, 255}));
    EXPECT_EQ(loaded.at(0, 1), (std::vector<uint8_t>{0, 0, 0, 255})); // missing rows are black
    EXPECT_EQ(loaded.at(1, 2), (std::vector<uint8_t>{0, 0, 0, 255}));

    MemoryImage named(std::string(6, '\x10'));
    QVString* second = ExportPDFStreamToImage(named.stream.get(), 2, 1, map.get(), "Im7", folder);
    EXPECT_TRUE(std::regex_match(text(second), std::regex(".*/IMG_Im7_[0-9A-Z]{16}\\.PNG")));
    // The last 20 characters are the 16-character tag and ".PNG". Comparing just those shows that
    // the tag itself differs between two exports, not merely the image name before it.
    EXPECT_NE(text(path).substr(text(path).size() - 20), text(second).substr(text(second).size() - 20));
    // A name cannot lead out of the folder.
    MemoryImage sneaky(std::string(6, '\x10'));
    QVString* third = ExportPDFStreamToImage(sneaky.stream.get(), 2, 1, map.get(), "../up", folder);
    // The slash becomes an underscore while the dots stay, so "../up" turns into the
    // harmless-looking but literal part ".._up" of one file name inside the folder.
    EXPECT_TRUE(std::regex_match(text(third), std::regex(scratch.path() + "/IMG_\\.\\._up_[0-9A-Z]{16}\\.PNG")));

    // An image without width or height is turned down before a file is created: the folder keeps
    // its number of files. It is not reported either, as the empty message list shows.
    const size_t before = filesIn(scratch.path()).size();
    EXPECT_EQ(ExportPDFStreamToImage(named.stream.get(), 0, 3, map.get(), "Zero", folder), nullptr);
    EXPECT_EQ(ExportPDFStreamToImage(named.stream.get(), 3, 0, map.get(), "Zero", folder), nullptr);
    EXPECT_EQ(filesIn(scratch.path()).size(), before);
    EXPECT_TRUE(messages.empty());
}

TEST_F(ImageKitTest, StreamImageSampleDepthsAndDecode)
{
    // One row of four pixels at a given sample depth. Object can be moved but not copied, so the
    // cases are pushed one at a time, since an initializer list would have to copy them, and each
    // decode value is moved out when it is used.
    struct Case {
        const char* name;
        int bits;
        std::string bytes;
        Object decode;
        std::vector<uint8_t> greys; // of the 4 pixels
    };
    std::vector<Case> cases;
    // 0xA0 is 1010 0000 in binary, and the four pixels take its upper four bits: 1 0 1 0 gives
    // 255, 0, 255, 0. The inverted case reads the same bits through Decode [1 0].
    cases.push_back({"one bit", 1, std::string("\xA0", 1), Object(objNull), {255, 0, 255, 0}});
    cases.push_back({"one bit inverted", 1, std::string("\xA0", 1), decodeArray(1, 0), {0, 255, 0, 255}});
    // The half bytes are 0, F, 8 and 0. A 4-bit sample is spread over 0 to 255 by a factor of 17,
    // so 8 becomes 136.
    cases.push_back({"four bits", 4, std::string("\x0F\x80", 2), Object(objNull), {0, 255, 136, 0}});
    // Sixteen-bit samples keep their high byte: 0x1234 gives 0x12, 0xFFFF gives 255, 0x0001 gives
    // 0 and 0x8000 gives 0x80.
    cases.push_back({"sixteen bits", 16, std::string("\x12\x34\xFF\xFF\x00\x01\x80\x00", 8), Object(objNull),
                     {0x12, 255, 0, 0x80}});
    for (Case& c : cases) {
        MemoryImage image(c.bytes);
        auto map = colorMap(c.bits, new GfxDeviceGrayColorSpace(), std::move(c.decode));
        QVString* path = ExportPDFStreamToImage(image.stream.get(), 4, 1, map.get(), c.name, folder);
        ASSERT_NE(path, nullptr) << c.name;
        Loaded loaded = load(path);
        // Comparing the red byte is enough here, because a grey picture has the same value in its
        // three colour bytes.
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(loaded.at(x, 0)[0], c.greys[x]) << c.name << " pixel " << x;
    }
}

// A one-bit mask becomes a picture with alpha: where the decoded sample is black the fill colour
// is painted opaque, elsewhere the pixel is transparent. The Decode array therefore decides which
// bit value paints.
TEST_F(ImageKitTest, OneBitMaskPaintsFillColourWhereDecodeGivesBlack)
{
    // 4 × 2: first row 1 0 1 0, second row missing.
    struct Case {
        const char* name;
        Object decode;
        std::vector<int> alphas; // first row
        // Rows the stream does not reach count as samples of 0. With the default Decode that is
        // black, so they are opaque (255); with [1 0] it is white, so they are transparent (0).
        int missingAlpha;
    };
    std::vector<Case> cases;
    cases.push_back({"default", Object(objNull), {0, 255, 0, 255}, 255});
    cases.push_back({"inverted", decodeArray(1, 0), {255, 0, 255, 0}, 0});
    for (Case& c : cases) {
        MemoryImage mask(std::string("\xA0", 1));
        auto map = colorMap(1, new GfxDeviceGrayColorSpace(), std::move(c.decode));
        QVString* path = ExportPDFStreamToImageMask(mask.stream.get(), 4, 2, map.get(), false, &kRed, nullptr, folder);
        ASSERT_NE(path, nullptr) << c.name;
        // With a null name the file name uses "Mask" in its place. The part after it tells the
        // kind of mask: one-bit masks get Mask3, the deeper one further down gets Mask4.
        EXPECT_TRUE(std::regex_match(text(path), std::regex(".*/IMG_Mask_Mask3_[0-9A-Z]{16}\\.PNG")));
        // Colour type 6 in the PNG header is colour with alpha.
        EXPECT_EQ(readBytes(text(path))[25], 6); // 32-bit RGBA
        Loaded loaded = load(path);
        for (int x = 0; x < 4; ++x) {
            const std::vector<uint8_t> pixel = loaded.at(x, 0);
            EXPECT_EQ(pixel[3], c.alphas[x]) << c.name << " " << x;
            // The colour is compared where the pixel is opaque; for transparent pixels just the
            // alpha matters here.
            if (pixel[3] == 255) {
                EXPECT_EQ(pixel, (std::vector<uint8_t>{255, 0, 0, 255})) << c.name;
            }
        }
        // A row missing from the stream has its alpha set by the Decode array but keeps black as
        // its colour: the red fill colour is not applied to it.
        EXPECT_EQ(loaded.at(2, 1), (std::vector<uint8_t>{0, 0, 0, uint8_t(c.missingAlpha)})) << c.name;
    }

    // Deeper masks are written as 24-bit pictures.
    MemoryImage deep(std::string("\x00\x40\x80\xFF", 4));
    auto greyMap = colorMap(8, new GfxDeviceGrayColorSpace());
    QVString* path = ExportPDFStreamToImageMask(deep.stream.get(), 4, 1, greyMap.get(), false, &kRed, "M", folder);
    ASSERT_NE(path, nullptr);
    EXPECT_TRUE(std::regex_match(text(path), std::regex(".*/IMG_M_Mask4_[0-9A-Z]{16}\\.PNG")));
    // The sample 0x40 comes out as an opaque grey of 64. The fill colour passed in plays no part
    // for a mask of this depth.
    EXPECT_EQ(load(path).at(1, 0), (std::vector<uint8_t>{64, 64, 64, 255}));
    // Without a colour map the samples cannot be given a meaning, so the export returns null.
    EXPECT_EQ(ExportPDFStreamToImageMask(deep.stream.get(), 4, 1, nullptr, false, &kRed, "M", folder), nullptr);
}

// Images decoded scaled down: each pixel the rounded average of the samples
// it covers, bins as even as the sizes allow, in the depth asked for.
TEST_F(ImageKitTest, DecodingScaledDownAveragesTheSamplesEachPixelCovers)
{
    struct Case {
        const char* name;
        int bits;
        bool rgb;
        QVDecodedDepth depth;
        std::string bytes;
        int width, height, outWidth, outHeight;
        // Chooses what stands in for rows the stream does not reach: false gives black whatever
        // the Decode array says, true gives the colour that a sample of 0 decodes to. The two
        // differ when Decode is [1 0], where a sample of 0 is white.
        bool missingAsZero;
        std::vector<uint8_t> pixels;
        bool inverted = false; // Decode [1 0]
    };
    // Averages round to nearest. In the one-bit case the left bin holds 1, 1, 1, 0, so 191.25
    // gives 191, and the right one 0, 0, 1, 0, so 63.75 gives 64. The uneven bins are (0 + 0 +
    // 150) / 3 and (100 + 0) / 2, both 50. In the two inverted cases one row decodes to 0 and the
    // other to 255, in opposite order, and both give 127.5, rounded to 128.
    const std::vector<Case> cases = {
        // 4 × 2 one-bit: 1100 / 1010 → two pixels of 3 and 1 ones in 4.
        {"one bit", 1, false, QVDecodedDepth::Grey, std::string("\xC0\xA0", 2), 4, 2, 2, 1, false, {191, 64}},
        // 5 samples into 2: bins of 3 and 2.
        {"uneven bins", 8, false, QVDecodedDepth::Grey, std::string("\x00\x00\x96\x64\x00", 5), 5, 1, 2, 1, false,
         {50, 50}},
        // RGB into one B, G, R pixel; and a grey image as colour.
        {"colour", 8, true, QVDecodedDepth::Colour, std::string("\xFF\x00\x00\x00\x00\xFF", 6), 2, 1, 1, 1, false,
         {128, 0, 128}},
        {"grey as colour", 8, false, QVDecodedDepth::Colour, std::string("\x10\x30", 2), 2, 1, 1, 1, false,
         {32, 32, 32}},
        // The second row is missing: black, or the colour of samples of 0.
        {"missing row black", 8, false, QVDecodedDepth::Grey, std::string("\xFF\xFF", 2), 2, 2, 1, 1, false,
         {128}},
        {"missing row zero samples", 1, false, QVDecodedDepth::Grey, std::string("\xFF", 1), 8, 2, 1, 1, true, {128},
         true},
        {"missing row black, inverted", 1, false, QVDecodedDepth::Grey, std::string("\x00", 1), 8, 2, 1, 1, false,
         {128}, true},
        // Full size: the samples themselves.
        {"full size", 8, false, QVDecodedDepth::Grey, std::string("\x01\x02\x03", 3), 3, 1, 3, 1, false,
         {1, 2, 3}},
    };
    for (const Case& c : cases) {
        MemoryImage image(c.bytes);
        // Both branches are cast to the base class because the conditional operator needs one
        // common type.
        auto map = colorMap(c.bits,
                            c.rgb ? static_cast<GfxColorSpace*>(new GfxDeviceRGBColorSpace())
                                  : static_cast<GfxColorSpace*>(new GfxDeviceGrayColorSpace()),
                            c.inverted ? decodeArray(1, 0) : Object(objNull));
        QVDecodedImage out;
        // An ASSERT, since the checks below would say nothing useful about an image that was not
        // decoded.
        ASSERT_TRUE(qv_decodeImageStream(image.stream.get(), c.width, c.height, map.get(), c.depth, c.outWidth,
                                         c.outHeight, c.missingAsZero, &out))
            << c.name;
        EXPECT_EQ(out.width, c.outWidth) << c.name;
        EXPECT_EQ(out.height, c.outHeight) << c.name;
        EXPECT_EQ(out.pixels, c.pixels) << c.name;
    }
    // Never larger than the image.
    MemoryImage image(std::string(4, '\0'));
    auto map = colorMap(8, new GfxDeviceGrayColorSpace());
    QVDecodedImage out;
    // The target is wider than the image (3 against 2), which is refused even though the height
    // fits. The output stays empty, so a caller cannot mistake it for a result.
    EXPECT_FALSE(qv_decodeImageStream(image.stream.get(), 2, 2, map.get(), QVDecodedDepth::Grey, 3, 2, false, &out));
    EXPECT_TRUE(out.pixels.empty());

    // Only images of more samples than the bound are decoded at their target.
    int w = 0, h = 0;
    // 4,000 × 4,000 is 16,000,000 samples, still within the bound, so the full size comes back and
    // the target of 100 × 120 is ignored.
    qv_decodedImageSize(4000, 4000, 100, 120, &w, &h);
    EXPECT_EQ(std::make_pair(w, h), std::make_pair(4000, 4000));
    // 93,600,000 samples lie beyond the bound, so the image is to be decoded straight to its
    // target size.
    qv_decodedImageSize(9000, 10400, 432, 519, &w, &h);
    EXPECT_EQ(std::make_pair(w, h), std::make_pair(432, 519));
    // Each side is limited by itself: a target of 20,000 is cut to the image's own 9,000, and a
    // target of 0 means the full 10,400.
    qv_decodedImageSize(9000, 10400, 20000, 0, &w, &h);
    EXPECT_EQ(std::make_pair(w, h), std::make_pair(9000, 10400));
    // Here the width is cut from 30,000 to 20,000 while the height of 1 is kept, so the result
    // need not keep the shape of the image.
    qv_decodedImageSize(20000, 1000, 30000, 1, &w, &h);
    EXPECT_EQ(std::make_pair(w, h), std::make_pair(20000, 1));
}

// A grey image beyond the bound is written at its target in its own depth
// (8-bit grey), and one-bit masks as the share of each pixel they paint.
TEST_F(ImageKitTest, HugeImagesAreWrittenAtTheirTargetInTheirOwnDepth)
{
    // 4,160 × 4,160 one-bit samples, the left half painted (bit 0).
    constexpr int kSide = 4160;
    // A row takes 520 bytes, and clearing the first 260 of them sets its left 2,080 samples to 0.
    std::string row(kSide / 8, '\xFF');
    std::fill(row.begin(), row.begin() + kSide / 16, '\0');
    std::string bytes;
    for (int y = 0; y < kSide; ++y)
        bytes += row;
    // Each output pixel covers 104 × 208 samples. The edge between the halves falls exactly
    // between columns 19 and 20, so no pixel mixes the two.
    const XPDFImageTarget target{40, 20};

    MemoryImage image(bytes);
    auto grey = colorMap(1, new GfxDeviceGrayColorSpace());
    QVString* path = ExportPDFStreamToImage(image.stream.get(), kSide, kSide, grey.get(), "Big", folder, &target);
    ASSERT_NE(path, nullptr);
    // Colour type 0 is grey without alpha. The one-bit image needs 8 bits once its samples are
    // averaged, but it is not widened to colour.
    EXPECT_EQ(readBytes(text(path))[25], 0); // 8-bit grey
    Loaded loaded = load(path);
    ASSERT_EQ(std::make_pair(loaded.buffer.width, loaded.buffer.height), std::make_pair(40, 20));
    // Column 5 lies in the half of zeros and column 35 in the half of ones, both well away from
    // the edge between them.
    EXPECT_EQ(loaded.at(5, 10), (std::vector<uint8_t>{0, 0, 0, 255}));
    EXPECT_EQ(loaded.at(35, 10), (std::vector<uint8_t>{255, 255, 255, 255}));

    MemoryImage mask(bytes);
    auto maskMap = colorMap(1, new GfxDeviceGrayColorSpace());
    path = ExportPDFStreamToImageMask(mask.stream.get(), kSide, kSide, maskMap.get(), false, &kRed, "Big", folder,
                                      &target);
    ASSERT_NE(path, nullptr);
    EXPECT_TRUE(std::regex_match(text(path), std::regex(".*/IMG_Big_Mask3_[0-9A-Z]{16}\\.PNG")));
    Loaded painted = load(path);
    ASSERT_EQ(std::make_pair(painted.buffer.width, painted.buffer.height), std::make_pair(40, 20));
    EXPECT_EQ(painted.at(5, 10), (std::vector<uint8_t>{255, 0, 0, 255}));
    // Where nothing is painted the colour is zero as well as the alpha; the red is not left behind
    // in transparent pixels.
    EXPECT_EQ(painted.at(35, 10), (std::vector<uint8_t>{0, 0, 0, 0}));
    EXPECT_TRUE(messages.empty());
}

TEST_F(ImageKitTest, CompositionUsesCoverageAndSkipsBlankMasks)
{
    QVString* image = writePNG("image.png", {10, 20, 30, 255, 40, 50, 60, 255}, 2, 1);
    // White, black, half-transparent white, mid grey.
    QVString* mask = writePNG("mask.png", {255, 255, 255, 255, 0, 0, 0, 255, 255, 255, 255, 100, 128, 128, 128, 255}, 4, 1);
    // The result has the colours of the image and takes its alpha from the mask. With a null name,
    // "Masked" stands where the image name would be, which gives "Masked_Masked" in the file name.
    QVString* path = XPDFImageKit_NewImageWithMask(image, mask, nullptr, folder);
    ASSERT_NE(path, nullptr);
    EXPECT_TRUE(std::regex_match(text(path), std::regex(".*/IMG_Masked_Masked_[0-9A-Z]{16}\\.PNG")));
    Loaded composed = load(path);
    // The canvas is as wide as the mask, not the image, because the mask is the larger of the two
    // here. Image pixel 0 fills columns 0 and 1, pixel 1 fills columns 2 and 3.
    ASSERT_EQ(composed.buffer.width, 4);
    ASSERT_EQ(composed.buffer.height, 1);
    // The 2-pixel image is stretched to 4 by nearest neighbour.
    EXPECT_EQ(composed.at(0, 0), (std::vector<uint8_t>{10, 20, 30, 254})); // white gives 254
    EXPECT_EQ(composed.at(1, 0), (std::vector<uint8_t>{10, 20, 30, 0}));
    EXPECT_EQ(composed.at(2, 0), (std::vector<uint8_t>{40, 50, 60, 100})); // mask alpha below 255 wins
    EXPECT_EQ(composed.at(3, 0), (std::vector<uint8_t>{40, 50, 60, 128}));

    // A mask with no coverage above 2 gives no file.
    QVString* dark = writePNG("dark.png", {2, 2, 2, 255, 0, 0, 0, 255}, 2, 1);
    // The brightest pixel of the mask is 2, which still counts as blank. The folder is counted to
    // show that no empty picture was written before the function gave up.
    const size_t before = filesIn(scratch.path()).size();
    EXPECT_EQ(XPDFImageKit_NewImageWithMask(image, dark, "Blank", folder), nullptr);
    EXPECT_EQ(filesIn(scratch.path()).size(), before);
    // Unloadable inputs.
    EXPECT_EQ(XPDFImageKit_NewImageWithMask(image, QVString::stringWithCString("/nonexistent.png"), "X", folder),
              nullptr);

    // A single-pixel image fills the whole canvas; a 2 × 2 image keeps its four pixels.
    QVString* dot = writePNG("dot.png", {200, 100, 0, 255}, 1, 1);
    // Full white everywhere, so the alpha is 254 throughout and the colours alone show how the
    // image was stretched.
    QVString* white4 = writePNG("white4.png", std::vector<uint8_t>(4 * 4 * 4, 255), 4, 4);
    Loaded filled = load(XPDFImageKit_NewImageWithMask(dot, white4, "Dot", folder));
    EXPECT_EQ(filled.at(3, 3), (std::vector<uint8_t>{200, 100, 0, 254}));
    QVString* quad = writePNG("quad.png", {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 9, 9, 9, 255}, 2, 2);
    Loaded quarters = load(XPDFImageKit_NewImageWithMask(quad, white4, "Quad", folder));
    // In a 2 × 2 image on a 4 × 4 canvas each pixel fills a 2 × 2 block, so the four corners show
    // the four source colours in their places.
    EXPECT_EQ(quarters.at(0, 0), (std::vector<uint8_t>{255, 0, 0, 254}));
    EXPECT_EQ(quarters.at(3, 0), (std::vector<uint8_t>{0, 255, 0, 254}));
    EXPECT_EQ(quarters.at(0, 3), (std::vector<uint8_t>{0, 0, 255, 254}));
    EXPECT_EQ(quarters.at(3, 3), (std::vector<uint8_t>{9, 9, 9, 254}));
    // A small mask stretched over a larger image: no pixel is left uncovered red.
    QVString* big = writePNG("big.png", std::vector<uint8_t>(5 * 5 * 4, 255), 5, 5);
    QVString* small = writePNG("small.png", {255, 255, 255, 255, 255, 255, 255, 255}, 2, 1);
    Loaded stretched = load(XPDFImageKit_NewImageWithMask(big, small, "Stretch", folder));
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(stretched.at(x, y), (std::vector<uint8_t>{255, 255, 255, 254})) << x << "," << y;
    // A small image stretched over a larger mask covers every pixel: none
    // comes out in a colour the image does not have.
    QVString* white75 = writePNG("white75.png", std::vector<uint8_t>(7 * 5 * 4, 255), 7, 5);
    // From 3 to 7 columns and from 2 to 5 rows are not whole factors, so rounding could leave a
    // gap between blocks or at an edge. One single colour makes such a gap easy to see.
    QVString* tiny = writePNG("tiny.png", {0, 0, 200, 255, 0, 0, 200, 255, 0, 0, 200, 255,
                                           0, 0, 200, 255, 0, 0, 200, 255, 0, 0, 200, 255}, 3, 2);
    Loaded covered = load(XPDFImageKit_NewImageWithMask(tiny, white75, "Cover", folder));
    // Checked before the loop, which would otherwise read outside a smaller picture.
    ASSERT_EQ(covered.buffer.width, 7);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x)
            EXPECT_EQ(covered.at(x, y), (std::vector<uint8_t>{0, 0, 200, 254})) << x << "," << y;
}

TEST_F(ImageKitTest, StencilMaskedImageIsComposed)
{
    // Four RGB pixels: the first is (0x10, 0x20, 0x30) and the last, at (1, 1), is (0xA0, 0xB0,
    // 0xC0). The mask below uncovers exactly these two.
    MemoryImage image(std::string("\x10\x20\x30\x40\x50\x60\x70\x80\x90\xA0\xB0\xC0", 12));
    auto map = colorMap(8, new GfxDeviceRGBColorSpace());
    // Mask rows 01 and 10: with the default Decode, 0 paints.
    MemoryImage mask(std::string("\x40\x80", 2));
    auto maskMap = colorMap(1, new GfxDeviceGrayColorSpace());
    QVString* path = ExportPDFStreamToImageMasked(image.stream.get(), 2, 2, map.get(), mask.stream.get(), 2, 2,
                                                  maskMap.get(), "Im1", folder);
    ASSERT_NE(path, nullptr);
    EXPECT_TRUE(std::regex_match(text(path), std::regex(".*/IMG_Im1_Masked_[0-9A-Z]{16}\\.PNG")));
    Loaded composed = load(path);
    EXPECT_EQ(composed.at(0, 0), (std::vector<uint8_t>{0x10, 0x20, 0x30, 254}));
    EXPECT_EQ(composed.at(1, 0)[3], 0);
    EXPECT_EQ(composed.at(0, 1)[3], 0);
    EXPECT_EQ(composed.at(1, 1), (std::vector<uint8_t>{0xA0, 0xB0, 0xC0, 254}));
    // The mask is first exported as a file of its own and then combined with the image. That file
    // stays in the folder, and there must be one of it.
    const std::vector<std::string> names = filesIn(scratch.path());
    EXPECT_EQ(std::count_if(names.begin(), names.end(),
                            [](const std::string& n) { return n.find("IMG_Im1_Mask_Mask3_") == 0; }),
              1);
}

TEST_F(ImageKitTest, SoftMaskLargerThanImageScalesItFirst)
{
    struct Case {
        // Sides of the square soft mask and of the composed picture. They are equal in both cases
        // because the mask is larger than the 2 × 2 image and so sets the canvas.
        int maskSize;
        int composedSize;
    };
    // 4 × 4 over 2 × 2: factor 2. 3 × 3 over 2 × 2: factor (1 + 1) / 2 = 1, a same-size copy.
    for (const Case& c : {Case{4, 4}, Case{3, 3}}) {
        // A folder for each case, so that the file names checked below cannot come from the round
        // before.
        ScratchFolder own;
        QVString* where = QVString::stringWithCString(own.path().c_str());
        MemoryImage image(std::string(12, '\x40'));
        auto map = colorMap(8, new GfxDeviceRGBColorSpace());
        // Every sample is 0xFF, so the mask covers the image fully and the composed alpha is 254,
        // the highest that composition gives.
        MemoryImage soft(std::string(static_cast<size_t>(c.maskSize * c.maskSize), '\xFF'));
        auto softMap = colorMap(8, new GfxDeviceGrayColorSpace());
        QVString* path = ExportPDFStreamToImageMaskedSoft(image.stream.get(), 2, 2, map.get(), soft.stream.get(),
                                                          c.maskSize, c.maskSize, softMap.get(), "S", where);
        ASSERT_NE(path, nullptr) << c.maskSize;
        Loaded composed = load(path);
        EXPECT_EQ(composed.buffer.width, c.composedSize);
        // Bilinear sums are truncated: 0x40 may come back one lower.
        EXPECT_NEAR(composed.at(1, 1)[0], 0x40, 1);
        EXPECT_EQ(composed.at(1, 1)[3], 254);
        const std::vector<std::string> names = filesIn(own.path());
        // The pattern has to match the whole name, so the plain image is not confused with its
        // "_Scale" copy or with the soft mask, whose names start alike.
        auto has = [&](const std::string& pattern) {
            return std::any_of(names.begin(), names.end(),
                               [&](const std::string& n) { return std::regex_match(n, std::regex(pattern)); });
        };
        EXPECT_TRUE(has("IMG_S_[0-9A-Z]{16}\\.PNG")) << c.maskSize;
        EXPECT_TRUE(has("IMG_S_[0-9A-Z]{16}_Scale\\.PNG")) << c.maskSize;
        EXPECT_TRUE(has("IMG_S_SMask_[0-9A-Z]{16}\\.PNG")) << c.maskSize;
        Loaded scaled{};
        for (const std::string& n : names)
            if (n.find("_Scale.PNG") != std::string::npos) {
                ASSERT_TRUE(qv_loadPNG((own.path() + "/" + n).c_str(), &scaled.buffer, false));
            }
        // The scaled copy is 4 wide for the 4 × 4 mask. For the 3 × 3 mask the factor is 1, so the
        // copy stays 2 wide although the composed picture is 3 wide: composition itself stretches
        // the rest.
        EXPECT_EQ(scaled.buffer.width, c.composedSize == 4 ? 4 : 2);
    }
}

TEST_F(ImageKitTest, OpacityCopyBoundsAndAlpha)
{
    QVString* source = writePNG("pic.png", {10, 20, 30, 255, 40, 50, 60, 200}, 2, 1);
    EXPECT_EQ(XPDFImageKit_NewImageWithOpacity(source, 1.5f), nullptr);
    EXPECT_EQ(XPDFImageKit_NewImageWithOpacity(source, -0.1f), nullptr);
    // NaN compares false with both limits, so a test for "below 0 or above 1" would let it
    // through. It has to be refused like the values out of range.
    EXPECT_EQ(XPDFImageKit_NewImageWithOpacity(source, NAN), nullptr);
    // The refused calls must not leave a file behind; the loop below then makes this same file.
    EXPECT_FALSE(std::filesystem::exists(scratch.file("pic_Alpha.PNG")));

    struct Case {
        float opacity;
        int first, second;
    };
    // Alpha is scaled and cut down, not rounded. 0.5 gives 127 for an alpha of 255 and 99 for 200,
    // which fits an opacity first taken as 127 of 255: 200 * 127 / 255 is 99.6. An opacity of 1
    // leaves the alpha unchanged.
    for (const Case& c : {Case{0.0f, 0, 0}, Case{0.5f, 127, 99}, Case{1.0f, 255, 200}}) {
        QVString* copy = XPDFImageKit_NewImageWithOpacity(source, c.opacity);
        ASSERT_NE(copy, nullptr);
        // The copy is placed beside its source, with "_Alpha.PNG" in place of the extension. The
        // name does not depend on the opacity, so each round overwrites the file of the round
        // before.
        EXPECT_EQ(text(copy), scratch.file("pic_Alpha.PNG"));
        // The caller holds the one reference to the returned path and has to release it, as the
        // end of the loop does.
        EXPECT_EQ(copy->retainCount(), 1);
        Loaded loaded = load(copy);
        EXPECT_EQ(loaded.at(0, 0), (std::vector<uint8_t>{10, 20, 30, uint8_t(c.first)})) << c.opacity;
        EXPECT_EQ(loaded.at(1, 0)[3], c.second) << c.opacity;
        copy->release();
    }
    EXPECT_EQ(XPDFImageKit_NewImageWithOpacity(QVString::stringWithCString("/nonexistent.png"), 0.5f), nullptr);
}

TEST_F(ImageKitTest, ScaleCopyBounds)
{
    QVString* source = writePNG("pic.png", std::vector<uint8_t>(2 * 2 * 4, 90), 2, 2);
    EXPECT_EQ(XPDFImageKit_NewImageWithScale(source, 0.0f), nullptr);
    EXPECT_EQ(XPDFImageKit_NewImageWithScale(source, -1.0f), nullptr);
    // 2 * 0.2 is 0.4, which leaves no pixel. A scale can thus be above 0 and still be refused,
    // depending on the size of the source.
    EXPECT_EQ(XPDFImageKit_NewImageWithScale(source, 0.2f), nullptr);  // rounds to 0
    EXPECT_EQ(XPDFImageKit_NewImageWithScale(source, 1e9f), nullptr);  // far too large
    EXPECT_FALSE(std::filesystem::exists(scratch.file("pic_Scale.PNG")));
    struct Case {
        float scale;
        int size;
    };
    // Sizes are rounded to nearest, with halves going up: 2 * 0.25 = 0.5 gives 1, 2 * 2.0 gives 4
    // and 2 * 1.3 = 2.6 gives 3.
    for (const Case& c : {Case{0.25f, 1}, Case{2.0f, 4}, Case{1.3f, 3}}) {
        QVString* copy = XPDFImageKit_NewImageWithScale(source, c.scale);
        ASSERT_NE(copy, nullptr) << c.scale;
        EXPECT_EQ(text(copy), scratch.file("pic_Scale.PNG"));
        Loaded loaded = load(copy);
        EXPECT_EQ(loaded.buffer.width, c.size);
        EXPECT_EQ(loaded.buffer.height, c.size);
        // The source has one value in all its bytes, alpha included, so scaling must not change
        // it. The last pixel is checked because edges are where a resampler can run short of
        // source pixels.
        EXPECT_EQ(loaded.at(c.size - 1, c.size - 1), (std::vector<uint8_t>{90, 90, 90, 90}));
        copy->release();
    }
}

TEST_F(ImageKitTest, FailedSaveIsReportedAndGivesNoPath)
{
    MemoryImage image(std::string(3, '\x40'));
    auto map = colorMap(8, new GfxDeviceRGBColorSpace());
    // None of these folders is created, so opening the output file fails with the system's "No
    // such file or directory".
    QVString* missing = QVString::stringWithCString(scratch.file("no/such/folder").c_str());
    EXPECT_EQ(ExportPDFStreamToImage(image.stream.get(), 1, 1, map.get(), "Gone", missing), nullptr);
    // One failure gives one message; an ASSERT, because the next check reads messages[0].
    ASSERT_EQ(messages.size(), 1u);
    // One line, with the system's reason.
    EXPECT_TRUE(std::regex_match(messages[0], std::regex("Failed to save image! " + scratch.path() +
                                                         "/no/such/folder/IMG_Gone_[0-9A-Z]{16}\\.PNG: "
                                                         "No such file or directory")))
        << messages[0];

    // A file name too long for the file system.
    messages.clear();
    // Common file systems allow 255 bytes in a name, so 300 characters are too many even though
    // the folder itself exists.
    const std::string longName(300, 'n');
    EXPECT_EQ(ExportPDFStreamToImageMask(image.stream.get(), 1, 1, map.get(), false, &kRed, longName.c_str(), folder),
              nullptr);
    ASSERT_EQ(messages.size(), 1u);
    // Searching backwards from position 0 can match at the very start and nowhere else, so this
    // tests for a prefix. The rest of the name is long and ends in a tag that changes.
    EXPECT_EQ(messages[0].rfind("The path is invalid or too long! " + scratch.path() + "/IMG_nnn", 0), 0u);
    EXPECT_TRUE(filesIn(scratch.path()).empty());
}

TEST_F(ImageKitTest, NoFolderGivesNoFile)
{
    // Without a folder the names would start at "/", the root of the file system.
    MemoryImage image(std::string(3, '\x40'));
    auto map = colorMap(8, new GfxDeviceRGBColorSpace());
    // An empty folder and a null one are treated alike: both give null instead of a path.
    QVString* empty = QVString::stringWithCString("");
    EXPECT_EQ(ExportPDFStreamToImage(image.stream.get(), 1, 1, map.get(), "Root", empty), nullptr);
    EXPECT_EQ(ExportPDFStreamToImage(image.stream.get(), 1, 1, map.get(), "Root", nullptr), nullptr);
    EXPECT_EQ(ExportPDFStreamToImageMask(image.stream.get(), 1, 1, map.get(), false, &kRed, "Root", empty),
              nullptr);
}

TEST_F(ImageKitTest, PageWorkersExportAtTheSameTime)
{
    constexpr int kThreads = 4;
    constexpr int kImagesEach = 8;
    // Sized before the threads start, so the outer vector does not move while they run. Each
    // thread appends to its own inner vector, which is why no lock is needed.
    std::vector<std::vector<std::string>> paths(kThreads);
    std::vector<std::thread> workers;
    const std::string where = scratch.path();
    for (int t = 0; t < kThreads; ++t) {
        workers.emplace_back([&, t] {
            // Each worker needs an autorelease scope of its own for the strings made on its
            // thread. The folder string and the colour map are made per thread as well and not
            // shared.
            QVAutoreleaseScope threadPool;
            QVString* own = QVString::stringWithCString(where.c_str());
            Object noDecode(objNull);
            auto map = std::make_unique<GfxImageColorMap>(8, &noDecode, new GfxDeviceRGBColorSpace());
            for (int i = 0; i < kImagesEach; ++i) {
                // The 48 bytes of an image (4 × 4 pixels of 3) share one value that tells thread
                // and image: thread 2, image 5 gives 85. The highest, 3 * 40 + 7 = 127, still fits
                // a signed char.
                MemoryImage image(std::string(3 * 4 * 4, static_cast<char>(t * 40 + i)));
                QVString* path = ExportPDFStreamToImage(image.stream.get(), 4, 4, map.get(), "Same", own);
                // The copy is not checked; it is made so that loading, changing and saving
                // pictures also run at the same time as the exports.
                QVString* faded = path ? XPDFImageKit_NewImageWithOpacity(path, 0.5f) : nullptr;
                // Copied into a std::string, because the path object must not be used after this
                // thread's autorelease scope has ended.
                paths[t].push_back(text(path));
                qv_release(faded);
            }
        });
    }
    // After the joins the main thread alone touches paths and messages, so both can be read
    // without a lock.
    for (std::thread& worker : workers)
        worker.join();
    std::set<std::string> distinct;
    for (int t = 0; t < kThreads; ++t) {
        for (int i = 0; i < kImagesEach; ++i) {
            const std::string& path = paths[t][i];
            ASSERT_FALSE(path.empty());
            distinct.insert(path);
            Loaded loaded{};
            ASSERT_TRUE(qv_loadPNG(path.c_str(), &loaded.buffer, false)) << path;
            // The stored value shows that the file holds the image of its own worker and was not
            // overwritten by another one.
            EXPECT_EQ(loaded.at(3, 3)[0], t * 40 + i) << path;
        }
    }
    // The workers all use the name "Same" in one folder, so the tag alone has to keep the 32 files
    // apart.
    EXPECT_EQ(distinct.size(), static_cast<size_t>(kThreads * kImagesEach));
    EXPECT_TRUE(messages.empty());
}

TEST_F(ImageKitTest, SurfacesAreSavedWithStraightColours)
{
    // Half-covered, empty and (on the second row) opaque pixels.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 2, 2);
    cairo_t* cr = cairo_create(surface);
    // Cairo stores colours multiplied by alpha: this orange at half alpha is kept as about red
    // 128, green 64, alpha 128. A PNG holds straight colours, so saving has to divide by the alpha
    // again.
    cairo_set_source_rgba(cr, 1.0, 0.5, 0.0, 0.5);
    cairo_rectangle(cr, 0, 0, 1, 1);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0.2, 0.4, 0.6);
    cairo_rectangle(cr, 0, 1, 2, 1);
    cairo_fill(cr);
    cairo_destroy(cr);
    QVString* path = QVString::stringWithCString(scratch.file("surface.png").c_str());
    ASSERT_TRUE(XPDFImageKit_SaveSurfaceAsPNG(surface, path));
    Loaded loaded = load(path);
    const std::vector<uint8_t> half = loaded.at(0, 0);
    EXPECT_EQ(half[0], 255); // not the premultiplied 128
    // Green was rounded when it was multiplied and is divided back from about 64, so it may be off
    // by a step or two.
    EXPECT_NEAR(half[1], 128, 2);
    EXPECT_EQ(half[2], 0);
    EXPECT_NEAR(half[3], 128, 1);
    // Nothing was drawn here, so the alpha is 0. Dividing by it is impossible, and the pixel has
    // to come out as zeros.
    EXPECT_EQ(loaded.at(1, 0), (std::vector<uint8_t>{0, 0, 0, 0}));
    // 0.2, 0.4 and 0.6 of 255 are 51, 102 and 153. Opaque colours must come through exactly.
    EXPECT_EQ(loaded.at(0, 1), (std::vector<uint8_t>{51, 102, 153, 255}));
    EXPECT_EQ(loaded.at(1, 1), (std::vector<uint8_t>{51, 102, 153, 255}));
    QVString* nowhere = QVString::stringWithCString(scratch.file("missing/surface.png").c_str());
    // The save gives false and reports the reason once, in the same wording as a failed export.
    EXPECT_FALSE(XPDFImageKit_SaveSurfaceAsPNG(surface, nowhere));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Failed to save image! " + scratch.file("missing/surface.png") + ": No such file or directory");
    cairo_surface_destroy(surface);
}

TEST_F(ImageKitTest, EncoderNamesAndNamedImage)
{
    struct Case {
        const char* name;
        bool found;
        QVImageEncoder encoder;
    };
    // Upper and lower case are treated alike, and "JPG" and "jpeg" lead to the same encoder.
    // Unknown and empty names give false; the encoder listed with them is a filler that is not
    // compared.
    for (const Case& c : {Case{"png", true, QVImageEncoder::PNG}, Case{"JPG", true, QVImageEncoder::JPEG},
                          Case{"jpeg", true, QVImageEncoder::JPEG}, Case{"tif", true, QVImageEncoder::TIFF},
                          Case{"Bmp", true, QVImageEncoder::BMP}, Case{"gif", true, QVImageEncoder::GIF},
                          Case{"webp", false, QVImageEncoder::PNG}, Case{"", false, QVImageEncoder::PNG}}) {
        QVImageEncoder encoder = QVImageEncoder::PNG;
        EXPECT_EQ(XPDFImageKit_EncoderClsidForFormat(c.name, &encoder), c.found) << c.name;
        if (c.found) {
            EXPECT_EQ(encoder, c.encoder) << c.name;
        }
    }
    EXPECT_EQ(XPDFImageKit_NewNamedImage(folder, "x", folder, 0), nullptr);
    EXPECT_EQ(XPDFImageKit_FullPath(""), "");
    // The path is tidied up: "." is dropped and "b/.." cancels out. The test does not create these
    // folders.
    EXPECT_EQ(XPDFImageKit_FullPath("/a/./b/../c.png"), "/a/c.png");
}

// Image XObjects of a PDF written by cairo: a plain RGB image, an image with a
// soft mask, a stencil mask (cairo writes Decode [1 0]) and a JPEG.
class ImageKitPDFTest : public ImageKitTest {
protected:
    // The exact bytes of the JPEG put into the PDF. It is empty until makePDF has run; the test
    // compares a copied stream with it.
    std::string jpegBytes;

    // Draws four small images on one 300 × 300 page so that cairo stores each as a different kind
    // of image object, and returns the path of the PDF. The kind follows from the surface format:
    // no alpha, alpha, one bit, or attached JPEG data.
    std::string makePDF()
    {
        const std::string pdfPath = scratch.file("images.pdf");
        const std::string jpegPath = scratch.file("photo.jpg");
        // 16 × 8 grey pixels, the left eight columns black and the right eight white. The test
        // later samples columns 2 and 12, away from the edge that JPEG blurs.
        std::vector<uint8_t> grey(16 * 8, 0);
        for (size_t i = 0; i < grey.size(); ++i)
            grey[i] = (i % 16) < 8 ? 0 : 255;
        EXPECT_TRUE(writeJPEGFile(jpegPath, 16, 8, 1, grey));
        const std::vector<uint8_t> raw = readBytes(jpegPath);
        jpegBytes.assign(raw.begin(), raw.end());

        cairo_surface_t* pdf = cairo_pdf_surface_create(pdfPath.c_str(), 300, 300);
        cairo_t* cr = cairo_create(pdf);
        cairo_surface_t* rgb = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 4, 3);
        cairo_t* c = cairo_create(rgb);
        cairo_set_source_rgb(c, 1, 0, 0);
        cairo_paint(c);
        cairo_destroy(c);
        cairo_set_source_surface(cr, rgb, 10, 10);
        cairo_paint(cr);

        // A surface with real alpha: blue at one half. PDF images have no alpha channel, so cairo
        // has to store the alpha as a separate soft mask.
        cairo_surface_t* soft = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 4, 4);
        c = cairo_create(soft);
        cairo_set_source_rgba(c, 0, 0, 1, 0.5);
        cairo_paint(c);
        cairo_destroy(c);
        cairo_set_source_surface(cr, soft, 60, 60);
        cairo_paint(cr);

        cairo_surface_t* stencil = cairo_image_surface_create(CAIRO_FORMAT_A1, 8, 8);
        c = cairo_create(stencil);
        // Covers the left four of eight columns, the part of the stencil through which the green
        // is painted.
        cairo_rectangle(c, 0, 0, 4, 8);
        cairo_fill(c);
        cairo_destroy(c);
        cairo_set_source_rgb(cr, 0, 1, 0);
        cairo_mask_surface(cr, stencil, 120, 120);

        cairo_surface_t* photo = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 16, 8);
        // Cairo keeps this block instead of copying it and calls free on it when it is no longer
        // needed, so it must come from malloc and must not be freed here.
        auto* copy = static_cast<unsigned char*>(malloc(raw.size()));
        memcpy(copy, raw.data(), raw.size());
        // The pixels of the surface itself are never drawn. With JPEG data attached, the PDF
        // surface can store those bytes as they are, which the byte-for-byte check in the test
        // relies on.
        cairo_surface_set_mime_data(photo, CAIRO_MIME_TYPE_JPEG, copy, raw.size(), free, copy);
        cairo_set_source_surface(cr, photo, 200, 200);
        cairo_paint(cr);

        cairo_destroy(cr);
        // Finishing writes out the rest of the PDF. It must happen before the path is returned,
        // since the caller opens the file at once.
        cairo_surface_finish(pdf);
        cairo_surface_destroy(pdf);
        for (cairo_surface_t* s : {rgb, soft, stencil, photo})
            cairo_surface_destroy(s);
        return pdfPath;
    }
};

TEST_F(ImageKitPDFTest, XObjectsOfACairoPDF)
{
    auto doc = std::make_unique<PDFDoc>(std::make_unique<GooString>(makePDF()));
    ASSERT_TRUE(doc->isOk());
    Dict* resources = doc->getPage(1)->getResourceDict();
    ASSERT_NE(resources, nullptr);
    Object xobjects = resources->lookup("XObject");
    ASSERT_TRUE(xobjects.isDict());

    // The images are told apart by their properties and counted, because neither the names cairo
    // gives them nor their order in the dictionary is relied on.
    int plain = 0, softMasked = 0, stencils = 0, jpegs = 0;
    for (int i = 0; i < xobjects.dictGetLength(); ++i) {
        Object value = xobjects.dictGetVal(i);
        if (!value.isStream())
            continue;
        Dict* dict = value.streamGetDict();
        Object subtype = dict->lookup("Subtype");
        if (!subtype.isName("Image"))
            continue;
        // The key under which the page knows the image; the export puts it into the file name.
        const std::string name = xobjects.dictGetKey(i);
        Stream* stream = value.getStream();
        QVString* path = ExportPDFXObjectToImage(stream, false, name.c_str(), folder);
        ASSERT_NE(path, nullptr) << name;
        ASSERT_TRUE(std::filesystem::exists(text(path))) << text(path);
        // A lookup of a missing key gives a null object, so this asks whether the flag is present
        // as a boolean, not what its value is.
        const bool isMask = dict->lookup("ImageMask").isBool();
        if (stream->getKind() == strDCT) {
            ++jpegs;
            Loaded photo = load(path);
            EXPECT_EQ(photo.buffer.width, 16);
            // JPEG loses some accuracy, so black and white may be off by a few steps.
            EXPECT_NEAR(photo.at(2, 2)[0], 0, 3);
            EXPECT_NEAR(photo.at(12, 2)[0], 255, 3);
            // Exported as a stencil mask, a DCT stream is copied byte for byte ...
            auto map = colorMap(1, new GfxDeviceGrayColorSpace());
            QVString* copied = ExportPDFStreamToImageMask(stream, 16, 8, map.get(), false, &kRed, nullptr, folder);
            ASSERT_NE(copied, nullptr);
            EXPECT_TRUE(std::regex_match(text(copied), std::regex(".*/IMG_Mask_Mask1_[0-9A-Z]{16}\\.JPEG")));
            const std::vector<uint8_t> bytes = readBytes(text(copied));
            EXPECT_EQ(std::string(bytes.begin(), bytes.end()), jpegBytes);
            // ... unless it is inline: then it is decoded.
            auto grey = colorMap(8, new GfxDeviceGrayColorSpace());
            QVString* decoded = ExportPDFStreamToImageMask(stream, 16, 8, grey.get(), true, &kRed, nullptr, folder);
            ASSERT_NE(decoded, nullptr);
            EXPECT_TRUE(std::regex_match(text(decoded), std::regex(".*/IMG_Mask_Mask4_[0-9A-Z]{16}\\.PNG")));
        } else if (isMask) {
            ++stencils;
            EXPECT_TRUE(std::regex_match(text(path), std::regex(".*/IMG_" + name + "_Mask3_[0-9A-Z]{16}\\.PNG")));
            Loaded mask = load(path);
            // Column 1 lies in the drawn half and column 6 in the other. No fill colour is passed
            // to this export, so the painted part is black and not the green used on the page.
            EXPECT_EQ(mask.at(1, 4), (std::vector<uint8_t>{0, 0, 0, 255})); // drawn half, black fill
            EXPECT_EQ(mask.at(6, 4)[3], 0);
        } else if (dict->lookup("SMask").isStream()) {
            ++softMasked;
            EXPECT_TRUE(std::regex_match(text(path), std::regex(".*/IMG_" + name + "_Masked_[0-9A-Z]{16}\\.PNG")));
            Loaded composed = load(path);
            EXPECT_EQ(composed.at(2, 2)[2], 255);
            // Alpha one half is stored as 128 in the soft mask; composition may lower it by one.
            EXPECT_NEAR(composed.at(2, 2)[3], 127, 1);
            // Soft masks have no place in inline images.
            EXPECT_EQ(ExportPDFXObjectToImage(stream, true, name.c_str(), folder), nullptr);
        } else {
            ++plain;
            Loaded image = load(path);
            EXPECT_EQ(image.buffer.width, 4);
            EXPECT_EQ(image.at(3, 2), (std::vector<uint8_t>{255, 0, 0, 255}));
        }
    }
    // Each kind must turn up exactly once, so a kind that cairo stored differently, or a branch
    // that was not reached, makes the test fail.
    EXPECT_EQ(plain, 1);
    EXPECT_EQ(softMasked, 1);
    EXPECT_EQ(stencils, 1);
    EXPECT_EQ(jpegs, 1);
    EXPECT_TRUE(messages.empty());
}

TEST_F(ImageKitTest, XObjectDictionaryChecks)
{
    // Builds an image stream whose dictionary holds just the given entries, so that each check can
    // leave one out or get one wrong. The entries of an initializer list are const and Object has
    // no implicit copy, hence the explicit copy().
    auto xobject = [](std::initializer_list<std::pair<const char*, Object>> entries, std::string bytes) {
        auto image = std::make_unique<MemoryImage>(std::move(bytes));
        Dict* dict = image->stream->getDict();
        for (auto& entry : entries)
            dict->add(entry.first, entry.second.copy());
        return image;
    };
    // Abbreviated keys work like full ones.
    auto abbreviated = xobject({{"W", Object(2)}, {"H", Object(1)}, {"BPC", Object(8)}, {"CS", Object(objName, "G")}},
                               std::string("\x00\xFF", 2));
    QVString* path = ExportPDFXObjectToImage(abbreviated->stream.get(), true, "Inline", folder);
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(load(path).at(1, 0), (std::vector<uint8_t>{255, 255, 255, 255}));

    auto zeroWidth = xobject({{"Width", Object(0)}, {"Height", Object(1)}, {"BitsPerComponent", Object(8)},
                              {"ColorSpace", Object(objName, "DeviceGray")}}, "x");
    EXPECT_EQ(ExportPDFXObjectToImage(zeroWidth->stream.get(), false, "Z", folder), nullptr);
    // The flag must be a boolean. The number 1 is not taken as true, and the image is refused
    // instead of being exported as an ordinary one.
    auto badMaskFlag = xobject({{"Width", Object(1)}, {"Height", Object(1)}, {"ImageMask", Object(1)}}, "x");
    EXPECT_EQ(ExportPDFXObjectToImage(badMaskFlag->stream.get(), false, "B", folder), nullptr);
    // An image mask has one bit per sample, so a mask that states 8 contradicts itself and is
    // refused.
    auto deepMask = xobject({{"Width", Object(1)}, {"Height", Object(1)}, {"ImageMask", Object(true)},
                             {"BitsPerComponent", Object(8)}}, "x");
    EXPECT_EQ(ExportPDFXObjectToImage(deepMask->stream.get(), false, "D", folder), nullptr);
    // An ordinary image needs a colour space and a sample depth. This one lacks the first and the
    // next one the second, and both give null.
    auto noSpace = xobject({{"Width", Object(1)}, {"Height", Object(1)}, {"BitsPerComponent", Object(8)}}, "x");
    EXPECT_EQ(ExportPDFXObjectToImage(noSpace->stream.get(), false, "N", folder), nullptr);
    auto noBits = xobject({{"Width", Object(1)}, {"Height", Object(1)}, {"ColorSpace", Object(objName, "DeviceRGB")}}, "x");
    EXPECT_EQ(ExportPDFXObjectToImage(noBits->stream.get(), false, "N", folder), nullptr);
    // An image mask without BitsPerComponent has one bit; its Decode carries the polarity.
    auto mask = xobject({{"Width", Object(2)}, {"Height", Object(1)}, {"ImageMask", Object(true)},
                         {"Decode", decodeArray(1, 0)}}, std::string("\x80", 1));
    path = ExportPDFXObjectToImage(mask->stream.get(), true, "Stencil", folder);
    ASSERT_NE(path, nullptr);
    Loaded stencil = load(path);
    EXPECT_EQ(stencil.at(0, 0), (std::vector<uint8_t>{0, 0, 0, 255}));
    EXPECT_EQ(stencil.at(1, 0)[3], 0);
}
