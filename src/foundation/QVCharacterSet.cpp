/*
 * Builds and queries sets of characters held as one flat NUL-terminated UTF-8 text. The static
 * factories create a set, fill its text through setCharacters and hand it back autoreleased;
 * characterIsMember later walks that text one character at a time. The inverted flag is only
 * stored and copied here, so a caller of characterIsMember has to combine it with the answer. The
 * bullet and punctuation text is built on first use, then copied into each set that needs it.
 */
#include "foundation/QVCharacterSet.h"
#include "foundation/QVCString.h"

#include <cstring>
#include <mutex>
#include <string>

namespace qv {

namespace {

// Byte length of the UTF-8 character whose lead byte is b, by bit pattern.
int sequenceLength(unsigned char b)
{
    if ((b & 0xE0) == 0xC0)
        return 2;
    if ((b & 0xF0) == 0xE0)
        return 3;
    if ((b & 0xF8) == 0xF0)
        return 4;
    // ASCII, but also stray continuation bytes, so a walk over the text always moves on.
    return 1;
}

// Both ends are included: 0x2460 to 0x2469 adds ten characters.
void appendRange(std::string& out, uint32_t first, uint32_t last)
{
    for (uint32_t cp = first; cp <= last; ++cp)
        qv_appendUTF8(out, cp);
}

// The result takes 440 bytes, so it fits in kMaxCharacterBytes uncut; additions have to stay
// within that limit.
std::string buildBulletAndPunctuationText()
{
    std::string text;
    // ASCII punctuation and the blank.
    appendRange(text, 0x20, 0x2F);
    appendRange(text, 0x3A, 0x40);
    appendRange(text, 0x5B, 0x60);
    appendRange(text, 0x7B, 0x7E);
    // Stars, check marks, multiplication signs.
    for (uint32_t cp : {0x2217u, 0x27A2u, 0x221Eu, 0x2713u, 0x00D7u, 0x2717u})
        qv_appendUTF8(text, cp);
    // Numbered and circled signs, Roman numerals.
    appendRange(text, 0x2460, 0x2469);
    appendRange(text, 0x2488, 0x2491);
    appendRange(text, 0x24F5, 0x24FE);
    appendRange(text, 0x3220, 0x3229);
    appendRange(text, 0x24B6, 0x24CF);
    appendRange(text, 0x2160, 0x216B);
    // Full-width and CJK punctuation.
    for (uint32_t cp : {0xFF0Cu, 0x3002u, 0xFF01u, 0xFF1Fu, 0xFF1Bu, 0xFF1Au, 0x201Cu, 0x201Du,
                        0x2018u, 0x2019u, 0x3010u, 0x3011u, 0xFF08u, 0xFF09u, 0x300Cu, 0x300Du,
                        0x300Eu, 0x300Fu, 0x3014u, 0x3015u, 0xFF3Bu, 0xFF3Du, 0xFF5Bu, 0xFF5Du,
                        0x300Au, 0x300Bu, 0x3008u, 0x3009u, 0xFF1Cu, 0xFF1Eu})
        qv_appendUTF8(text, cp);
    appendRange(text, 0x3016, 0x301B);
    // Arrows.
    for (uint32_t cp : {0x2192u, 0x2191u, 0x2193u, 0x2190u, 0x2194u, 0x2195u})
        qv_appendUTF8(text, cp);
    // Ellipsis, dash, bullets, and the private-use bullets of symbol fonts.
    for (uint32_t cp : {0x2026u, 0x2014u, 0x25C6u, 0x30FBu, 0x25CFu, 0x203Au, 0xF076u, 0xF06Eu,
                        0xF0D8u, 0xF075u})
        qv_appendUTF8(text, cp);
    return text;
}

const std::string& bulletAndPunctuationText()
{
    static std::once_flag once;
    static std::string text;
    // call_once makes concurrent first callers wait until the text is complete; afterwards it is
    // only read.
    std::call_once(once, [] { text = buildBulletAndPunctuationText(); });
    return text;
}

void setCharacters(QVCharacterSet* set, const char* text)
{
    std::memset(set->characters, 0, sizeof set->characters);
    if (!text)
        return;
    // The cut is by bytes and may split the last character; characterIsMember copes with such a
    // tail. The array is two bytes longer than the limit and zeroed above, so a NUL always
    // follows.
    const size_t n = strnlen(text, QVCharacterSet::kMaxCharacterBytes);
    std::memcpy(set->characters, text, n);
}

QVCharacterSet* autoreleased(QVCharacterSet* set)
{
    set->autorelease();
    return set;
}

} // namespace

QVCharacterSet::QVCharacterSet()
{
    qv_log("QVCharacterSet QVCharacterSet()");
}

// The base is default-constructed, so the copy takes over the members' text and flag but none of
// the other object's base state.
QVCharacterSet::QVCharacterSet(const QVCharacterSet& other) : QVObject()
{
    inverted = other.inverted;
    std::memcpy(characters, other.characters, sizeof characters);
}

QVCharacterSet::~QVCharacterSet()
{
    qv_log("QVCharacterSet ~QVCharacterSet()");
}

// Unlike the factories, this returns an object that is not autoreleased.
QVObject* QVCharacterSet::copy() const
{
    return new QVCharacterSet(*this);
}

const char* QVCharacterSet::staticClassName() const
{
    return "QVCharacterSet";
}

const char* QVCharacterSet::description(int)
{
    return className();
}

QVCharacterSet* QVCharacterSet::invertedSet() const
{
    auto* set = new QVCharacterSet(*this);
    set->inverted = !inverted;
    return autoreleased(set);
}

QVCharacterSet* QVCharacterSet::whitespaceCharacterSet()
{
    qv_log("QVCharacterSet - whitespaceCharacterSet(includeNewlines, includeUTF8)");
    auto* set = new QVCharacterSet();
    setCharacters(set, " \t\n\r\v\f");
    return autoreleased(set);
}

QVCharacterSet* QVCharacterSet::decimalDigitCharacterSet()
{
    qv_log("QVCharacterSet - Init()");
    auto* set = new QVCharacterSet();
    setCharacters(set, "0123456789");
    return autoreleased(set);
}

QVCharacterSet* QVCharacterSet::bulletAndPunctuationCharacterSet()
{
    qv_log("QVCharacterSet - Init()");
    auto* set = new QVCharacterSet();
    setCharacters(set, bulletAndPunctuationText().c_str());
    return autoreleased(set);
}

QVCharacterSet* QVCharacterSet::characterSetWithCharactersInString(const char* text)
{
    auto* set = new QVCharacterSet();
    setCharacters(set, text);
    return autoreleased(set);
}

bool QVCharacterSet::characterIsMember(const char* utf8, int byteCount) const
{
    if (!utf8 || byteCount <= 0)
        return false;
    const size_t n = std::strlen(characters);
    size_t p = 0;
    while (p < n) {
        const size_t len = static_cast<size_t>(sequenceLength(static_cast<unsigned char>(characters[p])));
        // A lead byte that promises more bytes than are left is skipped alone, which keeps memcmp
        // inside the text.
        if (p + len > n) {
            ++p;
            continue;
        }
        // Comparing whole characters keeps a query from matching the middle of a longer one: for a
        // stored E2 80 A6, the single byte 80 is no member.
        if (static_cast<int>(len) == byteCount && std::memcmp(characters + p, utf8, len) == 0)
            return true;
        p += len;
    }
    return false;
}

} // namespace qv
