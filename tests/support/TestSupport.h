// Helpers every test suite uses: a scratch folder that removes itself, the
// closing steps of a PDF drawn with cairo's PDF surface, running a shell
// command, reading a whole file, and catching what the process writes on
// stderr.
#pragma once

#include <cairo-pdf.h>
#include <cairo.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace qvtest {

// A fresh folder under the system's temporary folder, removed with the object.
class ScratchFolder {
public:
    explicit ScratchFolder(const std::string& prefix = "paperlane-test")
    {
        std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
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
    // Writes a file of the given bytes in the folder; its full path.
    std::string write(const std::string& name, const std::string& bytes) const
    {
        const std::string full = file(name);
        std::ofstream(full, std::ios::binary) << bytes;
        return full;
    }

private:
    std::string m_path;
};

// Sets cairo's toy font: a fontconfig family at a size, upright and regular.
inline void selectFont(cairo_t* cr, const char* family, double size)
{
    cairo_select_font_face(cr, family, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
}

// How far the current font moves the pen over text.
inline double advance(cairo_t* cr, const char* text)
{
    cairo_text_extents_t extents;
    cairo_text_extents(cr, text, &extents);
    return extents.x_advance;
}

// Shows text at x, y; where it ends.
inline double show(cairo_t* cr, double x, double y, const char* text)
{
    cairo_move_to(cr, x, y);
    cairo_show_text(cr, text);
    return x + advance(cr, text);
}

// Ends a PDF drawn on cairo's PDF surface: releases the context, writes the
// file and tells whether cairo reported success.
inline bool finishCairoPdf(cairo_surface_t* surface, cairo_t* cr)
{
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    const bool ok = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    return ok;
}

// Glyphs placed one by one at a fixed pitch, as TeX and report writers set
// listings: words never end on a blank glyph.
inline void pitchLine(cairo_t* cr, double x, double y, double pitch, const std::string& line)
{
    for (size_t start = line.find_first_not_of(' '); start != std::string::npos;
         start = line.find_first_not_of(' ', start)) {
        const size_t end = std::min(line.find(' ', start), line.size());
        cairo_glyph_t* glyphs = nullptr;
        int count = 0;
        cairo_scaled_font_text_to_glyphs(cairo_get_scaled_font(cr), 0, 0, line.c_str() + start,
                                         static_cast<int>(end - start), &glyphs, &count, nullptr, nullptr, nullptr);
        for (int k = 0; k < count; ++k) {
            glyphs[k].x = x + pitch * static_cast<double>(start + static_cast<size_t>(k));
            glyphs[k].y = y;
        }
        cairo_show_glyphs(cr, glyphs, count);
        cairo_glyph_free(glyphs);
        start = end;
    }
}

// Runs a shell command; its exit status, or -1 when it could not run or did
// not exit normally.
inline int runCommand(const std::string& command)
{
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs a shell command and returns its standard output; its exit status goes
// to *status (-1 when it did not exit normally).
inline std::string runAndRead(const std::string& command, int* status = nullptr)
{
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        if (status)
            *status = -1;
        return output;
    }
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, n);
    const int rc = pclose(pipe);
    if (status)
        *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return output;
}

// The text in single quotes for the shell, inner quotes escaped.
inline std::string quoted(const std::string& text)
{
    std::string result = "'";
    for (char c : text)
        result += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return result + "'";
}

// Writes an AES-256 encrypted copy of a PDF with qpdf; qpdf's exit status
// (non-zero when qpdf is missing).
inline int encryptPdf(const std::string& plain, const std::string& locked, const std::string& userPassword,
                      const std::string& ownerPassword)
{
    int status = -1;
    runAndRead("qpdf --encrypt " + quoted(userPassword) + " " + quoted(ownerPassword) + " 256 -- " + quoted(plain) +
                   " " + quoted(locked) + " 2>&1",
               &status);
    return status;
}

// Writes target as source edited in qpdf's QDF form, for what cairo cannot
// write: each pair replaces the first place that holds its first text (in
// order, each edit seeing the ones before), and fix-qdf then mends the
// lengths and offsets. False when qpdf is missing or a text is not found.
inline bool editPdf(const std::string& source, const std::vector<std::pair<std::string, std::string>>& edits,
                    const std::string& target)
{
    const std::string qdf = target + ".qdf";
    if (runCommand("qpdf --qdf --object-streams=disable " + quoted(source) + " " + quoted(qdf)) != 0)
        return false;
    std::string bytes;
    {
        std::ifstream in(qdf, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    for (const auto& [from, to] : edits) {
        const size_t at = bytes.find(from);
        if (at == std::string::npos)
            return false;
        bytes.replace(at, from.size(), to);
    }
    std::ofstream(qdf, std::ios::binary | std::ios::trunc) << bytes;
    return runCommand("fix-qdf " + quoted(qdf) + " > " + quoted(target)) == 0;
}

// Converts the PDF with this build's paperlane-cli into folder, in the
// format named by its extension ("docx", "pptx", ...); the output's path, or
// "" when the run failed, its messages then in *messages.
inline std::string convertWithCli(const std::string& pdf, const std::string& format, const std::string& folder,
                                  std::string* messages = nullptr)
{
    const std::string cli = std::string(PAPERLANE_BIN_DIR) + "/paperlane-cli";
    int status = -1;
    const std::string said = runAndRead(quoted(cli) + " -f " + quoted(format) + " -o " + quoted(folder) + " " +
                                            quoted(pdf) + " 2>&1",
                                        &status);
    if (messages)
        *messages = said;
    return status == 0 ? folder + "/" + std::filesystem::path(pdf).stem().string() + "." + format : std::string();
}

// Has LibreOffice (its own profile in folder) convert the files, paths
// relative to folder or absolute, to PDF in outdir (relative to folder);
// the command's exit status.
inline int convertBackWithLibreOffice(const std::string& folder, const std::string& files,
                                      const std::string& outdir = "back")
{
    return runCommand("cd " + quoted(folder) + " && timeout 300 soffice -env:UserInstallation=file://" + folder +
                      "/profile --headless --convert-to pdf --outdir " + quoted(outdir) + " " + files +
                      " > /dev/null 2>&1");
}

// The number of pages pdfinfo reads in the PDF; -1 when it reads none.
inline int pdfPageCount(const std::string& pdf)
{
    const std::string info = runAndRead("pdfinfo " + quoted(pdf) + " 2>/dev/null");
    const size_t at = info.find("Pages:");
    return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + 6);
}

// A PDF of the given objects (numbered from 1, object 1 the catalog) with a
// correct cross-reference table; trailer holds the trailer's other entries.
// For files whose structure is the point of the test.
inline std::string pdfOfObjects(const std::vector<std::string>& objects, const std::string& trailer = "")
{
    std::string pdf = "%PDF-1.7\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const size_t xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t offset : offsets) {
        char line[32];
        std::snprintf(line, sizeof(line), "%010zu 00000 n \n", offset);
        pdf += line;
    }
    return pdf + "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R " + trailer +
           " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
}

// The hidden work folder a conversion made beside its output `name` in
// folder ("." + name + "-" + six random characters), or, when there is none,
// folder + "/." + name (which then does not exist either).
inline std::string workFolderOf(const std::string& folder, const std::string& name)
{
    const std::string prefix = "." + name + "-";
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string entryName = entry.path().filename().string();
        if (entryName.size() == prefix.size() + 6 && entryName.compare(0, prefix.size(), prefix) == 0)
            return entry.path().string();
    }
    return folder + "/." + name;
}

// The names of the entries of a folder, in no order.
inline std::vector<std::string> namesIn(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    return names;
}

// The whole file as text (empty when it cannot be read).
inline std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The whole file as bytes (empty when it cannot be read).
inline std::vector<uint8_t> readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// What the process (and a child that inherits its stderr) writes on stderr
// while the object lives, kept in the file at path.
class StderrCapture {
public:
    explicit StderrCapture(const std::string& path)
        : m_path(path)
    {
        std::fflush(stderr);
        m_saved = ::dup(2);
        const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(file, 2);
        ::close(file);
    }
    ~StderrCapture() { finish(); }
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;

    // Puts stderr back and returns what was written.
    std::string finish()
    {
        if (m_saved >= 0) {
            std::fflush(stderr);
            ::dup2(m_saved, 2);
            ::close(m_saved);
            m_saved = -1;
        }
        return readFile(m_path);
    }

private:
    std::string m_path;
    int m_saved = -1;
};

} // namespace qvtest
