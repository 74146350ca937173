// Reading the text of an office package's XML as a reader shows it: one
// entry of the package, the XML's entities undone, and the texts of each
// block (a paragraph, a cell) a line of their own.
#pragma once

#include "support/TestSupport.h"

#include <regex>
#include <string>
#include <utility>
#include <vector>

namespace qvtest {

inline std::string unescapedXml(std::string text)
{
    for (const auto& [entity, character] : std::vector<std::pair<std::string, std::string>>{
             {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&#39;", "'"}, {"&amp;", "&"}}) {
        for (size_t at = text.find(entity); at != std::string::npos; at = text.find(entity, at + 1))
            text.replace(at, entity.size(), character);
    }
    return text;
}

// The texts of `element` in each `block` of the XML, each block a line of
// its own, the texts of one block joined as they are (a reader sets runs
// next to each other, with no blank between them); a Word tab reads as a
// blank.
inline std::string blocksOf(const std::string& xml, const std::string& block, const std::string& element)
{
    const std::regex blocks("<" + block + "[ >](.*?)</" + block + ">");
    const std::regex texts("<" + element + "(?: [^>]*)?>([^<]*)</" + element + ">|<w:tab/>");
    std::string out;
    for (auto b = std::sregex_iterator(xml.begin(), xml.end(), blocks); b != std::sregex_iterator(); ++b) {
        const std::string inside = (*b)[1];
        for (auto t = std::sregex_iterator(inside.begin(), inside.end(), texts); t != std::sregex_iterator(); ++t)
            out += (*t)[1].matched ? unescapedXml((*t)[1]) : " ";
        out += "\n";
    }
    return out;
}

// One entry of a zip package, empty where there is none.
inline std::string packageEntry(const std::string& package, const std::string& entry)
{
    return runAndRead("unzip -p " + quoted(package) + " " + quoted(entry) + " 2>/dev/null");
}

} // namespace qvtest
