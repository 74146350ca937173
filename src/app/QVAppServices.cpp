/*
 * Answers the program's requests to the desktop with Qt's dialogs, the password prompt, D-Bus and
 * the desktop's opener. Callers get an object from qv_appServices() and call its virtual methods,
 * so an installed replacement takes over each request made through it. Dialog methods return only
 * once the user has answered. Links, files and folders all end in openWithDesktop(), which has a
 * fallback of its own.
 */
#include "app/QVAppServices.h"

#include "app/Dlg_Input.h"
#include "ui/controls/CSkinComboBox.h"

#include <QApplication>
#include <QDBusInterface>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QUrl>
#include <QWindow>

namespace qv {

namespace {

// Null means that qv_appServices() hands out its built-in object. The pointer is borrowed, so
// whoever sets it must reset it before destroying the object.
QVAppServices* g_services = nullptr;

// Opens url with the desktop's opener (xdg-open where there is one). What the
// opened program prints stays off the terminal the program was started from.
void openWithDesktop(const QUrl& url)
{
    // The search happens on each call, and an empty result leads straight to the Qt fallback
    // below.
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (!opener.isEmpty()) {
        QProcess process;
        process.setProgram(opener);
        // A local file is passed as a plain path and other addresses as URL text.
        process.setArguments({url.isLocalFile() ? url.toLocalFile() : url.toString()});
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
        // Detached, the opener outlives the local QProcess object. A failed start falls through to
        // QDesktopServices.
        if (process.startDetached())
            return;
    }
    QDesktopServices::openUrl(url);
}

} // namespace

bool QVAppServices::askQuestion(QWidget* owner, const QString& caption, const QString& text,
                                const QString& acceptText, const QString& rejectText)
{
    QMessageBox box(QMessageBox::Warning, caption, text, QMessageBox::NoButton, owner);
    QPushButton* accept = box.addButton(acceptText, QMessageBox::AcceptRole);
    QPushButton* reject = box.addButton(rejectText, QMessageBox::RejectRole);
    // The safe answer is the one Enter and Escape give.
    box.setDefaultButton(reject);
    box.setEscapeButton(reject);
    box.exec();
    // With custom buttons the value of exec() is not a usable answer, so the clicked button is
    // compared by pointer.
    return box.clickedButton() == accept;
}

void QVAppServices::showWarning(QWidget* owner, const QString& caption, const QString& text)
{
    QMessageBox::warning(owner, caption, text);
}

void QVAppServices::showError(QWidget* owner, const QString& caption, const QString& text)
{
    QMessageBox::critical(owner, caption, text);
}

void QVAppServices::showInformation(QWidget* owner, const QString& caption, const QString& text)
{
    QMessageBox::information(owner, caption, text);
}

// The two outputs are written only on acceptance. After a refusal the caller's strings are as they
// were.
bool QVAppServices::askPassword(QWidget* owner, const QString& path, const QString& name, const QString& sizeText,
                                QString* password, QString* pageCount)
{
    Dlg_Input prompt(owner);
    prompt.pdfPath = path;
    prompt.firstLine = name;
    prompt.secondLine = sizeText;
    if (prompt.exec() != QDialog::Accepted)
        return false;
    *password = prompt.m_strPassword;
    *pageCount = prompt.m_strPageCount;
    return true;
}

QString QVAppServices::pickFolder(QWidget* owner, const QString& title)
{
    CPathDialog picker(owner, title);
    return picker.Browse().value_or(QString());
}

void QVAppServices::openUrl(const QString& address)
{
    openWithDesktop(QUrl(address));
}

QStringList QVAppServices::pickPdfFiles(QWidget* owner)
{
    return QFileDialog::getOpenFileNames(owner, QString(), QString(), QStringLiteral("PDF Files (*.pdf)"));
}

void QVAppServices::openPath(const QString& path, bool select)
{
    if (select) {
        // The file manager's own "show this item"; its folder when no file
        // manager answers.
        QDBusInterface manager(QStringLiteral("org.freedesktop.FileManager1"),
                               QStringLiteral("/org/freedesktop/FileManager1"),
                               QStringLiteral("org.freedesktop.FileManager1"));
        if (manager.isValid()) {
            manager.call(QStringLiteral("ShowItems"), QStringList{QUrl::fromLocalFile(path).toString()},
                         QString());
            return;
        }
        // Only the folder part is opened here: for /tmp/out/a.docx that is /tmp/out.
        openWithDesktop(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
        return;
    }
    openWithDesktop(QUrl::fromLocalFile(path));
}

void QVAppServices::beep()
{
    QApplication::beep();
}

void QVAppServices::startWindowMove(QWidget* window)
{
    // A widget has no window handle until its native window exists, and before that there is
    // nothing to move.
    if (window && window->windowHandle())
        window->windowHandle()->startSystemMove();
}

QVAppServices* qv_appServices()
{
    // Built on the first call and kept until the program ends, so the returned pointer can be
    // held.
    static QVAppServices desktop;
    return g_services ? g_services : &desktop;
}

void qv_setAppServices(QVAppServices* services)
{
    g_services = services;
}

} // namespace qv
