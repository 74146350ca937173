// What the Word exporter needs of a page parser: build and analyse one page,
// then hand over the finished page and its size. The content parser and the
// OCR parser both offer it; the exporter picks one per page.
#pragma once

#include <cstdint>

class Page;

namespace qv {

class QVDocxPageOutput;

class QVDocxPageParsing {
public:
    virtual ~QVDocxPageParsing() = default;

    // Builds and analyses the page at `order` (1-based position among the
    // converted pages). The result is the parser's own; a page it built
    // (outputPage not null) is written whatever the result.
    virtual bool parseDocxPage(::Page* page, int32_t pageNumber, int32_t order, bool isFirstPage,
                               bool isLastPage, bool skipGraphics) = 0;
    // The analysed page, owned by the parser; null when none was built.
    virtual QVDocxPageOutput* outputPage() = 0;
    // The page size in points that the package's page size takes in.
    virtual float outputPageWidth() const = 0;
    virtual float outputPageHeight() const = 0;
    // Why no page was built, for the user (null: no reason to tell).
    virtual const char* failureMessage() const { return nullptr; }
};

} // namespace qv
