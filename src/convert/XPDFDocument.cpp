#include "convert/XPDFDocument.h"

#include "foundation/QVObject.h"
#include "foundation/QVString.h"
#include "pdf/GfxFontExtension.h"

#include <Error.h>
#include <GlobalParams.h>
#include <PDFDoc.h>
#include <goo/GooString.h>

#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <sys/stat.h>

namespace qv {

namespace {

std::once_flag g_globalParamsOnce;
std::atomic<bool> g_globalParamsReady{false};

const char* errorCategoryName(ErrorCategory category)
{
    switch (category) {
    case errSyntaxWarning: return "syntax warning";
    case errSyntaxError: return "syntax error";
    case errConfig: return "config error";
    case errCommandLine: return "command line error";
    case errIO: return "I/O error";
    case errNotAllowed: return "permission error";
    case errUnimplemented: return "unimplemented feature";
    case errInternal: return "internal error";
    }
    return "error";
}

void parserErrorToLog(ErrorCategory category, Goffset pos, const char* message)
{
    if (!qv_isLogEnabled())
        return;
    if (pos >= 0)
        qv_log("PDF parser %s (%lld): %s", errorCategoryName(category),
               static_cast<long long>(pos), message ? message : "");
    else
        qv_log("PDF parser %s: %s", errorCategoryName(category), message ? message : "");
}

bool isRegularFile(const char* path)
{
    struct stat info;
    return path && stat(path, &info) == 0 && S_ISREG(info.st_mode);
}

std::optional<GooString> passwordOf(const QVString* password)
{
    if (!password || password->length <= 0 || !password->bytes)
        return std::nullopt;
    return GooString(password->bytes, password->length);
}

} // namespace

bool _XPDFGlobalParamsReady()
{
    // Parameters that another part of the program made first count too: they
    // are never replaced.
    return g_globalParamsReady.load(std::memory_order_acquire) || globalParams != nullptr;
}

bool _XPDFInitializeGlobalParams(const char* configFile)
{
    if (_XPDFGlobalParamsReady())
        return true;
    if (!configFile) {
        std::fputs("error, strMapFile == NULL.\n", stderr);
        return false;
    }
    if (!isRegularFile(configFile)) {
        std::fprintf(stderr, "error, strMapFile isn't exist: %s\n", configFile);
        return false;
    }
    std::call_once(g_globalParamsOnce, [configFile] {
        // The configuration file marks the parser's data folder: the CMaps
        // and Unicode maps stand beside it.
        std::string dataFolder(configFile);
        const size_t slash = dataFolder.find_last_of('/');
        dataFolder = slash == std::string::npos ? std::string(".") : dataFolder.substr(0, slash);
        if (!globalParams) {
            setErrorCallback(parserErrorToLog);
            globalParams = std::make_unique<GlobalParams>(dataFolder.c_str());
            qv_log("Parser data folder: %s", dataFolder.c_str());
        }
        g_globalParamsReady.store(true, std::memory_order_release);
    });
    return _XPDFGlobalParamsReady();
}

XPDFDocument::XPDFDocument(QVString* pathArg, QVString* cmapFileArg, QVString* ownerPasswordArg,
                           QVString* userPasswordArg)
{
    if (!pathArg) {
        std::fputs("error, strPdfFile == NULL.\n", stderr);
        return;
    }
    path = qv_retain(pathArg);
    cmapFile = qv_retain(cmapFileArg);
    ownerPassword = qv_retain(ownerPasswordArg);
    userPassword = qv_retain(userPasswordArg);

    if (!_XPDFGlobalParamsReady()
        && !_XPDFInitializeGlobalParams(cmapFile ? cmapFile->bytes : nullptr))
        return;
    if (!path->bytes)
        return;

    document = new PDFDoc(std::make_unique<GooString>(path->bytes, path->length),
                          passwordOf(ownerPassword), passwordOf(userPassword));
    if (document->getErrorCode() == 0) {
        xref = document->getXRef();
        m_fontExtensions = std::make_unique<GfxFontExtensionTable>();
        GfxFontExtensionTable::setForDocument(document, m_fontExtensions.get());
    }
}

XPDFDocument::~XPDFDocument()
{
    if (m_fontExtensions)
        GfxFontExtensionTable::setForDocument(document, nullptr);
    // The table holds fonts and colour spaces of the document: they go first.
    m_fontExtensions.reset();
    delete document;
    qv_release(path);
    qv_release(cmapFile);
    qv_release(ownerPassword);
    qv_release(userPassword);
}

bool XPDFDocument::isOk() const
{
    return document && document->isOk() && xref && document->getNumPages() > 0;
}

int32_t XPDFDocument::errorCode() const
{
    return document ? document->getErrorCode() : -1;
}

int32_t XPDFDocument::getNumPages() const
{
    if (!document || !document->isOk())
        return 0;
    return document->getNumPages();
}

::Page* XPDFDocument::getPage(int32_t pageNumber) const
{
    if (!document || !document->isOk() || pageNumber < 1 || pageNumber > document->getNumPages())
        return nullptr;
    return document->getPage(pageNumber);
}

void XPDFDocument::doneWithPage(int32_t /*pageNumber*/)
{
}

XPDFDocument* XPDFDocument::copy() const
{
    return new XPDFDocument(path, cmapFile, ownerPassword, userPassword);
}

} // namespace qv
