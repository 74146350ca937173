// Faces through paperlane-cli: a page LibreOffice set in the TeX Gyre clones
// of Times, Helvetica, Courier and Palatino (tests/fixtures/pdf/
// make-font-fixtures.sh) is written in the standard faces they copy, or in a
// face of the same design, so that LibreOffice sets the round trip's words
// where the page has them; the web page names the generic family after each
// face.
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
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
    const std::string back = "cd " + qvtest::quoted(scratch.path()) + " && timeout 180 soffice -env:UserInstallation=file://"
        + scratch.file("profile") + " --headless --convert-to pdf --outdir back out/texgyre-page.docx > /dev/null 2>&1";
    ASSERT_EQ(qvtest::runCommand(back), 0);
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

} // namespace
