// WordprocessingML of the table, row and cell property records: which
// children are written, with what values, in the schema's order.
#include "layout/LayoutTestSupport.h"
#include "word/QVDocxTableProperties.h"

#include <gtest/gtest.h>

#include <string>

using namespace qv;
using layouttest::writtenXML;

namespace {

// Hands back what the record alone writes to the XML writer, as a string the tests can search.
std::string tableXML(const QVDocxTableProperties& table)
{
    return writtenXML([&](QVXMLFileWriter* w) { table.writeDocx(w); });
}

// column and row count from zero: in the 3 by 3 table of defaults(), column 2 with a span of 1 is
// the last column. The table is passed too because which borders the cell writes depends on what
// it would inherit from the table at that position.
std::string cellXML(const QVDocxTableCellProperties& cell, const QVDocxTableProperties& table, int32_t column,
                    int32_t columnSpan, int32_t row, int32_t rowSpan)
{
    return writtenXML([&](QVXMLFileWriter* w) { cell.writeDocx(w, table, column, columnSpan, row, rowSpan); });
}

// Three rows and three columns are the smallest grid with a cell that touches no outer edge, which
// the border test relies on. The counts are set after setDefaults() so that it cannot overwrite
// them.
QVDocxTableProperties defaults()
{
    QVDocxTableProperties table{};
    table.setDefaults();
    table.rowCount = 3;
    table.columnCount = 3;
    return table;
}

} // namespace

TEST(TablePropertiesTest, DefaultsWriteTheirChildrenInSchemaOrder)
{
    const std::string xml = tableXML(defaults());
    // The tail shared by all six borders; it also closes the element, so each use below supplies
    // just the opening tag name.
    const std::string single = "w:val=\"single\" w:sz=\"8\" w:space=\"0\" w:color=\"000000\"/>";
    // Drops whatever is written ahead of tblPr. If the tag is absent, find() gives npos and
    // substr() throws, which also fails the test.
    EXPECT_EQ(xml.substr(xml.find("<w:tblPr>")),
              "<w:tblPr><w:tblStyle w:val=\"TableGrid\"/><w:tblW w:type=\"auto\" w:w=\"0\"/><w:jc w:val=\"left\"/>"
              "<w:tblBorders><w:top " + single + "<w:left " + single + "<w:bottom " + single + "<w:right " + single +
                  "<w:insideH " + single + "<w:insideV " + single + "</w:tblBorders>"
              "<w:tblLayout w:type=\"fixed\"/><w:tblCellMar><w:top w:type=\"dxa\" w:w=\"0\"/>"
              "<w:left w:type=\"dxa\" w:w=\"0\"/><w:bottom w:type=\"dxa\" w:w=\"0\"/>"
              "<w:right w:type=\"dxa\" w:w=\"0\"/></w:tblCellMar><w:tblLook w:val=\"01E0\"/></w:tblPr>");
}

TEST(TablePropertiesTest, OptionalChildren)
{
    QVDocxTableProperties table = defaults();
    table.setCaption("x"); // one character: not written
    table.tblpX = 100;     // anchors 0: no position
    table.vertAnchor = table.horzAnchor = 0;
    table.shadingPattern = 1;
    table.shadingFill = {0xC0, 0xC0, 0xC0, 255};
    // Written in twentieths of a unit: 14.5 * 20 = 290.
    table.indent = 14.5f;
    std::string xml = tableXML(table);
    EXPECT_EQ(xml.find("tblCaption"), std::string::npos);
    EXPECT_EQ(xml.find("tblpPr"), std::string::npos);
    EXPECT_NE(xml.find("<w:shd w:val=\"clear\" w:color=\"auto\" w:fill=\"C0C0C0\"/>"), std::string::npos);
    EXPECT_NE(xml.find("<w:tblInd w:type=\"dxa\" w:w=\"290\"/>"), std::string::npos);
    EXPECT_LT(xml.find("tblInd"), xml.find("tblBorders"));

    // tblpX still holds the 100 set above, so changing the anchors alone brings the position out:
    // 100 * 20 = 2000, with tblpY at 0.
    table.vertAnchor = table.horzAnchor = 2;
    table.setCaption("Totals");
    xml = tableXML(table);
    EXPECT_NE(xml.find("<w:tblpPr w:leftFromText=\"0\" w:rightFromText=\"0\" w:topFromText=\"0\" "
                       "w:bottomFromText=\"0\" w:vertAnchor=\"page\" w:horzAnchor=\"page\" w:tblpX=\"2000\" "
                       "w:tblpY=\"0\"/>"),
              std::string::npos)
        << xml;
    // A missing left-hand element fails here too, since npos is the largest value and cannot be
    // less than a position.
    EXPECT_LT(xml.find("tblStyle"), xml.find("tblpPr"));
    EXPECT_LT(xml.find("tblLook"), xml.find("tblCaption"));
}

TEST(TablePropertiesTest, RowHeightOnlyWithARule)
{
    QVDocxTableRowProperties row{};
    row.clear();
    row.height = 20;
    EXPECT_EQ(writtenXML([&](QVXMLFileWriter* w) { row.writeDocx(w); }).find("trHeight"), std::string::npos);
    // The height of 20 is unchanged; with a rule set it is written as 20 * 20 = 400.
    row.heightRule = 1;
    EXPECT_NE(writtenXML([&](QVXMLFileWriter* w) { row.writeDocx(w); })
                  .find("<w:trHeight w:val=\"400\" w:hRule=\"atLeast\"/>"),
              std::string::npos);
}

TEST(TablePropertiesTest, CellBordersOnlyWhereTheyDifferFromWhatTheCellInherits)
{
    const QVDocxTableProperties table = defaults();
    QVDocxTableCellProperties cell{};
    cell.setDefaults();
    // Second row, second column: every side inherits insideH or insideV.
    EXPECT_EQ(cellXML(cell, table, 1, 1, 1, 1).find("tcBorders"), std::string::npos);
    // Only this side now differs from the inherited border, so it is the one side expected in
    // tcBorders.
    cell.borders.borders[QVDocxBorders::Bottom].style = 8;
    std::string xml = cellXML(cell, table, 1, 1, 1, 1);
    EXPECT_NE(xml.find("<w:tcBorders><w:bottom w:val=\"dotted\""), std::string::npos) << xml;
    EXPECT_EQ(xml.find("<w:top"), std::string::npos);

    // The last column compares its right side with the table's right border.
    QVDocxTableProperties thickRight = table;
    thickRight.borders.borders[QVDocxBorders::Right].width = 3;
    cell.setDefaults();
    // Column 2 plus span 1 reaches the column count of 3, so the cell's default right border is
    // compared with the table's width of 3 and has to be written out.
    EXPECT_NE(cellXML(cell, thickRight, 2, 1, 1, 1).find("<w:right"), std::string::npos);
    // One column further left, the right side is compared with insideV, which thickRight leaves at
    // its default, so nothing is written.
    EXPECT_EQ(cellXML(cell, thickRight, 1, 1, 1, 1).find("<w:right"), std::string::npos);
}

TEST(TablePropertiesTest, CellChildrenInSchemaOrderAndMergeNames)
{
    const QVDocxTableProperties table = defaults();
    QVDocxTableCellProperties cell{};
    cell.setDefaults();
    cell.width = 100;
    cell.widthType = 2;
    cell.gridSpan = 2;
    cell.vMerge = 2;
    cell.shadingPattern = 1;
    cell.shadingFill = {255, 0, 0, 255};
    cell.vAlign = 1;
    // The cell sits in row 0, so its top is compared with the table's top border; style 15 differs
    // from that single line and is written as double.
    cell.borders.borders[QVDocxBorders::Top].style = 15;
    const std::string xml = cellXML(cell, table, 0, 2, 0, 2);
    EXPECT_NE(xml.find("<w:tcPr><w:tcW w:w=\"2000\" w:type=\"dxa\"/><w:gridSpan w:val=\"2\"/>"
                       "<w:vMerge w:val=\"restart\"/><w:tcBorders><w:top w:val=\"double\""),
              std::string::npos)
        << xml;
    // Unlike the table's shading, which writes its color as auto, the cell's shading is expected
    // with 000000.
    EXPECT_NE(xml.find("<w:shd w:val=\"clear\" w:color=\"000000\" w:fill=\"FF0000\"/><w:vAlign w:val=\"center\"/>"),
              std::string::npos)
        << xml;
    // The remaining merge values; 2 is covered above as restart. The first pair spells out its
    // type so that the second can be a plain braced list.
    for (const auto& [merge, written] : {std::pair<int, const char*>{1, "<w:vMerge w:val=\"continue\"/>"},
                                         {3, "<w:vMerge/>"}}) {
        cell.vMerge = merge;
        EXPECT_NE(cellXML(cell, table, 0, 2, 0, 2).find(written), std::string::npos) << merge;
    }
}

TEST(TablePropertiesTest, ShadingsEqualWithinFive)
{
    QVDocxTableCellProperties a{}, b{};
    a.setDefaults();
    b.setDefaults();
    a.shadingPattern = b.shadingPattern = 1;
    a.shadingFill = {200, 200, 200, 255};
    // Red is 4 higher and green 4 lower, so the tolerance has to work in both directions and for
    // each channel by itself.
    b.shadingFill = {204, 196, 200, 255};
    EXPECT_TRUE(qv_cellShadingsEqual(a, b));
    // A difference of exactly 5 already counts as unequal: 205 - 200 = 5, while 4 passed above.
    b.shadingFill.red = 205;
    EXPECT_FALSE(qv_cellShadingsEqual(a, b));
    // Puts the fill back within tolerance, so the pattern is the only thing left that can make the
    // two unequal.
    b.shadingFill.red = 200;
    b.shadingPattern = 0;
    EXPECT_FALSE(qv_cellShadingsEqual(a, b));
}
