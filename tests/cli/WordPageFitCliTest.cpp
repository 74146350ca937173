// A page of the PDF stays one page of the Word document when LibreOffice
// lays it out: pages drawn with cairo go through paperlane-cli to .docx, one
// LibreOffice call turns them back into PDF, and their pages and lines are
// counted.
#include "convert/CairoPdf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

const char* const kWideLine = "An indented line runs across the page below the two columns, nearly as wide as it.";

// A new A4 page of a PDF at `path`, set in `face` at `size` points.
cairo_t* openPage(const std::string& path, const char* face, double size)
{
    cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), 595.0, 842.0);
    cairo_t* cr = cairo_create(surface);
    cairo_select_font_face(cr, face, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
    return cr;
}

void show(cairo_t* cr, double x, double y, const char* text)
{
    cairo_move_to(cr, x, y);
    cairo_show_text(cr, text);
}

bool finishPage(cairo_t* cr)
{
    return qvtest::finishCairoPdf(cairo_get_target(cr), cr);
}

// A page filled to its foot with blocks of two columns of text: running text
// on the left, a narrow block of ragged lines on the right (Word takes it
// for a paragraph with a wide right indent, the last one of its columns),
// then one indented line across the page. The empty paragraph that ends the
// columns took that indent along, and LibreOffice, which drops such a
// paragraph, handed it to the indented line: the line broke in two, and the
// page's last lines went to a second page.
bool drawColumnsThenIndentedLines(const std::string& path)
{
    cairo_t* cr = openPage(path, "Liberation Serif", 11.0);
    const char* left[] = {"The left column holds a few lines", "of running text set flush left and",
                          "set closer than the right one,", "ending here."};
    const char* right[] = {"A narrow block of", "text stands in the", "right column."};
    double y = 80.0;
    for (int block = 0; block < 6; ++block) {
        for (int i = 0; i < 4; ++i)
            show(cr, 72.0, y + 13.0 * i, left[i]);
        for (int i = 0; i < 3; ++i)
            show(cr, 320.0, y + 4.0 + 15.0 * i, right[i]);
        y += 4 * 13.0 + 16.0;
        show(cr, 110.0, y, kWideLine);
        y += 53.0;
    }
    return finishPage(cr);
}

// A page of fine print in blocks: 3-point lines 3.6 points apart, which a
// reader sets no closer than the least line height Word text gets, so the
// blocks come out taller than in the PDF; the spaces between them give that
// back, or the last blocks went to a second page.
bool drawFinePrint(const std::string& path)
{
    cairo_t* cr = openPage(path, "Liberation Sans", 3.0);
    double y = 80.0;
    for (int block = 0; block < 20; ++block) {
        for (int i = 0; i < 5; ++i, y += 3.6) {
            cairo_move_to(cr, 72.0, y);
            cairo_show_text(cr, i < 4 ? "Fine print set small and close, as the terms of a ticket or the legend of a map "
                                        "are set, runs across the whole width of the column from the left to the right "
                                        "edge here."
                                      : "and ends short on its last line.");
        }
        y += 14.0;
    }
    return finishPage(cr);
}

// Lines of a paragraph that end or start in a letter with an accent, and a
// narrow stack of signed numbers (the tick labels of a plot's axis): each
// line join takes a blank. Such letters and the minus sign were taken for
// characters of a script written without blanks, the words of two lines ran
// together, and a reader broke the numbers run together letter by letter, a
// line more than the stack had, which pushed a page's last line onto a page
// of its own. A range of pages broken after its en dash still joins directly.
const char* const kAccentedLines[] = {"Le comit\u00e9 a longuement \u00e9tudi\u00e9 la question pos\u00e9e par le d\u00e9put\u00e9",
                                      "\u00e9lu en \u00e9t\u00e9, puis il a r\u00e9dig\u00e9 un avis tr\u00e8s long et d\u00e9taill\u00e9",
                                      "\u00e0 l'intention du minist\u00e8re, qui l'a jug\u00e9 clair et r\u00e9fl\u00e9chi",
                                      "apr\u00e8s une ann\u00e9e enti\u00e8re et lu aux pages 280\u2013",
                                      "297 du rapport."};
const char* const kAxisLabels[] = {"1.0", "0.5", "0.0", "\u22120.5", "\u22121.0"};

bool drawJoinedLines(const std::string& path)
{
    cairo_t* cr = openPage(path, "Liberation Serif", 11.0);
    // The paragraph set justified, 330 points wide, its last line ragged.
    for (int i = 0; i < 5; ++i) {
        std::istringstream in(kAccentedLines[i]);
        std::vector<std::string> words;
        double sum = 0.0;
        for (std::string word; in >> word; words.push_back(word)) {
            cairo_text_extents_t extents;
            cairo_text_extents(cr, word.c_str(), &extents);
            sum += extents.x_advance;
        }
        const double gap = i < 4 ? (330.0 - sum) / static_cast<double>(words.size() - 1) : 2.75;
        double x = 72.0;
        for (const std::string& word : words) {
            cairo_text_extents_t extents;
            cairo_text_extents(cr, word.c_str(), &extents);
            show(cr, x, 80.0 + 13.0 * i, word.c_str());
            x += extents.x_advance + gap;
        }
    }
    for (int i = 0; i < 5; ++i) {
        cairo_text_extents_t extents;
        cairo_text_extents(cr, kAxisLabels[i], &extents);
        show(cr, 110.0 - extents.x_advance, 180.0 + 30.0 * i, kAxisLabels[i]);
    }
    return finishPage(cr);
}

// The words pdftotext reads on each page of a PDF, each counted under its
// page and the quarter of the page's text width its middle stands in (the
// A4 timetable's four stage columns between margins of 14 mm).
std::map<std::tuple<int, int, std::string>, int> wordsByPageAndColumn(const std::string& pdf)
{
    const std::string out = qvtest::runAndRead("pdftotext -bbox " + qvtest::quoted(pdf) + " -");
    const std::regex word("xMin=\"([0-9.]+)\" yMin=\"[0-9.]+\" xMax=\"([0-9.]+)\" yMax=\"[0-9.]+\">([^<]*)</word>");
    const double margin = 14.0 / 25.4 * 72.0;
    const double column = (595.0 - 2.0 * margin) / 4.0;
    std::map<std::tuple<int, int, std::string>, int> words;
    int page = 0;
    size_t at = 0;
    for (size_t next; (next = out.find("<page ", at)) != std::string::npos; at = next + 1) {
        ++page;
        const size_t end = std::min(out.find("</page>", next), out.size());
        const std::string text = out.substr(next, end - next);
        for (auto it = std::sregex_iterator(text.begin(), text.end(), word); it != std::sregex_iterator(); ++it) {
            const double middle = (std::stod((*it)[1].str()) + std::stod((*it)[2].str())) / 2.0;
            const int quarter = std::clamp(static_cast<int>((middle - margin) / column), 0, 3);
            ++words[{page, quarter, (*it)[3].str()}];
        }
    }
    return words;
}

class WordPageFitCliTest : public testing::Test {
public:
    static void SetUpTestSuite()
    {
        if (qvtest::runCommand("command -v soffice > /dev/null && command -v pdfinfo > /dev/null") != 0) {
            skipReason = new std::string("LibreOffice or pdfinfo is not installed");
            return;
        }
        scratch = new qvtest::ScratchFolder("paperlane-page-fit");
        ASSERT_TRUE(drawColumnsThenIndentedLines(scratch->file("columns.pdf")));
        ASSERT_TRUE(drawFinePrint(scratch->file("fine-print.pdf")));
        ASSERT_TRUE(drawJoinedLines(scratch->file("joined.pdf")));
        std::filesystem::copy_file(PAPERLANE_FIXTURES_DIR "/pdf/browser-timetable.pdf", scratch->file("timetable.pdf"));
        for (const char* name : {"columns", "fine-print", "joined", "timetable"}) {
            std::string messages;
            ASSERT_FALSE(qvtest::convertWithCli(scratch->file(std::string(name) + ".pdf"), "docx", scratch->file("out"),
                                                &messages)
                             .empty())
                << name << ": " << messages;
        }
        ASSERT_EQ(qvtest::convertBackWithLibreOffice(scratch->path(), "out/*.docx"), 0);
    }
    static void TearDownTestSuite()
    {
        delete scratch;
        scratch = nullptr;
    }
    void SetUp() override
    {
        if (skipReason)
            GTEST_SKIP() << *skipReason;
        ASSERT_NE(scratch, nullptr);
    }

    static std::string roundTrip(const char* name) { return scratch->file(std::string("back/") + name + ".pdf"); }
    static int pageCount(const char* name) { return qvtest::pdfPageCount(roundTrip(name)); }

    static inline qvtest::ScratchFolder* scratch = nullptr;
    static inline std::string* skipReason = nullptr;
};

TEST_F(WordPageFitCliTest, ColumnsEndWithoutNarrowingTheLineAfterThem)
{
    EXPECT_EQ(pageCount("columns"), 1) << "the page's last lines went to a page of their own";
    // Each indented line is one line of the round trip, as in the PDF.
    const std::string text = qvtest::runAndRead("pdftotext -layout " + qvtest::quoted(roundTrip("columns")) + " -");
    std::istringstream lines(text);
    std::string line;
    int whole = 0;
    while (std::getline(lines, line))
        if (line.find("An indented line") != std::string::npos)
            whole += line.find("nearly as wide as it.") != std::string::npos ? 1 : 0;
    EXPECT_EQ(whole, 6) << text;
}

TEST_F(WordPageFitCliTest, SpacesGiveBackWhatLinesTakeBeyondThePage)
{
    EXPECT_EQ(pageCount("fine-print"), 1) << "the last blocks went to a page of their own";
}

TEST_F(WordPageFitCliTest, JoinedLinesKeepTheBlankAfterAccentsAndBeforeMinusSigns)
{
    const std::string text = qvtest::runAndRead("pdftotext " + qvtest::quoted(roundTrip("joined")) + " -");
    std::istringstream stream(text);
    std::string word;
    std::string words;
    while (stream >> word)
        words += word + " ";
    for (const char* joined : {"d\u00e9put\u00e9 \u00e9lu", "d\u00e9taill\u00e9 \u00e0", "r\u00e9fl\u00e9chi apr\u00e8s"})
        EXPECT_NE(words.find(joined), std::string::npos) << joined << " in: " << words;
    // LibreOffice may break the range after its dash again: the document says.
    const std::string xml =
        qvtest::runAndRead("unzip -p " + qvtest::quoted(scratch->file("out/joined.docx")) + " word/document.xml");
    EXPECT_NE(xml.find("280\u2013</w:t></w:r><w:r><w:rPr>"), std::string::npos) << xml;
    // The stack keeps a line for each label.
    const std::string layout = qvtest::runAndRead("pdftotext -layout " + qvtest::quoted(roundTrip("joined")) + " -");
    std::istringstream lines(layout);
    std::string line;
    int labels = 0;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string only, more;
        if (fields >> only && !(fields >> more))
            for (const char* label : kAxisLabels)
                labels += only == label ? 1 : 0;
    }
    EXPECT_EQ(labels, 5) << layout;
}

// A festival timetable (tests/fixtures/pdf/make-timetable-fixture.sh): each
// day four narrow stage columns of one-line entries in a condensed face,
// DejaVu Sans Condensed on page 1 and Liberation Sans Narrow, which this
// machine lacks, on page 2. Every word comes back on its page and in its
// column: no entry wraps, no list runs into the next column or page. The
// narrow face was named after a fixed-pitch face twice as wide, and 470
// words of page 2 left it.
TEST_F(WordPageFitCliTest, TimetableEntriesStayOnTheirPageAndInTheirColumn)
{
    const std::string xml =
        qvtest::runAndRead("unzip -p " + qvtest::quoted(scratch->file("out/timetable.docx")) + " word/document.xml");
    EXPECT_EQ(xml.find("Mono"), std::string::npos) << "a fixed-pitch face";
    EXPECT_EQ(pageCount("timetable"), 2);
    const auto source = wordsByPageAndColumn(scratch->file("timetable.pdf"));
    const auto printed = wordsByPageAndColumn(roundTrip("timetable"));
    for (int page = 1; page <= 2; ++page) {
        int words = 0, kept = 0;
        std::string lost;
        for (const auto& [key, count] : source) {
            if (std::get<0>(key) != page)
                continue;
            const auto found = printed.find(key);
            const int there = found == printed.end() ? 0 : std::min(count, found->second);
            words += count;
            kept += there;
            if (there < count)
                lost += " " + std::get<2>(key) + "(" + std::to_string(std::get<1>(key)) + ")";
        }
        EXPECT_GT(words, 800) << page;
        EXPECT_GE(kept, words - 2) << "page " << page << " lost:" << lost;
    }
}

} // namespace
