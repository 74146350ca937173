// The OCR delegate behaviour that the Word, Excel and PowerPoint OCR page
// parsers have in common: the start, progress and end callbacks do nothing,
// and no binarised image of their own is offered, so the engine thresholds
// each page itself.
//
// A parser derives from QVOCRSharedDelegate and implements the three
// callbacks that differ between them (DidAnalyzeLayoutPage, GetRectangles,
// DidRecognizeWordBlocks). The callbacks run on the page worker that owns
// the facade; nothing here keeps state.
#pragma once

#include "image/QVOCRTesseractAPI.h"

namespace qv {

// The record a delegate returns when it has no image of its own: every
// field 0 but the format, which is kQVOCRImageFormatRGBA (3), as the facade
// itself answers without a delegate.
QVOCRImage qv_emptyThresholdedImage();

class QVOCRSharedDelegate : public QVOCRTesseractAPIDelegate {
public:
    void QVOCRTesseractAPI_WillStartRecognition(QVOCRTesseractAPI* api) override;
    void QVOCRTesseractAPI_WillStartProcessPage(QVOCRTesseractAPI* api, size_t page) override;
    // The image handed in stays the caller's; an empty record is returned.
    QVOCRImage QVOCRTesseractAPI_GetThresholdedImage(QVOCRTesseractAPI* api, size_t page,
                                                     QVOCRImage image) override;
    void QVOCRTesseractAPI_ProcessProgress(QVOCRTesseractAPI* api, size_t page, size_t progress) override;
    void QVOCRTesseractAPI_DidEndProcessPage(QVOCRTesseractAPI* api, size_t page) override;
    void QVOCRTesseractAPI_DidEndRecognition(QVOCRTesseractAPI* api) override;

protected:
    ~QVOCRSharedDelegate() = default;
};

} // namespace qv
