// Images of the page as the scanner hands them on: already written to an
// image file in the media folder, with their name and placement. Made only by
// the scanner; one XPDFXObjectImage per image name and page, shared by every
// use of the image on that page.
//
// Ownership follows QVObject: a new object has retain count 1 and belongs to
// its creator.
#pragma once

#include "foundation/QVGeometry.h"
#include "foundation/QVObject.h"

namespace qv {

class QVString;

class XPDFXObject : public QVObject {
public:
    static constexpr int kNameSize = 256;

    // Empty name, identity transform.
    XPDFXObject();
    // Clears the name.
    ~XPDFXObject() override;

    // As the object model's base copy: a new, empty object of the class
    // (name and transform are not carried over).
    QVObject* copy() const override;
    const char* className() const override;
    const char* staticClassName() const override;

    // Sets name, cut to 255 bytes.
    void setName(const char* text);

    char name[kNameSize] = {};
    QVAffineTransform transform = QVAffineTransformIdentity;
};

class XPDFXObjectImage : public XPDFXObject {
public:
    XPDFXObjectImage();
    // Releases imagePath.
    ~XPDFXObjectImage() override;

    QVObject* copy() const override;
    const char* className() const override;
    const char* staticClassName() const override;

    // Retains the new path and releases the old one.
    void setImagePath(QVString* path);

    float width = 0;   // size in samples, as the PDF gives it
    float height = 0;
    QVString* imagePath = nullptr;  // retained; the file in the media folder
};

} // namespace qv
