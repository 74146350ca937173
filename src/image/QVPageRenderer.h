// Whole PDF pages rendered to raster images through MuPDF: the pixmap of one
// page on white with its annotations and form widgets, the 32-bit page bitmap
// made from it, and page thumbnails saved as image files.
//
// Threads: MuPDF runs on one base context per process (created on first use,
// with std::mutex locks) and one cloned context per calling thread, so page
// workers render in parallel and share MuPDF's resource store. Each thread
// keeps the last document it opened until it asks for another file (or the
// file changes). One watcher thread per process stops renders whose cancel
// flag is set or whose time is up.
#pragma once

#include <cairo.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class Page;

namespace qv {

// Seconds one page may take to draw unless the caller says otherwise.
inline constexpr double kQVDefaultPageRenderSeconds = 120.0;
// The largest page image drawn at the requested resolution, in pixels (400 MB
// of 32-bit pixels; an A0 page at 300 dpi has 140 million).
inline constexpr int64_t kQVDefaultPagePixelBudget = 100'000'000;

// What bounds one page render, and how the text road read an encrypted file.
struct QVPageRenderLimits {
    // The render stops, failing the page, when another thread sets it (the
    // conversion's cancel flag); may be null.
    const std::atomic<bool>* cancelFlag = nullptr;
    // Seconds the page may take; 0 or below: no limit.
    double timeLimitSeconds = kQVDefaultPageRenderSeconds;
    // A page image of more pixels is drawn at the largest resolution that
    // fits, with a warning; 0 or below: no budget.
    int64_t pixelBudget = kQVDefaultPagePixelBudget;
    // Set when the caller read the file with Poppler: its file key (empty when
    // Poppler reads the file as not encrypted). Used when the renderer itself
    // refuses the password, so a file the text road opens also renders.
    bool hasFileKey = false;
    std::string fileKey;
    // Where the text road found the page's object (number 0: not known).
    // When the renderer cannot find the page through the page tree (a
    // damaged tree), it draws that object.
    int32_t pageObjectNumber = 0;
    int32_t pageObjectGeneration = 0;
};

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

// Why the last render on the calling thread answered null; empty when it
// gave no cause.
std::string qv_lastPageRenderError();

// Why the last render on the calling thread drew the page at a lower
// resolution than asked; empty when it did not.
std::string qv_lastPageRenderWarning();

// Renders page pageNumber (1-based) of the PDF at path, scaled by
// zoomPercent / 100 and rotated by rotation degrees, into an RGBA pixmap on
// opaque white: page contents, then annotations, then form widgets. antiAlias
// selects 8-bit anti-aliasing, otherwise none. A password is tried only when
// the document asks for one. The page is recorded once and drawn in bands,
// under the limits: a cancel or the time limit fails the page; a page above
// the pixel budget is drawn smaller (qv_lastPageRenderWarning says so). Null
// on any failure, with a message on stderr.
QVPagePixmap* mupdf_RenderToBMP(const char* path, int32_t pageNumber, double zoomPercent,
                                int32_t rotation, const char* password, bool antiAlias,
                                const QVPageRenderLimits& limits = QVPageRenderLimits());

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

    // The share of the requested resolution the page was drawn at: 1, or less
    // when the page image would have been above the pixel budget.
    double drawnScale() const { return m_drawnScale; }
    void setDrawnScale(double scale) { m_drawnScale = scale; }

private:
    cairo_surface_t* m_surface = nullptr;
    uint8_t* m_data = nullptr;
    int32_t m_width = 0;
    int32_t m_height = 0;
    int32_t m_stride = 0;
    double m_dpiX = 96.0;
    double m_dpiY = 96.0;
    double m_drawnScale = 1.0;
};

// The page as a bitmap at 144 dpi resolution. Null for an empty path,
// pageNumber < 1, zoomPercent <= 0, rotation > 360 or a failed render.
std::unique_ptr<QVPageBitmap> qv_renderPDFPageToBitmap(const char* pdfPath, const char* password,
                                                       int32_t pageNumber, double zoomPercent,
                                                       uint32_t rotation, bool antiAlias,
                                                       const QVPageRenderLimits& limits = QVPageRenderLimits());

// The same with rotation 0, no anti-aliasing and the default resolution.
std::unique_ptr<QVPageBitmap> qv_renderPDFPageToThumbnailBitmap(const char* pdfPath,
                                                                const char* password,
                                                                double zoomPercent,
                                                                int32_t pageNumber);

// Saves a thumbnail of the page (24 pixels per inch of the page) to
// outputPath, in the format its extension names ("JPEG", "PNG", ...), at
// quality 0..1 for formats that have one, drawn under the limits as a page
// image is. True when the file was written; otherwise why says why (may be
// null).
bool qv_renderPDFPageToImageFile(const char* outputPath, const char* pdfPath,
                                 const char* password, int32_t pageNumber, float quality,
                                 const QVPageRenderLimits& limits = QVPageRenderLimits(),
                                 std::string* why = nullptr);

// Draws one form XObject of the PDF at path alone (a soft mask's group,
// object objectNumber, generation) into width × height samples of one byte,
// rows top first: the form's Matrix, then toPixels (six numbers in the PDF's
// order: the space the form is drawn in to pixels), cut to its BBox. With
// alpha the samples are how much of each pixel the form paints; without, its
// grey over a backdrop of grey `backdrop`. The document is the one the
// calling thread renders pages from (an encrypted file read with the file
// key of limits). False, samples untouched, when it cannot be drawn.
bool qv_renderPDFFormToGrey(const char* path, const QVPageRenderLimits& limits, int32_t objectNumber,
                            int32_t generation, const double* toPixels, int32_t width, int32_t height, bool alpha,
                            uint8_t backdrop, std::vector<uint8_t>* samples);

// The limits of a render of the page the text road opened: the cancel flag,
// the time limit, the page's object (for a damaged page tree) and how the
// text road decrypted the file (for a file whose password the renderer
// refuses, or whose attachments alone are encrypted).
QVPageRenderLimits qv_pageRenderLimitsFor(::Page* page, const std::atomic<bool>* cancelFlag,
                                          double timeLimitSeconds);

} // namespace qv
