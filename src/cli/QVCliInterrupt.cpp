#include "cli/QVCliInterrupt.h"

#include "convert/QVPDFRepair.h"
#include "convert/QVPaperlaneMultiThread.h"
#include "foundation/QVFileUtil.h"
#include "foundation/QVString.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <pthread.h>
#include <string>
#include <sys/stat.h>
#include <time.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace qv {

namespace {

std::atomic<int> g_signal{0};
// Guards the drivers and orders a start against a signal.
std::mutex g_mutex;
std::vector<QVPaperlaneMultiThread*> g_drivers;
// Guards the outputs of the files not yet reported; held only to make a name
// and change or read the list, never while a conversion runs.
std::mutex g_outputsMutex;
std::vector<std::string> g_outputs;

// The name the program is started again under to end the run at once (a
// second signal, or conversions that did not stop in time after the first),
// followed by the status to end with, the number of outputs, the outputs to
// remove with their work folders, and the folders of repaired copies to
// remove. No one types it as a program's name.
constexpr char kEndingProgramName[] = "paperlane-cli (ending at once)";
// How long the conversions have after the first signal to stop and clean
// up. A page that never comes back to its cancel check (a library looping
// on damaged data) would otherwise keep the run going for ever.
constexpr int kStopSeconds = 5;

void removeOutput(const char* path)
{
    struct stat status;
    if (lstat(path, &status) != 0)
        return;
    if (S_ISDIR(status.st_mode))
        qv_removeDirW(path);
    else
        unlink(path);
}

// Removes an output not yet reported and the hidden work folders beside it
// (the pages written so far), once no thread is left to write into them.
void removeOutputAndWork(const char* path)
{
    removeOutput(path);
    qv_removeWorkFoldersFor(path);
}

// Ends the process at once with status, the outputs not yet reported and
// their work folders removed once no other thread is left to write them:
// ending at once may skip the pages still running, not the removal of what
// they wrote. Starting the program again in place ends every other thread
// first; only when it cannot start again (no /proc) are they removed here,
// beside the workers.
[[noreturn]] void endAtOnce(int status)
{
    // Held to the end: no output name is made after the list is read.
    g_outputsMutex.lock();
    // Likewise no repaired copy's folder (the files converted from one).
    const std::vector<std::string> repairFolders = qv_repairFoldersForEnding();
    const std::string statusText = std::to_string(status);
    const std::string countText = std::to_string(g_outputs.size());
    std::vector<char*> arguments{const_cast<char*>(kEndingProgramName), const_cast<char*>(statusText.c_str()),
                                 const_cast<char*>(countText.c_str())};
    for (const std::string& path : g_outputs)
        arguments.push_back(const_cast<char*>(path.c_str()));
    for (const std::string& folder : repairFolders)
        arguments.push_back(const_cast<char*>(folder.c_str()));
    arguments.push_back(nullptr);
    // The signals stay blocked in the new start: a third one cannot cut the
    // removal short.
    execv("/proc/self/exe", arguments.data());
    for (const std::string& path : g_outputs)
        removeOutputAndWork(path.c_str());
    for (const std::string& folder : repairFolders)
        qv_removeEndingRepairFolder(folder);
    _exit(status);
}

sigset_t interruptSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

void waitForSignals(sigset_t set)
{
    for (;;) {
        int signal = 0;
        if (g_signal.load() != 0) {
            // The run ends by itself once the conversions have stopped; a
            // second request, or conversions that do not stop in time, end
            // it here.
            const timespec wait = {kStopSeconds, 0};
            if (sigtimedwait(&set, nullptr, &wait) < 0) {
                if (errno == EINTR)
                    continue;
                std::fprintf(stderr, "paperlane-cli: the conversions did not stop within %d seconds; ending now\n",
                             kStopSeconds);
                std::fflush(stderr);
                endAtOnce(128 + g_signal.load());
            }
            // The second request: no more waiting for the workers.
            endAtOnce(128 + g_signal.load());
        }
        if (sigwait(&set, &signal) != 0)
            continue;
        std::lock_guard<std::mutex> lock(g_mutex);
        g_signal.store(signal);
        std::fprintf(stderr, "paperlane-cli: %s: stopping; unfinished outputs are removed (again to end at once)\n",
                     signal == SIGINT ? "interrupted" : "terminated");
        std::fflush(stderr);
        for (QVPaperlaneMultiThread* driver : g_drivers)
            driver->stopConversionIfNeed();
    }
}

} // namespace

void qv_cliEndInterruptedRun(int argc, char** argv)
{
    if (argc < 3 || std::strcmp(argv[0], kEndingProgramName) != 0)
        return;
    const long outputs = std::strtol(argv[2], nullptr, 10);
    for (int i = 3; i < argc; ++i) {
        if (i - 3 < outputs)
            removeOutputAndWork(argv[i]);
        else
            qv_removeEndingRepairFolder(argv[i]);
    }
    const long status = std::strtol(argv[1], nullptr, 10);
    _exit(status > 0 && status < 256 ? static_cast<int>(status) : 1);
}

bool qv_cliInstallInterruptHandling(std::string* why)
{
    sigset_t set = interruptSignals();
    sigset_t previous;
    pthread_sigmask(SIG_BLOCK, &set, &previous);
    try {
        std::thread(waitForSignals, set).detach();
    } catch (const std::exception& error) {
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        if (why)
            *why = error.what();
        return false;
    }
    return true;
}

int qv_cliInterruptSignal()
{
    return g_signal.load();
}

bool qv_cliStartUnlessInterrupted(QVPaperlaneMultiThread* driver, const std::function<void()>& start)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_signal.load() != 0)
        return false;
    g_drivers.push_back(driver);
    start();
    return true;
}

void qv_cliForgetDriver(QVPaperlaneMultiThread* driver)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_drivers.erase(std::remove(g_drivers.begin(), g_drivers.end(), driver), g_drivers.end());
}

QVString* qv_cliHoldNewOutput(const std::function<QVString*()>& reserve)
{
    std::lock_guard<std::mutex> lock(g_outputsMutex);
    QVString* path = reserve();
    if (path && path->bytes)
        g_outputs.push_back(path->bytes);
    return path;
}

void qv_cliForgetOutput(const std::string& path)
{
    std::lock_guard<std::mutex> lock(g_outputsMutex);
    const auto found = std::find(g_outputs.begin(), g_outputs.end(), path);
    if (found != g_outputs.end())
        g_outputs.erase(found);
}

} // namespace qv
