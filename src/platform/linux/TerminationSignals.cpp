/*
 * Turns SIGTERM, SIGINT and SIGHUP into the Qt signal terminationRequested through a socket pair.
 * The handler writes the signal number as one byte to one end. A QSocketNotifier on the other end
 * wakes the event loop, which reads each pending byte and emits it. If socketpair fails, no
 * handler is installed. The destructor restores default handling before closing the pair.
 */
#include "platform/TerminationSignals.h"

#include <QSocketNotifier>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace pelorin::platform {

namespace {

// Pipe[0] is written by the handler, Pipe[1] is watched by the notifier; -1 means not open.
int Pipe[2] = {-1, -1};
constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

// Only async-signal-safe work here: one byte into the socket pair.
void OnSignal(int number) {
    const char byte = static_cast<char>(number);
    [[maybe_unused]] const ssize_t written = ::write(Pipe[0], &byte, 1);
}

} // namespace

TplTerminationSignals::TplTerminationSignals(QObject* parent) : QObject(parent) {
    // Non-blocking, so the handler never stalls on a full buffer and the read loop ends when no
    // byte is left; close-on-exec keeps both ends out of child processes.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, Pipe) != 0)
        return;
    Notifier = new QSocketNotifier(Pipe[1], QSocketNotifier::Read, this);
    connect(Notifier, &QSocketNotifier::activated, this, [this] {
        char byte = 0;
        // Reads until empty, since one notifier activation can cover several signals.
        while (::read(Pipe[1], &byte, 1) == 1)
            emit terminationRequested(static_cast<unsigned char>(byte));
    });
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART resumes system calls the signal interrupts instead of failing them.
    action.sa_flags = SA_RESTART;
    for (int number : kSignals)
        ::sigaction(number, &action, nullptr);
}

TplTerminationSignals::~TplTerminationSignals() {
    // Handlers are reset before the sockets close, so a late signal cannot write to a closed
    // descriptor.
    for (int number : kSignals)
        ::signal(number, SIG_DFL);
    delete Notifier;
    Notifier = nullptr;
    for (int& fd : Pipe)
        if (fd >= 0) {
            ::close(fd);
            fd = -1;
        }
}

} // namespace pelorin::platform
