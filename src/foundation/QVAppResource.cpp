#include "foundation/QVAppResource.h"

#include "foundation/QVString.h"

#include <string>
#include <utility>
#include <unistd.h>

namespace qv {

namespace {

// The folder of the running program, without a trailing "/" (empty for a
// program in the root folder); false when the program's path can't be read.
bool programFolder(std::string* folder)
{
    std::string path(256, '\0');
    for (;;) {
        ssize_t n = readlink("/proc/self/exe", path.data(), path.size());
        if (n < 0)
            return false;
        if (static_cast<size_t>(n) < path.size()) {
            path.resize(static_cast<size_t>(n));
            break;
        }
        path.resize(path.size() * 2);
    }
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return false;
    path.resize(slash);
    *folder = std::move(path);
    return true;
}

} // namespace

QVString* qv_appResourcePath(const QVString* relativePath, uint32_t /*codePage*/)
{
    std::string folder;
    if (!programFolder(&folder))
        return nullptr;
    QVString* result = QVString::stringWithCString(folder.c_str());
    if (relativePath && relativePath->bytes && relativePath->length > 0)
        result->appendBytes(relativePath->bytes, relativePath->length);
    return result;
}

} // namespace qv
