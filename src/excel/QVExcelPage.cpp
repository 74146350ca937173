#include "excel/QVExcelPage.h"

#include "excel/QVExcelAIOSWriter.h"
#include "excel/QVExcelColumnAlleys.h"
#include "excel/QVExcelDocument.h"
#include "excel/QVExcelFigureEdges.h"
#include "excel/QVExcelFixedPitchTable.h"
#include "foundation/QVWordGap.h"
#include "excel/QVExcelNumber.h"
#include "excel/QVExcelRun.h"
#include "excel/QVExcelSharedContext.h"
#include "excel/QVExcelSharedStrings.h"
#include "excel/QVExcelSheet.h"
#include "excel/QVExcelStyle.h"
#include "foundation/QVArray.h"
#include "foundation/QVCString.h"
#include "foundation/QVFileUtil.h"
#include "foundation/QVString.h"
#include "foundation/QVXMLFileWriter.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <climits>
#include <cstring>
#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace qv {

namespace {

// Overprinted copies: runs of equal text and properties whose left edges
// lie within kDuplicateLeftTolerance and baselines within
// kDuplicateBaselineTolerance points of the first's, each lying over the
// first or over another copy: starting within kCopyAdvanceShare of that
// run's advance from its start (a word printed two to four times, a little
// to the right each time, to look bold; the next of two equal narrow letters
// starts a whole advance on).
// (A hundredth of a point more keeps a copy drawn exactly at the tolerance
// despite the rounding of places computed in floats.)
constexpr float kDuplicateLeftTolerance = 1.5f + 0.01f;
constexpr float kDuplicateBaselineTolerance = 1.0f;
constexpr float kCopyAdvanceShare = 0.5f;

// How far from a run's start a copy lying over it may start.
float copyReach(const QVExcelRunText* run)
{
    return kCopyAdvanceShare * std::fabs(run->right() - run->left());
}

using Runs = std::vector<QVExcelRunText*>;

QVExcelRunText* runAt(const QVArray* runs, int32_t i)
{
    return static_cast<QVExcelRunText*>(runs->objectAtIndex(i));
}

template <typename Less>
void sortRuns(QVArray* array, Less less)
{
    Runs runs = qv_excelRunsOf(array);
    std::stable_sort(runs.begin(), runs.end(), less);
    qv_excelRefillRuns(array, runs);
}

bool byTop(const QVExcelRunText* a, const QVExcelRunText* b)
{
    return a->top() < b->top();
}

bool byLeft(const QVExcelRunText* a, const QVExcelRunText* b)
{
    return a->left() < b->left();
}

bool byTopThenLeft(const QVExcelRunText* a, const QVExcelRunText* b)
{
    if (std::fabs(a->top() - b->top()) > 0.1f)
        return a->top() < b->top();
    return a->left() < b->left();
}

bool byLeftThenTop(const QVExcelRunText* a, const QVExcelRunText* b)
{
    if (std::fabs(a->left() - b->left()) > 0.1f)
        return a->left() < b->left();
    return a->top() < b->top();
}

// Page coordinates as integers, kept in a range where the arithmetic on
// them cannot overflow.
int32_t clampedInt(double v)
{
    if (!(v == v))
        return 0;
    return static_cast<int32_t>(std::clamp(v, -1.0e6, 1.0e6));
}

std::string textOf(const QVExcelRunText* r)
{
    return r->text && r->text->bytes ? std::string(r->text->bytes, static_cast<size_t>(r->text->length))
                                     : std::string();
}

// calculateRowNumbers on the layout tree: a leaf column numbers its runs; an
// inner group stacks its children's bands, each band as tall as its
// tallest member. Runs with other baselines take rows of their own, but the
// pieces of a line set a little above or below it (a logo's letters) stay
// on its row, so the line keeps the row of the label beside it.
void numberLeaf(const QVArray* runs, int32_t& next, int32_t start)
{
    const int32_t n = runs->count();
    if (n == 0)
        return;
    const float firstBase = runAt(runs, 0)->baseline();
    bool differ = false;
    for (int32_t i = 1; i < n; ++i)
        if (std::fabs(runAt(runs, i)->baseline() - firstBase) > 1.0f)
            differ = true;
    if (differ) {
        // A run over or under another one of the column (a piece of a tall
        // bracket) is no piece of a line beside it.
        std::vector<bool> stacked(static_cast<size_t>(n), false);
        for (int32_t i = 0; i < n; ++i)
            for (int32_t k = i + 1; k < n; ++k) {
                const QVExcelRunText* a = runAt(runs, i);
                const QVExcelRunText* b = runAt(runs, k);
                const float overlap = std::min(a->right(), b->right()) - std::max(a->left(), b->left());
                if (overlap > 0.5f * std::min(a->right() - a->left(), b->right() - b->left()))
                    stacked[static_cast<size_t>(i)] = stacked[static_cast<size_t>(k)] = true;
            }
        std::vector<int32_t> lineOf(static_cast<size_t>(n));
        int32_t lines = 0;
        for (int32_t i = 0; i < n; ++i) {
            int32_t line = -1;
            for (int32_t k = 0; k < i && line < 0; ++k)
                if (qv_excelIsShiftedPieceOfLine(runAt(runs, k), runAt(runs, i)) &&
                    !stacked[static_cast<size_t>(k)] && !stacked[static_cast<size_t>(i)])
                    line = lineOf[static_cast<size_t>(k)];
            lineOf[static_cast<size_t>(i)] = line >= 0 ? line : lines++;
        }
        for (int32_t i = 0; i < n; ++i)
            runAt(runs, i)->rowIndex = start + (lines - 1 - lineOf[static_cast<size_t>(i)]);
        next = std::max(next, start + lines);
    } else {
        for (int32_t i = 0; i < n; ++i)
            runAt(runs, i)->rowIndex = start;
        next = std::max(next, start + 1);
    }
}

void numberNode(const QVExcelTempGroup* node, int32_t& next, int32_t start);

// The node's elements are the children of `bands`; each is a band whose own
// children start at the same row.
void numberBands(const QVArray* bands, int32_t& next, int32_t start)
{
    for (int32_t i = 0; i < bands->count(); ++i) {
        auto* band = static_cast<QVExcelTempGroup*>(bands->objectAtIndex(i));
        int32_t largest = next;
        if (band->children->count() == 0) {
            int32_t copy = next;
            numberLeaf(band->runTextArray, copy, start);
            largest = std::max(largest, copy);
        } else {
            for (int32_t k = 0; k < band->children->count(); ++k) {
                int32_t copy = next;
                numberNode(static_cast<QVExcelTempGroup*>(band->children->objectAtIndex(k)), copy, start);
                largest = std::max(largest, copy);
            }
        }
        next = std::max(largest, next);
        start = next;
    }
}

void numberNode(const QVExcelTempGroup* node, int32_t& next, int32_t start)
{
    if (node->children->count() == 0)
        numberLeaf(node->runTextArray, next, start);
    else
        numberBands(node->children, next, start);
}

void renumberColumnsConsecutively(const Runs& runs)
{
    std::set<int32_t> used;
    for (const QVExcelRunText* r : runs)
        used.insert(r->columnIndex);
    std::map<int32_t, int32_t> renumbered;
    int32_t n = 1;
    for (int32_t c : used)
        renumbered[c] = n++;
    for (QVExcelRunText* r : runs)
        r->columnIndex = renumbered[r->columnIndex];
}

std::map<int32_t, Runs> groupsBy(const Runs& runs, bool byRow)
{
    std::map<int32_t, Runs> groups;
    for (QVExcelRunText* r : runs)
        groups[byRow ? r->rowIndex : r->columnIndex].push_back(r);
    return groups;
}

// A cell read as a number, with its run, while the sheet is made.
struct SheetNumber {
    QVExcelCell* cell;
    QVExcelNumber* number; // released when the sheet is made
    QVExcelRunText* run;
};

// The text a number cell shows: its value through its own format.
std::string shownText(const QVExcelNumber* number)
{
    const std::string value = number->value && number->value->bytes ? number->value->bytes : "";
    const std::string code =
        number->category == QVExcelNumberCategoryGeneral || !number->formatCode || !number->formatCode->bytes
            ? std::string()
            : std::string(number->formatCode->bytes);
    return qv_excelShownNumber(value, code);
}

// Points a number's cell needs to show it whole: each digit and letter as
// wide as in the widest common faces, a narrow width for the other
// characters, and room for the format's padding. The text is the wider of
// the PDF's and the one the cell shows.
float shownNumberWidth(const SheetNumber& n, const std::string& shown)
{
    constexpr double kDigitEm = 0.64;
    constexpr double kOtherEm = 0.4;
    constexpr double kPaddingDigits = 2.0;
    auto width = [&](const char* bytes, size_t length) {
        double em = 0.0;
        for (size_t k = 0; k < length; ++k) {
            const unsigned char c = static_cast<unsigned char>(bytes[k]);
            if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c >= 0xC0)
                em += kDigitEm;
            else if (c < 0x80 && c != ' ')
                em += kOtherEm;
        }
        return em;
    };
    const QVString* text = n.run->text;
    const double printed = text && text->bytes ? width(text->bytes, static_cast<size_t>(text->length)) : 0.0;
    const double em = std::max(printed, width(shown.data(), shown.size()));
    const double size = n.run->property->fontSize > 0.0 ? n.run->property->fontSize : 11.0;
    return static_cast<float>((em + kPaddingDigits * kDigitEm) * size);
}

// The text after its leading white space and minus signs, hyphen-minus or
// U+2212 ("- (5,5)" gives "(5,5)").
std::string_view afterLeadingSigns(std::string_view text)
{
    for (;;) {
        const size_t first = text.find_first_not_of(" \t\r\n\v\f");
        if (first == std::string_view::npos)
            return {};
        text.remove_prefix(first);
        if (text[0] == '-')
            text.remove_prefix(1);
        else if (text.substr(0, 3) == "\xE2\x88\x92")
            text.remove_prefix(3);
        else
            return text;
    }
}

// Whether a text starts with a minus sign, hyphen-minus or U+2212, after
// its leading white space.
bool startsWithMinus(std::string_view text)
{
    const size_t first = text.find_first_not_of(" \t\r\n\v\f");
    return first != std::string_view::npos && (text[first] == '-' || text.substr(first, 3) == "\xE2\x88\x92");
}

// Whether a text stands wholly in parentheses ("(1,1)", "(2.5%)"), a sign
// or a currency text before them aside ("$ (11,7)": a fixed-pitch frame's
// trailing currency run on into the grid reference of the next column).
bool isInParentheses(std::string_view text)
{
    text = afterLeadingSigns(text);
    if (const size_t symbol = qv_currencyTextLengthAt(text.data(), text.size()))
        text = afterLeadingSigns(text.substr(symbol));
    const size_t last = text.find_last_not_of(" \t\r\n\v\f");
    return last != std::string_view::npos && last > 0 && text[0] == '(' && text[last] == ')';
}

// The decimal mark the page's figures use, by the texts that can only be
// read one way ("7108.3" against "3,9"); 0 when they do not tell. A raised
// or lowered mark is no digit of its figure: "1,234" with a footnote mark
// 1 tells nothing, where "1,2341" would be a decimal comma. Nor does a
// comma alone in parentheses: grid references and points ("(1,1)",
// "(2,3)") read as decimals only by taking their comma for one, and would
// make the page's "1,050" 1.05; one grouped by one mark and ended by the
// other ("(1.234,50)") tells, as does a decimal point, which no grid
// reference is written with ("(112.14)").
char pageDecimalMark(const QVArray* cells)
{
    int32_t points = 0, commas = 0;
    for (int32_t i = 0; i < qv_countOf(cells); ++i) {
        const QVExcelStringItem* item = static_cast<QVExcelCell*>(cells->objectAtIndex(i))->stringItem;
        if (item->runTextArray->count() != 1)
            continue;
        const auto* run = static_cast<QVExcelRunText*>(item->runTextArray->objectAtIndex(0));
        const std::string text = run->textOnTheLine();
        const char mark = qv_excelDecimalMarkOfText(text);
        if (mark == ',' && isInParentheses(text) && text.find('.') == std::string::npos)
            continue;
        points += mark == '.' ? 1 : 0;
        commas += mark == ',' ? 1 : 0;
    }
    return points > commas ? '.' : commas > points ? ',' : 0;
}

// The decimal mark of each cell's column where the column tells and the
// page may not: figures read one way that overlap the cell across the page
// by half the narrower, two at least, all with one mark ("48,76", "8,75"
// under a data frame's heading on a page whose other columns print "15.35").
// Figures with brackets tell nothing: grid references and points ("(1,1)",
// "€ (9,6)", a listing's "(0.5,1)").
std::map<const QVExcelCell*, char> columnDecimalMarks(const QVArray* cells)
{
    struct Voter {
        const QVExcelCell* cell;
        float left, right;
        char mark;
    };
    std::vector<Voter> figures;
    for (int32_t i = 0; i < qv_countOf(cells); ++i) {
        const auto* cell = static_cast<QVExcelCell*>(cells->objectAtIndex(i));
        const QVExcelStringItem* item = cell->stringItem;
        if (item->runTextArray->count() != 1)
            continue;
        const auto* run = static_cast<QVExcelRunText*>(item->runTextArray->objectAtIndex(0));
        if (run->hasRaisedOrLoweredText())
            continue;
        const std::string text = run->textOnTheLine();
        if (text.find_first_of("0123456789") == std::string::npos)
            continue;
        char mark = text.find('(') == std::string::npos ? qv_excelDecimalMarkOfText(text) : 0;
        // Nor do digits grouped after the mark ("-7,133 414": a figure and
        // the next column's, run together, read as a grouped fraction).
        const size_t lastMark = text.find_last_of(".,");
        const size_t lastDigit = text.find_last_of("0123456789");
        if (mark != 0 && lastMark != std::string::npos && lastDigit != std::string::npos && lastDigit > lastMark &&
            text.substr(lastMark, lastDigit - lastMark).find_first_of(" \t") != std::string::npos)
            mark = 0;
        figures.push_back({cell, run->left(), run->right(), mark});
    }
    std::vector<size_t> byLeft(figures.size());
    for (size_t i = 0; i < byLeft.size(); ++i)
        byLeft[i] = i;
    std::sort(byLeft.begin(), byLeft.end(), [&](size_t a, size_t b) { return figures[a].left < figures[b].left; });
    float widest = 0.0f;
    for (const Voter& f : figures)
        widest = std::max(widest, f.right - f.left);
    std::map<const QVExcelCell*, char> marks;
    for (const Voter& f : figures) {
        int32_t points = 0, commas = 0;
        // Only figures starting within the widest figure's width before it
        // can reach it.
        auto from = std::lower_bound(byLeft.begin(), byLeft.end(), f.left - widest,
                                     [&](size_t k, float x) { return figures[k].left < x; });
        for (auto it = from; it != byLeft.end() && figures[*it].left < f.right; ++it) {
            const Voter& o = figures[*it];
            if (o.mark == 0)
                continue;
            const float shared = std::min(f.right, o.right) - std::max(f.left, o.left);
            if (shared > 0.0f && shared >= 0.5f * std::min(f.right - f.left, o.right - o.left)) {
                points += o.mark == '.' ? 1 : 0;
                commas += o.mark == ',' ? 1 : 0;
            }
        }
        if (points >= 2 && commas == 0)
            marks[f.cell] = '.';
        else if (commas >= 2 && points == 0)
            marks[f.cell] = ',';
    }
    return marks;
}

// Figures in parentheses are negative amounts where they stand among
// amounts, and stay text as printed where they number notes, head a
// column or name a point. What the figures of a column share decides for
// all of them, so that one column never reads one figure as a number and
// its like as text. A figure's column is the figures whose extent across
// the page overlaps its own (a short figure set flush right stands with the
// figures it ends with, whatever sheet column its left edge gives it), down
// to a row of text alone: the title or heading row of the next table
// stacked below.
// - One shaped as an amount (with decimals, grouped by thousands or a
//   percentage: "(450.25)", "(45,210)", "(2.5%)") is negative in a column
//   of amounts: one that holds a figure printed without parentheses, a
//   currency or a figure grouped by thousands, or whose figures in
//   parentheses stand in rows beside other figures (a column of expenses
//   all in parentheses beside income and net). Alone, on rows of text, it
//   numbers a formula or a section ("(2.1)" at a margin).
// - A whole number ("(2)", "(2019)") is negative only in a column that also
//   holds figures of other shapes ("(3)" under "-1"). A column whose
//   figures are all whole numbers in parentheses numbers notes, whatever
//   stands beside them; a year above every other figure of its column in
//   its print, in a row of no other figure but years, heads it ("(2019)"
//   over "45,210", beside "2024" over the next column).
// - A decimal comma is taken only where the page's other figures (or
//   those of the figure's column) print one: "(1,1)" and "(3,9)" are grid
//   references and points on a page that does not. A unit "(000)", parentheses around nothing but zeros and a
//   minus before the parentheses (a dash run on into a grid reference,
//   "- (5,5)") are no amounts either.
// A currency in parentheses ("($3,635)") always makes an amount.
constexpr size_t kLeastCentsColumn = 3;
void keepParenthesisedFiguresAmongNumbers(std::vector<SheetNumber>& numbers, const QVArray* cells)
{
    auto text = [](const QVString* s) { return s && s->bytes ? std::string(s->bytes) : std::string(); };
    enum class Shape { Plain, Whole, Year, Amount, NoAmount };
    auto grouped = [&](const SheetNumber& n) { return text(n.number->formatCode).find('#') != std::string::npos; };
    // A whole number of four digits from 1800 to 2199, as printed.
    auto isYear = [&](const SheetNumber& n) {
        std::string digits = text(n.number->value);
        if (!digits.empty() && digits[0] == '-')
            digits.erase(0, 1);
        return digits.size() == 4 && digits.find_first_not_of("0123456789") == std::string::npos &&
               (digits.compare(0, 2, "18") == 0 || digits.compare(0, 2, "19") == 0 ||
                digits.compare(0, 2, "20") == 0 || digits.compare(0, 2, "21") == 0) &&
               !grouped(n);
    };
    auto shapeOf = [&](const SheetNumber& n) {
        const QVExcelNumber* number = n.number;
        if (number->negativeMark != 2)
            return Shape::Plain;
        const std::string printed = n.run->textOnTheLine();
        const bool decimalComma =
            number->pageDecimalSeparator != ',' && qv_excelDecimalMarkOfText(printed) == ',';
        // A currency before the parentheses reads what they hold as one
        // without it: "$ (11,7)" is a grid reference after the currency the
        // column before it ends with.
        if (number->category == QVExcelNumberCategoryCurrency)
            return decimalComma && !number->signOutsideSymbol ? Shape::NoAmount : Shape::Plain;
        const std::string value = text(number->value);
        if (value.find_first_of("123456789") == std::string::npos)
            return Shape::NoAmount;
        if (decimalComma)
            return Shape::NoAmount;
        // A minus before the parentheses signs nothing twice: it is a dash
        // run on into the figure after it ("- (5,5)").
        if (startsWithMinus(printed))
            return Shape::NoAmount;
        if (grouped(n) || value.find('.') != std::string::npos || number->category == QVExcelNumberCategoryPercentage)
            return Shape::Amount;
        return isYear(n) ? Shape::Year : Shape::Whole;
    };
    std::vector<Shape> shapes;
    std::vector<bool> groupedAmounts;
    shapes.reserve(numbers.size());
    groupedAmounts.reserve(numbers.size());
    bool anyInParentheses = false;
    for (const SheetNumber& n : numbers) {
        shapes.push_back(shapeOf(n));
        groupedAmounts.push_back(shapes.back() == Shape::Amount && grouped(n));
        anyInParentheses = anyInParentheses || shapes.back() != Shape::Plain;
    }
    if (!anyInParentheses)
        return;

    auto row = [](const SheetNumber& n) { return n.cell->stringItem->rowIndex; };
    // Figures of one column overlap by half the narrower one at least (a
    // page number ending a point into the column is none of its figures),
    // by their ink: blanks a run ends with (a fixed-pitch line's padding up
    // to the next column) reach into no column.
    auto overlap = [](const SheetNumber& a, const SheetNumber& b) {
        const float shared = std::min(a.run->inkRight(), b.run->inkRight()) - std::max(a.run->left(), b.run->left());
        const float narrower = std::min(a.run->inkRight() - a.run->left(), b.run->inkRight() - b.run->left());
        return shared > 0.0f && shared >= 0.5f * narrower;
    };
    // The rows of text alone part the page into blocks of figures.
    std::set<int32_t> figureRows;
    for (const SheetNumber& n : numbers)
        figureRows.insert(row(n));
    std::vector<int32_t> textRows;
    for (int32_t i = 0; i < qv_countOf(cells); ++i) {
        const int32_t r = static_cast<QVExcelCell*>(cells->objectAtIndex(i))->stringItem->rowIndex;
        if (!figureRows.count(r))
            textRows.push_back(r);
    }
    std::map<int32_t, std::vector<size_t>> rows;
    for (size_t i = 0; i < numbers.size(); ++i)
        if (shapes[i] != Shape::NoAmount)
            rows[row(numbers[i])].push_back(i);
    // Figures in parentheses beside another figure of their row, and rows
    // holding figures other than years.
    std::vector<bool> besideFigures(numbers.size(), false);
    std::set<int32_t> rowsWithOtherThanYears;
    for (const auto& [r, members] : rows)
        for (size_t i : members) {
            if (shapes[i] != Shape::Year && !(shapes[i] == Shape::Plain && isYear(numbers[i])))
                rowsWithOtherThanYears.insert(r);
            if (shapes[i] == Shape::Plain)
                continue;
            for (size_t j : members)
                besideFigures[i] = besideFigures[i] || (j != i && !overlap(numbers[i], numbers[j]));
        }
    std::sort(textRows.begin(), textRows.end());
    textRows.erase(std::unique(textRows.begin(), textRows.end()), textRows.end());
    // A row of years alone over figures of their columns, in rows below it
    // before the next row of text, heads that block: it parts it from the
    // figures above, as a page's header line with its page number over a
    // table headed "Notes 2024 Remark".
    std::vector<int32_t> headingRows;
    for (const auto& [r, members] : rows) {
        if (rowsWithOtherThanYears.count(r))
            continue;
        const auto nextText = std::upper_bound(textRows.begin(), textRows.end(), r);
        bool heads = false;
        for (auto below = rows.upper_bound(r);
             !heads && below != rows.end() && (nextText == textRows.end() || below->first < *nextText); ++below)
            for (size_t i : members)
                for (size_t j : below->second)
                    heads = heads || overlap(numbers[i], numbers[j]);
        if (heads)
            headingRows.push_back(r);
    }
    textRows.insert(textRows.end(), headingRows.begin(), headingRows.end());
    std::sort(textRows.begin(), textRows.end());
    std::map<std::ptrdiff_t, std::vector<size_t>> blocks;
    for (size_t i = 0; i < numbers.size(); ++i)
        if (shapes[i] != Shape::NoAmount)
            blocks[std::upper_bound(textRows.begin(), textRows.end(), row(numbers[i])) - textRows.begin()].push_back(i);

    // Figures in parentheses with two decimals each ("(33.99)", "(1.19)"):
    // a column of such in rows of words, on kLeastCentsColumn rows at
    // least and not counting up row by row as a formula's or a section's
    // numbers do ("(2.10)", "(2.11)"), is a column of amounts.
    std::vector<bool> cents(numbers.size(), false);
    for (size_t i = 0; i < numbers.size(); ++i) {
        if (shapes[i] != Shape::Amount)
            continue;
        const std::string shown = numbers[i].run->textOnTheLine();
        std::string_view printed = qv_trimmedText(shown);
        while (!printed.empty() && (printed.back() == ')' || printed.back() == '%' || printed.back() == ' '))
            printed.remove_suffix(1);
        const size_t point = printed.find_last_of('.');
        cents[i] = point != std::string_view::npos && printed.size() - point == 3 &&
                   printed.find_first_not_of("0123456789", point + 1) == std::string_view::npos;
    }
    auto columnOfCents = [&](const std::vector<size_t>& members, size_t i) {
        std::vector<size_t> column;
        for (size_t j : members)
            if (shapes[j] == Shape::Amount && (j == i || overlap(numbers[i], numbers[j]))) {
                if (!cents[j])
                    return false;
                column.push_back(j);
            }
        if (column.size() < kLeastCentsColumn)
            return false;
        std::sort(column.begin(), column.end(), [&](size_t a, size_t b) { return row(numbers[a]) < row(numbers[b]); });
        auto magnitude = [&](size_t j) { return std::fabs(std::atof(text(numbers[j].number->value).c_str())); };
        for (size_t k = 1; k < column.size(); ++k)
            if (!(magnitude(column[k]) > magnitude(column[k - 1])))
                return true;
        return false;
    };
    std::vector<bool> amount(numbers.size(), true);
    for (const auto& [block, members] : blocks)
        for (size_t i : members) {
            if (shapes[i] == Shape::Plain)
                continue;
            bool amounts = false, otherShapes = false, topmost = true;
            for (size_t j : members) {
                if (j != i && !overlap(numbers[i], numbers[j]))
                    continue;
                amounts = amounts || shapes[j] == Shape::Plain || groupedAmounts[j] ||
                          (shapes[j] == Shape::Amount && besideFigures[j]);
                otherShapes = otherShapes || (shapes[j] != Shape::Whole && shapes[j] != Shape::Year);
                // Above by its place on the page: a leaf of the layout
                // numbers its lines from the bottom up.
                topmost = topmost && (j == i || numbers[j].run->baseline() > numbers[i].run->baseline() ||
                                      !QVExcelRunTextProperty::isEqualToProperty(numbers[i].run->property,
                                                                                 numbers[j].run->property));
            }
            if (shapes[i] == Shape::Amount)
                amount[i] = amounts || columnOfCents(members, i);
            else if (shapes[i] == Shape::Year && topmost && !rowsWithOtherThanYears.count(row(numbers[i])))
                amount[i] = false;
            else
                amount[i] = otherShapes;
        }
    std::vector<SheetNumber> kept;
    for (size_t i = 0; i < numbers.size(); ++i) {
        if (shapes[i] != Shape::NoAmount && amount[i])
            kept.push_back(numbers[i]);
        else
            numbers[i].number->release();
    }
    numbers = std::move(kept);
}

// An accounting format's zero ("$ -") takes the format of the column's
// figures of its currency, a negative one's first (its negatives as
// printed), with a section showing zero as printed.
void giveAccountingZerosTheirColumnsFormat(std::vector<SheetNumber>& numbers)
{
    auto text = [](const QVString* s) { return s && s->bytes ? std::string(s->bytes) : std::string(); };
    for (SheetNumber& zero : numbers) {
        if (!zero.number->isAccountingZero)
            continue;
        const QVExcelNumber* model = nullptr;
        for (const SheetNumber& n : numbers) {
            if (n.number->isAccountingZero || n.number->category != QVExcelNumberCategoryCurrency ||
                n.cell->stringItem->columnIndex != zero.cell->stringItem->columnIndex ||
                text(n.number->currencySymbol) != text(zero.number->currencySymbol))
                continue;
            if (!model || (n.number->negativeStyle != 0 && model->negativeStyle == 0))
                model = n.number;
        }
        if (!model || text(model->formatCode).empty())
            continue;
        const std::string code =
            qv_excelAccountingZeroFormat(text(model->formatCode), text(zero.number->currencySymbol));
        qv_release(zero.number->formatCode);
        zero.number->formatCode = new QVString(-1, code.c_str());
    }
}

// What a figure looks like apart from its digits: its decimals, percent
// sign and currency text, read from the text its cell shows ("1,234.50" and
// "405.98" are alike, "2024" and "12.5%" are not).
std::string figureKind(const QVExcelNumber* number)
{
    const std::string shown = shownText(number);
    std::string kind;
    bool fraction = false;
    for (char c : shown) {
        if (c == '.')
            fraction = true;
        if (c >= '0' && c <= '9')
            kind += fraction ? "0" : "";
        else if (c != ',')
            kind += c;
    }
    return kind;
}

// A red figure printed without a sign is read as a positive one in red at
// first. It is a negative one where the page shows its negatives by colour
// alone: no figure of the page prints a sign (a minus or parentheses), and
// black figures of its kind share its column, from which the red sets it
// apart (a ledger's balances in "#,##0.00;[Red]#,##0.00"). Elsewhere red is
// only the figure's colour: a highlighted share, a year in red, a red total
// on a page whose negatives print their signs.
void readRedFiguresAsNegativeWhereThePageDoes(std::vector<SheetNumber>& numbers, char decimalMark)
{
    for (const SheetNumber& n : numbers)
        if (n.number->negativeStyle != 0)
            return;
    std::map<int32_t, std::set<std::string>> blackKinds;
    for (const SheetNumber& n : numbers)
        if (!qv_excelIsNegativeRed(n.run->property->color))
            blackKinds[n.cell->stringItem->columnIndex].insert(figureKind(n.number));
    for (SheetNumber& n : numbers) {
        const auto black = blackKinds.find(n.cell->stringItem->columnIndex);
        if (!qv_excelIsNegativeRed(n.run->property->color) || black == blackKinds.end() ||
            !black->second.count(figureKind(n.number)))
            continue;
        auto* negative = new QVExcelNumber();
        negative->textColor = n.run->property->color;
        negative->redIsNegative = 1;
        negative->pageDecimalSeparator = decimalMark;
        NumberCategoryForString(negative, n.run->text);
        if (!negative->isNumber) {
            negative->release();
            continue;
        }
        n.number->release();
        n.number = negative;
    }
}

QVExcelCell* cellAt(const QVArray* cells, int32_t i)
{
    return static_cast<QVExcelCell*>(cells->objectAtIndex(i));
}

void sortCellsByColumn(QVArray* cells)
{
    std::vector<QVExcelCell*> sorted;
    for (int32_t i = 0; i < cells->count(); ++i)
        sorted.push_back(cellAt(cells, i));
    std::stable_sort(sorted.begin(), sorted.end(), [](const QVExcelCell* x, const QVExcelCell* y) {
        return x->stringItem->columnIndex < y->stringItem->columnIndex;
    });
    for (QVExcelCell* c : sorted)
        c->retain();
    cells->removeAllObjects();
    for (QVExcelCell* c : sorted) {
        cells->addObject(c);
        c->release();
    }
}

// The number of other ranges a range shares cells with.
int32_t overlapCount(const QVArray* ranges, const QVExcelMergedCell* range)
{
    int32_t n = 0;
    for (int32_t i = 0; i < ranges->count(); ++i) {
        auto* other = static_cast<QVExcelMergedCell*>(ranges->objectAtIndex(i));
        if (other != range && range->intersectsMergedCell(other))
            ++n;
    }
    return n;
}

void removeOverlappingMergedCells(QVArray* ranges)
{
    for (;;) {
        QVExcelMergedCell* most = nullptr;
        int32_t mostCount = 0;
        for (int32_t i = 0; i < ranges->count(); ++i) {
            auto* range = static_cast<QVExcelMergedCell*>(ranges->objectAtIndex(i));
            const int32_t n = overlapCount(ranges, range);
            if (n > mostCount) {
                most = range;
                mostCount = n;
            }
        }
        if (!most)
            return;
        ranges->removeObject(most);
    }
}

// The new number of an old one after closing up: the number of the last
// kept row (or column) at or before it; 0 when there is none.
int32_t closedUpNumber(const std::map<int32_t, int32_t>& renumbered, int32_t old)
{
    auto it = renumbered.upper_bound(old);
    if (it == renumbered.begin())
        return 0;
    return std::prev(it)->second;
}

// The text without NUL bytes and without byte sequences that are not
// UTF-8 (the UTF-16 file could not hold them).
std::string validUTF8Text(const char* bytes, int32_t length)
{
    std::string out;
    int32_t i = 0;
    while (i < length) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        int32_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        bool valid = n > 0 && i + n <= length && c != 0 && c != 0xC0 && c != 0xC1 && c <= 0xF4;
        for (int32_t k = 1; valid && k < n; ++k)
            valid = (static_cast<unsigned char>(bytes[i + k]) & 0xC0) == 0x80;
        if (valid && n == 3) {
            const unsigned char d = static_cast<unsigned char>(bytes[i + 1]);
            valid = !(c == 0xE0 && d < 0xA0) && !(c == 0xED && d >= 0xA0);
        } else if (valid && n == 4) {
            const unsigned char d = static_cast<unsigned char>(bytes[i + 1]);
            valid = !(c == 0xF0 && d < 0x90) && !(c == 0xF4 && d >= 0x90);
        }
        if (valid)
            out.append(bytes + i, static_cast<size_t>(n));
        i += valid ? n : 1;
    }
    return out;
}

// A cell's CSV text as the workbook shows it: a number through its format,
// other cells their text.
std::string csvTextOf(const QVExcelStringItem* item)
{
    if (item->runTextArray->count() == 1) {
        const QVExcelRunText* run = static_cast<QVExcelRunText*>(item->runTextArray->objectAtIndex(0));
        if (!run->shownNumber.empty())
            return run->shownNumber;
    }
    QVString* joined = item->text();
    return validUTF8Text(joined->bytes ? joined->bytes : "", joined->length);
}

std::string csvField(const std::string& text)
{
    const bool special = text.find_first_of("\n;,\t\r") != std::string::npos;
    const bool quote = text.find('"') != std::string::npos;
    if (!special && !quote)
        return text;
    std::string out = "\"";
    for (char c : text) {
        if (c == '"')
            out += "\"\"";
        else
            out += c;
    }
    out += "\"";
    return out;
}

// Pieces of one line this close (a share of the font size) or closer are
// words of one cell.
constexpr double kSameCellGapEm = 0.5;
// The halves of a coordinate pair stand a blank apart, this close or closer
// (a typewriter face's blank is wider than half an em).
constexpr double kPairHalvesGapEm = 1.0;
// and whose baselines lie closer than this (points) stand on one line.
constexpr float kSameCellBaseline = 1.0f;
// Runs starting closer than this (points) to each other, at most this many
// rows apart, line up in a column.
constexpr float kColumnEdgeTolerance = 2.0f;
constexpr int32_t kNearbyRows = 3;
// A gap at most this share of the narrowest gap between a line's columns
// parts two words of one cell;
constexpr double kWordGapShareOfColumnGap = 0.25;
// the word after it heads a column only where at least this many runs of
// nearby rows line up with it (one is a coincidence: a heading centred over
// the column starts where a cell's second word does).
constexpr int32_t kColumnMatesPastAWordGap = 2;

// Lines of a page that start at one place (within the column edges'
// tolerance) to make it a margin of the page's text.
constexpr size_t kLinesAtTheMargin = 2;

// Two sizes of print are one text's where the smaller is at least this
// share of the larger.
constexpr double kOneTextSizeShare = 0.8;

// Whether a text is a pair of figures in brackets ("(-12.71, -18.18)",
// "(4,8)").
bool isCoordinatePair(std::string_view text)
{
    text = qv_trimmedText(text);
    if (text.size() < 5 || text.front() != '(' || text.back() != ')')
        return false;
    const std::string_view inside = text.substr(1, text.size() - 2);
    const size_t comma = inside.find(',');
    if (comma == std::string_view::npos || inside.find(',', comma + 1) != std::string_view::npos)
        return false;
    return qv_excelIsFigureWord(qv_trimmedText(inside.substr(0, comma))) &&
           qv_excelIsFigureWord(qv_trimmedText(inside.substr(comma + 1)));
}

// The run's text holds a Latin letter (no figure or mark alone).
bool hasLetters(const QVExcelRunText* run)
{
    if (!run->text || !run->text->bytes)
        return false;
    return std::any_of(run->text->bytes, run->text->bytes + run->text->length,
                       [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); });
}

bool isPrintOfOneText(const QVExcelRunText* a, const QVExcelRunText* b)
{
    const double small = std::min(a->property->fontSize, b->property->fontSize);
    const double large = std::max(a->property->fontSize, b->property->fontSize);
    return small >= kOneTextSizeShare * large;
}

// The word is text in larger print than the figures or marks before it (a
// footnote's mark, a line number): no word going on from them.
bool isLargerTextAfterMarks(const QVExcelRunText* before, const QVExcelRunText* word)
{
    return !isPrintOfOneText(before, word) && before->property->fontSize < word->property->fontSize &&
           !hasLetters(before);
}

// Runs this close (a share of the larger size: the rounding of the glyphs'
// places), or overlapping as little, stand with no blank between them:
// pieces of one word in two faces ("\" and the command name after it,
// "\exchangeforms" and its "{"). A listing's line number ends further from
// its code, if only half a point.
constexpr double kTouchingGapEm = 0.02;

bool touches(const QVExcelRunText* before, const QVExcelRunText* word)
{
    const double em = std::max(before->property->fontSize, word->property->fontSize);
    return std::fabs(word->left() - before->right()) < kTouchingGapEm * em;
}

// Whether `mark` is a footnote's mark opening its note before `word`:
// figures or signs in smaller print, raised off the word's baseline but
// within its height, set close before it ("2" then "To otoczenie"). A
// listing's line numbers stand on their code's baseline.
constexpr double kNoteMarkSizeShare = 0.85;
constexpr double kNoteMarkShiftShare = 0.08;
// A mark is a few characters at most ("3", "12", "*", "†").
constexpr int32_t kLongestMark = 3;

bool isShortMark(const QVExcelRunText* run)
{
    if (!run->text || !run->text->bytes)
        return false;
    int32_t characters = 0;
    for (int32_t i = 0; i < run->text->length; ++i) {
        const auto c = static_cast<unsigned char>(run->text->bytes[i]);
        characters += (c & 0xC0) != 0x80 && c > 0x20;
    }
    return characters > 0 && characters <= kLongestMark;
}

bool isNoteMarkBefore(const QVExcelRunText* mark, const QVExcelRunText* word)
{
    const double size = word->property->fontSize;
    const double raised = word->baseline() - mark->baseline();
    const double gap = word->left() - mark->right();
    return !hasLetters(mark) && isShortMark(mark) && mark->property->fontSize <= kNoteMarkSizeShare * size &&
           raised >= kNoteMarkShiftShare * size && raised < word->baseline() - word->top() &&
           gap > -kTouchingGapEm * size && gap < kSameCellGapEm * size;
}

// Whether `index` is a few figures or signs set close after `word`, off
// its baseline but within its height, as an index or a footnote's mark is:
// in smaller print, or raised as a superscript after a word of letters in
// print of its size (a raised "1" after typewriter "xfp"). Figures of one
// size side by side off each other's baselines (a plot's tick labels) are
// none.
constexpr double kSuperscriptRaiseEm = 0.5;

bool isIndexAfter(const QVExcelRunText* word, const QVExcelRunText* index)
{
    const double size = word->property->fontSize;
    const float shift = index->baseline() - word->baseline();
    const double gap = index->left() - word->right();
    return !hasLetters(index) && isShortMark(index) && !(std::fabs(shift) < kSameCellBaseline) &&
           std::fabs(shift) < word->baseline() - word->top() && gap > -kTouchingGapEm * size &&
           gap < kSameCellGapEm * size &&
           (index->property->fontSize <= kNoteMarkSizeShare * size ||
            (shift < 0.0f && -shift <= kSuperscriptRaiseEm * size && hasLetters(word)));
}

// The run holds figures and no Latin letter (a line number, "12.").
bool isFiguresRun(const QVExcelRunText* run)
{
    return run->text && run->text->bytes && !hasLetters(run) &&
           std::any_of(run->text->bytes, run->text->bytes + run->text->length,
                       [](char c) { return c >= '0' && c <= '9'; });
}

// Whether the word closes a bracket that the run before the figures opens,
// the figures standing closely between them (a boxed tag in angle brackets,
// "⟨ 1 ⟩"): one text, however the figures line up with others.
bool closesBracketsAround(const QVExcelRunText* opening, const QVExcelRunText* figures, const QVExcelRunText* word)
{
    static const std::pair<std::string_view, std::string_view> kBrackets[] = {
        {"(", ")"}, {"[", "]"}, {"{", "}"}, {"\u27E8", "\u27E9"}, {"\u2329", "\u232A"}, {"\u3008", "\u3009"}};
    if (!opening->text || !opening->text->bytes || !word->text || !word->text->bytes)
        return false;
    std::string_view opened(opening->text->bytes, static_cast<size_t>(std::max(opening->text->length, 0)));
    std::string_view closing(word->text->bytes, static_cast<size_t>(std::max(word->text->length, 0)));
    while (!opened.empty() && opened.back() == ' ')
        opened.remove_suffix(1);
    const double em = std::max(opening->property->fontSize, figures->property->fontSize);
    const double gap = figures->left() - opening->right();
    if (!(std::fabs(figures->baseline() - opening->baseline()) < kSameCellBaseline) || gap < 0.0 ||
        !(gap < kSameCellGapEm * em))
        return false;
    for (const auto& [open, close] : kBrackets)
        if (opened.size() >= open.size() && opened.substr(opened.size() - open.size()) == open &&
            closing.substr(0, close.size()) == close)
            return true;
    return false;
}

// Whether a gap between two runs of a line (a share `em` of the larger
// one's size) leaves the second standing after the first: apart, or touching
// it within the rounding of the glyphs' places (the "." after a formula's
// ")" starts where that ends, a thousandth of a point early), not drawn
// over its end.
bool standsAfter(double gap, double em)
{
    return gap > -kTouchingGapEm * em;
}

// Whether a run stands after the run before it on its line, within half an
// em (a word space, not text drawn over the run's end): a word going on from
// the word before.
bool followsCloselyOnItsLine(const QVExcelRunText* word, const Runs& row)
{
    const QVExcelRunText* before = nullptr;
    for (const QVExcelRunText* r : row)
        if (r != word && r->left() < word->left() && (!before || r->left() > before->left()))
            before = r;
    if (!before)
        return false;
    const double em = std::max(before->property->fontSize, word->property->fontSize);
    const double gap = word->left() - before->right();
    return std::fabs(word->baseline() - before->baseline()) < kSameCellBaseline && standsAfter(gap, em) &&
           gap < kSameCellGapEm * em;
}

// The gaps a line of runs leaves between them, runs of one baseline apart
// by less than this share of their size (a word space stretched to justify
// a line, however wide after a sentence's end) being words of a line;
constexpr double kStretchedWordGapEm = 1.0;
// where a run's gap is at most this share of the narrowest other gap of its
// line, it is spaced as the line's words are.
constexpr double kEvenWordGapShare = 1.25;
// Two words alone in a stretch of a row are those of a line justified wide
// where the narrowest word space of the row is at most this share of the
// size (TeX's spaces stretch to about half an em); set wider apart, they are
// a table's cells.
constexpr double kWidestJustifiedWordGapEm = 0.75;
// A paragraph's first line is indented by at most this many ems.
constexpr double kParagraphIndentEm = 3.0;

// Whether the run is a letter of a logo kerned into the one before it
// (qv_excelIsShiftedPieceOfLine), set higher or lower by this share of an em
// at least (the logo's "E" is lowered a fifth of one, a fraction's "10"
// more), or on its baseline overlapping it by less than this share (the
// "X" after the "E"): runs on one baseline overlapping further are cells of
// their own.
constexpr double kShiftedPieceLeastEm = 0.05;
constexpr double kKernedPieceOverlapEm = 0.2;

bool isKernedPieceOf(const QVExcelRunText* before, const QVExcelRunText* run)
{
    const double em = std::max(before->property->fontSize, run->property->fontSize);
    return (std::fabs(run->baseline() - before->baseline()) >= kShiftedPieceLeastEm * em ||
            before->right() - run->left() < kKernedPieceOverlapEm * em) &&
           qv_excelIsShiftedPieceOfLine(before, run);
}

// Whether a run of a nearby row that starts where a word does heads no
// column there: it is a word going on from the word before it (within half
// an em, or, a word of letters, within an em where the line's other words
// are spaced as widely: a line justified wide); code after its line number
// in smaller print, however far it is indented; or, words of letters, the
// start of a line whose words follow each other within an em, indented as
// a paragraph's first line is (`indented`); a logo's letter set higher or
// lower, kerned into the letter before it (the "E" of "LATEX"). A word of a
// line of text that starts as far in keeps to the word before it.
bool headsNoColumn(const QVExcelRunText* run, const Runs& row, bool indented)
{
    if (followsCloselyOnItsLine(run, row))
        return true;
    Runs line = row;
    std::stable_sort(line.begin(), line.end(), byLeft);
    const auto at = std::find(line.begin(), line.end(), run);
    if (at == line.end())
        return false;
    if (at != line.begin() && (isLargerTextAfterMarks(*(at - 1), run) || isKernedPieceOf(*(at - 1), run)))
        return true;
    if (!hasLetters(run))
        return false;
    // The gap before each run after the first; negative where the runs do
    // not stand as words of one line (another baseline, one over another).
    std::vector<double> gaps;
    for (auto it = line.begin() + 1; it != line.end(); ++it) {
        const QVExcelRunText* before = *(it - 1);
        const double em = std::max(before->property->fontSize, (*it)->property->fontSize);
        const double gap = (*it)->left() - before->right();
        const bool words = std::fabs((*it)->baseline() - before->baseline()) < kSameCellBaseline &&
                           standsAfter(gap, em) && gap < kStretchedWordGapEm * em;
        gaps.push_back(words ? std::max(gap, 0.0) : -1.0);
    }
    if (at == line.begin())
        return indented && std::none_of(gaps.begin(), gaps.end(), [](double gap) { return gap < 0.0; });
    const size_t own = static_cast<size_t>(at - line.begin()) - 1;
    if (gaps[own] < 0.0)
        return false;
    double narrowest = -1.0;
    for (size_t k = 0; k < gaps.size(); ++k)
        if (k != own && gaps[k] >= 0.0 && (narrowest < 0.0 || gaps[k] < narrowest))
            narrowest = gaps[k];
    // A line justified wide shows itself by three words or more spaced
    // alike in one stretch of the row (between gaps no word space reaches),
    // however wide its spaces. A run and its word before alone, spaced as
    // widely as other such pairs of the row, are a table's cells: a code
    // and its name ("cl clivis ... or oriscus").
    const bool sharesItsStretch = (own > 0 && gaps[own - 1] >= 0.0) || (own + 1 < gaps.size() && gaps[own + 1] >= 0.0);
    if (!sharesItsStretch && narrowest > kWidestJustifiedWordGapEm * run->property->fontSize)
        return false;
    return narrowest >= 0.0 && gaps[own] <= kEvenWordGapShare * narrowest;
}

// A word of a line that is a run of its own (a name in a code font inside a
// sentence, a word of a line justified wide, each word of a scan's text
// layer) stands within half an em of the run before it: it takes that run's
// column, so the line stays one cell however the columns of the page fall.
// A run that starts where a run of a nearby row starts heads a column of its
// own, unless that run stands as close to the run before it, in print of
// its size (the months of "15 March 2024" and "29 February 2024" line up,
// each a word after its day); past a gap far narrower than those between
// the line's columns it takes two such runs. The halves of a coordinate
// pair stay one cell however their second halves line up. Runs parted at a
// column gap stay apart, and so does text after small figures of another
// size that open its line or stand in a column (code beside its line
// numbers).
void keepTheWordsOfALineTogether(const Runs& runs)
{
    const std::map<int32_t, Runs> rows = groupsBy(runs, true);
    // The runs of nearby rows that start where the word does and stand apart
    // from the run before them.
    auto columnMates = [&rows](const QVExcelRunText* word) {
        // The left edge of a row's first run.
        auto lineStart = [&rows](int32_t row) -> std::optional<double> {
            const auto found = rows.find(row);
            if (found == rows.end() || found->second.empty())
                return std::nullopt;
            return (*std::min_element(found->second.begin(), found->second.end(), byLeft))->left();
        };
        // A line indented as a paragraph's first line: the line after it
        // starts at most a few ems further left, where the word's own line
        // starts, and no run of the line before it starts where it does (a
        // hanging indent goes on under the text of the line before).
        const std::optional<double> wordLineStart = lineStart(word->rowIndex);
        auto isIndented = [&](int32_t row, const QVExcelRunText* first) {
            const std::optional<double> next = lineStart(row + 1);
            const double indent = next ? first->left() - *next : 0.0;
            const auto before = rows.find(row - 1);
            const bool hanging = before != rows.end() &&
                                 std::any_of(before->second.begin(), before->second.end(), [first](const QVExcelRunText* r) {
                                     return std::fabs(r->left() - first->left()) < kColumnEdgeTolerance;
                                 });
            return next && wordLineStart && !hanging && std::fabs(*next - *wordLineStart) < kColumnEdgeTolerance &&
                   indent > kColumnEdgeTolerance && indent <= kParagraphIndentEm * first->property->fontSize;
        };
        int32_t mates = 0;
        for (auto it = rows.lower_bound(word->rowIndex - kNearbyRows);
             it != rows.end() && it->first <= word->rowIndex + kNearbyRows; ++it) {
            if (it->first == word->rowIndex)
                continue;
            for (const QVExcelRunText* r : it->second)
                if (std::fabs(r->left() - word->left()) < kColumnEdgeTolerance &&
                    !headsNoColumn(r, it->second, isIndented(it->first, r)))
                    ++mates;
        }
        return mates;
    };
    // Whether the run, of figures, lines up at its left or its right edge
    // with figures of its size in a nearby row: one of a column of line
    // numbers (small braces or dashes of code that happen to line up with
    // others are none).
    auto linesUpWithItsSize = [&rows](const QVExcelRunText* run) {
        if (!isFiguresRun(run))
            return false;
        for (auto it = rows.lower_bound(run->rowIndex - kNearbyRows);
             it != rows.end() && it->first <= run->rowIndex + kNearbyRows; ++it) {
            if (it->first == run->rowIndex)
                continue;
            for (const QVExcelRunText* r : it->second)
                if ((std::fabs(r->left() - run->left()) < kColumnEdgeTolerance ||
                     std::fabs(r->right() - run->right()) < kColumnEdgeTolerance) &&
                    isPrintOfOneText(r, run) && isFiguresRun(r))
                    return true;
        }
        return false;
    };
    // The left margin of the page's text: the leftmost place where lines of
    // the page start, two or more. Notes in the margin are set flush right:
    // words opening a line, with text going on closely after them, that end
    // where such words of another line end open no line of the text, even
    // where notes of one length start at one place too.
    struct LineOpening {
        const QVExcelRunText* first;
        bool goesOnClosely;
    };
    std::vector<LineOpening> openings;
    for (const auto& [row, members] : rows) {
        (void)row;
        const auto first = std::min_element(members.begin(), members.end(), byLeft);
        if (first == members.end())
            continue;
        bool goesOnClosely = false;
        for (const QVExcelRunText* r : members)
            if (r != *first && followsCloselyOnItsLine(r, members) &&
                std::fabs(r->left() - (*first)->right()) < kSameCellGapEm * r->property->fontSize)
                goesOnClosely = true;
        openings.push_back({*first, goesOnClosely && hasLetters(*first)});
    }
    auto opensWithANote = [&openings](const LineOpening& line) {
        return line.goesOnClosely && std::any_of(openings.begin(), openings.end(), [&line](const LineOpening& other) {
                   return &other != &line && other.goesOnClosely &&
                          std::fabs(other.first->right() - line.first->right()) < kColumnEdgeTolerance;
               });
    };
    std::vector<double> lineStarts;
    for (const LineOpening& line : openings)
        if (!opensWithANote(line))
            lineStarts.push_back(line.first->left());
    std::sort(lineStarts.begin(), lineStarts.end());
    std::optional<double> textMargin;
    for (size_t k = 0; k + kLinesAtTheMargin <= lineStarts.size() && !textMargin; ++k)
        if (lineStarts[k + kLinesAtTheMargin - 1] - lineStarts[k] < kColumnEdgeTolerance)
            textMargin = lineStarts[k];
    // Whether the run is a note in the margin: the line's first run, of
    // words, left of the margin, the text beside it starting at the margin
    // (a macro's name beside the paragraph about it).
    auto isANoteInTheMargin = [&textMargin](const QVExcelRunText* note, const QVExcelRunText* text) {
        return textMargin && hasLetters(note) && note->left() < *textMargin - kColumnEdgeTolerance &&
               std::fabs(text->left() - *textMargin) < kColumnEdgeTolerance;
    };
    constexpr double kSameLinesEm = 0.5;
    bool moved = false;
    for (const auto& [row, members] : rows) {
        (void)row;
        Runs line = members;
        std::stable_sort(line.begin(), line.end(), byLeft);
        // The narrowest gap the line leaves between the table's columns:
        // between runs on one baseline more than half an em apart.
        double columnGap = 0.0;
        for (size_t i = 1; i < line.size(); ++i) {
            const double em = std::max(line[i - 1]->property->fontSize, line[i]->property->fontSize);
            const double gap = line[i]->left() - line[i - 1]->right();
            if (std::fabs(line[i]->baseline() - line[i - 1]->baseline()) < kSameCellBaseline &&
                gap >= kSameCellGapEm * em && (columnGap == 0.0 || gap < columnGap))
                columnGap = gap;
        }
        for (size_t i = 1; i < line.size(); ++i) {
            const QVExcelRunText* before = line[i - 1];
            QVExcelRunText* word = line[i];
            const double em = std::max(before->property->fontSize, word->property->fontSize);
            const double gap = word->left() - before->right();
            const bool wordGap = columnGap > 0.0 && gap >= 0.0 && gap <= kWordGapShareOfColumnGap * columnGap;
            // Runs with no blank between them are pieces of one word, even
            // where the word goes on at the edge of words of other lines (a
            // listing's code in another colour or face: "\gender" then
            // "}{f},", fixed-pitch glyphs lining up with the lines around).
            // A logo's letter kerned into the letter set higher or lower
            // before it goes on from it too ("LuaTE" then "X on pdfTEXi").
            // Runs holding joined lines are pieces of one word only where
            // both span the same lines (a listing's wrapped code), not where
            // one reaches a line the other has not (an index's letter
            // heading joined with the leaders of the entry under it).
            const bool sameLines = !(word->joinsLines || before->joinsLines) ||
                                   (std::fabs(word->top() - before->top()) < kSameLinesEm * em &&
                                    std::fabs(word->bottom() - before->bottom()) < kSameLinesEm * em);
            const bool pieceOfAWord =
                sameLines &&
                (touches(before, word) || (word->left() < before->right() && isKernedPieceOf(before, word)));
            // A logo's letter set higher or lower goes on from the letter it
            // touches, and the words after it from the letter before it.
            // So does an index or a footnote's mark set close after a word,
            // and marks set close after it on the word's line ("xfp¹;"); a
            // footnote's mark opening its line goes on into its note.
            const auto punctuationAfter = [&]() {
                const double gap = word->left() - before->right();
                return gap > -kTouchingGapEm * em && gap < kSameCellGapEm * em && word->text &&
                       !qv_opensWord(word->text->bytes, word->text->length);
            };
            const bool noteMark = i == 1 && isNoteMarkBefore(before, word);
            // A mark with a word set close after it on the line may open
            // that word's note as well ("Orthanc, ²Sep 14: ..."): it keeps
            // to neither.
            const bool opensTheNext =
                i + 1 < line.size() && std::fabs(line[i + 1]->baseline() - before->baseline()) < kSameCellBaseline &&
                line[i + 1]->left() - word->right() < kSameCellGapEm * em && line[i + 1]->text &&
                qv_opensWord(line[i + 1]->text->bytes, line[i + 1]->text->length);
            const bool onItsLine =
                std::fabs(word->baseline() - before->baseline()) < kSameCellBaseline ||
                qv_excelIsShiftedPieceOfLine(before, word) ||
                (i >= 2 && qv_excelIsShiftedPieceOfLine(line[i - 2], before) &&
                 std::fabs(word->baseline() - line[i - 2]->baseline()) < kSameCellBaseline) ||
                (isIndexAfter(before, word) && !opensTheNext) || noteMark ||
                (i >= 2 && isIndexAfter(line[i - 2], before) &&
                 std::fabs(word->baseline() - line[i - 2]->baseline()) < kSameCellBaseline && punctuationAfter());
            // The halves of a coordinate pair a blank apart are one cell,
            // where a minus of another face opens the second ("(13.59," then
            // "−3.59)" in a typewriter face, its blank wider than half an em).
            const auto halvesOfAPair = [&]() {
                return gap >= 0.0 && gap < kPairHalvesGapEm * em && before->text && before->text->length > 0 &&
                       before->text->bytes[0] == '(' && isCoordinatePair(textOf(before) + " " + textOf(word));
            };
            if (word->columnIndex == before->columnIndex || word->isPartedFromTheLeft || !onItsLine ||
                !(gap < kSameCellGapEm * em || halvesOfAPair()) ||
                (!pieceOfAWord && columnMates(word) >= (wordGap ? kColumnMatesPastAWordGap : 1) && !halvesOfAPair()))
                continue;
            // Text in larger print after small figures or marks that open
            // the line, or stand in a column (a footnote's mark, a listing's
            // line numbers), or after small figures that open its stretch
            // after a gap between cells (a one-line listing's "1" right of a
            // label) stands apart from them, a blank at least away. Small
            // marks in a line of prose ("those are .-=+' and arabic
            // numerals") go on to the words after them.
            const auto opensItsStretch = [&]() {
                const QVExcelRunText* earlier = line[i - 2];
                const double earlierEm = std::max(earlier->property->fontSize, before->property->fontSize);
                if (isIndexAfter(earlier, before))
                    return false;
                return !(std::fabs(before->baseline() - earlier->baseline()) < kSameCellBaseline) ||
                       !(before->left() - earlier->right() < kSameCellGapEm * earlierEm);
            };
            // An index set lower than the text after it is neither.
            const bool lowered = before->baseline() - word->baseline() >= kSameCellBaseline;
            if (isLargerTextAfterMarks(before, word) && !touches(before, word) && !lowered &&
                !noteMark &&
                (i == 1 || (isFiguresRun(before) && opensItsStretch()) || linesUpWithItsSize(before)) &&
                !(i >= 2 && closesBracketsAround(line[i - 2], before, word)))
                continue;
            // A note in the margin (a word opening the line, left of where
            // the text's lines start) stands apart from the text beside it;
            // a name that runs on into the text with no blank is no note.
            if (i == 1 && isANoteInTheMargin(before, word) && !touches(before, word))
                continue;
            // The runs after it that shared its cell go with it.
            const int32_t from = word->columnIndex;
            for (size_t k = i; k < line.size(); ++k)
                if (line[k]->columnIndex == from)
                    line[k]->columnIndex = before->columnIndex;
            moved = true;
        }
    }
    if (moved)
        renumberColumnsConsecutively(runs);
}

// Parting runs at the column gaps of their block of lines:
// lines whose baselines lie within this share of the line's height are one
// line;
constexpr float kSameLineRatio = 0.3f;
// lines whose baselines are at most this many times the taller line's
// height apart belong to one block (a blank line ends it);
constexpr float kBlockLineSpacing = 2.0f;
// a block reaches at most this many lines up and down from a line;
constexpr size_t kBlockReach = 40;
// a run is parted where at least this many other rows of its block, and
// more than half of the nearest ones with text across the run, leave a gap;
constexpr int32_t kLeastSplittingRows = 2;
constexpr size_t kJudgingRows = 6;
// and where the gap they all leave free is at least this many word spaces
// wide: a gap between columns, not one between words that happen to line
// up (a fixed-pitch block of code has those in every line).
constexpr float kColumnGapWordSpaces = 1.4f;
// A word space is taken as at least this share of the font size (the
// parser's estimate is the narrowest advance it saw, which a dot leader or
// a kerned glyph can make tiny), and at most this one (a symbol font whose
// only glyph on the page is a minus sign, U+2212, gives its advance).
constexpr float kLeastWordSpaceEm = 0.25f;
constexpr float kMostWordSpaceEm = 0.5f;

// Figures of a fixed-pitch listing set one blank apart:
// two figures closer than this share of the font size may be digit groups
// of one number (one blank of a fixed-pitch face is 0.6 of it, two are 1.2);
constexpr double kFigureGroupGapEm = 0.9;
// word edges closer than this share of the font size line up.
constexpr double kAlignedEdgeEm = 0.2;

// A word of a line: a piece of a run between its word breaks.
struct Word {
    float left;
    float right;
    float inkRight; // where its ink ends: blank glyphs after it left out
    QVExcelRunText* run;
    // The break of the run the word follows; -1 for the run's first word.
    int32_t breakIndex;
    // Digits, possibly with signs, parentheses, grouping and decimal marks
    // and a percent sign.
    bool isFigure;
    // It does not follow a figure that close: it starts a cell of its own
    // rather than continuing a number by another digit group.
    bool standsAlone;
    // It and the words that close to it on either side are all figures
    // (a row of a listing, not a sentence quoting numbers).
    bool amongFiguresOnly;
    // It ends with a comma or a semicolon: the next figure is the next item
    // of a list ("5, 6, 7"), not another column.
    bool endsAnItem;
    // The characters it shows, and whether they read as one number as a
    // table prints one.
    int32_t characters = 0;
    bool isNumber = false;
    bool isDigitGroup = false;
    // Its text, blanks after it included.
    std::string_view text;
    // It is the last word of its run as the page drew it (the run may be
    // parted at its breaks later on).
    bool endsItsRun = false;
};

bool endsAnItemOfAList(const char* bytes, int32_t length)
{
    while (length > 0 && static_cast<unsigned char>(bytes[length - 1]) <= 0x20)
        --length;
    return length > 0 && (bytes[length - 1] == ',' || bytes[length - 1] == ';');
}

// A line of text as the words it shows: its runs cut at their word breaks.
struct Line {
    float baseline;
    float height;
    std::vector<Word> words; // in the order of their left edges
};

bool isFigureText(const char* bytes, int32_t length)
{
    while (length > 0 && static_cast<unsigned char>(bytes[length - 1]) <= 0x20)
        --length;
    while (length > 0 && static_cast<unsigned char>(bytes[0]) <= 0x20) {
        ++bytes;
        --length;
    }
    // A minus sign as typeset (U+2212) signs a figure as a hyphen-minus does.
    constexpr std::string_view kTrueMinusSign = "\xE2\x88\x92";
    if (std::string_view(bytes, static_cast<size_t>(length)).substr(0, kTrueMinusSign.size()) == kTrueMinusSign) {
        bytes += kTrueMinusSign.size();
        length -= static_cast<int32_t>(kTrueMinusSign.size());
    }
    bool digit = false;
    for (int32_t i = 0; i < length; ++i) {
        const char c = bytes[i];
        if (c >= '0' && c <= '9')
            digit = true;
        else if (std::string_view(".,%()+-").find(c) == std::string_view::npos)
            return false;
    }
    return digit;
}

// The UTF-8 characters of a text, blanks at its ends left out.
int32_t visibleCharacters(const char* bytes, int32_t length)
{
    while (length > 0 && static_cast<unsigned char>(bytes[length - 1]) <= 0x20)
        --length;
    int32_t i = 0;
    while (i < length && static_cast<unsigned char>(bytes[i]) <= 0x20)
        ++i;
    int32_t characters = 0;
    for (; i < length; ++i)
        characters += (static_cast<unsigned char>(bytes[i]) & 0xC0) != 0x80;
    return characters;
}

// The lines as the fixed-pitch table reader takes them.
std::vector<QVExcelPitchLine> pitchLinesOf(const std::vector<Line>& lines)
{
    std::vector<QVExcelPitchLine> out;
    out.reserve(lines.size());
    for (const Line& line : lines) {
        QVExcelPitchLine& pitched = out.emplace_back();
        pitched.baseline = line.baseline;
        pitched.height = line.height;
        for (const Word& word : line.words)
            pitched.words.push_back({word.left, word.inkRight, word.characters, word.run->property->fontSize,
                                     word.isNumber, word.isDigitGroup, word.run, word.breakIndex, word.text});
    }
    return out;
}

std::vector<Line> linesOf(const Runs& runs, std::map<const QVExcelRunText*, size_t>* lineOf)
{
    Runs sorted = runs;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const QVExcelRunText* a, const QVExcelRunText* b) { return a->baseline() < b->baseline(); });
    std::vector<Line> lines;
    for (QVExcelRunText* r : sorted) {
        const float height = std::max(r->bottom() - r->top(), 0.0f);
        if (lines.empty() ||
            !(r->baseline() - lines.back().baseline <= kSameLineRatio * std::min(height, lines.back().height)))
            lines.push_back({r->baseline(), height, {}});
        Line& line = lines.back();
        (*lineOf)[r] = lines.size() - 1;
        line.height = std::max(line.height, height);
        const char* bytes = r->text->bytes ? r->text->bytes : "";
        float left = r->left();
        int32_t start = 0;
        for (size_t k = 0; k <= r->wordBreaks.size(); ++k) {
            const bool last = k == r->wordBreaks.size();
            const int32_t end = last ? r->text->length : std::clamp(r->wordBreaks[k].offset, start, r->text->length);
            const float right = last ? r->right() : r->wordBreaks[k].leftX;
            line.words.push_back({left, right, last ? r->inkRight() : right, r,
                                  static_cast<int32_t>(k) - 1, isFigureText(bytes + start, end - start), true,
                                  false, endsAnItemOfAList(bytes + start, end - start), 0, false, false, {}});
            line.words.back().characters = visibleCharacters(bytes + start, end - start);
            line.words.back().isNumber = qv_excelIsPrintedNumber(bytes + start, end - start);
            line.words.back().isDigitGroup = qv_excelIsDigitGroup(bytes + start, end - start);
            line.words.back().text = std::string_view(bytes + start, static_cast<size_t>(std::max(end - start, 0)));
            line.words.back().endsItsRun = last;
            if (!last) {
                left = r->wordBreaks[k].rightX;
                start = std::clamp(r->wordBreaks[k].resume, end, r->text->length);
            }
        }
    }
    for (Line& line : lines) {
        std::stable_sort(line.words.begin(), line.words.end(),
                         [](const Word& a, const Word& b) { return a.left < b.left; });
        std::vector<bool> close(line.words.size(), false); // to the word before
        for (size_t i = 1; i < line.words.size(); ++i) {
            const Word& before = line.words[i - 1];
            Word& word = line.words[i];
            const double em = std::max(before.run->property->fontSize, word.run->property->fontSize);
            close[i] = word.left - before.inkRight < kFigureGroupGapEm * em;
            word.standsAlone = !(before.isFigure && word.isFigure && close[i]);
        }
        for (size_t from = 0; from < line.words.size();) {
            size_t to = from + 1;
            while (to < line.words.size() && close[to])
                ++to;
            const bool figures = std::all_of(line.words.begin() + static_cast<std::ptrdiff_t>(from),
                                             line.words.begin() + static_cast<std::ptrdiff_t>(to),
                                             [](const Word& w) { return w.isFigure; });
            for (size_t i = from; i < to; ++i)
                line.words[i].amongFiguresOnly = figures;
            from = to;
        }
    }
    return lines;
}

// The blank around x that a line leaves between two of its words within
// [spanLeft, spanRight]; empty (left > right) when a word covers x or
// the line has no word on one side.
std::pair<float, float> freeAround(const Line& line, float x, float spanLeft, float spanRight)
{
    float before = -1.0e9f, after = 1.0e9f;
    for (const Word& word : line.words) {
        if (word.left < x && word.right > x)
            return {1.0f, 0.0f};
        if (word.right <= x && word.right > spanLeft)
            before = std::max(before, word.right);
        if (word.left >= x && word.left < spanRight)
            after = std::min(after, word.left);
    }
    if (before < -1.0e8f || after > 1.0e8f)
        return {1.0f, 0.0f};
    return {before, after};
}

// Whether the gap a line leaves free from `left` to `right` parts a line
// number from its code: the run ending there is of small figures or marks,
// and the run starting there, like the run `across` the gap on another
// line, is text in larger print.
bool partsMarksFromText(const Line& line, float left, float right, const QVExcelRunText* across)
{
    const QVExcelRunText* marks = nullptr;
    const QVExcelRunText* text = nullptr;
    for (const Word& word : line.words) {
        if (word.right == left)
            marks = word.run;
        if (word.left == right)
            text = word.run;
    }
    return marks && text && isLargerTextAfterMarks(marks, text) && isLargerTextAfterMarks(marks, across);
}

bool hasTextAcross(const Line& line, float spanLeft, float spanRight)
{
    for (const Word& word : line.words)
        if (word.left < spanRight && word.right > spanLeft)
            return true;
    return false;
}

// The lines of the block of line `li`: those above and below it, each close
// to the next.
std::vector<const Line*> blockAround(const std::vector<Line>& lines, size_t li)
{
    std::vector<const Line*> block;
    for (size_t k = li; k > 0 && li - k < kBlockReach; --k) {
        const Line& near = lines[k - 1];
        if (!(lines[k].baseline - near.baseline <= kBlockLineSpacing * std::max(lines[k].height, near.height)))
            break;
        block.push_back(&near);
    }
    for (size_t k = li + 1; k < lines.size() && k - li <= kBlockReach; ++k) {
        const Line& near = lines[k];
        if (!(near.baseline - lines[k - 1].baseline <= kBlockLineSpacing * std::max(lines[k - 1].height, near.height)))
            break;
        block.push_back(&near);
    }
    return block;
}

// Whether a word is a group of three digits (with decimals) and a trailing
// minus: the last group of a negative figure grouped by blanks ("955.70-").
bool isDigitGroupWithTrailingMinus(std::string_view word)
{
    while (!word.empty() && static_cast<unsigned char>(word.back()) <= 0x20)
        word.remove_suffix(1);
    const std::string_view figure = qv_excelWithoutTrailingMinus(word);
    return figure.size() < word.size() && qv_excelIsDigitGroup(figure.data(), static_cast<int32_t>(figure.size()));
}

// Whether `next` goes on with the number `first` ends, as a figure grouped
// by blanks: one to three digits (after a sign, a bracket or a currency
// text) then, a blank or so later, a group of three (with decimals, a
// trailing minus).
bool continuesANumberByBlanks(const Word& first, const Word& next, double em)
{
    if (!(next.isDigitGroup || isDigitGroupWithTrailingMinus(next.text)) ||
        next.left - first.inkRight >= kFigureGroupGapEm * em)
        return false;
    std::string_view digits = first.text;
    while (!digits.empty() && static_cast<unsigned char>(digits.back()) <= 0x20)
        digits.remove_suffix(1);
    const size_t last = digits.find_last_not_of("0123456789");
    const std::string_view group = last == std::string_view::npos ? digits : digits.substr(last + 1);
    if (group.empty() || group.size() > 3)
        return false;
    // Before the group: nothing, or signs, brackets and currency texts.
    std::string_view before = digits.substr(0, digits.size() - group.size());
    if (!before.empty() && before.back() == ' ')
        return false;
    while (!before.empty()) {
        if (before.front() == '-' || before.front() == '(' || before.front() == '+' ||
            static_cast<unsigned char>(before.front()) <= 0x20) {
            before.remove_prefix(1);
            continue;
        }
        if (before.substr(0, 3) == "\xE2\x88\x92") {
            before.remove_prefix(3);
            continue;
        }
        const size_t n = qv_currencyTextLengthAt(before.data(), before.size());
        if (n == 0)
            return false;
        before.remove_prefix(n);
    }
    return true;
}

// Whether the other lines of the block that print a figure where `next`
// stands print it as `next` does: a group of three going on from the
// group before it a blank earlier, one line at least (a figure going on
// from a word of text is none of the column's).
bool columnGroupsAgree(const Word& first, const Word& next, const std::vector<const Line*>& block)
{
    const double em = std::max(first.run->property->fontSize, next.run->property->fontSize);
    const float tolerance = static_cast<float>(kAlignedEdgeEm * em);
    int32_t agreeing = 0;
    for (const Line* line : block)
        for (size_t k = 0; k < line->words.size(); ++k) {
            const Word& word = line->words[k];
            if (&word == &next || !word.isFigure ||
                !(std::fabs(word.left - next.left) <= tolerance || std::fabs(word.inkRight - next.inkRight) <= tolerance))
                continue;
            // Figures going on from words of text ("FY 2021") are text;
            // one standing clear of the word before it is a figure of fewer
            // groups ("569.74" under "137 864.82").
            if (k > 0 && (!line->words[k - 1].isFigure ||
                          word.left - line->words[k - 1].inkRight >= kFigureGroupGapEm * em))
                continue;
            if (k == 0 || !continuesANumberByBlanks(line->words[k - 1], word, em))
                return false;
            ++agreeing;
        }
    return agreeing > 0;
}

// Two figures one blank apart, `first` then `next`, are two cells (unless
// the first ends an item of a list) where another line of the block has a
// word standing where each of them stands: the first starting or ending with `first` and clear of `next`,
// the second starting or ending with `next`, clear of `first`, and
// standing alone (a heading over each column, or figures with wider gaps
// between them). The digit groups of a number in a column stay one: a
// heading spans them all, and the groups of the numbers below continue
// numbers of their own.
//
//     Dept   A   B   C         headings over right-aligned columns
//          512 353 120         three figures, not 512353120
//           89  17 202
bool standsInColumnsOfItsBlock(const Word& first, const Word& next, const std::vector<const Line*>& block)
{
    if (first.endsAnItem)
        return false;
    const double em = std::max(first.run->property->fontSize, next.run->property->fontSize);
    const float tolerance = static_cast<float>(kAlignedEdgeEm * em);
    auto linesUp = [tolerance](const Word& a, const Word& b) {
        return std::fabs(a.left - b.left) <= tolerance || std::fabs(a.inkRight - b.inkRight) <= tolerance;
    };
    // Where the figures of the column below are grouped as this one is, a
    // group of three digits a blank after one to three ("1 489 775,82"
    // over "−304 417,82"), a heading word that goes on from the word before
    // it ("FY 2021") heads no column of that group: it lines up by chance.
    const bool groupsAgree = continuesANumberByBlanks(first, next, em) && columnGroupsAgree(first, next, block);
    for (const Line* line : block) {
        bool overFirst = false;
        for (size_t k = 0; k < line->words.size(); ++k) {
            const Word& word = line->words[k];
            const bool edgeOfRun = word.breakIndex < 0 || word.endsItsRun;
            if (overFirst && word.breakIndex < 0 && word.standsAlone && linesUp(word, next) &&
                word.left > first.inkRight &&
                !(groupsAgree && k > 0 && word.left - line->words[k - 1].inkRight < kFigureGroupGapEm * em))
                return true;
            if (edgeOfRun && linesUp(word, first) && word.inkRight < next.left)
                overFirst = true;
        }
    }
    return false;
}

// A word of blanks and currency texts alone ("€", "£ ").
bool isCurrencyOnly(std::string_view word)
{
    bool any = false;
    while (!word.empty()) {
        if (static_cast<unsigned char>(word.front()) <= 0x20) {
            word.remove_prefix(1);
            continue;
        }
        const size_t n = qv_currencyTextLengthAt(word.data(), word.size());
        if (n == 0)
            return false;
        word.remove_prefix(n);
        any = true;
    }
    return any;
}

// An amount: a number with decimals or digits grouped by commas, with its
// currency text as the word after it ("1,300.00", "(298.75)", "0.50 £"),
// or an accounting format's zero, a dash beside a currency text
// ("€      -", "- €"). Whole numbers (a line's number, a list's "(10)", a
// count) and dates ("26.11.1699") are no amounts here.
bool isAmountOrZero(std::string_view word)
{
    while (!word.empty() && static_cast<unsigned char>(word.back()) <= 0x20)
        word.remove_suffix(1);
    if (qv_excelIsFigureWord(word))
        return qv_excelIsPrintedNumber(word.data(), static_cast<int32_t>(word.size())) &&
               word.find_first_of(".,") != std::string_view::npos;
    const size_t dash = word.find('-');
    return dash != std::string_view::npos && word.find('-', dash + 1) == std::string_view::npos &&
           (dash > 0 || dash + 1 < word.size()) && (dash == 0 || isCurrencyOnly(word.substr(0, dash))) &&
           (dash + 1 == word.size() || isCurrencyOnly(word.substr(dash + 1)));
}

// A sign and one to three digits: the first group of a number grouped by
// blanks, where a digit group follows.
bool isFirstDigitGroup(std::string_view word)
{
    while (!word.empty() && static_cast<unsigned char>(word.back()) <= 0x20)
        word.remove_suffix(1);
    if (!word.empty() && (word.front() == '-' || word.front() == '('))
        word.remove_prefix(1);
    return !word.empty() && word.size() <= 3 && word.find_first_not_of("0123456789") == std::string_view::npos;
}

// A figure as a sheet's column prints it: digits with their signs,
// grouping, decimals, percent sign or currency ("-45", "1,200", "12,5",
// "25.5%", "(0.75)"), or an accounting format's dash for zero. A note's
// number in parentheses ("(2)", "(2019)") is none.
bool isColumnFigure(std::string_view word)
{
    while (!word.empty() && static_cast<unsigned char>(word.back()) <= 0x20)
        word.remove_suffix(1);
    while (!word.empty() && static_cast<unsigned char>(word.front()) <= 0x20)
        word.remove_prefix(1);
    if (word == "-" || word == "\xE2\x88\x92")
        return true;
    // A minus sign after the digits ("20,29-").
    if (word.size() > 1 && word.back() == '-' && word[word.size() - 2] >= '0' && word[word.size() - 2] <= '9')
        word.remove_suffix(1);
    if (word.size() > 2 && word.front() == '(' && word.back() == ')' &&
        word.substr(1, word.size() - 2).find_first_not_of("0123456789") == std::string_view::npos)
        return false;
    if (!qv_excelIsFigureWord(word) || std::count(word.begin(), word.end(), '(') != std::count(word.begin(), word.end(), ')'))
        return false;
    // Its digits read as one number: groups of three after the first, and
    // one decimal mark at most (no section number "11.1.10", no date).
    const size_t from = word.find_first_of("0123456789");
    const size_t to = word.find_last_of("0123456789");
    const std::string_view digits = word.substr(from, to - from + 1);
    size_t marks = 0, run = 0, lastMark = std::string_view::npos;
    bool groupsOfThree = true;
    for (size_t k = 0; k < digits.size(); ++k) {
        if (digits[k] >= '0' && digits[k] <= '9') {
            ++run;
            continue;
        }
        if (lastMark != std::string_view::npos && run != 3)
            groupsOfThree = false;
        ++marks;
        lastMark = k;
        run = 0;
    }
    return marks <= 1 || groupsOfThree;
}

// A percent sign alone, set a blank after its figure ("12,5 %").
bool isPercentOnly(std::string_view word)
{
    while (!word.empty() && static_cast<unsigned char>(word.back()) <= 0x20)
        word.remove_suffix(1);
    return word == "%";
}

// The words that open a cell of a left-aligned column set a few points
// after a column of figures (a spreadsheet prints a note or a remark right
// after the padding that ends the figure before it):
//
//     Amount      Note          headings at the columns' left edges
//       1,300.00 (2)            figures each starting where its width puts
//       (298.75) see (3)        it; the words after them starting at one
//          12.30 ok             edge, line after line
//
// A word following an amount (or a zero) within half an em of its blanks
// opens a cell where, on at least two other lines of its block, a word
// starting at its left edge follows such an amount within an em (a zero's
// dash ends short of the padded digits), the amounts not all starting at
// one place. A digit group after the first group of a grouped number
// continues it, and punctuation set close after a figure ends it.
//
// Where a word of another line (the column's heading) starts at the word's
// left edge an em or more after the word before it, any figure opens the
// cell before the word (whole numbers, percentages, figures of one width
// alike), given two other lines of the block whose figures end where the
// figure does or whose words after a figure start where the word does
// (two such words, or figures of the two nearest lines ending where the
// figure does); where no heading marks the edge, the figures must start
// apart and the texts after them end apart.
std::set<std::pair<const QVExcelRunText*, int32_t>> cellsAfterFigures(const std::vector<Line>& lines)
{
    // Punctuation set close after a figure ("1307,") continues it.
    constexpr double kLeastCellGapEm = 0.1;
    // Figures of a column whose words after them start nowhere else stand
    // within this many lines of each other.
    constexpr size_t kFigureMateRows = 2;
    std::set<std::pair<const QVExcelRunText*, int32_t>> starts;
    // The figure before a word that follows it within `reachEm` (with its
    // currency after it, "0.50 £"), or null. A currency text is the
    // figure's own. `anyFigure` takes every figure of a sheet's column,
    // not only amounts and zeros, and its percent sign set apart.
    auto figureBefore = [](const Line& line, size_t i, double reachEm, bool anyFigure) -> const Word* {
        if (i == 0 || isCurrencyOnly(line.words[i].text) || line.words[i].text.empty() ||
            // An accounting format's currency and trailing minus after a
            // figure are its own ("2,709.22 €-"); after a zero's "-€" the
            // "€-" is the next column's zero.
            (isCurrencyOnly(qv_excelWithoutTrailingMinus(line.words[i].text)) &&
             line.words[i - 1].text.find_first_of("0123456789") != std::string_view::npos) ||
            (anyFigure && (isPercentOnly(line.words[i].text) || line.words[i].isDigitGroup ||
                           std::string_view("+-=<>*/^|0123456789").find(line.words[i].text.front()) !=
                               std::string_view::npos)) ||
            std::string_view(",.;:)]}%").find(line.words[i].text.front()) != std::string_view::npos)
            return nullptr;
        const Word* before = &line.words[i - 1];
        const Word& word = line.words[i];
        const double em = std::max(before->run->property->fontSize, word.run->property->fontSize);
        // From the end of its blanks: a figure's padding stands in its cell.
        const double gap = word.left - before->right;
        if (!(gap >= kLeastCellGapEm * em && gap < reachEm * em))
            return nullptr;
        // A currency text (or a percent sign) after a figure or a dash is
        // the figure's, or the zero's ("- €").
        if ((isCurrencyOnly(before->text) || (anyFigure && isPercentOnly(before->text))) && i >= 2 &&
            before->left - line.words[i - 2].right < reachEm * em) {
            const Word* figure = &line.words[i - 2];
            std::string_view dash = figure->text;
            while (!dash.empty() && static_cast<unsigned char>(dash.back()) <= 0x20)
                dash.remove_suffix(1);
            return dash == "-" || isAmountOrZero(figure->text) || (anyFigure && isColumnFigure(figure->text))
                       ? figure
                       : nullptr;
        }
        if (!(anyFigure ? isColumnFigure(before->text) : isAmountOrZero(before->text)) ||
            (word.isDigitGroup && isFirstDigitGroup(before->text)))
            return nullptr;
        // A figure of a column opens its cell: it touches no word before it
        // ("x-", "a1"). A digit group after the first group of a number
        // grouped by blanks ("10 000") is part of that number.
        if (anyFigure && i >= 2 && before->isDigitGroup && isFirstDigitGroup(line.words[i - 2].text) &&
            before->left - line.words[i - 2].inkRight < kFigureGroupGapEm * em)
            return &line.words[i - 2];
        if (anyFigure && i >= 2 && before->left - line.words[i - 2].inkRight < kLeastCellGapEm * em)
            return nullptr;
        return before;
    };
    // The edges found: the line, where its figure ends and its word starts.
    struct Edge {
        size_t line;
        float end;
        float start;
        float tolerance;
    };
    std::vector<Edge> edges;
    // Where the figure before word i ends (its currency or percent sign
    // after it included).
    auto figureEnd = [](const Line& line, size_t i) { return line.words[i - 1].inkRight; };
    for (size_t li = 0; li < lines.size(); ++li) {
        const std::vector<Word>& words = lines[li].words;
        const std::vector<const Line*> block = blockAround(lines, li);
        for (size_t i = 1; i < words.size(); ++i) {
            const Word& word = words[i];
            const float tolerance = static_cast<float>(kAlignedEdgeEm * word.run->property->fontSize);
            if (const Word* figure = figureBefore(lines[li], i, kSameCellGapEm, false)) {
                int32_t mates = 0;
                bool figuresApart = false;
                for (const Line* near : block)
                    for (size_t k = 1; k < near->words.size(); ++k) {
                        if (std::fabs(near->words[k].left - word.left) > tolerance)
                            continue;
                        if (const Word* other = figureBefore(*near, k, kStretchedWordGapEm, false)) {
                            ++mates;
                            figuresApart = figuresApart || std::fabs(other->left - figure->left) > tolerance;
                        }
                    }
                // A word that is no figure (a note, a remark) opens a cell
                // only where the column has an edge of its own there: a
                // word of another line (its heading) starts at it apart
                // from the words before. A note set after the figure in its
                // cell ("10,000 (1)") has none.
                bool edge = isAmountOrZero(word.text);
                for (const Line* near : block)
                    for (size_t k = 0; !edge && k < near->words.size(); ++k) {
                        const Word& other = near->words[k];
                        const double em = other.run->property->fontSize;
                        edge = std::fabs(other.left - word.left) <= tolerance &&
                               (k == 0 || other.left - near->words[k - 1].right >= kStretchedWordGapEm * em);
                    }
                if (mates >= 2 && figuresApart && edge) {
                    starts.insert({word.run, word.breakIndex});
                    edges.push_back({li, figureEnd(lines[li], i), word.left, tolerance});
                    continue;
                }
            }
            const Word* figure = figureBefore(lines[li], i, kSameCellGapEm, true);
            if (!figure)
                continue;
            const float end = figureEnd(lines[li], i);
            bool headed = false, figuresApart = false, textsApart = false, leftAlignedText = false;
            int32_t mates = 0, linedMates = 0, nearMates = 0;
            for (const Line* near : block) {
                bool mate = false;
                for (size_t k = 1; k < near->words.size(); ++k) {
                    const Word& other = near->words[k];
                    const double em = other.run->property->fontSize;
                    const bool lined = std::fabs(other.left - word.left) <= tolerance;
                    if (lined && other.left - near->words[k - 1].right >= kStretchedWordGapEm * em)
                        headed = true;
                    const Word* before = figureBefore(*near, k, kStretchedWordGapEm, true);
                    if (!before)
                        continue;
                    const bool ending = std::fabs(figureEnd(*near, k) - end) <= tolerance;
                    mate = mate || lined || ending;
                    linedMates += lined;
                    if (ending)
                        figuresApart = figuresApart || std::fabs(before->left - figure->left) > tolerance;
                    if (lined) {
                        figuresApart = figuresApart || std::fabs(before->left - figure->left) > tolerance;
                        textsApart = textsApart || std::fabs(other.run->inkRight() - word.run->inkRight()) > tolerance;
                    }
                }
                // A figure of the line ending where the figure does; text
                // starting where it does.
                for (size_t k = 0; k < near->words.size(); ++k) {
                    const Word& other = near->words[k];
                    // A digit group going on from the first group of its
                    // number is none of its own ("000" of "10 000").
                    if (k > 0 && other.isDigitGroup && isFirstDigitGroup(near->words[k - 1].text) &&
                        other.left - near->words[k - 1].inkRight < kFigureGroupGapEm * other.run->property->fontSize)
                        continue;
                    const bool figureWord = isColumnFigure(other.text);
                    const bool ending = std::fabs(other.inkRight - end) <= tolerance && figureWord;
                    mate = mate || ending;
                    if (ending)
                        figuresApart = figuresApart || std::fabs(other.left - figure->left) > tolerance;
                    leftAlignedText = leftAlignedText ||
                                      (std::fabs(other.left - figure->left) <= tolerance && !figureWord);
                }
                mates += mate;
                const size_t at = static_cast<size_t>(near - lines.data());
                nearMates += mate && (at > li ? at - li : li - at) <= kFigureMateRows;
            }
            // Without a heading at its edge, the words after the figures
            // show a column of their own where they start at one edge and
            // end apart while the figures before them start apart (a cell
            // "figure, note" set right-aligned has its notes start apart
            // wherever they differ in width); three lines at least show
            // it. Figures of one width with a heading need a column of
            // their own: no text of another line
            // starts where they do (a left-aligned column of "0 (zero)",
            // "j (j)"). A word of digits after a figure is left to the
            // figures' own columns.
            const bool closeMates = linedMates >= 2 || nearMates >= 2;
            if (mates >= 2 && (figuresApart ? (headed && closeMates) || (textsApart && linedMates >= 2)
                                            : headed && closeMates && !leftAlignedText)) {
                starts.insert({word.run, word.breakIndex});
                edges.push_back({li, end, word.left, tolerance});
            }
        }
    }
    // The heading over such columns parts where their rows do: a heading
    // word set right-aligned over the figures and the next column's heading
    // set at its left edge stand a word space apart too ("Net Branch").
    // Each edge that two rows show parts the line just above the first of
    // them, a heading of few words and no figure with a column gap between
    // two of them, where a word ends with the figures and the next starts
    // with the words after them.
    constexpr size_t kMostHeadingWords = 8;
    std::map<std::pair<long, long>, std::vector<const Edge*>> rowsOfEdge;
    for (const Edge& e : edges)
        rowsOfEdge[{std::lround(e.end * 4.0f), std::lround(e.start * 4.0f)}].push_back(&e);
    for (const auto& [at, rows] : rowsOfEdge) {
        (void)at;
        if (rows.size() < 2)
            continue;
        const Edge& first = **std::min_element(rows.begin(), rows.end(),
                                               [](const Edge* a, const Edge* b) { return a->line < b->line; });
        if (first.line == 0)
            continue;
        const std::vector<Word>& words = lines[first.line - 1].words;
        bool columnGap = false; // the line is no line of prose
        for (size_t k = 1; k < words.size(); ++k)
            columnGap = columnGap ||
                        words[k].left - words[k - 1].right >= kStretchedWordGapEm * words[k].run->property->fontSize;
        if (words.size() > kMostHeadingWords || !columnGap ||
            std::any_of(words.begin(), words.end(), [](const Word& w) { return isColumnFigure(w.text); }))
            continue;
        for (size_t k = 1; k < words.size(); ++k)
            if (std::fabs(words[k].left - first.start) <= first.tolerance &&
                std::fabs(words[k - 1].inkRight - first.end) <= first.tolerance && words[k].left > words[k - 1].inkRight)
                starts.insert({words[k].run, words[k].breakIndex});
    }
    return starts;
}

} // namespace

// --- construction -----------------------------------------------------------

QVExcelPage::QVExcelPage(int32_t number, QVString* folder)
    : sheetColumns(new QVArray()), sheetRows(new QVArray()), sheetMergeCells(new QVArray()),
      allRunTextArray(new QVArray()), allTempRowArray(new QVArray())
{
    if (folder) {
        workFolder = qv_retain(folder);
        pageNumber = number;
    }
}

QVExcelPage::~QVExcelPage()
{
    for (QVArray* a : {sheetColumns, sheetRows, sheetMergeCells, allRunTextArray, allTempRowArray})
        qv_release(a);
    qv_release(workFolder);
}

const char* QVExcelPage::staticClassName() const
{
    return "QVExcelPage";
}

// --- layout -----------------------------------------------------------------

void QVExcelPage::removeDuplicateRunTexts()
{
    // Runs of different texts are never duplicates, so each text's runs are
    // looked at on their own, in page order.
    std::unordered_map<std::string, Runs> byText;
    const Runs all = qv_excelRunsOf(allRunTextArray);
    for (QVExcelRunText* r : all)
        byText[textOf(r)].push_back(r);
    std::set<const QVExcelRunText*> duplicates;
    for (auto& [text, runs] : byText) {
        (void)text;
        // Each run is compared only with the runs near its place: those
        // whose baselines lie in the nearby one-point bands (two either side,
        // so that no rounding hides a copy) and, within a band, whose starts
        // lie within the left tolerance and a point more. A run whose place
        // is not a number has no copies.
        struct Place {
            int64_t band;
            float left;
            size_t at;
            bool operator<(const Place& other) const
            {
                if (band != other.band)
                    return band < other.band;
                return left != other.left ? left < other.left : at < other.at;
            }
        };
        constexpr int64_t kBandsAround = 2;
        constexpr double kBandLimit = 1e15;
        constexpr float kStartsAround = kDuplicateLeftTolerance + 1.0f;
        std::vector<Place> places;
        std::vector<size_t> placeOf(runs.size(), runs.size());
        for (size_t i = 0; i < runs.size(); ++i) {
            const double baseline = runs[i]->baseline();
            const float left = runs[i]->left();
            if (std::isfinite(baseline) && std::isfinite(left))
                places.push_back({static_cast<int64_t>(std::floor(std::clamp(baseline, -kBandLimit, kBandLimit))),
                                  left, i});
        }
        std::sort(places.begin(), places.end());
        for (size_t k = 0; k < places.size(); ++k)
            placeOf[places[k].at] = k;
        // Runs taken into a group are passed over at once.
        QVFreePlaces ungrouped(places.size());
        std::vector<bool> grouped(runs.size(), false);
        std::vector<size_t> near;
        for (size_t i = 0; i < runs.size(); ++i) {
            if (grouped[i])
                continue;
            // The runs near the first one not yet in a group (all before it
            // are): the candidates for its copies, in page order.
            QVExcelRunText* first = runs[i];
            near.clear();
            if (placeOf[i] < places.size()) {
                const Place& self = places[placeOf[i]];
                for (int64_t band = self.band - kBandsAround; band <= self.band + kBandsAround; ++band) {
                    const auto from =
                        std::lower_bound(places.begin(), places.end(), Place{band, self.left - kStartsAround, 0});
                    for (size_t k = ungrouped.firstFrom(static_cast<size_t>(from - places.begin()));
                         k < places.size(); k = ungrouped.firstFrom(k + 1)) {
                        const Place& place = places[k];
                        if (place.band != band || place.left > self.left + kStartsAround)
                            break;
                        const QVExcelRunText* r = runs[place.at];
                        if (place.at != i && std::fabs(r->left() - first->left()) <= kDuplicateLeftTolerance &&
                            std::fabs(r->baseline() - first->baseline()) <= kDuplicateBaselineTolerance &&
                            QVExcelRunTextProperty::isEqualToProperty(first->property, r->property))
                            near.push_back(place.at);
                    }
                }
                std::sort(near.begin(), near.end());
            }
            // A copy lies over the first or over another copy; a near run
            // that does not (the second "l" of "all" in small print, a whole
            // advance on) is left for a group of its own.
            const std::vector<bool> taken = qv_copiesLyingOver(
                i, near, [&runs](size_t run) { return runs[run]->left(); },
                [&runs](size_t run) { return copyReach(runs[run]); });
            Runs members{first};
            for (size_t k = 0; k < near.size(); ++k)
                if (taken[k])
                    members.push_back(runs[near[k]]);
            grouped[i] = true;
            if (placeOf[i] < places.size())
                ungrouped.take(placeOf[i]);
            for (size_t k = 0; k < near.size(); ++k)
                if (taken[k]) {
                    grouped[near[k]] = true;
                    ungrouped.take(placeOf[near[k]]);
                }
            for (size_t m = 0; m + 1 < members.size(); ++m)
                duplicates.insert(members[m]);
            // Printing a text again over itself is a way to embolden it.
            if (members.size() > 1)
                members.back()->property->isBold = 1;
        }
    }
    if (duplicates.empty())
        return;
    Runs kept;
    for (QVExcelRunText* r : all)
        if (!duplicates.count(r))
            kept.push_back(r);
    qv_excelRefillRuns(allRunTextArray, kept);
}

namespace {

// A minus sign touches the figure after it where the gap between them is
// under this share of the figure's size (a word space is about a quarter
// of it), or where it reaches at most this far over the figure;
constexpr double kSignTouchingEm = 0.12;
constexpr double kSignOverlapEm = 0.2;
// and it stands on the figure's line where their baselines lie closer than
// this share of the figure's size.
constexpr double kSignBaselineEm = 0.2;

// The text is a minus sign alone: a hyphen-minus, U+2212 or an en dash set
// for one.
bool isLoneMinusSign(const QVExcelRunText* run)
{
    std::string_view text = run->text && run->text->bytes
                                ? std::string_view(run->text->bytes, static_cast<size_t>(run->text->length))
                                : std::string_view();
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= 0x20)
        text.remove_suffix(1);
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= 0x20)
        text.remove_prefix(1);
    return text == "-" || text == "\xE2\x88\x92" || text == "\xE2\x80\x93";
}

} // namespace

void QVExcelPage::joinSignsTouchingTheirFigures()
{
    const Runs runs = qv_excelRunsOf(allRunTextArray);
    Runs signs;
    for (QVExcelRunText* r : runs)
        if (isLoneMinusSign(r) && !r->hasRaisedOrLoweredText())
            signs.push_back(r);
    if (signs.empty())
        return;
    std::map<const QVExcelRunText*, QVExcelRunText*> joinedOf; // by figure
    std::set<const QVExcelRunText*> taken;
    for (QVExcelRunText* sign : signs) {
        if (taken.count(sign))
            continue;
        const float signRight = sign->inkRight();
        QVExcelRunText* figure = nullptr;
        bool touchedOnTheLeft = false;
        for (QVExcelRunText* r : runs) {
            if (r == sign)
                continue;
            const double em = std::max(r->property->fontSize, sign->property->fontSize);
            if (!(std::fabs(r->baseline() - sign->baseline()) < kSignBaselineEm * em))
                continue;
            // A word ending where the sign starts: the sign joins it as a
            // hyphen or an operator ("3−0.25", "a-1").
            if (r->left() < sign->left() && r->inkRight() > sign->left() - kSignTouchingEm * em &&
                r->inkRight() < signRight)
                touchedOnTheLeft = true;
            const double gap = double(r->left()) - signRight;
            const char first = r->text && r->text->length > 0 ? r->text->bytes[0] : '\0';
            if (gap < kSignTouchingEm * r->property->fontSize && gap > -kSignOverlapEm * r->property->fontSize &&
                ((first >= '0' && first <= '9') || first == '.') && !taken.count(r) &&
                (!figure || r->left() < figure->left()))
                figure = r;
        }
        if (!figure || touchedOnTheLeft)
            continue;
        QVExcelRunText* joined = sign->copy();
        joined->appendTextOf(figure);
        qv_release(joined->property);
        joined->property = figure->property->copy();
        joined->textBox = figure->textBox;
        // The figure's line keeps its height: a sign set larger stands on
        // the figure's row.
        joined->setLeft(std::min(sign->left(), figure->left()));
        joined->width = joined->right() - joined->left();
        joined->hasTrailingBlanks = figure->hasTrailingBlanks;
        joined->trailingBlanksLeft = figure->trailingBlanksLeft;
        joined->columnLeft = figure->columnLeft;
        taken.insert(sign);
        taken.insert(figure);
        joinedOf[figure] = joined;
    }
    qv_excelPutJoinedRunsInPlace(allRunTextArray, runs, joinedOf, taken);
}

void QVExcelPage::splitRunsAtColumnGaps()
{
    const Runs runs = qv_excelRunsOf(allRunTextArray);
    std::map<const QVExcelRunText*, size_t> lineOf;
    const std::vector<Line> lines = linesOf(runs, &lineOf);
    // The words read their runs' texts as drawn: parting a run gives it a
    // new text, so the drawn ones are kept until the words are done with.
    struct DrawnTexts {
        std::vector<QVString*> texts;
        ~DrawnTexts()
        {
            for (QVString* text : texts)
                qv_release(text);
        }
    } drawn;
    drawn.texts.reserve(runs.size());
    for (QVExcelRunText* run : runs)
        drawn.texts.push_back(qv_retain(run->text));
    // The columns of tables set in a fixed-pitch face.
    const std::vector<QVExcelPitchLine> pitchLines = pitchLinesOf(lines);
    const QVExcelFixedPitchColumns table = qv_excelFixedPitchColumns(pitchLines);
    for (QVExcelRunText* run : runs) {
        auto left = table.columnLefts.find({run, -1});
        if (left != table.columnLefts.end())
            run->columnLeft = left->second;
    }
    std::set<std::pair<const QVExcelRunText*, int32_t>> afterFigures = cellsAfterFigures(lines);
    // Columns a blank or two apart that the whole table shows.
    std::set<QVExcelWordBreakRef> headings;
    const std::set<QVExcelWordBreakRef> acrossAlleys = qv_excelCellsAcrossColumnAlleys(pitchLines, &headings);
    afterFigures.insert(acrossAlleys.begin(), acrossAlleys.end());
    for (const auto& [run, breakIndex] : afterFigures)
        if (breakIndex < 0 && !table.keeps.count({run, -1})) {
            const_cast<QVExcelRunText*>(run)->isPartedFromTheLeft = true;
            const_cast<QVExcelRunText*>(run)->headsItsColumn = headings.count({run, -1}) > 0;
        }
    // Figures of runs of their own that one blank glyph sets apart (each
    // run ends with it) are kept apart where they stand in columns, their
    // blank left to neither; so are the runs of a fixed-pitch table's
    // columns.
    for (size_t li = 0; li < lines.size(); ++li) {
        const std::vector<Word>& words = lines[li].words;
        for (size_t i = 1; i < words.size(); ++i) {
            const Word& before = words[i - 1];
            const Word& word = words[i];
            if (word.breakIndex >= 0 || before.run == word.run ||
                before.breakIndex != static_cast<int32_t>(before.run->wordBreaks.size()) - 1)
                continue;
            if (table.keeps.count({word.run, -1}))
                continue;
            if (!table.cuts.count({word.run, -1}) &&
                (word.standsAlone || !word.amongFiguresOnly ||
                 !standsInColumnsOfItsBlock(before, word, blockAround(lines, li))))
                continue;
            word.run->isPartedFromTheLeft = true;
            if (before.run->right() > before.inkRight) {
                before.run->setRight(before.inkRight);
                before.run->textBox.frame.size.width = before.inkRight - before.run->textBox.frame.origin.x;
                before.run->width = before.inkRight - before.run->left();
            }
        }
    }
    // Each run's pieces, where it was parted.
    std::map<const QVExcelRunText*, Runs> parted;
    for (QVExcelRunText* run : runs) {
        if (run->wordBreaks.empty())
            continue;
        const size_t li = lineOf[run];
        const std::vector<const Line*> block = blockAround(lines, li);
        // The run's words on its line, by the break they follow.
        std::vector<const Word*> ownWords(run->wordBreaks.size() + 1, nullptr);
        for (const Word& word : lines[li].words)
            if (word.run == run && word.breakIndex + 1 < static_cast<int32_t>(ownWords.size()))
                ownWords[static_cast<size_t>(word.breakIndex + 1)] = &word;
        // The rows that judge: the nearest lines of the block with text
        // across the run (a paragraph's own lines outvote a table that
        // follows it).
        std::vector<const Line*> judges;
        for (const Line* near : block)
            if (hasTextAcross(*near, run->left(), run->right()))
                judges.push_back(near);
        const float baseline = lines[li].baseline;
        std::stable_sort(judges.begin(), judges.end(), [baseline](const Line* a, const Line* b) {
            return std::fabs(a->baseline - baseline) < std::fabs(b->baseline - baseline);
        });
        if (judges.size() > kJudgingRows)
            judges.resize(kJudgingRows);
        Runs pieces;
        for (size_t k = run->wordBreaks.size(); k-- > 0;) {
            // Figures one blank apart in columns of their block, and the
            // columns of a fixed-pitch table.
            if (table.keeps.count({run, static_cast<int32_t>(k)}))
                continue;
            const Word* first = ownWords[k];
            const Word* next = ownWords[k + 1];
            if ((first && next && !next->standsAlone && next->amongFiguresOnly &&
                 standsInColumnsOfItsBlock(*first, *next, block)) ||
                table.cuts.count({run, static_cast<int32_t>(k)}) || afterFigures.count({run, static_cast<int32_t>(k)})) {
                QVExcelRunText* piece = run->splitAtWordBreak(k);
                piece->headsItsColumn = headings.count({run, static_cast<int32_t>(k)}) > 0;
                auto left = table.columnLefts.find({run, static_cast<int32_t>(k)});
                if (left != table.columnLefts.end())
                    piece->columnLeft = left->second;
                pieces.insert(pieces.begin(), piece);
                continue;
            }
            if (judges.size() < static_cast<size_t>(kLeastSplittingRows))
                continue;
            const QVExcelRunText::WordBreak& b = run->wordBreaks[k];
            const float middle = 0.5f * (b.leftX + b.rightX);
            float gapLeft = b.leftX, gapRight = b.rightX;
            int32_t splitting = 0;
            for (const Line* near : judges) {
                const auto [left, right] = freeAround(*near, middle, run->left(), run->right());
                // A line of text crossing a listing's edge between its line
                // numbers and its code goes on across it.
                if (left > right || partsMarksFromText(*near, left, right, run))
                    continue;
                ++splitting;
                gapLeft = std::max(gapLeft, left);
                gapRight = std::min(gapRight, right);
            }
            const int32_t rows = static_cast<int32_t>(judges.size());
            const float em = static_cast<float>(run->property->fontSize);
            const float wordSpace = std::clamp(b.wordSpace, kLeastWordSpaceEm * em, kMostWordSpaceEm * em);
            if (splitting >= kLeastSplittingRows && 2 * splitting > rows &&
                gapRight - gapLeft >= kColumnGapWordSpaces * wordSpace)
                pieces.insert(pieces.begin(), run->splitAtWordBreak(k));
        }
        if (!pieces.empty())
            parted[run] = std::move(pieces);
    }
    if (parted.empty())
        return;
    Runs all;
    for (QVExcelRunText* r : runs) {
        all.push_back(r);
        auto found = parted.find(r);
        if (found != parted.end())
            all.insert(all.end(), found->second.begin(), found->second.end());
    }
    qv_excelRefillRuns(allRunTextArray, all);
    for (auto& [run, pieces] : parted) {
        (void)run;
        for (QVExcelRunText* piece : pieces)
            piece->release();
    }
}

void QVExcelPage::layoutAllRunTexts()
{
    removeDuplicateRunTexts();
    joinSignsTouchingTheirFigures();
    splitRunsAtColumnGaps();
    qv_excelLeaveOutRulesBesideFigures(allRunTextArray);
    qv_excelJoinAccountingSigns(allRunTextArray);
    sortRuns(allRunTextArray, byTopThenLeft);

    auto* root = new QVExcelTempColumn(allRunTextArray);
    root->splitIntoRows();
    qv_release(allTempRowArray);
    allTempRowArray = qv_retain(root->children);

    const int32_t mode = qv_excelOverlapTextMode();
    for (int32_t i = 0; i < allTempRowArray->count(); ++i) {
        auto* row = static_cast<QVExcelTempRow*>(allTempRowArray->objectAtIndex(i));
        sortRuns(row->runTextArray, byLeft);
        row->mergeOverlapText(mode);
        row->splitIntoColumns();
        for (int32_t c = 0; c < row->children->count(); ++c) {
            auto* column = static_cast<QVExcelTempColumn*>(row->children->objectAtIndex(c));
            sortRuns(column->runTextArray, byTop);
            column->joinWrappedLines();
            column->splitIntoRows();
            for (int32_t r = 0; r < column->children->count(); ++r) {
                auto* inner = static_cast<QVExcelTempRow*>(column->children->objectAtIndex(r));
                sortRuns(inner->runTextArray, byLeft);
                inner->splitIntoColumns();
            }
        }
    }

    QVArray* flattened = new QVArray();
    root->flattenedRunTexts(flattened);
    root->release();
    qv_release(allRunTextArray);
    allRunTextArray = flattened;
    sortRuns(allRunTextArray, byLeftThenTop);

    int32_t next = 0;
    numberBands(allTempRowArray, next, 1);
    repairColumnNumbers();
    calculateSpans();
}

void QVExcelPage::repairColumnNumbers()
{
    Runs runs = qv_excelRunsOf(allRunTextArray);
    if (runs.empty())
        return;
    double smallestLeft = runs.front()->left(), largestRight = runs.front()->right();
    for (QVExcelRunText* r : runs) {
        smallestLeft = std::min<double>(smallestLeft, r->left());
        largestRight = std::max<double>(largestRight, r->right());
        const float from = std::isnan(r->columnLeft) ? r->left() : r->columnLeft;
        r->columnKey = clampedInt(std::ceil(static_cast<double>(from)));
        r->columnIndex = r->columnKey;
    }
    const int32_t lo = clampedInt(std::floor(smallestLeft));
    const int32_t hi = clampedInt(std::ceil(largestRight));

    // Every x from lo to hi - 1 takes the runs whose key lies within 2 of
    // it; x jumps over stretches no key is near, which takes nothing.
    std::multimap<int32_t, QVExcelRunText*> remaining;
    for (QVExcelRunText* r : runs)
        remaining.emplace(r->columnKey, r);
    int32_t counter = 1;
    int64_t x = lo;
    while (x < hi && !remaining.empty()) {
        const int32_t smallest = remaining.begin()->first;
        if (smallest - x >= 2) {
            x = smallest - 1;
            if (x >= hi)
                break;
        }
        bool took = false;
        for (auto it = remaining.begin(); it != remaining.end() && it->first - x < 2;) {
            if (x - it->first < 2) {
                it->second->columnIndex = counter;
                it = remaining.erase(it);
                took = true;
            } else {
                ++it;
            }
        }
        if (took)
            ++counter;
        ++x;
    }
    keepTheWordsOfALineTogether(runs);
    mergeOverlappingColumns();
}

void QVExcelPage::mergeOverlappingColumns()
{
    const Runs runs = qv_excelRunsOf(allRunTextArray);
    bool merged = true;
    while (merged) {
        merged = false;
        std::map<int32_t, Runs> groups = groupsBy(runs, false);
        for (auto a = groups.begin(); a != groups.end(); ++a) {
            auto b = std::next(a);
            if (b == groups.end())
                break;
            auto span = [](const Runs& group) {
                double left = group.front()->left(), right = group.front()->right();
                for (const QVExcelRunText* r : group) {
                    left = std::min<double>(left, r->left());
                    right = std::max<double>(right, r->right());
                }
                return left <= right ? std::make_pair(left, right) : std::make_pair(right, left);
            };
            const auto [leftA, rightA] = span(a->second);
            const auto [leftB, rightB] = span(b->second);
            const double overlap = std::min(rightA, rightB) - std::max(leftA, leftB);
            if (!(overlap > 0.0))
                continue;
            // Runs of one row within a group are pieces of one cell; the
            // groups collide where both hold a run of one row.
            std::set<int32_t> rowsOfA;
            for (const QVExcelRunText* r : a->second)
                rowsOfA.insert(r->rowIndex);
            bool canMerge = true;
            for (const QVExcelRunText* r : b->second)
                if (rowsOfA.count(r->rowIndex))
                    canMerge = false;
            // A lone run joins a column that holds a run of its own row only
            // where it overlaps that run or follows it within half an em (a
            // word of a line in another font): pieces of one cell. A column
            // widened by a line of text across the page overlaps its
            // neighbours' runs without the lone run touching its row-mate
            // ("Area" and "Rooms", "Age" and "Cent.heat" of one header).
            if (!canMerge && (a->second.size() == 1 || b->second.size() == 1)) {
                const QVExcelRunText* lone = a->second.size() == 1 ? a->second.front() : b->second.front();
                const Runs& others = a->second.size() == 1 ? b->second : a->second;
                canMerge = true;
                for (const QVExcelRunText* r : others) {
                    if (r == lone || r->rowIndex != lone->rowIndex)
                        continue;
                    const double gap = std::max(r->left(), lone->left()) - std::min(r->right(), lone->right());
                    const double em = std::max(r->property->fontSize, lone->property->fontSize);
                    // A figure parted at a column gap from the name before
                    // it stays apart from it ("Granary" | "109,575.94", a
                    // trailing minus's "119.29%-" too), and so do coordinates
                    // ("Orchard" | "(-12.71, -18.18)"), and a heading word
                    // parted over its column ("Account" | "Since").
                    const auto partedCell = [&]() {
                        const std::string text = textOf(lone);
                        return qv_excelIsFigureWord(qv_excelWithoutTrailingMinus(text)) || isCoordinatePair(text) ||
                               (lone->headsItsColumn && hasLetters(lone));
                    };
                    const bool figureParted = lone->isPartedFromTheLeft && gap > 0.0 && r->left() < lone->left() &&
                                              hasLetters(r) && partedCell();
                    if (!(gap < kSameCellGapEm * em) || figureParted)
                        canMerge = false;
                }
            }
            if (!canMerge)
                continue;
            const int32_t target = a->second.front()->columnIndex;
            for (QVExcelRunText* r : b->second)
                r->columnIndex = target;
            renumberColumnsConsecutively(runs);
            merged = true;
            break;
        }
    }
}

void QVExcelPage::calculateSpans()
{
    const Runs runs = qv_excelRunsOf(allRunTextArray);
    if (runs.empty())
        return;
    std::vector<float> rowMinTop, columnMinLeft;
    for (const auto& [row, group] : groupsBy(runs, true)) {
        (void)row;
        float top = group.front()->top();
        for (const QVExcelRunText* r : group)
            top = std::min(top, r->top());
        rowMinTop.push_back(top);
    }
    for (const auto& [column, group] : groupsBy(runs, false)) {
        (void)column;
        float left = group.front()->left();
        for (const QVExcelRunText* r : group)
            left = std::min(left, r->left());
        columnMinLeft.push_back(left);
    }
    // The runs at each (row, column), in page order.
    std::map<std::pair<int32_t, int32_t>, Runs> at;
    for (QVExcelRunText* r : runs)
        at[{r->rowIndex, r->columnIndex}].push_back(r);
    const int32_t rowCount = static_cast<int32_t>(rowMinTop.size());
    const int32_t columnCount = static_cast<int32_t>(columnMinLeft.size());

    for (QVExcelRunText* r : runs) {
        if (r->isBlankText()) {
            r->extraColumns += 1;
            continue;
        }
        for (int32_t j = r->rowIndex; j >= 0 && j < rowCount && r->bottom() > rowMinTop[static_cast<size_t>(j)];
             ++j) {
            if (!at.count({r->rowIndex + 1 + r->extraRows, r->columnIndex}))
                r->extraRows += 1;
        }
        for (int32_t k = r->columnIndex; k >= 0 && k < columnCount &&
                                         r->right() > columnMinLeft[static_cast<size_t>(k)];
             ++k) {
            auto found = at.find({r->rowIndex, r->columnIndex + 1 + r->extraColumns});
            if (found == at.end() || found->second.front()->isBlankText())
                r->extraColumns += 1;
        }
        // Rows were freed in the run's own column and columns in its own
        // row: a range reaching both ways may still cover a cell below and
        // beside it (a heading under a line set taller than its spacing).
        // The run then keeps to its row.
        if (r->extraRows > 0 && r->extraColumns > 0) {
            bool covers = false;
            for (int32_t row = r->rowIndex + 1; !covers && row <= r->rowIndex + r->extraRows; ++row)
                for (int32_t column = r->columnIndex + 1; !covers && column <= r->columnIndex + r->extraColumns;
                     ++column) {
                    auto found = at.find({row, column});
                    covers = found != at.end() && std::any_of(found->second.begin(), found->second.end(),
                                                              [](const QVExcelRunText* other) {
                                                                  return !other->isBlankText();
                                                              });
                }
            if (covers)
                r->extraRows = 0;
        }
    }
}

// --- sheet ------------------------------------------------------------------

QVArray* QVExcelPage::createStringItems() const
{
    std::vector<QVExcelStringItem*> items;
    std::map<std::pair<int32_t, int32_t>, QVExcelStringItem*> byCell;
    for (int32_t i = 0; i < allRunTextArray->count(); ++i) {
        QVExcelRunText* run = runAt(allRunTextArray, i);
        QVExcelStringItem*& item = byCell[{run->rowIndex, run->columnIndex}];
        if (!item) {
            item = new QVExcelStringItem();
            item->rowIndex = run->rowIndex;
            item->columnIndex = run->columnIndex;
            item->runTextArray = new QVArray();
            item->info = new QVExcelStringItemInfo();
            items.push_back(item);
        }
        item->runTextArray->addObject(run);
    }
    QVArray* kept = new QVArray();
    for (QVExcelStringItem* item : items) {
        bool visible = false;
        for (int32_t i = 0; i < item->runTextArray->count(); ++i)
            visible = visible || runAt(item->runTextArray, i)->hasVisibleOrEmptyText();
        if (visible)
            kept->addObject(item);
        item->release();
    }
    return kept;
}

void QVExcelPage::createPageSheet()
{
    QVAutoreleaseScope pool;
    layoutAllRunTexts();
    const int32_t s0 = qv_excelFormatStyle();

    QVArray* items = createStringItems();
    QVArray* cells = new QVArray();
    QVArray* merged = new QVArray();
    int32_t maxRow = 0, maxColumn = 0;
    for (int32_t i = 0; i < items->count(); ++i) {
        auto* item = static_cast<QVExcelStringItem*>(items->objectAtIndex(i));
        float left = 99000.0f, top = 99000.0f, right = 0.0f, bottom = 0.0f;
        int32_t extraRows = 0, extraColumns = 0;
        for (int32_t k = 0; k < item->runTextArray->count(); ++k) {
            QVExcelRunText* r = runAt(item->runTextArray, k);
            left = std::min(left, r->left() + 0.2f);
            top = std::min(top, r->top() + 0.2f);
            right = std::max(right, r->right() - 0.2f);
            bottom = std::max(bottom, r->bottom() - 0.2f);
            extraRows = std::max(extraRows, r->extraRows);
            extraColumns = std::max(extraColumns, r->extraColumns);
        }
        item->info->frameLeft = left;
        item->info->frameTop = top;
        item->info->frameWidth = right - left;
        item->info->frameHeight = bottom - top;
        item->extraRows = extraRows;
        item->extraColumns = extraColumns;
        maxRow = std::max(maxRow, item->rowIndex);
        maxColumn = std::max(maxColumn, item->columnIndex);
        if (extraRows > 0 || extraColumns > 0) {
            auto* range = new QVExcelMergedCell(
                QVExcelPoint::pointWithRowColumn(item->rowIndex, item->columnIndex),
                QVExcelPoint::pointWithRowColumn(item->rowIndex + extraRows, item->columnIndex + extraColumns));
            merged->addObject(range);
            range->release();
        }
        QVExcelCell* cell = QVExcelCell::createCellWithStringItem(item);
        cells->addObject(cell);
        cell->release();
    }
    items->release();
    removeOverlappingMergedCells(merged);

    if (maxRow == 0 && maxColumn == 0) {
        cells->release();
        merged->release();
        return;
    }

    // Rows and columns of the cells that start in them.
    std::map<int32_t, std::vector<QVExcelCell*>> cellsByRow, cellsByColumn;
    for (int32_t i = 0; i < cells->count(); ++i) {
        QVExcelCell* cell = cellAt(cells, i);
        cellsByRow[cell->stringItem->rowIndex].push_back(cell);
        cellsByColumn[cell->stringItem->columnIndex].push_back(cell);
    }
    QVArray* rows = new QVArray();
    for (auto& [n, rowCells] : cellsByRow) {
        if (n < 1 || n > maxRow)
            continue;
        auto* row = new QVExcelRow();
        row->rowNumber = n;
        row->maxColumn = maxColumn;
        float top = 90000.0f, bottom = 0.0f;
        for (QVExcelCell* cell : rowCells) {
            row->cells->addObject(cell);
            const QVExcelStringItemInfo* info = cell->stringItem->info;
            top = std::min(top, info->frameTop);
            if (cell->stringItem->extraRows <= 0)
                bottom = std::max(bottom, info->frameTop + info->frameHeight);
        }
        sortCellsByColumn(row->cells);
        const double height = std::max(static_cast<double>(bottom) - static_cast<double>(top), 13.5);
        row->frame[1] = top;
        row->frame[3] = static_cast<float>(height);
        rows->addObject(row);
        row->release();
    }
    QVArray* columns = new QVArray();
    for (auto& [n, columnCells] : cellsByColumn) {
        if (n < 1 || n > maxColumn)
            continue;
        auto* column = new QVExcelColumn();
        column->columnNumber = n;
        float left = 0.0f, right = -1.0f;
        bool first = true;
        for (QVExcelCell* cell : columnCells) {
            column->cells->addObject(cell);
            const QVExcelStringItemInfo* info = cell->stringItem->info;
            const float x = std::max(info->frameLeft, 0.0f);
            left = first ? x : std::min(left, x);
            first = false;
            if (cell->stringItem->extraColumns <= 0)
                right = std::max(right, x + info->frameWidth);
        }
        const double width = std::max(static_cast<double>(right) - static_cast<double>(left), 20.0);
        column->frame[0] = left;
        column->frame[2] = static_cast<float>(width);
        UpdateColumnCellsAlignment(column->cells);
        columns->addObject(column);
        column->release();
    }

    // Values and formats: numbers first, so that a column's numbers can
    // share one format and the column fits them before their styles are
    // settled.
    const bool recognise = s0 != 2 && qv_excelNumberRecognition();
    std::vector<SheetNumber> numbers;
    struct ReleaseNumbers {
        std::vector<SheetNumber>& numbers;
        ~ReleaseNumbers()
        {
            for (SheetNumber& n : numbers)
                n.number->release();
        }
    } releaseNumbers{numbers};
    const char decimalMark = recognise ? pageDecimalMark(cells) : 0;
    const std::map<const QVExcelCell*, char> columnMarks =
        recognise ? columnDecimalMarks(cells) : std::map<const QVExcelCell*, char>();
    for (int32_t i = 0; i < cells->count(); ++i) {
        QVExcelCell* cell = cellAt(cells, i);
        QVExcelStringItem* item = cell->stringItem;
        // Raised or lowered digits (10³, Ψ₁², a footnote mark) read as
        // one number with the digits before them, and figures of several
        // lines as one with them all: such a text stays text.
        if (!recognise || item->runTextArray->count() != 1 || runAt(item->runTextArray, 0)->hasRaisedOrLoweredText() ||
            runAt(item->runTextArray, 0)->joinsLines)
            continue;
        QVExcelRunText* run = runAt(item->runTextArray, 0);
        auto* number = new QVExcelNumber();
        number->textColor = run->property->color;
        number->redIsNegative = 0; // settled for the whole page below
        const auto columnMark = columnMarks.find(cell);
        number->pageDecimalSeparator = columnMark != columnMarks.end() ? columnMark->second : decimalMark;
        NumberCategoryForString(number, run->text);
        if (number->isNumber && document)
            numbers.push_back({cell, number, run});
        else
            number->release();
    }
    keepParenthesisedFiguresAmongNumbers(numbers, cells);
    readRedFiguresAsNegativeWhereThePageDoes(numbers, decimalMark);
    giveAccountingZerosTheirColumnsFormat(numbers);
    std::map<int32_t, QVExcelColumn*> columnByNumber;
    for (int32_t i = 0; i < columns->count(); ++i) {
        auto* column = static_cast<QVExcelColumn*>(columns->objectAtIndex(i));
        columnByNumber[column->columnNumber] = column;
    }
    for (const SheetNumber& n : numbers) {
        QVExcelCell* cell = n.cell;
        QVExcelNumber* number = n.number;
        cell->setValue(number->value->bytes);
        cell->setType("n");
        // The CSV file writes the number as the cell shows it.
        const std::string shown = shownText(number);
        n.run->shownNumber = shown;
        cell->flagB = 1;
        if (number->numFmtId == -1)
            number->numFmtId = document->style->numFmtIdForFormatCode(number->formatCode);
        const int32_t fontIndex = document->fontIdForRunText(n.run);
        QVExcelStyleAlignment alignment;
        std::snprintf(alignment.vertical, sizeof alignment.vertical, "center");
        std::snprintf(alignment.horizontal, sizeof alignment.horizontal, "%s",
                      kQVExcelHorizontalAlignments[std::clamp(cell->horizontalAlignment, 0, 2)]);
        alignment.wrapText = s0 == 0 ? 1 : 0;
        cell->styleIndex = document->style->xfIndexFor(number->numFmtId, fontIndex, 0, alignment);
        // A column as narrow as the PDF's figures shows "###" where the
        // reader's face is wider or the format adds characters.
        // A merged cell widens the last of its columns by what they lack.
        const int32_t first = cell->stringItem->columnIndex;
        const int32_t last = first + std::max(cell->stringItem->extraColumns, 0);
        float width = 0.0f;
        QVExcelColumn* widened = nullptr;
        for (int32_t c = first; c <= last; ++c) {
            auto column = columnByNumber.find(c);
            if (column == columnByNumber.end())
                continue;
            width += column->second->frame[2];
            widened = column->second;
        }
        const float needed = shownNumberWidth(n, shown);
        if (widened && width < needed)
            widened->frame[2] += needed - width;
    }
    std::set<const QVExcelCell*> numberCells;
    for (const SheetNumber& n : numbers)
        numberCells.insert(n.cell);
    for (int32_t i = 0; i < cells->count(); ++i) {
        QVExcelCell* cell = cellAt(cells, i);
        if (!document || numberCells.count(cell))
            continue;
        QVExcelStringItem* item = cell->stringItem;
        // The cell format darkens light run colours in place, so it is
        // settled before another page's flush may write the item.
        cell->styleIndex = document->xfIndexForStringItem(item, cell->horizontalAlignment);
        const int32_t index = document->sharedStrings->appendPendingItems(item);
        char text[16];
        std::snprintf(text, sizeof text, "%d", index);
        cell->setValue(text);
        cell->setType("s");
        cell->flagB = 1;
    }

    // Style 1 closes up the rows and columns left without cells; merged
    // ranges move with their cells.
    if (s0 != 0) {
        std::map<int32_t, int32_t> newRow, newColumn;
        for (int32_t i = 0; i < rows->count(); ++i) {
            auto* row = static_cast<QVExcelRow*>(rows->objectAtIndex(i));
            newRow[row->rowNumber] = i + 1;
            row->rowNumber = i + 1;
            row->updateCellRowNumbers();
        }
        for (int32_t i = 0; i < columns->count(); ++i) {
            auto* column = static_cast<QVExcelColumn*>(columns->objectAtIndex(i));
            newColumn[column->columnNumber] = i + 1;
            column->columnNumber = i + 1;
            column->updateCellColumnNumbers();
        }
        QVArray* moved = new QVArray();
        for (int32_t i = 0; i < merged->count(); ++i) {
            auto* range = static_cast<QVExcelMergedCell*>(merged->objectAtIndex(i));
            const int32_t r0 = closedUpNumber(newRow, range->startPoint->row);
            const int32_t c0 = closedUpNumber(newColumn, range->startPoint->column);
            const int32_t r1 = closedUpNumber(newRow, range->endPoint->row);
            const int32_t c1 = closedUpNumber(newColumn, range->endPoint->column);
            if (r0 < 1 || c0 < 1 || (r1 == r0 && c1 == c0))
                continue;
            auto* renumbered = new QVExcelMergedCell(QVExcelPoint::pointWithRowColumn(r0, c0),
                                                     QVExcelPoint::pointWithRowColumn(r1, c1));
            moved->addObject(renumbered);
            renumbered->release();
        }
        merged->release();
        merged = moved;
    }

    qv_release(sheetRows);
    qv_release(sheetColumns);
    qv_release(sheetMergeCells);
    sheetRows = rows;
    sheetColumns = columns;
    sheetMergeCells = merged;
    cells->release();
}

// --- writers ----------------------------------------------------------------

std::string qv_excelCSVText(const QVArray* items)
{
    int32_t maxRow = 0;
    std::map<int32_t, std::vector<const QVExcelStringItem*>> byRow;
    for (int32_t i = 0; i < qv_countOf(items); ++i) {
        auto* item = static_cast<const QVExcelStringItem*>(items->objectAtIndex(i));
        maxRow = std::max(maxRow, item->rowIndex);
        byRow[item->rowIndex].push_back(item);
    }
    std::string text;
    QVAutoreleaseScope pool;
    for (int32_t n = 1; n <= maxRow; ++n) {
        int32_t previous = 1;
        auto found = byRow.find(n);
        if (found != byRow.end()) {
            for (const QVExcelStringItem* item : found->second) {
                const int32_t c = item->columnIndex;
                if (c > previous)
                    text.append(static_cast<size_t>(c - previous), '\t');
                text += csvField(csvTextOf(item));
                previous = c;
            }
        }
        text += '\n';
    }
    return text;
}

bool QVExcelPage::writeSheetXML() const
{
    QVAutoreleaseScope pool;
    qv_makeSureDirectoryExists(QVString::stringWithStringAndFormat(workFolder, "/xl/worksheets/"));
    QVString* path = QVString::stringWithStringAndFormat(workFolder, "/xl/worksheets/sheet%d.xml", pageNumber);
    const bool withColumns = qv_excelFormatStyle() == 0;
    const float margins[6] = {pageMargins[1], pageMargins[3], pageMargins[0],
                              pageMargins[2], pageMargins[4], pageMargins[5]};
    return qv_excelWriteWorksheet(path, withColumns ? sheetColumns : nullptr, sheetRows, sheetMergeCells, margins,
                                  pageNumber == 1);
}

bool QVExcelPage::writeCSV() const
{
    QVAutoreleaseScope pool;
    qv_makeSureDirectoryExists(workFolder);
    QVString* path = QVString::stringWithStringAndFormat(workFolder, "/Sheet %d.csv", pageNumber);
    QVArray* items = createStringItems();
    const std::string text = qv_excelCSVText(items);
    items->release();
    return qv_excelWriteCSVFile(path, text);
}

} // namespace qv
