#include "convert/CairoPdf.h"
#include "image/OCRTestSupport.h"
#include "settings/QVSettingsFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <regex>
#include <set>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

struct CliRun {
    int status;
    std::string out;
    std::string err;
};

std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class PaperlaneCliTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(std::filesystem::exists(program())) << program() << " is not built";
        ASSERT_TRUE(qvtest::makeCairoPdf(scratch.file("five.pdf"), 5));
        // The runner reads the user's settings: this user's live here.
        qputenv("XDG_DATA_HOME", QByteArray::fromStdString(scratch.file("data")));
    }

    static std::string program() { return std::string(PAPERLANE_BIN_DIR) + "/paperlane-cli"; }

    // Runs the program with the arguments (shell words) in the scratch folder,
    // with the environment's NAME=VALUE words added.
    CliRun run(const std::string& arguments, const std::string& environment = "")
    {
        const std::string out = scratch.file("stdout.txt");
        const std::string err = scratch.file("stderr.txt");
        const int status = qvtest::runCommand("cd '" + scratch.path() + "' && HOME='" + scratch.path()
                                              + "' XDG_DATA_HOME='" + scratch.file("data") + "' XDG_CONFIG_HOME='"
                                              + scratch.file("config") + "' " + environment + " '" + program() + "' "
                                              + arguments + " >'" + out + "' 2>'" + err + "'");
        return {status, slurp(out), slurp(err)};
    }

    // The paragraphs of a .docx as python-docx reads them, one a line.
    std::string docxParagraphs(const std::string& docx)
    {
        const std::string script = scratch.file("read.py");
        std::ofstream(script) << "import docx, sys\n"
                                 "d = docx.Document(sys.argv[1])\n"
                                 "print('\\n'.join(p.text for p in d.paragraphs))\n";
        const std::string out = scratch.file("paragraphs.txt");
        EXPECT_EQ(qvtest::runCommand("/usr/bin/python3 '" + script + "' '" + docx + "' > '" + out + "' 2>&1"), 0);
        return slurp(out);
    }

    // The paragraphs of a .docx in the scratch folder that hold text, one a
    // line.
    std::string textParagraphs(const std::string& name)
    {
        std::istringstream all(docxParagraphs(scratch.file(name)));
        std::string result;
        for (std::string line; std::getline(all, line);)
            if (line.find_first_not_of(" \t") != std::string::npos)
                result += line + "\n";
        return result;
    }

    // The paragraphs of a .docx, one a line, in the order of the document
    // part: a paragraph's own text, then the paragraphs of the text boxes
    // it anchors; the text of a text path is its paragraph's.
    std::string docxParagraphsWithShapes(const std::string& docx)
    {
        const std::string script = scratch.file("shapes.py");
        std::ofstream(script)
            << "import docx, sys\n"
               "W = '{http://schemas.openxmlformats.org/wordprocessingml/2006/main}'\n"
               "V = '{urn:schemas-microsoft-com:vml}'\n"
               "d = docx.Document(sys.argv[1])\n"
               "for p in d.element.body.iter(W + 'p'):\n"
               "    parts = []\n"
               "    for e in p.iter(W + 't', V + 'textpath'):\n"
               "        if next(e.iterancestors(W + 'p')) is p:\n"
               "            parts.append(e.text or '' if e.tag == W + 't' else e.get('string', ''))\n"
               "    print(''.join(parts))\n";
        const std::string out = scratch.file("shapes.txt");
        EXPECT_EQ(qvtest::runCommand("/usr/bin/python3 '" + script + "' '" + docx + "' > '" + out + "' 2>&1"), 0);
        return slurp(out);
    }

    // Converts `name`.pdf of the scratch folder to .txt and to .docx and
    // gives the text file and the document's paragraphs with those of its
    // text boxes and paths.
    std::vector<std::string> textAndWordOutputs(const std::string& name)
    {
        const CliRun text = run("-f txt " + name + ".pdf");
        EXPECT_EQ(text.status, 0) << text.err;
        const CliRun word = run("-f docx " + name + ".pdf");
        EXPECT_EQ(word.status, 0) << word.err;
        return {qvtest::readFile(scratch.file(name + ".txt")),
                docxParagraphsWithShapes(scratch.file(name + ".docx"))};
    }

    qvtest::ScratchFolder scratch;
};

// Each text must occur whole, and in the order given.
void expectInOrder(const std::string& body, const std::vector<std::string>& texts)
{
    size_t at = 0;
    for (const std::string& text : texts) {
        const size_t found = body.find(text, at);
        ASSERT_NE(found, std::string::npos) << "\"" << text << "\" missing or out of order in:\n" << body;
        at = found + text.size();
    }
}

// Two paragraphs of three lines each, set left-aligned at 12 points with a
// 15-point line pitch and a blank line between them. The first line of the
// second paragraph is drawn together with four blanks well left of it (one
// glyph run: cairo leaves out a run that draws nothing).
bool makeParagraphsPdf(const std::string& path)
{
    cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), 595.0, 842.0);
    cairo_t* cr = cairo_create(surface);
    cairo_select_font_face(cr, "DejaVu Serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 12.0);
    const char* lines[] = {
        "The first paragraph tells of rivers and the towns",
        "that grew along their banks over many quiet years",
        "until the railways came.",
        "The second paragraph tells of the railways and",
        "the stations that were built where the rivers had",
        "once carried everything.",
    };
    cairo_scaled_font_t* font = cairo_get_scaled_font(cr);
    auto glyphsOf = [font](const char* text, double x, double y) {
        cairo_glyph_t* glyphs = nullptr;
        int count = 0;
        cairo_scaled_font_text_to_glyphs(font, x, y, text, -1, &glyphs, &count, nullptr, nullptr, nullptr);
        std::vector<cairo_glyph_t> result(glyphs, glyphs + count);
        cairo_glyph_free(glyphs);
        return result;
    };
    double y = 100.0;
    for (int i = 0; i < 6; ++i) {
        std::vector<cairo_glyph_t> glyphs;
        if (i == 3) {
            y += 15.0;
            glyphs = glyphsOf("    ", 24.0, y);
        }
        const std::vector<cairo_glyph_t> text = glyphsOf(lines[i], 72.0, y);
        glyphs.insert(glyphs.end(), text.begin(), text.end());
        cairo_show_glyphs(cr, glyphs.data(), static_cast<int>(glyphs.size()));
        y += 15.0;
    }
    cairo_show_page(cr);
    return qvtest::finishCairoPdf(surface, cr);
}

} // namespace

TEST_F(PaperlaneCliTest, HelpDocumentsTheOptions)
{
    const CliRun result = run("--help");
    EXPECT_EQ(result.status, 0);
    for (const char* option : {"--format", "--output-dir", "--pages", "--threads", "--ocr", "--lang",
                               "--password", "--set", "docx", "xlsx", "csv", "pptx", "html", "txt", "png"})
        EXPECT_NE(result.out.find(option), std::string::npos) << option;
    // The checking format is for tests, not users, yet still runs.
    EXPECT_EQ(result.out.find(" test "), std::string::npos) << result.out;
    EXPECT_EQ(run("-f test five.pdf").status, 0);
}

TEST_F(PaperlaneCliTest, UsageErrorsExitWithTwo)
{
    const char* cases[] = {
        "",
        "--bogus five.pdf",
        "-f",
        "-f nope five.pdf",
        "-t 0 five.pdf",
        "-t 17 five.pdf",
        "-t many five.pdf",
        "-p 'one,two' five.pdf",
        "-p 1,,3 five.pdf",
        "--set noSuchKey=1 -f test five.pdf",
        "--set threadMax=lots -f test five.pdf",
        "--set imageQuality -f test five.pdf",
    };
    for (const char* arguments : cases) {
        const CliRun result = run(arguments);
        EXPECT_EQ(result.status, 2) << "'" << arguments << "'";
        EXPECT_NE(result.err.find("paperlane-cli: "), std::string::npos) << arguments;
    }
}

// --help lists the formats users can choose, not the checking one; each
// listed format converts unless marked as not available, which is refused as
// a usage error before any work, as is a format the runner does not know.
TEST_F(PaperlaneCliTest, HelpListsTheUsersFormatsAndTheRunnerRefusesOthers)
{
    std::istringstream help(run("--help").out);
    std::vector<std::string> listed;
    for (std::string line; std::getline(help, line);) {
        std::istringstream words(line);
        std::string format;
        std::string description;
        words >> format;
        std::getline(words, description);
        if (line.rfind("                            ", 0) != 0 || description.empty())
            continue;
        listed.push_back(format);
        SCOPED_TRACE(format);
        const CliRun result = run("-f " + format + " -p 1 -o out-" + format + " five.pdf");
        if (description.find("(not available yet)") != std::string::npos) {
            EXPECT_EQ(result.status, 2);
            EXPECT_NE(result.err.find("format '" + format + "' is not available yet"), std::string::npos)
                << result.err;
            EXPECT_FALSE(std::filesystem::exists(scratch.file("out-" + format)));
        } else {
            EXPECT_EQ(result.status, 0) << result.err;
            EXPECT_FALSE(std::filesystem::is_empty(scratch.file("out-" + format)));
        }
    }
    EXPECT_GE(listed.size(), 6u);
    EXPECT_EQ(std::count(listed.begin(), listed.end(), "test"), 0);

    const CliRun unknown = run("-f doc -o out-doc five.pdf");
    EXPECT_EQ(unknown.status, 2);
    EXPECT_NE(unknown.err.find("unknown format 'doc'"), std::string::npos) << unknown.err;
    EXPECT_FALSE(std::filesystem::exists(scratch.file("out-doc")));
}

// On a full disk the runner names the real cause, a page is not called
// failed for a file it could write, and nothing that looks complete stays.
// The small file system is a tmpfs mounted in a private namespace.
TEST_F(PaperlaneCliTest, AFullDiskIsReportedWithItsCause)
{
    const std::string full = scratch.file("full");
    std::filesystem::create_directories(full);
    for (const char* format : {"docx", "txt"}) {
        SCOPED_TRACE(format);
        const std::string err = scratch.file("full-err.txt");
        const std::string left = scratch.file("full-left.txt");
        const std::string inside = "mount -t tmpfs -o size=4k tmpfs '" + full + "' || exit 77; '" + program()
                                   + "' -f " + format + " -o '" + full + "' '" + scratch.file("five.pdf")
                                   + "' 2>'" + err + "'; status=$?; ls -A '" + full + "' >'" + left
                                   + "'; exit $status";
        const std::string script = scratch.file("full.sh");
        std::ofstream(script) << inside << "\n";
        const int status = qvtest::runCommand("unshare --user --map-root-user --mount sh '" + script + "' 2>/dev/null");
        if (status == 77 || !std::filesystem::exists(left))
            GTEST_SKIP() << "no small file system can be mounted here";
        const std::string message = slurp(err);
        EXPECT_EQ(status, 1) << message;
        EXPECT_NE(message.find("No space left on device"), std::string::npos) << message;
        EXPECT_EQ(message.find("stay in"), std::string::npos) << message;
        const std::string leftOver = slurp(left);
        EXPECT_EQ(leftOver.find(".five"), std::string::npos) << leftOver;
        if (std::string(format) == "docx") {
            EXPECT_EQ(leftOver, "");
        }
    }
}

TEST_F(PaperlaneCliTest, WordAndTextOutputsHoldThePagesText)
{
    const CliRun text = run("-f txt -p 2-3 five.pdf");
    ASSERT_EQ(text.status, 0) << text.err;
    const std::string body = qvtest::readFile(scratch.file("five.txt"));
    const size_t p2 = body.find("Page 2"), p3 = body.find("Page 3");
    ASSERT_NE(p2, std::string::npos) << body;
    ASSERT_NE(p3, std::string::npos) << body;
    EXPECT_LT(p2, p3);
    EXPECT_EQ(body.find("Page 1"), std::string::npos);

    const CliRun word = run("-f docx five.pdf");
    ASSERT_EQ(word.status, 0) << word.err;
    // python3-docx must open the package and read the pages' words in order.
    const std::string read = docxParagraphs(scratch.file("five.docx"));
    size_t at = 0;
    for (int page = 1; page <= 5; ++page) {
        const size_t found = read.find("Page " + std::to_string(page), at);
        ASSERT_NE(found, std::string::npos) << read;
        at = found;
    }
}

// Tesseract and Leptonica, with the many libraries they bring, load only on
// the OCR road: the help and the text road start without them.
TEST_F(PaperlaneCliTest, OnlyTheOCRRoadLoadsTheOCRLibraries)
{
    const auto loadsOCR = [](const CliRun& run) {
        return run.err.find("libtesseract.so") != std::string::npos &&
               run.err.find("liblept.so") != std::string::npos;
    };
    const CliRun help = run("--help", "LD_DEBUG=libs");
    ASSERT_EQ(help.status, 0) << help.err;
    EXPECT_FALSE(loadsOCR(help));
    const CliRun text = run("-f txt five.pdf", "LD_DEBUG=libs");
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_FALSE(loadsOCR(text));
    EXPECT_NE(qvtest::readFile(scratch.file("five.txt")).find("Page 5"), std::string::npos);

    const CliRun ocr = run("--ocr -f txt -o ocr five.pdf", "LD_DEBUG=libs");
    ASSERT_EQ(ocr.status, 0) << ocr.err;
    EXPECT_TRUE(loadsOCR(ocr));
    EXPECT_NE(qvtest::readFile(scratch.file("ocr/five.txt")).find("Page 5"), std::string::npos);
}

// The program's allocator asks the kernel for 2 MB pages by an option built
// into the program (a heavy page faults a fifth as often); an option of the
// environment adds to it.
TEST_F(PaperlaneCliTest, TheAllocatorAsksForHugePages)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer builds keep the C library's allocator";
#endif
    const CliRun help = run("--help", "MALLOC_CONF=stats_print:true");
    ASSERT_EQ(help.status, 0) << help.err;
    EXPECT_NE(help.err.find("opt.thp: \"always\""), std::string::npos) << help.err.substr(0, 2000);
}

// A web site: a folder named like the HTML file with index.html holding the
// chosen pages' text in order, or the same files in a zip archive.
TEST_F(PaperlaneCliTest, WebSitesHoldThePagesTextAsAFolderOrAZip)
{
    const CliRun folder = run("-f html -p 2-3 five.pdf");
    ASSERT_EQ(folder.status, 0) << folder.err;
    const std::string site = scratch.file("five.html");
    const std::string index = qvtest::readFile(site + "/index.html");
    EXPECT_NE(index.find("<title>five</title>"), std::string::npos);
    // The pages' text, after the thumbnail panel's page labels.
    const std::string pages = index.substr(index.find("id=\"qv-pdf-content\""));
    const size_t p2 = pages.find("Page 2"), p3 = pages.find("Page 3");
    ASSERT_NE(p2, std::string::npos) << pages;
    ASSERT_NE(p3, std::string::npos) << pages;
    EXPECT_LT(p2, p3);
    EXPECT_EQ(pages.find(">Page 1<"), std::string::npos);
    EXPECT_NE(pages.find(">Page 2<"), std::string::npos) << pages;
    for (const char* file : {"qv-pdf-viewer.css", "qv-pdf-viewer.min.js", "example.html",
                             "images/thumbnails/IMG_P00002.JPEG"})
        EXPECT_TRUE(std::filesystem::exists(site + "/" + file)) << file;

    const CliRun packed = run("-f html -p 2-3 --set htmlPackage=1 five.pdf");
    ASSERT_EQ(packed.status, 0) << packed.err;
    const std::string list = scratch.file("list.txt");
    ASSERT_EQ(qvtest::runCommand("cd '" + scratch.path() + "' && unzip -Z1 five.zip | sort > '" + list + "'"), 0);
    ASSERT_EQ(qvtest::runCommand("cd '" + site + "' && find . -type f | sed 's|^./||' | sort > '" + list + ".2'"), 0);
    EXPECT_EQ(qvtest::readFile(list), qvtest::readFile(list + ".2"));
}

// A table ruled with 1-point lines 30 points apart: in a web page laid out
// as the PDF's, each row keeps those 30 points (its borders are drawn inside
// it), so the table is as tall as in the PDF.
TEST_F(PaperlaneCliTest, WebPageTableRowsKeepTheirDrawnHeight)
{
    const std::string pdf = scratch.file("ruled.pdf");
    cairo_surface_t* surface = cairo_pdf_surface_create(pdf.c_str(), 612.0, 792.0);
    cairo_t* cr = cairo_create(surface);
    cairo_set_line_width(cr, 1.0);
    for (const double y : {100.0, 130.0, 160.0}) {
        cairo_move_to(cr, 72.0, y);
        cairo_line_to(cr, 400.0, y);
    }
    for (const double x : {72.0, 236.0, 400.0}) {
        cairo_move_to(cr, x, 100.0);
        cairo_line_to(cr, x, 160.0);
    }
    cairo_stroke(cr);
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 10.0);
    for (const auto& [x, y, text] : {std::tuple{80.0, 118.0, "one"}, std::tuple{250.0, 118.0, "two"},
                                     std::tuple{80.0, 148.0, "three"}, std::tuple{250.0, 148.0, "four"}}) {
        cairo_move_to(cr, x, y);
        cairo_show_text(cr, text);
    }
    ASSERT_TRUE(qvtest::finishCairoPdf(surface, cr));

    const CliRun html = run("-f html --set htmlLayoutMode=0 ruled.pdf");
    ASSERT_EQ(html.status, 0) << html.err;
    const std::string index = qvtest::readFile(scratch.file("ruled.html") + "/index.html");
    int rows = 0;
    for (size_t at = index.find("<tr"); at != std::string::npos; at = index.find("<tr", at + 1), ++rows)
        EXPECT_NE(index.substr(at, index.find('>', at) - at).find("height: 3.000rem;"), std::string::npos)
            << index.substr(at, 80);
    EXPECT_EQ(rows, 2) << index;
}

// The packages of both page roads pass the package check: the body holds
// only block content and ends with its section, which python-docx reads (one
// page on the OCR road, which recognises it).
TEST_F(PaperlaneCliTest, WordPackagesOfBothRoadsPassThePackageCheck)
{
    const std::string check = std::string(PAPERLANE_SOURCE_DIR) + "/tests/word/docx_check.py";
    for (const char* road : {"", "--ocr"}) {
        SCOPED_TRACE(road);
        const std::string folder = *road ? "ocr" : "text";
        const CliRun result =
            run(std::string("-f docx -p ") + (*road ? "1" : "1-3") + " -o " + folder + " " + road + " five.pdf");
        ASSERT_EQ(result.status, 0) << result.err;
        const std::string problems = scratch.file("problems.txt");
        EXPECT_EQ(qvtest::runCommand("/usr/bin/python3 " + qvtest::quoted(check) + " "
                                     + qvtest::quoted(scratch.file(folder + "/five.docx")) + " >/dev/null 2>"
                                     + qvtest::quoted(problems)),
                  0)
            << qvtest::readFile(problems);
    }
}

// The conversion options reach the layout: lines of one paragraph come back
// as one paragraph unless merging is switched off, and blank runs are dropped
// from lines unless trimming is switched off.
TEST_F(PaperlaneCliTest, ParagraphOptionsReachTheLayout)
{
    ASSERT_TRUE(makeParagraphsPdf(scratch.file("rivers.pdf")));
    const CliRun merged = run("-f docx -o merged rivers.pdf");
    ASSERT_EQ(merged.status, 0) << merged.err;
    EXPECT_EQ(textParagraphs("merged/rivers.docx"),
              "The first paragraph tells of rivers and the towns that grew along their banks over many quiet "
              "years until the railways came.\n"
              "The second paragraph tells of the railways and the stations that were built where the rivers had "
              "once carried everything.\n");

    const CliRun separate = run("-f docx -o separate --set isMergeParagraph=0 rivers.pdf");
    ASSERT_EQ(separate.status, 0) << separate.err;
    const std::string lines = textParagraphs("separate/rivers.docx");
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 6) << lines;

    // Blank runs stay in their lines when trimming is switched off.
    const CliRun kept = run("-f docx -o kept --set isTrimBlankSpace=0 rivers.pdf");
    ASSERT_EQ(kept.status, 0) << kept.err;
    const std::string blanks = textParagraphs("kept/rivers.docx");
    EXPECT_NE(blanks.find("    The second paragraph"), std::string::npos) << blanks;
}

TEST_F(PaperlaneCliTest, ConvertsTheChosenPagesInOrderToAUniquePath)
{
    const CliRun first = run("-f test -p 4,2-3 -t 3 -o out five.pdf");
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(first.out, "five.pdf -> out/five.pages\n");
    EXPECT_EQ(slurp(scratch.file("out/five.pages")), "page 2\npage 3\npage 4\n");

    const CliRun second = run("-f test --set threadMax=16 -o out five.pdf");
    ASSERT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(second.out, "five.pdf -> out/five (2).pages\n");
    EXPECT_EQ(slurp(scratch.file("out/five (2).pages")),
              "page 1\npage 2\npage 3\npage 4\npage 5\n");
    // Progress went to stderr, one report per page when stderr is no terminal.
    EXPECT_NE(second.err.find("page 5 of 5"), std::string::npos) << second.err;
}

TEST_F(PaperlaneCliTest, FilesThatFailAreNamedAndTheOthersStillConvert)
{
    std::ofstream(scratch.file("damaged.pdf")) << "%PDF-1.4\nnot really a PDF\n";
    const CliRun result = run("-f test -o out missing.pdf damaged.pdf five.pdf");
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("missing.pdf: The PDF file does not exist."), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("damaged.pdf: The PDF document cannot be opened. Its cross-reference table is "
                              "damaged and could not be rebuilt (parser error 3"),
              std::string::npos)
        << result.err;
    EXPECT_EQ(result.out, "five.pdf -> out/five.pages\n");
}

TEST_F(PaperlaneCliTest, AFileWithoutItsCrossReferenceTableConvertsFromARepairedCopy)
{
    // five.pdf cut after its last object: no cross-reference table, no trailer.
    const std::string bytes = slurp(scratch.file("five.pdf"));
    std::ofstream(scratch.file("cut.pdf"), std::ios::binary) << bytes.substr(0, bytes.rfind("endobj") + 7);
    const CliRun result = run("-f txt -p 2-3 cut.pdf");
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.err.find("cut.pdf: The PDF file is damaged: it was converted from a repaired copy."),
              std::string::npos)
        << result.err;
    const std::string text = slurp(scratch.file("cut.txt"));
    EXPECT_NE(text.find("Page 2"), std::string::npos) << text;
    EXPECT_NE(text.find("Page 3"), std::string::npos) << text;
    EXPECT_EQ(text.find("Page 4"), std::string::npos) << text;
}

// Several files in one call share the page workers, so files of few pages
// convert side by side; what the user gets is what one file after another
// gives: the same outputs under the same names (inputs of one name numbered
// in the order given), the failures named, the lines in the order given.
TEST_F(PaperlaneCliTest, FilesOfOneCallConvertSideBySideAsOneAfterAnother)
{
    std::filesystem::create_directories(scratch.file("sub"));
    ASSERT_TRUE(qvtest::makeCairoPdf(scratch.file("sub/five.pdf"), 2));
    ASSERT_TRUE(qvtest::makeCairoPdf(scratch.file("five (2).pdf"), 3));
    for (int i = 1; i <= 6; ++i)
        ASSERT_TRUE(qvtest::makeCairoPdf(scratch.file("short" + std::to_string(i) + ".pdf"), i % 3 + 1));
    std::ofstream(scratch.file("damaged.pdf")) << "%PDF-1.4\nnot really a PDF\n";
    const std::string files = "short1.pdf five.pdf sub/five.pdf short2.pdf damaged.pdf 'five (2).pdf' "
                              "short3.pdf short4.pdf short5.pdf short6.pdf";

    const CliRun alone = run("-f txt -t 1 -o one " + files);
    const CliRun together = run("-f txt -t 4 -o four " + files);
    EXPECT_EQ(alone.status, 1);
    EXPECT_EQ(together.status, 1);
    EXPECT_NE(together.err.find("damaged.pdf: The PDF document cannot be opened."), std::string::npos)
        << together.err;
    std::string expected = alone.out;
    for (size_t at = 0; (at = expected.find(" -> one/", at)) != std::string::npos; at += 8)
        expected.replace(at, 8, " -> four/");
    EXPECT_EQ(together.out, expected);
    EXPECT_NE(alone.out.find("sub/five.pdf -> one/five (2).txt\n"), std::string::npos) << alone.out;

    size_t outputs = 0;
    for (const auto& entry : std::filesystem::directory_iterator(scratch.file("one"))) {
        const std::string name = entry.path().filename().string();
        EXPECT_EQ(slurp(scratch.file("four/" + name)), slurp(entry.path().string())) << name;
        ++outputs;
    }
    EXPECT_EQ(outputs, 9u);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(scratch.file("four")),
                            std::filesystem::directory_iterator()),
              9);
}

TEST_F(PaperlaneCliTest, PageRangeBeyondTheFileFails)
{
    const CliRun result = run("-f test -p 3-9 five.pdf");
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("five.pdf: the page range '3-9' does not fit its 5 pages"),
              std::string::npos)
        << result.err;
}

TEST_F(PaperlaneCliTest, EncryptedFileNeedsThePassword)
{
    ASSERT_EQ(qvtest::encryptPdf(scratch.file("five.pdf"), scratch.file("locked.pdf"), "letmein", "owner"), 0);
    const CliRun without = run("-f test locked.pdf");
    EXPECT_EQ(without.status, 1);
    EXPECT_NE(without.err.find("locked.pdf: The PDF document cannot be opened. It is encrypted"),
              std::string::npos)
        << without.err;

    const CliRun with = run("-f test --password letmein -p 5 locked.pdf");
    EXPECT_EQ(with.status, 0) << with.err;
    EXPECT_EQ(slurp(scratch.file("locked.pages")), "page 5\n");
}

TEST_F(PaperlaneCliTest, DefaultsComeFromTheUsersSettingsFile)
{
    // No file: the desktop program's defaults.
    ASSERT_EQ(run("-f test five.pdf").status, 0);
    EXPECT_EQ(slurp(scratch.file("five.pages.options")),
              "threadMax=4\nimageDPI=144\nimageQuality=0.92\nisParserAnnots=1\n"
              "isMergeParagraph=1\nisTrimBlankSpace=1\nisConvertShapes=1\nisMergeImages=1\n"
              "enableOCR=0\nocr.language=eng\nocr.dpi=300\n");

    // A file written by the desktop program's save procedure.
    qv::QVSettingsValues values;
    values.threadMax_Index = 2;
    values.imageDPI_Index = 2;
    values.imageQuality_Index = 0;
    values.isParserAnnots = 0;
    values.wordMergeParagraph = 0;
    values.wordConvertShapes = 0;
    values.ocrLanguageSecondary = 3;
    values.ocrImageDPI = 1;
    ASSERT_TRUE(qv::qv_saveSettings(qv::qv_settingsFilePath(), qv::QVSettingsGroup::Preferences, values));
    ASSERT_TRUE(qv::qv_saveSettings(qv::qv_settingsFilePath(), qv::QVSettingsGroup::Word, values));
    ASSERT_TRUE(qv::qv_saveSettings(qv::qv_settingsFilePath(), qv::QVSettingsGroup::OCR, values));
    const CliRun fromFile = run("-f test -o a --ocr five.pdf");
    ASSERT_EQ(fromFile.status, 0) << fromFile.err;
    EXPECT_EQ(slurp(scratch.file("a/five.pages.options")),
              "threadMax=3\nimageDPI=72\nimageQuality=0.30\nisParserAnnots=0\n"
              "isMergeParagraph=0\nisTrimBlankSpace=1\nisConvertShapes=0\nisMergeImages=1\n"
              "enableOCR=1\nocr.language=eng+deu\nocr.dpi=72\n");

    // --set takes the file's keys; the options given here win.
    const CliRun overridden =
        run("-f test -o b -t 6 --set threadMax_Index=0 --set Options-Word/isMergeImages=0 five.pdf");
    ASSERT_EQ(overridden.status, 0) << overridden.err;
    const std::string options = slurp(scratch.file("b/five.pages.options"));
    EXPECT_NE(options.find("threadMax=6\n"), std::string::npos) << options;
    EXPECT_NE(options.find("isMergeImages=0\n"), std::string::npos) << options;
    EXPECT_NE(options.find("isMergeParagraph=0\n"), std::string::npos) << options;
    EXPECT_EQ(run("-f test --set Options-Word/isMergeImages=no five.pdf").status, 2);
    EXPECT_EQ(run("-f test --set Options-Nope/isMergeImages=1 five.pdf").status, 2);
}

TEST_F(PaperlaneCliTest, PageImagesTakeTheImageDialogsResolutionAndQuality)
{
    qv::QVSettingsValues values;
    values.imageDPI = 2;     // 72 dpi
    values.imageQuality = 0; // 30 %
    const std::string other = scratch.file("other.xml");
    ASSERT_TRUE(qv::qv_saveSettings(QString::fromStdString(other), qv::QVSettingsGroup::Image, values));
    const CliRun result = run("-f jpg -p 1 --settings other.xml five.pdf");
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(qvtest::runAndRead("identify -format '%w %h %Q' '" + scratch.file("five/IMG_P00001.JPEG") + "'"),
              "595 842 30");
}

TEST_F(PaperlaneCliTest, AnUnusableSettingsFileIsReported)
{
    EXPECT_EQ(run("-f test --settings missing.xml five.pdf").status, 2);

    std::ofstream(scratch.file("broken.xml")) << "<?xml version=\"1.0\" ?>\r\n<Settings><isParserAnnots>0</Settings>";
    const CliRun broken = run("-f test --settings broken.xml five.pdf");
    EXPECT_EQ(broken.status, 1);
    EXPECT_NE(broken.err.find("broken.xml: the settings file cannot be read; fix or delete it"), std::string::npos)
        << broken.err;
    EXPECT_FALSE(std::filesystem::exists(scratch.file("five.pages")));
}

TEST_F(PaperlaneCliTest, TurnedTextReadsInItsOwnOrder)
{
    // Upright body text beside blocks turned by 90, 180 and 270 degrees and
    // a mirrored block (flipped top to bottom), two lines each.
    const std::string pdf = scratch.file("turned.pdf");
    cairo_surface_t* surface = cairo_pdf_surface_create(pdf.c_str(), 612.0, 792.0);
    cairo_t* cr = cairo_create(surface);
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 12.0);
    for (int line = 0; line < 8; ++line) {
        cairo_move_to(cr, 72.0, 72.0 + 16.0 * line);
        cairo_show_text(cr, ("Upright body line number " + std::to_string(line + 1) + " of the page").c_str());
    }
    auto turned = [cr](double x, double y, double angle, double flipY, std::vector<std::string> lines) {
        cairo_save(cr);
        cairo_translate(cr, x, y);
        cairo_rotate(cr, angle);
        cairo_scale(cr, 1.0, flipY);
        for (size_t i = 0; i < lines.size(); ++i) {
            cairo_move_to(cr, 0.0, 16.0 * static_cast<double>(i));
            cairo_show_text(cr, lines[i].c_str());
        }
        cairo_restore(cr);
    };
    turned(520.0, 300.0, M_PI / 2, 1.0, {"Reading down the page", "and a second line down"});
    turned(100.0, 700.0, -M_PI / 2, 1.0, {"Reading up the page", "and a second line up"});
    turned(400.0, 420.0, M_PI, 1.0, {"Standing on its head", "and a second line upside down"});
    turned(300.0, 560.0, 0.0, -1.0, {"Seen in a mirror", "and a second mirrored line"});
    ASSERT_TRUE(qvtest::finishCairoPdf(surface, cr));

    for (const std::string& body : textAndWordOutputs("turned")) {
        expectInOrder(body, {"Upright body line number 1 of the page", "Upright body line number 8 of the page"});
        expectInOrder(body, {"Reading down the page", "and a second line down"});
        expectInOrder(body, {"Reading up the page", "and a second line up"});
        expectInOrder(body, {"Standing on its head", "and a second line upside down"});
        expectInOrder(body, {"Seen in a mirror", "and a second mirrored line"});
    }
}

// A poster page eight thousand points square is scaled down to Word's
// largest page, its 12-point text to under 3 points: the text still reads,
// as it does on a page of ordinary size, and so does the poster's 2-point
// print.
TEST_F(PaperlaneCliTest, TextOfAPosterPageScaledToWordsLargestPageStays)
{
    const std::string pdf = scratch.file("poster.pdf");
    cairo_surface_t* surface = cairo_pdf_surface_create(pdf.c_str(), 8000.0, 8000.0);
    cairo_t* cr = cairo_create(surface);
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 12.0);
    cairo_move_to(cr, 20.0, 40.0);
    cairo_show_text(cr, "Poster title at the top");
    cairo_move_to(cr, 4000.0, 4000.0);
    cairo_show_text(cr, "Caption in the middle");
    cairo_set_font_size(cr, 2.0);
    cairo_move_to(cr, 4000.0, 6000.0);
    cairo_show_text(cr, "speck");
    ASSERT_TRUE(qvtest::finishCairoPdf(surface, cr));

    for (const std::string& body : textAndWordOutputs("poster")) {
        expectInOrder(body, {"Poster title at the top", "Caption in the middle", "speck"});
    }
}

// On a page scaled down to Word's largest page, letters come closer than
// the distance at which text printed twice counts as one: the doubled letters
// of a word stay, while a word really printed twice (a fraction of a point
// apart, to look bold) still reads once.
TEST_F(PaperlaneCliTest, DoubledLettersOfAScaledPosterPageStay)
{
    const std::string pdf = scratch.file("doubled.pdf");
    cairo_surface_t* surface = cairo_pdf_surface_create(pdf.c_str(), 14000.0, 14000.0);
    cairo_t* cr = cairo_create(surface);
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 12.0);
    cairo_move_to(cr, 7000.0, 7000.0);
    cairo_show_text(cr, "middle");
    for (const double shift : {0.0, 0.4}) {
        cairo_move_to(cr, 7000.0 + shift, 9000.0);
        cairo_show_text(cr, "Emboldened");
    }
    ASSERT_TRUE(qvtest::finishCairoPdf(surface, cr));

    for (const std::string& body : textAndWordOutputs("doubled")) {
        expectInOrder(body, {"middle", "Emboldened"});
        const size_t first = body.find("Emboldened");
        EXPECT_EQ(body.find("Emboldened", first + 1), std::string::npos) << body;
    }
}

// Two pages with a drop capital, a label up the margin and, on the first, a
// note drawn by a text annotation's appearance (cairo draws the note as a
// form; qpdf's QDF mode moves it from the page's content into the
// annotation): the note, the label and the capital each read in a text box,
// the paragraph without its capital, and the boxes' shape ids differ across
// the pages.
TEST_F(PaperlaneCliTest, AnnotationDropCapitalAndLabelsReadInTextBoxes)
{
    const std::string drawn = scratch.file("drawn.pdf");
    cairo_surface_t* surface = cairo_pdf_surface_create(drawn.c_str(), 612.0, 792.0);
    cairo_t* cr = cairo_create(surface);
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    for (int page = 1; page <= 2; ++page) {
        cairo_set_font_size(cr, 48.0);
        cairo_move_to(cr, 72.0, 200.0);
        cairo_show_text(cr, "T");
        cairo_set_font_size(cr, 12.0);
        const char* lines[] = {"he quick brown fox jumps over the lazy dog", "and runs on across the field to the woods",
                               "where it rests until the evening comes."};
        for (int i = 0; i < 3; ++i) {
            cairo_move_to(cr, 112.0, 168.0 + 16.0 * i);
            cairo_show_text(cr, lines[i]);
        }
        for (int i = 0; i < 5; ++i) {
            cairo_move_to(cr, 72.0, 240.0 + 16.0 * i);
            cairo_show_text(cr, ("Body line " + std::to_string(i + 1) + " of page " + std::to_string(page)).c_str());
        }
        cairo_save(cr);
        cairo_translate(cr, 40.0, 600.0);
        cairo_rotate(cr, -M_PI / 2);
        cairo_move_to(cr, 0.0, 0.0);
        cairo_show_text(cr, ("Margin label of page " + std::to_string(page)).c_str());
        cairo_restore(cr);
        if (page == 1) {
            cairo_push_group(cr);
            cairo_move_to(cr, 300.0, 400.0);
            cairo_show_text(cr, "Note in the annotation");
            cairo_pop_group_to_source(cr);
            cairo_paint_with_alpha(cr, 0.5);
        }
        cairo_show_page(cr);
    }
    ASSERT_TRUE(qvtest::finishCairoPdf(surface, cr));

    // The form leaves the first page's content and becomes the appearance
    // of a free-text annotation over the whole page, its text set upright
    // (the page's y flip came before it).
    const std::string qdf = scratch.file("drawn.qdf");
    ASSERT_EQ(qvtest::runCommand("qpdf --qdf --object-streams=disable '" + drawn + "' '" + qdf + "'"), 0);
    std::string bytes = slurp(qdf);
    std::smatch form;
    ASSERT_TRUE(std::regex_search(bytes, form, std::regex(R"(/XObject <<\s*/(x\d+) (\d+) 0 R)")));
    const std::string name = form[1];
    const std::string number = form[2];
    auto replace = [&bytes](const std::string& from, const std::string& to) {
        const size_t at = bytes.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        bytes.replace(at, from.size(), to);
    };
    replace("/" + name + " Do", "");
    replace("12 0 0 -12 300 400 Tm", "12 0 0 12 300 392 Tm");
    replace("/Type /Page\n", "/Type /Page /Annots [ << /Type /Annot /Subtype /FreeText /F 4 /Rect [ 0 0 612 792 ] "
                             "/Contents (Note in the annotation) /DA (/Helv 12 Tf 0 g) /AP << /N " +
                                 number + " 0 R >> >> ]\n");
    std::ofstream(scratch.file("edited.qdf"), std::ios::binary) << bytes;
    ASSERT_EQ(qvtest::runCommand("fix-qdf '" + scratch.file("edited.qdf") + "' > '" + scratch.file("boxes.pdf") + "'"),
              0);

    const std::vector<std::string> outputs = textAndWordOutputs("boxes");
    for (const std::string& body : outputs) {
        expectInOrder(body, {"Note in the annotation"});
        expectInOrder(body, {"Margin label of page 1", "Margin label of page 2"});
        expectInOrder(body, {"he quick brown fox", "Body line 5 of page 1", "he quick brown fox", "Body line 5 of page 2"});
        EXPECT_EQ(body.find("The quick"), std::string::npos) << body;
        EXPECT_EQ(body.find("Note in the annotation", body.find("Note in the annotation") + 1), std::string::npos)
            << body;
    }
    // In the text file each of them stands between braces.
    const std::string& text = outputs[0];
    for (const char* boxed : {"Note in the annotation", "Margin label of page 1", "T"}) {
        const size_t at = text.find(boxed);
        ASSERT_NE(at, std::string::npos) << boxed;
        const size_t open = text.rfind('{', at);
        EXPECT_TRUE(open != std::string::npos && text.find('}', open) > at) << boxed << "\n" << text;
    }
    EXPECT_NE(text.find("{\nT}"), std::string::npos) << text;

    const std::string check = std::string(PAPERLANE_SOURCE_DIR) + "/tests/word/docx_check.py";
    const std::string problems = scratch.file("problems.txt");
    EXPECT_EQ(qvtest::runCommand("/usr/bin/python3 " + qvtest::quoted(check) + " " +
                                 qvtest::quoted(scratch.file("boxes.docx")) + " >/dev/null 2>" +
                                 qvtest::quoted(problems)),
              0)
        << slurp(problems);
    ASSERT_EQ(qvtest::runCommand("cd '" + scratch.path() + "' && unzip -o -q boxes.docx word/document.xml"), 0);
    const std::string document = slurp(scratch.file("word/document.xml"));
    std::set<std::string> ids;
    int shapes = 0;
    const std::regex shapeId(R"re(<v:shape id="(Text(Box|Path) [^"]*)")re");
    for (auto it = std::sregex_iterator(document.begin(), document.end(), shapeId); it != std::sregex_iterator();
         ++it) {
        ++shapes;
        ids.insert((*it)[1]);
    }
    EXPECT_GE(shapes, 5);
    EXPECT_EQ(ids.size(), static_cast<size_t>(shapes));
}

TEST_F(PaperlaneCliTest, VerticalTableTextOfTheRoundTripSampleReads)
{
    const std::string sample = std::string(PAPERLANE_CORPUS_DIR) + "/roundtrip-samples/demo-text-vertical.pdf";
    if (!std::filesystem::exists(sample))
        GTEST_SKIP() << "no " << sample;
    std::filesystem::copy_file(sample, scratch.file("vertical.pdf"));
    for (const std::string& body : textAndWordOutputs("vertical")) {
        // Three upright lines in the table's left cell and three turned ones
        // in its right cell; three turned paragraphs below the table.
        std::vector<std::string> cells(6, "Table cell supports vertical text");
        expectInOrder(body, cells);
        expectInOrder(body, {"So any vertical text will be", "converted to content in a", "cell of bordless table.",
                             "So any vertical text will be", "converted to content in a", "cell of bordless table",
                             "So any vertical text will be", "converted to content in a", "cell of bordless table"});
        expectInOrder(body, {"Normal text direction"});
    }
}

// A scanned page (a picture of text; the file holds no text) reads by OCR
// into the text file and into a Word document that python-docx and
// LibreOffice open, its words in reading order.
TEST_F(PaperlaneCliTest, AScannedPageReadsByOCRIntoTextAndWord)
{
    ASSERT_TRUE(ocrtest::makeScannedPagePdf(scratch.file("scan.pdf"), 250));
    const std::vector<std::string> expected = ocrtest::expectedWords();
    constexpr double kLeast = 0.95;

    const CliRun text = run("--ocr -f txt scan.pdf");
    ASSERT_EQ(text.status, 0) << text.err;
    const std::string body = qvtest::readFile(scratch.file("scan.txt"));
    EXPECT_GE(ocrtest::wordAccuracy(expected, ocrtest::wordsOf(body)), kLeast) << body;

    const CliRun word = run("--ocr -f docx -o word scan.pdf");
    ASSERT_EQ(word.status, 0) << word.err;
    const std::string docx = scratch.file("word/scan.docx");
    const std::string check = std::string(PAPERLANE_SOURCE_DIR) + "/tests/word/docx_check.py";
    const std::string problems = scratch.file("problems.txt");
    EXPECT_EQ(qvtest::runCommand("/usr/bin/python3 " + qvtest::quoted(check) + " " + qvtest::quoted(docx)
                                 + " >/dev/null 2>" + qvtest::quoted(problems)),
              0)
        << qvtest::readFile(problems);
    const std::string paragraphs = docxParagraphs(docx);
    EXPECT_GE(ocrtest::wordAccuracy(expected, ocrtest::wordsOf(paragraphs)), kLeast) << paragraphs;

    if (qvtest::runCommand("command -v soffice >/dev/null 2>&1") != 0)
        return;
    const std::string profile = "file://" + scratch.file("lo-profile");
    EXPECT_EQ(qvtest::runCommand("soffice -env:UserInstallation=" + qvtest::quoted(profile)
                                 + " --headless --convert-to txt:Text --outdir " + qvtest::quoted(scratch.file("lo"))
                                 + " " + qvtest::quoted(docx) + " >/dev/null 2>&1"),
              0);
    const std::string read = qvtest::readFile(scratch.file("lo/scan.txt"));
    EXPECT_GE(ocrtest::wordAccuracy(expected, ocrtest::wordsOf(read)), kLeast) << read;
}

// Without the language data the page is not passed off as a converted blank
// page: the conversion fails, names the language and leaves no output.
TEST_F(PaperlaneCliTest, OCRInALanguageWithoutItsDataFailsNamingIt)
{
    for (const char* format : {"txt", "docx"}) {
        SCOPED_TRACE(format);
        const CliRun result = run(std::string("--ocr --lang xyz -f ") + format + " -p 1 five.pdf");
        EXPECT_EQ(result.status, 1) << result.err;
        EXPECT_NE(result.err.find("\"xyz\""), std::string::npos) << result.err;
        EXPECT_FALSE(std::filesystem::exists(scratch.file(std::string("five.") + format)));
    }
}

// A copy of the program whose OCR module cannot be loaded (an empty file in
// its place) names that cause, with the loader's reason, on OCR pages and on
// the page images the module writes, instead of blaming the language data.
TEST_F(PaperlaneCliTest, AnOCRModuleThatCannotBeLoadedIsNamedAsTheCause)
{
    namespace fs = std::filesystem;
    const fs::path bin = fs::path(PAPERLANE_BIN_DIR);
    const fs::path copy = scratch.file("copy");
    const fs::path bundle = copy / "Resources.bundle";
    const fs::path ocrBundle = bundle / "QVPDFOCR.bundle";
    fs::create_directories(ocrBundle);
    fs::copy_file(program(), copy / "paperlane-cli");
    for (const fs::directory_entry& entry : fs::directory_iterator(bin / "Resources.bundle"))
        if (entry.path().filename() != "QVPDFOCR.bundle")
            fs::create_directory_symlink(entry.path(), bundle / entry.path().filename());
    fs::create_directory_symlink(bin / "Resources.bundle/QVPDFOCR.bundle/tessdata", ocrBundle / "tessdata");
    std::ofstream(ocrBundle / "libpaperlane-ocr.so").close();

    const std::string command = "'" + (copy / "paperlane-cli").string() + "' ";
    for (const char* arguments : {"--ocr -f txt", "--ocr -f docx", "-f gif", "-f jp2"}) {
        SCOPED_TRACE(arguments);
        const std::string err = scratch.file("err.txt");
        const int status = qvtest::runCommand("cd '" + scratch.path() + "' && HOME='" + scratch.path() + "' XDG_DATA_HOME='"
                                              + scratch.file("data") + "' " + command + arguments
                                              + " -p 1 -o out five.pdf >/dev/null 2>'" + err + "'");
        const std::string text = slurp(err);
        EXPECT_EQ(status, 1) << text;
        EXPECT_NE(text.find("Page 1: "), std::string::npos) << text;
        EXPECT_NE(text.find("the OCR module could not be loaded: "), std::string::npos) << text;
        EXPECT_NE(text.find("libpaperlane-ocr.so: file too short"), std::string::npos) << text;
        EXPECT_EQ(text.find("language data"), std::string::npos) << text;
    }
}

// The OCR settings reach the page parser: at a confidence threshold no word
// passes, the scanned page gives no words.
TEST_F(PaperlaneCliTest, TheOCRConfidenceThresholdReachesThePages)
{
    ASSERT_TRUE(ocrtest::makeScannedPagePdf(scratch.file("scan.pdf"), 200));
    const CliRun result = run("--ocr -f txt --set ocr.confidenceThreshold=100 scan.pdf");
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(ocrtest::wordsOf(qvtest::readFile(scratch.file("scan.txt"))).empty());
}
