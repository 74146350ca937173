// Damaged image files: truncated and mutated copies of real PNG, JPEG, BMP
// and TIFF files go through every loader. A bounded, seeded run: the loaders
// must fail cleanly or return a consistent buffer, never crash (run it under
// the address sanitizer too).
#include "image/QVImageFile.h"

#include "image/ImageFileTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>

using namespace qv;
using namespace imagetest;

namespace {

constexpr int kMutationsPerSeed = 400;

std::vector<uint8_t> gradient(int width, int height, int components)
{
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * components);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<uint8_t>((i * 37) ^ (i >> 3));
    return pixels;
}

// Real files of each format, made by the format's own library or ImageMagick.
std::vector<std::string> makeSeeds(const ScratchFolder& scratch)
{
    std::vector<std::string> seeds;
    auto add = [&](const std::string& name, bool ok) {
        EXPECT_TRUE(ok) << name;
        if (ok)
            seeds.push_back(scratch.file(name));
    };
    PNGPicture rgb;
    rgb.width = 17;
    rgb.height = 9;
    rgb.pixels = gradient(17, 9, 3);
    add("rgb.png", writePNGFile(scratch.file("rgb.png"), rgb));
    PNGPicture interlaced = rgb;
    interlaced.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
    interlaced.interlaced = true;
    interlaced.pixels = gradient(17, 9, 4);
    add("interlaced.png", writePNGFile(scratch.file("interlaced.png"), interlaced));
    PNGPicture palette;
    palette.width = 10;
    palette.height = 4;
    palette.colorType = PNG_COLOR_TYPE_PALETTE;
    palette.bitDepth = 4;
    palette.palette = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    palette.transparency = {0, 128};
    palette.pixels = std::vector<uint8_t>(5 * 4, 0x13);
    add("palette.png", writePNGFile(scratch.file("palette.png"), palette));
    add("base.jpg", writeJPEGFile(scratch.file("base.jpg"), 24, 16, 3, gradient(24, 16, 3)));
    add("prog.jpg", writeJPEGFile(scratch.file("prog.jpg"), 24, 16, 3, gradient(24, 16, 3), true));
    add("cmyk.jpg", writeJPEGFile(scratch.file("cmyk.jpg"), 16, 8, 4, gradient(16, 8, 4)));
    add("grey.tif", writeTIFFFile(scratch.file("grey.tif"), 13, 7, 1, 8, PHOTOMETRIC_MINISBLACK, gradient(13, 7, 1)));
    add("lzw.tif", writeTIFFFile(scratch.file("lzw.tif"), 13, 7, 3, 8, PHOTOMETRIC_RGB, gradient(13, 7, 3),
                                 COMPRESSION_LZW));
    const std::string png = seeds.front();
    for (const char* form : {"BMP3", "BMP"}) {
        const std::string name = std::string(form) + ".bmp";
        if (runConvert(png + " -type TrueColor " + form + ":" + scratch.file(name)))
            seeds.push_back(scratch.file(name));
    }
    return seeds;
}

std::vector<uint8_t> mutate(std::vector<uint8_t> bytes, std::mt19937& random)
{
    auto pick = [&](size_t limit) { return limit ? std::uniform_int_distribution<size_t>(0, limit - 1)(random) : 0; };
    switch (random() % 5) {
    case 0: // truncate
        bytes.resize(pick(bytes.size()));
        break;
    case 1: // flip a few bits anywhere
        for (int i = 0, n = 1 + static_cast<int>(random() % 8); i < n && !bytes.empty(); ++i)
            bytes[pick(bytes.size())] ^= static_cast<uint8_t>(1u << (random() % 8));
        break;
    case 2: { // overwrite a header field with an extreme value
        static const uint32_t extremes[] = {0, 1, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0xFFFF, 0x10000};
        const uint32_t value = extremes[random() % std::size(extremes)];
        const size_t at = pick(std::min<size_t>(bytes.size(), 200));
        for (size_t i = 0; i < 4 && at + i < bytes.size(); ++i)
            bytes[at + i] = static_cast<uint8_t>(value >> (8 * ((random() & 1) ? i : 3 - i)));
        break;
    }
    case 3: // random bytes over a stretch
        for (size_t at = pick(bytes.size()), n = 1 + pick(32); n > 0 && at < bytes.size(); --n, ++at)
            bytes[at] = static_cast<uint8_t>(random());
        break;
    default: // cut a piece out of the middle
        if (bytes.size() > 2) {
            const size_t at = pick(bytes.size() - 1);
            bytes.erase(bytes.begin() + static_cast<long>(at),
                         bytes.begin() + static_cast<long>(std::min(bytes.size(), at + 1 + pick(64))));
        }
        break;
    }
    return bytes;
}

// A loader either fails leaving the record untouched or gives a buffer whose
// every byte can be read.
void checkLoad(bool loaded, QVImageBuffer& buffer, const std::string& what)
{
    if (!loaded) {
        EXPECT_EQ(buffer.data, nullptr) << what;
        return;
    }
    ASSERT_NE(buffer.data, nullptr) << what;
    EXPECT_EQ(buffer.firstRow, buffer.data) << what;
    EXPECT_GT(buffer.width, 0) << what;
    EXPECT_GT(buffer.height, 0) << what;
    EXPECT_EQ(buffer.bytesPerRow, buffer.width * 4) << what;
    unsigned sum = 0;
    const size_t size = static_cast<size_t>(buffer.bytesPerRow) * buffer.height;
    for (size_t i = 0; i < size; i += 61)
        sum += buffer.data[i];
    sum += buffer.data[size - 1];
    (void)sum;
    free(buffer.data);
    buffer = QVImageBuffer{};
}

} // namespace

TEST(ImageFuzz, TruncatedAndMutatedFilesNeverCrashTheLoaders)
{
    ScratchFolder scratch;
    const std::vector<std::string> seeds = makeSeeds(scratch);
    ASSERT_GE(seeds.size(), 8u);
    std::mt19937 random(20261213);
    using Loader = bool (*)(const char*, QVImageBuffer*, bool);
    const Loader loaders[] = {qv_loadPNG, qv_loadJPEG, qv_loadBMP, qv_loadTIFF, qv_loadImageFile};
    int loadedCount = 0;
    for (const std::string& seed : seeds) {
        const std::vector<uint8_t> original = readBytes(seed);
        ASSERT_FALSE(original.empty()) << seed;
        for (int round = 0; round < kMutationsPerSeed; ++round) {
            // A fresh file each round: rewriting one in place makes the file
            // system flush it every time.
            const std::string damaged = scratch.file("damaged" + std::to_string(round));
            writeBytes(damaged, mutate(original, random));
            const std::string what = seed + " round " + std::to_string(round);
            qv_imageFileType(damaged.c_str());
            for (Loader loader : loaders) {
                QVImageBuffer buffer{};
                const bool loaded = loader(damaged.c_str(), &buffer, (round & 1) != 0);
                loadedCount += loaded;
                checkLoad(loaded, buffer, what);
            }
            QVImageBuffer faded{};
            checkLoad(qv_loadImageFileWithOpacity(damaged.c_str(), &faded, false, round % 120), faded, what);
            std::remove(damaged.c_str());
        }
    }
    // Some mutations leave a file loadable (a flipped pixel bit); the run
    // must have exercised the success path as well as the failures.
    EXPECT_GT(loadedCount, 0);
}
