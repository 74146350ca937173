/*
 * Converts text between encodings given by name, and finds the encoding a document declares for
 * itself. A name is looked up to give a code page; bytes are decoded to a UTF-16 QString and
 * encoded again from it, so a pair of encodings needs no converter of its own. The main Unicode
 * pages are handled by hand, the others through iconv. TextConversion::Convert joins these steps
 * and counts in units of each encoding, not in bytes. GetDeclaredEncoding stands apart: it walks
 * the tokens of text already decoded and returns a name that CodePageFromEncodingName can take.
 */
#include "settings/XmlTextConversion.h"

#include "settings/XmlTokens.h"

#include <QVarLengthArray>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <vector>

namespace qv {

namespace {

// The lookup folds A to Z before it searches, so an entry with a capital letter or out of byte
// order would not be found. '-' sorts before the digits and '_' after them: "iso-8859-1",
// "iso8859-1", "iso_8859-1".
struct EncodingName {
    const char* name;
    int codePage;
};

// Lower-case names, sorted (byte order) for a binary search. The EBCDIC 500
// names (cp500, ebcdic-cp-be, ...) are IBM500, not the Baltic DOS page 775.
constexpr EncodingName kEncodingNames[] = {
    {"_iso-2022-jp", 50221},
    {"_iso-2022-jp$sio", 50222},
    {"ansi_x3.4-1968", 20127},
    {"ansi_x3.4-1986", 20127},
    {"arabic", 28596},
    {"ascii", 20127},
    {"asmo-708", 708},
    {"big5", 950},
    {"big5-hkscs", 950},
    {"ccsid00858", 858},
    {"chinese", 936},
    {"cn-big5", 950},
    {"cn-gb", 936},
    {"codepage437", 437},
    {"cp-gr", 869},
    {"cp-is", 861},
    {"cp00858", 858},
    {"cp1125", 1125},
    {"cp1133", 1133},
    {"cp1200", 1200},
    {"cp12000", 12000},
    {"cp12001", 12001},
    {"cp1201", 1201},
    {"cp1250", 1250},
    {"cp1251", 1251},
    {"cp1252", 1252},
    {"cp1253", 1253},
    {"cp1254", 1254},
    {"cp1255", 1255},
    {"cp1256", 1256},
    {"cp1256 ", 1256},
    {"cp1257", 1257},
    {"cp1258", 1258},
    {"cp1361", 1361},
    {"cp154", 154},
    {"cp367", 20127},
    {"cp437", 437},
    {"cp500", 500},
    {"cp50221", 50221},
    {"cp51932", 51932},
    {"cp65001", 65001},
    {"cp737", 737},
    {"cp775", 775},
    {"cp819", 28591},
    {"cp850", 850},
    {"cp852", 852},
    {"cp853", 853},
    {"cp855", 855},
    {"cp857", 857},
    {"cp858", 858},
    {"cp860", 860},
    {"cp861", 861},
    {"cp862", 862},
    {"cp863", 863},
    {"cp864", 864},
    {"cp865", 865},
    {"cp866", 866},
    {"cp869", 869},
    {"cp874", 874},
    {"cp932", 932},
    {"cp936", 936},
    {"cp949", 949},
    {"cp950", 950},
    {"csascii", 20127},
    {"csbig5", 950},
    {"cseuckr", 51949},
    {"cseucpkdfmtjapanese", 20932},
    {"csgb2312", 936},
    {"csgb231280", 936},
    {"csibm500", 500},
    {"csibm855", 855},
    {"csibm857", 857},
    {"csibm860", 860},
    {"csibm861", 861},
    {"csibm863", 863},
    {"csibm864", 864},
    {"csibm865", 865},
    {"csibm866", 866},
    {"csibm869", 869},
    {"csiso2022jp", 50221},
    {"csiso2022kr", 50225},
    {"csiso58gb231280", 936},
    {"csisolatin1", 28591},
    {"csisolatin2", 28592},
    {"csisolatin3", 28593},
    {"csisolatin4", 28594},
    {"csisolatin5", 28595},
    {"csisolatinarabic", 28596},
    {"csisolatincyrillic", 28595},
    {"csisolatingreek", 28597},
    {"csisolatinhebrew", 28598},
    {"cskoi8r", 20866},
    {"csksc56011987", 949},
    {"csmacintosh", 10000},
    {"cspc775baltic", 775},
    {"cspc8", 437},
    {"cspc850multilingual", 850},
    {"cspc862latinhebrew", 862},
    {"cspc8codepage437", 437},
    {"cspcp852", 852},
    {"csptcp154", 154},
    {"csshiftjis", 932},
    {"csunicode11utf7", 65000},
    {"cswindows31j", 932},
    {"cyrillic", 28595},
    {"cyrillic-asian", 154},
    {"dos-720", 720},
    {"dos-862", 862},
    {"dos-874", 874},
    {"ebcdic-cp-be", 500},
    {"ebcdic-cp-ch", 500},
    {"ecma-114", 28596},
    {"ecma-118", 28597},
    {"elot_928", 28597},
    {"euc-cn", 51936},
    {"euc-jp", 20932},
    {"euc-kr", 51949},
    {"extended_unix_code_packed_format_for_japanese", 20932},
    {"gb18030", 54936},
    {"gb2312", 936},
    {"gb2312-80", 936},
    {"gb231280", 936},
    {"gb_2312-80", 936},
    {"gbk", 936},
    {"greek", 28597},
    {"greek8", 28597},
    {"hebrew", 28598},
    {"hz-gb-2312", 52936},
    {"ibm-cp1133", 1133},
    {"ibm00858", 858},
    {"ibm367", 20127},
    {"ibm437", 437},
    {"ibm737", 737},
    {"ibm775", 775},
    {"ibm819", 28591},
    {"ibm850", 850},
    {"ibm852", 852},
    {"ibm855", 855},
    {"ibm857", 857},
    {"ibm860", 860},
    {"ibm861", 861},
    {"ibm862", 862},
    {"ibm863", 863},
    {"ibm864", 864},
    {"ibm865", 865},
    {"ibm866", 866},
    {"ibm869", 869},
    {"iso-2022-jp", 50220},
    {"iso-2022-jp-ms", 50221},
    {"iso-2022-kr", 50225},
    {"iso-4873:1986", 54936},
    {"iso-8859-1", 28591},
    {"iso-8859-11", 874},
    {"iso-8859-13", 28603},
    {"iso-8859-15", 28605},
    {"iso-8859-2", 28592},
    {"iso-8859-3", 28593},
    {"iso-8859-4", 28594},
    {"iso-8859-5", 28595},
    {"iso-8859-6", 28596},
    {"iso-8859-7", 28597},
    {"iso-8859-8", 28598},
    {"iso-8859-8-i", 38598},
    {"iso-8859-9", 28599},
    {"iso-ir-100", 28591},
    {"iso-ir-101", 28592},
    {"iso-ir-109", 28593},
    {"iso-ir-110", 28594},
    {"iso-ir-126", 28597},
    {"iso-ir-127", 28596},
    {"iso-ir-138", 28598},
    {"iso-ir-144", 28595},
    {"iso-ir-148", 28599},
    {"iso-ir-149", 949},
    {"iso-ir-58", 936},
    {"iso-ir-6", 20127},
    {"iso-ir-6us", 20127},
    {"iso2022-jp-ms", 50221},
    {"iso2022-kr", 50225},
    {"iso646-us", 20127},
    {"iso8859-1", 28591},
    {"iso8859-13", 28603},
    {"iso8859-15", 28605},
    {"iso8859-2", 28592},
    {"iso8859-3", 28593},
    {"iso8859-4", 28594},
    {"iso8859-5", 28595},
    {"iso8859-6", 28596},
    {"iso8859-7", 28597},
    {"iso8859-8", 28598},
    {"iso8859-8-i", 38598},
    {"iso8859-9", 28599},
    {"iso_646.irv:1991", 20127},
    {"iso_8859-1", 28591},
    {"iso_8859-15", 28605},
    {"iso_8859-1:1987", 28591},
    {"iso_8859-2", 28592},
    {"iso_8859-2:1987", 28592},
    {"iso_8859-3", 28593},
    {"iso_8859-3:1988", 28593},
    {"iso_8859-4", 28594},
    {"iso_8859-4:1988", 28594},
    {"iso_8859-5", 28595},
    {"iso_8859-5:1988", 28595},
    {"iso_8859-6", 28596},
    {"iso_8859-6:1987", 28596},
    {"iso_8859-7", 28597},
    {"iso_8859-7:1987", 28597},
    {"iso_8859-8", 28598},
    {"iso_8859-8:1988", 28598},
    {"iso_8859-9", 28599},
    {"iso_8859-9:1989", 28599},
    {"johab", 1361},
    {"koi", 20866},
    {"koi8", 20866},
    {"koi8-r", 20866},
    {"koi8-ru", 21866},
    {"koi8-u", 21866},
    {"koi8r", 20866},
    {"korean", 949},
    {"ks-c-5601", 949},
    {"ks-c5601", 949},
    {"ks_c_5601", 949},
    {"ks_c_5601-1987", 949},
    {"ks_c_5601-1989", 949},
    {"ks_c_5601_1987", 949},
    {"ksc5601", 949},
    {"ksc_5601", 949},
    {"l1", 28591},
    {"l2", 28592},
    {"l3", 28593},
    {"l4", 28594},
    {"l5", 28599},
    {"l9", 28605},
    {"latin-9", 28605},
    {"latin1", 28591},
    {"latin2", 28592},
    {"latin3", 28593},
    {"latin4", 28594},
    {"latin5", 28599},
    {"latin9", 28605},
    {"logical", 38598},
    {"mac", 10000},
    {"macintosh", 10000},
    {"ms-ansi", 1252},
    {"ms-arab", 1256},
    {"ms-cyrl", 1251},
    {"ms-ee", 1250},
    {"ms-greek", 1253},
    {"ms-hebr", 1255},
    {"ms-turk", 1254},
    {"ms50221", 50221},
    {"ms51932", 51932},
    {"ms932", 932},
    {"ms936", 936},
    {"ms_kanji", 932},
    {"pc-multilingual-850+euro", 858},
    {"pt154", 154},
    {"ptcp154", 154},
    {"shifft_jis", 932},
    {"shifft_jis-ms", 932},
    {"shift-jis", 932},
    {"shift_jis", 932},
    {"sjis", 932},
    {"sjis-ms", 932},
    {"sjis-open", 932},
    {"sjis-win", 932},
    {"tis-620", 874},
    {"ucs-2", 1200},
    {"ucs-2be", 1201},
    {"ucs-2le", 1200},
    {"uhc", 949},
    {"unicode", 1200},
    {"unicode-1-1-utf-7", 65000},
    {"unicode-1-1-utf-8", 65001},
    {"unicode-2-0-utf-8", 65001},
    {"unicodefffe", 1201},
    {"us", 20127},
    {"us-ascii", 20127},
    {"utf-16", 1200},
    {"utf-16be", 1201},
    {"utf-16le", 1200},
    {"utf-32", 12000},
    {"utf-32be", 12001},
    {"utf-32le", 12000},
    {"utf-7", 65000},
    {"utf-8", 65001},
    {"utf16", 1200},
    {"utf16be", 1201},
    {"utf16le", 1200},
    {"utf32", 12000},
    {"utf32be", 12001},
    {"utf32le", 12000},
    {"utf8", 65001},
    {"visual", 28598},
    {"winbaltrim", 1257},
    {"windows-1250", 1250},
    {"windows-1251", 1251},
    {"windows-1252", 1252},
    {"windows-1253", 1253},
    {"windows-1254", 1254},
    {"windows-1255", 1255},
    {"windows-1256", 1256},
    {"windows-1257", 1257},
    {"windows-1258", 1258},
    {"windows-31j", 932},
    {"windows-50221", 50221},
    {"windows-51932", 51932},
    {"windows-874", 874},
    {"windows-932", 932},
    {"windows-936", 936},
    {"x-ansi", 1252},
    {"x-chinese-cns", 20000},
    {"x-chinese-eten", 20002},
    {"x-chinese_cns", 20000},
    {"x-cp1250", 1250},
    {"x-cp1251", 1251},
    {"x-cp20001", 20001},
    {"x-cp20003", 20003},
    {"x-cp20004", 20004},
    {"x-cp20005", 20005},
    {"x-cp20261", 20261},
    {"x-cp20269", 20269},
    {"x-cp20936", 20936},
    {"x-cp20949", 20949},
    {"x-cp50227", 50227},
    {"x-euc", 51932},
    {"x-euc-cn", 51936},
    {"x-euc-jp", 51932},
    {"x-europa", 29001},
    {"x-ia5", 20105},
    {"x-ia5-german", 20106},
    {"x-ia5-norwegian", 20108},
    {"x-ia5-swedish", 20107},
    {"x-iscii-as", 57006},
    {"x-iscii-be", 57003},
    {"x-iscii-de", 57002},
    {"x-iscii-gu", 57010},
    {"x-iscii-ka", 57008},
    {"x-iscii-ma", 57009},
    {"x-iscii-or", 57007},
    {"x-iscii-pa", 57011},
    {"x-iscii-ta", 57004},
    {"x-iscii-te", 57005},
    {"x-mac-arabic", 10004},
    {"x-mac-ce", 10029},
    {"x-mac-chinesesimp", 10008},
    {"x-mac-chinesetrad", 10002},
    {"x-mac-croatian", 10082},
    {"x-mac-cyrillic", 10007},
    {"x-mac-greek", 10006},
    {"x-mac-hebrew", 10005},
    {"x-mac-icelandic", 10079},
    {"x-mac-japanese", 10001},
    {"x-mac-korean", 10003},
    {"x-mac-romanian", 10010},
    {"x-mac-thai", 10021},
    {"x-mac-turkish", 10081},
    {"x-mac-ukrainian", 10017},
    {"x-ms-cp932", 932},
    {"x-sjis", 932},
    {"x-unicode-2-0-utf-7", 65000},
    {"x-unicode-2-0-utf-8", 65001},
    {"x-x-big5", 950},
    {"x_chinese-eten", 20002},};

// Scanned from the front, so the order is free. Pages may share a converter: 50220, 50221 and
// 50222 become ISO-2022-JP, and 28598 and 38598 both ISO-8859-8.
struct IconvName {
    int codePage;
    const char* name;
};

// The code pages glibc converts; the others of the name table read as
// unknown.
constexpr IconvName kIconvNames[] = {
    {154, "PT154"}, {437, "CP437"}, {500, "IBM500"}, {708, "ASMO-708"}, {737, "CP737"},
    {775, "CP775"}, {850, "CP850"}, {852, "CP852"}, {855, "CP855"}, {857, "CP857"},
    {858, "CP858"}, {860, "CP860"}, {861, "CP861"}, {862, "CP862"}, {863, "CP863"},
    {864, "CP864"}, {865, "CP865"}, {866, "CP866"}, {869, "CP869"}, {874, "CP874"},
    {932, "CP932"}, {936, "CP936"}, {949, "CP949"}, {950, "CP950"}, {1125, "CP1125"},
    {1133, "CP1133"}, {1200, "UTF-16LE"}, {1201, "UTF-16BE"}, {1250, "CP1250"},
    {1251, "CP1251"}, {1252, "CP1252"}, {1253, "CP1253"}, {1254, "CP1254"},
    {1255, "CP1255"}, {1256, "CP1256"}, {1257, "CP1257"}, {1258, "CP1258"},
    {1361, "CP1361"}, {10000, "MACINTOSH"}, {10007, "MAC-CYRILLIC"}, {10017, "MAC-UK"},
    {10029, "MAC-CENTRALEUROPE"}, {10079, "MAC-IS"}, {12000, "UTF-32LE"},
    {12001, "UTF-32BE"}, {20127, "ASCII"}, {20866, "KOI8-R"}, {20932, "EUC-JP"},
    {21866, "KOI8-U"}, {28591, "ISO-8859-1"}, {28592, "ISO-8859-2"}, {28593, "ISO-8859-3"},
    {28594, "ISO-8859-4"}, {28595, "ISO-8859-5"}, {28596, "ISO-8859-6"},
    {28597, "ISO-8859-7"}, {28598, "ISO-8859-8"}, {28599, "ISO-8859-9"},
    {28603, "ISO-8859-13"}, {28605, "ISO-8859-15"}, {38598, "ISO-8859-8"},
    {50220, "ISO-2022-JP"}, {50221, "ISO-2022-JP"}, {50222, "ISO-2022-JP"},
    {50225, "ISO-2022-KR"}, {51932, "EUC-JP-MS"}, {51936, "EUC-CN"}, {51949, "EUC-KR"},
    {54936, "GB18030"}, {65000, "UTF-7"}, {65001, "UTF-8"},
};

// Code pages whose lossy conversions go unnoticed: the question whether the
// default character was used cannot be asked for them.
bool lossGoesUnnoticed(int codePage)
{
    // qv_encodeText asks with the page its caller wanted, not with the CP1252 it may fall back to,
    // so 52936, which has no iconv name, still reports no loss.
    switch (codePage) {
    case 50220: case 50221: case 50222: case 50225: case 50227: case 50229: case 52936:
    case 54936: case 65000: case 65001:
        return true;
    default:
        return codePage >= 57002 && codePage <= 57011;
    }
}

constexpr size_t kMaxEncodingNameLength = 100;

// Zero and negative pages mean the system's ANSI page. Several functions apply this in turn on the
// same value, which is harmless because a second pass gives the same page.
int effectiveCodePage(int codePage)
{
    return codePage <= 0 ? kCodePageSystemANSI : codePage;
}

// One iconv conversion descriptor, closed with the scope.
class Iconv {
public:
    Iconv(const char* to, const char* from) : m_handle(iconv_open(to, from)) {}
    ~Iconv()
    {
        if (ok())
            iconv_close(m_handle);
    }
    // A copy would close the same descriptor twice.
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;
    // iconv_open reports failure as (iconv_t)-1, not as null, so this must be asked before the
    // handle is used.
    bool ok() const { return m_handle != reinterpret_cast<iconv_t>(-1); }
    // The descriptor holds the shift state of stateful encodings, so even a const Iconv changes
    // while it converts; use a new one for each text.
    iconv_t get() const { return m_handle; }

private:
    iconv_t m_handle;
};

// Runs the whole input through iconv; each input unit it cannot take is
// skipped by unitSize bytes and replaced by `replacement`. Returns whether any
// was replaced.
bool runIconv(const Iconv& converter, const char* input, size_t size, size_t unitSize,
              const QByteArray& replacement, QByteArray* output)
{
    bool replaced = false;
    char* in = const_cast<char*>(input);
    size_t inLeft = size;
    // The size matters for speed, not for the result: when the buffer fills up, E2BIG brings the
    // loop round again with the input where it stopped. Ten input bytes give 4 * 10 + 16 = 56,
    // raised to 64.
    std::vector<char> buffer(std::max<size_t>(64, size * 4 + 16));
    for (;;) {
        char* out = buffer.data();
        size_t outLeft = buffer.size();
        const size_t result = inLeft > 0 ? iconv(converter.get(), &in, &inLeft, &out, &outLeft)
                                         : iconv(converter.get(), nullptr, nullptr, &out, &outLeft);
        // Appended before the result is examined, since iconv may convert a good stretch before it
        // stops at an error; the replacement must land after that stretch.
        output->append(buffer.data(), static_cast<qsizetype>(buffer.size() - outLeft));
        if (result != static_cast<size_t>(-1)) {
            if (inLeft == 0)
                return replaced;
            continue;
        }
        if (errno == E2BIG)
            continue;
        // An invalid or incomplete sequence: replace one unit and go on.
        replaced = true;
        output->append(replacement);
        // iconv leaves its input pointer at the start of the sequence it refused, so the skip
        // counts from there. With two-byte units, a character outside the BMP that the target
        // lacks is skipped as two surrogates and gives two replacements. The minimum covers a last
        // unit cut short.
        const size_t skip = std::min(unitSize, inLeft);
        in += skip;
        inLeft -= skip;
        if (inLeft == 0) {
            out = buffer.data();
            outLeft = buffer.size();
            iconv(converter.get(), nullptr, nullptr, &out, &outLeft);
            output->append(buffer.data(), static_cast<qsizetype>(buffer.size() - outLeft));
            return replaced;
        }
    }
}

// The shifts fix the byte order whatever the host's is, and no byte order mark is written, which
// suits iconv's "UTF-16LE". U+20AC becomes AC 20.
QByteArray utf16LEBytes(const QString& text)
{
    QByteArray bytes;
    bytes.reserve(text.size() * 2);
    for (QChar c : text) {
        bytes.append(static_cast<char>(c.unicode() & 0xFF));
        bytes.append(static_cast<char>(c.unicode() >> 8));
    }
    return bytes;
}

// An odd last byte is dropped. Surrogates are copied as they are, and a byte order mark stays in
// the text as U+FEFF. AC 20 gives 0x20AC little-endian and 0xAC20 big-endian.
QString fromUTF16Bytes(const QByteArray& bytes, bool bigEndian)
{
    QString text;
    text.reserve(bytes.size() / 2);
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2) {
        const auto a = static_cast<unsigned char>(bytes[i]);
        const auto b = static_cast<unsigned char>(bytes[i + 1]);
        text.append(QChar(bigEndian ? char16_t((a << 8) | b) : char16_t((b << 8) | a)));
    }
    return text;
}

// Code points of UTF-16 text; a lone surrogate becomes "?".
std::vector<char32_t> codePointsOf(const QString& text)
{
    std::vector<char32_t> points;
    points.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        // The bound is tested before the look-ahead, so a high surrogate at the very end counts as
        // alone. D83D DE00 becomes 1F600, and the extra ++i steps over the low half.
        if (QChar::isHighSurrogate(u) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode())) {
            points.push_back(QChar::surrogateToUcs4(u, text[i + 1].unicode()));
            ++i;
        } else if (QChar::isSurrogate(u)) {
            points.push_back(U'?');
        } else {
            points.push_back(u);
        }
    }
    return points;
}

// Values above 10FFFF or in D800 to DFFF become "?", so the result holds no lone surrogate. A
// value above FFFF takes two UTF-16 units, so the string can be longer than count.
QString fromCodePoints(const char32_t* points, int count)
{
    QString text;
    text.reserve(count);
    for (int i = 0; i < count; ++i) {
        const char32_t p = points[i];
        if (p > 0x10FFFF || (p >= 0xD800 && p <= 0xDFFF))
            text.append(QChar(u'?'));
        else if (p > 0xFFFF)
            text.append(QChar::fromUcs4(p));
        else
            text.append(QChar(char16_t(p)));
    }
    return text;
}

// UTF-8 decoded by hand: a malformed sequence gives "?" for its first byte.
QString fromUTF8(const QByteArray& bytes, QChar malformed)
{
    std::vector<char32_t> points;
    points.reserve(bytes.size());
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n;) {
        const unsigned char lead = b[i];
        // The top bits of the lead byte tell how many continuation bytes follow, with -1 for a
        // byte that cannot start a sequence. E2 is 1110 0010, so two follow.
        int extra = lead < 0x80 ? 0 : (lead & 0xE0) == 0xC0 ? 1 : (lead & 0xF0) == 0xE0 ? 2 : (lead & 0xF8) == 0xF0 ? 3 : -1;
        bool good = extra >= 0 && i + extra < n;
        for (int k = 1; good && k <= extra; ++k)
            good = (b[i + k] & 0xC0) == 0x80;
        if (!good || (lead >= 0x80 && lead < 0xC0)) {
            // Stepping one byte, not the whole announced length, keeps a good character that
            // follows a broken lead: C3 41 gives the mark and then "A". E2 82 at the end of the
            // input gives two marks.
            points.push_back(malformed.unicode());
            ++i;
            continue;
        }
        // Keeps the payload bits of the lead, then adds six from each continuation byte: E2 82 AC
        // goes 0x2, 0x82, 0x20AC. A sequence that spells a surrogate or a value above 10FFFF gets
        // this far and becomes "?" in fromCodePoints, whatever mark was asked for.
        char32_t p = extra == 0 ? lead : extra == 1 ? lead & 0x1F : extra == 2 ? lead & 0x0F : lead & 0x07;
        for (int k = 1; k <= extra; ++k)
            p = (p << 6) | (b[i + k] & 0x3F);
        points.push_back(p);
        i += extra + 1;
    }
    return fromCodePoints(points.data(), static_cast<int>(points.size()));
}

QByteArray toUTF8(const QString& text)
{
    QByteArray bytes;
    // Three bytes per UTF-16 unit are enough: a BMP character needs at most three, and a surrogate
    // pair needs four for its two units.
    bytes.reserve(text.size() * 3);
    for (char32_t p : codePointsOf(text)) {
        if (p < 0x80) {
            bytes.append(static_cast<char>(p));
        } else if (p < 0x800) {
            bytes.append(static_cast<char>(0xC0 | (p >> 6)));
            bytes.append(static_cast<char>(0x80 | (p & 0x3F)));
        } else if (p < 0x10000) {
            // 0x20AC splits into 2, 02 and 2C, written as E2 82 AC.
            bytes.append(static_cast<char>(0xE0 | (p >> 12)));
            bytes.append(static_cast<char>(0x80 | ((p >> 6) & 0x3F)));
            bytes.append(static_cast<char>(0x80 | (p & 0x3F)));
        } else {
            bytes.append(static_cast<char>(0xF0 | (p >> 18)));
            bytes.append(static_cast<char>(0x80 | ((p >> 12) & 0x3F)));
            bytes.append(static_cast<char>(0x80 | ((p >> 6) & 0x3F)));
            bytes.append(static_cast<char>(0x80 | (p & 0x3F)));
        }
    }
    return bytes;
}

// Bytes per unit of an encoding as TextConversion counts them.
int unitSize(int codePage)
{
    // Convert multiplies sourceLength and divides its result by these sizes, so they must match
    // what decoding and encoding work in. Multibyte pages count single bytes: a two-byte Shift-JIS
    // character is two units.
    switch (codePage) {
    case kCodePageUTF16LE: case kCodePageUTF16BE: return 2;
    case kCodePageUTF32: return 4;
    default: return 1;
    }
}

// An unrecognised name is treated like an empty one, so Convert has no failure for a bad encoding
// name.
int codePageOrANSI(const QString& name)
{
    const int codePage = CodePageFromEncodingName(name);
    return codePage < 0 ? kCodePageANSI : codePage;
}

} // namespace

// Returns a code page that can be converted, or -1. "UTF8" folds to "utf8" and gives 65001;
// "x-ia5" is in the table as 20105 but has no iconv name, so it gives -1 like an unlisted name.
int CodePageFromEncodingName(const QString& name)
{
    if (name.isEmpty())
        return kCodePageANSI;
    // This prefix test is case-sensitive and comes before the table, so "utf-32" in small letters
    // is left to the lookup below.
    if (name.startsWith(QStringLiteral("UTF-32")))
        return kCodePageUTF32;
    if (static_cast<size_t>(name.size()) >= kMaxEncodingNameLength)
        return -1;
    QByteArray folded;
    for (QChar c : name) {
        const char16_t u = c.unicode();
        // The table holds ASCII names, so another character cannot match; refusing it here also
        // keeps the cast to char from dropping bits.
        if (u > 0x7F)
            return -1;
        folded.append(static_cast<char>(u >= 'A' && u <= 'Z' ? u + ('a' - 'A') : u));
    }
    const auto* end = std::end(kEncodingNames);
    // lower_bound gives the first entry not below the key, which may be the end or a different
    // name, so equality is tested afterwards: "latin" lands on "latin-9" and is refused.
    const auto* found = std::lower_bound(std::begin(kEncodingNames), end, folded,
                                         [](const EncodingName& entry, const QByteArray& key) {
                                             return std::strcmp(entry.name, key.constData()) < 0;
                                         });
    if (found == end || folded != found->name)
        return -1;
    return qv_iconvNameOfCodePage(found->codePage) ? found->codePage : -1;
}

// The result is a string literal that nobody frees. Null means no converter is listed; decoding
// and encoding then use CP1252.
const char* qv_iconvNameOfCodePage(int codePage)
{
    codePage = effectiveCodePage(codePage);
    for (const IconvName& entry : kIconvNames) {
        if (entry.codePage == codePage)
            return entry.name;
    }
    return nullptr;
}

QString qv_decodeText(const QByteArray& bytes, int codePage)
{
    codePage = effectiveCodePage(codePage);
    switch (codePage) {
    case kCodePageUTF16LE: return fromUTF16Bytes(bytes, false);
    case kCodePageUTF16BE: return fromUTF16Bytes(bytes, true);
    case kCodePageUTF8: return fromUTF8(bytes, QChar(0xFFFD));
    case kCodePageUTF32:
        // Units are read in the host's byte order, and up to three bytes left over at the end are
        // ignored.
        return fromCodePoints(reinterpret_cast<const char32_t*>(bytes.constData()),
                              static_cast<int>(bytes.size() / 4));
    default: break;
    }
    const char* name = qv_iconvNameOfCodePage(codePage);
    // Naming UTF-16LE rather than UTF-16 keeps iconv from putting a byte order mark in front,
    // which would show up as a character of the text.
    Iconv converter("UTF-16LE", name ? name : "CP1252");
    if (!converter.ok())
        return QString();
    QByteArray utf16;
    // Bad input is skipped byte by byte. The replacement has to be in the output encoding already:
    // FD FF is U+FFFD in UTF-16LE, the same mark as for UTF-8. The return value is dropped, so
    // damage found in decoding does not count as lossy.
    runIconv(converter, bytes.constData(), static_cast<size_t>(bytes.size()), 1,
             QByteArray("\xFD\xFF", 2), &utf16);
    return fromUTF16Bytes(utf16, false);
}

QByteArray qv_encodeText(const QString& text, int codePage, bool* lossy)
{
    codePage = effectiveCodePage(codePage);
    // Set by the iconv branch alone; the Unicode branches report no loss.
    bool replaced = false;
    QByteArray bytes;
    switch (codePage) {
    case kCodePageUTF16LE:
        bytes = utf16LEBytes(text);
        break;
    case kCodePageUTF16BE:
        for (QChar c : text) {
            bytes.append(static_cast<char>(c.unicode() >> 8));
            bytes.append(static_cast<char>(c.unicode() & 0xFF));
        }
        break;
    case kCodePageUTF8:
        bytes = toUTF8(text);
        break;
    case kCodePageUTF32: {
        const std::vector<char32_t> points = codePointsOf(text);
        bytes = QByteArray(reinterpret_cast<const char*>(points.data()),
                           static_cast<qsizetype>(points.size() * sizeof(char32_t)));
        break;
    }
    default: {
        const char* name = qv_iconvNameOfCodePage(codePage);
        Iconv converter(name ? name : "CP1252", "UTF-16LE");
        if (converter.ok()) {
            const QByteArray utf16 = utf16LEBytes(text);
            // The unit is 2 because the input is UTF-16; skipping one byte would put the rest out
            // of step. U+4E2D sent to CP1252 gives "?" and sets replaced.
            replaced = runIconv(converter, utf16.constData(), static_cast<size_t>(utf16.size()), 2,
                                QByteArray("?"), &bytes);
        }
        break;
    }
    }
    // The caller may pass null. Otherwise the flag is overwritten, not accumulated, and for pages
    // such as 54936 it is false even after a replacement.
    if (lossy)
        *lossy = replaced && !lossGoesUnnoticed(codePage);
    return bytes;
}

// Tests the shape: each lead byte must be followed by as many continuation bytes as it announces.
// Empty input passes; a buffer cut inside a character fails, as C3 alone does, where i + extra and
// n are both 1.
bool qv_isWellFormedUTF8(const QByteArray& bytes)
{
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n;) {
        const unsigned char lead = b[i];
        const int extra = lead < 0x80 ? 0 : (lead & 0xE0) == 0xC0 ? 1 : (lead & 0xF0) == 0xE0 ? 2 : (lead & 0xF8) == 0xF0 ? 3 : -1;
        if (extra < 0 || i + extra >= n)
            return false;
        for (int k = 1; k <= extra; ++k) {
            if ((b[i + k] & 0xC0) != 0x80)
                return false;
        }
        i += extra + 1;
    }
    return true;
}

// Returns the units the whole text needs, even when fewer fit: a null target just measures, and a
// result above targetCapacity tells that the copy was cut. The UTF-8 bytes E2 82 AC, sourceLength
// 3, give two bytes of UTF-16LE and the result 1.
int TextConversion::Convert(void* target)
{
    const int from = codePageOrANSI(fromEncoding);
    const int to = codePageOrANSI(toEncoding);
    // sourceLength counts units of the source encoding. The cast comes before the multiplication,
    // so the product is computed in qsizetype rather than int.
    const QByteArray source(static_cast<const char*>(this->source),
                            static_cast<qsizetype>(sourceLength) * unitSize(from));
    // UTF-8 to code points marks a malformed sequence with "?".
    const QString text = from == kCodePageUTF8 && to == kCodePageUTF32 ? fromUTF8(source, QChar(u'?'))
                                                                        : qv_decodeText(source, from);
    bool loss = false;
    const QByteArray converted = qv_encodeText(text, to, &loss);
    // A later conversion without loss does not clear an earlier one, so a caller that converts in
    // pieces can ask once at the end.
    lossy = lossy || loss;
    const int units = static_cast<int>(converted.size() / unitSize(to));
    // No terminator is added, and the cut falls between units, which may be inside a multibyte
    // character.
    if (target)
        std::memcpy(target, converted.constData(),
                    static_cast<size_t>(std::min(units, targetCapacity)) * unitSize(to));
    return units;
}

// Returns the name as written, or an empty string when none is found. An XML declaration settles
// the matter at once, even without an encoding; otherwise the first tag must be html, and the meta
// tags up to the end of head are searched.
QString GetDeclaredEncoding(const QString& text)
{
    auto attribute = [&text](const XmlToken& token, const QString& name) -> QString {
        // name="value" or name='value' inside the token, name compared
        // ignoring ASCII case.
        const QString tag = text.mid(token.start, token.length);
        qsizetype at = 0;
        // The name is searched as plain text, so a hit may lie inside a value. In
        // http-equiv="Content-Type" content="..." the search for content first meets Content-Type;
        // '-' follows instead of '=', so the loop moves on to the real attribute.
        while ((at = tag.indexOf(name, at, Qt::CaseInsensitive)) >= 0) {
            qsizetype i = at + name.size();
            while (i < tag.size() && tag[i].isSpace())
                ++i;
            if (i < tag.size() && tag[i] == u'=') {
                ++i;
                while (i < tag.size() && tag[i].isSpace())
                    ++i;
                if (i < tag.size() && (tag[i] == u'"' || tag[i] == u'\'')) {
                    // The closing quote must match the opening one, so a value may contain the
                    // other kind. With no closing quote indexOf gives -1 and this hit is passed
                    // over.
                    const qsizetype close = tag.indexOf(tag[i], i + 1);
                    if (close > i)
                        return tag.mid(i + 1, close - i - 1);
                }
            }
            at += name.size();
        }
        return QString();
    };
    auto nameIs = [&text](const XmlToken& token, const char* name) {
        return text.mid(token.nameStart, token.nameLength).compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
    };

    bool inHtml = false;
    for (int pos = 0; pos < text.size();) {
        const XmlToken token = qv_nextXmlToken(text, pos);
        // The loop moves by token lengths alone, so it relies on each token ending beyond the old
        // pos.
        pos = token.start + token.length;
        switch (token.type) {
        case XmlTokenType::ProcessingInstruction:
            if (!inHtml && nameIs(token, "xml"))
                return attribute(token, QStringLiteral("encoding"));
            break;
        case XmlTokenType::StartTag:
        case XmlTokenType::EmptyTag:
            // Tokens of other types may come before the html tag, but a different first tag means
            // there is no HTML declaration to look for.
            if (!inHtml) {
                if (!nameIs(token, "html"))
                    return QString();
                inHtml = true;
            } else if (nameIs(token, "meta")
                       && attribute(token, QStringLiteral("http-equiv")).compare(QLatin1String("Content-Type"), Qt::CaseInsensitive) == 0) {
                const QString content = attribute(token, QStringLiteral("content"));
                const qsizetype charset = content.indexOf(QLatin1String("charset"), 0, Qt::CaseInsensitive);
                if (charset >= 0) {
                    // 7 is the length of "charset". In "text/html; charset=utf-8; x" the word is
                    // at 11, '=' at 18, and the value runs from 19 up to the ';' at 24. Without a
                    // charset the search goes on to the next meta tag.
                    qsizetype i = charset + 7;
                    while (i < content.size() && content[i].isSpace())
                        ++i;
                    if (i < content.size() && content[i] == u'=') {
                        ++i;
                        qsizetype end = i;
                        while (end < content.size() && !content[end].isSpace() && content[end] != u';')
                            ++end;
                        return content.mid(i, end - i).trimmed();
                    }
                }
            }
            break;
        case XmlTokenType::EndTag:
            // Ends the search before the body, where a meta tag would not count as a declaration.
            if (inHtml && nameIs(token, "head"))
                return QString();
            break;
        case XmlTokenType::Unterminated:
            return QString();
        default:
            break;
        }
    }
    return QString();
}

} // namespace qv
