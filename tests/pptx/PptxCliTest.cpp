// PowerPoint output through paperlane-cli on PDFs drawn with cairo at test
// time: the slides' text against what pdftotext reads from the same page.
#include "PptxTestSupport.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <cmath>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

// Converts the PDF to .pptx in the scratch folder; the package's path, or ""
// when the run failed.
std::string convert(const qvtest::ScratchFolder& scratch, const std::string& pdf)
{
    std::string messages;
    const std::string package = qvtest::convertWithCli(pdf, "pptx", scratch.file("out"), &messages);
    EXPECT_FALSE(package.empty()) << messages;
    return package;
}

// One part of a package, without its byte-order mark.
std::string partOf(const std::string& package, const std::string& part)
{
    std::string bytes = qvtest::runAndRead("unzip -p " + qvtest::quoted(package) + " " + qvtest::quoted(part));
    return bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? bytes.substr(3) : bytes;
}

// The slide's paragraphs, each as the list of its runs' texts.
std::vector<std::vector<std::string>> slideParagraphs(const std::string& package, int slide)
{
    std::vector<std::vector<std::string>> paragraphs;
    pugi::xml_document doc;
    const std::string xml = partOf(package, "ppt/slides/slide" + std::to_string(slide) + ".xml");
    EXPECT_TRUE(doc.load_string(xml.c_str())) << "slide " << slide;
    for (const pugi::xpath_node& p : doc.select_nodes("//a:p")) {
        std::vector<std::string> runs;
        for (const pugi::xpath_node& r : p.node().select_nodes("a:r"))
            runs.push_back(r.node().child("a:t").text().get());
        if (!runs.empty())
            paragraphs.push_back(runs);
    }
    return paragraphs;
}

std::vector<std::string> wordsOf(const std::string& text)
{
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}

// The slide's text: its paragraphs, runs marked by "|".
std::string slideText(const std::string& package, int slide)
{
    std::string text;
    for (const auto& runs : slideParagraphs(package, slide)) {
        for (size_t i = 0; i < runs.size(); ++i)
            text += (i ? "|" : "") + runs[i];
        text += "\n";
    }
    return text;
}

// The first of pdftotext's words of the page that the slide's words do not
// hold, in order; "" when all are there.
std::string firstWordMissing(const std::string& pdf, const std::string& package, int page)
{
    const std::string n = std::to_string(page);
    const std::vector<std::string> wanted =
        wordsOf(qvtest::runAndRead("pdftotext -f " + n + " -l " + n + " " + qvtest::quoted(pdf) + " -"));
    std::string text;
    for (const auto& runs : slideParagraphs(package, page)) {
        for (const std::string& run : runs)
            text += run;
        text += "\n";
    }
    const std::vector<std::string> have = wordsOf(text);
    size_t at = 0;
    for (const std::string& word : wanted) {
        while (at < have.size() && have[at] != word)
            ++at;
        if (at == have.size())
            return word;
        ++at;
    }
    return wanted.empty() ? std::string("(pdftotext read no words)") : std::string();
}

// Draws text word by word the way TeX sets it: no blank glyphs, each word
// placed where the line's spacing puts it.
class TypesetPage {
public:
    TypesetPage(const std::string& path) : surface(cairo_pdf_surface_create(path.c_str(), 595.0, 842.0))
    {
        cr = cairo_create(surface);
    }
    bool finish() { return qvtest::finishCairoPdf(surface, cr); }

    void font(const char* family, double size)
    {
        cairo_select_font_face(cr, family, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_font_size(cr, size);
    }
    double advance(const std::string& text)
    {
        cairo_text_extents_t extents;
        cairo_text_extents(cr, text.c_str(), &extents);
        return extents.x_advance;
    }
    // The words from x, each gap being spaceShare of the font's blank;
    // returns where the line ends.
    double words(const std::string& line, double x, double y, double spaceShare)
    {
        const double blank = advance(" ") * spaceShare;
        for (const std::string& word : wordsOf(line)) {
            cairo_move_to(cr, x, y);
            cairo_show_text(cr, word.c_str());
            x += advance(word) + blank;
        }
        return x - blank;
    }
    // A line of a fixed-pitch font with its blanks left out: every other
    // character stands in its own column.
    void columns(const std::string& line, double x, double y)
    {
        const double pitch = advance("M");
        std::string word;
        size_t start = 0;
        for (size_t i = 0; i <= line.size(); ++i) {
            if (i == line.size() || line[i] == ' ') {
                if (!word.empty()) {
                    cairo_move_to(cr, x + pitch * static_cast<double>(start), y);
                    cairo_show_text(cr, word.c_str());
                }
                word.clear();
            } else {
                if (word.empty())
                    start = i;
                word += line[i];
            }
        }
    }

    cairo_surface_t* surface;
    cairo_t* cr = nullptr;
};

} // namespace

// A manual's page as TeX sets it: a justified paragraph whose blanks are
// narrower than the font's space, a code line, a table of contents with dot
// leaders and a figure caption. Every word pdftotext reads is in the slide,
// in order, and a line in one font is one run.
TEST(PptxCli, ManualTextKeepsEveryBlankAndALineIsOneRun)
{
    qvtest::ScratchFolder scratch("pptx-cli");
    const std::string pdf = scratch.file("manual.pdf");
    {
        TypesetPage page(pdf);
        page.font("Liberation Serif", 10.9091);
        const char* const paragraph[] = {
            "R is an integrated suite of software facilities for data manipulation, calculation and",
            "graphical display. Among other things it has an effective data handling and storage",
            "facility, a suite of operators for calculations on arrays, in particular matrices."};
        double y = 100.3;
        for (const char* line : paragraph) {
            page.words(line, 72.0, y, 0.78); // shrunk to fill the measure
            y += 13.55;
        }
        page.font("Liberation Mono", 10.9091);
        page.columns("> x <- array(1:20, dim=c(4,5))   # Generate a 4 by 5 array.", 86.4, y + 8.0);
        page.font("Liberation Serif", 10.9091);
        const double end = page.words("1.1", 72.0, y + 40.0, 1.0);
        double x = page.words("The R environment", end + 8.0, y + 40.0, 1.0) + 4.0;
        for (; x < 480.0; x += 4.54) { // a leader of dots, one by one
            cairo_move_to(page.cr, x, y + 40.0);
            cairo_show_text(page.cr, ".");
        }
        page.words("2", 490.0, y + 40.0, 1.0);
        page.words("Figure 1: Seattle Mariners at Spring Training, 2010.", 150.7, y + 80.0, 0.85);
        page.font("Liberation Serif", 17.2154);
        page.words("The Name of the Title Is Hope", 120.0, y + 120.0, 0.9);
        ASSERT_TRUE(page.finish());
    }
    const std::string package = convert(scratch, pdf);
    ASSERT_FALSE(package.empty());
    EXPECT_EQ(firstWordMissing(pdf, package, 1), "") << slideText(package, 1);

    int lines = 0;
    for (const auto& runs : slideParagraphs(package, 1)) {
        std::string text;
        for (const std::string& run : runs)
            text += run;
        SCOPED_TRACE(text);
        ++lines;
        if (text.find("array(") == std::string::npos) { // the code line's "#" may be written apart
            EXPECT_EQ(runs.size(), 1u);
        }
    }
    EXPECT_EQ(lines, 7);
}

// A drawing under a slanted clip, as 3-D plots clip their meshes: a path
// wholly outside the clip's parallelogram, though inside its bounding box,
// shows nothing and makes no shape; paths inside or across it stay.
TEST(PptxCli, APathOutsideASlantedClipMakesNoShape)
{
    qvtest::ScratchFolder scratch("pptx-cli");
    const std::string pdf = scratch.file("clipped.pdf");
    {
        cairo_surface_t* surface = cairo_pdf_surface_create(pdf.c_str(), 595.0, 842.0);
        cairo_t* cr = cairo_create(surface);
        // The floor: (100, 300) (300, 200) (500, 300) (300, 400).
        cairo_move_to(cr, 100, 300);
        cairo_line_to(cr, 300, 200);
        cairo_line_to(cr, 500, 300);
        cairo_line_to(cr, 300, 400);
        cairo_close_path(cr);
        cairo_clip(cr);
        const double triangles[][6] = {
            {110, 210, 160, 210, 110, 250}, // the top-left corner of the box, outside the floor
            {280, 280, 320, 280, 300, 320}, // inside
            {450, 250, 520, 300, 450, 350}, // across the right corner
        };
        for (const auto& t : triangles) {
            cairo_move_to(cr, t[0], t[1]);
            cairo_line_to(cr, t[2], t[3]);
            cairo_line_to(cr, t[4], t[5]);
            cairo_close_path(cr);
            cairo_set_source_rgb(cr, 0.2, 0.4, 0.8);
            cairo_fill(cr);
        }
        ASSERT_TRUE(qvtest::finishCairoPdf(surface, cr));
    }
    const std::string package = convert(scratch, pdf);
    ASSERT_FALSE(package.empty());
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(partOf(package, "ppt/slides/slide1.xml").c_str()));
    std::vector<long> lefts; // of the freeforms, in EMU
    for (const pugi::xpath_node& shape : doc.select_nodes("//p:sp[a:custGeom or p:spPr/a:custGeom]"))
        lefts.push_back(shape.node().select_node(".//a:off").node().attribute("x").as_llong());
    ASSERT_EQ(lefts.size(), 2u);
    EXPECT_NEAR(lefts[0], 280 * 12700, 12700);
    EXPECT_NEAR(lefts[1], 450 * 12700, 12700);
}

// A superscript and a subscript in a line, a little smaller and set off the
// baseline as TeX sets them: each is a run of its own whose baseline is
// shifted up or down by what the page shifts it (the slide had "m²" read as
// "m₂", both sitting on the line); the line's text keeps no shift.
TEST(PptxCli, RaisedAndLoweredTextKeepsItsBaselineShift)
{
    qvtest::ScratchFolder scratch("pptx-cli");
    const std::string pdf = scratch.file("scripts.pdf");
    {
        TypesetPage page(pdf);
        page.font("DejaVu Serif", 10.0);
        double x = page.words("An area of 12 m", 72.0, 100.0, 1.0);
        page.font("DejaVu Serif", 7.0);
        x = page.words("2", x, 96.4, 1.0); // raised by 3.6 points
        page.font("DejaVu Serif", 10.0);
        x = page.words("of water H", x + 2.5, 100.0, 1.0);
        page.font("DejaVu Serif", 7.0);
        x = page.words("2", x, 102.0, 1.0); // lowered by 2 points
        page.font("DejaVu Serif", 10.0);
        page.words("O", x, 100.0, 1.0);
        ASSERT_TRUE(page.finish());
    }
    const std::string package = convert(scratch, pdf);
    ASSERT_FALSE(package.empty());
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(partOf(package, "ppt/slides/slide1.xml").c_str()));
    std::vector<std::pair<std::string, int>> runs; // text, baseline shift
    for (const pugi::xpath_node& r : doc.select_nodes("//a:r"))
        runs.emplace_back(r.node().child("a:t").text().get(), r.node().child("a:rPr").attribute("baseline").as_int());
    std::string text;
    for (const auto& [t, shift] : runs) {
        text += t + "|";
        if (t == "2" || t.empty())
            continue;
        EXPECT_EQ(shift, 0) << t;
    }
    std::vector<int> shifts;
    for (const auto& [t, shift] : runs)
        if (t == "2")
            shifts.push_back(shift);
    ASSERT_EQ(shifts.size(), 2u) << text;
    EXPECT_NEAR(shifts[0], 3.6 / 7.0 * 100000, 2000) << text;
    EXPECT_NEAR(shifts[1], -2.0 / 7.0 * 100000, 2000) << text;
}
