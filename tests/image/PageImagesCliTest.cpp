// Page images end to end: paperlane-cli converts real PDFs through the driver
// into every page-image format.
#include "PageImageTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

// Runs paperlane-cli through the shell and judges it by its exit status, its printed text and the
// files it leaves in a scratch folder, which identify and unzip read independently. Each test gets
// a fresh fixture with its own folder and a two-page PDF. The two pages differ in size, so the
// size of an image tells which page it came from. The run helper keeps stderr in a file in that
// same folder, so the output and the error text can be checked separately.
class PageImagesCliTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(scratch.path().empty());
        ASSERT_TRUE(fs::exists(cli)) << cli;
        pdf = scratch.file("two.pdf");
        ASSERT_TRUE(pagetest::makePagesPdf(pdf, {{300, 200}, {200, 400}}));
    }

    // Runs the runner; its stdout, with stderr in `errors`.
    std::string run(const std::string& arguments, int* status, std::string* errors = nullptr)
    {
        // Each run overwrites this file, so the error text of one run has to be collected before
        // the next one starts.
        const std::string errorFile = scratch.file("stderr.txt");
        // The arguments reach the shell as they stand, which lets one string carry several
        // options. Callers must therefore quote every path they put in it.
        const std::string output = pagetest::runAndRead(
            pagetest::quoted(cli) + " " + arguments + " 2>" + pagetest::quoted(errorFile), status);
        if (errors)
            *errors = pagetest::runAndRead("cat " + pagetest::quoted(errorFile));
        return output;
    }

    pagetest::ScratchFolder scratch;
    std::string cli = std::string(PAPERLANE_BIN_DIR) + "/paperlane-cli";
    std::string pdf;
};

TEST_F(PageImagesCliTest, EveryImageFormatConvertsThroughTheDriver)
{
    // Three names for each format: the value given to -f, the extension of the written files, and
    // the name identify reports. They can differ, as with tif, TIFF and TIFF, or bmp, BMP and
    // BMP3.
    const struct {
        const char* option;
        const char* extension;
        const char* magick;
    } formats[] = {
        {"png", "PNG", "PNG"}, {"jpg", "JPEG", "JPEG"}, {"bmp", "BMP", "BMP3"},
        {"tif", "TIFF", "TIFF"}, {"gif", "GIF", "GIF"}, {"jp2", "JP2", "JP2"},
        {"tga", "TGA", "TGA"},
    };
    for (const auto& f : formats) {
        // A separate output folder for each format keeps the results of one pass from being
        // mistaken for those of another.
        const std::string out = scratch.file(std::string("out-") + f.option);
        // Starts at a value that is not success, so a status that was never filled in cannot pass
        // for 0.
        int status = -1;
        std::string errors;
        const std::string printed = run(std::string("-f ") + f.option +
                                            " --set image.dpi=144 -t 2 -o " + pagetest::quoted(out) + " " +
                                            pagetest::quoted(pdf),
                                        &status, &errors);
        ASSERT_EQ(status, 0) << f.option << ": " << errors;
        const std::string folder = out + "/two";
        // The whole of stdout is compared, so one extra line would fail the test. The folder takes
        // the PDF's name without its extension.
        EXPECT_EQ(printed, pdf + " -> " + folder + "\n") << f.option;
        const std::string first = folder + "/IMG_P00001." + f.extension;
        const std::string second = folder + "/IMG_P00002." + f.extension;
        // 144 dpi is two pixels per point, so the 300 × 200 page becomes 600 × 400 and the 200 ×
        // 400 page becomes 400 × 800.
        EXPECT_EQ(pagetest::identify(first), std::string(f.magick) + " 600 400") << f.option;
        EXPECT_EQ(pagetest::identify(second), std::string(f.magick) + " 400 800") << f.option;
    }
}

// Files are numbered by the page's place in the request, not its number.
TEST_F(PageImagesCliTest, PagesAreNamedByTheirPlaceInTheRange)
{
    int status = -1;
    std::string errors;
    run("-f png --set image.dpi=72 -p 2 -o " + pagetest::quoted(scratch.path()) + " " +
            pagetest::quoted(pdf),
        &status, &errors);
    ASSERT_EQ(status, 0) << errors;
    // At 72 dpi a point is one pixel, so 200 × 400 can only be the second page, although the file
    // carries number 1.
    EXPECT_EQ(pagetest::identify(scratch.file("two/IMG_P00001.PNG")), "PNG 200 400");
    EXPECT_FALSE(fs::exists(scratch.file("two/IMG_P00002.PNG")));
}

TEST_F(PageImagesCliTest, ZipOptionGivesOneArchive)
{
    int status = -1;
    std::string errors;
    run("-f jpg --set image.dpi=72 --set image.isZipFolder=1 -o " + pagetest::quoted(scratch.path()) + " " +
            pagetest::quoted(pdf),
        &status, &errors);
    ASSERT_EQ(status, 0) << errors;
    // With the zip option the plain name "two" is the archive itself, a regular file without an
    // extension, where the other tests find a folder.
    const std::string archive = scratch.file("two");
    ASSERT_TRUE(fs::is_regular_file(archive));
    // Sorting makes the check independent of the order in which the entries were stored.
    EXPECT_EQ(pagetest::runAndRead("unzip -Z1 " + pagetest::quoted(archive) + " | sort"),
              "IMG_P00001.JPEG\nIMG_P00002.JPEG\n");
}

TEST_F(PageImagesCliTest, EncryptedFileNeedsTheRightPassword)
{
    const std::string encrypted = scratch.file("locked.pdf");
    ASSERT_EQ(qvtest::encryptPdf(pdf, encrypted, "open", "owner"), 0) << "qpdf is needed (scripts/install-deps.sh)";
    int status = -1;

    // The empty entry leaves the password option out altogether. The other ends in a space so that
    // it stays apart from the -o that follows.
    for (const char* wrong : {"", "--password nope "}) {
        std::string errors;
        run(std::string("-f png --set image.dpi=72 ") + wrong + "-o " + pagetest::quoted(scratch.path()) +
                " " + pagetest::quoted(encrypted),
            &status, &errors);
        EXPECT_EQ(status, 1) << wrong;
        EXPECT_NE(errors.find("cannot be opened"), std::string::npos) << errors;
        // A refused file must leave no page image behind, which also means the successful run
        // below starts without one from these attempts.
        EXPECT_FALSE(fs::exists(scratch.file("locked/IMG_P00001.PNG"))) << wrong;
    }

    std::string errors;
    run("-f png --set image.dpi=72 --password open -o " + pagetest::quoted(scratch.path()) + " " +
            pagetest::quoted(encrypted),
        &status, &errors);
    ASSERT_EQ(status, 0) << errors;
    // Reading the second page, known by its size, shows that the right password opens the document
    // beyond its first page.
    EXPECT_EQ(pagetest::identify(scratch.file("locked/IMG_P00002.PNG")), "PNG 200 400");
}

TEST_F(PageImagesCliTest, APagePastItsTimeLimitFailsWithTheCause)
{
    // Hundreds of large translucent circles take the renderer many seconds
    // at 300 dpi; the page's limit of one second stops it.
    const std::string heavy = scratch.file("heavy.pdf");
    cairo_surface_t* surface = cairo_pdf_surface_create(heavy.c_str(), 595, 842);
    cairo_t* cr = cairo_create(surface);
    for (int i = 0; i < 600; ++i) {
        cairo_set_source_rgba(cr, (i % 7) / 7.0, (i % 5) / 5.0, (i % 3) / 3.0, 0.5);
        // The sine and cosine move the centres about, x between 97 and 497 and y between 121 and
        // 721; circle 0 sits at (297, 721). With a radius of 250 the circles overlap heavily, so
        // the half-transparent fills have to be blended over one another many times.
        cairo_arc(cr, 297 + 200 * std::sin(i), 421 + 300 * std::cos(i * 1.3), 250, 0, 2 * M_PI);
        cairo_fill(cr);
    }
    // The PDF has to be finished before the program is started on it.
    ASSERT_TRUE(qvtest::finishCairoPdf(surface, cr));

    int status = -1;
    std::string errors;
    run("-f png -t 1 --set image.dpi=300 --set Options-Image/m_pageTimeLimit=1 -o " +
            pagetest::quoted(scratch.path()) + " " + pagetest::quoted(heavy),
        &status, &errors);
    EXPECT_EQ(status, 1);
    // Only part of stderr is matched, so other text may surround the message, but the page number,
    // the limit and the cause must all be in it.
    EXPECT_NE(errors.find("Page 1: drawing page 1 was stopped after 1 seconds, the time one page may take"),
              std::string::npos)
        << errors;
    // The stopped page must not leave a partly drawn image under its final name.
    EXPECT_FALSE(fs::exists(scratch.file("heavy/IMG_P00001.PNG")));
}

} // namespace
