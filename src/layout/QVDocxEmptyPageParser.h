// The page parser the exporter uses until the content and OCR parsers fill
// the page model: it yields an empty page of the page's size (the crop box
// under the page's rotation).
#pragma once

#include "layout/QVDocxPageParsing.h"

namespace qv {

class QVDocxEmptyPage;

// The size in points of the page's crop box under the page's rotation; 0 by
// 0 for a null or unusable page.
void qv_docxPageSize(::Page* page, float* width, float* height);

class QVDocxEmptyPageParser : public QVDocxPageParsing {
public:
    QVDocxEmptyPageParser() = default;
    ~QVDocxEmptyPageParser() override;
    QVDocxEmptyPageParser(const QVDocxEmptyPageParser&) = delete;
    QVDocxEmptyPageParser& operator=(const QVDocxEmptyPageParser&) = delete;

    // False only for a null page.
    bool parseDocxPage(::Page* page, int32_t pageNumber, int32_t order, bool isFirstPage, bool isLastPage,
                       bool skipGraphics) override;
    QVDocxPageOutput* outputPage() override;
    float outputPageWidth() const override { return m_width; }
    float outputPageHeight() const override { return m_height; }

private:
    QVDocxEmptyPage* m_page = nullptr;
    float m_width = 0.0f;
    float m_height = 0.0f;
};

} // namespace qv
