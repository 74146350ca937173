// The engine's extraction of recognised blocks from Tesseract's results:
// words (optionally merged), ruling lines and picture regions, their colours,
// line boldness and thickness, text-line rectangles and block images.
#include "image/QVOCRTesseract.h"

#include "foundation/QVArray.h"
#include "foundation/QVCString.h"
#include "foundation/QVColor.h"
#include "foundation/QVString.h"
#include "image/QVOCRRecognizedBlock.h"

#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace qv {

namespace {

constexpr int32_t kWordLevel = 3;
constexpr int32_t kMinPointSize = 8;
// CJK point sizes from Tesseract run large.
constexpr float kCJKPointSizeScale = 0.95f;
// Merged words' attributes and colours must agree this closely.
constexpr int32_t kMergeMaxPointSizeDrop = 2;
constexpr float kMergeMaxColorDifference = 0.3f;
// Colour estimate: ring band of 6 pixels at 300 dpi, at least 2; about 48
// samples along the block's smaller side.
constexpr double kDefaultDpi = 300.0;
constexpr int kMinColorBand = 2;
constexpr double kColorBandAt300Dpi = 6.0;
constexpr float kColorSamplesPerSide = 48.0f;
constexpr int kSmallBoxSide = 12;
// Bold estimate: dark pixels below this mean level; strokes of runs longer
// than this share of the line are not strokes.
constexpr int kDarkLevel = 180;
constexpr int kBoldMinLineSide = 10;
constexpr double kMaxStrokeShare = 0.8;
constexpr double kBoldStrokePoints = 1.4;
constexpr double kBoldStrokePointsPerPixelHeight = 0.03;
// Ruling-line thickness: a row (column) belongs to the line when more than
// this share of the box's length is set.
constexpr float kLineFillShare = 0.2f;
constexpr int kBinaryThreshold = 128;
// Picture regions: text lines masked with this margin, the rest dilated by
// this brick; regions must exceed a sixth of an inch both ways.
constexpr int kTextMaskMargin = 2;
constexpr int kRegionDilation = 24;
constexpr int kRegionMinTwelfthsOfPoint = 12;
constexpr int32_t kPictureBlockType = 9;

bool isTextBlockType(int32_t type)
{
    return qv_ocrBlockKindForType(type) == kQVOCRBlockKindText;
}

QVRect rectFromEdges(int left, int top, int right, int bottom)
{
    return QVRect{static_cast<float>(left), static_cast<float>(top),
                  static_cast<float>(right - left), static_cast<float>(bottom - top)};
}

// A 32-bit view of the page image Tesseract holds (caller destroys), or null.
Pix* colourPageImage(tesseract::TessBaseAPI* api)
{
    Pix* input = api ? api->GetInputImage() : nullptr;
    if (!input)
        return nullptr;
    return pixGetDepth(input) == 32 ? pixClone(input) : pixConvertTo32(input);
}

double pixDpi(Pix* pix)
{
    const l_int32 dpi = pixGetXRes(pix);
    return dpi > 0 ? dpi : kDefaultDpi;
}

struct RGB {
    int r = 0, g = 0, b = 0;
    int grey() const { return static_cast<int>(0.299 * r + 0.587 * g + 0.114 * b); }
};

RGB pixelAt(Pix* pix, int x, int y)
{
    const l_uint32* line = pixGetData(pix) + static_cast<size_t>(y) * pixGetWpl(pix);
    l_int32 r, g, b;
    extractRGBValues(line[x], &r, &g, &b);
    return RGB{r, g, b};
}

// Otsu's threshold: levels 0..t form the dark class.
int otsuThreshold(const int64_t histogram[256], int64_t total)
{
    double sum = 0.0;
    for (int i = 0; i < 256; ++i)
        sum += static_cast<double>(i) * static_cast<double>(histogram[i]);
    double sumDark = 0.0, best = -1.0;
    int64_t weightDark = 0;
    int threshold = 0;
    for (int t = 0; t < 256; ++t) {
        weightDark += histogram[t];
        if (weightDark == 0)
            continue;
        const int64_t weightLight = total - weightDark;
        if (weightLight == 0)
            break;
        sumDark += static_cast<double>(t) * static_cast<double>(histogram[t]);
        const double meanDark = sumDark / static_cast<double>(weightDark);
        const double meanLight = (sum - sumDark) / static_cast<double>(weightLight);
        const double between = static_cast<double>(weightDark) *
                               static_cast<double>(weightLight) * (meanDark - meanLight) *
                               (meanDark - meanLight);
        if (between > best) {
            best = between;
            threshold = t;
        }
    }
    return threshold;
}

void estimateColors(Pix* pix, QVOCRRecognizedBlock* block)
{
    const int width = pixGetWidth(pix);
    const int height = pixGetHeight(pix);
    const int band = std::max(kMinColorBand, static_cast<int>(pixDpi(pix) * kColorBandAt300Dpi /
                                                              kDefaultDpi));
    const int half = band / 2;
    const QVRect box = block->box;
    const int ox = static_cast<int>(box.origin.x - static_cast<float>(half));
    const int oy = static_cast<int>(box.origin.y - static_cast<float>(half));
    const int ow = std::max(0, static_cast<int>(box.size.width + static_cast<float>(2 * half)));
    const int oh = std::max(0, static_cast<int>(box.size.height + static_cast<float>(2 * half)));
    if (ox >= width || oy >= height || ox + ow <= 0 || oy + oh <= 0)
        return;

    int64_t histogram[256] = {};
    int64_t samples = 0;
    for (int y = std::max(0, oy); y < std::min(height, oy + oh); ++y) {
        const bool rowInRing = y - oy < band || oy + oh - 1 - y < band;
        for (int x = std::max(0, ox); x < std::min(width, ox + ow); ++x) {
            if (!rowInRing && x - ox >= band && ox + ow - 1 - x >= band)
                continue;
            ++histogram[pixelAt(pix, x, y).grey()];
            ++samples;
        }
    }
    int threshold = 0;
    bool lightBackground = true;
    if (samples > 0) {
        threshold = otsuThreshold(histogram, samples);
        int64_t dark = 0;
        for (int i = 0; i <= threshold; ++i)
            dark += histogram[i];
        lightBackground = samples - dark >= dark;
    }

    const int step = std::max(1, static_cast<int>(std::ceil(std::min(box.size.width, box.size.height) /
                                                            kColorSamplesPerSide)));
    const int insetX = ow < kSmallBoxSide ? -1 : 2;
    const int insetY = oh < kSmallBoxSide ? -1 : 2;
    const int ix = static_cast<int>(box.origin.x) + insetX;
    const int iy = static_cast<int>(box.origin.y) + insetY;
    const int iw = std::max(0, static_cast<int>(box.size.width) - 2 * insetX);
    const int ih = std::max(0, static_cast<int>(box.size.height) - 2 * insetY);
    bool found = false;
    RGB darkest, lightest;
    int darkestGrey = 256, lightestGrey = -1;
    for (int y = iy; y < iy + ih; y += step) {
        if (y < 0 || y >= height)
            continue;
        for (int x = ix; x < ix + iw; x += step) {
            if (x < 0 || x >= width)
                continue;
            const RGB p = pixelAt(pix, x, y);
            const int grey = p.grey();
            if (grey < darkestGrey) {
                darkestGrey = grey;
                darkest = p;
            }
            if (grey > lightestGrey) {
                lightestGrey = grey;
                lightest = p;
            }
            found = true;
        }
    }
    qv_release(block->textColor);
    qv_release(block->backgroundColor);
    if (found) {
        const RGB& text = lightBackground ? darkest : lightest;
        const RGB& background = lightBackground ? lightest : darkest;
        block->textColor = new QVColor(text.r, text.g, text.b, 255);
        block->backgroundColor = new QVColor(background.r, background.g, background.b, 255);
    } else {
        const int g = samples > 0 ? threshold : 127;
        block->backgroundColor = new QVColor(g, g, g, 255);
        block->textColor = new QVColor(255 - g, 255 - g, 255 - g, 255);
    }
}

bool lineIsBold(Pix* pix, QVRect lineRect)
{
    const double dpi = pixDpi(pix);
    const int x = static_cast<int>(lineRect.origin.x);
    const int y = static_cast<int>(lineRect.origin.y);
    const int w = static_cast<int>(lineRect.size.width);
    const int h = static_cast<int>(lineRect.size.height);
    if (w < kBoldMinLineSide || h < kBoldMinLineSide)
        return false;
    const int width = pixGetWidth(pix);
    const int height = pixGetHeight(pix);
    int64_t runs = 0, runPixels = 0;
    auto endRun = [&](int length) {
        if (length >= 1 && length < kMaxStrokeShare * w) {
            ++runs;
            runPixels += length;
        }
    };
    for (int row = y + 2; row < y + h - 2; row += 3) {
        if (row < 0 || row >= height)
            continue;
        int run = 0;
        for (int col = std::max(0, x); col < x + w && col < width; ++col) {
            const RGB p = pixelAt(pix, col, row);
            if ((p.r + p.g + p.b) / 3 < kDarkLevel) {
                ++run;
            } else {
                endRun(run);
                run = 0;
            }
        }
        endRun(run);
    }
    if (runs == 0)
        return false;
    const double meanPoints =
        static_cast<double>(runPixels) / static_cast<double>(runs) * 72.0 / dpi;
    return meanPoints > kBoldStrokePoints + kBoldStrokePointsPerPixelHeight * h;
}

void measureThickness(Pix* pix, QVOCRRecognizedBlock* block)
{
    if (block->kind != kQVOCRBlockKindLine)
        return;
    Box* clip = boxCreate(static_cast<l_int32>(block->box.origin.x), static_cast<l_int32>(block->box.origin.y),
                          static_cast<l_int32>(block->box.size.width),
                          static_cast<l_int32>(block->box.size.height));
    if (!clip)
        return;
    Pix* piece = pixClipRectangle(pix, clip, nullptr);
    boxDestroy(&clip);
    if (!piece)
        return;
    Pix* binary = pixConvertTo1(piece, kBinaryThreshold);
    pixDestroy(&piece);
    if (!binary)
        return;
    int thickness = 1;
    const bool horizontal = block->blockType == 12;
    if (horizontal || block->blockType == 13) {
        Numa* counts = horizontal ? pixCountPixelsByRow(binary, nullptr)
                                  : pixCountPixelsByColumn(binary);
        if (counts) {
            const float limit = kLineFillShare * (horizontal ? block->box.size.width : block->box.size.height);
            int run = 0;
            for (l_int32 i = 0; i < numaGetCount(counts); ++i) {
                l_float32 value = 0.0f;
                numaGetFValue(counts, i, &value);
                run = value > limit ? run + 1 : 0;
                thickness = std::max(thickness, run);
            }
            numaDestroy(&counts);
        }
    }
    pixDestroy(&binary);
    block->lineThickness = static_cast<float>(thickness);
}

QVOCRRecognizedBlock* wordBlock(tesseract::ResultIterator* it, QVRect lineRect, float pageWidth,
                                float pageHeight)
{
    const float confidence = it->Confidence(tesseract::RIL_WORD);
    if (!(confidence > 0.0f))
        return nullptr;
    int left = 0, top = 0, right = 0, bottom = 0;
    it->BoundingBox(tesseract::RIL_WORD, &left, &top, &right, &bottom);
    const QVRect wordBox = rectFromEdges(left, top, right, bottom);

    QVString* text = nullptr;
    if (char* raw = it->GetUTF8Text(tesseract::RIL_WORD)) {
        const char* start = raw;
        while (*start && std::isspace(static_cast<unsigned char>(*start)))
            ++start;
        const char* end = start + std::strlen(start);
        while (end > start && std::isspace(static_cast<unsigned char>(end[-1])))
            --end;
        if (end > start)
            text = new QVString(static_cast<int>(end - start), start);
        delete[] raw;
    }
    const int32_t blockType = it->BlockType();
    auto* block = new QVOCRRecognizedBlock(confidence, qv_ocrBlockKindForType(blockType), text,
                                           kWordLevel, wordBox.origin.x, lineRect.origin.y, wordBox.size.width,
                                           lineRect.size.height, pageWidth, pageHeight);
    qv_release(text);
    block->blockType = blockType;
    block->wordRect = wordBox;

    int pointSize = 0, fontId = 0;
    const char* font = it->WordFontAttributes(&block->isBold, &block->isItalic,
                                              &block->isUnderlined, &block->isMonospace,
                                              &block->isSerif, &block->isSmallCaps, &pointSize,
                                              &fontId);
    block->pointSize = pointSize > 0 ? pointSize : kMinPointSize;
    if (font) {
        std::strncpy(block->fontNameBuffer, font, QVOCRRecognizedBlock::kNameCapacity - 1);
        block->fontNameBuffer[QVOCRRecognizedBlock::kNameCapacity - 1] = '\0';
    }
    if (const char* language = it->WordRecognitionLanguage()) {
        std::strncpy(block->language, language, QVOCRRecognizedBlock::kNameCapacity - 1);
        block->language[QVOCRRecognizedBlock::kNameCapacity - 1] = '\0';
    }
    float rowHeight = 0.0f, descenders = 0.0f, ascenders = 0.0f;
    it->RowAttributes(&rowHeight, &descenders, &ascenders);
    block->rowHeight = rowHeight;
    block->descender = -descenders;
    block->ascender = ascenders;
    if (block->hasCJK) {
        block->pointSize = static_cast<int32_t>(static_cast<float>(block->pointSize) *
                                                kCJKPointSizeScale);
        block->isSerif = true;
    } else {
        block->isSerif = false;
    }
    block->pointSize = std::max(block->pointSize, kMinPointSize);
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    it->Baseline(tesseract::RIL_WORD, &x1, &y1, &x2, &y2);
    block->baseline[0] = x1;
    block->baseline[1] = x2;
    block->baseline[2] = y1;
    block->baseline[3] = y2;
    if (blockType == 12)
        block->lineThickness = wordBox.size.height;
    else if (blockType == 13)
        block->lineThickness = wordBox.size.width;
    return block;
}

// Attributes of a text line, copied into each of its blocks.
struct LineAttributes {
    bool isBold = false, isItalic = false, isUnderlined = false;
    bool isMonospace = false, isSerif = false, isSmallCaps = false;
    int pointSize = 0;
};

bool colorsClose(const QVColor* a, const QVColor* b)
{
    if (a->kind != b->kind)
        return false;
    const float av[8] = {a->red, a->green, a->blue, a->alpha,
                         a->extra[0], a->extra[1], a->extra[2], a->extra[3]};
    const float bv[8] = {b->red, b->green, b->blue, b->alpha,
                         b->extra[0], b->extra[1], b->extra[2], b->extra[3]};
    for (int i = 0; i < 8; ++i)
        if (std::fabs(av[i] - bv[i]) > kMergeMaxColorDifference)
            return false;
    return true;
}

// Merges block into previous when they look alike and the block starts within
// gap of it. True when merged (the caller drops the block).
bool mergeIntoPrevious(QVOCRRecognizedBlock* previous, QVOCRRecognizedBlock* block,
                       const LineAttributes& line, float gap)
{
    if (previous->pointSize - block->pointSize >= kMergeMaxPointSizeDrop)
        return false;
    if (previous->isBold != line.isBold || previous->isItalic != line.isItalic ||
        previous->isUnderlined != line.isUnderlined)
        return false;
    if (!previous->textColor || !block->textColor ||
        !colorsClose(previous->textColor, block->textColor))
        return false;
    const QVRect widened = QVRectInset(block->wordRect, -gap, 0.0f);
    if (!QVRectIntersectsRect(widened, previous->wordRect))
        return false;
    if (block->text) {
        if (!previous->text) {
            previous->text = new QVString(block->text);
        } else {
            if (previous->needsWordSpaces || block->needsWordSpaces)
                previous->text->appendCString(" ");
            previous->text->appendString(block->text);
        }
    }
    previous->wordRect = QVRectUnion(previous->wordRect, block->wordRect);
    previous->box = QVRectUnion(previous->box, block->box);
    return true;
}

float mergeGap(int32_t mode, float lineHeight)
{
    switch (mode) {
    case 1: return 0.5f * lineHeight;
    case 2: return lineHeight;
    case 3: return 2.0f * lineHeight;
    case 4: return 3.0f * lineHeight;
    case 5: return 4.0f * lineHeight;
    default: return 0.0f;
    }
}

} // namespace

void QVOCRTesseract::estimateBlockColors(QVOCRRecognizedBlock* block)
{
    if (!block)
        return;
    if (Pix* pix = colourPageImage(tesseract)) {
        estimateColors(pix, block);
        pixDestroy(&pix);
    }
}

bool QVOCRTesseract::isLineBold(QVRect lineRect)
{
    Pix* pix = colourPageImage(tesseract);
    if (!pix)
        return false;
    const bool bold = lineIsBold(pix, lineRect);
    pixDestroy(&pix);
    return bold;
}

void QVOCRTesseract::measureLineThickness(QVOCRRecognizedBlock* block)
{
    if (!block || block->kind != kQVOCRBlockKindLine)
        return;
    if (Pix* pix = colourPageImage(tesseract)) {
        measureThickness(pix, block);
        pixDestroy(&pix);
    }
}

QVArray* QVOCRTesseract::recognizedBlocks()
{
    if (!tesseract)
        return nullptr;
    auto* result = new QVArray();
    tesseract::ResultIterator* it = tesseract->GetIterator();
    if (!it)
        return result;
    // One 32-bit view of the page for every colour, bold and thickness test.
    Pix* page = colourPageImage(tesseract);

    int32_t blockIndex = 0, lineIndex = 0, wordIndex = 0;
    it->Begin();
    bool moreBlocks = !it->Empty(tesseract::RIL_BLOCK);
    while (moreBlocks) {
        int left = 0, top = 0, right = 0, bottom = 0;
        it->BoundingBox(tesseract::RIL_BLOCK, &left, &top, &right, &bottom);
        const QVRect blockRect = rectFromEdges(left, top, right, bottom);
        const int32_t blockType = it->BlockType();
        for (;;) {
            it->BoundingBox(tesseract::RIL_TEXTLINE, &left, &top, &right, &bottom);
            const QVRect lineRect = rectFromEdges(left, top, right, bottom);
            const float lineHeight = static_cast<float>(bottom - top);

            LineAttributes line;
            if (isTextBlockType(blockType)) {
                int fontId = 0;
                it->WordFontAttributes(&line.isBold, &line.isItalic, &line.isUnderlined,
                                       &line.isMonospace, &line.isSerif, &line.isSmallCaps,
                                       &line.pointSize, &fontId);
                line.isBold = page && lineIsBold(page, lineRect);
            }
            const float gap = mergeGap(wordMergeMode, lineHeight);
            const float lineRight = std::max(lineRect.origin.x, lineRect.origin.x + lineRect.size.width);
            const int32_t lineFirstWord = wordIndex;
            QVOCRRecognizedBlock* previous = nullptr;

            for (;;) {
                const bool isLast = it->IsAtFinalElement(tesseract::RIL_TEXTLINE,
                                                         tesseract::RIL_WORD);
                if (QVOCRRecognizedBlock* block =
                        wordBlock(it, lineRect, imageSize.width, imageSize.height)) {
                    if (page) {
                        estimateColors(page, block);
                        measureThickness(page, block);
                    }
                    block->blockIndex = blockIndex;
                    block->blockRect = blockRect;
                    block->lineIndex = lineIndex;
                    block->lineRect = lineRect;
                    block->wordIndex = wordIndex;
                    if (block->kind == kQVOCRBlockKindText) {
                        if (wordIndex == lineFirstWord) {
                            block->wordRect.origin.x = lineRect.origin.x;
                            block->box.origin.x = lineRect.origin.x;
                        }
                        if (isLast) {
                            block->box = qv_ocrWidenToLineEnd(block->box, lineRight);
                            block->wordRect = qv_ocrWidenToLineEnd(block->wordRect, lineRight);
                        }
                    }
                    block->isBold = line.isBold;
                    block->isItalic = line.isItalic;
                    block->isUnderlined = line.isUnderlined;
                    block->isMonospace = line.isMonospace;
                    block->isSerif = line.isSerif;
                    block->isSmallCaps = line.isSmallCaps;

                    const bool merged = wordMergeMode != 0 &&
                                        block->kind == kQVOCRBlockKindText && previous &&
                                        mergeIntoPrevious(previous, block, line, gap);
                    if (!merged)
                        result->addObject(block);
                    block->release();
                    ++wordIndex;
                }
                if (isLast)
                    break;
                previous = static_cast<QVOCRRecognizedBlock*>(result->lastObject());
                if (!it->Next(tesseract::RIL_WORD))
                    break;
            }
            ++lineIndex;
            if (it->IsAtFinalElement(tesseract::RIL_BLOCK, tesseract::RIL_TEXTLINE))
                break;
            if (!it->Next(tesseract::RIL_TEXTLINE))
                break;
        }
        ++blockIndex;
        moreBlocks = it->Next(tesseract::RIL_BLOCK);
    }
    if (page)
        pixDestroy(&page);
    delete it;
    return result;
}

QVArray* QVOCRTesseract::imageRegionBlocks(int firstIndex)
{
    if (!tesseract)
        return nullptr;
    Pix* binary = tesseract->GetThresholdedImage();
    if (!binary)
        return nullptr;
    const l_int32 width = pixGetWidth(binary);
    const l_int32 height = pixGetHeight(binary);
    Pix* mask = pixCreate(width, height, 1);
    if (tesseract::ResultIterator* it = tesseract->GetIterator()) {
        it->Begin();
        if (!it->Empty(tesseract::RIL_TEXTLINE)) {
            do {
                int left = 0, top = 0, right = 0, bottom = 0;
                if (!it->BoundingBox(tesseract::RIL_TEXTLINE, &left, &top, &right, &bottom))
                    continue;
                left = std::max(0, left - kTextMaskMargin);
                top = std::max(0, top - kTextMaskMargin);
                right = std::min(width, right + kTextMaskMargin);
                bottom = std::min(height, bottom + kTextMaskMargin);
                if (mask && right > left && bottom > top)
                    pixRasterop(mask, left, top, right - left, bottom - top, PIX_SET, nullptr, 0,
                                0);
            } while (it->Next(tesseract::RIL_TEXTLINE));
        }
        delete it;
    } else {
        std::fputs("警告：Tesseract 未能分析版面布局\n", stdout);
    }

    auto* result = new QVArray();
    Pix* foreground = mask ? pixSubtract(nullptr, binary, mask) : nullptr;
    Pix* dilated = foreground ? pixDilateBrick(nullptr, foreground, kRegionDilation,
                                               kRegionDilation)
                              : nullptr;
    Boxa* boxes = dilated ? pixConnComp(dilated, nullptr, 8) : nullptr;
    const int minimum = sourceResolution * kRegionMinTwelfthsOfPoint / 72;
    const l_int32 count = boxes ? boxaGetCount(boxes) : 0;
    for (l_int32 i = 0; i < count; ++i) {
        l_int32 x = 0, y = 0, w = 0, h = 0;
        if (boxaGetBoxGeometry(boxes, i, &x, &y, &w, &h) != 0)
            continue;
        if (w <= minimum || h <= minimum)
            continue;
        QVString* null = new QVString(-1, "null");
        auto* block = new QVOCRRecognizedBlock(100.0f, kQVOCRBlockKindImage, null, 0,
                                               static_cast<float>(x), static_cast<float>(y),
                                               static_cast<float>(w), static_cast<float>(h),
                                               imageSize.width, imageSize.height);
        null->release();
        block->blockType = kPictureBlockType;
        block->lineThickness = 0.0f;
        block->rowHeight = static_cast<float>(h);
        block->pointSize = w;
        block->descender = static_cast<float>(y + h);
        block->ascender = static_cast<float>(y);
        block->baseline[0] = block->baseline[1] = x;
        block->baseline[2] = block->baseline[3] = y;
        std::strcpy(block->fontNameBuffer, "Times");
        std::strcpy(block->language, "eng");
        block->wordIndex = firstIndex + i + 1;
        result->addObject(block);
        block->release();
    }
    if (boxes)
        boxaDestroy(&boxes);
    if (dilated)
        pixDestroy(&dilated);
    if (foreground)
        pixDestroy(&foreground);
    if (mask)
        pixDestroy(&mask);
    pixDestroy(&binary);
    return result;
}

QVRect* QVOCRTesseract::textLineRectangles(int* outCount)
{
    if (outCount)
        *outCount = 0;
    if (!tesseract)
        return nullptr;
    Boxa* boxes = tesseract->GetComponentImages(tesseract::RIL_TEXTLINE, true, false, 0, nullptr,
                                                nullptr, nullptr);
    if (!boxes)
        return nullptr;
    const l_int32 count = boxaGetCount(boxes);
    QVRect* rects = nullptr;
    if (count > 0)
        rects = static_cast<QVRect*>(std::calloc(static_cast<size_t>(count), sizeof(QVRect)));
    if (rects) {
        for (l_int32 i = 0; i < count; ++i) {
            l_int32 x = 0, y = 0, w = 0, h = 0;
            boxaGetBoxGeometry(boxes, i, &x, &y, &w, &h);
            rects[i] = QVRect{static_cast<float>(x - 1), static_cast<float>(y - 1),
                              static_cast<float>(std::max(0, w + 2)),
                              static_cast<float>(std::max(0, h + 2))};
        }
        if (outCount)
            *outCount = count;
    }
    boxaDestroy(&boxes);
    return rects;
}

bool QVOCRTesseract::saveBlockImage(const QVOCRRecognizedBlock* block, const QVArray* blocks,
                                    const char* path)
{
    if (!block || !tesseract)
        return false;
    Pix* canvas = colourPageImage(tesseract);
    if (!canvas)
        return false;
    // The canvas must be our own copy before painting on it.
    if (Pix* own = pixCopy(nullptr, canvas)) {
        pixDestroy(&canvas);
        canvas = own;
    } else {
        pixDestroy(&canvas);
        return false;
    }
    const QVRect crop = block->box;
    for (int32_t i = 0; blocks && i < blocks->count(); ++i) {
        auto* other = static_cast<const QVOCRRecognizedBlock*>(blocks->objectAtIndex(i));
        if (!other || other == block || other->kind == kQVOCRBlockKindImage)
            continue;
        if (!QVRectIntersectsRect(other->lineRect, crop))
            continue;
        l_uint32 value = 0;
        if (const QVColor* c = other->backgroundColor)
            composeRGBPixel(static_cast<l_int32>(c->red * 255.0f),
                            static_cast<l_int32>(c->green * 255.0f),
                            static_cast<l_int32>(c->blue * 255.0f), &value);
        else
            composeRGBPixel(255, 255, 255, &value);
        if (Box* area = boxCreate(static_cast<l_int32>(other->lineRect.origin.x),
                                  static_cast<l_int32>(other->lineRect.origin.y),
                                  static_cast<l_int32>(other->lineRect.size.width),
                                  static_cast<l_int32>(other->lineRect.size.height))) {
            pixSetInRectArbitrary(canvas, area, value);
            boxDestroy(&area);
        }
    }
    bool written = false;
    Box* cropBox = boxCreate(static_cast<l_int32>(crop.origin.x), static_cast<l_int32>(crop.origin.y),
                             static_cast<l_int32>(crop.size.width), static_cast<l_int32>(crop.size.height));
    Pix* piece = cropBox ? pixClipRectangle(canvas, cropBox, nullptr) : nullptr;
    if (cropBox)
        boxDestroy(&cropBox);
    if (path && piece) {
        if (FILE* file = qv_fopen(path, "wb")) {
            const bool ok = pixWriteStream(file, piece, IFF_PNG) == 0;
            written = std::fclose(file) == 0 && ok;
        }
    }
    if (piece)
        pixDestroy(&piece);
    pixDestroy(&canvas);
    return written;
}

} // namespace qv
