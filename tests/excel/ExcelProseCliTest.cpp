// Prose in sheets through paperlane-cli, as a user opens it: lines of text
// keep their words in one cell where small code, a "\" in another face or a
// name run on from the margin touches them, wrapped lines join at a word's
// hyphen with no blank, a line justified wide or holding typewriter names
// and small marks stays whole, a table's code stays apart from its name, a
// listing's line numbers stand in a column of their own, a searchable
// scan's prose keeps the "|" it prints, a word of another face a word
// space after the words before it stays in their cell, and a footnote's
// raised mark opening its note stands a blank before the note's words. openpyxl reads each
// workbook cell and Python's csv module the CSV file; both must show the
// cells of each case side by side in one row.
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

struct ProseCase {
    const char* what;
    const char* fixture;
    int sheet;
    // Cells that stand next to each other in one row, in order (the row's
    // empty cells left out).
    std::vector<std::string> cells;
};

const std::vector<ProseCase>& cases()
{
    static const std::vector<ProseCase> all = {
        // A line's last word broken at its hyphen went on after a blank
        // ("typ- ing", "Al- ternatively").
        {"a word broken at the line's end", "texlive-doc-prose", 1,
         {"this with the above to get \u201Csmall diagrams,\u201D e.g., typ-ing"}},
        {"a word broken at a column's line end", "texlive-doc-prose", 2,
         {"in 15 that works with curved arrows\u2014many do. Al-ternatively \u27E8style\u27E9 can be any "
          "\u27E8object\u27E9, which will be"}},
        // A code of a list ending in a hyphen is a word of its own.
        {"a list's code ending in a hyphen", "texlive-doc-prose", 8,
         {"ds1!ts1 ds1pp3 dslst2 dslst8 lsa lsc lseq lseq- lsequ lsf lsh"}},
        // A small typewriter dash lining up with a typewriter word three
        // lines up was taken for a listing's line number: "...short -" |
        // "and long – option ...".
        {"a small dash in a line of prose", "texlive-doc-prose", 3,
         {"The script provides a command line interface with short - and long \u2013 option, they may be given "
          "before"}},
        // A small brace touching the angle bracket after it ("\psset{" |
        // "〈code〉} to extract"), and one a brace two lines up stands over.
        {"small braces touching the words after them", "texlive-doc-prose", 4,
         {"Try to capture \\psset{\u2329code\u232A} to extract. When using the --force option the script will "
          "try to capture"}},
        {"a small brace under another", "texlive-doc-prose", 4, {"and \\begin{pspicture} will be captured."}},
        // A roman "\" in smaller print opening the line, touching the bold
        // name after it ("\" | "shdblx, and ...").
        {"a small backslash touching its name", "texlive-doc-prose", 5,
         {"\\shdblx, and slurred thumb doublings \\stdblx. There are the shaken doubling and"}},
        // A name in the margin running on into the text with no blank
        // ("\exchangeforms" | "{⟨list⟩}").
        {"a name run on from the margin", "texlive-doc-prose", 6, {"\\exchangeforms{\u27E8list\u27E9}"}},
        // A code and its neume in a small face stay apart from the name
        // ("pi π pressus minor" was one cell).
        {"a table's code beside its name", "texlive-doc-prose", 7,
         {"ds", "distropha", "pi \u03C0", "pressus minor", "qi", "quilisma (2 loops)"}},
        // A word of a line of prose set as a run of its own (a typewriter
        // name, a page reference) stands where a word of a line nearby
        // starts; that line, justified an em between its words or beside a
        // name in the margin, was taken for a table's row and cut the line
        // in two cells ("accessible by" | "\gtrDBimageopt.").
        {"a line justified wide ending in a typewriter name", "texlive-doc-wide-prose", 1,
         {"saved data is accessible by \\gtrDBimageopt."}},
        {"a typewriter name opening a line of prose", "texlive-doc-wide-prose", 2,
         {"\\tikzset{\u27E8keys\u27E9} is equivalent to \\pgfkeys{/tikz/.cd,\u27E8keys\u27E9}."}},
        {"a page reference ending a line beside names in the margin", "texlive-doc-wide-prose", 3,
         {"(End definition for \\str_tail:N", "and others. These functions are documented on page 128.)"}},
        {"a typewriter name ending a line of prose", "texlive-doc-wide-prose", 4,
         {"\\DisplayMathNormal, the HTML alt text will be set to \\MathImageAltText."}},
        {"a line of prose under typewriter names", "texlive-doc-wide-prose", 5,
         {"ing in future LATEX 2\u03B5 releases. The crop package will, however, be supported at"}},
        // Small typewriter marks after a gap in a line of prose were taken
        // for a listing's line number: ".-=+'" | "and arabic numerals"; the
        // raised "*" touching them goes with them, and with the words
        // before it.
        {"small marks inside a line of prose", "texlive-doc-wide-prose", 6,
         {"setting those are *.-=+' and arabic numerals. Others can be added or the existing ones be"}},
        // A listing's small line numbers stand in a column of their own,
        // the first after a name in the margin and one before a lone brace
        // as much as every other.
        {"a listing's line number after a name in the margin", "texlive-doc-wide-prose", 7,
         {"terminal", "240", "\\pgfdeclareshape{terminal}{"}},
        {"a listing's line number before a lone brace", "texlive-doc-wide-prose", 7, {"265", "}"}},
        {"a listing's line number in the middle", "texlive-doc-wide-prose", 7, {"242", "\\savedanchor{\\northeast}{"}},
        // A logo's letter set lower ("E" of TeX) took a row of its own in
        // the references' column, and the label beside the line went to
        // the row of the line's last piece: "[1]" | "X Companion, ...".
        {"a reference's label beside a line holding a logo", "texlive-doc-wide-prose", 8,
         {"[1]", "M. Goosens, F. Mittelbach, and A. Samarin The LATEX Companion, 1994, Addison-Wesley."}},
        {"a reference's label beside a line holding two logos", "texlive-doc-wide-prose", 8,
         {"[2]", "V. Eijkhout TEX by Topic A TEXnician\u2019s Reference, 1992 Addison-Wesley"}},
        {"a logo inside a line of prose", "texlive-doc-wide-prose", 8,
         {"Certaines implantations de TEX (comme Emtex) transforment tous les caract\u00E8res au-del\u00E0 de 127"}},
        // The scan's "|" beside a figure was taken for a table's rule: the
        // line was cut at it and the bar left out.
        {"a scan's printed bar between a figure and a word", "scan-prose-pipes", 1,
         {"mode; the pipe in 307 | ppmtogif stays. The shell starts both programs at once and connects them, so "
          "the"}},
        {"a scan's printed bar at a line's end", "scan-prose-pipes", 1,
         {"filter such as sort | uniq -c counts lines, and pnmscale 0.5 |"}},
        // A footnote's sans name a word space after the serif words took a
        // cell of its own, a sentence three lines up starting a thousandth
        // of a point before a formula's end ("du package" | "pst-func.").
        {"a sans name a word space after serif words", "texlive-doc-two-faces", 2,
         {"1. L\u2019algorithme a \u00E9t\u00E9 adapt\u00E9 de celui utilis\u00E9 dans la commande \\psplotImp du "
          "package pst-func."}},
        // A logo's lowered "E" on a line above started where a word after a
        // blank starts: the word headed a column of its own ("the obsolete"
        // | "libertineotf", "Latin Modern" | "fonts"), and the logo's own
        // letters were cut ("pdfLATE" | "X,").
        {"a typewriter word under logos' pieces", "texlive-doc-logo-prose", 1,
         {"libertine) and should provide partial compatibility with the obsolete libertineotf"}},
        {"logos in a line of prose", "texlive-doc-logo-prose", 1,
         {"of fonts in LATEX.", "Most features are usable with LATEX and dvips, pdfLATEX, xeLATEX and"}},
        {"a word under logos' pieces", "texlive-doc-logo-prose", 2,
         {"The chextras package loads the Latin Modern fonts instead of the older Computer"}},
        // Typewriter listings under prose holding typewriter words: a line
        // of a listing under another like it heads no frame, and the prose
        // above was cut where the frame's columns began ("Mit maxnames=3,"
        // | "minnames=1, ...", "Jones" | "et al" | "1972").
        {"a line of prose over a short listing", "texlive-doc-cut-cells", 1,
         {"Mit maxnames=3, minnames=1, nohashothers=false, entsteht das Resultat:"}},
        {"a line of a short listing", "texlive-doc-cut-cells", 1, {"Jones et al 1972"}},
        // Bold words of a table of contents that fall on one character grid
        // by chance are no fixed-pitch frame ("16" | "Customizing crop
        // styles", "18 Known" | "bugs and ...").
        {"a contents line whose words fall on a grid", "texlive-doc-cut-cells", 2,
         {"16 Customizing crop styles"}},
        {"another contents line whose words fall on a grid", "texlive-doc-cut-cells", 2,
         {"18 Known bugs and unimplemented features"}},
        // A lowered index, a closing quote set close after it ("10" |
        // "”.").
        {"a closing quote after a lowered index", "texlive-doc-cut-cells", 3,
         {"to \u201Da\u2081\u2082", "10\\\u2081\u2082b\u2081\u2082", "10\u201D."}},
        // A footnote's raised mark opening its note ("2" | "To otoczenie
        // ..."), and one after a word before a full stop ("of type C 2" |
        // ".").
        {"a footnote's raised mark opening its note", "texlive-doc-cut-cells", 4,
         {"2 To otoczenie pochodzi z amsmath. Je\u015Bli z jakiego\u015B dziwnego powodu nie masz dost\u0119pu"}},
        {"a footnote's raised mark before a full stop", "texlive-doc-cut-cells", 5, {"of type C 2."}},
        // An index's letter heading joined with the leaders under it goes
        // on from no entry ("\define@keyD . . ."); wrapped listing lines
        // going on in another colour stay one word ("\tzto" | "(0,0)...").
        {"an index entry under a letter heading", "texlive-doc-cut-cells", 6, {"\\define@key"}},
        {"wrapped listing lines going on in another colour", "texlive-doc-cut-cells", 7,
         {"\\tzto \\tzto(0,0){route A}(3,0) [dashed,bend left](1,1){route B}(4,1)"}},
        // A footnote's raised mark half a point before the note's first
        // word read glued to it ("3oder", "4Dient", "34(jdb43").
        {"a footnote's raised mark before its note", "tex-marks-and-dots", 1,
         {"3 oder sp\u00E4ter, aber jedenfalls vor der Verwendung des maketitle-Befehls"}},
        {"a footnote's raised mark before its note on another page", "tex-marks-and-dots", 2,
         {"4 Dient zur Erstellung hochwertiger Lebensl\u00E4ufe in verschiedenen Farben und Designs."}},
        {"a footnote's raised mark before a note opening with a bracket", "tex-marks-and-dots", 4,
         {"34 (jdb43@cam.ac.uk) via the ctt thread \u2018ledmac cross referencing\u2019, 25 August 2003."}},
    };
    return all;
}

// A row's non-empty cells in column order, as the workbook shows them and
// as the CSV file holds them.
struct Row {
    std::vector<std::string> shown;
    std::vector<std::string> csv;
};

// The rows of each sheet of sheet_rows.py's cell listing.
std::map<std::pair<int, int>, Row> rowsOf(const std::string& listing)
{
    std::map<std::pair<int, int>, Row> rows;
    std::istringstream lines(listing);
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> fields;
        std::istringstream parts(line);
        for (std::string field; std::getline(parts, field, '\t');)
            fields.push_back(field);
        fields.resize(7);
        Row& row = rows[{std::atoi(fields[0].c_str()), std::atoi(fields[1].c_str())}];
        if (!fields[5].empty())
            row.shown.push_back(fields[5]);
        if (!fields[6].empty())
            row.csv.push_back(fields[6]);
    }
    return rows;
}

bool holdsSideBySide(const std::vector<std::string>& row, const std::vector<std::string>& cells)
{
    return std::search(row.begin(), row.end(), cells.begin(), cells.end()) != row.end();
}

class ExcelProseCliTest : public ::testing::Test {
protected:
    qvtest::ScratchFolder scratch{"paperlane-excel-prose"};
};

TEST_F(ExcelProseCliTest, LinesOfProseKeepTheirCells)
{
    std::map<std::string, std::map<std::pair<int, int>, Row>> rowsByFixture;
    for (const ProseCase& c : cases()) {
        if (rowsByFixture.count(c.fixture))
            continue;
        const std::string pdf = std::string(PAPERLANE_FIXTURES_DIR) + "/pdf/" + c.fixture + ".pdf";
        const std::string xlsx = qvtest::convertWithCli(pdf, "xlsx", scratch.path());
        const std::string csv = qvtest::convertWithCli(pdf, "csv", scratch.path());
        ASSERT_FALSE(xlsx.empty() || csv.empty()) << c.fixture;
        int status = -1;
        const std::string listing = qvtest::runAndRead(
            "/usr/bin/python3 " + qvtest::quoted(std::string(PAPERLANE_SOURCE_DIR) + "/tests/excel/sheet_rows.py") +
                " --cells " + qvtest::quoted(xlsx) + " " + qvtest::quoted(csv) + " 2>&1",
            &status);
        ASSERT_EQ(status, 0) << listing;
        rowsByFixture[c.fixture] = rowsOf(listing);
    }
    for (const ProseCase& c : cases()) {
        SCOPED_TRACE(c.what);
        const auto& rows = rowsByFixture[c.fixture];
        bool shown = false, held = false;
        std::string sheet;
        for (const auto& [at, row] : rows) {
            if (at.first != c.sheet)
                continue;
            shown = shown || holdsSideBySide(row.shown, c.cells);
            held = held || holdsSideBySide(row.csv, c.cells);
            for (const std::string& cell : row.shown)
                sheet += cell + " | ";
            sheet += "\n";
        }
        EXPECT_TRUE(shown) << "workbook, sheet " << c.sheet << ":\n" << sheet;
        EXPECT_TRUE(held) << "CSV, sheet " << c.sheet;
    }
}

} // namespace
