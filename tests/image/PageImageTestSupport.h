// PDFs made at test time for the page-rendering tests, a scratch folder, and
// an independent reader of image files (ImageMagick's identify).
#pragma once

#include <cairo-pdf.h>
#include <cairo.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace pagetest {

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
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    const bool ok = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    return ok;
}

inline std::string runAndRead(const std::string& command, int* status = nullptr)
{
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return output;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, n);
    const int rc = pclose(pipe);
    if (status)
        *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return output;
}

inline std::string quoted(const std::string& text)
{
    std::string result = "'";
    for (char c : text)
        result += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return result + "'";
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

class ScratchFolder {
public:
    ScratchFolder()
    {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "paperlane-pages-XXXXXX").string();
        if (mkdtemp(pattern.data()))
            m_path = pattern;
    }
    ~ScratchFolder()
    {
        std::error_code ignored;
        if (!m_path.empty())
            std::filesystem::remove_all(m_path, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::string& path() const { return m_path; }
    std::string file(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

} // namespace pagetest
