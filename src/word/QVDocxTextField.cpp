#include "word/QVDocxTextField.h"

#include <cstring>

namespace qv {

namespace {

bool isContinuationByte(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

// The number of bytes a sequence starting with this lead byte claims.
size_t sequenceLength(unsigned char lead)
{
    if (lead < 0x80)
        return 1;
    if ((lead & 0xE0) == 0xC0)
        return 2;
    if ((lead & 0xF0) == 0xE0)
        return 3;
    if ((lead & 0xF8) == 0xF0)
        return 4;
    return 1;
}

} // namespace

size_t qv_textFieldLength(const char* field, size_t size)
{
    return field ? strnlen(field, size) : 0;
}

size_t qv_copyTextField(char* field, size_t size, const char* text)
{
    if (!field || size == 0)
        return 0;
    if (!text) {
        field[0] = '\0';
        return 0;
    }
    const size_t length = strlen(text);
    size_t count = length < size - 1 ? length : size - 1;
    if (count < length) {
        // Step back to the start of the character the cut falls into, and
        // drop it unless it ends exactly at the cut.
        size_t start = count;
        while (start > 0 && isContinuationByte(static_cast<unsigned char>(text[start])))
            --start;
        if (start + sequenceLength(static_cast<unsigned char>(text[start])) > count)
            count = start;
    }
    std::memmove(field, text, count);
    field[count] = '\0';
    return count;
}

} // namespace qv
