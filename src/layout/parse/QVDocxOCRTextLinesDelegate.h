// The OCR delegate part of the Word OCR page parser that other OCR page
// parsers take over as it is: the facade's text-line rectangles are the
// engine's, each widened by a pixel on every side.
#pragma once

#include "image/QVOCRSharedDelegate.h"

namespace qv {

class QVDocxOCRTextLinesDelegate : public QVOCRSharedDelegate {
public:
    // *outCount is 0 first; then the engine's text-line rectangles
    // (C-allocated, the caller frees them) or null.
    QVRect* QVOCRTesseractAPI_GetRectangles(QVOCRTesseractAPI* api, size_t page, int32_t v1, int32_t v2,
                                            int32_t v3, int32_t v4, int32_t v5, int32_t v6, int32_t v7,
                                            int32_t v8, int* outCount) override;

protected:
    ~QVDocxOCRTextLinesDelegate() = default;
};

} // namespace qv
