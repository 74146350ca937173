#include "convert/QVZipFolder.h"

#include "foundation/QVString.h"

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

bool isTheArchive(const struct stat& info)
{
    return t_archiveInode != 0 && info.st_dev == t_archiveDevice && info.st_ino == t_archiveInode;
}

} // namespace

bool qv_zipFolder(const QVString* folder, const QVString* zipFilePath)
{
    if (!folder || !zipFilePath)
        return qv_zip_folder_w(nullptr, nullptr) == 0;
    return qv_zip_folder_w(folder->bytes ? folder->bytes : "",
                           zipFilePath->bytes ? zipFilePath->bytes : "")
        == 0;
}

int32_t qv_zip_folder_w(const char* folder, const char* zipFilePath)
{
    if (!folder || !zipFilePath) {
        std::fputs("Error: null parameter in qv_zip_folder_w\n", stderr);
        return kGeneralFailure;
    }
    struct stat info;
    if (stat(folder, &info) != 0) {
        std::fprintf(stderr, "Error getting file status: %s\n", folder);
        return kGeneralFailure;
    }
    if (!S_ISDIR(info.st_mode)) {
        std::fprintf(stderr, "Error: not a directory: %s\n", folder);
        return kGeneralFailure;
    }
    if (std::strlen(folder) >= PATH_MAX) {
        std::fprintf(stderr, "Directory path too long or invalid: %s\n", folder);
        return kGeneralFailure;
    }
    if (std::remove(zipFilePath) != 0 && errno != ENOENT)
        std::fprintf(stderr, "Warning: failed to remove existing zip file: %s (errno: %d)\n",
                     zipFilePath, errno);

    zipFile zip = zipOpen64(zipFilePath, APPEND_STATUS_CREATE);
    if (!zip) {
        std::fprintf(stderr, "Error opening zip file for writing: %s\n", zipFilePath);
        return kGeneralFailure;
    }
    struct stat archiveInfo;
    if (stat(zipFilePath, &archiveInfo) == 0) {
        t_archiveDevice = archiveInfo.st_dev;
        t_archiveInode = archiveInfo.st_ino;
    }
    int32_t status = _addFolderToZip(zip, folder, "");
    t_archiveDevice = 0;
    t_archiveInode = 0;
    if (status != 0) {
        std::fprintf(stderr, "Error adding folder to zip: %s\n", folder);
        zipClose(zip, nullptr);
        return status;
    }
    status = zipClose(zip, nullptr);
    if (status != ZIP_OK) {
        std::fprintf(stderr, "Error closing zip file: %s\n", zipFilePath);
        return status;
    }
    return 0;
}

int32_t _addFolderToZip(zipFile zip, const char* folderPath, const char* entryPrefix)
{
    if (!zip || !folderPath) {
        std::fputs("Error: null parameter in _addFolderToZip\n", stderr);
        return kGeneralFailure;
    }
    DIR* dir = opendir(folderPath);
    if (!dir) {
        std::fprintf(stderr, "Cannot open directory: %s\n", folderPath);
        return kGeneralFailure;
    }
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
        if (fullPath.size() >= PATH_MAX) {
            std::fprintf(stderr, "Error getting file status: %s\n", fullPath.c_str());
            return kGeneralFailure;
        }
        struct stat info;
        // lstat: a symbolic link is skipped below instead of being followed.
        if (lstat(fullPath.c_str(), &info) != 0) {
            std::fprintf(stderr, "Error getting file status: %s\n", fullPath.c_str());
            return kGeneralFailure;
        }
        std::string entryName = prefix.empty() ? name : prefix + "/" + name;
        std::replace(entryName.begin(), entryName.end(), '\\', '/');

        if (S_ISDIR(info.st_mode)) {
            const int32_t status = _addFolderToZip(zip, fullPath.c_str(), entryName.c_str());
            if (status != 0) {
                std::fprintf(stderr, "Error adding folder to zip: %s\n", entryName.c_str());
                return status;
            }
        } else if (S_ISREG(info.st_mode) && !isTheArchive(info)) {
            const int32_t status = _addFileToZip(zip, fullPath.c_str(), entryName.c_str());
            if (status != 0) {
                std::fprintf(stderr, "Error adding file to zip: %s (as %s)\n", fullPath.c_str(),
                             entryName.c_str());
                return status;
            }
        }
    }
    return 0;
}

int32_t _addFileToZip(zipFile zip, const char* filePath, const char* entryName)
{
    if (!zip || !filePath || !entryName) {
        std::fputs("Error: null parameter in _addFileToZip\n", stderr);
        return kGeneralFailure;
    }
    struct stat info;
    if (lstat(filePath, &info) != 0) {
        std::fprintf(stderr, "File not found or inaccessible: %s\n", filePath);
        return kGeneralFailure;
    }
    if (!S_ISREG(info.st_mode)) {
        std::fprintf(stderr, "Not a regular file: %s\n", filePath);
        return kGeneralFailure;
    }
    FILE* file = std::fopen(filePath, "rb");
    if (!file) {
        std::fprintf(stderr, "File not found or inaccessible: %s\n", filePath);
        return kGeneralFailure;
    }

    zip_fileinfo zipInfo;
    fillZipTime(&zipInfo, info.st_mtime);
    const int needsZip64 = static_cast<uint64_t>(info.st_size) >= 0xffffffffULL ? 1 : 0;
    // Pictures that are compressed already are stored as they are: deflating
    // them again costs time and gains next to nothing.
    const int method = isCompressedPicture(entryName) ? 0 : Z_DEFLATED;
    int status = zipOpenNewFileInZip64(zip, entryName, &zipInfo, nullptr, 0, nullptr, 0, nullptr, method,
                                       method == 0 ? 0 : Z_DEFAULT_COMPRESSION, needsZip64);
    if (status == ZIP_OK) {
        std::vector<char> buffer(kCopyChunkBytes);
        size_t count;
        while (status == ZIP_OK && (count = std::fread(buffer.data(), 1, buffer.size(), file)) > 0)
            status = zipWriteInFileInZip(zip, buffer.data(), static_cast<unsigned>(count));
        if (status == ZIP_OK && std::ferror(file))
            status = ZIP_ERRNO;
        const int closeStatus = zipCloseFileInZip(zip);
        if (status == ZIP_OK)
            status = closeStatus;
    }
    std::fclose(file);
    if (status != ZIP_OK) {
        std::fprintf(stderr, "Error adding file to zip: %s (as entry: %s)\n", filePath, entryName);
        return status;
    }
    return 0;
}

} // namespace qv
