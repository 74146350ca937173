// A conversion stops at its first write that fails for want of room.
//
// When the disk is full (or the user's quota used up, or the process's
// file-size limit reached) every later write of the conversion fails alike:
// going on would fail page after page, each page and picture telling the
// same cause. So the first such failure stops the conversion; it removes what
// it made and says the cause once.
//
// The driver gives each conversion a QVOutputSpace and marks the threads that
// write for it with a QVOutputSpaceScope; a writer that meets a failed write
// hands the system's error number to qv_noteFailedWrite and, when that says
// the conversion stopped, tells the user nothing of its own.
#pragma once

#include <atomic>
#include <functional>

namespace qv {

// Whether a system error number says the output has no room left: a full
// disk (ENOSPC), a used-up quota (EDQUOT), or the process's file-size limit
// (EFBIG, as a write past `ulimit -f` fails while SIGXFSZ is ignored).
bool qv_isOutOfSpaceError(int error);

// The room of one conversion's output. Safe on any thread.
class QVOutputSpace {
public:
    // onStop runs once, on the thread that notes the first error of want of
    // room, while that writer may hold locks of its own: it only sets flags.
    explicit QVOutputSpace(std::function<void()> onStop = nullptr);
    QVOutputSpace(const QVOutputSpace&) = delete;
    QVOutputSpace& operator=(const QVOutputSpace&) = delete;

    // Notes a write that failed with error; true when the conversion is
    // stopped, by this error or an earlier one.
    bool noteFailedWrite(int error);
    bool stopped() const { return m_error.load() != 0; }
    // The error that stopped the conversion; 0 while it runs.
    int error() const { return m_error.load(); }

private:
    std::function<void()> m_onStop;
    std::atomic<int> m_error{0};
};

// While the scope lives, the calling thread writes for space's conversion
// (null: for none). Scopes nest.
class QVOutputSpaceScope {
public:
    explicit QVOutputSpaceScope(QVOutputSpace* space);
    ~QVOutputSpaceScope();
    QVOutputSpaceScope(const QVOutputSpaceScope&) = delete;
    QVOutputSpaceScope& operator=(const QVOutputSpaceScope&) = delete;

private:
    QVOutputSpace* m_previous;
};

// Notes a write of the calling thread that failed with the system's error
// number, for the conversion the thread writes for: true when that
// conversion is stopped for want of room (the caller then says nothing of
// its own); false on a thread that writes for no conversion.
bool qv_noteFailedWrite(int error);

// Whether the conversion the calling thread writes for stopped for want of
// room.
bool qv_outputSpaceStopped();

} // namespace qv
