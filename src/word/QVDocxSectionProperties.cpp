#include "word/QVDocxSectionProperties.h"

#include "foundation/QVXMLFileWriter.h"
#include "word/QVDocxNamespaces.h"
#include "word/QVDocxTextField.h"

#include <cstddef>
#include <cstring>

namespace qv {

namespace {

constexpr double kTwipsPerPoint = 20.0;
// The share of the page's blank foot the bottom margin keeps: the text of a
// page is laid out to end above the foot, and a reader whose faces set it a
// little longer than the PDF did takes the rest before it breaks the page
// (its last lines would otherwise open the next page and move every later
// page by one).
constexpr float kBottomMarginKeptShare = 0.5f;

const char* breakTypeName(int32_t type)
{
    switch (type) {
    case kQVDocxBreakContinuous: return "continuous";
    case kQVDocxBreakEvenPage: return "evenPage";
    case kQVDocxBreakNextColumn: return "nextColumn";
    case kQVDocxBreakNextPage: return "nextPage";
    case kQVDocxBreakOddPage: return "oddPage";
    default: return "auto";
    }
}

void writeTwips(QVXMLFileWriter* writer, const char* name, float points)
{
    writer->writeAttributeNSWholeNumber(qv_nsWordprocessingML(), name, points * kTwipsPerPoint);
}

} // namespace

QVDocxSectionProperties& QVDocxSectionProperties::clear()
{
    char* first = reinterpret_cast<char*>(&pageWidth);
    char* end = reinterpret_cast<char*>(&docGridLinePitch) + sizeof docGridLinePitch;
    std::memset(first, 0, static_cast<size_t>(end - first));
    pageBorders.clear();
    return *this;
}

QVDocxSectionProperties& QVDocxSectionProperties::setDefaults()
{
    clear();
    isSectionEnd = false;
    breakType = kQVDocxBreakContinuous;
    pageWidth = 578.0f;
    pageHeight = 640.0f;
    marginTop = 63.0f;
    columnCount = 1;
    columnSeparatorFlag = false;
    columnSpace = 0.0f;
    equalColumnWidth = 0.0f;
    columns = nullptr;
    docGridType[0] = '\0';
    hasPageBorders = 0;
    pageBorders.setNone();
    layoutMode = kQVDocxLayoutTop;
    return *this;
}

void QVDocxSectionProperties::setDocGridType(const char* type)
{
    qv_copyTextField(docGridType, type);
}

void QVDocxSectionProperties::writeDocx(QVXMLFileWriter* writer) const
{
    if (!writer)
        return;
    const char* w = qv_nsWordprocessingML();
    writer->startElementNS(w, "sectPr");

    if (breakType > 0) {
        writer->startElementNS(w, "type");
        writer->writeAttributeNS(w, "val", breakTypeName(breakType));
        writer->endElement();
    }

    writer->startElementNS(w, "pgSz");
    writeTwips(writer, "w", pageWidth);
    writeTwips(writer, "h", pageHeight);
    if (pageWidth > pageHeight)
        writer->writeAttributeNS(w, "orient", "landscape");
    writer->endElement();

    writer->startElementNS(w, "pgMar");
    writeTwips(writer, "top", marginTop);
    writeTwips(writer, "right", marginRight);
    writeTwips(writer, "bottom", marginBottom * kBottomMarginKeptShare);
    writeTwips(writer, "left", marginLeft);
    writeTwips(writer, "header", headerDistance);
    writeTwips(writer, "footer", footerDistance);
    writer->writeAttributeNS(w, "gutter", "0");
    writer->endElement();

    if (hasPageBorders > 0) {
        writer->startElementNS(w, "pgBorders");
        writer->writeAttributeNS(w, "offsetFrom", "page");
        pageBorders.borders[QVDocxBorders::Top].writeDocx(writer, "top");
        pageBorders.borders[QVDocxBorders::Left].writeDocx(writer, "left");
        pageBorders.borders[QVDocxBorders::Bottom].writeDocx(writer, "bottom");
        pageBorders.borders[QVDocxBorders::Right].writeDocx(writer, "right");
        writer->endElement();
    }

    if (columnCount > 1) {
        writer->startElementNS(w, "cols");
        if (columnSeparatorFlag)
            writer->writeAttributeNS(w, "sep", "0");
        writer->writeAttributeNSFormat(w, "num", "%d", static_cast<int>(columnCount));
        if (equalColumnWidth > 0.0f) {
            // Equal columns: the gap between them. Without a gap the width
            // has no attribute of its own in `cols` (equalWidth is an on/off
            // value), so the gap is written as 0.
            if (columnSpace > 0.0f)
                writeTwips(writer, "space", columnSpace);
            else
                writer->writeAttributeNS(w, "space", "0");
        } else {
            writer->writeAttributeNS(w, "equalWidth", "0");
            for (uint32_t i = 0; columns && i < columnCount; ++i) {
                writer->startElementNS(w, "col");
                writeTwips(writer, "w", columns[i].width);
                if (columns[i].space > 0.0f)
                    writeTwips(writer, "space", columns[i].space);
                writer->endElement();
            }
        }
        writer->endElement();
    }

    const size_t gridTypeLength = qv_textFieldLength(docGridType, sizeof docGridType);
    if (gridTypeLength > 0) {
        char type[sizeof docGridType + 1];
        std::memcpy(type, docGridType, gridTypeLength);
        type[gridTypeLength] = '\0';
        writer->startElementNS(w, "docGrid");
        writer->writeAttributeNS(w, "type", type);
        writeTwips(writer, "linePitch", docGridLinePitch);
        writer->endElement();
    }
    writer->endElement();
}

} // namespace qv
