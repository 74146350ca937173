// The glyphs of TeX's math faces: what their glyph names stand for, and the
// standard encodings of the faces, for the codes of fonts that bring no
// Unicode map for them.
//
// pdfTeX and dvips embed the Type 1 faces of Computer Modern and Latin
// Modern with their glyph names (angbracketleft, summationdisplay,
// epsilon1) and no ToUnicode map, or one that leaves out the glyphs
// pdfTeX's table of names lacks; Poppler knows few of those names and
// passes the character code through instead, so an angle bracket (code 104
// of cmsy) reads as "h" and a big sum (code 88 of cmex) as "X". A face that
// names no glyphs at all is read by the standard encoding of the face its
// font is named after: OMS for the symbols (cmsy, cmbsy, Latin Modern's
// MathSymbols), OMX for the extensible symbols (cmex, MathExtension) and
// OML for the math italic (cmmi, cmmib, MathItalic).
#pragma once

#include <cstdint>
#include <string>

namespace qv {

// The character a glyph name of TeX's math faces stands for; 0 for a name
// that is not theirs or that the Adobe Glyph List gives as they mean it
// (minus, infinity, alpha).
uint32_t qv_texMathGlyphCharacter(const char* glyphName);

// Codes of the standard encodings.
constexpr int kTeXMathEncodingSize = 128;

// The kTeXMathEncodingSize glyph names of the standard encoding of the TeX
// math face the font name names (CMSY10, ABCDEF+CMEX10,
// LMMathItalic10-Bold), by code; null for any other font.
const char* const* qv_texMathStandardEncoding(const std::string& fontName);

} // namespace qv
