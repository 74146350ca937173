/*
 * Creates one shared context on first use, without a lock, and returns it until it is released; a
 * later request then makes a new one.
 */
#include "layout/QVDocxSharedContext.h"

#include <atomic>

namespace qv {

namespace {

std::atomic<QVDocxSharedContext*> g_sharedContext{nullptr};

} // namespace

QVDocxSharedContext* QVDocxSharedContext::sharedContext()
{
    QVDocxSharedContext* context = g_sharedContext.load();
    if (context)
        return context;
    QVDocxSharedContext* made = new QVDocxSharedContext();
    if (g_sharedContext.compare_exchange_strong(context, made))
        return made;
    delete made; // another thread made it first
    // The failed exchange has stored the winner's pointer here.
    return context;
}

void QVDocxSharedContext::releaseSharedContext()
{
    delete g_sharedContext.exchange(nullptr);
}

} // namespace qv
