// Hostile PDFs of the shared corpus whose text went missing or wrong through
// paperlane-cli: turned text left out of a sheet without a word, a crop box
// showing one word of a page, words set glyph by glyph that lost their
// blanks. Skipped without the corpus.
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

namespace {

namespace fs = std::filesystem;

class HostileTextCliTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!fs::is_directory(hostile))
            GTEST_SKIP() << "no corpus at " << hostile;
    }
    // paperlane-cli on the hostile files into the scratch folder; what it
    // said, its status in *status.
    std::string cli(const std::string& format, const std::vector<std::string>& names, int* status)
    {
        std::string files;
        for (const std::string& name : names) {
            files += ' ';
            files += qvtest::quoted(hostile + "/" + name + ".pdf");
        }
        return qvtest::runAndRead(qvtest::quoted(std::string(PAPERLANE_BIN_DIR) + "/paperlane-cli") + " -f " +
                                      format + " -o " + qvtest::quoted(scratch.file(format)) + files + " 2>&1",
                                  status);
    }
    // The text of a part of an output package.
    std::string part(const std::string& package, const std::string& entry)
    {
        return qvtest::runAndRead("unzip -p " + qvtest::quoted(scratch.file(package)) + " " + qvtest::quoted(entry));
    }

    const std::string hostile = std::string(PAPERLANE_CORPUS_DIR) + "/hostile";
    qvtest::ScratchFolder scratch{"paperlane-hostile-text"};
};

// Pages whose text is turned by 5 degrees or more lose it from the sheet,
// as the sheet holds upright text only: the run says so, once per page,
// with the count, and still succeeds.
TEST_F(HostileTextCliTest, TurnedTextLeftOutOfTheSheetIsSaid)
{
    int status = -1;
    const std::string said = cli("xlsx", {"bug946506", "issue2948", "issue20232"}, &status);
    EXPECT_EQ(status, 0) << said;
    for (const char* name : {"bug946506", "issue2948", "issue20232"})
        EXPECT_TRUE(std::regex_search(said, std::regex(std::string(name) +
                                                       "\\.pdf: page 1: [1-9][0-9]* characters of turned text are "
                                                       "not in the sheet\n")))
            << name << "\n"
            << said;
}

// issue16316's crop box shows one word of a page of 776: every format holds
// that word and none of the text around it ("Trace-based" heads the page).
TEST_F(HostileTextCliTest, EveryFormatKeepsOnlyWhatTheCropBoxShows)
{
    for (const char* format : {"txt", "xlsx", "csv", "pptx"}) {
        int status = -1;
        const std::string said = cli(format, {"issue16316"}, &status);
        ASSERT_EQ(status, 0) << format << "\n" << said;
    }
    const std::string texts[4] = {
        qvtest::readFile(scratch.file("txt/issue16316.txt")), part("xlsx/issue16316.xlsx", "xl/sharedStrings.xml"),
        qvtest::runAndRead("iconv -f UTF-16 -t UTF-8 " + qvtest::quoted(scratch.file("csv/issue16316.csv/Sheet 1.csv"))),
        part("pptx/issue16316.pptx", "ppt/slides/slide1.xml")};
    for (const std::string& text : texts) {
        EXPECT_NE(text.find("Experimentation"), std::string::npos) << text.substr(0, 2000);
        EXPECT_EQ(text.find("Trace-based"), std::string::npos) << text.substr(0, 2000);
        EXPECT_EQ(text.find("Mozilla"), std::string::npos) << text.substr(0, 2000);
    }
}

// Words set one by one with blanks of their own: issue14415 draws each word
// in its own font and size turned over by a negative size (its word space
// measured nothing, and the sheet ran the words together), issue10640 sets
// Open Sans, which no font here has (the name without its style word found
// OpenSymbol, whose words a symbol face runs together in .txt).
TEST_F(HostileTextCliTest, WordsSetGlyphByGlyphKeepTheirBlanks)
{
    int status = -1;
    std::string said = cli("xlsx", {"issue14415"}, &status);
    ASSERT_EQ(status, 0) << said;
    const std::string sheet = part("xlsx/issue14415.xlsx", "xl/sharedStrings.xml");
    const std::string plain = std::regex_replace(sheet, std::regex("<[^>]*>"), "");
    for (const char* words : {"the authority that's", "legally necessary to enter into", "with each other",
                              "their employers and", "contractual agreement"})
        EXPECT_NE(plain.find(words), std::string::npos) << words << "\n" << plain;

    said = cli("txt", {"issue10640"}, &status);
    ASSERT_EQ(status, 0) << said;
    const std::string text = qvtest::readFile(scratch.file("txt/issue10640.txt"));
    for (const char* words : {"Open Sans is a humanist sans serif typeface", "3.1 Calling Open Sans"})
        EXPECT_NE(text.find(words), std::string::npos) << words << "\n" << text.substr(0, 3000);
}

} // namespace
