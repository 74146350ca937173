/*
 * Exercises the conversion between UTF-8 QVString objects and std::u16string in both directions.
 * Most texts go out with QVStringToCString and come back with CStringToQVString, so each half is
 * checked against a literal as well as against the other. Length is counted in bytes on the
 * QVString side and in 16-bit units on the wide side.
 */
#include "foundation/QVStringConversion.h"

#include <gtest/gtest.h>

#include <string>

using namespace qv;

namespace {

class QVStringConversionTest : public ::testing::Test {
protected:
    // Opened before each test body and closed after it, so pooled strings stay usable for the
    // whole test.
    QVAutoreleaseScope pool;
};

} // namespace

TEST_F(QVStringConversionTest, RoundTripsTextOfEveryPlane)
{
    const char* utf8 = "Arial \xE5\xAE\x8B\xE4\xBD\x93 \xC3\xA9 \xF0\x9F\x98\x80"; // Arial 宋体 é 😀
    const std::u16string wide = QVStringToCString(QVString::stringWithCString(utf8), kQVCodePageUTF8);
    EXPECT_EQ(wide, u"Arial \u5B8B\u4F53 \u00E9 \U0001F600");
    QVString* back = CStringToQVString(wide, kQVCodePageUTF8);
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(back->isEqualToCString(utf8));
}

TEST_F(QVStringConversionTest, LongTextIsConvertedWhole)
{
    // Far beyond 5,120 UTF-16 units: nothing may be dropped or emptied.
    std::string utf8;
    for (int i = 0; i < 3000; ++i)
        utf8 += "a\xE4\xB8\xAD"; // 2 units per round
    const std::u16string wide = QVStringToCString(QVString::stringWithCString(utf8.c_str()));
    // Each round adds 4 bytes but 2 units, so 12,000 bytes become 6,000 units.
    ASSERT_EQ(wide.size(), 6000u);
    EXPECT_EQ(wide.substr(5998), u"a\u4E2D");
    QVString* back = CStringToQVString(wide);
    EXPECT_EQ(back->length, static_cast<int32_t>(utf8.size()));
    EXPECT_TRUE(back->isEqualToCString(utf8.c_str()));
}

TEST_F(QVStringConversionTest, EmptyAndMalformedInput)
{
    EXPECT_TRUE(QVStringToCString(nullptr).empty());
    // A string object with a null buffer, a separate case from the null pointer above.
    QVString none;
    EXPECT_TRUE(QVStringToCString(&none).empty());
    EXPECT_EQ(QVStringToCString(QVString::stringWithCString("a\xFF" "b")), u"a\uFFFDb");

    QVString* empty = CStringToQVString(u"");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->length, 0);
    // An unpaired surrogate becomes U+FFFD; the text ends at a NUL unit.
    std::u16string broken = u"x";
    // Appended unit by unit because a NUL inside a literal would end the text when the string is
    // constructed from it.
    broken += char16_t(0xD800);
    broken += u"y";
    broken += char16_t(0);
    broken += u"z";
    EXPECT_TRUE(CStringToQVString(broken)->isEqualToCString("x\xEF\xBF\xBDy"));
}
