// The OCR module's entry point, and the page-image writers that use the
// module's Leptonica: GIF and JPEG 2000.
#include "foundation/QVOutputSpace.h"
#include "image/QVOCRModule.h"
#include "image/QVOCRTesseract.h"
#include "platform/QVMessageSink.h"

#include <leptonica/allheaders.h>

#include <cerrno>
#include <string>
#include <unordered_map>

namespace qv {

namespace {

// Leptonica's JPEG 2000 quality that means lossless.
constexpr int kJp2Lossless = 100;
// Leptonica's default JPEG 2000 quality: a signal-to-noise ratio of 34 dB.
constexpr int kJp2DefaultSNR = 34;
// Wavelet levels of the JPEG 2000 writer (Leptonica's default).
constexpr int kJp2Levels = 5;
constexpr size_t kGifColours = 256;
// Colours the octree quantiser may use (Leptonica allows 128..240).
constexpr int kGifQuantisedColours = 240;

const uint8_t* rowAt(const QVPageImagePixels& p, int32_t y)
{
    return p.data + static_cast<size_t>(p.stride) * static_cast<size_t>(y);
}

PIX* leptonicaPix(const QVPageImagePixels& p)
{
    PIX* pix = pixCreate(p.width, p.height, 32);
    if (!pix)
        return nullptr;
    l_uint32* data = pixGetData(pix);
    const l_int32 wpl = pixGetWpl(pix);
    for (int32_t y = 0; y < p.height; ++y) {
        const uint8_t* s = rowAt(p, y);
        l_uint32* d = data + static_cast<size_t>(wpl) * static_cast<size_t>(y);
        for (int32_t x = 0; x < p.width; ++x, s += 4)
            composeRGBPixel(s[2], s[1], s[0], d + x);
    }
    pixSetResolution(pix, static_cast<l_int32>(p.dpiX + 0.5), static_cast<l_int32>(p.dpiY + 0.5));
    return pix;
}

// The page's own colours as an 8-bit palette picture, or null when it has
// more than 256 of them.
PIX* exactPalettePix(const QVPageImagePixels& p)
{
    std::unordered_map<uint32_t, uint8_t> palette;
    PIX* pix = pixCreate(p.width, p.height, 8);
    PIXCMAP* cmap = pixcmapCreate(8);
    if (!pix || !cmap) {
        pixDestroy(&pix);
        pixcmapDestroy(&cmap);
        return nullptr;
    }
    l_uint32* data = pixGetData(pix);
    const l_int32 wpl = pixGetWpl(pix);
    uint32_t lastColour = 0xFFFFFFFF;
    uint8_t lastIndex = 0;
    for (int32_t y = 0; y < p.height; ++y) {
        const uint8_t* s = rowAt(p, y);
        l_uint32* line = data + static_cast<size_t>(wpl) * static_cast<size_t>(y);
        for (int32_t x = 0; x < p.width; ++x, s += 4) {
            const uint32_t colour = (uint32_t{s[2]} << 16) | (uint32_t{s[1]} << 8) | s[0];
            if (colour != lastColour) {
                auto found = palette.find(colour);
                if (found == palette.end()) {
                    if (palette.size() == kGifColours) {
                        pixDestroy(&pix);
                        pixcmapDestroy(&cmap);
                        return nullptr;
                    }
                    const auto index = static_cast<uint8_t>(palette.size());
                    pixcmapAddColor(cmap, s[2], s[1], s[0]);
                    found = palette.emplace(colour, index).first;
                }
                lastColour = colour;
                lastIndex = found->second;
            }
            SET_DATA_BYTE(line, x, lastIndex);
        }
    }
    pixSetColormap(pix, cmap);
    return pix;
}

// A palette of at most 256 colours: the page's own colours when it has no
// more, else an octree quantisation with dithering.
bool writeGIF(const QVPageImagePixels& p, const char* path)
{
    PIX* mapped = exactPalettePix(p);
    if (!mapped) {
        PIX* pix = leptonicaPix(p);
        if (!pix)
            return false;
        mapped = pixOctreeColorQuant(pix, kGifQuantisedColours, 1);
        pixDestroy(&pix);
    }
    if (!mapped)
        return false;
    const bool ok = pixWrite(path, mapped, IFF_GIF) == 0;
    pixDestroy(&mapped);
    return ok;
}

bool writeJP2(const QVPageImagePixels& p, const char* path, int32_t quality)
{
    PIX* pix = leptonicaPix(p);
    if (!pix)
        return false;
    const int snr = quality >= 100 ? kJp2Lossless : kJp2DefaultSNR;
    const bool ok = pixWriteJp2k(path, pix, snr, kJp2Levels, L_JP2_CODEC, 0) == 0;
    pixDestroy(&pix);
    return ok;
}

QVOCRTesseract* newTesseract(const char* language, QVDictionary* variables, QVArray* configFiles,
                             const char* tessdataPath, int pageSegMode, int engineMode)
{
    return new QVOCRTesseract(language, variables, configFiles, tessdataPath, pageSegMode,
                              engineMode);
}

const QVOCRModuleFunctions kFunctions = {newTesseract, qv_ocrEngineProcessSetup, writeGIF,
                                         writeJP2};

} // namespace

} // namespace qv

namespace {

// Leptonica's complaints ("Error in pixRead...") go where the program's
// messages go, with the page they belong to, instead of straight to stderr.
// An error of a write that failed for want of room (errno says so) stops the
// conversion instead, which then says the cause once.
void leptonicaMessage(const char* text)
{
    const int error = errno;
    std::string message = text ? text : "";
    while (!message.empty() && (message.back() == '\n' || message.back() == ' '))
        message.pop_back();
    const bool isError = message.compare(0, 8, "Error in") == 0;
    if (isError ? qv::qv_noteFailedWrite(error) : qv::qv_outputSpaceStopped())
        return;
    if (!message.empty())
        qv::qv_showMessage("Leptonica: " + message, qv::QVMessageKind::Note);
}

} // namespace

extern "C" __attribute__((visibility("default"))) const qv::QVOCRModuleFunctions* paperlane_ocr_module()
{
    leptSetStderrHandler(leptonicaMessage);
    return &qv::kFunctions;
}
