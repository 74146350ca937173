// The content page parser's turned text. Text set at 90, 180 or 270 degrees
// becomes a text box: each line a paragraph of runs, laid out in the box's
// own upright frame and shown turned. Text at any other angle, or mirrored,
// becomes a text path: the characters along one straight line.
//
// The box's frame, for its rotation, in page coordinates (y down):
//
//      0: text runs right, lines go down     90: text runs down, lines go left
//    180: text runs left, lines go up       270: text runs up, lines go right
//
// Measures along the text (u) and across its lines (v) are taken in that
// frame, so that one rule serves all four rotations.
#include "layout/parse/QVDocxContentPageParser.h"

#include "foundation/QVArray.h"
#include "foundation/QVColor.h"
#include "foundation/QVString.h"
#include "foundation/QVWordGap.h"
#include "layout/paragraphs/QVDocxParagraph.h"
#include "layout/runs/QVDocxRun.h"
#include "layout/runs/QVDocxRunTextLine.h"
#include "layout/sections/QVDocxPage.h"
#include "layout/sections/QVDocxRunTextBox.h"
#include "layout/sections/QVDocxRunTextPath.h"
#include "pdf/GfxFontExtension.h"
#include "pdf/GfxStateExtension.h"
#include "pdf/XPDFScanner.h"

#include <GfxFont.h>
#include <GfxState.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace qv {

namespace {

// The advance to the next line is at least this and below the limit
// (points); a gap holds at most this many spaces.
constexpr float kLeastLineAdvance = 1.0f;
constexpr float kLineAdvanceLimit = 96.0f;
constexpr int32_t kMostGapSpaces = 255;
// A gap along a turned line is counted in spaces at least a point wide, or
// the least word gap of small print where that is less (qv_leastWordGap).
constexpr float kLeastGapSpace = 1.0f;
// A piece that continues a text path keeps within this many degrees of the
// path's direction.
constexpr float kPathAngleTolerance = 5.0f;
// A gap along a text path's line of at least this share of an em between one
// piece and the next is a blank (words set one by one, or spaced by a
// string's offsets, as TeX sets them).
constexpr float kPathBlankShare = 0.2f;
// A box is this much wider than its widest line (points).
constexpr float kBoxWidthAllowance = 10.0f;

// A point in the box's upright frame: u along the text, v across its lines.
struct Upright {
    float u;
    float v;
};

Upright upright(QVPoint p, float rotation)
{
    if (rotation == 90.0f)
        return {p.y, -p.x};
    if (rotation == 180.0f)
        return {-p.x, -p.y};
    if (rotation == 270.0f)
        return {-p.y, p.x};
    return {p.x, p.y};
}

QVPoint originOf(const QVTextBoxGeometry& g)
{
    return {g.baseline[0], g.baseline[2]};
}

// The smaller difference of two directions in degrees.
float angleBetween(float a, float b)
{
    const float d = std::fmod(std::fabs(a - b), 360.0f);
    return std::min(d, 360.0f - d);
}

QVColor* colorOf(const int32_t rgb[3])
{
    return new QVColor(rgb[0], rgb[1], rgb[2], 255);
}

} // namespace

float qv_rotationClass(float degrees)
{
    if (qv_isLevelDirection(degrees))
        return 0.0f;
    for (const float quarter : {90.0f, 180.0f, 270.0f})
        if (degrees > quarter - 5.0f && degrees < quarter + 5.0f)
            return quarter;
    return degrees;
}

int32_t qv_gapSpaces(float gap, float spaceWidth, float lineHeight, float leastSpace)
{
    const float s = spaceWidth >= leastSpace ? spaceWidth : leastSpace;
    if (!std::isfinite(gap) || !(gap >= -0.6f * lineHeight) || !(gap < 4.5f * s))
        return -1;
    if (gap < 0.0f)
        return 0;
    return static_cast<int32_t>(std::min(std::floor(gap / s), static_cast<float>(kMostGapSpaces)));
}

void QVDocxPDFPageParser::notePieceEnd(float dx, float dy)
{
    m_lastPieceEnd.fontSize = static_cast<float>(m_state->state()->getFontSize());
    m_lastPieceEnd.matrix = textMatrixAtAdvance(dx, dy);
    m_lastPieceEnd.geometry = pieceGeometry(m_lastPieceEnd.matrix);
}

void QVDocxPDFPageParser::beginTextBox(QVString* text, float dx, float dy)
{
    if (text->length == 1 && static_cast<unsigned char>(text->bytes[0]) <= 0x20)
        return;
    const QVTextBoxGeometry g = pieceGeometry(textMatrix());

    auto* info = new QVDocxTextBoxInfo();
    info->x = g.ascentPoint.x;
    info->y = g.ascentPoint.y;
    int32_t rgb[3];
    strokeRGB8(rgb);
    info->strokeColor = colorOf(rgb);
    fillRGB8(rgb);
    info->fillColor = colorOf(rgb);
    info->lineWidth = 1.0f;
    info->rotation = qv_rotationClass(g.angle);

    QVDocxParagraphProperties properties;
    properties.setDefaults();
    properties.setLineRule("exact");
    properties.lineSpacing = g.sideLengths.height;
    properties.spaceBefore = 0.0f;
    properties.spaceAfter = 0.0f;
    properties.firstLineIndent = 0.0f;
    properties.leftIndent = 0.0f;
    properties.justification = kQVDocxJustifyLeft;

    page->textBoxPending = true;
    qv_release(page->textBoxInfo);
    page->textBoxInfo = info;
    qv_release(page->textBoxParagraphs);
    page->textBoxParagraphs = new QVArray();
    page->newParagraph()->paragraphProperties = properties;
    addTextToTextBox(text, dx, dy);
}

void QVDocxPDFPageParser::continueTextBox(QVString* text, float dx, float dy)
{
    const QVTextBoxGeometry g = pieceGeometry(textMatrix());
    const QVTextBoxGeometry& p = m_lastPieceEnd.geometry;
    const float turn = qv_rotationClass(g.angle);
    const float rotation = page->textBoxInfo->rotation;
    bool fits = false;
    if (turn == rotation && !g.mirrored) {
        // The line advance runs across the lines, the gap along the text
        // (from bottom-left corner to bottom-left corner); a space is the
        // font's space along the text, at least a point.
        const float advance = upright(originOf(g), rotation).v - upright(originOf(p), rotation).v;
        const float gap = upright(g.descentPoint, rotation).u - upright(p.descentPoint, rotation).u;
        const float height =
            std::round(std::fabs(upright(p.ascentPoint, rotation).v - upright(g.descentPoint, rotation).v));
        const ::GfxState* gfx = m_state->state();
        const float fontSize = static_cast<float>(gfx->getFontSize());
        const double scaling = gfx->getHorizScaling() != 0.0 ? gfx->getHorizScaling() : 1.0;
        double w = 0.0;
        if (::GfxFont* font = gfx->getFont().get(); font && fontSize > 0.0f) {
            GfxFontExtension* extension =
                m_scanner ? &m_scanner->fontExtensionTable()->extensionFor(*font, m_xref) : nullptr;
            const double offered = dx / fontSize / scaling;
            w = extension ? extension->updateSpaceWidth(*font, offered) : offered;
        }
        // The space measured along the text: the page box of a space is as
        // high as one em across a turned line, which no gap would fill.
        const QVPoint from = QVPointApplyAffineTransform({0.0f, 0.0f}, textMatrix());
        const QVPoint to = QVPointApplyAffineTransform(
            {0.0f, 0.0f}, textMatrixAtAdvance(static_cast<float>(w * fontSize * scaling), 0.0f));
        const float s = std::hypot(to.x - from.x, to.y - from.y);
        const float boxStart = upright({page->textBoxInfo->x, page->textBoxInfo->y}, rotation).u;
        const float lineStart = upright(g.ascentPoint, rotation).u;

        if (advance > kLeastLineAdvance) {
            // The next line: a paragraph of its own, indented from the box's
            // first line.
            if (lineStart >= boxStart && advance < kLineAdvanceLimit) {
                QVDocxParagraphProperties properties;
                properties.setDefaults();
                properties.setLineRule("exact");
                properties.lineSpacing = advance;
                properties.spaceBefore = 0.0f;
                properties.spaceAfter = 0.0f;
                properties.firstLineIndent = 0.0f;
                properties.leftIndent = lineStart - boxStart;
                properties.justification = kQVDocxJustifyLeft;
                page->newParagraph()->paragraphProperties = properties;
                addTextToTextBox(text, dx, dy);
                fits = true;
            }
        } else if (advance > -kLeastLineAdvance) {
            // The same line: the gap becomes spaces, as many as it holds.
            // Small print's spaces are narrower than a point.
            ::GfxFont* font = gfx->getFont().get();
            const float em =
                qv_textBoxSideLengths(textMatrix(), emSize(), font ? static_cast<float>(font->getAscent()) : 0.95f,
                                      font ? static_cast<float>(font->getDescent()) : -0.35f)
                    .width;
            const int32_t n = qv_gapSpaces(gap, s, height, qv_leastWordGap(em, 0.0f, kLeastGapSpace));
            if (n > 0) {
                std::string spaced(static_cast<size_t>(n), ' ');
                spaced.append(text->bytes, static_cast<size_t>(text->length));
                addTextToTextBox(QVString::stringWithCString(spaced.c_str()), dx, dy);
                fits = true;
            } else if (n == 0) {
                addTextToTextBox(text, dx, dy);
                fits = true;
            }
        }
        // A line advance back up, or one that is no number, ends the box.
    }
    if (fits)
        return;
    // The piece takes its own road: a new box or path, or a run.
    finishTextBox();
    m_lastRunEnd = m_lastPieceEnd;
    addTextRun(text, dx, dy);
}

void QVDocxPDFPageParser::addTextToTextBox(QVString* text, float dx, float dy)
{
    const QVTextBoxGeometry g = pieceGeometry(textMatrix());
    QVDocxParagraph* paragraph = page->lastParagraph();
    QVDocxTextBoxInfo* info = page->textBoxInfo;
    const float rotation = info->rotation;

    auto* run = new QVDocxRunText();
    run->fromAnnotation = m_state->isDrawingAnnots != 0;
    run->order = page->runCounter++;
    run->firstOrder = run->order;
    run->textIndex = run->order;
    run->runProperties = textRunProperties(rotation);
    run->width = 0.0f;
    run->spaceWidth = 0.0f;
    run->widthAdjust = 0.0f;
    run->extraSpacing = 0.0f;
    run->setText(text);
    QVArray* one = new QVArray();
    one->addObject(run);
    paragraph->addRuns(one);
    one->release();
    paragraph->paragraphProperties.lineSpacing =
        std::max(paragraph->paragraphProperties.lineSpacing, g.sideLengths.height);

    notePieceEnd(dx, dy);
    const QVTextBoxGeometry& e = m_lastPieceEnd.geometry;
    // The box's place follows its first line's far side; the run is as
    // long as the piece along the text.
    if (rotation == 90.0f) {
        info->x = std::max(info->x, e.baseline[1]);
        run->width += std::fabs(e.ascentPoint.y - g.ascentPoint.y);
    } else if (rotation == 180.0f) {
        info->y = std::min(info->y, e.yValues[3]);
        run->width += std::fabs(e.ascentPoint.x - g.ascentPoint.x);
    } else if (rotation == 270.0f) {
        info->x = std::min(info->x, e.ascentPoint.x);
        run->width += std::fabs(e.ascentPoint.y - g.ascentPoint.y);
    } else {
        run->width += std::fabs(e.ascentPoint.x - g.ascentPoint.x);
    }
    run->release();
}

void QVDocxPDFPageParser::finishTextBox()
{
    if (!page || !page->textBoxPending)
        return;
    QVDocxTextBoxInfo* info = page->textBoxInfo;
    QVArray* paragraphs = page->textBoxParagraphs;
    float widest = 0.0f;
    float height = 0.0f;
    for (int32_t i = 0; i < qv_countOf(paragraphs); ++i) {
        const auto* paragraph = static_cast<QVDocxParagraph*>(paragraphs->objectAtIndex(i));
        if (qv_countOf(paragraph->textLines) > 0) {
            const auto* line = static_cast<QVDocxRunTextLine*>(paragraph->textLines->objectAtIndex(0));
            float width = 0.0f;
            for (int32_t r = 0; r < qv_countOf(line->runs); ++r)
                if (auto* run = dynamic_cast<QVDocxRunText*>(line->runs->objectAtIndex(r)))
                    width += run->width;
            widest = std::max(widest, width);
        }
        height += paragraph->paragraphProperties.lineSpacing;
    }
    if (info->rotation == 90.0f || info->rotation == 270.0f) {
        info->width = height;
        info->height = widest + kBoxWidthAllowance;
    } else {
        info->width = widest + kBoxWidthAllowance;
        info->height = height;
    }
    if (QVDocxParagraph* last = page->lastParagraph())
        last->computeLineSpacing();

    auto* box = new QVDocxRunTextBox();
    box->fromAnnotation = m_state && m_state->isDrawingAnnots != 0;
    box->order = page->runCounter++;
    box->firstOrder = box->order;
    box->zOrder = page->textBoxCounter++;
    box->pageOrder = page->pageOrder;
    qv_release(box->paragraphs);
    box->paragraphs = qv_retain(paragraphs);
    box->info = qv_retain(info);
    page->textBoxes->addObject(box);
    box->release();

    page->textBoxPending = false;
    qv_release(page->textBoxParagraphs);
    page->textBoxParagraphs = nullptr;
    qv_release(page->textBoxInfo);
    page->textBoxInfo = nullptr;
}

void QVDocxPDFPageParser::beginTextPath(QVString* text, float dx, float dy)
{
    const QVTextBoxGeometry g = pieceGeometry(textMatrix());
    auto* info = new QVDocxTextPathInfo();
    info->x = g.ascentPoint.x;
    info->y = g.ascentPoint.y;
    info->width = g.sideLengths.width;
    info->height = g.sideLengths.height;
    info->filled = true;
    info->stroked = false;
    int32_t rgb[3];
    fillRGB8(rgb);
    info->fillColor = colorOf(rgb);
    strokeRGB8(rgb);
    info->strokeColor = colorOf(rgb);
    info->opacity = static_cast<float>(m_state->state()->getFillOpacity());
    info->flipY = g.mirrored;
    info->rotation = g.angle;
    info->runProperties = textRunProperties(0.0f);
    info->lineWidth = 1.0f;

    page->textPathPending = true;
    qv_release(page->textPathInfo);
    page->textPathInfo = info;
    qv_release(page->textPathText);
    page->textPathText = new QVString(-1, "");
    extendTextPath(text, dx, dy);
}

void QVDocxPDFPageParser::extendTextPath(QVString* text, float dx, float dy)
{
    page->textPathText->appendBytes(text->bytes, text->length);
    notePieceEnd(dx, dy);
}

void QVDocxPDFPageParser::continueTextPath(QVString* text, float dx, float dy)
{
    const QVTextBoxGeometry g = pieceGeometry(textMatrix());
    const QVTextBoxGeometry& p = m_lastPieceEnd.geometry;
    const QVDocxTextPathInfo* info = page->textPathInfo;
    // The direction from the path's first corner to this piece's.
    float d = static_cast<float>(std::atan2(g.ascentPoint.y - info->y, g.ascentPoint.x - info->x) * 180.0 / M_PI);
    d = std::round(std::fmod(d + 360.0f, 360.0f));
    if (angleBetween(g.angle, p.angle) <= kPathAngleTolerance && g.mirrored == p.mirrored &&
        angleBetween(g.angle, d) <= kPathAngleTolerance) {
        // The gap from where the last piece ended to where this one starts,
        // along the baseline.
        const float ux = g.baseline[1] - g.baseline[0];
        const float uy = g.baseline[3] - g.baseline[2];
        const float unit = std::hypot(ux, uy);
        const float gap =
            unit > 0.0f ? ((g.baseline[0] - p.baseline[0]) * ux + (g.baseline[2] - p.baseline[2]) * uy) / unit : 0.0f;
        QVString* path = page->textPathText;
        const bool blankBeside = (path->length > 0 && path->bytes[path->length - 1] == ' ') ||
                                 (text->length > 0 && text->bytes[0] == ' ');
        if (!blankBeside && gap >= kPathBlankShare * g.sideLengths.width)
            path->appendBytes(" ", 1);
        extendTextPath(text, dx, dy);
        return;
    }
    finishTextPath();
    m_lastRunEnd = m_lastPieceEnd;
    addTextRun(text, dx, dy);
}

void QVDocxPDFPageParser::finishTextPath()
{
    if (!page || !page->textPathPending)
        return;
    QVDocxTextPathInfo* info = page->textPathInfo;
    const QVTextBoxGeometry& end = m_lastPieceEnd.geometry;
    const float x0 = info->x;
    const float y0 = info->y;
    const float x1 = end.ascentPoint.x;
    const float y1 = end.ascentPoint.y;
    const float length = std::hypot(x1 - x0, y1 - y0);
    // The shape is drawn level and turned about its centre: the middle of
    // the line of top corners, half the glyph height down the glyphs.
    const float down = std::hypot(end.descentPoint.x - end.ascentPoint.x, end.descentPoint.y - end.ascentPoint.y);
    float cx = (x0 + x1) / 2.0f;
    float cy = (y0 + y1) / 2.0f;
    if (down > 0.0f) {
        cx += (end.descentPoint.x - end.ascentPoint.x) / down * info->height / 2.0f;
        cy += (end.descentPoint.y - end.ascentPoint.y) / down * info->height / 2.0f;
    }
    info->width = length;
    info->x = cx - length / 2.0f;
    info->y = cy - info->height / 2.0f;

    auto* path = new QVDocxRunTextPath();
    path->order = page->runCounter++;
    path->firstOrder = path->order;
    path->zOrder = page->textBoxCounter++;
    path->pageOrder = page->pageOrder;
    qv_release(path->text);
    path->text = qv_retain(page->textPathText);
    path->info = qv_retain(info);
    path->runProperties = info->runProperties;
    page->textPaths->addObject(path);
    path->release();

    page->textPathPending = false;
    qv_release(page->textPathText);
    page->textPathText = nullptr;
    qv_release(page->textPathInfo);
    page->textPathInfo = nullptr;
}

} // namespace qv
