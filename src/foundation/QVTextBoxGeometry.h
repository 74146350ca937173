// The geometry of one text run, computed by the Office page parsers from the
// run's text transform, font size and the font's ascent and descent.
//
// For a text transform T, font size s and normalised ascent A and descent D:
// origin O = T(0, 0), unit point E = T(1, 0), ascent point P = T(0, s·A),
// descent point Q = T(0, s·D).
//
// Normalising: ascent and descent are divided by (ascent − descent) unless
// that difference is exactly 1. A font whose ascent equals its descent (or
// whose quotients would not be finite) keeps its values undivided, so no
// infinity or NaN reaches the boxes written out.
#pragma once

#include "foundation/QVGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numeric>
#include <vector>

namespace qv {

struct QVTextBoxGeometry {
    bool mirrored;       // the glyph box is mirrored (see qv_textBoxCorners)
    float angle;         // direction of the baseline in degrees, 0 <= angle < 360
    float yValues[5];    // P.y, P.y, O.y, Q.y, Q.y
    float xValues[5];    // P.x, P.x, O.x, Q.x, Q.x
    float baseline[4];   // O.x, E.x, O.y, E.y
    QVRect frame;        // the axis-aligned box of the run
    QVPoint ascentPoint; // P
    QVPoint descentPoint; // Q
    QVSize sideLengths;  // baseline side and vertical side, each at least 3
};

// Fills `out` completely and returns it.
QVTextBoxGeometry* qv_textBoxCorners(QVTextBoxGeometry* out, QVAffineTransform t, float fontSize, float ascent,
                                     float descent);

// The box of a run of glyphs from the text transform at its first glyph
// (`start`) to the one after its last glyph (`end`).
QVRect qv_textBoxRect(QVAffineTransform start, QVAffineTransform end, float fontSize, float ascent, float descent);

// Width: from t(0, s·descent) to t(s, s·descent); height: from t(s, s·descent)
// to t(s, s·ascent). Ascent and descent are used as given.
QVSize qv_textBoxSideLengths(QVAffineTransform t, float fontSize, float ascent, float descent);

// The turn about `pivot` (page space, y down) that lays the baseline of `g`
// level. The identity for level text.
QVAffineTransform qv_textLevellingTransform(const QVTextBoxGeometry& g, QVPoint pivot);

// Lays the text of a page that is a little askew level (a table printed
// turned a little, a searchable scan's text layer). The glyphs turned by
// about the same angle turn about one point, the origin of the first of
// them, so that their lines keep one baseline and their columns one edge;
// a glyph turned otherwise (a letter on a stamp's arc) turns about its own
// origin and stays where it is. One object serves one page at a time.
class QVTextLevelling {
public:
    // Sets `turn` to the turn laying `g` (a glyph turned less than a
    // quarter turn either way) level and tells whether it turns at all: a
    // glyph turned by less than kLevelDegrees keeps the identity.
    bool levellingTurn(const QVTextBoxGeometry& g, QVAffineTransform* turn);
    // Forgets the page's turns.
    void reset() { m_count = 0; }

    // A turn smaller than this (degrees) moves no glyph by a visible amount.
    static constexpr float kLevelDegrees = 0.01f;
    // Turns closer than this (degrees) are one: the lines of one turned
    // table or scan.
    static constexpr float kSameTurnDegrees = 1.0f;

private:
    struct Turn {
        float degrees;
        QVPoint pivot;
    };
    // The page's turns, the first ones it shows (a page of curved text has
    // a turn for every letter).
    static constexpr int kMostTurns = 64;
    Turn m_turns[kMostTurns]{};
    int m_count = 0;
};

// The direction of the text's downward vector t(1, 0) − t(1, 1), less
// `offsetDegrees`, wrapped into [0, 360) and rounded to whole degrees (so
// 359.5 and above give 360).
float qv_textAngleDegrees(QVAffineTransform t, float offsetDegrees);

// Whether a baseline's direction (degrees, 0 <= d < 360) turns less than 5
// degrees either way from level, read to a thousandth of a degree: a text
// matrix turned exactly 5 degrees gives 4.99999 or 355.00001 in floats, and
// text turned 5 degrees is not level.
bool qv_isLevelDirection(float degrees);

// The places 0 to count − 1 of a sorted list, some of them taken: the first
// place not taken from a given one, in about constant time however many
// were taken (the skips shorten as they are followed).
class QVFreePlaces {
public:
    explicit QVFreePlaces(std::size_t count) : m_next(count + 1)
    {
        std::iota(m_next.begin(), m_next.end(), std::size_t{0});
    }
    // The first free place from `place` on; count when there is none.
    std::size_t firstFrom(std::size_t place)
    {
        while (m_next[place] != place) {
            m_next[place] = m_next[m_next[place]];
            place = m_next[place];
        }
        return place;
    }
    void take(std::size_t place) { m_next[place] = place + 1; }

private:
    std::vector<std::size_t> m_next;
};

// Which of the candidates (runs of one text printed near the run `first`)
// are its overprinted copies: those lying over it or over a copy taken
// already (a word printed two to four times a fraction of a point aside,
// each over the one before it). A candidate lies over a run when its start
// lies within the run's reach of the run's start: |startOf(candidate) −
// startOf(run)| ≤ reachOf(run), in the callers' floats. One flag for each
// candidate.
//
// The candidates are sorted by start, and each member takes the ones not
// taken yet within its reach, a stretch of that order found by halving: a
// pile of thousands of copies at one place is looked at once per copy, not
// once per copy and member.
template <typename Index, typename StartOf, typename ReachOf>
std::vector<bool> qv_copiesLyingOver(Index first, const std::vector<Index>& candidates, StartOf startOf,
                                     ReachOf reachOf)
{
    const std::size_t count = candidates.size();
    std::vector<bool> taken(count, false);
    // A start that is not a number lies within no reach.
    std::vector<std::size_t> byStart;
    byStart.reserve(count);
    for (std::size_t c = 0; c < count; ++c)
        if (!std::isnan(startOf(candidates[c])))
            byStart.push_back(c);
    std::stable_sort(byStart.begin(), byStart.end(), [&](std::size_t a, std::size_t b) {
        return startOf(candidates[a]) < startOf(candidates[b]);
    });
    QVFreePlaces untaken(byStart.size());
    std::vector<Index> members{first};
    for (std::size_t m = 0; m < members.size(); ++m) {
        const auto start = startOf(members[m]);
        const auto reach = reachOf(members[m]);
        // The difference of two starts grows with the later start, so the
        // candidates within reach (-reach ≤ difference ≤ reach) stand
        // together in byStart. A reach that is not a number reaches none.
        const auto from = std::partition_point(byStart.begin(), byStart.end(), [&](std::size_t c) {
            return startOf(candidates[c]) - start < -reach;
        });
        for (std::size_t place = untaken.firstFrom(static_cast<std::size_t>(from - byStart.begin()));
             place < byStart.size(); place = untaken.firstFrom(place)) {
            const std::size_t c = byStart[place];
            if (!(startOf(candidates[c]) - start <= reach))
                break;
            taken[c] = true;
            members.push_back(candidates[c]);
            untaken.take(place);
        }
    }
    return taken;
}

} // namespace qv
