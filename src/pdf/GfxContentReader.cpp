#include "pdf/GfxContentReader.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include <zlib.h>

#include <Array.h>
#include <Dict.h>
#include <Stream.h>
#include <goo/GooString.h>

namespace qv {

namespace {

// Names and operators longer than this are left to Poppler's parser (which
// cuts tokens at 127 bytes).
constexpr size_t kMaxTokenBytes = 100;
// Arrays and dictionaries nested deeper are left to Poppler's parser.
constexpr int kMaxNesting = 32;
// Block size of the decoding reads.
constexpr int kReadBlock = 64 * 1024;
// The most objects room is made for before reading.
constexpr size_t kMaxReservedObjects = 1u << 20;

bool isWhite(unsigned char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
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

bool isDigit(unsigned char c)
{
    return c >= '0' && c <= '9';
}

// The bytes of the names and operators read here: printable ASCII that is
// no delimiter, without the '#' of name escapes.
bool isRegular(unsigned char c)
{
    return c > 0x20 && c < 0x7f && !isDelimiter(c) && c != '#';
}

int hexValue(unsigned char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Operators the parser treats specially, or that become other objects:
// left to Poppler's parser.
bool isReservedOperator(const char* name)
{
    static const char* const kReserved[] = {"true", "false", "null", "R", "BI", "ID", "EI"};
    for (const char* reserved : kReserved) {
        if (std::strcmp(name, reserved) == 0)
            return true;
    }
    return false;
}

// One pass over the decoded bytes. Every read function returns false when
// the content is to be left to Poppler's parser.
class Tokens {
public:
    Tokens(const char* bytes, size_t length, const std::vector<size_t>& ends, XRef* xref)
        : m_begin(reinterpret_cast<const unsigned char*>(bytes)), m_p(m_begin), m_end(m_begin + length),
          m_ends(ends), m_xref(xref)
    {
    }

    bool readAll(std::vector<Object>* objects)
    {
        for (;;) {
            skipWhite();
            if (m_p == m_end)
                return true;
            const unsigned char c = *m_p;
            if (isRegular(c) && !isDigit(c) && c != '-' && c != '.' && c != '+') {
                char name[kMaxTokenBytes + 1];
                if (!readToken(name) || isReservedOperator(name))
                    return false;
                objects->emplace_back(objCmd, name);
            } else {
                objects->emplace_back();
                if (!readObject(&objects->back(), 0))
                    return false;
            }
        }
    }

private:
    void skipWhite()
    {
        while (m_p < m_end && isWhite(*m_p))
            ++m_p;
    }

    // Numbers, names and operators end where Poppler's lexer ends them: at
    // whitespace, a delimiter or the end.
    bool atTokenEnd() const
    {
        return m_p == m_end || isWhite(*m_p) || isDelimiter(*m_p);
    }

    // Whether a string read from offset `from` to here runs across the end
    // of one of the streams.
    bool spansStreams(const unsigned char* from) const
    {
        const size_t start = static_cast<size_t>(from - m_begin);
        const size_t stop = static_cast<size_t>(m_p - m_begin);
        for (size_t end : m_ends) {
            if (end > start && end < stop)
                return true;
        }
        return false;
    }

    // Regular bytes up to the token's end, into `out` (NUL-terminated).
    bool readToken(char out[kMaxTokenBytes + 1])
    {
        const unsigned char* start = m_p;
        while (m_p < m_end && isRegular(*m_p))
            ++m_p;
        const size_t length = static_cast<size_t>(m_p - start);
        if (!atTokenEnd() || length == 0 || length > kMaxTokenBytes)
            return false;
        std::memcpy(out, start, length);
        out[length] = '\0';
        return true;
    }

    bool readObject(Object* out, int depth)
    {
        const unsigned char c = *m_p;
        if (isDigit(c) || c == '-' || c == '.')
            return readNumber(out);
        switch (c) {
        case '/': {
            ++m_p;
            char name[kMaxTokenBytes + 1];
            if (!readToken(name))
                return false;
            *out = Object(objName, name);
            return true;
        }
        case '(':
            return readString(out);
        case '<':
            if (m_p + 1 < m_end && m_p[1] == '<')
                return readDictionary(out, depth);
            return readHexString(out);
        case '[':
            return readArray(out, depth);
        default:
            return false;
        }
    }

    // As Poppler's lexer: an integer of up to nine digits, or a real whose
    // digits after the point add up as scale * digit with the scale 0.1,
    // then 0.1 * 0.1... An optional leading minus; a plus sign, a minus
    // within the number, no digits or more than nine before the point are
    // left to Poppler.
    bool readNumber(Object* out)
    {
        bool negative = false;
        if (*m_p == '-') {
            negative = true;
            ++m_p;
        }
        int integer = 0;
        double value = 0.0;
        int digits = 0;
        while (m_p < m_end && isDigit(*m_p)) {
            if (++digits > 9)
                return false;
            integer = integer * 10 + (*m_p - '0');
            value = value * 10.0 + (*m_p - '0');
            ++m_p;
        }
        bool real = false;
        if (m_p < m_end && *m_p == '.') {
            real = true;
            ++m_p;
            double scale = 0.1;
            while (m_p < m_end && isDigit(*m_p)) {
                value = value + scale * (*m_p - '0');
                scale *= 0.1;
                ++digits;
                ++m_p;
            }
        }
        if (digits == 0 || !atTokenEnd())
            return false;
        if (real)
            *out = Object(negative ? -value : value);
        else
            *out = Object(negative ? -integer : integer);
        return true;
    }

    bool readString(Object* out)
    {
        const unsigned char* start = m_p;
        ++m_p;
        std::string text;
        int parentheses = 1;
        for (;;) {
            if (m_p == m_end)
                return false;
            unsigned char c = *m_p++;
            if (c == '(') {
                ++parentheses;
            } else if (c == ')') {
                if (--parentheses == 0)
                    break;
            } else if (c == '\\') {
                if (m_p == m_end)
                    return false;
                c = *m_p++;
                switch (c) {
                case 'n': c = '\n'; break;
                case 'r': c = '\r'; break;
                case 't': c = '\t'; break;
                case 'b': c = '\b'; break;
                case 'f': c = '\f'; break;
                case '\\': case '(': case ')': break;
                case '\r':
                    // A line continuation: nothing.
                    if (m_p < m_end && *m_p == '\n')
                        ++m_p;
                    continue;
                case '\n':
                    continue;
                default:
                    if (c >= '0' && c <= '7') {
                        int code = c - '0';
                        for (int more = 0; more < 2 && m_p < m_end && *m_p >= '0' && *m_p <= '7'; ++more)
                            code = (code << 3) + (*m_p++ - '0');
                        c = static_cast<unsigned char>(code);
                    }
                    break;
                }
            }
            text.push_back(static_cast<char>(c));
        }
        return finishString(start, text, out);
    }

    bool readHexString(Object* out)
    {
        const unsigned char* start = m_p;
        ++m_p;
        std::string text;
        int code = 0;
        bool half = false;
        for (;;) {
            if (m_p == m_end)
                return false;
            const unsigned char c = *m_p++;
            if (c == '>')
                break;
            if (isWhite(c))
                continue;
            const int digit = hexValue(c);
            if (digit < 0)
                return false;
            code = (code << 4) + digit;
            if (half) {
                text.push_back(static_cast<char>(code));
                code = 0;
            }
            half = !half;
        }
        if (half)
            text.push_back(static_cast<char>(code << 4));
        return finishString(start, text, out);
    }

    // Strings that start with a byte-order mark are left to Poppler too.
    bool finishString(const unsigned char* start, const std::string& text, Object* out)
    {
        if (spansStreams(start))
            return false;
        if (text.size() >= 2 && ((text[0] == '\xFE' && text[1] == '\xFF') || (text[0] == '\xFF' && text[1] == '\xFE')))
            return false;
        if (text.size() >= 3 && text.compare(0, 3, "\xEF\xBB\xBF") == 0)
            return false;
        *out = Object(new GooString(text.data(), text.size()));
        return true;
    }

    bool readArray(Object* out, int depth)
    {
        if (depth >= kMaxNesting)
            return false;
        ++m_p;
        Object array(new Array(m_xref));
        for (;;) {
            skipWhite();
            if (m_p == m_end)
                return false;
            if (*m_p == ']') {
                ++m_p;
                break;
            }
            Object element;
            if (!readObject(&element, depth + 1))
                return false;
            array.arrayAdd(std::move(element));
        }
        *out = std::move(array);
        return true;
    }

    bool readDictionary(Object* out, int depth)
    {
        if (depth >= kMaxNesting)
            return false;
        m_p += 2;
        Object dict(new Dict(m_xref));
        for (;;) {
            skipWhite();
            if (m_p == m_end)
                return false;
            if (*m_p == '>') {
                if (m_p + 1 == m_end || m_p[1] != '>')
                    return false;
                m_p += 2;
                break;
            }
            if (*m_p != '/')
                return false;
            ++m_p;
            char key[kMaxTokenBytes + 1];
            if (!readToken(key))
                return false;
            skipWhite();
            if (m_p == m_end)
                return false;
            Object value;
            if (!readObject(&value, depth + 1))
                return false;
            dict.dictAdd(static_cast<const char*>(key), std::move(value));
        }
        *out = std::move(dict);
        return true;
    }

    const unsigned char* m_begin;
    const unsigned char* m_p;
    const unsigned char* m_end;
    const std::vector<size_t>& m_ends;
    XRef* m_xref;
};

// Damaged: the data is damaged or cut short, and only what came before the
// damage was decoded. Unchecked: all of it was decoded but fails its
// checksum, so bytes of it may be wrong.
enum class Decoded { Done, NotDone, TooLarge, Damaged, Unchecked };

// Appends the stream's decoded bytes to `bytes`, through Poppler's filters,
// keeping the whole at most `limit` bytes.
Decoded decodeWithFilters(Stream* stream, std::string* bytes, size_t limit)
{
    // Unfiltered bytes come as many as the stream's length says: room made
    // for them at once spares the regrowth copies of a large content.
    if (stream->getKind() == strFile && stream->getDict()) {
        const Object length = stream->getDict()->lookup("Length");
        if (length.isInt() && length.getInt() > 0)
            bytes->reserve(bytes->size() + std::min(static_cast<size_t>(length.getInt()), limit));
    }
    std::unique_ptr<unsigned char[]> block(new unsigned char[kReadBlock]);
    stream->reset();
    Decoded result = Decoded::Done;
    for (;;) {
        const int n = stream->doGetChars(kReadBlock, block.get());
        if (n <= 0)
            break;
        if (bytes->size() + static_cast<size_t>(n) > limit) {
            result = Decoded::TooLarge;
            break;
        }
        bytes->append(reinterpret_cast<const char*>(block.get()), static_cast<size_t>(n));
    }
    stream->close();
    return result;
}

// A stream whose last filter is a plain FlateDecode (no parameters, so no
// predictor) is inflated with zlib, much faster than Poppler's own inflater
// and giving the same bytes for a well-formed stream. Data that is damaged
// or cut short is Damaged, `bytes` then holding what inflated before the
// damage; data that inflates whole but fails its checksum is Unchecked.
// NotDone, with `bytes` as it was, leaves the stream to Poppler's filters.
Decoded inflateWithZlib(Stream* stream, std::string* bytes, size_t limit)
{
    if (stream->getKind() != strFlate || !stream->getDict())
        return Decoded::NotDone;
    Dict* dict = stream->getDict();
    if (!dict->lookupNF("DecodeParms").isNull() || !dict->lookupNF("DP").isNull())
        return Decoded::NotDone;
    Stream* encoded = stream->getNextStream();
    if (!encoded)
        return Decoded::NotDone;
    std::string input;
    const Decoded read = decodeWithFilters(encoded, &input, limit);
    if (read != Decoded::Done)
        return Decoded::NotDone;

    const size_t start = bytes->size();
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        return Decoded::NotDone;
    z.next_in = reinterpret_cast<Bytef*>(input.data());
    z.avail_in = static_cast<uInt>(input.size());
    std::unique_ptr<unsigned char[]> block(new unsigned char[kReadBlock]);
    Decoded result = Decoded::Damaged;
    for (;;) {
        z.next_out = block.get();
        z.avail_out = kReadBlock;
        const int status = inflate(&z, Z_NO_FLUSH);
        const size_t n = kReadBlock - z.avail_out;
        if (bytes->size() + n > limit) {
            result = Decoded::TooLarge;
            break;
        }
        bytes->append(reinterpret_cast<const char*>(block.get()), n);
        if (status == Z_STREAM_END) {
            result = Decoded::Done;
            break;
        }
        if (status == Z_DATA_ERROR && z.msg && std::strcmp(z.msg, "incorrect data check") == 0) {
            result = Decoded::Unchecked;
            break;
        }
        // A data error, or the input ended before the data did (no progress
        // is then possible).
        if (status != Z_OK)
            break;
    }
    inflateEnd(&z);
    if (result == Decoded::TooLarge)
        bytes->resize(start);
    return result;
}

} // namespace

bool GfxContentReader::read(Object* contents, XRef* xref)
{
    m_objects.clear();
    m_next = 0;
    m_damagedParts = 0;
    m_uncheckedParts = 0;
    m_decoded.clear();
    m_decodedEnds.clear();
    if (!contents)
        return false;
    std::vector<Object> streams;
    if (contents->isStream()) {
        streams.push_back(contents->copy());
    } else if (contents->isArray()) {
        for (int i = 0; i < contents->arrayGetLength(); ++i) {
            Object element = contents->arrayGet(i);
            if (!element.isStream())
                return false;
            streams.push_back(std::move(element));
        }
    } else {
        return false;
    }

    std::string bytes;
    std::vector<size_t> ends;
    // Whether the bytes can be read here at all (a token may run across the
    // end of a stream otherwise); the decoding goes on all the same, so
    // that damage anywhere is known.
    bool readable = true;
    for (size_t i = 0; i < streams.size(); ++i) {
        Stream* stream = streams[i].getStream();
        Decoded decoded = inflateWithZlib(stream, &bytes, kMaxContentBytes);
        if (decoded == Decoded::NotDone)
            decoded = decodeWithFilters(stream, &bytes, kMaxContentBytes);
        if (decoded == Decoded::TooLarge) {
            m_damagedParts = 0;
            m_uncheckedParts = 0;
            return false;
        }
        if (decoded == Decoded::Damaged) {
            ++m_damagedParts;
            const size_t partStart = ends.empty() ? 0 : ends.back();
            // Poppler's inflater reads damaged data its own way, sometimes
            // further: the longer of the two is kept.
            std::string other;
            if (decodeWithFilters(stream, &other, kMaxContentBytes) == Decoded::Done &&
                other.size() > bytes.size() - partStart) {
                bytes.resize(partStart);
                bytes += other;
            }
            // A token cut at the damage ends there.
            bytes.push_back('\n');
        } else if (decoded == Decoded::Unchecked) {
            ++m_uncheckedParts;
        }
        if (i + 1 < streams.size()) {
            // Poppler's lexer ends a number, name or operator at the end of
            // a stream; read as one run of bytes it would go on. So each
            // stream but the last must end in a blank.
            if (!bytes.empty() && bytes.back() != ' ' && bytes.back() != '\n')
                readable = false;
            ends.push_back(bytes.size());
        }
    }
    if (m_damagedParts > 0 || m_uncheckedParts > 0) {
        // Poppler's parser must read the bytes kept here, not the streams,
        // when they cannot be read here: its inflater would read the
        // damaged data in its own way.
        if (!readable) {
            // A line end after each stream ends its last token there, as
            // the end of the stream does for Poppler's lexer.
            std::string joined;
            std::vector<size_t> joinedEnds;
            size_t from = 0;
            for (size_t at : ends) {
                joined.append(bytes, from, at - from);
                joined.push_back('\n');
                joinedEnds.push_back(joined.size());
                from = at;
            }
            joined.append(bytes, from, std::string::npos);
            bytes = std::move(joined);
            ends = std::move(joinedEnds);
        }
        m_decoded = std::move(bytes);
        m_decodedEnds = std::move(ends);
        return readBytes(m_decoded.data(), m_decoded.size(), m_decodedEnds, xref);
    }
    if (!readable)
        return false;
    return readBytes(bytes.data(), bytes.size(), ends, xref);
}

bool GfxContentReader::readBytes(const char* bytes, size_t length, const std::vector<size_t>& ends, XRef* xref)
{
    m_objects.clear();
    m_next = 0;
    // Content takes a few bytes per object (about four in a page of small
    // figures, more where text is shown); room for one every four bytes
    // spares the regrowth copy that touched the objects' memory twice over,
    // and the room a page leaves unused is never touched.
    m_objects.reserve(std::min(length / 4 + 16, kMaxReservedObjects));
    Tokens tokens(bytes, length, ends, xref);
    if (!tokens.readAll(&m_objects)) {
        m_objects.clear();
        return false;
    }
    return true;
}

Object GfxContentReader::next()
{
    if (m_next >= m_objects.size())
        return Object(objEOF);
    return std::move(m_objects[m_next++]);
}

const Object* GfxContentReader::peek(size_t ahead) const
{
    const size_t at = m_next + ahead;
    return at < m_objects.size() ? &m_objects[at] : nullptr;
}

} // namespace qv
