// The scanner's font callback: maps each PDF font once to the name of an
// installed font and keeps the result in the font's extension record.
#include <Object.h>

#include <cctype>
#include <cstring>
#include <string>

#include <GfxFont.h>
#include <goo/GooString.h>

#include "foundation/QVCString.h"
#include "foundation/QVDictionary.h"
#include "foundation/QVObject.h"
#include "foundation/QVString.h"
#include "pdf/GfxFontExtension.h"
#include "pdf/QVFontBook.h"
#include "pdf/QVFontNameMapping.h"
#include "pdf/QVInstalledFonts.h"
#include "pdf/QVSymbolFaceText.h"
#include "pdf/XPDFScanner.h"

namespace qv {

namespace {

// The font books name the faces a Windows machine has. A face this machine
// lacks would be drawn by the reader in whatever its font matcher picks
// (often a wide sans face) while the text was measured for none: such a
// name gives way to an installed face of the same kind, which the text is
// then measured and drawn in alike.
std::string installedFaceFor(const std::string& name, bool isSerif, bool isFixedWidth)
{
    QVString* wanted = new QVString(static_cast<int>(name.size()), name.data());
    const bool present = SystemFont_IsFontNameExist(wanted, true);
    wanted->release();
    if (present)
        return name;
    // A face made with the same metrics as the lacking one keeps its line
    // breaks exactly.
    const std::string twin = SystemFont_InstalledMetricTwin(name);
    if (!twin.empty())
        return twin;
    static const char* const kMono[] = {"Liberation Mono", "DejaVu Sans Mono"};
    static const char* const kSerif[] = {"Liberation Serif", "DejaVu Serif"};
    static const char* const kSans[] = {"Liberation Sans", "DejaVu Sans"};
    const char* const* candidates = isFixedWidth ? kMono : isSerif ? kSerif : kSans;
    for (int i = 0; i < 2; ++i) {
        QVString* candidate = QVString::stringWithCString(candidates[i]);
        if (SystemFont_IsFontNameExist(candidate, true))
            return candidates[i];
    }
    return name;
}

// Words of family names (lower case, letters and digits only) that tell a
// face's design, tried in this order: fixed pitch, sans, serif. TeX's fonts
// and many others carry no serif flag, and their names are no standard
// face's.
const char* const kFixedPitchFamilies[] = {"mono", "cursor", "courier", "typewriter", "consol", "inconsolata",
                                           "menlo", "cmtt", "cmsltt", "cmitt", "cmtcsc", "sftt", "ectt", "tctt"};
const char* const kSansFamilies[] = {"sans", "heros", "helvetica", "arial", "nimbussan", "cmss", "lmss",
                                     "sfss", "ecss", "cmbright", "adventor", "avantgarde", "urwgothic",
                                     "centurygothic", "verdana", "tahoma", "calibri", "carlito", "arimo",
                                     "futura", "frutiger", "myriad", "segoe", "roboto", "ubuntu", "franklin",
                                     "univers"};
const char* const kSerifFamilies[] = {"serif",    "roman",   "times",     "termes",     "pagella", "bonum",
                                      "schola",   "palatino", "palladio", "bookman",    "schoolbook",
                                      "schlbk",   "p052",    "c059",      "century",    "garamond", "georgia",
                                      "cambria",  "caladea", "tinos",     "baskerville", "bodoni",  "caslon",
                                      "minion",   "charter", "utopia",    "libertin",   "antiqua", "cochineal",
                                      "crimson",  "didot",   "cmr",       "cmsl",       "cmbx",    "cmb",
                                      "cmti",     "cmcsc",   "cmu",       "cmfib",      "cmdunh",  "lmr",
                                      "ecrm",     "ecti",    "ecbx",      "ecsl",       "eccc",    "sfrm",
                                      "sfti",     "sfbx",    "sfsl",      "sfcc"};

enum class FontDesign { Unknown, Serif, Sans, FixedPitch };

FontDesign designFromName(const std::string& name)
{
    std::string folded;
    for (unsigned char c : name)
        if (std::isalnum(c))
            folded.push_back(static_cast<char>(std::tolower(c)));
    const auto holdsAny = [&folded](const auto& words) {
        for (const char* word : words)
            if (folded.find(word) != std::string::npos)
                return true;
        return false;
    };
    if (holdsAny(kFixedPitchFamilies))
        return FontDesign::FixedPitch;
    if (holdsAny(kSansFamilies))
        return FontDesign::Sans;
    if (holdsAny(kSerifFamilies))
        return FontDesign::Serif;
    return FontDesign::Unknown;
}

bool isValidUTF8(const std::string& text)
{
    size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        int extra = 0;
        uint32_t code = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
            code = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            code = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            code = c & 0x07;
        } else {
            return false;
        }
        if (i + extra >= text.size())
            return false;
        for (int k = 1; k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (next & 0x3F);
        }
        if ((extra == 2 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))) ||
            (extra == 3 && (code < 0x10000 || code > 0x10FFFF)))
            return false;
        i += extra + 1;
    }
    return true;
}

// A font name's bytes as UTF-8: kept when they are UTF-8, else read as
// Latin-1 so that no name is lost.
std::string fontNameAsUTF8(const std::string& bytes)
{
    if (isValidUTF8(bytes))
        return bytes;
    std::string text;
    for (unsigned char c : bytes) {
        if (c < 0x80) {
            text += static_cast<char>(c);
        } else {
            text += static_cast<char>(0xC0 | (c >> 6));
            text += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return text;
}

// A new QVString of the text, or null for an empty text.
QVString* newStringOrNull(const std::string& text)
{
    return text.empty() ? nullptr : new QVString(static_cast<int>(text.size()), text.data());
}

std::string stringOf(const QVString* text)
{
    return text && text->bytes ? std::string(text->bytes, static_cast<size_t>(text->length)) : std::string();
}

// Whether the font is a Symbol face whose Unicode map gives its glyphs'
// private-use codes U+F020 to U+F0FF, which the scanner reads as the signs
// they stand for (QVSymbolFaceText.h).
bool readsSymbolPrivateUse(const GfxFont& font, GfxFontExtension& extension, const std::string& name)
{
    if (!qv_isSymbolEncodingFaceName(name))
        return false;
    const std::vector<GfxFontExtension::MappedCode>* codes = extension.mappedCodes(font);
    if (!codes)
        return false;
    for (const GfxFontExtension::MappedCode& code : *codes)
        if (code.length == 1 && qv_symbolFaceCharacter(code.unicode[0]) != 0)
            return true;
    return false;
}

} // namespace

std::string XPDFScanner_PrepareFontName(const std::string& name, std::string* baseFontName)
{
    std::string prepared = name;
    const size_t plus = prepared.find('+');
    if (plus != std::string::npos)
        prepared.erase(0, plus + 1);
    if (baseFontName)
        *baseFontName = prepared;
    const size_t dash = prepared.rfind('-');
    if (dash != std::string::npos) {
        const std::string tail = prepared.substr(dash + 1);
        bool digitsOnly = true;
        for (char c : tail)
            digitsOnly = digitsOnly && c >= '0' && c <= '9';
        if (digitsOnly)
            prepared.erase(dash);
    }
    std::string result;
    for (char c : prepared) {
        if (c == '*')
            continue;
        result += c == '-' ? ' ' : c;
    }
    return result;
}

void XPDFScanner::xpdf_callBack_didScanFont(GfxStateExtension*, GfxFont* font, float)
{
    if (!font)
        return;
    GfxFontExtension& extension = fontExtensionTable()->extensionFor(*font, m_xref);
    if (extension.replaceFontName)
        return;

    // The font's name: the embedded font program's name when that is longer
    // than one byte, the PDF's name otherwise, "Null" without either.
    const GooString* embedded = font->getEmbeddedFontName();
    const std::string embeddedBytes = embedded ? embedded->toStr() : std::string();
    std::string name = font->getName() ? *font->getName() : std::string();
    if (name.empty())
        name = embeddedBytes.empty() ? "Null" : embeddedBytes;
    else if (embeddedBytes.size() > 1)
        name = embeddedBytes;

    std::string fontName = fontNameAsUTF8(name);
    const std::string embeddedName = fontNameAsUTF8(embeddedBytes);
    std::string baseFontName;
    bool haveBaseFontName = false;
    if (!fontName.empty()) {
        fontName = XPDFScanner_PrepareFontName(fontName, &baseFontName);
        haveBaseFontName = true;
    }
    if (!embeddedName.empty()) {
        if (!haveBaseFontName && !fontName.empty()) {
            baseFontName = fontName;
            haveBaseFontName = true;
        }
        const std::string preparedEmbedded = XPDFScanner_PrepareFontName(embeddedName, nullptr);
        if (!preparedEmbedded.empty())
            fontName = preparedEmbedded;
    }
    extension.mappedFontName = fontName;

    // A bold or slanted face of Computer Modern is mapped as the regular
    // face of its family (a bold heading keeps the serif of the text), and
    // its style comes from its name where the descriptor says nothing.
    const TeXFaceStyle texStyle = TeXFace_StyleFromName(fontName);
    if (!texStyle.regularName.empty()) {
        fontName = texStyle.regularName;
        if (haveBaseFontName)
            baseFontName = texStyle.regularName;
    }

    QVString* fontNameString = newStringOrNull(fontName);
    if (QVString* standard = FontBook_FindStandardNameByFontName(fontNameString)) {
        std::string standardName = stringOf(standard);
        standard->release();
        if (standardName == "Courier")
            standardName = "Courier New";
        fontName = standardName;
        extension.mappedFontName = fontName;
        extension.replaceFontName = fontName;
        qv_release(fontNameString);
        fontNameString = newStringOrNull(fontName);
    }

    int32_t flags = extension.flags;
    bool isBold = (flags & kFontFlagBold) != 0 || texStyle.bold;
    bool isItalic = (flags & kFontFlagItalic) != 0 || texStyle.slanted;
    bool isFixedWidth = (flags & kFontFlagFixedWidth) != 0;
    bool isSerif = (flags & kFontFlagSerif) != 0;
    // The face's design (serif, sans, fixed pitch) from the font descriptor's
    // own flags, its widths and what its names tell, so that an unknown face
    // takes a face of its own design: never a serif face a sans one.
    if (extension.dictionaryFixedPitch >= 0)
        isFixedWidth = extension.dictionaryFixedPitch == 1;
    FontDesign design = designFromName(fontName);
    if (design == FontDesign::Unknown)
        design = designFromName(embeddedName);
    if (design == FontDesign::FixedPitch)
        isFixedWidth = true;
    else if (design != FontDesign::Unknown)
        isSerif = design == FontDesign::Serif;
    bool isAllCap = (flags & kFontFlagAllCaps) != 0;
    bool usedStyleRules = false;
    QVString* baseFontNameString = haveBaseFontName ? new QVString(static_cast<int>(baseFontName.size()),
                                                                   baseFontName.data())
                                                    : nullptr;
    QVString* embeddedNameString = newStringOrNull(texStyle.regularName.empty() ? embeddedName
                                                                                : texStyle.regularName);
    QVString* replacement =
        FontBookReplace_FindReplaceNameByFont(fontNameString, &isBold, &isItalic, &isFixedWidth, &isSerif,
                                              &isAllCap, baseFontNameString, embeddedNameString, &usedStyleRules);

    if (usedStyleRules && replacement) {
        std::string localized;
        if (QVObject* cached = fontNameString ? fontCache->objectForKey(fontNameString) : nullptr)
            localized = stringOf(static_cast<QVString*>(cached));
        if (localized.empty()) {
            QVString* answer = nullptr;
            switch (extension.getFontLanguage(*font)) {
            case kFontLanguageChineseSimplified:
                answer = LocalizedFont_ChineseSimplified(replacement);
                break;
            case kFontLanguageChineseTraditional:
                answer = LocalizedFont_ChineseTraditional(replacement);
                break;
            case kFontLanguageKorean:
                answer = LocalizedFont_Korean(replacement);
                break;
            case kFontLanguageJapanese:
                answer = LocalizedFont_Japanese(replacement);
                break;
            default:
                break;
            }
            localized = stringOf(answer);
        }
        if (!localized.empty()) {
            replacement->release();
            replacement = new QVString(static_cast<int>(localized.size()), localized.data());
            if (!fontName.empty())
                fontCache->setStringForKey(localized.c_str(), fontName.c_str());
        }
    }

    // A Symbol face read through its private-use codes gives text in
    // Unicode signs, which a face of the Symbol encoding draws as other
    // glyphs ("×", U+00D7, as the Symbol byte D7, a dot): that text is set
    // in the serif face the Symbol face's letters are drawn after.
    const bool symbolPrivateUse = readsSymbolPrivateUse(*font, extension, name);
    if (symbolPrivateUse) {
        isSerif = true;
        isFixedWidth = false;
    }
    const auto setBit = [&flags](bool on, int32_t bit) { flags = on ? (flags | bit) : (flags & ~bit); };
    setBit(isBold, kFontFlagBold);
    setBit(isItalic, kFontFlagItalic);
    setBit(isFixedWidth, kFontFlagFixedWidth);
    setBit(isSerif, kFontFlagSerif);
    setBit(isAllCap, kFontFlagAllCaps);
    extension.flags = flags;

    if (replacement) {
        extension.replaceFontName = stringOf(replacement);
        replacement->release();
    }
    if (symbolPrivateUse)
        extension.replaceFontName = "Times New Roman";
    if (extension.replaceFontName && !extension.replaceFontName->empty()) {
        const int32_t language = extension.getFontLanguage(*font);
        const bool cjk = language >= kFontLanguageChineseSimplified && language <= kFontLanguageJapanese;
        // A family of the standard faces (Times, Helvetica, Nimbus Roman,
        // Calibri...) is named by its standard face in every weight and
        // slant, so that a reader elsewhere draws it in the face the PDF
        // used; this machine measures it with the face of the same metrics.
        const std::string standard = cjk ? std::string() : SystemFont_StandardFaceWithMetricTwin(fontName);
        if (!standard.empty())
            extension.replaceFontName = standard;
        else if (!cjk)
            extension.replaceFontName = installedFaceFor(*extension.replaceFontName, isSerif, isFixedWidth);
    }
    qv_release(fontNameString);
    qv_release(baseFontNameString);
    qv_release(embeddedNameString);
}

} // namespace qv
