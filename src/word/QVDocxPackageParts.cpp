// The last look at word/document.xml before it is zipped. Page files are
// written by many writers and appended raw, so the package parses the whole
// part once here: a part that is not well-formed fails the package instead
// of reaching the archive. The property writers and the run text writer put
// elements in the schema's order and mark preserved blanks themselves, so the
// part is left exactly as written.
#include "word/QVDocxPackage.h"

#include "foundation/QVString.h"
#include "word/QVDocxNamespaces.h"

#include <pugixml.hpp>

#include <cstring>
#include <string>
#include <string_view>

namespace qv {

namespace {

// Whether the root declares the WordprocessingML namespace.
bool declaresWordNamespace(const pugi::xml_node& root)
{
    const char* w = qv_nsWordprocessingML();
    for (pugi::xml_attribute attribute = root.first_attribute(); attribute; attribute = attribute.next_attribute()) {
        if (std::strcmp(attribute.value(), w) != 0)
            continue;
        const std::string_view name = attribute.name();
        if (name == "xmlns" || name.substr(0, 6) == "xmlns:")
            return true;
    }
    return false;
}

} // namespace

bool qv_checkDocxDocumentPart(const QVString* path, std::string* problem)
{
    if (!path || !path->bytes)
        return false;
    pugi::xml_document document;
    const pugi::xml_parse_result parsed = document.load_file(path->bytes, pugi::parse_minimal, pugi::encoding_utf8);
    if (!parsed) {
        if (problem)
            *problem = std::string(parsed.description()) + " at byte " + std::to_string(parsed.offset);
        return false;
    }
    if (!declaresWordNamespace(document.document_element())) {
        if (problem)
            *problem = "the root declares no WordprocessingML namespace";
        return false;
    }
    return true;
}

} // namespace qv
