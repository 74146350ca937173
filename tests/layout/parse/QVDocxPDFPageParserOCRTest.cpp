// The Word OCR page parser on blocks handed in as the engine gives them:
// page points from pixels, space widths by language, the confidence
// threshold, ruling lines, picture blocks and the page turned by the
// orientation pass. Real recognition is covered through paperlane-cli.
#include "convert/QVPDFOptions.h"
#include "foundation/QVArray.h"
#include "foundation/QVObject.h"
#include "foundation/QVString.h"
#include "image/QVOCRRecognizedBlock.h"
#include "image/QVOCRTesseract.h"
#include "image/QVOCRTesseractAPI.h"
#include "layout/parse/QVDocxPDFPageParserOCR.h"
#include "layout/runs/QVDocxRun.h"
#include "layout/runs/QVDocxRunImage.h"
#include "layout/runs/QVDocxRunPath.h"
#include "layout/sections/QVDocxPage.h"
#include "support/TestSupport.h"
#include "word/QVDocxDocument.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace qv;

namespace {

// Hands made-up recognition blocks to the parser's engine callbacks and checks the runs that land
// on its page. Blocks are measured in pixels and runs in points, so nearly every expected number
// is a pixel value times 72 and divided by the resolution given to beginPage; at 300 dpi a pixel
// is 0.24 points. Words, ruling lines and pictures enter through the word-block callback and end
// up in separate arrays of the page, while the layout callback only turns the page. The picture
// test builds a second parser, because its runs need a document and a file writer.
constexpr float kPageWidth = 612.0f;
constexpr float kPageHeight = 792.0f;

// The caller owns the block returned and must release it, which recognise does for its callers.
// 2550 by 3300 pixels is the 612 by 792 point page at 300 dpi, and the default confidence of 90
// clears the fixture's threshold of 50.
QVOCRRecognizedBlock* makeBlock(int kind, const char* text, float x, float y, float width, float height,
                                float confidence = 90.0f)
{
    QVAutoreleaseScope pool;
    QVString* s = text ? QVString::stringWithCString(text) : nullptr;
    auto* block = new QVOCRRecognizedBlock(confidence, kind, s, 0, x, y, width, height, 2550, 3300);
    block->pointSize = 12;
    std::strcpy(block->language, "eng");
    return block;
}

class OCRPageParserTest : public testing::Test {
protected:
    void SetUp() override
    {
        options.ocrOptions->confidenceThreshold = 50.0f;
        begin(300);
    }

    // The boxes are set before beginPage, so the page starts from a known size. A test may call
    // this again to start over at another resolution.
    void begin(int32_t dpi)
    {
        parser.cropBox = QVRect{{0, 0}, {kPageWidth, kPageHeight}};
        parser.mediaBox = parser.cropBox;
        parser.beginPage(1, 1, true, true, dpi);
    }

    QVDocxRunText* textRun(int32_t i) const
    {
        return static_cast<QVDocxRunText*>(parser.page->textRuns->objectAtIndex(i));
    }

    // Hands the blocks to the parser as the engine does, then releases them.
    void recognise(std::initializer_list<QVOCRRecognizedBlock*> blocks)
    {
        auto* list = new QVArray();
        for (QVOCRRecognizedBlock* block : blocks) {
            list->addObject(block);
            // The list holds its own reference, so this drops the one from makeBlock and the block
            // lives on until the list lets go of it.
            block->release();
        }
        parser.QVOCRTesseractAPI_DidRecognizeWordBlocks(nullptr, 0, list);
        list->release();
    }

    // Declared ahead of the parser, which is given its address: members are built in this order
    // and destroyed in reverse.
    QVPDFOptions options;
    QVDocxPDFPageParserOCR parser{nullptr, &options, nullptr};
};

} // namespace

TEST(OCRPageParser, ResolutionIsKeptToTheEnginesRange)
{
    // Each pair is the resolution asked for and the one expected. The range is 70 to 2400, and
    // zero and negative values rise to 70 like any other low one.
    const int32_t cases[][2] = {{300, 300}, {3000, 2400}, {50, 70}, {0, 70}, {-5, 70}};
    for (const auto& c : cases)
        EXPECT_EQ(QVDocxPDFPageParserOCR::clampedResolution(c[0]), c[1]) << c[0];
}

TEST_F(OCRPageParserTest, PixelsBecomePointsAtTheOCRResolution)
{
    // 300 x 60 pixels at 300 dpi: 72 x 14.4 points of ink, and the run
    // reaches a tenth of an em (12 points) further for its letters' side
    // bearings, half on either side.
    QVOCRRecognizedBlock* block = makeBlock(kQVOCRBlockKindText, "Harbour", 600, 300, 300, 60);
    block->baseline[0] = 600;
    block->baseline[2] = 348;
    block->ascender = 36;
    block->descender = 12;
    block->wordIndex = 7;
    block->blockIndex = 2;
    block->needsWordSpaces = true;
    recognise({block});
    ASSERT_EQ(parser.page->textRuns->count(), 1);
    QVDocxRunText* run = textRun(0);
    EXPECT_FLOAT_EQ(run->geometry.frame.size.width, 73.2f);
    EXPECT_FLOAT_EQ(run->geometry.frame.size.height, 14.4f);
    // 600 pixels are 144 points, less the 0.6 of side bearing on this side.
    EXPECT_FLOAT_EQ(run->leftX(), 143.4f);
    EXPECT_FLOAT_EQ(run->rightX(), 216.6f);
    // The top comes from the box, 300 pixels or 72 points; measured up from the baseline by the
    // ascender it would be 312 pixels, or 74.88.
    EXPECT_FLOAT_EQ(run->topY(), 72.0f);
    EXPECT_FLOAT_EQ(run->baselineY(), 83.52f);
    // The box ends at 360 pixels, 86.4 points, and the descender of 12 pixels takes off 2.88,
    // which here meets the baseline at 83.52.
    EXPECT_FLOAT_EQ(run->bottomY(), 86.4f - 2.88f);
    EXPECT_FLOAT_EQ(run->width, 73.2f);
    // The space added after the word does not widen the run, which stays at 73.2.
    EXPECT_STREQ(run->text->bytes, "Harbour ");
    EXPECT_TRUE(run->isOCR);
    EXPECT_EQ(run->order, 7);
    EXPECT_EQ(run->textObjectIndex, 2);
    EXPECT_FLOAT_EQ(run->runProperties.size, 12.0f);

    // At the largest resolution the engine takes, 3000 dpi reads as 2400.
    begin(3000);
    // The scale is in pixels per point.
    EXPECT_FLOAT_EQ(parser.ocrScale.width, 2400.0f / 72.0f);
}

TEST_F(OCRPageParserTest, SpaceWidthFollowsTheWordsLanguage)
{
    // At the block's 12 points the widths are a third of an em, half an em or a full em. The last
    // case shows that monospace outweighs the language: English goes from 4 to 12.
    struct Case {
        const char* language;
        bool monospace;
        float width;
    } cases[] = {{"eng", false, 4.0f}, {"fra", false, 4.0f}, {"kor", false, 12.0f},
                 {"chi_sim", false, 12.0f}, {"spa", false, 6.0f}, {"eng", true, 12.0f}};
    for (const Case& c : cases) {
        QVOCRRecognizedBlock* block = makeBlock(kQVOCRBlockKindText, "word", 100, 100, 200, 50);
        std::strcpy(block->language, c.language);
        block->isMonospace = c.monospace;
        recognise({block});
    }
    // Every call adds to the same page, so the runs stand in the order of the cases.
    ASSERT_EQ(parser.page->textRuns->count(), 6);
    for (int32_t i = 0; i < 6; ++i) {
        EXPECT_FLOAT_EQ(textRun(i)->spaceWidth, cases[i].width) << cases[i].language;
        EXPECT_FLOAT_EQ(textRun(i)->pdfSpaceWidth, cases[i].width) << cases[i].language;
    }
}

TEST_F(OCRPageParserTest, OnlyBlocksAboveTheThresholdAreTaken)
{
    // The comparison is strict, so a confidence equal to the threshold is dropped, and the last
    // block is dropped for its kind despite its 99.
    recognise({makeBlock(kQVOCRBlockKindText, "equal", 0, 0, 100, 40, 50.0f),
               makeBlock(kQVOCRBlockKindText, "below", 0, 50, 100, 40, 49.0f),
               makeBlock(kQVOCRBlockKindText, "above", 0, 100, 100, 40, 50.5f),
               makeBlock(kQVOCRBlockKindOther, "other", 0, 150, 100, 40, 99.0f)});
    ASSERT_EQ(parser.page->textRuns->count(), 1);
    EXPECT_STREQ(textRun(0)->text->bytes, "above "); // a Latin word is followed by its space
}

TEST_F(OCRPageParserTest, RulingLinesAreStrokedThroughTheirMiddle)
{
    // 200 x 3 pixels with a thickness of 3 at 300 dpi: a 0.72 point stroke.
    QVOCRRecognizedBlock* across = makeBlock(kQVOCRBlockKindLine, nullptr, 300, 600, 200, 3);
    across->blockType = 12;
    across->lineThickness = 3;
    QVOCRRecognizedBlock* down = makeBlock(kQVOCRBlockKindLine, nullptr, 900, 300, 4, 150);
    down->lineThickness = 0; // at least 0.1
    recognise({across, down});
    ASSERT_EQ(parser.page->pathRuns->count(), 2);

    auto* h = static_cast<QVDocxRunPath*>(parser.page->pathRuns->objectAtIndex(0));
    // 601.5 pixels, or 144.36 points; half the stroke above that puts y at 144.
    const float middle = (600.0f + 1.5f) * 72.0f / 300.0f;
    EXPECT_FLOAT_EQ(h->info->lineWidth, 0.72f);
    EXPECT_TRUE(h->info->stroked);
    EXPECT_FALSE(h->info->filled);
    EXPECT_FLOAT_EQ(h->info->x, 72.0f);
    EXPECT_FLOAT_EQ(h->info->width, 48.0f);
    EXPECT_FLOAT_EQ(h->info->y, middle - 0.36f);
    EXPECT_FLOAT_EQ(h->info->height, 0.72f);
    EXPECT_EQ(h->order, 0);
    EXPECT_EQ(h->zOrder, 0);

    auto* v = static_cast<QVDocxRunPath*>(parser.page->pathRuns->objectAtIndex(1));
    EXPECT_FLOAT_EQ(v->info->lineWidth, 0.1f);
    // The middle is 902 pixels, half of the block's 4 pixel width in, and holds although the
    // stroke is only 0.1 wide.
    EXPECT_FLOAT_EQ(v->info->x + v->info->width / 2.0f, 902.0f * 72.0f / 300.0f);
    EXPECT_FLOAT_EQ(v->info->height, 36.0f);
    EXPECT_EQ(v->order, 1);
}

TEST_F(OCRPageParserTest, PictureBlocksBecomeImageRunsOnlyWhenTheirFileIsWritten)
{
    qvtest::ScratchFolder scratch;
    QVAutoreleaseScope pool;
    auto* document = new QVDocxDocument(QVString::stringWithCString("docx"),
                                        QVString::stringWithCString(scratch.file("out.docx").c_str()), 1);
    QVDocxPDFPageParserOCR withDocument(document, &options, nullptr);
    withDocument.cropBox = QVRect{{0, 0}, {kPageWidth, kPageHeight}};
    withDocument.beginPage(1, 1, true, true, 300);
    static std::vector<std::string> written;
    static bool canWrite = true;
    // The statics outlive the test, so a repeated run in one process would otherwise start with
    // old paths.
    written.clear();
    // The path is noted even when failure is reported, so written counts attempts and not files.
    withDocument.saveBlockImage = [](const QVOCRRecognizedBlock*, const QVArray*, const char* path) {
        written.push_back(path);
        return canWrite;
    };
    auto hand = [&](QVOCRRecognizedBlock* block) {
        auto* list = new QVArray();
        list->addObject(block);
        block->release();
        withDocument.QVOCRTesseractAPI_DidRecognizeWordBlocks(nullptr, 0, list);
        list->release();
    };
    QVArray* images = withDocument.page->imageRuns;

    QVOCRRecognizedBlock* picture = makeBlock(kQVOCRBlockKindImage, nullptr, 100, 200, 400, 300);
    picture->wordIndex = 5;
    hand(picture);
    ASSERT_EQ(images->count(), 1);
    auto* run = static_cast<QVDocxRunImage*>(images->objectAtIndex(0));
    ASSERT_EQ(written.size(), 1u);
    EXPECT_STREQ(run->filePath->bytes, written[0].c_str());
    // The 5 in the name and in the title is the block's wordIndex.
    EXPECT_NE(written[0].find("/tempMedia/image-1-5.png"), std::string::npos) << written[0];
    EXPECT_STREQ(run->title->bytes, "Image-5");
    EXPECT_TRUE(run->isOCR);
    EXPECT_FLOAT_EQ(run->info->x, 24.0f);
    EXPECT_FLOAT_EQ(run->info->y, 48.0f);
    EXPECT_FLOAT_EQ(run->info->width, 96.0f);
    EXPECT_FLOAT_EQ(run->info->height, 72.0f);
    EXPECT_EQ(run->info->pixelWidth, 400);

    // A file that could not be written makes no picture that names it; a
    // picture off the page makes none either.
    canWrite = false;
    hand(makeBlock(kQVOCRBlockKindImage, nullptr, 100, 800, 400, 300));
    canWrite = true;
    // 3000 pixels are 720 points, beyond the page's 612.
    hand(makeBlock(kQVOCRBlockKindImage, nullptr, 3000, 100, 400, 300));
    // Three attempts for one run: the picture off the page reached the writer too and was left out
    // only afterwards.
    EXPECT_EQ(written.size(), 3u);
    EXPECT_EQ(images->count(), 1);

    // Text-only outputs cut no pictures at all.
    withDocument.skipGraphics = true;
    // The block is on the page and writing would succeed, so only skipGraphics can hold it back.
    hand(makeBlock(kQVOCRBlockKindImage, nullptr, 100, 800, 400, 300));
    EXPECT_EQ(written.size(), 3u);
    EXPECT_EQ(images->count(), 1);

    document->discardOutput();
    delete document;
}

TEST_F(OCRPageParserTest, APageFoundTurnedAQuarterSwapsItsSize)
{
    QVOCRTesseractAPI api(nullptr, nullptr, nullptr, nullptr, nullptr, 3, 1);
    // Orientations 0 and 2 keep the width; they go first, so the swap below can only come from
    // orientation 1.
    for (int32_t orientation : {0, 2})
    {
        api.engine->orientation = orientation;
        parser.QVOCRTesseractAPI_DidAnalyzeLayoutPage(&api, 0);
        EXPECT_FLOAT_EQ(parser.outputPageWidth(), kPageWidth) << orientation;
    }
    api.engine->orientation = 1;
    parser.QVOCRTesseractAPI_DidAnalyzeLayoutPage(&api, 0);
    EXPECT_FLOAT_EQ(parser.outputPageWidth(), kPageHeight);
    EXPECT_FLOAT_EQ(parser.outputPageHeight(), kPageWidth);
    EXPECT_FLOAT_EQ(parser.page->sectionProperties.pageWidth, kPageHeight);
    EXPECT_FLOAT_EQ(parser.page->sectionProperties.pageHeight, kPageWidth);
}
