/*
 * Turns text that floats on the page into a VML text box for Word output and into braced text for
 * plain output, and holds the shape helpers that text paths also call. prepareForOutput passes the
 * owner, and for paragraphs the frame, down to the content that writeDocx and writeText then
 * write. writeDocx opens run, pict and shape with qv_startTextShape, adds attributes, then child
 * elements, and closes the same three with qv_endTextShape. Place, size, colours and rotation come
 * from the owned info record. When there are sections, they are used and the paragraphs are passed
 * over.
 */
#include "layout/sections/QVDocxRunTextBox.h"

#include "convert/QVExporterShared.h"
#include "foundation/QVArray.h"
#include "foundation/QVColor.h"
#include "foundation/QVString.h"
#include "foundation/QVTextFileWriter.h"
#include "foundation/QVXMLFileWriter.h"
#include "layout/paragraphs/QVDocxParagraph.h"
#include "layout/runs/QVDocxRunTextLine.h"
#include "layout/sections/QVDocxPageSection.h"
#include "word/QVDocxDocument.h"
#include "word/QVDocxNamespaces.h"

#include <cstdio>

namespace qv {

namespace {

// White stands in both when the flag is off and when it is on with a null colour. The local white
// is gone after the return, so the text lives by the autorelease pool and not by the colour: use
// it before the current pool ends.
const char* colorText(bool on, const QVColor* color)
{
    if (on && color)
        return color->htmlHexString();
    const QVColor white(1.0, 1.0, 1.0, 1.0);
    return white.htmlHexString();
}

// A box's rotation as one of 0, 90, 180 and 270 (within 5 degrees, the
// bounds left out; anything else is 0).
int32_t quarterOf(float rotation)
{
    // The angle is compared as it stands, without first being brought into 0 to 360: 92 gives 90,
    // but 450 and -90 miss all three ranges and give 0.
    if (rotation > 85.0f && rotation < 95.0f)
        return 90;
    if (rotation > 175.0f && rotation < 185.0f)
        return 180;
    if (rotation > 265.0f && rotation < 275.0f)
        return 270;
    return 0;
}

} // namespace

// --- shared style -------------------------------------------------------------

QVDocxShapeStyleInfo::QVDocxShapeStyleInfo() = default;

// Gives back the references held by the three pointers. Whoever sets one of them must therefore
// hand over a reference of its own, as copyShapeStyleInto does by retaining.
QVDocxShapeStyleInfo::~QVDocxShapeStyleInfo()
{
    qv_release(fillColor);
    qv_release(strokeColor);
    qv_release(dashArray);
}

// Overwrites the target's colour and dash pointers without releasing them, so the target must be
// newly made, with all three still null. A field added to the class has to be added here too, or
// copies of text boxes and text paths lose it.
void QVDocxShapeStyleInfo::copyShapeStyleInto(QVDocxShapeStyleInfo* target) const
{
    copyPictInfoInto(target);
    target->filled = filled;
    target->stroked = stroked;
    target->fillColor = qv_retain(fillColor);
    target->strokeColor = qv_retain(strokeColor);
    target->lineWidth = lineWidth;
    target->dashArray = qv_retain(dashArray);
    target->dashPhase = dashPhase;
    target->wrapDistanceTop = wrapDistanceTop;
    target->wrapDistanceLeft = wrapDistanceLeft;
    target->wrapDistanceBottom = wrapDistanceBottom;
    target->wrapDistanceRight = wrapDistanceRight;
    target->rotation = rotation;
}

const char* QVDocxShapeStyleInfo::fillColorText() const
{
    return colorText(filled, fillColor);
}

const char* QVDocxShapeStyleInfo::strokeColorText() const
{
    return colorText(stroked, strokeColor);
}

// Call this while the shape's start tag is still open, before its first child element, since an
// attribute cannot follow a child. A colour is written only when its flag is on.
void QVDocxShapeStyleInfo::writeFillAndStrokeAttributes(QVXMLFileWriter* writer) const
{
    writer->writeAttribute("filled", filled ? "t" : "f");
    if (filled)
        writer->writeAttribute("fillcolor", fillColorText());
    writer->writeAttribute("stroked", stroked ? "t" : "f");
    if (stroked) {
        // The width is rounded to whole points: 1.6 is written as "2pt".
        writer->writeAttributeFormat("strokeweight", "%0.0fpt", lineWidth);
        writer->writeAttribute("strokecolor", strokeColorText());
    }
}

// Leaves r, pict and shape open, in that order, so that the caller can go on with the shape's
// attributes and then its children. Each call needs one matching qv_endTextShape.
void qv_startTextShape(QVXMLFileWriter* writer, const QVDocxRun* run, const char* name, int32_t pageOrder,
                       int32_t zOrder, int32_t shapeType, void (*beforeShape)(QVXMLFileWriter*))
{
    const char* w = qv_nsWordprocessingML();
    writer->startElementNS(w, "r");
    // Run properties have to be the first child of a WordprocessingML run, so they go before the
    // pict.
    run->runProperties.writeDocx(writer);
    writer->startElementNS(w, "pict");
    // The callback must close each element it opens; otherwise the shape would end up inside the
    // shape type instead of beside it in the pict.
    if (beforeShape)
        beforeShape(writer);
    writer->startElementNS(qv_nsVML(), "shape");
    // Pages are written apart into one document part: the page's position
    // keeps the id unique there.
    writer->writeAttributeFormat("id", "%s %d_%d", name, pageOrder, zOrder);
    writer->writeAttributeNSFormat(qv_nsOffice(), "spid", "_x0000_t%d", shapeType);
    // Refers to the shape type by its id: 202 gives "#_x0000_t202", which has to match the id that
    // the callback writes for its type.
    writer->writeAttributeFormat("type", "#_x0000_t%d", shapeType);
}

// Writes one complete, closed element, so it fits as the beforeShape callback of
// qv_startTextShape.
void qv_writeTextBoxShapeType(QVXMLFileWriter* writer)
{
    const char* v = qv_nsVML();
    const char* o = qv_nsOffice();
    writer->startElementNS(v, "shapetype");
    writer->writeAttribute("id", "_x0000_t202");
    writer->writeAttribute("coordsize", "21600,21600");
    writer->writeAttributeNS(o, "spt", "202");
    // A rectangle in the 21600 by 21600 coordinate space, where a number left out is 0: from 0,0
    // down to 0,21600, right by 21600, up to 21600,0, then closed.
    writer->writeAttribute("path", "m,l,21600r21600,l21600,xe");
    writer->startElementNS(v, "stroke");
    writer->writeAttribute("joinstyle", "miter");
    writer->endElement();
    writer->startElementNS(v, "path");
    writer->writeAttribute("gradientshapeok", "t");
    writer->writeAttributeNS(o, "connecttype", "rect");
    writer->endElement();
    writer->endElement(); // shapetype
}

// The caller must have closed its own children of the shape first, because the last three ends are
// matched to shape, pict and r purely by nesting.
void qv_endTextShape(QVXMLFileWriter* writer)
{
    writer->startElementNS(qv_nsWordVML(), "wrap");
    writer->writeAttribute("anchorx", "page");
    writer->writeAttribute("anchory", "page");
    writer->endElement();
    writer->endElement(); // shape
    writer->endElement(); // pict
    writer->endElement(); // r
}

QVDocxTextBoxInfo::QVDocxTextBoxInfo() = default;

QVObject* QVDocxTextBoxInfo::copy() const
{
    auto* info = new QVDocxTextBoxInfo();
    copyShapeStyleInto(info);
    return info;
}

const char* QVDocxTextBoxInfo::className() const { return "QVDocxTextBoxInfo"; }
const char* QVDocxTextBoxInfo::staticClassName() const { return "QVDocxTextBoxInfo"; }

// --- text box -----------------------------------------------------------------

QVDocxRunTextBox::QVDocxRunTextBox()
{
    zOrder = 1;
    wrapMode = kQVDocxWrapInFrontOfText;
    // Both arrays exist from the start, so a new box can be filled at once.
    paragraphs = new QVArray();
    sections = new QVArray();
}

QVDocxRunTextBox::~QVDocxRunTextBox()
{
    qv_release(paragraphs);
    qv_release(sections);
    qv_release(info);
}

// Since paragraphs and sections are shared, preparing the copy also changes what the source box
// holds. The info is a separate object, so moving or turning the copy leaves the source in place.
QVObject* QVDocxRunTextBox::copy() const
{
    auto* box = new QVDocxRunTextBox();
    box->runProperties = runProperties;
    box->isOCR = isOCR;
    // The constructor's empty arrays are released before the shared ones replace them; without
    // this each copy would leak two arrays.
    qv_release(box->paragraphs);
    qv_release(box->sections);
    box->paragraphs = qv_retain(paragraphs);
    box->sections = qv_retain(sections);
    box->info = info ? static_cast<QVDocxTextBoxInfo*>(info->copy()) : nullptr;
    return box;
}

const char* QVDocxRunTextBox::className() const { return "QVDocxRunTextBox"; }
const char* QVDocxRunTextBox::staticClassName() const { return "QVDocxRunTextBox"; }

// Gives an empty rectangle at the origin when there is no info. The rotation is compared exactly,
// so only 90, 180 and 270 themselves shift the frame.
QVRect QVDocxRunTextBox::pictFrame() const
{
    if (!info)
        return QVRect{{0, 0}, {0, 0}};
    // A turned box is placed by its first line's corner: the right edge at
    // 90 and 180 degrees, the bottom edge at 270.
    QVRect frame = info->pictureFrame();
    // At 90 degrees a frame at x 300 with width 40 moves to x 260. writeDocx makes the same shift
    // for its margins, so the two must change together.
    if (info->rotation == 90.0f || info->rotation == 180.0f)
        frame.origin.x -= info->width;
    else if (info->rotation == 270.0f)
        frame.origin.y -= info->height;
    return frame;
}

// Walks sections, their columns, the lines of each column and the runs of each line, which sets
// the order of the result.
QVArray* QVDocxRunTextBox::runArrays() const
{
    // Takes up temporaries autoreleased during the walk. The result is made with new and never put
    // in the pool, so it outlives it.
    QVAutoreleaseScope pool;
    auto* runs = new QVArray();
    if (qv_countOf(sections) > 0) {
        for (int32_t s = 0; s < sections->count(); ++s) {
            const auto* section = static_cast<QVDocxPageSection*>(sections->objectAtIndex(s));
            for (int32_t c = 0; c < qv_countOf(section->columnLines); ++c) {
                const auto* lines = static_cast<QVArray*>(section->columnLines->objectAtIndex(c));
                for (int32_t l = 0; l < qv_countOf(lines); ++l)
                    runs->addObjectsFromArray(static_cast<QVDocxRunTextLine*>(lines->objectAtIndex(l))->runs);
            }
        }
        return runs;
    }
    for (int32_t p = 0; p < qv_countOf(paragraphs); ++p)
        runs->addObjectsFromArray(static_cast<QVDocxParagraph*>(paragraphs->objectAtIndex(p))->allRuns());
    return runs;
}

// Counts the boxes per quarter turn and takes the largest count. A box without info counts as
// upright.
int32_t QVDocxRunTextBox::dominantRotation(const QVArray* boxes)
{
    static const int32_t kQuarters[4] = {0, 90, 180, 270};
    int32_t counts[4] = {0, 0, 0, 0};
    for (int32_t i = 0; i < qv_countOf(boxes); ++i) {
        const auto* box = static_cast<QVDocxRunTextBox*>(boxes->objectAtIndex(i));
        // Dividing by 90 turns 0, 90, 180 and 270 into the indexes 0 to 3.
        counts[quarterOf(box->info ? box->info->rotation : 0.0f) / 90]++;
    }
    int32_t best = 0;
    // The strict comparison keeps the earlier quarter on a tie: counts of 1, 3, 3, 0 give 90, and
    // an empty list stays at 0.
    for (int32_t k = 1; k < 4; ++k)
        if (counts[k] > counts[best])
            best = k;
    return kQuarters[best];
}

// Prepares the same content that writeDocx and writeText choose: with sections present the
// paragraphs are left unprepared, as they will not be written.
void QVDocxRunTextBox::prepareForOutput(int32_t outputKind)
{
    if (qv_countOf(sections) > 0) {
        for (int32_t i = 0; i < sections->count(); ++i) {
            auto* section = static_cast<QVDocxPageSection*>(sections->objectAtIndex(i));
            section->owner = owner;
            section->prepareForOutput(outputKind);
        }
        return;
    }
    for (int32_t i = 0; i < qv_countOf(paragraphs); ++i) {
        auto* paragraph = static_cast<QVDocxParagraph*>(paragraphs->objectAtIndex(i));
        // The lines are rebuilt and the owner, frame and box flag set before the paragraph
        // prepares itself, so that it can work from the box's frame.
        paragraph->rebuildRunLines();
        paragraph->owner = owner;
        paragraph->layoutFrame = pictFrame();
        paragraph->inBox = true;
        paragraph->prepareForOutput(outputKind);
    }
}

// Writes nothing at all without a writer or info. Otherwise the order is fixed: shape attributes
// first, then the optional stroke, the textbox with its content, and the wrap.
void QVDocxRunTextBox::writeDocx(QVXMLFileWriter* writer) const
{
    if (!writer || !info)
        return;
    QVAutoreleaseScope pool;
    const char* w = qv_nsWordprocessingML();
    const char* v = qv_nsVML();
    const float x = info->x, y = info->y, width = info->width, height = info->height;
    const float rotation = info->rotation;

    qv_startTextShape(writer, this, "TextBox", pageOrder, zOrder, 202, qv_writeTextBoxShapeType);

    auto* style = QVString::stringWithCString("");
    QVString::appendFormat(style, "position:%s;", "absolute");
    QVString::appendFormat(style, "left:%0.0f;", 0.0);
    QVString::appendFormat(style, "text-align:%s;", "left");
    QVString::appendFormat(style, "mso-position-horizontal-relative:%s;", "page");
    // Shared by the turned boxes, which are always placed against the page; an upright box may be
    // placed against its anchor paragraph instead.
    auto sizeAndPage = [&] {
        QVString::appendFormat(style, "width:%0.0fpt;", width);
        QVString::appendFormat(style, "height:%0.0fpt;", height);
        QVString::appendFormat(style, "mso-position-vertical-relative:%s;", "page");
    };
    // With x 300 and width 40 the left margin becomes 260pt. In the 270 degree case, y 500 and
    // height 120 give a top margin of 380pt.
    if (rotation == 90.0f || rotation == 180.0f) {
        // The box's place is its right edge.
        QVString::appendFormat(style, "margin-left:%0.0fpt;", x - width);
        QVString::appendFormat(style, "margin-top:%0.0fpt;", y);
        sizeAndPage();
    } else if (rotation == 270.0f) {
        // The box's place is its bottom edge.
        QVString::appendFormat(style, "margin-left:%0.0fpt;", x);
        QVString::appendFormat(style, "margin-top:%0.0fpt;", y - height);
        sizeAndPage();
    } else {
        QVString::appendFormat(style, "margin-left:%0.0fpt;", x);
        QVString::appendFormat(style, "width:%0.0fpt;", width);
        QVString::appendFormat(style, "height:%0.0fpt;", height);
        // Relative to a paragraph, the offset is what remains after anchorTop(): y 420 with an
        // anchor top of 400 gives 20pt.
        if (anchorParagraph) {
            QVString::appendFormat(style, "mso-position-vertical-relative:%s;", "paragraph");
            QVString::appendFormat(style, "margin-top:%0.0fpt;", y - anchorTop());
        } else {
            QVString::appendFormat(style, "mso-position-vertical-relative:%s;", "page");
            QVString::appendFormat(style, "margin-top:%0.2fpt;", y);
        }
    }
    QVString::appendFormat(style, "z-index:%ld;", zIndex());
    // Only the upside-down box is turned as a shape. At 90 and 270 degrees the shape stays
    // unturned and the text flow set on the textbox below turns the text.
    if (rotation == 180.0f) {
        QVString::appendFormat(style, "rotation:%s;", "180");
        QVString::appendFormat(style, "%s", "mso-wrap-edited:f;");
    }
    QVString::appendFormat(style, "mso-wrap-style:%s;", "square");
    QVString::appendFormat(style, "mso-wrap-distance-left:%0.0fpt;", info->wrapDistanceLeft);
    QVString::appendFormat(style, "mso-wrap-distance-top:%0.0fpt;", info->wrapDistanceTop);
    QVString::appendFormat(style, "mso-wrap-distance-right:%0.0fpt;", info->wrapDistanceRight);
    QVString::appendFormat(style, "mso-wrap-distance-bottom:%0.0fpt;", info->wrapDistanceBottom);
    QVString::appendFormat(style, "v-text-anchor:%s", "top");
    writer->writeAttribute("style", style->bytes);

    // Has to come before the stroke element below, while the shape still takes attributes.
    info->writeFillAndStrokeAttributes(writer);
    if (info->stroked) {
        // No dash array, or no name for its pattern, leaves the pointer null; the stroke element
        // is then left out and the outline is solid.
        const char* dash = qv_countOf(info->dashArray) > 0
                               ? qv_dashTypeName(info->dashArray, info->lineWidth, QVDocxWordVersion)
                               : nullptr;
        if (dash) {
            writer->startElementNS(v, "stroke");
            writer->writeAttribute("dashstyle", dash);
            if (info->dashPhase > 0)
                writer->writeAttributeFormat("dashPhase", "%d", info->dashPhase);
            writer->endElement();
        }
    }

    writer->startElementNS(v, "textbox");
    // An upright box keeps the size of its text's frame: boxes that grow to
    // fit their text make LibreOffice lay a page out again for every box, so
    // that a document of some hundred chart labels took it half an hour.
    const char* flow = nullptr;
    // For an upright box the pointer stays null and no flow style is written.
    if (rotation == 90.0f)
        flow = "layout-flow:vertical;mso-layout-flow-alt:right-to-left";
    else if (rotation == 180.0f)
        flow = "layout-flow:horizontal;mso-layout-flow-alt:left-to-right";
    else if (rotation == 270.0f)
        flow = "layout-flow:vertical;mso-layout-flow-alt:bottom-to-top";
    if (flow)
        writer->writeAttribute("style", flow);
    // Zero insets give the text the full frame; default padding would narrow the lines.
    writer->writeAttribute("inset", "0pt,0pt,0pt,0pt");
    writer->startElementNS(w, "txbxContent");
    // Counts paragraphs really written, not sections, so a box whose sections yield nothing still
    // gets the empty paragraph below.
    int32_t written = 0;
    if (qv_countOf(sections) > 0) {
        for (int32_t i = 0; i < sections->count(); ++i)
            written += static_cast<const QVDocxPageSection*>(sections->objectAtIndex(i))->writeDocxParagraphs(writer);
    } else {
        for (int32_t i = 0; i < qv_countOf(paragraphs); ++i) {
            static_cast<const QVDocxParagraph*>(paragraphs->objectAtIndex(i))->writeDocx(writer);
            ++written;
        }
    }
    if (written == 0) {
        // A text box holds at least one paragraph.
        writer->startElementNS(w, "p");
        writer->startElementNS(w, "pPr");
        writer->startElementNS(w, "rPr");
        // Sizes are in half points, so 12 means 6 pt and the empty paragraph stays low; szCs says
        // the same for complex scripts.
        writer->startElementNS(w, "sz");
        writer->writeAttributeNS(w, "val", "12");
        writer->endElement();
        writer->startElementNS(w, "szCs");
        writer->writeAttributeNS(w, "val", "12");
        writer->endElement();
        writer->endElement();
        writer->endElement();
        writer->endElement();
    }
    writer->endElement(); // txbxContent
    writer->endElement(); // textbox
    qv_endTextShape(writer);
}

// An empty box still gives "{}". The level passed in is ignored, and the content is written at
// level 0.
void QVDocxRunTextBox::writeText(QVTextFileWriter* writer, int) const
{
    if (!writer)
        return;
    if (writer->file)
        std::fputs("{", writer->file);
    if (qv_countOf(sections) > 0) {
        for (int32_t i = 0; i < sections->count(); ++i)
            static_cast<const QVDocxPageSection*>(sections->objectAtIndex(i))->writeText(writer, 0);
    } else {
        for (int32_t i = 0; i < qv_countOf(paragraphs); ++i)
            static_cast<const QVDocxParagraph*>(paragraphs->objectAtIndex(i))->writeText(writer, 0);
    }
    if (writer->file)
        std::fputs("}", writer->file);
}

} // namespace qv
