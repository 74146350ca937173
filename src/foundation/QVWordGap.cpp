#include "foundation/QVWordGap.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace qv {

namespace {

// A blank of a proportional face is at most this share of an em.
constexpr float kWidestBlankEm = 0.35f;
// A kern joins under this share of the blank.
constexpr float kKernBlankShare = 1.0f / 3.0f;

// A string tells its letter spacing by at least this many gaps between
// letters in a row alike (a word of four letters spaced evenly: the word
// gaps of a few short words, "X or X", are no letter spacing) ...
constexpr size_t kLeastLetterGaps = 3;
// ... more than half of them within this share of an em of one another
// (kerning moves a few pairs closer or further) ...
constexpr float kEvenLetterGapEm = 0.05f;
// ... at least this share of an em apart (less is the kerning and rounding
// of ordinary print, which the least word gap clears anyway) ...
constexpr float kLeastLetterSpacingEm = 0.05f;
// Spacing set at exactly that share is measured up to this share of it
// narrower (the producer's rounding of glyph places): it still counts.
constexpr float kMeasuredSpacingSlack = 0.01f;
// ... and at most this share: one-letter words set a blank apart ("x y z")
// are that far apart or further ...
constexpr float kWidestLetterSpacingEm = 0.3f;
// ... unless the string also shows its words further apart: a gap between
// letters at least this share of an em wider than the spacing (a blank of
// any face is wider), or a blank glyph. Tracking wider than this share
// leaves letters further apart than any blank sets words.
constexpr float kTrackedWordGapEm = 0.2f;
constexpr float kWidestTrackingEm = 0.6f;
// Spacing up to this share of an em holds all along the string: a word
// gap is wider than the least word gap and this spacing together, so plain
// words beside spaced ones still part, while a listing whose glyphs stand
// at uneven places and a name tracked before a plain one keep it between
// all their glyphs. Wider spacing holds only where glyphs keep it.
constexpr float kSpacingAlongEm = 0.125f;
// Spacing at least this share of the face's blank, where the string tells
// it, is as wide as a blank (justified lines shrink their blanks a little).
constexpr float kFaceBlankShare = 0.8f;
// The first this many gaps between glyphs tell it well enough.
constexpr size_t kMostGaps = 256;

// The start of the last UTF-8 character of the text.
int lastCharacterStart(const char* bytes, int length)
{
    int start = length - 1;
    while (start > 0 && (static_cast<unsigned char>(bytes[start]) & 0xC0u) == 0x80u)
        --start;
    return start;
}

} // namespace

float qv_leastWordGap(float em, float letterSpacing, float points)
{
    return std::min(points, kQVSmallPrintWordGapEm * em) + std::max(0.0f, letterSpacing);
}

float qv_kernGap(float blank, float em, bool fixedPitchWordGap)
{
    return kKernBlankShare * (fixedPitchWordGap ? std::min(blank, kWidestBlankEm * em) : blank);
}

bool qv_fixedPitchWordGap(bool fixedPitchBefore, const char* before, int beforeLength, const char* after,
                          int afterLength)
{
    return fixedPitchBefore && qv_closesWord(before, beforeLength) && qv_opensWord(after, afterLength);
}

bool qv_standsEdgeToEdge(float gap, float em)
{
    return gap < kLeastLetterSpacingEm * em;
}

bool qv_opensWord(const char* bytes, int length)
{
    if (!bytes || length < 1)
        return false;
    const auto lead = static_cast<unsigned char>(bytes[0]);
    if (std::isdigit(lead))
        return true;
    const int first = lead < 0x80 ? 1 : lead >= 0xC0 && lead < 0xE0 ? 2 : 0;
    return first > 0 && first <= length && qv_isLetterGlyph(bytes, first);
}

bool qv_closesWord(const char* bytes, int length)
{
    if (!bytes || length < 1)
        return false;
    const int start = lastCharacterStart(bytes, length);
    const char* last = bytes + start;
    const int size = length - start;
    if (size == 1) {
        const auto c = static_cast<unsigned char>(*last);
        if (std::isalnum(c) || std::strchr("_.,;:=>)]}'\"", c) != nullptr)
            return true;
        // A slash or hyphen joins the parts of a name or an address; after
        // marks only it is a word of its own (a comment's "//", "`\-").
        return (c == '/' || c == '-') &&
               std::none_of(bytes, last, [](char b) { return std::isalnum(static_cast<unsigned char>(b)) != 0; });
    }
    // Closing quotes and guillemets.
    for (const char* mark : {"\xE2\x80\x99", "\xE2\x80\x9D", "\xC2\xBB", "\xE2\x80\xBA"})
        if (size == static_cast<int>(std::strlen(mark)) && std::memcmp(last, mark, static_cast<size_t>(size)) == 0)
            return true;
    return qv_isLetterGlyph(last, size);
}

bool qv_isMarkGlyph(const char* bytes, int length)
{
    if (!bytes || length != 1)
        return false;
    const auto c = static_cast<unsigned char>(bytes[0]);
    // ASCII's marks ("!" to "/", ":" to "@", "[" to "`", "{" to "~") are
    // told without asking the C library (every glyph asks): one bit each.
    constexpr uint64_t kMarksBelow64 = 0xFC00FFFE00000000ULL;
    constexpr uint64_t kMarksFrom64 = 0x78000001F8000001ULL;
    if (c < 0x80)
        return ((c < 64 ? kMarksBelow64 >> c : kMarksFrom64 >> (c - 64)) & 1u) != 0;
    return std::ispunct(c) != 0;
}

bool qv_isLetterGlyph(const char* bytes, int length)
{
    if (!bytes || length < 1)
        return false;
    const auto lead = static_cast<unsigned char>(bytes[0]);
    if (length == 1)
        return std::isalpha(lead) != 0;
    if (length != 2 || lead < 0xC0 || lead >= 0xE0)
        return false;
    const uint32_t code = ((lead & 0x1Fu) << 6) | (static_cast<unsigned char>(bytes[1]) & 0x3Fu);
    return (code >= 0xC0 && code <= 0x24F && code != 0xD7 && code != 0xF7) || (code >= 0x386 && code <= 0x4FF);
}

void QVLetterSpacing::addGap(float gap, bool letters, bool mark)
{
    if (m_gaps.size() < kMostGaps)
        m_gaps.push_back({std::isfinite(gap) ? gap : 0.0f, letters && std::isfinite(gap), mark});
}

float QVLetterSpacing::spacing(float em) const
{
    const Reading& r = read(em);
    return r.shown ? r.spacing : 0.0f;
}

const QVLetterSpacing::Reading& QVLetterSpacing::read(float em) const
{
    // Asked after every glyph a line adds: read again only once it grew.
    if (m_read.gaps == m_gaps.size() && m_read.em == em && m_read.blanks == m_blanks &&
        m_read.faceBlank == m_faceBlank)
        return m_read;
    m_read = {m_gaps.size(), em, m_blanks, m_faceBlank, 0.0f, false};
    if (!(em > 0.0f))
        return m_read;
    if (m_tally.em != em || m_tally.gaps > m_gaps.size())
        m_tally = {0, em, 0, 0};
    const float least = (1.0f - kMeasuredSpacingSlack) * kLeastLetterSpacingEm * em;
    for (; m_tally.gaps < m_gaps.size(); ++m_tally.gaps) {
        const Gap& g = m_gaps[m_tally.gaps];
        m_tally.letters += g.letters ? 1 : 0;
        m_tally.narrow += g.letters && g.width < least ? 1 : 0;
    }
    // Too few letter gaps, or the middle one closer than any spacing.
    if (m_tally.letters < kLeastLetterGaps || m_tally.narrow > (m_tally.letters - 1) / 2)
        return m_read;
    std::vector<float> sorted;
    for (const Gap& g : m_gaps)
        if (g.letters)
            sorted.push_back(g.width);
    if (sorted.size() < kLeastLetterGaps)
        return m_read;
    const size_t letterGaps = sorted.size();
    const auto middle = sorted.begin() + static_cast<std::ptrdiff_t>((letterGaps - 1) / 2);
    std::nth_element(sorted.begin(), middle, sorted.end());
    const float spacing = *middle;
    if (spacing < least || spacing > kWidestTrackingEm * em)
        return m_read;
    const float even = kEvenLetterGapEm * em;
    size_t alike = 0;
    size_t inARow = 0;
    size_t longestRow = 0;
    bool wordGaps = m_blanks;
    // Most gaps within words lie at the spacing: the gaps between words
    // (a blank wider) take no part where the spacing is narrower than a
    // blank, so a listing whose words each keep letter gaps of their own is
    // read by the most of them; letters set wider apart stand so alike.
    const bool narrowerThanABlank = spacing <= kWidestLetterSpacingEm * em;
    size_t inWords = 0;
    for (const Gap& g : m_gaps) {
        if (!g.letters)
            continue;
        const bool isAlike = std::fabs(g.width - spacing) <= even;
        alike += isAlike ? 1 : 0;
        inARow = isAlike ? inARow + 1 : 0;
        longestRow = std::max(longestRow, inARow);
        const bool wordGap = isTrackedWordGap(g.width, spacing, em);
        wordGaps = wordGaps || wordGap;
        inWords += wordGap && narrowerThanABlank ? 0 : 1;
    }
    if (2 * alike > inWords && longestRow >= kLeastLetterGaps) {
        m_read.spacing = spacing;
        // One-letter words a blank apart stand as far from the words and
        // marks beside them; a listing's word set apart stands further.
        const bool blankWide =
            m_faceBlank > 0.0f && spacing >= kFaceBlankShare * m_faceBlank &&
            std::any_of(m_gaps.begin(), m_gaps.end(),
                        [&](const Gap& g) { return !g.letters && std::fabs(g.width - spacing) <= even; });
        m_read.shown = (spacing <= kWidestLetterSpacingEm * em && !blankWide) || wordGaps;
    }
    return m_read;
}

bool QVLetterSpacing::isTrackedWordGap(float gap, float spacing, float em)
{
    return gap >= spacing + kTrackedWordGapEm * em;
}

bool QVLetterSpacing::isAtSpacing(size_t index, float spacing, float em) const
{
    return index < m_gaps.size() && std::fabs(m_gaps[index].width - spacing) <= kEvenLetterGapEm * em;
}

bool QVLetterSpacing::isAtSpacing(size_t index, float em) const
{
    const float s = spacing(em);
    return s > 0.0f && isAtSpacing(index, s, em);
}

bool QVLetterSpacing::isSpacingAlong(float spacing, float em)
{
    return spacing <= kSpacingAlongEm * em;
}

bool QVLetterSpacing::keepsSpacingAt(size_t index, float em) const
{
    const float s = spacing(em);
    if (!(s > 0.0f))
        return false;
    return isSpacingAlong(s, em) || isAtSpacing(index, s, em) || (index > 0 && isAtSpacing(index - 1, s, em)) ||
           isAtSpacing(index + 1, s, em) || (isGlyphSetApart(index, em) && isGlyphSetApart(index + 1, em));
}

bool QVLetterSpacing::isEdgeToEdge(size_t index, float em) const
{
    return index < m_gaps.size() && !m_gaps[index].mark && qv_standsEdgeToEdge(m_gaps[index].width, em);
}

bool QVLetterSpacing::isGlyphSetApart(size_t glyph, float em) const
{
    return !(glyph > 0 && isEdgeToEdge(glyph - 1, em)) && !isEdgeToEdge(glyph, em);
}

float QVLetterSpacing::spacingAtEnd(float em, float nextGap) const
{
    if (m_gaps.empty())
        return 0.0f;
    const Reading& r = read(em);
    // The gap to judge may be the first word gap the tracking shows.
    const float s = r.shown || (r.spacing > 0.0f && isTrackedWordGap(nextGap, r.spacing, em)) ? r.spacing : 0.0f;
    if (!(s > 0.0f))
        return 0.0f;
    const size_t last = m_gaps.size() - 1;
    if (isSpacingAlong(s, em) || isAtSpacing(last, s, em))
        return s;
    const bool wordGap = m_gaps[last].letters && m_gaps[last].width > s;
    return wordGap && last > 0 && isAtSpacing(last - 1, s, em) ? s : 0.0f;
}

} // namespace qv
