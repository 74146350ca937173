// Pictures of pattern-painted paths and of shading fills: the shadings of
// every type, and the patterns, whose tiling cells XPDFPatternCell.cpp draws.
#include "image/XPDFImageKitDrawing.h"
#include "image/XPDFPatternPainting.h"

#include "foundation/QVArray.h"
#include "foundation/QVObject.h"
#include "foundation/QVPath.h"
#include "foundation/QVString.h"
#include "image/XPDFDrawingContext.h"
#include "pdf/GfxShadingMemo.h"
#include "pdf/XPDFPathBridge.h"

// Object.h must come first: it completes Dict itself.
#include <Object.h>
#include <Function.h>
#include <GfxState.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace qv {

namespace {

constexpr size_t kNameBufferSize = 128;
// Width (pattern units) of a stroke painted with a tiling pattern.
constexpr double kTilingStrokeWidth = 5.0;
constexpr double kMinimumAxisLength = 0.01;
const char kFailedToSave[] = "Failed to save image!\n";

enum { kPatternTiling = 1, kPatternShading = 2 };
enum {
    kShadingFunction = 1,
    kShadingAxial = 2,
    kShadingRadial = 3,
    kShadingFreeTriangles = 4,
    kShadingLatticeTriangles = 5,
    kShadingCoonsPatches = 6,
    kShadingTensorPatches = 7,
};
// Colour stops taken evenly along an axial or radial shading's colour
// function.
constexpr int kShadingStops = 64;
// The share of an axial or radial shading's span over which the layer of one
// extended end fades out (the end's colour stays, within the span it is
// covered by the shading itself).
constexpr double kEndLayerWidth = 1e-4;
// The type number of a stitching function.
constexpr int kStitchingFunction = 3;
// A function-based shading is sampled at most this many times each way.
constexpr int kMaxFunctionSamples = 1024;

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

// cairo's pattern matrix (user space to pattern space) for a pattern placed
// by `placement`; false when the placement cannot be inverted.
bool patternMatrixFor(const cairo_matrix_t& placement, cairo_matrix_t* result)
{
    *result = placement;
    return cairo_matrix_invert(result) == CAIRO_STATUS_SUCCESS;
}

// The map from the space a pattern's matrix places it in (base, six numbers,
// to the PDF's default space; null for that space itself) to the painted
// path's user space: base, then pageTransform into the context, then back
// through patternTransform. The pattern's own space when patternTransform
// cannot be inverted.
cairo_matrix_t patternSpaceToUser(const double* base, QVAffineTransform pageTransform,
                                  QVAffineTransform patternTransform)
{
    cairo_matrix_t result;
    cairo_matrix_init_identity(&result);
    cairo_matrix_t back = XPDFCairoMatrix(patternTransform);
    if (cairo_matrix_invert(&back) != CAIRO_STATUS_SUCCESS)
        return result;
    if (base)
        cairo_matrix_init(&result, base[0], base[1], base[2], base[3], base[4], base[5]);
    const cairo_matrix_t page = XPDFCairoMatrix(pageTransform);
    cairo_matrix_multiply(&result, &result, &page);
    cairo_matrix_multiply(&result, &result, &back);
    return result;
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

// The colour of a shading as opaque red, green and blue (0..1).
struct ShadingRGB {
    double r, g, b;
};

ShadingRGB rgbOf(GfxColorSpace* space, const GfxColor& color)
{
    GfxRGB rgb{0, 0, 0};
    space->getRGB(&color, &rgb);
    return {componentByte(rgb.r) / 255.0, componentByte(rgb.g) / 255.0, componentByte(rgb.b) / 255.0};
}

// Lays the area path on cr and fills it with `source`, placed in the area's
// user space by `placement` (may be null).
void fillWithPattern(cairo_t* cr, const GfxPath* area, cairo_pattern_t* source, const cairo_matrix_t* placement)
{
    auto path = _XGraphicsPathCreateFromGfxPath(area, true);
    cairo_matrix_t matrix;
    if (!path || path->isEmpty() || cairo_pattern_status(source) != CAIRO_STATUS_SUCCESS ||
        (placement && !patternMatrixFor(*placement, &matrix)))
        return;
    if (placement) {
        cairo_pattern_set_matrix(source, &matrix);
    } else {
        cairo_matrix_init_identity(&matrix);
        cairo_pattern_set_matrix(source, &matrix);
    }
    path->setOn(cr);
    cairo_set_source(cr, source);
    cairo_fill(cr);
}

// The offsets (0 to 1 over the domain) at which a shading's colour function
// is sampled: evenly spaced ones, and the bounds of a stitching function,
// where the colours it joins meet.
std::vector<double> colorStopOffsets(GfxUnivariateShading* shading)
{
    std::vector<double> offsets;
    for (int k = 0; k < kShadingStops; ++k)
        offsets.push_back(static_cast<double>(k) / (kShadingStops - 1));
    const double t0 = shading->getDomain0();
    const double t1 = shading->getDomain1();
    if (shading->getNFuncs() == 1 && t1 != t0) {
        const Function* function = shading->getFunc(0);
        if (function && function->getType() == kStitchingFunction) {
            const auto* stitching = static_cast<const StitchingFunction*>(function);
            for (int i = 1; i < stitching->getNumFuncs(); ++i) {
                const double offset = (stitching->getBounds()[i] - t0) / (t1 - t0);
                if (offset > 0 && offset < 1)
                    offsets.push_back(offset);
            }
        }
    }
    std::sort(offsets.begin(), offsets.end());
    return offsets;
}

// The colour stops of a shading's colour function over its domain, at
// offsets 0 to 1. They are worked out once for a shading the interpreter
// keeps for the page (a form drawn thousands of times paints its shading as
// often), as offset, red, green, blue.
std::shared_ptr<const std::vector<double>> colorStops(GfxUnivariateShading* shading)
{
    return qv_shadingValues(shading, [shading] {
        std::vector<double> values;
        GfxColorSpace* space = shading->getColorSpace();
        const double t0 = shading->getDomain0();
        const double t1 = shading->getDomain1();
        for (double offset : colorStopOffsets(shading)) {
            GfxColor color{};
            shading->getColor(t0 + (t1 - t0) * offset, &color);
            const ShadingRGB c = rgbOf(space, color);
            values.insert(values.end(), {offset, c.r, c.g, c.b});
        }
        return values;
    });
}

// The gradients of the shadings painted on this thread lately, each with
// the colour stops of its shading's function: a gradient of many stops is
// made once for a shading painted thousands of times (cairo takes each
// stop in turn, and making them was a tenth of such a page). A gradient is
// found by its stops, which stay held here, so their address names one set
// of stops while the gradient is kept; a shading's stops stay the same
// while the interpreter keeps it, and a shading that is not kept gets new
// ones at each paint. Callers set the gradient's matrix and extend at each
// use.
class GradientCache {
public:
    GradientCache() = default;
    GradientCache(const GradientCache&) = delete;
    GradientCache& operator=(const GradientCache&) = delete;
    ~GradientCache() { clear(); }

    template <typename NewGradient>
    cairo_pattern_t* gradient(GfxUnivariateShading* shading, NewGradient newGradient)
    {
        auto stops = colorStops(shading);
        for (const Entry& entry : m_entries)
            if (entry.stops == stops)
                return cairo_pattern_reference(entry.gradient);
        if (m_entries.size() >= kMostGradients)
            clear();
        cairo_pattern_t* made = newGradient();
        for (size_t i = 0; i + 3 < stops->size(); i += 4)
            cairo_pattern_add_color_stop_rgba(made, (*stops)[i], (*stops)[i + 1], (*stops)[i + 2], (*stops)[i + 3],
                                              1.0);
        m_entries.push_back({std::move(stops), made});
        return cairo_pattern_reference(made);
    }

private:
    static constexpr size_t kMostGradients = 32;
    struct Entry {
        std::shared_ptr<const std::vector<double>> stops;
        cairo_pattern_t* gradient;
    };
    void clear()
    {
        for (const Entry& entry : m_entries)
            cairo_pattern_destroy(entry.gradient);
        m_entries.clear();
    }
    std::vector<Entry> m_entries;
};

thread_local GradientCache t_gradients;

// An axial or radial shading: the colours of its function over the domain,
// each end extended as the shading asks. cairo extends both ends or
// neither; one extended end is painted as a layer of its own that is
// transparent inside the domain (beneath the domain's colours at the start,
// over them at the end, as later circles cover earlier ones).
// newGradient makes the gradient of the shading's geometry.
template <typename NewGradient>
void fillUnivariate(cairo_t* cr, const GfxPath* area, GfxUnivariateShading* shading, bool extendStart,
                    bool extendEnd, const cairo_matrix_t* placement, NewGradient newGradient)
{
    const auto layer = [&](cairo_extend_t extend, int onlyEnd) {
        cairo_pattern_t* gradient = nullptr;
        if (onlyEnd == 0) {
            gradient = t_gradients.gradient(shading, newGradient);
        } else {
            gradient = newGradient();
            // Opaque only at the extended end, transparent from just inside it.
            GfxColor color{};
            shading->getColor(onlyEnd < 0 ? shading->getDomain0() : shading->getDomain1(), &color);
            const ShadingRGB c = rgbOf(shading->getColorSpace(), color);
            const double end = onlyEnd < 0 ? 0.0 : 1.0;
            const double inside = onlyEnd < 0 ? kEndLayerWidth : 1.0 - kEndLayerWidth;
            cairo_pattern_add_color_stop_rgba(gradient, end, c.r, c.g, c.b, 1.0);
            cairo_pattern_add_color_stop_rgba(gradient, inside, c.r, c.g, c.b, 0.0);
        }
        cairo_pattern_set_extend(gradient, extend);
        fillWithPattern(cr, area, gradient, placement);
        cairo_pattern_destroy(gradient);
    };
    if (extendStart && extendEnd) {
        layer(CAIRO_EXTEND_PAD, 0);
        return;
    }
    if (extendStart)
        layer(CAIRO_EXTEND_PAD, -1);
    layer(CAIRO_EXTEND_NONE, 0);
    if (extendEnd)
        layer(CAIRO_EXTEND_PAD, 1);
}

void fillAxial(cairo_t* cr, const GfxPath* area, GfxAxialShading* shading, const cairo_matrix_t* placement)
{
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    shading->getCoords(&x0, &y0, &x1, &y1);
    if (!shading->getColorSpace() ||
        (std::fabs(x1 - x0) < kMinimumAxisLength && std::fabs(y1 - y0) < kMinimumAxisLength))
        return;
    fillUnivariate(cr, area, shading, shading->getExtend0(), shading->getExtend1(), placement,
                   [&] { return cairo_pattern_create_linear(x0, y0, x1, y1); });
}

void fillRadial(cairo_t* cr, const GfxPath* area, GfxRadialShading* shading, const cairo_matrix_t* placement)
{
    double x0 = 0, y0 = 0, r0 = 0, x1 = 0, y1 = 0, r1 = 0;
    shading->getCoords(&x0, &y0, &r0, &x1, &y1, &r1);
    if (!shading->getColorSpace() || r0 < 0 || r1 < 0 || (r0 == 0 && r1 == 0))
        return;
    fillUnivariate(cr, area, shading, shading->getExtend0(), shading->getExtend1(), placement,
                   [&] { return cairo_pattern_create_radial(x0, y0, r0, x1, y1, r1); });
}

// A function-based shading: its colour function sampled over its domain
// into a picture that the shading's matrix places.
void fillFunction(cairo_t* cr, const GfxPath* area, GfxFunctionShading* shading, const cairo_matrix_t* placement)
{
    GfxColorSpace* space = shading->getColorSpace();
    double dx0 = 0, dy0 = 0, dx1 = 0, dy1 = 0;
    shading->getDomain(&dx0, &dy0, &dx1, &dy1);
    if (!space || !(dx1 > dx0) || !(dy1 > dy0))
        return;
    // As many samples as the domain covers pixels on the picture, within
    // bounds.
    cairo_matrix_t toUser = XPDFCairoMatrix(shading->getMatrix());
    if (placement)
        cairo_matrix_multiply(&toUser, &toUser, placement);
    double wx = dx1 - dx0, wy = 0, hx = 0, hy = dy1 - dy0;
    cairo_matrix_transform_distance(&toUser, &wx, &wy);
    cairo_matrix_transform_distance(&toUser, &hx, &hy);
    cairo_user_to_device_distance(cr, &wx, &wy);
    cairo_user_to_device_distance(cr, &hx, &hy);
    const auto samples = [](double length) {
        return static_cast<int>(std::clamp(std::ceil(length), 2.0, static_cast<double>(kMaxFunctionSamples)));
    };
    const int width = samples(std::hypot(wx, wy));
    const int height = samples(std::hypot(hx, hy));
    const XPDFSurfaceHandle picture(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height));
    if (cairo_surface_status(picture.get()) != CAIRO_STATUS_SUCCESS)
        return;
    cairo_surface_flush(picture.get());
    unsigned char* data = cairo_image_surface_get_data(picture.get());
    const int stride = cairo_image_surface_get_stride(picture.get());
    for (int py = 0; py < height; ++py) {
        auto* row = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(py) * static_cast<size_t>(stride));
        const double y = dy0 + (py + 0.5) * (dy1 - dy0) / height;
        for (int px = 0; px < width; ++px) {
            GfxColor color{};
            shading->getColor(dx0 + (px + 0.5) * (dx1 - dx0) / width, y, &color);
            const ShadingRGB c = rgbOf(space, color);
            row[px] = 0xFF000000u | (static_cast<uint32_t>(std::lround(c.r * 255)) << 16) |
                      (static_cast<uint32_t>(std::lround(c.g * 255)) << 8) |
                      static_cast<uint32_t>(std::lround(c.b * 255));
        }
    }
    cairo_surface_mark_dirty(picture.get());
    // Sample pixels to the domain, then the shading's matrix (and the
    // placement) to the area's user space.
    cairo_matrix_t sampleToUser;
    cairo_matrix_init(&sampleToUser, (dx1 - dx0) / width, 0, 0, (dy1 - dy0) / height, dx0, dy0);
    cairo_matrix_multiply(&sampleToUser, &sampleToUser, &toUser);
    cairo_pattern_t* source = cairo_pattern_create_for_surface(picture.get());
    cairo_pattern_set_filter(source, CAIRO_FILTER_BILINEAR);
    cairo_pattern_set_extend(source, CAIRO_EXTEND_NONE);
    fillWithPattern(cr, area, source, &sampleToUser);
    cairo_pattern_destroy(source);
}

// Free-form and lattice triangle meshes: each triangle a three-sided patch
// of a cairo mesh with the colours of its corners (a parameterised mesh
// takes the colour of each corner's parameter).
void fillTriangles(cairo_t* cr, const GfxPath* area, GfxGouraudTriangleShading* shading,
                   const cairo_matrix_t* placement)
{
    GfxColorSpace* space = shading->getColorSpace();
    if (!space || shading->getNTriangles() <= 0)
        return;
    cairo_pattern_t* mesh = cairo_pattern_create_mesh();
    for (int i = 0; i < shading->getNTriangles(); ++i) {
        double x[3], y[3];
        GfxColor colors[3]{};
        if (shading->isParameterized()) {
            double t[3];
            shading->getTriangle(i, &x[0], &y[0], &t[0], &x[1], &y[1], &t[1], &x[2], &y[2], &t[2]);
            for (int k = 0; k < 3; ++k)
                shading->getParameterizedColor(t[k], &colors[k]);
        } else {
            shading->getTriangle(i, &x[0], &y[0], &colors[0], &x[1], &y[1], &colors[1], &x[2], &y[2], &colors[2]);
        }
        cairo_mesh_pattern_begin_patch(mesh);
        cairo_mesh_pattern_move_to(mesh, x[0], y[0]);
        cairo_mesh_pattern_line_to(mesh, x[1], y[1]);
        cairo_mesh_pattern_line_to(mesh, x[2], y[2]);
        for (int k = 0; k < 4; ++k) {
            // The fourth corner closes the patch where it began.
            const ShadingRGB c = rgbOf(space, colors[k % 3]);
            cairo_mesh_pattern_set_corner_color_rgb(mesh, static_cast<unsigned>(k), c.r, c.g, c.b);
        }
        cairo_mesh_pattern_end_patch(mesh);
    }
    fillWithPattern(cr, area, mesh, placement);
    cairo_pattern_destroy(mesh);
}

// Coons and tensor-product patch meshes: each patch a patch of a cairo mesh,
// its boundary from corner [0][0] through [0][3], [3][3] and [3][0], its
// inner control points and its corner colours.
void fillPatches(cairo_t* cr, const GfxPath* area, GfxPatchMeshShading* shading, const cairo_matrix_t* placement)
{
    GfxColorSpace* space = shading->getColorSpace();
    if (!space || shading->getNPatches() <= 0)
        return;
    const int components = space->getNComps();
    cairo_pattern_t* mesh = cairo_pattern_create_mesh();
    for (int i = 0; i < shading->getNPatches(); ++i) {
        const GfxPatch* patch = shading->getPatch(i);
        const auto& px = patch->x;
        const auto& py = patch->y;
        cairo_mesh_pattern_begin_patch(mesh);
        cairo_mesh_pattern_move_to(mesh, px[0][0], py[0][0]);
        cairo_mesh_pattern_curve_to(mesh, px[0][1], py[0][1], px[0][2], py[0][2], px[0][3], py[0][3]);
        cairo_mesh_pattern_curve_to(mesh, px[1][3], py[1][3], px[2][3], py[2][3], px[3][3], py[3][3]);
        cairo_mesh_pattern_curve_to(mesh, px[3][2], py[3][2], px[3][1], py[3][1], px[3][0], py[3][0]);
        cairo_mesh_pattern_curve_to(mesh, px[2][0], py[2][0], px[1][0], py[1][0], px[0][0], py[0][0]);
        const int inner[4][2] = {{1, 1}, {1, 2}, {2, 2}, {2, 1}};
        const int corner[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
        for (unsigned k = 0; k < 4; ++k) {
            cairo_mesh_pattern_set_control_point(mesh, k, px[inner[k][0]][inner[k][1]], py[inner[k][0]][inner[k][1]]);
            const GfxPatch::ColorValue& value = patch->color[corner[k][0]][corner[k][1]];
            GfxColor color{};
            if (shading->isParameterized()) {
                shading->getParameterizedColor(value.c[0], &color);
            } else {
                // Poppler keeps a patch's colour components already scaled
                // as its colour components (1.0 is 65536).
                for (int c = 0; c < components && c < gfxColorMaxComps; ++c)
                    color.c[c] = static_cast<GfxColorComp>(value.c[c]);
            }
            const ShadingRGB rgb = rgbOf(space, color);
            cairo_mesh_pattern_set_corner_color_rgb(mesh, k, rgb.r, rgb.g, rgb.b);
        }
        cairo_mesh_pattern_end_patch(mesh);
    }
    fillWithPattern(cr, area, mesh, placement);
    cairo_pattern_destroy(mesh);
}

// The colour an uncoloured pattern paints in: the state's fill or stroke
// colour in the space under its Pattern space (black without one).
GfxRGB uncolouredPaint(::GfxState* state, bool stroke)
{
    GfxRGB rgb{0, 0, 0};
    GfxColorSpace* space = !state ? nullptr : stroke ? state->getStrokeColorSpace() : state->getFillColorSpace();
    if (space && space->getMode() == csPattern) {
        if (GfxColorSpace* under = static_cast<GfxPatternColorSpace*>(space)->getUnder())
            under->getRGB(stroke ? state->getStrokeColor() : state->getFillColor(), &rgb);
    }
    return rgb;
}

void drawTiling(cairo_t* cr, const GfxPath* path, GfxTilingPattern* pattern, bool stroke, const QVString* folder,
                const cairo_matrix_t& toUser, const XPDFTilingSource& tiling, int depth)
{
    if (qv_isLogEnabled()) {
        qv_log("tilingType:%zd", static_cast<ssize_t>(pattern->getTilingType()));
        qv_log("paintType:%zd", static_cast<ssize_t>(pattern->getPaintType()));
        qv_log(pattern->getPaintType() == 1 ? "QVPDFPatternTiling: 1. Colored tiling pattern"
                                            : "QVPDFPatternTiling: 2. Uncolored tiling pattern.");
    }
    auto graphicsPath = _XGraphicsPathCreateFromGfxPath(path, true);
    if (!graphicsPath || graphicsPath->isEmpty())
        return;
    cairo_matrix_t placement = XPDFCairoMatrix(pattern->getMatrix());
    cairo_matrix_multiply(&placement, &placement, &toUser);
    const GfxRGB paint = uncolouredPaint(tiling.state, stroke);
    cairo_pattern_t* source = XPDFNewTilingSource(cr, pattern, placement,
                                                  pattern->getPaintType() == 2 ? &paint : nullptr, tiling, folder,
                                                  depth);
    if (!source)
        return;
    cairo_save(cr);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_GOOD);
    graphicsPath->setOn(cr);
    cairo_set_source(cr, source);
    if (stroke) {
        cairo_set_line_width(cr, kTilingStrokeWidth);
        cairo_stroke(cr);
    } else {
        cairo_fill(cr);
    }
    cairo_restore(cr);
    cairo_pattern_destroy(source);
}

} // namespace

void XPDFFillShading(cairo_t* cr, const GfxPath* area, GfxShading* shading, const cairo_matrix_t* placement)
{
    if (!shading)
        return;
    switch (shading->getType()) {
    case kShadingFunction:
        fillFunction(cr, area, static_cast<GfxFunctionShading*>(shading), placement);
        break;
    case kShadingAxial:
        fillAxial(cr, area, static_cast<GfxAxialShading*>(shading), placement);
        break;
    case kShadingRadial:
        fillRadial(cr, area, static_cast<GfxRadialShading*>(shading), placement);
        break;
    case kShadingFreeTriangles:
    case kShadingLatticeTriangles:
        fillTriangles(cr, area, static_cast<GfxGouraudTriangleShading*>(shading), placement);
        break;
    case kShadingCoonsPatches:
    case kShadingTensorPatches:
        fillPatches(cr, area, static_cast<GfxPatchMeshShading*>(shading), placement);
        break;
    default:
        break;
    }
}

void XPDFPaintPatternOnPath(cairo_t* cr, const GfxPath* path, GfxPattern* pattern, bool stroke,
                            const QVString* folder, const cairo_matrix_t& toUser, const XPDFTilingSource& tiling,
                            int depth)
{
    if (!pattern)
        return;
    switch (pattern->getType()) {
    case kPatternTiling:
        drawTiling(cr, path, static_cast<GfxTilingPattern*>(pattern), stroke, folder, toUser, tiling, depth);
        break;
    case kPatternShading: {
        auto* shadingPattern = static_cast<GfxShadingPattern*>(pattern);
        // The pattern matrix places the shading, not the path: the path stays
        // where it was painted.
        cairo_matrix_t placement = XPDFCairoMatrix(shadingPattern->getMatrix());
        cairo_matrix_multiply(&placement, &placement, &toUser);
        XPDFFillShading(cr, path, shadingPattern->getShading(), &placement);
        break;
    }
    default:
        if (qv_isLogEnabled())
            qv_log("Unknown pattern type (%d) in fill", pattern->getType());
        break;
    }
}

QVString* XPDFDrawPatternInContextSize(float width, float height, const GfxPath* path, GfxPattern* fillPattern,
                                       GfxPattern* strokePattern, const char* fillPatternName,
                                       const char* strokePatternName, bool stroke, bool fill,
                                       QVAffineTransform patternTransform, QVAffineTransform scale,
                                       QVAffineTransform pageTransform, const QVArray* clipPaths, QVRect* frame,
                                       const char* name, const QVString* folder, const double* fillPatternBase,
                                       const double* strokePatternBase, XPDFTilingSource tiling)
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
            XPDFPaintPatternOnPath(cr, path, fillPattern, false, folder,
                                   patternSpaceToUser(fillPatternBase, pageTransform, patternTransform), tiling, 0);
        if (stroke)
            XPDFPaintPatternOnPath(cr, path, strokePattern, true, folder,
                                   patternSpaceToUser(strokePatternBase, pageTransform, patternTransform), tiling,
                                   0);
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
                                       const char* name, const QVString* folder, XPDFHeldPicture** held)
{
    if (held)
        *held = nullptr;
    if (!name || !*name)
        name = "Shading";
    XPDFDrawingContext context;
    if (!context.begin(width, height, scale, XPDFSmoothing::None, XPDFInterpolation::NearestNeighbor))
        return nullptr;
    // Everything below is drawn under the clip paths.
    context.keepBitmapForReuse();
    cairo_t* cr = context.cr();
    context.applyClipPaths(clipPaths, pageTransform, nullptr);
    const QVRect clipBound1 = context.clipBounds();
    if (context.isClipEmpty())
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
        XPDFFillShading(cr, area, shading, nullptr);
    cairo_restore(cr);
    context.resetClip();
    // Whether the clips leave a pixel visible is asked after drawing: the
    // shading painted under them mostly shows that they do.
    if (context.isVisibleClipEmptyAfterDrawing())
        return nullptr;

    const QVRect clipBound2 = QVRectIntersection(
        clipBound1, QVRect{{0, 0}, {static_cast<float>(context.w1()), static_cast<float>(context.h1())}});
    if (frame)
        *frame = clipBound2;
    const XPDFSurfaceHandle picture(context.newPicture(context.pixelRect(clipBound2)));
    if (!picture)
        return nullptr;
    QVString* result = XPDFImageKit_PicturePath(folder, "/IMG_%s_Shading_%s.PNG", name);
    if (held) {
        *held = XPDFImageKit_NewHeldPicture(picture.get());
        return *held ? result : nullptr;
    }
    return XPDFImageKit_SavePicture(picture.get(), result, kFailedToSave) ? result : nullptr;
}

} // namespace qv
