// Mapping a PDF font to a font the output document can name.
//
// The PDF's own font is kept when an installed font answers to its name; else
// the replacement font book names a substitute; symbol and mathematics fonts
// get no name; everything else gets one of six Western standard fonts chosen
// by style words in the name. For fonts whose glyphs are Chinese, Japanese or
// Korean, the localized-name tables turn such a standard font into an
// installed font of that language.
//
// Everything here may be called from any thread: the tables are built once
// per process and only read afterwards.
#pragma once

#include <cstdint>
#include <string>

namespace qv {

class QVDictionary;
class QVString;

// The name for one PDF font, retained once for the caller (who releases it),
// or null for a symbol or mathematics font that is neither installed nor in
// the replacement book. The five style flags (never null) come in as the PDF
// gives them and are completed from words of baseFontName when the answer
// comes from the style rules; *usedStyleRules (may be null) tells whether it
// did. Any name may be null.
QVString* FontBookReplace_FindReplaceNameByFont(const QVString* fontName, bool* isBold, bool* isItalic,
                                                bool* isFixedWidth, bool* isSerif, bool* isAllCap,
                                                const QVString* baseFontName, const QVString* embeddedFontName,
                                                bool* usedStyleRules);

// Keyword tests on the ASCII-lower-cased name; no word boundaries. False for
// a null or empty name.
bool FontName_IsAllCap(const QVString* name);
bool FontName_IsBold(const QVString* name);
bool FontName_IsItalic(const QVString* name);
bool FontName_IsSerif(const QVString* name);
bool FontName_IsFixedWidth(const QVString* name);
bool FontName_IsExtraBold(const QVString* name);
bool FontName_IsNarrow(const QVString* name);

// What a TeX face's name says of its style, where its font descriptor
// carries no bold or italic flag: Computer Modern (CMBX12, CMSL10, as the
// PDF names them) and Latin Modern (lmbx12 as its font files are named,
// LMRomanSlant10-Regular as its PostScript names are). Bold: the B, BX, SSBX
// (and demibold) faces; slanted: the SL, TI, IT and BXSL faces (the math italic MI faces, whose
// digits and punctuation are upright, stay upright), and
// Latin Modern's Slant, Oblique and Italic ones. `regularName` is, for the
// bold and slanted text faces of Computer Modern, the regular face of the
// same family and size (CMR12 for CMBX12 and CMSL12, CMSS10 for CMSSBX10,
// CMTT10 for CMSLTT10): mapped as that face, a bold heading keeps the
// serif of the text around it. Empty for every other name. A subset tag is
// ignored, and so is the case of the letters.
struct TeXFaceStyle {
    bool isTeXFace = false;
    bool bold = false;
    bool slanted = false;
    std::string regularName;
};
TeXFaceStyle TeXFace_StyleFromName(const std::string& name);

// One language's candidates for the four standard-font rows (Courier,
// Consolas, Arial, Times), each list ending with a null.
struct LocalizedFontTable {
    const char* const* rows[4];
};

extern const LocalizedFontTable kLocalizedFontsChineseSimplified;
extern const LocalizedFontTable kLocalizedFontsChineseTraditional;
extern const LocalizedFontTable kLocalizedFontsKorean;
extern const LocalizedFontTable kLocalizedFontsJapanese;

// A new dictionary (owned by the caller) from every key of a standard-font
// row to the first candidate of that row that is installed; a row without an
// installed candidate adds nothing.
QVDictionary* LocalizedFont_BuildTable(const LocalizedFontTable& table);

// The localized font for a standard font name (never null; lent, not
// retained): the value stored under the name, else the first value of the
// language's dictionary, else "Microsoft JhengHei".
QVString* LocalizedFont_ChineseSimplified(const QVString* standardName);
QVString* LocalizedFont_ChineseTraditional(const QVString* standardName);
QVString* LocalizedFont_Korean(const QVString* standardName);
QVString* LocalizedFont_Japanese(const QVString* standardName);

} // namespace qv
