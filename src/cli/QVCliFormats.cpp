/*
 * Turns the name given to --format into a row of one constant table, and that row into a new
 * exporter. A row found by name can be checked for availability and then handed to creation; the
 * table can also be walked up to its null-named end. The test row is answered here and skips the
 * exporter factory, both when availability is asked and when the exporter is made.
 */
#include "cli/QVCliFormats.h"

#include "cli/QVCliTestExporter.h"
#include "export/QVExporterFactory.h"

#include <cstring>

namespace qv {

namespace {

// Page images use the image format indexes of the image options.
const QVCliFormat kFormats[] = {
    {"docx", "docx", "docx", -1, "Word document"},
    {"xlsx", "xlsx", "xlsx", -1, "Excel workbook"},
    {"csv", "csv", "csv", -1, "comma-separated values"},
    {"pptx", "pptx", "pptx", -1, "PowerPoint presentation"},
    {"html", "html", "html", -1, "web pages"},
    {"txt", "txt", "txt", -1, "plain text (UTF-8)"},
    {"jpg", "image", nullptr, 0, "page images, JPEG"},
    {"png", "image", nullptr, 1, "page images, PNG"},
    {"bmp", "image", nullptr, 2, "page images, BMP"},
    {"gif", "image", nullptr, 3, "page images, GIF"},
    {"tiff", "image", nullptr, 4, "page images, TIFF"},
    {"tif", "image", nullptr, 4, "page images, TIFF (same as tiff)"},
    {"tga", "image", nullptr, 5, "page images, TGA"},
    {"jp2", "image", nullptr, 6, "page images, JPEG 2000"},
    // Checks the runner in tests; not listed to users.
    {"test", "test", "pages", -1, "the page numbers converted, in order", true},
    {nullptr, nullptr, nullptr, -1, nullptr},
};

} // namespace

const QVCliFormat* qv_cliFormats()
{
    return kFormats;
}

const QVCliFormat* qv_cliFindFormat(const std::string& name)
{
    // Names are compared exactly, so "JPG" finds nothing while "jpg" finds its row. The null-named
    // row ends the loop and must stay last.
    for (const QVCliFormat* format = kFormats; format->name; ++format) {
        if (name == format->name)
            return format;
    }
    return nullptr;
}

bool qv_cliFormatIsAvailable(const QVCliFormat& format)
{
    return std::strcmp(format.name, "test") == 0 || qv_exporterAvailable(format.exporterFormat);
}

QVPDFExporter* qv_cliNewExporter(const QVCliFormat& format, QVPDFOptions* options, const char* password)
{
    if (std::strcmp(format.name, "test") == 0) {
        auto* exporter = new QVCliTestExporter();
        // The test exporter gets only the options; the password is not passed on.
        exporter->options = options;
        return exporter;
    }
    return qv_newExporter(format.exporterFormat, options, password);
}

} // namespace qv
