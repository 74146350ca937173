#include "foundation/QVFileUtil.h"

#include "foundation/QVCString.h"
#include "foundation/QVHeldFiles.h"
#include "foundation/QVOutputSpace.h"
#include "foundation/QVString.h"
#include "platform/QVMessageSink.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace qv {

namespace {

constexpr size_t kCopyChunkSize = 10240;
constexpr int kLastUniqueNumber = 99999999;

// The bytes of a QVString path, or null when it holds no usable path.
const char* pathBytes(const QVString* path)
{
    if (!path || !path->bytes || path->length <= 0)
        return nullptr;
    if (std::strlen(path->bytes) != static_cast<size_t>(path->length))
        return nullptr; // a NUL inside would silently name another path
    return path->bytes;
}

bool writeAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Copies every byte from `in` to `out` in fixed chunks (an empty source just
// ends); false on any read or write error.
bool copyContents(int in, int out)
{
    char buffer[kCopyChunkSize];
    for (;;) {
        ssize_t n = read(in, buffer, sizeof buffer);
        if (n == 0)
            return true;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (!writeAll(out, buffer, static_cast<size_t>(n)))
            return false;
    }
}

// Copies src to dst, created with `createFlags` (O_TRUNC to replace, O_EXCL to
// insist on a new file). Both the write and the final close must succeed.
// *created tells whether dst was made (or truncated) by this call.
bool copyFile(const char* src, const char* dst, int createFlags, bool keepMode, bool* created)
{
    *created = false;
    int in = open(src, O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    struct stat srcStatus;
    if (fstat(in, &srcStatus) != 0 || S_ISDIR(srcStatus.st_mode)) {
        close(in);
        return false;
    }
    struct stat dstStatus;
    if (stat(dst, &dstStatus) == 0 && dstStatus.st_dev == srcStatus.st_dev &&
        dstStatus.st_ino == srcStatus.st_ino) {
        close(in); // truncating dst would destroy src
        return false;
    }
    int out = open(dst, O_WRONLY | O_CREAT | O_CLOEXEC | createFlags, 0666);
    if (out < 0) {
        qv_noteFailedWrite(errno);
        close(in);
        return false;
    }
    *created = true;
    bool ok = copyContents(in, out);
    if (!ok)
        qv_noteFailedWrite(errno);
    if (ok && keepMode)
        ok = fchmod(out, srcStatus.st_mode & 07777) == 0;
    close(in);
    if (close(out) != 0) {
        qv_noteFailedWrite(errno);
        ok = false;
    }
    return ok;
}

// Removes every entry of the open folder `fd` (which this function closes).
int removeFolderContents(int fd)
{
    DIR* folder = fdopendir(fd);
    if (!folder) {
        close(fd);
        return -1;
    }
    // Read the names first: removing entries while reading may skip others.
    // Each keeps the type the listing gives (a work folder of thousands of
    // pictures asked for each one's status); an unknown type is asked for.
    std::vector<std::pair<std::string, unsigned char>> names;
    while (dirent* entry = readdir(folder)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name, entry->d_type);
    }
    const int folderFd = dirfd(folder);
    for (const auto& [name, type] : names) {
        struct stat status;
        const bool isFolder = type == DT_UNKNOWN ? fstatat(folderFd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
                                                       S_ISDIR(status.st_mode)
                                                 : type == DT_DIR;
        if (isFolder) {
            // O_NOFOLLOW: an entry swapped for a link meanwhile is not entered.
            int child = openat(folderFd, name.c_str(),
                               O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            int result = child < 0 ? -1 : removeFolderContents(child);
            if (result == 0 && unlinkat(folderFd, name.c_str(), AT_REMOVEDIR) != 0)
                result = -1;
            if (result != 0) {
                closedir(folder);
                qv_showMessage("qv_removeDirW-into failed", QVMessageKind::Note);
                return result;
            }
        } else if (unlinkat(folderFd, name.c_str(), 0) != 0 && errno != ENOENT) {
            closedir(folder);
            qv_showMessage("_wremove failed", QVMessageKind::Note);
            return -1;
        }
    }
    closedir(folder);
    return 0;
}

// "a/b/" -> "a/b"; "/" stays.
std::string withoutTrailingSlashes(const char* path)
{
    std::string result(path);
    while (result.size() > 1 && result.back() == '/')
        result.pop_back();
    return result;
}

bool moveFile(const char* src, const char* dst)
{
    if (renameat2(AT_FDCWD, src, AT_FDCWD, dst, RENAME_NOREPLACE) == 0)
        return true;
    const int error = errno;
    struct stat status;
    if (lstat(src, &status) != 0)
        return false;
    if (error == EXDEV) {
        // Another file system: a regular file is copied to a new dst, then
        // removed; folders are not moved across.
        if (!S_ISREG(status.st_mode))
            return false;
        bool created = false;
        if (!copyFile(src, dst, O_EXCL, true, &created)) {
            if (created)
                unlink(dst); // half written by us
            return false;
        }
        if (unlink(src) != 0) {
            unlink(dst);
            return false;
        }
        return true;
    }
    if (error != EINVAL && error != ENOSYS && error != ENOTSUP)
        return false;
    // The file system can't rename without replacing: link() never replaces.
    if (!S_ISDIR(status.st_mode)) {
        if (link(src, dst) == 0) {
            if (unlink(src) == 0)
                return true;
            unlink(dst);
            return false;
        }
        if (errno != EPERM && errno != ENOTSUP)
            return false;
    }
    // No hard links here either (or a folder): test, then rename.
    if (lstat(dst, &status) == 0 || errno != ENOENT)
        return false;
    return rename(src, dst) == 0;
}

// The largest length of text up to `limit` bytes that ends at the end of a
// UTF-8 character.
size_t characterEndAtOrBefore(const std::string& text, size_t limit)
{
    if (limit >= text.size())
        return text.size();
    size_t cut = limit;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut; // not inside a UTF-8 character
    return cut;
}

// Base and extension of a path for numbering: backslashes become "/", and
// only a "." in the last component starts the extension.
void splitForNumbering(const QVString* path, std::string* base, std::string* extension)
{
    std::string text = path->bytes ? std::string(path->bytes) : std::string();
    for (char& c : text) {
        if (c == '\\')
            c = '/';
    }
    size_t slash = text.rfind('/');
    size_t dot = text.rfind('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
        *base = text.substr(0, dot);
        *extension = text.substr(dot + 1);
    } else {
        *base = text;
        extension->clear();
    }
}

} // namespace

int qv_removeDirW(const char* dir)
{
    if (!dir || !*dir)
        return -1;
    std::string folder = withoutTrailingSlashes(dir);
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        int result = removeFolderContents(fd);
        if (result != 0)
            return result;
    }
    return rmdir(folder.c_str()) == 0 ? 0 : -1;
}

bool qv_isDirectoryW(const char* path)
{
    struct stat status;
    return path && stat(path, &status) == 0 && S_ISDIR(status.st_mode);
}

bool qv_copyFileW(const char* src, const char* dst)
{
    if (!src || !dst)
        return false;
    if (const std::shared_ptr<const std::string> held = qv_heldFile(src)) {
        const int out = open(dst, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (out < 0) {
            qv_noteFailedWrite(errno);
            return false;
        }
        const bool written = writeAll(out, held->data(), held->size());
        if (!written)
            qv_noteFailedWrite(errno);
        const bool closed = close(out) == 0;
        if (!closed)
            qv_noteFailedWrite(errno);
        return closed && written;
    }
    bool created = false;
    return copyFile(src, dst, O_TRUNC, false, &created);
}

bool qv_copyFile(const QVString* src, const QVString* dst)
{
    const char* from = pathBytes(src);
    const char* to = pathBytes(dst);
    return from && to && qv_copyFileW(from, to);
}

bool qv_moveFile(const QVString* src, const QVString* dst)
{
    const char* from = pathBytes(src);
    const char* to = pathBytes(dst);
    if (!from || !to)
        return false;
    const int held = qv_moveHeldFile(from, to);
    if (held >= 0)
        return held == 1;
    if (!moveFile(from, to))
        return false;
    // A folder takes the files held in it along.
    return qv_moveHeldFilesBelow(from, to);
}

bool qv_removePathW(const char* path)
{
    if (!path)
        return false;
    qv_forgetHeldFiles(path);
    struct stat status;
    if (lstat(path, &status) != 0)
        return errno == ENOENT || errno == ENOTDIR;
    if (S_ISDIR(status.st_mode))
        return qv_removeDirW(path) == 0;
    return unlink(path) == 0;
}

bool qv_removePath(const QVString* path)
{
    const char* text = pathBytes(path);
    return text && qv_removePathW(text);
}

bool qv_fileExistsW(const char* path, bool* isDirectory)
{
    if (!path || !*path)
        return false;
    if (qv_heldFile(path)) {
        if (isDirectory)
            *isDirectory = false;
        return true;
    }
    struct stat status;
    if (stat(path, &status) != 0)
        return lstat(path, &status) == 0; // a dangling link still takes the name
    if (isDirectory) {
        if (S_ISDIR(status.st_mode))
            *isDirectory = true;
        else if (S_ISREG(status.st_mode))
            *isDirectory = false;
    }
    return true;
}

bool qv_fileExists(const QVString* path, bool* isDirectory)
{
    const char* text = pathBytes(path);
    return text && qv_fileExistsW(text, isDirectory);
}

bool qv_createDirectoryPathW(const char* path)
{
    if (!path || !*path)
        return false;
    const size_t size = std::strlen(path);
    std::string prefix;
    prefix.reserve(size);
    for (size_t i = 0; i < size; ++i) {
        prefix.push_back(path[i]);
        if (path[i] != '/' && i + 1 < size)
            continue;
        struct stat status;
        if (stat(prefix.c_str(), &status) == 0)
            continue;
        if (mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST) {
            qv_noteFailedWrite(errno);
            return false;
        }
    }
    return true;
}

bool qv_makeSureDirectoryExistsW(const char* path)
{
    if (!path)
        return false;
    if (qv_isDirectoryW(path))
        return true;
    return qv_createDirectoryPathW(path);
}

bool qv_makeSureDirectoryExists(const QVString* path)
{
    const char* text = pathBytes(path);
    return text && qv_makeSureDirectoryExistsW(text);
}

// ---------------------------------------------------------------------------
// Unique output names

namespace {

QVString* autoreleasedString(const std::string& text)
{
    auto* result = new QVString(static_cast<int>(text.size()), text.c_str());
    result->autorelease();
    return result;
}

// The first of `first`, then numbered(2), numbered(3), ... that does not
// exist; the candidate numbered with the last number is taken untested.
template <typename Numbered>
QVString* firstFreeName(const std::string& first, Numbered numbered)
{
    std::string candidate = first;
    for (int n = 2; qv_fileExistsW(candidate.c_str()); ++n) {
        candidate = numbered(n);
        if (n == kLastUniqueNumber)
            break;
    }
    return autoreleasedString(candidate);
}

// The first name from `first`, then numbered(2), numbered(3), ..., that
// take() makes; take returns 0 when it made the name, EEXIST when the name is
// taken, another error number to give up.
template <typename Numbered, typename Take>
QVString* firstNameTaken(const std::string& first, Numbered numbered, Take take, int* error)
{
    std::string candidate = first;
    for (int n = 2;; ++n) {
        const int result = take(candidate);
        if (result == 0)
            return autoreleasedString(candidate);
        if (result != EEXIST || n > kLastUniqueNumber) {
            if (error)
                *error = result;
            return nullptr;
        }
        candidate = numbered(n);
    }
}

int makeExclusively(const std::string& path, bool asFolder)
{
    if (path.empty())
        return ENOENT;
    if (asFolder)
        return mkdir(path.c_str(), 0777) == 0 ? 0 : errno;
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0)
        return errno;
    close(fd);
    return 0;
}

} // namespace

bool qv_isSafeNamePart(const char* text)
{
    return text && !std::strpbrk(text, "/\\") && !std::strstr(text, "..");
}

namespace {

// The names of uniquePath (suffix "") or uniqueZipPath (suffix ".zip"), the
// first one made exclusively taken.
QVString* reserveNumbered(const QVString* path, const std::string& suffix, bool asFolder, int* error)
{
    if (!pathBytes(path)) {
        if (error)
            *error = EINVAL;
        return nullptr;
    }
    std::string base, extension;
    splitForNumbering(path, &base, &extension);
    // A name longer than the file system takes (a long name with a longer
    // extension, or numbered) is cut before its extension and number.
    const std::string tail = extension.empty() ? suffix : "." + extension + suffix;
    const std::string fitted = qv_pathWithSuffix(base, tail);
    const std::string first =
        fitted == base + tail ? std::string(path->bytes, static_cast<size_t>(path->length)) + suffix : fitted;
    return firstNameTaken(
        first,
        [&](int n) {
            if (extension.empty())
                return qv_pathWithSuffix(base, std::to_string(n) + suffix);
            return qv_pathWithSuffix(base, " (" + std::to_string(n) + ")." + extension + suffix);
        },
        [asFolder](const std::string& candidate) { return makeExclusively(candidate, asFolder); }, error);
}

} // namespace

QVString* qv_reserveUniquePath(const QVString* path, bool asFolder, int* error)
{
    return reserveNumbered(path, "", asFolder, error);
}

QVString* qv_reserveUniqueZipPath(const QVString* path, int* error)
{
    return reserveNumbered(path, ".zip", false, error);
}

bool qv_removeReservedPath(const QVString* path)
{
    const char* text = pathBytes(path);
    if (!text)
        return false;
    struct stat status;
    if (lstat(text, &status) != 0)
        return errno == ENOENT;
    if (S_ISDIR(status.st_mode))
        return rmdir(text) == 0; // only an empty folder goes
    if (S_ISREG(status.st_mode) && status.st_size == 0)
        return unlink(text) == 0;
    return false;
}

namespace {

constexpr int kWorkFolderRandomCharacters = 6;

// The output's folder and the start of its work folders' paths (the folder,
// "/.", the output's name cut to 128 bytes at a character's end, "-");
// false for a path without a file name, which would put the work folder's
// name on the output folder itself, or its parent.
bool workFolderStem(const std::string& path, std::string* folder, std::string* stem)
{
    constexpr size_t kMaxNameBytes = 128;
    const size_t slash = path.rfind('/');
    *folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty() || name == "." || name == ".." || name == "/")
        return false;
    if (name.size() > kMaxNameBytes)
        name.resize(characterEndAtOrBefore(name, kMaxNameBytes));
    *stem = (*folder == "/" ? std::string() : *folder) + "/." + name + "-";
    return true;
}

} // namespace

QVString* qv_newWorkFolderFor(const QVString* outputPath, int* error)
{
    constexpr int kAttempts = 100;
    const auto failWith = [error](int number) -> QVString* {
        if (error)
            *error = number;
        return nullptr;
    };
    const char* text = pathBytes(outputPath);
    std::string folder, stem;
    if (!text || !workFolderStem(text, &folder, &stem))
        return failWith(EINVAL);
    // The output's folder is made when missing, as the output will need it.
    errno = 0;
    if (!qv_makeSureDirectoryExistsW(folder.c_str()))
        return failWith(errno != 0 ? errno : ENOENT);
    // Made exclusively under a random name, as mkdtemp makes it, but with
    // the mode the umask gives: a folder of the output (a web site, CSV
    // sheets) takes the output's name with the mode of this folder.
    int lastError = EEXIST;
    for (int attempt = 0; attempt < kAttempts && lastError == EEXIST; ++attempt) {
        char suffix[kWorkFolderRandomCharacters + 1];
        qv_randomAlphanumericString(suffix, kWorkFolderRandomCharacters);
        const std::string candidate = stem + suffix;
        if (mkdir(candidate.c_str(), 0777) == 0)
            return new QVString(static_cast<int>(candidate.size()), candidate.c_str());
        lastError = errno;
    }
    qv_noteFailedWrite(lastError);
    return failWith(lastError);
}

void qv_removeWorkFoldersFor(const char* outputPath)
{
    std::string folder, stem;
    if (!outputPath || !workFolderStem(outputPath, &folder, &stem))
        return;
    const std::string prefix = stem.substr(stem.rfind('/') + 1);
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return;
    std::vector<std::string> found;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.size() != prefix.size() + kWorkFolderRandomCharacters || name.compare(0, prefix.size(), prefix) != 0)
            continue;
        if (std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                        [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }))
            found.push_back((folder == "/" ? std::string() : folder) + "/" + name);
    }
    closedir(dir);
    for (const std::string& path : found) {
        struct stat status;
        if (lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode))
            qv_removeDirW(path.c_str());
    }
}

std::string qv_pathWithSuffix(const std::string& path, const std::string& suffix)
{
    const size_t slash = path.rfind('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    errno = 0;
    const long longest = pathconf(folder.c_str(), _PC_NAME_MAX);
    const size_t limit = longest > 0 ? static_cast<size_t>(longest) : static_cast<size_t>(NAME_MAX);
    const size_t nameBytes = path.size() - nameStart;
    if (nameBytes + suffix.size() <= limit || suffix.size() >= limit)
        return path + suffix;
    const std::string name = path.substr(nameStart);
    return path.substr(0, nameStart) + name.substr(0, characterEndAtOrBefore(name, limit - suffix.size())) + suffix;
}

QVString* QVString::uniquePath() const
{
    std::string base, extension;
    splitForNumbering(this, &base, &extension);
    std::string path = bytes ? std::string(bytes, static_cast<size_t>(length)) : std::string();
    return firstFreeName(path, [&](int n) {
        if (extension.empty())
            return base + std::to_string(n);
        return base + " (" + std::to_string(n) + ")." + extension;
    });
}

QVString* QVString::uniqueZipPath() const
{
    std::string base, extension;
    splitForNumbering(this, &base, &extension);
    std::string path = bytes ? std::string(bytes, static_cast<size_t>(length)) : std::string();
    return firstFreeName(path + ".zip", [&](int n) {
        if (extension.empty())
            return base + std::to_string(n) + ".zip";
        return base + " (" + std::to_string(n) + ")." + extension + ".zip";
    });
}

} // namespace qv
