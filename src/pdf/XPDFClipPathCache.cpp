/*
 * Converts the clip paths of graphics states into arrays, looking first for the finished list and
 * then for each of its paths, both by serial. The maps hold what was made until the destructor
 * releases it.
 */
#include "pdf/XPDFClipPathCache.h"

#include "foundation/QVArray.h"
#include "foundation/QVPath.h"
#include "pdf/GfxStateExtension.h"
#include "pdf/XPDFPathBridge.h"

namespace qv {

XPDFClipPathCache::~XPDFClipPathCache()
{
    for (auto& entry : m_lists)
        entry.second->release();
    for (auto& entry : m_paths)
        entry.second->release();
}

QVPath* XPDFClipPathCache::pathOf(const GfxStateExtension& state, int32_t index)
{
    const uint64_t serial = state.clipPathSerial(index);
    auto known = m_paths.find(serial);
    if (known != m_paths.end())
        return known->second;
    QVPath* path = XPDFPathCreateFromGfxPath(state.clipPathArray()[index], true);
    // A null result is not stored, so another list with this path tries the conversion again.
    if (path)
        m_paths.emplace(serial, path);
    return path;
}

QVArray* XPDFClipPathCache::clipPathsOf(const GfxStateExtension& state)
{
    const int32_t count = state.clipPathCount();
    if (count <= 0)
        return nullptr;
    const uint64_t last = state.clipPathSerial(count - 1);
    auto known = m_lists.find(last);
    if (known != m_lists.end())
        return known->second;
    auto* list = new QVArray();
    for (int32_t i = 0; i < count; ++i)
        if (QVPath* path = pathOf(state, i))
            list->addObject(path);
    // A list whose paths all gave null is stored as well, as an empty array.
    m_lists.emplace(last, list);
    return list;
}

} // namespace qv
