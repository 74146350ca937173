/*
 * Picks a font to stand in for a PDF font, going by names alone. The mapping tries the installed
 * fonts, then the replacement book, and only then keyword tests, whose style flags select one of a
 * few standard faces. The localized lookups take such a standard name on to a Chinese, Korean or
 * Japanese font, through one table per language that is built at the first call and kept. The TeX
 * face parser stands apart from both and touches no font list. Names from the mapping belong to
 * the caller, while those from the localized lookups do not.
 */
#include "pdf/QVFontNameMapping.h"

#include "foundation/QVDictionary.h"
#include "foundation/QVObject.h"
#include "foundation/QVString.h"
#include "pdf/QVFontBook.h"
#include "pdf/QVInstalledFonts.h"

#include <cctype>
#include <cstring>
#include <initializer_list>
#include <mutex>

namespace qv {

namespace {

// True when any word occurs in the ASCII-lower-cased name.
bool nameContainsAny(const QVString* name, std::initializer_list<const char*> words)
{
    // Null and empty names contain no word, so the keyword tests can be called without checking
    // the name first.
    if (!name || name->length <= 0 || name->characterLength() <= 0)
        return false;
    // The lowered copy is used only inside this scope and must not be handed out of it.
    QVAutoreleaseScope scope;
    const QVString* lower = name->lowercaseString();
    if (!lower) {
        qv_log("Error, lowercaseString: %s", name->bytes);
        return false;
    }
    // Words match anywhere in the name, not only at word borders, so "hei" is found in SimHei.
    // They must be written in lower case here, since only the name is lowered.
    for (const char* word : words)
        if (lower->containsCString(word))
            return true;
    return false;
}

bool hasCharacters(const QVString* name)
{
    return name && name->length > 0 && name->characterLength() >= 1;
}

// Takes over the caller's reference: an empty answer is released here, so the pointer passed in
// must not be used afterwards.
QVString* nonEmptyOrNull(QVString* answer)
{
    if (answer && answer->length <= 0) {
        answer->release();
        return nullptr;
    }
    return answer;
}

// Whether the name holds a word of a sans family's name, among them those
// whose regular weight is named Roman.
bool namesSansFamily(const QVString* name)
{
    // "sans" also settles names such as Microsoft Sans Serif, which FontName_IsSerif would accept
    // because of "serif".
    return nameContainsAny(name, {"helvetica", "tahoma", "verdana", "hei", "sans", "univers", "frutiger", "avenir",
                                  "myriad", "optima", "arial", "grotesk", "syntax"});
}

bool installedExactly(const char* faceName)
{
    QVString name(-1, faceName);
    return SystemFont_IsFontNameExist(&name, true);
}

// ---------------------------------------------------------------------------
// Localized names

// Keys of the four standard-font rows.
const char* const kRowKeys0[] = {"Courier", "Courier New", nullptr};
const char* const kRowKeys1[] = {"Consolas", nullptr};
const char* const kRowKeys2[] = {"Arial", "Arial Unicode", "Arial Unicode MS", "Arial Narrow", "Arial Black", nullptr};
const char* const kRowKeys3[] = {"Times", "Times Roman", "Times New Roman", nullptr};
// The row index ties these keys to the rows of every LocalizedFontTable, so both must keep the
// same order. The keys include all the faces the style rules can choose; a face added there needs
// a key here, or the localized lookup answers with an unrelated entry.
const char* const* const kRowKeys[4] = {kRowKeys0, kRowKeys1, kRowKeys2, kRowKeys3};

// In this and the following lists the candidates stand in order of preference. The first one
// installed serves the whole row, and the null pointer ends the list.
const char* const kSC0[] = {"SimSun", "FZSongK-GBK", "Source Han Mono", nullptr};
const char* const kSC1[] = {"SimHei", "Sarasa Mono SC", "Noto Sans Mono CJK", nullptr};
const char* const kSC2[] = {"Microsoft YaHei", "DengXian", "PingFang SC", "Source Han Sans SC", nullptr};
const char* const kSC3[] = {"FangSong", "FangSong_GB2312", "STSong", "STFangsong", "FZShuSong-Z01", "KaiTi",
                            "KaiTi_GB2312", nullptr};
const char* const kTC0[] = {"MingLiU Fixed-Width", "Source Han Mono", nullptr};
const char* const kTC1[] = {"Sarasa Mono TC", "Noto Sans Mono CJK", nullptr};
const char* const kTC2[] = {"Microsoft JhengHei", "PingFang TC", "Source Han Sans TC", nullptr};
const char* const kTC3[] = {"DFKai-SB", "MingLiU", "PMingLiU", "Kaiu", "Source Han Serif TC", "MingLiU_HKSCS", nullptr};
const char* const kKO0[] = {"BatangChe", "GungsuhChe", nullptr};
const char* const kKO1[] = {"Nanum Gothic Coding", "D2Coding", nullptr};
const char* const kKO2[] = {"Malgun Gothic", "Noto Sans CJK", "Apple SD Gothic Neo", nullptr};
const char* const kKO3[] = {"Batang", "Nanum Myeongjo", "Gungsuh", nullptr};
const char* const kJA0[] = {"IPA Mincho", "MS Mincho Monospace", nullptr};
const char* const kJA1[] = {"Noto Sans Mono CJK", "Source Han Code JP", nullptr};
const char* const kJA2[] = {"Yu Gothic", "Hiragino Sans", "Noto Sans CJK", nullptr};
const char* const kJA3[] = {"MS Mincho", "Hiragino Mincho", "Noto Serif CJK", nullptr};

// Handed out without a test of whether it is installed.
const char* const kLastResortFont = "Microsoft JhengHei";

QVString* localizedName(const LocalizedFontTable& table, std::once_flag& once, QVDictionary*& dictionary,
                        const QVString* standardName)
{
    // Threads that arrive during the first call wait until the table is complete. It is not built
    // again, so fonts installed later do not change the answers of a running process.
    std::call_once(once, [&] { dictionary = LocalizedFont_BuildTable(table); });
    if (dictionary && dictionary->count() > 0) {
        QVObject* value = standardName ? dictionary->objectForKey(standardName) : nullptr;
        if (!value) {
            // A null name or one without a key takes the first entry the enumeration yields: some
            // installed font of the language is preferred to the last resort.
            dictionary->enumerateKeysAndObjects([&value](QVString*, QVObject* object, bool* stop) {
                value = object;
                *stop = true;
            });
        }
        if (auto* name = dynamic_cast<QVString*>(value))
            return name;
    }
    // Reached when no candidate of the table is installed. Autoreleasing makes this answer like
    // the one above, a name the caller must not release.
    auto* fallback = new QVString(-1, kLastResortFont);
    fallback->autorelease();
    return fallback;
}

} // namespace

const LocalizedFontTable kLocalizedFontsChineseSimplified = {{kSC0, kSC1, kSC2, kSC3}};
const LocalizedFontTable kLocalizedFontsChineseTraditional = {{kTC0, kTC1, kTC2, kTC3}};
const LocalizedFontTable kLocalizedFontsKorean = {{kKO0, kKO1, kKO2, kKO3}};
const LocalizedFontTable kLocalizedFontsJapanese = {{kJA0, kJA1, kJA2, kJA3}};

// ---------------------------------------------------------------------------
// Keyword tests

bool FontName_IsAllCap(const QVString* name)
{
    // "cap" already covers "capitals"; "cmcsc" is needed because CMCSC10 does not contain it.
    return nameContainsAny(name, {"cap", "capitals", "cmcsc"});
}

bool FontName_IsBold(const QVString* name)
{
    // Medium weights count as bold. Short codes such as "-bd" and "-md" keep their hyphen so that
    // the same letters inside a word do not match.
    return nameContainsAny(name, {"bold", "-bd", "-md", "-medi", "medi", "cmbx", "-med", ".b", "medium", "w7", "w8",
                                  "w9", "w10", "w12", "heavy", "black", "_rz", "_rzi", "_rb", "_rbo", "_mb", "_mbo",
                                  "linbiolinumtb", "linliolinumtb", "linlibertinetb", "cmbx10", "cmssbx10", "blk",
                                  "-blk"});
}

bool FontName_IsItalic(const QVString* name)
{
    // Codes such as "-boldit" are spelled out because a bare "it" would match inside many ordinary
    // words. "_rbo" and "_mbo" are in the bold list too, so those names count as both. The Chinese
    // word is compared as UTF-8 bytes, which ASCII lowering leaves alone.
    return nameContainsAny(name, {"italic", ".i", "blackadderitc", "ital", "cmti", "oblique", "-lightit",
                                  "-mediumit", "-blackit", "-blackobl", "-heavyit", "-boldit", "-boldobl", "-ltobl",
                                  "-bdit", "-blkit", "_ri", "_rbo", "_mo", "_mbo", "reguital", "linbiolinumti",
                                  "linlibertineti", "-hvit", "斜"});
}

bool FontName_IsSerif(const QVString* name)
{
    // The typewriter words "cmtt", "ectt" and "lmtt" count as serif, so a font of that name
    // already flagged as fixed width is mapped to Courier New rather than Consolas.
    return nameContainsAny(name, {"roman", "serif", "times", "cmtt", "ectt", "lmtt", "cmmi", "cmti", "literata",
                                  "cmbx", "cmcsc", "cmr", "ecr", "lmr", "cmsy", "nimbusrom", "advt", "advp",
                                  "urwpalladio", "bembo", "linbiolinum", "minion", "song", "linlibertine"});
}

bool FontName_IsFixedWidth(const QVString* name)
{
    return nameContainsAny(name, {"mono", "monl", "monospaced", "courier", "consolas", "monaco", "source", "code",
                                  "hack", "typewriter", "terminal", "anonymous", "lagiraffa", "nicolatte", "varino",
                                  "unifont", "sazanami", "looper", "typeface"});
}

bool FontName_IsExtraBold(const QVString* name)
{
    // Besides weights this lists display faces whose names say nothing of their heaviness. The
    // mapping asks only once a font has turned out neither fixed width nor serif.
    return nameContainsAny(name, {"extrabold", "extra-bold", "w8", "w9", "w10", "w12", "wide", "impact", "istanbul",
                                  "bermuda", "stencil", "ravie", "playbill", "broadway", "haettenschweiler",
                                  "jokerman", "germany", "forte", "magneto", "caiyu", "pingfang", "elephant", "heavy",
                                  "propaganda", "粗"});
}

bool FontName_IsNarrow(const QVString* name)
{
    // Asked after FontName_IsExtraBold, so "playbill" and "haettenschweiler", which are in both
    // lists, never lead the mapping to Arial Narrow.
    return nameContainsAny(name, {"narrow", "nrw", "condensed", "compressed", "cond", "miso", "niagara", "palace",
                                  "playbill", "onyx", "haettenschweiler", "窄"});
}

// ---------------------------------------------------------------------------
// TeX faces

namespace {

// The style codes of Computer Modern and Latin Modern face names (the
// letters between "cm" or "lm" and the design size), with the family of
// their regular face ("" where a face is mapped as itself). Math italic
// (MI) counts as upright: its digits and punctuation are, and slanting the
// whole face splits formulas into runs that set wider than the page.
struct TeXStyleCode {
    // Lower case and without the design size, because it is compared with the letters cut from a
    // lowered name.
    const char* code;
    bool bold;
    bool slanted;
    // Also in lower case; TeXFace_StyleFromName turns it into capitals when it builds the regular
    // face's name.
    const char* family;
};

// Codes are compared whole, so "bx" does not catch "bxti" and the order of the entries does not
// matter.
const TeXStyleCode kTeXStyleCodes[] = {
    {"r", false, false, ""},      {"b", true, false, "r"},      {"bx", true, false, "r"},
    {"bxsl", true, true, "r"},    {"bxti", true, true, "r"},    {"sl", false, true, "r"},
    {"ti", false, true, "r"},     {"ss", false, false, ""},     {"ssbx", true, false, "ss"},
    {"ssdc", true, false, "ss"},  {"ssi", false, true, "ss"},   {"tt", false, false, ""},
    {"sltt", false, true, "tt"},  {"itt", false, true, "tt"},   {"mi", false, false, ""},
    {"mib", true, false, ""},      {"bsy", true, false, ""},     {"csc", false, false, ""},
    // Latin Modern's own codes (its font files): italic, oblique, bold
    // italic and oblique, sans bold oblique and demi condensed, typewriter
    // italic and oblique.
    {"ri", false, true, ""},      {"ro", false, true, ""},      {"bxi", true, true, ""},
    {"bxo", true, true, ""},      {"sso", false, true, ""},     {"ssbo", true, true, ""},
    {"ssdo", true, true, ""},     {"tti", false, true, ""},     {"tto", false, true, ""},
};

// Changes only A to Z, whatever the locale, so the bytes of UTF-8 characters stay intact.
std::string lowerASCIIOf(const std::string& text)
{
    std::string lower = text;
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

} // namespace

TeXFaceStyle TeXFace_StyleFromName(const std::string& name)
{
    TeXFaceStyle style;
    // A subset prefix is cut off at the first plus sign: ABCDEF+CMBX10 is read as cmbx10.
    const size_t plus = name.find('+');
    const std::string lower = lowerASCIIOf(plus == std::string::npos ? name : name.substr(plus + 1));
    if (lower.size() < 3 || (lower.compare(0, 2, "cm") != 0 && lower.compare(0, 2, "lm") != 0))
        return style;
    const bool computerModern = lower[0] == 'c';

    // Latin Modern by its PostScript names: LMRoman10-Bold,
    // LMRomanSlant10-Regular, LMSansDemiCond10-Regular, LMMono10-Italic.
    if (!computerModern) {
        // Weight and slant are searched for in the whole name, so LMSansDemiCond10-Regular is bold
        // because of "demi". No regular name is set for these faces.
        for (const char* family : {"lmroman", "lmsans", "lmmono", "lmmath"}) {
            if (lower.compare(0, std::strlen(family), family) != 0)
                continue;
            style.isTeXFace = true;
            style.bold = lower.find("bold") != std::string::npos || lower.find("demi") != std::string::npos;
            style.slanted = lower.find("slant") != std::string::npos || lower.find("oblique") != std::string::npos
                || lower.find("italic") != std::string::npos;
            return style;
        }
    }

    // cm or lm, the style code, the design size and nothing else.
    size_t end = 2;
    // Splits cmbxti10 into the code "bxti" and the size "10".
    while (end < lower.size() && lower[end] >= 'a' && lower[end] <= 'z')
        ++end;
    const std::string code = lower.substr(2, end - 2);
    const std::string size = lower.substr(end);
    // A missing size or anything after the digits rules the name out, so cmr10-bold is not taken
    // for a TeX face.
    if (code.empty() || size.empty() || size.size() > 3
        || size.find_first_not_of("0123456789") != std::string::npos)
        return style;
    for (const TeXStyleCode& entry : kTeXStyleCodes) {
        if (code != entry.code)
            continue;
        style.isTeXFace = true;
        style.bold = entry.bold;
        style.slanted = entry.slanted;
        // CMBXTI10 has the family "r" and gets CMR10, and CMSSBX10 gets CMSS10: the design size is
        // carried over. A Latin Modern face or one mapped as itself gets no regular name here.
        if (computerModern && entry.family[0] != '\0') {
            style.regularName = "CM";
            for (const char* c = entry.family; *c; ++c)
                style.regularName += static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
            style.regularName += size;
        }
        return style;
    }
    // The name has the right shape but its code is not in the table, as with cmsy10, so the style
    // is returned as it was constructed.
    return style;
}

// ---------------------------------------------------------------------------
// The mapping

QVString* FontBookReplace_FindReplaceNameByFont(const QVString* fontName, bool* isBold, bool* isItalic,
                                                bool* isFixedWidth, bool* isSerif, bool* isAllCap,
                                                const QVString* baseFontName, const QVString* embeddedFontName,
                                                bool* usedStyleRules)
{
    // A font that is installed needs no substitute. On this return and the next one the style
    // flags and *usedStyleRules are left untouched, so the caller must set them beforehand.
    if (QVString* installed = SystemFont_FindFullNameForFontName(fontName, false))
        return installed;

    // The first name with an entry in the book wins. Null and one-character names are refused by
    // the lookup itself, and an empty answer moves on to the next name.
    for (const QVString* name : {fontName, baseFontName, embeddedFontName})
        if (QVString* replacement = nonEmptyOrNull(FontBookReplace_FindReplaceNameByFontName(name)))
            return replacement;

    // The flags are both input and output, and their pointers must not be null. One that is
    // already true stays so, and the base font name can only add to it; isSerif alone can also be
    // cleared.
    if (!*isAllCap)
        *isAllCap = FontName_IsAllCap(baseFontName);
    if (!*isBold)
        *isBold = FontName_IsBold(baseFontName);
    if (!*isItalic)
        *isItalic = FontName_IsItalic(baseFontName);
    // A sans family stays sans whatever its name or flags say otherwise:
    // Helvetica, Univers, Frutiger and Avenir call their regular weight
    // "Roman" (HelveticaNeueLTStd-Roman), which reads as a serif word.
    if (namesSansFamily(baseFontName))
        *isSerif = false;
    else if (!*isSerif)
        *isSerif = FontName_IsSerif(baseFontName);
    if (!*isFixedWidth)
        *isFixedWidth = FontName_IsFixedWidth(baseFontName);

    // Symbol and math fonts get null instead of a text face, which would show letters in place of
    // their signs. The style flags have been filled in by now, but *usedStyleRules has not been
    // set.
    if (hasCharacters(baseFontName)) {
        if (nameContainsAny(baseFontName, {"symbol", "wingdings", "webdings", "monotype sorts", "mt extra",
                                           "dingbats", "marlett"}))
            return nullptr;
        if (nameContainsAny(baseFontName, {"cambria math", "latin modern math", "stix", "xitx math", "mt extra",
                                           "asana math", "chemtype"}))
            return nullptr;
    }

    // Set only on this path, so the caller can tell a face chosen by style from one found by name.
    if (usedStyleRules)
        *usedStyleRules = true;
    // Fixed width is decided first, then serif, then weight and width. Univers-Condensed is sans
    // by its family and narrow by "condensed", so it becomes Arial Narrow if that is installed and
    // Arial otherwise. Bold and italic do not affect the choice; they go back to the caller
    // through the flags.
    const char* chosen = "Arial";
    if (*isFixedWidth && *isSerif)
        chosen = "Courier New";
    else if (*isFixedWidth)
        chosen = "Consolas";
    else if (*isSerif)
        chosen = "Times New Roman";
    else if (FontName_IsExtraBold(baseFontName))
        chosen = installedExactly("Arial Black") ? "Arial Black" : "Arial";
    else if (FontName_IsNarrow(baseFontName))
        chosen = installedExactly("Arial Narrow") ? "Arial Narrow" : "Arial";
    return new QVString(-1, chosen);
}

// ---------------------------------------------------------------------------
// Localized-name tables

QVDictionary* LocalizedFont_BuildTable(const LocalizedFontTable& table)
{
    // The caller owns the new dictionary; localizedName keeps it for the life of the process.
    auto* dictionary = new QVDictionary();
    for (int row = 0; row < 4; ++row) {
        const char* chosen = nullptr;
        // A row that is null or has no candidates simply ends the loop at once.
        for (const char* const* candidate = table.rows[row]; candidate && *candidate; ++candidate) {
            QVString name(-1, *candidate);
            QVString* found = SystemFont_FindFullNameForFontName(&name, false);
            if (found) {
                // Only the fact that a font was found matters: the name is released, and the table
                // stores the candidate's own spelling.
                found->release();
                chosen = *candidate;
                break;
            }
        }
        // The row's keys are then missing, and localizedName answers them with an entry of another
        // row.
        if (!chosen)
            continue;
        // All names of the row share one font: with Microsoft YaHei installed, the Simplified
        // Chinese table maps Arial, Arial Narrow, Arial Black and both Arial Unicode names to it.
        for (const char* const* key = kRowKeys[row]; *key; ++key)
            dictionary->setStringForKey(chosen, *key);
    }
    return dictionary;
}

QVString* LocalizedFont_ChineseSimplified(const QVString* standardName)
{
    // Flag and dictionary belong together and to one language. With a shared flag, the second
    // language's table would never be built and its dictionary would stay null.
    static std::once_flag once;
    static QVDictionary* dictionary = nullptr;
    return localizedName(kLocalizedFontsChineseSimplified, once, dictionary, standardName);
}

QVString* LocalizedFont_ChineseTraditional(const QVString* standardName)
{
    static std::once_flag once;
    static QVDictionary* dictionary = nullptr;
    return localizedName(kLocalizedFontsChineseTraditional, once, dictionary, standardName);
}

QVString* LocalizedFont_Korean(const QVString* standardName)
{
    static std::once_flag once;
    static QVDictionary* dictionary = nullptr;
    return localizedName(kLocalizedFontsKorean, once, dictionary, standardName);
}

QVString* LocalizedFont_Japanese(const QVString* standardName)
{
    // As an example, Times New Roman is a key of the last row, so it yields the first installed of
    // MS Mincho, Hiragino Mincho and Noto Serif CJK.
    static std::once_flag once;
    static QVDictionary* dictionary = nullptr;
    return localizedName(kLocalizedFontsJapanese, once, dictionary, standardName);
}

} // namespace qv
