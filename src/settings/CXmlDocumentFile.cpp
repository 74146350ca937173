// Loading and writing the settings document's files in their encodings.
#include "settings/CXmlDocument.h"

#include "settings/XmlTextConversion.h"

#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv {

namespace {

// Bytes read to find the byte-order mark and the declared encoding.
constexpr qsizetype kHeadLength = 1024;
// System messages are cut to this length in "file_error".
constexpr qsizetype kMaxMessageLength = 100;
// The largest settings file read: the program's own are a few kilobytes.
constexpr qint64 kMaxFileBytes = 4 * 1024 * 1024;

// Ties a mark to its encoding name and document flag, so that loading and writing work from the
// same table.
struct ByteOrderMark {
    const char* bytes;
    int length;
    const char* encoding;
    int flag;
};

constexpr ByteOrderMark kByteOrderMarks[] = {
    {"\xEF\xBB\xBF", 3, "UTF-8", CXmlDocument::kFlagUTF8BOM},
    {"\xFF\xFE", 2, "UTF-16LE", CXmlDocument::kFlagUTF16LE},
    {"\xFE\xFF", 2, "UTF-16BE", CXmlDocument::kFlagUTF16BE},
};

// Reduces the message to one short line. "n" is Qt's file error code here, whereas systemError
// puts the errno value there.
QString fileError(const QFileDevice& file)
{
    QString message = file.errorString();
    const qsizetype lineBreak = message.indexOf(QRegularExpression(QStringLiteral("[\r\n]")));
    if (lineBreak >= 0)
        message.truncate(lineBreak);
    message.truncate(kMaxMessageLength);
    return qv_xmlEvent("file_error", {{"msg", message}, {"n", QString::number(static_cast<int>(file.error()))}});
}

// A file_error event of the system's error number.
QString systemError(int error)
{
    QString message = QString::fromLocal8Bit(std::strerror(error));
    message.truncate(kMaxMessageLength);
    return qv_xmlEvent("file_error", {{"msg", message}, {"n", QString::number(error)}});
}

// A name without a known code page falls back to the ANSI one, so an unknown declaration does not
// stop a load or a save.
int codePageOrANSI(const QString& encoding)
{
    const int codePage = CodePageFromEncodingName(encoding);
    return codePage < 0 ? kCodePageANSI : codePage;
}

} // namespace

// Checks and reads the file, settles its encoding from the mark, the declaration or the bytes,
// decodes it and parses the text. Each step leaves an event, and these come before the parser's
// own in the result.
bool CXmlDocument::LoadFile(const QString& path)
{
    QString events;
    m_text.clear();
    // Parsing the emptied text drops the previous document's elements, so no index points into
    // text that is gone. The result is then just the error, and the document flags keep their old
    // value.
    const auto failWith = [&](const QString& event) {
        ParseDocument();
        m_result = event;
        return false;
    };
    // Opened without waiting (a FIFO would block the open), then read only
    // when it is a regular file of a settings file's size: a device, a pipe
    // or a huge file would stall the program or take its memory.
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return failWith(systemError(errno));
    struct stat status {};
    // Tests the open descriptor and not the path, so the file checked is the one that is read.
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        // Saved before close, which may change errno. It means something only if fstat failed;
        // status starts zeroed, so a nonzero mode shows that fstat worked and the file is of
        // another kind.
        const int error = errno;
        ::close(fd);
        return failWith(status.st_mode != 0 && !S_ISREG(status.st_mode)
                            ? qv_xmlEvent("file_error", {{"msg", QStringLiteral("not a regular file")}, {"n", QStringLiteral("0")}})
                            : systemError(error));
    }
    if (status.st_size > kMaxFileBytes) {
        ::close(fd);
        return failWith(qv_xmlEvent("file_error", {{"msg", QStringLiteral("larger than %1 MB, too large for a settings file")
                                                               .arg(kMaxFileBytes / (1024 * 1024))},
                                                   {"n", QStringLiteral("0")}}));
    }
    QFile file;
    // With AutoCloseHandle the QFile owns the descriptor once open succeeds; until then it has to
    // be closed by hand.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return failWith(fileError(file));
    }
    // At most one byte past the limit, should the file grow meanwhile.
    QByteArray bytes = file.read(kMaxFileBytes + 1);
    if (file.error() != QFileDevice::NoError)
        return failWith(fileError(file));
    if (bytes.size() > kMaxFileBytes)
        return failWith(qv_xmlEvent("file_error", {{"msg", QStringLiteral("too large for a settings file")},
                                                   {"n", QStringLiteral("0")}}));
    file.close();

    // The mark flags describe the file being read, so old ones go; others, such as
    // kFlagIgnoreCase, stay.
    int flags = m_flags & ~kByteOrderMarkFlags;
    QString encoding;
    for (const ByteOrderMark& mark : kByteOrderMarks) {
        if (bytes.startsWith(QByteArray(mark.bytes, mark.length))) {
            flags |= mark.flag;
            encoding = QLatin1String(mark.encoding);
            // The mark is removed so that it does not turn into a character in front of the
            // document.
            bytes.remove(0, mark.length);
            events += qv_xmlEvent("bom", {});
            break;
        }
    }
    if (encoding.isEmpty()) {
        const QByteArray head = bytes.left(kHeadLength);
        // Decoded as UTF-8 just to look for a declaration. Without one, a file starting with "<"
        // is taken as UTF-8, XML's default.
        encoding = GetDeclaredEncoding(qv_decodeText(head, kCodePageUTF8));
        if (encoding.isEmpty() && head.startsWith('<'))
            encoding = QStringLiteral("UTF-8");
    }

    QString text;
    // Only a mark leads here; a file that merely declares UTF-16 takes the byte path below.
    if (flags & (kFlagUTF16LE | kFlagUTF16BE)) {
        const bool bigEndian = (flags & kFlagUTF16BE) != 0;
        text = qv_decodeText(bytes, bigEndian ? kCodePageUTF16BE : kCodePageUTF16LE);
        const qsizetype before = text.size();
        // Nulls are removed after decoding, because in UTF-16 a zero byte is half of an ordinary
        // character: "A" is 41 00 in little endian. The byte path can remove them beforehand.
        text.remove(QChar(u'\0'));
        if (text.size() != before)
            events += qv_xmlEvent("nulls_removed", {{"count", QString::number(before - text.size())}});
        if (bigEndian)
            events += qv_xmlEvent("endian_swap", {});
        events += qv_xmlEvent("read", {{"encoding", encoding}, {"length", QString::number(text.size())}});
    } else {
        const qsizetype before = bytes.size();
        bytes.replace(QByteArray(1, '\0'), QByteArray());
        if (bytes.size() != before)
            events += qv_xmlEvent("nulls_removed", {{"count", QString::number(before - bytes.size())}});
        // Reached without a mark, a declaration or a leading "<", so the bytes themselves have to
        // show whether they are UTF-8.
        if (encoding.isEmpty()) {
            if (qv_isWellFormedUTF8(bytes))
                encoding = QStringLiteral("UTF-8");
            events += qv_xmlEvent("utf8_detection", {});
        }
        // This length counts bytes after the nulls are gone; the UTF-16 path reports code units
        // instead.
        events += qv_xmlEvent("read", {{"encoding", encoding}, {"length", QString::number(bytes.size())}});
        text = qv_decodeText(bytes, codePageOrANSI(encoding));
        events += qv_xmlEvent("converted_to", {{"encoding", QStringLiteral("UTF-16")},
                                               {"length", QString::number(text.size())}});
    }
    m_text = text;
    m_flags = flags;
    const bool wellFormed = ParseDocument();
    m_result = events + m_result;
    return wellFormed;
}

// Builds all the bytes in memory, then writes them through QSaveFile, which leaves the old file in
// place until commit. A return before that discards the new file. result and flags may both be
// null.
bool CXmlDocument::WriteFile(const QString& text, QString* result, const QString& path, int* flags)
{
    QString events;
    // Captures events by reference, so result receives everything recorded up to the moment of
    // return, on failure too.
    auto finish = [&](bool ok) {
        if (result)
            *result = events;
        return ok;
    };
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        events += fileError(file);
        return finish(false);
    }
    const int inFlags = flags ? *flags : 0;
    QString encoding;
    QByteArray bytes;
    for (const ByteOrderMark& mark : kByteOrderMarks) {
        if (inFlags & mark.flag) {
            bytes.append(mark.bytes, mark.length);
            encoding = QLatin1String(mark.encoding);
            events += qv_xmlEvent("bom", {});
            break;
        }
    }
    // A mark decides the encoding before the text's declaration does; with neither, UTF-8 is used.
    if (encoding.isEmpty() && !text.isEmpty()) {
        encoding = GetDeclaredEncoding(text);
        if (encoding.isEmpty())
            encoding = QStringLiteral("UTF-8");
    }
    qsizetype units = 0;
    if (inFlags & (kFlagUTF16LE | kFlagUTF16BE)) {
        const bool bigEndian = (inFlags & kFlagUTF16LE) == 0;
        bytes += qv_encodeText(text, bigEndian ? kCodePageUTF16BE : kCodePageUTF16LE, nullptr);
        if (bigEndian)
            events += qv_xmlEvent("endian_swap", {});
        units = text.size();
    } else {
        bool lossy = false;
        const QByteArray converted = qv_encodeText(text, codePageOrANSI(encoding), &lossy);
        events += qv_xmlEvent("converted_from", {{"encoding", QStringLiteral("UTF-16")},
                                                 {"length", QString::number(text.size())}});
        // Characters that the encoding cannot hold do not stop the write. The method can still
        // return true, so a caller who cares must look for this event.
        if (lossy)
            events += qv_xmlEvent("conversion_loss", {});
        bytes += converted;
        units = converted.size();
    }
    // A short write counts as failure. The error is read first, then cancelWriting makes sure that
    // the partial file cannot replace the old one.
    if (file.write(bytes) != bytes.size()) {
        events += fileError(file);
        file.cancelWriting();
        return finish(false);
    }
    events += qv_xmlEvent("write", {{"encoding", encoding}, {"length", QString::number(units)}});
    // The "write" event is already recorded here, so a failed commit leaves it in the result,
    // followed by "file_error".
    if (!file.commit()) {
        events += fileError(file);
        return finish(false);
    }
    if (flags)
        *flags = inFlags & ~0x70;
    return finish(true);
}

} // namespace qv
