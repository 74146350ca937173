#include "export/QVExporterFactory.h"

#include "convert/QVPDFOptions.h"
#include "excel/QVExcelPDFExporter.h"
#include "image/QVImagePDFExporter.h"
#include "layout/QVDocxPDFExporter.h"
#include "pptx/QVPPTXPDFExporter.h"

#include <cstring>

namespace qv {

namespace {

bool is(const char* format, const char* name)
{
    return std::strcmp(format, name) == 0;
}

template <typename Exporter>
QVPDFExporter* withPassword(Exporter* exporter, QVPDFOptions* options, const char* password)
{
    exporter->options = options;
    exporter->setDocumentPassword(password);
    return exporter;
}

} // namespace

QVPDFExporter* qv_newExporter(const char* format, QVPDFOptions* options, const char* password)
{
    if (!format)
        return nullptr;
    // Word, plain text and web pages go through the Word exporter; the
    // format name the driver hands on tells it which output to write.
    if (is(format, "docx") || is(format, "txt") || is(format, "html"))
        return withPassword(QVDocxPDFExporter::newForConversion(options), options, password);
    // Every image format has one exporter; the options' image format index
    // picks the file format.
    if (is(format, "image"))
        return withPassword(new QVImagePDFExporter(), options, password);
    // A workbook, or a folder of CSV files named like the output file.
    if (is(format, "xlsx") || is(format, "csv"))
        return withPassword(new QVExcelPDFExporter(), options, password);
    if (is(format, "pptx"))
        return withPassword(new QVPPTXPDFExporter(), options, password);
    return nullptr;
}

bool qv_exporterOutputIsFolder(const char* format, const QVPDFOptions* options)
{
    if (!format)
        return false;
    if (is(format, "html"))
        return !options || !options->wordOptions || options->wordOptions->htmlPackage == 0;
    return is(format, "image") || is(format, "csv");
}

bool qv_exporterAvailable(const char* format)
{
    return format
           && (is(format, "docx") || is(format, "txt") || is(format, "html") || is(format, "image") || is(format, "xlsx")
               || is(format, "csv") || is(format, "pptx"));
}

} // namespace qv
