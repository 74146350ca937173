// The engine's extraction of recognised blocks from Tesseract's results:
// words (optionally merged), ruling lines and picture regions, their colours,
// line boldness and thickness, text-line rectangles and block images.
#include "image/QVOCRTesseract.h"

#include "foundation/QVArray.h"
#include "foundation/QVCString.h"
#include "foundation/QVColor.h"
#include "foundation/QVString.h"
#include "image/QVOCRRecognizedBlock.h"
#include "image/engine/QVOCRRulings.h"

#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace qv {

namespace {

constexpr int32_t kWordLevel = 3;
constexpr int32_t kMinPointSize = 8;
// CJK point sizes from Tesseract run large.
constexpr float kCJKPointSizeScale = 0.95f;
// Merged words' attributes and colours must agree this closely.
constexpr int32_t kMergeMaxPointSizeDrop = 2;
constexpr float kMergeMaxColorDifference = 0.3f;
// The widest gap between merged words, in heights of their line (a word
// space of a fixed-pitch face is about 0.6 of it).
constexpr float kMaxMergeGapLineHeights = 0.8f;
// A line is set in a fixed-pitch face when at least this share of the steps
// between its letters (of this many at least) lie within the tolerance of
// their median.
constexpr size_t kMinPitchSteps = 8;
constexpr float kPitchTolerance = 0.12f;
constexpr float kMinEvenPitchShare = 0.8f;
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
constexpr int32_t kHorizontalLineType = 12;
constexpr int32_t kVerticalLineType = 13;
// Cells a page's reading passed over: ink reaching this far one way is read
// again (a speck of the scan is smaller), and kept where its line reads with
// this confidence.
constexpr double kLeastUnreadInkInches = 0.04;
constexpr float kLeastCellConfidence = 50.0f;
// Unread ink taller than this many times the page's usual line of text (or
// than this on a page without text) is a picture, not letters.
constexpr float kMostUnreadInkLineHeights = 2.0f;
constexpr double kMostUnreadInkInches = 0.5;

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
    // Tesseract gives a word it doubts much (a web address in a fixed-pitch
    // face) a confidence of 0 and still reads it: a word with a text is
    // kept, its line decides (QVOCRRecognizedBlock::isConfident).
    if (!(confidence > 0.0f) && !text)
        return nullptr;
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

// The letters of the iterator's word: how sure Tesseract is of them (the
// mean of their confidences: a word its dictionary does not know, a web
// address, a name, a code, gets a low word confidence however well its
// letters read), and the steps between their middles, appended to steps.
float readLetters(const tesseract::ResultIterator* it, std::vector<float>& steps)
{
    tesseract::ResultIterator symbol(*it);
    double sum = 0.0;
    int count = 0;
    float previous = -1.0f;
    do {
        sum += symbol.Confidence(tesseract::RIL_SYMBOL);
        ++count;
        int left = 0, top = 0, right = 0, bottom = 0;
        if (symbol.BoundingBox(tesseract::RIL_SYMBOL, &left, &top, &right, &bottom)) {
            const float middle = static_cast<float>(left + right) / 2.0f;
            if (previous >= 0.0f)
                steps.push_back(middle - previous);
            previous = middle;
        }
    } while (symbol.Next(tesseract::RIL_SYMBOL) && !symbol.IsAtBeginningOf(tesseract::RIL_WORD));
    return count > 0 ? static_cast<float>(sum / count) : 0.0f;
}

// Whether the letters of a line stand at one pitch, as a fixed-pitch face
// sets them: the steps between the middles of neighbouring letters of its
// words nearly all equal. (Tesseract's recogniser tells no font.)
bool isFixedPitch(std::vector<float> steps)
{
    if (steps.size() < kMinPitchSteps)
        return false;
    std::nth_element(steps.begin(), steps.begin() + static_cast<std::ptrdiff_t>(steps.size() / 2), steps.end());
    const float pitch = steps[steps.size() / 2];
    if (!(pitch > 0.0f))
        return false;
    const auto even = std::count_if(steps.begin(), steps.end(), [pitch](float step) {
        return std::fabs(step - pitch) <= kPitchTolerance * pitch;
    });
    return static_cast<float>(even) >= kMinEvenPitchShare * static_cast<float>(steps.size());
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
// gap of it, in the same cell of a ruled table and with no rule between them.
// True when merged (the caller drops the block).
bool mergeIntoPrevious(QVOCRRecognizedBlock* previous, QVOCRRecognizedBlock* block,
                       const LineAttributes& line, float gap, const std::vector<QVOCRRuling>& rulings)
{
    if (!previous->sharesCellWith(block) || qv_ocrRulingSeparates(rulings, previous->wordRect, block->wordRect))
        return false;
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
            if (previous->isPartedFrom(block))
                previous->text->appendCString(" ");
            previous->text->appendString(block->text);
        }
    }
    // The merged words part from the next as their scripts ask.
    previous->needsWordSpaces = previous->needsWordSpaces || block->needsWordSpaces;
    previous->hasCJK = previous->hasCJK || block->hasCJK;
    previous->wordRect = QVRectUnion(previous->wordRect, block->wordRect);
    previous->box = QVRectUnion(previous->box, block->box);
    previous->baseline[1] = block->baseline[1];
    previous->baseline[3] = block->baseline[3];
    return true;
}

QVRect movedBy(QVRect r, QVPoint offset)
{
    return QVRect{r.origin.x + offset.x, r.origin.y + offset.y, r.size.width, r.size.height};
}

// Moves every coordinate of the block by offset.
void moveBlock(QVOCRRecognizedBlock* block, QVPoint offset)
{
    block->box = movedBy(block->box, offset);
    block->wordRect = movedBy(block->wordRect, offset);
    block->lineRect = movedBy(block->lineRect, offset);
    block->blockRect = movedBy(block->blockRect, offset);
    const auto dx = static_cast<int32_t>(std::lround(offset.x));
    const auto dy = static_cast<int32_t>(std::lround(offset.y));
    block->baseline[0] += dx;
    block->baseline[1] += dx;
    block->baseline[2] += dy;
    block->baseline[3] += dy;
}

// A line block for a ruling found in the scan.
QVOCRRecognizedBlock* rulingBlock(const QVOCRRuling& ruling, QVSize page)
{
    const QVRect b = ruling.box;
    auto* block = new QVOCRRecognizedBlock(100.0f, kQVOCRBlockKindLine, nullptr, kWordLevel, b.origin.x,
                                           b.origin.y, b.size.width, b.size.height, page.width, page.height);
    block->blockType = ruling.horizontal ? kHorizontalLineType : kVerticalLineType;
    block->wordRect = b;
    block->lineRect = b;
    block->blockRect = b;
    block->lineThickness = ruling.thickness;
    // Measured before the rule was painted out of the page.
    block->textColor = new QVColor(ruling.red, ruling.green, ruling.blue, 255);
    block->backgroundColor = new QVColor(255, 255, 255, 255);
    block->lineConfidence = 100.0f;
    block->pointSize = kMinPointSize;
    block->rowHeight = b.size.height;
    block->ascender = b.origin.y;
    block->descender = b.origin.y + b.size.height;
    block->baseline[0] = static_cast<int32_t>(b.origin.x);
    block->baseline[1] = static_cast<int32_t>(b.origin.x + b.size.width);
    block->baseline[2] = block->baseline[3] = static_cast<int32_t>(b.origin.y + b.size.height);
    std::strcpy(block->language, "eng");
    return block;
}

// The offset that brings the middle of the straightened page's text back to
// its place in the scan: the page image was turned by degrees (clockwise)
// about its middle.
QVPoint straightenedTextOffset(const QVArray* blocks, float degrees, QVSize image)
{
    bool any = false;
    QVRect text{};
    for (int32_t i = 0; i < blocks->count(); ++i) {
        auto* block = static_cast<const QVOCRRecognizedBlock*>(blocks->objectAtIndex(i));
        if (block->kind != kQVOCRBlockKindText)
            continue;
        text = any ? QVRectUnion(text, block->box) : block->box;
        any = true;
    }
    if (!any || degrees == 0.0f)
        return QVPoint{};
    const double a = -static_cast<double>(degrees) * M_PI / 180.0;
    const double cx = std::floor(image.width / 2.0f), cy = std::floor(image.height / 2.0f);
    const double x = text.origin.x + text.size.width / 2.0 - cx;
    const double y = text.origin.y + text.size.height / 2.0 - cy;
    // Where that middle stood before the page was turned.
    const double sx = cx + x * std::cos(a) - y * std::sin(a);
    const double sy = cy + x * std::sin(a) + y * std::cos(a);
    return QVPoint{static_cast<float>(sx - (cx + x)), static_cast<float>(sy - (cy + y))};
}

float mergeGap(int32_t mode, float lineHeight)
{
    float gap = 0.0f;
    switch (mode) {
    case 1: gap = 0.5f * lineHeight; break;
    case 2: gap = lineHeight; break;
    case 3: gap = 2.0f * lineHeight; break;
    case 4: gap = 3.0f * lineHeight; break;
    case 5: gap = 4.0f * lineHeight; break;
    default: break;
    }
    // Words merge across a word space, never across the wide gap before a
    // column of a list or a table: a merged block is set as one run, and the
    // gap would be spread over its letters.
    return std::min(gap, kMaxMergeGapLineHeights * lineHeight);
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

namespace {

// A 1-bit mask the size of image with each of the text lines set, with a
// margin of kTextMaskMargin.
Pix* linesMask(Pix* image, const std::vector<QVRect>& lines)
{
    const l_int32 width = pixGetWidth(image), height = pixGetHeight(image);
    Pix* mask = pixCreate(width, height, 1);
    for (const QVRect& line : lines) {
        const l_int32 left = std::max(0, static_cast<l_int32>(line.origin.x) - kTextMaskMargin);
        const l_int32 top = std::max(0, static_cast<l_int32>(line.origin.y) - kTextMaskMargin);
        const l_int32 right = std::min(width, static_cast<l_int32>(line.origin.x + line.size.width) + kTextMaskMargin);
        const l_int32 bottom =
            std::min(height, static_cast<l_int32>(line.origin.y + line.size.height) + kTextMaskMargin);
        if (mask && right > left && bottom > top)
            pixRasterop(mask, left, top, right - left, bottom - top, PIX_SET, nullptr, 0, 0);
    }
    return mask;
}

// What a reading of the page image needs of its engine, and the numbers its
// blocks, lines and words go on from.
struct Reading {
    // A 32-bit view of the page for colours, boldness and thickness (or null).
    Pix* page = nullptr;
    const std::vector<QVOCRRuling>& rulings;
    int32_t wordMergeMode = 0;
    QVSize imageSize{};
    // Each text line read is appended here.
    std::vector<QVRect>* lines = nullptr;
    int32_t blockIndex = 0, lineIndex = 0, wordIndex = 0;
};

// Appends the words of Tesseract's results under it to result, each text
// line's words merged as the engine's merge mode asks.
void appendWords(tesseract::ResultIterator* it, Reading& reading, QVArray* result)
{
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
            reading.lines->push_back(lineRect);
            const float lineHeight = static_cast<float>(bottom - top);

            LineAttributes line;
            if (isTextBlockType(blockType)) {
                int fontId = 0;
                it->WordFontAttributes(&line.isBold, &line.isItalic, &line.isUnderlined,
                                       &line.isMonospace, &line.isSerif, &line.isSmallCaps,
                                       &line.pointSize, &fontId);
                line.isBold = reading.page && lineIsBold(reading.page, lineRect);
            }
            const float gap = mergeGap(reading.wordMergeMode, lineHeight);
            const float lineRight = std::max(lineRect.origin.x, lineRect.origin.x + lineRect.size.width);
            const int32_t lineFirstWord = reading.wordIndex;
            const int32_t lineFirstBlock = result->count();
            float lineConfidence = 0.0f;
            std::vector<float> letterSteps;
            QVOCRRecognizedBlock* previous = nullptr;

            for (;;) {
                const bool isLast = it->IsAtFinalElement(tesseract::RIL_TEXTLINE,
                                                         tesseract::RIL_WORD);
                if (QVOCRRecognizedBlock* block =
                        wordBlock(it, lineRect, reading.imageSize.width, reading.imageSize.height)) {
                    if (reading.page) {
                        estimateColors(reading.page, block);
                        measureThickness(reading.page, block);
                    }
                    block->blockIndex = reading.blockIndex;
                    block->blockRect = blockRect;
                    block->lineIndex = reading.lineIndex;
                    block->lineRect = lineRect;
                    block->wordIndex = reading.wordIndex;
                    if (block->kind == kQVOCRBlockKindText) {
                        if (reading.wordIndex == lineFirstWord) {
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
                    const QVOCRCell cell = qv_ocrCellAt(
                        reading.rulings, QVPoint{block->wordRect.origin.x + block->wordRect.size.width / 2.0f,
                                                 block->wordRect.origin.y + block->wordRect.size.height / 2.0f});
                    block->cellGrid = cell.grid;
                    block->cellRow = cell.row;
                    block->cellColumn = cell.column;
                    lineConfidence = std::max({lineConfidence, block->confidence, readLetters(it, letterSteps)});

                    const bool merged = reading.wordMergeMode != 0 &&
                                        block->kind == kQVOCRBlockKindText && previous &&
                                        mergeIntoPrevious(previous, block, line, gap, reading.rulings);
                    if (!merged)
                        result->addObject(block);
                    block->release();
                    ++reading.wordIndex;
                }
                if (isLast)
                    break;
                // Only a block of this line takes the next word in.
                previous = result->count() > lineFirstBlock
                               ? static_cast<QVOCRRecognizedBlock*>(result->lastObject())
                               : nullptr;
                if (!it->Next(tesseract::RIL_WORD))
                    break;
            }
            const bool fixedPitch = isFixedPitch(std::move(letterSteps));
            for (int32_t i = lineFirstBlock; i < result->count(); ++i) {
                auto* block = static_cast<QVOCRRecognizedBlock*>(result->objectAtIndex(i));
                block->lineConfidence = lineConfidence;
                if (block->kind == kQVOCRBlockKindText)
                    block->isMonospace = block->isMonospace || fixedPitch;
            }
            ++reading.lineIndex;
            if (it->IsAtFinalElement(tesseract::RIL_BLOCK, tesseract::RIL_TEXTLINE))
                break;
            if (!it->Next(tesseract::RIL_TEXTLINE))
                break;
        }
        ++reading.blockIndex;
        moreBlocks = it->Next(tesseract::RIL_BLOCK);
    }
}

// The cells of the rulings' tables whose ink the page's reading passed over,
// read again on their own: the words of those that read as text, in a new
// array (null when no cell was read again). Ink counts when it lies outside
// every text line of reading.lines, reaches kLeastUnreadInkInches one way
// and stands no taller than letters do; a cell that holds a word of
// pageWords was read. When cells were read again, *pageBinary keeps the
// binary image of the page's reading (Tesseract then holds the last
// column's), and reading.lines gains the boxes of the words kept.
QVArray* readUnreadCells(tesseract::TessBaseAPI* api, tesseract::ETEXT_DESC* monitor, int dpi, int pageSegMode,
                         const QVArray* pageWords, Reading& reading, Pix** pageBinary)
{
    if (!api || std::none_of(reading.rulings.begin(), reading.rulings.end(),
                             [](const QVOCRRuling& r) { return r.grid >= 0; }))
        return nullptr;
    Pix* binary = api->GetThresholdedImage();
    if (!binary)
        return nullptr;
    Pix* readMask = linesMask(binary, *reading.lines);
    Pix* unread = readMask ? pixSubtract(nullptr, binary, readMask) : nullptr;
    if (readMask)
        pixDestroy(&readMask);
    Boxa* inks = unread ? pixConnComp(unread, nullptr, 8) : nullptr;
    const int least = std::max(3, static_cast<int>(std::lround(kLeastUnreadInkInches * dpi)));
    // Letters stand no taller than the page's lines of text; a taller shape
    // is a picture.
    std::vector<float> heights;
    for (const QVRect& line : *reading.lines)
        heights.push_back(line.size.height);
    float tallest = static_cast<float>(kMostUnreadInkInches * dpi);
    if (!heights.empty()) {
        std::nth_element(heights.begin(), heights.begin() + static_cast<std::ptrdiff_t>(heights.size() / 2),
                         heights.end());
        tallest = kMostUnreadInkLineHeights * heights[heights.size() / 2];
    }
    std::vector<std::pair<QVOCRCell, QVRect>> cells;
    for (l_int32 i = 0; inks && i < boxaGetCount(inks); ++i) {
        l_int32 x = 0, y = 0, w = 0, h = 0;
        if (boxaGetBoxGeometry(inks, i, &x, &y, &w, &h) != 0 || std::max(w, h) < least ||
            static_cast<float>(h) > tallest)
            continue;
        const QVPoint middle{static_cast<float>(x) + static_cast<float>(w) / 2.0f,
                             static_cast<float>(y) + static_cast<float>(h) / 2.0f};
        const QVOCRCell cell = qv_ocrCellAt(reading.rulings, middle);
        if (cell.grid < 0 || std::any_of(cells.begin(), cells.end(), [&](const auto& c) { return c.first == cell; }))
            continue;
        bool read = false;
        for (int32_t k = 0; k < pageWords->count() && !read; ++k) {
            auto* word = static_cast<const QVOCRRecognizedBlock*>(pageWords->objectAtIndex(k));
            read = word->kind == kQVOCRBlockKindText && word->cellGrid == cell.grid && word->cellRow == cell.row &&
                   word->cellColumn == cell.column;
        }
        QVRect inside{};
        if (!read && qv_ocrCellInside(reading.rulings, middle, &inside) &&
            std::min(inside.size.width, inside.size.height) >= static_cast<float>(least))
            cells.emplace_back(cell, inside);
    }
    if (inks)
        boxaDestroy(&inks);
    if (unread)
        pixDestroy(&unread);
    if (cells.empty()) {
        pixDestroy(&binary);
        return nullptr;
    }
    *pageBinary = binary;

    // The cells are read by columns: each column's cells to read as one
    // block, from the first to the last of them, as the page's layout reads
    // a column it finds (a lone figure reads worse than one among the
    // figures of its column: "7" reads "/7", "−99" reads "=99"). Only the
    // words of the cells to read are kept.
    std::vector<QVRect> columns;
    const float tolerance = qv_ocrRulingTolerance(dpi);
    for (const auto& [cell, inside] : cells) {
        const auto column = std::find_if(columns.begin(), columns.end(), [&](const QVRect& c) {
            return std::fabs(c.origin.x - inside.origin.x) <= tolerance &&
                   std::fabs(c.origin.x + c.size.width - inside.origin.x - inside.size.width) <= tolerance;
        });
        if (column == columns.end())
            columns.push_back(inside);
        else
            *column = QVRectUnion(*column, inside);
    }
    auto* found = new QVArray();
    api->SetPageSegMode(tesseract::PSM_SINGLE_BLOCK);
    for (const QVRect& column : columns) {
        api->SetRectangle(static_cast<int>(column.origin.x), static_cast<int>(column.origin.y),
                          static_cast<int>(column.size.width), static_cast<int>(column.size.height));
        bool recognized = false;
        try {
            recognized = api->Recognize(monitor) == 0;
        } catch (...) {
            recognized = false;
        }
        // Cancelled, or past the page's time limit.
        if (!recognized)
            break;
        tesseract::ResultIterator* it = api->GetIterator();
        if (!it)
            continue;
        auto* words = new QVArray();
        std::vector<QVRect> lines;
        std::vector<QVRect>* pageLines = reading.lines;
        reading.lines = &lines;
        appendWords(it, reading, words);
        reading.lines = pageLines;
        delete it;
        // Ink the page's layout took for noise may be a speck or a picture
        // after all: only what reads as text is kept.
        for (int32_t k = 0; k < words->count(); ++k) {
            auto* word = static_cast<QVOCRRecognizedBlock*>(words->objectAtIndex(k));
            const QVOCRCell cell{word->cellGrid, word->cellRow, word->cellColumn};
            if (word->kind != kQVOCRBlockKindText || !word->text || !(word->lineConfidence >= kLeastCellConfidence) ||
                std::none_of(cells.begin(), cells.end(), [&](const auto& c) { return c.first == cell; }))
                continue;
            found->addObject(word);
            reading.lines->push_back(word->wordRect);
        }
        words->release();
    }
    api->SetPageSegMode(static_cast<tesseract::PageSegMode>(pageSegMode));
    return found;
}

} // namespace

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

    readLines.clear();
    if (readBinary)
        pixDestroy(&readBinary);
    Reading reading{page, rulings, wordMergeMode, imageSize, &readLines};
    appendWords(it, reading, result);
    delete it;
    // Cells of a ruled table whose ink the page's reading passed over (its
    // layout takes a column of short figures between wide blanks for noise
    // once the rules are lifted out), read again on their own.
    QVArray* cellWords = readUnreadCells(tesseract, monitor, sourceResolution, pageSegMode, result, reading,
                                         &readBinary);

    // The rulings found in the scan and the words of cells read on their
    // own, each at its place in reading order.
    if (!rulings.empty()) {
        std::vector<QVOCRRecognizedBlock*> ordered;
        for (int32_t i = 0; i < result->count(); ++i)
            ordered.push_back(static_cast<QVOCRRecognizedBlock*>(qv_retain(result->objectAtIndex(i))));
        auto insertInOrder = [&ordered](QVOCRRecognizedBlock* block) {
            auto at = ordered.begin();
            while (at != ordered.end() && QVOCRRecognizedBlock::compareReadingOrder(&block, &*at) >= 0)
                ++at;
            ordered.insert(at, block);
        };
        for (const QVOCRRuling& ruling : rulings)
            insertInOrder(rulingBlock(ruling, imageSize));
        for (int32_t i = 0; cellWords && i < cellWords->count(); ++i)
            insertInOrder(static_cast<QVOCRRecognizedBlock*>(qv_retain(cellWords->objectAtIndex(i))));
        // Numbered again in that order: the page parsers paint by number.
        result->removeAllObjects();
        for (QVOCRRecognizedBlock* block : ordered) {
            block->wordIndex = result->count();
            result->addObject(block);
            block->release();
        }
    }
    qv_release(cellWords);
    if (page)
        pixDestroy(&page);

    layoutOffset = straightenedTextOffset(result, straightenedDegrees, imageSize);
    if (layoutOffset.x != 0.0f || layoutOffset.y != 0.0f)
        for (int32_t i = 0; i < result->count(); ++i)
            moveBlock(static_cast<QVOCRRecognizedBlock*>(result->objectAtIndex(i)), layoutOffset);
    return result;
}

QVArray* QVOCRTesseract::imageRegionBlocks(int firstIndex)
{
    if (!tesseract)
        return nullptr;
    // After cells were read on their own, Tesseract holds the last cell's
    // results: the page's binary image and text lines were kept.
    Pix* binary = readBinary ? pixClone(readBinary) : tesseract->GetThresholdedImage();
    if (!binary)
        return nullptr;
    const l_int32 width = pixGetWidth(binary);
    const l_int32 height = pixGetHeight(binary);
    Pix* mask = readBinary ? linesMask(binary, readLines) : pixCreate(width, height, 1);
    if (tesseract::ResultIterator* it = readBinary ? nullptr : tesseract->GetIterator()) {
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
    } else if (!readBinary) {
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
        moveBlock(block, layoutOffset);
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
    // Blocks stand where the page's text stands in the scan; the image
    // Tesseract holds may lie straightened beneath them.
    const QVPoint back{-layoutOffset.x, -layoutOffset.y};
    const QVRect crop = movedBy(block->box, back);
    for (int32_t i = 0; blocks && i < blocks->count(); ++i) {
        auto* other = static_cast<const QVOCRRecognizedBlock*>(blocks->objectAtIndex(i));
        if (!other || other == block || other->kind == kQVOCRBlockKindImage)
            continue;
        const QVRect lineRect = movedBy(other->lineRect, back);
        if (!QVRectIntersectsRect(lineRect, crop))
            continue;
        l_uint32 value = 0;
        if (const QVColor* c = other->backgroundColor)
            composeRGBPixel(static_cast<l_int32>(c->red * 255.0f),
                            static_cast<l_int32>(c->green * 255.0f),
                            static_cast<l_int32>(c->blue * 255.0f), &value);
        else
            composeRGBPixel(255, 255, 255, &value);
        if (Box* area = boxCreate(static_cast<l_int32>(lineRect.origin.x), static_cast<l_int32>(lineRect.origin.y),
                                  static_cast<l_int32>(lineRect.size.width),
                                  static_cast<l_int32>(lineRect.size.height))) {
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
