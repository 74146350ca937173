#include "foundation/QVAccentText.h"

#include "foundation/QVCString.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace qv {

namespace {

struct Composition {
    uint32_t base;
    uint32_t mark;
    uint32_t composed;
};

// Unicode's canonical compositions of a letter with one of the marks of
// the spacing accents, sorted by base and mark.
constexpr Composition kCompositions[] = {
#include "foundation/QVAccentCompositions.inc"
};

// The spacing accents and the combining marks they stand for.
struct SpacingAccent {
    uint32_t accent;
    uint32_t mark;
};
constexpr SpacingAccent kSpacingAccents[] = {
    {0x0060, 0x0300}, // ` grave
    {0x00A8, 0x0308}, // ¨ diaeresis
    {0x00AF, 0x0304}, // ¯ macron
    {0x00B4, 0x0301}, // ´ acute
    {0x00B8, 0x0327}, // ¸ cedilla
    {0x02C6, 0x0302}, // ˆ circumflex
    {0x02C7, 0x030C}, // ˇ caron
    {0x02C9, 0x0304}, // ˉ modifier macron
    {0x02CA, 0x0301}, // ˊ modifier acute
    {0x02CB, 0x0300}, // ˋ modifier grave
    {0x02D8, 0x0306}, // ˘ breve
    {0x02D9, 0x0307}, // ˙ dot above
    {0x02DA, 0x030A}, // ˚ ring above
    {0x02DB, 0x0328}, // ˛ ogonek
    {0x02DC, 0x0303}, // ˜ small tilde
    {0x02DD, 0x030B}, // ˝ double acute
};

// The one code point of a text of one character, or 0.
uint32_t singleCodePoint(const char* bytes, int length)
{
    if (!bytes || length < 1 || length > 4)
        return 0;
    const auto b0 = static_cast<unsigned char>(bytes[0]);
    int need = 0;
    uint32_t cp = 0;
    if (b0 < 0x80) {
        need = 1;
        cp = b0;
    } else if ((b0 & 0xE0) == 0xC0) {
        need = 2;
        cp = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
        need = 3;
        cp = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
        need = 4;
        cp = b0 & 0x07;
    } else {
        return 0;
    }
    if (need != length)
        return 0;
    for (int i = 1; i < length; ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if ((b & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (b & 0x3F);
    }
    return cp;
}

// Marks set under the letter rather than over it.
bool isMarkBelow(uint32_t mark)
{
    return mark == 0x0327 || mark == 0x0328 || (mark >= 0x0316 && mark <= 0x0333);
}

} // namespace

bool qv_isCombiningMark(uint32_t cp)
{
    return (cp >= 0x0300 && cp <= 0x036F) || (cp >= 0x1DC0 && cp <= 0x1DFF) || (cp >= 0x20D0 && cp <= 0x20FF) ||
           (cp >= 0xFE20 && cp <= 0xFE2F);
}

uint32_t qv_accentMarkOfGlyph(const char* bytes, int length)
{
    // Most glyphs part at their first byte: of ASCII only the grave accent,
    // and only the lead bytes of the accents' and marks' blocks.
    if (!bytes || length < 1)
        return 0;
    const auto lead = static_cast<unsigned char>(bytes[0]);
    if (lead < 0x80 ? lead != 0x60 || length != 1
                    : lead != 0xC2 && lead != 0xCB && lead != 0xCC && lead != 0xCD && lead != 0xE1 && lead != 0xE2 &&
                          lead != 0xEF)
        return 0;
    const uint32_t cp = singleCodePoint(bytes, length);
    if (cp == 0)
        return 0;
    if (qv_isCombiningMark(cp))
        return cp;
    for (const SpacingAccent& a : kSpacingAccents)
        if (a.accent == cp)
            return a.mark;
    return 0;
}

bool qv_isAccentableLetter(const char* bytes, int length)
{
    const uint32_t cp = singleCodePoint(bytes, length);
    if (cp == 0)
        return false;
    // A letter that carries an accent already takes no other: TeX accents
    // plain letters, and a glyph of a symbol face mapped to an accented
    // letter (a music face's note heads) is no letter of a word.
    for (const Composition& c : kCompositions)
        if (c.composed == cp)
            return false;
    if (cp < 0x80)
        return (cp >= 'A' && cp <= 'Z') || (cp >= 'a' && cp <= 'z');
    // Latin, Greek and Cyrillic letters (the scripts TeX's accents serve),
    // leaving out their signs and the spacing accents themselves.
    if (cp == 0x00D7 || cp == 0x00F7)
        return false;
    return (cp >= 0x00C0 && cp <= 0x024F) || (cp >= 0x0370 && cp <= 0x03FF && cp != 0x037E && cp != 0x0387) ||
           (cp >= 0x0400 && cp <= 0x04FF) || (cp >= 0x1E00 && cp <= 0x1FFF) || cp == 0x0237;
}

std::string qv_letterWithMark(const char* bytes, int length, uint32_t mark)
{
    std::string out;
    uint32_t base = singleCodePoint(bytes, length);
    if (base != 0 && mark != 0) {
        // A dotless i or j is the letter TeX sets under an accent above.
        uint32_t letter = base;
        if (!isMarkBelow(mark) && (base == 0x0131 || base == 0x0237))
            letter = base == 0x0131 ? 'i' : 'j';
        const auto found = std::lower_bound(
            std::begin(kCompositions), std::end(kCompositions), Composition{letter, mark, 0},
            [](const Composition& a, const Composition& b) { return a.base != b.base ? a.base < b.base : a.mark < b.mark; });
        if (found != std::end(kCompositions) && found->base == letter && found->mark == mark) {
            qv_appendUTF8(out, found->composed);
            return out;
        }
        if (letter != base && letter < 0x80) {
            out += static_cast<char>(letter);
            qv_appendUTF8(out, mark);
            return out;
        }
    }
    if (bytes && length > 0)
        out.assign(bytes, static_cast<size_t>(length));
    if (mark != 0)
        qv_appendUTF8(out, mark);
    return out;
}

bool qv_accentStandsOverLetter(const QVGlyphPlace& accent, const QVGlyphPlace& letter)
{
    const float middle = 0.5f * (accent.left + accent.right);
    const float left = std::min(letter.left, letter.right);
    const float right = std::max(letter.left, letter.right);
    if (!(letter.size > 0.0f) || !(accent.size > 0.0f) || !(right > left))
        return false;
    if (!(middle >= left && middle <= right))
        return false;
    if (!(std::max(accent.size, letter.size) <= kAccentSizeRatio * std::min(accent.size, letter.size)))
        return false;
    // y grows downward: a raised accent has the smaller baseline.
    const float raise = letter.baseline - accent.baseline;
    return raise <= kAccentRaiseEms * letter.size && raise >= -kAccentDropEms * letter.size;
}

bool qv_isLetterBeforeMark(const char* bytes, int length)
{
    if (qv_isAccentableLetter(bytes, length))
        return true;
    const uint32_t cp = singleCodePoint(bytes, length);
    // Past Latin, Greek and Cyrillic, leaving out the marks, the signs and
    // punctuation (U+2000-U+2BFF), CJK's own signs and the private use.
    return cp >= 0x0500 && !qv_isCombiningMark(cp) && !(cp >= 0x2000 && cp <= 0x2BFF) &&
           !(cp >= 0x3000 && cp <= 0x303F) && !(cp >= 0xE000 && cp <= 0xF8FF) && cp != 0xFEFF;
}

bool qv_markFollowsItsGlyph(const char* bytes, int length, const QVGlyphPlace& mark, const QVGlyphPlace& before)
{
    const uint32_t cp = singleCodePoint(bytes, length);
    // TeX's \not sets its slash with no advance before the relation it
    // strikes ("x \not= 10"): an overlay reads with the glyph after it.
    if (!qv_isCombiningMark(cp) || cp == 0x0338 || cp == 0x20D2)
        return false;
    if (!(before.size > 0.0f) || !(mark.size > 0.0f))
        return false;
    if (!(std::fabs(mark.right - mark.left) <= kMarkAdvanceEms * mark.size))
        return false;
    if (!(std::max(mark.size, before.size) <= kAccentSizeRatio * std::min(mark.size, before.size)))
        return false;
    const float middle = 0.5f * (mark.left + mark.right);
    const float left = std::min(before.left, before.right);
    const float right = std::max(before.left, before.right);
    if (!(middle >= left - kMarkBeforeGlyphEms * before.size && middle <= right + kMarkPastGlyphEms * before.size))
        return false;
    // Marks above are raised, marks below lowered, by less than a letter.
    return std::fabs(before.baseline - mark.baseline) <= kAccentRaiseEms * before.size;
}

} // namespace qv
