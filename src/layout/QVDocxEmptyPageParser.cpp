/*
 * Measures a page and yields an empty page of that size, without reading its content. A parse
 * stores the size and the page in the parser, which the output methods then hand out.
 */
#include "layout/QVDocxEmptyPageParser.h"

#include "convert/QVExporterShared.h"
#include "layout/QVDocxEmptyPage.h"

#include <Page.h>

namespace qv {

void qv_docxPageSize(::Page* page, float* width, float* height)
{
    *width = *height = 0.0f;
    if (!page || !page->isOk())
        return;
    // Brings the angle into 0 to 359: -90 becomes 270, and 450 becomes 90.
    int32_t rotation = page->getRotate() % 360;
    if (rotation < 0)
        rotation += 360;
    const QVRect box = qv_pageBoxRect(page, QVPageBoxCrop, rotation);
    *width = box.size.width;
    *height = box.size.height;
}

QVDocxEmptyPageParser::~QVDocxEmptyPageParser()
{
    qv_release(m_page);
}

bool QVDocxEmptyPageParser::parseDocxPage(::Page* page, int32_t pageNumber, int32_t order, bool /*isFirstPage*/,
                                          bool isLastPage, bool /*skipGraphics*/)
{
    if (!page)
        return false;
    qv_docxPageSize(page, &m_width, &m_height);
    // The parser owns its page, so a pointer from outputPage is good only until the next parse or
    // the parser's end.
    qv_release(m_page);
    m_page = new QVDocxEmptyPage(pageNumber, order, isLastPage, m_width, m_height);
    return true;
}

QVDocxPageOutput* QVDocxEmptyPageParser::outputPage()
{
    return m_page;
}

} // namespace qv
