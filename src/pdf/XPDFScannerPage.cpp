// The scanner's page entry: our own page display in place of Poppler's
// Page::display. It builds the interpreter for the page, runs the page's
// content and then, when asked, its annotations, and maps exceptions to the
// scan's status.
#include <Object.h>
#include <cstdio>
#include <new>
#include <vector>

#include <Annot.h>
#include <GfxState.h>
#include <GlobalParams.h>
#include <PDFDoc.h>
#include <Page.h>

#include "foundation/QVDictionary.h"
#include "foundation/QVObject.h"
#include "pdf/Gfx.h"
#include "pdf/GfxFontExtension.h"
#include "pdf/GfxStateExtension.h"
#include "pdf/XPDFScanner.h"

namespace qv {

namespace {

// Displays one page: the rotation is the requested one plus the page's own,
// the box the media box when useMediaBox is set, else the crop box (and then
// no separate crop clip is made).
void displayPage(Page* page, XPDFScanner* scanner, double hDPI, double vDPI, int rotate, bool useMediaBox,
                 bool crop, bool printing, GfxAbortCheck abortCheck, void* abortCheckData, bool parseAnnots)
{
    PDFDoc* doc = page->getDoc();
    rotate += page->getRotate();
    if (rotate >= 360)
        rotate -= 360;
    else if (rotate < 0)
        rotate += 360;
    const PDFRectangle* box = useMediaBox ? page->getMediaBox() : page->getCropBox();
    crop = false;
    const bool printCommands = globalParams && globalParams->getPrintCommands();
    if (printCommands) {
        const PDFRectangle* mediaBox = page->getMediaBox();
        const PDFRectangle* cropBox = page->getCropBox();
        std::printf("***** MediaBox = ll:%g,%g ur:%g,%g\n", mediaBox->x1, mediaBox->y1, mediaBox->x2,
                    mediaBox->y2);
        std::printf("***** CropBox = ll:%g,%g ur:%g,%g\n", cropBox->x1, cropBox->y1, cropBox->x2, cropBox->y2);
        std::printf("***** Rotate = %d\n", rotate);
    }

    Gfx gfx(doc, scanner, page->getNum(), page->getResourceDict(), hDPI, vDPI, box,
            crop ? page->getCropBox() : nullptr, rotate, abortCheck, abortCheckData);
    Object contents = page->getContents();
    // Contents that refer to an object that is missing or damaged are null
    // here: the interpreter says so.
    bool damagedContents = false;
    if (contents.isNull() && doc && doc->getXRef()) {
        const Object pageDict = doc->getXRef()->fetch(page->getRef());
        damagedContents = pageDict.isDict() && pageDict.dictLookupNF("Contents").isRef();
    }
    if (!contents.isNull() || damagedContents) {
        gfx.saveState();
        gfx.display(&contents);
        gfx.restoreState();
    }

    if (!parseAnnots || gfx.checkAbort())
        return;
    gfx.state()->isDrawingAnnots = 1;
    Annots* annots = page->getAnnots();
    const std::vector<Annot*> noAnnots;
    const std::vector<Annot*>& list = annots ? annots->getAnnots() : noAnnots;
    if (!list.empty()) {
        if (printCommands) {
            std::printf("***** Annotations\n");
            std::fflush(stdout);
        }
        for (size_t i = 0; i < list.size(); ++i) {
            if (gfx.checkAbort())
                break;
            gfx.drawAnnot(list[i], printing, static_cast<int>(i));
        }
    }
    gfx.state()->isDrawingAnnots = 0;
}

} // namespace

template <typename Run>
int XPDFScanner::runScan(PDFDoc* doc, Run run)
{
    m_doc = doc;
    m_xref = doc->getXRef();
    m_pageLimitFailure.clear();
    if (!m_givenFontTable) {
        m_fontTable = GfxFontExtensionTable::forDocument(doc);
        if (!m_fontTable && m_ownFontTable)
            m_fontTable = m_ownFontTable.get();
    }
    try {
        // The image export answers autoreleased paths.
        QVAutoreleaseScope pool;
        run();
    } catch (const std::bad_alloc&) {
        return kXPDFScanOutOfMemory;
    } catch (const XPDFPageLimitError& error) {
        m_pageLimitFailure = error.what();
        return kXPDFScanPageLimit;
    } catch (const XPDFFileError&) {
        return kXPDFScanFileError;
    } catch (...) {
        return kXPDFScanOtherError;
    }
    return kXPDFScanDone;
}

int XPDFScanner::scanPageAtIndex(Page* page, int pageIndexA, bool skipGraphicsA, bool parseAnnots)
{
    // A fresh image cache for every page, also for one that turns out to be
    // unusable.
    qv_release(imageCache);
    imageCache = new QVDictionary();
    if (!page || !page->isOk() || !page->getDoc())
        return kXPDFScanNoPage;
    skipGraphics = skipGraphicsA;
    pageIndex = pageIndexA;
    return runScan(page->getDoc(), [&] {
        fontExtensionTable()->beginPage();
        displayPage(page, this, 72, 72, 0, false, true, false, XPDFScanner_Callback_isCancelled, this,
                    parseAnnots);
    });
}

int XPDFScanner::scanTilingPatternCell(PDFDoc* doc, GfxTilingPattern* pattern, const GfxRGB* paintColor)
{
    qv_release(imageCache);
    imageCache = new QVDictionary();
    if (!doc || !pattern || !pattern->getContentStream()->isStream())
        return kXPDFScanNoPage;
    return runScan(doc, [&] {
        const double* b = pattern->getBBox();
        const PDFRectangle box(b[0], b[1], b[2], b[3]);
        Gfx gfx(doc, this, pageIndex + 1, pattern->getResDict(), 72, 72, &box, nullptr, 0,
                XPDFScanner_Callback_isCancelled, this);
        if (paintColor) {
            ::GfxState* state = gfx.state()->state();
            GfxColor color{};
            color.c[0] = paintColor->r;
            color.c[1] = paintColor->g;
            color.c[2] = paintColor->b;
            state->setFillColorSpace(new GfxDeviceRGBColorSpace());
            state->setStrokeColorSpace(new GfxDeviceRGBColorSpace());
            state->setFillColor(&color);
            state->setStrokeColor(&color);
        }
        Object contents = pattern->getContentStream()->copy();
        gfx.saveState();
        gfx.display(&contents);
        gfx.restoreState();
    });
}

} // namespace qv
