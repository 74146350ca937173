/*
 * Runs a batch of page images through one engine and reports each stage to an optional delegate.
 * Each image is handed to the engine, oriented, prepared and recognised in that order, and the
 * resulting blocks are collected in pageResults. While recognition runs, the engine calls back
 * into this object for progress, cancel and a replacement image, and currentPage tells the
 * delegate which page is meant. The batch takes over the pixel buffers of all images, whether or
 * not they are processed.
 */
#include "image/QVOCRTesseractAPI.h"

#include "foundation/QVArray.h"
#include "foundation/QVDictionary.h"
#include "image/QVOCRRecognizedBlock.h"

#include <algorithm>
#include <cstdlib>

namespace qv {

QVOCRTesseractAPI::QVOCRTesseractAPI(QVOCRTesseractAPIDelegate* delegateArg,
                                     const char* language, QVDictionary* variables,
                                     QVArray* configFiles, const char* tessdataPath,
                                     int pageSegMode, int engineMode)
    : delegate(delegateArg)
{
    engine = qv_newOCRTesseract(language, variables, configFiles, tessdataPath, pageSegMode,
                                engineMode);
    if (engine) {
        engine->delegate = this;
    } else {
        // No module to make the engine: the engine would have taken these.
        qv_release(variables);
        qv_release(configFiles);
    }
}

QVOCRTesseractAPI::~QVOCRTesseractAPI()
{
    // The engine is reference counted and may outlive this object, so its pointer back is cleared
    // before the release.
    delegate = nullptr;
    qv_release(pageResults);
    if (engine) {
        engine->delegate = nullptr;
        engine->release();
    }
}

bool QVOCRTesseractAPI::cancelRequested() const
{
    return cancelFlag.load() != 0 || (driverCancelFlag && driverCancelFlag->load());
}

void QVOCRTesseractAPI::recognizeImages(const QVOCRImage* images, unsigned count, int dpi,
                                        bool analyseOrientation, bool textOnly)
{
    currentPage = 0;
    // Only the object's own flag is reset; a cancel already set in driverCancelFlag still stops
    // the batch.
    cancelFlag = 0;
    qv_release(pageResults);
    // Pages that fail get no entry, so an index here is not a page number: if page 0 fails, page 1
    // is entry 0.
    pageResults = new QVArray();

    if (delegate)
        delegate->QVOCRTesseractAPI_WillStartRecognition(this);
    unsigned handled = 0;
    for (unsigned i = 0; images && i < count; ++i) {
        currentPage = static_cast<int32_t>(i);
        if (delegate)
            delegate->QVOCRTesseractAPI_WillStartProcessPage(this, i);
        const QVOCRImage image = images[i];
        // Counted before the pixels are freed or handed over, so the last loop cannot free them
        // twice. A cancel on page 1 of 4 leaves handled at 2, and images 2 and 3 are freed there.
        handled = i + 1;
        if (!engine) {
            std::free(image.data);
            if (delegate)
                delegate->QVOCRTesseractAPI_DidEndProcessPage(this, i);
            continue;
        }
        engine->clearImage();
        engine->setImage(&image);
        // The engine owns the pixels it took (and frees them when it moves
        // on); the ones it could not use are ours to free.
        if (image.data && engine->currentImage.data != image.data)
            std::free(image.data);
        // The resolution belongs to the image the instance holds, so it is passed after setImage.
        engine->passSourceResolution(dpi);

        if (analyseOrientation) {
            engine->analyseOrientationAndDeskew();
            if (delegate)
                delegate->QVOCRTesseractAPI_DidAnalyzeLayoutPage(this, i);
        } else {
            engine->readOrientation();
        }
        engine->prepareScannedPage();

        if (engine->recognize()) {
            QVArray* blocks = engine->recognizedBlocks();
            if (blocks) {
                if (!textOnly) {
                    // Picture regions are numbered after every word and rule
                    // (merged words leave gaps in the numbers).
                    int32_t next = blocks->count();
                    // Three blocks with word indices 0, 1 and 4 give next = 5, where the count
                    // alone would give 3 and let region numbers collide.
                    for (int32_t b = 0; b < blocks->count(); ++b)
                        next = std::max(next, static_cast<QVOCRRecognizedBlock*>(blocks->objectAtIndex(b))->wordIndex + 1);
                    if (QVArray* regions = engine->imageRegionBlocks(next)) {
                        blocks->addObjectsFromArray(regions);
                        regions->release();
                    }
                }
                pageResults->addObject(blocks);
                if (delegate)
                    delegate->QVOCRTesseractAPI_DidRecognizeWordBlocks(this, currentPage, blocks);
                // The delegate has seen the blocks by now, so this method's own reference can go.
                blocks->release();
            }
        }
        if (delegate)
            delegate->QVOCRTesseractAPI_DidEndProcessPage(this, i);
        // Tested after the end callback, so a cancelled page still gets its closing call.
        if (cancelRequested())
            break;
    }
    if (delegate)
        delegate->QVOCRTesseractAPI_DidEndRecognition(this);

    // Images a cancel left unprocessed are given up here.
    for (unsigned i = handled; images && i < count; ++i)
        std::free(images[i].data);
}

void QVOCRTesseractAPI::progressChanged(QVOCRTesseract* engineArg)
{
    if (delegate)
        delegate->QVOCRTesseractAPI_ProcessProgress(
            this, static_cast<size_t>(currentPage),
            static_cast<size_t>(engineArg ? engineArg->progress() : 0));
}

bool QVOCRTesseractAPI::isCancelled(QVOCRTesseract*)
{
    return cancelRequested();
}

QVOCRImage QVOCRTesseractAPI::thresholdedImage(QVOCRTesseract*, QVOCRImage image)
{
    if (!delegate)
        return QVOCRImage{};
    return delegate->QVOCRTesseractAPI_GetThresholdedImage(this, static_cast<size_t>(currentPage),
                                                           image);
}

} // namespace qv
