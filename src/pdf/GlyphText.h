// Glyph code points to UTF-8: the character work the scanner does for each
// shown character code, in this order: FixUnusualUnicodeMap, then
// qv_unicodeToUTF8, then qv_normalizeUTF8Text. The text that comes out is
// always valid UTF-8.
#pragma once

#include <cstdint>

namespace qv {

// Rewrites four code-point patterns in place: tab, CR, space, no-break space
// (in that order) become one space; hyphen-minus, soft hyphen, hyphen become
// U+2010; a single surrogate, U+0000 or U+FFFF becomes U+FFFD (which
// qv_unicodeToUTF8 then drops, so such a glyph has no text). Anything else is
// left as it is.
void FixUnusualUnicodeMap(uint32_t codes[], int* count);

// Encodes the code points as UTF-8 into buffer, without a terminating NUL.
// A leading U+FEFF is skipped; in runs of more than one code point the CJK
// radicals and compatibility forms (U+2E80-2EFF, U+2F00-2FDF, U+F900-FAFF,
// U+FE30-FE4F) are dropped; U+FFF0-FFFF are dropped; surrogate pairs are
// joined and a lone low surrogate is written as U+FFFD. Answers the number of
// bytes written, or 0 for null or negative arguments, a high surrogate
// without its low surrogate, a code point above U+10FFFF, or text that does
// not fit (bytes written before stay in the buffer).
int qv_unicodeToUTF8(const uint32_t codes[], int count, char* buffer, int bufferLength);

// Rewrites the NUL-terminated text in place: tab, LF and CR become blanks,
// other control bytes are dropped, well-formed UTF-8 sequences are kept and
// every byte that is not part of one (stray continuation bytes, F5-FF, lead
// bytes without their continuation bytes, overlong forms, encoded surrogates,
// values above U+10FFFF) is dropped. The result is never longer.
void qv_normalizeUTF8Text(char* text);

} // namespace qv
