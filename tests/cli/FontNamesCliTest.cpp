// The font names each output format writes, through paperlane-cli on a PDF
// drawn with cairo at test time: a table set in two families (regular and
// bold) and a fixed-pitch line, whose fonts cairo embeds as subsets
// ("ABCDEF+LiberationSerif"). Every format names the installed face, the one
// the Word document names.
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

namespace {

// The values of the attribute in the part (unzip's text), one each.
std::set<std::string> valuesOf(const std::string& package, const std::string& part, const std::string& pattern)
{
    const std::string xml = qvtest::runAndRead("unzip -p " + qvtest::quoted(package) + " " + qvtest::quoted(part));
    std::set<std::string> values;
    const std::regex re(pattern);
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), re); it != std::sregex_iterator(); ++it)
        values.insert((*it)[1].str());
    return values;
}

bool drawTable(const std::string& path)
{
    cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), 595.0, 842.0);
    cairo_t* cr = cairo_create(surface);
    const char* const rows[][3] = {{"Item", "Share", "Count"},
                                   {"Meadow", "89%", "27,569"},
                                   {"Forest", "7%", "2,113"},
                                   {"Water", "4%", "1,208"}};
    double y = 100.0;
    for (int row = 0; row < 4; ++row) {
        cairo_select_font_face(cr, row == 0 ? "Liberation Sans" : "Liberation Serif", CAIRO_FONT_SLANT_NORMAL,
                               row == 0 ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_font_size(cr, 11.0);
        for (int column = 0; column < 3; ++column) {
            cairo_move_to(cr, 72.0 + 120.0 * column, y);
            cairo_show_text(cr, rows[row][column]);
        }
        cairo_move_to(cr, 66.0, y + 5.0);
        cairo_line_to(cr, 426.0, y + 5.0);
        cairo_stroke(cr);
        y += 18.0;
    }
    cairo_select_font_face(cr, "Liberation Mono", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_move_to(cr, 72.0, y + 30.0);
    cairo_show_text(cr, "x <- table(statef)");
    return qvtest::finishCairoPdf(surface, cr);
}

} // namespace

TEST(FontNamesCli, EveryFormatNamesTheFaceTheWordDocumentNames)
{
    qvtest::ScratchFolder scratch("font-names");
    const std::string pdf = scratch.file("table.pdf");
    ASSERT_TRUE(drawTable(pdf));
    std::string messages;
    const std::string docx = qvtest::convertWithCli(pdf, "docx", scratch.file("out"), &messages);
    ASSERT_FALSE(docx.empty()) << messages;
    const std::string xlsx = qvtest::convertWithCli(pdf, "xlsx", scratch.file("out"), &messages);
    ASSERT_FALSE(xlsx.empty()) << messages;
    const std::string pptx = qvtest::convertWithCli(pdf, "pptx", scratch.file("out"), &messages);
    ASSERT_FALSE(pptx.empty()) << messages;

    const std::set<std::string> word = valuesOf(docx, "word/document.xml", "w:ascii=\"([^\"]*)\"");
    const std::set<std::string> expected = {"Liberation Mono", "Liberation Sans", "Liberation Serif"};
    ASSERT_EQ(word, expected);

    // The workbook's default style keeps its own font beside the cells'.
    std::set<std::string> styles = valuesOf(xlsx, "xl/styles.xml", "<name val=\"([^\"]*)\"");
    styles.erase("Arial");
    EXPECT_EQ(styles, expected);
    const std::set<std::string> richText = valuesOf(xlsx, "xl/sharedStrings.xml", "<rFont val=\"([^\"]*)\"");
    for (const std::string& name : richText)
        EXPECT_EQ(expected.count(name), 1u) << name;
    EXPECT_EQ(valuesOf(pptx, "ppt/slides/slide1.xml", "<a:latin typeface=\"([^\"]*)\""), expected);
    EXPECT_EQ(valuesOf(pptx, "ppt/slides/slide1.xml", "<a:cs typeface=\"([^\"]*)\""), expected);
}
