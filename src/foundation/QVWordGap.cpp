#include "foundation/QVWordGap.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstddef>
#include <cstdint>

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
// ... and at most this share: one-letter words set a blank apart ("x y z")
// are that far apart or further.
constexpr float kWidestLetterSpacingEm = 0.3f;
// The first this many gaps between letters tell it well enough.
constexpr size_t kMostLetterGaps = 64;

} // namespace

float qv_leastWordGap(float em, float letterSpacing, float points)
{
    return std::min(points, kQVSmallPrintWordGapEm * em) + std::max(0.0f, letterSpacing);
}

float qv_kernGap(float blank, float em, bool fixedPitchBeforeWord)
{
    return kKernBlankShare * (fixedPitchBeforeWord ? std::min(blank, kWidestBlankEm * em) : blank);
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

void QVLetterSpacing::addGap(float gap, bool letters)
{
    if (letters && std::isfinite(gap) && m_gaps.size() < kMostLetterGaps)
        m_gaps.push_back(gap);
}

float QVLetterSpacing::spacing(float em) const
{
    if (m_gaps.size() < kLeastLetterGaps || !(em > 0.0f))
        return 0.0f;
    std::vector<float> sorted = m_gaps;
    const auto middle = sorted.begin() + static_cast<std::ptrdiff_t>((sorted.size() - 1) / 2);
    std::nth_element(sorted.begin(), middle, sorted.end());
    const float spacing = *middle;
    if (spacing < kLeastLetterSpacingEm * em || spacing > kWidestLetterSpacingEm * em)
        return 0.0f;
    const float even = kEvenLetterGapEm * em;
    size_t alike = 0;
    size_t inARow = 0;
    size_t longestRow = 0;
    for (const float gap : m_gaps) {
        const bool isAlike = std::fabs(gap - spacing) <= even;
        alike += isAlike ? 1 : 0;
        inARow = isAlike ? inARow + 1 : 0;
        longestRow = std::max(longestRow, inARow);
    }
    return 2 * alike > m_gaps.size() && longestRow >= kLeastLetterGaps ? spacing : 0.0f;
}

} // namespace qv
