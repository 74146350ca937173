#include "layout/runs/QVDocxRun.h"

#include "convert/QVExporterShared.h"
#include "foundation/QVArray.h"
#include "foundation/QVCharacterSet.h"
#include "foundation/QVString.h"
#include "foundation/QVTextFileWriter.h"
#include "foundation/QVWordGap.h"
#include "foundation/QVXMLFileWriter.h"
#include "layout/runs/QVDocxFontMetrics.h"
#include "pdf/QVInstalledFonts.h"
#include "word/QVDocxNamespaces.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <typeinfo>
#include <unordered_map>
#include <vector>

namespace qv {

namespace {

const QVDocxRun* runAt(const void* element)
{
    return static_cast<const QVDocxRun*>(*static_cast<QVObject* const*>(element));
}

bool isSpaceByte(char c)
{
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// The text as one owned string, or null.
QVString* ownedCopy(const QVString* text)
{
    return text ? new QVString(text) : new QVString(0, "");
}

constexpr const char* kXMLNamespace = "http://www.w3.org/XML/1998/namespace";
// The smallest size a recognised word is set at to fit its width.
constexpr float kMinOCRSize = 6.0f;
// The most a recognised word's letters are spaced apart, in ems of its size.
constexpr float kMaxOCRStretchEm = 0.08f;
// The most the letters of words are drawn together, in ems of their size:
// further, they touch, which the page never shows them doing (a measure
// gone wrong, such as blanks under a contents line's leader taken out of
// the letters).
constexpr float kMaxWordSqueezeEm = 0.1f;
// Text is words when at least this many of its characters, and this share
// of those that are not blanks, are letters of a script spaced letter by
// letter (Latin, Greek, Cyrillic).
constexpr int32_t kMinWordLetters = 4;
constexpr float kMinWordLetterShare = 0.7f;

// Glyphs of one string stand on one baseline within this many points, and
// less than this many ems apart (tracked print's word gaps, a blank and the
// tracking, are an em wide or more in small print).
constexpr float kLetterSpacingSameBaseline = 1.0f;
constexpr float kLetterSpacingWidestGapEm = 1.5f;
// Two glyphs stand apart as tracking sets them from this share of an em on
// (half the least spacing a string is read to keep), edge to edge below it.
// Where two gaps in a row of one kind meet two of the other, tracked print
// meets plain print on the line: each is a string of its own, so that the
// plain words after a tracked heading neither hide its spacing nor take it.
constexpr float kApartGapEm = 0.025f;
// Each piece holds this many gaps or more.
constexpr size_t kLeastPieceGaps = 5;
// A listing sets its glyphs at fixed places, their gaps narrower than a
// blank: spacing up to this share of an em (wider is tracked print, whose
// words may stand a blank apart, as close as its letters).
constexpr float kListingSpacingEm = 0.3f;

// Whether the UTF-8 text reads as words (see kMinWordLetters).
bool isWords(const char* bytes, int length)
{
    int32_t letters = 0;
    int32_t others = 0;
    for (int i = 0; i < length;) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        uint32_t code = lead;
        int size = 1;
        if (lead >= 0xC0 && lead < 0xE0 && i + 1 < length) {
            code = ((lead & 0x1Fu) << 6) | (static_cast<unsigned char>(bytes[i + 1]) & 0x3Fu);
            size = 2;
        } else if (lead >= 0x80) {
            size = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 1;
            code = 0xFFFF;
        }
        i += size;
        if (code == ' ')
            continue;
        const bool letter = (code < 0x80 && std::isalpha(static_cast<int>(code))) ||
                            (code >= 0xC0 && code <= 0x24F && code != 0xD7 && code != 0xF7) ||
                            (code >= 0x386 && code <= 0x3FF) || (code >= 0x400 && code <= 0x4FF);
        (letter ? letters : others) += 1;
    }
    return letters >= kMinWordLetters &&
           static_cast<float>(letters) >= kMinWordLetterShare * static_cast<float>(letters + others);
}

bool isXMLBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Control characters other than the blanks, which the XML writer drops.
bool isDroppedControl(char c)
{
    return static_cast<unsigned char>(c) < 0x20 && !isXMLBlank(c);
}

// Whether the text as written begins or ends with a blank (the control
// characters the writer drops don't count as an end).
bool hasBlankAtAnEnd(const char* bytes, int length)
{
    if (!bytes || length <= 0)
        return false;
    int first = 0;
    while (first < length && isDroppedControl(bytes[first]))
        ++first;
    int last = length - 1;
    while (last > first && isDroppedControl(bytes[last]))
        --last;
    return first < length && (isXMLBlank(bytes[first]) || isXMLBlank(bytes[last]));
}

// Text inside the open w:t: xml:space="preserve" when it begins or ends with
// a blank, which Word would otherwise drop; the writer keeps only
// well-formed UTF-8 and drops the characters XML forbids.
void writeTextBytes(QVXMLFileWriter* writer, const char* bytes, int length)
{
    if (hasBlankAtAnEnd(bytes, length))
        writer->writeAttributeNS(kXMLNamespace, "space", "preserve");
    writer->writeCharacters("");
    if (bytes && length > 0)
        writer->writeEscaped(bytes, length);
}

} // namespace

const char* qv_findSoftHyphen(const char* from, const char* end)
{
    for (const char* p = from; p + 1 < end; ++p)
        if (static_cast<unsigned char>(p[0]) == 0xC2 && static_cast<unsigned char>(p[1]) == 0xAD)
            return p;
    return nullptr;
}

// ---------------------------------------------------------------------------
// QVDocxObject

QVDocxObject::QVDocxObject() = default;

QVDocxObject::~QVDocxObject()
{
    owner = nullptr;
}

QVObject* QVDocxObject::copy() const
{
    auto* object = new QVDocxObject();
    object->layoutFrame = layoutFrame;
    object->owner = owner;
    return object;
}

const char* QVDocxObject::className() const { return "QVDocxObject"; }
const char* QVDocxObject::staticClassName() const { return "QVDocxObject"; }
void QVDocxObject::prepareForOutput(int32_t) {}
void QVDocxObject::writeDocx(QVXMLFileWriter*) const {}
void QVDocxObject::writeText(QVTextFileWriter*, int) const {}
void QVDocxObject::writeHTML(QVHTMLFileWriter*, int) const {}

// ---------------------------------------------------------------------------
// QVDocxRun

QVDocxRun::QVDocxRun()
{
    runProperties.setDefaults();
}

QVDocxRun::QVDocxRun(const QVDocxRunProperties& properties) : runProperties(properties)
{
}

QVDocxRun::~QVDocxRun()
{
    paragraphProperties = nullptr;
}

void QVDocxRun::copyRunInto(QVDocxRun* target) const
{
    target->layoutFrame = layoutFrame;
    target->owner = owner;
    target->order = order;
    target->firstOrder = firstOrder == -1 ? order : firstOrder;
    target->orderSpan = orderSpan;
    target->paragraphProperties = paragraphProperties;
    target->runProperties = runProperties;
    target->geometry = geometry;
    target->fromAnnotation = fromAnnotation;
    target->isPatternImage = isPatternImage;
    target->isOCR = isOCR;
}

QVObject* QVDocxRun::copy() const
{
    auto* run = new QVDocxRun();
    copyRunInto(run);
    return run;
}

const char* QVDocxRun::className() const { return "QVDocxRun"; }
const char* QVDocxRun::staticClassName() const { return "QVDocxRun"; }

QVRect QVDocxRun::frame() const
{
    return QVRect{0, 0, 0, 0};
}

void QVDocxRun::setTopY(float y)
{
    geometry.yValues[0] = y;
    geometry.yValues[1] = y;
    geometry.ascentPoint.y = y;
}

void QVDocxRun::setBottomY(float y)
{
    geometry.yValues[3] = y;
    geometry.yValues[4] = y;
    geometry.descentPoint.y = y;
}

void QVDocxRun::setBaselineY(float y)
{
    geometry.yValues[2] = y;
    geometry.baseline[2] = y;
}

void QVDocxRun::setLeftX(float x)
{
    geometry.baseline[0] = x;
    geometry.frame.origin.x = x;
    geometry.ascentPoint.x = x;
    geometry.descentPoint.x = x;
}

void QVDocxRun::moveBy(float dx, float dy)
{
    for (int i = 0; i < 5; ++i) {
        geometry.xValues[i] += dx;
        geometry.yValues[i] += dy;
    }
    geometry.baseline[0] += dx;
    geometry.baseline[1] += dx;
    geometry.baseline[2] += dy;
    geometry.baseline[3] += dy;
    geometry.frame.origin.x += dx;
    geometry.frame.origin.y += dy;
    geometry.ascentPoint.x += dx;
    geometry.ascentPoint.y += dy;
    geometry.descentPoint.x += dx;
    geometry.descentPoint.y += dy;
}

int QVDocxRun::compareOrder(const void* left, const void* right)
{
    const int32_t a = runAt(left)->order;
    const int32_t b = runAt(right)->order;
    return a < b ? -1 : (a > b ? 1 : 0);
}

int QVDocxRun::compareBaselineDescending(const void* left, const void* right)
{
    const float a = runAt(left)->baselineY();
    const float b = runAt(right)->baselineY();
    return a > b ? -1 : (a < b ? 1 : 0);
}

int qv_compareArrayCount(const void* left, const void* right)
{
    const auto* a = static_cast<const QVArray*>(*static_cast<QVObject* const*>(left));
    const auto* b = static_cast<const QVArray*>(*static_cast<QVObject* const*>(right));
    const int32_t x = a ? a->count() : 0;
    const int32_t y = b ? b->count() : 0;
    return x < y ? -1 : (x > y ? 1 : 0);
}

bool QVDocxRun::isInOrder(const QVArray* runs)
{
    for (int32_t i = 1; i < qv_countOf(runs); ++i)
        if (static_cast<const QVDocxRun*>(runs->objectAtIndex(i - 1))->order >
            static_cast<const QVDocxRun*>(runs->objectAtIndex(i))->order)
            return false;
    return true;
}

void QVDocxRun::sortByOrder(QVArray* runs)
{
    if (!isInOrder(runs))
        runs->sortUsingFunction(compareOrder);
}

void QVDocxRun::renumberRuns(QVArray* runs)
{
    if (!runs)
        return;
    sortByOrder(runs);
    for (int32_t i = 0; i < runs->count(); ++i)
        static_cast<QVDocxRun*>(runs->objectAtIndex(i))->takeOrder(i);
}

void QVDocxRun::takeOrder(int32_t newOrder)
{
    order = newOrder;
    if (firstOrder == -1)
        firstOrder = newOrder;
    orderSpan = 1;
}

// ---------------------------------------------------------------------------
// QVDocxRunText

QVDocxRunText::QVDocxRunText()
{
    text = new QVString(0, "");
    language = new QVString(-1, "en-US");
}

QVDocxRunText::QVDocxRunText(const QVDocxRunProperties& properties, QVString* sharedText,
                             QVString* sharedLanguage)
    : QVDocxRun(properties)
{
    text = sharedText ? qv_retain(sharedText) : new QVString(0, "");
    noteTextSpaces();
    language = sharedLanguage ? qv_retain(sharedLanguage) : new QVString(-1, "en-US");
}

QVDocxRunText::~QVDocxRunText()
{
    qv_release(text);
    qv_release(language);
    text = nullptr;
    language = nullptr;
}

QVObject* QVDocxRunText::copy() const
{
    auto* run = new QVDocxRunText();
    run->owner = owner;
    run->layoutFrame = layoutFrame;
    run->runProperties = runProperties;
    run->setText(text);
    qv_release(run->language);
    run->language = ownedCopy(language);
    run->spaceWidth = spaceWidth;
    run->pdfSpaceWidth = pdfSpaceWidth;
    run->width = width;
    run->widthAdjust = widthAdjust;
    run->extraSpacing = extraSpacing;
    run->pdfLetterSpacing = pdfLetterSpacing;
    run->substituteScale = substituteScale;
    run->textObjectIndex = textObjectIndex;
    run->showTextIndex = showTextIndex;
    run->startsWithSpace = startsWithSpace;
    run->endsWithSpace = endsWithSpace;
    run->endsWithWrittenSpace = endsWithWrittenSpace;
    run->textIndex = textIndex;
    run->textSpan = textSpan;
    run->isOCR = isOCR;
    run->annotationGroup = annotationGroup;
    return run;
}

const char* QVDocxRunText::className() const { return "QVDocxRunText"; }
const char* QVDocxRunText::staticClassName() const { return "QVDocxRunText"; }

QVRect QVDocxRunText::frame() const
{
    return geometry.frame;
}

int32_t QVDocxRunText::characterCount() const
{
    return text ? text->characterLength() : 0;
}

QVDocxRunCharacters QVDocxRunText::characterPositions() const
{
    QVDocxRunCharacters c;
    for (int32_t i = 0; text && text->bytes && i < text->length; ++i) {
        const auto byte = static_cast<unsigned char>(text->bytes[i]);
        if ((byte & 0xC0) == 0x80)
            continue;
        if (byte == ' ')
            c.blanks.push_back(c.count);
        ++c.count;
    }
    const QVRect f = frame();
    const auto nb = static_cast<float>(c.blanks.size());
    const auto nl = static_cast<float>(c.count) - nb;
    float letter = nl > 0.0f ? (width - nb * spaceWidth) / nl : 0.0f;
    float blank = nb > 0.0f ? spaceWidth + std::max(0.0f, widthAdjust) / nb : 0.0f;
    const float total = nl * letter + nb * blank;
    if (!(letter > 0.0f) || !(blank >= 0.0f) || !(total > 0.0f))
        letter = blank = 1.0f;
    const float scale = f.size.width / (nl * letter + nb * blank);
    c.edges.push_back(f.origin.x);
    size_t next = 0;
    for (int32_t i = 0; i < c.count; ++i) {
        const bool isBlank = next < c.blanks.size() && c.blanks[next] == i;
        next += isBlank ? 1 : 0;
        c.edges.push_back(c.edges.back() + (isBlank ? blank : letter) * scale);
    }
    return c;
}

QVDocxRunCharacters QVDocxRunText::measuredCharacterPositions() const
{
    QVDocxRunCharacters c = characterPositions();
    if (c.count < 2 || !text)
        return c;
    QVAutoreleaseScope pool;
    const std::shared_ptr<QVDocxFontMetrics> metrics = qv_docxFontMetrics();
    QVString* font = QVString::stringWithCString(runProperties.fontNames[0]);
    std::vector<float> face{0.0f}; // the face's width of each prefix, at the letters' scale
    const float letterScale = runProperties.scale > 0.0f ? runProperties.scale / 100.0f : 1.0f;
    for (int32_t i = 1; i <= c.count; ++i) {
        const float w = letterScale * metrics->widthOfString(font, runProperties.size, runProperties.bold,
                                                             text->substringToIndex(i));
        if (!(w >= face.back()))
            return c;
        face.push_back(w);
    }
    const QVRect f = frame();
    if (!(face.back() > 0.0f) || !(f.size.width > 0.0f))
        return c;
    // Room the face leaves goes to the blanks (word spacing); the whole is
    // then laid over the run's extent.
    const float spare = std::max(0.0f, f.size.width - face.back());
    const float perBlank = c.blanks.empty() ? 0.0f : spare / static_cast<float>(c.blanks.size());
    std::vector<float> edges{0.0f};
    size_t blanksBefore = 0;
    for (int32_t i = 1; i <= c.count; ++i) {
        blanksBefore += (blanksBefore < c.blanks.size() && c.blanks[blanksBefore] == i - 1) ? 1 : 0;
        edges.push_back(face[i] + perBlank * static_cast<float>(blanksBefore));
    }
    const float scale = f.size.width / edges.back();
    for (int32_t i = 0; i <= c.count; ++i)
        c.edges[i] = f.origin.x + edges[i] * scale;
    return c;
}

QVDocxRunText* QVDocxRunText::newPiece(const QVDocxRunCharacters& c, int32_t from, int32_t to) const
{
    QVAutoreleaseScope pool;
    // The width in the face of the piece's characters.
    int32_t spaces = 0;
    for (int32_t b : c.blanks)
        spaces += (b >= from && b < to) ? 1 : 0;
    const auto nl = static_cast<float>(c.count) - static_cast<float>(c.blanks.size());
    const float letter = nl > 0.0f ? (width - static_cast<float>(c.blanks.size()) * spaceWidth) / nl : 0.0f;
    const float faceWidth =
        std::max(0.0f, static_cast<float>(to - from - spaces) * letter + static_cast<float>(spaces) * spaceWidth);
    // A copy of a text run leaves its place and painting order behind.
    auto* piece = static_cast<QVDocxRunText*>(copy());
    piece->geometry = geometry;
    piece->order = order;
    piece->firstOrder = firstOrder;
    piece->orderSpan = orderSpan;
    piece->fromAnnotation = fromAnnotation;
    piece->setText(text ? text->substringWithRange(from, to - from) : nullptr);
    const float extent = c.edges[to] - c.edges[from];
    piece->width = std::min(faceWidth, extent);
    piece->widthAdjust = extent - piece->width;
    piece->geometry.frame.size.width = extent;
    piece->setLeftX(c.edges[from]);
    piece->setRightX(c.edges[to]);
    return piece;
}

void QVDocxRunText::setText(const QVString* newText)
{
    if (newText != text || !text) {
        QVString* replacement = ownedCopy(newText);
        qv_release(text);
        text = replacement;
    }
    noteTextSpaces();
}

void QVDocxRunText::noteTextSpaces()
{
    const bool empty = !text || text->length <= 0 || !text->bytes;
    startsWithSpace = !empty && isSpaceByte(text->bytes[0]);
    endsWithSpace = !empty && isSpaceByte(text->bytes[text->length - 1]);
    endsWithWrittenSpace = false;
}

float QVDocxRunText::appendSpace()
{
    if (!text)
        text = new QVString(0, "");
    const int32_t characters = characterCount();
    const float a = characters > 0 ? widthAdjust / static_cast<float>(characters) : 0.0f;
    widthAdjust += a;
    text->appendCString(" ");
    endsWithSpace = true;
    endsWithWrittenSpace = true;
    geometry.frame.size.width += spaceWidth + a;
    setRightX(leftX() + geometry.frame.size.width);
    width += spaceWidth;
    return spaceWidth;
}

QVDocxRunText* QVDocxRunText::splitTrailingSpace(bool* stripped)
{
    if (orderSpan < 2)
        return nullptr;
    QVAutoreleaseScope pool;
    bool didStrip = false;
    if (text && text->length > 0) {
        QVRange range;
        text->rangeOfCharacterFromSet(&range, QVCharacterSet::whitespaceCharacterSet(),
                                      QVString::kSearchAfterFirstCharacter);
        const int32_t characters = characterCount();
        if (range.location >= 0 && range.location == characters - 1) {
            widthAdjust -= widthAdjust / static_cast<float>(characters);
            setText(text->substringToIndex(characters - 1));
            width -= spaceWidth;
            orderSpan = std::max(1, orderSpan - 1);
            geometry.frame.size.width = width;
            setRightX(leftX() + width);
            didStrip = true;
        }
    }
    if (stripped)
        *stripped = didStrip;
    return newSpaceRun();
}

QVDocxRunText* QVDocxRunText::newSpaceRun() const
{
    // The space owns its text (texts grow in place) and shares this run's
    // language, which is never changed.
    QVDocxRunProperties properties = runProperties;
    properties.spacing = 0.0f;
    auto* blank = new QVString(1, " ");
    auto* space = new QVDocxRunText(properties, blank, language);
    blank->release();
    space->geometry = geometry;
    const float r = geometry.frame.origin.x + geometry.frame.size.width;
    space->setLeftX(r);
    space->setRightX(r + spaceWidth);
    space->geometry.frame.size.width = spaceWidth;
    space->setTopY(geometry.frame.origin.y);
    space->setBottomY(geometry.frame.origin.y + geometry.frame.size.height);
    space->isOCR = isOCR;
    space->fromAnnotation = fromAnnotation;
    space->annotationGroup = annotationGroup;
    space->order = order + orderSpan;
    space->firstOrder = space->order;
    space->orderSpan = 1;
    space->textObjectIndex = textObjectIndex;
    space->showTextIndex = showTextIndex;
    space->width = spaceWidth;
    space->widthAdjust = 0.0f;
    space->extraSpacing = 0.0f;
    space->spaceWidth = spaceWidth;
    space->pdfSpaceWidth = pdfSpaceWidth;
    space->pdfLetterSpacing = pdfLetterSpacing;
    space->textIndex = textIndex;
    return space;
}

namespace {

// What the installed fonts say of a run's text: the face that measured it
// (the run's own font, the alternative of its fourth slot, or neither), its
// width when that is taken (0 when not) and the width of a space (0 when it
// could not be measured). When neither font is installed, a reader on this
// machine draws the text in the face the catalogue substitutes for the
// run's font: substituteWidth is the text's width in that face (0 when it
// could not be measured).
struct InstalledFit {
    enum Face : uint8_t { kNoFace, kPrimaryFace, kAlternativeFace };
    Face face = kNoFace;
    float width = 0.0f;
    float spaceWidth = 0.0f;
    float substituteWidth = 0.0f;
};

// A substitute at most this much wider than the PDF's text is left as it
// is; a wider one is narrowed to the PDF's width, but never below the
// smallest scale (a face that much wider is no measure of the text).
constexpr float kSubstituteWidthSlack = 1.03f;
constexpr float kMinSubstituteScale = 50.0f;

InstalledFit measureInstalledFit(QVDocxFontMetrics& metrics, const char* primaryFont, const char* alternativeFont,
                                 float size, bool bold, const QVString* text)
{
    QVAutoreleaseScope pool;
    // The names live only for this measure: on the stack, not in the pool.
    QVString spaceText(1, " ");
    QVString primaryName(-1, primaryFont);
    QVString alternativeName(-1, alternativeFont);
    InstalledFit fit;
    if (primaryName.length > 0 && metrics.isFontInstalled(&primaryName, true)) {
        fit.face = InstalledFit::kPrimaryFace;
        const float measured = metrics.widthOfString(&primaryName, size, bold, text);
        fit.width = measured > 0.0f ? measured : 0.0f;
        fit.spaceWidth = metrics.widthOfString(&primaryName, size, bold, &spaceText);
    } else if (alternativeName.length > 0 && metrics.isFontInstalled(&alternativeName, false)) {
        fit.face = InstalledFit::kAlternativeFace;
        float measured = metrics.widthOfString(&alternativeName, size, bold, text);
        if (measured < 0.1f) {
            measured = metrics.widthOfString(&alternativeName, size, false, text);
            if (measured < 0.1f)
                measured = 0.0f;
        }
        const int32_t characters = text ? text->characterLength() : 0;
        const float limit = characters > 0 ? 2.0f * size * static_cast<float>(characters) : size * 2.0f;
        fit.width = measured > 0.0f && measured <= limit ? measured : 0.0f;
        fit.spaceWidth = metrics.widthOfString(&alternativeName, size, bold, &spaceText);
    } else if (primaryName.length > 0) {
        const float measured = metrics.widthOfString(&primaryName, size, bold, text);
        fit.substituteWidth = std::isfinite(measured) && measured > 0.0f ? measured : 0.0f;
    }
    return fit;
}

// The fits this thread has measured on the installed-font catalogue, by
// font names, size, weight and text: the runs of a document repeat the same
// words in the same fonts, and the catalogue measures a text the same way
// every time until it is replaced. Other metrics (those of tests) and runs
// measured while the log is on (which records every measure) are measured
// each time.
class InstalledFitMemo {
public:
    static InstalledFit fit(QVDocxFontMetrics& metrics, QVDocxFontName primaryFont, QVDocxFontName alternativeFont,
                            float size, bool bold, const QVString* text)
    {
        if (qv_isLogEnabled() || typeid(metrics) != typeid(QVSystemFontMetrics))
            return measureInstalledFit(metrics, primaryFont, alternativeFont, size, bold, text);
        thread_local InstalledFitMemo memo;
        const uint64_t generation = qv_installedFontCatalogGeneration();
        if (memo.m_generation != generation || memo.m_fits.size() >= kCapacity) {
            memo.m_fits.clear();
            memo.m_generation = generation;
        }
        // A font name slot stands for its name for the process's life (equal
        // names, one slot value), so the key holds the slots, not the names.
        struct Head {
            const char* primary;
            const char* alternative;
            float size;
            uint32_t bold;
        };
        const Head head{primaryFont.empty() ? nullptr : primaryFont.c_str(),
                        alternativeFont.empty() ? nullptr : alternativeFont.c_str(), size, bold ? 1u : 0u};
        std::string& key = memo.m_key;
        key.assign(reinterpret_cast<const char*>(&head), sizeof head);
        if (text && text->bytes && text->length > 0)
            key.append(text->bytes, static_cast<size_t>(text->length));
        const auto found = memo.m_fits.find(key);
        if (found != memo.m_fits.end())
            return found->second;
        const InstalledFit fit = measureInstalledFit(metrics, primaryFont, alternativeFont, size, bold, text);
        memo.m_fits.emplace(key, fit);
        return fit;
    }

private:
    // Fits remembered before the memo starts again (a few megabytes).
    static constexpr size_t kCapacity = 1 << 16;
    uint64_t m_generation = UINT64_MAX;
    std::string m_key;
    std::unordered_map<std::string, InstalledFit> m_fits;
};

} // namespace

void QVDocxRunText::fitToInstalledFont()
{
    const float w0 = width;
    pdfSpaceWidth = spaceWidth;
    float size = runProperties.size;
    if (!(size > 0.0f))
        size = 1.0f;
    const float h = std::round(size * 2.0f) * 0.5f;
    const float r = h / size;
    width = width * r;
    const float fallbackSpace = spaceWidth * r;
    float adjust = (w0 - width) + widthAdjust;

    if (runProperties.caps && text) {
        QVString* upper = text->uppercaseString();
        if (upper)
            setText(upper);
    }

    const float pdfWidth = width;
    const std::shared_ptr<QVDocxFontMetrics> metrics = qv_docxFontMetrics();
    const InstalledFit fit = InstalledFitMemo::fit(*metrics, runProperties.fontNames[0], runProperties.fontNames[4],
                                                   h, runProperties.bold, text);
    // Letters the PDF narrows or widens (its horizontal scaling) are written
    // so, and measured so.
    const float letterScale = runProperties.scale > 0.0f ? runProperties.scale / 100.0f : 1.0f;
    if (fit.width > 0.0f) {
        width = fit.width * letterScale;
        adjust = (w0 - width) + widthAdjust;
    }
    if (fit.face == InstalledFit::kAlternativeFace)
        for (int32_t slot = 0; slot < 4; ++slot)
            runProperties.setFontName(slot, runProperties.fontNames[slot + 4]);
    spaceWidth = fit.face != InstalledFit::kNoFace && fit.spaceWidth > 0.0f ? fit.spaceWidth * letterScale
                                                                            : fallbackSpace;
    // A font this machine lacks is drawn in the face the catalogue
    // substitutes; one wider than the PDF's text would wrap its line or its
    // table cell and push the page's last lines onto another page, so the
    // Word document narrows its letters to the PDF's width.
    substituteScale = 100.0f;
    if (fit.face == InstalledFit::kNoFace && pdfWidth > 0.0f &&
        fit.substituteWidth * letterScale > kSubstituteWidthSlack * pdfWidth)
        substituteScale = std::max(kMinSubstituteScale, std::floor(100.0f * pdfWidth / fit.substituteWidth));

    runProperties.size = h;
    runProperties.sizeCs = h;
    runProperties.spacing = adjust;
    // A recognised word's box is the width of its letters in the scan; the
    // difference to the face it is set in is spread over its letters as the
    // line is built, as a PDF's own width is.
    if (isOCR)
        widthAdjust = adjust;
    if (pdfSpaceWidth < 0.1f)
        pdfSpaceWidth = spaceWidth;
}

QVDocxRunProperties QVDocxRunText::writtenProperties() const
{
    QVDocxRunProperties properties = runProperties;
    if (substituteScale != 100.0f)
        properties.scale = substituteScale;
    const int32_t characters = characterCount();
    properties.spacing = isOCR ? (characters > 1 ? extraSpacing / static_cast<float>(characters) : extraSpacing)
                               : letterSpacing();
    // Tracked print is written in Word's own units, as the page sets it: it
    // is no spacing fitted to a line, and the slack of the writer's units
    // would leave a long tracked line points short.
    if (trackingAfter(1.0f) > 0.0f)
        properties.spacing *=
            QVDocxRunProperties::kWordSpacingUnitsPerPoint / QVDocxRunProperties::kSpacingUnitsPerPoint;
    if (isOCR && properties.spacing < 0.0f) {
        // A recognised word set wider than the scan shows it is set smaller
        // instead, by as much as the spacing would narrow it (in half points,
        // a little spacing making up the rest).
        const float natural = width > 0.0f ? width : 0.0f;
        const float fitted = natural + properties.spacing * static_cast<float>(std::max(1, characters));
        const float exact = natural > 0.0f ? properties.size * std::max(0.0f, fitted) / natural : 0.0f;
        const float size = std::max(kMinOCRSize, std::floor(exact * 2.0f) / 2.0f);
        properties.spacing = natural > 0.0f && size < exact
                                 ? (fitted - natural * size / properties.size) / static_cast<float>(std::max(1, characters))
                                 : 0.0f;
        properties.size = size;
        properties.sizeCs = size;
    } else if (isOCR) {
        // A word the scan shows wider than its face sets it is spaced out a
        // little at most: a word misread short (a letter lost) or a box
        // reaching into a cell's padding would otherwise be stretched
        // letter by letter.
        properties.spacing = std::min(properties.spacing, kMaxOCRStretchEm * properties.size);
    }
    return properties;
}

bool QVDocxRunText::writesOneRun() const
{
    return text && !(isOCR && text->length > 0 && std::memchr(text->bytes, '\n', static_cast<size_t>(text->length)));
}

void QVDocxRunText::writeDocx(QVXMLFileWriter* writer) const
{
    if (!text || !writer)
        return;
    const char* w = qv_nsWordprocessingML();
    writer->startElementNS(w, "r");
    const QVDocxRunProperties properties = writtenProperties();
    properties.writeDocx(writer);

    if (!writesOneRun()) {
        // Each non-empty line of a recognised text after the first follows
        // a line break in a run of its own.
        writer->startElementNS(w, "t");
        bool first = true;
        const char* p = text->bytes;
        const char* end = text->bytes + text->length;
        while (p <= end) {
            const char* lineEnd = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
            if (!lineEnd)
                lineEnd = end;
            const int length = static_cast<int>(lineEnd - p);
            if (length > 0) {
                if (first) {
                    writeTextBytes(writer, p, length);
                    writer->endElement();
                    writer->endElement();
                    first = false;
                } else {
                    writer->startElementNS(w, "r");
                    writer->writeEmptyElementNS(w, "br");
                    writer->endElement();
                    writer->startElementNS(w, "r");
                    properties.writeDocx(writer);
                    writer->startElementNS(w, "t");
                    writeTextBytes(writer, p, length);
                    writer->endElement();
                    writer->endElement();
                }
            }
            p = lineEnd + 1;
        }
        if (first) {
            writer->writeCharacters("");
            writer->endElement();
            writer->endElement();
        }
        return;
    }
    writeTextElements(writer);
    writer->endElement();
}

void QVDocxRunText::writeTextElements(QVXMLFileWriter* writer) const
{
    if (!text || !writer)
        return;
    const char* w = qv_nsWordprocessingML();
    writer->startElementNS(w, "t");
    // A soft hyphen (a word broken at a line's end, joined again) is an
    // element of its own between the text's parts.
    const char* p = text->bytes;
    const char* end = text->bytes + text->length;
    for (const char* hyphen = qv_findSoftHyphen(p, end); hyphen; hyphen = qv_findSoftHyphen(p, end)) {
        writeTextBytes(writer, p, static_cast<int>(hyphen - p));
        writer->endElement();
        writer->writeEmptyElementNS(w, "softHyphen");
        writer->startElementNS(w, "t");
        p = hyphen + kQVSoftHyphenBytes;
    }
    writeTextBytes(writer, p, static_cast<int>(end - p));
    writer->endElement();
}

void QVDocxRunText::writeText(QVTextFileWriter* writer, int) const
{
    if (!writer || !writer->file || !text || text->length <= 0 || !text->bytes)
        return;
    // Soft hyphens show only where a reader breaks the line; plain text
    // has no breaks of its own, so the joined word reads whole.
    const char* p = text->bytes;
    const char* end = text->bytes + text->length;
    for (const char* hyphen = qv_findSoftHyphen(p, end); hyphen; hyphen = qv_findSoftHyphen(p, end)) {
        std::fwrite(p, 1, static_cast<size_t>(hyphen - p), writer->file);
        p = hyphen + kQVSoftHyphenBytes;
    }
    std::fwrite(p, 1, static_cast<size_t>(end - p), writer->file);
}

void QVDocxRunText::renumberTextRuns(QVArray* runs)
{
    if (!runs)
        return;
    sortByOrder(runs);
    for (int32_t i = 0; i < runs->count(); ++i) {
        auto* run = static_cast<QVDocxRunText*>(runs->objectAtIndex(i));
        run->textIndex = i;
        run->textSpan = 1;
    }
}

QVRect QVDocxRunText::unionFrame(const QVArray* runs)
{
    if (!runs || runs->count() == 0)
        return QVRect{0, 0, 0, 0};
    QVRect result = static_cast<QVDocxRun*>(runs->objectAtIndex(0))->geometry.frame;
    for (int32_t i = 1; i < runs->count(); ++i)
        result = QVRectUnion(result, static_cast<QVDocxRun*>(runs->objectAtIndex(i))->geometry.frame);
    return result;
}

QVArray* QVDocxRunText::runsOnFirstBaseline(const QVArray* runs)
{
    if (!runs || runs->count() == 0)
        return nullptr;
    auto* result = new QVArray();
    auto* first = static_cast<QVDocxRun*>(runs->objectAtIndex(0));
    result->addObject(first);
    for (int32_t i = 1; i < runs->count(); ++i) {
        auto* run = static_cast<QVDocxRun*>(runs->objectAtIndex(i));
        if (std::fabs(run->baselineY() - first->baselineY()) < 1.0f)
            result->addObject(run);
    }
    return result;
}

QVArray* QVDocxRunText::groupAnnotationRuns(QVArray* runs)
{
    auto* groups = new QVArray();
    if (!runs)
        return groups;
    while (runs->count() > 0) {
        auto* first = static_cast<QVDocxRunText*>(runs->objectAtIndex(0));
        auto* group = new QVArray();
        group->addObject(first);
        for (int32_t i = 1; i < runs->count(); ++i) {
            auto* run = static_cast<QVDocxRunText*>(runs->objectAtIndex(i));
            if (run->fromAnnotation && run->annotationGroup == first->annotationGroup)
                group->addObject(run);
        }
        runs->removeObjectsInArray(group);
        groups->addObject(group);
        group->release();
    }
    return groups;
}

float QVDocxRunText::letterSpacing() const
{
    const int32_t characters = characterCount();
    const float spacing = characters > 1 ? extraSpacing / static_cast<float>(characters) : extraSpacing;
    const float least = -kMaxWordSqueezeEm * runProperties.size;
    if (spacing >= least || !text || !text->bytes || !isWords(text->bytes, text->length))
        return spacing;
    return least;
}

float QVDocxRunText::trackingAfter(float room) const
{
    if (isOCR || !(pdfLetterSpacing > 0.0f) || !(room > 0.0f))
        return 0.0f;
    return std::min(pdfLetterSpacing, room);
}

bool QVDocxRunText::isLetterSpacingGap(const QVDocxRunText* previous, const QVDocxRunText* next, float gap)
{
    // The width a merged run gains over its installed-font measure is
    // spread over all its letters; taken whole it would swallow the word
    // spaces after every long word set in a font wider than the one it is
    // measured with.
    const float letterSpacing = previous->widthAdjust / static_cast<float>(std::max(1, previous->characterCount()));
    return gap < letterSpacing && gap + 0.1f < previous->pdfSpaceWidth && gap + 0.1f < next->pdfSpaceWidth;
}

float QVDocxRunText::wordGapFloor(const QVDocxRunText* previous, const QVDocxRunText* next, float points)
{
    const float size = std::max(previous->runProperties.size, next->runProperties.size);
    return qv_leastWordGap(size, std::min(previous->pdfLetterSpacing, next->pdfLetterSpacing), points);
}

bool QVDocxRunText::isFixedPitchWordGap(const QVDocxRunText* previous, const QVDocxRunText* next)
{
    return previous->text && next->text &&
           qv_fixedPitchWordGap(previous->runProperties.fixedPitch, previous->text->bytes, previous->text->length,
                                next->text->bytes, next->text->length);
}

void QVDocxRunText::noteLetterSpacing(const QVArray* runs)
{
    const int32_t count = runs ? runs->count() : 0;
    QVLetterSpacing gaps;
    // The gaps of the string, noted before they are read: the string may
    // end a few glyphs back.
    struct NotedGap {
        float width;
        bool letters;
        bool blank;
        bool mark;
    };
    std::vector<NotedGap> noted;
    for (int32_t start = 0; start < count;) {
        auto* first = static_cast<QVDocxRunText*>(runs->objectAtIndex(start));
        gaps.clear();
        noted.clear();
        bool previousIsLetter = false;
        bool previousIsMark = false;
        int32_t end = start + 1;
        for (; end < count; ++end) {
            auto* p = static_cast<QVDocxRunText*>(runs->objectAtIndex(end - 1));
            auto* c = static_cast<QVDocxRunText*>(runs->objectAtIndex(end));
            const float gap = c->leftX() - p->rightX();
            // The tests of place and order first: they end most strings, and
            // cost less than comparing the formatting.
            if (c->isOCR || c->order != p->order + p->orderSpan || !(c->leftX() > p->leftX()) ||
                !(gap < kLetterSpacingWidestGapEm * first->runProperties.size) ||
                !(std::fabs(c->baselineY() - first->baselineY()) < kLetterSpacingSameBaseline) ||
                !qv_runPropertiesEqual(c->runProperties, first->runProperties))
                break;
            const bool letter = c->text && qv_isLetterGlyph(c->text->bytes, c->text->length);
            const bool mark = c->text && qv_isMarkGlyph(c->text->bytes, c->text->length);
            if (end == start + 1) {
                previousIsLetter = p->text && qv_isLetterGlyph(p->text->bytes, p->text->length);
                previousIsMark = p->text && qv_isMarkGlyph(p->text->bytes, p->text->length);
            }
            const bool blank = c->text && c->text->isWhitespaceOnly();
            noted.push_back({gap, previousIsLetter && letter, blank, previousIsMark || mark});
            previousIsLetter = letter;
            previousIsMark = mark;
        }
        // Gap i lies before run start + i + 1. The string parts before run
        // start + i + 1 where gaps i - 1 and i are of one kind and gaps
        // i + 1 and i + 2 of the other, and the pieces on both sides hold
        // enough gaps to tell tracking (one-letter words a blank apart
        // after a word are no tracked piece).
        const float apart = kApartGapEm * first->runProperties.size;
        const auto isApart = [&](size_t i) { return noted[i].width >= apart; };
        for (size_t i = kLeastPieceGaps; i + 2 < noted.size(); ++i) {
            if (isApart(i - 1) != isApart(i) || isApart(i + 1) != isApart(i + 2) || isApart(i) == isApart(i + 1))
                continue;
            // The piece before holds gaps 0 to i - 1; the next one runs from
            // gap i + 1 until two gaps in a row are of the other kind (a
            // kerned pair of tracked letters stands closer).
            size_t nextEnd = i + 1;
            while (nextEnd < noted.size() &&
                   !(isApart(nextEnd) == isApart(i) && nextEnd + 1 < noted.size() && isApart(nextEnd + 1) == isApart(i)))
                ++nextEnd;
            if (nextEnd - (i + 1) < kLeastPieceGaps)
                continue;
            end = start + static_cast<int32_t>(i) + 1;
            noted.resize(i);
            break;
        }
        for (const NotedGap& g : noted) {
            gaps.addGap(g.width, g.letters, g.mark);
            if (g.blank)
                gaps.addBlank();
        }
        // Gap k of the string lies between runs start + k and start + k + 1;
        // a run keeps the spacing where it holds all along the string
        // (narrow spacing) or a gap beside it lies at it, and a mark also
        // where a glyph beside it keeps it (a semicolon set a little further
        // after a tracked word).
        const float em = first->runProperties.size;
        const float spacing = first->isOCR || end == start + 1 ? 0.0f : gaps.spacing(em);
        const auto n = static_cast<size_t>(end - start);
        if (!(spacing > 0.0f)) {
            for (int32_t k = start; k < end; ++k)
                static_cast<QVDocxRunText*>(runs->objectAtIndex(k))->pdfLetterSpacing = 0.0f;
            start = end;
            continue;
        }
        std::vector<char> keeps(n, 0);
        const bool along = QVLetterSpacing::isSpacingAlong(spacing, em);
        for (size_t k = 0; spacing > 0.0f && k < n; ++k)
            keeps[k] = along || (k > 0 && gaps.isAtSpacing(k - 1, em)) || gaps.isAtSpacing(k, em) ||
                       gaps.isGlyphSetApart(k, em);
        // A glyph set apart at a listing's fixed place (`apart`) whose gap
        // on its far side (`far`) is no word gap: the gap on its near side
        // (`near`), no wider, is none either.
        const float letterGapUnder = qv_leastWordGap(em, spacing);
        const auto nearAsTheFarGap = [&](size_t near, size_t far, size_t apart) {
            return spacing <= kListingSpacingEm * em && keeps[apart] == 1 && gaps.isGlyphSetApart(apart, em) &&
                   noted[far].width < letterGapUnder && noted[near].width <= noted[far].width;
        };
        for (size_t k = 0; spacing > 0.0f && k < n; ++k) {
            auto* run = static_cast<QVDocxRunText*>(runs->objectAtIndex(start + static_cast<int32_t>(k)));
            const bool letter = run->text && qv_isLetterGlyph(run->text->bytes, run->text->length);
            const bool besideKept = (k > 0 && keeps[k - 1] == 1) || (k + 1 < n && keeps[k + 1] == 1);
            // A letter opening or closing the string stands kerned to the
            // glyph beside it ("T" before "racked"): the word keeps it.
            if (!keeps[k] && besideKept && (!letter || k == 0 || k + 1 == n))
                keeps[k] = 2;
            // A listing's word whose letters overlap their places ("man")
            // stands as close to the marks set apart after it ("...") as
            // they stand to each other: it keeps the spacing to them.
            else if (!keeps[k] && ((k + 2 < n && nearAsTheFarGap(k, k + 1, k + 1)) ||
                                   (k >= 2 && nearAsTheFarGap(k - 1, k - 2, k - 1))))
                keeps[k] = 2;
        }
        for (size_t k = 0; k < n; ++k)
            static_cast<QVDocxRunText*>(runs->objectAtIndex(start + static_cast<int32_t>(k)))->pdfLetterSpacing =
                keeps[k] ? spacing : 0.0f;
        start = end;
    }
}

namespace {

// The blank a gap between two runs of a line is measured by: the first
// run's, or the next one's where that is in larger print and its blank is
// wider. A word after a small raised figure ("s/div" after the "4" of
// "10⁻⁴ s/div", the figure in another face than the "10" and "−" before
// it) stands a blank of its own print away.
float wordSpaceAfter(const QVDocxRunText* prev, const QVDocxRunText* next)
{
    return next->runProperties.size > prev->runProperties.size ? std::max(prev->pdfSpaceWidth, next->pdfSpaceWidth)
                                                               : prev->pdfSpaceWidth;
}

} // namespace

QVArray* QVDocxRunText::joinLineRuns(const QVArray* runs)
{
    if (!runs || runs->count() == 0)
        return nullptr;
    auto* result = new QVArray();
    auto* prev = static_cast<QVDocxRunText*>(runs->objectAtIndex(0));
    result->addObject(prev);
    for (int32_t i = 1; i < runs->count(); ++i) {
        auto* s = static_cast<QVDocxRunText*>(runs->objectAtIndex(i));
        const float gap = s->leftX() - prev->rightX();
        const float dy = std::fabs(s->baselineY() - prev->baselineY());
        const float w = prev->pdfSpaceWidth;
        if (dy < 1.0f) {
            const bool close = isLetterSpacingGap(prev, s, gap);
            if (gap < -0.75f * prev->width)
                break;
            if (gap < std::max(wordGapFloor(prev, s),
                               qv_kernGap(w, prev->runProperties.size, isFixedPitchWordGap(prev, s)))) {
                prev->extraSpacing += gap / 2.0f;
                s->extraSpacing += gap / 2.0f;
            } else if (prev->characterCount() == 1 && gap < std::min(w, s->pdfSpaceWidth) * 0.5f) {
                prev->extraSpacing += gap;
            } else if (gap >= wordSpaceAfter(prev, s) * 1.5f) {
                break;
            } else if (close || prev->endsWithSpace || s->startsWithSpace) {
                prev->extraSpacing += gap;
            } else {
                QVDocxRunText* space = prev->splitTrailingSpace(nullptr);
                if (space) {
                    space->extraSpacing += gap - space->width;
                    result->addObject(space);
                    space->release();
                } else {
                    prev->extraSpacing += gap - prev->appendSpace();
                }
            }
        } else {
            if (!(dy < prev->emWidth() * 1.62f && s->textIndex == prev->textIndex + 1 && gap < w * 1.5f))
                break;
        }
        result->addObject(s);
        prev = s;
    }
    return result;
}

// ---------------------------------------------------------------------------
// QVDocxRunTab

QVDocxRunTab::QVDocxRunTab() = default;

QVObject* QVDocxRunTab::copy() const
{
    auto* tab = new QVDocxRunTab();
    tab->runProperties = runProperties;
    tab->isOCR = isOCR;
    tab->position = position;
    tab->gapWidth = gapWidth;
    tab->leaderDots = leaderDots;
    tab->alignRight = alignRight;
    tab->leaderText = leaderText;
    return tab;
}

const char* QVDocxRunTab::className() const { return "QVDocxRunTab"; }
const char* QVDocxRunTab::staticClassName() const { return "QVDocxRunTab"; }

void QVDocxRunTab::writeTabStop(QVXMLFileWriter* writer) const
{
    if (!writer)
        return;
    const char* w = qv_nsWordprocessingML();
    writer->startElementNS(w, "tab");
    writer->writeAttributeNS(w, "val", "left");
    writer->writeAttributeNSFormat(w, "pos", "%0.0f", static_cast<double>(position * 20.0f));
    writer->endElement();
}

void QVDocxRunTab::writeDocx(QVXMLFileWriter* writer) const
{
    if (!writer)
        return;
    const char* w = qv_nsWordprocessingML();
    writer->startElementNS(w, "r");
    runProperties.writeDocx(writer);
    writer->startElementNS(w, "tab");
    writer->endElement();
    writer->endElement();
}

void QVDocxRunTab::writeText(QVTextFileWriter* writer, int) const
{
    // One blank, as between words: the gap a tab spans on the page is no
    // part of the text.
    if (writer && writer->file)
        std::fputc(' ', writer->file);
}

// ---------------------------------------------------------------------------
// QVDocxRunTextLineSpace

QVDocxRunTextLineSpace::QVDocxRunTextLineSpace(QVRect spaceFrame, QVDocxRun* previous, QVDocxRun* next)
    : frame(spaceFrame), previousRun(qv_retain(previous)), nextRun(qv_retain(next))
{
}

QVDocxRunTextLineSpace::~QVDocxRunTextLineSpace()
{
    qv_release(previousRun);
    qv_release(nextRun);
}

QVObject* QVDocxRunTextLineSpace::copy() const
{
    return new QVDocxRunTextLineSpace(frame, previousRun, nextRun);
}

const char* QVDocxRunTextLineSpace::className() const { return "QVDocxRunTextLineSpace"; }
const char* QVDocxRunTextLineSpace::staticClassName() const { return "QVDocxRunTextLineSpace"; }

// ---------------------------------------------------------------------------
// QVDocxProperty

QVDocxProperty::QVDocxProperty()
{
    paragraphProperties.setDefaults();
    runProperties.setDefaults();
    sectionProperties.setDefaults();
}

QVObject* QVDocxProperty::copy() const
{
    auto* property = new QVDocxProperty();
    property->kind = kind;
    property->paragraphProperties = paragraphProperties;
    property->runProperties = runProperties;
    property->sectionProperties = sectionProperties;
    return property;
}

const char* QVDocxProperty::className() const { return "QVDocxProperty"; }
const char* QVDocxProperty::staticClassName() const { return "QVDocxProperty"; }

void QVDocxProperty::writeDocx(QVXMLFileWriter* writer) const
{
    if (!writer)
        return;
    if (kind == kSectionProperties) {
        sectionProperties.writeDocx(writer);
    } else if (kind == kParagraphWithSectionProperties) {
        const char* w = qv_nsWordprocessingML();
        writer->startElementNS(w, "p");
        paragraphProperties.writeDocx(writer, runProperties, sectionProperties, 0, nullptr, false, false);
        writer->endElement();
    }
}

void QVDocxProperty::writeText(QVTextFileWriter* writer, int) const
{
    if (!writer || !writer->file)
        return;
    const int lines = kind == kSectionProperties ? 1 : (kind == kParagraphWithSectionProperties ? 2 : 0);
    for (int i = 0; i < lines; ++i)
        std::fputs(writer->lineBreakText, writer->file);
}

// ---------------------------------------------------------------------------
// QVDocxSeparator

QVDocxSeparator::QVDocxSeparator(int32_t separatorKind) : kind(separatorKind) {}

QVObject* QVDocxSeparator::copy() const
{
    return new QVDocxSeparator(kind);
}

const char* QVDocxSeparator::className() const { return "QVDocxSeparator"; }
const char* QVDocxSeparator::staticClassName() const { return "QVDocxSeparator"; }

QVDocxSeparator* QVDocxSeparator::separatorWithKind(int32_t kind)
{
    return new QVDocxSeparator(kind);
}

} // namespace qv

