// Zipping a finished work folder into one archive (the Office packages, the
// zipped HTML site and page images).
//
// Paths are UTF-8, the file system's own form here. Entries are added in
// byte-wise sorted order of their names, so the same folder gives the same
// archive; folders get no entries of their own (empty folders vanish);
// symbolic links and other special files are skipped, never followed. All
// messages go to stderr.
#pragma once

#include <cstdint>

typedef void* zipFile;

namespace qv {

class QVString;

// True when the folder was zipped into zipFile (an existing file there is
// replaced). On failure the folder is left as it was.
bool qv_zipFolder(const QVString* folder, const QVString* zipFile);

// 0 on success, else the ZIP writer's error code or -1.
int32_t qv_zip_folder_w(const char* folder, const char* zipFilePath);

// The recursive steps: add the files below folderPath with entry names that
// begin with entryPrefix + "/" (no prefix: the bare names), and add one file
// under entryName. 0 on success.
int32_t _addFolderToZip(zipFile zip, const char* folderPath, const char* entryPrefix);
int32_t _addFileToZip(zipFile zip, const char* filePath, const char* entryName);

} // namespace qv
