// Tables through paperlane-cli: a LibreOffice Writer table, a wide cairo
// table and one whose body is ruled only at its head and foot come out of the
// Word road as tables that pass the package check, read back in python-docx
// and open in LibreOffice, and out of the text road between two rules.
#include "convert/CairoPdf.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <cstdlib>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

class WordTablesCliTest : public testing::Test {
protected:
    static std::string program() { return std::string(PAPERLANE_BIN_DIR) + "/paperlane-cli"; }
    static std::string check() { return std::string(PAPERLANE_SOURCE_DIR) + "/tests/word/docx_check.py"; }

    void SetUp() override { ASSERT_TRUE(std::filesystem::exists(program())); }

    // Converts the PDF into the scratch folder; the output's path.
    std::string convert(const std::string& pdf, const std::string& format)
    {
        const std::string command = "cd " + qvtest::quoted(scratch.path()) + " && HOME=" + qvtest::quoted(scratch.path())
            + " XDG_DATA_HOME=" + qvtest::quoted(scratch.file("data")) + " " + qvtest::quoted(program()) + " -f " + format
            + " -o " + qvtest::quoted(scratch.path()) + " " + qvtest::quoted(pdf) + " > /dev/null 2>&1";
        EXPECT_EQ(qvtest::runCommand(command), 0) << pdf;
        return scratch.file(std::filesystem::path(pdf).stem().string() + "." + format);
    }

    // What a Python script (saved as `name` in the scratch folder) prints
    // about the .docx it is given; a failing script fails the test.
    std::string readWithPython(const std::string& name, const std::string& code, const std::string& docx)
    {
        const std::string script = scratch.file(name);
        std::ofstream(script) << code;
        int status = 0;
        const std::string out = qvtest::runAndRead("/usr/bin/python3 " + qvtest::quoted(script) + " " + qvtest::quoted(docx), &status);
        EXPECT_EQ(status, 0) << out;
        return out;
    }

    // Every table's rows, cells joined by "|", one row a line.
    std::string tableCells(const std::string& docx)
    {
        return readWithPython("cells.py",
                              "import docx, sys\n"
                              "for t in docx.Document(sys.argv[1]).tables:\n"
                              "    print('table', len(t.columns))\n"
                              "    for r in t.rows:\n"
                              "        print('|'.join(c.text.strip() for c in r.cells))\n",
                              docx);
    }

    void expectValidPackage(const std::string& docx)
    {
        int status = 0;
        const std::string out =
            qvtest::runAndRead("/usr/bin/python3 " + qvtest::quoted(check()) + " " + qvtest::quoted(docx) + " 2>&1 >/dev/null", &status);
        EXPECT_EQ(status, 0) << out;
    }

    qvtest::ScratchFolder scratch;
};

} // namespace

TEST_F(WordTablesCliTest, WriterTableWithMergedCellsComesBackAsATable)
{
    const std::string pdf = std::string(PAPERLANE_FIXTURES_DIR) + "/pdf/libreoffice-table.pdf";
    const std::string docx = convert(pdf, "docx");
    expectValidPackage(docx);
    EXPECT_EQ(tableCells(docx), "table 4\n"
                                "Station|Spring|Summer|Autumn\n"
                                "Harbour|112|87|140\n"
                                "Harbour|no readings|no readings|151\n"
                                "Ridge|98|65|120\n");

    const std::string text = qvtest::readFile(convert(pdf, "txt"));
    std::string rule;
    for (int i = 0; i < 36; ++i)
        rule += "\u2014";
    const size_t top = text.find(rule);
    ASSERT_NE(top, std::string::npos) << text;
    EXPECT_NE(text.find(rule, top + rule.size()), std::string::npos);
    EXPECT_NE(text.find(" Station\t Spring\t Summer\t Autumn"), std::string::npos) << text;
    EXPECT_LT(text.find("Quarterly rainfall"), top);
    EXPECT_GT(text.find("The ridge station"), top);

    if (qvtest::runCommand("command -v soffice > /dev/null") != 0)
        GTEST_SKIP() << "LibreOffice is not installed";
    const std::string back = "cd " + qvtest::quoted(scratch.path()) + " && timeout 180 soffice -env:UserInstallation=file://"
        + scratch.file("profile") + " --headless --convert-to txt:Text " + qvtest::quoted(docx) + " > /dev/null 2>&1";
    ASSERT_EQ(qvtest::runCommand(back), 0);
    const std::string reread = qvtest::readFile(scratch.file("libreoffice-table.txt"));
    EXPECT_NE(reread.find("no readings"), std::string::npos) << reread;
}

TEST_F(WordTablesCliTest, SeventyColumnTableIsAValidPackage)
{
    const std::string pdf = scratch.file("wide.pdf");
    cairo_surface_t* surface = cairo_pdf_surface_create(pdf.c_str(), 1500, 300);
    cairo_t* cr = cairo_create(surface);
    cairo_set_line_width(cr, 0.5);
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 6);
    for (int c = 0; c <= 70; ++c) {
        cairo_move_to(cr, 40 + 20 * c, 100);
        cairo_line_to(cr, 40 + 20 * c, 140);
    }
    for (double y : {100.0, 120.0, 140.0}) {
        cairo_move_to(cr, 40, y);
        cairo_line_to(cr, 1440, y);
    }
    cairo_stroke(cr);
    for (int c = 0; c < 70; ++c) {
        cairo_move_to(cr, 42 + 20 * c, 113);
        cairo_show_text(cr, std::to_string(c).c_str());
    }
    ASSERT_TRUE(qvtest::finishCairoPdf(surface, cr));
    const std::string docx = convert(pdf, "docx");
    expectValidPackage(docx);
    const std::string cells = tableCells(docx);
    EXPECT_EQ(cells.rfind("table 70\n0|1|2|", 0), 0u) << cells;
    EXPECT_NE(cells.find("|68|69\n"), std::string::npos) << cells;
}

TEST_F(WordTablesCliTest, BodyWithoutRulesBetweenItsRowsKeepsItsRows)
{
    // Upright rules all the way down, rules across only around the head and
    // under the body: each line of the body is a row of its own. The first
    // ruled column holds the regions and the 2005 figures: they part in the
    // gap between them.
    const std::string pdf = scratch.file("open-body.pdf");
    cairo_surface_t* surface = cairo_pdf_surface_create(pdf.c_str(), 612, 400);
    cairo_t* cr = cairo_create(surface);
    cairo_set_line_width(cr, 0.75);
    for (double x : {72.0, 300.0, 400.0}) {
        cairo_move_to(cr, x, 100);
        cairo_line_to(cr, x, 190);
    }
    for (double y : {100.0, 118.0, 190.0}) {
        cairo_move_to(cr, 72, y);
        cairo_line_to(cr, 400, y);
    }
    cairo_stroke(cr);
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 10);
    const char* rows[][3] = {{"Region", "2005", "2010"}, {"North", "1,204", "1,388"}, {"South", "987", "1,020"},
                             {"East", "2,310", "2,295"}, {"West", "455", "512"}};
    double baseline = 113;
    for (const auto& row : rows) {
        for (int c = 0; c < 3; ++c) {
            cairo_move_to(cr, 76 + 100 * c + (c == 0 ? 0 : 28), baseline);
            cairo_show_text(cr, row[c]);
        }
        baseline += baseline < 118 ? 19 : 14;
    }
    ASSERT_TRUE(qvtest::finishCairoPdf(surface, cr));
    const std::string docx = convert(pdf, "docx");
    expectValidPackage(docx);
    EXPECT_EQ(tableCells(docx), "table 3\n"
                                "Region|2005|2010\n"
                                "North|1,204|1,388\n"
                                "South|987|1,020\n"
                                "East|2,310|2,295\n"
                                "West|455|512\n");
}

namespace {

// Each word's top-left corner on page 1, from pdftotext -bbox.
std::map<std::string, std::pair<double, double>> wordCorners(const std::string& pdf)
{
    int status = 0;
    const std::string html = qvtest::runAndRead("pdftotext -f 1 -l 1 -bbox " + qvtest::quoted(pdf) + " - 2>/dev/null", &status);
    EXPECT_EQ(status, 0) << pdf;
    std::map<std::string, std::pair<double, double>> corners;
    const std::regex word("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\"[^>]*>([^<]+)</word>");
    for (auto it = std::sregex_iterator(html.begin(), html.end(), word); it != std::sregex_iterator(); ++it)
        corners.emplace((*it)[3].str(), std::make_pair(std::stod((*it)[1].str()), std::stod((*it)[2].str())));
    return corners;
}

} // namespace

// LibreOffice lays the tables of the .docx where the PDF drew them: a table
// in the flow whose rules are 2 pt thick keeps its rows' pitch (no drift down
// the rows), and a table floating in a text box beside text stands at its
// place, its cells' text with it.
TEST_F(WordTablesCliTest, TablesComeBackWhereTheyWereDrawnInLibreOffice)
{
    if (qvtest::runCommand("command -v soffice > /dev/null && command -v pdftotext > /dev/null") != 0)
        GTEST_SKIP() << "LibreOffice or pdftotext is not installed";
    const std::string pdf = scratch.file("placed.pdf");
    cairo_surface_t* surface = cairo_pdf_surface_create(pdf.c_str(), 612, 792);
    cairo_t* cr = cairo_create(surface);
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 10);
    auto show = [&](double x, double y, const std::string& text) {
        cairo_move_to(cr, x, y);
        cairo_show_text(cr, text.c_str());
    };
    auto grid = [&](const std::vector<double>& xs, const std::vector<double>& ys, double width) {
        cairo_set_line_width(cr, width);
        for (double x : xs) {
            cairo_move_to(cr, x, ys.front());
            cairo_line_to(cr, x, ys.back());
        }
        for (double y : ys) {
            cairo_move_to(cr, xs.front(), y);
            cairo_line_to(cr, xs.back(), y);
        }
        cairo_stroke(cr);
    };
    show(72, 80, "Rainfall by station over the five seasons of the year.");
    const std::vector<double> rows{100, 128, 156, 184, 212, 240, 268};
    grid({90, 250, 410}, rows, 2.0);
    for (size_t r = 0; r + 1 < rows.size(); ++r) {
        const std::string number = std::to_string(r);
        show(96, rows[r] + 18, std::string("n").append(number));
        show(256, rows[r] + 18, std::string("v").append(number));
    }
    show(72, 300, "The ridge station read the least in every season.");
    for (int i = 0; i < 9; ++i)
        show(72, 360 + 14 * i, "Body text beside the table.");
    grid({330, 430, 530}, {370, 400, 430}, 1.0);
    show(336, 389, "f0");
    show(436, 419, "f1");
    ASSERT_TRUE(qvtest::finishCairoPdf(surface, cr));

    const std::string docx = convert(pdf, "docx");
    expectValidPackage(docx);
    const std::string back = "cd " + qvtest::quoted(scratch.path()) + " && timeout 180 soffice -env:UserInstallation=file://"
        + scratch.file("profile") + " --headless --convert-to pdf --outdir back " + qvtest::quoted(docx) + " > /dev/null 2>&1";
    ASSERT_EQ(qvtest::runCommand(back), 0);
    const auto source = wordCorners(pdf);
    const auto result = wordCorners(scratch.file("back/placed.pdf"));
    // Paragraphs shave a little off their left indent to give a reader's
    // wider fonts room, the same in every cell: the text of the floating
    // table moves as far as that of the table in the flow.
    ASSERT_TRUE(source.count("n0") && result.count("n0"));
    const double shift = result.at("n0").first - source.at("n0").first;
    EXPECT_NEAR(shift, 0.0, 2.5);
    for (const char* word : {"n0", "v0", "n5", "v5", "f0", "f1"}) {
        ASSERT_TRUE(source.count(word) && result.count(word)) << word;
        EXPECT_NEAR(result.at(word).first - source.at(word).first, shift, 0.6) << word;
        EXPECT_NEAR(result.at(word).second, source.at(word).second, 1.0) << word;
    }
}

// Two Writer tables side by side right under a paragraph, every other row
// shaded, on one page ruled all round and on the next ruled only around the
// head. The tables' top rules stay rules: they had underlined the words of
// the paragraph above that they span, and the tables lost them. In
// LibreOffice the shaded rows keep their shade: a filled rectangle went out
// as an open VML path, which LibreOffice leaves unfilled.
TEST_F(WordTablesCliTest, SideBySideTablesKeepTheirTopRulesAndShadedRows)
{
    const std::string pdf = std::string(PAPERLANE_FIXTURES_DIR) + "/pdf/libreoffice-side-tables.pdf";
    const std::string docx = convert(pdf, "docx");
    expectValidPackage(docx);
    EXPECT_EQ(readWithPython("underlined.py",
                             "import docx, sys\n"
                             "for p in docx.Document(sys.argv[1]).paragraphs:\n"
                             "    for r in p.runs:\n"
                             "        if r.font.underline:\n"
                             "            print(r.text)\n",
                             docx),
              "");
    int status = 0;

    if (qvtest::runCommand("command -v soffice > /dev/null && command -v pdftoppm > /dev/null") != 0)
        GTEST_SKIP() << "LibreOffice or pdftoppm is not installed";
    const std::string back = "cd " + qvtest::quoted(scratch.path()) + " && timeout 180 soffice -env:UserInstallation=file://"
        + scratch.file("profile") + " --headless --convert-to pdf --outdir back " + qvtest::quoted(docx) + " > /dev/null 2>&1";
    ASSERT_EQ(qvtest::runCommand(back), 0);
    // Per page: the pixels of the rows' shade, and the dark pixels of the
    // row of pixels above the left table's head that holds the most.
    const std::string measure = scratch.file("shade.py");
    std::ofstream(measure) << "import glob, subprocess, sys, tempfile, numpy\n"
                              "from PIL import Image\n"
                              "with tempfile.TemporaryDirectory() as d:\n"
                              "    subprocess.run(['pdftoppm', '-r', '72', '-png', sys.argv[1], d + '/p'], check=True)\n"
                              "    for f in sorted(glob.glob(d + '/p-*.png')):\n"
                              "        a = numpy.asarray(Image.open(f).convert('RGB')).astype(int)\n"
                              "        shade = (numpy.abs(a - [221, 230, 240]).max(axis=2) <= 10).sum()\n"
                              "        dark = (a.max(axis=2) < 100)[40:110, 57:270].sum(axis=1).max()\n"
                              "        print(shade, dark)\n";
    const std::string source = qvtest::runAndRead("/usr/bin/python3 " + qvtest::quoted(measure) + " " + qvtest::quoted(pdf), &status);
    ASSERT_EQ(status, 0) << source;
    const std::string result = qvtest::runAndRead(
        "/usr/bin/python3 " + qvtest::quoted(measure) + " " + qvtest::quoted(scratch.file("back/libreoffice-side-tables.pdf")), &status);
    ASSERT_EQ(status, 0) << result;
    std::istringstream s(source), r(result);
    for (int page = 1; page <= 2; ++page) {
        long sourceShade = 0, sourceRule = 0, shade = 0, rule = 0;
        ASSERT_TRUE(s >> sourceShade >> sourceRule) << source;
        ASSERT_TRUE(r >> shade >> rule) << result;
        EXPECT_GT(sourceShade, 5000) << page;
        EXPECT_GT(shade, sourceShade * 8 / 10) << "page " << page << ": " << result;
        // A rule across the table's width (213 pt), not a row of letters.
        EXPECT_GT(sourceRule, 190) << page;
        EXPECT_GT(rule, 190) << "page " << page << ": " << result;
    }
}

// A head whose cells are shaded as Word writes them: each cell's fill under
// an even-odd clip notched up from the cell's foot around its text, then the
// notch filled in the same colour (the text's own shading); upright rules a
// thin box each row, down a body with no rules between its rows (ICDAR
// eu-008's table). The fill and its notch are the cell's one shade again:
// the notch's sides had drawn the columns' edges off the upright rules, so
// the rules were not found through the body and its rows merged into one,
// and the cells whose notch covered less than half of them lost their shade.
TEST_F(WordTablesCliTest, ShadedHeadCellsNotchedAroundTheirTextKeepTheBodysRows)
{
    const std::string docx = convert(std::string(PAPERLANE_FIXTURES_DIR) + "/pdf/gs-notched-head.pdf", "docx");
    expectValidPackage(docx);
    EXPECT_EQ(tableCells(docx), "table 4\n"
                                "Country|Fund|Convergence|Total\n"
                                "Bulgaria|2.3|3.2|5.5\n"
                                "Cyprus|0.21|0|0.21\n"
                                "Estonia|1.1|1.9|3.0\n"
                                "Hungary|8.6|11.2|19.8\n"
                                "TOTAL|12.21|16.3|28.51\n");
    // The fill of each cell, row by row ("-" for none).
    const std::string shades =
        readWithPython("shades.py",
                       "import docx, sys\n"
                       "W = '{http://schemas.openxmlformats.org/wordprocessingml/2006/main}'\n"
                       "for r in docx.Document(sys.argv[1]).tables[0].rows:\n"
                       "    shades = [c._tc.find('./' + W + 'tcPr/' + W + 'shd') for c in r.cells]\n"
                       "    print(' '.join('-' if s is None else s.get(W + 'fill') for s in shades))\n",
                       docx);
    EXPECT_EQ(shades, "FFFF99 FFFF99 FFFF99 FFFF99\n"
                      "- - - -\n- - - -\n- - - -\n- - - -\n- - - -\n");
}

// Cells each shown with a trailing blank that word spacing widens to the
// cell's right edge ("(Bulgaria )Tj" with a wide Tw, as ICDAR eu-008 shows
// its body), under a line spaced out by character spacing. The widened blank
// had joined its words' run and its width had been spread over their letters
// (w:spacing of 113-558 twips), so a reader showed "B u l g a r i a"; the
// letters now keep their own spacing, and the line spaced by Tc keeps its.
TEST_F(WordTablesCliTest, WordSpacedBlanksAfterCellTextDoNotSpreadItsLetters)
{
    const std::string docx = convert(std::string(PAPERLANE_FIXTURES_DIR) + "/pdf/gs-word-spaced-cells.pdf", "docx");
    expectValidPackage(docx);
    EXPECT_EQ(tableCells(docx), "table 4\n"
                                "Country|Fund|Convergence|Total\n"
                                "Bulgaria|2.3|3.2|5.5\n"
                                "Cyprus|0.21|0|0.21\n"
                                "Estonia|1.1|1.9|3.0\n"
                                "Hungary|8.6|11.2|19.8\n");
    // Each run with text: its letter spacing in twips and its text.
    const std::string runs =
        readWithPython("spacing.py",
                       "import docx, sys\n"
                       "W = '{http://schemas.openxmlformats.org/wordprocessingml/2006/main}'\n"
                       "for r in docx.Document(sys.argv[1]).element.body.iter(W + 'r'):\n"
                       "    text = ''.join(t.text or '' for t in r.iter(W + 't')).strip()\n"
                       "    s = r.find('./' + W + 'rPr/' + W + 'spacing')\n"
                       "    if text:\n"
                       "        print(0 if s is None else int(s.get(W + 'val')), text)\n",
                       docx);
    std::istringstream lines(runs);
    std::string line;
    int cells = 0;
    bool spacedLine = false;
    while (std::getline(lines, line)) {
        const size_t blank = line.find(' ');
        ASSERT_NE(blank, std::string::npos) << runs;
        const int spacing = std::stoi(line.substr(0, blank));
        const std::string text = line.substr(blank + 1);
        if (text == "Letters spaced apart") {
            spacedLine = true;
            // 2.5 pt of character spacing: 50 twips, give or take the face.
            EXPECT_GT(spacing, 35) << runs;
            EXPECT_LT(spacing, 65) << runs;
            continue;
        }
        ++cells;
        EXPECT_LE(std::abs(spacing), 10) << text << "\n" << runs;
    }
    EXPECT_EQ(cells, 20) << runs;
    EXPECT_TRUE(spacedLine) << runs;
}
