// Shows the main window with two PDF files in the list and the preferences
// dialog, and saves a picture of each: argv[1] the main window's PNG, argv[2]
// the dialog's, argv[3..] the PDF files. Run under Xvfb by
// scripts/app-screenshot.sh.
#include "app/CDlg_Main.h"
#include "app/QVOptionDialogs.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QStringList>

namespace {

void settle(int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4)
        return 2;
    QApplication application(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Quillmoth"));
    QApplication::setApplicationName(QStringLiteral("Paperlane"));
    qv::CDlg_Main window;
    window.show();
    QStringList files;
    for (int index = 3; index < argc; ++index)
        files << QString::fromLocal8Bit(argv[index]);
    window.OnDropFiles(files);
    settle(500);
    if (!window.grab().save(QString::fromLocal8Bit(argv[1])))
        return 1;
    qv::Dlg_Setting preferences(&window);
    preferences.show();
    settle(500);
    return preferences.grab().save(QString::fromLocal8Bit(argv[2])) ? 0 : 1;
}
