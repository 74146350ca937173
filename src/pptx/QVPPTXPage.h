// The slide model of the PowerPoint output: one QVPPTXPage per converted
// page, holding the slide's shapes in paint order, its relationships, and
// the text box the page parser is still gathering (paragraphs of runs).
//
// Geometry is in points in slide space (origin top left, y downwards); the
// XML is written in EMU (points × 12700), font sizes and spacing in
// hundredths of a point.
//
// A page is built and written by one page worker; nothing here locks.
#pragma once

#include "foundation/QVGeometry.h"
#include "foundation/QVObject.h"
#include "foundation/QVTextBoxGeometry.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_set>

namespace qv {

class QVArray;
class QVPath;
class QVString;
class QVXMLFileWriter;
class QVPPTXFreeformInfo;
class QVPPTXTextBoxInfo;

// A new string (owned by the caller): count blanks, then text.
QVString* qv_pptxStringWithLeadingSpaces(int32_t count, const QVString* text);

// Copies text into a fixed buffer of `capacity` bytes, cut so that no UTF-8
// sequence is split; null gives an empty text.
void qv_pptxCopyText(char* out, size_t capacity, const char* text);

struct QVPPTXFontInfo {
    char typeface[128];
    char altTypeface[128];
    char pitchFamily[128];
    char charset[128];
};

struct QVPPTXRunProperty {
    char lang[128];
    char altLang[128];
    float sz;
    bool b;
    bool i;
    bool dirty;
    bool smtClean;
    char color[64];
    QVPPTXFontInfo latin;
    QVPPTXFontInfo cs;
    QVPPTXFontInfo ea;
};

struct QVPPTXParagraphProperty {
    float marL;
    int32_t lnSpc;
    int32_t spcBef;
    int32_t tabPos;
    char tabAlgn[128];
    char algn[128];
    char lang[128];
    char altLang[128];
};

QVPPTXRunProperty QVPPTXRunPropertyDefault();
QVPPTXParagraphProperty QVPPTXParagraphPropertyDefault();
// Whether text with property b may join a run of property a: languages,
// size (as written, in hundredths of a point), bold, italic, the dirty and
// smtClean flags, colour and the latin and cs faces (typeface, pitch family,
// charset). The alternative typefaces and the ea group take no part.
bool QVPPTXRunPropertyEqual(const QVPPTXRunProperty& a, const QVPPTXRunProperty& b);
// A run's size as the slide writes it: hundredths of a point, whole.
double qv_pptxWrittenFontSize(float sz);

class QVPPTXRunText : public QVObject {
public:
    QVPPTXRunText();
    ~QVPPTXRunText() override;
    const char* staticClassName() const override;
    const char* className() const override;
    const char* description(int indentLevel) override;

    // Retains the new text, releases the old one.
    void setText(QVString* newText);
    // Appends the bytes of more to the text (a new text when there is none).
    void appendText(const QVString* more);
    void writeRunXML(QVXMLFileWriter* writer) const;

    QVTextBoxGeometry geometry{};
    int32_t pdfScanIndex = 0;
    float textWidth = 0.0f;
    float spaceWidth = 0.0f;
    QVString* text = nullptr; // retained, may be null
    QVPPTXRunProperty rProperty;
};

class QVPPTXParagraph : public QVObject {
public:
    QVPPTXParagraph();
    ~QVPPTXParagraph() override;
    const char* staticClassName() const override;
    const char* className() const override;

    QVArray* runList(); // re-created when missing
    QVPPTXRunText* firstRun() const;
    QVPPTXRunText* lastRun() const;
    // Union of the runs' frames; {0, 0, 0, 0} without runs.
    QVRect frame() const;
    float textWidth() const;
    bool hasRuns() const;
    // Nothing for a paragraph without runs.
    void writeParagraphXML(QVXMLFileWriter* writer) const;

    QVPPTXParagraphProperty pProperty;
    QVArray* runs = nullptr; // of QVPPTXRunText
};

class QVPPTXPage : public QVObject {
public:
    // Makes the slide folders under workFolder and opens the slide part
    // "ppt/slides/slide<N>.xml" (the file exists from now on).
    QVPPTXPage(int32_t slideNumber, QVString* workFolder);
    ~QVPPTXPage() override;
    const char* staticClassName() const override;
    const char* className() const override;

    void addImageRelationship(QVString* fileName, QVString* relationshipId);
    // Whether a relationship of that id is listed already.
    bool hasRelationshipId(const QVString* relationshipId) const;
    // Writes the slide part and closes it, then the relationships part; at
    // most once. False when either part could not be written whole.
    bool writeSlideXML();
    bool writeSlideRelationships();

    // The text box being gathered.
    QVPPTXParagraph* lastPendingParagraph();
    QVPPTXParagraph* addPendingParagraph();
    QVRect pendingTextFrame() const;
    float pendingTextHeight() const;
    float pendingTextWidth() const;
    float pendingTextWidthWithMargins() const;
    void setPendingLeftMargins(float left);
    // Drops the pending box (info and paragraphs).
    void clearPendingTextBox();
    // Starts a new pending box with info (taken over): one empty default
    // paragraph, then one of default properties with that line spacing.
    void openPendingTextBox(QVPPTXTextBoxInfo* info, int32_t lineSpacing);
    // Adds text to the last pending paragraph: to its last run when the
    // properties are equal, else as a new run (numbered by *runCounter) that
    // starts at geometry and raises the paragraph's line spacing to
    // lineSpacing. The run the text went to.
    QVPPTXRunText* addPendingText(QVString* text, const QVPPTXRunProperty& property,
                                  const QVTextBoxGeometry& geometry, int32_t* runCounter, float lineSpacing);
    // Appends a freeform of the path with the info (both retained) and one
    // empty paragraph for its text body.
    void appendFreeform(QVPath* path, QVPPTXFreeformInfo* info);

    int32_t slideNumber = 0;
    QVString* slidePath = nullptr;
    QVString* relsPath = nullptr;
    QVXMLFileWriter* writer = nullptr;
    QVArray* relationships = nullptr; // QVDictionary {Type, Target, Id}
    QVArray* shapes = nullptr;        // QVPPTXShape, paint order
    QVArray* pendingImages = nullptr; // QVPPTXPicture held back as masks
    bool hasPendingTextBox = false;
    QVArray* pendingParagraphs = nullptr;
    QVPPTXTextBoxInfo* pendingTextBoxInfo = nullptr;

private:
    bool m_written = false;
    // The ids of relationships: a slide of thousands of pictures asked the
    // whole list for each.
    std::unordered_set<std::string> m_relationshipIds;
};

} // namespace qv
