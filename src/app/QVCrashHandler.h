// The crash handler: on a fatal signal (segmentation fault, bus error,
// illegal instruction, arithmetic fault, abort) or an exception nobody
// catches, a text report with the cause and a backtrace is written as
// "crash_YYYYMMDD_HHMMSS.dmp" in the current folder, its path is noted for
// the next start, and the process then dies as it would have. Exceptions the
// program catches itself are not its business.
#pragma once

#include <QString>

namespace qv {

// Installs the handler; noticePath is the file where the report's path is
// left for the next start (its folder must exist).
void qv_installCrashHandler(const QString& noticePath);

// The report of a crash in an earlier run, or empty: the message
// "Application crashed. Dump saved to:\n<path>" built from the notice, which
// is removed so that it is shown once.
QString qv_takeCrashNotice(const QString& noticePath);

// The notice file of this user's program data folder.
QString qv_defaultCrashNoticePath();

// Writes a report now (the signal handler's work); returns the report's path
// or an empty string when no file could be created. Two reports in one
// second get different names (a "-2", "-3"... before ".dmp").
QString qv_writeCrashReport(const char* cause);

} // namespace qv
