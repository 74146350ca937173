/*
 * Supplies neutral answers to the recognition callbacks, so a derived parser writes only those it
 * acts on.
 */
#include "image/QVOCRSharedDelegate.h"

namespace qv {

QVOCRImage qv_emptyThresholdedImage()
{
    QVOCRImage empty;
    // Null data is what marks the record as empty and makes the engine keep its page image.
    empty.data = nullptr;
    empty.width = 0;
    empty.height = 0;
    empty.bytesPerPixel = 0;
    empty.bytesPerRow = 0;
    empty.dpi = 0;
    empty.format = kQVOCRImageFormatRGBA;
    return empty;
}

void QVOCRSharedDelegate::QVOCRTesseractAPI_WillStartRecognition(QVOCRTesseractAPI*) {}

void QVOCRSharedDelegate::QVOCRTesseractAPI_WillStartProcessPage(QVOCRTesseractAPI*, size_t) {}

QVOCRImage QVOCRSharedDelegate::QVOCRTesseractAPI_GetThresholdedImage(QVOCRTesseractAPI*, size_t, QVOCRImage)
{
    // The image passed in is neither read nor freed here.
    return qv_emptyThresholdedImage();
}

void QVOCRSharedDelegate::QVOCRTesseractAPI_ProcessProgress(QVOCRTesseractAPI*, size_t, size_t) {}

void QVOCRSharedDelegate::QVOCRTesseractAPI_DidEndProcessPage(QVOCRTesseractAPI*, size_t) {}

void QVOCRSharedDelegate::QVOCRTesseractAPI_DidEndRecognition(QVOCRTesseractAPI*) {}

} // namespace qv
