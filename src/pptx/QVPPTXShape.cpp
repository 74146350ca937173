/*
 * Writes a slide's text boxes, pictures and freeforms as PresentationML and DrawingML elements,
 * from records that hold their position, colour, opacity and outline in points and degrees. A
 * shape is written through writeToXML, which stores the writer and then calls the overridable part
 * writers in the order the schema expects. Those part writers use the stored writer without
 * checking it, so they must run only after writeToXML has kept one. The info records do the
 * geometry beforehand, such as splitting an image transform into box, rotation and flip. Lengths
 * become EMU and angles become 60000ths of a degree only while the XML is being written.
 */
#include "pptx/QVPPTXShape.h"

#include "convert/QVExporterShared.h"
#include "convert/QVOfficeNamespaces.h"
#include "foundation/QVArray.h"
#include "foundation/QVColor.h"
#include "foundation/QVNumber.h"
#include "foundation/QVPath.h"
#include "foundation/QVString.h"
#include "foundation/QVXMLFileWriter.h"
#include "pptx/QVPPTXPage.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace qv {

namespace {

// English Metric Units per point: 914400 per inch divided by 72 points.
constexpr double kEMU = 12700.0;
constexpr float kLargestLineWidth = 960.0f;

double emu(float points)
{
    return static_cast<double>(points) * kEMU;
}

// A guide's formula "*/ value side extent": the value scaled by the shape's
// side over its path's extent on that side.
std::string guideFormula(double value, const char* side, const char* extent)
{
    char number[QVXMLFileWriter::kWholeNumberBytes];
    std::string formula = "*/ ";
    formula.append(number, QVXMLFileWriter::formatWholeNumber(value, number, sizeof number));
    formula += ' ';
    formula += side;
    formula += ' ';
    formula += extent;
    return formula;
}

// Takes values already in EMU and expects the caller to have an a:xfrm open. The schema wants
// a:off before a:ext, and any rot or flip attribute has to be on the xfrm before this adds its
// first child.
void writeOffsetAndExtent(QVXMLFileWriter* w, double x, double y, double cx, double cy)
{
    const char* a = qv_nsDrawingML();
    w->startElementNS(a, "off");
    w->writeAttributeWholeNumber("x", x);
    w->writeAttributeWholeNumber("y", y);
    w->endElement();
    w->startElementNS(a, "ext");
    w->writeAttributeWholeNumber("cx", cx);
    w->writeAttributeWholeNumber("cy", cy);
    w->endElement();
}

void writeRectangleGeometry(QVXMLFileWriter* w)
{
    const char* a = qv_nsDrawingML();
    w->startElementNS(a, "prstGeom");
    w->writeAttribute("prst", "rect");
    w->startElementNS(a, "avLst");
    w->endElement();
    w->endElementNS(a, "prstGeom");
}

// Alpha runs from 0 to 1 and is written in thousandths of a percent, so 0.5 becomes 50000. An
// alpha of 0 still writes a complete solidFill, which is how a freeform without fill or stroke is
// expressed.
void writeColorWithAlpha(QVXMLFileWriter* w, const char* hex, double alpha)
{
    const char* a = qv_nsDrawingML();
    w->startElementNS(a, "solidFill");
    w->startElementNS(a, "srgbClr");
    w->writeAttribute("val", hex);
    w->startElementNS(a, "alpha");
    w->writeAttributeWholeNumber("val", alpha * 100000.0);
    w->endElement();
    w->endElementNS(a, "srgbClr");
    w->endElementNS(a, "solidFill");
}

// The caller owns the returned colour. Null yields a default-constructed colour here, unlike the
// text box setters, where null leaves no colour at all.
QVColor* copyOrBlack(const QVColor* color)
{
    return color ? new QVColor(*color) : new QVColor();
}

} // namespace

// Clearing the whole struct sets the four insets to 0 and rtlCol to false. Text boxes write those
// zeros explicitly, because a consumer would otherwise apply the format's own non-zero default
// insets and shift the text.
QVPPTXBodyProperty QVPPTXBodyPropertyDefault()
{
    QVPPTXBodyProperty body;
    std::memset(&body, 0, sizeof body);
    qv_pptxCopyText(body.wrap, sizeof body.wrap, "none");
    qv_pptxCopyText(body.anchor, sizeof body.anchor, "ctr");
    return body;
}

// --- base ------------------------------------------------------------------------

QVPPTXShape::QVPPTXShape() : bodyProperty(QVPPTXBodyPropertyDefault()), paragraphs(new QVArray()) {}

QVPPTXShape::~QVPPTXShape()
{
    qv_release(writer);
    qv_release(paragraphs);
}

const char* QVPPTXShape::staticClassName() const
{
    return "QVPPTXShape";
}

const char* QVPPTXShape::className() const
{
    return "QVPPTXShape";
}

// Retains the new writer before releasing the old one, so passing the writer that is already held
// cannot destroy it in between. The shape holds this reference until the next call or its
// destructor.
void QVPPTXShape::keepWriter(QVXMLFileWriter* newWriter)
{
    qv_retain(newWriter);
    qv_release(writer);
    writer = newWriter;
}

// Fixes the child order of p:sp: nvSpPr, spPr, style, txBody. Subclasses fill in the parts, and a
// part left at its empty base version adds nothing, which is why a text box has no p:style. A null
// writer drops the one held before and writes nothing.
void QVPPTXShape::writeToXML(QVXMLFileWriter* newWriter)
{
    keepWriter(newWriter);
    if (!writer)
        return;
    const char* p = qv_nsPresentationML();
    writer->startElementNS(p, "sp");
    writeNvSpPr();
    writeSpPr();
    writeStyle();
    writeTxBody();
    writer->endElementNS(p, "sp");
}

// The id and the number in the name are the same, so index 0 with kind "TextBox" gives id 2 and
// the name "TextBox 2". Ids stay distinct only as long as the shapes of a slide have distinct
// indexes.
void QVPPTXShape::writeNonVisualProperties(const char* kind, bool endTag)
{
    const char* p = qv_nsPresentationML();
    writer->startElementNS(p, "cNvPr");
    writer->writeAttributeFormat("id", "%d", index + 2);
    writer->writeAttributeFormat("name", "%s %d", kind, index + 2);
    if (endTag)
        writer->endElementNS(p, "cNvPr");
    else
        writer->endElement();
}

// --- text boxes ------------------------------------------------------------------

QVPPTXTextBoxInfo::QVPPTXTextBoxInfo() = default;

QVPPTXTextBoxInfo::~QVPPTXTextBoxInfo()
{
    qv_release(fillColor);
    qv_release(strokeColor);
}

const char* QVPPTXTextBoxInfo::staticClassName() const
{
    return "QVPPTXTextBoxInfo";
}

const char* QVPPTXTextBoxInfo::className() const
{
    return "QVPPTXTextBoxInfo";
}

void QVPPTXTextBoxInfo::setFillColor(const QVColor* color)
{
    qv_release(fillColor);
    fillColor = color ? new QVColor(*color) : nullptr;
}

void QVPPTXTextBoxInfo::setStrokeColor(const QVColor* color)
{
    qv_release(strokeColor);
    strokeColor = color ? new QVColor(*color) : nullptr;
}

QVPPTXTextbox::~QVPPTXTextbox()
{
    qv_release(info);
}

const char* QVPPTXTextbox::staticClassName() const
{
    return "QVPPTXTextbox";
}

const char* QVPPTXTextbox::className() const
{
    return "QVPPTXTextbox";
}

void QVPPTXTextbox::writeNvSpPr()
{
    const char* p = qv_nsPresentationML();
    writer->startElementNS(p, "nvSpPr");
    writeNonVisualProperties("TextBox", false);
    writer->startElementNS(p, "cNvSpPr");
    writer->writeAttribute("txBox", "1");
    writer->endElement();
    writer->writeEmptyElementNS(p, "nvPr");
    writer->endElementNS(p, "nvSpPr");
}

// DrawingML stores the frame as it is before rotation and turns it about its centre, while the
// record holds the box as it lies on the slide. For quarter turns the two sides are therefore
// swapped and the offset moved so that both boxes share a centre. Without a record the xfrm is
// left out, but the geometry and the empty fill are still written.
void QVPPTXTextbox::writeSpPr()
{
    const char* a = qv_nsDrawingML();
    const char* p = qv_nsPresentationML();
    writer->startElementNS(p, "spPr");
    if (info) {
        const double x = info->x, y = info->y, w = info->width, h = info->height;
        const float r = info->rotation;
        double offX = x, offY = y, cx = w, cy = h;
        // The angles are compared exactly, so a rotation of 89.9 keeps the box as given and only
        // gets a rot attribute. At 90, x and y are the top right corner: x 100, y 50, width 20,
        // height 100 give offset (40, 90) and extent 100 by 20. Both boxes are centred on (90,
        // 100).
        if (r == 90.0f) {
            offX = static_cast<float>(x - h / 2 - w / 2);
            offY = static_cast<float>(y + h / 2 - w / 2);
            cx = h;
            cy = w;
        } else if (r == 270.0f) {
            // At 270, x and y are the bottom left corner: x 100, y 150, width 20, height 100 give
            // offset (60, 90) and extent 100 by 20, centred on (110, 100) like the box on the
            // slide.
            offX = static_cast<float>(x - h / 2 + w / 2);
            offY = static_cast<float>(y - h / 2 - w / 2);
            cx = h;
            cy = w;
        } else if (r == 180.0f) {
            offX = static_cast<float>(x - w);
        }
        writer->startElementNS(a, "xfrm");
        // The unit is 60000ths of a degree, so 90 becomes 5400000. The attribute has to come
        // before the child elements that follow.
        if (r > 0.0f)
            writer->writeAttributeWholeNumber("rot", static_cast<double>(r) * 60000.0);
        writeOffsetAndExtent(writer, offX * kEMU, offY * kEMU, cx * kEMU, cy * kEMU);
        writer->endElementNS(a, "xfrm");
    }
    writeRectangleGeometry(writer);
    writer->startElementNS(a, "noFill");
    writer->endElement();
    writer->endElementNS(p, "spPr");
}

// Writes the body properties, an empty list style and then the paragraphs, in schema order. The
// paragraphs produce their own XML through the same writer.
void QVPPTXTextbox::writeTxBody()
{
    const char* a = qv_nsDrawingML();
    const char* p = qv_nsPresentationML();
    writer->startElementNS(p, "txBody");
    writer->startElementNS(a, "bodyPr");
    writer->writeAttribute("wrap", bodyProperty.wrap);
    writer->writeAttributeFormat("lIns", "%d", bodyProperty.lIns);
    writer->writeAttributeFormat("tIns", "%d", bodyProperty.tIns);
    writer->writeAttributeFormat("rIns", "%d", bodyProperty.rIns);
    writer->writeAttributeFormat("bIns", "%d", bodyProperty.bIns);
    writer->writeAttributeFormat("rtlCol", "%d", bodyProperty.rtlCol ? 1 : 0);
    writer->startElementNS(a, "spAutoFit");
    writer->endElement();
    writer->endElementNS(a, "bodyPr");
    writer->startElementNS(a, "lstStyle");
    writer->endElement();
    // Only a paragraph with runs counts as written; a list made up solely of paragraphs without
    // runs still gets the empty a:p below.
    bool wroteParagraph = false;
    for (int32_t i = 0; i < qv_countOf(paragraphs); ++i) {
        const auto* paragraph = static_cast<const QVPPTXParagraph*>(paragraphs->objectAtIndex(i));
        paragraph->writeParagraphXML(writer);
        wroteParagraph = wroteParagraph || paragraph->hasRuns();
    }
    // A text body holds at least one paragraph.
    if (!wroteParagraph) {
        writer->startElementNS(a, "p");
        writer->endElement();
    }
    writer->endElementNS(p, "txBody");
}

// --- pictures --------------------------------------------------------------------

QVPPTXImageInfo::QVPPTXImageInfo(QVAffineTransform transform, float newOpacity)
{
    setTransform(transform, newOpacity);
}

QVPPTXImageInfo::~QVPPTXImageInfo()
{
    qv_release(name);
}

const char* QVPPTXImageInfo::staticClassName() const
{
    return "QVPPTXImageInfo";
}

const char* QVPPTXImageInfo::className() const
{
    return "QVPPTXImageInfo";
}

// Splits the affine map into what a picture frame can express: an unrotated box, a turn about its
// centre and a vertical flip. The corners are the images of (0,0), (1,0), (1,1) and (0,1), in that
// order. With a 100, d -50, tx 10, ty 70 and b and c zero, the box is x 10, y 20, 100 by 50, with
// rotation 0 and no flip. Shear cannot be expressed by these fields and survives only in the
// corners.
void QVPPTXImageInfo::setTransform(QVAffineTransform t, float newOpacity)
{
    const QVPoint p0{t.tx, t.ty};
    const QVPoint p1{t.a + t.tx, t.b + t.ty};
    const QVPoint p2{t.a + t.c + t.tx, t.b + t.d + t.ty};
    const QVPoint p3{t.c + t.tx, t.d + t.ty};
    const float ux = p1.x - p0.x, uy = p1.y - p0.y;
    const float vx = p2.x - p1.x, vy = p2.y - p1.y;
    // The products are formed in double, so squaring large float lengths does not overflow or lose
    // digits before the root.
    width = static_cast<float>(std::sqrt(static_cast<double>(ux) * ux + static_cast<double>(uy) * uy));
    height = static_cast<float>(std::sqrt(static_cast<double>(vx) * vx + static_cast<double>(vy) * vy));
    // The midpoint of the diagonal p0 to p2 is the centre of the parallelogram. The box is placed
    // around it because the centre is the one point that rotation leaves in place.
    const QVPoint centre{p0.x + (p2.x - p0.x) * 0.5f, p0.y + (p2.y - p0.y) * 0.5f};
    float angle = std::atan2(uy, ux) * 180.0f / 3.1415927f;
    // Brings the angle from atan2's range of -180 to 180 into 0 up to but excluding 360; -90
    // becomes 270. The second loop matters as well: a tiny negative angle plus 360 can round to
    // exactly 360 in float, and then it becomes 0.
    while (angle < 0.0f)
        angle += 360.0f;
    while (angle >= 360.0f)
        angle -= 360.0f;
    rotation = angle;
    // The sign of the cross product tells which way the second side turns from the first. With a
    // 100 and d 50 it is 5000, so the image is flipped; with d -50 it is -5000 and it is not. Any
    // mirroring is expressed as a vertical flip plus rotation, so flipH stays false.
    flipV = ux * vy - uy * vx > 0.0f;
    flipH = false;
    x = centre.x - width * 0.5f;
    y = centre.y - height * 0.5f;
    corners[0] = p0;
    corners[1] = p1;
    corners[2] = p2;
    corners[3] = p3;
    opacity = newOpacity;
}

// Rotation, flips, opacity and corners keep the values from setTransform, so after this call the
// corners may no longer describe the box.
void QVPPTXImageInfo::setFrame(float newX, float newY, float newWidth, float newHeight)
{
    x = newX;
    y = newY;
    width = newWidth;
    height = newHeight;
}

QVPPTXPicture::~QVPPTXPicture()
{
    qv_release(relationshipId);
    qv_release(imagePath);
    qv_release(imageInfo);
}

const char* QVPPTXPicture::staticClassName() const
{
    return "QVPPTXPicture";
}

const char* QVPPTXPicture::className() const
{
    return "QVPPTXPicture";
}

// As in the other retaining setters here, the new object is retained before the old one is
// released, so setting the same object again is harmless. Null clears the field.
void QVPPTXPicture::setRelationshipId(QVString* id)
{
    qv_retain(id);
    qv_release(relationshipId);
    relationshipId = id;
}

void QVPPTXPicture::setImagePath(QVString* path)
{
    qv_retain(path);
    qv_release(imagePath);
    imagePath = path;
}

void QVPPTXPicture::setImageInfo(QVPPTXImageInfo* info)
{
    qv_retain(info);
    qv_release(imageInfo);
    imageInfo = info;
}

// Replaces the base version because p:pic has other children, in the order nvPicPr, blipFill,
// spPr, and takes no text body.
void QVPPTXPicture::writeToXML(QVXMLFileWriter* newWriter)
{
    keepWriter(newWriter);
    // A picture without a relationship id or image record is skipped whole, before any element is
    // opened. The part writers rely on this check and dereference both without testing them again.
    if (!writer || !relationshipId || !imageInfo)
        return;
    const char* p = qv_nsPresentationML();
    writer->startElementNS(p, "pic");
    writeNvPicPr();
    writeBlipFill();
    writeSpPr();
    writer->endElementNS(p, "pic");
}

void QVPPTXPicture::writeNvPicPr()
{
    const char* a = qv_nsDrawingML();
    const char* p = qv_nsPresentationML();
    writer->startElementNS(p, "nvPicPr");
    writeNonVisualProperties("Picture", true);
    writer->startElementNS(p, "cNvPicPr");
    writer->startElementNS(a, "picLocks");
    writer->writeAttribute("noChangeAspect", "0");
    writer->writeAttribute("noChangeArrowheads", "0");
    writer->endElement();
    writer->endElementNS(p, "cNvPicPr");
    writer->writeEmptyElementNS(p, "nvPr");
    writer->endElementNS(p, "nvPicPr");
}

// Refers to the image through its relationship id, and stretches it over the entire frame, so the
// frame alone sets the displayed size whatever the pixel size.
void QVPPTXPicture::writeBlipFill()
{
    const char* a = qv_nsDrawingML();
    const char* p = qv_nsPresentationML();
    const char* r = qv_nsOfficeRelationships();
    writer->startElementNS(p, "blipFill");
    writer->startElementNS(a, "blip");
    writer->writeAttributeNS(r, "embed", relationshipId->bytes ? relationshipId->bytes : "");
    writer->writeAttribute("cstate", "print");
    // Opacity is a child element of the blip, so it comes after the blip's attributes. 0.5 is
    // written as 50000, and full opacity needs no element.
    if (imageInfo->opacity < 1.0f) {
        writer->startElementNS(a, "alphaModFix");
        writer->writeAttributeWholeNumber("amt", static_cast<double>(imageInfo->opacity) * 100000.0);
        writer->endElement();
    }
    writer->endElement();
    writer->writeEmptyElementNS(a, "srcRect");
    writer->startElementNS(a, "stretch");
    writer->startElementNS(a, "fillRect");
    writer->endElement();
    writer->endElementNS(a, "stretch");
    writer->endElementNS(p, "blipFill");
}

// The box is written as it stands, since setTransform already stored it unrotated around the right
// centre; no side swap like the text box's is needed.
void QVPPTXPicture::writeSpPr()
{
    const char* a = qv_nsDrawingML();
    const char* p = qv_nsPresentationML();
    const QVPPTXImageInfo* info = imageInfo;
    writer->startElementNS(p, "spPr");
    writer->writeAttribute("bwMode", "auto");
    writer->startElementNS(a, "xfrm");
    // A rotation of 45 is written as 2700000. Zero is the format's default and is left out, as are
    // flips that are false.
    if (info->rotation != 0.0f)
        writer->writeAttributeWholeNumber("rot", static_cast<double>(info->rotation) * 60000.0);
    if (info->flipH)
        writer->writeAttribute("flipH", "1");
    if (info->flipV)
        writer->writeAttribute("flipV", "1");
    writeOffsetAndExtent(writer, emu(info->x), emu(info->y), emu(info->width), emu(info->height));
    writer->endElementNS(a, "xfrm");
    writeRectangleGeometry(writer);
    writer->startElementNS(a, "noFill");
    writer->endElement();
    writer->endElementNS(p, "spPr");
}

// --- freeforms -------------------------------------------------------------------

QVPPTXFreeformInfo::QVPPTXFreeformInfo() = default;

QVPPTXFreeformInfo::~QVPPTXFreeformInfo()
{
    qv_release(fillColor);
    qv_release(strokeColor);
    qv_release(dashPattern);
}

const char* QVPPTXFreeformInfo::staticClassName() const
{
    return "QVPPTXFreeformInfo";
}

const char* QVPPTXFreeformInfo::className() const
{
    return "QVPPTXFreeformInfo";
}

void QVPPTXFreeformInfo::setFrame(float newX, float newY, float newWidth, float newHeight)
{
    x = newX;
    y = newY;
    width = newWidth;
    height = newHeight;
}

void QVPPTXFreeformInfo::setFillColor(const QVColor* color)
{
    qv_release(fillColor);
    fillColor = copyOrBlack(color);
}

void QVPPTXFreeformInfo::setStrokeColor(const QVColor* color)
{
    qv_release(strokeColor);
    strokeColor = copyOrBlack(color);
}

// Clearing the pointer right after the release matters: with null lengths or a count of 0 the
// field stays null, meaning no pattern, instead of pointing at the released array.
void QVPPTXFreeformInfo::setDashPattern(const double* lengths, int32_t count, double phase)
{
    qv_release(dashPattern);
    dashPattern = nullptr;
    if (lengths && count > 0) {
        dashPattern = new QVArray();
        for (int32_t i = 0; i < count; ++i)
            dashPattern->addObject(lengths[i]);
    }
    // The conversion drops the fraction, so a phase of 2.7 is kept as 2.
    dashPhase = static_cast<int32_t>(phase);
}

// Without a fill this returns black even if a colour is stored; the alpha of 0 set in writeSpPr is
// what makes it invisible.
const char* QVPPTXFreeformInfo::fillColorHex() const
{
    return hasFill && fillColor ? fillColor->hexString() : "000000";
}

const char* QVPPTXFreeformInfo::strokeColorHex() const
{
    return hasStroke && strokeColor ? strokeColor->hexString() : "000000";
}

const char* QVPPTXFreeformInfo::lineCapName() const
{
    // The numbers follow PDF's line cap styles: 0 butt, 1 round, 2 projecting square.
    switch (lineCap) {
    case 0:
        return "flat";
    case 1:
        return "rnd";
    case 2:
        return "sq";
    default:
        return "";
    }
}

QVPPTXFreeform::~QVPPTXFreeform()
{
    qv_release(path);
    qv_release(info);
}

const char* QVPPTXFreeform::staticClassName() const
{
    return "QVPPTXFreeform";
}

const char* QVPPTXFreeform::className() const
{
    return "QVPPTXFreeform";
}

void QVPPTXFreeform::setPath(QVPath* newPath)
{
    qv_retain(newPath);
    qv_release(path);
    path = newPath;
}

void QVPPTXFreeform::setInfo(QVPPTXFreeformInfo* newInfo)
{
    qv_retain(newInfo);
    qv_release(info);
    info = newInfo;
}

void QVPPTXFreeform::writeNvSpPr()
{
    const char* p = qv_nsPresentationML();
    writer->startElementNS(p, "nvSpPr");
    writeNonVisualProperties("Freeform", false);
    writer->startElementNS(p, "cNvSpPr");
    writer->endElement();
    writer->writeEmptyElementNS(p, "nvPr");
    writer->endElementNS(p, "nvSpPr");
}

// Position, geometry, fill and outline must come in this order in p:spPr. The outline is written
// from here because writeOutline reads info without a check of its own.
void QVPPTXFreeform::writeSpPr()
{
    if (!info)
        return;
    const char* a = qv_nsDrawingML();
    const char* p = qv_nsPresentationML();
    writer->startElementNS(p, "spPr");
    writer->startElementNS(a, "xfrm");
    writeOffsetAndExtent(writer, emu(info->x), emu(info->y), emu(info->width), emu(info->height));
    writer->endElementNS(a, "xfrm");
    writeCustomGeometry();
    // This changes the record itself, so the fill alpha remains 0 after writing even if hasFill is
    // turned on later.
    if (!info->hasFill)
        info->fillAlpha = 0.0f;
    // Shape opacity and fill alpha multiply: 0.5 and 0.5 give 0.25, written as 25000.
    writeColorWithAlpha(writer, info->fillColorHex(),
                        static_cast<double>(info->opacity) * static_cast<double>(info->fillAlpha));
    writeOutline();
    writer->endElementNS(p, "spPr");
}

// Writes the path as a:custGeom, going over the elements three times: guides for the end points,
// connection sites that name those guides, and the drawing commands. Without a path no geometry is
// written at all.
void QVPPTXFreeform::writeCustomGeometry()
{
    if (!path)
        return;
    const char* a = qv_nsDrawingML();
    char w[QVXMLFileWriter::kWholeNumberBytes], h[QVXMLFileWriter::kWholeNumberBytes];
    // These two strings serve both as the divisor in every guide formula and as the size of the
    // path's coordinate space. Using the same text for both keeps the guides and the drawn points
    // on one scale, with one path unit equal to one EMU.
    QVXMLFileWriter::formatWholeNumber(emu(info->width), w, sizeof w);
    QVXMLFileWriter::formatWholeNumber(emu(info->height), h, sizeof h);
    // Path points are in the same space as the frame, but a:path counts from the frame's corner,
    // so the origin is subtracted from every point. With origin x 10, a point at x 60 is written
    // as 635000.
    const QVPoint origin = info->origin();

    // The last point of each element (its end point); count 0 for a close.
    struct Element {
        int32_t type;
        int32_t count;
        QVPoint points[3];
    };
    // Holds one entry for each path element, closes included, so an index means the same element
    // in all three passes.
    std::vector<Element> elements;
    // The clamp keeps a negative count from turning into an enormous size_t.
    elements.reserve(static_cast<size_t>(std::max(path->count, 0)));
    for (int32_t i = 0; i < path->count; ++i) {
        const QVPathElement& e = path->elements[i];
        Element out{e.type, 0, {}};
        switch (e.type) {
        case QVPathElementMoveTo:
        case QVPathElementLineTo:
            out.count = 1;
            out.points[0] = {e.x1, e.y1};
            break;
        case QVPathElementQuadCurveTo:
            out.count = 2;
            out.points[0] = {e.x1, e.y1};
            out.points[1] = {e.x2, e.y2};
            break;
        case QVPathElementCurveTo:
            out.count = 3;
            out.points[0] = {e.x1, e.y1};
            out.points[1] = {e.x2, e.y2};
            out.points[2] = {e.x3, e.y3};
            break;
        default:
            break;
        }
        elements.push_back(out);
    }

    writer->startElementNS(a, "custGeom");
    writer->writeEmptyElementNS(a, "avLst");
    writer->startElementNS(a, "gdLst");
    // Guides are named by element index, not by a running count. For move, line, close, move the
    // names end in 0, 1 and 3, and the connection sites below skip the same entries, so each one
    // finds its guide.
    for (size_t i = 0; i < elements.size(); ++i) {
        const Element& e = elements[i];
        if (e.count == 0)
            continue;
        const QVPoint last = e.points[e.count - 1];
        writer->startElementNS(a, "gd");
        writer->writeAttributeFormat("name", "connsiteX%zu", i);
        writer->writeAttribute("fmla", guideFormula(static_cast<double>(last.x - origin.x) * kEMU, "w", w).c_str());
        writer->endElement();
        writer->startElementNS(a, "gd");
        writer->writeAttributeFormat("name", "connsiteY%zu", i);
        writer->writeAttribute("fmla", guideFormula(static_cast<double>(last.y - origin.y) * kEMU, "h", h).c_str());
        writer->endElement();
    }
    writer->endElementNS(a, "gdLst");
    writer->startElementNS(a, "ahLst");
    writer->endElement();
    writer->startElementNS(a, "cxnLst");
    for (size_t i = 0; i < elements.size(); ++i) {
        if (elements[i].count == 0)
            continue;
        writer->startElementNS(a, "cxn");
        writer->writeAttributeFormat("ang", "%zu", i);
        writer->startElementNS(a, "pos");
        writer->writeAttributeFormat("x", "connsiteX%zu", i);
        writer->writeAttributeFormat("y", "connsiteY%zu", i);
        writer->endElement();
        writer->endElementNS(a, "cxn");
    }
    writer->endElementNS(a, "cxnLst");
    // The text rectangle uses the built-in guides for the shape's edges, so it covers the full
    // frame.
    writer->startElementNS(a, "rect");
    writer->writeAttribute("l", "l");
    writer->writeAttribute("t", "t");
    writer->writeAttribute("r", "r");
    writer->writeAttribute("b", "b");
    writer->endElement();
    writer->startElementNS(a, "pathLst");
    writer->startElementNS(a, "path");
    writer->writeAttribute("w", w);
    writer->writeAttribute("h", h);
    for (size_t i = 0; i < elements.size(); ++i) {
        const Element& e = elements[i];
        if (e.count > 0) {
            const char* command = e.type == QVPathElementMoveTo        ? "moveTo"
                                  : e.type == QVPathElementQuadCurveTo ? "quadBezTo"
                                  : e.type == QVPathElementCurveTo     ? "cubicBezTo"
                                                                       : "lnTo";
            writer->startElementNS(a, command);
            // The number of points has to match the command: one for moveTo and lnTo, two for
            // quadBezTo, three for cubicBezTo, with control points before the end point.
            for (int32_t k = 0; k < e.count; ++k) {
                writer->startElementNS(a, "pt");
                writer->writeAttributeWholeNumber(
                    "x", (static_cast<double>(e.points[k].x) - static_cast<double>(origin.x)) * kEMU);
                writer->writeAttributeWholeNumber(
                    "y", (static_cast<double>(e.points[k].y) - static_cast<double>(origin.y)) * kEMU);
                writer->endElement();
            }
            writer->endElementNS(a, command);
        } else if (e.type == QVPathElementClose && i + 1 == elements.size()) {
            writer->writeEmptyElementNS(a, "close");
        }
    }
    writer->endElementNS(a, "path");
    writer->endElementNS(a, "pathLst");
    writer->endElementNS(a, "custGeom");
}

const char* qv_pptxPresetDashName(const QVArray* pattern, float lineWidth)
{
    if (qv_countOf(pattern) == 0)
        return "solid";
    // A preset counts in line widths: "dash" for a 5.7-point rule dashed
    // 2.8 on, 2.8 off drew dashes of 23 points.
    if (const char* preset = qv_presetDashOfLengths(pattern, lineWidth, true))
        return preset;
    // Dots of no length, drawn by their caps alone, stay a row of dots: a
    // reader may leave a custom dash of no length out.
    // (An odd pattern repeats once, so each of its entries is a dash once.)
    const int32_t step = pattern->count() % 2 == 1 ? 1 : 2;
    // With step 2 only the dashes are examined, not the gaps: 0 on, 4 off gives "dot", while 4 on,
    // 0 off passes. The negated comparison also catches negative lengths and NaN.
    for (int32_t i = 0; i < pattern->count(); i += step)
        if (!(static_cast<const QVNumber*>(pattern->objectAtIndex(i))->doubleValue() > 0.0))
            return "dot";
    return nullptr;
}

// Writes a:ln with its colour first and its dash second, as the schema orders them. A freeform
// without a stroke still gets the element, fully transparent, so that the line reference in its
// style does not draw one.
void QVPPTXFreeform::writeOutline()
{
    const char* a = qv_nsDrawingML();
    // Like the missing fill, this overwrites the record: the alpha and width set here remain after
    // writing.
    if (!info->hasStroke) {
        info->strokeAlpha = 0.0f;
        info->lineWidth = 1.0f;
    }
    writer->startElementNS(a, "ln");
    // The cap keeps the attribute at or below 12192000; a width of 1.5 is written as 19050.
    writer->writeAttributeWholeNumber("w", emu(std::min(info->lineWidth, kLargestLineWidth)));
    const char* cap = info->lineCapName();
    if (cap[0])
        writer->writeAttribute("cap", cap);
    writeColorWithAlpha(writer, info->strokeColorHex(),
                        static_cast<double>(info->opacity) * static_cast<double>(info->strokeAlpha));

    // A null name is returned only for a pattern that has entries, so the custom branch can read
    // dashPattern without testing it.
    const char* preset = qv_pptxPresetDashName(info->dashPattern, info->lineWidth);
    if (preset) {
        writer->startElementNS(a, "prstDash");
        writer->writeAttribute("val", preset);
        writer->endElement();
    } else {
        // Stops are thousandths of a percent of the line width. An odd
        // pattern repeats once, as PDF reads it, so every dash has its gap.
        const double lineWidth = info->lineWidth > 0.0f ? static_cast<double>(info->lineWidth) : 1.0;
        std::vector<double> lengths;
        for (int32_t i = 0; i < info->dashPattern->count(); ++i) {
            double length = static_cast<const QVNumber*>(info->dashPattern->objectAtIndex(i))->doubleValue();
            // The order of the two checks matters, because the first replacement can itself be
            // negative. An over-large length becomes 3 at line width 5; at line width 1 it becomes
            // -1, which the next check turns into 1. Positive infinity is caught here, NaN and
            // negative infinity by the next check. A length of 0 passes both unchanged.
            if (length > 4000000000.0)
                length = lineWidth - 2.0;
            if (length < 0.0 || !std::isfinite(length))
                length = 1.0;
            lengths.push_back(length);
        }
        if (lengths.size() % 2 == 1)
            lengths.insert(lengths.end(), lengths.begin(), lengths.end());
        writer->startElementNS(a, "custDash");
        for (size_t i = 0; i + 1 < lengths.size(); i += 2) {
            writer->startElementNS(a, "ds");
            // At line width 2, a dash of 6 and a gap of 4 are written as 300000 and 200000,
            // meaning three and two line widths.
            writer->writeAttributeWholeNumber("d", lengths[i] / lineWidth * 100000.0);
            writer->writeAttributeWholeNumber("sp", lengths[i + 1] / lineWidth * 100000.0);
            writer->endElement();
        }
        writer->endElementNS(a, "custDash");
    }
    writer->endElementNS(a, "ln");
}

// Gives theme references as a base; the explicit fill and outline in p:spPr take precedence over
// them.
void QVPPTXFreeform::writeStyle()
{
    const char* a = qv_nsDrawingML();
    const char* p = qv_nsPresentationML();
    writer->startElementNS(p, "style");
    writer->startElementNS(a, "lnRef");
    writer->writeAttribute("idx", "1");
    writer->startElementNS(a, "schemeClr");
    writer->writeAttribute("val", "accent1");
    writer->startElementNS(a, "shade");
    writer->writeAttribute("val", "50000");
    writer->endElement();
    writer->endElementNS(a, "schemeClr");
    writer->endElementNS(a, "lnRef");
    // The line reference is written separately above because its colour has a shade child; these
    // three differ only in name, index and colour, and must keep this order.
    const struct {
        const char* element;
        const char* idx;
        const char* color;
    } refs[] = {{"fillRef", "1", "accent1"}, {"effectRef", "0", "accent1"}, {"fontRef", "minor", "lt1"}};
    for (const auto& ref : refs) {
        writer->startElementNS(a, ref.element);
        writer->writeAttribute("idx", ref.idx);
        writer->startElementNS(a, "schemeClr");
        writer->writeAttribute("val", ref.color);
        writer->endElement();
        writer->endElementNS(a, ref.element);
    }
    writer->endElementNS(p, "style");
}

// Writes no text, only one empty paragraph that satisfies the need for at least one. The alignment
// and languages come from the last paragraph in the list, and without one the a:p is left bare.
void QVPPTXFreeform::writeTxBody()
{
    const char* a = qv_nsDrawingML();
    const char* p = qv_nsPresentationML();
    writer->startElementNS(p, "txBody");
    writer->startElementNS(a, "bodyPr");
    writer->writeAttributeFormat("rtlCol", "%d", bodyProperty.rtlCol ? 1 : 0);
    writer->writeAttribute("anchor", bodyProperty.anchor);
    writer->endElement();
    writer->writeEmptyElementNS(a, "lstStyle");
    writer->startElementNS(a, "p");
    if (const auto* last = static_cast<const QVPPTXParagraph*>(paragraphs ? paragraphs->lastObject() : nullptr)) {
        writer->startElementNS(a, "pPr");
        writer->writeAttribute("algn", last->pProperty.algn);
        writer->endElement();
        writer->startElementNS(a, "endParaRPr");
        writer->writeAttribute("lang", last->pProperty.lang);
        writer->writeAttribute("altLang", last->pProperty.altLang);
        writer->endElement();
    }
    writer->endElementNS(a, "p");
    writer->endElementNS(p, "txBody");
}

} // namespace qv
