#include "layout/runs/QVDocxRunTextLine.h"

#include "convert/QVExporterShared.h"
#include "foundation/QVArray.h"
#include "foundation/QVString.h"
#include "layout/runs/QVDocxFontMetrics.h"
#include "layout/runs/QVDocxRun.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace qv {

namespace {

QVDocxRunText* textRunAt(const QVArray* runs, int32_t index)
{
    return static_cast<QVDocxRunText*>(runs->objectAtIndex(index));
}

QVDocxRunTextLine* lineAt(const QVArray* lines, int32_t index)
{
    return static_cast<QVDocxRunTextLine*>(lines->objectAtIndex(index));
}

bool isEmpty(const QVArray* array)
{
    return !array || array->count() == 0;
}

// Index of the element with the smallest key (largest when `largest`); the
// earliest wins among equal keys. -1 for none.
template <typename Key>
int32_t selectIndex(const QVArray* items, Key key, bool largest)
{
    if (isEmpty(items))
        return -1;
    int32_t best = 0;
    float bestKey = key(items->objectAtIndex(0));
    for (int32_t i = 1; i < items->count(); ++i) {
        const float k = key(items->objectAtIndex(i));
        if (largest ? k > bestKey : k < bestKey) {
            best = i;
            bestKey = k;
        }
    }
    return best;
}

// The elements by ascending key, each distinct element once: what repeatedly
// taking out the first element of smallest key (with all its occurrences)
// gives. Equal keys keep their order, so a stable sort gives the same order;
// an element listed twice stays where its first occurrence sorts. A key that
// is not a number compares neither way, which no sort orders alike: such
// arrays are still sorted by selection.
template <typename Key>
std::vector<QVObject*> orderedBySelection(const std::vector<QVObject*>& items, Key key)
{
    std::vector<QVObject*> result;
    if (items.size() <= 1) {
        result = items;
        return result;
    }
    struct Keyed {
        float key;
        QVObject* item;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(items.size());
    bool comparable = true;
    for (QVObject* item : items) {
        const float k = key(item);
        comparable = comparable && !std::isnan(k);
        keyed.push_back({k, item});
    }
    result.reserve(items.size());
    if (!comparable) {
        while (!keyed.empty()) {
            size_t best = 0;
            for (size_t i = 1; i < keyed.size(); ++i)
                if (keyed[i].key < keyed[best].key)
                    best = i;
            QVObject* chosen = keyed[best].item;
            result.push_back(chosen);
            keyed.erase(std::remove_if(keyed.begin(), keyed.end(), [chosen](const Keyed& k) { return k.item == chosen; }),
                        keyed.end());
        }
        return result;
    }
    const auto byKey = [](const Keyed& a, const Keyed& b) { return a.key < b.key; };
    if (!std::is_sorted(keyed.begin(), keyed.end(), byKey))
        std::stable_sort(keyed.begin(), keyed.end(), byKey);

    // An element listed twice has one key, so its repeats follow it among
    // the elements of equal key.
    std::unordered_set<const QVObject*> taken;
    for (size_t first = 0; first < keyed.size();) {
        size_t end = first + 1;
        while (end < keyed.size() && keyed[end].key == keyed[first].key)
            ++end;
        const bool many = end - first > 16;
        if (many)
            taken.clear();
        for (size_t i = first; i < end; ++i) {
            bool repeat = false;
            if (many)
                repeat = !taken.insert(keyed[i].item).second;
            else
                for (size_t j = first; j < i && !repeat; ++j)
                    repeat = keyed[j].item == keyed[i].item;
            if (!repeat)
                result.push_back(keyed[i].item);
        }
        first = end;
    }
    return result;
}

std::vector<QVObject*> elementsOf(const QVArray* items)
{
    std::vector<QVObject*> elements;
    elements.reserve(static_cast<size_t>(qv_countOf(items)));
    for (int32_t i = 0; i < qv_countOf(items); ++i)
        elements.push_back(items->objectAtIndex(i));
    return elements;
}

QVArray* arrayOf(const std::vector<QVObject*>& elements)
{
    auto* array = new QVArray();
    for (QVObject* element : elements)
        array->addObject(element);
    return array;
}

// The same as a new array.
template <typename Key>
QVArray* sortedBySelection(const QVArray* items, Key key)
{
    return arrayOf(orderedBySelection(elementsOf(items), key));
}

float orderKey(QVObject* run)
{
    return static_cast<float>(static_cast<QVDocxRunText*>(run)->order);
}

float leftKey(QVObject* run)
{
    return static_cast<QVDocxRunText*>(run)->leftX();
}

// Where each element of an array stands again: an array may hold one element
// at several places. firstPlace[i] is the first place of the element at i,
// nextPlace[i] its next place after i (-1 after its last).
struct ElementPlaces {
    std::vector<int32_t> firstPlace;
    std::vector<int32_t> nextPlace;
};

// Numbers the distinct keys 0, 1, 2… in the order they first come:
// ids[k] is the number of keys[k]. Returns how many distinct keys there are.
// The keys are looked up in a table open to each slot's neighbours, at least
// twice as large as the keys.
size_t numberDistinctKeys(const std::vector<uint64_t>& keys, std::vector<int32_t>& ids)
{
    int bits = 4;
    while ((size_t{1} << bits) < 2 * keys.size())
        ++bits;
    const size_t mask = (size_t{1} << bits) - 1;
    std::vector<uint64_t> slotKeys(mask + 1);
    std::vector<int32_t> slotIds(mask + 1, -1);
    ids.resize(keys.size());
    int32_t distinct = 0;
    for (size_t k = 0; k < keys.size(); ++k) {
        size_t slot = static_cast<size_t>((keys[k] * 0x9E3779B97F4A7C15ull) >> (64 - bits));
        while (slotIds[slot] >= 0 && slotKeys[slot] != keys[k])
            slot = (slot + 1) & mask;
        if (slotIds[slot] < 0) {
            slotKeys[slot] = keys[k];
            slotIds[slot] = distinct++;
        }
        ids[k] = slotIds[slot];
    }
    return static_cast<size_t>(distinct);
}

// The places of the elements of `items`, where every element held at several
// places is held only at places among `among` (ascending): each other place
// is its element's only one.
ElementPlaces placesOfElements(const QVArray* items, const std::vector<int32_t>& among)
{
    const int32_t count = qv_countOf(items);
    ElementPlaces result;
    result.firstPlace.resize(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
        result.firstPlace[static_cast<size_t>(i)] = i;
    result.nextPlace.assign(static_cast<size_t>(count), -1);
    std::vector<uint64_t> elements(among.size());
    for (size_t k = 0; k < among.size(); ++k)
        elements[k] = reinterpret_cast<uintptr_t>(items->objectAtIndex(among[k]));
    std::vector<int32_t> ids;
    std::vector<int32_t> lastPlace(numberDistinctKeys(elements, ids), -1);
    for (size_t k = 0; k < among.size(); ++k) {
        const int32_t place = among[k];
        int32_t& last = lastPlace[static_cast<size_t>(ids[k])];
        if (last >= 0) {
            result.firstPlace[static_cast<size_t>(place)] = result.firstPlace[static_cast<size_t>(last)];
            result.nextPlace[static_cast<size_t>(last)] = place;
        }
        last = place;
    }
    return result;
}

ElementPlaces placesOfElements(const QVArray* items)
{
    std::vector<int32_t> all(static_cast<size_t>(qv_countOf(items)));
    for (size_t i = 0; i < all.size(); ++i)
        all[i] = static_cast<int32_t>(i);
    return placesOfElements(items, all);
}

void appendText(QVString* target, const QVString* source)
{
    if (target && source && source->length > 0 && source->bytes)
        target->appendBytes(source->bytes, source->length);
}

// Appends what appendText would: the source's bytes up to the first zero.
void appendText(std::string& target, const QVString* source)
{
    if (source && source->length > 0 && source->bytes)
        target.append(source->bytes, strnlen(source->bytes, static_cast<size_t>(source->length)));
}

} // namespace

QVDocxRunTextLine::QVDocxRunTextLine()
{
    runs = new QVArray();
    spaces = new QVArray();
    text = new QVString(0, "");
}

QVDocxRunTextLine::QVDocxRunTextLine(const QVArray* lineRuns) : QVDocxRunTextLine()
{
    runs->addObjectsFromArray(lineRuns);
    mergeAndOrderRuns();
}

QVDocxRunTextLine::~QVDocxRunTextLine()
{
    qv_release(text);
    qv_release(runs);
    qv_release(spaces);
}

QVObject* QVDocxRunTextLine::copy() const
{
    auto* line = new QVDocxRunTextLine();
    line->frame = frame;
    line->height = height;
    line->baseline = baseline;
    line->firstOrder = firstOrder;
    line->endOrder = endOrder;
    line->text->setString(text);
    line->spaces->addObjectsFromArray(spaces);
    line->runs->addObjectsFromArray(runs);
    line->updateGeometry(line->runs);
    return line;
}

const char* QVDocxRunTextLine::className() const { return "QVDocxRunTextLine"; }
const char* QVDocxRunTextLine::staticClassName() const { return "QVDocxRunTextLine"; }

void QVDocxRunTextLine::updateGeometry(const QVArray* lineRuns)
{
    if (isEmpty(lineRuns))
        return;
    QVDocxRunText* first = textRunAt(lineRuns, 0);
    frame = first->geometry.frame;
    height = first->geometry.frame.size.height;
    baseline = first->baselineY();
    firstOrder = first->order;
    endOrder = first->order + first->orderSpan;
    for (int32_t i = 1; i < lineRuns->count(); ++i) {
        QVDocxRunText* run = textRunAt(lineRuns, i);
        frame = QVRectUnion(frame, run->geometry.frame);
        height = std::max(height, run->geometry.frame.size.height);
        baseline = std::max(baseline, run->baselineY());
        firstOrder = std::min(firstOrder, run->order);
        endOrder = std::max(endOrder, run->order + run->orderSpan);
    }
}

namespace {

// The line's text: runs of one show-text operation this many points apart
// or more are separated by a tab, from kBlankGap points by a blank (less in
// small print: QVDocxRunText::wordGapFloor).
constexpr float kTabGap = 5.0f;
constexpr float kBlankGap = 1.0f;
// The blank area after a line's last run reaches this far, in points.
constexpr float kTrailingSpaceWidth = 99999.9f;
// Runs that touch or overlap leave a space this many points wide between
// them, centred on the next run's start.
constexpr float kTouchingSpaceWidth = 0.2f;
// Runs merge into one when their baselines lie within this many points and
// the next starts less than this many points after the previous ends (less
// in small print, whose blanks are narrower).
constexpr float kMergeTolerance = 1.0f;

// How many runs from `start` on (of `count`, ordered by painting order,
// runAt(i) the i-th) merge into the run at `start`: all on its baseline,
// painted one after another, of its formatting and each starting where the
// one before ends.
template <typename RunAt>
size_t mergeableRunCount(RunAt runAt, size_t count, size_t start)
{
    if (start >= count)
        return 0;
    QVDocxRunText* f = runAt(start);
    QVDocxRunText* previous = f;
    size_t length = 1;
    for (int32_t i = 1; start + static_cast<size_t>(i) < count; ++i) {
        QVDocxRunText* c = runAt(start + static_cast<size_t>(i));
        // Word spaces every letter of a run alike: tracked print and plain
        // print beside it stay runs of their own.
        if (!(std::fabs(c->baselineY() - f->baselineY()) < kMergeTolerance) || c->order != f->order + i ||
            !qv_runPropertiesEqual(c->runProperties, f->runProperties) || !(c->leftX() > f->leftX()) ||
            c->pdfLetterSpacing != previous->pdfLetterSpacing ||
            !(c->leftX() - previous->rightX() < QVDocxRunText::wordGapFloor(previous, c, kMergeTolerance)))
            break;
        ++length;
        previous = c;
    }
    return length;
}

// A run printed over another on its baseline is at most this share of the
// other's width: glyphs of one width drawn over each other (labels of a
// drawing) and an accent over a letter narrower than itself keep to their
// left edges.
constexpr float kPrintedOverWidthShare = 0.75f;
// ... and of the other's size within this share: a smaller sign stacked
// over a relation (a script set on the line's baseline) keeps to its left
// edge too.
constexpr float kPrintedOverSizeShare = 0.9f;

// A run printed over the run that follows it in the page's text, on its
// baseline, of its size and narrower, reads before that run, not where its
// left edge falls within it. TeX prints its copyright sign as a c and then a big
// circle around it that starts left of the c: taken by left edges the c
// read after the circle, or after the year the circle merged with ("(c)2006"
// read "O2006c"), and the line's text no longer ran on from run to run.
//
//        +-- circle ---+---- 2006 ----+
//        |    +-c-+    |              |      ordered: c, circle 2006
//
// `runs` is ordered by left edge.
void keepOverprintedRunsInTextOrder(std::vector<QVObject*>& runs)
{
    if (runs.size() < 2)
        return;
    auto runAt = [&runs](size_t k) { return static_cast<QVDocxRunText*>(runs[k]); };
    // A run printed over another ends within it: on most lines each run
    // ends right of every run before it, and nothing moves.
    bool endsWithin = false;
    float rightSoFar = runAt(0)->rightX();
    for (size_t k = 1; k < runs.size() && !endsWithin; ++k) {
        endsWithin = runAt(k)->rightX() <= rightSoFar + kMergeTolerance;
        rightSoFar = std::max(rightSoFar, runAt(k)->rightX());
    }
    if (!endsWithin)
        return;
    std::unordered_map<int32_t, const QVObject*> byTextIndex;
    for (size_t k = 0; k < runs.size(); ++k)
        byTextIndex.emplace(runAt(k)->textIndex, runs[k]);
    // Last in the text first, so that a run printed over one that moved
    // follows it.
    std::vector<QVObject*> byText = runs;
    std::stable_sort(byText.begin(), byText.end(), [](QVObject* a, QVObject* b) {
        return static_cast<QVDocxRunText*>(a)->textIndex > static_cast<QVDocxRunText*>(b)->textIndex;
    });
    for (QVObject* object : byText) {
        auto* over = static_cast<QVDocxRunText*>(object);
        const auto next = byTextIndex.find(over->textIndex + over->textSpan);
        if (next == byTextIndex.end())
            continue;
        const auto* under = static_cast<const QVDocxRunText*>(next->second);
        if (!(over->leftX() > under->leftX()) || !(over->rightX() <= under->rightX() + kMergeTolerance) ||
            !(over->rightX() - over->leftX() < kPrintedOverWidthShare * (under->rightX() - under->leftX())) ||
            !(std::fabs(over->baselineY() - under->baselineY()) < kMergeTolerance) ||
            over->runProperties.vertAlign != kQVDocxBaseline || under->runProperties.vertAlign != kQVDocxBaseline ||
            !(std::min(over->runProperties.size, under->runProperties.size) >=
              kPrintedOverSizeShare * std::max(over->runProperties.size, under->runProperties.size)))
            continue;
        const auto from = std::find(runs.begin(), runs.end(), object);
        const auto to = std::find(runs.begin(), runs.end(), next->second);
        if (to < from)
            std::rotate(to, from, from + 1);
    }
}

// Stacked print (a fraction's numerator over its denominator, one script
// over another): a run over another overlaps it along the line by more
// than this share of the narrower of the two and ends above the other's
// top, give or take this share of the smaller height.
constexpr float kStackOverlapShare = 0.25f;
constexpr float kStackGapSlack = 0.1f;
// The two are in print of about one size, the smaller at least this share
// of the larger: a numerator and its denominator, not a line of text over
// a small fraction of the line below it.
constexpr float kStackSizeShare = 0.8f;
// A stack's largest print: its pairs whose smaller em is at least this
// share of the largest such em.
constexpr float kStackLargestPrintShare = 0.95f;
// The stack takes in the print next to it that is no larger than its own
// (this share of its largest em), no further off than this share of the
// print's em and on one side of the stack's parting, crossing it by at most
// this share of the print's height: the ends of a wide denominator beyond
// its numerator, a numerator's exponent.
constexpr float kStackSizeSlack = 1.05f;
constexpr float kStackNeighbourGap = 0.5f;
constexpr float kStackCrossingShare = 0.25f;
// The middles of a stack's upper and lower runs lie within this share of
// its largest em of each other.
constexpr float kStackCentreSlack = 0.5f;

float runTop(const QVDocxRunText* run) { return run->topY(); }
float runBottom(const QVDocxRunText* run) { return run->bottomY(); }

// The middle of the runs' stretch along the line.
float middleOf(const std::vector<QVObject*>& runs)
{
    float left = static_cast<const QVDocxRunText*>(runs.front())->leftX();
    float right = static_cast<const QVDocxRunText*>(runs.front())->rightX();
    for (const QVObject* object : runs) {
        left = std::min(left, static_cast<const QVDocxRunText*>(object)->leftX());
        right = std::max(right, static_cast<const QVDocxRunText*>(object)->rightX());
    }
    return 0.5f * (left + right);
}

bool isBlankText(const QVDocxRunText* run)
{
    return !run->text || run->text->isWhitespaceOnly();
}

// The runs of a stack, upper ones before lower ones, each tier left to
// right, where left to right its tiers would mix: a fraction's numerator
// over a wider denominator reads whole before it, not letter by letter
// between the denominator's letters ("h" over "2π" read "2hπ", "1" over
// "4πϵ0" read "4π1ϵ0"). Tiers one after the other (an index set left of
// its exponent) keep their order. `runs` is ordered by left edge; only
// print of an em under `emLimit` is looked at.
void keepStackedRunsApart(std::vector<QVObject*>& runs, float emLimit = INFINITY)
{
    const size_t count = runs.size();
    if (count < 3)
        return;
    auto leftOrder = [&runs](size_t k) { return static_cast<QVDocxRunText*>(runs[k]); };
    // Most lines have no run starting before an earlier one ends.
    bool overlaps = false;
    float rightSoFar = leftOrder(0)->rightX();
    for (size_t k = 1; k < count && !overlaps; ++k) {
        overlaps = leftOrder(k)->leftX() < rightSoFar;
        rightSoFar = std::max(rightSoFar, leftOrder(k)->rightX());
    }
    if (!overlaps)
        return;
    // The stacks are put in order in `runs`; they are found in the order as
    // it came.
    const std::vector<QVObject*> before = runs;
    auto runAt = [&before](size_t k) { return static_cast<const QVDocxRunText*>(before[k]); };
    // A stack: its pairs' partings, each with the smaller em of its two
    // runs, its stretch along the line and its largest em. Its upper runs
    // part from its lower ones where its pairs in the largest print part
    // (a fraction's numerator and denominator, not the scripts of their
    // letters set over each other).
    struct Stack {
        std::vector<std::pair<float, float>> partings;
        float left = 0.0f;
        float right = 0.0f;
        float largestEm = 0.0f;
        std::vector<size_t> members;
        float parting() const
        {
            float em = 0.0f;
            for (const auto& [pairEm, y] : partings)
                em = std::max(em, pairEm);
            float sum = 0.0f;
            int32_t n = 0;
            for (const auto& [pairEm, y] : partings)
                if (pairEm >= kStackLargestPrintShare * em) {
                    sum += y;
                    ++n;
                }
            return sum / static_cast<float>(n);
        }
    };
    std::vector<Stack> stacks;
    std::vector<int32_t> stackOf(count, -1);
    auto join = [&](size_t k, int32_t s) {
        Stack& stack = stacks[static_cast<size_t>(s)];
        const QVDocxRunText* run = runAt(k);
        stack.left = stack.members.empty() ? run->leftX() : std::min(stack.left, run->leftX());
        stack.right = stack.members.empty() ? run->rightX() : std::max(stack.right, run->rightX());
        stack.largestEm = std::max(stack.largestEm, run->emHeight());
        stack.members.push_back(k);
        stackOf[k] = s;
    };
    auto merge = [&](int32_t into, int32_t from) {
        Stack& gone = stacks[static_cast<size_t>(from)];
        auto& partings = stacks[static_cast<size_t>(into)].partings;
        partings.insert(partings.end(), gone.partings.begin(), gone.partings.end());
        for (size_t k : gone.members)
            join(k, into);
        gone = Stack();
    };
    // Runs one over the other make pairs; a pair with a run of a stack
    // joins that stack, one with runs of two joins them.
    struct Pair {
        size_t upper;
        size_t lower;
        float em;
    };
    std::vector<Pair> pairs;
    for (size_t k = 1; k < count; ++k) {
        const QVDocxRunText* b = runAt(k);
        if (isBlankText(b) || !(b->emHeight() < emLimit) || QVDocxRunTextLine::isDelimiterText(b->text))
            continue;
        for (size_t j = 0; j < k; ++j) {
            const QVDocxRunText* a = runAt(j);
            const float overlap = std::min(a->rightX(), b->rightX()) - std::max(a->leftX(), b->leftX());
            if (!(overlap > kStackOverlapShare * std::min(a->rightX() - a->leftX(), b->rightX() - b->leftX())) ||
                isBlankText(a) || !(a->emHeight() < emLimit) || QVDocxRunTextLine::isDelimiterText(a->text) ||
                !(std::min(a->emHeight(), b->emHeight()) >= kStackSizeShare * std::max(a->emHeight(), b->emHeight())))
                continue;
            const bool aOver = runTop(a) < runTop(b);
            const QVDocxRunText* upper = aOver ? a : b;
            const QVDocxRunText* lower = aOver ? b : a;
            const float slack = kStackGapSlack * std::min(runBottom(a) - runTop(a), runBottom(b) - runTop(b));
            if (!(runBottom(upper) <= runTop(lower) + slack))
                continue;
            int32_t s = stackOf[j] >= 0 ? stackOf[j] : stackOf[k];
            if (s < 0) {
                s = static_cast<int32_t>(stacks.size());
                stacks.emplace_back();
            }
            if (stackOf[j] >= 0 && stackOf[k] >= 0 && stackOf[j] != stackOf[k])
                merge(s, stackOf[k]);
            stacks[static_cast<size_t>(s)].partings.emplace_back(std::min(a->emHeight(), b->emHeight()),
                                                                 0.5f * (runBottom(upper) + runTop(lower)));
            for (size_t m : {j, k})
                if (stackOf[m] != s)
                    join(m, s);
            const float pairEm = std::min(a->emHeight(), b->emHeight());
            pairs.push_back(aOver ? Pair{j, k, pairEm} : Pair{k, j, pairEm});
        }
    }
    if (stacks.empty())
        return;
    // A stack takes in the print of its size beside it (the ends of a wide
    // denominator beyond its numerator, a numerator's exponent); stacks
    // whose stretches along the line then overlap are one (a numerator's
    // letters over a denominator's, an exponent of the numerator over one
    // of the denominator, an index under an exponent on one letter).
    // Print set over or under a larger glyph of no stack belongs to that
    // glyph (a root's index over the radical sign's arm), not to the stack
    // beside it.
    auto liesOverLargerPrint = [&](size_t k, float largestEm) {
        const QVDocxRunText* run = runAt(k);
        for (size_t m = 0; m < count; ++m) {
            const QVDocxRunText* other = runAt(m);
            if (m == k || stackOf[m] >= 0 || isBlankText(other) || !(other->emHeight() > kStackSizeSlack * largestEm))
                continue;
            const float overlap = std::min(run->rightX(), other->rightX()) - std::max(run->leftX(), other->leftX());
            if (overlap > kStackOverlapShare * std::min(run->rightX() - run->leftX(), other->rightX() - other->leftX()))
                return true;
        }
        return false;
    };
    auto near = [&](const Stack& a, const Stack& b) { return std::max(a.left - b.right, b.left - a.right) < 0.0f; };
    auto grow = [&](int32_t s) {
        Stack& stack = stacks[static_cast<size_t>(s)];
        const float parting = stack.parting();
        bool grown = false;
        for (size_t k = 0; k < count; ++k) {
            const QVDocxRunText* run = runAt(k);
            if (stackOf[k] >= 0 || isBlankText(run) || !(run->emHeight() < emLimit) ||
                QVDocxRunTextLine::isDelimiterText(run->text) ||
                run->emHeight() > kStackSizeSlack * stack.largestEm)
                continue;
            const float gap = std::max(run->leftX() - stack.right, stack.left - run->rightX());
            const float crossing = kStackCrossingShare * (runBottom(run) - runTop(run));
            if (gap > kStackNeighbourGap * run->emHeight() ||
                !(runBottom(run) - parting <= crossing || parting - runTop(run) <= crossing) ||
                liesOverLargerPrint(k, stack.largestEm))
                continue;
            const float largestEm = stack.largestEm;
            join(k, s);
            stack.largestEm = largestEm;
            grown = true;
        }
        return grown;
    };
    for (bool changed = true; changed;) {
        changed = false;
        for (size_t a = 0; a < stacks.size(); ++a)
            while (!stacks[a].partings.empty() && grow(static_cast<int32_t>(a)))
                changed = true;
        for (size_t a = 0; a < stacks.size(); ++a)
            for (size_t b = a + 1; b < stacks.size(); ++b)
                if (!stacks[a].partings.empty() && !stacks[b].partings.empty() && near(stacks[a], stacks[b])) {
                    merge(static_cast<int32_t>(a), static_cast<int32_t>(b));
                    changed = true;
                }
    }
    // Whether a pair of the stack in its largest print stands on one side
    // of its parting: rows of a small matrix, three or more over each
    // other, read as they stand.
    auto hasRows = [&](const Stack& stack, float parting) {
        const int32_t s = stackOf[stack.members.front()];
        float em = 0.0f;
        for (const Pair& pair : pairs)
            if (stackOf[pair.upper] == s)
                em = std::max(em, pair.em);
        for (const Pair& pair : pairs) {
            if (stackOf[pair.upper] != s || pair.em < kStackLargestPrintShare * em)
                continue;
            const QVDocxRunText* upper = runAt(pair.upper);
            const QVDocxRunText* lower = runAt(pair.lower);
            if (0.5f * (runTop(lower) + runBottom(lower)) < parting || 0.5f * (runTop(upper) + runBottom(upper)) >= parting)
                return true;
        }
        return false;
    };
    // Lines of text one over the other joined into one line are no stack;
    // a fraction in smaller print among them still is.
    float notStacked = INFINITY;
    for (Stack& stack : stacks) {
        if (stack.partings.empty())
            continue;
        const float parting = stack.parting();
        std::vector<size_t> members = stack.members;
        std::sort(members.begin(), members.end());
        std::vector<QVObject*> upper;
        std::vector<QVObject*> lower;
        int32_t changes = 0;
        bool wasOver = false;
        for (size_t m = 0; m < members.size(); ++m) {
            const QVDocxRunText* run = runAt(members[m]);
            const bool over = 0.5f * (runTop(run) + runBottom(run)) < parting;
            if (m > 0 && over != wasOver)
                ++changes;
            wasOver = over;
            (over ? upper : lower).push_back(before[members[m]]);
        }
        // A fraction's numerator and denominator are centred on each other;
        // lines of text one over the other are not a stack.
        if (upper.empty() || lower.empty() ||
            !(std::fabs(middleOf(upper) - middleOf(lower)) <= kStackCentreSlack * stack.largestEm)) {
            notStacked = std::min(notStacked, stack.largestEm);
            continue;
        }
        if (changes < 2 || hasRows(stack, parting))
            continue;
        upper.insert(upper.end(), lower.begin(), lower.end());
        for (size_t m = 0; m < members.size(); ++m)
            runs[members[m]] = upper[m];
    }
    if (notStacked < emLimit)
        keepStackedRunsApart(runs, kStackLargestPrintShare * notStacked);
}

} // namespace

void QVDocxRunTextLine::mergeAndOrderRuns()
{
    if (isEmpty(runs))
        return;
    // The runs by painting order, each once, cut from the front into groups
    // of mergeable runs; each group becomes its first run.
    const std::vector<QVObject*> work = orderedBySelection(elementsOf(runs), orderKey);
    std::vector<QVObject*> merged;
    merged.reserve(work.size());
    QVArray* group = nullptr;
    for (size_t start = 0; start < work.size();) {
        const size_t length =
            mergeableRunCount([&work](size_t i) { return static_cast<QVDocxRunText*>(work[i]); }, work.size(), start);
        if (length == 1) {
            merged.push_back(work[start]);
        } else {
            if (!group)
                group = new QVArray();
            group->removeAllObjects();
            for (size_t i = start; i < start + length; ++i)
                group->addObject(work[i]);
            merged.push_back(mergeRuns(group, false));
        }
        start += length;
    }
    qv_release(group);
    // Left to right, the earliest of equal left edges first; a run printed
    // over the one read right after it stays before that run. The runs stay
    // held by the old array until the new one holds them.
    std::vector<QVObject*> byLeft = orderedBySelection(merged, leftKey);
    keepOverprintedRunsInTextOrder(byLeft);
    // The blank areas lie between the runs as they stand on the page; the
    // runs are read with a stack's tiers one after the other.
    std::vector<QVObject*> read = byLeft;
    keepStackedRunsApart(read);
    QVArray* ordered = arrayOf(byLeft);
    qv_release(runs);
    runs = ordered;
    updateGeometry(runs);
    QVArray* newSpaces = computeSpaces(runs);
    qv_release(spaces);
    spaces = newSpaces;
    if (read != byLeft) {
        QVArray* inReading = arrayOf(read);
        qv_release(runs);
        runs = inReading;
    }
}


QVArray* QVDocxRunTextLine::computeSpaces(const QVArray* lineRuns)
{
    auto* result = new QVArray();
    if (isEmpty(lineRuns))
        return result;
    auto leading = [&](QVDocxRunText* run, float left) {
        auto* space = new QVDocxRunTextLineSpace(
            QVRect{0.0f, run->topY(), left, run->geometry.frame.size.height}, nullptr, run);
        result->addObject(space);
        space->release();
    };
    auto trailing = [&](QVDocxRunText* run, float right) {
        auto* space = new QVDocxRunTextLineSpace(
            QVRect{right, run->topY(), kTrailingSpaceWidth, run->geometry.frame.size.height}, run, nullptr);
        result->addObject(space);
        space->release();
    };

    QVDocxRunText* first = textRunAt(lineRuns, 0);
    const int32_t count = lineRuns->count();
    // A run printed over another reads where the text puts it, so the runs
    // do not always stand left to right: a space between two runs lies
    // right of every run before it and left of every run after it, never
    // over a word (a gutter down it would leave the word in no column).
    //
    //      +- . -+              +- . -+
    //      |     | +------- reverse -------+      no space between the dots
    // (The least left edge from each run on is needed only where the runs
    // do not stand by left edge.)
    bool byLeft = true;
    for (int32_t i = 1; i < count && byLeft; ++i)
        byLeft = !(textRunAt(lineRuns, i)->leftX() < textRunAt(lineRuns, i - 1)->leftX());
    std::vector<float> leftFrom;
    if (!byLeft) {
        leftFrom.resize(static_cast<size_t>(count));
        leftFrom[static_cast<size_t>(count - 1)] = textRunAt(lineRuns, count - 1)->leftX();
        for (int32_t i = count - 1; i-- > 0;)
            leftFrom[static_cast<size_t>(i)] =
                std::min(textRunAt(lineRuns, i)->leftX(), leftFrom[static_cast<size_t>(i + 1)]);
    }
    auto leastLeftFrom = [&](int32_t i) {
        return byLeft ? textRunAt(lineRuns, i)->leftX() : leftFrom[static_cast<size_t>(i)];
    };
    float rightSoFar = first->rightX();
    // The text is gathered first and made a string once.
    std::string lineText;
    appendText(lineText, first->text);
    leading(first, std::min(first->leftX(), leastLeftFrom(0)));
    for (int32_t i = 1; i < count; ++i) {
        QVDocxRunText* p = textRunAt(lineRuns, i - 1);
        QVDocxRunText* c = textRunAt(lineRuns, i);
        const float gap = c->leftX() - p->rightX();
        const float spaceFrom = std::max(rightSoFar, p->rightX());
        const float spaceTo = std::min(leastLeftFrom(i), c->leftX());
        rightSoFar = std::max(rightSoFar, c->rightX());
        const float blankGap = QVDocxRunText::wordGapFloor(p, c, kBlankGap);
        if (p->textIndex + p->textSpan == c->textIndex) {
            if (p->order == c->order) {
                if (gap >= kTabGap)
                    lineText += '\t';
                else if (gap >= blankGap)
                    lineText += ' ';
            } else if (gap >= blankGap) {
                lineText += ' ';
            }
            appendText(lineText, c->text);
        } else {
            lineText += " | ";
            appendText(lineText, c->text);
            // A run that ends within the one before (drawn over its tail:
            // invisible text laid over the end of a line) leaves its thin
            // space where the earlier run ends; at the later run's start the
            // space would cut the earlier one, and a gutter down that cut
            // would leave its words in no column.
            const float at = c->rightX() <= spaceFrom + kMergeTolerance ? spaceFrom : spaceTo;
            const float open = spaceTo - spaceFrom;
            const QVRect area = open > 0.0f ? QVRect{spaceFrom, p->topY(), open, p->geometry.frame.size.height}
                                           : QVRect{at - kTouchingSpaceWidth / 2.0f, p->topY(), kTouchingSpaceWidth,
                                                    p->geometry.frame.size.height};
            auto* space = new QVDocxRunTextLineSpace(area, p, c);
            result->addObject(space);
            space->release();
        }
    }
    QVDocxRunText* last = textRunAt(lineRuns, count - 1);
    trailing(last, std::max(last->rightX(), rightSoFar));
    qv_release(text);
    text = lineText.empty() ? new QVString(0, "") : new QVString(static_cast<int>(lineText.size()), lineText.data());
    return result;
}

float QVDocxRunTextLine::widthOfString(const QVString* string) const
{
    if (isEmpty(runs))
        return 0.0f;
    QVDocxRunText* first = textRunAt(runs, 0);
    QVAutoreleaseScope pool;
    QVString* font = QVString::stringWithCString(first->runProperties.fontNames[0]);
    const float letterScale = first->runProperties.scale > 0.0f ? first->runProperties.scale / 100.0f : 1.0f;
    return letterScale * qv_docxFontMetrics()->widthOfString(font, first->runProperties.size, false, string);
}

void QVDocxRunTextLine::appendTrailingSpace()
{
    if (isEmpty(runs))
        return;
    textRunAt(runs, runs->count() - 1)->appendSpace();
    updateGeometry(runs);
}

QVDocxRunText* QVDocxRunTextLine::mergeRuns(const QVArray* group, bool insertSpaces)
{
    if (isEmpty(group))
        return nullptr;
    QVDocxRunText* r = textRunAt(group, 0);
    if (group->count() == 1)
        return r;
    if (!r->text)
        r->text = new QVString(0, "");
    float summedWidth = r->width;
    QVRect unionFrame = r->geometry.frame;
    float previousRight = r->rightX();
    for (int32_t i = 1; i < group->count(); ++i) {
        QVDocxRunText* c = textRunAt(group, i);
        if (insertSpaces) {
            if (c->leftX() - previousRight > QVDocxRunText::wordGapFloor(r, c, kBlankGap))
                r->text->appendCString(" ");
            previousRight = c->rightX();
        }
        appendText(r->text, c->text);
        summedWidth += c->width;
        unionFrame = QVRectUnion(unionFrame, c->geometry.frame);
        if (c->order < r->order)
            r->order = c->order;
        if (r->firstOrder == -1)
            r->firstOrder = r->order;
        r->orderSpan += c->orderSpan;
        r->textIndex = std::min(r->textIndex, c->textIndex);
        r->textSpan += c->textSpan;
    }
    r->geometry.frame = unionFrame;
    r->setLeftX(unionFrame.origin.x);
    r->setRightX(unionFrame.origin.x + unionFrame.size.width);
    r->setTopY(unionFrame.origin.y);
    r->setBottomY(unionFrame.origin.y + unionFrame.size.height);
    r->setText(r->text);
    r->width = summedWidth;
    r->widthAdjust = unionFrame.size.width - summedWidth;
    r->runProperties.spacing = r->widthAdjust;
    r->fitToInstalledFont();
    return r;
}

int32_t QVDocxRunTextLine::mergeableLength(const QVArray* sortedRuns, int32_t start)
{
    if (start < 0)
        return 0;
    return static_cast<int32_t>(
        mergeableRunCount([sortedRuns](size_t i) { return textRunAt(sortedRuns, static_cast<int32_t>(i)); },
                            static_cast<size_t>(qv_countOf(sortedRuns)), static_cast<size_t>(start)));
}

QVArray* QVDocxRunTextLine::mergeablePrefix(const QVArray* sortedRuns)
{
    auto* result = new QVArray();
    const int32_t length = mergeableLength(sortedRuns, 0);
    for (int32_t i = 0; i < length; ++i)
        result->addObject(sortedRuns->objectAtIndex(i));
    return result;
}

QVArray* QVDocxRunTextLine::runsOfSameShowText(const QVArray* runs)
{
    auto* result = new QVArray();
    if (isEmpty(runs))
        return result;
    QVDocxRunText* first = textRunAt(runs, 0);
    result->addObject(first);
    for (int32_t i = 1; i < runs->count(); ++i)
        if (textRunAt(runs, i)->showTextIndex == first->showTextIndex)
            result->addObject(runs->objectAtIndex(i));
    return result;
}

QVDocxRunTextLine::DuplicateGroups QVDocxRunTextLine::showTextGroups(const QVArray* runs)
{
    DuplicateGroups groups;
    if (isEmpty(runs))
        return groups;
    const int32_t count = runs->count();
    // The group of each run, the groups numbered by first sight of their
    // showTextIndex (runs of one operator mostly follow one another: the
    // previous run's group is tried first), and the size of each group.
    std::unordered_map<int32_t, int32_t> groupOfIndex;
    std::vector<int32_t> groupOfRun(static_cast<size_t>(count));
    std::vector<int32_t> sizes;
    int32_t previousIndex = 0, previousGroup = -1;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t index = textRunAt(runs, i)->showTextIndex;
        if (previousGroup < 0 || index != previousIndex) {
            const auto found = groupOfIndex.try_emplace(index, static_cast<int32_t>(sizes.size())).first;
            if (found->second == static_cast<int32_t>(sizes.size()))
                sizes.push_back(0);
            previousIndex = index;
            previousGroup = found->second;
        }
        groupOfRun[static_cast<size_t>(i)] = previousGroup;
        ++sizes[static_cast<size_t>(previousGroup)];
    }
    // The groups one after another, each in run order.
    std::vector<int32_t> next(sizes.size());
    groups.ends.reserve(sizes.size());
    int32_t end = 0;
    for (size_t g = 0; g < sizes.size(); ++g) {
        next[g] = end;
        end += sizes[g];
        groups.ends.push_back(end);
    }
    groups.positions.resize(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
        groups.positions[static_cast<size_t>(next[static_cast<size_t>(groupOfRun[static_cast<size_t>(i)])]++)] = i;
    return groups;
}

bool QVDocxRunTextLine::isDuplicateOf(const QVDocxRunText* first, const QVDocxRunText* run, float pageScale)
{
    const float scale = std::isfinite(pageScale) && pageScale > 0.0f ? std::min(pageScale, 1.0f) : 1.0f;
    // The places first: they part nearly every pair, and cost less than the
    // texts and the formatting.
    return first->text &&
           std::fabs(run->leftX() - first->leftX()) <= kDuplicateLeftTolerance * scale + kDuplicatePlaceSlack &&
           std::fabs(run->baselineY() - first->baselineY()) <= kDuplicateBaselineTolerance * scale &&
           first->text->isEqualToString(run->text) &&
           qv_runPropertiesEqual(first->runProperties, run->runProperties);
}

float QVDocxRunTextLine::copyReach(const QVDocxRunText* run)
{
    return kCopyAdvanceShare * std::fabs(run->rightX() - run->leftX());
}

namespace {

// Of the candidates (positions in `runs`, each near the run at `first`),
// those that lie over the first run or over one taken already; the others
// are cleared from the list, which keeps its order.
void keepCopiesLyingOver(const QVArray* runs, int32_t first, std::vector<int32_t>& candidates)
{
    const std::vector<bool> taken = qv_copiesLyingOver(
        first, candidates, [runs](int32_t run) { return textRunAt(runs, run)->leftX(); },
        [runs](int32_t run) { return QVDocxRunTextLine::copyReach(textRunAt(runs, run)); });
    size_t kept = 0;
    for (size_t c = 0; c < candidates.size(); ++c)
        if (taken[c])
            candidates[kept++] = candidates[c];
    candidates.resize(kept);
}

} // namespace

QVArray* QVDocxRunTextLine::duplicatesOfFirstRun(const QVArray* runs)
{
    auto* result = new QVArray();
    if (isEmpty(runs))
        return result;
    QVDocxRunText* first = textRunAt(runs, 0);
    result->addObject(first);
    if (!first->text)
        return result;
    std::vector<int32_t> copies;
    for (int32_t i = 1; i < runs->count(); ++i)
        if (isDuplicateOf(first, textRunAt(runs, i)))
            copies.push_back(i);
    keepCopiesLyingOver(runs, 0, copies);
    for (const int32_t i : copies)
        result->addObject(textRunAt(runs, i));
    return result;
}

namespace {

// Sorts [from, to) by insertion while that stays cheap, as it does for
// elements that come nearly in order, and by std::sort once it does not.
template <typename It>
void sortNearlySorted(It from, It to)
{
    const std::ptrdiff_t budget = 8 * (to - from) + 64;
    std::ptrdiff_t moves = 0;
    for (It i = from + 1; i < to; ++i) {
        if (!(*i < *(i - 1)))
            continue;
        auto value = *i;
        It j = i;
        do {
            *j = *(j - 1);
            --j;
            ++moves;
        } while (j != from && value < *(j - 1));
        *j = value;
        if (moves > budget) {
            std::sort(from, to);
            return;
        }
    }
}

} // namespace

QVDocxRunTextLine::DuplicateGroups QVDocxRunTextLine::duplicateGroups(const QVArray* runs, float pageScale)
{
    DuplicateGroups groups;
    if (isEmpty(runs))
        return groups;
    const int32_t count = runs->count();
    groups.positions.reserve(static_cast<size_t>(count));
    groups.ends.reserve(static_cast<size_t>(count));

    // Copies have equal text and nearly the same place, so each run is
    // compared only with the runs of its text (found by the text's hash)
    // whose baselines lie in its band of kBandHeight points or the bands
    // either side (a copy lies within the baseline tolerance, less than a
    // band, so no rounding of the baselines can hide it) and whose starts
    // lie within the left tolerance and a point more: within a band the
    // runs stand by start. A run without text or with a place that is not a
    // number has no copies.
    struct Entry {
        size_t hash;
        int64_t band;
        float left;
        int32_t at;
        bool operator<(const Entry& other) const
        {
            if (hash != other.hash)
                return hash < other.hash;
            if (band != other.band)
                return band < other.band;
            return left != other.left ? left < other.left : at < other.at;
        }
    };
    constexpr int64_t kBandsAround = 1;
    constexpr double kBandHeight = 2.0;
    static_assert(kBandHeight > kDuplicateBaselineTolerance, "a copy lies in a band beside its run's");
    constexpr double kBandLimit = 1e15;
    constexpr float kStartsAround = kDuplicateLeftTolerance + kDuplicatePlaceSlack + 1.0f;
    std::vector<uint64_t> hashes;
    std::vector<Entry> unsorted;
    hashes.reserve(static_cast<size_t>(count));
    unsorted.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        const QVDocxRunText* run = textRunAt(runs, i);
        const double baseline = run->baselineY();
        const float left = run->leftX();
        if (run->text && std::isfinite(baseline) && std::isfinite(left)) {
            const size_t hash =
                std::hash<std::string_view>()(std::string_view(run->text->bytes, static_cast<size_t>(run->text->length)));
            hashes.push_back(hash);
            unsorted.push_back(
                Entry{hash, static_cast<int64_t>(std::floor(std::clamp(baseline, -kBandLimit, kBandLimit) / kBandHeight)),
                      left, i});
        }
    }
    // The entries of one text stand together in a block, text t's from
    // textStart[t] to textStart[t + 1] (texts in the order they first come),
    // each block sorted by band, start and place: a run is looked up among
    // its text's entries only, and not at all when no other run has its
    // text. Most blocks of a page come nearly sorted, in the order the page
    // prints its lines.
    std::vector<int32_t> textOf;
    const size_t texts = numberDistinctKeys(hashes, textOf);
    std::vector<int32_t> textStart(texts + 1, 0);
    for (const int32_t text : textOf)
        ++textStart[static_cast<size_t>(text) + 1];
    for (size_t t = 0; t < texts; ++t)
        textStart[t + 1] += textStart[t];
    std::vector<Entry> entries(unsorted.size());
    {
        std::vector<int32_t> next(textStart.begin(), textStart.end() - 1);
        for (size_t k = 0; k < unsorted.size(); ++k)
            entries[static_cast<size_t>(next[static_cast<size_t>(textOf[k])]++)] = unsorted[k];
    }
    for (size_t t = 0; t < texts; ++t)
        sortNearlySorted(entries.begin() + textStart[t], entries.begin() + textStart[t + 1]);
    std::vector<int32_t> entryOf(static_cast<size_t>(count), -1);
    for (size_t e = 0; e < entries.size(); ++e)
        entryOf[static_cast<size_t>(entries[e].at)] = static_cast<int32_t>(e);
    // Where a run's search starts in each band: the first entry of its
    // block not less than (band, start − kStartsAround). These rise with the
    // entries of a block, so one pass over it finds them all. A run alone
    // with its text has none (-1).
    constexpr size_t kBands = 2 * kBandsAround + 1;
    std::vector<int32_t> searchStart(kBands * entries.size(), -1);
    // An element held at several places has one text and one place: its
    // entries stand next to each other, with the same band and start. The
    // places looked at for such elements are those, and the runs without
    // an entry.
    std::vector<int32_t> among;
    for (size_t t = 0; t < texts; ++t) {
        const int32_t blockFrom = textStart[t];
        const int32_t blockTo = textStart[t + 1];
        if (blockTo - blockFrom < 2)
            continue;
        for (size_t b = 0; b < kBands; ++b) {
            const int64_t offset = static_cast<int64_t>(b) - kBandsAround;
            int32_t p = blockFrom;
            for (int32_t e = blockFrom; e < blockTo; ++e) {
                const Entry& self = entries[static_cast<size_t>(e)];
                const Entry key{self.hash, self.band + offset, self.left - kStartsAround, -1};
                while (p < blockTo && entries[static_cast<size_t>(p)] < key)
                    ++p;
                searchStart[kBands * static_cast<size_t>(e) + b] = p;
            }
        }
        for (int32_t e = blockFrom + 1; e < blockTo; ++e) {
            const Entry& a = entries[static_cast<size_t>(e - 1)];
            const Entry& b = entries[static_cast<size_t>(e)];
            if (a.band == b.band && a.left == b.left) {
                if (among.empty() || among.back() != a.at)
                    among.push_back(a.at);
                among.push_back(b.at);
            }
        }
    }
    for (int32_t i = 0; i < count; ++i)
        if (entryOf[static_cast<size_t>(i)] < 0)
            among.push_back(i);
    std::sort(among.begin(), among.end());
    // Entries of runs taken into a group are passed over at once.
    QVFreePlaces untaken(entries.size());
    // A run taken into a group leaves every place it holds in the array.
    const ElementPlaces places = placesOfElements(runs, among);

    std::vector<bool> taken(static_cast<size_t>(count), false);
    std::vector<int32_t> copies;
    groups.positions.resize(static_cast<size_t>(count));
    size_t positions = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (taken[static_cast<size_t>(i)])
            continue;
        const QVDocxRunText* first = textRunAt(runs, i);
        copies.clear();
        const int32_t e = entryOf[static_cast<size_t>(i)];
        if (e >= 0 && searchStart[kBands * static_cast<size_t>(e)] >= 0) {
            const Entry& self = entries[static_cast<size_t>(e)];
            for (size_t b = 0; b < kBands; ++b) {
                const int64_t band = self.band + static_cast<int64_t>(b) - kBandsAround;
                for (size_t k = untaken.firstFrom(static_cast<size_t>(searchStart[kBands * static_cast<size_t>(e) + b]));
                     k < entries.size(); k = untaken.firstFrom(k + 1)) {
                    const Entry& near = entries[k];
                    if (near.hash != self.hash || near.band != band || near.left > self.left + kStartsAround)
                        break;
                    if (near.at > i && isDuplicateOf(first, textRunAt(runs, near.at), pageScale))
                        copies.push_back(near.at);
                }
            }
            if (!copies.empty()) {
                std::sort(copies.begin(), copies.end());
                keepCopiesLyingOver(runs, i, copies);
            }
        }
        const size_t start = positions;
        groups.positions[positions++] = i;
        for (const int32_t copy : copies)
            groups.positions[positions++] = copy;
        groups.ends.push_back(static_cast<int32_t>(positions));
        for (size_t k = start; k < positions; ++k)
            for (int32_t place = places.firstPlace[static_cast<size_t>(groups.positions[k])]; place >= 0;
                 place = places.nextPlace[static_cast<size_t>(place)]) {
                taken[static_cast<size_t>(place)] = true;
                const int32_t entry = entryOf[static_cast<size_t>(place)];
                if (entry >= 0)
                    untaken.take(static_cast<size_t>(entry));
            }
    }
    groups.positions.resize(positions);
    return groups;
}

QVArray* QVDocxRunTextLine::blankRuns(const QVArray* runs)
{
    auto* result = new QVArray();
    if (isEmpty(runs))
        return result;
    for (int32_t i = 0; i < runs->count(); ++i) {
        QVDocxRunText* run = textRunAt(runs, i);
        if (run->runProperties.underline == 0 && run->runProperties.strike == 0 && run->text &&
            run->text->isWhitespaceOnly())
            result->addObject(run);
    }
    return result;
}

bool QVDocxRunTextLine::allRunsBlank(const QVArray* runs)
{
    if (isEmpty(runs))
        return true;
    QVArray* blank = blankRuns(runs);
    const bool all = blank->count() == runs->count();
    blank->release();
    return all;
}

float QVDocxRunTextLine::totalRunWidth(const QVArray* runs)
{
    float total = 0.0f;
    if (isEmpty(runs))
        return total;
    for (int32_t i = 0; i < runs->count(); ++i) {
        QVObject* object = runs->objectAtIndex(i);
        if (object && object->isMemberOfClass(typeid(QVDocxRunText))) {
            auto* run = static_cast<QVDocxRunText*>(object);
            total += run->width + run->widthAdjust;
        }
    }
    return total;
}

QVRect QVDocxRunTextLine::unionFrameOfLines(const QVArray* lines)
{
    if (isEmpty(lines))
        return QVRect{0, 0, 0, 0};
    QVRect result = lineAt(lines, 0)->frame;
    for (int32_t i = 1; i < lines->count(); ++i)
        result = QVRectUnion(result, lineAt(lines, i)->frame);
    return result;
}

QVArray* QVDocxRunTextLine::linesFromRuns(QVArray* runs, bool trimBlanks, QVArray* dropped)
{
    auto* lines = new QVArray();
    auto* given = new QVArray(runs);
    // Row after row: the first run left and, in array order, every run left
    // within a point of its baseline (as QVDocxRunText::runsOnFirstBaseline
    // takes them); the row's runs leave every place they hold in the array.
    // Only the runs of a row change as its line is built, so the baselines
    // of the runs left are read once.
    const int32_t count = runs->count();
    std::vector<float> baselines(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
        baselines[static_cast<size_t>(i)] = textRunAt(runs, i)->baselineY();
    const ElementPlaces places = placesOfElements(runs);
    // Runs sorted by baseline (either way, as the callers sort them), every
    // baseline a finite number, make each row of the runs standing next in
    // the array: copies of a run share its baseline and its row.
    bool ascending = true;
    bool descending = true;
    bool finite = true;
    for (int32_t i = 0; i < count; ++i) {
        finite = finite && std::isfinite(baselines[static_cast<size_t>(i)]);
        if (i > 0) {
            ascending = ascending && baselines[static_cast<size_t>(i - 1)] <= baselines[static_cast<size_t>(i)];
            descending = descending && baselines[static_cast<size_t>(i - 1)] >= baselines[static_cast<size_t>(i)];
        }
    }
    const bool consecutiveRows = finite && (ascending || descending);
    std::vector<int32_t> left(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
        left[static_cast<size_t>(i)] = i;
    size_t front = 0;
    std::vector<bool> taken(static_cast<size_t>(count), false);
    std::vector<int32_t> rowPlaces;
    while (front < left.size()) {
        const float first = baselines[static_cast<size_t>(left[front])];
        rowPlaces.clear();
        rowPlaces.push_back(left[front]);
        for (size_t k = front + 1; k < left.size(); ++k) {
            const int32_t i = left[k];
            if (std::fabs(baselines[static_cast<size_t>(i)] - first) < 1.0f)
                rowPlaces.push_back(i);
            else if (consecutiveRows)
                break;
        }
        auto* row = new QVArray();
        for (const int32_t i : rowPlaces) {
            row->addObject(runs->objectAtIndex(i));
            for (int32_t place = places.firstPlace[static_cast<size_t>(i)]; place >= 0;
                 place = places.nextPlace[static_cast<size_t>(place)])
                taken[static_cast<size_t>(place)] = true;
        }
        if (consecutiveRows)
            front += rowPlaces.size();
        else
            left.erase(std::remove_if(left.begin(), left.end(),
                                      [&](int32_t i) { return taken[static_cast<size_t>(i)]; }),
                       left.end());
        if (allRunsBlank(row)) {
            dropped->addObjectsFromArray(row);
        } else {
            if (trimBlanks) {
                QVArray* blank = blankRuns(row);
                dropped->addObjectsFromArray(blank);
                row->removeObjectsInArray(blank);
                blank->release();
            }
            if (row->count() > 0) {
                auto* line = new QVDocxRunTextLine(row);
                lines->addObject(line);
                line->release();
            }
        }
        row->release();
    }
    runs->removeAllObjects();
    // Building a line merges touching pieces of one word into the first
    // piece; the others are dropped too, so that renumbering what is left
    // leaves no holes in the painting and text order (a hole reads as a
    // column gap between the pieces' neighbours).
    std::unordered_set<const QVObject*> held;
    for (int32_t i = 0; i < lines->count(); ++i) {
        const QVArray* lineRuns = lineAt(lines, i)->runs;
        for (int32_t j = 0; j < lineRuns->count(); ++j)
            held.insert(lineRuns->objectAtIndex(j));
    }
    for (int32_t i = 0; i < dropped->count(); ++i)
        held.insert(dropped->objectAtIndex(i));
    for (int32_t i = 0; i < given->count(); ++i)
        if (held.insert(given->objectAtIndex(i)).second)
            dropped->addObject(given->objectAtIndex(i));
    given->release();
    return lines;
}

QVDocxRunTextLine* QVDocxRunTextLine::joinLines(const QVArray* lines)
{
    if (isEmpty(lines))
        return nullptr;
    if (lines->count() == 1)
        return qv_retain(lineAt(lines, 0));
    auto* all = new QVArray();
    for (int32_t i = 0; i < lines->count(); ++i)
        all->addObjectsFromArray(lineAt(lines, i)->runs);
    auto* line = new QVDocxRunTextLine(all);
    all->release();
    return line;
}

QVDocxRunTextLine* QVDocxRunTextLine::tallestLine(const QVArray* lines)
{
    const int32_t i = selectIndex(lines, [](QVObject* o) { return static_cast<QVDocxRunTextLine*>(o)->frame.size.height; },
                                  true);
    return i < 0 ? nullptr : lineAt(lines, i);
}

QVDocxRunTextLine* QVDocxRunTextLine::lowestLine(const QVArray* lines)
{
    const int32_t i = selectIndex(
        lines,
        [](QVObject* o) {
            auto* line = static_cast<QVDocxRunTextLine*>(o);
            return line->frame.origin.y + line->frame.size.height;
        },
        true);
    return i < 0 ? nullptr : lineAt(lines, i);
}

QVDocxRunText* QVDocxRunTextLine::leftmostRun(const QVArray* runs)
{
    const int32_t i = selectIndex(runs, [](QVObject* o) { return static_cast<QVDocxRunText*>(o)->leftX(); }, false);
    return i < 0 ? nullptr : textRunAt(runs, i);
}

QVDocxRunText* QVDocxRunTextLine::firstRunByOrder(const QVArray* runs)
{
    const int32_t i = selectIndex(
        runs, [](QVObject* o) { return static_cast<float>(static_cast<QVDocxRunText*>(o)->order); }, false);
    return i < 0 ? nullptr : textRunAt(runs, i);
}

QVArray* QVDocxRunTextLine::runsSortedByOrder(const QVArray* runs)
{
    return sortedBySelection(runs,
                             [](QVObject* o) { return static_cast<float>(static_cast<QVDocxRunText*>(o)->order); });
}

QVArray* QVDocxRunTextLine::linesSortedByFirstOrder(const QVArray* lines)
{
    return sortedBySelection(
        lines, [](QVObject* o) { return static_cast<float>(static_cast<QVDocxRunTextLine*>(o)->firstOrder); });
}

QVArray* QVDocxRunTextLine::linesSortedByTop(const QVArray* lines)
{
    return sortedBySelection(lines, [](QVObject* o) { return static_cast<QVDocxRunTextLine*>(o)->frame.origin.y; });
}

QVArray* QVDocxRunTextLine::linesSortedByBaseline(const QVArray* lines)
{
    return sortedBySelection(lines, [](QVObject* o) { return static_cast<QVDocxRunTextLine*>(o)->baseline; });
}

} // namespace qv
