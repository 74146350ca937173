// The PowerPoint OCR page parser on recognised blocks made here: placement
// at the OCR resolution, joining text blocks, lines, pictures, orientation.
#include "PptxTestSupport.h"

#include "foundation/QVColor.h"
#include "foundation/QVPath.h"
#include "image/QVOCRRecognizedBlock.h"
#include "image/QVOCRTesseract.h"
#include "image/QVOCRTesseractAPI.h"
#include "pptx/QVPPTXDocument.h"
#include "pptx/QVPPTXPDFPageParserOCR.h"

#include <array>
#include <memory>

using namespace qv;
using pptxtest::qvString;

namespace {

// Hands made-up recognised blocks to the PowerPoint OCR page parser and checks the shapes left on
// the slide. A test adds blocks in points, which become pixels by this scale, 300 / 72 or about
// 4.17 pixels a point. The parser's word-block callback then runs without an engine, and the text
// box still pending is closed before the shapes are read. The orientation test instead drives the
// layout callback with a real engine object.
constexpr float kScale = 300.0f / 72.0f;

class OcrPage {
public:
    OcrPage()
    {
        document = std::make_unique<QVPPTXDocument>(qvString(scratch.file("out.pptx")), 1);
        parser = std::make_unique<QVPPTXPDFPageParserOCR>(document.get(), nullptr);
        // The 300 must agree with kScale, or boxes given in points would not come back as the same
        // points.
        parser->beginSlide(1, 300);
        parser->slideSize = QVSize{612, 792};
        blocks = new QVArray();
    }
    ~OcrPage() { qv_release(blocks); }

    // A block whose box is given in points (turned into pixels at 300 dpi).
    QVOCRRecognizedBlock* add(int kind, const char* text, float x, float y, float w, float h, int size = 10,
                              float confidence = 90.0f)
    {
        // 2550 by 3300 is the 612 by 792 point slide in pixels: 612 * 300 / 72 = 2550.
        auto* block = new QVOCRRecognizedBlock(confidence, kind, qvString(text), 0, x * kScale, y * kScale,
                                               w * kScale, h * kScale, 2550, 3300);
        block->pointSize = size;
        block->wordIndex = blocks->count() + 1;
        blocks->addObject(block);
        // The array's reference now keeps the block alive; callers go on to set fields through the
        // returned pointer, so it is good only while blocks lives.
        block->release();
        return block;
    }

    // Runs the callback once on all blocks added so far, so add them first. The array returned
    // belongs to the parser's page and must not outlive this object.
    QVArray* recognise()
    {
        parser->QVOCRTesseractAPI_DidRecognizeWordBlocks(nullptr, 0, blocks);
        // Text gathers in a pending box, so without this flush the last box would be missing from
        // the shapes.
        qv_pptxFlushCachedTextBoxes(parser->currentPage);
        return parser->currentPage->shapes;
    }

    QVAutoreleaseScope pool;
    qvtest::ScratchFolder scratch{"pptx-ocr"};
    // The parser holds a bare pointer to the document, so it is declared later and thereby
    // destroyed first.
    std::unique_ptr<QVPPTXDocument> document;
    std::unique_ptr<QVPPTXPDFPageParserOCR> parser;
    QVArray* blocks = nullptr;
};

// Puts the same bar between runs and between paragraphs, so "b0|b1" tells two runs from one joined
// run but not where a paragraph ends.
std::string runTexts(QVPPTXTextbox* box)
{
    std::string out;
    for (int32_t p = 0; p < box->paragraphs->count(); ++p) {
        auto* paragraph = static_cast<QVPPTXParagraph*>(box->paragraphs->objectAtIndex(p));
        for (int32_t r = 0; r < qv_countOf(paragraph->runs); ++r) {
            out += out.empty() ? "" : "|";
            out += static_cast<QVPPTXRunText*>(paragraph->runs->objectAtIndex(r))->text->bytes;
        }
    }
    return out;
}

} // namespace

TEST(PptxOcrParser, BlocksArePlacedByTheOcrScale)
{
    OcrPage page;
    // Made in pixels without add(), so the test does not lean on kScale: 300 pixels * 72 / 300 =
    // 72 points, and a height of 60 gives 14.4.
    auto* block = new QVOCRRecognizedBlock(90.0f, kQVOCRBlockKindText, qvString("Word"), 0, 300, 600, 1200, 60,
                                           2550, 3300);
    block->pointSize = 14;
    page.blocks->addObject(block);
    block->release();
    QVArray* shapes = page.recognise();
    ASSERT_EQ(shapes->count(), 1);
    auto* box = dynamic_cast<QVPPTXTextbox*>(shapes->objectAtIndex(0));
    ASSERT_NE(box, nullptr);
    auto* run = static_cast<QVPPTXParagraph*>(box->paragraphs->lastObject())->firstRun();
    EXPECT_NEAR(run->geometry.frame.origin.x, 72.0f, 0.01);
    EXPECT_NEAR(run->geometry.frame.origin.y, 144.0f, 0.01);
    EXPECT_NEAR(run->geometry.frame.size.width, 288.0f, 0.01);
    EXPECT_NEAR(run->geometry.frame.size.height, 14.4f, 0.01);
    EXPECT_NEAR(box->info->x, 72.0f, 0.01);
    EXPECT_NEAR(box->info->y, 144.0f, 0.01);
    EXPECT_FLOAT_EQ(run->rProperty.sz, 14.0f);
    EXPECT_STREQ(run->rProperty.color, "000000");
}

TEST(PptxOcrParser, TextBlocksJoinLinesAndParagraphs)
{
    struct Case {
        const char* name;
        std::vector<std::array<float, 4>> boxes; // x, y, width, height in points
        std::vector<std::string> texts;           // per text box, runs joined by "|"
    };
    // The first box ends at x 140, so a second at 158 leaves 18 points and one at 170 leaves 30.
    // At y 92 the second is 8 points higher, over the 6.7 limit, and is expected first although it
    // was added last.
    const Case cases[] = {
        {"18 points apart on a line: three spaces", {{100, 100, 40, 10}, {158, 100, 30, 10}}, {"b0   b1"}},
        {"30 points apart: a new box", {{100, 100, 40, 10}, {170, 100, 30, 10}}, {"b0", "b1"}},
        {"more than 6.7 points higher: a new box", {{100, 100, 40, 10}, {150, 92, 30, 10}}, {"b1", "b0"}},
        {"the next line close below: a paragraph", {{100, 100, 40, 10}, {100, 114, 40, 10}}, {"b0|b1"}},
        {"a line far below: a new box", {{100, 100, 40, 10}, {100, 140, 40, 10}}, {"b0", "b1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OcrPage page;
        for (size_t i = 0; i < c.boxes.size(); ++i) {
            const auto& b = c.boxes[i];
            // Two names only, so a case may have at most two boxes.
            const char* names[] = {"b0", "b1"};
            page.add(kQVOCRBlockKindText, names[i], b[0], b[1], b[2], b[3]);
        }
        QVArray* shapes = page.recognise();
        ASSERT_EQ(shapes->count(), static_cast<int32_t>(c.texts.size()));
        for (size_t i = 0; i < c.texts.size(); ++i)
            EXPECT_EQ(runTexts(static_cast<QVPPTXTextbox*>(shapes->objectAtIndex(static_cast<int32_t>(i)))),
                      c.texts[i]);
    }
    OcrPage joined;
    joined.add(kQVOCRBlockKindText, "one", 100, 100, 40, 10);
    joined.add(kQVOCRBlockKindText, "two", 158, 100, 30, 10);
    auto* box = static_cast<QVPPTXTextbox*>(joined.recognise()->objectAtIndex(0));
    auto* run = static_cast<QVPPTXParagraph*>(box->paragraphs->lastObject())->lastRun();
    // The joined run's width counts the filled gap: 40 + 18 + 30 = 88 points.
    EXPECT_NEAR(run->textWidth, 40 + 30 + 18, 0.05);
}

TEST(PptxOcrParser, ThresholdLinesAndPictures)
{
    OcrPage page;
    page.add(kQVOCRBlockKindText, "dropped", 100, 100, 40, 10, 10, 50.0f); // at the threshold
    // The height of 2 / kScale points becomes 2 pixels again in add(), the same as lineThickness
    // below; on the slide that is 2 * 72 / 300 = 0.48 points.
    QVOCRRecognizedBlock* line = page.add(kQVOCRBlockKindLine, "", 100, 200, 300, 2 / kScale);
    line->blockType = 12; // horizontal
    line->lineThickness = 2;
    page.add(kQVOCRBlockKindImage, "", 100, 300, 100, 100);
    QVArray* shapes = page.recognise();
    // No engine here: the picture's file cannot be saved, so no picture.
    ASSERT_EQ(shapes->count(), 1);
    auto* freeform = dynamic_cast<QVPPTXFreeform*>(shapes->objectAtIndex(0));
    ASSERT_NE(freeform, nullptr);
    EXPECT_NEAR(freeform->info->lineWidth, 0.48f, 0.001);
    EXPECT_TRUE(freeform->info->hasStroke);
    EXPECT_FALSE(freeform->info->hasFill);
    ASSERT_EQ(freeform->path->count, 2);
    EXPECT_NEAR(freeform->path->elements[1].x1 - freeform->path->elements[0].x1, 300.0f, 0.01);
    EXPECT_FLOAT_EQ(freeform->path->elements[0].y1, freeform->path->elements[1].y1);

    OcrPage skipping;
    skipping.parser->skipGraphics = true;
    skipping.add(kQVOCRBlockKindImage, "", 100, 300, 100, 100);
    EXPECT_EQ(skipping.recognise()->count(), 0);
}

TEST(PptxOcrParser, APageTurnedAQuarterSwapsTheSlide)
{
    OcrPage page;
    page.parser->currentPageMediaBox = QVRect{{0, 0}, {612, 792}};
    QVAutoreleaseScope pool;
    QVOCRTesseractAPI api(nullptr, "eng", nullptr, nullptr, qv_tessdataPath()->bytes, 3, 1);
    // The loop writes the orientation straight into the engine, so it must exist.
    ASSERT_NE(api.engine, nullptr);
    // In Tesseract's numbering 0 is upright, 2 upside down and 1 a quarter turn. The quarter turn
    // comes last because the sizes are checked only after the loop.
    for (int orientation : {0, 2, 1}) {
        api.engine->orientation = orientation;
        page.parser->QVOCRTesseractAPI_DidAnalyzeLayoutPage(&api, 0);
    }
    EXPECT_FLOAT_EQ(page.parser->slideSize.width, 792.0f);
    EXPECT_FLOAT_EQ(page.parser->slideSize.height, 612.0f);
    EXPECT_FLOAT_EQ(page.document->pageWidth, 792.0f);
    EXPECT_FLOAT_EQ(page.document->pageHeight, 612.0f);
}
