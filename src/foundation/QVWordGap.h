// Where a gap between two glyphs of a line of print parts words: one rule
// for every reading of a page's text (the lines of the Word document, the
// text file and the web page, the cells of a sheet, the text boxes of a
// slide).
//
// Lengths are points along the line; an em is the glyphs' size along it.
#pragma once

#include <cstddef>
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
// than a proportional face's: between a word of that face and the next
// (qv_fixedPitchWordGap) it counts only as wide as those
// (`fixedPitchWordGap`). Elsewhere the face's own blank judges: a comma after
// the slant of a typewriter word, a word set a little after a typewriter
// mark, the parts of a web address spread over a justified line.
float qv_kernGap(float blank, float em, bool fixedPitchWordGap);

// Whether a gap after a piece of fixed-pitch print (`fixedPitchBefore`) may
// be a word gap narrower than that face's blank: the piece may close a word
// (qv_closesWord) and the next may open one (qv_opensWord). Courier words
// kerned a point apart, and a typewriter name and the roman word after a
// justified line's shrunk blank, part there, while a typewriter mark before
// an italic or roman piece ("[" then "x-offset", "<" then "string") and a
// web address broken after a slash go on as one word.
bool qv_fixedPitchWordGap(bool fixedPitchBefore, const char* before, int beforeLength, const char* after,
                          int afterLength);

// Whether two glyphs of the given em stand edge to edge: closer than any
// letter spacing (QVLetterSpacing) sets them.
bool qv_standsEdgeToEdge(float gap, float em);

// Whether UTF-8 text starts with a letter (qv_isLetterGlyph) or a figure.
bool qv_opensWord(const char* bytes, int length);

// Whether UTF-8 text ends as a word or a clause ends: with a letter, a
// figure, an underscore of a name, or a mark that closes one (. , ; : = and
// closing brackets, quotes and ">"); not with a mark that joins the parts
// of a name or an address or stands before one (a slash, a hyphen, an
// opening bracket, "<", "@", "!"). A slash or hyphen after marks only
// closes one: it is a word of its own (a comment's "//", "`\-").
bool qv_closesWord(const char* bytes, int length);

// Whether the UTF-8 text of one glyph is a mark of ASCII: no letter, figure
// or blank ("=", "{", ".").
bool qv_isMarkGlyph(const char* bytes, int length);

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
    // Notes the next gap between two glyphs of the string; `letters` when
    // both are letters (only those gaps tell the spacing), `mark` when
    // either is a mark (qv_isMarkGlyph), which a listing may set close to
    // a word.
    void addGap(float gap, bool letters, bool mark = false);
    // Notes a blank shown as a glyph of its own within the string.
    void addBlank() { m_blanks = true; }
    // Notes the width of the blank of the face of letters the string sets
    // apart, where known (the narrowest noted counts): spacing nearly as
    // wide (kFaceBlankShare), where a gap after a mark or a word the string
    // holds is as wide too, is one-letter words a blank apart ("Text: L Γ l
    // γ," in a face whose blank is a quarter of an em), the string's only
    // where it also shows its words further apart.
    void noteFaceBlank(float blank)
    {
        if (blank > 0.0f && (m_faceBlank == 0.0f || blank < m_faceBlank))
            m_faceBlank = blank;
    }
    // The spacing for glyphs of the given em: the gap that most gaps between
    // letters lie at, when the string has enough of them and it spaces them
    // visibly; 0 otherwise. Spacing as wide as a blank is the string's only
    // where it also shows its words further apart (a gap a blank wider, or
    // a blank glyph): one-letter words a blank apart ("x y z") keep theirs.
    float spacing(float em) const;
    // Whether the gap noted `index`-th (from 0) lies at the spacing, as its
    // tracked glyphs stand apart (letters, or a mark after a letter).
    bool isAtSpacing(size_t index, float em) const;
    // Whether the string keeps its spacing at the gap noted `index`-th:
    // everywhere for spacing of an eighth of an em or less
    // (isSpacingAlong), else where that gap or one beside it lies at the
    // spacing, or where the glyphs on both sides of it stand apart from
    // their other neighbours too (isGlyphSetApart). Plain words after
    // widely tracked ones ("LETTERS, and the") are set letter to letter and
    // keep their own word gaps.
    bool keepsSpacingAt(size_t index, float em) const;
    // Whether the string's `glyph`-th glyph (from 0; gap k lies after glyph
    // k) stands apart from both its neighbours: it meets no glyph beside it
    // edge to edge (qv_standsEdgeToEdge) but a mark. A listing sets each glyph at a
    // fixed place, each word with letter gaps of its own ("Das", "ist",
    // "Teil" each further apart than the one before), so no letter of it
    // touches the next (a mark beside a word may: "=true"), while plain
    // words set after tracked ones are set letter to letter.
    bool isGlyphSetApart(size_t glyph, float em) const;
    // Whether spacing this narrow holds all along its string: plain words
    // beside it part over their word gaps anyway, while a name tracked
    // before a plain one ("Reichert, Axel.") and a listing whose glyphs
    // stand at uneven places keep it.
    static bool isSpacingAlong(float spacing, float em);
    // The spacing the string keeps where it ends now, for the gap after its
    // last glyph (`nextGap`): the spacing holds all along
    // (isSpacingAlong), the last gap lies at the spacing, or it is a
    // word gap of the tracked print (wider) and the gap before it lies at
    // the spacing. Spacing as wide as a blank counts when the next gap is
    // as wide as a word gap of it.
    float spacingAtEnd(float em, float nextGap = 0.0f) const;
    // The number of gaps noted (the index the next one gets).
    size_t count() const { return m_gaps.size(); }
    bool isEmpty() const { return m_gaps.empty(); }
    void clear()
    {
        m_gaps.clear();
        m_blanks = false;
        m_faceBlank = 0.0f;
        m_read = {};
        m_tally = {};
    }

private:
    struct Gap {
        float width;
        bool letters;
        bool mark;
    };
    // The spacing last read, and for which gaps and em: the gap most gaps
    // between letters lie at (0 for none), and whether the string shows it
    // as letter spacing.
    struct Reading {
        size_t gaps = 0;
        float em = 0.0f;
        bool blanks = false;
        float faceBlank = 0.0f;
        float spacing = 0.0f;
        bool shown = false;
    };
    // The letter gaps counted so far for an em, and how many of them lie
    // closer than the least spacing: ordinary print is told from those
    // counts alone, taking each new gap once.
    struct Tally {
        size_t gaps = 0;
        float em = 0.0f;
        size_t letters = 0;
        size_t narrow = 0;
    };
    const Reading& read(float em) const;
    static bool isTrackedWordGap(float gap, float spacing, float em);
    bool isAtSpacing(size_t index, float spacing, float em) const;
    bool isEdgeToEdge(size_t index, float em) const;
    std::vector<Gap> m_gaps;
    bool m_blanks = false;
    float m_faceBlank = 0.0f;
    mutable Reading m_read;
    mutable Tally m_tally;
};

} // namespace qv
