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
