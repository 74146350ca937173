/*
 * Answers the facade's request for text-line rectangles from its engine, whatever page and region
 * are passed; the count is zeroed before the engine check, so a null answer leaves no stale
 * number.
 */
#include "layout/parse/QVDocxOCRTextLinesDelegate.h"

#include "image/QVOCRTesseract.h"

namespace qv {

QVRect* QVDocxOCRTextLinesDelegate::QVOCRTesseractAPI_GetRectangles(QVOCRTesseractAPI* api, size_t, int32_t,
                                                                    int32_t, int32_t, int32_t, int32_t, int32_t,
                                                                    int32_t, int32_t, int* outCount)
{
    if (!outCount)
        return nullptr;
    *outCount = 0;
    if (!api || !api->engine)
        return nullptr;
    return api->engine->textLineRectangles(outCount);
}

} // namespace qv
