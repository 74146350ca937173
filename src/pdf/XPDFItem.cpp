/*
 * Gives the drawing items their life cycle: construction, copying, release of what they hold, and
 * a line of text for the log. Copies are built field by field on a default-constructed item, so a
 * field that is not named in copy() keeps its default there. Each object pointer an item holds
 * stands for one reference, taken by a constructor, a setter or copy() and given back in the
 * destructor. Both description() versions format their own text and pass it to describeWith(),
 * which puts indentation, class name and address in front.
 */
#include "pdf/XPDFItem.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "foundation/QVArray.h"
#include "foundation/QVColor.h"
#include "foundation/QVPath.h"
#include "foundation/QVString.h"

namespace qv {

namespace {

// Retains the new value before releasing the old one, so a field can be set to the object it
// already holds: a count of 1 goes to 2 and back to 1, where the other order would reach 0 first
// and destroy the object.
template <typename T>
void replaceRetained(T*& field, T* value)
{
    qv_retain(value);
    qv_release(field);
    field = value;
}

QVObject* copyOrNull(const QVObject* object)
{
    return object ? object->copy() : nullptr;
}

} // namespace

// --- XPDFItem ----------------------------------------------------------------

XPDFItem::XPDFItem() = default;

XPDFItem::~XPDFItem() = default;

QVObject* XPDFItem::copy() const
{
    auto* item = new XPDFItem();
    item->transform = transform;
    item->displayX = displayX;
    item->displayY = displayY;
    item->displayWidth = displayWidth;
    item->displayHeight = displayHeight;
    item->opacity = opacity;
    return item;
}

const char* XPDFItem::className() const
{
    return staticClassName();
}

const char* XPDFItem::staticClassName() const
{
    return "XPDFItem";
}

QVRect XPDFItem::displayFrame() const
{
    return QVRect{{displayX, displayY}, {displayWidth, displayHeight}};
}

const char* XPDFItem::describeWith(int indentLevel, const char* text)
{
    char* indent = qv_indentString(indentLevel);
    const char* indentText = indent ? indent : "";
    // The virtual call labels a shape XPDFShapePath although this method belongs to the base
    // class.
    const char* name = className();
    void* address = static_cast<void*>(this);
    // The first call only measures: it returns the length without the terminator, or a negative
    // number on failure, which leaves the result empty.
    const int size = std::snprintf(nullptr, 0, "%s<%s 0x%p>%s", indentText, name, address, text);
    std::string result(size > 0 ? static_cast<size_t>(size) : 0, '\0');
    if (size > 0)
        std::snprintf(result.data(), result.size() + 1, "%s<%s 0x%p>%s", indentText, name, address,
                      text);
    // Freed only now because indentText points into this buffer while the text is formatted.
    std::free(indent);
    return setDescriptionBuffer(result.c_str());
}

const char* XPDFItem::description(int indentLevel)
{
    if (!qv_isLogEnabled())
        return className();
    char text[256];
    std::snprintf(text, sizeof(text), "displayX: %f, displayY: %f, displayWidth: %f, displayHeight: %f",
                  displayX, displayY, displayWidth, displayHeight);
    return describeWith(indentLevel, text);
}

// --- XPDFImageFile -----------------------------------------------------------

XPDFImageFile::XPDFImageFile() = default;

XPDFImageFile::XPDFImageFile(const QVString* path)
{
    imagePath = path ? path->copy() : nullptr;
}

XPDFImageFile::~XPDFImageFile()
{
    qv_release(imagePath);
    qv_release(heldPicture);
    qv_release(userObject1);
    qv_release(userObject2);
}

QVObject* XPDFImageFile::copy() const
{
    auto* item = new XPDFImageFile();
    item->imagePath = imagePath ? imagePath->copy() : nullptr;
    // Shared, not copied: each of the two items holds its own reference and releases it when
    // destroyed.
    item->heldPicture = qv_retain(heldPicture);
    item->userObject1 = copyOrNull(userObject1);
    item->userObject2 = copyOrNull(userObject2);
    item->userValue1 = userValue1;
    item->userValue2 = userValue2;
    item->drawThroughTransform = drawThroughTransform;
    item->userFlag = userFlag;
    item->flipVertically = flipVertically;
    item->horizontalResolution = horizontalResolution;
    item->verticalResolution = verticalResolution;
    item->opacity = opacity;
    return item;
}

const char* XPDFImageFile::className() const
{
    return staticClassName();
}

const char* XPDFImageFile::staticClassName() const
{
    return "XPDFImageFile";
}

// --- XPDFShapePath -----------------------------------------------------------

XPDFShapePath::XPDFShapePath() = default;

XPDFShapePath::XPDFShapePath(QVPath* path)
{
    shapePath = qv_retain(path);
}

XPDFShapePath::~XPDFShapePath()
{
    qv_release(fillColor);
    qv_release(strokeColor);
    qv_release(shapePath);
    qv_release(clipPaths);
    qv_release(dashPattern);
}

QVObject* XPDFShapePath::copy() const
{
    auto* item = new XPDFShapePath();
    item->setShapePath(shapePath);
    item->setClipPaths(clipPaths);
    item->setDashPattern(dashPattern);
    // Without a pattern the phase stays at the new shape's 0.
    if (dashPattern)
        item->dashPhase = dashPhase;
    item->strokeweight = strokeweight;
    item->fillOpacity = fillOpacity;
    item->strokeOpacity = strokeOpacity;
    // The setters turn a null colour into a new one, so the copy has colour objects even where
    // this shape has none.
    item->setFillColor(fillColor);
    item->setStrokeColor(strokeColor);
    return item;
}

const char* XPDFShapePath::className() const
{
    return staticClassName();
}

const char* XPDFShapePath::staticClassName() const
{
    return "XPDFShapePath";
}

const char* XPDFShapePath::description(int indentLevel)
{
    if (!qv_isLogEnabled())
        return className();
    // Five very large floats could need more than 255 characters; snprintf then cuts the text
    // short and still terminates it.
    char text[256];
    std::snprintf(text, sizeof(text), "frame:(%f, %f, %f, %f), stroked:%d, filled:%d, strokeweight:%f",
                  displayX, displayY, displayWidth, displayHeight, stroked ? 1 : 0, filled ? 1 : 0,
                  strokeweight);
    return describeWith(indentLevel, text);
}

void XPDFShapePath::setFillColor(const QVColor* color)
{
    // The new colour is made before the old one is released, so the colour already held may be
    // passed in: it is still alive while it is copied.
    QVColor* fresh = color ? new QVColor(*color) : new QVColor();
    qv_release(fillColor);
    fillColor = fresh;
}

void XPDFShapePath::setStrokeColor(const QVColor* color)
{
    QVColor* fresh = color ? new QVColor(*color) : new QVColor();
    qv_release(strokeColor);
    strokeColor = fresh;
}

void XPDFShapePath::setShapePath(QVPath* path)
{
    replaceRetained(shapePath, path);
}

void XPDFShapePath::setClipPaths(QVArray* paths)
{
    replaceRetained(clipPaths, paths);
}

void XPDFShapePath::setDashPattern(QVArray* pattern)
{
    replaceRetained(dashPattern, pattern);
}

} // namespace qv
