// Tracked (letter-spaced) print through paperlane-cli to Word: headings
// Chromium tracks by CSS letter-spacing (each glyph placed on its own) and
// Writer by character spacing (glyphs of a TJ array parted by offsets),
// whole lines and headings followed on their line by plain words
// (tests/fixtures/pdf/make-tracked-print-fixtures.sh). Each tracked heading
// is one run spaced as the page spaces it, the plain words after it a run
// of their own with no spacing to speak of, and LibreOffice sets the words
// of the .docx where the page has them.
#include "support/OfficeXmlText.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

namespace {

std::string fixture(const char* name)
{
    return std::string(PAPERLANE_FIXTURES_DIR) + "/pdf/" + name;
}

// A run of document.xml: its text and its spacing (0 when none is written).
struct WordRun {
    std::string text;
    int spacing = 0;
};

std::vector<WordRun> runsOf(const std::string& document)
{
    std::vector<WordRun> runs;
    const std::regex run("<w:r>([\\s\\S]*?)</w:r>");
    const std::regex text("<w:t(?: [^>]*)?>([^<]*)</w:t>");
    const std::regex spacing("<w:spacing w:val=\"(-?[0-9]+)\"/>");
    for (auto it = std::sregex_iterator(document.begin(), document.end(), run); it != std::sregex_iterator(); ++it) {
        const std::string xml = (*it)[1];
        WordRun r;
        for (auto t = std::sregex_iterator(xml.begin(), xml.end(), text); t != std::sregex_iterator(); ++t)
            r.text += (*t)[1];
        std::smatch found;
        if (std::regex_search(xml, found, spacing))
            r.spacing = std::stoi(found[1]);
        runs.push_back(r);
    }
    return runs;
}

std::string trimmed(const std::string& text)
{
    const size_t first = text.find_first_not_of(' ');
    const size_t last = text.find_last_not_of(' ');
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

// The tracked headings of the two pages in the order they stand, the
// spacing the page gives their letters in twentieths of a point, and the
// plain words after them on their line (empty for a whole tracked line).
struct Heading {
    const char* pdf;
    const char* text;
    int twips;
    const char* plain;
};

const Heading kHeadings[] = {
    // Chromium, Liberation Serif at 12 points: 0.05, 0.1, 0.2, 0.3 and 0.5 em.
    {"browser-tracked-lines.pdf", "Tracked heading of the report", 12, ""},
    {"browser-tracked-lines.pdf", "Tracked heading of the report", 24, ""},
    {"browser-tracked-lines.pdf", "Tracked heading of the report", 48, ""},
    {"browser-tracked-lines.pdf", "Tracked heading of the report", 72, ""},
    {"browser-tracked-lines.pdf", "Tracked heading", 120, ""},
    // ... 0.5 em at 16 points.
    {"browser-tracked-lines.pdf", "Tracked heading", 160, ""},
    {"browser-tracked-lines.pdf", "Spaced title of the book", 24, "the plain words after it"},
    {"browser-tracked-lines.pdf", "Spaced title of the book", 72, "the plain words after it"},
    // DejaVu Sans at 12 points, 0.2 em; Liberation Sans at 10 points, 0.3 em.
    {"browser-tracked-lines.pdf", "Another tracked line", 48, "the plain words after it"},
    {"browser-tracked-lines.pdf", "Small sans tracking", 60, "and then plain words"},
    // Writer: 0.12 cm, 0.05 cm, and 0.2 cm at 14 points.
    {"writer-tracked-lines.pdf", "Spaced title line", 68, "the plain words that follow it here."},
    {"writer-tracked-lines.pdf", "Another spaced heading", 68, "the words after."},
    {"writer-tracked-lines.pdf", "Lightly spaced words of a heading", 28, "the plain words."},
    {"writer-tracked-lines.pdf", "Wide spacing", 113, "the plain words after it."},
};

// Twentieths of a point a heading's spacing may differ by: the producers
// place glyphs to their own grid and kern a few pairs.
constexpr int kSpacingSlack = 2;
// A plain run's spacing stays within this many twentieths of a point.
constexpr int kPlainSpacing = 5;

TEST(WordTrackedPrintCli, TrackedHeadingsAreOneRunSpacedAsThePageSpacesThem)
{
    qvtest::ScratchFolder scratch("tracked-print");
    for (const char* pdf : {"browser-tracked-lines.pdf", "writer-tracked-lines.pdf"}) {
        SCOPED_TRACE(pdf);
        std::string messages;
        const std::string docx = qvtest::convertWithCli(fixture(pdf), "docx", scratch.file(pdf), &messages);
        ASSERT_FALSE(docx.empty()) << messages;
        const std::vector<WordRun> runs = runsOf(qvtest::packageEntry(docx, "word/document.xml"));
        size_t at = 0;
        for (const Heading& h : kHeadings) {
            if (std::string(h.pdf) != pdf)
                continue;
            SCOPED_TRACE(std::string(h.text) + " at " + std::to_string(h.twips));
            while (at < runs.size() && trimmed(runs[at].text) != h.text)
                ++at;
            ASSERT_LT(at, runs.size()) << "no run holds the tracked words alone";
            EXPECT_NEAR(runs[at].spacing, h.twips, kSpacingSlack);
            ++at;
            if (*h.plain == '\0')
                continue;
            // The plain words follow in a run of their own (blank runs and a
            // tab before them aside), spaced as written.
            while (at < runs.size() && trimmed(runs[at].text).empty())
                ++at;
            ASSERT_LT(at, runs.size());
            EXPECT_EQ(trimmed(runs[at].text), h.plain);
            EXPECT_LE(std::abs(runs[at].spacing), kPlainSpacing);
        }
    }
}

// A word of `pdftotext -bbox`: its text and left edge, and its line's top.
struct Word {
    std::string text;
    double left = 0.0;
    double top = 0.0;
};

std::vector<Word> wordsOf(const std::string& pdf)
{
    std::vector<Word> words;
    const std::string html = qvtest::runAndRead("pdftotext -bbox " + qvtest::quoted(pdf) + " - 2>/dev/null");
    const std::regex word("xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\"[^>]*>([^<]*)</word>");
    for (auto it = std::sregex_iterator(html.begin(), html.end(), word); it != std::sregex_iterator(); ++it)
        words.push_back({(*it)[3], std::stod((*it)[1]), std::stod((*it)[2])});
    return words;
}

// The words of the source matched in order with those of the round trip
// (a longest common subsequence of their texts), and how many of them
// stand within `reach` points of their place on the page.
double placedShare(const std::vector<Word>& source, const std::vector<Word>& back, double reach)
{
    const size_t n = source.size(), m = back.size();
    std::vector<std::vector<int>> common(n + 1, std::vector<int>(m + 1, 0));
    for (size_t i = n; i-- > 0;)
        for (size_t j = m; j-- > 0;)
            common[i][j] = source[i].text == back[j].text ? common[i + 1][j + 1] + 1
                                                            : std::max(common[i + 1][j], common[i][j + 1]);
    int placed = 0;
    for (size_t i = 0, j = 0; i < n && j < m;) {
        if (source[i].text == back[j].text) {
            placed += std::fabs(source[i].left - back[j].left) <= reach &&
                      std::fabs(source[i].top - back[j].top) <= reach;
            ++i;
            ++j;
        } else if (common[i + 1][j] >= common[i][j + 1]) {
            ++i;
        } else {
            ++j;
        }
    }
    return n > 0 ? static_cast<double>(placed) / n : 1.0;
}

// LibreOffice sets the words of tracked headings and of the plain words
// after them where the page has them: the Word spacing fell 5 to 10 % short
// and the plain words took the tracking, so lines ended up to 15 points
// short and most words stood off their place.
TEST(WordTrackedPrintCli, LibreOfficeSetsTrackedLinesWhereThePageHasThem)
{
    if (qvtest::runCommand("command -v soffice > /dev/null && command -v pdftotext > /dev/null") != 0)
        GTEST_SKIP() << "LibreOffice or pdftotext is not installed";
    qvtest::ScratchFolder scratch("tracked-print-back");
    const char* pages[] = {"browser-tracked-lines", "writer-tracked-lines"};
    for (const char* name : pages) {
        std::string messages;
        ASSERT_FALSE(qvtest::convertWithCli(fixture((std::string(name) + ".pdf").c_str()), "docx", scratch.file("out"),
                                            &messages)
                         .empty())
            << name << ": " << messages;
    }
    const std::string back = "cd " + qvtest::quoted(scratch.path()) +
                             " && timeout 300 soffice -env:UserInstallation=file://" + scratch.file("profile") +
                             " --headless --convert-to pdf --outdir back out/*.docx > /dev/null 2>&1";
    ASSERT_EQ(qvtest::runCommand(back), 0);
    for (const char* name : pages) {
        SCOPED_TRACE(name);
        const std::vector<Word> source = wordsOf(fixture((std::string(name) + ".pdf").c_str()));
        const std::vector<Word> roundTrip = wordsOf(scratch.file(std::string("back/") + name + ".pdf"));
        ASSERT_FALSE(source.empty());
        EXPECT_GT(placedShare(source, roundTrip, 3.0), 0.9);
    }
}

} // namespace
