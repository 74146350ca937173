// Where a gap between two glyphs of a line of print parts words: one rule
// for every reading of a page's text (the lines of the Word document, the
// text file and the web page, the cells of a sheet, the text boxes of a
// slide).
//
// Lengths are points along the line; an em is the glyphs' size along it.
#pragma once

#include <vector>

namespace qv {

// A gap parts words from a point on; in print so small that its blanks are
// narrower than a point, from this share of an em (a blank of any face is
// wider).
inline constexpr float kQVLeastWordGap = 1.0f;
inline constexpr float kQVSmallPrintWordGapEm = 0.2f;

// The narrowest gap that parts words between glyphs of the given em (the
// larger of the two sides'), `points` at ordinary sizes: a gap no wider than
// the spacing the string keeps between its own letters (`letterSpacing`, 0
// for none) is none, so the least word gap lies that much further on.
float qv_leastWordGap(float em, float letterSpacing = 0.0f, float points = kQVLeastWordGap);

// The gap under which two pieces of a line join as one word whatever the
// least word gap says: a third of the face's blank (a kern, a piece placed a
// little late). A fixed-pitch face's blank is a whole letter's cell, wider
// than a proportional face's: before a piece that may open a word
// (qv_opensWord) it counts only as wide as those (`fixedPitchBeforeWord`).
// Before a mark the face's own blank judges: a comma after the slant of a
// typewriter word, the parts of a web address spread over a justified line.
float qv_kernGap(float blank, float em, bool fixedPitchBeforeWord);

// Whether UTF-8 text starts with a letter (qv_isLetterGlyph) or a figure.
bool qv_opensWord(const char* bytes, int length);

// Whether the UTF-8 text of one glyph is a letter (Latin, Greek, Cyrillic):
// the spacing between letters is read from the gaps between two of them, so
// that the room a formula leaves around its signs takes no part.
bool qv_isLetterGlyph(const char* bytes, int length);

// The spacing a string keeps between its letters (CSS letter spacing, TeX's
// tracked type), read from the gaps between its glyphs in the order shown.
// Letter-spaced print shows nearly every letter the same way apart, its
// words further; ordinary print sets its letters edge to edge.
class QVLetterSpacing {
public:
    // Notes the gap between two glyphs of the string; `letters` when both
    // are letters (only those gaps tell the spacing).
    void addGap(float gap, bool letters);
    // The spacing for glyphs of the given em: the gap that most gaps between
    // letters lie at, when the string has enough of them, it spaces them
    // visibly, and no wider than a blank (a string of one-letter words keeps
    // its words a blank apart); 0 otherwise.
    float spacing(float em) const;
    bool isEmpty() const { return m_gaps.empty(); }
    void clear() { m_gaps.clear(); }

private:
    std::vector<float> m_gaps;
};

} // namespace qv
