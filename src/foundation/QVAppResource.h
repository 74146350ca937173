// Paths of the resource bundle, which is installed beside the program
// (<program folder>/Resources.bundle/...).
#pragma once

#include <cstdint>

namespace qv {

class QVString;

// The running program's folder (from /proc/self/exe) followed by the bytes
// of relativePath, which callers give with its leading "/", e.g.
// "/Resources.bundle/Templates". A null relativePath gives the folder alone.
// Autoreleased; null when the program's path cannot be read. Paths are UTF-8
// here, so codePage (65001 at every caller) changes nothing.
QVString* qv_appResourcePath(const QVString* relativePath, uint32_t codePage = 65001);

} // namespace qv
