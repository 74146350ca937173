// The fixed-size text fields of the property records (font names, language
// tags, style and rule names) are filled from names found in PDF files, so
// every copy into one is bounded by the field and never cuts a UTF-8
// character in half.
#pragma once

#include <cstddef>

namespace qv {

// Copies text (null counts as empty) into field, which holds size bytes: at
// most size - 1 bytes of it, shortened to the last whole UTF-8 character that
// fits, and a terminating NUL. Returns the number of bytes copied.
size_t qv_copyTextField(char* field, size_t size, const char* text);

// Copies a whole field array: dst[size] from src[size] (a field that lost its
// terminator is read only up to its size).
template <size_t N>
size_t qv_copyTextField(char (&field)[N], const char* text)
{
    return qv_copyTextField(field, N, text);
}

// The length of the text in a field of size bytes, never past its end.
size_t qv_textFieldLength(const char* field, size_t size);

} // namespace qv
