// The scanner: receiver of the interpreter's events for one page.
//
// The interpreter (Gfx) calls the xpdf_callBack_* operations directly, once
// per shown character code, image, painted path, pattern-painted path,
// shading fill, font selection and ActualText span. The scanner drops what is
// invisible or empty, turns the rest into objects (a UTF-8 QVString for text,
// a QVPath for paths, an XPDFXObjectImage for images written to files in the
// media folder "<outputFolder>/tempMedia") and hands each one with the state
// to its delegate.
//
// Images are written through an XPDFScannerImageExporter that the caller
// hands in (the image kit lives above this library); without one, images are
// not delivered. Each image is written once per page: the cache answers by
// the image's identity (its object, or for inline images each use on its
// own; for stencil masks also the fill colour), while the file keeps the
// image's key in its name.
//
// One scanner serves one page scan at a time on one thread. The cancel flag
// is written by another thread and only read here.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <CharTypes.h>
#include <Object.h>

class Page;
class PDFDoc;
class XRef;
class Stream;
class GfxFont;
class GfxShading;
class GfxImageColorMap;
class GfxTilingPattern;
struct GfxRGB;

namespace qv {

class GfxFontExtensionTable;
class GfxStateExtension;
class QVDictionary;
class QVString;
class XPDFScannerDelegate;

// Scan statuses of scanPageAtIndex.
constexpr int kXPDFScanNoPage = -1;
constexpr int kXPDFScanDone = -3;
constexpr int kXPDFScanOutOfMemory = -4;
constexpr int kXPDFScanFileError = -5;
constexpr int kXPDFScanOtherError = -6;
// The page holds more than a page may (pageLimitFailure() says what); the
// page parsers fail the page with that cause (XPDFPageLimitError).
constexpr int kXPDFScanPageLimit = -7;

// A file error raised inside a page scan; the scan answers
// kXPDFScanFileError.
class XPDFFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Images of more samples than this may be written at the size they are
// drawn at rather than at full size (a page's memory then does not grow with
// its images' samples): such an image is the same picture at its next use
// only when drawn at the same size.
constexpr int64_t kXPDFFullSizeImageSamples = int64_t(1) << 24;

// Writes the page's images to files. Each operation answers the written
// file's path (autoreleased; the scan keeps a pool in place) or null. The
// streams and colour maps are the interpreter's and live only for the call.
class XPDFScannerImageExporter {
public:
    virtual ~XPDFScannerImageExporter() = default;
    // The size in points the image of the next export is drawn at (the
    // lengths of its unit square's sides under the CTM), which the scanner
    // sets before each export; zero when not known.
    float drawnWidth = 0;
    float drawnHeight = 0;
    virtual QVString* exportImage(Stream* str, int width, int height, GfxImageColorMap* colorMap,
                                  const char* name, const QVString* folder) = 0;
    virtual QVString* exportImageMask(Stream* str, int width, int height, GfxImageColorMap* colorMap,
                                      bool inlineImage, const GfxRGB* fillColor, const char* name,
                                      const QVString* folder) = 0;
    virtual QVString* exportImageMasked(Stream* str, int width, int height, GfxImageColorMap* colorMap,
                                        Stream* maskStr, int maskWidth, int maskHeight,
                                        GfxImageColorMap* maskColorMap, const char* name,
                                        const QVString* folder) = 0;
    virtual QVString* exportImageMaskedSoft(Stream* str, int width, int height, GfxImageColorMap* colorMap,
                                            Stream* maskStr, int maskWidth, int maskHeight,
                                            GfxImageColorMap* maskColorMap, const char* name,
                                            const QVString* folder) = 0;
};

// What the helpers of a scanner's receiver keep while the scanner lives
// (the image kit's drawn cells of tiling patterns): made by them, owned by
// the scanner.
class XPDFScannerKeep {
public:
    virtual ~XPDFScannerKeep() = default;
};

class XPDFScanner {
public:
    // The visibility threshold (single precision, compared with the double
    // opacities) and the size above which paths may be split, in points.
    static constexpr float kVisibleOpacity = 0.01f;
    static constexpr float kSplitThreshold = 5.0f;

    // Retains outputFolder and makes sure "<outputFolder>/tempMedia" exists.
    // cancelFlag (may be null) is the conversion's cancel flag, which
    // another thread may set while the page is scanned.
    XPDFScanner(XPDFScannerDelegate* delegate, QVString* outputFolder, const std::atomic<bool>* cancelFlag);
    ~XPDFScanner();
    XPDFScanner(const XPDFScanner&) = delete;
    XPDFScanner& operator=(const XPDFScanner&) = delete;

    // Interprets one page with this scanner as receiver: kXPDFScanNoPage
    // without a usable page, kXPDFScanDone when scanned (also when cancelled
    // on the way), kXPDFScanOutOfMemory, kXPDFScanFileError or
    // kXPDFScanOtherError when an exception ended the scan. Annotations are
    // drawn after the content when parseAnnots is true. With skipGraphics,
    // paths are still delivered but no images, pattern paths or shading
    // fills.
    int scanPageAtIndex(Page* page, int pageIndex, bool skipGraphics, bool parseAnnots);
    // Interprets the cell of a tiling pattern of doc with this scanner as
    // receiver: the pattern's content over its resources, in the pattern's
    // own space (the identity as the starting transformation; the cell's box
    // is not clipped here). With paintColor the fill and stroke colours start
    // as that colour, the one an uncoloured pattern paints with. Statuses as
    // scanPageAtIndex; kXPDFScanNoPage without a document or content.
    int scanTilingPatternCell(PDFDoc* doc, GfxTilingPattern* pattern, const GfxRGB* paintColor);
    // The document of the page (or cell) scanned last; null before a scan.
    PDFDoc* document() const { return m_doc; }
    // Why the last scan answered kXPDFScanPageLimit.
    const std::string& pageLimitFailure() const { return m_pageLimitFailure; }

    // Not owned; may be null (then images are not delivered).
    void setImageExporter(XPDFScannerImageExporter* exporter) { m_imageExporter = exporter; }
    // The per-font records of the document copy. Not owned. Without one
    // handed in, a page scan takes the table registered for the page's
    // document, else the scanner makes its own.
    void setFontExtensionTable(GfxFontExtensionTable* table) { m_fontTable = m_givenFontTable = table; }
    GfxFontExtensionTable* fontExtensionTable();
    // The font's name as the font mapping left it (the prepared PDF name, or
    // the standard name the font book gave); empty when the font was not
    // selected yet.
    std::string fontNameForFont(const GfxFont& font) const;

    // Callbacks of the interpreter, in content order.
    void xpdf_callBack_didBeginMarkedContent_ActualText(GfxStateExtension* state, Unicode* codes, int count);
    void xpdf_callBack_didEndMarkedContent_ActualText(GfxStateExtension* state);
    void xpdf_callBack_didScanFont(GfxStateExtension* state, GfxFont* font, float fontSize);
    void xpdf_callBack_didScanImage(GfxStateExtension* state, Object* ref, Stream* str, int width, int height,
                                    GfxImageColorMap* colorMap, int* maskColors, bool inlineImg,
                                    const char* name);
    void xpdf_callBack_didScanImageMask(GfxStateExtension* state, Object* ref, Stream* str, int width,
                                        int height, GfxImageColorMap* maskColorMap, bool invert,
                                        bool inlineImg, GfxRGB fillColor, const char* name);
    void xpdf_callBack_didScanImageMasked(GfxStateExtension* state, Object* ref, Stream* str, int width,
                                          int height, GfxImageColorMap* colorMap, Stream* maskStr,
                                          int maskWidth, int maskHeight, GfxImageColorMap* maskColorMap,
                                          bool maskInvert, const char* name);
    void xpdf_callBack_didScanImageMaskedSoft(GfxStateExtension* state, Object* ref, Stream* str, int width,
                                              int height, GfxImageColorMap* colorMap, Stream* maskStr,
                                              int maskWidth, int maskHeight, GfxImageColorMap* maskColorMap,
                                              double* matte, const char* name);
    void xpdf_callBack_didScanPath(GfxStateExtension* state, bool stroke, bool fill, bool eoFill);
    void xpdf_callBack_didScanPathPattern(GfxStateExtension* state, bool stroke, bool fill, bool eoFill,
                                          const char* name);
    void xpdf_callBack_didScanShadingFill(GfxStateExtension* state, GfxShading* shading, const char* nameKey);
    void xpdf_callBack_didScanText(GfxStateExtension* state, Unicode* codes, int count, double dx, double dy);

    int32_t pageIndex = 0;
    QVString* outputFolder = nullptr;  // retained
    QVString* mediaFolder = nullptr;   // owned
    const std::atomic<bool>* cancelFlag = nullptr;  // not owned
    bool skipGraphics = false;
    QVDictionary* imageCache = nullptr;  // owned; image identity -> XPDFXObjectImage
    QVDictionary* fontCache = nullptr;   // owned; prepared font name -> localized name
    XPDFScannerDelegate* delegate = nullptr;
    std::unique_ptr<XPDFScannerKeep> helperKeep;

    // The open ActualText span's code points; empty when no span is open.
    const std::vector<Unicode>& actualText() const { return m_actualText; }
    bool hasActualText() const { return m_actualTextOpen; }

private:
    std::string m_pageLimitFailure;
    // The cache key of an image use, or empty when the use is not cached
    // (inline images and images without an object of their own).
    static std::string imageIdentity(const Object* ref, bool inlineImg, const char* kind,
                                     const GfxRGB* fillColor);
    // The size in points an image is drawn at under the state's CTM.
    static void drawnSizeOf(GfxStateExtension* state, float* width, float* height);
    // The identity of an image of more than kXPDFFullSizeImageSamples
    // samples names the size it is drawn at too; others' stays as it is.
    static std::string identityAtDrawnSize(std::string identity, GfxStateExtension* state, int64_t samples);
    // Tells the exporter the size the image it is about to write is drawn at.
    void noteDrawnSize(GfxStateExtension* state);
    // Delivers the cached image, if any; true when it did.
    bool deliverCachedImage(GfxStateExtension* state, const std::string& identity);
    // Makes, caches (under identity, when not empty) and delivers the image.
    void deliverExportedImage(GfxStateExtension* state, QVString* path, const char* key,
                              const std::string& identity, float width, float height);

    XPDFScannerImageExporter* m_imageExporter = nullptr;
    GfxFontExtensionTable* m_fontTable = nullptr;
    GfxFontExtensionTable* m_givenFontTable = nullptr;
    std::unique_ptr<GfxFontExtensionTable> m_ownFontTable;
    XRef* m_xref = nullptr;  // the document of the page being scanned
    PDFDoc* m_doc = nullptr;
    // Takes the document's font records (unless some were handed in) and
    // runs one scan, turning the exceptions that end it into its status.
    template <typename Run>
    int runScan(PDFDoc* doc, Run run);

    bool m_actualTextOpen = false;
    std::vector<Unicode> m_actualText;
    // The span's text as UTF-8, encoded once; empty when it does not encode.
    std::string m_actualTextUTF8;
    bool m_actualTextDelivered = false;
};

// The font-name preparation of the font mapping: everything up to and
// including the first "+" goes, baseFontName (may be null) gets the rest, a
// last "-" followed by nothing or by digits only is cut off with what
// follows, every "*" is deleted and every "-" becomes a blank.
std::string XPDFScanner_PrepareFontName(const std::string& name, std::string* baseFontName);

// The abort check handed to the interpreter: 1 for a null scanner, 0 for a
// scanner without cancel flag, else 1 once the flag is set.
int XPDFScanner_Callback_isCancelled(void* data);

} // namespace qv
