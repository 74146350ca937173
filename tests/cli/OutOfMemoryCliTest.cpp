// A page that needs more memory than the process may have (its address space
// limited as `ulimit -v` does): that page fails with a cause naming it, the
// other pages are kept, and a file whose every page fails leaves no output
// and no work folder behind.

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Enough address space for the program and an ordinary page, far too little
// for a path of two million segments.
constexpr int kAddressSpaceKB = 400 * 1024;
constexpr int kHugePathSegments = 2'000'000;

// A PDF of the given page contents (Helvetica as /F1). The content of a
// page is the point here, not its producer: one path of millions of
// segments.
std::string pdfOfPages(const std::vector<std::string>& contents)
{
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", "",
                                        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
    std::string kids;
    for (const std::string& content : contents) {
        const size_t page = objects.size() + 1;
        kids += std::to_string(page) + " 0 R ";
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R "
                          ">> >> /Contents " + std::to_string(page + 1) + " 0 R >>");
        objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
                          "\nendstream");
    }
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(contents.size()) + " >>";
    return qvtest::pdfOfObjects(objects);
}

std::string textLine(const std::string& text)
{
    return "BT /F1 24 Tf 72 700 Td (" + text + ") Tj ET";
}

std::string hugePath()
{
    std::string content = "0 0 m\n";
    content.reserve(content.size() + kHugePathSegments * 6 + 4);
    for (int i = 0; i < kHugePathSegments; ++i)
        content += "1 2 l\n";
    return content + "S";
}

class OutOfMemoryCliTest : public testing::Test {
protected:
    void SetUp() override
    {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
        GTEST_SKIP() << "the sanitizers reserve more address space than the limit";
#endif
    }

    // Runs paperlane-cli under the address-space limit in the scratch
    // folder; its exit status, stderr in *err.
    int runLimited(const std::string& arguments, std::string* err)
    {
        const std::string errPath = scratch.file("stderr.txt");
        const int status = qvtest::runCommand(
            "cd " + qvtest::quoted(scratch.path()) + " && ulimit -v " + std::to_string(kAddressSpaceKB) +
            " && HOME=" + qvtest::quoted(scratch.path()) + " XDG_DATA_HOME=" + qvtest::quoted(scratch.file("data")) +
            " " + qvtest::quoted(std::string(PAPERLANE_BIN_DIR) + "/paperlane-cli") + " " + arguments +
            " >/dev/null 2>" + qvtest::quoted(errPath));
        *err = qvtest::readFile(errPath);
        return status;
    }

    qvtest::ScratchFolder scratch;
};

TEST_F(OutOfMemoryCliTest, ThePageFailsWithItsCauseAndTheOthersAreKept)
{
    scratch.write("three.pdf", pdfOfPages({textLine("First page"), textLine("Second page") + "\n" + hugePath(),
                                           textLine("Third page")}));
    for (const char* format : {"txt", "docx", "xlsx", "pptx"}) {
        SCOPED_TRACE(format);
        const std::string out = scratch.file(std::string("out-") + format);
        std::string err;
        EXPECT_EQ(runLimited(std::string("-t 1 -f ") + format + " -o " + qvtest::quoted(out) + " three.pdf", &err), 1)
            << err;
        EXPECT_NE(err.find("paperlane-cli: three.pdf: 1 of 3 pages could not be converted. Page 2: there was not "
                           "enough memory to convert the page."),
                  std::string::npos)
            << err;
        EXPECT_EQ(qvtest::namesIn(out), std::vector<std::string>{std::string("three.") + format});
        if (std::string(format) == "txt") {
            const std::string text = qvtest::readFile(out + "/three.txt");
            EXPECT_NE(text.find("First page"), std::string::npos) << text;
            EXPECT_NE(text.find("Third page"), std::string::npos) << text;
        }
    }
}

// Memory can run out before the page is converted, while its content
// stream is read: twenty thousand decoders are more than the limit allows.
TEST_F(OutOfMemoryCliTest, MemoryThatRunsOutWhileThePageIsReadFailsThatPage)
{
    std::string filters;
    for (int i = 0; i < 20'000; ++i)
        filters += "/FlateDecode ";
    const std::string content = textLine("Second page");
    const std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [4 0 R 6 0 R] /Count 2 >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> "
        "/Contents 5 0 R >>",
        "<< /Length " + std::to_string(textLine("First page").size()) + " >>\nstream\n" + textLine("First page") +
            "\nendstream",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> "
        "/Contents 7 0 R >>",
        "<< /Length " + std::to_string(content.size()) + " /Filter [" + filters + "] >>\nstream\n" + content +
            "\nendstream"};
    scratch.write("filters.pdf", qvtest::pdfOfObjects(objects));
    std::string err;
    EXPECT_EQ(runLimited("-t 1 -f txt -o out filters.pdf", &err), 1) << err;
    EXPECT_NE(err.find("paperlane-cli: filters.pdf: 1 of 2 pages could not be converted. Page 2: there was not "
                       "enough memory to convert the page."),
              std::string::npos)
        << err;
    EXPECT_EQ(qvtest::namesIn(scratch.file("out")), std::vector<std::string>{"filters.txt"});
    const std::string text = qvtest::readFile(scratch.file("out/filters.txt"));
    EXPECT_NE(text.find("First page"), std::string::npos) << text;
}

TEST_F(OutOfMemoryCliTest, AFileWhosePagesAllFailLeavesNothing)
{
    scratch.write("one.pdf", pdfOfPages({textLine("Only page") + "\n" + hugePath()}));
    for (const char* format : {"txt", "docx", "html"}) {
        SCOPED_TRACE(format);
        const std::string out = scratch.file(std::string("out-") + format);
        std::string err;
        EXPECT_EQ(runLimited(std::string("-t 1 -f ") + format + " -o " + qvtest::quoted(out) + " one.pdf", &err), 1)
            << err;
        EXPECT_NE(err.find("Page 1: there was not enough memory to convert the page."), std::string::npos) << err;
        // No text file holding a byte-order mark alone, no work folder.
        EXPECT_EQ(qvtest::namesIn(out), std::vector<std::string>{}) << err;
    }
}

} // namespace
