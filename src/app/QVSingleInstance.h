// One running program per user and session: the first start listens on a
// local socket in the session's own folder ($XDG_RUNTIME_DIR); a later start
// finds it, asks it to come to the front and ends.
#pragma once

#include <QObject>
#include <QString>

class QLocalServer;

namespace qv {

class QVSingleInstance : public QObject {
    Q_OBJECT

public:
    // The socket's path for this user, session and product.
    static QString defaultName();

    explicit QVSingleInstance(const QString& name = defaultName(), QObject* parent = nullptr);
    ~QVSingleInstance() override;

    // True when this process is the first; false when another one runs (it
    // has then been asked to raise its window).
    bool claim();

signals:
    // A later start asked for the window.
    void raiseRequested();

private:
    void onConnection();

    QString m_name;
    QLocalServer* m_server = nullptr;
};

} // namespace qv
