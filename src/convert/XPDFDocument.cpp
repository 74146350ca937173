/*
 * Opens a PDF through Poppler and keeps, next to the document, what is needed to explain a failed
 * opening. The constructor first makes sure the process-wide parser parameters exist, then parses
 * the file while a thread-local record gathers the parser's complaints, and finally sets up the
 * cross-reference pointer and font table if no error code was left. The error callback feeds both
 * that record and the log. The accessors check the document's state themselves, so they can be
 * called after a failed opening too.
 */
#include "convert/XPDFDocument.h"

#include "convert/QVPDFObjectScan.h"
#include "foundation/QVObject.h"
#include "foundation/QVString.h"
#include "pdf/GfxFontExtension.h"
#include "platform/QVMessageSink.h"

#include <Error.h>
#include <GlobalParams.h>
#include <ErrorCodes.h>
#include <PDFDoc.h>
#include <goo/GooString.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <sys/stat.h>

namespace qv {

namespace {

// Entered only after the configuration file has passed its checks, so a call with a bad path does
// not use up the one attempt.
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

// While a document of this thread is being opened: the problems the parser
// reported, the first and the last.
struct OpenProblems {
    // Filled by parserErrorToLog: the first non-empty message lands in first, and each later one
    // overwrites last. With three errors A, B and C the record ends as A and C.
    std::string first;
    std::string last;
};
// Points to a local of the XPDFDocument constructor and is null outside an opening. Being per
// thread, it keeps the messages of files opened in parallel apart although the callback is shared
// by the process.
thread_local OpenProblems* t_openProblems = nullptr;

// The message without the line ends the parser leaves in some ("...
// reconstruct\n" arrives as "<0a>").
std::string cleanedMessage(const char* message)
{
    std::string text = message ? message : "";
    for (const char* end : {"\n", "<0a>"}) {
        const size_t length = std::strlen(end);
        // Loops because several line ends can follow one another; the size test keeps the
        // subtraction from wrapping on texts shorter than the ending.
        while (text.size() >= length && text.compare(text.size() - length, length, end) == 0)
            text.erase(text.size() - length);
    }
    return text;
}

void parserErrorToLog(ErrorCategory category, Goffset pos, const char* message)
{
    // Warnings and unimplemented features do not explain a failed opening, so they are only
    // logged. The recording comes before the log test, which lets failureText give a reason even
    // with logging off.
    if (t_openProblems && category != errSyntaxWarning && category != errUnimplemented) {
        (t_openProblems->first.empty() ? t_openProblems->first : t_openProblems->last) = cleanedMessage(message);
    }
    if (!qv_isLogEnabled())
        return;
    // A negative position means that the parser knows no place in the file for the message.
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

// An empty password must become nullopt, which tells Poppler that none was given.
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

// Threads that arrive together wait in call_once until the first has finished; the configFile of
// the others is then ignored.
bool _XPDFInitializeGlobalParams(const char* configFile)
{
    if (_XPDFGlobalParamsReady())
        return true;
    if (!configFile) {
        qv_showMessage("error, strMapFile == NULL.");
        return false;
    }
    if (!isRegularFile(configFile)) {
        qv_showMessage(std::string("error, strMapFile isn't exist: ") + configFile);
        return false;
    }
    std::call_once(g_globalParamsOnce, [configFile] {
        // The configuration file marks the parser's data folder: the CMaps
        // and Unicode maps stand beside it.
        std::string dataFolder(configFile);
        // "/data/maps/list.cfg" gives "/data/maps"; a bare "list.cfg" gives ".", the current
        // folder.
        const size_t slash = dataFolder.find_last_of('/');
        dataFolder = slash == std::string::npos ? std::string(".") : dataFolder.substr(0, slash);
        if (!globalParams) {
            // Installed before GlobalParams is built, so that problems met while it reads the data
            // folder reach the log as well.
            setErrorCallback(parserErrorToLog);
            globalParams = std::make_unique<GlobalParams>(dataFolder.c_str());
            qv_log("Parser data folder: %s", dataFolder.c_str());
        }
        // The release store pairs with the acquire load in _XPDFGlobalParamsReady: a thread that
        // sees true also sees the finished globalParams.
        g_globalParamsReady.store(true, std::memory_order_release);
    });
    return _XPDFGlobalParamsReady();
}

// A constructor that returns early leaves document null; errorCode then gives -1 and isOk false.
XPDFDocument::XPDFDocument(QVString* pathArg, QVString* cmapFileArg, QVString* ownerPasswordArg,
                           QVString* userPasswordArg)
{
    if (!pathArg) {
        qv_showMessage("error, strPdfFile == NULL.", QVMessageKind::Note);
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

    OpenProblems problems;
    t_openProblems = &problems;
    document = new PDFDoc(std::make_unique<GooString>(path->bytes, path->length),
                          passwordOf(ownerPassword), passwordOf(userPassword));
    // The page tree is read on the first question: its problems belong to
    // the opening too. Before it, objects that are not where a
    // cross-reference stream says are looked for by their headers, as the
    // parser does itself only for a cross-reference table.
    if (document->isOk()) {
        // Has to run before getNumPages, since that call reads the page tree through the objects
        // mended here.
        qv_mendMisplacedObjects(document, path->bytes);
        document->getNumPages();
    }
    // Cleared before problems goes out of scope; otherwise the next parser error on this thread
    // would write through a dangling pointer.
    t_openProblems = nullptr;
    m_openProblem = problems.first;
    // A lone error leaves last empty, and a repeated one equals first, so neither is shown twice.
    // Different ones are joined as "A; C".
    if (!problems.last.empty() && problems.last != problems.first)
        m_openProblem += "; " + problems.last;
    if (document->getErrorCode() == errOpenFile)
        m_openErrno = document->getFopenErrno();
    // After a parser error xref stays null and no font table is registered; the destructor relies
    // on m_fontExtensions to know whether there is anything to unregister.
    if (document->getErrorCode() == 0) {
        xref = document->getXRef();
        m_fontExtensions = std::make_unique<GfxFontExtensionTable>();
        GfxFontExtensionTable::setForDocument(document, m_fontExtensions.get());
    }
}

// The order matters: the table is unregistered while document is still a valid key, then freed,
// and only then is the document deleted.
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
    // An error code of 0 is not enough: a file can parse cleanly and still have no pages, the case
    // failureText reports under errNone.
    return document && document->isOk() && xref && document->getNumPages() > 0;
}

int32_t XPDFDocument::errorCode() const
{
    return document ? document->getErrorCode() : -1;
}

std::string XPDFDocument::failureText() const
{
    if (isOk())
        return {};
    const int32_t code = errorCode();
    std::string meaning;
    switch (code) {
    case -1:
        meaning = "The PDF parser is not set up";
        break;
    case errNone:
        meaning = "No page can be found in it: its page tree is empty or damaged";
        break;
    case errOpenFile:
        meaning = "The file cannot be read";
        if (m_openErrno != 0)
            meaning += std::string(": ") + std::strerror(m_openErrno);
        break;
    case errBadCatalog:
        meaning = "Its catalog, which leads to the pages, is missing or damaged";
        break;
    case errDamaged:
        meaning = "Its cross-reference table is damaged and could not be rebuilt";
        break;
    case errEncrypted:
        meaning = "It is encrypted and the password is missing or wrong";
        break;
    default:
        meaning = "The PDF parser could not read it";
        break;
    }
    std::string text = meaning;
    // A positive code is shown with the recorded problem, except for encryption and unreadable
    // files, whose meaning already says it all: a wrong password ends in "(parser error 4).". Code
    // 0 shows just the recorded problem, and -1 adds nothing.
    if (code > 0) {
        text += " (parser error " + std::to_string(code);
        if (!m_openProblem.empty() && code != errEncrypted && code != errOpenFile)
            text += ": " + m_openProblem;
        text += ")";
    } else if (code == 0 && !m_openProblem.empty()) {
        text += " (the parser found: " + m_openProblem + ")";
    }
    return text + ".";
}

int32_t XPDFDocument::getNumPages() const
{
    if (!document || !document->isOk())
        return 0;
    return document->getNumPages();
}

::Page* XPDFDocument::getPage(int32_t pageNumber) const
{
    // Page numbers start at 1: with 5 pages, 0 and 6 both give null.
    if (!document || !document->isOk() || pageNumber < 1 || pageNumber > document->getNumPages())
        return nullptr;
    return document->getPage(pageNumber);
}

void XPDFDocument::doneWithPage(int32_t /*pageNumber*/)
{
}

XPDFDocument* XPDFDocument::copy() const
{
    // Parses the file again from its path, so the copy shares no parser state with this object,
    // but it fails if the file has since gone.
    return new XPDFDocument(path, cmapFile, ownerPassword, userPassword);
}

} // namespace qv
