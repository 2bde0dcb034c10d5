#pragma once

#include <QObject>

class QSocketNotifier;

namespace pelorin::platform {

// Turns SIGTERM, SIGINT and SIGHUP (the desktop session ending, Ctrl+C) into
// a Qt signal on the thread that made the object, so that the program can end
// through its normal path and keep what it saves at exit. One object per
// program.
class TplTerminationSignals : public QObject {
    Q_OBJECT
public:
    explicit TplTerminationSignals(QObject* parent = nullptr);
    ~TplTerminationSignals() override;

signals:
    void terminationRequested(int signalNumber);

private:
    QSocketNotifier* Notifier = nullptr;
};

} // namespace pelorin::platform
