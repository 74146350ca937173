// The installed-font catalogue: whether a font of a given name is installed
// and under which face name, and how wide a text is in an installed font.
//
// A name counts as installed when it matches a face name exactly, then
// without style words, then without separators and blanks, then by
// containment, so a PDF font name such as "Arial,Bold" or "Frutiger-Roman"
// finds an installed face. Chinese face names are followed in the catalogue by
// their English names, so an English name in a PDF finds a font that the
// system lists under its Chinese name.
//
// Where the faces come from is a QVFontSource: the machine's fonts through
// fontconfig and FreeType (QVFontconfigSource), or a fixed list in tests. The
// process has one catalogue, made from fontconfig at first use unless another
// source was installed first with qv_setInstalledFontSource. The face list is
// enumerated once per catalogue and read-only afterwards; the lookup cache is
// guarded by its own lock, so every function here may be called from any
// thread.
//
// Names are UTF-8 throughout (the face-name forms of the lookup compare the
// UTF-8 bytes, which for well-formed text is the same as comparing characters).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace qv {

class QVString;

// Where the catalogue's faces come from.
class QVFontSource {
public:
    virtual ~QVFontSource() = default;
    // Reports every installed face name (families, localized and English), in
    // a stable order; a name may be reported more than once. `weight` serves
    // only the debug log.
    virtual void enumerateFaces(const std::function<void(const std::string& faceName, int weight)>& report) = 0;
    // Width in points of the UTF-8 text set in the named font at fontSize
    // points (advances summed, no kerning); 0 when no face can be had.
    virtual float measureText(const std::string& fontName, float fontSize, bool bold,
                              const std::string& text) = 0;
};

// The machine's fonts: families as fontconfig lists them, widths measured
// with FreeType on the face fontconfig picks for the name. A name that is not
// installed is measured on the face fontconfig substitutes for it (metric
// aliases such as Times New Roman -> Liberation Serif), and characters that
// face lacks on a face that has them, as the system font mapper would.
// The face picked for a name and weight, and the face picked for the
// characters a face lacks, are remembered by the source (under its own lock,
// shared by every thread), so fontconfig is asked once per name, weight and
// set of lacking characters. FreeType faces and their glyph advances are
// kept per thread.
class QVFontconfigSource : public QVFontSource {
public:
    QVFontconfigSource();
    ~QVFontconfigSource() override;
    QVFontconfigSource(const QVFontconfigSource&) = delete;
    QVFontconfigSource& operator=(const QVFontconfigSource&) = delete;

    void enumerateFaces(const std::function<void(const std::string& faceName, int weight)>& report) override;
    float measureText(const std::string& fontName, float fontSize, bool bold, const std::string& text) override;

    // The face fontconfig picks for the name: its family and file. False when
    // fontconfig has no face at all.
    static bool resolveFace(const std::string& fontName, bool bold, std::string* family, std::string* file);

private:
    struct ResolvedFaces;
    std::unique_ptr<ResolvedFaces> m_resolved;
    const uint64_t m_id; // numbers the sources of the process
};

// One remembered answer of a lookup.
struct SystemFontCacheEntry {
    uint8_t exactOnly = 0;
    char fontName[128] = {};
    char fullName[128] = {};
    uint8_t isExist = 0;
};

class QVInstalledFontCatalog {
public:
    static constexpr int32_t kCacheCapacity = 50;

    explicit QVInstalledFontCatalog(std::shared_ptr<QVFontSource> source);

    // The installed face name that answers to fontName, retained once for the
    // caller (who releases it), or null. exactOnly limits the lookup to equal
    // names.
    QVString* findFullNameForFontName(const QVString* fontName, bool exactOnly);
    // Whether findFullNameForFontName would answer, without making the answer.
    bool isFontNameInstalled(const QVString* fontName, bool exactOnly);
    float widthForString(const QVString* fontName, float fontSize, bool bold, const QVString* text);

    // The face names in catalogue order (enumerated at the first call).
    const std::vector<std::string>& faceNames();
    // Number of answers in the lookup cache (0 to kCacheCapacity).
    int32_t cacheCount();

private:
    struct Face {
        std::string name;   // as the system reports it
        std::string blank;  // separators turned into blanks
        std::string joined; // separators and blanks removed
    };
    void buildOnce();
    // The lookup (through the cache); the face name goes to fullName when
    // that is not null.
    bool lookup(const QVString* fontName, bool exactOnly, std::string* fullName);
    const Face* match(const std::string& given, bool exactOnly) const;

    std::shared_ptr<QVFontSource> m_source;
    std::once_flag m_built;
    std::vector<std::string> m_names;
    std::vector<Face> m_faces;

    std::mutex m_cacheLock;
    std::array<SystemFontCacheEntry, kCacheCapacity> m_cache;
    int32_t m_cacheCount = 0;
};

// Replaces the process's catalogue by a new one over `source` (start-up and
// tests). Lookups already running finish on the catalogue they began with.
void qv_setInstalledFontSource(std::shared_ptr<QVFontSource> source);
// The process's catalogue; made over QVFontconfigSource at first use.
std::shared_ptr<QVInstalledFontCatalog> qv_installedFontCatalog();
// Counts the replacements of the catalogue: answers remembered from it hold
// while the count stays.
uint64_t qv_installedFontCatalogGeneration();

// The lookups on the process's catalogue.
// Answer retained once for the caller; null when nothing answers.
QVString* SystemFont_FindFullNameForFontName(const QVString* fontName, bool exactOnly);
bool SystemFont_IsFontNameExist(const QVString* fontName, bool exactOnly);
// Width in points of the text at fontSize; 0 for a size below 1, an empty or
// null name or text, or a font that cannot be had.
float SystemFont_GetFontWidthForString(const QVString* fontName, float fontSize, bool bold,
                                       const QVString* text);

// Standard faces that PDFs name and many machines lack, each with faces made
// to its metrics: Times New Roman (Liberation Serif), Arial (Liberation
// Sans), Courier New (Liberation Mono), Calibri (Carlito), Cambria
// (Caladea), Arial Narrow (Liberation Sans Narrow, Nimbus Sans Narrow),
// Palatino Linotype (TeX Gyre Pagella, P052), Bookman Old Style (TeX Gyre
// Bonum, URW Bookman), Century Schoolbook (TeX Gyre Schola, C059); and
// DejaVu Sans, Serif and Sans Mono, whose metrics Bitstream Vera's are.
// The standard face that a PDF font's name stands for when it is one of
// those families, or a metric clone of one, in any weight or slant: "Times
// New Roman" for Times-Roman, TimesNewRomanPS-BoldMT, NimbusRomNo9L-Regu or
// TeXGyreTermes-Italic, "Arial" for Helvetica-Oblique, NimbusSanL-Bold or
// TeXGyreHeros-Regular, "Arial Narrow" for their narrow and condensed cuts,
// "Courier New" for Courier, NimbusMonL or TeXGyreCursor, "Palatino
// Linotype" for URWPalladioL or TeXGyrePagella, "Bookman Old Style" for
// URWBookman-Light or TeXGyreBonum, "Century Schoolbook" for C059 or
// TeXGyreSchola, "DejaVu Sans" for Bitstream Vera Sans (a subset tag is
// ignored). The first five are named wherever the text is converted; the
// others only where a face of their metrics is installed (or they are),
// since the text is measured in it. Empty for every other name, the
// narrow, condensed, black, light and rounded cuts of the others and Cambria
// Math included.
std::string SystemFont_StandardFaceWithMetricTwin(const std::string& fontName);
// The installed face made to the metrics of the standard face named exactly
// (one of those above); empty when none is installed or the name is none of
// them.
std::string SystemFont_InstalledMetricTwin(const std::string& standardFace);

// The family of an installed face that draws the letters of Unicode's
// Mathematical Alphanumeric Symbols (U+1D400 to U+1D7FF: the italic a and
// alpha of a formula written as such), preferring the math faces Cambria
// Math, STIX Two Math, Latin Modern Math and DejaVu Math TeX Gyre, in this
// order; empty when no installed face has them. The text faces most
// documents are set in lack them, and a reader draws them blank there.
// Asked of fontconfig once per process.
const std::string& SystemFont_MathAlphanumericFace();
// Whether the UTF-8 text holds a character of U+1D400 to U+1D7FF.
bool qv_hasMathAlphanumeric(const char* bytes, size_t length);

// The name with the separators "_", "-", ",", "+", "@" turned into blanks,
// without style words (" Bold", " Italic", "粗体", ...), trimmed.
std::string TrimFontNameStyle(const std::string& name);
// Adds one reported face to the catalogue: faces holding "@" (vertical CJK
// variants), "Courier" and names already held are skipped; a Chinese face
// name is followed by its English name. Always 1 (go on).
int SystemFont_EnumFontsProc(const std::string& faceName, int weight, std::vector<std::string>& catalogue);
// The English name of a Chinese face name from the built-in table, or "".
std::string SystemFont_EnglishNameForChineseName(const std::string& faceName);

} // namespace qv
