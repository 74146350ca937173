// The text of glyphs of the Symbol face read through its private-use codes.
//
// Office programs write a Symbol face's glyphs as U+F020 to U+F0FF in the
// PDF's Unicode map (PowerPoint's "+" and "=" in SymbolMT as U+F02B and
// U+F03D, Impress's as well): the Symbol encoding's byte plus 0xF000, as
// Windows addresses a symbol font. No reader draws those codes in a text
// face, and a text file shows them as nothing at all; read through the
// Symbol encoding they are the signs the glyphs show.
#pragma once

#include <cstdint>
#include <string>

namespace qv {

// Whether the font's name (a subset tag allowed) is that of a face with the
// Symbol encoding: Symbol and its cuts (SymbolMT, Symbol,Bold), and the URW
// clones StandardSymL and StandardSymbolsPS. OpenSymbol is none: its
// private-use codes are its own.
bool qv_isSymbolEncodingFaceName(const std::string& fontName);

// The character a private-use code U+F020 to U+F0FF of a Symbol face stands
// for (U+F02B is "+", U+F061 "α", U+F0E5 "∑"); 0 for every other code and
// for the encoding's empty slots.
uint32_t qv_symbolFaceCharacter(uint32_t code);

} // namespace qv
