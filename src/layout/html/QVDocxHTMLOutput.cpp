// The HTML writers of pages, sections, paragraphs and the text and tab runs.
// A page becomes a "qv-pdf-page" element holding its content; sections with
// several columns become CSS grids of "col" elements; paragraphs become `p`
// elements of spans, with their pictures in a "paragraph-pict" element before
// or after them. The site's style sheet gives the classes their look.
//
// The writers only read the model: the layout pass (prepareForOutput) has
// set every object's owner and layout frame.
#include "convert/QVPDFOptions.h"
#include "foundation/QVArray.h"
#include "foundation/QVHTMLFileWriter.h"
#include "foundation/QVString.h"
#include "layout/html/QVDocxHTMLStyles.h"
#include "layout/paragraphs/QVDocxParagraph.h"
#include "layout/runs/QVDocxRun.h"
#include "layout/sections/QVDocxPage.h"
#include "layout/sections/QVDocxPageSection.h"

#include <string>
#include <typeinfo>
#include <vector>

namespace qv {

namespace {

// The longest grid column or gap list a column layout writes (bytes).
constexpr size_t kMaxColumnListBytes = 511;

int32_t layoutMode()
{
    return qv_htmlOptions()->htmlLayoutMode;
}

bool isTextOrTab(const QVObject* object)
{
    return object && (object->isMemberOfClass(typeid(QVDocxRunText)) || object->isMemberOfClass(typeid(QVDocxRunTab)));
}

void appendBounded(std::string& list, const std::string& item)
{
    if (list.size() + item.size() <= kMaxColumnListBytes)
        list += item;
}

// The style of a column layout's grid.
std::string columnGridStyle(const QVDocxPageSection& section)
{
    const QVDocxSectionProperties& s = section.sectionProperties;
    // The columns' widths and their paragraphs' indents are measured from
    // the content frame's left edge, as in the Word document, however far
    // right the section's text starts: the grid starts there too.
    std::string css = "width: 100%;";
    const int32_t layout = layoutMode();
    if (layout != QVHTMLLayoutExactPage && layout != QVHTMLLayoutTextFlow)
        return css;
    css += "box-sizing: border-box;";
    const bool exact = layout == QVHTMLLayoutExactPage;
    const float textWidth = qv_htmlTextWidth(s);
    const auto length = [&](float points, const char* format) {
        std::string item;
        if (exact)
            qv_cssAppend(item, format, qv_pointsToRem(points), "rem");
        else
            qv_cssAppend(item, format, points * 100.0 / textWidth, "%");
        return item;
    };
    if (s.equalColumnWidth > 0.0f) {
        qv_cssAppend(css, "grid-template-columns: repeat(%d, %s);", static_cast<int>(s.columnCount),
                     length(s.equalColumnWidth, "%0.2f%s").c_str());
        if (s.columnSpace > 0.0f)
            qv_cssAppend(css, "gap: %s;", length(s.columnSpace, "%0.2f%s").c_str());
        return css;
    }
    std::string widths;
    std::string gaps;
    for (uint32_t c = 0; s.columns && c < s.columnCount; ++c) {
        appendBounded(widths, length(s.columns[c].width, " %0.2f%s"));
        if (s.columns[c].space > 0.0f)
            appendBounded(gaps, length(s.columns[c].space, " %0.2f%s "));
    }
    qv_cssAppend(css, "grid-template-columns:%s;", widths.c_str());
    qv_cssAppend(css, "gap:%s;", gaps.c_str());
    return css;
}

} // namespace

void QVDocxPage::writeHTMLPage(QVHTMLFileWriter* writer) const
{
    if (!writer)
        return;
    const QVDocxSectionProperties& s = sectionProperties;
    const long n = pageOrder;
    writer->writeComment("Page %ld", n);
    const int32_t layout = layoutMode();
    const bool wrapped = layout == QVHTMLLayoutExactPage || layout == QVHTMLLayoutTextFlow;
    if (wrapped) {
        writer->startElement("div");
        writer->writeAttribute("class", "qv-pdf-page");
        writer->writeAttributeFormat("id", "qv-pdf-page-%ld", n);
        writer->writeAttributeFormat("qv-pdf-width", "%0.2f", s.pageWidth);
        writer->writeAttributeFormat("qv-pdf-height", "%0.2f", s.pageHeight);
        writer->writeAttributeFormat("qv-pdf-padding-top", "%0.2f", s.marginTop);
        writer->writeAttributeFormat("qv-pdf-padding-right", "%0.2f", s.marginRight);
        writer->writeAttributeFormat("qv-pdf-padding-bottom", "%0.2f", s.marginBottom);
        writer->writeAttributeFormat("qv-pdf-padding-left", "%0.2f", s.marginLeft);
        if (layout == QVHTMLLayoutExactPage) {
            writer->writeAttributeFormat("style", "width: %0.3f%s; height: %0.3f%s;", qv_pointsToRem(s.pageWidth),
                                         "rem", qv_pointsToRem(s.pageHeight), "rem");
            writer->startElement("div");
            writer->writeAttribute("class", "qv-pdf-page-content");
            writer->writeAttributeFormat("style", "padding: %0.2f%s %0.2f%s %0.2f%s %0.2f%s;",
                                         qv_pointsToRem(s.marginTop), "rem", qv_pointsToRem(s.marginRight), "rem",
                                         qv_pointsToRem(s.marginBottom), "rem", qv_pointsToRem(s.marginLeft), "rem");
        } else {
            writer->startElement("div");
            writer->writeAttribute("class", "qv-pdf-page-content");
            const float width = s.pageWidth > 0.0f ? s.pageWidth : kHTMLDefaultPageWidth;
            writer->writeAttributeFormat("style", "padding-left: %.2f%%; padding-right: %.2f%%;",
                                         s.marginLeft * 100.0 / width, s.marginRight * 100.0 / width);
        }
    }
    const int32_t count = qv_countOf(sections);
    for (int32_t i = 0; i < count; ++i)
        static_cast<const QVDocxPageSection*>(sections->objectAtIndex(i))->writeHTML(writer, i == count - 1);
    if (wrapped) {
        writer->endElement(false);
        writer->endElement(false);
    }
}

void QVDocxPageSection::writeHTML(QVHTMLFileWriter* writer, int isLastFlag) const
{
    if (!writer || qv_countOf(objects) == 0)
        return;
    const bool isLast = isLastFlag != 0;
    // The last paragraph that does not end a section ends the page's text:
    // it takes no line break after it.
    const QVObject* last = nullptr;
    for (int32_t i = objects->count() - 1; i >= 0 && !last; --i) {
        const QVObject* object = objects->objectAtIndex(i);
        if (object->isMemberOfClass(typeid(QVDocxParagraph)) &&
            !static_cast<const QVDocxParagraph*>(object)->sectionProperties.isSectionEnd)
            last = object;
    }
    const auto isEmptyParagraph = [](const QVObject* object) {
        return object->isMemberOfClass(typeid(QVDocxParagraph)) &&
               static_cast<const QVDocxParagraph*>(object)->isEmpty();
    };

    if (qv_countOf(columns) < 2) {
        for (int32_t i = 0; i < objects->count(); ++i) {
            const auto* object = static_cast<const QVDocxObject*>(objects->objectAtIndex(i));
            if (!isEmptyParagraph(object))
                object->writeHTML(writer, isLast && object == last);
        }
        return;
    }

    // A column layout: a grid opened by its start marker, one "col" element
    // per column, a column break moving to the next one. Whatever the
    // section opened is closed at its end.
    const long columnCount = static_cast<long>(sectionProperties.columnCount);
    int32_t k = 0;
    int32_t open = 0;
    const auto openColumn = [&] {
        writer->writeComment("Column %ld / %ld", static_cast<long>(k) + 1, columnCount);
        writer->startElement("div");
        writer->writeAttribute("class", "col");
        writer->writeAttribute("style", "box-sizing: border-box;");
        ++open;
    };
    for (int32_t i = 0; i < objects->count(); ++i) {
        const auto* object = static_cast<const QVDocxObject*>(objects->objectAtIndex(i));
        if (const auto* separator = dynamic_cast<const QVDocxSeparator*>(object)) {
            if (separator->kind == kSeparatorColumnsStart && open == 0) {
                writer->startElement("div");
                writer->writeAttribute("class", "column");
                writer->writeAttribute("style", columnGridStyle(*this).c_str());
                ++open;
                openColumn();
            }
            continue;
        }
        if (isEmptyParagraph(object))
            continue;
        const auto* paragraph = dynamic_cast<const QVDocxParagraph*>(object);
        if (paragraph && paragraph->columnBreak && open == 2) {
            ++k;
            writer->endElement(false);
            --open;
            openColumn();
        }
        object->writeHTML(writer, isLast && object == last);
    }
    for (; open > 0; --open)
        writer->endElement(false);
}

void QVDocxParagraph::writeHTML(QVHTMLFileWriter* writer, int isLastFlag) const
{
    if (!writer)
        return;
    const RURIR2IzodOptions* options = qv_htmlOptions();
    QVDocxParagraphProperties p;
    QVDocxRunProperties r;
    QVDocxSectionProperties s;
    outputProperties(p, r, s);
    // A column of the grid is an element of its own that starts at the top
    // of the section, as the first column does: the paragraph that opens it
    // keeps its space before (a Word document sets it at the foot of the
    // column before, where its column break stands). Without it the column's
    // text stood that much higher than the page has it, through the rules
    // drawn under the text above, and names side by side on one line of the
    // page stood at different heights.
    if (columnBreak && paragraphProperties.spaceBefore >= kQVDocxMinSpaceBefore)
        p.spaceBefore = paragraphProperties.spaceBefore;
    // Spans state what differs from their paragraph; only spans hide.
    r.hidden = false;
    p.markRunProperties = r;

    std::vector<const QVDocxObject*> texts;
    std::vector<const QVDocxObject*> pictures;
    for (int32_t i = 0; i < qv_countOf(runLines); ++i) {
        const auto* line = static_cast<const QVArray*>(runLines->objectAtIndex(i));
        for (int32_t j = 0; j < line->count(); ++j) {
            const auto* run = static_cast<const QVDocxObject*>(line->objectAtIndex(j));
            (isTextOrTab(run) ? texts : pictures).push_back(run);
        }
    }

    // Pictures go first when the paragraph leans right (its left indent is
    // the larger).
    const float textWidth = qv_htmlTextWidth(s);
    const bool picturesFirst = (textWidth - p.leftIndent - p.rightIndent) * 0.5f + p.leftIndent > textWidth * 0.5f;
    const auto writePictures = [&] {
        if (pictures.empty())
            return;
        writer->startElement("div");
        writer->writeAttribute("class", "paragraph-pict");
        for (const QVDocxObject* picture : pictures)
            picture->writeHTML(writer, 0);
        writer->endElement(false);
    };
    if (picturesFirst)
        writePictures();

    if (!(options->htmlLayoutMode == QVHTMLLayoutTextFlow && texts.empty())) {
        // A contents line (title, leader, page number) on the exact page
        // ends its number at the leader's stop whatever the browser's face
        // makes of the title: the line is a row whose leader takes the room
        // the title leaves, and whose right edge is the stop.
        const QVDocxRunTab* leader = nullptr;
        if (options->htmlLayoutMode == QVHTMLLayoutExactPage)
            for (const QVDocxObject* run : texts)
                if (const auto* tab = dynamic_cast<const QVDocxRunTab*>(run); tab && tab->isRightLeader())
                    leader = tab;
        writer->startElement("p");
        if (options->htmlTextFlowParagraph == 0 && isLastFlag == 0)
            writer->writeAttribute("class", "lineBreak");
        std::string css;
        paragraphStyleCSS(options, css, p, r, s);
        // Underline and strike-through stay with the runs that have them:
        // a browser draws a paragraph's under every one of its runs.
        QVDocxRunProperties shared = r;
        shared.underline = 0;
        shared.strike = 0;
        runStyleCSS(options, css, shared, nullptr);
        if (leader)
            qv_cssAppend(css, "display: flex; align-items: flex-end; margin-right: %0.3f%s;",
                         qv_pointsToRem(textWidth - (leader->position - frame.origin.x)), "rem");
        writer->writeAttribute("style", css.c_str());
        bool grouped = false;
        const auto group = [&](const char* style) {
            writer->startElementInline("span", true);
            writer->writeAttribute("style", style);
            grouped = true;
        };
        if (leader)
            group("flex: 0 1 auto; min-width: 0;");
        for (const QVDocxObject* run : texts) {
            if (run == leader) {
                writer->endElement(true);
                run->writeHTML(writer, 0);
                group("flex: none;");
                continue;
            }
            if (const auto* text = dynamic_cast<const QVDocxRunText*>(run))
                text->writeHTMLSpan(writer, &p);
            else
                run->writeHTML(writer, 0);
        }
        if (grouped)
            writer->endElement(true);
        writer->endElement(false);
    }

    if (!picturesFirst)
        writePictures();
}

void QVDocxRunText::writeHTML(QVHTMLFileWriter* writer, int) const
{
    writeHTMLSpan(writer, paragraphProperties);
}

void QVDocxRunText::writeHTMLSpan(QVHTMLFileWriter* writer, const QVDocxParagraphProperties* base) const
{
    if (!writer || !text)
        return;
    writer->startElementInline("span", true);
    QVDocxRunProperties r = runProperties;
    r.spacing = letterSpacing();
    if (isOCR)
        r.spacing = 0.0f;
    std::string css;
    runStyleCSS(qv_htmlOptions(), css, r, base);
    writer->writeAttribute("style", css.c_str());
    // A soft hyphen is written as its entity, so that the page's source
    // shows where a word may break.
    const char* p = text->bytes;
    const char* end = text->bytes + text->length;
    for (const char* hyphen = qv_findSoftHyphen(p, end); hyphen; hyphen = qv_findSoftHyphen(p, end)) {
        writer->writeText(false, std::string(p, hyphen).c_str(), false);
        writer->writeText(false, "&shy;", true);
        p = hyphen + kQVSoftHyphenBytes;
    }
    writer->writeText(false, std::string(p, end).c_str(), false);
    writer->endElement(true);
}

void QVDocxRunTab::writeHTML(QVHTMLFileWriter* writer, int) const
{
    if (!writer)
        return;
    writer->startElementInline("span", true);
    writer->writeAttribute("class", "tab");
    writer->writeAttributeFormat("qv-pdf-width", "%0.2fpx", gapWidth);
    const int32_t layout = layoutMode();
    if (leaderDots) {
        // The leader's dots as printed, in a box as wide as the gap on the
        // page (in the flowing layout as wide as they come) that cuts off
        // what the browser's face makes wider; a leader to a right stop
        // fills the room its line's row leaves.
        if (layout == QVHTMLLayoutExactPage && isRightLeader())
            writer->writeAttribute("style", "flex: 1 1 0; min-width: 0; overflow: hidden; white-space: nowrap;");
        else if (layout == QVHTMLLayoutExactPage)
            writer->writeAttributeFormat("style", "display: inline-block; width: %0.2f%s; overflow: hidden; "
                                         "white-space: nowrap; vertical-align: bottom;",
                                         qv_pointsToRem(gapWidth), "rem");
        writer->writeText(false, (" " + leaderText + " ").c_str(), false);
    } else if (layout == QVHTMLLayoutExactPage) {
        // The margin makes the gap; a blank of no width keeps the words on
        // either side apart in the text a reader copies or searches.
        writer->writeAttributeFormat("style", "margin-left: %0.2f%s; white-space: pre; font-size: 0; line-height: 0;",
                                     qv_pointsToRem(gapWidth), "rem");
        writer->writeText(false, " ", false);
    } else if (layout == QVHTMLLayoutTextFlow) {
        writer->writeText(false, "&nbsp;", true);
    }
    writer->endElement(true);
}

} // namespace qv
