#include "convert/QVPDFRepair.h"

#include "convert/QVPaperlaneMultiThread.h"
#include "convert/XPDFDocument.h"
#include "foundation/QVObject.h"
#include "foundation/QVString.h"

#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace qv {

namespace {

void logMuPDFMessage(void*, const char* message)
{
    if (qv_isLogEnabled())
        qv_log("mupdf (repair): %s", message);
}

// MuPDF's own C-style steps: no C++ object lives across fz_try. A context of
// its own for the one copy: it shares nothing with the renderer's.
// Cuts every page's annotation list to what the parser reads; the number
// cut.
int trimAnnotations(fz_context* ctx, pdf_document* doc)
{
    int dropped = 0;
    const int pages = pdf_count_pages(ctx, doc);
    for (int i = 0; i < pages; ++i) {
        pdf_obj* annots = pdf_dict_get(ctx, pdf_lookup_page_obj(ctx, doc, i), PDF_NAME(Annots));
        if (!pdf_is_array(ctx, annots))
            continue;
        for (int n = pdf_array_len(ctx, annots); n > kQVParserMaxPageAnnotations; --n) {
            pdf_array_delete(ctx, annots, n - 1);
            ++dropped;
        }
    }
    return dropped;
}

bool writeCopy(fz_context* ctx, const char* path, const char* password, const char* copyPath,
               int* droppedAnnotations, std::string* why)
{
    pdf_document* doc = nullptr;
    bool ok = false;
    fz_var(doc);
    fz_var(ok);
    fz_try(ctx)
    {
        doc = pdf_open_document(ctx, path);
        if (pdf_needs_password(ctx, doc) && !pdf_authenticate_password(ctx, doc, password ? password : ""))
            fz_throw(ctx, FZ_ERROR_GENERIC, "the password is wrong or missing");
        if (pdf_count_pages(ctx, doc) < 1)
            fz_throw(ctx, FZ_ERROR_GENERIC, "no pages were found");
        const int dropped = trimAnnotations(ctx, doc);
        if (droppedAnnotations)
            *droppedAnnotations = dropped;
        pdf_write_options options = pdf_default_write_options;
        pdf_save_document(ctx, doc, copyPath, &options);
        ok = true;
    }
    fz_always(ctx) pdf_drop_document(ctx, doc);
    fz_catch(ctx)
    {
        if (why)
            *why = fz_caught_message(ctx);
        ok = false;
    }
    return ok;
}

// Poppler's error code for a wrong or missing password.
constexpr int32_t kParserPasswordError = 4;

} // namespace

bool qv_writeRepairedPDFCopy(const char* path, const char* password, const char* copyPath,
                             int* droppedAnnotations, std::string* why)
{
    if (droppedAnnotations)
        *droppedAnnotations = 0;
    if (!path || !copyPath)
        return false;
    fz_context* ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
    if (!ctx) {
        if (why)
            *why = "no memory for the repair";
        return false;
    }
    fz_set_warning_callback(ctx, logMuPDFMessage, nullptr);
    fz_set_error_callback(ctx, logMuPDFMessage, nullptr);
    const bool ok = writeCopy(ctx, path, password, copyPath, droppedAnnotations, why);
    fz_drop_context(ctx);
    return ok;
}

QVOpenedPDF::QVOpenedPDF(QVString* path, QVString* cmapFile, QVString* password)
    : m_document(new XPDFDocument(path, cmapFile, password, password))
{
    if (!m_document->isOk() && m_document->errorCode() != kParserPasswordError && path && path->bytes)
        openRepairedCopy(path, cmapFile, password);
}

QVOpenedPDF::~QVOpenedPDF()
{
    m_document.reset();
    std::error_code ec;
    if (!m_folder.empty())
        std::filesystem::remove_all(m_folder, ec);
}

bool QVOpenedPDF::openRepairedCopy(QVString* path, QVString* cmapFile, QVString* password)
{
    std::error_code ec;
    std::string folder = (std::filesystem::temp_directory_path(ec) / "paperlane-repair-XXXXXX").string();
    if (ec || !mkdtemp(folder.data()))
        return false;
    m_folder = folder;
    // The copy keeps the file's name, as outputs may be named after it.
    const std::string copy =
        (std::filesystem::path(folder) / std::filesystem::path(path->bytes).filename()).string();
    std::string why;
    int dropped = 0;
    if (!qv_writeRepairedPDFCopy(path->bytes, password ? password->bytes : nullptr, copy.c_str(), &dropped, &why)) {
        qv_log("No repaired copy of %s: %s", path->bytes, why.c_str());
        return false;
    }
    QVAutoreleaseScope pool;
    std::unique_ptr<XPDFDocument> repaired(
        new XPDFDocument(QVString::stringWithCString(copy.c_str()), cmapFile, password, password));
    if (!repaired->isOk()) {
        qv_log("The repaired copy of %s cannot be opened either.", path->bytes);
        return false;
    }
    m_document = std::move(repaired);
    m_note = kQVMessageRepaired;
    if (dropped > 0) {
        char text[160];
        std::snprintf(text, sizeof(text), " %d annotations beyond the %d a page may hold were left out.", dropped,
                      kQVParserMaxPageAnnotations);
        m_note += text;
    }
    return true;
}

} // namespace qv
