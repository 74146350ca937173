/*
 * Gives the XML names the package writers put into their parts, each as a string literal that
 * lives as long as the program and that callers must not free.
 */
#include "convert/QVOfficeNamespaces.h"

namespace qv {

// A relationship type, not an element namespace: the value of qv_nsOfficeRelationships with
// "/worksheet" added.
const char* qv_nsWorksheetRelationship()
{
    return "http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet";
}

const char* qv_nsSpreadsheetML()
{
    return "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
}

const char* qv_nsDrawingML()
{
    return "http://schemas.openxmlformats.org/drawingml/2006/main";
}

const char* qv_nsCoreProperties()
{
    return "http://schemas.openxmlformats.org/package/2006/metadata/core-properties";
}

// Namespace names are compared character by character, so the closing slash belongs to the name.
const char* qv_nsDublinCore()
{
    return "http://purl.org/dc/elements/1.1/";
}

const char* qv_nsDCMIType()
{
    return "http://purl.org/dc/dcmitype/";
}

const char* qv_nsDCTerms()
{
    return "http://purl.org/dc/terms/";
}

const char* qv_nsPresentationML()
{
    return "http://schemas.openxmlformats.org/presentationml/2006/main";
}

const char* qv_nsOfficeRelationships()
{
    return "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
}

const char* qv_nsDocPropsVTypes()
{
    return "http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes";
}

const char* qv_nsXMLSchemaInstance()
{
    return "http://www.w3.org/2001/XMLSchema-instance";
}

} // namespace qv
