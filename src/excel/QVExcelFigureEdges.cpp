#include "excel/QVExcelFigureEdges.h"

#include "excel/QVExcelRun.h"
#include "foundation/QVArray.h"
#include "foundation/QVCString.h"
#include "foundation/QVString.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace qv {

namespace {

using Runs = std::vector<QVExcelRunText*>;

// The minus sign of typesetting, U+2212.
constexpr std::string_view kTrueMinusSign = "\xE2\x88\x92";
// A run starting this far (points) left of another's end still follows it
// (the ink of touching glyphs overlaps).
constexpr float kTouchingGap = 1.0f;
// A currency text this share of the font size or more after the word before
// it stands apart from it: a blank is narrower.
constexpr double kSignApartEm = 0.5;
// A gap narrower than this share of the font size is a kern, no blank.
constexpr double kBlankInTextEm = 0.1;
// A blank of a fixed-pitch face, and a little more.
constexpr double kFixedPitchBlankEm = 0.65;
// Sign edges within this share of the font size line up; a zero's dash or
// currency ends up to this share before its column's figures (the room of
// padded digits: "$ … -" prints "-" two digits from the cell's end).
constexpr double kSameEdgeEm = 0.5;
constexpr double kZeroPaddingEm = 2.0;
// Runs whose middles lie this share of the font size apart stand on other
// lines; a sign's column mates stand within this share of it, a few rows
// (two copies of a table of characters one above the other are none).
constexpr double kOtherLineEm = 0.5;
constexpr double kColumnMateReachEm = 6.0;
// A "|" this share of the font size or more from a figure stands apart from
// it: a rule read as text, not a bar set between digits ("[100|101]").
constexpr double kRuleApartEm = 0.2;
// The cells a rule parts on a line beside it stand at least this share of
// the font size apart: a gap between columns, wider than the word spaces
// of a line of prose (which a thin bar can fall into on the lines above
// and below alike).
constexpr double kRuledGapEm = 1.5;

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

std::string_view textOf(const QVExcelRunText* run)
{
    return run->text && run->text->bytes ? std::string_view(run->text->bytes, static_cast<size_t>(run->text->length))
                                         : std::string_view();
}

// The bytes of a minus sign that the text starts with: a hyphen-minus or
// U+2212; 0 when it starts otherwise.
size_t minusSignAt(std::string_view s)
{
    if (!s.empty() && s.front() == '-')
        return 1;
    return s.substr(0, kTrueMinusSign.size()) == kTrueMinusSign ? kTrueMinusSign.size() : 0;
}

size_t currencyAt(std::string_view s)
{
    return qv_currencyTextLengthAt(s.data(), s.size());
}

// What a run holding only an accounting figure's sign shows.
enum class Sign { None, Minus, Currency, SignedCurrency };

Sign signOf(std::string_view word)
{
    word = trimmed(word);
    const size_t minus = minusSignAt(word);
    const std::string_view rest = trimmed(word.substr(minus));
    if (rest.empty())
        return minus > 0 ? Sign::Minus : Sign::None;
    if (currencyAt(rest) != rest.size())
        return Sign::None;
    return minus > 0 ? Sign::SignedCurrency : Sign::Currency;
}

bool holdsCurrency(std::string_view word)
{
    for (size_t i = 0; i < word.size(); ++i)
        if (currencyAt(word.substr(i)) > 0)
            return true;
    return false;
}

// A figure without a currency text.
bool isBareFigure(std::string_view word)
{
    return qv_excelIsFigureWord(word) && !holdsCurrency(word);
}

// A figure whose currency text follows its digits ("120,75 €").
bool carriesCurrencyAfter(std::string_view word)
{
    word = trimmed(word);
    const size_t n = qv_currencyTextLengthBefore(word.data(), word.size());
    return n > 0 && isBareFigure(word.substr(0, word.size() - n));
}

bool isDash(std::string_view word)
{
    word = trimmed(word);
    return !word.empty() && minusSignAt(word) == word.size();
}

// Two runs stand on one line where the middle of the flatter one lies
// between the top and the bottom of the other (recognised words' boxes hold
// only their ink: a dash's is flat, at half the digits' height).
bool onOneLine(const QVExcelRunText* a, const QVExcelRunText* b)
{
    const bool aFlatter = a->bottom() - a->top() <= b->bottom() - b->top();
    const QVExcelRunText* flat = aFlatter ? a : b;
    const QVExcelRunText* tall = aFlatter ? b : a;
    const float middle = 0.5f * (flat->top() + flat->bottom());
    return middle > tall->top() && middle < tall->bottom();
}

// The run that follows `run` on its line: the nearest one starting at or
// after its end, or null; `skip` says which runs are gone.
template <typename Skip>
QVExcelRunText* nextOnTheLine(const Runs& runs, const QVExcelRunText* run, Skip skip)
{
    QVExcelRunText* next = nullptr;
    for (QVExcelRunText* r : runs)
        if (r != run && !skip(r) && r->left() >= run->right() - kTouchingGap && onOneLine(run, r) &&
            (!next || r->left() < next->left()))
            next = r;
    return next;
}

// The run that `run` follows on its line: the nearest one ending at or
// before its start, or null.
QVExcelRunText* previousOnTheLine(const Runs& runs, const QVExcelRunText* run)
{
    QVExcelRunText* previous = nullptr;
    for (QVExcelRunText* r : runs)
        if (r != run && r->right() <= run->left() + kTouchingGap && onOneLine(run, r) &&
            (!previous || r->right() > previous->right()))
            previous = r;
    return previous;
}

// Word n of a run: from where break n - 1 resumes to break n.
std::string_view wordOf(const QVExcelRunText* run, size_t n)
{
    const int32_t length = run->text->length;
    const int32_t from = n == 0 ? 0 : std::clamp(run->wordBreaks[n - 1].resume, 0, length);
    const int32_t to = n < run->wordBreaks.size() ? std::clamp(run->wordBreaks[n].offset, from, length) : length;
    return std::string_view(run->text->bytes + from, static_cast<size_t>(to - from));
}

// Cuts each run at the given word breaks (in any order); the pieces follow
// their run in `runs`.
void cutAtBreaks(QVArray* array, std::map<QVExcelRunText*, std::set<size_t>>& cuts)
{
    if (cuts.empty())
        return;
    Runs all;
    std::vector<QVExcelRunText*> made;
    for (QVExcelRunText* run : qv_excelRunsOf(array)) {
        all.push_back(run);
        auto found = cuts.find(run);
        if (found == cuts.end())
            continue;
        // From the last break back, so that the earlier ones keep their
        // places.
        Runs pieces;
        for (auto k = found->second.rbegin(); k != found->second.rend(); ++k) {
            QVExcelRunText* piece = run->splitAtWordBreak(*k);
            pieces.insert(pieces.begin(), piece);
            made.push_back(piece);
        }
        all.insert(all.end(), pieces.begin(), pieces.end());
    }
    qv_excelRefillRuns(array, all);
    for (QVExcelRunText* piece : made)
        piece->release();
}

bool isRule(std::string_view word)
{
    return trimmed(word) == "|";
}

// The words of a run, each with its ink's left and right edge (the run's
// edges at its ends, the blanks' edges between).
template <typename Visit>
void forEachWordOf(const QVExcelRunText* run, Visit visit)
{
    const size_t breaks = run->wordBreaks.size();
    for (size_t k = 0; k <= breaks; ++k)
        visit(wordOf(run, k), k == 0 ? run->left() : run->wordBreaks[k - 1].rightX,
              k == breaks ? run->right() : run->wordBreaks[k].leftX);
}

// A "|" read from a scan is a rule where the scan's rule runs through a
// table's rows: the nearest line above the bar and the nearest below it,
// each looked for near the bar, leave its place free of words, and one of
// them at least has words on both sides of it (the cells the rule parts), a
// column gap apart or with a "|" of its own between them (the rule read on
// that line too). A "|" printed in prose ("307 | ppmtogif") has words of
// the lines around it over its place, a word space around it, or no line
// beside it reaching past it.
bool runsThroughRows(const Runs& runs, float left, float right, float middle, double em)
{
    const auto near = [&](const QVExcelRunText* r) {
        return r->right() > left - kColumnMateReachEm * em && r->left() < right + kColumnMateReachEm * em;
    };
    const auto middleOf = [](const QVExcelRunText* r) { return 0.5f * (r->top() + r->bottom()); };
    bool parts = false;
    for (const float side : {-1.0f, 1.0f}) {
        // The nearest line on this side: the run nearest the bar's height.
        std::optional<float> line;
        for (const QVExcelRunText* r : runs) {
            const double away = side * (middleOf(r) - middle);
            if (near(r) && !isRule(textOf(r)) && away > kOtherLineEm * em && away < kColumnMateReachEm * em &&
                (!line || away < side * (*line - middle)))
                line = middleOf(r);
        }
        if (!line)
            continue;
        bool before = false, after = false, over = false;
        float lastBefore = left, firstAfter = right;
        // The line holds a "|" of its own at the bar's place: the rule read
        // there too.
        bool ruleAlong = false;
        for (const QVExcelRunText* r : runs) {
            if (!near(r) || std::fabs(middleOf(r) - *line) > kOtherLineEm * em)
                continue;
            forEachWordOf(r, [&](std::string_view word, float wordLeft, float wordRight) {
                if (isRule(word)) {
                    ruleAlong = ruleAlong || (wordRight > left - kRuleApartEm * em && wordLeft < right + kRuleApartEm * em);
                    return;
                }
                if (trimmed(word).empty())
                    return;
                if (wordRight <= left)
                    lastBefore = before ? std::max(lastBefore, wordRight) : wordRight;
                if (wordLeft >= right)
                    firstAfter = after ? std::min(firstAfter, wordLeft) : wordLeft;
                before = before || wordRight <= left;
                after = after || wordLeft >= right;
                over = over || (wordRight > left && wordLeft < right);
            });
        }
        if (over)
            return false;
        parts = parts || (before && after && (ruleAlong || firstAfter - lastBefore >= kRuledGapEm * em));
    }
    return parts;
}

bool isCurrencySign(std::string_view word)
{
    const Sign sign = signOf(word);
    return sign == Sign::Currency || sign == Sign::SignedCurrency;
}

// The currency text of a sign ("$" of "-$").
std::string_view currencyOf(std::string_view sign)
{
    sign = trimmed(sign);
    return trimmed(sign.substr(minusSignAt(sign)));
}

// Digits alone: a figure with no grouping, fraction, sign or parentheses
// (a code in a table of characters as readily as an amount).
bool isPlainInteger(std::string_view word)
{
    word = trimmed(word);
    return !word.empty() && word.find_first_not_of("0123456789") == std::string_view::npos;
}

// A whole number in parentheses alone: a note's number ("(12)", "(2019)").
bool isNoteInParentheses(std::string_view word)
{
    word = trimmed(word);
    return word.size() > 2 && word.front() == '(' && word.back() == ')' &&
           isPlainInteger(word.substr(1, word.size() - 2));
}

// A currency sign of a line, standing alone or as the last word of a run.
struct SignPlace {
    std::string_view currency;
    float left;
    float middle;
};

std::vector<SignPlace> signPlacesOf(const Runs& runs)
{
    std::vector<SignPlace> places;
    for (const QVExcelRunText* run : runs) {
        const size_t last = run->wordBreaks.size();
        const std::string_view word = last == 0 ? textOf(run) : wordOf(run, last);
        if (isCurrencySign(word))
            places.push_back({currencyOf(word), last == 0 ? run->left() : run->wordBreaks.back().rightX,
                              0.5f * (run->top() + run->bottom())});
    }
    return places;
}

// Where a sign opens the figure after it on its line, and what speaks for
// it beyond its text: a sign before a figure is an accounting format's, but
// a currency before digits alone may be a character beside its code in a
// table of characters ("$" | "36"): it takes a sign of its currency at the
// same left edge on a nearby line (a column of such signs). A zero's dash
// (after a currency) or currency (after a dash) ends where the column's
// figures end, up to the padding of the figures' digits.
bool opensTheFigure(std::string_view sign, float signLeft, const QVExcelRunText* line,
                    const QVExcelRunText* figure, const Runs& runs, const std::vector<SignPlace>& places)
{
    const Sign kind = signOf(sign);
    const std::string_view shown = textOf(figure);
    const double em = std::max(line->property->fontSize, figure->property->fontSize);
    // A fixed-pitch frame's columns tell where each figure's cell starts: a
    // currency standing left of it ends the column before ("2.47 $", then
    // "1.01" past an empty column).
    if (kind == Sign::Currency && !std::isnan(figure->columnLeft) &&
        signLeft < figure->columnLeft - kSameEdgeEm * em)
        return false;
    // A currency set close after a figure is that figure's ("0.50 £", a
    // "€" of another face after "-610.27"): it opens no note's number in
    // parentheses after it ("(12)"), nor a figure standing further from it
    // (the next column's "51" past an empty cell), nor anything where it
    // touches the figure (the minus after "22,08€-" is no zero's dash).
    if (kind == Sign::Currency) {
        const QVExcelRunText* previous = previousOnTheLine(runs, line);
        const float before = previous ? signLeft - previous->inkRight() : 0.0f;
        // A sign of a run of its own (a face of its own, as TeX sets "€"),
        // not one floated left in the next cell after a figure's blank.
        const bool standsAlone = line->wordBreaks.empty() && previous &&
                                 !QVExcelRunTextProperty::isEqualToProperty(previous->property, line->property);
        if (previous && qv_excelIsFigureWord(wordOf(previous, previous->wordBreaks.size())) &&
            before < kSignApartEm * em &&
            (isNoteInParentheses(shown) || before < kBlankInTextEm * em ||
             (standsAlone && figure->left() - line->right() > before)))
            return false;
    }
    const float middle = 0.5f * (line->top() + line->bottom());
    const auto elsewhere = [&](float y) { return std::fabs(y - middle) > kOtherLineEm * em; };
    // A run of another line that ends where the zero does and is a figure
    // (with its currency after it, for a currency after a dash).
    const auto endsWithTheColumnsFigures = [&](bool currencyAfter) {
        for (const QVExcelRunText* r : runs)
            if (elsewhere(0.5f * (r->top() + r->bottom())) && r->right() >= figure->right() - kZeroPaddingEm * em &&
                r->right() <= figure->right() + kSameEdgeEm * em &&
                (currencyAfter ? carriesCurrencyAfter(textOf(r)) : qv_excelIsFigureWord(textOf(r))))
                return true;
        return false;
    };
    if (kind == Sign::Minus) {
        // A minus touching a figure its currency opens signs it ("-" set
        // larger than "£13,71").
        if (figure->left() - line->inkRight() < kBlankInTextEm * em && currencyAt(trimmed(shown)) > 0 &&
            qv_excelIsFigureWord(shown))
            return true;
        if (carriesCurrencyAfter(shown)) {
            // A dash under the last digits of the figures of other lines,
            // ending where they end, is its column's zero, not the sign of
            // the next column's figure ("-" | "75,59€").
            // So is a dash starting where they start, in a column set flush
            // left, where they end short of the figure after the dash ("-"
            // under "14.34", then "3272.80 €" of the next column).
            for (const QVExcelRunText* r : runs)
                if (elsewhere(0.5f * (r->top() + r->bottom())) &&
                    std::fabs(0.5f * (r->top() + r->bottom()) - middle) < kColumnMateReachEm * em &&
                    ((r->right() > line->left() && r->right() >= line->right() - kSameEdgeEm * em &&
                      r->right() <= line->right() + kZeroPaddingEm * em) ||
                     (std::fabs(r->left() - line->left()) < kSameEdgeEm * em && r->right() < figure->left())) &&
                    qv_excelIsFigureWord(textOf(r)))
                    return false;
            return true;
        }
        return signOf(shown) == Sign::Currency && endsWithTheColumnsFigures(true);
    }
    if (kind != Sign::Currency && kind != Sign::SignedCurrency)
        return false;
    if (kind == Sign::Currency && isDash(shown))
        return endsWithTheColumnsFigures(false);
    // An accounting sign opens a figure whose minus trails it too ("$" |
    // "16.73-").
    if (!isBareFigure(shown) && !isBareFigure(qv_excelWithoutTrailingMinus(shown)))
        return false;
    if (kind == Sign::SignedCurrency || !isPlainInteger(shown))
        return true;
    const std::string_view currency = currencyOf(sign);
    for (const SignPlace& place : places)
        if (place.currency == currency && elsewhere(place.middle) &&
            std::fabs(place.middle - middle) < kColumnMateReachEm * em &&
            std::fabs(place.left - signLeft) < kSameEdgeEm * em)
            return true;
    return false;
}

// One round of cutting a run's last word, a currency text, from the words
// before it where it opens the figure that follows on the line; whether
// any run was cut.
bool cutCurrenciesOpeningTheNextFigure(QVArray* runs)
{
    const Runs all = qv_excelRunsOf(runs);
    const std::vector<SignPlace> places = signPlacesOf(all);
    std::map<QVExcelRunText*, std::set<size_t>> cuts;
    const auto none = [](const QVExcelRunText*) { return false; };
    for (QVExcelRunText* run : all) {
        const size_t last = run->wordBreaks.size();
        if (last == 0 || !isCurrencySign(wordOf(run, last)))
            continue;
        const QVExcelRunText* next = nextOnTheLine(all, run, none);
        if (!next || !opensTheFigure(wordOf(run, last), run->wordBreaks.back().rightX, run, next, all, places))
            continue;
        // A currency after a figure is that figure's ("0.50 £"), not the
        // opening of a note's number in parentheses after it ("(12)").
        if (qv_excelIsFigureWord(wordOf(run, last - 1)) && isNoteInParentheses(textOf(next)))
            continue;
        const QVExcelRunText::WordBreak& before = run->wordBreaks.back();
        // In a fixed-pitch face a blank is wider: one blank after a figure
        // still ends it ("6 $ +44 24" in a frame).
        const double apartEm = run->isFixedPitchFace ? kFixedPitchBlankEm : kSignApartEm;
        const bool apart = before.rightX - before.leftX >= apartEm * run->property->fontSize;
        const QVExcelRunText* previous = previousOnTheLine(all, run);
        const bool currencyBefore =
            last == 1 && isBareFigure(wordOf(run, 0)) && previous && isCurrencySign(textOf(previous));
        if (apart || currencyBefore)
            cuts[run].insert(last - 1);
    }
    cutAtBreaks(runs, cuts);
    return !cuts.empty();
}

// Digits alone, one to three of them: the first group of a figure grouped
// by blanks ("8" of "8 313.24").
bool isLeadingDigitGroup(std::string_view word)
{
    word = trimmed(word);
    return !word.empty() && word.size() <= 3 && isPlainInteger(word);
}

// Three digits, then nothing, a blank or a decimal mark and digits: a
// group of thousands after the first ("313.24", "853", "058,46").
bool isThousandsGroup(std::string_view word)
{
    word = trimmed(word);
    if (word.size() < 3 || !isPlainInteger(word.substr(0, 3)))
        return false;
    const std::string_view rest = word.substr(3);
    return rest.empty() || ((rest.front() == '.' || rest.front() == ',') && rest.size() > 1 &&
                            isPlainInteger(rest.substr(1)));
}

// A minus sign that opens a run a word gap before the rest of it, ending
// where a figure of another line of its column ends, is that column's zero
// (Calc's "-" for an empty amount): the run is cut after it, so that it
// signs neither the currency nor the figure of the next column ("- £" |
// "28.166,91", "- 31927,02").
void cutZeroDashesFromTheNextColumn(QVArray* runs)
{
    const Runs all = qv_excelRunsOf(runs);
    std::map<QVExcelRunText*, std::set<size_t>> cuts;
    for (QVExcelRunText* run : all) {
        if (run->wordBreaks.empty() || signOf(wordOf(run, 0)) != Sign::Minus)
            continue;
        const float dashRight = run->wordBreaks[0].leftX;
        const double em = run->property->fontSize;
        const float middle = 0.5f * (run->top() + run->bottom());
        bool column = false;
        for (const QVExcelRunText* r : all) {
            const float away = std::fabs(0.5f * (r->top() + r->bottom()) - middle);
            if (column || r == run || away <= kOtherLineEm * em || away >= kColumnMateReachEm * em)
                continue;
            // A figure's currency a blank after its digits ends the figure
            // ("-331,16 £", the currency a run of its own or not).
            const QVExcelRunText* previous = previousOnTheLine(all, r);
            bool afterAFigure = previous && r->left() - previous->inkRight() < kFixedPitchBlankEm * em &&
                                qv_excelIsFigureWord(wordOf(previous, previous->wordBreaks.size()));
            forEachWordOf(r, [&](std::string_view word, float wordLeft, float wordRight) {
                const bool figure = qv_excelIsFigureWord(word);
                column = column || (std::fabs(wordRight - dashRight) < kBlankInTextEm * em && wordLeft < dashRight &&
                                    (figure || (afterAFigure && isCurrencySign(word))));
                afterAFigure = figure;
            });
        }
        if (column)
            cuts[run].insert(0);
    }
    cutAtBreaks(runs, cuts);
}

// Gives a run joined from `first` to `last` their extent: from the left of
// `first` to the right of `last`, from the highest top of `members` to
// their lowest bottom, on `baseline`; its trailing blanks are those of
// `last`.
void spanJoinedRun(QVExcelRunText* joined, const QVExcelRunText* first, const QVExcelRunText* last,
                   std::initializer_list<const QVExcelRunText*> members, float baseline)
{
    joined->textBox = first->textBox;
    float top = first->top(), bottom = first->bottom();
    for (const QVExcelRunText* m : members) {
        top = std::min(top, m->top());
        bottom = std::max(bottom, m->bottom());
    }
    joined->setTop(top);
    joined->setBaseline(baseline);
    joined->setBottom(bottom);
    joined->setRight(last->right());
    joined->textBox.frame.size.width = last->right() - first->left();
    joined->width = last->right() - first->left();
    joined->hasTrailingBlanks = last->hasTrailingBlanks;
    joined->trailingBlanksLeft = last->trailingBlanksLeft;
}

// A minus sign or an opening parenthesis touching the currency sign after
// it, where that sign opens the figure after it, signs the figure: a minus
// makes one signed currency ("−" set larger than its figure, then "$" |
// "494.91", as if printed "−$"), and a parenthesis takes the currency and
// the figure that closes it ("(" | "€" of a symbol face | "17,35)").
void joinSignsToTheirCurrency(QVArray* runs)
{
    const Runs all = qv_excelRunsOf(runs);
    const std::vector<SignPlace> places = signPlacesOf(all);
    const auto none = [](const QVExcelRunText*) { return false; };
    std::set<const QVExcelRunText*> taken;
    std::map<const QVExcelRunText*, QVExcelRunText*> joinedAt;
    for (QVExcelRunText* run : all) {
        const bool opening = trimmed(textOf(run)) == "(";
        if (taken.count(run) || (!opening && signOf(textOf(run)) != Sign::Minus))
            continue;
        QVExcelRunText* currency = nextOnTheLine(all, run, none);
        if (!currency || taken.count(currency) || signOf(textOf(currency)) != Sign::Currency)
            continue;
        const double em = std::min(run->property->fontSize, currency->property->fontSize);
        if (currency->left() - run->inkRight() >= kBlankInTextEm * em)
            continue;
        QVExcelRunText* figure = nextOnTheLine(all, currency, none);
        if (!figure || taken.count(figure) ||
            !opensTheFigure(textOf(currency), currency->left(), currency, figure, all, places))
            continue;
        const std::string_view closed = trimmed(textOf(figure));
        if (opening && (closed.empty() || closed.back() != ')' || figure->left() - currency->inkRight() >= kSignApartEm * em))
            continue;
        QVExcelRunText* last = opening ? figure : currency;
        QVExcelRunText* joined = run->copy();
        joined->appendTextOf(currency);
        if (opening)
            joined->appendTextOf(figure);
        spanJoinedRun(joined, run, last, {run, currency, last},
                      std::max({run->baseline(), currency->baseline(), last->baseline()}));
        taken.insert(run);
        taken.insert(currency);
        taken.insert(last);
        joinedAt[run] = joined;
    }
    qv_excelPutJoinedRunsInPlace(runs, all, joinedAt, taken);
}

} // namespace

std::string_view qv_excelWithoutTrailingMinus(std::string_view word)
{
    word = trimmed(word);
    if (!word.empty() && word.back() == '-')
        word.remove_suffix(1);
    else if (word.size() > kTrueMinusSign.size() && word.substr(word.size() - kTrueMinusSign.size()) == kTrueMinusSign)
        word.remove_suffix(kTrueMinusSign.size());
    return word;
}

bool qv_excelIsFigureWord(std::string_view word)
{
    word = trimmed(word);
    // A word without a digit is none (most words of a page).
    if (std::none_of(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    // Signs, parentheses and currency texts before the digits,
    for (;;) {
        const size_t n = !word.empty() && (word.front() == '(' || word.front() == '+') ? 1
                                                                                     : std::max(minusSignAt(word),
                                                                                                currencyAt(word));
        if (n == 0)
            break;
        word = trimmed(word.substr(n));
    }
    // parentheses, a percent sign and currency texts after them,
    for (;;) {
        size_t n = !word.empty() && (word.back() == ')' || word.back() == '%') ? 1 : 0;
        if (n == 0)
            n = qv_currencyTextLengthBefore(word.data(), word.size());
        if (n == 0)
            break;
        word = trimmed(word.substr(0, word.size() - n));
    }
    // and digits between, grouped and with a fraction: from a digit (or the
    // point of a bare fraction) to a digit.
    if (word.empty() || !(word.back() >= '0' && word.back() <= '9') ||
        !((word.front() >= '0' && word.front() <= '9') || word.front() == '.' || word.front() == ','))
        return false;
    return word.find_first_not_of("0123456789.,' ") == std::string_view::npos;
}

void qv_excelJoinAccountingSigns(QVArray* runs)
{
    // A currency text that ends a run opens the figure that follows it on
    // the line where it stands apart from the word before it ("1,234.50 £"
    // | "99.00", "20.75 £" | "-" and "Opening $" | "1,000.00", as
    // recognition joins a floated sign to the words before it), or where a
    // currency before the run's figure is that figure's ("-£" | "45.00 £"
    // | "2.50"): the run is cut before it. A figure's own currency follows
    // its digits within a blank ("45,00 €"). A cut can free the figure a
    // run before it opens: the cuts go on until none is left.
    cutZeroDashesFromTheNextColumn(runs);
    for (bool cut = true; cut;)
        cut = cutCurrenciesOpeningTheNextFigure(runs);
    joinSignsToTheirCurrency(runs);

    const Runs all = qv_excelRunsOf(runs);
    const std::vector<SignPlace> places = signPlacesOf(all);
    std::set<const QVExcelRunText*> taken;
    std::map<const QVExcelRunText*, QVExcelRunText*> joinedAt;
    const auto isTaken = [&taken](const QVExcelRunText* r) { return taken.count(r) > 0; };
    for (QVExcelRunText* run : all) {
        if (isTaken(run))
            continue;
        const Sign sign = signOf(textOf(run));
        if (sign == Sign::None)
            continue;
        QVExcelRunText* figure = nextOnTheLine(all, run, isTaken);
        if (!figure || !opensTheFigure(textOf(run), run->left(), run, figure, all, places))
            continue;
        QVExcelRunText* joined = run->copy();
        // The sign and the figure stand apart as printed: a blank between
        // them in the cell's text (a fill in its format).
        // A minus touching its figure stays as close to it.
        const bool touching = signOf(textOf(run)) == Sign::Minus &&
                              figure->left() - run->inkRight() < kBlankInTextEm * run->property->fontSize;
        if (!touching && !isBlank(textOf(run).empty() ? ' ' : textOf(run).back()))
            joined->text->appendCString(" ");
        joined->appendTextOf(figure);
        joined->textBox = run->textBox;
        taken.insert(run);
        taken.insert(figure);
        // The figure's next digit groups, each a blank on, drawn as runs of
        // their own ("-£ " | "8 " | "313.24"), the last ending where a
        // figure of another line ends (the column's right edge): the sign
        // opens them all.
        const auto endsTheColumn = [&](const QVExcelRunText* group) {
            const double em = group->property->fontSize;
            const float middle = 0.5f * (group->top() + group->bottom());
            for (const QVExcelRunText* r : all) {
                const float away = std::fabs(0.5f * (r->top() + r->bottom()) - middle);
                if (away > kOtherLineEm * em && away < kColumnMateReachEm * em &&
                    std::fabs(r->right() - group->right()) < kSameEdgeEm * em && qv_excelIsFigureWord(textOf(r)))
                    return true;
            }
            return false;
        };
        Runs groups;
        for (const QVExcelRunText* last = figure;;) {
            QVExcelRunText* group = nextOnTheLine(all, last, isTaken);
            if (!group || !isLeadingDigitGroup(textOf(last)) || !isThousandsGroup(textOf(group)) ||
                group->left() - last->inkRight() > kFixedPitchBlankEm * last->property->fontSize)
                break;
            groups.push_back(group);
            last = group;
        }
        if (!groups.empty() && endsTheColumn(groups.back()))
            for (QVExcelRunText* group : groups) {
                if (!isBlank(textOf(figure).empty() ? ' ' : textOf(figure).back()))
                    joined->text->appendCString(" ");
                joined->appendTextOf(group);
                taken.insert(group);
                figure = group;
            }
        joined->setTop(std::min(run->top(), figure->top()));
        joined->setBaseline(std::max(run->baseline(), figure->baseline()));
        joined->setBottom(std::max(run->bottom(), figure->bottom()));
        joined->setRight(figure->right());
        joined->textBox.frame.size.width = figure->right() - run->left();
        joined->width = figure->right() - run->left();
        joined->hasTrailingBlanks = figure->hasTrailingBlanks;
        joined->trailingBlanksLeft = figure->trailingBlanksLeft;
        joined->isPartedFromTheLeft = true;
        joinedAt[run] = joined;
    }
    // A currency text in another face than the figure before it, set
    // within a blank after it, and opening no figure after it, is that
    // figure's ("2,864.74" | "€" of a symbol face): one run, so that the
    // cell reads as one amount. So is one of the figure's own fixed-pitch
    // face a blank after it, where a frame's columns start the next figure
    // in a column of its own ("793 720 $" before "(16%)").
    for (QVExcelRunText* run : all) {
        if (isTaken(run) || signOf(textOf(run)) != Sign::Currency)
            continue;
        QVExcelRunText* figure = previousOnTheLine(all, run);
        if (!figure || isTaken(figure) || !isBareFigure(textOf(figure)) || !onOneLine(figure, run))
            continue;
        const bool otherFace = !QVExcelRunTextProperty::isEqualToProperty(figure->property, run->property);
        if (!otherFace && !run->isFixedPitchFace)
            continue;
        const double em = std::max(figure->property->fontSize, run->property->fontSize);
        const float gap = run->left() - figure->inkRight();
        if (gap < -kTouchingGap || gap >= (otherFace ? kSignApartEm : kFixedPitchBlankEm) * em)
            continue;
        // A minus sign touching the currency after it is the figure's too
        // ("22,08€-").
        QVExcelRunText* last = run;
        QVExcelRunText* next = nextOnTheLine(all, run, isTaken);
        if (next && signOf(textOf(next)) == Sign::Minus && next->left() - run->right() < kBlankInTextEm * em) {
            last = next;
            next = nextOnTheLine(all, last, isTaken);
        }
        const bool nextInAColumnOfItsOwn =
            next && !std::isnan(next->columnLeft) && last->right() <= next->columnLeft + kTouchingGap;
        if (!nextInAColumnOfItsOwn && (!otherFace || (next && next->left() - last->right() <= gap)))
            continue;
        QVExcelRunText* joined = figure->copy();
        if (gap > kBlankInTextEm * em && !isBlank(textOf(figure).empty() ? ' ' : textOf(figure).back()))
            joined->text->appendCString(" ");
        joined->appendTextOf(run);
        if (last != run)
            joined->appendTextOf(last);
        spanJoinedRun(joined, figure, last, {run, last, figure}, std::max(run->baseline(), figure->baseline()));
        taken.insert(run);
        taken.insert(last);
        taken.insert(figure);
        joinedAt[figure] = joined;
    }
    qv_excelPutJoinedRunsInPlace(runs, all, joinedAt, taken);
}

void qv_excelLeaveOutRulesBesideFigures(QVArray* runs)
{
    // Whether a gap from x0 to x1 in a run of that size sets the two apart.
    const auto apart = [](float x0, float x1, const QVExcelRunText* run) {
        return x1 - x0 >= kRuleApartEm * run->property->fontSize;
    };
    // A recognised "|" word between the words of a run, set apart from a
    // figure beside it, is cut from the words on both sides of it.
    std::map<QVExcelRunText*, std::set<size_t>> cuts;
    const Runs recognised = qv_excelRunsOf(runs);
    for (QVExcelRunText* run : recognised) {
        const size_t words = run->isRecognisedText ? run->wordBreaks.size() + 1 : 0;
        for (size_t k = 0; k < words; ++k) {
            if (!isRule(wordOf(run, k)) ||
                !runsThroughRows(recognised, k == 0 ? run->left() : run->wordBreaks[k - 1].rightX,
                                 k + 1 == words ? run->right() : run->wordBreaks[k].leftX,
                                 0.5f * (run->top() + run->bottom()), run->property->fontSize))
                continue;
            const auto breakApart = [&](size_t b) {
                return apart(run->wordBreaks[b].leftX, run->wordBreaks[b].rightX, run);
            };
            const bool figureBefore = k > 0 && qv_excelIsFigureWord(wordOf(run, k - 1)) && breakApart(k - 1);
            const bool figureAfter = k + 1 < words && qv_excelIsFigureWord(wordOf(run, k + 1)) && breakApart(k);
            if (!figureBefore && !figureAfter)
                continue;
            if (k > 0)
                cuts[run].insert(k - 1);
            if (k + 1 < words)
                cuts[run].insert(k);
        }
    }
    cutAtBreaks(runs, cuts);
    // A recognised "|" run of its own set apart from a figure beside it is
    // left out; the run after it stays apart from the run before it.
    const Runs all = qv_excelRunsOf(runs);
    std::set<const QVExcelRunText*> rules;
    for (QVExcelRunText* run : all) {
        if (!run->isRecognisedText || !isRule(textOf(run)) ||
            !runsThroughRows(all, run->left(), run->right(), 0.5f * (run->top() + run->bottom()),
                             run->property->fontSize))
            continue;
        const QVExcelRunText* before = previousOnTheLine(all, run);
        QVExcelRunText* after = nextOnTheLine(all, run, [](const QVExcelRunText*) { return false; });
        const bool figureBefore =
            before && qv_excelIsFigureWord(textOf(before)) && apart(before->right(), run->left(), run);
        const bool figureAfter =
            after && qv_excelIsFigureWord(textOf(after)) && apart(run->right(), after->left(), run);
        if (!figureBefore && !figureAfter)
            continue;
        rules.insert(run);
        if (after)
            after->isPartedFromTheLeft = true;
    }
    if (rules.empty())
        return;
    Runs kept;
    for (QVExcelRunText* run : all)
        if (!rules.count(run))
            kept.push_back(run);
    qv_excelRefillRuns(runs, kept);
}

} // namespace qv
