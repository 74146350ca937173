/*
 * Keeps small files in memory, keyed by absolute path, so that code working below a chosen folder
 * can pass them around without touching the disk. A folder must be announced first; after that a
 * file offered below it is stored with its size added to the folder's count, until it is
 * forgotten, moved or its folder ends. Paths pass through keyOf, so different spellings of one
 * path meet in the same entry. One mutex guards both maps, while an atomic count of holding
 * folders lets calls return early when nothing is held. Contents are shared pointers, so a reader
 * keeps its bytes after the entry is gone.
 */
#include "foundation/QVHeldFiles.h"

#include "foundation/QVOutputSpace.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <climits>
#include <map>
#include <mutex>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace qv {

namespace {

// The bytes are immutable and shared: replacing or erasing an entry never changes what an earlier
// caller got. The time is set when the bytes are held and travels along when the file is moved
// within the store.
struct HeldFile {
    std::shared_ptr<const std::string> bytes;
    time_t made = 0;
};

// Both maps change under the mutex. No folder in the second map lies inside another, so a file
// counts towards one folder at most.
struct Store {
    std::mutex mutex;
    // Held files by absolute path; sorted, so a folder's files lie together.
    std::map<std::string, HeldFile> files;
    // Holding folders and the bytes each holds.
    std::map<std::string, size_t> folders;
};

// Built on first use; the language makes the initialisation of a local static safe between
// threads.
Store& store()
{
    static Store* instance = new Store(); // outlives every thread
    return *instance;
}

// Holding folders, read without the lock: the file helpers ask about every
// path they meet and most runs hold nothing.
std::atomic<int> g_holdingFolders{0};

// The absolute, lexically normal form of path ("//", "." and ".." taken
// out), without a trailing "/"; empty for an empty path.
std::string keyOf(const char* path)
{
    // An empty key stands for "no usable path": it lies below no folder and matches no held file.
    if (!path || !*path)
        return std::string();
    std::string joined;
    if (path[0] != '/') {
        char here[PATH_MAX];
        // Without a current folder a relative path has no absolute form, so it ends as an empty
        // key too.
        if (!getcwd(here, sizeof here))
            return std::string();
        joined = here;
        joined += '/';
    }
    joined += path;
    std::string key;
    key.reserve(joined.size());
    size_t i = 0;
    // Takes one part per round: "/a//b/./../c" grows to "/a", "/a/b", back to "/a", then "/a/c". A
    // ".." at the root leaves the key empty, as rfind finds nothing and min keeps the size at 0.
    // Links on disk are not resolved.
    while (i < joined.size()) {
        while (i < joined.size() && joined[i] == '/')
            ++i;
        size_t end = joined.find('/', i);
        if (end == std::string::npos)
            end = joined.size();
        const std::string_view part(joined.data() + i, end - i);
        if (part == "..")
            key.resize(std::min(key.size(), key.rfind('/')));
        else if (!part.empty() && part != ".")
            key.append("/").append(part);
        i = end;
    }
    // Nothing left after the parts are worked off means the root itself.
    return key.empty() ? std::string("/") : key;
}

// Strictly below: a folder is not below itself. The "/" after the folder's name is checked so that
// "/w/media-2" does not count as below "/w/media"; the root already ends in one.
bool isBelow(const std::string& key, const std::string& folder)
{
    return key.size() > folder.size() && key.compare(0, folder.size(), folder) == 0 &&
           (folder == "/" || key[folder.size()] == '/');
}

// The holding folder of key, or end(); the store's lock is held.
std::map<std::string, size_t>::iterator holdingFolderOf(Store& s, const std::string& key)
{
    // The first match is the only one possible, since holding folders do not nest.
    for (auto it = s.folders.begin(); it != s.folders.end(); ++it) {
        if (isBelow(key, it->first))
            return it;
    }
    return s.folders.end();
}

// Forgets one held file and its bytes in its folder's count.
void forget(Store& s, std::map<std::string, HeldFile>::iterator file)
{
    // Looked up before the erase, which destroys the key it needs.
    const auto folder = holdingFolderOf(s, file->first);
    // The min keeps the unsigned count from wrapping below zero.
    if (folder != s.folders.end())
        folder->second -= std::min(folder->second, file->second.bytes->size());
    s.files.erase(file);
}

// The held files at key and below it. Those below lie together from key + "/"
// on; names that only begin like key ("media-2", "media.png") sort between
// key and key + "/", so the file at key itself is looked up apart.
using HeldFileIterator = std::map<std::string, HeldFile>::iterator;
std::vector<HeldFileIterator> filesAtOrBelow(Store& s, const std::string& key)
{
    std::vector<HeldFileIterator> found;
    const std::string prefix = key == "/" ? key : key + "/";
    if (key != prefix) {
        const auto exact = s.files.find(key);
        if (exact != s.files.end())
            found.push_back(exact);
    }
    for (auto it = s.files.lower_bound(prefix);
         it != s.files.end() && it->first.compare(0, prefix.size(), prefix) == 0; ++it)
        found.push_back(it);
    return found;
}

// Makes a file that must not exist yet and writes all bytes, or leaves none behind. Empty bytes
// give an empty file.
bool writeNewFile(const char* path, const std::string& bytes)
{
    // O_EXCL refuses an existing file, so the unlink after a failure removes a file this call made
    // and not an older one.
    const int descriptor = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor < 0) {
        qv_noteFailedWrite(errno);
        return false;
    }
    size_t done = 0;
    int error = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(descriptor, bytes.data() + done, bytes.size() - done);
        // A signal interrupted the call before anything was written; the same bytes are tried
        // again.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write of 0 bytes sets no errno, so EIO stands in; going on would loop without
            // progress.
            error = n < 0 ? errno : EIO;
            break;
        }
        done += static_cast<size_t>(n);
    }
    // Delayed write errors can surface at close, so it counts as a failure even when all bytes
    // went out. An earlier error is kept as the cause.
    if (close(descriptor) != 0 && error == 0)
        error = errno;
    if (done == bytes.size() && error == 0)
        return true;
    qv_noteFailedWrite(error);
    unlink(path);
    return false;
}

// A read-only stream over held bytes (fopencookie).
struct HeldReader {
    // The stream's own share, which lets it read on after the file was forgotten or replaced.
    std::shared_ptr<const std::string> bytes;
    size_t position = 0;
};

ssize_t readHeld(void* cookie, char* buffer, size_t size)
{
    auto* reader = static_cast<HeldReader*>(cookie);
    // A seek may have put the position past the end; the min then makes 0 bytes left, which stdio
    // takes as the end of the file.
    const size_t left = reader->bytes->size() - std::min(reader->position, reader->bytes->size());
    const size_t n = std::min(size, left);
    std::copy_n(reader->bytes->data() + reader->position, n, buffer);
    reader->position += n;
    return static_cast<ssize_t>(n);
}

// Follows the fopencookie contract: *offset comes in as the distance and goes out as the new
// absolute position. With 100 bytes, SEEK_END and -10 give 90. Targets before the start fail,
// those past the end are accepted.
int seekHeld(void* cookie, off64_t* offset, int whence)
{
    auto* reader = static_cast<HeldReader*>(cookie);
    const auto size = static_cast<off64_t>(reader->bytes->size());
    off64_t base = 0;
    if (whence == SEEK_CUR)
        base = static_cast<off64_t>(reader->position);
    else if (whence == SEEK_END)
        base = size;
    else if (whence != SEEK_SET)
        return -1;
    const off64_t target = base + *offset;
    if (target < 0)
        return -1;
    reader->position = static_cast<size_t>(target);
    *offset = target;
    return 0;
}

// Run by fclose; frees the reader and with it its share of the bytes.
int closeHeld(void* cookie)
{
    delete static_cast<HeldReader*>(cookie);
    return 0;
}

} // namespace

bool qv_beginHoldingFilesUnder(const char* folder)
{
    const std::string key = keyOf(folder);
    if (key.empty())
        return false;
    Store& s = store();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Refuses the same folder, one inside it and one around it, which keeps a file's holding
    // folder unambiguous.
    for (const auto& [other, bytes] : s.folders) {
        if (other == key || isBelow(key, other) || isBelow(other, key))
            return false;
    }
    s.folders.emplace(key, 0);
    // Raised once per entry added, under the lock, so the counter follows the size of the folder
    // map.
    g_holdingFolders.fetch_add(1);
    return true;
}

void qv_endHoldingFilesUnder(const char* folder)
{
    const std::string key = keyOf(folder);
    Store& s = store();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Needs the folder that was begun, not one above or below it; otherwise nothing changes and
    // the counter stays right.
    const auto it = s.folders.find(key);
    if (it == s.folders.end())
        return;
    // Erased directly instead of through forget: the folder's count is dropped right after.
    for (const HeldFileIterator file : filesAtOrBelow(s, key))
        s.files.erase(file);
    s.folders.erase(it);
    g_holdingFolders.fetch_sub(1);
}

bool qv_mayHoldFile(const char* path)
{
    if (g_holdingFolders.load(std::memory_order_relaxed) == 0)
        return false;
    const std::string key = keyOf(path);
    Store& s = store();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Says nothing about room: qv_holdFile may still refuse a file here because of its size.
    return holdingFolderOf(s, key) != s.folders.end();
}

// The bytes are moved from only on success. After false the caller's string is untouched and can
// be written to disk.
bool qv_holdFile(const char* path, std::string&& bytes)
{
    if (g_holdingFolders.load(std::memory_order_relaxed) == 0 || bytes.size() > kQVLargestHeldFile)
        return false;
    const std::string key = keyOf(path);
    Store& s = store();
    std::lock_guard<std::mutex> lock(s.mutex);
    const auto folder = holdingFolderOf(s, key);
    if (folder == s.folders.end())
        return false;
    const auto old = s.files.find(key);
    // A replaced file gives its room back first: with 1000 bytes held, an old file of 300 and a
    // new one of 500, the folder comes to 1200. Reaching the limit exactly is allowed.
    const size_t replaced = old != s.files.end() ? old->second.bytes->size() : 0;
    if (folder->second - replaced + bytes.size() > kQVHeldFolderBytes)
        return false;
    folder->second = folder->second - replaced + bytes.size();
    // Kept until the package is made: without the room a growing writer
    // left at its end.
    bytes.shrink_to_fit();
    HeldFile& file = s.files[key];
    // A new string object rather than a changed one, so readers of the replaced file keep the old
    // contents.
    file.bytes = std::make_shared<const std::string>(std::move(bytes));
    file.made = std::time(nullptr);
    return true;
}

std::shared_ptr<const std::string> qv_heldFile(const char* path, time_t* made)
{
    if (g_holdingFolders.load(std::memory_order_relaxed) == 0)
        return nullptr;
    const std::string key = keyOf(path);
    Store& s = store();
    std::lock_guard<std::mutex> lock(s.mutex);
    const auto it = s.files.find(key);
    if (it == s.files.end())
        return nullptr;
    // Left unset when the file is not held.
    if (made)
        *made = it->second.made;
    return it->second.bytes;
}

std::vector<std::string> qv_heldFileNamesIn(const char* folder)
{
    std::vector<std::string> names;
    if (g_holdingFolders.load(std::memory_order_relaxed) == 0)
        return names;
    const std::string key = keyOf(folder);
    if (key.empty())
        return names;
    const std::string prefix = key == "/" ? key : key + "/";
    Store& s = store();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Starts at the first key with the prefix and stops at the first without it; map order makes
    // the names sorted.
    for (auto it = s.files.lower_bound(prefix); it != s.files.end(); ++it) {
        if (it->first.compare(0, prefix.size(), prefix) != 0)
            break;
        const std::string name = it->first.substr(prefix.size());
        // Files in subfolders are passed over, and the subfolders are not listed: "/w/a.png" and
        // "/w/sub/b.png" give just "a.png" for "/w".
        if (name.find('/') == std::string::npos)
            names.push_back(name);
    }
    return names;
}

bool qv_forgetHeldFiles(const char* path)
{
    if (g_holdingFolders.load(std::memory_order_relaxed) == 0)
        return false;
    const std::string key = keyOf(path);
    if (key.empty())
        return false;
    Store& s = store();
    std::lock_guard<std::mutex> lock(s.mutex);
    const std::vector<HeldFileIterator> files = filesAtOrBelow(s, key);
    // Erasing from a map invalidates only the erased iterator, so the others collected stay
    // usable.
    for (const HeldFileIterator file : files)
        forget(s, file);
    return !files.empty();
}

int qv_moveHeldFile(const char* src, const char* dst)
{
    if (g_holdingFolders.load(std::memory_order_relaxed) == 0)
        return -1;
    const std::string from = keyOf(src);
    const std::string to = keyOf(dst);
    Store& s = store();
    std::unique_lock<std::mutex> lock(s.mutex);
    const auto file = s.files.find(from);
    if (file == s.files.end())
        return -1;
    // Also covers a move onto itself, as the source is held at that very path.
    if (to.empty() || s.files.count(to) > 0)
        return 0;
    struct stat status;
    // lstat does not follow links, so even a dangling link counts as taken.
    if (lstat(to.c_str(), &status) == 0 || errno != ENOENT)
        return 0; // something is there already (or may be)
    const auto folder = holdingFolderOf(s, to);
    if (folder != s.folders.end()) {
        // Copied first, because forget erases the entry it comes from.
        HeldFile moved = file->second;
        forget(s, file);
        folder->second += moved.bytes->size();
        s.files.emplace(to, std::move(moved));
        return 1;
    }
    // This share keeps the bytes alive while the lock is released for the disk write, which other
    // threads need not wait for.
    const std::shared_ptr<const std::string> bytes = file->second.bytes;
    lock.unlock();
    if (!writeNewFile(to.c_str(), *bytes))
        return 0;
    lock.lock();
    // The store may have changed meanwhile, so the old iterator is not used again. Comparing the
    // pointers tells whether it is still the file just written; a newer one held at that path
    // stays.
    const auto still = s.files.find(from);
    if (still != s.files.end() && still->second.bytes == bytes)
        forget(s, still);
    return 1;
}

bool qv_moveHeldFilesBelow(const char* src, const char* dst)
{
    if (g_holdingFolders.load(std::memory_order_relaxed) == 0)
        return true;
    const std::string from = keyOf(src);
    const std::string to = keyOf(dst);
    if (from.empty() || to.empty())
        return false;
    Store& s = store();
    // Entries leave the store first and are placed one by one afterwards, so that the lock is not
    // held during disk writes.
    std::vector<std::pair<std::string, HeldFile>> moved;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        for (const HeldFileIterator file : filesAtOrBelow(s, from)) {
            if (file->first == from)
                continue; // a file, not a folder, at the folder's path
            // From "/w/a" to "/w/b", the key "/w/a/x/1.png" keeps "/x/1.png" and becomes
            // "/w/b/x/1.png".
            moved.emplace_back(to + file->first.substr(from.size()), file->second);
            forget(s, file);
        }
    }
    bool written = true;
    for (auto& [path, file] : moved) {
        {
            std::lock_guard<std::mutex> lock(s.mutex);
            const auto folder = holdingFolderOf(s, path);
            if (folder != s.folders.end()) {
                folder->second += file.bytes->size();
                s.files[path] = file;
                continue;
            }
        }
        // The write stands before && so that the remaining files are still written after one has
        // failed.
        written = writeNewFile(path.c_str(), *file.bytes) && written;
    }
    return written;
}

FILE* qv_fopenForReading(const char* path)
{
    if (!path)
        return nullptr;
    if (std::shared_ptr<const std::string> bytes = qv_heldFile(path)) {
        auto* reader = new HeldReader{std::move(bytes), 0};
        // In the order read, write, seek, close; the null makes the stream refuse writes.
        const cookie_io_functions_t functions{readHeld, nullptr, seekHeld, closeHeld};
        FILE* stream = fopencookie(reader, "rb", functions);
        // No stream means no later close call, so the reader is freed here.
        if (!stream)
            delete reader;
        return stream;
    }
    return fopen(path, "rb");
}

} // namespace qv
