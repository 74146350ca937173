// Shared by the PowerPoint suites: writing one slide of shapes into a
// scratch work folder and reading its XML back with pugixml.
#pragma once

#include "foundation/QVArray.h"
#include "foundation/QVObject.h"
#include "foundation/QVString.h"
#include "pptx/QVPPTXPage.h"
#include "pptx/QVPPTXShape.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <string>

namespace pptxtest {

inline qv::QVString* qvString(const std::string& text)
{
    return qv::QVString::stringWithCString(text.c_str());
}

inline std::string readFile(const std::string& path)
{
    return qvtest::readFile(path);
}

// Parses a part, without its byte-order mark.
inline bool loadPart(pugi::xml_document& doc, const std::string& path)
{
    const std::string bytes = readFile(path);
    const size_t skip = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    return doc.load_buffer(bytes.data() + skip, bytes.size() - skip);
}

// Writes a slide holding the given shapes (each appended with its index set)
// and returns the slide part's text.
class SlideWriter {
public:
    SlideWriter() : work(qvString(scratch.path()))
    {
        work->retain();
        page = new qv::QVPPTXPage(1, work);
    }
    ~SlideWriter()
    {
        qv::qv_release(page);
        qv::qv_release(work);
    }
    void add(qv::QVPPTXShape* shape)
    {
        shape->index = page->shapes->count();
        page->shapes->addObject(shape);
        shape->release();
    }
    std::string write()
    {
        EXPECT_TRUE(page->writeSlideXML());
        return readFile(scratch.file("ppt/slides/slide1.xml"));
    }
    pugi::xml_node writeAndParse()
    {
        write();
        EXPECT_TRUE(loadPart(doc, scratch.file("ppt/slides/slide1.xml")));
        return doc.document_element();
    }

    qv::QVAutoreleaseScope pool;
    qvtest::ScratchFolder scratch{"pptx-slide"};
    qv::QVString* work = nullptr;
    qv::QVPPTXPage* page = nullptr;
    pugi::xml_document doc;
};

} // namespace pptxtest
