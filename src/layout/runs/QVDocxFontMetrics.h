// How the layout measures text: whether a font is installed and how wide a
// text is in it. The program asks the installed-font catalogue (fontconfig
// and FreeType); tests put a fixed set of metrics in its place so that the
// layout does not depend on the fonts of the machine.
#pragma once

#include <memory>

namespace qv {

class QVString;

class QVDocxFontMetrics {
public:
    virtual ~QVDocxFontMetrics() = default;
    // exactOnly limits the lookup to the catalogue's exact forms of the name.
    virtual bool isFontInstalled(const QVString* fontName, bool exactOnly) = 0;
    // Width in points of `text` set in the named font at `fontSize`, bold
    // adding weight; 0 when it cannot be measured.
    virtual float widthOfString(const QVString* fontName, float fontSize, bool bold, const QVString* text) = 0;
};

// The installed-font catalogue. A standard face this machine lacks but has
// a face of the same metrics for (Times New Roman, Arial, Courier New,
// Calibri, Cambria) counts as installed and is measured in that face.
class QVSystemFontMetrics : public QVDocxFontMetrics {
public:
    bool isFontInstalled(const QVString* fontName, bool exactOnly) override;
    float widthOfString(const QVString* fontName, float fontSize, bool bold, const QVString* text) override;
};

// The metrics the layout uses: the installed-font catalogue unless others
// were set. Set them before any conversion starts; null restores the
// catalogue.
std::shared_ptr<QVDocxFontMetrics> qv_docxFontMetrics();
void qv_setDocxFontMetrics(std::shared_ptr<QVDocxFontMetrics> metrics);

} // namespace qv
