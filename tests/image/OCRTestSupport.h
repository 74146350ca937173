// Pages for the OCR tests, made at test time by cairo's PDF surface: a few
// lines of known text, a ruled line and a picture, optionally turned by a
// quarter or half turn; and a word-accuracy measure against the known text.
#pragma once

#include "support/TestSupport.h"

#include <cairo-pdf.h>
#include <cairo.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace ocrtest {

// The page's text, one entry per line, top to bottom.
inline const std::vector<std::string>& pageLines()
{
    static const std::vector<std::string> lines = {
        "Quarterly report of the harbour office",
        "Ships arrived in March were counted twice",
        "because the northern gate logged every crossing.",
        "The corrected total is lower than reported.",
    };
    return lines;
}

// Page size in points (portrait, upright), small to keep recognition quick.
constexpr double kPageWidth = 432.0;  // 6 in
constexpr double kPageHeight = 360.0; // 5 in
// The ruled line and the picture, in points from the page's top left.
constexpr double kRuleY = 170.0;
constexpr double kRuleThickness = 3.0;
constexpr double kPictureX = 40.0;
constexpr double kPictureY = 200.0;
constexpr double kPictureSize = 120.0;

// Draws the upright page content in a 432 × 360 point box at the origin.
inline void drawPage(cairo_t* cr)
{
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 14.0);
    double y = 50.0;
    for (const std::string& line : pageLines()) {
        cairo_move_to(cr, 40.0, y);
        cairo_show_text(cr, line.c_str());
        y += 26.0;
    }
    // The ruled line across the page.
    cairo_rectangle(cr, 40.0, kRuleY, kPageWidth - 80.0, kRuleThickness);
    cairo_fill(cr);
    // The picture: a checkerboard under a dark disc.
    const int cells = 6;
    const double cell = kPictureSize / cells;
    for (int row = 0; row < cells; ++row)
        for (int col = 0; col < cells; ++col) {
            const double grey = (row + col) % 2 ? 0.15 : 0.55;
            cairo_set_source_rgb(cr, grey, grey * 0.8, grey * 0.6);
            cairo_rectangle(cr, kPictureX + col * cell, kPictureY + row * cell, cell, cell);
            cairo_fill(cr);
        }
    cairo_set_source_rgb(cr, 0.1, 0.2, 0.5);
    cairo_arc(cr, kPictureX + kPictureSize / 2, kPictureY + kPictureSize / 2, kPictureSize / 3, 0,
              2 * M_PI);
    cairo_fill(cr);
}

// Writes a one-page PDF of the page turned clockwise by quarterTurns × 90°
// (the page box turns with it, so the rendered image shows the page sideways
// or upside down).
inline bool makeOCRPagePdf(const std::string& path, int quarterTurns = 0)
{
    const bool sideways = quarterTurns % 2 != 0;
    const double width = sideways ? kPageHeight : kPageWidth;
    const double height = sideways ? kPageWidth : kPageHeight;
    cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), width, height);
    cairo_t* cr = cairo_create(surface);
    cairo_translate(cr, width / 2, height / 2);
    cairo_rotate(cr, quarterTurns * M_PI / 2);
    cairo_translate(cr, -kPageWidth / 2, -kPageHeight / 2);
    drawPage(cr);
    cairo_show_page(cr);
    return qvtest::finishCairoPdf(surface, cr);
}

// Writes a one-page image-only PDF, as a scanner makes it: the upright page
// drawn into a bitmap at dpi and that bitmap painted as the page's only
// content, so the file holds no text at all.
inline bool makeScannedPagePdf(const std::string& path, int dpi)
{
    const double scale = dpi / 72.0;
    cairo_surface_t* bitmap = cairo_image_surface_create(
        CAIRO_FORMAT_RGB24, static_cast<int>(std::ceil(kPageWidth * scale)),
        static_cast<int>(std::ceil(kPageHeight * scale)));
    cairo_t* paint = cairo_create(bitmap);
    cairo_set_source_rgb(paint, 1, 1, 1);
    cairo_paint(paint);
    cairo_scale(paint, scale, scale);
    drawPage(paint);
    cairo_destroy(paint);
    cairo_surface_flush(bitmap);

    cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), kPageWidth, kPageHeight);
    cairo_t* cr = cairo_create(surface);
    cairo_scale(cr, 1.0 / scale, 1.0 / scale);
    cairo_set_source_surface(cr, bitmap, 0, 0);
    cairo_paint(cr);
    cairo_show_page(cr);
    cairo_surface_destroy(bitmap);
    return qvtest::finishCairoPdf(surface, cr);
}

// Lower-case words of a text, with punctuation around them removed.
inline std::vector<std::string> wordsOf(const std::string& text)
{
    std::vector<std::string> words;
    std::istringstream in(text);
    std::string word;
    while (in >> word) {
        std::string clean;
        for (char c : word)
            if (std::isalnum(static_cast<unsigned char>(c)))
                clean += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (!clean.empty())
            words.push_back(clean);
    }
    return words;
}

// Share of the expected words found in order in the recognised ones (longest
// common subsequence over the expected count), 0..1.
inline double wordAccuracy(const std::vector<std::string>& expected,
                           const std::vector<std::string>& recognised)
{
    if (expected.empty())
        return 0.0;
    std::vector<std::vector<int>> lcs(expected.size() + 1,
                                      std::vector<int>(recognised.size() + 1, 0));
    for (size_t i = 1; i <= expected.size(); ++i)
        for (size_t j = 1; j <= recognised.size(); ++j)
            lcs[i][j] = expected[i - 1] == recognised[j - 1]
                            ? lcs[i - 1][j - 1] + 1
                            : std::max(lcs[i - 1][j], lcs[i][j - 1]);
    return static_cast<double>(lcs[expected.size()][recognised.size()]) /
           static_cast<double>(expected.size());
}

inline std::vector<std::string> expectedWords()
{
    std::string all;
    for (const std::string& line : pageLines())
        all += line + " ";
    return wordsOf(all);
}

} // namespace ocrtest
