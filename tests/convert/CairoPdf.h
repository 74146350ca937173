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

// A slide's block as a slide maker draws it, on an A4 page: its soft drop
// shadow is black painted through a mask (a group of gradients that fade
// from 60 % to nothing) past the block's right and bottom edges (with
// shaded, a shading from dark grey to black painted through it), then the
// block's body and title bar; in the body a matrix of digits with two 12 pt
// bars 70 % opaque over two of its columns; at the page's foot a rule 13 %
// opaque filled as a thin bar over the footer's line.
struct SoftShadowSlide {
    static constexpr double kX = 72, kY = 120, kWidth = 300, kHeight = 160;  // the block
    static constexpr double kTitle = 18, kOffset = 4, kFade = 6, kShadowAlpha = 0.6;
    static constexpr double kRedBarX = kX + 34, kBlueBarX = kX + 65, kBarTop = kY + 26, kBarFoot = kY + 150;
    static constexpr double kRuleY = 760, kRuleLeft = 72, kRuleWidth = 451, kRuleAlpha = 0.13;
};

inline bool makeSoftShadowSlide(const std::string& path, bool shaded = false)
{
    using S = SoftShadowSlide;
    cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), 595, 842);
    cairo_t* cr = cairo_create(surface);
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 12);
    auto show = [cr](double x, double y, const char* text) {
        cairo_move_to(cr, x, y);
        cairo_show_text(cr, text);
    };
    auto fade = [cr](cairo_pattern_t* gradient, double x, double y, double w, double h) {
        cairo_pattern_add_color_stop_rgba(gradient, 0, 0, 0, 0, S::kShadowAlpha);
        cairo_pattern_add_color_stop_rgba(gradient, 1, 0, 0, 0, 0);
        cairo_set_source(cr, gradient);
        cairo_rectangle(cr, x, y, w, h);
        cairo_fill(cr);
        cairo_pattern_destroy(gradient);
    };
    show(72, 80, "A block with a soft drop shadow, as a slide shows it.");
    const double right = S::kX + S::kWidth, foot = S::kY + S::kHeight;
    cairo_push_group(cr);
    fade(cairo_pattern_create_linear(right, 0, right + S::kFade, 0), right, S::kY + S::kOffset, S::kFade,
         S::kHeight - S::kOffset);
    fade(cairo_pattern_create_linear(0, foot, 0, foot + S::kFade), S::kX + S::kOffset, foot,
         S::kWidth - S::kOffset, S::kFade);
    fade(cairo_pattern_create_radial(right, foot, 0, right, foot, S::kFade), right, foot, S::kFade, S::kFade);
    cairo_pattern_t* mask = cairo_pop_group(cr);
    cairo_pattern_t* paint = nullptr;
    if (shaded) {
        paint = cairo_pattern_create_linear(S::kX, 0, right + S::kFade, 0);
        cairo_pattern_add_color_stop_rgb(paint, 0, 0.2, 0.2, 0.2);
        cairo_pattern_add_color_stop_rgb(paint, 1, 0, 0, 0);
        cairo_set_source(cr, paint);
    } else {
        cairo_set_source_rgb(cr, 0, 0, 0);
    }
    cairo_mask(cr, mask);
    cairo_pattern_destroy(mask);
    if (paint)
        cairo_pattern_destroy(paint);

    cairo_set_source_rgb(cr, 0.91, 0.91, 0.95);
    cairo_rectangle(cr, S::kX, S::kY, S::kWidth, S::kHeight);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0.15, 0.15, 0.53);
    cairo_rectangle(cr, S::kX, S::kY, S::kWidth, S::kTitle);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    show(S::kX + 6, S::kY + 13, "Example");
    cairo_set_source_rgb(cr, 0, 0, 0);
    const char* rows[] = {"0 1 0 1", "1 0 1 1", "0 0 1 0", "1 1 0 0", "0 1 1 1", "1 0 0 1"};
    for (int i = 0; i < 6; ++i)
        show(S::kX + 30, S::kY + 40 + 18 * i, rows[i]);
    cairo_set_line_width(cr, 12);
    cairo_set_source_rgba(cr, 1, 0, 0, 0.7);
    cairo_move_to(cr, S::kRedBarX, S::kBarTop);
    cairo_line_to(cr, S::kRedBarX, S::kBarFoot);
    cairo_stroke(cr);
    cairo_set_source_rgba(cr, 0, 0, 1, 0.7);
    cairo_move_to(cr, S::kBlueBarX, S::kBarTop);
    cairo_line_to(cr, S::kBlueBarX, S::kBarFoot);
    cairo_stroke(cr);

    cairo_set_source_rgba(cr, 0, 0, 0, S::kRuleAlpha);
    cairo_rectangle(cr, S::kRuleLeft, S::kRuleY, S::kRuleWidth, 0.75);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0.33, 0.33, 0.33);
    cairo_set_font_size(cr, 9);
    show(72, S::kRuleY + 14, "Copyright 2024 The Project Authors.");
    return finishCairoPdf(surface, cr);
}

} // namespace qvtest
