/*
 * Keeps one record behind an atomic pointer, made without a lock: racing first callers may each
 * build one, and the compare-exchange keeps one.
 */
#include "layout/runs/QVDocxSharedContext.h"

#include "convert/QVPDFOptions.h"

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
    // The failed exchange has stored the winner's pointer in context.
    return context;
}

void QVDocxSharedContext::releaseSharedContext()
{
    // The pointer is emptied before the delete, so two releases cannot free the same record.
    delete g_sharedContext.exchange(nullptr);
}

bool qv_docxTrimBlankSpace()
{
    const QVDocxSharedContext* context = QVDocxSharedContext::sharedContext();
    return context && context->options && context->options->wordOptions &&
           context->options->wordOptions->isTrimBlankSpace;
}

} // namespace qv
