// The content parser on cairo-made pages: glyphs become runs of words,
// distant pieces of a line stay apart, and only upright text reaches the
// sheet.
#include "ExcelTestSupport.h"

#include "excel/QVExcelPDFPageParser.h"
#include "excel/QVExcelPDFPageParserOCR.h"
#include "excel/QVExcelStyle.h"
#include "image/QVOCRRecognizedBlock.h"
#include "pdf/PdfTestSupport.h"

#include <PDFDoc.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>

#include <iterator>
#include <memory>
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

// A glyph printed over the one before it joins its run where it stands:
// TeX's copyright sign, a c and then a big circle that starts left of it
// (tests/fixtures/pdf/make-tex-glyph-fixtures.sh). As a run of its own the
// circle took the year and the c read after them.
TEST(ExcelContentParser, AGlyphPrintedOverTheOneBeforeItJoinsItsRun)
{
    exceltest::ExcelOptions options;
    exceltest::ExcelFixture fixture;
    const std::vector<std::string> runs = parsedRuns(PAPERLANE_FIXTURES_DIR "/pdf/tex-copyright.pdf", fixture);
    for (const char* year : {"c\xe2\x97\xaf" "2006 John", "is c\xe2\x97\xaf 2012"})
        EXPECT_EQ(std::count_if(runs.begin(), runs.end(),
                                [year](const std::string& run) { return run.find(year) != std::string::npos; }),
                  1)
            << year;
    EXPECT_EQ(std::count(runs.begin(), runs.end(), "c"), 0);
}

// A line turned a little either way is upright text laid level: its word
// and its figure are whole runs on one baseline (counter-clockwise turns,
// angles just below 360, were left out; glyphs placed by their own boxes
// drifted off the run's baseline and cut it). At 5 degrees or more it is
// left out.
TEST(ExcelContentParser, TextTurnedLessThanFiveDegreesEitherWayIsLaidLevel)
{
    const struct {
        double degrees; // counter-clockwise when positive
        bool kept;
    } cases[] = {{0.3, true}, {-0.3, true}, {2.0, true}, {-2.0, true}, {4.0, true},
                 {-4.0, true}, {4.9, true}, {-4.9, true}, {5.0, false}, {-5.0, false}, {5.5, false}, {-5.5, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.degrees);
        exceltest::ExcelOptions options;
        exceltest::ExcelFixture fixture;
        const std::string pdf = fixture.folder.file("page.pdf");
        cairo_surface_t* surface = cairo_pdf_surface_create(pdf.c_str(), 595.0, 842.0);
        cairo_t* cr = cairo_create(surface);
        cairo_translate(cr, 100.0, 200.0);
        cairo_rotate(cr, -c.degrees * M_PI / 180.0);
        cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_font_size(cr, 10.0);
        cairo_move_to(cr, 0.0, 0.0);
        cairo_show_text(cr, "Gamma");
        cairo_move_to(cr, 300.0, 0.0);
        cairo_show_text(cr, "2,345,678");
        ASSERT_TRUE(qvtest::finishCairoPdf(surface, cr));

        std::unique_ptr<PDFDoc> doc = pdftest::openPdf(pdf);
        ASSERT_TRUE(doc);
        qv::QVExcelPage* page = fixture.page({});
        {
            qv::QVExcelPDFPageParser parser(fixture.document.get(), nullptr, nullptr, page);
            parser.scanPage(doc->getPage(1));
        }
        std::vector<std::string> texts;
        for (int32_t i = 0; i < page->allRunTextArray->count(); ++i)
            texts.push_back(exceltest::runAt(page->allRunTextArray, i)->text->bytes);
        const std::vector<std::string> expected = {"Gamma", "2,345,678"};
        EXPECT_EQ(texts, c.kept ? expected : std::vector<std::string>());
        if (texts.size() == 2) {
            const qv::QVExcelRunText* word = exceltest::runAt(page->allRunTextArray, 0);
            const qv::QVExcelRunText* figure = exceltest::runAt(page->allRunTextArray, 1);
            EXPECT_NEAR(word->baseline(), figure->baseline(), 0.01);
            // Not taken for italic by the turn.
            EXPECT_FALSE(figure->property->isItalic);
            // The figure's run spans the turned line's length.
            EXPECT_NEAR(figure->left() - word->left(), 300.0, 0.5);
        }
        page->release();
    }
}

// Faces, weights and colours taken up, left and taken up again: each run
// keeps the names and look of its own glyphs, and the document's fonts
// hold each look once, every run's among them.
TEST(ExcelContentParser, EveryRunsFontIsRegisteredOnceWhicheverOrderTheFacesComeIn)
{
    exceltest::ExcelOptions options;
    exceltest::ExcelFixture fixture;
    const std::string pdf = fixture.folder.file("page.pdf");
    cairo_surface_t* surface = cairo_pdf_surface_create(pdf.c_str(), 595.0, 842.0);
    cairo_t* cr = cairo_create(surface);
    const struct {
        const char* text;
        const char* face;
        cairo_font_slant_t slant;
        cairo_font_weight_t weight;
        double size;
        double red;
    } lines[] = {
        // Each look after the first differs from the one before it in one
        // way only; the words open with one letter, whose boxes give the
        // looks one size to the last bit where their sizes are one.
        {"Plain", "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL, 16.0, 0.0},
        {"Painted", "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL, 16.0, 1.0},
        {"Ponderous", "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD, 16.0, 1.0},
        {"Pitched", "DejaVu Sans", CAIRO_FONT_SLANT_OBLIQUE, CAIRO_FONT_WEIGHT_BOLD, 16.0, 1.0},
        {"Prominent", "DejaVu Sans", CAIRO_FONT_SLANT_OBLIQUE, CAIRO_FONT_WEIGHT_BOLD, 32.0, 1.0},
        {"Pointed", "DejaVu Serif", CAIRO_FONT_SLANT_ITALIC, CAIRO_FONT_WEIGHT_BOLD, 32.0, 1.0},
        {"Plain", "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL, 16.0, 0.0},
    };
    double y = 96.0;
    for (const auto& line : lines) {
        cairo_select_font_face(cr, line.face, line.slant, line.weight);
        cairo_set_font_size(cr, line.size);
        cairo_set_source_rgb(cr, line.red, 0.0, 0.0);
        cairo_move_to(cr, 64.0, y);
        cairo_show_text(cr, line.text);
        y += 64.0;
    }
    ASSERT_TRUE(qvtest::finishCairoPdf(surface, cr));

    std::unique_ptr<PDFDoc> doc = pdftest::openPdf(pdf);
    ASSERT_TRUE(doc);
    qv::QVExcelStyle* style = fixture.document->style;
    const int32_t fontsBefore = style->fonts->count();
    qv::QVExcelPage* page = fixture.page({});
    {
        qv::QVExcelPDFPageParser parser(fixture.document.get(), nullptr, nullptr, page);
        parser.scanPage(doc->getPage(1));
    }
    qv::QVArray* runs = page->allRunTextArray;
    ASSERT_EQ(runs->count(), static_cast<int32_t>(std::size(lines)));
    const auto fontOf = [](const qv::QVExcelRunTextProperty* p) {
        auto* font = new qv::QVExcelStyleFont();
        std::snprintf(font->record.name, sizeof font->record.name, "%s", p->fontName->bytes);
        font->record.size = p->fontSize;
        font->record.bold = p->isBold;
        font->record.italic = p->isItalic;
        font->setColor(p->color);
        return font;
    };
    std::vector<qv::QVExcelStyleFont*> looks;
    for (int32_t i = 0; i < runs->count(); ++i) {
        const qv::QVExcelRunText* run = exceltest::runAt(runs, i);
        SCOPED_TRACE(run->text->bytes);
        const std::string name = run->property->fontName->bytes;
        EXPECT_NE(std::string(run->property->familyName->bytes).find(i == 5 ? "Serif" : "Sans"), std::string::npos);
        EXPECT_EQ(name, run->property->comparisonFontName->bytes);
        EXPECT_EQ(run->property->isBold != 0, i >= 2 && i <= 5);
        EXPECT_EQ(run->property->isItalic != 0, i >= 3 && i <= 5);
        EXPECT_EQ(qv::qv_colorComponentByte(run->property->color->red), i >= 1 && i <= 5 ? 255 : 0);
        qv::QVExcelStyleFont* look = fontOf(run->property);
        int32_t registered = 0;
        for (int32_t k = 0; k < style->fonts->count(); ++k)
            registered += static_cast<qv::QVExcelStyleFont*>(style->fonts->objectAtIndex(k))->isEqualToFont(look);
        EXPECT_EQ(registered, 1);
        if (std::none_of(looks.begin(), looks.end(),
                         [look](const qv::QVExcelStyleFont* f) { return f->isEqualToFont(look); }))
            looks.push_back(look);
        else
            look->release();
    }
    // All but the last, the first again.
    EXPECT_EQ(looks.size(), 6u);
    EXPECT_EQ(style->fonts->count(), fontsBefore + static_cast<int32_t>(looks.size()));
    EXPECT_STREQ(exceltest::runAt(runs, 6)->property->fontName->bytes,
                 exceltest::runAt(runs, 0)->property->fontName->bytes);
    for (qv::QVExcelStyleFont* look : looks)
        look->release();
    page->release();
}

// Recognised words come in reading order, by the middle of their boxes: on
// a crooked line a word may come before the one on its left. A word joins
// the run before it only when it touches it or stands to its right within a
// word space, with a blank but for pieces of one figure; words of one line
// inside one ruled cell join whatever sizes the recognition guessed and
// however far apart, words of two cells never.
TEST(ExcelOCRParser, OnlyAWordToTheRightWithinTheGapJoins)
{
    struct Word {
        const char* text;
        float x, y, width; // points
        int32_t pointSize = 12;
        int32_t cellColumn = -1; // of a ruled table; -1 outside one
    };
    const struct {
        const char* name;
        std::vector<Word> words;
        std::vector<std::string> runs;
    } cases[] = {
        {"a word left of the one before", {{"Item", 40, 100.4f, 25}, {"Share", 150, 100, 30}}, {"Share", "Item"}},
        {"a word within a space to the right", {{"Unit", 40, 100, 22}, {"price", 66, 100, 28}}, {"Unit price"}},
        {"touching pieces", {{"27,", 40, 100, 16}, {"569", 56.5f, 100, 18}}, {"27,569"}},
        {"touching words", {{"of", 40, 100, 9}, {"bricolage", 50.5f, 100, 40}}, {"of bricolage"}},
        {"a word far to the right", {{"Meadow", 40, 100, 40}, {"89%", 150, 100, 20}}, {"Meadow", "89%"}},
        {"a day read smaller than its month", {{"15", 40, 100, 10, 9}, {"March", 53, 100, 28, 14}}, {"15", "March"}},
        {"a day read smaller than its month in one ruled cell",
         {{"15", 40, 100, 10, 9, 2}, {"March", 53, 100, 28, 14, 2}, {"2024", 84, 100, 22, 14, 2}},
         {"15 March 2024"}},
        {"words far apart in one ruled cell", {{"Total", 40, 100, 25, 12, 1}, {"due", 110, 100, 18, 12, 1}},
         {"Total due"}},
        {"words of two ruled cells", {{"1001", 40, 100, 20, 12, 1}, {"15", 64, 100, 10, 12, 2}}, {"1001", "15"}},
    };
    for (const auto& c : cases) {
        exceltest::ExcelOptions options;
        exceltest::ExcelFixture fixture;
        qv::QVExcelPage* page = fixture.page({});
        qv::QVExcelPDFPageParserOCR parser(nullptr, nullptr, nullptr, page);
        const float scale = parser.scaleX;
        qv::QVArray* blocks = new qv::QVArray();
        for (const Word& w : c.words) {
            qv::QVAutoreleaseScope pool;
            auto* block = new qv::QVOCRRecognizedBlock(90.0f, qv::kQVOCRBlockKindText,
                                                       qv::QVString::stringWithCString(w.text), 0, w.x * scale,
                                                       w.y * scale, w.width * scale, 12.0f * scale, 2550, 3300);
            block->pointSize = w.pointSize;
            block->cellGrid = w.cellColumn >= 0 ? 0 : -1;
            block->cellRow = w.cellColumn >= 0 ? 1 : 0;
            block->cellColumn = std::max(w.cellColumn, 0);
            blocks->addObject(block);
            block->release();
        }
        parser.QVOCRTesseractAPI_DidRecognizeWordBlocks(nullptr, 0, blocks);
        blocks->release();
        std::vector<std::string> runs;
        for (int32_t i = 0; i < page->allRunTextArray->count(); ++i)
            runs.push_back(exceltest::runAt(page->allRunTextArray, i)->text->bytes);
        EXPECT_EQ(runs, c.runs) << c.name;
        page->release();
    }
}

} // namespace
