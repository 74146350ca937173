#include "convert/QVZipFolder.h"

#include "foundation/QVHeldFiles.h"
#include "foundation/QVObject.h"
#include "foundation/QVOutputSpace.h"
#include "foundation/QVString.h"
#include "platform/QVMessageSink.h"

#include <minizip/zip.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace qv {

namespace {

// PNG and JPEG files, by their extension in any case.
bool isCompressedPicture(const char* name)
{
    const char* dot = name ? std::strrchr(name, '.') : nullptr;
    if (!dot)
        return false;
    std::string extension(dot + 1);
    for (char& c : extension)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension == "png" || extension == "jpg" || extension == "jpeg";
}

constexpr int32_t kGeneralFailure = -1;
constexpr size_t kCopyChunkBytes = 64 * 1024;
// The archive being written, so a folder that holds it does not zip it into
// itself. Zero device and inode when unknown.
thread_local dev_t t_archiveDevice = 0;
thread_local ino_t t_archiveInode = 0;

void fillZipTime(zip_fileinfo* info, time_t modified)
{
    std::memset(info, 0, sizeof(*info));
    struct tm local;
    if (!localtime_r(&modified, &local))
        return;
    info->tmz_date.tm_sec = static_cast<uInt>(local.tm_sec);
    info->tmz_date.tm_min = static_cast<uInt>(local.tm_min);
    info->tmz_date.tm_hour = static_cast<uInt>(local.tm_hour);
    info->tmz_date.tm_mday = static_cast<uInt>(local.tm_mday);
    info->tmz_date.tm_mon = static_cast<uInt>(local.tm_mon);
    info->tmz_date.tm_year = static_cast<uInt>(local.tm_year + 1900);
}

// Why the running zip failed: the first problem met, with the system's reason
// where there is one. Cleared when a zip starts.
thread_local std::string t_failure;

// Hands the message to the message sink and keeps the first one of a zip,
// with the system's reason when there is one, as the zip's failure; gives
// back the status to return. Once the conversion stopped for want of room
// (QVOutputSpace.h), nothing is shown: it says the cause once.
int32_t zipProblem(int32_t status, const std::string& message, int error = 0)
{
    if (!qv_noteFailedWrite(error))
        qv_showMessage(message);
    if (t_failure.empty())
        t_failure = error != 0 ? message + ": " + std::strerror(error) : message;
    return status;
}

bool isTheArchive(const struct stat& info)
{
    return t_archiveInode != 0 && info.st_dev == t_archiveDevice && info.st_ino == t_archiveInode;
}

// The archive file, written through a buffer of its own. The zip writer goes
// back after each entry to fill in the entry's checksum and sizes; through
// the C library's file each entry cost two seeks and two writes, thousands
// for a package of many small pictures. Here the bytes not yet written lie in
// the buffer, a seek among them moves in memory, and they go to the file in
// large writes at the place they belong.
struct ArchiveFile {
    int descriptor = -1;
    std::vector<unsigned char> pending; // the bytes from pendingStart on
    uint64_t pendingStart = 0;
    uint64_t position = 0;
    uint64_t size = 0; // of the archive so far, the pending bytes included
    bool failed = false;
};

constexpr size_t kArchiveBufferBytes = 1024 * 1024;

// Writes the pending bytes; false (errno set) when the file takes them not.
bool flushArchive(ArchiveFile* file)
{
    size_t done = 0;
    while (done < file->pending.size()) {
        const ssize_t n = pwrite(file->descriptor, file->pending.data() + done, file->pending.size() - done,
                                 static_cast<off_t>(file->pendingStart + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            file->failed = true;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    file->pending.clear();
    return true;
}

voidpf ZCALLBACK openArchive(voidpf, const void* path, int mode)
{
    if (!path)
        return nullptr;
    int flags = O_RDONLY;
    if (mode & ZLIB_FILEFUNC_MODE_CREATE)
        flags = O_RDWR | O_CREAT | O_TRUNC;
    else if (mode & ZLIB_FILEFUNC_MODE_EXISTING)
        flags = O_RDWR;
    const int descriptor = open(static_cast<const char*>(path), flags | O_CLOEXEC, 0666);
    if (descriptor < 0)
        return nullptr;
    auto* file = new ArchiveFile();
    file->descriptor = descriptor;
    struct stat info;
    if (fstat(descriptor, &info) == 0 && info.st_size > 0)
        file->size = static_cast<uint64_t>(info.st_size);
    file->pending.reserve(kArchiveBufferBytes);
    return file;
}

uLong ZCALLBACK writeArchive(voidpf, voidpf stream, const void* bytes, uLong length)
{
    auto* file = static_cast<ArchiveFile*>(stream);
    const auto* in = static_cast<const unsigned char*>(bytes);
    const uint64_t pendingEnd = file->pendingStart + file->pending.size();
    const bool inPending = file->position >= file->pendingStart && file->position <= pendingEnd;
    if (!inPending || file->position + length - file->pendingStart > kArchiveBufferBytes) {
        if (!flushArchive(file))
            return 0;
        file->pendingStart = file->position;
    }
    if (length > kArchiveBufferBytes) {
        // Too large for the buffer: straight to the file.
        file->pending.assign(in, in + length);
        if (!flushArchive(file))
            return 0;
    } else {
        const size_t offset = static_cast<size_t>(file->position - file->pendingStart);
        if (offset + length > file->pending.size())
            file->pending.resize(offset + length);
        std::memcpy(file->pending.data() + offset, in, length);
    }
    file->position += length;
    file->size = std::max(file->size, file->position);
    return length;
}

uLong ZCALLBACK readArchive(voidpf, voidpf stream, void* bytes, uLong length)
{
    auto* file = static_cast<ArchiveFile*>(stream);
    if (!flushArchive(file))
        return 0;
    const ssize_t n = pread(file->descriptor, bytes, length, static_cast<off_t>(file->position));
    if (n < 0) {
        file->failed = true;
        return 0;
    }
    file->position += static_cast<uint64_t>(n);
    return static_cast<uLong>(n);
}

ZPOS64_T ZCALLBACK tellArchive(voidpf, voidpf stream)
{
    return static_cast<ArchiveFile*>(stream)->position;
}

long ZCALLBACK seekArchive(voidpf, voidpf stream, ZPOS64_T offset, int origin)
{
    auto* file = static_cast<ArchiveFile*>(stream);
    switch (origin) {
    case ZLIB_FILEFUNC_SEEK_SET: file->position = offset; return 0;
    case ZLIB_FILEFUNC_SEEK_CUR: file->position += offset; return 0;
    case ZLIB_FILEFUNC_SEEK_END: file->position = file->size + offset; return 0;
    default: return -1;
    }
}

int ZCALLBACK closeArchive(voidpf, voidpf stream)
{
    auto* file = static_cast<ArchiveFile*>(stream);
    bool written = flushArchive(file);
    const int error = errno;
    written = close(file->descriptor) == 0 && written;
    if (!written && errno == 0)
        errno = error;
    delete file;
    return written ? 0 : -1;
}

int ZCALLBACK archiveError(voidpf, voidpf stream)
{
    return static_cast<ArchiveFile*>(stream)->failed ? 1 : 0;
}

// Adds one regular file whose status `info` gives, read with a few system
// calls: thousands of small pictures make most of a package's entries.
int32_t addRegularFileToZip(zipFile zip, const char* filePath, const char* entryName, const struct stat& info)
{
    const int descriptor = open(filePath, O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return zipProblem(kGeneralFailure, std::string("File not found or inaccessible: ") + filePath, errno);

    zip_fileinfo zipInfo;
    fillZipTime(&zipInfo, info.st_mtime);
    const int needsZip64 = static_cast<uint64_t>(info.st_size) >= 0xffffffffULL ? 1 : 0;
    // Pictures that are compressed already are stored as they are: deflating
    // them again costs time and gains next to nothing.
    const int method = isCompressedPicture(entryName) ? 0 : Z_DEFLATED;
    errno = 0;
    int status = zipOpenNewFileInZip64(zip, entryName, &zipInfo, nullptr, 0, nullptr, 0, nullptr, method,
                                       method == 0 ? 0 : Z_DEFAULT_COMPRESSION, needsZip64);
    if (status == ZIP_OK) {
        // One copy buffer per thread: a package of thousands of small
        // pictures made and cleared 64 KB for each of them.
        thread_local std::vector<char> buffer(kCopyChunkBytes);
        for (;;) {
            const ssize_t count = read(descriptor, buffer.data(), buffer.size());
            if (count < 0 && errno == EINTR)
                continue;
            if (count < 0)
                status = ZIP_ERRNO;
            if (count <= 0)
                break;
            status = zipWriteInFileInZip(zip, buffer.data(), static_cast<unsigned>(count));
            if (status != ZIP_OK)
                break;
        }
        const int closeStatus = zipCloseFileInZip(zip);
        if (status == ZIP_OK)
            status = closeStatus;
    }
    // The writer's failures are system ones (ZIP_ERRNO), a full disk first
    // among them: errno still holds the reason.
    const int error = errno;
    close(descriptor);
    if (status != ZIP_OK)
        return zipProblem(status,
                          std::string("Error adding file to zip: ") + filePath + " (as entry: " + entryName + ")",
                          error);
    return 0;
}

// Adds one file held in memory (QVHeldFiles.h) under entryName.
int32_t addHeldFileToZip(zipFile zip, const std::string& bytes, time_t made, const char* filePath,
                         const char* entryName)
{
    zip_fileinfo zipInfo;
    fillZipTime(&zipInfo, made);
    const int method = isCompressedPicture(entryName) ? 0 : Z_DEFLATED;
    errno = 0;
    int status = zipOpenNewFileInZip64(zip, entryName, &zipInfo, nullptr, 0, nullptr, 0, nullptr, method,
                                       method == 0 ? 0 : Z_DEFAULT_COMPRESSION, 0);
    if (status == ZIP_OK) {
        if (!bytes.empty())
            status = zipWriteInFileInZip(zip, bytes.data(), static_cast<unsigned>(bytes.size()));
        const int closeStatus = zipCloseFileInZip(zip);
        if (status == ZIP_OK)
            status = closeStatus;
    }
    const int error = errno;
    if (status != ZIP_OK)
        return zipProblem(status,
                          std::string("Error adding file to zip: ") + filePath + " (as entry: " + entryName + ")",
                          error);
    return 0;
}

} // namespace

bool qv_zipFolder(const QVString* folder, const QVString* zipFilePath, std::string* failure)
{
    const int32_t status = folder && zipFilePath
                               ? qv_zip_folder_w(folder->bytes ? folder->bytes : "",
                                                 zipFilePath->bytes ? zipFilePath->bytes : "")
                               : qv_zip_folder_w(nullptr, nullptr);
    if (status != 0 && failure)
        *failure = t_failure;
    return status == 0;
}

int32_t qv_zip_folder_w(const char* folder, const char* zipFilePath)
{
    if (!folder || !zipFilePath) {
        t_failure.clear();
        return zipProblem(kGeneralFailure, "Error: null parameter in qv_zip_folder_w");
    }
    t_failure.clear();
    struct stat info;
    if (stat(folder, &info) != 0)
        return zipProblem(kGeneralFailure, std::string("Error getting file status: ") + folder, errno);
    if (!S_ISDIR(info.st_mode))
        return zipProblem(kGeneralFailure, std::string("Error: not a directory: ") + folder);
    if (std::strlen(folder) >= PATH_MAX)
        return zipProblem(kGeneralFailure, std::string("Directory path too long or invalid: ") + folder);
    if (std::remove(zipFilePath) != 0 && errno != ENOENT)
        qv_showMessage(std::string("Warning: failed to remove existing zip file: ") + zipFilePath
                       + " (errno: " + std::to_string(errno) + ")");

    errno = 0;
    zlib_filefunc64_def files{openArchive, readArchive, writeArchive, tellArchive,
                              seekArchive, closeArchive, archiveError, nullptr};
    zipFile zip = zipOpen2_64(zipFilePath, APPEND_STATUS_CREATE, nullptr, &files);
    if (!zip)
        return zipProblem(kGeneralFailure, std::string("Error opening zip file for writing: ") + zipFilePath,
                          errno);
    struct stat archiveInfo;
    if (stat(zipFilePath, &archiveInfo) == 0) {
        t_archiveDevice = archiveInfo.st_dev;
        t_archiveInode = archiveInfo.st_ino;
    }
    int32_t status = _addFolderToZip(zip, folder, "");
    t_archiveDevice = 0;
    t_archiveInode = 0;
    if (status != 0) {
        zipProblem(status, std::string("Error adding folder to zip: ") + folder);
        zipClose(zip, nullptr);
        return status;
    }
    errno = 0;
    status = zipClose(zip, nullptr);
    if (status != ZIP_OK)
        return zipProblem(status, std::string("Error closing zip file: ") + zipFilePath, errno);
    return 0;
}

int32_t _addFolderToZip(zipFile zip, const char* folderPath, const char* entryPrefix)
{
    if (!zip || !folderPath)
        return zipProblem(kGeneralFailure, "Error: null parameter in _addFolderToZip");
    DIR* dir = opendir(folderPath);
    if (!dir)
        return zipProblem(kGeneralFailure, std::string("Cannot open directory: ") + folderPath, errno);
    std::vector<std::string> names;
    while (const struct dirent* entry = readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
    }
    closedir(dir);
    // Files held in memory lie in the folder too; one held under a name the
    // disk has as well is the one the folder holds.
    const std::vector<std::string> heldNames = qv_heldFileNamesIn(folderPath);
    names.insert(names.end(), heldNames.begin(), heldNames.end());
    // The file system's own order varies; sorted names make the archive
    // reproducible.
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());

    const std::string folder(folderPath);
    const bool hasSeparator = !folder.empty() && (folder.back() == '/' || folder.back() == '\\');
    const std::string prefix(entryPrefix ? entryPrefix : "");
    for (const std::string& name : names) {
        const std::string fullPath = folder + (hasSeparator ? "" : "/") + name;
        if (fullPath.size() >= PATH_MAX)
            return zipProblem(kGeneralFailure, "Error getting file status: " + fullPath);
        std::string entryName = prefix.empty() ? name : prefix + "/" + name;
        std::replace(entryName.begin(), entryName.end(), '\\', '/');
        if (!heldNames.empty() && std::binary_search(heldNames.begin(), heldNames.end(), name)) {
            time_t made = 0;
            if (const std::shared_ptr<const std::string> held = qv_heldFile(fullPath.c_str(), &made)) {
                const int32_t status = addHeldFileToZip(zip, *held, made, fullPath.c_str(), entryName.c_str());
                if (status != 0)
                    return zipProblem(status, "Error adding file to zip: " + fullPath + " (as " + entryName + ")");
                continue;
            }
        }
        struct stat info;
        // lstat: a symbolic link is skipped below instead of being followed.
        if (lstat(fullPath.c_str(), &info) != 0)
            return zipProblem(kGeneralFailure, "Error getting file status: " + fullPath, errno);

        if (S_ISDIR(info.st_mode)) {
            const int32_t status = _addFolderToZip(zip, fullPath.c_str(), entryName.c_str());
            if (status != 0)
                return zipProblem(status, "Error adding folder to zip: " + entryName);
        } else if (S_ISREG(info.st_mode) && !isTheArchive(info)) {
            const int32_t status = addRegularFileToZip(zip, fullPath.c_str(), entryName.c_str(), info);
            if (status != 0)
                return zipProblem(status, "Error adding file to zip: " + fullPath + " (as " + entryName + ")");
        }
    }
    return 0;
}

int32_t _addFileToZip(zipFile zip, const char* filePath, const char* entryName)
{
    if (!zip || !filePath || !entryName)
        return zipProblem(kGeneralFailure, "Error: null parameter in _addFileToZip");
    struct stat info;
    if (lstat(filePath, &info) != 0)
        return zipProblem(kGeneralFailure, std::string("File not found or inaccessible: ") + filePath, errno);
    if (!S_ISREG(info.st_mode))
        return zipProblem(kGeneralFailure, std::string("Not a regular file: ") + filePath);
    return addRegularFileToZip(zip, filePath, entryName, info);
}

} // namespace qv
