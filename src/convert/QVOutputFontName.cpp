/*
 * Turns a PDF font into the name written to the output and its bold and italic flags.
 * qv_outputFontNames converts the PDF's name, strips the subset tag, chooses the face and reads
 * the style from both names. qv_outputFontName takes a face and cuts style words from a copy,
 * guided by the flags it is given. Cutting ignores ASCII case and follows the order of the word
 * tables.
 */
#include "convert/QVOutputFontName.h"

#include "convert/QVExporterShared.h"
#include "foundation/QVObject.h"
#include "foundation/QVString.h"
#include "pdf/GfxFontExtension.h"
#include "pdf/QVFontNameMapping.h"

#include <GfxFont.h>
#include <goo/GooString.h>

#include <cstring>
#include <vector>

namespace qv {

namespace {

const char* const kRegularWords[] = {" Regular", "Regular", "BookOS", " BookOS", "常规体"};
// Each cut changes the name the next word sees, so longer words stand before those they contain:
// with " Bold" tried first, "Some BoldOS" would end as "SomeOS".
const char* const kBoldWords[] = {" BoldOS", " BoldItalOS", " Bold", "_Bold", "-Bold", ".Bold",
                                  ",Bold",   "+Bold",       "@Bold", "Bold",  "粗体"};
// "Italic" comes before "Ital", which would otherwise leave "ic" behind.
const char* const kItalicWords[] = {" BoldItalOS", " BookItalOS", " ItalOS",  " Italic",  "_Italic",
                                    "-Italic",     ".Italic",     ",Italic",  "+Italic",  "@Italic",
                                    " Oblique",    "_Oblique",    "-Oblique", ".Oblique", ",Oblique",
                                    "+Oblique",    "@Oblique",    "Italic",   "Ital",     "Oblique",
                                    "斜体"};

// A subset tag: six capital letters and a plus sign.
constexpr size_t kSubsetTagLength = 7;

char asciiLower(char c)
{
    // Bytes above 0x7F pass unchanged, so the Chinese style words match only byte for byte.
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Position of needle in name at or after from, ignoring ASCII case; -1.
long findIgnoringCase(const char* name, size_t from, const char* needle)
{
    const size_t nameLength = std::strlen(name);
    const size_t needleLength = std::strlen(needle);
    if (needleLength == 0 || needleLength > nameLength)
        return -1;
    for (size_t i = from; i + needleLength <= nameLength; ++i) {
        size_t k = 0;
        while (k < needleLength && asciiLower(name[i + k]) == asciiLower(needle[k]))
            ++k;
        if (k == needleLength)
            return static_cast<long>(i);
    }
    return -1;
}

// Removes every occurrence of the word, resuming one character after each cut.
void cutWord(char* name, const char* word)
{
    const size_t wordLength = std::strlen(word);
    size_t from = 0;
    for (long at = findIgnoringCase(name, from, word); at >= 0; at = findIgnoringCase(name, from, word)) {
        char* cut = name + at;
        // The ranges can overlap, hence memmove; the extra byte carries the terminator along.
        std::memmove(cut, cut + wordLength, std::strlen(cut + wordLength) + 1);
        from = static_cast<size_t>(at) + 1;
        // A cut at the end puts from past the terminator: "ArialBold" without "Bold" has length 5,
        // and from is 6.
        if (from > std::strlen(name))
            break;
    }
}

template <size_t N>
void cutWords(char* name, const char* const (&words)[N])
{
    for (const char* word : words)
        cutWord(name, word);
}

bool hasSubsetTag(const std::string& name)
{
    // A name that is nothing but a tag, seven characters long, is kept, so stripping never turns a
    // non-empty name into an empty one.
    if (name.size() <= kSubsetTagLength || name[kSubsetTagLength - 1] != '+')
        return false;
    for (size_t i = 0; i + 1 < kSubsetTagLength; ++i) {
        if (name[i] < 'A' || name[i] > 'Z')
            return false;
    }
    return true;
}

} // namespace

std::string qv_fontNameWithoutSubsetTag(const std::string& name)
{
    return hasSubsetTag(name) ? name.substr(kSubsetTagLength) : name;
}

QVOutputFontNames qv_outputFontNames(const ::GfxFont& font, const GfxFontExtension* extension)
{
    QVOutputFontNames names;
    QVAutoreleaseScope pool;
    if (font.getName()) {
        const GooString name(*font.getName());
        // The converted string is autoreleased, so its bytes are copied before the pool ends; a
        // null result leaves pdfName empty.
        if (const QVString* converted = qv_stringFromGString(&name); converted && converted->bytes)
            names.pdfName.assign(converted->bytes, static_cast<size_t>(converted->length));
    }
    const std::string untagged = qv_fontNameWithoutSubsetTag(names.pdfName);
    const bool mapped = extension && extension->replaceFontName && !extension->replaceFontName->empty();
    // The text is measured and drawn in the installed face; the PDF's own
    // name only when the mapping found none (a symbol or mathematics font).
    names.face = mapped ? *extension->replaceFontName : !untagged.empty() ? untagged : std::string("Arial");
    // The mapping gives the family without its style words, so the style is
    // also read from the PDF's name.
    QVString* installed = mapped ? QVString::stringWithCString(extension->replaceFontName->c_str()) : nullptr;
    QVString* styleName = untagged.empty() ? nullptr : QVString::stringWithCString(untagged.c_str());
    names.bold = FontName_IsBold(installed) || FontName_IsBold(styleName);
    names.italic = FontName_IsItalic(installed) || FontName_IsItalic(styleName);
    return names;
}

void qv_cutFontStyleWords(char* name, bool bold, bool italic)
{
    if (!name)
        return;
    cutWords(name, kRegularWords);
    // With both flags set, "Arial BoldItalic" loses " Bold" here, then "Italic" below, and "Arial"
    // remains.
    if (bold)
        cutWords(name, kBoldWords);
    if (italic)
        cutWords(name, kItalicWords);
}

std::string qv_outputFontName(const std::string& face, bool bold, bool italic)
{
    // Cutting only shortens the text, so a buffer of the face's length plus the terminator is
    // enough.
    std::vector<char> name(face.begin(), face.end());
    name.push_back('\0');
    qv_cutFontStyleWords(name.data(), bold, italic);
    return std::string(name.data());
}

} // namespace qv
