/*
 * Latches a conversion's first out-of-room error in an atomic, which writers reach through a
 * per-thread pointer that scopes set and restore.
 */
#include "foundation/QVOutputSpace.h"

#include <cerrno>
#include <utility>

namespace qv {

namespace {

thread_local QVOutputSpace* t_space = nullptr;

} // namespace

bool qv_isOutOfSpaceError(int error)
{
    return error == ENOSPC || error == EDQUOT || error == EFBIG;
}

QVOutputSpace::QVOutputSpace(std::function<void()> onStop) : m_onStop(std::move(onStop)) {}

bool QVOutputSpace::noteFailedWrite(int error)
{
    if (qv_isOutOfSpaceError(error)) {
        int none = 0;
        // The exchange succeeds only from 0: after ENOSPC, a later EDQUOT neither replaces it nor
        // calls back again.
        if (m_error.compare_exchange_strong(none, error) && m_onStop)
            m_onStop();
    }
    return stopped();
}

QVOutputSpaceScope::QVOutputSpaceScope(QVOutputSpace* space) : m_previous(t_space)
{
    t_space = space;
}

QVOutputSpaceScope::~QVOutputSpaceScope()
{
    // Scopes must end in reverse order on their own thread, or a stale pointer comes back.
    t_space = m_previous;
}

bool qv_noteFailedWrite(int error)
{
    QVOutputSpace* space = t_space;
    return space && space->noteFailedWrite(error);
}

bool qv_outputSpaceStopped()
{
    const QVOutputSpace* space = t_space;
    return space && space->stopped();
}

} // namespace qv
