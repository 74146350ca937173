// The last pass over word/document.xml before it is zipped: the children of
// every w:rPr, w:pPr and w:sectPr are put into the order the WordprocessingML
// schema gives them, and every w:t whose text begins or ends with a blank
// gets xml:space="preserve". Page files are written by many writers and
// appended raw, so the package checks the whole part once here.
#include "word/QVDocxPackage.h"

#include "foundation/QVString.h"
#include "word/QVDocxNamespaces.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qv {

namespace {

// Schema order of the children (ECMA-376 Part 1, CT_RPr, CT_PPr, CT_SectPr).
constexpr const char* kRunOrder[] = {
    "rStyle", "rFonts", "b", "bCs", "i", "iCs", "caps", "smallCaps", "strike", "dstrike", "outline", "shadow",
    "emboss", "imprint", "noProof", "snapToGrid", "vanish", "webHidden", "color", "spacing", "w", "kern",
    "position", "sz", "szCs", "highlight", "u", "effect", "bdr", "shd", "fitText", "vertAlign", "rtl", "cs", "em",
    "lang", "eastAsianLayout", "specVanish", "oMath", "rPrChange",
};
constexpr const char* kParagraphOrder[] = {
    "pStyle", "keepNext", "keepLines", "pageBreakBefore", "framePr", "widowControl", "numPr",
    "suppressLineNumbers", "pBdr", "shd", "tabs", "suppressAutoHyphens", "kinsoku", "wordWrap", "overflowPunct",
    "topLinePunct", "autoSpaceDE", "autoSpaceDN", "bidi", "adjustRightInd", "snapToGrid", "spacing", "ind",
    "contextualSpacing", "mirrorIndents", "suppressOverlap", "jc", "textDirection", "textAlignment",
    "textboxTightWrap", "outlineLvl", "divId", "cnfStyle", "rPr", "sectPr", "pPrChange",
};
// Header and footer references share the first place and may interleave.
constexpr const char* kSectionOrder[] = {
    "headerReference", "footnotePr", "endnotePr", "type", "pgSz", "pgMar", "paperSrc", "pgBorders", "lnNumType",
    "pgNumType", "cols", "formProt", "vAlign", "noEndnote", "titlePg", "textDirection", "bidi", "rtlGutter",
    "docGrid", "printerSettings", "sectPrChange",
};

template <size_t N>
int rankIn(const char* const (&order)[N], std::string_view local)
{
    if (local == "footerReference")
        local = "headerReference";
    for (size_t i = 0; i < N; ++i) {
        if (local == order[i])
            return static_cast<int>(i);
    }
    return -1;
}

struct Names {
    std::string prefix; // "w:" or "" when w is the default namespace
    std::string rPr, pPr, sectPr, t;
};

std::string_view localName(const pugi::xml_node& node, const std::string& prefix)
{
    std::string_view name = node.name();
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0)
        return {};
    return name.substr(prefix.size());
}

// Puts the element children of node into the order; elements the order does
// not know stay behind the known element before them.
template <size_t N>
bool reorder(pugi::xml_node node, const char* const (&order)[N], const std::string& prefix)
{
    std::vector<std::pair<int, pugi::xml_node>> children;
    int last = -1;
    bool sorted = true;
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element)
            continue;
        const int rank = rankIn(order, localName(child, prefix));
        const int key = rank < 0 ? last : rank;
        if (key < last)
            sorted = false;
        last = std::max(last, key);
        children.emplace_back(key, child);
    }
    if (sorted)
        return false;
    std::stable_sort(children.begin(), children.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& entry : children)
        node.append_move(entry.second);
    return true;
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

struct Normaliser : pugi::xml_tree_walker {
    const Names* names = nullptr;
    bool changed = false;

    bool for_each(pugi::xml_node& node) override
    {
        if (node.type() != pugi::node_element)
            return true;
        const char* name = node.name();
        if (names->rPr == name) {
            changed = reorder(node, kRunOrder, names->prefix) || changed;
        } else if (names->pPr == name) {
            changed = reorder(node, kParagraphOrder, names->prefix) || changed;
        } else if (names->sectPr == name) {
            changed = reorder(node, kSectionOrder, names->prefix) || changed;
        } else if (names->t == name) {
            const char* text = node.text().get();
            const size_t length = std::strlen(text);
            if (length > 0 && (isBlank(text[0]) || isBlank(text[length - 1]))) {
                pugi::xml_attribute space = node.attribute("xml:space");
                if (!space) {
                    node.append_attribute("xml:space") = "preserve";
                    changed = true;
                } else if (std::strcmp(space.value(), "preserve") != 0) {
                    space = "preserve";
                    changed = true;
                }
            }
        }
        return true;
    }
};

// The prefix the root declares for the WordprocessingML namespace.
bool wordPrefix(const pugi::xml_node& root, std::string* prefix)
{
    const char* w = qv_nsWordprocessingML();
    for (pugi::xml_attribute attribute = root.first_attribute(); attribute; attribute = attribute.next_attribute()) {
        if (std::strcmp(attribute.value(), w) != 0)
            continue;
        const std::string_view name = attribute.name();
        if (name == "xmlns") {
            *prefix = "";
            return true;
        }
        if (name.substr(0, 6) == "xmlns:") {
            *prefix = std::string(name.substr(6)) + ":";
            return true;
        }
    }
    return false;
}

} // namespace

bool qv_normalizeDocxDocumentPart(const QVString* path, std::string* problem)
{
    if (!path || !path->bytes)
        return false;
    pugi::xml_document document;
    // Text and attribute values stay as they were: no end-of-line or
    // whitespace conversion, blank text nodes kept.
    const unsigned options = pugi::parse_escapes | pugi::parse_ws_pcdata | pugi::parse_declaration;
    const pugi::xml_parse_result parsed = document.load_file(path->bytes, options, pugi::encoding_utf8);
    if (!parsed) {
        if (problem)
            *problem = std::string(parsed.description()) + " at byte " + std::to_string(parsed.offset);
        return false;
    }
    pugi::xml_node root = document.document_element();
    Names names;
    if (!wordPrefix(root, &names.prefix)) {
        if (problem)
            *problem = "the root declares no WordprocessingML namespace";
        return false;
    }
    names.rPr = names.prefix + "rPr";
    names.pPr = names.prefix + "pPr";
    names.sectPr = names.prefix + "sectPr";
    names.t = names.prefix + "t";
    Normaliser normaliser;
    normaliser.names = &names;
    document.traverse(normaliser);
    if (!normaliser.changed)
        return true;
    const bool saved = document.save_file(path->bytes, "", pugi::format_raw | pugi::format_write_bom,
                                          pugi::encoding_utf8);
    if (!saved && problem)
        *problem = "cannot write the part again";
    return saved;
}

} // namespace qv
