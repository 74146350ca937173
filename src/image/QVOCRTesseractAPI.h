// The OCR facade that a page parser owns when it converts a page by OCR: it
// drives one engine over a list of page images, extracts the recognised
// blocks and reports every step to its delegate.
//
// Threads: no threads or locks of its own. A facade belongs to the page
// worker that converts its page, and the delegate's callbacks run on that
// worker, inside recognizeImages. Only the cancel requests (cancelFlag and
// the driver's flag given to setDriverCancelFlag) may come from other threads.
#pragma once

#include "image/QVOCRImage.h"
#include "image/QVOCRTesseract.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace qv {

class QVArray;
class QVDictionary;
class QVOCRTesseractAPI;
struct QVRect;

// The facade's callbacks to its page parser. "page" is the 0-based index of
// the image in the list given to recognizeImages.
class QVOCRTesseractAPIDelegate {
public:
    // Once, before the first image.
    virtual void QVOCRTesseractAPI_WillStartRecognition(QVOCRTesseractAPI* api) = 0;
    // Before each image.
    virtual void QVOCRTesseractAPI_WillStartProcessPage(QVOCRTesseractAPI* api, size_t page) = 0;
    // After the orientation and deskew pass of an image, when one was asked
    // for.
    virtual void QVOCRTesseractAPI_DidAnalyzeLayoutPage(QVOCRTesseractAPI* api, size_t page) = 0;
    // While an image is handed to the engine: a record with data replaces the
    // page by the parser's own binarised image (its pixels stay the parser's).
    virtual QVOCRImage QVOCRTesseractAPI_GetThresholdedImage(QVOCRTesseractAPI* api, size_t page,
                                                             QVOCRImage image) = 0;
    // Not called by the facade. A C-allocated rectangle array (caller frees)
    // or null, with its length in *outCount; the eight values are unused.
    virtual QVRect* QVOCRTesseractAPI_GetRectangles(QVOCRTesseractAPI* api, size_t page,
                                                    int32_t v1, int32_t v2, int32_t v3,
                                                    int32_t v4, int32_t v5, int32_t v6,
                                                    int32_t v7, int32_t v8, int* outCount) = 0;
    // After a successful recognition, with the page's blocks
    // (QVOCRRecognizedBlock; the array stays the facade's).
    virtual void QVOCRTesseractAPI_DidRecognizeWordBlocks(QVOCRTesseractAPI* api, size_t page,
                                                          QVArray* blocks) = 0;
    // Each time Tesseract polls for cancel; progress is Tesseract's percentage
    // of the recognition (0..100).
    virtual void QVOCRTesseractAPI_ProcessProgress(QVOCRTesseractAPI* api, size_t page,
                                                   size_t progress) = 0;
    // After each image, also when its recognition failed.
    virtual void QVOCRTesseractAPI_DidEndProcessPage(QVOCRTesseractAPI* api, size_t page) = 0;
    // Once, after the last image processed.
    virtual void QVOCRTesseractAPI_DidEndRecognition(QVOCRTesseractAPI* api) = 0;

protected:
    ~QVOCRTesseractAPIDelegate() = default;
};

class QVOCRTesseractAPI : public QVOCRTesseractDelegate {
public:
    // Creates the engine with the same arguments (see QVOCRTesseract) and
    // answers its callbacks. delegate may be null.
    QVOCRTesseractAPI(QVOCRTesseractAPIDelegate* delegate, const char* language,
                      QVDictionary* variables, QVArray* configFiles, const char* tessdataPath,
                      int pageSegMode, int engineMode);
    virtual ~QVOCRTesseractAPI();
    QVOCRTesseractAPI(const QVOCRTesseractAPI&) = delete;
    QVOCRTesseractAPI& operator=(const QVOCRTesseractAPI&) = delete;

    // Recognises count images in turn at dpi, with the orientation and deskew
    // pass when analyseOrientation is set, and picture regions unless
    // textOnly. Takes over the pixels of every image: the engine keeps the
    // one it holds last, the others are freed. A cancel ends the run after
    // the image being processed.
    void recognizeImages(const QVOCRImage* images, unsigned count, int dpi,
                         bool analyseOrientation, bool textOnly);

    // The conversion driver's cancel flag, polled together with cancelFlag
    // (not owned; null for none).
    void setDriverCancelFlag(const std::atomic<bool>* flag) { driverCancelFlag = flag; }

    // QVOCRTesseractDelegate
    void progressChanged(QVOCRTesseract* engine) override;
    bool isCancelled(QVOCRTesseract* engine) override;
    QVOCRImage thresholdedImage(QVOCRTesseract* engine, QVOCRImage image) override;

    int32_t currentPage = 0;
    // Non-zero stops the run; zero at construction and at every run's start.
    std::atomic<int32_t> cancelFlag{0};
    QVOCRTesseract* engine = nullptr;
    // One QVArray of blocks per successfully recognised image, in order.
    QVArray* pageResults = nullptr;
    QVOCRTesseractAPIDelegate* delegate = nullptr;

private:
    bool cancelRequested() const;

    const std::atomic<bool>* driverCancelFlag = nullptr;
};

} // namespace qv
