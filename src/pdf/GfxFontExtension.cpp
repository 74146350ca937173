#include "pdf/GfxFontExtension.h"
#include "pdf/GfxResourceCache.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <Array.h>
#include <CharCodeToUnicode.h>
#include <Dict.h>
#include <GfxFont.h>
#include <GlobalParams.h>
#include <PDFDocEncoding.h>
#include <XRef.h>

#include "foundation/QVObject.h"
#include "pdf/QVTeXMathGlyphs.h"

namespace qv {

namespace {

// Glyph advances of an ordinary font, in ems: a Type 3 font whose typical
// (median) advance lies between kLeastTypicalAdvance and kMostTypicalAdvance
// text space units keeps an em of one unit; any other has an em of its
// typical advance over kTypicalAdvance. Advances up to kLeastType3Advance
// are codes without a glyph.
constexpr double kLeastTypicalAdvance = 0.1;
constexpr double kMostTypicalAdvance = 2.0;
constexpr double kTypicalAdvance = 0.5;
constexpr double kLeastType3Advance = 1e-6;

} // namespace

namespace {

struct UnicodeRange {
    uint32_t low, high;
};

struct LanguageRow {
    int32_t id;
    std::vector<UnicodeRange> ranges;
};

// Rows are tried in order; ties go to the earlier row.
const std::vector<LanguageRow>& languageTable()
{
    static const std::vector<LanguageRow> table = {
        {kFontLanguageKorean,
         {{0xAC00, 0xD7AF}, {0x1100, 0x11FF}, {0x3130, 0x318F}, {0x3200, 0x321F}, {0x3260, 0x327F},
          {0xFFA0, 0xFFDC}}},
        {kFontLanguageJapanese,
         {{0x3040, 0x309F}, {0x30A0, 0x30FF}, {0x31F0, 0x31FF}, {0x3000, 0x303F}, {0xFF5F, 0xFF9F},
          {0x1B000, 0x1B0FF}}},
        {kFontLanguageChineseTraditional,
         {{0x3100, 0x312F}, {0x2E80, 0x2EFF}, {0x31C0, 0x31EF}, {0xFE50, 0xFE6F}}},
        {kFontLanguageChineseSimplified,
         {{0x4E00, 0x9FFF}, {0x3400, 0x4DBF}, {0x20000, 0x2A6DF}, {0x2A700, 0x2B73F},
          {0x2B740, 0x2B81F}, {0x2B820, 0x2CEAF}, {0x3000, 0x303F}, {0xFF00, 0xFFEF},
          {0xFE30, 0xFE4F}}},
        {2,
         {{0x41, 0x5A}, {0x61, 0x7A}, {0xC4, 0xC4}, {0xD6, 0xD6}, {0xDC, 0xDC}, {0xE4, 0xE4},
          {0xF6, 0xF6}, {0xFC, 0xFC}, {0xDF, 0xDF}}},
        {3,
         {{0x41, 0x5A}, {0x61, 0x7A}, {0xC0, 0xC3}, {0xC8, 0xCB}, {0xCC, 0xCF}, {0xD2, 0xD5},
          {0xD9, 0xDB}, {0xE0, 0xE3}, {0xE8, 0xEB}, {0xEC, 0xEF}, {0xF2, 0xF5}, {0xF9, 0xFB}}},
        {4,
         {{0x41, 0x5A}, {0x61, 0x7A}, {0xC0, 0xC0}, {0xC8, 0xC8}, {0xCC, 0xCC}, {0xD2, 0xD2},
          {0xD9, 0xD9}, {0xE0, 0xE0}, {0xE8, 0xE8}, {0xEC, 0xEC}, {0xF2, 0xF2}, {0xF9, 0xF9}}},
        {5,
         {{0x41, 0x5A}, {0x61, 0x7A}, {0xC1, 0xC1}, {0xC9, 0xC9}, {0xCD, 0xCD}, {0xD3, 0xD3},
          {0xDA, 0xDA}, {0xD1, 0xD1}, {0xE1, 0xE1}, {0xE9, 0xE9}, {0xED, 0xED}, {0xF3, 0xF3},
          {0xFA, 0xFA}, {0xF1, 0xF1}}},
        {6,
         {{0x41, 0x5A}, {0x61, 0x7A}, {0xC1, 0xC1}, {0xC9, 0xC9}, {0xCD, 0xCD}, {0xD3, 0xD3},
          {0xDA, 0xDA}, {0xC7, 0xC7}, {0xE1, 0xE1}, {0xE9, 0xE9}, {0xED, 0xED}, {0xF3, 0xF3},
          {0xFA, 0xFA}, {0xE7, 0xE7}}},
        {7,
         {{0x41, 0x5A}, {0x61, 0x7A}, {0xC4, 0xC4}, {0xC9, 0xC9}, {0xCB, 0xCB}, {0xCF, 0xCF},
          {0xD6, 0xD6}, {0xDC, 0xDC}, {0xE4, 0xE4}, {0xE9, 0xE9}, {0xEB, 0xEB}, {0xEF, 0xEF},
          {0xF6, 0xF6}, {0xFC, 0xFC}}},
        {11,
         {{0x41, 0x5A}, {0x61, 0x7A}, {0xC7, 0xC7}, {0x11E, 0x11E}, {0x130, 0x130}, {0xD6, 0xD6},
          {0x15E, 0x15E}, {0xDC, 0xDC}, {0xE7, 0xE7}, {0x11F, 0x11F}, {0x131, 0x131}, {0xF6, 0xF6},
          {0x15F, 0x15F}, {0xFC, 0xFC}}},
        {8,
         {{0x41, 0x5A}, {0x61, 0x7A}, {0xC6, 0xC6}, {0xD8, 0xD8}, {0xC5, 0xC5}, {0xE6, 0xE6},
          {0xF8, 0xF8}, {0xE5, 0xE5}}},
        {9,
         {{0x41, 0x5A}, {0x61, 0x7A}, {0xC0, 0xD6}, {0xE0, 0xF6}, {0xD8, 0xD8}, {0xF8, 0xF8},
          {0xC4, 0xC4}, {0xE4, 0xE4}, {0xD6, 0xD6}, {0xF6, 0xF6}, {0xC5, 0xC5}, {0xE5, 0xE5},
          {0x100, 0x101}, {0x112, 0x113}, {0x12A, 0x12B}, {0x14C, 0x14D}, {0x16A, 0x16B}}},
        {10,
         {{0x41, 0x5A}, {0x61, 0x7A}, {0xC0, 0xD6}, {0xE0, 0xF6}, {0xC4, 0xC4}, {0xE4, 0xE4},
          {0xD6, 0xD6}, {0xF6, 0xF6}, {0xC5, 0xC5}, {0xE5, 0xE5}, {0x100, 0x101}, {0x112, 0x113},
          {0x12A, 0x12B}, {0x14C, 0x14D}, {0x16A, 0x16B}}},
        {12,
         {{0x41, 0x5A}, {0x61, 0x7A}, {0xC0, 0xFF}, {0x102, 0x103}, {0x110, 0x111}, {0x1AF, 0x1B0},
          {0x1EA, 0x1EB}, {0x1EE, 0x1EF}}},
        {13,
         {{0x41, 0x5A}, {0x61, 0x7A}, {0xC0, 0xFF}, {0x100, 0x101}, {0x112, 0x113}, {0x12A, 0x12B},
          {0x14C, 0x14D}, {0x16A, 0x16B}}},
        {kFontLanguageGreek, {{0x370, 0x3FF}, {0x1F00, 0x1FFF}}},
        {kFontLanguageCyrillic, {{0x410, 0x44F}, {0x401, 0x401}, {0x451, 0x451}}},
        {kFontLanguageArabic,
         {{0x600, 0x6FF}, {0x750, 0x77F}, {0x8A0, 0x8FF}, {0xFB50, 0xFDFF}, {0xFE70, 0xFEFF},
          {0x1EE00, 0x1EEFF}}},
        {kFontLanguageThai, {{0xE01, 0xE3A}, {0xE3F, 0xE5B}}},
        {kFontLanguageDevanagari, {{0x900, 0x97F}}},
        {kFontLanguageKhmer, {{0x1780, 0x17FF}, {0x19E0, 0x19FF}}},
        {kFontLanguageMyanmar, {{0x1000, 0x109F}, {0x10A0, 0x10FF}, {0xAA60, 0xAA7F}, {0xA9E0, 0xA9FF}}},
    };
    return table;
}

bool inRanges(uint32_t c, const std::vector<UnicodeRange>& ranges)
{
    return std::any_of(ranges.begin(), ranges.end(),
                       [c](const UnicodeRange& r) { return c >= r.low && c <= r.high; });
}

int32_t baseEncodingKindForName(const char* name)
{
    static const struct {
        const char* name;
        int32_t kind;
    } names[] = {
        {"WinAnsiEncoding", kBaseEncodingWinAnsi}, {"MacRomanEncoding", kBaseEncodingMacRoman},
        {"MacExpertEncoding", kBaseEncodingMacExpert}, {"Symbol", kBaseEncodingSymbol},
        {"ZapfDingbats", kBaseEncodingZapfDingbats}, {"PDFDocEncoding", kBaseEncodingPDFDoc},
    };
    if (!name)
        return kBaseEncodingNone;
    for (const auto& entry : names) {
        if (std::strcmp(name, entry.name) == 0)
            return entry.kind;
    }
    return kBaseEncodingNone;
}

const char* encodingNameIn(const Dict* fontDict, Object* holder, Object* baseHolder)
{
    *holder = fontDict->lookup("Encoding");
    if (holder->isName())
        return holder->getName();
    if (holder->isDict()) {
        *baseHolder = holder->getDict()->lookup("BaseEncoding");
        if (baseHolder->isName())
            return baseHolder->getName();
    }
    return nullptr;
}

// Made-up Refs of fonts without an object number have generation numbers
// above the five digits a PDF allows.
constexpr int kFirstMadeUpGeneration = 100000;

// The font's own dictionary, fetched by its Ref when that is a real object.
Object fetchFontDict(const GfxFont& font, XRef* xref)
{
    const Ref ref = *font.getID();
    if (!xref || ref.num < 0 || ref.gen < 0 || ref.gen >= kFirstMadeUpGeneration)
        return Object(objNull);
    return xref->fetch(ref);
}

// A simple font's fixed pitch as its dictionary says it (see
// GfxFontExtension::dictionaryFixedPitch).
constexpr int kFixedPitchWidths = 5;
int8_t fixedPitchInDictionary(const Dict* fontDict)
{
    Object widths = fontDict->lookup("Widths");
    if (!widths.isArray())
        return -1;
    Object descriptor = fontDict->lookup("FontDescriptor");
    if (descriptor.isDict()) {
        Object flags = descriptor.dictLookup("Flags");
        if (flags.isInt() && (flags.getInt() & kFontFlagFixedWidth) != 0)
            return 1;
    }
    double first = 0.0;
    int count = 0;
    for (int i = 0; i < widths.arrayGetLength(); ++i) {
        Object width = widths.arrayGet(i);
        if (!width.isNum() || !(width.getNum() > 0.0))
            continue;
        if (count == 0)
            first = width.getNum();
        else if (std::fabs(width.getNum() - first) > 0.01 * first)
            return 0;
        ++count;
    }
    return count >= kFixedPitchWidths ? 1 : 0;
}

using GlyphNames = std::array<std::string, 256>;

// One named encoding: the character and the glyph name of each code (empty
// where the table has none).
struct NamedTable {
    std::array<Unicode, 256> unicode{};
    GlyphNames names;
};

// The first code point the font gives the one-byte code, or 0.
Unicode decodedCode(const GfxFont& font, int code)
{
    const char byte = static_cast<char>(code);
    CharCode charCode;
    const Unicode* u = nullptr;
    int length = 0;
    double dx, dy, ox, oy;
    font.getNextChar(&byte, 1, &charCode, &u, &length, &dx, &dy, &ox, &oy);
    return u && length > 0 ? u[0] : 0;
}

// Poppler's table for the standard Symbol or ZapfDingbats font, as it
// decodes the built-in font of that name.
NamedTable builtInFontTable(const char* fontName)
{
    NamedTable table;
    Dict* dict = new Dict(static_cast<XRef*>(nullptr));
    Object holder(dict);
    dict->add("Type", Object(objName, "Font"));
    dict->add("Subtype", Object(objName, "Type1"));
    dict->add("BaseFont", Object(objName, fontName));
    std::unique_ptr<GfxFont> font = GfxFont::makeFont(nullptr, "F", Ref{0, kFirstMadeUpGeneration}, dict);
    if (!font || font->isCIDFont())
        return table;
    char** encoding = static_cast<Gfx8BitFont*>(font.get())->getEncoding();
    for (int code = 0; code < 256; ++code) {
        table.unicode[code] = decodedCode(*font, code);
        if (encoding[code])
            table.names[code] = encoding[code];
    }
    return table;
}

const NamedTable& namedTable(int32_t kind)
{
    static const NamedTable symbol = builtInFontTable("Symbol");
    static const NamedTable dingbats = builtInFontTable("ZapfDingbats");
    static const NamedTable pdfDoc = [] {
        NamedTable table;
        for (int code = 0; code < 256; ++code)
            table.unicode[code] = pdfDocEncoding[code];
        return table;
    }();
    return kind == kBaseEncodingSymbol ? symbol : kind == kBaseEncodingZapfDingbats ? dingbats : pdfDoc;
}

// The glyph names that make a simple font decode as the table says. A code
// that already decodes right keeps its name (so a standard font's widths
// stay found); otherwise it takes the table's own name when Poppler reads
// that name as the character, else a uniXXXX name.
GlyphNames glyphNamesFor(const NamedTable& table, Gfx8BitFont& font, bool* changed)
{
    GlyphNames names;
    char** current = font.getEncoding();
    *changed = false;
    for (int code = 0; code < 256; ++code) {
        const Unicode wanted = table.unicode[code];
        if (wanted == 0)
            continue;
        if (decodedCode(font, code) == wanted) {
            if (current[code])
                names[code] = current[code];
            continue;
        }
        *changed = true;
        if (!table.names[code].empty() && globalParams->mapNameToUnicodeText(table.names[code].c_str()) == wanted) {
            names[code] = table.names[code];
            continue;
        }
        char name[16];
        std::snprintf(name, sizeof(name), "uni%04X", static_cast<unsigned>(wanted));
        names[code] = name;
    }
    return names;
}

// The simple font rebuilt from its dictionary with every code's glyph named
// in /Differences (".notdef" where `names` has none); null when Poppler
// cannot make it.
std::unique_ptr<GfxFont> rebuildWithDifferences(GfxFont& font, XRef* xref, const Dict* fontDict,
                                                const GlyphNames& names)
{
    Array* spelled = new Array(xref);
    spelled->add(Object(0));
    for (const std::string& name : names)
        spelled->add(Object(objName, name.empty() ? ".notdef" : name.c_str()));
    Dict* encodingDict = new Dict(xref);
    encodingDict->add("Type", Object(objName, "Encoding"));
    encodingDict->add("Differences", Object(spelled));
    Dict* copy = fontDict->copy(xref);
    Object holder(copy);
    copy->set("Encoding", Object(encodingDict));
    std::unique_ptr<GfxFont> rebuilt = GfxFont::makeFont(xref, font.getTag().c_str(), *font.getID(), copy);
    if (!rebuilt || !rebuilt->isOk())
        return nullptr;
    return rebuilt;
}

// A copy of the simple font whose /Encoding (or /BaseEncoding) names a table
// Poppler does not take: the font rebuilt from its dictionary with that
// table spelled out as /Differences, the font's own /Differences on top.
// Null when the font names none of them. givenDict is the font's dictionary
// when the caller has it (a font that is no object of its own can only be
// read through it).
std::unique_ptr<GfxFont> rebuildWithNamedEncoding(GfxFont& font, XRef* xref, const Dict* givenDict)
{
    if (font.isCIDFont() || font.getType() == fontType3)
        return nullptr;
    Object fontObj;
    if (!givenDict) {
        fontObj = fetchFontDict(font, xref);
        if (!fontObj.isDict())
            return nullptr;
    }
    const Dict* fontDict = givenDict ? givenDict : fontObj.getDict();
    Object encoding, baseEncoding;
    const int32_t kind = baseEncodingKindForName(encodingNameIn(fontDict, &encoding, &baseEncoding));
    if (kind != kBaseEncodingSymbol && kind != kBaseEncodingZapfDingbats && kind != kBaseEncodingPDFDoc)
        return nullptr;

    bool changed = false;
    GlyphNames names = glyphNamesFor(namedTable(kind), static_cast<Gfx8BitFont&>(font), &changed);
    // Poppler gives the standard Symbol and ZapfDingbats fonts their own
    // tables already.
    if (!changed)
        return nullptr;
    if (encoding.isDict()) {
        Object differences = encoding.getDict()->lookup("Differences");
        if (differences.isArray()) {
            int code = 0;
            for (int i = 0; i < differences.arrayGetLength(); ++i) {
                Object item = differences.arrayGet(i);
                if (item.isInt()) {
                    code = item.getInt();
                } else if (item.isName()) {
                    if (code >= 0 && code < 256)
                        names[code] = item.getName();
                    ++code;
                }
            }
        }
    }

    return rebuildWithDifferences(font, xref, fontDict, names);
}

// The one-byte codes a simple font's ToUnicode map gives characters: the
// sources of its bfchar entries and bfrange ranges. Null without a map
// stream, or for a map built on another (usecmap), which is not read here.
std::optional<std::bitset<256>> toUnicodeMapCodes(const Dict* fontDict)
{
    Object stream = fontDict->lookup("ToUnicode");
    if (!stream.isStream())
        return std::nullopt;
    std::string text;
    stream.getStream()->reset();
    stream.getStream()->fillString(text);
    stream.getStream()->close();

    // The map's tokens: <hex> strings as their value, the rest as words;
    // comments, names, literal strings and array brackets are told apart
    // only as far as the entries need.
    size_t at = 0;
    struct Token {
        std::string word; // empty for a hex string
        uint32_t value = 0;
        bool end = false;
    };
    auto next = [&]() {
        Token token;
        while (at < text.size()) {
            const char c = text[at];
            if (std::isspace(static_cast<unsigned char>(c))) {
                ++at;
            } else if (c == '%') {
                while (at < text.size() && text[at] != '\n' && text[at] != '\r')
                    ++at;
            } else {
                break;
            }
        }
        if (at >= text.size()) {
            token.end = true;
            return token;
        }
        if (text[at] == '<' && at + 1 < text.size() && text[at + 1] != '<') {
            ++at;
            for (; at < text.size() && text[at] != '>'; ++at) {
                const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(text[at])));
                if (c >= '0' && c <= '9')
                    token.value = (token.value << 4) | static_cast<uint32_t>(c - '0');
                else if (c >= 'a' && c <= 'f')
                    token.value = (token.value << 4) | static_cast<uint32_t>(c - 'a' + 10);
            }
            ++at;
            return token;
        }
        const size_t start = at;
        if (std::strchr("[]{}()<>/", text[at]))
            ++at;
        while (at < text.size() && !std::isspace(static_cast<unsigned char>(text[at])) &&
               !std::strchr("[]{}()<>/%", text[at]))
            ++at;
        token.word = text.substr(start, at - start);
        if (token.word == "(") {
            // A literal string (a CMap's name or registry): skipped whole.
            int depth = 1;
            for (; at < text.size() && depth > 0; ++at) {
                if (text[at] == '\\')
                    ++at;
                else
                    depth += text[at] == '(' ? 1 : text[at] == ')' ? -1 : 0;
            }
        }
        return token;
    };

    std::bitset<256> codes;
    auto mark = [&codes](uint32_t low, uint32_t high) {
        for (uint32_t code = low; code <= high && code < 256; ++code)
            codes.set(code);
    };
    for (Token token = next(); !token.end; token = next()) {
        if (token.word == "usecmap")
            return std::nullopt;
        if (token.word == "beginbfchar") {
            for (Token source = next(); !source.end && source.word != "endbfchar"; source = next()) {
                const Token target = next();
                if (target.end)
                    break;
                if (source.word.empty())
                    mark(source.value, source.value);
            }
        } else if (token.word == "beginbfrange") {
            for (Token low = next(); !low.end && low.word != "endbfrange"; low = next()) {
                const Token high = next();
                Token target = next();
                if (target.word == "[")
                    while (!target.end && target.word != "]")
                        target = next();
                if (target.end)
                    break;
                if (low.word.empty() && high.word.empty() && low.value <= high.value)
                    mark(low.value, high.value);
            }
        }
    }
    return codes;
}

// A copy of the simple font read through the glyphs of TeX's math faces: a
// face whose glyph names are theirs (angbracketleft, summationdisplay), or
// that is named after one of them and names no glyph for a code (or one
// that neither Poppler nor TeX's math faces know), which then takes the
// face's standard encoding.
// Codes Poppler already decodes as meant keep their names, and so do codes
// the font's ToUnicode map gives (pdfTeX leaves out of the map the glyphs
// its table of names lacks, such as cmex10's summationdisplay): the copy
// keeps the map, which Poppler lays over the names. Null when no code
// changes.
std::unique_ptr<GfxFont> rebuildWithTeXMathNames(GfxFont& font, XRef* xref, const Dict* givenDict)
{
    if (font.isCIDFont() || font.getType() == fontType3)
        return nullptr;
    const std::optional<std::string>& fontName = font.getName();
    const char* const* standard = fontName ? qv_texMathStandardEncoding(*fontName) : nullptr;
    char** current = static_cast<Gfx8BitFont&>(font).getEncoding();
    GlyphNames names;
    std::vector<std::pair<int, std::string>> changes;
    for (int code = 0; code < 256; ++code) {
        const char* name = current[code];
        if (name)
            names[code] = name;
        // The face's standard encoding serves only the codes the font names
        // no glyph for, or names by a name nobody reads (g12): a subset that
        // Distiller re-encodes puts angbracketleft at code 2, where the
        // standard encoding has multiply.
        bool fromStandard = false;
        if (standard && code < kTeXMathEncodingSize && *standard[code] &&
            (!name || (globalParams->mapNameToUnicodeText(name) == 0 && qv_texMathGlyphCharacter(name) == 0))) {
            name = standard[code];
            fromStandard = true;
        }
        if (!name)
            continue;
        const Unicode mapped = qv_texMathGlyphCharacter(name);
        const Unicode wanted = mapped ? mapped : fromStandard ? globalParams->mapNameToUnicodeText(name) : 0;
        if (wanted == 0 || decodedCode(font, code) == wanted)
            continue;
        if (mapped) {
            char spelled[16];
            std::snprintf(spelled, sizeof(spelled), "uni%04X", static_cast<unsigned>(wanted));
            changes.emplace_back(code, spelled);
        } else {
            changes.emplace_back(code, name);
        }
    }
    if (changes.empty())
        return nullptr;

    Object fontObj;
    if (!givenDict) {
        fontObj = fetchFontDict(font, xref);
        if (!fontObj.isDict())
            return nullptr;
    }
    const Dict* fontDict = givenDict ? givenDict : fontObj.getDict();
    if (font.hasToUnicodeCMap()) {
        const std::optional<std::bitset<256>> given = toUnicodeMapCodes(fontDict);
        if (!given)
            return nullptr;
        changes.erase(std::remove_if(changes.begin(), changes.end(),
                                     [&given](const auto& change) { return given->test(change.first); }),
                      changes.end());
        if (changes.empty())
            return nullptr;
    }
    for (const auto& [code, name] : changes)
        names[code] = name;
    return rebuildWithDifferences(font, xref, fontDict, names);
}

} // namespace

// The include and exclude ranges and CID collections of one coverage test.
struct GfxFontExtension::CoverageTest {
    const char* name;
    std::vector<UnicodeRange> include;
    std::vector<UnicodeRange> exclude;  // empty: strict changes nothing
    std::vector<const char*> collections;
};

namespace {

using CoverageTest = GfxFontExtension::CoverageTest;

const std::vector<UnicodeRange> kChineseInclude = {
    {0x4E00, 0x9FFF}, {0x3400, 0x4DBF}, {0xD840, 0xD869}, {0xDC00, 0xDFFF},
    {0xD848, 0xD869}, {0xDC00, 0xDFFF}, {0xD848, 0xD869}, {0xDC00, 0xDFFF},
    {0xF900, 0xFAFF}, {0xD87E, 0xD87F}, {0xDC00, 0xDFFF},
};

const CoverageTest& chineseSimplifiedTest()
{
    static const CoverageTest test = {
        "isHaveChar_ChineseSimplified",
        kChineseInclude,
        {{0x4E00, 0x9FFF}, {0xAC00, 0xD7AF}, {0xF900, 0xFAFF}, {0xD87E, 0xD87F}, {0xDC00, 0xDFFF},
         {0x3040, 0x309F}, {0x30A0, 0x30FF}, {0x31F0, 0x31FF}, {0x3200, 0x33FF}, {0xFF00, 0xFFEF}},
        {"Adobe-GB1", "ISO-2022-CN", "GB2312", "EUC-CN", "GBK", "GB18030"},
    };
    return test;
}

const CoverageTest& chineseTraditionalTest()
{
    static const CoverageTest test = {
        "isHaveChar_ChineseTraditional",
        kChineseInclude,
        {{0x4E00, 0x9FFF}, {0xF900, 0xFAFF}, {0xD87E, 0xD87F}, {0xDC00, 0xDFFF}, {0xAC00, 0xD7AF},
         {0x3040, 0x309F}, {0x30A0, 0x30FF}},
        {"Adobe-CNS1", "Big5", "Big5ascii", "Big5-HKSCS"},
    };
    return test;
}

const CoverageTest& koreanTest()
{
    static const CoverageTest test = {
        "isHaveChar_Korean",
        {{0xAC00, 0xD7AF}, {0x1100, 0x11FF}, {0x3130, 0x318F}, {0xA960, 0xA97F}, {0xD7B0, 0xD7FF}},
        {},
        {"Adobe-Korea1", "ISO-2022-KR"},
    };
    return test;
}

const CoverageTest& japaneseTest()
{
    static const CoverageTest test = {
        "isHaveChar_Japanese",
        {{0x4E00, 0x9FFF}, {0x3040, 0x309F}, {0x30A0, 0x30FF}, {0x4E00, 0x9FFF}, {0xFF65, 0xFF9F},
         {0x3000, 0x303F}, {0x31F0, 0x31FF}},
        {{0x4E00, 0x9FFF}, {0xF900, 0xFAFF}, {0xD87E, 0xD87F}, {0xDC00, 0xDFFF}, {0xAC00, 0xD7AF}},
        {"Adobe-Japan1", "ISO-2022-JP", "Shift-JIS", "EUC-JP"},
    };
    return test;
}

} // namespace

uint32_t GfxFontExtension::mapLength(const GfxFont& font)
{
    const CharCodeToUnicode* map = font.getToUnicode();
    return map ? map->getLength() : 0;
}

// Poppler keeps CharCodeToUnicode::mapToUnicode to itself, so the map is read
// through getNextChar, which looks codes up in it:
// - simple fonts: each one-byte code 0-255;
// - CID fonts with a ToUnicode CMap: the map is indexed by character code, so
//   each code is shown as one byte (below 256) or two, and kept when the
//   font's CMap takes exactly those bytes as one code;
// - other CID fonts: the map is indexed by CID, so every one- and two-byte
//   code is shown and each CID it reaches is kept once.
// Codes above 0xFFFF are not reached.
const std::vector<GfxFontExtension::MappedCode>* GfxFontExtension::mappedCodes(const GfxFont& font)
{
    if (m_mapRead)
        return m_hasMap ? &m_mappedCodes : nullptr;
    m_mapRead = true;
    const CharCodeToUnicode* map = font.getToUnicode();
    m_hasMap = map != nullptr;
    if (!map)
        return nullptr;
    const uint32_t length = map->getLength();

    CharCode code;
    const Unicode* unicode;
    int unicodeLength;
    double dx, dy, ox, oy;
    auto show = [&](uint32_t value, int byteCount) {
        char bytes[2];
        if (byteCount == 1) {
            bytes[0] = static_cast<char>(value);
        } else {
            bytes[0] = static_cast<char>(value >> 8);
            bytes[1] = static_cast<char>(value & 0xFF);
        }
        unicode = nullptr;
        unicodeLength = 0;
        return font.getNextChar(bytes, byteCount, &code, &unicode, &unicodeLength, &dx, &dy, &ox, &oy);
    };
    auto keep = [&]() {
        if (unicodeLength <= 0 || !unicode)
            return;
        MappedCode entry;
        entry.length = unicodeLength;
        for (int i = 0; i < std::min(unicodeLength, 3); ++i)
            entry.unicode[i] = unicode[i];
        m_mappedCodes.push_back(entry);
    };

    if (!font.isCIDFont()) {
        for (uint32_t value = 0; value < std::min<uint32_t>(length, 256); ++value) {
            show(value, 1);
            keep();
        }
    } else if (font.hasToUnicodeCMap()) {
        for (uint32_t value = 0; value < std::min<uint32_t>(length, 0x10000); ++value) {
            const int byteCount = value < 256 ? 1 : 2;
            if (show(value, byteCount) == byteCount)
                keep();
        }
    } else {
        std::vector<bool> seen(std::min<uint32_t>(length, 0x10000), false);
        for (int byteCount = 1; byteCount <= 2; ++byteCount) {
            const uint32_t end = byteCount == 1 ? 0x100 : 0x10000;
            for (uint32_t value = 0; value < end; ++value) {
                if (show(value, byteCount) != byteCount || code >= seen.size() || seen[code])
                    continue;
                seen[code] = true;
                keep();
            }
        }
    }
    return &m_mappedCodes;
}

int GfxFontExtension::getFontLanguage(const GfxFont& font)
{
    qv_log("GfxFont::getFontLanguage()");
    if (fontLanguage != kFontLanguageNotComputed)
        return fontLanguage;
    const std::vector<MappedCode>* codes = mappedCodes(font);
    if (!codes || mapLength(font) == 0) {
        fontLanguage = kFontLanguageNoMap;
        qv_log("fontLanguage=%d", fontLanguage);
        return fontLanguage;
    }
    const auto& table = languageTable();
    std::vector<int> counters(table.size(), 0);
    for (const MappedCode& entry : *codes) {
        int index = 0;
        if (entry.unicode[0] == 0xFEFF) {
            if (entry.length < 2)
                continue;
            index = 1;
        }
        uint32_t c = entry.unicode[index];
        if (c >= 0xD800 && c <= 0xDBFF) {
            const int next = index + 1;
            if (next >= std::min(entry.length, 3))
                continue;
            const uint32_t low = entry.unicode[next];
            if (low < 0xDC00 || low > 0xDFFF)
                continue;
            c = (c - 0xD800) * 0x400 + (low - 0xDC00) + 0x10000;
        }
        if (c < 0x80)
            continue;
        for (size_t row = 0; row < table.size(); ++row) {
            if (inRanges(c, table[row].ranges))
                ++counters[row];
        }
    }
    int best = 0;
    for (size_t row = 1; row < counters.size(); ++row) {
        if (counters[row] > counters[best])
            best = static_cast<int>(row);
    }
    fontLanguage = counters[best] > 0 ? table[best].id : kFontLanguageNone;
    qv_log("fontLanguage=%d", fontLanguage);
    return fontLanguage;
}

double GfxFontExtension::getSpaceWidth(const GfxFont& font)
{
    constexpr double kUnknown = 1e-5;
    if (spaceWidth >= kUnknown)
        return spaceWidth;
    if (!font.isCIDFont()) {
        const auto& simple = static_cast<const Gfx8BitFont&>(font);
        // Code 32 of a font without a space glyph holds another letter
        // (TeX's fonts put a Greek letter or an accent piece there), whose
        // width says nothing about word spaces.
        const char* glyph = simple.getCharName(32);
        const bool blank = !glyph || std::strcmp(glyph, "space") == 0 || std::strcmp(glyph, "uni0020") == 0 ||
                           std::strcmp(glyph, "nbspace") == 0 || std::strcmp(glyph, "nonbreakingspace") == 0;
        const double width = blank ? simple.getWidth(32) : 0.0;
        if (width >= kUnknown && width <= emScale(font)) {
            spaceWidth = width;
            return spaceWidth;
        }
    }
    spaceWidth = ((font.getFlags() & kFontFlagFixedWidth) ? 1.0 : 0.5) * emScale(font);
    return spaceWidth;
}

double GfxFontExtension::emScale(const GfxFont& font)
{
    if (m_emScale > 0)
        return m_emScale;
    m_emScale = 1.0;
    if (font.getType() != fontType3 || font.isCIDFont())
        return m_emScale;
    // A Type 3 font draws its glyphs in a space of its own choosing: the
    // advances say how large its em is in text space.
    const auto& simple = static_cast<const Gfx8BitFont&>(font);
    std::vector<double> advances;
    for (int code = 0; code < 256; ++code) {
        const double width = std::fabs(simple.getWidth(static_cast<unsigned char>(code)));
        if (width > kLeastType3Advance && std::isfinite(width))
            advances.push_back(width);
    }
    if (advances.empty())
        return m_emScale;
    std::nth_element(advances.begin(), advances.begin() + advances.size() / 2, advances.end());
    const double typical = advances[advances.size() / 2];
    if (typical < kLeastTypicalAdvance || typical > kMostTypicalAdvance)
        m_emScale = typical / kTypicalAdvance;
    return m_emScale;
}

double GfxFontExtension::updateSpaceWidth(const GfxFont& font, double width)
{
    getSpaceWidth(font);
    if (width > 1e-5 && width < spaceWidth)
        spaceWidth = width;
    return spaceWidth;
}

bool GfxFontExtension::hasTextEncoding(const GfxFont& font) const
{
    if (!font.isCIDFont()) {
        return baseEncodingKind != kBaseEncodingNone && baseEncodingKind != kBaseEncodingSymbol &&
               baseEncodingKind != kBaseEncodingZapfDingbats;
    }
    if (font.getToUnicode())
        return true;
    const GooString* collection = static_cast<const GfxCIDFont&>(font).getCollection();
    return collection && collection->getLength() > 0;
}

bool GfxFontExtension::isHaveChar_FullWidth(const GfxFont& font) const
{
    return font.isCIDFont();
}

bool GfxFontExtension::hasCharacters(const GfxFont& font, const CoverageTest& test, bool strict)
{
    qv_log("%s::%s()", font.isCIDFont() ? "GfxCIDFont" : "Gfx8BitFont", test.name);
    if (font.isCIDFont()) {
        const GooString* collection = static_cast<const GfxCIDFont&>(font).getCollection();
        const std::string name = collection ? collection->toStr() : std::string();
        for (const char* candidate : test.collections) {
            if (name == candidate)
                return true;
        }
        if (name.find("Identity") == std::string::npos)
            return false;
        if (mapLength(font) <= 256)
            return false;
    }
    const std::vector<MappedCode>* codes = mappedCodes(font);
    if (!codes)
        return false;
    for (const MappedCode& entry : *codes) {
        const uint32_t c = entry.unicode[0];
        if (!inRanges(c, test.include))
            continue;
        if (!strict || test.exclude.empty() || !inRanges(c, test.exclude))
            return true;
    }
    return false;
}

bool GfxFontExtension::isHaveChar_ChineseSimplified(const GfxFont& font, bool strict)
{
    return hasCharacters(font, chineseSimplifiedTest(), strict);
}

bool GfxFontExtension::isHaveChar_ChineseTraditional(const GfxFont& font, bool strict)
{
    return hasCharacters(font, chineseTraditionalTest(), strict);
}

bool GfxFontExtension::isHaveChar_Korean(const GfxFont& font, bool strict)
{
    return hasCharacters(font, koreanTest(), strict);
}

bool GfxFontExtension::isHaveChar_Japanese(const GfxFont& font, bool strict)
{
    return hasCharacters(font, japaneseTest(), strict);
}

GfxFontExtension* GfxFontExtensionTable::find(const GfxFont& font) const
{
    auto found = m_extensions.find(*font.getID());
    return found == m_extensions.end() ? nullptr : found->second.get();
}

void GfxFontExtensionTable::beginPage()
{
    for (auto& entry : m_extensions)
        entry.second->spaceWidth = 0;
}

namespace {

std::mutex& documentTablesMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::map<const PDFDoc*, GfxFontExtensionTable*>& documentTables()
{
    static std::map<const PDFDoc*, GfxFontExtensionTable*> tables;
    return tables;
}

} // namespace

GfxFontExtensionTable::GfxFontExtensionTable() = default;

GfxFontExtensionTable::~GfxFontExtensionTable() = default;

GfxResourceCache& GfxFontExtensionTable::resourceCache()
{
    if (!m_resourceCache)
        m_resourceCache = std::make_unique<GfxResourceCache>();
    return *m_resourceCache;
}

GfxFontExtensionTable* GfxFontExtensionTable::forDocument(const PDFDoc* doc)
{
    std::lock_guard<std::mutex> lock(documentTablesMutex());
    auto found = documentTables().find(doc);
    return found == documentTables().end() ? nullptr : found->second;
}

void GfxFontExtensionTable::setForDocument(const PDFDoc* doc, GfxFontExtensionTable* table)
{
    if (!doc)
        return;
    std::lock_guard<std::mutex> lock(documentTablesMutex());
    if (table)
        documentTables()[doc] = table;
    else
        documentTables().erase(doc);
}

std::shared_ptr<GfxFont> GfxFontExtensionTable::decodingFont(const std::shared_ptr<GfxFont>& font, XRef* xref,
                                                             const Dict* fontDict)
{
    if (!font || font->isCIDFont())
        return font;
    GfxFontExtension& extension = extensionFor(*font, xref, fontDict);
    const bool namedTable = extension.baseEncodingKind == kBaseEncodingSymbol ||
                            extension.baseEncodingKind == kBaseEncodingZapfDingbats ||
                            extension.baseEncodingKind == kBaseEncodingPDFDoc;
    if (!extension.m_namedEncodingChecked) {
        extension.m_namedEncodingChecked = true;
        extension.m_namedEncodingFont = namedTable ? rebuildWithNamedEncoding(*font, xref, fontDict)
                                                   : rebuildWithTeXMathNames(*font, xref, fontDict);
    }
    return extension.m_namedEncodingFont ? extension.m_namedEncodingFont : font;
}

GfxFontExtension& GfxFontExtensionTable::extensionFor(const GfxFont& font, XRef* xref,
                                                      const Dict* fontDict)
{
    const Ref ref = *font.getID();
    if (GfxFontExtension* known = find(font))
        return *known;
    auto extension = std::make_unique<GfxFontExtension>();
    extension->flags = font.getFlags();
    if (!font.isCIDFont()) {
        Object fetched;
        if (!fontDict) {
            fetched = fetchFontDict(font, xref);
            if (fetched.isDict())
                fontDict = fetched.getDict();
        }
        if (fontDict) {
            Object encoding, baseEncoding;
            extension->baseEncodingKind =
                baseEncodingKindForName(encodingNameIn(fontDict, &encoding, &baseEncoding));
            extension->dictionaryFixedPitch = fixedPitchInDictionary(fontDict);
        }
        // The built-in Symbol and ZapfDingbats fonts bring their own encoding.
        Ref embedded;
        const std::optional<std::string>& name = font.getName();
        if (name && !font.getEmbeddedFontID(&embedded)) {
            int32_t builtIn = kBaseEncodingNone;
            if (*name == "Symbol")
                builtIn = kBaseEncodingSymbol;
            else if (*name == "ZapfDingbats")
                builtIn = kBaseEncodingZapfDingbats;
            if (builtIn != kBaseEncodingNone) {
                extension->flags |= kFontFlagSymbolic;
                if (extension->baseEncodingKind == kBaseEncodingNone)
                    extension->baseEncodingKind = builtIn;
            }
        }
    }
    GfxFontExtension& result = *extension;
    m_extensions.emplace(ref, std::move(extension));
    return result;
}

} // namespace qv
