// Text that leaves the page's flow for text boxes of its own: annotation
// text, text inside drawn boxes and drop capitals.
#include "layout/sections/QVDocxPage.h"

#include "foundation/QVArray.h"
#include "layout/runs/QVDocxRun.h"
#include "layout/runs/QVDocxRunPath.h"
#include "layout/runs/QVDocxRunTextLine.h"
#include "layout/runs/QVDocxSharedContext.h"
#include "layout/sections/QVDocxPageSection.h"
#include "layout/sections/QVDocxRunTextBox.h"

#include <unordered_set>
#include <vector>
#include <algorithm>

namespace qv {

namespace {

// How far a text box reaches past its text on each side, in points.
constexpr float kTextBoxMargin = 2.0f;

// Drawn boxes and the text inside them: groups of at most this many
// paths, boxes larger than this (points) on each side, grown by this
// (points) for the text they hold.
constexpr int32_t kMostBoxedPaths = 2000;
constexpr float kTouchReach = -16.0f;
constexpr float kLeastBoxSide = 13.0f;
constexpr float kBoxedTextReach = 8.0f;

float areaOf(QVRect r)
{
    return r.size.width * r.size.height;
}

// Two runs set side by side on one line: their frames share height and the
// gap between them is narrower than a fifth of the smaller one's height (at
// least half a point). A superscript and its base letter are such a pair.
bool setSideBySide(QVRect a, QVRect b)
{
    const float top = std::max(a.origin.y, b.origin.y);
    const float bottom = std::min(a.origin.y + a.size.height, b.origin.y + b.size.height);
    if (!(bottom > top))
        return false;
    const float gap = std::max(a.origin.x, b.origin.x) -
                      std::min(a.origin.x + a.size.width, b.origin.x + b.size.width);
    return gap < std::max(0.5f, 0.2f * std::min(a.size.height, b.size.height));
}

// Leaves out of `inside` every run joined, directly or through other runs,
// to a run of `all` that stays outside: a word the edge of a box cuts
// through stays whole in the flow.
void keepCutWordsWhole(QVArray* inside, QVArray* all)
{
    std::unordered_set<const QVObject*> in;
    for (int32_t i = 0; i < inside->count(); ++i)
        in.insert(inside->objectAtIndex(i));
    std::vector<QVRect> outside;
    for (int32_t k = 0; k < all->count(); ++k)
        if (!in.count(all->objectAtIndex(k)))
            outside.push_back(static_cast<QVDocxRun*>(all->objectAtIndex(k))->frame());
    // Each pass moves the runs set beside an outside run out of the box;
    // they become outside runs for the next pass.
    while (!outside.empty() && inside->count() > 0) {
        std::vector<QVRect> moved;
        for (int32_t i = 0; i < inside->count(); ++i) {
            const QVRect f = static_cast<QVDocxRun*>(inside->objectAtIndex(i))->frame();
            for (const QVRect& o : outside) {
                if (!setSideBySide(f, o))
                    continue;
                moved.push_back(f);
                inside->removeObjectAtIndex(i--);
                break;
            }
        }
        outside.swap(moved);
    }
}

} // namespace

QVDocxRunTextBox* QVDocxPage::textBoxWithRuns(QVArray* runs)
{
    const QVRect text = QVDocxRunText::unionFrame(runs);
    const QVRect frame{{text.origin.x - kTextBoxMargin, text.origin.y - kTextBoxMargin},
                       {std::max(0.0f, text.size.width + 2.0f * kTextBoxMargin),
                        std::max(0.0f, text.size.height + 2.0f * kTextBoxMargin)}};
    auto* info = new QVDocxTextBoxInfo();
    info->x = frame.origin.x;
    info->y = frame.origin.y;
    info->width = frame.size.width;
    info->height = frame.size.height;
    info->lineWidth = 1.0f;

    auto* box = new QVDocxRunTextBox();
    if (qv_countOf(runs) > 0) {
        const auto* first = static_cast<QVDocxRun*>(runs->objectAtIndex(0));
        box->isOCR = first->isOCR;
        box->fromAnnotation = first->fromAnnotation;
        box->order = first->order;
        box->firstOrder = first->firstOrder;

        QVDocxSectionProperties record{};
        record.setDefaults();
        record.breakType = kQVDocxBreakBox;
        record.pageWidth = sectionProperties.pageWidth;
        record.pageHeight = sectionProperties.pageHeight;
        record.marginTop = frame.origin.y;
        record.marginRight = record.pageWidth - (frame.origin.x + frame.size.width);
        record.marginBottom = record.pageHeight - (frame.origin.y + frame.size.height);
        record.marginLeft = frame.origin.x;
        record.headerDistance = 0.0f;
        record.footerDistance = 0.0f;
        QVArray* boxSections = QVDocxPageSection::sectionsFromRuns(runs, kQVDocxTextBoxContent, record, this);
        for (int32_t i = 0; i < boxSections->count(); ++i) {
            auto* section = static_cast<QVDocxPageSection*>(boxSections->objectAtIndex(i));
            section->page = this;
            section->buildOutputList();
        }
        qv_release(box->sections);
        box->sections = boxSections;
    }
    box->zOrder = textBoxCounter++;
    box->pageOrder = pageOrder;
    box->info = info;
    return box;
}

void QVDocxPage::annotationTextBoxes()
{
    auto* annotationRuns = new QVArray();
    for (int32_t i = 0; i < textRuns->count(); ++i)
        if (static_cast<QVDocxRun*>(textRuns->objectAtIndex(i))->fromAnnotation)
            annotationRuns->addObject(textRuns->objectAtIndex(i));
    if (annotationRuns->count() == 0) {
        annotationRuns->release();
        return;
    }
    textRuns->removeObjectsInArray(annotationRuns);
    QVArray* groups = QVDocxRunText::groupAnnotationRuns(annotationRuns);
    for (int32_t i = 0; i < groups->count(); ++i) {
        QVDocxRunTextBox* box = textBoxWithRuns(static_cast<QVArray*>(groups->objectAtIndex(i)));
        textBoxes->addObject(box);
        box->release();
    }
    groups->release();
    annotationRuns->release();
}

QVArray* QVDocxPage::linesOfRuns(QVArray* runs)
{
    QVArray* dropped = overprintedCopies(runs, pageScale);
    auto* work = new QVArray(runs);
    work->removeObjectsInArray(dropped);
    work->sortUsingFunction(QVDocxRun::compareOrder);

    auto* lines = new QVArray();
    const bool trim = qv_docxTrimBlankSpace();
    while (work->count() > 0) {
        QVArray* line = QVDocxRunText::joinLineRuns(work);
        if (!line) {
            work->removeObjectAtIndex(0);
            continue;
        }
        if (line->count() == 0)
            line->addObject(work->objectAtIndex(0));
        work->removeObjectsInArray(line);
        if (QVDocxRunTextLine::allRunsBlank(line)) {
            dropped->addObjectsFromArray(line);
        } else {
            if (trim) {
                QVArray* blanks = QVDocxRunTextLine::blankRuns(line);
                dropped->addObjectsFromArray(blanks);
                line->removeObjectsInArray(blanks);
                qv_release(blanks);
            }
            if (line->count() > 0)
                lines->addObject(line);
        }
        line->release();
    }
    work->release();
    runs->removeObjectsInArray(dropped);
    dropped->release();
    QVDocxRun::renumberRuns(runs);
    QVDocxRunText::renumberTextRuns(runs);
    return lines;
}

void QVDocxPage::boxedTextToTextBoxes()
{
    const int32_t paths = pathRuns->count();
    if (inHTMLFlow() || paths == 0 || paths > kMostBoxedPaths)
        return;
    QVArray* groups = groupTouchingPaths(pathRuns, kTouchReach, kTouchReach);
    auto* boxed = new QVArray();
    std::unordered_set<const QVObject*> boxedSet;
    for (int32_t g = 0; g < groups->count() && !aborted(); ++g) {
        const auto* group = static_cast<QVArray*>(groups->objectAtIndex(g));
        if (group->count() == 0 || static_cast<QVDocxRun*>(group->objectAtIndex(0))->fromAnnotation)
            continue;
        // The frame of the visible paths and the first of them painted.
        bool anyVisible = false;
        QVRect frame{{0, 0}, {0, 0}};
        int32_t minOrder = 0;
        for (int32_t i = 0; i < group->count(); ++i) {
            const auto* path = static_cast<QVDocxRunPath*>(group->objectAtIndex(i));
            if (!path->isVisible())
                continue;
            const QVRect f = path->frame();
            // A frame without extent so far is replaced, not widened.
            if (!anyVisible || !(frame.size.width > 0.0f && frame.size.height > 0.0f))
                frame = f;
            else
                frame = QVRectUnion(frame, f);
            minOrder = anyVisible ? std::min(minOrder, path->order) : path->order;
            anyVisible = true;
        }
        if (!anyVisible || !(frame.size.width > kLeastBoxSide && frame.size.height > kLeastBoxSide))
            continue;
        frame = QVRectInset(frame, -kBoxedTextReach, -kBoxedTextReach);
        // The text painted after the box that lies mostly inside it.
        auto* inside = new QVArray();
        for (int32_t i = 0; i < textRuns->count(); ++i) {
            auto* run = static_cast<QVDocxRunText*>(textRuns->objectAtIndex(i));
            const QVRect f = run->frame();
            if (run->order > minOrder && !boxedSet.count(run) &&
                areaOf(QVRectIntersection(frame, f)) > 0.5f * areaOf(f))
                inside->addObject(run);
        }
        keepCutWordsWhole(inside, textRuns);
        inside->sortUsingFunction(QVDocxRun::compareOrder);
        boxed->addObjectsFromArray(inside);
        for (int32_t i = 0; i < inside->count(); ++i)
            boxedSet.insert(inside->objectAtIndex(i));
        QVArray* lines = linesOfRuns(inside);
        for (int32_t l = 0; l < lines->count(); ++l) {
            QVDocxRunTextBox* box = textBoxWithRuns(static_cast<QVArray*>(lines->objectAtIndex(l)));
            box->hasAnchorPoint = true;
            box->anchorPoint = frame.origin;
            textBoxes->addObject(box);
            box->release();
        }
        lines->release();
        inside->release();
    }
    textRuns->removeObjectsInArray(boxed);
    boxed->release();
    groups->release();
    renumberAllRuns();
}

QVArray* QVDocxPage::takeDropCapitals(QVArray* lines)
{
    // Row by row from the top: a large initial beside the small text of its
    // row leaves the row's lines for a text box of its own.
    auto* work = new QVArray(lines);
    auto* emptied = new QVArray();
    bool found = false;
    while (work->count() > 0) {
        QVArray* row = QVDocxRunTextLine::firstRowOfLines(work);
        if (row->count() == 0)
            row->addObject(work->objectAtIndex(0));
        work->removeObjectsInArray(row);
        QVArray* capitals = QVDocxRunTextLine::dropCapRuns(row);
        for (int32_t c = 0; c < qv_countOf(capitals); ++c) {
            auto* capital = static_cast<QVDocxRunText*>(capitals->objectAtIndex(c));
            for (int32_t l = 0; l < row->count(); ++l) {
                auto* line = static_cast<QVDocxRunTextLine*>(row->objectAtIndex(l));
                if (line->runs->indexOfObject(capital) < 0)
                    continue;
                line->runs->removeObject(capital);
                if (line->runs->count() > 0)
                    line->mergeAndOrderRuns();
                else
                    emptied->addObject(line);
            }
            auto* one = new QVArray();
            one->addObject(capital);
            QVDocxRunTextBox* box = textBoxWithRuns(one);
            textBoxes->addObject(box);
            box->release();
            one->release();
            found = true;
        }
        qv_release(capitals);
        row->release();
    }
    work->release();
    if (!found) {
        emptied->release();
        return lines;
    }
    // A line that held nothing but the capital is gone with it.
    lines->removeObjectsInArray(emptied);
    emptied->release();
    QVArray* sorted = QVDocxRunTextLine::linesSortedByTop(lines);
    lines->release();
    return sorted;
}

} // namespace qv
