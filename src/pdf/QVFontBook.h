// The two font books built into the program.
//
// FontBook.plist is a catalogue of font faces (family -> PostScript name ->
// "Full name", "Word name", "PostScript name", metrics); it tells which
// standard full name a font name stands for. FontBook_Replace.plist names, for
// fonts that are usually not installed, the installed font to use instead
// (substitute -> the names it replaces). A few of its names are runs of 0xFF
// bytes where names in another encoding stood; they are kept as they are.
//
// Each book is parsed once per process, at its first lookup, and only read
// afterwards, so the lookups may run on any thread at once.
#pragma once

#include "foundation/plist/Plist.h"

namespace qv {

class QVString;

// The "Full name" of the face whose full name, word name or PostScript name
// equals fontName (bytes, case-sensitive); null when none does. Retained once
// for the caller.
QVString* FontBook_FindStandardNameByFontName(const QVString* fontName);

// The substitute (a key of the replacement book) for fontName: the first
// entry, keys in byte order and entries in book order, that equals the name,
// or that (lower-cased, separators as blanks) is contained in the lower-cased
// name or contains it. Null when none matches. Retained once for the caller.
QVString* FontBookReplace_FindReplaceNameByFontName(const QVString* fontName);

// The parsed books (empty when a book could not be read).
const Plist::Dictionary& qv_fontBook();
const Plist::Dictionary& qv_fontBookReplace();

} // namespace qv
