// Streaming HTML writer with readable layout: every block element starts on
// a new line indented by one tab per open element, inline elements stay on
// the line, elements are never self-closed, and attribute values and text are
// escaped like the XML writer's (qv_writeEscapedMarkup).
//
//   startElement("div"); startElement("p"); writeText(false, "a<b", false);
//   endElement(false); endElement(false);
//   // "\n<div>\n\t<p>a&lt;b</p>\n</div>"
//
// Misuse (an attribute without an open start tag, more ends than starts) is
// logged and otherwise ignored. A writer whose file did not open accepts every
// call and writes nothing. A writer is used by one thread.
#pragma once

#include "foundation/QVObject.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace qv {

class QVString;

class QVHTMLFileWriter : public QVObject {
public:
    // Opens `path` for binary writing and writes EF BB BF first when
    // writeBOM is true and the file opened. The path is retained.
    QVHTMLFileWriter(QVString* path, bool writeBOM);
    ~QVHTMLFileWriter() override;
    // A writer for the same path without a file: two writers never share one.
    QVObject* copy() const override;
    const char* staticClassName() const override;

    void startElement(const char* name);
    // As startElement, but on the current line when isInline is true.
    void startElementInline(const char* name, bool isInline);
    // Ends the innermost element; its end tag goes on a new line when its
    // last content was an element and isInline is false. With no element
    // open it logs and writes nothing.
    void endElement(bool isInline);

    // Nothing for a null or empty name or value.
    void writeAttribute(const char* name, const char* value);
    void writeAttributeFormat(const char* name, const char* format, ...)
        __attribute__((format(printf, 3, 4)));
    // Text after an optional line break, escaped unless raw.
    void writeText(bool newLine, const char* text, bool raw);
    void writeTextFormat(bool newLine, const char* format, ...)
        __attribute__((format(printf, 3, 4)));
    // "<!--text-->" on a new line; the text is written as it is.
    void writeComment(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void writeRaw(const char* text);
    void writeIndentation();

    // Flushes and closes the file. False when the file never opened or any
    // write, flush or close failed (a full disk, for one), including text
    // written directly through `file`. The destructor closes a file left
    // open and can only log such a failure.
    bool close();
    // The system's error number of a failed close (ENOSPC on a full disk);
    // 0 when it succeeded or no number is known.
    int closeError() const { return m_closeError; }

    // Fields; the Word exporter also writes raw text through `file`.
    QVString* path = nullptr;
    FILE* file = nullptr;
    int32_t depth = 0;
    bool startTagOpen = false;
    bool lastWasMarkup = false;
    std::vector<std::string> elementNames; // innermost last
    const char* indentText = "\t";
    const char* lineBreakText = "\n";
    bool selfClosing = false;

private:
    explicit QVHTMLFileWriter(QVString* path);
    void put(const char* text);
    void putEscaped(const std::string& text);
    void closePendingStartTag();
    void writeLineBreakAndIndentation();

    bool m_writeFailed = false;
    bool m_closedCleanly = false;
    int m_closeError = 0;
};

} // namespace qv
