#include "word/QVDocxRunProperties.h"

#include "convert/QVOutputFontName.h"
#include "foundation/QVXMLFileWriter.h"
#include "word/QVDocxNamespaces.h"
#include "word/QVDocxTextField.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_set>

namespace qv {

namespace {

// The working buffer of the written font name.
constexpr size_t kWorkingNameBytes = 1024;
// Sub- and superscripts are never written smaller than this (points).
constexpr float kMinScriptSize = 8.0f;
// Character spacing: the largest magnitude WordprocessingML accepts.
constexpr float kSpacingUnitsPerPoint = QVDocxRunProperties::kSpacingUnitsPerPoint;
constexpr float kMaxSpacingUnits = 1585.0f;
// Highlight colours match within this on every component.
constexpr int32_t kHighlightTolerance = 5;

struct HighlightEntry {
    const char* name;
    int32_t red, green, blue;
};

const HighlightEntry kHighlights[] = {
    {"red", 255, 0, 0},          {"green", 0, 255, 0},        {"blue", 0, 0, 255},
    {"black", 0, 0, 0},          {"white", 255, 255, 255},    {"yellow", 255, 255, 0},
    {"cyan", 0, 255, 255},       {"magenta", 255, 0, 255},    {"lightGray", 211, 211, 211},
    {"darkGray", 169, 169, 169}, {"darkYellow", 139, 139, 0}, {"darkCyan", 0, 139, 139},
    {"darkMagenta", 139, 0, 139}, {"darkRed", 139, 0, 0},     {"darkGreen", 0, 100, 0},
    {"darkBlue", 0, 0, 139},
};

const char* underlineName(int32_t kind)
{
    switch (kind) {
    case 1: return "single";
    case 2: return "double";
    case 4: return "dotted";
    case 6: return "dash";
    // Other kinds are drawn as a plain line: "normal" is no underline value
    // of the schema and office suites refuse the document for it.
    default: return "single";
    }
}

const char* vertAlignName(int32_t kind)
{
    switch (kind) {
    case 1: return "superscript";
    case 2: return "subscript";
    default: return "baseline";
    }
}

// The font names of every record of the process, each kept once for the
// process's life: a name is stored once whatever the number of runs,
// records and pages that carry it.
class FontNameTable {
public:
    static const char* intern(const char* bounded)
    {
        static FontNameTable* table = new FontNameTable();
        std::lock_guard<std::mutex> lock(table->m_mutex);
        return table->m_names.emplace(bounded).first->c_str();
    }

private:
    std::mutex m_mutex;
    // Node-based: a stored name never moves.
    std::unordered_set<std::string> m_names;
};

} // namespace

void QVDocxFontName::set(const char* name)
{
    char bounded[QVDocxRunProperties::kFontNameBytes];
    if (qv_copyTextField(bounded, name) == 0) {
        m_text = nullptr;
        return;
    }
    // Most names set are the one set last on this thread (a font's runs).
    thread_local const char* last = nullptr;
    if (!last || std::strcmp(last, bounded) != 0)
        last = FontNameTable::intern(bounded);
    m_text = last;
}

QVDocxRunProperties& QVDocxRunProperties::clear()
{
    std::memset(this, 0, sizeof *this);
    size = 8.0f;
    sizeCs = 8.0f;
    return *this;
}

QVDocxRunProperties& QVDocxRunProperties::setDefaults()
{
    clear();
    setLanguage("en-US");
    for (int32_t slot : {0, 1, 2, 3, 8})
        setFontName(slot, "Times New Roman");
    size = 12.0f;
    color = {0, 0, 0, 255};
    highlightColor = {0, 0, 0, 255};
    scale = 100.0f;
    return *this;
}

void QVDocxRunProperties::setLanguage(const char* tag)
{
    qv_copyTextField(lang, tag);
}

void QVDocxRunProperties::setFontName(int32_t slot, const char* name)
{
    if (slot >= 0 && slot < kFontSlots)
        fontNames[slot].set(name);
}

void QVDocxRunProperties::setFontName(int32_t slot, QVDocxFontName name)
{
    if (slot >= 0 && slot < kFontSlots)
        fontNames[slot] = name;
}

const char* qv_wmlHighlightName(int32_t red, int32_t green, int32_t blue, int32_t alpha)
{
    for (const HighlightEntry& entry : kHighlights) {
        if (std::abs(entry.red - red) < kHighlightTolerance && std::abs(entry.green - green) < kHighlightTolerance &&
            std::abs(entry.blue - blue) < kHighlightTolerance && std::abs(255 - alpha) < kHighlightTolerance)
            return entry.name;
    }
    return nullptr;
}

void qv_docxRunFontName(const QVDocxRunProperties& properties, char* out, unsigned outSize)
{
    if (!out || outSize == 0)
        return;
    // Runs one after another mostly share their font: the name last made on
    // this thread is kept with the slot and styles it was made from.
    struct MadeName {
        bool made = false;
        QVDocxFontName slot{};
        bool bold = false;
        bool italic = false;
        char name[kWorkingNameBytes];
    };
    thread_local MadeName last;
    if (!last.made || last.bold != properties.bold || last.italic != properties.italic ||
        !(last.slot == properties.fontNames[0])) {
        last.slot = properties.fontNames[0];
        last.bold = properties.bold;
        last.italic = properties.italic;
        last.made = true;
        char* name = last.name;
        if (!properties.fontNames[0].empty()) {
            qv_copyTextField(name, kWorkingNameBytes, properties.fontNames[0]);
        } else if (properties.bold && properties.italic) {
            qv_copyTextField(name, kWorkingNameBytes, "Arial Bold Italic");
        } else if (properties.bold) {
            qv_copyTextField(name, kWorkingNameBytes, "Arial Bold");
        } else if (properties.italic) {
            qv_copyTextField(name, kWorkingNameBytes, "Arial Italic");
        } else {
            qv_copyTextField(name, kWorkingNameBytes, "Arial");
        }
        qv_cutFontStyleWords(name, properties.bold, properties.italic);
    }
    qv_copyTextField(out, outSize, last.name);
}

namespace {

// What writeDocx writes of a record: the text of each element's values, an
// empty text for an element left out. Records written alike have equal
// forms.
struct WrittenForm {
    std::string font;
    bool bold = false;
    bool italic = false;
    bool strike = false;
    bool hidden = false;
    std::string color;
    std::string spacing;
    std::string scale;
    std::string size;
    std::string highlight;
    std::string underline;
    std::string shading;
    std::string vertAlign;

    bool operator==(const WrittenForm& other) const
    {
        return font == other.font && bold == other.bold && italic == other.italic && strike == other.strike &&
               hidden == other.hidden && color == other.color && spacing == other.spacing &&
               scale == other.scale && size == other.size && highlight == other.highlight &&
               underline == other.underline && shading == other.shading && vertAlign == other.vertAlign;
    }
};

std::string wholeNumber(double value)
{
    char text[QVXMLFileWriter::kWholeNumberBytes];
    const size_t length = QVXMLFileWriter::formatWholeNumber(value, text, sizeof text);
    return std::string(text, length);
}

// The spacing as written, in its units.
float spacingUnits(float spacing)
{
    float t = spacing * kSpacingUnitsPerPoint;
    t = t >= 0.0f ? std::round(t) : std::floor(t);
    return std::clamp(t, -kMaxSpacingUnits, kMaxSpacingUnits);
}

// The spacing's value as written; empty for none.
std::string writtenSpacing(const QVDocxRunProperties& p)
{
    return p.spacing != 0.0f ? wholeNumber(static_cast<double>(spacingUnits(p.spacing))) : std::string();
}

WrittenForm writtenForm(const QVDocxRunProperties& p)
{
    WrittenForm form;
    char name[kWorkingNameBytes];
    qv_docxRunFontName(p, name, sizeof name);
    form.font = name;
    form.bold = p.bold;
    form.italic = p.italic;
    form.strike = p.strike > 0;
    form.hidden = p.hidden;
    char hex[7];
    qv_docxColorHex(p.color, hex);
    form.color = hex;
    form.spacing = writtenSpacing(p);
    if (p.scale != 100.0f)
        form.scale = wholeNumber(static_cast<double>(p.scale));
    float s = p.size;
    if (p.vertAlign > 0)
        s = std::max(kMinScriptSize, s);
    form.size = wholeNumber(2.0 * s);
    // A background colour: a named highlight when one matches, otherwise
    // shading.
    if (p.highlighted) {
        const char* highlightName = qv_wmlHighlightName(p.highlightColor.red, p.highlightColor.green,
                                                        p.highlightColor.blue, p.highlightColor.alpha);
        if (highlightName && *highlightName) {
            form.highlight = highlightName;
        } else {
            char fill[7];
            qv_docxColorHex(p.highlightColor, fill);
            form.shading = fill;
        }
    }
    if (p.underline > 0)
        form.underline = underlineName(p.underline);
    if (p.vertAlign > 0)
        form.vertAlign = vertAlignName(p.vertAlign);
    return form;
}

bool sameColor(const QVDocxColor& a, const QVDocxColor& b)
{
    return a.red == b.red && a.green == b.green && a.blue == b.blue && a.alpha == b.alpha;
}

// Records alike in every field their written form is made of, the spacing
// as it is written: the words of a line mostly are, and need no written form
// to compare.
bool sameWrittenFields(const QVDocxRunProperties& a, const QVDocxRunProperties& b)
{
    const bool sameSpacing =
        a.spacing == b.spacing || (a.spacing != 0.0f && b.spacing != 0.0f && spacingUnits(a.spacing) == spacingUnits(b.spacing));
    return a.fontNames[0] == b.fontNames[0] && a.bold == b.bold && a.italic == b.italic && a.strike == b.strike &&
           a.hidden == b.hidden && sameColor(a.color, b.color) && sameSpacing && a.scale == b.scale &&
           a.size == b.size && a.vertAlign == b.vertAlign && a.highlighted == b.highlighted &&
           sameColor(a.highlightColor, b.highlightColor) && a.underline == b.underline;
}

} // namespace

bool QVDocxRunProperties::writesAlike(const QVDocxRunProperties& other) const
{
    if (sameWrittenFields(*this, other))
        return true;
    // Words of a line mostly differ in what stands in the form as it is.
    if (bold != other.bold || italic != other.italic || (strike > 0) != (other.strike > 0) || hidden != other.hidden ||
        writtenSpacing(*this) != writtenSpacing(other))
        return false;
    return writtenForm(*this) == writtenForm(other);
}

// The children come in the order of the schema's run properties (rFonts,
// b, bCs, i, strike, noProof, color, spacing, w, sz, szCs, highlight, u,
// shd, vertAlign); Word rejects a document whose rPr is out of order.
void QVDocxRunProperties::writeDocx(QVXMLFileWriter* writer) const
{
    if (!writer)
        return;
    const char* w = qv_nsWordprocessingML();
    const WrittenForm form = writtenForm(*this);
    writer->startElementNS(w, "rPr");

    writer->startElementNS(w, "rFonts");
    writer->writeAttributeNS(w, "ascii", form.font.c_str());
    writer->writeAttributeNS(w, "hAnsi", form.font.c_str());
    writer->writeAttributeNS(w, "cs", form.font.c_str());
    writer->writeAttributeNS(w, "eastAsia", form.font.c_str());
    writer->endElement();

    if (form.bold) {
        writer->startElementNS(w, "b");
        writer->endElement();
        writer->startElementNS(w, "bCs");
        writer->endElement();
    }
    if (form.italic) {
        writer->startElementNS(w, "i");
        writer->endElement();
    }
    if (form.strike) {
        writer->startElementNS(w, "strike");
        writer->writeAttributeNS(w, "val", "true");
        writer->endElement();
    }
    writer->startElementNS(w, "noProof");
    writer->endElement();
    if (form.hidden) {
        writer->startElementNS(w, "vanish");
        writer->endElement();
    }

    writer->startElementNS(w, "color");
    writer->writeAttributeNS(w, "val", form.color.c_str());
    writer->endElement();

    if (!form.spacing.empty()) {
        writer->startElementNS(w, "spacing");
        writer->writeAttributeNS(w, "val", form.spacing.c_str());
        writer->endElement();
    }
    if (!form.scale.empty()) {
        writer->startElementNS(w, "w");
        writer->writeAttributeNS(w, "val", form.scale.c_str());
        writer->endElement();
    }

    writer->startElementNS(w, "sz");
    writer->writeAttributeNS(w, "val", form.size.c_str());
    writer->endElement();
    writer->startElementNS(w, "szCs");
    writer->writeAttributeNS(w, "val", form.size.c_str());
    writer->endElement();

    // The shading of a colour no highlight names comes after the underline,
    // as the schema orders them.
    if (!form.highlight.empty()) {
        writer->startElementNS(w, "highlight");
        writer->writeAttributeNS(w, "val", form.highlight.c_str());
        writer->endElement();
    }
    if (!form.underline.empty()) {
        writer->startElementNS(w, "u");
        writer->writeAttributeNS(w, "val", form.underline.c_str());
        writer->writeAttributeNS(w, "color", form.color.c_str());
        writer->endElement();
    }
    if (!form.shading.empty()) {
        writer->startElementNS(w, "shd");
        writer->writeAttributeNS(w, "fill", form.shading.c_str());
        writer->writeAttributeNS(w, "color", "auto");
        writer->writeAttributeNS(w, "val", "clear");
        writer->endElement();
    }
    if (!form.vertAlign.empty()) {
        writer->startElementNS(w, "vertAlign");
        writer->writeAttributeNS(w, "val", form.vertAlign.c_str());
        writer->endElement();
    }
    writer->endElement();
}

} // namespace qv
