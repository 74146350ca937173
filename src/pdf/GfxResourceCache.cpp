#include "pdf/GfxResourceCache.h"

#include <Dict.h>
#include <Error.h>
#include <Gfx.h>
#include <GfxFont.h>
#include <OutputDev.h>

namespace qv {

namespace {

// Poppler keeps its ICC colour-space cache in an output device; this one
// draws nothing and only holds the cache.
class ColourSpaceHolder : public OutputDev {
public:
    bool upsideDown() override { return true; }
    bool useDrawChar() override { return false; }
    bool interpretType3Chars() override { return false; }
};

// Poppler names a font written directly into a Font dictionary that is
// itself written directly into its resources by a hash of the font's
// dictionary: a resource set holding only that entry lets Poppler make the
// font under the same name.
std::shared_ptr<GfxFont> fontOfDirectEntry(XRef* xref, const char* tag, const Object& entry)
{
    Dict* fonts = new Dict(xref);
    fonts->add(tag, entry.copy());
    Dict resources(xref);
    resources.add("Font", Object(fonts));
    GfxResources set(xref, &resources, nullptr);
    return set.lookupFont(tag);
}

} // namespace

GfxResourceCache::GfxResourceCache() : m_colourSpaces(std::make_unique<ColourSpaceHolder>()) {}

GfxResourceCache::~GfxResourceCache() = default;

std::shared_ptr<GfxFont> GfxResourceCache::font(XRef* xref, Dict* fontDict, Ref fontDictRef, int index)
{
    const char* tag = fontDict->getKey(index);
    const Object& entry = fontDict->getValNF(index);
    Ref id;
    FontKey key;
    if (entry.isRef()) {
        id = entry.getRef();
        key = FontKey(id.num, id.gen, 0, tag);
    } else if (fontDictRef != Ref::INVALID()) {
        // Poppler's name for an entry of a Font dictionary that is an object
        // of its own (legal generation numbers have five digits).
        id = Ref{index, 100000 + fontDictRef.num};
        key = FontKey(id.num, id.gen, fontDictRef.gen + 1, tag);
    } else {
        Object dict = entry.fetch(xref);
        if (!dict.isDict()) {
            error(errSyntaxError, -1, "font resource is not a dictionary");
            return nullptr;
        }
        return fontOfDirectEntry(xref, tag, entry);
    }
    const auto found = m_fonts.find(key);
    if (found != m_fonts.end())
        return found->second;
    std::shared_ptr<GfxFont> font;
    Object dict = entry.fetch(xref);
    if (dict.isDict()) {
        font = GfxFont::makeFont(xref, tag, id, dict.getDict());
        if (font && !font->isOk())
            font.reset();
    } else {
        error(errSyntaxError, -1, "font resource is not a dictionary");
    }
    m_fonts.emplace(std::move(key), font);
    return font;
}

std::shared_ptr<GfxFont> GfxResourceCache::standardFont(XRef* xref, const char* tag, Object* entry)
{
    auto found = m_standardFonts.find(tag);
    if (found == m_standardFonts.end()) {
        Object dict(new Dict(xref));
        dict.dictAdd("Type", Object(objName, "Font"));
        dict.dictAdd("Subtype", Object(objName, "Type1"));
        dict.dictAdd("BaseFont", Object(objName, "Helvetica"));
        std::shared_ptr<GfxFont> font = fontOfDirectEntry(xref, tag, dict);
        found = m_standardFonts.emplace(tag, std::make_pair(font, std::move(dict))).first;
    }
    if (entry)
        *entry = found->second.second.copy();
    return found->second.first;
}

} // namespace qv
