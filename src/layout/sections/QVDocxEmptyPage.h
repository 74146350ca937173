// A page without content: it stands for a page whose conversion failed, so
// the pages after it still reach the output in order.
//
// WordprocessingML: the page's bookmark and an empty paragraph in a section
// of its own that starts a new page, so the page count is kept; the last
// page's section closes the body (w:sectPr after the paragraph), the others'
// stand in the paragraph's properties. The section has the page's size when
// it is known, else the default section's. Plain text and HTML: nothing.
#pragma once

#include "foundation/QVObject.h"
#include "word/QVDocxPageOutput.h"

#include <cstdint>

class Page;

namespace qv {

// The size in points of the page's crop box under the page's rotation; 0 by
// 0 for a null or unusable page.
void qv_docxPageSize(::Page* page, float* width, float* height);

class QVDocxEmptyPage : public QVObject, public QVDocxPageOutput {
public:
    // width and height in points; 0: not known.
    QVDocxEmptyPage(int32_t pdfPageNumber, int32_t pageOrder, bool isLastPage, float width = 0.0f,
                    float height = 0.0f);
    const char* staticClassName() const override;

    int32_t outputPageOrder() const override;
    void writeDocxPage(QVXMLFileWriter* writer) const override;
    void writeTextPage(QVTextFileWriter* writer) const override;
    void writeHTMLPage(QVHTMLFileWriter* writer) const override;

    int32_t pdfPageNumber = 0;
    int32_t pageOrder = 0;
    bool isLastPage = false;
    float pageWidth = 0.0f;
    float pageHeight = 0.0f;
};

// The page's bookmark: w:bookmarkStart with w:id and w:name the position,
// then w:bookmarkEnd with the same w:id.
void qv_writeDocxPageBookmark(QVXMLFileWriter* writer, int32_t pageOrder);

} // namespace qv
