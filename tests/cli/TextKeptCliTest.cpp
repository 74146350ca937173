// Text a reader sees reaches every format, and text the PDF paints
// invisibly (a scan's searchable layer) stays text without ever showing:
// PDFs drawn with cairo at test time, edited with qpdf's QDF mode for what
// cairo does not write (rendering modes, transparent text, a Type 3 font's
// matrix, a negative font size on a half-turned page), converted by
// paperlane-cli to .txt, .docx, .xlsx, .csv, .pptx and .html.
#include "convert/CairoPdf.h"
#include "pdf/PdfTestSupport.h"
#include "support/OfficeXmlText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using Edits = std::vector<std::pair<std::string, std::string>>;

// The text of each output of one PDF.
struct Outputs {
    std::string txt;
    std::string docx;     // the runs' texts, blank-separated
    std::string document; // word/document.xml
    std::string xlsx;     // shared strings
    std::string sheetStrings; // xl/sharedStrings.xml
    std::string csv;
    std::string pptx;     // the slides' runs
    std::string slide;    // ppt/slides/slide1.xml
    std::string html;     // index.html
    std::string htmlText; // its text without tags

    // (format, text) of every format.
    std::vector<std::pair<const char*, const std::string*>> all() const
    {
        return {{"txt", &txt}, {"docx", &docx}, {"xlsx", &xlsx}, {"csv", &csv}, {"pptx", &pptx}, {"html", &htmlText}};
    }
};

// Every match of the pattern's first group, blank-separated.
std::string joinedMatches(const std::string& text, const std::regex& pattern)
{
    std::string joined;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern); it != std::sregex_iterator(); ++it)
        joined += (*it)[1].str() + " ";
    return joined;
}

void text(cairo_t* cr, double x, double y, const char* s, double size = 12.0)
{
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
    cairo_move_to(cr, x, y);
    cairo_show_text(cr, s);
}

class TextKeptCliTest : public testing::Test {
protected:
    // A one-page PDF (US Letter) named `name`.pdf; `edits` replace texts of
    // its uncompressed (QDF) form, whose lengths and offsets fix-qdf repairs.
    std::string makePdf(const std::string& name, const std::function<void(cairo_t*)>& draw, const Edits& edits = {})
    {
        const std::string drawn = scratch.file(name + "-drawn.pdf");
        cairo_surface_t* surface = cairo_pdf_surface_create(drawn.c_str(), 612.0, 792.0);
        cairo_t* cr = cairo_create(surface);
        draw(cr);
        EXPECT_TRUE(qvtest::finishCairoPdf(surface, cr));
        const std::string qdf = scratch.file(name + ".qdf");
        EXPECT_EQ(qvtest::runCommand("qpdf --qdf --object-streams=disable " + qvtest::quoted(drawn) + " " +
                                     qvtest::quoted(qdf)),
                  0);
        std::string bytes = qvtest::readFile(qdf);
        for (const auto& [from, to] : edits) {
            const size_t at = bytes.find(from);
            EXPECT_NE(at, std::string::npos) << from;
            if (at != std::string::npos)
                bytes.replace(at, from.size(), to);
        }
        scratch.write(name + ".edited", bytes);
        const std::string pdf = scratch.file(name + ".pdf");
        EXPECT_EQ(qvtest::runCommand("fix-qdf " + qvtest::quoted(scratch.file(name + ".edited")) + " > " +
                                     qvtest::quoted(pdf)),
                  0);
        return pdf;
    }

    // Converts `name`.pdf of the scratch folder into every text format.
    Outputs convertAll(const std::string& name)
    {
        const std::string cli = std::string(PAPERLANE_BIN_DIR) + "/paperlane-cli";
        for (const char* format : {"txt", "docx", "xlsx", "csv", "pptx", "html"}) {
            const std::string out = scratch.file("out-" + std::string(format));
            EXPECT_EQ(qvtest::runCommand("HOME=" + qvtest::quoted(scratch.path()) + " XDG_DATA_HOME=" +
                                         qvtest::quoted(scratch.file("data")) + " " + qvtest::quoted(cli) + " -f " +
                                         format + " -o " + qvtest::quoted(out) + " " +
                                         qvtest::quoted(scratch.file(name + ".pdf")) + " > /dev/null 2>&1"),
                      0)
                << format;
        }
        auto part = [&](const char* format, const std::string& entry) {
            return qvtest::runAndRead("unzip -p " + qvtest::quoted(scratch.file("out-" + std::string(format) + "/" +
                                                                                name + "." + format)) +
                                      " " + qvtest::quoted(entry) + " 2>/dev/null");
        };
        Outputs o;
        o.txt = qvtest::readFile(scratch.file("out-txt/" + name + ".txt"));
        o.document = part("docx", "word/document.xml");
        o.docx = joinedMatches(o.document, std::regex("<w:t(?: [^>]*)?>([^<]*)</w:t>"));
        o.sheetStrings = part("xlsx", "xl/sharedStrings.xml");
        o.xlsx = joinedMatches(o.sheetStrings, std::regex("<t(?: [^>]*)?>([^<]*)</t>"));
        o.csv = qvtest::runAndRead("cat " + qvtest::quoted(scratch.file("out-csv/" + name + ".csv")) +
                                   "/*.csv | iconv -f UTF-16 -t UTF-8");
        o.slide = part("pptx", "ppt/slides/slide1.xml");
        o.pptx = joinedMatches(o.slide, std::regex("<a:t>([^<]*)</a:t>"));
        o.html = qvtest::readFile(scratch.file("out-html/" + name + ".html/index.html"));
        o.htmlText = std::regex_replace(o.html, std::regex("<[^>]*>"), " ");
        return o;
    }

    // Words kept whole in a format: the blanks between them may be any run
    // of white space (cells, runs and spans part them their own way).
    static bool holds(const std::string& text, const std::string& words)
    {
        return countOf(text, words) > 0;
    }
    // How often the words stand in the text, blanks as in holds, each time
    // as whole words.
    static int countOf(const std::string& text, const std::string& words)
    {
        std::string pattern = "(^|[^A-Za-z0-9])";
        for (char c : words)
            pattern += c == ' '                                   ? std::string("\\s+")
                       : std::strchr("\\^$.|?*+()[]{}", c) != nullptr ? std::string("\\") + c
                                                                 : std::string(1, c);
        pattern += "(?![A-Za-z0-9])";
        const std::regex re(pattern);
        return static_cast<int>(std::distance(std::sregex_iterator(text.begin(), text.end(), re), std::sregex_iterator()));
    }
    // How many lines of the text are exactly the words (blanks at their
    // ends left out).
    static int linesEqualTo(const std::string& text, const std::string& words)
    {
        int count = 0;
        size_t start = 0;
        while (start <= text.size()) {
            const size_t end = std::min(text.find('\n', start), text.size());
            std::string line = text.substr(start, end - start);
            const size_t first = line.find_first_not_of(" \t\r\xEF\xBB\xBF");
            const size_t last = line.find_last_not_of(" \t\r");
            if (first != std::string::npos && line.substr(first, last - first + 1) == words)
                ++count;
            start = end + 1;
        }
        return count;
    }

    // The outputs of `name` as their readers give them (after convertAll):
    // the document's paragraphs by python-docx, one a line (the package
    // checked on the way), and the rows of the workbook (openpyxl) and of the
    // CSV files (Python's csv module), one a line, cells "|"-separated.
    struct ReadBack {
        std::string docxParagraphs;
        std::string xlsxRows;
        std::string csvRows;
    };
    ReadBack readBack(const std::string& name)
    {
        const std::string source = PAPERLANE_SOURCE_DIR;
        ReadBack r;
        int status = -1;
        r.docxParagraphs = qvtest::runAndRead("/usr/bin/python3 " + qvtest::quoted(source + "/tests/word/docx_check.py") +
                                                  " " + qvtest::quoted(scratch.file("out-docx/" + name + ".docx")),
                                              &status);
        EXPECT_EQ(status, 0) << "the .docx did not pass its check";
        const std::string rows = qvtest::runAndRead(
            "/usr/bin/python3 " + qvtest::quoted(source + "/tests/excel/sheet_rows.py") + " " +
                qvtest::quoted(scratch.file("out-xlsx/" + name + ".xlsx")) + " " +
                qvtest::quoted(scratch.file("out-csv/" + name + ".csv")),
            &status);
        EXPECT_EQ(status, 0) << rows;
        std::istringstream in(rows);
        for (std::string line; std::getline(in, line);) {
            const size_t tab = line.find('\t');
            const size_t second = tab == std::string::npos ? tab : line.find('\t', tab + 1);
            if (second == std::string::npos)
                continue;
            (line.compare(tab + 1, second - tab - 1, "xlsx") == 0 ? r.xlsxRows : r.csvRows) +=
                line.substr(second + 1) + "\n";
        }
        return r;
    }

    qvtest::ScratchFolder scratch{"paperlane-text-kept"};
};

// A Type 3 font set at 0.12 under a FontMatrix of 100: its glyphs are drawn
// 12 points high, as with a size of 12 under the usual matrix. The size of a
// run is the size its glyphs are drawn at; the text was left out of .txt and
// .docx as too small to read.
TEST_F(TextKeptCliTest, Type3TextAtATinySizeUnderALargeFontMatrixIsKept)
{
    cairo_font_face_t* face = cairo_user_font_face_create();
    cairo_user_font_face_set_render_glyph_func(
        face, [](cairo_scaled_font_t*, unsigned long, cairo_t* cr, cairo_text_extents_t* extents) {
            cairo_rectangle(cr, 0.1, -0.6, 0.4, 0.6);
            cairo_fill(cr);
            extents->x_advance = 0.6;
            return CAIRO_STATUS_SUCCESS;
        });
    makePdf(
        "tiny",
        [face](cairo_t* cr) {
            cairo_set_font_face(cr, face);
            cairo_set_font_size(cr, 12);
            cairo_move_to(cr, 72, 100);
            cairo_show_text(cr, "Hello Type three");
        },
        {{"12 0 0 -12 72 100 Tm\n/f-0-0 1 Tf", "1 0 0 -1 72 100 Tm\n/f-0-0 0.12 Tf"},
         {"/FontMatrix [\n    1\n    0\n    0\n    -1", "/FontMatrix [\n    100\n    0\n    0\n    -100"}});
    cairo_font_face_destroy(face);

    const Outputs o = convertAll("tiny");
    for (const auto& [format, body] : o.all())
        EXPECT_TRUE(holds(*body, "Hello Type three")) << format << ":\n" << *body;
    // Word sizes are half points: the run is set near the 12 points drawn,
    // not at the 3-point floor nor at a hundred times the drawn size.
    std::smatch size;
    ASSERT_TRUE(std::regex_search(o.document, size, std::regex("<w:sz w:val=\"([0-9]+)\"/>"))) << o.document;
    EXPECT_GE(std::stoi(size[1]), 20);
    EXPECT_LE(std::stoi(size[1]), 36);
}

// Text in rendering mode 7 adds its glyphs to the clip, and the red
// rectangle painted next shows through them only: the reader sees red words.
// They were taken for text covered by the rectangle and left out of .txt
// and .docx.
TEST_F(TextKeptCliTest, ClipTextAPaintShowsThroughReadsInEveryFormat)
{
    makePdf(
        "through",
        [](cairo_t* cr) {
            text(cr, 72, 100, "Plain heading line");
            text(cr, 72, 200, "Painted through words");
            cairo_set_source_rgb(cr, 0.8, 0.1, 0.1);
            cairo_rectangle(cr, 60, 180, 300, 30);
            cairo_fill(cr);
        },
        {{"(Painted through words)Tj", "7 Tr (Painted through words)Tj"}});
    const Outputs o = convertAll("through");
    for (const auto& [format, body] : o.all()) {
        EXPECT_TRUE(holds(*body, "Plain heading line")) << format << ":\n" << *body;
        EXPECT_TRUE(holds(*body, "Painted through words")) << format << ":\n" << *body;
    }
    // In Word the words take the paint's colour, and no red box covers them.
    EXPECT_TRUE(std::regex_search(o.document, std::regex("<w:color w:val=\"CC1919\"/>(?:(?!</w:r>).)*"
                                                         "<w:t[^>]*>Painted")))
        << o.document;
    EXPECT_EQ(o.document.find("<v:shape "), std::string::npos) << o.document;
}

// A searchable layer over a picture: words in rendering mode 3, and words
// in a fill of opacity 0. Both stay text in .txt, .xlsx and .csv; Word keeps
// them as hidden text, the web page hides them, and the slide leaves them
// out. They showed as black lines over the picture.
TEST_F(TextKeptCliTest, InvisibleTextStaysTextButNeverShows)
{
    makePdf(
        "layer",
        [](cairo_t* cr) {
            cairo_surface_t* scan = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 40, 20);
            cairo_t* sc = cairo_create(scan);
            cairo_set_source_rgb(sc, 0.9, 0.85, 0.7);
            cairo_paint(sc);
            cairo_destroy(sc);
            cairo_save(cr);
            cairo_scale(cr, 10, 10);
            cairo_set_source_surface(cr, scan, 5, 5);
            cairo_paint(cr);
            cairo_restore(cr);
            cairo_surface_destroy(scan);
            text(cr, 72, 100, "Searchable layer words");
            cairo_set_source_rgba(cr, 0, 0, 0, 0.5);
            text(cr, 72, 130, "Transparent layer words");
            cairo_set_source_rgb(cr, 0, 0, 0);
            text(cr, 72, 400, "Visible caption below");
        },
        {{"(Searchable layer words)Tj", "3 Tr (Searchable layer words)Tj 0 Tr"}, {"/ca 0.5", "/ca 0"}});
    const Outputs o = convertAll("layer");
    const std::string hidden[] = {"Searchable layer words", "Transparent layer words"};
    for (const auto& [format, body] : o.all())
        EXPECT_TRUE(holds(*body, "Visible caption below")) << format << ":\n" << *body;
    for (const std::string& words : hidden) {
        const std::string first = words.substr(0, words.find(' '));
        for (const std::string* body : {&o.txt, &o.docx, &o.xlsx, &o.csv})
            EXPECT_TRUE(holds(*body, words)) << words << " in:\n" << *body;
        EXPECT_FALSE(holds(o.pptx, words)) << o.pptx;
        // Word: the words are in runs that vanish; the caption's does not.
        EXPECT_TRUE(std::regex_search(o.document, std::regex("<w:vanish/>(?:(?!</w:r>).)*<w:t[^>]*>" + first)))
            << words << "\n" << o.document;
        // The web page: in a span that is not seen.
        EXPECT_TRUE(std::regex_search(o.html, std::regex("visibility: hidden;[^>]*>" + first)))
            << words << "\n" << o.html;
    }
    EXPECT_FALSE(std::regex_search(o.document, std::regex("<w:vanish/>(?:(?!</w:r>).)*<w:t[^>]*>Visible")));

    // As LibreOffice draws the document, only the caption shows.
    if (qvtest::runCommand("command -v soffice > /dev/null && command -v pdftotext > /dev/null") != 0)
        GTEST_SKIP() << "LibreOffice or pdftotext is not installed";
    const std::string sourceBoxes =
        qvtest::runAndRead("pdftotext -bbox " + qvtest::quoted(scratch.file("layer.pdf")) + " -");
    const std::string docx = scratch.file("out-docx/layer.docx");
    // LibreOffice writes its layer.pdf over the source.
    ASSERT_EQ(qvtest::runCommand("cd " + qvtest::quoted(scratch.path()) +
                                 " && timeout 180 soffice -env:UserInstallation=file://" + scratch.file("profile") +
                                 " --headless --convert-to pdf " + qvtest::quoted(docx) + " > /dev/null 2>&1"),
              0);
    const std::string drawn = qvtest::runAndRead("pdftotext " + qvtest::quoted(scratch.file("layer.pdf")) + " -");
    EXPECT_TRUE(holds(drawn, "Visible caption below")) << drawn;
    for (const std::string& words : hidden)
        EXPECT_FALSE(holds(drawn, words)) << drawn;
    // The hidden lines keep their room: the caption stays at its height
    // (LibreOffice left a paragraph of hidden text out, and the caption
    // moved up by its lines).
    const std::regex top("<word xMin=\"[0-9.]+\" yMin=\"([0-9.]+)\"[^>]*>Visible</word>");
    std::smatch source, rendered;
    const std::string renderedBoxes =
        qvtest::runAndRead("pdftotext -bbox " + qvtest::quoted(scratch.file("layer.pdf")) + " -");
    ASSERT_TRUE(std::regex_search(sourceBoxes, source, top)) << sourceBoxes;
    ASSERT_TRUE(std::regex_search(renderedBoxes, rendered, top)) << renderedBoxes;
    EXPECT_NEAR(std::stod(rendered[1]), std::stod(source[1]), 12.0);
}

// A crop box narrower than half an em showing one letter of a heading drawn
// through a form: the letter stays. The test of what lies off the page
// measured each glyph as one em wide, which no page narrower than half an
// em could hold, and .txt and .docx came out empty.
TEST_F(TextKeptCliTest, ACropBoxShowingOneLetterKeepsIt)
{
    double left = 0;
    makePdf(
        "letter",
        [&left](cairo_t* cr) {
            cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
            cairo_set_font_size(cr, 48);
            cairo_text_extents_t before;
            cairo_text_extents(cr, "PLAN", &before);
            left = 72 + before.x_advance;
            cairo_push_group(cr);
            cairo_move_to(cr, 72, 100);
            cairo_show_text(cr, "PLANETS");
            cairo_pop_group_to_source(cr);
            cairo_paint(cr);
        });
    // The crop box holds the E: from its origin to 20 points on (its
    // advance is 30), from below the baseline to above the capitals.
    const std::string box = "/MediaBox [\n    0\n    0\n    612\n    792\n  ]";
    std::string bytes = qvtest::readFile(scratch.file("letter.edited"));
    const size_t at = bytes.find(box);
    ASSERT_NE(at, std::string::npos);
    bytes.insert(at + box.size(), " /CropBox [ " + std::to_string(left - 0.5) + " 680 " + std::to_string(left + 20) +
                                      " 740 ]");
    scratch.write("letter.edited", bytes);
    ASSERT_EQ(qvtest::runCommand("fix-qdf " + qvtest::quoted(scratch.file("letter.edited")) + " > " +
                                 qvtest::quoted(scratch.file("letter.pdf"))),
              0);
    const Outputs o = convertAll("letter");
    // Every format keeps the letter and only it (the sheet and the slide
    // held the whole heading of the media box).
    for (const std::string* body : {&o.txt, &o.docx, &o.xlsx, &o.csv, &o.pptx}) {
        EXPECT_NE(body->find('E'), std::string::npos) << *body;
        EXPECT_EQ(body->find_first_of("PLNTS"), std::string::npos) << *body;
    }
}

// A page turned by /Rotate 180 whose text is set with a negative size: the
// glyphs are turned over twice and read upright. Excel and CSV left the
// text out as turned, and the slide set it letter by letter.
TEST_F(TextKeptCliTest, UpsideDownSizeOnAHalfTurnedPageReadsUpright)
{
    makePdf(
        "halfturn", [](cairo_t* cr) { text(cr, 72, 100, "Upside down words here"); },
        {{"12 0 0 -12 72 100 Tm\n/f-0-0 1 Tf", "12 0 0 -12 540 700 Tm\n/f-0-0 -1 Tf"},
         {"/Type /Page\n", "/Type /Page /Rotate 180\n"}});
    const Outputs o = convertAll("halfturn");
    for (const auto& [format, body] : o.all())
        EXPECT_TRUE(holds(*body, "Upside down words here")) << format << ":\n" << *body;
}

// A ruled table beside lines of text, its top above theirs and far below
// the heading: Word floats it in a text box anchored in one of the blank
// paragraphs that fill the space between. The
// text file took that paragraph for one more blank line and left the
// table's figures out, though Word and Excel had them.
TEST_F(TextKeptCliTest, AFloatingTableAnchoredInABlankParagraphReachesTheTextFile)
{
    makePdf("floating", [](cairo_t* cr) {
        text(cr, 72, 80, "Depth table below");
        const char* cells[4][3] = {{"fsw", "Air", "Nitrox"}, {"50", "80.0", "147.0"},
                                   {"60", "57.0", "92.0"}, {"70", "40.0", "65.0"}};
        const double left = 300, top = 500, width = 60, height = 24;
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_set_line_width(cr, 1);
        pdftest::strokeGrid(cr, left, top, width, height, 4, 3);
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 3; ++c)
                text(cr, left + c * width + 6, top + r * height + 16, cells[r][c], 10);
        for (int line = 0; line < 4; ++line)
            text(cr, 72, 560 + 14 * line, "Beside the table");
        text(cr, 72, 700, "After the table");
    });
    const Outputs o = convertAll("floating");
    for (const char* words : {"fsw Air Nitrox", "50 80.0 147.0", "60 57.0 92.0", "70 40.0 65.0"}) {
        EXPECT_TRUE(holds(o.docx, words)) << "docx:\n" << o.docx;
        EXPECT_TRUE(holds(o.txt, words)) << "txt:\n" << o.txt;
    }
    // In reading order: the table between the lines above and below it.
    const size_t table = o.txt.find("fsw");
    EXPECT_LT(o.txt.find("Depth table below"), table) << o.txt;
    EXPECT_GT(o.txt.find("After the table"), table) << o.txt;
}


// The string of the fine-print cases: doubled narrow letters and figures.
const char* const kDoubled = "Hello all, balloon, skill, million, Illinois 2011";

// Fine print in three faces at 3 to 7 points, as whole strings and as
// strings set one glyph per Tj (as some producers write): every letter
// reads in every format. The second of two equal narrow letters (within 1.5
// points of the first) was taken for an overprinted copy of it, and .txt,
// .docx and .html read "Helo al, baloon" at 3 to 4 points and "He lo a l,
// ba loon" at 5 to 6.5; letters at 3 points in Times went too ("20 1").
TEST_F(TextKeptCliTest, DoubledLettersOfFinePrintReadInEveryFormat)
{
    const struct {
        const char* face;
        double size;
        bool glyphByGlyph;
    } cases[] = {
        // The glyph-by-glyph lines first: the edits below split the first
        // strings of the page.
        {"Helvetica", 3.0, true}, {"DejaVu Sans", 4.0, true}, {"Times", 5.0, true}, {"Helvetica", 6.5, true},
        {"Helvetica", 3.0, false}, {"Helvetica", 4.0, false}, {"Helvetica", 5.0, false}, {"Helvetica", 6.5, false},
        {"Helvetica", 7.0, false}, {"Times", 3.0, false}, {"Times", 4.5, false}, {"Times", 6.0, false},
        {"DejaVu Sans", 3.5, false}, {"DejaVu Sans", 5.0, false}, {"DejaVu Sans", 6.0, false},
    };
    const std::string shown = "(" + std::string(kDoubled) + ")Tj";
    std::string oneByOne;
    for (const char* c = kDoubled; *c; ++c)
        oneByOne += std::string(c == kDoubled ? "" : " ") + "(" + *c + ")Tj";
    Edits edits;
    for (const auto& c : cases)
        if (c.glyphByGlyph)
            edits.push_back({shown, oneByOne});
    makePdf(
        "fine",
        [&cases](cairo_t* cr) {
            double y = 60;
            for (const auto& c : cases) {
                qvtest::selectFont(cr, c.face, c.size);
                qvtest::show(cr, 72, y, kDoubled);
                y += 40;
            }
        },
        edits);
    const Outputs o = convertAll("fine");
    const ReadBack r = readBack("fine");
    const int lines = static_cast<int>(std::size(cases));
    const std::pair<const char*, const std::string*> read[] = {
        {"txt", &o.txt},           {"docx", &r.docxParagraphs}, {"html", &o.htmlText},
        {"xlsx", &r.xlsxRows},     {"csv", &r.csvRows},         {"pptx", &o.pptx},
    };
    for (const auto& [format, body] : read)
        EXPECT_EQ(countOf(*body, kDoubled), lines) << format << ":\n" << *body;
    // Each line of the page a line of the text file.
    EXPECT_EQ(linesEqualTo(o.txt, kDoubled), lines) << o.txt;
}

// A word printed two to four times 0.2 to 0.5 points apart, to look bold, at
// 5 and 10 points: every format reads it once, and Word and the workbook set
// it bold. A one-letter word is as narrow as a letter of fine print, and the
// fourth copy stands 1.5 points from the first (it was left as a word of
// its own). The sheet joined the first copy to the words before it and kept
// the others as cells of their own ("Plain before Illegal | Illegal").
TEST_F(TextKeptCliTest, WordsPrintedSeveralTimesReadOnceInBold)
{
    const struct {
        double size;
        int copies;
        double step;
    } cases[] = {{5, 2, 0.2}, {5, 3, 0.5}, {5, 4, 0.5}, {10, 2, 0.5}, {10, 3, 0.2}, {10, 3, 0.3}, {10, 4, 0.5}};
    makePdf("bold", [&cases](cairo_t* cr) {
        double y = 60;
        for (const auto& c : cases) {
            qvtest::selectFont(cr, "Helvetica", c.size);
            double x = qvtest::show(cr, 72, y, "Plain before ");
            for (const char* word : {"Illegal ", "I "}) {
                for (int k = 0; k < c.copies; ++k)
                    qvtest::show(cr, x + k * c.step, y, word);
                x += qvtest::advance(cr, word) + (c.copies - 1) * c.step;
            }
            qvtest::show(cr, x, y, "after");
            y += 40;
        }
    });
    const Outputs o = convertAll("bold");
    const ReadBack r = readBack("bold");
    const int lines = static_cast<int>(std::size(cases));
    for (const auto& [format, body] :
         {std::pair<const char*, const std::string*>{"txt", &o.txt}, {"docx", &r.docxParagraphs}, {"html", &o.htmlText},
          {"xlsx", &r.xlsxRows}, {"csv", &r.csvRows}})
        EXPECT_EQ(countOf(*body, "Plain before Illegal I after"), lines) << format << ":\n" << *body;
    // Word and the workbook's rich text: the printed-over words bold, the
    // words before them not.
    const std::pair<const char*, std::regex> runs[] = {
        {"docx", std::regex("<w:r>((?:(?!</w:r>).)*)<w:t[^>]*>([^<]*)</w:t></w:r>")},
        {"xlsx", std::regex("<r><rPr>((?:(?!</rPr>).)*)</rPr><t[^>]*>([^<]*)</t></r>")},
    };
    for (const auto& [format, run] : runs) {
        const std::string& xml = std::string(format) == "docx" ? o.document : o.sheetStrings;
        const std::string boldMark = std::string(format) == "docx" ? "<w:b/>" : "<b val=\"1\"/>";
        int bold = 0;
        for (auto it = std::sregex_iterator(xml.begin(), xml.end(), run); it != std::sregex_iterator(); ++it) {
            const std::string words = (*it)[2].str();
            const bool isBold = (*it)[1].str().find(boldMark) != std::string::npos;
            if (words.find("Plain") != std::string::npos) {
                EXPECT_FALSE(isBold) << format << ": " << words;
            }
            if (words.find("Illegal") != std::string::npos) {
                EXPECT_TRUE(isBold) << format << ": " << words;
                bold += isBold;
            }
        }
        EXPECT_EQ(bold, lines) << format << ":\n" << xml;
    }
}

// Lines under 3 points, a block of forty 2-point lines 2.4 points apart,
// and a 1-point footer in rendering mode 3 ("Powered by ..."): kept as
// every format keeps text, the footer hidden where the format hides
// invisible text. They were dropped from .txt, .docx and .html without a
// word. Set in Word at their own size, on lines as high as on the page,
// they leave the page as it was: one page, the lines near their places in
// LibreOffice (at the 3-point size and 5-point lines of larger print the
// block pushed the page's foot onto a second page).
TEST_F(TextKeptCliTest, TextUnderThreePointsStays)
{
    const double sizes[] = {2.9, 2.5, 2.0, 1.0};
    makePdf(
        "tiny",
        [&sizes](cairo_t* cr) {
            text(cr, 72, 72, "Body text above the fine print");
            double y = 120;
            for (const double size : sizes) {
                text(cr, 72, y, ("Tiny line of size " + std::to_string(size).substr(0, 3)).c_str(), size);
                y += 30;
            }
            text(cr, 72, 300, "Body text below the fine print");
            for (int k = 0; k < 40; ++k)
                text(cr, 72, 330 + 2.4 * k, "Terms of the offer in a block of fine print, line after line.", 2.0);
            for (int k = 0; k < 22; ++k)
                text(cr, 72, 450 + 13.5 * k, ("Body line " + std::to_string(k) + " down to the foot").c_str());
            text(cr, 72, 760, "Powered by Quillmoth Footer Engine", 1.0);
        },
        {{"(Powered by Quillmoth Footer Engine)Tj", "3 Tr (Powered by Quillmoth Footer Engine)Tj 0 Tr"}});
    const Outputs o = convertAll("tiny");
    const ReadBack r = readBack("tiny");
    const std::pair<const char*, const std::string*> read[] = {
        {"txt", &o.txt},       {"docx", &r.docxParagraphs}, {"html", &o.htmlText},
        {"xlsx", &r.xlsxRows}, {"csv", &r.csvRows},         {"pptx", &o.pptx},
    };
    for (const auto& [format, body] : read) {
        for (const double size : sizes)
            EXPECT_TRUE(holds(*body, "Tiny line of size " + std::to_string(size).substr(0, 3))) << format << ":\n"
                                                                                               << *body;
        // The slide leaves invisible text out; the others keep it.
        EXPECT_EQ(holds(*body, "Powered by Quillmoth Footer Engine"), std::string(format) != "pptx")
            << format << ":\n" << *body;
    }
    EXPECT_TRUE(std::regex_search(o.document, std::regex("<w:vanish/>(?:(?!</w:r>).)*<w:t[^>]*>Powered")));
    EXPECT_TRUE(std::regex_search(o.html, std::regex("visibility: hidden;[^>]*>Powered"))) << o.html;

    if (qvtest::runCommand("command -v soffice > /dev/null && command -v pdftotext > /dev/null") != 0)
        GTEST_SKIP() << "LibreOffice or pdftotext is not installed";
    ASSERT_EQ(qvtest::convertBackWithLibreOffice(scratch.path(), "out-docx/tiny.docx"), 0);
    const std::string back = scratch.file("back/tiny.pdf");
    EXPECT_EQ(qvtest::pdfPageCount(back), 1);
    // Each line's top where the source has it, within a line of body text.
    const std::string source = qvtest::runAndRead("pdftotext -bbox " + qvtest::quoted(scratch.file("tiny.pdf")) + " -");
    const std::string drawn = qvtest::runAndRead("pdftotext -bbox " + qvtest::quoted(back) + " -");
    for (const char* word : {"above", "2.9", "2.5", "2.0", "1.0", "below", "21"}) {
        const std::regex top(std::string("<word xMin=\"[0-9.]+\" yMin=\"([0-9.]+)\"[^>]*>") + word + "</word>");
        std::smatch a, b;
        ASSERT_TRUE(std::regex_search(source, a, top)) << word << "\n" << source;
        ASSERT_TRUE(std::regex_search(drawn, b, top)) << word << "\n" << drawn;
        EXPECT_NEAR(std::stod(b[1]), std::stod(a[1]), 12.0) << word;
    }
}

// Words of print under about 3 points stand apart by blanks narrower than a
// point: shown one by one on a line, cairo spaces them by offsets in one TJ
// array, and with a fill between them each by a move of its own (a theme's
// sidebar of pdfTeX slides, shrunk to 2.4 points, reads so). They ran
// together ("ProofoftheMainTheorem") in every format but the slides, while
// their letters must still keep together, and print of ordinary size reads
// as before.
TEST_F(TextKeptCliTest, WordsOfTinyPrintStayApart)
{
    const struct {
        const char* face;
        double size;
    } cases[] = {{"DejaVu Sans", 1.0}, {"DejaVu Sans", 1.5}, {"DejaVu Sans", 2.0}, {"DejaVu Sans", 2.5},
                 {"DejaVu Sans", 2.9}, {"Times", 2.4},       {"Times", 3.5},       {"Helvetica", 10.0}};
    const char* const offsets = "Proof of the Main Theorem";
    const char* const moves = "Results and their Proof";
    makePdf("apart", [&](cairo_t* cr) {
        double y = 60;
        for (const auto& c : cases) {
            qvtest::selectFont(cr, c.face, c.size);
            const double blank = qvtest::advance(cr, " ");
            for (const auto& [line, fill] : {std::pair{offsets, false}, std::pair{moves, true}}) {
                std::istringstream words(line);
                double x = 72;
                for (std::string word; words >> word;) {
                    x = qvtest::show(cr, x, y, word.c_str()) + blank;
                    if (fill) {
                        cairo_rectangle(cr, 500, y, 0.2, 0.2);
                        cairo_fill(cr);
                    }
                }
                // Lines of ordinary print this close would read as one
                // paragraph.
                y += std::max(30.0, 8.0 * c.size);
            }
        }
        // The same words turned a quarter, up the page's right side.
        double x = 540;
        for (const double size : {1.5, 2.5}) {
            cairo_save(cr);
            cairo_translate(cr, x, 700);
            cairo_rotate(cr, -M_PI / 2);
            qvtest::selectFont(cr, "DejaVu Sans", size);
            const double blank = qvtest::advance(cr, " ");
            double along = 0;
            for (const char* word : {"Turned", "up", "the", "side"})
                along = qvtest::show(cr, along, 0, word) + blank;
            cairo_restore(cr);
            x += 30;
        }
    });
    const Outputs o = convertAll("apart");
    const ReadBack r = readBack("apart");
    const std::pair<const char*, const std::string*> read[] = {
        {"txt", &o.txt},       {"docx", &r.docxParagraphs}, {"html", &o.htmlText},
        {"xlsx", &r.xlsxRows}, {"csv", &r.csvRows},
    };
    const int lines = static_cast<int>(std::size(cases));
    for (const auto& [format, body] : read)
        for (const char* words : {offsets, moves})
            EXPECT_EQ(countOf(*body, words), lines) << format << ", " << words << ":\n" << *body;
    EXPECT_EQ(linesEqualTo(o.txt, offsets), lines) << o.txt;
    EXPECT_EQ(linesEqualTo(o.txt, moves), lines) << o.txt;
    // Turned text is left out of sheets and slides; Word and the web page
    // set it glyph by glyph, the blanks with the glyphs after them, and a
    // reader reads each paragraph's glyphs one after the other.
    auto paragraphsOf = [](const std::string& markup, const char* end) {
        return std::regex_replace(std::regex_replace(markup, std::regex(end), "\n"), std::regex("<[^>]*>"), "");
    };
    const std::string docxText = paragraphsOf(o.document, "</w:p>");
    const std::string htmlText = paragraphsOf(o.html, "</p>");
    // The slide's paragraphs, each its runs one after the other.
    const std::string slideText = paragraphsOf(o.slide, "</a:p>");
    for (const char* words : {offsets, moves})
        EXPECT_EQ(countOf(slideText, words), lines) << "pptx, " << words << ":\n" << slideText;
    for (const auto& [format, body] : {std::pair<const char*, const std::string*>{"txt", &o.txt},
                                       {"docx", &docxText}, {"html", &htmlText}})
        EXPECT_EQ(countOf(*body, "Turned up the side"), 2) << format << ":\n" << *body;
}

// Letter-spaced and kerned small print keeps its words, whole and apart, in
// every format (tests/fixtures/pdf/make-letter-spaced-fixtures.sh): a line
// tracked 0.2 em by a browser at 5 and 6 pixels (each glyph placed on its
// own) and by pdfTeX's microtype at 5 and 10 points (glyphs parted by the
// offsets of one TJ array) read letter by letter, "T r a c k e d" or
// "Tra cked h ea di ng"; Courier words that ReportLab parts by 1.05 points
// and no blank at 5.5 to 7 points read "Kernedwords:Helloallballoon". Plain
// words and one-letter words set a blank apart stay apart. A typewriter name
// and the roman word pdfTeX sets 1.2 points after it at 12 points are one
// word, and a justified line's spaces shrunk to 2.4 points part a typewriter
// name from the roman word after it as they part roman words ("\glband").
// Tracking of 0.3 to 0.4 em (pdfTeX's \textls[300], soul's \so, Writer's +2
// points at 5 and 6 points, cairo's glyphs placed one by one) read letter by
// letter, while one-letter words a blank apart stay apart ("functionsxyz")
// and plain words after tracked ones keep their blanks ("LETTERS,andthe");
// each tracked line and each plain line under it is a line of its own with
// one blank between words ("lizard  vessel ... urchin kernel radish").
// A typewriter mark and a piece of another face 1.2 to 1.8 points after it
// are one word ("\tierput[ x-offset]", "< string>", "+=< max"), and so are
// the parts of a web address whose breaks a justified line stretches
// ("http:// www.e-codices.unifr.ch/ en"). A listing spaced an eighth of an
// em or less keeps that spacing between all its glyphs ("( l l 4*u"), and a
// typewriter "//" or "`\-" standing as a word keeps its blank ("//3.43").
TEST_F(TextKeptCliTest, LetterSpacedAndKernedSmallPrintKeepItsWords)
{
    // Letters of DejaVu Sans at 5 points placed one by one 0.3 em apart,
    // words a blank and that spacing apart; plain lines under them.
    makePdf("cairo-tracked", [](cairo_t* cr) {
        qvtest::selectFont(cr, "DejaVu Sans", 5.0);
        const double spacing = 0.3 * 5.0;
        const double blank = qvtest::advance(cr, " ");
        double x = 72;
        for (const char* c = "lizard vessel marble urchin"; *c; ++c) {
            const char glyph[2] = {*c, 0};
            x = *c == ' ' ? x + blank : qvtest::show(cr, x, 100, glyph) + spacing;
        }
        qvtest::show(cr, 72, 108, "kernel radish cobalt nimble");
        qvtest::show(cr, 72, 116, "yam a or I to bean");
    });
    const struct {
        const char* fixture;
        const char* words;
        int lines;
        // The formats that keep the words, all when none are named.
        const char* formats = nullptr;
    } cases[] = {
        {"tex-tracked", "lizard vessel marble urchin", 5},
        {"tex-tracked", "yam a or I to bean", 5},
        {"tex-tracked", "lizard vessel marble urchin\nkernel radish cobalt nimble\nyam a or I to bean", 5, "txt"},
        {"writer-tracked", "lizard vessel marble urchin", 2},
        {"writer-tracked", "lizard vessel marble urchin\nkernel radish cobalt nimble\nyam a or I to bean", 2, "txt"},
        {"cairo-tracked", "lizard vessel marble urchin", 1},
        {"cairo-tracked", "yam a or I to bean", 1},
        {"cairo-tracked", "lizard vessel marble urchin\nkernel radish cobalt nimble\nyam a or I to bean", 1, "txt"},
        {"tex-word-spaces", "three parametric functions x y z}", 1},
        {"tex-word-spaces", "LETTERS, and the", 1, "xlsx csv"},
        {"tex-typewriter-joins", "\\tierput[x-o\xEF\xAC\x80set](x,tier)", 1},
        {"tex-typewriter-joins", "\\dput[B](x\xE2\x80\xB2,", 1},
        {"tex-typewriter-joins", "sprout \xE2\x86\x92 <string> pars", 1, "txt docx"},
        {"tex-typewriter-joins", "@string}{", 1, "txt"},
        {"tex-typewriter-joins", "+=<max(Lc + Rc, Dc + Uc)>", 1, "txt xlsx csv"},
        {"tex-typewriter-joins", "+=&lt;max(Lc + Rc, Dc + Uc)&gt;", 1, "pptx"},
        {"tex-typewriter-joins", "http://www.e-codices.unifr.ch/en,", 1},
        {"tex-typewriter-joins", "http://manuscrit.ville-laon.fr,", 1},
        {"tex-spaced-listings", "( ll4\xE2\x88\x97u, 0);", 1, "txt docx html pptx"},
        {"tex-spaced-listings", "comments // 3.43 is nice!", 1, "txt docx html pptx"},
        {"tex-spaced-listings", "mathcode of `\\- is greater", 1, "txt docx html"},
        {"browser-letter-spaced", "Tracked heading: bookkeeper committee", 2},
        {"browser-letter-spaced", "Plain words at five pixels stay apart", 1},
        {"tex-letter-spaced", "Tracked heading: bookkeeper committee", 2},
        {"tex-letter-spaced", "Points a b c d e lie apart", 1},
        {"reportlab-kerned", "Kerned words: Hello all balloon", 4},
        {"expex-typewriter-gaps", "stored in \\lingkey.", 2},
        {"expex-typewriter-gaps", "whether it is \\lingkey or \\ling@key that", 1},
        {"expex-typewriter-gaps", "\\glb and \\glc are given definitions", 1},
    };
    std::string converted;
    Outputs o;
    ReadBack r;
    std::string slideText;
    std::string siteText;
    for (const auto& c : cases) {
        if (converted != c.fixture) {
            if (std::string(c.fixture) != "cairo-tracked")
                scratch.write(std::string(c.fixture) + ".pdf",
                              qvtest::readFile(std::string(PAPERLANE_FIXTURES_DIR) + "/pdf/" + c.fixture + ".pdf"));
            o = convertAll(c.fixture);
            r = readBack(c.fixture);
            // The slides' paragraphs, each its runs one after the other.
            const std::string slides = qvtest::runAndRead(
                "unzip -p " + qvtest::quoted(scratch.file("out-pptx/" + std::string(c.fixture) + ".pptx")) +
                " 'ppt/slides/slide*.xml' 2>/dev/null");
            slideText =
                std::regex_replace(std::regex_replace(slides, std::regex("</a:p>"), "\n"), std::regex("<[^>]*>"), "");
            // The web site as a browser shows it: spans of one paragraph run
            // on, its blanks their own.
            siteText = std::regex_replace(
                std::regex_replace(std::regex_replace(o.html, std::regex("<style[\\s\\S]*?</style>"), ""),
                                   std::regex("</p>|</div>|<br ?/?>"), "\n"),
                std::regex("<[^>]*>"), "");
            converted = c.fixture;
        }
        const std::pair<const char*, const std::string*> read[] = {
            {"txt", &o.txt},       {"docx", &r.docxParagraphs}, {"html", &siteText},
            {"xlsx", &r.xlsxRows}, {"csv", &r.csvRows},         {"pptx", &slideText},
        };
        for (const auto& [format, body] : read)
            if (!c.formats || (" " + std::string(c.formats) + " ").find(" " + std::string(format) + " ") !=
                                  std::string::npos)
                EXPECT_EQ(countOf(*body, c.words), c.lines) << c.fixture << ", " << format << ", " << c.words << ":\n" << *body;
    }
}

// Listings set glyph by glyph at fixed places, each word with letter gaps
// of its own (pdfLaTeX's listings package in proportional faces, on a page
// made for it and in three manuals), read as words; blanks the print has
// after a typewriter word on a line of narrow word spaces, and between
// one-letter words a Libertine blank apart, stay; coloured typewriter code
// whose colour or face changes with no gap stays in one cell.
TEST_F(TextKeptCliTest, ListingsAndTypewriterCodeKeepTheirWordsAndBlanks)
{
    // The sheets part a listing's words into cells at its wider gaps and
    // read short words of it letter by letter as they did before.
    static const char* const kFlowFormats = "txt docx html pptx";
    const struct {
        const char* fixture;
        const char* words;
        // How often at least the words read, and never otherwise: a
        // misreading when 0.
        int least;
        // The formats that keep the words, all when none are named.
        const char* formats = nullptr;
    } cases[] = {
        {"tex-made-listing", "files", 4, kFlowFormats},
        {"tex-made-listing", "first appearance", 4, kFlowFormats},
        {"tex-made-listing", "IfFileExists", 4, kFlowFormats},
        {"tex-made-listing", "Das ist ein Teil meines Textes", 4, kFlowFormats},
        {"tex-made-listing", "license confidential", 4, kFlowFormats},
        {"tex-made-listing", "f i l e s", 0},
        {"tex-made-listing", "f i r s t", 0, kFlowFormats},
        {"tex-made-listing", "I f F i l e", 0, kFlowFormats},
        {"tex-fixed-listings", "\\IfFileExists{\\tlc@headerFooter}%", 1, "txt docx html"},
        {"tex-fixed-listings", "\\lhead{\\includegraphics [width=3cm,", 1, "txt docx html"},
        {"tex-fixed-listings", "footer applied to all pages", 2, "txt docx html"},
        {"tex-fixed-listings", "This maybe a license or word like confidential", 1, "txt docx html"},
        {"tex-fixed-listings", "files", 3, "txt docx html xlsx csv"},
        {"tex-fixed-listings", "sorted by first appearance", 2, "txt docx html"},
        {"tex-fixed-listings", "Das ist ein Teil meines", 1, "txt docx html"},
        {"tex-fixed-listings", "scrhack", 1, "txt docx html xlsx csv"},
        {"tex-fixed-listings", "colorlinks=true", 1, "txt docx html xlsx csv"},
        {"tex-fixed-listings", "f i l e s", 0},
        {"tex-fixed-listings", "I f F i l e", 0},
        {"tex-fixed-listings", "i s t", 0, kFlowFormats},
        {"tex-fixed-listings", "t r u e", 0},
        {"tex-typewriter-blanks", "the subdirectory handouts/ of the directory", 1, "txt docx html"},
        {"tex-typewriter-blanks", "\\# a \\_", 1, "txt docx html"},
        {"tex-typewriter-blanks", "Text: L \xCE\x93 l \xCE\xB3,", 1, "txt docx html xlsx csv"},
        {"tex-typewriter-blanks", "handouts/of", 0},
        {"tex-typewriter-blanks", "\\#a \\_", 0},
        {"tex-typewriter-blanks", "Text:L\xCE\x93l\xCE\xB3", 0},
        {"tex-coloured-code", "filter ifthen=\\equal{\\gender}{f},", 1, "txt xlsx csv"},
        {"tex-coloured-code", "\\csvautobooktabular*[", 1, "txt xlsx csv"},
        {"tex-coloured-code", "]{grade.csv}{}{%", 2, "xlsx csv"},
        // The dots after a listing's "man" stand as close to it as to each
        // other: one word, as the page shows it.
        {"tex-marks-and-dots", "sieht man...", 1, "txt docx html"},
        {"tex-marks-and-dots", "man .", 0, "txt docx html"},
    };
    std::string converted;
    Outputs o;
    ReadBack r;
    std::string siteText;
    for (const auto& c : cases) {
        if (converted != c.fixture) {
            scratch.write(std::string(c.fixture) + ".pdf",
                          qvtest::readFile(std::string(PAPERLANE_FIXTURES_DIR) + "/pdf/" + c.fixture + ".pdf"));
            o = convertAll(c.fixture);
            r = readBack(c.fixture);
            siteText = std::regex_replace(
                std::regex_replace(std::regex_replace(o.html, std::regex("<style[\\s\\S]*?</style>"), ""),
                                   std::regex("</p>|</div>|<br ?/?>"), "\n"),
                std::regex("<[^>]*>"), "");
            siteText = qvtest::unescapedXml(siteText);
            converted = c.fixture;
        }
        const std::string slides = qvtest::unescapedXml(o.pptx);
        const std::pair<const char*, const std::string*> read[] = {
            {"txt", &o.txt},       {"docx", &r.docxParagraphs}, {"html", &siteText},
            {"xlsx", &r.xlsxRows}, {"csv", &r.csvRows},         {"pptx", &slides},
        };
        for (const auto& [format, body] : read) {
            if (c.formats && (" " + std::string(c.formats) + " ").find(" " + std::string(format) + " ") ==
                                 std::string::npos)
                continue;
            const int count = countOf(*body, c.words);
            if (c.least == 0) {
                EXPECT_EQ(count, 0) << c.fixture << ", " << format << ", " << c.words << ":\n" << *body;
            } else {
                EXPECT_GE(count, c.least) << c.fixture << ", " << format << ", " << c.words << ":\n" << *body;
            }
        }
    }
}

// Lines of small print 40 points apart: each is a line of the text file and
// a paragraph of the document. The text file ran them together ("Line 0 of
// size 4Line 1 of size 4") at 3 to 5 points.
TEST_F(TextKeptCliTest, SmallLinesAreLinesOfTheTextFile)
{
    const double sizes[] = {3.0, 4.0, 5.0};
    auto line = [](double size, int k) {
        return "Line " + std::to_string(k) + " of size " + std::to_string(static_cast<int>(size));
    };
    makePdf("lines", [&](cairo_t* cr) {
        double y = 60;
        for (const double size : sizes)
            for (int k = 0; k < 3; ++k, y += 40)
                text(cr, 72, y, line(size, k).c_str(), size);
    });
    const Outputs o = convertAll("lines");
    const ReadBack r = readBack("lines");
    for (const double size : sizes)
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(linesEqualTo(o.txt, line(size, k)), 1) << line(size, k) << " in:\n" << o.txt;
            EXPECT_EQ(linesEqualTo(r.docxParagraphs, line(size, k)), 1) << line(size, k) << " in:\n"
                                                                         << r.docxParagraphs;
        }
}

} // namespace
