/*
 * Reads the first kilobyte of a regular file and, when "%PDF-" is nowhere in it, builds the
 * sentence that tells the user so. The path function gathers the bytes and looks for the header;
 * the classifier then tries binary signatures before it falls back to judging text. An empty
 * string means there is nothing to say. No state is kept between calls.
 */
#include "convert/QVNotPDFCheck.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv {

namespace {

constexpr char kPDFHeader[] = "%PDF-";

// The length is passed in because some signatures hold NUL bytes, as "II*\0" does, where strlen
// would stop early.
bool startsWith(const std::string& bytes, const char* prefix, size_t length)
{
    return bytes.size() >= length && bytes.compare(0, length, prefix, length) == 0;
}

// Lower-case ASCII copy of the text's first bytes, for markers whose case
// varies.
std::string lowerStart(const std::string& bytes, size_t length)
{
    std::string start = bytes.substr(0, length);
    for (char& c : start) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return start;
}

// Valid UTF-8 without control characters other than tab, line ends and form
// feed; a character cut by the end of the bytes read counts as whole.
bool looksLikeText(const std::string& bytes)
{
    size_t i = 0;
    while (i < bytes.size()) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c < 0x80) {
            if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f') || c == 0x7F)
                return false;
            ++i;
            continue;
        }
        // The lead byte fixes the sequence length: 0xE2 gives 3. Stray continuation bytes, 0xC0,
        // 0xC1 and anything above 0xF4 start no valid sequence and give 0.
        const size_t length = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
        if (length == 0)
            return false;
        for (size_t k = 1; k < length; ++k) {
            if (i + k >= bytes.size())
                return true;
            if ((static_cast<unsigned char>(bytes[i + k]) & 0xC0) != 0x80)
                return false;
        }
        i += length;
    }
    return true;
}

// Skips a UTF-8 byte-order mark and blanks.
std::string textStart(const std::string& bytes)
{
    size_t i = startsWith(bytes, "\xEF\xBB\xBF", 3) ? 3 : 0;
    // strchr also matches a NUL byte, as the set's own terminator; looksLikeText has refused such
    // bytes before this runs.
    while (i < bytes.size() && std::strchr(" \t\r\n\f", bytes[i]) != nullptr)
        ++i;
    return bytes.substr(i);
}

} // namespace

std::string qv_nonPDFKind(const std::string& firstBytes)
{
    const std::string& b = firstBytes;
    if (b.find(kPDFHeader) != std::string::npos)
        return {};
    if (startsWith(b, "\x89PNG\r\n\x1A\n", 8))
        return "a PNG image";
    if (startsWith(b, "\xFF\xD8\xFF", 3))
        return "a JPEG image";
    if (startsWith(b, "GIF87a", 6) || startsWith(b, "GIF89a", 6))
        return "a GIF image";
    if (startsWith(b, "II*\0", 4) || startsWith(b, "MM\0*", 4))
        return "a TIFF image";
    if (startsWith(b, "PK\x03\x04", 4) || startsWith(b, "PK\x05\x06", 4))
        return "a ZIP archive";
    if (startsWith(b, "\x1F\x8B", 2))
        return "a gzip-compressed file";
    // Must stand before the text test, since PostScript source is usually plain text itself and
    // would be reported as "text".
    if (startsWith(b, "%!PS", 4))
        return "a PostScript file";
    if (b.empty() || !looksLikeText(b))
        return {};
    // Fifteen bytes are enough for the longer marker, "<!doctype html" with 14.
    const std::string start = lowerStart(textStart(b), 15);
    if (start.rfind("<!doctype html", 0) == 0 || start.rfind("<html", 0) == 0)
        return "an HTML page";
    return "text";
}

std::string qv_notPDFText(const char* path)
{
    if (!path)
        return {};
    // Without waiting on a pipe or device: only a regular file is judged.
    const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return {};
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return {};
    }
    std::string bytes(kQVPDFHeaderSearchBytes, '\0');
    size_t filled = 0;
    bool failed = false;
    while (filled < bytes.size()) {
        // read may return fewer bytes than asked, so the loop goes on until the buffer is full or
        // the file ends: a 300-byte file gives 300, then 0, and the buffer shrinks to 300.
        const ssize_t n = read(fd, &bytes[filled], bytes.size() - filled);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            failed = true;
        if (n <= 0)
            break;
        filled += static_cast<size_t>(n);
    }
    close(fd);
    bytes.resize(filled);
    if (failed || filled == 0 || bytes.find(kPDFHeader) != std::string::npos)
        return {};
    const std::string kind = qv_nonPDFKind(bytes);
    std::string text = "The file is not a PDF document";
    if (!kind.empty())
        text += " (it looks like " + kind + ")";
    return text + ": its first kilobyte holds no \"%PDF-\", with which a PDF document begins.";
}

} // namespace qv
