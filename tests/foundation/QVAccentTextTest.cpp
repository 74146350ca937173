// Marks over letters: which letter a mark painted beside it belongs to.
#include "foundation/QVAccentText.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace qv;

namespace {

bool follows(const char* mark, const QVGlyphPlace& place, const QVGlyphPlace& before)
{
    return qv_markFollowsItsGlyph(mark, static_cast<int>(std::strlen(mark)), place, before);
}

} // namespace

// Ponomar Unicode at 10.9 points: "ѣ" from 372.83 to 382.43, its acute
// with no advance at 382.43 on the baseline; "е" ending at 194.05, its acute
// at 194.79; "ꙋ" ending at 232.04, its acute at 232.03 raised 4.2 points.
TEST(AccentText, CombiningMarkSetAfterItsGlyphFollowsIt)
{
    const char* acute = "\xcc\x81";
    const struct {
        const char* name;
        const char* mark;
        QVGlyphPlace place;
        QVGlyphPlace before;
        bool expected;
    } cases[] = {
        {"at the letter's end", acute, {382.43f, 382.43f, 173.82f, 10.9f}, {372.83f, 382.43f, 173.82f, 10.9f}, true},
        {"a little past it", acute, {194.79f, 194.79f, 173.82f, 10.9f}, {189.22f, 194.05f, 173.82f, 10.9f}, true},
        {"raised over it", acute, {232.03f, 232.03f, 169.59f, 10.9f}, {225.29f, 232.04f, 173.82f, 10.9f}, true},
        // TeX's \vec m: the arrow, half an em wide, painted before its letter.
        {"a mark with an advance", "\xe2\x83\x97", {100.0f, 105.0f, 170.0f, 10.0f}, {94.0f, 99.0f, 172.0f, 10.0f}, false},
        {"far past the glyph", acute, {110.0f, 110.0f, 172.0f, 10.0f}, {94.0f, 99.0f, 172.0f, 10.0f}, false},
        {"a spacing accent", "\xc2\xb4", {99.0f, 99.0f, 172.0f, 10.0f}, {94.0f, 99.0f, 172.0f, 10.0f}, false},
        {"a line above", acute, {99.0f, 99.0f, 160.0f, 10.0f}, {94.0f, 99.0f, 172.0f, 10.0f}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(follows(c.mark, c.place, c.before), c.expected) << c.name;
}

TEST(AccentText, LettersAMarkMayFollow)
{
    EXPECT_TRUE(qv_isLetterBeforeMark("e", 1));
    EXPECT_TRUE(qv_isLetterBeforeMark("\xd1\xa3", 2));      // ѣ
    EXPECT_TRUE(qv_isLetterBeforeMark("\xea\x99\x8b", 3));  // ꙋ
    EXPECT_FALSE(qv_isLetterBeforeMark(",", 1));
    EXPECT_FALSE(qv_isLetterBeforeMark("\xe2\x80\x94", 3)); // an em dash
    EXPECT_FALSE(qv_isLetterBeforeMark("\xcc\x81", 2));     // a mark
}
