// Accents printed over letters. TeX sets an accented letter of a face that
// has none (\"u, \'e, \^o in OT1 faces) as a spacing accent glyph printed over
// the letter, and a math accent (\vec m) as a combining mark printed over its
// letter, the accent first in both. Read glyph by glyph, the accent is a
// character of its own before or after the letter ("¨ubernommen",
// "⃗m"); the reader wants the accented letter ("übernommen", "m⃗").
#pragma once

#include <cstdint>
#include <string>

namespace qv {

// The combining mark that the text of one glyph stands for over a letter:
// a spacing accent (¨ ´ ` ˆ ˜ ˇ ˘ ¯ ˙ ˚ ¸ ˛ ˝) gives its combining form, a
// combining mark (U+0300–U+036F, U+1DC0–U+1DFF, U+20D0–U+20FF,
// U+FE20–U+FE2F) itself; 0 for any other text, and for more than one
// character.
uint32_t qv_accentMarkOfGlyph(const char* bytes, int length);

// Whether a code point is a combining mark (U+0300–U+036F, U+1DC0–U+1DFF,
// U+20D0–U+20FF, U+FE20–U+FE2F): it belongs to the letter before it.
bool qv_isCombiningMark(uint32_t cp);

// Whether the text of one glyph is a single letter (of any script) that an
// accent may stand over.
bool qv_isAccentableLetter(const char* bytes, int length);

// The letter with the mark: the composed letter where Unicode has one
// ("u" and U+0308 give "ü"; a dotless i or j under an accent above takes
// its dot back: "ı" and U+0301 give "í"), otherwise the letter followed by
// the mark ("m" and U+20D7 give "m⃗").
std::string qv_letterWithMark(const char* bytes, int length, uint32_t mark);

// Where a glyph lies against another, along the baseline of level text:
// left and right ends of its advance, its baseline (page points, y down)
// and its size (points).
struct QVGlyphPlace {
    float left;
    float right;
    float baseline;
    float size;
};

// Whether an accent glyph stands over (or, for a cedilla or an ogonek,
// under) a letter glyph: its middle lies within the letter's advance, it is
// of about the letter's size, and its baseline lies on the letter's or
// raised by less than kAccentRaiseEms of the letter's size (TeX raises an
// accent over a capital by the capital's height above the x-height).
bool qv_accentStandsOverLetter(const QVGlyphPlace& accent, const QVGlyphPlace& letter);

// Whether the text of one glyph is a letter a combining mark set after it
// belongs to: an accentable letter, or one character of a script beyond
// them (Cyrillic Extended's "ꙋ"), no mark, sign or blank.
bool qv_isLetterBeforeMark(const char* bytes, int length);

// Whether a glyph whose text is a combining mark (`bytes`) already follows
// the glyph it belongs to (`before`, the glyph painted just before it): a
// text engine shaping Unicode text (XeTeX, LuaTeX, a browser) sets a mark
// after its letter with no advance of its own, over the letter or a little
// past its end where the face's anchor puts it (Church Slavonic's acutes
// after "ѣ" and "ꙋ"). Such a mark is read where the text has it, even
// where it reaches over the next letter; only a mark painted before its
// letter (TeX's math accents, which have a width of their own, and the
// long solidus of \not) and a spacing accent move.
bool qv_markFollowsItsGlyph(const char* bytes, int length, const QVGlyphPlace& mark, const QVGlyphPlace& before);

// How far an accent's baseline may lie above its letter's, in the letter's
// size, and below it.
constexpr float kAccentRaiseEms = 0.6f;
constexpr float kAccentDropEms = 0.1f;
// An accent and its letter are set at sizes within this ratio.
constexpr float kAccentSizeRatio = 1.5f;
// A combining mark set after its glyph advances at most this share of its
// size, and stands from this share of the glyph's size before the glyph's
// start to this share after its end.
constexpr float kMarkAdvanceEms = 0.05f;
constexpr float kMarkBeforeGlyphEms = 0.1f;
constexpr float kMarkPastGlyphEms = 0.2f;

} // namespace qv
