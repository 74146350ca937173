// Text runs and their operations: word joining along a line, trailing-space
// splitting, fitting to an installed font, and the WordprocessingML and
// plain-text output of runs, tabs and section breaks. Text is measured with
// a fixed set of metrics, so nothing depends on the machine's fonts, except
// where the machine's metric twins of standard faces are the point.
#include "convert/CairoPdf.h"
#include "foundation/QVArray.h"
#include "foundation/QVObject.h"
#include "foundation/QVString.h"
#include "foundation/QVTextFileWriter.h"
#include "foundation/QVXMLFileWriter.h"
#include "layout/runs/QVDocxFontMetrics.h"
#include "layout/runs/QVDocxRun.h"
#include "pdf/QVInstalledFonts.h"
#include "word/QVDocxNamespaces.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>

using namespace qv;

namespace {

// "FakeSans" is installed: every character is half the size wide, bold a
// tenth wider. Nothing else is installed.
class FixedMetrics : public QVDocxFontMetrics {
public:
    bool isFontInstalled(const QVString* name, bool) override
    {
        return name && name->bytes && installed.count(name->bytes) > 0;
    }
    float widthOfString(const QVString* name, float size, bool bold, const QVString* text) override
    {
        if (!isFontInstalled(name, false) || !text || size < 1.0f)
            return 0.0f;
        return static_cast<float>(text->characterLength()) * size * 0.5f * (bold ? 1.1f : 1.0f);
    }
    std::set<std::string> installed{"FakeSans"};
};

class RunTest : public ::testing::Test {
protected:
    void SetUp() override { qv_setDocxFontMetrics(std::make_shared<FixedMetrics>()); }
    void TearDown() override { qv_setDocxFontMetrics(nullptr); }
    QVAutoreleaseScope pool;
};

// A run on a horizontal baseline: glyph box from baseline - 0.8 size to
// baseline + 0.2 size.
QVDocxRunText* makeRun(const char* text, float left, float width, float baseline, float size = 10.0f,
                       int32_t order = 0, float pdfSpace = 3.0f)
{
    auto* run = new QVDocxRunText();
    run->setText(QVString::stringWithCString(text));
    run->runProperties.size = size;
    run->runProperties.sizeCs = size;
    run->order = order;
    run->width = width;
    run->spaceWidth = pdfSpace;
    run->pdfSpaceWidth = pdfSpace;
    QVTextBoxGeometry& g = run->geometry;
    g.frame = QVRect{left, baseline - size * 0.8f, width, size};
    run->setTopY(baseline - size * 0.8f);
    run->setBaselineY(baseline);
    run->setBottomY(baseline + size * 0.2f);
    run->setLeftX(left);
    run->setRightX(left + width);
    g.sideLengths = QVSize{size, size};
    run->autorelease();
    return run;
}

QVArray* arrayOf(std::initializer_list<QVObject*> items)
{
    auto* array = new QVArray();
    for (QVObject* item : items)
        array->addObject(item);
    array->autorelease();
    return array;
}

std::string textOf(const QVArray* runs)
{
    std::string result;
    for (int32_t i = 0; i < runs->count(); ++i) {
        const QVString* t = static_cast<QVDocxRunText*>(runs->objectAtIndex(i))->text;
        result += std::string(t->bytes ? t->bytes : "", static_cast<size_t>(t->length)) + "|";
    }
    return result;
}

std::string writtenXML(const std::function<void(QVXMLFileWriter*)>& write)
{
    qvtest::ScratchFolder folder;
    const std::string path = folder.file("part.xml");
    {
        QVAutoreleaseScope inner;
        auto* writer = new QVXMLFileWriter(QVString::stringWithCString(path.c_str()), false);
        qv_declareDocxNamespaces(writer);
        writer->pushNamespaceScope();
        write(writer);
        EXPECT_TRUE(writer->endDocument());
        writer->release();
    }
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string writtenText(const std::function<void(QVTextFileWriter*)>& write)
{
    qvtest::ScratchFolder folder;
    const std::string path = folder.file("part.txt");
    {
        QVAutoreleaseScope inner;
        auto* writer = new QVTextFileWriter(QVString::stringWithCString(path.c_str()), false);
        write(writer);
        EXPECT_TRUE(writer->close());
        writer->release();
    }
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string between(const std::string& text, const std::string& from, const std::string& to)
{
    const size_t a = text.find(from);
    const size_t b = text.find(to, a == std::string::npos ? 0 : a);
    if (a == std::string::npos || b == std::string::npos)
        return {};
    return text.substr(a + from.size(), b - a - from.size());
}

TEST_F(RunTest, JoinLineRunsKeepsOneRunAndFollowsAWrappedLine)
{
    QVDocxRunText* only = makeRun("Solo", 10, 20, 100);
    QVArray* single = QVDocxRunText::joinLineRuns(arrayOf({only}));
    ASSERT_EQ(single->count(), 1);
    EXPECT_EQ(single->objectAtIndex(0), only);
    single->release();
    EXPECT_EQ(QVDocxRunText::joinLineRuns(nullptr), nullptr);

    // Two points lower, next in text order, within 1.62 em: same line.
    QVDocxRunText* a = makeRun("wrapped", 10, 30, 100);
    QVDocxRunText* b = makeRun("on", 40, 10, 102);
    a->textIndex = 4;
    b->textIndex = 5;
    QVArray* joined = QVDocxRunText::joinLineRuns(arrayOf({a, b}));
    EXPECT_EQ(joined->count(), 2);
    joined->release();

    // Not the next text index: the line ends at the first run.
    b->textIndex = 9;
    QVArray* cut = QVDocxRunText::joinLineRuns(arrayOf({a, b}));
    EXPECT_EQ(cut->count(), 1);
    cut->release();
}

TEST_F(RunTest, JoinLineRunsBooksGapsAsSpacingOrWordSpaces)
{
    // A gap of 0.2 with spaces 3 wide belongs to a word: half to each run.
    QVDocxRunText* a = makeRun("Hel", 10, 15, 100);
    QVDocxRunText* b = makeRun("lo", 25.2f, 10, 100);
    QVArray* word = QVDocxRunText::joinLineRuns(arrayOf({a, b}));
    EXPECT_EQ(word->count(), 2);
    EXPECT_NEAR(a->extraSpacing, 0.1f, 1e-5);
    EXPECT_NEAR(b->extraSpacing, 0.1f, 1e-5);
    word->release();

    // A gap of 2 and no spaces at the edges: one space appended to a run of
    // one position, its width taken from the booked gap.
    QVDocxRunText* c = makeRun("one", 10, 15, 100);
    QVDocxRunText* d = makeRun("two", 27, 15, 100);
    QVArray* appended = QVDocxRunText::joinLineRuns(arrayOf({c, d}));
    EXPECT_EQ(textOf(appended), "one |two|");
    EXPECT_NEAR(c->extraSpacing, 2.0f - 3.0f, 1e-5);
    EXPECT_NEAR(c->width, 18.0f, 1e-5);
    EXPECT_NEAR(c->rightX(), 28.0f, 1e-5);
    appended->release();

    // The same gap after a merged run: a space run goes in between.
    QVDocxRunText* e = makeRun("merged", 10, 30, 100, 10, 3);
    e->orderSpan = 2;
    QVDocxRunText* f = makeRun("next", 42, 20, 100, 10, 5);
    QVArray* inserted = QVDocxRunText::joinLineRuns(arrayOf({e, f}));
    ASSERT_EQ(inserted->count(), 3);
    EXPECT_EQ(textOf(inserted), "merged| |next|");
    auto* space = static_cast<QVDocxRunText*>(inserted->objectAtIndex(1));
    EXPECT_EQ(space->order, 5);
    EXPECT_NEAR(space->extraSpacing, 2.0f - 3.0f, 1e-5);
    EXPECT_NEAR(space->leftX(), 40.0f, 1e-5);
    inserted->release();

    // Overlapping more than three quarters of the previous run ends the line.
    QVDocxRunText* g = makeRun("over", 10, 20, 100);
    QVDocxRunText* h = makeRun("printed", 12, 20, 100);
    QVArray* stopped = QVDocxRunText::joinLineRuns(arrayOf({g, h}));
    EXPECT_EQ(stopped->count(), 1);
    stopped->release();

    // A gap of one and a half spaces or more ends the line too.
    QVDocxRunText* i = makeRun("far", 10, 15, 100);
    QVDocxRunText* j = makeRun("away", 30, 15, 100);
    QVArray* far = QVDocxRunText::joinLineRuns(arrayOf({i, j}));
    EXPECT_EQ(far->count(), 1);
    far->release();
}

TEST_F(RunTest, SplitTrailingSpace)
{
    bool stripped = true;
    QVDocxRunText* single = makeRun("word ", 10, 25, 100);
    EXPECT_EQ(single->splitTrailingSpace(&stripped), nullptr);

    // One word and a trailing space: the space is stripped and the new run
    // takes its position.
    QVDocxRunText* merged = makeRun("word ", 10, 25, 100, 10, 7);
    merged->orderSpan = 2;
    merged->widthAdjust = 1.0f;
    QVDocxRunText* space = merged->splitTrailingSpace(&stripped);
    ASSERT_NE(space, nullptr);
    EXPECT_TRUE(stripped);
    EXPECT_STREQ(merged->text->bytes, "word");
    EXPECT_FALSE(merged->endsWithSpace);
    EXPECT_EQ(merged->orderSpan, 1);
    EXPECT_NEAR(merged->width, 22.0f, 1e-5);
    EXPECT_NEAR(merged->widthAdjust, 0.8f, 1e-5);
    EXPECT_NEAR(merged->rightX(), 32.0f, 1e-5);
    EXPECT_EQ(space->order, 8);
    EXPECT_EQ(space->firstOrder, 8);
    EXPECT_STREQ(space->text->bytes, " ");
    EXPECT_NEAR(space->leftX(), 32.0f, 1e-5);
    EXPECT_NEAR(space->rightX(), 35.0f, 1e-5);
    EXPECT_NEAR(space->geometry.frame.size.width, 3.0f, 1e-5);
    space->release();

    // Two words and a trailing space: the first white space is not the
    // last character, so nothing is stripped, but a space run still comes.
    QVDocxRunText* twoWords = makeRun("two words ", 10, 50, 100, 10, 1);
    twoWords->orderSpan = 3;
    QVDocxRunText* extra = twoWords->splitTrailingSpace(&stripped);
    ASSERT_NE(extra, nullptr);
    EXPECT_FALSE(stripped);
    EXPECT_STREQ(twoWords->text->bytes, "two words ");
    EXPECT_EQ(extra->order, 4);
    extra->release();
}

TEST_F(RunTest, FitToInstalledFontRoundsToHalfPointsAndMeasures)
{
    // Not installed: the PDF's width scaled to the rounded size.
    QVDocxRunText* unknown = makeRun("abc", 10, 20.6f, 100, 10.3f);
    unknown->runProperties.setFontName(0, "NoSuchFont");
    unknown->runProperties.setFontName(4, "NoSuchFont");
    unknown->fitToInstalledFont();
    EXPECT_FLOAT_EQ(unknown->runProperties.size, 10.5f);
    EXPECT_FLOAT_EQ(unknown->runProperties.sizeCs, 10.5f);
    EXPECT_NEAR(unknown->width, 20.6f * 10.5f / 10.3f, 1e-4);
    EXPECT_NEAR(unknown->spaceWidth, 3.0f * 10.5f / 10.3f, 1e-4);
    EXPECT_NEAR(unknown->runProperties.spacing, 20.6f - unknown->width, 1e-4);

    // Installed under slot 0: the measured width, and its space width.
    QVDocxRunText* known = makeRun("abcd", 10, 21, 100, 10.0f);
    known->runProperties.setFontName(0, "FakeSans");
    known->fitToInstalledFont();
    EXPECT_FLOAT_EQ(known->width, 20.0f);
    EXPECT_FLOAT_EQ(known->spaceWidth, 5.0f);
    EXPECT_FLOAT_EQ(known->pdfSpaceWidth, 3.0f);
    EXPECT_FLOAT_EQ(known->runProperties.spacing, 1.0f);

    // Installed under the alternative name: it moves into slots 0 to 3; caps
    // turn the text upper case.
    QVDocxRunText* alternative = makeRun("abcd", 10, 20, 100, 12.0f);
    alternative->runProperties.setFontName(0, "Embedded+Subset");
    alternative->runProperties.setFontName(4, "FakeSans");
    alternative->runProperties.caps = true;
    alternative->runProperties.bold = true;
    alternative->fitToInstalledFont();
    EXPECT_STREQ(alternative->runProperties.fontNames[0], "FakeSans");
    EXPECT_STREQ(alternative->text->bytes, "ABCD");
    EXPECT_NEAR(alternative->width, 4 * 6.0f * 1.1f, 1e-4);

    // A PDF space width below 0.1 takes the measured one.
    QVDocxRunText* noSpace = makeRun("x", 10, 5, 100, 10.0f, 0, 0.0f);
    noSpace->runProperties.setFontName(0, "FakeSans");
    noSpace->fitToInstalledFont();
    EXPECT_FLOAT_EQ(noSpace->pdfSpaceWidth, 5.0f);
}

TEST_F(RunTest, StandardFaceKeepsItsNameAndIsMeasuredInItsMetricTwin)
{
    // The machine's own fonts: Cambria is not installed, Caladea (its metric
    // twin, from the install script) is.
    qv_setDocxFontMetrics(nullptr);
    QVString cambria(-1, "Cambria"), caladea(-1, "Caladea"), hello(-1, "Hello");
    if (SystemFont_IsFontNameExist(&cambria, true) || !SystemFont_IsFontNameExist(&caladea, true))
        GTEST_SKIP() << "needs Caladea without Cambria";
    QVDocxRunText* run = makeRun("Hello", 10, 40, 100, 12.0f);
    run->runProperties.setFontName(0, "Cambria");
    run->runProperties.setFontName(4, "BCDFEE+Cambria-Bold");
    run->runProperties.bold = true;
    run->fitToInstalledFont();
    EXPECT_STREQ(run->runProperties.fontNames[0], "Cambria");
    EXPECT_FLOAT_EQ(run->width, SystemFont_GetFontWidthForString(&caladea, 12.0f, true, &hello));
    EXPECT_GT(run->width, SystemFont_GetFontWidthForString(&caladea, 12.0f, false, &hello));
}

TEST_F(RunTest, RunArraysRenumberAndGroup)
{
    QVDocxRunText* a = makeRun("a", 10, 5, 100, 10, 7);
    QVDocxRunText* b = makeRun("b", 20, 5, 100.5f, 10, 3);
    QVDocxRunText* c = makeRun("c", 30, 5, 120, 10, 5);
    QVArray* runs = arrayOf({a, b, c});
    QVDocxRun::renumberRuns(runs);
    EXPECT_EQ(runs->objectAtIndex(0), b);
    EXPECT_EQ(b->order, 0);
    EXPECT_EQ(c->order, 1);
    EXPECT_EQ(a->order, 2);
    EXPECT_EQ(a->firstOrder, 2);
    QVDocxRunText::renumberTextRuns(runs);
    EXPECT_EQ(a->textIndex, 2);

    QVArray* first = QVDocxRunText::runsOnFirstBaseline(arrayOf({a, b, c}));
    EXPECT_EQ(first->count(), 2);
    first->release();
    const QVRect all = QVDocxRunText::unionFrame(arrayOf({a, c}));
    EXPECT_FLOAT_EQ(all.origin.x, 10.0f);
    EXPECT_FLOAT_EQ(all.size.width, 25.0f);

    a->fromAnnotation = b->fromAnnotation = c->fromAnnotation = true;
    QVArray* annotations = arrayOf({a, b, c});
    QVArray* groups = QVDocxRunText::groupAnnotationRuns(annotations);
    ASSERT_EQ(groups->count(), 1);
    EXPECT_EQ(static_cast<QVArray*>(groups->objectAtIndex(0))->count(), 3);
    EXPECT_EQ(annotations->count(), 0);
    groups->release();
}

TEST_F(RunTest, TextRunWritesWordprocessingMLAndPlainText)
{
    QVDocxRunText* run = makeRun("a<b & c", 10, 30, 100);
    run->extraSpacing = 7.0f;
    const std::string xml = writtenXML([&](QVXMLFileWriter* w) { run->writeDocx(w); });
    EXPECT_NE(xml.find("<w:r><w:rPr>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<w:spacing w:val=\"20\"/>"), std::string::npos) << xml; // 1 pt per character
    EXPECT_NE(xml.find("<w:t>a&lt;b &amp; c</w:t></w:r>"), std::string::npos) << xml;
    EXPECT_EQ(writtenText([&](QVTextFileWriter* w) { run->writeText(w, 0); }), "a<b & c");

    // Bytes that are not well-formed UTF-8 or that XML forbids never reach
    // the file.
    QVDocxRunText* bad = makeRun("", 10, 30, 100);
    bad->setText(QVString::stringWithCString("ok\x01\x0b\xff\xc3(end"));
    const std::string cleaned = writtenXML([&](QVXMLFileWriter* w) { bad->writeDocx(w); });
    EXPECT_EQ(between(cleaned, "<w:t>", "</w:t>"), "ok(end");

    // A run without text writes nothing.
    QVDocxRunText* empty = makeRun("", 10, 0, 100);
    qv_release(empty->text);
    empty->text = nullptr;
    EXPECT_EQ(writtenXML([&](QVXMLFileWriter* w) { empty->writeDocx(w); }), "");
}

// Letters of words drawn together so far that they touch are a measure
// gone wrong, not the page: their spacing stops at a tenth of an em. Glyphs
// of a formula drawn over each other (a tilde over a letter) keep theirs.
TEST_F(RunTest, WordsAreNeverSqueezedUntilTheirLettersTouch)
{
    struct Case {
        const char* text;
        float extraSpacing;
        const char* spacing;  // w:spacing, twentieths of a point
    };
    const Case cases[] = {
        {"A note on the setting", -54.6f, "-20"},  // -2.6 pt a letter, held at 1 pt (10 pt size)
        {"Chapitre", -4.0f, "-10"},                // within the bound
        {"\xe2\x88\xbc==", -6.0f, "-40"},          // a formula's glyphs over each other
        {"x\xcc\x83", -4.0f, "-40"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        QVDocxRunText* run = makeRun(c.text, 10, 100, 100);
        run->extraSpacing = c.extraSpacing;
        const std::string xml = writtenXML([&](QVXMLFileWriter* w) { run->writeDocx(w); });
        EXPECT_NE(xml.find(std::string("<w:spacing w:val=\"") + c.spacing + "\"/>"), std::string::npos) << xml;
    }
}

TEST_F(RunTest, OCRRunsBreakLinesAndShrinkForNegativeSpacing)
{
    QVDocxRunText* run = makeRun("", 10, 30, 100, 8.0f);
    run->setText(QVString::stringWithCString("A\n\nB"));
    run->isOCR = true;
    run->extraSpacing = -9.0f; // -3 per character: 8 - 3 = 5, held at 6
    const std::string xml = writtenXML([&](QVXMLFileWriter* w) { run->writeDocx(w); });
    const std::string rPr = "<w:rPr>" + between(xml, "<w:rPr>", "</w:rPr>") + "</w:rPr>";
    EXPECT_NE(rPr.find("<w:sz w:val=\"12\"/>"), std::string::npos) << xml;
    EXPECT_EQ(rPr.find("w:spacing"), std::string::npos) << xml;
    EXPECT_EQ(xml, "<w:r>" + rPr + "<w:t>A</w:t></w:r><w:r><w:br/></w:r><w:r>" + rPr + "<w:t>B</w:t></w:r>");
}

TEST_F(RunTest, TabsAndSectionBreaks)
{
    auto* tab = new QVDocxRunTab();
    tab->position = 72.0f;
    EXPECT_EQ(writtenXML([&](QVXMLFileWriter* w) { tab->writeTabStop(w); }),
              "<w:tab w:val=\"left\" w:pos=\"1440\"/>");
    const std::string tabRun = writtenXML([&](QVXMLFileWriter* w) { tab->writeDocx(w); });
    EXPECT_EQ(tabRun.substr(0, 12), "<w:r><w:rPr>");
    EXPECT_NE(tabRun.find("</w:rPr><w:tab/></w:r>"), std::string::npos) << tabRun;
    EXPECT_EQ(writtenText([&](QVTextFileWriter* w) { tab->writeText(w, 0); }), " ");
    tab->release();

    auto* bare = new QVDocxProperty();
    bare->kind = QVDocxProperty::kSectionProperties;
    const std::string sect = writtenXML([&](QVXMLFileWriter* w) { bare->writeDocx(w); });
    EXPECT_EQ(sect.substr(0, 9), "<w:sectPr") << sect;
    EXPECT_EQ(writtenText([&](QVTextFileWriter* w) { bare->writeText(w, 0); }), "\n");
    bare->kind = QVDocxProperty::kParagraphWithSectionProperties;
    bare->sectionProperties.isSectionEnd = true;
    const std::string paragraph = writtenXML([&](QVXMLFileWriter* w) { bare->writeDocx(w); });
    EXPECT_EQ(paragraph.substr(0, 11), "<w:p><w:pPr") << paragraph;
    EXPECT_NE(paragraph.find("<w:sectPr"), std::string::npos) << paragraph;
    EXPECT_EQ(writtenText([&](QVTextFileWriter* w) { bare->writeText(w, 0); }), "\n\n");
    bare->kind = 3;
    EXPECT_EQ(writtenXML([&](QVXMLFileWriter* w) { bare->writeDocx(w); }), "");
    bare->release();

    QVDocxSeparator* separator = QVDocxSeparator::separatorWithKind(2);
    auto* copied = static_cast<QVDocxSeparator*>(separator->copy());
    EXPECT_EQ(copied->kind, 2);
    EXPECT_STREQ(copied->className(), "QVDocxSeparator");
    EXPECT_EQ(writtenXML([&](QVXMLFileWriter* w) { copied->writeDocx(w); }), "");
    copied->release();
    separator->release();
}

} // namespace
