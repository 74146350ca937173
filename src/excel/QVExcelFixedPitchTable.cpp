#include "excel/QVExcelFixedPitchTable.h"

#include "foundation/QVCString.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <map>
#include <numeric>
#include <string>
#include <string_view>

namespace qv {

namespace {

// The minus sign of typesetting, U+2212, as fixed-pitch faces such as a2ps's
// print a hyphen-minus.
constexpr std::string_view kTrueMinusSign = "\xE2\x88\x92";

// Words set in one fixed-pitch face:
// their pitches (ink width per character) differ by at most this share;
constexpr double kSamePitch = 0.015;
// each starts a whole number of pitches after the word before it, within
// this share of the pitch;
constexpr double kOnTheGrid = 0.2;
// and their font sizes differ by at most this many points.
constexpr double kSameFontSize = 0.5;
// Lines whose baselines are at most this many times the taller line's
// height apart belong to one block (a blank line ends it).
constexpr float kBlockLineSpacing = 2.0f;
// A column of a table is where figures of at least this many of its lines
// end, lines at most this many apart;
constexpr int32_t kLeastLinesOfAColumn = 2;
constexpr size_t kLargestLineStep = 2;
// a line of a table has figures ending at at least this many of its
// columns;
constexpr int32_t kLeastFiguresOfALine = 2;
// a table has at least this many lines and columns;
constexpr size_t kLeastTableLines = 2;
constexpr size_t kLeastTableColumns = 2;
// A frame of words alone has at least this many rows and columns (its row
// names among them), and at most this many words in a cell.
constexpr size_t kLeastWordFrameRows = 4;
constexpr size_t kLeastWordFrameColumns = 3;
constexpr size_t kMostWordFrameCellWords = 3;
// and text after its last column on its lines stands at least this many
// cells after it (a page set beside it).
constexpr int32_t kLeastBlanksAfterATable = 4;
// A frame printed whole is at most this many characters wide.
constexpr int32_t kLargestFrameWidth = 400;

bool isPitched(const QVExcelPitchWord& word)
{
    return word.characters > 0 && word.inkRight > word.left;
}

double pitchOf(const QVExcelPitchWord& word)
{
    return (word.inkRight - word.left) / word.characters;
}

double offTheGrid(double pitches)
{
    return std::fabs(pitches - std::round(pitches));
}

// A word on the grid of its block: the cell of its first character and the
// cell after its last.
struct GridWord {
    const QVExcelPitchWord* word;
    int32_t start;
    int32_t end;
};
using GridLine = std::vector<GridWord>;

// Words of a block's line that are not on its grid (a proportional face, a
// pitch of its own), as the cells they reach over: [first, last).
using OffGridWords = std::vector<std::pair<double, double>>;

// Lines of words set at one pitch on one grid, one above the other.
struct Block {
    double width = 0.0; // of the words' ink, for the pitch
    int32_t characters = 0;
    double fontSize = 0.0;
    float origin = 0.0f; // the left edge of grid cell 0
    float left = 0.0f;
    float right = 0.0f;
    size_t lastLine = 0; // the page's line its last line is
    std::vector<GridLine> lines;
    // The page's line each of its lines is, and the words there off the grid.
    std::vector<size_t> pageLines;
    std::vector<OffGridWords> offGrid;
    // Two words of a line stand one blank apart: a blank as wide as a
    // character, which a proportional face never sets (figures of equal
    // widths in one may line up as if on a grid).
    bool hasOneBlankGap = false;

    double pitch() const { return width / characters; }
};

// The stretches of a line's words set at one pitch, each word a whole
// number of pitches (at least one) after the word before it.
std::vector<std::vector<const QVExcelPitchWord*>> pitchedStretches(const QVExcelPitchLine& line)
{
    std::vector<std::vector<const QVExcelPitchWord*>> stretches;
    std::vector<const QVExcelPitchWord*> current;
    double width = 0.0;
    int32_t characters = 0;
    for (const QVExcelPitchWord& word : line.words) {
        if (!isPitched(word))
            continue;
        bool continues = false;
        if (!current.empty()) {
            const QVExcelPitchWord& before = *current.back();
            const double pitch = width / characters;
            const double blanks = (word.left - before.inkRight) / pitch;
            continues = std::fabs(pitchOf(word) - pitch) <= kSamePitch * pitch &&
                        std::fabs(word.fontSize - before.fontSize) <= kSameFontSize && std::round(blanks) >= 1.0 &&
                        offTheGrid(blanks) <= kOnTheGrid;
        }
        if (!continues && !current.empty()) {
            stretches.push_back(current);
            current.clear();
            width = 0.0;
            characters = 0;
        }
        current.push_back(&word);
        width += word.inkRight - word.left;
        characters += word.characters;
    }
    if (!current.empty())
        stretches.push_back(current);
    return stretches;
}

std::vector<Block> fixedPitchBlocks(const std::vector<QVExcelPitchLine>& lines)
{
    std::vector<Block> blocks;
    // The blocks a stretch of the line may continue: those of the line
    // above and those begun on this line.
    std::vector<size_t> above, here;
    for (size_t li = 0; li < lines.size(); ++li) {
        const bool closeBelow =
            li > 0 && lines[li].baseline - lines[li - 1].baseline <=
                          kBlockLineSpacing * std::max(lines[li].height, lines[li - 1].height);
        if (!closeBelow)
            above.clear();
        for (const std::vector<const QVExcelPitchWord*>& stretch : pitchedStretches(lines[li])) {
            double width = 0.0;
            int32_t characters = 0;
            for (const QVExcelPitchWord* word : stretch) {
                width += word->inkRight - word->left;
                characters += word->characters;
            }
            const double pitch = width / characters;
            const float left = stretch.front()->left;
            const float right = stretch.back()->inkRight;
            Block* found = nullptr;
            for (const std::vector<size_t>* candidates : {&here, &above}) {
                for (size_t index : *candidates) {
                    Block& block = blocks[index];
                    if (std::fabs(pitch - block.pitch()) <= kSamePitch * block.pitch() &&
                        std::fabs(stretch.front()->fontSize - block.fontSize) <= kSameFontSize &&
                        offTheGrid((left - block.origin) / block.pitch()) <= kOnTheGrid && left < block.right &&
                        right > block.left) {
                        found = &block;
                        break;
                    }
                }
                if (found)
                    break;
            }
            if (!found) {
                blocks.push_back({});
                found = &blocks.back();
                found->fontSize = stretch.front()->fontSize;
                found->origin = left;
                found->left = left;
                found->right = right;
            }
            if (found->lines.empty() || found->lastLine != li) {
                found->lastLine = li;
                found->lines.emplace_back();
                found->pageLines.push_back(li);
                here.push_back(static_cast<size_t>(found - blocks.data()));
            }
            found->width += width;
            found->characters += characters;
            found->left = std::min(found->left, left);
            found->right = std::max(found->right, right);
            const double blockPitch = found->pitch();
            for (size_t k = 0; k < stretch.size(); ++k) {
                const QVExcelPitchWord* word = stretch[k];
                const auto start = static_cast<int32_t>(std::lround((word->left - found->origin) / blockPitch));
                found->lines.back().push_back({word, start, start + word->characters});
                if (k > 0 && std::lround((word->left - stretch[k - 1]->inkRight) / blockPitch) == 1)
                    found->hasOneBlankGap = true;
            }
        }
        above = std::move(here);
        here.clear();
    }
    for (Block& block : blocks)
        for (GridLine& line : block.lines)
            std::stable_sort(line.begin(), line.end(),
                             [](const GridWord& a, const GridWord& b) { return a.start < b.start; });
    return blocks;
}

bool covers(const GridLine& line, int32_t cell)
{
    for (const GridWord& word : line)
        if (word.start <= cell && cell < word.end)
            return true;
    return false;
}

bool endsAWord(const GridLine& line, int32_t cell)
{
    for (const GridWord& word : line)
        if (word.end == cell)
            return true;
    return false;
}

// Whether words off a line's grid reach into cells [left, right): the line
// is not all set in the block's face there (a heading of prose words in
// another face, figures of proportional lines that happen to fall on the
// grid).
bool offGridWithin(const OffGridWords& words, int32_t left, int32_t right)
{
    return std::any_of(words.begin(), words.end(), [left, right](const std::pair<double, double>& w) {
        return w.first < right && w.second > left;
    });
}

// Notes, for each line of a block, the words of its page line that are
// not on the block's grid.
void noteOffGridWords(const std::vector<QVExcelPitchLine>& lines, Block& block)
{
    block.offGrid.assign(block.lines.size(), {});
    std::vector<const QVExcelPitchWord*> onGrid;
    for (size_t i = 0; i < block.lines.size(); ++i) {
        onGrid.clear();
        for (const GridWord& w : block.lines[i])
            onGrid.push_back(w.word);
        std::sort(onGrid.begin(), onGrid.end());
        for (const QVExcelPitchWord& word : lines[block.pageLines[i]].words)
            if (isPitched(word) && !std::binary_search(onGrid.begin(), onGrid.end(), &word))
                block.offGrid[i].emplace_back((word.left - block.origin) / block.pitch(),
                                              (word.inkRight - block.origin) / block.pitch());
    }
}

// A column of figures: the cell after its figures' last characters, the
// cell where the widest of them starts, and the lines of its block that
// hold them, one after another (a line between without a figure, a
// missing value, does not part them).
struct Column {
    int32_t end = 0;
    int32_t start = 0;
    std::set<size_t> lines;
};

// The columns of a block: where figures of at least two lines end.
std::vector<Column> figureColumns(const std::vector<GridLine>& lines)
{
    std::map<int32_t, std::vector<const GridWord*>> byEnd; // in line order
    std::map<const GridWord*, size_t> lineOf;
    for (size_t i = 0; i < lines.size(); ++i)
        for (const GridWord& word : lines[i])
            if (word.word->isNumber) {
                byEnd[word.end].push_back(&word);
                lineOf[&word] = i;
            }
    std::vector<Column> columns;
    auto keep = [&columns](Column& column) {
        if (column.lines.size() >= static_cast<size_t>(kLeastLinesOfAColumn))
            columns.push_back(std::move(column));
        column = {};
    };
    for (const auto& [end, words] : byEnd) {
        Column column;
        for (const GridWord* word : words) {
            const size_t line = lineOf[word];
            if (!column.lines.empty() && line - *column.lines.rbegin() > kLargestLineStep)
                keep(column);
            if (column.lines.empty())
                column = {end, word->start, {}};
            column.start = std::min(column.start, word->start);
            column.lines.insert(line);
        }
        keep(column);
    }
    return columns;
}

// Columns of one table share most of their lines; columns side by side on
// other lines (two pages set beside each other, each with its table) belong
// to tables of their own.
bool shareMostLines(const Column& a, const Column& b)
{
    size_t shared = 0;
    for (size_t line : a.lines)
        shared += b.lines.count(line);
    return 2 * shared > std::max(a.lines.size(), b.lines.size());
}

// Whether a number has ended with the word: it shows its decimals
// ("4360.83", "-12,5") or more than three digits in a group ("3892255"), so
// no group of three digits a blank on goes on with it ("4360.83" | "052"
// opening a phone number). Groups of three decimals go on ("0,618 033").
bool endsItsNumber(std::string_view text)
{
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    size_t i = 0;
    while (i < text.size() && !digit(text[i]))
        ++i;
    for (bool first = true; i < text.size(); first = false) {
        size_t digits = 0;
        while (i + digits < text.size() && digit(text[i + digits]))
            ++digits;
        if ((first && digits > 3) || (!first && digits != 3))
            return true;
        i += digits;
        if (!(i + 1 < text.size() && (text[i] == '.' || text[i] == ',') && digit(text[i + 1])))
            return false;
        ++i;
    }
    return false;
}

// The word of a line that begins the cell ending with its word k: the word
// itself, or the first digit group of a number grouped by blanks (groups of
// three digits after the first) under a heading word that ends with it and
// spans it whole ("15 455" under "Amount") or stands over no earlier group
// of it ("89 024.17" under "2023"; a row's number opening its line, "1 101",
// is row 1's value 101). Without such a heading, a number whose first group
// opens with a sign, a bracket or a currency ("−56 560.14") is one as well:
// no row's number opens so. Where the column always goes on from the
// numbers before it (`groupsAlways`), every group does, whatever the
// heading.
size_t cellStart(const GridLine& line, size_t k, const GridLine* heading, bool groupsAlways = false)
{
    if (groupsAlways) {
        size_t first = k;
        while (first > 0 && line[first].word->isDigitGroup && line[first - 1].word->isNumber &&
               line[first - 1].end + 1 == line[first].start)
            --first;
        return first;
    }
    const GridWord* over = nullptr;
    if (heading)
        for (const GridWord& word : *heading)
            if (word.end == line[k].end)
                over = &word;
    auto headed = [heading](const GridWord& group) {
        return heading && std::any_of(heading->begin(), heading->end(), [&group](const GridWord& word) {
                   return word.start < group.end && group.start < word.end;
               });
    };
    auto goesOnFrom = [&line](size_t at) {
        return at > 0 && line[at].word->isDigitGroup && line[at - 1].word->isNumber &&
               line[at - 1].end + 1 == line[at].start && !endsItsNumber(qv_trimmedText(line[at - 1].word->text));
    };
    size_t first = k;
    while (over && goesOnFrom(first) && (over->start <= line[first - 1].start || !headed(line[first - 1])))
        --first;
    if (first == k && !over) {
        size_t opening = k;
        while (goesOnFrom(opening) && !headed(line[opening - 1]))
            --opening;
        std::string_view text = line[opening].word->text;
        while (!text.empty() && static_cast<unsigned char>(text.front()) <= 0x20)
            text.remove_prefix(1);
        const bool signedOpening = !text.empty() && (text.front() == '-' || text.front() == '+' || text.front() == '(' ||
                                                     text.substr(0, kTrueMinusSign.size()) == kTrueMinusSign ||
                                                     qv_currencyTextLengthAt(text.data(), text.size()) > 0);
        if (opening < k && signedOpening)
            return opening;
        // A figure set flush left under a heading word set flush left with
        // it, no other heading word over its later groups ("9 998 861.17"
        // under "Net"): the groups go on from its first.
        size_t whole = k;
        while (goesOnFrom(whole))
            --whole;
        const GridWord* startingIt = nullptr;
        bool overLater = false;
        if (heading && whole < k)
            for (const GridWord& word : *heading) {
                if (word.start == line[whole].start)
                    startingIt = &word;
                else
                    overLater = overLater || (word.start < line[k].end && line[whole + 1].start < word.end);
            }
        if (startingIt && !overLater)
            return whole;
    }
    // A heading reaching over the cell before (a rule across the table)
    // heads no number of its own.
    return first > 0 && over && over->start < line[first - 1].end ? k : first;
}

// A column goes on with the numbers before it on every line where each of
// its cells is a group of three digits with decimals one blank after a
// number, on kLeastGroupLines lines or more, under a heading of words one
// blank apart over both ("36 309.47", "-6 448 569.77" under "FY (2020)",
// "FY" over the first groups by chance): no column of amounts holds only
// figures from 100 to 999.99.
constexpr size_t kLeastGroupLines = 3;

// Whether word k of a line is a group of three digits with decimals a blank
// after the word before it.
bool isDecimalGroupABlankOn(const GridLine& line, size_t k)
{
    const std::string_view text = qv_trimmedText(line[k].word->text);
    return k > 0 && line[k].word->isDigitGroup && text.find_first_of(".,") != std::string_view::npos &&
           line[k - 1].end + 1 == line[k].start;
}

// ... after a number, or after a middle group of one, which may start with
// a zero ("448,74" of "1 018 448,74").
bool isDecimalGroupAfterANumber(const GridLine& line, size_t k)
{
    if (!isDecimalGroupABlankOn(line, k))
        return false;
    const QVExcelPitchWord& before = *line[k - 1].word;
    return before.isNumber || (k >= 2 && before.isDigitGroup && line[k - 2].end + 1 == line[k - 1].start &&
                               line[k - 2].word->isNumber);
}

// Whether a word is digits led by a zero, bracketed or not ("062", "(029)"):
// a code or a group of a phone number, never a quantity or a year.
bool isZeroLed(std::string_view text)
{
    text = qv_trimmedText(text);
    if (text.size() >= 2 && text.front() == '(' && text.back() == ')')
        text = text.substr(1, text.size() - 2);
    return text.size() >= 2 && text.front() == '0' &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Whether a word holds marks alone: punctuation and dashes, no letter or
// digit ("–", "/", "--").
bool isMarksAlone(std::string_view text)
{
    text = qv_trimmedText(text);
    constexpr std::string_view kEnDash = "\xE2\x80\x93", kEmDash = "\xE2\x80\x94";
    if (text == kEnDash || text == kEmDash || text == kTrueMinusSign)
        return true;
    return std::all_of(text.begin(), text.end(), [](char c) {
        const bool alphanumeric = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        return static_cast<unsigned char>(c) < 0x80 && !alphanumeric;
    });
}

// Whether word k of a line opens a figure with a currency sign ("£4", "-£8")
// that a group of three digits with decimals goes on a blank after: a
// figure grouped by blanks ("£4 358.50"), never a row's name and a cell.
bool opensAFigureGroupedByBlanks(const GridLine& line, size_t k)
{
    std::string_view text = qv_trimmedText(line[k].word->text);
    if (text.rfind("-", 0) == 0 || text.rfind("+", 0) == 0)
        text.remove_prefix(1);
    else if (text.rfind(kTrueMinusSign, 0) == 0)
        text.remove_prefix(kTrueMinusSign.size());
    const size_t currency = qv_currencyTextLengthAt(text.data(), text.size());
    if (currency == 0 || k + 1 >= line.size())
        return false;
    const std::string_view digits = text.substr(currency);
    return !digits.empty() && digits.size() <= 3 &&
           std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
           isDecimalGroupABlankOn(line, k + 1);
}

bool continuesNumbersOnEveryLine(const std::vector<GridLine>& lines, size_t from, size_t to, int32_t end,
                                 const GridLine* heading)
{
    size_t count = 0;
    int32_t start = end;
    for (size_t i = from; i <= to; ++i)
        for (size_t k = 0; k < lines[i].size(); ++k) {
            if (lines[i][k].end != end)
                continue;
            if (!isDecimalGroupAfterANumber(lines[i], k))
                return false;
            start = std::min(start, lines[i][k - 1].start);
            ++count;
        }
    if (count < kLeastGroupLines || !heading)
        return false;
    // The heading's words over the column and over the numbers before it,
    // one blank apart.
    for (size_t w = 1; w < heading->size(); ++w)
        if ((*heading)[w].end == end && (*heading)[w - 1].end + 1 == (*heading)[w].start &&
            (*heading)[w - 1].end > start)
            return true;
    return false;
}

// The word that begins a cell of a column, and the block's line it is on.
struct CellStart {
    size_t line;
    const GridWord* word;
};

// Whether a heading word stands over one column alone: on every line of the
// table it starts after the word before the column's cell.
bool standsOverTheColumn(const GridWord& heading, const std::vector<CellStart>& cells,
                         const std::vector<GridLine>& lines)
{
    for (const CellStart& cell : cells) {
        const GridLine& line = lines[cell.line];
        for (size_t k = 1; k < line.size(); ++k)
            if (&line[k] == cell.word && heading.start <= line[k - 1].end)
                return false;
    }
    return true;
}

// Cuts a line where a blank of `edges` lies between two of its words.
void cutAtEdges(const GridLine& line, const std::set<int32_t>& edges, QVExcelFixedPitchColumns& parts)
{
    for (size_t k = 1; k < line.size(); ++k) {
        const GridWord& before = line[k - 1];
        const GridWord& word = line[k];
        const bool sameRun = word.word->run == before.word->run;
        if (sameRun == (word.word->breakIndex < 0))
            continue;
        auto edge = edges.lower_bound(before.end);
        if (edge != edges.end() && *edge < word.start)
            parts.cuts.insert({word.word->run, sameRun ? word.word->breakIndex : -1});
    }
}

// Whether `after` goes on with a phone number after `before` (both without
// blanks at their ends): digits alone after digits alone, a "+" or brackets
// around them ("+44 29 7833 3699", "(020) 7946").
bool continuesAPhoneNumber(std::string_view before, std::string_view after)
{
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    return after.size() >= 2 && std::all_of(after.begin(), after.end(), digit) &&
           std::any_of(before.begin(), before.end(), digit) &&
           std::all_of(before.begin(), before.end(), [&digit](char c) { return digit(c) || c == '(' || c == ')' || c == '+'; });
}

// Whether `after` goes on with a phone number one blank after `before`.
bool goesOnWithAPhoneNumber(const GridWord& before, const GridWord& after)
{
    return before.end + 1 == after.start &&
           continuesAPhoneNumber(qv_trimmedText(before.word->text), qv_trimmedText(after.word->text));
}

// A phone number's prefix holds at most this many digits ("+44 29").
constexpr int32_t kMostPrefixDigits = 5;

// Whether word k of a line goes on with a phone number's prefix before it:
// the words it goes on from, one blank apart, open with a "+" or a bracket
// and hold few digits.
bool goesOnFromAPhonePrefix(const GridLine& line, size_t k)
{
    size_t first = k - 1;
    while (first > 0 && goesOnWithAPhoneNumber(line[first - 1], line[first]))
        --first;
    const std::string_view opening = qv_trimmedText(line[first].word->text);
    if (opening.empty() || (opening.front() != '+' && opening.front() != '('))
        return false;
    int32_t digits = 0;
    for (size_t j = first; j < k; ++j)
        for (const char c : qv_trimmedText(line[j].word->text))
            digits += c >= '0' && c <= '9';
    return digits <= kMostPrefixDigits;
}

// Whether word k of a line goes on with the groups of a phone number before
// it, one blank apart, that open with a zero and stand under no heading word
// ("098 314" before "5893" under a heading "Line" as wide as the last group):
// no number of its own opens with a zero.
bool goesOnFromZeroLedGroups(const GridLine& line, size_t k, const GridLine* heading)
{
    size_t first = k - 1;
    while (first > 0 && goesOnWithAPhoneNumber(line[first - 1], line[first]))
        --first;
    if (!isZeroLed(line[first].word->text))
        return false;
    return !heading || std::none_of(heading->begin(), heading->end(), [&](const GridWord& word) {
        return word.start < line[k - 1].end && line[first].start < word.end;
    });
}

// Parts one table: its columns, on lines [from, to] of a block, under the
// heading line (null when it has none).
void partTable(const Block& block, const std::vector<const Column*>& columns, size_t from, size_t to,
               const GridLine* heading, QVExcelFixedPitchColumns& parts)
{
    const std::vector<GridLine>& lines = block.lines;
    // The cells of each column: the words that begin them, by line, and the
    // grid cell where the widest begins.
    // A line may hold more than one (glyphs printed over each other).
    struct Cells {
        std::vector<CellStart> first;
        int32_t start;
    };
    std::vector<Cells> cells;
    // The words that open a number of a later column (its first digit
    // groups).
    std::set<const GridWord*> opening;
    for (const Column* column : columns) {
        Cells c{{}, column->end};
        const bool groupsAlways = continuesNumbersOnEveryLine(lines, from, to, column->end, heading);
        for (size_t i = from; i <= to; ++i)
            for (size_t k = 0; k < lines[i].size(); ++k)
                if (lines[i][k].end == column->end) {
                    const size_t start = cellStart(lines[i], k, heading, groupsAlways);
                    const GridWord& first = lines[i][start];
                    for (size_t j = start; j < k; ++j)
                        opening.insert(&lines[i][j]);
                    c.first.push_back({i, &first});
                    c.start = std::min(c.start, first.start);
                }
        cells.push_back(std::move(c));
    }
    // A column of such first groups alone is none ("89", "-3" before
    // "024.17", "393.75" under "2023"), nor one that no heading word stands
    // over whose cells go on with the phone numbers before them ("7833"
    // after "+44 29" under "Phone"): the blank before it parts nothing.
    // A heading word over such cells does not part them where the number
    // before them is only its prefix: a "+" or a bracket and too few digits
    // for a number of its own ("+44 29" before "6865 2750" under a
    // "Telephone" as wide as "6865 2750").
    std::vector<bool> ofItsOwn(columns.size(), true);
    std::set<int32_t> goingOn;
    for (size_t c = 0; c < columns.size(); ++c) {
        bool any = false, opens = true, phone = true, prefixed = true, firstGroups = true, percents = true;
        for (size_t i = from; i <= to; ++i)
            for (size_t k = 0; k < lines[i].size(); ++k)
                if (lines[i][k].end == columns[c]->end) {
                    any = true;
                    // (a currency ending there before a figure of the
                    // later column, "£" of "£ 240", opens nothing)
                    opens = opens && (opening.count(&lines[i][k]) || !lines[i][k].word->isNumber);
                    firstGroups = firstGroups && k + 1 < lines[i].size() && isDecimalGroupAfterANumber(lines[i], k + 1);
                    percents = percents && k + 1 < lines[i].size() && lines[i][k].end + 1 == lines[i][k + 1].start &&
                               qv_trimmedText(lines[i][k + 1].word->text) == "%";
                    phone = phone && k > 0 && goesOnWithAPhoneNumber(lines[i][k - 1], lines[i][k]);
                    prefixed = prefixed && phone &&
                               (goesOnFromAPhonePrefix(lines[i], k) || goesOnFromZeroLedGroups(lines[i], k, heading));
                }
        // A heading word over the cells heads them where it stands at one
        // of their edges: one starting within them and ending further on
        // heads the groups after them ("Contact" over "931 2962" of "055 931
        // 2962").
        const bool headed = heading && std::any_of(heading->begin(), heading->end(), [&](const GridWord& word) {
                                return word.start < columns[c]->end && cells[c].start < word.end &&
                                       (word.start <= cells[c].start || word.end == columns[c]->end);
                            });
        const bool goesOn = phone && (!headed || prefixed);
        ofItsOwn[c] = !(any && (opens || goesOn));
        if (any && goesOn)
            goingOn.insert(cells[c].start - 1);
        // A column no heading word stands over whose every cell is a number
        // a blank before a group of three digits with decimals holds the
        // first groups of figures grouped by blanks ("42" of "42 181,75 €",
        // under a heading "(2019)" over the last group): they go on across
        // the blank after them. So do figures whose every cell a percent
        // sign ends a blank on ("109.2 %", "95.9 %").
        const bool overIt = heading && std::any_of(heading->begin(), heading->end(), [&](const GridWord& word) {
                                return word.start < columns[c]->end && columns[c]->start <= word.end;
                            });
        if (any && ((firstGroups && !overIt) || percents))
            goingOn.insert(columns[c]->end);
    }
    // The blanks beside each column that every line leaves free; a heading
    // word across one spans the figures on both sides of it.
    std::set<int32_t> edges;
    for (size_t c = 0; c < columns.size(); ++c)
        for (const int32_t cell : {cells[c].start - 1, columns[c]->end}) {
            if (!ofItsOwn[c] || goingOn.count(cell))
                continue;
            bool free = !(heading && covers(*heading, cell));
            for (size_t i = from; free && i <= to; ++i)
                free = !covers(lines[i], cell);
            if (free)
                edges.insert(cell);
        }
    for (size_t i = from; i <= to; ++i)
        cutAtEdges(lines[i], edges, parts);
    if (heading)
        cutAtEdges(*heading, edges, parts);
    // Each column begins at its widest cell, or at the heading word set
    // right-aligned over it where that is wider.
    for (size_t c = 0; c < columns.size(); ++c) {
        if (!ofItsOwn[c])
            continue;
        std::vector<const GridWord*> begins;
        for (const CellStart& cell : cells[c].first)
            begins.push_back(cell.word);
        if (heading)
            for (const GridWord& word : *heading)
                if (word.end == columns[c]->end && standsOverTheColumn(word, cells[c].first, lines)) {
                    begins.push_back(&word);
                    cells[c].start = std::min(cells[c].start, word.start);
                }
        const float left = block.origin + static_cast<float>(cells[c].start * block.pitch());
        for (const GridWord* word : begins)
            parts.columnLefts.emplace(QVExcelWordBreakRef{word->word->run, word->word->breakIndex}, left);
    }
}

// A table printed as a statistics package prints a data frame: a heading
// line over its rows, blank over the row names at the left, and under each
// heading word its column, right-aligned to the word's end and reaching
// left to the blank after the column before (the row names' for the
// first):
//
//                        sales units
//     Far North   1 234 567.50   120      row names | columns
//     foxtrot        98 765.25    45
//     ^L        ^c            ^e1   ^e2
//
// Each cell of a row is one piece of text, its words one blank apart
// (a number grouped by blanks, two words of a name), and ends where its
// column ends (most cells of a column do; one printed a character short,
// "12 0.1250" under "units   ratio", still lies within it). The row names start each row at one cell and leave a blank
// (c) that every line shares before the first column. The columns are the
// heading's to name, not the figures' to find: row numbers are a column of
// their own ("1 101" is row 1's id 101), digit groups join only within a
// column, and a column of words (TRUE, "two words") is a column like any.
struct Frame {
    size_t heading = 0;                 // the block's line
    size_t rows = 0;                    // lines below it
    int32_t left = 0;                   // the row names' first cell
    std::vector<int32_t> bounds;        // c, then each column's end
};

// Whether the text of a frame's cell reads as a figure as a frame prints
// one: digits grouped by commas or blanks, with decimals, a sign before or
// after them ("12,345.67-"), a percent sign, or in parentheses ("(12.5 %)");
// or "NA", a missing value of a column of figures.
bool isFrameFigure(std::string_view cell)
{
    if (cell == "NA")
        return true;
    if (cell.size() > 2 && cell.front() == '(' && cell.back() == ')')
        cell = cell.substr(1, cell.size() - 2);
    auto startsWith = [&cell](std::string_view s) { return cell.substr(0, s.size()) == s; };
    auto endsWith = [&cell](std::string_view s) {
        return cell.size() >= s.size() && cell.substr(cell.size() - s.size()) == s;
    };
    if (startsWith("-") || startsWith("+"))
        cell.remove_prefix(1);
    else if (startsWith(kTrueMinusSign))
        cell.remove_prefix(kTrueMinusSign.size());
    else if (endsWith("-"))
        cell.remove_suffix(1);
    else if (endsWith(kTrueMinusSign))
        cell.remove_suffix(kTrueMinusSign.size());
    if (endsWith("%")) {
        cell.remove_suffix(1);
        if (endsWith(" "))
            cell.remove_suffix(1);
    }
    auto digits = [&cell](size_t at) {
        size_t n = 0;
        while (at + n < cell.size() && cell[at + n] >= '0' && cell[at + n] <= '9')
            ++n;
        return n;
    };
    size_t i = digits(0);
    if (i == 0 && !(cell.size() > 1 && cell[0] == '.'))
        return false;
    // Groups of three digits after a comma or a blank, one mark throughout.
    char mark = 0;
    while (i > 0 && i < cell.size() && (cell[i] == ',' || cell[i] == ' ') && (mark == 0 || cell[i] == mark) &&
           digits(i + 1) == 3) {
        mark = cell[i];
        i += 4;
    }
    if (i < cell.size() && cell[i] == '.' && digits(i + 1) > 0)
        i += 1 + digits(i + 1);
    return i == cell.size();
}

// The cell a row's words leave for a column [from, to): none (a value
// printed as an empty text), or its words one blank apart ending at `to`,
// or short of it (a value printed a character off); -1 when the row's words
// do not fit it. `number` tells whether that cell reads as a figure,
// `aligned` whether it ends at `to`.
int32_t cellOfFrame(const GridLine& line, int32_t from, int32_t to, bool* number, bool* aligned)
{
    const GridWord* before = nullptr;
    int32_t words = 0;
    std::string text;
    *number = false;
    *aligned = false;
    for (const GridWord& word : line) {
        if (word.end <= from - 1 || word.start >= to + 1)
            continue;
        // The blanks at the column's edges stay free.
        if (word.start < from || word.end > to)
            return -1;
        if (before && word.start != before->end + 1)
            return -1;
        std::string_view shown = word.word->text;
        while (!shown.empty() && static_cast<unsigned char>(shown.back()) <= 0x20)
            shown.remove_suffix(1);
        while (!shown.empty() && static_cast<unsigned char>(shown.front()) <= 0x20)
            shown.remove_prefix(1);
        if (words > 0)
            text += ' ';
        text += shown;
        before = &word;
        ++words;
    }
    *number = words > 0 && isFrameFigure(text);
    *aligned = before && before->end == to;
    return words;
}

// Whether a line is a row of the frame: the row name at its left cell, a
// cell in each column (a value printed as an empty text leaves it blank),
// at least one of them filled, and nothing near either side (a page set
// beside it stands farther off). Counts the columns whose cell is filled,
// those whose cell reads as a figure and those whose cell ends at the
// column's end.
struct FrameCounts {
    std::vector<int32_t> filled, numbers, aligned;
};
bool isRowOfFrame(const GridLine& line, int32_t left, const std::vector<int32_t>& bounds, FrameCounts* counts)
{
    const int32_t right = bounds.back();
    bool named = false;
    for (const GridWord& word : line) {
        if (word.end <= left - kLeastBlanksAfterATable || word.start >= right + kLeastBlanksAfterATable)
            continue;
        if (word.start < left || word.start >= right)
            return false;
        if (word.start == left)
            named = true;
        if (word.start < bounds.front() && word.end > bounds.front())
            return false;
    }
    if (!named)
        return false;
    const size_t columns = bounds.size() - 1;
    std::vector<int32_t> words(columns, 0);
    std::vector<bool> isNumber(columns, false), endsAligned(columns, false);
    for (size_t k = 1; k < bounds.size(); ++k) {
        bool number = false, ends = false;
        words[k - 1] = cellOfFrame(line, bounds[k - 1] + 1, bounds[k], &number, &ends);
        if (words[k - 1] < 0)
            return false;
        isNumber[k - 1] = number;
        endsAligned[k - 1] = ends;
    }
    if (std::all_of(words.begin(), words.end(), [](int32_t n) { return n == 0; }))
        return false;
    for (size_t k = 0; k < columns; ++k) {
        counts->filled[k] += words[k] > 0;
        counts->numbers[k] += isNumber[k];
        counts->aligned[k] += endsAligned[k];
    }
    return true;
}

// Whether two frames share a cell of a line (their headings included).
bool overlap(const Frame& a, const Frame& b)
{
    return a.heading <= b.heading + b.rows && b.heading <= a.heading + a.rows && a.left < b.bounds.back() &&
           b.left < a.bounds.back();
}

// A frame under line h of the block that shares no line's cell with those
// taken, if one is: the most rows, the widest heading, then the most
// figures.
bool frameUnder(const std::vector<GridLine>& lines, const std::vector<OffGridWords>& offGrid, size_t h,
                const std::vector<Frame>& taken, Frame* found)
{
    if (h + 1 >= lines.size())
        return false;
    const GridLine& heading = lines[h];
    const GridLine& first = lines[h + 1];
    bool any = false;
    int32_t foundFigures = 0;
    Frame frame;
    frame.heading = h;
    for (size_t j = 0; j < heading.size(); ++j) {
        for (size_t i = 0; i < first.size(); ++i) {
            // The heading's first word, over the blank above the first row's
            // name; words before either belong to a page set beside the
            // frame.
            frame.left = first[i].start;
            if (frame.left >= heading[j].start || (i > 0 && first[i - 1].end + kLeastBlanksAfterATable > frame.left) ||
                (j > 0 && heading[j - 1].end + kLeastBlanksAfterATable > frame.left) ||
                opensAFigureGroupedByBlanks(first, i))
                continue;
            for (size_t last = heading.size(); last-- > j;) {
                // Text after the last heading word stands apart.
                if (last + 1 < heading.size() &&
                    heading[last + 1].start < heading[last].end + kLeastBlanksAfterATable)
                    continue;
                // Columns are named: a line with a figure among the words
                // over them is a line of a listing (a line of code over
                // lines like it, "\fontdimen 2 ~ \font" over "plus
                // \fontdimen 3 ~ \font").
                // Nor do marks alone name one (a zero's dash "–" over two
                // rows of figures).
                bool named = true;
                for (size_t k = j; k <= last; ++k)
                    named = named && !heading[k].word->isNumber && !isMarksAlone(heading[k].word->text);
                if (!named)
                    continue;
                const size_t columns = last - j + 1;
                for (int32_t c = frame.left + 1; c < heading[j].start; ++c) {
                    frame.bounds = {c};
                    for (size_t k = j; k <= last; ++k)
                        frame.bounds.push_back(heading[k].end);
                    FrameCounts counts{std::vector<int32_t>(columns, 0), std::vector<int32_t>(columns, 0),
                                       std::vector<int32_t>(columns, 0)};
                    frame.rows = 0;
                    // Every line of the frame is set in its face throughout.
                    if (offGridWithin(offGrid[h], frame.left, frame.bounds.back()))
                        continue;
                    while (h + 1 + frame.rows < lines.size() &&
                           !offGridWithin(offGrid[h + 1 + frame.rows], frame.left, frame.bounds.back()) &&
                           isRowOfFrame(lines[h + 1 + frame.rows], frame.left, frame.bounds, &counts))
                        ++frame.rows;
                    // Rows enough, one column at least of figures in every
                    // row, and the filled cells of each column mostly
                    // ending where its heading word does.
                    const auto rows = static_cast<int32_t>(frame.rows);
                    const std::vector<int32_t>& numbers = counts.numbers;
                    bool alignedColumns = true;
                    for (size_t k = 0; k < columns; ++k)
                        alignedColumns = alignedColumns && counts.filled[k] > 0 &&
                                         2 * counts.aligned[k] > counts.filled[k];
                    // Row names that are each a number a blank before a
                    // group of three digits with decimals are the first
                    // groups of figures grouped by blanks ("658 179.98",
                    // "-41 027.21" under a heading "Actual" over the last
                    // group), no frame's.
                    bool firstGroups = true;
                    for (size_t r = 1; r <= frame.rows && firstGroups; ++r) {
                        const GridLine& row = lines[h + r];
                        bool found = false;
                        for (size_t k = 0; k + 1 < row.size() && !found; ++k)
                            found = row[k].start == frame.left && isDecimalGroupAfterANumber(row, k + 1);
                        firstGroups = found;
                    }
                    // Nor are row names led by a zero on every row: they
                    // are the first groups of phone numbers ("098 314" of
                    // "098 314 5893" under a heading "Line" over the last).
                    bool zeroLed = true;
                    for (size_t r = 1; r <= frame.rows && zeroLed; ++r)
                        zeroLed = std::any_of(lines[h + r].begin(), lines[h + r].end(), [&frame](const GridWord& w) {
                            return w.start == frame.left && isZeroLed(w.word->text);
                        });
                    if (frame.rows < kLeastTableLines || firstGroups || zeroLed ||
                        std::none_of(numbers.begin(), numbers.end(), [rows](int32_t n) { return n == rows; }) ||
                        !alignedColumns ||
                        std::any_of(taken.begin(), taken.end(), [&frame](const Frame& t) { return overlap(t, frame); }))
                        continue;
                    // The row names end where most of the cells read as
                    // numbers ("Mazda RX4 Wag" | "2.875", not "Mazda RX4" |
                    // "Wag 2.875"), at the leftmost such blank ("Far North" |
                    // "1 234 567.50").
                    const int32_t figures = std::accumulate(numbers.begin(), numbers.end(), 0);
                    if (!any || frame.rows > found->rows ||
                        (frame.rows == found->rows && (frame.bounds.size() > found->bounds.size() ||
                                                       (frame.bounds.size() == found->bounds.size() &&
                                                        figures > foundFigures)))) {
                        *found = frame;
                        foundFigures = figures;
                        any = true;
                    }
                }
            }
        }
    }
    return any;
}

// Parts a frame's lines at the blanks before and between its columns, and
// sets each column's cells and heading word at the column's first cell.
void partFrame(const Block& block, const Frame& frame, QVExcelFixedPitchColumns& parts)
{
    const std::vector<GridLine>& lines = block.lines;
    const std::set<int32_t> edges(frame.bounds.begin(), frame.bounds.end() - 1);
    auto x = [&block](int32_t cell) { return block.origin + static_cast<float>(cell * block.pitch()); };
    for (size_t i = frame.heading; i <= frame.heading + frame.rows; ++i) {
        const GridLine& line = lines[i];
        cutAtEdges(line, edges, parts);
        // The first word of each column's cell (the heading's word over
        // it), and the row's name.
        const bool isHeading = i == frame.heading;
        for (size_t k = 0; k < line.size(); ++k) {
            const GridWord& word = line[k];
            const bool begins = k == 0 || line[k - 1].end < word.start - 1 || edges.count(line[k - 1].end);
            if (!begins || word.start < frame.left || word.end > frame.bounds.back())
                continue;
            float columnLeft = x(frame.left);
            if (word.start > frame.bounds.front()) {
                auto edge = edges.lower_bound(word.start);
                columnLeft = x(*std::prev(edge) + 1);
            } else if (isHeading) {
                continue;
            }
            parts.columnLefts.emplace(QVExcelWordBreakRef{word.word->run, word.word->breakIndex}, columnLeft);
        }
    }
}

// A frame as a statistics package prints it, seen whole: a heading line
// over rows on one character grid, where every column is as wide as its
// widest entry (its heading or a value) and one blank parts each column from
// the next. So a cell blank on every line of the frame, the heading's
// included, is where two columns part, or a blank inside the values of one
// column that lines up on every row that has it:
//
//                  region        sales   units
//     delta     Far North 1 234 567.50      NA
//     foxtrot Low Country   -98 765.25 100 000
//            ^           ^ ^   ^      ^   ^
//
// Of those blanks, "1 234" and "567" hang on no heading word of their own:
// every column but the row names (blank above them) is named on the
// heading line, and a heading is aligned like its column (it ends at the
// column's right edge where R right-aligns, starts at its left edge where
// it left-aligns). A stretch without a heading word belongs to the value it
// continues, across a blank that has ink on both sides on every row that
// has ink there.
namespace printed {

// A stretch of the frame's cells that some line covers, between blanks that
// all its lines share.
struct Slot {
    int32_t left = 0;  // first cell
    int32_t right = 0; // cell after the last
};

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool hasLetter(std::string_view text)
{
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); });
}

// Whether a word reads as code rather than a name or a value of a frame:
// it holds a brace, a backslash, a bracket, an assignment, a comparison or a
// comment mark ("\\def", "{#1}", ":=", "x[1]", "<-", "#2").
bool isCode(std::string_view text)
{
    text = qv_trimmedText(text);
    // A leader's dots (". . . . 20", a table of contents) are no value either.
    if (!text.empty() && text.find_first_not_of('.') == std::string_view::npos)
        return true;
    return text.find_first_of("\\{}[]=<>#&\"'`^|~") != std::string_view::npos;
}

// Whether a word holds a decimal mark between digits ("455.00", "0,25").
bool hasDecimals(std::string_view text)
{
    for (size_t i = 1; i + 1 < text.size(); ++i)
        if ((text[i] == '.' || text[i] == ',') && isDigit(text[i - 1]) && isDigit(text[i + 1]))
            return true;
    return false;
}

// Whether a word reads as a figure of a frame's column, or part of one: it
// holds a digit and no letter ("1,23$-", "(7, 12)", "(064)", "12.5", "%" of
// "12.5 %"), or is a missing value.
bool isFigurePart(std::string_view text)
{
    text = qv_trimmedText(text);
    if (text == "NA")
        return true;
    return std::any_of(text.begin(), text.end(), isDigit) && !hasLetter(text);
}

// Whether a blank between two words of a line lies inside one figure: the
// word after it is a group of three digits (a sign, decimals, a closing
// bracket, a percent or currency sign may follow) after a word ending in a
// digit ("1 234 567.50", "-98 765.25"), or both are digits of a phone number
// ("072 606 9900", "(020) 7946"), or a percent sign follows a figure
// ("12.5 %").
bool blankInsideAFigure(std::string_view before, std::string_view after)
{
    before = qv_trimmedText(before);
    after = qv_trimmedText(after);
    if (before.empty() || after.empty())
        return false;
    if ((after == "%" || after == "%)") && isDigit(before.back()))
        return true;
    const bool endsWithDigit = isDigit(before.back()) || (before.size() > 1 && before.back() == ')' &&
                                                          before.front() == '(' && isDigit(before[before.size() - 2]));
    if (!endsWithDigit)
        return false;
    if (after.size() >= 3 && isDigit(after[0]) && isDigit(after[1]) && isDigit(after[2]) &&
        (after.size() == 3 || !isDigit(after[3])))
        return true; // a digit group
    // The digits of a phone number ("+44 20 7946 0958", "(020) 7946"): the
    // word before is digits alone, the word after two digits or more.
    return continuesAPhoneNumber(before, after);
}

// Whether a line's words cover a cell.
bool inkAt(const GridLine& line, int32_t cell)
{
    return covers(line, cell);
}

// The word of a line that covers a cell, if one does.
const GridWord* wordAt(const GridLine& line, int32_t cell)
{
    for (const GridWord& word : line)
        if (word.start <= cell && cell < word.end)
            return &word;
    return nullptr;
}

// A frame found whole: its lines (the heading first), its columns as cell
// ranges, and whether its first column is the row names.
struct WholeFrame {
    size_t heading = 0;
    size_t rows = 0;
    std::vector<Slot> columns;
    bool rowNames = false;
    // Whether no column of it holds figures.
    bool wordsAlone = false;
    // The words of its heading line, and those of them that read as figures.
    int32_t headingWords = 0;
    int32_t headingFigures = 0;
};

// The frame of lines [h, h + rows] of a block, if they print one.
bool frameOf(const std::vector<GridLine>& lines, const std::vector<OffGridWords>& offGrid, size_t h, size_t rows,
             WholeFrame* frame, bool* groupsJoined = nullptr)
{
    const GridLine& heading = lines[h];
    if (heading.empty())
        return false;
    // A prompt is no heading.
    const std::string_view first = qv_trimmedText(heading.front().word->text);
    if (first == ">" || first == "+")
        return false;
    // Nor is a row of amounts: columns are named by words, and at most by
    // whole numbers such as years ("2023", "(2019)"), never by decimals, nor
    // by digits led by a zero (the groups of a phone number, "062 406 3687").
    for (const GridWord& word : heading)
        if (hasDecimals(word.word->text) || isCode(word.word->text) || isZeroLed(word.word->text))
            return false;
    // Nor is a line that a row repeats word for word, in its places: it is
    // a row itself ("see (4)" over "see (4)", notes set flush right).
    const auto repeats = [&heading](const GridLine& line) {
        return line.size() == heading.size() &&
               std::equal(line.begin(), line.end(), heading.begin(), [](const GridWord& a, const GridWord& b) {
                   return a.start == b.start && a.end == b.end && qv_trimmedText(a.word->text) == qv_trimmedText(b.word->text);
               });
    };
    for (size_t i = h + 1; i <= h + rows; ++i)
        if (repeats(lines[i]))
            return false;
    // A line of code among the rows makes the lines a listing; so does a
    // comment ("% x y label" over "% 0.1 0.15 a").
    for (size_t i = h; i <= h + rows; ++i) {
        if (lines[i].empty() || qv_trimmedText(lines[i].front().word->text).substr(0, 1) == "%")
            return false;
        for (const GridWord& word : lines[i])
            if (isCode(word.word->text))
                return false;
    }
    int32_t left = std::numeric_limits<int32_t>::max(), right = std::numeric_limits<int32_t>::min();
    for (size_t i = h; i <= h + rows; ++i) {
        if (lines[i].empty())
            return false;
        left = std::min(left, lines[i].front().start);
        for (const GridWord& word : lines[i])
            right = std::max(right, word.end);
    }
    if (right - left > kLargestFrameWidth)
        return false;
    // Every line of a frame is set in its face across it: a line that shows
    // words of another face there (prose, a heading of a list in a
    // proportional face whose figures fall on the grid by chance) is none.
    for (size_t i = h; i <= h + rows; ++i)
        if (offGridWithin(offGrid[i], left, right))
            return false;
    // The stretches some line covers.
    std::vector<bool> covered(static_cast<size_t>(right - left), false);
    for (size_t i = h; i <= h + rows; ++i)
        for (const GridWord& word : lines[i])
            for (int32_t c = word.start; c < word.end; ++c)
                covered[static_cast<size_t>(c - left)] = true;
    std::vector<Slot> slots;
    for (int32_t c = left; c < right; ++c) {
        if (!covered[static_cast<size_t>(c - left)])
            continue;
        if (slots.empty() || slots.back().right < c)
            slots.push_back({c, c + 1});
        else
            slots.back().right = c + 1;
    }
    // Heading words placed closer than a blank, each at the edge of its own
    // column ("Income" set flush right over its figures touching "Orders"
    // over the counts after them), leave no blank between their stretches;
    // where no row's word reaches across from one to the other, they part
    // there all the same.
    for (size_t w = 1; w < heading.size(); ++w) {
        const int32_t at = heading[w].start;
        if (heading[w - 1].end != at)
            continue;
        bool across = false, before = false, after = false;
        for (size_t i = h + 1; i <= h + rows && !across; ++i)
            for (const GridWord& word : lines[i]) {
                across = across || (word.start < at && word.end > at);
                before = before || (word.end <= at && word.end > heading[w - 1].start);
                after = after || (word.start >= at && word.start < heading[w].end);
            }
        if (across || !before || !after)
            continue;
        for (size_t k = 0; k < slots.size(); ++k)
            if (slots[k].left < at && slots[k].right > at) {
                slots.insert(slots.begin() + static_cast<std::ptrdiff_t>(k) + 1, {at, slots[k].right});
                slots[k].right = at;
                break;
            }
    }
    if (slots.size() < 2)
        return false;
    auto inSlot = [](const GridWord& word, const Slot& slot) { return word.start >= slot.left && word.end <= slot.right; };
    auto rowInk = [&](size_t s) {
        int32_t n = 0;
        for (size_t i = h + 1; i <= h + rows; ++i)
            n += std::any_of(lines[i].begin(), lines[i].end(), [&](const GridWord& w) { return inSlot(w, slots[s]); });
        return n;
    };
    auto headed = [&](size_t s) {
        return std::any_of(heading.begin(), heading.end(), [&](const GridWord& w) { return inSlot(w, slots[s]); });
    };
    // Whether every row with ink in slot s goes on across the single blank
    // at `blank` (ink on both sides of it), and whether every such pair of
    // words reads as one figure.
    // How well the words on both sides read as one value, the least of the
    // rows: 2 for parts of one figure, 1 for two words of a name, 0 else.
    auto goesOn = [&](size_t s, int32_t blank, int32_t* kinship) {
        bool all = true;
        int32_t least = 2;
        for (size_t i = h + 1; i <= h + rows && all; ++i) {
            const GridLine& line = lines[i];
            if (!std::any_of(line.begin(), line.end(), [&](const GridWord& w) { return inSlot(w, slots[s]); }))
                continue;
            const GridWord* a = wordAt(line, blank - 1);
            const GridWord* b = wordAt(line, blank + 1);
            all = a && b;
            if (!all)
                break;
            int32_t kin = 0;
            const std::string_view before = qv_trimmedText(a->word->text), after = qv_trimmedText(b->word->text);
            if (blankInsideAFigure(before, after))
                kin = 2;
            else if (qv_excelIsPrintedNumber(before.data(), static_cast<int32_t>(before.size())) &&
                     qv_excelIsPrintedNumber(after.data(), static_cast<int32_t>(after.size())))
                all = false; // two figures ("0.4 0.1") are two values
            else if (hasLetter(a->word->text) && hasLetter(b->word->text) && !isFigurePart(a->word->text) &&
                     !isFigurePart(b->word->text))
                kin = 1;
            if (all)
                least = std::min(least, kin);
        }
        *kinship = all ? least : -1;
        return all;
    };
    // Slots joined into columns: each slot's column, by its first slot.
    std::vector<size_t> owner(slots.size());
    std::iota(owner.begin(), owner.end(), 0);
    auto root = [&owner](size_t i) {
        while (owner[i] != i)
            i = owner[i] = owner[owner[i]];
        return i;
    };
    auto singleBlankAfter = [&](size_t s) { return s + 1 < slots.size() && slots[s + 1].left == slots[s].right + 1; };
    // Which way the frame aligns its columns: by the headings set at one
    // edge of their stretch only.
    int32_t rightAligned = 0, leftAligned = 0;
    for (size_t s = 0; s < slots.size(); ++s) {
        std::vector<const GridWord*> words;
        for (const GridWord& w : heading)
            if (inSlot(w, slots[s]))
                words.push_back(&w);
        if (words.empty() || rowInk(s) == 0)
            continue;
        const bool atRight = words.back()->end == slots[s].right, atLeft = words.front()->start == slots[s].left;
        rightAligned += atRight && !atLeft;
        leftAligned += atLeft && !atRight;
    }
    const bool leansLeft = leftAligned > rightAligned;
    // Whether the heading over slots [from, to] starts at the first's left
    // edge; whether the heading over the slots from `from` on, up to the
    // first with a heading word, ends at that one's right edge.
    auto startsItsColumn = [&](size_t from, size_t to) {
        for (const GridWord& w : heading)
            if (w.start >= slots[from].left && w.end <= slots[to].right)
                return w.start == slots[from].left;
        return false;
    };
    auto endsItsColumn = [&](size_t from) {
        for (size_t k = from; k < slots.size(); ++k) {
            if (k > from && slots[k].left > slots[k - 1].right + 1)
                return false;
            const GridWord* last = nullptr;
            for (const GridWord& w : heading)
                if (inSlot(w, slots[k]))
                    last = &w;
            if (last)
                return last->end == slots[k].right;
        }
        return false;
    };
    // Whether the heading over slots [from, to] spans them whole, as wide as
    // the widest value so far: it shows neither edge ("Status" over "open",
    // "new" and "ok" before a row's "pending") ...
    auto spansWhole = [&](size_t from, size_t to) {
        const GridWord* first = nullptr;
        const GridWord* last = nullptr;
        for (const GridWord& w : heading)
            if (w.start >= slots[from].left && w.end <= slots[to].right) {
                first = first ? first : &w;
                last = &w;
            }
        return first && first->start == slots[from].left && last->end == slots[to].right;
    };
    // ... and whether the values there show the other edge: all start at its
    // left and some end short of its right (`left`), or the other way round.
    auto valuesLean = [&](size_t from, size_t to, bool left) {
        bool flush = true, ragged = false;
        for (size_t i = h + 1; i <= h + rows; ++i) {
            const GridWord* a = nullptr;
            const GridWord* b = nullptr;
            for (const GridWord& w : lines[i])
                if (w.start >= slots[from].left && w.end <= slots[to].right) {
                    a = a ? a : &w;
                    b = &w;
                }
            if (!a)
                continue;
            flush = flush && (left ? a->start == slots[from].left : b->end == slots[to].right);
            ragged = ragged || (left ? b->end != slots[to].right : a->start != slots[from].left);
        }
        return flush && ragged;
    };
    // Whether slot s goes on with the numbers of the slot before on every row
    // (continuesNumbersOnEveryLine): groups of three digits with decimals a
    // blank after them, under heading words one blank apart.
    auto groupsOfTheSlotBefore = [&](size_t s) {
        if (s == 0 || !singleBlankAfter(s - 1))
            return false;
        // How a line's word in slot s stands: the next groups of a number
        // in the slot before (1), a figure under a thousand with no first
        // group, the slot before empty on its row (0: "1.02" under "341
        // 365.61"), or neither (-1); no word there is none (-2).
        const auto groupsOn = [&](const GridLine& line) {
            const auto at = std::find_if(line.begin(), line.end(), [&](const GridWord& w) { return inSlot(w, slots[s]); });
            if (at == line.end())
                return -2;
            const size_t k = static_cast<size_t>(at - line.begin());
            if (isDecimalGroupAfterANumber(line, k) && inSlot(line[k - 1], slots[s - 1]))
                return 1;
            const bool alone = (at->word->isNumber || at->word->isDigitGroup) &&
                               std::none_of(line.begin(), line.end(), [&](const GridWord& w) { return inSlot(w, slots[s - 1]); });
            return alone ? 0 : -1;
        };
        size_t count = 0;
        for (size_t i = h + 1; i <= h + rows; ++i) {
            const int on = groupsOn(lines[i]);
            if (on == -1)
                return false;
            count += on == 1;
        }
        // The lines right under the frame in its column, where its numbers
        // go on across both slots, show the groups too ("5 870 334,50" under
        // "1 425,64", the frame ended by a word of another column that falls
        // on its grid).
        for (size_t i = h + rows + 1; i < lines.size() && count < kLeastGroupLines; ++i) {
            const int on = groupsOn(lines[i]);
            if (on < 0)
                break;
            count += on == 1;
        }
        if (count < kLeastGroupLines)
            return false;
        for (size_t w = 1; w < heading.size(); ++w)
            if (inSlot(heading[w], slots[s]) && inSlot(heading[w - 1], slots[s - 1]) &&
                heading[w - 1].end + 1 == heading[w].start)
                return true;
        return false;
    };
    // Whether slot s and the one before, each under a word of one heading
    // of two words one blank apart, hold two words of one name on every
    // row, one blank apart as the heading's and ending where it ends
    // ("Branch name" over "River Side", "New Quay", right-aligned): a column
    // of its own would leave its narrower cells more blanks before the next
    // column on some row.
    auto twoWordsOfOneName = [&](size_t s) {
        if (s == 0 || !singleBlankAfter(s - 1) || !headed(s - 1))
            return false;
        const auto nameWord = [](const GridWord* w) {
            return w && hasLetter(w->word->text) && !isFigurePart(w->word->text);
        };
        int32_t names = 0;
        for (size_t i = h + 1; i <= h + rows; ++i) {
            const GridLine& line = lines[i];
            if (!std::any_of(line.begin(), line.end(),
                             [&](const GridWord& w) { return inSlot(w, slots[s - 1]) || inSlot(w, slots[s]); }))
                continue;
            if (!nameWord(wordAt(line, slots[s].left - 2)) || !nameWord(wordAt(line, slots[s].left)) ||
                !inkAt(line, slots[s].right - 1))
                return false;
            ++names;
        }
        return names >= static_cast<int32_t>(kLeastTableLines) && nameWord(wordAt(heading, slots[s].left - 2)) &&
               nameWord(wordAt(heading, slots[s].left)) && inkAt(heading, slots[s].right - 1);
    };
    bool rowNames = false;
    for (size_t s = 0; s < slots.size(); ++s) {
        const bool hasHeading = headed(s);
        const int32_t ink = rowInk(s);
        if (hasHeading && ink > 0 && groupsOfTheSlotBefore(s)) {
            owner[s] = root(s - 1);
            if (groupsJoined)
                *groupsJoined = true;
            continue;
        }
        if (hasHeading && ink > 0 && twoWordsOfOneName(s)) {
            owner[s] = root(s - 1);
            continue;
        }
        if (hasHeading && ink > 0)
            continue;
        int32_t kinLeft = -1, kinRight = -1;
        const bool toLeft = s > 0 && singleBlankAfter(s - 1) && goesOn(s, slots[s].left - 1, &kinLeft);
        const bool toRight = singleBlankAfter(s) && goesOn(s, slots[s].right, &kinRight);
        if (!hasHeading && s == 0) {
            // The row names, blank above them, left-aligned: unless every
            // row reads one figure across the blank after them (R's row
            // names are no groups of digits).
            bool rowNumbers = true;
            for (size_t i = h + 1; i <= h + rows; ++i)
                for (const GridWord& w : lines[i])
                    if (inSlot(w, slots[0])) {
                        const std::string_view t = qv_trimmedText(w.word->text);
                        rowNumbers = rowNumbers && !t.empty() && t[0] != '0' &&
                                     std::all_of(t.begin(), t.end(), isDigit);
                    }
            // Row names stand on every row, each from the frame's left.
            bool everyRow = ink == static_cast<int32_t>(rows);
            for (size_t i = h + 1; i <= h + rows && everyRow; ++i)
                everyRow = lines[i].front().start == slots[0].left;
            if (everyRow && !(toRight && kinRight == 2 && !rowNumbers)) {
                rowNames = true;
                continue;
            }
        }
        if (ink == 0) {
            // A heading word alone (one of two words naming a column).
            const bool wordLeft = s > 0 && singleBlankAfter(s - 1) && inkAt(heading, slots[s].left - 2);
            const bool wordRight = singleBlankAfter(s) && inkAt(heading, slots[s].right + 1);
            // Else a column of its own, its rows so far blank.
            if (wordLeft && (!wordRight || leansLeft))
                owner[s] = root(s - 1);
            else if (wordRight)
                owner[s + 1] = root(s); // joined below
            continue;
        }
        // Part of a value: of a left-aligned column (or the row names)
        // before it, or a right-aligned one after it, as its heading
        // stands; then the way the words go on (figures first), then the
        // way the frame aligns.
        const bool intoLeft =
            toLeft && ((rowNames && root(s - 1) == 0) ||
                       (startsItsColumn(root(s - 1), s - 1) &&
                        !(spansWhole(root(s - 1), s - 1) && valuesLean(root(s - 1), s - 1, false))));
        const bool intoRight =
            toRight && endsItsColumn(s + 1) && !(spansWhole(s + 1, s + 1) && valuesLean(s + 1, s + 1, true));
        bool goLeft;
        if (intoLeft != intoRight)
            goLeft = intoLeft;
        else if (toLeft && toRight)
            goLeft = kinLeft != kinRight ? kinLeft > kinRight : leansLeft;
        else if (toLeft || toRight)
            goLeft = toLeft;
        else
            return false;
        if (goLeft)
            owner[s] = root(s - 1);
        else
            owner[s + 1] = root(s);
    }
    // The columns.
    frame->columns.clear();
    for (size_t s = 0; s < slots.size(); ++s) {
        if (s == 0 || root(s) != root(s - 1))
            frame->columns.push_back(slots[s]);
        else
            frame->columns.back().right = slots[s].right;
    }
    if (frame->columns.size() < kLeastTableColumns)
        return false;
    // Each column named by its heading, aligned like its values; one column
    // at least of figures, and a word among the headings. A frame of words
    // alone (names, notes, states: R prints them flush right too) shows
    // itself by more: rows enough, columns enough, every value of each column
    // at its edge and each a few words at most (a line of prose holds many).
    bool figures = false, named = false, wordsFrame = frame->columns.size() >= kLeastWordFrameColumns;
    int32_t emptyColumns = 0;
    for (size_t c = 0; c < frame->columns.size(); ++c) {
        const Slot& column = frame->columns[c];
        const bool isRowNames = rowNames && c == 0;
        std::vector<const GridWord*> words;
        for (const GridWord& w : heading)
            if (inSlot(w, column))
                words.push_back(&w);
        if (words.empty() != isRowNames)
            return false;
        // A column is named by a word or a year, not by marks alone ("/").
        bool nameOrYear = isRowNames;
        for (const GridWord* w : words) {
            const std::string_view text = qv_trimmedText(w->word->text);
            named = named || hasLetter(text);
            nameOrYear = nameOrYear || hasLetter(text) || std::any_of(text.begin(), text.end(), isDigit);
            if (!text.empty() && text.back() == ',')
                return false;
        }
        if (!nameOrYear)
            return false;
        int32_t filled = 0, figureCells = 0;
        std::map<int32_t, int32_t> starts, ends;
        for (size_t i = h + 1; i <= h + rows; ++i) {
            const GridWord* a = nullptr;
            const GridWord* b = nullptr;
            std::string cell;
            size_t cellWords = 0;
            for (const GridWord& w : lines[i])
                if (inSlot(w, column)) {
                    a = a ? a : &w;
                    b = &w;
                    cell += qv_trimmedText(w.word->text);
                    ++cellWords;
                }
            if (!a)
                continue;
            wordsFrame = wordsFrame && cellWords <= kMostWordFrameCellWords;
            ++filled;
            ++starts[a->start];
            ++ends[b->end];
            figureCells += isFigurePart(cell);
        }
        // A column empty on every row so far (a heading over blanks).
        if (filled == 0 && (isRowNames || ++emptyColumns * 2 >= static_cast<int32_t>(frame->columns.size())))
            return false;
        if (filled == 0)
            continue;
        // The values line up at one edge (figures right-justified among
        // themselves stand at the left of a left-aligned column), and the
        // heading at one edge of the column.
        auto most = [](const std::map<int32_t, int32_t>& edges) {
            int32_t n = 0;
            for (const auto& [cell, count] : edges)
                n = std::max(n, count);
            return n;
        };
        if (!isRowNames && !((words.back()->end == column.right || words.front()->start == column.left) &&
                             2 * std::max(most(starts), most(ends)) > filled))
            return false;
        figures = figures || (!isRowNames && 2 * figureCells > filled);
        wordsFrame = wordsFrame && (isRowNames || std::max(most(starts), most(ends)) == filled);
    }
    if (!(figures || wordsFrame) || !named)
        return false;
    // A line that a row repeats a word of in its place, the columns parting
    // that word from the next one a blank on on both lines, is a row whose
    // cells the columns cut ("see" | "(4)" over "see" | "(3)", notes set
    // flush right): no heading.
    const auto columnOf = [&](const GridWord& w) {
        for (size_t c = 0; c < frame->columns.size(); ++c)
            if (inSlot(w, frame->columns[c]))
                return c;
        return frame->columns.size();
    };
    for (size_t k = 0; k + 1 < heading.size(); ++k) {
        const GridWord& word = heading[k];
        const GridWord& next = heading[k + 1];
        if (next.start - word.end > 1 || columnOf(word) == columnOf(next))
            continue;
        for (size_t i = h + 1; i <= h + rows; ++i)
            for (size_t j = 0; j + 1 < lines[i].size(); ++j)
                if (lines[i][j].start == word.start && lines[i][j].end == word.end &&
                    qv_trimmedText(lines[i][j].word->text) == qv_trimmedText(word.word->text) &&
                    lines[i][j + 1].start == next.start)
                    return false;
    }
    frame->heading = h;
    frame->rows = rows;
    frame->rowNames = rowNames;
    frame->wordsAlone = !figures;
    frame->headingWords = static_cast<int32_t>(heading.size());
    frame->headingFigures = static_cast<int32_t>(std::count_if(
        heading.begin(), heading.end(), [](const GridWord& w) { return isFigurePart(w.word->text); }));
    return true;
}

// Whether line i names the columns of a frame of its own: a heading of
// words alone over two rows, figures among them (two rows of words alone
// under a row of words are more rows of a frame of words).
bool namesAFrame(const std::vector<GridLine>& lines, const std::vector<OffGridWords>& offGrid, size_t i)
{
    if (i + kLeastTableLines >= lines.size())
        return false;
    for (const GridWord& word : lines[i])
        if (std::any_of(word.word->text.begin(), word.word->text.end(), isDigit))
            return false;
    WholeFrame frame;
    return frameOf(lines, offGrid, i, kLeastTableLines, &frame) && !frame.wordsAlone;
}

// The frame under line h with the most rows, if one is. A row of the frame
// keeps its columns: a line that joins more than two of them (prose after
// the frame, the heading of the next frame) ends it; one that joins two of
// them shows they were one (a blank of "Branch name" over "Green Park" and
// "North East", covered by "Kings Cross" on a later row).
bool frameUnder(const std::vector<GridLine>& lines, const std::vector<OffGridWords>& offGrid, size_t h,
                WholeFrame* found)
{
    bool any = false;
    std::vector<Slot> columns;
    // Whether some column of the frame spans more than two of the columns
    // before it (two names of two words on one row each join two).
    auto joinsMoreThanTwo = [&columns](const WholeFrame& f) {
        for (const Slot& column : f.columns)
            if (std::count_if(columns.begin(), columns.end(), [&column](const Slot& before) {
                    return before.left >= column.left && before.right <= column.right;
                }) > 2)
                return true;
        return false;
    };
    WholeFrame frame;
    for (size_t rows = 1; h + rows < lines.size(); ++rows) {
        bool groupsJoined = false;
        const bool wordsAloneSoFar = frame.wordsAlone;
        const bool whole = frameOf(lines, offGrid, h, rows, &frame, &groupsJoined);
        // A line heading a frame of its own ends this one, unless this is a
        // frame of words alone that takes it as a row, though the rows under
        // it would make a frame of their own ("Bravo ok new" over "Lima (8)
        // closed").
        if (rows > 1 && namesAFrame(lines, offGrid, h + rows) && !(wordsAloneSoFar && whole && frame.wordsAlone))
            break;
        // Figures whose groups the rows show going on across a blank that
        // the first rows left free were never two columns.
        if (groupsJoined && !whole)
            return false;
        if (!whole || joinsMoreThanTwo(frame)) {
            if (rows >= kLeastTableLines || !columns.empty())
                break;
            continue;
        }
        columns = frame.columns;
        if (rows >= (frame.wordsAlone ? kLeastWordFrameRows : kLeastTableLines)) {
            *found = frame;
            any = true;
        }
    }
    return any;
}

// Parts a frame's lines between its columns and keeps each cell whole.
void partWholeFrame(const Block& block, const WholeFrame& frame, QVExcelFixedPitchColumns& parts)
{
    auto x = [&block](int32_t cell) { return block.origin + static_cast<float>(cell * block.pitch()); };
    for (size_t i = frame.heading; i <= frame.heading + frame.rows; ++i) {
        const GridLine& line = block.lines[i];
        size_t before = frame.columns.size();
        const GridWord* previous = nullptr;
        for (const GridWord& word : line) {
            size_t column = frame.columns.size();
            for (size_t c = 0; c < frame.columns.size(); ++c)
                if (word.start >= frame.columns[c].left && word.end <= frame.columns[c].right)
                    column = c;
            if (column == frame.columns.size()) {
                previous = nullptr;
                before = column;
                continue;
            }
            const bool sameRun = previous && previous->word->run == word.word->run;
            const QVExcelWordBreakRef at{word.word->run, sameRun ? word.word->breakIndex : -1};
            if (previous && column == before)
                parts.keeps.insert(at);
            else {
                if (previous)
                    parts.cuts.insert(at);
                parts.columnLefts.emplace(QVExcelWordBreakRef{word.word->run, word.word->breakIndex},
                                          x(frame.columns[column].left));
            }
            previous = &word;
            before = column;
        }
    }
}

// Whether a line right above a frame's heading in its block would stand as
// a row of the frame: its words, all in the block's face, each within one
// column, filling two columns at least. The heading is then one more line
// of a listing like its rows ("Jones 1972" over "Jones et al 1972" over
// "Smith 2000"), no line naming columns. A prompt ("> df") is no row.
bool standsAsARow(const GridLine& line, const OffGridWords& offGrid, const WholeFrame& frame)
{
    if (line.empty() || frame.columns.empty())
        return false;
    const std::string_view first = qv_trimmedText(line.front().word->text);
    if (first == ">" || first == "+")
        return false;
    if (offGridWithin(offGrid, frame.columns.front().left, frame.columns.back().right))
        return false;
    std::set<size_t> filled;
    for (const GridWord& word : line) {
        size_t column = frame.columns.size();
        for (size_t c = 0; c < frame.columns.size(); ++c)
            if (word.start >= frame.columns[c].left && word.end <= frame.columns[c].right)
                column = c;
        if (column == frame.columns.size())
            return false;
        filled.insert(column);
    }
    return filled.size() >= 2;
}

// The frames of a block, those with the most rows and columns first, none
// sharing a line with another.
std::vector<WholeFrame> wholeFrames(const std::vector<GridLine>& lines, const std::vector<OffGridWords>& offGrid)
{
    std::vector<WholeFrame> candidates;
    for (size_t h = 0; h + 1 < lines.size(); ++h) {
        WholeFrame frame;
        if (frameUnder(lines, offGrid, h, &frame) && !(h > 0 && standsAsARow(lines[h - 1], offGrid[h - 1], frame)))
            candidates.push_back(frame);
    }
    // A heading names its columns: a line of figures read as a heading (a
    // frame's first row over the rest) yields to its own heading.
    std::stable_sort(candidates.begin(), candidates.end(), [](const WholeFrame& a, const WholeFrame& b) {
        if (a.headingFigures * b.headingWords != b.headingFigures * a.headingWords)
            return a.headingFigures * b.headingWords < b.headingFigures * a.headingWords;
        if (a.rows != b.rows)
            return a.rows > b.rows;
        return a.columns.size() > b.columns.size();
    });
    std::vector<WholeFrame> frames;
    for (const WholeFrame& c : candidates)
        if (std::none_of(frames.begin(), frames.end(), [&c](const WholeFrame& f) {
                return c.heading <= f.heading + f.rows && f.heading <= c.heading + c.rows;
            }))
            frames.push_back(c);
    return frames;
}

} // namespace printed

} // namespace

QVExcelFixedPitchColumns qv_excelFixedPitchColumns(const std::vector<QVExcelPitchLine>& lines)
{
    QVExcelFixedPitchColumns parts;
    for (Block& block : fixedPitchBlocks(lines)) {
        const std::vector<GridLine>& blockLines = block.lines;
        if (blockLines.size() < kLeastTableLines || !block.hasOneBlankGap)
            continue;
        noteOffGridWords(lines, block);
        // Frames under their headings first; other tables are found by
        // their figures on the lines left.
        std::vector<Frame> frames;
        for (const printed::WholeFrame& whole : printed::wholeFrames(blockLines, block.offGrid)) {
            printed::partWholeFrame(block, whole, parts);
            Frame taken;
            taken.heading = whole.heading;
            taken.rows = whole.rows;
            taken.left = whole.columns.front().left;
            taken.bounds = {whole.columns.front().right, whole.columns.back().right};
            frames.push_back(taken);
        }
        for (size_t h = 0; h + 1 < blockLines.size(); ++h)
            for (Frame frame; frameUnder(blockLines, block.offGrid, h, frames, &frame);) {
                partFrame(block, frame, parts);
                frames.push_back(frame);
            }
        const std::vector<Column> columns = figureColumns(blockLines);
        // The tables: columns joined through the lines they share.
        std::vector<size_t> table(columns.size());
        for (size_t i = 0; i < columns.size(); ++i)
            table[i] = i;
        auto root = [&table](size_t i) {
            while (table[i] != i)
                i = table[i] = table[table[i]];
            return i;
        };
        for (size_t i = 0; i < columns.size(); ++i)
            for (size_t k = i + 1; k < columns.size(); ++k)
                if (shareMostLines(columns[i], columns[k]))
                    table[root(k)] = root(i);
        std::map<size_t, std::vector<const Column*>> tables;
        for (size_t i = 0; i < columns.size(); ++i)
            tables[root(i)].push_back(&columns[i]);
        for (auto& [id, members] : tables) {
            (void)id;
            // Every line of a table holds a word (a figure, or a missing
            // value) ending at each of its columns, as a table prints its
            // rows; columns that fail that are figures of the table's text
            // ("1 - 2 years", "12 - 19 years" naming age groups).
            size_t from = 0, to = 0;
            for (bool dropped = true; dropped && members.size() >= kLeastTableColumns;) {
                from = blockLines.size();
                to = 0;
                for (const Column* column : members) {
                    from = std::min(from, *column->lines.begin());
                    to = std::max(to, *column->lines.rbegin());
                }
                // A line of the table holds figures in at least two of its
                // columns.
                auto figuresOf = [&members](size_t line) {
                    int32_t n = 0;
                    for (const Column* column : members)
                        n += static_cast<int32_t>(column->lines.count(line));
                    return n;
                };
                while (from < to && figuresOf(from) < kLeastFiguresOfALine)
                    ++from;
                while (to > from && figuresOf(to) < kLeastFiguresOfALine)
                    --to;
                const size_t before = members.size();
                members.erase(std::remove_if(members.begin(), members.end(),
                                             [&](const Column* column) {
                                                 for (size_t i = from; i <= to; ++i)
                                                     if (!endsAWord(blockLines[i], column->end))
                                                         return true;
                                                 return false;
                                             }),
                              members.end());
                dropped = members.size() != before;
            }
            if (members.size() < kLeastTableColumns || to - from + 1 < kLeastTableLines)
                continue;
            // A table's lines end at its last column; a word close after it
            // makes the figures part of a sentence or a label ("1 - 2
            // years"), text farther off stands apart (a second page set
            // beside the first).
            int32_t last = 0;
            for (const Column* column : members)
                last = std::max(last, column->end);
            bool ends = true;
            for (size_t i = from; ends && i <= to; ++i)
                for (const GridWord& word : blockLines[i])
                    if (word.start >= last && word.start < last + kLeastBlanksAfterATable)
                        ends = false;
            if (!ends)
                continue;
            // Lines of a frame part as their heading says.
            Frame span;
            span.heading = from > 0 ? from - 1 : 0;
            span.rows = to - span.heading;
            span.left = std::numeric_limits<int32_t>::max();
            span.bounds = {last};
            for (const Column* column : members)
                span.left = std::min(span.left, column->start);
            if (std::any_of(frames.begin(), frames.end(), [&span](const Frame& f) { return overlap(f, span); }))
                continue;
            partTable(block, members, from, to, from > 0 ? &blockLines[from - 1] : nullptr, parts);
        }
    }
    return parts;
}

bool qv_excelIsPrintedNumber(const char* bytes, int32_t length)
{
    int32_t i = 0;
    while (length > 0 && static_cast<unsigned char>(bytes[length - 1]) <= 0x20)
        --length;
    while (i < length && static_cast<unsigned char>(bytes[i]) <= 0x20)
        ++i;
    auto at = [&](int32_t k) { return k < length ? bytes[k] : '\0'; };
    auto digit = [&](int32_t k) { return at(k) >= '0' && at(k) <= '9'; };
    const bool parenthesised = at(i) == '(';
    if (parenthesised || at(i) == '-' || at(i) == '+')
        ++i;
    else if (std::string_view(bytes + i, static_cast<size_t>(length - i)).substr(0, kTrueMinusSign.size()) ==
             kTrueMinusSign)
        i += static_cast<int32_t>(kTrueMinusSign.size()); // a minus sign as typeset (U+2212)
    int32_t digits = 0;
    while (digit(i)) {
        ++i;
        ++digits;
    }
    // Digit groups: a comma and three digits each.
    while (digits > 0 && at(i) == ',' && digit(i + 1) && digit(i + 2) && digit(i + 3) && !digit(i + 4))
        i += 4;
    if (at(i) == '.' && digit(i + 1)) {
        ++i;
        while (digit(i)) {
            ++i;
            ++digits;
        }
    }
    if (digits == 0)
        return false;
    if ((at(i) == 'e' || at(i) == 'E') && (digit(i + 1) || ((at(i + 1) == '-' || at(i + 1) == '+') && digit(i + 2)))) {
        i += 2;
        while (digit(i))
            ++i;
    }
    if (at(i) == '%')
        ++i;
    if (parenthesised) {
        if (at(i) != ')')
            return false;
        ++i;
    }
    return i == length;
}

bool qv_excelIsDigitGroup(const char* bytes, int32_t length)
{
    while (length > 0 && static_cast<unsigned char>(bytes[length - 1]) <= 0x20)
        --length;
    int32_t i = 0;
    while (i < length && static_cast<unsigned char>(bytes[i]) <= 0x20)
        ++i;
    auto digit = [&](int32_t k) { return k < length && bytes[k] >= '0' && bytes[k] <= '9'; };
    if (!(digit(i) && digit(i + 1) && digit(i + 2)))
        return false;
    i += 3;
    if (i < length && (bytes[i] == '.' || bytes[i] == ',') && digit(i + 1))
        for (++i; digit(i);)
            ++i;
    return i == length;
}

} // namespace qv
