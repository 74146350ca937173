/*
 * Holds the text runs of a converted page, gathers them into rows and columns, and writes them as
 * the rich-text runs of a worksheet. A run's text is UTF-8 bytes, and its word breaks, shifted
 * pieces and bold pieces are byte offsets into it, so an edit that joins, cuts or shortens the
 * text has to move those offsets with it. The temporary row and column groups split into one
 * another by the runs' edges, then join neighbouring runs or wrapped lines through copies widened
 * over their members. Objects are reference counted: setters retain what they are given, while
 * functions that build a run or an array hand the caller a reference to release.
 */
#include "excel/QVExcelRun.h"

#include "excel/QVExcelSharedContext.h"
#include "foundation/QVArray.h"
#include "foundation/QVCString.h"
#include "foundation/QVColor.h"
#include "foundation/QVString.h"
#include "foundation/QVXMLFileWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

namespace {

// The byte ranges [offset, end) of a run's text that reach past byte
// `resume`, counted from it: their part in the text after a cut.
template <typename Piece>
std::vector<Piece> piecesFrom(const std::vector<Piece>& pieces, int32_t resume)
{
    // A piece that starts before the cut is shortened to begin at 0: with resume 5, the range [3,
    // 10) becomes [0, 5), and [2, 5) is dropped because it ends at the cut.
    std::vector<Piece> after;
    for (Piece piece : pieces) {
        if (piece.end <= resume)
            continue;
        piece.offset = std::max(piece.offset, resume) - resume;
        piece.end -= resume;
        after.push_back(piece);
    }
    return after;
}

// Keeps the byte ranges' parts before byte `end`.
template <typename Piece>
void keepPiecesBefore(std::vector<Piece>& pieces, int32_t end)
{
    // Pieces that start at or after the end go first, so clamping the others cannot leave an empty
    // or reversed range: with end 6, [4, 9) becomes [4, 6) and [6, 8) is removed.
    pieces.erase(std::remove_if(pieces.begin(), pieces.end(), [end](const Piece& piece) { return piece.offset >= end; }),
                 pieces.end());
    for (Piece& piece : pieces)
        piece.end = std::min(piece.end, end);
}

// Matches ASCII blanks only. Bytes of multi-byte UTF-8 characters are 0x80 or above, so scanning a
// text byte by byte with this cannot cut into one of them.
bool isSpaceByte(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Whether a character is a sign of a private use: a piece of a large
// delimiter a font draws in lines of its own.
bool isPrivateUseSign(uint32_t c)
{
    return (c >= 0xE000 && c <= 0xF8FF) || c >= 0xF0000;
}

// Whether two lines meeting at the characters `last` (ending the first)
// and `first` (opening the second) go on without a blank: either is one of
// a script written without blanks between its words, or both are signs of
// a private use (the pieces of one delimiter, line by line). A word beside
// such a piece keeps its blank ("depth" and "height/depth", rows beside a
// big parenthesis, were read "depthheight/depth").
bool joinsLinesWithoutABlank(uint32_t last, uint32_t first)
{
    return qv_isWrittenWithoutBlanks(last) || qv_isWrittenWithoutBlanks(first) ||
           (isPrivateUseSign(last) && isPrivateUseSign(first));
}

// The first character of the text, and its last (0 where there is none).
uint32_t firstCharacterOf(const QVString* text)
{
    uint32_t c = 0;
    if (text && text->bytes && text->length > 0)
        qv_utf8_decode(reinterpret_cast<const unsigned char*>(text->bytes), text->length, &c);
    return c;
}

uint32_t lastCharacterOf(const char* bytes, int32_t length)
{
    if (!bytes || length <= 0)
        return 0;
    // Steps back over UTF-8 continuation bytes (those of the form 10xxxxxx) to the byte that
    // starts the last character, since decoding has to begin there.
    int32_t start = length - 1;
    while (start > 0 && (static_cast<unsigned char>(bytes[start]) & 0xC0) == 0x80)
        --start;
    uint32_t c = 0;
    qv_utf8_decode(reinterpret_cast<const unsigned char*>(bytes + start), length - start, &c);
    return c;
}

uint32_t lastCharacterOf(const QVString* text)
{
    return text ? lastCharacterOf(text->bytes, text->length) : 0;
}

// A letter of a word for the hyphen at a line's end: a Latin one, or any
// character past ASCII but the blanks, dashes and quotes of general
// punctuation.
bool isWordLetter(uint32_t c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= 0xC0 && !(c >= 0x2000 && c <= 0x206F));
}

// Words after a hyphen that stands for the second half of a compound
// ("pre- and post-processing", "Ein- und Ausgang"): the blank stays.
bool isConjunction(std::string_view word)
{
    static constexpr std::string_view kWords[] = {"and", "or", "nor", "to", "und", "oder", "bis", "sowie",
                                                  "et", "ou", "y", "o", "e", "i"};
    return std::find(std::begin(kWords), std::end(kWords), word) != std::end(kWords);
}

// A line broken inside a word reaches the right edge of its paragraph, to
// within this share of its font size.
constexpr double kFilledLineSlackEm = 1.0;

// Whether the line `text` ends with a hyphen (U+002D) set close to a letter
// and the line `next` goes on with a word: a word broken there, or a
// compound broken at its hyphen ("typ-" "ing", "Jean-" "Paul"); the lines
// join without a blank, the hyphen kept as printed. Only a line of words
// that fills its paragraph's width (`line`, `filled`) is broken inside a
// word: a list's line of one code ending in a hyphen ("lseq-" above
// "lsequ") is a word of its own.
bool endsInHyphenOfAWord(const QVString* text, const QVString* next, const QVString* line, bool filled)
{
    // A line without any blank is taken for a single code or word, so its final hyphen is its own
    // and the next line does not continue it.
    if (!filled || !line || !line->bytes ||
        std::string_view(line->bytes, static_cast<size_t>(std::max(line->length, 0))).find(' ') == std::string_view::npos)
        return false;
    // At least two bytes are needed, because the character before the hyphen is examined next.
    if (!text || !text->bytes || text->length < 2 || text->bytes[text->length - 1] != '-' || !next || !next->bytes)
        return false;
    // Passing the length less one leaves the hyphen out, so the letter tested is the one in front
    // of it. A digit there fails, so "12-" above "abc" keeps its blank.
    if (!isWordLetter(lastCharacterOf(text->bytes, text->length - 1)) || !isWordLetter(firstCharacterOf(next)))
        return false;
    // The next line's first word runs to the first blank or punctuation mark, or to the end of the
    // line if there is none. For "pre-" above "and post-processing" it is "and", a conjunction, so
    // the result is false and the lines join with a blank.
    const std::string_view following(next->bytes, static_cast<size_t>(std::max(next->length, 0)));
    const size_t end = following.find_first_of(" \t,;.:)");
    return !isConjunction(following.substr(0, end));
}

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// A missing colour on either side counts as different, even when both are missing, so runs without
// a colour are not joined by the comparisons that rest on this.
bool colorsClose(const QVColor* a, const QVColor* b)
{
    if (!b)
        return false;
    if (!a)
        return false;
    if (a->kind != b->kind)
        return false;
    const float x[8] = {a->red, a->green, a->blue, a->alpha, a->extra[0], a->extra[1], a->extra[2], a->extra[3]};
    const float y[8] = {b->red, b->green, b->blue, b->alpha, b->extra[0], b->extra[1], b->extra[2], b->extra[3]};
    for (int i = 0; i < 8; ++i) {
        // Written as a negated "within" test so that a NaN component makes the colours differ
        // instead of slipping through.
        if (!(std::fabs(x[i] - y[i]) <= 0.01f))
            return false;
    }
    return true;
}

// The geometry of `joined` widened over the members, as the joins do.
void widenOverMembers(QVExcelRunText* joined, const std::vector<QVExcelRunText*>& members)
{
    // The box is taken whole from the first member because copy() does not carry it over. The
    // edges are then widened, with y growing downwards: the top is the smallest value, the
    // baseline and bottom the largest.
    joined->textBox = members.front()->textBox;
    float top = members.front()->top(), base = members.front()->baseline(), bottom = members.front()->bottom();
    float left = members.front()->left(), right = members.front()->right();
    for (const QVExcelRunText* m : members) {
        top = std::min(top, m->top());
        base = std::max(base, m->baseline());
        bottom = std::max(bottom, m->bottom());
        left = std::min(left, m->left());
        right = std::max(right, m->right());
    }
    joined->setTop(top);
    joined->setBaseline(base);
    joined->setBottom(bottom);
    joined->setLeft(left);
    joined->setRight(right);
    joined->width = right - left;
}

// Takes the group of the first remaining run from `remaining` by `joins`
// (first run, bound, candidate) with the bound grown by `grow`.
template <typename Joins, typename Grow>
std::vector<QVExcelRunText*> takeGroup(std::vector<QVExcelRunText*>& remaining, double bound, Joins joins,
                                       Grow grow)
{
    // One pass in array order, so the order of the runs matters: a run refused early is not tried
    // again when the bound grows later, but starts or joins a later group. With spans 0–50, 60–80
    // and 45–65 joined by overlap, the second is refused at bound 50, the third raises the bound
    // to 65, and the second ends up in a group of its own. The list must not be empty.
    std::vector<QVExcelRunText*> group{remaining.front()};
    std::vector<QVExcelRunText*> rest;
    QVExcelRunText* first = remaining.front();
    for (size_t i = 1; i < remaining.size(); ++i) {
        QVExcelRunText* r = remaining[i];
        if (joins(first, bound, r)) {
            group.push_back(r);
            bound = std::max(bound, grow(r));
        } else {
            rest.push_back(r);
        }
    }
    remaining = std::move(rest);
    return group;
}

// The caller owns the returned array and releases it once a group or a join has taken what it
// needs.
QVArray* arrayOf(const std::vector<QVExcelRunText*>& runs)
{
    QVArray* array = new QVArray();
    for (QVExcelRunText* r : runs)
        array->addObject(r);
    return array;
}

} // namespace

// --- property ---------------------------------------------------------------

QVExcelRunTextProperty::QVExcelRunTextProperty() = default;

// The property owns a reference to each of its names and to its colour, which is why copy() gives
// the new property objects of its own instead of sharing these.
QVExcelRunTextProperty::~QVExcelRunTextProperty()
{
    qv_release(fontName);
    qv_release(familyName);
    qv_release(comparisonFontName);
    qv_release(color);
}

const char* QVExcelRunTextProperty::staticClassName() const
{
    return "QVExcelRunTextProperty";
}

QVExcelRunTextProperty* QVExcelRunTextProperty::copy() const
{
    auto* p = new QVExcelRunTextProperty();
    p->fontSize = fontSize;
    p->fontName = fontName ? fontName->copy() : nullptr;
    p->familyName = familyName ? familyName->copy() : nullptr;
    p->comparisonFontName = comparisonFontName ? comparisonFontName->copy() : nullptr;
    p->isItalic = isItalic;
    p->isBold = isBold;
    p->color = color ? new QVColor(*color) : nullptr;
    return p;
}

void QVExcelRunTextProperty::setName(QVString** field, QVString* name)
{
    // The new name is retained before the old one is released, so assigning the object the field
    // already holds does not destroy it in between.
    qv_retain(name);
    qv_release(*field);
    *field = name;
}

// Compares size and colour only; bold and italic are ignored as well as the name. Sizes may differ
// by up to 1.0, so 10 matches 11 but not 11.5. Closeness does not carry along a chain (10, 11,
// 12), which is why the joins compare each candidate with the first run of its group and not with
// the previous one.
bool QVExcelRunTextProperty::isEqualIgnoringName(const QVExcelRunTextProperty* a, const QVExcelRunTextProperty* b)
{
    if (!a || !b)
        return false;
    if (!(std::fabs(a->fontSize - b->fontSize) <= 1.0))
        return false;
    return colorsClose(a->color, b->color);
}

bool QVExcelRunTextProperty::isEqualToProperty(const QVExcelRunTextProperty* a, const QVExcelRunTextProperty* b)
{
    if (!isEqualIgnoringName(a, b))
        return false;
    // With a comparison name missing, the pointers are equal only if both are missing; one missing
    // name makes the properties differ.
    if (!a->comparisonFontName || !b->comparisonFontName)
        return a->comparisonFontName == b->comparisonFontName;
    return a->comparisonFontName->isEqualToString(b->comparisonFontName);
}

// --- runs -------------------------------------------------------------------

const char* QVExcelRun::staticClassName() const
{
    return "QVExcelRun";
}

// The base run has no extent and writes nothing; false from writeRunXML tells the caller that no
// element was produced.
QVRect QVExcelRun::runFrame() const
{
    return QVRect{{0.0f, 0.0f}, {0.0f, 0.0f}};
}

bool QVExcelRun::writeRunXML(QVXMLFileWriter*, bool, bool)
{
    return false;
}

// A new run starts with an empty string and a default property, and setText turns null into an
// empty string, so code that appends to the text can rely on an object being there.
QVExcelRunText::QVExcelRunText()
    : text(new QVString(0, "")), property(new QVExcelRunTextProperty())
{
}

QVExcelRunText::~QVExcelRunText()
{
    qv_release(text);
    qv_release(property);
}

const char* QVExcelRunText::staticClassName() const
{
    return "QVExcelRunText";
}

// The text and property are copied, so changing the copy leaves this run alone. The text box and
// the column key are not carried over: splitAtWordBreak sets both afterwards, and the joins fill
// the box through widenOverMembers.
QVExcelRunText* QVExcelRunText::copy() const
{
    auto* r = new QVExcelRunText();
    r->runOrder = runOrder;
    if (text) {
        QVString* copied = text->copy();
        r->setText(copied);
        // setText has taken its own reference, so the one from copying is given up here.
        copied->release();
    }
    // The default property made by the constructor is released before it is replaced, or it would
    // leak.
    qv_release(r->property);
    r->property = property ? property->copy() : new QVExcelRunTextProperty();
    r->width = width;
    r->columnIndex = columnIndex;
    r->rowIndex = rowIndex;
    r->extraColumns = extraColumns;
    r->extraRows = extraRows;
    r->wordBreaks = wordBreaks;
    r->isPartedFromTheLeft = isPartedFromTheLeft;
    r->headsItsColumn = headsItsColumn;
    r->hasTrailingBlanks = hasTrailingBlanks;
    r->trailingBlanksLeft = trailingBlanksLeft;
    r->joinsLines = joinsLines;
    r->isRecognisedText = isRecognisedText;
    r->isFixedPitchFace = isFixedPitchFace;
    r->columnLeft = columnLeft;
    r->shiftedTexts = shiftedTexts;
    r->boldTexts = boldTexts;
    return r;
}

void QVExcelRunText::appendTextOf(const QVExcelRunText* other)
{
    // The length has to be read before appending, as it is the shift for all of the other run's
    // offsets. After "Total " (6 bytes), a break at 3 in the appended text lies at 9. No separator
    // is added here; a caller that wants a blank appends it first.
    const int32_t base = text->length;
    text->appendString(other->text);
    isFixedPitchFace = isFixedPitchFace || other->isFixedPitchFace;
    for (WordBreak b : other->wordBreaks) {
        b.offset += base;
        b.resume += base;
        // Its gap is one of the other run's.
        b.gapIndex = WordBreak::kNoGap;
        wordBreaks.push_back(b);
    }
    for (ShiftedText piece : other->shiftedTexts) {
        piece.offset += base;
        piece.end += base;
        shiftedTexts.push_back(piece);
    }
    // Going through noteBoldText fuses bold text that meets at the seam: [0, 6) here and [0, 4) in
    // the other run become one piece [0, 10).
    for (const BoldText& piece : other->boldTexts)
        noteBoldText(piece.offset + base, piece.end + base);
}

// Returns the text without its raised and lowered pieces: "E=mc2" with the piece [4, 5) gives
// "E=mc". The pieces are walked in their stored order, which has to follow the text.
std::string QVExcelRunText::textOnTheLine() const
{
    if (!text || !text->bytes)
        return std::string();
    const std::string all(text->bytes, static_cast<size_t>(text->length));
    std::string out;
    int32_t at = 0;
    for (const ShiftedText& piece : shiftedTexts) {
        // Clamping keeps the read position from moving backwards or past the end, so overlapping
        // or overlong pieces neither repeat text nor read outside it.
        const int32_t from = std::clamp(piece.offset, at, text->length);
        out.append(all, static_cast<size_t>(at), static_cast<size_t>(from - at));
        at = std::clamp(piece.end, from, text->length);
    }
    out.append(all, static_cast<size_t>(at), std::string::npos);
    return out;
}

// Marks everything from the offset to the present end of the text, so the shifted characters must
// already have been appended. A piece that continues the last one in the same direction extends
// it; a raised piece followed by a lowered one stays separate.
void QVExcelRunText::noteShiftedText(int32_t offset, bool raised)
{
    const int32_t end = text ? text->length : offset;
    if (!shiftedTexts.empty() && shiftedTexts.back().end == offset && shiftedTexts.back().raised == raised)
        shiftedTexts.back().end = end;
    else
        shiftedTexts.push_back({offset, end, raised});
}

void QVExcelRunText::noteBoldText(int32_t offset, int32_t end)
{
    if (!(offset < end))
        return;
    // Touching counts as overlapping: [0, 4) and [4, 7) become [0, 7). An empty range was turned
    // away above, so it cannot leave a piece without text.
    for (BoldText& piece : boldTexts)
        if (offset <= piece.end && piece.offset <= end) {
            piece.offset = std::min(piece.offset, offset);
            piece.end = std::max(piece.end, end);
            return;
        }
    boldTexts.push_back({offset, end});
}

bool QVExcelRunText::isBoldAt(int32_t offset) const
{
    return std::any_of(boldTexts.begin(), boldTexts.end(),
                       [offset](const BoldText& piece) { return offset >= piece.offset && offset < piece.end; });
}

// Blanks are ignored, so two bold words with a plain blank between them still count as bold
// throughout. Without any bold piece the answer is false.
bool QVExcelRunText::isBoldThroughout() const
{
    if (boldTexts.empty() || !text)
        return false;
    for (int32_t i = 0; i < text->length; ++i)
        if (!isSpaceByte(text->bytes[i]) && !isBoldAt(i))
            return false;
    return true;
}

void QVExcelRunText::joinAtAddedBlank(size_t index)
{
    // Taken by value, since the entry is erased further down while its offset is still needed. An
    // index out of range throws from at().
    const WordBreak join = wordBreaks.at(index);
    const int32_t length = text->length;
    // Only a blank that was added at the break may go; a blank belonging to the text, or an offset
    // that no longer points at a blank, leaves the run unchanged.
    if (!join.addedBlank || join.offset < 0 || join.offset >= length || text->bytes[join.offset] != ' ')
        return;
    std::string joined(text->bytes, static_cast<size_t>(length));
    joined.erase(static_cast<size_t>(join.offset), 1);
    QVString* replacement = new QVString(static_cast<int32_t>(joined.size()), joined.data());
    setText(replacement);
    replacement->release();
    // The byte ranges after the blank move back by it.
    auto back = [&join](int32_t& at) {
        // Positions up to the blank stay and those after it move by one. When "ab cd" becomes
        // "abcd", the blank was at 2, so a bold piece [3, 5) becomes [2, 4).
        if (at > join.offset)
            --at;
    };
    wordBreaks.erase(wordBreaks.begin() + static_cast<std::ptrdiff_t>(index));
    for (WordBreak& b : wordBreaks) {
        back(b.offset);
        back(b.resume);
    }
    for (ShiftedText& piece : shiftedTexts) {
        back(piece.offset);
        back(piece.end);
    }
    for (BoldText& piece : boldTexts) {
        back(piece.offset);
        back(piece.end);
    }
}

// Cuts the run in two at a word break: this run keeps the left part, and the right part is
// returned as a new run owned by the caller. For "Name  Total" with offset 4 and resume 6 they are
// "Name" and "Total". The right part is built completely first, because it reads the text, breaks
// and pieces that are then cut down here.
QVExcelRunText* QVExcelRunText::splitAtWordBreak(size_t index)
{
    const WordBreak cut = wordBreaks.at(index);
    // Read before setRight moves this run's right edge to the cut; the right part's width is
    // measured from it.
    const float rightEdge = right();
    QVExcelRunText* after = copy();
    after->textBox = textBox;
    after->columnKey = columnKey;
    const int32_t length = text->length;
    const int32_t resume = std::clamp(cut.resume, 0, length);
    QVString* tail = new QVString(length - resume, text->bytes + resume);
    after->setText(tail);
    tail->release();
    after->wordBreaks.clear();
    // Only the breaks after the cut go to the right part, counted from its first byte: with resume
    // 6, a break at 9 becomes 3.
    for (size_t i = index + 1; i < wordBreaks.size(); ++i) {
        WordBreak b = wordBreaks[i];
        b.offset -= resume;
        b.resume -= resume;
        after->wordBreaks.push_back(b);
    }
    after->shiftedTexts = piecesFrom(shiftedTexts, resume);
    after->boldTexts = piecesFrom(boldTexts, resume);
    after->isPartedFromTheLeft = true;
    after->headsItsColumn = false;
    // The value copied from the whole run does not apply to the part right of the cut. NaN
    // replaces it, and every ordered comparison with NaN is false.
    after->columnLeft = std::numeric_limits<float>::quiet_NaN();
    // setLeft changes only one field of the box, so the x values, corner points and frame are
    // moved to the cut by hand.
    after->setLeft(cut.rightX);
    for (float& x : after->textBox.xValues)
        x = cut.rightX;
    after->textBox.ascentPoint.x = after->textBox.descentPoint.x = cut.rightX;
    after->textBox.frame.origin.x = cut.rightX;
    after->textBox.frame.size.width = rightEdge - cut.rightX;
    after->width = rightEdge - cut.rightX;

    // Blanks in front of the cut are dropped from the left part, which is why it is marked below
    // as having no trailing blanks.
    int32_t end = std::clamp(cut.offset, 0, length);
    while (end > 0 && isSpaceByte(text->bytes[end - 1]))
        --end;
    QVString* head = new QVString(end, text->bytes);
    setText(head);
    head->release();
    // Drops the cut itself along with the breaks that went to the right part.
    wordBreaks.resize(index);
    // Uses the trimmed end and not the break's offset, so no piece reaches past the shortened
    // text.
    keepPiecesBefore(shiftedTexts, end);
    keepPiecesBefore(boldTexts, end);
    setRight(cut.leftX);
    hasTrailingBlanks = false;
    textBox.frame.size.width = cut.leftX - textBox.frame.origin.x;
    width = cut.leftX - left();
    return after;
}

void QVExcelRunText::setText(QVString* newText)
{
    // Retaining before releasing allows the run's own string to be passed back in.
    QVString* next = newText ? qv_retain(newText) : new QVString(0, "");
    qv_release(text);
    text = next;
}

bool QVExcelRunText::isBlankText() const
{
    if (!text || !text->bytes)
        return true;
    return text->isWhitespaceOnly();
}

// The box stores each edge in several places, and this setter and those for the baseline and
// bottom write their copies together so that they cannot disagree. The frame is not among them.
void QVExcelRunText::setTop(float y)
{
    textBox.yValues[0] = textBox.yValues[1] = y;
    textBox.ascentPoint.y = y;
}

void QVExcelRunText::setBaseline(float y)
{
    textBox.yValues[2] = y;
    textBox.baseline[2] = y;
}

void QVExcelRunText::setBottom(float y)
{
    textBox.yValues[3] = textBox.yValues[4] = y;
    textBox.descentPoint.y = y;
}

// Writes only the baseline's start; the x values, corner points and frame keep their old
// positions, so code that needs them moved has to do it itself, as splitAtWordBreak does.
void QVExcelRunText::setLeft(float x)
{
    textBox.baseline[0] = x;
}

void QVExcelRunText::setRight(float x)
{
    textBox.baseline[1] = x;
}

// Writes control characters that XML 1.0 text cannot carry plainly in the spreadsheet form
// _xHHHH_, so byte 0x01 becomes "_x0001_"; tab, line feed and carriage return stay. Bytes from
// 0x80 up pass unchanged, which keeps UTF-8 characters whole. Markup characters such as "&" are
// not escaped here.
std::string qv_excelEscapedText(const char* text, int length)
{
    std::string out;
    if (!text)
        return out;
    out.reserve(static_cast<size_t>(length));
    for (int i = 0; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7F) {
            char escape[16];
            std::snprintf(escape, sizeof escape, "_x%04X_", c);
            out += escape;
        } else if (c == '_' && i + 6 < length && text[i + 1] == 'x' && isHexDigit(text[i + 2]) &&
                   isHexDigit(text[i + 3]) && isHexDigit(text[i + 4]) && isHexDigit(text[i + 5]) &&
                   text[i + 6] == '_') {
            // Text that already looks like such an escape has its underscore escaped: "_x0041_"
            // becomes "_x005F_x0041_", so a reader shows the seven characters as printed and not
            // "A". The length test above keeps the look-ahead inside the text.
            out += "_x005F_";
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

bool QVExcelRunText::writeRunText(QVXMLFileWriter* writer, const char* bytes, int length, const char* vertAlign,
                                  bool bold) const
{
    return writeRunBytes(writer, bytes, length, false, false, vertAlign, bold);
}

// Writes the whole text, optionally without its outer blanks. False means nothing was written, as
// for a blank text trimmed on either side.
bool QVExcelRunText::writeRunXML(QVXMLFileWriter* writer, bool trimLeading, bool trimTrailing)
{
    if (!text)
        return false;
    return writeRunBytes(writer, text->bytes ? text->bytes : "", text->length, trimLeading, trimTrailing);
}

bool QVExcelRunText::writeRunBytes(QVXMLFileWriter* writer, const char* bytes, int length, bool trimLeading,
                                   bool trimTrailing, const char* vertAlign, bool bold) const
{
    if (!writer)
        return false;
    int start = 0;
    int end = length;
    if (trimLeading)
        while (start < end && isSpaceByte(bytes[start]))
            ++start;
    if (trimTrailing)
        while (end > start && isSpaceByte(bytes[end - 1]))
            --end;
    // Decided before the first element is started, so a run without text leaves no empty element
    // in the output.
    if (end <= start)
        return false;

    // Style 0 keeps the run's own font and size, but no smaller than 6; any other style fixes the
    // size at 10, and style 2 also fixes the font to Arial. Arial also stands in where the run has
    // no font name.
    const int32_t formatStyle = qv_excelFormatStyle();
    const double size = formatStyle != 0 ? 10.0 : std::max(6.0, property->fontSize);
    const char* fontName = formatStyle == 2 ? "Arial"
                           : property->fontName && property->fontName->bytes ? property->fontName->bytes
                                                                              : "Arial";
    int r = 0, g = 0, b = 0;
    if (property->color) {
        // Components are scaled and cut down to whole numbers, so 0.5 gives 127, written as 7f. A
        // run without a colour is written black, and the mask below keeps each component to two
        // hex digits.
        r = static_cast<int>(property->color->red * 255.0f);
        g = static_cast<int>(property->color->green * 255.0f);
        b = static_cast<int>(property->color->blue * 255.0f);
    }
    writer->startElement("r");
    writer->startElement("rPr");
    writer->startElement("sz");
    writer->writeAttributeFormat("val", "%0.0f", size);
    writer->endElement();
    writer->startElement("color");
    writer->writeAttributeFormat("rgb", "FF%02x%02x%02x", r & 0xFF, g & 0xFF, b & 0xFF);
    writer->endElement();
    writer->startElement("rFont");
    writer->writeAttribute("val", fontName);
    writer->endElement();
    if (property->isBold || bold) {
        writer->startElement("b");
        // The argument can turn bold on for a piece of a run that is not bold as a whole; the
        // property then holds 0, so 1 is written instead.
        writer->writeAttributeFormat("val", "%d", property->isBold ? property->isBold : 1);
        writer->endElement();
    }
    if (property->isItalic) {
        writer->startElement("i");
        writer->writeAttributeFormat("val", "%d", property->isItalic);
        writer->endElement();
    }
    if (vertAlign) {
        writer->startElement("vertAlign");
        writer->writeAttribute("val", vertAlign);
        writer->endElement();
    }
    writer->endElement(); // rPr
    writer->startElement("t");
    // Without this attribute a reader may drop blanks at the ends of the text, and words in
    // neighbouring runs would close up.
    writer->writeAttribute("xml:space", "preserve");
    writer->writeCharacters(qv_excelEscapedText(bytes + start, end - start).c_str());
    writer->endElement();
    writer->endElement(); // r
    return true;
}

// --- temporary groups -------------------------------------------------------

QVExcelTempGroup::QVExcelTempGroup(const QVArray* runs)
    : runTextArray(new QVArray(runs)), children(new QVArray())
{
}

QVExcelTempGroup::~QVExcelTempGroup()
{
    qv_release(runTextArray);
    qv_release(children);
}

void QVExcelTempGroup::setRuns(QVArray* runs)
{
    // Retained first, so setting the array the group already holds keeps it alive.
    qv_retain(runs);
    qv_release(runTextArray);
    runTextArray = runs;
}

// Collects the runs of the innermost groups, in order, appending to whatever the array already
// holds. A group with children passes over its own list, so a merge that replaces that list after
// a split does not show here.
void QVExcelTempGroup::flattenedRunTexts(QVArray* out) const
{
    if (children->count() == 0) {
        out->addObjectsFromArray(runTextArray);
        return;
    }
    for (int32_t i = 0; i < children->count(); ++i)
        static_cast<QVExcelTempGroup*>(children->objectAtIndex(i))->flattenedRunTexts(out);
}

const char* QVExcelTempRow::staticClassName() const
{
    return "QVExcelTempRow";
}

const char* QVExcelTempColumn::staticClassName() const
{
    return "QVExcelTempColumn";
}

void QVExcelTempRow::splitIntoColumns()
{
    children->removeAllObjects();
    std::vector<QVExcelRunText*> remaining = qv_excelRunsOf(runTextArray);
    while (!remaining.empty()) {
        std::vector<QVExcelRunText*> group = takeGroup(
            remaining, remaining.front()->right(),
            [](QVExcelRunText*, double bound, QVExcelRunText* r) { return bound + 0.01 > double(r->left()); },
            [](QVExcelRunText* r) { return double(r->right()); });
        QVArray* runs = arrayOf(group);
        auto* column = new QVExcelTempColumn(runs);
        runs->release();
        children->addObject(column);
        column->release();
    }
}

// The same split by height: a run joins while its top lies above the lowest baseline so far. At
// baseline 100, a run with top 95 joins the row and one with top 102 starts another. Using the
// baseline and not the bottom keeps descenders from tying two close lines together.
void QVExcelTempColumn::splitIntoRows()
{
    children->removeAllObjects();
    std::vector<QVExcelRunText*> remaining = qv_excelRunsOf(runTextArray);
    while (!remaining.empty()) {
        std::vector<QVExcelRunText*> group = takeGroup(
            remaining, remaining.front()->baseline(),
            [](QVExcelRunText*, double bound, QVExcelRunText* r) { return bound + 0.01 > double(r->top()); },
            [](QVExcelRunText* r) { return double(r->baseline()); });
        QVArray* runs = arrayOf(group);
        auto* row = new QVExcelTempRow(runs);
        runs->release();
        children->addObject(row);
        row->release();
    }
}

// Joins neighbouring runs of one line and similar format into one, adding no blank between their
// texts, so the array order becomes the reading order. The mode sets how far a run may stand from
// the right edge reached so far. Only the run list is replaced; existing children stay as they
// were.
void QVExcelTempRow::mergeOverlapText(int32_t mode)
{
    std::vector<QVExcelRunText*> remaining = qv_excelRunsOf(runTextArray);
    QVArray* result = new QVArray();
    while (!remaining.empty()) {
        std::vector<QVExcelRunText*> group = takeGroup(
            remaining, remaining.front()->right(),
            [mode](QVExcelRunText* first, double bound, QVExcelRunText* r) {
                if (!(std::fabs(first->baseline() - r->baseline()) < 1.0f))
                    return false;
                // A run parted from the one on its left at a gap between
                // cells stays apart unless overlapping text is merged.
                if (r->isPartedFromTheLeft && mode != 1)
                    return false;
                // Positive for a gap, negative for an overlap. A gap of 2.5 joins only in mode 1.
                // An overlap of 2.5 joins in mode 1 and in the default case but not in mode 2,
                // which allows less than 2 either way. Mode 1 sets no limit on the overlap.
                const double g = double(r->left()) - bound;
                bool gapOk;
                if (mode == 1)
                    gapOk = g < 3.0;
                else if (mode == 2)
                    gapOk = std::fabs(g) < 2.0;
                else
                    gapOk = (g >= 0.0 && g < 2.0) || (g > -3.0 && g < 0.0);
                return gapOk && QVExcelRunTextProperty::isEqualIgnoringName(first->property, r->property);
            },
            [](QVExcelRunText* r) { return double(r->right()); });
        if (group.size() == 1) {
            // A run without partners stays the same object; only real joins make a copy, and the
            // members themselves are left unchanged.
            result->addObject(group.front());
            continue;
        }
        QVExcelRunText* joined = group.front()->copy();
        for (size_t i = 1; i < group.size(); ++i)
            joined->appendTextOf(group[i]);
        widenOverMembers(joined, group);
        result->addObject(joined);
        joined->release();
    }
    setRuns(result);
    result->release();
}

// The lowered "E" of the TeX logo and the raised "A" of LaTeX's stand a
// fifth of an em off their baseline; the lines of a paragraph stand an em
// apart and a superscript about two fifths of one.
constexpr float kShiftedPieceEm = 0.3f;
// A logo's letters are kerned into the ones beside them, by up to a third of
// an em, or touch them; words a blank apart, each a little higher than the
// one before (a line of text set aslant), are no pieces of one another.
constexpr float kShiftedPieceKernEm = 0.4f;
constexpr float kShiftedPieceTouchEm = 0.1f;

// Tells whether two runs belong to one line although their baselines differ; the order of the two
// does not matter. For a size of 10, the baselines must be less than 3 apart, an overlap less than
// 4 and no more than half the narrower run, and a gap less than 1.
bool qv_excelIsShiftedPieceOfLine(const QVExcelRunText* a, const QVExcelRunText* b)
{
    const float em = std::max(a->property->fontSize, b->property->fontSize);
    if (!(std::fabs(a->baseline() - b->baseline()) < kShiftedPieceEm * em))
        return false;
    // Negative when the runs are apart, and its size is then the gap; hence the negated test for
    // touching below.
    const float overlap = std::min(a->right(), b->right()) - std::max(a->left(), b->left());
    const float narrower = std::min(a->right() - a->left(), b->right() - b->left());
    return overlap <= 0.5f * narrower && overlap < kShiftedPieceKernEm * em && -overlap < kShiftedPieceTouchEm * em;
}

// The pointers are borrowed: they stay valid only while the array, or another owner, holds the
// runs.
std::vector<QVExcelRunText*> qv_excelRunsOf(const QVArray* runs)
{
    std::vector<QVExcelRunText*> out;
    out.reserve(static_cast<size_t>(qv_countOf(runs)));
    for (int32_t i = 0; i < qv_countOf(runs); ++i)
        out.push_back(static_cast<QVExcelRunText*>(runs->objectAtIndex(i)));
    return out;
}

void qv_excelRefillRuns(QVArray* array, const std::vector<QVExcelRunText*>& runs)
{
    // Each run is held across the clearing, since the array may have the only reference to it; the
    // extra reference is dropped once the run is back in.
    for (QVExcelRunText* r : runs)
        r->retain();
    array->removeAllObjects();
    for (QVExcelRunText* r : runs) {
        array->addObject(r);
        r->release();
    }
}

// Puts each joined run in the place of the run it is keyed by and leaves out the other members.
// For A, B, C with A mapped to J and both A and B taken, the array becomes J, C. The key is looked
// up first, so it may be among the taken runs too.
void qv_excelPutJoinedRunsInPlace(QVArray* array, const std::vector<QVExcelRunText*>& all,
                                  std::map<const QVExcelRunText*, QVExcelRunText*>& joinedAt,
                                  const std::set<const QVExcelRunText*>& taken)
{
    if (joinedAt.empty())
        return;
    std::vector<QVExcelRunText*> kept;
    for (QVExcelRunText* r : all) {
        auto joined = joinedAt.find(r);
        if (joined != joinedAt.end())
            kept.push_back(joined->second);
        else if (!taken.count(r))
            kept.push_back(r);
    }
    qv_excelRefillRuns(array, kept);
    // Takes over the caller's reference to each joined run. This comes after the refill, when the
    // array holds its own, and the caller must not release them again.
    for (auto& [key, joined] : joinedAt) {
        (void)key;
        joined->release();
    }
}

// Builds one run from the lines of a cell, given from top to bottom. The list must hold at least
// one run, and the caller owns the result. Lines formatted like the first go on after a blank or
// directly; a line of another format starts after a line break.
QVExcelRunText* qv_excelRunTextByJoiningRunTexts(const QVArray* members)
{
    std::vector<QVExcelRunText*> group = qv_excelRunsOf(members);
    QVExcelRunText* joined = group.front()->copy();
    // The widest line gives the paragraph's right edge, needed before the joins to tell which
    // lines are filled. At size 10 and an edge of 200, a line ending at 192 counts as filled and
    // one ending at 185 does not.
    float paragraphRight = group.front()->right();
    for (const QVExcelRunText* m : group)
        paragraphRight = std::max(paragraphRight, m->right());
    for (size_t i = 1; i < group.size(); ++i) {
        QVExcelRunText* m = group[i];
        const QVExcelRunText* above = group[i - 1];
        if (QVExcelRunTextProperty::isEqualIgnoringName(group.front()->property, m->property)) {
            // The lines of a wrapped paragraph go on after a blank, but in
            // a script written without blanks between words ("standard" and
            // "triplet" of a line holding angle brackets stay two words),
            // after a dash that ends a line on a word ("741–749"), and
            // after a word's hyphen ("typ-ing").
            if (!joinsLinesWithoutABlank(lastCharacterOf(joined->text), firstCharacterOf(m->text)) &&
                !qv_utf8_endsInJoiningDash(joined->text->bytes, joined->text->length) &&
                !endsInHyphenOfAWord(joined->text, m->text, above->text,
                                     above->right() >= paragraphRight - kFilledLineSlackEm * above->property->fontSize))
                joined->text->appendCString(" ");
        } else {
            joined->text->appendCString("\n");
        }
        // Comes after the separator, because appendTextOf measures the text so far to shift the
        // line's offsets; a blank added later would leave them one byte short.
        joined->appendTextOf(m);
    }
    widenOverMembers(joined, group);
    joined->joinsLines = true;
    return joined;
}

// Joins lines that follow closely below one another into one run, working on the group's own list
// as mergeOverlapText does. The bound is the lowest bottom reached so far, so a paragraph grows
// line by line.
void QVExcelTempColumn::joinWrappedLines()
{
    std::vector<QVExcelRunText*> remaining = qv_excelRunsOf(runTextArray);
    QVArray* result = new QVArray();
    while (!remaining.empty()) {
        std::vector<QVExcelRunText*> group = takeGroup(
            remaining, remaining.front()->bottom(),
            [](QVExcelRunText* first, double bound, QVExcelRunText* r) {
                // The candidate must start more than 1 left of the first line's right edge, and
                // its top must be within 2 of the bound on either side: with a bottom at 100, a
                // top at 101.5 continues the paragraph and one at 103 does not.
                return first->right() - r->left() > 1.0f && std::fabs(double(r->top()) - bound) < 2.0 &&
                       QVExcelRunTextProperty::isEqualIgnoringName(first->property, r->property);
            },
            [](QVExcelRunText* r) { return double(r->bottom()); });
        if (group.size() == 1) {
            result->addObject(group.front());
            continue;
        }
        QVArray* members = arrayOf(group);
        QVExcelRunText* joined = qv_excelRunTextByJoiningRunTexts(members);
        members->release();
        result->addObject(joined);
        joined->release();
    }
    setRuns(result);
    result->release();
}

} // namespace qv
