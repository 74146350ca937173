// Checks a page's content streams before anything interprets or renders
// them: content is operators in text, so a stream encoded with an image codec
// (whose decoder may build a huge bitmap) is damaged, and content that
// decodes past a limit would keep a page busy without bound.
#pragma once

#include <cstdint>
#include <string>

class Page;

namespace qv {

// The most a page's content streams may decode to together.
constexpr uint64_t kXPDFPageContentLimit = 256ull * 1024 * 1024;

// Empty when the page's content may be read; else why not, as a sentence
// for the user. A page without content is fine.
std::string XPDFPageContentProblem(::Page* page, uint64_t limit = kXPDFPageContentLimit);

} // namespace qv
