// The output formats the runner knows, and the exporter of each one that is
// available in this build.
#pragma once

#include <cstdint>
#include <string>

namespace qv {

class QVPDFExporter;
class QVPDFOptions;

struct QVCliFormat {
    // As given to --format.
    const char* name;
    // The format text handed to the driver and the exporter.
    const char* exporterFormat;
    // Extension of the output file; null: the output is a folder.
    const char* extension;
    // For page images: the image format index of the image options; else -1.
    int32_t imageFormat;
    const char* description;
    // Left out of --help: a format for checking the program, not for users.
    bool unlisted = false;
};

// The format of that name, or null.
const QVCliFormat* qv_cliFindFormat(const std::string& name);

// Every known format, ending with an entry whose name is null.
const QVCliFormat* qv_cliFormats();

// Whether this build has an exporter for the format.
bool qv_cliFormatIsAvailable(const QVCliFormat& format);

// A new exporter of the format (owned by the caller) for one conversion with
// these options (kept alive and unchanged until the conversion has ended) and
// the document's password (may be null), or null when this build has none yet.
QVPDFExporter* qv_cliNewExporter(const QVCliFormat& format, QVPDFOptions* options, const char* password);

} // namespace qv
