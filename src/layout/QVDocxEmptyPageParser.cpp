#include "layout/QVDocxEmptyPageParser.h"

#include "convert/QVExporterShared.h"
#include "layout/QVDocxEmptyPage.h"

#include <Page.h>

namespace qv {

QVDocxEmptyPageParser::~QVDocxEmptyPageParser()
{
    qv_release(m_page);
}

bool QVDocxEmptyPageParser::parseDocxPage(::Page* page, int32_t pageNumber, int32_t order, bool /*isFirstPage*/,
                                          bool /*isLastPage*/, bool /*skipGraphics*/)
{
    if (!page)
        return false;
    int32_t rotation = page->getRotate() % 360;
    if (rotation < 0)
        rotation += 360;
    const QVRect box = qv_pageBoxRect(page, QVPageBoxCrop, rotation);
    m_width = box.size.width;
    m_height = box.size.height;
    qv_release(m_page);
    m_page = new QVDocxEmptyPage(pageNumber, order);
    return true;
}

QVDocxPageOutput* QVDocxEmptyPageParser::outputPage()
{
    return m_page;
}

} // namespace qv
