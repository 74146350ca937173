#include "layout/parse/QVDocxContentPageParser.h"

#include "convert/QVExporterShared.h"
#include "convert/QVOutputFontName.h"
#include "convert/QVPDFOptions.h"
#include "foundation/QVArray.h"
#include "foundation/QVString.h"
#include "image/XPDFClipVisibility.h"
#include "image/XPDFDrawingContext.h"
#include "image/XPDFImageKitScannerExporter.h"
#include "layout/runs/QVDocxRun.h"
#include "layout/sections/QVDocxPage.h"
#include "layout/sections/QVDocxRunTextBox.h"
#include "pdf/Gfx.h"
#include "pdf/GfxFontExtension.h"
#include "pdf/GfxStateExtension.h"
#include "pdf/QVFontNameMapping.h"
#include "pdf/QVInstalledFonts.h"
#include "pdf/XPDFClipPathCache.h"
#include "pdf/XPDFScanner.h"
#include "word/QVDocxDocument.h"

#include <GfxFont.h>
#include <GfxState.h>
#include <PDFDoc.h>
#include <Page.h>

#include <algorithm>
#include <cmath>
#include <vector>
#include <new>

namespace qv {

namespace {

// The resolution the document's pictures are written at (dots per inch):
// the options' within these bounds.
constexpr int kDefaultPictureDPI = 300;
constexpr int kMinPictureDPI = 72;
constexpr int kMaxPictureDPI = 600;

constexpr float kLargestSide = 1583.0f;
// The font names' answers a thread keeps at most.
constexpr size_t kMaxFontStylesPerThread = 4096;
constexpr float kSmallestSide = 7.0f;
// A blank that word spacing widens by more than this many ems parts its
// string's words: it sets fields apart (a manual page's header, the columns
// of a table row), where justified text widens its blanks by less.
constexpr float kStretchedBlankEms = 1.0f;
// Glyphs whose em (along the baseline or across it) is no longer than this
// many points are squeezed to nothing.
constexpr float kCollapsedEm = 0.01f;
// Print whose em is under this many points is small print.
constexpr float kSmallPrintEm = 3.0f;
// The least size of a run, in points: Word sets no smaller text.
constexpr float kLeastRunSize = 1.0f;

int32_t component8(GfxColorComp c)
{
    return static_cast<int32_t>((static_cast<int64_t>(c) * 255 + 0x8000) >> 16);
}

// A colour as 8-bit RGB; black without a colour space.
void colorRGB8(GfxColorSpace* space, const GfxColor* color, int32_t rgb[3])
{
    rgb[0] = rgb[1] = rgb[2] = 0;
    if (!space || !color)
        return;
    GfxRGB value{};
    space->getRGB(color, &value);
    rgb[0] = std::clamp(component8(value.r), 0, 255);
    rgb[1] = std::clamp(component8(value.g), 0, 255);
    rgb[2] = std::clamp(component8(value.b), 0, 255);
}

bool isHorizontal(const QVTextBoxGeometry& g)
{
    return !g.mirrored && qv_isLevelDirection(g.angle);
}

// The widths Word gives letters, in percent of their own.
constexpr double kLeastLetterScale = 1.0;
constexpr double kMostLetterScale = 600.0;

// The share of their own width the PDF draws the letters at (its
// horizontal scaling, Tz), in whole percent as the Word document writes it:
// a program that fits each cell's text by narrowing its letters (a
// timetable's "19:15 - 20:30 (75min)" at 60 percent) sets them far closer
// than spacing alone can bring them, and a reader wraps such a line. 100
// for a scaling that mirrors the letters or none.
float letterScalePercent(double horizontalScaling)
{
    if (!(horizontalScaling > 0.0))
        return 100.0f;
    return static_cast<float>(std::clamp(std::round(horizontalScaling * 100.0), kLeastLetterScale, kMostLetterScale));
}

} // namespace

QVDocxPDFPageParser::QVDocxPDFPageParser(QVDocxDocument* document, const QVPDFOptions* options,
                                         const std::atomic<bool>* cancelFlag)
    : m_document(document), m_options(options), m_cancelFlag(cancelFlag)
{
}

QVDocxPDFPageParser::~QVDocxPDFPageParser()
{
    qv_release(page);
    qv_release(outputFolder);
}

bool QVDocxPDFPageParser::cancelled() const
{
    return m_cancelFlag && m_cancelFlag->load(std::memory_order_relaxed);
}

QVDocxPageOutput* QVDocxPDFPageParser::outputPage()
{
    return page;
}

bool QVDocxPDFPageParser::parseDocxPage(::Page* pdfPage, int32_t, int32_t order, bool isFirstPage, bool isLastPage,
                                        bool skip)
{
    return parsePage(pdfPage, order, isFirstPage, isLastPage, skip);
}

bool QVDocxPDFPageParser::parsePage(::Page* pdfPage, int32_t order, bool isFirstPage, bool isLastPage, bool skip)
{
    if (!pdfPage)
        return false;
    preparePageTransform(pdfPage, 0);
    skipGraphics = skip;
    noTextRunYet = true;
    scanPage(pdfPage, order, isFirstPage, isLastPage, skip);
    // A page whose text is mostly turned (a scan set sideways, say) is
    // scanned again turned back, so that its text becomes horizontal runs.
    if (!cancelled() && page) {
        int32_t turnedRuns = 0;
        for (int32_t i = 0; i < page->textBoxes->count(); ++i) {
            QVArray* runs = static_cast<QVDocxRunTextBox*>(page->textBoxes->objectAtIndex(i))->runArrays();
            turnedRuns += runs->count();
            runs->release();
        }
        const int32_t textRuns = page->textRuns->count();
        const int32_t turn = textRuns < 100 && turnedRuns > 2 && turnedRuns > textRuns
                                 ? QVDocxRunTextBox::dominantRotation(page->textBoxes)
                                 : 0;
        if (turn > 0) {
            preparePageTransform(pdfPage, turn);
            scanPage(pdfPage, order, isFirstPage, isLastPage, skip);
        }
    }
    if (page)
        page->analyzePage(skip);
    return true;
}

QVDocxPageGeometry qv_docxPageGeometry(::Page* pdfPage, int32_t extraRotation)
{
    QVDocxPageGeometry g;
    g.rotation = ((pdfPage->getRotate() - extraRotation) % 360 + 360) % 360;
    const QVRect shown = qv_pageBoxRect(pdfPage, QVPageBoxCrop, g.rotation);
    const bool quarter = g.rotation == 90 || g.rotation == 270;
    // The box's origin in PDF user space (qv_pageBoxRect swaps x and y for
    // a quarter turn).
    const float originX = quarter ? shown.origin.y : shown.origin.x;
    const float originY = quarter ? shown.origin.x : shown.origin.y;
    g.cropBox = shown;
    // The box's lower-left corner moves to the origin first, then the page
    // is flipped and turned, so a box that does not start at (0, 0) keeps
    // its content on the page.
    g.pageTransform = QVAffineTransformConcat(
        QVAffineTransformMakeTranslation(-originX, -originY),
        qv_pageTransformForRotation(shown.size.width, shown.size.height, g.rotation));
    g.cropBox.origin = QVPoint{0.0f, 0.0f};

    const float w = g.cropBox.size.width;
    const float h = g.cropBox.size.height;
    const float m = std::max(w, h);
    const float n = std::min(w, h);
    float t = 1.0f;
    if (m > kLargestSide)
        t = kLargestSide / m;
    else if (n < kSmallestSide && n > 0.0f)
        t = kSmallestSide / n;
    if (t != 1.0f) {
        // Scaled about the top edge (y = 0 in page coordinates).
        const QVAffineTransform scale{t, 0.0f, 0.0f, t, 0.0f, 0.0f};
        g.pageTransform = QVAffineTransformConcat(g.pageTransform, scale);
        g.cropBox.size.width = w * t;
        g.cropBox.size.height = h * t;
    }
    g.scale = t;
    return g;
}

void QVDocxPDFPageParser::preparePageTransform(::Page* pdfPage, int32_t extraRotation)
{
    const QVDocxPageGeometry g = qv_docxPageGeometry(pdfPage, extraRotation);
    rotation = g.rotation;
    cropBox = g.cropBox;
    pageTransform = g.pageTransform;
    pageScale = g.scale;
}

void QVDocxPDFPageParser::scanPage(::Page* pdfPage, int32_t order, bool isFirstPage, bool isLastPage, bool skip)
{
    if (!pdfPage || !pdfPage->isOk())
        return;
    m_lastRunEnd = PieceEnd{};
    m_lastPieceEnd = PieceEnd{};
    m_textLevelling.reset();
    noTextRunYet = true;
    m_graphicsPainted = false;
    m_textObjectOfLastWord = -1;
    m_clipTextRuns.clear();
    m_xref = pdfPage->getDoc() ? pdfPage->getDoc()->getXRef() : nullptr;

    qv_release(page);
    const float transform[6] = {pageTransform.a, pageTransform.b,  pageTransform.c,
                                pageTransform.d, pageTransform.tx, pageTransform.ty};
    page = new QVDocxPage(pdfPage->getNum(), order, isFirstPage, isLastPage,
                          m_cancelFlag, cropBox.size.width, cropBox.size.height,
                          transform);
    page->document = m_document;
    page->fontSize = 12.0f;
    page->pageScale = pageScale;

    QVString* folder = m_document ? m_document->workFolder : outputFolder;
    XPDFScanner scanner(this, folder, m_cancelFlag);
    // The scanner writes the page's images only through an exporter.
    // Images far larger than the page needs are written at the resolution
    // of the document's pictures.
    XPDFImageKitScannerExporter imageExporter(
        std::clamp(m_options ? m_options->imageDPI : kDefaultPictureDPI, kMinPictureDPI, kMaxPictureDPI));
    scanner.setImageExporter(&imageExporter);
    m_scanner = &scanner;
    XPDFClipVisibility clipVisibility(cropBox.size.width, cropBox.size.height, pageTransform);
    m_clipVisibility = &clipVisibility;
    XPDFClipPathCache clipPaths;
    m_clipPaths = &clipPaths;
    const XPDFKeptBitmapScope keptBitmap;
    const bool parseAnnots = m_options ? m_options->isParserAnnots > 0 : true;
    const int scanned = scanner.scanPageAtIndex(pdfPage, pdfPage->getNum() - 1, skip, parseAnnots);
    m_scanner = nullptr;
    m_clipVisibility = nullptr;
    m_clipPaths = nullptr;
    m_rectangleClips.clear();
    m_softMasks.clear();
    m_state = nullptr;
    m_fontRunProperties.clear();
    m_emSize = EmSize{};
    m_clipTextRuns.clear();
    // A page cut short for want of memory fails whole: half of it is not it.
    if (scanned == kXPDFScanOutOfMemory)
        throw std::bad_alloc();
    if (scanned == kXPDFScanPageLimit)
        throw XPDFPageLimitError(scanner.pageLimitFailure());
    // What is still pending joins the page; a cancelled scan leaves it out.
    if (!cancelled()) {
        finishTextBox();
        finishTextPath();
    }
}

void QVDocxPDFPageParser::fillRGB8(int32_t rgb[3]) const
{
    ::GfxState* state = m_state ? m_state->state() : nullptr;
    colorRGB8(state ? state->getFillColorSpace() : nullptr, state ? state->getFillColor() : nullptr, rgb);
}

void QVDocxPDFPageParser::strokeRGB8(int32_t rgb[3]) const
{
    ::GfxState* state = m_state ? m_state->state() : nullptr;
    colorRGB8(state ? state->getStrokeColorSpace() : nullptr, state ? state->getStrokeColor() : nullptr, rgb);
}

bool QVDocxPDFPageParser::strokeThickensText(float emSize) const
{
    ::GfxState* state = m_state ? m_state->state() : nullptr;
    if (!state || !state->getStrokeColorSpace() || state->getStrokeOpacity() < 0.01)
        return false;
    if (!(state->getTransformedLineWidth() >= 0.01 * emSize))
        return false;
    int32_t stroke[3];
    colorRGB8(state->getStrokeColorSpace(), state->getStrokeColor(), stroke);
    int32_t fill[3];
    fillRGB8(fill);
    const bool sameAsFill = stroke[0] == fill[0] && stroke[1] == fill[1] && stroke[2] == fill[2];
    const bool white = stroke[0] > 245 && stroke[1] > 245 && stroke[2] > 245;
    return sameAsFill || !white;
}

QVAffineTransform QVDocxPDFPageParser::textMatrixAtAdvance(float dx, float dy) const
{
    return QVAffineTransformConcat(qv_textDisplayTransform(m_state->state(), pageTransform, dx, dy), m_levelling);
}

QVAffineTransform QVDocxPDFPageParser::textMatrix() const
{
    return textMatrixAtAdvance(0.0f, 0.0f);
}

QVSize QVDocxPDFPageParser::spaceWidthInPage(float advance, QVAffineTransform m) const
{
    ::GfxState* state = m_state->state();
    ::GfxFont* font = state->getFont().get();
    const float size = emSize();
    const float ascent = font ? static_cast<float>(font->getAscent()) : 0.95f;
    const float descent = font ? static_cast<float>(font->getDescent()) : -0.35f;
    const QVRect box = qv_textBoxRect(m, textMatrixAtAdvance(advance, 0.0f), size, ascent, descent);
    return box.size;
}

const QVDocxPDFPageParser::FontStyleFromNames& QVDocxPDFPageParser::fontStyleFromNames(::GfxFont& font,
                                                                                    GfxFontExtension* extension) const
{
    const bool mapped = extension && extension->replaceFontName && !extension->replaceFontName->empty();
    const std::optional<std::string> noName;
    const std::optional<std::string>& installedName = mapped ? extension->replaceFontName : noName;
    const std::pair<int, int> key{font.getID()->num, font.getID()->gen};
    std::map<std::pair<int, int>, FontStyleFromNames>& fontStyles = fontStylesOfThread();
    const auto known = fontStyles.find(key);
    if (known != fontStyles.end() && known->second.installedName == installedName &&
        known->second.pdfName == font.getName())
        return known->second;

    const QVOutputFontNames names = qv_outputFontNames(font, extension);
    FontStyleFromNames style;
    style.installedName = installedName;
    style.pdfName = font.getName();
    // Runs are set in the face every format names; the PDF's own name is the
    // alternative.
    style.chosen = names.face;
    style.alternative = names.pdfName.empty() ? style.chosen : names.pdfName;
    style.bold = names.bold;
    style.italic = names.italic;
    if (fontStyles.size() >= kMaxFontStylesPerThread)
        fontStyles.clear();
    return fontStyles.insert_or_assign(key, std::move(style)).first->second;
}

std::map<std::pair<int, int>, QVDocxPDFPageParser::FontStyleFromNames>& QVDocxPDFPageParser::fontStylesOfThread()
{
    thread_local std::map<std::pair<int, int>, FontStyleFromNames> styles;
    return styles;
}

const QVDocxPDFPageParser::FontRunProperties& QVDocxPDFPageParser::fontRunProperties(
    const std::shared_ptr<::GfxFont>& font) const
{
    GfxFontExtension* extension = m_scanner ? m_scanner->fontExtensionTable()->find(*font) : nullptr;
    const int32_t flags = extension ? extension->flags : font->getFlags();
    FontRunProperties& entry = m_fontRunProperties[font.get()];
    if (entry.font == font && entry.extension == extension && entry.flags == flags &&
        (!extension || entry.installedName == extension->replaceFontName))
        return entry;

    entry.font = font;
    entry.extension = extension;
    entry.flags = flags;
    entry.installedName = extension ? extension->replaceFontName : std::nullopt;
    QVDocxRunProperties& properties = entry.properties;
    properties.setDefaults();
    const FontStyleFromNames& names = fontStyleFromNames(*font, extension);
    for (int32_t slot : {0, 1, 2, 3, 8})
        properties.setFontName(slot, names.chosen.c_str());
    for (int32_t slot = 4; slot < 8; ++slot)
        properties.setFontName(slot, names.alternative.c_str());
    properties.serif = (flags & kFontFlagSerif) != 0;
    properties.fixedPitch = (flags & kFontFlagFixedWidth) != 0;
    properties.caps = (flags & kFontFlagAllCaps) != 0;
    entry.bold = names.bold || (flags & kFontFlagBold) != 0;
    entry.italic = names.italic || (flags & kFontFlagItalic) != 0;
    return entry;
}

bool QVDocxPDFPageParser::hasFontInState() const
{
    ::GfxState* state = m_state ? m_state->state() : nullptr;
    return state && state->getFont();
}

QVDocxRunProperties QVDocxPDFPageParser::runPropertiesFromState(float rotationOffset) const
{
    // With no font there is no text matrix to read either.
    return hasFontInState() ? runPropertiesFromState(rotationOffset, textMatrix())
                            : runPropertiesFromState(rotationOffset, QVAffineTransform{});
}

QVDocxRunProperties QVDocxPDFPageParser::runPropertiesFromState(float rotationOffset, QVAffineTransform m) const
{
    // One record returned from every path, built in the caller's place.
    QVDocxRunProperties properties;
    if (!hasFontInState()) {
        properties.setDefaults();
        return properties;
    }
    ::GfxState* state = m_state->state();
    const std::shared_ptr<::GfxFont>& font = state->getFont();
    const FontRunProperties& fontPart = fontRunProperties(font);
    properties = fontPart.properties;
    const float fontSize = emSize();
    const float ascent = static_cast<float>(font->getAscent());
    const float descent = static_cast<float>(font->getDescent());
    properties.size = std::max(kSmallPrintEm, qv_textBoxSideLengths(m, fontSize, ascent, descent).width);
    properties.sizeCs = properties.size;

    const int render = state->getRender();
    properties.bold = fontPart.bold || ((render == 2 || render == 6) && strokeThickensText(properties.size));
    const float angle = qv_textAngleDegrees(m, rotationOffset);
    properties.italic = fontPart.italic || angle > 92.0f || angle < 88.0f;

    int32_t rgb[3];
    fillRGB8(rgb);
    const int32_t alpha = static_cast<int32_t>(state->getFillOpacity() * 255.0);
    if (alpha < 30)
        properties.color = QVDocxColor{230, 230, 230, 255};
    else
        properties.color = QVDocxColor{rgb[0], rgb[1], rgb[2], std::min(alpha, 255)};
    properties.scale = letterScalePercent(state->getHorizScaling());
    properties.spacing = 0.0f;
    return properties;
}

void QVDocxPDFPageParser::didScanText(XPDFScanner*, GfxStateExtension* state, QVString* text, float dx, float dy)
{
    if (cancelled() || !text || !state || !page)
        return;
    m_state = state;
    m_levelling = QVAffineTransformIdentity;
    ::GfxState* gfx = state->state();
    // Text that paints nothing (a scan's searchable layer) stays as hidden
    // text; the rules below for what a reader would not see are for the
    // text that shows.
    const bool hidden = qv_textIsInvisible(gfx);

    // White text before anything but text was painted would be invisible.
    const int32_t textItems = page->textRuns->count() + page->textBoxes->count() + page->textPaths->count();
    if (!hidden && page->runCounter == textItems && !m_graphicsPainted) {
        int32_t rgb[3];
        fillRGB8(rgb);
        if (rgb[0] > 245 && rgb[1] > 245 && rgb[2] > 245)
            return;
    }

    // Blanks before the page's first text are dropped, but not those inside
    // turned text already begun: a slanted line keeps its spaces whether or
    // not level text came before it.
    if (noTextRunYet && !page->textPathPending && !page->textBoxPending) {
        if (text->length == 1 && static_cast<unsigned char>(text->bytes[0]) <= 0x20)
            return;
        if (text->length > 1 && text->isWhitespaceOnly())
            return;
    } else if (text->length == 1 && static_cast<unsigned char>(text->bytes[0]) < 0x20) {
        return;
    }

    ::GfxFont* font = gfx->getFont().get();
    const float fontSize = emSize();
    const float ascent = font ? static_cast<float>(font->getAscent()) : 0.95f;
    const float descent = font ? static_cast<float>(font->getDescent()) : -0.35f;
    const QVAffineTransform m = textMatrix();
    // Print of any size is kept (fine print, a footer set at one point, a
    // searchable layer's words), judged at the size the PDF draws its glyphs
    // at. Left out: glyphs squeezed to nothing, and a blank of small print
    // that stands within no text of its text object (a lone speck of a
    // blank shows nothing, and would stand in a table's cell as a line of
    // its own).
    const QVSize em = qv_textBoxSideLengths(m, fontSize, ascent, descent);
    if (!(em.width > kCollapsedEm) || !(em.height > kCollapsedEm))
        return;
    const bool blank = text->isWhitespaceOnly();
    if (blank && em.width < kSmallPrintEm * std::min(pageScale, 1.0f) &&
        state->textObjectIndex != m_textObjectOfLastWord)
        return;
    QVTextBoxGeometry g{};
    qv_textBoxCorners(&g, m, fontSize, ascent, descent);

    if (state->clipPathCount() > 0 && m_clipVisibility && !m_clipVisibility->isContentVisible(*state, g.frame))
        return;
    if (!blank)
        m_textObjectOfLastWord = state->textObjectIndex;

    if (page->textBoxPending)
        continueTextBox(text, dx, dy);
    else if (page->textPathPending)
        continueTextPath(text, dx, dy);
    else
        addTextRun(text, dx, dy, m, g);
}

QVTextBoxGeometry QVDocxPDFPageParser::pieceGeometry(QVAffineTransform m) const
{
    ::GfxState* gfx = m_state->state();
    ::GfxFont* font = gfx->getFont().get();
    const float fontSize = emSize();
    const float ascent = font ? static_cast<float>(font->getAscent()) : 0.95f;
    const float descent = font ? static_cast<float>(font->getDescent()) : -0.35f;
    QVTextBoxGeometry g{};
    qv_textBoxCorners(&g, m, fontSize, ascent, descent);
    return g;
}

void QVDocxPDFPageParser::addTextRun(QVString* text, float dx, float dy)
{
    const QVAffineTransform m = textMatrix();
    addTextRun(text, dx, dy, m, pieceGeometry(m));
}

void QVDocxPDFPageParser::addTextRun(QVString* text, float dx, float dy, QVAffineTransform m,
                                     const QVTextBoxGeometry& g)
{
    const float emWidth = g.sideLengths.width;
    const float emHeight = g.sideLengths.height;
    const float pageWidth = cropBox.size.width;
    const float pageHeight = cropBox.size.height;
    if (!isHorizontal(g)) {
        // Turned pieces whose origin lies off the page are not shown.
        const float margin = std::max(emWidth, emHeight);
        const float x = g.baseline[0];
        const float y = g.baseline[2];
        if (x < -margin || x > pageWidth + margin || y < -margin || y > pageHeight + margin)
            return;
        const float turn = qv_rotationClass(g.angle);
        if (!g.mirrored && (turn == 90.0f || turn == 180.0f || turn == 270.0f))
            beginTextBox(text, dx, dy);
        else
            beginTextPath(text, dx, dy);
        return;
    }
    // Off the page by more than half an em: the glyph's right edge is where
    // its advance ends (the text unit its baseline is measured in may be a
    // whole em, wider than a narrow page showing a single letter).
    QVAffineTransform end = textMatrixAtAdvance(dx, dy);
    const float right = std::max(g.baseline[0], QVPointApplyAffineTransform({0, 0}, end).x);
    if (-0.5f * emWidth > g.baseline[0] || right > 0.5f * emWidth + pageWidth || -0.5f * emHeight > g.yValues[0] ||
        g.yValues[3] > 0.5f * emHeight + pageHeight)
        return;
    if (isStretchedBlank(text, dx, dy)) {
        m_partedString = m_state->showTextIndex;
        m_stringPart = --m_lastStringPart;
        return;
    }
    noTextRunYet = false;
    // Text a little askew (a table printed turned a little) is laid level:
    // a turned table's glyphs turn together, so that its lines keep one
    // baseline. The invisible text layer of a scan stays over the words of
    // the scan it stands for.
    QVTextBoxGeometry level = g;
    if (!qv_textIsInvisible(m_state->state()) && m_textLevelling.levellingTurn(g, &m_levelling)) {
        m = textMatrix();
        level = pieceGeometry(m);
        end = textMatrixAtAdvance(dx, dy);
    }
    QVDocxRunText* run = makeTextRun(text, dx, true, m, level, end);
    page->textRuns->addObject(run);
    run->release();
}

bool QVDocxPDFPageParser::isStretchedBlank(const QVString* text, float dx, float dy) const
{
    const double wordSpacing = m_state->blankWordSpacing;
    if (!(wordSpacing > 0.0) || !text || text->length != 1 || text->bytes[0] != ' ')
        return false;
    const QVPoint end = QVPointApplyAffineTransform({0, 0}, textMatrixAtAdvance(dx, dy));
    const QVPoint own =
        QVPointApplyAffineTransform({0, 0}, textMatrixAtAdvance(static_cast<float>(dx - wordSpacing), dy));
    return std::hypot(end.x - own.x, end.y - own.y) > kStretchedBlankEms * emSize();
}

QVDocxRunText* QVDocxPDFPageParser::makeTextRun(QVString* text, float dx, bool horizontal,
                                                QVAffineTransform m, const QVTextBoxGeometry& g,
                                                QVAffineTransform end)
{
    ::GfxState* gfx = m_state->state();
    ::GfxFont* font = gfx->getFont().get();
    const float fontSize = static_cast<float>(gfx->getFontSize());

    const double horizontalScaling = gfx->getHorizScaling() != 0.0 ? gfx->getHorizScaling() : 1.0;
    double w = 0.0;
    if (font && fontSize > 0.0f) {
        GfxFontExtension* extension = m_scanner ? &m_scanner->fontExtensionTable()->extensionFor(*font, m_xref)
                                                : nullptr;
        const double offered = dx / fontSize / horizontalScaling;
        w = extension ? extension->updateSpaceWidth(*font, offered) : offered;
    }
    const float spaceWidth =
        spaceWidthInPage(static_cast<float>(w * fontSize * horizontalScaling), m).width;

    PieceEnd pieceEnd;
    pieceEnd.fontSize = fontSize;
    pieceEnd.matrix = end;
    pieceEnd.geometry = pieceGeometry(pieceEnd.matrix);
    if (horizontal) {
        m_lastRunEnd = pieceEnd;
        m_lastPieceEnd = pieceEnd;
    }
    const float endX = pieceEnd.geometry.ascentPoint.x;

    QVDocxRunProperties properties = textRunProperties(0.0f, m);
    // Letters of a formula written as mathematical alphanumerics (italic a,
    // alpha) are set in a face that has them: the text faces lack them.
    if (text->bytes && qv_hasMathAlphanumeric(text->bytes, static_cast<size_t>(text->length))) {
        const std::string& mathFace = SystemFont_MathAlphanumericFace();
        if (!mathFace.empty())
            for (int32_t slot : {0, 1, 2, 3, 8})
                properties.setFontName(slot, mathFace.c_str());
    }
    // The run shares the page's language, which the layout gives every run.
    auto* run = new QVDocxRunText(properties, text, page->language);
    run->fromAnnotation = m_state->isDrawingAnnots != 0;
    run->order = page->runCounter++;
    run->firstOrder = run->order;
    run->textObjectIndex = m_state->textObjectIndex;
    run->showTextIndex = m_state->showTextIndex == m_partedString ? m_stringPart : m_state->showTextIndex;
    run->textIndex = run->order;
    run->geometry = g;
    run->geometry.angle = 0.0f;
    run->setRightX(endX);
    run->geometry.frame.size.width = endX - run->leftX();
    run->width = endX - run->leftX();
    run->spaceWidth = spaceWidth;
    noteClipText(run);
    return run;
}

float QVDocxPDFPageParser::emSize() const
{
    ::GfxState* state = m_state->state();
    const std::shared_ptr<::GfxFont>& font = state->getFont();
    if (!font || font != m_emSize.font || m_scanner != m_emSize.scanner || state->getFontSize() != m_emSize.fontSize) {
        const float size = qv_textEmSize(state, m_scanner, m_xref);
        if (!font)
            return size;
        m_emSize = EmSize{font, m_scanner, state->getFontSize(), size};
    }
    return m_emSize.size;
}

QVDocxRunProperties QVDocxPDFPageParser::textRunProperties(float rotationOffset) const
{
    return hasFontInState() ? textRunProperties(rotationOffset, textMatrix())
                            : runPropertiesFromState(rotationOffset, QVAffineTransform{});
}

QVDocxRunProperties QVDocxPDFPageParser::textRunProperties(float rotationOffset, QVAffineTransform m) const
{
    QVDocxRunProperties properties = runPropertiesFromState(rotationOffset, m);
    if (!hasFontInState())
        return properties;
    properties.hidden = qv_textIsInvisible(m_state->state());
    // Print drawn at 3 points or more is set at 3 points at least (on a page
    // scaled down to fit Word's largest page too); smaller print at its own
    // size, down to the least size Word sets, so that its lines keep the
    // height they have on the page.
    ::GfxFont* font = m_state->state()->getFont().get();
    const float em = qv_textBoxSideLengths(m, emSize(), static_cast<float>(font->getAscent()),
                                           static_cast<float>(font->getDescent()))
                         .width;
    if (em < kSmallPrintEm * std::min(pageScale, 1.0f)) {
        properties.size = std::max(kLeastRunSize, em);
        properties.sizeCs = properties.size;
    }
    return properties;
}

void QVDocxPDFPageParser::noteClipText(QVDocxRunText* run)
{
    if (m_state->state()->getRender() & kTextRenderClip)
        m_clipTextRuns.push_back({run->textObjectIndex, QVRef<QVDocxRunText>::retain(run)});
}

} // namespace qv
