// Test PDFs made at test time by cairo's PDF surface; the scratch folder and
// command helpers come with the shared test support.
#pragma once

#include "support/TestSupport.h"

#include <cairo-pdf.h>
#include <cairo.h>

#include <string>

namespace qvtest {

// Writes a PDF of pageCount pages (A4 portrait), each showing "Page N".
inline bool makeCairoPdf(const std::string& path, int pageCount, double width = 595.0,
                         double height = 842.0)
{
    cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), width, height);
    cairo_t* cr = cairo_create(surface);
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 24.0);
    for (int page = 1; page <= pageCount; ++page) {
        const std::string text = "Page " + std::to_string(page);
        cairo_move_to(cr, 72.0, 72.0);
        cairo_show_text(cr, text.c_str());
        cairo_rectangle(cr, 72.0, 100.0, 200.0, 50.0);
        cairo_stroke(cr);
        cairo_show_page(cr);
    }
    return finishCairoPdf(surface, cr);
}

} // namespace qvtest
