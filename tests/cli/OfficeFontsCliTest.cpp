// Faces of forms, slides and timetables from office programs, through
// paperlane-cli:
// - sans families whose regular weight is named Roman (HelveticaNeueLTStd-
//   Roman, UniversLTStd-Roman, Avenir-Roman) are written in a sans face, not
//   taken for serif faces by the word "Roman" (tests/fixtures/pdf/
//   make-sans-roman-fixtures.sh);
// - a Symbol face whose Unicode map gives its glyphs' private-use codes
//   (U+F02B for "+", as PowerPoint writes SymbolMT) reads as the signs in
//   every format, set in a face that draws them
//   (make-symbol-face-fixtures.sh);
// - a timetable whose cells' text a PDF program narrows with horizontal
//   scaling keeps its rows and its pages in LibreOffice's print of the Word
//   document (the corpus's issue840.pdf, set by tFPDF).
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

const std::string kFixtures = std::string(PAPERLANE_FIXTURES_DIR) + "/pdf/";

const std::set<std::string> kSerifFaces = {"Times New Roman", "Liberation Serif", "DejaVu Serif", "Nimbus Roman",
                                           "Tinos"};

std::string partOf(const std::string& package, const std::string& part)
{
    return qvtest::runAndRead("unzip -p " + qvtest::quoted(package) + " " + qvtest::quoted(part));
}

// The faces of the runs holding more than blanks, each paragraph of the
// Word document's body in order.
std::vector<std::set<std::string>> paragraphFaces(const std::string& docx)
{
    const std::string xml = partOf(docx, "word/document.xml");
    std::vector<std::set<std::string>> paragraphs;
    const std::regex paragraph("<w:p>(.*?)</w:p>");
    // Within one run: a drawing's run names a face and holds no text.
    const std::regex run("<w:r>(?:(?!</w:r>).)*?w:ascii=\"([^\"]*)\"(?:(?!</w:r>).)*?<w:t[^>]*>([^<]*)</w:t>");
    for (auto p = std::sregex_iterator(xml.begin(), xml.end(), paragraph); p != std::sregex_iterator(); ++p) {
        const std::string body = (*p)[1];
        std::set<std::string> faces;
        for (auto r = std::sregex_iterator(body.begin(), body.end(), run); r != std::sregex_iterator(); ++r)
            if ((*r)[2].str().find_first_not_of(' ') != std::string::npos)
                faces.insert((*r)[1]);
        if (!faces.empty())
            paragraphs.push_back(faces);
    }
    return paragraphs;
}

// Each page's words as pdftotext reads them, counted.
std::vector<std::map<std::string, int>> wordsByPage(const std::string& pdf)
{
    const std::string out = qvtest::runAndRead("pdftotext -bbox " + qvtest::quoted(pdf) + " -");
    const std::regex word(">([^<]*)</word>");
    std::vector<std::map<std::string, int>> pages;
    size_t at = 0;
    for (size_t next; (next = out.find("<page ", at)) != std::string::npos; at = next + 1) {
        const size_t end = std::min(out.find("</page>", next), out.size());
        const std::string text = out.substr(next, end - next);
        std::map<std::string, int> words;
        for (auto it = std::sregex_iterator(text.begin(), text.end(), word); it != std::sregex_iterator(); ++it)
            ++words[(*it)[1].str()];
        pages.push_back(words);
    }
    return pages;
}

// How many of the source page's words the printed page holds, of how many.
std::pair<int, int> wordsKept(const std::map<std::string, int>& source, const std::map<std::string, int>& printed)
{
    int words = 0, kept = 0;
    for (const auto& [word, count] : source) {
        const auto found = printed.find(word);
        words += count;
        kept += found == printed.end() ? 0 : std::min(count, found->second);
    }
    return {kept, words};
}

bool haveLibreOffice()
{
    return qvtest::runCommand("command -v soffice > /dev/null && command -v pdftotext > /dev/null") == 0;
}

// Prints `docx` back through LibreOffice and expects `pages` pages, each
// with at least `fewest` words of its page in the PDF and at most `lost`
// of them missing.
void expectPagesKeptInRoundTrip(qvtest::ScratchFolder& scratch, const std::string& pdf, const std::string& name,
                                size_t pages, int fewest, int lost)
{
    ASSERT_EQ(qvtest::convertBackWithLibreOffice(scratch.path(), "out/" + name + ".docx"), 0);
    const std::string printed = scratch.file("back/" + name + ".pdf");
    EXPECT_EQ(qvtest::pdfPageCount(printed), static_cast<int>(pages));
    const auto source = wordsByPage(pdf);
    const auto result = wordsByPage(printed);
    ASSERT_EQ(source.size(), pages);
    for (size_t page = 0; page < source.size() && page < result.size(); ++page) {
        const auto [kept, words] = wordsKept(source[page], result[page]);
        EXPECT_GT(words, fewest) << page;
        EXPECT_GE(kept, words - lost) << "page " << page + 1;
    }
}

} // namespace

TEST(OfficeFontsCli, SansFamiliesWhoseRegularWeightIsNamedRomanStaySans)
{
    qvtest::ScratchFolder scratch("office-fonts-sans");
    std::string messages;
    const std::string docx =
        qvtest::convertWithCli(kFixtures + "writer-sans-roman-faces.pdf", "docx", scratch.file("out"), &messages);
    ASSERT_FALSE(docx.empty()) << messages;
    // One paragraph a face: HelveticaNeueLTStd-Roman, UniversLTStd-Roman,
    // Frutiger-Roman, Avenir-Roman, Optima-Roman, then JansonText-Roman.
    const std::vector<std::set<std::string>> paragraphs = paragraphFaces(docx);
    ASSERT_EQ(paragraphs.size(), 6u);
    for (size_t i = 0; i < paragraphs.size(); ++i) {
        ASSERT_EQ(paragraphs[i].size(), 1u) << i;
        const std::string& face = *paragraphs[i].begin();
        EXPECT_EQ(kSerifFaces.count(face), i == 5 ? 1u : 0u) << "paragraph " << i << ": " << face;
    }
}

// A two-page form set in a face named HelveticaNeueLTStd-Roman and -Bd: the
// Word document names a sans face for every run, and LibreOffice prints it
// on two pages with every word on its page.
TEST(OfficeFontsCli, FormInHelveticaNeueKeepsItsFaceAndPagesInWord)
{
    if (!haveLibreOffice())
        GTEST_SKIP() << "LibreOffice or pdftotext is not installed";
    qvtest::ScratchFolder scratch("office-fonts-form");
    const std::string pdf = kFixtures + "writer-sans-roman-form.pdf";
    std::string messages;
    const std::string docx = qvtest::convertWithCli(pdf, "docx", scratch.file("out"), &messages);
    ASSERT_FALSE(docx.empty()) << messages;
    for (const std::set<std::string>& faces : paragraphFaces(docx))
        for (const std::string& face : faces)
            EXPECT_EQ(kSerifFaces.count(face), 0u) << face;

    expectPagesKeptInRoundTrip(scratch, pdf, "writer-sans-roman-form", 2, 200, 2);
}

// A slide's signs in the Symbol face, named SymbolMT as PowerPoint names it
// and StandardSymbolsPS as Impress does, whose Unicode map gives U+F02B for
// "+" and so on: every format reads the signs, none keeps a private-use
// code, and the Office documents set them in a face that draws them as
// their characters (a face of the Symbol encoding draws "×" as its byte D7,
// a dot).
TEST(OfficeFontsCli, SymbolFacePrivateUseCodesReadAsTheirSigns)
{
    const char* const signs[] = {"Revenue + costs = total", "α", "β", "≤", "π", "∑", "×", "÷", "≠"};
    const std::regex privateUse("\xEF[\x80-\x83][\x80-\xBF]"); // U+F000 to U+F0FF
    qvtest::ScratchFolder scratch("office-fonts-symbol");
    for (const char* name : {"impress-symbolmt-signs", "impress-symbol-signs"}) {
        const std::string pdf = kFixtures + name + ".pdf";
        const std::string out = scratch.file(std::string("out-") + name);
        std::map<std::string, std::string> texts;
        for (const char* format : {"txt", "csv", "xlsx", "html", "docx", "pptx"}) {
            std::string messages;
            const std::string output = qvtest::convertWithCli(pdf, format, out, &messages);
            ASSERT_FALSE(output.empty()) << name << " " << format << ": " << messages;
        }
        const std::string base = out + "/" + name;
        texts["txt"] = qvtest::runAndRead("cat " + qvtest::quoted(base + ".txt"));
        texts["csv"] = qvtest::runAndRead("cat " + qvtest::quoted(base + ".csv") + "/*.csv | iconv -f UTF-16 -t UTF-8");
        texts["xlsx"] = partOf(base + ".xlsx", "xl/sharedStrings.xml");
        texts["html"] = qvtest::runAndRead("cat " + qvtest::quoted(base + ".html/index.html"));
        texts["docx"] = partOf(base + ".docx", "word/document.xml");
        texts["pptx"] = partOf(base + ".pptx", "ppt/slides/slide1.xml");
        for (const auto& [format, text] : texts) {
            // Runs and elements part the line's words.
            const std::string words =
                std::regex_replace(std::regex_replace(text, std::regex("<[^>]*>"), ""), std::regex("\\s+"), " ");
            for (const char* sign : signs)
                EXPECT_NE(words.find(sign), std::string::npos) << name << " " << format << ": " << sign;
            EXPECT_FALSE(std::regex_search(text, privateUse)) << name << " " << format;
            if (format == "docx" || format == "pptx" || format == "xlsx") {
                EXPECT_EQ(text.find("Symbol"), std::string::npos) << name << " " << format;
            }
        }
    }
}

// The festival timetable of the corpus (tFPDF, DejaVu Sans): each entry
// "Korn  19:15 - 20:30 (75min)" is a row of its column, its time narrowed to
// fit the cell by horizontal scaling (Tz 60 to 95). Written at the face's
// own width, narrowed by spacing only, the times wrapped under their names
// in LibreOffice, which draws letters no closer than a sixth of their size:
// rows doubled and Sunday's columns ran onto a third page.
TEST(OfficeFontsCli, TimetableRowsNarrowedByTheirScalingKeepTheirPagesInWord)
{
    const std::string pdf = std::string(PAPERLANE_CORPUS_DIR) + "/layout/issue840.pdf";
    if (!std::filesystem::exists(pdf))
        GTEST_SKIP() << "the corpus is not there";
    if (!haveLibreOffice())
        GTEST_SKIP() << "LibreOffice or pdftotext is not installed";
    qvtest::ScratchFolder scratch("office-fonts-timetable");
    std::string messages;
    const std::string docx = qvtest::convertWithCli(pdf, "docx", scratch.file("out"), &messages);
    ASSERT_FALSE(docx.empty()) << messages;
    // The times are written narrowed as the PDF draws them.
    EXPECT_NE(partOf(docx, "word/document.xml").find("<w:w w:val=\""), std::string::npos);

    expectPagesKeptInRoundTrip(scratch, pdf, "issue840", 2, 600, 5);
    const std::string printed = scratch.file("back/issue840.pdf");
    // Each entry is one line: its time stands on the line of its name.
    const std::string layout = qvtest::runAndRead("pdftotext -f 2 -l 2 -layout " + qvtest::quoted(printed) + " -");
    for (const char* row : {"Korn", "Limp Bizkit", "Killswitch Engage", "Hollywood Undead"})
        EXPECT_TRUE(std::regex_search(layout, std::regex(std::string(row) + " +[0-9]{2}:[0-9]{2} - [0-9]{2}:[0-9]{2} \\(")))
            << row << "\n" << layout;
}
