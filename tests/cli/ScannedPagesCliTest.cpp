// Scanned pages through paperlane-cli, on scans made as a scanner makes them
// (tests/fixtures/pdf/make-scan-fixtures.sh: pages rendered at 200 dpi,
// turned 1.5 degrees, noised, saved as JPEG):
//   scan-listing.pdf  a searchable scan (tesseract's PDF: the scan under an
//                     invisible text layer) of a list of packages in a
//                     fixed-pitch face, each with a web address;
//   scan-table.pdf    an image-only scan of a ruled table of names and
//                     figures;
//   scan-page.pdf     a searchable scan of a whole page of running text.
// A searchable scan converts to Word as the scan; by OCR, the table keeps
// every figure whole in its cell, the fixed-pitch lines keep their words, and
// a page's words stand in the Word document where the scan has them.
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string fixture(const std::string& name)
{
    return std::string(PAPERLANE_FIXTURES_DIR) + "/pdf/" + name;
}

// A word of a page and the middle of its box, in points.
struct PlacedWord {
    std::string text;
    double x = 0.0, y = 0.0;
};

// The words pdftotext reads on the first page of the PDF, lower-cased.
std::vector<PlacedWord> wordsOnFirstPage(const std::string& pdf)
{
    const std::string out = qvtest::runAndRead("pdftotext -f 1 -l 1 -bbox " + qvtest::quoted(pdf) + " - 2>/dev/null");
    static const std::regex word(R"re(xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re");
    std::vector<PlacedWord> words;
    for (std::sregex_iterator it(out.begin(), out.end(), word), end; it != end; ++it) {
        PlacedWord w;
        w.text = (*it)[5];
        std::transform(w.text.begin(), w.text.end(), w.text.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        w.x = (std::stod((*it)[1]) + std::stod((*it)[3])) / 2.0;
        w.y = (std::stod((*it)[2]) + std::stod((*it)[4])) / 2.0;
        words.push_back(w);
    }
    return words;
}

// The share of the source's words that the other page holds, the same word
// within tolerance points of its place (each word of the other page matched
// once).
double placedShare(const std::vector<PlacedWord>& source, std::vector<PlacedWord> other, double tolerance)
{
    if (source.empty())
        return 0.0;
    int placed = 0;
    for (const PlacedWord& w : source) {
        const auto at = std::find_if(other.begin(), other.end(), [&](const PlacedWord& o) {
            return o.text == w.text && std::fabs(o.x - w.x) <= tolerance && std::fabs(o.y - w.y) <= tolerance;
        });
        if (at != other.end()) {
            ++placed;
            other.erase(at);
        }
    }
    return static_cast<double>(placed) / static_cast<double>(source.size());
}

// A grey page image: width, height, one byte a pixel.
struct GreyImage {
    int width = 0, height = 0;
    std::vector<unsigned char> pixels;
};

// The first page of the PDF rendered grey at dpi (pdftoppm's PGM).
GreyImage renderGrey(const std::string& pdf, int dpi, const std::string& folder)
{
    const std::string stem = folder + "/render";
    qvtest::runCommand("pdftoppm -f 1 -l 1 -singlefile -gray -r " + std::to_string(dpi) + " " + qvtest::quoted(pdf) +
                       " " + qvtest::quoted(stem));
    std::ifstream in(stem + ".pgm", std::ios::binary);
    std::string magic;
    int maximum = 0;
    GreyImage image;
    in >> magic >> image.width >> image.height >> maximum;
    in.get();
    if (magic != "P5" || image.width <= 0 || image.height <= 0 || maximum != 255)
        return GreyImage{};
    image.pixels.resize(static_cast<size_t>(image.width) * static_cast<size_t>(image.height));
    in.read(reinterpret_cast<char*>(image.pixels.data()), static_cast<std::streamsize>(image.pixels.size()));
    return image;
}

// How much of the two pages' ink (pixels darker than 160) lies on ink of the
// other, a pixel's neighbours counting: 1 for the same page, 0 for a blank
// one beside an inked one.
double inkOverlap(const GreyImage& a, const GreyImage& b)
{
    const int w = std::min(a.width, b.width), h = std::min(a.height, b.height);
    const auto inked = [](const GreyImage& g, int x, int y) {
        return g.pixels[static_cast<size_t>(y) * static_cast<size_t>(g.width) + static_cast<size_t>(x)] < 160;
    };
    const auto near = [&](const GreyImage& g, int x, int y) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (x + dx >= 0 && x + dx < w && y + dy >= 0 && y + dy < h && inked(g, x + dx, y + dy))
                    return true;
        return false;
    };
    long both = 0, either = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool inA = inked(a, x, y), inB = inked(b, x, y);
            if (!inA && !inB)
                continue;
            ++either;
            if ((inA && near(b, x, y)) || (inB && near(a, x, y)))
                ++both;
        }
    return either == 0 ? 0.0 : static_cast<double>(both) / static_cast<double>(either);
}

class ScannedPagesCliTest : public testing::Test {
protected:
    static void SetUpTestSuite() { scratch = std::make_unique<qvtest::ScratchFolder>("paperlane-scans"); }
    static void TearDownTestSuite() { scratch.reset(); }

    // The output of the fixture converted to format (by OCR when ocr),
    // converted once for the whole suite; "" when the run failed.
    static std::string converted(const std::string& name, const std::string& format, bool ocr)
    {
        static std::map<std::string, std::string> outputs;
        const std::string folder = scratch->file(format + (ocr ? "-ocr" : ""));
        const std::string key = folder + "/" + name;
        if (const auto at = outputs.find(key); at != outputs.end())
            return at->second;
        std::filesystem::create_directories(folder);
        const std::string command = qvtest::quoted(std::string(PAPERLANE_BIN_DIR) + "/paperlane-cli") +
                                    (ocr ? " --ocr" : "") + " -f " + format + " -o " + qvtest::quoted(folder) + " " +
                                    qvtest::quoted(fixture(name)) + " > /dev/null 2>&1";
        const std::string output = folder + "/" + std::filesystem::path(name).stem().string() + "." + format;
        return outputs[key] = qvtest::runCommand(command) == 0 ? output : std::string();
    }

    // The .docx printed to PDF by LibreOffice, once for the suite.
    static std::string printedByLibreOffice(const std::string& docx)
    {
        const std::string folder = std::filesystem::path(docx).parent_path().string();
        const std::string pdf = folder + "/back/" + std::filesystem::path(docx).stem().string() + ".pdf";
        if (!std::filesystem::exists(pdf))
            qvtest::convertBackWithLibreOffice(folder, qvtest::quoted(docx));
        return pdf;
    }

    static std::string python(const std::string& script, const std::string& file)
    {
        const std::string path = scratch->write("script.py", script);
        int status = 0;
        const std::string out =
            qvtest::runAndRead("/usr/bin/python3 " + qvtest::quoted(path) + " " + qvtest::quoted(file), &status);
        EXPECT_EQ(status, 0) << out;
        return out;
    }

    static inline std::unique_ptr<qvtest::ScratchFolder> scratch;
};

// The table's rows below its head: region, manager and four figures.
const std::vector<std::vector<std::string>> kTableRows = {
    {"North", "Anna Berg", "1,204", "1,377", "18,940", "61,020"},
    {"East", "Carlos Diaz", "1,530", "1,488", "61,200", "59,520"},
    {"South", "Mei Lin", "2,311", "2,095", "97,410", "88,350"},
    {"West", "Omar Haddad", "1,757", "2,275", "93,780", "79,830"},
    {"Total", "All regions", "6,802", "7,235", "271,330", "288,720"},
};

std::string trimmed(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t\r\xC2\xA0");
    const size_t last = text.find_last_not_of(" \t\r\xC2\xA0");
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

// The lines of text, each split at sep into trimmed fields.
std::vector<std::vector<std::string>> fieldsOfLines(const std::string& text, char sep)
{
    std::vector<std::vector<std::string>> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> fields;
        std::istringstream cells(line);
        for (std::string field; std::getline(cells, field, sep);)
            fields.push_back(trimmed(field));
        lines.push_back(fields);
    }
    return lines;
}

// Whether every row of the table is one of the lines, field by field.
void expectTableRows(const std::vector<std::vector<std::string>>& lines, const std::string& what,
                     const std::string& shown)
{
    for (const auto& row : kTableRows)
        EXPECT_NE(std::find(lines.begin(), lines.end(), row), lines.end()) << what << ": " << row[0] << "\n" << shown;
}

// Whether each name and figure of the table is one of the texts (one a
// line), whole.
void expectEachCellAText(const std::string& texts, const std::string& what)
{
    const auto lines = fieldsOfLines(texts, '\n');
    for (const auto& row : kTableRows)
        for (const std::string& cell : row)
            EXPECT_NE(std::find(lines.begin(), lines.end(), std::vector<std::string>{cell}), lines.end())
                << what << ": " << cell << "\n" << texts;
}

} // namespace

// A searchable scan converted without OCR: LibreOffice shows one page that
// looks like the scan (its picture at its place, the scan's JPEG as it is),
// with the text layer kept as hidden text. A whole page of hidden lines
// keeps to its page too (each line set a point or two taller ran the page
// onto a second, empty one).
TEST_F(ScannedPagesCliTest, SearchableScanShowsAsTheScanInWord)
{
    const std::string docx = converted("scan-listing.pdf", "docx", false);
    const std::string whole = converted("scan-page.pdf", "docx", false);
    ASSERT_FALSE(docx.empty());
    ASSERT_FALSE(whole.empty());
    const std::string media = qvtest::runAndRead("unzip -l " + qvtest::quoted(docx) + " 'word/media/*'");
    EXPECT_NE(media.find(".JPEG"), std::string::npos) << media;
    EXPECT_EQ(media.find(".png"), std::string::npos) << media;
    const std::string body = qvtest::runAndRead("unzip -p " + qvtest::quoted(docx) + " word/document.xml");
    EXPECT_NE(body.find("<w:vanish/>"), std::string::npos);
    EXPECT_NE(body.find("CRAN"), std::string::npos);

    // One LibreOffice run prints both.
    qvtest::convertBackWithLibreOffice(std::filesystem::path(docx).parent_path().string(),
                                       qvtest::quoted(docx) + " " + qvtest::quoted(whole));
    EXPECT_EQ(qvtest::pdfPageCount(printedByLibreOffice(whole)), 1);
    const std::string back = printedByLibreOffice(docx);
    ASSERT_EQ(qvtest::pdfPageCount(back), 1);
    const GreyImage scan = renderGrey(fixture("scan-listing.pdf"), 40, scratch->path());
    const GreyImage shown = renderGrey(back, 40, scratch->path());
    ASSERT_GT(scan.width, 0);
    ASSERT_GT(shown.width, 0);
    EXPECT_LE(std::abs(scan.width - shown.width), 1);
    EXPECT_LE(std::abs(scan.height - shown.height), 1);
    EXPECT_GE(inkOverlap(scan, shown), 0.8);
}

// A searchable scan whose text layer is painted before the scan (as some OCR
// tools write it, the scan then covering it): the text is still kept, hidden,
// and not dropped as text a picture covers.
TEST_F(ScannedPagesCliTest, TextLayerUnderTheScanIsKeptHidden)
{
    // The fixture with its picture drawn last, rewritten in qpdf's QDF mode.
    const std::string qdf = scratch->file("text-first.qdf");
    const std::string pdf = scratch->file("text-first.pdf");
    ASSERT_EQ(qvtest::runCommand("qpdf --qdf --object-streams=disable " + qvtest::quoted(fixture("scan-listing.pdf")) +
                                 " " + qvtest::quoted(qdf)),
              0)
        << "qpdf is needed (scripts/install-deps.sh)";
    std::string bytes = qvtest::readFile(qdf);
    const std::string drawn = "/Im1 Do Q\n";
    const size_t at = bytes.find(drawn);
    const size_t start = at == std::string::npos ? at : bytes.rfind("\nq ", at);
    const size_t end = bytes.find("\nendstream", at);
    ASSERT_NE(start, std::string::npos);
    ASSERT_NE(end, std::string::npos);
    const std::string picture = bytes.substr(start + 1, at + drawn.size() - start - 1);
    bytes.erase(start + 1, picture.size());
    bytes.insert(end - picture.size(), "\n" + picture.substr(0, picture.size() - 1));
    scratch->write("moved.qdf", bytes);
    ASSERT_EQ(qvtest::runCommand("fix-qdf " + qvtest::quoted(scratch->file("moved.qdf")) + " > " + qvtest::quoted(pdf)),
              0);

    const std::string folder = scratch->file("text-first");
    ASSERT_EQ(qvtest::runCommand(qvtest::quoted(std::string(PAPERLANE_BIN_DIR) + "/paperlane-cli") + " -f docx -o " +
                                 qvtest::quoted(folder) + " " + qvtest::quoted(pdf) + " > /dev/null 2>&1"),
              0);
    const std::string body =
        qvtest::runAndRead("unzip -p " + qvtest::quoted(folder + "/text-first.docx") + " word/document.xml");
    EXPECT_NE(body.find("<w:vanish/>"), std::string::npos);
    EXPECT_NE(body.find("CRAN"), std::string::npos);
    EXPECT_NE(body.find("Integration"), std::string::npos);
}

// A grey scan that is not a JPEG (the table's scan decoded and compressed
// again by qpdf) is written as a grey PNG no larger than the document's
// picture resolution needs, not as colour at the scan's full size.
TEST_F(ScannedPagesCliTest, GreyScanStaysGreyAtTheDocumentsResolution)
{
    const std::string pdf = scratch->file("grey-flate.pdf");
    ASSERT_EQ(qvtest::runCommand("qpdf --decode-level=all --compress-streams=y " +
                                 qvtest::quoted(fixture("scan-table.pdf")) + " " + qvtest::quoted(pdf)),
              0);
    const std::string folder = scratch->file("grey-flate");
    ASSERT_EQ(qvtest::runCommand(qvtest::quoted(std::string(PAPERLANE_BIN_DIR) + "/paperlane-cli") + " -f docx -o " +
                                 qvtest::quoted(folder) + " " + qvtest::quoted(pdf) + " > /dev/null 2>&1"),
              0);
    const std::string media = scratch->file("grey-flate-media");
    qvtest::runCommand("unzip -q -o " + qvtest::quoted(folder + "/grey-flate.docx") + " 'word/media/*' -d " +
                       qvtest::quoted(media));
    // The scan is 963 x 554 samples at 200 dpi.
    const std::string kind = qvtest::runAndRead("file -b " + qvtest::quoted(media) + "/word/media/*.PNG");
    static const std::regex size(R"(PNG image data, (\d+) x (\d+), 8-bit grayscale)");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(kind, m, size)) << kind;
    EXPECT_LT(std::stoi(m[1]), 963) << kind;
    EXPECT_LT(std::stoi(m[2]), 554) << kind;
}

// A scanned ruled table by OCR: every name and figure whole in its own cell,
// words of one cell one text, in .txt, .docx, .xlsx and .pptx.
TEST_F(ScannedPagesCliTest, ScannedTableKeepsEachFigureWholeInItsCell)
{
    const std::string text = qvtest::readFile(converted("scan-table.pdf", "txt", true));
    expectTableRows(fieldsOfLines(text, '\t'), "txt", text);

    const std::string docx = converted("scan-table.pdf", "docx", true);
    ASSERT_FALSE(docx.empty());
    const std::string cells = python("import docx, sys\n"
                                     "for t in docx.Document(sys.argv[1]).tables:\n"
                                     "    for r in t.rows:\n"
                                     "        print('|'.join(c.text for c in r.cells))\n",
                                     docx);
    expectTableRows(fieldsOfLines(cells, '|'), "docx", cells);
    // No letter spacing stretches a recognised word to its cell (a tenth of
    // the letters' 10 points at most).
    const std::string body = qvtest::runAndRead("unzip -p " + qvtest::quoted(docx) + " word/document.xml");
    static const std::regex spacing(R"re(<w:spacing w:val="(\d+)"/>)re");
    for (std::sregex_iterator it(body.begin(), body.end(), spacing), end; it != end; ++it)
        EXPECT_LE(std::stoi((*it)[1]), 20) << (*it)[0];

    const std::string xlsx = converted("scan-table.pdf", "xlsx", true);
    ASSERT_FALSE(xlsx.empty());
    const std::string values = python("import openpyxl, sys\n"
                                      "for ws in openpyxl.load_workbook(sys.argv[1]):\n"
                                      "    for row in ws.iter_rows(values_only=True):\n"
                                      "        v = [format(c, ',') if isinstance(c, int) else str(c)\n"
                                      "             for c in row if c is not None]\n"
                                      "        print('|'.join(v))\n",
                                      xlsx);
    expectTableRows(fieldsOfLines(values, '|'), "xlsx", values);

    const std::string site = converted("scan-table.pdf", "html", true);
    ASSERT_FALSE(site.empty());
    const std::string nodes = python("import html, re, sys\n"
                                     "for t in re.findall(r'>([^<>]+)<', open(sys.argv[1] + '/index.html').read()):\n"
                                     "    if t.strip(): print(html.unescape(t).strip())\n",
                                     site);
    expectEachCellAText(nodes, "html");

    const std::string pptx = converted("scan-table.pdf", "pptx", true);
    ASSERT_FALSE(pptx.empty());
    const std::string shapes = python("import re, sys, zipfile\n"
                                      "x = zipfile.ZipFile(sys.argv[1]).read('ppt/slides/slide1.xml').decode()\n"
                                      "for sp in re.findall(r'<p:sp>.*?</p:sp>', x, re.S):\n"
                                      "    t = ''.join(re.findall(r'<a:t>([^<]*)</a:t>', sp)).strip()\n"
                                      "    if t: print(t)\n",
                                      pptx);
    expectEachCellAText(shapes, "pptx");
}

// Lines in a fixed-pitch face whose words Tesseract doubts (web addresses)
// keep their words, each on its own line, by OCR in .txt, .docx and .pptx.
TEST_F(ScannedPagesCliTest, FixedPitchLinesKeepTheirWords)
{
    const std::vector<std::string> packages = {"ggplot2", "data.table", "Rcpp", "lattice", "survival", "zoo", "knitr"};
    const std::string text = qvtest::readFile(converted("scan-listing.pdf", "txt", true));
    int addresses = 0;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.find("CRAN.R-project") == std::string::npos)
            continue;
        ++addresses;
        // No package name is pushed into an address's line.
        EXPECT_EQ(line.find("  "), std::string::npos) << line;
        EXPECT_LT(trimmed(line).size(), 50u) << line;
    }
    EXPECT_EQ(addresses, 7) << text;

    const std::string docx = converted("scan-listing.pdf", "docx", true);
    ASSERT_FALSE(docx.empty());
    const std::string paragraphs = python("import docx, sys\n"
                                          "for p in docx.Document(sys.argv[1]).paragraphs: print(p.text)\n",
                                          docx);
    int shown = 0;
    for (size_t at = paragraphs.find("CRAN.R-project"); at != std::string::npos;
         at = paragraphs.find("CRAN.R-project", at + 1))
        ++shown;
    EXPECT_EQ(shown, 7) << paragraphs;
    for (const std::string& name : packages)
        EXPECT_NE(paragraphs.find(name), std::string::npos) << name << "\n" << paragraphs;

    // In .pptx each address is a paragraph of its own.
    const std::string pptx = converted("scan-listing.pdf", "pptx", true);
    ASSERT_FALSE(pptx.empty());
    const std::string lines = python("import re, sys, zipfile\n"
                                     "x = zipfile.ZipFile(sys.argv[1]).read('ppt/slides/slide1.xml').decode()\n"
                                     "for p in re.findall(r'<a:p>.*?</a:p>', x, re.S):\n"
                                     "    print(''.join(re.findall(r'<a:t>([^<]*)</a:t>', p)))\n",
                                     pptx);
    int paragraphsWithAddress = 0;
    std::istringstream slide(lines);
    for (std::string line; std::getline(slide, line);)
        if (line.find("CRAN.R-project") != std::string::npos) {
            ++paragraphsWithAddress;
            EXPECT_EQ(line.find("  "), std::string::npos) << line;
        }
    EXPECT_EQ(paragraphsWithAddress, 7) << lines;
}

// A scanned page's words, recognised into Word and printed by LibreOffice,
// stand where the scan's own text layer has them.
TEST_F(ScannedPagesCliTest, RecognisedWordsStandWhereTheScanHasThem)
{
    const std::string docx = converted("scan-listing.pdf", "docx", true);
    ASSERT_FALSE(docx.empty());
    const std::string back = printedByLibreOffice(docx);
    ASSERT_EQ(qvtest::pdfPageCount(back), 1);
    const std::vector<PlacedWord> layer = wordsOnFirstPage(fixture("scan-listing.pdf"));
    ASSERT_GE(layer.size(), 60u);
    EXPECT_GE(placedShare(layer, wordsOnFirstPage(back), 10.0), 0.6);
}
