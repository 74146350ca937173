// XML property lists: a `plist` element holding dict, array, key, string,
// integer, real, true, false, data and date elements, parsed with pugixml.
#include "foundation/plist/PlistReaders.h"

#include <pugixml.hpp>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale.h>

namespace qv::Plist::detail {
namespace {

// Reals are read in the C locale whatever locale the process runs in, so a
// GUI that switched to a decimal-comma locale still reads "6.5" as 6.5.
double parseReal(const char* text)
{
    // Created on the first call and kept for the life of the process, so reading many reals does
    // not allocate a locale each time.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return strtod_l(text, nullptr, cLocale);
}

// The text of the element's first child; empty when it has none.
const char* firstChildText(const pugi::xml_node& node)
{
    // pugixml's null node answers value() with an empty string, so an element such as <string/>
    // needs no check. The pointer belongs to the document and is valid only while that lives.
    return node.first_child().value();
}

// Returns `node` itself when it is an element, so callers pass next_sibling() to move on. The
// result is a null node at the end of the list, which ends their loops.
pugi::xml_node nextElement(pugi::xml_node node)
{
    while (node && node.type() != pugi::node_element)
        node = node.next_sibling();
    return node;
}

// Declared ahead because readDictionary and readNode call each other.
Object readNode(const pugi::xml_node& node, int depth);

Object readDictionary(const pugi::xml_node& node, int depth)
{
    Dictionary dictionary;
    // Each turn handles a key and its value. The body leaves keyNode on the value, so the step
    // expression moves to the next key.
    for (pugi::xml_node keyNode = nextElement(node.first_child()); keyNode;
         keyNode = nextElement(keyNode.next_sibling())) {
        if (std::strcmp(keyNode.name(), "key") != 0)
            throw Error("Plist: XML dictionary key expected but not found");
        const std::string key = firstChildText(keyNode);
        const pugi::xml_node valueNode = nextElement(keyNode.next_sibling());
        if (!valueNode)
            throw Error("Plist: XML dictionary value expected for key " + key + "but not found");
        // Two keys in a row mean the first has no value; without this test the second would be
        // reported as an unknown node type.
        if (std::strcmp(valueNode.name(), "key") == 0)
            throw Error("Plist: XML dictionary value expected for key " + key +
                        "but found another key node");
        // A repeated key keeps its last value.
        dictionary[key] = readNode(valueNode, depth + 1);
        keyNode = valueNode;
    }
    return Object(std::move(dictionary));
}

Object readNode(const pugi::xml_node& node, int depth)
{
    // The root has depth 0, so depth 512 is still read and 513 throws.
    if (depth > kMaxNestingDepth)
        throw Error("Plist: XML elements nested too deeply");
    const char* name = node.name();
    if (std::strcmp(name, "dict") == 0)
        return readDictionary(node, depth);
    if (std::strcmp(name, "array") == 0) {
        Array array;
        for (pugi::xml_node child = nextElement(node.first_child()); child;
             child = nextElement(child.next_sibling()))
            array.push_back(readNode(child, depth + 1));
        return Object(std::move(array));
    }
    if (std::strcmp(name, "string") == 0)
        return Object(String(firstChildText(node)));
    // strtoll stops at the first character that is no digit, gives 0 for empty text and clamps
    // values beyond its range.
    if (std::strcmp(name, "integer") == 0)
        return Object(static_cast<Integer>(std::strtoll(firstChildText(node), nullptr, 10)));
    if (std::strcmp(name, "real") == 0)
        return Object(parseReal(firstChildText(node)));
    if (std::strcmp(name, "true") == 0)
        return Object(true);
    if (std::strcmp(name, "false") == 0)
        return Object(false);
    if (std::strcmp(name, "data") == 0)
        return Object(decodeBase64(firstChildText(node)));
    if (std::strcmp(name, "date") == 0) {
        int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
        std::sscanf(firstChildText(node), "%4d-%2d-%2dT%2d:%2d:%2dZ", &year, &month, &day, &hour,
                    &minute, &second);
        Date date;
        // set takes month and day before the year, unlike the text: 2001-02-03T04:05:06Z becomes
        // set(2, 3, 2001, 4, 5, 6).
        date.set(month, day, year, hour, minute, second);
        return Object(date);
    }
    throw Error(std::string("Plist: XML unknown node type ") + name);
}

} // namespace

Object readXML(const char* data, size_t size)
{
    // Owns all nodes and their text, so it must live until readNode has returned.
    pugi::xml_document document;
    const pugi::xml_parse_result result = document.load_buffer(data, size);
    if (!result)
        throw Error(std::string("Plist: XML parsed with error ") + result.description());
    // Without a plist element, or with an empty one, this is a null node; its empty name matches
    // no type and readNode throws.
    const pugi::xml_node root = nextElement(document.child("plist").first_child());
    return readNode(root, 0);
}

} // namespace qv::Plist::detail
