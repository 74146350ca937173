// Streaming XML writer: UTF-8 straight to a file as start tags, attributes,
// text and end tags are issued, with no tree in memory. Every Office package
// part is written with it, so its bytes are a contract:
//  - no line breaks and no indentation between markup;
//  - a start tag is closed lazily, so an element without content ends as
//    "/>" (endElement) — endElementNS always writes a separate end tag;
//  - namespaces are declared by prefix and URI before the element that needs
//    them; the xmlns attributes go on the next start tag, before any
//    attribute, and the declarations end with that element;
//  - attribute values and text are escaped (qv_writeEscapedMarkup), so no
//    byte sequence that an XML parser rejects reaches the file.
//
//   writer->startDocument("UTF-8", "1.0", "yes");
//   writer->declareNamespace("w", W);
//   writer->startElementNS(W, "document");
//   writer->startElementNS(W, "body");
//   writer->endElement();
//   writer->endElementNS(W, "document");
//   bool written = writer->endDocument();
//   // <?xml version="1.0" encoding="UTF-8" standalone="yes" ?>
//   // <w:document xmlns:w="W"><w:body/></w:document>
//
// A writer whose file did not open accepts every call and writes nothing;
// endDocument then returns false. A writer is used by one thread.
#pragma once

#include "foundation/QVObject.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace qv {

class QVString;

class QVXMLFileWriter : public QVObject {
public:
    // Opens `path` for binary writing (an existing file is truncated) and
    // writes EF BB BF first when writeBOM is true. The path is retained.
    QVXMLFileWriter(QVString* path, bool writeBOM);
    // Closes the file (standard output stays open); open elements are not
    // ended. A write error that endDocument didn't report is logged.
    ~QVXMLFileWriter() override;
    // A writer for the same path without a file: two writers never share one.
    QVObject* copy() const override;
    const char* staticClassName() const override;

    // '<?xml version="1.0" encoding="UTF-8" standalone="yes" ?>' for
    // ("UTF-8", "1.0", "yes"); a null version writes "1.0", a null encoding
    // or standalone leaves that pseudo-attribute out. No line break follows.
    void startDocument(const char* encoding, const char* version, const char* standalone);
    // Ends every open element, flushes and closes the file. Returns true when
    // every byte reached the file (including bytes written directly through
    // `file`); false when the file never opened or a write, flush or close
    // failed (a full disk, for one).
    bool endDocument();
    // The system's error number of a failed endDocument (ENOSPC on a full disk);
    // 0 when it succeeded or no number is known.
    int closeError() const { return m_closeError; }

    // Namespaces. A declaration is written on the next start tag and ends
    // with that element.
    void declareNamespace(const char* prefix, const char* uri);
    void pushNamespaceScope();
    void writePendingNamespaceDeclarations();
    void popNamespaceScope();

    // Elements. A uri passed to startElementNS or writeEmptyElementNS must be
    // declared and in scope: anything else is a programming error that stops
    // the program. endElement with no open element writes nothing.
    void startElement(const char* name);
    void startElementNS(const char* uri, const char* name);
    void endElement();
    void endElementNS(const char* uri, const char* name);
    void writeEmptyElementNS(const char* uri, const char* name);
    // A whole element holding only text: <name>text</name>.
    void writeTextElement(const char* name, const char* text);
    void writeTextElementNS(const char* uri, const char* name, const char* text);

    // Attributes: written only while a start tag is open, otherwise ignored.
    // The formatted forms write nothing for a null or empty format; the value
    // is formatted in the C locale and never cut.
    void writeAttribute(const char* name, const char* value);
    void writeAttributeNS(const char* uri, const char* name, const char* value);
    void writeAttributeFormat(const char* name, const char* format, ...)
        __attribute__((format(printf, 3, 4)));
    void writeAttributeNSFormat(const char* uri, const char* name, const char* format, ...)
        __attribute__((format(printf, 4, 5)));
    // The value rounded to a whole number, byte for byte what the format
    // "%0.0f" makes of it ("21" for 20.5, "-0" for -0.25, "nan", "inf").
    void writeAttributeNSWholeNumber(const char* uri, const char* name, double value);
    void writeAttributeWholeNumber(const char* name, double value);
    // The same text in out (size bytes, cut to fit); its length.
    // kWholeNumberBytes hold the text of any double (309 digits and a sign).
    static constexpr size_t kWholeNumberBytes = 320;
    static size_t formatWholeNumber(double value, char* out, size_t size);
    void writeNamespaceDeclaration(const char* prefix, const char* uri);

    // Text. Even an empty or null text closes a pending start tag, so the
    // element ends with an end tag rather than "/>".
    void writeCharacters(const char* text);
    void writeCharactersFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Appends the rest of `source` unchanged (4,096-byte chunks; stops at a
    // short write). Closes no pending start tag and changes no state.
    void writeContentsOfFile(FILE* source);
    void writeEscaped(const char* text, int length);
    void writeIndentation();

    // Fields. `file` and `startTagOpen` are also used directly by the Word
    // exporter, which writes ">" through `file` and clears `startTagOpen`
    // before it appends per-page files with writeContentsOfFile.
    QVString* path = nullptr;
    FILE* file = nullptr;
    int32_t depth = 0;
    bool startTagOpen = false;
    bool lastWasMarkup = false;
    // Declared namespaces, in declaration order, with their prefixes and
    // whether their xmlns attribute has been written; the first two are the
    // reserved xml and xmlns namespaces, which lie below the first scope mark
    // and are never written. A URI's prefix is that of its newest declaration.
    std::vector<std::string> namespaceURIs;
    std::vector<std::string> namespacePrefixes;
    std::vector<bool> declarationWritten;
    // One mark per namespace scope: the number of declared URIs when it began.
    std::vector<int32_t> scopeMarks;
    const char* indentText = "";
    const char* lineBreakText = "";
    bool selfClosing = true;

private:
    // An open element's name and namespace URI (empty without a namespace).
    struct OpenElement {
        std::string name;
        std::string uri;
    };

    explicit QVXMLFileWriter(QVString* path);
    void put(const char* bytes, size_t length);
    void put(const char* text);
    void closePendingStartTag();
    void writeLineBreakAndIndentation();
    // Index in namespaceURIs of the newest declaration of uri, or -1.
    int findNamespace(const char* uri) const;
    void forgetLastNamespace();
    // The prefix of a uri that must be declared (stops the program if not).
    const std::string& requiredPrefix(const char* uri) const;
    void openTag(const char* uri, const char* name);
    void writePrefixFor(const char* uri);
    // The prefix declared for uri; null for an unknown URI or the default
    // namespace.
    const std::string* prefixFor(const char* uri) const;
    void startElementWithPrefix(const char* uri, const char* name);
    void dropInnermostElement();

    // The open elements, innermost last, are the first m_openCount entries;
    // the entries above keep their strings' storage for the next elements.
    std::vector<OpenElement> m_openElements;
    size_t m_openCount = 0;
    // The last URI findNamespace found and its index, until the declared
    // namespaces change.
    mutable const char* m_lastURI = nullptr;
    mutable int m_lastIndex = -1;
    bool m_writeFailed = false;
    bool m_closedCleanly = false;
    int m_closeError = 0;
};

} // namespace qv
