// Helpers of the PDF-layer tests: Poppler's global parameters, a scratch
// folder, PDFs drawn with cairo at test time, small hand-written PDFs where
// the bytes are the point, and opening a document.
#pragma once

#include "support/TestSupport.h"

#include <cairo-pdf.h>
#include <cairo.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <GlobalParams.h>
#include <PDFDoc.h>
#include <goo/GooString.h>

namespace pdftest {

// Poppler needs its global parameters before any resources are built. The
// program makes them once at start-up; a test does the same.
inline void ensureGlobalParams()
{
    if (!globalParams)
        globalParams = std::make_unique<GlobalParams>();
}

using qvtest::ScratchFolder;

// Draws one page per function with cairo's PDF surface.
inline bool makeCairoPdf(const std::string& path, double width, double height,
                         const std::vector<std::function<void(cairo_t*)>>& pages)
{
    cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), width, height);
    cairo_t* cr = cairo_create(surface);
    for (const auto& draw : pages) {
        cairo_save(cr);
        draw(cr);
        cairo_restore(cr);
        cairo_show_page(cr);
    }
    return qvtest::finishCairoPdf(surface, cr);
}

// Strokes a ruled grid of rows x columns cells of the given size from
// (left, top) with the current source and line width.
inline void strokeGrid(cairo_t* cr, double left, double top, double cellWidth, double cellHeight, int rows,
                       int columns)
{
    for (int row = 0; row <= rows; ++row) {
        cairo_move_to(cr, left, top + row * cellHeight);
        cairo_line_to(cr, left + columns * cellWidth, top + row * cellHeight);
    }
    for (int column = 0; column <= columns; ++column) {
        cairo_move_to(cr, left + column * cellWidth, top);
        cairo_line_to(cr, left + column * cellWidth, top + rows * cellHeight);
    }
    cairo_stroke(cr);
}

// A PDF written object by object, with a correct cross-reference table.
// Object 1 is the catalog (with catalogExtra entries when given) and object 2
// the page tree, both made by write().
class MiniPdf {
public:
    std::string catalogExtra;

    // Adds an object and returns its number (3, 4, ...).
    int add(const std::string& body)
    {
        m_objects.push_back(body);
        return static_cast<int>(m_objects.size()) + 2;
    }
    int addStream(const std::string& dictEntries, const std::string& data)
    {
        return add("<< " + dictEntries + " /Length " + std::to_string(data.size()) + " >>\nstream\n" +
                   data + "\nendstream");
    }
    // Adds a page of the given content and resources (a dictionary text):
    // one content stream, or the contents entry as given when contentsEntry
    // is not empty.
    int addPage(const std::string& content, const std::string& resources = "<< >>",
                const std::string& extra = "/MediaBox [0 0 200 200]", const std::string& contentsEntry = "")
    {
        std::string contents = contentsEntry;
        if (contents.empty())
            contents = std::to_string(addStream("", content)) + " 0 R";
        const int page = add("<< /Type /Page /Parent 2 0 R " + extra + " /Resources " + resources +
                             " /Contents " + contents + " >>");
        m_pages.push_back(page);
        return page;
    }
    bool write(const std::string& path) const
    {
        std::string out = "%PDF-1.7\n";
        std::vector<size_t> offsets;
        auto put = [&](int number, const std::string& body) {
            offsets.push_back(out.size());
            out += std::to_string(number) + " 0 obj\n" + body + "\nendobj\n";
        };
        put(1, catalogExtra.empty() ? std::string("<< /Type /Catalog /Pages 2 0 R >>")
                                    : "<< /Type /Catalog /Pages 2 0 R " + catalogExtra + " >>");
        std::string kids;
        for (int page : m_pages)
            kids += std::to_string(page) + " 0 R ";
        put(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(m_pages.size()) + " >>");
        for (size_t i = 0; i < m_objects.size(); ++i)
            put(static_cast<int>(i) + 3, m_objects[i]);
        const size_t xref = out.size();
        out += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
        for (size_t offset : offsets) {
            char line[32];
            std::snprintf(line, sizeof(line), "%010zu 00000 n \n", offset);
            out += line;
        }
        out += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) +
               " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
        FILE* file = std::fopen(path.c_str(), "wb");
        if (!file)
            return false;
        const bool ok = std::fwrite(out.data(), 1, out.size(), file) == out.size();
        return std::fclose(file) == 0 && ok;
    }

private:
    std::vector<std::string> m_objects;
    std::vector<int> m_pages;
};

inline std::unique_ptr<PDFDoc> openPdf(const std::string& path)
{
    ensureGlobalParams();
    auto doc = std::make_unique<PDFDoc>(std::make_unique<GooString>(path));
    if (!doc->isOk())
        return nullptr;
    return doc;
}

} // namespace pdftest
