/*
 * Runs work on a short-lived QThread while a local event loop keeps the window thread painting but
 * excludes user input.
 */
#include "ui/shell/BusyCall.h"

#include <QApplication>
#include <QEventLoop>
#include <QThread>
#include <memory>

namespace pelorin::ui {

void RunWithBusyCursor(const std::function<void()>& work) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    std::unique_ptr<QThread> worker(QThread::create(work));
    QEventLoop loop;
    QObject::connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit);
    worker->start();
    if (!worker->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    // Waits for the thread to end fully before unique_ptr destroys it; the finished signal can
    // arrive before run has returned.
    worker->wait();
    QApplication::restoreOverrideCursor();
}

} // namespace pelorin::ui
