// The settings XML document: the whole document as one UTF-16 text with an
// index of its elements beside it. Edits splice the text and move the offsets
// of every element behind the edit, so the text is always the exact document
// to write. Parsing is tolerant: what can be indexed is indexed, and what was
// wrong is recorded as small XML events in the result text.
//
// One document per load or save; not shared between threads.
#pragma once

#include <QString>

#include <cstdint>
#include <vector>

namespace qv {

class CXmlDocument {
public:
    // Document flags.
    static constexpr int kFlagUTF16LE = 0x1;
    static constexpr int kFlagUTF8BOM = 0x4;
    static constexpr int kFlagIgnoreCase = 0x8;
    static constexpr int kFlagUTF16BE = 0x80;
    static constexpr int kByteOrderMarkFlags = kFlagUTF16LE | kFlagUTF8BOM | kFlagUTF16BE;

    // Flags of InsertElement and AddElement.
    static constexpr int kInsertCData = 0x1;
    static constexpr int kInsertNoLineBreaks = 0x2;
    static constexpr int kInsertSpaceBeforeSlash = 0x4;
    static constexpr int kInsertAsLastChild = 0x4000;

    // Flags of EscapeText and UnescapeText.
    static constexpr int kEscapeKeepReferences = 0x8;
    static constexpr int kEscapeAttribute = 0x100;
    static constexpr int kUnescapeTrim = 0x100;
    static constexpr int kUnescapeCollapse = 0x200;

    // Node types.
    static constexpr int kNodeElement = 1;
    static constexpr int kNodeText = 2;
    static constexpr int kNodeWhitespace = 4;
    static constexpr int kNodeCData = 8;
    static constexpr int kNodeProcessingInstruction = 16;
    static constexpr int kNodeComment = 32;
    static constexpr int kNodeDocType = 64;
    static constexpr int kNodeEndTag = 128;

    CXmlDocument();

    // Replaces the text (empty result text) and parses it.
    bool SetDocument(const QString& text);
    // Rebuilds the index from the text and resets the position; true when the
    // document is well formed with exactly one root element.
    bool ParseDocument();

    const QString& GetDocument() const { return m_text; }
    const QString& GetResult() const { return m_result; }
    int GetDocFlags() const { return m_flags; }
    void SetDocFlags(int flags) { m_flags = flags; }

    // Loads a file in whatever encoding it uses and parses it.
    bool LoadFile(const QString& path);
    // Writes a document text to a file in the encoding its flags or its
    // declaration give. The whole new file replaces the old one in one rename,
    // so a reader never sees half a file. flags carry the byte-order-mark bits
    // in and out.
    static bool WriteFile(const QString& text, QString* result, const QString& path, int* flags);

    // Position.
    void ResetPos();
    void ResetMainPosition();
    bool IntoElement();
    bool OutOfElement();
    // The next element after the current one under the parent whose name is
    // name (any element for a null name).
    bool FindElement(const QString& name);
    bool FindElement();
    int currentPosition() const { return m_current; }
    // Makes position (a child of the parent, or 0 for none) current again.
    void SetCurrentPosition(int position)
    {
        m_current = position;
        m_child = 0;
    }
    int parentPosition() const { return m_parent; }
    QString elementName(int position) const;

    // Content.
    QString GetElementText(int position) const;
    bool SetElementText(int position, const QString& text);
    bool AddElement(const QString& name, const QString& value = QString(), int flags = 0);
    bool InsertElement(const QString& name, const QString& value = QString(), int flags = 0);

    static QString EscapeText(int flags, const QString& text);
    static QString UnescapeText(QStringView text, int flags = 0);
    static bool MakeNodeText(QString* out, int nodeType, const QString& text);

private:
    struct Element {
        int start = 0;
        int length = 0;
        int startTagLength = 0;
        int endTagLength = 0;
        int depth = 0;
        bool unended = false;
        int parent = 0;
        int firstChild = 0;
        int next = 0;
        // The first child's previous link points to the last child.
        int previous = 0;
    };

    bool findFrom(int first, const QString* name);
    bool nameMatches(int position, const QString& name) const;
    void appendChild(int parent, int child);
    void linkAfter(int parent, int reference, int child);
    void endUnended(int position, int offset);
    // Moves every element behind position (not its own children) by delta and
    // grows its ancestors by delta.
    void ShiftOffsets(int position, int delta);
    void ReplaceText(int offset, int count, const QString& replacement);
    void record(const QString& event);
    bool editable(int position) const;

    QString m_text;
    QString m_result;
    int m_flags = 0;
    int m_parent = 0;
    int m_current = 0;
    int m_child = 0;
    bool m_malformed = false;
    std::vector<Element> m_elements;
};

// Sets the text of the element name found after the current position to
// value, or adds it there when it is not found.
void XmlSetIntElement(CXmlDocument* document, const QString& name, int value);

// When the element name is found after the current position: *value :=
// whether its text reads as a number other than 0, and true. Otherwise false,
// *value untouched.
bool XmlGetBoolElement(CXmlDocument* document, const QString& name, bool* value);

// The number at the start of text as the settings read it: leading white
// space and a sign, then the digits; anything else reads 0. Saturates at the
// int limits.
int qv_xmlTextToInt(const QString& text);

// The text of an XML event element with its attributes, as the result text
// holds it: <name a="v" .../>.
QString qv_xmlEvent(const char* name, std::initializer_list<std::pair<const char*, QString>> attributes);

} // namespace qv
