// The two text conversions between the object model's UTF-8 strings and the
// UTF-16 text that some interfaces take (font names, wide paths). Text is
// UTF-8 everywhere on this platform, so every code page is taken as UTF-8
// (65001, the one the callers pass).
#pragma once

#include "foundation/QVString.h"

#include <string>

namespace qv {

constexpr unsigned kQVCodePageUTF8 = 65001;

// UTF-16 copy of the string's text (malformed UTF-8 becomes U+FFFD). Empty for
// a null string. There is no length limit.
std::u16string QVStringToCString(const QVString* text, unsigned codePage = kQVCodePageUTF8);

// New autoreleased string with the text as UTF-8 (unpaired surrogates become
// U+FFFD); the text stops at the first NUL unit.
QVString* CStringToQVString(const std::u16string& text, unsigned codePage = kQVCodePageUTF8);

} // namespace qv
