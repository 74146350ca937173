// paperlane, the desktop program: one window per user, the crash handler,
// Qt's messages in the debug log, and the main window's event loop inside
// the main thread's object pool.
#include "app/CDlg_Main.h"
#include "app/QVAppServices.h"
#include "app/QVCrashHandler.h"
#include "app/QVQtMessages.h"
#include "app/QVSingleInstance.h"
#include "foundation/QVObject.h"

#include <QApplication>
#include <QTimer>

#include <clocale>
#include <csignal>

int main(int argc, char** argv)
{
    qv::qv_routeQtMessagesToLog();
    QApplication application(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Quillmoth"));
    QApplication::setApplicationName(QStringLiteral("Paperlane"));
    // Numbers in files are written and read the same in every locale.
    std::setlocale(LC_NUMERIC, "C");

    // Past a file-size limit a write fails with EFBIG and the row says so,
    // instead of the program ending without a word.
    std::signal(SIGXFSZ, SIG_IGN);

    const QString noticePath = qv::qv_defaultCrashNoticePath();
    const QString crashMessage = qv::qv_takeCrashNotice(noticePath);
    qv::qv_installCrashHandler(noticePath);

    // A second start asks the running program to bring its window forward:
    // that done, it has done its job.
    qv::QVSingleInstance instance;
    if (!instance.claim())
        return 0;

    qv::QVAutoreleaseScope pool;
    int result = 0;
    {
        qv::CDlg_Main window;
        QObject::connect(&instance, &qv::QVSingleInstance::raiseRequested, &window, &qv::CDlg_Main::raiseWindow);
        window.show();
        if (!crashMessage.isEmpty()) {
            QTimer::singleShot(0, &window, [&window, crashMessage] {
                qv::qv_appServices()->showError(&window, QStringLiteral("Crash Detected"), crashMessage);
            });
        }
        result = application.exec();
    }
    return result;
}
