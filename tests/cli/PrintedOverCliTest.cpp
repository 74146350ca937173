// Glyphs printed over other glyphs in TeX Live's manuals, through
// paperlane-cli to every text format: a small label printed over the middle
// of a word keeps the word; an accent printed over its letter reads as the
// accented letter; TeX's copyright sign keeps its c before the year. The
// pages are taken out by tests/fixtures/pdf/make-printed-over-fixtures.sh
// (tex-copyright.pdf by make-tex-glyph-fixtures.sh, tex-marks-after-letters.pdf
// by make-listing-fixtures.sh).
#include "support/OfficeXmlText.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <regex>
#include <string>
#include <utility>
#include <vector>

namespace {

std::string fixture(const char* name)
{
    return std::string(PAPERLANE_FIXTURES_DIR) + "/pdf/" + name;
}

using qvtest::blocksOf;

// The output of one format as the text a reader shows.
std::string readerText(const std::string& format, const std::string& out)
{
    if (format == "txt")
        return qvtest::readFile(out);
    if (format == "docx")
        return blocksOf(qvtest::packageEntry(out, "word/document.xml"), "w:p", "w:t");
    if (format == "xlsx")
        return blocksOf(qvtest::packageEntry(out, "xl/sharedStrings.xml"), "si", "t");
    if (format == "pptx") {
        std::string slides;
        for (int n = 1; n <= 3; ++n)
            slides += blocksOf(qvtest::packageEntry(out, "ppt/slides/slide" + std::to_string(n) + ".xml"), "a:p", "a:t");
        return slides;
    }
    if (format == "csv") {
        // A folder of one file a sheet, UTF-8 or UTF-16.
        std::string sheets;
        for (const auto& entry : std::filesystem::directory_iterator(out)) {
            const std::string bytes = qvtest::readFile(entry.path().string());
            const bool wide = bytes.size() >= 2 && ((bytes[0] == '\xff' && bytes[1] == '\xfe') ||
                                                    (bytes[0] == '\xfe' && bytes[1] == '\xff'));
            sheets += wide ? qvtest::runAndRead("iconv -f UTF-16 -t UTF-8 " + qvtest::quoted(entry.path().string()))
                           : bytes;
        }
        return sheets;
    }
    std::string html = qvtest::readFile(out + "/index.html");
    html = std::regex_replace(html, std::regex("<style[\\s\\S]*?</style>"), "");
    html = std::regex_replace(html, std::regex("</p>|</div>|<br ?/?>|</h[1-6]>|</li>|</td>"), "\n");
    return qvtest::unescapedXml(std::regex_replace(html, std::regex("<[^>]*>"), ""));
}

// The text without tikz-qtree's "." labels, its blanks one space each.
std::string withoutLabels(const std::string& text)
{
    return std::regex_replace(std::regex_replace(text, std::regex("\\."), " "), std::regex("\\s+"), " ");
}

size_t occurrences(const std::string& text, const std::string& word)
{
    size_t n = 0;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1))
        ++n;
    return n;
}

// `pdf` converted by paperlane-cli to `format`, read as its reader shows it
// (empty, the failure recorded, when the conversion made nothing).
std::string convertedText(qvtest::ScratchFolder& scratch, const char* pdf, const char* format)
{
    std::string messages;
    const std::string out =
        qvtest::convertWithCli(fixture(pdf), format, scratch.file(std::string(pdf) + "." + format), &messages);
    EXPECT_FALSE(out.empty()) << messages;
    return out.empty() ? std::string() : readerText(format, out);
}

struct Case {
    const char* pdf;
    // Each phrase and how often at least it reads (blanks any white space).
    std::vector<std::pair<std::string, size_t>> shown;
    // Texts that never read.
    std::vector<std::string> misread;
    // Whether the phrases are looked for in the text without "." labels.
    bool dropLabels = false;
    // Phrases of words on one line of the page, which sheets and slides
    // part into cells and boxes where a tree's leaves stand apart.
    std::vector<std::string> inLine = {};
};

TEST(PrintedOverCli, TextPrintedOverOtherTextKeepsBothAndAccentsJoinTheirLetters)
{
    const std::vector<Case> cases = {
        // The leaves' words under a "." label (and "reverse" once more in
        // the tree's code beside it); the Arabic leaf in its presentation
        // forms, the code's in its letters.
        {"tikz-qtree-labels.pdf",
         {{"reverse", 2}, {"\xef\xbb\xb0\xef\xbb\xa0\xef\xbb\x8b", 1}},
         {},
         true,
         {"this is a noun phrase"}},
        // OT1 umlauts: a spacing diaeresis printed over u, raised over U.
        {"schwalbe-accents.pdf",
         {{"Der \xc3\xbc" "bergebene Wert wird in das Inhaltsverzeichnis \xc3\xbc" "bernommen.", 1},
          {"erstellte \xc3\x9c" "berschrift.", 1},
          {"f\xc3\xbc" "r Berichte", 1}},
         {"\xc2\xa8"}},
        // Vector arrows (U+20D7) follow their letters.
        {"pst-3dplot-vectors.pdf",
         {{"m\xe2\x83\x97 is the center, u\xe2\x83\x97 and v\xe2\x83\x97 the directions vectors", 1},
          {"= m\xe2\x83\x97 + cos", 1}},
         {"\xe2\x83\x97m", "\xe2\x83\x97u"}},
        // Combining acutes a Unicode engine set after their letters, with
        // no advance, a little past the letter or over the next one's
        // start: each stays after its own letter.
        {"tex-marks-after-letters.pdf",
         {{"\xd1\x81\xd0\xbe\xd0\xb2\xd1\xa3\xcc\x81\xd1\x82\xd1\x8a", 1},
          {"\xd0\xbc\xea\x99\x8b\xcc\x81\xd0\xb6\xd1\x8a", 1},
          {"\xd0\xb6\xd0\xb5\xcc\x81\xd0\xbd\xd1\x8a", 1}},
         {"\xd1\x82\xcc\x81\xd1\x8a", "\xd0\xb6\xcc\x81\xd1\x8a", "\xd0\xbd\xcc\x81\xd1\x8a"}},
        // TeX's copyright sign: the c printed in the circle keeps its place.
        {"tex-copyright.pdf", {{"c\xe2\x97\xaf" "2006 John Pate", 1}}, {}},
    };
    qvtest::ScratchFolder scratch("printed-over");
    for (const Case& c : cases) {
        for (const char* format : {"txt", "docx", "html", "xlsx", "csv", "pptx"}) {
            SCOPED_TRACE(std::string(c.pdf) + " " + format);
            const std::string read = convertedText(scratch, c.pdf, format);
            const std::string text = std::regex_replace(c.dropLabels ? withoutLabels(read) : read,
                                                        std::regex("\\s+"), " ");
            for (const auto& [phrase, least] : c.shown)
                EXPECT_GE(occurrences(text, phrase), least) << phrase << "\n" << read;
            const std::string f = format;
            if (f != "xlsx" && f != "pptx") {
                for (const std::string& phrase : c.inLine)
                    EXPECT_NE(text.find(phrase), std::string::npos) << phrase << "\n" << read;
            }
            for (const std::string& wrong : c.misread)
                EXPECT_EQ(text.find(wrong), std::string::npos) << wrong << "\n" << read;
        }
    }
}

// Phrases that read in this order, each after the one before (blanks any
// white space).
struct OrderCase {
    const char* pdf;
    std::vector<std::string> inOrder;
    std::vector<std::string> misread;
};

TEST(PrintedOverCli, MarksOverLettersLeaveColumnsAndRowsInReadingOrder)
{
    const std::vector<OrderCase> cases = {
        // Two columns whose rows stand at other heights left and right, a
        // tilde printed over H and the page number centred under both: the
        // left column reads down to its end before the right one starts, the
        // page number last.
        {"hepnames-columns.pdf",
         {"\\Ppimp \xe2\x87\x92 \xcf\x80\xe2\x88\x93 \xe2\x80\xa2 \\Ppiplus",
          "\\PDstar \xe2\x87\x92 D\xe2\x88\x97 \xe2\x80\xa2 \\APD \xe2\x87\x92 D \xe2\x80\xa2 \\APDzero",
          "\\PDs \xe2\x87\x92 Ds \xe2\x80\xa2 \\PDsminus", "\\PSHiggs \xe2\x87\x92 H\xcc\x83 \xe2\x80\xa2 \\PSHiggsino",
          "\\PSHiggsinominus \xe2\x87\x92 H\xcc\x83\xe2\x88\x92 5"},
         {}},
        // Long arrows over words beside an arrow over a letter: each word
        // keeps its place after the one before it.
        {"mp3d-arrows.pdf",
         {"If", "b\xe2\x83\x97 is", "axis/\xe2\x80\x96", "axis\xe2\x80\x96,"},
         {"axis\xe2\x80\x96,axis/"}},
        // An arrow over a figure's label, the label cut where an axis ends
        // beside it: the arrow stays with its letter.
        {"xpicture-vectors.pdf",
         {"u\xe2\x83\x97" "1 = (1, 0) and u\xe2\x83\x97" "2 = (1/2, 1/2)"},
         {"u1", " \xe2\x83\x97", "\xe2\x83\x97u"}},
    };
    qvtest::ScratchFolder scratch("printed-over-order");
    for (const OrderCase& c : cases) {
        for (const char* format : {"txt", "docx", "html"}) {
            SCOPED_TRACE(std::string(c.pdf) + " " + format);
            const std::string read = convertedText(scratch, c.pdf, format);
            const std::string text = std::regex_replace(read, std::regex("\\s+"), " ");
            size_t from = 0;
            for (const std::string& phrase : c.inOrder) {
                const size_t at = text.find(phrase, from);
                EXPECT_NE(at, std::string::npos) << phrase << "\n" << read;
                if (at != std::string::npos)
                    from = at + phrase.size();
            }
            for (const std::string& wrong : c.misread)
                EXPECT_EQ(text.find(wrong), std::string::npos) << wrong << "\n" << read;
        }
    }
}

// The words of the first page of a PDF with their left edges and baselines
// (pdftotext's boxes; the bottom of a word's box stands for its baseline).
struct PlacedWord {
    std::string text;
    double left;
    double bottom;
};
std::vector<PlacedWord> wordsOfFirstPage(const std::string& pdf)
{
    const std::string boxes = qvtest::runAndRead("pdftotext -f 1 -l 1 -bbox " + qvtest::quoted(pdf) + " -");
    const std::regex word("<word xMin=\"([0-9.]+)\" yMin=\"[0-9.]+\" xMax=\"[0-9.]+\" yMax=\"([0-9.]+)\">([^<]*)</word>");
    std::vector<PlacedWord> words;
    for (auto it = std::sregex_iterator(boxes.begin(), boxes.end(), word); it != std::sregex_iterator(); ++it)
        words.push_back({(*it)[3].str(), std::stod((*it)[1].str()), std::stod((*it)[2].str())});
    return words;
}

// A tree's leaves under "." labels, each label printed over the middle of
// its leaf: in Word a leaf opening a stretch of the line after a wide gap
// stands where the page has it, not half its width on (the first tree's
// right-hand "tree" then ran past its column and wrapped under the other
// "tree" in LibreOffice).
TEST(PrintedOverCli, LeavesUnderLabelsKeepTheirPlacesInWord)
{
    if (qvtest::runCommand("command -v soffice > /dev/null && command -v pdftotext > /dev/null") != 0)
        GTEST_SKIP() << "LibreOffice or pdftotext is not installed";
    qvtest::ScratchFolder scratch("printed-over-word");
    std::string messages;
    const std::string docx =
        qvtest::convertWithCli(fixture("tikz-qtree-labels.pdf"), "docx", scratch.file("out"), &messages);
    ASSERT_FALSE(docx.empty()) << messages;
    ASSERT_EQ(qvtest::convertBackWithLibreOffice(scratch.path(), "out/tikz-qtree-labels.docx"), 0);
    // The leaves' row: the "tall" furthest left (the code beside the figure
    // has one too), and the "tree" furthest right on its row in the figure
    // (left of the code, which starts past the middle of the page).
    auto leafRow = [](const std::vector<PlacedWord>& words) {
        const PlacedWord* tall = nullptr;
        for (const PlacedWord& w : words)
            if (w.text.find("tall") != std::string::npos && (!tall || w.left < tall->left))
                tall = &w;
        double rightTree = -1.0;
        for (const PlacedWord& w : words)
            if (tall && w.text.find("tree") != std::string::npos && std::abs(w.bottom - tall->bottom) < 4.0 &&
                w.left < 300.0)
                rightTree = std::max(rightTree, w.left);
        return std::make_pair(tall ? tall->left : -1.0, rightTree);
    };
    const auto [sourceTall, sourceTree] = leafRow(wordsOfFirstPage(fixture("tikz-qtree-labels.pdf")));
    const auto [printedTall, printedTree] =
        leafRow(wordsOfFirstPage(scratch.file("back/tikz-qtree-labels.pdf")));
    ASSERT_GT(sourceTree, sourceTall + 100.0);
    ASSERT_GE(printedTall, 0.0);
    EXPECT_NEAR(printedTree - printedTall, sourceTree - sourceTall, 8.0)
        << "the right-hand leaf of the first tree left its place on the leaves' row";
}

} // namespace
