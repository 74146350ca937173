// A clean copy of a PDF that the parser cannot open, written by MuPDF, which
// rebuilds a damaged cross-reference table from the objects it finds.
#pragma once

#include <memory>
#include <string>

namespace qv {

class QVString;
class XPDFDocument;

// The most annotations the parser reads on one page: it refuses a page with
// more.
inline constexpr int kQVParserMaxPageAnnotations = 10000;

// Reads the PDF at path with MuPDF (repairing it as it reads) and writes it
// out whole, with a new cross-reference table, to copyPath. A page with more
// annotations than the parser reads keeps the first ones; droppedAnnotations
// (may be null) counts those left out. password is used when the file asks
// for one (null or empty: the empty password). True when the copy was
// written and has pages; otherwise false with the reason in why.
bool qv_writeRepairedPDFCopy(const char* path, const char* password, const char* copyPath,
                             int* droppedAnnotations, std::string* why);

// A PDF opened by the parser: the file itself, or, when the parser cannot
// open it for any reason but its password, a copy MuPDF repaired in a work
// folder of its own that lives as long as this object.
class QVOpenedPDF {
public:
    QVOpenedPDF(QVString* path, QVString* cmapFile, QVString* password);
    ~QVOpenedPDF();
    QVOpenedPDF(const QVOpenedPDF&) = delete;
    QVOpenedPDF& operator=(const QVOpenedPDF&) = delete;

    // Never null; check isOk() on it.
    XPDFDocument* document() const { return m_document.get(); }
    // Empty unless the document is a repaired copy: then what the user is
    // told about it.
    const std::string& repairNote() const { return m_note; }

private:
    bool openRepairedCopy(QVString* path, QVString* cmapFile, QVString* password);

    std::unique_ptr<XPDFDocument> m_document;
    std::string m_folder;
    std::string m_note;
};

} // namespace qv
