// Files as readers meet them damaged or written in unusual ways, through
// paperlane-cli (tests/fixtures/pdf/make-damaged-input-fixtures.sh): an
// inline JPEG whose data holds " EI " and a JPEG cut off inside a marker
// segment end in every format, with the text around them; content parts that
// are no streams and fonts the page does not define lose no other text, and
// say what was left out or guessed; an empty file and a file whose only page
// cannot be read say so in one message, the same in every format. Each run
// has a time limit of its own, so a conversion that never ends fails its case
// and not the suite.
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

namespace {

struct CliRun {
    int status;
    std::string err;
    std::string text;  // what the output shows, blanks collapsed
};

std::string fixture(const std::string& name)
{
    return std::string(PAPERLANE_FIXTURES_DIR) + "/pdf/" + name;
}

// Each output's text, tags left out and blanks collapsed.
std::string collapsed(const std::string& text)
{
    std::string plain = std::regex_replace(text, std::regex("<[^>]*>"), " ");
    return std::regex_replace(plain, std::regex("[\\s\\xEF\\xBB\\xBF]+"), " ");
}

class DamagedInputCliTest : public testing::Test {
protected:
    // Converts the PDF into its own folder for the format, the run ended
    // after two minutes at most.
    CliRun convert(const std::string& pdf, const std::string& format)
    {
        const std::string out = scratch.file("out-" + format + "-" + std::to_string(++m_runs));
        const std::string errPath = out + ".err";
        const std::string cli = std::string(PAPERLANE_BIN_DIR) + "/paperlane-cli";
        CliRun run;
        run.status = qvtest::runCommand("HOME=" + qvtest::quoted(scratch.path()) + " XDG_DATA_HOME=" +
                                        qvtest::quoted(scratch.file("data")) + " timeout -s KILL 120 " +
                                        qvtest::quoted(cli) + " -f " + format + " -o " + qvtest::quoted(out) + " " +
                                        qvtest::quoted(pdf) + " > /dev/null 2>" + qvtest::quoted(errPath));
        run.err = qvtest::readFile(errPath);
        const std::string stem = out + "/" + std::filesystem::path(pdf).stem().string();
        const auto unzipped = [&](const std::string& entry) {
            return qvtest::runAndRead("unzip -p " + qvtest::quoted(stem + "." + format) + " " + entry + " 2>/dev/null");
        };
        if (format == "txt")
            run.text = qvtest::readFile(stem + ".txt");
        else if (format == "docx")
            run.text = unzipped("word/document.xml");
        else if (format == "pptx")
            run.text = unzipped("ppt/slides/slide1.xml");
        else if (format == "xlsx")
            run.text = unzipped("xl/sharedStrings.xml");
        else if (format == "html")
            run.text = qvtest::readFile(stem + ".html/index.html");
        else if (format == "csv")
            run.text = qvtest::runAndRead("cat " + qvtest::quoted(stem + ".csv") + "/*.csv 2>/dev/null | iconv -f UTF-16 -t UTF-8");
        run.text = collapsed(run.text);
        m_outputs.push_back(out);
        return run;
    }

    // The pictures of an output: every picture file the package or site holds.
    std::vector<std::string> pictures(const std::string& format)
    {
        const std::string out = m_outputs.back();
        std::vector<std::string> found;
        if (format == "html") {
            // The site's pictures, not its thumbnails.
            for (const auto& entry : std::filesystem::recursive_directory_iterator(out))
                if (entry.path().filename().string().rfind("IMG_", 0) == 0 &&
                    entry.path().parent_path().filename() == "images")
                    found.push_back(entry.path().string());
            return found;
        }
        const std::string package = qvtest::runAndRead("ls " + qvtest::quoted(out) + "/*." + format);
        const std::string names = qvtest::runAndRead("unzip -Z1 " + qvtest::quoted(package.substr(0, package.find('\n'))));
        const std::regex media("(word|ppt)/media/[^\\s]+");
        int n = 0;
        for (auto it = std::sregex_iterator(names.begin(), names.end(), media); it != std::sregex_iterator(); ++it) {
            const std::string file = scratch.file("picture-" + std::to_string(++n));
            qvtest::runCommand("unzip -p " + qvtest::quoted(package.substr(0, package.find('\n'))) + " " + it->str() +
                               " > " + qvtest::quoted(file));
            found.push_back(file);
        }
        return found;
    }

    qvtest::ScratchFolder scratch{"paperlane-damaged-input"};
    std::vector<std::string> m_outputs;
    int m_runs = 0;
};

// An inline JPEG whose comment holds " EI " right after its length made the
// JPEG reader skip that comment for ever in every format that writes
// pictures; the same JPEG as an image object cut off there (damage) did too.
// Each now ends, the text below the picture kept; the whole inline JPEG is
// the picture, and the cut one is named as damaged.
TEST_F(DamagedInputCliTest, AJPEGEndsHoweverItsDataEnds)
{
    struct Case {
        const char* pdf;
        const char* format;
        bool picture;  // a whole JPEG of 96 x 64 reaches the output
    };
    const Case cases[] = {
        {"gs-inline-jpeg-comment.pdf", "txt", false},  {"gs-inline-jpeg-comment.pdf", "docx", true},
        {"gs-inline-jpeg-comment.pdf", "html", true},  {"gs-inline-jpeg-comment.pdf", "pptx", true},
        {"gs-inline-jpeg-comment.pdf", "xlsx", false}, {"gs-jpeg-cut-in-comment.pdf", "docx", false},
        {"gs-jpeg-cut-in-comment.pdf", "html", false}, {"gs-jpeg-cut-in-comment.pdf", "pptx", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pdf) + " to " + c.format);
        const CliRun run = convert(fixture(c.pdf), c.format);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.text.find("Text above the picture"), std::string::npos) << run.text;
        EXPECT_NE(run.text.find("Text below the picture"), std::string::npos) << run.text;
        const bool cut = std::string(c.pdf).find("cut") != std::string::npos;
        EXPECT_EQ(run.err.find("page 1: A JPEG image is damaged: JPEG datastream contains no image.") != std::string::npos,
                  cut)
            << run.err;
        if (c.picture) {
            const std::vector<std::string> found = pictures(c.format);
            ASSERT_EQ(found.size(), 1u);
            EXPECT_EQ(qvtest::runAndRead("identify -format '%m %wx%h' " + qvtest::quoted(found[0]) + " 2>&1"),
                      "JPEG 96x64");
        }
    }
}

// Content parts 6 and 7 of 8 that are no streams (a dictionary and a
// reference to no object) lost the page's whole text; a font the page does
// not define lost the text set in it. The other parts, and the text in that
// font read in the standard encoding, now reach every format, and the runner
// says what happened to the page.
TEST_F(DamagedInputCliTest, TextOutsideTheDamageIsKeptAndTheDamageNamed)
{
    const std::vector<std::string> allLines = {"First", "Second", "Third", "Fourth",
                                               "Fifth", "Sixth",  "Seventh", "Eighth"};
    struct Case {
        const char* pdf;
        const char* message;
        std::vector<std::string> lost;
    };
    const Case cases[] = {
        {"gs-contents-parts-damaged.pdf",
         "page 1: Parts 6 and 7 of the page's 8 content parts are not streams and were left out; the others are "
         "converted.",
         {"Sixth", "Seventh"}},
        {"gs-fonts-lost.pdf", "page 1: The page uses a font it does not define (R7): its text is read in the standard "
                              "encoding.",
         {}},
    };
    for (const Case& c : cases) {
        for (const char* format : {"txt", "docx", "csv", "pptx", "html"}) {
            SCOPED_TRACE(std::string(c.pdf) + " to " + format);
            const CliRun run = convert(fixture(c.pdf), format);
            ASSERT_EQ(run.status, 0) << run.err;
            EXPECT_NE(run.err.find(c.pdf + std::string(": ") + c.message), std::string::npos) << run.err;
            for (const std::string& line : allLines) {
                const bool lost = std::find(c.lost.begin(), c.lost.end(), line) != c.lost.end();
                EXPECT_EQ(run.text.find(line + " line of the page") == std::string::npos, lost) << line << ": "
                                                                                               << run.text;
            }
        }
    }
}

// A file of no bytes says that it is empty; a file whose only page is coded
// as an image says why the page failed, once and the same in every format
// (the sheets and slides also said "No page could be converted." before
// it). Neither leaves an output.
TEST_F(DamagedInputCliTest, AFileThatGivesNoPageSaysWhyInOneMessage)
{
    const std::string empty = scratch.write("empty.pdf", "");
    struct Case {
        std::string pdf;
        std::string message;
    };
    const Case cases[] = {
        {empty, "empty.pdf: The PDF document cannot be opened. The file is empty: it holds no bytes.\n"},
        {fixture("gs-jbig2-content.pdf"),
         "gs-jbig2-content.pdf: 1 of 1 pages could not be converted. Page 1: The page content is damaged: it is "
         "encoded with the image codec JBIG2Decode.\n"},
    };
    for (const Case& c : cases) {
        for (const char* format : {"txt", "docx", "html", "xlsx", "csv", "pptx", "png"}) {
            SCOPED_TRACE(c.pdf + " to " + format);
            const CliRun run = convert(c.pdf, format);
            EXPECT_EQ(run.status, 1) << run.err;
            const std::string last = run.err.substr(run.err.rfind("paperlane-cli: "));
            EXPECT_EQ(last, "paperlane-cli: " + c.pdf.substr(0, c.pdf.rfind('/') + 1) + c.message) << run.err;
            EXPECT_EQ(run.err.find("No page could be converted"), std::string::npos) << run.err;
            EXPECT_TRUE(!std::filesystem::exists(m_outputs.back()) || qvtest::namesIn(m_outputs.back()).empty());
        }
    }
}

} // namespace
