/*
 * Checks the conversion options record, which owns one sub-record for each kind of output, and the
 * page size kept by the output writer. The tests fix the defaults, the limits of the DPI setter
 * and the rules for copying: a copy owns its own sub-records, and whatever the source lacks is
 * filled with defaults. Fixed-size text fields are covered too, as a copy must end in a terminator
 * even when its source does not.
 */
#include "convert/QVPDFOptions.h"
#include "convert/QVPDFOutputWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

using namespace qv;

TEST(QVPDFOptions, DefaultsOfEveryRecord)
{
    QVPDFOptions options;
    EXPECT_EQ(options.isParserAnnots, 1);
    EXPECT_EQ(options.imageDPI, 300);
    EXPECT_FLOAT_EQ(options.imageQuality, 0.92f);
    EXPECT_EQ(options.threadMax, 4);
    EXPECT_EQ(options.enableOCR, 0);
    // These assertions are fatal because the checks below read through the pointers.
    ASSERT_NE(options.wordOptions, nullptr);
    ASSERT_NE(options.emptyOptions, nullptr);
    ASSERT_NE(options.excelOptions, nullptr);
    ASSERT_NE(options.imageOptions, nullptr);
    ASSERT_NE(options.elementOptions, nullptr);
    ASSERT_NE(options.ocrOptions, nullptr);

    EXPECT_TRUE(options.wordOptions->isTrimBlankSpace);
    EXPECT_TRUE(options.wordOptions->isMergeParagraph);
    EXPECT_EQ(options.wordOptions->htmlNavigationBar, 1);
    EXPECT_FALSE(options.excelOptions->isMergeToOneSheet);
    EXPECT_TRUE(options.excelOptions->isMergeByRow);
    // The image record has its own resolution and quality beside the general ones above; the two
    // qualities differ by default, 1.0 here and 0.92 there.
    EXPECT_EQ(options.imageOptions->dpi, 300);
    EXPECT_FLOAT_EQ(options.imageOptions->quality, 1.0f);
    EXPECT_STREQ(options.imageOptions->fileNamePrefix, "IMG");
    EXPECT_STREQ(options.elementOptions->reservedText1, "IMG");
    EXPECT_STREQ(options.ocrOptions->language, "eng");
    EXPECT_EQ(options.ocrOptions->engineMode, 1);
    EXPECT_FLOAT_EQ(options.ocrOptions->confidenceThreshold, 50.0f);
}

TEST(QVPDFOptions, SetImageDPIClamps)
{
    // Values outside 72 to 600 are moved to the nearer limit, not refused, and both limits are
    // themselves allowed.
    const struct {
        int32_t given;
        int32_t stored;
    } cases[] = {{50, 72}, {1000, 600}, {300, 300}, {72, 72}, {600, 600}, {-5, 72}};
    for (const auto& row : cases) {
        QVPDFOptions options;
        options.setImageDPI(row.given);
        EXPECT_EQ(options.imageDPI, row.stored) << "dpi " << row.given;
    }
}

TEST(QVPDFOptions, CopyIsDeepAndFillsMissingRecords)
{
    QVPDFOptions source;
    source.threadMax = 9;
    source.enableOCR = 1;
    source.reservedInt1 = 7;
    source.excelOptions->thousandSeparator = 3;
    std::strcpy(source.ocrOptions->language, "eng+deu");
    source.imageOptions->imageFormat = 4;

    QVPDFOptions copy(&source);
    EXPECT_EQ(copy.threadMax, 9);
    EXPECT_EQ(copy.enableOCR, 1);
    EXPECT_EQ(copy.reservedInt1, 7);
    // The pointers must differ: with a shared record, changing or deleting it through one object
    // would affect the other.
    EXPECT_NE(copy.excelOptions, source.excelOptions);
    EXPECT_EQ(copy.excelOptions->thousandSeparator, 3);
    EXPECT_STREQ(copy.ocrOptions->language, "eng+deu");
    EXPECT_EQ(copy.imageOptions->imageFormat, 4);
    EXPECT_NE(copy.emptyOptions, source.emptyOptions);

    // A source without its Excel record gives an Excel record with defaults.
    delete source.excelOptions;
    // The pointer has to be cleared after the delete, because the copy below takes null to mean a
    // missing record and would read a stale pointer as a live one.
    source.excelOptions = nullptr;
    QVPDFOptions fromPartial(&source);
    ASSERT_NE(fromPartial.excelOptions, nullptr);
    EXPECT_EQ(fromPartial.excelOptions->thousandSeparator, 0);
    EXPECT_TRUE(fromPartial.excelOptions->isMergeByRow);

    // The cast makes plain that the constructor taking a pointer is meant; a null source gives the
    // plain defaults.
    QVPDFOptions fromNull(static_cast<const QVPDFOptions*>(nullptr));
    EXPECT_EQ(fromNull.threadMax, 4);
    EXPECT_STREQ(fromNull.imageOptions->fileNamePrefix, "IMG");
}

TEST(QVPDFOptions, TextFieldsStayTerminatedWhenCopied)
{
    QVPDF2ImageOptions image;
    // Filling the whole array leaves no terminator in the source. The copy keeps 255 characters
    // and ends them itself, so strlen may be called on the copy but not on the source.
    std::memset(image.fileNamePrefix, 'x', sizeof(image.fileNamePrefix));
    QVPDF2ImageOptions imageCopy(&image);
    EXPECT_EQ(std::strlen(imageCopy.fileNamePrefix), 255u);

    QVPDFOCROptions ocr;
    std::memset(ocr.language, 'e', sizeof(ocr.language));
    QVPDFOCROptions ocrCopy(&ocr);
    EXPECT_EQ(std::strlen(ocrCopy.language), 127u);
}

TEST(QVPDFOutputWriter, PageSizeKeepsLargestOfEachSide)
{
    QVPDFOutputWriter writer;
    writer.setPageSize(595, 842);
    // Width and height grow independently: portrait and landscape A4 together give 842 × 842,
    // which is neither page's own size.
    writer.setPageSize(842, 595);
    EXPECT_FLOAT_EQ(writer.pageWidth, 842);
    EXPECT_FLOAT_EQ(writer.pageHeight, 842);
    // A width that is not a number leaves the stored 842 alone, and the height given with it still
    // counts.
    writer.setPageSize(std::nanf(""), 1000);
    EXPECT_FLOAT_EQ(writer.pageWidth, 842);
    EXPECT_FLOAT_EQ(writer.pageHeight, 1000);
}
