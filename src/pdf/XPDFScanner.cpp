// The scanner's callbacks: filters, images, paths, text and ActualText spans.
// The page entry is in XPDFScannerPage.cpp, the font mapping in
// XPDFScannerFont.cpp.
#include "pdf/XPDFScanner.h"

#include <Object.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <GfxFont.h>
#include <GfxState.h>
#include <Stream.h>

#include "foundation/QVArray.h"
#include "foundation/QVCString.h"
#include "foundation/QVDictionary.h"
#include "foundation/QVFileUtil.h"
#include "foundation/QVGeometry.h"
#include "foundation/QVObject.h"
#include "foundation/QVPath.h"
#include "foundation/QVString.h"
#include "pdf/GfxFontExtension.h"
#include "pdf/GfxStateExtension.h"
#include "pdf/GlyphText.h"
#include "pdf/QVSymbolFaceText.h"
#include "pdf/XPDFPathBridge.h"
#include "pdf/XPDFScannerDelegate.h"
#include "pdf/XPDFXObject.h"

namespace qv {

namespace {

// The threshold is single precision; the opacities are doubles.
constexpr double kVisibleOpacityDouble = static_cast<double>(XPDFScanner::kVisibleOpacity);

// An opacity equal to the threshold counts as visible. Because the test is a negated less-than, a
// NaN opacity also passes as visible.
bool isVisible(double opacity)
{
    return !(opacity < kVisibleOpacityDouble);
}

// The opacity rule of paths: the sides that are painted must be visible.
bool pathOpacityVisible(::GfxState* state, bool stroke, bool fill)
{
    // With both sides painted, one visible side is enough to keep the path. If neither side is
    // painted there is no opacity to test, and the path passes.
    if (stroke && fill)
        return isVisible(state->getFillOpacity()) || isVisible(state->getStrokeOpacity());
    if (stroke)
        return isVisible(state->getStrokeOpacity());
    if (fill)
        return isVisible(state->getFillOpacity());
    return true;
}

// A state without a fill colour space counts as marking, so its content is kept.
bool fillIsNonMarking(::GfxState* state)
{
    GfxColorSpace* colorSpace = state->getFillColorSpace();
    return colorSpace && colorSpace->isNonMarking();
}

// Releases an object at the end of the scope, also when a delegate throws.
class ReleaseOnExit {
public:
    // Takes over the reference the caller already holds and does not retain, so the object must
    // not be released again by hand.
    explicit ReleaseOnExit(QVObject* object) : m_object(object) {}
    ~ReleaseOnExit() { qv_release(m_object); }
    // A copy would release the same single reference a second time.
    ReleaseOnExit(const ReleaseOnExit&) = delete;
    ReleaseOnExit& operator=(const ReleaseOnExit&) = delete;

private:
    QVObject* m_object;
};

// Size of the buffer one character's UTF-8 goes into: 16 bytes and the
// terminator.
constexpr int kGlyphTextBytes = 16;

// Whether some code point is more than a blank, a control or an invisible
// format character (soft hyphen, zero-width and bidirectional marks, word
// joiner, byte-order mark).
bool showsAnything(const Unicode* codes, int count)
{
    for (int i = 0; i < count; ++i) {
        const Unicode c = codes[i];
        // For example, a no-break space (U+00A0) shows nothing, while a combining slash (U+0338)
        // lies outside these ranges and counts as something to see.
        const bool invisible = c <= 0x20 || (c >= 0x7F && c <= 0xA0) || c == 0xAD || (c >= 0x2000 && c <= 0x200F) ||
                               (c >= 0x2028 && c <= 0x202F) || (c >= 0x205F && c <= 0x206F) || c == 0x3000 ||
                               c == 0xFEFF;
        if (!invisible)
            return true;
    }
    return false;
}

// Reads the private-use codes U+F020 to U+F0FF of a Symbol face as the
// signs they stand for; other fonts' codes stay as their map gives them.
void readSymbolFaceCodes(::GfxState* state, Unicode* codes, int count)
{
    // The font is the same for the whole call, so its name is looked up at most once, and only
    // when a code has a symbol reading at all. Ordinary text never reaches the name comparison.
    bool symbolFace = false, asked = false;
    for (int i = 0; i < count; ++i) {
        const uint32_t character = qv_symbolFaceCharacter(codes[i]);
        if (character == 0)
            continue;
        if (!asked) {
            asked = true;
            const ::GfxFont* font = state ? state->getFont().get() : nullptr;
            if (font && font->getName())
                symbolFace = qv_isSymbolEncodingFaceName(*font->getName());
            // The embedded font's name is a second chance, tried only when the font's own name is
            // absent or is not a symbol face.
            if (font && !symbolFace && font->getEmbeddedFontName())
                symbolFace = qv_isSymbolEncodingFaceName(font->getEmbeddedFontName()->toStr());
        }
        // The answer is known at the first candidate, before a code has been changed, so returning
        // here leaves the whole array as it came.
        if (!symbolFace)
            return;
        codes[i] = character;
    }
}

} // namespace

// Returns 1 to stop and 0 to go on. Missing data stops the work, while a scanner without a cancel
// flag is never cancelled. The pointer must have been made from an XPDFScanner*, since the cast
// back from void* cannot adjust a pointer to another type.
int XPDFScanner_Callback_isCancelled(void* data)
{
    if (!data)
        return 1;
    const auto* scanner = static_cast<const XPDFScanner*>(data);
    if (!scanner->cancelFlag)
        return 0;
    // A relaxed load is enough because only the flag's own value matters here; no other data is
    // read on the strength of it.
    return scanner->cancelFlag->load(std::memory_order_relaxed) ? 1 : 0;
}

// The output folder is retained, but the delegate and the cancel flag are kept as plain pointers,
// so both must stay alive as long as the scanner uses them.
XPDFScanner::XPDFScanner(XPDFScannerDelegate* delegateA, QVString* outputFolderA,
                         const std::atomic<bool>* cancelFlagA)
    : outputFolder(qv_retain(outputFolderA)), cancelFlag(cancelFlagA), delegate(delegateA)
{
    // Without an output folder there is no media folder, and no image file
    // is written.
    if (outputFolder) {
        // An output folder "/a/b" gives "/a/b/tempMedia", and the folder is created now, before an
        // image is exported into it.
        mediaFolder = new QVString(outputFolder);
        mediaFolder->appendCString("/tempMedia");
        qv_makeSureDirectoryExists(mediaFolder);
    }
    // Made even without a media folder, because the image callbacks look into the cache before
    // they check whether they can export.
    imageCache = new QVDictionary();
    fontCache = new QVDictionary();
    if (qv_isLogEnabled())
        qv_log("XPDFScanner(%s)", mediaFolder && mediaFolder->bytes ? mediaFolder->bytes : "");
}

XPDFScanner::~XPDFScanner()
{
    qv_release(outputFolder);
    qv_release(mediaFolder);
    qv_release(imageCache);
    qv_release(fontCache);
    if (qv_isLogEnabled())
        qv_log("~XPDFScanner()-end");
}

// Returns the table already set, or creates one on first use. A table made here is owned by
// m_ownFontTable, and m_fontTable only points to it, so the returned pointer is not the caller's
// to delete.
GfxFontExtensionTable* XPDFScanner::fontExtensionTable()
{
    if (!m_fontTable) {
        if (!m_ownFontTable)
            m_ownFontTable = std::make_unique<GfxFontExtensionTable>();
        m_fontTable = m_ownFontTable.get();
    }
    return m_fontTable;
}

// Does not create the table, as the method is const: until one is set, and for a font it does not
// list, the name is empty.
std::string XPDFScanner::fontNameForFont(const GfxFont& font) const
{
    const GfxFontExtension* extension = m_fontTable ? m_fontTable->find(font) : nullptr;
    return extension ? extension->mappedFontName : std::string();
}

// ActualText spans ------------------------------------------------------

void XPDFScanner::xpdf_callBack_didBeginMarkedContent_ActualText(GfxStateExtension*, Unicode* codes, int count)
{
    // The casts between Unicode* and uint32_t* in these callbacks rely on this size.
    static_assert(sizeof(Unicode) == sizeof(uint32_t), "code points are 32-bit");
    // What an earlier span left is dropped first, so a span that turns out empty cannot deliver
    // old text.
    m_actualText.clear();
    m_actualTextUTF8.clear();
    m_actualTextDelivered = false;
    if (codes && count > 0) {
        // Works in place and takes the count by address, so the text is stored only afterwards,
        // with the count as it then stands.
        FixUnusualUnicodeMap(reinterpret_cast<uint32_t*>(codes), &count);
        m_actualText.assign(codes, codes + count);
    }
    // A span with no code points leaves the glyphs their own text.
    m_actualTextOpen = !m_actualText.empty();
    if (!m_actualTextOpen)
        return;
    // The whole replacement text is encoded once, however long it is.
    std::vector<char> buffer(m_actualText.size() * 4 + 1, 0);
    // UTF-8 needs at most 4 bytes for a code point. Three code points get a buffer of 13 bytes, of
    // which 12 are offered here and the last is kept for the terminator.
    const int length = qv_unicodeToUTF8(reinterpret_cast<const uint32_t*>(m_actualText.data()),
                                        static_cast<int>(m_actualText.size()), buffer.data(),
                                        static_cast<int>(buffer.size()) - 1);
    // If nothing could be encoded, the span stays open with empty UTF-8 text, and didScanText then
    // delivers nothing for its glyphs.
    if (length > 0) {
        buffer[length] = 0;
        qv_normalizeUTF8Text(buffer.data());
        m_actualTextUTF8 = buffer.data();
        // Text that normalising has emptied becomes one blank, so the span still delivers
        // something along with its advance.
        if (m_actualTextUTF8.empty())
            m_actualTextUTF8.assign(1, ' ');
    }
}

void XPDFScanner::xpdf_callBack_didEndMarkedContent_ActualText(GfxStateExtension*)
{
    m_actualTextOpen = false;
    m_actualText.clear();
    m_actualTextUTF8.clear();
    m_actualTextDelivered = false;
}

// Text ------------------------------------------------------------------

void XPDFScanner::xpdf_callBack_didScanText(GfxStateExtension* state, Unicode* codes, int count, double dx,
                                            double dy)
{
    if (!state || !isVisible(state->formFillOpacity))
        return;
    // Vertical text advances by a negative dy, and some glyphs move
    // backwards: only a glyph that does not move the pen at all is special.
    // It is drawn over its neighbour, as a negation slash over "=" makes
    // "not equal", so it is kept unless it shows nothing.
    const bool still = dx == 0 && dy == 0;

    if (m_actualTextOpen) {
        // A glyph that stands still does not use up the delivery; the text waits for a later one.
        // A span in which no glyph advances delivers no text.
        if (still)
            return;
        // Inside a span the replacement text stands for all its glyphs: it
        // is delivered once, with the first glyph that advances.
        if (m_actualTextDelivered || m_actualTextUTF8.empty())
            return;
        // Only this glyph's dx and dy go out with the text; the glyphs that follow in the span are
        // dropped together with their advances.
        m_actualTextDelivered = true;
        if (!delegate)
            return;
        auto* text = new QVString(static_cast<int>(m_actualTextUTF8.size()), m_actualTextUTF8.data());
        // The scanner's reference ends with this block, so a delegate that wants to keep the text
        // has to retain it.
        ReleaseOnExit releaseText(text);
        delegate->didScanText(this, state, text, static_cast<float>(dx), static_cast<float>(dy));
        return;
    }

    if (!codes || count < 1)
        return;
    FixUnusualUnicodeMap(reinterpret_cast<uint32_t*>(codes), &count);
    readSymbolFaceCodes(state->state(), codes, count);
    // The count is tested again because the fix-up above may have changed it. The visibility test
    // comes after the symbol codes are replaced, so it judges the signs that will be delivered.
    if (count < 1 || (still && !showsAnything(codes, count)))
        return;
    char buffer[kGlyphTextBytes + 1] = {};
    // Offers 16 of the 17 bytes, so writing the terminator at buffer[length] stays inside the
    // array even when the text fills its share.
    const int length =
        qv_unicodeToUTF8(reinterpret_cast<const uint32_t*>(codes), count, buffer, kGlyphTextBytes);
    if (length < 1)
        return;
    buffer[length] = 0;
    qv_normalizeUTF8Text(buffer);
    if (!delegate)
        return;
    // A character that normalising has emptied is delivered as a blank, so the delegate still
    // learns of its advance.
    auto* text = buffer[0] ? new QVString(-1, buffer) : new QVString(1, " ");
    ReleaseOnExit releaseText(text);
    delegate->didScanText(this, state, text, static_cast<float>(dx), static_cast<float>(dy));
}

// Paths -----------------------------------------------------------------

void XPDFScanner::xpdf_callBack_didScanPath(GfxStateExtension* state, bool stroke, bool fill, bool eoFill)
{
    if (!state)
        return;
    ::GfxState* gfx = state->state();
    if (fillIsNonMarking(gfx) || !isVisible(state->formFillOpacity))
        return;
    if (!pathOpacityVisible(gfx, stroke, fill))
        return;
    if (!state->isPath())
        return;
    // Subpaths of a single point are left out, since they have no segment to draw.
    QVPath* path = XPDFPathCreateFromGfxPath(state->path(), true);
    if (!path)
        return;
    ReleaseOnExit releasePath(path);
    // The rule of the paint operator replaces the fill mode that the conversion took from the
    // subpaths.
    path->fillMode = eoFill ? 1 : 0;

    QVArray* parts = nullptr;
    const QVRect box = path->boundingBox();
    // Both sides must exceed the threshold, so a long but thin path, such as a ruled line, is not
    // taken apart.
    if (box.size.width > kSplitThreshold && box.size.height > kSplitThreshold) {
        if (fill && !stroke) {
            // Under the nonzero rule, subpaths wound in opposite directions can cut holes into
            // each other. Painted one by one they would fill those holes, so a path of mixed
            // winding stays whole.
            if (eoFill || path->windingDirection() != QVPath::kWindingMixed)
                parts = path->axisAlignedSubpaths(true);
        } else if (stroke && !fill) {
            // A path that is both filled and stroked matches neither branch and is delivered in
            // one piece.
            parts = path->axisAlignedSubpaths(false);
        }
    }
    ReleaseOnExit releaseParts(parts);
    // Fewer than two parts means there was nothing to separate, and the original path is delivered
    // instead.
    if (parts && parts->count() >= 2) {
        for (int32_t i = 0; i < parts->count(); ++i) {
            // The array keeps the parts alive only until this callback returns; a delegate that
            // stores one must retain it.
            auto* part = static_cast<QVPath*>(parts->objectAtIndex(i));
            part->fillMode = path->fillMode;
            if (delegate)
                delegate->didScanPath(this, state, part, stroke, fill, eoFill);
        }
    } else if (delegate) {
        delegate->didScanPath(this, state, path, stroke, fill, eoFill);
    }
}

// Unlike didScanPath, this hands over the path whole, whatever its size. The paint operator's rule
// reaches the delegate through eoFill, while the path's own fill mode stays as the conversion set
// it.
void XPDFScanner::xpdf_callBack_didScanPathPattern(GfxStateExtension* state, bool stroke, bool fill,
                                                   bool eoFill, const char*)
{
    if (skipGraphics || !state)
        return;
    if (!pathOpacityVisible(state->state(), stroke, fill))
        return;
    if (!state->isPath())
        return;
    QVPath* path = XPDFPathCreateFromGfxPath(state->path(), true);
    ReleaseOnExit releasePath(path);
    if (delegate)
        delegate->didScanPathPattern(this, state, path, stroke, fill, eoFill);
}

// A shading paints like a fill, so the fill opacity decides whether it is seen. The delegate's
// return value is not used.
void XPDFScanner::xpdf_callBack_didScanShadingFill(GfxStateExtension* state, GfxShading* shading, const char*)
{
    if (skipGraphics || !state || !isVisible(state->state()->getFillOpacity()))
        return;
    if (delegate)
        (void)delegate->didScanShadingFill(this, state, shading);
}

// Images ----------------------------------------------------------------

std::string XPDFScanner::imageIdentity(const Object* ref, bool inlineImg, const char* kind,
                                       const GfxRGB* fillColor)
{
    // Only an image with an object of its own is the same image at its next
    // use; inline images and direct streams are exported at each use.
    if (inlineImg || !ref || !ref->isRef())
        return std::string();
    const Ref r = ref->getRef();
    char identity[96];
    // Object 12, generation 0, gives "Image 12 0", or "Mask 12 0 1,2,3" with a fill colour of 1,
    // 2, 3. The kind in front keeps one object drawn both as an image and as a mask apart in the
    // cache.
    if (fillColor)
        std::snprintf(identity, sizeof(identity), "%s %d %d %d,%d,%d", kind, r.num, r.gen, fillColor->r,
                      fillColor->g, fillColor->b);
    else
        std::snprintf(identity, sizeof(identity), "%s %d %d", kind, r.num, r.gen);
    return identity;
}

// An image fills the unit square, so its drawn sides are the lengths of the two vectors that the
// matrix makes of the square's edges. This holds for turned images too: a matrix beginning 0, 200,
// -100, 0 gives width 200 and height 100.
void XPDFScanner::drawnSizeOf(GfxStateExtension* state, float* width, float* height)
{
    const double* ctm = state->state()->getCTM();
    *width = static_cast<float>(std::hypot(ctm[0], ctm[1]));
    *height = static_cast<float>(std::hypot(ctm[2], ctm[3]));
}

// Above the sample limit the drawn size becomes part of the key, so one large image used at two
// sizes is exported and cached twice. With a drawn size of 200.2 by 99.8, "Image 12 0" becomes
// "Image 12 0 drawn 200 100"; the rounding lets nearly equal sizes share a picture.
std::string XPDFScanner::identityAtDrawnSize(std::string identity, GfxStateExtension* state, int64_t samples)
{
    // An empty identity must stay empty, because a size added to it would make a key that
    // unrelated inline images could share.
    if (identity.empty() || samples <= kXPDFFullSizeImageSamples)
        return identity;
    float width = 0, height = 0;
    drawnSizeOf(state, &width, &height);
    char size[64];
    std::snprintf(size, sizeof(size), " drawn %.0f %.0f", static_cast<double>(width), static_cast<double>(height));
    return identity + size;
}

// The exporter is kept from image to image, so this has to run before each export; otherwise it
// would still hold the size of the previous image.
void XPDFScanner::noteDrawnSize(GfxStateExtension* state)
{
    if (m_imageExporter)
        drawnSizeOf(state, &m_imageExporter->drawnWidth, &m_imageExporter->drawnHeight);
}

// Returns true when the image was found, even if there is no delegate to receive it, so that the
// caller does not export it again. The cached object is handed over as it is, together with the
// state of the current use.
bool XPDFScanner::deliverCachedImage(GfxStateExtension* state, const std::string& identity)
{
    if (identity.empty())
        return false;
    auto* image = static_cast<XPDFXObjectImage*>(imageCache->objectForCKey(identity.c_str()));
    if (!image)
        return false;
    if (delegate)
        delegate->didScanImage(this, state, image);
    return true;
}

void XPDFScanner::deliverExportedImage(GfxStateExtension* state, QVString* path, const char* key,
                                       const std::string& identity, float width, float height)
{
    // A failed export puts nothing in the cache, so the next use of the image tries again.
    if (!path || !qv_fileExists(path))
        return;
    auto* image = new XPDFXObjectImage();
    ReleaseOnExit releaseImage(image);
    image->setImagePath(path);
    image->setName(key);
    image->transform = QVAffineTransformMakeWithDoubles(state->state()->getCTM());
    image->width = width;
    image->height = height;
    // Stored under the same identity that deliverCachedImage looks up. Images without an identity
    // are delivered but not remembered.
    if (!identity.empty())
        imageCache->setObjectForKey(image, identity.c_str());
    if (delegate)
        delegate->didScanImage(this, state, image);
}

void XPDFScanner::xpdf_callBack_didScanImage(GfxStateExtension* state, Object* ref, Stream* str, int width,
                                             int height, GfxImageColorMap* colorMap, int*, bool inlineImg,
                                             const char* name)
{
    if (skipGraphics || !state || !isVisible(state->formFillOpacity))
        return;
    char key[1024] = {};
    qv_sanitizeFileName(name ? name : "", key, sizeof(key));
    // One factor is widened before multiplying: 50000 by 50000 samples is 2,500,000,000, more than
    // a 32-bit int holds.
    const std::string identity =
        identityAtDrawnSize(imageIdentity(ref, inlineImg, "Image", nullptr), state, int64_t(width) * height);
    // The cache comes first, so an image already exported is delivered without the exporter being
    // called. The sample stream is read only after this line.
    if (deliverCachedImage(state, identity) || !m_imageExporter || !mediaFolder)
        return;
    noteDrawnSize(state);
    QVString* path = m_imageExporter->exportImage(str, width, height, colorMap, key, mediaFolder);
    deliverExportedImage(state, path, key, identity, static_cast<float>(width), static_cast<float>(height));
}

void XPDFScanner::xpdf_callBack_didScanImageMask(GfxStateExtension* state, Object* ref, Stream* str, int width,
                                                 int height, GfxImageColorMap* maskColorMap, bool,
                                                 bool inlineImg, GfxRGB fillColor, const char* name)
{
    // A stencil mask has no colours of its own and is painted in the fill colour, so a non-marking
    // fill leaves nothing to show.
    if (skipGraphics || !state || fillIsNonMarking(state->state()))
        return;
    char key[1024] = {};
    qv_sanitizeFileName(name ? name : "", key, sizeof(key));
    // The same mask painted in another colour is another picture.
    const std::string identity =
        identityAtDrawnSize(imageIdentity(ref, inlineImg, "Mask", &fillColor), state, int64_t(width) * height);
    if (deliverCachedImage(state, identity) || !m_imageExporter || !mediaFolder)
        return;
    noteDrawnSize(state);
    QVString* path = m_imageExporter->exportImageMask(str, width, height, maskColorMap, inlineImg, &fillColor,
                                                      key, mediaFolder);
    // A stencil mask's picture carries no sample size.
    deliverExportedImage(state, path, key, identity, 0, 0);
}

void XPDFScanner::xpdf_callBack_didScanImageMasked(GfxStateExtension* state, Object* ref, Stream* str,
                                                   int width, int height, GfxImageColorMap* colorMap,
                                                   Stream* maskStr, int maskWidth, int maskHeight,
                                                   GfxImageColorMap* maskColorMap, bool, const char* name)
{
    if (skipGraphics || !state)
        return;
    char key[1024] = {};
    qv_sanitizeFileName(name ? name : "", key, sizeof(key));
    // The larger of the two sample counts decides whether the drawn size matters: a 100 by 100
    // image with a 5000 by 5000 mask counts as 25,000,000. This callback gets no inline flag, so
    // false is passed, and a direct stream is still recognised by its missing reference.
    const std::string identity =
        identityAtDrawnSize(imageIdentity(ref, false, "Masked", nullptr), state,
                            std::max(int64_t(width) * height, int64_t(maskWidth) * maskHeight));
    if (deliverCachedImage(state, identity) || !m_imageExporter || !mediaFolder)
        return;
    noteDrawnSize(state);
    QVString* path = m_imageExporter->exportImageMasked(str, width, height, colorMap, maskStr, maskWidth,
                                                        maskHeight, maskColorMap, key, mediaFolder);
    // The size reported is that of the image; the mask's own size goes only to the exporter.
    deliverExportedImage(state, path, key, identity, static_cast<float>(width), static_cast<float>(height));
}

void XPDFScanner::xpdf_callBack_didScanImageMaskedSoft(GfxStateExtension* state, Object* ref, Stream* str,
                                                       int width, int height, GfxImageColorMap* colorMap,
                                                       Stream* maskStr, int maskWidth, int maskHeight,
                                                       GfxImageColorMap* maskColorMap, double*,
                                                       const char* name)
{
    if (skipGraphics || !state)
        return;
    char key[1024] = {};
    qv_sanitizeFileName(name ? name : "", key, sizeof(key));
    // A kind of its own keeps a soft-masked picture apart from a "Masked" one made from the same
    // object.
    const std::string identity =
        identityAtDrawnSize(imageIdentity(ref, false, "SoftMasked", nullptr), state,
                            std::max(int64_t(width) * height, int64_t(maskWidth) * maskHeight));
    if (deliverCachedImage(state, identity) || !m_imageExporter || !mediaFolder)
        return;
    noteDrawnSize(state);
    QVString* path = m_imageExporter->exportImageMaskedSoft(str, width, height, colorMap, maskStr, maskWidth,
                                                            maskHeight, maskColorMap, key, mediaFolder);
    deliverExportedImage(state, path, key, identity, static_cast<float>(width), static_cast<float>(height));
}

} // namespace qv
