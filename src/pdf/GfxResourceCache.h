// What the pages of one document copy share of their resources: the fonts
// made from the resource dictionaries' Font entries, and the ICC-based colour
// spaces with their colour transforms.
//
// Poppler makes every font of a resource dictionary, with its embedded font
// program read, each time a set of resources is opened (each page, each form
// and each Type 3 glyph), and builds an ICC space's colour transforms each
// time a content stream selects the space. A cache made for a document copy
// makes each font once, when a page first selects it, and each ICC space once
// per profile stream; the fonts and spaces are the ones Poppler would make.
//
// The interpreter keeps one resource level per set of resources it opens; the
// level holds the set's Font dictionary, and fonts are looked up from the
// innermost level outward exactly as Poppler's resource chain does.
//
// A cache belongs to one document copy on one thread and must not outlive the
// document.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <tuple>

#include <Object.h>

class Dict;
class GfxFont;
class OutputDev;
class XRef;

namespace qv {

class GfxResourceCache {
public:
    GfxResourceCache();
    ~GfxResourceCache();
    GfxResourceCache(const GfxResourceCache&) = delete;
    GfxResourceCache& operator=(const GfxResourceCache&) = delete;

    // The font of entry index of a Font dictionary under tag, or null when
    // the entry is not a usable font. fontDictRef is the dictionary's own
    // object, or Ref::INVALID() when it is written directly into its
    // resources. Fonts of entries that are objects of their own, or of a
    // dictionary that is, are made once per cache; the others once per call.
    std::shared_ptr<GfxFont> font(XRef* xref, Dict* fontDict, Ref fontDictRef, int index);

    // The font a tag that no resource set defines is read in: Helvetica in
    // its standard encoding, as a renderer draws such text; entry receives
    // the font's dictionary. Made once per tag.
    std::shared_ptr<GfxFont> standardFont(XRef* xref, const char* tag, Object* entry);

    // Holds the ICC-based colour spaces made so far; hand it to Poppler's
    // colour-space, pattern and shading parsers.
    OutputDev* colourSpaces() const { return m_colourSpaces.get(); }

private:
    using FontKey = std::tuple<int, int, int, std::string>;
    std::map<FontKey, std::shared_ptr<GfxFont>> m_fonts;
    std::map<std::string, std::pair<std::shared_ptr<GfxFont>, Object>> m_standardFonts;
    std::unique_ptr<OutputDev> m_colourSpaces;
};

} // namespace qv
