// What paperlane-cli tells about a file beside converting it: a library's
// complaint about a damaged image names the file and page, once per page;
// the web site's thumbnails are drawn the way page images are, so files whose
// pages draw as images also get their thumbnails; the summary of a file whose
// pages failed is whole however long.

#include "convert/CairoPdf.h"
#include "image/QVPageImageWriters.h"
#include "image/QVPageRenderer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct CliResult {
    int status;
    std::string err;
};

// A JPEG of a 256 x 256 gradient whose coded data is overwritten part way:
// decoders read it to the end with "Corrupt JPEG data" warnings.
std::string damagedJpeg(const std::string& path)
{
    qv::QVPageBitmap bitmap(256, 256);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            uint8_t* pixel = bitmap.data() + y * bitmap.stride() + x * 4;
            pixel[0] = static_cast<uint8_t>(x * y);
            pixel[1] = static_cast<uint8_t>(y);
            pixel[2] = static_cast<uint8_t>(x);
        }
    if (!qv::qv_writePageImage(bitmap, path.c_str(), qv::QVPageImageFormat::JPEG, 90))
        return {};
    std::string bytes = qvtest::readFile(path);
    const size_t scan = bytes.find("\xFF\xDA");
    if (scan == std::string::npos || bytes.size() < scan + 2000)
        return {};
    unsigned seed = 1;
    for (size_t at = scan + 300; at < scan + 2000; at += 7) {
        seed = seed * 1103515245u + 12345u;
        bytes[at] = static_cast<char>((seed >> 16) % 254);  // never a marker byte
    }
    return bytes;
}

// A page of text with the JPEG drawn below it, as cairo embeds it (the JPEG
// bytes themselves).
bool makePdfWithJpeg(const std::string& path, const std::string& jpeg)
{
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 256, 256);
    auto* copy = new std::string(jpeg);
    cairo_surface_set_mime_data(image, CAIRO_MIME_TYPE_JPEG, reinterpret_cast<const unsigned char*>(copy->data()),
                                copy->size(), [](void* data) { delete static_cast<std::string*>(data); }, copy);
    cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), 400, 400);
    cairo_t* cr = cairo_create(surface);
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 14);
    cairo_move_to(cr, 20, 30);
    cairo_show_text(cr, "Text above the picture");
    cairo_set_source_surface(cr, image, 50, 60);
    cairo_paint(cr);
    cairo_show_page(cr);
    cairo_surface_destroy(image);
    return qvtest::finishCairoPdf(surface, cr);
}

class RunnerMessagesTest : public testing::Test {
protected:
    CliResult run(const std::string& arguments)
    {
        const std::string errPath = scratch.file("stderr.txt");
        const int status = qvtest::runCommand(
            "cd " + qvtest::quoted(scratch.path()) + " && HOME=" + qvtest::quoted(scratch.path()) +
            " XDG_DATA_HOME=" + qvtest::quoted(scratch.file("data")) + " " +
            qvtest::quoted(std::string(PAPERLANE_BIN_DIR) + "/paperlane-cli") + " " + arguments + " >/dev/null 2>" +
            qvtest::quoted(errPath));
        return {status, qvtest::readFile(errPath)};
    }

    qvtest::ScratchFolder scratch;
};

TEST_F(RunnerMessagesTest, ADamagedJpegIsNamedWithItsFileAndPageOnce)
{
    const std::string jpeg = damagedJpeg(scratch.file("gradient.jpg"));
    ASSERT_FALSE(jpeg.empty());
    ASSERT_TRUE(makePdfWithJpeg(scratch.file("photo.pdf"), jpeg));
    // Word reads the picture once; the site again for its thumbnail; page
    // images draw it.
    for (const char* format : {"docx", "html", "png"}) {
        SCOPED_TRACE(format);
        const CliResult result = run(std::string("-f ") + format + " -o out-" + format + " photo.pdf");
        EXPECT_EQ(result.status, 0) << result.err;
        const std::string expected = "photo.pdf: page 1: A JPEG image is damaged: Corrupt JPEG data";
        const size_t first = result.err.find(expected);
        EXPECT_NE(first, std::string::npos) << result.err;
        EXPECT_EQ(result.err.find(expected, first + 1), std::string::npos) << result.err;
        // No line of the library's own.
        std::istringstream lines(result.err);
        for (std::string line; std::getline(lines, line);)
            EXPECT_NE(line.rfind("Corrupt JPEG data", 0), 0u) << line;
    }
}

TEST_F(RunnerMessagesTest, ThumbnailsAreDrawnWhereThePageImagesAre)
{
    const std::string content = "BT /F1 24 Tf 30 50 Td (Locked attachment) Tj ET 0 0 1 rg 30 10 100 20 re f";
    const std::string page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 100] /Contents 4 0 R /Resources << "
                             "/Font << /F1 5 0 R >> >> >>";
    const std::string stream = "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
                               "\nendstream";
    const std::string font = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
    // Only the attachments are encrypted (identity filters for streams and
    // strings): the parser reads the file as it is, the renderer asks for a
    // password it cannot check.
    const std::string zeros48(96, '0');
    const std::string zeros32(64, '0');
    scratch.write("attachments.pdf",
                  qvtest::pdfOfObjects({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                page, stream, font,
                                "<< /Filter /Standard /V 5 /R 6 /Length 256 /CF << /StdCF << /CFM /AESV3 /AuthEvent "
                                "/EFOpen /Length 32 >> >> /StmF /Identity /StrF /Identity /EFF /StdCF /O <" +
                                    zeros48 + "> /U <" + zeros48 + "> /OE <" + zeros32 + "> /UE <" + zeros32 +
                                    "> /P -4 /Perms <" + std::string(32, '0') + "> >>"},
                               "/Encrypt 6 0 R /ID [<0123456789abcdef0123456789abcdef> "
                               "<0123456789abcdef0123456789abcdef>]"));
    // The catalog names the page itself instead of the page tree.
    scratch.write("no-tree.pdf", qvtest::pdfOfObjects({"<< /Type /Catalog /Pages 3 0 R >>",
                                               "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", page, stream, font}));
    for (const char* name : {"attachments", "no-tree"}) {
        SCOPED_TRACE(name);
        const CliResult result = run(std::string("-f html -o out ") + name + ".pdf");
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.err.find("thumbnail"), std::string::npos) << result.err;
        const fs::path site = scratch.file(std::string("out/") + name + ".html");
        EXPECT_TRUE(fs::exists(site / "images/thumbnails/IMG_P00001.JPEG"));
        EXPECT_NE(qvtest::readFile((site / "index.html").string()).find("src=\"images/thumbnails/IMG_P00001.JPEG\""),
                  std::string::npos);
    }
}

// Thirty failed pages, each with its cause, make a summary of some thousands
// of bytes: it comes whole, every page and the last sentence with its end.
TEST_F(RunnerMessagesTest, TheSummaryOfManyFailedPagesIsWhole)
{
    const std::string plain = "BT /F1 24 Tf 30 50 Td (The one good page) Tj ET";
    std::vector<std::string> objects{"<< /Type /Catalog /Pages 2 0 R >>", "",
                                     "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
                                     "<< /Length " + std::to_string(plain.size()) + " >>\nstream\n" + plain +
                                         "\nendstream",
                                     // Page content encoded with an image codec: the page fails as damaged.
                                     "<< /Length 4 /Filter /DCTDecode >>\nstream\nxxxx\nendstream"};
    std::string kids;
    for (int page = 1; page <= 31; ++page) {
        kids += std::to_string(objects.size() + 1) + " 0 R ";
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 100] /Contents " +
                          std::string(page == 1 ? "4" : "5") + " 0 R /Resources << /Font << /F1 3 0 R >> >> >>");
    }
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count 31 >>";
    scratch.write("damaged.pdf", qvtest::pdfOfObjects(objects));
    const CliResult result = run("-f txt -o out damaged.pdf");
    EXPECT_EQ(result.status, 1) << result.err;
    const size_t summary = result.err.find("damaged.pdf: 30 of 31 pages could not be converted.");
    ASSERT_NE(summary, std::string::npos) << result.err;
    const std::string line = result.err.substr(summary, result.err.find('\n', summary) - summary);
    EXPECT_GT(line.size(), 2000u);
    for (int page = 2; page <= 31; ++page)
        EXPECT_NE(line.find("Page " + std::to_string(page) + ": The page content is damaged"), std::string::npos)
            << page;
    EXPECT_EQ(line.substr(line.size() - 10), "DCTDecode.");
}

} // namespace
