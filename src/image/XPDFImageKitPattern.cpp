// Pictures of pattern-painted paths and of shading fills.
#include "image/XPDFImageKitDrawing.h"

#include "foundation/QVArray.h"
#include "foundation/QVObject.h"
#include "foundation/QVPath.h"
#include "foundation/QVString.h"
#include "image/XPDFDrawingContext.h"
#include "image/XPDFImageKit.h"
#include "pdf/XPDFPathBridge.h"

// Object.h must come first: it completes Dict itself.
#include <Object.h>
#include <Dict.h>
#include <GfxState.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace qv {

namespace {

constexpr size_t kNameBufferSize = 128;
// Width (pattern units) of a stroke painted with a tiling pattern.
constexpr double kTilingStrokeWidth = 5.0;
constexpr double kMinimumAxisLength = 0.01;
const char kFailedToSave[] = "Failed to save image!\n";

enum { kPatternTiling = 1, kPatternShading = 2 };
enum { kShadingAxial = 2 };

// "<first>_<second>" cut to the 127 bytes the names have room for.
std::string joinedName(const char* first, const char* second)
{
    char buffer[kNameBufferSize];
    snprintf(buffer, sizeof buffer, "%s_%s", first ? first : "", second ? second : "");
    return buffer;
}

uint8_t componentByte(GfxColorComp c)
{
    const int64_t value = (static_cast<int64_t>(c) * 255 + 0x8000) >> 16;
    return static_cast<uint8_t>(value < 0 ? 0 : value > 255 ? 255 : value);
}

// An opaque colour of a colour in the shading's space.
void setOpaqueColor(cairo_pattern_t* gradient, double offset, GfxColorSpace* space, const GfxColor* color)
{
    GfxRGB rgb{0, 0, 0};
    space->getRGB(color, &rgb);
    cairo_pattern_add_color_stop_rgba(gradient, offset, componentByte(rgb.r) / 255.0, componentByte(rgb.g) / 255.0,
                                      componentByte(rgb.b) / 255.0, 1.0);
}

// cairo's pattern matrix (user space to pattern space) for a pattern placed
// by `placement`; false when the placement cannot be inverted.
bool patternMatrixFor(const cairo_matrix_t& placement, cairo_matrix_t* result)
{
    *result = placement;
    return cairo_matrix_invert(result) == CAIRO_STATUS_SUCCESS;
}

// Multiplies cr's matrix by t when t can be inverted; false otherwise (a
// singular matrix would put cr into an error state).
bool transformBy(cairo_t* cr, const cairo_matrix_t& t)
{
    cairo_matrix_t check = t;
    if (cairo_matrix_invert(&check) != CAIRO_STATUS_SUCCESS)
        return false;
    cairo_transform(cr, &t);
    return true;
}

// Fills the area with an axial shading as a two-colour linear gradient that
// repeats beyond its ends. `placement` (may be null) maps the shading's
// coordinates into the area's user space.
void fillAxial(cairo_t* cr, const GfxPath* area, GfxAxialShading* shading, const cairo_matrix_t* placement)
{
    auto path = _XGraphicsPathCreateFromGfxPath(area, true);
    if (!path || path->isEmpty())
        return;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    shading->getCoords(&x0, &y0, &x1, &y1);
    if (std::fabs(x1 - x0) < kMinimumAxisLength && std::fabs(y1 - y0) < kMinimumAxisLength)
        return;
    GfxColorSpace* space = shading->getColorSpace();
    if (!space)
        return;
    GfxColor start{};
    GfxColor end{};
    shading->getColor(shading->getDomain0(), &start);
    shading->getColor(shading->getDomain1(), &end);
    cairo_pattern_t* gradient = cairo_pattern_create_linear(x0, y0, x1, y1);
    setOpaqueColor(gradient, 0.0, space, &start);
    setOpaqueColor(gradient, 1.0, space, &end);
    cairo_pattern_set_extend(gradient, CAIRO_EXTEND_REPEAT);
    cairo_matrix_t matrix;
    if (!placement || patternMatrixFor(*placement, &matrix)) {
        if (placement)
            cairo_pattern_set_matrix(gradient, &matrix);
        path->setOn(cr);
        cairo_set_source(cr, gradient);
        cairo_fill(cr);
    }
    cairo_pattern_destroy(gradient);
}

void fillShading(cairo_t* cr, const GfxPath* area, GfxShading* shading, const cairo_matrix_t* placement)
{
    if (shading && shading->getType() == kShadingAxial)
        fillAxial(cr, area, static_cast<GfxAxialShading*>(shading), placement);
}

// The last image XObject of the pattern's resources, exported; null when
// there is none or its export failed.
QVString* exportTilingImage(GfxTilingPattern* pattern, const std::string& name, const QVString* folder)
{
    Dict* resources = pattern->getResDict();
    if (!resources)
        return nullptr;
    Object xobjects = resources->lookup("XObject");
    if (!xobjects.isDict())
        return nullptr;
    QVString* last = nullptr;
    Dict* dict = xobjects.getDict();
    for (int i = 0; i < dict->getLength(); ++i) {
        Object entry = dict->getVal(i);
        if (!entry.isStream())
            continue;
        Object subtype = entry.streamGetDict()->lookup("Subtype");
        if (!subtype.isName("Image"))
            continue;
        last = ExportPDFXObjectToImage(entry.getStream(), false, name.c_str(), folder);
    }
    return last;
}

void drawTiling(cairo_t* cr, const GfxPath* path, GfxTilingPattern* pattern, bool stroke, const std::string& name,
                const QVString* folder)
{
    if (qv_isLogEnabled()) {
        qv_log("tilingType:%zd", static_cast<ssize_t>(pattern->getTilingType()));
        qv_log("paintType:%zd", static_cast<ssize_t>(pattern->getPaintType()));
        qv_log(pattern->getPaintType() == 1 ? "QVPDFPatternTiling: 1. Colored tiling pattern"
                                            : "QVPDFPatternTiling: 2. Uncolored tiling pattern.");
    }
    QVString* imagePath = exportTilingImage(pattern, name, folder);
    if (!imagePath)
        return;
    const XPDFSurfaceHandle image(XPDFImageKit_NewSurfaceFromImageFile(imagePath, true));
    if (!image)
        return;
    auto graphicsPath = _XGraphicsPathCreateFromGfxPath(path, true);
    cairo_matrix_t matrix;
    if (graphicsPath && patternMatrixFor(XPDFCairoMatrix(pattern->getMatrix()), &matrix)) {
        cairo_pattern_t* texture = cairo_pattern_create_for_surface(image.get());
        cairo_pattern_set_extend(texture, CAIRO_EXTEND_REPEAT);
        cairo_pattern_set_filter(texture, CAIRO_FILTER_NEAREST);
        cairo_pattern_set_matrix(texture, &matrix);
        cairo_save(cr);
        cairo_set_antialias(cr, CAIRO_ANTIALIAS_GOOD);
        graphicsPath->setOn(cr);
        cairo_set_source(cr, texture);
        if (stroke) {
            cairo_set_line_width(cr, kTilingStrokeWidth);
            cairo_stroke(cr);
        } else {
            cairo_fill(cr);
        }
        cairo_restore(cr);
        cairo_pattern_destroy(texture);
    }
}

// Paints the path with a pattern (a stroke of a shading pattern is painted
// as its fill).
void drawPatternOnPath(cairo_t* cr, const GfxPath* path, GfxPattern* pattern, bool stroke, const std::string& name,
                       const QVString* folder)
{
    if (!pattern)
        return;
    switch (pattern->getType()) {
    case kPatternTiling:
        drawTiling(cr, path, static_cast<GfxTilingPattern*>(pattern), stroke, name, folder);
        break;
    case kPatternShading: {
        auto* shadingPattern = static_cast<GfxShadingPattern*>(pattern);
        // The pattern matrix places the shading, not the path: the path stays
        // where it was painted.
        const cairo_matrix_t placement = XPDFCairoMatrix(shadingPattern->getMatrix());
        fillShading(cr, path, shadingPattern->getShading(), &placement);
        break;
    }
    default:
        if (qv_isLogEnabled())
            qv_log("Unknown pattern type (%d) in fill", pattern->getType());
        break;
    }
}

} // namespace

QVString* XPDFDrawPatternInContextSize(float width, float height, const GfxPath* path, GfxPattern* fillPattern,
                                       GfxPattern* strokePattern, const char* fillPatternName,
                                       const char* strokePatternName, bool stroke, bool fill,
                                       QVAffineTransform patternTransform, QVAffineTransform scale,
                                       QVAffineTransform pageTransform, const QVArray* clipPaths, QVRect* frame,
                                       const char* name, const QVString* folder)
{
    if (!name || !*name)
        name = "Pattern";
    XPDFDrawingContext context;
    if (!context.begin(width, height, scale, XPDFSmoothing::None, XPDFInterpolation::NearestNeighbor))
        return nullptr;
    cairo_t* cr = context.cr();

    QVPath* converted = XPDFPathCreateFromGfxPath(path, true);
    QVPath* contentPath = converted ? converted->copyByApplyingTransform(patternTransform) : nullptr;
    qv_release(converted);
    context.applyClipPaths(clipPaths, pageTransform, nullptr);
    if (contentPath)
        context.clipToPath(contentPath);
    qv_release(contentPath);
    const QVRect clipBound1 = context.clipBounds();
    if (context.isVisibleClipEmpty())
        return nullptr;

    cairo_save(cr);
    if (transformBy(cr, XPDFCairoMatrix(patternTransform))) {
        if (fill)
            drawPatternOnPath(cr, path, fillPattern, false, joinedName(name, fillPatternName), folder);
        if (stroke)
            drawPatternOnPath(cr, path, strokePattern, true, joinedName(name, strokePatternName), folder);
    }
    cairo_restore(cr);
    context.resetClip();

    if (frame)
        *frame = clipBound1;
    const XPDFSurfaceHandle picture(context.newPicture(context.pixelRect(clipBound1)));
    if (!picture)
        return nullptr;
    std::string namePart = name;
    if (fill)
        namePart = joinedName(namePart.c_str(), fillPatternName);
    if (stroke)
        namePart = joinedName(namePart.c_str(), strokePatternName);
    QVString* result = XPDFImageKit_PicturePath(folder, "/IMG_%s_%s.PNG", namePart.c_str());
    return XPDFImageKit_SavePicture(picture.get(), result, kFailedToSave) ? result : nullptr;
}

QVString* XPDFDrawShadingInContextSize(float width, float height, const GfxPath* area, GfxShading* shading,
                                       QVAffineTransform shadingTransform, QVAffineTransform scale,
                                       QVAffineTransform pageTransform, const QVArray* clipPaths, QVRect* frame,
                                       const char* name, const QVString* folder)
{
    if (!name || !*name)
        name = "Shading";
    XPDFDrawingContext context;
    if (!context.begin(width, height, scale, XPDFSmoothing::None, XPDFInterpolation::NearestNeighbor))
        return nullptr;
    cairo_t* cr = context.cr();
    context.applyClipPaths(clipPaths, pageTransform, nullptr);
    const QVRect clipBound1 = context.clipBounds();
    if (context.isVisibleClipEmpty())
        return nullptr;

    if (shading && shading->getHasBackground() && shading->getColorSpace()) {
        GfxRGB rgb{0, 0, 0};
        shading->getColorSpace()->getRGB(shading->getBackground(), &rgb);
        cairo_set_source_rgba(cr, componentByte(rgb.r) / 255.0, componentByte(rgb.g) / 255.0,
                              componentByte(rgb.b) / 255.0, 1.0);
        cairo_new_path(cr);
        cairo_rectangle(cr, clipBound1.origin.x, clipBound1.origin.y, clipBound1.size.width, clipBound1.size.height);
        cairo_fill(cr);
    }
    cairo_save(cr);
    if (transformBy(cr, XPDFCairoMatrix(shadingTransform)))
        fillShading(cr, area, shading, nullptr);
    cairo_restore(cr);
    context.resetClip();

    const QVRect clipBound2 = QVRectIntersection(
        clipBound1, QVRect{{0, 0}, {static_cast<float>(context.w1()), static_cast<float>(context.h1())}});
    if (frame)
        *frame = clipBound2;
    const XPDFSurfaceHandle picture(context.newPicture(context.pixelRect(clipBound2)));
    if (!picture)
        return nullptr;
    QVString* result = XPDFImageKit_PicturePath(folder, "/IMG_%s_Shading_%s.PNG", name);
    return XPDFImageKit_SavePicture(picture.get(), result, kFailedToSave) ? result : nullptr;
}

} // namespace qv
