// Shared by the XML, HTML and text file writers: the escaping of text and
// attribute values, locale-independent printf-style formatting, and opening
// and closing the output file with its errors accounted for.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <string>

namespace qv {

class QVString;

// Writes `length` bytes of `text` to `file` escaped for XML and HTML text and
// attribute values (a NUL byte inside does not stop it):
//  - `"` `&` `<` `>` become &quot; &amp; &lt; &gt; (the apostrophe stays);
//  - control characters other than TAB, LF and CR are dropped;
//  - only well-formed UTF-8 passes: invalid or overlong sequences, encoded
//    surrogates, code points above U+10FFFF and the non-characters U+FFFE and
//    U+FFFF are dropped, so the output is always text an XML 1.0 parser
//    accepts.
// Nothing is written for a null file or text. Sets *failed when a write
// comes up short.
void qv_writeEscapedMarkup(FILE* file, const char* text, size_t length, bool* failed);

// Writes `length` bytes unchanged; sets *failed when the write comes up short.
void qv_writeMarkupBytes(FILE* file, const char* bytes, size_t length, bool* failed);

// printf-style formatting of any length, always in the C locale ("." as the
// decimal point), whatever locale the process runs in.
std::string qv_formatMarkupText(const char* format, va_list args)
    __attribute__((format(printf, 1, 0)));

// Opens the writer's output file for binary writing (truncating it) and
// writes the UTF-8 byte-order mark when asked. Null when the path has no text
// or the file can't be opened; the log then says
// "<writerName>: Couldn't open file '<path>'".
FILE* qv_openMarkupFile(const QVString* path, bool writeBOM, const char* writerName, bool* failed);

// Flushes and closes `file` (standard output is only flushed) and sets it to
// null. Returns false when any earlier write failed (`failed`, or the stream's
// error flag, which also covers writes made directly through the FILE*), or
// when the flush or close fails, as on a full disk; *error (when given) is
// then the system's error number of the failed step, 0 when none is known.
// Never throws.
bool qv_closeMarkupFile(FILE*& file, bool failed, int* error = nullptr);

// "cannot write <path>: <the system's text for error>" ("... whole" when
// error is 0): the cause a writer's failed close gives the user.
std::string qv_writeFailureText(const char* path, int error);

} // namespace qv
