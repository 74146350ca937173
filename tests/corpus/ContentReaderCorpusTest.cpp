// The fast content reader against Poppler's parser on every page content
// and every form of the shared corpus (../shared/corpus beside the source
// tree, or the folder PAPERLANE_CORPUS names) and the test fixtures: where
// the reader reads the content, it must give exactly the parser's objects.
// Skipped when the corpus folder is absent; the hostile set is left out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <Error.h>
#include <GlobalParams.h>
#include <PDFDoc.h>
#include <Page.h>
#include <goo/GooString.h>

#include "../pdf/ContentReaderCompare.h"
#include "../pdf/PdfTestSupport.h"
#include "CorpusFiles.h"

namespace fs = std::filesystem;

namespace {

// Forms inside forms are followed this deep.
constexpr int kFormDepth = 8;

struct Tally {
    int read = 0;
    int refused = 0;
    std::vector<std::string> differences;
};

void compareContent(XRef* xref, Object* contents, const std::string& where, Tally* tally)
{
    const std::string outcome = pdftest::compareReaders(xref, contents);
    if (outcome == "same")
        ++tally->read;
    else if (outcome == "refused")
        ++tally->refused;
    else
        tally->differences.push_back(where + ": " + outcome);
}

// The forms among the resources' XObjects, each form once.
void compareForms(XRef* xref, Dict* resources, const std::string& where, int depth, std::set<int>* seen,
                  Tally* tally)
{
    if (!resources || depth > kFormDepth)
        return;
    Object xobjects = resources->lookup("XObject");
    if (!xobjects.isDict())
        return;
    for (int i = 0; i < xobjects.dictGetLength(); ++i) {
        const Object& ref = xobjects.dictGetValNF(i);
        if (ref.isRef() && !seen->insert(ref.getRefNum()).second)
            continue;
        Object form = xobjects.dictGetVal(i);
        if (!form.isStream())
            continue;
        Object subtype = form.streamGetDict()->lookup("Subtype");
        if (!subtype.isName("Form"))
            continue;
        const std::string name = where + " form " + xobjects.dictGetKey(i);
        compareContent(xref, &form, name, tally);
        Object inner = form.streamGetDict()->lookup("Resources");
        if (inner.isDict())
            compareForms(xref, inner.getDict(), name, depth + 1, seen, tally);
    }
}

TEST(ContentReaderCorpus, ReadsEveryContentItTakesAsPoppler)
{
    const char* chosen = std::getenv("PAPERLANE_CORPUS");
    const fs::path corpus = chosen && *chosen ? fs::path(chosen) : fs::path(PAPERLANE_CORPUS_DIR);
    if (!fs::is_directory(corpus))
        GTEST_SKIP() << "no corpus folder at " << corpus;
    std::vector<std::string> files = corpustest::pdfsUnder(corpus);
    const std::vector<std::string> fixtures = corpustest::pdfsUnder(PAPERLANE_FIXTURES_DIR);
    files.insert(files.end(), fixtures.begin(), fixtures.end());
    ASSERT_FALSE(files.empty());

    pdftest::ensureGlobalParams();
    setErrorCallback(&corpustest::ignoreError);
    Tally tally;
    for (const std::string& path : files) {
        auto doc = corpustest::openDocument(path);
        if (!doc->isOk())
            continue;
        std::set<int> seen;
        for (int page = 1; page <= doc->getNumPages(); ++page) {
            Page* p = doc->getPage(page);
            if (!p)
                continue;
            const std::string where = path + " page " + std::to_string(page);
            Object contents = p->getContents();
            if (contents.isStream() || contents.isArray())
                compareContent(doc->getXRef(), &contents, where, &tally);
            compareForms(doc->getXRef(), p->getResourceDict(), where, 0, &seen, &tally);
        }
    }
    for (const std::string& difference : tally.differences)
        ADD_FAILURE() << difference;
    std::printf("content read by the fast reader: %d, left to the parser: %d\n", tally.read, tally.refused);
    EXPECT_GT(tally.read, 0);
}

} // namespace
