/*
 * Checks how settings are saved to and loaded from an XML file by comparing whole files byte for
 * byte and reading them back into fresh value objects. The fixture points the user data folder
 * into a scratch folder before asking for the settings path, so each test starts with no file
 * there. Tests then either save first or plant their own text at that path, and go on to load,
 * save one group of values or look at the backups left beside the file.
 */
#include "settings/QVSettingsFile.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>

using qv::QVSettingsGroup;
using qv::QVSettingsLoadResult;
using qv::QVSettingsValues;

namespace {

class QVSettingsFileTest : public testing::Test {
protected:
    // The variable must be set before the path is asked for, since the path is derived from it. It
    // stays set in the process after a test, but the next SetUp overwrites it with that test's own
    // scratch folder.
    void SetUp() override
    {
        qputenv("XDG_DATA_HOME", QByteArray::fromStdString(scratch.file("data")));
        path = qv::qv_settingsFilePath();
    }

    // The unnamed stream closes at the end of the statement, so the text is on disk before the
    // next call reads it. It makes no folders, so tests that plant a file at this path call mkpath
    // first. Binary mode keeps \r\n as written.
    void writeFile(const std::string& text) { std::ofstream(path.toStdString(), std::ios::binary) << text; }
    std::string file() const { return qvtest::readFile(path.toStdString()); }

    qvtest::ScratchFolder scratch;
    QString path;
};

// A macro rather than a constant, so that the literals join with their neighbours at compile time
// inside longer expected texts. The 0 matches wordTrimBlankSpace = 0 in the tests; the 1s are
// values the tests leave at their defaults.
#define WORD_ELEMENT \
    "<Options-Word>\r\n"\
    "<isMergeParagraph>1</isMergeParagraph>\r\n"\
    "<isTrimBlankSpace>0</isTrimBlankSpace>\r\n"\
    "<isConvertShapes>1</isConvertShapes>\r\n"\
    "<isMergeImages>1</isMergeImages>\r\n"\
    "</Options-Word>\r\n"

// The whole file expected after saving the Word group with open-after and Word trimming set to 0.
// It serves both for a first save and for a save over a malformed file.
constexpr const char* kWordSaved =
    "<?xml version=\"1.0\" ?>\r\n"
    "<Settings>\r\n"
    "<isOpenFileAfterConversion>0</isOpenFileAfterConversion>\r\n"
    WORD_ELEMENT
    "</Settings>\r\n";

} // namespace

TEST_F(QVSettingsFileTest, LivesInTheUsersDataFolder)
{
    EXPECT_EQ(path.toStdString(), scratch.file("data") + "/Quillmoth/Paperlane/Settings.xml");
}

TEST_F(QVSettingsFileTest, NoFileGivesTheDefaultsAndLoadingNeverCreatesIt)
{
    QVSettingsValues values;
    // A missing file has a result of its own, apart from Unreadable, and leaves the defaults in
    // values.
    EXPECT_EQ(qv::qv_loadAllSettings(path, &values), QVSettingsLoadResult::Missing);
    EXPECT_EQ(values.isOpenFileAfterConversion, 1);
    EXPECT_EQ(values.threadMax_Index, 3);
    EXPECT_EQ(values.imageDPI, 5);
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST_F(QVSettingsFileTest, TheFirstSaveWritesTheFileLineByLine)
{
    QVSettingsValues values;
    values.isOpenFileAfterConversion = 0;
    values.wordTrimBlankSpace = 0;
    // The test makes no folder beforehand, so a save has to succeed with nothing prepared by the
    // caller.
    ASSERT_TRUE(qv::qv_saveSettings(path, QVSettingsGroup::Word, values));
    EXPECT_EQ(file(), kWordSaved);

    // The preferences go directly behind the open-after value, before the
    // format elements; saving again changes nothing else.
    values.threadMax_Index = 7;
    ASSERT_TRUE(qv::qv_saveSettings(path, QVSettingsGroup::Preferences, values));
    ASSERT_TRUE(qv::qv_saveSettings(path, QVSettingsGroup::Word, values));
    // 7 is the value just set, while 1, 5 and 3 beside it are defaults: saving a group writes its
    // untouched values too. The Word element must come out identical although it was saved both
    // before and after the preferences.
    EXPECT_EQ(file(),
              "<?xml version=\"1.0\" ?>\r\n"
              "<Settings>\r\n"
              "<isOpenFileAfterConversion>0</isOpenFileAfterConversion>\r\n"
              "<isParserAnnots>1</isParserAnnots>\r\n"
              "<threadMax_Index>7</threadMax_Index>\r\n"
              "<imageDPI_Index>5</imageDPI_Index>\r\n"
              "<imageQuality_Index>3</imageQuality_Index>\r\n"
              WORD_ELEMENT
              "</Settings>\r\n");

    // A fresh object, so that 0, 7 and 0 below can only come from the file.
    QVSettingsValues loaded;
    ASSERT_EQ(qv::qv_loadAllSettings(path, &loaded), QVSettingsLoadResult::Loaded);
    EXPECT_EQ(loaded.isOpenFileAfterConversion, 0);
    EXPECT_EQ(loaded.threadMax_Index, 7);
    EXPECT_EQ(loaded.wordTrimBlankSpace, 0);
    // The file has no HTML element, so this stays at its default; the 0 stored under the Word
    // element must not reach it.
    EXPECT_EQ(loaded.htmlTrimBlankSpace, 1);
}

TEST_F(QVSettingsFileTest, ValuesAreFoundWhereverAHandEditPutThem)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Differs from what a save writes: another root name, bare line feeds, indentation, and a
    // preference standing behind a format element.
    writeFile("<?xml version=\"1.0\" ?>\n<Preferences>\n"
              "  <Options-Image><m_imageSmooth>abc</m_imageSmooth><m_imageDPI> 4</m_imageDPI></Options-Image>\n"
              "  <imageDPI_Index>2</imageDPI_Index><isParserAnnots>2</isParserAnnots>\n"
              "</Preferences>\n");
    QVSettingsValues values;
    ASSERT_EQ(qv::qv_loadAllSettings(path, &values), QVSettingsLoadResult::Loaded);
    // Text that is no number reads as 0, while the leading blank in " 4" is skipped and gives 4.
    EXPECT_EQ(values.imageSmooth, 0);
    EXPECT_EQ(values.imageDPI, 4);
    // m_imageDPI and imageDPI_Index are separate values, so 4 and 2 must not be mixed up.
    EXPECT_EQ(values.imageDPI_Index, 2);
    // A number other than 0 or 1 is passed on as it stands, not reduced to a flag.
    EXPECT_EQ(values.isParserAnnots, 2);

    // Saving sets the values where they stand and adds only the missing ones.
    values.imageDPI = 6;
    ASSERT_TRUE(qv::qv_saveSettings(path, QVSettingsGroup::Image, values));
    const std::string saved = file();
    // A value the file lacked goes after the one before it in the writers' order.
    const size_t smooth = saved.find("<Options-Image><m_imageSmooth>0</m_imageSmooth><m_pageTimeLimit>120</m_pageTimeLimit>");
    EXPECT_NE(smooth, std::string::npos) << saved;
    // The search starts at the image element found above. Were the quality element absent, find
    // would give npos and this comparison would still hold; the loop below is what proves that it
    // is there.
    EXPECT_LT(saved.find("<m_imageDPI>6</m_imageDPI>", smooth), saved.find("<m_imageQuality>"))
        << saved;
    // One of these stood in the file already and the rest were added by the save. Each must occur
    // exactly once, so a value is neither lost nor written a second time beside the old one.
    for (const char* once : {"<m_imageDPI>", "<m_imageFormat>", "<m_imageQuality>", "<m_pageTimeLimit>",
                             "<isOpenFileAfterConversion>"}) {
        const size_t first = saved.find(once);
        EXPECT_NE(first, std::string::npos) << once;
        EXPECT_EQ(saved.find(once, first + 1), std::string::npos) << once << " twice in\n" << saved;
    }
    // The root keeps the name the hand edit gave it.
    EXPECT_NE(saved.find("<Preferences>"), std::string::npos);
}

TEST_F(QVSettingsFileTest, AMalformedFileIsKeptAsideAndWrittenAnew)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    // isParserAnnots is never closed, so the parser meets the end tag of Settings while it is
    // still open.
    const std::string broken = "<?xml version=\"1.0\" ?>\r\n<Settings><isParserAnnots>0</Settings>";
    writeFile(broken);
    QVSettingsValues values;
    QString problem;
    EXPECT_EQ(qv::qv_loadAllSettings(path, &values, &problem), QVSettingsLoadResult::Unreadable);
    EXPECT_TRUE(problem.contains(QStringLiteral("unended_start_tag"))) << problem.toStdString();
    // The 0 in the broken text must not be taken over; the default 1 stays.
    EXPECT_EQ(values.isParserAnnots, 1);

    values.isOpenFileAfterConversion = 0;
    values.wordTrimBlankSpace = 0;
    ASSERT_TRUE(qv::qv_saveSettings(path, QVSettingsGroup::Word, values));
    // Equal to a first save, so nothing of the broken text is carried into the new file.
    EXPECT_EQ(file(), kWordSaved);
    EXPECT_EQ(qvtest::readFile(path.toStdString() + ".bak"), broken);
}

// A second file that cannot be parsed keeps the first one's backup: it goes
// beside it under the next name.
TEST_F(QVSettingsFileTest, ASecondMalformedFileKeepsTheFirstBackup)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QVSettingsValues values;
    const std::string first = "<Settings><one>";
    const std::string second = "<Settings><two>";
    writeFile(first);
    // This save moves the broken text to .bak and leaves a well-formed file, which the next
    // writeFile replaces with the second broken text.
    ASSERT_TRUE(qv::qv_saveSettings(path, QVSettingsGroup::Word, values));
    writeFile(second);
    ASSERT_TRUE(qv::qv_saveSettings(path, QVSettingsGroup::Word, values));
    EXPECT_EQ(qvtest::readFile(path.toStdString() + ".bak"), first);
    EXPECT_EQ(qvtest::readFile(path.toStdString() + ".bak.2"), second);
    EXPECT_EQ(qv::qv_loadAllSettings(path, &values), QVSettingsLoadResult::Loaded);
}

// What is not a settings file of sane size is refused with a reason, without
// reading it: a pipe would wait for ever, a device or a huge file would take
// the memory; none of them is ever replaced by a save.
TEST_F(QVSettingsFileTest, PipesDevicesAndHugeFilesAreRefusedUnread)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    const std::string fifo = scratch.file("fifo.xml");
    // Nothing opens the pipe for writing, so a plain blocking open for reading would hang the test
    // here instead of failing it.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string huge = scratch.file("huge.xml");
    {
        // The inner block closes the stream, so the full size is on disk before the file is
        // loaded.
        std::ofstream out(huge, std::ios::binary);
        out << "<Settings>" << std::string(5 * 1024 * 1024, ' ') << "</Settings>";
    }
    const struct {
        std::string file;
        const char* reason;
    } cases[] = {{fifo, "not a regular file"}, {"/dev/zero", "not a regular file"}, {huge, "too large"}};
    for (const auto& c : cases) {
        QVSettingsValues values;
        QString problem;
        // Each case must give Unreadable rather than Missing, with its reason in problem.
        EXPECT_EQ(qv::qv_loadAllSettings(QString::fromStdString(c.file), &values, &problem),
                  QVSettingsLoadResult::Unreadable)
            << c.file;
        EXPECT_TRUE(problem.contains(QLatin1String(c.reason))) << c.file << ": " << problem.toStdString();
    }
    EXPECT_FALSE(qv::qv_saveSettings(QString::fromStdString(huge), QVSettingsGroup::Word, QVSettingsValues()));
    // The 21 is the 10 characters of the start tag plus the 11 of the end tag around 5 MiB of
    // blanks; an unchanged size shows that the refused save left the file alone.
    EXPECT_EQ(std::filesystem::file_size(huge), 5u * 1024 * 1024 + 21);
}
