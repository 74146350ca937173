// WordprocessingML written from the run, paragraph and section property
// records: whole elements compared byte for byte, element and attribute
// order included.
#include "convert/CairoPdf.h"
#include "convert/QVExporterShared.h"
#include "foundation/QVObject.h"
#include "foundation/QVString.h"
#include "foundation/QVXMLFileWriter.h"
#include "word/QVDocxNamespaces.h"
#include "word/QVDocxParagraphProperties.h"
#include "word/QVDocxRunProperties.h"
#include "word/QVDocxSectionProperties.h"
#include "word/QVDocxTextField.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

using namespace qv;

namespace {

// Writes through a writer set up like a page file (namespaces in scope, no
// xmlns written) and returns the bytes.
std::string written(const std::function<void(QVXMLFileWriter*)>& write)
{
    // The folder is declared outside the inner block, so it still exists when the file is read
    // back. The block itself ends the writer and the autorelease pool first; reading belongs after
    // it, once nothing is left that could still write to the file.
    qvtest::ScratchFolder folder;
    const std::string path = folder.file("part.xml");
    {
        QVAutoreleaseScope pool;
        // Created with new and given up with release() below, so the writer is reference counted
        // and is not to be deleted directly.
        QVXMLFileWriter* writer = new QVXMLFileWriter(QVString::stringWithCString(path.c_str()), false);
        // The namespaces are declared and their scope pushed before the callback runs. The
        // expected strings in the tests carry the w: prefix but no xmlns attribute, so both calls
        // have to come ahead of the first element.
        qv_declareDocxNamespaces(writer);
        writer->pushNamespaceScope();
        write(writer);
        // EXPECT rather than ASSERT: the fatal macros return without a value and so do not compile
        // in a function that returns a string. A failure here also still reaches release().
        EXPECT_TRUE(writer->endDocument());
        writer->release();
    }
    return qvtest::readFile(path);
}

std::string runXML(const QVDocxRunProperties& run)
{
    return written([&](QVXMLFileWriter* writer) { run.writeDocx(writer); });
}

std::string fonts(const std::string& name)
{
    // One name fills all four attributes. The tests that set only slot 0 to Georgia expect Georgia
    // in each of them, although slots 1 to 3 still hold Times New Roman, so the element is taken
    // from slot 0 alone. The name goes in unescaped, so pass only names without XML special
    // characters.
    return "<w:rFonts w:ascii=\"" + name + "\" w:hAnsi=\"" + name + "\" w:cs=\"" + name + "\" w:eastAsia=\"" +
           name + "\"/>";
}

// Sizes are in half points: the default 12 points gives 24. The complex-script element shows 24 as
// well, although sizeCs is 8 after the defaults, so both elements come from size. Many expected
// strings below embed this constant, the paragraph tests as the paragraph's mark.
const std::string kDefaultRun = "<w:rPr>" + fonts("Times New Roman") +
                                "<w:noProof/><w:color w:val=\"000000\"/><w:sz w:val=\"24\"/><w:szCs w:val=\"24\"/>"
                                "</w:rPr>";

QVDocxRunProperties defaultRun()
{
    QVDocxRunProperties run;
    run.setDefaults();
    return run;
}

} // namespace

TEST(DocxRunProperties, DefaultsWriteFontSizeColourAndNoProof)
{
    EXPECT_EQ(runXML(defaultRun()), kDefaultRun);
}

TEST(DocxRunProperties, EveryElementInItsOrder)
{
    // The colour 18, 52, 171 is 12, 34, AB in hex and returns as the underline's colour. Spacing
    // is in twentieths of a point, so 1.0 gives 20, while the scale is written as it stands. The
    // fields are set in a different order from the expected elements: the order belongs to the
    // writer, not to the caller.
    QVDocxRunProperties run = defaultRun();
    run.setFontName(0, "Georgia");
    run.color = {18, 52, 171, 255};
    run.highlighted = true;
    run.highlightColor = {255, 255, 0, 255};
    run.bold = true;
    run.italic = true;
    run.underline = 1;
    run.strike = 1;
    run.vertAlign = 2;
    run.spacing = 1.0f;
    run.scale = 90.0f;
    EXPECT_EQ(runXML(run), "<w:rPr>" + fonts("Georgia") +
                               "<w:b/><w:bCs/><w:i/><w:strike w:val=\"true\"/><w:noProof/>"
                               "<w:color w:val=\"1234AB\"/><w:spacing w:val=\"20\"/><w:w w:val=\"90\"/>"
                               "<w:sz w:val=\"24\"/><w:szCs w:val=\"24\"/><w:highlight w:val=\"yellow\"/>"
                               "<w:u w:val=\"single\" w:color=\"1234AB\"/><w:vertAlign w:val=\"subscript\"/>"
                               "</w:rPr>");
}

TEST(DocxRunProperties, FontNamesLoseTheirStyleWords)
{
    // A style word leaves the name only when the matching flag is set, since b or i then carries
    // it: Arial,BoldItalic with bold alone becomes ArialItalic, and with neither flag it stays
    // whole. Regular goes without any flag and can leave an empty name, whereas an empty slot
    // becomes Arial. Matching ignores case. The separator goes with the Latin words, but the space
    // before the Chinese word stays.
    struct Case {
        const char* slot0;
        bool bold;
        bool italic;
        const char* written;
    } cases[] = {
        {"", true, true, "Arial"},
        {"", true, false, "Arial"},
        {"", false, true, "Arial"},
        {"", false, false, "Arial"},
        {"Arial,BoldItalic", true, true, "Arial"},
        {"Arial,BoldItalic", true, false, "ArialItalic"},
        {"Arial,BoldItalic", false, false, "Arial,BoldItalic"},
        {"Regular", false, false, ""},
        {"Helvetica-Oblique", false, true, "Helvetica"},
        {"MINION PRO BOLD", true, false, "MINION PRO"},
        {"宋体 粗体", true, false, "宋体 "},
    };
    for (const Case& c : cases) {
        QVDocxRunProperties run = defaultRun();
        run.setFontName(0, c.slot0);
        run.bold = c.bold;
        run.italic = c.italic;
        char name[1024];
        qv_docxRunFontName(run, name, sizeof name);
        EXPECT_STREQ(name, c.written) << c.slot0 << " bold " << c.bold << " italic " << c.italic;
    }

    // An empty slot with bold and italic: Arial, and the style elements right
    // after the fonts.
    QVDocxRunProperties run = defaultRun();
    run.setFontName(0, "");
    run.bold = run.italic = true;
    EXPECT_EQ(runXML(run), "<w:rPr>" + fonts("Arial") +
                               "<w:b/><w:bCs/><w:i/><w:noProof/><w:color w:val=\"000000\"/>"
                               "<w:sz w:val=\"24\"/><w:szCs w:val=\"24\"/></w:rPr>");
}

TEST(DocxRunProperties, SizesSpacingUnderlinesAndHighlights)
{
    // Worked values: 10.5 points are 21 half points. A superscript of 6 points is written as 16,
    // that is 8 points, and not as 12. Spacing is multiplied by 20 and limited to 1585 either way,
    // so 100 points do not give 2000. Underline numbers 3 and 5 come out as single, and an unknown
    // vertAlign as baseline. A highlight without a name near enough, or a transparent one, becomes
    // shading with the exact colour.
    struct Case {
        const char* what;
        std::function<void(QVDocxRunProperties&)> change;
        const char* element;
    } cases[] = {
        {"size 10.5", [](QVDocxRunProperties& r) { r.size = 10.5f; }, "<w:sz w:val=\"21\"/><w:szCs w:val=\"21\"/>"},
        {"superscript of 6", [](QVDocxRunProperties& r) { r.size = 6.0f; r.vertAlign = 1; },
         "<w:sz w:val=\"16\"/><w:szCs w:val=\"16\"/>"},
        {"superscript", [](QVDocxRunProperties& r) { r.vertAlign = 1; }, "<w:vertAlign w:val=\"superscript\"/>"},
        {"vertAlign 7", [](QVDocxRunProperties& r) { r.vertAlign = 7; }, "<w:vertAlign w:val=\"baseline\"/>"},
        {"spacing 0.5", [](QVDocxRunProperties& r) { r.spacing = 0.5f; }, "<w:spacing w:val=\"10\"/>"},
        {"spacing -0.5", [](QVDocxRunProperties& r) { r.spacing = -0.5f; }, "<w:spacing w:val=\"-10\"/>"},
        {"spacing 100", [](QVDocxRunProperties& r) { r.spacing = 100.0f; }, "<w:spacing w:val=\"1585\"/>"},
        {"spacing -100", [](QVDocxRunProperties& r) { r.spacing = -100.0f; }, "<w:spacing w:val=\"-1585\"/>"},
        {"underline 2", [](QVDocxRunProperties& r) { r.underline = 2; }, "<w:u w:val=\"double\" w:color=\"000000\"/>"},
        {"underline 3", [](QVDocxRunProperties& r) { r.underline = 3; }, "<w:u w:val=\"single\" w:color=\"000000\"/>"},
        {"underline 4", [](QVDocxRunProperties& r) { r.underline = 4; }, "<w:u w:val=\"dotted\" w:color=\"000000\"/>"},
        {"underline 5", [](QVDocxRunProperties& r) { r.underline = 5; }, "<w:u w:val=\"single\" w:color=\"000000\"/>"},
        {"underline 6", [](QVDocxRunProperties& r) { r.underline = 6; }, "<w:u w:val=\"dash\" w:color=\"000000\"/>"},
        {"near yellow", [](QVDocxRunProperties& r) { r.highlighted = true; r.highlightColor = {252, 253, 3, 255}; },
         "<w:highlight w:val=\"yellow\"/>"},
        {"off yellow", [](QVDocxRunProperties& r) { r.highlighted = true; r.highlightColor = {250, 250, 0, 255}; },
         "<w:shd w:fill=\"FAFA00\" w:color=\"auto\" w:val=\"clear\"/>"},
        {"transparent yellow",
         [](QVDocxRunProperties& r) { r.highlighted = true; r.highlightColor = {255, 255, 0, 0}; },
         "<w:shd w:fill=\"FFFF00\" w:color=\"auto\" w:val=\"clear\"/>"},
    };
    for (const Case& c : cases) {
        QVDocxRunProperties run = defaultRun();
        c.change(run);
        // A substring search: it proves that the element is there with these exact attributes, not
        // where it stands or what else was written. Order is checked by the tests that compare
        // whole elements and by the schema test at the end.
        EXPECT_NE(runXML(run).find(c.element), std::string::npos) << c.what << ": " << runXML(run);
    }
    // Highlight colours not flagged, zero spacing and a scale of 100 write nothing.
    QVDocxRunProperties run = defaultRun();
    run.highlightColor = {255, 0, 0, 255};
    EXPECT_EQ(runXML(run), kDefaultRun);
}

// Records write alike exactly where their rPr elements are byte for byte
// alike: spacing that rounds alike, a language or a complex-script size the
// element does not hold; no spacing and spacing rounding to none differ.
TEST(DocxRunProperties, WriteAlikeWhereTheElementsAreAlike)
{
    // No case states its own answer. The expected result is worked out by writing both records and
    // comparing the bytes, so writesAlike is held to whatever the writer does now, and a new field
    // in the writer needs only a new case here.
    const struct {
        const char* what;
        std::function<void(QVDocxRunProperties&)> change;
    } cases[] = {
        {"nothing", [](QVDocxRunProperties&) {}},
        {"spacing rounding alike", [](QVDocxRunProperties& r) { r.spacing = 0.51f; }},
        {"spacing rounding apart", [](QVDocxRunProperties& r) { r.spacing = 0.6f; }},
        {"spacing rounding to none", [](QVDocxRunProperties& r) { r.spacing = 0.001f; }},
        {"no spacing", [](QVDocxRunProperties& r) { r.spacing = 0.0f; }},
        {"complex-script size", [](QVDocxRunProperties& r) { r.sizeCs = 30.0f; }},
        {"language", [](QVDocxRunProperties& r) { r.setLanguage("de-DE"); }},
        {"a hair larger", [](QVDocxRunProperties& r) { r.size = 12.01f; }},
        {"larger", [](QVDocxRunProperties& r) { r.size = 13.0f; }},
        {"alpha of the text's colour", [](QVDocxRunProperties& r) { r.color.alpha = 128; }},
        {"highlight colour, not highlighted", [](QVDocxRunProperties& r) { r.highlightColor = {255, 0, 0, 255}; }},
        {"bold", [](QVDocxRunProperties& r) { r.bold = true; }},
        {"another face", [](QVDocxRunProperties& r) { r.setFontName(0, "Georgia"); }},
    };
    // A base spacing of 0.5 gives the element a value of 10 to agree or disagree with: 0.51 is
    // 10.2 twentieths and rounds to 10 again, while 0.6 gives 12.
    QVDocxRunProperties base = defaultRun();
    base.spacing = 0.5f;
    for (const auto& c : cases) {
        QVDocxRunProperties run = base;
        c.change(run);
        const bool alike = runXML(run) == runXML(base);
        // Asked both ways round, because the answer must not depend on which record is the
        // receiver.
        EXPECT_EQ(run.writesAlike(base), alike) << c.what;
        EXPECT_EQ(base.writesAlike(run), alike) << c.what;
    }
}

TEST(DocxRunProperties, HighlightNamesMatchWithinFive)
{
    // The difference has to stay below five in every channel, alpha included. 4, 4, 4 with alpha
    // 251 is off by four throughout and still black; a red of 5, or an alpha of 250, is off by
    // five and gives null.
    EXPECT_STREQ(qv_wmlHighlightName(255, 0, 0, 255), "red");
    EXPECT_STREQ(qv_wmlHighlightName(4, 4, 4, 251), "black");
    EXPECT_STREQ(qv_wmlHighlightName(0, 100, 0, 255), "darkGreen");
    EXPECT_STREQ(qv_wmlHighlightName(209, 213, 211, 255), "lightGray");
    EXPECT_EQ(qv_wmlHighlightName(5, 0, 0, 255), nullptr);
    EXPECT_EQ(qv_wmlHighlightName(0, 0, 0, 250), nullptr);
}

TEST(DocxRunProperties, ClearAndDefaults)
{
    QVDocxRunProperties run;
    // Filling the record with a non-zero byte first means that a field clear() forgets shows up as
    // garbage instead of passing by luck. This works only while the record is plain memory: a
    // member that owns something would be overwritten here.
    std::memset(&run, 0x5A, sizeof run);
    run.clear();
    EXPECT_STREQ(run.lang, "");
    for (const auto& slot : run.fontNames)
        EXPECT_STREQ(slot, "");
    // Cleared does not mean all zero: both sizes become 8 points, while the scale and the colour's
    // alpha become 0.
    EXPECT_EQ(run.size, 8.0f);
    EXPECT_EQ(run.sizeCs, 8.0f);
    EXPECT_EQ(run.color.alpha, 0);
    EXPECT_EQ(run.scale, 0.0f);

    // Called on the cleared record on purpose. sizeCs is still 8 afterwards, so setDefaults() does
    // not bring it in line with size, which goes to 12. Of the font slots, 4 to 7 end up empty.
    run.setDefaults();
    EXPECT_STREQ(run.lang, "en-US");
    for (int slot : {0, 1, 2, 3, 8})
        EXPECT_STREQ(run.fontNames[slot], "Times New Roman");
    for (int slot : {4, 5, 6, 7})
        EXPECT_STREQ(run.fontNames[slot], "");
    EXPECT_EQ(run.size, 12.0f);
    EXPECT_EQ(run.sizeCs, 8.0f);
    EXPECT_EQ(run.color.alpha, 255);
    EXPECT_EQ(run.highlightColor.alpha, 255);
    EXPECT_EQ(run.scale, 100.0f);
}

TEST(DocxTextFields, NamesFromAFileAreCopiedBounded)
{
    // 300 bytes of two-byte characters into a 128-byte slot: whole characters
    // only, terminated.
    std::string longName;
    while (longName.size() < 300)
        longName += "\xC3\xA9"; // é
    QVDocxRunProperties run = defaultRun();
    run.setFontName(0, longName.c_str());
    // Of the 128 bytes one is kept for the terminator. The remaining 127 would cut the 64th
    // two-byte character in half, so 63 characters, or 126 bytes, are kept.
    EXPECT_EQ(std::strlen(run.fontNames[0]), 126u);
    EXPECT_EQ(std::string(run.fontNames[0]), longName.substr(0, 126));
    EXPECT_STREQ(run.fontNames[1], "Times New Roman"); // the neighbour is untouched

    // The language field keeps 15 bytes of the tag and the terminator; the rest is dropped without
    // an error.
    run.setLanguage("x-a-very-long-private-language-tag");
    EXPECT_EQ(std::string(run.lang), "x-a-very-long-p");
    // Slots run from 0 to 8. Nothing is asserted on these two calls: an index on either side of
    // the range has to be ignored, and the record is used again below.
    run.setFontName(9, "out of range");
    run.setFontName(-1, "out of range");

    // Three-byte characters cut at the boundary.
    char field[8];
    // The input is two whole characters of three bytes and the first two bytes of a third. Seven
    // bytes would fit beside the terminator, but the incomplete character is dropped, so the
    // returned length, which leaves out the terminator, is 6.
    EXPECT_EQ(qv_copyTextField(field, "\xE5\xAE\x8B\xE4\xBD\x93\xE7\xB2"), 6u);
    // A null source counts as an empty string and still overwrites the field, which held text from
    // the call before.
    EXPECT_EQ(qv_copyTextField(field, nullptr), 0u);
    EXPECT_STREQ(field, "");

    // A name longer than a slot is written as the slot keeps it.
    run.setFontName(0, std::string(200, 'A').c_str());
    // The neighbouring slot gets a letter of its own, so a first slot without a terminator would
    // show as a longer name. The search below includes the closing quote right after the 127th
    // letter and would then fail.
    run.setFontName(1, "Z");
    const std::string xml = runXML(run);
    EXPECT_NE(xml.find(fonts(std::string(127, 'A'))), std::string::npos) << xml;
}

TEST(DocxTextFields, FontNamesSetApartAreTheSameName)
{
    // Records filled on different page workers, from different buffers, hold
    // one name as the same slot; copies keep it after the original changes.
    QVDocxRunProperties here = defaultRun();
    QVDocxRunProperties there = defaultRun();
    // Kept as a variable and not passed as a literal, because its buffer is changed further down
    // to show that the slot does not depend on the caller's memory.
    std::string name = "NimbusSans-Bold";
    here.setFontName(0, name.c_str());
    // The thread's own string is gone by the time the records are compared. join() comes before
    // the first read of the other record, so the two threads never touch it at the same time.
    std::thread([&] {
        std::string own = "NimbusSans-Bold";
        there.setFontName(0, own.c_str());
        there.setFontName(4, "Arial");
    }).join();
    EXPECT_TRUE(here.fontNames[0] == there.fontNames[0]);
    // Slot 4 was set to Arial in one record only and is empty in the other, yet the two are
    // expected to be equal: this comparison does not take slot 4 into account.
    EXPECT_TRUE(qv_runPropertiesEqual(here, there));
    const QVDocxRunProperties copy = here;
    name = "changed";
    here.setFontName(0, "Courier");
    EXPECT_STREQ(copy.fontNames[0], "NimbusSans-Bold");
    EXPECT_FALSE(qv_runPropertiesEqual(here, there));
    // The source is a slot of another record, handed over directly, so a slot must be usable
    // wherever a name is expected.
    here.setFontName(0, there.fontNames[4]);
    EXPECT_STREQ(here.fontNames[0], "Arial");
    here.setFontName(0, "");
    EXPECT_TRUE(here.fontNames[0].empty());
    EXPECT_STREQ(here.fontNames[0], "");
}

namespace {

QVDocxParagraphProperties defaultParagraph()
{
    QVDocxParagraphProperties paragraph;
    paragraph.setDefaults();
    return paragraph;
}

QVDocxSectionProperties defaultSection()
{
    QVDocxSectionProperties section;
    section.setDefaults();
    return section;
}

std::string paragraphXML(const QVDocxParagraphProperties& paragraph,
                         const QVDocxSectionProperties& section = defaultSection(), int32_t tabCount = 0,
                         const QVDocxTabStop* tabs = nullptr, bool de = false, bool dn = false)
{
    // The mark's run properties are passed separately and are the defaults here, not the
    // paragraph's own markRunProperties, which is why the expected strings end in kDefaultRun.
    // With the default section, which does not end a section, no sectPr is written.
    return written([&](QVXMLFileWriter* writer) {
        paragraph.writeDocx(writer, defaultRun(), section, tabCount, tabs, de, dn);
    });
}

std::string sectionXML(const QVDocxSectionProperties& section)
{
    return written([&](QVXMLFileWriter* writer) { section.writeDocx(writer); });
}

// Lengths are in twentieths of a point: a page of 578 by 640 points with a top margin of 63. Break
// type 1 is written as continuous, and a page higher than wide gets no orientation.
const std::string kDefaultSection = "<w:sectPr><w:type w:val=\"continuous\"/><w:pgSz w:w=\"11560\" w:h=\"12800\"/>"
                                    "<w:pgMar w:top=\"1260\" w:right=\"0\" w:bottom=\"0\" w:left=\"0\" w:header=\"0\" "
                                    "w:footer=\"0\" w:gutter=\"0\"/></w:sectPr>";

} // namespace

TEST(DocxParagraphProperties, DefaultsWriteSpacingIndentsJustificationAndMark)
{
    // The right indent has no attribute at all here, unlike the left one, which is written even as
    // 0.
    EXPECT_EQ(paragraphXML(defaultParagraph()),
              "<w:pPr><w:spacing w:before=\"0\" w:after=\"0\" w:line=\"240\" w:lineRule=\"exact\"/>"
              "<w:ind w:firstLine=\"1\" w:left=\"0\"/><w:jc w:val=\"left\"/>" +
                  kDefaultRun + "</w:pPr>");
}

TEST(DocxParagraphProperties, EveryElementInItsOrder)
{
    // Worked values at 20 to the point: 6 after gives 120, 14 of line spacing 280, a hanging first
    // line of -18 gives -360, and a tab at 72.5 gives 1450. The negative space before is written
    // as 0 and not as -60.
    QVDocxParagraphProperties paragraph = defaultParagraph();
    paragraph.outlineLevel = 2;
    paragraph.numberingLevel = 1;
    paragraph.numberingId = 3;
    paragraph.spaceBefore = -3.0f;
    paragraph.spaceAfter = 6.0f;
    paragraph.lineSpacing = 14.0f;
    paragraph.setLineRule("auto");
    // The rule auto reaches the file only together with a reference size; without one the same
    // paragraph is written as exact, as the next test but one shows.
    paragraph.lineReferenceSize = 12.0f;
    paragraph.firstLineIndent = -18.0f;
    paragraph.leftIndent = 36.0f;
    paragraph.rightIndent = 10.0f;
    paragraph.justification = 3;
    QVDocxSectionProperties section = defaultSection();
    // This flag is what puts the section's element inside the paragraph, as its last child after
    // the mark.
    section.isSectionEnd = true;
    QVDocxTabStop tabs[2] = {{"none", "left", 36.0f}, {"none", "right", 72.5f}};
    // The two flags at the end switch the automatic spacing off: true writes the elements with a
    // value of 0, and false leaves them out.
    EXPECT_EQ(paragraphXML(paragraph, section, 2, tabs, true, true),
              "<w:pPr><w:numPr><w:ilvl w:val=\"1\"/><w:numId w:val=\"3\"/></w:numPr>"
              "<w:tabs><w:tab w:val=\"left\" w:pos=\"720\"/><w:tab w:val=\"right\" w:pos=\"1450\"/></w:tabs>"
              "<w:autoSpaceDE w:val=\"0\"/><w:autoSpaceDN w:val=\"0\"/>"
              "<w:spacing w:before=\"0\" w:after=\"120\" w:line=\"280\" w:lineRule=\"auto\"/>"
              "<w:ind w:firstLine=\"-360\" w:left=\"720\" w:right=\"200\"/><w:jc w:val=\"both\"/>"
              "<w:outlineLvl w:val=\"2\"/>" +
                  kDefaultRun + kDefaultSection + "</w:pPr>");
}

TEST(DocxParagraphProperties, LineRulesAndIndentEdges)
{
    // The expected strings close the indent element right after the left indent, which proves that
    // a negative right indent writes no attribute. For the rounding, 0.025 points are half a unit
    // and become 1, and -0.025 becomes -1. atLeast turns into exact even with a reference size
    // set.
    struct Case {
        const char* what;
        std::function<void(QVDocxParagraphProperties&)> change;
        const char* element;
    } cases[] = {
        {"auto without reference size",
         [](QVDocxParagraphProperties& p) { p.lineSpacing = 14.0f; p.setLineRule("auto"); },
         "<w:spacing w:before=\"0\" w:after=\"0\" w:line=\"280\" w:lineRule=\"exact\"/>"},
        {"atLeast is written exact",
         [](QVDocxParagraphProperties& p) { p.setLineRule("atLeast"); p.lineReferenceSize = 12.0f; },
         "w:line=\"240\" w:lineRule=\"exact\""},
        {"negative right indent", [](QVDocxParagraphProperties& p) { p.rightIndent = -5.0f; },
         "<w:ind w:firstLine=\"1\" w:left=\"0\"/>"},
        {"indents round half away from zero",
         [](QVDocxParagraphProperties& p) { p.firstLineIndent = 0.025f; p.leftIndent = -0.025f; },
         "<w:ind w:firstLine=\"1\" w:left=\"-1\"/>"},
        {"distribute", [](QVDocxParagraphProperties& p) { p.justification = 4; }, "<w:jc w:val=\"distribute\"/>"},
        {"centre", [](QVDocxParagraphProperties& p) { p.justification = 2; }, "<w:jc w:val=\"center\"/>"},
    };
    for (const Case& c : cases) {
        QVDocxParagraphProperties paragraph = defaultParagraph();
        c.change(paragraph);
        const std::string xml = paragraphXML(paragraph);
        EXPECT_NE(xml.find(c.element), std::string::npos) << c.what << ": " << xml;
    }
}

TEST(DocxSectionProperties, DefaultsAndPageSize)
{
    EXPECT_EQ(sectionXML(defaultSection()), kDefaultSection);

    // A page wider than high gets the orientation attribute, and width and height are written as
    // given, not swapped: 842 by 595 points give 16840 by 11900. The bottom margin of 9.5 would be
    // 190 in full and is written as 95.
    QVDocxSectionProperties landscape = defaultSection();
    landscape.breakType = 4;
    landscape.pageWidth = 842.0f;
    landscape.pageHeight = 595.0f;
    landscape.marginTop = 36.0f;
    landscape.marginRight = 18.0f;
    landscape.marginBottom = 9.5f;
    landscape.marginLeft = 72.0f;
    landscape.headerDistance = 1.0f;
    landscape.footerDistance = 2.0f;
    // The bottom margin keeps half of the page's blank foot: a reader whose
    // faces set the text a little longer takes the other half before it
    // breaks the page.
    EXPECT_EQ(sectionXML(landscape),
              "<w:sectPr><w:type w:val=\"nextPage\"/><w:pgSz w:w=\"16840\" w:h=\"11900\" w:orient=\"landscape\"/>"
              "<w:pgMar w:top=\"720\" w:right=\"360\" w:bottom=\"95\" w:left=\"1440\" w:header=\"20\" "
              "w:footer=\"40\" w:gutter=\"0\"/></w:sectPr>");

    QVDocxSectionProperties portrait = defaultSection();
    portrait.breakType = 0;
    portrait.pageWidth = 612.0f;
    portrait.pageHeight = 792.0f;
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // It shows that break type 0 writes no type element and that a portrait page has no
    // orientation.
    EXPECT_EQ(sectionXML(portrait).rfind("<w:sectPr><w:pgSz w:w=\"12240\" w:h=\"15840\"/><w:pgMar ", 0), 0u);

    QVDocxSectionProperties other = defaultSection();
    // A break type outside the known numbers still writes the element, with the value auto.
    other.breakType = 9;
    EXPECT_NE(sectionXML(other).find("<w:type w:val=\"auto\"/>"), std::string::npos);
}

TEST(DocxSectionProperties, PageBordersColumnsAndGrid)
{
    QVDocxSectionProperties section = defaultSection();
    section.hasPageBorders = 1;
    section.pageBorders.setNone();
    // Widths are in eighths of a point and cut off, not rounded: 0.3 gives 2 and, at the bottom,
    // 1.6 is 12.8 and gives 12. The distance from the page is limited to 31, so 40 does not get
    // through, and 4.3 loses its fraction. The unknown style 99 becomes none but keeps its width,
    // and the alpha of a border colour is not written.
    section.pageBorders.borders[QVDocxBorders::Top] = {2, 0.3f, {255, 0, 0, 255}, true, 40.0f};
    section.pageBorders.borders[QVDocxBorders::Left] = {99, 1.0f, {0, 0, 0, 0}, false, 0.0f};
    section.pageBorders.borders[QVDocxBorders::Bottom] = {15, 1.6f, {0, 128, 0, 255}, false, 4.3f};
    section.pageBorders.borders[QVDocxBorders::Right] = {26, 0.0f, {1, 2, 3, 4}, false, 2.0f};
    QVDocxColumn columns[2] = {{200.0f, 18.0f}, {250.0f, 0.0f}};
    section.columnCount = 2;
    section.columnSeparatorFlag = true;
    // The record holds only a pointer to the array, so the array has to live until the section is
    // written and must have as many entries as columnCount says. The second column has no space
    // after it and is written without that attribute.
    section.columns = columns;
    section.setDocGridType("lines");
    section.docGridLinePitch = 18.0f;
    EXPECT_EQ(sectionXML(section),
              "<w:sectPr><w:type w:val=\"continuous\"/><w:pgSz w:w=\"11560\" w:h=\"12800\"/>"
              "<w:pgMar w:top=\"1260\" w:right=\"0\" w:bottom=\"0\" w:left=\"0\" w:header=\"0\" w:footer=\"0\" "
              "w:gutter=\"0\"/>"
              "<w:pgBorders w:offsetFrom=\"page\">"
              "<w:top w:val=\"single\" w:sz=\"2\" w:space=\"31\" w:color=\"FF0000\" w:shadow=\"true\"/>"
              "<w:left w:val=\"none\" w:sz=\"8\" w:space=\"0\" w:color=\"000000\"/>"
              "<w:bottom w:val=\"double\" w:sz=\"12\" w:space=\"4\" w:color=\"008000\"/>"
              "<w:right w:val=\"thinThickThinSmallGap\" w:sz=\"0\" w:space=\"2\" w:color=\"010203\"/>"
              "</w:pgBorders>"
              "<w:cols w:sep=\"0\" w:num=\"2\" w:equalWidth=\"0\"><w:col w:w=\"4000\" w:space=\"360\"/>"
              "<w:col w:w=\"5000\"/></w:cols>"
              "<w:docGrid w:type=\"lines\" w:linePitch=\"360\"/></w:sectPr>");
}

TEST(DocxSectionProperties, ColumnCases)
{
    // A single column writes nothing, whatever its width and space. From two on, a set
    // equalColumnWidth selects the short form with one common space, written even when it is 0;
    // otherwise the columns are marked as unequal, and without an array no single column is
    // listed.
    struct Case {
        const char* what;
        std::function<void(QVDocxSectionProperties&)> change;
        const char* cols; // null: no cols element
    } cases[] = {
        {"one column", [](QVDocxSectionProperties& s) { s.columnSpace = 12.0f; s.equalColumnWidth = 100.0f; }, nullptr},
        {"equal with space",
         [](QVDocxSectionProperties& s) { s.columnCount = 3; s.equalColumnWidth = 150.0f; s.columnSpace = 12.0f; },
         "<w:cols w:num=\"3\" w:space=\"240\"/>"},
        {"equal without space",
         [](QVDocxSectionProperties& s) { s.columnCount = 2; s.equalColumnWidth = 150.0f; },
         "<w:cols w:num=\"2\" w:space=\"0\"/>"},
        {"unequal without an array", [](QVDocxSectionProperties& s) { s.columnCount = 2; },
         "<w:cols w:num=\"2\" w:equalWidth=\"0\"/>"},
    };
    for (const Case& c : cases) {
        QVDocxSectionProperties section = defaultSection();
        c.change(section);
        const std::string xml = sectionXML(section);
        // The closing tag is part of the search, so the columns must be the last child and hold
        // nothing beyond what is expected. That relies on the default section writing no document
        // grid.
        if (c.cols)
            EXPECT_NE(xml.find(std::string(c.cols) + "</w:sectPr>"), std::string::npos) << c.what << ": " << xml;
        else
            EXPECT_EQ(xml, kDefaultSection) << c.what;
    }
}

TEST(DocxSectionProperties, ClearKeepsTheBreakAndDefaultsResetIt)
{
    QVDocxSectionProperties section;
    // Starts from known zero bytes, so the values that survive clear() below can only be those set
    // here.
    std::memset(&section, 0, sizeof section);
    section.isSectionEnd = true;
    section.breakType = 4;
    section.hasPageBorders = 1;
    section.layoutMode = 2;
    section.pageWidth = 100.0f;
    section.columnCount = 3;
    section.setDocGridType("lines");
    section.clear();
    EXPECT_TRUE(section.isSectionEnd);
    EXPECT_EQ(section.breakType, 4);
    EXPECT_EQ(section.hasPageBorders, 1);
    EXPECT_EQ(section.layoutMode, 2);
    EXPECT_EQ(section.pageWidth, 0.0f);
    EXPECT_EQ(section.columnCount, 0u);
    EXPECT_STREQ(section.docGridType, "");
    // Clearing the section clears its borders too, and a cleared border has a width of 8, not 0.
    // setDefaults() further down brings it to 0.
    EXPECT_EQ(section.pageBorders.borders[QVDocxBorders::Top].width, 8.0f);

    // Unlike clear(), this also resets the fields that clear() leaves alone: the section end, the
    // break type, the border flag and the layout mode.
    section.setDefaults();
    EXPECT_FALSE(section.isSectionEnd);
    EXPECT_EQ(section.breakType, 1);
    EXPECT_EQ(section.columnCount, 1u);
    EXPECT_EQ(section.layoutMode, 0);
    EXPECT_EQ(section.hasPageBorders, 0);
    EXPECT_EQ(section.pageBorders.borders[QVDocxBorders::Top].width, 0.0f);
}

TEST(DocxBorders, Initialisers)
{
    QVDocxBorders borders;
    borders.setTableDefaults();
    // The loop relies on the edges from Top to InsideV being consecutive numbers. The two
    // diagonals lie outside that range and stay without a line.
    for (int i = QVDocxBorders::Top; i <= QVDocxBorders::InsideV; ++i) {
        EXPECT_EQ(borders.borders[i].style, 2);
        EXPECT_EQ(borders.borders[i].width, 1.0f);
    }
    EXPECT_EQ(borders.borders[QVDocxBorders::TopLeftToBottomRight].style, 0);
    EXPECT_EQ(borders.borders[QVDocxBorders::TopRightToBottomLeft].width, 0.0f);

    // Runs on the same record straight after the table defaults, so the inside edges show that the
    // old lines are taken away and not merely left unset.
    borders.setCellDefaults();
    EXPECT_EQ(borders.borders[QVDocxBorders::Right].style, 2);
    EXPECT_EQ(borders.borders[QVDocxBorders::InsideH].style, 0);
    EXPECT_EQ(borders.borders[QVDocxBorders::InsideV].width, 0.0f);

    borders.clear();
    for (const QVDocxBorder& border : borders.borders) {
        EXPECT_EQ(border.style, 0);
        EXPECT_EQ(border.width, 8.0f);
    }
}

namespace {

// The schema's order of the children of rPr (CT_RPr), pPr (CT_PPr) and
// sectPr (CT_SectPr) in WordprocessingML (ECMA-376 Part 1, transitional).
// Header and footer references share the first place of sectPr.
const std::vector<std::string> kRunSchemaOrder = {
    "rStyle", "rFonts", "b", "bCs", "i", "iCs", "caps", "smallCaps", "strike", "dstrike", "outline", "shadow",
    "emboss", "imprint", "noProof", "snapToGrid", "vanish", "webHidden", "color", "spacing", "w", "kern",
    "position", "sz", "szCs", "highlight", "u", "effect", "bdr", "shd", "fitText", "vertAlign", "rtl", "cs", "em",
    "lang", "eastAsianLayout", "specVanish", "oMath", "rPrChange"};
// The position in the list is the rank that expectSchemaOrder compares. Names stand without the w:
// prefix because childNames strips it.
const std::vector<std::string> kParagraphSchemaOrder = {
    "pStyle", "keepNext", "keepLines", "pageBreakBefore", "framePr", "widowControl", "numPr",
    "suppressLineNumbers", "pBdr", "shd", "tabs", "suppressAutoHyphens", "kinsoku", "wordWrap", "overflowPunct",
    "topLinePunct", "autoSpaceDE", "autoSpaceDN", "bidi", "adjustRightInd", "snapToGrid", "spacing", "ind",
    "contextualSpacing", "mirrorIndents", "suppressOverlap", "jc", "textDirection", "textAlignment",
    "textboxTightWrap", "outlineLvl", "divId", "cnfStyle", "rPr", "sectPr", "pPrChange"};
const std::vector<std::string> kSectionSchemaOrder = {
    "headerReference", "footnotePr", "endnotePr", "type", "pgSz", "pgMar", "paperSrc", "pgBorders", "lnNumType",
    "pgNumType", "cols", "formProt", "vAlign", "noEndnote", "titlePg", "textDirection", "bidi", "rtlGutter",
    "docGrid", "printerSettings", "sectPrChange"};

const std::vector<std::string>* schemaOrderOf(const std::string& element)
{
    if (element == "w:rPr")
        return &kRunSchemaOrder;
    if (element == "w:pPr")
        return &kParagraphSchemaOrder;
    if (element == "w:sectPr")
        return &kSectionSchemaOrder;
    // Null means that the element has no order to keep; expectSchemaOrder then skips the check but
    // still goes down into its children.
    return nullptr;
}

std::vector<std::string> childNames(const pugi::xml_node& node)
{
    std::vector<std::string> names;
    for (pugi::xml_node child : node.children()) {
        const std::string name = child.name();
        // Only the w: prefix is removed. A child with another prefix keeps it, is found in none of
        // the lists and is reported as unknown.
        names.push_back(name.rfind("w:", 0) == 0 ? name.substr(2) : name);
    }
    return names;
}

// Every rPr, pPr and sectPr at or below node has only children the schema
// knows, in its order.
void expectSchemaOrder(const pugi::xml_node& node, const std::string& what)
{
    if (const std::vector<std::string>* order = schemaOrderOf(node.name())) {
        // Starts below the first rank, so a child ranked 0 is accepted as the first.
        long last = -1;
        std::string previous;
        for (std::string name : childNames(node)) {
            // The name as written is kept for the messages, since the lookup may replace it on the
            // next lines.
            const std::string shown = name;
            if (name == "footerReference")
                name = "headerReference";
            const auto at = std::find(order->begin(), order->end(), name);
            // A fatal check, because the rank cannot be worked out from the end of the list. It
            // leaves only this call: the remaining children and everything below this node go
            // unchecked, while the callers carry on.
            ASSERT_NE(at, order->end()) << what << ": w:" << shown << " is no child of " << node.name();
            const long rank = at - order->begin();
            // Ranks must rise strictly, so an element written twice fails as well; only the
            // references may share a place. A colour (18) after a size (23), for example, is
            // reported.
            EXPECT_TRUE(rank > last || (rank == last && name == "headerReference"))
                << what << ": w:" << shown << " after w:" << previous << " in " << node.name();
            last = rank;
            previous = shown;
        }
    }
    for (pugi::xml_node child : node.children())
        expectSchemaOrder(child, what);
}

QVDocxRunProperties everyRunField()
{
    // Spacing must not be 0 and the scale must not be 100, or their elements would be missing.
    // serif and caps are set too, but the schema test expects no child for them.
    QVDocxRunProperties run = defaultRun();
    run.setFontName(0, "Georgia Bold Italic");
    run.bold = true;
    run.italic = true;
    run.serif = true;
    run.caps = true;
    run.size = 11.0f;
    run.sizeCs = 11.0f;
    run.color = {18, 52, 171, 255};
    run.highlighted = true;
    run.highlightColor = {255, 255, 0, 255};
    run.spacing = 0.5f;
    run.scale = 90.0f;
    run.underline = 2;
    run.strike = 1;
    run.vertAlign = 1;
    return run;
}

QVDocxSectionProperties everySectionField(QVDocxColumn* columns)
{
    QVDocxSectionProperties section = defaultSection();
    section.isSectionEnd = true;
    section.breakType = 4;
    section.pageWidth = 842.0f;
    section.pageHeight = 595.0f;
    section.marginRight = section.marginBottom = section.marginLeft = 36.0f;
    section.headerDistance = section.footerDistance = 18.0f;
    section.columnCount = 2;
    section.columnSeparatorFlag = true;
    // The caller keeps ownership of the array. It needs at least two entries and has to outlive
    // the returned record and its copies.
    section.columns = columns;
    section.setDocGridType("lines");
    section.docGridLinePitch = 12.0f;
    section.hasPageBorders = 1;
    section.pageBorders.setTableDefaults();
    return section;
}

} // namespace

// Every field switched on: each writer's element holds the children the
// fields ask for, and every rPr, pPr and sectPr (the paragraph's nested mark
// and section included) keeps the schema's order.
TEST(DocxPropertiesSchema, EveryFieldOnWritesChildrenInSchemaOrder)
{
    QVDocxRunProperties shaded = everyRunField();
    shaded.highlightColor = {250, 250, 0, 255}; // no named highlight: shading
    QVDocxColumn columns[2] = {{200.0f, 18.0f}, {250.0f, 0.0f}};
    const QVDocxSectionProperties section = everySectionField(columns);
    // The copy points to the same column array and differs only in the equal width and its space.
    QVDocxSectionProperties equalColumns = section;
    equalColumns.equalColumnWidth = 200.0f;
    equalColumns.columnSpace = 12.0f;
    QVDocxParagraphProperties paragraph = defaultParagraph();
    // A style name is set, yet the expected children further down hold no pStyle: the paragraph
    // writer does not write it.
    paragraph.setStyleName("Heading1");
    paragraph.markRunProperties = everyRunField();
    paragraph.spaceBefore = 6.0f;
    paragraph.spaceAfter = 3.0f;
    paragraph.lineSpacing = 14.0f;
    paragraph.setLineRule("auto");
    paragraph.lineReferenceSize = 12.0f;
    paragraph.firstLineIndent = 9.0f;
    paragraph.leftIndent = 18.0f;
    paragraph.rightIndent = 4.0f;
    paragraph.justification = 3;
    paragraph.outlineLevel = 1;
    paragraph.numberingLevel = 2;
    paragraph.numberingId = 5;
    const QVDocxTabStop tabs[2] = {{"none", "left", 36.0f}, {"none", "right", 300.0f}};

    const std::vector<std::string> runChildren = {"rFonts", "b", "bCs", "i", "strike", "noProof", "color",
                                                  "spacing", "w", "sz", "szCs", "highlight", "u", "vertAlign"};
    std::vector<std::string> shadedChildren = runChildren;
    // Replaced where it stands, although the schema puts shading after the underline. That does no
    // harm, since the lists are sorted before they are compared.
    std::replace(shadedChildren.begin(), shadedChildren.end(), std::string("highlight"), std::string("shd"));
    const std::vector<std::string> sectionChildren = {"type", "pgSz", "pgMar", "pgBorders", "cols", "docGrid"};
    struct Case {
        const char* what;
        std::string xml;
        std::vector<std::string> children; // of the outermost element, in any order
    } cases[] = {
        {"run with a named highlight", runXML(everyRunField()), runChildren},
        {"run with shading", runXML(shaded), shadedChildren},
        {"paragraph with its mark and section",
         written([&](QVXMLFileWriter* writer) {
             paragraph.writeDocx(writer, paragraph.markRunProperties, section, 2, tabs, true, true);
         }),
         {"numPr", "tabs", "autoSpaceDE", "autoSpaceDN", "spacing", "ind", "jc", "outlineLvl", "rPr", "sectPr"}},
        {"section with unequal columns", sectionXML(section), sectionChildren},
        {"section with equal columns", sectionXML(equalColumns), sectionChildren},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The bytes have no namespace declaration, but pugixml does not resolve prefixes and loads
        // them all the same.
        pugi::xml_document document;
        ASSERT_TRUE(document.load_string(c.xml.c_str())) << c.xml;
        const pugi::xml_node root = document.document_element();
        std::vector<std::string> children = childNames(root);
        std::vector<std::string> expected = c.children;
        // Both lists are sorted, so this comparison finds missing, extra and repeated children but
        // says nothing about order. The check below goes back to the document's nodes, which still
        // have the order in which they were written.
        std::sort(children.begin(), children.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(children, expected) << c.xml;
        expectSchemaOrder(root, c.what);
    }
}
