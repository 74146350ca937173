// Spacing and merging of the paragraphs of a section's columns.
#include "convert/QVPDFOptions.h"
#include "foundation/QVArray.h"
#include "foundation/QVCString.h"
#include "foundation/QVCharacterSet.h"
#include "foundation/QVString.h"
#include "foundation/QVWordGap.h"
#include "layout/paragraphs/QVDocxParagraph.h"
#include "layout/runs/QVDocxRunPath.h"
#include "layout/runs/QVDocxRunTextLine.h"
#include "layout/runs/QVDocxSharedContext.h"
#include "layout/sections/QVDocxPage.h"
#include "layout/sections/QVDocxPageSection.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace qv {

namespace {

QVDocxParagraph* paragraphAt(const QVArray* paragraphs, int32_t index)
{
    return static_cast<QVDocxParagraph*>(paragraphs->objectAtIndex(index));
}

QVDocxRunTextLine* firstLine(const QVDocxParagraph* paragraph)
{
    if (!paragraph || qv_countOf(paragraph->textLines) == 0)
        return nullptr;
    return static_cast<QVDocxRunTextLine*>(paragraph->textLines->objectAtIndex(0));
}

std::string textOf(const QVDocxRunTextLine* line)
{
    if (!line || !line->text || !line->text->bytes || line->text->length <= 0)
        return std::string();
    return std::string(line->text->bytes, static_cast<size_t>(line->text->length));
}

bool isBlank(const QVDocxParagraph* paragraph)
{
    const QVDocxRunTextLine* line = firstLine(paragraph);
    if (!line || !line->text || !line->text->bytes)
        return true;
    return qv_utf8_length(line->text->bytes) == 0 || line->text->isWhitespaceOnly();
}

int32_t characterCount(const std::string& text)
{
    return text.empty() ? 0 : qv_utf8_length(text.c_str());
}

// The code point at `at` and its length in bytes (at least 1).
char32_t decodeAt(const std::string& text, size_t at, size_t* length)
{
    uint32_t value = 0;
    const int used = qv_utf8_decode(reinterpret_cast<const unsigned char*>(text.data()) + at,
                                    static_cast<int>(text.size() - at), &value);
    *length = used > 0 ? static_cast<size_t>(used) : 1;
    return value;
}

// The first and last characters as byte ranges of `text`.
std::string firstCharacter(const std::string& text)
{
    if (text.empty())
        return std::string();
    size_t length = 0;
    decodeAt(text, 0, &length);
    return text.substr(0, length);
}

std::string lastCharacter(const std::string& text)
{
    if (text.empty())
        return std::string();
    size_t at = text.size() - 1;
    while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80)
        --at;
    return text.substr(at);
}

char32_t codePoint(const std::string& character)
{
    if (character.empty())
        return 0;
    size_t length = 0;
    return decodeAt(character, 0, &length);
}

std::u32string codePoints(const std::string& text)
{
    std::u32string result;
    for (size_t at = 0; at < text.size();) {
        size_t length = 0;
        result.push_back(decodeAt(text, at, &length));
        at += length;
    }
    return result;
}

bool endsWithColon(const std::string& text)
{
    const std::string last = lastCharacter(text);
    return last == ":" || last == "\xEF\xBC\x9A"; // full-width colon
}

// The characters that mark a list item when they start a line. Built once;
// the initialisation of a local static is safe across page workers.
const std::set<char32_t>& listMarkers()
{
    static const std::set<char32_t> markers = [] {
        std::set<char32_t> set;
        for (char32_t c : codePoints(" #|\xE2\x86\x92\xE2\x86\x90<=>\xE2\x80\xA2\xE2\x97\xA6\xE2\x98\x86\xE2\x98\x85"
                                     "\xE2\x9C\xB1\xE2\x9C\xB2\xE2\x9C\xB3\xE2\x9C\xB4\xE2\x9D\x89\xE2\x80\xBB\xC2\xA7"
                                     "\xC2\xB6\xE2\x80\xA0\xE2\x80\xA1.\xE2\x97\x8B\xEF\xBC\xA0\xE2\x9E\xBD\xE2\x9E\xA2"
                                     "\xC2\xB7\xE3\x83\xBB\xE2\x99\xA6\xE2\x97\x86\xE2\x97\x8F\xE2\x97\x8A\xE2\x97\x87"
                                     "\xE2\x80\xA3\xE2\x87\x92\xE2\x80\xBA\xE2\x9C\x93\xC3\x97\xE2\x9C\x97\xE2\x88\x9A"
                                     "\xE2\x96\xA1"))
            set.insert(c);
        auto range = [&set](char32_t first, char32_t last) {
            for (char32_t c = first; c <= last; ++c)
                set.insert(c);
        };
        range(0x2460, 0x246A); // circled digits 1 to 11
        range(0x2488, 0x2491); // digits with full stop
        range(0x24F5, 0x24FE); // double-circled digits
        range(0x3220, 0x3229); // parenthesised ideographs
        range(0x24B6, 0x24CF); // circled capital letters
        range(0x2160, 0x216B); // Roman numerals
        for (char32_t c : {0xF06C, 0xF076, 0xF0D8, 0xF097, 0xF06E, 0xF075, 0xF052})
            set.insert(c); // bullets of symbol fonts
        return set;
    }();
    return markers;
}

bool containsAnyOf(const std::string& text, const char* characters)
{
    const std::u32string wanted = codePoints(characters);
    for (char32_t c : codePoints(text))
        if (wanted.find(c) != std::u32string::npos)
            return true;
    return false;
}

// Dots set one space apart (". . . ."), as typesetters draw the leaders of
// a table of contents: this many in a row. A row of just this many with
// words of a sentence after it (two words or more, one with a letter) is an
// ellipsis and its full stop; a leader runs on to its page number alone.
constexpr int32_t kMinSpacedLeaderDots = 4;

bool wordsGoOn(const std::string& text, size_t from)
{
    int32_t words = 0;
    bool letter = false;
    bool inWord = false;
    for (size_t i = from; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == ' ' || c == '\t') {
            inWord = false;
            continue;
        }
        if (!inWord)
            ++words;
        inWord = true;
        letter = letter || std::isalpha(c);
    }
    return words >= 2 && letter;
}

bool hasSpacedDots(const std::string& text)
{
    int32_t dots = 0;
    int32_t blanks = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
        const char c = i < text.size() ? text[i] : '\0';
        if (c == '.') {
            ++dots;
            blanks = 0;
        } else if ((c == ' ' || c == '\t') && dots > 0 && blanks == 0) {
            ++blanks;
        } else {
            if (dots > kMinSpacedLeaderDots || (dots == kMinSpacedLeaderDots && !wordsGoOn(text, i)))
                return true;
            dots = 0;
            blanks = 0;
        }
    }
    return false;
}

bool hasLeaders(const std::string& text, int32_t count, bool withEllipsis)
{
    if (count >= 4 && (text.find("....") != std::string::npos || hasSpacedDots(text)))
        return true;
    if (count >= 8 && text.find("\xC2\xB7\xC2\xB7\xC2\xB7\xC2\xB7") != std::string::npos)
        return true;
    return withEllipsis && count >= 3 && text.find("\xE2\x80\xA6") != std::string::npos;
}

// Whether most of a line's letters and digits (of all its visible
// characters when it has none) are set in a fixed-pitch face.
bool isFixedPitchLine(const QVDocxRunTextLine* line)
{
    int32_t fixed[2] = {0, 0};
    int32_t total[2] = {0, 0};
    for (int32_t i = 0; line && i < qv_countOf(line->runs); ++i) {
        auto* run = static_cast<QVDocxRunText*>(line->runs->objectAtIndex(i));
        if (!run->isMemberOfClass(typeid(QVDocxRunText)) || !run->text || !run->text->bytes)
            continue;
        const std::string text(run->text->bytes, static_cast<size_t>(run->text->length));
        for (size_t at = 0; at < text.size();) {
            size_t length = 0;
            const char32_t c = decodeAt(text, at, &length);
            at += length;
            if (c <= ' ')
                continue;
            const int kind = c < 0x80 && !std::isalnum(static_cast<int>(c)) ? 1 : 0;
            ++total[kind];
            if (run->runProperties.fixedPitch)
                ++fixed[kind];
        }
    }
    const int kind = total[0] > 0 ? 0 : 1;
    return total[kind] > 0 && 2 * fixed[kind] > total[kind];
}

// Whether a line's visible text is set in a fixed-pitch face throughout
// (a line of code), in none (prose), or in both (prose with inline code).
enum class PitchKind { None, Mixed, All };

// Whether a line's visible text is tracked throughout (its letters spaced
// wider than an eighth of an em: QVLetterSpacing::isSpacingAlong), in no
// run, or in some.
enum class TrackingKind { None, Mixed, All };

TrackingKind trackingKindOf(const QVDocxRunTextLine* line)
{
    bool tracked = false;
    bool plain = false;
    for (int32_t i = 0; line && i < qv_countOf(line->runs) && !(tracked && plain); ++i) {
        auto* run = static_cast<QVDocxRunText*>(line->runs->objectAtIndex(i));
        if (!run->isMemberOfClass(typeid(QVDocxRunText)) || !run->text)
            continue;
        const float spacing = run->pdfLetterSpacing;
        const bool isTracked = spacing > 0.0f && !QVLetterSpacing::isSpacingAlong(spacing, run->runProperties.size);
        // A run of a kind already seen changes nothing, blank or not.
        if ((isTracked ? tracked : plain) || run->text->isWhitespaceOnly())
            continue;
        (isTracked ? tracked : plain) = true;
    }
    return tracked && plain ? TrackingKind::Mixed : tracked ? TrackingKind::All : TrackingKind::None;
}

// Faces of Chinese, Japanese and Korean text set Latin letters in cells of
// one width too; their lines are prose, not code.
bool isCJKFace(const char* face)
{
    if (!face)
        return false;
    for (const char* c = face; *c; ++c)
        if (static_cast<unsigned char>(*c) >= 0x80)
            return true;
    for (const char* word : {"Sim", "Song", "Hei", "Ming", "Kai", "Fang", "Mincho", "Gothic", "Batang", "Gulim",
                             "Dotum", "Gungsuh", "Meiryo", "CJK", "Source Han", "WenQuanYi", "Sarasa"})
        if (std::strstr(face, word))
            return true;
    return false;
}

// A line's kind leaves out a number opening it before more text: a
// listing's line number, in whatever face, heads a line of code.
PitchKind pitchKindOf(const QVDocxRunTextLine* line)
{
    bool fixed = false;
    bool proportional = false;
    // The kind of a number opening the line, counted only where nothing
    // else follows it.
    bool* number = nullptr;
    bool opening = true;
    for (int32_t i = 0; line && i < qv_countOf(line->runs); ++i) {
        auto* run = static_cast<QVDocxRunText*>(line->runs->objectAtIndex(i));
        if (!run->isMemberOfClass(typeid(QVDocxRunText)) || !run->text || !run->text->bytes)
            continue;
        const char* bytes = run->text->bytes;
        const char* end = bytes + run->text->length;
        if (std::none_of(bytes, end, [](char c) { return c != ' ' && c != '\t'; }))
            continue;
        bool& kind = run->runProperties.fixedPitch && !isCJKFace(run->runProperties.fontNames[0]) ? fixed : proportional;
        if (opening && std::all_of(bytes, end, [](char c) {
                return c == ' ' || c == '\t' || std::isdigit(static_cast<unsigned char>(c));
            })) {
            number = &kind;
        } else {
            kind = true;
        }
        opening = false;
    }
    if (number && !fixed && !proportional)
        *number = true;
    return fixed && proportional ? PitchKind::Mixed : fixed ? PitchKind::All : PitchKind::None;
}

// A line of fixed-pitch text whose words stand more than this many
// character cells apart is laid out by hand (a listing, a table of
// figures), not wrapped.
constexpr float kPreformattedGapCells = 1.5f;

bool isPreformattedLine(const QVDocxRunTextLine* line)
{
    if (!isFixedPitchLine(line))
        return false;
    const std::string text = textOf(line);
    const size_t start = text.find_first_not_of(' ');
    if (start != std::string::npos && text.find("  ", start) != std::string::npos
        && text.find_last_not_of(' ') > text.find("  ", start))
        return true;
    for (int32_t i = 1; i < qv_countOf(line->runs); ++i) {
        auto* before = static_cast<QVDocxRunText*>(line->runs->objectAtIndex(i - 1));
        auto* run = static_cast<QVDocxRunText*>(line->runs->objectAtIndex(i));
        if (!before->isMemberOfClass(typeid(QVDocxRunText)) || !before->runProperties.fixedPitch)
            continue;
        const float cell = before->characterCount() > 0
            ? before->width / static_cast<float>(before->characterCount())
            : before->pdfSpaceWidth;
        if (cell > 0.0f && run->leftX() - before->rightX() > kPreformattedGapCells * cell)
            return true;
    }
    return false;
}

// Whether `x` is where a run of the line after its first begins: the text
// after a list marker, where the lines below a hanging first line start.
bool startsARunOf(const QVDocxRunTextLine* line, float x, float tolerance)
{
    for (int32_t i = 1; line && i < qv_countOf(line->runs); ++i)
        if (std::fabs(static_cast<QVDocxRun*>(line->runs->objectAtIndex(i))->leftX() - x) <= tolerance)
            return true;
    return false;
}

float left(const QVRect& r) { return r.origin.x; }
float right(const QVRect& r) { return r.origin.x + r.size.width; }
float middle(const QVRect& r) { return r.origin.x + r.size.width * 0.5f; }

float floorToTwips(float value) { return std::floor(value * 20.0f) / 20.0f; }

// Two lines' edges meet within a tenth of the first line's height, at least
// this many points.
constexpr float kMinEdgeTolerance = 1.0f;
constexpr float kEdgeToleranceHeightDivisor = 10.0f;

float edgeTolerance(float height) { return std::max(kMinEdgeTolerance, height / kEdgeToleranceHeightDivisor); }

// Whether two of the first lines of the paragraphs end at the furthest
// right end among them (within the edge tolerance): a block of justified
// lines, which may stand indented in its column. Lines of a fixed-pitch
// face do not count: lines of code often end together by chance.
bool sharesRightEdge(const QVArray* paragraphs)
{
    std::vector<const QVDocxRunTextLine*> lines;
    for (int32_t i = 0; i < qv_countOf(paragraphs); ++i) {
        const QVDocxRunTextLine* line = firstLine(static_cast<QVDocxParagraph*>(paragraphs->objectAtIndex(i)));
        if (line && !isFixedPitchLine(line))
            lines.push_back(line);
    }
    float furthest = 0.0f;
    for (const QVDocxRunTextLine* line : lines)
        furthest = std::max(furthest, right(line->frame));
    int32_t reaching = 0;
    for (const QVDocxRunTextLine* line : lines)
        reaching += right(line->frame) >= furthest - edgeTolerance(line->frame.size.height) ? 1 : 0;
    return reaching >= 2;
}

// Merging lines into paragraphs. A line whose words stand apart by more than
// this many times its height, or this many points, is a row of a table or a
// list of items, and starts no paragraph.
constexpr float kMaxWordGapLineRatio = 3.7f;
constexpr float kMaxWordGap = 120.0f;
// A line with a tab gap wider than twice its paragraph's height (at least
// this many points) ends the paragraph above.
constexpr float kWideTabHeightRatio = 2.0f;
constexpr float kMinWideTab = 24.0f;
// Lines of one paragraph differ in height by at most this share.
constexpr float kMaxHeightChangeRatio = 0.2f;
// Their baselines step by the first step, within this many points.
constexpr float kPitchTolerance = 2.0f;
// The second line of a left-aligned paragraph may start this many times its
// height left of the first (a first-line indent).
constexpr float kMaxFirstIndentLineRatio = 4.1f;
// A group of two whose second line starts more than this many points right
// of the first is two paragraphs.
constexpr float kIndentSlack = 1.0f;
// Runs of two lines have one size when their sizes differ by at most this
// many points.
constexpr float kSameSizeTolerance = 1.0f;
// Paragraphs merged must together be at least this many times wider than
// high, and this many points wide.
constexpr float kMinMergedWidthRatio = 3.0f;
constexpr float kMinMergedWidth = 15.0f;

// Justification of two lines from their edges. Lines that end together
// where the first starts further in are left-aligned with a first-line
// indent when the first starts in the left half of the two lines (the
// frame's half would make right-aligned text of every paragraph that
// stands in the right half of a wide frame, as a column beside a figure
// does).
int32_t alignmentOfTwo(const QVRect& a, const QVRect& b)
{
    const float tol = edgeTolerance(a.size.height);
    auto near = [tol](float x, float y) { return std::fabs(x - y) < tol; };
    if (near(left(a), left(b)))
        return near(right(a), right(b)) ? kQVDocxJustifyBoth : kQVDocxJustifyLeft;
    if (near(right(a), right(b)))
        return (a.origin.x > b.origin.x && a.origin.x < middle(QVRectUnion(a, b))) ? kQVDocxJustifyLeft
                                                                                   : kQVDocxJustifyRight;
    return near(middle(a), middle(b)) ? kQVDocxJustifyCenter : kQVDocxJustifyLeft;
}

QVArray* withCandidate(const QVArray* group, QVDocxParagraph* candidate)
{
    auto* trial = new QVArray(group);
    trial->addObject(candidate);
    return trial;
}

bool sizesMatch(const QVDocxParagraph* current, const QVDocxParagraph* previous)
{
    QVArray* currentRuns = current->allRuns();
    QVArray* previousRuns = previous->allRuns();
    for (int32_t i = 0; i < currentRuns->count(); ++i) {
        const float size = static_cast<QVDocxRun*>(currentRuns->objectAtIndex(i))->runProperties.size;
        for (int32_t j = 0; j < previousRuns->count(); ++j)
            if (std::fabs(size - static_cast<QVDocxRun*>(previousRuns->objectAtIndex(j))->runProperties.size) <= kSameSizeTolerance)
                return true;
    }
    return false;
}

// A line's main row: its runs on the baseline that carries the widest share
// of its text, within kMainRowTolerance points, when that share is at least
// kMinMainRowShare of the line's width of text; else the whole line (a
// formula whose parts stand at several heights). Letters set a little above
// or below the row (the lowered E of a TeX logo, a footnote mark) leave its
// baseline and height, by which lines are stepped and compared, as they are.
constexpr float kMainRowTolerance = 1.0f;
constexpr float kMinMainRowShare = 0.8f;

struct MainRow {
    float baseline = 0.0f;
    float height = 0.0f;
};

MainRow mainRowOf(const QVDocxRunTextLine* line)
{
    const int32_t count = qv_countOf(line->runs);
    // The line's text runs, in order, with what the measure reads of them.
    struct TextRun {
        float baseline;
        float width;
        QVRect frame;
    };
    std::vector<TextRun> texts;
    texts.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        auto* run = static_cast<QVDocxRun*>(line->runs->objectAtIndex(i));
        if (run->isMemberOfClass(typeid(QVDocxRunText)))
            texts.push_back({run->baselineY(), std::max(0.0f, run->rightX() - run->leftX()), run->geometry.frame});
    }
    const MainRow whole{line->baseline, line->frame.size.height};
    MainRow row = whole;
    float widest = -1.0f;
    float total = 0.0f;
    // A run on the very baseline of an earlier one has its row, and so no
    // wider a share: the rows of a line's few baselines are measured, not
    // one per run.
    std::vector<float> measured;
    for (const TextRun& run : texts) {
        total += run.width;
        if (std::find(measured.begin(), measured.end(), run.baseline) != measured.end())
            continue;
        measured.push_back(run.baseline);
        float width = 0.0f;
        QVRect frame = run.frame;
        float lowest = run.baseline;
        for (const TextRun& other : texts) {
            if (std::fabs(other.baseline - run.baseline) > kMainRowTolerance)
                continue;
            width += other.width;
            frame = QVRectUnion(frame, other.frame);
            lowest = std::max(lowest, other.baseline);
        }
        if (width > widest) {
            widest = width;
            row = MainRow{lowest, frame.size.height};
        }
    }
    return widest >= kMinMainRowShare * total ? row : whole;
}

// Whether a line can open a paragraph of several lines: two characters or
// more, no words standing apart as in a table row, no leaders, no colon at
// its end (a heading of what follows).
bool opensParagraph(const QVDocxRunTextLine* line)
{
    const std::string text = textOf(line);
    const int32_t count = characterCount(text);
    if (count < 2)
        return false;
    if (qv_countOf(line->runs) >= 3) {
        float widest = 0.0f;
        for (int32_t i = 1; i < line->runs->count(); ++i) {
            auto* before = static_cast<QVDocxRun*>(line->runs->objectAtIndex(i - 1));
            auto* run = static_cast<QVDocxRun*>(line->runs->objectAtIndex(i));
            widest = std::max(widest, std::max(0.0f, run->leftX() - before->rightX()));
        }
        if (widest > kMaxWordGapLineRatio * line->frame.size.height || widest > kMaxWordGap)
            return false;
    }
    return !hasLeaders(text, count, false) && !endsWithColon(text) && !isPreformattedLine(line);
}

// Whether the line ends in a word broken at its end (or a compound's first
// half) that the next line goes on with: no paragraph ends there.
bool goesOnInto(const QVDocxRunTextLine* line, const QVDocxRunTextLine* next)
{
    if (!line || !next)
        return false;
    // Only lines that end in a hyphen are looked at closer.
    const std::string text = textOf(line);
    const std::string last = lastCharacter(text);
    if (last != "-" && last != "\xE2\x80\x90" && last != "\xC2\xAD")
        return false;
    return QVDocxPageSection::lineEndHyphen(text, textOf(next), std::string()) != kQVDocxNoLineEndHyphen;
}

// A gap a paragraph of one line sets as a tab: wider than its word spaces
// and than the line's other word gaps, set by hand.
struct HandSetGap {
    float position;
    float width;
};

std::vector<HandSetGap> handSetGaps(const QVDocxParagraph* paragraph)
{
    std::vector<HandSetGap> gaps;
    QVArray* tabs = paragraph->tabRuns();
    for (int32_t t = 0; t < tabs->count(); ++t) {
        const auto* tab = static_cast<QVDocxRunTab*>(tabs->objectAtIndex(t));
        gaps.push_back({tab->position, tab->gapWidth});
    }
    tabs->release();
    return gaps;
}

// One gap set by hand stands out of its line when it is this many times
// as wide as each other gap of the line set so.
constexpr float kStandingOutGapRatio = 1.3f;

bool standsOut(const std::vector<HandSetGap>& gaps, const HandSetGap& gap)
{
    for (const HandSetGap& other : gaps)
        if (&other != &gap && gap.width < kStandingOutGapRatio * other.width)
            return false;
    return true;
}

// Whether two lines are rows whose gaps set by hand stand at one place: two
// such places (a table's columns), or one whose gap stands out of those of
// both lines (a formula and its condition, an item's label and its text).
// A loose justified line whose few word gaps all read as set by hand has
// none that stands out, and one of them meets a gap of the next line by
// chance.
bool rowsOfColumns(const QVDocxParagraph* current, const QVDocxParagraph* previous, float tolerance)
{
    const std::vector<HandSetGap> here = handSetGaps(current);
    const std::vector<HandSetGap> above = handSetGaps(previous);
    int32_t aligned = 0;
    bool alone = false;
    for (const HandSetGap& h : here) {
        for (const HandSetGap& a : above) {
            if (std::fabs(h.position - a.position) > tolerance)
                continue;
            ++aligned;
            alone = alone || (standsOut(here, h) && standsOut(above, a));
            break;
        }
    }
    return aligned >= 2 || alone;
}

// A frame drawn around lines stands at most this many line heights left of
// where they start: a box of their own, not a border around the page.
constexpr float kMaxFramePaddingLineRatio = 1.5f;

// Whether one drawn frame stands around both lines: a stroked rectangle
// holding them, or upright rules on either side running their whole
// height (TeX's boxes draw their sides as rules), the left one close to
// where they start.
bool framedTogether(const QVArray* drawings, const QVRect& a, const QVRect& b)
{
    const QVRect lines = QVRectUnion(a, b);
    const float slack = kMinEdgeTolerance;
    const float padding = kMaxFramePaddingLineRatio * std::max(a.size.height, b.size.height);
    const float top = lines.origin.y + slack;
    const float bottom = lines.origin.y + lines.size.height - slack;
    bool leftSide = false;
    bool rightSide = false;
    for (int32_t i = 0; i < qv_countOf(drawings); ++i) {
        QVObject* object = drawings->objectAtIndex(i);
        if (!object->isMemberOfClass(typeid(QVDocxRunPath)))
            continue;
        auto* path = static_cast<QVDocxRunPath*>(object);
        const QVRect f = path->frame();
        if (path->fromAnnotation || !path->isVisible() || f.origin.y > top || f.origin.y + f.size.height < bottom)
            continue;
        const float leftPadding = left(lines) - left(f);
        if (path->kind == QVDocxRunPath::kRectangle && path->info && path->info->stroked && leftPadding >= -slack
            && leftPadding <= padding && right(f) >= right(lines) - slack)
            return true;
        if (path->kind != QVDocxRunPath::kVerticalLine)
            continue;
        leftSide = leftSide || (leftPadding >= -slack && leftPadding <= padding);
        rightSide = rightSide || left(f) >= right(lines) - slack;
    }
    return leftSide && rightSide;
}

// Whether a paragraph cannot continue the one above: a tab gap wider than
// the paragraph is high, lines of another height, a symbol font, a list
// marker or bullet, leaders, no runs, runs of other sizes, or text of the
// other kind of face (fixed pitch or not) or laid out by hand. A line that
// goes on with the word the line above broke at its end continues it
// whatever gaps, dashes or dots it holds further on (a justified line's
// wide word gaps, a dash or an ellipsis of the sentence).
bool startsNewParagraph(const QVDocxParagraph* current, const QVDocxRunTextLine* line,
                        const QVDocxParagraph* previous, const QVDocxRunTextLine* previousLine,
                        const QVArray* drawings)
{
    const bool continuesWord = goesOnInto(previousLine, line);
    const float limit = current->contentFrame.size.height > kMinWideTab
        ? kWideTabHeightRatio * current->contentFrame.size.height
        : kMinWideTab;
    QVArray* tabs = current->tabRuns();
    bool wideTab = false;
    for (int32_t t = 0; t < tabs->count() && !wideTab; ++t)
        wideTab = static_cast<QVDocxRunTab*>(tabs->objectAtIndex(t))->gapWidth > limit;
    tabs->release();
    if (wideTab && !continuesWord)
        return true;
    // Gaps set by hand: two lines whose gaps stand at one place are rows
    // (a display of cases, a table set as text), and lines in a frame of
    // their own with such a gap a listing's (a manual boxes an
    // environment's syntax so): each stays a line, however their ends
    // happen to meet.
    if (!continuesWord && rowsOfColumns(current, previous, edgeTolerance(previousLine->frame.size.height)))
        return true;
    if (!continuesWord && (!handSetGaps(current).empty() || !handSetGaps(previous).empty())
        && framedTogether(drawings, previousLine->frame, line->frame))
        return true;
    // Of another height by the whole line and by its main row both: a
    // lowered letter makes the first taller, a tall sign on the main row
    // of a formula the second.
    auto differ = [](float height, float previousHeight) {
        return std::fabs(height - previousHeight) > kMaxHeightChangeRatio * previousHeight;
    };
    if (differ(line->frame.size.height, previousLine->frame.size.height)
        && differ(mainRowOf(line).height, mainRowOf(previousLine).height))
        return true;
    if (qv_countOf(line->runs) > 0) {
        const char* font = static_cast<QVDocxRun*>(line->runs->objectAtIndex(0))->runProperties.fontNames[0];
        bool symbolFont = false;
        for (const char* name : {"Symbol", "Wingdings", "Webdings", "Dingbats", "Marlett"})
            symbolFont = symbolFont || std::strstr(font, name) != nullptr;
        if (symbolFont)
            return true;
    }
    const std::string text = textOf(line);
    const int32_t count = characterCount(text);
    if (containsAnyOf(text, "\xE2\x80\x93\xC2\xB7\xE2\x80\xA2\xE2\x98\x85\xE2\x98\x86\xE2\x99\xA6\xE2\x97\x86"
                            "\xE2\x97\x8A\xE2\x97\x87\xE2\x80\xA3\xE2\x87\x92\xE2\x9E\xA2"
                            "\xE2\x96\xA1\xE2\x88\x9A\xE2\x97\x87\xE2\x97\xBC")
        && !continuesWord)
        return true;
    if (!text.empty() && listMarkers().count(codePoint(firstCharacter(text))) > 0)
        return true;
    if (text.rfind("o ", 0) == 0)
        return true;
    if (hasLeaders(text, count, true) && !continuesWord)
        return true;
    if (qv_countOf(current->allRuns()) == 0 || !sizesMatch(current, previous))
        return true;
    // A line of code under prose, or prose under a line of code: the
    // listing and the text around it are paragraphs of their own, however
    // close they stand.
    const PitchKind kind = pitchKindOf(line);
    const PitchKind previousKind = pitchKindOf(previousLine);
    if ((kind == PitchKind::All && previousKind == PitchKind::None)
        || (kind == PitchKind::None && previousKind == PitchKind::All))
        return true;
    // Tracked print (a heading, a line spaced out) and plain print under or
    // over it are lines of their own: the tracked line is the widest of
    // its words and seems to fill the column.
    if (!continuesWord) {
        const TrackingKind tracking = trackingKindOf(line);
        if (tracking != TrackingKind::Mixed &&
            trackingKindOf(previousLine) == (tracking == TrackingKind::All ? TrackingKind::None : TrackingKind::All))
            return true;
    }
    return isPreformattedLine(line);
}

// The column's right edge as its lines of text reach it: the second
// furthest right end of a line, so that one line set out into the margin
// (a long formula or address) does not move it; the furthest with fewer
// than three lines. Lines of leaders and of a tab are left out. A tracked
// line is set out to the measure, never into the margin: the column
// reaches at least its end. Zero for no line.
float columnRightEdge(const QVArray* paragraphs)
{
    float edges[2] = {0.0f, 0.0f};
    float tracked = 0.0f;
    int32_t lines = 0;
    for (int32_t i = 0; i < qv_countOf(paragraphs); ++i) {
        QVObject* object = paragraphs->objectAtIndex(i);
        if (!object->isMemberOfClass(typeid(QVDocxParagraph)))
            continue;
        auto* paragraph = static_cast<QVDocxParagraph*>(object);
        for (int32_t k = 0; k < qv_countOf(paragraph->textLines); ++k) {
            auto* line = static_cast<QVDocxRunTextLine*>(paragraph->textLines->objectAtIndex(k));
            const std::string text = textOf(line);
            if (text.empty() || text.find('\t') != std::string::npos || hasLeaders(text, characterCount(text), true))
                continue;
            const float edge = right(line->frame);
            if (trackingKindOf(line) == TrackingKind::All)
                tracked = std::max(tracked, edge);
            ++lines;
            if (edge > edges[0]) {
                edges[1] = edges[0];
                edges[0] = edge;
            } else if (edge > edges[1]) {
                edges[1] = edge;
            }
        }
    }
    return std::max(tracked, lines >= 3 ? edges[1] : edges[0]);
}

} // namespace

void QVDocxPageSection::finishColumns()
{
    if (qv_countOf(leadingSpacers) > 1)
        balanceLineSpacing(leadingSpacers);
    for (int32_t c = 0; c < qv_countOf(columns); ++c) {
        auto* column = static_cast<QVArray*>(columns->objectAtIndex(c));
        if (qv_countOf(column) > 1)
            balanceLineSpacing(column);
    }
    if (qv_countOf(columns) > 0) {
        QVArray* joined = joinParagraphSpacing();
        qv_release(columns);
        columns = joined;
    }
    const QVDocxSharedContext* context = QVDocxSharedContext::sharedContext();
    const bool merge = context && context->options && context->options->wordOptions
        && context->options->wordOptions->isMergeParagraph;
    if (!merge)
        return;
    // The section's text, line by line: where it writes a compound with its
    // hyphen, a line ending in that compound's first half keeps the hyphen.
    std::string text;
    for (int32_t c = 0; c < qv_countOf(columns); ++c) {
        auto* column = static_cast<QVArray*>(columns->objectAtIndex(c));
        for (int32_t i = 0; i < column->count(); ++i) {
            if (!column->objectAtIndex(i)->isMemberOfClass(typeid(QVDocxParagraph)))
                continue;
            auto* paragraph = paragraphAt(column, i);
            for (int32_t k = 0; k < qv_countOf(paragraph->textLines); ++k)
                text += textOf(static_cast<QVDocxRunTextLine*>(paragraph->textLines->objectAtIndex(k))) + "\n";
        }
    }
    auto* rebuilt = new QVArray();
    for (int32_t c = 0; c < qv_countOf(columns); ++c) {
        auto* work = new QVArray(static_cast<QVArray*>(columns->objectAtIndex(c)));
        const float right = columnRightEdge(work);
        // What each line stands on: a paragraph keeps to one box (a slide's
        // block, its title bar), however well the next line would go on.
        std::vector<const void*> grounds;
        for (int32_t i = 0; i < work->count(); ++i) {
            QVObject* object = work->objectAtIndex(i);
            if (!object->isMemberOfClass(typeid(QVDocxParagraph)))
                grounds.push_back(object);
            else
                grounds.push_back(page ? page->groundOf(firstLine(paragraphAt(work, i))) : nullptr);
        }
        auto* column = new QVArray();
        while (work->count() > 0) {
            int32_t justification = kQVDocxJustifyLeft;
            int32_t sameGround = 1;
            while (sameGround < work->count() && grounds[static_cast<size_t>(sameGround)] == grounds.front())
                ++sameGround;
            QVArray* candidates = work;
            if (sameGround < work->count()) {
                candidates = new QVArray();
                for (int32_t i = 0; i < sameGround; ++i)
                    candidates->addObject(work->objectAtIndex(i));
            } else {
                work->retain();
            }
            // A cell's lines are joined only where the one above was too full
            // for the next word within the cell.
            QVArray* group = boxKind == kQVDocxTableCellContent
                ? selectMergeGroup(candidates, &justification, &contentFrame)
                : selectMergeGroup(candidates, &justification, nullptr, right, page ? page->pathRuns : nullptr);
            candidates->release();
            QVDocxParagraph* merged = mergeParagraphs(group, justification, &text);
            column->addObject(merged);
            qv_release(merged);
            // A group is a prefix of the rest; dropping it by position keeps
            // a paragraph that appears twice in the column.
            for (int32_t i = 0; i < group->count(); ++i)
                work->removeObjectAtIndex(0);
            grounds.erase(grounds.begin(), grounds.begin() + group->count());
            group->release();
        }
        work->release();
        rebuilt->addObject(column);
        column->release();
    }
    qv_release(columns);
    columns = rebuilt;
}

void QVDocxPageSection::balanceLineSpacing(QVArray* paragraphs)
{
    if (qv_countOf(paragraphs) == 0)
        return;
    float total = 0.0f;
    float rounded = 0.0f;
    for (int32_t i = 0; i < paragraphs->count(); ++i) {
        const float spacing = paragraphAt(paragraphs, i)->paragraphProperties.lineSpacing;
        total += spacing;
        rounded += std::roundf(spacing * 20.0f) / 20.0f;
    }
    paragraphAt(paragraphs, paragraphs->count() - 1)->paragraphProperties.lineSpacing += total - rounded;
}

QVArray* QVDocxPageSection::joinParagraphSpacing()
{
    auto* result = new QVArray();
    for (int32_t c = 0; c < qv_countOf(columns); ++c) {
        auto* column = static_cast<QVArray*>(columns->objectAtIndex(c));
        auto* joined = new QVArray();
        result->addObject(joined);
        joined->release();
        if (qv_countOf(column) == 0)
            continue;
        QVObject* previousObject = column->objectAtIndex(0);
        joined->addObject(previousObject);
        for (int32_t i = 1; i < column->count(); ++i) {
            QVObject* currentObject = column->objectAtIndex(i);
            joined->addObject(currentObject);
            // Only paragraphs take part in the spacing.
            if (!previousObject->isMemberOfClass(typeid(QVDocxParagraph))
                || !currentObject->isMemberOfClass(typeid(QVDocxParagraph))) {
                previousObject = currentObject;
                continue;
            }
            auto* previous = static_cast<QVDocxParagraph*>(previousObject);
            auto* current = static_cast<QVDocxParagraph*>(currentObject);
            QVDocxParagraphProperties& p = previous->paragraphProperties;
            QVDocxParagraphProperties& q = current->paragraphProperties;
            if (isBlank(previous)) {
                previousObject = current;
            } else if (!isBlank(current)) {
                const float s = q.spaceBefore + p.spaceAfter;
                if (s > 0.0f) {
                    p.spaceAfter = 0.0f;
                    previous->spaceAfter = 0.0f;
                    q.spaceBefore = s;
                    current->spaceBefore = s;
                }
                previousObject = current;
            } else {
                const float h = firstLine(previous)->frame.size.height;
                const float a = p.spaceAfter;
                if (a >= h) {
                    previousObject = current;
                } else if (h < q.lineSpacing - 8.0f) {
                    p.spaceAfter = h;
                    q.lineSpacing -= h - a;
                    if (current->runProperties.size > q.lineSpacing)
                        current->runProperties.size = q.lineSpacing;
                    if (current->runProperties.sizeCs > q.lineSpacing)
                        current->runProperties.sizeCs = q.lineSpacing;
                    current->contentFrame.size = QVSize{2.0f, q.lineSpacing};
                    previousObject = current;
                } else {
                    p.spaceAfter = a + q.spaceBefore + q.lineSpacing + q.spaceAfter;
                    joined->removeObjectAtIndex(joined->count() - 1);
                }
            }
        }
    }
    return result;
}

QVArray* QVDocxPageSection::selectMergeGroup(const QVArray* paragraphs, int32_t* justification, const QVRect* measure,
                                             float columnRight, const QVArray* drawings)
{
    auto* group = new QVArray();
    if (qv_countOf(paragraphs) == 0)
        return group;
    QVDocxParagraph* first = paragraphAt(paragraphs, 0);
    group->addObject(first);
    if (paragraphs->count() < 2)
        return group;

    QVDocxRunTextLine* firstLineOfGroup = firstLine(first);
    if (!firstLineOfGroup || !opensParagraph(firstLineOfGroup))
        return group;

    QVDocxParagraph* previous = first;
    QVDocxRunTextLine* previousLine = firstLineOfGroup;
    float pitch = 0.0f;
    float mainPitch = 0.0f;
    int32_t groupJustification = kQVDocxJustifyLeft;
    for (int32_t i = 1; i < paragraphs->count(); ++i) {
        QVDocxParagraph* current = paragraphAt(paragraphs, i);
        QVDocxRunTextLine* line = firstLine(current);
        if (!line)
            break;
        if (startsNewParagraph(current, line, previous, previousLine, drawings))
            break;
        const std::string text = textOf(line);
        const float previousHeight = previousLine->frame.size.height;
        // The baselines step evenly by the lines' lowest baselines or by
        // those of their main rows.
        const float distance = std::fabs(line->baseline - previousLine->baseline);
        const float mainDistance = std::fabs(mainRowOf(line).baseline - mainRowOf(previousLine).baseline);
        if (i == 1) {
            pitch = distance;
            mainPitch = mainDistance;
        } else if (std::fabs(distance - pitch) > kPitchTolerance
                   && std::fabs(mainDistance - mainPitch) > kPitchTolerance) {
            // The first step was wider than this one and the second line
            // breaks a word that this line goes on with: the first step was
            // the gap between two paragraphs, and the second line opens the
            // next one.
            if (i == 2 && distance < pitch && goesOnInto(previousLine, line))
                group->removeObjectAtIndex(1);
            break;
        }
        QVArray* trial = withCandidate(group, current);
        bool fits = pitch <= 0.0f || pitchFits(trial, pitch) || pitchFits(trial, mainPitch);
        int32_t candidate = kQVDocxJustifyLeft;
        if (fits) {
            if (i == 1) {
                candidate = alignmentOfTwo(firstLineOfGroup->frame, line->frame);
                // Two lines ending together, the second where a word of the
                // first begins (an item's text after its bullet or term): a
                // justified paragraph with a hanging first line.
                if (candidate == kQVDocxJustifyRight
                    && startsARunOf(firstLineOfGroup, left(line->frame),
                                    edgeTolerance(firstLineOfGroup->frame.size.height)))
                    candidate = kQVDocxJustifyBoth;
            } else if (i == 2) {
                candidate = alignmentOfThree(trial);
            } else {
                candidate = alignmentOfGroup(trial);
            }
            fits = plausibleMerge(trial, candidate, measure, columnRight);
        }
        trial->release();
        if (!fits)
            break;
        const float tol = edgeTolerance(previousHeight);
        const QVRect& pl = previousLine->frame;
        const QVRect& cl = line->frame;
        bool edges = true;
        if (candidate == kQVDocxJustifyLeft || qv_justifiesBothEdges(candidate)) {
            // The second line may start left of the first (an indented first
            // line); right of it only where a word of the first begins (a
            // hanging first line). Elsewhere it starts a new indentation.
            edges = i == 1 ? left(pl) - left(cl) <= kMaxFirstIndentLineRatio * cl.size.height
                    && (left(pl) - left(cl) >= -tol || startsARunOf(previousLine, left(cl), tol))
                           : std::fabs(left(pl) - left(cl)) <= tol;
        }
        else if (candidate == kQVDocxJustifyRight)
            edges = right(pl) - right(cl) <= tol && (i == 1 || right(cl) - right(pl) <= tol);
        else if (candidate == kQVDocxJustifyCenter)
            edges = std::fabs(middle(cl) - middle(pl)) <= tol;
        if (!edges)
            break;
        group->addObject(current);
        groupJustification = candidate;
        previous = current;
        previousLine = line;
        if (endsWithColon(text))
            break;
    }
    if (group->count() > 1 && justification)
        *justification = groupJustification;
    // Two lines whose second starts further right are two paragraphs (a
    // paragraph's last line, then the next one's indented first), unless
    // the first ends in a word that the second goes on with.
    if (group->count() == 2
        && paragraphAt(group, 0)->paragraphProperties.leftIndent - paragraphAt(group, 1)->paragraphProperties.leftIndent
            < -kIndentSlack
        && !goesOnInto(firstLineOfGroup, firstLine(paragraphAt(group, 1))))
        group->removeObjectAtIndex(1);
    return group;
}

bool QVDocxPageSection::pitchFits(const QVArray* paragraphs, float pitch)
{
    const int32_t n = qv_countOf(paragraphs);
    float total = 0.0f;
    for (int32_t i = 0; i < n; ++i) {
        QVDocxParagraph* paragraph = paragraphAt(paragraphs, i);
        total += paragraph->spaceBefore + paragraph->height + paragraph->spaceAfter;
    }
    return total + 0.3f * pitch - static_cast<float>(n) * pitch > std::min(-pitch / 5.0f, -1.0f);
}

// A line of a cell ended by the cell's side is at least this share of the
// cell's width from the line's start.
constexpr float kMinWrappedCellLineRatio = 0.9f;

bool QVDocxPageSection::plausibleMerge(const QVArray* paragraphs, int32_t justification, const QVRect* measure,
                                       float columnRight)
{
    if (qv_countOf(paragraphs) == 0)
        return false;
    QVRect u = paragraphAt(paragraphs, 0)->contentFrame;
    float ratio = 0.0f;
    for (int32_t i = 0; i < paragraphs->count(); ++i) {
        const QVRect& frame = paragraphAt(paragraphs, i)->contentFrame;
        u = QVRectUnion(u, frame);
        if (frame.size.height > 0.0f)
            ratio += frame.size.width / frame.size.height;
    }
    if (ratio < kMinMergedWidthRatio || u.size.width < kMinMergedWidth)
        return false;
    // Where lines could have run to: the lines' own extent, or the measure
    // given (a cell's content box, whose short lines were ended by hand).
    if (measure)
        u = *measure;
    // A line set from the left ends its paragraph unless it reaches the
    // right edge: that of the lines tried when two of them end together
    // (a justified block, which may stand indented in its column), else
    // the column's.
    float measureRight = std::max(right(u), columnRight);
    if (!measure && sharesRightEdge(paragraphs))
        measureRight = right(u);
    for (int32_t i = 1; i < paragraphs->count(); ++i) {
        QVDocxRunTextLine* line = firstLine(paragraphAt(paragraphs, i - 1));
        if (!line)
            continue;
        const float word = paragraphAt(paragraphs, i)->firstWordWidth;
        const QVRect& q = line->frame;
        // A line a cell wrapped fills most of the cell from where it starts.
        if (measure && q.size.width < kMinWrappedCellLineRatio * (right(*measure) - q.origin.x))
            return false;
        // A line of code ends where its writer ended it, and the ragged ends
        // of a listing tell no measure (its longest line would reach the
        // edge they make): it runs on into the next line only where it
        // filled all the room its paragraph had.
        float lineRight = measureRight;
        if (!measure && pitchKindOf(line) == PitchKind::All)
            lineRight = std::max(measureRight, right(paragraphAt(paragraphs, i - 1)->frame));
        // A line ending in a word it broke was ended by its measure, however
        // far the column's other lines reach.
        if ((justification == kQVDocxJustifyLeft || qv_justifiesBothEdges(justification))
            && right(q) + word - lineRight < 1.0f && !goesOnInto(line, firstLine(paragraphAt(paragraphs, i))))
            return false;
        if (justification == kQVDocxJustifyRight && i >= 2 && u.origin.x - 0.5f < q.origin.x - word)
            return false;
        if (justification == kQVDocxJustifyCenter && q.size.width + word < u.size.width + 0.5f)
            return false;
    }
    return true;
}

int32_t QVDocxPageSection::alignmentOfThree(const QVArray* paragraphs)
{
    if (qv_countOf(paragraphs) != 3)
        return kQVDocxJustifyLeft;
    QVDocxRunTextLine* la = firstLine(paragraphAt(paragraphs, 0));
    QVDocxRunTextLine* lb = firstLine(paragraphAt(paragraphs, 1));
    QVDocxRunTextLine* lc = firstLine(paragraphAt(paragraphs, 2));
    if (!la || !lb || !lc)
        return kQVDocxJustifyLeft;
    const QVRect& a = la->frame;
    const QVRect& b = lb->frame;
    const QVRect& c = lc->frame;
    const float tol = edgeTolerance(a.size.height);
    auto near = [tol](float x, float y) { return std::fabs(x - y) < tol; };
    const bool leftAB = near(left(a), left(b));
    const bool leftBC = near(left(b), left(c));
    const bool rightAB = near(right(a), right(b));
    const bool rightBC = near(right(b), right(c));
    const bool rightAC = near(right(a), right(c));
    const bool middleAB = near(middle(a), middle(b));
    const bool middleBC = near(middle(b), middle(c));
    const bool middleAC = near(middle(a), middle(c));
    if (leftAB && leftBC && (rightAB || rightBC || rightAC))
        return kQVDocxJustifyBoth;
    if (leftAB) {
        if (rightAB && rightBC)
            return kQVDocxJustifyRight;
        return middleAB && middleAC ? kQVDocxJustifyCenter : kQVDocxJustifyLeft;
    }
    if (leftBC) {
        if (rightAB || rightBC || rightAC)
            return kQVDocxJustifyBoth;
        return middleAB && middleAC ? kQVDocxJustifyCenter : kQVDocxJustifyLeft;
    }
    if (rightAB) {
        if (rightBC)
            return kQVDocxJustifyRight;
        return middleBC && middleAC ? kQVDocxJustifyCenter : kQVDocxJustifyLeft;
    }
    if (middleAB)
        return middleBC && middleAC ? kQVDocxJustifyCenter : kQVDocxJustifyLeft;
    if (rightBC)
        return near(left(a), left(c)) ? kQVDocxJustifyBoth : kQVDocxJustifyRight;
    if (middleBC)
        return kQVDocxJustifyCenter;
    if (middleAC)
        return paragraphAt(paragraphs, 1)->paragraphProperties.justification;
    return kQVDocxJustifyLeft;
}

int32_t QVDocxPageSection::alignmentOfGroup(const QVArray* paragraphs)
{
    if (qv_countOf(paragraphs) < 3)
        return kQVDocxJustifyLeft;
    auto* three = new QVArray();
    three->addObject(paragraphs->objectAtIndex(0));
    three->addObject(paragraphs->objectAtIndex(1));
    three->addObject(paragraphs->lastObject());
    const int32_t result = alignmentOfThree(three);
    three->release();
    return result;
}

namespace {

bool isHyphen(char32_t c) { return c == '-' || c == 0x2010 || c == 0xAD; }

std::string utf8Of(const std::u32string& text)
{
    std::string out;
    for (char32_t c : text) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// `text` with its last character, a hyphen, turned into a soft hyphen.
std::string withSoftHyphenAtEnd(std::string text)
{
    const std::string last = lastCharacter(text);
    text.replace(text.size() - last.size(), last.size(), "\xC2\xAD");
    return text;
}

bool isLetter(char32_t c)
{
    return (c < 0x80 && std::isalpha(static_cast<int>(c))) || (c >= 0xC0 && c != 0xD7 && c != 0xF7 && c < 0x2000);
}

// Capitals of the Latin, Greek and Cyrillic letters; other letters count as
// small ones.
bool isCapital(char32_t c)
{
    if (c < 0x80)
        return c >= 'A' && c <= 'Z';
    if (c >= 0xC0 && c <= 0xDE)
        return c != 0xD7;
    if (c >= 0x100 && c <= 0x17F)
        return c % 2 == 0;
    return (c >= 0x391 && c <= 0x3A9) || (c >= 0x400 && c <= 0x42F);
}

// Words that follow a hyphen standing for the second half of a compound
// ("pre- and post-processing", "Ein- und Ausgang").
bool isConjunction(const std::string& word)
{
    static const char* const kWords[] = {"and", "or", "nor", "to", "und", "oder", "bis", "sowie", "et", "ou",
                                         "y", "o", "e", "i", "und/oder"};
    for (const char* w : kWords)
        if (word == w)
            return true;
    return false;
}

// Words that head compounds written with a hyphen ("well-known",
// "non-linear", "two-sample"), when what follows is a word of its own (this
// many letters at least, so that a suffix such as "est" does not count).
constexpr size_t kMinCompoundTailLetters = 4;

bool headsCompound(const std::string& head)
{
    static const char* const kHeads[] = {"well", "self", "non", "ill", "half", "all", "cross", "high",
                                         "low", "long", "short", "full", "one", "two", "three", "four",
                                         "left", "right", "user", "time", "top", "real", "open", "case"};
    std::string lower;
    for (char c : head)
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char* h : kHeads)
        if (lower == h)
            return true;
    return false;
}

} // namespace

int32_t QVDocxPageSection::lineEndHyphen(const std::string& line, const std::string& next, const std::string& text)
{
    // The line's last word: letters ending in one hyphen.
    const std::u32string end = codePoints(line);
    if (end.size() < 2 || !isHyphen(end.back()) || !isLetter(end[end.size() - 2]))
        return kQVDocxNoLineEndHyphen;
    size_t start = end.size() - 1;
    while (start > 0 && (isLetter(end[start - 1]) || isHyphen(end[start - 1])))
        --start;
    const std::u32string nextText = codePoints(next);
    if (nextText.empty() || !isLetter(nextText.front()))
        return kQVDocxNoLineEndHyphen;
    size_t length = 0;
    while (length < nextText.size() && isLetter(nextText[length]))
        ++length;
    const std::u32string headCodes = end.substr(start, end.size() - 1 - start);
    const std::string head = utf8Of(headCodes);
    const std::string tail = utf8Of(nextText.substr(0, length));
    const bool hyphenInWord = std::any_of(headCodes.begin(), headCodes.end(), isHyphen);
    if (isConjunction(tail))
        return kQVDocxHyphenatedPrefix;
    // A capital after the hyphen, a hyphen already in the word, a first
    // half of one letter or one that heads compounds, or the compound
    // written with its hyphen elsewhere in the text: the hyphen belongs to
    // the word.
    if (isCapital(nextText.front()) || hyphenInWord || headCodes.size() == 1
        || (headsCompound(head) && length >= kMinCompoundTailLetters)
        || text.find(head + "-" + tail) != std::string::npos)
        return kQVDocxHyphenatedWord;
    return kQVDocxBrokenWord;
}

void QVDocxPageSection::softenLineEndHyphen(QVDocxRunTextLine* line)
{
    // The line's last run in reading order holds the hyphen.
    if (!line || qv_countOf(line->runs) == 0)
        return;
    auto* run = static_cast<QVDocxRunText*>(line->runs->lastObject());
    if (!run->isMemberOfClass(typeid(QVDocxRunText)) || !run->text || run->text->length <= 0)
        return;
    const std::string text(run->text->bytes, static_cast<size_t>(run->text->length));
    if (!isHyphen(codePoint(lastCharacter(text))))
        return;
    const std::string softened = withSoftHyphenAtEnd(text);
    auto* replaced = new QVString(static_cast<int>(softened.size()), softened.data());
    run->setText(replaced);
    replaced->release();
    const std::string lineText = textOf(line);
    if (isHyphen(codePoint(lastCharacter(lineText)))) {
        const std::string softenedLine = withSoftHyphenAtEnd(lineText);
        qv_release(line->text);
        line->text = new QVString(static_cast<int>(softenedLine.size()), softenedLine.data());
    }
}

QVDocxParagraph* QVDocxPageSection::mergeParagraphs(const QVArray* group, int32_t justification,
                                                    const std::string* pageText)
{
    if (qv_countOf(group) == 0)
        return nullptr;
    if (group->count() == 1)
        return qv_retain(paragraphAt(group, 0));
    QVAutoreleaseScope scope;
    QVDocxParagraph* first = paragraphAt(group, 0);
    QVDocxParagraph* last = paragraphAt(group, group->count() - 1);
    // The merged paragraph takes the height its lines take as they are
    // written now. The cached slot heights would count twice what the
    // joined spacing already holds (a line's slot beyond its line spacing
    // went into its space before), and miss blank paragraphs folded into a
    // space after: the text below would move.
    bool columnBreak = false;
    float total = 0.0f;
    float textRight = right(first->contentFrame);
    auto* lines = new QVArray();
    for (int32_t i = 0; i < group->count(); ++i) {
        QVDocxParagraph* paragraph = paragraphAt(group, i);
        columnBreak = columnBreak || paragraph->columnBreak;
        total += paragraph->writtenHeight();
        textRight = std::max(textRight, right(paragraph->contentFrame));
        lines->addObjectsFromArray(paragraph->textLines);
    }

    const QVCharacterSet* punctuation = QVCharacterSet::bulletAndPunctuationCharacterSet();
    auto isPlainMultibyte = [punctuation](const std::string& character) {
        return character.size() > 1
            && !punctuation->characterIsMember(character.data(), static_cast<int>(character.size()))
            && qv_isWrittenWithoutBlanks(codePoint(character));
    };
    for (int32_t i = 0; i + 1 < lines->count(); ++i) {
        auto* line = static_cast<QVDocxRunTextLine*>(lines->objectAtIndex(i));
        auto* next = static_cast<QVDocxRunTextLine*>(lines->objectAtIndex(i + 1));
        const std::string text = textOf(line);
        const std::string last = lastCharacter(text);
        const std::string nextFirst = firstCharacter(textOf(next));
        // A word broken at the line's end joins its other half: the break
        // becomes a soft hyphen, shown only where a line breaks there again;
        // a hyphen of the word itself stays, and so does the blank after a
        // hyphen standing for a word's second half ("One- and two-sided").
        const int32_t hyphen = lineEndHyphen(text, textOf(next), pageText ? *pageText : std::string());
        if (hyphen == kQVDocxBrokenWord) {
            softenLineEndHyphen(line);
            continue;
        }
        if (hyphen == kQVDocxHyphenatedWord)
            continue;
        if (isPlainMultibyte(last) || qv_utf8_endsInJoiningDash(text.data(), static_cast<int>(text.size())))
            continue;
        if (last.size() <= 1 && isPlainMultibyte(nextFirst))
            continue;
        if (!text.empty()
            && (std::isspace(static_cast<unsigned char>(text.back()))
                || std::isspace(static_cast<unsigned char>(text.front()))))
            continue;
        line->appendTrailingSpace();
    }

    const float before = first->paragraphProperties.spaceBefore;
    const float after = last->paragraphProperties.spaceAfter;
    auto* merged = new QVDocxParagraph(lines, before, total - before - after, after, justification,
                                       first->sectionProperties, first->frame);
    lines->release();
    merged->columnBreak = columnBreak;
    merged->runProperties = first->runProperties;

    QVDocxParagraphProperties& p = merged->paragraphProperties;
    if (justification >= kQVDocxJustifyLeft && justification <= kQVDocxJustifyDistribute) {
        if (justification == kQVDocxJustifyCenter) {
            float smallest = first->paragraphProperties.leftIndent;
            for (int32_t i = 1; i < group->count(); ++i)
                smallest = std::min(smallest, paragraphAt(group, i)->paragraphProperties.leftIndent);
            p.leftIndent = std::max(0.0f, smallest);
            p.firstLineIndent = 0.0f;
        } else {
            float smallest = 9999.9f;
            for (int32_t i = 1; i < group->count(); ++i)
                smallest = std::min(smallest, paragraphAt(group, i)->paragraphProperties.leftIndent);
            p.leftIndent = std::max(0.0f, floorToTwips(smallest));
            p.firstLineIndent = floorToTwips(first->paragraphProperties.leftIndent - p.leftIndent);
        }
        const float frameRight = right(merged->frame);
        // From where the text ends on the page: the spaces the joins add
        // at line ends reach further, and a reader sets no line to them.
        // Ragged lines get 3 points to spare so that a reader's rounding
        // breaks none of them early; justified lines are stretched to the
        // measure, so their room is kept to one point, or every word would
        // stand up to the spare room right of its place.
        const bool stretched = qv_justifiesBothEdges(justification);
        const float contentRight = textRight + (stretched ? 1.0f : 3.0f);
        if (frameRight > contentRight)
            p.rightIndent = std::max(0.0f, floorToTwips(frameRight - contentRight));
    }
    merged->sectionProperties = first->sectionProperties;
    return merged;
}

} // namespace qv
