/*
 * Turns the text of a page range into sorted page numbers. The quick check looks only at the
 * characters, while the parser trims the text, splits it at commas, reads the items as pages or
 * spans, and cleans up the collected numbers before comparing them with the page count. For a
 * list, the output is filled only after the last check, so a refused text leaves it empty.
 */
#include "cli/QVCliPageRange.h"

#include <algorithm>
#include <climits>

namespace qv {

namespace {

constexpr const char* kAllPages = "All Pages";
constexpr const char* kRangeCharacters = "0123456789,-";
constexpr const char* kWhitespace = " \t\r\n\v\f";

std::string trimmed(const std::string& text)
{
    const size_t first = text.find_first_not_of(kWhitespace);
    if (first == std::string::npos)
        return std::string();
    const size_t last = text.find_last_not_of(kWhitespace);
    return text.substr(first, last - first + 1);
}

// The number at the start of text: an optional sign and the digits that
// follow; anything else reads 0. Saturates at the int limits.
int64_t leadingNumber(const std::string& text)
{
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = std::min<int64_t>(value * 10 + (text[i] - '0'), INT_MAX);
    return negative ? -value : value;
}

// Items between commas: where two commas meet, the second one starts the
// following item.
std::vector<std::string> rangeItems(const std::string& text)
{
    std::vector<std::string> items;
    size_t comma = text.find(',');
    if (comma == std::string::npos) {
        items.push_back(text);
        return items;
    }
    items.push_back(text.substr(0, comma));
    size_t start = comma + 1;
    for (;;) {
        // Searching from one past start leaves a comma at start inside the item: "1,,2" splits
        // into "1" and ",2", and the latter reads 0. A trailing comma, as in "1,", gives an empty
        // last item.
        const size_t next = start + 1 <= text.size() ? text.find(',', start + 1) : std::string::npos;
        if (next == std::string::npos) {
            items.push_back(text.substr(std::min(start, text.size())));
            return items;
        }
        items.push_back(text.substr(start, next - start));
        start = next + 1;
    }
}

} // namespace

bool qv_cliPageRangeLooksValid(const std::string& text)
{
    if (text == kAllPages)
        return true;
    const std::string range = trimmed(text);
    return !range.empty() && range.find_first_not_of(kRangeCharacters) == std::string::npos;
}

bool qv_cliParsePageRange(const std::string& text, int32_t pageCount, std::vector<int32_t>* pages)
{
    pages->clear();
    if (text == kAllPages) {
        for (int32_t n = 1; n <= pageCount; ++n)
            pages->push_back(n);
        return true;
    }
    const std::string range = trimmed(text);
    if (range.empty() || range.find_first_not_of(kRangeCharacters) != std::string::npos)
        return false;

    std::vector<int64_t> chosen;
    // One dash anywhere changes how the whole list is read: plain items then go through the span
    // check too, with 0 as their first page. An empty item is therefore dropped in "1," but makes
    // "1-3," fail.
    const bool hasDash = range.find('-') != std::string::npos;
    for (const std::string& item : rangeItems(range)) {
        if (!hasDash) {
            chosen.push_back(leadingNumber(item));
            continue;
        }
        const size_t dash = item.find('-');
        const int64_t first = dash == std::string::npos ? 0 : leadingNumber(item.substr(0, dash));
        const int64_t last = leadingNumber(dash == std::string::npos ? item : item.substr(dash + 1));
        // Tested before the span is expanded, which keeps the loop below within the page count.
        // "5-5" and "3-" are refused; "-5" has first 0 and means page 5 alone.
        if (first >= last || last > pageCount)
            return false;
        if (first == 0) {
            chosen.push_back(last);
            continue;
        }
        for (int64_t n = first; n <= last; ++n)
            chosen.push_back(n);
    }
    chosen.erase(std::remove(chosen.begin(), chosen.end(), 0), chosen.end());
    // std::unique removes only neighbouring duplicates, so the sort must come first; it also lets
    // the check below look at just the two ends.
    std::sort(chosen.begin(), chosen.end());
    chosen.erase(std::unique(chosen.begin(), chosen.end()), chosen.end());
    if (chosen.empty() || chosen.back() > pageCount || chosen.front() < 0)
        return false;
    for (int64_t n : chosen)
        pages->push_back(static_cast<int32_t>(n));
    return true;
}

} // namespace qv
