/*
 * Keeps one table, guarded by one mutex, from a shading's address to its values. An entry starts
 * out null when the shading is kept, is filled by the first request for values and goes when the
 * shading is deleted. A request for an address without an entry computes its values and stores
 * nothing.
 */
#include "pdf/GfxShadingMemo.h"

#include <mutex>
#include <unordered_map>

namespace qv {

namespace {

using Values = std::shared_ptr<const std::vector<double>>;

// The kept shadings, each with its values once they are made.
std::mutex& memoLock()
{
    static std::mutex lock;
    return lock;
}

std::unordered_map<const GfxShading*, Values>& memo()
{
    static std::unordered_map<const GfxShading*, Values> kept;
    return kept;
}

} // namespace

void qv_shadingKept(const GfxShading* shading)
{
    if (!shading)
        return;
    const std::lock_guard<std::mutex> hold(memoLock());
    // A repeated call drops values already made, so the next request makes them again.
    memo()[shading] = nullptr;
}

void qv_shadingDeleted(const GfxShading* shading)
{
    const std::lock_guard<std::mutex> hold(memoLock());
    memo().erase(shading);
}

std::shared_ptr<const std::vector<double>> qv_shadingValues(const GfxShading* shading,
                                                             const std::function<std::vector<double>()>& make)
{
    {
        const std::lock_guard<std::mutex> hold(memoLock());
        const auto found = memo().find(shading);
        if (found == memo().end())
            return std::make_shared<const std::vector<double>>(make());
        if (found->second)
            return found->second;
    }
    // Made outside the lock: colour functions can be slow, and other pages
    // paint meanwhile.
    auto values = std::make_shared<const std::vector<double>>(make());
    const std::lock_guard<std::mutex> hold(memoLock());
    // Looked up again because the entry may have been erased while the lock was free.
    const auto found = memo().find(shading);
    if (found != memo().end())
        found->second = values;
    return values;
}

} // namespace qv
