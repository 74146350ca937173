/*
 * Lifetime and naming code for the scanner's image objects: the name lives in a fixed, zero-filled
 * buffer inside the object, and an image adds a reference-counted path string.
 */
#include "pdf/XPDFXObject.h"

#include <cstring>

#include "foundation/QVString.h"

namespace qv {

XPDFXObject::XPDFXObject() = default;

XPDFXObject::~XPDFXObject()
{
    std::memset(name, 0, sizeof(name));
}

QVObject* XPDFXObject::copy() const
{
    return new XPDFXObject();
}

const char* XPDFXObject::className() const
{
    return staticClassName();
}

const char* XPDFXObject::staticClassName() const
{
    return "XPDFXObject";
}

void XPDFXObject::setName(const char* text)
{
    // Zeroing the whole buffer first supplies the terminator, which memcpy does not bring; a null
    // text leaves the name empty.
    std::memset(name, 0, sizeof(name));
    if (text)
        std::memcpy(name, text, strnlen(text, sizeof(name) - 1));
}

XPDFXObjectImage::XPDFXObjectImage() = default;

XPDFXObjectImage::~XPDFXObjectImage()
{
    qv_release(imagePath);
    imagePath = nullptr;
}

QVObject* XPDFXObjectImage::copy() const
{
    return new XPDFXObjectImage();
}

const char* XPDFXObjectImage::className() const
{
    return staticClassName();
}

const char* XPDFXObjectImage::staticClassName() const
{
    return "XPDFXObjectImage";
}

void XPDFXObjectImage::setImagePath(QVString* path)
{
    // Retaining first keeps the string alive when path is already imagePath.
    qv_retain(path);
    qv_release(imagePath);
    imagePath = path;
}

} // namespace qv
