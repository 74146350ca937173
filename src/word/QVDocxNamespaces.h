// Namespace names of the WordprocessingML document and its page files, and
// the declaration of the nine namespaces they use on an XML writer.
#pragma once

namespace qv {

class QVXMLFileWriter;

const char* qv_nsWordprocessingML();
const char* qv_nsVML();
const char* qv_nsOffice();
const char* qv_nsWordprocessingDrawing();
const char* qv_nsWordVML();
const char* qv_nsOfficeMath();
const char* qv_nsWordML2006();
const char* qv_nsMarkupCompatibility();

// Relationship type URIs of document.xml's relationships: the
// officeDocument relationships namespace, "/" and the kind ("styles",
// "fontTable", "theme", "settings", "webSettings", "image").
const char* qv_relTypeStyles();
const char* qv_relTypeFontTable();
const char* qv_relTypeTheme();
const char* qv_relTypeSettings();
const char* qv_relTypeWebSettings();
const char* qv_relTypeImage();

// Declares w, v, r, o, wp, w10, m, wne and mc, in this order.
void qv_declareDocxNamespaces(QVXMLFileWriter* writer);

} // namespace qv
