#include "pdf/GfxStateExtension.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>

#include <Error.h>
#include <GfxState.h>
#include <Page.h>

#include "foundation/QVObject.h"

namespace qv {

namespace {

double clampMatrixNumber(double value)
{
    return std::clamp(value, -GfxStateExtension::kMatrixClamp, GfxStateExtension::kMatrixClamp);
}

// result := [a b c d e f] x m, clamped.
void concatClamped(const double m[6], double a, double b, double c, double d, double e, double f,
                   double result[6])
{
    result[0] = clampMatrixNumber(a * m[0] + b * m[2]);
    result[1] = clampMatrixNumber(a * m[1] + b * m[3]);
    result[2] = clampMatrixNumber(c * m[0] + d * m[2]);
    result[3] = clampMatrixNumber(c * m[1] + d * m[3]);
    result[4] = clampMatrixNumber(e * m[0] + f * m[2] + m[4]);
    result[5] = clampMatrixNumber(e * m[1] + f * m[3] + m[5]);
}

// Poppler's first GfxState makes the process-wide sRGB and XYZ colour
// profiles, unguarded: two page workers building their first state at the
// same moment both make them and assign the same shared pointers, so one
// profile is closed twice ("double free or corruption") or a state keeps a
// freed one. One state made here, once, settles them before any worker's.
void settleSharedColourProfiles()
{
    static std::once_flag once;
    std::call_once(once, [] {
        const PDFRectangle box(0, 0, 1, 1);
        ::GfxState settle(72.0, 72.0, &box, 0, true);
    });
}

} // namespace

GfxStateExtension* GfxStateExtension::createPageState(double /*hDPI*/, double /*vDPI*/,
                                                      const PDFRectangle* pageBox, int rotate,
                                                      bool upsideDown)
{
    settleSharedColourProfiles();
    auto* state = new ::GfxState(72.0, 72.0, pageBox, rotate, upsideDown);
    // Device space and user space coincide: no rotation, no flip.
    state->setCTM(1, 0, 0, 1, 0, 0);
    // Every component of the starting colours is defined: a later space of
    // more components (a shading's) reads them.
    const GfxColor black{};
    state->setFillColor(&black);
    state->setStrokeColor(&black);
    return new GfxStateExtension(state);
}

GfxStateExtension::GfxStateExtension(::GfxState* state)
    : m_state(state), m_path(std::make_unique<GfxPath>())
{
}

GfxStateExtension::GfxStateExtension(const GfxStateExtension* parent, ::GfxState* stateCopy)
    : m_state(stateCopy),
      m_path(parent->m_path->copy()),
      m_clipPaths(parent->m_clipPaths),
      m_clipPathView(parent->m_clipPathView),
      m_clipSerials(parent->m_clipSerials)
{
    std::memcpy(objectName, parent->objectName, sizeof(objectName));
    std::memcpy(fillPatternName, parent->fillPatternName, sizeof(fillPatternName));
    std::memcpy(strokePatternName, parent->strokePatternName, sizeof(strokePatternName));
    std::memcpy(shadingName, parent->shadingName, sizeof(shadingName));
    std::memcpy(fillPatternBase, parent->fillPatternBase, sizeof(fillPatternBase));
    std::memcpy(strokePatternBase, parent->strokePatternBase, sizeof(strokePatternBase));
    formDepth = parent->formDepth;
    formFillOpacity = parent->formFillOpacity;
    softMaskFlag = parent->softMaskFlag;
    isDrawingAnnots = parent->isDrawingAnnots;
    textObjectIndex = parent->textObjectIndex;
    showTextIndex = parent->showTextIndex;
    textClipObject = parent->textClipObject;
    softMask = parent->softMask;
}

GfxStateExtension::~GfxStateExtension()
{
    // Poppler's destructor leaves the saved chain alone; its restore() deletes
    // one inner state at a time, so unwind with it, then free the outermost.
    ::GfxState* state = m_state;
    while (state && state->hasSaves())
        state = state->restore();
    delete state;
    // The records of the chain no longer have Poppler states of their own.
    GfxStateExtension* record = m_saved;
    while (record) {
        GfxStateExtension* next = record->m_saved;
        record->m_state = nullptr;
        record->m_saved = nullptr;
        delete record;
        record = next;
    }
}

GfxStateExtension* GfxStateExtension::save()
{
    ::GfxState* stateCopy = m_state->save();
    auto* child = new GfxStateExtension(this, stateCopy);
    child->m_saved = this;
    return child;
}

GfxStateExtension* GfxStateExtension::restore()
{
    if (!m_saved)
        return this;
    GfxStateExtension* parent = m_saved;
    // Poppler hands back its current point and line offset and deletes the
    // inner state.
    m_state->restore();
    m_state = nullptr;
    parent->m_path = std::move(m_path);
    m_saved = nullptr;
    if (qv_isLogEnabled())
        qv_log("GfxStateExtension::restore: %d clip paths", parent->clipPathCount());
    delete this;
    return parent;
}

namespace {

// Copies name into field (size bytes, zero-filled), cut to size - 1 bytes
// and never inside a UTF-8 sequence.
void setCutName(char* field, size_t size, const char* name)
{
    std::memset(field, 0, size);
    if (!name)
        return;
    size_t length = std::strlen(name);
    if (length >= size) {
        length = size - 1;
        // Step back over continuation bytes so no sequence is cut in two.
        while (length > 0 && (static_cast<unsigned char>(name[length]) & 0xC0) == 0x80)
            --length;
    }
    std::memcpy(field, name, length);
}

} // namespace

void GfxStateExtension::setObjectName(const char* name)
{
    setCutName(objectName, sizeof(objectName), name);
}

void GfxStateExtension::setResourceName(char (&field)[kResourceNameSize], const char* name)
{
    setCutName(field, sizeof(field), name);
}

void GfxStateExtension::saveClipPath(int fillRule)
{
    if (fillRule == kGfxFillRuleNone)
        return;
    if (!m_path) {
        error(errSyntaxError, -1, "clip path is null.");
        return;
    }
    m_path->setClipAttributes(fillRule, m_state->getCTM());
    if (!m_path->isPath()) {
        error(errSyntaxError, -1, "clip path is empty.");
        return;
    }
    static std::atomic<uint64_t> lastSerial{0};
    std::shared_ptr<GfxPath> saved(m_path->copy());
    m_clipPathView.push_back(saved.get());
    m_clipPaths.push_back(std::move(saved));
    m_clipSerials.push_back(lastSerial.fetch_add(1) + 1);
    if (qv_isLogEnabled())
        qv_log("saveClipPath(%d): %d clip paths", fillRule, clipPathCount());
}

void GfxStateExtension::setPath(GfxPath* path)
{
    m_path.reset(path ? path : new GfxPath());
}

void GfxStateExtension::clearPath()
{
    m_path = std::make_unique<GfxPath>();
}

void GfxStateExtension::clipToPathBox(double widenX, double widenY)
{
    double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    bool first = true;
    for (int i = 0; i < m_path->getNumSubpaths(); ++i) {
        const GfxSubpath* subpath = m_path->getSubpath(i);
        for (int j = 0; j < subpath->getNumPoints(); ++j) {
            double x, y;
            m_state->transform(subpath->getX(j), subpath->getY(j), &x, &y);
            if (first) {
                xMin = xMax = x;
                yMin = yMax = y;
                first = false;
            } else {
                xMin = std::min(xMin, x);
                xMax = std::max(xMax, x);
                yMin = std::min(yMin, y);
                yMax = std::max(yMax, y);
            }
        }
    }
    // Poppler's clipToRect takes user-space corners; the box here is already
    // in device space, so it is applied with the identity as CTM.
    double ctm[6];
    std::copy(m_state->getCTM(), m_state->getCTM() + 6, ctm);
    m_state->setCTM(1, 0, 0, 1, 0, 0);
    m_state->clipToRect(xMin - widenX, yMin - widenY, xMax + widenX, yMax + widenY);
    m_state->setCTM(ctm[0], ctm[1], ctm[2], ctm[3], ctm[4], ctm[5]);
}

void GfxStateExtension::clip()
{
    clipToPathBox(0, 0);
}

void GfxStateExtension::clipToStrokePath()
{
    // Allow for the line width (miter joins can reach further).
    const double* ctm = m_state->getCTM();
    const double halfWidth = 0.5 * m_state->getLineWidth();
    const double widenX = halfWidth * std::max(std::fabs(ctm[0]), std::fabs(ctm[2]));
    const double widenY = halfWidth * std::max(std::fabs(ctm[1]), std::fabs(ctm[3]));
    clipToPathBox(widenX, widenY);
}

void GfxStateExtension::concatCTM(double a, double b, double c, double d, double e, double f)
{
    double result[6];
    concatClamped(m_state->getCTM(), a, b, c, d, e, f, result);
    m_state->setCTM(result[0], result[1], result[2], result[3], result[4], result[5]);
}

void GfxStateExtension::concatTextMatrix(double a, double b, double c, double d, double e, double f)
{
    double result[6];
    concatClamped(m_state->getTextMat(), a, b, c, d, e, f, result);
    m_state->setTextMat(result[0], result[1], result[2], result[3], result[4], result[5]);
}

void GfxStateExtension::shiftLineOffset(double dx, double dy)
{
    m_state->textSetPos(m_state->getLineX() + dx, m_state->getLineY() + dy);
}

} // namespace qv
