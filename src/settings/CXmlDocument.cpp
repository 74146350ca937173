/*
 * Keeps an XML text and a flat table of its elements in step: parsing fills the table, finds walk
 * its links, and edits splice the text and then correct the stored offsets. Entry 0 is the
 * document itself, so index 0 doubles as "none" in links and in the position. The position is a
 * parent, a current element and a remembered child; a successful find moves it, and the text
 * methods take an index such as the current one. Indexes outlive edits because new elements go to
 * the end of the table, but a new parse numbers them afresh.
 */
#include "settings/CXmlDocument.h"

#include "settings/XmlEntities.h"
#include "settings/XmlTokens.h"

#include <QHashFunctions>

#include <algorithm>
#include <climits>
#include <cstring>
#include <unordered_map>

namespace qv {

namespace {

// The result text stops growing at this length.
constexpr qsizetype kMaxResultLength = 1000;
// At most this many characters stand between "&" and ";" of a reference.
constexpr int kMaxReferenceLength = 9;
// Being 0, it lets a link be tested like a boolean: no real element ever has this index.
constexpr int kDocument = 0;

struct QStringHash {
    size_t operator()(const QString& text) const { return qHash(text); }
};

// Narrower than QChar::isSpace, which also accepts characters such as the no-break space that XML
// treats as content.
bool isXmlWhitespace(QChar c)
{
    return c == u'\t' || c == u'\n' || c == u'\r' || c == u' ';
}

// Binary search, so kXmlEntities must stay sorted by name in strcmp order. The names are
// case-sensitive.
bool lookUpEntity(QStringView name, uint32_t* codePoint)
{
    QByteArray key;
    // The cast keeps just the low byte of each character. That loses nothing here because
    // UnescapeText gives up on a reference as soon as it meets a character above 127.
    for (QChar c : name)
        key.append(static_cast<char>(c.unicode()));
    const auto* end = std::end(kXmlEntities);
    const auto* found = std::lower_bound(std::begin(kXmlEntities), end, key,
                                         [](const XmlEntity& entry, const QByteArray& k) {
                                             return std::strcmp(entry.name, k.constData()) < 0;
                                         });
    // lower_bound gives the first entry not less than the key, which may be a different name, so
    // equality still has to be checked.
    if (found == end || key != found->name)
        return false;
    *codePoint = found->codePoint;
    return true;
}

// The code point of a reference's inside ("#65", "#x42", "lt"), 0 when it is
// not one.
uint32_t referenceValue(QStringView inside)
{
    if (inside.isEmpty())
        return 0;
    if (inside[0] != u'#') {
        uint32_t codePoint = 0;
        return lookUpEntity(inside, &codePoint) ? codePoint : 0;
    }
    // "#x42" has its digits from index 2 and "#65" from index 1. A bare "#" or "#x" leaves no
    // digits and yields 0.
    const bool hex = inside.size() > 1 && (inside[1] == u'x' || inside[1] == u'X');
    const QStringView digits = inside.mid(hex ? 2 : 1);
    if (digits.isEmpty())
        return 0;
    uint32_t value = 0;
    for (QChar c : digits) {
        const char16_t u = c.unicode();
        int digit = -1;
        if (u >= '0' && u <= '9')
            digit = u - '0';
        else if (hex && (u | 0x20) >= 'a' && (u | 0x20) <= 'f')
            digit = (u | 0x20) - 'a' + 10;
        if (digit < 0)
            return 0;
        value = value * (hex ? 16 : 10) + static_cast<uint32_t>(digit);
        // Checking after each digit also prevents overflow: value is at most 0x10FFFF before the
        // next step, and sixteen times that still fits 32 bits.
        if (value > 0x10FFFF)
            return 0;
    }
    return value;
}

// "#" counts as a start so that numeric references pass the same test as named ones; it is not
// accepted further on in the name.
bool isReferenceNameStart(QChar c)
{
    const char16_t u = c.unicode();
    return u == '#' || u == ':' || u == '_' || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u > 127;
}

bool isReferenceNameChar(QChar c)
{
    const char16_t u = c.unicode();
    return u == '-' || u == '.' || (u >= '0' && u <= '9') || u == ':' || u == '_'
        || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u > 127;
}

// Whether the "&" at i already begins a reference.
bool beginsReference(const QString& text, qsizetype i)
{
    qsizetype j = i + 1;
    if (j >= text.size() || !isReferenceNameStart(text[j]))
        return false;
    for (++j; j < text.size() && isReferenceNameChar(text[j]); ++j) {
    }
    // Only the shape is tested, not whether the entity exists: "&foo;" counts as a reference,
    // while "&;" and "&lt " do not.
    return j < text.size() && text[j] == u';';
}

QString escapeAttribute(const QString& value)
{
    return CXmlDocument::EscapeText(CXmlDocument::kEscapeAttribute, value);
}

} // namespace

// Attribute values are escaped here, so callers pass raw text. Names go in as they are and must
// already be valid XML names.
QString qv_xmlEvent(const char* name, std::initializer_list<std::pair<const char*, QString>> attributes)
{
    QString event = QStringLiteral("<") + QLatin1String(name);
    for (const auto& [key, value] : attributes)
        event += QStringLiteral(" %1=\"%2\"").arg(QLatin1String(key), escapeAttribute(value));
    return event + QStringLiteral("/>");
}

// Reads the magnitude in 64 bits and clamps it, so digits of any number cannot overflow. "12px"
// gives 12, "- 5" gives 0 because no digit follows the sign, and "99999999999" gives 2147483647.
int qv_xmlTextToInt(const QString& text)
{
    qsizetype i = 0;
    while (i < text.size() && (isXmlWhitespace(text[i]) || text[i] == u'\v' || text[i] == u'\f'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+'))
        negative = text[i++] == u'-';
    int64_t value = 0;
    // The cap is one above INT_MAX so that "-2147483648" keeps its exact value; the line after the
    // loop lowers positive results to INT_MAX.
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i)
        value = std::min<int64_t>(value * 10 + (text[i].unicode() - '0'), int64_t(INT_MAX) + 1);
    value = negative ? -value : std::min<int64_t>(value, INT_MAX);
    return static_cast<int>(value);
}

CXmlDocument::CXmlDocument()
{
    // Parsing even an empty text creates entry 0, which the find and insert methods index without
    // a check.
    SetDocument(QString());
}

bool CXmlDocument::SetDocument(const QString& text)
{
    m_text = text;
    m_result.clear();
    return ParseDocument();
}

void CXmlDocument::record(const QString& event)
{
    // The length is tested before adding, so an event goes in whole or not at all. The last one
    // accepted may carry the result past the limit.
    if (m_result.size() < kMaxResultLength)
        m_result += event;
}

// Adds child as the last child in constant time, reaching the old last child through the first
// child's previous link. An only child therefore has itself as previous.
void CXmlDocument::appendChild(int parent, int child)
{
    Element& p = m_elements[parent];
    m_elements[child].parent = parent;
    if (!p.firstChild) {
        p.firstChild = child;
        m_elements[child].previous = child;
        m_elements[child].next = 0;
        return;
    }
    const int last = m_elements[p.firstChild].previous;
    m_elements[last].next = child;
    m_elements[child].previous = last;
    m_elements[child].next = 0;
    m_elements[p.firstChild].previous = child;
}

void CXmlDocument::linkAfter(int parent, int reference, int child)
{
    // Appending behind the last child must go through appendChild, which also updates the first
    // child's link to the last one.
    if (!reference || m_elements[reference].next == 0) {
        appendChild(parent, child);
        return;
    }
    const int after = m_elements[reference].next;
    m_elements[child].parent = parent;
    m_elements[child].previous = reference;
    m_elements[child].next = after;
    m_elements[reference].next = child;
    m_elements[after].previous = child;
}

// An element that is never closed ends where it stands: its length is its
// start tag. ParseDocument then gives its children to its parent, after it.
void CXmlDocument::endUnended(int position, int offset)
{
    Element& e = m_elements[position];
    e.unended = true;
    e.length = e.startTagLength;
    e.endTagLength = 0;
    // "offset" is where the start tag stands, "offset2" where the parser found that no end tag
    // would come: the start of an enclosing end tag, or the end of the text.
    record(qv_xmlEvent("unended_start_tag", {{"tagname", elementName(position)},
                                             {"offset", QString::number(e.start)},
                                             {"offset2", QString::number(offset)}}));
    m_malformed = true;
}

// Works in two passes. The first turns tokens into table entries and settles their lengths with a
// stack of open elements; the second links the tree, once it is known which elements ended. Events
// are added to the existing result text, which is not cleared here.
bool CXmlDocument::ParseDocument()
{
    ResetPos();
    m_malformed = false;
    m_elements.clear();
    m_elements.reserve(static_cast<size_t>(m_text.size() / 64 + 8));
    m_elements.push_back(Element{});
    m_elements[kDocument].length = static_cast<int>(m_text.size());
    // An empty text fails without an event, but entry 0 already exists, so elements can still be
    // inserted.
    if (m_text.isEmpty())
        return false;

    // Every step below is linear in the text: an end tag finds whether any
    // open element bears its name by the count of open names, and the tree
    // is linked once at the end, so unclosed and mismatched tags cost no
    // more than others.
    std::vector<int> open;
    std::unordered_map<QString, int, QStringHash> openNames;
    // The element open when each one started (kDocument for none).
    std::vector<int> opener(1, kDocument);
    const int size = static_cast<int>(m_text.size());
    for (int pos = 0; pos < size;) {
        const XmlToken token = qv_nextXmlToken(m_text, pos);
        pos = token.start + token.length;
        switch (token.type) {
        case XmlTokenType::StartTag:
        case XmlTokenType::EmptyTag: {
            Element e;
            e.start = token.start;
            e.startTagLength = token.length;
            e.length = token.length;
            const int index = static_cast<int>(m_elements.size());
            m_elements.push_back(e);
            // Must run before the element itself is pushed on the stack, or it would become its
            // own opener. opener keeps one entry for each table entry.
            opener.push_back(open.empty() ? kDocument : open.back());
            if (token.type == XmlTokenType::StartTag) {
                open.push_back(index);
                ++openNames[elementName(index)];
            }
            break;
        }
        case XmlTokenType::EndTag: {
            const QString name = m_text.mid(token.nameStart, token.nameLength);
            // Names are compared exactly here; kFlagIgnoreCase affects finds, not the pairing of
            // tags.
            if (openNames.find(name) == openNames.end()) {
                record(qv_xmlEvent("lone_end_tag", {{"tagname", name}, {"offset", QString::number(token.start)}}));
                m_malformed = true;
                break;
            }
            // The innermost open element of that name ends here; those
            // opened inside it and still open never end.
            for (;;) {
                const int innermost = open.back();
                open.pop_back();
                const QString innermostName = elementName(innermost);
                // A name is dropped when its count reaches 0, because the lookup above tests for
                // presence and not for the number.
                if (--openNames[innermostName] == 0)
                    openNames.erase(innermostName);
                if (innermostName == name) {
                    Element& e = m_elements[innermost];
                    e.length = token.start + token.length - e.start;
                    e.endTagLength = token.length;
                    break;
                }
                endUnended(innermost, token.start);
            }
            break;
        }
        case XmlTokenType::SyntaxError:
            record(qv_xmlEvent(token.detail, {{"offset", QString::number(token.start)}}));
            m_malformed = true;
            break;
        case XmlTokenType::Unterminated:
            record(qv_xmlEvent("unterminated_tag_syntax", {{"type", QLatin1String(token.detail)},
                                                           {"offset", QString::number(token.start)}}));
            m_malformed = true;
            break;
        default:
            break;
        }
    }
    while (!open.empty()) {
        endUnended(open.back(), size);
        open.pop_back();
    }
    // The tree: each element under the nearest element around it that
    // ended, in document order (an element's index grows with its start, and
    // an element that never ended leaves its children to its parent, after
    // it).
    const int count = static_cast<int>(m_elements.size());
    for (int i = 1; i < count; ++i) {
        int parent = opener[static_cast<size_t>(i)];
        // One step up is enough: the opener has a smaller index, so its own parent is already
        // settled and is never an unended element. In "<r><a><b/></r>" b was opened inside a, but
        // becomes the sibling after a, under r.
        if (parent != kDocument && m_elements[parent].unended)
            parent = m_elements[parent].parent;
        appendChild(parent, i);
        m_elements[i].depth = parent == kDocument ? 0 : m_elements[parent].depth + 1;
    }
    const int root = m_elements[kDocument].firstChild;
    if (!root) {
        record(qv_xmlEvent("no_root_element", {}));
        return false;
    }
    // An unclosed root also ends up here when it has child elements: in "<a><b/>" b moves up
    // beside a, so both events are recorded.
    if (m_elements[root].next) {
        record(qv_xmlEvent("root_has_sibling", {}));
        return false;
    }
    return !m_malformed;
}

void CXmlDocument::ResetPos()
{
    m_parent = m_current = m_child = 0;
}

// Keeps the parent, so the next FindElement starts again at that parent's first child.
void CXmlDocument::ResetMainPosition()
{
    m_current = m_child = 0;
}

// The remembered child becomes current. After a find it is 0, so the next find starts at the first
// child; right after OutOfElement it is the element that was left, so the search resumes behind
// it.
bool CXmlDocument::IntoElement()
{
    if (!m_current)
        return false;
    m_parent = m_current;
    m_current = m_child;
    m_child = 0;
    return true;
}

bool CXmlDocument::OutOfElement()
{
    if (!m_parent)
        return false;
    // The order matters: each field takes the old value of the one below it before that is
    // overwritten.
    m_child = m_current;
    m_current = m_parent;
    m_parent = m_elements[m_parent].parent;
    return true;
}

// Reads the name out of the text on each call, so it depends on start and startTagLength being
// correct; between splicing the text and shifting the offsets it may read the wrong place.
QString CXmlDocument::elementName(int position) const
{
    if (position <= 0 || position >= static_cast<int>(m_elements.size()))
        return QString();
    const Element& e = m_elements[position];
    int end = e.start + 1;
    while (end < e.start + e.startTagLength && !qv_isXmlNameEnd(m_text[end]))
        ++end;
    return m_text.mid(e.start + 1, end - e.start - 1);
}

// name may carry more after the element name, which is ignored: "item[2]" and "item/sub" both
// match an element "item". "items" does not, because "s" is not one of the accepted followers.
bool CXmlDocument::nameMatches(int position, const QString& name) const
{
    const QString own = elementName(position);
    if (!name.startsWith(own, (m_flags & kFlagIgnoreCase) ? Qt::CaseInsensitive : Qt::CaseSensitive))
        return false;
    if (name.size() == own.size())
        return true;
    const QChar after = name[own.size()];
    return after == u' ' || after == u'/' || after == u'=' || after == u'[' || after == u']' || after == QChar();
}

// On failure the position stays where it was. XmlSetIntElement relies on this to add a missing
// element at the place where the search began.
bool CXmlDocument::findFrom(int first, const QString* name)
{
    for (int i = first; i; i = m_elements[i].next) {
        if (!name || nameMatches(i, *name)) {
            m_current = i;
            m_child = 0;
            return true;
        }
    }
    return false;
}

bool CXmlDocument::FindElement(const QString& name)
{
    if (name.isNull())
        return FindElement();
    // The search runs forward from the current element and does not wrap round, so an earlier
    // sibling is found only after ResetMainPosition or a similar reset.
    const int first = m_current ? m_elements[m_current].next : m_elements[m_parent].firstChild;
    return findFrom(first, &name);
}

bool CXmlDocument::FindElement()
{
    const int first = m_current ? m_elements[m_current].next : m_elements[m_parent].firstChild;
    return findFrom(first, nullptr);
}

QString CXmlDocument::GetElementText(int position) const
{
    if (position <= 0 || position >= static_cast<int>(m_elements.size()))
        return QString();
    const Element& e = m_elements[position];
    // An element with child elements gives no text, even when there is text between them. A zero
    // endTagLength means "<name/>" or an unended element, and neither has content.
    if (e.firstChild || e.endTagLength == 0)
        return QString();
    const QString content = m_text.mid(e.start + e.startTagLength, e.length - e.startTagLength - e.endTagLength);
    // Without "<" the content is one plain run. Otherwise it is tokenized: text runs are
    // unescaped, CDATA is taken literally, and other tokens such as comments add nothing. Trimming
    // or collapsing then applies to each text run, not to the joined result.
    if (!content.contains(u'<'))
        return UnescapeText(content, m_flags);
    QString joined;
    for (int pos = 0; pos < content.size();) {
        const XmlToken token = qv_nextXmlToken(content, pos);
        pos = token.start + token.length;
        if (token.type == XmlTokenType::Text)
            joined += UnescapeText(QStringView(content).mid(token.start, token.length), m_flags);
        else if (token.type == XmlTokenType::CData)
            joined += content.mid(token.start + 9, token.length - 12);
    }
    return joined;
}

// Changes the text alone; the caller must correct the lengths and offsets afterwards.
void CXmlDocument::ReplaceText(int offset, int count, const QString& replacement)
{
    const qsizetype needed = m_text.size() - count + replacement.size();
    // Growing by half as much again keeps a long series of small insertions from reallocating the
    // text each time.
    if (needed > m_text.capacity())
        m_text.reserve(needed + needed / 2 + 128);
    m_text.replace(offset, count, replacement);
}

// At each level from position upwards, shifts the following siblings with all their descendants,
// then lengthens the parent. Position itself is left alone: the caller sets its start, length and
// tag lengths.
void CXmlDocument::ShiftOffsets(int position, int delta)
{
    std::vector<int> subtree;
    for (int current = position; current != kDocument; current = m_elements[current].parent) {
        for (int sibling = m_elements[current].next; sibling; sibling = m_elements[sibling].next)
            subtree.push_back(sibling);
        while (!subtree.empty()) {
            const int i = subtree.back();
            subtree.pop_back();
            m_elements[i].start += delta;
            for (int c = m_elements[i].firstChild; c; c = m_elements[c].next)
                subtree.push_back(c);
        }
        const int parent = m_elements[current].parent;
        if (parent != kDocument)
            m_elements[parent].length += delta;
    }
    m_elements[kDocument].length += delta;
}

// An unended element has a zero endTagLength just like "<name/>", so an edit would take the last
// two characters of its start tag for "/>". Edits are refused at such an element or anywhere below
// it.
bool CXmlDocument::editable(int position) const
{
    for (int i = position; i > 0; i = m_elements[i].parent) {
        if (m_elements[i].unended)
            return false;
    }
    return true;
}

bool CXmlDocument::SetElementText(int position, const QString& text)
{
    if (position <= 0 || position >= static_cast<int>(m_elements.size()) || !editable(position))
        return false;
    Element& e = m_elements[position];
    // Replacing the content would remove the children's markup while their entries stayed in the
    // table.
    if (e.firstChild)
        return false;
    const QString escaped = EscapeText(0, text);
    int delta = 0;
    if (e.endTagLength == 0) {
        // <name/> becomes <name>text</name>.
        const QString name = elementName(position);
        const QString replacement = QStringLiteral(">") + escaped + QStringLiteral("</") + name + QStringLiteral(">");
        // With "<a/>" and the text "5", "/>" gives way to ">5</a>". The delta is 4, the start tag
        // shrinks from 4 to 3, the end tag is 4 and the length grows from 4 to 8.
        ReplaceText(e.start + e.startTagLength - 2, 2, replacement);
        delta = static_cast<int>(replacement.size()) - 2;
        e.startTagLength -= 1;
        e.endTagLength = static_cast<int>(name.size()) + 3;
    } else {
        const int contentLength = e.length - e.startTagLength - e.endTagLength;
        // Replaces everything between the tags, including comments and CDATA sections.
        ReplaceText(e.start + e.startTagLength, contentLength, escaped);
        delta = static_cast<int>(escaped.size()) - contentLength;
    }
    m_elements[position].length += delta;
    ShiftOffsets(position, delta);
    return true;
}

bool CXmlDocument::AddElement(const QString& name, const QString& value, int flags)
{
    return InsertElement(name, value, flags);
}

// Inserts behind the current element, or as the last child of the parent when nothing is current;
// with kInsertAsLastChild the current element becomes the parent. On success the new element is
// current, so repeated calls without that flag add siblings in order. The name goes into the
// markup unescaped.
bool CXmlDocument::InsertElement(const QString& name, const QString& value, int flags)
{
    const bool asChild = (flags & kInsertAsLastChild) != 0;
    if (asChild && !m_current)
        return false;
    const int parent = asChild ? m_current : m_parent;
    int reference = asChild ? (m_elements[parent].firstChild ? m_elements[m_elements[parent].firstChild].previous : 0)
                            : m_current;
    if (!editable(parent ? parent : reference))
        return false;
    const bool lineBreaks = (flags & kInsertNoLineBreaks) == 0;

    QString markup;
    int startTagLength = 0;
    int endTagLength = 0;
    if (!value.isEmpty()) {
        QString content;
        if (flags & kInsertCData) {
            QString inside = value;
            // A CDATA section cannot contain "]]>", so it is split over two. "a]]>b" is written as
            // sections holding "a]]" and ">b", which GetElementText joins again.
            inside.replace(QStringLiteral("]]>"), QStringLiteral("]]]]><![CDATA[>"));
            content = QStringLiteral("<![CDATA[") + inside + QStringLiteral("]]>");
        } else {
            content = EscapeText(0, value);
        }
        markup = QStringLiteral("<") + name + QStringLiteral(">") + content + QStringLiteral("</") + name + QStringLiteral(">");
        startTagLength = static_cast<int>(name.size()) + 2;
        endTagLength = static_cast<int>(name.size()) + 3;
    } else {
        markup = QStringLiteral("<") + name + ((flags & kInsertSpaceBeforeSlash) ? QStringLiteral(" />") : QStringLiteral("/>"));
        startTagLength = static_cast<int>(markup.size());
    }
    // Taken before the line break is added: the break belongs to the parent's content, not to the
    // element.
    const int elementLength = static_cast<int>(markup.size());
    if (lineBreaks)
        markup += QStringLiteral("\r\n");

    Element added;
    added.length = elementLength;
    added.startTagLength = startTagLength;
    added.endTagLength = endTagLength;
    added.depth = parent ? m_elements[parent].depth + 1 : 0;
    const int index = static_cast<int>(m_elements.size());

    if (parent && m_elements[parent].endTagLength == 0) {
        // <p/> becomes <p>\r\n<child/>\r\n</p>.
        Element& p = m_elements[parent];
        const QString parentName = elementName(parent);
        const QString opening = lineBreaks ? QStringLiteral(">\r\n") : QStringLiteral(">");
        const QString replacement = opening + markup + QStringLiteral("</") + parentName + QStringLiteral(">");
        const int slash = p.start + p.startTagLength - 2;
        ReplaceText(slash, 2, replacement);
        // For "<p/>" at offset 0, slash is 2 and the opening is 3 characters, so the child "<c/>"
        // starts at 5. p grows by 11, from 4 to 15.
        added.start = slash + static_cast<int>(opening.size());
        const int delta = static_cast<int>(replacement.size()) - 2;
        p.startTagLength -= 1;
        p.endTagLength = static_cast<int>(parentName.size()) + 3;
        p.length += delta;
        m_elements.push_back(added);
        appendChild(parent, index);
        ShiftOffsets(parent, delta);
    } else {
        int offset = 0;
        if (reference) {
            offset = m_elements[reference].start + m_elements[reference].length;
        } else if (parent) {
            offset = m_elements[parent].start + m_elements[parent].length - m_elements[parent].endTagLength;
        } else {
            offset = static_cast<int>(m_text.size());
        }
        // Moves past the white space behind the reference, so the new element starts on the next
        // line and not at the end of the current one. When other text follows, the offset stays,
        // as that text would otherwise change sides.
        if (lineBreaks) {
            int end = offset;
            while (end < m_text.size() && isXmlWhitespace(m_text[end]))
                ++end;
            if (end == m_text.size() || m_text[end] == u'<')
                offset = end;
        }
        QString prefix;
        // Only a parent with nothing between its tags, "<p></p>", needs a break of its own before
        // the first child.
        if (lineBreaks && parent && !m_elements[parent].firstChild
            && m_elements[parent].length == m_elements[parent].startTagLength + m_elements[parent].endTagLength)
            prefix = QStringLiteral("\r\n");
        ReplaceText(offset, 0, prefix + markup);
        added.start = offset + static_cast<int>(prefix.size());
        m_elements.push_back(added);
        // With nothing current, the markup went to the end of the content, so the link must go
        // behind the last child as well.
        if (!reference && m_elements[parent].firstChild)
            reference = m_elements[m_elements[parent].firstChild].previous;
        linkAfter(parent, reference, index);
        // Needs the links just made, since it finds the later siblings and the ancestors through
        // them. The new element already has its final start and is not shifted.
        ShiftOffsets(index, static_cast<int>(prefix.size() + markup.size()));
    }
    m_parent = parent;
    m_current = index;
    m_child = 0;
    return true;
}

// Quotes are escaped only for attributes. Without kEscapeKeepReferences each "&" is escaped, so
// "&lt;" becomes "&amp;lt;" and reads back as the same text.
QString CXmlDocument::EscapeText(int flags, const QString& text)
{
    QString out;
    out.reserve(text.size() + text.size() / 10 + 7);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        switch (c.unicode()) {
        case '&':
            if ((flags & kEscapeKeepReferences) && beginsReference(text, i))
                out += c;
            else
                out += QStringLiteral("&amp;");
            break;
        case '<': out += QStringLiteral("&lt;"); break;
        case '>': out += QStringLiteral("&gt;"); break;
        case '"':
            out += (flags & kEscapeAttribute) ? QStringLiteral("&quot;") : QString(c);
            break;
        case '\'':
            out += (flags & kEscapeAttribute) ? QStringLiteral("&apos;") : QString(c);
            break;
        default: out += c; break;
        }
    }
    return out;
}

// Works in a single pass, so "&amp;lt;" becomes "&lt;" and is not resolved again. Anything that is
// no known reference stays as written.
QString CXmlDocument::UnescapeText(QStringView text, int flags)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'&') {
            qsizetype semicolon = -1;
            for (qsizetype j = i + 1; j < text.size() && j <= i + 1 + kMaxReferenceLength; ++j) {
                if (text[j] == u';') {
                    semicolon = j;
                    break;
                }
                if (text[j].unicode() > 127)
                    break;
            }
            if (semicolon > 0) {
                const uint32_t value = referenceValue(text.mid(i + 1, semicolon - i - 1));
                if (value != 0) {
                    const char32_t point = value;
                    out += QString::fromUcs4(&point, 1);
                    i = semicolon;
                    continue;
                }
            }
        }
        out += c;
    }
    // Runs after the references are resolved, so white space written as "&#32;" at the ends is
    // removed too. Collapsing also trims, and wins when both flags are set.
    if (flags & (kUnescapeTrim | kUnescapeCollapse))
        out = (flags & kUnescapeCollapse) ? out.simplified() : out.trimmed();
    return out;
}

bool CXmlDocument::MakeNodeText(QString* out, int nodeType, const QString& text)
{
    switch (nodeType) {
    case kNodeElement: *out = QStringLiteral("<") + text + QStringLiteral("/>"); return true;
    case kNodeText:
    case kNodeWhitespace: *out = EscapeText(0, text); return true;
    case kNodeCData:
        // Refuses where InsertElement would split, because the result has to be a single node.
        if (text.contains(QStringLiteral("]]>")))
            return false;
        *out = QStringLiteral("<![CDATA[") + text + QStringLiteral("]]>");
        return true;
    case kNodeProcessingInstruction: *out = QStringLiteral("<?") + text + QStringLiteral("?>"); return true;
    case kNodeComment: *out = QStringLiteral("<!--") + text + QStringLiteral("-->"); return true;
    case kNodeDocType: *out = text; return true;
    case kNodeEndTag: *out = QStringLiteral("</") + text + QStringLiteral(">"); return true;
    default: return false;
    }
}

// A find goes forward only and moves the position, so several values should be set in document
// order. One that stands before the current element is not found and is added a second time.
void XmlSetIntElement(CXmlDocument* document, const QString& name, int value)
{
    if (document->FindElement(name))
        document->SetElementText(document->currentPosition(), QString::number(value));
    else
        document->AddElement(name, QString::number(value), 0);
}

bool XmlGetBoolElement(CXmlDocument* document, const QString& name, bool* value)
{
    if (!document->FindElement(name))
        return false;
    *value = qv_xmlTextToInt(document->GetElementText(document->currentPosition())) != 0;
    return true;
}

} // namespace qv
