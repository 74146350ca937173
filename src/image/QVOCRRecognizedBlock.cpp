/*
 * Builds recognised blocks and answers questions about them: whether a blank parts two words,
 * which font to use, which block reads first. The constructor scans a text block's UTF-8 and
 * stores two script flags, which isPartedFrom later combines for a pair of words. Both scans share
 * one decoder that hands code points to a callback. A block holds its own copy of the text and a
 * counted reference to each colour.
 */
#include "image/QVOCRRecognizedBlock.h"

#include "foundation/QVColor.h"
#include "foundation/QVString.h"

#include <cctype>
#include <cstring>

namespace qv {

namespace {

// Font styles of the table.
constexpr int kStyleSans = 0;
constexpr int kStyleSerif = 1;
constexpr int kStyleFixed = 2;

struct FontRow {
    const char* language;
    int style;
    const char* font;
};

// Row order matters: the first row of the wanted style whose language occurs in the block's
// language string wins, so "chi_sim+jpn" takes the chi_sim font. The eng rows serve only as the
// fallback, so "eng+jpn" takes the jpn font.
constexpr FontRow kFontTable[] = {
    {"eng", 2, "Courier New"},        {"eng", 1, "Times"},
    {"eng", 0, "Arial"},              {"chi_sim", 2, "KaiTi"},
    {"chi_sim", 1, "SimSun"},         {"chi_sim", 0, "SimHei"},
    {"chi_tra", 2, "STKaiti"},        {"chi_tra", 1, "STSong"},
    {"chi_tra", 0, "MicrosoftYaHei"}, {"jpn", 2, "Osaka-Mono"},
    {"jpn", 1, "Hiragino Mincho ProN"}, {"jpn", 0, "Hiragino Kaku Gothic ProN"},
    {"kor", 2, "AppleSDGothicNeo"},   {"kor", 1, "AppleMyungjo"},
    {"kor", 0, "AppleSDGothicNeo"},   {"rus", 2, "Courier New"},
    {"rus", 1, "Times"},              {"rus", 0, "Arial"},
    {"deu", 2, "Courier New"},        {"deu", 1, "Times"},
    {"deu", 0, "Helvetica"},          {"fra", 2, "Courier New"},
    {"fra", 1, "Times"},              {"fra", 0, "Arial"},
};

// Decodes the code points of a UTF-8 text, calling visit(codePoint) for each
// until it returns false. Stray continuation bytes and bytes 0xF8 and above
// are skipped one by one; a sequence cut short by the end ends the scan.
template <typename Visit>
void forEachCodePoint(const char* text, Visit visit)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    while (*p) {
        const unsigned char lead = *p;
        uint32_t code;
        int extra;
        if (lead < 0x80) {
            code = lead;
            extra = 0;
        } else if ((lead & 0xE0) == 0xC0) {
            code = lead & 0x1F;
            extra = 1;
        } else if ((lead & 0xF0) == 0xE0) {
            code = lead & 0x0F;
            extra = 2;
        } else if ((lead & 0xF8) == 0xF0) {
            code = lead & 0x07;
            extra = 3;
        } else {
            ++p;
            continue;
        }
        // The bytes E4 B8 AD start with 4 from the lead byte, then give 0x138 and finally 0x4E2D.
        for (int i = 1; i <= extra; ++i) {
            // Testing for the terminator before using each byte keeps a truncated sequence from
            // carrying p past the end of the text.
            if (p[i] == 0)
                return;
            code = (code << 6) | (p[i] & 0x3F);
        }
        p += extra + 1;
        if (!visit(code))
            return;
    }
}

bool inRange(uint32_t c, uint32_t low, uint32_t high)
{
    return c >= low && c <= high;
}

bool isHanOrKana(uint32_t c)
{
    return inRange(c, 0x4E00, 0x9FFF) || inRange(c, 0x3040, 0x309F) || inRange(c, 0x30A0, 0x30FF);
}

bool isHangul(uint32_t c)
{
    return inRange(c, 0xAC00, 0xD7AF) || inRange(c, 0x1100, 0x11FF) || inRange(c, 0x3130, 0x318F);
}

} // namespace

int32_t qv_ocrBlockKindForType(int32_t blockType)
{
    switch (blockType) {
    // Type 4 is not listed and becomes other, so such a block gets no script flags from the
    // constructor.
    case 1: case 2: case 3: case 5: case 6: case 7: case 8: return kQVOCRBlockKindText;
    case 12: case 13: return kQVOCRBlockKindLine;
    case 9: case 10: case 11: return kQVOCRBlockKindImage;
    default: return kQVOCRBlockKindOther;
    }
}

bool qv_utf8HasCJK(const char* text)
{
    if (!text || !*text)
        return false;
    bool found = false;
    forEachCodePoint(text, [&](uint32_t c) {
        found = inRange(c, 0x4E00, 0x9FFF) || inRange(c, 0x3400, 0x4DBF) ||
                inRange(c, 0x20000, 0x2FFFF) || inRange(c, 0x3040, 0x309F) ||
                inRange(c, 0x30A0, 0x30FF) || inRange(c, 0xAC00, 0xD7AF);
        // Stopping at the first hit also keeps a later character from overwriting found.
        return !found;
    });
    return found;
}

bool qv_utf8NeedsWordSpaces(const char* text)
{
    if (!text || !*text)
        return false;
    bool blank = false, latin = false, cyrillic = false, hangul = false, hanKana = false;
    forEachCodePoint(text, [&](uint32_t c) {
        if (c == ' ' || c == '\t')
            blank = true;
        else if (c < 0x80 && std::isalpha(static_cast<int>(c)))
            latin = true;
        else if (inRange(c, 0x0400, 0x04FF))
            cyrillic = true;
        else if (isHangul(c))
            hangul = true;
        else if (isHanOrKana(c))
            hanKana = true;
        return true;
    });
    // The whole text has to be scanned for this: "PDF文件" has Latin and Han without a blank and
    // gives false, "PDF 文件" gives true, and "2024" sets no flag and gives false.
    return hangul || ((latin || cyrillic) && (blank || !hanKana));
}

QVOCRRecognizedBlock::QVOCRRecognizedBlock(float confidenceArg, int kindArg, QVString* textArg,
                                           int levelArg, float x, float y, float width,
                                           float height, float pageWidthArg, float pageHeightArg)
{
    if (textArg)
        text = new QVString(textArg);
    confidence = confidenceArg;
    kind = kindArg;
    level = levelArg;
    box = QVRect{x, y, width, height};
    pageWidth = pageWidthArg;
    pageHeight = pageHeightArg;
    // The flags are worked out here alone, so replacing text later leaves them describing the old
    // one.
    if (kind == kQVOCRBlockKindText && text && text->bytes) {
        hasCJK = qv_utf8HasCJK(text->bytes);
        needsWordSpaces = qv_utf8NeedsWordSpaces(text->bytes);
    }
}

QVOCRRecognizedBlock::~QVOCRRecognizedBlock()
{
    qv_release(text);
    qv_release(backgroundColor);
    qv_release(textColor);
}

const char* QVOCRRecognizedBlock::staticClassName() const
{
    return "QVOCRRecognizedBlock";
}

QVOCRRecognizedBlock* QVOCRRecognizedBlock::copy() const
{
    // The constructor copies the text and derives both script flags again, which is why neither is
    // assigned below.
    auto* result = new QVOCRRecognizedBlock(confidence, kind, text, level, box.origin.x, box.origin.y,
                                            box.size.width, box.size.height, pageWidth, pageHeight);
    result->blockIndex = blockIndex;
    result->lineIndex = lineIndex;
    result->wordIndex = wordIndex;
    result->wordRect = wordRect;
    result->blockRect = blockRect;
    result->lineRect = lineRect;
    // The copy shares the colour objects; the extra reference balances the release in its
    // destructor.
    result->backgroundColor = qv_retain(backgroundColor);
    result->textColor = qv_retain(textColor);
    std::memcpy(result->fontNameBuffer, fontNameBuffer, sizeof fontNameBuffer);
    std::memcpy(result->language, language, sizeof language);
    result->lineThickness = lineThickness;
    result->lineConfidence = lineConfidence;
    result->cellGrid = cellGrid;
    result->cellRow = cellRow;
    result->cellColumn = cellColumn;
    return result;
}

bool QVOCRRecognizedBlock::isConfident(float threshold) const
{
    // Both tests are strict, so a value equal to threshold fails. At threshold 60 a text word of
    // confidence 40 passes on a line of 90, while a picture region of 40 fails whatever its
    // lineConfidence.
    return confidence > threshold || (kind == kQVOCRBlockKindText && lineConfidence > threshold);
}

bool QVOCRRecognizedBlock::isPartedFrom(const QVOCRRecognizedBlock* next) const
{
    // Digits alone set neither flag, so "29" and "30" are parted, while "2024" and "年" are not,
    // because the second has hasCJK and neither needs spaces.
    return next && (needsWordSpaces || next->needsWordSpaces || !(hasCJK || next->hasCJK));
}

bool QVOCRRecognizedBlock::sharesCellWith(const QVOCRRecognizedBlock* other) const
{
    // Blocks outside a table that keep the defaults -1, 0, 0 count as sharing a cell.
    return other && cellGrid == other->cellGrid && cellRow == other->cellRow && cellColumn == other->cellColumn;
}

size_t QVOCRRecognizedBlock::typeHash() const
{
    // 32-bit wrap-around arithmetic, done on unsigned values.
    const auto confidencePart = static_cast<uint32_t>(static_cast<int32_t>(confidence * 10000.0f));
    const uint32_t textPart = text ? static_cast<uint32_t>(text->typeHash()) : 0u;
    // Confidence 0.5, level 3 and no text give 5000 * 11813 + 3 = 59065003.
    const uint32_t hash =
        confidencePart * 11813u + static_cast<uint32_t>(level) + textPart * 13411u;
    return static_cast<size_t>(static_cast<int32_t>(hash));
}

const char* QVOCRRecognizedBlock::fontName()
{
    if (fontNameBuffer[0])
        return fontNameBuffer;
    // Fixed pitch outranks serif when both flags are set.
    const int style = isMonospace ? kStyleFixed : (isSerif ? kStyleSerif : kStyleSans);
    const char* english = nullptr;
    for (const FontRow& row : kFontTable) {
        if (row.style != style)
            continue;
        if (std::strcmp(row.language, "eng") == 0) {
            english = row.font;
        } else if (std::strstr(language, row.language)) {
            // This string is static and is not stored in the buffer, so the next call searches the
            // table again.
            return row.font;
        }
    }
    const char* fallback = english ? english : kFontTable[0].font;
    std::strncpy(fontNameBuffer, fallback, kNameCapacity - 1);
    // strncpy writes no terminator when the name fills the whole count.
    fontNameBuffer[kNameCapacity - 1] = '\0';
    return fontNameBuffer;
}

int QVOCRRecognizedBlock::compareReadingOrder(const QVOCRRecognizedBlock* const* a,
                                              const QVOCRRecognizedBlock* const* b)
{
    // Pairwise "wholly above, else further left" is not transitive once boxes
    // overlap in chains, and sorting with it is undefined. Ordering by the
    // vertical middle keeps every block that lies wholly above another first
    // and the words of one line (same top and height) left to right.
    const QVRect& ra = (*a)->box;
    const QVRect& rb = (*b)->box;
    // A box at y 10 with height 20 has its middle at 20 and precedes one at y 18 with height 10,
    // middle 23, even when it lies further right.
    const float middleA = ra.origin.y + ra.size.height * 0.5f;
    const float middleB = rb.origin.y + rb.size.height * 0.5f;
    if (middleA < middleB)
        return -1;
    if (middleA > middleB)
        return 1;
    if (ra.origin.x < rb.origin.x)
        return -1;
    if (ra.origin.x > rb.origin.x)
        return 1;
    return 0;
}

int QVOCRRecognizedBlock::compareReadingOrderCallback(const void* a, const void* b)
{
    return compareReadingOrder(static_cast<const QVOCRRecognizedBlock* const*>(a),
                               static_cast<const QVOCRRecognizedBlock* const*>(b));
}

} // namespace qv
