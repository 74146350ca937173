/*
 * Converts text between UTF-8 and UTF-16, one way through a buffer sized beforehand, the other by
 * joining surrogate pairs unit by unit; the code page argument is ignored both ways.
 */
#include "foundation/QVStringConversion.h"

#include "foundation/QVCString.h"

#include <cstring>

namespace qv {

std::u16string QVStringToCString(const QVString* text, unsigned)
{
    if (!text || !text->bytes || text->length <= 0)
        return {};
    const size_t n = strnlen(text->bytes, static_cast<size_t>(text->length));
    if (n == 0)
        return {};
    // A UTF-8 byte never yields more than one UTF-16 unit.
    std::u16string result(n, u'\0');
    const int written = qv_utf8_to_utf16(text->bytes, static_cast<unsigned>(n), result.data(),
                                         static_cast<unsigned>(n * 2), nullptr);
    // The converter's count is in bytes, so it is halved to units; zero or a negative result gives
    // empty text.
    result.resize(written > 0 ? static_cast<size_t>(written) / 2 : 0);
    return result;
}

QVString* CStringToQVString(const std::u16string& text, unsigned)
{
    std::string utf8;
    utf8.reserve(text.size());
    auto put = [&utf8](uint32_t cp) { qv_appendUTF8(utf8, cp); };
    for (size_t i = 0; i < text.size() && text[i] != u'\0'; ++i) {
        const char16_t u = text[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00
            && text[i + 1] <= 0xDFFF) {
            // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600; the extra step keeps the low
            // half from being read again as unpaired.
            put(0x10000 + ((uint32_t(u) - 0xD800) << 10) + (uint32_t(text[i + 1]) - 0xDC00));
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            put(0xFFFD);
        } else {
            put(u);
        }
    }
    return QVString::stringWithCString(utf8.c_str());
}

} // namespace qv
