// Check for Updates: the program's own path and version, and the updater
// program started with them.
//
// The updater ("SelfUpdate") is a program of its own, installed beside
// Paperlane or on the PATH; Paperlane only starts it with its version, its
// path, the address of its releases, the name of the release list, the
// product name and "1", and does not wait for it. The arguments go to the
// updater as a list, never through a shell, so no path or version can change
// what runs.
//
// A program's version is the version record that the build writes into the
// program file (an ELF section of its own, the stand-in of a Windows version
// resource): two 32-bit words, the most significant one holding the major and
// minor numbers, the least significant one the patch and build numbers.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>

namespace qv {

// The updater's file name, looked for beside the program and on the PATH.
inline constexpr const char* kQVUpdaterName = "SelfUpdate";
// The release list the updater reads at the update address.
inline constexpr const char* kQVUpdateListName = "SelfUpdate.xml";
inline constexpr const char* kQVUpdateAddress = "https://paperlane.quillmoth.org/releases/";

// The full path of the running program file; empty when it can't be read.
QString qv_programFilePath();

// The version the program file at path carries, as "%d.%d.%d.%d" when the
// least significant word is not 0, "%d.%d" when only the most significant
// one is, and empty when the file has no version record (or can't be read).
QString qv_fileVersionString(const QString& path);
// The text of a version record of two words (see above).
QString qv_formatFileVersion(uint32_t mostSignificant, uint32_t leastSignificant);

// The updater to start: an executable "SelfUpdate" in programFolder, else
// one on the PATH; empty when there is none.
QString qv_findUpdater(const QString& programFolder);

// The updater's arguments in their order: the version, the program path, the
// update address, "SelfUpdate.xml", the product name and "1". An empty
// version stays an argument of its own, so the others keep their places.
QStringList qv_updaterArguments(const QString& version, const QString& programPath);

// Starts the updater detached with the arguments, in the current folder with
// the program's environment; false when it can't be started.
bool qv_startUpdater(const QString& updater, const QStringList& arguments);

} // namespace qv
