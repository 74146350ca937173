// The paragraph's layout pass before writing and its writers. Word lays the
// text out again with its own fonts, so the pass spreads each line's
// shortfall over its text runs and the WordprocessingML writer corrects a
// copy of the properties to keep the
// PDF's line breaks and alignment: alignments Word would render differently
// are dropped, alignment offsets become indents, indents are shaved by a
// point or two, each line's shortfall is spread over its text runs, and
// Word's automatic East-Asian spacing is switched off when the last line
// nearly fills the paragraph. The text writer separates and indents
// paragraphs with spaces.
#include "foundation/QVArray.h"
#include "foundation/QVString.h"
#include "foundation/QVTextFileWriter.h"
#include "foundation/QVXMLFileWriter.h"
#include "layout/QVDocxParagraph.h"
#include "layout/QVDocxRunTextLine.h"
#include "word/QVDocxDocument.h"
#include "word/QVDocxNamespaces.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <typeinfo>

namespace qv {

namespace {

bool isTabRun(const QVObject* object)
{
    return object && object->isMemberOfClass(typeid(QVDocxRunTab));
}

bool isTextRun(const QVObject* object)
{
    return object && object->isMemberOfClass(typeid(QVDocxRunText));
}

bool hasTabRun(const QVArray* runLine)
{
    for (int32_t j = 0; runLine && j < runLine->count(); ++j)
        if (isTabRun(runLine->objectAtIndex(j)))
            return true;
    return false;
}

void removeTabRuns(QVArray* runLines)
{
    for (int32_t i = 0; runLines && i < runLines->count(); ++i) {
        auto* line = static_cast<QVArray*>(runLines->objectAtIndex(i));
        for (int32_t j = line->count() - 1; j >= 0; --j)
            if (isTabRun(line->objectAtIndex(j)))
                line->removeObjectAtIndex(j);
    }
}

float leftEdge(QVRect r)
{
    return std::min(r.origin.x, r.origin.x + r.size.width);
}

float rightEdge(QVRect r)
{
    return std::max(r.origin.x, r.origin.x + r.size.width);
}

bool isBlankText(const QVString* text)
{
    return !text || text->length <= 0;
}

} // namespace

void QVDocxParagraph::prepareForOutput(int32_t outputKind)
{
    // The Word and HTML writers underline words over leader lines; the text
    // file keeps the leaders as they were printed.
    if (outputKind != QVDocxOutputText)
        prepareRunsForOutput();
    const int32_t n = runLines ? runLines->count() : 0;
    if (n == 1) {
        // A single line with a tab is set flush left with a left tab stop.
        if (hasTabRun(static_cast<QVArray*>(runLines->objectAtIndex(0))))
            paragraphProperties.justification = kQVDocxJustifyLeft;
    } else if (n > 1) {
        // Lines of several are laid out again by the reader: tabs would
        // break them at other places.
        removeTabRuns(runLines);
        fitLinesToContentWidth();
    }
    for (int32_t i = 0; i < n; ++i) {
        auto* line = static_cast<QVArray*>(runLines->objectAtIndex(i));
        for (int32_t j = 0; j < line->count(); ++j) {
            auto* run = static_cast<QVDocxObject*>(line->objectAtIndex(j));
            run->owner = owner;
            run->layoutFrame = layoutFrame;
            run->prepareForOutput(outputKind);
        }
    }
}

void QVDocxParagraph::fitLinesToContentWidth()
{
    // Each line's shortfall to the content's right edge (its width when
    // centred) is spread over its text runs as character spacing, so the
    // reader breaks the lines where the PDF did. Right-aligned lines keep
    // their spacing.
    const QVDocxParagraphProperties& p = paragraphProperties;
    if (p.justification == kQVDocxJustifyRight)
        return;
    const int32_t n = runLines ? runLines->count() : 0;
    for (int32_t k = 0; k < n && textLines && k < textLines->count(); ++k) {
        auto* line = static_cast<QVDocxRunTextLine*>(textLines->objectAtIndex(k));
        auto* runLine = static_cast<QVArray*>(runLines->objectAtIndex(k));
        float d;
        if (p.justification == kQVDocxJustifyCenter)
            d = line->frame.size.width - contentFrame.size.width;
        else
            d = rightEdge(line->frame) - rightEdge(contentFrame);
        const float h = line->height;
        if (d < -h)
            d = std::min(4.0f, h * 0.25f);
        else if (d >= -h * 0.25f)
            d = -std::min(4.0f, d * 0.5f);
        const int32_t m = std::max<int32_t>(5, runLine->count());
        const float e = d / static_cast<float>(m);
        if (e != 0.0f)
            for (int32_t j = 0; j < runLine->count(); ++j)
                if (isTextRun(runLine->objectAtIndex(j)))
                    static_cast<QVDocxRunText*>(runLine->objectAtIndex(j))->extraSpacing += e;
    }
}

void QVDocxParagraph::outputProperties(QVDocxParagraphProperties& p, QVDocxRunProperties& r,
                                       QVDocxSectionProperties& s) const
{
    p = paragraphProperties;
    r = runProperties;
    s = sectionProperties;
    const int32_t n = runLines ? runLines->count() : 0;

    if (n == 0) {
        if (runProperties.size > p.lineSpacing) {
            r.size = std::floor(p.lineSpacing);
            r.sizeCs = r.size;
        }
    }

    switch (p.justification) {
    case kQVDocxJustifyRight:
        if (n == 0) {
            p.leftIndent = 0.0f;
            p.rightIndent = 0.0f;
        } else if (n == 1) {
            p.leftIndent = 0.0f;
            p.rightIndent = std::floor((frame.origin.x + frame.size.width) -
                                       (contentFrame.origin.x + contentFrame.size.width)) -
                            1.0f;
        }
        break;
    case kQVDocxJustifyCenter:
        if (n == 0) {
            p.leftIndent = 0.0f;
            p.rightIndent = 0.0f;
        } else if (n == 1) {
            if (hasTabRun(static_cast<QVArray*>(runLines->objectAtIndex(0)))) {
                p.justification = kQVDocxJustifyLeft;
            } else {
                const float c = contentFrame.origin.x + contentFrame.size.width / 2.0f;
                p.leftIndent = std::floor(c - (rightEdge(frame) - c) - leftEdge(frame));
                p.rightIndent = 0.0f;
            }
        }
        break;
    case kQVDocxJustifyBoth:
    case kQVDocxJustifyDistribute:
        if (n < 2)
            p.justification = kQVDocxJustifyLeft;
        break;
    default:
        break;
    }

    // The indents give a reader's fonts room, but the right edge of lines
    // stretched to the measure (justified, of several lines) stays where
    // the lines end: shaved, it would move every word of them.
    const bool stretched = qv_justifiesBothEdges(p.justification) && n >= 2;
    int32_t k = std::clamp(static_cast<int32_t>(std::round(r.size / 5.0f)), 1, 6);
    while (k > 0) {
        bool shaved = false;
        if (p.leftIndent > 1.0f) {
            p.leftIndent -= 1.0f;
            --k;
            shaved = true;
        }
        if (p.rightIndent > 1.0f && !stretched) {
            p.rightIndent -= 1.0f;
            --k;
            shaved = true;
        }
        if (!shaved)
            break;
    }

    if (p.spaceBefore > 0.0f && p.spaceBefore < 0.5f)
        p.spaceBefore = 0.0f;
    // A paragraph that opens with a column break begins at the foot of the
    // column before: its space before would be laid out there and push its
    // text down the new column by as much.
    if (columnBreak)
        p.spaceBefore = 0.0f;
    if (!isBlankText(text)) {
        p.lineSpacing = std::max(p.lineSpacing, 5.0f);
    } else if (r.size > p.lineSpacing && p.lineSpacing < 5.0f) {
        r.size = 5.0f;
        r.sizeCs = 5.0f;
    }

    r.spacing = 0.0f;
}

void QVDocxParagraph::writeDocx(QVXMLFileWriter* writer) const
{
    if (!writer)
        return;
    const char* w = qv_nsWordprocessingML();
    writer->startElementNS(w, "p");
    QVDocxParagraphProperties p;
    QVDocxRunProperties r;
    QVDocxSectionProperties s;
    outputProperties(p, r, s);
    const int32_t n = runLines ? runLines->count() : 0;

    int32_t tabCount = 0;
    QVDocxTabStop* tabs = tabStops(&tabCount);

    bool suppressDN = false;
    bool suppressDE = false;
    if (textLines && textLines->count() > 0) {
        auto* last = static_cast<QVDocxRunTextLine*>(textLines->lastObject());
        const float gap = (frame.origin.x + frame.size.width) - (last->frame.origin.x + last->frame.size.width);
        suppressDN = gap < p.lineSpacing / 5.0f;
        suppressDE = gap < p.lineSpacing * 0.5f;
    }
    p.writeDocx(writer, r, s, tabCount, tabs, suppressDE, suppressDN);
    std::free(tabs);

    if (columnBreak) {
        writer->startElementNS(w, "r");
        writer->startElementNS(w, "rPr");
        writer->endElement();
        writer->startElementNS(w, "br");
        writer->writeAttributeNS(w, "type", "column");
        writer->endElement();
        writer->endElement();
    }
    for (int32_t i = 0; i < n; ++i) {
        auto* line = static_cast<QVArray*>(runLines->objectAtIndex(i));
        for (int32_t j = 0; j < line->count(); ++j) {
            static_cast<const QVDocxObject*>(line->objectAtIndex(j))->writeDocx(writer);
        }
    }
    writer->endElement();
}

void QVDocxParagraph::writeText(QVTextFileWriter* writer, int inlineFlag) const
{
    if (!writer || !writer->file)
        return;
    // Paragraphs are separated, never indented: the text reads as the
    // page's words in order, as other text extractors give it, and an
    // offset on the page (a formula, a figure label, a quotation) is no
    // part of the text.
    if (inlineFlag != 0 || columnBreak)
        std::fputs(" ", writer->file);
    else if (paragraphProperties.lineSpacing > 5.0f)
        std::fputs(writer->lineBreakText, writer->file);
    const int32_t n = runLines ? runLines->count() : 0;
    if (n == 0)
        return;

    // Tables first, then the other runs. Tables arrive with the table
    // model; they are the runs that are neither text nor tabs and write
    // text.
    for (int32_t pass = 0; pass < 2; ++pass) {
        for (int32_t i = 0; i < n; ++i) {
            auto* line = static_cast<QVArray*>(runLines->objectAtIndex(i));
            for (int32_t j = 0; j < line->count(); ++j) {
                const auto* run = static_cast<const QVDocxObject*>(line->objectAtIndex(j));
                const bool isTable = run->className() && std::string_view(run->className()) == "QVDocxTable";
                if ((pass == 0) != isTable)
                    continue;
                run->writeText(writer, inlineFlag);
            }
        }
    }
}

} // namespace qv
