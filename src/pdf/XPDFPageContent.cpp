#include "pdf/XPDFPageContent.h"

#include <cstring>
#include <vector>

#include <Object.h>
#include <Page.h>
#include <Stream.h>

namespace qv {

namespace {

// The image codecs by their names and the short names inline images use.
const char* imageCodec(const Object& filter)
{
    static const char* const kCodecs[] = {"JBIG2Decode", "DCTDecode", "DCT", "JPXDecode", "CCITTFaxDecode", "CCF"};
    if (!filter.isName())
        return nullptr;
    for (const char* codec : kCodecs) {
        if (std::strcmp(filter.getName(), codec) == 0)
            return codec;
    }
    return nullptr;
}

const char* streamImageCodec(Stream* stream)
{
    Dict* dict = stream->getDict();
    if (!dict)
        return nullptr;
    Object filter = dict->lookup("Filter");
    if (filter.isNull())
        filter = dict->lookup("F");
    if (filter.isArray()) {
        for (int i = 0; i < filter.arrayGetLength(); ++i) {
            if (const char* codec = imageCodec(filter.arrayGet(i)))
                return codec;
        }
        return nullptr;
    }
    return imageCodec(filter);
}

// The most one encoded byte decodes to through the filter named, or 0 when
// the filter is not one whose growth is bounded (image codecs, unknown
// names). Deflate reaches 1032 (258 bytes from a 2-bit pair); an LZW code
// of at least 9 bits gives at most 4097 bytes; a run-length pair 128 from 2
// bytes; ASCII85's "z" 4 bytes; hexadecimal text and decryption shrink.
uint64_t filterGrowth(const Object& filter)
{
    struct Growth {
        const char* name;
        uint64_t factor;
    };
    static const Growth kGrowths[] = {
        {"FlateDecode", 1032}, {"Fl", 1032},  {"LZWDecode", 4097},     {"LZW", 4097}, {"RunLengthDecode", 64},
        {"RL", 64},            {"ASCII85Decode", 4}, {"A85", 4},       {"ASCIIHexDecode", 1},
        {"AHx", 1},            {"Crypt", 1},
    };
    if (!filter.isName())
        return 0;
    for (const Growth& growth : kGrowths) {
        if (std::strcmp(filter.getName(), growth.name) == 0)
            return growth.factor;
    }
    return 0;
}

// The most the stream can decode to, from its encoded length and the
// growth of its filters; UINT64_MAX when that has no bound worth using.
uint64_t decodedBound(Stream* stream)
{
    constexpr uint64_t kUnbounded = UINT64_MAX;
    BaseStream* base = stream->getBaseStream();
    Dict* dict = stream->getDict();
    if (!base || !dict || base->getLength() < 0)
        return kUnbounded;
    // Room for the few bytes a decoder may give at the very end.
    constexpr uint64_t kSlack = 1024;
    uint64_t bound = static_cast<uint64_t>(base->getLength()) + kSlack;
    Object filter = dict->lookup("Filter");
    if (filter.isNull())
        filter = dict->lookup("F");
    std::vector<Object> filters;
    if (filter.isArray()) {
        for (int i = 0; i < filter.arrayGetLength(); ++i)
            filters.push_back(filter.arrayGet(i));
    } else if (!filter.isNull()) {
        filters.push_back(std::move(filter));
    }
    for (const Object& each : filters) {
        const uint64_t factor = filterGrowth(each);
        if (factor == 0 || bound > kUnbounded / factor / 2)
            return kUnbounded;
        bound = bound * factor + kSlack;
    }
    return bound;
}

} // namespace

std::string XPDFPageContentProblem(::Page* page, uint64_t limit)
{
    if (!page)
        return {};
    Object contents = page->getContents();
    std::vector<Object> streams;
    if (contents.isStream()) {
        streams.push_back(std::move(contents));
    } else if (contents.isArray()) {
        for (int i = 0; i < contents.arrayGetLength(); ++i) {
            Object element = contents.arrayGet(i);
            if (element.isStream())
                streams.push_back(std::move(element));
        }
    }
    for (Object& stream : streams) {
        if (const char* codec = streamImageCodec(stream.getStream()))
            return std::string("The page content is damaged: it is encoded with the image codec ") + codec + ".";
    }
    // Content that cannot decode past the limit, by the encoded lengths and
    // the filters, is not decoded here.
    uint64_t bound = 0;
    for (Object& stream : streams) {
        const uint64_t each = decodedBound(stream.getStream());
        bound = each > UINT64_MAX - bound ? UINT64_MAX : bound + each;
    }
    if (bound <= limit)
        return {};
    // Decodes once to count; the interpreter reads the streams afresh.
    uint64_t total = 0;
    std::vector<unsigned char> buffer(64 * 1024);
    for (Object& stream : streams) {
        Stream* str = stream.getStream();
        str->reset();
        for (;;) {
            const int n = str->doGetChars(static_cast<int>(buffer.size()), buffer.data());
            if (n <= 0)
                break;
            total += static_cast<uint64_t>(n);
            if (total > limit) {
                str->close();
                return "The page content decodes to more than " + std::to_string(limit / (1024 * 1024)) +
                       " MB; the page is not read.";
            }
        }
        str->close();
    }
    return {};
}

} // namespace qv
