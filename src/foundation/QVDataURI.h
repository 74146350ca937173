// Small image files as "data:" URIs, so HTML pages can embed their pictures.
#pragma once

namespace qv {

// Files larger than this are refused unless the caller allows any size.
constexpr long kDataURIMaxFileSize = 32768;

// A new NUL-terminated URI "data:<MIME type>;base64,<base64 of the file>",
// which the caller frees with free(), or null when path is null, the file
// can't be opened or read, or (without anySize) it is larger than 32 KB, which
// is also reported on stderr. The MIME type comes from the extension (png,
// jpg/jpeg, gif, svg, webp, bmp, ico; anything else is
// application/octet-stream). *outLength (when not null) receives the length
// of the whole URI, without the NUL.
char* qv_dataURIForFile(const char* path, int* outLength, bool anySize);

} // namespace qv
