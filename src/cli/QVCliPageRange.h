// The page-range rule of the options panel, for the runner's --pages.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qv {

// Fills pages with the chosen page numbers (ascending, without duplicates)
// of a document of pageCount pages. "All Pages" chooses every page; else a
// list such as "1,5,3-12". False when the text is not a valid range for that
// page count.
bool qv_cliParsePageRange(const std::string& text, int32_t pageCount, std::vector<int32_t>* pages);

// Whether the text can be a range at all (only digits, "," and "-" after
// trimming, or "All Pages"), whatever the page count.
bool qv_cliPageRangeLooksValid(const std::string& text);

} // namespace qv
