#include "image/QVPageRenderer.h"

#include "foundation/QVObject.h"
#include "image/QVPageImageWriters.h"

#include <mupdf/fitz.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <sys/stat.h>

namespace qv {

namespace {

// Resolution of the page bitmaps handed to the page-image output.
constexpr double kPageBitmapDPI = 144.0;
// Thumbnails are a third of the page's 72-dpi size: 24 pixels per inch.
constexpr double kThumbnailZoomPercent = 100.0 / 3.0;
// MuPDF anti-aliasing levels (bits).
constexpr int kAntiAliasOn = 8;
constexpr int kAntiAliasOff = 0;

// ---- one base context per process, one clone per thread ------------------

std::mutex g_mupdfLocks[FZ_LOCK_MAX];

// Why the last render on this thread gave no page, for the page's failure
// message; also written to stderr as it happens.
thread_local std::string t_renderError;

void renderFailed(const char* format, ...)
{
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    std::fprintf(stderr, "%s\n", text);
    t_renderError = text;
}

void lockMuPDF(void*, int lock) { g_mupdfLocks[lock].lock(); }
void unlockMuPDF(void*, int lock) { g_mupdfLocks[lock].unlock(); }

void logMuPDFMessage(void*, const char* message)
{
    if (qv_isLogEnabled())
        qv_log("mupdf: %s", message);
}

// MuPDF's own C-style set-up: no C++ object lives across fz_try.
fz_context* createBaseContext()
{
    static fz_locks_context locks = {nullptr, lockMuPDF, unlockMuPDF};
    fz_context* ctx = fz_new_context(nullptr, &locks, FZ_STORE_DEFAULT);
    if (!ctx) {
        renderFailed("cannot create mupdf context");
        return nullptr;
    }
    fz_set_warning_callback(ctx, logMuPDFMessage, nullptr);
    fz_set_error_callback(ctx, logMuPDFMessage, nullptr);
    fz_try(ctx) fz_register_document_handlers(ctx);
    fz_catch(ctx)
    {
        renderFailed("cannot register document");
        fz_drop_context(ctx);
        return nullptr;
    }
    return ctx;
}

// The base context lives for the whole process: clones on other threads
// depend on it until their threads end.
fz_context* baseContext()
{
    static fz_context* base = createBaseContext();
    return base;
}

void dropDocument(fz_context* ctx, fz_document* doc);

// The file a cached document was opened from, to notice when it changes.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = -1;
    struct timespec modified {};

    bool operator==(const FileIdentity& other) const
    {
        return device == other.device && inode == other.inode && size == other.size &&
               modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec;
    }
};

// A page worker renders page after page of one file: the last document it
// opened stays open, so its fonts and page tree are parsed once, not per page.
struct ThreadContext {
    fz_context* ctx = nullptr;
    bool tried = false;
    fz_document* doc = nullptr;
    std::string docPath;
    std::string docPassword;
    FileIdentity docFile;

    void forgetDocument()
    {
        if (doc)
            dropDocument(ctx, doc);
        doc = nullptr;
        docPath.clear();
        docPassword.clear();
    }
    ~ThreadContext()
    {
        forgetDocument();
        if (ctx)
            fz_drop_context(ctx);
    }
};

thread_local ThreadContext t_context;

fz_context* threadContext()
{
    if (!t_context.tried) {
        t_context.tried = true;
        if (fz_context* base = baseContext()) {
            t_context.ctx = fz_clone_context(base);
            if (!t_context.ctx)
                renderFailed("cannot create mupdf context");
        }
    }
    return t_context.ctx;
}

// ---- the steps of one render, each a plain C-style function ---------------

fz_document* openDocument(fz_context* ctx, const char* path)
{
    fz_document* doc = nullptr;
    fz_var(doc);
    fz_try(ctx) doc = fz_open_document(ctx, path);
    fz_catch(ctx)
    {
        renderFailed("the renderer cannot open the document: %s", fz_caught_message(ctx));
        return nullptr;
    }
    if (!doc)
        renderFailed("the renderer cannot open %s", path);
    return doc;
}

// 1 authenticated or not needed, 0 refused, -1 error.
int authenticate(fz_context* ctx, fz_document* doc, const char* password)
{
    int result = -1;
    fz_var(result);
    fz_try(ctx)
    {
        if (!fz_needs_password(ctx, doc))
            result = 1;
        else
            result = fz_authenticate_password(ctx, doc, password ? password : "") ? 1 : 0;
    }
    fz_catch(ctx)
    {
        renderFailed("cannot open password document");
        return -1;
    }
    return result;
}

int countPages(fz_context* ctx, fz_document* doc, const char* path)
{
    int count = -1;
    fz_var(count);
    fz_try(ctx) count = fz_count_pages(ctx, doc);
    fz_catch(ctx)
    {
        renderFailed("the renderer cannot read the page tree of %s", path);
        return -1;
    }
    return count;
}

fz_page* loadPage(fz_context* ctx, fz_document* doc, int32_t pageNumber)
{
    fz_page* page = nullptr;
    fz_var(page);
    fz_try(ctx) page = fz_load_page(ctx, doc, pageNumber - 1);
    fz_catch(ctx) page = nullptr;
    if (!page)
        renderFailed("the renderer cannot load page %d: its page object or the page tree is damaged", pageNumber);
    return page;
}

bool pageBox(fz_context* ctx, fz_page* page, fz_matrix transform, fz_irect* box)
{
    fz_try(ctx) *box = fz_round_rect(fz_transform_rect(fz_bound_page(ctx, page), transform));
    fz_catch(ctx) return false;
    return true;
}

// Draws contents, annotations and form widgets into samples (w * 4 bytes per
// row, already white). The pixmap only borrows the samples, so they outlive
// it and the context.
bool drawPage(fz_context* ctx, fz_page* page, fz_matrix transform, fz_irect box, uint8_t* samples)
{
    fz_pixmap* pix = nullptr;
    fz_device* dev = nullptr;
    bool ok = false;
    fz_var(pix);
    fz_var(dev);
    fz_var(ok);
    fz_try(ctx)
    {
        pix = fz_new_pixmap_with_bbox_and_data(ctx, fz_device_rgb(ctx), box, nullptr, 1, samples);
        dev = fz_new_draw_device(ctx, fz_identity, pix);
        fz_run_page_contents(ctx, page, dev, transform, nullptr);
        fz_run_page_annots(ctx, page, dev, transform, nullptr);
        fz_run_page_widgets(ctx, page, dev, transform, nullptr);
        fz_close_device(ctx, dev);
        ok = true;
    }
    fz_always(ctx)
    {
        fz_drop_device(ctx, dev);
        fz_drop_pixmap(ctx, pix);
    }
    fz_catch(ctx)
    {
        renderFailed("the renderer stopped drawing the page: %s", fz_caught_message(ctx));
        return false;
    }
    return ok;
}

void dropPage(fz_context* ctx, fz_page* page)
{
    fz_try(ctx) fz_drop_page(ctx, page);
    fz_catch(ctx) {}
}

void dropDocument(fz_context* ctx, fz_document* doc)
{
    fz_try(ctx) fz_drop_document(ctx, doc);
    fz_catch(ctx) {}
}

QVPagePixmap* renderPage(fz_context* ctx, fz_page* page, double zoomPercent, int32_t rotation,
                         bool antiAlias)
{
    const float zoom = static_cast<float>(zoomPercent / 100.0);
    const fz_matrix transform =
        fz_pre_rotate(fz_scale(zoom, zoom), static_cast<float>(-rotation));
    fz_irect box;
    if (!pageBox(ctx, page, transform, &box)) {
        renderFailed("the renderer cannot measure the page");
        return nullptr;
    }
    const int64_t w = static_cast<int64_t>(box.x1) - box.x0;
    const int64_t h = static_cast<int64_t>(box.y1) - box.y0;
    if (w < 0 || h < 0 || w > INT32_MAX / 4 || (w > 0 && h > INT64_MAX / (4 * w))) {
        renderFailed("the page image would be too large (%lld x %lld pixels)", static_cast<long long>(w),
                     static_cast<long long>(h));
        return nullptr;
    }
    const size_t bytes = static_cast<size_t>(w * h * 4);

    auto* result = static_cast<QVPagePixmap*>(calloc(1, sizeof(QVPagePixmap)));
    uint8_t* samples = static_cast<uint8_t*>(malloc(bytes ? bytes : 1));
    if (!result || !samples) {
        free(result);
        free(samples);
        renderFailed("not enough memory for the page image (%lld x %lld pixels)", static_cast<long long>(w),
                     static_cast<long long>(h));
        return nullptr;
    }
    memset(samples, 0xFF, bytes);
    fz_set_aa_level(ctx, antiAlias ? kAntiAliasOn : kAntiAliasOff);
    if (bytes && !drawPage(ctx, page, transform, box, samples)) {
        free(samples);
        free(result);
        return nullptr;
    }
    result->x = box.x0;
    result->y = box.y0;
    result->w = static_cast<int32_t>(w);
    result->h = static_cast<int32_t>(h);
    result->n = 4;
    result->samples = samples;
    return result;
}

} // namespace

void qv_freePagePixmap(QVPagePixmap* pixmap)
{
    if (!pixmap)
        return;
    free(pixmap->samples);
    free(pixmap);
}

QVPagePixmap* mupdf_RenderToBMP(const char* path, int32_t pageNumber, double zoomPercent,
                                int32_t rotation, const char* password, bool antiAlias)
{
    t_renderError.clear();
    if (!path)
        return nullptr;
    std::string unixPath(path);
    for (char& c : unixPath)
        if (c == '\\')
            c = '/';

    fz_context* ctx = threadContext();
    if (!ctx)
        return nullptr;

    FileIdentity file;
    struct stat info;
    if (stat(unixPath.c_str(), &info) == 0) {
        file.device = info.st_dev;
        file.inode = info.st_ino;
        file.size = info.st_size;
        file.modified = info.st_mtim;
    }
    const std::string passwordText = password ? password : "";
    ThreadContext& cache = t_context;
    if (!(cache.doc && cache.docPath == unixPath && cache.docPassword == passwordText && file.size >= 0 &&
          cache.docFile == file)) {
        cache.forgetDocument();
        fz_document* doc = openDocument(ctx, unixPath.c_str());
        if (!doc)
            return nullptr;
        const int auth = authenticate(ctx, doc, password);
        if (auth == 0)
            // A refused password must not look like a damaged file.
            renderFailed("the renderer refuses the password (it is wrong or missing) for %s", unixPath.c_str());
        if (auth <= 0 || countPages(ctx, doc, unixPath.c_str()) < 0) {
            dropDocument(ctx, doc);
            return nullptr;
        }
        cache.doc = doc;
        cache.docPath = unixPath;
        cache.docPassword = passwordText;
        cache.docFile = file;
    }

    QVPagePixmap* result = nullptr;
    if (fz_page* page = loadPage(ctx, cache.doc, pageNumber)) {
        result = renderPage(ctx, page, zoomPercent, rotation, antiAlias);
        dropPage(ctx, page);
    }
    return result;
}

// ---- page bitmaps ----------------------------------------------------------

QVPageBitmap::QVPageBitmap(int32_t width, int32_t height)
{
    if (width < 1 || height < 1)
        return;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return;
    }
    m_surface = surface;
    cairo_surface_flush(m_surface);
    m_data = cairo_image_surface_get_data(m_surface);
    m_width = width;
    m_height = height;
    m_stride = cairo_image_surface_get_stride(m_surface);
    memset(m_data, 0xFF, static_cast<size_t>(m_stride) * static_cast<size_t>(height));
    cairo_surface_mark_dirty(m_surface);
}

QVPageBitmap::~QVPageBitmap()
{
    if (m_surface)
        cairo_surface_destroy(m_surface);
}

bool QVPageBitmap::isOk() const { return m_data != nullptr; }

void QVPageBitmap::markDirty()
{
    if (m_surface)
        cairo_surface_mark_dirty(m_surface);
}

void QVPageBitmap::setResolution(double dpiX, double dpiY)
{
    m_dpiX = dpiX;
    m_dpiY = dpiY;
}

namespace {

// RGBA samples to the bitmap's blue, green, red, fourth-byte order.
std::unique_ptr<QVPageBitmap> bitmapFromPixmap(const QVPagePixmap* pixmap)
{
    auto bitmap = std::make_unique<QVPageBitmap>(pixmap->w, pixmap->h);
    if (!bitmap->isOk())
        return nullptr;
    const size_t sourceRow = static_cast<size_t>(pixmap->w) * pixmap->n;
    for (int32_t y = 0; y < pixmap->h; ++y) {
        const uint8_t* s = pixmap->samples + sourceRow * y;
        uint8_t* d = bitmap->data() + static_cast<size_t>(bitmap->stride()) * y;
        for (int32_t x = 0; x < pixmap->w; ++x, s += pixmap->n, d += 4) {
            d[0] = s[2];
            d[1] = s[1];
            d[2] = s[0];
            d[3] = s[3];
        }
    }
    bitmap->markDirty();
    return bitmap;
}

std::unique_ptr<QVPageBitmap> renderBitmap(const char* pdfPath, const char* password,
                                           int32_t pageNumber, double zoomPercent,
                                           int32_t rotation, bool antiAlias)
{
    QVPagePixmap* pixmap =
        mupdf_RenderToBMP(pdfPath, pageNumber, zoomPercent, rotation, password, antiAlias);
    if (!pixmap)
        return nullptr;
    std::unique_ptr<QVPageBitmap> bitmap;
    if (pixmap->w >= 1 && pixmap->h >= 1)
        bitmap = bitmapFromPixmap(pixmap);
    qv_freePagePixmap(pixmap);
    return bitmap;
}

} // namespace

std::unique_ptr<QVPageBitmap> qv_renderPDFPageToBitmap(const char* pdfPath, const char* password,
                                                       int32_t pageNumber, double zoomPercent,
                                                       uint32_t rotation, bool antiAlias)
{
    if (!pdfPath || !*pdfPath || pageNumber < 1 || !(zoomPercent > 0) || rotation > 360)
        return nullptr;
    auto bitmap = renderBitmap(pdfPath, password, pageNumber, zoomPercent,
                               static_cast<int32_t>(rotation), antiAlias);
    if (bitmap)
        bitmap->setResolution(kPageBitmapDPI, kPageBitmapDPI);
    return bitmap;
}

std::unique_ptr<QVPageBitmap> qv_renderPDFPageToThumbnailBitmap(const char* pdfPath,
                                                                const char* password,
                                                                double zoomPercent,
                                                                int32_t pageNumber)
{
    if (!pdfPath || !*pdfPath || pageNumber < 1 || !(zoomPercent > 0))
        return nullptr;
    return renderBitmap(pdfPath, password, pageNumber, zoomPercent, 0, false);
}

bool qv_renderPDFPageToImageFile(const char* outputPath, const char* pdfPath,
                                 const char* password, int32_t pageNumber, float quality)
{
    if (!outputPath)
        return false;
    auto bitmap =
        qv_renderPDFPageToThumbnailBitmap(pdfPath, password, kThumbnailZoomPercent, pageNumber);
    if (!bitmap)
        return false;
    const char* dot = strrchr(outputPath, '.');
    if (!dot || !dot[1])
        return false;
    QVPageImageFormat format;
    if (!qv_pageImageFormatForName(dot + 1, &format))
        return false;
    return qv_writePageImage(*bitmap, outputPath, format, static_cast<int32_t>(quality * 100));
}

std::string qv_lastPageRenderError()
{
    return t_renderError;
}

} // namespace qv
