// The font name every output format writes for a PDF font: Word and HTML
// runs, Excel styles and rich-text runs, PowerPoint typefaces. A reader
// finds the face by this name, so it is the name of an installed face, never
// the PDF's subset name ("CAAAAA+LiberationSerif"), which no machine has.
//
// Two steps: the face a font maps to (once per font), then the name written
// for text in that face, with the style words cut out that the document
// says by its own bold and italic flags.
#pragma once

#include <cstddef>
#include <string>

class GfxFont;

namespace qv {

class GfxFontExtension;

struct QVOutputFontNames {
    // The installed face the font mapping chose; else the PDF's name without
    // its subset tag; else "Arial".
    std::string face;
    // The PDF's own name as the file gives it (subset tag included), "" when
    // it has none.
    std::string pdfName;
    // What the face's name and the PDF's name (without the tag) say of the
    // style.
    bool bold = false;
    bool italic = false;
};

// The names of the font; the extension (may be null) holds the mapping's
// answer. Any thread.
QVOutputFontNames qv_outputFontNames(const ::GfxFont& font, const GfxFontExtension* extension);

// The name without a leading subset tag (six capital letters and "+").
std::string qv_fontNameWithoutSubsetTag(const std::string& name);

// Cuts the style words out of a NUL-terminated face name in place: those of
// a regular style always, those of a bold or an italic style when the text
// is set bold or italic.
void qv_cutFontStyleWords(char* name, bool bold, bool italic);

// The name written for text in the face: the face with its style words cut
// as qv_cutFontStyleWords does.
std::string qv_outputFontName(const std::string& face, bool bold, bool italic);

} // namespace qv
