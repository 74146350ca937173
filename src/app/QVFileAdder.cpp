/*
 * Checks a PDF file, reads its page count and appends it to the file list as a row. AddFile() goes
 * from cheap tests to costly ones: already listed, name convertible, file readable, then a full
 * open with the parser, and a password prompt if the file is encrypted. Each refusal returns
 * before the row, the counter or the new repaired copy is touched. The list itself is the record
 * of what has been added, and repaired copies are kept by the same paths.
 */
#include "app/QVFileAdder.h"

#include "app/QVAppServices.h"
#include "convert/QVPDFRepair.h"
#include "convert/QVPaperlaneMultiThread.h"
#include "convert/XPDFDocument.h"
#include "foundation/QVAppResource.h"
#include "foundation/QVObject.h"
#include "foundation/QVString.h"
#include "settings/QVGuiStringConversion.h"
#include "settings/QVOptionTables.h"
#include "ui/controls/CSkinListCtrl.h"

#include <ErrorCodes.h>
#include <QFile>

#include <memory>

namespace qv {

namespace {

constexpr qint64 kMegabyte = 1024 * 1024;

const char kListedMessage[] = "You have previously added this file.";
const char kNameMessage[] =
    "The file name cannot contain special characters. Please rename it in English and try again!";
const char kUnreadableMessage[] =
    "Sorry, can't open this file, because the file is unreadable and may not be accessible, or does not exist.";
const char kDamagedMessage[] =
    "Sorry, can't open this file, because it is either not a supported file type or the file has been damaged.";

} // namespace

QString qv_fileSizeText(qint64 length)
{
    // The limit belongs to kilobytes, and the division drops the remainder: 2047 bytes give "1
    // KB", while 1048577 give "1.0 MB".
    if (length <= kMegabyte)
        return QStringLiteral("%1 KB").arg(length / 1024);
    return QStringLiteral("%1 MB").arg(static_cast<double>(length) / kMegabyte, 0, 'f', 1);
}

QVFileAdder::QVFileAdder(CSkinListCtrl* list, QWidget* owner)
    : m_list(list)
    , m_owner(owner)
{
}

// Compares path texts exactly, not file identity, so two spellings of one file's path count as
// different files.
bool QVFileAdder::IsFileListed(const QString& path) const
{
    for (int row = 0; row < m_list->rowCount(); ++row) {
        if (m_list->itemText(row, CSkinListCtrl::FileSrc).trimmed() == path)
            return true;
    }
    return false;
}

bool QVFileAdder::AddFile(int row, const QString& path)
{
    QVAppServices* services = qv_appServices();
    const QString name = qv_fileNameFromPath(path);
    if (IsFileListed(path)) {
        services->showWarning(m_owner, QStringLiteral("Warning"), path + QLatin1Char('\n') + QLatin1String(kListedMessage));
        return false;
    }
    QVAutoreleaseScope pool;
    QVString* utf8 = CStringToQVString(path, kCP_UTF8);
    if (!utf8 || utf8->length <= 0) {
        services->showError(m_owner, QStringLiteral("Error"), path + QLatin1String("\n\n") + QLatin1String(kNameMessage));
        return false;
    }
    // Opened only to prove that it can be read and to get its size. It is closed again before the
    // parser opens the file.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        services->showError(m_owner, QStringLiteral("Error"),
                            path + QLatin1String("\n\n") + QLatin1String(kUnreadableMessage));
        return false;
    }
    const QString sizeText = qv_fileSizeText(file.size());
    file.close();

    // Copies of files no longer listed go.
    for (auto it = m_repairedCopies.begin(); it != m_repairedCopies.end();)
        it = IsFileListed(it->first) ? std::next(it) : m_repairedCopies.erase(it);
    QVString relative(-1, kParserConfigInBundle);
    const QVString* cmapFile = qv_appResourcePath(&relative);
    std::unique_ptr<QVOpenedPDF> opened(new QVOpenedPDF(utf8, const_cast<QVString*>(cmapFile), nullptr));
    const int code = opened->document()->errorCode();
    const QString cause = QString::fromStdString(opened->failureText());
    QString pageCount = QString::number(opened->document()->getNumPages());
    // Shared ownership keeps the repaired copy alive after the document is closed on the next
    // line.
    std::shared_ptr<const QVRepairedCopy> repairedCopy = opened->repairedCopy();
    // Everything needed has been copied out, so the document does not stay open while a dialog
    // waits for the user.
    opened.reset();
    QString password;
    if (code == errEncrypted) {
        // Every file that needs a password asks for it: without one the
        // document has no pages to read.
        if (!services->askPassword(m_owner, path, name, sizeText, &password, &pageCount))
            return false;
    } else if (code != errNone) {
        services->showError(m_owner, QStringLiteral("Error"),
                            path + QLatin1String("\n\n") + QLatin1String(kDamagedMessage) + QLatin1String("\n\n")
                                + cause);
        return false;
    }

    // Stored only now because the sweep above drops copies whose path is not listed, and this path
    // is listed only after addRow().
    if (repairedCopy)
        m_repairedCopies[path] = repairedCopy;
    // Counts successful additions and does not go down here, so numbers are not reused: after
    // three additions the next row gets 4, even if a row has been removed.
    m_addCounter += 1;
    QStringList texts;
    // Filling all columns first makes each index below valid and leaves the columns not named
    // empty.
    for (int column = 0; column < CSkinListCtrl::ColumnCount; ++column)
        texts << QString();
    texts[CSkinListCtrl::FileName] = name;
    texts[CSkinListCtrl::FileSize] = sizeText;
    texts[CSkinListCtrl::PageCount] = pageCount;
    texts[CSkinListCtrl::PageRange] = QStringLiteral("All Pages");
    texts[CSkinListCtrl::Indicator] = QStringLiteral("0%");
    texts[CSkinListCtrl::Status] = QStringLiteral("Ready!");
    texts[CSkinListCtrl::FileSrc] = path;
    texts[CSkinListCtrl::PDFPassword] = password;
    texts[CSkinListCtrl::RowIndex] = QString::number(m_addCounter);
    texts[CSkinListCtrl::Format] = qv_profileString(QStringLiteral("outputFormat"), QStringLiteral("docx"));
    Q_UNUSED(row); // Rows are added in order, so the new row is always the last.
    m_list->addRow(texts);
    return true;
}

// A refused file does not stop the rest. With three picked files, one of them already listed, the
// result is 2.
int QVFileAdder::AddPickedFiles()
{
    int added = 0;
    int row = m_list->rowCount();
    for (const QString& path : qv_appServices()->pickPdfFiles(m_owner)) {
        if (AddFile(row, path)) {
            ++row;
            ++added;
        }
    }
    return added;
}

} // namespace qv
