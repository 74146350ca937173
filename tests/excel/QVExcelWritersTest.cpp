// The sheet writers: CSV text and quoting, the one-sheet writer stacking
// pages by row and by column, and the worksheet part of a page.
#include "ExcelTestSupport.h"

#include "excel/QVExcelAIOSWriter.h"
#include "foundation/QVXMLFileWriter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using exceltest::makeRun;

// The caller owns the one reference returned. The run belongs to the array once added, so the
// reference from makeRun is given up here.
qv::QVExcelStringItem* item(int32_t row, int32_t column, const std::string& text)
{
    auto* i = new qv::QVExcelStringItem();
    i->rowIndex = row;
    i->columnIndex = column;
    i->runTextArray = new qv::QVArray();
    qv::QVExcelRunText* run = makeRun(text, 0, 10, 0);
    i->runTextArray->addObject(run);
    run->release();
    return i;
}

// Takes over the caller's reference to each item: once the array holds an item its own reference
// is dropped, so items passed in must not be used afterwards. Releasing the array at the end lets
// them go.
std::string csvOf(const std::vector<qv::QVExcelStringItem*>& items)
{
    qv::QVArray* array = new qv::QVArray();
    for (auto* i : items) {
        array->addObject(i);
        i->release();
    }
    const std::string text = qv::qv_excelCSVText(array);
    array->release();
    return text;
}

TEST(ExcelCSV, QuotingOfSpecialFields)
{
    // Each text is the sole cell of row 1, so the whole output is the expected field and one line
    // feed. A quote inside a quoted field is doubled: 5" pipe becomes "5"" pipe".
    const struct {
        const char* text;
        const char* field;
    } cases[] = {
        {"plain", "plain"},
        {"a,b", "\"a,b\""},
        {"say \"hi\", then", "\"say \"\"hi\"\", then\""},
        {"5\" pipe", "\"5\"\" pipe\""},
        {"a;b", "\"a;b\""},
        {"two\nlines", "\"two\nlines\""},
        {"tab\there", "\"tab\there\""},
        {"cr\rhere", "\"cr\rhere\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(csvOf({item(1, 1, c.text)}), std::string(c.field) + "\n") << c.text;
}

TEST(ExcelCSV, TabsStepToTheColumnAndEmptyRowsKeepTheirLines)
{
    // Column 1 to column 4 takes three tabs. Row 2 has no items and still gives a bare line feed,
    // and row 3 opens with one tab because its item sits in column 2.
    EXPECT_EQ(csvOf({item(1, 1, "first"), item(1, 4, "fourth"), item(3, 2, "below")}),
              "first\t\t\tfourth\n\n\tbelow\n");
}

// Page 1: "h" in row 1, "Title" reaching from row 2 into row 3 beside "x",
// "end" in row 4. Page 2: "Title" reaching from row 1 into row 2 beside "x".
qv::QVExcelPage* tallPage(exceltest::ExcelFixture& fixture, bool first, int32_t number)
{
    // The caller must release the page returned.
    qv::QVExcelPage* page =
        first ? fixture.page({makeRun("h", 10, 20, 0), makeRun("Title", 10, 60, 20, 30.0f),
                              makeRun("x", 100, 110, 43), makeRun("end", 10, 40, 70)},
                             number)
              : fixture.page({makeRun("Title", 10, 60, 0, 30.0f), makeRun("x", 100, 110, 23)}, number);
    // Builds the sheet here, so the callers can read the merged ranges and append the page at
    // once.
    page->createPageSheet();
    return page;
}

// Keeps the array's own order, so comparing the result checks the order of the rows as well as
// their numbers.
std::vector<int32_t> rowNumbers(const qv::QVArray* rows)
{
    std::vector<int32_t> numbers;
    for (int32_t i = 0; i < rows->count(); ++i)
        numbers.push_back(static_cast<qv::QVExcelRow*>(rows->objectAtIndex(i))->rowNumber);
    return numbers;
}

// The characters are copied into std::string while the pool is still open, so the result doesn't
// depend on the strings that reference() returns.
std::vector<std::string> references(const qv::QVArray* ranges)
{
    qv::QVAutoreleaseScope pool;
    std::vector<std::string> refs;
    for (int32_t i = 0; i < ranges->count(); ++i)
        refs.push_back(static_cast<qv::QVExcelMergedCell*>(ranges->objectAtIndex(i))->reference()->bytes);
    return refs;
}

TEST(ExcelOneSheet, PagesByRowFollowTheHighestRowUsed)
{
    exceltest::ExcelOptions options;
    exceltest::ExcelFixture fixture("out.xlsx", 2);
    qv::QVExcelPage* one = tallPage(fixture, true, 1);
    qv::QVExcelPage* two = tallPage(fixture, false, 2);
    // Both pages count from row 1 before they are appended, which shows that the later A5:A6 comes
    // from the writer.
    ASSERT_EQ(references(one->sheetMergeCells), (std::vector<std::string>{"A2:A3"}));
    ASSERT_EQ(references(two->sheetMergeCells), (std::vector<std::string>{"A1:A2"}));
    qv::QVExcelAIOSWriter writer;
    writer.appendPageByRow(one);
    writer.appendPageByRow(two);
    // Page one uses rows 1 to 4, so rows 1 and 2 of page two become 4 + 1 = 5 and 4 + 2 = 6, and
    // its range A1:A2 moves to A5:A6.
    EXPECT_EQ(rowNumbers(writer.rows), (std::vector<int32_t>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(references(writer.mergedCells), (std::vector<std::string>{"A2:A3", "A5:A6"}));
    // The item's own row index has to move with the row number, since a cell's reference in the
    // XML comes from its item.
    auto* fifth = static_cast<qv::QVExcelRow*>(writer.rows->objectAtIndex(4));
    EXPECT_EQ(static_cast<qv::QVExcelCell*>(fifth->cells->objectAtIndex(0))->stringItem->rowIndex, 5);
    one->release();
    two->release();
}

TEST(ExcelOneSheet, PagesByColumnShareRowsOfOneNumber)
{
    exceltest::ExcelOptions options;
    exceltest::ExcelFixture fixture("out.xlsx", 2);
    // All runs share one height, so each page has a single row 1. Page one fills three columns and
    // page two fills two.
    qv::QVExcelPage* one = fixture.page({makeRun("a", 10, 20, 0), makeRun("b", 100, 110, 0), makeRun("c", 200, 210, 0)});
    qv::QVExcelPage* two = fixture.page({makeRun("d", 10, 20, 0), makeRun("e", 100, 110, 0)}, 2);
    one->createPageSheet();
    two->createPageSheet();
    qv::QVExcelAIOSWriter writer;
    writer.appendPageByColumn(one);
    writer.appendPageByColumn(two);
    // Stops the test on a wrong count, because the next lines index up to element 4. Columns 1 and
    // 2 of page two become 3 + 1 = 4 and 3 + 2 = 5.
    ASSERT_EQ(writer.columns->count(), 5);
    EXPECT_EQ(static_cast<qv::QVExcelColumn*>(writer.columns->objectAtIndex(3))->columnNumber, 4);
    EXPECT_EQ(static_cast<qv::QVExcelColumn*>(writer.columns->objectAtIndex(4))->columnNumber, 5);
    ASSERT_EQ(writer.rows->count(), 1);
    qv::QVArray* cells = static_cast<qv::QVExcelRow*>(writer.rows->objectAtIndex(0))->cells;
    ASSERT_EQ(cells->count(), 5);
    std::vector<int32_t> columns;
    qv::QVAutoreleaseScope pool;
    std::string texts;
    for (int32_t i = 0; i < cells->count(); ++i) {
        auto* cell = static_cast<qv::QVExcelCell*>(cells->objectAtIndex(i));
        columns.push_back(cell->stringItem->columnIndex);
        texts += cell->stringItem->text()->bytes;
    }
    // Page two's cells must follow page one's in the shared row, with their items renumbered too.
    EXPECT_EQ(columns, (std::vector<int32_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(texts, "abcde");
    one->release();
    two->release();
}

TEST(ExcelSheetXML, StyleOneDropsColumnsAndFixesRowHeights)
{
    // Options and fixture are made anew in each round, and the style is applied before the fixture
    // exists.
    for (const int32_t style : {0, 1}) {
        exceltest::ExcelOptions options;
        options.options.formatStyle = style;
        options.apply();
        exceltest::ExcelFixture fixture;
        qv::QVExcelPage* page = fixture.page({makeRun("text", 10, 50, 100), makeRun("more", 200, 250, 100)});
        page->createPageSheet();
        ASSERT_TRUE(page->writeSheetXML());
        const std::string xml =
            qvtest::readFile(fixture.document->workFolder->bytes + std::string("/xl/worksheets/sheet1.xml"));
        // One comparison serves both styles: the columns must be present for style 0 and absent
        // for style 1.
        EXPECT_EQ(xml.find("<cols>") != std::string::npos, style == 0);
        EXPECT_NE(xml.find(style == 0 ? "ht=\"16.20\"" : "ht=\"13.5\""), std::string::npos);
        EXPECT_NE(xml.find("<c r=\"A1\" s=\""), std::string::npos);
        EXPECT_NE(xml.find("<pageMargins left=\"0\" right=\"0\" top=\"0\" bottom=\"0\" header=\"0\" footer=\"0\"/>"),
                  std::string::npos);
        page->release();
    }
}

TEST(ExcelSheetXML, CellsWithoutStyleOrValue)
{
    qvtest::ScratchFolder folder;
    qv::QVAutoreleaseScope pool;
    // The writer is ended and released before the file is read back, so that its output is
    // complete.
    auto* writer = new qv::QVXMLFileWriter(qv::QVString::stringWithCString(folder.file("c.xml").c_str()), false);
    qv::QVExcelStringItem* i = item(2, 28, "x");
    qv::QVExcelCell* cell = qv::QVExcelCell::createCellWithStringItem(i);
    cell->writeCellXML(writer);
    writer->endDocument();
    writer->release();
    // Column 28 is 26 + 2, hence AB. With only an item set, the type is "s" and neither a style
    // attribute nor a value element is written.
    EXPECT_EQ(qvtest::readFile(folder.file("c.xml")), "<c r=\"AB2\" t=\"s\"/>");
    cell->release();
    i->release();
}

// -1 is a value like any other: the number printed "-1" or "(1)" keeps it.
TEST(ExcelSheetXML, MinusOneIsAValue)
{
    qvtest::ScratchFolder folder;
    qv::QVAutoreleaseScope pool;
    auto* writer = new qv::QVXMLFileWriter(qv::QVString::stringWithCString(folder.file("c.xml").c_str()), false);
    qv::QVExcelStringItem* i = item(3, 2, "(1)");
    qv::QVExcelCell* cell = qv::QVExcelCell::createCellWithStringItem(i);
    cell->setType("n");
    // The value set here is what gets written, and the item's text "(1)" doesn't appear in the
    // output.
    cell->setValue("-1");
    cell->writeCellXML(writer);
    writer->endDocument();
    writer->release();
    EXPECT_EQ(qvtest::readFile(folder.file("c.xml")), "<c r=\"B3\" t=\"n\"><v>-1</v></c>");
    cell->release();
    i->release();
}

} // namespace
