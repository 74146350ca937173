// Shared by the layout tests: runs on horizontal baselines built from small
// boxes, a fixed set of font metrics, and the bytes a writer produces.
#pragma once

#include "convert/CairoPdf.h"
#include "foundation/QVArray.h"
#include "foundation/QVHTMLFileWriter.h"
#include "foundation/QVString.h"
#include "foundation/QVTextFileWriter.h"
#include "foundation/QVXMLFileWriter.h"
#include "layout/runs/QVDocxFontMetrics.h"
#include "layout/runs/QVDocxRun.h"
#include "word/QVDocxNamespaces.h"
#include "word/QVDocxSectionProperties.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <string>

namespace layouttest {

// "FakeSans" is installed and every character is half the size wide.
class FixedMetrics : public qv::QVDocxFontMetrics {
public:
    bool isFontInstalled(const qv::QVString* name, bool) override
    {
        return name && name->bytes && std::string(name->bytes) == "FakeSans";
    }
    float widthOfString(const qv::QVString* name, float size, bool, const qv::QVString* text) override
    {
        if (!isFontInstalled(name, false) || !text || size < 1.0f)
            return 0.0f;
        return static_cast<float>(text->characterLength()) * size * 0.5f;
    }
};

// A US Letter section record with 72-point top and bottom margins and the
// given side margins.
inline qv::QVDocxSectionProperties letterPage(float sideMargin = 72.0f)
{
    qv::QVDocxSectionProperties p{};
    p.setDefaults();
    p.pageWidth = 612;
    p.pageHeight = 792;
    p.marginTop = 72;
    p.marginBottom = 72;
    p.marginLeft = sideMargin;
    p.marginRight = sideMargin;
    return p;
}

// A run in "NoSuchFont" (so fitting keeps its widths) whose glyph box runs
// from baseline - 0.8 size to baseline + 0.2 size. Autoreleased.
inline qv::QVDocxRunText* makeRun(const char* text, float left, float width, float baseline, float size = 10.0f,
                                  int32_t order = 0, float space = 3.0f)
{
    auto* run = new qv::QVDocxRunText();
    run->setText(qv::QVString::stringWithCString(text));
    run->runProperties.size = size;
    run->runProperties.sizeCs = size;
    run->runProperties.setFontName(0, "NoSuchFont");
    run->order = order;
    run->width = width;
    run->spaceWidth = space;
    run->pdfSpaceWidth = space;
    run->geometry.frame = qv::QVRect{{left, baseline - size * 0.8f}, {width, size}};
    run->setTopY(baseline - size * 0.8f);
    run->setBaselineY(baseline);
    run->setBottomY(baseline + size * 0.2f);
    run->setLeftX(left);
    run->setRightX(left + width);
    run->geometry.sideLengths = qv::QVSize{size, size};
    run->autorelease();
    return run;
}

inline qv::QVArray* arrayOf(std::initializer_list<qv::QVObject*> items)
{
    auto* array = new qv::QVArray();
    for (qv::QVObject* item : items)
        array->addObject(item);
    array->autorelease();
    return array;
}

inline std::string writtenXML(const std::function<void(qv::QVXMLFileWriter*)>& write)
{
    qvtest::ScratchFolder folder;
    const std::string path = folder.file("part.xml");
    {
        qv::QVAutoreleaseScope inner;
        auto* writer = new qv::QVXMLFileWriter(qv::QVString::stringWithCString(path.c_str()), false);
        qv::qv_declareDocxNamespaces(writer);
        writer->pushNamespaceScope();
        write(writer);
        EXPECT_TRUE(writer->endDocument());
        writer->release();
    }
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The bytes a writer of the kind that closes with close() writes.
template <class Writer>
std::string writtenFile(const char* name, const std::function<void(Writer*)>& write)
{
    qvtest::ScratchFolder folder;
    const std::string path = folder.file(name);
    {
        qv::QVAutoreleaseScope inner;
        auto* writer = new Writer(qv::QVString::stringWithCString(path.c_str()), false);
        write(writer);
        EXPECT_TRUE(writer->close());
        writer->release();
    }
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline std::string writtenText(const std::function<void(qv::QVTextFileWriter*)>& write)
{
    return writtenFile<qv::QVTextFileWriter>("part.txt", write);
}

inline std::string writtenHTML(const std::function<void(qv::QVHTMLFileWriter*)>& write)
{
    return writtenFile<qv::QVHTMLFileWriter>("part.html", write);
}

class LayoutTest : public ::testing::Test {
protected:
    void SetUp() override { qv::qv_setDocxFontMetrics(std::make_shared<FixedMetrics>()); }
    void TearDown() override { qv::qv_setDocxFontMetrics(nullptr); }
    qv::QVAutoreleaseScope pool;
};

} // namespace layouttest
