// Files given as PDFs that are none (a picture, a Word document, a page
// saved from a browser, text, random bytes): paperlane-cli says the file is
// not a PDF document and what it looks like, instead of calling it a damaged
// PDF; a PDF whose header stands after some foreign bytes, and a PDF that is
// damaged, are still read as PDFs.
#include "convert/CairoPdf.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

struct CliRun {
    int status;
    std::string err;
};

class NotAPDFCliTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_folder = new qvtest::ScratchFolder("not-a-pdf");
        const qvtest::ScratchFolder& f = *s_folder;
        ASSERT_TRUE(qvtest::makeCairoPdf(f.file("real.pdf"), 3));
        // Pictures as renderers write them, a Word document as this program
        // writes it, a PDF compressed by gzip, PostScript from ghostscript.
        ASSERT_EQ(qvtest::runCommand("cd " + qvtest::quoted(f.path()) +
                                     " && pdftoppm -r 20 -f 1 -l 1 -singlefile -png real.pdf picture"
                                     " && pdftoppm -r 20 -f 1 -l 1 -singlefile -jpeg real.pdf picture"
                                     " && gzip -c real.pdf > packed.gz"
                                     " && gs -q -dNOPAUSE -dBATCH -sDEVICE=ps2write -sOutputFile=real.ps real.pdf"),
                  0);
        ASSERT_NE(qvtest::convertWithCli(f.file("real.pdf"), "docx", f.file("word")), "");
    }
    static void TearDownTestSuite()
    {
        delete s_folder;
        s_folder = nullptr;
    }

    CliRun convert(const std::string& input)
    {
        const std::string cli = std::string(PAPERLANE_BIN_DIR) + "/paperlane-cli";
        const std::string err = scratch.file("err.txt");
        CliRun run;
        run.status = qvtest::runCommand("cd " + qvtest::quoted(scratch.path()) + " && HOME=" +
                                        qvtest::quoted(scratch.path()) + " XDG_DATA_HOME=" +
                                        qvtest::quoted(scratch.file("data")) + " timeout -s KILL 120 " +
                                        qvtest::quoted(cli) + " -f txt -o out " + qvtest::quoted(input) +
                                        " > /dev/null 2> err.txt");
        run.err = qvtest::readFile(err);
        return run;
    }

    // The file as "NAME.pdf" in the scratch folder: its path.
    std::string asPDF(const std::string& name, const std::string& bytes) { return scratch.write(name + ".pdf", bytes); }

    static qvtest::ScratchFolder* s_folder;
    qvtest::ScratchFolder scratch;
};

qvtest::ScratchFolder* NotAPDFCliTest::s_folder = nullptr;

TEST_F(NotAPDFCliTest, AFileThatIsNoPDFIsSaidToBeNoneAndWhatItLooksLike)
{
    const qvtest::ScratchFolder& f = *s_folder;
    std::mt19937 random(90);
    std::string noise;
    for (int i = 0; i < 10; ++i)
        noise += static_cast<char>(random() % 256);
    // Text whose first kilobyte ends inside a two-byte character.
    std::string accented = "x";
    while (accented.size() < 2000)
        accented += "caf\xC3\xA9 ";
    const struct {
        const char* name;
        std::string bytes;
        const char* kind;  // what it looks like; "" when nothing is said
    } cases[] = {
        {"png", qvtest::readFile(f.file("picture.png")), " (it looks like a PNG image)"},
        {"jpeg", qvtest::readFile(f.file("picture.jpg")), " (it looks like a JPEG image)"},
        {"docx", qvtest::readFile(f.file("word/real.docx")), " (it looks like a ZIP archive)"},
        {"gzip", qvtest::readFile(f.file("packed.gz")), " (it looks like a gzip-compressed file)"},
        {"postscript", qvtest::readFile(f.file("real.ps")), " (it looks like a PostScript file)"},
        {"page", "<!DOCTYPE html>\n<html><head><title>404 Not Found</title></head>\n<body>Not Found</body></html>\n",
         " (it looks like an HTML page)"},
        {"notes", "Minutes of the meeting\n\n1. Budget\n2. Rooms\n", " (it looks like text)"},
        {"accented", accented, " (it looks like text)"},
        {"noise", noise, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_GT(c.bytes.size(), 0u);
        ASSERT_EQ(c.bytes.substr(0, 1024).find("%PDF-"), std::string::npos);
        asPDF(c.name, c.bytes);
        const CliRun run = convert(std::string(c.name) + ".pdf");
        EXPECT_EQ(run.status, 1) << run.err;
        const std::string expected = std::string(c.name) +
                                     ".pdf: The PDF document cannot be opened. The file is not a PDF document" +
                                     c.kind + ": its first kilobyte holds no \"%PDF-\"";
        EXPECT_NE(run.err.find(expected), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("cross-reference"), std::string::npos) << run.err;
        EXPECT_TRUE(!std::filesystem::exists(scratch.file("out")) || qvtest::namesIn(scratch.file("out")).empty());
    }
}

TEST_F(NotAPDFCliTest, APDFAfterForeignBytesOrDamagedIsStillReadAsOne)
{
    const std::string pdf = qvtest::readFile(s_folder->file("real.pdf"));
    // A mail header before the PDF, within its first kilobyte: read.
    asPDF("mailed", "From: someone@example.org\nSubject: the report\n\n" + std::string(800, '-') + "\n" + pdf);
    const CliRun mailed = convert("mailed.pdf");
    EXPECT_EQ(mailed.status, 0) << mailed.err;
    EXPECT_NE(qvtest::readFile(scratch.file("out/mailed.txt")).find("Page 3"), std::string::npos) << mailed.err;

    // A PDF cut short keeps its header: it is a damaged PDF, not another
    // kind of file.
    asPDF("cut", pdf.substr(0, 300));
    const CliRun cut = convert("cut.pdf");
    EXPECT_EQ(cut.status, 1) << cut.err;
    EXPECT_NE(cut.err.find("cut.pdf: The PDF document cannot be opened."), std::string::npos) << cut.err;
    EXPECT_EQ(cut.err.find("not a PDF document"), std::string::npos) << cut.err;
}

} // namespace
