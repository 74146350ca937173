// The HTML writers of the picture runs: an image becomes an `img` (its file
// inlined as a data URI or referenced in the site's images folder, by the
// merge mode), a vector path an inline `svg` in a "shape" element. Both are
// placed in rem on exact pages and flow as percentages of their paragraph's
// frame (or of the page) in the flowing layout.
//
// The writers only read the model: the corrections of the written picture
// (an opacity floor, thin bars drawn as lines, frames grown by their stroke)
// are made on copies.
#include "convert/QVPDFOptions.h"
#include "foundation/QVArray.h"
#include "foundation/QVDataURI.h"
#include "foundation/QVHTMLFileWriter.h"
#include "foundation/QVNumber.h"
#include "foundation/QVPath.h"
#include "foundation/QVString.h"
#include "layout/html/QVDocxHTMLStyles.h"
#include "layout/runs/QVDocxRunImage.h"
#include "layout/runs/QVDocxRunPath.h"
#include "layout/sections/QVDocxRunTextBox.h"
#include "layout/sections/QVDocxRunTextPath.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

namespace qv {

namespace {

// Tall narrow strips (higher than this, and more than kStripRatio times as
// high as wide) are left out of the flowing text.
constexpr float kStripMinHeight = 128.0f;
constexpr float kStripRatio = 4.0f;
// Pictures are written no fainter than this.
constexpr float kMinOpacity = 0.1f;
// A shape wider than this keeps a minimum width in the flowing text
// (points).
constexpr float kFlowMinShapeWidth = 240.0f;
// Thinner filled bars are drawn as lines (points).
constexpr float kHairline = 1.0f;
// Thinnest stroke written.
constexpr float kMinStrokeWidth = 0.01f;
// Merge mode from which pictures are inlined, and the mode that inlines
// only small files.
constexpr int32_t kMergeSmallPictures = 2;
// The longest dash list written (bytes).
constexpr size_t kMaxDashListBytes = 1023;
// Above the z-index the viewer's style sheet (qv-pdf-viewer.css) gives the
// paragraphs and tables of the flow, 1000000: text boxes, and the pictures
// and drawings that Word shows in front of the text.
constexpr long kHTMLTextBoxLayer = 2000000L;

// The z-index of a placed picture or drawing: its painting order, over the
// flow when Word shows it in front of the text (a white box that became a
// table cell's shading hid the icons painted over it), else under it.
long pictureLayer(const QVDocxRunPict& run)
{
    const long order = static_cast<long>(run.zOrder);
    return run.wrapMode == kQVDocxWrapInFrontOfText ? kHTMLTextBoxLayer + order : order;
}

std::string remLength(const char* property, float points)
{
    std::string css;
    qv_cssAppend(css, "%s: %0.2f%s;", property, qv_pointsToRem(points), "rem");
    return css;
}

const QVDocxSectionProperties* ownerSection(const QVDocxObject* object)
{
    return static_cast<const QVDocxSectionProperties*>(object->owner);
}

float ownerPageWidth(const QVDocxObject* object)
{
    const QVDocxSectionProperties* owner = ownerSection(object);
    return owner ? owner->pageWidth : kHTMLDefaultPageWidth;
}

} // namespace

void QVDocxRunImage::writeHTML(QVHTMLFileWriter* writer, int) const
{
    if (!writer || !info)
        return;
    const RURIR2IzodOptions* options = qv_htmlOptions();
    const int32_t layout = options->htmlLayoutMode;
    const QVDocxImageInfo& I = *info;
    if (layout == QVHTMLLayoutTextFlow && I.height > kStripMinHeight && I.width > 0.0f &&
        I.height / I.width > kStripRatio)
        return;

    writer->startElement("img");
    writer->writeAttribute("class", "image");
    writer->writeAttributeFormat("qv-pdf-x", "%0.2f", I.x);
    writer->writeAttributeFormat("qv-pdf-y", "%0.2f", I.y);
    writer->writeAttributeFormat("qv-pdf-width", "%0.2f", I.width);
    writer->writeAttributeFormat("qv-pdf-height", "%0.2f", I.height);

    std::string css;
    if (layout == QVHTMLLayoutExactPage) {
        css += remLength("left", I.x) + remLength("top", I.y) + remLength("width", I.width) +
               remLength("height", I.height);
    } else if (layout == QVHTMLLayoutTextFlow) {
        if (wrapMode != kQVDocxWrapBehindText) {
            css += "position: static;";
            css += I.width > ownerPageWidth(this) * 0.5f ? "display: block;" : "display: inline-block;";
            qv_htmlFlowPlacement(css, I.x, I.width, true, layoutFrame, ownerSection(this));
        } else {
            qv_htmlFlowPlacement(css, I.x, I.width, false, layoutFrame, ownerSection(this));
        }
        css += remLength("max-width", I.width) + remLength("max-height", I.height);
    }
    if (I.rotation != 0.0f)
        qv_cssAppend(css, "transform:rotate(%0.2fdeg);", I.rotation);
    if (I.flipX && I.flipY)
        css += "transform:scaleX(-1) scaleY(-1);";
    else if (I.flipX)
        css += "transform:scaleX(-1);";
    else if (I.flipY)
        css += "transform:scaleY(-1);";
    if (I.opacity < 1.0f)
        qv_cssAppend(css, "opacity:%0.2f;", std::max(I.opacity, kMinOpacity));
    qv_cssAppend(css, "z-index: %ld;", pictureLayer(*this));
    writer->writeAttribute("style", css.c_str());

    if (filePath && filePath->length > 0) {
        char* uri = nullptr;
        if (options->htmlMergeResource >= kMergeSmallPictures) {
            int length = 0;
            uri = qv_dataURIForFile(filePath->bytes, &length, options->htmlMergeResource != kMergeSmallPictures);
            if (uri)
                qv_log("QVDocxRunImage: inlined %s, %d bytes", filePath->bytes, length);
        }
        if (uri) {
            writer->writeAttribute("src", uri);
            std::free(uri);
        } else {
            QVAutoreleaseScope pool;
            writer->writeAttributeFormat("src", "./images/%s", filePath->lastPathComponent()->bytes);
        }
    }
    writer->endElement(false);
}

void QVDocxRunPath::writeHTML(QVHTMLFileWriter* writer, int) const
{
    if (!writer || !info)
        return;
    QVAutoreleaseScope pool;
    const int32_t layout = qv_htmlOptions()->htmlLayoutMode;
    // The style as written, in a copy.
    auto* shown = static_cast<QVDocxPathInfo*>(info->copy());
    shown->autorelease();
    QVDocxPathInfo& I = *shown;
    QVPath* drawn = nullptr;
    if (I.filled && !I.stroked && (I.width < kHairline || I.height < kHairline)) {
        // A thin filled bar is drawn as a line of its thickness.
        drawn = new QVPath();
        drawn->moveTo(I.x, I.y);
        if (I.width < kHairline) {
            drawn->lineTo(I.x, I.y + I.height);
            I.lineWidth = I.width;
        } else {
            drawn->lineTo(I.x + I.width, I.y);
            I.lineWidth = I.height;
        }
        I.stroked = true;
        I.filled = false;
        I.setStrokeColor(I.fillColor);
    } else {
        drawn = path ? static_cast<QVPath*>(path->copy()) : new QVPath();
    }
    drawn->autorelease();
    if (I.stroked) {
        // The frame grows by the stroke so that it is not cut off.
        if (I.lineWidth > I.width) {
            I.x -= I.lineWidth;
            I.width += 2.0f * I.lineWidth;
        }
        if (I.lineWidth > I.height) {
            I.y -= I.lineWidth;
            I.height += 2.0f * I.lineWidth;
        }
    }

    writer->startElement("div");
    writer->writeAttribute("class", "shape");
    writer->writeAttributeFormat("qv-pdf-x", "%0.2f", I.x);
    writer->writeAttributeFormat("qv-pdf-y", "%0.2f", I.y);
    writer->writeAttributeFormat("qv-pdf-width", "%0.2f", I.width);
    writer->writeAttributeFormat("qv-pdf-height", "%0.2f", I.height);
    std::string css;
    if (layout == QVHTMLLayoutTextFlow) {
        const float pageWidth = ownerPageWidth(this);
        const bool hidden = kind == kHorizontalLine || kind == kVerticalLine || kind == kRectangle ||
                            (I.width > pageWidth / 2.0f && I.height > pageWidth / 2.0f);
        if (hidden)
            css += "position: absolute;display: none;";
        else
            css += I.width > pageWidth / 2.0f ? "display: block;" : "display: inline-block;";
        if (I.width > kFlowMinShapeWidth)
            css += remLength("min-width", kFlowMinShapeWidth);
        qv_htmlFlowPlacement(css, I.x, I.width, !hidden, layoutFrame, ownerSection(this));
        css += remLength("max-width", I.width) + remLength("max-height", I.height);
    } else if (layout == QVHTMLLayoutExactPage) {
        css += "display: block;";
        css += remLength("left", I.x) + remLength("top", I.y) + remLength("width", I.width) +
               remLength("height", I.height);
    }
    // The placed box stacks the drawing among the pictures (the drawing
    // itself is not positioned, so its own z-index is not used).
    qv_cssAppend(css, "z-index: %ld;", pictureLayer(*this));
    writer->writeAttribute("style", css.c_str());

    writer->startElement("svg");
    writer->writeAttribute("class", "graphic");
    writer->writeAttributeFormat("viewbox", "%0.2f,%0.2f,%0.2f,%0.2f", I.x, I.y, I.width, I.height);
    // The drawing fills the box it is placed in: its size in rem is rounded,
    // and a browser keeping the view box's proportions drew a thin rule
    // shorter by a sixth of its length or more.
    writer->writeAttribute("preserveAspectRatio", "none");
    std::string svgStyle = "display: block; left: 0.00rem; top: -0.00rem;";
    svgStyle += remLength("width", I.width) + remLength("height", I.height);
    qv_cssAppend(svgStyle, "z-index: %ld;", static_cast<long>(zOrder));
    writer->writeAttribute("style", svgStyle.c_str());
    writer->writeAttributeFormat("id", "WS_Shape_%d", order + 1);

    writer->startElement("path");
    QVString* data = qv_pathSVGString(drawn, 1.0f);
    if (data) {
        writer->writeAttribute("d", data->bytes);
        data->release();
    }
    writer->writeAttribute("fill", I.filled ? I.fillColorHex(true) : "none");
    writer->writeAttribute("stroke", I.stroked ? I.strokeColorHex(true) : "none");
    if (I.stroked) {
        writer->writeAttributeFormat("stroke-width", "%0.4f", std::max(kMinStrokeWidth, I.lineWidth));
        const float opacity = I.strokeOpacity * I.opacity;
        if (opacity < 1.0f)
            writer->writeAttributeFormat("stroke-opacity", "%0.4f", opacity);
    }
    if (I.filled) {
        const float opacity = I.fillOpacity * I.opacity;
        if (opacity < 1.0f)
            writer->writeAttributeFormat("fill-opacity", "%0.4f", opacity);
    }
    if (I.dashArray && I.dashArray->count() > 0) {
        std::string dashes;
        for (int32_t i = 0; i < I.dashArray->count(); ++i) {
            const auto* number = dynamic_cast<const QVNumber*>(I.dashArray->objectAtIndex(i));
            const double value = number ? number->doubleValue() : 0.0;
            const long dash = value <= 0.0 ? 1 : std::max(1L, static_cast<long>(std::trunc(value)));
            std::string item;
            qv_cssAppend(item, i == 0 ? "%ld" : " %ld", dash);
            if (dashes.size() + item.size() > kMaxDashListBytes)
                break;
            dashes += item;
        }
        writer->writeAttribute("stroke-dasharray", dashes.c_str());
    }
    writer->endElement(false);
    writer->endElement(false);
    writer->endElement(false);
}

} // namespace qv

namespace qv {

void QVDocxRunTextPath::writeHTML(QVHTMLFileWriter* writer, int) const
{
    const int32_t layout = qv_htmlOptions()->htmlLayoutMode;
    // Text along a slanted baseline has no place in the flowing text, and
    // hidden text none on a page.
    if (!writer || !info || layout == QVHTMLLayoutTextFlow || info->runProperties.hidden)
        return;
    const QVDocxTextPathInfo& I = *info;
    const QVDocxRunProperties& r = I.runProperties;
    writer->startElement("div");
    writer->writeAttribute("class", "textpath");
    std::string css;
    if (layout == QVHTMLLayoutExactPage) {
        css += remLength("left", I.x) + remLength("top", I.y);
        qv_cssAppend(css, "width:  %0.2f%s;", qv_pointsToRem(I.width), "rem");
        css += remLength("height", I.height);
    }
    qv_cssAppend(css, "font-family:%s;", qv_cssFontFamilies(r.fontNames[0], r).c_str());
    if (r.bold)
        css += "font-weight:bold;";
    if (r.italic)
        css += "font-style:italic;";
    // Underline and strike-through in one declaration: a second one would
    // replace the first.
    if (r.underline != 0 && r.strike != 0)
        css += "text-decoration:underline line-through;";
    else if (r.underline != 0)
        css += "text-decoration:underline;";
    else if (r.strike != 0)
        css += "text-decoration:line-through;";
    if (r.caps)
        css += "text-transform:uppercase;";
    if (I.filled)
        qv_cssAppend(css, "color: %s;", I.fillColorText());
    if (I.rotation != 0.0f)
        qv_cssAppend(css, "transform:rotate(%0.0fdeg);", I.rotation);
    if (I.opacity < 1.0f)
        qv_cssAppend(css, "opacity:%0.2f;", I.opacity);
    qv_cssAppend(css, "z-index: %ld;", static_cast<long>(zOrder));
    writer->writeAttribute("style", css.c_str());
    writer->writeText(false, text && text->bytes ? text->bytes : "", false);
    writer->endElement(true);
}

void QVDocxRunTextBox::writeHTML(QVHTMLFileWriter* writer, int) const
{
    if (!writer || !info)
        return;
    const int32_t layout = qv_htmlOptions()->htmlLayoutMode;
    const QVDocxTextBoxInfo& I = *info;
    writer->startElement("div");
    writer->writeAttribute("class", "textbox");
    std::string css;
    if (I.filled)
        qv_cssAppend(css, "background-color: %s;", I.fillColorText());
    if (I.stroked)
        qv_cssAppend(css, "border: %0.2fpt solid %s;", I.lineWidth, I.strokeColorText());
    if (I.wrapDistanceTop > 0.0f && I.wrapDistanceLeft > 0.0f && I.wrapDistanceBottom > 0.0f &&
        I.wrapDistanceRight > 0.0f)
        qv_cssAppend(css, "padding: %0.0fpt %0.0fpt %0.0fpt %0.0fpt;", I.wrapDistanceTop, I.wrapDistanceRight,
                     I.wrapDistanceBottom, I.wrapDistanceLeft);
    if (layout == QVHTMLLayoutTextFlow) {
        css += "display:none;";
    } else if (layout == QVHTMLLayoutExactPage) {
        // The box's place by its turn: its right edge for 90 and 180
        // degrees, its bottom edge for 270.
        float left = I.x;
        float top = I.y;
        const char* flow = "writing-mode: horizontal-tb;";
        if (I.rotation == 90.0f) {
            left = I.x - I.width;
            flow = "writing-mode: vertical-rl; direction:rtl;";
        } else if (I.rotation == 180.0f) {
            left = I.x - I.width;
            top = I.y + I.height;
            flow = "writing-mode: horizontal-tb;transform: rotate(180deg);";
        } else if (I.rotation == 270.0f) {
            top = I.y - I.height;
            flow = "writing-mode: vertical-lr; direction:ltr;transform: rotate(180deg);";
        }
        css += remLength("left", left) + remLength("top", top);
        qv_cssAppend(css, "width:  %0.2f%s;", qv_pointsToRem(I.width), "rem");
        css += remLength("height", I.height);
        css += flow;
    }
    // A text box stands in front of the page's flowing text and of the
    // pictures and drawings behind it, as in Word: by its painting order
    // alone the grey boxes of inline code covered their code.
    qv_cssAppend(css, "z-index: %ld;", kHTMLTextBoxLayer + static_cast<long>(zOrder));
    writer->writeAttribute("style", css.c_str());
    writer->startElement("div");
    writer->writeAttribute("class", "textbox-content");
    writeHTMLContent(writer);
    writer->endElement(false);
    writer->endElement(false);
}

void QVDocxRunTextBox::writeHTMLContent(QVHTMLFileWriter* writer) const
{
    if (qv_countOf(sections) > 0) {
        for (int32_t i = 0; i < sections->count(); ++i)
            static_cast<const QVDocxObject*>(sections->objectAtIndex(i))->writeHTML(writer, 0);
        return;
    }
    if (qv_countOf(paragraphs) > 0) {
        for (int32_t i = 0; i < paragraphs->count(); ++i)
            static_cast<const QVDocxObject*>(paragraphs->objectAtIndex(i))->writeHTML(writer, 0);
        return;
    }
    writer->startElement("p");
    writer->writeAttribute("style", remLength("font-size", info ? info->height : 0.0f).c_str());
    writer->endElement(false);
}

} // namespace qv
