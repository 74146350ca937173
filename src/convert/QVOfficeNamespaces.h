// Namespace names of Office Open XML (ECMA-376, transitional), Dublin Core
// and XML Schema that the package writers share.
#pragma once

namespace qv {

const char* qv_nsWorksheetRelationship();
const char* qv_nsSpreadsheetML();
const char* qv_nsDrawingML();
const char* qv_nsCoreProperties();
const char* qv_nsDublinCore();
const char* qv_nsDCMIType();
const char* qv_nsDCTerms();
const char* qv_nsPresentationML();
const char* qv_nsOfficeRelationships();
const char* qv_nsDocPropsVTypes();
const char* qv_nsXMLSchemaInstance();

} // namespace qv
