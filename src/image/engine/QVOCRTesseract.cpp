#include "image/QVOCRTesseract.h"

#include "foundation/QVArray.h"
#include "foundation/QVDictionary.h"
#include "foundation/QVString.h"

#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/pageiterator.h>

#include <dlfcn.h>

#include <algorithm>
#include <cfloat>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace qv {

namespace {

constexpr const char* kPageSegModeVariable = "tessedit_pageseg_mode";
// Tesseract writes its debug text to this file; the null device silences it.
constexpr const char* kDebugFile = "/dev/null";
// Automatic page segmentation with orientation and script detection.
constexpr int kPageSegModeAutoOSD = 1;
// Threshold (grey level) of the binarisations.
constexpr int kBinaryThreshold = 128;
// Orientation and skew below these values leave the image as it is.
constexpr float kMinDeskewDegrees = 0.05f;
constexpr float kMinDeskewRadians = 0.001f;
// Up to this angle (radians) two shears rotate well enough; beyond, three.
constexpr float kMaxTwoShearRadians = 0.06f;
// Skew search on the binary page scaled by a half.
constexpr float kSkewScale = 0.5f;
constexpr int kSkewSweepReduction = 2;
constexpr int kSkewSearchReduction = 1;
constexpr float kSkewSweepCenterDegrees = 0.0f;
constexpr float kSkewSweepRangeDegrees = 12.0f;
constexpr float kSkewSweepStepDegrees = 1.0f;
constexpr float kSkewMinSearchStepDegrees = 0.01f;
constexpr float kPi = 3.1415927f;
// A skew the finder is less sure of than this (Leptonica's own measure, as
// its deskewing takes it) leaves the page as it is.
constexpr float kMinSkewConfidence = 3.0f;
// White in Leptonica's 32-bit pixels (red, green, blue, then the spare byte).
constexpr l_uint32 kWhitePixel = 0xffffff00;
// Rules are painted out with this margin around them (the grey of their
// edges): a hundredth of an inch, two pixels at least.
constexpr float kRuleMarginInches = 0.01f;
constexpr float kLeastRuleMargin = 2.0f;

// Tesseract's API with its result clearing (protected there) made reachable.
class TesseractAPI : public tesseract::TessBaseAPI {
public:
    using tesseract::TessBaseAPI::ClearResults;
};

bool isCJKLanguageCode(const char* language)
{
    return std::strcmp(language, "chi_sim") == 0 || std::strcmp(language, "chi_tra") == 0 ||
           std::strcmp(language, "jpn") == 0 || std::strcmp(language, "kor") == 0;
}

// Sets a variable that may be one of Tesseract's process-wide ones only when
// its value differs, so engines on several workers never write shared state
// that qv_ocrProcessSetup has already settled.
void setVariableIfDifferent(tesseract::TessBaseAPI* api, const char* name, const char* value)
{
    std::string current;
    if (api->GetVariableAsString(name, &current) && current == value)
        return;
    api->SetVariable(name, value);
}

// Tesseract's OpenMP regions run on the thread that enters them: page workers
// already use every core, and a team per worker would oversubscribe them. The
// limit is part of each thread's OpenMP data environment, so it is set once on
// every thread that recognises. The runtime comes with Tesseract: look it up
// rather than link it ourselves.
void keepOpenMPOnThisThread()
{
    thread_local bool done = false;
    if (done)
        return;
    done = true;
    using SetLevels = void (*)(int);
    static const auto setLevels =
        reinterpret_cast<SetLevels>(dlsym(RTLD_DEFAULT, "omp_set_max_active_levels"));
    if (setLevels)
        setLevels(0);
}

void turnOffDebugOutput(tesseract::TessBaseAPI* api)
{
    // "debug" and "print_debug_info" are not variables of this Tesseract
    // version; Tesseract refuses them without effect.
    setVariableIfDifferent(api, "debug", "0");
    setVariableIfDifferent(api, "debug_file", kDebugFile);
    setVariableIfDifferent(api, "print_debug_info", "0");
}

} // namespace

// ---- process set-up -------------------------------------------------------

void qv_ocrEngineProcessSetup(const char* tessdataPath)
{
    static std::once_flag once;
    std::call_once(once, [tessdataPath] {
        std::string folder;
        if (tessdataPath) {
            folder = tessdataPath;
        } else {
            QVAutoreleaseScope scope;
            if (QVString* path = qv_tessdataPath(); path && path->bytes)
                folder.assign(path->bytes, static_cast<size_t>(path->length));
        }
        if (!folder.empty())
            setenv("TESSDATA_PREFIX", folder.c_str(), 1);
        // For child processes and runtimes loaded later; the OpenMP runtime
        // Tesseract brings read its environment before main, so each thread
        // that recognises also limits itself (keepOpenMPOnThisThread).
        setenv("OMP_THREAD_LIMIT", "1", 1);
        keepOpenMPOnThisThread();
        // The debug file is a process-wide Tesseract setting: settle it now,
        // so engines on the workers find it set and leave it alone.
        tesseract::TessBaseAPI api;
        api.SetVariable("debug_file", kDebugFile);
    });
}

// ---- image conversions ----------------------------------------------------

Pix* qv_pixFromOCRImage(const QVOCRImage* image)
{
    if (!image || !image->data || image->width <= 0 || image->height <= 0)
        return nullptr;
    const int32_t bpp = image->bytesPerPixel;
    if (bpp != 1 && bpp != 3 && bpp != 4)
        return nullptr;
    if (image->bytesPerRow < image->width * bpp)
        return nullptr;
    Pix* pix = pixCreate(image->width, image->height, 32);
    if (!pix)
        return nullptr;
    l_uint32* words = pixGetData(pix);
    const l_int32 wordsPerLine = pixGetWpl(pix);
    for (int32_t y = 0; y < image->height; ++y) {
        const uint8_t* row = image->data + static_cast<size_t>(y) * image->bytesPerRow;
        l_uint32* out = words + static_cast<size_t>(y) * wordsPerLine;
        for (int32_t x = 0; x < image->width; ++x) {
            const uint8_t* p = row + static_cast<size_t>(x) * bpp;
            l_int32 r, g, b, a;
            if (bpp == 1) {
                r = g = b = p[0];
                a = 255;
            } else if (bpp == 3) {
                r = p[0], g = p[1], b = p[2], a = 255;
            } else if (image->format == kQVOCRImageFormatPix) {
                r = p[3], g = p[2], b = p[1], a = 0;
            } else if (image->format == kQVOCRImageFormatARGB) {
                a = p[0], r = p[1], g = p[2], b = p[3];
            } else {
                r = p[0], g = p[1], b = p[2], a = p[3];
            }
            composeRGBAPixel(r, g, b, a, out + x);
        }
    }
    pixSetResolution(pix, image->dpi, image->dpi);
    return pix;
}

QVOCRImage qv_ocrImageFromPix(Pix* image)
{
    QVOCRImage record;
    if (!image)
        return record;
    Pix* pix32 = pixGetDepth(image) == 32 ? pixClone(image) : pixConvertTo32(image);
    if (!pix32)
        return record;
    const l_int32 width = pixGetWidth(pix32);
    const l_int32 height = pixGetHeight(pix32);
    const size_t rowBytes = static_cast<size_t>(width) * 4;
    auto* buffer = static_cast<uint8_t*>(std::malloc(rowBytes * static_cast<size_t>(height)));
    if (buffer) {
        const l_uint32* words = pixGetData(pix32);
        const l_int32 wordsPerLine = pixGetWpl(pix32);
        for (l_int32 y = 0; y < height; ++y)
            std::memcpy(buffer + rowBytes * static_cast<size_t>(y),
                        words + static_cast<size_t>(y) * wordsPerLine, rowBytes);
        record.data = buffer;
        record.width = width;
        record.height = height;
        record.bytesPerPixel = 4;
        record.bytesPerRow = static_cast<int32_t>(rowBytes);
        record.dpi = pixGetXRes(image);
        record.format = kQVOCRImageFormatPix;
    }
    pixDestroy(&pix32);
    return record;
}

QVRect qv_ocrWidenToLineEnd(QVRect box, float lineRight)
{
    const float gap = lineRight - (box.origin.x + box.size.width);
    if (gap > 0.0f)
        box.size.width += gap;
    return box;
}

// ---- the engine -----------------------------------------------------------

bool qv_ocrCancelCallback(void* data, int /*words*/)
{
    auto* engine = static_cast<QVOCRTesseract*>(data);
    if (!engine)
        return false;
    if (engine->monitor && engine->monitor->ocr_alive == 1)
        engine->monitor->ocr_alive = 0;
    if (!engine->delegate)
        return false;
    engine->delegate->progressChanged(engine);
    return engine->delegate->isCancelled(engine);
}

QVOCRTesseract::QVOCRTesseract(const char* languageArg, QVDictionary* variablesArg,
                               QVArray* configFilesArg, const char* tessdataPathArg,
                               int pageSegModeArg, int engineModeArg)
{
    variables = variablesArg ? variablesArg : new QVDictionary();
    configFiles = configFilesArg ? configFilesArg : new QVArray();
    ownVariables = new QVDictionary();
    tessdataPath = new QVString(-1, tessdataPathArg ? tessdataPathArg : "");

    tesseract = new TesseractAPI();
    monitor = new tesseract::ETEXT_DESC();
    monitor->cancel = qv_ocrCancelCallback;
    monitor->cancel_this = this;
    // TESSDATA_PREFIX is published once for the process by qv_ocrProcessSetup:
    // changing the environment here would race with other workers reading it.

    engineMode = engineModeArg;
    sourceResolution = 72;
    pageSegMode = pageSegModeArg;
    setPageSegModeVariable(pageSegMode);

    if (languageArg && *languageArg) {
        std::strncpy(language, languageArg, kLanguageCapacity - 1);
        language[kLanguageCapacity - 1] = '\0';
        setUp();
    } else {
        language[0] = '\0';
        endTesseract();
    }
    isCJKLanguage = isCJKLanguageCode(language);
}

QVOCRTesseract::~QVOCRTesseract()
{
    endTesseract();
    qv_release(variables);
    qv_release(configFiles);
    qv_release(ownVariables);
    qv_release(tessdataPath);
    qv_release(whiteList);
    qv_release(blackList);
    std::free(currentImage.data);
    if (readBinary)
        pixDestroy(&readBinary);
}

int32_t QVOCRTesseract::progress() const
{
    return monitor ? monitor->progress : 0;
}

bool QVOCRTesseract::setUp()
{
    const bool ok = initTesseract();
    if (ok) {
        ownVariables->enumerateKeysAndObjects([this](QVString* key, QVObject* value, bool*) {
            auto* text = static_cast<QVString*>(value);
            if (key->bytes)
                tesseract->SetVariable(key->bytes, text->bytes ? text->bytes : "");
        });
        applySettings();
        isRecognized = false;
        isOrientationRead = false;
    } else {
        language[0] = '\0';
        pageSegMode = 1;
        engineMode = 1;
        endTesseract();
    }
    return ok;
}

bool QVOCRTesseract::initTesseract()
{
    if (!tesseract)
        return false;
    std::vector<char*> configs;
    for (int32_t i = 0; i < configFiles->count(); ++i) {
        auto* name = static_cast<QVString*>(configFiles->objectAtIndex(i));
        if (name && name->bytes)
            configs.push_back(strdup(name->bytes));
    }
    const char* datapath = tessdataPath->length > 0 ? tessdataPath->bytes : nullptr;
    int result = -1;
    try {
        result = tesseract->Init(datapath, language,
                                 static_cast<tesseract::OcrEngineMode>(engineMode),
                                 configs.empty() ? nullptr : configs.data(),
                                 static_cast<int>(configs.size()), nullptr, nullptr, false);
    } catch (...) {
        result = -1;
    }
    for (char* config : configs)
        std::free(config);
    if (result == 0) {
        variables->enumerateKeysAndObjects([this](QVString* key, QVObject* value, bool*) {
            auto* text = dynamic_cast<QVString*>(value);
            if (key->bytes && text && text->bytes)
                tesseract->SetVariable(key->bytes, text->bytes);
        });
        // Needs an initialised instance (variable look-ups do).
        turnOffDebugOutput(tesseract);
    }
    return result == 0;
}

void QVOCRTesseract::applySettings()
{
    if (currentImage.data)
        setImage(&currentImage);
    setRectangle(rectangle.origin.x, rectangle.origin.y, rectangle.size.width, rectangle.size.height);
    if (whiteList)
        setVariable(whiteList, "tessedit_char_whitelist");
    if (blackList)
        setVariable(blackList, "tessedit_char_blacklist");
    setPageSegModeVariable(pageSegMode);
}

void QVOCRTesseract::setPageSegModeVariable(int mode)
{
    QVString* text = new QVString("%d", mode);
    setVariable(text, kPageSegModeVariable);
    text->release();
}

void QVOCRTesseract::setVariable(QVString* value, const char* name)
{
    if (!value || !name)
        return;
    isRecognized = false;
    isOrientationRead = false;
    ownVariables->setObjectForKey(value, name);
    if (tesseract)
        tesseract->SetVariable(name, value->bytes ? value->bytes : "");
}

void QVOCRTesseract::setImage(const QVOCRImage* image)
{
    if (!image || !image->data || image->width <= 0 || image->height <= 0)
        return;
    if (image->data == currentImage.data && image->width == currentImage.width &&
        image->height == currentImage.height && image->bytesPerRow == currentImage.bytesPerRow)
        return;
    rectangle = QVRect{0.0f, 0.0f, static_cast<float>(image->width),
                       static_cast<float>(image->height)};
    imageSize = QVSize{static_cast<float>(image->width), static_cast<float>(image->height)};
    if (!tesseract)
        return;

    Pix* pix = nullptr;
    if (delegate) {
        QVOCRImage binary = delegate->thresholdedImage(this, *image);
        if (binary.data) {
            if (Pix* colour = qv_pixFromOCRImage(&binary)) {
                pix = pixConvertTo1(colour, kBinaryThreshold);
                pixDestroy(&colour);
            }
            if (pix)
                imageSize = QVSize{static_cast<float>(binary.width),
                                   static_cast<float>(binary.height)};
        }
    }
    if (!pix)
        pix = qv_pixFromOCRImage(image);
    if (!pix)
        return;

    tesseract->Clear();
    tesseract->SetImage(pix);
    tesseract->SetSourceResolution(sourceResolution);
    pixDestroy(&pix);

    if (currentImage.data != image->data)
        std::free(currentImage.data);
    currentImage = *image;
    isRecognized = false;
    isOrientationRead = false;
}

void QVOCRTesseract::setRectangle(float x, float y, float width, float height)
{
    rectangle = QVRect{x, y, width, height};
    if (!tesseract)
        return;
    float left = std::fmin(x, x + width);
    float top = std::fmin(y, y + height);
    width = std::fabs(width);
    height = std::fabs(height);
    if (currentImage.width > 0 && currentImage.height > 0 &&
        (imageSize.width != static_cast<float>(currentImage.width) ||
         imageSize.height != static_cast<float>(currentImage.height))) {
        const float sx = imageSize.width / static_cast<float>(currentImage.width);
        const float sy = imageSize.height / static_cast<float>(currentImage.height);
        left *= sx;
        width *= sx;
        top *= sy;
        height *= sy;
    }
    left = std::fmin(std::fmax(left, 0.0f), imageSize.width);
    top = std::fmin(std::fmax(top, 0.0f), imageSize.height);
    width = std::fmin(std::fmax(width, 0.0f), imageSize.width - left);
    height = std::fmin(std::fmax(height, 0.0f), imageSize.height - top);
    tesseract->SetRectangle(static_cast<int>(left), static_cast<int>(top),
                            static_cast<int>(width), static_cast<int>(height));
}

void QVOCRTesseract::setSourceResolution(uint32_t dpi)
{
    if (static_cast<int64_t>(dpi) == sourceResolution)
        return;
    uint32_t clamped = dpi;
    if (clamped < static_cast<uint32_t>(kMinSourceResolution))
        clamped = kMinSourceResolution;
    if (clamped > static_cast<uint32_t>(kMaxSourceResolution))
        clamped = kMaxSourceResolution;
    sourceResolution = static_cast<int32_t>(clamped);
    if (tesseract)
        tesseract->SetSourceResolution(sourceResolution);
}

namespace {

// The skew of a binary page in degrees and the finder's confidence in it;
// false when it found none.
bool findSkew(Pix* binary, float* angle, float* confidence)
{
    Pix* half = pixScale(binary, kSkewScale, kSkewScale);
    if (!half)
        return false;
    l_float32 found = 0.0f, sureness = 0.0f, endScore = 0.0f;
    const bool ok = pixFindSkewSweepAndSearchScore(half, &found, &sureness, &endScore, kSkewSweepReduction,
                                                   kSkewSearchReduction, kSkewSweepCenterDegrees,
                                                   kSkewSweepRangeDegrees, kSkewSweepStepDegrees,
                                                   kSkewMinSearchStepDegrees) == 0;
    pixDestroy(&half);
    if (ok) {
        *angle = found;
        *confidence = sureness;
    }
    return ok;
}

// The image turned by angle (radians, clockwise) about its middle, bringing
// in white; null when it cannot be made.
Pix* turnedAboutMiddle(Pix* image, float angle)
{
    const l_int32 cx = pixGetWidth(image) / 2;
    const l_int32 cy = pixGetHeight(image) / 2;
    return std::fabs(angle) <= kMaxTwoShearRadians ? pixRotate2Shear(image, cx, cy, angle, L_BRING_IN_WHITE)
                                                   : pixRotate3Shear(image, cx, cy, angle, L_BRING_IN_WHITE);
}

// Reads the layout's orientation; false for a page without blocks.
bool readLayoutOrientation(tesseract::PageIterator* it, int32_t* orientation,
                           int32_t* writingDirection, int32_t* textlineOrder, float* deskewAngle)
{
    if (it->Empty(tesseract::RIL_BLOCK))
        return false;
    tesseract::Orientation o = tesseract::ORIENTATION_PAGE_UP;
    tesseract::WritingDirection wd = tesseract::WRITING_DIRECTION_LEFT_TO_RIGHT;
    tesseract::TextlineOrder tlo = tesseract::TEXTLINE_ORDER_TOP_TO_BOTTOM;
    float angle = 0.0f;
    it->Orientation(&o, &wd, &tlo, &angle);
    *orientation = o;
    *writingDirection = wd;
    *textlineOrder = tlo;
    *deskewAngle = angle;
    return true;
}

} // namespace

void QVOCRTesseract::readOrientation()
{
    if (isOrientationRead || !tesseract)
        return;
    keepOpenMPOnThisThread();
    tesseract::PageIterator* it = tesseract->AnalyseLayout();
    if (!it)
        return;
    readLayoutOrientation(it, &orientation, &writingDirection, &textlineOrder, &deskewAngle);
    delete it;
    isOrientationRead = true;
}

void QVOCRTesseract::analyseOrientationAndDeskew()
{
    if (isOrientationRead || !tesseract)
        return;
    keepOpenMPOnThisThread();
    const int rememberedMode = pageSegMode;
    if (pageSegMode != kPageSegModeAutoOSD) {
        pageSegMode = kPageSegModeAutoOSD;
        setPageSegModeVariable(pageSegMode);
    }
    auto restoreMode = [&] {
        if (pageSegMode != rememberedMode) {
            pageSegMode = rememberedMode;
            setPageSegModeVariable(pageSegMode);
        }
    };

    tesseract::PageIterator* it = tesseract->AnalyseLayout();
    if (!it) {
        restoreMode();
        return;
    }
    int32_t newOrientation = 0, newDirection = 0, newOrder = 0;
    float newAngle = 0.0f;
    readLayoutOrientation(it, &newOrientation, &newDirection, &newOrder, &newAngle);
    delete it;

    if (Pix* binary = tesseract->GetThresholdedImage()) {
        float confidence = 0.0f;
        findSkew(binary, &newAngle, &confidence);
        pixDestroy(&binary);
    }
    orientation = newOrientation;
    writingDirection = newDirection;
    textlineOrder = newOrder;
    deskewAngle = newAngle;
    isOrientationRead = true;
    // Created as a TesseractAPI by the constructor.
    static_cast<TesseractAPI*>(tesseract)->ClearResults();
    restoreMode();

    if (orientation == 0 && std::fabs(deskewAngle) < kMinDeskewDegrees)
        return;
    Pix* input = tesseract->GetInputImage();
    if (!input)
        return;
    Pix* turned = nullptr;
    switch (orientation) {
    case 0: turned = pixCopy(nullptr, input); break;
    case 1: turned = pixRotate90(input, -1); break;
    case 2:
        // 180°: flipped left-right, then top-bottom in place.
        if ((turned = pixFlipLR(nullptr, input)))
            pixFlipTB(turned, turned);
        break;
    case 3: turned = pixRotate90(input, 1); break;
    default: break;
    }
    if (!turned)
        return;
    const float angle = deskewAngle * kPi / 180.0f;
    Pix* result = turned;
    if (std::fabs(angle) >= kMinDeskewRadians) {
        result = turnedAboutMiddle(turned, angle);
        pixDestroy(&turned);
    }
    if (!result)
        return;
    replaceImage(result);
    pixDestroy(&result);
    // A page read upright keeps its place (recognizedBlocks moves it back);
    // a page turned by quarters is another page.
    if (orientation == 0 && std::fabs(angle) >= kMinDeskewRadians)
        straightenedDegrees = deskewAngle;
    isOrientationRead = true;
}

void QVOCRTesseract::replaceImage(Pix* image)
{
    if (pixGetXRes(image) <= 0)
        pixSetResolution(image, sourceResolution, sourceResolution);
    QVOCRImage record = qv_ocrImageFromPix(image);
    tesseract->Clear();
    setImage(&record);
    if (currentImage.data != record.data)
        qv_freeOCRImage(&record);
    tesseract->SetSourceResolution(sourceResolution);
}

void QVOCRTesseract::prepareScannedPage()
{
    if (!tesseract || !currentImage.data)
        return;
    keepOpenMPOnThisThread();
    const bool orientationRead = isOrientationRead;
    rulings.clear();
    // A skewed scan is turned straight: its lines of text and its rules run
    // across the page again, as the layout and the ruling finder take them.
    if (straightenedDegrees == 0.0f) {
        float angle = 0.0f, confidence = 0.0f;
        Pix* binary = tesseract->GetThresholdedImage();
        const bool found = binary && findSkew(binary, &angle, &confidence);
        if (binary)
            pixDestroy(&binary);
        Pix* input = tesseract->GetInputImage();
        if (found && confidence >= kMinSkewConfidence && std::fabs(angle) >= kMinDeskewDegrees && input) {
            if (Pix* straight = turnedAboutMiddle(input, angle * kPi / 180.0f)) {
                replaceImage(straight);
                pixDestroy(&straight);
                straightenedDegrees = angle;
            }
        }
    }
    // The rules are painted out in white: Tesseract would read them as
    // letters ("|", "l", "_") and join the words on either side of them.
    Pix* input = tesseract->GetInputImage();
    if (input)
        rulings = qv_ocrFindRulings(input, sourceResolution);
    Pix* clean = nullptr;
    if (!rulings.empty())
        clean = pixGetDepth(input) == 32 ? pixCopy(nullptr, input) : pixConvertTo32(input);
    if (clean) {
        const float margin = std::max(kLeastRuleMargin, static_cast<float>(sourceResolution) * kRuleMarginInches);
        for (const QVOCRRuling& ruling : rulings) {
            const QVRect r = QVRectInset(ruling.box, -margin, -margin);
            if (Box* area = boxCreate(static_cast<l_int32>(r.origin.x), static_cast<l_int32>(r.origin.y),
                                      static_cast<l_int32>(std::ceil(r.size.width)),
                                      static_cast<l_int32>(std::ceil(r.size.height)))) {
                pixSetInRectArbitrary(clean, area, kWhitePixel);
                boxDestroy(&area);
            }
        }
        replaceImage(clean);
        pixDestroy(&clean);
    }
    isOrientationRead = orientationRead;
}

bool QVOCRTesseract::recognize()
{
    if (!tesseract)
        return false;
    keepOpenMPOnThisThread();
    if (timeLimit > static_cast<double>(FLT_EPSILON)) {
        const double ms = timeLimit * 1000.0;
        monitor->set_deadline_msecs(ms >= static_cast<double>(INT32_MAX)
                                        ? INT32_MAX
                                        : static_cast<int32_t>(ms));
    } else {
        // No limit: forget a deadline of an earlier recognition.
        monitor->end_time = std::chrono::steady_clock::time_point{};
    }
    isRecognized = false;
    monitor->progress = 0;
    const std::string dpi = std::to_string(sourceResolution);
    tesseract->SetVariable("user_defined_dpi", dpi.c_str());
    try {
        if (tesseract->Recognize(monitor) == 0)
            isRecognized = true;
    } catch (...) {
        isRecognized = false;
    }
    return isRecognized;
}

void QVOCRTesseract::clearImage()
{
    if (tesseract)
        tesseract->Clear();
    straightenedDegrees = 0.0f;
    layoutOffset = QVPoint{};
    rulings.clear();
    readLines.clear();
    if (readBinary)
        pixDestroy(&readBinary);
}

void QVOCRTesseract::passSourceResolution(int dpi)
{
    if (tesseract)
        tesseract->SetSourceResolution(dpi);
}

void QVOCRTesseract::endTesseract()
{
    if (!tesseract)
        return;
    tesseract->End();
    monitor->cancel_this = nullptr;
    delete tesseract;
    delete monitor;
    tesseract = nullptr;
    monitor = nullptr;
}

} // namespace qv
