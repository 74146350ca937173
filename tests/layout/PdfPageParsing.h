// Shared by the layout tests that read real PDFs: page 1 of a file through
// the content page parser, with the document and the parser (which owns the
// page) kept alive as long as the helper.
#pragma once

#include "foundation/QVObject.h"
#include "layout/parse/QVDocxContentPageParser.h"
#include "layout/sections/QVDocxPage.h"
#include "pdf/PdfTestSupport.h"

#include <PDFDoc.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace layouttest {

class PdfPageParsing {
public:
    // Parses and analyses page 1; images and other work files go below
    // workFolder. Null when the file does not open. Graphics are skipped
    // unless asked for.
    qv::QVDocxPage* parse(const std::string& path, const std::string& workFolder, bool skipGraphics = true)
    {
        doc = pdftest::openPdf(path);
        EXPECT_TRUE(doc) << path;
        if (!doc)
            return nullptr;
        parser = std::make_unique<qv::QVDocxPDFPageParser>(document, nullptr, nullptr);
        parser->outputFolder = new qv::QVString(static_cast<int>(workFolder.size()), workFolder.c_str());
        EXPECT_TRUE(parser->parsePage(doc->getPage(1), 1, true, true, skipGraphics));
        return parser->page;
    }

    // The output document (not owned; may be null): the page writes its
    // pictures of drawings into the document's work folder.
    qv::QVDocxDocument* document = nullptr;
    // What the parse autoreleases goes with the helper, after the parser.
    qv::QVAutoreleaseScope pool;
    std::unique_ptr<PDFDoc> doc;
    std::unique_ptr<qv::QVDocxPDFPageParser> parser;
};

} // namespace layouttest
