/*
 * Turns a file into a base64 "data:" URI held in one allocated buffer. The size of the opened file
 * fixes the buffer's capacity up front; the prefix goes in first, then the file is read chunk by
 * chunk and encoded straight behind it. One encoder state runs through all chunks, so they must be
 * encoded in file order and finished once. Each early return gives back what was acquired before
 * it.
 */
#include "foundation/QVDataURI.h"

#include "foundation/QVBase64.h"
#include "platform/QVMessageSink.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

namespace qv {
namespace {

// Longest extension looked at; longer ones are cut and so match nothing.
constexpr size_t kMaxExtensionLength = 8;
// Bytes read and encoded at a time (a multiple of 3, so chunks join cleanly).
constexpr size_t kReadChunkSize = 3 * 21846;

const char* mimeTypeForPath(const char* path)
{
    // The last dot of the whole path counts. For "a.b/c" the extension becomes "b/c", which
    // matches no entry and gives the default type.
    const char* dot = std::strrchr(path, '.');
    if (!dot)
        return "application/octet-stream";
    char extension[kMaxExtensionLength + 1] = {};
    for (size_t i = 0; i < kMaxExtensionLength && dot[1 + i]; ++i)
        extension[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(dot[1 + i])));
    static const struct {
        const char* extension;
        const char* type;
    } types[] = {
        {"png", "image/png"},   {"jpg", "image/jpeg"},     {"jpeg", "image/jpeg"},
        {"gif", "image/gif"},   {"svg", "image/svg+xml"},  {"webp", "image/webp"},
        {"bmp", "image/bmp"},   {"ico", "image/x-icon"},
    };
    for (const auto& entry : types)
        if (std::strcmp(extension, entry.extension) == 0)
            return entry.type;
    return "application/octet-stream";
}

} // namespace

char* qv_dataURIForFile(const char* path, int* outLength, bool anySize)
{
    if (!path)
        return nullptr;
    FILE* file = std::fopen(path, "rb");
    if (!file)
        return nullptr;
    struct stat info;
    // Only a regular file's size tells how many bytes can be read, and both the buffer and the
    // loop rely on it.
    if (fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode)) {
        std::fclose(file);
        return nullptr;
    }
    const int64_t size = static_cast<int64_t>(info.st_size);
    if (!anySize && size > kDataURIMaxFileSize) {
        qv_showMessage("文件大小超过限制（最大支持32KB）", QVMessageKind::Note);
        std::fclose(file);
        return nullptr;
    }

    // The longest type has 24 characters, so the prefix takes at most 5 + 24 + 8 = 37 and is never
    // cut.
    char prefix[64];
    const int prefixLength =
        std::snprintf(prefix, sizeof prefix, "data:%s;base64,", mimeTypeForPath(path));
    const int64_t capacity = prefixLength + qv_base64_encoded_capacity(size, 0) + 1;
    if (capacity > INT32_MAX) { // the length is handed back as an int
        std::fclose(file);
        return nullptr;
    }
    char* uri = static_cast<char*>(std::malloc(static_cast<size_t>(capacity)));
    unsigned char* chunk = static_cast<unsigned char*>(std::malloc(kReadChunkSize));
    if (!uri || !chunk) {
        std::free(uri);
        std::free(chunk);
        std::fclose(file);
        return nullptr;
    }
    std::memcpy(uri, prefix, static_cast<size_t>(prefixLength));
    int64_t written = prefixLength;

    QVBase64State state;
    qv_base64_init(&state);
    // Counts down from the size measured above, so a file that grows meanwhile can't overrun the
    // buffer. 100000 bytes are read as 65538 and then 34462.
    int64_t remaining = size;
    bool failed = false;
    while (remaining > 0) {
        const size_t wanted = remaining < static_cast<int64_t>(kReadChunkSize)
                                  ? static_cast<size_t>(remaining)
                                  : kReadChunkSize;
        if (std::fread(chunk, 1, wanted, file) != wanted) {
            failed = true; // a short read: the file shrank or can't be read
            break;
        }
        written += qv_base64_encode_chunk(&state, chunk, static_cast<int>(wanted), uri + written);
        remaining -= static_cast<int64_t>(wanted);
    }
    std::free(chunk);
    std::fclose(file);
    if (failed) {
        std::free(uri);
        return nullptr;
    }
    written += qv_base64_encode_finish(&state, uri + written);
    uri[written] = '\0';
    if (outLength)
        *outLength = static_cast<int>(written);
    return uri;
}

} // namespace qv
