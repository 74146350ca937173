#include "layout/sections/QVDocxPage.h"

#include "convert/QVPDFOptions.h"
#include "foundation/QVAccentText.h"
#include "foundation/QVArray.h"
#include "foundation/QVString.h"
#include "foundation/QVTextFileWriter.h"
#include "foundation/QVXMLFileWriter.h"
#include "layout/paragraphs/QVDocxParagraph.h"
#include "layout/runs/QVDocxRun.h"
#include "layout/runs/QVDocxRunTextLine.h"
#include "layout/runs/QVDocxSharedContext.h"
#include "layout/sections/QVDocxEmptyPage.h"
#include "layout/sections/QVDocxPageSection.h"
#include "layout/sections/QVDocxRunTextPath.h"
#include "word/QVDocxDocument.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_set>
#include <vector>

namespace qv {

namespace {

QVDocxRunText* textRunAt(const QVArray* runs, int32_t index)
{
    return static_cast<QVDocxRunText*>(runs->objectAtIndex(index));
}

bool isBlankRun(const QVDocxRunText* run)
{
    return run->text && run->text->length > 0 && run->text->isWhitespaceOnly();
}

// A blank at an end of a text-showing operator's runs wider than its own
// width and the letters' spacing by more than this part of its own width is
// widened by word spacing.
constexpr float kWordSpacedBlankSlack = 0.5f;

// Takes out of the runs of one text-showing operator (in painting order) the
// blanks at either end that word spacing widens. Such a blank
// (a table cell's text shown as "(Bulgaria )" with a wide word spacing, its
// blank reaching the next column) is room beside the words, not spacing of
// their letters: merged into the words' run it would spread over their
// letters. Left out, the words keep their place and the room stays a gap
// between runs. Blanks between words and letters spaced apart by character
// spacing stay.
void dropWordSpacedBlanks(QVArray* group)
{
    const int32_t count = group->count();
    int32_t first = count, last = -1, letters = 0;
    float letterSpacing = 0.0f;
    for (int32_t i = 0; i < count; ++i) {
        const QVDocxRunText* run = textRunAt(group, i);
        if (isBlankRun(run))
            continue;
        first = std::min(first, i);
        last = i;
        letterSpacing += run->geometry.frame.size.width - run->width;
        letters += run->characterCount();
    }
    if (letters == 0)
        return;
    letterSpacing /= static_cast<float>(letters);
    auto widened = [&](int32_t i) {
        const QVDocxRunText* blank = textRunAt(group, i);
        const auto characters = static_cast<float>(blank->characterCount());
        const float natural = blank->spaceWidth * characters;
        return natural > 0.0f &&
               blank->geometry.frame.size.width > natural + letterSpacing * characters + kWordSpacedBlankSlack * natural;
    };
    // A widened blank takes the blanks beyond it along.
    int32_t from = 0, to = count;
    for (int32_t i = first - 1; i >= 0; --i)
        if (widened(i)) {
            from = i + 1;
            break;
        }
    for (int32_t i = last + 1; i < count; ++i)
        if (widened(i)) {
            to = i;
            break;
        }
    if (from == 0 && to == count)
        return;
    for (int32_t i = count - 1; i >= to; --i)
        group->removeObjectAtIndex(i);
    for (int32_t i = from - 1; i >= 0; --i)
        group->removeObjectAtIndex(i);
}

bool ocrEnabled()
{
    const QVDocxSharedContext* context = QVDocxSharedContext::sharedContext();
    return context && context->options && context->options->enableOCR != 0;
}

} // namespace

QVDocxPage::QVDocxPage(int32_t pdfPageNumberArg, int32_t pageOrderArg, bool isFirstPageArg, bool isLastPageArg,
                       const std::atomic<bool>* abortFlagArg, float pageWidth, float pageHeight, const float transform[6])
    : pdfPageNumber(pdfPageNumberArg), pageOrder(pageOrderArg), isFirstPage(isFirstPageArg),
      isLastPage(isLastPageArg), abortFlag(abortFlagArg)
{
    language = new QVString(-1, "en-US");
    std::memset(&pageBorders, 0, sizeof pageBorders);
    sectionProperties.setDefaults();
    sectionProperties.isSectionEnd = true;
    sectionProperties.breakType = kQVDocxBreakContinuous;
    sectionProperties.pageWidth = pageWidth;
    sectionProperties.pageHeight = pageHeight;
    textRuns = new QVArray();
    textBoxes = new QVArray();
    textPaths = new QVArray();
    imageRuns = new QVArray();
    pathRuns = new QVArray();
    tables = new QVArray();
    sections = new QVArray();
    if (transform)
        std::copy(transform, transform + 6, pageTransform);
}

QVDocxPage::~QVDocxPage()
{
    qv_release(language);
    qv_release(textRuns);
    qv_release(textBoxes);
    qv_release(textPaths);
    qv_release(imageRuns);
    qv_release(pathRuns);
    qv_release(tables);
    qv_release(tableAreas);
    qv_release(textBoxParagraphs);
    qv_release(textBoxInfo);
    qv_release(textPathText);
    qv_release(textPathInfo);
    qv_release(sections);
}

QVObject* QVDocxPage::copy() const
{
    auto* page = new QVDocxPage(pdfPageNumber, pageOrder, isFirstPage, isLastPage, abortFlag,
                                sectionProperties.pageWidth, sectionProperties.pageHeight, pageTransform);
    page->pageBorders = pageBorders;
    page->sectionProperties = sectionProperties;
    page->pageScale = pageScale;
    return page;
}

const char* QVDocxPage::className() const { return "QVDocxPage"; }
const char* QVDocxPage::staticClassName() const { return "QVDocxPage"; }

QVDocxParagraph* QVDocxPage::newParagraph()
{
    if (!textBoxParagraphs)
        textBoxParagraphs = new QVArray();
    auto* paragraph = new QVDocxParagraph();
    if (QVDocxParagraph* last = lastParagraph()) {
        last->computeLineSpacing();
        paragraph->paragraphProperties = last->paragraphProperties;
        paragraph->runProperties = last->runProperties;
    }
    textBoxParagraphs->addObject(paragraph);
    paragraph->release();
    return paragraph;
}

QVDocxParagraph* QVDocxPage::lastParagraph() const
{
    if (!textBoxParagraphs || textBoxParagraphs->count() == 0)
        return nullptr;
    return static_cast<QVDocxParagraph*>(textBoxParagraphs->lastObject());
}

std::vector<QVDocxRun*> QVDocxPage::allRunsInOrder() const
{
    // Runs of equal order keep the order of the lists, and of their places
    // in them, as a stable sort of the lists one after the other would.
    // After the first pass each list is in order already, and the sorted
    // lists are merged.
    std::vector<QVDocxRun*> all;
    all.reserve(static_cast<size_t>(qv_countOf(textBoxes) + qv_countOf(textRuns) + qv_countOf(imageRuns) +
                                    qv_countOf(pathRuns) + qv_countOf(tables)));
    const auto byOrder = [](const QVDocxRun* a, const QVDocxRun* b) { return a->order < b->order; };
    for (const QVArray* list : {textBoxes, textRuns, imageRuns, pathRuns, tables}) {
        const auto start = static_cast<std::ptrdiff_t>(all.size());
        for (int32_t i = 0; i < qv_countOf(list); ++i)
            all.push_back(static_cast<QVDocxRun*>(list->objectAtIndex(i)));
        const auto first = all.begin() + start;
        if (!std::is_sorted(first, all.end(), byOrder))
            std::stable_sort(first, all.end(), byOrder);
        std::inplace_merge(all.begin(), first, all.end(), byOrder);
    }
    return all;
}

void QVDocxPage::renumberAllRuns()
{
    const std::vector<QVDocxRun*> all = allRunsInOrder();
    for (size_t i = 0; i < all.size(); ++i)
        all[i]->takeOrder(static_cast<int32_t>(i));
    QVDocxRunText::renumberTextRuns(textRuns);
}

void QVDocxPage::analyzePage(bool skipGraphics)
{
    renumberAllRuns();

    for (int32_t i = 0; i < textRuns->count(); ++i) {
        if (aborted())
            return;
        QVDocxRunText* run = textRunAt(textRuns, i);
        if (language && language->length > 0) {
            // Runs made by the page parser share the page's language already.
            if (run->language != language) {
                qv_release(run->language);
                run->language = qv_retain(language);
            }
            run->runProperties.setLanguage(language->bytes);
        }
        run->fitToInstalledFont();
    }

    if (aborted())
        return;
    removeHiddenText();
    if (aborted())
        return;
    composeAccents();
    removeOverprintedText();
    if (aborted())
        return;
    // Recognised words share their region's number, not a text-showing
    // operator: they are never merged by it (whoever set up the conversion).
    const bool recognised = ocrEnabled() || (textRuns->count() > 0 && textRunAt(textRuns, 0)->isOCR);
    // Letter-spaced print keeps its words whole however its glyphs are
    // shown: the spacing is read before any of them join.
    QVDocxRun::sortByOrder(textRuns);
    if (!recognised)
        QVDocxRunText::noteLetterSpacing(textRuns);
    if (!recognised)
        mergeShowTextRuns();
    mergeFormattingRuns();
    if (aborted())
        return;

    simplifyPaths();
    if (aborted())
        return;
    if (!skipGraphics) {
        mergeImages();
        if (aborted())
            return;
    }
    writeHeldPictures();

    applyLineDecorations();
    applyHighlights();
    if (aborted())
        return;

    renumberAllRuns();
    detectTables();
    if (aborted())
        return;

    annotationTextBoxes();
    if (aborted())
        return;

    boxedTextToTextBoxes();
    if (aborted())
        return;

    buildSections();
    if (aborted())
        return;

    if (sections->count() == 0) {
        QVDocxPageSection* section = QVDocxPageSection::defaultSection(sectionProperties);
        section->page = this;
        section->isFirstPage = isFirstPage;
        section->isLastPage = isLastPage;
        section->isFirstSection = true;
        section->isLastSection = true;
        sections->addObject(section);
        section->release();
    }

    if (aborted())
        return;
    if (!skipGraphics) {
        pathsToPictures();
        if (aborted())
            return;
        if (inHTMLFlow())
            mergeImages();
    }
    placeTablesAndRegisterImages();
    if (aborted())
        return;
    finishPictures();
}

void QVDocxPage::placeTablesAndRegisterImages()
{
    // Each table joins the first section it lies in, holds, or mostly
    // overlaps (else the first section); the page's sections then build
    // their output lists, from the top.
    for (int32_t t = 0; t < qv_countOf(tables) && sections->count() > 0; ++t) {
        auto* table = static_cast<QVDocxRun*>(tables->objectAtIndex(t));
        const QVRect f = table->frame();
        QVDocxPageSection* target = static_cast<QVDocxPageSection*>(sections->objectAtIndex(0));
        for (int32_t i = 0; i < sections->count(); ++i) {
            auto* section = static_cast<QVDocxPageSection*>(sections->objectAtIndex(i));
            const QVRect c = section->contentFrame;
            const QVRect common = QVRectIntersection(c, f);
            if (QVRectContainsRect(c, f) || QVRectContainsRect(f, c)
                || common.size.width * common.size.height > 0.5f * f.size.width * f.size.height) {
                target = section;
                break;
            }
        }
        target->tables->addObject(table);
    }
    firstBreakDone = false;
    for (int32_t i = 0; i < sections->count(); ++i)
        static_cast<QVDocxPageSection*>(sections->objectAtIndex(i))->buildOutputList();
    registerImages();
}

QVArray* QVDocxPage::overprintedCopies(const QVArray* runs, float pageScale)
{
    // Of overprinted copies the last painted one stays, made bold (printing
    // a text twice is a way to embolden it).
    const QVDocxRunTextLine::DuplicateGroups groups = QVDocxRunTextLine::duplicateGroups(runs, pageScale);
    auto* copies = new QVArray();
    int32_t start = 0;
    for (const int32_t end : groups.ends) {
        if (end - start > 1) {
            static_cast<QVDocxRunText*>(runs->objectAtIndex(groups.positions[end - 1]))->runProperties.bold = true;
            for (int32_t k = start; k < end - 1; ++k)
                copies->addObject(runs->objectAtIndex(groups.positions[k]));
        }
        start = end;
    }
    return copies;
}

void QVDocxPage::composeAccents()
{
    // The glyphs as the page painted them: TeX prints the accent first, a
    // combining mark may follow its letter.
    const int32_t count = textRuns->count();
    auto placeOf = [](const QVDocxRunText* run) {
        return QVGlyphPlace{run->leftX(), run->rightX(), run->baselineY(), run->runProperties.size};
    };
    auto markOf = [](const QVDocxRunText* run) {
        return run->text && !run->isOCR ? qv_accentMarkOfGlyph(run->text->bytes, run->text->length)
                   : 0u;
    };
    auto isLetter = [](const QVDocxRunText* run) {
        return run->text && !run->isOCR && qv_isAccentableLetter(run->text->bytes, run->text->length);
    };
    QVArray* accents = nullptr;
    for (int32_t i = 0; i < count; ++i) {
        QVDocxRunText* accent = textRunAt(textRuns, i);
        const uint32_t mark = markOf(accent);
        if (mark == 0)
            continue;
        // A combining mark set after its glyph stays with it: composed with a
        // letter ("ı" and a circumflex read "î"; "ꙋ" and an acute raised
        // over it one glyph), after any other glyph as it stands.
        QVDocxRunText* letter = nullptr;
        if (i > 0) {
            QVDocxRunText* before = textRunAt(textRuns, i - 1);
            if (before->text && !before->isOCR && !before->text->isWhitespaceOnly() &&
                qv_markFollowsItsGlyph(accent->text->bytes, accent->text->length, placeOf(accent),
                                       placeOf(before))) {
                if (!before->text || before->isOCR || !qv_isLetterBeforeMark(before->text->bytes, before->text->length))
                    continue;
                letter = before;
            }
        }
        for (const int32_t k : {i + 1, i - 1}) {
            if (letter || k < 0 || k >= count)
                continue;
            QVDocxRunText* candidate = textRunAt(textRuns, k);
            if (isLetter(candidate) && qv_accentStandsOverLetter(placeOf(accent), placeOf(candidate))) {
                letter = candidate;
                break;
            }
        }
        if (!letter)
            continue;
        const std::string composed = qv_letterWithMark(letter->text->bytes, letter->text->length, mark);
        auto* text = new QVString(static_cast<int>(composed.size()), composed.data());
        letter->setText(text);
        text->release();
        // The accented letter covers both glyphs (an arrow over an italic f
        // reaches past the letter, and what follows is set after it).
        const float left = std::min(letter->leftX(), accent->leftX());
        const float right = std::max(letter->rightX(), accent->rightX());
        const QVRect frame = letter->geometry.frame;
        const float frameLeft = std::min(frame.origin.x, accent->geometry.frame.origin.x);
        const float frameRight = std::max(frame.origin.x + frame.size.width,
                                          accent->geometry.frame.origin.x + accent->geometry.frame.size.width);
        letter->widthAdjust += (right - left) - (letter->rightX() - letter->leftX());
        letter->setLeftX(left);
        letter->setRightX(right);
        letter->geometry.frame.origin.x = frameLeft;
        letter->geometry.frame.size.width = frameRight - frameLeft;
        letter->fitToInstalledFont();
        if (!accents)
            accents = new QVArray();
        accents->addObject(accent);
        // The letter took its accent: it takes no other.
        ++i;
    }
    if (!accents)
        return;
    textRuns->removeObjectsInArray(accents);
    accents->release();
    renumberAllRuns();
}

void QVDocxPage::removeOverprintedText()
{
    QVArray* copies = overprintedCopies(textRuns, pageScale);
    // The copies array holds the removed runs until the page lets go of them.
    textRuns->removeObjectsInArray(copies);
    copies->release();
    renumberAllRuns();
}

void QVDocxPage::mergeShowTextRuns()
{
    // The runs of one text-showing operator become one run, at the place of
    // the first of them by painting order.
    QVDocxRun::sortByOrder(textRuns);
    auto* work = new QVArray(textRuns);
    textRuns->removeAllObjects();
    const QVDocxRunTextLine::DuplicateGroups groups = QVDocxRunTextLine::showTextGroups(work);
    int32_t start = 0;
    for (const int32_t end : groups.ends) {
        if (end - start > 1) {
            auto* group = new QVArray();
            for (int32_t k = start; k < end; ++k)
                group->addObject(work->objectAtIndex(groups.positions[static_cast<size_t>(k)]));
            dropWordSpacedBlanks(group);
            if (QVDocxRunText* merged = QVDocxRunTextLine::mergeRuns(group, true))
                textRuns->addObject(merged);
            group->release();
        } else {
            textRuns->addObject(work->objectAtIndex(groups.positions[static_cast<size_t>(start)]));
        }
        start = end;
    }
    work->release();
}

QVArray* QVDocxPage::splitAtBlankRuns(const QVArray* runs)
{
    auto* pieces = new QVArray();
    if (!runs || runs->count() == 0)
        return pieces;
    if (runs->count() == 1) {
        auto* piece = new QVArray(runs);
        pieces->addObject(piece);
        piece->release();
        return pieces;
    }
    QVArray* current = nullptr;
    auto* pendingBlanks = new QVArray();
    bool seenText = false;
    for (int32_t i = 0; i < runs->count(); ++i) {
        QVDocxRunText* run = textRunAt(runs, i);
        if (isBlankRun(run)) {
            pendingBlanks->addObject(run);
            continue;
        }
        if (pendingBlanks->count() >= 2 || !seenText) {
            // Two or more blanks end the piece; blanks before the first
            // text are dropped.
            if (current && current->count() > 0)
                pieces->addObject(current);
            qv_release(current);
            current = new QVArray();
        } else if (pendingBlanks->count() == 1) {
            current->addObjectsFromArray(pendingBlanks);
        }
        pendingBlanks->removeAllObjects();
        current->addObject(run);
        seenText = true;
    }
    if (current && current->count() > 0)
        pieces->addObject(current);
    qv_release(current);
    pendingBlanks->release();
    return pieces;
}

void QVDocxPage::mergeFormattingRuns()
{
    QVDocxRun::sortByOrder(textRuns);
    // Each run is taken once, at its first place.
    auto* work = new QVArray();
    std::unordered_set<const QVObject*> seen;
    seen.reserve(static_cast<size_t>(textRuns->count()));
    for (int32_t i = 0; i < textRuns->count(); ++i)
        if (seen.insert(textRuns->objectAtIndex(i)).second)
            work->addObject(textRuns->objectAtIndex(i));
    textRuns->removeAllObjects();
    // The groups follow one another through the sorted runs.
    auto* group = new QVArray();
    for (int32_t start = 0; start < work->count();) {
        const int32_t length = QVDocxRunTextLine::mergeableLength(work, start);
        if (length < 2) {
            textRuns->addObject(work->objectAtIndex(start));
        } else {
            group->removeAllObjects();
            for (int32_t i = start; i < start + length; ++i)
                group->addObject(work->objectAtIndex(i));
            QVArray* pieces = splitAtBlankRuns(group);
            for (int32_t i = 0; i < pieces->count(); ++i) {
                QVDocxRunText* merged =
                    QVDocxRunTextLine::mergeRuns(static_cast<QVArray*>(pieces->objectAtIndex(i)), false);
                if (merged)
                    textRuns->addObject(merged);
            }
            pieces->release();
        }
        start += std::max(length, 1);
    }
    group->release();
    work->release();
}

void QVDocxPage::writeDocx(QVXMLFileWriter* writer) const
{
    if (!writer)
        return;
    qv_writeDocxPageBookmark(writer, pageOrder);
    for (int32_t i = 0; i < sections->count(); ++i)
        static_cast<QVDocxPageSection*>(sections->objectAtIndex(i))->writeDocxParagraphs(writer);
}

void QVDocxPage::writeText(QVTextFileWriter* writer) const
{
    if (!writer)
        return;
    for (int32_t i = 0; i < sections->count(); ++i)
        static_cast<const QVDocxPageSection*>(sections->objectAtIndex(i))->writeText(writer, 0);
}

void QVDocxPage::prepareForOutput(int32_t outputKind)
{
    // Every section is written for this page: its objects take the page's
    // section record as their owner.
    for (int32_t i = 0; i < qv_countOf(sections); ++i) {
        auto* section = static_cast<QVDocxPageSection*>(sections->objectAtIndex(i));
        section->owner = &sectionProperties;
        section->prepareForOutput(outputKind);
    }
    if (outputKind == QVDocxOutputDocx)
        alignBaselines();
}


} // namespace qv
