// Styles, shared strings and the rich-text runs they write: column names,
// font and cell-format registration, the alignment of a column's cells, and
// the `si` entries of xl/sharedStrings.xml (indexes, order, escaping).
#include "ExcelTestSupport.h"

#include "excel/QVExcelSharedStrings.h"
#include "excel/QVExcelStyle.h"
#include "foundation/QVXMLFileWriter.h"

#include <gtest/gtest.h>

#include <iterator>
#include <map>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace {

using exceltest::makeRun;

TEST(ExcelColumnLetters, AreBijectiveBase26)
{
    // Each pair straddles a carry. There is no zero digit, so 26 is Z and 27 starts again at AA.
    // Likewise 702 = 26 * 26 + 26 is ZZ, the last two-letter name, and 703 is AAA.
    const std::map<int32_t, std::string> cases = {{1, "A"},   {26, "Z"},  {27, "AA"}, {52, "AZ"},
                                                  {53, "BA"}, {702, "ZZ"}, {703, "AAA"}};
    // The returned strings are not released here, so the pool has to outlive the loop that reads
    // their bytes.
    qv::QVAutoreleaseScope pool;
    for (const auto& [n, letters] : cases)
        EXPECT_STREQ(qv::qv_excelColumnLetters(n)->bytes, letters.c_str()) << n;
}

TEST(ExcelStyleFonts, EqualWithinATenthOfAPointAndByStyle)
{
    qv::QVExcelStyle style;
    auto font = [](double size, bool italic) {
        auto* f = new qv::QVExcelStyleFont();
        f->record.size = size;
        f->record.italic = italic;
        return f;
    };
    // b is 0.05 points smaller than a and otherwise equal, so both resolve to the default font at
    // index 0. c has a's size but is italic, which is enough to make it a new entry at index 1.
    qv::QVExcelStyleFont* a = font(12.0, false);
    qv::QVExcelStyleFont* b = font(11.95, false);
    qv::QVExcelStyleFont* c = font(12.0, true);
    // The registry starts with the default font (12-point black Arial).
    EXPECT_EQ(style.fontIndexForFont(a), 0);
    EXPECT_EQ(style.fontIndexForFont(b), 0);
    EXPECT_EQ(style.fontIndexForFont(c), 1);
    for (auto* f : {a, b, c})
        f->release();
}

// A new document already holds one cell format at index 0, so the first format registered for an
// item gets index 1. Asking again with the same alignment must return that index instead of adding
// another format, while a different alignment must give a different one.
TEST(ExcelStyleCellFormats, TextCellsUseFormat49AndFindEqualAlignments)
{
    exceltest::ExcelOptions options;
    exceltest::ExcelFixture fixture;
    qv::QVExcelStyle& style = *fixture.document->style;
    auto* item = new qv::QVExcelStringItem();
    item->runTextArray = new qv::QVArray();
    qv::QVExcelRunText* run = makeRun("x", 0, 10, 0, 4.0f);
    item->runTextArray->addObject(run);
    // The second argument is the horizontal alignment code. 2 is right, as the attribute checked
    // below shows, and 0 is left.
    const int32_t right = style.xfIndexForStringItem(item, 2);
    EXPECT_EQ(right, 1);
    EXPECT_EQ(style.xfIndexForStringItem(item, 2), right);
    EXPECT_NE(style.xfIndexForStringItem(item, 0), right);
    auto* xf = static_cast<qv::QVExcelStyleXf*>(style.cellXfs->objectAtIndex(right));
    EXPECT_EQ(xf->numFmtId, 49);
    EXPECT_STREQ(xf->alignment.horizontal, "right");
    run->release();
    item->release();
}

// The bytes the run writes inside an `si` element.
std::string runXML(qv::QVExcelRunText* run, bool trimLeading, bool trimTrailing)
{
    qvtest::ScratchFolder folder;
    qv::QVAutoreleaseScope pool;
    auto* writer = new qv::QVXMLFileWriter(qv::QVString::stringWithCString(folder.file("r.xml").c_str()), false);
    // The run writes only its own markup, so the helper supplies the enclosing element. A run that
    // writes nothing therefore shows up as an empty si element, which the trimming checks rely on.
    writer->startElement("si");
    run->writeRunXML(writer, trimLeading, trimTrailing);
    writer->endElement();
    writer->endDocument();
    // The document is ended and the writer released before the file is read back, so that the
    // comparison sees the complete output. The read also has to happen while the scratch folder is
    // still in scope.
    writer->release();
    return qvtest::readFile(folder.file("r.xml"));
}

// Colour channels are scaled by 255 and truncated: 0.5 gives 127.5, written as 7f, where rounding
// would give 80. The alpha byte in front is FF. The size is worked out when the run is written, so
// the same 5-point run comes out as 6 under the default options and as 10 once formatStyle is 1.
TEST(ExcelRunXML, SizeColourAndTrimming)
{
    exceltest::ExcelOptions options;
    qv::QVExcelRunText* small = makeRun("Tiny", 0, 10, 0);
    small->property->fontSize = 5.0;
    small->property->color->red = 1.0f;
    small->property->color->green = 0.5f;
    small->property->color->blue = 0.0f;
    EXPECT_EQ(runXML(small, true, true),
              "<si><r><rPr><sz val=\"6\"/><color rgb=\"FFff7f00\"/><rFont val=\"Arial\"/></rPr>"
              "<t xml:space=\"preserve\">Tiny</t></r></si>");
    options.options.formatStyle = 1;
    // The writer is not handed the options object, so a changed field takes effect only after
    // apply().
    options.apply();
    EXPECT_NE(runXML(small, true, true).find("<sz val=\"10\"/>"), std::string::npos);

    // In a run of blanks, trimming from either end removes everything, and then no r element is
    // written at all. With both flags off the three blanks are kept, and xml:space="preserve"
    // stops a reader from dropping them.
    qv::QVExcelRunText* blanks = makeRun("   ", 0, 10, 0);
    EXPECT_EQ(runXML(blanks, true, false), "<si/>");
    EXPECT_EQ(runXML(blanks, false, true), "<si/>");
    EXPECT_NE(runXML(blanks, false, false).find("<t xml:space=\"preserve\">   </t>"), std::string::npos);
    small->release();
    blanks->release();
}

TEST(ExcelEscapedText, ControlCharactersAndLiteralEscapes)
{
    // The literal is split because a hex escape takes every hex digit that follows, and b would be
    // read as part of it. The length of 5 counts a, the control character, b, the tab and c. The
    // tab is legal in XML and passes through unchanged.
    EXPECT_EQ(qv::qv_excelEscapedText("a\x01" "b\tc", 5), "a_x0001_b\tc");
    // Text that already looks like an escape has its first underscore escaped, as _x005F_.
    // Otherwise a spreadsheet reader would decode _x0041_ to the letter A. The incomplete _x00
    // below cannot be taken for an escape and stays as it is.
    EXPECT_EQ(qv::qv_excelEscapedText("_x0041_", 7), "_x005F_x0041_");
    EXPECT_EQ(qv::qv_excelEscapedText("_x00", 4), "_x00");
}

// The `si` entries of the part, as written.
std::vector<std::string> sharedStringEntries(const std::string& xml)
{
    std::vector<std::string> entries;
    // The lazy group stops at the first closing tag, so that neighbouring entries are not merged.
    // An empty si element matches the second alternative and yields an empty string, which keeps
    // positions in the vector equal to shared string indexes.
    const std::regex si("<si>(.*?)</si>|<si/>");
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), si); it != std::sregex_iterator(); ++it)
        entries.push_back((*it)[1]);
    return entries;
}

// Takes over the caller's reference to each run: the array keeps its own, and the one from makeRun
// is dropped here. Callers release only the returned item.
qv::QVExcelStringItem* itemOf(std::initializer_list<qv::QVExcelRunText*> runs)
{
    auto* item = new qv::QVExcelStringItem();
    item->runTextArray = new qv::QVArray();
    for (qv::QVExcelRunText* r : runs) {
        item->runTextArray->addObject(r);
        r->release();
    }
    return item;
}

// Two items with the same text get separate indexes, 0 and 1, so equal strings are not merged. In
// the third item the gap from 20 to 23 puts a blank in front of "apart", while the gap from 50 to
// 50.5 adds none. Empty text still takes up an entry, or the indexes after it would shift. In the
// last item the control character is escaped and the byte that is not valid UTF-8 is dropped.
TEST(ExcelSharedStrings, EntriesInIndexOrderWithBlanksBetweenDistantRuns)
{
    exceltest::ExcelOptions options;
    exceltest::ExcelFixture fixture;
    qv::QVExcelSharedStrings* strings = fixture.document->sharedStrings;
    qv::QVExcelStringItem* items[] = {
        itemOf({makeRun("same", 0, 20, 0)}),
        itemOf({makeRun("same", 0, 20, 20)}),
        itemOf({makeRun("far", 0, 20, 0), makeRun("apart", 23, 50, 0), makeRun("touching", 50.5f, 80, 0)}),
        itemOf({makeRun("", 0, 0, 0)}),
        itemOf({makeRun("bad\x01" "ctl\xff", 0, 20, 0)}),
    };
    // The index is handed out on appending, before the entry is written, so a cell can refer to
    // its string straight away.
    for (int32_t i = 0; i < 5; ++i)
        EXPECT_EQ(strings->appendPendingItems(items[i]), i);
    // The result tells whether there was anything to write: the first call empties the pending
    // list and the second finds nothing.
    EXPECT_TRUE(strings->flushPendingItems());
    EXPECT_FALSE(strings->flushPendingItems());
    EXPECT_TRUE(strings->closeWriter());
    for (auto* item : items)
        item->release();

    const std::string xml = qvtest::readFile(fixture.document->workFolder->bytes + std::string("/xl/sharedStrings.xml"));
    // rfind with position 0 can match only at the start, so this checks that the part begins with
    // the UTF-8 byte order mark followed directly by the XML declaration.
    ASSERT_EQ(xml.rfind("\xEF\xBB\xBF<?xml", 0), 0u);
    const std::vector<std::string> entries = sharedStringEntries(xml);
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_NE(entries[0].find(">same</t>"), std::string::npos);
    EXPECT_NE(entries[1].find(">same</t>"), std::string::npos);
    EXPECT_NE(entries[2].find(">far</t>"), std::string::npos);
    EXPECT_NE(entries[2].find("> apart</t>"), std::string::npos);
    EXPECT_NE(entries[2].find(">touching</t>"), std::string::npos);
    EXPECT_EQ(entries[3], "<t/>");
    EXPECT_NE(entries[4].find(">bad_x0001_ctl</t>"), std::string::npos);
}

// Runs drawn over each other by a kern on one baseline are pieces of one
// word and join without a blank ("BIB" "TEX", "8.4." "1"); a signed figure
// drawn over the figure before it is a value of its own ("−15" "−20",
// a plot's crowded tick labels).
TEST(ExcelCellText, RunsDrawnOverEachOtherJoinUnlessTheyAreTwoFigures)
{
    exceltest::ExcelOptions options;
    // The overlaps are close to each other, 12.2 - 10.9 = 1.3 for the first pair and 15.0 - 13.8 =
    // 1.2 for "BIB" and "TEX", so distance alone cannot decide. The text does: a second figure
    // with its own sign, either U+2212 or a plain hyphen, starts a new value, while the unsigned
    // "1" continues "8.4.".
    const struct {
        const char* first;
        float firstRight;
        const char* second;
        float secondLeft;
        const char* text;
    } cases[] = {
        {"\u221215", 12.2f, "\u221220", 10.9f, "\u221215 \u221220"},
        {"-7", 8.8f, "-12", 7.2f, "-7 -12"},
        {"BIB", 15.0f, "TEX", 13.8f, "BIBTEX"},
        {"8.4.", 15.0f, "1", 13.8f, "8.4.1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        qv::QVExcelRunText* first = makeRun(c.first, 0, c.firstRight, 0, 5.0f);
        qv::QVExcelRunText* second = makeRun(c.second, c.secondLeft, c.secondLeft + 12.0f, 0, 5.0f);
        first->property->fontSize = second->property->fontSize = 5.0;
        qv::QVExcelStringItem* item = itemOf({first, second});
        EXPECT_STREQ(item->text()->bytes, c.text);
        item->release();
    }
}

// A run of `base` followed by `shifted` raised (or lowered) and `after` on
// the line again, as the parser joins a script to the text it follows.
qv::QVExcelRunText* scriptRun(const char* base, const char* shifted, bool raised, const char* after = "")
{
    qv::QVExcelRunText* run = makeRun(base, 0, 40, 0);
    // The offset is taken before the shifted text is appended, and the shift is noted before the
    // rest follows. noteShiftedText gets a start but no end, so the order marks out the script:
    // for "H", "2", "O" the offset is 1 and only the "2" is there to be covered.
    const int32_t offset = run->text->length;
    run->text->appendCString(shifted);
    run->noteShiftedText(offset, raised);
    run->text->appendCString(after);
    return run;
}

// A footnote mark or an exponent becomes superscript or subscript
// characters, in the cell's text (which the CSV file writes) and in its
// entry, so that neither reads as more digits of the figure ("1,2341");
// raised text with letters stays raised text of its own characters.
TEST(ExcelSharedStrings, MarksAndExponentsAreScriptCharacters)
{
    exceltest::ExcelOptions options;
    exceltest::ExcelFixture fixture;
    struct Case {
        qv::QVExcelRunText* run;
        const char* text;
        const char* raisedRun; // the text of a run written superscript or subscript, or null
    } cases[] = {
        {scriptRun("1,234", "1", true), "1,234¹", nullptr},
        {scriptRun("(12.5)", "2", true), "(12.5)²", nullptr},
        {scriptRun("10", "-3", true), "10⁻³", nullptr},
        {scriptRun("27,569", "1,2", true), "27,569¹,²", nullptr},
        {scriptRun("H", "2", false, "O"), "H₂O", nullptr},
        {scriptRun("1", "st", true), "1st", "st"},
        {scriptRun("APPENDIX A", " PIRLS 2011", true), "APPENDIX A PIRLS 2011", " PIRLS 2011"},
    };
    qv::QVExcelSharedStrings* strings = fixture.document->sharedStrings;
    std::vector<qv::QVExcelStringItem*> items;
    for (const Case& c : cases) {
        items.push_back(itemOf({c.run}));
        qv::QVAutoreleaseScope pool;
        EXPECT_STREQ(items.back()->text()->bytes, c.text);
        // The returned index is not needed: items are appended in the order of the cases, so entry
        // k belongs to case k.
        strings->appendPendingItems(items.back());
    }
    // No flush comes before this, so closing has to write the items still pending.
    ASSERT_TRUE(strings->closeWriter());
    for (auto* item : items)
        item->release();
    const std::vector<std::string> entries =
        sharedStringEntries(qvtest::readFile(fixture.document->workFolder->bytes + std::string("/xl/sharedStrings.xml")));
    ASSERT_EQ(entries.size(), std::size(cases));
    for (size_t k = 0; k < entries.size(); ++k) {
        SCOPED_TRACE(cases[k].text);
        // Figures carry their shift in the characters themselves and need no vertAlign. Text such
        // as "st" is written as a separate raised run, although the cell's text joins it to the
        // base as plain "1st".
        const bool shifted = entries[k].find("<vertAlign") != std::string::npos;
        EXPECT_EQ(shifted, cases[k].raisedRun != nullptr);
        if (cases[k].raisedRun) {
            EXPECT_NE(entries[k].find(std::string("<vertAlign val=\"superscript\"/></rPr><t xml:space=\"preserve\">") +
                                      cases[k].raisedRun + "</t>"),
                      std::string::npos)
                << entries[k];
        } else {
            // Matching from the tag's end to the closing t tag shows that the figure and its mark
            // share one text element.
            EXPECT_NE(entries[k].find(std::string(">") + cases[k].text + "</t>"), std::string::npos) << entries[k];
        }
    }
}

// With a CSV output name the document has no shared strings part to write. Indexes still count up
// from 0 to 99, but nothing becomes pending, so each item can be released at once and a flush
// finds nothing to do.
TEST(ExcelSharedStrings, WithoutAWriterItemsAreCountedNotKept)
{
    exceltest::ExcelOptions options;
    exceltest::ExcelFixture fixture("out.csv");
    qv::QVExcelSharedStrings* strings = fixture.document->sharedStrings;
    for (int32_t i = 0; i < 100; ++i) {
        qv::QVExcelStringItem* item = itemOf({makeRun("x", 0, 10, 0)});
        EXPECT_EQ(strings->appendPendingItems(item), i);
        item->release();
    }
    EXPECT_EQ(strings->pendingCount(), 0);
    EXPECT_FALSE(strings->flushPendingItems());
}

TEST(ExcelSharedStrings, PagesBuildingAtOnceGetDenseIndexesInEntryOrder)
{
    exceltest::ExcelOptions options;
    // Keeps the cells as strings, whose value is the shared string index that the checks below
    // parse.
    options.options.isNumberRecognition = false;
    options.apply();
    exceltest::ExcelFixture fixture("out.xlsx", 4);
    std::vector<qv::QVExcelPage*> pages;
    for (int32_t p = 0; p < 4; ++p) {
        std::vector<qv::QVExcelRunText*> runs;
        // Each run sits 20 points below the one before, giving every run a row of its own. Four
        // pages of 60 rows make the 240 entries expected below.
        for (int32_t row = 0; row < 60; ++row)
            runs.push_back(makeRun(std::string("p").append(std::to_string(p)).append("r").append(std::to_string(row)), 10, 60,
                                   20.0f * row));
        pages.push_back(fixture.page(runs, p + 1));
    }
    std::vector<std::thread> workers;
    // Each worker builds its own page and then calls the merge, so merges can be attempted from
    // several threads and in whichever order the pages finish. The pool is made inside the thread
    // because autoreleased objects belong to the thread that creates them.
    for (qv::QVExcelPage* page : pages)
        workers.emplace_back([page, &fixture] {
            qv::QVAutoreleaseScope pool;
            page->createPageSheet();
            fixture.document->mergePagesInOrder();
        });
    for (std::thread& t : workers)
        t.join();
    // Closing waits until all workers are joined, since a page still merging could append more
    // strings.
    ASSERT_TRUE(fixture.document->sharedStrings->closeWriter());

    // Every cell's index names the entry holding its own text.
    const std::vector<std::string> entries =
        sharedStringEntries(qvtest::readFile(fixture.document->workFolder->bytes + std::string("/xl/sharedStrings.xml")));
    ASSERT_EQ(entries.size(), 240u);
    std::vector<bool> used(240, false);
    for (qv::QVExcelPage* page : pages) {
        for (int32_t r = 0; r < page->sheetRows->count(); ++r) {
            auto* row = static_cast<qv::QVExcelRow*>(page->sheetRows->objectAtIndex(r));
            auto* cell = static_cast<qv::QVExcelCell*>(row->cells->objectAtIndex(0));
            const int index = std::stoi(cell->value->bytes);
            ASSERT_GE(index, 0);
            ASSERT_LT(index, 240);
            // An index seen twice would mean two cells sharing an entry. With 240 cells, distinct
            // indexes within 0 to 239 also leave no gaps.
            EXPECT_FALSE(used[static_cast<size_t>(index)]);
            used[static_cast<size_t>(index)] = true;
            qv::QVAutoreleaseScope pool;
            // The delimiters force a match on the whole text. Without them "p1r1" would also be
            // found in the entry for "p1r10".
            EXPECT_NE(entries[static_cast<size_t>(index)].find(std::string(">").append(cell->stringItem->text()->bytes).append("</t>")),
                      std::string::npos);
        }
        page->release();
    }
}

// A column of cells whose text frames are given as (left, width).
void alignColumn(const std::vector<std::pair<float, float>>& frames, std::vector<int32_t>* alignments)
{
    qv::QVArray* cells = new qv::QVArray();
    for (const auto& [left, width] : frames) {
        auto* item = new qv::QVExcelStringItem();
        item->runTextArray = new qv::QVArray();
        qv::QVExcelRunText* run = makeRun("x", left, left + width, 0);
        item->runTextArray->addObject(run);
        run->release();
        // The frame is set by hand to the same left edge and width as the run, giving the
        // alignment step its geometry without laying out a page.
        item->info = new qv::QVExcelStringItemInfo();
        item->info->frameLeft = left;
        item->info->frameWidth = width;
        item->info->frameHeight = 10.0f;
        qv::QVExcelCell* cell = qv::QVExcelCell::createCellWithStringItem(item);
        cells->addObject(cell);
        cell->release();
        item->release();
    }
    // Works on the column as a whole and stores the result in each cell's horizontalAlignment,
    // which is read back below in the order of the frames.
    qv::UpdateColumnCellsAlignment(cells);
    alignments->clear();
    for (int32_t i = 0; i < cells->count(); ++i)
        alignments->push_back(static_cast<qv::QVExcelCell*>(cells->objectAtIndex(i))->horizontalAlignment);
    cells->release();
}

// The codes are 0 for left, 1 for centre and 2 for right. The first column shares the left edge
// 100 while its right edges differ. The second shares the right edge: 160 + 40, 120 + 80 and 180 +
// 20 are all 200. The third shares only the middle: 130 + 20, 110 + 40 and 140 + 10 are all 150.
TEST(ExcelColumnAlignment, FollowsTheEdgeTheLinesShare)
{
    std::vector<int32_t> a;
    alignColumn({{100, 40}, {100, 80}, {100, 20}}, &a);
    EXPECT_EQ(a, (std::vector<int32_t>{0, 0, 0}));
    alignColumn({{160, 40}, {120, 80}, {180, 20}}, &a);
    EXPECT_EQ(a, (std::vector<int32_t>{2, 2, 2}));
    alignColumn({{130, 40}, {110, 80}, {140, 20}}, &a);
    EXPECT_EQ(a, (std::vector<int32_t>{1, 1, 1}));
}

// Even with no cells, the part holds one font and one cell format, both at index 0, which is why
// the first ones registered in the tests above get index 1. The two fills are the pair that
// spreadsheet readers expect at the start of the list.
TEST(ExcelStylesXML, DefaultsOfAnEmptyWorkbook)
{
    exceltest::ExcelOptions options;
    exceltest::ExcelFixture fixture;
    ASSERT_TRUE(fixture.document->style->writeStylesXML(fixture.document->workFolder));
    const std::string xml = qvtest::readFile(fixture.document->workFolder->bytes + std::string("/xl/styles.xml"));
    EXPECT_NE(xml.find("<fonts count=\"1\"><font><sz val=\"12\"/><color rgb=\"FF000000\"/><name val=\"Arial\"/>"
                       "<b val=\"0\"/><i val=\"0\"/></font></fonts>"),
              std::string::npos);
    EXPECT_NE(xml.find("<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill><fill><patternFill "
                       "patternType=\"gray125\"/></fill></fills>"),
              std::string::npos);
    EXPECT_NE(xml.find("<cellXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" "
                       "xfId=\"0\" applyAlignment=\"1\"><alignment horizontal=\"left\" vertical=\"center\" "
                       "wrapText=\"1\"/></xf></cellXfs>"),
              std::string::npos);
    // With no custom number formats the numFmts element is left out altogether. The numFmtId
    // attributes do not match this search.
    EXPECT_EQ(xml.find("numFmts"), std::string::npos);
    // The Normal style readers take the workbook's default format from.
    EXPECT_NE(xml.find("</cellXfs><cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/>"
                       "</cellStyles><dxfs"),
              std::string::npos)
        << xml;
}

} // namespace
