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
#include <cstdio>
#include <cstring>

#include <Array.h>
#include <Error.h>
#include <Gfx.h>
#include <GfxFont.h>
#include <GfxState.h>
#include <goo/GooString.h>

#include "foundation/QVObject.h"
#include "pdf/Gfx.h"
#include "pdf/GfxFontExtension.h"
#include "pdf/GfxStateExtension.h"
#include "pdf/XPDFScanner.h"

namespace qv {

namespace {

// Code points reported per character at most.
constexpr int kMaxCodePoints = 8;
// Advance given to a character without code points when the string has no
// earlier advance: fixed-pitch and proportional fonts, in text space units.
constexpr double kFixedPitchFallbackAdvance = 1.0;
constexpr double kProportionalFallbackAdvance = 0.5;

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
    if (!font)
        return;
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
        doShowText(args[0].getString());
}

void Gfx::opMoveShowText(Object args[], int)
{
    if (!m_state->state()->getFont()) {
        error(errSyntaxError, errorPos(), "No font in move/show");
        return;
    }
    opTextNextLine(nullptr, 0);
    if (m_ocVisible)
        doShowText(args[0].getString());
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
        doShowText(args[2].getString());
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
            doShowText(element.getString());
        } else {
            error(errSyntaxError, errorPos(), "Element of show/space array must be number or string");
        }
        if (checkAbort())
            break;
    }
}

void Gfx::doShowText(const GooString* s)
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
            if (previousAdvance > 0)
                dx = previousAdvance;
            else
                dx = (font->getFlags() & fontFixedWidth) ? kFixedPitchFallbackAdvance : kProportionalFallbackAdvance;
            dy = 0;
        }
        previousAdvance = static_cast<float>(dx);
        const bool wordSpace = n == 1 && code == 32;
        if (wMode == 0) {
            dx = (dx * state->getFontSize() + state->getCharSpace() + (wordSpace ? state->getWordSpace() : 0)) *
                 state->getHorizScaling();
            dy = dy * state->getFontSize();
        } else {
            dx = dx * state->getFontSize();
            dy = dy * state->getFontSize() + state->getCharSpace() + (wordSpace ? state->getWordSpace() : 0);
        }
        if (qv_isLogEnabled())
            qv_log("sendCallback_didScanText2(%d/%d)", used, length);
        sendCallback_didScanText(codes, count, dx, dy);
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
