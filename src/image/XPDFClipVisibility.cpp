#include "image/XPDFClipVisibility.h"

#include "foundation/QVPath.h"
#include "image/XPDFImageKitDrawing.h"
#include "pdf/GfxStateExtension.h"
#include "pdf/XPDFPathBridge.h"

#include <cmath>

namespace qv {

namespace {

// A rectangle's edges, as the geometry functions compute them.
struct Edges {
    float left, bottom, right, top;
};

Edges edgesOf(QVRect r)
{
    return {QVRectGetMinX(r), QVRectGetMinY(r), QVRectGetMaxX(r), QVRectGetMaxY(r)};
}

} // namespace

XPDFClipVisibility::XPDFClipVisibility(float width, float height, QVAffineTransform pageTransform)
    : m_context{{0, 0}, {width, height}}, m_pageTransform(pageTransform)
{
}

const XPDFClipVisibility::Summary& XPDFClipVisibility::summaryFor(const GfxStateExtension& state)
{
    const int32_t count = state.clipPathCount();
    // The longest list summed up already that this one starts with.
    int32_t known = count - 1;
    while (known >= 0 && !m_summaries.count(state.clipPathSerial(known)))
        --known;
    Summary summary = known >= 0 ? m_summaries[state.clipPathSerial(known)] : Summary{};
    for (int32_t i = known + 1; i < count; ++i) {
        QVPath* clip = XPDFPathCreateFromGfxPath(state.clipPathArray()[i], true);
        if (clip) {
            const QVRect box = XPDFClipPathBox(clip, m_pageTransform);
            clip->release();
            if (box.size.width > 0 && box.size.height > 0) {
                const Edges edges = edgesOf(box);
                if (!summary.anyArea) {
                    summary.maxLeft = edges.left;
                    summary.minRight = edges.right;
                    summary.maxBottom = edges.bottom;
                    summary.minTop = edges.top;
                }
                summary.anyArea = true;
                summary.collapsed = summary.collapsed || !(edges.right > edges.left) || !(edges.top > edges.bottom);
                summary.maxLeft = std::fmaxf(summary.maxLeft, edges.left);
                summary.minRight = std::fminf(summary.minRight, edges.right);
                summary.maxBottom = std::fmaxf(summary.maxBottom, edges.bottom);
                summary.minTop = std::fminf(summary.minTop, edges.top);
            }
        }
        m_summaries[state.clipPathSerial(i)] = summary;
    }
    return m_summaries[state.clipPathSerial(count - 1)];
}

bool XPDFClipVisibility::isContentVisible(const GfxStateExtension& state, QVRect contentRect)
{
    if (!QVRectIntersectsRect(contentRect, m_context))
        return false;
    if (state.clipPathCount() == 0)
        return true;
    const Summary& summary = summaryFor(state);
    if (!summary.anyArea)
        return true;
    // The content overlaps a box when the box's right edge lies beyond the
    // content's left edge and the content's right edge beyond the box's
    // left one (and the same upwards): for every box at once when it holds
    // for the nearest edges.
    const Edges content = edgesOf(contentRect);
    return !summary.collapsed && content.right > content.left && content.top > content.bottom &&
           summary.minRight > content.left && content.right > summary.maxLeft && summary.minTop > content.bottom &&
           content.top > summary.maxBottom;
}

bool XPDFClipVisibility::isGlyphShown(const GfxStateExtension& state, QVRect glyphBox)
{
    // A glyph that does not advance (an accent set over the letter before)
    // still has its place.
    constexpr float kLeastGlyphSide = 0.01f; // points
    glyphBox.size.width = std::fmaxf(glyphBox.size.width, kLeastGlyphSide);
    glyphBox.size.height = std::fmaxf(glyphBox.size.height, kLeastGlyphSide);
    const QVPoint middle{0.5f * (QVRectGetMinX(glyphBox) + QVRectGetMaxX(glyphBox)),
                         0.5f * (QVRectGetMinY(glyphBox) + QVRectGetMaxY(glyphBox))};
    if (!(middle.x >= QVRectGetMinX(m_context) && middle.x <= QVRectGetMaxX(m_context) &&
          middle.y >= QVRectGetMinY(m_context) && middle.y <= QVRectGetMaxY(m_context)))
        return false;
    return isContentVisible(state, glyphBox);
}

} // namespace qv
