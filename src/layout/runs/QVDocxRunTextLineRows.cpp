// The operations on groups of runs and lines: drop capitals, text
// continuity, rows of lines side by side, and raised and lowered lines.
#include "foundation/QVArray.h"
#include "foundation/QVCString.h"
#include "foundation/QVString.h"
#include "layout/runs/QVDocxRun.h"
#include "layout/runs/QVDocxRunPath.h"
#include "layout/runs/QVDocxRunTextLine.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace qv {

namespace {

bool isEmpty(const QVArray* array)
{
    return !array || array->count() == 0;
}

QVDocxRunText* runAt(const QVArray* runs, int32_t i)
{
    return static_cast<QVDocxRunText*>(runs->objectAtIndex(i));
}

QVDocxRunTextLine* lineAt(const QVArray* lines, int32_t i)
{
    return static_cast<QVDocxRunTextLine*>(lines->objectAtIndex(i));
}

QVArray* runsOfLines(const QVArray* lines)
{
    auto* all = new QVArray();
    for (int32_t i = 0; lines && i < lines->count(); ++i)
        all->addObjectsFromArray(lineAt(lines, i)->runs);
    return all;
}

float bottomOf(QVRect r)
{
    return r.origin.y + r.size.height;
}

// Drop capitals: the largest run (larger than the others by more than
// kDropCapSizeStep points) of one character, beside text no larger than
// kDropCapTextRatio of its size and at least kMinDropCapTextWidth points of
// text smaller by more than kDropCapSizeGap points.
constexpr float kDropCapSizeStep = 1.0f;
constexpr float kDropCapTextRatio = 0.6f;
constexpr float kDropCapSizeGap = 5.0f;
constexpr float kMinDropCapTextWidth = 30.0f;
// Lines stand in one row when the middle of the shorter lies within the
// taller, give or take this many points.
constexpr float kRowMiddleSlack = 1.5f;
// Lines are stretched by this many points up and down (or left and right)
// to compare them across.
constexpr float kStretch = 1000.0f;
// Lines side by side cover at least their text's width, squeezed by the
// narrowest line's ratio (at least kMinSqueeze) less kSqueezeSlack.
constexpr float kMinSqueeze = 0.5f;
constexpr float kSqueezeSlack = 0.1f;
// Lines share a row when their common band is at least half the shortest
// line's height less kRowMiddleSlack, or their heights together exceed the
// row's by more than kRowHeightSlack points.
constexpr float kRowHeightSlack = 5.0f;
// A line joins a row when it grows the row's height by less than half its
// own height plus kRowMiddleSlack, or kMinRowGrowth points.
constexpr float kMinRowGrowth = 5.0f;
// Raised and lowered text: the lines of a group leave at most this many
// points of its width uncovered,
constexpr float kMaxUncoveredWidth = 35.0f;
// the group is taller than its shortest line by this ratio,
constexpr float kMinGroupHeightRatio = 1.3f;
// and one line is smaller than the tallest by this ratio with its baseline
// off the tallest's by this share of its height (at least kMinBaselineShift
// points).
constexpr float kRaisedHeightRatio = 1.35f;
constexpr float kBaselineShiftRatio = 0.12f;
constexpr float kMinBaselineShift = 1.5f;
// A raised or lowered line is more than this many points shorter than the
// tallest, its baseline more than this many points off; under this part of
// the tallest's height its size is scaled down with it.
constexpr float kMinRaisedHeightGap = 2.0f;
constexpr float kMinRaisedBaselineShift = 0.99f;
constexpr float kScaledSizeDivisor = 1.9f;

bool isBlankRun(const QVDocxRunText* run)
{
    for (int32_t i = 0; run->text && i < run->text->length; ++i)
        if (run->text->bytes[i] != ' ')
            return false;
    return true;
}

// Whether a run of the line stands over or under a run of the row's lines:
// their extents along the line overlap by more than the smaller one's em.
// Such lines are stacked, as a fraction's numerator over its denominator;
// joined into one line, their letters would be shuffled together.
bool stacksOnRow(const QVArray* row, const QVDocxRunTextLine* line)
{
    std::vector<const QVDocxRunText*> rowRuns;
    for (int32_t l = 0; l < row->count(); ++l) {
        const QVArray* other = lineAt(row, l)->runs;
        for (int32_t k = 0; k < qv_countOf(other); ++k) {
            const auto* below = dynamic_cast<const QVDocxRunText*>(other->objectAtIndex(k));
            if (below && !isBlankRun(below))
                rowRuns.push_back(below);
        }
    }
    for (int32_t i = 0; i < qv_countOf(line->runs); ++i) {
        const auto* run = dynamic_cast<const QVDocxRunText*>(line->runs->objectAtIndex(i));
        if (!run || isBlankRun(run))
            continue;
        for (const QVDocxRunText* below : rowRuns) {
            const float overlap = std::min(run->rightX(), below->rightX()) - std::max(run->leftX(), below->leftX());
            if (overlap > std::min(run->emWidth(), below->emWidth()))
                return true;
        }
    }
    return false;
}

// Lines on one baseline within this many points (as rows of runs take them).
constexpr float kSameBaseline = 1.0f;

// True when the line's text holds no letter or figure of ASCII (a row of
// marks: arrows, bars, tildes).
bool holdsOnlyMarks(const QVDocxRunTextLine* line)
{
    for (int32_t r = 0; r < qv_countOf(line->runs); ++r) {
        const QVString* text = runAt(line->runs, r)->text;
        for (int32_t i = 0; text && text->bytes && i < text->length; ++i) {
            const char c = text->bytes[i];
            if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
                return false;
        }
    }
    return true;
}

// True when the line is a row of marks standing over or under a line of
// `lines` on the seed's baseline other than the seed (a long arrow over a
// word beside the seed): it marks that word and stays off the seed's row
// however near it starts.
bool marksWordBesideSeed(const QVArray* lines, const QVDocxRunTextLine* seed, const QVDocxRunTextLine* line)
{
    if (std::fabs(line->baseline - seed->baseline) < kSameBaseline || !holdsOnlyMarks(line))
        return false;
    auto* one = new QVArray();
    bool marks = false;
    for (int32_t i = 0; i < lines->count() && !marks; ++i) {
        QVDocxRunTextLine* word = lineAt(lines, i);
        if (word == seed || word == line || !(std::fabs(word->baseline - seed->baseline) < kSameBaseline))
            continue;
        one->removeAllObjects();
        one->addObject(word);
        marks = stacksOnRow(one, line);
    }
    one->release();
    return marks;
}

// The largest em of the line's print (0 without text).
float largestEmOf(const QVDocxRunTextLine* line)
{
    float em = 0.0f;
    for (int32_t i = 0; i < qv_countOf(line->runs); ++i) {
        const QVDocxRunText* run = runAt(line->runs, i);
        if (!isBlankRun(run))
            em = std::max(em, run->emHeight());
    }
    return em;
}

// The smallest gap along the line between a run of the line and a run of
// the row's lines (negative where they overlap), INFINITY without runs.
float gapToRow(const QVArray* row, const QVDocxRunTextLine* line)
{
    float nearest = INFINITY;
    for (int32_t i = 0; i < qv_countOf(line->runs); ++i) {
        const QVDocxRunText* run = runAt(line->runs, i);
        if (isBlankRun(run))
            continue;
        for (int32_t l = 0; l < row->count(); ++l) {
            const QVArray* other = lineAt(row, l)->runs;
            for (int32_t k = 0; k < qv_countOf(other); ++k) {
                const QVDocxRunText* beside = runAt(other, k);
                if (!isBlankRun(beside))
                    nearest = std::min(nearest, std::max(run->leftX() - beside->rightX(), beside->leftX() - run->rightX()));
            }
        }
    }
    return nearest;
}

// Quotation marks of typesetting, single and double, high and low, and
// guillemets (the ASCII marks are left out: faces that draw pictures
// glyph by glyph map their pieces to them).
bool isQuoteSign(uint32_t c)
{
    switch (c) {
    case 0x00AB: case 0x00BB: case 0x2018: case 0x2019: case 0x201A: case 0x201C:
    case 0x201D: case 0x201E: case 0x2039: case 0x203A:
        return true;
    default:
        return false;
    }
}

// Print of about one size: the smaller em at least this share of the
// larger.
constexpr float kOneSizeShare = 0.9f;
// A label (a line of at most kLabelGlyphs glyphs) of a gathered row seeded
// by a label, in print of the seed's size and the row's largest, standing
// this share of its em or more off the seed's baseline, is a line of its
// own where no other line of the row within an em of its baseline
// (kNeighbourBaselineEms) holds print within two ems of its own along the
// line (kApartEmShare), nor a line of the row off the seed's baseline near
// the seed's print, and such labels stand on kMinApartBaselines baselines or
// more: labels stacked half a line apart beside each other (a drawing's
// columns of numbers) join no row however far their boxes reach into each
// other. A piece of a word lowered less (TeX's logo), raised or lowered
// print of a smaller size (scripts), a display's few pieces beside the print
// of its formula or its delimiters, and the pieces of a big delimiter still
// join; a row seeded by a delimiter is left as it is.
constexpr float kOffBaselineShare = 0.4f;
constexpr float kNeighbourBaselineEms = 1.0f;
constexpr float kApartEmShare = 2.0f;
constexpr int32_t kLabelGlyphs = 4;
constexpr size_t kMinApartBaselines = 3;
// Quotation marks in print of the row's size touching the row's print along
// the line, within this share of its em (a low opening quote at a line's
// start), stay on the row wherever they stand off the baseline.
constexpr float kTouchingEmShare = 0.3f;

float largestEmOfRow(const QVArray* row)
{
    float em = 0.0f;
    for (int32_t l = 0; l < row->count(); ++l)
        em = std::max(em, largestEmOf(lineAt(row, l)));
    return em;
}

bool oneSize(float a, float b)
{
    return a > 0.0f && b > 0.0f && std::min(a, b) >= kOneSizeShare * std::max(a, b);
}

// Whether the line is a short label: a few glyphs, blanks aside, none of
// them a delimiter's sign.
bool isLabel(const QVDocxRunTextLine* line)
{
    if (!line->text || !line->text->bytes || QVDocxRunTextLine::isDelimiterText(line->text))
        return false;
    int32_t glyphs = 0;
    for (int32_t i = 0; i < line->text->length; ++i) {
        const auto c = static_cast<unsigned char>(line->text->bytes[i]);
        if (c != ' ' && (c & 0xC0) != 0x80)
            ++glyphs;
    }
    return glyphs > 0 && glyphs <= kLabelGlyphs;
}

// Whether no other line of `lines` with its baseline within
// kNeighbourBaselineEms of the line's, and at least `leastShift` off it,
// holds print within kApartEmShare of the line's em along the line.
bool standsAlone(const QVArray* lines, const QVDocxRunTextLine* line, float em, float leastShift)
{
    auto* one = new QVArray();
    bool near = false;
    for (int32_t i = 0; i < lines->count() && !near; ++i) {
        QVDocxRunTextLine* other = lineAt(lines, i);
        const float shift = std::fabs(other->baseline - line->baseline);
        if (other == line || shift > kNeighbourBaselineEms * em || shift < leastShift)
            continue;
        one->removeAllObjects();
        one->addObject(other);
        near = gapToRow(one, line) <= kApartEmShare * em;
    }
    one->release();
    return !near;
}

// Whether the line of the row stands apart off the seed's baseline (above):
// it stands alone, and so does the seed among the row's lines off its
// baseline.
bool standsApartOffBaseline(const QVArray* lines, const QVDocxRunTextLine* seed, const QVDocxRunTextLine* line)
{
    const float em = largestEmOf(line);
    if (!isLabel(line) || !isLabel(seed) || !oneSize(em, largestEmOf(seed)) || !oneSize(em, largestEmOfRow(lines)) ||
        !(std::fabs(line->baseline - seed->baseline) >= kOffBaselineShare * em))
        return false;
    return standsAlone(lines, line, em, 0.0f) && standsAlone(lines, seed, em, kOffBaselineShare * em);
}

// Whether the line is quotation marks touching the row's print (above).
bool marksTouchRow(const QVArray* row, const QVDocxRunTextLine* line)
{
    const float em = largestEmOf(line);
    if (!line->text || !line->text->bytes || !qv_utf8_onlySigns(line->text->bytes, line->text->length, isQuoteSign) ||
        !oneSize(em, largestEmOfRow(row)))
        return false;
    const QVRect u = QVDocxRunTextLine::unionFrameOfLines(row);
    if (!(line->frame.origin.y < bottomOf(u) && u.origin.y < bottomOf(line->frame)))
        return false;
    return std::fabs(gapToRow(row, line)) <= kTouchingEmShare * em;
}

// Signs a big delimiter is drawn with, whole or in pieces: brackets,
// braces, parentheses, bars (a big bar's pieces in TeX's cmex read as the
// divides sign), angle brackets, ceilings and floors, Unicode's pieces and
// those of the Symbol face's private-use area (where TeX's cmex pieces are
// read to).
bool isDelimiterSign(uint32_t c)
{
    switch (c) {
    case '(': case ')': case '[': case ']': case '{': case '}': case '|':
    case 0x2016: case 0x2223: case 0x2308: case 0x2309: case 0x230A: case 0x230B: case 0x27E8: case 0x27E9:
    case 0x2320: case 0x2321:
        return true;
    default:
        return (c >= 0x239B && c <= 0x23B3) || (c >= 0xF8EB && c <= 0xF8FE);
    }
}

// Whether the line holds nothing but such signs (blanks aside).
bool isDelimiterLine(const QVDocxRunTextLine* line)
{
    return QVDocxRunTextLine::isDelimiterText(line->text);
}

// Whether a drawn horizontal rule lies between two lines, one wholly above
// the other, where they stand over each other: a fraction's bar between its
// numerator and its denominator. The rule lies between the lines' middles
// and reaches into the stretch of the page's width both lines cover.
bool ruleBetween(const QVArray* drawings, QVRect upper, QVRect lower)
{
    if (upper.origin.y > lower.origin.y)
        std::swap(upper, lower);
    const float left = std::max(upper.origin.x, lower.origin.x);
    const float right = std::min(upper.origin.x + upper.size.width, lower.origin.x + lower.size.width);
    if (!(right > left))
        return false;
    const float top = upper.origin.y + upper.size.height * 0.5f;
    const float bottom = lower.origin.y + lower.size.height * 0.5f;
    for (int32_t i = 0; i < qv_countOf(drawings); ++i) {
        const auto* path = dynamic_cast<const QVDocxRunPath*>(drawings->objectAtIndex(i));
        if (!path || path->kind != QVDocxRunPath::kHorizontalLine || !path->isVisible())
            continue;
        const QVRect f = path->frame();
        const float y = f.origin.y + f.size.height * 0.5f;
        if (y > top && y < bottom && f.origin.x < right && f.origin.x + f.size.width > left)
            return true;
    }
    return false;
}

// Lines stacked beside a delimiter are rows of their own where their print
// is at least this share of the delimiter's face (TeX draws a big
// delimiter in a face of the text's size, its glyph hanging far below the
// face's box),
constexpr float kRowPrintShare = 0.85f;
// or where the delimiter's box covers at least this share of the height
// from the upper line's top to the lower one's bottom (a delimiter drawn
// in a face scaled to its height).
constexpr float kDelimiterReachShare = 0.8f;

// Whether a delimiter line of the row stands beside both of two lines, one
// over the other, as a brace beside the rows of a display or bars beside a
// fraction's numerator and denominator. A fraction or a script in smaller
// print than the delimiter beside it (the small fraction of an exponent in
// "(e^{iπ/2n})^k", a derivative's "∂/∂t" before "P(x)") is set within one
// row, which the delimiter's box covers only in part.
bool delimiterStandsBeside(const QVArray* row, QVRect a, QVRect b)
{
    const float top = std::min(a.origin.y, b.origin.y);
    const float bottom = std::max(bottomOf(a), bottomOf(b));
    for (int32_t i = 0; i < row->count(); ++i) {
        const QVDocxRunTextLine* delimiter = lineAt(row, i);
        if (!isDelimiterLine(delimiter))
            continue;
        const QVRect d = delimiter->frame;
        if (std::min(a.size.height, b.size.height) >= kRowPrintShare * d.size.height)
            return true;
        if (std::min(bottom, bottomOf(d)) - std::max(top, d.origin.y) >= kDelimiterReachShare * (bottom - top))
            return true;
    }
    return false;
}

// Whether the line stands wholly above or below a line of the row other
// than a delimiter while a delimiter of the row stands beside both, across
// more than a line's height of its width or with a rule drawn between them:
// a row of a display beside a big brace, over or under another row, or a
// fraction's numerator over its denominator beside big bars. The brace and
// the formula before it overlap the rows, which would join through them;
// each row stays a line of its own. (A vector's one-letter entries between
// big parentheses, with no rule between them, stay with their formula.)
bool stacksBesideDelimiter(const QVArray* row, const QVDocxRunTextLine* line, const QVArray* drawings)
{
    bool delimiter = false;
    for (int32_t i = 0; i < row->count() && !delimiter; ++i)
        delimiter = isDelimiterLine(lineAt(row, i));
    if (!delimiter || isDelimiterLine(line))
        return false;
    const QVRect a = line->frame;
    for (int32_t i = 0; i < row->count(); ++i) {
        const QVDocxRunTextLine* other = lineAt(row, i);
        if (isDelimiterLine(other))
            continue;
        const QVRect b = other->frame;
        const bool apartDown = a.origin.y >= bottomOf(b) || b.origin.y >= bottomOf(a);
        if (!apartDown)
            continue;
        const bool across = std::min(a.origin.x + a.size.width, b.origin.x + b.size.width) -
                                std::max(a.origin.x, b.origin.x) >
                            std::max(a.size.height, b.size.height);
        if ((across || ruleBetween(drawings, a, b)) && delimiterStandsBeside(row, a, b))
            return true;
    }
    return false;
}

// Scripts stacked on one letter (an index below an exponent, "Ψ₁²") overlap
// each other across the line by at least this share of the narrower.
constexpr float kStackedScriptOverlap = 0.5f;

// Whether the line is a raised or lowered script standing under or over one
// the row holds already, on the other side of the row's baseline: the two
// share their place across the line, which the row takes once.
bool stacksScriptOnRow(const QVArray* row, const QVDocxRunTextLine* line)
{
    const QVDocxRunTextLine* tallest = QVDocxRunTextLine::tallestLine(row);
    if (!tallest || !(line->height * kRaisedHeightRatio < tallest->height))
        return false;
    for (int32_t i = 0; i < row->count(); ++i) {
        const QVDocxRunTextLine* script = lineAt(row, i);
        if (script == tallest || !(script->height * kRaisedHeightRatio < tallest->height))
            continue;
        if ((line->baseline - tallest->baseline) * (script->baseline - tallest->baseline) >= 0.0f)
            continue;
        const QVRect a = line->frame;
        const QVRect b = script->frame;
        const float overlap = std::min(a.origin.x + a.size.width, b.origin.x + b.size.width)
            - std::max(a.origin.x, b.origin.x);
        if (overlap >= kStackedScriptOverlap * std::min(a.size.width, b.size.width))
            return true;
    }
    return false;
}

// Runs by painting order as runsSortedByOrder puts them: a stable sort by
// the order as a float, each run once (where it first stands).
struct OrderedRun {
    float key;
    QVDocxRunText* run;
};

bool beforeInOrder(const OrderedRun& a, const OrderedRun& b)
{
    return a.key < b.key;
}

void addRunsOfLine(std::vector<OrderedRun>& to, const QVDocxRunTextLine* line)
{
    for (int32_t i = 0; i < qv_countOf(line->runs); ++i) {
        QVDocxRunText* run = runAt(line->runs, i);
        to.push_back({static_cast<float>(run->order), run});
    }
}

// Sorts runs added in their array order; `from` on were added after the
// runs before it, which are sorted already.
void sortAddedRuns(std::vector<OrderedRun>& runs, size_t from)
{
    // Lines mostly list their runs in painting order already: a stable sort
    // of a sorted range and a merge of two ranges in order leave them as
    // they are, and are not asked for (each would take a buffer).
    const auto middle = runs.begin() + static_cast<std::ptrdiff_t>(from);
    if (!std::is_sorted(middle, runs.end(), beforeInOrder))
        std::stable_sort(middle, runs.end(), beforeInOrder);
    if (middle != runs.begin() && middle != runs.end() && beforeInOrder(*middle, *(middle - 1)))
        std::inplace_merge(runs.begin(), middle, runs.end(), beforeInOrder);
    // A run listed again has the same key, so it stands among its equals.
    size_t kept = 0;
    for (size_t i = 0; i < runs.size(); ++i) {
        bool repeat = false;
        for (size_t k = kept; k-- > 0 && runs[k].key == runs[i].key && !repeat;)
            repeat = runs[k].run == runs[i].run;
        if (!repeat)
            runs[kept++] = runs[i];
    }
    runs.resize(kept);
}

// Whether each run's text goes on where the one before ends (runs sorted by
// order); none is not continuous.
bool isTextChain(const std::vector<OrderedRun>& runs)
{
    if (runs.empty())
        return false;
    for (size_t i = 1; i < runs.size(); ++i)
        if (runs[i - 1].run->textIndex + runs[i - 1].run->textSpan != runs[i].run->textIndex)
            return false;
    return true;
}

} // namespace

QVArray* QVDocxRunTextLine::dropCapRuns(const QVArray* lines)
{
    QVArray* all = runsOfLines(lines);
    if (all->count() < 2) {
        all->release();
        return nullptr;
    }
    QVDocxRunText* b = runAt(all, 0);
    for (int32_t i = 0; i < all->count(); ++i)
        if (runAt(all, i)->runProperties.size > b->runProperties.size + kDropCapSizeStep)
            b = runAt(all, i);
    if (b->characterCount() != 1) {
        all->release();
        return nullptr;
    }
    auto* capitals = new QVArray();
    capitals->addObject(b);
    for (int32_t i = 0; i < all->count(); ++i) {
        QVDocxRunText* run = runAt(all, i);
        if (run != b && run->runProperties.size == b->runProperties.size && run->characterCount() == 1)
            capitals->addObject(run);
    }
    all->removeObjectsInArray(capitals);
    bool accepted = capitals->count() < all->count();
    float smallWidth = 0.0f;
    for (int32_t i = 0; i < all->count(); ++i) {
        QVDocxRunText* run = runAt(all, i);
        if (run->runProperties.size > kDropCapTextRatio * b->runProperties.size)
            accepted = false;
        if (run->runProperties.size < b->runProperties.size - kDropCapSizeGap)
            smallWidth += run->width;
    }
    if (smallWidth < kMinDropCapTextWidth)
        accepted = false;
    all->release();
    if (!accepted) {
        capitals->release();
        return nullptr;
    }
    return capitals;
}

bool QVDocxRunTextLine::runsAreContinuous(QVArray* runs)
{
    if (isEmpty(runs))
        return false;
    QVArray* sorted = runsSortedByOrder(runs);
    runs->removeAllObjects();
    runs->addObjectsFromArray(sorted);
    sorted->release();
    for (int32_t i = 1; i < runs->count(); ++i) {
        QVDocxRunText* a = runAt(runs, i - 1);
        if (a->textIndex + a->textSpan != runAt(runs, i)->textIndex)
            return false;
    }
    return true;
}

std::vector<QVDocxRunText*> QVDocxRunTextLine::runsOfLinesByOrder(const QVArray* lines)
{
    std::vector<OrderedRun> all;
    for (int32_t i = 0; i < qv_countOf(lines); ++i)
        addRunsOfLine(all, lineAt(lines, i));
    sortAddedRuns(all, 0);
    std::vector<QVDocxRunText*> runs;
    runs.reserve(all.size());
    for (const OrderedRun& entry : all)
        runs.push_back(entry.run);
    return runs;
}

bool QVDocxRunTextLine::linesAreContinuous(const QVArray* lines)
{
    std::vector<OrderedRun> all;
    for (int32_t i = 0; i < qv_countOf(lines); ++i)
        addRunsOfLine(all, lineAt(lines, i));
    sortAddedRuns(all, 0);
    return isTextChain(all);
}

QVArray* QVDocxRunTextLine::splitByTextContinuity() const
{
    auto* lines = new QVArray();
    if (isEmpty(runs))
        return lines;
    if (runs->count() == 1) {
        auto* line = new QVDocxRunTextLine(runs);
        lines->addObject(line);
        line->release();
        return lines;
    }
    // By painting order, each piece takes the first run left and every later
    // run that continues the text of the piece so far.
    QVArray* ordered = runsSortedByOrder(runs);
    const int32_t count = ordered->count();
    std::vector<bool> taken(static_cast<size_t>(count), false);
    auto* group = new QVArray();
    for (int32_t first = 0; first < count; ++first) {
        if (taken[static_cast<size_t>(first)])
            continue;
        QVDocxRunText* last = runAt(ordered, first);
        group->removeAllObjects();
        group->addObject(last);
        for (int32_t i = first + 1; i < count; ++i) {
            QVDocxRunText* run = runAt(ordered, i);
            if (taken[static_cast<size_t>(i)] || last->textIndex + last->textSpan != run->textIndex)
                continue;
            group->addObject(run);
            taken[static_cast<size_t>(i)] = true;
            last = run;
        }
        auto* line = new QVDocxRunTextLine(group);
        lines->addObject(line);
        line->release();
    }
    group->release();
    ordered->release();
    QVArray* sorted = linesSortedByBaseline(lines);
    lines->release();
    return sorted;
}

QVArray* QVDocxRunTextLine::linesContinuingFirst(const QVArray* lines)
{
    if (isEmpty(lines))
        return new QVArray();
    if (lines->count() == 1)
        return new QVArray(lines);
    QVArray* sorted = linesSortedByFirstOrder(lines);
    auto* result = new QVArray();
    result->addObject(sorted->objectAtIndex(0));
    // The runs of the lines taken, by order; each later line is tried with
    // them, as linesAreContinuous would try the lines together.
    std::vector<OrderedRun> taken;
    addRunsOfLine(taken, lineAt(sorted, 0));
    sortAddedRuns(taken, 0);
    std::vector<OrderedRun> trial;
    for (int32_t i = 1; i < sorted->count(); ++i) {
        trial = taken;
        addRunsOfLine(trial, lineAt(sorted, i));
        sortAddedRuns(trial, taken.size());
        if (isTextChain(trial)) {
            result->addObject(sorted->objectAtIndex(i));
            taken.swap(trial);
        }
    }
    sorted->release();
    return result;
}

QVArray* QVDocxRunTextLine::firstRowOfLines(const QVArray* lines)
{
    if (isEmpty(lines))
        return new QVArray();
    if (lines->count() == 1)
        return new QVArray(lines);
    QVArray* sorted = linesSortedByTop(lines);
    QVArray* result = firstRowOfLinesByTop(sorted);
    sorted->release();
    return result;
}

QVArray* QVDocxRunTextLine::firstRowOfLinesByTop(const QVArray* sorted)
{
    if (isEmpty(sorted))
        return new QVArray();
    auto* row = new QVArray();
    QVDocxRunTextLine* q = lineAt(sorted, 0);
    row->addObject(q);
    for (int32_t i = 1; i < sorted->count(); ++i) {
        QVDocxRunTextLine* r = lineAt(sorted, i);
        const bool rTaller = r->frame.size.height >= q->frame.size.height;
        QVDocxRunTextLine* shorter = rTaller ? q : r;
        QVDocxRunTextLine* taller = rTaller ? r : q;
        const float centre = shorter->frame.origin.y + shorter->frame.size.height * 0.5f;
        if (!(centre > taller->frame.origin.y - kRowMiddleSlack && centre < bottomOf(taller->frame) + kRowMiddleSlack))
            break;
        row->addObject(r);
        if (rTaller)
            q = r;
    }
    QVArray* result = linesSortedByBaseline(row);
    row->release();
    return result;
}

namespace {

// The measures that tell whether lines stand side by side in one row, taken
// line by line in the order of the lines, so that a row growing by a line
// adds that line's share to the measures of the lines before it.
class RowMeasures {
public:
    explicit RowMeasures(const std::vector<QVDocxRunTextLine*>& rowLines) : lines(rowLines)
    {
        for (size_t i = 0; i < lines.size(); ++i)
            addAcross(lines[i], i == 0);
        measureHeights();
    }

    // The measures of the lines with one more after them.
    RowMeasures withLine(QVDocxRunTextLine* line) const
    {
        RowMeasures grown = *this;
        grown.lines.push_back(line);
        grown.addAcross(line, grown.lines.size() == 1);
        // A new tallest line changes where the heights are measured from.
        if (!tallest || line->frame.size.height > tallest->frame.size.height)
            grown.measureHeights();
        else
            grown.addHeight(line);
        return grown;
    }

    // The lines cover at least their text's width, squeezed by the
    // narrowest line's ratio.
    bool sideBySide() const { return across.size.width > (std::max(squeeze, kMinSqueeze) - kSqueezeSlack) * textWidth; }

    // The lines share a band at least half the shortest line's height, or
    // are together taller than the row.
    bool shareRow() const
    {
        if (cut.size.height > (minHeight - kRowMiddleSlack) * 0.5f)
            return true;
        return heightSum - kRowHeightSlack > band.size.height;
    }

private:
    static QVRect acrossPage(QVRect r)
    {
        r.origin.x -= kStretch;
        r.size.width = std::max(0.0f, r.size.width + 2.0f * kStretch);
        r.size.height = std::max(0.0f, r.size.height);
        return r;
    }

    void addAcross(const QVDocxRunTextLine* line, bool first)
    {
        QVRect stretched = line->frame;
        stretched.origin.y -= kStretch;
        stretched.size.height += 2.0f * kStretch;
        across = first ? stretched : QVRectUnion(across, stretched);
        float t = 0.0f;
        for (int32_t j = 0; line->runs && j < line->runs->count(); ++j)
            t += runAt(line->runs, j)->width;
        if (t > 0.0f)
            squeeze = std::min(squeeze, line->frame.size.width / t);
        textWidth += t;
    }

    // From the tallest line (the first of the largest height), every line
    // in order.
    void measureHeights()
    {
        tallest = nullptr;
        for (QVDocxRunTextLine* line : lines)
            if (!tallest || line->frame.size.height > tallest->frame.size.height)
                tallest = line;
        if (!tallest)
            return;
        band = acrossPage(tallest->frame);
        cut = band;
        minHeight = tallest->height;
        heightSum = 0.0f;
        for (const QVDocxRunTextLine* line : lines)
            addHeight(line);
    }

    void addHeight(const QVDocxRunTextLine* line)
    {
        minHeight = std::min(minHeight, line->height);
        heightSum += line->height;
        if (line == tallest)
            return;
        const QVRect s = acrossPage(line->frame);
        band = QVRectUnion(band, s);
        cut = QVRectIntersectsRect(cut, s) ? QVRectIntersection(cut, s) : QVRect{{0, 0}, {0, 0}};
    }

    std::vector<QVDocxRunTextLine*> lines;
    // Side by side: the lines stretched up and down, the narrowest ratio of
    // a line's width to its text's, and the text's width.
    QVRect across{{0, 0}, {0, 0}};
    float squeeze = 1.0f;
    float textWidth = 0.0f;
    // One row: the lines stretched left and right, united and intersected,
    // from the tallest; the smallest and the summed line heights.
    const QVDocxRunTextLine* tallest = nullptr;
    QVRect band{{0, 0}, {0, 0}};
    QVRect cut{{0, 0}, {0, 0}};
    float minHeight = 0.0f;
    float heightSum = 0.0f;
};

std::vector<QVDocxRunTextLine*> linesOf(const QVArray* lines)
{
    std::vector<QVDocxRunTextLine*> result;
    for (int32_t i = 0; i < qv_countOf(lines); ++i)
        result.push_back(lineAt(lines, i));
    return result;
}

} // namespace

bool QVDocxRunTextLine::linesSideBySide(const QVArray* lines)
{
    if (isEmpty(lines))
        return false;
    return RowMeasures(linesOf(lines)).sideBySide();
}

bool QVDocxRunTextLine::linesShareRow(const QVArray* lines)
{
    if (isEmpty(lines))
        return false;
    return RowMeasures(linesOf(lines)).shareRow();
}

QVArray* QVDocxRunTextLine::gatherRow(const QVArray* lines, bool fromTallest, const QVArray* drawings, QVArray* ladder)
{
    if (isEmpty(lines))
        return new QVArray();
    if (lines->count() == 1)
        return new QVArray(lines);
    QVArray* sorted = linesSortedByBaseline(lines);
    QVDocxRunTextLine* seed = fromTallest ? tallestLine(sorted) : lineAt(sorted, 0);
    auto* row = new QVArray();
    row->addObject(seed);
    RowMeasures measures({seed});
    QVRect r = seed->frame;
    for (int32_t i = 0; i < sorted->count(); ++i) {
        QVDocxRunTextLine* line = lineAt(sorted, i);
        if (line == seed)
            continue;
        const QVRect grown = QVRectUnion(r, line->frame);
        const float growth = std::fabs(grown.size.height - r.size.height);
        if (!(std::max(kMinRowGrowth, line->height * 0.5f + kRowMiddleSlack) > growth))
            continue;
        RowMeasures trial = measures.withLine(line);
        if ((trial.sideBySide() || stacksScriptOnRow(row, line)) && (trial.shareRow() || marksTouchRow(row, line)) &&
            !stacksOnRow(row, line) && !stacksBesideDelimiter(row, line, drawings) &&
            !marksWordBesideSeed(sorted, seed, line)) {
            row->addObject(line);
            measures = std::move(trial);
            r = grown;
        }
    }
    sorted->release();
    if (row->count() > 1) {
        auto* apart = new QVArray();
        for (int32_t i = 0; i < row->count(); ++i)
            if (lineAt(row, i) != seed && standsApartOffBaseline(row, seed, lineAt(row, i)))
                apart->addObject(row->objectAtIndex(i));
        // Only a ladder of such labels (on kMinApartBaselines baselines or
        // more) is taken apart; a formula's few pieces stay. The rungs taken
        // apart go into `ladder`, and a row seeded by one of them parts from
        // the rungs left however few they are.
        std::vector<float> baselines;
        for (int32_t i = 0; i < apart->count(); ++i) {
            const float b = lineAt(apart, i)->baseline;
            if (std::none_of(baselines.begin(), baselines.end(),
                             [b](float other) { return std::fabs(other - b) < kSameBaseline; }))
                baselines.push_back(b);
        }
        if (apart->count() > 0 && (baselines.size() >= kMinApartBaselines || (ladder && ladder->indexOfObject(seed) >= 0))) {
            row->removeObjectsInArray(apart);
            if (ladder)
                ladder->addObjectsFromArray(apart);
        }
        apart->release();
    }
    return row;
}

bool QVDocxRunTextLine::runsOverlap(const QVArray* runs)
{
    if (!runs || runs->count() < 2)
        return false;
    auto* work = new QVArray(runs);
    auto* ordered = new QVArray();
    while (work->count() > 0) {
        QVDocxRunText* run = leftmostRun(work);
        ordered->addObject(run);
        work->removeObject(run);
    }
    work->release();
    float smallest = 0.0f;
    float tolerance = runAt(ordered, 0)->emWidth();
    for (int32_t i = 1; i < ordered->count(); ++i) {
        QVDocxRunText* left = runAt(ordered, i - 1);
        QVDocxRunText* right = runAt(ordered, i);
        const float gap = right->leftX() - left->rightX();
        if (gap < smallest) {
            smallest = gap;
            tolerance = std::min(left->emWidth(), right->emWidth());
        }
    }
    ordered->release();
    return smallest < -tolerance;
}

bool QVDocxRunTextLine::isDelimiterText(const QVString* text)
{
    return text && text->bytes && qv_utf8_onlySigns(text->bytes, text->length, isDelimiterSign);
}

bool QVDocxRunTextLine::hasSuperscriptSubscript(const QVArray* lines)
{
    if (!lines || lines->count() < 2)
        return false;
    const QVArray* firstRuns = lineAt(lines, 0)->runs;
    for (int32_t i = 0; firstRuns && i < firstRuns->count(); ++i)
        if (runAt(firstRuns, i)->isOCR)
            return false;
    const QVRect u = unionFrameOfLines(lines);
    float w = 0.0f;
    float shortest = lineAt(lines, 0)->frame.size.height;
    for (int32_t i = 0; i < lines->count(); ++i) {
        w += lineAt(lines, i)->frame.size.width;
        shortest = std::min(shortest, lineAt(lines, i)->frame.size.height);
    }
    if (u.size.width - w > kMaxUncoveredWidth)
        return false;
    // A group no taller than its shortest line and a third is one line, not
    // a line with raised or lowered text.
    if (shortest > 0.0f && u.size.height < shortest * kMinGroupHeightRatio)
        return false;
    QVDocxRunTextLine* t = tallestLine(lines);
    const float c = std::max(kMinBaselineShift, kBaselineShiftRatio * t->height);
    bool found = false;
    for (int32_t i = 0; i < lines->count() && !found; ++i) {
        QVDocxRunTextLine* line = lineAt(lines, i);
        found = line->height > 0.0f && t->height / line->height > kRaisedHeightRatio
            && std::fabs(line->baseline - t->baseline) > c;
    }
    if (!found)
        return false;
    QVArray* all = runsOfLines(lines);
    const bool overlap = runsOverlap(all);
    all->release();
    return !overlap;
}

void QVDocxRunTextLine::applySuperscriptSubscript(const QVArray* lines)
{
    if (!lines || lines->count() < 2)
        return;
    const QVArray* firstRuns = lineAt(lines, 0)->runs;
    for (int32_t i = 0; firstRuns && i < firstRuns->count(); ++i)
        if (runAt(firstRuns, i)->isOCR)
            return;
    QVDocxRunTextLine* t = tallestLine(lines);
    if (isEmpty(t->runs))
        return;
    const float reference = runAt(t->runs, 0)->runProperties.size;
    for (int32_t i = 0; i < lines->count(); ++i) {
        QVDocxRunTextLine* line = lineAt(lines, i);
        if (line == t || !(line->height - t->height < -kMinRaisedHeightGap)
            || !(std::fabs(t->baseline - line->baseline) > kMinRaisedBaselineShift))
            continue;
        float size = reference;
        if (t->height / kScaledSizeDivisor > line->height && t->height > 0.0f)
            size = std::ceil(line->height / t->height * reference);
        for (int32_t j = 0; line->runs && j < line->runs->count(); ++j) {
            QVDocxRunText* run = runAt(line->runs, j);
            run->runProperties.size = size;
            run->runProperties.sizeCs = size;
            run->runProperties.vertAlign = line->baseline > t->baseline ? kQVDocxSubscript : kQVDocxSuperscript;
            run->setBaselineY(t->baseline);
        }
    }
}

} // namespace qv
