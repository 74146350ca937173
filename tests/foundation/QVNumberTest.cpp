/*
 * Checks how a number made of a double and a kind turns into text, into other number types and
 * into a copy. stringValue() returns a pointer into a text buffer that numbers on one thread share
 * and threads do not, so text that must last is copied into a std::string. The locale test changes
 * the whole process and puts the old locale back before it ends.
 */
#include "foundation/QVNumber.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

using namespace qv;

TEST(QVNumber, StringValueByKind)
{
    struct Case {
        int32_t kind;
        double value;
        const char* text;
    };
    const Case cases[] = {
        {QVNumber::kInteger, 42, "42"},
        {QVNumber::kBool, 1, "1"},
        {QVNumber::kInteger, -7, "-7"},
        {QVNumber::kScopeInteger, 3, "3.000000"},
        {QVNumber::kFloat, 0.25, "0.250000"},
        {QVNumber::kDouble, 2.5, "2.500000"},
        {QVNumber::kDouble, -1234567.125, "-1234567.125000"},
        {QVNumber::kDouble, 1e300, nullptr}, // long, but must fit
    };
    for (const Case& c : cases) {
        QVNumber number(c.kind, c.value);
        std::string text = number.stringValue();
        // 1e300 prints 301 integer digits, then the point and six decimals, 308 characters in all,
        // so the length alone shows that nothing was cut off.
        if (c.text)
            EXPECT_EQ(text, c.text) << c.value;
        else
            EXPECT_EQ(text.size(), 301u + 7u);
    }
}

TEST(QVNumber, UnknownKindLeavesTheBufferAsItWas)
{
    QVNumber known(QVNumber::kInteger, 5);
    const char* buffer = known.stringValue();
    // The buffer belongs to the thread, not to the number, so kind 9, which formats nothing, hands
    // back the "5" that known wrote.
    QVNumber unknown(9, 1.5);
    EXPECT_EQ(unknown.stringValue(), buffer);
    EXPECT_STREQ(unknown.stringValue(), "5");
}

TEST(QVNumber, CopyAndAccessors)
{
    QVNumber number(QVNumber::kFloat, 3.75);
    QVNumber* copied = number.copy();
    EXPECT_EQ(copied->retainCount(), 1);
    EXPECT_EQ(copied->kind(), QVNumber::kFloat);
    EXPECT_EQ(copied->doubleValue(), 3.75);
    EXPECT_EQ(copied->floatValue(), 3.75f);
    EXPECT_EQ(copied->intValue(), 3);
    EXPECT_TRUE(copied->boolValue());
    EXPECT_STREQ(copied->staticClassName(), "QVNumber");
    EXPECT_TRUE(copied->isMemberOfClass(typeid(QVNumber)));
    copied->release();

    // Casting a double outside the int32_t range is undefined in C++, so intValue() has to clamp
    // 1e20 and map NaN to 0 itself.
    EXPECT_EQ(QVNumber(QVNumber::kDouble, 1e20).intValue(), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(QVNumber(QVNumber::kDouble, std::nan("")).intValue(), 0);
}

// The GUI switches the process to the user's locale; numbers we write into
// files must keep the decimal point.
TEST(QVNumber, DecimalPointUnderACommaLocale)
{
    const char* previous = std::setlocale(LC_ALL, nullptr);
    // A later setlocale() call may overwrite the string it returned, so the name is copied before
    // the locale changes.
    std::string saved = previous ? previous : "C";
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
        GTEST_SKIP() << "de_DE.UTF-8 is not installed (scripts/install-deps.sh makes it)";
    char probe[32];
    std::snprintf(probe, sizeof probe, "%.1f", 2.5);
    EXPECT_STREQ(probe, "2,5"); // the locale really writes commas

    EXPECT_STREQ(QVNumber(QVNumber::kDouble, 2.5).stringValue(), "2.500000");
    EXPECT_STREQ(QVNumber(QVNumber::kFloat, -0.125).stringValue(), "-0.125000");
    EXPECT_STREQ(QVNumber(QVNumber::kInteger, 1234567).stringValue(), "1234567");
    std::setlocale(LC_ALL, saved.c_str());
}

TEST(QVNumber, EachThreadHasItsOwnTextBuffer)
{
    QVNumber mine(QVNumber::kInteger, 1);
    const char* myBuffer = mine.stringValue();
    std::vector<std::thread> threads;
    // Each thread counts in its own element and the vector keeps its size, so no lock is needed.
    std::vector<int> wrong(8, 0);
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([t, &wrong, myBuffer] {
            QVNumber number(QVNumber::kInteger, 1000 + t);
            std::string expected = std::to_string(1000 + t);
            for (int i = 0; i < 2000; ++i) {
                const char* text = number.stringValue();
                if (text == myBuffer || expected != text)
                    ++wrong[t];
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < 8; ++t)
        EXPECT_EQ(wrong[t], 0) << "thread " << t;
    EXPECT_STREQ(myBuffer, "1");
}
