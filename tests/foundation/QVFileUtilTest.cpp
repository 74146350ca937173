/*
 * Runs the file helpers against real files in a temporary folder: existence checks, folder
 * creation, removal, copying, moving, files held in memory, unique names and the resource path.
 * The fixture makes a new folder for each test and removes it afterwards, and its small write,
 * read and exists helpers go straight to the disk, so they give a second opinion on what the
 * tested functions report. That matters most for held files, which the tested helpers see and the
 * disk does not. Holding has to be begun for a folder before a file below it can be held, and
 * ending it drops whatever is still held there.
 */
#include "foundation/QVAppResource.h"
#include "foundation/QVFileUtil.h"
#include "foundation/QVHeldFiles.h"
#include "foundation/QVObject.h"
#include "foundation/QVString.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace qv;

namespace {

// A fresh folder per test, removed afterwards with the system's own tools.
class FileUtilTest : public ::testing::Test {
protected:
    // mkdtemp overwrites the X's in place, so it needs the string's own writable buffer. When the
    // assertion fails, root stays empty and the test body isn't run.
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "paperlane-files-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern;
    }
    // Permissions are restored first because a test may leave a folder that nobody can delete
    // from. The chmod result is ignored; the status checked is that of rm, the last command.
    void TearDown() override
    {
        std::string command = "chmod -R u+rwx '" + root + "' 2>/dev/null; rm -rf '" + root + "'";
        EXPECT_EQ(std::system(command.c_str()), 0);
    }

    std::string path(const std::string& relative) const { return root + "/" + relative; }
    // The text ends at its first NUL, since it passes through c_str(). Tests don't release the
    // result, which relies on the fixture's scope.
    static QVString* qs(const std::string& text) { return QVString::stringWithCString(text.c_str()); }

    // Replaces earlier contents. The stream is closed on return, so the bytes can be read back at
    // once.
    static void write(const std::string& file, const std::string& bytes)
    {
        std::ofstream out(file, std::ios::binary);
        out << bytes;
    }
    // A missing file also reads as "", so a test that expects an empty file has to check exists()
    // as well.
    static std::string read(const std::string& file)
    {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // lstat looks at the entry itself, so a dangling link counts as existing, and a file held only
    // in memory does not.
    static bool exists(const std::string& file)
    {
        struct stat status;
        return lstat(file.c_str(), &status) == 0;
    }

    // As a member this outlives the test body, so autoreleased strings stay usable to its end.
    QVAutoreleaseScope scope;
    std::string root;
};

} // namespace

// ---------------------------------------------------------------------------
// Existence and folders

TEST_F(FileUtilTest, FileExistsTellsFoldersFromFiles)
{
    write(path("file.txt"), "x");
    bool isDirectory = false;
    EXPECT_TRUE(qv_fileExistsW(root.c_str(), &isDirectory));
    EXPECT_TRUE(isDirectory);
    EXPECT_TRUE(qv_fileExistsW(path("file.txt").c_str(), &isDirectory));
    EXPECT_FALSE(isDirectory);
    // Set to true beforehand so that an untouched flag can be told from one set to false; a device
    // is neither a folder nor a regular file.
    isDirectory = true;
    EXPECT_TRUE(qv_fileExistsW("/dev/null", &isDirectory));
    EXPECT_TRUE(isDirectory); // neither: left alone

    EXPECT_FALSE(qv_fileExistsW(path("missing").c_str(), nullptr));
    EXPECT_FALSE(qv_fileExistsW("", nullptr));
    EXPECT_FALSE(qv_fileExistsW(nullptr, nullptr));
    EXPECT_TRUE(qv_fileExists(qs(path("file.txt")), nullptr));
    EXPECT_FALSE(qv_fileExists(nullptr, nullptr));
    EXPECT_FALSE(qv_fileExists(qs(""), nullptr));
    // A NUL inside the text must not shorten the path to an existing one.
    QVString* withNul = new QVString(static_cast<int>(root.size()) + 4,
                                     (root + std::string("\0abc", 4)).c_str());
    // The length is set by hand to cover the NUL and the three letters behind it. A check that
    // read only up to the NUL would find root and answer true.
    withNul->length = static_cast<int32_t>(root.size()) + 4;
    EXPECT_FALSE(qv_fileExists(withNul, nullptr));
    withNul->length = static_cast<int32_t>(root.size());
    withNul->release();

    // A dangling link still takes the name.
    ASSERT_EQ(symlink(path("nowhere").c_str(), path("dangling").c_str()), 0);
    EXPECT_TRUE(qv_fileExistsW(path("dangling").c_str(), nullptr));
}

TEST_F(FileUtilTest, CreateDirectoryPathMakesEveryLevelOnce)
{
    std::string deep = path("a/b/c");
    EXPECT_TRUE(qv_createDirectoryPathW(deep.c_str()));
    EXPECT_TRUE(qv_isDirectoryW(path("a").c_str()));
    EXPECT_TRUE(qv_isDirectoryW(path("a/b").c_str()));
    EXPECT_TRUE(qv_isDirectoryW(deep.c_str()));
    // Repeating the call on a finished path is a success, with or without a trailing slash.
    EXPECT_TRUE(qv_createDirectoryPathW(deep.c_str()));
    EXPECT_TRUE(qv_createDirectoryPathW((deep + "/").c_str()));

    // A prefix that is a file counts as existing; a folder below it can't be made.
    write(path("plain"), "x");
    // True here means only that the name exists. A caller that needs a folder has to ask
    // qv_isDirectoryW too, as the next line shows.
    EXPECT_TRUE(qv_createDirectoryPathW(path("plain").c_str()));
    EXPECT_FALSE(qv_isDirectoryW(path("plain").c_str()));
    EXPECT_FALSE(qv_createDirectoryPathW(path("plain/sub").c_str()));
    EXPECT_FALSE(qv_makeSureDirectoryExistsW(path("plain/sub").c_str()));

    // Backslashes are ordinary characters here.
    EXPECT_TRUE(qv_makeSureDirectoryExists(qs(path("x\\y"))));
    EXPECT_TRUE(qv_isDirectoryW(path("x\\y").c_str()));
    EXPECT_FALSE(exists(path("x")));

    EXPECT_TRUE(qv_makeSureDirectoryExists(qs(path("m/n"))));
    EXPECT_FALSE(qv_makeSureDirectoryExists(nullptr));
    EXPECT_FALSE(qv_makeSureDirectoryExistsW(nullptr));
    EXPECT_FALSE(qv_createDirectoryPathW(""));
    EXPECT_FALSE(qv_isDirectoryW(nullptr));
}

// ---------------------------------------------------------------------------
// Removal

TEST_F(FileUtilTest, RemoveDirRemovesATreeAndRemovePathAnything)
{
    ASSERT_TRUE(qv_createDirectoryPathW(path("tree/a/b").c_str()));
    write(path("tree/top.txt"), "1");
    write(path("tree/a/mid.txt"), "2");
    write(path("tree/a/b/deep.txt"), "3");
    // A trailing slash is accepted for a real folder; for a link to a folder the same spelling
    // must be refused, as the link test below checks.
    EXPECT_EQ(qv_removeDirW((path("tree") + "/").c_str()), 0);
    EXPECT_FALSE(exists(path("tree")));

    EXPECT_NE(qv_removeDirW(path("tree").c_str()), 0); // nothing there
    EXPECT_EQ(qv_removeDirW(""), -1);
    EXPECT_EQ(qv_removeDirW(nullptr), -1);

    write(path("single"), "x");
    EXPECT_TRUE(qv_removePath(qs(path("single"))));
    EXPECT_FALSE(exists(path("single")));
    // qv_removePathW reports whether the path is gone, so a missing entry is a success, while
    // qv_removeDirW fails on one.
    EXPECT_TRUE(qv_removePathW(path("single").c_str())); // nothing exists: true
    ASSERT_TRUE(qv_createDirectoryPathW(path("f/g").c_str()));
    EXPECT_TRUE(qv_removePathW(path("f").c_str()));
    EXPECT_FALSE(exists(path("f")));
    EXPECT_FALSE(qv_removePathW(nullptr));
    EXPECT_FALSE(qv_removePath(nullptr));
}

TEST_F(FileUtilTest, RemovalNeverFollowsSymbolicLinksOutOfTheTree)
{
    ASSERT_TRUE(qv_createDirectoryPathW(path("outside/inner").c_str()));
    write(path("outside/keep.txt"), "keep");
    write(path("outside/inner/keep2.txt"), "keep");
    ASSERT_TRUE(qv_createDirectoryPathW(path("tree/sub").c_str()));
    ASSERT_EQ(symlink(path("outside").c_str(), path("tree/link").c_str()), 0);
    ASSERT_EQ(symlink(path("outside/keep.txt").c_str(), path("tree/sub/filelink").c_str()), 0);
    // A relative target is resolved from the link's own folder: from tree/sub, two levels up is
    // root, so this points at outside/inner.
    ASSERT_EQ(symlink("../../outside/inner", path("tree/sub/rel").c_str()), 0);

    EXPECT_EQ(qv_removeDirW(path("tree").c_str()), 0);
    EXPECT_FALSE(exists(path("tree")));
    EXPECT_EQ(read(path("outside/keep.txt")), "keep");
    EXPECT_EQ(read(path("outside/inner/keep2.txt")), "keep");

    // A link to a folder, given itself: removed as a link (qv_removePath) or
    // refused (qv_removeDirW), never emptied through.
    ASSERT_EQ(symlink(path("outside").c_str(), path("dirlink").c_str()), 0);
    EXPECT_NE(qv_removeDirW(path("dirlink").c_str()), 0);
    // With a trailing slash the system resolves the link and would report a folder, so a plain
    // lstat on this spelling isn't enough to notice the link.
    EXPECT_NE(qv_removeDirW((path("dirlink") + "/").c_str()), 0);
    EXPECT_TRUE(exists(path("dirlink")));
    EXPECT_TRUE(qv_removePathW(path("dirlink").c_str()));
    EXPECT_FALSE(exists(path("dirlink")));
    EXPECT_EQ(read(path("outside/keep.txt")), "keep");
}

// An entry that can't be deleted stops the removal with its message; the
// rest stays. Root may delete anything, so the removal runs as "nobody" then.
TEST_F(FileUtilTest, RemoveDirStopsAtAnEntryItCannotDelete)
{
    ASSERT_TRUE(qv_createDirectoryPathW(path("tree/locked").c_str()));
    write(path("tree/locked/file.txt"), "x");
    // mkdtemp makes the folder private to its owner, so "nobody" couldn't even reach the tree
    // without this. Deleting an entry needs write permission on the folder that contains it: 0777
    // lets the removal work in tree, and 0555 on locked protects file.txt.
    ASSERT_EQ(chmod(root.c_str(), 0755), 0);
    ASSERT_EQ(chmod(path("tree").c_str(), 0777), 0);
    ASSERT_EQ(chmod(path("tree/locked").c_str(), 0555), 0);
    const std::string tree = path("tree");
    // Forked, not started again: a new start would make its own folder (and
    // test home), which nothing removes once it has ended as "nobody".
    GTEST_FLAG_SET(death_test_style, "fast");
    // The child ends with 0 when the removal returned -1, 1 when it returned something else and 3
    // when it couldn't change user, so only the expected failure passes. _Exit skips destructors
    // and exit handlers, which keeps the child from cleaning up what the parent still checks. The
    // pattern is matched against the child's stderr.
    EXPECT_EXIT(
        {
            if (geteuid() == 0 && setuid(65534) != 0)
                std::_Exit(3);
            std::_Exit(qv_removeDirW(tree.c_str()) == -1 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "_wremove failed.*qv_removeDirW-into failed");
    EXPECT_TRUE(exists(path("tree/locked/file.txt")));
    EXPECT_TRUE(exists(path("tree/locked")));
}

// ---------------------------------------------------------------------------
// Copying

TEST_F(FileUtilTest, CopyFileIsByteIdenticalAndEndsForAnEmptyFile)
{
    // The odd 17 bytes leave a partial last block for any buffer of a power of two above 1, and
    // the fixed seed gives the same bytes in every run. Random bytes include NULs, which must not
    // end the copy.
    std::string binary(100 * 1024 + 17, '\0');
    std::mt19937 generator(7);
    for (char& c : binary)
        c = static_cast<char>(generator());
    write(path("big.bin"), binary);
    EXPECT_TRUE(qv_copyFile(qs(path("big.bin")), qs(path("copy.bin"))));
    EXPECT_EQ(read(path("copy.bin")), binary);

    write(path("short.bin"), "abc");
    // The target still holds 102417 bytes; without truncation everything after the first three
    // would remain.
    EXPECT_TRUE(qv_copyFileW(path("short.bin").c_str(), path("copy.bin").c_str()));
    EXPECT_EQ(read(path("copy.bin")), "abc"); // replaced, not appended

    write(path("empty"), "");
    EXPECT_TRUE(qv_copyFileW(path("empty").c_str(), path("empty-copy").c_str()));
    // read() gives "" for a missing file too, so only this line proves that the empty copy was
    // made.
    EXPECT_TRUE(exists(path("empty-copy")));
    EXPECT_EQ(read(path("empty-copy")), "");
}

TEST_F(FileUtilTest, CopyFileFailsOnReadAndWriteErrors)
{
    write(path("src"), std::string(50000, 'z'));
    // /dev/full opens normally and then refuses the data, so the failure shows only if write or
    // flush errors reach the return value.
    EXPECT_FALSE(qv_copyFileW(path("src").c_str(), "/dev/full")); // every write fails
    EXPECT_FALSE(qv_copyFileW(path("missing").c_str(), path("dst").c_str()));
    // A source that can't be opened must not leave an empty destination behind.
    EXPECT_FALSE(exists(path("dst")));
    EXPECT_FALSE(qv_copyFileW(path("src").c_str(), path("no/such/folder/dst").c_str()));
    EXPECT_FALSE(qv_copyFileW(root.c_str(), path("dst").c_str())); // a folder
    EXPECT_FALSE(qv_copyFileW(nullptr, path("dst").c_str()));
    EXPECT_FALSE(qv_copyFileW(path("src").c_str(), nullptr));
    EXPECT_FALSE(qv_copyFile(qs(path("src")), nullptr));

    // Onto itself (also through a link): refused, and the source survives.
    ASSERT_EQ(symlink(path("src").c_str(), path("alias").c_str()), 0);
    EXPECT_FALSE(qv_copyFileW(path("src").c_str(), path("src").c_str()));
    // Comparing path texts wouldn't catch this one: alias is another name for src, and opening it
    // for writing would empty the source before it is read.
    EXPECT_FALSE(qv_copyFileW(path("src").c_str(), path("alias").c_str()));
    EXPECT_EQ(read(path("src")).size(), 50000u);
}

// ---------------------------------------------------------------------------
// Moving

TEST_F(FileUtilTest, MoveFileRenamesButNeverReplaces)
{
    write(path("a.txt"), "A");
    EXPECT_TRUE(qv_moveFile(qs(path("a.txt")), qs(path("b.txt"))));
    EXPECT_FALSE(exists(path("a.txt")));
    EXPECT_EQ(read(path("b.txt")), "A");

    write(path("c.txt"), "C");
    // A plain POSIX rename would silently replace b.txt, so a taken target has to be refused
    // explicitly.
    EXPECT_FALSE(qv_moveFile(qs(path("c.txt")), qs(path("b.txt"))));
    EXPECT_EQ(read(path("b.txt")), "A");
    EXPECT_EQ(read(path("c.txt")), "C");

    ASSERT_TRUE(qv_createDirectoryPathW(path("dir/sub").c_str()));
    write(path("dir/sub/f"), "F");
    EXPECT_TRUE(qv_moveFile(qs(path("dir")), qs(path("moved"))));
    EXPECT_EQ(read(path("moved/sub/f")), "F");
    ASSERT_TRUE(qv_createDirectoryPathW(path("other").c_str()));
    // The target is an empty folder on purpose: POSIX rename lets a folder replace an empty one,
    // so the system call alone wouldn't refuse this.
    EXPECT_FALSE(qv_moveFile(qs(path("moved")), qs(path("other"))));
    EXPECT_TRUE(exists(path("moved/sub/f")));

    EXPECT_FALSE(qv_moveFile(qs(path("missing")), qs(path("x"))));
    EXPECT_FALSE(qv_moveFile(nullptr, qs(path("x"))));
    EXPECT_FALSE(qv_moveFile(qs(path("c.txt")), nullptr));
}

TEST_F(FileUtilTest, MoveFileCarriesAFileToAnotherFileSystem)
{
    struct stat here, there;
    char pattern[] = "/dev/shm/paperlane-move-XXXXXX";
    // A rename can't cross file systems, so the two device numbers must differ for this test to
    // mean anything. mkdtemp comes last in the condition, so no folder is made when an earlier
    // check already skips the test.
    if (stat(root.c_str(), &here) != 0 || stat("/dev/shm", &there) != 0 ||
        here.st_dev == there.st_dev || !mkdtemp(pattern))
        GTEST_SKIP() << "no second file system to move to";
    const std::string elsewhere = pattern;
    write(path("report.bin"), std::string(30000, 'r'));
    write(elsewhere + "/taken", "T");

    // The rule against replacing must hold on this route as well, and a refused move must leave
    // the source in place.
    EXPECT_FALSE(qv_moveFile(qs(path("report.bin")), qs(elsewhere + "/taken")));
    EXPECT_EQ(read(elsewhere + "/taken"), "T");
    EXPECT_TRUE(exists(path("report.bin")));

    EXPECT_TRUE(qv_moveFile(qs(path("report.bin")), qs(elsewhere + "/report.bin")));
    EXPECT_FALSE(exists(path("report.bin")));
    EXPECT_EQ(read(elsewhere + "/report.bin"), std::string(30000, 'r'));
    // This folder lies outside root, so TearDown wouldn't remove it.
    EXPECT_EQ(qv_removeDirW(elsewhere.c_str()), 0);
}

// ---------------------------------------------------------------------------
// Files held in memory

TEST_F(FileUtilTest, HeldFilesAreFilesToTheHelpersAndNeverReachTheDisk)
{
    const std::string work = path("work");
    ASSERT_TRUE(qv_createDirectoryPathW((work + "/tempMedia").c_str()));
    ASSERT_TRUE(qv_createDirectoryPathW((work + "/word/media").c_str()));
    ASSERT_TRUE(qv_beginHoldingFilesUnder(work.c_str()));
    // Holding folders can't be nested, so a path belongs to at most one of them.
    EXPECT_FALSE(qv_beginHoldingFilesUnder((work + "/tempMedia").c_str())); // inside one already

    // Only below the holding folder, and only small files.
    const std::string held = work + "/tempMedia/a.png";
    EXPECT_TRUE(qv_holdFile(held.c_str(), std::string("AAA")));
    EXPECT_FALSE(qv_holdFile(path("outside.png").c_str(), std::string("O")));
    // One byte above the limit is refused; a file of exactly kQVLargestHeldFile bytes is accepted,
    // as the test of the folder's share shows.
    EXPECT_FALSE(qv_holdFile((work + "/big.png").c_str(), std::string(kQVLargestHeldFile + 1, 'b')));
    // This asks the disk, where nothing may appear, while the next check asks the helper, which
    // must find the file.
    EXPECT_FALSE(exists(held));
    bool isFolder = true;
    EXPECT_TRUE(qv_fileExistsW(held.c_str(), &isFolder));
    EXPECT_FALSE(isFolder);
    // A relative path with dots names the same file.
    char here[PATH_MAX];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    // The working folder belongs to the whole process, so it is restored right after the check.
    // From root, "./work/word/../tempMedia//a.png" reduces to work/tempMedia/a.png, the path the
    // file was held under.
    ASSERT_EQ(chdir(root.c_str()), 0);
    EXPECT_TRUE(qv_fileExistsW("./work/word/../tempMedia//a.png"));
    ASSERT_EQ(chdir(here), 0);
    FILE* stream = qv_fopenForReading(held.c_str());
    ASSERT_NE(stream, nullptr);
    char bytes[8] = {};
    // Eight bytes are requested and three arrive. The rest of the zeroed buffer terminates the
    // text for the comparison below.
    EXPECT_EQ(fread(bytes, 1, sizeof bytes, stream), 3u);
    fclose(stream);
    EXPECT_STREQ(bytes, "AAA");

    // Moved within the folder it stays held; onto a taken name it stays put.
    const std::string media = work + "/word/media/a.png";
    EXPECT_TRUE(qv_moveFile(qs(held), qs(media)));
    EXPECT_FALSE(qv_fileExistsW(held.c_str()));
    // qv_heldFile gives a pointer to the bytes, or null when nothing is held under that path.
    EXPECT_EQ(*qv_heldFile(media.c_str()), "AAA");
    EXPECT_EQ(qv_heldFileNamesIn((work + "/word/media").c_str()), std::vector<std::string>{"a.png"});
    ASSERT_TRUE(qv_holdFile(held.c_str(), std::string("BB")));
    // The target is taken by another held file here and by a file on disk two lines below; a move
    // has to look in both places.
    EXPECT_FALSE(qv_moveFile(qs(held), qs(media)));
    write(work + "/word/media/disk.png", "D");
    EXPECT_FALSE(qv_moveFile(qs(held), qs(work + "/word/media/disk.png")));
    EXPECT_EQ(*qv_heldFile(held.c_str()), "BB");

    // Copied or moved out of the holding folder it lands on the disk.
    EXPECT_TRUE(qv_copyFileW(media.c_str(), path("copy.png").c_str()));
    EXPECT_EQ(read(path("copy.png")), "AAA");
    EXPECT_TRUE(qv_moveFile(qs(held), qs(path("out.png"))));
    EXPECT_EQ(read(path("out.png")), "BB");
    EXPECT_EQ(qv_heldFile(held.c_str()), nullptr);

    // A folder moved takes what it holds along: held again inside the
    // holding folder, onto the disk outside it.
    ASSERT_TRUE(qv_createDirectoryPathW((work + "/site/images").c_str()));
    // The disk has only the folders site/images, while s.png exists in memory. Renaming the folder
    // alone would leave s.png under its old path, so the held entries have to be moved too.
    ASSERT_TRUE(qv_holdFile((work + "/site/images/s.png").c_str(), std::string("S")));
    EXPECT_TRUE(qv_moveFile(qs(work + "/site"), qs(work + "/site2")));
    EXPECT_EQ(*qv_heldFile((work + "/site2/images/s.png").c_str()), "S");
    EXPECT_TRUE(qv_moveFile(qs(work + "/site2"), qs(path("site"))));
    // Once outside the holding folder the bytes can't stay held, so the move has to write them
    // out.
    EXPECT_EQ(read(path("site/images/s.png")), "S");
    EXPECT_EQ(qv_heldFile((work + "/site2/images/s.png").c_str()), nullptr);

    // Removing a folder forgets what it held; ending forgets the rest.
    ASSERT_TRUE(qv_holdFile((work + "/tempMedia/c.png").c_str(), std::string("C")));
    EXPECT_TRUE(qv_removePathW((work + "/word").c_str()));
    EXPECT_EQ(qv_heldFile(media.c_str()), nullptr);
    // c.png lies in a sibling folder, so removing word must not touch it.
    EXPECT_NE(qv_heldFile((work + "/tempMedia/c.png").c_str()), nullptr);
    qv_endHoldingFilesUnder(work.c_str());
    EXPECT_EQ(qv_heldFile((work + "/tempMedia/c.png").c_str()), nullptr);
    // The path is still below work, so the refusal comes from holding having ended and not from
    // the location.
    EXPECT_FALSE(qv_holdFile(held.c_str(), std::string("A")));
}

// Names that only begin like a folder's ("media-2", "media.png") sort
// between the folder and the files inside it.
TEST_F(FileUtilTest, AFoldersHeldFilesAreTheOnesInsideItNotItsNamesakes)
{
    const std::string work = path("work");
    // The folder work is never made on disk in this test; holding goes by path alone.
    ASSERT_TRUE(qv_beginHoldingFilesUnder(work.c_str()));
    // By byte value "-" (2D) and "." (2E) come before "/" (2F), so the sorted order is
    // media-2/b.png, media.png, media/a.png, media/sub/c.png. A search that starts at "media" and
    // stops at the first name outside the folder would find nothing, and one that compares only
    // the prefix would take all four.
    for (const char* name : {"/media/a.png", "/media-2/b.png", "/media.png", "/media/sub/c.png"})
        ASSERT_TRUE(qv_holdFile((work + name).c_str(), std::string(name)));

    // The part after the folder is kept at any depth: media/sub/c.png becomes moved/sub/c.png.
    EXPECT_TRUE(qv_moveHeldFilesBelow((work + "/media").c_str(), (work + "/moved").c_str()));
    EXPECT_NE(qv_heldFile((work + "/moved/a.png").c_str()), nullptr);
    EXPECT_NE(qv_heldFile((work + "/moved/sub/c.png").c_str()), nullptr);
    EXPECT_EQ(qv_heldFile((work + "/media/a.png").c_str()), nullptr);
    EXPECT_NE(qv_heldFile((work + "/media-2/b.png").c_str()), nullptr);
    EXPECT_NE(qv_heldFile((work + "/media.png").c_str()), nullptr);

    EXPECT_TRUE(qv_forgetHeldFiles((work + "/moved").c_str()));
    EXPECT_EQ(qv_heldFile((work + "/moved/a.png").c_str()), nullptr);
    EXPECT_EQ(qv_heldFile((work + "/moved/sub/c.png").c_str()), nullptr);
    // The result tells whether anything was forgotten, so an emptied folder gives false.
    EXPECT_FALSE(qv_forgetHeldFiles((work + "/media").c_str())); // nothing left inside it
    EXPECT_NE(qv_heldFile((work + "/media-2/b.png").c_str()), nullptr);
    EXPECT_NE(qv_heldFile((work + "/media.png").c_str()), nullptr);
    qv_endHoldingFilesUnder(work.c_str());
}

TEST_F(FileUtilTest, AHoldingFolderHoldsAtMostItsShareAndThenSendsFilesToDisk)
{
    const std::string work = path("work");
    ASSERT_TRUE(qv_beginHoldingFilesUnder(work.c_str()));
    const std::string block(kQVLargestHeldFile, 'x');
    size_t held = 0;
    // The count doubles as the file name, giving "0", "1" and so on, so no file replaces another.
    // The loop ends at the first refusal.
    while (qv_holdFile((work + "/" + std::to_string(held)).c_str(), std::string(block)))
        ++held;
    // Each file has the largest allowed size, so the number that fits is the folder's share
    // divided by that size, rounded down.
    EXPECT_EQ(held, kQVHeldFolderBytes / kQVLargestHeldFile);
    // Replacing a held file with a smaller one makes room again.
    EXPECT_TRUE(qv_holdFile((work + "/0").c_str(), std::string("small")));
    // Replacing file "0" freed a whole block less 5 bytes. These 1000 bytes fit only if the old
    // size was taken off the total.
    EXPECT_TRUE(qv_holdFile((work + "/more").c_str(), std::string(1000, 'm')));
    qv_endHoldingFilesUnder(work.c_str());
}

// ---------------------------------------------------------------------------
// Unique output names

// Names taken by threads at once are all different; what a name was held
// with goes, anything else stays; work folders are new every time, beside
// an entry of the same name that they never touch.
TEST_F(FileUtilTest, ReservedNamesAndWorkFoldersAreNeverShared)
{
    std::vector<std::string> taken(8);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < taken.size(); ++i)
        threads.emplace_back([&, i] {
            // The name is copied into taken before this pool ends. Each thread writes only its own
            // element and the main thread reads after join, so no lock is needed.
            QVAutoreleaseScope pool;
            // Odd threads pass true and even ones false, so both kinds of reservation compete for
            // the same names.
            QVString* name = qv_reserveUniquePath(qs(path("doc.docx")), i % 2 == 1);
            taken[i] = name ? name->bytes : "";
        });
    for (std::thread& thread : threads)
        thread.join();
    // Two failed reservations would both be empty and shrink the set, but a single one would still
    // count as different, so the set alone doesn't prove that every call succeeded.
    EXPECT_EQ(std::set<std::string>(taken.begin(), taken.end()).size(), taken.size());
    EXPECT_EQ(taken[0].empty() ? "" : taken[0].substr(0, root.size()), root);
    EXPECT_EQ(std::string(qv_reserveUniqueZipPath(qs(path("site.html")))->bytes), path("site.html.zip"));
    // Nothing was written between these two calls: the first reservation itself occupies
    // site.html.zip, so the second must move on to "(2)".
    EXPECT_EQ(std::string(qv_reserveUniqueZipPath(qs(path("site.html")))->bytes), path("site (2).html.zip"));
    int error = 0;
    EXPECT_EQ(qv_reserveUniquePath(qs(path("missing/doc.docx")), false, &error), nullptr);
    EXPECT_EQ(error, ENOENT);

    write(path("written.docx"), "x");
    mkdir(path("filled").c_str(), 0777);
    write(path("filled/page"), "");
    // One byte is enough to keep a file, and one entry, even an empty file, is enough to keep a
    // folder. The reserved site.html.zip below is still empty and goes.
    EXPECT_FALSE(qv_removeReservedPath(qs(path("written.docx"))));
    EXPECT_FALSE(qv_removeReservedPath(qs(path("filled"))));
    EXPECT_TRUE(exists(path("filled/page")));
    EXPECT_TRUE(qv_removeReservedPath(qs(path("site.html.zip"))));
    EXPECT_FALSE(exists(path("site.html.zip")));

    mkdir(path(".doc.docx").c_str(), 0777);
    write(path(".doc.docx/keep"), "mine");
    QVString* first = qv_newWorkFolderFor(qs(path("doc.docx")));
    QVString* second = qv_newWorkFolderFor(qs(path("doc.docx")));
    ASSERT_TRUE(first && second);
    EXPECT_NE(std::string(first->bytes), std::string(second->bytes));
    // A work folder is named "." plus the output's name, "-" and a part that differs each time, so
    // it can't coincide with the existing .doc.docx.
    EXPECT_EQ(std::string(first->bytes).substr(0, path(".doc.docx-").size()), path(".doc.docx-"));
    EXPECT_EQ(read(path(".doc.docx/keep")), "mine");
    // A long name is cut at a character's end, within 128 bytes.
    QVString* cut = qv_newWorkFolderFor(qs(path(std::string(127, 'n') + "\xC3\xA9.docx")));
    ASSERT_NE(cut, nullptr);
    EXPECT_EQ(std::string(cut->bytes).substr(0, path("." + std::string(127, 'n') + "-").size()),
              path("." + std::string(127, 'n') + "-"));
    EXPECT_EQ(qv_newWorkFolderFor(qs(path(".."))), nullptr);
    // These strings belong to the caller and need a release, unlike the results of the reserve
    // functions above.
    for (QVString* folder : {first, second, cut})
        folder->release();
}

// Names beside an output and numbered outputs that would pass the 255 bytes
// of a name are cut before their suffix, at a character's end, and made.
TEST_F(FileUtilTest, NamesPastTheLongestNameAreCutAtACharactersEnd)
{
    EXPECT_EQ(qv_pathWithSuffix(path("site.html"), ".old-Ab3dE9xY"), path("site.html.old-Ab3dE9xY"));
    // 241 bytes, then an "é" over bytes 241 and 242: cut before it.
    const std::string accented = std::string(241, 'a') + "\xC3\xA9" + std::string(7, 'b') + ".html";
    EXPECT_EQ(qv_pathWithSuffix(path(accented), ".old-Ab3dE9xY"), path(std::string(241, 'a') + ".old-Ab3dE9xY"));
    // The suffix has 13 bytes, which leaves 242 for the name. This one fills them exactly and must
    // stay whole; the accented name above would have its two-byte letter split at 242, so it drops
    // to 241.
    const std::string fits = std::string(255 - 13, 'c');
    EXPECT_EQ(qv_pathWithSuffix(path(fits), ".old-Ab3dE9xY"), path(fits + ".old-Ab3dE9xY"));

    // 250 bytes and ".html" make exactly 255, so the first name is kept. The second needs four
    // more for " (2)", so its stem shrinks to 246: 246 + 4 + 5 = 255.
    const std::string stem(250, 'm');
    QVString* first = qv_reserveUniquePath(qs(path(stem + ".html")), true);
    QVString* second = qv_reserveUniquePath(qs(path(stem + ".html")), true);
    // 251 and 5 make 256, so even a name without a number loses one byte.
    QVString* longer = qv_reserveUniquePath(qs(path(std::string(251, 'n') + ".docx")), false);
    ASSERT_TRUE(first && second && longer);
    EXPECT_EQ(std::string(first->bytes), path(stem + ".html"));
    EXPECT_EQ(std::string(second->bytes), path(std::string(246, 'm') + " (2).html"));
    EXPECT_EQ(std::string(longer->bytes), path(std::string(250, 'n') + ".docx"));
    EXPECT_TRUE(exists(second->bytes) && exists(longer->bytes));
}

TEST_F(FileUtilTest, UniquePathNumbersTakenNames)
{
    const std::string report = path("report.docx");
    // uniquePath only proposes a name and creates nothing, so the test writes each file itself
    // before asking again.
    EXPECT_EQ(std::string(qs(report)->uniquePath()->bytes), report);
    write(report, "");
    EXPECT_EQ(std::string(qs(report)->uniquePath()->bytes), path("report (2).docx"));
    write(path("report (2).docx"), "");
    EXPECT_EQ(std::string(qs(report)->uniquePath()->bytes), path("report (3).docx"));

    // Without an extension (or with an empty one): the number is appended.
    write(path("name"), "");
    EXPECT_EQ(std::string(qs(path("name"))->uniquePath()->bytes), path("name2"));
    write(path("name."), "");
    // The empty extension is dropped along with its dot, so "name." leads to the same "name2" as
    // "name" does.
    EXPECT_EQ(std::string(qs(path("name."))->uniquePath()->bytes), path("name2"));
    write(path("name2"), "");
    EXPECT_EQ(std::string(qs(path("name"))->uniquePath()->bytes), path("name3"));

    // Folders count as taken too.
    ASSERT_TRUE(qv_createDirectoryPathW(path("out").c_str()));
    EXPECT_EQ(std::string(qs(path("out"))->uniquePath()->bytes), path("out2"));

    // A "." in a folder name is not an extension.
    ASSERT_TRUE(qv_createDirectoryPathW(path("v1.2").c_str()));
    write(path("v1.2/notes"), "");
    // The search for an extension must stop at the last slash; otherwise the number would land in
    // the folder's name, v1.2.
    EXPECT_EQ(std::string(qs(path("v1.2/notes"))->uniquePath()->bytes), path("v1.2/notes2"));

    // The result is a new autoreleased string.
    QVString* original = qs(report);
    QVString* unique = original->uniquePath();
    EXPECT_NE(unique, original);
    EXPECT_EQ(unique->retainCount(), 1);
}

TEST_F(FileUtilTest, UniquePathWithBackslashesIsKeptUntilTaken)
{
    const std::string sub = path("in\\sub\\file.txt"); // one name here, not folders
    EXPECT_EQ(std::string(qs(sub)->uniquePath()->bytes), sub);
    write(sub, "");
    // Only the numbered form turns backslashes into slashes; a free name comes back exactly as
    // given.
    EXPECT_EQ(std::string(qs(sub)->uniquePath()->bytes), path("in/sub/file (2).txt"));
}

TEST_F(FileUtilTest, UniqueZipPathAddsZipAndNumbers)
{
    const std::string site = path("site.html");
    // What has to be free is the name with .zip added; whether site.html itself exists plays no
    // part, and it is never made here.
    EXPECT_EQ(std::string(qs(site)->uniqueZipPath()->bytes), site + ".zip");
    write(site + ".zip", "");
    // The number goes before the original extension, not before .zip.
    EXPECT_EQ(std::string(qs(site)->uniqueZipPath()->bytes), path("site (2).html.zip"));
    write(path("site (2).html.zip"), "");
    EXPECT_EQ(std::string(qs(site)->uniqueZipPath()->bytes), path("site (3).html.zip"));

    write(path("plain.zip"), "");
    // Without an original extension the number follows the name directly.
    EXPECT_EQ(std::string(qs(path("plain"))->uniqueZipPath()->bytes), path("plain2.zip"));
}

// ---------------------------------------------------------------------------
// Resource bundle

TEST(AppResourcePath, ResolvesBesideTheProgram)
{
    QVAutoreleaseScope scope;
    char real[PATH_MAX];
    // The expected folder is resolved through its links first, because the comparison below is on
    // the path's text.
    ASSERT_NE(realpath(PAPERLANE_BIN_DIR, real), nullptr);
    const std::string folder = real;

    // Null asks for the program's folder alone, without a trailing slash.
    QVString* alone = qv_appResourcePath(nullptr);
    ASSERT_NE(alone, nullptr);
    EXPECT_EQ(std::string(alone->bytes), folder);

    QVString* bundle =
        qv_appResourcePath(QVString::stringWithCString("/Resources.bundle"), 65001);
    ASSERT_NE(bundle, nullptr);
    // The name is appended as given, so the slash between the folder and the bundle comes from the
    // argument.
    EXPECT_EQ(std::string(bundle->bytes), folder + "/Resources.bundle");
    bool isDirectory = false;
    // This needs the bundle to be in place beside the built program; a correct path alone doesn't
    // pass.
    EXPECT_TRUE(qv_fileExists(bundle, &isDirectory));
    EXPECT_TRUE(isDirectory);
}
