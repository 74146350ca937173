/*
 * Builds one slide of a PPTX package and writes it as two parts, the slide XML and its
 * relationships file. A page gathers text as pending paragraphs made of runs, merging neighbouring
 * text of equal formatting, and offers measurements over them; finished shapes go into a separate
 * list. writeSlideXML runs once per page: it has each shape write itself through the page's
 * writer, then writes the relationships. Image relationships therefore have to be added before
 * that call. Objects are reference counted, and the arrays hold the paragraphs, runs, shapes and
 * relationships after the creating code releases its own reference.
 */
#include "pptx/QVPPTXPage.h"

#include "convert/QVOfficeNamespaces.h"
#include "foundation/QVArray.h"
#include "foundation/QVDictionary.h"
#include "foundation/QVFileUtil.h"
#include "foundation/QVString.h"
#include "foundation/QVXMLFileWriter.h"
#include "pptx/QVPPTXShape.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <string>
#include <cstdlib>
#include <cstring>

namespace qv {

namespace {

const char* const kSlideLayoutType =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/slideLayout";
const char* const kImageType = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image";

// The caller owns the returned dictionary. Both users add it to the relationships array and then
// release their reference. The three keys are the attribute names that writeSlideRelationships
// reads back.
QVDictionary* newRelationship(const char* type, const char* target, const char* id)
{
    QVDictionary* relationship = new QVDictionary();
    relationship->setStringForKey(type, "Type");
    relationship->setStringForKey(target, "Target");
    relationship->setStringForKey(id, "Id");
    return relationship;
}

// The cast is unchecked, so the key must hold a QVString. The pointer belongs to that stored
// string and is not to be freed; a missing key or a string without bytes reads as "".
const char* stringValue(const QVDictionary* dictionary, const char* key)
{
    const QVString* value = static_cast<const QVString*>(dictionary->objectForCKey(key));
    return value && value->bytes ? value->bytes : "";
}

} // namespace

QVString* qv_pptxStringWithLeadingSpaces(int32_t count, const QVString* text)
{
    // Clamping to 0 matters because a negative count cast to size_t would ask std::string for an
    // enormous length. The temporary string lives until the end of this statement, long enough for
    // the constructor to read it.
    QVString* out = new QVString(count, std::string(static_cast<size_t>(std::max(count, 0)), ' ').c_str());
    out->appendString(text);
    return out;
}

// Copies into a fixed-size field, always ending it with a zero byte unless there is no buffer at
// all. Null text gives an empty string. With capacity 4 and the four bytes "ab" C3 A9, length
// drops to 3, byte 3 is a continuation byte, so length drops to 2 and only "ab" is kept rather
// than half a character.
void qv_pptxCopyText(char* out, size_t capacity, const char* text)
{
    if (!out || capacity == 0)
        return;
    size_t length = text ? std::strlen(text) : 0;
    if (length >= capacity) {
        length = capacity - 1;
        // Back off to the start of a UTF-8 sequence.
        while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
            --length;
    }
    // Skips memcpy for empty input, since text may be null there and memcpy must not get a null
    // pointer even for zero bytes.
    if (length > 0)
        std::memcpy(out, text, length);
    out[length] = '\0';
}

QVPPTXRunProperty QVPPTXRunPropertyDefault()
{
    QVPPTXRunProperty p;
    // Zeroing first leaves bold, italic, dirty and smtClean off and the color empty, which makes
    // writeRunXML omit the fill. It also requires the struct to stay plain data: a member with a
    // constructor would be overwritten here.
    std::memset(&p, 0, sizeof p);
    qv_pptxCopyText(p.lang, sizeof p.lang, "en-US");
    qv_pptxCopyText(p.altLang, sizeof p.altLang, "zh-CN");
    p.sz = 12.0f;
    const auto setFont = [](QVPPTXFontInfo& font, const char* face, const char* pitchFamily, const char* charset) {
        qv_pptxCopyText(font.typeface, sizeof font.typeface, face);
        qv_pptxCopyText(font.altTypeface, sizeof font.altTypeface, face);
        qv_pptxCopyText(font.pitchFamily, sizeof font.pitchFamily, pitchFamily);
        qv_pptxCopyText(font.charset, sizeof font.charset, charset);
    };
    setFont(p.latin, "Arial", "18", "0");
    setFont(p.cs, "Arial", "18", "0");
    setFont(p.ea, "SimSun", "49", "-122");
    return p;
}

QVPPTXParagraphProperty QVPPTXParagraphPropertyDefault()
{
    QVPPTXParagraphProperty p;
    // Fields not set below stay zero, so a default paragraph has no left margin and no tab stop,
    // while its space before is 0 and is still written, because writeParagraphXML leaves out only
    // negative values.
    std::memset(&p, 0, sizeof p);
    qv_pptxCopyText(p.tabAlgn, sizeof p.tabAlgn, "l");
    qv_pptxCopyText(p.algn, sizeof p.algn, "ctr");
    qv_pptxCopyText(p.lang, sizeof p.lang, "en-US");
    qv_pptxCopyText(p.altLang, sizeof p.altLang, "zh-CN");
    return p;
}

// Gives the size in hundredths of a point, the unit of the sz attribute. 12.0 becomes 1200, and
// 11.996 and 12.004 round to 1200 too. writeRunXML and QVPPTXRunPropertyEqual share this function
// so that sizes compare equal exactly when they are written alike.
double qv_pptxWrittenFontSize(float sz)
{
    return std::nearbyint(static_cast<double>(sz) * 100.0);
}

// Decides whether addPendingText may extend the last run instead of starting a new one. The ea
// font and the altTypeface names take no part in the comparison, and writeRunXML does not write
// them either. A property that starts being written per run needs a test here, or text differing
// in it would be merged.
bool QVPPTXRunPropertyEqual(const QVPPTXRunProperty& a, const QVPPTXRunProperty& b)
{
    auto same = [](const char* x, const char* y) { return std::strcmp(x, y) == 0; };
    auto sameFace = [&](const QVPPTXFontInfo& x, const QVPPTXFontInfo& y) {
        return same(x.typeface, y.typeface) && same(x.pitchFamily, y.pitchFamily) && same(x.charset, y.charset);
    };
    // Bold and italic are written per run, so text differing in them must
    // not share one. Sizes are compared as written: the size of each glyph
    // is measured again from its own matrix, and rounding noise in the last
    // digits would split a line into runs that read alike.
    const double sizeA = qv_pptxWrittenFontSize(a.sz);
    const double sizeB = qv_pptxWrittenFontSize(b.sz);
    return same(a.lang, b.lang) && same(a.altLang, b.altLang) && sizeA == sizeB && a.b == b.b && a.i == b.i &&
           a.dirty == b.dirty && a.smtClean == b.smtClean && same(a.color, b.color) && sameFace(a.latin, b.latin) &&
           sameFace(a.cs, b.cs);
}

// --- runs ----------------------------------------------------------------------

QVPPTXRunText::QVPPTXRunText() : rProperty(QVPPTXRunPropertyDefault()) {}

QVPPTXRunText::~QVPPTXRunText()
{
    qv_release(text);
}

const char* QVPPTXRunText::staticClassName() const
{
    return "QVPPTXRunText";
}

const char* QVPPTXRunText::className() const
{
    return "QVPPTXRunText";
}

// Formats the details only while logging is enabled; otherwise the class name alone is returned.
// Output beyond the 1024-byte buffer is cut off by snprintf, so a long run text may appear
// shortened in the log.
const char* QVPPTXRunText::description(int indentLevel)
{
    if (!qv_isLogEnabled())
        return className();
    char* indent = qv_indentString(indentLevel);
    char buffer[1024];
    std::snprintf(buffer, sizeof buffer,
                  "%s<%s %p>[pdfScanIndex:%d][yBase:%0.2f][xRight:%f][frame:%f,%f,%f,%f][textWidth=%f]"
                  "[spaceWidth=%f][Text=%s][rProperty.sz=%f]",
                  indent ? indent : "", className(), static_cast<void*>(this), pdfScanIndex,
                  static_cast<double>(geometry.baseline[2]), static_cast<double>(geometry.baseline[1]),
                  static_cast<double>(geometry.frame.origin.x), static_cast<double>(geometry.frame.origin.y),
                  static_cast<double>(geometry.frame.size.width), static_cast<double>(geometry.frame.size.height),
                  static_cast<double>(textWidth), static_cast<double>(spaceWidth),
                  text && text->bytes ? text->bytes : "", static_cast<double>(rProperty.sz));
    std::free(indent);
    return setDescriptionBuffer(buffer);
}

void QVPPTXRunText::setText(QVString* newText)
{
    // Retaining before releasing keeps the string alive when newText is the one already held and
    // this run has the last reference to it.
    qv_retain(newText);
    qv_release(text);
    text = newText;
}

// Extends the held string in place, so anyone else holding the same object sees the change. That
// is why addPendingText gives each run its own copy. Null input leaves the run as it is, without
// creating a string.
void QVPPTXRunText::appendText(const QVString* more)
{
    if (!more)
        return;
    if (!text)
        text = new QVString();
    text->appendString(more);
}

// Attributes of rPr have to be written before its first child element. The children follow the
// order the DrawingML schema demands: fill, then latin, then cs.
void QVPPTXRunText::writeRunXML(QVXMLFileWriter* w) const
{
    const char* a = qv_nsDrawingML();
    w->startElementNS(a, "r");
    w->startElementNS(a, "rPr");
    w->writeAttributeFormat("sz", "%0.0f", qv_pptxWrittenFontSize(rProperty.sz));
    w->writeAttributeFormat("dirty", "%d", rProperty.dirty ? 1 : 0);
    w->writeAttributeFormat("b", "%d", rProperty.b ? 1 : 0);
    w->writeAttributeFormat("i", "%d", rProperty.i ? 1 : 0);
    w->writeAttributeFormat("smtClean", "%d", rProperty.smtClean ? 1 : 0);
    // An empty color writes no fill at all, which leaves the text with the color it inherits.
    if (rProperty.color[0]) {
        w->startElementNS(a, "solidFill");
        w->startElementNS(a, "srgbClr");
        w->writeAttribute("val", rProperty.color);
        w->endElement();
        w->endElementNS(a, "solidFill");
    }
    w->startElementNS(a, "latin");
    w->writeAttribute("typeface", rProperty.latin.typeface);
    w->writeAttribute("pitchFamily", rProperty.latin.pitchFamily);
    w->endElement();
    w->startElementNS(a, "cs");
    w->writeAttribute("typeface", rProperty.cs.typeface);
    w->writeAttribute("pitchFamily", rProperty.cs.pitchFamily);
    w->endElement();
    w->endElementNS(a, "rPr");
    w->startElementNS(a, "t");
    // The writer drops what XML cannot hold (control characters, bytes that
    // are not UTF-8).
    w->writeCharacters(text && text->bytes ? text->bytes : "");
    w->endElementNS(a, "t");
    w->endElementNS(a, "r");
}

// --- paragraphs ------------------------------------------------------------------

QVPPTXParagraph::QVPPTXParagraph() : pProperty(QVPPTXParagraphPropertyDefault()), runs(new QVArray()) {}

QVPPTXParagraph::~QVPPTXParagraph()
{
    qv_release(runs);
}

const char* QVPPTXParagraph::staticClassName() const
{
    return "QVPPTXParagraph";
}

const char* QVPPTXParagraph::className() const
{
    return "QVPPTXParagraph";
}

// Recreates the list if it is missing, so callers can add to the result without a null check. The
// paragraph keeps ownership of the array.
QVArray* QVPPTXParagraph::runList()
{
    if (!runs)
        runs = new QVArray();
    return runs;
}

QVPPTXRunText* QVPPTXParagraph::firstRun() const
{
    return runs ? static_cast<QVPPTXRunText*>(runs->firstObject()) : nullptr;
}

QVPPTXRunText* QVPPTXParagraph::lastRun() const
{
    return runs ? static_cast<QVPPTXRunText*>(runs->lastObject()) : nullptr;
}

bool QVPPTXParagraph::hasRuns() const
{
    return qv_countOf(runs) > 0;
}

// Bounding box of the runs, or a zero rectangle when there are none. The first run's frame seeds
// the result, so the initial zero rectangle is not drawn into the union.
QVRect QVPPTXParagraph::frame() const
{
    QVRect frame{{0, 0}, {0, 0}};
    for (int32_t i = 0; i < qv_countOf(runs); ++i) {
        const auto* run = static_cast<const QVPPTXRunText*>(runs->objectAtIndex(i));
        frame = i == 0 ? run->geometry.frame : QVRectUnion(frame, run->geometry.frame);
    }
    return frame;
}

// Sums the widths stored in the runs; gaps between their frames are not counted, so the result can
// differ from the width of frame().
float QVPPTXParagraph::textWidth() const
{
    float width = 0.0f;
    for (int32_t i = 0; i < qv_countOf(runs); ++i)
        width += static_cast<const QVPPTXRunText*>(runs->objectAtIndex(i))->textWidth;
    return width;
}

// A paragraph without runs writes nothing, not even an empty line. The pPr children keep the
// schema's order: line spacing, space before, tab list.
void QVPPTXParagraph::writeParagraphXML(QVXMLFileWriter* w) const
{
    if (!hasRuns())
        return;
    const char* a = qv_nsDrawingML();
    w->startElementNS(a, "p");
    w->startElementNS(a, "pPr");
    // Margins are held in points and written in EMU, 12700 to the point, so 36 becomes 457200. A
    // zero or negative margin is left out.
    if (pProperty.marL > 0.0f)
        w->writeAttributeFormat("marL", "%0.0f", static_cast<double>(pProperty.marL) * 12700.0);
    w->startElementNS(a, "lnSpc");
    w->startElementNS(a, "spcPts");
    // spcPts counts hundredths of a point, so a line spacing of 14 is written as 1400.
    w->writeAttributeFormat("val", "%d", pProperty.lnSpc * 100);
    w->endElement();
    w->endElementNS(a, "lnSpc");
    if (pProperty.spcBef >= 0) {
        w->startElementNS(a, "spcBef");
        w->startElementNS(a, "spcPts");
        w->writeAttributeFormat("val", "%d", pProperty.spcBef * 100);
        w->endElement();
        w->endElementNS(a, "spcBef");
    }
    if (pProperty.tabPos > 0) {
        w->startElementNS(a, "tabLst");
        w->startElementNS(a, "tab");
        w->writeAttributeFormat("pos", "%d", pProperty.tabPos * 12700);
        w->writeAttribute("algn", pProperty.tabAlgn);
        w->endElement();
        w->endElementNS(a, "tabLst");
    }
    w->endElementNS(a, "pPr");
    for (int32_t i = 0; i < runs->count(); ++i)
        static_cast<const QVPPTXRunText*>(runs->objectAtIndex(i))->writeRunXML(w);
    w->endElementNS(a, "p");
}

// --- page ------------------------------------------------------------------------

QVPPTXPage::QVPPTXPage(int32_t number, QVString* workFolder) : slideNumber(number)
{
    // The path strings made below are autoreleased and go away with this scope. relsPath and
    // slidePath are retained for that reason, as the page needs them later. Directories are made
    // parent first, before the writer is given a path inside them.
    QVAutoreleaseScope pool;
    qv_makeSureDirectoryExists(QVString::stringWithStringAndFormat(workFolder, "/ppt"));
    qv_makeSureDirectoryExists(QVString::stringWithStringAndFormat(workFolder, "/ppt/slides"));
    qv_makeSureDirectoryExists(QVString::stringWithStringAndFormat(workFolder, "/ppt/slides/_rels"));
    relsPath = qv_retain(QVString::stringWithStringAndFormat(workFolder, "/ppt/slides/_rels/slide%d.xml.rels",
                                                             static_cast<int>(slideNumber)));
    slidePath = qv_retain(
        QVString::stringWithStringAndFormat(workFolder, "/ppt/slides/slide%d.xml", static_cast<int>(slideNumber)));
    writer = new QVXMLFileWriter(slidePath, true);
    relationships = new QVArray();
    shapes = new QVArray();
    pendingImages = new QVArray();
    // Every slide refers to the same layout part. Its id rId_1 is taken from the start, so image
    // relationships need other ids.
    QVDictionary* layout = newRelationship(kSlideLayoutType, "../slideLayouts/slideLayout1.xml", "rId_1");
    relationships->addObject(layout);
    layout->release();
    m_relationshipIds.insert("rId_1");
}

QVPPTXPage::~QVPPTXPage()
{
    qv_release(slidePath);
    qv_release(relsPath);
    qv_release(writer);
    qv_release(relationships);
    qv_release(shapes);
    qv_release(pendingImages);
    qv_release(pendingParagraphs);
    qv_release(pendingTextBoxInfo);
}

const char* QVPPTXPage::staticClassName() const
{
    return "QVPPTXPage";
}

const char* QVPPTXPage::className() const
{
    return "QVPPTXPage";
}

// The target is relative to the slide's own folder, so "../media/" leads from ppt/slides to
// ppt/media. The id goes into the set as well as the array, which keeps hasRelationshipId in step
// with what will be written. Adding an id twice would put two entries in the array, so test with
// hasRelationshipId first.
void QVPPTXPage::addImageRelationship(QVString* fileName, QVString* relationshipId)
{
    if (!fileName || !relationshipId)
        return;
    QVAutoreleaseScope pool;
    QVString* target = QVString::stringWithFormat("../media/%s", fileName->bytes);
    QVDictionary* relationship = newRelationship(kImageType, target->bytes, relationshipId->bytes);
    relationships->addObject(relationship);
    relationship->release();
    m_relationshipIds.insert(relationshipId->bytes);
}

bool QVPPTXPage::hasRelationshipId(const QVString* relationshipId) const
{
    return relationshipId && relationshipId->bytes && m_relationshipIds.count(relationshipId->bytes) > 0;
}

// Returns true only if both the slide and its relationships were written. A second call returns
// false and writes nothing.
bool QVPPTXPage::writeSlideXML()
{
    if (m_written || !writer)
        return false;
    // Set before any output, so a failed attempt also counts and cannot be repeated on the same
    // writer.
    m_written = true;
    const char* a = qv_nsDrawingML();
    const char* r = qv_nsOfficeRelationships();
    const char* p = qv_nsPresentationML();
    QVXMLFileWriter* w = writer;
    w->startDocument("UTF-8", "1.0", "yes");
    w->declareNamespace("a", a);
    w->declareNamespace("r", r);
    w->declareNamespace("p", p);
    w->startElementNS(p, "sld");
    w->startElementNS(p, "cSld");
    w->startElementNS(p, "spTree");
    w->startElementNS(p, "nvGrpSpPr");
    w->startElementNS(p, "cNvPr");
    w->writeAttribute("id", "1");
    w->writeAttribute("name", "1");
    w->endElement();
    w->startElementNS(p, "cNvGrpSpPr");
    w->endElement();
    w->startElementNS(p, "nvPr");
    w->endElement();
    w->endElementNS(p, "nvGrpSpPr");
    w->startElementNS(p, "grpSpPr");
    w->startElementNS(a, "xfrm");
    // The group transform is all zeros. Offsets take x and y while extents take cx and cy, hence
    // the test on the name.
    for (const char* name : {"off", "ext", "chOff", "chExt"}) {
        const bool isOffset = std::strcmp(name, "off") == 0 || std::strcmp(name, "chOff") == 0;
        w->startElementNS(a, name);
        w->writeAttribute(isOffset ? "x" : "cx", "0");
        w->writeAttribute(isOffset ? "y" : "cy", "0");
        w->endElement();
    }
    w->endElementNS(a, "xfrm");
    w->endElementNS(p, "grpSpPr");
    // Array order is the stacking order on the slide: later shapes are drawn over earlier ones.
    for (int32_t i = 0; i < qv_countOf(shapes); ++i)
        static_cast<QVPPTXShape*>(shapes->objectAtIndex(i))->writeToXML(w);
    w->endElementNS(p, "spTree");
    w->endElementNS(p, "cSld");
    w->startElementNS(p, "clrMapOvr");
    w->startElementNS(a, "masterClrMapping");
    w->endElement();
    w->endElementNS(p, "clrMapOvr");
    w->endElementNS(p, "sld");
    const bool slideWritten = w->endDocument();
    // Saved at once because writing the relationships can overwrite errno. That second file is
    // attempted even when the slide failed.
    const int slideError = errno;
    const bool relsWritten = writeSlideRelationships();
    // The first failure's reason is the one the caller finds.
    if (!slideWritten)
        errno = slideError;
    return slideWritten && relsWritten;
}

// Uses a writer of its own, separate from the slide's. With no relationships there is nothing to
// write, and that counts as success.
bool QVPPTXPage::writeSlideRelationships()
{
    if (qv_countOf(relationships) == 0)
        return true;
    QVAutoreleaseScope pool;
    qv_makeSureDirectoryExists(relsPath->stringByDeletingLastPathComponent());
    QVXMLFileWriter* w = new QVXMLFileWriter(relsPath, true);
    w->startDocument("UTF-8", "1.0", "yes");
    w->startElement("Relationships");
    w->writeAttribute("xmlns", "http://schemas.openxmlformats.org/package/2006/relationships");
    for (int32_t i = 0; i < relationships->count(); ++i) {
        const auto* relationship = static_cast<const QVDictionary*>(relationships->objectAtIndex(i));
        w->startElement("Relationship");
        w->writeAttribute("Id", stringValue(relationship, "Id"));
        w->writeAttribute("Type", stringValue(relationship, "Type"));
        w->writeAttribute("Target", stringValue(relationship, "Target"));
        w->endElement();
    }
    w->endElement();
    const bool written = w->endDocument();
    w->release();
    return written;
}

// Never returns null: the list and a first paragraph are created on demand. The array owns the
// result, so callers must not release it.
QVPPTXParagraph* QVPPTXPage::lastPendingParagraph()
{
    if (!pendingParagraphs)
        pendingParagraphs = new QVArray();
    if (pendingParagraphs->count() == 0) {
        QVPPTXParagraph* paragraph = new QVPPTXParagraph();
        pendingParagraphs->addObject(paragraph);
        paragraph->release();
    }
    return static_cast<QVPPTXParagraph*>(pendingParagraphs->lastObject());
}

QVPPTXParagraph* QVPPTXPage::addPendingParagraph()
{
    QVPPTXParagraph* last = lastPendingParagraph();
    QVPPTXParagraph* paragraph = new QVPPTXParagraph();
    // The new paragraph starts with the previous one's margin, spacing and tab settings. Its line
    // spacing is thus a starting value that addPendingText can raise but not lower.
    paragraph->pProperty = last->pProperty;
    pendingParagraphs->addObject(paragraph);
    paragraph->release();
    return paragraph;
}

QVRect QVPPTXPage::pendingTextFrame() const
{
    QVRect frame{{0, 0}, {0, 0}};
    for (int32_t i = 0; i < qv_countOf(pendingParagraphs); ++i) {
        const QVRect f = static_cast<const QVPPTXParagraph*>(pendingParagraphs->objectAtIndex(i))->frame();
        frame = i == 0 ? f : QVRectUnion(frame, f);
    }
    return frame;
}

// Adds up the line spacing of the paragraphs, so spacings of 14 and 18 give 32. Space before a
// paragraph is not included.
float QVPPTXPage::pendingTextHeight() const
{
    float height = 0.0f;
    for (int32_t i = 0; i < qv_countOf(pendingParagraphs); ++i)
        height += static_cast<float>(
            static_cast<const QVPPTXParagraph*>(pendingParagraphs->objectAtIndex(i))->pProperty.lnSpc);
    return height;
}

float QVPPTXPage::pendingTextWidth() const
{
    float width = 0.0f;
    for (int32_t i = 0; i < qv_countOf(pendingParagraphs); ++i)
        width = std::max(width, static_cast<const QVPPTXParagraph*>(pendingParagraphs->objectAtIndex(i))->textWidth());
    return width;
}

// Takes the widest paragraph with its own margin included. Margins 0 and 20 with text widths 100
// and 90 give 110, where pendingTextWidth gives 100. Margins set by setPendingLeftMargins count
// only if that ran first.
float QVPPTXPage::pendingTextWidthWithMargins() const
{
    float width = 0.0f;
    for (int32_t i = 0; i < qv_countOf(pendingParagraphs); ++i) {
        const auto* paragraph = static_cast<const QVPPTXParagraph*>(pendingParagraphs->objectAtIndex(i));
        width = std::max(width, paragraph->pProperty.marL + paragraph->textWidth());
    }
    return width;
}

// Measures each indent from the given left edge to the first run's start: with left at 72 and a
// run at 90, marL becomes 18. Paragraphs without runs keep their margin. A run left of the edge
// gives a negative margin, which writeParagraphXML omits but pendingTextWidthWithMargins still
// adds.
void QVPPTXPage::setPendingLeftMargins(float left)
{
    for (int32_t i = 0; i < qv_countOf(pendingParagraphs); ++i) {
        auto* paragraph = static_cast<QVPPTXParagraph*>(pendingParagraphs->objectAtIndex(i));
        if (const QVPPTXRunText* first = paragraph->firstRun())
            paragraph->pProperty.marL = first->geometry.ascentPoint.x - left;
    }
}

// Pointers are reset after the release so that neither a later clear nor the destructor releases
// the same objects again.
void QVPPTXPage::clearPendingTextBox()
{
    qv_release(pendingParagraphs);
    pendingParagraphs = nullptr;
    qv_release(pendingTextBoxInfo);
    pendingTextBoxInfo = nullptr;
    hasPendingTextBox = false;
}

void QVPPTXPage::openPendingTextBox(QVPPTXTextBoxInfo* info, int32_t lineSpacing)
{
    clearPendingTextBox();
    // Has to follow clearPendingTextBox, which sets the flag to false.
    hasPendingTextBox = true;
    // Stored without a retain, yet released by clearPendingTextBox and the destructor, so the page
    // takes over the caller's reference.
    pendingTextBoxInfo = info;
    pendingParagraphs = new QVArray();
    QVPPTXParagraph* paragraph = addPendingParagraph();
    paragraph->pProperty = QVPPTXParagraphPropertyDefault();
    paragraph->pProperty.lnSpc = lineSpacing;
}

// Appends to the last run when the formatting matches, otherwise starts a new run. On a merge only
// the text grows: geometry, textWidth, the counter and the paragraph's line spacing stay as they
// were, and the geometry and lineSpacing arguments are ignored. The returned run belongs to the
// paragraph. runCounter must point to a valid counter, which advances once per new run.
QVPPTXRunText* QVPPTXPage::addPendingText(QVString* text, const QVPPTXRunProperty& property,
                                          const QVTextBoxGeometry& geometry, int32_t* runCounter, float lineSpacing)
{
    QVPPTXParagraph* paragraph = lastPendingParagraph();
    QVPPTXRunText* run = paragraph->lastRun();
    if (run && QVPPTXRunPropertyEqual(run->rProperty, property)) {
        run->appendText(text);
        return run;
    }
    run = new QVPPTXRunText();
    run->geometry = geometry;
    run->pdfScanIndex = (*runCounter)++;
    run->rProperty = property;
    if (text) {
        // Copied because a later merge appends to the run's string in place and would otherwise
        // change the caller's text.
        QVString* copy = text->copy();
        run->setText(copy);
        copy->release();
    }
    paragraph->runList()->addObject(run);
    run->release();
    // Line spacing only grows, to fit the tallest run, and the fraction is dropped: 12 with an
    // incoming 14.7 becomes 14.
    paragraph->pProperty.lnSpc =
        static_cast<int32_t>(std::max(static_cast<float>(paragraph->pProperty.lnSpc), lineSpacing));
    return run;
}

void QVPPTXPage::appendFreeform(QVPath* path, QVPPTXFreeformInfo* info)
{
    QVPPTXFreeform* freeform = new QVPPTXFreeform();
    // Read before the shape is added, so the index equals its position in the array, starting at
    // 0.
    freeform->index = shapes->count();
    freeform->setPath(path);
    freeform->setInfo(info);
    // The freeform starts with a single paragraph without runs, which writeParagraphXML would skip
    // until text is added.
    QVPPTXParagraph* paragraph = new QVPPTXParagraph();
    freeform->paragraphs->addObject(paragraph);
    paragraph->release();
    shapes->addObject(freeform);
    freeform->release();
}

} // namespace qv
