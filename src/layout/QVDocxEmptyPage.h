// A page without content: it stands for a page whose conversion failed, so
// the pages after it still reach the output in order, and it is what a page
// parser yields until the page model is filled from the scan.
//
// WordprocessingML: the page's bookmark (named by its position) and nothing
// else; plain text and HTML: nothing.
#pragma once

#include "foundation/QVObject.h"
#include "word/QVDocxPageOutput.h"

#include <cstdint>

namespace qv {

class QVDocxEmptyPage : public QVObject, public QVDocxPageOutput {
public:
    QVDocxEmptyPage(int32_t pdfPageNumber, int32_t pageOrder);
    const char* staticClassName() const override;

    int32_t outputPageOrder() const override;
    void writeDocxPage(QVXMLFileWriter* writer) override;
    void writeTextPage(QVTextFileWriter* writer) override;
    void writeHTMLPage(QVHTMLFileWriter* writer) override;

    int32_t pdfPageNumber = 0;
    int32_t pageOrder = 0;
};

// The page's bookmark: w:bookmarkStart with w:id and w:name the position,
// then w:bookmarkEnd with the same w:id.
void qv_writeDocxPageBookmark(QVXMLFileWriter* writer, int32_t pageOrder);

} // namespace qv
