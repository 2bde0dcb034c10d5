/*
 * Keeps one instance running per user and name. TryAcquire takes a lock file in a per-user folder.
 * The winner listens on a local socket beside it; a loser sends one 32-bit activation message to
 * that socket and returns false. OnNewConnection reads incoming sockets and emits
 * activateRequested for each WM_ACTIVATE_RUNNING value received.
 */
#include "platform/SingleInstance.h"

#include <QDataStream>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QThread>
#include <unistd.h>

namespace pelorin::platform {

namespace {

// XDG_RUNTIME_DIR is used only when it is absolute and exists; otherwise the temp folder plus the
// user id keeps different users from sharing lock and socket names.
QString InstanceFolder() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.startsWith(u'/') && QDir(runtime).exists())
        return runtime + QStringLiteral("/pelorin");
    return QDir::tempPath() + QStringLiteral("/pelorin-") + QString::number(getuid());
}

// NotifyRunning makes up to 20 attempts, each waiting up to 1 s to connect plus a 100 ms pause, so
// it gives up after roughly 22 s at most.
constexpr int kConnectAttempts = 20;
constexpr int kAttemptPauseMs = 100;

} // namespace

TplSingleInstance::TplSingleInstance(const QString& name, QObject* parent)
    : QObject(parent), Name(name), Folder(InstanceFolder()) {
}

// Server is a child of this object and is deleted with it; closing it first stops listening.
TplSingleInstance::~TplSingleInstance() {
    if (Server)
        Server->close();
}

QString TplSingleInstance::LockPath() const {
    return Folder + u'/' + Name + QStringLiteral(".lock");
}

QString TplSingleInstance::SocketPath() const {
    return Folder + u'/' + Name + QStringLiteral(".sock");
}

bool TplSingleInstance::TryAcquire() {
    // The folder is restricted to the owner (read, write, search) on every call, even when it
    // already existed.
    QDir().mkpath(Folder);
    QFile::setPermissions(Folder,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    Lock = std::make_unique<QLockFile>(LockPath());
    // Only a lock whose process has ended counts as stale, however old.
    Lock->setStaleLockTime(0);
    // tryLock(0) does not wait; on failure the lock object is dropped so this instance holds
    // nothing.
    if (!Lock->tryLock(0)) {
        Lock.reset();
        NotifyRunning();
        return false;
    }
    // Clears a socket file a previous owner may have left; this runs only once the lock is held.
    QLocalServer::removeServer(SocketPath());
    Server = new QLocalServer(this);
    // UserAccessOption limits connections to the same user.
    Server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(Server, &QLocalServer::newConnection, this, &TplSingleInstance::OnNewConnection);
    Server->listen(SocketPath());
    return true;
}

void TplSingleInstance::OnNewConnection() {
    // Drains every pending connection; each socket deletes itself when it disconnects.
    while (QLocalSocket* socket = Server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            // Only the one message is understood; anything else is dropped.
            while (socket->bytesAvailable() >= 4) {
                QDataStream in(socket);
                qint32 message = 0;
                in >> message;
                if (message == WM_ACTIVATE_RUNNING)
                    emit activateRequested();
            }
        });
    }
}

bool TplSingleInstance::NotifyRunning() const {
    // The first instance may hold the lock but not listen yet.
    for (int attempt = 0; attempt < kConnectAttempts; ++attempt) {
        QLocalSocket socket;
        socket.connectToServer(SocketPath());
        if (socket.waitForConnected(1000)) {
            QDataStream out(&socket);
            out << qint32(WM_ACTIVATE_RUNNING);
            // Waiting for the bytes to be written lets the message leave before the disconnect.
            socket.waitForBytesWritten(1000);
            socket.disconnectFromServer();
            return true;
        }
        QThread::msleep(kAttemptPauseMs);
    }
    return false;
}

} // namespace pelorin::platform
