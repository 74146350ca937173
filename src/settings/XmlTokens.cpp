/*
 * Cuts XML text into tokens without keeping state between calls: the character at pos and up to
 * three after it decide the kind of markup, and the start plus length of the result is where the
 * next call can begin. Broken markup does not stop the scan, because it comes back as a
 * SyntaxError or Unterminated token. Whether start and end tags match is not checked here.
 */
#include "settings/XmlTokens.h"

namespace qv {

namespace {

bool isXmlWhitespace(QChar c)
{
    return c == u'\t' || c == u'\n' || c == u'\r' || c == u' ';
}

// Every unit from '{' up passes, which lets non-ASCII letters and surrogates through without a
// table; digits, '-' and '.' do not pass.
bool isNameStart(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u == ':' || u == '_' || u >= '{';
}

XmlToken make(XmlTokenType type, int start, int end)
{
    XmlToken token;
    token.type = type;
    token.start = start;
    token.length = end - start;
    return token;
}

// The token keeps the kind pointer itself, so kind must outlive it, as a string literal does.
XmlToken unterminated(const QString& text, int start, const char* kind)
{
    XmlToken token = make(XmlTokenType::Unterminated, start, static_cast<int>(text.size()));
    token.detail = kind;
    return token;
}

// One character long, so scanning can resume right behind it: "<1>" gives this token for "<", then
// "1>" as text.
XmlToken syntaxError(int start, const char* event)
{
    XmlToken token = make(XmlTokenType::SyntaxError, start, start + 1);
    token.detail = event;
    return token;
}

// The token that ends with the first `close` at or after from.
XmlToken upTo(const QString& text, int start, int from, const QString& close, XmlTokenType type,
              const char* kind)
{
    const qsizetype end = text.indexOf(close, from);
    if (end < 0)
        return unterminated(text, start, kind);
    return make(type, start, static_cast<int>(end + close.size()));
}

void setName(const QString& text, int nameStart, XmlToken* token)
{
    int end = nameStart;
    // The token's end bounds the name, so a tag cut off by the end of the text is not read past
    // it; "</>" gives a name of length 0.
    const int limit = token->start + token->length;
    while (end < limit && !qv_isXmlNameEnd(text[end]))
        ++end;
    token->nameStart = nameStart;
    token->nameLength = end - nameStart;
}

} // namespace

bool qv_isXmlNameEnd(QChar c)
{
    switch (c.unicode()) {
    case '\t': case '\n': case '\r': case ' ': case '!': case '"': case '\'': case '/':
    case ';': case '<': case '=': case '>': case '?': case '\\':
        return true;
    default:
        return false;
    }
}

XmlToken qv_nextXmlToken(const QString& text, int pos)
{
    const int size = static_cast<int>(text.size());
    if (text[pos] != u'<') {
        qsizetype next = text.indexOf(u'<', pos);
        const int end = next < 0 ? size : static_cast<int>(next);
        bool blank = true;
        for (int i = pos; i < end && blank; ++i)
            blank = isXmlWhitespace(text[i]);
        return make(blank ? XmlTokenType::Whitespace : XmlTokenType::Text, pos, end);
    }
    // A null character stands in for one beyond the end. It matches no mark and starts no name, so
    // a lone "<" at the end becomes a syntax error.
    const QChar second = pos + 1 < size ? text[pos + 1] : QChar();
    if (second == u'/') {
        XmlToken token = upTo(text, pos, pos + 2, QStringLiteral(">"), XmlTokenType::EndTag, "end_tag");
        setName(text, pos + 2, &token);
        return token;
    }
    if (second == u'?') {
        XmlToken token = upTo(text, pos, pos + 2, QStringLiteral("?>"),
                              XmlTokenType::ProcessingInstruction, "processing_instruction");
        setName(text, pos + 2, &token);
        return token;
    }
    if (second == u'!') {
        const QChar third = pos + 2 < size ? text[pos + 2] : QChar();
        const QChar fourth = pos + 3 < size ? text[pos + 3] : QChar();
        if (third == u'-') {
            if (fourth != u'-')
                return syntaxError(pos, "comment_tag_syntax");
            // The search begins behind "<!--", so the opening dashes cannot also close the
            // comment: "<!-->" is still open.
            return upTo(text, pos, pos + 4, QStringLiteral("-->"), XmlTokenType::Comment, "comment");
        }
        if (third == u'[') {
            if (fourth != u'C')
                return syntaxError(pos, "cdata_section_syntax");
            return upTo(text, pos, pos + 3, QStringLiteral("]]>"), XmlTokenType::CData, "cdata_section");
        }
        if (third == u'D') {
            // The internal subset in brackets is skipped as a whole.
            for (int i = pos + 2; i < size; ++i) {
                // Declarations inside the brackets contain ">" themselves; jumping to the "]"
                // keeps them from ending the token early.
                if (text[i] == u'[') {
                    const qsizetype close = text.indexOf(u']', i);
                    if (close < 0)
                        break;
                    i = static_cast<int>(close);
                } else if (text[i] == u'>') {
                    return make(XmlTokenType::DocType, pos, i + 1);
                }
            }
            return unterminated(text, pos, "document_type");
        }
        return syntaxError(pos, "exclamation_tag_syntax");
    }
    if (!isNameStart(second))
        return syntaxError(pos, "first_tag_syntax");
    // A start tag; quoted attribute values may hold ">".
    QChar quote;
    // A null quote means the scan is outside a value. Only the same quote character closes one, so
    // in <a b="x>y"> the last ">" ends the tag.
    for (int i = pos + 1; i < size; ++i) {
        const QChar c = text[i];
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == u'"' || c == u'\'') {
            quote = c;
        } else if (c == u'>') {
            // The second character is a name start, so text[i - 1] is never the opening "<".
            XmlToken token = make(text[i - 1] == u'/' ? XmlTokenType::EmptyTag : XmlTokenType::StartTag, pos, i + 1);
            setName(text, pos + 1, &token);
            return token;
        }
    }
    return unterminated(text, pos, "start_tag");
}

} // namespace qv
