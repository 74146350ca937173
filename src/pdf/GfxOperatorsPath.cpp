// Path construction, painting and clipping operators. Painting hands the
// current path to the scanner (sendCallback_didScanPath); nothing is drawn.
#include <Object.h>
#include <Error.h>
#include <GfxState.h>

#include "foundation/QVObject.h"
#include "pdf/Gfx.h"
#include "pdf/GfxStateExtension.h"

namespace qv {

void Gfx::opMoveTo(Object args[], int)
{
    m_state->moveTo(args[0].getNum(), args[1].getNum());
}

void Gfx::opLineTo(Object args[], int)
{
    if (!m_state->isCurPt()) {
        error(errSyntaxError, errorPos(), "No current point in lineto");
        return;
    }
    m_state->lineTo(args[0].getNum(), args[1].getNum());
}

void Gfx::opCurveTo(Object args[], int)
{
    if (!m_state->isCurPt()) {
        error(errSyntaxError, errorPos(), "No current point in curveto");
        return;
    }
    m_state->curveTo(args[0].getNum(), args[1].getNum(), args[2].getNum(), args[3].getNum(),
                     args[4].getNum(), args[5].getNum());
}

void Gfx::opCurveTo1(Object args[], int)
{
    double x0 = 0, y0 = 0;
    if (!m_state->isCurPt() || !m_state->path()->getCurrentPoint(&x0, &y0)) {
        error(errSyntaxError, errorPos(), "No current point in curveto1");
        return;
    }
    // v: the first control point is the current point.
    m_state->curveTo(x0, y0, args[0].getNum(), args[1].getNum(), args[2].getNum(), args[3].getNum());
}

void Gfx::opCurveTo2(Object args[], int)
{
    if (!m_state->isCurPt()) {
        error(errSyntaxError, errorPos(), "No current point in curveto2");
        return;
    }
    // y: the second control point is the end point.
    const double x3 = args[2].getNum();
    const double y3 = args[3].getNum();
    m_state->curveTo(args[0].getNum(), args[1].getNum(), x3, y3, x3, y3);
}

void Gfx::opRectangle(Object args[], int)
{
    const double x = args[0].getNum();
    const double y = args[1].getNum();
    const double w = args[2].getNum();
    const double h = args[3].getNum();
    m_state->moveTo(x, y);
    m_state->lineTo(x + w, y);
    m_state->lineTo(x + w, y + h);
    m_state->lineTo(x, y + h);
    m_state->closePath();
}

void Gfx::opClosePath(Object*, int)
{
    if (!m_state->isCurPt()) {
        error(errSyntaxError, errorPos(), "No current point in closepath");
        return;
    }
    m_state->closePath();
}

void Gfx::endPath()
{
    if (m_state->isCurPt() && m_pendingClip != 0) {
        // Both rules clip the state alike: the clip box is the path's box.
        m_state->clip();
    }
    m_pendingClip = 0;
    m_state->clearPath();
}

void Gfx::paintPath(bool close, bool stroke, bool fill, bool eoFill)
{
    // Without a current point nothing happens, and a pending clip stays.
    if (!m_state->isCurPt())
        return;
    if (m_state->isPath()) {
        if (close)
            m_state->closePath();
        if (m_ocVisible)
            sendCallback_didScanPath(stroke, fill, eoFill, "Pattern");
    }
    endPath();
}

void Gfx::opEndPath(Object*, int)
{
    // W n and W* n record their clip path; a clip that comes with a
    // painting operator does not.
    m_state->saveClipPath(m_pendingClip);
    endPath();
}

void Gfx::opStroke(Object*, int)
{
    paintPath(false, true, false, false);
}

void Gfx::opCloseStroke(Object*, int)
{
    paintPath(true, true, false, false);
}

void Gfx::opFill(Object*, int)
{
    paintPath(false, false, true, false);
}

void Gfx::opEOFill(Object*, int)
{
    paintPath(false, false, true, true);
}

void Gfx::opFillStroke(Object*, int)
{
    paintPath(false, true, true, false);
}

void Gfx::opCloseFillStroke(Object*, int)
{
    paintPath(true, true, true, false);
}

void Gfx::opEOFillStroke(Object*, int)
{
    paintPath(false, true, true, true);
}

void Gfx::opCloseEOFillStroke(Object*, int)
{
    paintPath(true, true, true, true);
}

void Gfx::opClip(Object*, int)
{
    m_pendingClip = kGfxFillRuleNonZero;
}

void Gfx::opEOClip(Object*, int)
{
    m_pendingClip = kGfxFillRuleEvenOdd;
}

} // namespace qv
