#include "pdf/QVFontBook.h"

#include "foundation/QVObject.h"
#include "foundation/QVString.h"

#include <cstddef>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>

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

const std::string* stringValue(const Plist::Dictionary& face, const char* key)
{
    const auto it = face.find(key);
    return it == face.end() ? nullptr : Plist::obj_cast<Plist::String>(&it->second);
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

// Every full, word and PostScript name of the catalogue with the full name it
// stands for. Built once from the parsed book; where two faces share a name,
// the first in the book's order (families, then faces, then the three names
// in that order) keeps it, as a scan of the book would find it.
const std::unordered_map<std::string, std::string>& standardNameIndex()
{
    static const std::unordered_map<std::string, std::string> index = [] {
        std::unordered_map<std::string, std::string> names;
        for (const auto& [familyName, familyObject] : qv_fontBook()) {
            const auto* family = Plist::obj_cast<Plist::Dictionary>(&familyObject);
            if (!family)
                continue;
            for (const auto& [faceKey, faceObject] : *family) {
                const auto* face = Plist::obj_cast<Plist::Dictionary>(&faceObject);
                if (!face)
                    continue;
                const std::string* fullName = stringValue(*face, "Full name");
                if (!fullName)
                    continue;
                for (const char* key : {"Full name", "Word name", "PostScript name"})
                    if (const std::string* value = stringValue(*face, key))
                        names.emplace(*value, *fullName);
            }
        }
        return names;
    }();
    return index;
}

} // namespace

QVString* FontBook_FindStandardNameByFontName(const QVString* fontName)
{
    if (!acceptableName(fontName))
        return nullptr;
    if (qv_fontBook().empty()) {
        qv_log("Error, FontBook.plist is empty!");
        return nullptr;
    }
    const auto& index = standardNameIndex();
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
