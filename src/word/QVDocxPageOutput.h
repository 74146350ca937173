// What the output document needs of an analysed page to write its page file:
// the page's 1-based position among the converted pages, and one writer per
// output kind. The page model implements it; the document never looks
// further into a page.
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
    // WordprocessingML body content: the writer has the document's
    // namespaces in scope and writes no xmlns attribute.
    virtual void writeDocxPage(QVXMLFileWriter* writer) = 0;
    virtual void writeTextPage(QVTextFileWriter* writer) = 0;
    virtual void writeHTMLPage(QVHTMLFileWriter* writer) = 0;
};

} // namespace qv
