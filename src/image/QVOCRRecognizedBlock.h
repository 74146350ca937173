// One recognised block of an OCR page: a word (or neighbouring words merged
// into one), a ruling line or a picture region, with its boxes, confidence,
// font attributes and estimated colours.
//
// Every length is in pixels of the page image that Tesseract held, origin top
// left, y downwards. Blocks are made per page by QVOCRTesseract and owned by
// the array it returns.
#pragma once

#include "foundation/QVGeometry.h"
#include "foundation/QVObject.h"

#include <cstdint>

namespace qv {

class QVColor;
class QVString;

// Block kinds.
inline constexpr int32_t kQVOCRBlockKindOther = 0;
inline constexpr int32_t kQVOCRBlockKindLine = 1;
inline constexpr int32_t kQVOCRBlockKindImage = 2;
inline constexpr int32_t kQVOCRBlockKindText = 3;

// The block kind of a Tesseract block type (PolyBlockType): text types give
// text, horizontal and vertical lines give line, image types give image.
int32_t qv_ocrBlockKindForType(int32_t blockType);

class QVOCRRecognizedBlock : public QVObject {
public:
    static constexpr int32_t kNameCapacity = 128;

    // Copies text (when given); for a text block with a text also sets hasCJK
    // and needsWordSpaces from it.
    QVOCRRecognizedBlock(float confidence, int kind, QVString* text, int level, float x, float y,
                         float width, float height, float pageWidth, float pageHeight);
    ~QVOCRRecognizedBlock() override;

    QVOCRRecognizedBlock* copy() const override;
    const char* staticClassName() const override;
    size_t typeHash() const override;

    QVRect boundingBox() const { return box; }
    // Whether the block is sure enough to keep at threshold: a text block
    // when its line's confidence is above it (a line reads whole or not at
    // all, as Tesseract's own text keeps it), any other block by its own
    // confidence.
    bool isConfident(float threshold) const;
    // Whether the two blocks may join into one text: neither lies in a cell
    // of a ruled table other than the other's.
    bool sharesCellWith(const QVOCRRecognizedBlock* other) const;
    // Whether a blank parts this word (or words) from next, the word read
    // after it on its line: always, but between words of a script written
    // without blanks (Han, kana) when neither holds letters of a script
    // written with them ("2024年" stays whole, "29 February 2024" does not).
    bool isPartedFrom(const QVOCRRecognizedBlock* next) const;
    bool isHorizontalLine() const { return blockType == 12; }
    // The font for the block: Tesseract's name when it gave one, otherwise
    // one from the table by language and style (fixed pitch, serif, sans).
    const char* fontName();

    // Reading order for sorting blocks (a strict weak ordering): a block
    // whose middle lies higher comes first; at equal heights the one further
    // left; 0 only for equal positions.
    static int compareReadingOrder(const QVOCRRecognizedBlock* const* a,
                                   const QVOCRRecognizedBlock* const* b);
    // The same for QVArray::sortUsingFunction and qsort over block pointers.
    static int compareReadingOrderCallback(const void* a, const void* b);

    QVString* text = nullptr;
    QVRect box{};
    float confidence = 0.0f;
    int32_t level = 0;
    int32_t kind = 0;
    int32_t blockType = 0;
    bool hasCJK = false;
    bool needsWordSpaces = false;
    int32_t pointSize = 0;
    char fontNameBuffer[kNameCapacity] = {};
    char language[kNameCapacity] = {};
    float rowHeight = 0.0f;
    float descender = 0.0f;
    float ascender = 0.0f;
    bool isBold = false;
    bool isItalic = false;
    bool isUnderlined = false;
    bool isMonospace = false;
    bool isSerif = false;
    bool isSmallCaps = false;
    // x1, x2, y1, y2 of the baseline.
    int32_t baseline[4] = {};
    float pageWidth = 0.0f;
    float pageHeight = 0.0f;
    QVRect wordRect{};
    int32_t blockIndex = 0;
    QVRect blockRect{};
    int32_t lineIndex = 0;
    QVRect lineRect{};
    int32_t wordIndex = 0;
    float lineThickness = 0.0f;
    // How sure the recognition is of the block's text line: the highest of
    // its words' confidences and of the mean confidences of their letters
    // (which the doubts of Tesseract's dictionary do not lower).
    float lineConfidence = 0.0f;
    // The cell of a ruled table the block's middle lies in: the table (-1
    // for none), the rulings above it and to its left.
    int32_t cellGrid = -1;
    int32_t cellRow = 0;
    int32_t cellColumn = 0;
    QVColor* backgroundColor = nullptr;
    QVColor* textColor = nullptr;
};

// True at the first code point of a CJK ideograph, kana or Hangul syllable.
bool qv_utf8HasCJK(const char* text);
// True when words of the text are separated by blanks: Hangul, or Latin or
// Cyrillic letters with a blank or without Han and kana.
bool qv_utf8NeedsWordSpaces(const char* text);

} // namespace qv
