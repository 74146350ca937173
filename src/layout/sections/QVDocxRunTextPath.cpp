/*
 * Writes a single line of text that is stretched to fill a shape, as a VML text path in Word
 * output and as bracketed text in plain output. prepareForOutput may replace the fonts and the
 * text, and writeDocx then writes whatever it left, so preparation comes first. The shape's frame,
 * colours and rotation, and the font, come from the info record, while the string belongs to the
 * run. Opening and closing the run, pict and shape is left to the helpers shared with text boxes.
 */
#include "layout/sections/QVDocxRunTextPath.h"

#include "foundation/QVString.h"
#include "foundation/QVTextFileWriter.h"
#include "foundation/QVXMLFileWriter.h"
#include "layout/runs/QVDocxFontMetrics.h"
#include "word/QVDocxNamespaces.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace qv {

QVDocxTextPathInfo::QVDocxTextPathInfo()
{
    runProperties.setDefaults();
}

// The fill and stroke flags are cleared after the shared copy has set them, so the order matters.
// A copy keeps its colours and line width but is neither filled nor stroked until someone sets the
// flags again.
QVObject* QVDocxTextPathInfo::copy() const
{
    auto* info = new QVDocxTextPathInfo();
    copyShapeStyleInto(info);
    info->filled = false;
    info->stroked = false;
    info->flipX = flipX;
    info->flipY = flipY;
    info->runProperties = runProperties;
    return info;
}

const char* QVDocxTextPathInfo::className() const { return "QVDocxTextPathInfo"; }
const char* QVDocxTextPathInfo::staticClassName() const { return "QVDocxTextPathInfo"; }

QVDocxRunTextPath::QVDocxRunTextPath()
{
    zOrder = 1;
    wrapMode = kQVDocxWrapBehindText;
    text = new QVString(-1, "");
}

QVDocxRunTextPath::~QVDocxRunTextPath()
{
    qv_release(text);
    qv_release(info);
}

// Unlike a text box's paragraphs, the string is duplicated, so each path owns its text. The
// constructor's empty string is released first to avoid a leak.
QVObject* QVDocxRunTextPath::copy() const
{
    auto* path = new QVDocxRunTextPath();
    path->runProperties = runProperties;
    if (text) {
        qv_release(path->text);
        path->text = new QVString(text);
    }
    path->info = info ? static_cast<QVDocxTextPathInfo*>(info->copy()) : nullptr;
    return path;
}

const char* QVDocxRunTextPath::className() const { return "QVDocxRunTextPath"; }
const char* QVDocxRunTextPath::staticClassName() const { return "QVDocxRunTextPath"; }

// The frame is given as stored, with no shift for the rotation, unlike that of a text box.
QVRect QVDocxRunTextPath::pictFrame() const
{
    return info ? info->pictureFrame() : QVRect{{0, 0}, {0, 0}};
}

// Moves to the alternative fonts only when the first font is not installed and the first
// alternative is. In any other case, or without metrics, fonts and text stay as they are.
void QVDocxRunTextPath::prepareForOutput(int32_t)
{
    if (!info)
        return;
    QVAutoreleaseScope pool;
    QVDocxRunProperties& font = info->runProperties;
    const std::shared_ptr<QVDocxFontMetrics> metrics = qv_docxFontMetrics();
    const QVString* first = QVString::stringWithCString(font.fontNames[0]);
    const QVString* alternative = QVString::stringWithCString(font.fontNames[4]);
    if (!metrics || metrics->isFontInstalled(first, false) || !metrics->isFontInstalled(alternative, false))
        return;
    // The new string is made before the old one is released, because it is read from it, and is
    // retained so that it outlives this method's pool.
    if (font.caps && text) {
        QVString* upper = text->uppercaseString();
        qv_release(text);
        text = qv_retain(upper);
    }
    // Slots 0 to 3 take the names in slots 4 to 7, pairwise: 0 from 4, 1 from 5 and so on. Only
    // slots 0 and 4 were tested above.
    for (int32_t slot = 0; slot < 4; ++slot)
        font.setFontName(slot, font.fontNames[slot + 4]);
}

namespace {

// VML's plain-text shape type (136): a line of text stretched over the
// shape's box along its middle.
void writeTextPathShapeType(QVXMLFileWriter* writer)
{
    const char* v = qv_nsVML();
    const char* o = qv_nsOffice();
    writer->startElementNS(v, "shapetype");
    writer->writeAttribute("id", "_x0000_t136");
    writer->writeAttribute("coordsize", "21600,21600");
    writer->writeAttributeNS(o, "spt", "136");
    writer->writeAttribute("adj", "10800");
    writer->writeAttribute("path", "m@7,l@8,m@5,21600l@6,21600e");
    writer->startElementNS(v, "formulas");
    // Formulas refer to each other by position, @0 being the first, so inserting or moving one
    // breaks the path and the connection points. With the default adjustment of 10800, @0 is 0 and
    // @1 is 21600, which makes @5 and @7 0 and @6 and @8 21600. The path is then two lines, along
    // the top and bottom edges, with the text stretched between them.
    static const char* const kFormulas[] = {
        "sum #0 0 10800", "prod #0 2 1", "sum 21600 0 @1", "sum 0 0 @2", "sum 21600 0 @3",
        "if @0 @3 0",     "if @0 21600 @1", "if @0 0 @2",  "if @0 @4 21600", "mid @5 @6",
        "mid @8 @5",      "mid @7 @8",   "mid @6 @7",      "sum @6 0 @5",
    };
    for (const char* formula : kFormulas) {
        writer->startElementNS(v, "f");
        writer->writeAttribute("eqn", formula);
        writer->endElement();
    }
    writer->endElement(); // formulas
    writer->startElementNS(v, "path");
    writer->writeAttribute("textpathok", "t");
    writer->writeAttributeNS(o, "connecttype", "custom");
    writer->writeAttributeNS(o, "connectlocs", "@9,0;@10,10800;@11,21600;@12,10800");
    writer->writeAttributeNS(o, "connectangles", "270,180,90,0");
    writer->endElement();
    writer->startElementNS(v, "textpath");
    writer->writeAttribute("on", "t");
    writer->writeAttribute("fitshape", "t");
    writer->endElement();
    writer->startElementNS(v, "handles");
    writer->startElementNS(v, "h");
    writer->writeAttribute("position", "#0,bottomRight");
    writer->writeAttribute("xrange", "6629,14971");
    writer->endElement();
    writer->endElement(); // handles
    writer->startElementNS(o, "lock");
    writer->writeAttributeNS(v, "ext", "edit");
    writer->writeAttribute("text", "t");
    writer->writeAttribute("shapetype", "t");
    writer->endElement();
    writer->endElement(); // shapetype
}

} // namespace

// Does nothing without a writer or info. Attributes of the shape are written first, then its
// children: fill, extrusion and textpath.
void QVDocxRunTextPath::writeDocx(QVXMLFileWriter* writer) const
{
    if (!writer || !info)
        return;
    QVAutoreleaseScope pool;
    const char* v = qv_nsVML();
    qv_startTextShape(writer, this, "TextPath", pageOrder, zOrder, 136, writeTextPathShapeType);

    auto* style = QVString::stringWithCString("");
    QVString::appendFormat(style, "position:%s;", "absolute");
    QVString::appendFormat(style, "left:%0.2f;", 0.0);
    QVString::appendFormat(style, "text-align:%s;", "left");
    QVString::appendFormat(style, "margin-left:%0.2fpt;", info->x);
    QVString::appendFormat(style, "margin-top:%0.2fpt;", info->y);
    // The sign is dropped because a shape's size cannot be negative; mirroring is written only
    // from flipX and flipY below.
    QVString::appendFormat(style, "width:%0.2fpt;", std::fabs(info->width));
    QVString::appendFormat(style, "height:%0.2fpt;", std::fabs(info->height));
    QVString::appendFormat(style, "mso-position-horizontal-relative:%s;", "page");
    QVString::appendFormat(style, "mso-position-vertical-relative:%s;", "page");
    if (info->rotation != 0.0f)
        QVString::appendFormat(style, "rotation:%0.0f;", info->rotation);
    // Both directions go into one flip property, since a second one would not add to the first.
    if (info->flipX && info->flipY)
        QVString::appendFormat(style, "%s", "flip:x y;");
    else if (info->flipX)
        QVString::appendFormat(style, "%s", "flip:x;");
    else if (info->flipY)
        QVString::appendFormat(style, "%s", "flip:y;");
    // Hidden text (a scan's searchable layer) is a hidden shape.
    if (info->runProperties.hidden)
        QVString::appendFormat(style, "%s", "visibility:hidden;");
    QVString::appendFormat(style, "z-index:%ld", zIndex());
    writer->writeAttribute("style", style->bytes);

    info->writeFillAndStrokeAttributes(writer);
    // An opaque shape needs no fill element. An opacity of 0.5 is written as "32896f".
    if (info->opacity < 1.0f) {
        writer->startElementNS(v, "fill");
        writer->writeAttributeFormat("opacity", "%0.0ff", info->opacity * 65792.0f);
        writer->endElement();
    }
    writer->startElementNS(qv_nsOffice(), "extrusion");
    writer->writeAttributeNS(v, "ext", "view");
    writer->writeAttribute("autorotationcenter", "t");
    writer->endElement();

    const QVDocxRunProperties& font = info->runProperties;
    // The font has its own style string, which belongs to the textpath element and not to the
    // shape. Its family is slot 0, as prepareForOutput left it.
    auto* pathStyle = QVString::stringWithCString("");
    QVString::appendFormat(pathStyle, "font-family:%s;", font.fontNames[0].c_str());
    if (font.bold)
        QVString::appendFormat(pathStyle, "%s", "font-weight:bold;");
    if (font.italic)
        QVString::appendFormat(pathStyle, "%s", "font-style:italic;");
    QVString::appendFormat(pathStyle, "font-size:%0.0fpt;", font.size);
    QVString::appendFormat(pathStyle, "%s", "v-text-kern:t;mso-text-shadow:auto");
    writer->startElementNS(v, "textpath");
    writer->writeAttribute("on", "t");
    // The text is scaled to the shape's box, so width and height decide how large it looks, rather
    // than the font size above.
    writer->writeAttribute("fitshape", "t");
    writer->writeAttribute("style", pathStyle->bytes);
    writer->writeAttribute("string", text ? text->bytes : "");
    writer->endElement();

    qv_endTextShape(writer);
}

// Without an open file nothing is written, not even the brackets; with one, an empty or null text
// gives "[]".
void QVDocxRunTextPath::writeText(QVTextFileWriter* writer, int) const
{
    if (!writer || !writer->file)
        return;
    std::fputs("[", writer->file);
    // Writes exactly length bytes, so the output does not stop at a zero byte inside the text.
    if (text && text->bytes)
        std::fwrite(text->bytes, 1, static_cast<size_t>(text->length), writer->file);
    std::fputs("]", writer->file);
}

} // namespace qv
