// The tokens of an XML text, as the settings document reads them: tags,
// processing instructions, comments, CDATA sections, the document type and
// text. Shared by the document parser and the declared-encoding scan.
#pragma once

#include <QString>

namespace qv {

enum class XmlTokenType {
    Text,
    Whitespace,
    StartTag,
    EmptyTag,
    EndTag,
    ProcessingInstruction,
    Comment,
    CData,
    DocType,
    // Markup that does not begin as XML allows; only its "<" is consumed.
    SyntaxError,
    // The text ends inside markup; the token runs to the end.
    Unterminated,
};

struct XmlToken {
    XmlTokenType type = XmlTokenType::Text;
    int start = 0;
    int length = 0;
    // Tags and processing instructions: the name.
    int nameStart = 0;
    int nameLength = 0;
    // SyntaxError: the event name ("first_tag_syntax", ...); Unterminated:
    // the kind of markup ("start_tag", "comment", ...).
    const char* detail = nullptr;
};

// The token that starts at pos (pos < text length).
XmlToken qv_nextXmlToken(const QString& text, int pos);

// Whether c ends an element name.
bool qv_isXmlNameEnd(QChar c);

} // namespace qv
