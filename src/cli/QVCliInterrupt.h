// Ctrl-C (SIGINT) and termination requests (SIGTERM) in the runner.
//
// The first one cancels every running conversion through its driver's cancel
// flag, so each exporter removes its work folder and partial output, and no
// further file starts; the runner then ends with 128 + the signal's number
// (130, 143). A second one ends the process at once with that status, after
// removing the outputs of the files not yet reported (qv_cliHoldNewOutput),
// their hidden work folders and the repaired copies of damaged inputs (in the
// temporary folder): the empty file or folder that holds an output's name
// would look like a finished output, and the pages written so far and the
// copies would stay behind. Pages still running are not waited for. Conversions
// that have not stopped 5 seconds after the first signal (a page stuck where
// it never looks at the cancel flag) end the same way, so one signal always
// ends the run.
//
// The workers write on until the process ends, so nothing is removed beside
// them: the program starts itself again in place, which ends every other
// thread first, and that start (qv_cliEndInterruptedRun) removes the outputs
// and work folders with nothing left to write a page, make a folder again or
// rename a finished file into place.
#pragma once

#include <string>

#include <functional>

namespace qv {

class QVPaperlaneMultiThread;
class QVString;

// When the arguments are those the second signal starts the program with,
// removes the outputs they name with their work folders, and the repaired
// copies' folders they name, and ends the process
// with the status they give; otherwise returns at once. Call first thing in
// main.
void qv_cliEndInterruptedRun(int argc, char** argv);

// Blocks SIGINT and SIGTERM in the calling thread, and so in every thread it
// starts afterwards, and starts the thread that waits for them. Call once,
// from main, before any other thread exists. When that thread cannot be
// made, the signals are left as they were and why is set.
bool qv_cliInstallInterruptHandling(std::string* why);

// 0 until SIGINT or SIGTERM came; then the number of the first one.
int qv_cliInterruptSignal();

// Runs start (which starts a conversion on driver) unless a signal came, and
// from then until the matching qv_cliForgetDriver the driver is cancelled by
// a signal. Start and cancel are ordered: a conversion either starts before
// the signal and is cancelled, or does not start. False when a signal came.
bool qv_cliStartUnlessInterrupted(QVPaperlaneMultiThread* driver, const std::function<void()>& start);

// The driver's conversion has ended: a signal no longer reaches it.
void qv_cliForgetDriver(QVPaperlaneMultiThread* driver);

// Makes a file's output name with reserve (the output path, or null) and,
// until qv_cliForgetOutput, a second signal removes whatever is at it (the
// empty file or folder that holds the name, a text output half written, page
// images, an output not yet reported). One step against a second signal: a
// name is either made and removed, or not made. Any thread.
QVString* qv_cliHoldNewOutput(const std::function<QVString*()>& reserve);
// The output was reported, or removed by the run itself.
void qv_cliForgetOutput(const std::string& path);

} // namespace qv
