// Zipping a finished work folder into one archive (the Office packages, the
// zipped HTML site and page images).
//
// Paths are UTF-8, the file system's own form here. Entries are added in
// byte-wise sorted order of their names, so the same folder gives the same
// archive; folders get no entries of their own (empty folders vanish);
// symbolic links and other special files are skipped, never followed.
// Problems go to the message sink; the first one, with the system's reason,
// is the reason a zip failed.
#pragma once

#include <cstdint>
#include <string>

typedef void* zipFile;

namespace qv {

class QVString;

// True when the folder was zipped into zipFile (an existing file there is
// replaced). On failure the folder is left as it was and *failure (when
// given) says why, e.g. "Error closing zip file: /w.zip: No space left on
// device".
bool qv_zipFolder(const QVString* folder, const QVString* zipFile, std::string* failure = nullptr);

// 0 on success, else the ZIP writer's error code or -1.
int32_t qv_zip_folder_w(const char* folder, const char* zipFilePath);

// The recursive steps: add the files below folderPath with entry names that
// begin with entryPrefix + "/" (no prefix: the bare names), and add one file
// under entryName. 0 on success.
int32_t _addFolderToZip(zipFile zip, const char* folderPath, const char* entryPrefix);
int32_t _addFileToZip(zipFile zip, const char* filePath, const char* entryName);

} // namespace qv
