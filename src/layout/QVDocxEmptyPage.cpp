/*
 * Lets a page without content take its place in the output like any other page. Its position is
 * all that the Word output needs, and it goes to a bookmark function that does not depend on the
 * class.
 */
#include "layout/QVDocxEmptyPage.h"

#include "foundation/QVXMLFileWriter.h"
#include "word/QVDocxNamespaces.h"

namespace qv {

void qv_writeDocxPageBookmark(QVXMLFileWriter* writer, int32_t pageOrder)
{
    if (!writer)
        return;
    const char* w = qv_nsWordprocessingML();
    // Widened to long to match the %ld format.
    const long id = pageOrder;
    writer->startElementNS(w, "bookmarkStart");
    writer->writeAttributeNSFormat(w, "id", "%ld", id);
    writer->writeAttributeNSFormat(w, "name", "%ld", id);
    writer->endElement();
    // The end repeats the start's id, which is what pairs them; position 3 gives id and name "3"
    // around no content.
    writer->startElementNS(w, "bookmarkEnd");
    writer->writeAttributeNSFormat(w, "id", "%ld", id);
    writer->endElement();
}

QVDocxEmptyPage::QVDocxEmptyPage(int32_t pdfPageNumberArg, int32_t pageOrderArg)
    : pdfPageNumber(pdfPageNumberArg), pageOrder(pageOrderArg)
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

void QVDocxEmptyPage::writeDocxPage(QVXMLFileWriter* writer)
{
    qv_writeDocxPageBookmark(writer, pageOrder);
}

void QVDocxEmptyPage::writeTextPage(QVTextFileWriter* /*writer*/) {}

void QVDocxEmptyPage::writeHTMLPage(QVHTMLFileWriter* /*writer*/) {}

} // namespace qv
