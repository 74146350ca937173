// Forms, soft masks, patterns and shadings: form XObjects run their content
// one level deeper in a fresh state (setting the state's objectName and
// formDepth, from which the keys of scanned objects are built), the soft
// mask of a gs dictionary makes translucent fills more transparent, sh and
// shading patterns met through image masks reach the scanner as shading
// fills. Tiling patterns and the patterns of painted paths are not painted
// here: the scanner receives the path with the pattern in the state.
#include <Object.h>
#include <cmath>
#include <cstring>
#include <string>

#include <Array.h>
#include <Dict.h>
#include <Error.h>
#include <Gfx.h>
#include <GfxState.h>
#include <OptionalContent.h>
#include <PDFDoc.h>

#include "foundation/QVObject.h"
#include "pdf/Gfx.h"
#include "pdf/GfxShadingMemo.h"
#include "pdf/GfxStateExtension.h"
#include "pdf/XPDFScanner.h"

namespace qv {

namespace {

// Forms open one inside the other beyond which a further form is skipped,
// and the depth above which a soft mask is not applied.
constexpr int kMaxFormDepth = 100;
constexpr int kMaxSoftMaskDepth = 20;
// Form and appearance drawings per page at most; beyond, forms are skipped.
constexpr long kMaxFormDrawsPerPage = 1L << 16;


void checkFormType(Dict* dict, long long pos)
{
    Object formType = dict->lookup("FormType");
    if (!(formType.isNull() || (formType.isInt() && formType.getInt() == 1)))
        error(errSyntaxError, pos, "Unknown form type");
}

// r = a x b for PDF matrices [a b c d e f].
void multiply(const double* a, const double* b, double* r)
{
    r[0] = a[0] * b[0] + a[1] * b[2];
    r[1] = a[0] * b[1] + a[1] * b[3];
    r[2] = a[2] * b[0] + a[3] * b[2];
    r[3] = a[2] * b[1] + a[3] * b[3];
    r[4] = a[4] * b[0] + a[5] * b[2] + b[4];
    r[5] = a[4] * b[1] + a[5] * b[3] + b[5];
}

} // namespace

GfxPattern* Gfx::lookupPattern(const char* name)
{
    // A new pattern owned by the caller, or null. Poppler searches the sets
    // from the innermost outward and reports "Unknown pattern" itself.
    return m_res->lookupPattern(name, colourSpaceCache(), m_state->state());
}

void Gfx::doForm(Object* str, const char* name)
{
    if (m_formDepth > kMaxFormDepth)
        return;
    Dict* dict = str->streamGetDict();
    checkFormType(dict, errorPos());

    const bool savedVisible = m_ocVisible;
    Object oc = dict->lookupNF("OC").copy();
    if (!oc.isNull() && m_doc) {
        if (OCGs* contentConfig = m_doc->getOptContentConfig())
            if (!contentConfig->optContentIsVisible(&oc))
                m_ocVisible = false;
    }

    double bbox[4];
    if (!gfxReadNumbers(dict->lookup("BBox"), 4, bbox)) {
        error(errSyntaxError, errorPos(), "Bad form bounding box");
        m_ocVisible = savedVisible;
        return;
    }
    double matrix[6] = {1, 0, 0, 1, 0, 0};
    if (!gfxReadNumbers(dict->lookup("Matrix"), 6, matrix)) {
        matrix[0] = matrix[3] = 1;
        matrix[1] = matrix[2] = matrix[4] = matrix[5] = 0;
    }
    // A transparency group is drawn exactly like a plain form.
    drawNamedForm(str, dict, name, matrix, bbox);
    m_ocVisible = savedVisible;
}

void Gfx::drawNamedForm(Object* str, Dict* dict, const char* name, const double* matrix, const double* bbox)
{
    Object resources = dict->lookup("Resources");
    const std::string savedName = m_state->objectName;
    const int32_t savedDepth = m_state->formDepth;
    ++m_formDepth;
    m_state->formDepth = m_formDepth;
    m_state->setObjectName(name);
    drawForm(str, resources.isDict() ? resources.getDict() : nullptr, matrix, bbox);
    m_state->setObjectName(savedName.c_str());
    m_state->formDepth = savedDepth;
    --m_formDepth;
}

void Gfx::drawForm(Object* str, Dict* resDict, const double* matrix, const double* bbox)
{
    if (++m_formDraws > kMaxFormDrawsPerPage) {
        if (m_formDraws == kMaxFormDrawsPerPage + 1)
            error(errSyntaxError, errorPos(), "Too many forms drawn on the page");
        return;
    }
    pushResources(resDict);
    GfxStateExtension* oldState = saveStateStack();
    m_state->concatCTM(matrix[0], matrix[1], matrix[2], matrix[3], matrix[4], matrix[5]);

    m_state->moveTo(bbox[0], bbox[1]);
    m_state->lineTo(bbox[2], bbox[1]);
    m_state->lineTo(bbox[2], bbox[3]);
    m_state->lineTo(bbox[0], bbox[3]);
    m_state->closePath();
    m_state->clip();
    m_state->saveClipPath(kGfxFillRuleNonZero);
    m_state->clearPath();

    m_state->formFillOpacity *= static_cast<float>(m_state->state()->getFillOpacity());

    double savedBase[6];
    std::memcpy(savedBase, m_baseMatrix, sizeof(savedBase));
    std::memcpy(m_baseMatrix, m_state->state()->getCTM(), sizeof(m_baseMatrix));
    Parser* savedParser = m_parser;
    const int savedPendingClip = m_pendingClip;
    m_pendingClip = 0;

    display(str, false);

    m_pendingClip = savedPendingClip;
    m_parser = savedParser;
    std::memcpy(m_baseMatrix, savedBase, sizeof(savedBase));
    restoreStateStack(oldState);
    m_state = oldState;
    popResources();
}

void Gfx::doSoftMask(Object* groupStream, std::shared_ptr<GfxSoftMask> mask)
{
    if (m_formDepth > kMaxSoftMaskDepth || !groupStream->isStream())
        return;
    Dict* dict = groupStream->streamGetDict();
    checkFormType(dict, errorPos());
    Object bbox = dict->lookup("BBox");
    if (!bbox.isArray()) {
        error(errSyntaxError, errorPos(), "Bad form bounding box");
        return;
    }
    const Object matrix = dict->lookup("Matrix");
    (void)dict->lookup("Resources");
    // The mask itself is not drawn: a fill that is already translucent
    // becomes more transparent, an opaque one stays. The readers that can
    // draw the mask apart get it with the state.
    ::GfxState* state = m_state->state();
    const double before = state->getFillOpacity();
    if (state->getFillOpacity() < 1)
        state->setFillOpacity(state->getFillOpacity() * 0.5);
    if (!mask)
        return;
    if (!gfxReadNumbers(bbox, 4, mask->bbox))
        return;
    if (!gfxReadNumbers(matrix, 6, mask->matrix)) {
        const double identity[6] = {1, 0, 0, 1, 0, 0};
        std::memcpy(mask->matrix, identity, sizeof(identity));
    }
    std::memcpy(mask->ctm, state->getCTM(), sizeof(mask->ctm));
    mask->fillOpacity = before;
    mask->maskedFillOpacity = state->getFillOpacity();
    if (mask->groupNumber > 0)
        m_state->softMask = std::move(mask);
}

void Gfx::clipToShadingBox(GfxShading* shading)
{
    if (!shading->getHasBBox())
        return;
    double xMin, yMin, xMax, yMax;
    shading->getBBox(&xMin, &yMin, &xMax, &yMax);
    m_state->moveTo(xMin, yMin);
    m_state->lineTo(xMax, yMin);
    m_state->lineTo(xMax, yMax);
    m_state->lineTo(xMin, yMax);
    m_state->closePath();
    m_state->clip();
    m_state->saveClipPath(kGfxFillRuleNonZero);
    m_state->clearPath();
}

void Gfx::ShadingDeleter::operator()(GfxShading* shading) const
{
    qv_shadingDeleted(shading);
    delete shading;
}

Ref Gfx::shadingObject(const char* name) const
{
    // As Poppler's resource chain: the innermost set whose Shading
    // dictionary has the name.
    for (auto level = m_fontLevels.rbegin(); level != m_fontLevels.rend(); ++level) {
        if (!level->shadings.isDict())
            continue;
        Dict* shadings = level->shadings.getDict();
        if (shadings->lookup(name).isNull())
            continue;
        const Object& entry = shadings->lookupNF(name);
        return entry.isRef() ? entry.getRef() : Ref::INVALID();
    }
    return Ref::INVALID();
}

void Gfx::opShFill(Object args[], int)
{
    // A scan without graphics delivers no shading fill: nothing to parse.
    if (!m_ocVisible || (m_scanner && m_scanner->skipGraphics))
        return;
    const char* name = args[0].getName();
    // A shading of an object of its own is made once for the page, unless
    // a resource set names a default colour space, which Poppler reads from
    // the resources it makes the shading under.
    constexpr size_t kMostKeptShadings = 256;
    const Ref object = shadingObject(name);
    const bool keep = object != Ref::INVALID() && m_res->lookupColorSpace("DefaultGray").isNull() &&
                      m_res->lookupColorSpace("DefaultRGB").isNull() &&
                      m_res->lookupColorSpace("DefaultCMYK").isNull();
    std::unique_ptr<GfxShading, ShadingDeleter> made;
    GfxShading* shading = nullptr;
    const auto kept = keep ? m_shadings.find(object) : m_shadings.end();
    if (kept != m_shadings.end()) {
        shading = kept->second.get();
    } else {
        // Poppler reports "Unknown shading" itself.
        made.reset(m_res->lookupShading(name, colourSpaceCache(), m_state->state()));
        shading = made.get();
        if (made && keep) {
            if (m_shadings.size() >= kMostKeptShadings)
                m_shadings.clear();
            qv_shadingKept(shading);
            m_shadings.emplace(object, std::move(made));
        }
    }
    if (!shading)
        return;
    GfxStateExtension* oldState = saveStateStack();
    GfxStateExtension::setResourceName(m_state->shadingName, name);
    clipToShadingBox(shading);
    m_state->state()->setFillColorSpace(shading->getColorSpace()->copy());
    sendCallback_didScanShadingFill(shading, name);
    restoreStateStack(oldState);
    m_state = oldState;
}

void Gfx::sendCallback_didScanShadingFill(GfxShading* shading, const char* name)
{
    if (checkAbort() || !m_scanner)
        return;
    char key[kGfxObjectKeySize];
    gfxMakeObjectKey(m_state, GfxObjectKeyKind::ShadingFill, name, key);
    m_scanner->xpdf_callBack_didScanShadingFill(m_state, shading, key);
}

void Gfx::doPatternImageMask()
{
    // The mask's samples are not used: the pattern fills the unit square.
    std::unique_ptr<GfxPath> savedPath(m_state->path()->copy());
    saveState();
    m_state->clearPath();
    m_state->moveTo(0, 0);
    m_state->lineTo(1, 0);
    m_state->lineTo(1, 1);
    m_state->lineTo(0, 1);
    m_state->closePath();
    GfxPattern* pattern = m_state->state()->getFillPattern();
    if (pattern) {
        if (pattern->getType() == 1) {
            // A tiling pattern through an image mask reports nothing.
        } else if (pattern->getType() == 2) {
            doShadingPatternFill(static_cast<GfxShadingPattern*>(pattern), false, true, false);
        } else {
            error(errSyntaxError, errorPos(), "Unknown pattern type ({0:d}) in fill", pattern->getType());
        }
    }
    restoreState();
    m_state->setPath(savedPath.release());
}

void Gfx::doShadingPatternFill(GfxShadingPattern* pattern, bool stroke, bool /*eoFill*/, bool text)
{
    GfxShading* shading = pattern->getShading();
    if (!shading)
        return;
    // The fresh state keeps the path it clips to.
    GfxPath* path = m_state->path()->copy();
    GfxStateExtension* oldState = saveStateStack();
    m_state->setPath(path);
    if (stroke)
        m_state->clipToStrokePath();
    else if (!text)
        m_state->clip();
    m_state->clearPath();

    // The pattern space in the current user space: pattern matrix x base
    // matrix x inverse CTM.
    const double* ctm = m_state->state()->getCTM();
    const double det = ctm[0] * ctm[3] - ctm[1] * ctm[2];
    if (std::fabs(det) < 1e-10 || !std::isfinite(det)) {
        restoreStateStack(oldState);
        m_state = oldState;
        return;
    }
    double inverse[6];
    inverse[0] = ctm[3] / det;
    inverse[1] = -ctm[1] / det;
    inverse[2] = -ctm[2] / det;
    inverse[3] = ctm[0] / det;
    inverse[4] = (ctm[2] * ctm[5] - ctm[3] * ctm[4]) / det;
    inverse[5] = (ctm[1] * ctm[4] - ctm[0] * ctm[5]) / det;
    double patternInBase[6], m[6];
    multiply(pattern->getMatrix(), m_baseMatrix, patternInBase);
    multiply(patternInBase, inverse, m);
    m_state->concatCTM(m[0], m[1], m[2], m[3], m[4], m[5]);

    // The shading of a pattern has no resource name of its own.
    GfxStateExtension::setResourceName(m_state->shadingName, nullptr);
    clipToShadingBox(shading);
    m_state->state()->setFillColorSpace(shading->getColorSpace()->copy());
    if (shading->getHasBackground())
        m_state->state()->setFillColor(shading->getBackground());
    sendCallback_didScanShadingFill(shading, "Shading");
    restoreStateStack(oldState);
    m_state = oldState;
}

} // namespace qv
