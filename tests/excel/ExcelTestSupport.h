// Shared by the Excel tests: runs placed by their edges, pages filled with
// them inside a document of a scratch folder, and the options the shared
// context reads.
#pragma once

#include "convert/QVPDFOptions.h"
#include "excel/QVExcelDocument.h"
#include "excel/QVExcelPage.h"
#include "excel/QVExcelRun.h"
#include "excel/QVExcelSharedContext.h"
#include "excel/QVExcelSheet.h"
#include "foundation/QVArray.h"
#include "foundation/QVColor.h"
#include "foundation/QVString.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace exceltest {

// The objects a test autoreleases outside a scope of its own go to a pool
// drained when the tests end.
class AutoreleaseEnvironment : public ::testing::Environment {
public:
    void SetUp() override { qv::qv_pushAutoreleasePool(); }
    void TearDown() override { qv::qv_popAutoreleasePool(); }
};
inline ::testing::Environment* const kAutoreleaseEnvironment =
    ::testing::AddGlobalTestEnvironment(new AutoreleaseEnvironment());

// A run of 12-point black Arial text between left and right, with its top
// at `top` and its bottom 12 points lower (baseline 9 points below the top).
inline qv::QVExcelRunText* makeRun(const std::string& text, float left, float right, float top,
                                    float height = 12.0f)
{
    auto* run = new qv::QVExcelRunText();
    qv::QVString* s = new qv::QVString(static_cast<int>(text.size()), text.c_str());
    run->setText(s);
    s->release();
    run->setTop(top);
    run->setBaseline(top + height * 0.75f);
    run->setBottom(top + height);
    run->setLeft(left);
    run->setRight(right);
    run->width = right - left;
    qv::QVString* name = qv::QVString::stringWithCString("Arial");
    qv::QVExcelRunTextProperty::setName(&run->property->fontName, name);
    qv::QVExcelRunTextProperty::setName(&run->property->comparisonFontName, name);
    run->property->color = new qv::QVColor();
    return run;
}

// Options the shared context follows for the life of the object.
class ExcelOptions {
public:
    ExcelOptions() { apply(); }
    ~ExcelOptions() { qv::QVExcelSharedContext::releaseSharedContext(); }
    void apply() { qv::QVExcelSharedContext::resetWithOptions(&options); }
    qv::QVPDF2ExcelOptions options;
};

// A document writing to output (in a scratch folder) and pages of it.
class ExcelFixture {
public:
    explicit ExcelFixture(const std::string& outputName = "out.xlsx", int32_t pages = 1)
    {
        qv::QVString* path = qv::QVString::stringWithCString(folder.file(outputName).c_str());
        document = std::make_unique<qv::QVExcelDocument>(path, pages);
    }
    // A new page (owned by the caller) holding the runs.
    qv::QVExcelPage* page(const std::vector<qv::QVExcelRunText*>& runs, int32_t number = 1)
    {
        auto* p = new qv::QVExcelPage(number, document->workFolder);
        p->document = document.get();
        for (qv::QVExcelRunText* r : runs) {
            p->allRunTextArray->addObject(r);
            r->release();
        }
        return p;
    }

    qvtest::ScratchFolder folder{"paperlane-excel"};
    std::unique_ptr<qv::QVExcelDocument> document;
};

inline qv::QVExcelRunText* runAt(const qv::QVArray* runs, int32_t i)
{
    return static_cast<qv::QVExcelRunText*>(runs->objectAtIndex(i));
}

// The run of the page with that text, or null.
inline qv::QVExcelRunText* runWithText(const qv::QVExcelPage* page, const std::string& text)
{
    for (int32_t i = 0; i < page->allRunTextArray->count(); ++i) {
        qv::QVExcelRunText* r = runAt(page->allRunTextArray, i);
        if (r->text->bytes && text == r->text->bytes)
            return r;
    }
    return nullptr;
}

} // namespace exceltest
