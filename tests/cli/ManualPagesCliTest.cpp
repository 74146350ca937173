// Pages of manuals and papers through paperlane-cli to .docx and .txt, and
// the .docx back through LibreOffice: a page pdfTeX set in the Computer
// Modern faces, a page Writer set in Latin Modern, one with formulas in TeX
// Gyre Termes Math (tests/fixtures/pdf/make-tex-fixtures.sh), and an API
// page Chromium printed with a listing in a grey box
// (make-browser-fixtures.sh). Faces keep the weight and slant their names
// give, the letters of formulas are drawn, and each line of a listing stays
// a line of its own.
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct TextRun {
    std::string text;
    std::string face;
    bool bold = false;
    bool italic = false;
};

std::string unescaped(std::string text)
{
    for (const auto& [entity, character] : std::vector<std::pair<std::string, std::string>>{
             {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}}) {
        for (size_t at = text.find(entity); at != std::string::npos; at = text.find(entity, at + 1))
            text.replace(at, entity.size(), character);
    }
    return text;
}

std::string squeezed(const std::string& text)
{
    std::istringstream words(text);
    std::string word, result;
    while (words >> word)
        result += (result.empty() ? "" : " ") + word;
    return result;
}

// The body's paragraphs (those of text boxes left out), each as its runs.
std::vector<std::vector<TextRun>> paragraphsOf(const std::string& package)
{
    const std::string xml = qvtest::runAndRead("unzip -p " + qvtest::quoted(package) + " word/document.xml");
    const std::regex paragraph("<w:p>(.*?)</w:p>");
    const std::regex run("<w:r>(.*?)</w:r>");
    const std::regex text("<w:t[^>]*>([^<]*)</w:t>");
    const std::regex face("w:ascii=\"([^\"]*)\"");
    std::vector<std::vector<TextRun>> paragraphs;
    for (auto p = std::sregex_iterator(xml.begin(), xml.end(), paragraph); p != std::sregex_iterator(); ++p) {
        const std::string body = (*p)[1];
        if (body.find("txbxContent") != std::string::npos)
            continue;
        std::vector<TextRun> runs;
        for (auto r = std::sregex_iterator(body.begin(), body.end(), run); r != std::sregex_iterator(); ++r) {
            const std::string inside = (*r)[1];
            TextRun found;
            for (auto t = std::sregex_iterator(inside.begin(), inside.end(), text); t != std::sregex_iterator(); ++t)
                found.text += unescaped((*t)[1]);
            std::smatch name;
            if (std::regex_search(inside, name, face))
                found.face = name[1];
            found.bold = inside.find("<w:b/>") != std::string::npos;
            found.italic = inside.find("<w:i/>") != std::string::npos;
            // Runs of one style are read as one (the writer gives each
            // word a run of its own).
            if (!runs.empty() && runs.back().face == found.face && runs.back().bold == found.bold
                && runs.back().italic == found.italic)
                runs.back().text += found.text;
            else if (!found.text.empty())
                runs.push_back(found);
        }
        if (!runs.empty())
            paragraphs.push_back(runs);
    }
    return paragraphs;
}

std::string textOf(const std::vector<TextRun>& paragraph)
{
    std::string text;
    for (const TextRun& run : paragraph)
        text += run.text;
    return squeezed(text);
}

// The runs of the document whose text holds the words (blanks squeezed).
std::vector<TextRun> runsHolding(const std::vector<std::vector<TextRun>>& paragraphs, const std::string& words)
{
    std::vector<TextRun> found;
    for (const auto& paragraph : paragraphs)
        for (const TextRun& run : paragraph)
            if (squeezed(run.text).find(words) != std::string::npos)
                found.push_back(run);
    return found;
}

std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(squeezed(line));
    return lines;
}

bool holdsLine(const std::vector<std::string>& lines, const std::string& wanted)
{
    for (const std::string& line : lines)
        if (line == wanted)
            return true;
    return false;
}

const char* const kFixtures[] = {"tex-manual", "lm-page", "math-page", "browser-listing"};

// The listings of the fixtures, each line as the page shows it.
const std::vector<std::string> kListingLines = {
    "\\begin{tabular}{lll}",
    "alpha & 0.05 & the level of the test, the chance of a false alarm in a trial \\\\",
    "beta & 0.20 & the chance of missing a real effect \\\\",
    "\\end{tabular}",
    "install.packages(c(\"boot\", \"cluster\", \"mgcv\"), lib = \"/usr/lib/R/site-library\")",
    "library(boot)",
    "x <- rnorm(100)",
    "remove.packages(c(\"boot\", \"cluster\", \"mgcv\"), lib = \"/usr/lib/R/site-library/\")",
};
const std::vector<std::string> kBrowserListingLines = {
    "// If `dir`, `root` and `base` are provided,",
    "// `${dir}${path.sep}${base}`",
    "// will be returned. `root` is ignored.",
    "path.format({",
    "root: '/ignored',",
    "});",
    "// Returns: '/home/user/dir/file.txt'",
};

// The fixtures converted once (LibreOffice takes its time): the .docx and
// .txt in out/, the round trips in back/.
struct Converted {
    qvtest::ScratchFolder scratch{"manual-pages"};
    std::string messages;
    bool ok = false;

    Converted()
    {
        std::string files;
        for (const char* name : kFixtures) {
            const std::string pdf = std::string(PAPERLANE_FIXTURES_DIR) + "/pdf/" + name + ".pdf";
            for (const char* format : {"docx", "txt"})
                if (qvtest::convertWithCli(pdf, format, scratch.file("out"), &messages).empty())
                    return;
            files += std::string(" out/") + name + ".docx";
        }
        ok = qvtest::convertBackWithLibreOffice(scratch.path(), files) == 0;
    }
    std::string out(const std::string& name) const { return scratch.file("out/" + name); }
    std::string back(const std::string& name) const { return scratch.file("back/" + name); }
};

void checkTeXFacesKeepTheWeightAndSlantOfTheirNames(const Converted& c)
{
    const auto tex = paragraphsOf(c.out("tex-manual.docx"));
    const auto lm = paragraphsOf(c.out("lm-page.docx"));
    struct Case {
        const std::vector<std::vector<TextRun>>* document;
        const char* words;
        bool bold;
        bool italic;
    };
    const Case cases[] = {
        {&tex, "Note:", true, false},                                     // CMB10
        {&tex, "Chapter 2: Installing packages", false, true},            // CMSL10
        {&tex, "The library named first is the one used for", false, true}, // CMSL10
        {&tex, "2.1 Setting up a package library", true, false},          // CMBX12
        {&tex, "longer example", true, false},                            // CMBX10
        {&tex, "source", false, true},                                    // CMTI10
        {&tex, "Packages are installed into a library", false, false},    // CMR10
        {&lm, "Definition.", true, false},                                // LMRomanDemi10
        {&lm, "Two rotations made one after the other", false, true},     // LMRomanSlant10
        {&lm, "A rotation of the plane", false, false},                   // LMRoman10
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.words);
        const std::vector<TextRun> runs = runsHolding(*row.document, row.words);
        EXPECT_FALSE(runs.empty());
        for (const TextRun& run : runs) {
            EXPECT_EQ(run.bold, row.bold) << run.text;
            EXPECT_EQ(run.italic, row.italic) << run.text;
        }
    }
    // The bold heading is set in the serif of the text, not in a wider face
    // of its own.
    const std::vector<TextRun> heading = runsHolding(tex, "2.1 Setting up a package library");
    const std::vector<TextRun> text = runsHolding(tex, "Packages are installed into a library");
    ASSERT_FALSE(heading.empty());
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(heading.front().face, text.front().face);

    // LibreOffice draws them in the bold and italic cuts.
    const std::string fonts = qvtest::runAndRead("pdffonts " + qvtest::quoted(c.back("tex-manual.pdf")));
    EXPECT_NE(fonts.find("Bold"), std::string::npos) << fonts;
    EXPECT_NE(fonts.find("Italic"), std::string::npos) << fonts;
}

// The darkest grey (0 black to 1 white) pdftoppm draws in the box (points)
// of the PDF's first page; 1 when it draws nothing there.
double darkestIn(const std::string& pdf, double x0, double y0, double x1, double y1, const std::string& scratch)
{
    constexpr double kScale = 100.0 / 72.0;
    const auto pixels = [](double points) { return std::to_string(static_cast<int>(points * kScale)); };
    const std::string crop = scratch + "-crop";
    if (qvtest::runCommand("pdftoppm -r 100 -gray -f 1 -l 1 -singlefile -x " + pixels(x0) + " -y " + pixels(y0) +
                           " -W " + pixels(x1 - x0 + 1) + " -H " + pixels(y1 - y0 + 1) + " " + qvtest::quoted(pdf) +
                           " " + qvtest::quoted(crop))
        != 0)
        return 1.0;
    const std::string darkest =
        qvtest::runAndRead("convert " + qvtest::quoted(crop + ".pgm") + " -format '%[fx:minima]' info:");
    return darkest.empty() ? 1.0 : std::stod(darkest);
}

void checkLettersOfFormulasAreDrawn(const Converted& c)
{
    // Mathematical italic alpha, omega, pi and x: a reader draws nothing for
    // them in a text face, which lacks them, though its text still holds
    // them. Each word made of them must leave ink where it stands.
    const std::string boxes = qvtest::runAndRead("pdftotext -bbox -f 1 -l 1 " + qvtest::quoted(c.back("math-page.pdf")) +
                                                 " -");
    const std::regex word("xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>");
    std::set<std::string> seen;
    for (auto it = std::sregex_iterator(boxes.begin(), boxes.end(), word); it != std::sregex_iterator(); ++it) {
        const std::string text = (*it)[5];
        for (const char* letter : {"\xF0\x9D\x9B\xBC", "\xF0\x9D\x9C\x94", "\xF0\x9D\x9C\x8B", "\xF0\x9D\x91\xA5"}) {
            if (text != letter)
                continue;
            seen.insert(letter);
            EXPECT_LT(darkestIn(c.back("math-page.pdf"), std::stod((*it)[1]), std::stod((*it)[2]),
                                std::stod((*it)[3]), std::stod((*it)[4]), c.back("letter")),
                      0.5)
                << text << " at " << (*it)[1];
        }
    }
    EXPECT_EQ(seen.size(), 4u) << boxes;
    // Set in a face of their own, they are runs of their own: the blanks
    // between them and the words around them stay in the text and the
    // Word document alike.
    const std::string sentence = "where \xF0\x9D\x9B\xBC and \xF0\x9D\x9C\x94 are the angles of the first two and "
                                 "\xF0\x9D\x91\xA5 is the angle of the third";
    EXPECT_NE(qvtest::readFile(c.out("math-page.txt")).find(sentence), std::string::npos);
    bool inWord = false;
    for (const auto& paragraph : paragraphsOf(c.out("math-page.docx")))
        inWord = inWord || textOf(paragraph).find(sentence) != std::string::npos;
    EXPECT_TRUE(inWord);
}

void checkListingLinesStayLines(const Converted& c)
{
    struct Document {
        const char* name;
        const std::vector<std::string>* lines;
    };
    for (const Document& d : {Document{"tex-manual", &kListingLines}, Document{"browser-listing", &kBrowserListingLines}}) {
        SCOPED_TRACE(d.name);
        std::vector<std::string> paragraphs;
        for (const auto& paragraph : paragraphsOf(c.out(std::string(d.name) + ".docx")))
            paragraphs.push_back(textOf(paragraph));
        const std::vector<std::string> text = linesOf(qvtest::readFile(c.out(std::string(d.name) + ".txt")));
        // LibreOffice sets each line as the page does: no line's end moves to
        // the start of the next.
        const std::vector<std::string> roundTrip =
            linesOf(qvtest::runAndRead("pdftotext " + qvtest::quoted(c.back(std::string(d.name) + ".pdf")) + " -"));
        for (const std::string& line : *d.lines) {
            EXPECT_TRUE(holdsLine(paragraphs, line)) << "docx: " << line;
            EXPECT_TRUE(holdsLine(text, line)) << "txt: " << line;
            EXPECT_TRUE(holdsLine(roundTrip, line)) << "round trip: " << line;
        }
    }
    // The text after a box of one line of code is a paragraph of its own.
    bool after = false;
    for (const auto& paragraph : paragraphsOf(c.out("tex-manual.docx")))
        after = after || textOf(paragraph).rfind("after which the library holds", 0) == 0;
    EXPECT_TRUE(after);
}

TEST(ManualPagesCli, FacesFormulasAndListingsKeepTheirLookInTheRoundTrip)
{
    if (qvtest::runCommand("command -v soffice > /dev/null && command -v pdftotext > /dev/null") != 0)
        GTEST_SKIP() << "LibreOffice or pdftotext is not installed";
    const Converted converted;
    ASSERT_TRUE(converted.ok) << converted.messages;
    {
        SCOPED_TRACE("TeX faces keep the weight and slant of their names");
        checkTeXFacesKeepTheWeightAndSlantOfTheirNames(converted);
    }
    {
        SCOPED_TRACE("the letters of formulas are drawn");
        checkLettersOfFormulasAreDrawn(converted);
    }
    {
        SCOPED_TRACE("listing lines stay lines");
        checkListingLinesStayLines(converted);
    }
}

} // namespace
