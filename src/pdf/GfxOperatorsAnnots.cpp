// Annotations, drawn after the page content with the page's state: each
// visible annotation's appearance stream runs like a form fitted to the
// annotation's rectangle, named "Annot%d" by its place in the page's list,
// and a Link's border reaches the scanner as a stroked path.
#include <Object.h>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <Annot.h>
#include <Catalog.h>
#include <Dict.h>
#include <Error.h>
#include <Form.h>
#include <GfxState.h>
#include <OptionalContent.h>
#include <XRef.h>
#include <PDFDoc.h>

#include "foundation/QVObject.h"
#include "pdf/Gfx.h"
#include "pdf/GfxStateExtension.h"
#include "pdf/XPDFScanner.h"

namespace qv {

namespace {

// Size of the annotation-name buffer, terminator included.
constexpr size_t kAnnotNameSize = 128;


// The border colour as RGB; false for a transparent (empty) colour.
bool borderRGB(const AnnotColor* color, double rgb[3])
{
    rgb[0] = rgb[1] = rgb[2] = 0;  // black without a colour entry
    if (!color)
        return true;
    const double* v = color->getValues();
    switch (color->getSpace()) {
    case AnnotColor::colorTransparent:
        return false;
    case AnnotColor::colorGray:
        rgb[0] = rgb[1] = rgb[2] = v[0];
        return true;
    case AnnotColor::colorRGB:
        rgb[0] = v[0];
        rgb[1] = v[1];
        rgb[2] = v[2];
        return true;
    case AnnotColor::colorCMYK:
        // Black is added to each ink before inverting, and the sum is capped at 1 so no component
        // goes below 0: cyan 0.2 with black 0.5 gives red 0.3, cyan 0.6 with black 0.7 gives red
        // 0.
        rgb[0] = 1 - std::min(1.0, v[0] + v[3]);
        rgb[1] = 1 - std::min(1.0, v[1] + v[3]);
        rgb[2] = 1 - std::min(1.0, v[2] + v[3]);
        return true;
    }
    return true;
}

} // namespace

// Decides whether the annotation shows at all, then gathers its appearance, border and rectangle
// for drawAnnotAppearance.
void Gfx::drawAnnot(Annot* annot, bool printing, int index)
{
    if (!annot)
        return;
    const unsigned int flags = annot->getFlags();
    // Hidden rules out both uses. Printing also needs the Print flag, while NoView counts only on
    // screen, so an annotation without Print can still be seen there.
    if ((flags & Annot::flagHidden) || (printing && !(flags & Annot::flagPrint)) ||
        (!printing && (flags & Annot::flagNoView)))
        return;
    // Optional content of the annotation (its dictionary's OC entry).
    if (m_doc && annot->getHasRef()) {
        if (OCGs* contentConfig = m_doc->getOptContentConfig()) {
            Object annotObj = m_xref->fetch(annot->getRef());
            if (annotObj.isDict()) {
                // The entry is taken unresolved because optional content groups are recognised by
                // their reference.
                Object oc = annotObj.dictLookupNF("OC").copy();
                if (!oc.isNull() && !contentConfig->optContentIsVisible(&oc))
                    return;
            }
        }
    }
    char name[kAnnotNameSize] = {};
    std::snprintf(name, sizeof(name), "Annot%d", index);

    // Fields whose form asks for fresh appearances get them from Poppler.
    if (annot->getType() == Annot::typeWidget && m_doc) {
        Form* form = m_doc->getCatalog()->getForm();
        if (form && form->getNeedAppearances())
            static_cast<AnnotWidget*>(annot)->generateFieldAppearance();
    }
    // Fetched only after any regeneration above, so that a widget's new appearance is the one
    // drawn.
    Object appearance = annot->getAppearance();
    // Other annotation types pass null, which ends drawAnnotAppearance after the form.
    AnnotBorder* border = annot->getType() == Annot::typeLink ? annot->getBorder() : nullptr;
    double xMin, yMin, xMax, yMax;
    annot->getRect(&xMin, &yMin, &xMax, &yMax);
    drawAnnotAppearance(&appearance, border, annot->getColor(), xMin, yMin, xMax, yMax, name);
}

// The form and the border are separate steps: a link without an appearance stream still gets its
// border. A stream with an unreadable BBox ends both.
void Gfx::drawAnnotAppearance(Object* appearance, AnnotBorder* border, const AnnotColor* borderColor,
                              double xMin, double yMin, double xMax, double yMax, const char* name)
{
    if (xMin == xMax || yMin == yMax)
        return;

    if (appearance->isStream()) {
        Dict* dict = appearance->streamGetDict();
        double bbox[4];
        if (!gfxReadNumbers(dict->lookup("BBox"), 4, bbox)) {
            error(errSyntaxError, errorPos(), "Bad form bounding box");
            return;
        }
        double m[6] = {1, 0, 0, 1, 0, 0};
        // A missing or unreadable Matrix counts as the identity; all six entries are set again, so
        // nothing a failed read left in m is used.
        if (!gfxReadNumbers(dict->lookup("Matrix"), 6, m)) {
            m[0] = m[3] = 1;
            m[1] = m[2] = m[4] = m[5] = 0;
        }
        // The box through the matrix.
        const double corners[4][2] = {{bbox[0], bbox[1]}, {bbox[0], bbox[3]}, {bbox[2], bbox[1]}, {bbox[2], bbox[3]}};
        double formXMin = 0, formYMin = 0, formXMax = 0, formYMax = 0;
        // All four corners are needed because the matrix may rotate or skew. With [0 1 -1 0 0 0],
        // the box 0 0 10 20 spans x from -20 to 0 and y from 0 to 10. The first corner seeds the
        // extremes.
        for (int i = 0; i < 4; ++i) {
            const double x = corners[i][0] * m[0] + corners[i][1] * m[2] + m[4];
            const double y = corners[i][0] * m[1] + corners[i][1] * m[3] + m[5];
            if (i == 0 || x < formXMin)
                formXMin = x;
            if (i == 0 || x > formXMax)
                formXMax = x;
            if (i == 0 || y < formYMin)
                formYMin = y;
            if (i == 0 || y > formYMax)
                formYMax = y;
        }
        // A box without extent on an axis keeps scale 1, which avoids a division by zero.
        const double sx = formXMax == formXMin ? 1 : (xMax - xMin) / (formXMax - formXMin);
        const double sy = formYMax == formYMin ? 1 : (yMax - yMin) / (formYMax - formYMin);
        // The fit is applied after the form's matrix, so sx multiplies the terms that yield x and
        // sy those that yield y. With an identity matrix, a box from x 10 to 60 and a rectangle
        // from 100 to 200, sx is 2 and m[4] becomes -20 + 100 = 80: 10 lands on 100 and 60 on 200.
        m[0] *= sx;
        m[2] *= sx;
        m[1] *= sy;
        m[3] *= sy;
        m[4] = (m[4] - formXMin) * sx + xMin;
        m[5] = (m[5] - formYMin) * sy + yMin;

        // The box goes along unfitted, since drawForm clips to it after applying m. The state is
        // restored on return, so the border below is in the page's coordinates.
        drawNamedForm(appearance, dict, name, m, bbox);
    }

    if (!border || !(border->getWidth() > 0))
        return;
    double rgb[3];
    if (!borderRGB(borderColor, rgb))
        return;
    ::GfxState* state = m_state->state();
    if (!state->getStrokeColorSpace() || state->getStrokeColorSpace()->getMode() != csDeviceRGB) {
        // The pattern is dropped along with the old colour space, so that the plain RGB colour set
        // below is what strokes.
        state->setStrokePattern(nullptr);
        state->setStrokeColorSpace(new GfxDeviceRGBColorSpace());
    }
    GfxColor color{};
    color.c[0] = dblToCol(rgb[0]);
    color.c[1] = dblToCol(rgb[1]);
    color.c[2] = dblToCol(rgb[2]);
    state->setStrokeColor(&color);
    // The border width is taken as it stands, not scaled.
    state->setLineWidth(border->getWidth());
    if (border->getStyle() == AnnotBorder::borderDashed && !border->getDash().empty())
        state->setLineDash(std::vector<double>(border->getDash()), 0);
    // Path segments left from earlier content would otherwise be stroked with the border.
    m_state->clearPath();
    m_state->moveTo(xMin, yMin);
    m_state->lineTo(xMax, yMin);
    // An underline is just the bottom edge already added; other styles close the full rectangle.
    if (border->getStyle() != AnnotBorder::borderUnderlined) {
        m_state->lineTo(xMax, yMax);
        m_state->lineTo(xMin, yMax);
        m_state->closePath();
    }
    if (!checkAbort() && m_scanner)
        m_scanner->xpdf_callBack_didScanPath(m_state, true, false, false);
    m_state->clearPath();
}

} // namespace qv
