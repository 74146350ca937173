#include "cli/QVCliInterrupt.h"

#include "convert/QVPaperlaneMultiThread.h"
#include "foundation/QVFileUtil.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <pthread.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace qv {

namespace {

std::atomic<int> g_signal{0};
// Guards the drivers and orders a start against a signal.
std::mutex g_mutex;
std::vector<QVPaperlaneMultiThread*> g_drivers;
// Guards the outputs of the files not yet reported; held only to change or
// read the list, never while a conversion runs.
std::mutex g_outputsMutex;
std::vector<std::string> g_outputs;

// Removes what is at each output not yet reported: on the way out at once,
// without the workers, whose files are cut short anyway.
void removeHeldOutputs()
{
    std::lock_guard<std::mutex> lock(g_outputsMutex);
    for (const std::string& path : g_outputs) {
        struct stat status;
        if (lstat(path.c_str(), &status) != 0)
            continue;
        if (S_ISDIR(status.st_mode))
            qv_removeDirW(path.c_str());
        else
            unlink(path.c_str());
    }
    g_outputs.clear();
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
        if (sigwait(&set, &signal) != 0)
            continue;
        if (g_signal.load() != 0) {
            // The second request: no more waiting for the workers.
            removeHeldOutputs();
            _exit(128 + g_signal.load());
        }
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

void qv_cliHoldOutput(const std::string& path)
{
    std::lock_guard<std::mutex> lock(g_outputsMutex);
    g_outputs.push_back(path);
}

void qv_cliForgetOutput(const std::string& path)
{
    std::lock_guard<std::mutex> lock(g_outputsMutex);
    const auto found = std::find(g_outputs.begin(), g_outputs.end(), path);
    if (found != g_outputs.end())
        g_outputs.erase(found);
}

} // namespace qv
