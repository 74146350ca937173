/*
 * Packs scratch folders into zip archives and reads them back with minizip to check names, order
 * and contents. A test writes its files, calls qv_zip_folder_w, where 0 means success, or the
 * QVString form qv_zipFolder, which returns true, and compares the result with a list in expected
 * archive order. The readers here are separate from the code that writes, so a mistake in writing
 * is not hidden by the same mistake in reading. One test adds files held in memory, which have to
 * be registered before packing and dropped afterwards.
 */
#include "convert/QVZipFolder.h"
#include "convert/CairoPdf.h"
#include "foundation/QVHeldFiles.h"
#include "foundation/QVString.h"

#include <gtest/gtest.h>
#include <minizip/unzip.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace qv;
namespace fs = std::filesystem;

namespace {

// Creates the parent folders first, so a test can name a nested path directly. An existing file is
// replaced.
void writeFile(const std::string& path, const std::string& text)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Entry names in archive order, each with its content.
std::vector<std::pair<std::string, std::string>> readArchive(const std::string& path)
{
    std::vector<std::pair<std::string, std::string>> entries;
    unzFile zip = unzOpen64(path.c_str());
    // An archive that cannot be opened looks the same as one without entries: both give an empty
    // list. A test that expects no entries therefore also checks that the file exists.
    if (!zip)
        return entries;
    for (int status = unzGoToFirstFile(zip); status == UNZ_OK; status = unzGoToNextFile(zip)) {
        // Names must stay below 512 characters, because minizip adds the closing null only when
        // there is room for it.
        char name[512];
        unz_file_info64 info;
        unzGetCurrentFileInfo64(zip, &info, name, sizeof(name), nullptr, 0, nullptr, 0);
        std::string content(static_cast<size_t>(info.uncompressed_size), '\0');
        unzOpenCurrentFile(zip);
        // A zero-length entry has nothing to read and keeps its empty string.
        if (!content.empty())
            unzReadCurrentFile(zip, content.data(), static_cast<unsigned>(content.size()));
        unzCloseCurrentFile(zip);
        entries.emplace_back(name, content);
    }
    unzClose(zip);
    return entries;
}

std::vector<std::string> entryNames(const std::string& path)
{
    std::vector<std::string> names;
    for (const auto& entry : readArchive(path))
        names.push_back(entry.first);
    return names;
}

} // namespace

TEST(QVZipFolder, SortedEntriesWithSubfolderNamesAndSameBytesEachTime)
{
    qvtest::ScratchFolder scratch;
    const std::string folder = scratch.file("package");
    // Created out of order, so the directory order differs from the sorted one.
    writeFile(folder + "/word/document.xml", "<w:document/>");
    writeFile(folder + "/[Content_Types].xml", "<Types/>");
    writeFile(folder + "/_rels/.rels", "<Relationships/>");
    writeFile(folder + "/docProps/app.xml", "<Properties/>");
    writeFile(folder + "/word/media/b.png", std::string(5000, 'b'));
    writeFile(folder + "/word/media/a.png", std::string(4000, 'a'));

    const std::string first = scratch.file("first.docx");
    const std::string second = scratch.file("second.docx");
    ASSERT_EQ(qv_zip_folder_w(folder.c_str(), first.c_str()), 0);
    ASSERT_EQ(qv_zip_folder_w(folder.c_str(), second.c_str()), 0);

    // Sorted by byte value, not alphabetically: '[' comes before '_', which comes before the small
    // letters. Within word, document.xml precedes media because 'd' is below 'm'. Folders
    // themselves get no entry.
    const std::vector<std::string> expected = {
        "[Content_Types].xml", "_rels/.rels",       "docProps/app.xml",
        "word/document.xml",   "word/media/a.png", "word/media/b.png",
    };
    EXPECT_EQ(entryNames(first), expected);
    const auto entries = readArchive(first);
    ASSERT_EQ(entries.size(), expected.size());
    EXPECT_EQ(entries[3].second, "<w:document/>");
    EXPECT_EQ(entries[4].second, std::string(4000, 'a'));
    // Byte equality needs more than a fixed order: no field of an entry may change between two
    // packings of the same files.
    EXPECT_EQ(readFile(first), readFile(second));
}

// The archive is written through a buffer that the writer seeks back into to
// fill in each entry's checksum and sizes: an archive several times the
// buffer's size, of many small stored entries, one entry larger than the
// buffer and deflated ones, must read back whole with every checksum right.
TEST(QVZipFolder, ArchivesLargerThanTheWriteBufferReadBackWhole)
{
    qvtest::ScratchFolder scratch;
    const std::string folder = scratch.file("package");
    uint32_t seed = 12345;
    // A simple generator with a fixed seed: the bytes look random and hardly compress, yet are the
    // same on each run. The seed is captured by reference, so each call continues the sequence and
    // no two files are alike by design. Unsigned overflow wraps, which the arithmetic relies on.
    const auto noise = [&seed](size_t length) {
        std::string bytes(length, '\0');
        for (char& c : bytes) {
            seed = seed * 1103515245u + 12345u;
            c = static_cast<char>(seed >> 24);
        }
        return bytes;
    };
    std::vector<std::pair<std::string, std::string>> expected;
    // Sizes grow from 2000 to 2000 + 899 * 7 = 8293 bytes, about 4.6 MB together. The zero-padded
    // number keeps name order equal to creation order: p0009 sorts before p0010, which p9 and p10
    // would not.
    for (int i = 0; i < 900; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "word/media/p%04d.png", i);
        expected.emplace_back(name, noise(2000 + static_cast<size_t>(i) * 7));
    }
    // The names q-large and z-document continue the sorted order, so the list can be compared with
    // the archive as it stands. The odd 17 bytes keep the size off a round block boundary.
    expected.emplace_back("word/media/q-large.png", noise(3 * 1024 * 1024 + 17));
    std::string xml = "<w:document>";
    for (int i = 0; i < 40000; ++i)
        xml += "<w:p>" + std::to_string(i) + "</w:p>";
    expected.emplace_back("word/z-document.xml", xml + "</w:document>");
    for (const auto& [name, content] : expected)
        writeFile(folder + "/" + name, content);

    const std::string archive = scratch.file("out.docx");
    ASSERT_EQ(qv_zip_folder_w(folder.c_str(), archive.c_str()), 0);
    // Compares order, names and contents in one step; checksums are left to the loop below.
    EXPECT_EQ(readArchive(archive), expected);
    unzFile zip = unzOpen64(archive.c_str());
    ASSERT_NE(zip, nullptr);
    int checked = 0;
    for (int status = unzGoToFirstFile(zip); status == UNZ_OK; status = unzGoToNextFile(zip), ++checked) {
        ASSERT_EQ(unzOpenCurrentFile(zip), UNZ_OK);
        std::vector<char> buffer(1 << 16);
        // Reads to the end for its side effect: minizip compares the checksum at close, and only
        // if the whole entry has been read. The data itself was compared above.
        while (unzReadCurrentFile(zip, buffer.data(), static_cast<unsigned>(buffer.size())) > 0) {
        }
        EXPECT_EQ(unzCloseCurrentFile(zip), UNZ_OK) << "checksum of entry " << checked;
    }
    unzClose(zip);
    // Guards against a walk that stops early: all 902 entries must have been visited.
    EXPECT_EQ(checked, static_cast<int>(expected.size()));
}

TEST(QVZipFolder, HeldFilesTakeTheirPlaceAmongTheFolderFiles)
{
    qvtest::ScratchFolder scratch;
    const std::string folder = scratch.file("package");
    writeFile(folder + "/word/document.xml", "<w:document/>");
    writeFile(folder + "/word/media/b.png", "disk b");
    writeFile(folder + "/word/media/d.png", "disk d, held over");
    // Holding must be switched on for the folder before files can be held under it.
    ASSERT_TRUE(qv_beginHoldingFilesUnder(folder.c_str()));
    // a.png, c.png and settings.xml exist in memory only, while d.png is also on disk with other
    // text. The copy is needed because the loop variable is const and the held file gets its own
    // string.
    for (const auto& [name, bytes] : std::vector<std::pair<std::string, std::string>>{
             {"word/media/a.png", "held a"},
             {"word/media/c.png", "held c"},
             {"word/media/d.png", "held d"},
             {"word/settings.xml", std::string(5000, 's')}}) // deflated
        ASSERT_TRUE(qv_holdFile((folder + "/" + name).c_str(), std::string(bytes)));

    const std::string archive = scratch.file("out.docx");
    // The status is kept and checked after holding has ended. An ASSERT directly on the call would
    // leave the test on failure with the held files still registered for later tests.
    const int32_t status = qv_zip_folder_w(folder.c_str(), archive.c_str());
    qv_endHoldingFilesUnder(folder.c_str());
    ASSERT_EQ(status, 0);
    // Held and disk files are merged into one sorted list: a and c from memory fall on either side
    // of b from disk. d appears once, with the held bytes.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"word/document.xml", "<w:document/>"},    {"word/media/a.png", "held a"},
        {"word/media/b.png", "disk b"},            {"word/media/c.png", "held c"},
        {"word/media/d.png", "held d"},            {"word/settings.xml", std::string(5000, 's')},
    };
    EXPECT_EQ(readArchive(archive), expected);
    // A second opinion from the unzip command, which has to be installed; its exit code is 0 when
    // every entry tests right.
    EXPECT_EQ(qvtest::runCommand("unzip -tq " + qvtest::quoted(archive) + " >/dev/null"), 0);
}

TEST(QVZipFolder, EmptySubfolderGivesNoEntries)
{
    QVAutoreleaseScope pool;
    qvtest::ScratchFolder scratch;
    fs::create_directories(scratch.file("work/empty"));
    const std::string archive = scratch.file("out.zip");
    ASSERT_TRUE(qv_zipFolder(QVString::stringWithCString(scratch.file("work").c_str()),
                             QVString::stringWithCString(archive.c_str())));
    // An archive is written even when there is nothing to put in it.
    EXPECT_TRUE(fs::exists(archive));
    EXPECT_TRUE(entryNames(archive).empty());
}

TEST(QVZipFolder, ReplacesAnExistingArchive)
{
    qvtest::ScratchFolder scratch;
    writeFile(scratch.file("work/new.txt"), "new");
    const std::string archive = scratch.file("out.zip");
    // The old content is not a zip, so opening it to append would not work; the result has to be a
    // fresh archive.
    writeFile(archive, "not a zip at all, left from an older run");
    ASSERT_EQ(qv_zip_folder_w(scratch.file("work").c_str(), archive.c_str()), 0);
    EXPECT_EQ(entryNames(archive), std::vector<std::string>{"new.txt"});
}

TEST(QVZipFolder, SymbolicLinksAreNotFollowed)
{
    qvtest::ScratchFolder scratch;
    writeFile(scratch.file("outside/secret.txt"), "outside the folder");
    writeFile(scratch.file("work/page.xml"), "<p/>");
    // One link to a folder and one to a file, both leading outside. Neither the link names nor the
    // contents behind them may show up, which leaves page.xml.
    fs::create_directory_symlink(scratch.file("outside"), scratch.file("work/linkdir"));
    fs::create_symlink(scratch.file("outside/secret.txt"), scratch.file("work/link.txt"));

    const std::string archive = scratch.file("out.zip");
    ASSERT_EQ(qv_zip_folder_w(scratch.file("work").c_str(), archive.c_str()), 0);
    EXPECT_EQ(entryNames(archive), std::vector<std::string>{"page.xml"});
}

TEST(QVZipFolder, ArchiveInsideTheFolderIsNotAddedToItself)
{
    qvtest::ScratchFolder scratch;
    writeFile(scratch.file("work/a.txt"), "a");
    // The archive lies in the folder being packed, so the folder listing may meet the half-written
    // file; it has to be passed over.
    const std::string archive = scratch.file("work/self.zip");
    ASSERT_EQ(qv_zip_folder_w(scratch.file("work").c_str(), archive.c_str()), 0);
    EXPECT_EQ(entryNames(archive), std::vector<std::string>{"a.txt"});
}

TEST(QVZipFolder, FailuresAreReportedOnStderr)
{
    QVAutoreleaseScope pool;
    qvtest::ScratchFolder scratch;
    writeFile(scratch.file("plain.txt"), "x");
    const std::string archive = scratch.file("out.zip");
    const struct {
        const char* name;
        std::string folder;
        const char* zipPath;
        std::string message;
    } cases[] = {
        {"a file, not a folder", scratch.file("plain.txt"), archive.c_str(),
         "Error: not a directory: " + scratch.file("plain.txt") + "\n"},
        {"missing folder", scratch.file("missing"), archive.c_str(),
         "Error getting file status: " + scratch.file("missing") + "\n"},
        {"null archive path", scratch.path(), nullptr, "Error: null parameter in qv_zip_folder_w\n"},
    };
    // Each row must give a nonzero status and exactly one line on stderr, compared in full so that
    // the wrong path or an extra message is noticed.
    for (const auto& row : cases) {
        testing::internal::CaptureStderr();
        EXPECT_NE(qv_zip_folder_w(row.folder.c_str(), row.zipPath), 0) << row.name;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), row.message) << row.name;
    }
    // None of the failed calls may leave a file behind at the archive path.
    EXPECT_FALSE(fs::exists(archive));

    // An archive that cannot be created.
    writeFile(scratch.file("work/a.txt"), "a");
    // The source folder is valid here, so the failure can come only from the target, whose parent
    // folders do not exist. Just part of the message is compared.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(qv_zipFolder(QVString::stringWithCString(scratch.file("work").c_str()),
                              QVString::stringWithCString(scratch.file("no/such/dir/out.zip").c_str())));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Error opening zip file for writing"),
              std::string::npos);
}
