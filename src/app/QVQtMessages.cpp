#include "app/QVQtMessages.h"

#include "foundation/QVObject.h"

#include <QString>
#include <QtGlobal>

#include <cstdio>

namespace qv {

namespace {

void logQtMessage(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type == QtFatalMsg) {
        // Qt ends the program once this returns: say why.
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
        return;
    }
    if (qv_isLogEnabled())
        qv_log("Qt: %s", text.toUtf8().constData());
}

} // namespace

void qv_routeQtMessagesToLog()
{
    qInstallMessageHandler(logQtMessage);
}

} // namespace qv
