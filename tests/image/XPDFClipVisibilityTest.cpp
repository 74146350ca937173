// The per-glyph clip test of the page parsers: the same answers as the test
// over the whole clip list, at every state of a page's clip stack.
#include "image/XPDFClipVisibility.h"
#include "image/XPDFImageKitDrawing.h"

#include "foundation/QVArray.h"
#include "pdf/GfxStateExtension.h"
#include "pdf/XPDFPathBridge.h"

#include <GfxState.h>
#include <PDFDoc.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace qv;

namespace {

constexpr float kPage = 200;
// PDF user space (y up) to page coordinates (y down), as the parsers have it.
constexpr QVAffineTransform kFlip{1, 0, 0, -1, 0, kPage};

// Content rectangles all over the page and beyond it, of sizes from nothing
// to most of the page.
std::vector<QVRect> contentRects()
{
    std::vector<QVRect> rects;
    const float sizes[] = {0, 4, 30, 150};
    for (float x = -40; x <= 220; x += 20)
        for (float y = -40; y <= 220; y += 20)
            for (float w : sizes)
                for (float h : sizes)
                    rects.push_back({{x, y}, {w, h}});
    return rects;
}

void addRectangle(GfxStateExtension* state, double x, double y, double w, double h)
{
    state->moveTo(x, y);
    state->lineTo(x + w, y);
    state->lineTo(x + w, y + h);
    state->lineTo(x, y + h);
    state->closePath();
}

// W n over the current path.
void clip(GfxStateExtension* state)
{
    state->clip();
    state->saveClipPath(kGfxFillRuleNonZero);
    state->clearPath();
}

} // namespace

TEST(ClipVisibilityTest, AnswersAsTheWholeClipListAtEveryStateOfTheStack)
{
    PDFRectangle box(0, 0, kPage, kPage);
    GfxStateExtension* state = GfxStateExtension::createPageState(72, 72, &box, 0, false);
    XPDFClipVisibility visibility(kPage, kPage, kFlip);
    const std::vector<QVRect> rects = contentRects();
    int visible = 0, hidden = 0;
    auto compare = [&](const std::string& step) {
        QVArray* clips = XPDFPathArrayCreateFromGfxPaths(state->clipPathArray(), state->clipPathCount(), true);
        for (const QVRect& r : rects) {
            const bool expected =
                XPDFClipIsContentVisibleInClipContext(kPage, kPage, kFlip, clips, r, nullptr, nullptr);
            ASSERT_EQ(visibility.isContentVisible(*state, r), expected)
                << step << ": " << r.origin.x << "," << r.origin.y << " " << r.size.width << "x" << r.size.height;
            (expected ? visible : hidden)++;
        }
        if (clips)
            clips->release();
    };

    const std::vector<std::pair<std::string, std::function<void()>>> steps = {
        {"no clip", [] {}},
        {"q, one box", [&] { state = state->save(); addRectangle(state, 20, 20, 100, 100); clip(state); }},
        {"a nested box", [&] { addRectangle(state, 60, 60, 100, 100); clip(state); }},
        // Boxes that share nothing: what overlaps each of them still counts.
        {"a box apart", [&] { addRectangle(state, 140, 140, 40, 40); clip(state); }},
        {"a wider box changes nothing", [&] { addRectangle(state, 0, 0, 200, 200); clip(state); }},
        {"a line clips nothing", [&] { state->moveTo(0, 10); state->lineTo(150, 10); clip(state); }},
        {"Q", [&] { state = state->restore(); }},
        {"q, a turned box", [&] {
             state = state->save();
             state->concatCTM(std::cos(0.5), std::sin(0.5), -std::sin(0.5), std::cos(0.5), 100, 0);
             addRectangle(state, 0, 0, 80, 40);
             clip(state);
         }},
        {"single points are left out", [&] {
             state->moveTo(5, 5);
             addRectangle(state, 10, 10, 60, 60);
             clip(state);
         }},
        {"q, a box off the page", [&] { state = state->save(); addRectangle(state, 300, 300, 50, 50); clip(state); }},
        {"Q back to the turned boxes", [&] { state = state->restore(); }},
        {"Q to the page", [&] { state = state->restore(); }},
    };
    for (const auto& [name, change] : steps) {
        change();
        compare(name);
    }
    EXPECT_GT(visible, 1000);
    EXPECT_GT(hidden, 1000);
    delete state;
}
