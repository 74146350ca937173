// Dot leaders of a table of contents: a line that ends in a row of dots and a
// page number is written as a reader writes one, its title, a tab filled
// with dots to a right tab stop at the page number's right edge, and the
// number. The reader draws the dots in the room there is, so the leader is
// never wider than on the page, whatever face it was set in.
//
//   1.2 Related software . . . . . . . . . . 12
//   ^title              ^leader (dots, blanks) ^number at its right edge
#include "foundation/QVArray.h"
#include "foundation/QVString.h"
#include "layout/paragraphs/QVDocxParagraph.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <typeinfo>
#include <vector>

namespace qv {

namespace {

// A leader holds this many dots at least.
constexpr int32_t kMinLeaderDots = 3;
// A page number is this many characters at most: digits, or the letters of
// Roman numerals, or an appendix letter and digits ("A-3", "B.12"); an
// index line ends in several, separated by commas.
constexpr size_t kMaxPageNumberLength = 8;

bool isTextRun(const QVObject* object)
{
    return object && object->isMemberOfClass(typeid(QVDocxRunText));
}

std::string textOf(const QVDocxRunText* run)
{
    return run->text && run->text->bytes ? std::string(run->text->bytes, static_cast<size_t>(run->text->length))
                                         : std::string();
}

// The bytes of a dot of a leader at `at` (a full stop, a middle dot, a one
// or two dot leader or an ellipsis); 0 for another character.
size_t dotAt(const std::string& text, size_t at)
{
    static const char* const kDots[] = {"\xC2\xB7", "\xE2\x80\xA4", "\xE2\x80\xA5", "\xE2\x80\xA6", "\xE2\x8B\x85"};
    if (text[at] == '.')
        return 1;
    for (const char* dot : kDots) {
        const std::string d(dot);
        if (text.compare(at, d.size(), d) == 0)
            return d.size();
    }
    return 0;
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

bool isPageNumberCharacter(char c)
{
    return (c >= '0' && c <= '9') || std::string("ivxlcdmIVXLCDM").find(c) != std::string::npos || c == '-'
           || c == '.' || (c >= 'A' && c <= 'Z');
}

// Where the text of the whole line splits: the title ends at `leaderStart`,
// the page number begins at `numberStart`; false when the line does not end
// in a leader and a number.
bool findLeader(const std::string& line, size_t* leaderStart, size_t* numberStart)
{
    size_t end = line.size();
    while (end > 0 && isBlank(line[end - 1]))
        --end;
    // Page numbers from the end, separated by commas ("8, 27, 32" in an
    // index).
    size_t number = end;
    for (size_t tokenEnd = end;;) {
        size_t start = tokenEnd;
        while (start > 0 && isPageNumberCharacter(line[start - 1]) && tokenEnd - start < kMaxPageNumberLength)
            --start;
        // A number may not swallow the leader's last dots, nor start with a
        // dot or a dash.
        while (start < tokenEnd && (line[start] == '.' || line[start] == '-'))
            ++start;
        if (start == tokenEnd
            || !std::any_of(line.begin() + static_cast<std::ptrdiff_t>(start),
                            line.begin() + static_cast<std::ptrdiff_t>(tokenEnd),
                            [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }))
            break;
        number = start;
        size_t comma = start;
        while (comma > 0 && isBlank(line[comma - 1]))
            --comma;
        if (comma == 0 || line[comma - 1] != ',')
            break;
        tokenEnd = comma - 1;
        while (tokenEnd > 0 && isBlank(line[tokenEnd - 1]))
            --tokenEnd;
    }
    if (number == end)
        return false;
    // Back from the number over dots and blanks.
    size_t start = number;
    int32_t dots = 0;
    while (start > 0) {
        if (isBlank(line[start - 1])) {
            --start;
            continue;
        }
        size_t back = 0;
        for (size_t length : {size_t(1), size_t(2), size_t(3)})
            if (start >= length && dotAt(line, start - length) == length)
                back = length;
        if (back == 0)
            break;
        start -= back;
        ++dots;
    }
    if (dots < kMinLeaderDots || start == 0)
        return false;
    *leaderStart = start;
    *numberStart = number;
    return true;
}

int32_t characterCount(const std::string& text)
{
    int32_t count = 0;
    for (char c : text)
        count += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    return count;
}

// The run keeps `kept` of its text: its spacing and width shrink with its
// characters.
void keepText(QVDocxRunText* run, const std::string& kept)
{
    const int32_t before = std::max(1, run->characterCount());
    const float share = static_cast<float>(characterCount(kept)) / static_cast<float>(before);
    run->extraSpacing *= share;
    run->width *= share;
    auto* text = new QVString(static_cast<int>(kept.size()), kept.data());
    run->setText(text);
    text->release();
}

} // namespace

void QVDocxParagraph::writeLeadersAsTab()
{
    if (qv_countOf(runLines) != 1)
        return;
    auto* line = static_cast<QVArray*>(runLines->objectAtIndex(0));
    // The line's text with where each text run's bytes begin.
    std::string text;
    std::vector<size_t> starts;
    std::vector<QVDocxRunText*> runs;
    std::vector<int32_t> positions;
    for (int32_t j = 0; j < line->count(); ++j) {
        if (!isTextRun(line->objectAtIndex(j)))
            continue;
        auto* run = static_cast<QVDocxRunText*>(line->objectAtIndex(j));
        starts.push_back(text.size());
        runs.push_back(run);
        positions.push_back(j);
        text += textOf(run);
    }
    size_t leaderStart = 0;
    size_t numberStart = 0;
    if (runs.empty() || !findLeader(text, &leaderStart, &numberStart))
        return;
    // The run holding the title's end and the one holding the number's
    // start.
    size_t titleRun = 0;
    size_t numberRun = 0;
    for (size_t k = 0; k < runs.size(); ++k) {
        if (starts[k] < leaderStart)
            titleRun = k;
        if (starts[k] <= numberStart)
            numberRun = k;
    }
    // The numbers run from inside this run to the line's last text run.
    QVDocxRunText* number = runs[numberRun];
    const float numberRight = runs.back()->rightX();
    std::string numberText = text.substr(numberStart);
    while (!numberText.empty() && isBlank(numberText.back()))
        numberText.pop_back();
    const std::string numberRunText = textOf(number);
    const float cut = static_cast<float>(characterCount(numberRunText.substr(0, numberStart - starts[numberRun])))
        / static_cast<float>(std::max(1, characterCount(numberRunText)));
    const float numberWidth = numberRight - (number->leftX() + (number->rightX() - number->leftX()) * cut);
    std::string leader = text.substr(leaderStart, numberStart - leaderStart);
    while (!leader.empty() && isBlank(leader.back()))
        leader.pop_back();
    while (!leader.empty() && isBlank(leader.front()))
        leader.erase(0, 1);

    // The number: the run that holds it, cut to it, or a run of its own
    // when the title shares its run.
    QVDocxRunText* numberOut = number;
    if (numberRun == titleRun) {
        numberOut = static_cast<QVDocxRunText*>(number->copy());
        numberOut->geometry = number->geometry;
        numberOut->order = number->order;
        numberOut->extraSpacing = 0.0f;
        numberOut->autorelease();
    } else {
        number->extraSpacing = 0.0f;
    }
    auto* numberString = new QVString(static_cast<int>(numberText.size()), numberText.data());
    numberOut->setText(numberString);
    numberString->release();
    numberOut->width = numberWidth;
    numberOut->setLeftX(numberRight - numberWidth);

    // The title keeps its text up to the leader, without the blanks before
    // it.
    QVDocxRunText* title = runs[titleRun];
    std::string titleText = textOf(title).substr(0, leaderStart - starts[titleRun]);
    while (!titleText.empty() && isBlank(titleText.back()))
        titleText.pop_back();
    keepText(title, titleText);
    const float titleRight = title->leftX() + title->width;

    // The dots take the face of the number (the title may end in another,
    // a word of code), without character spacing.
    auto* tab = new QVDocxRunTab();
    tab->runProperties = numberOut->runProperties;
    tab->runProperties.spacing = 0.0f;
    tab->position = numberRight;
    tab->gapWidth = std::max(0.0f, numberRight - numberWidth - titleRight);
    tab->leaderDots = true;
    tab->alignRight = true;
    tab->leaderText = leader;

    // The run line: everything up to the title (a title run left with
    // nothing but blanks goes), the tab, the number.
    auto* rebuilt = new QVArray();
    const int32_t lastKept = titleText.empty() && titleRun > 0 ? positions[titleRun] - 1 : positions[titleRun];
    for (int32_t j = 0; j <= lastKept; ++j)
        rebuilt->addObject(line->objectAtIndex(j));
    rebuilt->addObject(tab);
    tab->release();
    rebuilt->addObject(numberOut);
    line->removeAllObjects();
    line->addObjectsFromArray(rebuilt);
    rebuilt->release();
}

} // namespace qv
