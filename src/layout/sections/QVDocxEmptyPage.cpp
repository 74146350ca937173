/*
 * Writes a blank page as WordprocessingML and reads a PDF page's size. The stored size, order and
 * last-page mark become a bookmark, a paragraph and one section record, with no state changed
 * between calls. QVDocxPage writes its bookmark through the same function, so both kinds of page
 * number theirs alike.
 */
#include "layout/sections/QVDocxEmptyPage.h"

#include "convert/QVExporterShared.h"
#include "foundation/QVXMLFileWriter.h"
#include "word/QVDocxNamespaces.h"
#include "word/QVDocxSectionProperties.h"

#include <Page.h>

namespace qv {

void qv_docxPageSize(::Page* page, float* width, float* height)
{
    *width = *height = 0.0f;
    if (!page || !page->isOk())
        return;
    int32_t rotation = page->getRotate() % 360;
    // The remainder keeps its sign: -90 stays -90 and becomes 270 here, so the box lookup gets 0
    // to 359.
    if (rotation < 0)
        rotation += 360;
    const QVRect box = qv_pageBoxRect(page, QVPageBoxCrop, rotation);
    *width = box.size.width;
    *height = box.size.height;
}

void qv_writeDocxPageBookmark(QVXMLFileWriter* writer, int32_t pageOrder)
{
    if (!writer)
        return;
    const char* w = qv_nsWordprocessingML();
    // Widened to long because the %ld formats below need that type.
    const long id = pageOrder;
    writer->startElementNS(w, "bookmarkStart");
    writer->writeAttributeNSFormat(w, "id", "%ld", id);
    writer->writeAttributeNSFormat(w, "name", "%ld", id);
    writer->endElement();
    writer->startElementNS(w, "bookmarkEnd");
    writer->writeAttributeNSFormat(w, "id", "%ld", id);
    writer->endElement();
}

QVDocxEmptyPage::QVDocxEmptyPage(int32_t pdfPageNumberArg, int32_t pageOrderArg, bool isLastPageArg, float width,
                                 float height)
    : pdfPageNumber(pdfPageNumberArg), pageOrder(pageOrderArg), isLastPage(isLastPageArg), pageWidth(width),
      pageHeight(height)
{
}

const char* QVDocxEmptyPage::staticClassName() const
{
    return "QVDocxEmptyPage";
}

int32_t QVDocxEmptyPage::outputPageOrder() const
{
    return pageOrder;
}

void QVDocxEmptyPage::writeDocxPage(QVXMLFileWriter* writer) const
{
    if (!writer)
        return;
    qv_writeDocxPageBookmark(writer, pageOrder);
    QVDocxSectionProperties section;
    section.setDefaults();
    section.isSectionEnd = true;
    section.breakType = kQVDocxBreakNewPage;
    // One unknown dimension keeps both defaults, so a known width is not paired with a default
    // height.
    if (pageWidth > 0.0f && pageHeight > 0.0f) {
        section.pageWidth = pageWidth;
        section.pageHeight = pageHeight;
    }
    const char* w = qv_nsWordprocessingML();
    writer->startElementNS(w, "p");
    if (!isLastPage) {
        writer->startElementNS(w, "pPr");
        section.writeDocx(writer);
        writer->endElement();
    }
    writer->endElement();
    // Comes after the paragraph is closed, since the body's own section record must be its last
    // child.
    if (isLastPage)
        section.writeDocx(writer);
}

void QVDocxEmptyPage::writeTextPage(QVTextFileWriter* /*writer*/) const {}

void QVDocxEmptyPage::writeHTMLPage(QVHTMLFileWriter* /*writer*/) const {}

} // namespace qv
