// Where messages meant for the user go when the code that raises them has no
// window of its own (page workers, the scanner, the image kit, the libraries
// under them).
//
// The desktop program installs a sink that shows the text on the GUI thread;
// the command-line runner and the tests keep the default, which prints to
// stderr. A sink must never block the calling worker.
//
// A thread that works for one file (and one page of it) says so with a
// QVMessageScope: its messages then name the file and the page, and a message
// already shown for the same page is not shown again.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace qv {

enum class QVMessageKind {
    // Something the user should know: a page drawn only in part, a picture or
    // a thumbnail that could not be made, a damaged image.
    Warning,
    // A detail for the record that changes nothing the user gets (a picture
    // too large to inline, a work file that could not be removed).
    Note,
};

struct QVMessage {
    QVMessageKind kind = QVMessageKind::Warning;
    // What is shown: "FILE: page N: " or "FILE: " and the message, or the
    // message alone outside a scope.
    std::string text;
    // The message alone.
    std::string message;
    // The file and page the message belongs to; empty and 0 when none.
    std::string file;
    int32_t page = 0;

    // Sinks that only want the text take it as a string.
    operator const std::string&() const { return text; }
};

using QVMessageSink = std::function<void(const QVMessage& message)>;

// Installs a sink for the whole process (null restores the stderr default).
// Call it at start-up, before any worker runs; returns the previous sink.
QVMessageSink qv_setMessageSink(QVMessageSink sink);

// Hands one message to the installed sink, with the file and page of the
// calling thread's scope. Safe from any thread.
void qv_showMessage(const std::string& text, QVMessageKind kind = QVMessageKind::Warning);

struct QVMessageScopeState;

// The file and page the calling thread's messages belong to while the scope
// lives (page 0: the file as a whole). Scopes nest: the inner one holds until
// it ends.
class QVMessageScope {
public:
    explicit QVMessageScope(std::string file, int32_t page = 0);
    ~QVMessageScope();
    QVMessageScope(const QVMessageScope&) = delete;
    QVMessageScope& operator=(const QVMessageScope&) = delete;

private:
    QVMessageScopeState* m_state;
    QVMessageScopeState* m_previous;
};

} // namespace qv
