// A clean copy of a PDF that the parser cannot open, written by MuPDF, which
// rebuilds a damaged cross-reference table from the objects it finds.
#pragma once

#include <memory>
#include <string>
#include <vector>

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

// A repaired copy of one file, in a work folder of its own that goes with the
// last holder. While one is held, every QVOpenedPDF of the same file (same
// path, password and contents on disk) reads it instead of repairing again.
class QVRepairedCopy {
public:
    QVRepairedCopy(std::string folder, std::string path, std::string note);
    ~QVRepairedCopy();
    QVRepairedCopy(const QVRepairedCopy&) = delete;
    QVRepairedCopy& operator=(const QVRepairedCopy&) = delete;

    const std::string& path() const { return m_path; }
    // What the user is told about a file converted from it.
    const std::string& note() const { return m_note; }

private:
    std::string m_folder;
    std::string m_path;
    std::string m_note;
};

// For a process that ends at once, running no destructor: the folders of the
// repaired copies that exist now (whoever holds them). From this call on no
// repaired copy's folder is made or removed in this process (those steps wait
// for good), so the list stays whole to the end. Any thread; call once.
std::vector<std::string> qv_repairFoldersForEnding();

// Removes a folder qv_repairFoldersForEnding gave (in the process that ends
// the run, which gets the list from the one that made them): only an
// absolute path to a folder of a repaired copy's name that this user owns;
// anything else is left alone. Whether it was removed.
bool qv_removeEndingRepairFolder(const std::string& folder);

// A PDF opened by the parser: the file itself, or, when the parser cannot
// open it for any reason but its password, a copy MuPDF repaired (or the one
// a holder of its repaired copy still keeps), which lives at least as long as
// this object.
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
    const std::string& repairNote() const;
    // Empty when the document is ok; otherwise why it cannot be opened, for
    // the user: "The PDF document cannot be opened." followed by what the
    // parser's error means, its code and the problem it reported, and why no
    // repaired copy could be read; or, for a file of no bytes, that it is
    // empty; or, for a file that is no PDF at all, that it is not one.
    std::string failureText() const;
    // The repaired copy read; null when the file itself was. Keep it to
    // convert the file later without repairing it again.
    std::shared_ptr<const QVRepairedCopy> repairedCopy() const { return m_copy; }

private:
    bool openRepairedCopy(QVString* path, QVString* cmapFile, QVString* password);

    // Why no repaired copy could be read; empty when none was tried.
    std::string m_repairFailure;
    // The file holds no bytes: nothing to repair, and that is all to say.
    bool m_emptyFile = false;
    // Not empty when the file is no PDF at all: what the user is told.
    std::string m_notPDFText;
    std::shared_ptr<const QVRepairedCopy> m_copy;
    std::unique_ptr<XPDFDocument> m_document;
};

} // namespace qv
