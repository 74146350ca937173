// The page's drawings: degenerate, hidden and background-coloured paths go,
// pieces of lines and rectangles are joined, lines under or through text
// become underline and strike-through, boxes behind a word become its
// highlight, and dense groups of touching paths (charts, logos, dotted rules)
// are drawn into one picture each.
#include "layout/sections/QVDocxPage.h"

#include "convert/QVExporterShared.h"
#include "convert/QVPDFOptions.h"
#include "foundation/QVAccentText.h"
#include "foundation/QVArray.h"
#include "foundation/QVPath.h"
#include "foundation/QVString.h"
#include "layout/runs/QVDocxRectGrid.h"
#include "layout/runs/QVDocxRunPath.h"
#include "layout/runs/QVDocxRunTextLine.h"
#include "layout/runs/QVDocxSharedContext.h"
#include "word/QVDocxDocument.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace qv {

namespace {

constexpr int32_t kWhite[4] = {255, 255, 255, 255};

QVDocxRunPath* pathAt(const QVArray* runs, int32_t i)
{
    return static_cast<QVDocxRunPath*>(runs->objectAtIndex(i));
}

QVDocxRunText* textAt(const QVArray* runs, int32_t i)
{
    return static_cast<QVDocxRunText*>(runs->objectAtIndex(i));
}

// Replaces the contents of `target` by those of `source` and lets go of
// `source`.
void replaceContents(QVArray* target, QVArray* source)
{
    target->removeAllObjects();
    target->addObjectsFromArray(source);
    source->release();
}

bool sameColour(const QVDocxRunText* run, const int32_t* rgba)
{
    const QVDocxColor& c = run->runProperties.color;
    return c.red == rgba[0] && c.green == rgba[1] && c.blue == rgba[2] && c.alpha == rgba[3];
}

// The character edge of the run nearest x.
int32_t nearestEdge(const QVDocxRunCharacters& c, float x)
{
    int32_t best = 0;
    for (int32_t i = 1; i <= c.count; ++i)
        if (std::fabs(c.edges[i] - x) < std::fabs(c.edges[best] - x))
            best = i;
    return best;
}

// The character edge at or after `edge` that no combining mark follows: a
// mark (an arrow printed over its letter, "u⃗") stays with its letter, and
// having no advance it stands where its letter ends.
int32_t beforeNoMark(const QVDocxRunText* run, const QVDocxRunCharacters& c, int32_t edge)
{
    if (!run->text || edge >= c.count)
        return edge;
    const auto* bytes = reinterpret_cast<const unsigned char*>(run->text->bytes);
    const int32_t length = run->text->length;
    // The code point at each character position, up to where it matters.
    int32_t index = 0;
    for (int32_t at = 0; at < length && index <= c.count;) {
        const unsigned char lead = bytes[at];
        const int32_t size = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : 4;
        if (index >= edge) {
            uint32_t cp = size == 1 ? lead : lead & (0xFF >> (size + 1));
            for (int32_t k = 1; k < size && at + k < length; ++k)
                cp = (cp << 6) | (bytes[at + k] & 0x3F);
            if (!qv_isCombiningMark(cp))
                return index;
        }
        at += size;
        ++index;
    }
    return std::max(edge, std::min(index, c.count));
}

// Whether a horizontal line is a rule of a table or a frame rather than a
// line drawn under words: another horizontal line of the same extent lies
// above or below it past a double underline's gap, or a vertical line starts
// or ends on it. A table's top rule just under the paragraph above the table
// had otherwise underlined that paragraph's words it spans, and the table
// lost the rule.
bool isTableRule(const QVArray* pathRuns, const QVDocxRunPath* line)
{
    constexpr float kSameEnd = 1.5f; // points
    constexpr float kDoubleGap = 4.0f;
    const QVDocxPathInfo* a = line->info;
    for (int32_t k = 0; k < pathRuns->count(); ++k) {
        const QVDocxRunPath* other = pathAt(pathRuns, k);
        const QVDocxPathInfo* b = other->info;
        if (other == line || !b)
            continue;
        if (other->kind == QVDocxRunPath::kHorizontalLine && std::fabs(b->x - a->x) < kSameEnd &&
            std::fabs(b->x + b->width - (a->x + a->width)) < kSameEnd && std::fabs(b->y - a->y) > kDoubleGap)
            return true;
        if (other->kind == QVDocxRunPath::kVerticalLine && b->x > a->x - kSameEnd &&
            b->x < a->x + a->width + kSameEnd &&
            (std::fabs(b->y - a->y) < kSameEnd || std::fabs(b->y + b->height - a->y) < kSameEnd))
            return true;
    }
    return false;
}

// A run of the line's colour that the line underlines or strikes through
// along part of it only is cut at the character edges nearest the line's
// ends, so that the decoration goes to the words the line covers: one run
// often holds a whole line of one format with the struck word in its middle.
// `l` is the line's frame moved up by a point, as the decorations take it.
void cutRunsAtLineEnds(QVArray* textRuns, const QVDocxRunPath* line, QVRect l)
{
    const float lineY = line->info->y;
    const float from = line->info->x, to = line->info->x + line->info->width;
    QVArray* result = nullptr;
    for (int32_t t = 0; t < textRuns->count(); ++t) {
        QVDocxRunText* run = textAt(textRuns, t);
        const QVRect i = QVRectIntersection(l, run->frame());
        const bool decorated = sameColour(run, line->info->strokeRGBA) && i.size.width > 0 && i.size.height > 0 &&
                               (run->baselineY() > lineY || run->bottomY() + 1.0f > lineY);
        QVDocxRunCharacters c;
        int32_t first = 0, last = 0;
        if (decorated) {
            c = run->measuredCharacterPositions();
            first = beforeNoMark(run, c, nearestEdge(c, from));
            last = beforeNoMark(run, c, nearestEdge(c, to));
        }
        if (!decorated || last <= first || (first == 0 && last == c.count)) {
            if (result)
                result->addObject(run);
            continue;
        }
        if (!result) {
            result = new QVArray();
            for (int32_t k = 0; k < t; ++k)
                result->addObject(textRuns->objectAtIndex(k));
        }
        for (const auto& [begin, end] : {std::pair{0, first}, std::pair{first, last}, std::pair{last, c.count}}) {
            if (end <= begin)
                continue;
            QVDocxRunText* piece = run->newPiece(c, begin, end);
            result->addObject(piece);
            piece->release();
        }
    }
    if (result)
        replaceContents(textRuns, result);
}

bool containsCentre(QVRect frame, float w, float h)
{
    return QVRectContainsRect(frame, QVRect{{w / 4, h / 4}, {w / 2, h / 2}});
}

bool isWhite(const QVDocxRunPath* run)
{
    const QVDocxPathInfo* info = run->info;
    return (!info->filled || qv_intRectsNearlyEqual(info->fillRGBA, kWhite)) &&
           (!info->stroked || qv_intRectsNearlyEqual(info->strokeRGBA, kWhite));
}

const QVPDFOptions* conversionOptions()
{
    const QVDocxSharedContext* context = QVDocxSharedContext::sharedContext();
    return context ? context->options : nullptr;
}

} // namespace

void QVDocxPage::simplifyPaths()
{
    // Strokes drawn a step at a time are one stroke before the steps, each
    // smaller than a point, would go as degenerate.
    QVArray* joined = QVDocxRunPath::joinSteppedStrokes(pathRuns);
    if (joined->count() != pathRuns->count()) {
        replaceContents(pathRuns, joined);
        renumberAllRuns();
    } else {
        joined->release();
    }
    auto* kept = new QVArray();
    for (int32_t i = 0; i < pathRuns->count(); ++i) {
        const QVDocxRunPath* run = pathAt(pathRuns, i);
        QVRect f = run->pictFrame();
        // A stroke of several pieces (a dot drawn as a ring of steps) shows
        // as far as its pen reaches.
        if (run->info && run->info->stroked && run->path && run->path->count > 2)
            f = QVRectInset(f, -run->info->lineWidth / 2, -run->info->lineWidth / 2);
        if (!((f.size.width < 1.0f && f.size.height < 1.0f) || f.size.width < 0.0001f || f.size.height < 0.0001f))
            kept->addObject(pathRuns->objectAtIndex(i));
    }
    if (kept->count() != pathRuns->count()) {
        replaceContents(pathRuns, kept);
        renumberAllRuns();
    } else {
        kept->release();
    }

    const float w = sectionProperties.pageWidth;
    const float h = sectionProperties.pageHeight;
    QVDocxRunPath* background = nullptr;
    for (int32_t i = 0; i < pathRuns->count(); ++i) {
        QVDocxRunPath* run = pathAt(pathRuns, i);
        if (run->kind == QVDocxRunPath::kRectangle && run->info && run->info->filled &&
            (!background || run->pathFrame.size.width * run->pathFrame.size.height >
                                background->pathFrame.size.width * background->pathFrame.size.height))
            background = run;
    }
    if (background && !containsCentre(background->pathFrame, w, h))
        background = nullptr;
    QVDocxRunImage* picture = QVDocxRunImage::largestImageRun(imageRuns);
    if (picture && !containsCentre(picture->frame(), w, h))
        picture = nullptr;

    auto* work = new QVArray(pathRuns);
    if (background && background->order == 0)
        picture = nullptr;
    bool backgroundCounts = background != nullptr;
    if (background && picture && picture->order > background->order) {
        backgroundCounts = false;
        work->removeAllObjects();
    } else if (!background && picture) {
        work->removeAllObjects();
    }
    // The background is still read below after it may have left the arrays.
    qv_retain(background);
    if (backgroundCounts) {
        work->removeObject(background);
        if (!picture && qv_intRectsNearlyEqual(background->info->fillRGBA, kWhite))
            pathRuns->removeObject(background);
    }
    if (QVArray* invisible = QVDocxRunPath::invisiblePathRuns(backgroundCounts ? background : nullptr, work)) {
        bool removed = false;
        for (int32_t i = 0; i < invisible->count(); ++i) {
            if (!pathAt(invisible, i)->isCoveredByRunsBelow(imageRuns)) {
                pathRuns->removeObject(invisible->objectAtIndex(i));
                removed = true;
            }
        }
        invisible->release();
        if (removed)
            renumberAllRuns();
    }
    qv_release(background);
    work->release();

    replaceContents(pathRuns, QVDocxRunPath::mergeThinPaths(pathRuns));
    renumberAllRuns();
    replaceContents(pathRuns, QVDocxRunPath::mergeLineShapes(pathRuns));
    renumberAllRuns();
    replaceContents(pathRuns, QVDocxRunPath::mergeRectanglePaths(pathRuns, imageRuns));
    renumberAllRuns();
}

void QVDocxPage::applyLineDecorations()
{
    auto* used = new QVArray();
    for (int32_t p = 0; p < pathRuns->count(); ++p) {
        if (aborted())
            break;
        QVDocxRunPath* line = pathAt(pathRuns, p);
        if (line->kind != QVDocxRunPath::kHorizontalLine || !line->info || line->info->height > 10.0f ||
            isTableRule(pathRuns, line))
            continue;
        QVRect l = line->pictFrame();
        l.origin.y -= 1.0f;
        cutRunsAtLineEnds(textRuns, line, l);
        const float lineY = line->info->y;
        const float lineWidth = line->info->width;
        struct Candidates {
            std::vector<QVDocxRunText*> runs;
            float left = 0, right = 0, height = 0;
            void add(QVDocxRunText* run)
            {
                left = runs.empty() ? run->leftX() : std::min(left, run->leftX());
                right = runs.empty() ? run->rightX() : std::max(right, run->rightX());
                height = std::max(height, run->frame().size.height);
                runs.push_back(run);
            }
        } under, through;
        float total = 0.0f;
        for (int32_t t = 0; t < textRuns->count(); ++t) {
            QVDocxRunText* run = textAt(textRuns, t);
            if (!sameColour(run, line->info->strokeRGBA))
                continue;
            const QVRect f = run->frame();
            const QVRect i = QVRectIntersection(l, f);
            if (!(i.size.width > 0 && i.size.height > 0 && i.size.width > run->width / 2.0f))
                continue;
            if (run->baselineY() > lineY)
                through.add(run);
            else if (run->bottomY() + 1.0f > lineY)
                under.add(run);
            else
                continue;
            total += f.size.width;
        }
        bool decorated = false;
        if (!under.runs.empty()) {
            const float span = under.right - under.left;
            if (span > 1.0f && under.height > std::fabs(lineWidth - span) && 0.2f * span > lineWidth - total) {
                for (QVDocxRunText* run : under.runs)
                    run->runProperties.underline = 1;
                decorated = true;
            }
        }
        if (!through.runs.empty()) {
            const float span = through.right - through.left;
            if (span > 1.0f && through.height > std::fabs(lineWidth - span)) {
                for (QVDocxRunText* run : through.runs)
                    run->runProperties.strike = 1;
                decorated = true;
            }
        }
        if (decorated)
            used->addObject(line);
    }
    pathRuns->removeObjectsInArray(used);
    used->release();
}

bool QVDocxPage::hasAdjacentEdgeLine(const QVDocxRunPath* box) const
{
    if (box->info->stroked)
        return true;
    const QVRect p = box->pathFrame;
    for (int32_t i = 0; i < pathRuns->count(); ++i) {
        const QVDocxRunPath* q = pathAt(pathRuns, i);
        if (q == box || !q->info || !q->info->stroked || q->info->filled)
            continue;
        const QVRect f = q->pathFrame;
        if (q->kind == QVDocxRunPath::kHorizontalLine &&
            (std::fabs(p.origin.y - f.origin.y) < 1.0f || std::fabs(QVRectGetMaxY(p) - QVRectGetMaxY(f)) < 1.0f))
            return true;
        if (q->kind == QVDocxRunPath::kVerticalLine &&
            (std::fabs(p.origin.x - f.origin.x) < 1.0f || std::fabs(QVRectGetMaxX(p) - QVRectGetMaxX(f)) < 1.0f))
            return true;
    }
    return false;
}

namespace {

// A line's glyphs may stand out of the box under them by this many points.
constexpr float kGroundReach = 1.0f;
// A box fills at least this share of its frame (a box with rounded corners
// does; a disc, a ring or a letter's outline does not).
constexpr float kGroundFill = 0.9f;

// The share of its bounding box that a path of one outline fills, its
// curves taken by their end points; 0 for several outlines or none.
float filledShareOfBox(const QVPath* path)
{
    if (!path || path->count < 3 || path->subpathBoxes().size() != 1)
        return 0.0f;
    const QVRect box = path->boundingBox();
    const double area = static_cast<double>(box.size.width) * static_cast<double>(box.size.height);
    if (!(area > 0.0))
        return 0.0f;
    double twice = 0.0;
    bool started = false;
    float x0 = 0, y0 = 0, px = 0, py = 0;
    for (int32_t i = 0; i < path->count; ++i) {
        const QVPathElement& e = path->elements[i];
        float x = e.x1, y = e.y1;
        if (e.type == QVPathElementQuadCurveTo) {
            x = e.x2;
            y = e.y2;
        } else if (e.type == QVPathElementCurveTo) {
            x = e.x3;
            y = e.y3;
        } else if (e.type == QVPathElementClose) {
            continue;
        }
        if (e.type == QVPathElementMoveTo || !started) {
            x0 = px = x;
            y0 = py = y;
            started = true;
            continue;
        }
        twice += static_cast<double>(px) * y - static_cast<double>(x) * py;
        px = x;
        py = y;
    }
    twice += static_cast<double>(px) * y0 - static_cast<double>(x0) * py;
    return static_cast<float>(std::fabs(twice) / 2.0 / area);
}

} // namespace

const QVDocxRunPath* QVDocxPage::groundOf(const QVDocxRunTextLine* line) const
{
    if (!line || qv_countOf(line->runs) == 0)
        return nullptr;
    int32_t firstPainted = static_cast<QVDocxRun*>(line->runs->objectAtIndex(0))->order;
    for (int32_t i = 1; i < line->runs->count(); ++i)
        firstPainted = std::min(firstPainted, static_cast<QVDocxRun*>(line->runs->objectAtIndex(i))->order);
    const QVDocxRunPath* ground = nullptr;
    for (int32_t i = 0; i < qv_countOf(pathRuns); ++i) {
        const QVDocxRunPath* path = pathAt(pathRuns, i);
        if (!path->info || !path->info->filled || path->order >= firstPainted || !path->isVisible()
            || (ground && path->order < ground->order))
            continue;
        if (!QVRectContainsRect(QVRectInset(path->pathFrame, -kGroundReach, -kGroundReach), line->frame))
            continue;
        if (path->kind == QVDocxRunPath::kRectangle || filledShareOfBox(path->path) >= kGroundFill)
            ground = path;
    }
    return ground;
}

void QVDocxPage::applyHighlights()
{
    auto* used = new QVArray();
    for (int32_t p = 0; p < pathRuns->count(); ++p) {
        QVDocxRunPath* box = pathAt(pathRuns, p);
        const QVDocxPathInfo* info = box->info;
        if (box->kind != QVDocxRunPath::kRectangle || !info || !info->filled || info->stroked ||
            info->height > 100.0f || hasAdjacentEdgeLine(box))
            continue;
        const QVRect r{{info->x - 2.0f, info->y - 2.0f},
                       {std::max(0.0f, info->width + 4.0f), std::max(0.0f, info->height + 4.0f)}};
        std::vector<QVDocxRunText*> inside;
        float left = 0, top = 0, right = 0, bottom = 0;
        for (int32_t t = 0; t < textRuns->count(); ++t) {
            QVDocxRunText* run = textAt(textRuns, t);
            const QVRect glyphs{{run->leftX(), run->topY()},
                                {run->rightX() - run->leftX(), run->bottomY() - run->topY()}};
            if (!QVRectContainsRect(r, glyphs))
                continue;
            left = inside.empty() ? run->leftX() : std::min(left, run->leftX());
            top = inside.empty() ? run->topY() : std::min(top, run->topY());
            right = inside.empty() ? run->rightX() : std::max(right, run->rightX());
            bottom = inside.empty() ? run->bottomY() : std::max(bottom, run->bottomY());
            inside.push_back(run);
        }
        const float spanW = right - left;
        const float spanH = bottom - top;
        if (inside.empty() || !(spanW > 0) || !(std::fabs(info->width - spanW) < 3.0f) || !(spanH > 0) ||
            !(2.0f * spanH > std::fabs(info->height - spanH)))
            continue;
        for (QVDocxRunText* run : inside) {
            run->runProperties.highlighted = true;
            run->runProperties.highlightColor =
                QVDocxColor{info->fillRGBA[0], info->fillRGBA[1], info->fillRGBA[2], info->fillRGBA[3]};
        }
        used->addObject(box);
    }
    pathRuns->removeObjectsInArray(used);
    used->release();
}

// The paths being grouped, by their places in the list: the frames they
// reach when moved by (dx, dy) on each side (negative: grown), placed in a
// grid so that a frame meets only the paths near it, and which places are
// still open. A path the list holds at several places leaves them all when
// it joins a group.
class QVDocxTouchingPaths {
public:
    QVDocxTouchingPaths(const QVArray* paths, float dx, float dy)
    {
        const int32_t n = qv_countOf(paths);
        std::unordered_map<const QVDocxRunPath*, int32_t> lastPlace;
        for (int32_t i = 0; i < n; ++i) {
            QVDocxRunPath* path = pathAt(paths, i);
            const QVRect f = path->pathFrame;
            const QVRect reach{{f.origin.x + dx, f.origin.y + dy},
                               {std::max(0.0f, f.size.width - 2 * dx), std::max(0.0f, f.size.height - 2 * dy)}};
            m_paths.push_back(path);
            m_reach.push_back(reach);
            m_grid.add(reach, i);
            m_nextPlace.push_back(-1);
            const auto placed = lastPlace.emplace(path, i);
            if (placed.second) {
                m_firstPlace.push_back(i);
            } else {
                m_firstPlace.push_back(m_firstPlace[static_cast<size_t>(placed.first->second)]);
                m_nextPlace[static_cast<size_t>(placed.first->second)] = i;
                placed.first->second = i;
            }
        }
        m_open.assign(static_cast<size_t>(n), true);
    }

    int32_t count() const { return static_cast<int32_t>(m_paths.size()); }
    QVDocxRunPath* path(int32_t place) const { return m_paths[static_cast<size_t>(place)]; }
    QVRect reach(int32_t place) const { return m_reach[static_cast<size_t>(place)]; }
    bool isOpen(int32_t place) const { return m_open[static_cast<size_t>(place)]; }
    // Closes every place of the path at `place`.
    void close(int32_t place)
    {
        for (int32_t p = m_firstPlace[static_cast<size_t>(place)]; p >= 0; p = m_nextPlace[static_cast<size_t>(p)])
            m_open[static_cast<size_t>(p)] = false;
    }
    // Calls visit(place) for the places whose reach may meet the frame,
    // some more than once.
    template <typename Visit>
    void forEachNear(QVRect frame, Visit visit) const
    {
        m_grid.anyNear(frame, 1.0f, [&](int32_t place) {
            visit(place);
            return false;
        });
    }

private:
    std::vector<QVDocxRunPath*> m_paths;
    std::vector<QVRect> m_reach;
    std::vector<int32_t> m_firstPlace, m_nextPlace;
    std::vector<bool> m_open;
    QVDocxRectGrid m_grid;
};

std::vector<int32_t> QVDocxPage::touchingPathGroup(const QVDocxTouchingPaths& paths, int32_t first) const
{
    std::vector<int32_t> group{first};
    const float w = sectionProperties.pageWidth;
    const float h = sectionProperties.pageHeight;
    const QVDocxRunPath* firstPath = paths.path(first);
    auto isLargeCover = [&](const QVDocxRunPath* run) {
        const QVRect f = run->pathFrame;
        return f.size.width > 48.0f && f.size.height > 48.0f && f.size.width * f.size.height > 0.75f * w * h;
    };
    const QVRect f0 = firstPath->pathFrame;
    if (f0.size.width > 48.0f && f0.size.height > 48.0f && (isLargeCover(firstPath) || isWhite(firstPath)))
        return group;
    // Flood fill: each member in turn takes in the open places after the
    // first whose reach meets it, in list order, as a scan of them would.
    std::vector<bool> taken(static_cast<size_t>(paths.count()), false);
    std::vector<int32_t> joining;
    for (size_t k = 0; k < group.size() && !aborted(); ++k) {
        const QVRect member = paths.path(group[k])->pathFrame;
        joining.clear();
        paths.forEachNear(member, [&](int32_t i) {
            const QVDocxRunPath* q = paths.path(i);
            if (i <= first || taken[static_cast<size_t>(i)] || !paths.isOpen(i) ||
                q->fromAnnotation != firstPath->fromAnnotation || isLargeCover(q))
                return;
            const QVRect meet = QVRectIntersection(paths.reach(i), member);
            if (meet.size.width > 0.01f && meet.size.height > 0.01f) {
                taken[static_cast<size_t>(i)] = true;
                joining.push_back(i);
            }
        });
        std::sort(joining.begin(), joining.end());
        group.insert(group.end(), joining.begin(), joining.end());
    }
    return group;
}

QVArray* QVDocxPage::groupTouchingPaths(const QVArray* paths, float dx, float dy) const
{
    const bool flow = inHTMLFlow();
    if (flow) {
        dx *= 2.0f;
        dy *= 0.5f;
    }
    auto* groups = new QVArray();
    QVDocxTouchingPaths touching(paths, dx, dy);
    // Each group starts at the first open place.
    for (int32_t first = 0; first < touching.count() && !aborted(); ++first) {
        if (!touching.isOpen(first))
            continue;
        auto* group = new QVArray();
        for (const int32_t place : touchingPathGroup(touching, first)) {
            group->addObject(touching.path(place));
            touching.close(place);
        }
        group->sortUsingFunction(QVDocxRun::compareOrder);
        // A picture painted between two paths of the group cuts it there.
        auto* piece = new QVArray();
        for (int32_t i = 0; i < group->count(); ++i) {
            QVDocxRunPath* current = pathAt(group, i);
            if (piece->count() > 0 && imageRuns->count() > 0 && group->count() >= 2) {
                QVDocxRunPath* previous = pathAt(group, i - 1);
                if (previous->order + 1 < current->order &&
                    imageRunOverlaps(previous->pictFrame(), pathAt(piece, 0)->order, current->order)) {
                    if (flow || QVDocxRunPath::isDenseLineGroup(piece))
                        groups->addObject(piece);
                    piece->release();
                    piece = new QVArray();
                }
            }
            piece->addObject(current);
        }
        if (piece->count() > 0 && (flow || QVDocxRunPath::isDenseLineGroup(piece)))
            groups->addObject(piece);
        piece->release();
        group->release();
    }
    return groups;
}

QVDocxRunImage* QVDocxPage::rasterisePathGroup(const QVArray* paths) const
{
    if (!paths || paths->count() < 2 || !document || !document->workFolder)
        return nullptr;
    QVAutoreleaseScope pool;
    char name[128];
    std::snprintf(name, sizeof name, "Merge%ldPaths", static_cast<long>(paths->count()));
    QVString* folder = document->workFolderPath("/tempMedia");
    const QVAffineTransform t{pageTransform[0], pageTransform[1], pageTransform[2],
                              pageTransform[3], pageTransform[4], pageTransform[5]};
    return QVDocxRunPath::rasterisePaths(name, folder, sectionProperties.pageWidth, sectionProperties.pageHeight, t,
                                         paths);
}

void QVDocxPage::clippedPathsToPictures()
{
    if (!document || !document->workFolder)
        return;
    pathRuns->sortUsingFunction(QVDocxRun::compareOrder);
    auto* pictured = new QVArray();
    auto* pictures = new QVArray();
    auto* group = new QVArray();
    const QVAffineTransform t{pageTransform[0], pageTransform[1], pageTransform[2],
                              pageTransform[3], pageTransform[4], pageTransform[5]};
    const auto flush = [&] {
        if (group->count() == 0)
            return;
        QVAutoreleaseScope pool;
        char name[128];
        std::snprintf(name, sizeof name, "Clip%ldPaths", static_cast<long>(group->count()));
        QVDocxRunImage* picture = QVDocxRunPath::rasterisePaths(name, document->workFolderPath("/tempMedia"),
                                                                sectionProperties.pageWidth,
                                                                sectionProperties.pageHeight, t, group);
        // Paths whose picture could not be made stay drawings.
        if (picture) {
            pictures->addObject(picture);
            picture->release();
            pictured->addObjectsFromArray(group);
        }
        group->removeAllObjects();
    };
    for (int32_t i = 0; i < pathRuns->count() && !aborted(); ++i) {
        QVDocxRunPath* run = pathAt(pathRuns, i);
        const QVDocxRunPath* last = group->count() > 0 ? pathAt(group, group->count() - 1) : nullptr;
        if (!run->drawnThroughClip || (last && last->clipSerial != run->clipSerial))
            flush();
        if (run->drawnThroughClip)
            group->addObject(run);
    }
    flush();
    if (pictured->count() > 0) {
        pathRuns->removeObjectsInArray(pictured);
        imageRuns->addObjectsFromArray(pictures);
        renumberAllRuns();
    }
    group->release();
    pictured->release();
    pictures->release();
}

void QVDocxPage::pathsToPictures()
{
    clippedPathsToPictures();
    if (pathRuns->count() == 0)
        return;
    const QVPDFOptions* options = conversionOptions();
    bool rasterise = !options || !options->wordOptions || options->wordOptions->isConvertShapes;
    int64_t elements = 0;
    for (int32_t i = 0; i < pathRuns->count(); ++i)
        elements += pathAt(pathRuns, i)->path ? pathAt(pathRuns, i)->path->count : 0;
    if (pathRuns->count() > 30 || elements > 150)
        rasterise = true;

    if (pathRuns->count() > 2000) {
        pathRuns->sortUsingFunction(QVDocxRun::compareOrder);
        // Paths stay drawings when no picture of them could be made.
        if (QVDocxRunImage* picture = rasterisePathGroup(pathRuns)) {
            imageRuns->addObject(picture);
            picture->release();
            pathRuns->removeAllObjects();
        }
        renumberAllRuns();
        return;
    }
    if (!rasterise)
        return;
    pathRuns->sortUsingFunction(QVDocxRun::compareOrder);
    QVArray* groups = groupTouchingPaths(pathRuns, -16.0f, -16.0f);
    auto* pictured = new QVArray();
    auto* pictures = new QVArray();
    for (int32_t g = 0; g < groups->count() && !aborted(); ++g) {
        auto* group = static_cast<QVArray*>(groups->objectAtIndex(g));
        // A group that gives no picture keeps its paths as drawings.
        if (QVDocxRunImage* picture = rasterisePathGroup(group)) {
            pictures->addObject(picture);
            picture->release();
            pictured->addObjectsFromArray(group);
        }
    }
    groups->release();
    if (pictured->count() > 0 || pictures->count() > 0) {
        pathRuns->removeObjectsInArray(pictured);
        imageRuns->addObjectsFromArray(pictures);
        renumberAllRuns();
    }
    pictured->release();
    pictures->release();
}

} // namespace qv
