// A soft mask drawn apart from the page: how much of the paint under it shows
// over a rectangle, the backdrop beyond the mask's box, and the mask laid on
// a picture.
#include "image/XPDFSoftMask.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdint>
#include <vector>

using namespace qv;

namespace {

// A mask over (10, 10, 20, 10): four samples a row, its left half letting
// nothing through and its right half 200 of 255.
XPDFSoftMaskImage halfMask(uint8_t outside)
{
    return XPDFSoftMaskImage(QVRect{{10, 10}, {20, 10}}, 4, 2, std::vector<uint8_t>{0, 0, 200, 200, 0, 0, 200, 200},
                             outside);
}

} // namespace

TEST(XPDFSoftMaskTest, ReachOverAreasInsideAcrossAndBeyondTheMask)
{
    struct Case {
        const char* what;
        QVRect area;
        uint8_t outside;
        int least, most;
        bool shows;
        float shownLeft;
    };
    const Case cases[] = {
        {"the closed half", {{11, 11}, {3, 3}}, 0, 0, 0, false, 0},
        {"the open half", {{22, 11}, {5, 5}}, 0, 200, 200, true, 22},
        {"across both halves", {{12, 12}, {15, 5}}, 0, 0, 200, true, 20},
        {"beyond the box, black backdrop", {{50, 50}, {5, 5}}, 0, 0, 0, false, 0},
        // A luminosity mask whose backdrop is white lets everything beyond
        // its group's box through.
        {"beyond the box, white backdrop", {{50, 50}, {5, 5}}, 255, 255, 255, true, 50},
        {"partly beyond the box", {{25, 12}, {10, 3}}, 0, 0, 200, true, 25},
    };
    for (const Case& c : cases) {
        const XPDFSoftMaskImage mask = halfMask(c.outside);
        const XPDFSoftMaskImage::Reach reach = mask.reachOver(c.area);
        EXPECT_EQ(reach.least, c.least) << c.what;
        EXPECT_EQ(reach.most, c.most) << c.what;
        const bool shows = reach.shown.size.width > 0 && reach.shown.size.height > 0;
        EXPECT_EQ(shows, c.shows) << c.what;
        if (shows && c.shows) {
            EXPECT_FLOAT_EQ(reach.shown.origin.x, c.shownLeft) << c.what;
            // What shows lies inside the area asked about.
            EXPECT_LE(reach.shown.origin.x + reach.shown.size.width, c.area.origin.x + c.area.size.width + 0.01f)
                << c.what;
        }
    }
}

TEST(XPDFSoftMaskTest, TheMaskLaidOnAPictureFadesItsPixelsAsTheMaskDoes)
{
    // An opaque red picture of 4 × 2 pixels over the mask's box.
    cairo_surface_t* picture = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 4, 2);
    cairo_t* cr = cairo_create(picture);
    cairo_set_source_rgb(cr, 1, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    halfMask(0).applyTo(picture, QVRect{{10, 10}, {20, 10}});
    cairo_surface_flush(picture);
    const auto* row = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(picture));
    // Premultiplied: alpha and red both scaled by the mask.
    EXPECT_EQ(row[0], 0u);
    EXPECT_EQ(row[3] >> 24, 200u);
    EXPECT_EQ((row[3] >> 16) & 0xFF, 200u);
    EXPECT_EQ(row[3] & 0xFFFF, 0u);
    cairo_surface_destroy(picture);
}
