// The layout's font questions: standard faces answered by their installed
// metric twins, and answers that follow the catalogue when it is replaced
// (the answers are remembered per thread between replacements).
#include <gtest/gtest.h>

#include "../../pdf/FontTestSupport.h"
#include "foundation/QVString.h"
#include "layout/runs/QVDocxFontMetrics.h"

#include <memory>

namespace {

using qv::QVString;

class SystemFontMetricsTest : public ::testing::Test {
protected:
    void TearDown() override { qv_setInstalledFontSource(std::make_shared<qv::QVFontconfigSource>()); }
    qv::QVSystemFontMetrics metrics;
};

TEST_F(SystemFontMetricsTest, AnswersFollowAReplacedCatalogue)
{
    QVString times(-1, "Times New Roman");
    QVString arial(-1, "Arial");
    QVString text(-1, "abcd");

    qv::test::installFixedFonts({"Liberation Serif"});
    for (int asked = 0; asked < 2; ++asked) {
        EXPECT_TRUE(metrics.isFontInstalled(&times, true));
        EXPECT_FALSE(metrics.isFontInstalled(&arial, true));
        EXPECT_FLOAT_EQ(metrics.widthOfString(&times, 10.0f, false, &text), 20.0f);
    }

    qv::test::installFixedFonts({"Arial"});
    EXPECT_FALSE(metrics.isFontInstalled(&times, true));
    EXPECT_TRUE(metrics.isFontInstalled(&arial, true));
    EXPECT_FLOAT_EQ(metrics.widthOfString(&arial, 10.0f, true, &text), 24.0f);
}

} // namespace
