// A small set of UTF-8 characters for trimming and character searches.
// Membership is by exact byte sequence of one character; an inverted set
// stands for every character that is not listed.
#pragma once

#include "foundation/QVObject.h"

namespace qv {

class QVCharacterSet : public QVObject {
public:
    // Longest member text kept (bytes); longer text is cut.
    static constexpr int kMaxCharacterBytes = 2047;

    QVCharacterSet();
    QVCharacterSet(const QVCharacterSet& other);
    ~QVCharacterSet() override;

    QVObject* copy() const override;
    const char* staticClassName() const override;
    const char* description(int indentLevel) override;

    // Factories (autoreleased).
    QVCharacterSet* invertedSet() const;
    // Space, tab, line feed, carriage return, vertical tab and form feed only.
    static QVCharacterSet* whitespaceCharacterSet();
    static QVCharacterSet* decimalDigitCharacterSet();
    // ASCII punctuation and blank, bullets, numbered signs, CJK and full-width
    // punctuation, arrows.
    static QVCharacterSet* bulletAndPunctuationCharacterSet();
    // A set of the characters of `text` (cut to kMaxCharacterBytes bytes), not
    // inverted; an empty set for null.
    static QVCharacterSet* characterSetWithCharactersInString(const char* text);

    // Whether the member text holds exactly these bytes as one character. The
    // inverted flag is not applied.
    bool characterIsMember(const char* utf8, int byteCount) const;

    bool inverted = false;
    char characters[kMaxCharacterBytes + 2] = {};
};

} // namespace qv
