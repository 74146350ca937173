// The delegate slots the OCR page parsers share: the empty thresholded-image
// record, and a parser built on them that still gets its words because the
// engine then thresholds the rendered page itself.
#include "OCRTestSupport.h"
#include "PageImageTestSupport.h"

#include "foundation/QVArray.h"
#include "foundation/QVObject.h"
#include "foundation/QVString.h"
#include "image/QVOCRPageImage.h"
#include "image/QVOCRRecognizedBlock.h"
#include "image/QVOCRSharedDelegate.h"
#include "image/QVOCRTesseract.h"
#include "image/QVOCRTesseractAPI.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace qv;

namespace {

// Tests the shared delegate slots in two ways: called directly with a hand-filled image record,
// and driven by the facade over a rendered page. The small parser below fills in the remaining
// callbacks and gathers the text of the word blocks into one string as they are delivered. The
// second test compares that string with the known page text once the recognition call has
// returned.
constexpr int kDpi = 200;
constexpr int kAutoLayout = 3;
constexpr int kLSTM = 1;

// A parser that overrides only the callbacks the shared slots leave open.
class WordCollectingParser : public QVOCRSharedDelegate {
public:
    void QVOCRTesseractAPI_DidAnalyzeLayoutPage(QVOCRTesseractAPI*, size_t) override {}
    QVRect* QVOCRTesseractAPI_GetRectangles(QVOCRTesseractAPI*, size_t, int32_t, int32_t, int32_t, int32_t,
                                            int32_t, int32_t, int32_t, int32_t, int* outCount) override
    {
        *outCount = 0;
        return nullptr;
    }
    void QVOCRTesseractAPI_DidRecognizeWordBlocks(QVOCRTesseractAPI*, size_t, QVArray* blocks) override
    {
        // A null array ends the loop at once and adds no words. The space after each block keeps
        // neighbours apart, because wordsOf later splits on white space: "harbour" and "office"
        // must not become "harbouroffice".
        for (int32_t i = 0; blocks && i < blocks->count(); ++i) {
            auto* block = static_cast<QVOCRRecognizedBlock*>(blocks->objectAtIndex(i));
            if (block->kind == kQVOCRBlockKindText && block->text && block->text->bytes)
                text += std::string(block->text->bytes) + " ";
        }
    }
    std::string text;
};

TEST(OCRSharedDelegate, ThresholdedImageIsTheEmptyRecordAndLeavesTheGivenImageAlone)
{
    WordCollectingParser parser;
    // Four rows of 16 bytes (4 pixels × 4 bytes) make 64 bytes, matching the record below. The
    // uniform value lets the comparison after the call show any byte that was written.
    std::vector<uint8_t> pixels(4 * 4 * 4, 0x7F);
    QVOCRImage page;
    page.data = pixels.data();
    page.width = 4;
    page.height = 4;
    page.bytesPerPixel = 4;
    page.bytesPerRow = 16;
    page.dpi = 300;
    page.format = kQVOCRImageFormatPix;
    const QVOCRImage answer = parser.QVOCRTesseractAPI_GetThresholdedImage(nullptr, 0, page);
    EXPECT_EQ(answer.data, nullptr);
    EXPECT_EQ(answer.width, 0);
    EXPECT_EQ(answer.height, 0);
    EXPECT_EQ(answer.bytesPerPixel, 0);
    EXPECT_EQ(answer.bytesPerRow, 0);
    EXPECT_EQ(answer.dpi, 0);
    // Unlike the fields above, the format of the empty record is not zero.
    EXPECT_EQ(answer.format, 3);
    EXPECT_EQ(pixels, std::vector<uint8_t>(4 * 4 * 4, 0x7F));
    // The no-op slots accept any arguments, a null facade included.
    parser.QVOCRTesseractAPI_WillStartRecognition(nullptr);
    parser.QVOCRTesseractAPI_WillStartProcessPage(nullptr, 7);
    parser.QVOCRTesseractAPI_ProcessProgress(nullptr, 7, 100);
    parser.QVOCRTesseractAPI_DidEndProcessPage(nullptr, 7);
    parser.QVOCRTesseractAPI_DidEndRecognition(nullptr);
}

TEST(OCRSharedDelegate, AParserOnTheSharedSlotsRecognisesAPage)
{
    // Declared first, so it is destroyed last, after the facade and the parser.
    QVAutoreleaseScope pool;
    qv_ocrProcessSetup();
    pagetest::ScratchFolder scratch;
    const std::string pdf = scratch.file("page.pdf");
    ASSERT_TRUE(ocrtest::makeOCRPagePdf(pdf, 0));
    QVOCRImage image = XPDFImageKit_RenderFilePageToImage(pdf.c_str(), 1, kDpi);
    ASSERT_NE(image.data, nullptr);

    QVString* tessdata = qv_tessdataPath();
    ASSERT_NE(tessdata, nullptr);
    // The facade calls back into this object through the pointer it is given, so the parser is
    // declared before it and outlives it.
    WordCollectingParser parser;
    QVOCRTesseractAPI api(&parser, "eng", nullptr, nullptr, tessdata->bytes, kAutoLayout, kLSTM);
    api.engine->setSourceResolution(kDpi);
    api.recognizeImages(&image, 1, kDpi, false, true);
    // The page has 27 words, so at least 25 must be found in order: 25/27 is 0.93, while 24/27 is
    // 0.89 and fails.
    EXPECT_GE(ocrtest::wordAccuracy(ocrtest::expectedWords(), ocrtest::wordsOf(parser.text)), 0.9) << parser.text;
}

} // namespace
