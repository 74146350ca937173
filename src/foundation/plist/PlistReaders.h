// The two readers behind Plist::parseBuffer (internal to the plist folder).
#pragma once

#include "foundation/plist/Plist.h"

#include <cstddef>

namespace qv::Plist::detail {

// Deepest nesting of arrays and dictionaries either reader follows; deeper
// input is rejected instead of exhausting the stack.
constexpr int kMaxNestingDepth = 512;

// `data` begins with "bplist00".
Object readBinary(const char* data, size_t size);
Object readXML(const char* data, size_t size);

// Base64 of XML `data` elements: characters outside the alphabet are skipped,
// the first "=" ends the data, an unpadded partial group gives nothing.
Data decodeBase64(const char* text);

} // namespace qv::Plist::detail
