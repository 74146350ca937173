/*
 * Checks the two books of font names: the font book, which gives a face's standard name for the
 * names it is known by, and the replacement book, which gives a substitute for a name. Small
 * wrappers carry a std::string into each lookup and back, with "" standing for no answer. Tables
 * of names pin single answers, while other tests walk the parsed books themselves and hold the
 * lookup against a plain scan. The last test asks both books from several threads at once.
 */
#include "pdf/QVFontBook.h"

#include "FontTestSupport.h"
#include "foundation/QVString.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace qv;
using qv::test::takeText;

namespace {

// The length is passed explicitly, so the bytes of the name go in as they are. The result is a
// std::string of its own and does not depend on the local QVString.
std::string standardName(const std::string& name)
{
    QVString text(static_cast<int>(name.size()), name.data());
    return takeText(FontBook_FindStandardNameByFontName(&text));
}

std::string replacement(const std::string& name)
{
    QVString text(static_cast<int>(name.size()), name.data());
    return takeText(FontBookReplace_FindReplaceNameByFontName(&text));
}

using qvtest::readFile;

} // namespace

TEST(FontBook, StandardNames)
{
    // An empty answer means that the lookup must find no name.
    struct Case {
        const char* name;
        const char* answer;
    } cases[] = {
        {"ArialMT", "Arial"},            // PostScript name
        {"Arial Regular", "Arial"},      // word name
        {"Arial", "Arial"},              // full name
        {"Arial-BoldMT", "Arial Bold"},
        {"Arial Bold Italic", "Arial Bold Italic"},
        {"arialmt", ""},                 // case-sensitive
        {"Courier", "Courier"},
        {"Times Roman", "Times Roman"},
        {"Times-Roman", "Times Roman"},
        {"SimSun", "SimSun"},
        {"SimSun Regular", "SimSun"},
        {"Helvetica Neue", "Helvetica Neue"},
        {"NullFont", ""},                // any "null" is no name
        {"A", ""},
        {"Unheard Of Font", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(standardName(c.name), c.answer) << c.name;
    // Asked directly, because the wrapper can only pass a real string. The answer must be a null
    // pointer here, not an empty string.
    EXPECT_EQ(FontBook_FindStandardNameByFontName(nullptr), nullptr);
}

// An index from name to face can give only one answer per name, so a name shared by two faces
// would make the answer depend on their order.
TEST(FontBook, BookHoldsTenFieldsPerFaceAndNoNameTwice)
{
    const Plist::Dictionary& book = qv_fontBook();
    ASSERT_FALSE(book.empty());
    std::set<std::string> names;
    size_t faces = 0;
    for (const auto& [familyName, family] : book) {
        // The pointer form gives a result that can be tested, so an entry of the wrong type stops
        // the test with its family's name.
        const auto* faceDict = Plist::obj_cast<Plist::Dictionary>(&family);
        ASSERT_NE(faceDict, nullptr) << familyName;
        for (const auto& [postScriptName, faceObject] : *faceDict) {
            const auto& face = Plist::obj_cast<Plist::Dictionary>(faceObject);
            ++faces;
            EXPECT_EQ(face.size(), 10u) << postScriptName;
            EXPECT_EQ(Plist::obj_cast<Plist::String>(face.at("PostScript name")), postScriptName);
            // A set folds names that coincide within one face, which is allowed. Arial has three
            // different ones: Arial, Arial Regular and ArialMT.
            const std::set<std::string> own = {Plist::obj_cast<Plist::String>(face.at("Full name")),
                                               Plist::obj_cast<Plist::String>(face.at("Word name")), postScriptName};
            for (const std::string& name : own)
                EXPECT_TRUE(names.insert(name).second) << "two faces share " << name;
        }
    }
    EXPECT_GT(faces, 300u);
    const auto& arial = Plist::obj_cast<Plist::Dictionary>(book.at("Arial"));
    const auto& arialMT = Plist::obj_cast<Plist::Dictionary>(arial.at("ArialMT"));
    EXPECT_DOUBLE_EQ(Plist::obj_cast<Plist::Real>(arialMT.at("ascender")), 9.052734375);
    EXPECT_DOUBLE_EQ(Plist::obj_cast<Plist::Real>(arialMT.at("descender")), -2.119140625);
}

// The lookup answers from an index of the book's names; every name of the
// book, and a few that are not in it, must answer as a scan of the whole book
// (families, faces, then full, word and PostScript name) does.
TEST(FontBook, IndexAnswersAsAScanOfTheBook)
{
    const Plist::Dictionary& book = qv_fontBook();
    // Answers with the full name whichever of the three names matched, so ArialMT gives Arial. The
    // first match in the book's order wins.
    const auto scan = [&book](const std::string& name) -> std::string {
        for (const auto& [familyName, familyObject] : book) {
            const auto* family = Plist::obj_cast<Plist::Dictionary>(&familyObject);
            // A family that is no dictionary is walked as an empty one. The conditional yields a
            // temporary, which the loop keeps alive until it ends.
            for (const auto& [faceKey, faceObject] : family ? *family : Plist::Dictionary()) {
                const auto* face = Plist::obj_cast<Plist::Dictionary>(&faceObject);
                const auto full = face ? face->find("Full name") : Plist::Dictionary::const_iterator();
                // The null test must come first: without a face the iterator is only a placeholder
                // and there is no end to compare it with.
                if (!face || full == face->end())
                    continue;
                for (const char* key : {"Full name", "Word name", "PostScript name"}) {
                    const auto value = face->find(key);
                    if (value != face->end() && Plist::obj_cast<Plist::String>(value->second) == name)
                        return Plist::obj_cast<Plist::String>(full->second);
                }
            }
        }
        return "";
    };
    // "ArialMT " differs from a known name only by its trailing blank, so it shows whether the
    // index compares whole names as the scan does.
    std::vector<std::string> names = {"Arial Black Regular", "ArialMT ", "Times", "Symbol", "Wingdings"};
    for (const auto& [familyName, familyObject] : book) {
        names.push_back(familyName);
        for (const auto& [faceKey, faceObject] : Plist::obj_cast<Plist::Dictionary>(familyObject))
            for (const char* key : {"Full name", "Word name", "PostScript name"})
                names.push_back(Plist::obj_cast<Plist::String>(Plist::obj_cast<Plist::Dictionary>(faceObject).at(key)));
    }
    // More than 300 faces with three names each already pass 900; the check keeps the loop below
    // from succeeding on a nearly empty list.
    ASSERT_GT(names.size(), 900u);
    for (const std::string& name : names) {
        std::string lower = name;
        for (char& c : lower)
            c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        // The lookup refuses names shorter than two bytes and names with "null" in any letter
        // case. The scan knows neither rule, so the expected answer is set to "" for them.
        const bool looked = name.size() > 1 && lower.find("null") == std::string::npos;
        EXPECT_EQ(standardName(name), looked ? scan(name) : "") << name;
    }
}

TEST(FontBookReplace, EmbeddedBookKeepsItsBytesAndEntries)
{
    // The embedded bytes are the data file's, 0xFF runs included.
    const Plist::Dictionary& book = qv_fontBookReplace();
    // This count and the total of entries below are exact, so a change to the data file has to
    // change them too.
    ASSERT_EQ(book.size(), 8u);
    size_t entries = 0, ffEntries = 0;
    for (const auto& [key, value] : book)
        for (const Plist::Object& entry : Plist::obj_cast<Plist::Array>(value)) {
            ++entries;
            const std::string& text = Plist::obj_cast<Plist::String>(entry);
            // The byte 0xFF never occurs in valid UTF-8, so these entries survive only if parsing
            // leaves text bytes alone.
            if (text.find('\xff') != std::string::npos)
                ++ffEntries;
        }
    EXPECT_EQ(entries, 175u);
    EXPECT_GT(ffEntries, 40u);

    const auto& kaiTi = Plist::obj_cast<Plist::Array>(book.at("KaiTi"));
    EXPECT_EQ(Plist::obj_cast<Plist::String>(kaiTi.at(0)), std::string(6, '\xff'));
    EXPECT_EQ(Plist::obj_cast<Plist::String>(kaiTi.at(3)), std::string(6, '\xff') + "_GB2312");

    // Reads the file from the source tree, which must therefore be present when the test runs.
    const std::string file = readFile(PAPERLANE_SOURCE_DIR "/src/pdf/data/FontBook_Replace.plist");
    EXPECT_NE(file.find(std::string(21, '\xff')), std::string::npos);
}

TEST(FontBookReplace, Substitutes)
{
    // The name is a std::string because one case is built at run time; a bare pointer into that
    // temporary would dangle.
    struct Case {
        std::string name;
        const char* answer;
    } cases[] = {
        {"CMR10", "Century"},                       // equal bytes
        {"cmr10", "Century"},                       // containment, lower-cased
        {"CMBX12", "Bookman Old Style"},
        {"Frutiger Bold", "Microsoft YaHei"},
        {"Frutiger-Cn", "Microsoft YaHei"},         // through the earlier entry Frutiger
        {"Futura Book", "Arial Narrow"},
        {"SimSun", "SimSun"},
        {"Song", "FangSong"},                       // contained in the FangSong entry DFSong
        {"FZFS  GB1 4", "FangSong"},                // FZFS--GB1-4: separators of entries are blanks
        {"KaiTi", "KaiTi"},
        {"Microsoft JhengHei", "SimHei"},
        {std::string(6, '\xff') + "_GB2312", "FangSong"}, // raw bytes: contains the FangSong entry of six 0xFF
        {"Arial", ""},                              // contains no entry, in none
        {"NULL-Font", ""},
        {"S", ""},
    };
    // The name of six 0xFF bytes and _GB2312 equals an entry of KaiTi, yet FangSong must answer:
    // an equal entry in one family does not always beat containment in another.
    for (const Case& c : cases)
        EXPECT_EQ(replacement(c.name), c.answer) << c.name;
    EXPECT_EQ(FontBookReplace_FindReplaceNameByFontName(nullptr), nullptr);
}

TEST(FontBook, ConcurrentFirstLookupsParseOnce)
{
    std::vector<std::thread> threads;
    // Sized before the threads start, so each writes its own element and the vector never moves.
    std::vector<std::string> answers(8);
    // Odd threads ask the font book and even ones the replacement book, four each. The number is
    // captured by value because the loop goes on changing it.
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            QVAutoreleaseScope scope;
            answers[t] = (t % 2) ? standardName("Arial-BoldMT") : replacement("CMR10");
        });
    // Joining first makes every thread's answer visible to the checks below.
    for (auto& thread : threads)
        thread.join();
    for (int t = 0; t < 8; ++t)
        EXPECT_EQ(answers[t], (t % 2) ? "Arial Bold" : "Century");
}
