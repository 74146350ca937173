/*
 * Renders one PDF page through MuPDF and copies its pixels into a record for OCR. The Page variant
 * only looks up the file name and page number and passes them to the file variant, which does the
 * rendering. Every failure returns the same zero record, so callers can test data for null.
 */
#include "image/QVOCRPageImage.h"

#include "foundation/QVObject.h"
#include "image/QVPageRenderer.h"
#include "platform/QVMessageSink.h"

#include <PDFDoc.h>
#include <Page.h>

#include <cstdlib>
#include <cstring>

namespace qv {

namespace {

// A default record already carries the RGBA format, so the format is cleared by hand to make the
// failure record zero throughout.
QVOCRImage zeroRecord()
{
    QVOCRImage record;
    record.format = 0;
    return record;
}

} // namespace

QVOCRImage XPDFImageKit_RenderFilePageToImage(const char* path, int32_t pageNumber, int32_t dpi,
                                              const char* password)
{
    if (!path || !*path) {
        qv_log("Error: Empty source filename");
        return zeroRecord();
    }
    // The renderer gets null, never an empty string, when there is no password.
    if (password && !*password)
        password = nullptr;
    // Dividing by 72.0 keeps the fraction that integer division would lose: 100 dpi gives about
    // 138.9 percent, not 100.
    const double zoomPercent = dpi / 72.0 * 100.0;
    // The recognised words are placed at the asked resolution, so the page is
    // never drawn smaller; the time limit still holds.
    QVPageRenderLimits limits;
    // Zero lifts the pixel budget, while the other limits keep their defaults.
    limits.pixelBudget = 0;
    QVPagePixmap* pixmap = mupdf_RenderToBMP(path, pageNumber, zoomPercent, 0, password, false, limits);
    if (!pixmap) {
        qv_log("Error: mupdf_RenderToBMP returned NULL for page %d", pageNumber);
        const std::string why = qv_lastPageRenderError();
        qv_showMessage("The page could not be drawn for OCR" + (why.empty() ? std::string(".") : ": " + why + "."));
        return zeroRecord();
    }
    // The copy below takes four bytes per pixel from samples, so any other component count, an
    // empty size or missing pixels must be rejected first.
    if (pixmap->w <= 0 || pixmap->h <= 0 || pixmap->n != 4 || !pixmap->samples) {
        qv_freePagePixmap(pixmap);
        qv_log("Error: mupdf_RenderToBMP returned NULL for page %d", pageNumber);
        return zeroRecord();
    }
    // Widening before the multiplication keeps the sizes out of 32-bit arithmetic: 30000 by 30000
    // pixels need 3,600,000,000 bytes, more than an int32_t holds.
    const size_t rowBytes = static_cast<size_t>(pixmap->w) * 4;
    auto* buffer = static_cast<uint8_t*>(std::malloc(rowBytes * static_cast<size_t>(pixmap->h)));
    if (!buffer) {
        qv_freePagePixmap(pixmap);
        qv_log("Error: Failed to allocate memory for image buffer");
        return zeroRecord();
    }
    const size_t pixmapStride = static_cast<size_t>(pixmap->w) * static_cast<size_t>(pixmap->n);
    // The pixels are copied because the record's owner releases them with free, while the pixmap
    // has its own release function. With n equal to 4 both strides match, so a page 100 pixels
    // wide moves 400 bytes per row.
    for (int32_t y = 0; y < pixmap->h; ++y)
        std::memcpy(buffer + rowBytes * static_cast<size_t>(y),
                    pixmap->samples + pixmapStride * static_cast<size_t>(y), rowBytes);
    QVOCRImage record;
    record.data = buffer;
    record.width = pixmap->w;
    record.height = pixmap->h;
    record.bytesPerPixel = 4;
    record.bytesPerRow = static_cast<int32_t>(rowBytes);
    record.dpi = dpi;
    record.format = kQVOCRImageFormatRGBA;
    // Freed only now, since the record's width and height were still read from it.
    qv_freePagePixmap(pixmap);
    return record;
}

// The page is drawn from the file on disk and not from the open document, which is why the
// password is needed again.
QVOCRImage XPDFImageKit_RenderPageToImage(::Page* page, int32_t dpi, const char* password)
{
    if (!page || !page->isOk()) {
        qv_log("Error: Invalid or null Page");
        return zeroRecord();
    }
    PDFDoc* document = page->getDoc();
    const GooString* fileName = document ? document->getFileName() : nullptr;
    if (!fileName || fileName->getLength() == 0) {
        qv_log("Error: Empty source filename");
        return zeroRecord();
    }
    return XPDFImageKit_RenderFilePageToImage(fileName->c_str(), page->getNum(), dpi, password);
}

} // namespace qv
