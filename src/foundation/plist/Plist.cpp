/*
 * Converts calendar dates to seconds, hands a property list to the binary or the XML reader, and
 * decodes base64 text into bytes.
 */
#include "foundation/plist/Plist.h"

#include "foundation/plist/PlistReaders.h"

#include <cstring>
#include <ctime>

namespace qv::Plist {

Date::Date() : m_seconds(static_cast<int64_t>(std::time(nullptr))) {}

void Date::set(int month, int day, int year, int hour, int minute, int second)
{
    std::tm fields{};
    // tm counts years from 1900 and months from 0, so March 2024 becomes 124 and 2.
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    fields.tm_isdst = 0;
    // The fields are UTC; timegm normalises out-of-range fields the way the
    // local-time conversion does and fails only when the result can't be held.
    if (year < -2000000000 + 1900 || year > 2000000000)
        throw Error("Plist::Date::set() date invalid");
    const time_t seconds = timegm(&fields);
    // -1 is also the true value of the last second before 1970, so that date is let through.
    // timegm has normalised the fields by now, so they can be compared directly.
    if (seconds == static_cast<time_t>(-1) &&
        !(fields.tm_year == 69 && fields.tm_mon == 11 && fields.tm_mday == 31 &&
          fields.tm_hour == 23 && fields.tm_min == 59 && fields.tm_sec == 59))
        throw Error("Plist::Date::set() date invalid");
    m_seconds = static_cast<int64_t>(seconds);
}

void parseBuffer(const char* data, int64_t size, Object& out)
{
    if (!data || size <= 0)
        throw Error("Plist: Empty plist data");
    const size_t length = static_cast<size_t>(size);
    // The length is tested first so that memcmp does not read past a shorter buffer.
    Object root = (length >= 8 && std::memcmp(data, "bplist00", 8) == 0)
                      ? detail::readBinary(data, length)
                      : detail::readXML(data, length);
    // Swapping only after a reader has returned leaves out unchanged when one throws.
    out.swap(root);
}

namespace detail {

Data decodeBase64(const char* text)
{
    Data bytes;
    if (!text)
        return bytes;
    uint32_t group = 0;
    int count = 0;
    for (const char* p = text; *p && *p != '='; ++p) {
        const char c = *p;
        int value;
        if (c >= 'A' && c <= 'Z')
            value = c - 'A';
        else if (c >= 'a' && c <= 'z')
            value = c - 'a' + 26;
        else if (c >= '0' && c <= '9')
            value = c - '0' + 52;
        else if (c == '+')
            value = 62;
        else if (c == '/')
            value = 63;
        else
            continue;
        // Four characters of six bits make three bytes: "TWFu" gives 19, 22, 5 and 46, together
        // 0x4D616E, which is "Man". Characters outside the alphabet, such as line breaks, are
        // skipped above.
        group = (group << 6) | static_cast<uint32_t>(value);
        if (++count == 4) {
            bytes.push_back(static_cast<char>(group >> 16));
            bytes.push_back(static_cast<char>(group >> 8));
            bytes.push_back(static_cast<char>(group));
            group = 0;
            count = 0;
        }
    }
    // A partial group counts only when padding ended it.
    const char* end = std::strchr(text, '=');
    // Two characters hold 12 bits and the low 4 are dropped: "TQ==" gives "M". Three hold 18 and
    // drop 2: "TWE=" gives "Ma". A single left-over character is too short for a byte and adds
    // nothing.
    if (end) {
        if (count == 2) {
            bytes.push_back(static_cast<char>(group >> 4));
        } else if (count == 3) {
            bytes.push_back(static_cast<char>(group >> 10));
            bytes.push_back(static_cast<char>(group >> 2));
        }
    }
    return bytes;
}

} // namespace detail
} // namespace qv::Plist
