#include "pdf/QVInstalledFonts.h"

#include "foundation/QVCString.h"
#include "foundation/QVObject.h"
#include "foundation/QVString.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H

#include <algorithm>
#include <cctype>
#include <atomic>
#include <cmath>
#include <cstring>
#include <map>
#include <unordered_map>
#include <utility>

namespace qv {

namespace {

// ---------------------------------------------------------------------------
// Name forms

bool isNameSeparator(char c)
{
    return c == '_' || c == '-' || c == ',' || c == '+' || c == '@';
}

std::string blankForm(const std::string& name)
{
    std::string out = name;
    for (char& c : out)
        if (isNameSeparator(c))
            c = ' ';
    return out;
}

// Faces of signs rather than letters, by their names (any case).
bool isSymbolFaceName(const std::string& name)
{
    std::string lower = name;
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char* word : {"symbol", "dingbat", "wingding", "webding", "marlett"})
        if (lower.find(word) != std::string::npos)
            return true;
    return false;
}

// The design a face's name says it has: fixed pitch, sans or serif (a
// "Sans Serif" is sans); unknown where its words say none.
enum class NamedDesign { Unknown, FixedPitch, Sans, Serif };

NamedDesign designOfName(const std::string& name)
{
    std::string lower = name;
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char* word : {"mono", "typewriter", "courier"})
        if (lower.find(word) != std::string::npos)
            return NamedDesign::FixedPitch;
    if (lower.find("sans") != std::string::npos)
        return NamedDesign::Sans;
    if (lower.find("serif") != std::string::npos)
        return NamedDesign::Serif;
    return NamedDesign::Unknown;
}

// Whether a face may answer a name it only contains or is contained in:
// not when their names say different designs. Without its style words
// "Liberation Sans Narrow" is "Liberation", which Liberation Mono contains,
// and a timetable set narrow was set in a fixed-pitch face twice as wide.
bool designsAgree(const std::string& given, const std::string& face)
{
    const NamedDesign a = designOfName(given);
    const NamedDesign b = designOfName(face);
    return a == NamedDesign::Unknown || b == NamedDesign::Unknown || a == b;
}

std::string joinedForm(const std::string& name)
{
    std::string out;
    out.reserve(name.size());
    for (char c : name)
        if (!isNameSeparator(c) && c != ' ')
            out.push_back(c);
    return out;
}

void removeAll(std::string& text, const char* word)
{
    const size_t n = std::strlen(word);
    size_t at = 0;
    while ((at = text.find(word, at, n)) != std::string::npos)
        text.erase(at, n);
}

// Style words, each with its leading blank, removed in this order: a longer
// word goes before the shorter word it begins with (" Semibold" before
// " Semi").
const char* const kStyleWords[] = {
    " SemiCondensed", " Semicondensed", " Semicond", " SemiCond", " Semibold", " SemiBold",
    " Semilight", " SemiLight", " Semiligh", " Semilig", " Semibol", " Semil", " Semib", " SemBd",
    " Semi", " Extralight", " ExtraLight", " Extrabold", " ExtraBold", " Extra", " ExtBd", " ExtLt",
    " ExtB", " Ext", " Ultrabold", " UltraBold", " Ultrathin", " UltraThin", " Ultr", " Demibold",
    " DemiBold", " Demi", " New", " Old", " Roman", " Regular", " Bold", " Italic", " Oblique",
    " Light", " Heavy", " Compressed", " Rounded", " Narrow", " Condensed", " Medium", " Heading",
    " Black", " Text", " Small", " Book", " Schoolbook", " Display", " Subheading", " Variable",
    " Historic", " Script", " Linotype", " Icons", " Emoji", " Gothic", " Unicode", " Free", " Sans",
    " Math", " Hand", " Nova", " Pro", " Stout", " Style", " Fax", " Code", " Mono", " Typewriter",
    " Typesetting", " Capitals", " Extended", " Cond", " Blac", " Medi", " SB", " Blk", " UI", " XBd",
    " Lt", " ITC", " MT", " FB", " MS", " Obl",
};

// Chinese style words, removed wherever they stand.
const char* const kChineseStyleWords[] = {"常规体", "粗体", "斜体", "粗斜体", "斜粗体", "体验版"};

// Chinese face names of outside makers' fonts and their English names, which
// are used exactly as written (blanks and doubled hyphens included).
const std::pair<const char*, const char*> kChineseToEnglish[] = {
    {"常规", "Regular"},
    {"华文新魏", "STXinwei"},
    {"华文行楷", "STXingkai"},
    {"华文隶书", "STLiti"},
    {"华文琥珀", "STHupo"},
    {"华文彩云", "STCaiyun"},
    {"方正姚体", "FZYaoti"},
    {"方正姚体简体", "FZYaoTi-M06S"},
    {"方正舒体", "FZShuTi"},
    {"方正粗黑宋简体", "FZCuHeiSongS-B-GB"},
    {"方正小标宋简体", "FZXiaoBiaoSong-B05S"},
    {"方正大标宋简体", "FZDaBiaoSong-B06S"},
    {"方正书宋简体", "FZShuSong-Z01S"},
    {"方正仿宋", "FZFS--GB1-4"},
    {"华文仿宋", "FZFangSong"},
    {"苹方", "PingFangSC"},
    {"方正仿宋_GB2312", "FZFangSong_GB2312"},
    {"方正仿宋-Z02", "FZFangSong-Z02"},
    {"方正仿宋-Z02S", "FZFangSong-Z02S"},
    {"华文中宋", "STZhongsong"},
    {"华文宋体", "STSong"},
    {"华文楷体", "STKaiti"},
    {"华文细黑", "STXihei"},
    {"幼圆", "YouYuan"},
    {"隶书", "LiSu"},
    {"微软雅黑", "Microsoft YaHei"},
    {"微软正黑", "Microsoft JhengHei"},
    {"楷体_GB2312", "KaiTi_GB2312"},
    {"仿宋_GB2312", "FangSong_GB2312"},
    {"楷体", "KaiTi"},
    {"仿宋", "FangSong"},
    {"宋体", "SimSun"},
    {"新宋体", "NSimSun"},
    {"黑体", "SimHei"},
    {"標楷體", "BiauKai"},
    {"細明體", "MingLiU"},
    {"新細明體", "PMingLiU"},
    {"蘋果儷細宋", "Apple LiSung Light"},
    {"蘋果儷中黑", "Apple LiGothic Medium"},
    {"儷宋 Pro", "LiSong Pro Light"},
    {"儷黑 Pro", "LiHei Pro Medium"},
    {"汉仪大宋简", "H Y a 4 g j"},
    {"爱奇艺黑体", "IQYHT"},
    {"等线", "DengXian"},
};

const std::map<std::string, std::string>& chineseToEnglishTable()
{
    static const std::map<std::string, std::string> table = [] {
        std::map<std::string, std::string> t;
        for (const auto& [chinese, english] : kChineseToEnglish)
            t.emplace(chinese, english);
        return t;
    }();
    return table;
}

bool contains(const std::string& haystack, const std::string& needle)
{
    // An empty text is contained in every name; it must never make a match.
    return !needle.empty() && haystack.find(needle) != std::string::npos;
}

void copyField(char (&field)[128], const std::string& text)
{
    std::memcpy(field, text.data(), text.size());
    field[text.size()] = '\0';
}

// ---------------------------------------------------------------------------
// The process's catalogue

std::mutex g_catalogLock;
std::shared_ptr<QVInstalledFontCatalog> g_catalog;
std::atomic<uint64_t> g_catalogGeneration{0};

} // namespace

std::string TrimFontNameStyle(const std::string& name)
{
    std::string out = blankForm(name);
    for (const char* word : kStyleWords)
        removeAll(out, word);
    for (const char* word : kChineseStyleWords)
        removeAll(out, word);
    const char* blanks = " \t\r\n\v\f";
    const size_t first = out.find_first_not_of(blanks);
    if (first == std::string::npos)
        out.clear();
    else
        out = out.substr(first, out.find_last_not_of(blanks) - first + 1);
    qv_log("TrimFontNameStyle:%s", out.c_str());
    return out;
}

std::string SystemFont_EnglishNameForChineseName(const std::string& faceName)
{
    const auto& table = chineseToEnglishTable();
    const auto it = table.find(faceName);
    return it == table.end() ? std::string() : it->second;
}

int SystemFont_EnumFontsProc(const std::string& faceName, int weight, std::vector<std::string>& catalogue)
{
    if (faceName.find('@') != std::string::npos || faceName == "Courier")
        return 1;
    if (std::find(catalogue.begin(), catalogue.end(), faceName) != catalogue.end())
        return 1;
    catalogue.push_back(faceName);
    std::string english = SystemFont_EnglishNameForChineseName(faceName);
    if (!english.empty())
        catalogue.push_back(std::move(english));
    qv_log("cFaceName: %s", faceName.c_str());
    qv_log("cWeight: %d", weight);
    return 1;
}

// ---------------------------------------------------------------------------
// QVInstalledFontCatalog

QVInstalledFontCatalog::QVInstalledFontCatalog(std::shared_ptr<QVFontSource> source)
    : m_source(std::move(source))
{
}

void QVInstalledFontCatalog::buildOnce()
{
    std::call_once(m_built, [this] {
        qv_log("Init Static m_mSysFonts...");
        if (m_source)
            m_source->enumerateFaces([this](const std::string& faceName, int weight) {
                SystemFont_EnumFontsProc(faceName, weight, m_names);
            });
        m_faces.reserve(m_names.size());
        for (const std::string& name : m_names)
            m_faces.push_back(Face{name, blankForm(name), joinedForm(name)});
    });
}

const std::vector<std::string>& QVInstalledFontCatalog::faceNames()
{
    buildOnce();
    return m_names;
}

int32_t QVInstalledFontCatalog::cacheCount()
{
    std::lock_guard<std::mutex> lock(m_cacheLock);
    return m_cacheCount;
}

const QVInstalledFontCatalog::Face* QVInstalledFontCatalog::match(const std::string& given, bool exactOnly) const
{
    for (const Face& face : m_faces)
        if (face.blank == given) {
            qv_log("font %s: equal to %s", given.c_str(), face.name.c_str());
            return &face;
        }
    if (exactOnly)
        return nullptr;

    // A name made only of separators and style words has nothing left to
    // compare: it must not take whichever face comes first.
    const std::string trimmed = TrimFontNameStyle(given);
    if (!trimmed.empty())
        for (const Face& face : m_faces)
            if (face.blank == trimmed) {
                qv_log("font %s: equal without style to %s", given.c_str(), face.name.c_str());
                return &face;
            }
    for (const Face& face : m_faces)
        if ((!face.joined.empty() && face.joined == given) || (!trimmed.empty() && face.joined == trimmed)) {
            qv_log("font %s: equal without blanks to %s", given.c_str(), face.name.c_str());
            return &face;
        }
    if (trimmed.empty())
        return nullptr;
    // A face of symbols shares a name's beginning with no text face: "Open
    // Sans" without its style word is "Open", which OpenSymbol contains, and
    // its words would be set in signs (and run together as a symbol font's
    // are).
    const bool symbols = isSymbolFaceName(given);
    for (const Face& face : m_faces)
        if ((contains(face.blank, trimmed) || contains(trimmed, face.blank)) &&
            (symbols || !isSymbolFaceName(face.name)) && designsAgree(given, face.name)) {
            qv_log("font %s: contains or is contained in %s", given.c_str(), face.name.c_str());
            return &face;
        }
    for (const Face& face : m_faces)
        if ((contains(face.joined, trimmed) || contains(trimmed, face.joined)) &&
            (symbols || !isSymbolFaceName(face.name)) && designsAgree(given, face.name)) {
            qv_log("font %s: contains or is contained in %s without blanks", given.c_str(), face.name.c_str());
            return &face;
        }
    return nullptr;
}

QVString* QVInstalledFontCatalog::findFullNameForFontName(const QVString* fontName, bool exactOnly)
{
    std::string fullName;
    if (!lookup(fontName, exactOnly, &fullName))
        return nullptr;
    return new QVString(static_cast<int>(fullName.size()), fullName.c_str());
}

bool QVInstalledFontCatalog::isFontNameInstalled(const QVString* fontName, bool exactOnly)
{
    return lookup(fontName, exactOnly, nullptr);
}

bool QVInstalledFontCatalog::lookup(const QVString* fontName, bool exactOnly, std::string* fullName)
{
    if (!fontName || fontName->characterLength() < 2)
        return false;
    const std::string given(fontName->bytes, static_cast<size_t>(fontName->length));

    std::lock_guard<std::mutex> lock(m_cacheLock);
    for (int32_t i = 0; i < m_cacheCount; ++i) {
        const SystemFontCacheEntry& entry = m_cache[i];
        if (entry.exactOnly == (exactOnly ? 1 : 0) && given == entry.fontName) {
            if (entry.isExist && fullName)
                *fullName = entry.fullName;
            return entry.isExist != 0;
        }
    }

    buildOnce();
    const Face* found = match(given, exactOnly);

    // Names that do not fit a cache field are looked up every time (a cut
    // name would answer for a different one).
    if (given.size() < sizeof(SystemFontCacheEntry::fontName) &&
        given.find('\0') == std::string::npos &&
        (!found || found->name.size() < sizeof(SystemFontCacheEntry::fullName))) {
        if (m_cacheCount == kCacheCapacity)
            m_cacheCount = 0;
        SystemFontCacheEntry& entry = m_cache[m_cacheCount];
        entry = SystemFontCacheEntry();
        entry.exactOnly = exactOnly ? 1 : 0;
        copyField(entry.fontName, given);
        entry.isExist = found ? 1 : 0;
        if (found)
            copyField(entry.fullName, found->name);
        ++m_cacheCount;
    }
    if (found && fullName)
        *fullName = found->name;
    return found != nullptr;
}

float QVInstalledFontCatalog::widthForString(const QVString* fontName, float fontSize, bool bold,
                                             const QVString* text)
{
    if (!(fontSize >= 1.0f) || !text || text->length <= 0 || !fontName || fontName->length <= 0 || !m_source)
        return 0.0f;
    // The font is asked for in hundredths of a point, as the system's point
    // fonts take it.
    const float size = std::floor(fontSize * 100.0f) / 100.0f;
    const std::string name(fontName->bytes, static_cast<size_t>(fontName->length));
    const std::string utf8(text->bytes, static_cast<size_t>(text->length));
    const float width = m_source->measureText(name, size, bold, utf8);
    if (qv_isLogEnabled())
        qv_log("SystemFont_GetFontWidthForString[%s, %0.1f, %d, [%s]]: [%0.2f]", name.c_str(),
               static_cast<double>(fontSize), bold ? 1 : 0, utf8.c_str(), static_cast<double>(width));
    return std::isfinite(width) && width > 0.0f ? width : 0.0f;
}

// ---------------------------------------------------------------------------
// The process's catalogue and the free functions

void qv_setInstalledFontSource(std::shared_ptr<QVFontSource> source)
{
    auto catalog = std::make_shared<QVInstalledFontCatalog>(std::move(source));
    std::lock_guard<std::mutex> lock(g_catalogLock);
    g_catalog = std::move(catalog);
    g_catalogGeneration.fetch_add(1);
}

uint64_t qv_installedFontCatalogGeneration()
{
    return g_catalogGeneration.load();
}

std::shared_ptr<QVInstalledFontCatalog> qv_installedFontCatalog()
{
    std::lock_guard<std::mutex> lock(g_catalogLock);
    if (!g_catalog)
        g_catalog = std::make_shared<QVInstalledFontCatalog>(std::make_shared<QVFontconfigSource>());
    return g_catalog;
}

namespace {

// The process's catalogue as this thread last took it, taken again when a
// new source replaced it: the lookups of every text run skip the lock and
// the shared count of the catalogue.
QVInstalledFontCatalog& threadCatalog()
{
    thread_local std::shared_ptr<QVInstalledFontCatalog> catalog;
    thread_local uint64_t generation = 0;
    // Read before the catalogue is taken, so a replacement in between is
    // seen at the next lookup.
    const uint64_t current = g_catalogGeneration.load();
    if (!catalog || generation != current) {
        catalog = qv_installedFontCatalog();
        generation = current;
    }
    return *catalog;
}

} // namespace

QVString* SystemFont_FindFullNameForFontName(const QVString* fontName, bool exactOnly)
{
    if (!fontName || fontName->characterLength() < 2)
        return nullptr;
    return threadCatalog().findFullNameForFontName(fontName, exactOnly);
}

bool SystemFont_IsFontNameExist(const QVString* fontName, bool exactOnly)
{
    if (!fontName || fontName->characterLength() < 2)
        return false;
    return threadCatalog().isFontNameInstalled(fontName, exactOnly);
}

float SystemFont_GetFontWidthForString(const QVString* fontName, float fontSize, bool bold, const QVString* text)
{
    if (!(fontSize >= 1.0f) || !text || text->length <= 0 || !fontName || fontName->length <= 0)
        return 0.0f;
    return threadCatalog().widthForString(fontName, fontSize, bold, text);
}

namespace {

struct MetricTwins {
    const char* standardFace;
    const char* const* twins; // ends with a null
    // Named even where no face of its metrics is installed.
    bool always;
};
const char* const kTimesTwins[] = {"Liberation Serif", "Tinos", nullptr};
const char* const kArialTwins[] = {"Liberation Sans", "Arimo", nullptr};
const char* const kCourierTwins[] = {"Liberation Mono", "Cousine", nullptr};
const char* const kCalibriTwins[] = {"Carlito", nullptr};
const char* const kCambriaTwins[] = {"Caladea", nullptr};
const char* const kArialNarrowTwins[] = {"Liberation Sans Narrow", "Nimbus Sans Narrow", nullptr};
const char* const kPalatinoTwins[] = {"TeX Gyre Pagella", "P052", "URW Palladio L", nullptr};
const char* const kBookmanTwins[] = {"TeX Gyre Bonum", "URW Bookman", "URW Bookman L", nullptr};
const char* const kSchoolbookTwins[] = {"TeX Gyre Schola", "C059", "Century Schoolbook L", nullptr};
const char* const kDejaVuSansTwins[] = {"DejaVu Sans", nullptr};
const char* const kDejaVuSerifTwins[] = {"DejaVu Serif", nullptr};
const char* const kDejaVuMonoTwins[] = {"DejaVu Sans Mono", nullptr};
const MetricTwins kMetricTwins[] = {
    {"Times New Roman", kTimesTwins, true},
    {"Arial", kArialTwins, true},
    {"Courier New", kCourierTwins, true},
    {"Calibri", kCalibriTwins, true},
    {"Cambria", kCambriaTwins, true},
    {"Arial Narrow", kArialNarrowTwins, false},
    {"Palatino Linotype", kPalatinoTwins, false},
    {"Bookman Old Style", kBookmanTwins, false},
    {"Century Schoolbook", kSchoolbookTwins, false},
    {"DejaVu Sans", kDejaVuSansTwins, false},
    {"DejaVu Serif", kDejaVuSerifTwins, false},
    {"DejaVu Sans Mono", kDejaVuMonoTwins, false},
};

// Family name beginnings (lower case, letters and digits only) and the
// standard face each stands for: the face itself, the PostScript faces of
// its design and their metric clones (URW's, TeX Gyre's, GNU FreeFont's);
// a longer beginning goes first.
const std::pair<const char*, const char*> kStandardFamilies[] = {
    {"timesnewroman", "Times New Roman"},
    {"texgyretermes", "Times New Roman"},
    {"nimbusrom", "Times New Roman"},
    {"freeserif", "Times New Roman"},
    {"times", "Times New Roman"},
    {"texgyreheros", "Arial"},
    {"liberationsansnarrow", "Arial"},
    {"nimbussan", "Arial"},
    {"helvetica", "Arial"},
    {"freesans", "Arial"},
    {"arial", "Arial"},
    {"texgyrecursor", "Courier New"},
    {"couriernew", "Courier New"},
    {"nimbusmon", "Courier New"},
    {"freemono", "Courier New"},
    {"courier", "Courier New"},
    {"calibri", "Calibri"},
    {"cambria", "Cambria"},
    {"texgyrepagella", "Palatino Linotype"},
    {"urwpalladio", "Palatino Linotype"},
    {"palatino", "Palatino Linotype"},
    {"p052", "Palatino Linotype"},
    {"texgyrebonum", "Bookman Old Style"},
    {"urwbookman", "Bookman Old Style"},
    {"bookman", "Bookman Old Style"},
    {"centuryschoolbook", "Century Schoolbook"},
    {"newcenturyschlbk", "Century Schoolbook"},
    {"texgyreschola", "Century Schoolbook"},
    {"c059", "Century Schoolbook"},
    {"bitstreamverasansmono", "DejaVu Sans Mono"},
    {"bitstreamverasans", "DejaVu Sans"},
    {"bitstreamveraserif", "DejaVu Serif"},
    {"dejavusansmono", "DejaVu Sans Mono"},
    {"dejavusans", "DejaVu Sans"},
    {"dejavuserif", "DejaVu Serif"},
};

// Cuts of those families whose widths differ from the standard face's.
const char* const kOtherCuts[] = {"narrow", "cond", "black", "blk", "light", "rounded", "math", "neue",
                                  "unicode", "compressed", "extended", "thin"};
// Narrow cuts of the Helvetica design (Arial Narrow's metrics): a beginning
// of its family with one of the words, or TeX Gyre Heros Cn.
const char* const kNarrowWords[] = {"narrow", "cond"};

bool beginsWith(const std::string& text, const char* beginning)
{
    return text.rfind(beginning, 0) == 0;
}

const MetricTwins* twinsOf(const std::string& standardFace)
{
    for (const MetricTwins& entry : kMetricTwins)
        if (standardFace == entry.standardFace)
            return &entry;
    return nullptr;
}

} // namespace

std::string SystemFont_StandardFaceWithMetricTwin(const std::string& fontName)
{
    const size_t plus = fontName.find('+');
    const std::string name = plus == std::string::npos ? fontName : fontName.substr(plus + 1);
    std::string folded;
    for (unsigned char c : name)
        if (std::isalnum(c))
            folded.push_back(static_cast<char>(std::tolower(c)));
    const char* face = nullptr;
    for (const auto& [beginning, standard] : kStandardFamilies)
        if (beginsWith(folded, beginning)) {
            face = standard;
            break;
        }
    if (!face)
        return {};
    std::string answer = face;
    const bool narrow = beginsWith(folded, "texgyreheroscn") ||
                        std::any_of(std::begin(kNarrowWords), std::end(kNarrowWords), [&](const char* word) {
                            return folded.find(word) != std::string::npos;
                        });
    if (answer == "Arial" && narrow)
        answer = "Arial Narrow";
    else
        for (const char* cut : kOtherCuts) {
            // Bookman's regular weight is its light one.
            if (answer == "Bookman Old Style" && std::strcmp(cut, "light") == 0)
                continue;
            if (folded.find(cut) != std::string::npos)
                return {};
        }
    const MetricTwins* twins = twinsOf(answer);
    if (twins && !twins->always && SystemFont_InstalledMetricTwin(answer).empty()) {
        QVString standard(-1, answer.c_str());
        if (!SystemFont_IsFontNameExist(&standard, true))
            return {};
    }
    return answer;
}

std::string SystemFont_InstalledMetricTwin(const std::string& standardFace)
{
    if (const MetricTwins* entry = twinsOf(standardFace)) {
        for (const char* const* twin = entry->twins; *twin; ++twin) {
            QVString name(-1, *twin);
            if (SystemFont_IsFontNameExist(&name, true))
                return *twin;
        }
    }
    return {};
}

// ---------------------------------------------------------------------------
// QVFontconfigSource

namespace {

struct FcPatternDeleter {
    void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
using FcPatternPtr = std::unique_ptr<FcPattern, FcPatternDeleter>;
struct FcFontSetDeleter {
    void operator()(FcFontSet* s) const { FcFontSetDestroy(s); }
};
struct FcObjectSetDeleter {
    void operator()(FcObjectSet* s) const { FcObjectSetDestroy(s); }
};
struct FcCharSetDeleter {
    void operator()(FcCharSet* s) const { FcCharSetDestroy(s); }
};

// fontconfig's configuration is loaded once per process; its queries are
// safe from any thread afterwards.
FcConfig* fontConfig()
{
    static FcConfig* const config = [] {
        FcInit();
        return FcConfigReference(nullptr);
    }();
    return config;
}

struct ResolvedFace {
    bool found = false;
    std::string family;
    std::string file;
    int index = 0;
    std::string faceKey; // file and index: names the FreeType face of a thread
};

// The face fontconfig picks for the pattern, after its substitutions.
ResolvedFace matchPattern(FcPattern* pattern)
{
    ResolvedFace out;
    FcConfig* config = fontConfig();
    if (!config || !pattern)
        return out;
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPatternPtr matched(FcFontMatch(config, pattern, &result));
    if (!matched)
        return out;
    FcChar8* file = nullptr;
    if (FcPatternGetString(matched.get(), FC_FILE, 0, &file) != FcResultMatch || !file)
        return out;
    out.file = reinterpret_cast<const char*>(file);
    int index = 0;
    if (FcPatternGetInteger(matched.get(), FC_INDEX, 0, &index) == FcResultMatch)
        out.index = index;
    FcChar8* family = nullptr;
    if (FcPatternGetString(matched.get(), FC_FAMILY, 0, &family) == FcResultMatch && family)
        out.family = reinterpret_cast<const char*>(family);
    out.found = true;
    out.faceKey = out.file + '\n' + std::to_string(out.index);
    return out;
}

FcPatternPtr facePattern(const std::string& fontName, bool bold)
{
    FcPatternPtr pattern(FcPatternCreate());
    if (!pattern)
        return pattern;
    FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(fontName.c_str()));
    FcPatternAddInteger(pattern.get(), FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern.get(), FC_SLANT, FC_SLANT_ROMAN);
    FcPatternAddBool(pattern.get(), FC_SCALABLE, FcTrue);
    return pattern;
}

// FreeType faces of one thread, opened once each and closed with the thread,
// with the glyph and advance of every character measured on them.
class ThreadFaces {
public:
    struct Glyph {
        FT_UInt index = 0;
        double advance = 0.0; // in ems
    };
    class Face {
    public:
        explicit Face(FT_Face face) : m_face(face) {}
        ~Face() { FT_Done_Face(m_face); }
        Face(const Face&) = delete;
        Face& operator=(const Face&) = delete;

        // The face's glyph for the character (index 0 when it has none) and
        // that glyph's advance.
        const Glyph& glyph(uint32_t code)
        {
            auto it = m_glyphs.find(code);
            if (it == m_glyphs.end()) {
                const FT_UInt index = FT_Get_Char_Index(m_face, code);
                it = m_glyphs.emplace(code, Glyph{index, advanceInEms(index)}).first;
            }
            return it->second;
        }
        // Advance of the glyph in ems.
        double advanceInEms(FT_UInt index) const
        {
            FT_Fixed advance = 0;
            if (FT_Get_Advance(m_face, index, FT_LOAD_NO_SCALE, &advance) != 0)
                return 0.0;
            return static_cast<double>(advance) / m_face->units_per_EM;
        }

    private:
        FT_Face m_face;
        std::unordered_map<uint32_t, Glyph> m_glyphs;
    };

    ~ThreadFaces()
    {
        m_faces.clear(); // before their library
        if (m_library)
            FT_Done_FreeType(m_library);
    }

    // Null when the face was not found or cannot be opened.
    Face* face(const ResolvedFace* resolved)
    {
        if (!resolved || !resolved->found)
            return nullptr;
        const auto it = m_faces.find(resolved->faceKey);
        if (it != m_faces.end())
            return it->second.get();
        FT_Face face = nullptr;
        if (library() && FT_New_Face(m_library, resolved->file.c_str(), resolved->index, &face) != 0)
            face = nullptr;
        if (face && (!FT_IS_SCALABLE(face) || face->units_per_EM == 0)) {
            FT_Done_Face(face);
            face = nullptr;
        }
        auto& slot = m_faces[resolved->faceKey];
        if (face)
            slot = std::make_unique<Face>(face);
        return slot.get();
    }

    // The face a source picked for a name and weight, remembered by the
    // thread for the last source it measured with; `pick` is asked once.
    template <typename Pick>
    Face* faceFor(uint64_t source, const std::string& fontName, bool bold, Pick pick)
    {
        if (m_pickSource != source) {
            m_picks[0].clear();
            m_picks[1].clear();
            m_pickSource = source;
        }
        auto& picks = m_picks[bold ? 1 : 0];
        const auto it = picks.find(fontName);
        if (it != picks.end())
            return it->second;
        Face* found = face(pick().get());
        picks.emplace(fontName, found);
        return found;
    }

private:
    FT_Library library()
    {
        if (!m_library && FT_Init_FreeType(&m_library) != 0)
            m_library = nullptr;
        return m_library;
    }

    FT_Library m_library = nullptr;
    std::unordered_map<std::string, std::unique_ptr<Face>> m_faces;
    uint64_t m_pickSource = 0;
    std::unordered_map<std::string, Face*> m_picks[2]; // regular, bold
};

// Numbers the sources, so that a thread's remembered picks are never taken
// for those of a later source.
std::atomic<uint64_t> g_lastSourceId{0};

// The key of a face pick: the weight, the name and the characters asked for
// (none for the face of the name itself), sorted and each once.
std::string faceCacheKey(const std::string& fontName, bool bold, const std::vector<uint32_t>& characters)
{
    std::string key;
    key.reserve(fontName.size() + 16 + characters.size() * sizeof(uint32_t));
    key += bold ? 'B' : 'R';
    key += std::to_string(fontName.size());
    key += ':';
    key += fontName;
    for (uint32_t code : characters)
        key.append(reinterpret_cast<const char*>(&code), sizeof code);
    return key;
}

} // namespace

// The source's face picks by key (faceCacheKey). A pick is never changed once
// made; a caller keeps its own reference, so the table may start over when
// it is full (every distinct set of lacking characters has an entry).
struct QVFontconfigSource::ResolvedFaces {
    static constexpr size_t kCapacity = 4096;

    template <typename Resolve>
    std::shared_ptr<const ResolvedFace> find(const std::string& key, Resolve resolve)
    {
        {
            std::lock_guard<std::mutex> guard(lock);
            const auto it = faces.find(key);
            if (it != faces.end())
                return it->second;
        }
        // fontconfig is asked outside the lock; two threads asking at once
        // get the same answer and the first one is kept.
        auto resolved = std::make_shared<const ResolvedFace>(resolve());
        std::lock_guard<std::mutex> guard(lock);
        if (faces.size() >= kCapacity)
            faces.clear();
        return faces.emplace(key, std::move(resolved)).first->second;
    }

    std::mutex lock;
    std::unordered_map<std::string, std::shared_ptr<const ResolvedFace>> faces;
};

namespace {

ThreadFaces& threadFaces()
{
    thread_local ThreadFaces faces;
    return faces;
}

std::vector<uint32_t> decodeUTF8(const std::string& text)
{
    std::vector<uint32_t> codes;
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    int remaining = static_cast<int>(text.size());
    while (remaining > 0) {
        uint32_t code = 0;
        const int used = qv_utf8_decode(p, remaining, &code);
        if (used <= 0)
            break;
        codes.push_back(code);
        p += used;
        remaining -= used;
    }
    return codes;
}

} // namespace

QVFontconfigSource::QVFontconfigSource()
    : m_resolved(std::make_unique<ResolvedFaces>()), m_id(++g_lastSourceId)
{
}

QVFontconfigSource::~QVFontconfigSource() = default;

const std::string& SystemFont_MathAlphanumericFace()
{
    static const std::string face = [] {
        FcConfig* config = fontConfig();
        FcPatternPtr pattern(FcPatternCreate());
        std::unique_ptr<FcCharSet, FcCharSetDeleter> charset(FcCharSetCreate());
        std::unique_ptr<FcObjectSet, FcObjectSetDeleter> objects(FcObjectSetBuild(FC_FAMILY, nullptr));
        if (!config || !pattern || !charset || !objects)
            return std::string();
        // Italic small a, italic small alpha, bold capital A.
        for (const FcChar32 code : {0x1D44Eu, 0x1D6FCu, 0x1D400u})
            FcCharSetAddChar(charset.get(), code);
        FcPatternAddCharSet(pattern.get(), FC_CHARSET, charset.get());
        std::unique_ptr<FcFontSet, FcFontSetDeleter> set(FcFontList(config, pattern.get(), objects.get()));
        std::vector<std::string> families;
        for (int i = 0; set && i < set->nfont; ++i) {
            FcChar8* family = nullptr;
            if (FcPatternGetString(set->fonts[i], FC_FAMILY, 0, &family) == FcResultMatch && family && *family)
                families.emplace_back(reinterpret_cast<const char*>(family));
        }
        for (const char* preferred : {"Cambria Math", "STIX Two Math", "Latin Modern Math", "DejaVu Math TeX Gyre"})
            if (std::find(families.begin(), families.end(), preferred) != families.end())
                return std::string(preferred);
        std::sort(families.begin(), families.end());
        return families.empty() ? std::string() : families.front();
    }();
    return face;
}

bool qv_hasMathAlphanumeric(const char* bytes, size_t length)
{
    // U+1D400 to U+1D7FF is F0 9D 90 80 to F0 9D 9F BF in UTF-8.
    for (size_t i = 0; i + 3 < length; ++i)
        if (static_cast<unsigned char>(bytes[i]) == 0xF0 && static_cast<unsigned char>(bytes[i + 1]) == 0x9D
            && static_cast<unsigned char>(bytes[i + 2]) >= 0x90 && static_cast<unsigned char>(bytes[i + 2]) <= 0x9F)
            return true;
    return false;
}

bool QVFontconfigSource::resolveFace(const std::string& fontName, bool bold, std::string* family, std::string* file)
{
    FcPatternPtr pattern = facePattern(fontName, bold);
    const ResolvedFace resolved = matchPattern(pattern.get());
    if (family)
        *family = resolved.family;
    if (file)
        *file = resolved.file;
    return resolved.found;
}

void QVFontconfigSource::enumerateFaces(const std::function<void(const std::string& faceName, int weight)>& report)
{
    FcConfig* config = fontConfig();
    if (!config)
        return;
    FcPatternPtr all(FcPatternCreate());
    std::unique_ptr<FcObjectSet, FcObjectSetDeleter> objects(FcObjectSetBuild(FC_FAMILY, FC_WEIGHT, nullptr));
    if (!all || !objects)
        return;
    std::unique_ptr<FcFontSet, FcFontSetDeleter> set(FcFontList(config, all.get(), objects.get()));
    if (!set)
        return;

    // fontconfig lists in no fixed order; sort so the catalogue (whose first
    // match wins) is the same on every run. A face's family names keep
    // fontconfig's order, the English name usually first.
    struct Listed {
        std::vector<std::string> families;
        int weight = 0;
    };
    std::vector<Listed> listed;
    for (int i = 0; i < set->nfont; ++i) {
        Listed entry;
        FcChar8* family = nullptr;
        for (int k = 0; FcPatternGetString(set->fonts[i], FC_FAMILY, k, &family) == FcResultMatch; ++k)
            if (family && *family)
                entry.families.emplace_back(reinterpret_cast<const char*>(family));
        int weight = 0;
        if (FcPatternGetInteger(set->fonts[i], FC_WEIGHT, 0, &weight) == FcResultMatch)
            entry.weight = FcWeightToOpenType(weight);
        if (!entry.families.empty())
            listed.push_back(std::move(entry));
    }
    std::sort(listed.begin(), listed.end(), [](const Listed& a, const Listed& b) {
        return std::tie(a.families, a.weight) < std::tie(b.families, b.weight);
    });
    for (const Listed& entry : listed)
        for (const std::string& family : entry.families)
            report(family, entry.weight);
}

float QVFontconfigSource::measureText(const std::string& fontName, float fontSize, bool bold, const std::string& text)
{
    ThreadFaces& faces = threadFaces();
    ThreadFaces::Face* primary = faces.faceFor(m_id, fontName, bold, [&] {
        return m_resolved->find(faceCacheKey(fontName, bold, {}), [&] {
            FcPatternPtr pattern = facePattern(fontName, bold);
            return matchPattern(pattern.get());
        });
    });
    if (!primary)
        return 0.0f;

    double ems = 0.0;
    std::vector<uint32_t> missing;
    for (uint32_t code : decodeUTF8(text)) {
        const ThreadFaces::Glyph& glyph = primary->glyph(code);
        if (glyph.index == 0 && code >= 0x20)
            missing.push_back(code);
        else
            ems += glyph.advance;
    }

    if (!missing.empty()) {
        // Characters the face lacks are measured on the face fontconfig
        // picks for them, preferring the named family's likes. The pick
        // depends on the set of those characters only.
        std::vector<uint32_t> lacking = missing;
        std::sort(lacking.begin(), lacking.end());
        lacking.erase(std::unique(lacking.begin(), lacking.end()), lacking.end());
        ThreadFaces::Face* fallback = faces.face(m_resolved->find(faceCacheKey(fontName, bold, lacking), [&] {
            ResolvedFace none;
            std::unique_ptr<FcCharSet, FcCharSetDeleter> charset(FcCharSetCreate());
            FcPatternPtr pattern = facePattern(fontName, bold);
            if (!pattern || !charset)
                return none;
            for (uint32_t code : lacking)
                FcCharSetAddChar(charset.get(), code);
            FcPatternAddCharSet(pattern.get(), FC_CHARSET, charset.get());
            return matchPattern(pattern.get());
        }).get());
        for (uint32_t code : missing) {
            const FT_UInt glyph = fallback ? fallback->glyph(code).index : 0;
            ems += glyph ? fallback->glyph(code).advance : primary->advanceInEms(0);
        }
    }
    return static_cast<float>(ems * fontSize);
}

} // namespace qv
