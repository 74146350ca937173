// The content parser on cairo-made pages: glyphs become runs of words,
// distant pieces of a line stay apart, and only upright text reaches the
// sheet.
#include "ExcelTestSupport.h"

#include "excel/QVExcelPDFPageParser.h"
#include "pdf/PdfTestSupport.h"

#include <PDFDoc.h>

#include <cmath>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> parsedRuns(const std::string& pdf, exceltest::ExcelFixture& fixture)
{
    std::unique_ptr<PDFDoc> doc = pdftest::openPdf(pdf);
    EXPECT_TRUE(doc);
    std::vector<std::string> texts;
    if (!doc)
        return texts;
    qv::QVExcelPage* page = fixture.page({});
    {
        qv::QVExcelPDFPageParser parser(fixture.document.get(), nullptr, nullptr, page);
        parser.scanPage(doc->getPage(1));
    }
    for (int32_t i = 0; i < page->allRunTextArray->count(); ++i)
        texts.push_back(exceltest::runAt(page->allRunTextArray, i)->text->bytes);
    page->release();
    return texts;
}

TEST(ExcelContentParser, WordsJoinDistantPiecesStayApartTurnedTextIsLeftOut)
{
    exceltest::ExcelOptions options;
    exceltest::ExcelFixture fixture;
    const std::string pdf = fixture.folder.file("page.pdf");
    cairo_surface_t* surface = cairo_pdf_surface_create(pdf.c_str(), 595.0, 842.0);
    cairo_t* cr = cairo_create(surface);
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 12.0);
    cairo_move_to(cr, 72.0, 100.0);
    cairo_show_text(cr, "Total amount");
    cairo_move_to(cr, 300.0, 100.0);
    cairo_show_text(cr, "1234");
    cairo_save(cr);
    cairo_move_to(cr, 100.0, 400.0);
    cairo_rotate(cr, -M_PI / 2);
    cairo_show_text(cr, "Turned");
    cairo_restore(cr);
    ASSERT_TRUE(qvtest::finishCairoPdf(surface, cr));

    EXPECT_EQ(parsedRuns(pdf, fixture), (std::vector<std::string>{"Total amount", "1234"}));
}

} // namespace
