/*
 * Turns a sequence of calls into XML bytes on a stdio stream, remembering only what is still open.
 * Markup goes out through put, often gathered first in a small buffer, while text that needs
 * escaping goes straight to the stream through qv_writeEscapedMarkup, so gathered bytes must be
 * flushed before it. startElement and startElementNS add an entry to m_openElements and a mark to
 * scopeMarks, and the element's end takes both away. A start tag stays open until the next tag,
 * text or end tag, and attributes are accepted only in that window. Write failures collect in
 * m_writeFailed, which is passed on when the file is closed.
 */
#include "foundation/QVXMLFileWriter.h"

#include "foundation/QVMarkupText.h"
#include "foundation/QVString.h"
#include "platform/QVMessageSink.h"

#include <algorithm>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <string_view>

#include <cerrno>

namespace qv {
namespace {

constexpr const char* kXMLNamespaceURI = "http://www.w3.org/XML/1998/namespace";
constexpr const char* kXMLNSNamespaceURI = "http://www.w3.org/2000/xmlns/";
constexpr size_t kCopyChunkSize = 4096;

// Does not return, so requiredPrefix can use its index after the call without another check.
[[noreturn]] void failUnknownNamespace(const char* uri)
{
    qv_showMessage(std::string("QVXMLFileWriter: Assertion `!\"Unknown namespace URI\"' failed (") +
                       (uri ? uri : "(null)") + ").",
                   QVMessageKind::Note);
    std::abort();
}

// Created once, on first use, and kept for the life of the process; initialisation of a
// function-local static is safe across threads.
locale_t cLocale()
{
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return locale;
}

// A formatted value as qv_formatMarkupText makes it (C locale, never cut),
// formatted once into `buffer` when it fits there: attribute values are
// short numbers, and measuring each first doubled the formatting work.
class FormattedValue {
public:
    // A va_list can be walked only once, so a copy is taken in case a second pass is needed. Up to
    // 127 characters fit m_buffer with the terminator; a text of 200 is cut there, then formatted
    // again at full length into m_long. An empty result or a formatting error leaves m_text empty.
    FormattedValue(const char* format, va_list args)
    {
        // uselocale affects this thread alone, so the decimal point is a full stop whatever locale
        // the program uses and other threads are not disturbed. The previous locale has to be put
        // back before returning.
        const locale_t previous = uselocale(cLocale());
        va_list again;
        va_copy(again, args);
        const int needed = std::vsnprintf(m_buffer, sizeof m_buffer, format, args);
        if (needed > 0 && static_cast<size_t>(needed) < sizeof m_buffer) {
            m_text = std::string_view(m_buffer, static_cast<size_t>(needed));
        } else if (needed > 0) {
            m_long.resize(static_cast<size_t>(needed));
            // The extra byte is for the terminator, which lands on the string's own closing null.
            std::vsnprintf(m_long.data(), m_long.size() + 1, format, again);
            m_text = m_long;
        }
        va_end(again);
        uselocale(previous);
    }
    // m_text can point into this object's own m_buffer, so a copied view would still refer to the
    // original object.
    FormattedValue(const FormattedValue&) = delete;
    FormattedValue& operator=(const FormattedValue&) = delete;
    const char* c_str() const { return m_text.empty() ? "" : m_text.data(); }
    std::string_view text() const { return m_text; }

private:
    char m_buffer[128];
    std::string m_long;
    std::string_view m_text;
};

// The pieces of one tag or attribute gathered and written at once, in the
// order given (so the bytes are those of writing them one by one).
template <class Write>
class Gathered {
public:
    explicit Gathered(Write write) : m_write(write) {}
    // Whatever is still gathered goes out when the object leaves scope, so a direct write to the
    // file belongs after that point or after an explicit flush.
    ~Gathered() { flush(); }
    Gathered(const Gathered&) = delete;
    Gathered& operator=(const Gathered&) = delete;
    void add(const char* bytes, size_t length)
    {
        // A piece is never split. With 250 bytes held, adding 10 writes the 250 first and starts
        // the buffer again with the 10; a piece over 256 bytes is written directly after the
        // flush, which keeps the order.
        if (m_used + length > sizeof m_bytes) {
            flush();
            if (length > sizeof m_bytes) {
                m_write(bytes, length);
                return;
            }
        }
        std::memcpy(m_bytes + m_used, bytes, length);
        m_used += length;
    }
    void add(const std::string& text) { add(text.data(), text.size()); }
    void addText(const char* text)
    {
        if (text)
            add(text, std::strlen(text));
    }
    void flush()
    {
        if (m_used > 0)
            m_write(m_bytes, m_used);
        m_used = 0;
    }

private:
    Write m_write;
    char m_bytes[256];
    size_t m_used = 0;
};

// "prefix:name", or the bare name for the default namespace.
template <typename Write>
void addQualifiedName(Gathered<Write>& out, const std::string* prefix, const char* name)
{
    if (prefix) {
        out.add(*prefix);
        out.add(":", 1);
    }
    out.addText(name);
}

// Whether qv_writeEscapedMarkup writes the text unchanged: printable ASCII
// other than the escaped " & < >, and tabs and line ends.
bool isPlainMarkup(const char* text, size_t length)
{
    for (size_t i = 0; i < length; ++i) {
        // Where char is signed, the bytes of UTF-8 sequences are negative and the 0x80 test would
        // never match without this cast.
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80 || c == '"' || c == '&' || c == '<' || c == '>' ||
            (c < 0x20 && c != '\t' && c != '\n' && c != '\r'))
            return false;
    }
    return true;
}

} // namespace

// Sets up the namespace tables and opens no file, which is what copy needs. The three namespace
// vectors run in parallel by index, and the first mark of 2 keeps the reserved entries out of
// reach of popNamespaceScope.
QVXMLFileWriter::QVXMLFileWriter(QVString* path_) : path(qv_retain(path_))
{
    namespaceURIs = {kXMLNamespaceURI, kXMLNSNamespaceURI};
    namespacePrefixes = {"xml", "xmlns"};
    declarationWritten = {false, false};
    scopeMarks = {2};
}

QVXMLFileWriter::QVXMLFileWriter(QVString* path_, bool writeBOM) : QVXMLFileWriter(path_)
{
    // The delegated constructor has already retained path. errno is read straight after the open,
    // before another library call can overwrite it.
    file = qv_openMarkupFile(path, writeBOM, "QVXMLFileWriter", &m_writeFailed);
    if (!file)
        m_closeError = errno; // why it could not be made, for the caller
}

QVXMLFileWriter::~QVXMLFileWriter()
{
    qv_log("~QVXMLFileWriter()");
    qv_release(path);
    path = nullptr;
    if (file && file != stdout) {
        if (!qv_closeMarkupFile(file, m_writeFailed))
            qv_log("QVXMLFileWriter: writing the file failed");
    }
    qv_log("~QVXMLFileWriter()-end");
}

QVObject* QVXMLFileWriter::copy() const
{
    return new QVXMLFileWriter(path);
}

const char* QVXMLFileWriter::staticClassName() const
{
    return "QVXMLFileWriter";
}

void QVXMLFileWriter::put(const char* bytes, size_t length)
{
    // A writer and its file belong to one thread: no stream lock per piece.
    if (!file || !bytes || length == 0)
        return;
    // This method never lowers the flag again, so one short write marks the document as failed
    // even when later writes succeed.
    if (fwrite_unlocked(bytes, 1, length, file) != length)
        m_writeFailed = true;
}

void QVXMLFileWriter::put(const char* text)
{
    if (text)
        put(text, std::strlen(text));
}

void QVXMLFileWriter::closePendingStartTag()
{
    if (startTagOpen) {
        put(">", 1);
        startTagOpen = false;
    }
}

void QVXMLFileWriter::writeLineBreakAndIndentation()
{
    if (lineBreakText && lineBreakText[0])
        put(lineBreakText);
    writeIndentation();
}

void QVXMLFileWriter::writeIndentation()
{
    if (!indentText || !indentText[0])
        return;
    for (int32_t i = 0; i < depth; ++i)
        put(indentText);
}

void QVXMLFileWriter::startDocument(const char* encoding, const char* version,
                                    const char* standalone)
{
    put("<?xml version=\"");
    put(version ? version : "1.0");
    put("\"");
    if (encoding) {
        put(" encoding=\"");
        put(encoding);
        put("\"");
    }
    if (standalone) {
        put(" standalone=\"");
        put(standalone);
        put("\"");
    }
    put(" ?>");
}

bool QVXMLFileWriter::endDocument()
{
    // endElement does nothing once m_openCount is zero, so testing depth alone could loop forever
    // if that public field were out of step.
    while (depth > 0 && m_openCount > 0)
        endElement();
    if (!file)
        return m_closedCleanly; // never opened, or already closed
    m_closedCleanly = qv_closeMarkupFile(file, m_writeFailed, &m_closeError);
    if (!m_closedCleanly)
        qv_log("QVXMLFileWriter: writing '%s' failed", path && path->bytes ? path->bytes : "");
    return m_closedCleanly;
}

// --- Namespaces -------------------------------------------------------------

int QVXMLFileWriter::findNamespace(const char* uri) const
{
    if (!uri)
        return -1;
    // Callers pass the same few URIs again and again.
    if (uri == m_lastURI && std::strcmp(namespaceURIs[static_cast<size_t>(m_lastIndex)].c_str(), uri) == 0)
        return m_lastIndex;
    // Lengths first: the URIs share long beginnings.
    const std::string_view wanted(uri);
    // Searching from the newest entry makes a URI that an inner element declares again resolve to
    // the inner prefix.
    for (size_t i = namespaceURIs.size(); i-- > 0;) {
        if (namespaceURIs[i].size() == wanted.size() && std::string_view(namespaceURIs[i]) == wanted) {
            // Only the address is remembered, and the same buffer may later hold another URI, as
            // the reused strings of m_openElements can. That is why the shortcut above also
            // compares the text before it uses the index.
            m_lastURI = uri;
            m_lastIndex = static_cast<int>(i);
            return m_lastIndex;
        }
    }
    return -1;
}

// Has to run whenever namespaceURIs grows or shrinks: a new entry may hide the cached one, and a
// removed entry would leave the index past the end.
void QVXMLFileWriter::forgetLastNamespace()
{
    m_lastURI = nullptr;
    m_lastIndex = -1;
}

// The reference points into namespacePrefixes and lasts until that vector next changes. The string
// is empty for a default namespace, which openTag then writes without a colon.
const std::string& QVXMLFileWriter::requiredPrefix(const char* uri) const
{
    const int index = findNamespace(uri);
    if (index < 0)
        failUnknownNamespace(uri);
    return namespacePrefixes[static_cast<size_t>(index)];
}

const std::string* QVXMLFileWriter::prefixFor(const char* uri) const
{
    const int index = findNamespace(uri);
    if (index < 0 || namespacePrefixes[static_cast<size_t>(index)].empty())
        return nullptr;
    return &namespacePrefixes[static_cast<size_t>(index)];
}

void QVXMLFileWriter::writePrefixFor(const char* uri)
{
    if (const std::string* prefix = prefixFor(uri)) {
        put(prefix->data(), prefix->size());
        put(":", 1);
    }
}

// Only records the pair; nothing is written until the next start tag. Null arguments become empty
// strings, and an empty prefix makes this the default namespace. Several declarations before one
// tag appear in call order.
void QVXMLFileWriter::declareNamespace(const char* prefix, const char* uri)
{
    namespaceURIs.emplace_back(uri ? uri : "");
    namespacePrefixes.emplace_back(prefix ? prefix : "");
    declarationWritten.push_back(false);
    forgetLastNamespace();
}

void QVXMLFileWriter::writePendingNamespaceDeclarations()
{
    if (!startTagOpen)
        return;
    // Entries below the innermost mark belong to enclosing elements. With marks {2}, declaring one
    // namespace puts it at index 2, and the next start tag writes just that one. The written flag
    // keeps a second call on the same tag from repeating an attribute, which XML forbids.
    for (size_t i = static_cast<size_t>(scopeMarks.back()); i < namespaceURIs.size(); ++i) {
        if (declarationWritten[i])
            continue;
        writeNamespaceDeclaration(namespacePrefixes[i].c_str(), namespaceURIs[i].c_str());
        declarationWritten[i] = true;
    }
}

void QVXMLFileWriter::pushNamespaceScope()
{
    const int32_t declared = static_cast<int32_t>(namespaceURIs.size());
    scopeMarks.push_back(declared);
}

void QVXMLFileWriter::popNamespaceScope()
{
    if (scopeMarks.size() < 2)
        return; // the first scope holds the reserved namespaces
    // An element's own declarations were made before its mark was pushed, so they lie between the
    // mark below and its own. With marks {2, 3} the element declared entry 2, and popping cuts the
    // vectors back to two entries. Equal marks mean that it declared nothing.
    const int32_t mark = scopeMarks.back();
    const int32_t below = scopeMarks[scopeMarks.size() - 2];
    if (mark > below) {
        const size_t keep = static_cast<size_t>(below);
        if (namespaceURIs.size() > keep) {
            forgetLastNamespace();
            namespaceURIs.resize(keep);
            namespacePrefixes.resize(keep);
            declarationWritten.resize(keep);
        }
    }
    scopeMarks.pop_back();
}

// --- Elements ---------------------------------------------------------------

// Starts a tag on its own line: "<", the namespace prefix of uri (none for
// a null uri or the default namespace) and the name.
void QVXMLFileWriter::openTag(const char* uri, const char* name)
{
    // The gathered bytes go out when this method returns, so callers can then write attributes or
    // "/>" directly with put.
    Gathered out([this](const char* bytes, size_t length) { put(bytes, length); });
    if (startTagOpen) {
        out.add(">", 1);
        startTagOpen = false;
    }
    out.addText(lineBreakText);
    // depth does not count the new element yet, so the tag is indented to the level of its
    // parent's content.
    if (indentText && indentText[0])
        for (int32_t i = 0; i < depth; ++i)
            out.addText(indentText);
    out.add("<", 1);
    if (uri) {
        const std::string& prefix = requiredPrefix(uri);
        if (!prefix.empty()) {
            out.add(prefix);
            out.add(":", 1);
        }
    }
    out.addText(name);
}

void QVXMLFileWriter::startElementWithPrefix(const char* uri, const char* name)
{
    // The order matters. openTag clears startTagOpen while closing the parent's tag, so the flag
    // is set afterwards; the pending declarations are written only while it is set; and the new
    // scope begins last, so that declarations made before this call end with this element.
    openTag(uri, name);
    if (m_openCount == m_openElements.size())
        m_openElements.emplace_back();
    OpenElement& element = m_openElements[m_openCount++];
    element.name.assign(name ? name : "");
    element.uri.assign(uri ? uri : "");
    ++depth;
    startTagOpen = true;
    lastWasMarkup = true;
    writePendingNamespaceDeclarations();
    pushNamespaceScope();
}

void QVXMLFileWriter::startElement(const char* name)
{
    startElementWithPrefix(nullptr, name);
}

void QVXMLFileWriter::startElementNS(const char* uri, const char* name)
{
    startElementWithPrefix(uri, name);
}

void QVXMLFileWriter::dropInnermostElement()
{
    // Each element start pushed one scope and one entry, so both go together; removing just one
    // would tie later end tags to the wrong namespaces.
    popNamespaceScope();
    if (m_openCount > 0)
        --m_openCount;
}

void QVXMLFileWriter::endElement()
{
    if (m_openCount == 0)
        return; // nothing open: nothing to end
    // Nothing has closed the start tag, so the element is empty and "/>" ends it. With selfClosing
    // off, it goes on to get a full end tag.
    if (startTagOpen && selfClosing) {
        put("/>", 2);
        startTagOpen = false;
        dropInnermostElement();
        --depth;
        lastWasMarkup = true;
        return;
    }
    // The entry's strings stay as they are until the next start tag.
    const OpenElement& innermost = m_openElements[m_openCount - 1];
    // An element with a namespace needs its prefix again. endElementNS lowers depth itself, so
    // depth must still be untouched here.
    if (!innermost.uri.empty()) {
        endElementNS(innermost.uri.c_str(), innermost.name.c_str());
        return;
    }
    // Lowered first so that the end tag is indented like its start tag. After text, lastWasMarkup
    // is false and no line break is added, since whitespace there would become part of the
    // content.
    --depth;
    if (startTagOpen)
        closePendingStartTag();
    else if (lastWasMarkup)
        writeLineBreakAndIndentation();
    put("</", 2);
    put(innermost.name.data(), innermost.name.size());
    put(">", 1);
    dropInnermostElement();
    startTagOpen = false;
    lastWasMarkup = true;
}

// The URI and name are not compared with the innermost element, and one element is popped whatever
// they say, so the caller has to pass those of the matching start tag.
void QVXMLFileWriter::endElementNS(const char* uri, const char* name)
{
    if (m_openCount == 0)
        return;
    --depth;
    {
        Gathered out([this](const char* bytes, size_t length) { put(bytes, length); });
        if (startTagOpen) {
            out.add(">", 1);
            startTagOpen = false;
        } else if (lastWasMarkup) {
            out.addText(lineBreakText);
            if (indentText && indentText[0])
                for (int32_t i = 0; i < depth; ++i)
                    out.addText(indentText);
        }
        out.add("</", 2);
        // The prefix is looked up while the element's own declarations are still in scope;
        // dropping the element first could remove the namespace that its tag uses.
        addQualifiedName(out, prefixFor(uri), name);
        out.add(">", 1);
    }
    dropInnermostElement();
    startTagOpen = false;
    lastWasMarkup = true;
}

// Adds no open element and leaves no tag open, so there is nothing to end afterwards, and
// attribute calls that follow are ignored.
void QVXMLFileWriter::writeEmptyElementNS(const char* uri, const char* name)
{
    openTag(uri, name);
    put("/>", 2);
    startTagOpen = false;
    lastWasMarkup = true;
}

// --- Attributes -------------------------------------------------------------

void QVXMLFileWriter::writeAttribute(const char* name, const char* value)
{
    if (!startTagOpen)
        return;
    put(" ", 1);
    // Only the value is escaped; the name goes out as given and must already be a valid XML name.
    put(name);
    put("=\"", 2);
    if (value)
        qv_writeEscapedMarkup(file, value, std::strlen(value), &m_writeFailed);
    put("\"", 1);
}

void QVXMLFileWriter::writeAttributeNS(const char* uri, const char* name, const char* value)
{
    if (!startTagOpen)
        return;
    Gathered out([this](const char* bytes, size_t length) { put(bytes, length); });
    out.add(" ", 1);
    addQualifiedName(out, prefixFor(uri), name);
    out.add("=\"", 2);
    if (value) {
        const size_t length = std::strlen(value);
        if (isPlainMarkup(value, length)) {
            out.add(value, length);
        } else {
            // qv_writeEscapedMarkup writes to the file itself, so the attribute name and opening
            // quote have to leave the buffer first, or the value would come ahead of them. A value
            // such as "a&b" takes this path, "12.5" the buffered one.
            out.flush();
            qv_writeEscapedMarkup(file, value, length, &m_writeFailed);
        }
    }
    out.add("\"", 1);
}

void QVXMLFileWriter::writeAttributeFormat(const char* name, const char* format, ...)
{
    if (!format || !format[0])
        return;
    va_list args;
    va_start(args, format);
    const FormattedValue value(format, args);
    va_end(args);
    writeAttribute(name, value.c_str());
}

void QVXMLFileWriter::writeAttributeNSFormat(const char* uri, const char* name,
                                             const char* format, ...)
{
    if (!format || !format[0])
        return;
    va_list args;
    va_start(args, format);
    const FormattedValue value(format, args);
    va_end(args);
    writeAttributeNS(uri, name, value.c_str());
}

size_t QVXMLFileWriter::formatWholeNumber(double value, char* out, size_t size)
{
    if (!out || size == 0)
        return 0;
    // Below 2^53 every double rounds exactly: halves to even, as printf does
    // in the default rounding mode; larger and non-finite values take printf.
    constexpr size_t kExactDigitsBytes = 18; // 2^53 has 16 digits; a sign and the end
    if (size >= kExactDigitsBytes && std::isfinite(value) && std::fabs(value) < 9007199254740992.0) {
        // Follows the current rounding mode; in the default one 20.5 gives 20 and 21.5 gives 22.
        const double whole = std::nearbyint(value);
        char* end = out;
        // The sign is taken from the rounded double because the integer conversion loses it: -0.25
        // rounds to negative zero and comes out as "-0".
        if (std::signbit(whole))
            *end++ = '-';
        end = std::to_chars(end, out + size - 1, static_cast<uint64_t>(std::fabs(whole))).ptr;
        *end = '\0';
        return static_cast<size_t>(end - out);
    }
    // snprintf returns the length of the uncut text, so the result is limited to what fits: 12345
    // with a size of 4 leaves "123" and returns 3.
    const int length = std::snprintf(out, size, "%0.0f", value);
    return length < 0 ? 0 : std::min(static_cast<size_t>(length), size - 1);
}

void QVXMLFileWriter::writeAttributeNSWholeNumber(const char* uri, const char* name, double value)
{
    if (!startTagOpen)
        return;
    char text[kWholeNumberBytes];
    formatWholeNumber(value, text, sizeof text);
    writeAttributeNS(uri, name, text);
}

void QVXMLFileWriter::writeAttributeWholeNumber(const char* name, double value)
{
    if (!startTagOpen)
        return;
    char text[kWholeNumberBytes];
    formatWholeNumber(value, text, sizeof text);
    writeAttribute(name, text);
}

// An empty or null prefix writes xmlns="uri", the default namespace; the prefix w writes
// xmlns:w="uri".
void QVXMLFileWriter::writeNamespaceDeclaration(const char* prefix, const char* uri)
{
    put(" xmlns", 6);
    if (prefix && prefix[0]) {
        put(":", 1);
        put(prefix);
    }
    put("=\"", 2);
    if (uri)
        qv_writeEscapedMarkup(file, uri, std::strlen(uri), &m_writeFailed);
    put("\"", 1);
}

// --- Text -------------------------------------------------------------------

void QVXMLFileWriter::writeTextElement(const char* name, const char* text)
{
    startElement(name);
    // This clears lastWasMarkup, so the end tag follows the text directly even when line breaks
    // are set.
    writeCharacters(text);
    endElement();
}

void QVXMLFileWriter::writeTextElementNS(const char* uri, const char* name, const char* text)
{
    startElementNS(uri, name);
    writeCharacters(text);
    endElementNS(uri, name);
}

void QVXMLFileWriter::writeCharacters(const char* text)
{
    closePendingStartTag();
    if (text)
        qv_writeEscapedMarkup(file, text, std::strlen(text), &m_writeFailed);
    lastWasMarkup = false;
}

void QVXMLFileWriter::writeCharactersFormat(const char* format, ...)
{
    // Returns before the pending start tag is closed, so after a null or empty format the element
    // can still take attributes.
    if (!format || !format[0])
        return;
    closePendingStartTag();
    va_list args;
    va_start(args, format);
    const FormattedValue text(format, args);
    va_end(args);
    qv_writeEscapedMarkup(file, text.c_str(), text.text().size(), &m_writeFailed);
    lastWasMarkup = false;
}

void QVXMLFileWriter::writeContentsOfFile(FILE* source)
{
    if (!file || !source)
        return;
    char buffer[kCopyChunkSize];
    for (;;) {
        const size_t read = std::fread(buffer, 1, sizeof buffer, source);
        if (read == 0)
            break;
        // A short write raises the flag that is handed to the close, so endDocument can report the
        // failure although this method returns nothing.
        if (std::fwrite(buffer, 1, read, file) != read) {
            m_writeFailed = true;
            break;
        }
    }
}

// Unlike writeCharacters, neither closes a pending start tag nor clears lastWasMarkup, so the
// caller has to be at a point where text may stand. The explicit length allows part of a longer
// string; zero or a negative length writes nothing.
void QVXMLFileWriter::writeEscaped(const char* text, int length)
{
    if (length > 0)
        qv_writeEscapedMarkup(file, text, static_cast<size_t>(length), &m_writeFailed);
}

} // namespace qv
