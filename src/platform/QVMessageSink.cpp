/*
 * Delivers user messages from whichever thread raises them to one process-wide sink. A
 * QVMessageScope puts its state in a thread-local pointer, and qv_showMessage reads it to add the
 * file and page and to drop repeats. The sink sits behind a mutex; the scope state needs none, as
 * it belongs to one thread.
 */
#include "platform/QVMessageSink.h"

#include <cstdio>
#include <mutex>
#include <set>
#include <utility>

namespace qv {

namespace {

std::mutex& sinkMutex()
{
    static std::mutex m;
    return m;
}

QVMessageSink& installedSink()
{
    static QVMessageSink sink;
    return sink;
}

void printToStderr(const std::string& text)
{
    std::fputs(text.c_str(), stderr);
    if (text.empty() || text.back() != '\n')
        std::fputc('\n', stderr);
    std::fflush(stderr);
}

} // namespace

struct QVMessageScopeState {
    std::string file;
    int32_t page = 0;
    // The messages already shown in the scope.
    std::set<std::string> shown;
};

namespace {

thread_local QVMessageScopeState* t_scope = nullptr;

} // namespace

// A nested scope starts with an empty shown set, so it may repeat a message of the outer one.
// Scopes must end on their own thread in reverse order, or t_scope would point at a deleted state.
QVMessageScope::QVMessageScope(std::string file, int32_t page)
    : m_state(new QVMessageScopeState{std::move(file), page, {}})
    , m_previous(t_scope)
{
    t_scope = m_state;
}

QVMessageScope::~QVMessageScope()
{
    t_scope = m_previous;
    delete m_state;
}

QVMessageSink qv_setMessageSink(QVMessageSink sink)
{
    std::lock_guard<std::mutex> lock(sinkMutex());
    return std::exchange(installedSink(), std::move(sink));
}

void qv_showMessage(const std::string& text, QVMessageKind kind)
{
    QVMessage message;
    message.kind = kind;
    message.message = text;
    while (!message.message.empty() && message.message.back() == '\n')
        message.message.pop_back();
    message.text = message.message;
    if (QVMessageScopeState* scope = t_scope) {
        // A page that meets the same damaged image twice says so once.
        if (!scope->shown.insert(message.message).second)
            return;
        message.file = scope->file;
        message.page = scope->page;
        std::string where = scope->file;
        if (scope->page > 0)
            where += (where.empty() ? "page " : ": page ") + std::to_string(scope->page);
        if (!where.empty())
            message.text = where + ": " + message.message;
    }
    // Calling a copy after the lock is released lets a sink show a message or install another sink
    // without deadlocking on sinkMutex.
    QVMessageSink sink;
    {
        std::lock_guard<std::mutex> lock(sinkMutex());
        sink = installedSink();
    }
    if (sink)
        sink(message);
    else
        printToStderr(message.text);
}

} // namespace qv
