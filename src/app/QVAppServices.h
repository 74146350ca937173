// What the desktop program asks of the desktop around it: message boxes, the
// PDF file picker, the password prompt, opening a file, a folder or an
// address, the beep, and moving the window with the pointer.
// The windows reach them through qv_appServices(); tests install their own.
#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace qv {

class QVAppServices {
public:
    virtual ~QVAppServices() = default;
    // A question with a warning icon and two buttons that say what each
    // does; true for the first (acceptText). Escape answers with the second.
    virtual bool askQuestion(QWidget* owner, const QString& caption, const QString& text, const QString& acceptText,
                             const QString& rejectText);
    virtual void showWarning(QWidget* owner, const QString& caption, const QString& text);
    virtual void showError(QWidget* owner, const QString& caption, const QString& text);
    virtual void showInformation(QWidget* owner, const QString& caption, const QString& text);
    // The password prompt of an encrypted PDF file (name and sizeText are its
    // two lines); true with the accepted password and the document's page
    // count, false when the user gave up or the file can't be opened.
    virtual bool askPassword(QWidget* owner, const QString& path, const QString& name, const QString& sizeText,
                             QString* password, QString* pageCount);
    // A folder chosen in the folder picker; empty when cancelled.
    virtual QString pickFolder(QWidget* owner, const QString& title);
    // Opens a web or mail address with the desktop's program for it.
    virtual void openUrl(const QString& address);
    // The PDF files chosen in the multi-select file dialog; empty when
    // cancelled.
    virtual QStringList pickPdfFiles(QWidget* owner);
    // Opens path with its program, or with select shows the folder that holds
    // it with the file selected.
    virtual void openPath(const QString& path, bool select);
    virtual void beep();
    // Hands the window to the window manager, which moves it with the
    // pointer until the button is released.
    virtual void startWindowMove(QWidget* window);
};

// The services in force (the desktop's own unless a test set others).
QVAppServices* qv_appServices();
// Installs services (not owned); null puts the desktop's own back.
void qv_setAppServices(QVAppServices* services);

} // namespace qv
