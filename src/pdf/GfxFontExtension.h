// Our per-font additions, kept beside Poppler's fonts.
//
// Poppler's GfxFont comes from a factory and cannot grow members, and the same
// font object yields a different GfxFont under every resource dictionary that
// loads it. So the additions live in a GfxFontExtension, one per font object,
// in a GfxFontExtensionTable keyed by the font's Ref (GfxFont::getID()). A
// font written directly into a resource dictionary has no object number;
// Poppler then gives it a stable made-up Ref (generation 100000 and above),
// which serves as the key just as well.
//
// Poppler 22.12 does not export CharCodeToUnicode's methods, so the font's
// character-to-Unicode map is read through the exported getNextChar of the
// font (see GfxFontExtension.cpp for how codes are walked).
//
// The table belongs to one document copy (one page worker); nothing is shared
// between threads. The owner of a document copy registers a table for it, so
// that every page of the copy finds its fonts mapped and measured by the
// pages before; the per-page learning (the width of a blank) starts afresh
// with each page.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <Object.h>

class GfxFont;
class Dict;
class PDFDoc;
class XRef;

namespace qv {

class GfxResourceCache;

// Bits of the font flags word (the font descriptor's Flags).
constexpr int32_t kFontFlagFixedWidth = 1 << 0;
constexpr int32_t kFontFlagSerif = 1 << 1;
constexpr int32_t kFontFlagSymbolic = 1 << 2;
constexpr int32_t kFontFlagItalic = 1 << 6;
// Never set by a PDF; the scanner sets it for fonts shown in capitals.
constexpr int32_t kFontFlagAllCaps = 1 << 10;
constexpr int32_t kFontFlagBold = 1 << 18;

// The named encoding a simple font takes as its base encoding.
enum XPDFBaseEncodingKind : int32_t {
    kBaseEncodingNone = 0,
    kBaseEncodingWinAnsi = 1,
    kBaseEncodingMacRoman = 2,
    kBaseEncodingMacExpert = 3,
    kBaseEncodingSymbol = 5,
    kBaseEncodingZapfDingbats = 6,
    kBaseEncodingPDFDoc = 7,
};

// Answers of getFontLanguage. 2 to 13 are Latin-script languages told apart
// by their accented letters.
enum XPDFFontLanguage : int32_t {
    kFontLanguageNotComputed = 0,
    kFontLanguageNone = 1,  // no code point above U+007F in any row
    kFontLanguageChineseSimplified = 14,
    kFontLanguageChineseTraditional = 15,
    kFontLanguageKorean = 16,
    kFontLanguageJapanese = 17,
    kFontLanguageGreek = 18,
    kFontLanguageCyrillic = 19,
    kFontLanguageArabic = 20,
    kFontLanguageThai = 21,
    kFontLanguageDevanagari = 22,
    kFontLanguageKhmer = 23,
    kFontLanguageMyanmar = 24,
    kFontLanguageNoMap = 25,  // no character-to-Unicode map, or an empty one
};

class GfxFontExtension {
public:
    // Installed font name chosen by the scanner's font mapping; set means the
    // font is mapped.
    std::optional<std::string> replaceFontName;
    // The font's name as the mapping left it (the prepared PDF name, or the
    // standard name the font book gave); empty before the mapping.
    std::string mappedFontName;
    // Width of a blank in text space (1.0 = font size); below 1e-5 unknown.
    double spaceWidth = 0;
    // Cached getFontLanguage answer; 0 until computed.
    int32_t fontLanguage = kFontLanguageNotComputed;
    // Simple fonts: the named base encoding of /Encoding; 0 for CID fonts.
    int32_t baseEncodingKind = kBaseEncodingNone;
    // Poppler's flags word plus our bits (kFontFlagAllCaps, and the symbolic
    // bit for the built-in Symbol and ZapfDingbats fonts).
    int32_t flags = 0;
    // Whether a simple font's own dictionary makes it a fixed-pitch face: its
    // font descriptor's FixedPitch flag as written, or at least five glyphs
    // in its Widths, all equally wide (Poppler's flags also call a font of
    // fixed pitch whose few glyphs happen to be equally wide). -1 when the
    // dictionary has no Widths to tell (and for composite fonts).
    int8_t dictionaryFixedPitch = -1;

    // Language of the font's characters over the range table; cached.
    int getFontLanguage(const GfxFont& font);

    // Text space units to the em of the font's glyphs: 1 for every font but a
    // Type 3 font whose glyphs do not keep the usual em of one unit (one made
    // for a tiny font size, with a large FontMatrix or glyphs drawn large),
    // whose em is worked out from its advances. Cached.
    double emScale(const GfxFont& font);

    // The space width's defaults (and the widest blank taken from the width
    // table) are ems of emScale.
    double getSpaceWidth(const GfxFont& font);
    // Offers the width of a blank seen in the text; keeps the smaller width.
    double updateSpaceWidth(const GfxFont& font, double width);

    bool hasTextEncoding(const GfxFont& font) const;
    bool isHaveChar_FullWidth(const GfxFont& font) const;
    bool isHaveChar_ChineseSimplified(const GfxFont& font, bool strict);
    bool isHaveChar_ChineseTraditional(const GfxFont& font, bool strict);
    bool isHaveChar_Korean(const GfxFont& font, bool strict);
    bool isHaveChar_Japanese(const GfxFont& font, bool strict);

    // One entry of the font's character-to-Unicode map: the first code points
    // that a code (or, for CID fonts without ToUnicode, a CID) maps to.
    struct MappedCode {
        uint32_t unicode[3] = {};
        int length = 0;  // number of code points the map gives, at least 1
    };
    // The entries in code order; read once from the font and kept. Null when
    // the font has no character-to-Unicode map.
    const std::vector<MappedCode>* mappedCodes(const GfxFont& font);
    // The map's length in codes (0 without a map).
    uint32_t mapLength(const GfxFont& font);

    // Include and exclude ranges and CID collections of one language test.
    struct CoverageTest;

private:
    friend class GfxFontExtensionTable;
    bool hasCharacters(const GfxFont& font, const CoverageTest& test, bool strict);

    // decodingFont's copy, once looked for.
    bool m_namedEncodingChecked = false;
    std::shared_ptr<GfxFont> m_namedEncodingFont;

    double m_emScale = 0;  // 0 until worked out

    bool m_mapRead = false;
    bool m_hasMap = false;
    std::vector<MappedCode> m_mappedCodes;
};

class GfxFontExtensionTable {
public:
    GfxFontExtensionTable();
    ~GfxFontExtensionTable();
    GfxFontExtensionTable(const GfxFontExtensionTable&) = delete;
    GfxFontExtensionTable& operator=(const GfxFontExtensionTable&) = delete;

    // The font that decodes the text of font: font itself, or for a simple
    // font whose /Encoding (or its /BaseEncoding) names PDFDocEncoding,
    // Symbol or ZapfDingbats (names Poppler does not know, so it falls back
    // to its default table) a copy built with that table as the base
    // encoding, under the font's own /Differences and /ToUnicode; for a
    // simple font whose glyphs are those of TeX's math faces
    // (QVTeXMathGlyphs.h), a copy whose /Differences name those its
    // ToUnicode map (if any) does not give, so that Poppler reads them as
    // they are meant. The copy is
    // made once per font and kept in the font's extension. fontDict is the
    // font's dictionary as the resources' Font entry holds it; a font that is
    // no object of its own is only read through it (a font that is one is
    // fetched by its Ref when fontDict is null).
    std::shared_ptr<GfxFont> decodingFont(const std::shared_ptr<GfxFont>& font, XRef* xref,
                                          const Dict* fontDict = nullptr);

    // The extension of the font, made at first sight. fontDict is the font's
    // dictionary when the caller has it; otherwise it is fetched through xref
    // by the font's Ref when that is a real object (it is only read to find
    // the base encoding of simple fonts).
    GfxFontExtension& extensionFor(const GfxFont& font, XRef* xref, const Dict* fontDict = nullptr);
    // The extension if the font was seen, else null.
    GfxFontExtension* find(const GfxFont& font) const;
    size_t size() const { return m_extensions.size(); }

    // A page scan starts: what one page's text taught (the widths of blanks)
    // is forgotten, so each page reads as it would on its own; the mapping
    // and everything read from the fonts stay.
    void beginPage();

    // The table registered for a document copy, or null. table (not owned)
    // serves doc's pages until it is registered as null; the owner of both
    // unregisters it before either goes.
    static GfxFontExtensionTable* forDocument(const PDFDoc* doc);
    static void setForDocument(const PDFDoc* doc, GfxFontExtensionTable* table);

    // The fonts and colour spaces the pages of the document copy share
    // (made at first use).
    GfxResourceCache& resourceCache();

private:
    std::unique_ptr<GfxResourceCache> m_resourceCache;
    std::map<Ref, std::unique_ptr<GfxFontExtension>> m_extensions;
};

} // namespace qv
