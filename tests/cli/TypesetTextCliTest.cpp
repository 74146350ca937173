// Text set by groff and TeX through paperlane-cli: the gaps ghostscript
// writes between words as moves after font changes and as the character
// spacing of short strings part the words in every format; a contents page
// gropdf set keeps its titles' letters apart in Word (the round trip read
// back by pdftotext); the symbols of TeX's math faces keep their characters,
// with or without a Unicode map; words of two faces keep their lines. The
// PDFs are made by tests/fixtures/pdf/make-groff-fixtures.sh,
// make-tex-math-fixture.sh, make-tex-lines-fixture.sh,
// make-tex-glyph-fixtures.sh, make-document-page-fixtures.sh and
// make-two-face-fixtures.sh and make-stacked-lines-fixtures.sh.
#include "support/OfficeXmlText.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

std::string fixture(const char* name)
{
    return std::string(PAPERLANE_FIXTURES_DIR) + "/pdf/" + name;
}

using qvtest::blocksOf;

// A .txt file, a .docx package or a web site's folder as the text a reader
// shows: the web page's text without its tags, a line ending at each of
// `htmlBreaks`.
std::string readerText(const std::string& format, const std::string& out, const char* htmlBreaks)
{
    if (format == "txt")
        return qvtest::readFile(out);
    if (format == "docx")
        return blocksOf(qvtest::packageEntry(out, "word/document.xml"), "w:p", "w:t");
    std::string html = qvtest::readFile(out + "/index.html");
    html = std::regex_replace(html, std::regex("<style[\\s\\S]*?</style>"), "");
    html = std::regex_replace(html, std::regex(htmlBreaks), "\n");
    return qvtest::unescapedXml(std::regex_replace(html, std::regex("<[^>]*>"), ""));
}

// The PDF in each text format, each as the text a reader shows.
std::vector<std::pair<std::string, std::string>> convertToEveryFormat(const std::string& pdf,
                                                                      const qvtest::ScratchFolder& scratch)
{
    std::vector<std::pair<std::string, std::string>> texts;
    for (const char* format : {"txt", "docx", "html", "pptx", "xlsx"}) {
        std::string messages;
        const std::string out = qvtest::convertWithCli(pdf, format, scratch.file(format), &messages);
        EXPECT_FALSE(out.empty()) << format << ": " << messages;
        const std::string f = format;
        if (f == "pptx") {
            std::string slides;
            for (int n = 1; n <= 3; ++n)
                slides += blocksOf(qvtest::packageEntry(out, "ppt/slides/slide" + std::to_string(n) + ".xml"), "a:p", "a:t");
            texts.emplace_back(f, slides);
        } else if (f == "xlsx") {
            texts.emplace_back(f, blocksOf(qvtest::packageEntry(out, "xl/sharedStrings.xml"), "si", "t"));
        } else {
            texts.emplace_back(f, readerText(f, out, "</p>|</div>|<br ?/?>|</h[1-6]>|</li>|</td>"));
        }
    }
    return texts;
}

// Words in a row, the blanks between them any run of white space.
bool holds(const std::string& text, const std::string& words)
{
    std::string pattern;
    for (char c : words) {
        if (c == ' ')
            pattern += "\\s+";
        else if (std::string("()[].,;?*+|\\^$").find(c) != std::string::npos)
            pattern += std::string("\\") + c;
        else
            pattern += c;
    }
    return std::regex_search(text, std::regex(pattern));
}

std::vector<std::string> wordsOf(const std::string& text)
{
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}

// groff's words, each pair of them set with a gap that ghostscript writes as
// a move after a font change or as the character spacing of a short string.
TEST(TypesetTextCli, WordGapsOfGroffPagesPartWordsInEveryFormat)
{
    qvtest::ScratchFolder scratch("typeset-words");
    const std::string pdf = fixture("groff-words.pdf");
    // Short enough to stay within one cell of the workbook.
    const char* const phrases[] = {
        "In roff, the output targets",
        "A device can be",
        "a printer, or a",
        "option \xe2\x88\x92" "T.",
        "run before any other preprocessor.",
        "(or \xe2\x88\x92" "D) option",
        "For example, to pipe output",
        "(pre)view a document.",
        "\xe2\x8c\xa9nnn\xe2\x8c\xaa is a line number.",
        "it a list of",
        "or give it a radius;",
        "Normally, the path",
        "a file, groff, but it adds many extensions.",
        "a new version of which",
        "Verbose output of all",
        "Very Awkward To Ignore.",
    };
    for (const auto& [format, text] : convertToEveryFormat(pdf, scratch)) {
        SCOPED_TRACE(format);
        for (const char* phrase : phrases)
            EXPECT_TRUE(holds(text, phrase)) << phrase << "\n" << text;
        // A list's tag stays apart from its text, also where a tab's gap
        // parts them (the workbook gives each a cell of its own).
        if (format != "xlsx") {
            EXPECT_TRUE(holds(text, "\xe2\x88\x92" "v Verbose")) << text;
        }
    }

    // No word of the text file is two words of pdftotext's reading of the
    // same page run together, and no two are one of its words parted (a
    // pair kerned by negative character spacing, "Ve" of "Verbose").
    const std::vector<std::string> theirs = wordsOf(qvtest::runAndRead("pdftotext " + qvtest::quoted(pdf) + " -"));
    const std::set<std::string> theirWords(theirs.begin(), theirs.end());
    std::set<std::string> joined;
    for (size_t k = 1; k < theirs.size(); ++k)
        if (!theirWords.count(theirs[k - 1] + theirs[k]))
            joined.insert(theirs[k - 1] + theirs[k]);
    const std::vector<std::string> ours = wordsOf(qvtest::readFile(scratch.file("txt/groff-words.txt")));
    const std::set<std::string> ourWords(ours.begin(), ours.end());
    for (size_t k = 0; k < ours.size(); ++k) {
        EXPECT_FALSE(joined.count(ours[k])) << ours[k];
        if (k > 0 && !ourWords.count(ours[k - 1] + ours[k])) {
            EXPECT_FALSE(theirWords.count(ours[k - 1] + ours[k])) << ours[k - 1] << " " << ours[k];
        }
    }
}

// Ghostscript draws a manual page's header, "WORDS(1) Fixtures WORDS(1)",
// as strings whose blanks word spacing stretches by 167 points: Word got
// the header as one run spaced out by 12.75 points a letter, which
// LibreOffice set as "W O R D S ( 1 )". The words stay whole and the
// stretched blanks become gaps between them, in Word, on the web page and
// in the text file.
TEST(TypesetTextCli, ManualPageHeadersKeepTheirWordsWhole)
{
    qvtest::ScratchFolder scratch("typeset-header");
    const std::string pdf = fixture("groff-words.pdf");
    const std::string header = "WORDS(1) Fixtures WORDS(1)";
    for (const auto& [format, text] : convertToEveryFormat(pdf, scratch)) {
        // (The workbook gives each of its words a cell.)
        if (format != "xlsx") {
            EXPECT_TRUE(holds(text, header)) << format << "\n" << text;
        }
    }

    // Each header word in a run of its own, no run spacing its letters out.
    const std::string xml = qvtest::packageEntry(scratch.file("docx/groff-words.docx"), "word/document.xml");
    std::smatch first;
    ASSERT_TRUE(std::regex_search(xml, first, std::regex("<w:p>(.*?)</w:p>"))) << xml;
    const std::string paragraph = first[1];
    const std::regex run("<w:r>(.*?)</w:r>");
    std::vector<std::string> words;
    for (auto it = std::sregex_iterator(paragraph.begin(), paragraph.end(), run); it != std::sregex_iterator();
         ++it) {
        const std::string inside = (*it)[1];
        std::smatch found;
        if (std::regex_search(inside, found, std::regex("<w:spacing w:val=\"(-?[0-9]+)\"/>"))) {
            EXPECT_LT(std::stoi(found[1]), 20) << inside;  // a point a letter
        }
        if (std::regex_search(inside, found, std::regex("<w:t(?: [^>]*)?>([^<]*)</w:t>")))
            words.push_back(found[1]);
    }
    EXPECT_EQ(words, (std::vector<std::string>{"WORDS(1)", "Fixtures", "WORDS(1)"})) << paragraph;

    // The web page's header spans keep their letters together too.
    const std::string html = qvtest::readFile(scratch.file("html/groff-words.html") + "/index.html");
    const size_t at = html.find("WORDS(1)");
    ASSERT_NE(at, std::string::npos);
    const std::string line = html.substr(html.rfind("<p", at), html.find("</p>", at) - html.rfind("<p", at));
    const std::regex spacing("letter-spacing: (-?[0-9.]+)rem");
    for (auto it = std::sregex_iterator(line.begin(), line.end(), spacing); it != std::sregex_iterator(); ++it)
        EXPECT_LT(std::stod((*it)[1]), 0.1) << line;

    if (qvtest::runCommand("command -v soffice > /dev/null && command -v pdftotext > /dev/null") != 0)
        GTEST_SKIP() << "LibreOffice or pdftotext is not installed";
    ASSERT_EQ(qvtest::convertBackWithLibreOffice(scratch.path(), "docx/groff-words.docx"), 0);
    const std::string back =
        qvtest::runAndRead("pdftotext " + qvtest::quoted(scratch.file("back/groff-words.pdf")) + " -");
    EXPECT_TRUE(holds(back, header)) << back;
}

// gropdf pads each contents title with blanks that the dot leader is drawn
// over: Word got the overlap as negative letter spacing (-2.6 points a
// letter at 12.5 points) and LibreOffice drew "Anoteonthesetting".
TEST(TypesetTextCli, ContentsTitlesKeepTheirLettersApartInTheRoundTrip)
{
    if (qvtest::runCommand("command -v soffice > /dev/null && command -v pdftotext > /dev/null") != 0)
        GTEST_SKIP() << "LibreOffice or pdftotext is not installed";
    qvtest::ScratchFolder scratch("typeset-contents");
    std::string messages;
    const std::string docx = qvtest::convertWithCli(fixture("groff-contents.pdf"), "docx", scratch.file("out"),
                                                    &messages);
    ASSERT_FALSE(docx.empty()) << messages;
    const std::string xml = qvtest::packageEntry(docx, "word/document.xml");
    const std::regex titleRun("<w:r><w:rPr>((?:(?!</w:rPr>).)*)</w:rPr><w:t>(A note on the setting|About historical "
                              "personnages)</w:t></w:r>");
    int titles = 0;
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), titleRun); it != std::sregex_iterator(); ++it) {
        const std::string properties = (*it)[1];
        std::smatch spacing;
        if (std::regex_search(properties, spacing, std::regex("<w:spacing w:val=\"(-?[0-9]+)\"/>"))) {
            EXPECT_GT(std::stoi(spacing[1]), -10) << (*it)[2] << ": " << properties;
        }
        ++titles;
    }
    EXPECT_EQ(titles, 4) << xml;  // each title on its page and in the contents

    ASSERT_EQ(qvtest::convertBackWithLibreOffice(scratch.path(), "out/groff-contents.docx"), 0);
    const std::string back = qvtest::runAndRead("pdftotext -f 2 -l 2 " +
                                                qvtest::quoted(scratch.file("back/groff-contents.pdf")) + " -");
    EXPECT_TRUE(holds(back, "A note on the setting")) << back;
    EXPECT_TRUE(holds(back, "About historical personnages")) << back;
}

std::vector<std::string> squeezedLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        std::string squeezed;
        for (const std::string& word : wordsOf(line))
            squeezed += (squeezed.empty() ? "" : " ") + word;
        lines.push_back(squeezed);
    }
    return lines;
}

// The text a reader sees in the pdf's output in the format, a line to each
// paragraph or break; empty, with a failure noted, where the run made none.
std::string convertedText(const std::string& pdf, const std::string& format, qvtest::ScratchFolder& scratch)
{
    std::string messages;
    const std::string out = qvtest::convertWithCli(pdf, format, scratch.file(format), &messages);
    if (out.empty()) {
        ADD_FAILURE() << format << ": " << messages;
        return {};
    }
    return readerText(format, out, "</p>|</div>|<br ?/?>");
}

std::string withoutBlanks(std::string text)
{
    text.erase(std::remove_if(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c); }), text.end());
    return text;
}

// The text's lines, each without its blanks.
std::vector<std::string> blanklessLines(const std::string& text)
{
    std::vector<std::string> lines;
    for (const std::string& line : squeezedLines(text))
        lines.push_back(withoutBlanks(line));
    return lines;
}

bool someLineHolds(const std::vector<std::string>& lines, const std::string& words)
{
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& line) { return line.find(words) != std::string::npos; });
}

// A manual's box of syntax (an environment's opening, two entries between
// angle brackets with an ampersand two points from each, its end) and a
// display of cases beside a brace, as pdfLaTeX sets them
// (make-tex-box-fixture.sh). Two lines of the box end together by chance,
// and so do all rows of the cases: they were read as a justified paragraph
// that a reader wraps anew (in LibreOffice the box's joined lines broke
// inside "\begin", the rows ran on into each other), and the joined line
// lost its blank after "&". Each stays a line with its blanks in the text
// file, Word and the web page, and through a LibreOffice round trip, where
// the brace beside the rows keeps its height.
TEST(TypesetTextCli, BoxedLinesAndRowsOfCasesStayLinesWithTheirBlanks)
{
    if (qvtest::runCommand("command -v soffice > /dev/null && command -v pdftotext > /dev/null") != 0)
        GTEST_SKIP() << "LibreOffice or pdftotext is not installed";
    qvtest::ScratchFolder scratch("typeset-boxes");
    const std::string pdf = fixture("tex-boxes.pdf");
    const std::string box[] = {
        "\\begin{dcases} \xe2\x9f\xa8math-column\xe2\x9f\xa9 & \xe2\x9f\xa8math-column\xe2\x9f\xa9 \\end{dcases}",
        "\\begin{dcases*} \xe2\x9f\xa8math-column\xe2\x9f\xa9 & \xe2\x9f\xa8text-column\xe2\x9f\xa9 \\end{dcases*}",
        "\\begin{rcases} \xe2\x9f\xa8math-column\xe2\x9f\xa9 & \xe2\x9f\xa8math-column\xe2\x9f\xa9 \\end{rcases}",
        "\\begin{rcases*} \xe2\x9f\xa8math-column\xe2\x9f\xa9 & \xe2\x9f\xa8text-column\xe2\x9f\xa9 \\end{rcases*}",
        "\\begin{drcases} \xe2\x9f\xa8math-column\xe2\x9f\xa9 & \xe2\x9f\xa8math-column\xe2\x9f\xa9 \\end{drcases}",
        "\\begin{drcases*} \xe2\x9f\xa8math-column\xe2\x9f\xa9 & \xe2\x9f\xa8text-column\xe2\x9f\xa9 \\end{drcases*}",
        "\\begin{cases*} \xe2\x9f\xa8math-column\xe2\x9f\xa9 & \xe2\x9f\xa8text-column\xe2\x9f\xa9 \\end{cases*}",
    };
    const std::string rows[] = {
        "1 \xe2\x88\x92 f if x = red \xe2\x89\xa5 green \xe2\x89\xa5 blue = z",
        "1 + f if x = green \xe2\x89\xa5 red \xe2\x89\xa5 blue = z",
        "3 \xe2\x88\x92 f if x = green \xe2\x89\xa5 blue \xe2\x89\xa5 red = z",
        "3 + f if x = blue \xe2\x89\xa5 green \xe2\x89\xa5 red = z",
        "5 \xe2\x88\x92 f if x = blue \xe2\x89\xa5 red \xe2\x89\xa5 green = z",
        "5 + f if x = red \xe2\x89\xa5 blue > green = z",
    };
    // Each row in a line of its own: one line holds it, and no other row.
    auto eachRowALine = [&rows](const std::vector<std::string>& lines, const auto& form) {
        for (const std::string& row : rows) {
            int holding = 0;
            for (const std::string& line : lines) {
                if (form(line).find(form(row)) == std::string::npos)
                    continue;
                ++holding;
                for (const std::string& other : rows) {
                    if (&other != &row) {
                        EXPECT_EQ(form(line).find(form(other)), std::string::npos) << line;
                    }
                }
            }
            EXPECT_EQ(holding, 1) << row;
        }
    };
    const auto same = [](const std::string& text) { return text; };

    for (const char* format : {"txt", "docx", "html"}) {
        SCOPED_TRACE(format);
        const std::string text = convertedText(pdf, format, scratch);
        const std::vector<std::string> lines = squeezedLines(text);
        // The box's lines as the page shows them, "&" a word of its own.
        for (const std::string& line : box)
            EXPECT_EQ(std::count(lines.begin(), lines.end(), line), 1) << line << "\n" << text;
        eachRowALine(lines, same);
    }

    // LibreOffice sets each of them as a line of the page, and the page
    // holds them all.
    ASSERT_EQ(qvtest::convertBackWithLibreOffice(scratch.path(), "docx/tex-boxes.docx"), 0);
    const std::string back = scratch.file("back/tex-boxes.pdf");
    EXPECT_NE(qvtest::runAndRead("pdfinfo " + qvtest::quoted(back)).find("Pages:           1\n"), std::string::npos);
    std::vector<std::string> roundTrip;
    for (const std::string& line : squeezedLines(qvtest::runAndRead("pdftotext -layout " + qvtest::quoted(back) + " -")))
        roundTrip.push_back(withoutBlanks(line));
    for (const std::string& line : box)
        EXPECT_EQ(std::count(roundTrip.begin(), roundTrip.end(), withoutBlanks(line)), 1) << line;
    eachRowALine(roundTrip, withoutBlanks);
    // The brace, stacked from pieces 1 to 8 points apart, stands no taller
    // than in the PDF: the text under the display stays within two lines
    // of its place (each piece written at least 5 points high pushed it 44
    // points down).
    auto top = [](const std::string& pdf, const std::string& word) {
        const std::string boxes = qvtest::runAndRead("pdftotext -bbox " + qvtest::quoted(pdf) + " -");
        std::smatch found;
        EXPECT_TRUE(std::regex_search(boxes, found, std::regex("yMin=\"([0-9.]+)\"[^>]*>" + word + "<")));
        return found.empty() ? 0.0 : std::stod(found[1]);
    };
    EXPECT_NEAR(top(back, "scheme"), top(pdf, "scheme"), 24.0);
}

// Whether `words` stand in one line of the lines, whole: the line holds
// them with a blank or the line's end on either side.
bool lineHoldsWhole(const std::string& line, const std::string& words)
{
    for (size_t at = line.find(words); at != std::string::npos; at = line.find(words, at + 1)) {
        const size_t end = at + words.size();
        if ((at == 0 || line[at - 1] == ' ') && (end == line.size() || line[end] == ' '))
            return true;
    }
    return false;
}

// Lines pdfLaTeX sets (make-tex-lines-fixture.sh) stay whole lines of the
// text file, Word and the web page: the rows of a display of cases beside
// one brace glyph reaching over both ran into one line, "f(x) = {
// 0sin(x)/x otherwiseifx=0"; lines of 4-point print one pitch apart, whose
// boxes reach over the next line, ran on, "legal noticesmall print", as did
// a frame's three lines, "framed noteSecond line"; the figures of a proof
// sheet's cells, small print in text boxes of their own, were cut at each
// brace in the text file ("{" / "1}{" / "2}{"). On the first page of
// delarray's manual (tex-delarray-page.pdf, taken whole from TeX Live's
// copy) the sentence before the display of cases ends "defined by:" on a
// short line under its indented start, and was cut from it: "by:" was read
// before the display with its big parentheses above.
TEST(TypesetTextCli, LinesOfTeXPagesStayWholeLines)
{
    struct Case {
        const char* pdf;
        const char* what;
        std::vector<std::string> lines;
        bool ownLines;  // each in a line holding no other of the case
        bool textFileOnly;  // (Word and the web page set text boxes apart)
    };
    const Case cases[] = {
        {"tex-lines.pdf", "cases beside a brace", {"0 if x = 0", "sin(x)/x otherwise"}, true, false},
        {"tex-lines.pdf", "typewriter braces", {"{a}{b}{c}{d}{e}{f}{g}{h}{i}{j}{k}{l}"}, false, false},
        {"tex-lines.pdf", "4-point lines",
         {"Small print line one of the legal notice", "small print line two of the legal notice",
          "small print line three of the legal notice"},
         false, false},
        {"tex-lines.pdf", "4-point framed lines",
         {"First line of the framed note", "Second line of the framed note", "Third line of the framed note",
          "A sentence follows the framed note and ends here."},
         true, false},
        {"tex-lines.pdf", "numbered cells", {"{1}{2}{3}{4}{5}{6}{7}{8}{9}{10}{11}{12}"}, false, true},
        {"tex-delarray-page.pdf", "a sentence ending under a display in parentheses",
         {"( a b )", "c d", "could be defined by:", "\\begin{array}\\{{lL}. . . ."}, true, false},
        {"tex-delarray-page.pdf", "delarray's cases beside a brace", {"f(x) = { 0 if x = 0", "sin(x)/x otherwise"},
         true, false},
    };
    qvtest::ScratchFolder scratch("typeset-lines");
    for (const char* format : {"txt", "docx", "html"}) {
        for (const char* name : {"tex-lines.pdf", "tex-delarray-page.pdf"}) {
            SCOPED_TRACE(std::string(name) + " " + format);
            const std::string f = format;
            const std::string text = convertedText(fixture(name), f, scratch);
            const std::vector<std::string> lines = squeezedLines(text);
            for (const Case& c : cases) {
                if (std::string(c.pdf) != name)
                    continue;
                if (c.textFileOnly && f != "txt")
                    continue;
                for (const std::string& words : c.lines) {
                    int holding = 0;
                    for (const std::string& line : lines) {
                        // (The paragraph the cells' boxes are anchored in goes
                        // on right after them.)
                        if (c.textFileOnly ? line.find(words) == std::string::npos : !lineHoldsWhole(line, words))
                            continue;
                        ++holding;
                        for (const std::string& other : c.lines) {
                            if (c.ownLines && &other != &words) {
                                EXPECT_EQ(line.find(other), std::string::npos) << c.what << ": " << line;
                            }
                        }
                    }
                    EXPECT_EQ(holding, 1) << c.what << ": " << words << "\n" << text;
                }
            }
        }
    }
}

// Rows and lines of four pages of TeX Live's manuals (texlive-doc-rows.pdf,
// make-document-page-fixtures.sh) in the text file, Word and the web page,
// read without their blanks. A small fraction beside parentheses of the
// text's size is set within its row: an exponent's "(e^{iπ/2n})" left its
// "k" for a line of its own above "1. Sn = ...", and the parentheses of
// "P(x_a, ...)" after a derivative's "∂/∂t_m" cut equations into pieces
// ("3(2t" / ") m − 3t2m)"). A sentence over a listing's line, whose number
// is set in smaller roman print, and one numbered line over the next stay
// lines of their own ("Inhaltsverzeichnis übernommen. 568
// \newenvironment{Bericht}[1]{%").
TEST(TypesetTextCli, RowsBesideSmallFractionsAndListingLinesStayTheirOwn)
{
    // Each whole in a line.
    const std::vector<std::string> whole = {
        "568\\newenvironment{Bericht}[1]{%",
        "(ei2πn)k",
        "P(xa,xb,xc,xd,tm)+∆fa·Tax·3(1−4tm+3t2m)",
        "+∆fd·Tdx·3(2tm−3t2m)",
        "P(ya,yb,yc,yd,tm)+∆fa·Tay·3(1−4tm+3t2m)",
        "+∆fd·Tdy·3(2tm−3t2m)",
        "−∆fd·3Tdx·4t2m·2(1−tm)−∆tm·8",
        "−∆fd·3Tdy·4t2m·2(1−tm)−∆tm·8",
    };
    // Never in one line.
    const std::vector<std::pair<std::string, std::string>> apart = {
        {"dasInhaltsverzeichnis", "\\newenvironment{Bericht}"},
        {"\\def\\Titel{", "\\def\\endTitel{"},
    };
    qvtest::ScratchFolder scratch("typeset-rows");
    for (const char* format : {"txt", "docx", "html"}) {
        SCOPED_TRACE(format);
        const std::string text = convertedText(fixture("texlive-doc-rows.pdf"), format, scratch);
        const std::vector<std::string> lines = blanklessLines(text);
        for (const std::string& words : whole) {
            EXPECT_TRUE(someLineHolds(lines, words)) << words << "\n" << text;
        }
        for (const auto& [one, other] : apart) {
            for (const std::string& line : lines) {
                EXPECT_FALSE(line.find(one) != std::string::npos && line.find(other) != std::string::npos) << line;
            }
        }
    }
}

// Two pages of physconst's manual (texlive-doc-fractions.pdf,
// make-document-page-fixtures.sh) set constants as small fractions between
// parentheses of the text's size, their numerators' letters standing over
// their denominators'. In the text file, Word and the web page each
// fraction reads its numerator whole, then its denominator, within its
// line: never their letters shuffled together by where they stand
// ("(h/2π)" read "(2hπ", "(1/4πϵ0)" read "(4πϵ10", the Stefan-Boltzmann
// constant "(152πh53kcB2").
TEST(TypesetTextCli, SmallFractionsReadNumeratorThenDenominator)
{
    // Each whole in a line.
    const std::vector<std::string> whole = {
        "Coulombconstant(14πϵ0).",
        "ReducedPlanckconstant(h2π",
        "Stefan-Boltzmannblackbodyconstant(2π5kB15h3c2",
        "radiationconstant,a(8π5kB415c3h3",
    };
    // Nowhere.
    const std::vector<std::string> shuffled = {"4πϵ10", "2hπ", "152πh", "158πc"};
    qvtest::ScratchFolder scratch("typeset-fractions");
    for (const char* format : {"txt", "docx", "html"}) {
        SCOPED_TRACE(format);
        const std::string text = convertedText(fixture("texlive-doc-fractions.pdf"), format, scratch);
        const std::vector<std::string> lines = blanklessLines(text);
        for (const std::string& words : whole) {
            EXPECT_TRUE(someLineHolds(lines, words)) << words << "\n" << text;
        }
        for (const std::string& letters : shuffled)
            EXPECT_EQ(withoutBlanks(text).find(letters), std::string::npos) << letters << "\n" << text;
    }
}

// Words of Bera Sans among Bera Serif text (texlive-doc-two-faces.pdf,
// make-two-face-fixtures.sh) read as printed in the text file, Word and the
// web page: an oscilloscope label's "s/div", a blank after the raised "−4"
// of Computer Modern's "·" and "−" between sans figures, left its line for
// a text box of its own; a footnote's sans name after the serif words stays
// in its sentence.
TEST(TypesetTextCli, WordsOfTwoFacesStayInTheirLines)
{
    const std::vector<std::string> lines = {"timeDiv:5 \u00B7 10\u22124 s/div", "timeDiv:2 \u00B7 10\u22124 s/div",
                                            "\\psplotImp du package pst-func."};
    qvtest::ScratchFolder scratch("typeset-two-faces");
    for (const char* format : {"txt", "docx", "html"}) {
        SCOPED_TRACE(format);
        const std::string text = convertedText(fixture("texlive-doc-two-faces.pdf"), format, scratch);
        const std::vector<std::string> squeezed = squeezedLines(text);
        for (const std::string& words : lines) {
            EXPECT_TRUE(someLineHolds(squeezed, words)) << words << "\n" << text;
        }
    }
}

// The text with the signs of a private use left out (the pieces of big
// delimiters, which a reader shows as nothing).
std::string withoutPrivateUse(const std::string& text)
{
    std::string kept;
    for (size_t at = 0; at < text.size();) {
        const auto lead = static_cast<unsigned char>(text[at]);
        const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        const std::string character = text.substr(at, length);
        // U+E000 to U+F8FF: EE 80 80 to EF A3 BF.
        const bool privateUse =
            length == 3 && (lead == 0xEE || (lead == 0xEF && static_cast<unsigned char>(text[at + 1]) < 0xA4));
        if (!privateUse)
            kept += character;
        at += length;
    }
    return kept;
}

// pst-asr's display of a tier's height and depth (the fourth page of
// texlive-doc-rows.pdf): its rows of words stand beside one big
// parenthesis of cmex pieces, which the sheets keep in private use. A row's
// word and the next row's, joined in one cell across a piece, keep a blank
// between them ("depthheight/depth", "height(stuff)" once the pieces are
// left out), in the workbook and the CSV files alike.
TEST(TypesetTextCli, RowsBesideABigParenthesisKeepTheirBlanksInSheets)
{
    qvtest::ScratchFolder scratch("typeset-row-cells");
    const std::string pdf = fixture("texlive-doc-rows.pdf");
    std::string messages;
    const std::string xlsx = qvtest::convertWithCli(pdf, "xlsx", scratch.file("xlsx"), &messages);
    ASSERT_FALSE(xlsx.empty()) << messages;
    const std::string csv = qvtest::convertWithCli(pdf, "csv", scratch.file("csv"), &messages);
    ASSERT_FALSE(csv.empty()) << messages;
    const std::vector<std::pair<std::string, std::string>> sheets = {
        {"xlsx", blocksOf(qvtest::packageEntry(xlsx, "xl/sharedStrings.xml"), "si", "t")},
        {"csv",
         qvtest::runAndRead("for f in " + qvtest::quoted(csv) + "/*.csv; do iconv -f UTF-16 -t UTF-8 \"$f\"; done")},
    };
    for (const auto& [format, cells] : sheets) {
        SCOPED_TRACE(format);
        const std::string text = withoutPrivateUse(cells);
        EXPECT_TRUE(holds(text, "depth height/depth")) << text;
        EXPECT_TRUE(holds(text, "height (stu")) << text;
        EXPECT_EQ(text.find("depthheight"), std::string::npos) << text;
    }
}

// A display of the l3kernel sources' manual (make-document-page-
// fixtures.sh) sets fractions between big bars of stacked pieces: each
// fraction's numerator stays on the line of its row, its denominator on the
// line below, as the rule drawn between them parts them (one line read
// "12 + 2 ∣∣∣∣EZ − 10−8EZ1Z2 ∣∣∣∣ + 2 ∣∣∣∣108EZ−1ZE21E2 ∣∣∣∣", every
// numerator's letters among its denominator's).
TEST(TypesetTextCli, FractionsBesideBigBarsKeepTheirDenominatorsApart)
{
    qvtest::ScratchFolder scratch("typeset-fractions");
    const std::string pdf = fixture("tex-fraction-bars.pdf");
    for (const char* format : {"txt", "docx", "html"}) {
        SCOPED_TRACE(format);
        const std::string text = convertedText(pdf, format, scratch);
        int numerators = 0;
        int denominators = 0;
        for (const std::string& line : squeezedLines(text)) {
            if (line.find("108E − E1E2") != std::string::npos) {
                ++numerators;
                EXPECT_EQ(line.find("Z1Z2"), std::string::npos) << line;
            }
            if (line.find("10−8Z1Z2") != std::string::npos) {
                ++denominators;
                EXPECT_EQ(line.find("108E"), std::string::npos) << line;
            }
        }
        EXPECT_EQ(numerators, 1) << text;
        EXPECT_EQ(denominators, 1) << text;
    }
}

// A display set in from the margin, its numerators apart from its closing
// braces: the web page's grid of columns spans the text's width from the
// margin, as the columns' widths and their paragraphs' indents do. It was
// also moved right by the display's distance from the margin, so the
// numerator "2 · E1E2" stood beyond the page's right edge.
TEST(TypesetTextCli, ColumnsOfADisplaySetInStayWithinThePage)
{
    qvtest::ScratchFolder scratch("typeset-display-columns");
    std::string messages;
    const std::string site = qvtest::convertWithCli(fixture("tex-fraction-bars.pdf"), "html", scratch.file("html"),
                                                    &messages);
    ASSERT_FALSE(site.empty()) << messages;
    const std::string html = qvtest::readFile(site + "/index.html");
    std::smatch page;
    ASSERT_TRUE(std::regex_search(html, page,
                                  std::regex("qv-pdf-width=\"([0-9.]+)\"[\\s\\S]*?qv-pdf-padding-right=\"([0-9.]+)\""
                                             "[\\s\\S]*?qv-pdf-padding-left=\"([0-9.]+)\"")));
    // Lengths in rem, ten points each.
    const double textWidth = (std::stod(page[1]) - std::stod(page[2]) - std::stod(page[3])) / 10.0;
    const std::regex grid("<div class=\"column\" style=\"([^\"]*)\"");
    const std::regex length("([0-9.]+)rem");
    int grids = 0;
    for (auto g = std::sregex_iterator(html.begin(), html.end(), grid); g != std::sregex_iterator(); ++g) {
        const std::string style = (*g)[1];
        // Everything the grid takes across: its left padding, tracks and gaps.
        double across = 0.0;
        for (auto l = std::sregex_iterator(style.begin(), style.end(), length); l != std::sregex_iterator(); ++l)
            across += std::stod((*l)[1]);
        EXPECT_LE(across, textWidth + 0.1) << style;
        ++grids;
    }
    EXPECT_GE(grids, 2) << html;
    EXPECT_TRUE(holds(readerText("html", site, "</p>"), "2 · E1E2")) << html;
}

// Lines pdfLaTeX turns 4.9 to 30 degrees, set glyph by glyph: each is one
// paragraph of the slide. The glyphs' directions, read from their boxes,
// differ by a hair, and each difference opened a text box of its own in
// the middle of a word ("Angle 4.9 degrees: the word" | "s").
TEST(TypesetTextCli, TurnedLinesStayWholeOnSlides)
{
    qvtest::ScratchFolder scratch("typeset-turned");
    std::string messages;
    const std::string out =
        qvtest::convertWithCli(fixture("tex-turned-lines.pdf"), "pptx", scratch.file("pptx"), &messages);
    ASSERT_FALSE(out.empty()) << messages;
    const std::string slide = blocksOf(qvtest::packageEntry(out, "ppt/slides/slide1.xml"), "a:p", "a:t");
    const std::vector<std::string> paragraphs = squeezedLines(slide);
    for (const char* angle : {"4.9", "10", "20", "30"}) {
        const std::string line = std::string("Angle ") + angle + " degrees: the words of this line stay whole.";
        EXPECT_EQ(std::count(paragraphs.begin(), paragraphs.end(), line), 1) << line << "\n" << slide;
    }
}

// pdfTeX embeds the math faces without a Unicode map, or with one that
// leaves out the glyphs its table of names lacks: angle brackets of cmsy
// read "h" and "i", a displayed sum of cmex "X" (a theorem's sum, the faces
// mapped as \usepackage{cmap} and beamer decks map them). The angle
// brackets of a subset whose encoding names its codes anew read as the
// multiply and divide signs the face's standard encoding has there.
TEST(TypesetTextCli, SymbolsOfTeXMathFacesKeepTheirCharactersInEveryFormat)
{
    struct Page {
        const char* pdf;
        std::vector<const char*> shown;
        const char* misread;
    };
    const Page pages[] = {
        {"tex-math.pdf",
         {
             "\\toprule[\xe2\x9f\xa8w\xe2\x9f\xa9]",  // Computer Modern
             "\xe2\x9f\xa8" "a, b\xe2\x9f\xa9",
             "\xe2\x88\x91",
             "\\midrule[\xe2\x9f\xa8t\xe2\x9f\xa9]",  // Latin Modern
             "\xe2\x9f\xa8" "c, d\xe2\x9f\xa9",
         },
         "[hwi]"},
        {"tex-math-mapped.pdf", {"Theorem 1.", "\xe2\x88\x91", "\xe2\x89\xa5"}, "X"},
        // dvips and a distiller that numbers a subset's glyphs anew: the
        // brackets at codes 2 and 4, where cmsy10 has multiply and divide.
        {"tex-angle-guards.pdf", {"\xe2\x9f\xa8\xe2\x88\x97" "amsart\xe2\x9f\xa9", "\xe2\x9f\xa8text\xe2\x9f\xa9"},
         "\xc3\xb7"},
    };
    for (const Page& page : pages) {
        qvtest::ScratchFolder scratch("typeset-math");
        for (const auto& [format, text] : convertToEveryFormat(fixture(page.pdf), scratch)) {
            SCOPED_TRACE(std::string(page.pdf) + " " + format);
            for (const char* symbols : page.shown)
                EXPECT_NE(text.find(symbols), std::string::npos) << symbols << "\n" << text;
            EXPECT_EQ(text.find(page.misread), std::string::npos) << text;
        }
    }
}

// TeX's copyright sign is a c printed over a big circle that starts left of
// it (pdfTeX's plain \copyright; tests/fixtures/pdf/make-tex-glyph-fixtures.sh),
// once touching the year after it and once a blank before the year. The c
// keeps its place before the year ("\u25ef2006c" read the c after the year,
// and in sheets at the line's end), and its line stays in its paragraph:
// whole in a text box and in a cell, and one flowing paragraph in the
// formats that flow (the line after the circle ended up after the next
// one).
TEST(TypesetTextCli, AGlyphPrintedOverAnotherKeepsItsPlaceAndItsLine)
{
    qvtest::ScratchFolder scratch("typeset-copyright");
    const std::string touching = "It is c\xe2\x97\xaf" "2006 John Pate, released under the GNU General";
    const std::string apart = "The manual is c\xe2\x97\xaf 2012 by the same";
    for (const auto& [format, text] : convertToEveryFormat(fixture("tex-copyright.pdf"), scratch)) {
        SCOPED_TRACE(format);
        EXPECT_TRUE(holds(text, touching)) << text;
        EXPECT_TRUE(holds(text, apart)) << text;
        std::istringstream lines(text);
        std::string line;
        while (std::getline(lines, line) && line.find("2006") == std::string::npos) {
        }
        if (format == "pptx" || format == "xlsx") {
            EXPECT_TRUE(holds(line, "free contribution. " + touching)) << line;
        } else {
            EXPECT_TRUE(holds(line, "The arcane art")) << line;
            EXPECT_TRUE(holds(line, "Your mileage may vary. " + apart + " author and under the same license."))
                << line;
        }
    }
}

} // namespace

// Justified paragraphs set by pdfTeX and LibreOffice Writer: Word gets each
// word its own spacing, and words whose spacing rounds alike (and blanks
// stretched alike) written one after another share one run, never two runs
// with the same properties side by side; the text stays word for word.
TEST(TypesetTextCli, NeighbouringRunsOfOneLookAreOneRunInWord)
{
    qvtest::ScratchFolder scratch("typeset-runs");
    struct Case {
        const char* pdf;
        const char* phrase; // of a justified paragraph
    };
    for (const Case& c : {Case{"tex-manual.pdf", "Packages are installed into a library, a directory holding one "
                                                 "subdirectory for each package. The default library is set when"},
                          Case{"texgyre-page.pdf", "The keepers of the northern light trimmed the wicks, polished "
                                                   "the brass and wound the clockwork that turned the great lens"}}) {
        SCOPED_TRACE(c.pdf);
        std::string messages;
        const std::string docx = qvtest::convertWithCli(fixture(c.pdf), "docx", scratch.file(c.pdf), &messages);
        ASSERT_FALSE(docx.empty()) << messages;
        const std::string document = qvtest::packageEntry(docx, "word/document.xml");
        EXPECT_TRUE(holds(blocksOf(document, "w:p", "w:t"), c.phrase));
        // The runs one after another, each with its properties when it
        // holds text; a paragraph's end parts them.
        int paragraphs = 0, runs = 0, repeated = 0;
        std::string before;
        for (size_t at = document.find("<w:"); at != std::string::npos; at = document.find("<w:", at + 1)) {
            if (document.compare(at, 6, "</w:p>") == 0 || document.compare(at, 5, "<w:p>") == 0 ||
                document.compare(at, 5, "<w:p ") == 0) {
                paragraphs += document.compare(at, 5, "<w:p>") == 0 || document.compare(at, 5, "<w:p ") == 0;
                before.clear();
                continue;
            }
            if (document.compare(at, 5, "<w:r>") != 0)
                continue;
            const size_t end = document.find("</w:r>", at);
            const std::string xml = document.substr(at, end - at);
            const size_t propertiesEnd = xml.find("</w:rPr>");
            const std::string properties = propertiesEnd == std::string::npos ? "" : xml.substr(0, propertiesEnd);
            const bool text = propertiesEnd != std::string::npos && xml.compare(propertiesEnd + 8, 4, "<w:t") == 0 &&
                              xml.compare(propertiesEnd + 8, 8, "<w:tab/>") != 0;
            repeated += text && properties == before ? 1 : 0;
            before = text ? properties : std::string();
            ++runs;
            at = end;
        }
        EXPECT_GT(runs, paragraphs);
        EXPECT_EQ(repeated, 0) << "text runs with the same properties side by side";
    }
}

// Print standing off its line's baseline, through the text file, Word and
// the web page (make-stacked-lines-fixtures.sh): pic's stacks of numbers
// labelling neighbouring lines, half a line apart beside each other, set by
// gropdf and by grops with ghostscript at two sizes, read as rows of their
// own, never glued across the rows ("1 12 23 234 1"); German opening quotes
// lowered under the baseline at a line's start, set by pdfLaTeX, by dvips
// with ghostscript and by dvips with Distiller (gerdoc), stay at the start
// of their words; a running head's page number over the right of two
// columns reads before the columns, not after the left one's last
// reference (apssamp); a cube root's index after a letter's exponent and
// index stays before the radical sign (mathfont's Cardano formula); the
// small limits beside a table's integrals stay with their signs, not rows
// of their own (unimath-euler).
TEST(TypesetTextCli, PrintOffTheBaselineKeepsItsLine)
{
    struct Case {
        const char* pdf;
        std::vector<std::string> lines; // each some line's whole text, blanks aside
        std::vector<std::string> held;  // each within some line, blanks aside
        std::vector<std::string> nowhere; // in no line, blanks aside
    };
    const std::vector<Case> cases = {
        {"groff-pic-labels.pdf", {"12", "23", "5"}, {"Figure1:Effectsofmultipletextarguments"}, {"112", "234", "1223"}},
        {"tex-low-quotes.pdf",
         {"”", "”wickelt“,sagteer."},
         {"”ngerman“gefundenhaben", "”Backbone“desArchivs", "”gespiegelt“vorgehalten", "weiterent-"},
         {"Autor.”", "dort”"}},
        {"texlive-doc-stacked.pdf",
         {},
         {"oder”ngerman“gefundenhaben", "und”ngerman“vonB.Raichle", "ω2i√3", "[24]W.K.Fields", "u+0222b∫01∫01",
          "u+0222c∬01∬01"},
         {"ω23√i", "missing.7", "haben,”", "00000"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pdf);
        qvtest::ScratchFolder scratch("typeset-off-baseline");
        for (const char* format : {"txt", "docx", "html"}) {
            SCOPED_TRACE(format);
            const std::string text = convertedText(fixture(c.pdf), format, scratch);
            const std::vector<std::string> lines = blanklessLines(text);
            for (const std::string& line : c.lines) {
                if (line == "”")
                    EXPECT_EQ(std::count(lines.begin(), lines.end(), line), 0) << "a quote alone\n" << text;
                else
                    EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line << "\n" << text;
            }
            for (const std::string& words : c.held)
                EXPECT_TRUE(someLineHolds(lines, words)) << words << "\n" << text;
            for (const std::string& words : c.nowhere)
                EXPECT_FALSE(someLineHolds(lines, words)) << words << "\n" << text;
        }
    }
}
