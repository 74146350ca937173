#include "cli/QVCliFormats.h"

#include "cli/QVCliTestExporter.h"
#include "excel/QVExcelPDFExporter.h"
#include "image/QVImagePDFExporter.h"
#include "layout/QVDocxPDFExporter.h"
#include "pptx/QVPPTXPDFExporter.h"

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
    for (const QVCliFormat* format = kFormats; format->name; ++format) {
        if (name == format->name)
            return format;
    }
    return nullptr;
}

namespace {

QVPDFExporter* newWordExporter(QVPDFOptions* options)
{
    return QVDocxPDFExporter::newForConversion(options);
}

QVPDFExporter* newTestExporter(QVPDFOptions*)
{
    return new QVCliTestExporter();
}

QVPDFExporter* newImageExporter(QVPDFOptions*)
{
    return new QVImagePDFExporter();
}

QVPDFExporter* newExcelExporter(QVPDFOptions*)
{
    return new QVExcelPDFExporter();
}

QVPDFExporter* newSlidesExporter(QVPDFOptions*)
{
    return new QVPPTXPDFExporter();
}

using ExporterFactory = QVPDFExporter* (*)(QVPDFOptions*);

// The routine that makes the format's exporter, or null when this build has
// none yet.
ExporterFactory exporterFactory(const QVCliFormat& format)
{
    // Word, plain text and web pages go through the Word exporter; the
    // format name the driver hands on tells it which output to write.
    if (std::strcmp(format.name, "docx") == 0 || std::strcmp(format.name, "txt") == 0 ||
        std::strcmp(format.name, "html") == 0)
        return newWordExporter;
    if (std::strcmp(format.name, "test") == 0)
        return newTestExporter;
    // Page images: every image format has one exporter; the options' image
    // format index picks the file format.
    if (format.imageFormat >= 0)
        return newImageExporter;
    // A workbook, or a folder of CSV files named like the output file.
    if (std::strcmp(format.name, "xlsx") == 0 || std::strcmp(format.name, "csv") == 0)
        return newExcelExporter;
    if (std::strcmp(format.name, "pptx") == 0)
        return newSlidesExporter;
    return nullptr;
}

} // namespace

bool qv_cliFormatIsAvailable(const QVCliFormat& format)
{
    return exporterFactory(format) != nullptr;
}

QVPDFExporter* qv_cliNewExporter(const QVCliFormat& format, QVPDFOptions* options)
{
    const ExporterFactory factory = exporterFactory(format);
    if (!factory)
        return nullptr;
    QVPDFExporter* exporter = factory(options);
    exporter->options = options;
    return exporter;
}

} // namespace qv
