/*
 * Stamps a document's creation and modification with one clock reading, so both elements carry the
 * same text.
 */
#include "convert/QVOfficeCoreProperties.h"

#include "convert/QVOfficeNamespaces.h"
#include "foundation/QVXMLFileWriter.h"

#include <ctime>

namespace qv {

void qv_writeCoreCreatedAndModified(QVXMLFileWriter* writer)
{
    char stamp[64] = "";
    const std::time_t now = std::time(nullptr);
    std::tm utc {};
    // Should the conversion to UTC fail, stamp stays empty and both elements are still written,
    // without text.
    if (gmtime_r(&now, &utc))
        std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);
    const char* dcterms = qv_nsDCTerms();
    for (const char* name : {"created", "modified"}) {
        writer->startElementNS(dcterms, name);
        writer->writeAttributeNS(qv_nsXMLSchemaInstance(), "type", "dcterms:W3CDTF");
        writer->writeCharacters(stamp);
        writer->endElementNS(dcterms, name);
    }
}

} // namespace qv
