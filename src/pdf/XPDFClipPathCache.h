// The clip paths of a page's graphics states as QVPath arrays, converted once
// per page scan however many paths, images and glyphs they clip.
//
// A state's clip list only ever grows by a path at its end and its paths never
// change (GfxStateExtension shares them between saved states), and the serial
// of its last path names the whole list. So each clip path is converted once,
// under its serial, and each list becomes one array, kept under the serial of
// its last path and shared by every caller that asks for the same list: a page
// of thousands of paths under thousands of nested clips holds one array per
// list instead of one copy of every clip per path.
//
// The arrays and their paths are shared: callers must not change them (retain
// an array to keep it beyond the cache's life). One cache serves one page scan
// on one thread.
#pragma once

#include <cstdint>
#include <unordered_map>

namespace qv {

class GfxStateExtension;
class QVArray;
class QVPath;

class XPDFClipPathCache {
public:
    XPDFClipPathCache() = default;
    ~XPDFClipPathCache();
    XPDFClipPathCache(const XPDFClipPathCache&) = delete;
    XPDFClipPathCache& operator=(const XPDFClipPathCache&) = delete;

    // The state's clip paths as XPDFPathArrayCreateFromGfxPaths gives them
    // (single points left out), oldest first; null when the state has none.
    // Borrowed from the cache.
    QVArray* clipPathsOf(const GfxStateExtension& state);

private:
    QVPath* pathOf(const GfxStateExtension& state, int32_t index);

    std::unordered_map<uint64_t, QVPath*> m_paths;   // by the path's serial
    std::unordered_map<uint64_t, QVArray*> m_lists;  // by the serial of the list's last path
};

} // namespace qv
