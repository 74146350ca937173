// The formatting of a paragraph (WordprocessingML `pPr`) and the tab stops
// handed to its writer. Plain records, copied whole.
#pragma once

#include "word/QVDocxRunProperties.h"
#include "word/QVDocxSectionProperties.h"

#include <cstdint>

namespace qv {

class QVXMLFileWriter;

struct QVDocxTabStop {
    // "none" (not written) or "dot".
    char leader[16];
    // "left" or "right".
    char alignment[16];
    // Points from the left edge of the paragraph's layout box.
    float position;
};

// The values of QVDocxParagraphProperties::justification, and of the
// justification of tables (left, right or center only).
enum QVDocxJustification : int32_t {
    kQVDocxJustifyLeft = 0,
    kQVDocxJustifyRight = 1,
    kQVDocxJustifyCenter = 2,
    // Both edges: the blanks of every line but the last are widened.
    kQVDocxJustifyBoth = 3,
    // Both edges on every line, the last one too.
    kQVDocxJustifyDistribute = 4,
};

// Both and distribute: the lines reach both edges of the measure.
inline bool qv_justifiesBothEdges(int32_t justification)
{
    return justification == kQVDocxJustifyBoth || justification == kQVDocxJustifyDistribute;
}

struct QVDocxParagraphProperties {
    // Not written.
    char styleName[128];
    // Not written; the writer takes the paragraph mark's properties as an
    // argument.
    QVDocxRunProperties markRunProperties;
    // Points.
    float spaceBefore;
    float spaceAfter;
    float lineSpacing;
    // "auto" selects proportional spacing; any other text exact spacing.
    char lineRule[16];
    // The font size proportional spacing is measured against.
    float lineReferenceSize;
    float firstLineIndent;
    float leftIndent;
    float rightIndent;
    // A QVDocxJustification: 0 "left", 1 "right", 2 "center", 3 "both",
    // 4 "distribute".
    int32_t justification;
    int32_t outlineLevel;
    int32_t numberingLevel;
    // 0: no list.
    int32_t numberingId;

    // Everything zero, the mark's record cleared.
    QVDocxParagraphProperties& clear();
    // clear, then style "null", line spacing 12.0 "exact".
    QVDocxParagraphProperties& setDefaults();

    void setStyleName(const char* name);
    void setLineRule(const char* rule);

    // One `pPr` element, children in the schema's order: numbering, tabs,
    // auto-space switches, spacing, indents, justification, outline level,
    // the mark's `rPr` and, when the section record ends a section, its
    // `sectPr`. The tab array stays the caller's.
    void writeDocx(QVXMLFileWriter* writer, QVDocxRunProperties markProperties,
                   QVDocxSectionProperties sectionProperties, int32_t tabCount, const QVDocxTabStop* tabs,
                   bool suppressAutoSpaceDE, bool suppressAutoSpaceDN) const;
};

} // namespace qv
