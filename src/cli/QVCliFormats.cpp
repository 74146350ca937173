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
    {"test", "test", "pages", -1, "the page numbers converted, in order (checks the runner)"},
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

QVPDFExporter* qv_cliNewExporter(const QVCliFormat& format, QVPDFOptions* options)
{
    // Word and plain text go through the Word exporter; the format name the
    // driver hands on tells it which output to write.
    if (std::strcmp(format.name, "docx") == 0 || std::strcmp(format.name, "txt") == 0)
        return QVDocxPDFExporter::newForConversion(options);
    QVPDFExporter* exporter = nullptr;
    if (std::strcmp(format.name, "test") == 0)
        exporter = new QVCliTestExporter();
    // Page images: every image format has one exporter; the options' image
    // format index picks the file format.
    else if (format.imageFormat >= 0)
        exporter = new QVImagePDFExporter();
    // A workbook, or a folder of CSV files named like the output file.
    else if (std::strcmp(format.name, "xlsx") == 0 || std::strcmp(format.name, "csv") == 0)
        exporter = new QVExcelPDFExporter();
    else if (std::strcmp(format.name, "pptx") == 0)
        exporter = new QVPPTXPDFExporter();
    if (exporter)
        exporter->options = options;
    return exporter;
}

} // namespace qv
