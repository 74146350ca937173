#include "convert/QVPDFRepair.h"

#include "convert/QVNotPDFCheck.h"
#include "convert/QVPDFObjectScan.h"
#include "convert/QVPaperlaneMultiThread.h"
#include "convert/XPDFDocument.h"
#include "foundation/QVObject.h"
#include "foundation/QVString.h"

#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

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

QVRepairedCopy::QVRepairedCopy(std::string folder, std::string path, std::string note)
    : m_folder(std::move(folder))
    , m_path(std::move(path))
    , m_note(std::move(note))
{
}

namespace {

// The start of every repaired copy's folder name, in the temporary folder.
constexpr char kRepairFolderPrefix[] = "paperlane-repair-";

// The repaired copies' folders that exist now: each recorded as mkdtemp
// makes it and forgotten as it is removed, both under the lock, so that a
// process ending at once (which runs no destructor) removes exactly these.
std::mutex g_repairFoldersMutex;
std::vector<std::string> g_repairFolders;

// A new empty folder for a repaired copy, recorded; empty when none could be
// made.
std::string makeRepairFolder()
{
    std::error_code ec;
    std::string folder = (std::filesystem::temp_directory_path(ec) / kRepairFolderPrefix).string() + "XXXXXX";
    if (ec)
        return {};
    std::lock_guard<std::mutex> lock(g_repairFoldersMutex);
    if (!mkdtemp(folder.data()))
        return {};
    g_repairFolders.push_back(folder);
    return folder;
}

void removeRepairFolder(const std::string& folder)
{
    std::lock_guard<std::mutex> lock(g_repairFoldersMutex);
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    const auto found = std::find(g_repairFolders.begin(), g_repairFolders.end(), folder);
    if (found != g_repairFolders.end())
        g_repairFolders.erase(found);
}

} // namespace

QVRepairedCopy::~QVRepairedCopy()
{
    removeRepairFolder(m_folder);
}

std::vector<std::string> qv_repairFoldersForEnding()
{
    // Never unlocked: the process is ending, and no folder may be made or
    // removed after the list is read.
    g_repairFoldersMutex.lock();
    return g_repairFolders;
}

bool qv_removeEndingRepairFolder(const std::string& folder)
{
    const std::filesystem::path path(folder);
    const std::string name = path.filename().string();
    struct stat info;
    if (!path.is_absolute() || name.compare(0, sizeof(kRepairFolderPrefix) - 1, kRepairFolderPrefix) != 0
        || name.size() != sizeof(kRepairFolderPrefix) - 1 + 6 || lstat(folder.c_str(), &info) != 0
        || !S_ISDIR(info.st_mode) || info.st_uid != geteuid())
        return false;
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
    return !ec;
}

namespace {

// What a repaired copy was made from: the file as it was on disk then.
struct RepairSource {
    std::string path;
    std::string password;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};

    bool sameAs(const RepairSource& other) const
    {
        return path == other.path && password == other.password && device == other.device && inode == other.inode
               && size == other.size && modified.tv_sec == other.modified.tv_sec
               && modified.tv_nsec == other.modified.tv_nsec;
    }
};

struct HeldCopy {
    RepairSource source;
    std::weak_ptr<const QVRepairedCopy> copy;
};

// The repaired copies some holder still keeps; any thread.
std::mutex g_heldCopiesMutex;
std::vector<HeldCopy> g_heldCopies;

std::shared_ptr<const QVRepairedCopy> heldCopyOf(const RepairSource& source)
{
    std::lock_guard<std::mutex> lock(g_heldCopiesMutex);
    std::shared_ptr<const QVRepairedCopy> found;
    for (auto it = g_heldCopies.begin(); it != g_heldCopies.end();) {
        std::shared_ptr<const QVRepairedCopy> copy = it->copy.lock();
        if (!copy) {
            it = g_heldCopies.erase(it);
            continue;
        }
        if (!found && it->source.sameAs(source))
            found = copy;
        ++it;
    }
    return found;
}

void holdCopy(const RepairSource& source, const std::shared_ptr<const QVRepairedCopy>& copy)
{
    std::lock_guard<std::mutex> lock(g_heldCopiesMutex);
    g_heldCopies.push_back({source, copy});
}

// How a repaired copy is made: MuPDF's repair, or a rebuilt cross-reference
// over the file's own bytes (which finds the objects of object streams that
// MuPDF cannot reach in some files).
enum class RepairKind { MuPDF, Rebuilt };

// A new repaired copy of source; null when none could be made, with the
// reason in why.
std::shared_ptr<const QVRepairedCopy> repairCopy(const RepairSource& source, RepairKind kind, std::string* why)
{
    const std::string folder = makeRepairFolder();
    if (folder.empty()) {
        *why = "no temporary folder for it";
        return nullptr;
    }
    // The copy keeps the file's name, as outputs may be named after it.
    const std::string copy = (std::filesystem::path(folder) / std::filesystem::path(source.path).filename()).string();
    int dropped = 0;
    const bool made = kind == RepairKind::MuPDF
                          ? qv_writeRepairedPDFCopy(source.path.c_str(), source.password.c_str(), copy.c_str(),
                                                    &dropped, why)
                          : qv_writeRebuiltPDFCopy(source.path.c_str(), copy.c_str(), why);
    if (!made) {
        qv_log("No repaired copy of %s: %s", source.path.c_str(), why->c_str());
        removeRepairFolder(folder);
        return nullptr;
    }
    std::string note = kQVMessageRepaired;
    if (dropped > 0) {
        char text[160];
        std::snprintf(text, sizeof(text), " %d annotations beyond the %d a page may hold were left out.", dropped,
                      kQVParserMaxPageAnnotations);
        note += text;
    }
    return std::make_shared<const QVRepairedCopy>(folder, copy, note);
}

} // namespace

QVOpenedPDF::QVOpenedPDF(QVString* path, QVString* cmapFile, QVString* password)
    : m_document(new XPDFDocument(path, cmapFile, password, password))
{
    if (!path || !path->bytes)
        return;
    if (m_document->isOk() || m_document->errorCode() == kParserPasswordError)
        return;
    struct stat info;
    m_emptyFile = stat(path->bytes, &info) == 0 && S_ISREG(info.st_mode) && info.st_size == 0;
    if (!m_emptyFile)
        openRepairedCopy(path, cmapFile, password);
    // A file that no repair could read and that is no PDF at all is said to
    // be so, not to be a damaged one.
    if (!m_emptyFile && !m_document->isOk())
        m_notPDFText = qv_notPDFText(path->bytes);
}

QVOpenedPDF::~QVOpenedPDF()
{
    // The document first: it reads the copy.
    m_document.reset();
}

const std::string& QVOpenedPDF::repairNote() const
{
    static const std::string none;
    return m_copy ? m_copy->note() : none;
}

std::string QVOpenedPDF::failureText() const
{
    if (m_document->isOk())
        return {};
    if (m_emptyFile)
        return std::string(kQVMessageCannotOpen) + " The file is empty: it holds no bytes.";
    if (!m_notPDFText.empty())
        return std::string(kQVMessageCannotOpen) + " " + m_notPDFText;
    std::string text = std::string(kQVMessageCannotOpen) + " " + m_document->failureText();
    if (!m_repairFailure.empty())
        text += " No repaired copy could be read either: " + m_repairFailure + ".";
    return text;
}

bool QVOpenedPDF::openRepairedCopy(QVString* path, QVString* cmapFile, QVString* password)
{
    RepairSource source;
    source.path = path->bytes;
    source.password = password && password->bytes ? password->bytes : "";
    struct stat info;
    if (stat(source.path.c_str(), &info) != 0)
        return false;
    source.device = info.st_dev;
    source.inode = info.st_ino;
    source.size = info.st_size;
    source.modified = info.st_mtim;

    std::shared_ptr<const QVRepairedCopy> copy = heldCopyOf(source);
    if (copy) {
        QVAutoreleaseScope pool;
        std::unique_ptr<XPDFDocument> repaired(
            new XPDFDocument(QVString::stringWithCString(copy->path().c_str()), cmapFile, password, password));
        if (repaired->isOk()) {
            m_document = std::move(repaired);
            m_copy = std::move(copy);
            return true;
        }
    }
    // MuPDF's repair first; where it fails, or the parser cannot open its
    // copy, the rebuilt cross-reference.
    for (RepairKind kind : {RepairKind::MuPDF, RepairKind::Rebuilt}) {
        std::string why;
        copy = repairCopy(source, kind, &why);
        if (!copy) {
            if (m_repairFailure.empty())
                m_repairFailure = why.empty() ? "the repair failed" : why;
            continue;
        }
        QVAutoreleaseScope pool;
        std::unique_ptr<XPDFDocument> repaired(
            new XPDFDocument(QVString::stringWithCString(copy->path().c_str()), cmapFile, password, password));
        if (!repaired->isOk()) {
            qv_log("The repaired copy of %s cannot be opened either.", path->bytes);
            if (m_repairFailure.empty()) {
                m_repairFailure = "the repaired copy cannot be opened: " + repaired->failureText();
                if (m_repairFailure.back() == '.')
                    m_repairFailure.pop_back();
            }
            continue;
        }
        holdCopy(source, copy);
        m_document = std::move(repaired);
        m_copy = std::move(copy);
        m_repairFailure.clear();
        return true;
    }
    return false;
}

} // namespace qv
