// The shapes of a slide: text boxes (p:sp with a text body), pictures (p:pic)
// and freeforms (p:sp with custom geometry), with the records that place
// them. The page parsers make them; QVPPTXPage::writeSlideXML writes each
// one once, in paint order.
#pragma once

#include "foundation/QVGeometry.h"
#include "foundation/QVObject.h"

#include <cstdint>

namespace qv {

class QVArray;
class QVColor;
class QVPath;
class QVString;
class QVXMLFileWriter;

struct QVPPTXBodyProperty {
    char wrap[128];
    int32_t lIns;
    int32_t tIns;
    int32_t rIns;
    int32_t bIns;
    bool rtlCol;
    char anchor[128];
};

QVPPTXBodyProperty QVPPTXBodyPropertyDefault();

class QVPPTXShape : public QVObject {
public:
    QVPPTXShape();
    ~QVPPTXShape() override;
    const char* staticClassName() const override;
    const char* className() const override;

    // Keeps the writer and writes the shape's element.
    virtual void writeToXML(QVXMLFileWriter* writer);
    virtual void writeNvSpPr() {}
    virtual void writeSpPr() {}
    virtual void writeStyle() {}
    virtual void writeTxBody() {}

    int32_t index = 0; // written id is index + 2
    QVPPTXBodyProperty bodyProperty;
    QVXMLFileWriter* writer = nullptr; // retained
    QVArray* paragraphs = nullptr;     // QVPPTXParagraph

protected:
    void keepWriter(QVXMLFileWriter* newWriter);
    // p:cNvPr with the shape's id and "<kind> <id>" as its name.
    void writeNonVisualProperties(const char* kind, bool endTag);
};

// The box a text box covers: width × height on the slide, axis-aligned; x, y
// the corner where the first line begins on its top side.
class QVPPTXTextBoxInfo : public QVObject {
public:
    QVPPTXTextBoxInfo();
    ~QVPPTXTextBoxInfo() override;
    const char* staticClassName() const override;
    const char* className() const override;
    // Store copies (null clears).
    void setFillColor(const QVColor* color);
    void setStrokeColor(const QVColor* color);

    QVColor* fillColor = nullptr;
    QVColor* strokeColor = nullptr;
    float width = 0.0f;
    float height = 0.0f;
    float x = 0.0f;
    float y = 0.0f;
    float rotation = 0.0f;
};

class QVPPTXTextbox : public QVPPTXShape {
public:
    ~QVPPTXTextbox() override;
    const char* staticClassName() const override;
    const char* className() const override;
    void writeNvSpPr() override;
    void writeSpPr() override;
    void writeTxBody() override;

    QVPPTXTextBoxInfo* info = nullptr; // retained, may be null
};

class QVPPTXImageInfo : public QVObject {
public:
    // The transform maps the image's unit square into slide space.
    QVPPTXImageInfo(QVAffineTransform transform, float opacity);
    ~QVPPTXImageInfo() override;
    const char* staticClassName() const override;
    const char* className() const override;
    void setTransform(QVAffineTransform transform, float opacity);
    // Replaces the unrotated box.
    void setFrame(float x, float y, float width, float height);
    QVRect frame() const { return QVRect{{x, y}, {width, height}}; }

    QVString* name = nullptr; // owned, may be null
    int32_t pixelWidth = 0;
    int32_t pixelHeight = 0;
    float opacity = 1.0f;
    bool needsMerge = false;
    float rotation = 0.0f;
    bool flipH = false;
    bool flipV = false;
    float width = 0.0f;
    float height = 0.0f;
    float resolutionX = 72.0f;
    float resolutionY = 72.0f;
    float x = 0.0f;
    float y = 0.0f;
    QVPoint corners[4]{};
};

class QVPPTXPicture : public QVPPTXShape {
public:
    ~QVPPTXPicture() override;
    const char* staticClassName() const override;
    const char* className() const override;
    void writeToXML(QVXMLFileWriter* writer) override;
    void writeSpPr() override;
    virtual void writeNvPicPr();
    virtual void writeBlipFill();
    // Each retains the new value and releases the old one.
    void setRelationshipId(QVString* id);
    void setImagePath(QVString* path);
    void setImageInfo(QVPPTXImageInfo* info);

    QVString* relationshipId = nullptr;
    QVString* imagePath = nullptr;
    QVPPTXImageInfo* imageInfo = nullptr;
};

class QVPPTXFreeformInfo : public QVObject {
public:
    QVPPTXFreeformInfo();
    ~QVPPTXFreeformInfo() override;
    const char* staticClassName() const override;
    const char* className() const override;
    void setFrame(float newX, float newY, float newWidth, float newHeight);
    void setFillAlpha(float alpha) { fillAlpha = alpha; }
    void setStrokeAlpha(float alpha) { strokeAlpha = alpha; }
    // A copy of the colour; null stores opaque black.
    void setFillColor(const QVColor* color);
    void setStrokeColor(const QVColor* color);
    // Lengths in points; count 0 clears the pattern.
    void setDashPattern(const double* lengths, int32_t count, double phase);
    QVPoint origin() const { return QVPoint{x, y}; }
    const char* fillColorHex() const;
    const char* strokeColorHex() const;
    const char* lineCapName() const;

    bool hasFill = false;
    bool hasStroke = false;
    QVColor* fillColor = nullptr;
    QVColor* strokeColor = nullptr;
    float fillAlpha = 1.0f;
    float strokeAlpha = 1.0f;
    float lineWidth = 0.0f;
    QVArray* dashPattern = nullptr; // QVNumber doubles
    int32_t dashPhase = 0;
    int32_t lineCap = 0;
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    float opacity = 1.0f;
};

class QVPPTXFreeform : public QVPPTXShape {
public:
    ~QVPPTXFreeform() override;
    const char* staticClassName() const override;
    const char* className() const override;
    void writeNvSpPr() override;
    void writeSpPr() override;
    void writeStyle() override;
    void writeTxBody() override;
    void setPath(QVPath* newPath);
    void setInfo(QVPPTXFreeformInfo* newInfo);

    QVPath* path = nullptr;             // retained, may be null
    QVPPTXFreeformInfo* info = nullptr; // retained

private:
    void writeCustomGeometry();
    void writeOutline();
};

// The preset dash name of a pattern drawn at lineWidth: "solid" without
// one, else the preset whose lengths (in line widths) are the pattern's
// ("sysDot", "dash", "lgDashDotDot", ...), or null when it needs a custom
// dash.
const char* qv_pptxPresetDashName(const QVArray* pattern, float lineWidth);

} // namespace qv
