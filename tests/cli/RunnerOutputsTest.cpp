// Outputs that paperlane-cli never loses or mixes: runs started side by side
// into one folder each get an output of their own; an entry of the user's
// named like a work folder is left alone; names from settings stay inside
// the output folder; settings files that are not settings files stop the
// run with a reason instead of stalling it; a file-size limit fails the
// conversion with its cause; the password can come from a file; file names
// are printed so that they cannot break a line or command the terminal; a
// full disk stops a conversion at once and leaves nothing; names as long as
// the file system takes convert; outputs take the mode the umask gives.

#include "convert/CairoPdf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct CliResult {
    int status;
    std::string out;
    std::string err;
};

// Five pages of 40 lines of text each: every output is some kilobytes.
bool makeTextPdf(const std::string& path)
{
    cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), 595.0, 842.0);
    cairo_t* cr = cairo_create(surface);
    cairo_select_font_face(cr, "DejaVu Serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 11.0);
    for (int page = 1; page <= 5; ++page) {
        for (int line = 0; line < 40; ++line) {
            const std::string text = "Page " + std::to_string(page) + " line " + std::to_string(line) +
                                     ": the quick brown fox jumps over the lazy dog.";
            cairo_move_to(cr, 72.0, 72.0 + line * 16.0);
            cairo_show_text(cr, text.c_str());
        }
        cairo_show_page(cr);
    }
    return qvtest::finishCairoPdf(surface, cr);
}

// Four pages of text, each with a picture of noise that no compression makes
// smaller: every format writes tens of kilobytes, pictures apart.
bool makeRoomPdf(const std::string& path)
{
    cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), 595.0, 842.0);
    cairo_t* cr = cairo_create(surface);
    cairo_select_font_face(cr, "DejaVu Serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 9.0);
    cairo_surface_t* noise = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 100, 100);
    unsigned seed = 7;
    unsigned char* pixels = cairo_image_surface_get_data(noise);
    for (int i = 0; i < cairo_image_surface_get_stride(noise) * 100; ++i) {
        seed = seed * 1103515245u + 12345u;
        pixels[i] = static_cast<unsigned char>(seed >> 16);
    }
    cairo_surface_mark_dirty(noise);
    for (int page = 1; page <= 4; ++page) {
        for (int line = 0; line < 60; ++line) {
            const std::string text = "Page " + std::to_string(page) + " line " + std::to_string(line) +
                                     ": the quick brown fox jumps over the lazy dog, and the dog sleeps on.";
            cairo_move_to(cr, 40.0, 160.0 + line * 11.0);
            cairo_show_text(cr, text.c_str());
        }
        cairo_set_source_surface(cr, noise, 40.0, 40.0);
        cairo_paint(cr);
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_show_page(cr);
    }
    cairo_surface_destroy(noise);
    return qvtest::finishCairoPdf(surface, cr);
}

size_t occurrences(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

class RunnerOutputsTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fs::exists(program())) << program() << " is not built";
        ASSERT_TRUE(makeTextPdf(scratch.file("five.pdf")));
    }

    static std::string program() { return std::string(PAPERLANE_BIN_DIR) + "/paperlane-cli"; }

    // The environment and program, as the start of a shell command run in
    // the scratch folder.
    std::string cli() const
    {
        return "env HOME=" + qvtest::quoted(scratch.path()) + " XDG_DATA_HOME=" + qvtest::quoted(scratch.file("data")) +
               " " + qvtest::quoted(program());
    }

    // Runs a bash command line in the scratch folder.
    CliResult bash(const std::string& command)
    {
        const std::string out = scratch.file("stdout.txt");
        const std::string err = scratch.file("stderr.txt");
        const std::string script =
            scratch.write("command.sh", "cd " + qvtest::quoted(scratch.path()) + " || exit 99\n" + command + "\n");
        const int status = qvtest::runCommand("bash " + qvtest::quoted(script) + " >" + qvtest::quoted(out) +
                                              " 2>" + qvtest::quoted(err));
        return {status, qvtest::readFile(out), qvtest::readFile(err)};
    }

    CliResult run(const std::string& arguments) { return bash(cli() + " " + arguments); }

    // The hidden entries of a folder (work folders, partial archives).
    std::set<std::string> hiddenIn(const std::string& folder) const
    {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(scratch.file(folder)))
            if (entry.path().filename().string()[0] == '.')
                names.insert(entry.path().filename().string());
        return names;
    }

    // Whether a zip archive holds the entry (python's zipfile reads it).
    bool zipHolds(const std::string& archive, const std::string& entry)
    {
        return qvtest::runCommand("python3 -c \"import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); "
                                  "sys.exit(0 if z.testzip() is None and sys.argv[2] in z.namelist() else 1)\" " +
                                  qvtest::quoted(archive) + " " + qvtest::quoted(entry) + " 2>/dev/null") == 0;
    }

    qvtest::ScratchFolder scratch;
};

// The output paths a run printed ("INPUT -> OUTPUT" lines).
std::vector<std::string> outputsOf(const std::string& out)
{
    std::vector<std::string> outputs;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        const size_t arrow = line.find(" -> ");
        if (arrow != std::string::npos)
            outputs.push_back(line.substr(arrow + 4));
    }
    return outputs;
}

} // namespace

// Four runner calls at once into one folder, also of files whose names share
// their first 150 bytes: each prints an output of its own, and each output
// is whole.
TEST_F(RunnerOutputsTest, RunsSideBySideIntoOneFolderEachGetTheirOwnOutput)
{
    const std::string stem(150, 'n');
    fs::copy_file(scratch.file("five.pdf"), scratch.file(stem + "1.pdf"));
    fs::copy_file(scratch.file("five.pdf"), scratch.file(stem + "2.pdf"));
    const struct {
        const char* format;
        std::vector<std::string> inputs;
    } cases[] = {
        {"docx", {"five.pdf", "five.pdf", "five.pdf", "five.pdf"}},
        {"docx", {stem + "1.pdf", stem + "2.pdf", stem + "1.pdf", stem + "2.pdf"}},
        {"png", {"five.pdf", "five.pdf", "five.pdf", "five.pdf"}},
        {"txt", {"five.pdf", "five.pdf", "five.pdf", "five.pdf"}},
        {"html", {"five.pdf", "five.pdf", "five.pdf", "five.pdf"}},
        {"csv", {"five.pdf", "five.pdf", "five.pdf", "five.pdf"}},
    };
    for (const auto& c : cases) {
        const std::string folder = std::string("side-") + c.format;
        std::string command;
        for (size_t i = 0; i < c.inputs.size(); ++i)
            command += cli() + " -f " + c.format + " -o " + folder + " " + qvtest::quoted(c.inputs[i]) + " >out" +
                       std::to_string(i) + ".txt 2>&1 & pids[" + std::to_string(i) + "]=$!\n";
        command += "for p in ${pids[@]}; do wait $p || exit 1; done";
        const CliResult run = bash(command);
        std::set<std::string> outputs;
        std::string printed;
        for (size_t i = 0; i < c.inputs.size(); ++i) {
            const std::string each = qvtest::readFile(scratch.file("out" + std::to_string(i) + ".txt"));
            for (const std::string& output : outputsOf(each))
                outputs.insert(output);
            printed += each;
        }
        EXPECT_EQ(run.status, 0) << c.format << ": " << printed;
        ASSERT_EQ(outputs.size(), c.inputs.size()) << c.format << ": each run needs an output of its own";
        for (const std::string& output : outputs) {
            const std::string path = scratch.file(output);
            if (std::string(c.format) == "docx")
                EXPECT_TRUE(zipHolds(path, "word/document.xml")) << output;
            else if (std::string(c.format) == "png")
                EXPECT_EQ(qvtest::namesIn(path).size(), 5u) << output;
            else if (std::string(c.format) == "txt")
                EXPECT_NE(qvtest::readFile(path).find("Page 5 line 39"), std::string::npos) << output;
            else if (std::string(c.format) == "html")
                EXPECT_TRUE(fs::exists(path + "/index.html")) << output;
            else
                EXPECT_EQ(qvtest::namesIn(path).size(), 5u) << output;
        }
        EXPECT_TRUE(hiddenIn(folder).empty()) << c.format;
    }
}

// A folder or file of the user's named like the work folder beside the
// output (a dot and the output's name) is neither emptied nor removed.
TEST_F(RunnerOutputsTest, HiddenEntriesNamedLikeAWorkFolderAreLeftAlone)
{
    for (const char* format : {"docx", "txt", "html", "xlsx", "csv", "pptx"}) {
        const std::string folder = std::string("hidden-") + format;
        const std::string hidden = folder + "/.five." + format;
        fs::create_directories(scratch.file(hidden));
        scratch.write(hidden + "/keep", "mine");
        scratch.write(folder + "/.five." + format + ".zip-keep", "mine too");
        const CliResult run = this->run(std::string("-f ") + format + " -o " + folder + " five.pdf");
        EXPECT_EQ(run.status, 0) << format << ": " << run.err;
        EXPECT_EQ(qvtest::readFile(scratch.file(hidden + "/keep")), "mine") << format;
        EXPECT_EQ(hiddenIn(folder), (std::set<std::string>{std::string(".five.") + format,
                                                           std::string(".five.") + format + ".zip-keep"}))
            << format;
        EXPECT_TRUE(fs::exists(scratch.file(folder + "/five." + format))) << format;
    }
    // A plain file of that name, too.
    fs::create_directories(scratch.file("plain"));
    scratch.write("plain/.five.txt", "notes");
    EXPECT_EQ(run("-f txt -o plain five.pdf").status, 0);
    EXPECT_EQ(qvtest::readFile(scratch.file("plain/.five.txt")), "notes");
}

// Text settings become parts of file names: one that would lead out of the
// output folder is refused before anything is written.
TEST_F(RunnerOutputsTest, NamesFromSettingsStayInTheOutputFolder)
{
    fs::create_directories(scratch.file("deep/er"));
    for (const std::string& setting :
         {std::string("image.fileNamePrefix=../../esc_"), std::string("image.fileNamePrefix=a/b"),
          std::string("ocr.language=../../eng")}) {
        const CliResult run = this->run("-f png -o deep/er/out --set " + setting + " five.pdf");
        EXPECT_EQ(run.status, 2) << setting;
        EXPECT_NE(run.err.find(setting.substr(0, setting.find('='))), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("may not hold"), std::string::npos) << run.err;
    }
    for (const auto& entry : fs::recursive_directory_iterator(scratch.path()))
        EXPECT_EQ(entry.path().filename().string().find("esc_"), std::string::npos) << entry.path();
    EXPECT_FALSE(fs::exists(scratch.file("deep/er/out")));
}

// A pipe, a device, a huge file and a file of many mismatched tags as the
// settings file: each stops the run at once with why (the guard ends a run
// that stalls).
TEST_F(RunnerOutputsTest, SettingsFilesThatAreNoSettingsStopTheRunWithAReason)
{
    ASSERT_EQ(mkfifo(scratch.file("fifo.xml").c_str(), 0600), 0);
    {
        std::ofstream huge(scratch.file("huge.xml"), std::ios::binary);
        huge << "<Settings>" << std::string(6 * 1024 * 1024, ' ') << "</Settings>";
        std::ofstream tags(scratch.file("tags.xml"), std::ios::binary);
        tags << "<Settings>";
        for (int i = 0; i < 100000; ++i)
            tags << "<a></b>";
        tags << "</Settings>";
    }
    const struct {
        const char* file;
        const char* reason;
    } cases[] = {{"fifo.xml", "not a regular file"},
                 {"/dev/zero", "not a regular file"},
                 {"huge.xml", "too large"},
                 {"tags.xml", "lone_end_tag"}};
    for (const auto& c : cases) {
        const CliResult run = bash("timeout 60 " + cli() + " -f txt -o out --settings " + c.file + " five.pdf");
        EXPECT_EQ(run.status, 1) << c.file << ": " << run.err;
        EXPECT_NE(run.err.find("the settings file cannot be read"), std::string::npos) << c.file << ": " << run.err;
        EXPECT_NE(run.err.find(c.reason), std::string::npos) << c.file << ": " << run.err;
    }
}

// Under a file-size limit a write fails like any other: the conversion
// fails naming the cause, leaves no work folder or name of its own behind,
// and an earlier output is kept as it was.
TEST_F(RunnerOutputsTest, AFileSizeLimitFailsTheConversionWithItsCause)
{
    for (const char* format : {"docx", "txt", "xlsx", "csv", "pptx", "html"}) {
        const std::string folder = std::string("limit-") + format;
        fs::create_directories(scratch.file(folder));
        const std::string kept = std::string("five.") + format;
        scratch.write(folder + "/" + kept, "kept");
        const CliResult run = bash("ulimit -f 4; " + cli() + " -f " + format + " -o " + folder + " five.pdf");
        EXPECT_EQ(run.status, 1) << format << ": " << run.err;
        EXPECT_NE(run.err.find("File too large"), std::string::npos) << format << ": " << run.err;
        EXPECT_TRUE(hiddenIn(folder).empty()) << format;
        std::set<std::string> names;
        for (const std::string& name : qvtest::namesIn(scratch.file(folder)))
            names.insert(name);
        EXPECT_EQ(names, std::set<std::string>{kept}) << format;
        EXPECT_EQ(qvtest::readFile(scratch.file(folder + "/" + kept)), "kept") << format;
    }
}

// An output folder the runner may not write to says so.
TEST_F(RunnerOutputsTest, AFolderThatCannotBeWrittenSaysWhy)
{
    fs::create_directories(scratch.file("locked"));
    fs::permissions(scratch.file("locked"), fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                               fs::perms::others_read | fs::perms::others_exec);
    // The superuser writes anywhere: the run then goes as another user.
    const std::string as = geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
    fs::permissions(scratch.path(), fs::perms::all);
    fs::permissions(scratch.file("five.pdf"), fs::perms::all);
    const CliResult run = bash(as + "env HOME=/tmp XDG_DATA_HOME=/tmp/paperlane-nobody " + qvtest::quoted(program()) +
                         " -f docx -o locked five.pdf");
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("Permission denied"), std::string::npos) << run.err;
}

// The password of an encrypted file read from a file or standard input,
// where no other user sees it; --help says why.
TEST_F(RunnerOutputsTest, ThePasswordComesFromAFileOrStandardInput)
{
    ASSERT_EQ(qvtest::encryptPdf(scratch.file("five.pdf"), scratch.file("locked.pdf"), "s3cret pass", "owner"), 0);
    scratch.write("pw.txt", "s3cret pass\n");
    scratch.write("wrong.txt", "guess\n");
    EXPECT_EQ(run("-f txt -o a --password-file pw.txt locked.pdf").status, 0);
    EXPECT_EQ(run("-f txt -o b --password-file - locked.pdf < pw.txt").status, 0);
    EXPECT_NE(qvtest::readFile(scratch.file("b/locked.txt")).find("Page 1 line 0"), std::string::npos);
    EXPECT_EQ(run("-f txt -o c --password-file wrong.txt locked.pdf").status, 1);
    const CliResult missing = run("-f txt -o d --password-file nothing.txt locked.pdf");
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.err.find("No such file or directory"), std::string::npos) << missing.err;
    const CliResult help = run("--help");
    EXPECT_NE(help.out.find("--password-file"), std::string::npos);
    EXPECT_NE(help.out.find("process list"), std::string::npos);
}

// A quality far past 1 is refused, not written as the worst JPEG quality; a
// file name taken for options names itself; names with line ends and
// terminal escapes are printed escaped.
TEST_F(RunnerOutputsTest, QualityOptionNamesAndPrintedNames)
{
    ASSERT_EQ(run("-f jpg -o best --set image.quality=1 -p 1 five.pdf").status, 0);
    EXPECT_TRUE(fs::exists(scratch.file("best/five/IMG_P00001.JPEG")));
    const CliResult huge = run("-f jpg -o huge --set image.quality=3e7 -p 1 five.pdf");
    EXPECT_EQ(huge.status, 2);
    EXPECT_NE(huge.err.find("image.quality: 3e7 is out of range"), std::string::npos) << huge.err;
    EXPECT_FALSE(fs::exists(scratch.file("huge")));

    const CliResult option = run("-f txt -weird.pdf");
    EXPECT_EQ(option.status, 2);
    EXPECT_NE(option.err.find("'-weird.pdf'"), std::string::npos) << option.err;

    const std::string name = "line\nbreak\x1b[31mred.pdf";
    fs::copy_file(scratch.file("five.pdf"), scratch.file(name));
    const CliResult printed = run("-f txt -o names " + qvtest::quoted(name));
    EXPECT_EQ(printed.status, 0) << printed.err;
    EXPECT_NE(printed.out.find("line\\nbreak\\x1b[31mred.pdf -> names/line\\nbreak\\x1b[31mred.txt"),
              std::string::npos)
        << printed.out;
    EXPECT_EQ(printed.out.find('\x1b'), std::string::npos);
    EXPECT_EQ(std::count(printed.out.begin(), printed.out.end(), '\n'), 1);
}

// A page of more operators than a page may hold fails with that cause in
// the text road and in page images alike; the next page still converts.
TEST_F(RunnerOutputsTest, APageOfTooManyOperatorsFailsWithItsCause)
{
    std::string busy;
    busy.reserve(2'100'000);
    for (int i = 0; i < 1'050'000; ++i)
        busy += "n\n";
    const std::string plain = "BT /F1 24 Tf 72 720 Td (Plain page) Tj ET";
    scratch.write("busy.pdf",
                  qvtest::pdfOfObjects(
                      {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
                       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 5 0 R >>",
                       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 6 0 R "
                       "/Resources << /Font << /F1 7 0 R >> >> >>",
                       "<< /Length " + std::to_string(busy.size()) + " >>\nstream\n" + busy + "\nendstream",
                       "<< /Length " + std::to_string(plain.size()) + " >>\nstream\n" + plain + "\nendstream",
                       "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}));
    for (const char* format : {"txt", "png"}) {
        const CliResult run = this->run(std::string("-f ") + format + " -o busy busy.pdf");
        EXPECT_EQ(run.status, 1) << format << ": " << run.err;
        EXPECT_NE(run.err.find("more than 1000000 drawing operators"), std::string::npos) << format << ": " << run.err;
        EXPECT_NE(run.err.find("1 of 2 pages"), std::string::npos) << format << ": " << run.err;
    }
    EXPECT_NE(qvtest::readFile(scratch.file("busy/busy.txt")).find("Plain page"), std::string::npos);
}

// On a full disk (a 16 KB tmpfs, mounted in a mount namespace of the run's
// own where the system allows one; else under a file-size limit, the same
// road with "File too large") every format stops at its first write that
// fails: no page or picture tells the cause again, the summary says it once
// in a whole sentence, and nothing of the file stays.
TEST_F(RunnerOutputsTest, AFullDiskStopsTheConversionSaysItOnceAndLeavesNothing)
{
    ASSERT_TRUE(makeRoomPdf(scratch.file("room.pdf")));
    fs::create_directories(scratch.file("probe"));
    const bool tmpfs = bash("unshare -rm sh -c 'mount -t tmpfs -o size=16k tmpfs probe' 2>/dev/null").status == 0;
    const std::string cause = tmpfs ? "No space left on device" : "File too large";
    for (const char* format : {"docx", "txt", "html", "xlsx", "csv", "pptx", "png", "jpg"}) {
        SCOPED_TRACE(format);
        const std::string folder = std::string("full-") + format;
        fs::create_directories(scratch.file(folder));
        const std::string convert = cli() + " -t 2 -f " + format + " -o " + folder + " room.pdf";
        const std::string listing = "ls -A " + folder + " > " + folder + ".list";
        const CliResult run =
            tmpfs ? bash("unshare -rm sh -c " + qvtest::quoted("mount -t tmpfs -o size=16k tmpfs " + folder +
                                                                " || exit 99; " + convert + "; status=$?; " +
                                                                listing + "; exit $status"))
                  : bash("(ulimit -f 4; " + convert + "); status=$?; " + listing + "; exit $status");
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_NE(run.err.find("paperlane-cli: room.pdf: 4 of 4 pages could not be written: " + cause + ".\n"),
                  std::string::npos)
            << run.err;
        EXPECT_EQ(occurrences(run.err, cause), 1u) << run.err;
        EXPECT_EQ(run.err.find("Failed to save"), std::string::npos) << run.err;
        EXPECT_EQ(qvtest::readFile(scratch.file(folder + ".list")), "") << "left in " << folder;
    }
}

// A PDF named by as many bytes as a name may hold with its ".pdf" converts in
// every format, though the names the run makes beside its output are longer
// (a web site's earlier output set aside, a page-image archive's folder
// parked); an output's name that would not fit (a longer extension, a
// number) is cut before its number and extension.
TEST_F(RunnerOutputsTest, NamesAsLongAsTheFileSystemTakesConvert)
{
    const std::string stem240(240, 'l');
    fs::copy_file(scratch.file("five.pdf"), scratch.file(stem240 + ".pdf"));
    for (const char* format : {"docx", "txt", "html", "xlsx", "csv", "pptx", "png"}) {
        SCOPED_TRACE(format);
        const std::string folder = std::string("long-") + format;
        const CliResult run = this->run(std::string("-f ") + format + " -o " + folder + " " + stem240 + ".pdf");
        EXPECT_EQ(run.status, 0) << run.err;
        const std::string output = std::string(format) == "png" ? stem240 : stem240 + "." + format;
        EXPECT_EQ(qvtest::namesIn(scratch.file(folder)), std::vector<std::string>{output});
    }

    const std::string stem250(250, 'm');
    const std::string stem251(251, 'n');
    fs::copy_file(scratch.file("five.pdf"), scratch.file(stem250 + ".pdf"));
    fs::copy_file(scratch.file("five.pdf"), scratch.file(stem251 + ".pdf"));
    for (const std::string& arguments :
         {"-f html " + stem250 + ".pdf", "-f html " + stem250 + ".pdf",
          "-f png --set image.isZipFolder=1 " + stem250 + ".pdf", "-f docx " + stem251 + ".pdf"}) {
        const CliResult run = this->run("-o longer " + arguments);
        EXPECT_EQ(run.status, 0) << arguments << ": " << run.err;
    }
    const std::vector<std::string> names = qvtest::namesIn(scratch.file("longer"));
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()),
              (std::set<std::string>{stem250 + ".html", std::string(246, 'm') + " (2).html", stem250,
                                     std::string(250, 'n') + ".docx"}));
    EXPECT_FALSE(fs::is_directory(scratch.file("longer/" + stem250))) << "the page images are zipped into one file";
}

// Outputs take the mode the umask gives: a web site's folder and a CSV
// folder are as readable as a document beside them.
TEST_F(RunnerOutputsTest, OutputsTakeTheModeTheUmaskGives)
{
    for (const unsigned mask : {022u, 027u}) {
        char octal[8];
        std::snprintf(octal, sizeof octal, "%03o", mask);
        const std::string folder = std::string("modes-") + octal;
        for (const char* format : {"html", "csv", "png", "docx"}) {
            const CliResult run =
                bash(std::string("umask ") + octal + "; " + cli() + " -f " + format + " -o " + folder + " five.pdf");
            ASSERT_EQ(run.status, 0) << format << ": " << run.err;
        }
        const auto mode = [this](const std::string& path) {
            struct stat status {};
            stat(scratch.file(path).c_str(), &status);
            return status.st_mode & 07777u;
        };
        SCOPED_TRACE(octal);
        EXPECT_EQ(mode(folder + "/five.html"), 0777u & ~mask);
        EXPECT_EQ(mode(folder + "/five.html/index.html"), 0666u & ~mask);
        EXPECT_EQ(mode(folder + "/five.csv"), 0777u & ~mask);
        EXPECT_EQ(mode(folder + "/five.csv/Sheet 1.csv"), 0666u & ~mask);
        EXPECT_EQ(mode(folder + "/five"), 0777u & ~mask);
        EXPECT_EQ(mode(folder + "/five.docx"), 0666u & ~mask);
    }
}
