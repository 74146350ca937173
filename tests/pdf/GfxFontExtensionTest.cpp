/*
 * Checks how font extensions classify Poppler fonts by language, base encoding, character coverage
 * and space width. The fixture writes one PDF of hand-made font dictionaries, opens it once for
 * the suite and keeps the document and its resources in static pointers. A test fetches a GfxFont
 * by resource name with font() and passes it to ext(), which takes the extension from that test's
 * own table. Both helpers read the statics, so the suite setup has to succeed first. The cairo
 * test at the end builds its own PDF and table and shares nothing with the fixture.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <Gfx.h>
#include <GfxFont.h>
#include <PDFDoc.h>
#include <Page.h>

#include "PdfTestSupport.h"
#include "pdf/GfxFontExtension.h"

using namespace qv;

namespace {

// Pads with zeros to at least the given number of upper-case digits, so hex(2, 4) gives 0002 and
// hex(0x80, 2) gives 80. A larger value is not cut, so callers pick a width that fits.
std::string hex(unsigned value, int digits)
{
    char text[16];
    std::snprintf(text, sizeof(text), "%0*X", digits, value);
    return text;
}

// A ToUnicode CMap giving code i the code point unicodes[i] (or nothing for
// 0), with one- or two-byte codes.
std::string toUnicodeCMap(const std::vector<std::pair<unsigned, unsigned>>& map, int codeBytes)
{
    std::string text = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                       "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                       "/CMapName /Test-UCS def /CMapType 2 def\n1 begincodespacerange\n";
    // The codespace range fixes how many bytes a code takes, so its width has to agree with the
    // codeBytes * 2 digits written for each code below.
    text += codeBytes == 1 ? "<00> <FF>\n" : "<0000> <FFFF>\n";
    text += "endcodespacerange\n";
    // A bfchar section may hold at most 100 entries, so longer maps are split. The 300 codes of
    // ManyKana give three sections of 100, and a 15-entry map gives a single section headed 15.
    for (size_t start = 0; start < map.size(); start += 100) {
        const size_t end = std::min(map.size(), start + 100);
        text += std::to_string(end - start) + " beginbfchar\n";
        for (size_t i = start; i < end; ++i) {
            const unsigned u = map[i].second;
            // Targets are UTF-16BE, so a code point above U+FFFF becomes a surrogate pair. For
            // 0x20000 the offset is 0x10000: its upper part 0x40 gives D840, its low ten bits give
            // DC00, and the text is D840DC00.
            std::string target = u > 0xFFFF ? hex(0xD800 + ((u - 0x10000) >> 10), 4) +
                                                  hex(0xDC00 + ((u - 0x10000) & 0x3FF), 4)
                                            : hex(u, 4);
            text += '<';
            text += hex(map[i].first, codeBytes * 2);
            text += "> <";
            text += target;
            text += ">\n";
        }
        text += "endbfchar\n";
    }
    text += "endcmap CMapName currentdict /CMap defineresource pop end end";
    return text;
}

// Codes 0, 1, ... mapped to the given code points in order.
std::vector<std::pair<unsigned, unsigned>> sequential(const std::vector<unsigned>& unicodes,
                                                      unsigned firstCode = 0)
{
    // The position in the list decides the code: with firstCode 128, the third code point gets
    // code 130. The codes therefore have no gaps.
    std::vector<std::pair<unsigned, unsigned>> map;
    for (size_t i = 0; i < unicodes.size(); ++i)
        map.emplace_back(firstCode + static_cast<unsigned>(i), unicodes[i]);
    return map;
}

// Builds consecutive code points, so run(0x41, 26) is A to Z and run(0x20, 95) is printable ASCII
// up to 0x7E. A count of zero gives an empty list.
std::vector<unsigned> run(unsigned first, int count)
{
    std::vector<unsigned> result;
    for (int i = 0; i < count; ++i)
        result.push_back(first + i);
    return result;
}

// Takes the first list by value and appends to that copy, so the order is all of a, then all of b.
// Passed through sequential(), the entries of b get the codes after those of a.
std::vector<unsigned> concat(std::vector<unsigned> a, const std::vector<unsigned>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Fonts written by hand, because their encodings and maps are the point.
class HandWrittenFonts : public ::testing::Test {
protected:
    // Builds the objects from the inside out, because each dictionary spells out the number of the
    // object it refers to. The ASSERT checks leave this function early, and the statics not yet
    // reached then stay null.
    static void SetUpTestSuite()
    {
        pdftest::MiniPdf pdf;
        // Makes a Type0 font over one CIDFontType2 descendant and returns the number of the Type0
        // object. Identity-H reads two-byte codes, which is why the maps handed in are made with
        // codeBytes 2. In flags, 4 is the symbolic bit and 1 the fixed-pitch bit, so FixedCID
        // passes 5.
        auto cidFont = [&](const std::string& ordering, const std::string& toUnicode, int flags) {
            const int descriptor = pdf.add("<< /Type /FontDescriptor /FontName /TestCID /Flags " +
                                           std::to_string(flags) +
                                           " /FontBBox [0 0 1000 1000] /ItalicAngle 0 /Ascent 800"
                                           " /Descent -200 /CapHeight 700 /StemV 80 >>");
            // The ordering names the character collection: Japan1 states a language by itself,
            // while Identity says nothing and leaves only the ToUnicode map to go by. DW 1000
            // gives every CID a width of one em, as no W array is written.
            const int descendant =
                pdf.add("<< /Type /Font /Subtype /CIDFontType2 /BaseFont /TestCID"
                        " /CIDSystemInfo << /Registry (Adobe) /Ordering (" +
                        ordering + ") /Supplement 0 >> /FontDescriptor " +
                        std::to_string(descriptor) + " 0 R /DW 1000 >>");
            std::string entries = "/Type /Font /Subtype /Type0 /BaseFont /TestCID /Encoding /Identity-H"
                                  " /DescendantFonts [" +
                                  std::to_string(descendant) + " 0 R]";
            // An empty string leaves the entry out altogether, so Japan1 is a font with a
            // collection but no map.
            if (!toUnicode.empty())
                entries += " /ToUnicode " + std::to_string(pdf.addStream("", toUnicode)) + " 0 R";
            return pdf.add("<< " + entries + " >>");
        };
        auto simpleFont = [&](const std::string& entries) {
            return pdf.add("<< /Type /Font " + entries + " >>");
        };
        // Pairs a resource name with its object number. The same name serves as the key in the
        // font dictionary and as the argument of font().
        struct Named {
            const char* name;
            int object;
        };
        // Each row isolates one property that a test below depends on. Changing the count, order
        // or flags of a map can move a font across a limit: Han10Kana5 and Han5Kana5 differ only
        // in having ten or five ideographs beside the same five kana, and that alone changes the
        // expected language.
        const std::vector<Named> fonts = {
            {"WinAnsi", simpleFont("/Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding")},
            {"Dingbats", simpleFont("/Subtype /Type1 /BaseFont /ZapfDingbats")},
            {"MacRomanBase",
             simpleFont("/Subtype /Type1 /BaseFont /Times-Roman /Encoding << /Type /Encoding"
                        " /BaseEncoding /MacRomanEncoding /Differences [65 /B] >>")},
            {"PDFDoc", simpleFont("/Subtype /Type1 /BaseFont /Courier /Encoding /PDFDocEncoding")},
            {"NoEncoding", simpleFont("/Subtype /Type1 /BaseFont /Courier")},
            {"Space250",
             simpleFont("/Subtype /Type1 /BaseFont /TestSimple /FirstChar 32 /LastChar 33"
                        " /Widths [250 500] /Encoding /WinAnsiEncoding")},
            // TeX's mathematics italic puts psi at code 32 and has no space.
            {"PsiAt32",
             simpleFont("/Subtype /Type1 /BaseFont /TestMathItalic /FirstChar 32 /LastChar 33"
                        " /Widths [735 500] /Encoding << /Type /Encoding /Differences [32 /psi /Q] >>")},
            {"Ideographs8",
             simpleFont("/Subtype /Type1 /BaseFont /TestIdeographs /FirstChar 128 /LastChar 137"
                        " /Widths [1000 1000 1000 1000 1000 1000 1000 1000 1000 1000] /ToUnicode " +
                        std::to_string(pdf.addStream(
                            "", toUnicodeCMap(sequential(run(0x4E00, 10), 128), 1))) +
                        " 0 R")},
            {"Han10Kana5", cidFont("Identity", toUnicodeCMap(sequential(concat(run(0x4E00, 10), run(0x3042, 5))), 2), 4)},
            {"Han5Kana5", cidFont("Identity", toUnicodeCMap(sequential(concat(run(0x4E00, 5), run(0x3042, 5))), 2), 4)},
            {"Hangul5Kana5", cidFont("Identity", toUnicodeCMap(sequential(concat(run(0xAC00, 5), run(0x3042, 5))), 2), 4)},
            {"LatinGrave", cidFont("Identity", toUnicodeCMap(sequential(concat(run(0x41, 26), {0xE8, 0xE9})), 2), 4)},
            {"AsciiOnly", cidFont("Identity", toUnicodeCMap(sequential(run(0x20, 95)), 2), 4)},
            // 300 codes: more than 256, so the coverage tests look at the map.
            {"ManyKana", cidFont("Identity", toUnicodeCMap(sequential(concat(run(0x4E00, 290), run(0x3042, 10))), 2), 4)},
            {"ManyHan", cidFont("Identity", toUnicodeCMap(sequential(run(0x4E00, 300)), 2), 4)},
            {"ExtensionB", cidFont("Identity", toUnicodeCMap(sequential({0x20000, 0x20001, 0x20002, 0x3042}), 2), 4)},
            {"Japan1", cidFont("Japan1", "", 4)},
            {"FixedCID", cidFont("Identity", toUnicodeCMap(sequential(run(0x41, 5)), 2), 5)},
        };
        // Rows from the table become indirect references such as "/WinAnsi 5 0 R", which gives
        // these fonts an object number as their identity.
        std::string fontDict = "<< ";
        for (const Named& font : fonts)
            fontDict += "/" + std::string(font.name) + " " + std::to_string(font.object) + " 0 R ";
        // A font written directly into the resources has no object number.
        fontDict += "/Direct << /Type /Font /Subtype /Type1 /BaseFont /Helvetica"
                    " /Encoding /MacRomanEncoding >> >>";
        // The page needs a resource dictionary that lists all the fonts; its content uses just one
        // of them, since the tests look fonts up by name and do not run the content.
        pdf.addPage("BT /WinAnsi 12 Tf (Hi) Tj ET", "<< /Font " + fontDict + " >>");
        s_folder = new pdftest::ScratchFolder();
        ASSERT_TRUE(pdf.write(s_folder->file("fonts.pdf")));
        // The smart pointer gives up the document, so TearDownTestSuite has to delete it. The same
        // holds for the folder and the resources made with new.
        s_doc = pdftest::openPdf(s_folder->file("fonts.pdf")).release();
        ASSERT_NE(s_doc, nullptr);
        s_resources = new GfxResources(s_doc->getXRef(), s_doc->getPage(1)->getResourceDict(), nullptr);
    }
    static void TearDownTestSuite()
    {
        // Deleted in the reverse order of creation: the resources were built from the document's
        // cross-reference table, and the document was opened from a file in the folder.
        delete s_resources;
        delete s_doc;
        delete s_folder;
    }

    // Reports an unknown name under that name but still returns the null pointer, so callers check
    // the result with ASSERT_TRUE before they dereference it.
    static std::shared_ptr<GfxFont> font(const char* name)
    {
        std::shared_ptr<GfxFont> result = s_resources->lookupFont(name);
        EXPECT_NE(result, nullptr) << name;
        return result;
    }
    // Passes no font dictionary, which is enough for fonts that have an object number. The Direct
    // font gets its base encoding only when the dictionary is given as well.
    GfxFontExtension& ext(const GfxFont& f) { return m_table.extensionFor(f, s_doc->getXRef()); }

    // GoogleTest makes a new fixture object for each test, so the table starts empty every time,
    // although the document and its fonts are shared. OneExtensionPerFontObject relies on this
    // when it checks the size.
    GfxFontExtensionTable m_table;
    static pdftest::ScratchFolder* s_folder;
    static PDFDoc* s_doc;
    static GfxResources* s_resources;
};

// Null until the suite setup fills them, so that teardown can delete them even when setup stopped
// early.
pdftest::ScratchFolder* HandWrittenFonts::s_folder = nullptr;
PDFDoc* HandWrittenFonts::s_doc = nullptr;
GfxResources* HandWrittenFonts::s_resources = nullptr;

} // namespace

// Checks that the script with the most mapped characters decides the language, and that ties
// follow the order of the language rows.
TEST_F(HandWrittenFonts, LanguageByCounts)
{
    struct Row {
        const char* font;
        int language;
    };
    // Ten ideographs against five kana give Chinese, while five against five is a tie that goes to
    // Japanese. ExtensionB has three ideographs beyond U+FFFF against one kana, so it comes out as
    // Chinese only when those three are counted as ideographs. Plain numbers such as 3 and 12 are
    // language rows.
    const Row rows[] = {
        {"Han10Kana5", kFontLanguageChineseSimplified},
        {"Han5Kana5", kFontLanguageJapanese},  // tie: the earlier row wins
        {"Hangul5Kana5", kFontLanguageKorean},
        {"LatinGrave", 3},
        {"AsciiOnly", kFontLanguageNone},
        {"ExtensionB", kFontLanguageChineseSimplified},  // surrogate pairs joined
        {"Dingbats", kFontLanguageNone},
        // A WinAnsi map holds every accented letter of its encoding; C0-FF
        // fill rows 15 and 16 alike and the earlier one wins.
        {"WinAnsi", 12},
    };
    for (const Row& row : rows) {
        auto f = font(row.font);
        ASSERT_TRUE(f);
        // The call comes before the field is read: the next line checks that the answer was also
        // stored in the extension, which the second ext() call has to find again in the table.
        EXPECT_EQ(ext(*f).getFontLanguage(*f), row.language) << row.font;
        EXPECT_EQ(ext(*f).fontLanguage, row.language) << row.font;
    }
}

// Checks two separate answers: which named base encoding a font has, and whether its codes can be
// turned into text. The CID rows show that they differ, with no base encoding and yet a text
// encoding.
TEST_F(HandWrittenFonts, BaseEncodingKindAndTextEncoding)
{
    struct Row {
        const char* font;
        int kind;
        bool textEncoding;
        bool symbolic;
    };
    // MacRomanBase names its base inside an encoding dictionary with Differences, while WinAnsi
    // names it directly; both forms have to be recognised. NoEncoding and Dingbats have no
    // Encoding entry, yet Dingbats is still recognised and counts as symbolic.
    const Row rows[] = {
        {"WinAnsi", kBaseEncodingWinAnsi, true, false},
        {"Dingbats", kBaseEncodingZapfDingbats, false, true},
        {"MacRomanBase", kBaseEncodingMacRoman, true, false},
        {"PDFDoc", kBaseEncodingPDFDoc, true, false},
        {"NoEncoding", kBaseEncodingNone, false, false},
        // CID fonts: their descriptors say symbolic (Flags 4).
        {"Han5Kana5", kBaseEncodingNone, true, true},  // with a map
        {"Japan1", kBaseEncodingNone, true, true},     // with a collection
    };
    for (const Row& row : rows) {
        auto f = font(row.font);
        ASSERT_TRUE(f);
        GfxFontExtension& e = ext(*f);
        EXPECT_EQ(e.baseEncodingKind, row.kind) << row.font;
        EXPECT_EQ(e.hasTextEncoding(*f), row.textEncoding) << row.font;
        EXPECT_EQ((e.flags & kFontFlagSymbolic) != 0, row.symbolic) << row.font;
    }

    // Without an object number the font dictionary must be handed in.
    auto direct = font("Direct");
    ASSERT_TRUE(direct);
    // Generation numbers in a file have at most five digits, so a value from 100000 up marks an ID
    // made up for a font that is not an indirect object.
    EXPECT_GE(direct->getID()->gen, 100000);
    // The dictionary does name MacRomanEncoding, but it can't be reached from a made-up ID, so the
    // kind stays None here.
    EXPECT_EQ(ext(*direct).baseEncodingKind, kBaseEncodingNone);
    // The three Object values stay alive to the end of the test, so the Dict pointer taken from
    // the last one is valid during the call below.
    Object resources = s_doc->getPage(1)->getResourceDictObject()->copy();
    Object fonts = resources.dictLookup("Font");
    Object directDict = fonts.dictLookup("Direct");
    // A new table is needed, because m_table already holds an extension for this font, made
    // without the dictionary two statements earlier.
    GfxFontExtensionTable table;
    EXPECT_EQ(table.extensionFor(*direct, s_doc->getXRef(), directDict.getDict()).baseEncodingKind,
              kBaseEncodingMacRoman);
}

// Checks the coverage questions in their loose and strict forms. The loose form accepts ideographs
// shared between languages, while strict Japanese also wants kana.
TEST_F(HandWrittenFonts, CoverageTests)
{
    struct Row {
        const char* font;
        bool japanese, japaneseStrict, simplified, simplifiedStrict, traditional, korean;
    };
    // ManyKana and ManyHan both have 300 codes and differ in ten kana, which is enough to turn
    // strict Japanese from false to true. Ideographs alone never count as Korean here. Ideographs8
    // has only ten codes but is a simple font, so the limit of 256 codes does not apply to it.
    const Row rows[] = {
        // A simple font whose map holds only ideographs: no kana for strict.
        {"Ideographs8", true, false, true, false, true, false},
        // CID fonts with 256 codes or fewer: not looked at.
        {"Han5Kana5", false, false, false, false, false, false},
        {"ManyKana", true, true, true, false, true, false},
        {"ManyHan", true, false, true, false, true, false},
        // The collection decides, without a look at the map.
        {"Japan1", true, true, false, false, false, false},
        {"WinAnsi", false, false, false, false, false, false},
    };
    for (const Row& row : rows) {
        auto f = font(row.font);
        ASSERT_TRUE(f);
        GfxFontExtension& e = ext(*f);
        EXPECT_EQ(e.isHaveChar_Japanese(*f, false), row.japanese) << row.font;
        EXPECT_EQ(e.isHaveChar_Japanese(*f, true), row.japaneseStrict) << row.font;
        EXPECT_EQ(e.isHaveChar_ChineseSimplified(*f, false), row.simplified) << row.font;
        EXPECT_EQ(e.isHaveChar_ChineseSimplified(*f, true), row.simplifiedStrict) << row.font;
        EXPECT_EQ(e.isHaveChar_ChineseTraditional(*f, false), row.traditional) << row.font;
        EXPECT_EQ(e.isHaveChar_Korean(*f, false), row.korean) << row.font;
        // Full width follows from the kind of font alone in these rows, whatever its map holds, so
        // the expected value comes from the font and not from a table column.
        EXPECT_EQ(e.isHaveChar_FullWidth(*f), f->isCIDFont()) << row.font;
    }
}

TEST_F(HandWrittenFonts, SpaceWidth)
{
    auto simple = font("Space250");
    ASSERT_TRUE(simple);
    GfxFontExtension& e = ext(*simple);
    // Widths are in thousandths of an em, so the entry 250 for code 32 becomes 0.25.
    EXPECT_DOUBLE_EQ(e.getSpaceWidth(*simple), 0.25);
    // An update can only lower the stored width: 0.3 leaves 0.25, 0.2 replaces it, and 0 is
    // ignored. The three calls build on each other, so their order matters.
    EXPECT_DOUBLE_EQ(e.updateSpaceWidth(*simple, 0.3), 0.25);
    EXPECT_DOUBLE_EQ(e.updateSpaceWidth(*simple, 0.2), 0.2);
    EXPECT_DOUBLE_EQ(e.updateSpaceWidth(*simple, 0), 0.2);

    // Code 32 that is not a blank gives no space width: the default stays.
    auto psi = font("PsiAt32");
    ASSERT_TRUE(psi);
    // Code 32 is psi with width 735. Taking it for a space would give 0.735, where the default is
    // 0.5.
    EXPECT_DOUBLE_EQ(ext(*psi).getSpaceWidth(*psi), 0.5);

    auto fixed = font("FixedCID");
    ASSERT_TRUE(fixed);
    GfxFontExtension& f = ext(*fixed);
    // The fixed-pitch flag makes the default width DW usable as the space: 1000 / 1000 is 1.0.
    // Han5Kana5 has the same DW without that flag and keeps the default 0.5.
    EXPECT_DOUBLE_EQ(f.getSpaceWidth(*fixed), 1.0);
    EXPECT_DOUBLE_EQ(f.updateSpaceWidth(*fixed, 0.6), 0.6);

    auto proportional = font("Han5Kana5");
    ASSERT_TRUE(proportional);
    EXPECT_DOUBLE_EQ(ext(*proportional).getSpaceWidth(*proportional), 0.5);
}

// Checks that the table goes by the identity of the font in the PDF and not by the address of the
// GfxFont, so that what is stored through one object is seen through another.
TEST_F(HandWrittenFonts, OneExtensionPerFontObject)
{
    // Another resource set over the same dictionary makes new GfxFont objects.
    GfxResources other(s_doc->getXRef(), s_doc->getPage(1)->getResourceDict(), nullptr);
    // One name has an object number and the other a made-up ID; both kinds of key have to come out
    // equal in the two resource sets.
    for (const char* name : {"WinAnsi", "Direct"}) {
        auto first = font(name);
        auto second = other.lookupFont(name);
        ASSERT_TRUE(first && second);
        // Makes the test meaningful: if both lookups gave the same object, the address checks
        // below would prove nothing.
        EXPECT_NE(first.get(), second.get());
        GfxFontExtension& e = ext(*first);
        e.replaceFontName = "Liberation Sans";
        EXPECT_EQ(&ext(*second), &e) << name;
        EXPECT_EQ(m_table.find(*second)->replaceFontName, "Liberation Sans");
    }
    // Two names were looked up through four font objects, so a size of 2 shows that the second
    // lookups added no entries.
    EXPECT_EQ(m_table.size(), 2u);
}

// Runs the same questions on fonts that cairo writes, where one page holds both kinds: the Latin
// word becomes a simple font and the Cyrillic word a CID font.
TEST(CairoFonts, CidAndSimpleFontsOfARealProducer)
{
    pdftest::ScratchFolder folder;
    const std::string path = folder.file("cairo-fonts.pdf");
    ASSERT_TRUE(pdftest::makeCairoPdf(path, 300, 200, {[](cairo_t* cr) {
        // The two words use different families, so they can't end up in one font. The size set
        // here stays in force for the second word, as selecting a face does not reset it.
        cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_font_size(cr, 12);
        cairo_move_to(cr, 10, 20);
        cairo_show_text(cr, "Hello");
        cairo_select_font_face(cr, "DejaVu Serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
        cairo_move_to(cr, 10, 40);
        cairo_show_text(cr, "Привет");
    }}));
    auto doc = pdftest::openPdf(path);
    ASSERT_NE(doc, nullptr);
    Dict* resources = doc->getPage(1)->getResourceDict();
    ASSERT_NE(resources, nullptr);
    GfxResources res(doc->getXRef(), resources, nullptr);
    Object fonts = resources->lookup("Font");
    ASSERT_TRUE(fonts.isDict());

    GfxFontExtensionTable table;
    int simpleFonts = 0, cidFonts = 0;
    // The names cairo gives its fonts are not fixed, so the loop walks the dictionary and sorts
    // each font by kind.
    for (int i = 0; i < fonts.dictGetLength(); ++i) {
        std::shared_ptr<GfxFont> f = res.lookupFont(fonts.dictGetKey(i));
        ASSERT_TRUE(f);
        GfxFontExtension& e = table.extensionFor(*f, doc->getXRef());
        if (f->isCIDFont()) {
            ++cidFonts;
            EXPECT_EQ(e.getFontLanguage(*f), kFontLanguageCyrillic);
            EXPECT_TRUE(e.isHaveChar_FullWidth(*f));
            EXPECT_TRUE(e.hasTextEncoding(*f));
            EXPECT_FALSE(e.isHaveChar_Japanese(*f, false));  // Identity, few codes
            EXPECT_FALSE(e.isHaveChar_Korean(*f, false));
        } else {
            ++simpleFonts;
            EXPECT_EQ(e.baseEncodingKind, kBaseEncodingWinAnsi);
            EXPECT_TRUE(e.hasTextEncoding(*f));
            EXPECT_FALSE(e.isHaveChar_FullWidth(*f));
            EXPECT_FALSE(e.isHaveChar_ChineseSimplified(*f, false));
            EXPECT_EQ(e.getFontLanguage(*f), 12);
            // The exact width depends on the installed font, so only the range is checked: more
            // than zero and at most one em.
            const double space = e.getSpaceWidth(*f);
            EXPECT_GT(space, 0.0);
            EXPECT_LE(space, 1.0);
        }
    }
    // Without these counts the loop would pass even if one of the two branches had never run.
    EXPECT_GE(simpleFonts, 1);
    EXPECT_EQ(cidFonts, 1);
}
