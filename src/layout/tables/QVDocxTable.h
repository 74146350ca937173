// The table model of the Word, text and HTML outputs: a table area found by
// table detection becomes a QVDocxTable of rows and cells taken straight from
// the grid of crossing points (row i between crossing rows i and i + 1, cell
// j between points j and j + 1), with the border drawn along each cell edge,
// the shading under each cell, merged cells where no border separates grid
// cells, and the text of each cell laid out as box sections.
//
// Lengths are page points, y growing downwards. Arrays hold their elements
// retained; the table retains its rows, merged cells and nested tables, rows
// retain their cells; back pointers (row->table, cell->row, cell->group,
// table->page, table->parentTable) are not retained.
#pragma once

#include "foundation/QVGeometry.h"
#include "layout/runs/QVDocxRunImage.h"
#include "word/QVDocxBorders.h"
#include "word/QVDocxSectionProperties.h"
#include "word/QVDocxTableProperties.h"

#include <cstdint>
#include <vector>

namespace qv {

class QVArray;
class QVDocxPage;
class QVDocxParagraph;
class QVDocxRunPath;
class QVDocxTable;
class QVDocxTableArea;
class QVDocxTableCellGroup;
class QVDocxTablePoint;
class QVDocxTableRow;
class QVHTMLFileWriter;
class QVTextFileWriter;
class QVXMLFileWriter;

// One edge of one cell: the ruling lines through both its corners, those
// drawn along it and the path runs that drew them.
class QVDocxTableBorder : public QVObject {
public:
    QVDocxTableBorder() = default;
    QVDocxTableBorder(QVDocxTablePoint* start, QVDocxTablePoint* end, bool horizontal);
    ~QVDocxTableBorder() override;
    // Shares the arrays and points.
    QVObject* copy() const override;
    const char* className() const override;
    const char* staticClassName() const override;

    // Drops the lines the other border holds too, then measures again.
    void removeSharedLines(const QVDocxTableBorder* other);
    // Fills alignedLines, runs and styleLines.
    void analyze();
    // The WordprocessingML border drawn along the edge ("nil" for none).
    QVDocxBorder borderRecord() const;
    static QVArray* candidateLines(float threshold, const QVArray* lines, bool horizontal);
    float maxStrokeWidth(const int32_t color[4]) const;
    // The darkest colour the style lines are drawn in, components 0..255.
    void darkestColor(int32_t out[4]) const;

    bool horizontal = false;
    float length = 0.0f;
    QVDocxTablePoint* start = nullptr; // retained
    QVDocxTablePoint* end = nullptr;   // retained
    QVArray* lines = nullptr;
    QVArray* alignedLines = nullptr;
    QVArray* styleLines = nullptr;
    QVArray* runs = nullptr;

private:
    void measure();
};

// The rectangle of a row or a cell, from four corner points.
class QVDocxTableRect : public QVDocxObject {
public:
    QVDocxTableRect() = default;
    ~QVDocxTableRect() override;
    const char* className() const override;
    const char* staticClassName() const override;

    void setCorners(QVDocxTablePoint* topLeft, QVDocxTablePoint* topRight, QVDocxTablePoint* bottomLeft,
                    QVDocxTablePoint* bottomRight);

    QVRect frame{{0, 0}, {0, 0}};
    QVDocxTablePoint* topLeft = nullptr; // retained, as the other three
    QVDocxTablePoint* topRight = nullptr;
    QVDocxTablePoint* bottomLeft = nullptr;
    QVDocxTablePoint* bottomRight = nullptr;
};

class QVDocxTableCell : public QVDocxTableRect {
public:
    QVDocxTableCell();
    ~QVDocxTableCell() override;
    const char* className() const override;
    const char* staticClassName() const override;

    // Adds the run unless it is there already; always true.
    bool addTextRun(QVObject* run);
    void analyzeBorders();
    // The runs of the top, left, bottom and right borders, each once (new).
    QVArray* borderRuns() const;
    void shadingFromShapes(QVDocxColor* fill, QVDocxColor* color, int32_t* pattern) const;
    void applyBordersAndShading();
    void layoutContent();
    QVDocxParagraph* firstParagraph();
    bool hasSections() const;
    // The width the cell needs for its text to stand on its lines as it
    // stands in the PDF: from the inner side of its left border to the end
    // of its widest line, its right border and its margins, with room for a
    // reader's measure of the text; 0 without upright text.
    float widthForText() const;

    // Nested tables prepared at the cell's place, sections laid out, the
    // paragraph an empty cell borrows its look from found.
    void prepareForOutput(int32_t outputKind) override;
    void writeDocx(QVXMLFileWriter* writer) const override;
    void writeText(QVTextFileWriter* writer, int inlineFlag) const override;
    // A `td` with the cell's content; a cell of a merged group writes the
    // group at its top-left grid cell and nothing elsewhere.
    void writeHTML(QVHTMLFileWriter* writer, int level) const override;

    QVDocxParagraph* cachedFirstParagraph = nullptr; // retained
    QVDocxTableRow* row = nullptr;
    QVDocxTableCellGroup* group = nullptr;
    QVArray* nestedTables = nullptr;
    QVDocxTableCellProperties cellProperties{};
    QVArray* fillShapes = nullptr;
    QVArray* textRuns = nullptr;
    QVArray* sections = nullptr;
    QVDocxTableBorder* topBorder = nullptr;
    QVDocxTableBorder* bottomBorder = nullptr;
    QVDocxTableBorder* leftBorder = nullptr;
    QVDocxTableBorder* rightBorder = nullptr;
    int32_t column = 0;
    int32_t columnSpan = 1;
    int32_t rowIndex = 0;
    int32_t rowSpan = 1;
    // Set by prepareForOutput: the paragraph whose look an empty cell takes
    // (not retained; null for the defaults).
    const QVDocxParagraph* emptyCellModel = nullptr;

    // The properties of the empty paragraph a cell without text holds: the
    // look of emptyCellModel (without indents when it is centred; the
    // defaults without one), no character spacing, underline or strike,
    // and no higher than the row leaves between the cell's borders.
    void emptyParagraphProperties(QVDocxParagraphProperties& p, QVDocxRunProperties& r) const;

protected:
    // The cell writers past the merged-cell dispatch, with this object's own
    // fields.
    void writeDocxContent(QVXMLFileWriter* writer) const;
    void writeTextContent(QVTextFileWriter* writer, int inlineFlag) const;
    QVDocxTable* table() const;
};

// A merged cell: a block of grid cells with no visible border between them
// and the same shading, written once with gridSpan and vMerge.
class QVDocxTableCellGroup : public QVDocxTableCell {
public:
    // memberRows: arrays of cells, row by row, left to right.
    explicit QVDocxTableCellGroup(QVArray* memberRows);
    ~QVDocxTableCellGroup() override;
    const char* className() const override;
    const char* staticClassName() const override;

    void writeDocx(QVXMLFileWriter* writer) const override;
    void writeText(QVTextFileWriter* writer, int inlineFlag) const override;
    void writeDocxCoveredCell(QVXMLFileWriter* writer) const;
    void writeTextCoveredCell(QVTextFileWriter* writer) const;
    // A `td` for a grid cell the group covers: the group's properties as a
    // covered cell has them, and an empty paragraph. The table writers do not
    // call it (the group's rowspan and colspan cover those cells).
    void writeHTMLCoveredCell(QVHTMLFileWriter* writer) const;
    // The group's properties as a covered cell writes them: a bare vertical
    // merge and no top border.
    QVDocxTableCellProperties coveredCellProperties() const;

    static QVArray* horizontalRun(const QVArray* cells);
    static QVArray* verticalStack(const QVArray* runs);
    static bool canStackVertically(const QVArray* runs);
    static QVArray* mergedCellBlocks(const QVArray* rows);
    static int compareCellPosition(const void* left, const void* right);
    QVDocxBorders groupBorders(const QVArray* memberRows) const;

    QVArray* memberRows = nullptr;
};

class QVDocxTableRow : public QVDocxTableRect {
public:
    QVDocxTableRow();
    ~QVDocxTableRow() override;
    const char* className() const override;
    const char* staticClassName() const override;

    void prepare();
    QVRect contentFrame() const;
    QVDocxParagraph* firstParagraph();
    QVDocxTableCellGroup* nearestContentGroup(const QVDocxTableCell* cell) const;

    void prepareForOutput(int32_t outputKind) override;
    void writeDocx(QVXMLFileWriter* writer) const override;
    void writeText(QVTextFileWriter* writer, int inlineFlag) const override;
    void writeHTML(QVHTMLFileWriter* writer, int level) const override;

    QVDocxParagraph* cachedFirstParagraph = nullptr; // retained
    QVDocxTable* table = nullptr;
    QVDocxTableRowProperties rowProperties{};
    QVArray* cells = nullptr;
    int32_t rowIndex = 0;
};

// The column widths of the table's first row; as many as it has cells.
struct QVDocxTableGrid {
    int32_t columnCount = 1;
    std::vector<float> columnWidths{64.0f};
};

class QVDocxTable : public QVDocxRunPict {
public:
    QVDocxTable();
    ~QVDocxTable() override;
    const char* className() const override;
    const char* staticClassName() const override;

    // A new table (owned by the caller) of the area's grid, text, fills and
    // child areas.
    static QVDocxTable* tableWithArea(QVDocxTableArea* area, QVDocxPage* page);
    // The part of a run its characters show: blanks at either end, which can
    // carry word spacing far past the last letter (a justified row of a
    // table shown as one string), are left out. Other runs give their frame.
    static QVRect shownFrame(const QVDocxRun* run);
    // Whether the text of `next` goes on from `last` as text wrapped in a
    // cell, where `room` is left free after `last` up to the cell's edge: a
    // word ends `last` (not leader dots), a word starts `next` (with
    // lowerCaseGoesOn, not a capital), and the first word of `next` would not
    // have fitted into the room.
    static bool textWrapsOnto(const QVDocxRun* last, const QVDocxRun* next, float room, bool lowerCaseGoesOn);
    // Whether a run shows a letter or a figure (not only bullets, dashes and
    // other signs).
    static bool showsWordOrFigure(const QVDocxRun* run);

    QVRect frame() const override { return tableFrame; }
    QVRect pictFrame() const override { return tableFrame; }
    QVDocxRunPictInfo* pictInfo() const override { return textBoxInfo; }

    virtual void prepareGrid();
    void placeInFlow();
    void placeAtPagePosition();
    void placeInTextBox();
    void layoutCells();
    void findCellGroups();
    // Columns narrower than a cell's text needs (widthForText) are widened,
    // taking the width from a column beside them that has room to spare,
    // else making the table wider; the cells' widths follow.
    void fitColumnsToText();
    QVDocxParagraph* firstParagraph();

    // The space around a table in the flow or in a text box spread over its
    // rows (once), its text-box layer, then rows, cells and nested tables.
    void prepareForOutput(int32_t outputKind) override;
    void writeDocx(QVXMLFileWriter* writer) const override;
    void writeDocxVML(QVXMLFileWriter* writer) const;
    void writeTextBoxStart(QVXMLFileWriter* writer) const;
    void writeTableBody(QVXMLFileWriter* writer) const;
    void writeText(QVTextFileWriter* writer, int inlineFlag) const override;
    // An optional "table-container" (a table in a text box of its own), the
    // `table` with its `colgroup` and rows.
    void writeHTML(QVHTMLFileWriter* writer, int level) const override;

    QVDocxPage* page = nullptr;
    QVDocxTable* parentTable = nullptr;
    QVRect tableFrame{{0, 0}, {0, 0}};
    QVArray* nestedTables = nullptr;
    QVDocxSectionProperties sectionProperties{};
    QVDocxTableProperties tableProperties{};
    QVDocxTableGrid grid;
    QVArray* rows = nullptr;
    QVArray* cellGroups = nullptr;
    QVArray* textRuns = nullptr;  // the area's array, retained
    QVArray* imageRuns = nullptr; // the area's array, retained
    int32_t firstLineOrder = 0;
    int32_t lastLineOrder = 0;
    QVDocxRunPictInfo* textBoxInfo = nullptr; // retained
    int32_t firstTextOrder = 0;
    int32_t lastTextOrder = 0;
    int32_t inTextBox = 0;
    float spaceBefore = 0.0f;
    float spaceAfter = 0.0f;
    bool ignoreWhiteFills = true;
    QVRect columnRect{{0, 0}, {0, 0}};
    QVDocxParagraph* cachedFirstParagraph = nullptr; // retained
    // The space before and after has gone into the rows' heights.
    bool spaceSpread = false;

private:
    void placeCommon();
};

} // namespace qv
