// --set with a value an option does not take (an index past its table, a
// flag of 2, a resolution the conversion would clamp) is a usage error that
// names the key and the values it takes, for every key; the values at the
// ends of each range are taken and reach the conversion.
#include "convert/CairoPdf.h"
#include "settings/QVSettingsFile.h"
#include "settings/QVSettingsOptions.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace {

struct CliRun {
    int status;
    std::string err;
};

class OptionValuesCliTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(qvtest::makeCairoPdf(scratch.file("five.pdf"), 5)); }

    CliRun run(const std::string& arguments)
    {
        const std::string cli = std::string(PAPERLANE_BIN_DIR) + "/paperlane-cli";
        const int status = qvtest::runCommand("cd " + qvtest::quoted(scratch.path()) + " && HOME=" +
                                              qvtest::quoted(scratch.path()) + " XDG_DATA_HOME=" +
                                              qvtest::quoted(scratch.file("data")) + " XDG_CONFIG_HOME=" +
                                              qvtest::quoted(scratch.file("config")) + " " + qvtest::quoted(cli) +
                                              " " + arguments + " > /dev/null 2> err.txt");
        return {status, qvtest::readFile(scratch.file("err.txt"))};
    }

    qvtest::ScratchFolder scratch;
};

TEST_F(OptionValuesCliTest, AValueOutsideItsRangeIsAUsageErrorThatNamesWhatTheKeyTakes)
{
    const struct {
        std::string setting;
        const char* said;
    } cases[] = {
        // A resolution where the dialog's index is meant.
        {"Options-Image/m_imageDPI=72",
         "--set Options-Image/m_imageDPI: 72 is out of range; it takes 0 to 10, the index of 36, 48, 72, 96, 120, "
         "144, 216, 300, 600, 900 or 1200 dpi"},
        {"threadMax_Index=-1", "--set threadMax_Index: -1 is out of range; it takes 0 to 9, the index of 1, 2,"},
        {"imageQuality_Index=5", "it takes 0 to 4, the index of 30%, 60%, 83%, 92% or 100% quality"},
        {"Options-Word/isMergeImages=2", "--set Options-Word/isMergeImages: 2 is out of range; it takes 0 or 1"},
        {"Options-Excel/m_creatSheets=3",
         "it takes 0 to 2: 0 a sheet per page, 1 one sheet by rows, 2 one sheet by columns"},
        {"Options-OCR-Tesseract/m_LanguageThird=23", "it takes 0 to 22: 0 none, 1 eng, 2 fra,"},
        {"Options-Image/m_pageTimeLimit=-5", "-5 is out of range; it takes 0 or more"},
        // Fields of the option records.
        {"imageDPI=30", "--set imageDPI: 30 is out of range; it takes 72 to 600 dpi"},
        {"threadMax=17", "--set threadMax: 17 is out of range; it takes 1 to 16"},
        {"image.quality=3e7", "--set image.quality: 3e7 is out of range; it takes 0 to 1 (JPEG quality)"},
        {"imageQuality=nan", "--set imageQuality: nan is out of range; it takes 0 to 1"},
        {"image.dpi=2400", "--set image.dpi: 2400 is out of range; it takes 36 to 1200 dpi"},
        {"htmlMergeResource=4", "--set htmlMergeResource: 4 is out of range; it takes 0 to 3: 0 nothing merged"},
        {"ocr.confidenceThreshold=-1", "--set ocr.confidenceThreshold: -1 is out of range; it takes 0 to 100"},
        {"ocr.engineMode=7", "it takes 0 to 3"},
        {"ocr.language=" + std::string(130, 'e'), "is longer than the 127 bytes it takes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting.substr(0, 40));
        const CliRun result = run("-f test -o out --set " + qvtest::quoted(c.setting) + " five.pdf");
        EXPECT_EQ(result.status, 2) << result.err;
        EXPECT_NE(result.err.find(c.said), std::string::npos) << result.err;
        EXPECT_FALSE(std::filesystem::exists(scratch.file("out"))) << "nothing is converted";
    }
}

// Every key of the settings file: one step past either end of its range is
// refused, and either end itself is taken.
TEST_F(OptionValuesCliTest, EveryKeyOfTheSettingsFileTakesItsRangeAndNoMore)
{
    for (const qv::QVSettingsKey& key : qv::qv_settingsKeys()) {
        const std::string name = key.element ? std::string(key.element) + "/" + key.name : key.name;
        SCOPED_TRACE(name);
        const qv::QVSettingsRange range = qv::qv_settingsRange(key);
        ASSERT_GE(range.low, 0);
        EXPECT_EQ(run("-f test -p 1 -o in --set " + name + "=" + std::to_string(range.low) + " five.pdf").status, 0);
        EXPECT_EQ(run("-f test -p 1 -o in --set " + name + "=" + std::to_string(range.high) + " five.pdf").status, 0);
        const CliRun below = run("-f test -o out --set " + name + "=" + std::to_string(range.low - 1) + " five.pdf");
        EXPECT_EQ(below.status, 2);
        EXPECT_NE(below.err.find("--set " + name + ": " + std::to_string(range.low - 1) + " is out of range"),
                  std::string::npos)
            << below.err;
        if (range.high < std::numeric_limits<int>::max()) {
            const CliRun above =
                run("-f test -o out --set " + name + "=" + std::to_string(range.high + 1) + " five.pdf");
            EXPECT_EQ(above.status, 2) << above.err;
        }
    }
}

// The ends of the ranges reach the conversion: the last thread index is ten
// threads, the last OCR language Czech; the image dialog's index 1 draws
// pages at 48 dpi.
TEST_F(OptionValuesCliTest, TheEndsOfARangeReachTheConversion)
{
    const CliRun ends = run("-f test -o a --ocr --set threadMax_Index=9 --set Options-OCR-Tesseract/m_LanguageSecondary=22"
                            " --set Options-OCR-Tesseract/m_ImageDPI=0 five.pdf");
    ASSERT_EQ(ends.status, 0) << ends.err;
    const std::string options = qvtest::readFile(scratch.file("a/five.pages.options"));
    EXPECT_NE(options.find("threadMax=10\n"), std::string::npos) << options;
    EXPECT_NE(options.find("ocr.language=eng+ces\n"), std::string::npos) << options;
    EXPECT_NE(options.find("ocr.dpi=48\n"), std::string::npos) << options;

    const CliRun small = run("-f png -p 1 -o b --set Options-Image/m_imageDPI=1 five.pdf");
    ASSERT_EQ(small.status, 0) << small.err;
    EXPECT_EQ(qvtest::runAndRead("identify -format '%w %h' " + qvtest::quoted(scratch.file("b/five/IMG_P00001.PNG"))),
              "397 562");
}

} // namespace
