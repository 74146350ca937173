#include "convert/QVPDFObjectScan.h"

#include "foundation/QVObject.h"

#include <PDFDoc.h>
#include <Stream.h>
#include <XRef.h>

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv {

namespace {

// Object numbers above this are taken for damage (readers stop at about
// eight million objects).
constexpr int kMaxObjectNumber = 8388607;

bool isWhite(unsigned char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0';
}

bool isDigit(unsigned char c)
{
    return c >= '0' && c <= '9';
}

bool isDelimiter(unsigned char c)
{
    switch (c) {
    case '(': case ')': case '<': case '>': case '[': case ']': case '{': case '}': case '/': case '%':
        return true;
    default:
        return false;
    }
}

// "N G obj" at bytes[at], blanks and comments before it skipped; false when
// it is not there.
bool readHeader(const char* bytes, size_t length, size_t at, int* num, int* gen)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes);
    for (;;) {
        while (at < length && isWhite(p[at]))
            ++at;
        if (at < length && p[at] == '%') {
            while (at < length && p[at] != '\n' && p[at] != '\r')
                ++at;
            continue;
        }
        break;
    }
    long long values[2];
    for (long long& value : values) {
        const size_t first = at;
        value = 0;
        while (at < length && isDigit(p[at]) && at - first < 10)
            value = value * 10 + (p[at++] - '0');
        if (at == first || at == length || !isWhite(p[at]))
            return false;
        while (at < length && isWhite(p[at]))
            ++at;
    }
    if (length - at < 3 || std::memcmp(p + at, "obj", 3) != 0)
        return false;
    if (at + 3 < length && !isWhite(p[at + 3]) && !isDelimiter(p[at + 3]))
        return false;
    if (values[0] > 0x7fffffff || values[1] > 0xffff)
        return false;
    *num = static_cast<int>(values[0]);
    *gen = static_cast<int>(values[1]);
    return true;
}

bool readWholeFile(const char* path, std::string* bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// The dictionary that starts at bytes[at] ("<<"), up to its matching ">>";
// empty when it does not close.
std::string_view dictionaryAt(std::string_view bytes, size_t at)
{
    if (bytes.compare(at, 2, "<<") != 0)
        return {};
    int depth = 0;
    for (size_t i = at; i + 1 < bytes.size(); ++i) {
        if (bytes[i] == '(') {
            // A string may hold brackets: skip it.
            int parentheses = 0;
            for (; i < bytes.size(); ++i) {
                if (bytes[i] == '\\')
                    ++i;
                else if (bytes[i] == '(')
                    ++parentheses;
                else if (bytes[i] == ')' && --parentheses == 0)
                    break;
            }
        } else if (bytes[i] == '<' && bytes[i + 1] == '<') {
            ++depth;
            ++i;
        } else if (bytes[i] == '>' && bytes[i + 1] == '>') {
            ++i;
            if (--depth == 0)
                return bytes.substr(at, i + 1 - at);
        }
    }
    return {};
}

// The value after /key in a dictionary's text (a name, number or
// reference, as written), or empty. Keys are matched whole.
std::string_view valueOf(std::string_view dict, std::string_view key)
{
    std::string name(1, '/');
    name.append(key.data(), key.size());
    for (size_t at = dict.find(name); at != std::string_view::npos; at = dict.find(name, at + 1)) {
        const size_t after = at + name.size();
        if (after < dict.size() && !isWhite(dict[after]) && !isDelimiter(dict[after]))
            continue;
        size_t start = after;
        while (start < dict.size() && isWhite(dict[start]))
            ++start;
        size_t end = start;
        // An array (an ID's two strings) or a hexadecimal string, up to
        // its first closing bracket; a dictionary is not read here.
        if (end < dict.size() && (dict[end] == '[' || dict[end] == '<')) {
            if (dict.compare(start, 2, "<<") == 0)
                return {};
            end = dict.find(dict[end] == '[' ? ']' : '>', end);
            return end == std::string_view::npos ? std::string_view() : dict.substr(start, end + 1 - start);
        }
        if (end < dict.size() && dict[end] == '/')
            ++end;
        while (end < dict.size() && !isDelimiter(dict[end]) && !isWhite(dict[end]))
            ++end;
        // A reference: "N G R".
        size_t look = end;
        int parts = 1;
        while (parts < 3 && look < dict.size()) {
            size_t next = look;
            while (next < dict.size() && isWhite(dict[next]))
                ++next;
            size_t stop = next;
            while (stop < dict.size() && !isDelimiter(dict[stop]) && !isWhite(dict[stop]))
                ++stop;
            if (stop == next)
                break;
            const std::string_view word = dict.substr(next, stop - next);
            if (parts == 1 && !std::all_of(word.begin(), word.end(), [](char c) { return isDigit(c); }))
                break;
            if (parts == 2 && word != "R")
                break;
            ++parts;
            look = stop;
        }
        if (parts == 3)
            end = look;
        return dict.substr(start, end - start);
    }
    return {};
}

// "N G R" as its object number; -1 when it is none.
int referencedNumber(std::string_view value)
{
    int num = 0;
    size_t i = 0;
    while (i < value.size() && isDigit(value[i]))
        num = num * 10 + (value[i++] - '0');
    if (i == 0 || i >= value.size() || value.back() != 'R' || num > 0x3fffffff)
        return -1;
    return num;
}

bool hasName(std::string_view dict, std::string_view key, std::string_view name)
{
    std::string_view value = valueOf(dict, key);
    return value.size() == name.size() + 1 && value[0] == '/' && value.substr(1) == name;
}

// Inflates what it can of data (all of it, or what comes before damage).
std::string inflatePrefix(std::string_view data)
{
    std::string out;
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        return out;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(std::min<size_t>(data.size(), 0x7fffffff));
    unsigned char block[16384];
    for (;;) {
        z.next_out = block;
        z.avail_out = sizeof block;
        const int status = inflate(&z, Z_NO_FLUSH);
        out.append(reinterpret_cast<const char*>(block), sizeof block - z.avail_out);
        if (status != Z_OK || out.size() > (size_t(256) << 20))
            break;
    }
    inflateEnd(&z);
    return out;
}

// One definition of an object number the scan found.
struct Definition {
    int64_t position = 0;  // where in the file it stands (later wins)
    int type = 1;          // 1: at an offset; 2: inside an object stream
    int64_t field2 = 0;    // offset, or the object stream's number
    int64_t field3 = 0;    // generation, or the index in the stream
    int stream = -1;       // type 2: the object stream's definition index
};

// An object stream found: where its own header stands and what its objects
// are (number and text).
struct FoundObjectStream {
    int num = 0;
    int64_t position = 0;
    std::vector<std::pair<int, std::string_view>> objects;
    // Held apart, so that the views into it stay where they are.
    std::unique_ptr<std::string> decoded;
};

void putBigEndian(std::string* out, uint64_t value, int width)
{
    for (int i = width - 1; i >= 0; --i)
        out->push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

int widthOf(uint64_t value)
{
    int width = 1;
    while (width < 8 && (value >> (8 * width)) != 0)
        ++width;
    return width;
}

} // namespace

std::vector<QVScannedObject> qv_scanObjectHeaders(const char* bytes, size_t length)
{
    std::vector<QVScannedObject> found;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes);
    const std::string_view all(bytes, length);
    for (size_t at = all.find("obj"); at != std::string_view::npos; at = all.find("obj", at + 3)) {
        if (at + 3 < length && !isWhite(p[at + 3]) && !isDelimiter(p[at + 3]))
            continue;
        // Back over "N G " before it.
        size_t i = at;
        if (i == 0 || !isWhite(p[i - 1]))
            continue;
        while (i > 0 && isWhite(p[i - 1]))
            --i;
        const size_t genEnd = i;
        while (i > 0 && isDigit(p[i - 1]) && genEnd - i < 6)
            --i;
        if (i == genEnd || i == 0 || !isWhite(p[i - 1]))
            continue;
        while (i > 0 && isWhite(p[i - 1]))
            --i;
        const size_t numEnd = i;
        while (i > 0 && isDigit(p[i - 1]) && numEnd - i < 11)
            --i;
        if (i == numEnd || (i > 0 && (isDigit(p[i - 1]) || p[i - 1] == '.' || p[i - 1] == '-')))
            continue;
        int num = 0;
        int gen = 0;
        if (!readHeader(bytes, length, i, &num, &gen) || num > kMaxObjectNumber)
            continue;
        found.push_back({num, gen, static_cast<int64_t>(i)});
        // A stream's data may hold anything, headers too: the scan goes on
        // after its "endstream".
        const size_t endobj = std::min(all.find("endobj", at + 3), length);
        const size_t stream = all.substr(0, endobj).find("stream", at + 3);
        if (stream != std::string_view::npos) {
            const size_t endstream = all.find("endstream", stream + 6);
            if (endstream != std::string_view::npos)
                at = endstream + 9 - 3;
        }
    }
    return found;
}

namespace {

// The file as it was on disk when its entries were checked.
struct CheckedFile {
    std::string path;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};

    bool operator<(const CheckedFile& other) const
    {
        return std::tie(path, device, inode, size, modified.tv_sec, modified.tv_nsec) <
               std::tie(other.path, other.device, other.inode, other.size, other.modified.tv_sec,
                        other.modified.tv_nsec);
    }
};

// The mends found for each file checked so far (object number, generation
// and offset; none for a sound file), so that the copies each page worker
// opens of the same file are not checked again. Any thread.
std::mutex g_checkedMutex;
std::map<CheckedFile, std::vector<std::tuple<int, int, int64_t>>> g_checked;

// The entries whose offset holds no header of their own object, each with
// the last header of it the file holds (those without one left out).
std::vector<std::tuple<int, int, int64_t>> findMends(XRef* xref, const char* path, int64_t start)
{
    std::vector<std::tuple<int, int, int64_t>> mends;
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return mends;
    std::vector<int> wrong;
    char head[64];
    for (int i = 1; i < xref->getNumObjects(); ++i) {
        XRefEntry* entry = xref->getEntry(i, false);
        if (!entry || entry->type != xrefEntryUncompressed || entry->getFlag(XRefEntry::Updated))
            continue;
        const ssize_t got = entry->offset >= 0 ? ::pread(fd, head, sizeof head, start + entry->offset) : -1;
        int num = -1;
        int gen = -1;
        if (got <= 0 || !readHeader(head, static_cast<size_t>(got), 0, &num, &gen) || num != i ||
            gen != entry->gen)
            wrong.push_back(i);
    }
    ::close(fd);
    if (wrong.empty())
        return mends;

    std::string bytes;
    if (!readWholeFile(path, &bytes))
        return mends;
    // The last header of each number, by generation.
    std::map<std::pair<int, int>, int64_t> last;
    for (const QVScannedObject& header : qv_scanObjectHeaders(bytes.data(), bytes.size()))
        last[{header.num, header.gen}] = header.offset;
    for (int i : wrong) {
        const int gen = xref->getEntry(i, false)->gen;
        const auto found = last.find({i, gen});
        if (found != last.end() && found->second - start >= 0)
            mends.emplace_back(i, gen, found->second - start);
    }
    return mends;
}

} // namespace

int qv_mendMisplacedObjects(PDFDoc* doc, const char* path)
{
    XRef* xref = doc ? doc->getXRef() : nullptr;
    if (!xref || !xref->isXRefStream() || !path)
        return 0;
    const int64_t start = doc->getBaseStream() ? doc->getBaseStream()->getStart() : 0;
    struct stat info;
    if (stat(path, &info) != 0)
        return 0;
    const CheckedFile file{path, info.st_dev, info.st_ino, info.st_size, info.st_mtim};
    std::vector<std::tuple<int, int, int64_t>> mends;
    {
        std::lock_guard<std::mutex> lock(g_checkedMutex);
        const auto found = g_checked.find(file);
        if (found != g_checked.end())
            mends = found->second;
        else
            mends = g_checked[file] = findMends(xref, path, start);
    }
    int mended = 0;
    for (const auto& [num, gen, offset] : mends) {
        XRefEntry* entry = xref->getEntry(num, false);
        if (!entry || entry->type != xrefEntryUncompressed || entry->gen != gen)
            continue;
        qv_log("Object %d %d is not at offset %lld: its header is at %lld.", num, gen,
               static_cast<long long>(entry->offset), static_cast<long long>(offset));
        entry->offset = offset;
        ++mended;
    }
    return mended;
}

bool qv_writeRebuiltPDFCopy(const char* path, const char* copyPath, std::string* why)
{
    std::string whyNot;
    if (!why)
        why = &whyNot;
    std::string bytes;
    if (!path || !copyPath || !readWholeFile(path, &bytes)) {
        *why = "the file cannot be read";
        return false;
    }
    const std::string_view all(bytes);
    const std::vector<QVScannedObject> headers = qv_scanObjectHeaders(bytes.data(), bytes.size());
    if (headers.empty()) {
        *why = "no objects were found in it";
        return false;
    }

    // Each header's object: its text up to the next header, and the
    // object streams among them.
    std::vector<Definition> definitions;
    std::vector<std::pair<int, std::string_view>> texts;  // number, text of each definition
    std::vector<FoundObjectStream> objectStreams;
    std::vector<std::string_view> trailers;  // trailer and cross-reference stream dictionaries
    for (size_t h = 0; h < headers.size(); ++h) {
        const QVScannedObject& header = headers[h];
        const size_t end = h + 1 < headers.size() ? static_cast<size_t>(headers[h + 1].offset) : bytes.size();
        std::string_view text = all.substr(static_cast<size_t>(header.offset), end - static_cast<size_t>(header.offset));
        const size_t endobj = text.find("endobj");
        if (endobj != std::string_view::npos)
            text = text.substr(0, endobj);
        definitions.push_back({header.offset, 1, header.offset, header.gen, -1});
        texts.emplace_back(header.num, text);

        const size_t open = text.find("<<");
        const size_t streamAt = text.find("stream");
        if (open == std::string_view::npos || (streamAt != std::string_view::npos && streamAt < open))
            continue;
        const std::string_view dict = dictionaryAt(text, open);
        if (dict.empty())
            continue;
        if (hasName(dict, "Type", "XRef"))
            trailers.push_back(dict);
        if (!hasName(dict, "Type", "ObjStm") || streamAt == std::string_view::npos)
            continue;
        // The stream's data: after "stream" and its line end, up to
        // "endstream" or as far as the file goes.
        size_t dataStart = streamAt + 6;
        if (dataStart < text.size() && text[dataStart] == '\r')
            ++dataStart;
        if (dataStart < text.size() && text[dataStart] == '\n')
            ++dataStart;
        size_t dataEnd = text.find("endstream", dataStart);
        if (dataEnd == std::string_view::npos)
            dataEnd = text.size();
        const std::string_view filter = valueOf(dict, "Filter");
        if (!valueOf(dict, "DecodeParms").empty() || (!filter.empty() && filter != "/FlateDecode"))
            continue;
        FoundObjectStream found;
        found.num = header.num;
        found.position = header.offset;
        found.decoded = std::make_unique<std::string>(
            filter.empty() ? std::string(text.substr(dataStart, dataEnd - dataStart))
                           : inflatePrefix(text.substr(dataStart, dataEnd - dataStart)));
        const int count = std::atoi(std::string(valueOf(dict, "N")).c_str());
        const long long first = std::atoll(std::string(valueOf(dict, "First")).c_str());
        if (count <= 0 || first <= 0 || static_cast<size_t>(first) > found.decoded->size())
            continue;
        // The index: pairs of object number and offset after First.
        const std::string index = found.decoded->substr(0, static_cast<size_t>(first));
        const char* p = index.c_str();
        std::vector<std::pair<int, long long>> entries;
        for (int k = 0; k < count; ++k) {
            char* after = nullptr;
            const long num = std::strtol(p, &after, 10);
            if (after == p)
                break;
            p = after;
            const long long offset = std::strtoll(p, &after, 10);
            if (after == p)
                break;
            p = after;
            entries.emplace_back(static_cast<int>(num), offset);
        }
        const std::string_view decoded(*found.decoded);
        for (size_t k = 0; k < entries.size(); ++k) {
            const long long at = first + entries[k].second;
            const long long next = k + 1 < entries.size() ? first + entries[k + 1].second
                                                          : static_cast<long long>(decoded.size());
            // An object the data does not hold whole (cut short) is left out.
            if (entries[k].first <= 0 || at < first || next > static_cast<long long>(decoded.size()) || next <= at)
                continue;
            found.objects.emplace_back(entries[k].first, decoded.substr(static_cast<size_t>(at),
                                                                      static_cast<size_t>(next - at)));
        }
        objectStreams.push_back(std::move(found));
    }
    for (size_t at = all.find("trailer"); at != std::string_view::npos; at = all.find("trailer", at + 7)) {
        size_t open = at + 7;
        while (open < all.size() && isWhite(all[open]))
            ++open;
        const std::string_view dict = dictionaryAt(all, open);
        if (!dict.empty())
            trailers.push_back(dict);
    }

    // The objects of each object stream stand where the stream does, in its
    // order.
    for (size_t s = 0; s < objectStreams.size(); ++s) {
        const FoundObjectStream& stream = objectStreams[s];
        for (size_t k = 0; k < stream.objects.size(); ++k) {
            definitions.push_back({stream.position, 2, stream.num, static_cast<int64_t>(k), static_cast<int>(s)});
            texts.push_back(stream.objects[k]);
        }
    }
    // The later definition of a number wins; a stream's objects come after
    // the stream's own header.
    std::vector<size_t> order(definitions.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return definitions[a].position < definitions[b].position; });
    std::map<int, size_t> winner;
    for (size_t i : order)
        winner[texts[i].first] = i;
    // An object stream whose number a later object took holds nothing that
    // can be found through it.
    for (auto it = winner.begin(); it != winner.end();) {
        const Definition& d = definitions[it->second];
        if (d.type == 2) {
            const auto stream = winner.find(static_cast<int>(d.field2));
            if (stream == winner.end() || definitions[stream->second].type != 1 ||
                definitions[stream->second].position != objectStreams[static_cast<size_t>(d.stream)].position) {
                it = winner.erase(it);
                continue;
            }
        }
        ++it;
    }
    if (winner.empty()) {
        *why = "no objects were found in it";
        return false;
    }

    // The catalog: the last trailer's Root that was found, else the last
    // catalog dictionary.
    int root = -1;
    std::string_view trailer;
    for (auto it = trailers.rbegin(); it != trailers.rend() && root < 0; ++it) {
        const int candidate = referencedNumber(valueOf(*it, "Root"));
        if (candidate > 0 && winner.count(candidate)) {
            root = candidate;
            trailer = *it;
        }
    }
    if (root < 0) {
        int64_t best = -1;
        for (const auto& [num, index] : winner) {
            const std::string_view text = texts[index].second;
            const size_t open = text.find("<<");
            if (open == std::string_view::npos)
                continue;
            const std::string_view dict = dictionaryAt(text, open);
            if (hasName(dict, "Type", "Catalog") && !valueOf(dict, "Pages").empty() &&
                definitions[index].position >= best) {
                best = definitions[index].position;
                root = num;
            }
        }
    }
    if (root < 0) {
        *why = "no catalog was found in it";
        return false;
    }
    std::string extra;
    if (!trailer.empty()) {
        const int info = referencedNumber(valueOf(trailer, "Info"));
        if (info > 0 && winner.count(info))
            extra += " /Info " + std::string(valueOf(trailer, "Info"));
    }
    // Encryption cannot be read without the trailer that names it and the
    // file's ID.
    const std::string_view encrypt = trailer.empty() ? std::string_view() : valueOf(trailer, "Encrypt");
    if (!encrypt.empty()) {
        const std::string_view id = valueOf(trailer, "ID");
        if (referencedNumber(encrypt) < 0 || id.empty()) {
            *why = "it is encrypted, and how is lost with its trailer";
            return false;
        }
        extra += " /Encrypt " + std::string(encrypt) + " /ID " + std::string(id);
    } else {
        for (const auto& [num, index] : winner) {
            const std::string_view text = texts[index].second;
            // A standard security handler's dictionary.
            if (text.find("/Standard") != std::string_view::npos && text.find("/Filter") != std::string_view::npos &&
                text.find("/O") != std::string_view::npos && text.find("/U") != std::string_view::npos &&
                text.find("/P") != std::string_view::npos) {
                *why = "it is encrypted, and how is lost with its trailer";
                return false;
            }
        }
    }

    // The new cross-reference stream, after the file's own bytes.
    const int xrefNum = winner.rbegin()->first + 1;
    std::string tail = "\n";
    const int64_t xrefOffset = static_cast<int64_t>(bytes.size() + tail.size());
    uint64_t widest2 = static_cast<uint64_t>(xrefOffset);
    uint64_t widest3 = 0xffff;
    for (const auto& [num, index] : winner) {
        widest2 = std::max<uint64_t>(widest2, static_cast<uint64_t>(definitions[index].field2));
        widest3 = std::max<uint64_t>(widest3, static_cast<uint64_t>(definitions[index].field3));
    }
    const int w2 = widthOf(widest2);
    const int w3 = widthOf(widest3);
    std::string table;
    for (int num = 0; num <= xrefNum; ++num) {
        const auto found = winner.find(num);
        if (num == xrefNum) {
            table.push_back(1);
            putBigEndian(&table, static_cast<uint64_t>(xrefOffset), w2);
            putBigEndian(&table, 0, w3);
        } else if (found == winner.end()) {
            table.push_back(0);
            putBigEndian(&table, 0, w2);
            putBigEndian(&table, num == 0 ? 0xffff : 0, w3);
        } else {
            const Definition& d = definitions[found->second];
            table.push_back(static_cast<char>(d.type));
            putBigEndian(&table, static_cast<uint64_t>(d.field2), w2);
            putBigEndian(&table, static_cast<uint64_t>(d.field3), w3);
        }
    }
    char head[256];
    std::snprintf(head, sizeof head, "%d 0 obj\n<< /Type /XRef /Size %d /W [1 %d %d] /Root %d %d R", xrefNum,
                  xrefNum + 1, w2, w3, root, static_cast<int>(definitions[winner[root]].type == 1
                                                                  ? definitions[winner[root]].field3
                                                                  : 0));
    tail += head + extra + " /Length " + std::to_string(table.size()) + " >>\nstream\n" + table +
            "\nendstream\nendobj\nstartxref\n" + std::to_string(xrefOffset) + "\n%%EOF\n";

    std::ofstream out(copyPath, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.write(tail.data(), static_cast<std::streamsize>(tail.size()));
    out.close();
    if (!out) {
        *why = "the rebuilt copy cannot be written";
        return false;
    }
    qv_log("Rebuilt %s: %zu objects, %zu object streams, catalog %d.", path, winner.size(), objectStreams.size(),
           root);
    return true;
}

} // namespace qv
