// The formatting of a run (WordprocessingML `rPr`): a plain record, copied
// whole wherever a run goes.
#pragma once

#include "word/QVDocxBorders.h"

#include <cstdint>

namespace qv {

class QVXMLFileWriter;

// The values of QVDocxRunProperties::vertAlign.
enum QVDocxVerticalPosition : int32_t {
    kQVDocxBaseline = 0,
    kQVDocxSuperscript = 1,
    kQVDocxSubscript = 2,
};

// One font-name slot of a run record: a name of at most
// QVDocxRunProperties::kFontNameBytes - 1 bytes, held in the process's table
// of font names (a document uses a few dozen), so that a record, copied whole
// wherever a run goes, copies a pointer per slot and not the name. Reads as
// the NUL-terminated name; a zeroed slot is empty. Equal names share one
// entry, so two slots hold the same name exactly when their bytes are equal.
class QVDocxFontName {
public:
    const char* c_str() const { return m_text ? m_text : ""; }
    operator const char*() const { return c_str(); }
    bool empty() const { return m_text == nullptr; }
    bool operator==(const QVDocxFontName& other) const { return m_text == other.m_text; }

    // A bounded copy of name (null counts as empty; see qv_copyTextField).
    void set(const char* name);

private:
    const char* m_text;
};

struct QVDocxRunProperties {
    static constexpr int32_t kFontSlots = 9;
    static constexpr int32_t kFontNameBytes = 128;
    // The units `spacing` is written in per point: a little under Word's
    // twentieths, so that spacing fitted to a line's width leaves a reader
    // a hundredth of slack before the line wraps.
    static constexpr float kSpacingUnitsPerPoint = 19.8125f;
    // Word's own units of spacing per point.
    static constexpr float kWordSpacingUnitsPerPoint = 20.0f;

    // Language tag; not written by writeDocx.
    char lang[16];
    // Slots 0-3 and 8: the run's font; 4-7 its alternative name. Only slot
    // 0 is written.
    QVDocxFontName fontNames[kFontSlots];
    bool bold;
    bool italic;
    // The font carries the serif flag; not written.
    bool serif;
    // The font is of fixed pitch; not written.
    bool fixedPitch;
    // The text shows in capitals; not written.
    bool caps;
    // Points.
    float size;
    // Complex-script size; not written (the writer uses size for both).
    float sizeCs;
    QVDocxColor color;
    bool highlighted;
    QVDocxColor highlightColor;
    // Extra space between characters in points.
    float spacing;
    // Horizontal scale in percent.
    float scale;
    // 1 single, 2 double, 4 dotted, 6 dash, other positive values "normal".
    int32_t underline;
    // Strike-through when greater than 0.
    int32_t strike;
    // A QVDocxVerticalPosition: 0 baseline, 1 superscript, 2 subscript.
    int32_t vertAlign;
    // Hidden text (`vanish`): text the PDF paints invisibly, such as a
    // scan's searchable layer, kept for the text but not shown.
    bool hidden;

    // Empty texts, both sizes 8.0, every colour component and other field 0.
    QVDocxRunProperties& clear();
    // clear, then "en-US", "Times New Roman" in slots 0-3 and 8, size 12.0,
    // opaque black text and highlight colours, scale 100.0.
    QVDocxRunProperties& setDefaults();

    // Bounded copies of names read from a PDF (see qv_copyTextField).
    void setLanguage(const char* tag);
    void setFontName(int32_t slot, const char* name);
    void setFontName(int32_t slot, QVDocxFontName name);

    // One `rPr` element, children in the schema's order.
    void writeDocx(QVXMLFileWriter* writer) const;
    // Whether writeDocx writes this record and `other` byte for byte alike.
    bool writesAlike(const QVDocxRunProperties& other) const;
};

// The name of the highlight colour within 5 of (red, green, blue, alpha) on
// every component, or null.
const char* qv_wmlHighlightName(int32_t red, int32_t green, int32_t blue, int32_t alpha);

// The font name writeDocx puts into rFonts: slot 0 (or an Arial face for an
// empty slot) with the style words of the record's bold and italic cut out.
// Written into out (outSize bytes, NUL-terminated).
void qv_docxRunFontName(const QVDocxRunProperties& properties, char* out, unsigned outSize);

} // namespace qv
