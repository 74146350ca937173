// The cells of tiling patterns. A cell's content runs through the
// interpreter on a scanner of its own, whose delegate paints what it reports
// (paths, images, shadings and patterns) with cairo onto a picture of the
// cell's box, at the resolution the pattern is shown at. Copies of that
// picture at the pattern's steps are laid into one period of the lattice,
// the tile, which cairo repeats under the pattern's matrix.
#include "image/XPDFPatternPainting.h"

#include "foundation/QVArray.h"
#include "foundation/QVFileUtil.h"
#include "foundation/QVObject.h"
#include "foundation/QVPath.h"
#include "foundation/QVString.h"
#include "image/XPDFDrawingContext.h"
#include "image/XPDFImageKitScannerExporter.h"
#include "pdf/GfxStateExtension.h"
#include "pdf/XPDFClipPathCache.h"
#include "pdf/XPDFScanner.h"
#include "pdf/XPDFScannerDelegate.h"
#include "pdf/XPDFXObject.h"

// Object.h must come first: it completes Dict itself.
#include <Object.h>
#include <GfxState.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace qv {

namespace {

// The most pixels the cell's picture or its tile may take; a pattern whose
// cell would need more is drawn at a lower resolution.
constexpr double kMaxCellPixels = 4.0 * 1024 * 1024;
// The most copies of the cell laid into the tile each way: a cell box that
// overlaps more of its neighbours is cut there.
constexpr int kMaxCellCopies = 64;
// Tiling patterns painted inside cells are drawn this many cells deep.
constexpr int kMaxCellDepth = 2;
// The most pixels of tiles a page keeps for its next uses of a pattern.
constexpr int64_t kMaxKeptTilePixels = 4 * 1024 * 1024;

// The tiles of a page's patterns, kept by the page's scanner: a pattern that
// paints many paths is drawn once at each resolution and colour. A pattern
// is known by its object (a pattern written into its resources directly is
// not kept); the oldest tiles go first when the pixels run out.
class KeptTiles : public XPDFScannerKeep {
public:
    struct Key {
        int pattern;
        int depth;
        int width, height;
        bool uncoloured;
        GfxColorComp r, g, b;
        bool operator==(const Key&) const = default;
    };

    static KeptTiles* of(XPDFScanner* scanner)
    {
        if (!scanner->helperKeep)
            scanner->helperKeep = std::make_unique<KeptTiles>();
        return dynamic_cast<KeptTiles*>(scanner->helperKeep.get());
    }

    cairo_surface_t* find(const Key& key) const
    {
        for (const Entry& entry : m_entries)
            if (entry.key == key)
                return entry.tile.get();
        return nullptr;
    }

    void keep(const Key& key, cairo_surface_t* tile)
    {
        const int64_t pixels = static_cast<int64_t>(key.width) * key.height;
        if (pixels > kMaxKeptTilePixels)
            return;
        while (!m_entries.empty() && m_pixels + pixels > kMaxKeptTilePixels) {
            m_pixels -= static_cast<int64_t>(m_entries.front().key.width) * m_entries.front().key.height;
            m_entries.erase(m_entries.begin());
        }
        m_entries.push_back(Entry{key, XPDFSurfaceHandle(cairo_surface_reference(tile))});
        m_pixels += pixels;
    }

private:
    struct Entry {
        Key key;
        XPDFSurfaceHandle tile;
    };
    std::vector<Entry> m_entries;
    int64_t m_pixels = 0;
};

// Paints what the interpreter reports from a cell onto cr, whose user space
// is the cell's space. An uncoloured pattern's colour replaces every colour
// of its cell.
class CellPainter : public XPDFScannerDelegate {
public:
    CellPainter(cairo_t* cr, const GfxRGB* paintColor, double thinnestLine, const GfxPath* cellBox,
                const XPDFTilingSource& tiling, const QVString* folder, int depth)
        : m_cr(cr), m_paintColor(paintColor), m_thinnestLine(thinnestLine), m_cellBox(cellBox), m_tiling(tiling),
          m_folder(folder), m_depth(depth)
    {
    }

    // The image files the cell's images were written to: they serve only
    // the cell's picture.
    const std::set<std::string>& imageFiles() const { return m_imageFiles; }

    void didScanPath(XPDFScanner*, GfxStateExtension* state, QVPath* path, bool stroke, bool fill,
                     bool eoFill) override
    {
        auto outline = _XGraphicsPathCreateFromPath(path, false);
        if (!state || !outline || outline->isEmpty())
            return;
        outline->fillRule = eoFill ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING;
        ::GfxState* gfx = state->state();
        cairo_save(m_cr);
        clipBy(*state);
        if (enterUserSpace(gfx)) {
            if (fill || eoFill) {
                GfxRGB rgb{};
                gfx->getFillRGB(&rgb);
                setSource(rgb, gfx->getFillOpacity() * state->formFillOpacity);
                outline->setOn(m_cr);
                cairo_fill(m_cr);
            }
            if (stroke) {
                GfxRGB rgb{};
                gfx->getStrokeRGB(&rgb);
                setSource(rgb, gfx->getStrokeOpacity() * state->formFillOpacity);
                setLine(gfx);
                outline->setOn(m_cr);
                cairo_stroke(m_cr);
            }
        }
        cairo_restore(m_cr);
    }

    void didScanImage(XPDFScanner*, GfxStateExtension* state, XPDFXObjectImage* image) override
    {
        if (!state || !image || !image->imagePath)
            return;
        m_imageFiles.insert(image->imagePath->bytes ? image->imagePath->bytes : "");
        const XPDFSurfaceHandle pixels(XPDFImageKit_NewSurfaceFromImageFile(image->imagePath, true));
        const cairo_matrix_t placement = XPDFCairoMatrix(image->transform);
        cairo_matrix_t check = placement;
        if (!pixels || cairo_matrix_invert(&check) != CAIRO_STATUS_SUCCESS)
            return;
        const int width = cairo_image_surface_get_width(pixels.get());
        const int height = cairo_image_surface_get_height(pixels.get());
        cairo_save(m_cr);
        clipBy(*state);
        // The image fills the unit square of its placement.
        cairo_transform(m_cr, &placement);
        cairo_scale(m_cr, 1.0 / width, 1.0 / height);
        cairo_rectangle(m_cr, 0, 0, width, height);
        cairo_clip(m_cr);
        cairo_set_source_surface(m_cr, pixels.get(), 0, 0);
        // An image shown larger than its samples keeps them square, as PDF
        // images are shown unless they ask to be smoothed.
        double sampleX = 1, sampleY = 0, sampleDownX = 0, sampleDownY = 1;
        cairo_user_to_device_distance(m_cr, &sampleX, &sampleY);
        cairo_user_to_device_distance(m_cr, &sampleDownX, &sampleDownY);
        const bool enlarged = std::hypot(sampleX, sampleY) >= 1 && std::hypot(sampleDownX, sampleDownY) >= 1;
        cairo_pattern_set_filter(cairo_get_source(m_cr), enlarged ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_GOOD);
        cairo_pattern_set_extend(cairo_get_source(m_cr), CAIRO_EXTEND_PAD);
        cairo_paint_with_alpha(m_cr, state->state()->getFillOpacity() * state->formFillOpacity);
        cairo_restore(m_cr);
    }

    bool didScanShadingFill(XPDFScanner*, GfxStateExtension* state, GfxShading* shading) override
    {
        if (!state || !shading)
            return false;
        // sh paints the whole clip: the cell's box under the state's clips.
        const cairo_matrix_t placement = XPDFCairoMatrix(state->state()->getCTM());
        cairo_save(m_cr);
        clipBy(*state);
        XPDFFillShading(m_cr, m_cellBox, shading, &placement);
        cairo_restore(m_cr);
        return false;
    }

    void didScanPathPattern(XPDFScanner*, GfxStateExtension* state, QVPath*, bool stroke, bool fill,
                            bool eoFill) override
    {
        if (!state)
            return;
        ::GfxState* gfx = state->state();
        const XPDFTilingSource inner{m_tiling.pageScanner, gfx};
        // A pattern's base space is the cell's space; the path lies in the
        // user space of the state.
        cairo_matrix_t cellToUser = XPDFCairoMatrix(gfx->getCTM());
        cairo_save(m_cr);
        clipBy(*state);
        if (cairo_matrix_invert(&cellToUser) == CAIRO_STATUS_SUCCESS && enterUserSpace(gfx)) {
            const auto toUser = [&](const double* base) {
                cairo_matrix_t result = XPDFCairoMatrix(base);
                cairo_matrix_multiply(&result, &result, &cellToUser);
                return result;
            };
            if ((fill || eoFill) && gfx->getFillPattern())
                XPDFPaintPatternOnPath(m_cr, state->path(), gfx->getFillPattern(), false, m_folder,
                                       toUser(state->fillPatternBase), inner, m_depth + 1);
            if (stroke && gfx->getStrokePattern())
                XPDFPaintPatternOnPath(m_cr, state->path(), gfx->getStrokePattern(), true, m_folder,
                                       toUser(state->strokePatternBase), inner, m_depth + 1);
        }
        cairo_restore(m_cr);
    }

private:
    void clipBy(const GfxStateExtension& state)
    {
        const QVArray* clips = m_clips.clipPathsOf(state);
        for (int32_t i = 0; clips && i < clips->count(); ++i) {
            const QVPath* clip = XPDFImageKit_PathAtIndex(clips, i);
            if (!clip)
                continue;
            QVPath* placed = clip->copyByApplyingTransform(clip->transform);
            auto outline = _XGraphicsPathCreateFromPath(placed, true);
            qv_release(placed);
            if (!outline || outline->isEmpty())
                continue;
            outline->setOn(m_cr);
            cairo_clip(m_cr);
        }
    }

    void setSource(GfxRGB rgb, double alpha)
    {
        if (m_paintColor)
            rgb = *m_paintColor;
        cairo_set_source_rgba(m_cr, colToDbl(rgb.r), colToDbl(rgb.g), colToDbl(rgb.b), std::clamp(alpha, 0.0, 1.0));
    }

    // Multiplies cr's matrix by the state's CTM, into the user space its
    // paths lie in; false when the CTM can't be inverted.
    bool enterUserSpace(::GfxState* gfx)
    {
        const cairo_matrix_t ctm = XPDFCairoMatrix(gfx->getCTM());
        cairo_matrix_t check = ctm;
        if (cairo_matrix_invert(&check) != CAIRO_STATUS_SUCCESS)
            return false;
        cairo_transform(m_cr, &ctm);
        return true;
    }

    // Width (the thinnest line at least), caps, joins and dashes of a stroke
    // in user space.
    void setLine(::GfxState* gfx)
    {
        const double cellUnitsPerUnit = gfx->transformWidth(1.0);
        double width = gfx->getLineWidth();
        if (cellUnitsPerUnit > 0 && width * cellUnitsPerUnit < m_thinnestLine)
            width = m_thinnestLine / cellUnitsPerUnit;
        cairo_set_line_width(m_cr, width);
        static constexpr cairo_line_cap_t caps[] = {CAIRO_LINE_CAP_BUTT, CAIRO_LINE_CAP_ROUND,
                                                    CAIRO_LINE_CAP_SQUARE};
        static constexpr cairo_line_join_t joins[] = {CAIRO_LINE_JOIN_MITER, CAIRO_LINE_JOIN_ROUND,
                                                      CAIRO_LINE_JOIN_BEVEL};
        cairo_set_line_cap(m_cr, caps[std::clamp(gfx->getLineCap(), 0, 2)]);
        cairo_set_line_join(m_cr, joins[std::clamp(gfx->getLineJoin(), 0, 2)]);
        cairo_set_miter_limit(m_cr, std::max(gfx->getMiterLimit(), 1.0));
        double start = 0;
        const std::vector<double>& dashes = gfx->getLineDash(&start);
        std::vector<double> lengths;
        bool anyLength = false;
        for (double dash : dashes) {
            lengths.push_back(std::isfinite(dash) ? std::max(dash, 0.0) : 0.0);
            anyLength = anyLength || lengths.back() > 0;
        }
        if (anyLength)
            cairo_set_dash(m_cr, lengths.data(), static_cast<int>(lengths.size()), std::isfinite(start) ? start : 0.0);
    }

    cairo_t* m_cr;
    const GfxRGB* m_paintColor;
    double m_thinnestLine;
    const GfxPath* m_cellBox;
    XPDFTilingSource m_tiling;
    const QVString* m_folder;
    int m_depth;
    XPDFClipPathCache m_clips;
    std::set<std::string> m_imageFiles;
};

// Runs the cell through the interpreter onto cr (its user space the cell's
// space, clipped to the cell's box).
void paintCell(cairo_t* cr, GfxTilingPattern* pattern, const GfxRGB* paintColor, double thinnestLine,
               const XPDFTilingSource& tiling, const QVString* folder, int depth)
{
    const double* box = pattern->getBBox();
    GfxPath cellBox;
    cellBox.moveTo(box[0], box[1]);
    cellBox.lineTo(box[2], box[1]);
    cellBox.lineTo(box[2], box[3]);
    cellBox.lineTo(box[0], box[3]);
    cellBox.close();
    CellPainter painter(cr, paintColor, thinnestLine, &cellBox, tiling, folder, depth);
    XPDFImageKitScannerExporter images;
    {
        XPDFScanner scanner(&painter, nullptr, tiling.pageScanner->cancelFlag);
        // The cell's images go to the folder of the picture.
        scanner.mediaFolder = folder ? new QVString(folder) : nullptr;
        scanner.pageIndex = tiling.pageScanner->pageIndex;
        scanner.setFontExtensionTable(tiling.pageScanner->fontExtensionTable());
        scanner.setImageExporter(&images);
        const int status = scanner.scanTilingPatternCell(tiling.pageScanner->document(), pattern, paintColor);
        if (status != kXPDFScanDone && qv_isLogEnabled())
            qv_log("tiling cell scan:%d", status);
    }
    for (const std::string& file : painter.imageFiles()) {
        QVString* path = QVString::stringWithCString(file.c_str());
        qv_removePath(path);
    }
}

// One period of the pattern's lattice, tileWidth x tileHeight pixels from
// the cell box's corner (cellFromPattern maps the pattern's space to its
// pixels); null when the pictures can't be made.
cairo_surface_t* newTile(GfxTilingPattern* pattern, const GfxRGB* paintColor, const XPDFTilingSource& tiling,
                         const QVString* folder, int depth, const cairo_matrix_t& cellFromPattern, int tileWidth,
                         int tileHeight)
{
    const double* box = pattern->getBBox();
    const double x0 = std::min(box[0], box[2]);
    const double y0 = std::min(box[1], box[3]);
    const double boxWidth = std::fabs(box[2] - box[0]);
    const double boxHeight = std::fabs(box[3] - box[1]);
    const double kx = cellFromPattern.xx;
    const double ky = cellFromPattern.yy;
    const int cellWidth = static_cast<int>(std::clamp(std::ceil(boxWidth * kx), 1.0, kMaxCellPixels));
    const int cellHeight = static_cast<int>(std::clamp(std::ceil(boxHeight * ky), 1.0, kMaxCellPixels));
    if (static_cast<double>(cellWidth) * cellHeight > 2 * kMaxCellPixels)
        return nullptr;
    const XPDFSurfaceHandle cell(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, cellWidth, cellHeight));
    XPDFSurfaceHandle tile(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, tileWidth, tileHeight));
    if (cairo_surface_status(cell.get()) != CAIRO_STATUS_SUCCESS ||
        cairo_surface_status(tile.get()) != CAIRO_STATUS_SUCCESS)
        return nullptr;
    {
        const XPDFCairoHandle cellCr(cairo_create(cell.get()));
        cairo_set_matrix(cellCr.get(), &cellFromPattern);
        cairo_rectangle(cellCr.get(), x0, y0, boxWidth, boxHeight);
        cairo_clip(cellCr.get());
        paintCell(cellCr.get(), pattern, paintColor, 1.0 / std::sqrt(kx * ky), tiling, folder, depth);
    }
    cairo_surface_flush(cell.get());

    // The tile is the period from the box's corner: the cells whose boxes
    // reach into it lie one, two, ... steps back.
    {
        const XPDFCairoHandle tileCr(cairo_create(tile.get()));
        const double xStep = tileWidth / kx;
        const double yStep = tileHeight / ky;
        const int copiesX = static_cast<int>(std::clamp(std::ceil(boxWidth / xStep), 1.0, double{kMaxCellCopies}));
        const int copiesY = static_cast<int>(std::clamp(std::ceil(boxHeight / yStep), 1.0, double{kMaxCellCopies}));
        for (int i = 0; i < copiesX; ++i) {
            for (int j = 0; j < copiesY; ++j) {
                cairo_set_source_surface(tileCr.get(), cell.get(), -i * tileWidth, -j * tileHeight);
                cairo_paint(tileCr.get());
            }
        }
    }
    cairo_surface_flush(tile.get());
    return tile.release();
}

} // namespace

cairo_pattern_t* XPDFNewTilingSource(cairo_t* cr, GfxTilingPattern* pattern, const cairo_matrix_t& placement,
                                     const GfxRGB* paintColor, const XPDFTilingSource& tiling,
                                     const QVString* folder, int depth)
{
    if (!pattern || !tiling.pageScanner || !tiling.pageScanner->document() || depth > kMaxCellDepth)
        return nullptr;
    const double* box = pattern->getBBox();
    const double x0 = std::min(box[0], box[2]);
    const double y0 = std::min(box[1], box[3]);
    const double boxWidth = std::fabs(box[2] - box[0]);
    const double boxHeight = std::fabs(box[3] - box[1]);
    const double xStep = std::fabs(pattern->getXStep());
    const double yStep = std::fabs(pattern->getYStep());
    const auto usable = [](double length) { return std::isfinite(length) && length > 0; };
    if (!usable(boxWidth) || !usable(boxHeight) || !usable(xStep) || !usable(yStep))
        return nullptr;
    cairo_matrix_t userToPattern = placement;
    if (cairo_matrix_invert(&userToPattern) != CAIRO_STATUS_SUCCESS)
        return nullptr;

    // Device pixels per unit of the pattern's space, each way: one period of
    // the lattice becomes a whole number of tile pixels near that.
    cairo_matrix_t device;
    cairo_get_matrix(cr, &device);
    cairo_matrix_t toDevice;
    cairo_matrix_multiply(&toDevice, &placement, &device);
    double tileWidth = std::max(1.0, std::round(xStep * std::hypot(toDevice.xx, toDevice.yx)));
    double tileHeight = std::max(1.0, std::round(yStep * std::hypot(toDevice.xy, toDevice.yy)));
    if (!std::isfinite(tileWidth) || !std::isfinite(tileHeight))
        return nullptr;
    const double largest = std::max(tileWidth * tileHeight,
                                    boxWidth * tileWidth / xStep * boxHeight * tileHeight / yStep);
    if (largest > kMaxCellPixels) {
        const double shrink = std::sqrt(kMaxCellPixels / largest);
        tileWidth = std::max(1.0, std::floor(tileWidth * shrink));
        tileHeight = std::max(1.0, std::floor(tileHeight * shrink));
    }
    const double kx = tileWidth / xStep;
    const double ky = tileHeight / yStep;
    // The cell's picture: pattern space from the box's corner, kx and ky
    // pixels per unit.
    cairo_matrix_t cellFromPattern;
    cairo_matrix_init(&cellFromPattern, kx, 0, 0, ky, -x0 * kx, -y0 * ky);

    KeptTiles* kept = pattern->getPatternRefNum() >= 0 ? KeptTiles::of(tiling.pageScanner) : nullptr;
    const KeptTiles::Key key{pattern->getPatternRefNum(),
                             depth,
                             static_cast<int>(tileWidth),
                             static_cast<int>(tileHeight),
                             paintColor != nullptr,
                             paintColor ? paintColor->r : 0,
                             paintColor ? paintColor->g : 0,
                             paintColor ? paintColor->b : 0};
    XPDFSurfaceHandle tile(kept ? kept->find(key) : nullptr);
    if (tile) {
        cairo_surface_reference(tile.get());
    } else {
        tile.reset(newTile(pattern, paintColor, tiling, folder, depth, cellFromPattern, key.width, key.height));
        if (!tile)
            return nullptr;
        if (kept)
            kept->keep(key, tile.get());
    }

    cairo_pattern_t* source = cairo_pattern_create_for_surface(tile.get());
    cairo_pattern_set_extend(source, CAIRO_EXTEND_REPEAT);
    cairo_pattern_set_filter(source, CAIRO_FILTER_GOOD);
    cairo_matrix_t userToTile;
    cairo_matrix_multiply(&userToTile, &userToPattern, &cellFromPattern);
    cairo_pattern_set_matrix(source, &userToTile);
    return source;
}

} // namespace qv
