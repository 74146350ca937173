#include "app/QVSingleInstance.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>

#include <unistd.h>

namespace qv {

namespace {

constexpr int kConnectWaitMs = 500;
const char kRaise[] = "raise\n";

} // namespace

QString QVSingleInstance::defaultName()
{
    // The user's session folder, which only the user reaches and which the
    // session removes: a program started with another session folder (a
    // test's) never meets the user's, and no socket outlives the session.
    // Without one, the temporary folder under a name of the user's own.
    const QString session = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!session.isEmpty() && QDir::isAbsolutePath(session) && QFileInfo(session).isDir())
        return QDir(session).filePath(QStringLiteral("Quillmoth-Paperlane"));
    return QDir(QDir::tempPath())
        .filePath(QStringLiteral("Quillmoth-Paperlane-%1").arg(static_cast<qulonglong>(::getuid())));
}

QVSingleInstance::QVSingleInstance(const QString& name, QObject* parent)
    : QObject(parent)
    , m_name(name)
{
}

QVSingleInstance::~QVSingleInstance() = default;

bool QVSingleInstance::claim()
{
    QLocalSocket other;
    other.connectToServer(m_name);
    if (other.waitForConnected(kConnectWaitMs)) {
        other.write(kRaise);
        other.flush();
        other.waitForBytesWritten(kConnectWaitMs);
        other.disconnectFromServer();
        return false;
    }
    // Nobody answers: a socket left by a program that crashed is stale.
    QLocalServer::removeServer(m_name);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(m_name))
        return true; // Runs on without the guard rather than not at all.
    connect(m_server, &QLocalServer::newConnection, this, &QVSingleInstance::onConnection);
    return true;
}

void QVSingleInstance::onConnection()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (socket->readAll().contains("raise"))
                emit raiseRequested();
        });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (socket->bytesAvailable() > 0 && socket->readAll().contains("raise"))
            emit raiseRequested();
    }
}

} // namespace qv
