// The last look at word/document.xml before it is zipped. Page files are
// written by many writers and appended raw, so the package checks the whole
// part once here: a part that is not well-formed fails the package instead
// of reaching the archive. The property writers and the run text writer put
// elements in the schema's order and mark preserved blanks themselves, so the
// part is left exactly as written.
//
// The part is first read by a quick scan that knows only what our writers
// write (a declaration, then one element tree of start, end and empty tags
// with quoted attributes, and text). A part it reads through is well-formed
// for pugixml too; anything else it meets, errors included, is left to
// pugixml, which parses the whole part (building its tree of some million
// nodes takes long) and says what is wrong.
#include "word/QVDocxPackage.h"

#include "foundation/QVString.h"
#include "word/QVDocxNamespaces.h"

#include <pugixml.hpp>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

namespace {

// Whether the root declares the WordprocessingML namespace.
bool declaresWordNamespace(const pugi::xml_node& root)
{
    const char* w = qv_nsWordprocessingML();
    for (pugi::xml_attribute attribute = root.first_attribute(); attribute; attribute = attribute.next_attribute()) {
        if (std::strcmp(attribute.value(), w) != 0)
            continue;
        const std::string_view name = attribute.name();
        if (name == "xmlns" || name.substr(0, 6) == "xmlns:")
            return true;
    }
    return false;
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool isNameStart(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':';
}

bool isNameChar(char c)
{
    return isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// The bytes of a file, mapped read-only (no copy of a part of many
// megabytes); empty when the file cannot be opened or mapped.
class MappedFile {
public:
    explicit MappedFile(const char* path)
    {
        const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return;
        struct stat info {};
        if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
            void* bytes = ::mmap(nullptr, static_cast<size_t>(info.st_size), PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
            if (bytes != MAP_FAILED) {
                m_bytes = bytes;
                m_size = static_cast<size_t>(info.st_size);
            }
        }
        ::close(fd);
    }
    ~MappedFile()
    {
        if (m_bytes)
            ::munmap(m_bytes, m_size);
    }
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    bool mapped() const { return m_bytes != nullptr; }
    std::string_view text() const { return {static_cast<const char*>(m_bytes), m_size}; }

private:
    void* m_bytes = nullptr;
    size_t m_size = 0;
};

// The quick scan: whether the root declares the WordprocessingML namespace
// when the text is one well-formed element tree of the plain kind our writers
// make; nothing when the text is anything else (for pugixml to judge).
std::optional<bool> plainPartDeclaresWordNamespace(std::string_view text)
{
    if (std::memchr(text.data(), 0, text.size()))
        return std::nullopt;
    const size_t n = text.size();
    size_t i = 0;
    const auto skipBlanks = [&](size_t at) {
        while (at < n && isBlank(text[at]))
            ++at;
        return at;
    };
    const auto nameEnd = [&](size_t at) {
        if (at >= n || !isNameStart(text[at]))
            return at;
        while (at < n && isNameChar(text[at]))
            ++at;
        return at;
    };
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        i = 3;
    i = skipBlanks(i);
    if (text.substr(i, 5) == "<?xml" && i + 5 < n && isBlank(text[i + 5])) {
        const size_t close = text.find("?>", i + 5);
        if (close == std::string_view::npos)
            return std::nullopt;
        i = close + 2;
    }
    i = skipBlanks(i);

    const std::string_view w = qv_nsWordprocessingML();
    std::vector<std::string_view> open;
    bool declares = false;
    bool rootDone = false;
    while (i < n && !rootDone) {
        if (text[i] != '<') {
            // Text, inside the root only (blanks before it are skipped).
            if (open.empty())
                return std::nullopt;
            const void* next = std::memchr(text.data() + i, '<', n - i);
            if (!next)
                return std::nullopt;
            i = static_cast<size_t>(static_cast<const char*>(next) - text.data());
            continue;
        }
        if (i + 1 < n && text[i + 1] == '/') {
            const size_t end = nameEnd(i + 2);
            const std::string_view name = text.substr(i + 2, end - (i + 2));
            const size_t close = skipBlanks(end);
            if (name.empty() || close >= n || text[close] != '>' || open.empty() || open.back() != name)
                return std::nullopt;
            open.pop_back();
            rootDone = open.empty();
            i = close + 1;
            continue;
        }
        const size_t end = nameEnd(i + 1);
        if (end == i + 1)
            return std::nullopt;
        const std::string_view name = text.substr(i + 1, end - (i + 1));
        const bool isRoot = open.empty();
        size_t at = end;
        while (true) {
            const size_t next = skipBlanks(at);
            if (next >= n)
                return std::nullopt;
            if (text[next] == '>') {
                open.push_back(name);
                i = next + 1;
                break;
            }
            if (text[next] == '/') {
                if (next + 1 >= n || text[next + 1] != '>')
                    return std::nullopt;
                rootDone = isRoot;
                i = next + 2;
                break;
            }
            // An attribute, after at least one blank: name = "value".
            const size_t attributeEnd = nameEnd(next);
            if (next == at || attributeEnd == next)
                return std::nullopt;
            const std::string_view attribute = text.substr(next, attributeEnd - next);
            const size_t equals = skipBlanks(attributeEnd);
            if (equals >= n || text[equals] != '=')
                return std::nullopt;
            const size_t openQuote = skipBlanks(equals + 1);
            if (openQuote >= n || (text[openQuote] != '"' && text[openQuote] != '\''))
                return std::nullopt;
            const size_t closeQuote = text.find(text[openQuote], openQuote + 1);
            if (closeQuote == std::string_view::npos)
                return std::nullopt;
            const std::string_view value = text.substr(openQuote + 1, closeQuote - openQuote - 1);
            if (value.find('<') != std::string_view::npos)
                return std::nullopt;
            if (isRoot && value == w && (attribute == "xmlns" || attribute.substr(0, 6) == "xmlns:"))
                declares = true;
            at = closeQuote + 1;
        }
    }
    if (!rootDone || skipBlanks(i) != n)
        return std::nullopt;
    return declares;
}

} // namespace

bool qv_checkDocxDocumentPart(const QVString* path, std::string* problem)
{
    if (!path || !path->bytes)
        return false;
    {
        const MappedFile part(path->bytes);
        if (part.mapped() && plainPartDeclaresWordNamespace(part.text()).value_or(false))
            return true;
    }
    pugi::xml_document document;
    const pugi::xml_parse_result parsed = document.load_file(path->bytes, pugi::parse_minimal, pugi::encoding_utf8);
    if (!parsed) {
        if (problem)
            *problem = parsed.status == pugi::status_out_of_memory
                           ? std::string(kQVDocxPartCheckOutOfMemory)
                           : std::string(parsed.description()) + " at byte " + std::to_string(parsed.offset);
        return false;
    }
    if (!declaresWordNamespace(document.document_element())) {
        if (problem)
            *problem = "the root declares no WordprocessingML namespace";
        return false;
    }
    return true;
}

} // namespace qv
