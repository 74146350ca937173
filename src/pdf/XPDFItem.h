// Placed drawing items: an image file (XPDFImageFile) or a vector shape
// (XPDFShapePath) with its transform, display frame and opacity. The Word
// exporter's drawing code builds them; the image kit draws them when it
// merges several items into one picture.
//
// Ownership follows QVObject: a new item has retain count 1 and belongs to its
// creator; copy() gives a new owned item. Items own or retain everything they
// point to and let go of it in their destructors.
#pragma once

#include <cstdint>

#include "foundation/QVGeometry.h"
#include "foundation/QVObject.h"

namespace qv {

class QVArray;
class QVColor;
class QVPath;
class QVString;

class XPDFItem : public QVObject {
public:
    // Identity transform, zero frame, opacity 1.
    XPDFItem();
    ~XPDFItem() override;

    // Same transform, display frame and opacity.
    QVObject* copy() const override;
    const char* className() const override;
    const char* staticClassName() const override;
    // The class name while logging is off; otherwise the class, address and
    // display frame, indented by level.
    const char* description(int indentLevel) override;

    // {displayX, displayY, displayWidth, displayHeight}.
    QVRect displayFrame() const;

    QVAffineTransform transform = QVAffineTransformIdentity;
    float displayWidth = 0;
    float displayHeight = 0;
    float displayX = 0;
    float displayY = 0;
    float opacity = 1.0f;

protected:
    // description() with the item's own text after the class and address.
    const char* describeWith(int indentLevel, const char* text);
};

class XPDFImageFile : public XPDFItem {
public:
    // No image path, both resolutions 72.
    XPDFImageFile();
    // As the default constructor, with imagePath a copy of the given path.
    explicit XPDFImageFile(const QVString* path);
    ~XPDFImageFile() override;

    // A new item with the image path and the two objects copied, the held
    // picture shared, and the values, flags, resolutions and opacity carried
    // over; transform and
    // display frame are those of a new item.
    QVObject* copy() const override;
    const char* className() const override;
    const char* staticClassName() const override;

    QVString* imagePath = nullptr;  // owned
    // The image's pixels when they are held in memory instead of in the file
    // at imagePath (the image kit's XPDFHeldPicture); retained.
    QVObject* heldPicture = nullptr;
    // Two objects the Word exporter's drawing code attaches; retained.
    QVObject* userObject1 = nullptr;
    QVObject* userObject2 = nullptr;
    // Two values the drawing code carries along.
    int32_t userValue1 = 0;
    int32_t userValue2 = 0;
    // Not 0: the image kit draws the image through `transform` into the unit
    // square; 0: into the display frame.
    float drawThroughTransform = 0;
    bool userFlag = false;
    // The image kit flips the image vertically before drawing it.
    bool flipVertically = false;
    double horizontalResolution = 72.0;
    double verticalResolution = 72.0;
};

class XPDFShapePath : public XPDFItem {
public:
    // No colours, path, clip paths or dash pattern; opacities 1; neither
    // filled nor stroked; stroke weight 0.1.
    XPDFShapePath();
    // As the default constructor, with the path retained as shapePath.
    explicit XPDFShapePath(QVPath* path);
    ~XPDFShapePath() override;

    // A new shape sharing path, clip paths and dash pattern (retained), with
    // copies of the colours (opaque black for a missing one), the stroke
    // weight and both opacities; transform, display frame, opacity, filled,
    // stroked and userValue are those of a new shape.
    QVObject* copy() const override;
    const char* className() const override;
    const char* staticClassName() const override;
    const char* description(int indentLevel) override;

    // A copy of color, or opaque black for null; the colour held before is
    // released.
    void setFillColor(const QVColor* color);
    void setStrokeColor(const QVColor* color);
    // Retain the new object and release the old one.
    void setShapePath(QVPath* path);
    void setClipPaths(QVArray* paths);
    void setDashPattern(QVArray* pattern);

    QVColor* fillColor = nullptr;    // owned
    QVColor* strokeColor = nullptr;  // owned
    QVPath* shapePath = nullptr;     // retained
    QVArray* clipPaths = nullptr;    // retained, of QVPath
    float fillOpacity = 1.0f;
    float strokeOpacity = 1.0f;
    bool filled = false;
    bool stroked = false;
    float strokeweight = 0.1f;
    int32_t userValue = 0;
    // Dash lengths (QVNumber), retained; the image kit uses at most 64.
    QVArray* dashPattern = nullptr;
    double dashPhase = 0;  // kept with the dash pattern
};

} // namespace qv
