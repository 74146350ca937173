// Text boxes: whole paragraphs (or laid-out sections) floating on the page,
// shown upright or turned by 90, 180 or 270 degrees as vertical or
// upside-down text. The content parser collects turned text into them; the
// page analysis makes them of annotation text, of text inside drawn boxes
// and of drop capitals. Written as a VML text box (shape type 202) inside a
// run's pict, and as "{…}" in the text output.
#pragma once

#include "layout/runs/QVDocxRunImage.h"

#include <cstdint>

namespace qv {

class QVArray;
class QVColor;

// The outline, fill, wrap distances and rotation shared by text boxes and
// text paths, after the placement record's fields.
class QVDocxShapeStyleInfo : public QVDocxRunPictInfo {
public:
    QVDocxShapeStyleInfo();
    ~QVDocxShapeStyleInfo() override;

    // "#RRGGBB" of the fill (stroke) colour when filled (stroked) and set,
    // else of white. Autoreleased.
    const char* fillColorText() const;
    const char* strokeColorText() const;

    bool filled = false;
    bool stroked = false;
    QVColor* fillColor = nullptr;   // owned, may be null
    QVColor* strokeColor = nullptr; // owned, may be null
    float lineWidth = 0.0f;         // points
    QVArray* dashArray = nullptr;   // owned, of QVNumber (points), may be null
    int32_t dashPhase = 0;
    float wrapDistanceTop = 0.0f;
    float wrapDistanceLeft = 0.0f;
    float wrapDistanceBottom = 0.0f;
    float wrapDistanceRight = 0.0f;
    float rotation = 0.0f; // degrees

    // The shape's filled, fillcolor, stroked, strokeweight and strokecolor
    // attributes.
    void writeFillAndStrokeAttributes(QVXMLFileWriter* writer) const;

protected:
    // Every field (colours and dash array shared, retained).
    void copyShapeStyleInto(QVDocxShapeStyleInfo* target) const;
};

// The run, its properties, its pict and the VML shape of `shapeType` (202
// text box, 136 text path) whose id, "<name> <pageOrder>_<zOrder>", is
// unique in the document part; the end writes the page-anchored wrap and
// closes all three.
// `beforeShape`, when given, writes what the pict holds before the shape.
void qv_startTextShape(QVXMLFileWriter* writer, const QVDocxRun* run, const char* name, int32_t pageOrder,
                       int32_t zOrder, int32_t shapeType, void (*beforeShape)(QVXMLFileWriter*) = nullptr);
void qv_endTextShape(QVXMLFileWriter* writer);
// VML's text box shape type (202), written before a shape of that type:
// without it LibreOffice drops the box's inset and pads its text by its own
// default (about 4 pt on every side).
void qv_writeTextBoxShapeType(QVXMLFileWriter* writer);

class QVDocxTextBoxInfo : public QVDocxShapeStyleInfo {
public:
    QVDocxTextBoxInfo();
    // Every field, the colours and the dash array shared.
    QVObject* copy() const override;
    const char* className() const override;
    const char* staticClassName() const override;
};

class QVDocxRunTextBox : public QVDocxRunPict {
public:
    QVDocxRunTextBox();
    ~QVDocxRunTextBox() override;
    // Run properties and isOCR, the same paragraphs and sections (shared),
    // a copy of the info; the rest as constructed.
    QVObject* copy() const override;
    const char* className() const override;
    const char* staticClassName() const override;

    // The box's sections (or paragraphs, each with its runs in one line)
    // are prepared for the output.
    void prepareForOutput(int32_t outputKind) override;
    void writeDocx(QVXMLFileWriter* writer) const override;
    void writeText(QVTextFileWriter* writer, int level) const override;
    // A "textbox" element placed by its turn, holding writeHTMLContent.
    void writeHTML(QVHTMLFileWriter* writer, int level) const override;
    // The box's sections, else its paragraphs, else an empty `p` of the
    // box's height.
    void writeHTMLContent(QVHTMLFileWriter* writer) const;
    // Where the box stands on the page (a turned box's info is placed by
    // the corner of its first line).
    QVRect pictFrame() const override;
    QVDocxRunPictInfo* pictInfo() const override { return info; }

    // Every run of the box in order, one flat array (new, owned by the
    // caller): the text lines' runs of the sections when there are any,
    // else the runs of the paragraphs.
    QVArray* runArrays() const;
    // 0, 90, 180 or 270: the rotation most boxes share (within 5 degrees of
    // a quarter turn; anything else counts as 0); among equal counts the
    // first of 0, 90, 180, 270; 0 for none.
    static int32_t dominantRotation(const QVArray* boxes);

    QVDocxTextBoxInfo* info = nullptr; // owned
    QVArray* paragraphs = nullptr;     // owned, of QVDocxParagraph
    // Owned, of QVDocxPageSection; when not empty the box is written from
    // its sections and its paragraphs are not written.
    QVArray* sections = nullptr;
    // The page's position in the document, which keeps the shape's id
    // unique among the pages.
    int32_t pageOrder = 0;
    // Where the box asks for the paragraph it is anchored to, when that is
    // not its own corner: the boxes of the text inside one drawing all ask
    // at the drawing's top left corner, so that they are read together.
    bool hasAnchorPoint = false;
    QVPoint anchorPoint{0, 0};
};

} // namespace qv
