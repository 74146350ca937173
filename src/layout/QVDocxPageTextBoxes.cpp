// Text that leaves the page's flow for text boxes of its own: annotation
// text, text inside drawn boxes and drop capitals.
#include "layout/QVDocxPage.h"

#include "foundation/QVArray.h"
#include "layout/QVDocxPageSection.h"
#include "layout/QVDocxRun.h"
#include "layout/QVDocxRunTextBox.h"

#include <algorithm>

namespace qv {

namespace {

// How far a text box reaches past its text on each side, in points.
constexpr float kTextBoxMargin = 2.0f;

} // namespace

// Builds a box around the runs and returns it with a reference the caller must release. The frame
// reaches 2 points past the text on each side: text at x 50 and 100 wide gives x 48 and width 104.
// Without runs the box gets no sections but still takes a zOrder.
QVDocxRunTextBox* QVDocxPage::textBoxWithRuns(QVArray* runs)
{
    const QVRect text = QVDocxRunText::unionFrame(runs);
    const QVRect frame{{text.origin.x - kTextBoxMargin, text.origin.y - kTextBoxMargin},
                       {std::max(0.0f, text.size.width + 2.0f * kTextBoxMargin),
                        std::max(0.0f, text.size.height + 2.0f * kTextBoxMargin)}};
    auto* info = new QVDocxTextBoxInfo();
    info->x = frame.origin.x;
    info->y = frame.origin.y;
    info->width = frame.size.width;
    info->height = frame.size.height;
    info->lineWidth = 1.0f;

    auto* box = new QVDocxRunTextBox();
    if (qv_countOf(runs) > 0) {
        // The first run speaks for the whole group.
        const auto* first = static_cast<QVDocxRun*>(runs->objectAtIndex(0));
        box->isOCR = first->isOCR;
        box->fromAnnotation = first->fromAnnotation;
        box->order = first->order;
        box->firstOrder = first->firstOrder;

        QVDocxSectionProperties record{};
        record.setDefaults();
        // buildOutputList writes no closing break for this type.
        record.breakType = 6;
        record.pageWidth = sectionProperties.pageWidth;
        record.pageHeight = sectionProperties.pageHeight;
        // The margins leave exactly the box's frame free on the full page. On a page 612 wide, the
        // frame above gets a right margin of 612 - 152 = 460.
        record.marginTop = frame.origin.y;
        record.marginRight = record.pageWidth - (frame.origin.x + frame.size.width);
        record.marginBottom = record.pageHeight - (frame.origin.y + frame.size.height);
        record.marginLeft = frame.origin.x;
        record.headerDistance = 0.0f;
        record.footerDistance = 0.0f;
        QVArray* boxSections = QVDocxPageSection::sectionsFromRuns(runs, 1, record, this);
        for (int32_t i = 0; i < boxSections->count(); ++i) {
            auto* section = static_cast<QVDocxPageSection*>(boxSections->objectAtIndex(i));
            section->page = this;
            section->buildOutputList();
        }
        qv_release(box->sections);
        // The box takes over the array's reference, so it is not released here.
        box->sections = boxSections;
    }
    box->zOrder = textBoxCounter++;
    box->pageOrder = pageOrder;
    box->info = info;
    return box;
}

// Moves annotation runs out of textRuns into boxes. buildSections makes lines from whatever
// textRuns holds, so this has to run before it to keep that text out of the flow.
void QVDocxPage::annotationTextBoxes()
{
    auto* annotationRuns = new QVArray();
    for (int32_t i = 0; i < textRuns->count(); ++i)
        if (static_cast<QVDocxRun*>(textRuns->objectAtIndex(i))->fromAnnotation)
            annotationRuns->addObject(textRuns->objectAtIndex(i));
    if (annotationRuns->count() == 0) {
        annotationRuns->release();
        return;
    }
    // annotationRuns keeps the runs alive after the page's list lets go of them.
    textRuns->removeObjectsInArray(annotationRuns);
    QVArray* groups = QVDocxRunText::groupAnnotationRuns(annotationRuns);
    for (int32_t i = 0; i < groups->count(); ++i) {
        QVDocxRunTextBox* box = textBoxWithRuns(static_cast<QVArray*>(groups->objectAtIndex(i)));
        textBoxes->addObject(box);
        box->release();
    }
    groups->release();
    annotationRuns->release();
}

} // namespace qv
