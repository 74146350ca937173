// Pieces of the core-properties part (docProps/core.xml) that the Word,
// Excel and PowerPoint packages write alike.
#pragma once

namespace qv {

class QVXMLFileWriter;

// Writes dcterms:created and dcterms:modified, both the current time in UTC
// ("%Y-%m-%dT%H:%M:%SZ", typed dcterms:W3CDTF). The dcterms and xsi
// namespaces must be declared and in scope.
void qv_writeCoreCreatedAndModified(QVXMLFileWriter* writer);

} // namespace qv
