/*
 * Feeds sound and broken XML to a tolerant parser and checks the tree, the recorded faults and the
 * text left after edits. Navigation runs on a cursor: SetDocument parses, FindElement moves
 * forward to a sibling, IntoElement makes the current element the parent, and currentPosition
 * hands out the index that the reading and editing calls take. Because a search goes on from the
 * current element, the order of calls matters, and going back needs ResetPos or ResetMainPosition.
 * Editing tests compare the whole document text, so a wrongly moved offset shows at once. The last
 * tests cover escaping and the number helpers built on the same cursor.
 */
#include "settings/CXmlDocument.h"

#include <gtest/gtest.h>

using qv::CXmlDocument;

namespace {

std::string utf8(const QString& text)
{
    return text.toStdString();
}

// Names of the top-level elements, found one after another.
std::vector<std::string> topLevelNames(CXmlDocument* document)
{
    std::vector<std::string> names;
    // Searches continue from the cursor, so without this rewind elements found before the call
    // would be missing from the list. The cursor is left moved afterwards.
    document->ResetPos();
    while (document->FindElement())
        names.push_back(utf8(document->elementName(document->currentPosition())));
    return names;
}

} // namespace

TEST(CXmlDocumentTest, ParsesTolerantlyAndRecordsWhatWasWrong)
{
    // Even a text that is not well formed must yield a tree that can be walked, so topLevel is
    // checked in the failing rows too. Offsets count from the start of the text: in "<a><1/></a>"
    // the tag <a> fills 0 to 2, so the bad tag is reported at 3.
    const struct {
        const char* text;
        bool wellFormed;
        // Event names the result text must hold ("" for none at all).
        std::vector<const char*> events;
        std::vector<std::string> topLevel;
    } cases[] = {
        {"", false, {}, {}},
        {"<?xml version=\"1.0\" ?>", false, {"<no_root_element/>"}, {}},
        {"<a><b></a>", false, {"<unended_start_tag tagname=\"b\""}, {"a"}},
        {"</x><a/>", false, {"<lone_end_tag tagname=\"x\" offset=\"0\"/>"}, {"a"}},
        {"<a/><b/>", false, {"<root_has_sibling/>"}, {"a", "b"}},
        {"<a><!-- c --><b x='>'/><![CDATA[<]]></a>", true, {}, {"a"}},
        {"<a><1/></a>", false, {"<first_tag_syntax offset=\"3\"/>"}, {"a"}},
        {"<a><!-x--></a>", false, {"<comment_tag_syntax"}, {"a"}},
        {"<a><b", false, {"<unterminated_tag_syntax type=\"start_tag\""}, {"a"}},
        {"<!DOCTYPE a [<!ELEMENT a ANY>]><a/>", true, {}, {"a"}},
    };
    for (const auto& c : cases) {
        CXmlDocument document;
        EXPECT_EQ(document.SetDocument(QString::fromUtf8(c.text)), c.wellFormed) << c.text;
        // A false return does not imply a recorded event: the empty text fails and still leaves
        // the result empty.
        if (c.events.empty()) {
            EXPECT_EQ(utf8(document.GetResult()), "") << c.text;
        }
        // Searching for a part of the result leaves attributes that follow the given piece, such
        // as offsets, unchecked.
        for (const char* event : c.events)
            EXPECT_NE(utf8(document.GetResult()).find(event), std::string::npos) << c.text << ": " << utf8(document.GetResult());
        EXPECT_EQ(topLevelNames(&document), c.topLevel) << c.text;
    }
}

TEST(CXmlDocumentTest, AnUnendedElementLeavesItsChildrenToItsParent)
{
    CXmlDocument document;
    // </a> arrives while b is still open. b stays as an empty element, and c, which did end, moves
    // up to a.
    document.SetDocument(QStringLiteral("<a><b><c>1</c></a>"));
    ASSERT_TRUE(document.FindElement(QStringLiteral("a")));
    document.IntoElement();
    ASSERT_TRUE(document.FindElement(QStringLiteral("b")));
    // The "1" belongs to c, so b must not report it.
    EXPECT_EQ(utf8(document.GetElementText(document.currentPosition())), "");
    // c now follows b under a.
    ASSERT_TRUE(document.FindElement(QStringLiteral("c")));
    EXPECT_EQ(utf8(document.GetElementText(document.currentPosition())), "1");
}

// Unended elements inside unended elements, and end tags that close nothing
// or close several: every element that never ended gives its children to the
// nearest element around it that ended, in document order.
TEST(CXmlDocumentTest, TagsThatNeverEndOrCloseNothingShapeTheTreeInOrder)
{
    // In the third row y ends but x and w do not, so x hands y and w to r. In the repeated rows no
    // <a> is ever ended, and </b> closes nothing, so thousands of elements are open at once when
    // </r> arrives; they must come out flat under r, one entry per <a>.
    const struct {
        QString text;
        std::vector<std::string> underRoot;
    } cases[] = {
        {"<r><x><y><z>1</z></r>", {"x", "y", "z"}},
        {"<r><x><y></q><z/></r>", {"x", "y", "z"}},
        {"<r><x><y></y><w></r>", {"x", "y", "w"}},
        {"<r>" + QString("<a></b>").repeated(5000) + "</r>", std::vector<std::string>(5000, "a")},
        {"<r>" + QString("<a>").repeated(3000) + "</r>", std::vector<std::string>(3000, "a")},
    };
    for (const auto& c : cases) {
        CXmlDocument document;
        EXPECT_FALSE(document.SetDocument(c.text));
        ASSERT_EQ(topLevelNames(&document), std::vector<std::string>{"r"});
        // The helper has already moved onto r, so a search from there would not find r again.
        document.ResetPos();
        ASSERT_TRUE(document.FindElement());
        document.IntoElement();
        std::vector<std::string> names;
        while (document.FindElement())
            names.push_back(utf8(document.elementName(document.currentPosition())));
        // The repeated rows run to 35,007 characters at the longest, so a failure prints just the
        // first 60.
        EXPECT_EQ(names, c.underRoot) << c.text.left(60).toStdString();
    }
    // An element inside a closed one that was left open stays there.
    CXmlDocument document;
    document.SetDocument(QStringLiteral("<r><x><y>1</x><z/></r>"));
    ASSERT_TRUE(document.FindElement(QStringLiteral("r")));
    document.IntoElement();
    ASSERT_TRUE(document.FindElement(QStringLiteral("x")));
    document.IntoElement();
    ASSERT_TRUE(document.FindElement(QStringLiteral("y")));
    // z comes after </x> and so belongs to r. A search among the children of x must not run on
    // into those of r.
    EXPECT_FALSE(document.FindElement(QStringLiteral("z")));
}

TEST(CXmlDocumentTest, FindMatchesWholeNamesAfterTheCurrentElementOnly)
{
    CXmlDocument document;
    ASSERT_TRUE(document.SetDocument(QStringLiteral("<S><isParserAnnotsX>5</isParserAnnotsX><a>1</a><b>2</b></S>")));
    ASSERT_TRUE(document.FindElement());
    document.IntoElement();
    // The wanted name is a prefix of isParserAnnotsX, which a comparison of the leading characters
    // alone would accept.
    EXPECT_FALSE(document.FindElement(QStringLiteral("isParserAnnots")));
    // A failed search leaves the cursor where it was. Here that is 0, no current element, so the
    // next search still starts at the first child.
    EXPECT_EQ(document.currentPosition(), 0);
    ASSERT_TRUE(document.FindElement(QStringLiteral("b")));
    EXPECT_FALSE(document.FindElement(QStringLiteral("a")));
    // Clears the current element but keeps S as the parent, so a, which lies before b, can be
    // found again.
    document.ResetMainPosition();
    EXPECT_TRUE(document.FindElement(QStringLiteral("a")));
    // Out of the root and back: the root is current again.
    EXPECT_TRUE(document.OutOfElement());
    EXPECT_EQ(utf8(document.elementName(document.currentPosition())), "S");
    // The cursor is at the top level by now, so there is no parent left to step out to.
    EXPECT_FALSE(document.OutOfElement());
}

TEST(CXmlDocumentTest, AddingAndSettingKeepTextAndOffsetsTogether)
{
    CXmlDocument document;
    document.SetDocument(QStringLiteral("<Settings/>"));
    ASSERT_TRUE(document.FindElement());
    document.IntoElement();
    ASSERT_TRUE(document.AddElement(QStringLiteral("a"), QStringLiteral("1")));
    // The self-closing root had to be opened into a start and an end tag to hold the child, which
    // gets a line of its own.
    EXPECT_EQ(utf8(document.GetDocument()), "<Settings>\r\n<a>1</a>\r\n</Settings>");
    // AddElement makes the new element current. The index taken here stays valid while later edits
    // move the text, which the SetElementText calls below depend on.
    const int a = document.currentPosition();
    ASSERT_TRUE(document.AddElement(QStringLiteral("b"), QStringLiteral("0")));
    EXPECT_EQ(utf8(document.GetDocument()), "<Settings>\r\n<a>1</a>\r\n<b>0</b>\r\n</Settings>");
    const int b = document.currentPosition();

    // The same length moves nothing; one more character moves b by one.
    ASSERT_TRUE(document.SetElementText(a, QStringLiteral("0")));
    EXPECT_EQ(utf8(document.GetDocument()), "<Settings>\r\n<a>0</a>\r\n<b>0</b>\r\n</Settings>");
    ASSERT_TRUE(document.SetElementText(a, QStringLiteral("10")));
    EXPECT_EQ(utf8(document.GetDocument()), "<Settings>\r\n<a>10</a>\r\n<b>0</b>\r\n</Settings>");
    // The text of b began at offset 25 and begins at 26 now that a holds "10". A stale offset
    // would read the ">" of its start tag instead.
    EXPECT_EQ(utf8(document.GetElementText(b)), "0");
    ASSERT_TRUE(document.SetElementText(b, QStringLiteral("x<y & z")));
    EXPECT_EQ(utf8(document.GetDocument()), "<Settings>\r\n<a>10</a>\r\n<b>x&lt;y &amp; z</b>\r\n</Settings>");
    // Markup characters are escaped on the way in and decoded on the way out, so the caller deals
    // in plain text.
    EXPECT_EQ(utf8(document.GetElementText(b)), "x<y & z");

    // An element with children refuses text; an empty one takes it.
    EXPECT_FALSE(document.SetElementText(document.parentPosition(), QStringLiteral("no")));
    ASSERT_TRUE(document.AddElement(QStringLiteral("c")));
    ASSERT_TRUE(document.SetElementText(document.currentPosition(), QStringLiteral("3")));
    EXPECT_EQ(utf8(document.GetDocument()), "<Settings>\r\n<a>10</a>\r\n<b>x&lt;y &amp; z</b>\r\n<c>3</c>\r\n</Settings>");

    // Whatever was edited, a fresh parse indexes the same text the same way.
    CXmlDocument reparsed;
    ASSERT_TRUE(reparsed.SetDocument(document.GetDocument()));
    ASSERT_TRUE(reparsed.FindElement());
    reparsed.IntoElement();
    // Each search starts behind the previous hit, so finding all three also proves their order.
    for (const char* name : {"a", "b", "c"})
        ASSERT_TRUE(reparsed.FindElement(QLatin1String(name))) << name;
    EXPECT_EQ(utf8(reparsed.GetElementText(reparsed.currentPosition())), "3");
}

TEST(CXmlDocumentTest, AddingIntoNestedElementsMovesTheElementsBehind)
{
    CXmlDocument document;
    ASSERT_TRUE(document.SetDocument(QStringLiteral("<r><p></p><q>9</q></r>")));
    document.FindElement();
    document.IntoElement();
    ASSERT_TRUE(document.FindElement(QStringLiteral("p")));
    // With this flag the new element goes inside the current p; without it, it would go beside it.
    // The null text gives a self-closing <c/>.
    ASSERT_TRUE(document.AddElement(QStringLiteral("c"), QString(), CXmlDocument::kInsertAsLastChild));
    EXPECT_EQ(utf8(document.GetDocument()), "<r><p>\r\n<c/>\r\n</p><q>9</q></r>");
    // Adding the child moved the cursor into p. Stepping out makes p current again, which puts q
    // ahead of the search.
    document.OutOfElement();
    ASSERT_TRUE(document.FindElement(QStringLiteral("q")));
    // The insertion added 8 characters (two line breaks and <c/>), so the text of q moved from
    // offset 13 to 21.
    EXPECT_EQ(utf8(document.GetElementText(document.currentPosition())), "9");
    ASSERT_TRUE(document.SetElementText(document.currentPosition(), QStringLiteral("10")));
    EXPECT_EQ(utf8(document.GetDocument()), "<r><p>\r\n<c/>\r\n</p><q>10</q></r>");
    // CDATA values keep "]]>" intact.
    ASSERT_TRUE(document.AddElement(QStringLiteral("d"), QStringLiteral("a]]>b"),
                                    CXmlDocument::kInsertCData | CXmlDocument::kInsertNoLineBreaks));
    // A CDATA section ends at the first "]]>", so this value cannot sit in one section as it is,
    // yet it must read back whole.
    EXPECT_EQ(utf8(document.GetElementText(document.currentPosition())), "a]]>b");
}

TEST(CXmlDocumentTest, TextRoutines)
{
    // What cannot be decoded stays as written: unknown names, character 0 and a reference without
    // its semicolon. Names are case-sensitive, so &agrave; and &Agrave; differ and &AGRAVE; is
    // unknown, while the hex marker may be x or X. U+1F600 needs two QChars, hence the four UTF-8
    // bytes expected.
    const struct {
        const char* escaped;
        const char* text;
    } unescapes[] = {
        {"&#65;&#x42;&lt;&unknown;", "AB<&unknown;"},
        {"&agrave;&Agrave;&rarr;&rArr;&prime;&Prime;&apos;", "àÀ→⇒′″'"},
        {"&AGRAVE;&#0;&#X41;&amp", "&AGRAVE;&#0;A&amp"},
        {"&#x1F600;&thisistoolong;", "\xF0\x9F\x98\x80&thisistoolong;"},
    };
    for (const auto& u : unescapes)
        EXPECT_EQ(utf8(CXmlDocument::UnescapeText(QString::fromUtf8(u.escaped))), u.text) << u.escaped;

    EXPECT_EQ(utf8(CXmlDocument::EscapeText(0, QStringLiteral("a<b>&\"'"))), "a&lt;b&gt;&amp;\"'");
    // Quotes matter just inside attribute values, where either kind may be the delimiter, so both
    // are escaped here and left alone above.
    EXPECT_EQ(utf8(CXmlDocument::EscapeText(CXmlDocument::kEscapeAttribute, QStringLiteral("\"'"))), "&quot;&apos;");
    // "&lt;" is already a reference and is kept, while the bare "&" and "&x", which lacks a
    // semicolon, are escaped.
    EXPECT_EQ(utf8(CXmlDocument::EscapeText(CXmlDocument::kEscapeKeepReferences, QStringLiteral("&lt; & &x"))),
              "&lt; &amp; &amp;x");

    QString node;
    // The text would close the section early, so the call refuses and returns false.
    EXPECT_FALSE(CXmlDocument::MakeNodeText(&node, CXmlDocument::kNodeCData, QStringLiteral("a]]>")));
    ASSERT_TRUE(CXmlDocument::MakeNodeText(&node, CXmlDocument::kNodeComment, QStringLiteral(" c ")));
    EXPECT_EQ(utf8(node), "<!-- c -->");
}

TEST(CXmlDocumentTest, ElementTextSkipsCommentsAndJoinsCData)
{
    CXmlDocument document;
    ASSERT_TRUE(document.SetDocument(QStringLiteral("<a>x&amp;<!-- no --><![CDATA[<y>]]> z</a>")));
    document.FindElement();
    // References are decoded in the plain text, CDATA is taken literally, and the space before z
    // survives.
    EXPECT_EQ(utf8(document.GetElementText(document.currentPosition())), "x&<y> z");
}

TEST(CXmlDocumentTest, NumbersAndFlagsReadAsTheSettingsReadThem)
{
    // Reading skips leading blanks, takes a sign and stops at the first character that is no
    // digit, so "+7x" is 7. Too large a number stops at the largest int. As a flag, any number but
    // 0 is true, -1 included.
    const struct {
        const char* text;
        int number;
        bool flag;
    } cases[] = {
        {"0", 0, false}, {"1", 1, true}, {"2", 2, true}, {"-1", -1, true}, {"abc", 0, false},
        {"", 0, false}, {" 4", 4, true}, {"+7x", 7, true}, {"99999999999", 2147483647, true},
    };
    for (const auto& c : cases) {
        CXmlDocument document;
        document.SetDocument(QStringLiteral("<S><v>%1</v></S>").arg(QString::fromUtf8(c.text)));
        document.FindElement();
        document.IntoElement();
        // Starts as the opposite of the expected value, so a call that did not write it would fail
        // the check.
        bool flag = !c.flag;
        ASSERT_TRUE(qv::XmlGetBoolElement(&document, QStringLiteral("v"), &flag)) << c.text;
        EXPECT_EQ(flag, c.flag) << c.text;
        EXPECT_EQ(qv::qv_xmlTextToInt(QString::fromUtf8(c.text)), c.number) << c.text;
    }
    // A missing element leaves the caller's value alone.
    CXmlDocument document;
    document.SetDocument(QStringLiteral("<S/>"));
    document.FindElement();
    document.IntoElement();
    bool untouched = true;
    EXPECT_FALSE(qv::XmlGetBoolElement(&document, QStringLiteral("v"), &untouched));
    EXPECT_TRUE(untouched);
    qv::XmlSetIntElement(&document, QStringLiteral("v"), 12);
    qv::XmlSetIntElement(&document, QStringLiteral("w"), -3);
    // Searches run forward, so the rewind brings v back in reach; the 4 then replaces the 12
    // instead of adding a second v.
    document.ResetMainPosition();
    qv::XmlSetIntElement(&document, QStringLiteral("v"), 4);
    EXPECT_EQ(utf8(document.GetDocument()), "<S>\r\n<v>4</v>\r\n<w>-3</w>\r\n</S>");
}
