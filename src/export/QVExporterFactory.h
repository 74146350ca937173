// The exporter of each output format, made and set up the one way every
// conversion needs it, whether the runner or the desktop program starts it.
#pragma once

namespace qv {

class QVPDFExporter;
class QVPDFOptions;

// A new exporter (owned by the caller) for one conversion of format ("docx",
// "txt", "html", "xlsx", "csv", "pptx", "image") with these options, kept
// alive and unchanged until the conversion has ended. password (UTF-8, may be
// null) is the document's, for the exporters that open the file again
// themselves. Null for a format this build cannot write.
QVPDFExporter* qv_newExporter(const char* format, QVPDFOptions* options, const char* password);

// Whether the output of format is a folder (page images, CSV files, a web
// site that is not zipped) rather than one file.
bool qv_exporterOutputIsFolder(const char* format, const QVPDFOptions* options);

// Whether qv_newExporter gives an exporter for format.
bool qv_exporterAvailable(const char* format);

} // namespace qv
