// Faces through paperlane-cli: a page LibreOffice set in the TeX Gyre clones
// of Times, Helvetica, Courier and Palatino (tests/fixtures/pdf/
// make-font-fixtures.sh) is written in the standard faces they copy, or in a
// face of the same design, so that LibreOffice sets the round trip's words
// where the page has them; the web page names the generic family after each
// face. Text in a font this machine lacks keeps the PDF's width in the face
// LibreOffice draws it in.
#include "convert/CairoPdf.h"
#include "support/TestSupport.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

struct Word {
    std::string text;
    double x = 0, y = 0;
};

std::vector<Word> wordsOf(const std::string& pdf)
{
    const std::string out = qvtest::runAndRead("pdftotext -bbox " + qvtest::quoted(pdf) + " -");
    const std::regex word("xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"[0-9.]+\" yMax=\"[0-9.]+\">([^<]*)</word>");
    std::vector<Word> words;
    for (auto it = std::sregex_iterator(out.begin(), out.end(), word); it != std::sregex_iterator(); ++it)
        words.push_back({(*it)[3], std::stod((*it)[1]), std::stod((*it)[2])});
    return words;
}

// Each paragraph holding text: its text and the faces of its runs.
struct Paragraph {
    std::string text;
    std::set<std::string> faces;
};

std::vector<Paragraph> paragraphsOf(const std::string& documentXML)
{
    std::vector<Paragraph> paragraphs;
    const std::regex paragraph("<w:p>(.*?)</w:p>");
    const std::regex run("<w:r>.*?w:ascii=\"([^\"]*)\".*?<w:t[^>]*>([^<]*)</w:t>");
    for (auto p = std::sregex_iterator(documentXML.begin(), documentXML.end(), paragraph); p != std::sregex_iterator();
         ++p) {
        const std::string body = (*p)[1];
        Paragraph found;
        for (auto r = std::sregex_iterator(body.begin(), body.end(), run); r != std::sregex_iterator(); ++r) {
            const std::string text = (*r)[2];
            found.text += text;
            if (text.find_first_not_of(' ') != std::string::npos)
                found.faces.insert((*r)[1]);
        }
        if (!found.faces.empty())
            paragraphs.push_back(found);
    }
    return paragraphs;
}

TEST(WordFontsCli, CloneFacesAreWrittenAsTheStandardFacesTheyCopy)
{
    if (qvtest::runCommand("command -v soffice > /dev/null && command -v pdftotext > /dev/null") != 0)
        GTEST_SKIP() << "LibreOffice or pdftotext is not installed";
    qvtest::ScratchFolder scratch("word-fonts");
    const std::string pdf = std::string(PAPERLANE_FIXTURES_DIR) + "/pdf/texgyre-page.pdf";
    for (const char* format : {"docx", "html"}) {
        std::string messages;
        ASSERT_FALSE(qvtest::convertWithCli(pdf, format, scratch.file("out"), &messages).empty()) << messages;
    }

    // The title and a paragraph in Heros, eight in Termes, one in Pagella,
    // three code lines in Cursor.
    const std::string xml = qvtest::runAndRead("unzip -p " + qvtest::quoted(scratch.file("out/texgyre-page.docx"))
                                               + " word/document.xml");
    const std::set<std::string> arial{"Arial"}, times{"Times New Roman"}, courier{"Courier New"};
    int prose = 0, code = 0;
    for (const Paragraph& p : paragraphsOf(xml)) {
        if (p.text.find("Keepers of the Northern Light") == 0) {
            EXPECT_EQ(p.faces, arial) << p.text;
        } else if (p.text.find("The keepers") == 0) {
            ++prose;
            if (prose <= 8) {
                EXPECT_EQ(p.faces, times) << p.text;
            } else if (prose == 9) {
                EXPECT_EQ(p.faces, arial) << p.text;
            } else {
                // Palatino's standard face where a face of its metrics is
                // installed, else a serif face of the machine.
                ASSERT_EQ(p.faces.size(), 1u);
                EXPECT_EQ(std::set<std::string>({"Palatino Linotype", "Liberation Serif", "DejaVu Serif"})
                              .count(*p.faces.begin()),
                          1u)
                    << *p.faces.begin();
            }
        } else if (p.text.find("lens &lt;-") == 0 || p.text.find("log(") == 0 || p.text.find("wick &lt;-") == 0) {
            ++code;
            EXPECT_EQ(p.faces, courier) << p.text;
        } else {
            ADD_FAILURE() << "unexpected paragraph " << p.text;
        }
    }
    EXPECT_EQ(prose, 10);
    EXPECT_GE(code, 1);

    const std::string html = qvtest::runAndRead("cat " + qvtest::quoted(scratch.file("out/texgyre-page.html/index.html")));
    for (const char* family : {"'Times New Roman', serif", "'Arial', sans-serif", "'Courier New', monospace"})
        EXPECT_NE(html.find(family), std::string::npos) << family;
    EXPECT_EQ(html.find("'Liberation Sans'"), std::string::npos);

    // LibreOffice sets the words where the page has them: the text is as wide
    // as the source's, so no line breaks elsewhere.
    ASSERT_EQ(qvtest::convertBackWithLibreOffice(scratch.path(), "out/texgyre-page.docx"), 0);
    const std::vector<Word> source = wordsOf(pdf);
    const std::vector<Word> result = wordsOf(scratch.file("back/texgyre-page.pdf"));
    ASSERT_GT(source.size(), 500u);
    size_t next = 0, placed = 0;
    for (const Word& word : source) {
        for (size_t k = next; k < result.size() && k < next + 8; ++k) {
            if (result[k].text != word.text)
                continue;
            if (std::fabs(result[k].x - word.x) <= 6.0 && std::fabs(result[k].y - word.y) <= 6.0)
                ++placed;
            next = k + 1;
            break;
        }
    }
    EXPECT_GT(static_cast<double>(placed) / static_cast<double>(source.size()), 0.9)
        << placed << " of " << source.size();
}

// An invoice names a Chinese face the machine lacks, its letters narrower
// than those of the face fontconfig substitutes, in which LibreOffice draws
// them. The names of a page of ruled cells just wide enough for them wrapped
// there, each row grew by a line and the page's last rows went onto a second
// page. Text of a font the machine lacks is narrowed to the PDF's width, so
// every name stays whole on one line and the page one page.
TEST(WordFontsCli, TextOfAFontTheMachineLacksKeepsItsCellsAndThePage)
{
    if (qvtest::runCommand("command -v soffice > /dev/null && command -v pdftotext > /dev/null") != 0)
        GTEST_SKIP() << "LibreOffice or pdftotext is not installed";
    qvtest::ScratchFolder scratch("word-fonts-lacking");
    const std::string drawn = scratch.file("drawn.pdf");
    constexpr int kRows = 40;
    constexpr double kTop = 72.0, kRowHeight = 15.0, kLeft = 90.0, kPad = 3.0, kFigureWidth = 80.0;
    const char* const kName = "电信服务费";
    // The PDF gives the face's letters four fifths of the em they take in
    // the face LibreOffice draws them in (the width the PDF's font writes).
    constexpr double kNarrowing = 0.8;
    cairo_surface_t* surface = cairo_pdf_surface_create(drawn.c_str(), 612.0, 792.0);
    cairo_t* cr = cairo_create(surface);
    cairo_select_font_face(cr, "WenQuanYi Micro Hei", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 10.0);
    cairo_text_extents_t nameExtents;
    cairo_text_extents(cr, kName, &nameExtents);
    const double nameCell = kNarrowing * nameExtents.x_advance + 2.0 * kPad;
    const std::vector<double> columns{kLeft, kLeft + nameCell, kLeft + nameCell + kFigureWidth};
    cairo_set_line_width(cr, 0.5);
    for (int row = 0; row <= kRows; ++row) {
        cairo_move_to(cr, columns.front(), kTop + row * kRowHeight);
        cairo_line_to(cr, columns.back(), kTop + row * kRowHeight);
    }
    for (double x : columns) {
        cairo_move_to(cr, x, kTop);
        cairo_line_to(cr, x, kTop + kRows * kRowHeight);
    }
    cairo_stroke(cr);
    for (int row = 0; row < kRows; ++row) {
        const double baseline = kTop + row * kRowHeight + 11.0;
        cairo_move_to(cr, columns[0] + kPad, baseline);
        cairo_show_text(cr, kName);
        cairo_move_to(cr, columns[1] + kPad, baseline);
        cairo_show_text(cr, std::to_string(200 + row).c_str());
    }
    ASSERT_TRUE(qvtest::finishCairoPdf(surface, cr));
    // The PDF names the face SimSun (in both fonts cairo writes, the
    // descendant and the descriptors), does not embed it, and gives its
    // letters the narrower width.
    const std::string pdf = scratch.file("invoice.pdf");
    const std::pair<std::string, std::string> rename{"+WenQuanYiMicroHei", "+SimSun"};
    const std::pair<std::string, std::string> unembed{"/FontFile2", "/FontFileX"};
    const std::pair<std::string, std::string> narrow{"      1000\n", "      800\n"};
    ASSERT_TRUE(qvtest::editPdf(drawn, {rename, rename, rename, rename, rename, unembed, unembed, narrow, narrow,
                                        narrow, narrow, narrow},
                                pdf));

    std::string messages;
    const std::string docx = qvtest::convertWithCli(pdf, "docx", scratch.file("out"), &messages);
    ASSERT_FALSE(docx.empty()) << messages;
    ASSERT_EQ(qvtest::convertBackWithLibreOffice(scratch.path(), "out/invoice.docx"), 0);
    const std::string result = scratch.file("back/invoice.pdf");
    EXPECT_EQ(qvtest::pdfPageCount(result), 1);
    int whole = 0;
    for (const Word& word : wordsOf(result))
        whole += word.text == kName ? 1 : 0;
    EXPECT_EQ(whole, kRows);
}

} // namespace
