// Where messages meant for the user go when the code that raises them has no
// window of its own (page workers, the scanner, the image kit).
//
// The desktop program installs a sink that shows the text on the GUI thread;
// the command-line runner and the tests keep the default, which prints to
// stderr. A sink must never block the calling worker.
#pragma once

#include <functional>
#include <string>

namespace qv {

using QVMessageSink = std::function<void(const std::string& text)>;

// Installs a sink for the whole process (null restores the stderr default).
// Call it at start-up, before any worker runs; returns the previous sink.
QVMessageSink qv_setMessageSink(QVMessageSink sink);

// Hands one message to the installed sink. Safe from any thread.
void qv_showMessage(const std::string& text);

} // namespace qv
