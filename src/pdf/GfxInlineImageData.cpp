#include "pdf/GfxInlineImageData.h"

#include <Object.h>
#include <Dict.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include <Stream.h>

namespace qv {

namespace {

bool isPdfWhite(int c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\0';
}

bool isPdfDelimiterOrEnd(int c)
{
    return c == EOF || isPdfWhite(c) || c == '/' || c == '[' || c == '<' || c == '(' || c == '%';
}

bool isHexDigit(int c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// An entry under its full name, or under its inline abbreviation.
Object lookupEither(Dict* dict, const char* name, const char* abbreviation)
{
    Object obj = dict->lookup(name);
    if (obj.isNull())
        obj = dict->lookup(abbreviation);
    return obj;
}

// The filters the dictionary names, in the order they decode.
std::vector<std::string> filterNames(Dict* dict)
{
    std::vector<std::string> names;
    Object filter = lookupEither(dict, "Filter", "F");
    if (filter.isName()) {
        names.emplace_back(filter.getName());
    } else if (filter.isArray()) {
        for (int i = 0; i < filter.arrayGetLength(); ++i) {
            Object name = filter.arrayGet(i);
            names.emplace_back(name.isName() ? name.getName() : "");
        }
    }
    return names;
}

bool isOneOf(const std::string& name, std::initializer_list<const char*> names)
{
    return std::any_of(names.begin(), names.end(), [&](const char* n) { return name == n; });
}

// Reads the content's bytes one at a time, keeping each in the image's data.
class DataReader {
public:
    DataReader(Stream* content, std::vector<char>* bytes)
        : m_content(content)
        , m_bytes(bytes)
    {
    }

    int get()
    {
        const int c = m_content->getChar();
        if (c == EOF)
            m_ended = true;
        else if (m_bytes->size() < kGfxMaxInlineImageBytes)
            m_bytes->push_back(static_cast<char>(c));
        return c;
    }
    int peek() { return m_content->lookChar(); }
    bool take(size_t count)
    {
        for (; count > 0; --count) {
            if (get() == EOF)
                return false;
        }
        return true;
    }
    // The content came to its end.
    bool ended() const { return m_ended; }
    Stream* content() const { return m_content; }
    std::vector<char>* bytes() const { return m_bytes; }

private:
    Stream* m_content;
    std::vector<char>* m_bytes;
    bool m_ended = false;
};

// A JPEG up to and including its end-of-image marker: marker segments are
// skipped by their lengths, coded data up to the next marker that is
// neither a stuffed zero nor a restart. False where the bytes are no JPEG's.
bool takeJPEG(DataReader* reader)
{
    int c = reader->get();
    while (c != EOF && isPdfWhite(c))
        c = reader->get();
    if (c != 0xFF || reader->get() != 0xD8)
        return false;
    int marker = -1;  // read already, at the end of coded data
    for (;;) {
        if (marker < 0) {
            if (reader->get() != 0xFF)
                return false;
            do {
                marker = reader->get();
            } while (marker == 0xFF);
            if (marker == EOF)
                return false;
        }
        const int kind = marker;
        marker = -1;
        if (kind == 0xD9)
            return true;
        if ((kind >= 0xD0 && kind <= 0xD7) || kind == 0x01)
            continue;
        const int high = reader->get();
        const int low = reader->get();
        if (high == EOF || low == EOF)
            return false;
        const int length = high << 8 | low;
        if (length < 2 || !reader->take(static_cast<size_t>(length - 2)))
            return false;
        if (kind != 0xDA)
            continue;
        for (;;) {
            c = reader->get();
            if (c == EOF)
                return false;
            if (c != 0xFF)
                continue;
            int next = reader->get();
            while (next == 0xFF)
                next = reader->get();
            if (next == EOF)
                return false;
            if (next != 0x00 && (next < 0xD0 || next > 0xD7)) {
                marker = next;
                break;
            }
        }
    }
}

// ASCII85 text up to and including "~>"; false at a byte that is none of
// its own.
bool takeASCII85(DataReader* reader)
{
    for (;;) {
        const int c = reader->get();
        if (c == '~')
            return reader->get() == '>';
        if (c == EOF || !(isPdfWhite(c) || (c >= '!' && c <= 'u') || c == 'z'))
            return false;
    }
}

// Hexadecimal text up to and including ">".
bool takeASCIIHex(DataReader* reader)
{
    for (;;) {
        const int c = reader->get();
        if (c == '>')
            return true;
        if (c == EOF || !(isPdfWhite(c) || isHexDigit(c)))
            return false;
    }
}

// The content's bytes as a decoder reads them, each kept in the image's data.
// Resetting or closing it leaves the content where it is.
class RecordingStream : public Stream {
public:
    explicit RecordingStream(DataReader* reader)
        : m_reader(reader)
    {
    }
    StreamKind getKind() const override { return strWeird; }
    void reset() override {}
    void close() override {}
    int getChar() override { return m_reader->get(); }
    int lookChar() override { return m_reader->peek(); }
    GooString* getPSFilter(int, const char*) override { return nullptr; }
    bool isBinary(bool) const override { return true; }
    BaseStream* getBaseStream() override { return m_reader->content()->getBaseStream(); }
    Stream* getUndecodedStream() override { return this; }
    Dict* getDict() override { return nullptr; }
    Object* getDictObject() override { return nullptr; }
    Goffset getPos() override { return 0; }
    void setPos(Goffset, int) override {}
    int getUnfilteredChar() override { return m_reader->get(); }
    void unfilteredReset() override {}

private:
    DataReader* m_reader;
};

// The data through its filters until they have given all of the image's
// samples. Filter chains with an image codec are left to the EI rule.
bool takeDecoded(DataReader* reader, Dict* dict, size_t decodedSize)
{
    for (const std::string& name : filterNames(dict)) {
        if (name.empty() || isOneOf(name, {"DCTDecode", "DCT", "JPXDecode", "JBIG2Decode"}))
            return false;
    }
    auto* recording = new RecordingStream(reader);
    Stream* chain = recording->addFilters(dict);
    if (chain == recording) {
        delete recording;
        return false;
    }
    // The outermost filter owns the ones below it, the recording stream
    // last.
    std::unique_ptr<Stream> owner(chain);
    chain->reset();
    unsigned char block[4096];
    size_t decoded = 0;
    while (decoded < decodedSize) {
        const int want = static_cast<int>(std::min(sizeof block, decodedSize - decoded));
        const int got = chain->doGetChars(want, block);
        if (got <= 0)
            break;
        decoded += static_cast<size_t>(got);
    }
    return decoded >= decodedSize;
}

// Reads on to the first EI that stands as a word of its own (a blank before
// it, a blank, delimiter or the end after it), keeping the bytes before it
// but the blank. previous: the byte before the first one read; the bytes
// kept so far are the image's, blank or not. False when the content ends
// without one.
bool takeToEndWord(DataReader* reader, int previous)
{
    std::vector<char>* bytes = reader->bytes();
    const size_t kept = bytes->size();
    for (;;) {
        const size_t before = bytes->size();
        const int c = reader->get();
        if (c == EOF)
            return false;
        if (c == 'E' && isPdfWhite(previous) && reader->peek() == 'I') {
            reader->get();
            if (isPdfDelimiterOrEnd(reader->peek())) {
                bytes->resize(before);
                if (bytes->size() > kept && isPdfWhite(static_cast<unsigned char>(bytes->back())))
                    bytes->pop_back();
                return true;
            }
            previous = 'I';
            continue;
        }
        previous = c;
    }
}

// Whether the structure of the data broke off at an EI word: the bytes read
// end in a blank, a blank and E, or a blank and EI, and the rest of the
// word follows. Then EI is taken and dropped from the data with the blank
// before it. Only a byte the data cannot hold stops the ASCII filters' text,
// so an EI there ends the image.
bool endsAtEndWord(DataReader* reader)
{
    std::vector<char>& bytes = *reader->bytes();
    const auto endsWith = [&bytes](const char* tail) {
        const size_t n = std::strlen(tail);
        if (bytes.size() < n + 1 || !isPdfWhite(static_cast<unsigned char>(bytes[bytes.size() - n - 1])))
            return false;
        return n == 0 || std::equal(bytes.end() - static_cast<std::ptrdiff_t>(n), bytes.end(), tail);
    };
    if (reader->ended())
        return false;
    if (!endsWith("EI")) {
        if (!endsWith("E")) {
            if (bytes.empty() || !isPdfWhite(static_cast<unsigned char>(bytes.back())) || reader->peek() != 'E')
                return false;
            reader->get();
        }
        if (reader->peek() != 'I')
            return false;
        reader->get();
    }
    if (!isPdfDelimiterOrEnd(reader->peek()))
        return false;
    bytes.resize(bytes.size() - 2);  // E, I
    if (!bytes.empty() && isPdfWhite(static_cast<unsigned char>(bytes.back())))
        bytes.pop_back();
    return true;
}

} // namespace

void gfxReadInlineImageData(Stream* content, Dict* dict, size_t decodedSize, GfxInlineImageData* data)
{
    DataReader reader(content, &data->bytes);
    const std::vector<std::string> filters = filterNames(dict);
    const std::string first = filters.empty() ? std::string() : filters.front();
    // Whether the image's own structure came to its end (decided), and
    // whether it did so where it should (whole).
    bool decided = true;
    bool whole = false;
    Object length = lookupEither(dict, "Length", "L");
    if (length.isInt() && length.getInt() >= 0)
        whole = reader.take(static_cast<size_t>(length.getInt()));
    else if (filters.empty() && decodedSize > 0)
        whole = reader.take(decodedSize);
    else if (isOneOf(first, {"DCTDecode", "DCT"}))
        whole = takeJPEG(&reader);
    else if (isOneOf(first, {"ASCII85Decode", "A85"}))
        whole = takeASCII85(&reader);
    else if (isOneOf(first, {"ASCIIHexDecode", "AHx"}))
        whole = takeASCIIHex(&reader);
    else if (decodedSize > 0)
        whole = takeDecoded(&reader, dict, decodedSize);
    else
        decided = false;

    if (!decided || whole) {
        // EI follows the data, after a blank; what stands between is kept
        // (a checksum the decoder did not need to read). Content that ends
        // without EI took with it what came after the data: unless that was
        // blanks after a whole image, that is said.
        const size_t dataEnd = data->bytes.size();
        if (!takeToEndWord(&reader, ' '))
            data->endUnknown = !whole || std::any_of(data->bytes.begin() + static_cast<std::ptrdiff_t>(dataEnd),
                                                      data->bytes.end(),
                                                      [](char c) { return !isPdfWhite(static_cast<unsigned char>(c)); });
        return;
    }
    // Damaged: unless EI stands where the data broke off, where the image
    // ends is unknown.
    data->endUnknown = !endsAtEndWord(&reader);
}

} // namespace qv
