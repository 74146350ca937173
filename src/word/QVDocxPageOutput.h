// What the output document needs of an analysed page to write its page file:
// the page's 1-based position among the converted pages, the layout pass that
// makes the page ready for writing, and one writer per output kind. The page
// model implements it; the document never looks further into a page.
//
// The document runs prepareForOutput once, then one writer. The writers only
// read the page: writing it twice gives the same output.
#pragma once

#include <cstdint>

namespace qv {

class QVHTMLFileWriter;
class QVTextFileWriter;
class QVXMLFileWriter;

class QVDocxPageOutput {
public:
    virtual ~QVDocxPageOutput() = default;

    // The page's position (1-based) among the valid requested pages; it
    // names the page file.
    virtual int32_t outputPageOrder() const = 0;
    // The corrections every writer of the output kind (a QVDocxOutputKind)
    // expects to find made in the page's model; run once, before writing.
    virtual void prepareForOutput(int32_t /*outputKind*/) {}
    // WordprocessingML body content: the writer has the document's
    // namespaces in scope and writes no xmlns attribute.
    virtual void writeDocxPage(QVXMLFileWriter* writer) const = 0;
    virtual void writeTextPage(QVTextFileWriter* writer) const = 0;
    virtual void writeHTMLPage(QVHTMLFileWriter* writer) const = 0;
};

} // namespace qv
