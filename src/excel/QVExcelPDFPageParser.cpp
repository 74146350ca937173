#include "excel/QVExcelPDFPageParser.h"

#include "convert/QVExporterShared.h"
#include "convert/QVOutputFontName.h"
#include "convert/QVPDFOptions.h"
#include "excel/QVExcelDocument.h"
#include "excel/QVExcelPage.h"
#include "excel/QVExcelRun.h"
#include "excel/QVExcelSharedContext.h"
#include "excel/QVExcelStyle.h"
#include "foundation/QVAccentText.h"
#include "foundation/QVArray.h"
#include "foundation/QVCString.h"
#include "foundation/QVColor.h"
#include "foundation/QVString.h"
#include "foundation/QVTextBoxGeometry.h"
#include "foundation/QVWordGap.h"
#include "image/XPDFClipVisibility.h"
#include "pdf/Gfx.h"
#include "pdf/GfxFontExtension.h"
#include "pdf/GfxStateExtension.h"
#include "pdf/XPDFScanner.h"
#include "platform/QVMessageSink.h"

#include <GfxFont.h>
#include <GfxState.h>
#include <PDFDoc.h>
#include <Page.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

namespace qv {

namespace {

// Glyphs whose baselines lie closer than this (points) stand on one line.
constexpr float kSameBaseline = 1.0f;
// Pieces of a line closer than this (points) touch: they are one word (less
// in small print, whose blanks are narrower than a point, more in
// letter-spaced print: qv_leastWordGap).
constexpr float kTouchingGap = 1.0f;
// The smallest word space (points) joins are judged by.
constexpr float kLeastWordSpace = 1.0f;
// A gap joins two words when it lies within a word space of one word
// space, less this share of it: a gap of two word spaces (columns of a
// fixed-pitch listing two blanks apart) parts them however its rounding
// falls.
constexpr float kTwoWordSpacesMargin = 0.02f;

bool isWordGap(float gap, float wordSpace)
{
    return std::fabs(gap - wordSpace) < wordSpace * (1.0f - kTwoWordSpacesMargin);
}
// A glyph of the last run's text starting within this share of that
// glyph's advance of it is a copy printed over it: bold imitated by
// printing a word two to four times a fraction of a point apart. The next
// of two equal narrow letters starts a whole advance on.
constexpr float kCopyAdvanceShare = 0.5f;
// ... and whose baseline lies within this share of its em of that glyph's
// (bold imitated so is raised a twentieth of an em at most; labels of a
// drawing in print of a point or so pile up a fifth of an em apart).
constexpr float kCopyRiseShare = 0.1f;
// A glyph is printed over another when this share of its advance (or more)
// is covered by the other's, and it is at most kPrintedOverWidthShare of
// the other's width: glyphs of one width drawn over each other (labels of a
// drawing) and an accent over a letter narrower than itself stay apart.
constexpr float kPrintedOverShare = 0.9f;
constexpr float kPrintedOverWidthShare = 0.75f;
// No copy of the last run's glyphs under way.
constexpr size_t kNoCopy = static_cast<size_t>(-1);
// Text whose baseline is turned less than this (degrees, either way) is
// upright text set a little askew (a searchable scan's text layer, a table
// turned a little): the sheet takes it, straightened.
constexpr float kUprightTolerance = 5.0f;
// Turns are read to this many degrees: a PDF writes its matrices with a few
// decimals, so that a line turned by 5 degrees comes out a hair below them.
constexpr float kTurnPrecision = 0.001f;

// Raised or lowered text is at most this share of the size of the text it
// follows, its baseline at least this share of that size off the text's,
constexpr double kScriptSizeRatio = 0.85;
constexpr double kScriptShiftRatio = 0.08;
// and it starts less than this share of that size after the text's end.
constexpr double kScriptGapRatio = 0.2;

int32_t component8(GfxColorComp c)
{
    return std::clamp(static_cast<int32_t>((static_cast<int64_t>(c) * 255 + 0x8000) >> 16), 0, 255);
}

bool endsWith(const QVString* text, char c)
{
    return text && text->length > 0 && text->bytes[text->length - 1] == c;
}

// Whether the text's last character is a letter (qv_isLetterGlyph).
bool endsWithLetter(const QVString* text)
{
    if (!text || text->length == 0)
        return false;
    int32_t start = text->length - 1;
    while (start > 0 && (static_cast<unsigned char>(text->bytes[start]) & 0xC0u) == 0x80u)
        --start;
    return qv_isLetterGlyph(text->bytes + start, text->length - start);
}

bool consistsOf(const QVString* text, char c)
{
    if (!text || text->length == 0)
        return false;
    for (int32_t i = 0; i < text->length; ++i)
        if (text->bytes[i] != c)
            return false;
    return true;
}

bool isBlanksOnly(const QVString* text)
{
    return consistsOf(text, ' ');
}

// The bytes of the run's last word: from where the last word break resumes.
std::string_view lastWordOf(const QVExcelRunText* run)
{
    const int32_t from = run->wordBreaks.empty() ? 0 : std::clamp(run->wordBreaks.back().resume, 0, run->text->length);
    return std::string_view(run->text->bytes + from, static_cast<size_t>(run->text->length - from));
}

// The bytes of a word after its currency sign, with a minus sign or an
// opening parenthesis before it if any ("-$", "$"), and after the blanks
// that follow the sign; false when the word does not start so. The sign
// must stand apart: blanks or nothing follow it ("$ … 120.75", not "$12").
bool afterCurrencySign(std::string_view word, std::string_view* rest)
{
    if (!word.empty() && (word.front() == '-' || word.front() == '('))
        word.remove_prefix(1);
    const size_t symbol = qv_currencyTextLengthAt(word.data(), word.size());
    if (symbol == 0 || (symbol < word.size() && word[symbol] != ' '))
        return false;
    word.remove_prefix(symbol);
    while (!word.empty() && word.front() == ' ')
        word.remove_prefix(1);
    *rest = word;
    return true;
}

// A currency sign of an accounting format awaiting its figure: the word is
// the sign alone, with its minus sign if any, blanks after it the fill.
bool isCurrencySign(std::string_view word)
{
    std::string_view rest;
    return afterCurrencySign(word, &rest) && rest.empty();
}

// Whether the run's last word, a currency sign, ends the figure a blank
// before it ("6 $", "143887 $" in a fixed-pitch frame): the sign is that
// figure's, and what follows it is the next column's.
bool endsTheFigureBefore(const QVExcelRunText* run)
{
    const size_t n = run->wordBreaks.size();
    if (n == 0)
        return false;
    const QVExcelRunText::WordBreak& last = run->wordBreaks[n - 1];
    const int32_t from = n > 1 ? std::clamp(run->wordBreaks[n - 2].resume, 0, run->text->length) : 0;
    const int32_t to = std::clamp(last.offset, from, run->text->length);
    if (to == from || last.resume - last.offset != 1)
        return false;
    const char c = run->text->bytes[to - 1];
    return c >= '0' && c <= '9';
}

// Whether two fixed-pitch pieces can be two cells of a row, drawn apart by
// a gap a typewriter face never leaves inside a word: a figure, a note, a
// zero's dash or a percent before a bracket ("1 354,33(6, 9)", "–(3, 11)"),
// a note or a percent before a sign or a currency sign ("(2019)-€79,528"),
// a figure's trailing minus or a zero's dash before a word ("€65,35-closed").
// A sign after a digit goes on (a web address's "11-12-17" spread over a
// justified line, a listing's "[^0-9]"), as does a piece the word-gap test
// of the text joins (qv_fixedPitchWordGap).
bool fixedPitchCellGap(const QVString* before, const QVString* after)
{
    if (!before || !after || before->length == 0 || after->length == 0)
        return false;
    const auto last = static_cast<unsigned char>(before->bytes[before->length - 1]);
    const bool closed = last == ')' || last == '%';
    const bool endsACell = closed || (last >= '0' && last <= '9') || last == '-' ||
                           std::string_view(before->bytes, static_cast<size_t>(before->length)).ends_with("\xE2\x80\x93");
    const char c = after->bytes[0];
    if (c == '(' || c == '[')
        return endsACell;
    // A figure's trailing minus or a zero's dash ends a cell before a word
    // ("€65,35-" | "closed", "–" | "open"): no word runs on from a minus
    // after a figure's digits.
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
        std::string_view word(before->bytes, static_cast<size_t>(before->length));
        if (const size_t blank = word.find_last_of(' '); blank != std::string_view::npos)
            word.remove_prefix(blank + 1);
        if (word == "-" || word == "\xE2\x80\x93")
            return true;
        if (word.size() < 2 || word.back() != '-' || !(word[word.size() - 2] >= '0' && word[word.size() - 2] <= '9'))
            return false;
        word.remove_suffix(1);
        word.remove_prefix(qv_currencyTextLengthAt(word.data(), word.size()));
        return !word.empty() && word.find_first_not_of("0123456789.,") == std::string_view::npos;
    }
    if (!closed)
        return false;
    const std::string_view text(after->bytes, static_cast<size_t>(after->length));
    const size_t sign = c == '-' || c == '+' ? 1 : text.starts_with("\xE2\x88\x92") ? 3 : 0;
    // Glyph by glyph, the sign comes alone.
    return qv_currencyTextLengthAt(text.data(), text.size()) > 0 ||
           (sign > 0 && (sign == text.size() || (text[sign] >= '0' && text[sign] <= '9') ||
                         qv_currencyTextLengthAt(text.data() + sign, text.size() - sign) > 0));
}

// Whether a text begins as a figure does after an accounting format's fill:
// a digit, a sign, a bracket or a decimal point ("120.75", "(120.75)", "-3");
// a word after a fixed-pitch "$" ("$     Smithy", the next column of a
// frame) does not.
bool opensAFigure(const QVString* text)
{
    if (!text || text->length == 0)
        return false;
    const char c = text->bytes[0];
    return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '(' || c == '.' || c == ',' ||
           static_cast<unsigned char>(c) >= 0x80;
}

// A word of a figure: digits with signs, parentheses, grouping and
// decimal marks, a percent sign or currency texts (and an accounting
// format's fill after one), ending with a digit or a closing parenthesis
// ("45.00", "(120.75)", "$1,234", "$ … (120.75)").
bool isFigureWord(std::string_view word)
{
    while (!word.empty() && word.back() == ' ')
        word.remove_suffix(1);
    if (word.empty() || !((word.back() >= '0' && word.back() <= '9') || word.back() == ')'))
        return false;
    bool digit = false;
    for (size_t i = 0; i < word.size();) {
        const char c = word[i];
        if (c >= '0' && c <= '9') {
            digit = true;
            ++i;
        } else if (std::string_view(".,%()+-'").find(c) != std::string_view::npos) {
            ++i;
        } else if (const size_t n = qv_currencyTextLengthAt(word.data() + i, word.size() - i)) {
            // and its fill
            for (i += n; i < word.size() && word[i] == ' ';)
                ++i;
        } else {
            return false;
        }
    }
    return digit;
}

// A word that ends a cell's figure: a figure, or an accounting format's
// dash for zero after its currency sign ("$ … -").
bool endsAFigure(std::string_view word)
{
    if (isFigureWord(word))
        return true;
    std::string_view rest;
    while (!word.empty() && word.back() == ' ')
        word.remove_suffix(1);
    return afterCurrencySign(word, &rest) && rest == "-";
}

float fontAscent(::GfxFont* font)
{
    return font ? static_cast<float>(font->getAscent()) : 0.95f;
}

float fontDescent(::GfxFont* font)
{
    return font ? static_cast<float>(font->getDescent()) : -0.35f;
}

} // namespace

QVExcelPDFPageParser::QVExcelPDFPageParser(QVExcelDocument* document, const QVPDFOptions* options,
                                           const std::atomic<bool>* cancelFlag, QVExcelPage* excelPage)
    : page(qv_retain(excelPage)), m_document(document), m_options(options), m_cancelFlag(cancelFlag)
{
}

QVExcelPDFPageParser::~QVExcelPDFPageParser()
{
    qv_release(m_heldAccent.run);
    qv_release(m_namesInUse.familyName);
    qv_release(m_namesInUse.written);
    qv_release(m_lastRegistered.fontName);
    qv_release(page);
}

bool QVExcelPDFPageParser::cancelled() const
{
    return m_cancelFlag && m_cancelFlag->load(std::memory_order_relaxed);
}

void QVExcelPDFPageParser::scanPage(::Page* pdfPage)
{
    if (!pdfPage || !pdfPage->isOk() || !page)
        return;
    rotation = (pdfPage->getRotate() % 360 + 360) % 360;
    // The sheet holds what the page shows: the crop box's text.
    pageRect = qv_pageBoxRect(pdfPage, QVPageBoxCrop, rotation);
    const bool quarter = rotation == 90 || rotation == 270;
    // The box's lower-left corner moves to the origin before the flip and
    // the turn, so a box that does not start at (0, 0) keeps its text.
    const float originX = quarter ? pageRect.origin.y : pageRect.origin.x;
    const float originY = quarter ? pageRect.origin.x : pageRect.origin.y;
    pageTransform = QVAffineTransformConcat(QVAffineTransformMakeTranslation(-originX, -originY),
                                            qv_pageTransformForRotation(pageRect.size.width,
                                                                        pageRect.size.height, rotation));
    nextRunIndex = 0;
    m_glyphsRun = nullptr;
    m_lastGlyph = {};
    m_glyphs.clear();
    m_nextCopied = kNoCopy;
    m_turnedCharacters = 0;
    m_textLevelling.reset();
    skipLeadingBlanks = true;
    m_xref = pdfPage->getDoc() ? pdfPage->getDoc()->getXRef() : nullptr;

    XPDFScanner scanner(this, page->workFolder, m_cancelFlag);
    m_scanner = &scanner;
    XPDFClipVisibility clipVisibility(pageRect.size.width, pageRect.size.height, pageTransform);
    m_clipVisibility = &clipVisibility;
    const bool parseAnnots = m_options ? m_options->isParserAnnots > 0 : true;
    // The sheet holds text only: images are not exported at all.
    const int scanned = scanner.scanPageAtIndex(pdfPage, pdfPage->getNum() - 1, true, parseAnnots);
    releaseHeldAccent();
    // The page's last run ends as a run does before the next one.
    QVArray* pageRuns = page->allRunTextArray;
    closeBlanksAfter(pageRuns && pageRuns->count() > 0
                         ? static_cast<QVExcelRunText*>(pageRuns->objectAtIndex(pageRuns->count() - 1))
                         : nullptr);
    // The fonts' word spaces are settled now (each the narrowest advance its
    // font showed): words joined early on a page by a wider first estimate
    // part where the later rows of a table keep them apart.
    if (!cancelled() && scanned != kXPDFScanOutOfMemory) {
        joinLettersSpacedApart();
        splitJoinsWiderThanTheWordSpace();
    }
    if (!cancelled())
        splitFiguresFromTheNextCurrency();
    if (!cancelled())
        boldenRunsPrintedOverWhole();
    m_openBlank = {};
    m_glyphsRun = nullptr;
    m_glyphs.clear();
    m_nextCopied = kNoCopy;
    m_joinFonts.clear();
    m_clipVisibility = nullptr;
    m_scanner = nullptr;
    m_state = nullptr;
    // A page cut short for want of memory fails whole: half of it is not it.
    if (scanned == kXPDFScanOutOfMemory)
        throw std::bad_alloc();
    if (scanned == kXPDFScanPageLimit)
        throw XPDFPageLimitError(scanner.pageLimitFailure());
    // The sheet holds upright text only; what it leaves out is said.
    if (m_turnedCharacters > 0 && !cancelled())
        qv_showMessage(std::to_string(m_turnedCharacters) +
                       (m_turnedCharacters == 1 ? " character" : " characters") +
                       " of turned text " + (m_turnedCharacters == 1 ? "is" : "are") + " not in the sheet");
    m_turnedCharacters = 0;
}

void QVExcelPDFPageParser::didScanText(XPDFScanner*, GfxStateExtension* state, QVString* text, float dx, float dy)
{
    if (cancelled() || !state || !text)
        return;
    m_state = state;
    if (page && page->isParsing)
        collectRunText(text, dx, dy);
}

QVAffineTransform QVExcelPDFPageParser::displayTextTransform(float dx, float dy) const
{
    return QVAffineTransformConcat(qv_textDisplayTransform(m_state->state(), pageTransform, dx, dy), m_levelling);
}

float QVExcelPDFPageParser::emSize() const
{
    return qv_textEmSize(m_state->state(), m_scanner, m_xref);
}

float QVExcelPDFPageParser::convertToDisplaySpaceWidth(float width, const QVAffineTransform& origin, float size,
                                                       float ascent, float descent) const
{
    return qv_textBoxRect(origin, displayTextTransform(width, 0.0f), size, ascent, descent).size.width;
}

const QVOutputFontNames& QVExcelPDFPageParser::fontNames(::GfxFont* font) const
{
    const std::pair<int, int> key{font->getID()->num, font->getID()->gen};
    auto known = m_fontNames.find(key);
    if (known != m_fontNames.end())
        return known->second;

    GfxFontExtension* extension =
        m_scanner ? &m_scanner->fontExtensionTable()->extensionFor(*font, m_xref) : nullptr;
    return m_fontNames.emplace(key, qv_outputFontNames(*font, extension)).first->second;
}

QVExcelRunTextProperty* QVExcelPDFPageParser::newFontProperties(const QVAffineTransform& m, float fontSize) const
{
    auto* property = new QVExcelRunTextProperty();
    ::GfxState* state = m_state->state();
    ::GfxFont* font = state->getFont().get();
    property->fontSize =
        std::max(3.0, static_cast<double>(qv_textBoxSideLengths(m, fontSize, fontAscent(font), fontDescent(font)).width));

    if (font) {
        const QVOutputFontNames& names = fontNames(font);
        GfxFontExtension* extension = m_scanner ? m_scanner->fontExtensionTable()->find(*font) : nullptr;
        const int32_t flags = extension ? extension->flags : font->getFlags();
        const int render = state->getRender();
        property->isBold = names.bold || (flags & kFontFlagBold) != 0 || render == 2 || render == 6;
        const QVPoint skew = QVPointApplyAffineTransform(QVPoint{1.0f, 1.0f}, QVAffineTransform{m.a, m.b, m.c, m.d, 0, 0});
        const float ratio = std::fabs(skew.y) > 0.0f ? std::fabs(skew.x) / std::fabs(skew.y) : 1.0f;
        property->isItalic = names.italic || (flags & kFontFlagItalic) != 0 || ratio > 1.1f || ratio < 0.9f;
        // The face as every format names it, its style words cut as the
        // cell's own bold and italic say them; glyph after glyph of one
        // face share the names made for the first.
        NamesInUse& inUse = m_namesInUse;
        if (!inUse.written || inUse.bold != property->isBold || inUse.italic != property->isItalic ||
            inUse.face != names.face) {
            QVAutoreleaseScope pool;
            QVString* face = QVString::stringWithCString(names.face.c_str());
            const std::string cut = qv_outputFontName(names.face, property->isBold, property->isItalic);
            QVString* written = QVString::stringWithCString(cut.c_str());
            QVExcelRunTextProperty::setName(&inUse.familyName, face);
            QVExcelRunTextProperty::setName(&inUse.written, written);
            inUse.face = names.face;
            inUse.bold = property->isBold;
            inUse.italic = property->isItalic;
        }
        QVExcelRunTextProperty::setName(&property->familyName, inUse.familyName);
        QVExcelRunTextProperty::setName(&property->fontName, inUse.written);
        QVExcelRunTextProperty::setName(&property->comparisonFontName, inUse.written);
    } else {
        QVAutoreleaseScope pool;
        QVString* arial = QVString::stringWithCString("Arial");
        QVExcelRunTextProperty::setName(&property->fontName, arial);
        QVExcelRunTextProperty::setName(&property->comparisonFontName, arial);
        QVExcelRunTextProperty::setName(&property->familyName, arial);
    }

    int32_t rgb[3] = {0, 0, 0};
    if (state->getFillColorSpace()) {
        GfxRGB color{};
        state->getFillColorSpace()->getRGB(state->getFillColor(), &color);
        rgb[0] = component8(color.r);
        rgb[1] = component8(color.g);
        rgb[2] = component8(color.b);
    }
    const int32_t alpha = static_cast<int32_t>(state->getFillOpacity() * 255.0);
    if ((alpha & 0xFF) < 30)
        property->color = new QVColor(230, 230, 230, 255);
    else
        property->color = new QVColor(rgb[0], rgb[1], rgb[2], alpha & 0xFF);
    return property;
}

void QVExcelPDFPageParser::collectRunText(QVString* text, float dx, float dy)
{
    if (skipLeadingBlanks && text->length == 1 && static_cast<unsigned char>(text->bytes[0]) <= 0x20)
        return;
    ::GfxState* state = m_state->state();
    ::GfxFont* font = state->getFont().get();
    const float fontSize = static_cast<float>(state->getFontSize());
    // The font's own measures, looked up once for the glyph (qv_textEmSize).
    GfxFontExtension* extension =
        font && m_scanner ? &m_scanner->fontExtensionTable()->extensionFor(*font, m_xref) : nullptr;
    const float glyphSize = qv_textEmSize(state, extension);
    const float ascent = fontAscent(font);
    const float descent = fontDescent(font);
    m_levelling = QVAffineTransformIdentity;
    QVAffineTransform m = displayTextTransform(0.0f, 0.0f);
    QVTextBoxGeometry g{};
    qv_textBoxCorners(&g, m, glyphSize, ascent, descent);
    // Character spacing wider than an em sets glyphs apart (a table's column
    // numbers, subscripts placed along a line) rather than spacing a word's
    // letters: the glyph ends where its own advance does. (The interpreter
    // has left it out already where the next piece takes it back.)
    float ownDx = dx;
    const double characterSpacing = state->getCharSpace() * state->getHorizScaling();
    if (!m_state->spacingSetsGlyphsApart && std::fabs(characterSpacing) > std::fabs(static_cast<double>(fontSize)))
        ownDx = static_cast<float>(dx - characterSpacing);
    // Where the glyph's advance takes the text.
    QVAffineTransform end = displayTextTransform(ownDx, dy);
    // Text off the crop box or clipped away is not on the page a reader
    // sees.
    if (m_clipVisibility &&
        !m_clipVisibility->isGlyphShown(*m_state, qv_textBoxRect(m, end, glyphSize, ascent, descent)))
        return;
    // Upright text only: text turned over (a mirrored transform keeps y
    // growing with the glyph's up direction in this y-down space) or turned
    // by 5 degrees or more either way is left out.
    const bool mirrored = m.a * m.d - m.b * m.c > 0.0f;
    const float turn = g.angle > 180.0f ? g.angle - 360.0f : g.angle;
    const float turnRead = std::round(std::fabs(turn) / kTurnPrecision) * kTurnPrecision;
    if (mirrored || !(turnRead < kUprightTolerance)) {
        if (!text->isWhitespaceOnly())
            m_turnedCharacters += text->characterLength();
        return;
    }
    // Text a little askew is laid level: a turned table's glyphs turn
    // together, so that its lines keep one baseline and its columns one
    // edge, and its glyphs join as upright ones do.
    if (m_textLevelling.levellingTurn(g, &m_levelling)) {
        m = displayTextTransform(0.0f, 0.0f);
        end = displayTextTransform(ownDx, dy);
        qv_textBoxCorners(&g, m, glyphSize, ascent, descent);
    }
    g.angle = 0.0f;
    skipLeadingBlanks = false;

    QVTextBoxGeometry next{};
    qv_textBoxCorners(&next, end, glyphSize, ascent, descent);

    auto* run = new QVExcelRunText();
    run->runOrder = nextRunIndex++;
    qv_release(run->property);
    run->property = newFontProperties(m, glyphSize);
    // Invisible text (render mode 3, or 7 adding it to the clip) is a
    // searchable scan's recognised text layer.
    run->isRecognisedText = (state->getRender() & 3) == 3;
    QVString* own = text->copy();
    run->setText(own);
    own->release();
    run->textBox = g;
    const float endX = next.ascentPoint.x;
    run->setRight(endX);
    run->textBox.frame.size.width = endX - run->left();
    run->width = std::fabs(endX - g.ascentPoint.x);

    const double horizontalScaling = state->getHorizScaling() != 0.0 ? state->getHorizScaling() : 1.0;
    double w = 0.0;
    m_joinFontSlot = -1;
    m_glyphFixedPitch = false;
    // A negative size turns the glyphs over; their advances, and the word
    // space measured from them, keep their length.
    if (font && fontSize != 0.0f) {
        m_glyphFixedPitch = ((extension ? extension->flags : font->getFlags()) & kFontFlagFixedWidth) != 0;
        run->isFixedPitchFace = m_glyphFixedPitch;
        const double offered = dx / fontSize / horizontalScaling;
        w = extension ? extension->updateSpaceWidth(*font, offered) : offered;
        if (extension) {
            auto known = std::find(m_joinFonts.begin(), m_joinFonts.end(), extension);
            m_joinFontSlot = static_cast<int32_t>(known - m_joinFonts.begin());
            if (known == m_joinFonts.end())
                m_joinFonts.push_back(extension);
        }
    }
    m_joinSpaceWidth = w;
    m_glyphEm = qv_textBoxSideLengths(m, glyphSize, ascent, descent).width;
    const float wordSpace = convertToDisplaySpaceWidth(static_cast<float>(w * std::fabs(fontSize) * horizontalScaling),
                                                       m, glyphSize, ascent, descent);
    addGlyph(wordSpace, run);
    registerRunFont(run->property);
    run->release();
}

void QVExcelPDFPageParser::registerRunFont(const QVExcelRunTextProperty* property)
{
    if (!m_document || !property)
        return;
    // The registry keeps each font once and lets none go: a run of the font
    // registered last (most glyphs, one after another) adds nothing to it.
    RegisteredFont font{property->fontName, property->fontSize, property->isBold, property->isItalic};
    if (const QVColor* c = property->color) {
        font.hasColor = true;
        font.color = {static_cast<float>(c->kind), c->red, c->green, c->blue, c->alpha,
                      c->extra[0], c->extra[1], c->extra[2], c->extra[3]};
    }
    if (m_lastRegistered.fontName && font.isSameAs(m_lastRegistered))
        return;
    m_document->style->registerRunFont(property);
    qv_retain(font.fontName);
    qv_release(m_lastRegistered.fontName);
    m_lastRegistered = font;
}

void QVExcelPDFPageParser::addGlyph(float wordSpace, QVExcelRunText* run)
{
    auto placeOf = [](const QVExcelRunText* glyph) {
        return QVGlyphPlace{glyph->left(), glyph->right(), glyph->baseline(),
                            glyph->property ? static_cast<float>(std::fabs(glyph->property->fontSize)) : 0.0f};
    };
    if (m_heldAccent.run) {
        QVExcelRunText* accent = m_heldAccent.run;
        if (run->text && accent->textBox.angle == run->textBox.angle &&
            qv_isAccentableLetter(run->text->bytes, run->text->length) &&
            qv_accentStandsOverLetter(placeOf(accent), placeOf(run))) {
            const std::string composed = qv_letterWithMark(run->text->bytes, run->text->length, m_heldAccent.mark);
            auto* text = new QVString(static_cast<int>(composed.size()), composed.data());
            run->setText(text);
            text->release();
            // The accented letter covers both glyphs.
            const float right = std::max(run->right(), accent->right());
            run->setLeft(std::min(run->left(), accent->left()));
            run->setRight(right);
            run->width = std::max(run->width, run->right() - run->left());
            qv_release(m_heldAccent.run);
            m_heldAccent = {};
        } else {
            releaseHeldAccent();
        }
    }
    const uint32_t mark = run->text ? qv_accentMarkOfGlyph(run->text->bytes, run->text->length) : 0;
    const bool follows = mark != 0 && m_lastGlyph.shown && m_lastGlyph.angle == run->textBox.angle &&
                         qv_markFollowsItsGlyph(run->text->bytes, run->text->length, placeOf(run), m_lastGlyph.place);
    const LastGlyph last = m_lastGlyph;
    m_lastGlyph = {placeOf(run), run->textBox.angle, run->text && !run->text->isWhitespaceOnly()};
    if (mark != 0 && !follows) {
        m_heldAccent = {qv_retain(run), mark, wordSpace, m_glyphEm, m_glyphFixedPitch, m_joinSpaceWidth, m_joinFontSlot};
        return;
    }
    // A mark set after its letter goes on in the letter's run, wherever it
    // is raised to ("ꙋ" and its acute).
    auto* holder = static_cast<QVExcelRunText*>(page->allRunTextArray->lastObject());
    if (follows && holder && holder == last.holder && holder->text->length == last.holderLength &&
        last.length > 0 && last.length <= holder->text->length &&
        qv_isLetterBeforeMark(holder->text->bytes + holder->text->length - last.length, last.length)) {
        holder->text->appendString(run->text);
        m_lastGlyph.holder = holder;
        m_lastGlyph.holderLength = holder->text->length;
        m_lastGlyph.length = run->text->length;
        return;
    }
    addToAllRunTextArray(wordSpace, run);
    m_lastGlyph.holder = static_cast<const QVExcelRunText*>(page->allRunTextArray->lastObject());
    m_lastGlyph.holderLength = m_lastGlyph.holder ? m_lastGlyph.holder->text->length : 0;
    m_lastGlyph.length = run->text ? run->text->length : 0;
}

void QVExcelPDFPageParser::releaseHeldAccent()
{
    if (!m_heldAccent.run)
        return;
    const HeldAccent held = m_heldAccent;
    m_heldAccent = {};
    // The measures of the glyph that came after it are put back after.
    const float glyphEm = m_glyphEm;
    const bool glyphFixedPitch = m_glyphFixedPitch;
    const double joinSpaceWidth = m_joinSpaceWidth;
    const int32_t joinFontSlot = m_joinFontSlot;
    m_glyphEm = held.glyphEm;
    m_glyphFixedPitch = held.fixedPitch;
    m_joinSpaceWidth = held.joinSpaceWidth;
    m_joinFontSlot = held.joinFontSlot;
    addToAllRunTextArray(held.wordSpace, held.run);
    held.run->release();
    m_glyphEm = glyphEm;
    m_glyphFixedPitch = glyphFixedPitch;
    m_joinSpaceWidth = joinSpaceWidth;
    m_joinFontSlot = joinFontSlot;
}

bool QVExcelPDFPageParser::isRaisedOrLoweredAfter(const QVExcelRunText* base, const QVExcelRunText* run)
{
    const double size = base->property->fontSize;
    if (!(std::fabs(run->baseline() - base->baseline()) >= kScriptShiftRatio * size))
        return false;
    if (!(run->property->fontSize < kScriptSizeRatio * size))
        return false;
    const float middle = 0.5f * (run->top() + run->bottom());
    if (!(middle > base->top() && middle < base->bottom()))
        return false;
    return run->left() > base->left() && run->left() - base->right() < kScriptGapRatio * size;
}

void QVExcelPDFPageParser::joinLettersSpacedApart()
{
    QVArray* runs = page->allRunTextArray;
    for (int32_t i = 0; i < runs->count(); ++i) {
        auto* run = static_cast<QVExcelRunText*>(runs->objectAtIndex(i));
        if (!(run->letterSpacing() > 0.0f))
            continue;
        for (size_t k = run->wordBreaks.size(); k-- > 0;) {
            const QVExcelRunText::WordBreak b = run->wordBreaks[k];
            const float spacing = run->letterSpacingAt(b);
            if (!b.addedBlank || !(spacing > 0.0f) ||
                !(b.rightX - b.leftX <
                  qv_leastWordGap(static_cast<float>(run->property->fontSize), spacing, kTouchingGap)))
                continue;
            run->joinAtAddedBlank(k);
            run->width -= std::max(b.wordSpace, kLeastWordSpace);
        }
    }
}

void QVExcelPDFPageParser::splitJoinsWiderThanTheWordSpace()
{
    QVArray* runs = page->allRunTextArray;
    QVArray* parted = new QVArray();
    bool cut = false;
    for (int32_t i = 0; i < runs->count(); ++i) {
        auto* run = static_cast<QVExcelRunText*>(runs->objectAtIndex(i));
        parted->addObject(run);
        // Cut from the last break back, so that the earlier ones keep their
        // places.
        std::vector<QVExcelRunText*> pieces;
        for (size_t k = run->wordBreaks.size(); k-- > 0;) {
            const QVExcelRunText::WordBreak& b = run->wordBreaks[k];
            if (b.fontSlot < 0 || b.fontSlot >= static_cast<int32_t>(m_joinFonts.size()) || !(b.spaceWidth > 0.0))
                continue;
            const double settled = m_joinFonts[static_cast<size_t>(b.fontSlot)]->spaceWidth;
            if (!(settled < b.spaceWidth))
                continue;
            const float ws = std::max(static_cast<float>(b.wordSpace * settled / b.spaceWidth), kLeastWordSpace);
            // Letter-spaced words stand that spacing further apart.
            if (isWordGap(b.rightX - b.leftX - run->letterSpacingAt(b), ws))
                continue;
            pieces.push_back(run->splitAtWordBreak(k));
        }
        for (auto piece = pieces.rbegin(); piece != pieces.rend(); ++piece) {
            parted->addObject(*piece);
            (*piece)->release();
            cut = true;
        }
    }
    if (cut) {
        qv_release(page->allRunTextArray);
        page->allRunTextArray = parted;
    } else {
        parted->release();
    }
}

void QVExcelPDFPageParser::splitFiguresFromTheNextCurrency()
{
    QVArray* runs = page->allRunTextArray;
    QVArray* parted = new QVArray();
    bool cut = false;
    const auto opensAFigure = [](std::string_view word) {
        return !word.empty() && ((word.front() >= '0' && word.front() <= '9') || word.front() == '(' ||
                                 word.front() == '-' || word.front() == '.');
    };
    // Word n of a run: from where break n - 1 resumes to break n.
    const auto wordOf = [](const QVExcelRunText* run, size_t n) {
        const int32_t length = run->text->length;
        const int32_t from = n == 0 ? 0 : std::clamp(run->wordBreaks[n - 1].resume, 0, length);
        const int32_t to = n < run->wordBreaks.size() ? std::clamp(run->wordBreaks[n].offset, from, length) : length;
        return std::string_view(run->text->bytes + from, static_cast<size_t>(to - from));
    };
    // A note's number in parentheses ("(4)", "(2019)"): no figure a
    // currency before it opens.
    const auto isNote = [](std::string_view word) {
        while (!word.empty() && static_cast<unsigned char>(word.back()) <= 0x20)
            word.remove_suffix(1);
        return word.size() > 2 && word.front() == '(' && word.back() == ')' &&
               word.substr(1, word.size() - 2).find_first_not_of("0123456789") == std::string_view::npos;
    };
    // Whether word n of the run, a currency sign after a figure, opens a
    // figure of its own: a minus before it, or its figure (or the dash of a
    // zero) after its fill, in the run or in the run that goes on from it
    // (`following`). A currency after a figure and nothing else, or before
    // a note in the next cell, is the figure's own ("45,00 $", "0.50 £ (4)");
    // so is one the page drew in the figure's text, a blank glyph after it,
    // where the next figure is a text of its own ("1.07 $", then "-96.56"
    // a blank added for the gap on).
    const auto opensAFigureOfItsOwn = [&](const QVExcelRunText* run, size_t n, const QVExcelRunText* following) {
        const std::string_view sign = wordOf(run, n);
        std::string_view rest;
        if (!afterCurrencySign(sign, &rest))
            return false;
        if (sign.front() == '-')
            return true;
        if (!rest.empty())
            return opensAFigure(rest);
        if (n > 0 && n < run->wordBreaks.size() && !run->wordBreaks[n - 1].addedBlank && run->wordBreaks[n].addedBlank)
            return false;
        if (n < run->wordBreaks.size())
            return opensAFigure(wordOf(run, n + 1)) && !isNote(wordOf(run, n + 1));
        return following && opensAFigure(lastWordOf(following));
    };
    // The run that goes on from `run` on its line, within `gap` of its end.
    const auto runAfter = [runs](int32_t i, float gap) -> QVExcelRunText* {
        if (i + 1 >= runs->count())
            return nullptr;
        auto* run = static_cast<QVExcelRunText*>(runs->objectAtIndex(i));
        auto* next = static_cast<QVExcelRunText*>(runs->objectAtIndex(i + 1));
        const float from = next->left() - run->right();
        return std::fabs(next->baseline() - run->baseline()) < kSameBaseline && from > -kTouchingGap && from < gap
                   ? next
                   : nullptr;
    };
    for (int32_t i = 0; i < runs->count(); ++i) {
        auto* run = static_cast<QVExcelRunText*>(runs->objectAtIndex(i));
        parted->addObject(run);
        // The figure after a fill that the run's blanks end with.
        QVExcelRunText* following = runAfter(i, kTouchingGap);
        std::vector<QVExcelRunText*> pieces;
        for (size_t k = run->wordBreaks.size(); k-- > 0;) {
            if (endsAFigure(wordOf(run, k)) && opensAFigureOfItsOwn(run, k + 1, following))
                pieces.push_back(run->splitAtWordBreak(k));
        }
        for (auto piece = pieces.rbegin(); piece != pieces.rend(); ++piece) {
            parted->addObject(*piece);
            (*piece)->release();
            cut = true;
        }
        // The same sign opening the next run, a cell's padding after the
        // figure (each cell drawn on its own): the runs stay apart, however
        // closely the words of a line are kept together later.
        QVExcelRunText* next = runAfter(i, run->property->fontSize);
        if (next && endsAFigure(lastWordOf(run)) &&
            opensAFigureOfItsOwn(next, 0, next->wordBreaks.empty() ? runAfter(i + 1, kTouchingGap) : nullptr))
            next->isPartedFromTheLeft = true;
    }
    if (cut) {
        qv_release(page->allRunTextArray);
        page->allRunTextArray = parted;
    } else {
        parted->release();
    }
}

void QVExcelPDFPageParser::closeBlanksAfter(QVExcelRunText* last)
{
    // The blank glyphs that end the last run stand between it and what
    // follows: its ink ends before them.
    if (last && m_openBlank.run == last) {
        last->hasTrailingBlanks = true;
        last->trailingBlanksLeft = m_openBlank.leftX;
    }
    m_openBlank = {};
}

void QVExcelPDFPageParser::RunGlyphs::clear()
{
    m_glyphs.clear();
    m_byAdvance.clear();
    m_endless.clear();
    m_placed = 0;
    m_reach = -std::numeric_limits<float>::infinity();
}

void QVExcelPDFPageParser::RunGlyphs::noteReach(const GlyphPlace& glyph)
{
    const float advance = glyph.right - glyph.left;
    if (!(advance > 0.0f))
        return;
    const float reach = glyph.left + kCopyAdvanceShare * advance;
    // A reach that is no number reaches everywhere.
    m_reach = std::isnan(reach) ? std::numeric_limits<float>::infinity() : std::max(m_reach, reach);
}

void QVExcelPDFPageParser::RunGlyphs::add(const GlyphPlace& glyph)
{
    m_glyphs.push_back(glyph);
    noteReach(glyph);
}

void QVExcelPDFPageParser::RunGlyphs::move(size_t k, float left, float right, float baseline)
{
    const bool placed = k < m_placed;
    if (placed)
        unplace(k);
    m_glyphs[k].left = left;
    m_glyphs[k].right = right;
    m_glyphs[k].baseline = baseline;
    if (placed)
        place(k);
    noteReach(m_glyphs[k]);
}

// A glyph of no advance (or of one that is no number) lies under nothing;
// one of an endless advance under every glyph starting at a number.
void QVExcelPDFPageParser::RunGlyphs::place(size_t k)
{
    const GlyphPlace& g = m_glyphs[k];
    const float advance = g.right - g.left;
    if (!(advance > 0.0f))
        return;
    if (std::isinf(advance))
        m_endless.push_back(k);
    else
        m_byAdvance[std::ilogb(advance)].emplace(g.left, k);
}

void QVExcelPDFPageParser::RunGlyphs::unplace(size_t k)
{
    const GlyphPlace& g = m_glyphs[k];
    const float advance = g.right - g.left;
    if (!(advance > 0.0f))
        return;
    if (std::isinf(advance)) {
        m_endless.erase(std::find(m_endless.begin(), m_endless.end(), k));
        return;
    }
    const auto byStart = m_byAdvance.find(std::ilogb(advance));
    const auto [from, to] = byStart->second.equal_range(g.left);
    for (auto it = from; it != to; ++it)
        if (it->second == k) {
            byStart->second.erase(it);
            break;
        }
}

bool QVExcelPDFPageParser::RunGlyphs::liesUnder(const GlyphPlace& glyph, float left)
{
    const float advance = glyph.right - glyph.left;
    return advance > 0.0f && std::fabs(left - glyph.left) <= kCopyAdvanceShare * advance;
}

template <typename Over>
size_t QVExcelPDFPageParser::RunGlyphs::latestUnder(float left, Over over)
{
    // Past every glyph's reach: under none (the usual next glyph of a line).
    if (left > m_reach)
        return kNoCopy;
    for (; m_placed < m_glyphs.size(); ++m_placed)
        place(m_placed);
    size_t latest = kNoCopy;
    auto consider = [&](size_t k) {
        if ((latest == kNoCopy || k > latest) && liesUnder(m_glyphs[k], left) && over(m_glyphs[k]))
            latest = k;
    };
    for (const size_t k : m_endless)
        consider(k);
    // A glyph of finite advance lies under a start that is a number only.
    if (!std::isfinite(left))
        return latest;
    // A glyph whose advance is below 2^(e+1) starts within 2^e of a start
    // it lies under: the starts within twice that are looked at.
    for (const auto& [exponent, byStart] : m_byAdvance) {
        const double reach = std::ldexp(1.0, exponent + 1);
        const auto to = byStart.upper_bound(static_cast<float>(left + reach));
        for (auto it = byStart.lower_bound(static_cast<float>(left - reach)); it != to; ++it)
            consider(it->second);
    }
    return latest;
}

bool QVExcelPDFPageParser::takeCopyOfTheLastRun(QVExcelRunText* last, const QVExcelRunText* glyph)
{
    if (last != m_glyphsRun || m_glyphs.empty() || !glyph->text || glyph->text->length == 0 ||
        !QVExcelRunTextProperty::isEqualToProperty(last->property, glyph->property))
        return false;
    const std::string_view bytes(glyph->text->bytes, static_cast<size_t>(glyph->text->length));
    // Of a glyph the copy lies over: the same line and the same text. A
    // glyph risen a fifth of an em over another is no copy of it.
    const float rise = std::min(kSameBaseline, kCopyRiseShare * m_glyphEm);
    auto copies = [&](const GlyphPlace& g) {
        return std::fabs(glyph->baseline() - g.baseline) < rise &&
               std::string_view(last->text->bytes + g.offset, static_cast<size_t>(g.length)) == bytes;
    };
    // A copy under way goes on over the next glyph; a new one may start
    // over any glyph, the latest first.
    size_t at = kNoCopy;
    if (m_nextCopied < m_glyphs.size() && RunGlyphs::liesUnder(m_glyphs[m_nextCopied], glyph->left()) &&
        copies(m_glyphs[m_nextCopied]))
        at = m_nextCopied;
    if (at == kNoCopy)
        at = m_glyphs.latestUnder(glyph->left(), copies);
    if (at == kNoCopy)
        return false;
    const GlyphPlace& g = m_glyphs[at];
    if (!glyph->text->isWhitespaceOnly())
        last->noteBoldText(g.offset, g.offset + g.length);
    // A further copy lies over this one; the ink reaches to its end.
    m_glyphs.move(at, glyph->left(), glyph->right(), glyph->baseline());
    if (glyph->right() > last->right()) {
        last->width += glyph->right() - last->right();
        last->setRight(glyph->right());
    }
    m_nextCopied = at + 1;
    return true;
}

bool QVExcelPDFPageParser::isPrintedOverTheLastGlyph(const QVExcelRunText* last, const QVExcelRunText* glyph) const
{
    if (last != m_glyphsRun || m_glyphs.empty() || !glyph->text || glyph->text->isWhitespaceOnly() ||
        last->textBox.angle != glyph->textBox.angle ||
        !QVExcelRunTextProperty::isEqualToProperty(last->property, glyph->property))
        return false;
    const GlyphPlace& g = m_glyphs[m_glyphs.size() - 1];
    const float narrower = std::min(g.right - g.left, glyph->right() - glyph->left());
    const float wider = std::max(g.right - g.left, glyph->right() - glyph->left());
    const float covered = std::min(g.right, glyph->right()) - std::max(g.left, glyph->left());
    return narrower > 0.0f && narrower <= kPrintedOverWidthShare * wider && covered >= kPrintedOverShare * narrower &&
           std::fabs(glyph->baseline() - g.baseline) < kSameBaseline;
}

void QVExcelPDFPageParser::noteGlyphOfTheLastRun(const QVExcelRunText* last, int32_t offset,
                                                 const QVExcelRunText* glyph)
{
    if (last != m_glyphsRun) {
        m_glyphsRun = last;
        m_glyphs.clear();
    }
    m_glyphs.add({offset, glyph->text->length, glyph->left(), glyph->right(), glyph->baseline()});
}

void QVExcelPDFPageParser::boldenRunsPrintedOverWhole()
{
    QVArray* runs = page->allRunTextArray;
    for (int32_t i = 0; i < runs->count(); ++i) {
        auto* run = static_cast<QVExcelRunText*>(runs->objectAtIndex(i));
        if (!run->isBoldThroughout())
            continue;
        run->property->isBold = 1;
        run->boldTexts.clear();
        if (m_document)
            m_document->style->registerRunFont(run->property);
    }
}

void QVExcelPDFPageParser::addToAllRunTextArray(float wordSpace, QVExcelRunText* run)
{
    QVArray* runs = page->allRunTextArray;
    auto* previous = static_cast<QVExcelRunText*>(runs->lastObject());
    const float em = std::max(m_glyphEm, m_previousGlyphEm);
    m_previousGlyphEm = m_glyphEm;
    const bool afterFixedPitch = m_previousGlyphFixedPitch;
    m_previousGlyphFixedPitch = m_glyphFixedPitch;
    // Only a gap between two glyphs that are letters each tells letter
    // spacing: a word that came as one piece shows none of its own.
    const bool lettersMeet = m_lastPieceIsLetter && qv_isLetterGlyph(run->text->bytes, run->text->length);
    m_lastPieceIsLetter = qv_isLetterGlyph(run->text->bytes, run->text->length);
    if (previous && takeCopyOfTheLastRun(previous, run))
        return;
    m_nextCopied = kNoCopy;
    if (previous && isRaisedOrLoweredAfter(previous, run)) {
        const int32_t offset = previous->text->length;
        previous->text->appendString(run->text);
        noteGlyphOfTheLastRun(previous, offset, run);
        // Display space grows downwards: a raised piece's baseline is above.
        previous->noteShiftedText(offset, run->baseline() < previous->baseline());
        previous->setRight(std::max(previous->right(), run->right()));
        previous->width = previous->right() - previous->left();
        m_openBlank = {};
        return;
    }
    // A glyph printed over the last one reads with it, where it stands in
    // the line; as a run of its own it would be read by its left edge,
    // which lies left of the glyph it is printed over (the c of a copyright
    // sign read after the year the circle joined).
    if (previous && isPrintedOverTheLastGlyph(previous, run)) {
        const int32_t offset = previous->text->length;
        previous->text->appendString(run->text);
        noteGlyphOfTheLastRun(previous, offset, run);
        previous->setLeft(std::min(previous->left(), run->left()));
        previous->setRight(std::max(previous->right(), run->right()));
        previous->width = previous->right() - previous->left();
        m_openBlank = {};
        return;
    }
    const float ws = std::max(wordSpace, kLeastWordSpace);
    bool continueChar = false;
    bool continueWord = false;
    float gap = 0.0f;
    if (previous && previous->textBox.angle == run->textBox.angle) {
        const float dy = run->baseline() - previous->baseline();
        gap = run->left() - previous->right();
        if (std::fabs(dy) < kSameBaseline) {
            // A letter set edge to edge after a letter, or over its slant,
            // goes on with a word (the "s" of an italic "functions"), no
            // letter standing alone: the gap after it tells no spacing.
            if (gap > -em && qv_standsEdgeToEdge(gap, em) && endsWithLetter(previous->text))
                m_lastPieceIsLetter = false;
            const bool equal = QVExcelRunTextProperty::isEqualToProperty(previous->property, run->property);
            // Letter-spaced print (as far as the run shows it yet, and where
            // its last glyphs keep the spacing): glyphs that far apart still
            // touch, and its words stand a word space and that spacing
            // apart. A gap this wide or more is no longer
            // the touch of two glyphs (drawn over each other, the glyphs
            // touch as at any size).
            // A blank glyph tells that the string shows its words so.
            if (equal && isBlanksOnly(run->text))
                previous->letterGaps.addBlank();
            const float spacing =
                equal ? previous->letterGaps.spacingAtEnd(static_cast<float>(previous->property->fontSize), gap)
                      : 0.0f;
            // After a fixed-pitch glyph a gap under a third of the face's
            // blank is a kern, unless the pieces can end and start a word
            // (qv_fixedPitchWordGap): the parts of a web address spread over
            // a justified line go on as one word, as the text reads them.
            float touching = qv_leastWordGap(em, spacing, kTouchingGap);
            if (afterFixedPitch &&
                !qv_fixedPitchWordGap(true, previous->text->bytes, previous->text->length, run->text->bytes,
                                      run->text->length) &&
                !fixedPitchCellGap(previous->text, run->text))
                touching = std::max(touching, qv_kernGap(ws, em, false));
            if (gap > -kTouchingGap && gap < touching) {
                continueChar = equal;
            } else if (isWordGap(gap - spacing, ws) && equal) {
                continueWord = true;
                if (endsWith(previous->text, ' ') || isBlanksOnly(run->text))
                    continueWord = false;
                if (consistsOf(run->text, '_'))
                    continueWord = continueWord && endsWith(previous->text, '_');
                if (endsWith(previous->text, '_'))
                    continueWord = continueWord && consistsOf(run->text, '_');
            }
        }
    }
    const int32_t formatStyle = qv_excelFormatStyle();
    if (formatStyle != 1 && continueChar) {
        // A blank stretched far beyond a word space stands between table
        // columns: joining it would carry the run's edge into the next
        // column. Blanks after a currency sign, signed or not, are the
        // fill of an accounting format between it and its figure
        // ("-$ … 120.75").
        if (run->text->isWhitespaceOnly())
            continueChar = (previous->text->currencyPrefix() != nullptr || isCurrencySign(lastWordOf(previous)) ||
                            !previous->text->hasTrailingWhitespace()) &&
                           !(run->width > 3.0f * ws);
        else if (run->text->length > 0 && run->text->isDigitsOnly())
            continueChar = !previous->text->hasTrailingWhitespace();
        else if (previous->text->currencyPrefix() && run->text->currencyPrefix() && run->text->characterLength() > 1)
            continueChar = false;
    }
    if (continueWord || continueChar) {
        // Where the words meet is kept, so that the page can still part them
        // where they turn out to be two cells.
        const bool blank = run->text->isWhitespaceOnly();
        size_t gapIndex = QVExcelRunText::WordBreak::kNoGap;
        if (!blank && m_openBlank.run != previous) {
            gapIndex = previous->letterGaps.count();
            const bool letters = lettersMeet && endsWithLetter(previous->text);
            const QVString* before = previous->text;
            previous->letterGaps.addGap(gap, letters,
                                        (before->length > 0 &&
                                         qv_isMarkGlyph(before->bytes + before->length - 1, 1)) ||
                                            qv_isMarkGlyph(run->text->bytes, run->text->length));
            // A proportional face's blank: a fixed-pitch one is a whole
            // cell, wider than any gap a listing leaves between letters.
            if (letters && !afterFixedPitch)
                previous->letterGaps.noteFaceBlank(ws);
            // A letter set edge to edge after a letter ends a word (the "s"
            // of "functions" shown after a kern), no letter standing alone:
            // the gap after it tells no spacing.
            if (endsWithLetter(previous->text) && qv_standsEdgeToEdge(gap, em))
                m_lastPieceIsLetter = false;
        }
        if (continueWord) {
            QVExcelRunText::WordBreak b;
            b.gapIndex = gapIndex;
            b.offset = previous->text->length;
            b.resume = b.offset + 1;
            b.addedBlank = true;
            b.leftX = previous->right();
            b.rightX = run->left();
            b.fontSlot = m_joinFontSlot;
            b.wordSpace = wordSpace;
            b.spaceWidth = m_joinSpaceWidth;
            previous->wordBreaks.push_back(b);
            previous->text->appendCString(" ");
            previous->width += ws;
        } else if (blank && m_openBlank.run != previous) {
            m_openBlank = {previous, previous->text->length, previous->right(),
                           isCurrencySign(lastWordOf(previous)) &&
                               !(afterFixedPitch && endsTheFigureBefore(previous))};
        } else if (!blank && m_openBlank.run == previous && m_openBlank.isFill &&
                   (!afterFixedPitch || opensAFigure(run->text))) {
            m_openBlank = {};
        } else if (!blank && m_openBlank.run == previous) {
            QVExcelRunText::WordBreak b;
            b.offset = m_openBlank.offset;
            b.resume = previous->text->length;
            b.leftX = m_openBlank.leftX;
            b.rightX = run->left();
            b.wordSpace = wordSpace;
            previous->wordBreaks.push_back(b);
            m_openBlank = {};
        }
        noteGlyphOfTheLastRun(previous, previous->text->length, run);
        previous->text->appendString(run->text);
        previous->isFixedPitchFace = previous->isFixedPitchFace || run->isFixedPitchFace;
        previous->hasTrailingBlanks = false;
        previous->width += run->width;
        previous->setRight(run->right());
        previous->textBox.baseline[3] = run->textBox.baseline[3];
        return;
    }
    closeBlanksAfter(previous);
    if (formatStyle != 1 && run->text->isWhitespaceOnly())
        return;
    runs->addObject(run);
    noteGlyphOfTheLastRun(run, 0, run);
}

} // namespace qv
