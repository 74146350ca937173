// Text paths: one line of text drawn along a straight baseline at any
// angle, or mirrored, as a word-art shape (VML shape type 136). The content
// parser collects text that is neither horizontal nor turned by a quarter
// into them. Written as "[…]" in the text output.
#pragma once

#include "layout/sections/QVDocxRunTextBox.h"
#include "word/QVDocxRunProperties.h"

#include <cstdint>

namespace qv {

class QVString;

class QVDocxTextPathInfo : public QVDocxShapeStyleInfo {
public:
    QVDocxTextPathInfo();
    // Every field but filled and stroked, which are false in the copy; the
    // colours and the dash array shared.
    QVObject* copy() const override;
    const char* className() const override;
    const char* staticClassName() const override;

    bool flipX = false;
    bool flipY = false;
    // The character properties of the path's text (the shape's font).
    QVDocxRunProperties runProperties{};
};

class QVDocxRunTextPath : public QVDocxRunPict {
public:
    QVDocxRunTextPath();
    ~QVDocxRunTextPath() override;
    // Run properties, a copy of the text and of the info.
    QVObject* copy() const override;
    const char* className() const override;
    const char* staticClassName() const override;

    // Each text path's pict also defines the text-path shape type it refers
    // to (readers draw no text without it): the pages are written apart, so
    // no page knows whether another defined it first.
    //
    // When the font of the info's run properties is not installed but the
    // alternative is, the alternative takes its place there (and the text
    // is set in capitals when caps is on); the run's own properties, which
    // the Word run is written with, keep the first font.
    void prepareForOutput(int32_t outputKind) override;
    void writeDocx(QVXMLFileWriter* writer) const override;
    void writeText(QVTextFileWriter* writer, int level) const override;
    // A "textpath" element with the text (nothing in the flowing layout).
    void writeHTML(QVHTMLFileWriter* writer, int level) const override;
    QVRect pictFrame() const override;
    QVDocxRunPictInfo* pictInfo() const override { return info; }

    QVDocxTextPathInfo* info = nullptr; // owned
    QVString* text = nullptr;           // owned, UTF-8
    // The page's position in the document, which keeps the shape's id
    // unique among the pages.
    int32_t pageOrder = 0;
};

} // namespace qv
