// The parts of the OCR engine and its blocks that need no recognition: the
// reading order, the font table, the UTF-8 tests, the image conversions, the
// engine's set-up and its settings.
#include "foundation/QVArray.h"
#include "foundation/QVDictionary.h"
#include "foundation/QVString.h"
#include "image/QVOCRRecognizedBlock.h"
#include "image/QVOCRTesseract.h"

#include <gtest/gtest.h>
#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <string>
#include <thread>
#include <vector>

using namespace qv;

namespace {

// The caller owns the returned block and must release it. Its text is null, so whatever a test
// learns from such a block comes from its box or from fields the test sets itself.
QVOCRRecognizedBlock* blockAt(float x, float y, float width, float height)
{
    return new QVOCRRecognizedBlock(90.0f, kQVOCRBlockKindText, nullptr, 3, x, y, width, height,
                                    1000.0f, 1000.0f);
}

// The callback has the shape of an array sort comparator: it gets the address of each element, and
// the elements are pointers themselves. Taking the address of the two parameters gives it that
// extra level, valid for the length of the call.
int compare(const QVOCRRecognizedBlock* a, const QVOCRRecognizedBlock* b)
{
    return QVOCRRecognizedBlock::compareReadingOrder(&a, &b);
}

// The path object belongs to the autorelease pool of this function, so the bytes are copied into
// the returned std::string before the pool closes. A null path or null bytes come back as an empty
// string.
std::string tessdata()
{
    QVAutoreleaseScope pool;
    QVString* path = qv_tessdataPath();
    return path && path->bytes ? path->bytes : "";
}

// Reads the engine's own record of variables, not Tesseract's copy; tests that care about both ask
// GetVariableAsString as well. A name that is not recorded gives an empty string, so the
// comparison fails instead of crashing.
std::string variableText(QVOCRTesseract& engine, const char* name)
{
    auto* value = static_cast<QVString*>(engine.ownVariables->objectForCKey(name));
    return value && value->bytes ? value->bytes : "";
}

} // namespace

// ---- reading order ----------------------------------------------------------

TEST(OCRReadingOrder, AboveFirstThenLeftToRightAndEqualBoxesTie)
{
    // The results are compared exactly, so the order must answer -1, 0 or 1 and not just a sign.
    // In the first row a ends at y 30 and b starts at 40, so a comes first although its x is 500.
    // In the touching row a ends at 20, just where b starts, and that still counts as above.
    struct Case {
        const char* name;
        QVRect a, b;
        int expected;
    } cases[] = {
        {"a wholly above b, a further right", {500, 10, 50, 20}, {0, 40, 50, 20}, -1},
        {"a wholly below b, a further left", {0, 40, 50, 20}, {500, 10, 50, 20}, 1},
        {"touching rows: a above", {300, 0, 10, 20}, {0, 20, 10, 20}, -1},
        {"same line, a left", {10, 100, 40, 20}, {80, 100, 40, 20}, -1},
        {"same line, a right", {80, 100, 40, 20}, {10, 100, 40, 20}, 1},
        {"identical boxes", {10, 100, 40, 20}, {10, 100, 40, 20}, 0},
    };
    for (const Case& c : cases) {
        QVOCRRecognizedBlock* a = blockAt(c.a.origin.x, c.a.origin.y, c.a.size.width,
                                          c.a.size.height);
        QVOCRRecognizedBlock* b = blockAt(c.b.origin.x, c.b.origin.y, c.b.size.width,
                                          c.b.size.height);
        EXPECT_EQ(compare(a, b), c.expected) << c.name;
        a->release();
        b->release();
    }
}

// Boxes that overlap in a staircase made "wholly above, else further left"
// cyclic (C < B < A < C); sorting needs a strict weak ordering.
TEST(OCRReadingOrder, IsAStrictWeakOrderingOnOverlappingChains)
{
    // The first three boxes are the staircase. They span y 0–10, 8–18 and 16–26, with x falling
    // from 20 to 10 to 0: each neighbouring pair overlaps and would go by x, while the first lies
    // wholly above the third. The two equal boxes of height 0 add a tie and an empty extent.
    std::vector<QVOCRRecognizedBlock*> blocks = {
        blockAt(20, 0, 30, 10),  blockAt(10, 8, 30, 10),  blockAt(0, 16, 30, 10),
        blockAt(40, 4, 30, 30),  blockAt(5, 4, 10, 2),    blockAt(60, 0, 10, 0),
        blockAt(60, 0, 10, 0),   blockAt(25, 12, 30, 10), blockAt(0, 30, 100, 5),
    };
    // Every triple of the nine blocks is tried, 729 in all, because a cycle needs three boxes to
    // show and no pair reveals it.
    for (auto* a : blocks) {
        EXPECT_EQ(compare(a, a), 0);
        for (auto* b : blocks) {
            // Swapping the arguments must flip the sign exactly; a tie stays 0 both ways.
            EXPECT_EQ(compare(a, b), -compare(b, a));
            for (auto* c : blocks) {
                if (compare(a, b) < 0 && compare(b, c) < 0) {
                    EXPECT_LT(compare(a, c), 0) << "transitivity";
                }
                // Ties must carry over too: if a ties with b and b with c, then a ties with c. An
                // order can pass the check above and still fail this one, which would leave a sort
                // with an ill-defined result.
                if (compare(a, b) == 0 && compare(b, c) == 0) {
                    EXPECT_EQ(compare(a, c), 0) << "equivalence";
                }
            }
        }
    }
    // And the array sort that the page parsers use agrees with it.
    auto* array = new QVArray();
    // Filled back to front, so the array starts in a different order from the list the triples
    // were taken from.
    for (auto it = blocks.rbegin(); it != blocks.rend(); ++it)
        array->addObject(*it);
    array->sortUsingFunction(QVOCRRecognizedBlock::compareReadingOrderCallback);
    // Looking at neighbours is enough, since the order was shown to be transitive above. Zero is
    // accepted because the two identical boxes may stand side by side.
    for (int32_t i = 1; i < array->count(); ++i)
        EXPECT_LE(compare(static_cast<QVOCRRecognizedBlock*>(array->objectAtIndex(i - 1)),
                          static_cast<QVOCRRecognizedBlock*>(array->objectAtIndex(i))),
                  0);
    array->release();
    for (auto* b : blocks)
        b->release();
}

// ---- blocks -----------------------------------------------------------------

TEST(OCRRecognizedBlock, FontNameByLanguageAndStyle)
{
    // `cached` tells whether fontName() leaves its answer in fontNameBuffer. The name alone does
    // not show it: the plain German row gives Helvetica with the buffer empty, while the row with
    // no language gives Arial and fills it.
    struct Case {
        const char* language;
        bool monospace, serif;
        const char* expected;
        bool cached;
    } cases[] = {
        {"chi_sim", false, false, "SimHei", false},
        {"eng", true, false, "Courier New", true},
        {"ita", false, true, "Times", true},
        {"deu", false, false, "Helvetica", false},
        {"chi_tra", false, true, "STSong", false},
        {"", false, false, "Arial", true},
    };
    for (const Case& c : cases) {
        QVOCRRecognizedBlock* block = blockAt(0, 0, 10, 10);
        // An unchecked copy into the block's own field, so a code added to the table has to fit
        // there with its terminating zero.
        std::strcpy(block->language, c.language);
        block->isMonospace = c.monospace;
        block->isSerif = c.serif;
        // This call has to come before the look at the buffer, as it is what may write the name
        // there.
        EXPECT_STREQ(block->fontName(), c.expected) << c.language;
        EXPECT_EQ(block->fontNameBuffer[0] != '\0', c.cached) << c.language;
        block->release();
    }
    // A name Tesseract gave wins over the table.
    QVOCRRecognizedBlock* named = blockAt(0, 0, 10, 10);
    // With chi_sim and neither style flag the table would answer SimHei, as in its first row, so
    // getting Bookman shows that a filled buffer is consulted first.
    std::strcpy(named->fontNameBuffer, "Bookman");
    std::strcpy(named->language, "chi_sim");
    EXPECT_STREQ(named->fontName(), "Bookman");
    named->release();
}

TEST(OCRRecognizedBlock, ConstructorReadsTheTextOfTextBlocksOnly)
{
    // Six bytes of UTF-8, three for each of two Han characters: a script that counts as CJK and is
    // written without blanks between words.
    QVString* han = new QVString(-1, "\xE4\xB8\xAD\xE6\x96\x87");
    auto* text = new QVOCRRecognizedBlock(80, kQVOCRBlockKindText, han, 3, 1, 2, 3, 4, 100, 200);
    EXPECT_TRUE(text->hasCJK);
    EXPECT_FALSE(text->needsWordSpaces);
    EXPECT_NE(text->text, han); // a copy of its own
    EXPECT_STREQ(text->text->bytes, han->bytes);
    // Same string as above, different kind: hasCJK stays false because the constructor does not
    // examine the text of a line block.
    auto* line = new QVOCRRecognizedBlock(80, kQVOCRBlockKindLine, han, 3, 1, 2, 3, 4, 100, 200);
    EXPECT_FALSE(line->hasCJK);

    // 12 is Tesseract's PT_HORZ_LINE, which is what isHorizontalLine() is tested with below,
    // although the block was built as text. These fields are set after construction and before
    // copy(), so the copy has to carry them over and cannot get them from the constructor.
    text->blockType = 12;
    text->lineRect = QVRect{1, 2, 30, 4};
    text->lineThickness = 3;
    // copy() hands back a reference the test owns, hence the release of its own further down.
    QVOCRRecognizedBlock* copy = text->copy();
    EXPECT_STREQ(copy->text->bytes, han->bytes);
    EXPECT_EQ(copy->lineRect.size.width, 30.0f);
    EXPECT_EQ(copy->lineThickness, 3.0f);
    EXPECT_EQ(copy->typeHash(), text->typeHash());
    EXPECT_TRUE(text->isHorizontalLine());
    copy->release();
    line->release();
    text->release();
    han->release();
}

TEST(OCRRecognizedBlock, BlockKindFromTesseractType)
{
    // The index is Tesseract's block type. The text types 1–3, inline equations, tables, vertical
    // text and captions (5–8) give 3, the image types 9–11 give 2 and the two rules 12–13 give 1.
    // Unknown, display equation, noise and the end marker 15 give 0.
    const int expected[] = {0, 3, 3, 3, 0, 3, 3, 3, 3, 2, 2, 2, 1, 1, 0, 0};
    for (int type = 0; type < 16; ++type)
        EXPECT_EQ(qv_ocrBlockKindForType(type), expected[type]) << type;
}

TEST(OCRUtf8, CJKAndWordSpaces)
{
    // The two answers are independent: Hangul is CJK and still parts its words, while plain digits
    // are neither. One blank is enough to turn the second answer for Latin mixed with Han. The
    // stray-byte literal is written in two pieces because a hex escape would otherwise take the
    // following "a" as another digit. The cut-short row lacks the third byte its lead byte
    // announces, so the scan must not step over the terminating zero.
    struct Case {
        const char* text;
        bool cjk, spaces;
    } cases[] = {
        {"abc", false, true},
        {"\xE4\xB8\xAD", true, false},                  // 中
        {"ab\xE4\xB8\xAD", true, false},                // Latin with Han, no blank
        {"ab \xE4\xB8\xAD", true, true},                // with a blank
        {"\xED\x95\x9C\xEA\xB8\x80", true, true},       // Hangul
        {"\xD0\x94\xD0\xB0", false, true},              // Cyrillic
        {"\xE3\x81\x82", true, false},                  // hiragana
        {"123", false, false},
        {"", false, false},
        {"\x80\xBF" "a", false, true},                  // stray continuation bytes
        {"a\xE4\xB8", false, true},                     // cut-short sequence ends the scan
        {"\xF0\xA0\x80\x80", true, false},              // U+20000
    };
    for (const Case& c : cases) {
        EXPECT_EQ(qv_utf8HasCJK(c.text), c.cjk) << c.text;
        EXPECT_EQ(qv_utf8NeedsWordSpaces(c.text), c.spaces) << c.text;
    }
    // Null is answered like the empty string.
    EXPECT_FALSE(qv_utf8HasCJK(nullptr));
    EXPECT_FALSE(qv_utf8NeedsWordSpaces(nullptr));
}

// Words read apart keep a blank between them (figures and dates too), but
// not where a script written without blanks meets them.
TEST(OCRRecognizedBlock, WordsArePartedByABlankButInScriptsWrittenWithoutThem)
{
    // The rule cannot be qv_utf8NeedsWordSpaces alone: that gives false for digits, yet "29" and
    // "2024" are parted. Order counts as well: a Latin word before Han is parted, but Han before
    // digits is not.
    struct Case {
        const char* before;
        const char* after;
        bool parted;
    } cases[] = {
        {"29", "February", true},
        {"February", "2024", true},
        {"29", "2024", true},                                 // digits only
        {"2024", "\xE5\xB9\xB4", false},                      // 2024年
        {"\xE4\xB8\xAD\xE6\x96\x87", "2024", false},          // 中文 2024
        {"\xE4\xB8\xAD", "\xE6\x96\x87", false},              // 中 文
        {"abc", "\xE4\xB8\xAD", true},
        {"\xED\x95\x9C", "\xEA\xB8\x80", true},               // Hangul
    };
    for (const Case& c : cases) {
        QVString* before = new QVString(-1, c.before);
        QVString* after = new QVString(-1, c.after);
        // In each row the first box ends at x 10 and the second starts at 12 on the same line, so
        // the geometry is constant and only the texts decide the result.
        auto* a = new QVOCRRecognizedBlock(80, kQVOCRBlockKindText, before, 3, 0, 0, 10, 10, 100, 100);
        auto* b = new QVOCRRecognizedBlock(80, kQVOCRBlockKindText, after, 3, 12, 0, 10, 10, 100, 100);
        EXPECT_EQ(a->isPartedFrom(b), c.parted) << c.before << " " << c.after;
        b->release();
        a->release();
        after->release();
        before->release();
    }
}

// The last word of a line reaches the line's end; it never shrinks to the gap.
TEST(OCRRecognizedBlock, LastWordWidensToTheLineEnd)
{
    // The width becomes lineRight minus the box's x when that is larger: 150 - 100 = 50. For a
    // line ending at 120 the same sum gives 20, less than the 40 the word already has, so 40
    // stays.
    struct Case {
        QVRect box;
        float lineRight;
        float expectedWidth;
    } cases[] = {
        {{100, 5, 40, 20}, 150, 50},  // gap of 10: reaches 150
        {{100, 5, 40, 20}, 140, 40},  // already at the end
        {{100, 5, 40, 20}, 120, 40},  // the line ends before the word: unchanged
    };
    for (const Case& c : cases) {
        const QVRect widened = qv_ocrWidenToLineEnd(c.box, c.lineRight);
        EXPECT_EQ(widened.size.width, c.expectedWidth);
        EXPECT_EQ(widened.origin.x, c.box.origin.x);
    }
}

// ---- image conversions ------------------------------------------------------

TEST(OCRImage, PixConversionsKeepEveryByteOrder)
{
    // One pixel R=10, G=20, B=30 (alpha 40) in each layout the record knows.
    struct Case {
        int bytesPerPixel, format;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {4, kQVOCRImageFormatRGBA, {10, 20, 30, 40}},
        {4, kQVOCRImageFormatARGB, {40, 10, 20, 30}},
        {4, kQVOCRImageFormatPix, {0, 30, 20, 10}},
        {3, kQVOCRImageFormatRGBA, {10, 20, 30}},
    };
    for (const Case& c : cases) {
        // 2 × 2 image with a padded row stride.
        const int stride = 2 * c.bytesPerPixel + 3;
        std::vector<uint8_t> pixels(static_cast<size_t>(stride) * 2, 0xEE);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x)
                std::memcpy(&pixels[static_cast<size_t>(y * stride + x * c.bytesPerPixel)],
                            c.bytes.data(), c.bytes.size());
        // For four bytes per pixel the stride is 2 × 4 + 3 = 11, so pixel (1, 1) sits at byte 15.
        // Code that assumed tightly packed rows would look at byte 12 and run into the 0xEE
        // padding, which matches none of the expected channels.
        QVOCRImage image{pixels.data(), 2, 2, c.bytesPerPixel, stride, 150, c.format};
        Pix* pix = qv_pixFromOCRImage(&image);
        ASSERT_NE(pix, nullptr);
        l_int32 r, g, b;
        // The far corner is read because it depends on both the row stride and the pixel size
        // being honoured.
        pixGetRGBPixel(pix, 1, 1, &r, &g, &b);
        EXPECT_EQ(r, 10);
        EXPECT_EQ(g, 20);
        EXPECT_EQ(b, 30);
        EXPECT_EQ(pixGetXRes(pix), 150);

        // The way back yields a second buffer that the test owns apart from the Pix, so each is
        // freed by its own call. Its rows are 2 × 4 = 8 bytes, with the padding gone.
        QVOCRImage back = qv_ocrImageFromPix(pix);
        ASSERT_NE(back.data, nullptr);
        EXPECT_EQ(back.width, 2);
        EXPECT_EQ(back.bytesPerRow, 8);
        EXPECT_EQ(back.format, kQVOCRImageFormatPix);
        EXPECT_EQ(back.dpi, 150);
        // Offset 4 is the second pixel of the first row. Leptonica keeps red in the highest byte
        // of a 32-bit word, which is the last of the four in little-endian memory.
        EXPECT_EQ(back.data[4 + 3], 10); // R is the word's top byte
        EXPECT_EQ(back.data[4 + 1], 30);
        qv_freeOCRImage(&back);
        EXPECT_EQ(back.data, nullptr);
        pixDestroy(&pix);
    }
    QVOCRImage empty;
    EXPECT_EQ(qv_pixFromOCRImage(&empty), nullptr);
    uint8_t twoBytes[8] = {};
    // The buffer is real and large enough, 2 rows of 4 bytes, so the refusal comes from the pixel
    // layout and not from missing data.
    QVOCRImage unsupported{twoBytes, 2, 2, 2, 4, 72, 3};
    EXPECT_EQ(qv_pixFromOCRImage(&unsupported), nullptr);
    EXPECT_EQ(qv_ocrImageFromPix(nullptr).data, nullptr);
}

// ---- engine set-up ----------------------------------------------------------

TEST(OCREngine, ProcessSetupPublishesTheDataFolderAndLimitsThreads)
{
    qv_ocrProcessSetup();
    const char* prefix = std::getenv("TESSDATA_PREFIX");
    // An assertion and not an expectation, as building a std::string from a null pointer below
    // would be undefined.
    ASSERT_NE(prefix, nullptr);
    EXPECT_EQ(std::string(prefix), tessdata());
    EXPECT_STREQ(std::getenv("OMP_THREAD_LIMIT"), "1");
    // A worker that recognises runs Tesseract's OpenMP regions on itself
    // alone (no nested teams oversubscribing the cores).
    using GetLevels = int (*)();
    // Looked up in the libraries already loaded into the process, so the test needs neither the
    // OpenMP header nor a direct link to its runtime.
    auto getLevels = reinterpret_cast<GetLevels>(dlsym(RTLD_DEFAULT, "omp_get_max_active_levels"));
    ASSERT_NE(getLevels, nullptr);
    int workerLevels = -1;
    // The level limit belongs to a thread, so it is read on the worker itself, after recognize().
    // That call fails for want of an image but must have set the limit all the same.
    std::thread worker([&] {
        QVOCRTesseract engine("eng", nullptr, nullptr, tessdata().c_str(), 3, 1);
        EXPECT_FALSE(engine.recognize()); // no image
        workerLevels = getLevels();
    });
    // The join also makes the worker's write to workerLevels visible here. A value still at -1
    // would mean that it was never read.
    worker.join();
    EXPECT_EQ(workerLevels, 0);
    // The bundle's data folder holds the languages the options offer.
    for (const char* language : {"eng", "osd", "chi_sim", "chi_tra", "jpn", "kor", "rus", "deu",
                                 "fra"})
        EXPECT_EQ(access((tessdata() + "/" + language + ".traineddata").c_str(), R_OK), 0)
            << language;
}

TEST(OCREngine, SetUpSettingsAndDebugOutput)
{
    // Each engine test runs the process set-up itself, before its first engine, so the tests can
    // run alone or in any order.
    qv_ocrProcessSetup();
    QVOCRTesseract engine("eng", nullptr, nullptr, tessdata().c_str(), 11, 1);
    ASSERT_TRUE(engine.hasTesseract());
    EXPECT_STREQ(engine.language, "eng");
    EXPECT_FALSE(engine.isCJKLanguage);
    // The page-segmentation mode is written as the int it is.
    EXPECT_EQ(variableText(engine, "tessedit_pageseg_mode"), "11");
    std::string value;
    ASSERT_TRUE(engine.tesseractAPI()->GetVariableAsString("tessedit_pageseg_mode", &value));
    EXPECT_EQ(value, "11");
    // Debug text goes to the null device.
    ASSERT_TRUE(engine.tesseractAPI()->GetVariableAsString("debug_file", &value));
    EXPECT_EQ(value, "/dev/null");

    // Resolution: clamped to 70..2400, negative values count as huge.
    struct Case {
        // The parameter is unsigned, so -1 arrives as 4294967295 and is clamped to the upper limit
        // 2400, not to 70.
        uint32_t dpi;
        int32_t stored;
    } cases[] = {{50, 70}, {5000, 2400}, {static_cast<uint32_t>(-1), 2400}, {300, 300}};
    for (const Case& c : cases) {
        engine.setSourceResolution(c.dpi);
        EXPECT_EQ(engine.sourceResolution, c.stored) << c.dpi;
    }

    // A variable reaches Tesseract and the record of own variables.
    QVString* list = new QVString(-1, "0123456789");
    // Set by hand, without a recognition, to show that changing a variable makes earlier results
    // stale.
    engine.isRecognized = true;
    engine.setVariable(list, "tessedit_char_whitelist");
    EXPECT_FALSE(engine.isRecognized);
    EXPECT_EQ(variableText(engine, "tessedit_char_whitelist"), "0123456789");
    ASSERT_TRUE(engine.tesseractAPI()->GetVariableAsString("tessedit_char_whitelist", &value));
    EXPECT_EQ(value, "0123456789");
    // A null value is ignored: it neither clears the variable nor removes it from the record.
    engine.setVariable(nullptr, "tessedit_char_whitelist");
    EXPECT_EQ(variableText(engine, "tessedit_char_whitelist"), "0123456789");
    list->release();
}

TEST(OCREngine, LanguagesAndFailedSetUp)
{
    qv_ocrProcessSetup();
    const std::string data = tessdata();
    {
        QVOCRTesseract cjk("chi_tra", nullptr, nullptr, data.c_str(), 3, 1);
        EXPECT_TRUE(cjk.hasTesseract());
        EXPECT_TRUE(cjk.isCJKLanguage);
    }
    {
        // One language outside the CJK group is enough to make the whole set count as not CJK.
        QVOCRTesseract mixed("chi_tra+eng", nullptr, nullptr, data.c_str(), 3, 1);
        EXPECT_TRUE(mixed.hasTesseract());
        EXPECT_FALSE(mixed.isCJKLanguage);
        EXPECT_STREQ(mixed.language, "chi_tra+eng");
    }
    // Missing language data: no instance, an empty language, modes reset;
    // every operation then does nothing.
    const std::string longLanguage(200, 'x');
    // An unknown short code and a name of 200 characters must end the same way, with no part of
    // either left in `language`.
    for (const std::string& language : {std::string("xyz"), longLanguage}) {
        // The modes passed are 3 and 0, both different from 1, so the values checked below can
        // only come from the reset.
        QVOCRTesseract missing(language.c_str(), nullptr, nullptr, data.c_str(), 3, 0);
        EXPECT_FALSE(missing.hasTesseract());
        EXPECT_STREQ(missing.language, "");
        EXPECT_EQ(missing.pageSegMode, 1);
        EXPECT_EQ(missing.engineMode, 1);
        EXPECT_FALSE(missing.recognize());
        EXPECT_EQ(missing.recognizedBlocks(), nullptr);
        // Starting at -1 shows that the count is written even when no rectangles are returned.
        int count = -1;
        EXPECT_EQ(missing.textLineRectangles(&count), nullptr);
        EXPECT_EQ(count, 0);
    }
    {
        // A null language is a failed set-up as well; no default language steps in.
        QVOCRTesseract none(nullptr, nullptr, nullptr, data.c_str(), 3, 1);
        EXPECT_FALSE(none.hasTesseract());
        EXPECT_STREQ(none.language, "");
    }
    // Caller's variables are taken over and applied after Init.
    auto* variables = new QVDictionary();
    variables->setStringForKey("abc", "tessedit_char_blacklist");
    // The engine takes over the test's reference to the dictionary, so there is no release here;
    // adding one would release it twice.
    QVOCRTesseract withVariables("eng", variables, nullptr, data.c_str(), 3, 1);
    std::string value;
    ASSERT_TRUE(withVariables.tesseractAPI()->GetVariableAsString("tessedit_char_blacklist",
                                                                   &value));
    EXPECT_EQ(value, "abc");
}

TEST(OCREngine, ImageHandOverOwnsPixelsAndKeepsStateForTheSameRecord)
{
    qv_ocrProcessSetup();
    QVOCRTesseract engine("eng", nullptr, nullptr, tessdata().c_str(), 3, 1);
    ASSERT_TRUE(engine.hasTesseract());
    // The pixels are malloc'ed because the buffer passes to the engine with setImage, and the test
    // does not free it. All bytes are 0xFF, a blank white page; 40 × 30 takes 4800 bytes.
    auto make = [](int width, int height) {
        QVOCRImage image;
        image.width = width;
        image.height = height;
        image.bytesPerPixel = 4;
        image.bytesPerRow = width * 4;
        image.dpi = 300;
        image.data = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(width) * height * 4));
        std::memset(image.data, 0xFF, static_cast<size_t>(width) * height * 4);
        return image;
    };
    QVOCRImage first = make(40, 30);
    engine.setImage(&first);
    // The same pointer, not an equal picture: the engine adopts the buffer without copying it.
    EXPECT_EQ(engine.currentImage.data, first.data);
    EXPECT_EQ(engine.imageSize.width, 40.0f);
    EXPECT_EQ(engine.rectangle.size.height, 30.0f);

    // The same record again changes nothing, not even the recognised state.
    engine.isRecognized = true;
    // The buffer is already the engine's, so treating this as a replacement would free the very
    // pixels being handed over.
    engine.setImage(&first);
    EXPECT_TRUE(engine.isRecognized);

    // A new image replaces (and frees) the old one and resets the state.
    QVOCRImage second = make(50, 20);
    // From here on first.data points to freed memory, and the record must not be used again.
    engine.setImage(&second);
    EXPECT_EQ(engine.currentImage.data, second.data);
    EXPECT_FALSE(engine.isRecognized);

    // An empty record is refused.
    QVOCRImage empty;
    // Refusing means that the page already held stays in place; it is not cleared.
    engine.setImage(&empty);
    EXPECT_EQ(engine.currentImage.data, second.data);
    // The blank page has no text lines.
    int count = -1;
    EXPECT_EQ(engine.textLineRectangles(&count), nullptr);
    EXPECT_EQ(count, 0);
}

// A delegate's own binarised image replaces the page for Tesseract; an empty
// answer keeps the page image.
TEST(OCREngine, DelegatesBinarisedImageReplacesThePage)
{
    // The delegate keeps the pixels it returns in its own vector, so they stay valid until its
    // next answer. It is declared before the engine and therefore outlives it.
    struct Binariser : QVOCRTesseractDelegate {
        void progressChanged(QVOCRTesseract*) override {}
        bool isCancelled(QVOCRTesseract*) override { return false; }
        QVOCRImage thresholdedImage(QVOCRTesseract*, QVOCRImage page) override
        {
            // Counted before the choice, so a declined request counts too.
            ++calls;
            if (!answer)
                return QVOCRImage{};
            // Half the page's size, grey: one byte per pixel.
            binary.assign(static_cast<size_t>(page.width / 2) * (page.height / 2), 200);
            // For the 64 × 48 page this is 32 × 24, and with one byte per pixel the row stride
            // equals the width.
            return QVOCRImage{binary.data(), page.width / 2, page.height / 2, 1,
                              page.width / 2, page.dpi, kQVOCRImageFormatRGBA};
        }
        bool answer = true;
        int calls = 0;
        std::vector<uint8_t> binary;
    } delegate;

    qv_ocrProcessSetup();
    QVOCRTesseract engine("eng", nullptr, nullptr, tessdata().c_str(), 3, 1);
    ASSERT_TRUE(engine.hasTesseract());
    // Has to be set before setImage, which is when the delegate is asked for its image.
    engine.delegate = &delegate;
    // The declining pass comes second, so a binarised image left over from the first would be
    // noticed.
    for (bool answer : {true, false}) {
        delegate.answer = answer;
        QVOCRImage page;
        page.width = 64;
        page.height = 48;
        page.bytesPerPixel = 4;
        page.bytesPerRow = 64 * 4;
        page.dpi = 300;
        page.data = static_cast<uint8_t*>(std::calloc(64 * 48, 4));
        engine.setImage(&page);
        // Tesseract keeps ownership of this Pix, so the test does not destroy it.
        Pix* held = engine.tesseractAPI()->GetInputImage();
        ASSERT_NE(held, nullptr);
        // The grey answer reaches Tesseract as a one-bit image, while the untouched page arrives
        // with 32 bits per pixel.
        EXPECT_EQ(pixGetDepth(held), answer ? 1 : 32);
        EXPECT_EQ(pixGetWidth(held), answer ? 32 : 64);
        EXPECT_EQ(engine.imageSize.width, answer ? 32.0f : 64.0f);
        // The page record is still the engine's current image.
        EXPECT_EQ(engine.currentImage.data, page.data);
    }
    // One question for each image handed over, whichever way it was answered.
    EXPECT_EQ(delegate.calls, 2);
    engine.delegate = nullptr;
}
