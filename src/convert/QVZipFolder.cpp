#include "convert/QVZipFolder.h"

#include "foundation/QVObject.h"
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
#include <string>
#include <sys/stat.h>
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
// back the status to return.
int32_t zipProblem(int32_t status, const std::string& message, int error = 0)
{
    qv_showMessage(message);
    if (t_failure.empty())
        t_failure = error != 0 ? message + ": " + std::strerror(error) : message;
    return status;
}

bool isTheArchive(const struct stat& info)
{
    return t_archiveInode != 0 && info.st_dev == t_archiveDevice && info.st_ino == t_archiveInode;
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
    zipFile zip = zipOpen64(zipFilePath, APPEND_STATUS_CREATE);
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
    // The file system's own order varies; sorted names make the archive
    // reproducible.
    std::sort(names.begin(), names.end());

    const std::string folder(folderPath);
    const bool hasSeparator = !folder.empty() && (folder.back() == '/' || folder.back() == '\\');
    const std::string prefix(entryPrefix ? entryPrefix : "");
    for (const std::string& name : names) {
        const std::string fullPath = folder + (hasSeparator ? "" : "/") + name;
        if (fullPath.size() >= PATH_MAX)
            return zipProblem(kGeneralFailure, "Error getting file status: " + fullPath);
        struct stat info;
        // lstat: a symbolic link is skipped below instead of being followed.
        if (lstat(fullPath.c_str(), &info) != 0)
            return zipProblem(kGeneralFailure, "Error getting file status: " + fullPath, errno);
        std::string entryName = prefix.empty() ? name : prefix + "/" + name;
        std::replace(entryName.begin(), entryName.end(), '\\', '/');

        if (S_ISDIR(info.st_mode)) {
            const int32_t status = _addFolderToZip(zip, fullPath.c_str(), entryName.c_str());
            if (status != 0)
                return zipProblem(status, "Error adding folder to zip: " + entryName);
        } else if (S_ISREG(info.st_mode) && !isTheArchive(info)) {
            const int32_t status = _addFileToZip(zip, fullPath.c_str(), entryName.c_str());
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
    FILE* file = std::fopen(filePath, "rb");
    if (!file)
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
        size_t count;
        while (status == ZIP_OK && (count = std::fread(buffer.data(), 1, buffer.size(), file)) > 0)
            status = zipWriteInFileInZip(zip, buffer.data(), static_cast<unsigned>(count));
        if (status == ZIP_OK && std::ferror(file))
            status = ZIP_ERRNO;
        const int closeStatus = zipCloseFileInZip(zip);
        if (status == ZIP_OK)
            status = closeStatus;
    }
    // The writer's failures are system ones (ZIP_ERRNO), a full disk first
    // among them: errno still holds the reason.
    const int error = errno;
    std::fclose(file);
    if (status != ZIP_OK)
        return zipProblem(status,
                          std::string("Error adding file to zip: ") + filePath + " (as entry: " + entryName + ")",
                          error);
    return 0;
}

} // namespace qv
