// SIGINT and SIGTERM sent to a running paperlane-cli: the conversion is
// cancelled, no work folder or partial output stays beside the outputs, an
// earlier output of the same name is untouched, and the status is 128 + the
// signal's number. A second request ends the run at once and still leaves
// nothing behind; so does a first one that a page never comes back to.

#include "convert/CairoPdf.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string program()
{
    return std::string(PAPERLANE_BIN_DIR) + "/paperlane-cli";
}

// Starts paperlane-cli with the arguments in folder, its standard error in
// errPath, and the environment's settings ("NAME=value"); its process id.
pid_t startRunner(const std::string& folder, const std::vector<std::string>& arguments, const std::string& errPath,
                  const std::vector<std::string>& settings = {})
{
    const pid_t pid = fork();
    if (pid != 0)
        return pid;
    if (chdir(folder.c_str()) != 0)
        _exit(127);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int null = open("/dev/null", O_WRONLY);
    dup2(err, STDERR_FILENO);
    dup2(null, STDOUT_FILENO);
    setenv("HOME", folder.c_str(), 1);
    setenv("XDG_DATA_HOME", (folder + "/data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (folder + "/config").c_str(), 1);
    for (const std::string& setting : settings)
        putenv(const_cast<char*>(setting.c_str()));
    std::vector<char*> argv{const_cast<char*>("paperlane-cli")};
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execv(program().c_str(), argv.data());
    _exit(127);
}

// Waits until the file holds text (the runner's progress lines), at most
// the given seconds; whether it came.
bool waitForText(const std::string& path, const std::string& text, int seconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (qvtest::readFile(path).find(text) != std::string::npos)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

int exitStatusOf(pid_t pid)
{
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
}

// The exit status, when the process ends within the given seconds; else it
// is killed and -2 returned.
int exitStatusWithin(pid_t pid, int seconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid, SIGKILL);
    exitStatusOf(pid);
    return -2;
}

class RunnerInterruptTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_pdfFolder = new qvtest::ScratchFolder("interrupt-pdf");
        // Enough pages that the run is still going whatever the machine.
        ASSERT_TRUE(qvtest::makeCairoPdf(s_pdfFolder->file("many.pdf"), 1500));
    }
    static void TearDownTestSuite()
    {
        delete s_pdfFolder;
        s_pdfFolder = nullptr;
    }

    static qvtest::ScratchFolder* s_pdfFolder;
    qvtest::ScratchFolder scratch;
};

qvtest::ScratchFolder* RunnerInterruptTest::s_pdfFolder = nullptr;

TEST_F(RunnerInterruptTest, ASignalCancelsAndLeavesNothingBehind)
{
    struct Case {
        const char* format;
        int signal;
    };
    const Case cases[] = {
        {"docx", SIGINT}, {"txt", SIGINT}, {"html", SIGTERM}, {"xlsx", SIGINT}, {"pptx", SIGTERM}, {"png", SIGINT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        const bool pictures = std::string(c.format) == "png";
        const std::string out = scratch.file(std::string("out-") + c.format);
        fs::create_directories(out);
        // An earlier output of the same name stays as it is; the run writes
        // beside it under a numbered name.
        const std::string earlier = pictures ? std::string("many") : "many." + std::string(c.format);
        const std::string earlierFile = out + "/" + earlier + (pictures ? "/keep.txt" : "");
        fs::create_directories(fs::path(earlierFile).parent_path());
        std::ofstream(earlierFile) << "earlier";
        const std::string err = scratch.file(std::string("err-") + c.format + ".txt");
        const pid_t pid =
            startRunner(scratch.path(), {"-t", "2", "-f", c.format, "-o", out, s_pdfFolder->file("many.pdf")}, err);
        ASSERT_GT(pid, 0);
        // A few pages are done: work folders and page files exist now.
        const bool running = waitForText(err, ": page 3 of 1500", 60);
        kill(pid, c.signal);
        const int status = exitStatusOf(pid);
        ASSERT_TRUE(running) << qvtest::readFile(err);
        EXPECT_EQ(status, 128 + c.signal) << qvtest::readFile(err);
        EXPECT_EQ(qvtest::readFile(earlierFile), "earlier");
        // Only the earlier output: no hidden work folder, no partial output.
        EXPECT_EQ(qvtest::namesIn(out), std::vector<std::string>{earlier}) << qvtest::readFile(err);
    }
}

// A second request ends the run at once, before the first one could clean
// up, without waiting for the pages still running: the empty file or folder
// that holds the output's name (or the output half written) goes with it, and
// so does the hidden work folder with the pages written so far, and the
// repaired copy (in the temporary folder) of a damaged input. SIGINT and
// SIGTERM sent together are two requests (two different signals are never
// merged into one), the second seen while the first has only just begun; a
// second SIGTERM is sent once the first one was taken.
TEST_F(RunnerInterruptTest, ASecondSignalEndsAtOnceWithNothingLeft)
{
    struct Case {
        const char* format;
        int first;
        int second;
        // The input without its cross-reference table and trailer: it
        // converts from a repaired copy.
        bool damaged = false;
    };
    const Case cases[] = {
        {"docx", SIGINT, SIGTERM}, {"txt", SIGINT, SIGTERM},  {"html", SIGINT, SIGTERM},
        {"png", SIGINT, SIGTERM},  {"xlsx", SIGINT, SIGTERM}, {"csv", SIGINT, SIGTERM},
        {"pptx", SIGINT, SIGTERM}, {"docx", SIGTERM, SIGTERM}, {"docx", SIGINT, SIGTERM, true},
    };
    const std::string many = s_pdfFolder->file("many.pdf");
    const std::string cut = s_pdfFolder->file("many-cut.pdf");
    const std::string bytes = qvtest::readFile(many);
    std::ofstream(cut, std::ios::binary) << bytes.substr(0, bytes.rfind("endobj") + 7);
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.format) + " " + std::to_string(c.first) + " then " + std::to_string(c.second)
                     + (c.damaged ? " damaged" : ""));
        const std::string name = "twice-" + std::to_string(++row) + "-" + c.format;
        const std::string out = scratch.file(name);
        fs::create_directories(out);
        // A temporary folder of the run's own, to see its repaired copy.
        const std::string temp = scratch.file(name + "-temp");
        fs::create_directories(temp);
        const std::string tempSetting = "TMPDIR=" + temp;
        const std::string err = scratch.file(name + ".txt");
        const pid_t pid = startRunner(scratch.path(), {"-t", "2", "-f", c.format, "-o", out, c.damaged ? cut : many},
                                      err, {tempSetting});
        ASSERT_GT(pid, 0);
        const bool running = waitForText(err, ": page 3 of 1500", 60);
        if (c.damaged) {
            const std::vector<std::string> copies = qvtest::namesIn(temp);
            EXPECT_TRUE(copies.size() == 1 && copies[0].rfind("paperlane-repair-", 0) == 0)
                << testing::PrintToString(copies);
        }
        kill(pid, c.first);
        // The same signal twice is two requests only when the first was
        // taken before the second came.
        const bool taken = c.first != c.second || waitForText(err, ": stopping;", 60);
        kill(pid, c.second);
        const int status = exitStatusOf(pid);
        ASSERT_TRUE(running) << qvtest::readFile(err);
        EXPECT_TRUE(taken) << qvtest::readFile(err);
        EXPECT_TRUE(status == 128 + c.first || status == 128 + c.second) << status << ": " << qvtest::readFile(err);
        EXPECT_TRUE(qvtest::namesIn(out).empty())
            << testing::PrintToString(qvtest::namesIn(out)) << " left: " << qvtest::readFile(err);
        EXPECT_TRUE(qvtest::namesIn(temp).empty())
            << testing::PrintToString(qvtest::namesIn(temp)) << " left: " << qvtest::readFile(err);
    }
}

// A page that never comes back from a library (here a JPEG reader that
// never returns, put before the real one) no longer keeps one signal from
// ending the run: a few seconds after it the run ends as after a second one,
// and the stuck file's work folder goes with its output.
TEST_F(RunnerInterruptTest, OneSignalEndsARunWhosePageNeverEnds)
{
    const std::string out = scratch.file("stuck");
    fs::create_directories(out);
    const std::string err = scratch.file("stuck.txt");
    const std::string pdf = std::string(PAPERLANE_FIXTURES_DIR) + "/pdf/gs-inline-jpeg-comment.pdf";
    const pid_t pid = startRunner(scratch.path(), {"-f", "docx", "-o", out, pdf}, err,
                                  {"LD_PRELOAD=" PAPERLANE_STUCK_JPEG_READER, "ASAN_OPTIONS=verify_asan_link_order=0"});
    ASSERT_GT(pid, 0);
    // The page has begun once its work folder is there; it never ends.
    const auto hasWorkFolder = [&] {
        for (const std::string& name : qvtest::namesIn(out))
            if (name[0] == '.')
                return true;
        return false;
    };
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!hasWorkFolder() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const bool began = hasWorkFolder();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    kill(pid, SIGTERM);
    const int status = exitStatusWithin(pid, 60);
    ASSERT_TRUE(began) << qvtest::readFile(err);
    EXPECT_EQ(status, 128 + SIGTERM) << qvtest::readFile(err);
    EXPECT_NE(qvtest::readFile(err).find("paperlane-cli: the conversions did not stop within 5 seconds; ending now"),
              std::string::npos)
        << qvtest::readFile(err);
    EXPECT_TRUE(qvtest::namesIn(out).empty()) << qvtest::readFile(err);
}

} // namespace
