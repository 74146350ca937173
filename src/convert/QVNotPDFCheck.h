// What to tell the user about a file the parser cannot open that is no PDF
// document at all: a file whose first kilobyte holds no "%PDF-" (a PDF's
// header stands there, after at most some bytes of another program), said
// with what it looks like where its first bytes show that cheaply.
#pragma once

#include <cstddef>
#include <string>

namespace qv {

// How far into a file its "%PDF-" header is looked for.
inline constexpr size_t kQVPDFHeaderSearchBytes = 1024;

// What the first bytes of a file look like ("a PNG image", "text"); empty
// when "%PDF-" stands among them or they show nothing known.
std::string qv_nonPDFKind(const std::string& firstBytes);

// "The file is not a PDF document (it looks like a PNG image): ..." for the
// file at path whose first kilobyte holds no "%PDF-"; empty when it holds
// one, or when the file cannot be read (the parser's own reason then
// stands).
std::string qv_notPDFText(const char* path);

} // namespace qv
