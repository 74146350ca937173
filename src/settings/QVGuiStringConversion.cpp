/*
 * Converts text between QString and the code-page bytes of a QVString, and cuts the file name out
 * of a path. The two conversions to QVString share encoded(), so they cut and encode alike and
 * differ in who ends the object's life: the autorelease or the owner of the storage.
 */
#include "settings/QVGuiStringConversion.h"

#include "settings/XmlTextConversion.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace qv {

namespace {

QByteArray encoded(const QString& text, unsigned codePage)
{
    // The text ends at its first NUL, as a zero-terminated text would.
    const qsizetype nul = text.indexOf(QChar(u'\0'));
    return qv_encodeText(nul < 0 ? text : text.left(nul), static_cast<int>(codePage), nullptr);
}

} // namespace

QVString* CStringToQVString(const QString& text, unsigned codePage)
{
    const QByteArray bytes = encoded(text, codePage);
    QVString* string = new QVString(static_cast<int>(bytes.size()), bytes.constData());
    string->autorelease();
    return string;
}

QVString* QVStringInitWithCString(const QString& text, void* storage, unsigned codePage)
{
    const QByteArray bytes = encoded(text, codePage);
    return ::new (storage) QVString(static_cast<int>(bytes.size()), bytes.constData());
}

QString QVStringToQString(const QVString* text, unsigned codePage)
{
    if (!text || !text->bytes || text->length <= 0)
        return QString();
    // The length field bounds the scan, so bytes without a terminator are not overrun; an earlier
    // NUL ends the text.
    const size_t length = strnlen(text->bytes, static_cast<size_t>(text->length));
    return qv_decodeText(QByteArray(text->bytes, static_cast<qsizetype>(length)), static_cast<int>(codePage));
}

QString qv_fileNameFromPath(const QString& path)
{
    // An absent separator gives -1, so the larger value is the last separator of either kind:
    // "a/b\c.pdf" gives 3, then "c.pdf".
    const qsizetype separator = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    return separator < 0 ? path : path.mid(separator + 1);
}

} // namespace qv
