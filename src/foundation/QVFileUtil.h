// Small file helpers on UTF-8 paths: existence tests, folder creation and
// removal, copying, moving and removing. They report success by their
// result (bool, or 0 for the tree removal) and never throw. They keep no
// state and may run on any thread. A file held in memory (QVHeldFiles.h) is
// a file to them: it exists, is copied and moved (to another held name or
// onto the disk) and removed with the folder that holds it.
//
// The functions whose names end in W take C strings; the others wrap them
// for QVString paths and return false for a null or empty path (or one with
// a NUL byte inside). Only "/" separates folders.
#pragma once

#include <string>

namespace qv {

class QVString;

// Removes the folder tree `dir`: 0 on success, non-zero otherwise. Symbolic
// links inside are removed as links, never followed; `dir` itself must be a
// real folder. Stops at the first entry it cannot remove (leaving the rest),
// writing "_wremove failed" or "qv_removeDirW-into failed" to stderr.
int qv_removeDirW(const char* dir);

// Whether path (following symbolic links) is a folder; false for null.
bool qv_isDirectoryW(const char* path);

// Copies the bytes of src to dst, replacing dst. False when either path is
// null, src can't be read, dst can't be written (any failed write), or both
// name the same file.
bool qv_copyFileW(const char* src, const char* dst);
bool qv_copyFile(const QVString* src, const QVString* dst);

// Renames src to dst (files and folders alike); fails when anything exists
// at dst. A file is also moved across file systems (copied, then removed).
bool qv_moveFile(const QVString* src, const QVString* dst);

// Removes what is at path: a folder with qv_removeDirW, anything else
// (including a symbolic link) with unlink. True when nothing exists there
// (also when nothing did); false for null.
bool qv_removePathW(const char* path);
bool qv_removePath(const QVString* path);

// Whether something exists at path (a dangling symbolic link counts). When
// isDirectory is not null it is set to true for a folder and false for a
// regular file (following links), and left alone otherwise.
bool qv_fileExistsW(const char* path, bool* isDirectory = nullptr);
bool qv_fileExists(const QVString* path, bool* isDirectory = nullptr);

// Creates every missing folder along path ("a/b/c" makes a, a/b and a/b/c).
// Folders made before a failure stay. A prefix that exists as a file counts
// as existing.
bool qv_createDirectoryPathW(const char* path);
// True when path is a folder already, else qv_createDirectoryPathW.
bool qv_makeSureDirectoryExistsW(const char* path);
bool qv_makeSureDirectoryExists(const QVString* path);

// Whether text may stand in a file name that is joined to a folder: it holds
// no "/" or "\\" and no "..", so the name stays inside that folder.
bool qv_isSafeNamePart(const char* text);

// Takes the first free name of path as QVString::uniquePath numbers it
// ("report.docx", "report (2).docx", ...; "doc", "doc2", ...) by making it
// at once: an empty file, or an empty folder when asFolder. A name longer
// than the file system takes is cut before its number and extension (as
// qv_pathWithSuffix cuts). Making it is
// exclusive, so two conversions, in one program or in two, never take one
// name. The name taken (autoreleased), or null with the system's error
// number in *error (when given): EEXIST when every number is taken, EACCES,
// ENOSPC, ...
QVString* qv_reserveUniquePath(const QVString* path, bool asFolder, int* error = nullptr);
// The same with the names of QVString::uniqueZipPath ("site.html.zip",
// "site (2).html.zip", ...), always a file.
QVString* qv_reserveUniqueZipPath(const QVString* path, int* error = nullptr);

// Removes what qv_reserveUniquePath made at path if it is still as it was
// made: an empty file or an empty folder. Anything else stays. True when
// nothing is left at path.
bool qv_removeReservedPath(const QVString* path);

// A new hidden work folder beside outputPath, made for one conversion: in the
// output's folder (made first when missing), named "." + the output's name (cut to 128 bytes at a
// character's end) + "-" + six random characters, and made exclusively (as
// mkdtemp makes it, but with the mode the umask gives), so it never takes or
// empties an entry that is there already, and two conversions never share
// one. A new string (retain count 1, owned by the caller), or null with the
// system's error number in *error (when given).
QVString* qv_newWorkFolderFor(const QVString* outputPath, int* error = nullptr);
// Removes the work folders qv_newWorkFolderFor made for outputPath (after a
// run that was ended before its conversions could remove them).
void qv_removeWorkFoldersFor(const char* outputPath);

// path followed by suffix (a temporary name beside an output, such as
// "NAME.html.old-Ab3dE9xY"), its last component cut at a UTF-8 character's
// end where the two together would pass the longest name the file system
// takes (255 bytes on most), so that such a name fits whenever the output's
// own name does.
std::string qv_pathWithSuffix(const std::string& path, const std::string& suffix);

} // namespace qv
