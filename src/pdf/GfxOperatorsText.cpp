// Text operators: the text object, text state and positioning operators, Tf
// with its font callback, and the showing operators with doShowText, which
// reports every character code on its own with its advance.
//
// The text matrix changes only at BT, Tm, Td, TD, T*, ' and "; each of them
// puts the line offset (Poppler's lineX, lineY) back to (0, 0). Shown
// characters and TJ adjustments only move the line offset, so the state
// handed with a text callback locates the character: its origin is the line
// offset taken through the text matrix and then the CTM.
#include <Object.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <Array.h>
#include <Error.h>
#include <Gfx.h>
#include <GfxFont.h>
#include <GfxState.h>
#include <goo/GooString.h>

#include "foundation/QVObject.h"
#include "pdf/Gfx.h"
#include "pdf/GfxContentReader.h"
#include "pdf/GfxFontExtension.h"
#include "pdf/GfxResourceCache.h"
#include "pdf/GfxStateExtension.h"
#include "pdf/XPDFScanner.h"
#include "platform/QVMessageSink.h"

namespace qv {

namespace {

// Code points reported per character at most.
constexpr int kMaxCodePoints = 8;
// Advance given to a character without code points when the string has no
// earlier advance: fixed-pitch and proportional fonts, in text space units.
constexpr double kFixedPitchFallbackAdvance = 1.0;
constexpr double kProportionalFallbackAdvance = 0.5;

// Character spacing narrower than this share of a blank spaces letters
// whatever follows it; from this share on, the spacing after a string's
// last glyph may be the gap before the next string.
constexpr double kApartSpacingBlankRatio = 0.8;
constexpr double kTrailingApartBlankRatio = 0.5;
// The next string of a line takes a string's trailing character spacing
// back when it starts at least this share of the spacing before the
// string's end, and no further back than this share of the spacing before
// its last glyph's end (a kern).
constexpr double kTakenBackSpacingRatio = 0.25;
constexpr double kKernBeforeGlyphEndRatio = 0.5;
// The next string gives back negative spacing after a string's last glyph
// when it starts at least this share of that spacing beyond the string's
// end.
constexpr double kGivenBackSpacingRatio = 0.5;
// It follows straight on when it starts less than this share of the spacing
// after the string's end.
constexpr double kFollowsOnRatio = 0.25;
// Glyphs of a string whose own wide spacing parts them wherever the next
// string starts: two letters a blank apart are two words.
constexpr int kFewGlyphs = 2;
// Character spacing this many blanks wide or more places the glyphs of a
// string without blanks apart.
constexpr double kWideSpacingBlanks = 2.0;
// Character spacing within this share of a blank with the word spacing
// is that blank.
constexpr double kWordSpaceTolerance = 0.02;
// Width of a blank, in ems, of a font that shows none.
constexpr double kDefaultBlankEm = 0.25;
// A blank drawn in to less than this share of its width and of an em is no
// gap a reader sees.
constexpr double kThinBlankRatio = 1.0 / 3.0;
constexpr double kThinBlankEm = 0.1;
// Objects read ahead for the next string of a line at most.
constexpr size_t kMaxObjectsAhead = 64;
// A string starts on the same line when its baseline is off the line by
// less than this share of the font size.
constexpr double kSameLineSizeRatio = 0.2;

struct Point {
    double x, y;
};

// An affine map as PDF writes one, [a b c d e f]: x' = a x + c y + e,
// y' = b x + d y + f.
struct Affine {
    double m[6];
    static Affine of(const double* v) { return {{v[0], v[1], v[2], v[3], v[4], v[5]}}; }
    Point apply(double x, double y) const { return {m[0] * x + m[2] * y + m[4], m[1] * x + m[3] * y + m[5]}; }
    // This map, then `after`.
    Affine then(const Affine& after) const
    {
        const double* n = after.m;
        return {{m[0] * n[0] + m[1] * n[2], m[0] * n[1] + m[1] * n[3], m[2] * n[0] + m[3] * n[2],
                 m[2] * n[1] + m[3] * n[3], m[4] * n[0] + m[5] * n[2] + n[4], m[4] * n[1] + m[5] * n[3] + n[5]}};
    }
};

// The advance given a glyph that maps to no character: the previous glyph's
// when there was one, else a fallback by the font's pitch.
double unmappedGlyphAdvance(const GfxFont& font, double previous)
{
    if (previous > 0)
        return previous;
    return (font.getFlags() & fontFixedWidth) ? kFixedPitchFallbackAdvance : kProportionalFallbackAdvance;
}

// The width of the font's blank in text space per unit of font size: code
// 32 when it is a blank, else a quarter em.
double blankWidth(const GfxFont& font)
{
    if (!font.isCIDFont()) {
        const auto& simple = static_cast<const Gfx8BitFont&>(font);
        const char* glyph = simple.getCharName(32);
        if (!glyph || std::strcmp(glyph, "space") == 0 || std::strcmp(glyph, "uni0020") == 0) {
            const double width = simple.getWidth(32);
            if (width > 0.0 && width <= 1.0)
                return width;
        }
    }
    return kDefaultBlankEm;
}

// Operators that neither move the text position nor paint: the text state
// but the font and the horizontal scaling, the colours and the other
// parameters of the graphics state, and the end of a text object.
bool leavesTextPosition(const char* op)
{
    static const char* const kOperators[] = {"Tw", "Ts", "Tr", "TL", "g",  "G",   "rg",  "RG", "k",
                                             "K",  "cs", "CS", "sc", "SC", "scn", "SCN", "gs", "ri",
                                             "w",  "J",  "j",  "M",  "d",  "i",   "ET"};
    for (const char* candidate : kOperators)
        if (std::strcmp(op, candidate) == 0)
            return true;
    return false;
}

} // namespace

void Gfx::opBeginText(Object*, int)
{
    m_state->state()->setTextMat(1, 0, 0, 1, 0, 0);
    m_state->state()->textSetPos(0, 0);
    ++m_textObjectCount;
    m_textClipPending = false;
}

void Gfx::opEndText(Object*, int)
{
    // The glyphs shown in a clipping mode now clip what is painted, until
    // the state is restored.
    if (m_textClipPending)
        m_state->textClipObject = m_textObjectCount;
    m_textClipPending = false;
}

void Gfx::opSetCharSpacing(Object args[], int)
{
    m_state->state()->setCharSpace(args[0].getNum());
}

void Gfx::opSetWordSpacing(Object args[], int)
{
    m_state->state()->setWordSpace(args[0].getNum());
}

void Gfx::opSetHorizScaling(Object args[], int)
{
    // Poppler keeps the operand x 0.01.
    m_state->state()->setHorizScaling(args[0].getNum());
}

void Gfx::opSetTextLeading(Object args[], int)
{
    m_state->state()->setLeading(args[0].getNum());
}

void Gfx::opSetTextRise(Object args[], int)
{
    m_state->state()->setRise(args[0].getNum());
}

void Gfx::opSetTextRender(Object args[], int)
{
    m_state->state()->setRender(args[0].getInt());
}

void Gfx::opSetFont(Object args[], int)
{
    const char* tag = args[0].getName();
    // Poppler searches the sets from the innermost outward and reports
    // "Unknown font tag" itself; the state then keeps its font. The font's
    // tag is its resource name already.
    Object directEntry;
    std::shared_ptr<GfxFont> font = lookupFont(tag, m_scanner ? &directEntry : nullptr);
    if (!font) {
        // A font the page does not define (its resources lost or cut short):
        // its text is read as a renderer draws it, in Helvetica's standard
        // encoding, rather than dropped, and the user is told.
        font = m_cache->standardFont(m_xref, tag, &directEntry);
        if (!font)
            return;
        if (fontTagListed(tag))
            qv_showMessage(std::string("A font of the page (") + tag +
                           ") is damaged (it cannot be read as a font): its text is read in the standard "
                           "encoding.");
        else
            qv_showMessage(std::string("The page uses a font it does not define (") + tag +
                           "): its text is read in the standard encoding.");
    }
    // A font that is no object of its own is read from its entry.
    if (m_scanner)
        font = m_scanner->fontExtensionTable()->decodingFont(font, m_xref,
                                                             directEntry.isDict() ? directEntry.getDict() : nullptr);
    const double size = args[1].getNum();
    if (m_printCommands) {
        std::printf("  font: tag=%s name='%s' %g\n", font->getTag().c_str(),
                    font->getName() ? font->getName()->c_str() : "???", size);
        std::fflush(stdout);
    }
    m_state->state()->setFont(font, size);
    if (!checkAbort() && m_scanner)
        m_scanner->xpdf_callBack_didScanFont(m_state, font.get(), static_cast<float>(size));
}

void Gfx::opTextMove(Object args[], int)
{
    m_state->concatTextMatrix(1, 0, 0, 1, args[0].getNum(), args[1].getNum());
    m_state->state()->textSetPos(0, 0);
}

void Gfx::opTextMoveSet(Object args[], int)
{
    m_state->state()->setLeading(-args[1].getNum());
    m_state->concatTextMatrix(1, 0, 0, 1, args[0].getNum(), args[1].getNum());
    m_state->state()->textSetPos(0, 0);
}

void Gfx::opSetTextMatrix(Object args[], int)
{
    // The same clamping as every other change of the text matrix.
    m_state->state()->setTextMat(1, 0, 0, 1, 0, 0);
    m_state->concatTextMatrix(args[0].getNum(), args[1].getNum(), args[2].getNum(), args[3].getNum(),
                              args[4].getNum(), args[5].getNum());
    m_state->state()->textSetPos(0, 0);
}

void Gfx::opTextNextLine(Object*, int)
{
    m_state->concatTextMatrix(1, 0, 0, 1, 0, -m_state->state()->getLeading());
    m_state->state()->textSetPos(0, 0);
}

void Gfx::opShowText(Object args[], int)
{
    if (!m_state->state()->getFont()) {
        error(errSyntaxError, errorPos(), "No font in show");
        return;
    }
    if (m_ocVisible)
        doShowText(args[0].getString(), characterSpacingSetsApart(args[0].getString(), nullptr, 0));
}

void Gfx::opMoveShowText(Object args[], int)
{
    if (!m_state->state()->getFont()) {
        error(errSyntaxError, errorPos(), "No font in move/show");
        return;
    }
    opTextNextLine(nullptr, 0);
    if (m_ocVisible)
        doShowText(args[0].getString(), characterSpacingSetsApart(args[0].getString(), nullptr, 0));
}

void Gfx::opMoveSetShowText(Object args[], int)
{
    if (!m_state->state()->getFont()) {
        error(errSyntaxError, errorPos(), "No font in move/set/show");
        return;
    }
    m_state->state()->setWordSpace(args[0].getNum());
    m_state->state()->setCharSpace(args[1].getNum());
    opTextNextLine(nullptr, 0);
    if (m_ocVisible)
        doShowText(args[2].getString(), characterSpacingSetsApart(args[2].getString(), nullptr, 0));
}

void Gfx::opShowSpaceText(Object args[], int)
{
    ::GfxState* state = m_state->state();
    if (!state->getFont()) {
        error(errSyntaxError, errorPos(), "No font in show/space");
        return;
    }
    Array* array = args[0].getArray();
    const int count = array->getLength();
    if (!m_ocVisible) {
        for (int i = 0; i < count; ++i)
            (void)array->get(i);
        return;
    }
    const int wMode = state->getFont()->getWMode();
    for (int i = 0; i < count; ++i) {
        if (qv_isLogEnabled())
            qv_log("ShowTextIndex=%d, opShowSpaceText(%d of %d)", m_showTextCount, i + 1, count);
        Object element = array->get(i);
        if (element.isNum()) {
            // The font size keeps its sign.
            const double shift = -element.getNum() * 0.001 * state->getFontSize();
            if (wMode)
                m_state->shiftLineOffset(0, shift);
            else
                m_state->shiftLineOffset(shift * state->getHorizScaling(), 0);
        } else if (element.isString()) {
            doShowText(element.getString(), characterSpacingSetsApart(element.getString(), array, i));
        } else {
            error(errSyntaxError, errorPos(), "Element of show/space array must be number or string");
        }
        if (checkAbort())
            break;
    }
}

Gfx::SpacingApart Gfx::characterSpacingSetsApart(const GooString* s, Array* array, int index) const
{
    ::GfxState* state = m_state->state();
    const std::shared_ptr<GfxFont>& font = state->getFont();
    if (!font || font->getWMode() != 0 || state->getLineY() != 0.0)
        return SpacingApart::None;
    const double scaling = state->getHorizScaling();
    const double spacing = state->getCharSpace() * scaling;
    const double blank = blankWidth(*font) * std::fabs(state->getFontSize()) * scaling;
    // Negative spacing draws the glyphs closer; the next string may give
    // back what it took after the string's last glyph (ghostscript kerns a
    // pair so), and then that glyph ends where its ink does.
    const bool drawnIn = spacing < 0.0;
    if (!drawnIn && (!(spacing > 0.0) || spacing < kTrailingApartBlankRatio * blank))
        return SpacingApart::None;
    const bool wide = spacing >= kApartSpacingBlankRatio * blank;
    // Spacing as wide as a blank of the line, with its word spacing: the
    // glyphs stand a word space apart.
    const double wordSpace = blank + state->getWordSpace() * scaling;
    if (wide && std::fabs(spacing - wordSpace) <= kWordSpaceTolerance * wordSpace)
        return SpacingApart::EveryGlyph;

    // The string's advance, as doShowText adds it up, whether it holds a
    // blank, and its glyphs.
    double advance = 0.0;
    bool blanks = false;
    int glyphs = 0;
    double previous = 0.0;
    const char* p = s->c_str();
    const int length = s->getLength();
    for (int used = 0; used < length;) {
        CharCode code = 0;
        const Unicode* u = nullptr;
        int uLen = 0;
        double dx = 0, dy = 0, ox = 0, oy = 0;
        const int n = font->getNextChar(p + used, length - used, &code, &u, &uLen, &dx, &dy, &ox, &oy);
        if (n < 1)
            break;
        if (uLen < 1)
            dx = unmappedGlyphAdvance(*font, previous);
        previous = static_cast<float>(dx);
        const bool wordSpaced = n == 1 && code == 32;
        blanks = blanks || wordSpaced;
        ++glyphs;
        advance += (dx * state->getFontSize() + state->getCharSpace() + (wordSpaced ? state->getWordSpace() : 0)) *
                   scaling;
        used += n;
    }
    if (advance <= spacing)
        return SpacingApart::None;
    // Spacing several blanks wide between the letters of a string without
    // blanks: no word is spaced out that far.
    if (wide && !blanks && spacing >= kWideSpacingBlanks * blank)
        return SpacingApart::EveryGlyph;
    const double end = state->getLineX() + advance;

    // The next string: later in the TJ array, or after the operator.
    std::optional<NextString> next;
    double shift = 0.0;
    for (int i = index + 1; array && i < array->getLength(); ++i) {
        Object element = array->get(i);
        if (element.isNum()) {
            shift -= element.getNum() * 0.001 * state->getFontSize() * scaling;
        } else if (element.isString()) {
            next = NextString{end + shift, spacing};
            break;
        } else {
            return SpacingApart::None;
        }
    }
    if (!next)
        next = nextStringOnLine(end + shift);
    if (drawnIn)
        return next && next->start >= end - kGivenBackSpacingRatio * spacing ? SpacingApart::LastGlyph
                                                                            : SpacingApart::None;
    if (!next || next->start < end - spacing - kKernBeforeGlyphEndRatio * spacing)
        return SpacingApart::None;
    // The spacing is the string's own when the next string takes back the
    // spacing after the last glyph or is shown in other spacing: that
    // spacing is no part of the glyph, and when the next string follows
    // straight on or the string has only a few glyphs, wide spacing parts
    // every glyph.
    const bool own = next->start <= end - kTakenBackSpacingRatio * spacing ||
                     std::fabs(next->spacing - spacing) > kWordSpaceTolerance * spacing;
    if (!own)
        return SpacingApart::None;
    return wide && (next->start <= end + kFollowsOnRatio * spacing || glyphs <= kFewGlyphs) ? SpacingApart::EveryGlyph
                                                                                           : SpacingApart::LastGlyph;
}

std::optional<Gfx::NextString> Gfx::nextStringOnLine(double offset) const
{
    if (!m_reader)
        return std::nullopt;
    ::GfxState* state = m_state->state();
    // Text space of the current line to user space, and where the line
    // offset and its unit along the line land there.
    const Affine line = Affine::of(state->getTextMat()).then(Affine::of(state->getCTM()));
    const Point origin = line.apply(0.0, 0.0);
    const Point unit = line.apply(1.0, 0.0);
    const double ux = unit.x - origin.x;
    const double uy = unit.y - origin.y;
    const double unitSquared = ux * ux + uy * uy;
    if (!(unitSquared > 0.0))
        return std::nullopt;

    // The state as the operators ahead change it.
    Affine ctm = Affine::of(state->getCTM());
    std::vector<Affine> saved;
    const GfxStateExtension* outer = m_state;
    Affine text = Affine::of(state->getTextMat());
    double position = offset;
    double fontSize = state->getFontSize();
    double scaling = state->getHorizScaling();
    double spacing = state->getCharSpace();
    // Where a string shown now would start, in the current line's text
    // space, with its spacing: none off the line.
    auto startOnLine = [&]() -> std::optional<NextString> {
        const Point p = text.then(ctm).apply(position, 0.0);
        const double vx = p.x - origin.x;
        const double vy = p.y - origin.y;
        const double across = (ux * vy - uy * vx) / unitSquared;
        if (std::fabs(across) > kSameLineSizeRatio * std::fabs(state->getFontSize()))
            return std::nullopt;
        return NextString{(ux * vx + uy * vy) / unitSquared, spacing * scaling};
    };
    auto number = [this](size_t at, double* value) {
        const Object* object = m_reader->peek(at);
        if (!object || !object->isNum())
            return false;
        *value = object->getNum();
        return true;
    };

    size_t operands = 0;
    for (size_t ahead = 0; ahead < kMaxObjectsAhead; ++ahead) {
        const Object* object = m_reader->peek(ahead);
        if (!object || object->isEOF())
            return std::nullopt;
        if (!object->isCmd()) {
            ++operands;
            continue;
        }
        const char* op = object->getCmd();
        const size_t first = ahead - operands;
        double a[6] = {};
        if (std::strcmp(op, "Tj") == 0) {
            return startOnLine();
        } else if (std::strcmp(op, "TJ") == 0) {
            const Object* elements = operands == 1 ? m_reader->peek(first) : nullptr;
            if (!elements || !elements->isArray())
                return std::nullopt;
            Array* array = elements->getArray();
            for (int i = 0; i < array->getLength(); ++i) {
                Object element = array->get(i);
                if (element.isString())
                    return startOnLine();
                if (!element.isNum())
                    return std::nullopt;
                position -= element.getNum() * 0.001 * fontSize * scaling;
            }
        } else if (std::strcmp(op, "Td") == 0 || std::strcmp(op, "TD") == 0) {
            if (operands != 2 || !number(first, &a[0]) || !number(first + 1, &a[1]))
                return std::nullopt;
            text = Affine{{1, 0, 0, 1, a[0], a[1]}}.then(text);
            position = 0.0;
        } else if (std::strcmp(op, "Tm") == 0 || std::strcmp(op, "cm") == 0) {
            if (operands != 6)
                return std::nullopt;
            for (int i = 0; i < 6; ++i)
                if (!number(first + static_cast<size_t>(i), &a[i]))
                    return std::nullopt;
            if (op[0] == 'T') {
                text = Affine{{a[0], a[1], a[2], a[3], a[4], a[5]}};
                position = 0.0;
            } else {
                ctm = Affine{{a[0], a[1], a[2], a[3], a[4], a[5]}}.then(ctm);
            }
        } else if (std::strcmp(op, "Tf") == 0) {
            if (operands != 2 || !number(first + 1, &fontSize))
                return std::nullopt;
        } else if (std::strcmp(op, "Tc") == 0) {
            if (operands != 1 || !number(first, &spacing))
                return std::nullopt;
        } else if (std::strcmp(op, "Tz") == 0) {
            if (operands != 1 || !number(first, &scaling))
                return std::nullopt;
            scaling *= 0.01;
        } else if (std::strcmp(op, "BT") == 0) {
            text = Affine{{1, 0, 0, 1, 0, 0}};
            position = 0.0;
        } else if (std::strcmp(op, "q") == 0) {
            saved.push_back(ctm);
        } else if (std::strcmp(op, "Q") == 0) {
            if (!saved.empty()) {
                ctm = saved.back();
                saved.pop_back();
            } else if ((outer = outer->savedRecord())) {
                ctm = Affine::of(outer->state()->getCTM());
            } else {
                return std::nullopt;
            }
        } else if (!leavesTextPosition(op)) {
            return std::nullopt;
        }
        operands = 0;
    }
    return std::nullopt;
}

void Gfx::doShowText(const GooString* s, SpacingApart spacingApart)
{
    ++m_showTextCount;
    if (qv_isLogEnabled())
        qv_log("doShowText(ShowTextIndex=%d)===>", m_showTextCount);
    ::GfxState* state = m_state->state();
    // The font stays alive for the whole string, whatever the callbacks do.
    const std::shared_ptr<GfxFont> font = state->getFont();
    if (!font)
        return;
    const int wMode = font->getWMode();

    // A pattern-filled string reaches the scanner with a rendering mode that
    // does not fill, on a saved state; the pattern itself is not painted.
    const int render = state->getRender();
    if (render & kTextRenderClip)
        m_textClipPending = true;
    const bool patternFill = (render & 1) == 0 && state->getFillColorSpace() &&
                             state->getFillColorSpace()->getMode() == csPattern;
    if (patternFill) {
        saveState();
        m_state->state()->setRender(((render & 1) != ((render >> 1) & 1)) ? 5 : 7);
        state = m_state->state();
    }

    Unicode codes[kMaxCodePoints] = {};
    float previousAdvance = 0;
    const char* p = s->c_str();
    const int length = s->getLength();
    int used = 0;
    while (used < length) {
        CharCode code = 0;
        const Unicode* u = nullptr;
        int uLen = 0;
        double dx = 0, dy = 0, ox = 0, oy = 0;
        const int n = font->getNextChar(p + used, length - used, &code, &u, &uLen, &dx, &dy, &ox, &oy);
        // A font that consumes nothing would never finish the string.
        if (n < 1)
            break;
        const int count = std::min(std::max(uLen, 0), kMaxCodePoints);
        if (u && count > 0)
            std::copy(u, u + count, codes);
        if (count < 1) {
            if (qv_isLogEnabled())
                qv_log("Error, getNextChar uLen < 1, dx:%f, dy:%f", dx, dy);
            dx = unmappedGlyphAdvance(*font, previousAdvance);
            dy = 0;
        }
        previousAdvance = static_cast<float>(dx);
        const bool wordSpace = n == 1 && code == 32;
        // The spacing that places the glyphs apart is a gap after the
        // glyph, not part of it; negative spacing given back after the
        // last glyph does not shorten it.
        double apart = 0.0;
        if (wMode == 0) {
            dx = (dx * state->getFontSize() + state->getCharSpace() + (wordSpace ? state->getWordSpace() : 0)) *
                 state->getHorizScaling();
            dy = dy * state->getFontSize();
            // (No glyph ends before it starts: negative word spacing may
            // have taken a blank's spacing back.)
            const bool last = used + n >= length;
            if (spacingApart == SpacingApart::EveryGlyph || (spacingApart == SpacingApart::LastGlyph && last))
                apart = std::min(state->getCharSpace() * state->getHorizScaling(), std::max(dx, 0.0));
            // Spacing that draws a blank within a string in to almost
            // nothing kerns a word (ghostscript sets "Two" as "(Tw o)" with
            // -0.8 Tc and -1 Tw): the blank ends no word, so it is not
            // reported. A string's last blank stays: where the next string
            // starts decides the gap.
            const double em = std::fabs(state->getFontSize() * state->getHorizScaling());
            if (wordSpace && !last && count == 1 && codes[0] == 0x20 &&
                dx < kThinBlankEm * em && dx < kThinBlankRatio * blankWidth(*font) * em) {
                m_state->shiftLineOffset(dx, dy);
                used += n;
                continue;
            }
        } else {
            dx = dx * state->getFontSize();
            dy = dy * state->getFontSize() + state->getCharSpace() + (wordSpace ? state->getWordSpace() : 0);
        }
        if (qv_isLogEnabled())
            qv_log("sendCallback_didScanText2(%d/%d)", used, length);
        m_state->spacingSetsGlyphsApart = apart > 0.0;
        m_state->blankWordSpacing = wMode == 0 && wordSpace ? state->getWordSpace() * state->getHorizScaling() : 0.0;
        sendCallback_didScanText(codes, count, dx - apart, dy);
        m_state->spacingSetsGlyphsApart = false;
        m_state->blankWordSpacing = 0.0;
        m_state->shiftLineOffset(dx, dy);
        used += n;
        if (qv_isLogEnabled()) {
            qv_log("sendCallback_didScanText2(%d/%d)-End", used, length);
            qv_log("====================================\n\n\n\n");
        }
        // A cancel stops the string after the current character.
        if (checkAbort())
            break;
    }

    if (patternFill) {
        m_state->state()->setRender(0);
        restoreState();
    }
    if (qv_isLogEnabled())
        qv_log("doShowText===>End\n");
}

void Gfx::sendCallback_didScanText(Unicode* codes, int count, double dx, double dy)
{
    if (checkAbort())
        return;
    if (!m_scanner)
        return;
    m_state->textObjectIndex = m_textObjectCount;
    m_state->showTextIndex = m_showTextCount;
    m_scanner->xpdf_callBack_didScanText(m_state, codes, count, dx, dy);
}

} // namespace qv
