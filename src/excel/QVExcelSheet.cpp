#include "excel/QVExcelSheet.h"

#include "excel/QVExcelFixedPitchTable.h"
#include "excel/QVExcelRun.h"
#include "excel/QVExcelSharedContext.h"
#include "excel/QVExcelStyle.h"
#include "foundation/QVArray.h"
#include "foundation/QVColor.h"
#include "foundation/QVGeometry.h"
#include "foundation/QVString.h"
#include "foundation/QVWordGap.h"
#include "foundation/QVXMLFileWriter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace qv {

namespace {

// The white space a cell's text is trimmed of.
constexpr const char* kWhiteSpace = " \t\n\r\v\f";
// Runs of one cell this far apart (points) or more read with a blank
// between them.
constexpr float kRunsApart = 1.0f;

bool isWhiteSpace(char c)
{
    return std::strchr(kWhiteSpace, c) != nullptr && c != '\0';
}

// A mark opening a cell's text in smaller print, raised at least this share
// of the size of the word after it, and at most this share of that size (a
// footnote's "3" before "oder", however closely it stands) ...
constexpr double kOpeningMarkShiftShare = 0.08;
constexpr double kOpeningMarkSizeShare = 0.85;
// ... and not drawn over the word's start by more than this share of it.
constexpr double kOpeningMarkOverlapShare = 0.02;

// Whether the text opens a word, past the brackets and quotation marks
// opening it ("(jdb43@cam.ac.uk)", "‘Line").
bool opensWordPastQuotes(const std::string& text)
{
    static const char* const kOpenings[] = {"(", "[", "\"", "'", "\xE2\x80\x98", "\xE2\x80\x9C", "\xC2\xAB"};
    size_t at = 0;
    for (bool more = true; more;) {
        more = false;
        for (const char* opening : kOpenings)
            if (text.compare(at, std::strlen(opening), opening) == 0) {
                at += std::strlen(opening);
                more = true;
                break;
            }
    }
    return qv_opensWord(text.data() + at, static_cast<int>(text.size() - at));
}

// Whether the cell's first run is a mark of figures or signs set before the
// word of the next one, smaller and raised as a footnote's mark opens its
// note: printed that close it still reads a blank apart ("3 oder", not
// "3oder"; "34 (jdb43", not "34(jdb43").
bool isRaisedMarkBeforeItsWord(const QVExcelRunText* mark, const QVExcelRunText* word, const std::string& markText,
                               const std::string& wordText)
{
    const double size = word->property->fontSize;
    if (markText.empty() || wordText.empty() || !(mark->property->fontSize <= kOpeningMarkSizeShare * size) ||
        !(word->baseline() - mark->baseline() >= kOpeningMarkShiftShare * size) ||
        !(word->left() - mark->right() > -kOpeningMarkOverlapShare * size) ||
        !opensWordPastQuotes(wordText))
        return false;
    return std::none_of(markText.begin(), markText.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || isWhiteSpace(c);
    });
}

// Whether `text` is a figure opening with a minus sign after a piece that
// is a figure itself ("−15" then "−20"): two values, however close.
bool isSignedFigureAfterFigure(const std::string& before, const std::string& text)
{
    auto trimmed = [](const std::string& t) {
        const size_t first = t.find_first_not_of(kWhiteSpace);
        return first == std::string::npos ? std::string() : t.substr(first, t.find_last_not_of(kWhiteSpace) + 1 - first);
    };
    const std::string a = trimmed(before), b = trimmed(text);
    const bool signedAfter = b.rfind("-", 0) == 0 || b.rfind("\xE2\x88\x92", 0) == 0;
    return signedAfter && qv_excelIsPrintedNumber(a.data(), static_cast<int32_t>(a.size())) &&
           qv_excelIsPrintedNumber(b.data(), static_cast<int32_t>(b.size()));
}

// The superscript (raised) or subscript form of a character: of digits,
// plus and minus signs, the equals sign and parentheses; null for others.
const char* scriptForm(const std::string& c, bool raised)
{
    static const char* const kSuperscriptDigits[10] = {"⁰", "¹", "²", "³", "⁴", "⁵", "⁶", "⁷", "⁸", "⁹"};
    static const char* const kSubscriptDigits[10] = {"₀", "₁", "₂", "₃", "₄", "₅", "₆", "₇", "₈", "₉"};
    if (c.size() == 1 && c[0] >= '0' && c[0] <= '9')
        return (raised ? kSuperscriptDigits : kSubscriptDigits)[c[0] - '0'];
    if (c == "+")
        return raised ? "⁺" : "₊";
    if (c == "-" || c == "−")
        return raised ? "⁻" : "₋";
    if (c == "=")
        return raised ? "⁼" : "₌";
    if (c == "(")
        return raised ? "⁽" : "₍";
    if (c == ")")
        return raised ? "⁾" : "₎";
    return nullptr;
}

// The bytes of the UTF-8 character starting at byte i.
size_t characterLength(const std::string& s, size_t i)
{
    size_t n = 1;
    while (i + n < s.size() && (static_cast<unsigned char>(s[i + n]) & 0xC0) == 0x80)
        ++n;
    return n;
}

// Whether a raised or lowered stretch of text reads as a mark or an
// exponent: digits, with signs, parentheses, commas and blanks ("1", "12",
// "-3", "1,2"), nothing else. A stretch holding letters (a raised "th", a
// heading set higher beside a larger one) keeps its characters.
bool isMarkOrExponent(const std::string& stretch)
{
    bool digit = false;
    for (size_t i = 0; i < stretch.size();) {
        const size_t n = characterLength(stretch, i);
        const std::string c = stretch.substr(i, n);
        digit = digit || (n == 1 && c[0] >= '0' && c[0] <= '9');
        if (!scriptForm(c, true) && c != "," && c != " ")
            return false;
        i += n;
    }
    return digit;
}

// Sets the piece's raised and lowered marks and exponents as superscript
// and subscript characters on the line (a comma or blank between them
// stays as it is), and notes the place of the other raised and lowered
// characters and the bytes printed over in bold.
void placeShiftedCharacters(QVExcelStringItem::TextPiece& piece)
{
    piece.places.assign(piece.text.size(), 0);
    piece.bold.assign(piece.text.size(), 0);
    const QVExcelRunText* run = piece.run;
    for (size_t i = 0; i < piece.text.size(); ++i) {
        if (static_cast<int32_t>(i) < piece.inserted)
            continue;
        const int32_t at = piece.runOffset + static_cast<int32_t>(i) - piece.inserted;
        for (const QVExcelRunText::ShiftedText& s : run->shiftedTexts)
            if (at >= s.offset && at < s.end)
                piece.places[i] = s.raised ? 1 : -1;
        piece.bold[i] = run->isBoldAt(at) ? 1 : 0;
    }
    if (run->shiftedTexts.empty())
        return;
    std::string text;
    std::vector<int8_t> places;
    std::vector<uint8_t> bold;
    for (size_t start = 0; start < piece.text.size();) {
        size_t end = start + 1;
        while (end < piece.text.size() && piece.places[end] == piece.places[start])
            ++end;
        const std::string stretch = piece.text.substr(start, end - start);
        const int8_t place = piece.places[start];
        if (place == 0 || !isMarkOrExponent(stretch)) {
            text += stretch;
            places.insert(places.end(), stretch.size(), place);
            bold.insert(bold.end(), piece.bold.begin() + static_cast<std::ptrdiff_t>(start),
                        piece.bold.begin() + static_cast<std::ptrdiff_t>(end));
        } else {
            for (size_t i = 0; i < stretch.size();) {
                const size_t n = characterLength(stretch, i);
                const std::string c = stretch.substr(i, n);
                const char* form = scriptForm(c, place > 0);
                text += form ? form : c;
                places.resize(text.size(), 0);
                bold.resize(text.size(), piece.bold[start + i]);
                i += n;
            }
        }
        start = end;
    }
    piece.text = std::move(text);
    piece.places = std::move(places);
    piece.bold = std::move(bold);
}

} // namespace

const char* const kQVExcelHorizontalAlignments[3] = {"left", "center", "right"};

QVExcelStringItemInfo::QVExcelStringItemInfo()
    : colorA(new QVColor(1.0, 1.0, 1.0, 1.0)), colorB(new QVColor(1.0, 1.0, 1.0, 1.0)), reservedArray(new QVArray())
{
}

QVExcelStringItemInfo::~QVExcelStringItemInfo()
{
    qv_release(colorA);
    qv_release(colorB);
    qv_release(reservedArray);
}

const char* QVExcelStringItemInfo::staticClassName() const
{
    return "QVExcelStringItemInfo";
}

QVExcelStringItem::QVExcelStringItem() = default;

QVExcelStringItem::~QVExcelStringItem()
{
    qv_release(runTextArray);
    qv_release(info);
}

const char* QVExcelStringItem::staticClassName() const
{
    return "QVExcelStringItem";
}

std::vector<QVExcelStringItem::TextPiece> QVExcelStringItem::textPieces() const
{
    std::vector<TextPiece> pieces;
    const int32_t count = qv_countOf(runTextArray);
    const QVExcelRunText* previous = nullptr;
    char last = '\0'; // the last character written so far
    for (int32_t k = 0; k < count; ++k) {
        auto* run = static_cast<QVExcelRunText*>(runTextArray->objectAtIndex(k));
        if (run == previous)
            continue;
        std::string text = run->text && run->text->bytes ? std::string(run->text->bytes, static_cast<size_t>(run->text->length))
                                                         : std::string();
        int32_t inserted = 0, runOffset = 0;
        if (!previous) {
            const size_t leading = std::min(text.size(), text.find_first_not_of(kWhiteSpace));
            text.erase(0, leading);
            runOffset = static_cast<int32_t>(leading);
        } else if ((std::fabs(run->left() - previous->right()) >= kRunsApart ||
                    (pieces.size() == 1 && isRaisedMarkBeforeItsWord(previous, run, pieces.front().text, text))) &&
                   last != '\0' &&
                   // a logo's letter set lower, kerned under the one before
                   // (a signed figure drawn over the figure before it, a
                   // plot's crowded labels "−15" "−20", stays apart)
                   !(run->left() < previous->right() && qv_excelIsShiftedPieceOfLine(previous, run) &&
                     !isSignedFigureAfterFigure(pieces.back().text, text)) &&
                   !isWhiteSpace(last) && !(!text.empty() && isWhiteSpace(text.front()))) {
            text.insert(text.begin(), ' ');
            inserted = 1;
        }
        if (k == count - 1)
            text.erase(text.find_last_not_of(kWhiteSpace) + 1);
        if (!text.empty())
            last = text.back();
        pieces.push_back({run, std::move(text), inserted, runOffset, {}, {}});
        placeShiftedCharacters(pieces.back());
        previous = run;
    }
    return pieces;
}

QVString* QVExcelStringItem::text() const
{
    QVString* joined = QVString::stringWithCString("");
    for (const TextPiece& piece : textPieces())
        joined->appendBytes(piece.text.data(), static_cast<int>(piece.text.size()));
    return joined;
}

QVExcelCell::QVExcelCell() : type(new QVString(-1, "s")) {}

QVExcelCell::~QVExcelCell()
{
    qv_release(stringItem);
    qv_release(type);
    qv_release(value);
}

const char* QVExcelCell::staticClassName() const
{
    return "QVExcelCell";
}

QVExcelCell* QVExcelCell::createCellWithStringItem(QVExcelStringItem* item)
{
    auto* cell = new QVExcelCell();
    cell->stringItem = qv_retain(item);
    return cell;
}

void QVExcelCell::setType(const char* text)
{
    qv_release(type);
    type = new QVString(-1, text ? text : "");
}

void QVExcelCell::setValue(const char* text)
{
    qv_release(value);
    value = new QVString(-1, text ? text : "");
}

void QVExcelCell::writeCellXML(QVXMLFileWriter* writer) const
{
    const int32_t row = stringItem ? stringItem->rowIndex : 0;
    const int32_t column = stringItem ? stringItem->columnIndex : 0;
    writer->startElement("c");
    writer->writeAttributeFormat("r", "%s%d", qv_excelColumnName(column).c_str(), row);
    if (styleIndex != -1)
        writer->writeAttributeFormat("s", "%d", styleIndex);
    writer->writeAttribute("t", type && type->bytes ? type->bytes : "s");
    // A cell without a value is written without one; "-1" is a value like
    // any other (a number printed "(1)" or "-100%").
    if (value) {
        writer->startElement("v");
        writer->writeCharacters(value->bytes ? value->bytes : "");
        writer->endElement();
    }
    writer->endElement();
}

QVExcelRow::QVExcelRow() : cells(new QVArray()), spans(new QVString(-1, "1:1")) {}

QVExcelRow::~QVExcelRow()
{
    qv_release(cells);
    qv_release(spans);
}

const char* QVExcelRow::staticClassName() const
{
    return "QVExcelRow";
}

void QVExcelRow::updateCellRowNumbers()
{
    for (int32_t i = 0; i < cells->count(); ++i) {
        auto* cell = static_cast<QVExcelCell*>(cells->objectAtIndex(i));
        if (cell->stringItem)
            cell->stringItem->rowIndex = rowNumber;
    }
}

void QVExcelRow::writeRowXML(QVXMLFileWriter* writer) const
{
    writer->startElement("row");
    writer->writeAttributeFormat("r", "%d", rowNumber);
    writer->writeAttribute("spans", spans && spans->bytes ? spans->bytes : "1:1");
    if (qv_excelFormatStyle() != 0)
        writer->writeAttribute("ht", "13.5");
    else
        writer->writeAttributeFormat("ht", "%0.2f", static_cast<double>(frame[3]) * 1.2);
    writer->writeAttributeFormat("customHeight", "%d", customHeight);
    for (int32_t i = 0; i < cells->count(); ++i)
        static_cast<QVExcelCell*>(cells->objectAtIndex(i))->writeCellXML(writer);
    writer->endElement();
}

QVExcelColumn::QVExcelColumn() : cells(new QVArray()) {}

QVExcelColumn::~QVExcelColumn()
{
    qv_release(cells);
}

const char* QVExcelColumn::staticClassName() const
{
    return "QVExcelColumn";
}

void QVExcelColumn::updateCellColumnNumbers()
{
    for (int32_t i = 0; i < cells->count(); ++i) {
        auto* cell = static_cast<QVExcelCell*>(cells->objectAtIndex(i));
        if (cell->stringItem)
            cell->stringItem->columnIndex = columnNumber;
    }
}

void QVExcelColumn::writeColumnXML(QVXMLFileWriter* writer) const
{
    writer->startElement("col");
    writer->writeAttributeFormat("min", "%d", columnNumber);
    writer->writeAttributeFormat("max", "%d", columnNumber);
    writer->writeAttribute("bestFit", "1");
    writer->writeAttributeFormat("customWidth", "%d", customWidth);
    writer->writeAttributeFormat("width", "%0.2f", static_cast<double>(frame[2]) / 5.5 + 1.0);
    writer->endElement();
}

const char* QVExcelPoint::staticClassName() const
{
    return "QVExcelPoint";
}

QVExcelPoint* QVExcelPoint::pointWithRowColumn(int32_t row, int32_t column)
{
    auto* point = new QVExcelPoint();
    point->row = row;
    point->column = column;
    point->autorelease();
    return point;
}

QVExcelMergedCell::QVExcelMergedCell(QVExcelPoint* start, QVExcelPoint* end)
    : startPoint(qv_retain(start)), endPoint(qv_retain(end))
{
}

QVExcelMergedCell::~QVExcelMergedCell()
{
    qv_release(startPoint);
    qv_release(endPoint);
}

const char* QVExcelMergedCell::staticClassName() const
{
    return "QVExcelMergedCell";
}

QVString* QVExcelMergedCell::reference() const
{
    return QVString::stringWithFormat("%s%d:%s%d", qv_excelColumnName(startPoint->column).c_str(), startPoint->row,
                                      qv_excelColumnName(endPoint->column).c_str(), endPoint->row);
}

bool QVExcelMergedCell::intersectsMergedCell(const QVExcelMergedCell* other) const
{
    if (!other)
        return false;
    auto rectOf = [](const QVExcelMergedCell* m) {
        return QVRect{{static_cast<float>(m->startPoint->column), static_cast<float>(m->startPoint->row)},
                      {static_cast<float>(m->endPoint->column - m->startPoint->column + 1),
                       static_cast<float>(m->endPoint->row - m->startPoint->row + 1)}};
    };
    const QVRect overlap = QVRectIntersection(rectOf(this), rectOf(other));
    return overlap.size.width > 0.0f && overlap.size.height > 0.0f;
}

} // namespace qv
