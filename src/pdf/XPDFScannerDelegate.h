// What a page parser receives from the scanner: every text piece, image,
// path, pattern-painted path and shading fill of the page, in content order,
// with the graphics state in force.
//
// The state argument is our record (GfxStateExtension): its state() is
// Poppler's GfxState (colours, opacities, font, text state, CTM) and the
// record itself carries formFillOpacity, the clip paths, the text indices,
// isDrawingAnnots, objectName and formDepth (see GfxStateExtension.h).
//
// Ownership: the text and the paths are made for the call and released by
// the scanner when it returns; a delegate that keeps one retains it. An image
// belongs to the scanner's image cache until the next page scan or the
// scanner's destruction; retain it to keep it longer. The same image object
// is delivered again for every later use of that image on the page.
//
// Every callback has an empty default, so a delegate overrides only what it
// needs.
#pragma once

class GfxShading;

namespace qv {

class GfxStateExtension;
class QVPath;
class QVString;
class XPDFScanner;
class XPDFXObjectImage;

class XPDFScannerDelegate {
public:
    virtual ~XPDFScannerDelegate() = default;

    // One shown character (or the replacement text of an ActualText span) as
    // UTF-8; dx and dy are its advance in text space.
    virtual void didScanText(XPDFScanner* scanner, GfxStateExtension* state, QVString* text, float dx,
                             float dy)
    {
        (void)scanner, (void)state, (void)text, (void)dx, (void)dy;
    }
    virtual void didScanImage(XPDFScanner* scanner, GfxStateExtension* state, XPDFXObjectImage* image)
    {
        (void)scanner, (void)state, (void)image;
    }
    // A painted path in the PDF's default user space (its fill mode tells
    // even-odd from non-zero). Large axis-aligned paths may arrive as one call
    // per subpath.
    virtual void didScanPath(XPDFScanner* scanner, GfxStateExtension* state, QVPath* path, bool stroke,
                             bool fill, bool eoFill)
    {
        (void)scanner, (void)state, (void)path, (void)stroke, (void)fill, (void)eoFill;
    }
    // A path painted with a pattern (the state's fill or stroke pattern);
    // path may be null when it could not be converted.
    virtual void didScanPathPattern(XPDFScanner* scanner, GfxStateExtension* state, QVPath* path,
                                    bool stroke, bool fill, bool eoFill)
    {
        (void)scanner, (void)state, (void)path, (void)stroke, (void)fill, (void)eoFill;
    }
    // The result is not used by the scanner.
    virtual bool didScanShadingFill(XPDFScanner* scanner, GfxStateExtension* state, GfxShading* shading)
    {
        (void)scanner, (void)state, (void)shading;
        return false;
    }
};

} // namespace qv
