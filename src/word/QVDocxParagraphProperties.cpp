/*
 * Turns one paragraph's record of lengths in points and choices held as text or numbers into a
 * single `pPr` element on the caller's XML writer. A record starts from clear or setDefaults, its
 * fields are then filled in, and writeDocx reads them without changing them. The mark's run
 * properties, the section record and the tab stops come in as arguments and are written inside the
 * same element. Lengths leave as twentieths of a point, except proportional line spacing, which is
 * a ratio to a font size.
 */
#include "word/QVDocxParagraphProperties.h"

#include "convert/QVExporterShared.h"
#include "foundation/QVXMLFileWriter.h"
#include "word/QVDocxNamespaces.h"
#include "word/QVDocxTextField.h"

#include <cmath>
#include <cstring>

namespace qv {

namespace {

constexpr double kTwipsPerPoint = 20.0;
// Proportional line spacing is given in 240ths of a line.
constexpr double kAutoLineUnits = 240.0;

// A length in twentieths of a point rounded to the nearest whole number,
// halves away from zero.
double roundedTwips(float points)
{
    // For example 0.33 points gives 6.6 and so 7, and -0.125 points gives -2.5 and so -3.
    return std::round(points * kTwipsPerPoint);
}

} // namespace

QVDocxParagraphProperties& QVDocxParagraphProperties::clear()
{
    // Zeroing raw bytes works only while every member is plain data; a member that owns memory
    // would be corrupted here. The mark's own clear has to follow, since the fill would wipe
    // whatever it sets.
    std::memset(this, 0, sizeof *this);
    markRunProperties.clear();
    return *this;
}

QVDocxParagraphProperties& QVDocxParagraphProperties::setDefaults()
{
    // Has to come first, as it wipes the fields set below. The reference size stays zero, so
    // choosing "auto" later has no effect until that size is set too.
    clear();
    setStyleName("null");
    lineSpacing = 12.0f;
    setLineRule("exact");
    return *this;
}

void QVDocxParagraphProperties::setStyleName(const char* name)
{
    qv_copyTextField(styleName, name);
}

void QVDocxParagraphProperties::setLineRule(const char* rule)
{
    qv_copyTextField(lineRule, rule);
}

void QVDocxParagraphProperties::writeDocx(QVXMLFileWriter* writer, QVDocxRunProperties markProperties,
                                          QVDocxSectionProperties sectionProperties, int32_t tabCount,
                                          const QVDocxTabStop* tabs, bool suppressAutoSpaceDE,
                                          bool suppressAutoSpaceDN) const
{
    if (!writer)
        return;
    const char* w = qv_nsWordprocessingML();
    writer->startElementNS(w, "pPr");

    // A zero or negative id writes no `numPr`, whatever the level holds.
    if (numberingId > 0) {
        writer->startElementNS(w, "numPr");
        writer->startElementNS(w, "ilvl");
        writer->writeAttributeNSFormat(w, "val", "%d", numberingLevel);
        writer->endElement();
        writer->startElementNS(w, "numId");
        writer->writeAttributeNSFormat(w, "val", "%d", numberingId);
        writer->endElement();
        writer->endElement();
    }
    if (tabCount > 0 && tabs) {
        writer->startElementNS(w, "tabs");
        for (int32_t i = 0; i < tabCount; ++i) {
            // One byte longer than the field, so a text that fills all 16 bytes still gets its
            // terminator.
            char alignment[sizeof tabs[i].alignment + 1];
            const size_t length = qv_textFieldLength(tabs[i].alignment, sizeof tabs[i].alignment);
            std::memcpy(alignment, tabs[i].alignment, length);
            alignment[length] = '\0';
            char leader[sizeof tabs[i].leader + 1];
            const size_t leaderLength = qv_textFieldLength(tabs[i].leader, sizeof tabs[i].leader);
            std::memcpy(leader, tabs[i].leader, leaderLength);
            leader[leaderLength] = '\0';
            writer->startElementNS(w, "tab");
            writer->writeAttributeNS(w, "val", alignment);
            if (leaderLength > 0 && std::strcmp(leader, "none") != 0)
                writer->writeAttributeNS(w, "leader", leader);
            writer->writeAttributeNSWholeNumber(w, "pos", tabs[i].position * kTwipsPerPoint);
            writer->endElement();
        }
        writer->endElement();
    }
    if (suppressAutoSpaceDE) {
        writer->startElementNS(w, "autoSpaceDE");
        writer->writeAttributeNS(w, "val", "0");
        writer->endElement();
    }
    if (suppressAutoSpaceDN) {
        writer->startElementNS(w, "autoSpaceDN");
        writer->writeAttributeNS(w, "val", "0");
        writer->endElement();
    }

    writer->startElementNS(w, "spacing");
    // Negative space is written as 0, while 6 points becomes 120.
    if (spaceBefore < 0.0f)
        writer->writeAttributeNS(w, "before", "0");
    else
        writer->writeAttributeNSWholeNumber(w, "before", spaceBefore * kTwipsPerPoint);
    if (spaceAfter < 0.0f)
        writer->writeAttributeNS(w, "after", "0");
    else
        writer->writeAttributeNSWholeNumber(w, "after", spaceAfter * kTwipsPerPoint);
    // The size must be positive because it is the divisor below; "auto" without one falls back to
    // exact spacing. With spacing 14 and size 12, `line` becomes 14 * 240 / 12 = 280.
    const bool proportional = std::strncmp(lineRule, "auto", sizeof lineRule) == 0 && lineReferenceSize > 0.0f;
    if (proportional) {
        // A whole number of 240ths: the attribute takes no fraction.
        writer->writeAttributeNSWholeNumber(w, "line", lineSpacing * kAutoLineUnits / lineReferenceSize);
        writer->writeAttributeNS(w, "lineRule", "auto");
    } else {
        writer->writeAttributeNSWholeNumber(w, "line", lineSpacing * kTwipsPerPoint);
        writer->writeAttributeNS(w, "lineRule", "exact");
    }
    writer->endElement();

    writer->startElementNS(w, "ind");
    if (firstLineIndent == 0.0f)
        writer->writeAttributeNS(w, "firstLine", "1");
    else
        writer->writeAttributeNSWholeNumber(w, "firstLine", roundedTwips(firstLineIndent));
    // Negative left indents pass through, -3.5 points as -70, whereas a right indent is written
    // only when positive.
    if (leftIndent == 0.0f)
        writer->writeAttributeNS(w, "left", "0");
    else
        writer->writeAttributeNSWholeNumber(w, "left", roundedTwips(leftIndent));
    if (rightIndent > 0.0f)
        writer->writeAttributeNSWholeNumber(w, "right", roundedTwips(rightIndent));
    writer->endElement();

    writer->startElementNS(w, "jc");
    writer->writeAttributeNS(w, "val", qv_wmlJustificationName(justification));
    writer->endElement();

    if (outlineLevel > 0) {
        writer->startElementNS(w, "outlineLvl");
        writer->writeAttributeNSFormat(w, "val", "%d", outlineLevel);
        writer->endElement();
    }

    // A paragraph mark never hides: a hidden mark joins its paragraph to the
    // next one, and takes the pictures anchored in it along.
    markProperties.hidden = false;
    // The record is this call's own copy, so the caller's hidden flag is unchanged.
    markProperties.writeDocx(writer);
    if (sectionProperties.isSectionEnd)
        sectionProperties.writeDocx(writer);
    writer->endElement();
}

} // namespace qv
