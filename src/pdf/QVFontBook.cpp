#include "pdf/QVFontBook.h"

#include "foundation/QVObject.h"
#include "foundation/QVString.h"

#include <pugixml.hpp>

#include <cstddef>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace qv {

// The books' bytes, embedded at build time from src/pdf/data.
extern const unsigned char kFontBookPlist[];
extern const size_t kFontBookPlistSize;
extern const unsigned char kFontBookReplacePlist[];
extern const size_t kFontBookReplacePlistSize;

namespace {

Plist::Dictionary loadBook(const unsigned char* bytes, size_t size, const char* name)
{
    try {
        Plist::Object root;
        Plist::parseBuffer(reinterpret_cast<const char*>(bytes), static_cast<int64_t>(size), root);
        // Moved out of the parsed tree: a copy doubled the book's loading.
        if (auto* dictionary = Plist::obj_cast<Plist::Dictionary>(&root))
            return std::move(*dictionary);
        qv_log("Error, %s has no dictionary at its root", name);
    } catch (const Plist::Error& error) {
        qv_log("Error, %s: %s", name, error.what());
    }
    return {};
}

char asciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string lowerASCII(const std::string& text)
{
    std::string out = text;
    for (char& c : out)
        c = asciiLower(c);
    return out;
}

// The entry as the replacement lookup compares it: ASCII letters lower-cased,
// separators turned into blanks.
std::string foldedEntry(const std::string& entry)
{
    std::string out = lowerASCII(entry);
    for (char& c : out)
        if (c == '_' || c == '-' || c == ',' || c == '+' || c == '@')
            c = ' ';
    return out;
}

// Steps shared by both lookups; false when the name is not to be looked up.
bool acceptableName(const QVString* fontName)
{
    if (!fontName || fontName->characterLength() <= 1)
        return false;
    const std::string lower = lowerASCII(std::string(fontName->bytes, static_cast<size_t>(fontName->length)));
    if (lower.find("null") != std::string::npos) {
        qv_log("Error, srcFontNameA is null");
        return false;
    }
    return true;
}

QVString* newString(const std::string& text)
{
    return new QVString(static_cast<int>(text.size()), text.data());
}

} // namespace

const Plist::Dictionary& qv_fontBook()
{
    static const Plist::Dictionary book = [] {
        qv_log("Init static _qv_fontBook_");
        return loadBook(kFontBookPlist, kFontBookPlistSize, "FontBook.plist");
    }();
    return book;
}

const Plist::Dictionary& qv_fontBookReplace()
{
    static const Plist::Dictionary book = [] {
        qv_log("Init static _qv_fontBook_replace");
        return loadBook(kFontBookReplacePlist, kFontBookReplacePlistSize, "FontBook_Replace.plist");
    }();
    return book;
}

namespace {

pugi::xml_node nextElement(pugi::xml_node node)
{
    while (node && node.type() != pugi::node_element)
        node = node.next_sibling();
    return node;
}

// The entries of a plist dict element by their keys, in key order, a later
// entry of a key in place of an earlier one, as the book's parse keeps them;
// false for a dict the parse refuses (a value missing or a key out of place).
bool dictEntries(pugi::xml_node dict, std::map<std::string, pugi::xml_node>* entries)
{
    for (pugi::xml_node key = nextElement(dict.first_child()); key; key = nextElement(key.next_sibling())) {
        if (std::strcmp(key.name(), "key") != 0)
            return false;
        const pugi::xml_node value = nextElement(key.next_sibling());
        if (!value || std::strcmp(value.name(), "key") == 0)
            return false;
        (*entries)[key.first_child().value()] = value;
        key = value;
    }
    return true;
}

bool isElement(pugi::xml_node node, const char* name)
{
    return std::strcmp(node.name(), name) == 0;
}

// Every full, word and PostScript name of the catalogue with the full name it
// stands for. Read once straight from the book's XML, without building the
// whole parsed book; where two faces share a name, the first in the book's
// order (families, then faces, then the three names in that order) keeps it,
// as a scan of the parsed book would find it.
std::unordered_map<std::string, std::string> readStandardNames()
{
    std::unordered_map<std::string, std::string> names;
    pugi::xml_document document;
    if (!document.load_buffer(kFontBookPlist, kFontBookPlistSize))
        return names;
    const pugi::xml_node root = nextElement(document.child("plist").first_child());
    std::map<std::string, pugi::xml_node> families;
    if (!isElement(root, "dict") || !dictEntries(root, &families))
        return names;
    std::vector<std::pair<std::string, std::string>> found;
    for (const auto& [familyName, family] : families) {
        std::map<std::string, pugi::xml_node> faces;
        if (!isElement(family, "dict"))
            continue;
        if (!dictEntries(family, &faces))
            return names;
        for (const auto& [faceKey, face] : faces) {
            std::map<std::string, pugi::xml_node> fields;
            if (!isElement(face, "dict"))
                continue;
            if (!dictEntries(face, &fields))
                return names;
            const auto stringField = [&fields](const char* key) -> const char* {
                const auto field = fields.find(key);
                return field != fields.end() && isElement(field->second, "string")
                           ? field->second.first_child().value()
                           : nullptr;
            };
            const char* fullName = stringField("Full name");
            if (!fullName)
                continue;
            for (const char* key : {"Full name", "Word name", "PostScript name"})
                if (const char* value = stringField(key))
                    found.emplace_back(value, fullName);
        }
    }
    for (auto& [name, fullName] : found)
        names.emplace(std::move(name), std::move(fullName));
    return names;
}

const std::unordered_map<std::string, std::string>& standardNameIndex()
{
    static const std::unordered_map<std::string, std::string> index = readStandardNames();
    return index;
}

} // namespace

QVString* FontBook_FindStandardNameByFontName(const QVString* fontName)
{
    if (!acceptableName(fontName))
        return nullptr;
    const auto& index = standardNameIndex();
    if (index.empty()) {
        qv_log("Error, FontBook.plist is empty!");
        return nullptr;
    }
    const auto found = index.find(std::string(fontName->bytes, static_cast<size_t>(fontName->length)));
    return found == index.end() ? nullptr : newString(found->second);
}

QVString* FontBookReplace_FindReplaceNameByFontName(const QVString* fontName)
{
    if (!acceptableName(fontName))
        return nullptr;
    const Plist::Dictionary& book = qv_fontBookReplace();
    if (book.empty()) {
        qv_log("Error, FontBook_Replace.plist is empty!");
        return nullptr;
    }
    const std::string name(fontName->bytes, static_cast<size_t>(fontName->length));
    const std::string lower = lowerASCII(name);
    for (const auto& [key, entriesObject] : book) {
        const auto* entries = Plist::obj_cast<Plist::Array>(&entriesObject);
        if (!entries)
            continue;
        for (const Plist::Object& entryObject : *entries) {
            const auto* entry = Plist::obj_cast<Plist::String>(&entryObject);
            if (!entry)
                continue;
            bool matches = *entry == name;
            if (!matches) {
                const std::string folded = foldedEntry(*entry);
                matches = (folded.size() <= lower.size() && lower.find(folded) != std::string::npos) ||
                          (lower.size() <= folded.size() && folded.find(lower) != std::string::npos);
            }
            if (matches) {
                qv_log("找到可替换字体: %s", key.c_str());
                return newString(key);
            }
        }
    }
    qv_log("没有找到可替换字体: %s", name.c_str());
    return nullptr;
}

} // namespace qv
