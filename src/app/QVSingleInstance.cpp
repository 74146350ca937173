#include "app/QVSingleInstance.h"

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
    return QStringLiteral("Quillmoth-Paperlane-%1").arg(static_cast<qulonglong>(::getuid()));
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
