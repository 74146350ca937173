// PDFs made at test time for the page-rendering tests, a scratch folder, and
// an independent reader of image files (ImageMagick's identify).
#pragma once

#include "support/TestSupport.h"

#include <cairo-pdf.h>
#include <cairo.h>

#include <string>
#include <utility>
#include <vector>

namespace pagetest {

using qvtest::quoted;
using qvtest::runAndRead;
using qvtest::ScratchFolder;

// Where every page of makePagesPdf has a pure red square: points from the
// top-left corner of the page.
constexpr double kRedX = 100.0;
constexpr double kRedY = 200.0;
constexpr double kRedSize = 100.0;

// One page per size (width, height in points), each with a black rule at the
// top and the red square, written by cairo's PDF surface.
inline bool makePagesPdf(const std::string& path,
                         const std::vector<std::pair<double, double>>& sizes)
{
    if (sizes.empty())
        return false;
    cairo_surface_t* surface =
        cairo_pdf_surface_create(path.c_str(), sizes[0].first, sizes[0].second);
    cairo_t* cr = cairo_create(surface);
    for (const auto& [width, height] : sizes) {
        cairo_pdf_surface_set_size(surface, width, height);
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_rectangle(cr, 20, 20, width - 40, 10);
        cairo_fill(cr);
        cairo_set_source_rgb(cr, 1, 0, 0);
        cairo_rectangle(cr, kRedX, kRedY, kRedSize, kRedSize);
        cairo_fill(cr);
        cairo_show_page(cr);
    }
    return qvtest::finishCairoPdf(surface, cr);
}

// identify's view of the file: "%m %w %h" (format, width, height), or what
// it printed on failure.
inline std::string identify(const std::string& path, const std::string& format = "%m %w %h")
{
    return runAndRead("identify -format " + quoted(format) + " " + quoted(path) + " 2>&1");
}

// identify's colour of one pixel, e.g. "srgb(255,0,0)".
inline std::string pixelAt(const std::string& path, int x, int y)
{
    return identify(path, "%[pixel:p{" + std::to_string(x) + "," + std::to_string(y) + "}]");
}

} // namespace pagetest
