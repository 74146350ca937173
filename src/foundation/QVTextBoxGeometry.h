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

#include <cstddef>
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

// Which of the candidates (runs of one text printed near the run `first`)
// are its overprinted copies: those lying over it or over a copy taken
// already, `liesOver(run, candidate)` telling (a word printed two to four
// times a fraction of a point aside, each over the one before it). One flag
// for each candidate.
template <typename Index, typename LiesOver>
std::vector<bool> qv_copiesLyingOver(Index first, const std::vector<Index>& candidates, LiesOver liesOver)
{
    std::vector<Index> members{first};
    std::vector<bool> taken(candidates.size(), false);
    for (std::size_t m = 0; m < members.size(); ++m)
        for (std::size_t c = 0; c < candidates.size(); ++c)
            if (!taken[c] && liesOver(members[m], candidates[c])) {
                taken[c] = true;
                members.push_back(candidates[c]);
            }
    return taken;
}

} // namespace qv
