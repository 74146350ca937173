// Whole PDF pages rendered to raster images through MuPDF: the pixmap of one
// page on white with its annotations and form widgets, the 32-bit page bitmap
// made from it, and page thumbnails saved as image files.
//
// Threads: MuPDF runs on one base context per process (created on first use,
// with std::mutex locks) and one cloned context per calling thread, so page
// workers render in parallel and share MuPDF's resource store. Every call
// opens the PDF file itself; nothing of a document is kept between calls.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <memory>
#include <string>

namespace qv {

// A rendered page as the renderer hands it out: origin and size in pixels,
// n = 4 components per pixel (R, G, B, A), rows of w * n bytes one after the
// other. The record and its samples belong to the caller, who frees both with
// qv_freePagePixmap.
struct QVPagePixmap {
    int32_t x = 0;
    int32_t y = 0;
    int32_t w = 0;
    int32_t h = 0;
    int32_t n = 4;
    uint8_t* samples = nullptr;
};

void qv_freePagePixmap(QVPagePixmap* pixmap);

// Renders page pageNumber (1-based) of the PDF at path, scaled by
// zoomPercent / 100 and rotated by rotation degrees, into an RGBA pixmap on
// opaque white: page contents, then annotations, then form widgets. antiAlias
// selects 8-bit anti-aliasing, otherwise none. A password is tried only when
// the document asks for one. Null on any failure, with a message on stderr.
// Why the last render on the calling thread answered null; empty when it
// gave no cause.
std::string qv_lastPageRenderError();

QVPagePixmap* mupdf_RenderToBMP(const char* path, int32_t pageNumber, double zoomPercent,
                                int32_t rotation, const char* password, bool antiAlias);

// A 32-bit page bitmap without alpha use: bytes blue, green, red, fourth byte
// per pixel (a cairo RGB24 image surface), with the resolution it is saved at.
class QVPageBitmap {
public:
    // A white-initialised bitmap; isOk() is false when it could not be made.
    QVPageBitmap(int32_t width, int32_t height);
    ~QVPageBitmap();
    QVPageBitmap(const QVPageBitmap&) = delete;
    QVPageBitmap& operator=(const QVPageBitmap&) = delete;

    bool isOk() const;
    int32_t width() const { return m_width; }
    int32_t height() const { return m_height; }
    int32_t stride() const { return m_stride; }
    uint8_t* data() { return m_data; }
    const uint8_t* data() const { return m_data; }
    // Call after writing pixels through data() before cairo draws the surface.
    void markDirty();
    cairo_surface_t* surface() const { return m_surface; }

    // Dots per inch recorded in saved files (GDI+'s default is 96).
    double dpiX() const { return m_dpiX; }
    double dpiY() const { return m_dpiY; }
    void setResolution(double dpiX, double dpiY);

private:
    cairo_surface_t* m_surface = nullptr;
    uint8_t* m_data = nullptr;
    int32_t m_width = 0;
    int32_t m_height = 0;
    int32_t m_stride = 0;
    double m_dpiX = 96.0;
    double m_dpiY = 96.0;
};

// The page as a bitmap at 144 dpi resolution. Null for an empty path,
// pageNumber < 1, zoomPercent <= 0, rotation > 360 or a failed render.
std::unique_ptr<QVPageBitmap> qv_renderPDFPageToBitmap(const char* pdfPath, const char* password,
                                                       int32_t pageNumber, double zoomPercent,
                                                       uint32_t rotation, bool antiAlias);

// The same with rotation 0, no anti-aliasing and the default resolution.
std::unique_ptr<QVPageBitmap> qv_renderPDFPageToThumbnailBitmap(const char* pdfPath,
                                                                const char* password,
                                                                double zoomPercent,
                                                                int32_t pageNumber);

// Saves a thumbnail of the page (24 pixels per inch of the page) to
// outputPath, in the format its extension names ("JPEG", "PNG", ...), at
// quality 0..1 for formats that have one. True when the file was written.
bool qv_renderPDFPageToImageFile(const char* outputPath, const char* pdfPath,
                                 const char* password, int32_t pageNumber, float quality);

} // namespace qv
