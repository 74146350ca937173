// Clean scans of printed pages through paperlane-cli by OCR: each page drawn
// by cairo, rendered grey at 300 dpi by pdftoppm (the scanner) and wrapped
// into an image-only PDF, then converted into every text format. What each
// output holds is the printed text:
//   a ruled table whose narrow second column holds short figures (a page's
//   layout takes such a column between two wide blanks for noise once the
//   rules are lifted out of the scan) and whose dates are three words;
//   a paragraph set with the narrow word spaces of justified text (the ink
//   of "of" and "bricolage" stands closer than a word space).
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Rows = std::vector<std::vector<std::string>>;

// The printed table (a minus sign, U+2212, before 99).
const Rows kTable = {
    {"Item", "Rate", "Date", "Amount"},
    {"Alpha", "0.5", "29 February 2024", "1,204.50"},
    {"Beta", "2", "1 March 2024", "310.00"},
    {"Gamma", "3.125", "15 April 2024", "18,940.25"},
    {"Delta", "12.75", "30 June 2024", "61.02"},
    {"Epsilon", "0.1", "8 July 2024", "5,000.00"},
    {"Kappa", "7", "12 August 2024", "77.70"},
    {"Eta", "99.999", "9 September 2024", "123.45"},
    {"Theta", "\xE2\x88\x92" "99", "31 December 2024", "8.00"},
};

const std::vector<std::string> kParagraph = {
    "If you think of bricolage as a craft of its own, you will see",
    "it in the shop of every maker: a chair mended with a leg of a",
    "table, a shelf of off-cuts, a lamp of a jar. Ask if you may look",
    "at a drawer of odds and ends and you will find the proof of it.",
};

constexpr double kMargin = 36.0;

// The table ruled in 0.75 point lines, set in 12 point Liberation Sans with
// 4 points of padding, each cell's text at its left.
bool drawTable(const std::string& path)
{
    constexpr double size = 12.0, pad = 4.0, rowHeight = 22.0;
    cairo_surface_t* measure = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
    cairo_t* m = cairo_create(measure);
    cairo_select_font_face(m, "Liberation Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(m, size);
    std::vector<double> edges{kMargin};
    for (size_t c = 0; c < kTable[0].size(); ++c) {
        double widest = 0.0;
        for (const auto& row : kTable) {
            cairo_text_extents_t e;
            cairo_text_extents(m, row[c].c_str(), &e);
            widest = std::max(widest, e.x_advance);
        }
        edges.push_back(edges.back() + widest + 2.0 * pad);
    }
    cairo_destroy(m);
    cairo_surface_destroy(measure);

    const double bottom = kMargin + rowHeight * static_cast<double>(kTable.size());
    cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), edges.back() + kMargin, bottom + kMargin);
    cairo_t* cr = cairo_create(surface);
    cairo_set_line_width(cr, 0.75);
    for (size_t r = 0; r <= kTable.size(); ++r) {
        cairo_move_to(cr, kMargin, kMargin + rowHeight * static_cast<double>(r));
        cairo_line_to(cr, edges.back(), kMargin + rowHeight * static_cast<double>(r));
    }
    for (const double x : edges) {
        cairo_move_to(cr, x, kMargin);
        cairo_line_to(cr, x, bottom);
    }
    cairo_stroke(cr);
    cairo_select_font_face(cr, "Liberation Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
    for (size_t r = 0; r < kTable.size(); ++r)
        for (size_t c = 0; c < kTable[r].size(); ++c) {
            cairo_move_to(cr, edges[c] + pad, kMargin + rowHeight * (static_cast<double>(r) + 0.5) + 0.35 * size);
            cairo_show_text(cr, kTable[r][c].c_str());
        }
    return qvtest::finishCairoPdf(surface, cr);
}

// The paragraph in 10 point Liberation Serif, its words a fifth of an em
// apart.
bool drawParagraph(const std::string& path)
{
    constexpr double size = 10.0;
    cairo_surface_t* surface = cairo_pdf_surface_create(
        path.c_str(), 360.0, 2.0 * kMargin + size * 1.4 * static_cast<double>(kParagraph.size()));
    cairo_t* cr = cairo_create(surface);
    cairo_select_font_face(cr, "Liberation Serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
    for (size_t i = 0; i < kParagraph.size(); ++i) {
        double x = kMargin;
        std::istringstream words(kParagraph[i]);
        for (std::string word; words >> word;) {
            cairo_move_to(cr, x, kMargin + size + size * 1.4 * static_cast<double>(i));
            cairo_show_text(cr, word.c_str());
            cairo_text_extents_t e;
            cairo_text_extents(cr, word.c_str(), &e);
            x += e.x_advance + 0.2 * size;
        }
    }
    return qvtest::finishCairoPdf(surface, cr);
}

// The page of pdf scanned: rendered grey at 300 dpi and drawn as a picture,
// alone, on a page of its size.
bool scan(const std::string& pdf, const std::string& out)
{
    const std::string stem = out + ".page";
    if (qvtest::runCommand("pdftoppm -r 300 -gray -png -singlefile " + qvtest::quoted(pdf) + " " +
                           qvtest::quoted(stem)) != 0)
        return false;
    cairo_surface_t* image = cairo_image_surface_create_from_png((stem + ".png").c_str());
    if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(image);
        return false;
    }
    constexpr double scale = 72.0 / 300.0;
    cairo_surface_t* surface =
        cairo_pdf_surface_create(out.c_str(), cairo_image_surface_get_width(image) * scale,
                                 cairo_image_surface_get_height(image) * scale);
    cairo_t* cr = cairo_create(surface);
    cairo_scale(cr, scale, scale);
    cairo_set_source_surface(cr, image, 0, 0);
    cairo_paint(cr);
    cairo_surface_destroy(image);
    return qvtest::finishCairoPdf(surface, cr);
}

// Each format's text as lines of tab-separated fields: a line of the text
// file; a row of the Word document's tables, or a paragraph outside them; a
// text box of the slide; a row of the sheet, each cell as its number format
// shows it; a row of the CSV file.
const char* kReadOutput = R"PY(
import csv, glob, io, re, sys, zipfile
kind, path = sys.argv[1], sys.argv[2]
def out(fields):
    print("\t".join(f.strip() for f in fields))
if kind == "txt":
    for line in open(path, encoding="utf-8-sig"):
        out(line.rstrip("\n").split("\t"))
elif kind == "docx":
    import docx
    d = docx.Document(path)
    for p in d.paragraphs:
        out([p.text])
    for t in d.tables:
        for r in t.rows:
            out([c.text for c in r.cells])
elif kind == "pptx":
    x = zipfile.ZipFile(path).read("ppt/slides/slide1.xml").decode()
    for sp in re.findall(r"<p:sp>.*?</p:sp>", x, re.S):
        out([" ".join("".join(re.findall(r"<a:t>([^<]*)</a:t>", p)) for p in re.findall(r"<a:p>.*?</a:p>", sp, re.S))])
elif kind == "xlsx":
    import openpyxl
    def shown(c):
        if c.value is None or isinstance(c.value, str):
            return c.value or ""
        f = c.number_format.split(";")[0]
        if f == "General":
            return "%.15g" % c.value
        d = re.search(r"\.(0+)", f)
        return format(c.value, ("," if "," in f else "") + ".%df" % (len(d.group(1)) if d else 0))
    for ws in openpyxl.load_workbook(path):
        for r in ws.iter_rows():
            out([shown(c) for c in r])
elif kind == "csv":
    for f in sorted(glob.glob(path + "/*.csv")):
        for row in csv.reader(io.open(f, encoding="utf-16"), delimiter="\t"):
            out(row)
)PY";

std::vector<std::string> splitAt(const std::string& text, char sep)
{
    std::vector<std::string> parts;
    std::istringstream in(text);
    for (std::string part; std::getline(in, part, sep);)
        parts.push_back(part);
    return parts;
}

// The text with the minus sign written as a hyphen-minus (OCR reads one for
// the other).
std::string plainMinus(const std::string& text)
{
    const std::string minus = "\xE2\x88\x92";
    std::string plain;
    for (size_t at = 0; at < text.size();) {
        if (text.compare(at, minus.size(), minus) == 0) {
            plain += '-';
            at += minus.size();
        } else {
            plain += text[at++];
        }
    }
    return plain;
}

// A row's fields without the empty ones at its end (a sheet's row is as wide
// as its widest).
std::vector<std::string> trimmedRow(std::vector<std::string> fields)
{
    while (!fields.empty() && fields.back().empty())
        fields.pop_back();
    return fields;
}

class ScannedTextCliTest : public testing::Test {
protected:
    static void SetUpTestSuite() { scratch = std::make_unique<qvtest::ScratchFolder>("paperlane-scanned-text"); }
    static void TearDownTestSuite() { scratch.reset(); }

    // The scan of a page drawn by draw, made once for the suite; "" when it
    // could not be made.
    static std::string scanned(const std::string& name, bool (*draw)(const std::string&))
    {
        const std::string pdf = scratch->file(name + "-printed.pdf");
        const std::string out = scratch->file(name + ".pdf");
        if (!std::filesystem::exists(out) && !(draw(pdf) && scan(pdf, out)))
            return std::string();
        return out;
    }

    // The lines of the scan converted by OCR to format.
    static std::vector<std::string> outputLines(const std::string& pdf, const std::string& format)
    {
        const std::string folder = scratch->file(format);
        std::filesystem::create_directories(folder);
        const std::string command = qvtest::quoted(std::string(PAPERLANE_BIN_DIR) + "/paperlane-cli") +
                                    " --ocr -f " + format + " -o " + qvtest::quoted(folder) + " " +
                                    qvtest::quoted(pdf) + " > /dev/null 2>&1";
        EXPECT_EQ(qvtest::runCommand(command), 0) << command;
        const std::string output = folder + "/" + std::filesystem::path(pdf).stem().string() + "." + format;
        const std::string script = scratch->write("read-output.py", kReadOutput);
        int status = 0;
        const std::string text = qvtest::runAndRead(
            "/usr/bin/python3 " + qvtest::quoted(script) + " " + format + " " + qvtest::quoted(output), &status);
        EXPECT_EQ(status, 0) << text;
        return splitAt(text, '\n');
    }

    static inline std::unique_ptr<qvtest::ScratchFolder> scratch;
};

} // namespace

// Every row of the table is a row of the output, cell by cell (in the slide,
// every cell is a text box), and the paragraph's words are the output's.
TEST_F(ScannedTextCliTest, RecognisedTextIsThePrintedText)
{
    enum Check { EachRow, EachCell, EveryWord };
    const struct {
        const char* page;
        const char* format;
        Check check;
    } cases[] = {
        {"table", "txt", EachRow},  {"table", "docx", EachRow}, {"table", "pptx", EachCell},
        {"table", "xlsx", EachRow}, {"table", "csv", EachRow},  {"paragraph", "csv", EveryWord},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.page) + " as ." + c.format);
        const bool table = std::string(c.page) == "table";
        const std::string pdf = scanned(c.page, table ? drawTable : drawParagraph);
        ASSERT_FALSE(pdf.empty()) << "cairo and pdftoppm make the scans";
        const std::vector<std::string> lines = outputLines(pdf, c.format);
        std::ostringstream shown;
        for (const std::string& line : lines)
            shown << line << "\n";

        if (c.check == EveryWord) {
            std::vector<std::string> printed, read;
            for (const std::string& line : kParagraph)
                for (const std::string& word : splitAt(line, ' '))
                    printed.push_back(word);
            std::istringstream words(shown.str());
            for (std::string word; words >> word;)
                read.push_back(word);
            EXPECT_EQ(read, printed) << shown.str();
            continue;
        }
        std::vector<std::vector<std::string>> rows;
        for (const std::string& line : lines)
            rows.push_back(trimmedRow(splitAt(line, '\t')));
        for (const auto& printedRow : kTable)
            if (c.check == EachRow) {
                std::vector<std::string> row;
                for (const std::string& cell : printedRow)
                    row.push_back(plainMinus(cell));
                EXPECT_NE(std::find(rows.begin(), rows.end(), row), rows.end())
                    << "row " << printedRow[0] << "\n" << shown.str();
            } else {
                for (const std::string& cell : printedRow)
                    EXPECT_NE(std::find(rows.begin(), rows.end(), std::vector<std::string>{plainMinus(cell)}),
                              rows.end())
                        << cell << "\n" << shown.str();
            }
    }
}
