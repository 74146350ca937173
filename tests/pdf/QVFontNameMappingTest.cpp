/*
 * Checks how the names and style flags of a PDF font lead to the name of a font to set it in. One
 * helper runs the whole mapping and gathers the answer, the completed flags and whether the style
 * rules decided. Tests of the mapping and of the localized fonts first choose which fonts count as
 * installed, because the answers depend on that shared setting. The keyword and TeX tests need no
 * such step, as they judge a name by its text alone.
 */
#include "pdf/QVFontNameMapping.h"

#include "FontTestSupport.h"
#include "foundation/QVDictionary.h"
#include "foundation/QVObject.h"
#include "foundation/QVString.h"
#include "pdf/QVFontBook.h"
#include "pdf/QVInstalledFonts.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <set>
#include <string>

using namespace qv;
using qv::test::installFixedFonts;
using qv::test::takeText;

namespace {

// The style marks that go into the mapping and come back from it. The defaulted comparison covers
// all five, so one check also catches a flag that changed unexpectedly.
struct Flags {
    bool bold = false, italic = false, fixedWidth = false, serif = false, allCap = false;
    bool operator==(const Flags&) const = default;
};

// All that one mapping call gives back, gathered so that a test can check the parts separately.
struct Mapping {
    std::string answer; // "" for null
    Flags flags;
    bool usedStyleRules = false;
};

// A missing name stays a null pointer, which is a different input from an empty string.
std::unique_ptr<QVString> optionalString(const char* text)
{
    return text ? std::make_unique<QVString>(-1, text) : nullptr;
}

// The flags travel both ways: the caller's values are copied into the result, and the mapping then
// changes that copy through the pointers.
Mapping mapFont(const char* fontName, const char* baseFontName, const char* embeddedFontName, Flags in = {})
{
    // These own the strings until the function returns; the mapping gets plain pointers, null for
    // a name that was not given.
    auto font = optionalString(fontName), base = optionalString(baseFontName), embedded = optionalString(embeddedFontName);
    Mapping out;
    out.flags = in;
    out.answer = takeText(FontBookReplace_FindReplaceNameByFont(
        font.get(), &out.flags.bold, &out.flags.italic, &out.flags.fixedWidth, &out.flags.serif, &out.flags.allCap,
        base.get(), embedded.get(), &out.usedStyleRules));
    return out;
}

// Makes a null result readable in a failure message and distinct from an empty name.
std::string text(const QVString* string)
{
    return string ? std::string(string->bytes, static_cast<size_t>(string->length)) : "(null)";
}

} // namespace

TEST(FontNameMapping, InstalledFontKeepsItsNameAndFlags)
{
    installFixedFonts({"Arial"});
    // The base name says bold and italic, yet the flags must stay unset: an installed font is
    // answered before the style words of the base name are applied.
    const Mapping m = mapFont("Arial", "Arial-BoldItalic", nullptr);
    EXPECT_EQ(m.answer, "Arial");
    EXPECT_EQ(m.flags, Flags{});
    EXPECT_FALSE(m.usedStyleRules);
}

TEST(FontNameMapping, ReplacementBookAndStyleRules)
{
    // Arial, Century and Times New Roman are not in this list but are answered below, so an answer
    // need not be an installed font.
    installFixedFonts({"Arial Narrow", "DejaVu Sans"});
    // The flags in and out are separate because a name can both set and clear them. Helvetica
    // comes in as fixed-width and serif and loses only the serif flag, which leads to Consolas. An
    // extra-bold condensed name gives Arial although Arial Narrow is installed, so there the
    // weight goes before the width.
    struct Case {
        const char* fontName;
        const char* baseFontName;
        const char* embeddedFontName;
        Flags in;
        const char* answer;
        Flags out;
        bool usedStyleRules;
    } cases[] = {
        // Replacement book: by the name, the base name or the embedded name; flags untouched.
        {"Frutiger Bold", "Frutiger-Bold", nullptr, {}, "Microsoft YaHei", {}, false},
        {"Zzz Qqq", "CMR10", nullptr, {}, "Century", {}, false},
        {nullptr, "Qqq", "Futura-Book", {}, "Arial Narrow", {}, false},
        // Symbol and mathematics fonts get no name, but their flags are completed.
        {"Wingdings BoldItalic", "Wingdings-BoldItalic", nullptr, {}, "", {.bold = true, .italic = true}, false},
        {"Cambria Math", "Cambria Math", nullptr, {}, "", {}, false},
        // Style rules.
        {"MathJax Main", "MathJax_Main", nullptr, {}, "Arial", {}, true},
        {"Times Roman", "Times-Roman", nullptr, {}, "Times New Roman", {.serif = true}, true},
        {"Courier", "Courier", nullptr, {.serif = true}, "Courier New", {.fixedWidth = true, .serif = true}, true},
        {"Helvetica", "Helvetica", nullptr, {.fixedWidth = true, .serif = true}, "Consolas", {.fixedWidth = true}, true},
        {"Fahrenheit", "Fahrenheit", nullptr, {.serif = true}, "Arial", {}, true}, // "hei": no word boundaries
        // Sans families whose regular weight is named Roman stay sans; a
        // serif family's Roman is serif.
        {"HelveticaNeueLTStd Roman", "HelveticaNeueLTStd-Roman", nullptr, {}, "Arial", {}, true},
        {"UniversLTStd Roman", "UniversLTStd-Roman", nullptr, {}, "Arial", {}, true},
        {"Avenir Roman", "Avenir-Roman", nullptr, {.serif = true}, "Arial", {}, true},
        {"JansonText Roman", "JansonText-Roman", nullptr, {}, "Times New Roman", {.serif = true}, true},
        {"Foo ExtraBold Condensed", "Foo-ExtraBold-Condensed", nullptr, {}, "Arial", {.bold = true}, true},
        {"Foo Condensed", "Foo-Condensed", nullptr, {}, "Arial Narrow", {}, true},
        {"Foo SmallCaps", "Foo-SmallCaps", nullptr, {}, "Arial", {.allCap = true}, true},
        {nullptr, nullptr, nullptr, {.serif = true}, "Times New Roman", {.serif = true}, true},
    };
    for (const Case& c : cases) {
        const Mapping m = mapFont(c.fontName, c.baseFontName, c.embeddedFontName, c.in);
        // The last row has no base name, and a null pointer must not be streamed into the message.
        const std::string label = c.baseFontName ? c.baseFontName : "(null base)";
        EXPECT_EQ(m.answer, c.answer) << label;
        EXPECT_EQ(m.flags, c.out) << label;
        // The answer alone does not tell the way it was found: Arial Narrow comes from the
        // replacement book for Futura-Book and from the style rules for Foo-Condensed.
        EXPECT_EQ(m.usedStyleRules, c.usedStyleRules) << label;
    }
}

TEST(FontNameMapping, ExtraBoldTakesArialBlackOnlyWhenInstalledUnderThatName)
{
    installFixedFonts({"Arial Black Regular"}); // not exactly "Arial Black"
    EXPECT_EQ(mapFont("Foo Heavy", "Foo-Heavy", nullptr).answer, "Arial");
    // The second list replaces the first within the same test, so an answer remembered from the
    // first list must not be given again.
    installFixedFonts({"Arial Black"});
    EXPECT_EQ(mapFont("Foo Heavy", "Foo-Heavy", nullptr).answer, "Arial Black");
}

TEST(FontNameMapping, KeywordTests)
{
    // Each row names the predicate it exercises, so one loop serves them all. Medium already
    // counts as bold, and the Chinese style words are found in the UTF-8 bytes of the name.
    struct Case {
        bool (*test)(const QVString*);
        const char* name;
        bool expected;
    } cases[] = {
        {FontName_IsBold, "Foo-Medium", true},
        {FontName_IsBold, "cmbx12", true},
        {FontName_IsBold, "NotoSansCJK-Black", true},
        {FontName_IsBold, "Foo-Regular", false},
        {FontName_IsItalic, "Times.i", true},
        {FontName_IsItalic, "宋体斜", true},
        {FontName_IsItalic, "Foo-BoldOblique", true},
        {FontName_IsItalic, "Foo-Bold", false},
        {FontName_IsSerif, "NimbusRomNo9L", true},
        {FontName_IsSerif, "Helvetica", false},
        {FontName_IsFixedWidth, "SourceSansPro", true}, // "source": no word boundaries
        {FontName_IsFixedWidth, "Arial", false},
        {FontName_IsExtraBold, "Arrow8W8", true},
        {FontName_IsExtraBold, "方正粗宋", true},
        {FontName_IsNarrow, "ArialNarrow", true},
        {FontName_IsNarrow, "宋体窄", true},
        {FontName_IsAllCap, "CMCSC10", true},
        {FontName_IsAllCap, "", false},
    };
    for (const Case& c : cases) {
        QVString name(-1, c.name);
        EXPECT_EQ(c.test(&name), c.expected) << c.name;
    }
    // The table cannot hold this case, since its loop builds a string from every name.
    EXPECT_FALSE(FontName_IsBold(nullptr));
}

TEST(FontNameMapping, TeXFacesTellTheirStyleByName)
{
    // The regular name keeps family and design size and drops the style: CMSSBX10 gives CMSS10,
    // and CMTI7 gives CMR7. A subset prefix is dropped and lower case is accepted, so cmbx12 gives
    // CMR12. It stays empty for a face that is already regular, for the Latin Modern names, whose
    // style is still recognized, and for names that are no TeX face.
    struct Case {
        const char* name;
        bool isTeXFace, bold, slanted;
        const char* regularName;
    } cases[] = {
        {"CMR10", true, false, false, ""},
        {"CMB10", true, true, false, "CMR10"},
        {"ABCDEF+CMBX12", true, true, false, "CMR12"},
        {"CMBXSL10", true, true, true, "CMR10"},
        {"CMSL10", true, false, true, "CMR10"},
        {"CMTI7", true, false, true, "CMR7"},
        {"CMSSBX10", true, true, false, "CMSS10"},
        {"CMSLTT10", true, false, true, "CMTT10"},
        {"CMITT10", true, false, true, "CMTT10"},
        {"CMMI10", true, false, false, ""},  // math italic: its digits and marks stand upright
        {"cmbx12", true, true, false, "CMR12"},
        {"lmbx12", true, true, false, ""},
        {"LMRomanSlant10-Regular", true, false, true, ""},
        {"LMRomanDemi10-Regular", true, true, false, ""},
        {"LMSans10-BoldOblique", true, true, true, ""},
        {"LMRoman10-Regular", true, false, false, ""},
        {"CMUSerif-Bold", false, false, false, ""}, // not a face of TeX's own names
        {"CMBX", false, false, false, ""},          // no design size
        {"CMBOLD10", false, false, false, ""},      // no such style
        {"Calibri", false, false, false, ""},
    };
    for (const Case& c : cases) {
        const TeXFaceStyle style = TeXFace_StyleFromName(c.name);
        EXPECT_EQ(style.isTeXFace, c.isTeXFace) << c.name;
        EXPECT_EQ(style.bold, c.bold) << c.name;
        EXPECT_EQ(style.slanted, c.slanted) << c.name;
        // Checked for rejected names as well, which must leave the regular name empty.
        EXPECT_EQ(style.regularName, c.regularName) << c.name;
    }
}

TEST(LocalizedFonts, TablesTakeTheFirstInstalledCandidatePerRow)
{
    // Opened before the first lookup so that it covers the whole test. The two tables built below
    // are released by hand, while the strings of the later lookups are not.
    QVAutoreleaseScope scope;
    // One font each for Simplified Chinese, Korean and Japanese, and none for Traditional Chinese,
    // so that the fixed fallback shows there.
    installFixedFonts({"SimSun", "Malgun Gothic", "Noto Serif CJK JP"});

    QVDictionary* simplified = LocalizedFont_BuildTable(kLocalizedFontsChineseSimplified);
    EXPECT_EQ(simplified->count(), 2); // Courier, Courier New -> SimSun
    EXPECT_EQ(text(static_cast<QVString*>(simplified->objectForCKey("Courier New"))), "SimSun");
    // A row without an installed candidate is left out of the table rather than stored with a name
    // that cannot be used.
    EXPECT_EQ(simplified->objectForCKey("Times New Roman"), nullptr);
    // Released only after the last look at a string taken from the table.
    simplified->release();

    QVDictionary* japanese = LocalizedFont_BuildTable(kLocalizedFontsJapanese);
    // "Noto Serif CJK" finds the installed Noto Serif CJK JP; the table keeps the candidate's own text.
    EXPECT_EQ(japanese->count(), 3);
    EXPECT_EQ(text(static_cast<QVString*>(japanese->objectForCKey("Times"))), "Noto Serif CJK");
    japanese->release();

    // Courier New has a row of its own in the Simplified Chinese table, Times New Roman has none.
    // The lookup still answers the second, because it falls back to a value the table does have.
    QVString times(-1, "Times New Roman"), arial(-1, "Arial"), courier(-1, "Courier New");
    EXPECT_EQ(text(LocalizedFont_ChineseSimplified(&courier)), "SimSun");
    EXPECT_EQ(text(LocalizedFont_ChineseSimplified(&times)), "SimSun"); // first value of the table
    EXPECT_EQ(text(LocalizedFont_Korean(&arial)), "Malgun Gothic");
    EXPECT_EQ(text(LocalizedFont_Korean(&times)), "Malgun Gothic");
    EXPECT_EQ(text(LocalizedFont_ChineseTraditional(&arial)), "Microsoft JhengHei"); // nothing installed
    // Even a null name gets an answer.
    EXPECT_EQ(text(LocalizedFont_Japanese(nullptr)), "Noto Serif CJK");
}

// With the machine's fonts: the standard PDF font Times-Roman, named
// "Times Roman" by the font book, maps to Times New Roman, which the system
// sets in an installed serif face.
TEST(FontNameMapping, TimesRomanMapsToAnInstalledSerifFace)
{
    // Replaces whatever fixed list an earlier test has set, so from here on the answers depend on
    // the fonts of the machine.
    qv_setInstalledFontSource(std::make_shared<QVFontconfigSource>());
    QVString prepared(-1, "Times Roman");
    const std::string standard = takeText(FontBook_FindStandardNameByFontName(&prepared));
    // Stops here on failure, because the next step takes this result as its input.
    ASSERT_EQ(standard, "Times Roman");

    const Mapping m = mapFont(standard.c_str(), "Times-Roman", nullptr);
    ASSERT_FALSE(m.answer.empty());
    std::string family;
    // The mapped name need not be installed itself; this asks which family the system really uses
    // for it.
    ASSERT_TRUE(QVFontconfigSource::resolveFace(m.answer, false, &family, nullptr));
    // Several families are accepted, since the substitute differs from one machine to another.
    const std::set<std::string> serifFaces = {"Liberation Serif", "Times New Roman", "Nimbus Roman", "Tinos"};
    EXPECT_TRUE(serifFaces.count(family)) << m.answer << " is set in " << family;
    // The flags went in unset, so the mapping itself must have recognized the serif design from
    // the names.
    EXPECT_TRUE(m.flags.serif);
}
