#include "image/QVPageRenderer.h"

#include "foundation/QVObject.h"
#include "image/QVPageImageWriters.h"
#include "pdf/Gfx.h"

#include <PDFDoc.h>
#include <Page.h>
#include <XRef.h>

#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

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
// message (the caller tells the user).
thread_local std::string t_renderError;
// Why the last render on this thread drew the page smaller than asked, and
// the share of the asked resolution it was drawn at.
thread_local std::string t_renderWarning;
thread_local double t_drawnScale = 1.0;

void renderFailed(const char* format, ...)
{
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    qv_log("%s", text);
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
    // The Poppler file key the document was opened with ("-" none given,
    // "+" and the key bytes otherwise).
    std::string docKey;
    FileIdentity docFile;

    void forgetDocument()
    {
        if (doc)
            dropDocument(ctx, doc);
        doc = nullptr;
        docPath.clear();
        docPassword.clear();
        docKey.clear();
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

// When the renderer refuses the password of a file Poppler opened: Poppler's
// file key decrypts it instead, and a file Poppler reads as not encrypted
// (only its attachments are, or its encryption is one Poppler ignores) is
// read without decryption, so both roads read the same objects.
bool useFileKey(fz_context* ctx, fz_document* doc, const std::string& key)
{
    pdf_document* pdf = pdf_specifics(ctx, doc);
    if (!pdf || !pdf->crypt)
        return false;
    if (key.empty()) {
        fz_try(ctx) pdf_drop_crypt(ctx, pdf->crypt);
        fz_catch(ctx) {}
        pdf->crypt = nullptr;
        return true;
    }
    unsigned char* target = pdf_crypt_key(ctx, pdf->crypt);
    if (!target)
        return false;
    // MuPDF keeps up to 32 key bytes, as Poppler does.
    memcpy(target, key.data(), std::min<size_t>(key.size(), 32));
    return true;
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

// Points the document's page tree at the page object number, gen alone (in
// memory only) and loads it as the first page. For a page the text road reads
// but the renderer cannot reach through a damaged tree. Null when that is no
// page object either.
fz_page* loadPageObject(fz_context* ctx, fz_document* doc, int32_t number, int32_t gen)
{
    pdf_document* pdf = pdf_specifics(ctx, doc);
    if (!pdf || number <= 0)
        return nullptr;
    fz_page* page = nullptr;
    pdf_obj* kids = nullptr;
    pdf_obj* pages = nullptr;
    pdf_obj* object = nullptr;
    fz_var(page);
    fz_var(kids);
    fz_var(pages);
    fz_var(object);
    fz_try(ctx)
    {
        object = pdf_new_indirect(ctx, pdf, number, gen);
        if (!pdf_name_eq(ctx, pdf_dict_get(ctx, object, PDF_NAME(Type)), PDF_NAME(Page)))
            fz_throw(ctx, FZ_ERROR_GENERIC, "not a page object");
        kids = pdf_new_array(ctx, pdf, 1);
        pdf_array_push(ctx, kids, object);
        pages = pdf_add_new_dict(ctx, pdf, 3);
        pdf_dict_put(ctx, pages, PDF_NAME(Type), PDF_NAME(Pages));
        pdf_dict_put(ctx, pages, PDF_NAME(Kids), kids);
        pdf_dict_put_int(ctx, pages, PDF_NAME(Count), 1);
        pdf_dict_put(ctx, pdf_dict_get(ctx, pdf_trailer(ctx, pdf), PDF_NAME(Root)), PDF_NAME(Pages), pages);
        page = fz_load_page(ctx, doc, 0);
    }
    fz_always(ctx)
    {
        pdf_drop_obj(ctx, object);
        pdf_drop_obj(ctx, kids);
        pdf_drop_obj(ctx, pages);
    }
    fz_catch(ctx) return nullptr;
    return page;
}

bool pageBounds(fz_context* ctx, fz_page* page, fz_rect* bounds)
{
    fz_try(ctx) *bounds = fz_bound_page(ctx, page);
    fz_catch(ctx) return false;
    return true;
}

// Whether the watcher raised the cookie's abort flag; it writes the flag
// from its own thread.
bool aborted(const fz_cookie* cookie)
{
    return __atomic_load_n(&cookie->abort, __ATOMIC_RELAXED) != 0;
}

// Records contents, annotations and form widgets once, in page space, so the
// bands replay it instead of interpreting the page again; replaying also
// skips what lies outside a band. An error part way keeps what was recorded
// before it, with the error in damage, as other readers draw such a page.
// Null when nothing could be recorded (the cause noted) or when the cookie
// stopped the recording.
fz_display_list* recordPage(fz_context* ctx, fz_page* page, fz_rect bounds, fz_cookie* cookie,
                            std::string* damage)
{
    fz_display_list* list = nullptr;
    fz_device* dev = nullptr;
    fz_var(list);
    fz_var(dev);
    fz_try(ctx)
    {
        list = fz_new_display_list(ctx, bounds);
        dev = fz_new_list_device(ctx, list);
        fz_run_page_contents(ctx, page, dev, fz_identity, cookie);
        if (!aborted(cookie))
            fz_run_page_annots(ctx, page, dev, fz_identity, cookie);
        if (!aborted(cookie))
            fz_run_page_widgets(ctx, page, dev, fz_identity, cookie);
        fz_close_device(ctx, dev);
    }
    fz_always(ctx) fz_drop_device(ctx, dev);
    fz_catch(ctx)
    {
        if (aborted(cookie) || !list) {
            if (!aborted(cookie))
                renderFailed("the renderer stopped drawing the page: %s", fz_caught_message(ctx));
            fz_drop_display_list(ctx, list);
            return nullptr;
        }
        *damage = fz_caught_message(ctx);
    }
    if (aborted(cookie)) {
        fz_drop_display_list(ctx, list);
        return nullptr;
    }
    return list;
}

void dropDisplayList(fz_context* ctx, fz_display_list* list)
{
    fz_try(ctx) fz_drop_display_list(ctx, list);
    fz_catch(ctx) {}
}

// A recording cut short by an error may leave clips or groups open: the
// device complains on closing, and what it drew stays as drawn.
void closeDrawDevice(fz_context* ctx, fz_device* dev)
{
    fz_try(ctx) fz_close_device(ctx, dev);
    fz_catch(ctx) qv_log("mupdf: %s", fz_caught_message(ctx));
}

// Draws the recorded page into samples (w * 4 bytes per row, already white)
// band by band, so the draw device's own buffers (groups, masks, knockouts)
// never span more than a band. Each band's pixmap only borrows its rows of
// the samples. bgr selects blue, green, red, alpha bytes instead of red,
// green, blue, alpha.
bool drawBands(fz_context* ctx, fz_display_list* list, fz_matrix transform, fz_irect box,
               uint8_t* samples, bool bgr, int32_t bandRows, fz_cookie* cookie)
{
    fz_pixmap* pix = nullptr;
    fz_device* dev = nullptr;
    fz_var(pix);
    fz_var(dev);
    const size_t rowBytes = static_cast<size_t>(box.x1 - box.x0) * 4;
    for (int y = box.y0; y < box.y1 && !aborted(cookie); y += bandRows) {
        fz_irect band = box;
        band.y0 = y;
        band.y1 = box.y1 - y > bandRows ? y + bandRows : box.y1;
        fz_try(ctx)
        {
            fz_colorspace* space = bgr ? fz_device_bgr(ctx) : fz_device_rgb(ctx);
            pix = fz_new_pixmap_with_bbox_and_data(ctx, space, band, nullptr, 1,
                                                   samples + rowBytes * static_cast<size_t>(y - box.y0));
            dev = fz_new_draw_device(ctx, fz_identity, pix);
            fz_run_display_list(ctx, list, dev, transform, fz_rect_from_irect(band), cookie);
            closeDrawDevice(ctx, dev);
        }
        fz_always(ctx)
        {
            fz_drop_device(ctx, dev);
            fz_drop_pixmap(ctx, pix);
            dev = nullptr;
            pix = nullptr;
        }
        fz_catch(ctx)
        {
            if (!aborted(cookie))
                renderFailed("the renderer stopped drawing the page: %s", fz_caught_message(ctx));
            return false;
        }
    }
    return !aborted(cookie);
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

// ---- the watch that stops a render on a cancel or past its time -----------

// One render under watch. stoppedBy is set by the watcher thread, which then
// raises the cookie's abort flag that MuPDF polls between operators and
// display-list nodes.
struct RenderWatch {
    enum Stop { Running = 0, Cancelled = 1, OutOfTime = 2, TooManyOperators = 3 };

    fz_cookie cookie{};
    const std::atomic<bool>* cancelFlag = nullptr;
    bool hasDeadline = false;
    std::chrono::steady_clock::time_point deadline;
    // While the page is recorded, MuPDF counts the operators it runs in the
    // cookie's progress: past the bound of one page the render stops.
    std::atomic<bool> recording{false};
    std::atomic<int> stoppedBy{Running};
};

// One thread per process looks at the renders under way every few
// milliseconds; it sleeps while there are none. Never destroyed: the thread
// may outlive static destruction at exit.
class RenderWatcher {
public:
    static RenderWatcher& instance()
    {
        static RenderWatcher* watcher = new RenderWatcher();
        return *watcher;
    }

    // False when the watch could not be started (no thread): the render then
    // runs without bound.
    bool add(RenderWatch* watch)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_started) {
            try {
                std::thread([this] { run(); }).detach();
                m_started = true;
            } catch (const std::exception&) {
                return false;
            }
        }
        m_watches.push_back(watch);
        // A render asked for after a cancel, or with no time left, stops at
        // its first operator.
        check(watch, std::chrono::steady_clock::now());
        m_wake.notify_one();
        return true;
    }

    void remove(RenderWatch* watch)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_watches.erase(std::remove(m_watches.begin(), m_watches.end(), watch), m_watches.end());
    }

private:
    static constexpr std::chrono::milliseconds kPollInterval{20};

    void run()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            if (m_watches.empty()) {
                m_wake.wait(lock);
                continue;
            }
            const auto now = std::chrono::steady_clock::now();
            for (RenderWatch* watch : m_watches)
                check(watch, now);
            m_wake.wait_for(lock, kPollInterval);
        }
    }

    static void check(RenderWatch* watch, std::chrono::steady_clock::time_point now)
    {
        if (watch->stoppedBy.load() != RenderWatch::Running)
            return;
        if (watch->cancelFlag && watch->cancelFlag->load())
            watch->stoppedBy.store(RenderWatch::Cancelled);
        else if (watch->hasDeadline && now >= watch->deadline)
            watch->stoppedBy.store(RenderWatch::OutOfTime);
        else if (watch->recording.load() && __atomic_load_n(&watch->cookie.progress, __ATOMIC_RELAXED) > kGfxMaxPageOperators)
            watch->stoppedBy.store(RenderWatch::TooManyOperators);
        else
            return;
        // MuPDF reads the flag as a plain int between operators.
        __atomic_store_n(&watch->cookie.abort, 1, __ATOMIC_RELAXED);
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::vector<RenderWatch*> m_watches;
    bool m_started = false;
};

// Registers a render with the watcher for the scope.
class ScopedRenderWatch {
public:
    explicit ScopedRenderWatch(const QVPageRenderLimits& limits)
    {
        m_watch.cancelFlag = limits.cancelFlag;
        if (limits.timeLimitSeconds > 0) {
            m_watch.hasDeadline = true;
            m_watch.deadline = std::chrono::steady_clock::now() +
                               std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                   std::chrono::duration<double>(limits.timeLimitSeconds));
        }
        m_limitSeconds = limits.timeLimitSeconds;
        // Always watched: every page is bound in its operators.
        m_registered = RenderWatcher::instance().add(&m_watch);
    }
    ~ScopedRenderWatch()
    {
        if (m_registered)
            RenderWatcher::instance().remove(&m_watch);
    }
    ScopedRenderWatch(const ScopedRenderWatch&) = delete;
    ScopedRenderWatch& operator=(const ScopedRenderWatch&) = delete;

    fz_cookie* cookie() { return &m_watch.cookie; }
    void setRecording(bool recording) { m_watch.recording.store(recording); }
    void stopForOperators()
    {
        int running = RenderWatch::Running;
        m_watch.stoppedBy.compare_exchange_strong(running, RenderWatch::TooManyOperators);
    }

    // Notes why the watch stopped the render; false when it did not.
    bool noteStop(int32_t pageNumber) const
    {
        switch (m_watch.stoppedBy.load()) {
        case RenderWatch::Cancelled:
            renderFailed("the conversion was cancelled while page %d was drawn", pageNumber);
            return true;
        case RenderWatch::OutOfTime:
            renderFailed("drawing page %d was stopped after %g seconds, the time one page may take",
                         pageNumber, m_limitSeconds);
            return true;
        case RenderWatch::TooManyOperators:
            // MuPDF counts each content stream (the page's, each form's) on
            // its own, operands and array items with the operators.
            renderFailed("page %d holds more than %lld drawing operators and operands in one content stream, more "
                         "than a page may hold",
                         pageNumber, static_cast<long long>(kGfxMaxPageOperators));
            return true;
        default:
            return false;
        }
    }

private:
    RenderWatch m_watch;
    double m_limitSeconds = 0;
    bool m_registered = false;
};

// ---- one page: its size, its recording, its bands ---------------------------

// Rows per band: about this many pixels at a time.
constexpr int64_t kBandPixels = 16'000'000;

// Gives the memory for the page image in box (4 bytes per pixel, rows of
// width * 4 bytes, every byte 255), or null when there is none.
using SampleAllocator = std::function<uint8_t*(const fz_irect& box)>;

// The page's transform at zoom and rotation, its pixel box, and the share of
// the zoom it is drawn at when the pixel budget makes it smaller.
bool measurePage(fz_rect bounds, double zoomPercent, int32_t rotation, int64_t pixelBudget,
                 fz_matrix* transform, fz_irect* box, double* scale)
{
    *scale = 1.0;
    for (int attempt = 0; attempt < 2; ++attempt) {
        const float zoom = static_cast<float>(zoomPercent / 100.0 * *scale);
        *transform = fz_pre_rotate(fz_scale(zoom, zoom), static_cast<float>(-rotation));
        *box = fz_round_rect(fz_transform_rect(bounds, *transform));
        const double w = static_cast<double>(box->x1) - box->x0;
        const double h = static_cast<double>(box->y1) - box->y0;
        if (w < 0 || h < 0)
            return false;
        if (attempt > 0 || pixelBudget <= 0 || w * h <= static_cast<double>(pixelBudget))
            break;
        // Rounding out may add a pixel on each side: leave room for it.
        *scale = std::sqrt(static_cast<double>(pixelBudget) / ((w + 2) * (h + 2)));
    }
    return true;
}

bool renderPageInto(fz_context* ctx, fz_page* page, int32_t pageNumber, double zoomPercent,
                    int32_t rotation, bool antiAlias, const QVPageRenderLimits& limits, bool bgr,
                    const SampleAllocator& allocate)
{
    fz_rect bounds;
    if (!pageBounds(ctx, page, &bounds)) {
        renderFailed("the renderer cannot measure the page");
        return false;
    }
    fz_matrix transform;
    fz_irect box;
    double scale = 1.0;
    if (!measurePage(bounds, zoomPercent, rotation, limits.pixelBudget, &transform, &box, &scale)) {
        renderFailed("the page has no size the renderer can draw");
        return false;
    }
    const int64_t w = static_cast<int64_t>(box.x1) - box.x0;
    const int64_t h = static_cast<int64_t>(box.y1) - box.y0;
    if (w > INT32_MAX / 4 || h > INT32_MAX || (w > 0 && h > INT64_MAX / (4 * w))) {
        renderFailed("the page image would be too large (%lld x %lld pixels)", static_cast<long long>(w),
                     static_cast<long long>(h));
        return false;
    }
    if (scale < 1.0) {
        char text[320];
        std::snprintf(text, sizeof(text),
                      "Page %d is drawn at %.0f%% of the resolution asked for: at full resolution its "
                      "image would have more than %lld million pixels.",
                      pageNumber, scale * 100.0, static_cast<long long>(limits.pixelBudget / 1000000));
        t_renderWarning = text;
        t_drawnScale = scale;
    }

    ScopedRenderWatch watch(limits);
    fz_display_list* list = nullptr;
    if (w > 0 && h > 0) {
        std::string damage;
        watch.setRecording(true);
        list = recordPage(ctx, page, bounds, watch.cookie(), &damage);
        watch.setRecording(false);
        // The watcher looks every few milliseconds; a page that ran past the
        // bound between two looks fails all the same.
        if (list && watch.cookie()->progress > kGfxMaxPageOperators) {
            dropDisplayList(ctx, list);
            list = nullptr;
            watch.stopForOperators();
        }
        if (!list) {
            watch.noteStop(pageNumber);
            return false;
        }
        if (!damage.empty()) {
            char text[512];
            std::snprintf(text, sizeof(text), "Page %d is drawn only up to what the renderer cannot read: %s.",
                          pageNumber, damage.c_str());
            if (!t_renderWarning.empty())
                t_renderWarning.append(" ");
            t_renderWarning.append(text);
        }
    }
    uint8_t* samples = allocate(box);
    if (!samples) {
        dropDisplayList(ctx, list);
        renderFailed("not enough memory for the page image (%lld x %lld pixels)", static_cast<long long>(w),
                     static_cast<long long>(h));
        return false;
    }
    bool ok = true;
    if (list) {
        fz_set_aa_level(ctx, antiAlias ? kAntiAliasOn : kAntiAliasOff);
        const int32_t bandRows = static_cast<int32_t>(std::max<int64_t>(1, kBandPixels / w));
        ok = drawBands(ctx, list, transform, box, samples, bgr, bandRows, watch.cookie());
        dropDisplayList(ctx, list);
        if (!ok)
            watch.noteStop(pageNumber);
    }
    return ok;
}

// Opens the document for the calling thread, or finds it still open from the
// thread's last render. Null on failure, with the cause noted.
fz_document* threadDocument(fz_context* ctx, const char* path, const char* password,
                            const QVPageRenderLimits& limits);

// Renders page pageNumber of the file into memory from allocate; false with
// the cause noted.
bool renderFilePage(const char* path, int32_t pageNumber, double zoomPercent, int32_t rotation,
                    const char* password, bool antiAlias, const QVPageRenderLimits& limits, bool bgr,
                    const SampleAllocator& allocate)
{
    t_renderError.clear();
    t_renderWarning.clear();
    t_drawnScale = 1.0;
    if (!path)
        return false;
    std::string unixPath(path);
    for (char& c : unixPath)
        if (c == '\\')
            c = '/';

    fz_context* ctx = threadContext();
    if (!ctx)
        return false;
    fz_document* doc = threadDocument(ctx, unixPath.c_str(), password, limits);
    if (!doc)
        return false;
    bool ok = false;
    fz_page* page = loadPage(ctx, doc, pageNumber);
    bool treeReplaced = false;
    if (!page && limits.pageObjectNumber > 0) {
        // The tree is changed in memory for this page only: the document is
        // not kept for the next render.
        treeReplaced = true;
        page = loadPageObject(ctx, doc, limits.pageObjectNumber, limits.pageObjectGeneration);
        if (page)
            t_renderError.clear();
    }
    if (page) {
        ok = renderPageInto(ctx, page, pageNumber, zoomPercent, rotation, antiAlias, limits, bgr, allocate);
        dropPage(ctx, page);
    }
    if (treeReplaced)
        t_context.forgetDocument();
    return ok;
}

} // namespace

void qv_freePagePixmap(QVPagePixmap* pixmap)
{
    if (!pixmap)
        return;
    free(pixmap->samples);
    free(pixmap);
}

namespace {

fz_document* threadDocument(fz_context* ctx, const char* path, const char* password,
                            const QVPageRenderLimits& limits)
{
    FileIdentity file;
    struct stat info;
    if (stat(path, &info) == 0) {
        file.device = info.st_dev;
        file.inode = info.st_ino;
        file.size = info.st_size;
        file.modified = info.st_mtim;
    }
    const std::string passwordText = password ? password : "";
    const std::string keyText = limits.hasFileKey ? "+" + limits.fileKey : std::string("-");
    ThreadContext& cache = t_context;
    if (cache.doc && cache.docPath == path && cache.docPassword == passwordText && cache.docKey == keyText &&
        file.size >= 0 && cache.docFile == file)
        return cache.doc;

    cache.forgetDocument();
    fz_document* doc = openDocument(ctx, path);
    if (!doc)
        return nullptr;
    int auth = authenticate(ctx, doc, password);
    if (auth == 0 && limits.hasFileKey && useFileKey(ctx, doc, limits.fileKey))
        auth = 1;
    if (auth == 0)
        // A refused password must not look like a damaged file.
        renderFailed("the renderer refuses the password (it is wrong or missing) for %s", path);
    if (auth <= 0 || countPages(ctx, doc, path) < 0) {
        dropDocument(ctx, doc);
        return nullptr;
    }
    cache.doc = doc;
    cache.docPath = path;
    cache.docPassword = passwordText;
    cache.docKey = keyText;
    cache.docFile = file;
    return doc;
}

} // namespace

namespace {

// Draws form object number, gen of the document alone into pix: its Matrix,
// then toPixels, cut to its BBox. False when it is no form or cannot be drawn.
bool drawFormInto(fz_context* ctx, fz_document* doc, int32_t number, int32_t gen, fz_matrix toPixels,
                  fz_pixmap* pix)
{
    pdf_document* pdf = pdf_specifics(ctx, doc);
    if (!pdf || number <= 0)
        return false;
    pdf_obj* form = nullptr;
    fz_device* dev = nullptr;
    pdf_processor* proc = nullptr;
    fz_path* box = nullptr;
    fz_default_colorspaces* spaces = nullptr;
    bool ok = false;
    fz_var(form);
    fz_var(dev);
    fz_var(proc);
    fz_var(box);
    fz_var(spaces);
    fz_var(ok);
    fz_try(ctx)
    {
        form = pdf_new_indirect(ctx, pdf, number, gen);
        if (!pdf_is_stream(ctx, form))
            fz_throw(ctx, FZ_ERROR_GENERIC, "not a form");
        const fz_matrix ctm = fz_concat(pdf_xobject_matrix(ctx, form), toPixels);
        const fz_rect bbox = pdf_xobject_bbox(ctx, form);
        dev = fz_new_draw_device(ctx, fz_identity, pix);
        box = fz_new_path(ctx);
        fz_rectto(ctx, box, bbox.x0, bbox.y0, bbox.x1, bbox.y1);
        fz_clip_path(ctx, dev, box, 0, ctm, fz_infinite_rect);
        // Without default colour spaces MuPDF refuses shadings inside the
        // transparency groups a mask's group draws.
        spaces = fz_new_default_colorspaces(ctx);
        proc = pdf_new_run_processor(ctx, dev, ctm, "View", nullptr, spaces, nullptr);
        pdf_process_contents(ctx, proc, pdf, pdf_xobject_resources(ctx, form), form, nullptr);
        pdf_close_processor(ctx, proc);
        fz_pop_clip(ctx, dev);
        fz_close_device(ctx, dev);
        ok = true;
    }
    fz_always(ctx)
    {
        pdf_drop_processor(ctx, proc);
        fz_drop_default_colorspaces(ctx, spaces);
        fz_drop_device(ctx, dev);
        fz_drop_path(ctx, box);
        pdf_drop_obj(ctx, form);
    }
    fz_catch(ctx)
    {
        qv_log("mupdf: the form %d cannot be drawn: %s", number, fz_caught_message(ctx));
        return false;
    }
    return ok;
}

} // namespace

bool qv_renderPDFFormToGrey(const char* path, const QVPageRenderLimits& limits, int32_t objectNumber,
                            int32_t generation, const double* toPixels, int32_t width, int32_t height, bool alpha,
                            uint8_t backdrop, std::vector<uint8_t>* samples)
{
    if (!path || !toPixels || !samples || width < 1 || height < 1 ||
        static_cast<int64_t>(width) * height > kQVDefaultPagePixelBudget)
        return false;
    fz_context* ctx = threadContext();
    if (!ctx)
        return false;
    fz_document* doc = threadDocument(ctx, path, nullptr, limits);
    if (!doc)
        return false;
    fz_pixmap* pix = nullptr;
    fz_var(pix);
    fz_try(ctx)
    {
        // Drawn in colour (MuPDF paints some shadings into colour only), the
        // grey taken after.
        pix = fz_new_pixmap(ctx, fz_device_rgb(ctx), width, height, nullptr, alpha ? 1 : 0);
        // Transparent for alpha (MuPDF's clear with a value makes the alpha
        // opaque), else the backdrop.
        if (alpha)
            fz_clear_pixmap(ctx, pix);
        else
            fz_clear_pixmap_with_value(ctx, pix, backdrop);
    }
    fz_catch(ctx)
    {
        fz_drop_pixmap(ctx, pix);
        return false;
    }
    const fz_matrix m{static_cast<float>(toPixels[0]), static_cast<float>(toPixels[1]),
                      static_cast<float>(toPixels[2]), static_cast<float>(toPixels[3]),
                      static_cast<float>(toPixels[4]), static_cast<float>(toPixels[5])};
    const bool ok = drawFormInto(ctx, doc, objectNumber, generation, m, pix);
    if (ok) {
        // Red, green, blue and, with alpha, the alpha, which is the mask.
        const int n = fz_pixmap_components(ctx, pix);
        const ptrdiff_t stride = fz_pixmap_stride(ctx, pix);
        const unsigned char* data = fz_pixmap_samples(ctx, pix);
        samples->assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x) {
                const unsigned char* p = data + y * stride + x * n;
                const int grey = alpha ? p[3] : (p[0] * 77 + p[1] * 150 + p[2] * 29 + 128) >> 8;
                (*samples)[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] =
                    static_cast<uint8_t>(grey);
            }
    }
    fz_drop_pixmap(ctx, pix);
    return ok;
}

QVPagePixmap* mupdf_RenderToBMP(const char* path, int32_t pageNumber, double zoomPercent,
                                int32_t rotation, const char* password, bool antiAlias,
                                const QVPageRenderLimits& limits)
{
    QVPagePixmap* result = nullptr;
    uint8_t* samples = nullptr;
    const SampleAllocator allocate = [&](const fz_irect& box) -> uint8_t* {
        const int32_t w = box.x1 - box.x0;
        const int32_t h = box.y1 - box.y0;
        const size_t bytes = static_cast<size_t>(w) * static_cast<size_t>(h) * 4;
        result = static_cast<QVPagePixmap*>(calloc(1, sizeof(QVPagePixmap)));
        samples = static_cast<uint8_t*>(malloc(bytes ? bytes : 1));
        if (!result || !samples) {
            free(result);
            free(samples);
            result = nullptr;
            samples = nullptr;
            return nullptr;
        }
        memset(samples, 0xFF, bytes);
        result->x = box.x0;
        result->y = box.y0;
        result->w = w;
        result->h = h;
        return samples;
    };
    if (!renderFilePage(path, pageNumber, zoomPercent, rotation, password, antiAlias, limits, false,
                        allocate)) {
        if (result)
            free(samples);
        free(result);
        return nullptr;
    }
    result->n = 4;
    result->samples = samples;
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

// The page drawn straight into the bitmap's memory in its own blue, green,
// red, fourth-byte order: no second copy of a large page.
std::unique_ptr<QVPageBitmap> renderBitmap(const char* pdfPath, const char* password,
                                           int32_t pageNumber, double zoomPercent,
                                           int32_t rotation, bool antiAlias,
                                           const QVPageRenderLimits& limits)
{
    std::unique_ptr<QVPageBitmap> bitmap;
    uint8_t empty = 0xFF;
    const SampleAllocator allocate = [&](const fz_irect& box) -> uint8_t* {
        const int32_t w = box.x1 - box.x0;
        const int32_t h = box.y1 - box.y0;
        if (w < 1 || h < 1)
            return &empty; // nothing to draw; no bitmap comes of it
        bitmap = std::make_unique<QVPageBitmap>(w, h);
        if (!bitmap->isOk() || bitmap->stride() != w * 4) {
            bitmap.reset();
            return nullptr;
        }
        return bitmap->data();
    };
    if (!renderFilePage(pdfPath, pageNumber, zoomPercent, rotation, password, antiAlias, limits, true,
                        allocate))
        return nullptr;
    if (bitmap) {
        bitmap->markDirty();
        bitmap->setDrawnScale(t_drawnScale);
    }
    return bitmap;
}

} // namespace

std::unique_ptr<QVPageBitmap> qv_renderPDFPageToBitmap(const char* pdfPath, const char* password,
                                                       int32_t pageNumber, double zoomPercent,
                                                       uint32_t rotation, bool antiAlias,
                                                       const QVPageRenderLimits& limits)
{
    if (!pdfPath || !*pdfPath || pageNumber < 1 || !(zoomPercent > 0) || rotation > 360)
        return nullptr;
    auto bitmap = renderBitmap(pdfPath, password, pageNumber, zoomPercent,
                               static_cast<int32_t>(rotation), antiAlias, limits);
    if (bitmap)
        bitmap->setResolution(kPageBitmapDPI * bitmap->drawnScale(), kPageBitmapDPI * bitmap->drawnScale());
    return bitmap;
}

std::unique_ptr<QVPageBitmap> qv_renderPDFPageToThumbnailBitmap(const char* pdfPath,
                                                                const char* password,
                                                                double zoomPercent,
                                                                int32_t pageNumber)
{
    if (!pdfPath || !*pdfPath || pageNumber < 1 || !(zoomPercent > 0))
        return nullptr;
    return renderBitmap(pdfPath, password, pageNumber, zoomPercent, 0, false, QVPageRenderLimits());
}

bool qv_renderPDFPageToImageFile(const char* outputPath, const char* pdfPath,
                                 const char* password, int32_t pageNumber, float quality,
                                 const QVPageRenderLimits& limits, std::string* why)
{
    auto fail = [why](const std::string& cause) {
        if (why)
            *why = cause;
        return false;
    };
    if (!outputPath)
        return fail("no file was named for it");
    const char* dot = strrchr(outputPath, '.');
    QVPageImageFormat format;
    if (!dot || !dot[1] || !qv_pageImageFormatForName(dot + 1, &format))
        return fail(std::string("no image format is named by ") + outputPath);
    if (!pdfPath || !*pdfPath || pageNumber < 1)
        return fail("no page was named");
    auto bitmap = renderBitmap(pdfPath, password, pageNumber, kThumbnailZoomPercent, 0, false, limits);
    if (!bitmap) {
        const std::string error = qv_lastPageRenderError();
        return fail(error.empty() ? std::string("the page could not be drawn") : error);
    }
    // A quality of 0..1; anything else is brought into 1..100 before it
    // becomes a whole number.
    const double percent = std::isnan(quality) ? 100.0 : std::clamp(quality * 100.0, 1.0, 100.0);
    if (!qv_writePageImage(*bitmap, outputPath, format, static_cast<int32_t>(percent)))
        return fail(qv_lastPageImageWriteError());
    return true;
}

QVPageRenderLimits qv_pageRenderLimitsFor(::Page* page, const std::atomic<bool>* cancelFlag,
                                          double timeLimitSeconds)
{
    QVPageRenderLimits limits;
    limits.cancelFlag = cancelFlag;
    limits.timeLimitSeconds = timeLimitSeconds;
    if (!page)
        return limits;
    limits.pageObjectNumber = page->getRef().num;
    limits.pageObjectGeneration = page->getRef().gen;
    XRef* xref = page->getDoc() ? page->getDoc()->getXRef() : nullptr;
    if (xref) {
        limits.hasFileKey = true;
        if (xref->isEncrypted()) {
            unsigned char* key = nullptr;
            CryptAlgorithm algorithm;
            int length = 0;
            xref->getEncryptionParameters(&key, &algorithm, &length);
            if (key && length > 0)
                limits.fileKey.assign(reinterpret_cast<const char*>(key), static_cast<size_t>(length));
            else
                limits.hasFileKey = false;
        }
    }
    return limits;
}

std::string qv_lastPageRenderError()
{
    return t_renderError;
}

std::string qv_lastPageRenderWarning()
{
    return t_renderWarning;
}

} // namespace qv
