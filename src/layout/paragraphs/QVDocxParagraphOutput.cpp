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
#include "foundation/QVCString.h"
#include "foundation/QVString.h"
#include "foundation/QVTextFileWriter.h"
#include "foundation/QVXMLFileWriter.h"
#include "layout/paragraphs/QVDocxParagraph.h"
#include "layout/runs/QVDocxRunTextLine.h"
#include "word/QVDocxDocument.h"
#include "word/QVDocxNamespaces.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <typeinfo>
#include <vector>

namespace qv {

namespace {

// Whether a text line of the paragraph holds more than white space.
bool holdsText(const QVArray* textLines)
{
    for (int32_t i = 0; textLines && i < textLines->count(); ++i) {
        const QVString* text = static_cast<const QVDocxRunTextLine*>(textLines->objectAtIndex(i))->text;
        for (int32_t k = 0; text && text->bytes && k < text->length; ++k) {
            const auto c = static_cast<unsigned char>(text->bytes[k]);
            if (c >= 0x80 || !std::isspace(c))
                return true;
        }
    }
    return false;
}

// A line stands on another when its baseline lies less than this share of
// the lower of the two lines below that one's (a lowered mark); a raised
// one lies above it.
constexpr float kMarkDropLineShare = 0.5f;

// Whether the first text line of `lines` stands on the last of `before`:
// the two share some height on the page and the first's baseline is not a
// line's pitch lower. The boxes of small print reach over the next line's
// (Computer Modern's do at 4 points), which stands a whole pitch lower.
bool standsOnLastLineOf(const QVArray* lines, const QVArray* before)
{
    if (qv_countOf(lines) == 0 || qv_countOf(before) == 0)
        return false;
    const auto* firstLine = static_cast<const QVDocxRunTextLine*>(lines->objectAtIndex(0));
    const auto* lastLine = static_cast<const QVDocxRunTextLine*>(before->lastObject());
    const QVRect first = firstLine->frame;
    const QVRect last = lastLine->frame;
    const float drop = kMarkDropLineShare * std::min(first.size.height, last.size.height);
    return first.origin.y < last.origin.y + last.size.height && first.origin.y + first.size.height > last.origin.y &&
           firstLine->baseline - lastLine->baseline < drop;
}

bool isTabRun(const QVObject* object)
{
    return object && object->isMemberOfClass(typeid(QVDocxRunTab));
}

bool isTextRun(const QVObject* object)
{
    return object && object->isMemberOfClass(typeid(QVDocxRunText));
}

// A text run of plain print: no letter spacing of the page's to keep.
bool isPlainTextRun(const QVObject* object)
{
    return isTextRun(object) && !(static_cast<const QVDocxRunText*>(object)->trackingAfter(1.0f) > 0.0f);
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

// Pieces that stack into a big delimiter or integral: Unicode's
// parenthesis, bracket, brace and integral pieces and those of the Symbol
// face's private-use area (where TeX's cmex pieces are read to).
bool isDelimiterPiece(uint32_t c)
{
    return (c >= 0x239B && c <= 0x23B1) || c == 0x2320 || c == 0x2321 || (c >= 0xF8EB && c <= 0xF8FE);
}

bool isDelimiterPieces(const QVString* text)
{
    return !isBlankText(text) && text->bytes && qv_utf8_onlySigns(text->bytes, text->length, isDelimiterPiece);
}

// A line's shortfall to the content's edge, spread over its text runs: a
// line shorter than its height by more than that is given up to this many
// points, or a quarter of its height, whichever is less; a line that reaches
// within a quarter of its height of the edge, or beyond it, is narrowed by
// half the distance, at most this many points.
constexpr float kMaxLineFit = 4.0f;
constexpr float kLineFitHeightRatio = 0.25f;
// The fit is shared by the line's text runs as if it had at least this many.
constexpr int32_t kMinFitShares = 5;

// The indents are shaved by a point at a time, one point for each this many
// points of the font size (between kMinShavedPoints and kMaxShavedPoints),
// while they are wider than a point.
constexpr float kFontSizePerShavedPoint = 5.0f;
constexpr int32_t kMinShavedPoints = 1;
constexpr int32_t kMaxShavedPoints = 6;
constexpr float kShavedPoint = 1.0f;
// Word's automatic spacing between East-Asian and Latin text (and digits)
// is switched off when the last line ends closer to the frame's right edge
// than half the line spacing (and a fifth of it for digits).
constexpr float kAutoSpaceLatinLineRatio = 0.5f;
constexpr float kAutoSpaceDigitLineDivisor = 5.0f;

// U+200B, a space of no width.
constexpr const char* kZeroWidthSpace = "\xE2\x80\x8B";

// Whether the lines' text runs are all hidden (and there is one).
bool holdsOnlyHiddenText(const QVArray* runLines)
{
    bool hidden = false;
    const int32_t n = runLines ? runLines->count() : 0;
    for (int32_t i = 0; i < n; ++i) {
        auto* line = static_cast<QVArray*>(runLines->objectAtIndex(i));
        for (int32_t j = 0; j < line->count(); ++j) {
            const auto* run = dynamic_cast<const QVDocxRunText*>(line->objectAtIndex(j));
            if (run && !run->runProperties.hidden)
                return false;
            hidden = hidden || run;
        }
    }
    return hidden;
}

} // namespace

// How many points the indents give a reader's fonts for this font size.
static int32_t shavedPoints(float fontSize)
{
    return std::clamp(static_cast<int32_t>(std::round(fontSize / kFontSizePerShavedPoint)), kMinShavedPoints,
                      kMaxShavedPoints);
}

void QVDocxParagraph::narrowLinesForReaderFonts()
{
    // Lines set from the left edge keep it (shaveIndents); the points of
    // room the right indent cannot give come out of the lines' widths, as
    // character spacing shared by their text runs. Lines stretched to the
    // measure keep their right edge too: all of it comes out of them (the
    // reader stretches them back), and out of the last line, which can fill
    // the measure as well. Lines of text boxes and table cells keep their
    // width: the reader lays them out in the box's own frame.
    const QVDocxParagraphProperties& p = paragraphProperties;
    if (inBox || p.justification == kQVDocxJustifyRight || p.justification == kQVDocxJustifyCenter)
        return;
    const int32_t n = runLines ? runLines->count() : 0;
    const bool stretched = qv_justifiesBothEdges(p.justification) && n >= 2;
    const int32_t room = shavedPoints(runProperties.size);
    int32_t fromRight = 0;
    for (float right = p.rightIndent; !stretched && fromRight < room && right > kShavedPoint; right -= kShavedPoint)
        ++fromRight;
    const float narrower = kShavedPoint * static_cast<float>(room - fromRight);
    if (narrower <= 0.0f)
        return;
    // Tracked print keeps the spacing the page gives its letters: plain
    // print on its line gives the room.
    for (int32_t k = 0; k < n; ++k) {
        auto* runLine = static_cast<QVArray*>(runLines->objectAtIndex(k));
        int32_t textRuns = 0;
        for (int32_t j = 0; j < runLine->count(); ++j)
            textRuns += isPlainTextRun(runLine->objectAtIndex(j)) ? 1 : 0;
        for (int32_t j = 0; j < runLine->count(); ++j)
            if (isPlainTextRun(runLine->objectAtIndex(j)))
                static_cast<QVDocxRunText*>(runLine->objectAtIndex(j))->extraSpacing -=
                    narrower / static_cast<float>(textRuns);
    }
}

void QVDocxParagraph::prepareForOutput(int32_t outputKind)
{
    // The Word and HTML writers underline words over leader lines and write
    // a contents line's leader as a tab; the text file keeps the leaders as
    // they were printed.
    if (outputKind != QVDocxOutputText) {
        prepareRunsForOutput();
        writeLeadersAsTab();
    }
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
    if (outputKind != QVDocxOutputText)
        narrowLinesForReaderFonts();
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
            d = std::min(kMaxLineFit, h * kLineFitHeightRatio);
        else if (d >= -h * kLineFitHeightRatio)
            d = -std::min(kMaxLineFit, d * 0.5f);
        const int32_t m = std::max<int32_t>(kMinFitShares, runLine->count());
        const float e = d / static_cast<float>(m);
        // Tracked print keeps its spacing where plain print shares the line.
        bool plain = false;
        for (int32_t j = 0; j < runLine->count() && !plain; ++j)
            plain = isPlainTextRun(runLine->objectAtIndex(j));
        if (e != 0.0f)
            for (int32_t j = 0; j < runLine->count(); ++j)
                if (plain ? isPlainTextRun(runLine->objectAtIndex(j)) : isTextRun(runLine->objectAtIndex(j)))
                    static_cast<QVDocxRunText*>(runLine->objectAtIndex(j))->extraSpacing += e;
    }
}

// Alignments a reader would render differently from the PDF: a right-aligned
// or centred line keeps its place through its indents, a centred line with a
// tab is set flush left, and justified text of one line is set left.
static void correctAlignment(QVDocxParagraphProperties& p, int32_t lineCount, const QVArray* runLines, QVRect frame,
                             QVRect contentFrame)
{
    switch (p.justification) {
    case kQVDocxJustifyRight:
        if (lineCount == 0) {
            p.leftIndent = 0.0f;
            p.rightIndent = 0.0f;
        } else if (lineCount == 1) {
            p.leftIndent = 0.0f;
            p.rightIndent = std::floor((frame.origin.x + frame.size.width) -
                                       (contentFrame.origin.x + contentFrame.size.width)) -
                            1.0f;
        }
        break;
    case kQVDocxJustifyCenter:
        if (lineCount == 0) {
            p.leftIndent = 0.0f;
            p.rightIndent = 0.0f;
        } else if (lineCount == 1) {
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
        if (lineCount < 2)
            p.justification = kQVDocxJustifyLeft;
        break;
    default:
        break;
    }
}

// The indents give a reader's fonts room, but the right edge of lines
// stretched to the measure (justified, of several lines) stays where the
// lines end: shaved, it would move every word of them. So would the left
// edge of lines set from it (all but right-aligned and centred ones): their
// room is taken on the right, and what it cannot give out of their width
// (narrowLinesForReaderFonts).
static void shaveIndents(QVDocxParagraphProperties& p, float fontSize, int32_t lineCount)
{
    const bool stretched = qv_justifiesBothEdges(p.justification) && lineCount >= 2;
    const bool keepLeft = p.justification != kQVDocxJustifyRight && p.justification != kQVDocxJustifyCenter;
    int32_t k = std::clamp(static_cast<int32_t>(std::round(fontSize / kFontSizePerShavedPoint)), kMinShavedPoints,
                           kMaxShavedPoints);
    while (k > 0) {
        bool shaved = false;
        if (p.leftIndent > kShavedPoint && !keepLeft) {
            p.leftIndent -= kShavedPoint;
            --k;
            shaved = true;
        }
        if (p.rightIndent > kShavedPoint && !stretched) {
            p.rightIndent -= kShavedPoint;
            --k;
            shaved = true;
        }
        if (!shaved)
            break;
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
    correctAlignment(p, n, runLines, frame, contentFrame);
    shaveIndents(p, r.size, n);

    if (p.spaceBefore > 0.0f && p.spaceBefore < kQVDocxMinSpaceBefore)
        p.spaceBefore = 0.0f;
    // A paragraph that opens with a column break begins at the foot of the
    // column before: its space before would be laid out there and push its
    // text down the new column by as much.
    if (columnBreak)
        p.spaceBefore = 0.0f;
    if (!isBlankText(text)) {
        p.lineSpacing = std::max(p.lineSpacing, leastLineSpacing());
    } else if (r.size > p.lineSpacing && p.lineSpacing < kQVDocxMinLineSpacing) {
        r.size = kQVDocxMinLineSpacing;
        r.sizeCs = kQVDocxMinLineSpacing;
    }

    r.spacing = 0.0f;
}

float QVDocxParagraph::leastLineSpacing() const
{
    if (isDelimiterPieces(text))
        return 0.0f;
    float largest = 0.0f;
    for (int32_t i = 0; i < qv_countOf(textLines); ++i) {
        const QVArray* runs = static_cast<const QVDocxRunTextLine*>(textLines->objectAtIndex(i))->runs;
        for (int32_t j = 0; j < qv_countOf(runs); ++j)
            if (isTextRun(runs->objectAtIndex(j)))
                largest = std::max(largest, static_cast<const QVDocxRunText*>(runs->objectAtIndex(j))->runProperties.size);
    }
    return largest > 0.0f && largest < kQVDocxSmallPrintSize ? kQVDocxSmallPrintLineRatio * largest
                                                              : kQVDocxMinLineSpacing;
}

namespace {

// Writes a paragraph's run objects in turn. A picture or drawing anchored
// where hidden text follows is hidden with that text by LibreOffice (a scan
// under its searchable layer showed as a blank page): a visible zero-width
// space after it keeps it shown.
void writeRunObjects(QVXMLFileWriter* writer, const std::vector<const QVDocxObject*>& objects,
                     bool& anchorBeforeHidden)
{
    const char* w = qv_nsWordprocessingML();
    for (size_t j = 0; j < objects.size(); ++j) {
        const QVDocxObject* object = objects[j];
        const auto* textRun = dynamic_cast<const QVDocxRunText*>(object);
        if (textRun && textRun->runProperties.hidden && anchorBeforeHidden) {
            writer->startElementNS(w, "r");
            writer->startElementNS(w, "t");
            writer->writeCharacters(kZeroWidthSpace);
            writer->endElement();
            writer->endElement();
        }
        if (textRun)
            anchorBeforeHidden = false;
        else if (!dynamic_cast<const QVDocxRunTab*>(object))
            anchorBeforeHidden = true;
        if (!textRun || !textRun->writesOneRun()) {
            object->writeDocx(writer);
            continue;
        }
        // Text runs that follow with their properties written alike (words
        // of one face whose spacing rounds alike) share the run's element:
        // a reader sets them as it would set one run.
        const QVDocxRunProperties properties = textRun->writtenProperties();
        size_t last = j;
        while (last + 1 < objects.size()) {
            const auto* next = dynamic_cast<const QVDocxRunText*>(objects[last + 1]);
            if (!next || !next->writesOneRun() || !next->writtenProperties().writesAlike(properties))
                break;
            ++last;
        }
        writer->startElementNS(w, "r");
        properties.writeDocx(writer);
        for (size_t k = j; k <= last; ++k)
            static_cast<const QVDocxRunText*>(objects[k])->writeTextElements(writer);
        writer->endElement();
        j = last;
    }
}

} // namespace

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

    // A last line that nearly fills the paragraph keeps Word's automatic
    // spacing of mixed scripts from pushing a word onto another line.
    bool suppressDN = false;
    bool suppressDE = false;
    if (textLines && textLines->count() > 0) {
        auto* last = static_cast<QVDocxRunTextLine*>(textLines->lastObject());
        const float gap = (frame.origin.x + frame.size.width) - (last->frame.origin.x + last->frame.size.width);
        suppressDN = gap < p.lineSpacing / kAutoSpaceDigitLineDivisor;
        suppressDE = gap < p.lineSpacing * kAutoSpaceLatinLineRatio;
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
    // A paragraph of hidden text alone (a scan's searchable layer) would
    // lose the room of its lines: LibreOffice leaves such a paragraph out,
    // or a line of hidden text alone, and Word sets it as one empty line.
    // Visible breaks between its lines and a visible blank at the start of
    // each keep each line's height: a line that starts with hidden text
    // LibreOffice sets at the single spacing of that text's size, not at the
    // paragraph's exact height (a page of a scan's lines grew by a point or
    // two a line and ran onto a second page).
    const bool onlyHidden = holdsOnlyHiddenText(runLines);
    // Whether a picture or drawing was written last (writeRunObjects).
    bool anchorBeforeHidden = false;
    // The objects written one after another: a paragraph's lines follow each
    // other with nothing between them, but for the breaks between lines of
    // hidden text alone.
    std::vector<const QVDocxObject*> objects;
    for (int32_t i = 0; i < n; ++i) {
        auto* line = static_cast<QVArray*>(runLines->objectAtIndex(i));
        if (onlyHidden) {
            writer->startElementNS(w, "r");
            writer->startElementNS(w, "t");
            writer->writeAttribute("xml:space", "preserve");
            writer->writeCharacters(" ");
            writer->endElement();
            writer->endElement();
        }
        for (int32_t j = 0; j < line->count(); ++j)
            objects.push_back(static_cast<const QVDocxObject*>(line->objectAtIndex(j)));
        if (!onlyHidden && i + 1 < n)
            continue;
        writeRunObjects(writer, objects, anchorBeforeHidden);
        objects.clear();
        if (!onlyHidden || i + 1 >= n)
            continue;
        writer->startElementNS(w, "r");
        writer->writeEmptyElementNS(w, "br");
        writer->endElement();
    }
    writer->endElement();
}

void QVDocxParagraph::writeText(QVTextFileWriter* writer, int inlineFlag) const
{
    writeTextAfter(writer, inlineFlag, nullptr);
}

void QVDocxParagraph::writeTextAfter(QVTextFileWriter* writer, int inlineFlag, const QVDocxParagraph* before,
                                     bool opensBox) const
{
    if (!writer || !writer->file)
        return;
    // Paragraphs are separated, never indented: the text reads as the
    // page's words in order, as other text extractors give it, and an
    // offset on the page (a formula, a figure label, a quotation) is no
    // part of the text.
    // A line of text starts a line of the file however small its print; a
    // thin spacer paragraph between lines adds none, and a small one on the
    // line before stays on it.
    if (inlineFlag != 0 || columnBreak)
        std::fputs(" ", writer->file);
    else if (paragraphProperties.lineSpacing > 5.0f ||
             (holdsText(textLines) && !opensBox && !(before && standsOnLastLineOf(textLines, before->textLines))))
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
