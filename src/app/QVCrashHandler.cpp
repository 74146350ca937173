/*
 * Turns a fatal signal or an uncaught exception into a text report, and hands the report's path to
 * the next start. Both handlers go through writeReport(), which creates the file, writes cause and
 * backtrace, and leaves the full path in the notice file named by g_noticePath. At startup the old
 * notice must be taken before the handler is installed, since a new crash overwrites it.
 * Afterwards the process still dies by the signal or the abort.
 */
#include "app/QVCrashHandler.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <exception>
#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>

namespace qv {

namespace {

// SIGABRT is in the list so that a direct abort() is reported too; onTerminate() takes it out
// again for its own abort.
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
// Bounds the search for a free name, so a crashing process cannot loop here for long.
constexpr int kMaxSameSecond = 99;

// Filled before any crash can happen; the handler only reads it.
char g_noticePath[4096] = {0};
std::terminate_handler g_previousTerminate = nullptr;

// Repeats until all bytes are out, because write() may take only a part. An interrupted call is
// retried; any other failure, or a write of zero bytes, ends the attempt silently.
void writeText(int fd, const char* text)
{
    size_t left = std::strlen(text);
    while (left > 0) {
        const ssize_t written = ::write(fd, text, left);
        if (written <= 0) {
            if (written < 0 && errno == EINTR)
                continue;
            return;
        }
        text += written;
        left -= static_cast<size_t>(written);
    }
}

// Creates a new report file (never replacing one); the descriptor, or -1.
int createReport(char* name, size_t size)
{
    const time_t now = std::time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    char stem[64];
    std::snprintf(stem, sizeof(stem), "crash_%04d%02d%02d_%02d%02d%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    // The first try has no number: crash_20300102_030405.dmp, then crash_20300102_030405-2.dmp,
    // and so on up to -99.
    for (int attempt = 1; attempt <= kMaxSameSecond; ++attempt) {
        if (attempt == 1)
            std::snprintf(name, size, "%s.dmp", stem);
        else
            std::snprintf(name, size, "%s-%d.dmp", stem, attempt);
        // O_EXCL makes the existence check and the creation one step. Only EEXIST leads to another
        // name; an error such as a read-only folder would hit them all, so it is returned at once.
        const int fd = ::open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

// The report's full path into out (the current folder + name).
void fullPath(const char* name, char* out, size_t size)
{
    if (size == 0)
        return;
    // Each piece is cut to what room is left: a long path still names the report.
    size_t used = 0;
    const auto append = [&](const char* piece) {
        // One byte is held back for the closing zero. With size 10 and used 7, at most 2 more
        // bytes are copied.
        const size_t length = std::min(std::strlen(piece), size - 1 - used);
        std::memcpy(out + used, piece, length);
        used += length;
    };
    char folder[4096];
    // When the current folder cannot be read, the result is the bare file name.
    if (::getcwd(folder, sizeof(folder))) {
        append(folder);
        append("/");
    }
    append(name);
    out[used] = '\0';
}

// True means the report file was created. A notice that cannot be opened does not change the
// result, and path is filled only on success.
bool writeReport(const char* cause, char* path, size_t pathSize)
{
    char name[128];
    const int fd = createReport(name, sizeof(name));
    if (fd < 0)
        return false;
    char line[256];
    std::snprintf(line, sizeof(line), "Paperlane crash report\nCause: %s\nProcess: %d\nBacktrace:\n", cause,
                  static_cast<int>(::getpid()));
    writeText(fd, line);
    void* frames[64];
    const int count = ::backtrace(frames, 64);
    ::backtrace_symbols_fd(frames, count, fd);
    ::close(fd);
    fullPath(name, path, pathSize);
    if (g_noticePath[0]) {
        const int notice = ::open(g_noticePath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (notice >= 0) {
            writeText(notice, path);
            ::close(notice);
        }
    }
    return true;
}

void onFatalSignal(int signal)
{
    char cause[64];
    std::snprintf(cause, sizeof(cause), "signal %d (%s)", signal, strsignal(signal));
    // Room for a folder of 4095 bytes, the slash and the longest name of 28 bytes, 4124 in all,
    // plus the closing zero.
    char path[4200];
    writeReport(cause, path, sizeof(path));
    // The handler was reset on entry: the same signal now ends the process
    // with its usual status.
    ::raise(signal);
}

void onTerminate()
{
    char cause[512] = "unhandled exception";
    if (std::exception_ptr current = std::current_exception()) {
        // The exception is thrown again only to learn its type. One not derived from
        // std::exception keeps the general text set above.
        try {
            std::rethrow_exception(current);
        } catch (const std::exception& error) {
            std::snprintf(cause, sizeof(cause), "unhandled exception: %s", error.what());
        } catch (...) {
        }
    }
    char path[4200];
    writeReport(cause, path, sizeof(path));
    // One report per crash: the abort that follows is not reported again.
    std::signal(SIGABRT, SIG_DFL);
    if (g_previousTerminate)
        g_previousTerminate();
    std::abort();
}

} // namespace

// The first backtrace() call may load a library and allocate memory, which is why one is made here
// and its result dropped.
void qv_installCrashHandler(const QString& noticePath)
{
    std::snprintf(g_noticePath, sizeof(g_noticePath), "%s", QFile::encodeName(noticePath).constData());
    // Ready before a crash needs them.
    void* warm[1];
    ::backtrace(warm, 1);
    struct sigaction action;
    std::memset(&action, 0, sizeof(action));
    action.sa_handler = onFatalSignal;
    // SA_RESETHAND restores the default action on entry, so a second fault of the same kind inside
    // the handler ends the process instead of recursing. SA_NODEFER leaves the signal unblocked,
    // so raise() acts at once.
    action.sa_flags = SA_RESETHAND | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    for (int signal : kFatalSignals)
        ::sigaction(signal, &action, nullptr);
    g_previousTerminate = std::set_terminate(onTerminate);
}

QString qv_writeCrashReport(const char* cause)
{
    char path[4200];
    if (!writeReport(cause, path, sizeof(path)))
        return QString();
    return QFile::decodeName(path);
}

QString qv_takeCrashNotice(const QString& noticePath)
{
    QFile notice(noticePath);
    if (!notice.open(QIODevice::ReadOnly))
        return QString();
    const QString path = QFile::decodeName(notice.readAll()).trimmed();
    notice.close();
    // Removed before the content is looked at, so an empty notice goes as well.
    notice.remove();
    if (path.isEmpty())
        return QString();
    return QStringLiteral("Application crashed. Dump saved to:\n%1").arg(path);
}

QString qv_defaultCrashNoticePath()
{
    // This folder depends on the organization and application names, so main() sets them before
    // asking for the path. It is created here because the crash handler creates only the file.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QDir().mkpath(folder);
    return QDir(folder).filePath(QStringLiteral("crash-notice.txt"));
}

} // namespace qv
