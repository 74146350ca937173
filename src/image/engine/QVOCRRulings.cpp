#include "image/engine/QVOCRRulings.h"

#include <leptonica/allheaders.h>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace qv {

namespace {

// Lengths in inches (and points) of the page.
constexpr double kMinRuleInches = 0.5;       // a rule standing alone
constexpr double kMinVerticalInches = 0.15;  // a vertical rule between two rules
constexpr double kMaxThicknessPoints = 5.0;
constexpr double kMaxBreakInches = 0.04;     // breaks of noise or JPEG in a rule
constexpr double kToleranceInches = 4.0 / 72.0;
// A rule inks this share of its length at least.
constexpr float kMinInkShare = 0.8f;
// The rows looked at beside a rule, past half its thickness, and the share
// of them that may be inked (text touching the rule here and there).
constexpr int kPaperRows = 3;
constexpr float kMaxBesideShare = 0.3f;
// Scans print thin rules in light grey: ink for the rules is what is darker
// than the middle between the paper and the threshold of the text's ink.
constexpr int kLeastPaperMargin = 30;

int inchesToPixels(double inches, int dpi, int least)
{
    return std::max(least, static_cast<int>(std::lround(inches * dpi)));
}

float right(QVRect r)
{
    return r.origin.x + r.size.width;
}

float bottom(QVRect r)
{
    return r.origin.y + r.size.height;
}

QVPoint middle(QVRect r)
{
    return QVPoint{r.origin.x + r.size.width / 2.0f, r.origin.y + r.size.height / 2.0f};
}

// Otsu's threshold of a 256-level histogram: levels 0..t are the dark class.
int otsuLevel(const double* histogram)
{
    double total = 0.0, sum = 0.0;
    for (int i = 0; i < 256; ++i) {
        total += histogram[i];
        sum += i * histogram[i];
    }
    double weightDark = 0.0, sumDark = 0.0, best = -1.0;
    int level = 128;
    for (int t = 0; t < 256; ++t) {
        weightDark += histogram[t];
        sumDark += t * histogram[t];
        const double weightLight = total - weightDark;
        if (weightDark <= 0.0)
            continue;
        if (weightLight <= 0.0)
            break;
        const double d = sumDark / weightDark - (sum - sumDark) / weightLight;
        const double between = weightDark * weightLight * d * d;
        if (between > best) {
            best = between;
            level = t;
        }
    }
    return level;
}

// The page as 1-bit ink for the rulings: grey levels darker than the middle
// between the paper (the commonest level above the text's threshold) and
// that threshold.
Pix* ruleInk(Pix* image)
{
    Pix* grey = nullptr;
    switch (pixGetDepth(image)) {
    case 1: return pixClone(image);
    case 8: grey = pixClone(image); break;
    case 32: grey = pixConvertRGBToLuminance(image); break;
    default: grey = pixConvertTo8(image, 0); break;
    }
    if (!grey)
        return nullptr;
    Numa* counts = pixGetGrayHistogram(grey, 1);
    double histogram[256] = {};
    for (l_int32 i = 0; counts && i < std::min<l_int32>(256, numaGetCount(counts)); ++i) {
        l_float32 v = 0.0f;
        numaGetFValue(counts, i, &v);
        histogram[i] = v;
    }
    if (counts)
        numaDestroy(&counts);
    const int text = otsuLevel(histogram);
    int paper = std::min(255, text + 1);
    for (int i = paper; i < 256; ++i)
        if (histogram[i] > histogram[paper])
            paper = i;
    const int level = std::max(text + 1, std::min((paper + text) / 2, paper - kLeastPaperMargin));
    Pix* ink = pixThresholdToBinary(grey, level);
    pixDestroy(&grey);
    return ink;
}

// The share of ink of row y between x0 and x1 (0 outside the image).
float inkShare(const l_uint32* data, l_int32 wpl, l_int32 w, l_int32 h, int y, int x0, int x1)
{
    x0 = std::max(0, x0);
    x1 = std::min(w - 1, x1);
    if (y < 0 || y >= h || x1 < x0)
        return 0.0f;
    const l_uint32* row = data + static_cast<size_t>(y) * static_cast<size_t>(wpl);
    int inked = 0;
    for (int x = x0; x <= x1; ++x)
        inked += GET_DATA_BIT(row, x) ? 1 : 0;
    return static_cast<float>(inked) / static_cast<float>(x1 - x0 + 1);
}

struct Run {
    int y0, y1;  // rows (or columns) the run covers
    int x0, x1;  // its extent along the line, inclusive
    bool open;
};

// Lines along the rows of a 1-bit image: on each row the stretches at least
// minLength long that ink kMinInkShare of themselves with breaks of at most
// maxBreak; stretches of consecutive rows that overlap make one line, kept
// where paper lies on both sides of it. Boxes in the image's pixels (x along
// the rows).
std::vector<QVRect> linesAlongRows(Pix* ink, int minLength, int maxBreak)
{
    std::vector<QVRect> lines;
    const l_int32 w = pixGetWidth(ink);
    const l_int32 h = pixGetHeight(ink);
    const l_int32 wpl = pixGetWpl(ink);
    const l_uint32* data = pixGetData(ink);
    std::vector<Run> runs;
    for (l_int32 y = 0; y < h; ++y) {
        const l_uint32* row = data + static_cast<size_t>(y) * static_cast<size_t>(wpl);
        for (Run& r : runs)
            r.open = false;
        auto close = [&](int start, int last, int inked) {
            const int length = last - start + 1;
            if (length < minLength || static_cast<float>(inked) < kMinInkShare * static_cast<float>(length))
                return;
            for (Run& r : runs)
                if (r.y1 >= y - 1 && std::min(r.x1, last) - std::max(r.x0, start) >= std::min(r.x1 - r.x0, length) / 2) {
                    r.y1 = y;
                    r.x0 = std::min(r.x0, start);
                    r.x1 = std::max(r.x1, last);
                    r.open = true;
                    return;
                }
            runs.push_back(Run{y, y, start, last, true});
        };
        int start = -1, last = -1, inked = 0;
        for (l_int32 i = 0; i < wpl; ++i) {
            const l_uint32 word = row[i];
            if (word == 0 && (start < 0 || i * 32 - last > maxBreak))
                continue;
            for (int b = 0; b < 32; ++b) {
                const l_int32 x = i * 32 + b;
                if (x >= w || !(word & (0x80000000u >> b)))
                    continue;
                if (start >= 0 && x - last > maxBreak) {
                    close(start, last, inked);
                    start = -1;
                }
                if (start < 0) {
                    start = x;
                    inked = 0;
                }
                last = x;
                ++inked;
            }
        }
        if (start >= 0)
            close(start, last, inked);
        // Lines no row continued are finished.
        for (size_t k = 0; k < runs.size();) {
            if (runs[k].open) {
                ++k;
                continue;
            }
            const Run& r = runs[k];
            lines.push_back(QVRect{static_cast<float>(r.x0), static_cast<float>(r.y0),
                                   static_cast<float>(r.x1 - r.x0 + 1), static_cast<float>(r.y1 - r.y0 + 1)});
            runs.erase(runs.begin() + static_cast<std::ptrdiff_t>(k));
        }
    }
    for (const Run& r : runs)
        lines.push_back(QVRect{static_cast<float>(r.x0), static_cast<float>(r.y0), static_cast<float>(r.x1 - r.x0 + 1),
                               static_cast<float>(r.y1 - r.y0 + 1)});
    // A rule has paper on both sides; a row of ink along text (the bottoms
    // of bold letters on their baseline) has the letters beside it.
    std::vector<QVRect> ruled;
    for (const QVRect& r : lines) {
        const int x0 = static_cast<int>(r.origin.x);
        const int x1 = static_cast<int>(r.origin.x + r.size.width) - 1;
        const int away = kPaperRows + static_cast<int>(r.size.height) / 2;
        const int above = static_cast<int>(r.origin.y) - away;
        const int below = static_cast<int>(r.origin.y + r.size.height) - 1 + away;
        if (inkShare(data, wpl, w, h, above, x0, x1) <= kMaxBesideShare &&
            inkShare(data, wpl, w, h, below, x0, x1) <= kMaxBesideShare)
            ruled.push_back(r);
    }
    return ruled;
}

// Whether the vertical ruling v meets the horizontal ruling h (or crosses it).
bool meets(QVRect v, QVRect h, float tolerance)
{
    const float x = middle(v).x;
    const float y = middle(h).y;
    return x >= h.origin.x - tolerance && x <= right(h) + tolerance && y >= v.origin.y - tolerance &&
           y <= bottom(v) + tolerance;
}

// Whether an end of the vertical ruling v (its top, or else its bottom) lies
// on the horizontal ruling h.
bool endMeets(QVRect v, QVRect h, bool top, float tolerance)
{
    const float x = middle(v).x;
    const float end = top ? v.origin.y : bottom(v);
    return x >= h.origin.x - tolerance && x <= right(h) + tolerance && std::fabs(middle(h).y - end) <= tolerance;
}

// Pieces of one rule, of one direction, that lie in one line across and
// overlap or nearly meet along it, become one ruling: a rule a little
// askew steps from one row of pixels to the next, and each step was found
// as a line of its own (two rulings above part of a row of cells would
// count a row too many there).
void mergeCollinear(std::vector<QVOCRRuling>& rulings, float across, float along)
{
    bool merged = true;
    while (merged) {
        merged = false;
        for (size_t i = 0; i < rulings.size() && !merged; ++i)
            for (size_t j = i + 1; j < rulings.size() && !merged; ++j) {
                QVOCRRuling& a = rulings[i];
                const QVOCRRuling& b = rulings[j];
                if (a.horizontal != b.horizontal)
                    continue;
                const QVPoint ma = middle(a.box), mb = middle(b.box);
                const bool inLine = a.horizontal ? std::fabs(ma.y - mb.y) <= across : std::fabs(ma.x - mb.x) <= across;
                const bool meet = a.horizontal
                                      ? b.box.origin.x <= right(a.box) + along && a.box.origin.x <= right(b.box) + along
                                      : b.box.origin.y <= bottom(a.box) + along && a.box.origin.y <= bottom(b.box) + along;
                if (!inLine || !meet)
                    continue;
                a.box = QVRectUnion(a.box, b.box);
                a.thickness = std::max(a.thickness, b.thickness);
                rulings.erase(rulings.begin() + static_cast<std::ptrdiff_t>(j));
                merged = true;
            }
    }
}

int findRoot(std::vector<int>& parent, int i)
{
    while (parent[static_cast<size_t>(i)] != i)
        i = parent[static_cast<size_t>(i)] = parent[static_cast<size_t>(parent[static_cast<size_t>(i)])];
    return i;
}

// Rulings that meet one another, of both directions, form a ruled table.
void groupIntoGrids(std::vector<QVOCRRuling>& rulings, float tolerance)
{
    const int n = static_cast<int>(rulings.size());
    std::vector<int> parent(static_cast<size_t>(n));
    std::iota(parent.begin(), parent.end(), 0);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            const QVOCRRuling& a = rulings[static_cast<size_t>(i)];
            const QVOCRRuling& b = rulings[static_cast<size_t>(j)];
            if (!a.horizontal && b.horizontal && meets(a.box, b.box, tolerance))
                parent[static_cast<size_t>(findRoot(parent, i))] = findRoot(parent, j);
        }
    std::vector<int> gridOfRoot(static_cast<size_t>(n), -1);
    std::vector<int> directions(static_cast<size_t>(n), 0);
    for (int i = 0; i < n; ++i)
        directions[static_cast<size_t>(findRoot(parent, i))] |= rulings[static_cast<size_t>(i)].horizontal ? 1 : 2;
    int grids = 0;
    for (int i = 0; i < n; ++i) {
        const int root = findRoot(parent, i);
        if (directions[static_cast<size_t>(root)] != 3)
            continue;
        if (gridOfRoot[static_cast<size_t>(root)] < 0)
            gridOfRoot[static_cast<size_t>(root)] = grids++;
        rulings[static_cast<size_t>(i)].grid = gridOfRoot[static_cast<size_t>(root)];
    }
}

// The mean colour of the darker half of the ruling's pixels in a 32-bit
// image.
void measureColour(Pix* image, QVOCRRuling& ruling)
{
    struct Sample {
        int grey;
        l_int32 r, g, b;
    };
    std::vector<Sample> samples;
    const l_int32 w = pixGetWidth(image), h = pixGetHeight(image), wpl = pixGetWpl(image);
    const l_uint32* data = pixGetData(image);
    const int x0 = std::max(0, static_cast<int>(ruling.box.origin.x));
    const int y0 = std::max(0, static_cast<int>(ruling.box.origin.y));
    const int x1 = std::min(w, static_cast<int>(right(ruling.box)));
    const int y1 = std::min(h, static_cast<int>(bottom(ruling.box)));
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            Sample s{};
            extractRGBValues(data[static_cast<size_t>(y) * static_cast<size_t>(wpl) + static_cast<size_t>(x)], &s.r,
                             &s.g, &s.b);
            s.grey = s.r * 299 + s.g * 587 + s.b * 114;
            samples.push_back(s);
        }
    if (samples.empty())
        return;
    const size_t half = std::max<size_t>(1, samples.size() / 2);
    std::nth_element(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(half - 1), samples.end(),
                     [](const Sample& a, const Sample& b) { return a.grey < b.grey; });
    long r = 0, g = 0, b = 0;
    for (size_t i = 0; i < half; ++i) {
        r += samples[i].r;
        g += samples[i].g;
        b += samples[i].b;
    }
    const long n = static_cast<long>(half);
    ruling.red = static_cast<int32_t>(r / n);
    ruling.green = static_cast<int32_t>(g / n);
    ruling.blue = static_cast<int32_t>(b / n);
}

} // namespace

float qv_ocrRulingTolerance(int dpi)
{
    return static_cast<float>(inchesToPixels(kToleranceInches, dpi, 3));
}

std::vector<QVOCRRuling> qv_ocrFindRulings(Pix* image, int dpi)
{
    std::vector<QVOCRRuling> rulings;
    if (!image || dpi <= 0)
        return rulings;
    Pix* ink = ruleInk(image);
    Pix* turned = ink ? pixRotate90(ink, 1) : nullptr;
    if (!ink || !turned) {
        pixDestroy(&ink);
        pixDestroy(&turned);
        return rulings;
    }
    const int maxBreak = inchesToPixels(kMaxBreakInches, dpi, 3);
    const int longRule = inchesToPixels(kMinRuleInches, dpi, 24);
    const int shortRule = inchesToPixels(kMinVerticalInches, dpi, 10);
    const float thickest = static_cast<float>(inchesToPixels(kMaxThicknessPoints / 72.0, dpi, 3));
    const float tolerance = qv_ocrRulingTolerance(dpi);
    const float height = static_cast<float>(pixGetHeight(ink));

    for (const QVRect& box : linesAlongRows(ink, longRule, maxBreak))
        if (box.size.height <= thickest)
            rulings.push_back(QVOCRRuling{box, true, box.size.height, 0, 0, 0, -1});
    const size_t horizontals = rulings.size();
    // The image turned a quarter clockwise: its rows are the page's columns,
    // read from the bottom up.
    for (const QVRect& t : linesAlongRows(turned, shortRule, maxBreak)) {
        const QVRect box{t.origin.y, height - (t.origin.x + t.size.width), t.size.height, t.size.width};
        if (box.size.width > thickest)
            continue;
        // A short upright stroke is a rule only where it runs from one
        // horizontal rule to another (a cell's border); alone, or over an
        // underline, it may be a letter's stem.
        bool top = false, end = false;
        for (size_t i = 0; i < horizontals; ++i) {
            top = top || endMeets(box, rulings[i].box, true, tolerance);
            end = end || endMeets(box, rulings[i].box, false, tolerance);
        }
        if (box.size.height >= static_cast<float>(longRule) || (top && end))
            rulings.push_back(QVOCRRuling{box, false, box.size.width, 0, 0, 0, -1});
    }
    pixDestroy(&ink);
    pixDestroy(&turned);
    mergeCollinear(rulings, static_cast<float>(maxBreak), static_cast<float>(maxBreak));
    groupIntoGrids(rulings, tolerance);
    if (pixGetDepth(image) == 32)
        for (QVOCRRuling& r : rulings)
            measureColour(image, r);
    return rulings;
}

QVOCRCell qv_ocrCellAt(const std::vector<QVOCRRuling>& rulings, QVPoint point)
{
    QVOCRCell cell;
    int32_t grids = 0;
    for (const QVOCRRuling& r : rulings)
        grids = std::max(grids, r.grid + 1);
    for (int32_t g = 0; g < grids; ++g) {
        QVRect area{};
        bool first = true;
        for (const QVOCRRuling& r : rulings)
            if (r.grid == g) {
                area = first ? r.box : QVRectUnion(area, r.box);
                first = false;
            }
        if (point.x < area.origin.x || point.x > right(area) || point.y < area.origin.y || point.y > bottom(area))
            continue;
        cell.grid = g;
        for (const QVOCRRuling& r : rulings) {
            if (r.grid != g)
                continue;
            const QVPoint m = middle(r.box);
            if (r.horizontal && m.y < point.y && point.x >= r.box.origin.x && point.x <= right(r.box))
                ++cell.row;
            else if (!r.horizontal && m.x < point.x && point.y >= r.box.origin.y && point.y <= bottom(r.box))
                ++cell.column;
        }
        return cell;
    }
    return cell;
}

bool qv_ocrCellInside(const std::vector<QVOCRRuling>& rulings, QVPoint point, QVRect* inside)
{
    const QVOCRCell cell = qv_ocrCellAt(rulings, point);
    if (cell.grid < 0)
        return false;
    constexpr float kFar = 1.0e9f;
    float top = -kFar, bottomEdge = kFar, left = -kFar, rightEdge = kFar;
    for (const QVOCRRuling& r : rulings) {
        if (r.grid != cell.grid)
            continue;
        const QVPoint m = middle(r.box);
        if (r.horizontal && point.x >= r.box.origin.x && point.x <= right(r.box)) {
            if (m.y < point.y)
                top = std::max(top, bottom(r.box));
            else
                bottomEdge = std::min(bottomEdge, r.box.origin.y);
        } else if (!r.horizontal && point.y >= r.box.origin.y && point.y <= bottom(r.box)) {
            if (m.x < point.x)
                left = std::max(left, right(r.box));
            else
                rightEdge = std::min(rightEdge, r.box.origin.x);
        }
    }
    if (top <= -kFar || left <= -kFar || bottomEdge >= kFar || rightEdge >= kFar || bottomEdge <= top ||
        rightEdge <= left)
        return false;
    if (inside)
        *inside = QVRect{left, top, rightEdge - left, bottomEdge - top};
    return true;
}

bool qv_ocrRulingSeparates(const std::vector<QVOCRRuling>& rulings, QVRect a, QVRect b)
{
    const QVPoint ma = middle(a);
    const QVPoint mb = middle(b);
    const float left = std::min(ma.x, mb.x);
    const float rightEdge = std::max(ma.x, mb.x);
    for (const QVOCRRuling& r : rulings) {
        if (r.horizontal)
            continue;
        const float x = middle(r.box).x;
        if (x <= left || x >= rightEdge)
            continue;
        if (r.box.origin.y <= std::min(ma.y, mb.y) && bottom(r.box) >= std::max(ma.y, mb.y))
            return true;
    }
    return false;
}

} // namespace qv
