/*
 * Writes HTML straight to the file as the calls arrive, keeping only the names of the open
 * elements and a few layout flags. A start tag is left without its ">" so that attributes can
 * still follow; the next child, text, comment or end supplies it. The depth and the name list grow
 * and shrink together and drive indentation and end tags. Write failures gather in one flag that
 * is handed over when the file is closed.
 */
#include "foundation/QVHTMLFileWriter.h"

#include "foundation/QVMarkupText.h"
#include "foundation/QVString.h"

#include <cstdarg>
#include <cstring>

namespace qv {

QVHTMLFileWriter::QVHTMLFileWriter(QVString* path_) : path(qv_retain(path_)) {}

QVHTMLFileWriter::QVHTMLFileWriter(QVString* path_, bool writeBOM) : QVHTMLFileWriter(path_)
{
    file = qv_openMarkupFile(path, writeBOM, "QVHTMLFileWriter", &m_writeFailed);
}

QVHTMLFileWriter::~QVHTMLFileWriter()
{
    qv_log("~QVHTMLFileWriter()");
    qv_release(path);
    path = nullptr;
    if (file && file != stdout && !close())
        qv_log("QVHTMLFileWriter: writing the file failed");
    qv_log("~QVHTMLFileWriter()-end");
}

QVObject* QVHTMLFileWriter::copy() const
{
    // This constructor opens nothing, so copying can't truncate the file being written; the copy
    // also starts at depth 0 with no open elements.
    return new QVHTMLFileWriter(path);
}

const char* QVHTMLFileWriter::staticClassName() const
{
    return "QVHTMLFileWriter";
}

bool QVHTMLFileWriter::close()
{
    if (!file)
        return m_closedCleanly;
    m_closedCleanly = qv_closeMarkupFile(file, m_writeFailed, &m_closeError);
    return m_closedCleanly;
}

void QVHTMLFileWriter::put(const char* text)
{
    if (text)
        qv_writeMarkupBytes(file, text, std::strlen(text), &m_writeFailed);
}

void QVHTMLFileWriter::putEscaped(const std::string& text)
{
    qv_writeEscapedMarkup(file, text.data(), text.size(), &m_writeFailed);
}

void QVHTMLFileWriter::closePendingStartTag()
{
    if (startTagOpen) {
        put(">");
        startTagOpen = false;
    }
}

void QVHTMLFileWriter::writeIndentation()
{
    for (int32_t i = 0; i < depth; ++i)
        put(indentText);
}

void QVHTMLFileWriter::writeLineBreakAndIndentation()
{
    put(lineBreakText);
    writeIndentation();
}

void QVHTMLFileWriter::startElement(const char* name)
{
    startElementInline(name, false);
}

void QVHTMLFileWriter::startElementInline(const char* name, bool isInline)
{
    // The parent's ">" must come before the line break, and the depth grows only after the
    // indentation, so a child of one open element gets one tab.
    closePendingStartTag();
    if (!isInline)
        writeLineBreakAndIndentation();
    put("<");
    put(name);
    elementNames.emplace_back(name ? name : "");
    ++depth;
    startTagOpen = true;
    lastWasMarkup = true;
}

void QVHTMLFileWriter::endElement(bool isInline)
{
    // Taken only once selfClosing is set: an element with no content yet ends as "/>" instead of
    // getting an end tag.
    if (startTagOpen && selfClosing && !elementNames.empty()) {
        put("/>");
        elementNames.pop_back();
        --depth;
        startTagOpen = false;
        lastWasMarkup = true;
        return;
    }
    if (depth <= 0 || elementNames.empty()) {
        // More ends than starts: an end tag without a name would only damage
        // the page, so nothing is written.
        qv_log("Error, QVHTMLFileWriter: Cannot write more end elements than start elements.");
        return;
    }
    // Lowered before any indentation, so the end tag lines up with its start tag. An element
    // without content closes on the same line, as in "<p></p>".
    --depth;
    if (startTagOpen)
        closePendingStartTag();
    else if (lastWasMarkup && !isInline)
        writeLineBreakAndIndentation();
    put("</");
    put(elementNames.back().c_str());
    put(">");
    elementNames.pop_back();
    startTagOpen = false;
    lastWasMarkup = true;
}

void QVHTMLFileWriter::writeAttribute(const char* name, const char* value)
{
    if (!name || !name[0] || !value || !value[0])
        return;
    if (!startTagOpen) {
        qv_log("Error, QVHTMLFileWriter: No open start element");
        return;
    }
    put(" ");
    put(name);
    put("=\"");
    putEscaped(value);
    put("\"");
}

void QVHTMLFileWriter::writeAttributeFormat(const char* name, const char* format, ...)
{
    if (!format || !format[0])
        return;
    va_list args;
    va_start(args, format);
    // The result passes on as a C string, and one that formats to nothing writes no attribute.
    const std::string value = qv_formatMarkupText(format, args);
    va_end(args);
    writeAttribute(name, value.c_str());
}

void QVHTMLFileWriter::writeText(bool newLine, const char* text, bool raw)
{
    // Text directly after a start tag clears lastWasMarkup, which keeps the end tag on the text's
    // line.
    if (startTagOpen) {
        put(">");
        startTagOpen = false;
        lastWasMarkup = false;
    }
    if (newLine) {
        writeLineBreakAndIndentation();
        lastWasMarkup = true;
    }
    if (!text)
        return;
    if (raw)
        put(text);
    else
        qv_writeEscapedMarkup(file, text, std::strlen(text), &m_writeFailed);
}

void QVHTMLFileWriter::writeTextFormat(bool newLine, const char* format, ...)
{
    if (!format || !format[0])
        return;
    va_list args;
    va_start(args, format);
    const std::string text = qv_formatMarkupText(format, args);
    va_end(args);
    // The null text only closes the start tag and makes the line break; the formatted text
    // follows, escaped.
    writeText(newLine, nullptr, false);
    if (!text.empty())
        putEscaped(text);
}

void QVHTMLFileWriter::writeComment(const char* format, ...)
{
    if (!format || !format[0])
        return;
    // A comment is content, so attributes can't follow it; lastWasMarkup keeps its value.
    closePendingStartTag();
    writeLineBreakAndIndentation();
    va_list args;
    va_start(args, format);
    const std::string text = qv_formatMarkupText(format, args);
    va_end(args);
    put("<!--");
    qv_writeMarkupBytes(file, text.data(), text.size(), &m_writeFailed);
    put("-->");
}

void QVHTMLFileWriter::writeRaw(const char* text)
{
    put(text);
}

} // namespace qv
