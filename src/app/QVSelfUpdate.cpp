/*
 * Reads a version out of an ELF program file and finds and starts the separate updater. The build
 * places two version words in a named section, and the reader goes from the ELF identification to
 * the header, the section table, the section names and finally the record itself. A file that
 * fails a step yields an empty version string instead of an error. The updater functions share no
 * state: the caller passes the path, version and argument list from one to the next.
 */
#include "app/QVSelfUpdate.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <elf.h>

#include <bit>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

namespace qv {

namespace {

// The version record of this program file, found by its section's name.
constexpr char kVersionSectionName[] = ".qv_version";

// The field order is the layout in the file: the bytes are read straight into this struct, so the
// writing and reading sides must agree on it.
struct QVFileVersionRecord {
    uint32_t mostSignificant;
    uint32_t leastSignificant;
};

// The used attribute keeps the compiler from dropping the constant and retain keeps the linker
// from collecting its section. The section name must stay equal to kVersionSectionName, which the
// lookup compares against.
[[gnu::used, gnu::retain, gnu::section(".qv_version")]] const QVFileVersionRecord kProgramVersion = {
    (static_cast<uint32_t>(PAPERLANE_VERSION_MAJOR) << 16) | static_cast<uint32_t>(PAPERLANE_VERSION_MINOR),
    (static_cast<uint32_t>(PAPERLANE_VERSION_PATCH) << 16) | static_cast<uint32_t>(PAPERLANE_VERSION_TWEAK),
};

// Longest section-name table read; real ones are a few hundred bytes.
constexpr uint64_t kMaxSectionNamesSize = 1 << 20;

bool readAt(std::ifstream& file, uint64_t offset, void* data, size_t size)
{
    // A stream with a failure bit set refuses to seek, so the state is reset first. A read that
    // runs past the end sets that bit again and gives false.
    file.clear();
    file.seekg(static_cast<std::streamoff>(offset));
    file.read(static_cast<char*>(data), static_cast<std::streamsize>(size));
    return file.good();
}

// The version record of an ELF file of one class, in this machine's byte
// order; false when the file has none.
template <typename Header, typename Section>
bool readVersionRecord(std::ifstream& file, QVFileVersionRecord* record)
{
    Header header{};
    // The entry size must match Section because the table is read as a plain array of it. The
    // index check keeps the name table lookup below inside the vector.
    if (!readAt(file, 0, &header, sizeof header) || header.e_shentsize != sizeof(Section) || header.e_shnum == 0 ||
        header.e_shstrndx >= header.e_shnum)
        return false;
    std::vector<Section> sections(header.e_shnum);
    if (!readAt(file, header.e_shoff, sections.data(), sections.size() * sizeof(Section)))
        return false;
    const Section& nameTable = sections[header.e_shstrndx];
    if (nameTable.sh_size == 0 || nameTable.sh_size > kMaxSectionNamesSize)
        return false;
    // The extra zero byte ends the last name even when the table in the file lacks one, so strcmp
    // stays inside the buffer.
    std::vector<char> names(nameTable.sh_size + 1, '\0');
    if (!readAt(file, nameTable.sh_offset, names.data(), nameTable.sh_size))
        return false;
    for (const Section& section : sections) {
        if (section.sh_name >= nameTable.sh_size || std::strcmp(&names[section.sh_name], kVersionSectionName) != 0)
            continue;
        // The first section with the name decides the result. A NOBITS section occupies no bytes
        // in the file, so its offset leads to no record.
        return section.sh_type != SHT_NOBITS && section.sh_size >= sizeof(QVFileVersionRecord) &&
               readAt(file, section.sh_offset, record, sizeof(QVFileVersionRecord));
    }
    return false;
}

bool readVersionRecord(const QString& path, QVFileVersionRecord* record)
{
    std::ifstream file(std::filesystem::path(path.toStdString()), std::ios::binary);
    unsigned char ident[EI_NIDENT] = {};
    if (!file || !readAt(file, 0, ident, sizeof ident) || std::memcmp(ident, ELFMAG, SELFMAG) != 0)
        return false;
    const unsigned char nativeOrder = std::endian::native == std::endian::little ? ELFDATA2LSB : ELFDATA2MSB;
    if (ident[EI_DATA] != nativeOrder)
        return false;
    if (ident[EI_CLASS] == ELFCLASS64)
        return readVersionRecord<Elf64_Ehdr, Elf64_Shdr>(file, record);
    if (ident[EI_CLASS] == ELFCLASS32)
        return readVersionRecord<Elf32_Ehdr, Elf32_Shdr>(file, record);
    return false;
}

} // namespace

QString qv_programFilePath()
{
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? QString() : QString::fromStdString(program.string());
}

QString qv_formatFileVersion(uint32_t mostSignificant, uint32_t leastSignificant)
{
    const auto high = [](uint32_t word) { return static_cast<int>(word >> 16); };
    const auto low = [](uint32_t word) { return static_cast<int>(word & 0xFFFF); };
    if (leastSignificant != 0)
        return QStringLiteral("%1.%2.%3.%4")
            .arg(high(mostSignificant))
            .arg(low(mostSignificant))
            .arg(high(leastSignificant))
            .arg(low(leastSignificant));
    if (mostSignificant != 0)
        return QStringLiteral("%1.%2").arg(high(mostSignificant)).arg(low(mostSignificant));
    return QString();
}

QString qv_fileVersionString(const QString& path)
{
    // This program's own record is read from its file like any other; the
    // reference keeps the record in every program that asks.
    (void)kProgramVersion;
    QVFileVersionRecord record{};
    if (path.isEmpty() || !readVersionRecord(path, &record))
        return QString();
    return qv_formatFileVersion(record.mostSignificant, record.leastSignificant);
}

QString qv_findUpdater(const QString& programFolder)
{
    // An empty folder is skipped because QDir would take it as the current directory.
    if (!programFolder.isEmpty()) {
        const QFileInfo beside(QDir(programFolder).filePath(QLatin1String(kQVUpdaterName)));
        // Directories can carry the execute bit too, hence the isFile test.
        if (beside.isFile() && beside.isExecutable())
            return beside.absoluteFilePath();
    }
    return QStandardPaths::findExecutable(QLatin1String(kQVUpdaterName));
}

QStringList qv_updaterArguments(const QString& version, const QString& programPath)
{
    return {version,
            programPath,
            QLatin1String(kQVUpdateAddress),
            QLatin1String(kQVUpdateListName),
            QStringLiteral("Paperlane"),
            QStringLiteral("1")};
}

bool qv_startUpdater(const QString& updater, const QStringList& arguments)
{
    QProcess process;
    process.setProgram(updater);
    process.setArguments(arguments);
    // The detached updater keeps running after the local QProcess is destroyed on return.
    return process.startDetached();
}

} // namespace qv
