// The page model and its analysis on small synthetic runs: cancelling,
// over-printed text, merging the pieces of one text operation and of equal
// formatting, cutting at blank runs, and the page's bookmark.
#include "../LayoutTestSupport.h"

#include "convert/QVPDFOptions.h"
#include "layout/paragraphs/QVDocxParagraph.h"
#include "layout/runs/QVDocxSharedContext.h"
#include "layout/sections/QVDocxPage.h"

#include <atomic>
#include <string>

using namespace qv;
using namespace layouttest;

namespace {

const float kIdentity[6] = {1, 0, 0, 1, 0, 0};

class PageTest : public LayoutTest {
protected:
    // The order also serves as the second argument, and only order 1 makes a first page. The abort
    // flag is passed by pointer, so it has to outlive the analysis.
    QVDocxPage* newPage(int32_t order = 1, const std::atomic<bool>* abort = nullptr)
    {
        auto* page = new QVDocxPage(order, order, order == 1, true, abort, 612, 792, kIdentity);
        page->autorelease();
        return page;
    }
    void add(QVDocxPage* page, QVDocxRunText* run) { page->textRuns->addObject(run); }
};

// Ends each run's text with a bar, so that a comparison shows where runs begin and end as well as
// what they say. Each run must have a text.
std::string textsOf(const QVArray* runs)
{
    std::string result;
    for (int32_t i = 0; i < runs->count(); ++i) {
        const QVString* t = static_cast<QVDocxRunText*>(runs->objectAtIndex(i))->text;
        result += std::string(t->bytes, static_cast<size_t>(t->length)) + "|";
    }
    return result;
}

TEST_F(PageTest, CancelledAnalysisStopsAfterTheFirstRenumbering)
{
    // The flag is already set when the analysis starts. The runs carry orders 9 and 4, so a 0
    // afterwards can only come from the renumbering.
    const std::atomic<bool> cancel{true};
    QVDocxPage* page = newPage(1, &cancel);
    add(page, makeRun("b", 10, 5, 100, 10.3f, 9));
    add(page, makeRun("a", 20, 5, 100, 10.3f, 4));
    page->analyzePage(true);
    EXPECT_EQ(static_cast<QVDocxRun*>(page->textRuns->objectAtIndex(0))->order, 0);
    // Not fitted (sizes stay as scanned) and not laid out.
    EXPECT_FLOAT_EQ(static_cast<QVDocxRunText*>(page->textRuns->objectAtIndex(0))->runProperties.size, 10.3f);
    EXPECT_EQ(page->sections->count(), 0);
}

TEST_F(PageTest, OverprintedTextLeavesOneBoldRun)
{
    QVDocxPage* page = newPage();
    // Three copies of the same word at 10, 10.3 and 10.6, each from its own text operation: close
    // enough to be one word printed over itself for weight.
    for (int i = 0; i < 3; ++i) {
        QVDocxRunText* run = makeRun("Title", 10 + 0.3f * static_cast<float>(i), 30, 100, 10, i * 5);
        run->showTextIndex = i;
        add(page, run);
    }
    // The same word 50 points away is a real repetition, so it must survive and stay regular.
    QVDocxRunText* other = makeRun("Title", 60, 30, 100, 10, 20);
    other->showTextIndex = 7;
    add(page, other);
    page->removeOverprintedText();
    ASSERT_EQ(page->textRuns->count(), 2);
    EXPECT_TRUE(static_cast<QVDocxRunText*>(page->textRuns->objectAtIndex(0))->runProperties.bold);
    EXPECT_FALSE(other->runProperties.bold);
}

TEST_F(PageTest, PiecesOfOneTextOperationMergeUnlessOCR)
{
    auto build = [&](QVDocxPage* page) {
        // The first run ends at 10 + 25 = 35 and the second starts at 40. The merge turns that gap
        // of 5 points into a blank.
        QVDocxRunText* a = makeRun("Hello", 10, 25, 100, 10, 0);
        QVDocxRunText* b = makeRun("world", 40, 25, 100, 10, 1);
        a->showTextIndex = b->showTextIndex = 3;
        add(page, a);
        add(page, b);
    };
    QVDocxPage* merged = newPage();
    build(merged);
    merged->mergeShowTextRuns();
    EXPECT_EQ(textsOf(merged->textRuns), "Hello world|");

    // With OCR on, the analysis leaves them apart.
    QVPDFOptions options;
    options.enableOCR = 1;
    QVDocxSharedContext::sharedContext()->options = &options;
    QVDocxPage* ocr = newPage();
    build(ocr);
    ocr->analyzePage(true);
    // The shared context outlives this test while the options are a local, so the pointer is
    // cleared before the function ends. Otherwise later tests would read a dead object.
    QVDocxSharedContext::sharedContext()->options = nullptr;
    EXPECT_EQ(ocr->textRuns->count(), 2);
}

TEST_F(PageTest, FormattingRunsMergeBetweenDoubleBlanks)
{
    QVDocxPage* page = newPage();
    const char* texts[] = {"one", "two", " ", " ", "three", " ", "four"};
    float x = 10;
    for (int i = 0; i < 7; ++i) {
        add(page, makeRun(texts[i], x, 5, 100, 10, i));
        // Each run is 5 wide and the next starts 5.5 further on. The gap of 0.5 is too small to
        // count as a blank, which is why "one" and "two" join as "onetwo".
        x += 5.5f;
    }
    // Two blank runs in a row cut the line and vanish, while the single one between "three" and
    // "four" is kept as part of the merged text.
    page->mergeFormattingRuns();
    EXPECT_EQ(textsOf(page->textRuns), "onetwo|three four|");

    QVArray* pieces = QVDocxPage::splitAtBlankRuns(arrayOf(
        {makeRun(" ", 0, 1, 0), makeRun("a", 0, 1, 0), makeRun(" ", 0, 1, 0), makeRun("b", 0, 1, 0),
         makeRun(" ", 0, 1, 0)}));
    // The blanks at both ends go without leaving empty pieces, and the single one inside does not
    // cut, so one piece remains. The returned array is owned by the caller.
    ASSERT_EQ(pieces->count(), 1);
    EXPECT_EQ(textsOf(static_cast<QVArray*>(pieces->objectAtIndex(0))), "a| |b|");
    pieces->release();
}

TEST_F(PageTest, PageWritesItsBookmarkFirst)
{
    QVDocxPage* page = newPage(3);
    add(page, makeRun("Body", 72, 30, 100, 12, 0));
    page->analyzePage(true);
    const std::string xml = writtenXML([&](QVXMLFileWriter* w) { page->writeDocx(w); });
    // Position 0 means that nothing is written before the bookmark. Its id and its name are both
    // the page's order, here 3.
    EXPECT_EQ(xml.find("<w:bookmarkStart w:id=\"3\" w:name=\"3\"/><w:bookmarkEnd w:id=\"3\"/>"), 0u) << xml;
    EXPECT_NE(xml.find("<w:t>Body</w:t>"), std::string::npos);

    // A page without text still ends its section.
    QVDocxPage* empty = newPage(2);
    empty->analyzePage(true);
    const std::string blank = writtenXML([&](QVXMLFileWriter* w) { empty->writeDocx(w); });
    EXPECT_NE(blank.find("<w:sectPr"), std::string::npos) << blank;
}

} // namespace
