/*
 * Turns glyph names of TeX's math faces into Unicode characters, and font names into tables of
 * glyph names indexed by character code. The two public functions do not call each other: for a
 * font without glyph names, a caller can take the name at a code from the encoding table and pass
 * it to the name lookup. That lookup tries whole names first, then names with a size ending, then
 * old-style figures, and gives 0 when none fits. The tables are constant, so no state is kept
 * between calls and the calls need no order.
 */
#include "pdf/QVTeXMathGlyphs.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string_view>

namespace qv {

namespace {

// One row of a lookup table. Rows must stay in ascending byte order of name, capitals before small
// letters, because lookUp searches by halving; a row out of place can make itself or other names
// impossible to find.
struct GlyphCharacter {
    const char* name;
    // Must not be 0, since lookUp gives 0 for a name that is not in the table.
    uint32_t character;
};

// The names of TeX's math faces the Adobe Glyph List lacks or reads
// otherwise (dotlessj as a private-use character), in name order.
constexpr GlyphCharacter kGlyphs[] = {
    {"Ifractur", 0x2111},
    {"Rfractur", 0x211C},
    {"angbracketleft", 0x27E8},
    {"angbracketright", 0x27E9},
    {"arrowbothv", 0x2195},
    {"arrowbt", 0x2193},
    {"arrowdblbothv", 0x21D5},
    {"arrowdblbt", 0x21D3},
    {"arrowdbltp", 0x21D1},
    {"arrowhookleft", 0x21AA},
    {"arrowhookright", 0x21A9},
    {"arrowleftbothalf", 0x21BD},
    {"arrowlefttophalf", 0x21BC},
    {"arrownortheast", 0x2197},
    {"arrownorthwest", 0x2196},
    {"arrowrightbothalf", 0x21C1},
    {"arrowrighttophalf", 0x21C0},
    {"arrowsoutheast", 0x2198},
    {"arrowsouthwest", 0x2199},
    {"arrowtp", 0x2191},
    {"arrowvertex", 0x23D0},
    {"arrowvertexdbl", 0x2016},
    {"asteriskmath", 0x2217},
    {"bardbl", 0x2016},
    {"braceex", 0x23AA},
    {"bracehtipdownleft", 0x23DE},
    {"bracehtipdownright", 0x23DE},
    {"bracehtipupleft", 0x23DF},
    {"bracehtipupright", 0x23DF},
    {"braceleftbt", 0x23A9},
    {"braceleftmid", 0x23A8},
    {"bracelefttp", 0x23A7},
    {"bracerightbt", 0x23AD},
    {"bracerightmid", 0x23AC},
    {"bracerighttp", 0x23AB},
    {"bracketleftbt", 0x23A3},
    {"bracketleftex", 0x23A2},
    {"bracketlefttp", 0x23A1},
    {"bracketrightbt", 0x23A6},
    {"bracketrightex", 0x23A5},
    {"bracketrighttp", 0x23A4},
    {"ceilingleft", 0x2308},
    {"ceilingright", 0x2309},
    {"circlecopyrt", 0x25EF},
    {"circledivide", 0x2298},
    {"circledot", 0x2299},
    {"circleminus", 0x2296},
    {"coproduct", 0x2A3F},
    {"diamondmath", 0x22C4},
    {"dotlessj", 0x0237},
    {"epsilon1", 0x03F5},
    {"equivasymptotic", 0x224D},
    {"flat", 0x266D},
    {"floorleft", 0x230A},
    {"floorright", 0x230B},
    {"follows", 0x227B},
    {"followsequal", 0x2AB0},
    {"greatermuch", 0x226B},
    {"greaterorequalslant", 0x2A7E},
    {"intersectionsq", 0x2293},
    {"latticetop", 0x22A4},
    {"lessmuch", 0x226A},
    {"lessorequalslant", 0x2A7D},
    {"lscript", 0x2113},
    {"mapsto", 0x21A6},
    {"minusplus", 0x2213},
    {"natural", 0x266E},
    {"negationslash", 0x0338},
    {"openbullet", 0x25E6},
    {"owner", 0x220B},
    {"parenleftbt", 0x239D},
    {"parenleftex", 0x239C},
    {"parenlefttp", 0x239B},
    {"parenrightbt", 0x23A0},
    {"parenrightex", 0x239F},
    {"parenrighttp", 0x239E},
    {"pi1", 0x03D6},
    {"precedes", 0x227A},
    {"precedesequal", 0x2AAF},
    {"prime", 0x2032},
    {"radicalbt", 0x23B7},
    {"radicaltp", 0x221A},
    {"radicalvertex", 0x23D0},
    {"rho1", 0x03F1},
    {"sharp", 0x266F},
    {"similarequal", 0x2243},
    {"slurabove", 0x2322},
    {"slurbelow", 0x2323},
    {"star", 0x22C6},
    {"subsetsqequal", 0x2291},
    {"supersetsqequal", 0x2292},
    {"tie", 0x2040},
    {"triangle", 0x25B3},
    {"triangleinv", 0x25BD},
    {"triangleleft", 0x25C1},
    {"triangleright", 0x25B7},
    {"turnstileleft", 0x22A2},
    {"turnstileright", 0x22A3},
    {"unionmulti", 0x228E},
    {"unionsq", 0x2294},
    {"vector", 0x20D7},
    {"vextenddouble", 0x2016},
    {"vextendsingle", 0x2223},
    {"wreathproduct", 0x2240},
};

// The sized forms of the extensible symbols, named after what they size
// with one of kSizes after it: a delimiter (parenleftbig, angbracketleftBigg)
// or a large operator (summationtext, summationdisplay).
constexpr GlyphCharacter kSized[] = {
    {"angbracketleft", 0x27E8}, {"angbracketright", 0x27E9}, {"backslash", 0x005C},     {"braceleft", 0x007B},
    {"braceright", 0x007D},     {"bracketleft", 0x005B},     {"bracketright", 0x005D},  {"ceilingleft", 0x2308},
    {"ceilingright", 0x2309},   {"circledot", 0x2A00},       {"circlemultiply", 0x2A02}, {"circleplus", 0x2A01},
    {"contintegral", 0x222E},   {"coproduct", 0x2210},       {"floorleft", 0x230A},     {"floorright", 0x230B},
    {"hat", 0x02C6},            {"integral", 0x222B},        {"intersection", 0x22C2},  {"logicaland", 0x22C0},
    {"logicalor", 0x22C1},      {"parenleft", 0x0028},       {"parenright", 0x0029},    {"product", 0x220F},
    {"radical", 0x221A},        {"slash", 0x002F},           {"summation", 0x2211},     {"tilde", 0x02DC},
    {"union", 0x22C3},          {"unionmulti", 0x2A04},      {"unionsq", 0x2A06},
};
// Matched with case, since big and Big are different sizes. None of these is the ending of another
// (parenleftbigg ends in bigg but not in big), so at most one fits a name and their order here
// does not matter.
constexpr const char* kSizes[] = {"bigg", "Bigg", "big", "Big", "text", "display", "widest", "wider", "wide"};

// Old-style figures: zerooldstyle, and Latin Modern's zero.taboldstyle.
constexpr const char* kFigures[] = {"zero", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine"};

// Binary search for the exact name in a table of count rows; 0 when it is missing.
uint32_t lookUp(const GlyphCharacter* table, size_t count, std::string_view name)
{
    const GlyphCharacter* end = table + count;
    // Finds the first row whose name is not less than the one sought. The key is a string_view, so
    // the comparison is of the characters and not of the pointers.
    const GlyphCharacter* found = std::lower_bound(
        table, end, name, [](const GlyphCharacter& entry, std::string_view key) { return entry.name < key; });
    // The row found may only be the next greater name, or the end of the table, so equality is
    // checked before its character is used: "arrowc" lands on "arrowdblbothv" and gives 0.
    return found != end && found->name == name ? found->character : 0;
}

// The standard encodings, from the faces of TeX's own distribution.
const char* const kSymbols[kTeXMathEncodingSize] = {
    "minus", "periodcentered", "multiply", "asteriskmath", "divide", "diamondmath", "plusminus", "minusplus",
    "circleplus", "circleminus", "circlemultiply", "circledivide", "circledot", "circlecopyrt", "openbullet",
    "bullet", "equivasymptotic", "equivalence", "reflexsubset", "reflexsuperset", "lessequal", "greaterequal",
    "precedesequal", "followsequal", "similar", "approxequal", "propersubset", "propersuperset", "lessmuch",
    "greatermuch", "precedes", "follows", "arrowleft", "arrowright", "arrowup", "arrowdown", "arrowboth",
    "arrownortheast", "arrowsoutheast", "similarequal", "arrowdblleft", "arrowdblright", "arrowdblup",
    "arrowdbldown", "arrowdblboth", "arrownorthwest", "arrowsouthwest", "proportional", "prime", "infinity",
    "element", "owner", "triangle", "triangleinv", "negationslash", "mapsto", "universal", "existential",
    "logicalnot", "emptyset", "Rfractur", "Ifractur", "latticetop", "perpendicular", "aleph", "A", "B", "C", "D",
    "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z",
    "union", "intersection", "unionmulti", "logicaland", "logicalor", "turnstileleft", "turnstileright",
    "floorleft", "floorright", "ceilingleft", "ceilingright", "braceleft", "braceright", "angbracketleft",
    "angbracketright", "bar", "bardbl", "arrowbothv", "arrowdblbothv", "backslash", "wreathproduct", "radical",
    "coproduct", "nabla", "integral", "unionsq", "intersectionsq", "subsetsqequal", "supersetsqequal", "section",
    "dagger", "daggerdbl", "paragraph", "club", "diamond", "heart", "spade",
};

// The position in the list is the character code, so a name added or dropped shifts every code
// after it. The sizes are not in one run: the left parenthesis is at code 0 as big, 16 as Big, 18
// as bigg and 32 as Bigg, and all four names resolve to U+0028. Pieces such as parenlefttp resolve
// as whole names instead.
const char* const kExtension[kTeXMathEncodingSize] = {
    "parenleftbig", "parenrightbig", "bracketleftbig", "bracketrightbig", "floorleftbig", "floorrightbig",
    "ceilingleftbig", "ceilingrightbig", "braceleftbig", "bracerightbig", "angbracketleftbig",
    "angbracketrightbig", "vextendsingle", "vextenddouble", "slashbig", "backslashbig", "parenleftBig",
    "parenrightBig", "parenleftbigg", "parenrightbigg", "bracketleftbigg", "bracketrightbigg", "floorleftbigg",
    "floorrightbigg", "ceilingleftbigg", "ceilingrightbigg", "braceleftbigg", "bracerightbigg",
    "angbracketleftbigg", "angbracketrightbigg", "slashbigg", "backslashbigg", "parenleftBigg", "parenrightBigg",
    "bracketleftBigg", "bracketrightBigg", "floorleftBigg", "floorrightBigg", "ceilingleftBigg",
    "ceilingrightBigg", "braceleftBigg", "bracerightBigg", "angbracketleftBigg", "angbracketrightBigg",
    "slashBigg", "backslashBigg", "slashBig", "backslashBig", "parenlefttp", "parenrighttp", "bracketlefttp",
    "bracketrighttp", "bracketleftbt", "bracketrightbt", "bracketleftex", "bracketrightex", "bracelefttp",
    "bracerighttp", "braceleftbt", "bracerightbt", "braceleftmid", "bracerightmid", "braceex", "arrowvertex",
    "parenleftbt", "parenrightbt", "parenleftex", "parenrightex", "angbracketleftBig", "angbracketrightBig",
    "unionsqtext", "unionsqdisplay", "contintegraltext", "contintegraldisplay", "circledottext",
    "circledotdisplay", "circleplustext", "circleplusdisplay", "circlemultiplytext", "circlemultiplydisplay",
    "summationtext", "producttext", "integraltext", "uniontext", "intersectiontext", "unionmultitext",
    "logicalandtext", "logicalortext", "summationdisplay", "productdisplay", "integraldisplay", "uniondisplay",
    "intersectiondisplay", "unionmultidisplay", "logicalanddisplay", "logicalordisplay", "coproducttext",
    "coproductdisplay", "hatwide", "hatwider", "hatwidest", "tildewide", "tildewider", "tildewidest",
    "bracketleftBig", "bracketrightBig", "floorleftBig", "floorrightBig", "ceilingleftBig", "ceilingrightBig",
    "braceleftBig", "bracerightBig", "radicalbig", "radicalBig", "radicalbigg", "radicalBigg", "radicalbt",
    "radicalvertex", "radicaltp", "arrowvertexdbl", "arrowtp", "arrowbt", "bracehtipdownleft",
    "bracehtipdownright", "bracehtipupleft", "bracehtipupright", "arrowdbltp", "arrowdblbt",
};

// Indexed by code like the tables above. Codes 48 to 57 hold the old-style figures, so code 48
// gives zerooldstyle and then the character "0". Many names here, such as alpha or the plain
// letters, give 0 from qv_texMathGlyphCharacter, and the caller has to resolve them in another
// way.
const char* const kItalic[kTeXMathEncodingSize] = {
    "Gamma", "Delta", "Theta", "Lambda", "Xi", "Pi", "Sigma", "Upsilon", "Phi", "Psi", "Omega", "alpha", "beta",
    "gamma", "delta", "epsilon1", "zeta", "eta", "theta", "iota", "kappa", "lambda", "mu", "nu", "xi", "pi", "rho",
    "sigma", "tau", "upsilon", "phi", "chi", "psi", "omega", "epsilon", "theta1", "pi1", "rho1", "sigma1", "phi1",
    "arrowlefttophalf", "arrowleftbothalf", "arrowrighttophalf", "arrowrightbothalf", "arrowhookleft",
    "arrowhookright", "triangleright", "triangleleft", "zerooldstyle", "oneoldstyle", "twooldstyle",
    "threeoldstyle", "fouroldstyle", "fiveoldstyle", "sixoldstyle", "sevenoldstyle", "eightoldstyle",
    "nineoldstyle", "period", "comma", "less", "slash", "greater", "star", "partialdiff", "A", "B", "C", "D", "E",
    "F", "G", "H", "I", "J", "K", "L", "M", "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z",
    "flat", "natural", "sharp", "slurbelow", "slurabove", "lscript", "a", "b", "c", "d", "e", "f", "g", "h", "i",
    "j", "k", "l", "m", "n", "o", "p", "q", "r", "s", "t", "u", "v", "w", "x", "y", "z", "dotlessi", "dotlessj",
    "weierstrass", "vector", "tie",
};


// The font name without a subset tag (ABCDEF+), in lower case.
std::string faceName(const std::string& fontName)
{
    std::string name = fontName;
    const size_t plus = name.find('+');
    // A subset tag is six characters long, so only a first plus sign at index 6 ends one:
    // "ABCDEF+CMEX10" becomes "cmex10" below, while a name with its first plus sign elsewhere is
    // kept whole.
    if (plus == 6)
        name.erase(0, plus + 1);
    // The prefixes compared later are in lower case. The lambda takes an unsigned char because
    // tolower is undefined for negative values, which a plain char above 127 may have.
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return name;
}

// Whether the name is the prefix followed by a design size and nothing else
// (cmsy10, cmmib7).
bool isSizedFace(const std::string& name, const char* prefix)
{
    const size_t length = std::strlen(prefix);
    // A bare prefix is turned away here, because all_of is true for an empty range and would
    // accept "cmsy" without a size. A name shorter than the prefix fails the comparison.
    if (name.compare(0, length, prefix) != 0 || name.size() == length)
        return false;
    // The digits-only rule keeps related faces apart: "cmmib7" tested against "cmmi" leaves "b7"
    // and fails, so cmmib needs a test of its own.
    return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(length), name.end(),
                       [](unsigned char c) { return std::isdigit(c) != 0; });
}

} // namespace

// Resolves a name in three steps, from the most exact to the most composed. Null and empty names
// give 0.
uint32_t qv_texMathGlyphCharacter(const char* glyphName)
{
    if (!glyphName || !*glyphName)
        return 0;
    const std::string_view name(glyphName);
    // Whole names use their own table because the same base name can mean another character when
    // sized: "circledot" is U+2299 here, but "circledottext" becomes U+2A00 through kSized.
    if (const uint32_t character = lookUp(kGlyphs, std::size(kGlyphs), name))
        return character;
    // Cuts a size off the end and looks up what is left: "summationdisplay" loses "display", and
    // "summation" gives U+2211. If the rest is unknown, the search goes on to the figures.
    for (const char* size : kSizes) {
        const size_t length = std::strlen(size);
        // The name must be longer than the size, which keeps the subtraction from wrapping below
        // zero and leaves at least one character to look up.
        if (name.size() > length && name.compare(name.size() - length, length, size) == 0)
            if (const uint32_t character = lookUp(kSized, std::size(kSized), name.substr(0, name.size() - length)))
                return character;
    }
    // The index of the figure's word is its value: "sevenoldstyle" matches at index 7 and gives
    // "7", the ordinary digit. The word alone, such as "seven", gives 0.
    for (uint32_t digit = 0; digit < 10; ++digit) {
        const std::string_view figure(kFigures[digit]);
        // The prefix test comes first because it proves the name is at least as long as the
        // figure; substr would throw if asked to start past the end.
        if (name.compare(0, figure.size(), figure) == 0 &&
            (name.substr(figure.size()) == "oldstyle" || name.substr(figure.size()) == ".taboldstyle"))
            return '0' + digit;
    }
    return 0;
}

// The result points to a constant table that the caller must not free. It has no end mark, so the
// caller must keep codes within 0 to 127.
const char* const* qv_texMathStandardEncoding(const std::string& fontName)
{
    const std::string name = faceName(fontName);
    // Computer Modern names must end right after the design size, while Latin Modern names only
    // have to start with the prefix, so that "lmmathsymbols10-bold" is accepted too.
    if (isSizedFace(name, "cmsy") || isSizedFace(name, "cmbsy") || name.rfind("lmmathsymbols", 0) == 0)
        return kSymbols;
    if (isSizedFace(name, "cmex") || name.rfind("lmmathextension", 0) == 0)
        return kExtension;
    if (isSizedFace(name, "cmmi") || isSizedFace(name, "cmmib") || name.rfind("lmmathitalic", 0) == 0)
        return kItalic;
    return nullptr;
}

} // namespace qv
