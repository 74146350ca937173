#include "platform/QVMessageSink.h"

#include <cstdio>
#include <mutex>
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

QVMessageSink qv_setMessageSink(QVMessageSink sink)
{
    std::lock_guard<std::mutex> lock(sinkMutex());
    return std::exchange(installedSink(), std::move(sink));
}

void qv_showMessage(const std::string& text)
{
    QVMessageSink sink;
    {
        std::lock_guard<std::mutex> lock(sinkMutex());
        sink = installedSink();
    }
    if (sink)
        sink(text);
    else
        printToStderr(text);
}

} // namespace qv
