#include "excel/QVExcelColumnAlleys.h"

#include "excel/QVExcelFigureEdges.h"
#include "excel/QVExcelRun.h"
#include "foundation/QVCString.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string_view>

namespace qv {

namespace {

// Lines whose baselines are at most this many times the taller line's
// height apart stand in one block (a blank line ends a table).
constexpr float kBlockLineSpacing = 2.0f;
// Rows set evenly a little farther apart (a table whose rows are padded)
// stand in one block too: no blank line is as wide as its neighbours.
constexpr float kEvenRowSpacing = 2.25f;
constexpr float kEvenSpacingShare = 0.1f;
// An alley is at least this wide (points, and a share of the font size):
// narrower gaps are the kerning and rounding of one word's glyphs.
constexpr float kLeastAlleyWidth = 1.0f;
constexpr float kLeastAlleyWidthEm = 0.08f;
// Gaps wider than this share of the font size are no word spaces: the
// parts they leave are cells already.
constexpr float kMostSeedGapEm = 1.0f;
// A line parted into cells elsewhere shows a gap at least this share of
// the font size wide; a line of prose spaces its words closer.
constexpr float kCellGapEm = 1.0f;
// A table's cells a blank apart make stretches of few words between such
// gaps; a line of prose makes long ones.
constexpr size_t kMostStretchWords = 12;
// A cell that shows its column by its far edge holds this many words at
// most (a name of two or three, a figure grouped by blanks).
constexpr size_t kMostFarCellWords = 3;
// Edges within this many points (or this share of the font size, where
// that is more) line up.
constexpr float kAlignedEdge = 0.25f;
constexpr float kAlignedEdgeEm = 0.03f;
// The alley parts a table where at least this many lines, and at least
// this share of those with ink on both sides of it, keep the common edge;
constexpr int32_t kLeastAlignedLines = 3;
constexpr float kAlignedShare = 0.6f;
// and where at least this many lines, and at least this share of the lines
// it runs through, have ink on both sides of it.
constexpr int32_t kLeastLinesAcross = 3;
constexpr float kAcrossShare = 0.5f;
// A heading lines up with its column on at least this share of the lines
// below it (some cells may be empty).
constexpr float kHeadingShare = 0.5f;
// A table's heading stands on the first lines of its block (a title may
// come first).
constexpr size_t kHeadingLines = 2;
// Words of one fixed pitch: their pitches within this share of each other;
// at least this many words of letters on one side show a typewriter face.
constexpr size_t kLeastPitchWords = 3;
constexpr float kSamePitchShare = 0.01f;
// In a typewriter face a blank is one character wide: two words of one run
// a gap apart that is no whole number of characters (off by more than this
// share of one) were placed apart as cells, not spaced by blanks.
constexpr float kOffPitchShare = 0.12f;
// Off by more than this share, they stand clearly off the pitch even as
// the words' ink measures it.
constexpr float kClearlyOffPitchShare = 0.25f;
// A gap this many pitches wide or wider is two blanks of a typewriter face
// or more (a run's last word ends at its ink, short of its cell).
constexpr float kTwoBlanksShare = 1.5f;
// Such cells stand at least this share of a character apart (runs of two
// colours touching in a listing's code are none).
constexpr float kLeastPlacedGap = 0.25f;

bool isBlank(const QVExcelPitchWord& w)
{
    return w.characters <= 0 || !(w.inkRight > w.left);
}

// Whether two words stand in texts of one face that the page did not run
// on as words of one (a word of another face in a line of prose stands in
// a text of its own as well).
bool inTextsOfOneFaceApart(const QVExcelPitchWord& before, const QVExcelPitchWord& word)
{
    return word.run && before.run && word.run != before.run &&
           QVExcelRunTextProperty::isEqualToProperty(word.run->property, before.run->property);
}

// The break before `word` in its run: whether the page drew a blank glyph
// there or added one for a gap. None for the run's first word.
const QVExcelRunText::WordBreak* breakBefore(const QVExcelPitchWord& word)
{
    const QVExcelRunText* run = word.run;
    if (!run || word.breakIndex < 0 || static_cast<size_t>(word.breakIndex) >= run->wordBreaks.size())
        return nullptr;
    return &run->wordBreaks[static_cast<size_t>(word.breakIndex)];
}

// Whether the word after `before` was drawn as a text of its own: a text
// of one face with it that the page did not run on, or one whose run shows
// its word spaces as blank glyphs where the page joined them by a blank of
// its own for the gap (a count and the "+44" opening a phone number, each
// drawn in its cell).
bool drawnApartFrom(const QVExcelPitchWord& before, const QVExcelPitchWord& word)
{
    const QVExcelRunText* run = word.run;
    if (run && before.run && run != before.run)
        return inTextsOfOneFaceApart(before, word);
    const QVExcelRunText::WordBreak* gap = breakBefore(word);
    if (!run || run != before.run || !gap || !gap->addedBlank)
        return false;
    return std::any_of(run->wordBreaks.begin() + word.breakIndex + 1, run->wordBreaks.end(),
                       [](const QVExcelRunText::WordBreak& b) { return !b.addedBlank; });
}

// The text opens with a small letter (ASCII, or a Latin one of two bytes:
// "détail", "être").
bool opensLowerCase(std::string_view text)
{
    text = qv_trimmedText(text);
    if (text.empty())
        return false;
    const unsigned char c = static_cast<unsigned char>(text.front());
    if (c >= 'a' && c <= 'z')
        return true;
    if (c < 0xC3 || c > 0xC5 || text.size() < 2)
        return false;
    const unsigned int code = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(text[1]) & 0x3Fu);
    // Latin-1's small letters, and Latin Extended-A's (every odd one).
    return (code >= 0xDF && code <= 0xFF && code != 0xF7) || (code >= 0x100 && code <= 0x17F && (code & 1u));
}

// A list's mark opening a line: a bullet or a dash, or up to three letters
// or digits ended by a point or a closing parenthesis ("1.", "iv)", "b.").
bool isListMark(std::string_view text)
{
    text = qv_trimmedText(text);
    static const std::string_view kBullets[] = {"\xE2\x80\xA2", "\xC2\xB7", "\xE2\x80\xA3", "\xE2\x97\xA6",
                                                "\xE2\x96\xAA", "*",        "-",            "\xE2\x80\x93",
                                                "\xE2\x80\x94", "\xE2\x88\x92"};
    for (std::string_view bullet : kBullets)
        if (text == bullet)
            return true;
    if (text.size() < 2 || text.size() > 4 || (text.back() != '.' && text.back() != ')'))
        return false;
    return std::all_of(text.begin(), text.end() - 1, [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    });
}

// The text is currency signs alone ("$", "€ ").
bool isCurrencyOnly(std::string_view text)
{
    text = qv_trimmedText(text);
    while (!text.empty()) {
        const size_t n = qv_currencyTextLengthAt(text.data(), text.size());
        if (n == 0)
            return false;
        text = qv_trimmedText(text.substr(n));
        if (text.empty())
            return true;
    }
    return false;
}

// The first group of a number grouped by blanks: one to three digits after
// a sign, a parenthesis or a currency ("-£ 39" ends with one, "227" of
// "227 753,52" is one).
bool opensADigitGroup(std::string_view text)
{
    text = qv_trimmedText(text);
    size_t digits = 0;
    while (!text.empty() && text.back() >= '0' && text.back() <= '9') {
        text.remove_suffix(1);
        ++digits;
    }
    if (digits == 0 || digits > 3)
        return false;
    while (!text.empty()) {
        const size_t currency = qv_currencyTextLengthAt(text.data(), text.size());
        if (currency > 0)
            text.remove_prefix(currency);
        else if (text.substr(0, 3) == "\xE2\x88\x92")
            text.remove_prefix(3);
        else if (std::string_view("-+( ").find(text.front()) != std::string_view::npos)
            text.remove_prefix(1);
        else
            return false;
    }
    return true;
}

// A digit group after the first: three digits and no fourth, with what
// ends the number after them ("753,52", "409,10-", "500)"); digits after a
// dash make a phone number ("555-4293"), and a figure that groups its own
// thousands by a point or a comma ("114.352,03") is no group of a number
// grouped by blanks.
bool continuesADigitGroup(std::string_view text)
{
    text = qv_trimmedText(text);
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (!(text.size() >= 3 && std::all_of(text.begin(), text.begin() + 3, digit) && (text.size() == 3 || !digit(text[3])) &&
          !(text.size() > 4 && text[3] == '-' && digit(text[4]))))
        return false;
    size_t separators = 0;
    for (size_t i = 3; i + 1 < text.size(); ++i)
        if ((text[i] == '.' || text[i] == ',') && digit(text[i + 1]))
            ++separators;
    return separators < 2;
}

// A fraction below one whose decimals are grouped by blanks: a zero, a
// decimal sign and the first three decimals ("0,618" of "0,618 033 989",
// "-0.048"); no thousands group starts with a zero.
bool opensAGroupedFraction(std::string_view text)
{
    text = qv_trimmedText(text);
    if (text.size() >= 3 && text.substr(0, 3) == "\xE2\x88\x92")
        text.remove_prefix(3);
    else if (text.size() >= 3 && text.substr(0, 3) == "\xE2\x80\x93")
        text.remove_prefix(3);
    else if (!text.empty() && (text.front() == '-' || text.front() == '+'))
        text.remove_prefix(1);
    return text.size() == 5 && text[0] == '0' && (text[1] == ',' || text[1] == '.') &&
           std::all_of(text.begin() + 2, text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The text without an international "+" before it or the parentheses
// around it: a phone number's part shows its digits alone.
std::string_view withoutPhoneMarks(std::string_view text)
{
    text = qv_trimmedText(text);
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    else if (text.size() >= 2 && text.front() == '(' && text.back() == ')')
        text = text.substr(1, text.size() - 2);
    return text;
}

bool allDigits(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Digits alone, an international "+" before them or parentheses around
// them: a part of a phone number ("+44", "(057)", "7910"), which the next
// part of the number follows however its digits' widths differ.
bool isPlainDigits(std::string_view text)
{
    text = withoutPhoneMarks(text);
    return text.size() >= 2 && allDigits(text);
}

// ... or one digit alone ("7", "(2)").
bool isDigitsAlone(std::string_view text)
{
    text = withoutPhoneMarks(text);
    return !text.empty() && allDigits(text);
}

// Letters alone, one to four of them ("see", "new", "FY").
bool isShortWord(std::string_view text)
{
    return !text.empty() && text.size() <= 4 && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    });
}

// Digits in parentheses ("(4)", "(2019)").
bool isBracketedFigure(std::string_view text)
{
    return text.size() >= 3 && text.front() == '(' && text.back() == ')' &&
           std::all_of(text.begin() + 1, text.end() - 1, [](char c) { return c >= '0' && c <= '9'; });
}

// Whether the word after `before` goes on with its text whatever the
// columns: the next digit group of a number grouped by blanks, what follows
// a comma or an opened bracket ("(4, 6)", "(12,69; 8,66)"), a figure after
// its currency, a percent sign or a currency after its figure, or the next
// part of a phone number (two figures of digits alone a blank apart are
// none the page tells apart; a part in brackets or after a "+" opens a
// phone number, so a bracketed figure after digits is a note: "2020
// (2019)").
bool goesOnFrom(const QVExcelPitchWord& before, const QVExcelPitchWord& word)
{
    const std::string_view text = qv_trimmedText(before.text);
    const std::string_view next = qv_trimmedText(word.text);
    if (text.empty() || next.empty())
        return true;
    if ((continuesADigitGroup(next) && (opensADigitGroup(text) || opensAGroupedFraction(text))) ||
        (isPlainDigits(text) && isPlainDigits(next) && next.front() != '(' && next.front() != '+'))
        return true;
    if (text.back() == ',' || text.back() == ';')
        return true;
    // A word broken at its hyphen or a range of codes ("U+1D400- 1D40F")
    // goes on; a figure's trailing minus ("409,10-") ends it.
    if (text.back() == '-' && std::any_of(text.begin(), text.end(), [](char c) {
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        }))
        return true;
    // A short word and the bracketed figure after it read as one note ("see
    // (4)", "new (2019)"): no edge tells it from a word of one column and
    // a note of the next.
    if (isShortWord(text) && isBracketedFigure(next))
        return true;
    if (std::count(text.begin(), text.end(), '(') > std::count(text.begin(), text.end(), ')') ||
        std::count(text.begin(), text.end(), '[') > std::count(text.begin(), text.end(), ']'))
        return true;
    // A currency with the trailing minus of an accounting format ("€-")
    // is a figure's as much as the currency alone (after a zero's "-€" it
    // is the next column's zero). A currency opens no word of letters
    // ("3272.80 €" | "see (8)").
    const bool opensWithALetter = (next.front() >= 'a' && next.front() <= 'z') || (next.front() >= 'A' && next.front() <= 'Z');
    return (isCurrencyOnly(text) && !opensWithALetter) || next.front() == '%' || isCurrencyOnly(next) ||
           (isCurrencyOnly(qv_excelWithoutTrailingMinus(next)) && text.find_first_of("0123456789") != std::string_view::npos);
}

// How many values stand apart from the middle one by more than `tolerance`.
int32_t valuesApart(std::vector<float> values, float tolerance)
{
    if (values.empty())
        return 0;
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2), values.end());
    const float middle = values[values.size() / 2];
    return static_cast<int32_t>(
        std::count_if(values.begin(), values.end(), [&](float v) { return std::fabs(v - middle) > tolerance; }));
}

// The value that most of the values lie within `tolerance` of.
float mostSharedValue(const std::vector<float>& values, float tolerance)
{
    float best = values.empty() ? 0.0f : values.front();
    size_t most = 0;
    for (float v : values) {
        const size_t near = static_cast<size_t>(
            std::count_if(values.begin(), values.end(), [&](float w) { return std::fabs(w - v) <= tolerance; }));
        if (near > most) {
            most = near;
            best = v;
        }
    }
    return best;
}

bool hasDigit(const QVExcelPitchWord* w)
{
    return std::any_of(w->text.begin(), w->text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool hasLetter(const QVExcelPitchWord* w)
{
    return std::any_of(w->text.begin(), w->text.end(),
                       [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); });
}

// A word of letters and no digit ("Orchard", "FY", "n/a").
bool lettersOnly(const QVExcelPitchWord* w)
{
    return hasLetter(w) && !hasDigit(w);
}

// A figure's word: digits and no letter ("(2019)", "−40.83", "£1103"; not
// the "2v²" of a formula).
bool isFigureWord(const QVExcelPitchWord* w)
{
    return hasDigit(w) && !hasLetter(w);
}

// Two words the page drew apart read as two cells, where it draws the
// blanks inside cells as glyphs, only with a figure on one side and no sign
// of a formula on either: a word of marks alone ("·", "√", "−") other than
// one with a currency ("−€") or a zero's dash ("–", "-").
bool figureBesideAWord(const QVExcelPitchWord* before, const QVExcelPitchWord* after)
{
    const auto marksAlone = [](const QVExcelPitchWord* w) {
        const std::string_view text = qv_trimmedText(w->text);
        if (hasDigit(w) || hasLetter(w) || text == "-" || text == "\u2013" || text == "\u2014")
            return false;
        for (size_t i = 0; i < text.size(); ++i)
            if (qv_currencyTextLengthAt(text.data() + i, text.size() - i) > 0)
                return false;
        return true;
    };
    return (isFigureWord(before) || isFigureWord(after)) && !marksAlone(before) && !marksAlone(after);
}

// The lines' words without blank ones.
struct AlleyLine {
    float baseline;
    float height;
    std::vector<const QVExcelPitchWord*> words;
    // Some gap of the line is wider than words of prose are spaced.
    bool partedElsewhere = false;
    // Some word of the line is set in a typewriter face, or is a leader's
    // dots (". . . 12").
    bool typewriter = false;
    bool leaders = false;
};

// Whether `currency` ends the text that draws `figure` before it a blank
// glyph on ("1.07 $", "28.28 $-" drawn as one text): the figure's currency.
bool closesItsFiguresText(const QVExcelPitchWord& figure, const QVExcelPitchWord& currency)
{
    const QVExcelRunText::WordBreak* blank = breakBefore(currency);
    if (!currency.run || figure.run != currency.run || !blank || blank->addedBlank)
        return false;
    const std::string_view text = qv_trimmedText(currency.text);
    return isCurrencyOnly(qv_excelWithoutTrailingMinus(text)) &&
           std::any_of(figure.text.begin(), figure.text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Whether `word` stands after `before` in a text of its own, or across a
// blank the page added for the gap where `before`'s text drew its own.
bool drawnAfterItsText(const QVExcelPitchWord& before, const QVExcelPitchWord& word)
{
    const QVExcelRunText* run = word.run;
    if (run && before.run && run != before.run)
        return inTextsOfOneFaceApart(before, word);
    const QVExcelRunText::WordBreak* gap = breakBefore(word);
    return run && run == before.run && gap && gap->addedBlank;
}

// Whether `word` stands after `before` in a text of its own with no blank
// glyph on either side between them.
bool drawnApartWithNoBlank(const QVExcelPitchWord& before, const QVExcelPitchWord& word)
{
    return before.text.back() != ' ' && word.text.front() != ' ' && drawnAfterItsText(before, word);
}

// Whether the page draws the word spaces of `word`'s face on the line as
// blank glyphs: a word of that face ends with one ("022 " of "022 260
// 6218", "Mill " of "Mill Lane") or follows one in its text.
bool drawsBlankGlyphs(const AlleyLine& line, const QVExcelPitchWord& word)
{
    return word.run && std::any_of(line.words.begin(), line.words.end(), [&word](const QVExcelPitchWord* w) {
               const QVExcelRunText::WordBreak* blank = breakBefore(*w);
               return w != &word && w->run && ((!w->text.empty() && w->text.back() == ' ') || (blank && !blank->addedBlank)) &&
                      QVExcelRunTextProperty::isEqualToProperty(w->run->property, word.run->property);
           });
}

// Whether word `after` of the line goes on with its text from word
// `before`, as goesOnFrom says; a phone number of three, three and four
// digits after a figure is no digit groups of it ("1" | "080 212 9411": a
// count, then the number), nor are an amount's digits after its currency
// part of a phone number ("$ 21779" | "807").
bool goesOnInLine(const AlleyLine& line, size_t before, size_t after)
{
    const QVExcelPitchWord& word = *line.words[after];
    if (!goesOnFrom(*line.words[before], word))
        return false;
    const auto digits = [](const QVExcelPitchWord* w, size_t count) {
        const std::string_view text = qv_trimmedText(w->text);
        return text.size() == count && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    const float em = static_cast<float>(word.fontSize);
    const auto nextClose = [&](size_t k) {
        return k + 1 < line.words.size() && line.words[k + 1]->left - line.words[k]->inkRight < kCellGapEm * em;
    };
    if (opensADigitGroup(line.words[before]->text) && digits(&word, 3) && nextClose(after) &&
        digits(line.words[after + 1], 3) && nextClose(after + 1) && digits(line.words[after + 2], 4) &&
        !nextClose(after + 2))
        return false;
    if (before > 0 && isPlainDigits(line.words[before]->text) && isPlainDigits(word.text) &&
        !(continuesADigitGroup(word.text) && opensADigitGroup(line.words[before]->text)) &&
        isCurrencyOnly(line.words[before - 1]->text) &&
        line.words[before]->left - line.words[before - 1]->inkRight < kCellGapEm * em)
        return false;
    if (before > 0 && closesItsFiguresText(*line.words[before - 1], *line.words[before]) && drawnAfterItsText(*line.words[before], word))
        return false;
    // Where the page draws the blanks between a cell's words, a text with
    // no blank drawn after it stands apart from the text after it, a figure
    // on either side: two cells, not the parts of a phone number ("2825" |
    // "62 315", "18721" | "14") nor a note after its word ("Green Park" |
    // "(2019)").
    const QVExcelPitchWord& previous = *line.words[before];
    if (figureBesideAWord(&previous, &word) && previous.text.back() != ' ' && drawnAfterItsText(previous, word) &&
        drawsBlankGlyphs(line, word))
        return false;
    return true;
}

// The words of the stretch of a line around its words `at` and `at` + 1:
// back and on to the first gaps at least kCellGapEm wide.
size_t wordsInStretch(const AlleyLine& line, size_t at, float em)
{
    const float wide = kCellGapEm * em;
    size_t first = at, last = at + 1;
    while (first > 0 && line.words[first]->left - line.words[first - 1]->inkRight < wide)
        --first;
    while (last + 1 < line.words.size() && line.words[last + 1]->left - line.words[last]->inkRight < wide)
        ++last;
    return last - first + 1;
}

// Words of letters a stretch of a line holds from word `from` on, back
// (`step` -1) or on (`step` 1) to the first gap at least kCellGapEm wide: a
// cell of a table holds a name of a word or two, a line of prose many.
size_t lettersWordsInStretch(const AlleyLine& line, size_t from, int step, float em,
                             const std::set<QVExcelWordBreakRef>* parted = nullptr)
{
    const float wide = kCellGapEm * em;
    size_t count = 0;
    for (size_t k = from;; k = static_cast<size_t>(static_cast<std::ptrdiff_t>(k) + step)) {
        const std::string_view text = qv_trimmedText(line.words[k]->text);
        const bool digits = std::any_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
        size_t letters = 0;
        for (size_t i = 0; i < text.size(); ++i) {
            const unsigned char c = static_cast<unsigned char>(text[i]);
            // ASCII letters, and each multi-byte character's lead byte.
            letters += (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c >= 0xC0;
        }
        count += !digits && letters >= 2;
        const size_t next = static_cast<size_t>(static_cast<std::ptrdiff_t>(k) + step);
        if ((step < 0 && k == 0) || (step > 0 && next >= line.words.size()))
            break;
        const QVExcelPitchWord* left = step < 0 ? line.words[next] : line.words[k];
        const QVExcelPitchWord* right = step < 0 ? line.words[k] : line.words[next];
        if (right->left - left->inkRight >= wide || (parted && parted->count({right->run, right->breakIndex})))
            break;
    }
    return count;
}

// The text as a whole number, a list's mark after it left out ("12", "12.",
// "12:", "12)"); -1 for any other text.
int64_t numberOfLine(std::string_view text)
{
    text = qv_trimmedText(text);
    if (!text.empty() && (text.back() == '.' || text.back() == ':' || text.back() == ')'))
        text.remove_suffix(1);
    if (text.empty() || text.size() > 9 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return -1;
    int64_t value = 0;
    for (char c : text)
        value = value * 10 + (c - '0');
    return value;
}

// Whether the numbers count on one by one, line after line, on at least
// two pairs of lines and half of them: the numbers of a listing's lines or
// of a list's items, no column of a table.
bool countsLines(const std::vector<int64_t>& numbers)
{
    size_t pairs = 0;
    for (size_t k = 1; k < numbers.size(); ++k)
        pairs += numbers[k - 1] >= 0 && numbers[k] == numbers[k - 1] + 1;
    return pairs >= 2 && 2 * pairs + 1 >= numbers.size();
}

// Where a line stands at an alley around x: the word whose ink ends last
// before x and the word starting first after it; `crossed` when ink
// reaches over x.
struct Sides {
    bool crossed = false;
    int32_t before = -1;
    int32_t after = -1;
};

Sides sidesAt(const AlleyLine& line, float x)
{
    Sides s;
    for (size_t k = 0; k < line.words.size(); ++k) {
        const QVExcelPitchWord* w = line.words[k];
        if (w->left < x && w->inkRight > x) {
            s.crossed = true;
            return s;
        }
        if (w->inkRight <= x && (s.before < 0 || w->inkRight > line.words[static_cast<size_t>(s.before)]->inkRight))
            s.before = static_cast<int32_t>(k);
        if (w->left >= x) {
            // The words stand by their left edges: the rest start later.
            s.after = static_cast<int32_t>(k);
            break;
        }
    }
    return s;
}

// Whether the words each line holds on either side of an alley, at `cut`
// (a line and where it stands), read as the cells of a table: on each
// side a stretch of a name or two (the middle line no more than two words
// of letters, none more than four; a line of prose holds many), not a
// label and its text ("Supervisor: Professor X") and not numbers counting
// on line by line (a listing's line numbers, a numbered list's marks).
constexpr size_t kMostLetterWords = 2;
constexpr size_t kMostLetterWordsAnywhere = 4;
bool cellsOfATable(const std::vector<AlleyLine>& lines, const std::vector<std::pair<size_t, Sides>>& cut, float em,
                   const std::set<QVExcelWordBreakRef>& parted)
{
    if (cut.empty())
        return false;
    std::vector<size_t> before, after;
    std::vector<int64_t> numbers;
    size_t labels = 0;
    for (const auto& [m, s] : cut) {
        const AlleyLine& line = lines[m];
        const std::string_view text = qv_trimmedText(line.words[static_cast<size_t>(s.before)]->text);
        labels += !text.empty() && text.back() == ':';
        numbers.push_back(numberOfLine(text));
        before.push_back(lettersWordsInStretch(line, static_cast<size_t>(s.before), -1, em, &parted));
        after.push_back(lettersWordsInStretch(line, static_cast<size_t>(s.after), 1, em, &parted));
    }
    if (2 * labels >= cut.size() || countsLines(numbers))
        return false;
    for (std::vector<size_t>* counts : {&before, &after}) {
        std::sort(counts->begin(), counts->end());
        if ((*counts)[counts->size() / 2] > kMostLetterWords || counts->back() > kMostLetterWordsAnywhere)
            return false;
    }
    return true;
}

// Whether the words are all set in one fixed pitch: a table in a
// fixed-pitch face, whose words of as many characters line up by
// themselves; its columns are the fixed-pitch table reader's.
bool inOneFixedPitch(const std::vector<const QVExcelPitchWord*>& words)
{
    float pitch = 0.0f;
    for (const QVExcelPitchWord* w : words)
        if (w->characters >= 2) {
            pitch = (w->inkRight - w->left) / static_cast<float>(w->characters);
            break;
        }
    if (!(pitch > 0.0f))
        return false;
    return std::all_of(words.begin(), words.end(), [pitch](const QVExcelPitchWord* w) {
        const float own = (w->inkRight - w->left) / static_cast<float>(w->characters);
        return w->characters < 2 || std::fabs(own - pitch) <= kSamePitchShare * pitch;
    });
}

// Whether two words stand a gap apart that is no whole number of
// characters of the pitch (off by more than `share` of one).
bool offPitch(const QVExcelPitchWord* b, const QVExcelPitchWord* a, float pitch, float share = kOffPitchShare)
{
    if (!(pitch > 0.0f))
        return false;
    const float characters = (a->left - b->inkRight) / pitch;
    return characters >= kLeastPlacedGap && std::fabs(characters - std::round(characters)) > share;
}

// Whether two words of a typewriter face stand clearly off the pitch of its
// blanks: each was placed where its cell puts it, not spaced by blanks.
bool placedClearlyOffPitch(const QVExcelPitchWord* b, const QVExcelPitchWord* a, float pitch)
{
    return b->run && b->run->isFixedPitchFace && a->run && a->run->isFixedPitchFace &&
           offPitch(b, a, pitch, kClearlyOffPitchShare);
}

// A heading line over a table's columns sets each heading where its column
// stands, flush left, flush right or centred as the column's cells are, so
// two headings can stand a blank apart where their columns do not:
//
//     Manager Opened          "Manager" over text set flush left, "Opened"
//     open      1994          over years set flush right
//     closed    2007
//
// A gap of a line parts it where, on the lines below it up to the first
// with ink across the gap, the words before the gap (one or more, back to
// a gap no word space reaches) line up with a column left of the gap and
// the words after it with a column right of it, each on enough lines.
// A heading of several words over one column lines up only as a whole.
constexpr size_t kMostHeadingWords = 14;
// A heading of one column is at most this many words.
constexpr size_t kMostHeadingGroupWords = 3;

// How many of the lines hold a word within [roomLeft, roomRight] that lines
// up with the stretch [left, right]: starting where it starts, ending where
// it ends, or centred under it; a word reading `own` or `ownLast` (the
// stretch's first and last words) does not count.
int32_t linesLiningUp(const std::vector<const AlleyLine*>& below, float left, float right, float roomLeft,
                      float roomRight, float tolerance, std::string_view own, std::string_view ownLast)
{
    int32_t count = 0;
    for (const AlleyLine* line : below)
        for (const QVExcelPitchWord* w : line->words) {
            // The heading's own word again lines up by itself ("extras"
            // opening each entry of an index).
            if (w->left < roomLeft - tolerance || w->inkRight > roomRight + tolerance || qv_trimmedText(w->text) == own ||
                qv_trimmedText(w->text) == ownLast)
                continue;
            if (std::fabs(w->left - left) <= tolerance || std::fabs(w->inkRight - right) <= tolerance ||
                std::fabs((w->left + w->inkRight) - (left + right)) <= 2.0f * tolerance) {
                ++count;
                break;
            }
        }
    return count;
}

void partHeadingsOverColumns(const std::vector<AlleyLine>& lines,
                             const std::vector<std::pair<size_t, size_t>>& blockOf, const std::vector<bool>& tableBlock,
                             const std::vector<float>& typewriterPitch, std::set<QVExcelWordBreakRef>& starts,
                             std::set<QVExcelWordBreakRef>* headings)
{
    std::vector<const AlleyLine*> below;
    for (size_t li = 0; li < lines.size(); ++li) {
        const std::vector<const QVExcelPitchWord*>& words = lines[li].words;
        if (!tableBlock[li] || words.size() < 2 || words.size() > kMostHeadingWords ||
            li + static_cast<size_t>(kLeastLinesAcross) >= blockOf[li].second ||
            !std::all_of(lines.begin() + static_cast<std::ptrdiff_t>(li + 1),
                         lines.begin() + static_cast<std::ptrdiff_t>(li + 1 + kLeastLinesAcross),
                         [](const AlleyLine& line) { return line.partedElsewhere; }))
            continue;
        // Headings are words: most of them hold a letter, as one of the two
        // at the gap does (a row of figures, phone numbers or names lines up
        // with the rows below as a heading does). In a fixed-pitch face the
        // words of as many letters line up by themselves.
        // Headings of a typewriter face placed clearly off the pitch of its
        // blanks were set apart, each over its column ("Remark" and "Notes"
        // centred a blank and a half apart).
        const float pitch = typewriterPitch[li];
        bool anyPlacedApart = false;
        for (size_t i = 1; i < words.size() && !anyPlacedApart; ++i)
            anyPlacedApart = placedClearlyOffPitch(words[i - 1], words[i], pitch);
        const auto withLetters = std::count_if(words.begin(), words.end(), hasLetter);
        if (2 * static_cast<size_t>(withLetters) <= words.size() || (inOneFixedPitch(words) && !anyPlacedApart))
            continue;
        for (size_t i = 1; i < words.size(); ++i) {
            const QVExcelPitchWord* p = words[i - 1];
            const QVExcelPitchWord* q = words[i];
            // Two words of one typewriter face (a listing's code) head no
            // columns either.
            // Nor do two words of a phrase ("niveau de | détail"): a
            // heading opens with a capital or a figure.
            if (starts.count({q->run, q->breakIndex}) || goesOnFrom(*p, *q) || (!hasLetter(p) && !hasLetter(q)) ||
                (opensLowerCase(p->text) && opensLowerCase(q->text)) ||
                (i == 1 && isListMark(p->text)) ||
                (p->characters >= 3 && q->characters >= 3 && hasLetter(p) && hasLetter(q) && inOneFixedPitch({p, q}) &&
                 !placedClearlyOffPitch(p, q, pitch)))
                continue;
            const float em = static_cast<float>(std::max(p->fontSize, q->fontSize));
            const float gapLeft = p->inkRight, gapRight = q->left;
            if (!(gapRight - gapLeft >= std::max(kLeastAlleyWidth, kLeastAlleyWidthEm * em)) ||
                gapRight - gapLeft > kMostSeedGapEm * em)
                continue;
            // The heading is the top line of its table: no line above it,
            // up to one with ink across the gap, holds words on both sides
            // of the gap (a row of cells lines up with the rows below as
            // well as a heading does). A title spaced as prose is no row
            // ("Table 32. Statement" over "Account Since", its words a
            // word space apart over the gap).
            bool top = true;
            for (size_t m = li; m > blockOf[li].first && top; --m) {
                const Sides s = sidesAt(lines[m - 1], 0.5f * (gapLeft + gapRight));
                if (s.crossed)
                    break;
                top = s.before < 0 || s.after < 0 || !lines[m - 1].partedElsewhere;
            }
            if (!top)
                continue;
            // The lines below up to the first with ink across the gap, rows
            // of a table all (a line of prose, an item of a list, is none);
            // a row's gap and the heading's leave an alley together (a
            // right-aligned heading narrower than its figures, "Built" over
            // "2002", stands a little right of where they start).
            below.clear();
            const float leastAlley = std::max(kLeastAlleyWidth, kLeastAlleyWidthEm * em);
            // The words beside the alley a row leaves with the heading's gap.
            auto alleyOf = [&](const AlleyLine& line) -> std::optional<Sides> {
                for (const float x : {0.5f * (gapLeft + gapRight), gapLeft + 0.5f * leastAlley, gapRight - 0.5f * leastAlley}) {
                    const Sides s = sidesAt(line, x);
                    if (s.crossed)
                        continue;
                    const float lo = s.before >= 0 ? std::max(gapLeft, line.words[static_cast<size_t>(s.before)]->inkRight) : gapLeft;
                    const float hi = s.after >= 0 ? std::min(gapRight, line.words[static_cast<size_t>(s.after)]->left) : gapRight;
                    if (hi - lo >= leastAlley)
                        return s;
                    return std::nullopt;
                }
                return std::nullopt;
            };
            std::vector<Sides> alleys;
            for (size_t m = li + 1; m < blockOf[li].second; ++m) {
                const std::optional<Sides> s = lines[m].partedElsewhere ? alleyOf(lines[m]) : std::nullopt;
                if (!s)
                    break;
                below.push_back(&lines[m]);
                alleys.push_back(*s);
            }
            if (below.size() < static_cast<size_t>(kLeastLinesAcross))
                continue;
            const float tolerance = std::max(kAlignedEdge, kAlignedEdgeEm * em);
            const int32_t needed = std::max(kLeastAlignedLines,
                                            static_cast<int32_t>(std::ceil(kHeadingShare * static_cast<float>(below.size()))));
            // The columns under the heading stand apart there already, on
            // enough of the lines: parted across their alley, by a gap
            // no word space reaches ("level = 1" under "niveau de détail"
            // is one stretch of words) or shown as texts of one face of
            // their own.
            int32_t parted = 0;
            for (size_t k = 0; k < below.size(); ++k) {
                const AlleyLine* line = below[k];
                const Sides& s = alleys[k];
                if (s.before < 0 || s.after < 0)
                    continue;
                const QVExcelPitchWord* b = line->words[static_cast<size_t>(s.before)];
                const QVExcelPitchWord* a = line->words[static_cast<size_t>(s.after)];
                parted += starts.count({a->run, a->breakIndex}) > 0 || a->left - b->inkRight >= kCellGapEm * em ||
                          inTextsOfOneFaceApart(*b, *a);
            }
            if (parted < needed)
                continue;
            // A heading's column stands under it, between the headings
            // beside it.
            auto linesUp = [&](size_t from, size_t to) {
                const float roomLeft = from > 0 ? words[from - 1]->inkRight : -1.0e9f;
                const float roomRight = to + 1 < words.size() ? words[to + 1]->left : 1.0e9f;
                return linesLiningUp(below, words[from]->left, words[to]->inkRight, roomLeft, roomRight, tolerance,
                                     qv_trimmedText(words[from]->text), qv_trimmedText(words[to]->text)) >=
                       needed;
            };
            auto wideGapBefore = [&](size_t k) {
                return words[k]->left - words[k - 1]->inkRight > kMostSeedGapEm * em;
            };
            // A word over no ink on any line below heads no column of its
            // own: it opens the heading after the gap ("FY" of "FY 2021"
            // over counts set flush right).
            const bool overInk = std::any_of(below.begin(), below.end(), [p](const AlleyLine* line) {
                return std::any_of(line->words.begin(), line->words.end(), [p](const QVExcelPitchWord* w) {
                    return w->left < p->inkRight && p->left < w->inkRight;
                });
            });
            if (!overInk)
                continue;
            bool before = false, after = false;
            for (size_t from = i - 1; i - from <= kMostHeadingGroupWords; --from) {
                before = before || linesUp(from, i - 1);
                if (before || from == 0 || wideGapBefore(from))
                    break;
            }
            for (size_t to = i; before && to < words.size() && to - i < kMostHeadingGroupWords; ++to) {
                after = after || linesUp(i, to);
                if (after || to + 1 == words.size() || wideGapBefore(to + 1))
                    break;
            }
            if (before && after) {
                starts.insert({q->run, q->breakIndex});
                // A word opening in lower case goes on a heading as much as
                // it heads a column of its own ("Branch name").
                if (headings && !opensLowerCase(q->text))
                    headings->insert({q->run, q->breakIndex});
            }
        }
    }
}

} // namespace

std::set<QVExcelWordBreakRef> qv_excelCellsAcrossColumnAlleys(const std::vector<QVExcelPitchLine>& pitchLines,
                                                              std::set<QVExcelWordBreakRef>* headings)
{
    std::set<QVExcelWordBreakRef> starts;
    std::vector<AlleyLine> lines;
    lines.reserve(pitchLines.size());
    for (const QVExcelPitchLine& pl : pitchLines) {
        AlleyLine& line = lines.emplace_back();
        line.baseline = pl.baseline;
        line.height = pl.height;
        for (const QVExcelPitchWord& w : pl.words)
            if (!isBlank(w))
                line.words.push_back(&w);
        std::stable_sort(line.words.begin(), line.words.end(),
                         [](const QVExcelPitchWord* a, const QVExcelPitchWord* b) { return a->left < b->left; });
        for (const QVExcelPitchWord* w : line.words) {
            const std::string_view text = qv_trimmedText(w->text);
            line.typewriter = line.typewriter || (w->run && w->run->isFixedPitchFace);
            line.leaders = line.leaders || (!text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
                                                return c == '.' || c == ' ';
                                            }));
        }
        for (size_t k = 1; k < line.words.size() && !line.partedElsewhere; ++k)
            line.partedElsewhere = line.words[k]->left - line.words[k - 1]->inkRight >=
                                   kCellGapEm * static_cast<float>(std::max(line.words[k]->fontSize, line.words[k - 1]->fontSize));
    }
    // Each line's block: the first and one past the last line of it.
    std::vector<std::pair<size_t, size_t>> blockOf(lines.size());
    const auto spacing = [&lines](size_t k) { return lines[k].baseline - lines[k - 1].baseline; };
    const auto evenlySpaced = [&](size_t k) {
        const auto near = [&](size_t j) {
            return j >= 1 && j < lines.size() && std::fabs(spacing(j) - spacing(k)) <= kEvenSpacingShare * spacing(k);
        };
        return near(k - 1) || near(k + 1);
    };
    for (size_t first = 0; first < lines.size();) {
        size_t end = first + 1;
        while (end < lines.size()) {
            const float height = std::max(lines[end].height, lines[end - 1].height);
            if (!(spacing(end) <= kBlockLineSpacing * height || (spacing(end) <= kEvenRowSpacing * height && evenlySpaced(end))))
                break;
            ++end;
        }
        for (size_t k = first; k < end; ++k)
            blockOf[k] = {first, end};
        first = end;
    }
    // Whether each line's block may be a table parted a blank apart: none
    // of its lines in a typewriter face (a listing, a program's output, a
    // fixed-pitch frame, which the fixed-pitch reader parts) or holding a
    // leader's dots (a table of contents, an index), and its lines not
    // numbered one by one (a listing's code after its line numbers).
    // A block in a typewriter face may still be a table whose cells were
    // placed apart rather than spaced by blanks: its alleys are judged by
    // that alone (typewriterPitch, the face's pitch).
    std::vector<bool> tableBlock(lines.size(), false);
    std::vector<float> typewriterPitch(lines.size(), 0.0f);
    for (size_t first = 0; first < lines.size(); first = blockOf[first].second) {
        const size_t end = blockOf[first].second;
        bool table = true, typewriter = false;
        std::vector<int64_t> numbers;
        for (size_t k = first; k < end && table; ++k) {
            table = !lines[k].leaders;
            typewriter = typewriter || lines[k].typewriter;
            numbers.push_back(lines[k].words.empty() ? -1 : numberOfLine(lines[k].words.front()->text));
        }
        table = table && !countsLines(numbers);
        // The pitch: the widest a word of three characters or more of the
        // face gives, read to its next word (a run's last word ends at its
        // ink, short of its last character's cell).
        float pitch = 0.0f;
        for (size_t k = first; k < end && table && typewriter; ++k)
            for (size_t i = 0; i + 1 < lines[k].words.size(); ++i) {
                const QVExcelPitchWord* w = lines[k].words[i];
                if (w->run && w->run->isFixedPitchFace && w->characters >= 3 && lines[k].words[i + 1]->run == w->run)
                    pitch = std::max(pitch, (w->inkRight - w->left) / static_cast<float>(w->characters));
            }
        for (size_t k = first; k < end; ++k) {
            tableBlock[k] = table && (!typewriter || pitch > 0.0f);
            typewriterPitch[k] = typewriter ? pitch : 0.0f;
        }
    }
    std::vector<std::pair<size_t, Sides>> through, cut;
    // The gaps (by the word after them) an alley already ran through: each
    // alley is judged once.
    std::vector<std::vector<bool>> judged(lines.size());
    // In a crowded table a stretch of cells runs on into the next column
    // until that column's alley is found: an alley whose sides read as too
    // many words is judged again once the others have parted their lines.
    bool judgeAgain = false;
    const auto judgeAlleys = [&]() {
        for (size_t li = 0; li < lines.size(); ++li)
            judged[li].assign(lines[li].words.size(), false);
        for (size_t li = 0; li < lines.size(); ++li) {
            const auto [blockFirst, blockEnd] = blockOf[li];
            // Only the rows of a table tell columns: a block of prose has none.
            if (!tableBlock[li] || blockEnd - blockFirst < static_cast<size_t>(kLeastLinesAcross) ||
                std::count_if(lines.begin() + static_cast<std::ptrdiff_t>(blockFirst),
                              lines.begin() + static_cast<std::ptrdiff_t>(blockEnd),
                              [](const AlleyLine& line) { return line.partedElsewhere; }) < kLeastAlignedLines)
                continue;
            const AlleyLine& seedLine = lines[li];
            for (size_t i = 1; i < seedLine.words.size(); ++i) {
                const QVExcelPitchWord* left = seedLine.words[i - 1];
                const QVExcelPitchWord* right = seedLine.words[i];
                if (judged[li][i] || starts.count({right->run, right->breakIndex}))
                    continue;
                const float em = static_cast<float>(std::max(left->fontSize, right->fontSize));
                const float leastWidth = std::max(kLeastAlleyWidth, kLeastAlleyWidthEm * em);
                float lo = left->inkRight, hi = right->left;
                if (!(hi - lo >= leastWidth) || hi - lo > kMostSeedGapEm * em)
                    continue;
                // The lines the alley runs through, up and down from the seed
                // while no ink crosses it and it stays wide enough.
                through.clear();
                through.push_back({li, {false, static_cast<int32_t>(i - 1), static_cast<int32_t>(i)}});
                auto extend = [&](size_t m) {
                    const Sides s = sidesAt(lines[m], 0.5f * (lo + hi));
                    if (s.crossed)
                        return false;
                    const float newLo = s.before >= 0 ? std::max(lo, lines[m].words[static_cast<size_t>(s.before)]->inkRight) : lo;
                    const float newHi = s.after >= 0 ? std::min(hi, lines[m].words[static_cast<size_t>(s.after)]->left) : hi;
                    if (!(newHi - newLo >= leastWidth))
                        return false;
                    lo = newLo;
                    hi = newHi;
                    through.push_back({m, s});
                    return true;
                };
                for (size_t m = li; m > blockFirst && extend(m - 1); --m) {
                }
                for (size_t m = li + 1; m < blockEnd && extend(m); ++m) {
                }
                for (const auto& [m, sides] : through)
                    if (sides.after >= 0)
                        judged[m][static_cast<size_t>(sides.after)] = true;
                if (through.size() < static_cast<size_t>(kLeastLinesAcross))
                    continue;
                // The lines with ink on both sides, and what stands beside it:
                // where the ink before the alley ends with it, where those
                // words start and how wide the gap is; where the ink after it
                // starts with it, where those words end and how wide the gap.
                const float tolerance = std::max(kAlignedEdge, kAlignedEdgeEm * em);
                std::vector<float> leftStarts, gapsAfterEnds, rightEnds, gapsBeforeStarts;
                std::vector<std::pair<const QVExcelPitchWord*, const QVExcelPitchWord*>> telling, endingAtIt, startingAtIt;
                // Words before the alley that end the figure before them (a
                // percent sign or a currency), and that figure.
                std::map<const QVExcelPitchWord*, const QVExcelPitchWord*> endingTheirWord;
                // Words after the alley whose cell goes on after them ("2" of
                // "2 317").
                std::set<const QVExcelPitchWord*> goingOnAfter;
                // The lines whose words either side of the alley, a figure's
                // among them, the page drew as texts apart with no blank glyph
                // between them, where it draws the blanks between a cell's
                // words on a line the alley runs through (a typesetter may also
                // space words of prose apart with no blank glyph: "−a file");
                // and whether it drew those of a telling line otherwise.
                std::set<size_t> drawnApartRows;
                bool drawnTogether = false;
                // Where the cells of words before the alley start, where their
                // text goes on into them ("($" of "($ 352 522)"; a currency
                // alone may end the cell before).
                std::map<const QVExcelPitchWord*, float> cellStartOf;
                std::vector<const QVExcelPitchWord*> inkAround, wordsBefore, wordsAfter;
                // A word again shows no pitch of its own ("see" of "see (4)"
                // on two rows, beside "Ref").
                const auto addWordOfItsOwn = [](std::vector<const QVExcelPitchWord*>& words, const QVExcelPitchWord* w) {
                    if (std::none_of(words.begin(), words.end(), [w](const QVExcelPitchWord* x) {
                            return qv_trimmedText(x->text) == qv_trimmedText(w->text);
                        }))
                        words.push_back(w);
                };
                // In a typewriter face, words of one width line up by
                // themselves; cells of that face placed apart by no whole
                // number of blanks on every line show their columns all the
                // same (a word of another face beside it stands wherever its
                // own widths put it).
                const float pitch = typewriterPitch[li];
                const auto typewriterWord = [](const QVExcelPitchWord* w) { return w->run && w->run->isFixedPitchFace; };
                // Two figures of digits alone in a typewriter face go on as
                // one (a phone number's parts) only a blank apart: placed
                // clearly off the pitch of its blanks, or two blanks apart or
                // more, they are two cells ("10743" centred under "(2020)",
                // then "14703" set flush left under "Visits").
                // Nor do figures of digits alone whose counts of digits change
                // down either side of the alley: a column's phone numbers keep
                // their pattern ("3009" | "44014", "167" | "1775" are cells;
                // "(2019)" | "2018" under notes "(2)" | "1991" are too).
                const auto digitsOnBothSides = [&lines](size_t m, const Sides& s) {
                    const QVExcelPitchWord* b = lines[m].words[static_cast<size_t>(s.before)];
                    const QVExcelPitchWord* a = lines[m].words[static_cast<size_t>(s.after)];
                    return isPlainDigits(b->text) && isPlainDigits(a->text) &&
                           !(continuesADigitGroup(a->text) && opensADigitGroup(b->text));
                };
                std::set<size_t> digitsBefore, digitsAfter;
                for (const auto& [m, s] : through) {
                    if (s.before < 0 || s.after < 0)
                        continue;
                    const std::string_view b = qv_trimmedText(lines[m].words[static_cast<size_t>(s.before)]->text);
                    const std::string_view a = qv_trimmedText(lines[m].words[static_cast<size_t>(s.after)]->text);
                    if (isDigitsAlone(b) && isDigitsAlone(a) && !(continuesADigitGroup(a) && opensADigitGroup(b))) {
                        digitsBefore.insert(b.size());
                        digitsAfter.insert(a.size());
                    }
                }
                const bool digitCountsChange = digitsBefore.size() >= 2 || digitsAfter.size() >= 2;
                const auto goesOn = [&](size_t m, const Sides& s) {
                    const auto before = static_cast<size_t>(s.before), after = static_cast<size_t>(s.after);
                    const QVExcelPitchWord* b = lines[m].words[before];
                    const QVExcelPitchWord* a = lines[m].words[after];
                    const bool digitsPlacedApart =
                        pitch > 0.0f && typewriterWord(b) && typewriterWord(a) && digitsOnBothSides(m, s) &&
                        (offPitch(b, a, pitch, kClearlyOffPitchShare) || a->left - b->inkRight >= kTwoBlanksShare * pitch);
                    return !digitsPlacedApart && !(digitCountsChange && digitsOnBothSides(m, s)) &&
                           goesOnInLine(lines[m], before, after);
                };
                int32_t across = 0, goingOn = 0;
                bool allMarks = true;
                for (const auto& [m, s] : through) {
                    if (s.before < 0 || s.after < 0)
                        continue;
                    ++across;
                    const QVExcelPitchWord* b = lines[m].words[static_cast<size_t>(s.before)];
                    const QVExcelPitchWord* a = lines[m].words[static_cast<size_t>(s.after)];
                    inkAround.push_back(b);
                    inkAround.push_back(a);
                    if (hasLetter(b) && b->characters >= 2)
                        addWordOfItsOwn(wordsBefore, b);
                    if (hasLetter(a) && a->characters >= 2)
                        addWordOfItsOwn(wordsAfter, a);
                    allMarks = allMarks && s.before == 0 && isListMark(b->text);
                    if (goesOn(m, s)) {
                        ++goingOn;
                        continue;
                    }
                    // A line of words spaced as prose's tells nothing, nor does
                    // a stretch of many words between gaps no word space
                    // reaches (a line of prose beside a note in the margin).
                    if (!lines[m].partedElsewhere || wordsInStretch(lines[m], static_cast<size_t>(s.before), em) > kMostStretchWords)
                        continue;
                    telling.push_back({b, a});
                    if (!drawnApartWithNoBlank(*b, *a))
                        drawnTogether = true;
                    else if (figureBesideAWord(b, a) &&
                             std::any_of(through.begin(), through.end(),
                                         [&](const auto& line) { return drawsBlankGlyphs(lines[line.first], *a); }))
                        drawnApartRows.insert(m);
                    if (static_cast<size_t>(s.after) + 1 < lines[m].words.size() &&
                        goesOnInLine(lines[m], static_cast<size_t>(s.after), static_cast<size_t>(s.after) + 1))
                        goingOnAfter.insert(a);
                    if (s.before > 0) {
                        const QVExcelPitchWord* figure = lines[m].words[static_cast<size_t>(s.before) - 1];
                        if (goesOnFrom(*figure, *b) && hasDigit(figure))
                            endingTheirWord[b] = figure;
                    }
                    size_t first = static_cast<size_t>(s.before);
                    while (first > 0 && lines[m].words[first]->left - lines[m].words[first - 1]->inkRight < kCellGapEm * em &&
                           !isCurrencyOnly(lines[m].words[first - 1]->text) && goesOnInLine(lines[m], first - 1, first))
                        --first;
                    if (first < static_cast<size_t>(s.before))
                        cellStartOf[b] = lines[m].words[first]->left;
                }
                // The common edges: where most of the words before the alley
                // end, and where most of those after it start (a heading wider
                // than its column may end or start elsewhere).
                std::vector<float> ends, startsAfter;
                for (const auto& [b, a] : telling) {
                    ends.push_back(b->inkRight);
                    startsAfter.push_back(a->left);
                }
                float endEdge = mostSharedValue(ends, tolerance);
                float startEdge = mostSharedValue(startsAfter, tolerance);
                // A single character on the other side (a "1" before "Samuel",
                // a unit after a figure) lines the words up by its one glyph,
                // unless its cell goes on ("2 317"); a percent sign ending its
                // figure ("79 %") stands where the figure does.
                for (const auto& [b, a] : telling) {
                    if (std::fabs(b->inkRight - endEdge) <= tolerance && (a->characters > 1 || goingOnAfter.count(a)))
                        endingAtIt.push_back({b, a});
                    if (std::fabs(a->left - startEdge) <= tolerance && (b->characters > 1 || endingTheirWord.count(b)))
                        startingAtIt.push_back({b, a});
                }
                // Words of one text on the other side on most of the lines line
                // the words up by themselves ("The major", "The minor"; "12 kg",
                // "5 kg"): such lines tell nothing, unless the words were drawn
                // apart on every line. Percent signs ending their
                // figures repeat with the column, not by chance; so does the
                // first word of cells set flush right after the alley ("+44"
                // opening phone numbers), which then starts wherever its cell's
                // width puts it.
                auto withoutRepeats = [&endingTheirWord, tolerance](
                                          const std::vector<std::pair<const QVExcelPitchWord*, const QVExcelPitchWord*>>& pairs,
                                          bool after) {
                    std::map<std::string_view, std::vector<float>> texts;
                    for (const auto& pair : pairs)
                        if (after || !endingTheirWord.count(pair.first))
                            texts[qv_trimmedText(after ? pair.second->text : pair.first->text)].push_back(pair.second->left);
                    const std::vector<float>* most = nullptr;
                    for (const auto& [text, starts] : texts)
                        if (!most || starts.size() > most->size())
                            most = &starts;
                    const bool drawnApart = std::all_of(pairs.begin(), pairs.end(),
                                                        [](const auto& pair) { return drawnApartFrom(*pair.first, *pair.second); });
                    const bool repeated = most && 2 * most->size() > pairs.size() && !(after && valuesApart(*most, tolerance) >= 2) &&
                                          !drawnApart;
                    return repeated ? std::vector<std::pair<const QVExcelPitchWord*, const QVExcelPitchWord*>>() : pairs;
                };
                // Such a word of one glyph starts where its figure's width
                // puts it: the figure shows where the cell starts, as the
                // first word of a cell going on into the word before the alley
                // does ("522)" of "($ 352 522)" is as wide on every line).
                for (const auto& [b, a] : withoutRepeats(endingAtIt, true)) {
                    const auto figure = endingTheirWord.find(b);
                    const auto cellStart = cellStartOf.find(b);
                    leftStarts.push_back(figure != endingTheirWord.end() && b->characters == 1 ? figure->second->left
                                         : cellStart != cellStartOf.end()                       ? cellStart->second
                                                                                                : b->left);
                    gapsAfterEnds.push_back(a->left - endEdge);
                }
                for (const auto& [b, a] : withoutRepeats(startingAtIt, false)) {
                    rightEnds.push_back(a->inkRight);
                    gapsBeforeStarts.push_back(startEdge - b->inkRight);
                }
                if (across < kLeastLinesAcross || static_cast<float>(across) < kAcrossShare * static_cast<float>(through.size()) ||
                    allMarks)
                    continue;
                const int32_t needed = std::max(kLeastAlignedLines, static_cast<int32_t>(std::ceil(kAlignedShare * static_cast<float>(across - goingOn))));
                // Figures set flush right whose widths differ, or text set flush
                // left whose words end apart, or a gap that changes: cells (two
                // lines at least show it: one may be a heading wider than its
                // column).
                auto changes = [tolerance](const std::vector<float>& values) {
                    return valuesApart(values, tolerance) >= 2;
                };
                // One text on most lines ("%" opening each comment of a
                // listing) lines up by itself; a percent sign ending its
                // figure ("9,9 %") stands where the figure ends.
                const auto mostlyOneText = [&](bool after) {
                    std::map<std::string_view, size_t> texts;
                    size_t most = 0;
                    for (const auto& pair : telling)
                        if (after || !endingTheirWord.count(pair.first))
                            most = std::max(most, ++texts[qv_trimmedText(after ? pair.second->text : pair.first->text)]);
                    return 2 * most > telling.size();
                };
                const bool placedApart = pitch > 0.0f && !telling.empty() &&
                                         std::all_of(telling.begin(), telling.end(), [&](const auto& pair) {
                                             return typewriterWord(pair.first) && typewriterWord(pair.second) &&
                                                    offPitch(pair.first, pair.second, pitch);
                                         }) &&
                                         !mostlyOneText(false) && !mostlyOneText(true);
                // Columns of one width each (years, phone numbers of one
                // pattern) line up at both edges whatever parts them, and their
                // digits a blank apart may read as one number: a heading on the
                // block's first lines whose words, of other widths than the
                // cells, end and start at those very edges shows them.
                bool headedEdges = false;
                const auto topmost = std::min_element(through.begin(), through.end(), [](const auto& x, const auto& y) {
                    const bool xs = x.second.before >= 0 && x.second.after >= 0, ys = y.second.before >= 0 && y.second.after >= 0;
                    return xs != ys ? xs : x.first < y.first;
                });
                if (topmost != through.end() && topmost->second.before >= 0 && topmost->second.after >= 0 &&
                    topmost->first < blockFirst + kHeadingLines &&
                    !goesOn(topmost->first, topmost->second)) {
                    const QVExcelPitchWord* hb = lines[topmost->first].words[static_cast<size_t>(topmost->second.before)];
                    const QVExcelPitchWord* ha = lines[topmost->first].words[static_cast<size_t>(topmost->second.after)];
                    int32_t rows = 0, aligned = 0;
                    for (const auto& [m, s] : through) {
                        if (m == topmost->first || s.before < 0 || s.after < 0)
                            continue;
                        ++rows;
                        const QVExcelPitchWord* b = lines[m].words[static_cast<size_t>(s.before)];
                        const QVExcelPitchWord* a = lines[m].words[static_cast<size_t>(s.after)];
                        aligned += std::fabs(b->inkRight - hb->inkRight) <= tolerance && std::fabs(a->left - ha->left) <= tolerance &&
                                   std::fabs(b->left - hb->left) > tolerance && std::fabs(a->inkRight - ha->inkRight) > tolerance;
                    }
                    headedEdges = (hasLetter(hb) || hasLetter(ha)) &&
                                  aligned >= std::max(kLeastAlignedLines,
                                                      static_cast<int32_t>(std::ceil(kAlignedShare * static_cast<float>(rows))));
                    if (headedEdges) {
                        endEdge = hb->inkRight;
                        startEdge = ha->left;
                    }
                }
                const bool endsShown = static_cast<int32_t>(leftStarts.size()) >= needed &&
                                       (changes(leftStarts) || changes(gapsAfterEnds));
                const bool startsShown = static_cast<int32_t>(rightEnds.size()) >= needed &&
                                         (changes(rightEnds) || changes(gapsBeforeStarts));
                // Words set flush right in a typewriter face, of widths that
                // differ, and the words after them placed clearly off the
                // pitch of its blanks: cells, though one text opens the cells
                // after them on most lines ("(2019)", "(9)" before "+44"
                // opening phone numbers of one width; set as one text flush
                // right, the "+44" would stand a whole blank after them).
                const auto endsShownOffPitch = [&]() {
                    std::vector<float> starts;
                    for (const auto& [b, a] : endingAtIt)
                        starts.push_back(b->left);
                    return pitch > 0.0f && static_cast<int32_t>(endingAtIt.size()) >= needed && changes(starts) &&
                           !mostlyOneText(false) && std::all_of(endingAtIt.begin(), endingAtIt.end(), [&](const auto& pair) {
                               return placedClearlyOffPitch(pair.first, pair.second, pitch);
                           });
                };
                // Where the page drew the telling lines' words apart so, they
                // are cells whatever their widths (years beside phone numbers,
                // each of one width, under headings as wide as they are); a
                // line showing no blank glyph tells neither way.
                const bool drawnApartThroughout = static_cast<int32_t>(drawnApartRows.size()) >= needed && !drawnTogether;
                const bool rightAligned = endsShown || (static_cast<int32_t>(leftStarts.size()) >= needed && placedApart) ||
                                          headedEdges || endsShownOffPitch() || drawnApartThroughout;
                const bool leftAligned = startsShown || (static_cast<int32_t>(rightEnds.size()) >= needed && placedApart) ||
                                         headedEdges || drawnApartThroughout;
                // A column of figures set flush right after cells set flush
                // left shows the alley between them by neither of its edges but
                // by the far ones, where the cells start and where the figures
                // end: the row of the widest name and the widest figure comes
                // as close as a word space ("High Street 61868.14") where the
                // other rows part already.
                std::vector<std::pair<size_t, Sides>> farCut;
                if (!rightAligned && !leftAligned) {
                    const float cellGap = kCellGapEm * em;
                    // The lines that tell, and where the cells around the alley
                    // may start and end: up to kMostFarCellWords words back and on.
                    std::vector<std::pair<size_t, Sides>> cells;
                    std::vector<float> cellStarts, cellEnds;
                    int32_t rows = 0, partedAlready = 0;
                    for (const auto& [m, s] : through) {
                        if (s.before < 0 || s.after < 0 || !lines[m].partedElsewhere)
                            continue;
                        const std::vector<const QVExcelPitchWord*>& words = lines[m].words;
                        const auto before = static_cast<size_t>(s.before), after = static_cast<size_t>(s.after);
                        ++rows;
                        partedAlready += words[after]->left - words[before]->inkRight >= cellGap;
                        if (goesOn(m, s))
                            continue;
                        cells.push_back({m, s});
                        for (size_t k = 0; k < kMostFarCellWords && k <= before; ++k)
                            cellStarts.push_back(words[before - k]->left);
                        for (size_t k = after; k < std::min(words.size(), after + kMostFarCellWords); ++k)
                            cellEnds.push_back(words[k]->inkRight);
                    }
                    const float cellStart = mostSharedValue(cellStarts, tolerance);
                    const float figureEnd = mostSharedValue(cellEnds, tolerance);
                    std::vector<float> figureStarts;
                    std::vector<std::pair<size_t, Sides>> atBoth;
                    for (const auto& [m, s] : cells) {
                        const std::vector<const QVExcelPitchWord*>& words = lines[m].words;
                        const auto before = static_cast<size_t>(s.before), after = static_cast<size_t>(s.after);
                        // The cells' words stand closer than cells do.
                        bool started = false;
                        for (size_t k = 0; k < kMostFarCellWords && k <= before && !started; ++k) {
                            started = std::fabs(words[before - k]->left - cellStart) <= tolerance;
                            if (before - k > 0 && words[before - k]->left - words[before - k - 1]->inkRight >= cellGap)
                                break;
                        }
                        size_t last = after;
                        while (last < std::min(words.size(), after + kMostFarCellWords) - 1 &&
                               !(std::fabs(words[last]->inkRight - figureEnd) <= tolerance) && !hasLetter(words[last]) &&
                               words[last + 1]->left - words[last]->inkRight < cellGap)
                            ++last;
                        const bool figure =
                            std::fabs(words[last]->inkRight - figureEnd) <= tolerance &&
                            std::none_of(words.begin() + static_cast<std::ptrdiff_t>(after),
                                         words.begin() + static_cast<std::ptrdiff_t>(last) + 1, hasLetter) &&
                            std::any_of(words[last]->text.begin(), words[last]->text.end(), [](char c) { return c >= '0' && c <= '9'; });
                        if (!started || !figure)
                            continue;
                        figureStarts.push_back(words[after]->left);
                        atBoth.push_back({m, s});
                    }
                    if (static_cast<int32_t>(atBoth.size()) >= needed && 2 * partedAlready > rows && changes(figureStarts))
                        farCut = atBoth;
                    // Cells set centred in their column ("−0,73" under
                    // "Actual" over "−25,02") show it by their middles where
                    // their widths differ, the cells on the other side by an
                    // edge or their middles too; most rows part there already.
                    if (farCut.empty() && 2 * partedAlready > rows) {
                        struct Extent {
                            float start, end;
                        };
                        // A cell: the word beside the alley and those that go
                        // on with it (words of a name, the groups of a
                        // figure), closer than cells stand.
                        const auto goesOnWith = [&](size_t m, size_t j) {
                            const std::vector<const QVExcelPitchWord*>& words = lines[m].words;
                            return words[j + 1]->left - words[j]->inkRight < cellGap &&
                                   ((lettersOnly(words[j]) && lettersOnly(words[j + 1])) || goesOnInLine(lines[m], j, j + 1));
                        };
                        const auto cellOf = [&](size_t m, size_t k, int step) {
                            const std::vector<const QVExcelPitchWord*>& words = lines[m].words;
                            size_t first = k, last = k;
                            for (size_t n = 1; n < kMostFarCellWords; ++n) {
                                if (step < 0 && first > 0 && goesOnWith(m, first - 1))
                                    --first;
                                else if (step > 0 && last + 1 < words.size() && goesOnWith(m, last))
                                    ++last;
                                else
                                    break;
                            }
                            return Extent{words[first]->left, words[last]->inkRight};
                        };
                        std::vector<Extent> sides[2];
                        for (const auto& [m, s] : cells) {
                            sides[0].push_back(cellOf(m, static_cast<size_t>(s.before), -1));
                            sides[1].push_back(cellOf(m, static_cast<size_t>(s.after), 1));
                        }
                        // Each side's edge: the start, the end or the middle
                        // that most of its cells share (a middle only where
                        // the widths of those cells differ); whether each cell
                        // keeps it.
                        bool centred = false;
                        std::vector<bool> keeps[2];
                        for (int side = 0; side < 2; ++side) {
                            const auto at = [](const Extent& e, int edge) {
                                return edge == 0 ? e.start : edge == 1 ? e.end : 0.5f * (e.start + e.end);
                            };
                            int bestEdge = -1;
                            size_t bestCount = 0;
                            std::vector<bool> bestKeeps(cells.size(), false);
                            for (int edge = 0; edge < 3; ++edge) {
                                std::vector<float> values, widths;
                                for (const Extent& e : sides[side])
                                    values.push_back(at(e, edge));
                                const float shared = mostSharedValue(values, tolerance);
                                std::vector<bool> kept;
                                for (const Extent& e : sides[side]) {
                                    kept.push_back(std::fabs(at(e, edge) - shared) <= tolerance);
                                    if (kept.back())
                                        widths.push_back(e.end - e.start);
                                }
                                const auto count = static_cast<size_t>(std::count(kept.begin(), kept.end(), true));
                                if ((edge < 2 || changes(widths)) && count > bestCount) {
                                    bestEdge = edge;
                                    bestCount = count;
                                    bestKeeps = kept;
                                }
                            }
                            centred = centred || bestEdge == 2;
                            keeps[side] = bestKeeps;
                        }
                        std::vector<std::pair<size_t, Sides>> atBothMiddles;
                        for (size_t c = 0; c < cells.size(); ++c)
                            if (keeps[0][c] && keeps[1][c])
                                atBothMiddles.push_back(cells[c]);
                        if (centred && static_cast<int32_t>(atBothMiddles.size()) >= needed)
                            farCut = atBothMiddles;
                    }
                }
                if (!rightAligned && !leftAligned && farCut.empty())
                    continue;
                // Names beside names starting at one edge line up by chance
                // where their first words are of one width ("New Quay", "East
                // Marsh", "Clay Pits"): such a column needs a heading word
                // starting at its edge on the heading line, the block's first
                // line parted as rows are (a title above it is not; a first
                // row's own second word heads nothing).
                if (leftAligned && !rightAligned && !telling.empty() &&
                    std::all_of(telling.begin(), telling.end(), [&](const auto& pair) {
                        return lettersOnly(pair.first) && lettersOnly(pair.second);
                    })) {
                    bool headed = false;
                    for (size_t m = blockFirst; m < std::min(blockEnd, blockFirst + kHeadingLines); ++m) {
                        if (!lines[m].partedElsewhere)
                            continue;
                        for (const QVExcelPitchWord* w : lines[m].words)
                            headed = headed || (hasLetter(w) && std::fabs(w->left - startEdge) <= tolerance);
                        break;
                    }
                    if (!headed)
                        continue;
                }
                // Nor do words of a typewriter face on one side (a listing's
                // code after its line numbers), unless the block is in one and
                // its cells stand placed apart.
                if (pitch == 0.0f && (inOneFixedPitch(inkAround) || (wordsBefore.size() >= kLeastPitchWords && inOneFixedPitch(wordsBefore)) ||
                    (wordsAfter.size() >= kLeastPitchWords && inOneFixedPitch(wordsAfter))))
                    continue;
                // The lines of other cells than digit groups that keep both
                // edges.
                const auto bothEdges = static_cast<int32_t>(std::count_if(telling.begin(), telling.end(), [&](const auto& pair) {
                    return std::fabs(pair.first->inkRight - endEdge) <= tolerance && std::fabs(pair.second->left - startEdge) <= tolerance;
                }));
                // Where most lines whose figure ends at the edge go on with no
                // digit group of it, a line whose figure ends there parts from
                // the figure after it too, though that reads as a group of it
                // (a crowded table's "253 102.6 %" under "Units" and "Share",
                // where the other rows read "2" | "79.4 %").
                const auto figureAt = [&](size_t m, int32_t k) {
                    return qv_excelIsFigureWord(qv_trimmedText(lines[m].words[static_cast<size_t>(k)]->text));
                };
                int32_t endingThere = 0, endingApart = 0;
                for (const auto& [m, s] : through) {
                    if (s.before < 0 || s.after < 0 || !figureAt(m, s.before))
                        continue;
                    const QVExcelPitchWord* b = lines[m].words[static_cast<size_t>(s.before)];
                    if (!(std::fabs(b->inkRight - endEdge) <= tolerance))
                        continue;
                    ++endingThere;
                    endingApart += !goesOn(m, s);
                }
                const bool endsPartApart = rightAligned && endingApart >= needed && 2 * endingApart > endingThere;
                // The lines that keep the common edge part there (or that the
                // far edges showed),
                cut = farCut;
                for (const auto& [m, s] : through)
                    if (farCut.empty() && s.before >= 0 && s.after >= 0) {
                        const QVExcelPitchWord* b = lines[m].words[static_cast<size_t>(s.before)];
                        const QVExcelPitchWord* a = lines[m].words[static_cast<size_t>(s.after)];
                        // Digit groups a blank apart go on as one figure
                        // unless they stand at both edges of columns that
                        // the other lines show ("$ 168" | "654").
                        const bool betweenColumns = rightAligned && leftAligned && (headedEdges || bothEdges >= needed) &&
                                                    std::fabs(b->inkRight - endEdge) <= tolerance &&
                                                    std::fabs(a->left - startEdge) <= tolerance;
                        // Where the rows were drawn apart so, a heading on the
                        // block's first lines drawn apart as they are parts
                        // with them ("Notes" | "Revenue").
                        const bool headingDrawnApart =
                            drawnApartThroughout && m < blockFirst + kHeadingLines && drawnApartWithNoBlank(*b, *a);
                        const bool apart = betweenColumns ||
                                           (endsPartApart && std::fabs(b->inkRight - endEdge) <= tolerance &&
                                            figureAt(m, s.before) && figureAt(m, s.after)) ||
                                           !goesOn(m, s) || headingDrawnApart;
                        if (apart && ((rightAligned && std::fabs(b->inkRight - endEdge) <= tolerance) ||
                                      (leftAligned && std::fabs(a->left - startEdge) <= tolerance) ||
                                      (drawnApartThroughout && (drawnApartRows.count(m) || headingDrawnApart))))
                            cut.push_back({m, s});
                    }
                // A heading over the rows may run its words together across
                // the alley ("Account Note Branch name Growth Built"): the rows
                // decide, and the heading parts over the columns they show.
                if (cut.size() > static_cast<size_t>(kLeastLinesAcross)) {
                    const auto top = std::min_element(cut.begin(), cut.end(),
                                                      [](const auto& a, const auto& b) { return a.first < b.first; });
                    const AlleyLine& line = lines[top->first];
                    if (lettersWordsInStretch(line, static_cast<size_t>(top->second.before), -1, em) > kMostLetterWordsAnywhere ||
                        lettersWordsInStretch(line, static_cast<size_t>(top->second.after), 1, em) > kMostLetterWordsAnywhere)
                        cut.erase(top);
                }
                // A whole number of blanks parts no columns of a typewriter
                // face by itself (a listing's aligned comments), unless figures
                // set flush right stand before words set flush left, both edges
                // shown by widths that differ ("98.32" | "(-21.80, -3.18)"
                // drawn cell by cell a blank apart) or the heading's, or
                // figures set any way stand before words whose widths and
                // heading show their edge (percentages centred, "79 %" | "New
                // Quay", under "Ratio Item").
                const auto figuresBefore = [&]() {
                    size_t figures = 0;
                    for (const auto& [m, s] : cut) {
                        const QVExcelPitchWord* b = lines[m].words[static_cast<size_t>(s.before)];
                        figures += qv_excelIsFigureWord(qv_trimmedText(b->text)) || endingTheirWord.count(b);
                    }
                    return 2 * figures > cut.size();
                };
                // A heading word after another starts where the words after
                // the alley do, on the block's first lines ("Ratio Item", "FY
                // 2021 (2019)"): each of letters alone, digits alone or a
                // bracketed year.
                const auto headingWord = [](const QVExcelPitchWord* w) {
                    const std::string_view text = qv_trimmedText(w->text);
                    const auto all = [&text](auto test) { return !text.empty() && std::all_of(text.begin(), text.end(), test); };
                    return all([](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }) ||
                           all([](char c) { return c >= '0' && c <= '9'; }) || isBracketedFigure(text);
                };
                const auto headedStart = [&]() {
                    for (size_t m = blockFirst; m < std::min(blockEnd, blockFirst + kHeadingLines); ++m)
                        for (size_t k = 1; k < lines[m].words.size(); ++k)
                            if (std::fabs(lines[m].words[k]->left - startEdge) <= tolerance && headingWord(lines[m].words[k]) &&
                                headingWord(lines[m].words[k - 1]))
                                return true;
                    return false;
                };
                // The words either side of a cut line, whether they stand a
                // cell's gap apart already, and whether the one after is a
                // figure.
                const auto beforeOf = [&](const std::pair<size_t, Sides>& c) {
                    return lines[c.first].words[static_cast<size_t>(c.second.before)];
                };
                const auto afterOf = [&](const std::pair<size_t, Sides>& c) {
                    return lines[c.first].words[static_cast<size_t>(c.second.after)];
                };
                const auto apartAlready = [&](const std::pair<size_t, Sides>& c) {
                    return afterOf(c)->left - beforeOf(c)->inkRight >= kCellGapEm * em;
                };
                const auto figureAfter = [&](const std::pair<size_t, Sides>& c) {
                    return qv_excelIsFigureWord(qv_trimmedText(afterOf(c)->text)) || opensADigitGroup(afterOf(c)->text);
                };
                // A heading's words stand where their columns' alignments put
                // them, on the pitch or off it ("Change" set flush right and
                // "Note" centred, a blank apart): the rows under it decide,
                // where enough of them are cut and its two words stand over
                // the cells either side on most of them.
                const auto top = std::min_element(cut.begin(), cut.end(),
                                                  [](const auto& a, const auto& b) { return a.first < b.first; });
                const auto over = [](const QVExcelPitchWord* x, const QVExcelPitchWord* y) {
                    return x->left < y->inkRight && y->left < x->inkRight;
                };
                bool headingOnTop = cut.size() > static_cast<size_t>(needed) && top != cut.end() &&
                                    top->first < blockFirst + kHeadingLines && lettersOnly(beforeOf(*top)) &&
                                    lettersOnly(afterOf(*top));
                if (headingOnTop) {
                    const auto under = static_cast<int32_t>(std::count_if(cut.begin(), cut.end(), [&](const std::pair<size_t, Sides>& c) {
                        return &c != &*top && over(beforeOf(c), beforeOf(*top)) && over(afterOf(c), afterOf(*top));
                    }));
                    headingOnTop = under >= kLeastAlignedLines && 2 * static_cast<size_t>(under) > cut.size() - 1;
                }
                // Nor do figures after cells set flush right, where every line
                // the cut parts has a figure there and the figures start apart
                // (set flush right or centred in their column: "East Marsh" |
                // "(29 938,90)" in Calc's typewriter face); the heading over
                // them may be words ("Note Orders" over "(4)" | "572").
                const auto figuresAfterApart = [&]() {
                    std::vector<float> figureStarts;
                    for (const auto& c : cut) {
                        if (!apartAlready(c) && !figureAfter(c) && !(headingOnTop && &c == &*top))
                            return false;
                        figureStarts.push_back(afterOf(c)->left);
                    }
                    return changes(figureStarts);
                };
                // Nor do figures set flush left after names: every line the
                // cut parts has a word of letters before it and a figure
                // after ("Kings Cross" | "313.138,60" in Writer's typewriter
                // face, a blank apart).
                const auto figuresAfterNames = [&]() {
                    return std::all_of(cut.begin(), cut.end(), [&](const std::pair<size_t, Sides>& c) {
                        return apartAlready(c) || (lettersOnly(beforeOf(c)) && figureAfter(c));
                    });
                };
                // A currency the page drew in its figure's text, a blank
                // glyph after it, and the next cell a text of its own: the
                // page draws its blanks, so the texts it drew apart stand
                // apart on every line, whatever the blanks ("-331,16 £", then
                // "2020"; "-", then "1994").
                const auto currencyEndingItsText = [&](const std::pair<size_t, Sides>& c) {
                    return c.second.before > 0 &&
                           closesItsFiguresText(*lines[c.first].words[static_cast<size_t>(c.second.before) - 1], *beforeOf(c)) &&
                           drawnAfterItsText(*beforeOf(c), *afterOf(c));
                };
                // Where the lines whose words stand a cell's gap apart are
                // spaced by whole blanks, the others must be placed clearly off
                // them: the pitch, measured by the words' ink, may be off by as
                // much as a blank in ten, and a wide gap's count of blanks with it.
                const auto placedOffPitch = [&]() {
                    const auto row = [&](const std::pair<size_t, Sides>& c) { return !headingOnTop || &c != &*top; };
                    const bool narrowClearlyOff = std::all_of(cut.begin(), cut.end(), [&](const std::pair<size_t, Sides>& c) {
                        return !row(c) || apartAlready(c) || offPitch(beforeOf(c), afterOf(c), pitch, kClearlyOffPitchShare);
                    });
                    const bool currenciesApart =
                        std::any_of(cut.begin(), cut.end(), currencyEndingItsText) &&
                        std::all_of(cut.begin(), cut.end(), [&](const std::pair<size_t, Sides>& c) {
                            return apartAlready(c) || drawnAfterItsText(*beforeOf(c), *afterOf(c));
                        });
                    return currenciesApart || std::all_of(cut.begin(), cut.end(), [&](const std::pair<size_t, Sides>& c) {
                               return !row(c) || (narrowClearlyOff && apartAlready(c)) || offPitch(beforeOf(c), afterOf(c), pitch);
                           });
                };
                const auto edgesShown = [&]() {
                    return (startsShown && headedStart()) || (endsShown && (startsShown || headedEdges));
                };
                // Nor do cells set flush right before cells set flush left
                // under a heading on the block's first line, where every line
                // the cut parts keeps both edges, the widths on both sides
                // differing ("Rectory" | "Orchard", "Zulu" | "Lodge" under
                // "Branch name" | "Name"): a listing's columns line up on one
                // side at most, and words of its comments that line up by
                // chance head nothing.
                const auto bothEdgesOnEveryLine = [&]() {
                    return endsShown && startsShown && headingOnTop && static_cast<int32_t>(cut.size()) >= needed &&
                           std::all_of(cut.begin(), cut.end(), [&](const std::pair<size_t, Sides>& c) {
                               return std::fabs(beforeOf(c)->inkRight - endEdge) <= tolerance &&
                                      std::fabs(afterOf(c)->left - startEdge) <= tolerance;
                           });
                };
                if (pitch > 0.0f && !drawnApartThroughout && !placedOffPitch() && !(edgesShown() && figuresBefore()) &&
                    !(endsShown && figuresAfterApart()) && !(startsShown && figuresAfterNames()) && !bothEdgesOnEveryLine())
                    continue;
                if (!cellsOfATable(lines, cut, em, starts)) {
                    judgeAgain = true;
                    continue;
                }
                for (const auto& [m, s] : cut) {
                    // Words of two runs a gap wider than a word space apart
                    // stand apart already.
                    const QVExcelPitchWord* b = lines[m].words[static_cast<size_t>(s.before)];
                    const QVExcelPitchWord* a = lines[m].words[static_cast<size_t>(s.after)];
                    if (a->left - b->inkRight >= kCellGapEm * em && a->run != b->run)
                        continue;
                    starts.insert({a->run, a->breakIndex});
                    // A heading word the rows drawn apart part from the one
                    // before it heads its column ("Account" | "Opened").
                    if (headings && drawnApartThroughout && m == top->first && m < blockFirst + kHeadingLines &&
                        lettersOnly(b) && lettersOnly(a) && !opensLowerCase(a->text))
                        headings->insert({a->run, a->breakIndex});
                    // A row parted here is a row of cells, though no gap of it
                    // is wide (a crowded row: "Granary 119.29%-" before "+44
                    // 21 5333 9690"): its other alleys tell as the rows' do.
                    lines[m].partedElsewhere = true;
                }
            }
        }
    };
    judgeAlleys();
    if (judgeAgain && !starts.empty()) {
        judgeAgain = false;
        judgeAlleys();
    }
    partHeadingsOverColumns(lines, blockOf, tableBlock, typewriterPitch, starts, headings);
    return starts;
}

} // namespace qv
