#pragma once

#include <QObject>
#include <QString>
#include <memory>

class QLocalServer;
class QLockFile;

namespace pelorin::platform {

// Message number a second start sends to the running instance.
inline constexpr int WM_ACTIVATE_RUNNING = 42924;

// One running instance per user and name: a lock file stands for the named
// mutex and a local socket beside it carries WM_ACTIVATE_RUNNING from a second
// start to the first. Both live in $XDG_RUNTIME_DIR (or a private folder in
// the temporary folder).
class TplSingleInstance : public QObject {
    Q_OBJECT
public:
    explicit TplSingleInstance(const QString& name, QObject* parent = nullptr);
    ~TplSingleInstance() override;

    // True when this is the first instance (it now listens for later starts).
    // False when another instance holds the name; that instance has then been
    // sent WM_ACTIVATE_RUNNING (any error of the hand-over is ignored).
    bool TryAcquire();

    QString LockPath() const;
    QString SocketPath() const;

signals:
    // A later start asked this instance to show itself.
    void activateRequested();

private:
    void OnNewConnection();
    bool NotifyRunning() const;

    QString Name;
    QString Folder;
    std::unique_ptr<QLockFile> Lock;
    QLocalServer* Server = nullptr;
    // Windows: the named mutex and the hidden window found by its class name.
    void* MutexHandle = nullptr;
    void* ReceiverWindow = nullptr;
};

} // namespace pelorin::platform
