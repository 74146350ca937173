#include "layout/paragraphs/QVDocxParagraph.h"

#include "convert/QVExporterShared.h"
#include "foundation/QVArray.h"
#include "foundation/QVCString.h"
#include "foundation/QVString.h"
#include "foundation/QVWordGap.h"
#include "layout/runs/QVDocxRunImage.h"
#include "layout/runs/QVDocxRunTextLine.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <typeinfo>
#include <vector>

namespace qv {

namespace {

// Leader runs (dots, underscores, equals signs drawn as text): a run can be
// drawn over by one when its extra spacing is under this ratio of its width,
// and is when the two overlap by more than this many points (or nearly its
// whole width, when narrower).
constexpr float kLeaderCandidateSpacingRatio = 0.6f;
constexpr float kLeaderOverlapPoints = 5.0f;
constexpr float kLeaderOverlapSlackPoints = 0.1f;

bool isTextRun(const QVObject* object)
{
    return object && object->isMemberOfClass(typeid(QVDocxRunText));
}

bool isTabRun(const QVObject* object)
{
    return object && object->isMemberOfClass(typeid(QVDocxRunTab));
}

void appendText(QVString* target, const QVString* source)
{
    if (target && source && source->length > 0 && source->bytes)
        target->appendBytes(source->bytes, source->length);
}

bool isSymbolFont(const char* name)
{
    static const char* const kSymbolFonts[] = {"Symbol", "Wingdings", "Webdings", "Dingbats", "Marlett"};
    for (const char* font : kSymbolFonts)
        if (std::strstr(name, font))
            return true;
    return false;
}

// Text mostly in a script that is set without spaces between words (CJK
// ideographs, kana, Hangul, full-width forms, Thai). Multi-byte punctuation
// such as dashes and curly quotes, accented Latin letters and the letters
// of formulas (mathematical alphanumerics, an italic x or alpha) do not
// count: a dash or a variable between two words keeps its blanks.
bool isMostlyUnspacedScript(const QVString* text)
{
    if (!text || !text->bytes || text->length <= 0)
        return false;
    const auto* data = reinterpret_cast<const unsigned char*>(text->bytes);
    int32_t characters = 0;
    int32_t unspaced = 0;
    for (int32_t i = 0; i < text->length;) {
        uint32_t code = 0;
        const int used = qv_utf8_decode(data + i, text->length - i, &code);
        i += used > 0 ? used : 1;
        ++characters;
        if ((code >= 0x2E80 && !(code >= 0x1D400 && code <= 0x1D7FF)) || (code >= 0x0E00 && code <= 0x0E7F))
            ++unspaced;
    }
    return characters > 0 && 2 * unspaced > characters;
}

} // namespace

QVDocxParagraph::QVDocxParagraph()
{
    paragraphProperties.clear();
    paragraphProperties.setDefaults();
    runProperties.clear();
    runProperties.setDefaults();
    sectionProperties.clear();
    sectionProperties.setDefaults();
    sectionProperties.isSectionEnd = false;
    textLines = new QVArray();
    runLines = new QVArray();
    text = new QVString(0, "");
}

QVDocxParagraph::QVDocxParagraph(const QVArray* lines, float before, float lineHeight, float after,
                                 int32_t justification, QVDocxSectionProperties section, QVRect area)
    : QVDocxParagraph()
{
    sectionProperties = section;
    sectionProperties.isSectionEnd = false;
    textLines->addObjectsFromArray(lines);
    buildRunLines(textLines);
    spaceBefore = before;
    height = lineHeight;
    spaceAfter = after;
    frame = area;
    paragraphProperties.justification = justification;
    computeLineSpacing();
    measureContent();
}

QVDocxParagraph* QVDocxParagraph::blankParagraph()
{
    QVDocxSectionProperties section;
    section.isSectionEnd = false;
    section.breakType = kQVDocxBreakNewPage;
    section.hasPageBorders = 0;
    section.layoutMode = kQVDocxLayoutTop;
    section.setDefaults();
    return new QVDocxParagraph(nullptr, 0.0f, 0.0f, 0.0f, kQVDocxJustifyLeft, section, QVRect{{0, 0}, {0, 0}});
}

QVDocxParagraph::~QVDocxParagraph()
{
    qv_release(textLines);
    qv_release(runLines);
    qv_release(text);
    qv_release(firstWord);
}

QVObject* QVDocxParagraph::copy() const
{
    auto* paragraph = new QVDocxParagraph();
    paragraph->owner = owner;
    paragraph->layoutFrame = layoutFrame;
    paragraph->paragraphProperties = paragraphProperties;
    paragraph->runProperties = runProperties;
    paragraph->sectionProperties = sectionProperties;
    paragraph->columnBreak = columnBreak;
    paragraph->frame = frame;
    paragraph->contentFrame = contentFrame;
    paragraph->spaceBefore = spaceBefore;
    paragraph->height = height;
    paragraph->spaceAfter = spaceAfter;
    paragraph->firstWordWidth = firstWordWidth;
    paragraph->firstBaseline = firstBaseline;
    paragraph->inBox = inBox;
    qv_release(paragraph->textLines);
    paragraph->textLines = qv_retain(textLines);
    qv_release(paragraph->runLines);
    paragraph->runLines = qv_retain(runLines);
    qv_release(paragraph->text);
    paragraph->text = qv_retain(text);
    paragraph->firstWord = qv_retain(firstWord);
    return paragraph;
}

const char* QVDocxParagraph::className() const { return "QVDocxParagraph"; }
const char* QVDocxParagraph::staticClassName() const { return "QVDocxParagraph"; }

bool QVDocxParagraph::isEmpty() const
{
    if (paragraphProperties.lineSpacing > 1.0f || sectionProperties.isSectionEnd)
        return false;
    for (int32_t i = 0; textLines && i < textLines->count(); ++i) {
        const auto* line = static_cast<QVDocxRunTextLine*>(textLines->objectAtIndex(i));
        if (line->runs && line->runs->count() > 0)
            return false;
    }
    // Picture runs in run lines arrive with the picture model; any run that
    // is neither text nor a tab counts as one.
    for (int32_t i = 0; runLines && i < runLines->count(); ++i) {
        const auto* line = static_cast<QVArray*>(runLines->objectAtIndex(i));
        for (int32_t j = 0; j < line->count(); ++j)
            if (!isTextRun(line->objectAtIndex(j)) && !isTabRun(line->objectAtIndex(j)))
                return false;
    }
    return true;
}

QVArray* QVDocxParagraph::allRuns() const
{
    auto* result = new QVArray();
    for (int32_t i = 0; textLines && i < textLines->count(); ++i)
        result->addObjectsFromArray(static_cast<QVDocxRunTextLine*>(textLines->objectAtIndex(i))->runs);
    result->autorelease();
    return result;
}

QVDocxRunText* QVDocxParagraph::firstTextRun()
{
    if (!runLines)
        runLines = new QVArray();
    if (runLines->count() == 0)
        return nullptr;
    const auto* line = static_cast<QVArray*>(runLines->objectAtIndex(0));
    for (int32_t j = 0; j < line->count(); ++j)
        if (isTextRun(line->objectAtIndex(j)))
            return static_cast<QVDocxRunText*>(line->objectAtIndex(j));
    return nullptr;
}

QVArray* QVDocxParagraph::tabRuns() const
{
    auto* result = new QVArray();
    for (int32_t i = 0; runLines && i < runLines->count(); ++i) {
        const auto* line = static_cast<QVArray*>(runLines->objectAtIndex(i));
        for (int32_t j = 0; j < line->count(); ++j)
            if (isTabRun(line->objectAtIndex(j)))
                result->addObject(line->objectAtIndex(j));
    }
    return result;
}

QVDocxTabStop* QVDocxParagraph::tabStops(int32_t* count) const
{
    QVArray* tabs = tabRuns();
    const int32_t n = tabs->count();
    if (count)
        *count = n;
    QVDocxTabStop* stops = nullptr;
    if (n > 0) {
        stops = static_cast<QVDocxTabStop*>(std::calloc(static_cast<size_t>(n), sizeof(QVDocxTabStop)));
        for (int32_t i = 0; stops && i < n; ++i) {
            const auto* tab = static_cast<QVDocxRunTab*>(tabs->objectAtIndex(i));
            std::snprintf(stops[i].leader, sizeof stops[i].leader, "%s", tab->leaderDots ? "dot" : "none");
            std::snprintf(stops[i].alignment, sizeof stops[i].alignment, "%s",
                          tab->alignRight || paragraphProperties.justification == kQVDocxJustifyRight ? "right"
                                                                                                     : "left");
            stops[i].position = tab->position - frame.origin.x;
        }
        if (!stops && count)
            *count = 0;
    }
    tabs->release();
    return stops;
}

void QVDocxParagraph::rebuildRunLines()
{
    QVAutoreleaseScope pool;
    qv_release(runLines);
    runLines = new QVArray();
    auto* line = new QVArray();
    line->addObjectsFromArray(allRuns());
    runLines->addObject(line);
    line->release();
}

void QVDocxParagraph::anchorPicture(QVDocxRunPict* picture)
{
    if (!picture)
        return;
    auto* one = new QVArray();
    one->addObject(picture);
    anchorPictures(one);
    one->release();
}

void QVDocxParagraph::anchorPictures(const QVArray* pictures)
{
    if (!runLines)
        runLines = new QVArray();
    if (runLines->count() == 0) {
        auto* line = new QVArray();
        runLines->addObject(line);
        line->release();
    }
    // The pictures go in front of the text, after those anchored before
    // them, so that they keep the order they were anchored in (the text
    // file reads text boxes and text paths in that order); the first run
    // line is rebuilt once.
    auto* front = new QVArray();
    for (int32_t i = 0; pictures && i < pictures->count(); ++i) {
        auto* picture = static_cast<QVDocxRunPict*>(pictures->objectAtIndex(i));
        picture->anchorParagraph = this;
        const QVDocxRunPictInfo* info = picture->pictInfo();
        if (!info)
            continue;
        picture->anchorOffsetX = info->x - contentFrame.origin.x;
        picture->anchorOffsetY = info->y - contentFrame.origin.y;
        front->addObject(picture);
    }
    if (front->count() > 0) {
        auto* line = static_cast<QVArray*>(runLines->objectAtIndex(0));
        int32_t anchored = 0;
        while (anchored < line->count() && dynamic_cast<QVDocxRunPict*>(line->objectAtIndex(anchored)))
            ++anchored;
        auto* rebuilt = new QVArray();
        for (int32_t i = 0; i < anchored; ++i)
            rebuilt->addObject(line->objectAtIndex(i));
        rebuilt->addObjectsFromArray(front);
        for (int32_t i = anchored; i < line->count(); ++i)
            rebuilt->addObject(line->objectAtIndex(i));
        line->removeAllObjects();
        line->addObjectsFromArray(rebuilt);
        rebuilt->release();
    }
    front->release();
}

void QVDocxParagraph::addRuns(const QVArray* runs)
{
    if (!textLines)
        textLines = new QVArray();
    if (textLines->count() == 0) {
        auto* line = new QVDocxRunTextLine(runs);
        textLines->addObject(line);
        line->release();
        return;
    }
    auto* first = static_cast<QVDocxRunTextLine*>(textLines->objectAtIndex(0));
    first->runs->addObjectsFromArray(runs);
    first->updateGeometry(first->runs);
}

namespace {

// How the gap between two runs of a line is written, in the order tried.
// Runs overlap when the next one starts more than this many times the
// previous one's height before its end ...
constexpr float kOverlapHeightRatio = 2.0f;
// ... or more than this share of either run's width.
constexpr float kOverlapWidthRatio = 0.75f;
// A run overlapping one this many times its height or more gives it the
// overlap; otherwise the narrower run takes it.
constexpr float kOverlapDominantHeightRatio = 1.3f;
// An overlap that leaves a run less than this many points wide is absorbed
// by one of the two runs.
constexpr float kMinOverlappedWidth = 2.0f;
// Runs join with no blank under a third of the PDF's space width (a kern:
// qv_kernGap) or this many points (less in small print, more in
// letter-spaced print: QVDocxRunText::wordGapFloor), whichever is more.
constexpr float kMinJoinGap = 1.0f;
// After fixed-pitch print a gap narrower than the kern its blank allows is
// still a word gap where it is at least this share of the middle word gap
// between the line's proportional words, of which the line shows this many
// at least (a justified line's word spaces squeezed to 1.7 points, the one
// after a typewriter "handouts/" alike; a listing's gaps around its marks
// stand wider), and at least this share of the typewriter print's size
// (a listing's glyphs set at fixed places stand closer).
constexpr float kLineWordGapShare = 0.9f;
constexpr float kLeastFixedPitchWordGapEm = 0.15f;
constexpr int32_t kLeastLineWordGaps = 2;
// A one-letter run joins its neighbour under this share of the narrower
// space width, a run of an unspaced script under this share of an em.
constexpr float kOneLetterSpaceRatio = 0.5f;
constexpr float kUnspacedScriptEmRatio = 0.5f;
// A gap of a single line's runs this many space widths and points wide is a
// tab.
constexpr float kTabSpaceRatio = 1.92f;
constexpr float kMinTabGap = 3.1f;
// In a line of several word gaps, a gap no wider than this many times the
// narrowest one (this many after a sentence's end, which justified text
// stretches more) is a stretched word space, not a tab.
constexpr float kStretchedSpaceRatio = 1.6f;
constexpr float kStretchedSentenceSpaceRatio = 3.0f;
// Justified text stretches its narrowest word space to at most this many
// spaces of the face; a line whose gaps are all wider spreads fields across
// the page (a form's footer), which keep their tabs.
constexpr float kMaxNarrowestStretchRatio = 4.0f;
// Fewer word gaps than this do not tell justified text from fields spread
// along a line (three numbers of a form two spaces apart).
constexpr int32_t kMinStretchedWordGaps = 3;
// A symbol-font run (a bullet) starting a line joins the text after it; one
// within the line is a word of its own when a blank this many space widths
// (of the narrower face) stands after it.
constexpr float kSymbolWordGapRatio = 0.5f;
// A gap under this many space widths beside a blank widens the blank.
constexpr float kBlankSpaceRatio = 1.5f;
// A blank stretched more than this many points beyond its width is a run of
// its own.
constexpr float kStretchedBlank = 1.0f;
// A blank stretched over this many times its width is written a point
// narrower.
constexpr float kWideBlankRatio = 3.0f;

// The gap under which the next run joins the previous one with no blank.
float joinGap(const QVDocxRunText* previous, const QVDocxRunText* next)
{
    return std::max(QVDocxRunText::wordGapFloor(previous, next, kMinJoinGap),
                    qv_kernGap(previous->pdfSpaceWidth, previous->runProperties.size,
                               QVDocxRunText::isFixedPitchWordGap(previous, next)));
}

// One text line's runs as the writers put them out, with the gaps between
// them turned into character spacing, blanks or tab runs, and its text.
class RunLineBuilder {
public:
    RunLineBuilder(QVArray* lineRuns, bool isSingleLine)
        : runs(lineRuns)
        , singleLine(isSingleLine)
    {
    }
    ~RunLineBuilder()
    {
        qv_release(runLine);
        qv_release(lineText);
    }

    void build();

    // Owned by the builder; retain to keep.
    QVArray* runLine = new QVArray();
    QVString* lineText = new QVString(0, "");

private:
    // The next run joins the previous one with no blank; the gap goes to
    // their spacing in the given shares.
    void joinDirectly(float previousShare, float nextShare)
    {
        // Tracked print keeps the spacing after its last letter.
        const float tracking = p->trackingAfter(previousShare + nextShare);
        if (previousShare < tracking) {
            nextShare -= tracking - previousShare;
            previousShare = tracking;
        }
        appendText(lineText, c->text);
        p->extraSpacing += previousShare;
        c->extraSpacing += nextShare;
        runLine->addObject(c);
        p = c;
    }
    // Whether the next run is drawn over the previous one.
    bool overlaps(float gap) const
    {
        return gap < -kOverlapHeightRatio * p->geometry.frame.size.height || gap < -kOverlapWidthRatio * p->width ||
               gap < -kOverlapWidthRatio * c->width;
    }
    void placeOverlapping(float gap);
    void trimBlanksUnderNext();
    // Whether the gap after a fixed-pitch run, narrower than its kern,
    // before a proportional word (its first glyph a letter or figure), is
    // as wide as the line's word gaps between proportional words.
    bool isLineWordGapAfterFixedPitch(float gap);
    // Whether a gap a single line would set as a tab is one of the line's
    // word spaces, stretched as in justified text: the line has other word
    // gaps and this one is not much wider than the narrowest.
    bool isStretchedWordSpace(float gap) const;
    bool isWordGapAfterSymbol(float gap) const
    {
        return j > 1 && gap >= kSymbolWordGapRatio * std::min(p->pdfSpaceWidth, c->pdfSpaceWidth);
    }
    void placeTab(float gap);
    void placeBlank(float gap);
    QVDocxRunText* runAt(size_t k) const { return static_cast<QVDocxRunText*>(sequence[k]); }

    // The text line's runs; the blank runs placed between them join them
    // when the line is built.
    QVArray* runs;
    // The runs as they stand during the build, blank runs included.
    std::vector<QVObject*> sequence;
    bool blanksAdded = false;
    // A run merged into the one before it leaves the text line, which a
    // later build (the line's paragraph merged with another) would otherwise
    // merge into it again, its text twice.
    bool runsMerged = false;
    const bool singleLine;
    // The line's gaps between words (wide enough not to join the runs):
    // their number and the narrowest (of those between words of one face,
    // when there are any).
    int32_t wordGaps = 0;
    float narrowestWordGap = 0.0f;
    // The middle word gap between proportional words (0 for fewer than
    // kLeastLineWordGaps), measured when first asked.
    bool proportionalGapMeasured = false;
    float middleProportionalGap = 0.0f;
    // The previous run written and the next one.
    QVDocxRunText* p = nullptr;
    QVDocxRunText* c = nullptr;
    size_t j = 0;
};

void RunLineBuilder::build()
{
    if (!runs || runs->count() == 0)
        return;
    for (int32_t k = 0; k < runs->count(); ++k)
        sequence.push_back(runs->objectAtIndex(k));
    // Justified text stretches the spaces between words of one face alike;
    // a space beside a word of another face (code, a formula) may stand
    // apart, so those between words of one face measure the stretch.
    float narrowestOfOneFace = 0.0f;
    int32_t gapsOfOneFace = 0;
    for (size_t k = 1; singleLine && k < sequence.size(); ++k) {
        QVDocxRunText* before = runAt(k - 1);
        QVDocxRunText* after = runAt(k);
        const float gap = after->leftX() - before->rightX();
        if (gap < joinGap(before, after))
            continue;
        narrowestWordGap = wordGaps == 0 ? gap : std::min(narrowestWordGap, gap);
        ++wordGaps;
        if (qv_runPropertiesEqual(before->runProperties, after->runProperties)) {
            narrowestOfOneFace = gapsOfOneFace == 0 ? gap : std::min(narrowestOfOneFace, gap);
            ++gapsOfOneFace;
        }
    }
    if (gapsOfOneFace > 0)
        narrowestWordGap = narrowestOfOneFace;
    p = runAt(0);
    appendText(lineText, p->text);
    runLine->addObject(p);
    p->extraSpacing += p->widthAdjust;

    for (j = 1; j < sequence.size(); ++j) {
        c = runAt(j);
        if (overlaps(c->leftX() - p->rightX()))
            trimBlanksUnderNext();
        const float gap = c->leftX() - p->rightX();
        const bool tight = QVDocxRunText::isLetterSpacingGap(p, c, gap);
        c->extraSpacing += c->widthAdjust;
        const float joinThreshold = joinGap(p, c);
        // Before a run that opens with its own blank, the tracking after
        // the last letter of tracked print is no gap between words.
        const float wordGap = c->startsWithSpace ? gap - p->trackingAfter(gap) : gap;

        if (overlaps(gap)) {
            placeOverlapping(gap);
        } else if (wordGap < joinThreshold && !isLineWordGapAfterFixedPitch(wordGap)) {
            joinDirectly(gap / 2.0f, gap / 2.0f);
        } else if (p->characterCount() == 1
                   && wordGap < kOneLetterSpaceRatio * std::min(p->pdfSpaceWidth, c->pdfSpaceWidth)) {
            // A one-letter run beside a word of another font (a variable
            // before text) is judged by the narrower of the two spaces.
            joinDirectly(gap, 0.0f);
        } else if (wordGap < kUnspacedScriptEmRatio * p->emWidth()
                   && (isMostlyUnspacedScript(p->text) || isMostlyUnspacedScript(c->text))) {
            joinDirectly(gap, 0.0f);
        } else if (wordGap >= kTabSpaceRatio * p->pdfSpaceWidth && wordGap >= kMinTabGap && singleLine
                   && !isStretchedWordSpace(wordGap)) {
            if (tight)
                joinDirectly(gap, 0.0f);
            else
                placeTab(gap);
        } else if (tight || (isSymbolFont(p->runProperties.fontNames[0]) && !isWordGapAfterSymbol(gap))) {
            joinDirectly(gap, 0.0f);
        } else if (wordGap < kBlankSpaceRatio * p->pdfSpaceWidth && (p->endsWithSpace || c->startsWithSpace)) {
            // The gap beside a blank widens that blank: given to a word
            // before a blank it would space the word's letters apart
            // (justified text sets its blanks wide).
            if (p->endsWithSpace || !c->startsWithSpace)
                joinDirectly(gap, 0.0f);
            else
                joinDirectly(0.0f, gap);
        } else {
            placeBlank(gap);
        }
    }
    // The line's last run keeps the spacing after its last letter too.
    p->extraSpacing += p->trackingAfter(p->pdfLetterSpacing);
    if (blanksAdded || runsMerged) {
        // Held by the run line meanwhile; the text line takes them once.
        auto* rebuilt = new QVArray();
        for (QVObject* run : sequence)
            rebuilt->addObject(run);
        runs->removeAllObjects();
        runs->addObjectsFromArray(rebuilt);
        rebuilt->release();
    }
}

bool RunLineBuilder::isLineWordGapAfterFixedPitch(float gap)
{
    if (!p->runProperties.fixedPitch || c->runProperties.fixedPitch || !c->text ||
        !qv_opensWord(c->text->bytes, c->text->length) ||
        gap < kLeastFixedPitchWordGapEm * p->runProperties.size ||
        gap < QVDocxRunText::wordGapFloor(p, c, kMinJoinGap) || QVDocxRunText::isFixedPitchWordGap(p, c))
        return false;
    if (!proportionalGapMeasured) {
        proportionalGapMeasured = true;
        std::vector<float> gaps;
        for (size_t k = 1; k < sequence.size(); ++k) {
            const QVDocxRunText* before = runAt(k - 1);
            const QVDocxRunText* after = runAt(k);
            if (before->runProperties.fixedPitch || after->runProperties.fixedPitch)
                continue;
            const float g = after->leftX() - before->rightX();
            if (g < joinGap(before, after) || g >= kTabSpaceRatio * before->pdfSpaceWidth)
                continue;
            gaps.push_back(g);
        }
        if (gaps.size() >= static_cast<size_t>(kLeastLineWordGaps)) {
            const auto middle = gaps.begin() + static_cast<std::ptrdiff_t>(gaps.size() / 2);
            std::nth_element(gaps.begin(), middle, gaps.end());
            middleProportionalGap = *middle;
        }
    }
    return middleProportionalGap > 0.0f && gap >= kLineWordGapShare * middleProportionalGap;
}

// Runs drawn over each other: runs of one look merge, the gap spread over
// the runs around them; otherwise the overlap goes into the spacing of one
// of the two.
void RunLineBuilder::placeOverlapping(float gap)
{
    appendText(lineText, c->text);
    if (qv_runPropertiesEqual(p->runProperties, c->runProperties)) {
        auto* pair = new QVArray();
        pair->addObject(p);
        pair->addObject(c);
        QVDocxRunTextLine::mergeRuns(pair, false);
        pair->release();
        if (j == 1) {
            p->extraSpacing += gap;
        } else {
            QVDocxRunText* a = runAt(j - 2);
            QVDocxRunText* n = j + 1 < sequence.size() ? runAt(j + 1) : nullptr;
            const float ca = static_cast<float>(a->characterCount());
            const float cp = static_cast<float>(p->characterCount());
            const float cn = n ? static_cast<float>(n->characterCount()) : 0.0f;
            const float sum = ca + cp + cn;
            if (sum > 0.0f) {
                a->extraSpacing += gap * ca / sum;
                p->extraSpacing += gap * cp / sum;
                if (n)
                    n->extraSpacing += gap * cn / sum;
            } else {
                p->extraSpacing += gap;
            }
        }
        sequence.erase(sequence.begin() + static_cast<std::ptrdiff_t>(j));
        --j;
        runsMerged = true;
        qv_retain(p);
        runLine->removeObject(p);
        runLine->addObject(p);
        p->release();
        return;
    }
    const float pw = p->geometry.frame.size.width;
    const float cw = c->geometry.frame.size.width;
    const float ph = p->geometry.frame.size.height;
    const float ch = c->geometry.frame.size.height;
    if (pw + gap < kMinOverlappedWidth || gap + cw < kMinOverlappedWidth) {
        bool previousAbsorbs;
        if (ph > kOverlapDominantHeightRatio * ch)
            previousAbsorbs = true;
        else if (ch > kOverlapDominantHeightRatio * ph)
            previousAbsorbs = false;
        else
            previousAbsorbs = !(cw > pw);
        if (previousAbsorbs) {
            p->extraSpacing += std::max(-cw, gap);
            runLine->addObject(c);
        } else {
            c->extraSpacing += std::max(-pw, gap);
            runLine->addObject(c);
            p = c;
        }
    } else {
        c->extraSpacing += gap;
        runLine->addObject(c);
        p = c;
    }
}

// Blanks ending the previous run that the next one is drawn over (a
// contents line's title padded with blanks under its leader) are no part of
// the line: the previous run ends with its last letter instead, and the
// overlap does not squeeze its letters. A blank an earlier build of the
// line wrote there is the page's word gap, only wider in the installed
// face: it stays.
void RunLineBuilder::trimBlanksUnderNext()
{
    if (!p->endsWithSpace || p->endsWithWrittenSpace || !(c->leftX() < p->rightX()) || !p->text)
        return;
    const QVDocxRunCharacters characters = p->characterPositions();
    int32_t end = characters.count;
    for (auto blank = characters.blanks.rbegin(); blank != characters.blanks.rend() && *blank == end - 1; ++blank)
        --end;
    if (end == 0 || end == characters.count || characters.edges[static_cast<size_t>(end)] > c->leftX())
        return;
    QVDocxRunText* letters = p->newPiece(characters, 0, end);
    const int32_t dropped = characters.count - end;
    p->extraSpacing += letters->widthAdjust - p->widthAdjust;
    p->setText(letters->text);
    p->width = letters->width;
    p->widthAdjust = letters->widthAdjust;
    p->geometry = letters->geometry;
    letters->release();
    // The line's text loses the blanks too (they were the last it took).
    const int32_t kept = lineText->length - dropped;
    if (kept >= 0 && std::all_of(lineText->bytes + kept, lineText->bytes + lineText->length,
                                 [](char byte) { return byte == ' '; })) {
        auto* cut = new QVString(kept, lineText->bytes);
        qv_release(lineText);
        lineText = cut;
    }
}

bool RunLineBuilder::isStretchedWordSpace(float gap) const
{
    if (wordGaps < kMinStretchedWordGaps || narrowestWordGap > kMaxNarrowestStretchRatio * p->pdfSpaceWidth)
        return false;
    bool sentenceEnd = false;
    if (p->text && p->text->length > 0) {
        const std::string_view text(p->text->bytes, static_cast<size_t>(p->text->length));
        const size_t last = text.find_last_not_of(' ');
        sentenceEnd = last != std::string_view::npos && std::strchr(".!?:;", text[last]) != nullptr;
    }
    return gap <= (sentenceEnd ? kStretchedSentenceSpaceRatio : kStretchedSpaceRatio) * narrowestWordGap;
}

// A wide gap in a line of its own: a tab run at the next run's left edge.
void RunLineBuilder::placeTab(float gap)
{
    lineText->appendCString("\t");
    appendText(lineText, c->text);
    auto* tab = new QVDocxRunTab();
    // A mark printed over the middle of the word after it (a tree's node
    // label over its leaf) starts the stretch at the word's edge, not its
    // own: at the mark's the word would be set half its width too far on.
    tab->position = c->leftX();
    if (j + 1 < sequence.size()) {
        const QVDocxRunText* under = runAt(j + 1);
        if (under->leftX() < c->leftX() && under->rightX() > c->rightX())
            tab->position = under->leftX();
    }
    tab->gapWidth = gap;
    tab->runProperties = p->runProperties;
    // The tab reaches its stop whatever its spacing; spacing the run before
    // it keeps would only push the text after the stop further on.
    tab->runProperties.spacing = 0.0f;
    p->extraSpacing += p->trackingAfter(gap);
    runLine->addObject(tab);
    tab->release();
    runLine->addObject(c);
    p = c;
}

// A gap between words: a blank, stretched to the gap.
void RunLineBuilder::placeBlank(float gap)
{
    lineText->appendCString(" ");
    appendText(lineText, c->text);
    QVDocxRunText* space = p->splitTrailingSpace(nullptr);
    // A blank stretched well beyond its width (justified text) is a run of
    // its own, so that the stretch widens the blank and not the letters of
    // the word before it.
    if (!space && gap - p->spaceWidth > kStretchedBlank)
        space = p->newSpaceRun();
    if (space) {
        const float tracking = p->trackingAfter(gap - space->width);
        p->extraSpacing += tracking;
        space->extraSpacing += gap - space->width - tracking;
        if (gap > kWideBlankRatio * space->width)
            space->extraSpacing -= 1.0f;
        // The space run takes its place in the text line before C.
        sequence.insert(sequence.begin() + static_cast<std::ptrdiff_t>(j), space);
        blanksAdded = true;
        ++j;
        runLine->addObject(space);
        space->release();
    } else {
        const float w = p->appendSpace();
        p->extraSpacing += gap - w;
        if (gap > kWideBlankRatio * p->pdfSpaceWidth)
            p->extraSpacing -= 1.0f;
    }
    runLine->addObject(c);
    p = c;
}

} // namespace

void QVDocxParagraph::buildRunLines(const QVArray* lines)
{
    if (!runLines)
        runLines = new QVArray();
    runLines->removeAllObjects();
    const int32_t lineCount = lines ? lines->count() : 0;
    for (int32_t i = 0; i < lineCount; ++i) {
        const QVArray* runs = static_cast<QVDocxRunTextLine*>(lines->objectAtIndex(i))->runs;
        for (int32_t j = 0; runs && j < runs->count(); ++j)
            if (isTextRun(runs->objectAtIndex(j)))
                static_cast<QVDocxRunText*>(runs->objectAtIndex(j))->extraSpacing = 0.0f;
    }
    auto* paragraphText = new QVString(0, "");
    for (int32_t i = 0; i < lineCount; ++i) {
        RunLineBuilder line(static_cast<QVDocxRunTextLine*>(lines->objectAtIndex(i))->runs, lineCount == 1);
        line.build();
        appendText(paragraphText, line.lineText);
        runLines->addObject(line.runLine);
    }
    qv_release(text);
    text = paragraphText;
}

namespace {

// A paragraph's line spacing fits its height to within a twelfth of its
// first line's height (at least kMinPitchTolerance points).
constexpr float kPitchToleranceHeightDivisor = 12.0f;
constexpr float kMinPitchTolerance = 1.0f;
// A paragraph of one line shorter than this many points gets a line of that
// height and no spacing.
constexpr float kMinParagraphHeight = 1.0f;
// Spacers: a gap less than a line plus this many points high is one spacer
// of the gap's height; a spacer line under kMinParagraphHeight points is
// made this many points high; the spare height of the spacers goes to their
// space before when each gets more than kMinSpacerExtra points of it.
constexpr float kSingleSpacerSlack = 8.0f;
constexpr float kDefaultSpacerLine = 12.0f;
constexpr float kMinSpacerExtra = 1.0f;
// The content frame of a spacer is this many points wide.
constexpr float kSpacerWidth = 2.0f;

} // namespace

void QVDocxParagraph::computeLineSpacing()
{
    if (!runLines || runLines->count() == 0)
        return;
    if (runLines->count() == 1 && static_cast<QVArray*>(runLines->objectAtIndex(0))->count() == 0)
        return;
    if (!textLines || textLines->count() == 0)
        return;
    const float b = spaceBefore;
    const float h = height;
    const float a = spaceAfter;
    const float t = b + h;
    const int32_t n = std::max<int32_t>(1, textLines->count());
    const int32_t e = std::max<int32_t>(1, (n + 1) / 2 * 2);
    auto* l0 = static_cast<QVDocxRunTextLine*>(textLines->objectAtIndex(0));
    QVDocxParagraphProperties& pp = paragraphProperties;

    if (runLines->count() > 1) {
        const float tol = std::max(kMinPitchTolerance, l0->height / kPitchToleranceHeightDivisor);
        float pitch;
        if (textLines->count() == 1) {
            pitch = h > 0.0f ? h : l0->height;
        } else {
            float sum = 0.0f;
            for (int32_t i = 1; i < textLines->count(); ++i) {
                auto* before = static_cast<QVDocxRunTextLine*>(textLines->objectAtIndex(i - 1));
                auto* line = static_cast<QVDocxRunTextLine*>(textLines->objectAtIndex(i));
                sum += (line->frame.origin.y + line->frame.size.height) -
                       (before->frame.origin.y + before->frame.size.height);
            }
            pitch = sum / static_cast<float>(textLines->count() - 1);
        }
        const float fe = static_cast<float>(e);
        const float fn = static_cast<float>(n);
        float line = std::round(pitch * fe) / fe;
        if (t - fn * line <= -tol)
            line = std::floor(t / fn * fe) / fe;
        float before = b;
        if (line - l0->height > 0.0f)
            before = std::max(0.0f, before - (line - l0->height));
        float rest = t - fn * line - before;
        if (rest > -tol && rest < 0.0f) {
            if (before >= -rest)
                before += rest;
            rest = 0.0f;
        }
        pp.spaceBefore = before + rest;
        pp.lineSpacing = line;
        pp.spaceAfter = a;
    } else {
        pp.leftIndent = l0->frame.origin.x - frame.origin.x;
        const float lh = l0->height;
        if (t < kMinParagraphHeight) {
            pp.spaceBefore = 0.0f;
            pp.spaceAfter = 0.0f;
            pp.lineSpacing = kMinParagraphHeight;
        } else if (lh > t) {
            pp.spaceBefore = b;
            pp.spaceAfter = a;
            pp.lineSpacing = h;
        } else {
            pp.lineSpacing = lh;
            float d = h - lh;
            if (d > 0.0f) {
                pp.spaceBefore = b + d;
                pp.spaceAfter = a;
            } else {
                pp.spaceBefore = b;
                bool done = false;
                if (a > 0.0f) {
                    d += a;
                    if (d >= 0.0f) {
                        pp.spaceAfter = d;
                        done = true;
                    } else {
                        pp.spaceAfter = 0.0f;
                    }
                }
                if (!done && d < 0.0f) {
                    if (b + d >= 0.0f) {
                        pp.spaceBefore = b + d;
                    } else {
                        pp.spaceBefore = 0.0f;
                        pp.lineSpacing = lh + b + d;
                    }
                }
            }
        }
    }
    pp.setLineRule("exact");

    // The first line's baseline: that of its tallest run (a subscript's lies
    // lower).
    firstBaseline = -1.0f;
    if (t >= 1.0f && l0->runs) {
        float baseline = l0->baseline;
        float tallest = 0.0f;
        for (int32_t i = 0; i < l0->runs->count(); ++i) {
            if (!isTextRun(l0->runs->objectAtIndex(i)))
                continue;
            const auto* run = static_cast<const QVDocxRunText*>(l0->runs->objectAtIndex(i));
            if (run->geometry.frame.size.height > tallest) {
                tallest = run->geometry.frame.size.height;
                baseline = run->baselineY();
            }
        }
        firstBaseline = baseline;
    }

    const auto* first = static_cast<QVArray*>(runLines->objectAtIndex(0));
    for (int32_t j = first->count() - 1; j >= 0; --j) {
        if (isTextRun(first->objectAtIndex(j))) {
            runProperties = static_cast<QVDocxRunText*>(first->objectAtIndex(j))->runProperties;
            break;
        }
    }
}

float QVDocxParagraph::writtenHeight() const
{
    // Several run lines each take the line spacing; a single one takes it
    // once, whatever text lines it holds.
    const QVDocxParagraphProperties& p = paragraphProperties;
    const int32_t lines = qv_countOf(runLines) > 1 ? std::max<int32_t>(1, qv_countOf(textLines)) : 1;
    return p.spaceBefore + p.lineSpacing * static_cast<float>(lines) + p.spaceAfter;
}

void QVDocxParagraph::measureContent()
{
    contentFrame = QVRect{{0, 0}, {0, 0}};
    for (int32_t i = 0; textLines && i < textLines->count(); ++i) {
        const QVArray* runs = static_cast<QVDocxRunTextLine*>(textLines->objectAtIndex(i))->runs;
        for (int32_t j = 0; runs && j < runs->count(); ++j) {
            if (!isTextRun(runs->objectAtIndex(j)))
                continue;
            const QVRect f = static_cast<QVDocxRunText*>(runs->objectAtIndex(j))->geometry.frame;
            if (!(f.size.width > 0.0f))
                continue;
            contentFrame = contentFrame.size.width > 0.0f ? QVRectUnion(contentFrame, f) : f;
        }
    }
    qv_release(firstWord);
    firstWord = nullptr;
    firstWordWidth = 0.0f;
    if (!textLines || textLines->count() == 0)
        return;
    auto* line = static_cast<QVDocxRunTextLine*>(textLines->objectAtIndex(0));
    QVAutoreleaseScope pool;
    QVString* word = line->text ? line->text->leadingWord() : nullptr;
    if (!word || word->characterLength() < 1)
        return;
    firstWord = new QVString(word);
    firstWordWidth = line->widthOfString(firstWord);
    if (line->runs && line->runs->count() > 0) {
        auto* run = static_cast<QVDocxRunText*>(line->runs->objectAtIndex(0));
        firstWordWidth += run->widthAdjust / static_cast<float>(std::max(1, run->characterCount())) *
                          static_cast<float>(firstWord->characterLength());
    }
}

void QVDocxParagraph::prepareRunsForOutput()
{
    // Scratch lists: the runs stay owned by their lines.
    std::vector<QVDocxRunText*> leaders;
    std::vector<QVDocxRunText*> candidates;
    for (int32_t i = 0; runLines && i < runLines->count(); ++i) {
        const auto* line = static_cast<QVArray*>(runLines->objectAtIndex(i));
        for (int32_t j = 0; j < line->count(); ++j) {
            if (!isTextRun(line->objectAtIndex(j)))
                continue;
            auto* run = static_cast<QVDocxRunText*>(line->objectAtIndex(j));
            const QVString* t = run->text;
            if (t && run->characterCount() >= 2 &&
                (t->containsCString("__") || t->containsCString("..") || t->containsCString("._") ||
                 t->containsCString("==")))
                leaders.push_back(run);
            else if (run->extraSpacing < kLeaderCandidateSpacingRatio * run->width)
                candidates.push_back(run);
        }
    }
    int32_t kind = 0;
    for (const QVDocxRunText* leader : leaders) {
        const QVString* t = leader->text;
        if (t->containsCString("__"))
            kind = 1;
        else if (t->containsCString("=="))
            kind = 2;
        else if (t->containsCString(".."))
            kind = 4;
        else if (t->containsCString("._"))
            kind = 6;
    }
    if (!leaders.empty()) {
        QVAutoreleaseScope pool;
        for (QVDocxRunText* n : candidates) {
            float s = 0.0f;
            bool covered = false;
            for (QVDocxRunText* leader : leaders) {
                const QVRect cut = QVRectIntersection(leader->geometry.frame, n->geometry.frame);
                if (cut.size.width > std::min(kLeaderOverlapPoints, n->width - kLeaderOverlapSlackPoints)) {
                    leader->setText(QVString::stringWithCString(" "));
                    s += leader->width;
                    covered = true;
                }
            }
            if (covered) {
                n->extraSpacing = std::min(0.0f, n->extraSpacing + s);
                n->runProperties.underline = kind;
            }
        }
    }
}

QVArray* QVDocxParagraph::spacerParagraphs(float gapHeight, float minLineHeight, float leftIndent, float rightIndent,
                                           int32_t justification, QVDocxSectionProperties section, float top,
                                           QVDocxRunProperties markProperties, QVRect area)
{
    // Spacers of small print are as high as those of 3-point print: a blank
    // line holds no text to keep small, and thinner ones would be many (and
    // one a point high counts as empty).
    const float h = std::max({markProperties.size, minLineHeight, kQVDocxSmallPrintSize});
    float step = std::ceil(2.0f * h) / 2.0f;
    if (step < kMinParagraphHeight)
        step = kDefaultSpacerLine;
    int32_t n = std::max(1, static_cast<int32_t>(std::floor(gapHeight / step)));
    float rest = gapHeight - static_cast<float>(n) * step;
    if (h + kSingleSpacerSlack > gapHeight) {
        n = 1;
        step = gapHeight;
        rest = 0.0f;
    }
    float extra = rest / static_cast<float>(n);
    if (extra > kMinSpacerExtra)
        rest = 0.0f;
    else
        extra = 0.0f;

    QVDocxParagraphProperties properties;
    properties.setDefaults();
    properties.spaceBefore = extra;
    properties.spaceAfter = 0.0f;
    properties.lineSpacing = step;
    properties.setLineRule("exact");
    properties.firstLineIndent = 0.0f;
    properties.leftIndent = leftIndent;
    properties.rightIndent = rightIndent;
    properties.justification = justification;

    auto* result = new QVArray();
    for (int32_t k = 0; k < n; ++k) {
        auto* paragraph = new QVDocxParagraph();
        paragraph->paragraphProperties = properties;
        paragraph->runProperties = markProperties;
        paragraph->sectionProperties = section;
        paragraph->frame = area;
        paragraph->spaceBefore = extra;
        paragraph->spaceAfter = 0.0f;
        paragraph->height = step;
        paragraph->contentFrame = QVRect{{area.origin.x + leftIndent, top + extra + static_cast<float>(k) * (step + extra)},
                                         {kSpacerWidth, step}};
        result->addObject(paragraph);
        paragraph->release();
    }
    if (rest > 0.0f) {
        auto* first = static_cast<QVDocxParagraph*>(result->objectAtIndex(0));
        first->paragraphProperties.spaceBefore += rest;
        first->spaceBefore += rest;
        for (int32_t k = 0; k < n; ++k)
            static_cast<QVDocxParagraph*>(result->objectAtIndex(k))->contentFrame.origin.y += rest;
    } else if (rest < 0.0f) {
        auto* last = static_cast<QVDocxParagraph*>(result->lastObject());
        last->paragraphProperties.lineSpacing += rest;
        last->contentFrame.size.height += rest;
    }
    return result;
}

// --- pictures anchored to a paragraph -----------------------------------------

float QVDocxRunPict::anchorTop() const
{
    if (!anchorParagraph)
        return 0.0f;
    return anchorParagraph->contentFrame.origin.y - anchorParagraph->spaceBefore;
}

} // namespace qv
