// One opened PDF file on the PDF object layer (Poppler), and the
// once-per-process set-up of that layer's global parameters.
//
// A document belongs to one thread at a time: a worker that needs the same
// file opens its own copy() instead of sharing the object.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class PDFDoc;
class Page;
class XRef;

namespace qv {

class GfxFontExtensionTable;
class QVString;

// Creates the parser's global parameters once per process from the
// configuration file `configFile` (the folder that holds it is the parser's
// data folder, with the CMaps and Unicode maps) and routes the parser's error
// output to qv_log. Later calls return at once. False when the parameters do
// not exist afterwards (a null or missing configuration file); the message
// then went to stderr.
bool _XPDFInitializeGlobalParams(const char* configFile);

// True once the global parameters exist.
bool _XPDFGlobalParamsReady();

class XPDFDocument {
public:
    // Opens the file at path (UTF-8). Empty passwords count as none. When the
    // parser's global parameters do not exist yet, they are made from
    // cmapFile first; without them the document stays unopened.
    XPDFDocument(QVString* path, QVString* cmapFile, QVString* ownerPassword,
                 QVString* userPassword);
    ~XPDFDocument();
    XPDFDocument(const XPDFDocument&) = delete;
    XPDFDocument& operator=(const XPDFDocument&) = delete;

    // The file exists, opened without error (right password) and has pages.
    bool isOk() const;
    // The parser's error code (0 when opened; 4 for a wrong password);
    // -1 when no document could be made.
    int32_t errorCode() const;
    // Why the document is not ok, as a sentence for the user: what the
    // parser's error code means, the code, and the last problem the parser
    // reported while opening the file ("Its cross-reference table is damaged
    // and could not be rebuilt (parser error 3: Couldn't find trailer
    // dictionary)."). Empty when the document is ok.
    std::string failureText() const;
    // The catalog's page count; 0 without a document.
    int32_t getNumPages() const;
    // The page (owned by the catalog), or null without a document or for a
    // number outside 1..getNumPages().
    ::Page* getPage(int32_t pageNumber) const;
    // Lets the catalog drop what it cached for the page. Poppler keeps its
    // page objects for the document's life, so this does nothing here.
    void doneWithPage(int32_t pageNumber);
    // A new, separately opened document of the same file and passwords;
    // owned by the caller. Check isOk() on it.
    XPDFDocument* copy() const;

    QVString* path = nullptr;
    QVString* cmapFile = nullptr;
    QVString* ownerPassword = nullptr;
    QVString* userPassword = nullptr;
    ::PDFDoc* document = nullptr;
    // Borrowed from the document; set only when it opened without error.
    ::XRef* xref = nullptr;

private:
    // The last problem the parser reported while it opened the file.
    std::string m_openProblem;
    // The system's error number when the file itself could not be opened.
    int m_openErrno = 0;
    // The per-font records of this copy, registered for its pages: each
    // font is mapped once per document, not once per page.
    std::unique_ptr<GfxFontExtensionTable> m_fontExtensions;
};

} // namespace qv
