// Small files kept in memory instead of on disk while a conversion runs.
//
// A package of thousands of small pictures spent most of its system time
// making each picture's file, renaming it into the package folder, reading
// it back for the archive and deleting it. A conversion may ask that small
// files written below its work folder be held here instead: the writer
// offers the bytes (qv_holdFile), and the file helpers of QVFileUtil (moving,
// copying, existence, removal), the picture readers (qv_fopenForReading) and
// the folder zipping see a held file as a file at its path. A file is held
// only while its folder holds at most kQVHeldFolderBytes in all; one that is
// larger, or offered beyond that, is the writer's to put on disk.
//
// Paths are compared in absolute, lexically normal form (relative ones from
// the current folder). Safe on any thread.
#pragma once

#include <cstddef>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace qv {

// The largest file held, and the most a holding folder holds in all.
constexpr size_t kQVLargestHeldFile = 256 * 1024;
constexpr size_t kQVHeldFolderBytes = 32 * 1024 * 1024;

// From now on files offered below folder may be held. Folders may nest
// in no way: a folder inside one that holds already is refused (false).
bool qv_beginHoldingFilesUnder(const char* folder);
// Stops holding below folder and forgets every file held there.
void qv_endHoldingFilesUnder(const char* folder);

// Whether path lies in a holding folder (a file written there may be held).
bool qv_mayHoldFile(const char* path);

// Holds bytes as the file at path (replacing one held there) and gives true,
// or gives false and keeps nothing when path lies in no holding folder or
// the bytes are more than it may hold: the caller then writes the file.
bool qv_holdFile(const char* path, std::string&& bytes);

// The bytes held at path, or null; *made (when given) is when they were
// held.
std::shared_ptr<const std::string> qv_heldFile(const char* path, time_t* made = nullptr);

// The names of the files held directly in folder, sorted byte-wise.
std::vector<std::string> qv_heldFileNamesIn(const char* folder);

// Forgets the file held at path and every one held below it; true when
// there was any.
bool qv_forgetHeldFiles(const char* path);

// Moves a held file: to a new name when dst lies in a holding folder too,
// else into a new file at dst. 1 when moved, 0 when src is held but the move
// failed (dst taken, or not writable; src stays), -1 when src is not held.
int qv_moveHeldFile(const char* src, const char* dst);

// After a folder moved from src to dst on disk, moves the files held below
// src along (held again below dst when it lies in a holding folder, else
// written into the moved folder); false when one could not be written.
bool qv_moveHeldFilesBelow(const char* src, const char* dst);

// A stream reading the held file at path, or the file on disk ("rb"); null
// when neither opens. Closed with fclose.
FILE* qv_fopenForReading(const char* path);

} // namespace qv
