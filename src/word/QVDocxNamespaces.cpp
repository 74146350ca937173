/*
 * Supplies the namespace and relationship type URIs of a WordprocessingML package as string
 * literals, and binds their usual prefixes on an XML writer. The part writers pass the same
 * strings to startElementNS, so an element's namespace matches its declared prefix. Namespaces are
 * compared character by character, so one changed letter names another vocabulary.
 */
#include "word/QVDocxNamespaces.h"

#include "convert/QVOfficeNamespaces.h"
#include "foundation/QVXMLFileWriter.h"

namespace qv {

const char* qv_nsWordprocessingML() { return "http://schemas.openxmlformats.org/wordprocessingml/2006/main"; }
const char* qv_nsVML() { return "urn:schemas-microsoft-com:vml"; }
const char* qv_nsOffice() { return "urn:schemas-microsoft-com:office:office"; }
const char* qv_nsWordprocessingDrawing()
{
    return "http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing";
}
const char* qv_nsWordVML() { return "urn:schemas-microsoft-com:office:word"; }
const char* qv_nsOfficeMath() { return "http://schemas.openxmlformats.org/officeDocument/2006/math"; }
const char* qv_nsWordML2006() { return "http://schemas.microsoft.com/office/word/2006/wordml"; }
const char* qv_nsMarkupCompatibility() { return "http://schemas.openxmlformats.org/markup-compatibility/2006"; }

// Adjacent string literals are joined when compiled, so kind must itself be a literal:
// QV_REL_TYPE("image") ends in "/relationships/image".
#define QV_REL_TYPE(kind) "http://schemas.openxmlformats.org/officeDocument/2006/relationships/" kind

const char* qv_relTypeStyles() { return QV_REL_TYPE("styles"); }
const char* qv_relTypeFontTable() { return QV_REL_TYPE("fontTable"); }
const char* qv_relTypeTheme() { return QV_REL_TYPE("theme"); }
const char* qv_relTypeSettings() { return QV_REL_TYPE("settings"); }
const char* qv_relTypeWebSettings() { return QV_REL_TYPE("webSettings"); }
const char* qv_relTypeImage() { return QV_REL_TYPE("image"); }

#undef QV_REL_TYPE

// Without a writer nothing is declared. Call it before starting the element that is to carry the
// declarations, as the part writers do.
void qv_declareDocxNamespaces(QVXMLFileWriter* writer)
{
    if (!writer)
        return;
    writer->declareNamespace("w", qv_nsWordprocessingML());
    writer->declareNamespace("v", qv_nsVML());
    writer->declareNamespace("r", qv_nsOfficeRelationships());
    writer->declareNamespace("o", qv_nsOffice());
    writer->declareNamespace("wp", qv_nsWordprocessingDrawing());
    writer->declareNamespace("w10", qv_nsWordVML());
    writer->declareNamespace("m", qv_nsOfficeMath());
    writer->declareNamespace("wne", qv_nsWordML2006());
    writer->declareNamespace("mc", qv_nsMarkupCompatibility());
}

} // namespace qv
