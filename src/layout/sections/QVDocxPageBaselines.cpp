// Where a reader sets the paragraphs of a page, and the spacing that puts
// each first baseline where the PDF has it.
//
// The spacing of the paragraphs reproduces the boxes of the PDF's lines, but
// a reader places text in a line of exact height by its own rule: the
// baseline at a fixed share of the height below the line's top, whatever the
// font. The page's flow is followed as Word and LibreOffice lay it out, and
// each paragraph's space before is set so its first baseline lands on the
// PDF's; its space after gives back the difference, so what follows keeps
// its place where it can.
#include "foundation/QVArray.h"
#include "foundation/QVString.h"
#include "layout/paragraphs/QVDocxParagraph.h"
#include "layout/runs/QVDocxRun.h"
#include "layout/sections/QVDocxPage.h"
#include "layout/sections/QVDocxPageSection.h"

#include <algorithm>
#include <cmath>
#include <typeinfo>
#include <vector>

namespace qv {

namespace {

// The share of an exact line height above the baseline.
constexpr float kExactLineBaselineShare = 0.8f;
// Differences under this are left alone.
constexpr float kBaselineTolerance = 0.05f;
// A paragraph further off than its line height (or this many points) shows
// that the flow went another way than followed here (a table in between):
// the flow is taken up again from that paragraph as it stands.
constexpr float kLeastLostDistance = 6.0f;
// How far the page's flow may end below where it ended before.
constexpr float kPageEndTolerance = 0.5f;

struct WrittenSpacing {
    float before;
    float line;
    float after;
    int32_t lines;
};

WrittenSpacing writtenSpacing(const QVDocxParagraph* paragraph)
{
    const QVDocxParagraphProperties& p = paragraph->paragraphProperties;
    WrittenSpacing s{};
    s.before = paragraph->columnBreak || p.spaceBefore < kQVDocxMinSpaceBefore ? 0.0f : p.spaceBefore;
    s.line = paragraph->firstBaseline >= 0.0f ? std::max(p.lineSpacing, paragraph->leastLineSpacing()) : p.lineSpacing;
    s.after = std::max(0.0f, p.spaceAfter);
    s.lines = qv_countOf(paragraph->runLines) > 1 ? std::max<int32_t>(1, qv_countOf(paragraph->textLines)) : 1;
    return s;
}

bool holdsAnchoredRuns(const QVDocxParagraph* paragraph)
{
    for (int32_t i = 0; i < qv_countOf(paragraph->runLines); ++i) {
        const auto* line = static_cast<QVArray*>(paragraph->runLines->objectAtIndex(i));
        for (int32_t j = 0; j < line->count(); ++j) {
            const QVObject* run = line->objectAtIndex(j);
            if (!run->isMemberOfClass(typeid(QVDocxRunText)) && !run->isMemberOfClass(typeid(QVDocxRunTab)))
                return true;
        }
    }
    return false;
}

float writtenHeight(const WrittenSpacing& s)
{
    return s.before + s.line * static_cast<float>(s.lines) + s.after;
}

// One walk down the page's flow. Recording, it only notes where each
// paragraph ends; else it moves the first baselines, freely or bounded:
// letting no paragraph end below where it ended when recorded.
class BaselineWalk {
public:
    enum Mode { Record, Free, Bounded };
    BaselineWalk(Mode mode, std::vector<float>& ends) : apply_(mode != Record), bounded_(mode == Bounded), ends_(ends) {}

    // Where the flow ends.
    float walk(const QVArray* sections)
    {
        // The flow starts at the top margin of a new page.
        y_ = static_cast<QVDocxPageSection*>(sections->objectAtIndex(0))->sectionProperties.marginTop;
        for (int32_t i = 0; i < sections->count(); ++i) {
            const auto* section = static_cast<QVDocxPageSection*>(sections->objectAtIndex(i));
            inColumns_ = false;
            for (int32_t k = 0; k < qv_countOf(section->objects); ++k)
                visit(section->objects->objectAtIndex(k));
        }
        retractAddedSpace();
        return inColumns_ ? std::max(y_, columnBottom_) : y_;
    }

private:
    void visit(QVObject* object)
    {
        if (const auto* separator = dynamic_cast<const QVDocxSeparator*>(object)) {
            if (separator->kind == QVDocxPageSection::kSeparatorColumnsStart) {
                inColumns_ = columnsOpening_ = true;
                columnTop_ = columnBottom_ = y_;
                previous_ = nullptr;
            } else if (separator->kind == QVDocxPageSection::kSeparatorColumnsEnd) {
                retractAddedSpace();
                y_ = std::max(y_, columnBottom_);
                inColumns_ = false;
                above_ = previous_ = nullptr;
            }
            return;
        }
        // An empty paragraph ending a section takes no height in
        // LibreOffice (a point in Word).
        if (object->isMemberOfClass(typeid(QVDocxProperty))) {
            previous_ = nullptr;
            return;
        }
        if (!object->isMemberOfClass(typeid(QVDocxParagraph))) {
            known_ = false;
            above_ = previous_ = grown_ = nullptr;
            return;
        }
        auto* paragraph = static_cast<QVDocxParagraph*>(object);
        if (paragraph->isEmpty())
            return;
        if (inColumns_ && paragraph->columnBreak) {
            retractAddedSpace();
            columnBottom_ = std::max(columnBottom_, y_);
            y_ = columnTop_;
            previous_ = nullptr;
        }
        // Pictures, shapes and floating tables stand where they are from
        // the top of the paragraph holding them: it keeps its place.
        grown_ = paragraph;
        addedAfter_ = 0.0f;
        if (apply_ && !holdsAnchoredRuns(paragraph)) {
            const float after = std::max(0.0f, paragraph->paragraphProperties.spaceAfter);
            place(paragraph);
            addedAfter_ = std::max(0.0f, paragraph->paragraphProperties.spaceAfter - after);
        } else if (apply_) {
            // Its pictures are measured from the top it keeps, below the
            // space carried above.
            const float before = writtenSpacing(paragraph).before;
            if (carryColumnsOpeningSpace(paragraph))
                paragraph->spaceBefore -= before;
        }
        if (previous_) {
            // LibreOffice keeps the larger of the space after the paragraph
            // above and this one's space before.
            y_ -= std::min(std::max(0.0f, previous_->paragraphProperties.spaceAfter),
                           writtenSpacing(paragraph).before);
        }
        const WrittenSpacing s = writtenSpacing(paragraph);
        if (columnsOpening_) {
            columnsOpening_ = false;
            columnTop_ = y_ + s.before;
        }
        y_ += writtenHeight(s);
        if (!apply_)
            ends_.push_back(y_);
        else if (index_ < ends_.size())
            ++index_;
        above_ = inColumns_ ? nullptr : paragraph;
        previous_ = paragraph;
    }

    // The space after a column's or the page's last paragraph kept its end
    // where it was for what followed; nothing follows it: the paragraph
    // ends where its text does (a longer column would push the text below
    // the columns down, and the page's last lines onto the next page).
    void retractAddedSpace()
    {
        if (grown_ && addedAfter_ > 0.0f) {
            grown_->paragraphProperties.spaceAfter -= addedAfter_;
            y_ -= addedAfter_;
        }
        grown_ = nullptr;
        addedAfter_ = 0.0f;
    }

    void place(QVDocxParagraph* paragraph)
    {
        QVDocxParagraphProperties& p = paragraph->paragraphProperties;
        QVDocxParagraphProperties* q = previous_ ? &previous_->paragraphProperties : nullptr;
        WrittenSpacing s = writtenSpacing(paragraph);
        if (q && s.before > 0.0f && q->spaceAfter > 0.0f) {
            // Word adds the space after a paragraph to the space before the
            // next, LibreOffice takes the larger: with one of them zero both
            // agree.
            p.spaceBefore = s.before + q->spaceAfter;
            y_ -= q->spaceAfter;
            q->spaceAfter = 0.0f;
            s = writtenSpacing(paragraph);
        }
        if (paragraph->firstBaseline >= 0.0f) {
            const float down = paragraph->firstBaseline - (y_ + s.before + kExactLineBaselineShare * s.line);
            if (!known_ || std::fabs(down) > std::max(kLeastLostDistance, s.line)) {
                // Taken up again where the paragraph stands.
                y_ += down;
                known_ = true;
            } else if (std::fabs(down) >= kBaselineTolerance && !paragraph->columnBreak) {
                float moved;
                if (down > 0.0f) {
                    // Down: the space after gives first, then the room the
                    // paragraph has above its former end.
                    float room = 1e9f;
                    if (bounded_) {
                        const float end = index_ < ends_.size() ? ends_[index_] : y_ + writtenHeight(s);
                        room = std::max(0.0f, end - (y_ + writtenHeight(s)));
                    }
                    moved = std::min(down, s.after + room);
                } else {
                    // Up: the space before gives first, then the space after
                    // the paragraph above.
                    moved = -std::min(-down, s.before);
                    if (q && moved > down) {
                        const float take = std::min(moved - down, std::max(0.0f, q->spaceAfter));
                        q->spaceAfter -= take;
                        y_ -= take;
                        p.spaceAfter = s.after + take;
                        s = writtenSpacing(paragraph);
                    }
                }
                float before = s.before + moved;
                if (before < kQVDocxMinSpaceBefore)
                    before = 0.0f;
                moved = before - s.before;
                p.spaceBefore = before;
                p.spaceAfter = std::max(0.0f, s.after - moved);
                s = writtenSpacing(paragraph);
            }
        }
        carryColumnsOpeningSpace(paragraph);
    }

    // LibreOffice lays the space before of multi-column content's first
    // paragraph above all the columns, Word in the first column only (and
    // LibreOffice measures the pictures anchored to that paragraph from
    // below it): the paragraph above carries it, for both. Whether it did.
    bool carryColumnsOpeningSpace(QVDocxParagraph* paragraph)
    {
        const float before = writtenSpacing(paragraph).before;
        if (!columnsOpening_ || !above_ || !(before > 0.0f) || paragraph->columnBreak)
            return false;
        above_->paragraphProperties.spaceAfter = std::max(0.0f, above_->paragraphProperties.spaceAfter) + before;
        paragraph->paragraphProperties.spaceBefore = 0.0f;
        y_ += before;
        return true;
    }

    const bool apply_;
    const bool bounded_;
    std::vector<float>& ends_;
    size_t index_ = 0;
    float y_ = 0.0f;
    bool known_ = true;
    bool inColumns_ = false;
    bool columnsOpening_ = false;
    float columnTop_ = 0.0f;
    float columnBottom_ = 0.0f;
    // The last paragraph, and what its space after gained to keep its end.
    QVDocxParagraph* grown_ = nullptr;
    float addedAfter_ = 0.0f;
    // The paragraph just above in single-column flow, which can carry the
    // space above a column layout, and the one just above in the same flow,
    // whose space after meets this one's space before.
    QVDocxParagraph* above_ = nullptr;
    QVDocxParagraph* previous_ = nullptr;
};

// The flow of a page ends in its text area: past its bottom the page's last
// lines would break onto a page of their own and move every later page (a
// column of stacked formula pieces, each given a whole line, grows taller
// than it stands in the PDF). What runs over is given back by the spaces
// before and after the paragraphs, all in one proportion, and then by the
// exact heights of blank lines (spacers), which hold no text to cut. A walk
// gives the flow's end again after each share, as the tallest column of a
// multi-column section gives back only part of what its spaces give.
constexpr int32_t kYieldRounds = 6;
// What is left over after the rounds is this little or less.
constexpr float kYieldTolerance = 0.25f;

bool isBlankLine(const QVDocxParagraph* paragraph)
{
    return !paragraph->text || paragraph->text->length <= 0 || paragraph->text->isWhitespaceOnly();
}

// Gives back up to `over` points from the page's spaces (or, with `lines`,
// its blank lines' heights above the least line height); false when they
// have nothing left to give.
bool yieldShare(const std::vector<QVDocxParagraph*>& paragraphs, float over, bool lines)
{
    float room = 0.0f;
    for (const QVDocxParagraph* paragraph : paragraphs) {
        const QVDocxParagraphProperties& p = paragraph->paragraphProperties;
        if (lines)
            room += isBlankLine(paragraph) && !holdsAnchoredRuns(paragraph)
                ? std::max(0.0f, p.lineSpacing - kQVDocxMinLineSpacing)
                : 0.0f;
        else
            room += std::max(0.0f, p.spaceBefore) + std::max(0.0f, p.spaceAfter);
    }
    if (room <= kYieldTolerance)
        return false;
    const float keep = std::max(0.0f, 1.0f - over / room);
    for (QVDocxParagraph* paragraph : paragraphs) {
        QVDocxParagraphProperties& p = paragraph->paragraphProperties;
        if (!lines) {
            p.spaceBefore = std::max(0.0f, p.spaceBefore) * keep;
            p.spaceAfter = std::max(0.0f, p.spaceAfter) * keep;
        } else if (isBlankLine(paragraph) && !holdsAnchoredRuns(paragraph) && p.lineSpacing > kQVDocxMinLineSpacing) {
            p.lineSpacing = kQVDocxMinLineSpacing + (p.lineSpacing - kQVDocxMinLineSpacing) * keep;
        }
    }
    return true;
}

void yieldToTextArea(const QVArray* sections, float areaBottom)
{
    std::vector<float> ends;
    float end = BaselineWalk(BaselineWalk::Record, ends).walk(sections);
    if (end <= areaBottom + kYieldTolerance)
        return;
    std::vector<QVDocxParagraph*> paragraphs;
    for (int32_t i = 0; i < sections->count(); ++i) {
        const auto* section = static_cast<QVDocxPageSection*>(sections->objectAtIndex(i));
        for (int32_t k = 0; k < qv_countOf(section->objects); ++k)
            if (section->objects->objectAtIndex(k)->isMemberOfClass(typeid(QVDocxParagraph)))
                paragraphs.push_back(static_cast<QVDocxParagraph*>(section->objects->objectAtIndex(k)));
    }
    for (const bool lines : {false, true}) {
        for (int32_t round = 0; round < kYieldRounds && end > areaBottom + kYieldTolerance; ++round) {
            if (!yieldShare(paragraphs, end - areaBottom, lines))
                break;
            ends.clear();
            end = BaselineWalk(BaselineWalk::Record, ends).walk(sections);
        }
    }
}

} // namespace

void QVDocxPage::alignBaselines()
{
    if (qv_countOf(sections) == 0)
        return;
    std::vector<float> ends;
    const QVDocxSectionProperties& first = static_cast<QVDocxPageSection*>(sections->objectAtIndex(0))->sectionProperties;
    const float end = std::max(BaselineWalk(BaselineWalk::Record, ends).walk(sections),
                               first.pageHeight - first.marginBottom);
    // Moved freely, paragraphs may push the page's end below its text area
    // (or below where it ended, when it ended lower) and its last lines onto
    // another page: then they move only within their former ends.
    // (A walk moves the top pictures are measured from too.)
    struct Saved {
        QVDocxParagraph* paragraph;
        QVDocxParagraphProperties properties;
        float spaceBefore;
    };
    std::vector<Saved> saved;
    for (int32_t i = 0; i < sections->count(); ++i) {
        const auto* section = static_cast<QVDocxPageSection*>(sections->objectAtIndex(i));
        for (int32_t k = 0; k < qv_countOf(section->objects); ++k)
            if (section->objects->objectAtIndex(k)->isMemberOfClass(typeid(QVDocxParagraph))) {
                auto* paragraph = static_cast<QVDocxParagraph*>(section->objects->objectAtIndex(k));
                saved.push_back({paragraph, paragraph->paragraphProperties, paragraph->spaceBefore});
            }
    }
    const float areaBottom = first.pageHeight - first.marginBottom;
    const float freeEnd = BaselineWalk(BaselineWalk::Free, ends).walk(sections);
    if (freeEnd > end + kPageEndTolerance) {
        for (const Saved& kept : saved) {
            kept.paragraph->paragraphProperties = kept.properties;
            kept.paragraph->spaceBefore = kept.spaceBefore;
        }
        BaselineWalk(BaselineWalk::Bounded, ends).walk(sections);
    }
    yieldToTextArea(sections, areaBottom);
}

} // namespace qv
