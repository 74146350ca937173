/*
 * Loads the OCR library on first use and forwards calls to it through the function table its entry
 * point returns. loadModule runs once, inside the initialiser of a static in qv_ocrModule, and
 * leaves its reason in g_loadFailure when it fails. The other functions go through qv_ocrModule,
 * so callers need no setup call, and without the module they return null or do nothing. The
 * tessdata path and the release of image records work without the module.
 */
#include "image/QVOCRModule.h"

#include "foundation/QVAppResource.h"
#include "foundation/QVObject.h"
#include "foundation/QVString.h"
#include "image/QVOCRImage.h"
#include "image/QVOCRTesseract.h"
#include "platform/QVMessageSink.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace qv {

namespace {

constexpr const char* kTessdataBundlePath = "/Resources.bundle/QVPDFOCR.bundle/tessdata";

// Why the module could not be loaded; set once, by loadModule.
std::string g_loadFailure;

// Finds the library, opens it and asks its entry point for the table. Each failing step stores a
// reason, shows a message and returns null.
const QVOCRModuleFunctions* loadModule()
{
    std::string path;
    {
        QVAutoreleaseScope scope;
        QVString* relative = new QVString(-1, kQVOCRModulePath);
        QVString* found = qv_appResourcePath(relative, 65001);
        relative->release();
        // The path is copied out while the autorelease scope is still open, so nothing below
        // depends on the found string's lifetime.
        if (found && found->bytes)
            path.assign(found->bytes, static_cast<size_t>(found->length));
    }
    if (path.empty()) {
        g_loadFailure = "the program's folder cannot be read";
        qv_showMessage("The OCR module is not found: " + g_loadFailure + ".");
        return nullptr;
    }
    // Global, so the engine finds the OpenMP runtime that Tesseract brings
    // among the process's symbols. Never unloaded.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_GLOBAL);
    if (!handle) {
        // dlerror has to be read before any other dl call, which could replace its text. It may
        // return null, hence the fallback.
        const char* why = dlerror();
        g_loadFailure = why ? why : path + " cannot be opened";
        qv_showMessage("The OCR module cannot be loaded: " + g_loadFailure + ".");
        return nullptr;
    }
    using Entry = const QVOCRModuleFunctions* (*)();
    // A missing entry symbol and an entry that returns null are handled alike: both leave
    // functions null.
    auto entry = reinterpret_cast<Entry>(dlsym(handle, kQVOCRModuleEntry));
    const QVOCRModuleFunctions* functions = entry ? entry() : nullptr;
    if (!functions) {
        g_loadFailure = path + " is not an OCR module";
        qv_showMessage(g_loadFailure + ".");
    }
    return functions;
}

} // namespace

const QVOCRModuleFunctions* qv_ocrModule()
{
    // The language guarantees that a static local is initialised once, with other threads waiting.
    // A null result is kept too, so a failed load is not retried in this process.
    static const QVOCRModuleFunctions* const functions = loadModule();
    return functions;
}

std::string qv_ocrModuleFailure()
{
    // This call makes sure the load has been attempted, so g_loadFailure is filled in before it is
    // read below.
    if (qv_ocrModule())
        return std::string();
    return "the OCR module could not be loaded: " + g_loadFailure;
}

// Returns null when the module cannot be loaded, so callers must check the result.
QVOCRTesseract* qv_newOCRTesseract(const char* language, QVDictionary* variables,
                                   QVArray* configFiles, const char* tessdataPath,
                                   int pageSegMode, int engineMode)
{
    const QVOCRModuleFunctions* module = qv_ocrModule();
    if (!module)
        return nullptr;
    return module->newTesseract(language, variables, configFiles, tessdataPath, pageSegMode,
                                engineMode);
}

void qv_ocrProcessSetup(const char* tessdataPath)
{
    if (const QVOCRModuleFunctions* module = qv_ocrModule())
        module->processSetup(tessdataPath);
}

QVString* qv_tessdataPath()
{
    QVString* relative = new QVString(-1, kTessdataBundlePath);
    QVString* path = qv_appResourcePath(relative, 65001);
    relative->release();
    return path;
}

void qv_freeOCRImage(QVOCRImage* image)
{
    if (!image)
        return;
    // free accepts null, and the record is emptied afterwards, so a second call on the same record
    // does no harm.
    std::free(image->data);
    *image = QVOCRImage{};
}

} // namespace qv
