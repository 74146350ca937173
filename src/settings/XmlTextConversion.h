// Encodings of XML files: the encoding-name table, conversion between code
// pages, and the encoding a text declares.
//
// Code pages keep their Windows numbers; glibc's iconv converts them. A code
// page that iconv cannot convert reads as an unknown name. Code page 0, the
// system's ANSI code page, is Windows-1252 here: a Linux locale is UTF-8, and
// a file that failed the UTF-8 check is most likely Latin text.
#pragma once

#include <QByteArray>
#include <QString>

namespace qv {

constexpr int kCodePageANSI = 0;
constexpr int kCodePageUTF16LE = 1200;
constexpr int kCodePageUTF16BE = 1201;
constexpr int kCodePageUTF8 = 65001;
// Text held as 32-bit code points in host order.
constexpr int kCodePageUTF32 = 65005;
// What code page 0 stands for.
constexpr int kCodePageSystemANSI = 1252;

// The code page of an encoding name, or -1 when the name is unknown or its
// code page has no converter. An empty name gives 0.
int CodePageFromEncodingName(const QString& name);

// The iconv name of a code page, or null when there is no converter for it.
const char* qv_iconvNameOfCodePage(int codePage);

// One conversion between two encodings (names as CodePageFromEncodingName
// takes them; an unknown name means code page 0). Lengths and capacities are
// in units of the encoding: bytes, UTF-16 units, or code points for
// "UTF-32...".
struct TextConversion {
    QString fromEncoding;
    QString toEncoding;
    const void* source = nullptr;
    int sourceLength = 0;
    int targetCapacity = 0;
    // Set when a character had no representation in the target.
    bool lossy = false;

    // Converts the source into target (at most targetCapacity units) and
    // returns the number of units of the whole converted text; with a null
    // target it only counts them.
    int Convert(void* target);
};

// Whole-text helpers on top of the conversion.
QString qv_decodeText(const QByteArray& bytes, int codePage);
QByteArray qv_encodeText(const QString& text, int codePage, bool* lossy);

// Whether every byte from 0x80 up begins a well-formed UTF-8 sequence.
bool qv_isWellFormedUTF8(const QByteArray& bytes);

// The encoding the text declares: the XML declaration's encoding before the
// first element, or the charset of an HTML head's Content-Type meta element;
// empty when none.
QString GetDeclaredEncoding(const QString& text);

} // namespace qv
