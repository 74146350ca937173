// Marked content (BMC, BDC, EMC, MP, DP), optional content, replacement-text
// spans, and the BX/EX compatibility section.
#include <Object.h>
#include <cstdio>
#include <vector>

#include <Dict.h>
#include <Error.h>
#include <Gfx.h>
#include <GfxState.h>
#include <OptionalContent.h>
#include <PDFDoc.h>
#include <PDFDocEncoding.h>

#include "foundation/QVObject.h"
#include "pdf/Gfx.h"
#include "pdf/GfxStateExtension.h"
#include "pdf/XPDFScanner.h"

namespace qv {

namespace {

// A text string's code points: after the bytes FE FF, big-endian 16-bit
// units, one code point each (an odd trailing byte is dropped); otherwise
// each byte through PDFDocEncoding.
std::vector<Unicode> textStringCodePoints(const GooString* text)
{
    // With the FE FF mark the loop starts behind the two mark bytes. The bytes FE FF 00 41 00 give
    // the single code 0x41: at i = 4 the pair would need index 5, which is past the end.
    std::vector<Unicode> codes;
    const int length = text->getLength();
    // The cast matters where char is signed: a byte such as 0xFE would otherwise turn negative,
    // fail the mark test and index pdfDocEncoding below its start.
    const auto byteAt = [text](int i) { return static_cast<unsigned char>(text->getChar(i)); };
    if (length >= 2 && byteAt(0) == 0xFE && byteAt(1) == 0xFF) {
        for (int i = 2; i + 1 < length; i += 2)
            codes.push_back(static_cast<Unicode>((byteAt(i) << 8) | byteAt(i + 1)));
    } else {
        for (int i = 0; i < length; ++i)
            codes.push_back(pdfDocEncoding[byteAt(i)]);
    }
    return codes;
}

} // namespace

void Gfx::opBeginIgnoreUndef(Object*, int)
{
    // A counter rather than a flag, so that sections can nest: after BX BX EX it is still 1.
    ++m_ignoreUndef;
}

void Gfx::opEndIgnoreUndef(Object*, int)
{
    // A stray EX is dropped, which keeps the count from going below zero and cancelling a later
    // BX.
    if (m_ignoreUndef > 0)
        --m_ignoreUndef;
}

void Gfx::opBeginMarkedContent(Object args[], int numArgs)
{
    const char* tag = args[0].getName();
    if (m_printCommands) {
        std::printf("  marked content: %s ", tag);
        if (numArgs == 2)
            args[1].print(stdout);
        std::printf("\n");
        std::fflush(stdout);
    }

    int kind = kGfxMarkedOther;
    // Kept in the record pushed at the end, so that the matching EMC can put the visibility back.
    const bool visibleBefore = m_ocVisible;
    if (numArgs == 2 && args[0].isName("OC") && args[1].isName()) {
        Object entry = m_res->lookupMarkedContentNF(args[1].getName());
        if (!entry.isNull()) {
            // A visible group inside a hidden one (or a hidden form) stays
            // hidden: only both together make content visible.
            if (OCGs* contentConfig = m_doc ? m_doc->getOptContentConfig() : nullptr)
                m_ocVisible = visibleBefore && contentConfig->optContentIsVisible(&entry);
            // Marked as optional content even when there is no configuration to ask; the
            // visibility is then unchanged and EMC restores the same value.
            kind = kGfxMarkedOptionalContent;
        } else {
            // The kind stays kGfxMarkedOther here, so the visibility is left alone both now and at
            // EMC.
            error(errSyntaxError, errorPos(), "Properties '{0:s}' is unknown", args[1].getName());
        }
    } else if (numArgs == 2 && args[1].isDict()) {
        Dict* properties = args[1].getDict();
        bool hasActualText = false;
        if (args[0].isName("Span")) {
            Object actualText = properties->lookup("ActualText");
            if (actualText.isString()) {
                hasActualText = true;
                // The code points live only until the end of this block. An empty string still
                // starts a span, passed as a null pointer with length 0.
                std::vector<Unicode> codes = textStringCodePoints(actualText.getString());
                if (!checkAbort() && m_scanner)
                    m_scanner->xpdf_callBack_didBeginMarkedContent_ActualText(
                        m_state, codes.empty() ? nullptr : codes.data(), static_cast<int>(codes.size()));
                kind = kGfxMarkedActualText;
            }
        }
        // A span can carry both entries; the combined kind keeps the identifier without losing the
        // need for an end callback at EMC.
        Object mcid = properties->lookup("MCID");
        if (mcid.isInt())
            kind = hasActualText ? kGfxMarkedActualTextWithId : kGfxMarkedContentId;
    }
    // One record is pushed for every operator, also after an unknown Properties name, because EMC
    // pops one record without knowing what opened it. Skipping a push would pair later EMCs with
    // the wrong openings.
    m_markedContent.push_back(GfxMarkedContent{kind, m_ocVisible, visibleBefore});
}

void Gfx::opEndMarkedContent(Object*, int)
{
    if (m_markedContent.empty()) {
        error(errSyntaxWarning, errorPos(), "Mismatched EMC operator");
        return;
    }
    // Copied, not referenced, since pop_back destroys the element.
    const GfxMarkedContent record = m_markedContent.back();
    m_markedContent.pop_back();
    if (record.kind == kGfxMarkedOptionalContent) {
        // Going back to the saved value, not to true, keeps the content hidden when a visible
        // group closes inside a hidden one.
        m_ocVisible = record.ocVisibleBefore;
    } else if (record.kind == kGfxMarkedActualText || record.kind == kGfxMarkedActualTextWithId) {
        if (!checkAbort() && m_scanner)
            m_scanner->xpdf_callBack_didEndMarkedContent_ActualText(m_state);
    }
}

void Gfx::opMarkPoint(Object args[], int numArgs)
{
    if (m_printCommands) {
        std::printf("  mark point: %s ", args[0].getName());
        if (numArgs == 2)
            args[1].print(stdout);
        std::printf("\n");
        std::fflush(stdout);
    }
}

} // namespace qv
