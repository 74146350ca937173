// Border styles of table rules: what WordprocessingML border looks like the
// strokes a PDF drew along a cell edge (one plain stroke, dashes or dots, two
// or three parallel strokes with their gaps, or nothing visible).
#include "convert/QVExporterShared.h"
#include "foundation/QVArray.h"
#include "foundation/QVPath.h"
#include "layout/runs/QVDocxRunPath.h"
#include "layout/tables/QVDocxTableLine.h"
#include "layout/tables/QVDocxTableLineSupport.h"

#include <algorithm>
#include <cmath>

namespace qv {

namespace {

// Border style indices (qv_wmlBorderStyleName).
enum : int32_t {
    // The order of the values is used below: anything above kNil leaves something to see, and
    // kDouble or higher stands for more than one stroke.
    kNil = 1,
    kSingle = 2,
    kDashed = 4,
    kDotDash = 6,
    kDotDotDash = 7,
    kDotted = 8,
    kDouble = 15,
    kDoubleWave = 16,
    kThickThinLargeGap = 17,
    kThickThinMediumGap = 18,
    kThickThinSmallGap = 19,
    kTriple = 23,
    kThinThickThinLargeGap = 24,
    kThinThickThinMediumGap = 25,
    kThinThickThinSmallGap = 26,
};

// A bar: exactly one side at least this long (points).
constexpr float kBarLength = 4.0f;
// Strokes closer than this (points) touch; widths closer than twice this
// are equal.
constexpr float kTouching = 0.2f;
// A sub-path along the edge must overlap it by more than this (points),
// looked for up to kEdgeReach across.
constexpr float kEdgeOverlap = 12.0f;
constexpr float kEdgeReach = 15.1f;
// Runs at one position within this (points); thinner than kThinRun across.
constexpr float kSamePosition = 1.0f;
constexpr float kThinRun = 6.0f;

// Exactly one side has to reach 4 points: 100 by 0.5 is a bar, while 100 by 30 (a filled area) and
// 2 by 2 (a dot) are not.
bool isBar(QVRect r)
{
    return (r.size.width >= kBarLength) != (r.size.height >= kBarLength);
}

int32_t dashCount(const QVDocxPathInfo* info)
{
    return info ? qv_countOf(info->dashArray) : 0;
}

// The style of two strokes whose middles are m apart from their widths
// alone; what tells the styles apart is the clear gap between the strokes.
int32_t widthStyle(float wMin, float wMax, float m, float* gap)
{
    // Widths less than 0.4 apart count as equal, whatever m is: 1.0 and 1.3 give half a difference
    // of 0.15 and so kDouble.
    if (std::fabs(wMax - wMin) * 0.5f < kTouching)
        return kDouble;
    // Half of each width lies between the two middles, so the rest of m is the clear gap. With
    // widths 1 and 3, m = 5 leaves 3 (over 2.8, large), m = 4 leaves 2 (over 1.3, medium) and m =
    // 3 leaves 1 (small).
    const float d = m - (wMin + wMax) * 0.5f;
    if (d < kTouching)
        return kSingle;
    if (d > wMax - kTouching) {
        // Only a large gap is reported; for the other styles the caller's value stays as it was.
        if (gap)
            *gap = d;
        return kThickThinLargeGap;
    }
    return d > wMax * 0.5f - kTouching ? kThickThinMediumGap : kThickThinSmallGap;
}

// The clear gap between two rule runs across their direction.
float clearGap(const QVDocxRunPath* p, const QVDocxRunPath* q)
{
    const QVRect a = p->frame(), b = q->frame();
    // The distance of the middles less half of both heights, so overlapping rules give a negative
    // gap. Rules 1 high at y 10 and 2 high at y 14 have their middles at 10.5 and 15: 4.5 - 1.5 =
    // 3.
    if (p->kind == QVDocxRunPath::kHorizontalLine)
        return std::fabs((a.origin.y + a.size.height / 2) - (b.origin.y + b.size.height / 2)) -
               (a.size.height + b.size.height) / 2;
    if (p->kind == QVDocxRunPath::kVerticalLine)
        return std::fabs((a.origin.x + a.size.width / 2) - (b.origin.x + b.size.width / 2)) -
               (a.size.width + b.size.width) / 2;
    // Other kinds have no direction to measure across. The 0 is below kTouching, so
    // borderStyleOfTriple takes such runs as touching.
    return 0.0f;
}

float lineWidthOf(const QVDocxRunPath* run)
{
    // A run without path info still needs a width for the comparisons and counts as a hairline.
    return run->info ? run->info->lineWidth : 0.1f;
}

// Distance between the centre lines of two ruling lines.
float centreDistance(const QVDocxTableLine* s, const QVDocxTableLine* r)
{
    // The direction is taken from s alone, so both lines must run the same way.
    if (s->horizontal)
        return std::fabs((s->frame.origin.y + s->frame.size.height / 2) -
                         (r->frame.origin.y + r->frame.size.height / 2));
    return std::fabs((s->frame.origin.x + s->frame.size.width / 2) - (r->frame.origin.x + r->frame.size.width / 2));
}

// Puts the two runs into a short-lived array, the form borderStyleOfPair takes. Releasing it gives
// back only the array's own hold on the runs.
int32_t pairOfRuns(QVDocxRunPath* p, QVDocxRunPath* q, float* gap, float m, const QVDocxEdge& edge,
                   const int32_t background[4])
{
    auto* pair = new QVArray();
    pair->addObject(p);
    pair->addObject(q);
    const int32_t style = QVDocxRunPath::borderStyleOfPair(pair, gap, m, edge, background);
    pair->release();
    return style;
}

// Called only for two lines already found to show, so without a source run to measure they are
// reported as kDouble and gap is left alone.
int32_t pairOfLines(const QVDocxTableLine* s, const QVDocxTableLine* r, float* gap, const QVDocxEdge& edge,
                    const int32_t background[4])
{
    if (!s->sourceRun || !r->sourceRun)
        return kDouble;
    return pairOfRuns(s->sourceRun, r->sourceRun, gap, centreDistance(s, r), edge, background);
}

} // namespace

// Tries the signs of a visible rule in turn: a dash pattern, a stroke colour, a thin fill and last
// the pieces of a compound path. A run that matches none of them stays kNil.
int32_t QVDocxRunPath::borderStyle(const QVDocxEdge& edge, const int32_t background[4])
{
    int32_t style = kNil;
    const QVDocxPathInfo* style_info = info;
    const bool stroked = style_info && style_info->stroked;
    const bool filled = style_info && style_info->filled;
    const int32_t dashes = dashCount(style_info);
    // The number of entries in the dash array picks the style: 2 is dashed, 3 dotted, 4 dot-dash,
    // 5 or more dot-dot-dash. A single entry falls through to the tests for a plain stroke.
    if (stroked && dashes > 1) {
        style = dashes == 2 ? kDashed : dashes == 3 ? kDotted : dashes == 4 ? kDotDash : kDotDotDash;
    } else if (stroked && !qv_intRectsNearlyEqual(style_info->strokeRGBA, background)) {
        style = kSingle;
    } else if (!stroked && filled && isBar(pictFrame()) &&
               !qv_intRectsNearlyEqual(style_info->fillRGBA, background)) {
        // A rule may be drawn as a thin filled box. The bar test keeps a cell's background, say
        // 120 by 20, from passing as a border.
        style = kSingle;
    } else if (qv_countOf(subpaths) > 1) {
        // One path can draw many rules, and its frame as a whole is then no bar, so its pieces are
        // tried one by one.
        const float w = lineWidthOf(this);
        for (int32_t k = 0; k < subpaths->count(); ++k) {
            QVRect b = static_cast<const QVPath*>(subpaths->objectAtIndex(k))->boundingBox();
            // The bounding box of a straight stroke has no thickness. The line width is added
            // evenly about its middle so that isBar judges the stroke as drawn: an upright 100
            // long and 5 wide becomes 5 by 100 and is no bar.
            if (stroked && b.size.width < 0.01f) {
                b.origin.x -= w / 2;
                b.size.width += w;
            }
            if (stroked && b.size.height < 0.01f) {
                b.origin.y -= w / 2;
                b.size.height += w;
            }
            if (!isBar(b))
                continue;
            // The box's left side, so only upright bars can pass.
            const float overlap = qv_parallelSegmentsOverlap(b.origin.x, b.origin.y, b.origin.x,
                                                             b.origin.y + b.size.height, edge.x1, edge.y1, edge.x2,
                                                             edge.y2, kEdgeReach);
            // One piece that follows the edge for more than 12 points is enough; a shorter one
            // leaves the search going.
            if (overlap > kEdgeOverlap) {
                style = kSingle;
                break;
            }
        }
    }
    // Holds the answer for the latest edge only; a call for another edge overwrites it.
    lastBorderStyle = style;
    return style;
}

// Keeps the first run at each position, in the order given. The caller owns the new array and gets
// null for an empty input.
QVArray* QVDocxRunPath::distinctRunPositions(const QVArray* runs)
{
    if (qv_countOf(runs) == 0)
        return nullptr;
    auto* kept = new QVArray();
    kept->addObject(runs->objectAtIndex(0));
    for (int32_t k = 1; k < runs->count(); ++k) {
        const QVRect f = pathRunAt(runs, k)->pictFrame();
        bool repeats = false;
        for (int32_t m = 0; m < kept->count() && !repeats; ++m) {
            const QVRect g = pathRunAt(kept, m)->pictFrame();
            // A low run is compared by its top, otherwise a narrow one by its left side; a run of
            // 6 points or more both ways is never a repeat. Tops at 100.0 and 100.6 are one
            // position, 100.0 and 102.0 are two.
            if (f.size.height < kThinRun)
                repeats = std::fabs(g.origin.y - f.origin.y) < kSamePosition;
            else if (f.size.width < kThinRun)
                repeats = std::fabs(g.origin.x - f.origin.x) < kSamePosition;
        }
        if (!repeats)
            kept->addObject(runs->objectAtIndex(k));
    }
    return kept;
}

int32_t QVDocxRunPath::borderStyleOfGroup(const QVArray* runs, float* gap, const QVDocxEdge& edge,
                                          const int32_t background[4])
{
    switch (qv_countOf(runs)) {
    case 0:
        return kNil;
    case 1:
        return pathRunAt(runs, 0)->borderStyle(edge, background);
    case 2:
        // No distance is passed on here. With m = 0 two runs of different kinds, or two shapes,
        // come out as touching, that is kSingle.
        return borderStyleOfPair(runs, gap, 0.0f, edge, background);
    case 3:
        return borderStyleOfTriple(runs, gap, edge, background);
    default:
        return kTriple;
    }
}

int32_t QVDocxRunPath::borderStyleOfPair(const QVArray* runs, float* gap, float m, const QVDocxEdge& edge,
                                         const int32_t background[4])
{
    if (qv_countOf(runs) != 2)
        return kNil;
    QVDocxRunPath* p = pathRunAt(runs, 0);
    QVDocxRunPath* q = pathRunAt(runs, 1);
    const float wMin = std::min(lineWidthOf(p), lineWidthOf(q));
    const float wMax = std::max(lineWidthOf(p), lineWidthOf(q));
    // Worked out ahead from the widths and m, but used only where widthResult is returned; a line
    // pair is measured by its frames further down.
    float widthGap = gap ? *gap : 0.0f;
    const int32_t w = widthStyle(wMin, wMax, m, &widthGap);
    auto widthResult = [&]() {
        if (w == kThickThinLargeGap && gap)
            *gap = widthGap;
        return w;
    };
    auto shapeKind = [](int32_t kind) {
        return kind == kShape || kind == kSmallSquare || kind == kRectangle;
    };
    if (p->kind != q->kind || shapeKind(p->kind)) {
        // Such runs share no direction to measure across, so m alone tells whether they touch:
        // half of both widths plus 0.1 has to exceed it. Widths 1 and 2 touch at m = 1.5 (below
        // 1.6) but not at m = 1.7.
        if ((wMax + wMin) * 0.5f + 0.1f > m) {
            if (gap)
                *gap = 0.0f;
            return kSingle;
        }
        return widthResult();
    }
    const int32_t a = p->borderStyle(edge, background);
    const int32_t b = q->borderStyle(edge, background);
    // A run that does not show leaves the other one's style, so the steps after these two tests
    // can count on two visible runs.
    if (a < kSingle)
        return b > kNil ? b : kNil;
    if (b < kSingle)
        return a;
    // A later stroke that covers the earlier one is all that shows.
    if (p->kind == kHorizontalLine || p->kind == kVerticalLine) {
        // With equal orders p counts as the later one. Its frame is grown by 1 point along the
        // rule and 0.1 across, so a slightly longer earlier stroke is still covered while one
        // drawn beside it is not.
        QVDocxRunPath* later = q->order > p->order ? q : p;
        const QVDocxRunPath* earlier = later == p ? q : p;
        const QVRect grown = p->kind == kHorizontalLine ? QVRectInset(later->frame(), -1.0f, -0.1f)
                                                        : QVRectInset(later->frame(), -0.1f, -1.0f);
        if (QVRectContainsRect(grown, earlier->frame()))
            return later == p ? a : b;
    }
    if (dashCount(p->info) > 0 || dashCount(q->info) > 0)
        return kDoubleWave;
    if (p->kind != kHorizontalLine && p->kind != kVerticalLine)
        return widthResult();
    // Widths 0.5 and 2 with a clear gap of 1.9 give the large gap (over 1.8), a gap of 1.0 the
    // medium one (over 0.8) and 0.5 the small one.
    const float d = clearGap(p, q);
    if (d < kTouching)
        return kSingle;
    if (std::fabs(wMax - wMin) * 0.5f < kTouching)
        return kDouble;
    if (d > wMax - kTouching) {
        if (gap)
            *gap = d;
        return kThickThinLargeGap;
    }
    return d > wMax * 0.5f - kTouching ? kThickThinMediumGap : kThickThinSmallGap;
}

int32_t QVDocxRunPath::borderStyleOfTriple(const QVArray* runs, float* gap, const QVDocxEdge& edge,
                                           const int32_t background[4])
{
    if (qv_countOf(runs) != 3)
        return kNil;
    QVDocxRunPath* p = pathRunAt(runs, 0);
    QVDocxRunPath* q = pathRunAt(runs, 1);
    QVDocxRunPath* r = pathRunAt(runs, 2);
    if (p->kind != q->kind || q->kind != r->kind || p->kind == kShape || p->kind == kRectangle)
        return kTriple;
    const int32_t a = p->borderStyle(edge, background);
    const int32_t b = q->borderStyle(edge, background);
    const int32_t c = r->borderStyle(edge, background);
    if (a > kNil && b > kNil && c > kNil) {
        // The largest gap lies between the outer strokes: if even that is under 0.2, all three run
        // together. If only the smallest is, two have merged and a double is left. Equal rules 1
        // high at y 0, 3 and 6 have gaps of 2, 5 and 2 and give kTriple.
        const float gaps[3] = {clearGap(p, q), clearGap(p, r), clearGap(q, r)};
        const float gMin = std::min({gaps[0], gaps[1], gaps[2]});
        const float gMax = std::max({gaps[0], gaps[1], gaps[2]});
        const float wMin = std::min({lineWidthOf(p), lineWidthOf(q), lineWidthOf(r)});
        const float wMax = std::max({lineWidthOf(p), lineWidthOf(q), lineWidthOf(r)});
        if (gMax < kTouching)
            return kSingle;
        if (gMin < kTouching)
            return kDouble;
        if (std::fabs(wMax - wMin) * 0.5f < kTouching)
            return kTriple;
        if (gMin > wMax - kTouching) {
            if (gap)
                *gap = gMin;
            return kThinThickThinLargeGap;
        }
        return gMin > wMax * 0.5f - kTouching ? kThinThickThinMediumGap : kThinThickThinSmallGap;
    }
    // Two visible strokes of the three: a two-stroke style when they make one.
    auto pairStyle = [&](QVDocxRunPath* s, QVDocxRunPath* t) { return pairOfRuns(s, t, gap, 0.0f, edge, background); };
    // At most two runs show from here on. A pair that gives less than kDouble reads as one stroke,
    // and the style of the first visible run is returned instead.
    if (a > kNil && b > kNil) {
        const int32_t style = pairStyle(p, q);
        return style >= kDouble ? style : a;
    }
    if (a > kNil && c > kNil) {
        const int32_t style = pairStyle(p, r);
        if (style >= kDouble)
            return style;
    }
    if (b > kNil && c > kNil) {
        const int32_t style = pairStyle(q, r);
        if (style >= kDouble)
            return style;
    }
    return a > kNil ? a : b > kNil ? b : c > kNil ? c : kNil;
}

int32_t QVDocxTableLine::borderStyle(QVDocxEdge edge, const int32_t background[4]) const
{
    // Hidden runs go before repeats are dropped: distinctRunPositions keeps the first run at a
    // position, and a hidden one could otherwise stand for a visible one. A rule drawn twice at
    // one y then counts once and does not become a double.
    auto* visible = new QVArray();
    for (int32_t k = 0; k < qv_countOf(runs); ++k) {
        QVDocxRunPath* run = pathRunAt(runs, k);
        if (run->borderStyle(edge, background) > kNil)
            visible->addObject(run);
    }
    int32_t style = kNil;
    if (visible->count() > 0) {
        QVArray* distinct = QVDocxRunPath::distinctRunPositions(visible);
        float unused = 0.0f;
        style = QVDocxRunPath::borderStyleOfGroup(distinct, &unused, edge, background);
        qv_release(distinct);
    }
    visible->release();
    return style;
}

int32_t QVDocxTableLine::borderStyleOfLines(const QVArray* lines, float* gap, QVDocxEdge edge,
                                            const int32_t background[4])
{
    // Lines that do not show are weeded out first, and the one, two or three left go to the
    // matching test. More than three give kTriple without being looked at.
    const int32_t n = qv_countOf(lines);
    if (n == 0)
        return kNil;
    if (n > 3)
        return kTriple;
    const QVDocxTableLine* p = tableLineAt(lines, 0);
    if (n == 1)
        return p->borderStyle(edge, background);
    const QVDocxTableLine* q = tableLineAt(lines, 1);
    const int32_t x = p->borderStyle(edge, background);
    const int32_t y = q->borderStyle(edge, background);
    if (n == 2) {
        if (x < kSingle)
            return y > kNil ? y : kNil;
        if (y < kSingle)
            return x;
        if (!p->sourceRun || !q->sourceRun)
            return kDouble;
        // Lines that run in different directions have no gap between them to measure.
        if (p->horizontal != q->horizontal)
            return kSingle;
        return pairOfLines(p, q, gap, edge, background);
    }
    const QVDocxTableLine* r = tableLineAt(lines, 2);
    const int32_t z = r->borderStyle(edge, background);
    if (x < kSingle) {
        if (y < kSingle)
            return z > kNil ? z : kNil;
        if (z < kSingle)
            return y;
        return pairOfLines(q, r, gap, edge, background);
    }
    if (y > kNil) {
        if (z > kNil) {
            // The triple test compares the strokes themselves, so each line needs its source run.
            if (!p->sourceRun || !q->sourceRun || !r->sourceRun)
                return kTriple;
            auto* triple = new QVArray();
            triple->addObject(p->sourceRun);
            triple->addObject(q->sourceRun);
            triple->addObject(r->sourceRun);
            const int32_t style = QVDocxRunPath::borderStyleOfTriple(triple, gap, edge, background);
            triple->release();
            return style;
        }
        return pairOfLines(p, q, gap, edge, background);
    }
    if (z < kSingle)
        return x;
    // Only the middle line is hidden here, so the outer two are measured as a pair.
    return pairOfLines(p, r, gap, edge, background);
}

} // namespace qv
