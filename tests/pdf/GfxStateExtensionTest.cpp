/*
 * Exercises the graphics state that extends Poppler's GfxState: saved clip paths, form opacity and
 * depth, object names, clamped matrices, and save and restore. Some tests call the extension
 * directly on a state from pageState(). Others run a page through ContentDriver, which records
 * what each paint saw, and then read those records. The pages come from cairo or, where exact
 * operators matter, from handwritten content. Expected error messages are gathered in one global
 * list, which an ErrorCollector clears and fills while it lives.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <Error.h>
#include <GfxState.h>
#include <Page.h>

#include "ContentDriver.h"
#include "PdfTestSupport.h"
#include "pdf/GfxStateExtension.h"

using namespace qv;
using pdftest::ContentDriver;

namespace {

// Global because the callback is a plain function with no object to write to. It is not locked, so
// tests that use it run their content on one thread.
std::vector<std::string> g_errors;

// Stores its own copy of the text, so the entry does not depend on how long Poppler keeps the
// message. Category and offset are dropped, as the tests compare the text alone.
void collectError(ErrorCategory, Goffset, const char* message)
{
    g_errors.emplace_back(message);
}

// Collects Poppler's error reports for the lifetime of the object.
struct ErrorCollector {
    // Clears the list first, so messages left by an earlier test do not count. Has to be
    // constructed before the code whose errors are wanted.
    ErrorCollector()
    {
        g_errors.clear();
        setErrorCallback(collectError);
    }
    ~ErrorCollector() { setErrorCallback(nullptr); }
};

// Makes a bare page state without a document. The caller owns it; tests that call save() or
// restore() release the pointer first, because those calls return a different current record.
std::unique_ptr<GfxStateExtension> pageState(double width = 200, double height = 300, int rotate = 0)
{
    PDFRectangle box(0, 0, width, height);
    return std::unique_ptr<GfxStateExtension>(
        GfxStateExtension::createPageState(150, 150, &box, rotate, true));
}

// Compares the six numbers in PDF order, a b c d e f. The expected list has to hold six values, as
// the loop indexes it without a check.
void expectMatrix(const double* m, std::vector<double> expected)
{
    for (int i = 0; i < 6; ++i)
        EXPECT_DOUBLE_EQ(m[i], expected[i]) << "number " << i;
}

// Four pages drawn by cairo: a clip inside save/restore; 40 triangle clips;
// a closed triangle; a group painted at half opacity inside another one.
class CairoContent : public ::testing::Test {
protected:
    // Draws the pages once for the suite. Each lambda is one page, so its position in the list
    // gives the page number handed to ContentDriver, starting at 1.
    static void SetUpTestSuite()
    {
        s_folder = new pdftest::ScratchFolder();
        const std::string path = s_folder->file("content.pdf");
        ASSERT_TRUE(pdftest::makeCairoPdf(
            path, 200, 200,
            {
                [](cairo_t* cr) {
                    // The clip lies between save and restore, so the first fill is painted under
                    // one clip and the second under none.
                    cairo_save(cr);
                    cairo_rectangle(cr, 10, 10, 50, 50);
                    cairo_clip(cr);
                    cairo_rectangle(cr, 0, 0, 100, 100);
                    cairo_fill(cr);
                    cairo_restore(cr);
                    cairo_rectangle(cr, 100, 100, 20, 20);
                    cairo_fill(cr);
                },
                [](cairo_t* cr) {
                    // Each triangle is smaller than the one before, so no clip is redundant. All
                    // contain the corner at 0, 0, so the final fill stays visible.
                    for (int i = 0; i < 40; ++i) {
                        cairo_move_to(cr, 0, 0);
                        cairo_line_to(cr, 200 - i, 0);
                        cairo_line_to(cr, 0, 200 - i);
                        cairo_close_path(cr);
                        cairo_clip(cr);
                    }
                    cairo_rectangle(cr, 0, 0, 100, 100);
                    cairo_fill(cr);
                },
                [](cairo_t* cr) {
                    cairo_move_to(cr, 0, 0);
                    cairo_line_to(cr, 10, 0);
                    cairo_line_to(cr, 10, 10);
                    cairo_close_path(cr);
                    cairo_fill(cr);
                },
                [](cairo_t* cr) {
                    // Two groups are open at once, and each is painted at alpha 0.5 when it is
                    // popped, which puts one half-transparent form inside another.
                    cairo_push_group(cr);
                    cairo_push_group(cr);
                    cairo_rectangle(cr, 10, 10, 50, 50);
                    cairo_fill(cr);
                    cairo_pop_group_to_source(cr);
                    cairo_paint_with_alpha(cr, 0.5);
                    cairo_pop_group_to_source(cr);
                    cairo_paint_with_alpha(cr, 0.5);
                },
            }));
        // Ownership moves to the static pointer, which TearDownTestSuite deletes before it removes
        // the folder.
        s_doc = pdftest::openPdf(path).release();
        ASSERT_NE(s_doc, nullptr);
    }
    static void TearDownTestSuite()
    {
        delete s_doc;
        delete s_folder;
    }

    static pdftest::ScratchFolder* s_folder;
    static PDFDoc* s_doc;
};

pdftest::ScratchFolder* CairoContent::s_folder = nullptr;
PDFDoc* CairoContent::s_doc = nullptr;

} // namespace

// Page workers start together, so their first page states are built at the
// same moment; the colour profiles all states share must come out whole (the
// thread-sanitizer build reports any unguarded making of them). Run in its own
// process, this test builds the process's first states.
TEST(GfxStateExtension, FirstPageStatesOfManyWorkersAtOnce)
{
    constexpr int kWorkers = 8;
    // Counts the workers that have started; together with the wait loop below it acts as a
    // starting gate.
    std::atomic<int> ready{0};
    std::atomic<int> built{0};
    std::vector<std::thread> workers;
    for (int i = 0; i < kWorkers; ++i) {
        workers.emplace_back([&] {
            ready.fetch_add(1);
            // Each worker waits until all eight have arrived, so the first states are built as
            // close together as possible. Yielding lets workers that have not started yet get
            // processor time.
            while (ready.load() < kWorkers)
                std::this_thread::yield();
            for (int page = 0; page < 4; ++page) {
                std::unique_ptr<GfxStateExtension> state = pageState();
                if (state && state->state())
                    built.fetch_add(1);
            }
        });
    }
    // The workers hold references to the counters on this stack, so all are joined before the
    // total is read or the function returns.
    for (std::thread& worker : workers)
        worker.join();
    // Eight workers building four states each have to give 32 complete states.
    EXPECT_EQ(built.load(), kWorkers * 4);
}

TEST(GfxStateExtension, PageStateHasIdentityCtmWhateverTheRotation)
{
    struct Row {
        int rotate;
        double width, height;
    };
    // A quarter turn swaps the sides: the 200 by 300 box reports 300 by 200 at 90 and 270 degrees
    // and keeps its sides at 0 and 180.
    for (const Row& row : {Row{0, 200, 300}, Row{90, 300, 200}, Row{180, 200, 300}, Row{270, 300, 200}}) {
        auto ext = pageState(200, 300, row.rotate);
        GfxState* state = ext->state();
        expectMatrix(state->getCTM(), {1, 0, 0, 1, 0, 0});
        // pageState passes 150 twice, yet the state reports 72, which fits the identity matrix:
        // one unit of user space is one unit of the page.
        EXPECT_EQ(state->getHDPI(), 72.0);
        EXPECT_EQ(state->getPageWidth(), row.width) << row.rotate;
        EXPECT_EQ(state->getPageHeight(), row.height) << row.rotate;
        double x0, y0, x1, y1;
        // The initial clip box covers the page after rotation, so its far corner has to equal the
        // swapped width and height.
        state->getClipBBox(&x0, &y0, &x1, &y1);
        EXPECT_EQ(x0, 0);
        EXPECT_EQ(y0, 0);
        EXPECT_EQ(x1, row.width);
        EXPECT_EQ(y1, row.height);
        EXPECT_EQ(ext->formFillOpacity, 1.0f);
        EXPECT_EQ(ext->clipPathCount(), 0);
        EXPECT_STREQ(ext->objectName, "");
    }
}

TEST_F(CairoContent, ClipInsideSaveIsGoneAfterRestore)
{
    ContentDriver driver(s_doc, 1);
    driver.run();
    ASSERT_EQ(driver.paints.size(), 2u);
    // The clip count is taken at the moment of painting, so these records show the state inside
    // and after the save, while the checks on driver.ext() show the end of the page.
    EXPECT_EQ(driver.paints[0].clipPathCount, 1);
    EXPECT_EQ(driver.paints[1].clipPathCount, 0);
    EXPECT_EQ(driver.ext()->clipPathCount(), 0);
    EXPECT_FALSE(driver.ext()->hasSaves());
}

TEST_F(CairoContent, EveryClipIsKept)
{
    ContentDriver driver(s_doc, 2);
    driver.run();
    ASSERT_EQ(driver.paints.size(), 1u);
    // cairo first clips to the painted rectangle, then sets the 40 triangles.
    ASSERT_EQ(driver.paints[0].clipPathCount, 41);
    // Checked before back(), which must not be called on an empty vector.
    ASSERT_FALSE(driver.clipCountAfterN.empty());
    EXPECT_EQ(driver.clipCountAfterN.back(), 41);
}

TEST(GfxStateExtension, SavedClipPathsKeepRuleCtmAndShape)
{
    auto ext = pageState();
    // As cairo writes them: a flipped CTM, then triangles closed with h and
    // followed by a moveTo.
    ext->concatCTM(1, 0, 0, -1, 0, 200);
    for (int i = 0; i < 40; ++i) {
        ext->moveTo(0, 0);
        ext->lineTo(200 - i, 0);
        ext->lineTo(0, 200 - i);
        ext->closePath();
        // Leaves a moveTo waiting after the closed triangle. It must not count as a second
        // subpath, which the check for one subpath below confirms.
        ext->moveTo(0, 0);
        // The rule alternates between clips, so a rule stored once for all clips instead of with
        // each one would fail in the second loop.
        ext->saveClipPath(i % 2 ? kGfxFillRuleEvenOdd : kGfxFillRuleNonZero);
        // Starts the next triangle from an empty path. The saved clips have to survive this, so
        // they can't share their points with the current path.
        ext->clearPath();
    }
    ASSERT_EQ(ext->clipPathCount(), 40);
    for (int i = 0; i < 40; ++i) {
        const qv::GfxPath* clip = ext->clipPathArray()[i];
        ASSERT_EQ(clip->getNumSubpaths(), 1);
        const qv::GfxSubpath* triangle = clip->getSubpath(0);
        EXPECT_EQ(triangle->getNumPoints(), 3);
        // The x of the second point is 200 - i, different for each clip, which proves both the
        // order and that no clip was overwritten. It is also untransformed: the matrix is kept
        // beside the points and not applied to them.
        EXPECT_EQ(triangle->getX(1), 200 - i) << "clip " << i;
        EXPECT_EQ(clip->fillRule, i % 2 ? kGfxFillRuleEvenOdd : kGfxFillRuleNonZero);
        EXPECT_EQ(triangle->fillRule, clip->fillRule);
        expectMatrix(clip->clipCtm, {1, 0, 0, -1, 0, 200});
        expectMatrix(triangle->clipCtm, {1, 0, 0, -1, 0, 200});
    }
}

TEST_F(CairoContent, ClosePathKeepsThreePoints)
{
    ContentDriver driver(s_doc, 3);
    driver.run();
    ASSERT_EQ(driver.paints.size(), 1u);
    // cairo writes "0 0 m 10 0 l 10 10 l h 0 0 m f": one closed triangle and
    // a pending moveTo that is not a subpath.
    ASSERT_EQ(driver.paints[0].subpathPoints, std::vector<int>({3}));
    // Three points and a closed flag: closing does not append the first point again, which would
    // have made four.
    EXPECT_TRUE(driver.paints[0].subpathClosed[0]);
}

TEST_F(CairoContent, NestedFormOpacityMultiplies)
{
    ContentDriver driver(s_doc, 4);
    driver.run();
    ASSERT_EQ(driver.paints.size(), 1u);
    const pdftest::PaintSeen& inner = driver.paints[0];
    EXPECT_EQ(inner.formDepth, 2);
    // The alphas multiply from the outer form to the inner one: 0.5 * 0.5 = 0.25.
    EXPECT_FLOAT_EQ(inner.formFillOpacity, 0.25f);
    EXPECT_FALSE(inner.objectName.empty());
    // Each form's bounding box is recorded as a clip path.
    EXPECT_GE(inner.clipPathCount, 2);
    // After the page has run, each form has been left again, so opacity, depth and name are back
    // at their starting values.
    EXPECT_EQ(driver.ext()->formFillOpacity, 1.0f);
    EXPECT_EQ(driver.ext()->formDepth, 0);
    EXPECT_STREQ(driver.ext()->objectName, "");
}

TEST(GfxStateExtension, HandWrittenClipOperators)
{
    // Bytes matter here: W n with an empty path, W* n, and W f (a clip that
    // comes with painting is not recorded).
    pdftest::ScratchFolder folder;
    pdftest::MiniPdf pdf;
    // Each q ... Q pair is a case of its own, so a clip from one line can't reach the next. The
    // final rectangle is painted outside every pair and shows that nothing remains.
    pdf.addPage("q 0 0 m W n Q\n"
                "q 10 10 50 50 re W* n 0 0 5 5 re f Q\n"
                "q 10 10 50 50 re W f Q\n"
                "q 10 10 50 50 re W n q 20 20 5 5 re W n Q 1 1 1 1 re f Q 2 2 2 2 re f\n",
                "<< >>");
    ASSERT_TRUE(pdf.write(folder.file("clips.pdf")));
    auto doc = pdftest::openPdf(folder.file("clips.pdf"));
    ASSERT_NE(doc, nullptr);

    // Installed before the driver runs, so that the message about the empty path is caught.
    ErrorCollector errors;
    ContentDriver driver(doc.get(), 1);
    driver.run();
    EXPECT_EQ(g_errors, std::vector<std::string>({"clip path is empty."}));
    // One number for each n operator: the empty path leaves 0, W* n gives 1, and the nested pair
    // gives 1 and then 2. The line with W f has no n and adds no number.
    EXPECT_EQ(driver.clipCountAfterN, std::vector<int>({0, 1, 1, 2}));
    ASSERT_EQ(driver.paints.size(), 4u);
    EXPECT_EQ(driver.paints[0].clipPathCount, 1);  // inside q ... W* n
    EXPECT_EQ(driver.paints[1].clipPathCount, 0);  // W f records nothing
    EXPECT_EQ(driver.paints[2].clipPathCount, 1);  // inner q/Q dropped its clip
    EXPECT_EQ(driver.paints[3].clipPathCount, 0);
}

TEST(GfxStateExtension, EmptyClipPathGetsItsRuleButIsNotKept)
{
    ErrorCollector errors;
    auto ext = pageState();
    ext->concatCTM(2, 0, 0, 2, 5, 5);
    // A lone moveTo starts no subpath, so the path still counts as empty.
    ext->moveTo(1, 1);
    ext->saveClipPath(kGfxFillRuleEvenOdd);
    EXPECT_EQ(ext->clipPathCount(), 0);
    // The rule and matrix are written to the current path before it is found to be empty, so they
    // are set although no clip is stored and the error is reported.
    EXPECT_EQ(ext->path()->fillRule, kGfxFillRuleEvenOdd);
    expectMatrix(ext->path()->clipCtm, {2, 0, 0, 2, 5, 5});
    EXPECT_EQ(g_errors, std::vector<std::string>({"clip path is empty."}));

    g_errors.clear();
    ext->saveClipPath(kGfxFillRuleNone);  // rule 0: nothing at all
    EXPECT_TRUE(g_errors.empty());
}

TEST(GfxStateExtension, RestoreHandsThePathToTheParent)
{
    // A raw pointer is used because save() returns a new current record and restore() returns its
    // parent; the variable has to follow each call, and the last record is deleted by hand.
    GfxStateExtension* ext = pageState().release();
    ext->state()->textSetPos(1, 2);
    ext = ext->save();
    ext->moveTo(0, 0);
    ext->lineTo(5, 0);
    ext->shiftLineOffset(3, 4);
    ext->formFillOpacity = 0.5f;
    ext->textObjectIndex = 7;
    ext = ext->restore();
    EXPECT_FALSE(ext->hasSaves());
    // In PDF the current path is not part of the saved graphics state, so the two points added
    // inside the save are still there after the restore.
    ASSERT_EQ(ext->path()->getNumSubpaths(), 1);
    EXPECT_EQ(ext->path()->getSubpath(0)->getNumPoints(), 2);
    // The line position survives as well: the start 1, 2 shifted by 3, 4 gives 4, 6. Opacity and
    // text object index do return to the parent's values.
    EXPECT_EQ(ext->state()->getLineX(), 4);
    EXPECT_EQ(ext->state()->getLineY(), 6);
    EXPECT_EQ(ext->formFillOpacity, 1.0f);
    EXPECT_EQ(ext->textObjectIndex, 0);
    // Restore of the outermost record changes nothing.
    EXPECT_EQ(ext->restore(), ext);
    delete ext;
}

TEST(GfxStateExtension, SaveCopiesTheAddedMembers)
{
    GfxStateExtension* ext = pageState().release();
    // Gives the members values other than their defaults, so that a member left out of the copy
    // would show up.
    ext->setObjectName("Fm0");
    ext->formDepth = 1;
    ext->isDrawingAnnots = 1;
    ext->showTextIndex = 3;
    ext->moveTo(0, 0);
    ext->lineTo(1, 1);
    ext->saveClipPath(kGfxFillRuleNonZero);
    GfxStateExtension* inner = ext->save();
    EXPECT_STREQ(inner->objectName, "Fm0");
    EXPECT_EQ(inner->formDepth, 1);
    EXPECT_EQ(inner->isDrawingAnnots, 1);
    EXPECT_EQ(inner->showTextIndex, 3);
    EXPECT_EQ(inner->clipPathCount(), 1);
    // The inner record owns its own copy of the current path.
    EXPECT_NE(inner->path(), ext->path());
    // The inner path grows to three points, while the outer one has to stay at two.
    inner->lineTo(2, 2);
    EXPECT_EQ(ext->path()->getSubpath(0)->getNumPoints(), 2);
    // Deleting the innermost record frees the whole chain.
    GfxStateExtension* innermost = inner->save();
    delete innermost;
}

TEST(GfxStateExtension, ObjectNameIsCutAtACharacterBoundary)
{
    auto ext = pageState();
    // The name is 254 letters and two characters of two bytes each. A plain cut after 255 bytes
    // would keep only the first half of a character, so the result ends at 254.
    std::string name(254, 'a');
    name += "\xC3\xA9\xC3\xA9";  // 258 bytes; byte 255 falls inside the first é
    ext->setObjectName(name.c_str());
    EXPECT_EQ(std::string(ext->objectName), std::string(254, 'a'));
    ext->setObjectName("Annot3");
    EXPECT_STREQ(ext->objectName, "Annot3");
}

TEST(GfxStateExtension, MatricesAreClamped)
{
    auto ext = pageState();
    ext->concatTextMatrix(1, 0, 0, 1, 7, -8);
    expectMatrix(ext->state()->getTextMat(), {1, 0, 0, 1, 7, -8});
    // Multiplying gives -3e10 and 2e10, which are limited to -1e10 and 1e10. The translation 7, -8
    // stays, since the new matrix has none of its own.
    ext->concatTextMatrix(-3e10, 2e10, 1, 1, 0, 0);
    expectMatrix(ext->state()->getTextMat(), {-1e10, 1e10, 1, 1, 7, -8});

    ext->concatCTM(1, 0, 0, 1, 10, 20);
    // The new matrix is applied before the old one, so the scale does not touch the earlier
    // translation; in the other order 10, 20 would become 20, 40.
    ext->concatCTM(2, 0, 0, 2, 0, 0);
    expectMatrix(ext->state()->getCTM(), {2, 0, 0, 2, 10, 20});
    // The scale is 1e6 * 2 = 2e6 and stays within the limit. The x translation is -3e10 * 2 + 10,
    // far below the limit, and becomes -1e10.
    ext->concatCTM(1e6, 0, 0, -1e6, -3e10, 0);
    expectMatrix(ext->state()->getCTM(), {2e6, 0, 0, -2e6, -1e10, 20});

    // Shifts add up in each direction: 1.5 + 1 gives 2.5, and -2 + 0 stays -2.
    ext->shiftLineOffset(1.5, -2);
    ext->shiftLineOffset(1, 0);
    EXPECT_EQ(ext->state()->getLineX(), 2.5);
    EXPECT_EQ(ext->state()->getLineY(), -2);
}

TEST(GfxStateExtension, ClipShrinksTheClipBox)
{
    auto ext = pageState(200, 300);
    ext->concatCTM(2, 0, 0, 2, 0, 0);
    // The triangle spans 10 to 30 and 20 to 40 in user space. The clip box is in device space, so
    // the scale of 2 makes it 20 to 60 and 40 to 80.
    ext->moveTo(10, 20);
    ext->lineTo(30, 20);
    ext->lineTo(30, 40);
    ext->closePath();
    ext->clip();
    double x0, y0, x1, y1;
    ext->state()->getClipBBox(&x0, &y0, &x1, &y1);
    EXPECT_EQ(x0, 20);
    EXPECT_EQ(y0, 40);
    EXPECT_EQ(x1, 60);
    EXPECT_EQ(y1, 80);
}
