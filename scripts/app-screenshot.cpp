// Pictures of the desktop program for the README, run under Xvfb by
// scripts/app-screenshot.sh: argv[1] the folder the pictures go to, argv[2..]
// PDF files. Writes empty.png (the window with an empty list),
// main-window.png (the files in the list, the output format's list dropped),
// converting.png (the list while the files convert to Word) and
// preferences.png (the preferences dialog).
#include "app/CDlg_Main.h"
#include "app/CDlg_Option.h"
#include "app/CDlg_StatusBar_MultiThread.h"
#include "app/QVQtMessages.h"
#include "app/QVOptionDialogs.h"
#include "settings/QVOptionTables.h"
#include "ui/controls/CSkinComboBox.h"
#include "ui/controls/CSkinListCtrl.h"

#include <QAbstractItemView>
#include <QPainter>

#include <QApplication>
#include <QDir>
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
    if (argc < 3)
        return 2;
    qv::qv_routeQtMessagesToLog();
    QApplication application(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Quillmoth"));
    QApplication::setApplicationName(QStringLiteral("Paperlane"));
    const QDir pictures(QString::fromLocal8Bit(argv[1]));
    const QString output = QDir::temp().filePath(QStringLiteral("paperlane-screenshot-output"));
    QDir(output).removeRecursively();
    QDir().mkpath(output);
    qv::qv_writeProfileString(QStringLiteral("outputDir"), output + QLatin1Char('/'));

    qv::CDlg_Main window;
    window.isOpenFileAfterConversion = 0;
    window.show();
    settle(500);
    if (!window.grab().save(pictures.filePath(QStringLiteral("empty.png"))))
        return 1;

    QStringList files;
    for (int index = 2; index < argc; ++index)
        files << QString::fromLocal8Bit(argv[index]);
    window.OnDropFiles(files);
    settle(500);
    // The window with the format list dropped over it (the list is a window
    // of its own).
    qv::CSkinComboBox* formats = window.optionPanel()->formatCombo();
    formats->showPopup();
    settle(500);
    QImage shot = window.grab().toImage();
    QWidget* list = formats->view()->window();
    {
        QPainter painter(&shot);
        painter.drawPixmap(list->mapToGlobal(QPoint(0, 0)) - window.mapToGlobal(QPoint(0, 0)), list->grab());
    }
    formats->hidePopup();
    if (!shot.save(pictures.filePath(QStringLiteral("main-window.png"))))
        return 1;

    // Caught while the last row converts, with the rows before it done.
    window.conversionBar()->OnConvert();
    const int last = window.list()->rowCount() - 1;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 120000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const QString indicator = window.list()->itemText(last, qv::CSkinListCtrl::Indicator);
        if (window.list()->itemText(last, qv::CSkinListCtrl::Status) == QLatin1String("Converting")
            && indicator.left(indicator.size() - 1).toInt() >= 30)
            break;
    }
    settle(60);
    if (!window.grab().save(pictures.filePath(QStringLiteral("converting.png"))))
        return 1;
    window.conversionBar()->CancelConversion();
    while (window.conversionBar()->state() != 0)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);

    qv::Dlg_Setting preferences(&window);
    preferences.show();
    settle(500);
    const bool saved = preferences.grab().save(pictures.filePath(QStringLiteral("preferences.png")));
    QDir(output).removeRecursively();
    return saved ? 0 : 1;
}
