/*
 * Checks how settings become the values a conversion works with: page lists, table indices,
 * converted strings, stored profile entries and option records. The last test follows the main
 * path, where QVSettingsValues holds indices and flags, qv_applySettingsToOptions turns them into
 * a QVPDFOptions and the nested record for the given format, and qv_makeOCROptions builds a
 * separate record for recognition. The expected numbers pin down the lookup tables, so a changed
 * table order shows up here.
 */
#include "settings/QVGuiStringConversion.h"
#include "settings/QVOptionTables.h"
#include "settings/QVSettingsOptions.h"

#include "convert/QVPDFOptions.h"
#include "foundation/QVObject.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Turns a page list into text such as "1,3,4", so the table can hold plain strings; an empty list
// gives "".
std::string join(const std::vector<int32_t>& pages)
{
    std::string text;
    for (int32_t page : pages) {
        if (!text.empty())
            text += ',';
        text += std::to_string(page);
    }
    return text;
}

} // namespace

TEST(QVOptionTablesTest, PageRanges)
{
    // Valid results come out sorted and without duplicates: "7,2,2" gives 2,7. A range must end
    // above its start, so "3-3" is refused. 0 names no page: it is dropped from "2,0", refused on
    // its own, and "0-4" gives page 4 alone. Blanks are accepted around the whole text but not
    // inside it, and one trailing comma is allowed.
    const struct {
        const char* text;
        int32_t pageCount;
        // Null: invalid.
        const char* pages;
    } cases[] = {
        {"All Pages", 5, "1,2,3,4,5"},
        {"All Pages", 0, ""},
        {"1,5,3-12", 12, "1,3,4,5,6,7,8,9,10,11,12"},
        {"1,5,3-12", 10, nullptr},
        {"3-3", 9, nullptr},
        {"3-1", 9, nullptr},
        {"-4", 9, "4"},
        {"0-4", 9, "4"},
        {"4-", 9, nullptr},
        {"0", 9, nullptr},
        {"2,0", 9, "2"},
        {"7,2,2", 9, "2,7"},
        {"1, 2", 9, nullptr},
        {"  1,2\t", 9, "1,2"},
        {"1;2", 9, nullptr},
        {"a", 9, nullptr},
        {"", 9, nullptr},
        {"1,2,", 9, "1,2"},
        // An empty item is a mistake, not page 0 swallowing the page behind it.
        {"1,,3", 9, nullptr},
        {"1-2,,3", 9, nullptr},
        {",3", 9, nullptr},
        // Checked against the page count before anything is listed; long
        // digit runs saturate.
        {"1-999999999", 9, nullptr},
        {"1-99999999999999999999", 9, nullptr},
        {"99999999999999999999", 9, nullptr},
        {"2-4,3-5", 9, "2,3,4,5"},
        {"1-2-3", 9, "1,2"},
        {"all pages", 9, nullptr},
    };
    for (const auto& c : cases) {
        // The leftover 42 must vanish from a valid result, which proves that the list is replaced
        // and not appended to. For invalid text the list is not checked.
        std::vector<int32_t> pages{42};
        const int result = qv::qv_parsePageRange(QString::fromUtf8(c.text), &pages, c.pageCount);
        if (!c.pages) {
            EXPECT_EQ(result, qv::kQVPageRangeInvalid) << c.text << " gave " << join(pages);
        } else {
            EXPECT_EQ(result, qv::kQVPageRangeValid) << c.text;
            EXPECT_EQ(join(pages), c.pages) << c.text;
        }
    }
}

TEST(QVOptionTablesTest, FormatsAndLanguages)
{
    EXPECT_STREQ(qv::qv_defaultOutputFormat(), "docx");
    EXPECT_EQ(qv::qv_outputFormatIndex(QStringLiteral("html")), 6);
    EXPECT_EQ(qv::qv_outputFormatIndex(QStringLiteral("image")), 5);
    // A name without a match gives index 0 and no error value. Format names are matched by case.
    EXPECT_EQ(qv::qv_outputFormatIndex(QStringLiteral("XLSX")), 0);
    EXPECT_EQ(qv::qv_ocrLanguageIndex(QStringLiteral("FRA")), 1);
    EXPECT_EQ(qv::qv_ocrLanguageIndex(QStringLiteral("xyz")), 0);
    EXPECT_EQ(qv::qv_ocrLanguageIndex(QString()), 0);
    EXPECT_EQ(qv::qv_ocrLanguageIndex(QStringLiteral("ces")), 21);
    // The literal is split because a hex escape takes in every hex digit that follows; unsplit,
    // the "a" of "ais" would become part of \xA7.
    EXPECT_EQ(qv::qv_ocrLanguageItemText(1).toStdString(), "Fran\xC3\xA7" "ais (French)");
}

TEST(QVOptionTablesTest, StringConversions)
{
    // Declared first so that it outlives every use of the converted strings below, which the test
    // does not delete itself.
    qv::QVAutoreleaseScope pool;
    // Text of any length converts both ways.
    const QString longPath = QStringLiteral("/tmp/") + QString(6000, QChar(0x00E9)) + QStringLiteral(".pdf");
    qv::QVString* bytes = qv::CStringToQVString(longPath, qv::kCP_UTF8);
    // The length counts bytes, not characters: each of the 6000 é takes two in UTF-8, between 5
    // bytes of folder and 4 of extension.
    EXPECT_EQ(bytes->length, 5 + 12000 + 4);
    EXPECT_EQ(qv::QVStringToQString(bytes, qv::kCP_UTF8), longPath);
    // An empty text gives an object of length 0, not a null pointer, so its length can be read
    // without a check.
    EXPECT_EQ(qv::CStringToQVString(QString(), qv::kCP_UTF8)->length, 0);
    EXPECT_TRUE(qv::QVStringToQString(nullptr, qv::kCP_UTF8).isEmpty());

    // The ANSI code page: what it cannot hold becomes "?".
    qv::QVString* ansi = qv::CStringToQVString(QStringLiteral("docx \u00E9\u4E2D"), qv::kCP_ACP);
    EXPECT_EQ(std::string(ansi->bytes, ansi->length), "docx \xE9?");

    // The caller supplies the memory, which must have the size and alignment of a QVString.
    alignas(qv::QVString) unsigned char storage[sizeof(qv::QVString)];
    qv::QVString* inPlace = qv::QVStringInitWithCString(QStringLiteral("pass"), storage, qv::kCP_UTF8);
    EXPECT_EQ(std::string(inPlace->bytes, inPlace->length), "pass");
    // The storage is a local array, so the destructor is called by hand; delete would try to free
    // stack memory.
    inPlace->~QVString();

    // Both separators count, whatever the platform, and a path that ends in one has an empty file
    // name.
    EXPECT_EQ(qv::qv_fileNameFromPath(QStringLiteral("/home/u/b.pdf")), QStringLiteral("b.pdf"));
    EXPECT_EQ(qv::qv_fileNameFromPath(QStringLiteral("C:\\a\\b.pdf")), QStringLiteral("b.pdf"));
    EXPECT_EQ(qv::qv_fileNameFromPath(QStringLiteral("b.pdf")), QStringLiteral("b.pdf"));
    EXPECT_EQ(qv::qv_fileNameFromPath(QStringLiteral("/home/u/")), QString());
}

TEST(QVOptionTablesTest, ProfileKeepsStringsInItsSection)
{
    qvtest::ScratchFolder scratch;
    // Has to come before the first profile call, or the test would read and change the settings of
    // whoever runs it.
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(scratch.path()));
    EXPECT_EQ(qv::qv_profileString(QStringLiteral("outputFormat"), QStringLiteral("docx")), QStringLiteral("docx"));
    qv::qv_writeProfileString(QStringLiteral("OCRLanguagePrimary"), QStringLiteral("FRA"));
    // The default differs from the stored value, so getting FRA back shows that the entry was
    // really read.
    EXPECT_EQ(qv::qv_profileString(QStringLiteral("OCRLanguagePrimary"), QStringLiteral("eng")), QStringLiteral("FRA"));
    EXPECT_NE(qvtest::readFile(scratch.file("Quillmoth/Paperlane.conf")).find("[section]"), std::string::npos);
}

TEST(QVOptionTablesTest, SettingsFillTheConversionsRecords)
{
    qv::QVSettingsValues values;
    // Defaults: 4 threads, 144 dpi, 92 %, annotations on; page images at the
    // image dialog's 144 dpi.
    qv::QVPDFOptions defaults;
    qv::qv_applySettingsToOptions(values, QStringLiteral("image"), &defaults);
    EXPECT_EQ(defaults.threadMax, 4);
    EXPECT_EQ(defaults.imageDPI, 144);
    // The setting is a percentage, the record a fraction: 92 becomes 0.92.
    EXPECT_FLOAT_EQ(defaults.imageQuality, 0.92f);
    EXPECT_EQ(defaults.isParserAnnots, 1);
    EXPECT_EQ(defaults.imageOptions->dpi, 144);
    EXPECT_FLOAT_EQ(defaults.imageOptions->quality, 0.92f);

    values.threadMax_Index = 12;
    // This index and imageDPI below are separate settings: index 0 here gives 36 in the general
    // options, while index 11 there gives 300 in the image record.
    values.imageDPI_Index = 0;
    values.isParserAnnots = 0;
    values.imageDPI = 11;
    values.imageFormat = 9;
    values.wordMergeParagraph = 0;
    values.excelCreatSheets = 2;
    qv::QVPDFOptions edited;
    qv::qv_applySettingsToOptions(values, QStringLiteral("image"), &edited);
    EXPECT_EQ(edited.threadMax, 4);
    EXPECT_EQ(edited.imageDPI, 36);
    EXPECT_EQ(edited.isParserAnnots, 0);
    EXPECT_EQ(edited.imageOptions->dpi, 300);
    EXPECT_EQ(edited.imageOptions->imageFormat, 0);
    // The same settings applied for another format: plain text takes its paragraph flag from the
    // word record, and csv below uses the excel record.
    qv::qv_applySettingsToOptions(values, QStringLiteral("txt"), &edited);
    EXPECT_FALSE(edited.wordOptions->isMergeParagraph);
    qv::qv_applySettingsToOptions(values, QStringLiteral("csv"), &edited);
    EXPECT_TRUE(edited.excelOptions->isMergeToOneSheet);
    EXPECT_FALSE(edited.excelOptions->isMergeByRow);

    values.ocrLanguageSecondary = 3;
    // ces is 21 in the language table but 22 here: the second and third languages use indices one
    // higher than that table.
    values.ocrLanguageThird = 22;
    values.ocrImageDPI = 9;
    qv::QVPDFOCROptions* ocr = qv::qv_makeOCROptions(values, QStringLiteral("FRA"));
    // The primary code is lowered, and the others follow it in order, joined by "+".
    EXPECT_STREQ(ocr->language, "fra+deu+ces");
    EXPECT_EQ(ocr->dpi, 300);
    EXPECT_FLOAT_EQ(ocr->confidenceThreshold, 10.0f);
    // The record belongs to the caller, who has to delete it.
    delete ocr;
}
