#include "pdf/QVInstalledFonts.h"

#include "FontTestSupport.h"
#include "foundation/QVObject.h"
#include "foundation/QVString.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

using namespace qv;
using qv::test::makeCatalog;
using qv::test::takeText;

namespace {

// A catalogue as a Chinese system with a few Western fonts might report it.
const std::vector<std::string> kFaces = {
    "@SimSun", "Courier", "Arial", "Arial Narrow Bold", "Times New Roman", "微软雅黑", "Segoe UI",
    "Arial", "Noto_Sans-Mono",
};

std::string lookup(QVInstalledFontCatalog& catalog, const char* name, bool exactOnly)
{
    QVString text(-1, name);
    return takeText(catalog.findFullNameForFontName(&text, exactOnly));
}

} // namespace

TEST(InstalledFontCatalog, EnumerationSkipsVerticalCourierAndDuplicatesAndAddsEnglishNames)
{
    auto catalog = makeCatalog(kFaces);
    const std::vector<std::string> expected = {"Arial", "Arial Narrow Bold", "Times New Roman", "微软雅黑",
                                               "Microsoft YaHei", "Segoe UI", "Noto_Sans-Mono"};
    EXPECT_EQ(catalog->faceNames(), expected);
}

TEST(InstalledFontCatalog, MatchLevels)
{
    auto catalog = makeCatalog(kFaces);
    struct Case {
        const char* name;
        bool exactOnly;
        const char* answer;
    } cases[] = {
        {"Arial", false, "Arial"},                     // equal
        {"Arial,Bold", false, "Arial"},                // equal without style
        {"Arial-BoldMT", false, "Arial"},              // ArialMT contains Arial
        {"Times New Roman", true, "Times New Roman"},  // exact only, equal
        {"Noto Sans Mono", true, "Noto_Sans-Mono"},    // separators are blanks in the face's form
        {"Times-New-Roman", true, ""},                 // but not in the looked-up name
        {"NotoSansMono", false, "Noto_Sans-Mono"},     // equal without separators and blanks
        {"Segoe UI Semibold", false, "Segoe UI"},      // trimmed to Segoe, contained in Segoe UI
        {"Microsoft YaHei", false, "Microsoft YaHei"}, // English name of 微软雅黑
        {"arial", false, ""},                          // case-sensitive at every level
        {"SimSun", false, ""},                         // vertical variants never answer
        {"Courier", false, ""},                        // nor does Courier
        {"Arial Narrow", true, ""},                    // only Arial Narrow Bold is installed
        {"Arial Narrow", false, "Arial"},              // trimmed to Arial
        {"A", false, ""},                              // too short
    };
    for (const Case& c : cases)
        EXPECT_EQ(lookup(*catalog, c.name, c.exactOnly), c.answer) << c.name << " exactOnly " << c.exactOnly;
}

TEST(InstalledFontCatalog, ContainmentKeepsToTheDesignTheNameSays)
{
    // Without style words the narrow sans is "Liberation", contained in the
    // fixed-pitch face listed first; the sans face answers. A name of a
    // design no installed face of the family has finds none.
    auto catalog = makeCatalog({"Liberation Mono", "Liberation Sans", "Liberation Serif", "DejaVu Sans Mono"});
    const struct {
        const char* name;
        const char* answer;
    } cases[] = {
        {"Liberation Sans Narrow", "Liberation Sans"},
        {"LiberationSansNarrow-Bold", "Liberation Sans"},
        {"Liberation Serif Condensed", "Liberation Serif"},
        {"Liberation Mono Narrow", "Liberation Mono"},
        {"DejaVu Sans Condensed", ""},
        {"DejaVu Sans Mono Oblique", "DejaVu Sans Mono"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(lookup(*catalog, c.name, false), c.answer) << c.name;
}

TEST(InstalledFontCatalog, NameThatTrimsToNothingMatchesNoFace)
{
    auto catalog = makeCatalog({"Arial", "Times New Roman"});
    for (const char* name : {"-Bold", "__", "+ Italic", "@ Regular-Bold"})
        EXPECT_EQ(lookup(*catalog, name, false), "") << name;

    // Nor does a face whose name is only separators contain every name.
    auto odd = makeCatalog({"_-_", "Arial"});
    EXPECT_EQ(lookup(*odd, "Helvetica", false), "");
    EXPECT_EQ(lookup(*odd, "Arial-Bold", false), "Arial");
}

TEST(InstalledFontCatalog, ShortAndNullNamesLeaveTheCacheUntouched)
{
    auto catalog = makeCatalog(kFaces);
    EXPECT_EQ(catalog->findFullNameForFontName(nullptr, false), nullptr);
    EXPECT_EQ(lookup(*catalog, "A", false), "");
    EXPECT_EQ(lookup(*catalog, "宋", false), "");
    EXPECT_EQ(catalog->cacheCount(), 0);
}

TEST(InstalledFontCatalog, CacheRemembersMissesAndKeepsExactOnlyApart)
{
    auto catalog = makeCatalog(kFaces);
    EXPECT_EQ(lookup(*catalog, "Nothing Like It", false), "");
    EXPECT_EQ(lookup(*catalog, "Nothing Like It", false), "");
    EXPECT_EQ(catalog->cacheCount(), 1);

    EXPECT_EQ(lookup(*catalog, "Arial Narrow", true), "");
    EXPECT_EQ(lookup(*catalog, "Arial Narrow", false), "Arial");
    EXPECT_EQ(lookup(*catalog, "Arial Narrow", true), "");
    EXPECT_EQ(catalog->cacheCount(), 3);
}

TEST(InstalledFontCatalog, CacheStartsOverAtTheFiftyFirstAnswer)
{
    auto catalog = makeCatalog(kFaces);
    for (int i = 0; i < QVInstalledFontCatalog::kCacheCapacity; ++i)
        lookup(*catalog, ("Name" + std::to_string(i)).c_str(), false);
    EXPECT_EQ(catalog->cacheCount(), 50);
    EXPECT_EQ(lookup(*catalog, "Arial,Bold", false), "Arial");
    EXPECT_EQ(catalog->cacheCount(), 1);
    // The first name was forgotten: looking it up stores it again.
    lookup(*catalog, "Name0", false);
    EXPECT_EQ(catalog->cacheCount(), 2);
    // A remembered one is served from the cache.
    EXPECT_EQ(lookup(*catalog, "Arial,Bold", false), "Arial");
    EXPECT_EQ(catalog->cacheCount(), 2);
}

TEST(InstalledFontCatalog, LongNamesAreAnsweredWithoutBeingCached)
{
    auto catalog = makeCatalog(kFaces);
    const std::string longName = "Arial-" + std::string(130, 'x');
    EXPECT_EQ(lookup(*catalog, longName.c_str(), false), "Arial");
    EXPECT_EQ(catalog->cacheCount(), 0);
}

TEST(InstalledFontCatalog, ConcurrentLookupsAgreeAndKeepTheCacheConsistent)
{
    auto catalog = makeCatalog(kFaces);
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            QVAutoreleaseScope scope;
            for (int i = 0; i < 300; ++i) {
                const std::string name = (i % 3 == 0) ? "Arial-BoldMT" : "Unknown" + std::to_string((i + t) % 70);
                const std::string answer = lookup(*catalog, name.c_str(), false);
                if (answer != ((i % 3 == 0) ? "Arial" : ""))
                    ++wrong;
            }
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_LE(catalog->cacheCount(), 50);
    EXPECT_GE(catalog->cacheCount(), 1);
}

TEST(TrimFontNameStyle, RemovesSeparatorsAndStyleWordsAnywhere)
{
    struct Case {
        const char* name;
        const char* trimmed;
    } cases[] = {
        {"Times New Roman", "Times"},
        {"Arial Unicode MS", "Arial"},
        {"Segoe UI Semibold", "Segoe"},
        {"Arial-BoldMT", "ArialMT"},
        {"Frutiger-Roman", "Frutiger"},
        {"Helvetica Bold Oblique", "Helvetica"},
        {"Foo SemiBoldItalic", "FooItalic"}, // " Italic" needs its blank
        {"方正书宋_粗体", "方正书宋"},
        {"  Arial  ", "Arial"},
        {"-Bold", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TrimFontNameStyle(c.name), c.trimmed) << c.name;
}

TEST(InstalledFontCatalog, EnglishNamesOfChineseFaces)
{
    EXPECT_EQ(SystemFont_EnglishNameForChineseName("汉仪大宋简"), "H Y a 4 g j");
    EXPECT_EQ(SystemFont_EnglishNameForChineseName("方正仿宋"), "FZFS--GB1-4");
    EXPECT_EQ(SystemFont_EnglishNameForChineseName("宋体"), "SimSun");
    EXPECT_EQ(SystemFont_EnglishNameForChineseName("SimSun"), "");
}

TEST(InstalledFontCatalog, WidthRejectsSmallSizesAndEmptyArguments)
{
    qv::test::installFixedFonts({"Arial"});
    QVString arial(-1, "Arial"), text(-1, "Hello"), empty(-1, "");
    EXPECT_FLOAT_EQ(SystemFont_GetFontWidthForString(&arial, 10.0f, false, &text), 25.0f);
    EXPECT_FLOAT_EQ(SystemFont_GetFontWidthForString(&arial, 10.0f, true, &text), 30.0f);
    EXPECT_EQ(SystemFont_GetFontWidthForString(&arial, 0.5f, false, &text), 0.0f);
    EXPECT_EQ(SystemFont_GetFontWidthForString(&arial, 10.0f, false, &empty), 0.0f);
    EXPECT_EQ(SystemFont_GetFontWidthForString(&arial, 10.0f, false, nullptr), 0.0f);
    EXPECT_EQ(SystemFont_GetFontWidthForString(&empty, 10.0f, false, &text), 0.0f);
    EXPECT_EQ(SystemFont_GetFontWidthForString(nullptr, 10.0f, false, &text), 0.0f);
    EXPECT_EQ(SystemFont_GetFontWidthForString(&arial, std::nanf(""), false, &text), 0.0f);
}

TEST(InstalledFontCatalog, ProcessCatalogAnswersThroughTheFreeFunctions)
{
    qv::test::installFixedFonts({"Arial Black", "Arial"});
    QVString black(-1, "Arial Black"), narrow(-1, "Arial Narrow");
    EXPECT_TRUE(SystemFont_IsFontNameExist(&black, true));
    EXPECT_FALSE(SystemFont_IsFontNameExist(&narrow, true));
    EXPECT_EQ(takeText(SystemFont_FindFullNameForFontName(&narrow, false)), "Arial"); // trimmed to Arial
}

TEST(InstalledFontCatalog, StandardFacesOfPdfFontNamesAndTheirMetricTwins)
{
    struct Row {
        const char* pdfName;
        const char* standard;
    };
    // Faces as a build machine has them: no twin of the faces named only
    // where one is installed.
    qv::test::installFixedFonts({"Liberation Serif", "Liberation Sans", "Liberation Mono", "DejaVu Sans",
                                 "DejaVu Serif", "DejaVu Sans Mono", "Carlito", "Caladea"});
    const Row rows[] = {
        {"Times-Roman", "Times New Roman"},      {"TimesNewRomanPS-BoldMT", "Times New Roman"},
        {"BZWICS+NimbusRomNo9L-Regu", "Times New Roman"}, {"NimbusRoman-Italic", "Times New Roman"},
        {"TeXGyreTermes-Regular", "Times New Roman"}, {"FreeSerif", "Times New Roman"},
        {"Helvetica-Oblique", "Arial"},          {"Arial,Bold", "Arial"},
        {"NimbusSanL-Bold", "Arial"},            {"TeXGyreHeros-BoldItalic", "Arial"},
        {"Courier", "Courier New"},              {"CourierNewPSMT", "Courier New"},
        {"NimbusMonL-Regu", "Courier New"},      {"TeXGyreCursor-Regular", "Courier New"},
        {"BCDEEE+Calibri-Italic", "Calibri"},    {"Cambria-Bold", "Cambria"},
        {"BitstreamVeraSans-Roman", "DejaVu Sans"}, {"BitstreamVeraSansMono-Bold", "DejaVu Sans Mono"},
        {"DejaVuSerif-Italic", "DejaVu Serif"},
        // Cuts of other widths, other families, and faces with no twin here.
        {"ArialNarrow-Bold", ""},                {"Arial-Black", ""},
        {"HelveticaNeue-Light", ""},             {"CambriaMath", ""},
        {"Georgia", ""},                         {"CMR10", ""},
        {"DejaVuSansCondensed", ""},             {"TeXGyrePagella-Regular", ""},
        {"BAAAAA+LiberationSansNarrow", ""},
        {"URWBookman-Light", ""},
    };
    for (const auto& row : rows)
        EXPECT_EQ(SystemFont_StandardFaceWithMetricTwin(row.pdfName), row.standard) << row.pdfName;

    // Where a face of their metrics is installed, the Palatino, Bookman,
    // Schoolbook and narrow Helvetica designs have a standard face too.
    qv::test::installFixedFonts({"Liberation Sans", "TeX Gyre Pagella", "URW Bookman", "Nimbus Sans Narrow"});
    const Row twinned[] = {
        {"TeXGyrePagella-Italic", "Palatino Linotype"}, {"P052-Roman", "Palatino Linotype"},
        {"URWPalladioL-Roma", "Palatino Linotype"},     {"URWBookman-Light", "Bookman Old Style"},
        {"TeXGyreBonum-Bold", "Bookman Old Style"},     {"ArialNarrow-Bold", "Arial Narrow"},
        {"NimbusSanL-ReguCond", "Arial Narrow"},        {"TeXGyreHerosCn-Bold", "Arial Narrow"},
        {"AAAAAA+LiberationSansNarrow-Bold", "Arial Narrow"},
        {"C059-Roman", ""},                             {"Helvetica-Light", ""},
    };
    for (const auto& row : twinned)
        EXPECT_EQ(SystemFont_StandardFaceWithMetricTwin(row.pdfName), row.standard) << row.pdfName;
    EXPECT_EQ(SystemFont_InstalledMetricTwin("Palatino Linotype"), "TeX Gyre Pagella");

    qv::test::installFixedFonts({"Carlito", "Arimo", "Liberation Sans"});
    EXPECT_EQ(SystemFont_InstalledMetricTwin("Calibri"), "Carlito");
    EXPECT_EQ(SystemFont_InstalledMetricTwin("Arial"), "Liberation Sans"); // the first installed one
    EXPECT_EQ(SystemFont_InstalledMetricTwin("Cambria"), "");              // Caladea is not installed
    EXPECT_EQ(SystemFont_InstalledMetricTwin("Calibri Bold"), "");         // not a standard face's name
}

// ---------------------------------------------------------------------------
// The machine's fonts (the install script puts Liberation, DejaVu and
// WenQuanYi on every build machine).

TEST(FontconfigCatalog, FindsInstalledFamilies)
{
    QVInstalledFontCatalog catalog(std::make_shared<QVFontconfigSource>());
    ASSERT_FALSE(catalog.faceNames().empty());
    EXPECT_EQ(lookup(catalog, "DejaVu Sans", true), "DejaVu Sans");
    EXPECT_EQ(lookup(catalog, "Liberation Serif", true), "Liberation Serif");
    EXPECT_EQ(lookup(catalog, "LiberationSerif-Bold", false), "Liberation Serif");
    for (const std::string& face : catalog.faceNames())
        EXPECT_EQ(face.find('@'), std::string::npos) << face;
}

TEST(FontconfigCatalog, MeasuresWithFreeTypeAtTheFontSize)
{
    auto source = std::make_shared<QVFontconfigSource>();
    QVInstalledFontCatalog catalog(source);
    QVString dejavu(-1, "DejaVu Sans"), text(-1, "Hello");
    // DejaVu Sans advances (its hmtx table): H 1540, e 1260, l 569, o 1253 units of 2048.
    const float expected = (1540 + 1260 + 569 + 569 + 1253) / 2048.0f * 10.0f;
    EXPECT_NEAR(catalog.widthForString(&dejavu, 10.0f, false, &text), expected, 0.01f);
    EXPECT_NEAR(catalog.widthForString(&dejavu, 20.0f, false, &text), 2 * expected, 0.02f);
    EXPECT_GT(catalog.widthForString(&dejavu, 10.0f, true, &text), expected);

    // A name that is not installed is measured on the face the system
    // substitutes: Times New Roman has Liberation Serif's metrics.
    std::string family;
    ASSERT_TRUE(QVFontconfigSource::resolveFace("Times New Roman", false, &family, nullptr));
    EXPECT_EQ(family, "Liberation Serif");
    QVString times(-1, "Times New Roman"), liberation(-1, "Liberation Serif");
    EXPECT_FLOAT_EQ(catalog.widthForString(&times, 12.0f, false, &text),
                    catalog.widthForString(&liberation, 12.0f, false, &text));
}

TEST(FontconfigCatalog, CharactersTheFaceLacksAreMeasuredOnAFaceThatHasThem)
{
    std::string family;
    if (!QVFontconfigSource::resolveFace("WenQuanYi Micro Hei", false, &family, nullptr) ||
        family.find("WenQuanYi") == std::string::npos)
        GTEST_SKIP() << "no CJK font installed";
    QVInstalledFontCatalog catalog(std::make_shared<QVFontconfigSource>());
    QVString simsun(-1, "SimSun"), text(-1, "中文");
    // Ideographs are one em wide: two of them at 10 points.
    EXPECT_NEAR(catalog.widthForString(&simsun, 10.0f, false, &text), 20.0f, 0.5f);
}

// The source remembers the face picked for a name and weight, and the face
// picked for the characters a face lacks; a remembered pick must never answer
// for another weight or another set of characters. Each answer is checked
// against a new source measured on a new thread (nothing remembered at all),
// with the cases asked in both orders and from several threads at once.
TEST(FontconfigCatalog, RememberedFacesAnswerOnlyForTheirNameWeightAndCharacters)
{
    struct Case {
        const char* font;
        bool bold;
        const char* text;
    };
    const Case cases[] = {
        {"DejaVu Sans", false, "Hello"},
        {"DejaVu Sans", true, "Hello"},
        {"DejaVu Serif", true, "Hello"},
        {"DejaVu Serif", false, "Hello"},
        {"Liberation Serif", false, "a\xe4\xb8\xad"},              // a 中
        {"Liberation Serif", true, "a\xe4\xb8\xad"},               // a 中
        {"Liberation Serif", false, "a\xe2\x88\xae"},              // a ∮
        {"Liberation Serif", false, "a\xe2\x88\xae\xe4\xb8\xad"},  // a ∮ 中
        {"Liberation Serif", false, "\xe4\xb8\xad\xe2\x88\xae a"}, // 中 ∮ a
        {"Times New Roman", false, "a\xe2\x88\xae"},               // a ∮, a substituted name
    };
    const size_t n = std::size(cases);
    auto measure = [&](QVInstalledFontCatalog& catalog, size_t i) {
        QVString font(-1, cases[i].font), text(-1, cases[i].text);
        return catalog.widthForString(&font, 11.5f, cases[i].bold, &text);
    };

    std::vector<float> fresh(n);
    for (size_t i = 0; i < n; ++i)
        std::thread([&, i] {
            QVInstalledFontCatalog catalog(std::make_shared<QVFontconfigSource>());
            fresh[i] = measure(catalog, i);
        }).join();
    for (size_t i = 0; i < n; ++i)
        EXPECT_GT(fresh[i], 0.0f) << cases[i].font << " " << cases[i].text;
    // The weights really differ, or the test could not tell them apart.
    EXPECT_NE(fresh[0], fresh[1]);
    EXPECT_NE(fresh[2], fresh[3]);

    QVInstalledFontCatalog warm(std::make_shared<QVFontconfigSource>());
    for (size_t i = 0; i < n; ++i)
        EXPECT_FLOAT_EQ(measure(warm, i), fresh[i]) << "forwards, " << i;
    for (size_t i = n; i-- > 0;)
        EXPECT_FLOAT_EQ(measure(warm, i), fresh[i]) << "backwards, " << i;

    QVInstalledFontCatalog shared(std::make_shared<QVFontconfigSource>());
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (size_t t = 0; t < 6; ++t)
        threads.emplace_back([&, t] {
            for (size_t k = 0; k < 5 * n; ++k) {
                const size_t i = (k + t * 3) % n;
                if (measure(shared, i) != fresh[i])
                    ++wrong;
            }
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
}
