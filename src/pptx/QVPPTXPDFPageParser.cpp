#include "pptx/QVPPTXPDFPageParser.h"

#include "convert/QVExporterShared.h"
#include "convert/QVOutputFontName.h"
#include "convert/QVPDFOptions.h"
#include "foundation/QVRef.h"
#include "foundation/QVArray.h"
#include "foundation/QVColor.h"
#include "foundation/QVString.h"
#include "image/XPDFClipVisibility.h"
#include "image/XPDFDrawingContext.h"
#include "image/XPDFImageKitScannerExporter.h"
#include "pdf/Gfx.h"
#include "pdf/GfxFontExtension.h"
#include "pdf/GfxStateExtension.h"
#include "pdf/XPDFClipPathCache.h"
#include "pdf/XPDFScanner.h"
#include "pptx/QVPPTXDocument.h"
#include "pptx/QVPPTXShape.h"

#include <GfxFont.h>
#include <GfxState.h>
#include <PDFDoc.h>
#include <Page.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <new>

namespace qv {

namespace {

// The resolution the document's pictures are written at (dots per inch):
// the options' within these bounds.
constexpr int kDefaultPictureDPI = 300;
constexpr int kMinPictureDPI = 72;
constexpr int kMaxPictureDPI = 600;

constexpr float kLargestSide = 1583.0f;
constexpr float kSmallestSide = 7.0f;
// A gap along the line is a blank when it is at least a third of a space
// (qv_kernGap) and kMinBlankGap wide (less in small print, more in
// letter-spaced print: qv_leastWordGap); narrower gaps are kerning and
// letter spacing. Justified lines set their word spaces narrower than the
// font's space, so such a gap still holds one blank; wider gaps hold as many
// spaces as fill them best. A space is taken as at least the least blank of
// small print.
constexpr float kMinBlankGap = 1.0f; // points
constexpr float kMaxGapSpaces = 255.0f;
// The glyphs of one turned line read their direction from the corners of
// their boxes, a hair apart from glyph to glyph; directions closer than
// this (degrees) are one turn.
constexpr float kSameTurnDegrees = 0.1f;
// Text is printed over the glyph before it (or that glyph over the text)
// when this share of the narrower one's advance is covered by the wider and
// it is at most kPrintedOverWidthShare of the wider's width: glyphs of one
// width drawn over each other and an accent over a letter narrower than
// itself are no such pair.
constexpr float kPrintedOverShare = 0.9f;
constexpr float kPrintedOverWidthShare = 0.75f;
// ... and both of one size, within this share (a smaller sign stacked over
// a relation is no such pair).
constexpr float kPrintedOverSizeShare = 0.9f;

// The colour of a colour space's value, autoreleased.
QVColor* colorOf(GfxColorSpace* space, const GfxColor* color)
{
    GfxRGB rgb{};
    if (space && color)
        space->getRGB(color, &rgb);
    return qv_colorFromGfxRGB(&rgb);
}

} // namespace

// --- shared -----------------------------------------------------------------------

float qv_pptxSlideScale(float width, float height)
{
    const float maxSide = std::max(width, height);
    const float minSide = std::min(width, height);
    if (maxSide > kLargestSide)
        return kLargestSide / maxSide;
    if (minSide < kSmallestSide && minSide > 0.0f)
        return kSmallestSide / minSide;
    return 1.0f;
}

QVPPTXPageGeometry qv_pptxPageGeometry(::Page* page, int32_t extraRotation)
{
    QVPPTXPageGeometry g{};
    g.rotation = ((page->getRotate() - extraRotation) % 360 + 360) % 360;
    g.mediaBox = qv_pageBoxRect(page, QVPageBoxMedia, g.rotation);
    const QVRect shown = qv_pageBoxRect(page, QVPageBoxCrop, g.rotation);
    const bool quarter = g.rotation == 90 || g.rotation == 270;
    // The box's corner in PDF user space (qv_pageBoxRect swaps x and y for a
    // quarter turn) moves to the origin before the flip and turn, so a crop
    // box anywhere (negative corners included) keeps its content on the slide.
    const float originX = quarter ? shown.origin.y : shown.origin.x;
    const float originY = quarter ? shown.origin.x : shown.origin.y;
    g.cropBox = shown;
    g.transform = QVAffineTransformConcat(QVAffineTransformMakeTranslation(-originX, -originY),
                                          qv_pageTransformForRotation(shown.size.width, shown.size.height, g.rotation));
    g.slideSize = shown.size;
    const float factor = qv_pptxSlideScale(shown.size.width, shown.size.height);
    if (factor != 1.0f) {
        g.transform = QVAffineTransformConcat(g.transform, QVAffineTransformMakeScale(factor, factor));
        g.slideSize = QVSize{shown.size.width * factor, shown.size.height * factor};
    }
    return g;
}

void QVPPTXPageGeometryHolder::updateCurrentPageTransform(::Page* page, int32_t extraRotation)
{
    const QVPPTXPageGeometry g = qv_pptxPageGeometry(page, extraRotation);
    currentPageRotationAngle = g.rotation;
    currentPageMediaBox = g.mediaBox;
    currentPageCropBox = g.cropBox;
    currentPageTransform = g.transform;
    slideSize = g.slideSize;
}

float qv_pptxSnapAngle(float angle, bool withHalfTurn)
{
    if (angle < 5.0f)
        return 0.0f;
    if (angle > 85.0f && angle < 95.0f)
        return 90.0f;
    if (withHalfTurn && angle > 175.0f && angle < 185.0f)
        return 180.0f;
    if (angle > 265.0f && angle < 275.0f)
        return 270.0f;
    return angle;
}

bool qv_pptxSameTurn(float a, float b)
{
    const float d = std::fabs(a - b);
    return std::min(d, 360.0f - d) < kSameTurnDegrees;
}

void qv_pptxFlushCachedTextBoxes(QVPPTXPage* page)
{
    if (!page || !page->hasPendingTextBox)
        return;
    QVPPTXTextbox* box = new QVPPTXTextbox();
    box->index = page->shapes->count();
    QVPPTXTextBoxInfo* info = page->pendingTextBoxInfo;
    if (info) {
        const float w = page->pendingTextWidthWithMargins() + 10.0f;
        const float h = page->pendingTextHeight();
        const bool quarter = info->rotation == 90.0f || info->rotation == 270.0f;
        info->width = quarter ? h : w;
        info->height = quarter ? w : h;
        box->info = qv_retain(info);
    }
    if (page->pendingParagraphs)
        box->paragraphs->addObjectsFromArray(page->pendingParagraphs);
    page->shapes->addObject(box);
    box->release();
    page->clearPendingTextBox();
}

int32_t qv_pptxGapSpaces(float gap, float spaceWidth, float em, float letterSpacing, bool fixedPitch,
                         float blankBefore)
{
    const float leastBlank = qv_leastWordGap(em, letterSpacing, kMinBlankGap);
    const float kernBlank = blankBefore > 0.0f ? blankBefore : spaceWidth;
    if (!(spaceWidth > 0.0f) || !(gap >= std::max(leastBlank, qv_kernGap(kernBlank, em, fixedPitch))))
        return 0;
    const float spaces = std::floor((gap - std::max(0.0f, letterSpacing)) / spaceWidth + 0.5f);
    return static_cast<int32_t>(std::clamp(spaces, 1.0f, kMaxGapSpaces));
}

QVPPTXTextJoin qv_pptxJoinText(QVPPTXPage* page, const QVPPTXTextStep& step)
{
    QVPPTXTextJoin join;
    QVPPTXTextBoxInfo* info = page->pendingTextBoxInfo;
    if (!info)
        return join;
    if (step.dh < step.height) {
        // The same line: up or back closes (but a glyph printed over the one
        // before it goes on the line), a wide gap closes unless the box
        // already reaches that far.
        if (step.dh <= -step.m || (step.dw < -0.6f * step.lineHeight && !step.printedOver))
            return join;
        if (step.dw >= 4.0f * step.spaceWidth &&
            QVRectGetMaxX(page->pendingTextFrame()) + step.spaceWidth <= step.right)
            return join;
        join.kind = QVPPTXTextJoin::FillGap;
        join.spaces =
            qv_pptxGapSpaces(step.dw, step.spaceWidth, step.em, step.letterSpacing, step.fixedPitch, step.blankBefore);
        return join;
    }
    // The next line: within the box's extent, in nearly the same size, and
    // close below.
    const float left = info->x;
    if (step.left < left - step.lineHeight || step.left >= page->pendingTextWidth() + left + 0.5f * step.lineHeight)
        return join;
    const QVPPTXRunText* lastRun = page->lastPendingParagraph()->lastRun();
    const float lastSize = lastRun ? lastRun->rProperty.sz : 0.0f;
    const float f = lastSize > 1.0f ? std::min(step.fontSize, lastSize) : step.fontSize;
    if (lastSize > 1.0f && std::fabs(step.fontSize - lastSize) > 2.0f)
        return join;
    if (step.dh >= std::max(8.0f, f) * 2.5f)
        return join;
    if (step.left < info->x) {
        info->x = step.left;
        page->setPendingLeftMargins(info->x);
    }
    QVPPTXParagraph* paragraph = page->addPendingParagraph();
    paragraph->pProperty = QVPPTXParagraphPropertyDefault();
    paragraph->pProperty.marL = step.left - info->x;
    paragraph->pProperty.lnSpc = static_cast<int32_t>(step.dh);
    join.kind = QVPPTXTextJoin::NewParagraph;
    return join;
}

// --- parser -----------------------------------------------------------------------

QVPPTXPDFPageParser::QVPPTXPDFPageParser(QVPPTXDocument* document, const std::atomic<bool>* cancelFlag)
    : m_document(document), m_cancelFlag(cancelFlag)
{
}

QVPPTXPDFPageParser::~QVPPTXPDFPageParser()
{
    qv_release(currentPage);
}

bool QVPPTXPDFPageParser::cancelled() const
{
    return m_cancelFlag && m_cancelFlag->load(std::memory_order_relaxed);
}

QVString* QVPPTXPDFPageParser::mediaFolder() const
{
    return m_document->workFolderPath("/tempMedia");
}

bool QVPPTXPDFPageParser::parsePage(::Page* page, int32_t slideNumber, bool isFirst, bool isLast,
                                    bool skipGraphics)
{
    if (!page)
        return false;
    updateCurrentPageTransform(page, 0);
    scanPage(page, slideNumber, isFirst, isLast, skipGraphics);
    return !cancelled();
}

void QVPPTXPDFPageParser::beginSlide(int32_t slideNumber)
{
    currentTextState = TextState{};
    runCounter = 0;
    qv_release(currentPage);
    currentPage = new QVPPTXPage(slideNumber, m_document->workFolder);
}

void QVPPTXPDFPageParser::scanPage(::Page* page, int32_t slideNumber, bool, bool, bool skipGraphics)
{
    if (!page || !page->isOk())
        return;
    beginSlide(slideNumber);
    m_xref = page->getDoc() ? page->getDoc()->getXRef() : nullptr;
    {
        QVAutoreleaseScope pool;
        // Images far larger than the slide needs are written at the
        // resolution of the document's pictures.
        XPDFImageKitScannerExporter images(
            std::clamp(options ? options->imageDPI : kDefaultPictureDPI, kMinPictureDPI, kMaxPictureDPI));
        XPDFScanner scanner(this, m_document->workFolder, m_cancelFlag);
        scanner.setImageExporter(&images);
        m_scanner = &scanner;
        XPDFClipPathCache clipPaths;
        m_clipPaths = &clipPaths;
        const XPDFKeptBitmapScope keptBitmap;
        XPDFClipVisibility clipVisibility(slideSize.width, slideSize.height, currentPageTransform);
        m_clipVisibility = &clipVisibility;
        const bool parseAnnots = !options || options->isParserAnnots > 0;
        const int scanned = scanner.scanPageAtIndex(page, page->getNum() - 1, skipGraphics, parseAnnots);
        m_scanner = nullptr;
        m_clipPaths = nullptr;
        m_clipVisibility = nullptr;
        m_softMasks.clear();
        m_state = nullptr;
        // A page cut short for want of memory fails whole: half of it is not it.
        if (scanned == kXPDFScanOutOfMemory)
            throw std::bad_alloc();
        if (scanned == kXPDFScanPageLimit)
            throw XPDFPageLimitError(scanner.pageLimitFailure());
    }
    if (!cancelled())
        flushCachedTextBoxes();
}

float QVPPTXPDFPageParser::fontSize() const
{
    return static_cast<float>(m_state->state()->getFontSize());
}

float QVPPTXPDFPageParser::emSize() const
{
    return qv_textEmSize(m_state->state(), m_scanner, m_xref);
}

float QVPPTXPDFPageParser::printedEm() const
{
    return qv_textBoxSideLengths(currentDisplayTextTransform(), emSize(), fontAscent(), fontDescent()).width;
}

float QVPPTXPDFPageParser::fontAscent() const
{
    ::GfxFont* font = m_state->state()->getFont().get();
    return font ? static_cast<float>(font->getAscent()) : 0.95f;
}

float QVPPTXPDFPageParser::fontDescent() const
{
    ::GfxFont* font = m_state->state()->getFont().get();
    return font ? static_cast<float>(font->getDescent()) : -0.35f;
}

QVAffineTransform QVPPTXPDFPageParser::nextDisplayTextTransform(float dx, float dy) const
{
    return qv_textDisplayTransform(m_state->state(), currentPageTransform, dx, dy);
}

QVAffineTransform QVPPTXPDFPageParser::currentDisplayTextTransform() const
{
    return nextDisplayTextTransform(0.0f, 0.0f);
}

QVTextBoxGeometry QVPPTXPDFPageParser::geometryAt(QVAffineTransform transform) const
{
    QVTextBoxGeometry g{};
    qv_textBoxCorners(&g, transform, emSize(), fontAscent(), fontDescent());
    return g;
}

QVSize QVPPTXPDFPageParser::convertToDisplaySpaceWidth(float width) const
{
    return qv_textBoxRect(currentDisplayTextTransform(), nextDisplayTextTransform(width, 0.0f), emSize(),
                          fontAscent(), fontDescent())
        .size;
}

QVPPTXRunProperty QVPPTXPDFPageParser::runPropertyForState() const
{
    QVPPTXRunProperty property = QVPPTXRunPropertyDefault();
    ::GfxState* state = m_state ? m_state->state() : nullptr;
    ::GfxFont* font = state ? state->getFont().get() : nullptr;
    if (!font)
        return property;
    const QVAffineTransform display = currentDisplayTextTransform();
    property.sz = std::max(3.0f, qv_textBoxSideLengths(display, emSize(), fontAscent(), fontDescent()).width);

    QVAutoreleaseScope pool;
    GfxFontExtension* extension = m_scanner ? m_scanner->fontExtensionTable()->find(*font) : nullptr;
    const QVOutputFontNames& names = fontNames(*font, extension);
    const int32_t flags = extension ? extension->flags : font->getFlags();
    const int render = state->getRender();
    property.b = names.bold || (flags & kFontFlagBold) != 0 || render == 2 || render == 6;
    const float sum = std::fabs(display.b + display.d);
    const float ratio = sum > 0.0f ? std::fabs(display.a + display.c) / sum : 1.0f;
    property.i = names.italic || (flags & kFontFlagItalic) != 0 || ratio > 1.1f || ratio < 0.9f;

    // Nearly transparent text shows light grey.
    const int32_t alpha = static_cast<int32_t>(state->getFillOpacity() * 255.0);
    char hex[7] = "E6E6E6";
    if (alpha >= 30)
        colorOf(state->getFillColorSpace(), state->getFillColor())->writeHex(hex);
    qv_pptxCopyText(property.color, sizeof property.color, hex);

    // The face every format names, its style words cut as the run's own bold
    // and italic say them (made again only when the glyph's face or style is
    // not the last one's); the PDF's name beside it.
    if (!m_lastTypeface.made || m_lastTypeface.bold != property.b || m_lastTypeface.italic != property.i ||
        m_lastTypeface.face != names.face)
        m_lastTypeface = {true, names.face, property.b, property.i,
                          qv_outputFontName(names.face, property.b, property.i)};
    const std::string& typeface = m_lastTypeface.name;
    const std::string& alternative = names.pdfName.empty() ? names.face : names.pdfName;
    for (QVPPTXFontInfo* face : {&property.latin, &property.cs, &property.ea}) {
        qv_pptxCopyText(face->typeface, sizeof face->typeface, typeface.c_str());
        qv_pptxCopyText(face->altTypeface, sizeof face->altTypeface, alternative.c_str());
    }
    return property;
}

const QVOutputFontNames& QVPPTXPDFPageParser::fontNames(::GfxFont& font, const GfxFontExtension* extension) const
{
    const std::pair<int, int> key{font.getID()->num, font.getID()->gen};
    const auto known = m_fontNames.find(key);
    if (known != m_fontNames.end())
        return known->second;
    return m_fontNames.emplace(key, qv_outputFontNames(font, extension)).first->second;
}

void QVPPTXPDFPageParser::didScanText(XPDFScanner*, GfxStateExtension* state, QVString* text, float dx, float dy)
{
    if (cancelled() || !state || !text || !currentPage)
        return;
    m_state = state;
    // Slides have no hidden text: text that paints nothing (a scan's
    // searchable layer) is left out rather than shown over the scan.
    if (qv_textIsInvisible(state->state()))
        return;
    // Text off the crop box or clipped away does not show on the page.
    if (m_clipVisibility &&
        !m_clipVisibility->isGlyphShown(*state, qv_textBoxRect(currentDisplayTextTransform(),
                                                                nextDisplayTextTransform(dx, dy), emSize(),
                                                                fontAscent(), fontDescent())))
        return;
    const QVPPTXRunProperty property = runPropertyForState();
    const ShownAccent accent = m_shownAccent;
    m_shownAccent = {};
    const uint32_t mark = qv_accentMarkOfGlyph(text->bytes, text->length);
    // Where the glyph stands on a level line, for an accent over a letter
    // (measured only for an accent or the glyph after one).
    QVGlyphPlace place{};
    bool level = false;
    if (mark != 0 || accent.mark != 0) {
        const QVTextBoxGeometry from = geometryAt(currentDisplayTextTransform());
        level = from.angle == 0.0f && !from.mirrored;
        place = {from.baseline[0], geometryAt(nextDisplayTextTransform(dx, dy)).baseline[0], from.baseline[2],
                 printedEm()};
    }
    // A combining mark set after the glyph before it reads where it stands.
    const bool follows =
        mark != 0 && level && m_lastGlyphShows && currentPage->hasPendingTextBox &&
        qv_markFollowsItsGlyph(text->bytes, text->length, place,
                               {currentTextState.start.baseline[0], currentTextState.geometry.baseline[0],
                                currentTextState.start.baseline[2], currentTextState.em});
    m_lastGlyphShows = !text->isWhitespaceOnly();
    QVString* shown = text;
    QVRef<QVString> composed;
    if (accent.mark != 0 && level && currentPage->hasPendingTextBox &&
        qv_isAccentableLetter(text->bytes, text->length) && qv_accentStandsOverLetter(accent.place, place)) {
        QVPPTXParagraph* paragraph = currentPage->lastPendingParagraph();
        QVPPTXRunText* last = paragraph ? paragraph->lastRun() : nullptr;
        if (last && last == accent.run && last->text && last->text->length == accent.textLength &&
            accent.textLength >= accent.accentLength) {
            // The accent leaves the text; the letter comes with it.
            auto* rest = new QVString(accent.textLength - accent.accentLength, last->text->bytes);
            last->setText(rest);
            rest->release();
            const std::string letter = qv_letterWithMark(text->bytes, text->length, accent.mark);
            composed = QVRef<QVString>::adopt(new QVString(static_cast<int>(letter.size()), letter.data()));
            shown = composed.get();
        }
    }
    if (currentPage->hasPendingTextBox)
        continuePPTXTextBox(shown, dx, dy, property);
    else
        newPPTXTextBox(shown, dx, dy, property);
    if (mark != 0 && !follows && level && currentPage->hasPendingTextBox) {
        QVPPTXParagraph* paragraph = currentPage->lastPendingParagraph();
        const QVPPTXRunText* last = paragraph ? paragraph->lastRun() : nullptr;
        if (last && last->text)
            m_shownAccent = {last, last->text->length, text->length, mark, place};
    }
}

void QVPPTXPDFPageParser::newPPTXTextBox(QVString* text, float dx, float dy, const QVPPTXRunProperty& property)
{
    if (!text || (text->length == 1 && static_cast<unsigned char>(text->bytes[0]) <= 0x20))
        return;
    const QVTextBoxGeometry g = geometryAt(currentDisplayTextTransform());
    ::GfxState* state = m_state->state();
    QVPPTXTextBoxInfo* info = new QVPPTXTextBoxInfo();
    info->x = g.ascentPoint.x;
    info->y = g.ascentPoint.y;
    info->rotation = qv_pptxSnapAngle(g.angle, false);
    info->setFillColor(colorOf(state->getFillColorSpace(), state->getFillColor()));
    info->setStrokeColor(colorOf(state->getStrokeColorSpace(), state->getStrokeColor()));

    currentPage->openPendingTextBox(info, static_cast<int32_t>(g.sideLengths.height));
    addRunToTextBox(text, dx, dy, property, 0.0f);
    startLine(text);
}

void QVPPTXPDFPageParser::continuePPTXTextBox(QVString* text, float dx, float dy, const QVPPTXRunProperty& property)
{
    const QVTextBoxGeometry cur = geometryAt(currentDisplayTextTransform());
    const QVTextBoxGeometry& last = currentTextState.geometry;
    const float angle = qv_pptxSnapAngle(cur.angle, true);
    QVPPTXTextBoxInfo* info = currentPage->pendingTextBoxInfo;
    if (!info || !qv_pptxSameTurn(angle, info->rotation)) {
        flushCachedTextBoxes();
        newPPTXTextBox(text, dx, dy, property);
        return;
    }

    ::GfxState* state = m_state->state();
    ::GfxFont* font = state->getFont().get();
    const float size = fontSize();
    const double scaling = state->getHorizScaling() != 0.0 ? state->getHorizScaling() : 1.0;
    double unitWidth = size != 0.0f ? dx / size / scaling : 0.0;
    if (font && m_scanner && size != 0.0f)
        unitWidth = m_scanner->fontExtensionTable()->extensionFor(*font, m_xref).updateSpaceWidth(*font, unitWidth);
    const float widthOfSpace = static_cast<float>(unitWidth * size * scaling);
    const QVSize display = convertToDisplaySpaceWidth(widthOfSpace);
    // The larger em of the text before and this one, as printed.
    const float em = std::max(currentTextState.em, printedEm());
    const float spaceWidth =
        std::max(qv_leastWordGap(em, 0.0f, kMinBlankGap), angle == 90.0f || angle == 270.0f ? display.height : display.width);

    float dw = 0.0f, dh = 0.0f, lineHeight = 0.0f;
    // Where a text box's corner lies along the line.
    const bool quarterTurn = angle == 90.0f || angle == 270.0f;
    const float alongSign = angle == 270.0f ? -1.0f : 1.0f;
    auto along = [quarterTurn, alongSign](const QVTextBoxGeometry& g) {
        return quarterTurn ? alongSign * g.descentPoint.y : g.descentPoint.x;
    };
    if (angle == 90.0f || angle == 270.0f) {
        const float sign = angle == 90.0f ? 1.0f : -1.0f;
        dw = sign * (cur.descentPoint.y - last.descentPoint.y);
        dh = sign * (cur.baseline[0] - last.baseline[0]);
        lineHeight = std::round(std::fabs(last.ascentPoint.x - cur.descentPoint.x));
    } else {
        dw = cur.descentPoint.x - last.descentPoint.x;
        dh = cur.baseline[2] - last.baseline[2];
        lineHeight = std::round(std::fabs(last.ascentPoint.y - cur.descentPoint.y));
    }
    QVPPTXTextStep step;
    step.dw = dw;
    step.dh = dh;
    step.height = cur.frame.size.height;
    step.m = std::min(last.frame.size.height, cur.frame.size.height) * 0.67f;
    step.lineHeight = lineHeight;
    step.spaceWidth = spaceWidth;
    step.left = cur.ascentPoint.x;
    step.right = cur.baseline[1];
    step.fontSize = std::max(3.0f, cur.sideLengths.width);
    step.em = em;
    // Only a step back along the line asks whether the glyph is printed
    // over the one before (measuring it for every glyph cost a tenth of a
    // slide's time).
    if (dw < -0.6f * lineHeight) {
        const float lastFrom = along(currentTextState.start), lastTo = along(last);
        const float from = along(cur), to = along(geometryAt(nextDisplayTextTransform(dx, dy)));
        const float narrower = std::min(std::fabs(lastTo - lastFrom), std::fabs(to - from));
        const float wider = std::max(std::fabs(lastTo - lastFrom), std::fabs(to - from));
        const float covered = std::min(std::max(lastFrom, lastTo), std::max(from, to)) -
                              std::max(std::min(lastFrom, lastTo), std::min(from, to));
        const float printed = printedEm();
        step.printedOver = narrower > 0.0f && narrower <= kPrintedOverWidthShare * wider &&
                           covered >= kPrintedOverShare * narrower &&
                           std::min(currentTextState.em, printed) >= kPrintedOverSizeShare *
                                                                        std::max(currentTextState.em, printed);
    }
    // A blank glyph tells that the line shows its words so.
    if (text->isWhitespaceOnly())
        m_lineLetterGaps.addBlank();
    step.letterSpacing = m_lineLetterGaps.spacingAtEnd(std::max(em, m_lineEm), dw);
    // The face of the glyph, to tell whether a fixed-pitch face goes on in
    // itself from the glyph before.
    bool fixedPitch = false;
    std::pair<int, int> face{-1, -1};
    if (font) {
        const GfxFontExtension* extension = m_scanner ? m_scanner->fontExtensionTable()->find(*font) : nullptr;
        fixedPitch = ((extension ? extension->flags : font->getFlags()) & kFontFlagFixedWidth) != 0;
        face = {font->getID()->num, font->getID()->gen};
    }
    // After a fixed-pitch face, the gap is judged by that face's blank,
    // whatever face follows.
    const bool sameFace = fixedPitch && m_lastGlyph.fixedPitch && face == m_lastGlyph.face;
    step.fixedPitch = qv_fixedPitchWordGap(m_lastGlyph.fixedPitch, m_lastGlyph.text.data(),
                                           static_cast<int>(m_lastGlyph.text.size()), text->bytes, text->length);
    step.blankBefore = m_lastGlyph.fixedPitch ? m_lastGlyph.blank : 0.0f;
    m_lastGlyph.face = face;
    m_lastGlyph.fixedPitch = fixedPitch;
    m_lastGlyph.blank = spaceWidth;
    // A new paragraph is opened by the decision: the line ends before it.
    const bool sameLine = dh < cur.frame.size.height;
    if (!sameLine)
        endLine();
    const QVPPTXTextJoin join = qv_pptxJoinText(currentPage, step);
    // The word goes on where the glyph joins the one before in its face.
    if (!(sameFace && join.kind == QVPPTXTextJoin::FillGap && join.spaces == 0))
        m_lastGlyph.text.clear();
    if (!text->isWhitespaceOnly())
        m_lastGlyph.text.append(text->bytes, static_cast<size_t>(text->length));
    if (join.kind == QVPPTXTextJoin::FillGap) {
        QVString* placed = join.spaces >= 1 ? qv_pptxStringWithLeadingSpaces(join.spaces, text) : qv_retain(text);
        const float insertedWidth = static_cast<float>(join.spaces) * spaceWidth;
        QVPPTXRunText* run = addRunToTextBox(placed, dx, dy, property, insertedWidth);
        const bool letter = qv_isLetterGlyph(text->bytes, text->length);
        const bool mark = qv_isMarkGlyph(text->bytes, text->length);
        const size_t gapIndex = m_lineLetterGaps.count();
        m_lineLetterGaps.addGap(dw, m_lastGlyphIsLetter && letter, m_lastGlyphIsMark || mark);
        if (join.spaces >= 1 && run && run->text && run->text->length >= placed->length)
            m_lineBlanks.push_back(
                {run, run->text->length - placed->length, join.spaces, insertedWidth, dw, em, gapIndex});
        m_lineEm = std::max(m_lineEm, em);
        m_lastGlyphIsLetter = letter;
        m_lastGlyphIsMark = mark;
        qv_release(placed);
    } else if (join.kind == QVPPTXTextJoin::NewParagraph) {
        addRunToTextBox(text, dx, dy, property, 0.0f);
        startLine(text);
    } else {
        flushCachedTextBoxes();
        newPPTXTextBox(text, dx, dy, property);
    }
}

QVPPTXRunText* QVPPTXPDFPageParser::addRunToTextBox(QVString* text, float dx, float dy,
                                                    const QVPPTXRunProperty& property, float insertedWidth)
{
    const QVTextBoxGeometry cur = geometryAt(currentDisplayTextTransform());
    QVPPTXRunText* run = currentPage->addPendingText(text, property, cur, &runCounter, cur.sideLengths.height);
    currentTextState.fontSize = fontSize();
    currentTextState.em = printedEm();
    currentTextState.transform = nextDisplayTextTransform(dx, dy);
    currentTextState.start = cur;
    const QVTextBoxGeometry next = geometryAt(currentTextState.transform);
    currentTextState.geometry = next;

    QVPPTXTextBoxInfo* info = currentPage->pendingTextBoxInfo;
    const float rotation = info ? info->rotation : 0.0f;
    if (rotation == 90.0f) {
        info->x = std::max(info->x, next.baseline[1]);
        run->textWidth += std::fabs(next.ascentPoint.y - cur.ascentPoint.y) + insertedWidth;
    } else if (rotation == 180.0f) {
        info->y = std::min(info->y, next.descentPoint.y);
        run->textWidth += std::fabs(next.ascentPoint.x - cur.ascentPoint.x);
    } else if (rotation == 270.0f) {
        info->x = std::min(info->x, next.ascentPoint.x);
        run->textWidth += std::fabs(next.ascentPoint.y - cur.ascentPoint.y) + insertedWidth;
    } else {
        if (info)
            info->y = std::min(info->y, cur.ascentPoint.y);
        run->textWidth += std::fabs(next.ascentPoint.x - cur.ascentPoint.x) + insertedWidth;
    }
    return run;
}

void QVPPTXPDFPageParser::flushCachedTextBoxes()
{
    endLine();
    qv_pptxFlushCachedTextBoxes(currentPage);
}

void QVPPTXPDFPageParser::startLine(const QVString* text)
{
    endLine();
    m_lastGlyphIsLetter = text && qv_isLetterGlyph(text->bytes, text->length);
    m_lastGlyphIsMark = text && qv_isMarkGlyph(text->bytes, text->length);
}

void QVPPTXPDFPageParser::endLine()
{
    const float spacing = m_lineLetterGaps.spacing(m_lineEm);
    // The latest first: blanks put later into the same run stand after the
    // earlier ones.
    for (auto placed = m_lineBlanks.rbegin(); spacing > 0.0f && placed != m_lineBlanks.rend(); ++placed) {
        QVString* text = placed->run->text;
        if (!(placed->gap < qv_leastWordGap(placed->em, spacing, kMinBlankGap)) ||
            !m_lineLetterGaps.keepsSpacingAt(placed->gapIndex, m_lineEm) || !text ||
            placed->offset + placed->count > text->length ||
            std::any_of(text->bytes + placed->offset, text->bytes + placed->offset + placed->count,
                        [](char c) { return c != ' '; }))
            continue;
        std::string joined(text->bytes, static_cast<size_t>(text->length));
        joined.erase(static_cast<size_t>(placed->offset), static_cast<size_t>(placed->count));
        QVString* replacement = new QVString(static_cast<int32_t>(joined.size()), joined.data());
        placed->run->setText(replacement);
        replacement->release();
        placed->run->textWidth -= placed->width;
    }
    m_lineBlanks.clear();
    m_lineLetterGaps.clear();
    m_lineEm = 0.0f;
    m_lastGlyphIsLetter = false;
    m_lastGlyphIsMark = false;
}

} // namespace qv
