// Where a gap of a line of print parts words: the least word gap of small
// and of letter-spaced print, the gap a kern may take, and the letter
// spacing read from the gaps between a string's glyphs.
#include "foundation/QVWordGap.h"

#include <cctype>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace qv;

TEST(WordGap, LeastWordGapAndKern)
{
    const struct {
        const char* name;
        float got, expected;
    } cases[] = {
        {"a point at ordinary sizes", qv_leastWordGap(12.0f), 1.0f},
        {"a fifth of an em in small print", qv_leastWordGap(3.75f), 0.75f},
        {"clear of small print's letter spacing", qv_leastWordGap(3.75f, 0.75f), 1.5f},
        {"clear of tracked heading's spacing", qv_leastWordGap(10.0f, 2.0f), 3.0f},
        {"letters drawn together keep the least gap", qv_leastWordGap(10.0f, -0.5f), 1.0f},
        {"a third of a proportional blank", qv_kernGap(3.0f, 12.0f, false), 1.0f},
        // A face that shows no blank (a math italic) is judged by its
        // narrowest letter: the room after its italic letters stays theirs.
        {"a third of a wide proportional blank", qv_kernGap(7.0f, 10.0f, false), 7.0f / 3.0f},
        // Courier's blank is 0.6 em: a third of it (1.4 points at 7 points)
        // would swallow a word gap of 1.05 points.
        {"a fixed-pitch blank counts as a proportional one", qv_kernGap(4.2f, 7.0f, true), 0.35f * 7.0f / 3.0f},
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(c.got, c.expected) << c.name;
}

TEST(WordGap, LetterSpacingOfAString)
{
    struct Gap {
        float gap;
        bool letters = true;
    };
    const struct {
        const char* name;
        float em;
        std::vector<Gap> gaps;
        float spacing;
    } cases[] = {
        // CSS letter-spacing 0.2em at 5 pixels: one kerned pair, the blank a
        // glyph of its own (no gap between letters).
        {"tracked by a browser", 3.75f, {{0.2f}, {0.75f}, {0.75f}, {0.75f}, {0.75f}, {0.75f}, {0.75f, false}}, 0.75f},
        // \textls[200] at 5 points: kerned pairs closer or further, words
        // three times as far apart.
        {"tracked by pdfTeX",
         4.98f,
         {{0.84f}, {1.36f}, {1.36f}, {1.18f}, {1.19f}, {1.36f}, {4.18f}, {1.36f}, {1.36f}, {1.36f}, {1.36f}},
         1.36f},
        // CSS letter-spacing 0.05em at 12 points, the glyphs placed a hair
        // closer than 0.6 points.
        {"tracked a twentieth of an em", 12.0f, {{0.18f}, {0.5999f}, {0.5999f}, {0.5999f}, {0.5999f}}, 0.5999f},
        {"ordinary print", 10.0f, {{0.0f}, {0.02f}, {-0.1f}, {0.0f}, {3.3f}, {0.0f}}, 0.0f},
        {"too few letters to tell", 3.75f, {{0.75f}, {0.75f}}, 0.0f},
        {"one-letter words a blank apart", 10.0f, {{3.3f}, {3.3f}, {3.3f}, {3.3f}}, 0.0f},
        // \textls[300] at 5 points in cmr5: 0.41 em between letters, words
        // a blank further.
        {"tracked 0.4 em", 4.98f, {{2.04f}, {2.03f}, {2.03f}, {1.86f}, {2.04f}, {5.09f}, {1.86f}, {2.03f}}, 2.03f},
        // "X or X", "is a L": the word gaps of short words, a little shrunk
        // in a justified line, outnumber the letters' touching.
        {"short words", 10.0f, {{2.7f}, {0.0f}, {2.7f}}, 0.0f},
        {"short words of a longer string", 10.0f, {{0.0f}, {2.7f}, {2.7f}, {0.0f}, {2.7f}}, 0.0f},
        {"gaps no two alike", 10.0f, {{0.6f}, {1.2f}, {1.8f}, {2.4f}}, 0.0f},
        // A formula's room around its signs is no letter spacing.
        {"gaps beside signs", 10.0f, {{2.2f, false}, {2.2f, false}, {2.8f, false}, {2.8f, false}, {0.0f}}, 0.0f},
    };
    for (const auto& c : cases) {
        QVLetterSpacing spacing;
        for (const Gap& g : c.gaps)
            spacing.addGap(g.gap, g.letters);
        EXPECT_FLOAT_EQ(spacing.spacing(c.em), c.spacing) << c.name;
        // A line asks after every glyph, at the em of the print so far (here
        // half the size first): the reading at the end is the same, and so
        // after the string is cleared and noted again.
        QVLetterSpacing asked;
        for (int round = 0; round < 2; ++round) {
            asked.clear();
            for (const Gap& g : c.gaps) {
                asked.addGap(g.gap, g.letters);
                asked.spacing(asked.count() % 2 ? c.em : 0.5f * c.em);
                asked.spacingAtEnd(c.em);
            }
            EXPECT_FLOAT_EQ(asked.spacing(0.5f * c.em), QVLetterSpacing(spacing).spacing(0.5f * c.em)) << c.name;
            EXPECT_FLOAT_EQ(asked.spacing(c.em), c.spacing) << c.name << ", asked after every gap";
        }
    }
}

// Where a fixed-pitch face's blank counts as narrow as a proportional one's:
// only between a word of that face and the next.
TEST(WordGap, FixedPitchWordGaps)
{
    auto gap = [](bool fixedPitch, const char* before, const char* after) {
        return qv_fixedPitchWordGap(fixedPitch, before, static_cast<int>(std::char_traits<char>::length(before)), after,
                                    static_cast<int>(std::char_traits<char>::length(after)));
    };
    const struct {
        const char* name;
        bool got, expected;
    } cases[] = {
        {"Courier words kerned apart", gap(true, "Kerned", "words:"), true},
        {"after a colon", gap(true, "words:", "Hello"), true},
        {"after a closing quote", gap(true, "said\xE2\x80\x9D", "it"), true},
        {"a web address broken after a slash", gap(true, "http://", "www"), false},
        {"a typewriter name before a roman word", gap(true, "\\glb", "and"), true},
        {"a typewriter mark before an italic word", gap(true, "\\tierput[", "x-offset"), false},
        {"a proportional face", gap(false, "Kerned", "words"), false},
        {"before a comma", gap(true, "\\ling", ","), false},
        {"after an opening bracket", gap(true, "f(", "x"), false},
        {"a comment's slashes before a figure", gap(true, "//", "3.43"), true},
        {"a control symbol's hyphen before a roman word", gap(true, "`\\-", "is"), true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.got, c.expected) << c.name;
}

// Tracking as wide as a blank is the string's only where its words stand
// further apart; the spacing holds where the glyphs beside a gap keep it.
TEST(WordGap, WideTrackingAndWhereItHolds)
{
    const float em = 5.0f;
    QVLetterSpacing letters;
    for (int i = 0; i < 5; ++i)
        letters.addGap(2.0f, true);
    EXPECT_FLOAT_EQ(letters.spacing(em), 0.0f) << "0.4 em between letters alone";
    EXPECT_FLOAT_EQ(letters.spacingAtEnd(em, 5.1f), 2.0f) << "the first word gap shows the tracking";
    EXPECT_FLOAT_EQ(letters.spacingAtEnd(em, 2.0f), 0.0f);
    letters.addBlank();
    EXPECT_FLOAT_EQ(letters.spacing(em), 2.0f) << "a blank glyph shows the words";

    // "FULL CAPITAL, and the" at 10 points: tracked 2 points, then a comma,
    // then words set letter to letter.
    QVLetterSpacing line;
    const float tracked[] = {2.0f, 2.0f, 2.0f, 5.5f, 2.0f, 2.0f, 2.0f, 2.0f, 2.0f, 2.0f};
    for (const float g : tracked)
        line.addGap(g, true);
    const size_t wordGap = 3;
    const size_t comma = line.count();
    line.addGap(1.0f, false);
    EXPECT_FLOAT_EQ(line.spacingAtEnd(10.0f), 0.0f) << "after the comma";
    line.addGap(2.9f, false);
    line.addGap(0.0f, true);
    line.addGap(0.0f, true);
    const size_t plainWordGap = line.count();
    line.addGap(2.9f, true);
    line.addGap(0.0f, true);
    ASSERT_FLOAT_EQ(line.spacing(10.0f), 2.0f);
    EXPECT_TRUE(line.keepsSpacingAt(wordGap, 10.0f));
    EXPECT_TRUE(line.keepsSpacingAt(comma, 10.0f));
    EXPECT_FALSE(line.keepsSpacingAt(plainWordGap, 10.0f));
    EXPECT_FLOAT_EQ(line.spacingAtEnd(10.0f), 0.0f);

    // Spacing of an eighth of an em or less holds all along the string: a
    // name tracked 0.1 em before a plain one and the dot after it
    // ("Reichert, Axel."), a listing's glyphs at uneven places.
    QVLetterSpacing name;
    for (int i = 0; i < 7; ++i)
        name.addGap(0.9f, true);
    name.addGap(2.2f, false);
    name.addGap(0.0f, true);
    name.addGap(0.0f, true);
    name.addGap(0.0f, true);
    const size_t dot = name.count();
    name.addGap(1.27f, false);
    ASSERT_FLOAT_EQ(name.spacing(9.0f), 0.9f);
    EXPECT_TRUE(name.keepsSpacingAt(dot, 9.0f));
    EXPECT_FLOAT_EQ(name.spacingAtEnd(9.0f), 0.9f);
}

// A listing at fixed places at 10 points: "Das ist ein Teil meines", each
// word's letters a gap of their own apart, words 8 points apart.
TEST(WordGap, ListingWordsEachSpacedTheirOwnWay)
{
    const float em = 10.0f;
    QVLetterSpacing line;
    const std::vector<std::vector<float>> words = {
        {0.36f, 0.36f}, {1.85f, 1.84f}, {1.32f, 1.32f}, {1.35f, 1.34f, 1.36f}, {0.93f, 0.93f, 0.93f, 0.93f, 0.93f}};
    std::vector<size_t> inIst;
    for (size_t w = 0; w < words.size(); ++w) {
        if (w > 0)
            line.addGap(8.2f, true);
        for (const float g : words[w]) {
            if (w == 1)
                inIst.push_back(line.count());
            line.addGap(g, true);
        }
    }
    // The word gaps take no part: most gaps within words lie at 1.3 points.
    ASSERT_NEAR(line.spacing(em), 1.32f, 0.05f);
    for (const size_t k : inIst)
        EXPECT_TRUE(line.keepsSpacingAt(k, em)) << "\"ist\" stands 1.85 points apart, none of its glyphs touching";
    EXPECT_TRUE(line.isGlyphSetApart(inIst.front(), em));
    EXPECT_FALSE(line.isGlyphSetApart(1, em)) << "\"Das\" is set letter to letter";

    // A mark set close before a word leaves its glyphs apart ("=true"), a
    // letter touching the next does not.
    QVLetterSpacing code;
    for (const float g : {1.67f, 1.67f, 1.68f, 1.69f})
        code.addGap(g, true);
    code.addGap(0.8f, false, true);
    code.addGap(0.15f, false, true);
    const size_t tr = code.count();
    code.addGap(1.05f, true);
    code.addGap(1.04f, true);
    ASSERT_GT(code.spacing(em), 0.0f);
    EXPECT_TRUE(code.keepsSpacingAt(tr, em));
    QVLetterSpacing touching;
    for (const float g : {1.67f, 1.67f, 1.68f, 1.69f})
        touching.addGap(g, true);
    touching.addGap(0.15f, true);
    const size_t after = touching.count();
    touching.addGap(1.05f, true);
    touching.addGap(0.0f, true);
    EXPECT_FALSE(touching.keepsSpacingAt(after, em));
}

// One-letter words a blank apart in a face whose blank is a quarter of an
// em ("Text: L Γ l γ,") are no tracked print; the same gaps between the
// letters of a word set apart from its neighbours (a listing's) are.
TEST(WordGap, GapsAsWideAsTheFacesBlank)
{
    const float em = 9.96f;
    QVLetterSpacing words;
    words.addGap(2.49f, false);
    for (int i = 0; i < 3; ++i)
        words.addGap(2.49f, true);
    words.addGap(2.49f, false);
    words.noteFaceBlank(2.19f);
    EXPECT_FLOAT_EQ(words.spacing(em), 0.0f);
    QVLetterSpacing listing;
    for (int i = 0; i < 4; ++i)
        listing.addGap(2.49f, true);
    listing.noteFaceBlank(2.19f);
    EXPECT_FLOAT_EQ(listing.spacing(em), 2.49f);
}

TEST(WordGap, LettersAndWhatOpensAWord)
{
    auto length = [](const char* s) { return static_cast<int>(std::char_traits<char>::length(s)); };
    for (const char* letter : {"a", "Z", "\xC3\xA9", "\xD0\x96", "\xCE\xB1"})
        EXPECT_TRUE(qv_isLetterGlyph(letter, length(letter))) << letter;
    for (const char* other : {":", "1", " ", "ab", "\xC3\x97", ""})
        EXPECT_FALSE(qv_isLetterGlyph(other, length(other))) << other;
    for (const char* word : {"words", "2011-08-13", "\xC3\xA9t\xC3\xA9"})
        EXPECT_TRUE(qv_opensWord(word, length(word))) << word;
    for (const char* mark : {",", "://tug", "{x}", " word", "\xE2\x9F\xA9", ""})
        EXPECT_FALSE(qv_opensWord(mark, length(mark))) << mark;
    for (const char* end : {"word", "2011", "end.", "words:", "(x)", "offset_", "\xE2\x80\x9D", "\xC3\xA9", "//", "\\-",
                            "--"})
        EXPECT_TRUE(qv_closesWord(end, length(end))) << end;
    for (const char* joiner : {"http://", "e-", "www.e-", "f(", "\\tierput[", "<", "@", ""})
        EXPECT_FALSE(qv_closesWord(joiner, length(joiner))) << joiner;
}

// A mark is one glyph of ASCII punctuation, as the C library classes it:
// every byte of ASCII is told alike; a longer glyph or a letter of
// another script is none.
TEST(WordGap, MarksAreTheASCIIPunctuation)
{
    for (int code = 0; code < 0x80; ++code) {
        const char glyph = static_cast<char>(code);
        EXPECT_EQ(qv_isMarkGlyph(&glyph, 1), std::ispunct(code) != 0) << code;
    }
    for (const char* other : {"--", "\xC3\xA9", "\xE2\x80\x94", ""})
        EXPECT_FALSE(qv_isMarkGlyph(other, static_cast<int>(std::char_traits<char>::length(other)))) << other;
    EXPECT_FALSE(qv_isMarkGlyph(nullptr, 1));
}
