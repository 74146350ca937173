// Whether a piece of content is visible under the clip paths of a graphics
// state, asked for every glyph of a page: the same answer as
// XPDFClipIsContentVisibleInClipContext over the state's clip paths, at a
// cost that does not grow with the number of clips in force.
//
// A rectangle passes a clip path when it overlaps the path's box (boxes
// without area pass everything), so it passes a list of clips exactly when
// it overlaps each box; that depends only on the largest left and bottom
// edges and the smallest right and top edges of the boxes. Those four edges
// are summed up once per clip path, in the order the clips were pushed, and
// kept under the path's serial number: a state's list is named by the serial
// of its last path, and a list one clip longer extends its parent's summary.
// Each clip path is thus converted once per page however many glyphs it
// clips.
//
// One object serves one page scan (one context and page transform) on one
// thread.
#pragma once

#include "foundation/QVGeometry.h"

#include <cstdint>
#include <unordered_map>

namespace qv {

class GfxStateExtension;

class XPDFClipVisibility {
public:
    XPDFClipVisibility(float width, float height, QVAffineTransform pageTransform);

    // The visibility XPDFClipIsContentVisibleInClipContext gives the content
    // rectangle under the state's clip paths (single points left out of
    // them, as XPDFPathArrayCreateFromGfxPaths does for the page parsers).
    bool isContentVisible(const GfxStateExtension& state, QVRect contentRect);
    // A glyph shows when the middle of its box (from its origin to where its
    // advance ends) lies on the page and the box is visible under the clips:
    // a letter of which a crop box shows a sliver is not on the page.
    bool isGlyphShown(const GfxStateExtension& state, QVRect glyphBox);

private:
    // The clip boxes with area of one list, summed up.
    struct Summary {
        bool anyArea = false;
        // A box whose right edge does not lie beyond its left one once its
        // edges are computed (a width lost to rounding) passes nothing.
        bool collapsed = false;
        float maxLeft = 0, minRight = 0, maxBottom = 0, minTop = 0;
    };
    const Summary& summaryFor(const GfxStateExtension& state);

    QVRect m_context;
    QVAffineTransform m_pageTransform;
    std::unordered_map<uint64_t, Summary> m_summaries;  // by the serial of a list's last path
};

} // namespace qv
