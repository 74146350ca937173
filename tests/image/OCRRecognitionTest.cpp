// Recognition of real pages: PDFs made by cairo at test time, rendered by the
// page renderer at 300 dpi and recognised through the OCR facade. Each
// recognition takes about a second, so the cases share their pages.
#include "OCRTestSupport.h"
#include "PageImageTestSupport.h"

#include "convert/XPDFDocument.h"
#include "foundation/QVAppResource.h"
#include "foundation/QVArray.h"
#include "foundation/QVColor.h"
#include "foundation/QVString.h"
#include "image/QVOCRPageImage.h"
#include "image/QVOCRRecognizedBlock.h"
#include "image/QVOCRTesseract.h"
#include "image/QVOCRTesseractAPI.h"

#include <gtest/gtest.h>
#include <leptonica/allheaders.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace qv;

namespace {

constexpr int kDpi = 300;
// Points to pixels at kDpi.
constexpr double kPixelsPerPoint = kDpi / 72.0;
// Page-segmentation mode 3 (automatic layout), engine mode 1 (LSTM), as the
// Word and PowerPoint page parsers use them.
constexpr int kAutoLayout = 3;
constexpr int kLSTM = 1;
constexpr double kMinWordAccuracy = 0.9;

std::string tessdata()
{
    QVAutoreleaseScope pool;
    QVString* path = qv_tessdataPath();
    return path && path->bytes ? path->bytes : "";
}

// Records the facade's callbacks; optionally cancels at the first progress.
class RecordingDelegate : public QVOCRTesseractAPIDelegate {
public:
    enum class Cancel { None, FacadeFlag, DriverFlag };

    void QVOCRTesseractAPI_WillStartRecognition(QVOCRTesseractAPI*) override
    {
        events.push_back("start");
    }
    void QVOCRTesseractAPI_WillStartProcessPage(QVOCRTesseractAPI*, size_t page) override
    {
        events.push_back("page" + std::to_string(page));
    }
    void QVOCRTesseractAPI_DidAnalyzeLayoutPage(QVOCRTesseractAPI*, size_t page) override
    {
        events.push_back("layout" + std::to_string(page));
    }
    QVOCRImage QVOCRTesseractAPI_GetThresholdedImage(QVOCRTesseractAPI*, size_t,
                                                     QVOCRImage) override
    {
        return QVOCRImage{};
    }
    QVRect* QVOCRTesseractAPI_GetRectangles(QVOCRTesseractAPI*, size_t, int32_t, int32_t,
                                            int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                                            int* outCount) override
    {
        *outCount = 0;
        return nullptr;
    }
    void QVOCRTesseractAPI_DidRecognizeWordBlocks(QVOCRTesseractAPI*, size_t page,
                                                  QVArray* blocks) override
    {
        events.push_back("blocks" + std::to_string(page));
        blockCount = blocks ? blocks->count() : -1;
    }
    void QVOCRTesseractAPI_ProcessProgress(QVOCRTesseractAPI* api, size_t,
                                           size_t progress) override
    {
        ++progressCalls;
        lastProgress = progress;
        if (cancel == Cancel::FacadeFlag)
            api->cancelFlag = 1;
        else if (cancel == Cancel::DriverFlag)
            driverCancel = true;
    }
    void QVOCRTesseractAPI_DidEndProcessPage(QVOCRTesseractAPI*, size_t page) override
    {
        events.push_back("end" + std::to_string(page));
    }
    void QVOCRTesseractAPI_DidEndRecognition(QVOCRTesseractAPI*) override
    {
        events.push_back("finish");
    }

    std::vector<std::string> events;
    int blockCount = -1;
    int progressCalls = 0;
    size_t lastProgress = 0;
    Cancel cancel = Cancel::None;
    std::atomic<bool> driverCancel{false};
};

std::string joined(const std::vector<std::string>& events)
{
    std::string text;
    for (const std::string& event : events)
        text += (text.empty() ? "" : " ") + event;
    return text;
}

// The words of the text blocks in array order.
std::vector<std::string> recognisedWords(const QVArray* blocks)
{
    std::string all;
    for (int32_t i = 0; i < blocks->count(); ++i) {
        auto* block = static_cast<QVOCRRecognizedBlock*>(blocks->objectAtIndex(i));
        if (block->kind == kQVOCRBlockKindText && block->text && block->text->bytes)
            all += std::string(block->text->bytes) + " ";
    }
    return ocrtest::wordsOf(all);
}

QVOCRRecognizedBlock* firstOfKind(const QVArray* blocks, int32_t kind)
{
    for (int32_t i = 0; i < blocks->count(); ++i) {
        auto* block = static_cast<QVOCRRecognizedBlock*>(blocks->objectAtIndex(i));
        if (block->kind == kind)
            return block;
    }
    return nullptr;
}

QVArray* onlyPage(const QVOCRTesseractAPI& api)
{
    if (!api.pageResults || api.pageResults->count() != 1)
        return nullptr;
    return static_cast<QVArray*>(api.pageResults->objectAtIndex(0));
}

class OCRRecognitionTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // As the program does at start, before any worker.
        qv_ocrProcessSetup();
        scratch = new pagetest::ScratchFolder();
        for (int turns : {0, 1, 2})
            ASSERT_TRUE(ocrtest::makeOCRPagePdf(pagePdf(turns), turns));
    }
    static void TearDownTestSuite()
    {
        delete scratch;
        scratch = nullptr;
    }
    static std::string pagePdf(int turns)
    {
        return scratch->file("page-" + std::to_string(turns) + ".pdf");
    }
    static QVOCRImage renderPage(int turns)
    {
        return XPDFImageKit_RenderFilePageToImage(pagePdf(turns).c_str(), 1, kDpi);
    }
    std::unique_ptr<QVOCRTesseractAPI> makeFacade(QVOCRTesseractAPIDelegate* delegate,
                                                  const char* language = "eng")
    {
        auto api = std::make_unique<QVOCRTesseractAPI>(delegate, language, nullptr, nullptr,
                                                       tessdata().c_str(), kAutoLayout, kLSTM);
        api->engine->setSourceResolution(kDpi);
        return api;
    }

    QVAutoreleaseScope pool;
    static pagetest::ScratchFolder* scratch;
};

pagetest::ScratchFolder* OCRRecognitionTest::scratch = nullptr;

// The whole road: a cairo PDF opened by the PDF layer, its page rendered for
// recognition, recognised, and the text, the ruled line and the picture found
// in reading order.
TEST_F(OCRRecognitionTest, PageFromPdfGivesTextLineAndPictureInReadingOrder)
{
    QVString* cmap = qv_appResourcePath(
        QVString::stringWithCString("/Resources.bundle/QVPDFParser.bundle/PDFCMap/cmapfile"));
    XPDFDocument document(QVString::stringWithCString(pagePdf(0).c_str()), cmap, nullptr,
                          nullptr);
    ASSERT_TRUE(document.isOk());
    QVOCRImage image = XPDFImageKit_RenderPageToImage(document.getPage(1), kDpi);
    ASSERT_NE(image.data, nullptr);
    // 6 × 5 inches at 300 dpi (zoom 416.67 %), R, G, B, A rows.
    EXPECT_EQ(image.width, 1800);
    EXPECT_EQ(image.height, 1500);
    EXPECT_EQ(image.bytesPerPixel, 4);
    EXPECT_EQ(image.bytesPerRow, 1800 * 4);
    EXPECT_EQ(image.format, kQVOCRImageFormatRGBA);
    EXPECT_EQ(image.dpi, kDpi);

    RecordingDelegate delegate;
    auto api = makeFacade(&delegate);
    api->recognizeImages(&image, 1, kDpi, false, false);
    EXPECT_EQ(joined(delegate.events), "start page0 blocks0 end0 finish");
    EXPECT_GT(delegate.progressCalls, 0);
    EXPECT_LE(delegate.lastProgress, 100u);
    QVArray* blocks = onlyPage(*api);
    ASSERT_NE(blocks, nullptr);
    EXPECT_EQ(delegate.blockCount, blocks->count());

    const double accuracy = ocrtest::wordAccuracy(ocrtest::expectedWords(),
                                                  recognisedWords(blocks));
    EXPECT_GE(accuracy, kMinWordAccuracy);

    QVOCRRecognizedBlock* line = firstOfKind(blocks, kQVOCRBlockKindLine);
    ASSERT_NE(line, nullptr);
    EXPECT_TRUE(line->isHorizontalLine());
    EXPECT_NEAR(line->box.origin.y + line->box.size.height / 2,
                (ocrtest::kRuleY + ocrtest::kRuleThickness / 2) * kPixelsPerPoint, 10.0);
    EXPECT_NEAR(line->lineThickness, ocrtest::kRuleThickness * kPixelsPerPoint, 4.0);

    QVOCRRecognizedBlock* picture = firstOfKind(blocks, kQVOCRBlockKindImage);
    ASSERT_NE(picture, nullptr);
    EXPECT_NEAR(picture->box.origin.x, ocrtest::kPictureX * kPixelsPerPoint, 15.0);
    EXPECT_NEAR(picture->box.origin.y, ocrtest::kPictureY * kPixelsPerPoint, 15.0);
    EXPECT_NEAR(picture->box.size.width, ocrtest::kPictureSize * kPixelsPerPoint, 25.0);

    // Reading order: sorting changes nothing, and text, line, picture follow
    // each other down the page.
    QVArray* sorted = blocks->copy();
    sorted->sortUsingFunction(QVOCRRecognizedBlock::compareReadingOrderCallback);
    for (int32_t i = 0; i < blocks->count(); ++i)
        EXPECT_EQ(sorted->objectAtIndex(i), blocks->objectAtIndex(i)) << i;
    sorted->release();
    EXPECT_EQ(firstOfKind(blocks, kQVOCRBlockKindText)->wordIndex, 0);
    EXPECT_LT(firstOfKind(blocks, kQVOCRBlockKindText)->wordIndex, line->wordIndex);
    EXPECT_LT(line->wordIndex, picture->wordIndex);

    // Black text on white, seen by the colour estimate; one text word per
    // block, the last word of each line keeping at least its own width.
    for (int32_t i = 0; i < blocks->count(); ++i) {
        auto* block = static_cast<QVOCRRecognizedBlock*>(blocks->objectAtIndex(i));
        if (block->kind != kQVOCRBlockKindText)
            continue;
        ASSERT_NE(block->textColor, nullptr);
        EXPECT_LT(block->textColor->red, 0.3f);
        EXPECT_GT(block->backgroundColor->red, 0.7f);
        EXPECT_GE(block->box.size.width, 0.8f * block->wordRect.size.width);
        EXPECT_GE(block->pointSize, 12);
        EXPECT_LE(block->pointSize, 16);
        EXPECT_FALSE(block->isBold);
    }

    // Text-line rectangles: one per line of text.
    int lineCount = 0;
    QVRect* rects = api->engine->textLineRectangles(&lineCount);
    ASSERT_NE(rects, nullptr);
    EXPECT_EQ(lineCount, static_cast<int>(ocrtest::pageLines().size()));
    std::free(rects);

    // The picture written as PNG ("%s/image-%d-%ld.png" in the media folder).
    const std::string png = scratch->file("image-" + std::to_string(1) + "-" +
                                          std::to_string(static_cast<long>(picture->wordIndex)) +
                                          ".png");
    ASSERT_TRUE(api->engine->saveBlockImage(picture, blocks, png.c_str()));
    Pix* saved = pixRead(png.c_str());
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(pixGetWidth(saved), static_cast<l_int32>(picture->box.size.width));
    pixDestroy(&saved);
    EXPECT_FALSE(api->engine->saveBlockImage(picture, blocks,
                                             scratch->file("missing/dir.png").c_str()));

    // Merging neighbouring words (the Word parsers' mode 4) joins each line.
    api->engine->wordMergeMode = 4;
    QVArray* merged = api->engine->recognizedBlocks();
    ASSERT_NE(merged, nullptr);
    int textBlocks = 0;
    for (int32_t i = 0; i < merged->count(); ++i) {
        auto* block = static_cast<QVOCRRecognizedBlock*>(merged->objectAtIndex(i));
        if (block->kind == kQVOCRBlockKindText)
            ++textBlocks;
    }
    EXPECT_EQ(textBlocks, static_cast<int>(ocrtest::pageLines().size()));
    EXPECT_GE(ocrtest::wordAccuracy(ocrtest::expectedWords(), recognisedWords(merged)),
              kMinWordAccuracy);
    merged->release();
}

// Pages turned by a quarter and a half turn come back upright; an upright
// page stays as it is.
TEST_F(OCRRecognitionTest, TurnedPagesComeBackUpright)
{
    struct Case {
        int turns;
        int32_t orientation;
    } cases[] = {{0, 0}, {1, 1}, {2, 2}};
    for (const Case& c : cases) {
        QVOCRImage image = renderPage(c.turns);
        ASSERT_NE(image.data, nullptr);
        RecordingDelegate delegate;
        auto api = makeFacade(&delegate);
        api->recognizeImages(&image, 1, kDpi, true, true);
        EXPECT_EQ(joined(delegate.events), "start page0 layout0 blocks0 end0 finish")
            << c.turns;
        EXPECT_EQ(api->engine->orientation, c.orientation) << c.turns;
        // The engine now holds the upright page.
        EXPECT_EQ(api->engine->currentImage.width, 1800) << c.turns;
        EXPECT_EQ(api->engine->currentImage.height, 1500) << c.turns;
        // A page turned by quarters is turned back, never straightened by a
        // skew: the text stays where it is on the upright page.
        EXPECT_EQ(api->engine->straightenedDegrees, 0.0f) << c.turns;
        QVArray* blocks = onlyPage(*api);
        ASSERT_NE(blocks, nullptr);
        EXPECT_GE(ocrtest::wordAccuracy(ocrtest::expectedWords(), recognisedWords(blocks)),
                  kMinWordAccuracy)
            << c.turns;
    }
}

// A cancel while Tesseract recognises stops it at its next poll: no blocks,
// and the next image is never started. The driver's flag counts too.
TEST_F(OCRRecognitionTest, CancelDuringRecognitionEndsTheRun)
{
    for (auto cancel : {RecordingDelegate::Cancel::FacadeFlag,
                        RecordingDelegate::Cancel::DriverFlag}) {
        QVOCRImage images[2] = {renderPage(0), renderPage(0)};
        ASSERT_NE(images[0].data, nullptr);
        RecordingDelegate delegate;
        delegate.cancel = cancel;
        auto api = makeFacade(&delegate);
        api->setDriverCancelFlag(&delegate.driverCancel);
        api->recognizeImages(images, 2, kDpi, false, false);
        EXPECT_EQ(joined(delegate.events), "start page0 end0 finish");
        EXPECT_EQ(delegate.progressCalls, 1);
        ASSERT_NE(api->pageResults, nullptr);
        EXPECT_EQ(api->pageResults->count(), 0);
        EXPECT_FALSE(api->engine->isRecognized);
    }
}

// A passed deadline fails the recognition; without a limit the same engine
// recognises the page.
TEST_F(OCRRecognitionTest, DeadlineFailsRecognition)
{
    QVOCRTesseract engine("eng", nullptr, nullptr, tessdata().c_str(), kAutoLayout, kLSTM);
    ASSERT_TRUE(engine.hasTesseract());
    engine.setSourceResolution(kDpi);
    QVOCRImage image = renderPage(0);
    engine.setImage(&image);
    engine.timeLimit = 0.001;
    EXPECT_FALSE(engine.recognize());
    engine.timeLimit = 0.0;
    EXPECT_TRUE(engine.recognize());
}

TEST_F(OCRRecognitionTest, EmptyRunsAndEnginesWithoutTesseract)
{
    RecordingDelegate none;
    auto api = makeFacade(&none);
    api->recognizeImages(nullptr, 0, kDpi, true, false);
    EXPECT_EQ(joined(none.events), "start finish");
    ASSERT_NE(api->pageResults, nullptr);
    EXPECT_EQ(api->pageResults->count(), 0);

    // Set-up failed (no such language data): each image only starts and ends,
    // and the facade frees the pixels the engine could not take.
    RecordingDelegate failed;
    auto broken = makeFacade(&failed, "xyz");
    EXPECT_FALSE(broken->engine->hasTesseract());
    QVOCRImage image = renderPage(0);
    broken->recognizeImages(&image, 1, kDpi, true, false);
    EXPECT_EQ(joined(failed.events), "start page0 layout0 end0 finish");
    EXPECT_EQ(broken->pageResults->count(), 0);
}

// Page workers recognise at the same time, each with its own facade.
TEST_F(OCRRecognitionTest, SeveralWorkersRecogniseAtOnce)
{
    constexpr int kWorkers = 3;
    std::vector<double> accuracy(kWorkers, 0.0);
    std::vector<std::thread> workers;
    const std::string data = tessdata();
    for (int w = 0; w < kWorkers; ++w)
        workers.emplace_back([w, &accuracy, &data] {
            QVAutoreleaseScope pool;
            QVOCRImage image = renderPage(0);
            QVOCRTesseractAPI api(nullptr, "eng", nullptr, nullptr, data.c_str(), kAutoLayout,
                                  kLSTM);
            api.engine->setSourceResolution(kDpi);
            api.recognizeImages(&image, 1, kDpi, false, false);
            if (QVArray* blocks = onlyPage(api))
                accuracy[static_cast<size_t>(w)] =
                    ocrtest::wordAccuracy(ocrtest::expectedWords(), recognisedWords(blocks));
        });
    for (std::thread& worker : workers)
        worker.join();
    for (int w = 0; w < kWorkers; ++w)
        EXPECT_GE(accuracy[static_cast<size_t>(w)], kMinWordAccuracy) << w;
}

TEST_F(OCRRecognitionTest, PageImageFailuresGiveTheZeroRecord)
{
    QVOCRImage none = XPDFImageKit_RenderPageToImage(nullptr, kDpi);
    EXPECT_EQ(none.data, nullptr);
    EXPECT_EQ(none.format, 0);
    EXPECT_EQ(XPDFImageKit_RenderFilePageToImage("", 1, kDpi).data, nullptr);
    EXPECT_EQ(XPDFImageKit_RenderFilePageToImage(pagePdf(0).c_str(), 2, kDpi).data, nullptr);

    // An encrypted document renders with its password only.
    const std::string locked = scratch->file("locked.pdf");
    ASSERT_EQ(qvtest::encryptPdf(pagePdf(0), locked, "secret", "secret"), 0);
    EXPECT_EQ(XPDFImageKit_RenderFilePageToImage(locked.c_str(), 1, 72).data, nullptr);
    QVOCRImage opened = XPDFImageKit_RenderFilePageToImage(locked.c_str(), 1, 72, "secret");
    ASSERT_NE(opened.data, nullptr);
    // 72 dpi is 100 %: one pixel per point.
    EXPECT_EQ(opened.width, 432);
    EXPECT_EQ(opened.height, 360);
    qv_freeOCRImage(&opened);
}

} // namespace
